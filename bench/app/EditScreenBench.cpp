// The edit screen in a real window (an X display is needed; Xvfb serves) on both rendering devices, on a
// 24-megapixel portrait, beside a GTK4 GtkPicture zoomed by the same steps in the same run.
//
// editscreen_bench [clicks]: the shipped sample portrait (data/samples/grace_hopper.jpg) is scaled to
// 4524 x 5300 (24.0 MP, its own aspect) and written as a quality-90 JPEG beside a small photo of the same
// face. Printed for each device:
//  - a click on the 24 MP photo's thumbnail in the bin (xdotool through the X server) to the first frame
//    that shows its decoded source, and to the first frame that shows its retouch (skin smoothing); the
//    faces are found in the background once the folder is open, so every click finds them stored; the
//    first click is printed apart, the others (default 5) as median and worst; between clicks the small
//    photo is shown, the 24 MP photo's source and result are let go;
//  - the frames of the 0.8 s zoom animation, five steps in from fit with the + key: the interval between
//    drawn frames and the time one frame takes (the animation's tick, layout and drawing), median and
//    worst;
//  - the peer: GtkPicture of the same JPEG in a window of the same size, set to the same scale sequence,
//    one scale a frame, with GTK's cairo renderer (beside the software device) and its GL renderer (beside
//    the GL ES device): its decode, first frame, frame interval and paint time.
// Then, on the software device, the process's resident memory after browsing 200 photos one by one
// (Page Down, each shown with its faces found) against after the first 20 (goal: within 1.5x).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/view/Navigator.h"
#include "app/view/tests/EditScreenParts.h"
#include "platform/Folders.h"
#include "platform/Spawn.h"
#include "platform/Text.h"
#include "ui/items/TemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/window/tests/RenderScene.h"

namespace {

using namespace MyApp;
using namespace PubQuillon;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Spread {
  double median = 0, worst = 0;
};
Spread SpreadOf(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.back()};
}

long RssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

class EditScreenRun : public apptest::MainWndWorld, protected apptest::EditScreenParts {
 public:
  int Main(int clicks);

 private:
  CAppAutoPtr<CImageData> LoadSample();
  bool MakePhotos();
  bool MakeBrowseFolder();
  bool Open(RenderThread::DeviceFactory factory, const std::string& folder, int32_t count);
  void Close();
  // One turn of the loop; with `draw` a frame is drawn.
  void Turn(bool draw = true) {
    PumpNotifications();
    sdl->PumpEvents();
    uiwin::RunDueThreadTimers();
    if (draw) uiwin::DrawFrames(app, 1);
  }
  bool Until(const std::function<bool()>& done, double seconds = 60) {
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    while (Clock::now() < end) {
      Turn();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  CMediaInfo* Photo(int32_t index) {
    CMediaInfo* raw = nullptr;
    photos->GetMediaInfoAt(index, &raw);
    if (raw) raw->Release();  // the set keeps it
    return raw;
  }
  CViewMgr* View() { return frame ? frame->GetViewMgr() : nullptr; }
  static bool IsRetouched(CMediaInfo* photo) {
    CImageData* a = nullptr;
    CImageData* b = nullptr;
    photo->GetOrgImage(&a);
    photo->GetResultImage(&b);
    const bool differ = a && b && a != b;
    if (a) a->Release();
    if (b) b->Release();
    return differ;
  }
  bool ThumbCentre(int32_t index, int32_t* x, int32_t* y);
  bool Click(int32_t x, int32_t y) {
    const plat::SpawnResult r = plat::SpawnProgram(
        {"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, true, false);
    return r.started && r.exitCode == 0;
  }
  void RunClicks(const std::string& device, int clicks);
  void RunZoom(const std::string& device);
  void RunPeer(const std::string& renderer);
  void RunBrowse();

  std::unique_ptr<plat::WindowSystem> sdl;
  Application* app = nullptr;
  std::string m_big, m_scales;
};

CAppAutoPtr<CImageData> EditScreenRun::LoadSample() {
  CImageData* raw = nullptr;
  const std::wstring sample =
      plat::Utf8ToWide(std::string(LUMETRIX_SOURCE) + "/data/samples/grace_hopper.jpg");
  CAppAutoPtr<CImageData> image;
  if (services->GetImageIOTools()->LoadImage(sample.c_str(), &raw, 0, CodecPixelBgr24)) image.Attach(raw);
  return image;
}

bool EditScreenRun::MakePhotos() {
  CImageIOTools* io = services->GetImageIOTools();
  CAppAutoPtr<CImageData> small = LoadSample();
  if (!small) return false;
  CImageData* big = nullptr;
  if (!io->ResizeImage(small.Get(), &big, SIZE{4524, 5300})) return false;
  CAppAutoPtr<CImageData> large;
  large.Attach(big);
  std::filesystem::create_directories(tmp / "shoot");
  m_big = tmp / "shoot/b-24mp.jpg";
  return io->SaveImage(small.Get(), SIZE{512, 600}, plat::Utf8ToWide(tmp / "shoot/a-small.jpg").c_str(), 90,
                       CodecPixelBgr24, nullptr, nullptr) &&
         io->SaveImage(large.Get(), SIZE{4524, 5300}, plat::Utf8ToWide(m_big).c_str(), 90, CodecPixelBgr24,
                       nullptr, nullptr);
}

// 200 photos of the sample face, the shorter side from 512 to 1023 pixels.
bool EditScreenRun::MakeBrowseFolder() {
  CImageIOTools* io = services->GetImageIOTools();
  CAppAutoPtr<CImageData> source = LoadSample();
  if (!source) return false;
  std::filesystem::create_directories(tmp / "many");
  for (int32_t i = 0; i < 200; ++i) {
    const int32_t shorter = 512 + (i * 37) % 512;
    const SIZE target{shorter, shorter * 600 / 512};
    CImageData* resized = nullptr;
    if (!io->ResizeImage(source.Get(), &resized, target)) return false;
    CAppAutoPtr<CImageData> out;
    out.Attach(resized);
    char name[32];
    std::snprintf(name, sizeof name, "many/p%03d.jpg", i);
    if (!io->SaveImage(out.Get(), target, plat::Utf8ToWide(tmp / name).c_str(), 85, CodecPixelBgr24, nullptr,
                       nullptr))
      return false;
  }
  return true;
}

bool EditScreenRun::Open(RenderThread::DeviceFactory factory, const std::string& folder, int32_t count) {
  app = apptest::StartDisplayApp(*this, factory, kMainMinWidth, kMainMinHeight,
                                 "[GeneralSetting]\nSelectStyle_FIRSTLOAD=0\n");
  if (!app) return false;
  MakeManager(app);
  InstallEditScreen(*this);
  if (manager->CreateMainWnd(SW_SHOWNORMAL, {}) != 1 || !frame) return false;
  manager->ShowWindow(SW_SHOWNORMAL);
  uiwin::DrawFrames(app, 4);
  manager->OpenFiles({plat::Utf8ToWide(tmp / folder)}, 0);
  return Until([&] {
    return photos->GetCount() == count && frame->GetPhotoBin() &&
           frame->GetPhotoBin()->ItemCount() == count && Settled(CurrentPhoto(photos.Get())) && View() &&
           !View()->IsWaitShown();
  });
}

void EditScreenRun::Close() {
  ExitEditScreen();
  PumpNotifications();
  CloseManager();
  ReleaseEditScreen();
  if (app) Object::Dispose(app);
  app = nullptr;
  RenderThread::SetDeviceFactory(nullptr);
}

bool EditScreenRun::ThumbCentre(int32_t index, int32_t* x, int32_t* y) {
  TemplateGrid* grid = frame->GetPhotoBin()->GetGridCtrl()->GetGrid();
  Element* e = grid->GetPresenter()->GetItemElement(index);
  if (!e) return false;
  const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
  const DPOINT centre{tl.x + e->GetActualWidth() / 2, tl.y + e->GetActualHeight() / 2};
  DPOINT screen{};
  if (!manager->GetWindow()->ClientToScreen(&centre, &screen)) return false;
  *x = static_cast<int32_t>(screen.x);
  *y = static_cast<int32_t>(screen.y);
  return true;
}

void EditScreenRun::RunClicks(const std::string& device, int clicks) {
  const int32_t bigIndex = Photo(0)->GetPath() == plat::Utf8ToWide(m_big) ? 0 : 1, smallIndex = 1 - bigIndex;
  CMediaInfo* big = Photo(bigIndex);
  CNormalCompareViewer* viewer = View()->GetViewer();
  tagStyleParam block = tagStyleParam::MakeDefault();
  block.enableSkin = 1;
  block.skinCleanEnable = 1;
  block.skinCleanIntensity = 100;
  big->SetStyleResource(CAppAutoPtr<CStyleResource>(new CStyleResource(block)).Get());
  std::vector<double> toSource, toResult, toArrive;
  double firstSource = 0, firstResult = 0;
  for (int i = 0; i <= clicks; ++i) {
    // The small photo first, and the 24 MP photo's source and result let go.
    if (photos->GetCurrentIndex() != smallIndex) {
      int32_t x = 0, y = 0;
      ThumbCentre(smallIndex, &x, &y);
      Click(x, y);
      Until([&] { return photos->GetCurrentIndex() == smallIndex && !View()->IsWaitShown(); });
    }
    big->ReleaseResultImage();
    big->SetResultImageStatus(kImageStatusNone);
    big->ReleaseOrgImage();
    big->SetOrgImageStatus(kImageStatusNone);
    int32_t x = 0, y = 0;
    if (!ThumbCentre(bigIndex, &x, &y)) {
      std::printf("  %s: no thumbnail to click\n", device.c_str());
      return;
    }
    const auto t0 = Clock::now();
    Click(x, y);
    double arrived = -1, source = -1, result = -1;
    Until(
        [&] {
          if (photos->GetCurrentIndex() != bigIndex) return false;
          if (arrived < 0) arrived = Ms(Clock::now() - t0);
          // Each check follows a drawn frame: the time is that of the first frame showing it.
          if (source < 0 && big->GetOrgImageStatus() == kImageStatusReady && !viewer->GetImageState())
            source = Ms(Clock::now() - t0);
          // The loader hands the source over as the result until the retouch replaces it.
          if (result < 0 && source >= 0 && big->GetResultImageStatus() == kImageStatusReady &&
              !View()->IsWaitShown() && IsRetouched(big))
            result = Ms(Clock::now() - t0);
          return source >= 0 && result >= 0;
        },
        120);
    int32_t pw = 0, ph = 0;
    viewer->GetPhotoSize(&pw, &ph);
    std::fprintf(stderr, "%s click %d: arrived %.0f ms, source %.0f ms, result %.0f ms, photo %dx%d\n",
                 device.c_str(), i, arrived, source, result, pw, ph);
    if (i == 0) {
      firstSource = source;
      firstResult = result;
    } else {
      toSource.push_back(source);
      toResult.push_back(result);
      toArrive.push_back(arrived);
    }
  }
  const Spread s = SpreadOf(toSource), r = SpreadOf(toResult), a = SpreadOf(toArrive);
  std::printf(
      "  %s: the click itself (xdotool started to the photo current): median %.0f ms, worst %.0f ms\n",
      device.c_str(), a.median, a.worst);
  std::printf(
      "  %s: click in the bin to the first frame of the 24 MP source: median %.0f ms, worst %.0f ms\n",
      device.c_str(), s.median, s.worst);
  std::printf(
      "  %s: click to the first frame of the result (skin smoothing): median %.0f ms, worst %.0f ms\n",
      device.c_str(), r.median, r.worst);
  std::printf("  %s: first click (the edit service's first run): source %.0f ms, result %.0f ms\n",
              device.c_str(), firstSource, firstResult);
}

void EditScreenRun::RunZoom(const std::string& device) {
  CNormalCompareViewer* viewer = View()->GetViewer();
  viewer->ZoomToFitAnimated(false);
  Until([&] { return viewer->GetFitState() && viewer->GetFitScale() > 0; });
  std::vector<double> intervals, work, scales{viewer->GetScale()};
  for (int step = 0; step < 5; ++step) {
    frame->ZoomIn();
    double last = viewer->GetScale();
    Clock::time_point lastEnd = Clock::now();
    bool first = true;
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while ((viewer->IsZoomBusy() || first) && Clock::now() < give_up) {
      const auto t = Clock::now();
      Turn(false);
      if (viewer->GetScale() != last) {
        uiwin::DrawFrames(app, 1);
        const auto end = Clock::now();
        work.push_back(Ms(end - t));
        if (!first) intervals.push_back(Ms(end - lastEnd));
        first = false;
        lastEnd = end;
        last = viewer->GetScale();
        scales.push_back(last);
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    }
  }
  const Spread i = SpreadOf(intervals), w = SpreadOf(work);
  std::printf(
      "  %s: zoom animation, 5 steps from fit to %.0f %% (%zu frames): frame interval median %.1f ms, worst "
      "%.1f ms; frame work median %.1f ms, worst %.1f ms\n",
      device.c_str(), viewer->GetScale() * 100, work.size(), i.median, i.worst, w.median, w.worst);
  m_scales = tmp / "scales.txt";
  std::ofstream out(m_scales);
  for (double s : scales) out << s << "\n";
}

void EditScreenRun::RunPeer(const std::string& renderer) {
  ::setenv("GSK_RENDERER", renderer.c_str(), 1);
  const plat::SpawnResult r =
      plat::SpawnProgram({LUMETRIX_BENCH_BIN "/gtk_zoom_peer", m_big, m_scales, std::to_string(kMainMinWidth),
                          std::to_string(kMainMinHeight)},
                         true, true);
  ::unsetenv("GSK_RENDERER");
  std::string line = r.output;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  std::printf("  peer GtkPicture (GSK_RENDERER=%s): %s%s\n", renderer.c_str(),
              line.empty() ? "did not run" : line.c_str(), r.exitCode == 0 ? "" : " (incomplete)");
}

void EditScreenRun::RunBrowse() {
  long after20 = 0;
  for (int32_t i = 1; i < 200; ++i) {
    frame->NextPhoto();
    Until([&] {
      CMediaInfo* p = CurrentPhoto(photos.Get());
      return photos->GetCurrentIndex() == i && Settled(p) && !View()->IsWaitShown();
    });
    if (i == 19) after20 = RssKiB();
  }
  const long after200 = RssKiB();
  std::printf("  software: resident memory after 20 photos %.0f MiB, after 200 %.0f MiB: %.2fx (goal 1.5x)\n",
              after20 / 1024.0, after200 / 1024.0, after20 ? static_cast<double>(after200) / after20 : 0.0);
}

int EditScreenRun::Main(int clicks) {
  sdl = plat::CreateSdlWindowSystem();
  if (!sdl) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  StartWorld();
  ::setenv(plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN, 1);
  CKarvexEngine::LoadEngineData(LUMETRIX_PROGRAM_BIN);
  if (!MakePhotos() || !MakeBrowseFolder()) {
    std::fprintf(stderr, "the photos could not be made\n");
    return 1;
  }
  std::printf("edit screen at %dx%d, 24 MP portrait (4524x5300), %d clicks\n", kMainMinWidth, kMainMinHeight,
              clicks);
  const RenderThread::DeviceFactory factories[2] = {&uiwin::MakeSoftwareDevice,
                                                    &uiwin::MakeSharedHardwareDevice};
  const char* names[2] = {"software", "GL ES"};
  const char* peers[2] = {"cairo", "gl"};
  for (int d = 0; d < 2; ++d) {
    if (!Open(factories[d], "shoot", 2)) {
      std::printf("  %s: the edit screen did not open\n", names[d]);
      Close();
      continue;
    }
    RunClicks(names[d], clicks);
    RunZoom(names[d]);
    Close();
    RunPeer(peers[d]);
  }
  if (Open(factories[0], "many", 200)) RunBrowse();
  Close();
  StopWorld();
  plat::SetWindowSystem(nullptr);
  sdl.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int clicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  EditScreenRun run;
  return run.Main(clicks);
}
