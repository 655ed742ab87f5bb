// Drag and drop in a real SDL window (Xvfb) on both rendering devices: a drag of the red box onto the
// clipping box shows the drag image in a window of its own and delivers the drop; a file dropped
// through the window system's drop events (pushed into SDL's queue as the desktop would) reaches the
// window's drop event, and a bad path in the same drop does not. With LUMETRIX_CAPTURE_DIR set the
// software device's frame with the drag image laid over it is written there.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/display/ImageDsp.h"
#include "ui/input/ClipBoard.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/dragdrop/SysDropTarget.h"
#include "ui/input/dragdrop/SystemDragSession.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/ElementIds.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

struct DragRun {
  bool ran = false;
  bool hardware = false;
  std::vector<std::string> events;
  std::vector<uint8_t> before;  // the window's frame before the drag
  std::vector<uint8_t> frame;   // the window's frame with the drag image over it
  int32_t imageX = 0, imageY = 0;
};

struct Recorder : Object {
  std::vector<std::string>* events = nullptr;
  Ref<QulDataObj> dragOutData;  // the data object of the last drag-out
};

// A drag-out handler: offers a file and keeps the data object to look at its drag image.
void OnDragOut(Object* l, EventManager*, EventArgs* a) {
  auto* r = static_cast<Recorder*>(l);
  IDragDropSetData* set = static_cast<SystemDragDropOutEventArgs*>(a)->GetSetData();
  set->AddFile(L"/photos/one.jpg");
  r->dragOutData = Adopt(static_cast<QulDataObj*>(set));
  r->events->push_back("DragOut");
  a->SetHandled(1);
}

void OnAccept(Object*, EventManager*, EventArgs* a) {
  a->SetHandled(1);
}

void OnDragDrop(Object* l, EventManager*, EventArgs* a) {
  auto* d = static_cast<DragDropEventArgs*>(a);
  static_cast<Recorder*>(l)->events->push_back("DragDrop" + std::to_string(d->GetPhase()));
}

void OnWindowDrop(Object* l, EventManager*, EventArgs* a) {
  auto* s = static_cast<SystemDragDropInEventArgs*>(a);
  if (s->GetPhase() != kSystemDropDrop) return;
  std::string entry = "WindowDrop";
  for (const auto& f : s->GetFiles())
    entry += " " + std::filesystem::path(plat::WideToUtf8(f)).filename().string();
  static_cast<Recorder*>(l)->events->push_back(entry);
}

// The red box's pixels as a 32-bit packed image (opaque, so premultiplied equals straight).
ImagePri* ImageOf(const std::vector<uint8_t>& frame, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  auto block = std::make_unique<uint8_t[]>(sizeof(PackedBitmapHeader) + static_cast<size_t>(w) * h * 4);
  PackedBitmapHeader header{40, w, h, 1, 32, 0, static_cast<uint32_t>(w * h * 4), 0, 0, 0, 0};
  std::memcpy(block.get(), &header, sizeof header);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(block.get() + sizeof header + static_cast<size_t>(y) * w * 4,
                frame.data() + (static_cast<size_t>(y0 + y) * kSceneWidth + x0) * 4,
                static_cast<size_t>(w) * 4);
  auto* image = new ImagePri();
  image->SetBitmap(std::move(block));
  image->SetImageSize(w, h);
  return image;
}

DragRun RunDrag(RenderThread::DeviceFactory factory, plat::WindowSystem& sdl, const std::string& goodFile) {
  DragRun run;
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) return run;
  app->SetOption(kOptionUnitScale, 1);
  // Installed first, as the framework's bootstrap does: a window takes its drop target when it is made.
  InstallDragRouting();
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix drag", 60, 60, kSceneWidth, kSceneHeight, nullptr, &w);
  if (w) {
    run.ran = true;
    run.hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    RenderScene scene = BuildRenderScene(w);
    DrawFrames(app);
    run.before = Capture(w);
    const std::vector<uint8_t>& before = run.before;
    auto recorder = Make<Recorder>();
    recorder->events = &run.events;
    scene.clipper->AddHandler(kEventQueryDragDropStatus, recorder.Get(), &OnAccept);
    scene.clipper->AddHandler(kEventDragDrop, recorder.Get(), &OnDragDrop);
    w->AddHandler(kEventWindowSystemDragDropIn, recorder.Get(), &OnWindowDrop);

    // Drag-out images from render layers: the merge-cached box has its layer, the red box gets one for
    // the drag, made by the next frames and dropped again the frame after.
    scene.red->AddHandler(kEventSystemDragDropOut, recorder.Get(), &OnDragOut);
    for (Element* e : {scene.cached, scene.red}) {
      auto out = Adopt(new SystemDragDropAndClipBoardSession());
      out->SetSourceElement(scene.red);
      out->SetImageElement(e);
      const int32_t started = out->Start();
      if (!recorder->dragOutData) DrawFrames(app);
      const SHDRAGIMAGE* shown = recorder->dragOutData ? &recorder->dragOutData->GetDragImage() : nullptr;
      run.events.push_back("LayerImage " + std::to_string(started) + " " +
                           (shown ? std::to_string(shown->cx) + "x" + std::to_string(shown->cy) : "none"));
      recorder->dragOutData = nullptr;
      app->TickClocks();
      if (e == scene.red && !scene.red->HasRenderLayer()) run.events.push_back("LayerDropped");
      Object::Dispose(out.Detach());
    }
    scene.red->RemoveHandler(kEventSystemDragDropOut, recorder.Get(), &OnDragOut);
    DrawFrames(app);

    // The drag: red box onto the clipping box, the moves injected as the window layer feeds them.
    DragDropSession* s = DragSessionRegistry::Create(-1, scene.red, 0);
    ImagePri* image = ImageOf(before, 10, 10, 60, 40);
    s->SetDragImage(image);
    image->Release();
    s->SetAnchor(DPOINT{10, 10});
    for (const DPOINT& p : {DPOINT{30, 30}, DPOINT{120, 25}, DPOINT{130, 30}}) {
      auto move = Make<TouchEventArgs>(kEventTouchMove, scene.red, p, -1, 0);
      s->UpdateDrag(move.Get());
    }
    if (s->HasDragWindow() && s->GetDragWindow()->GetBackendHandle()) run.events.push_back("DragWindow");
    int32_t ox = 0, oy = 0;
    w->GetHwnd()->GetClientOrigin(&ox, &oy);
    s->GetDragWindow()->GetClientOrigin(&run.imageX, &run.imageY);
    run.imageX -= ox;
    run.imageY -= oy;
    // The frame with the image as the desktop composes it: the window's constant alpha over the frame.
    run.frame = Capture(w);
    const auto& px = s->GetUploadedPixels();
    const int32_t iw = static_cast<int32_t>(s->GetUploadedSize().x),
                  ih = static_cast<int32_t>(s->GetUploadedSize().y);
    for (int32_t y = 0; y < ih; ++y)
      for (int32_t x = 0; x < iw; ++x) {
        const int32_t fx = run.imageX + x, fy = run.imageY + y;
        if (fx < 0 || fy < 0 || fx >= kSceneWidth || fy >= kSceneHeight || run.frame.empty()) continue;
        const uint8_t* sp = px.data() + (static_cast<size_t>(y) * iw + x) * 4;
        uint32_t src = 0;
        for (int c = 0; c < 4; ++c) src |= static_cast<uint32_t>(sp[c] * 127 / 255) << (8 * c);
        uint8_t* dp = run.frame.data() + (static_cast<size_t>(fy) * kSceneWidth + fx) * 4;
        uint32_t dst = 0;
        std::memcpy(&dst, dp, 4);
        const uint32_t out = Over(src, dst);
        std::memcpy(dp, &out, 4);
      }
    auto up = Make<TouchEventArgs>(kEventTouchUp, scene.red, DPOINT{130, 30}, -1, 0);
    if (s->EndDrag(up.Get())) run.events.push_back("Dropped");
    DragSessionRegistry::Remove(-1);

    // The desktop drop: one good photo and one path through "..".
    plat::DropPayload drop;
    drop.files = {goodFile, std::filesystem::path(goodFile).parent_path().string() + "/../x/photo.jpg"};
    if (sdl.PushNativeDrop(w->GetHwnd(), drop)) {
      for (int i = 0; i < 20 && sdl.PumpEvents() > 0; ++i) {
      }
    }
    scene.clipper->RemoveHandler(kEventQueryDragDropStatus, recorder.Get(), &OnAccept);
    scene.clipper->RemoveHandler(kEventDragDrop, recorder.Get(), &OnDragDrop);
    w->RemoveHandler(kEventWindowSystemDragDropIn, recorder.Get(), &OnWindowDrop);
    SetDragRouting(nullptr);
    Object::Dispose(w);
  }
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  return run;
}

TEST(DragDropDeviceTest, DragShowsTheImageAndDropsAndADesktopFileDropArrives) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  const auto dir = std::filesystem::temp_directory_path() / ("dragdrop-device-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "x");
  std::ofstream(dir / "x" / "photo.jpg") << "x";
  const std::string good = (dir / "x" / "photo.jpg").string();
  // Layer images carry the layers' one-pixel margin round the 60 x 60 and 60 x 40 boxes.
  const std::vector<std::string> expected = {
      "DragOut",      "LayerImage 1 62x62", "DragOut",   "LayerImage 1 62x42",
      "LayerDropped", "DragDrop0",          "DragDrop3", "DragWindow",
      "DragDrop3",    "DragDrop2",          "Dropped",   "WindowDrop photo.jpg"};
  const DragRun software = RunDrag(&MakeSoftwareDevice, *sdl, good);
  const DragRun gl = RunDrag(&MakeSharedHardwareDevice, *sdl, good);
  plat::SetWindowSystem(nullptr);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(software.ran);
  EXPECT_EQ(software.events, expected);
  // Anchor (10, 10) of the image stays under the pointer (130, 30).
  EXPECT_EQ(software.imageX, 120);
  EXPECT_EQ(software.imageY, 20);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    // The sheet: the frame before the drag, then the drag over the clipping box on the software and the
    // GL ES device, side by side with a 4-pixel gap.
    const std::vector<uint8_t>* panels[] = {&software.before, &software.frame, &gl.frame};
    constexpr int32_t kGap = 4, kSheetWidth = 3 * kSceneWidth + 2 * kGap;
    std::vector<uint8_t> sheet(static_cast<size_t>(kSheetWidth) * kSceneHeight * 4, 0xFF);
    for (int32_t p = 0; p < 3; ++p) {
      if (panels[p]->size() != static_cast<size_t>(kSceneWidth) * kSceneHeight * 4) continue;
      for (int32_t y = 0; y < kSceneHeight; ++y)
        std::memcpy(sheet.data() + (static_cast<size_t>(y) * kSheetWidth + p * (kSceneWidth + kGap)) * 4,
                    panels[p]->data() + static_cast<size_t>(y) * kSceneWidth * 4, kSceneWidth * 4);
    }
    plat::WritePng(std::string(out) + "/dragdrop-contact-sheet.png", kSheetWidth, kSceneHeight, sheet.data(),
                   kSheetWidth * 4);
  }
  if (!gl.ran || !gl.hardware) GTEST_SKIP() << "no GL ES device";
  EXPECT_EQ(gl.events, expected);
  EXPECT_LE(MaxChannelDifference(gl.frame, software.frame), 1);
}

// A solid opaque thumbnail (blue, green, red).
ImagePri* SolidThumb(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
  auto block = std::make_unique<uint8_t[]>(sizeof(PackedBitmapHeader) + static_cast<size_t>(w) * h * 4);
  PackedBitmapHeader header{40, w, h, 1, 32, 0, static_cast<uint32_t>(w * h * 4), 0, 0, 0, 0};
  std::memcpy(block.get(), &header, sizeof header);
  uint8_t* px = block.get() + sizeof header;
  for (int32_t i = 0; i < w * h; ++i) {
    px[i * 4] = b;
    px[i * 4 + 1] = g;
    px[i * 4 + 2] = r;
    px[i * 4 + 3] = 255;
  }
  auto* image = new ImagePri();
  image->SetBitmap(std::move(block));
  image->SetImageSize(w, h);
  return image;
}

class SolidItem : public DDDItem {
 public:
  explicit SolidItem(ImagePri* image) : image_(image) {}
  ~SolidItem() override { image_->Release(); }
  int32_t IsImageItem() override { return 1; }
  int32_t GetSourceKind() override { return 1; }
  int32_t GetSourceIndex() override { return 0; }
  ImageThumb* GetThumb() override { return image_; }

 private:
  ImagePri* image_;
};

struct TrayRun {
  bool ran = false, hardware = false;
  std::vector<uint8_t> plain, zoomed;
};

// A grey tray with a red 80 x 40 and a green 40 x 40 thumbnail, drawn as laid out and again zoomed to 1.5
// about the tray's origin.
TrayRun RunTray(RenderThread::DeviceFactory factory) {
  TrayRun run;
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) return run;
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix tray", 60, 60, kSceneWidth, kSceneHeight, nullptr, &w);
  if (w) {
    run.ran = true;
    run.hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    auto tray = Make<ClipBoard>();
    tray->SetBkColor(0xFF808080);
    w->SetContent(tray.Get(), 1);
    auto red = Make<SolidItem>(SolidThumb(80, 40, 0, 0, 255));
    auto green = Make<SolidItem>(SolidThumb(40, 40, 0, 255, 0));
    const DPOINT pr{60, 50}, pg{120, 90};
    tray->AddItem(red.Get(), &pr);
    tray->AddItem(green.Get(), &pg);
    DrawFrames(app);
    run.plain = Capture(w);
    tray->SetZoom(1.5);
    DrawFrames(app);
    run.zoomed = Capture(w);
    Object::Dispose(w);
  }
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  return run;
}

TEST(DragDropDeviceTest, TrayDrawsItsThumbnailsAtTheirCentresAndThroughItsZoom) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  const TrayRun software = RunTray(&MakeSoftwareDevice);
  const TrayRun gl = RunTray(&MakeSharedHardwareDevice);
  plat::SetWindowSystem(nullptr);
  ASSERT_TRUE(software.ran);
  const auto at = [](const std::vector<uint8_t>& f, int32_t x, int32_t y) {
    return PixelAt(f, kSceneWidth, x, y) & 0xFFFFFF;
  };
  // Red spans x 20..100, y 30..70; green x 100..140, y 70..110 (drawn on top).
  EXPECT_EQ(at(software.plain, 25, 35), 0xFF0000u);
  EXPECT_EQ(at(software.plain, 105, 75), 0x00FF00u);
  EXPECT_EQ(at(software.plain, 15, 35), 0x808080u);
  EXPECT_EQ(at(software.plain, 145, 90), 0x808080u);
  // Zoomed 1.5: the red item's left edge moves to 30, the green item's centre to (180, 135).
  EXPECT_EQ(at(software.zoomed, 25, 50), 0x808080u);
  EXPECT_EQ(at(software.zoomed, 35, 50), 0xFF0000u);
  EXPECT_EQ(at(software.zoomed, 180, 135), 0x00FF00u);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    // The sheet: the tray as laid out and zoomed, software device on top, GL ES below.
    const std::vector<uint8_t>* panels[] = {&software.plain, &software.zoomed, &gl.plain, &gl.zoomed};
    constexpr int32_t kGap = 4, kSheetWidth = 2 * kSceneWidth + kGap, kSheetHeight = 2 * kSceneHeight + kGap;
    std::vector<uint8_t> sheet(static_cast<size_t>(kSheetWidth) * kSheetHeight * 4, 0xFF);
    for (int32_t p = 0; p < 4; ++p) {
      if (panels[p]->size() != static_cast<size_t>(kSceneWidth) * kSceneHeight * 4) continue;
      const int32_t x0 = (p % 2) * (kSceneWidth + kGap), y0 = (p / 2) * (kSceneHeight + kGap);
      for (int32_t y = 0; y < kSceneHeight; ++y)
        std::memcpy(sheet.data() + (static_cast<size_t>(y0 + y) * kSheetWidth + x0) * 4,
                    panels[p]->data() + static_cast<size_t>(y) * kSceneWidth * 4, kSceneWidth * 4);
    }
    plat::WritePng(std::string(out) + "/ui-cliptray-contact-sheet.png", kSheetWidth, kSheetHeight,
                   sheet.data(), kSheetWidth * 4);
  }
  if (!gl.ran || !gl.hardware) GTEST_SKIP() << "no GL ES device";
  EXPECT_LE(MaxChannelDifference(gl.plain, software.plain), 1);
  EXPECT_LE(MaxChannelDifference(gl.zoomed, software.zoomed), 1);
}

}  // namespace
}  // namespace uiwin
