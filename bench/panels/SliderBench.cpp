// A slider release on the side panel to the first frame of the new result of a 12-megapixel photo of
// one face, against the same edit run directly on the caller's thread in the same run.
//
// slider_bench [releases]: the shipped sample portrait (data/SampleFolder/grace_hopper.jpg) is scaled
// to 3200 x 3750 (its own aspect) and its face found by the face engine. The side panel's markup in a
// headless window holds the custom panel over a stand-in edit screen whose effect edits go to the edit
// service with its own worker queue, as the edit screen hands them on; a photo viewer in a window of
// its own (drawn by the software device) shows the photo. Each release (default 20) drags soft skin's
// slider to a new level, waits for the service's finished call and draws the result's first frame in
// the viewer. Printed: the median and the worst release-to-frame time (and release-to-result); the
// direct edit (the export's re-edit of the same block) as the peer, its median and worst over the same
// count; then ten releases in quick succession and how many edits ran for them (the worker takes the
// newest request).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/edit/EditOperation.h"
#include "app/edit/EditProcessorMgr.h"
#include "app/edit/KarvexEngine.h"
#include "app/library/FaceInfo.h"
#include "app/panels/tests/PanelFixture.h"
#include "app/view/DisplayLayer.h"
#include "codec/engineio/EngineData.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/MyOperationQueueMgr.h"
#include "platform/Folders.h"
#include "ui/display/PhotoViewer.h"
#include "ui/window/tests/RenderScene.h"

namespace {

using namespace MyApp;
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

// The side panel bench of the tests, run once outside a test.
class SliderRun : public paneltest::EffectPanelTest {
 public:
  void TestBody() override {}
  int Main(int releases);

 private:
  bool LoadPhoto();
  // Waits until `count` edits finished (or 60 s passed); false on the time-out.
  bool WaitFor(int32_t count);
  // The photo's result into the viewer and the frame that draws it.
  void ShowResult();

  uiwin::ScopedDeviceFactory m_software{&uiwin::MakeSoftwareDevice};  // frames drawn by cairo
  PubQuillon::PhotoViewer* m_viewer = nullptr;                        // the viewer window holds it
  CAppAutoPtr<CImgDataProvider> m_provider;
  CAppAutoPtr<CImageData> m_image;
  CAppAutoPtr<CYUVImageData> m_yuv;
  CAppAutoPtr<CFaceInfoSet> m_faces;
  std::atomic<int32_t> m_finished{0};
  std::atomic<int32_t> m_lastLevel{-1};
  Clock::time_point m_finishedAt;
};

bool SliderRun::LoadPhoto() {
  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  CImageData* raw = nullptr;
  const std::wstring path = LUMETRIX_SOURCE L"/data/SampleFolder/grace_hopper.jpg";
  if (!io->LoadImage(path.c_str(), &raw, 0, CodecPixelBgr24)) {
    std::fprintf(stderr, "no sample portrait\n");
    return false;
  }
  CAppAutoPtr<CImageData> small;
  small.Attach(raw);
  CImageData* big = nullptr;
  if (!io->ResizeImage(small.Get(), &big, SIZE{3200, 3750})) return false;
  m_image.Attach(big);
  m_yuv = new CYUVImageData();
  if (m_yuv->FromImageData(m_image.Get()) != S_OK) return false;
  CMediaInfo* photo = edit.Photo(0);
  m_faces = new CFaceInfoSet(path, 0);
  CAppAutoPtr<CKarvexEngine> detector(new CKarvexEngine());
  if (detector->Create(0) != 1) {
    std::fprintf(stderr, "no face engine\n");
    return false;
  }
  if (detector->DetectFaceFeaturePoints(photo, m_yuv.Get(), m_faces.Get()) != 1) {
    std::fprintf(stderr, "the face engine found no face\n");
    return false;
  }
  photo->SetFaceInfoSet(m_faces.Get());
  photo->SetOrgImage(m_image.Get());
  photo->SetOrgImageStatus(kImageStatusReady);
  return m_faces->GetFaceCount() == 1;
}

bool SliderRun::WaitFor(int32_t count) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (m_finished.load() < count && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  return m_finished.load() >= count;
}

void SliderRun::ShowResult() {
  CImageData* result = nullptr;
  if (!edit.GetCurrentPhoto()->GetResultImage(&result) || !result) return;
  m_provider->SetImage(result, false, nullptr);
  result->Release();
  m_viewer->Reload();
  uiwin::DrawFrames(app, 2);
}

int SliderRun::Main(int releases) {
  SetUp();
  // The engine's files and the markup of the program folder.
  ::setenv(plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN, 1);
  edit.AddPhotos(1);
  CMyOperationQueueMgr queues;
  std::atomic<bool> exiting{false};
  CAppAutoPtr<CEditProcessorMgr> service(
      new CEditProcessorMgr(LUMETRIX_PROGRAM_BIN, queues.CreateOperationQueue(nullptr, 1, true), &exiting));
  service->Init();  // reads the engine's model files, which the face search needs too
  if (!LoadPhoto()) {
    std::fprintf(stderr, "the sample portrait did not load with one face\n");
    return 1;
  }
  // The edit screen's viewer: a window of its own showing the photo fitted.
  Window* viewerWindow = NewWindow(1000, 800, 0, 0);
  m_viewer = new PubQuillon::PhotoViewer();
  viewerWindow->SetContent(m_viewer, 1);
  m_viewer->Release();
  m_provider = new CImgDataProvider();
  m_provider->SetImage(m_image.Get(), false, nullptr);
  m_viewer->SetProvider(m_provider.Get());
  uiwin::DrawFrames(app, 2);
  service->SetFinishedListener([this](CPhotoEditTask* task, int32_t) {
    m_finishedAt = Clock::now();
    if (task && task->operation && task->operation->StyleParam())
      m_lastLevel = task->operation->StyleParam()->skinCleanIntensity;
    ++m_finished;
  });
  edit.onEdit = [&](int32_t kind, const tagStyleParam* block, int32_t synchronous, int32_t force) {
    CAppAutoPtr<CEditOperation> op(new CEditOperation());
    op->SetStyleParam(block);
    return service->AddEditTask(edit.GetCurrentPhoto(), kind, op.Get(), synchronous, 0, force);
  };
  // One release first: the service makes its processors on its first run.
  DragSlider("Scr_SS", 45);
  WaitFor(1);

  std::vector<double> ours, resultTimes;
  for (int i = 0; i < releases; ++i) {
    const int32_t before = m_finished.load();
    const auto start = Clock::now();
    DragSlider("Scr_SS", i % 2 ? 30 : 70);
    if (!WaitFor(before + 1)) {
      std::fprintf(stderr, "release %d: no result within 60 s\n", i);
      return 1;
    }
    resultTimes.push_back(Ms(m_finishedAt - start));
    ShowResult();
    ours.push_back(Ms(Clock::now() - start));
  }
  // The peer: the same block's edit on the caller's thread, without the panel and the queue.
  std::vector<double> direct;
  for (int i = 0; i < releases; ++i) {
    tagStyleParam block = edit.edited.back();
    block.skinCleanIntensity = i % 2 ? 30 : 70;
    CAppAutoPtr<CEditOperation> op(new CEditOperation());
    op->SetStyleParam(&block);
    CImageData* out = nullptr;
    const auto start = Clock::now();
    service->ExportEdit(edit.GetCurrentPhoto(), m_image.Get(), m_yuv.Get(), op.Get(), &out);
    direct.push_back(Ms(Clock::now() - start));
    if (out) out->Release();
  }
  // Ten releases as fast as the pointer makes them.
  const int32_t before = m_finished.load();
  for (int i = 0; i < 10; ++i) DragSlider("Scr_SS", 40 + i);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int32_t seen = -1; seen != m_finished.load();) {
    seen = m_finished.load();
    std::this_thread::sleep_for(std::chrono::seconds(3));
  }
  const int32_t runs = m_finished.load() - before;
  // What the viewer's last frame shows: the photo, not an empty ground.
  ShowResult();
  const std::vector<uint8_t> frame = uiwin::Capture(viewerWindow);
  size_t lit = 0;
  for (size_t i = 0; i + 3 < frame.size(); i += 4) lit += (frame[i] | frame[i + 1] | frame[i + 2]) > 24;
  const int32_t last = m_lastLevel.load();

  const Spread a = SpreadOf(ours), r = SpreadOf(resultTimes), b = SpreadOf(direct);
  std::printf("12 MP (3200x3750), one face, soft skin, %d releases each\n", releases);
  std::printf(
      "  slider release to the first frame of the new result (panel, edit service queue, viewer):\n"
      "    median %.0f ms, worst %.0f ms (the result itself: median %.0f ms, worst %.0f ms)\n",
      a.median, a.worst, r.median, r.worst);
  std::printf("  peer, the same edit on the caller's thread (ExportEdit): median %.0f ms, worst %.0f ms\n",
              b.median, b.worst);
  std::printf("  10 quick releases (levels 40-49): %d edit runs, the last at level %d\n", runs, last);
  std::printf("  the viewer's frame: %.0f%% of its pixels lit by the photo\n",
              frame.empty() ? 0.0 : 400.0 * static_cast<double>(lit) / static_cast<double>(frame.size()));
  exiting.store(true);
  queues.Shutdown(plat::INFINITE);
  service->Exit();
  edit.onEdit = nullptr;
  m_viewer->SetProvider(nullptr);
  TearDown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int releases = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  SliderRun run;
  return run.Main(releases);
}
