// Window rendering on the software device (cairo) with headless windows: the scene's pixels, the
// golden picture, dirty rectangles, merge caches, clip and opacity, captures.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/MultimediaTimer.h"
#include "ui/render/RenderDevices.h"
#include "ui/render/RenderLayer.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

class RenderTest : public SoftwareWindowTest {
 protected:
  Window* SceneWindow(RenderScene* scene) {
    Window* w = NewWindow(kSceneWidth, kSceneHeight);
    *scene = BuildRenderScene(w);
    DrawFrames(app);
    return w;
  }
};

TEST_F(RenderTest, TheSceneIsDrawnWithOpacityClipTransformsAndItsMergeCache) {
  RenderScene s;
  Window* w = SceneWindow(&s);
  const std::vector<uint8_t> p = Capture(w);
  ASSERT_EQ(p.size(), size_t(kSceneWidth) * kSceneHeight * 4);
  const uint32_t bg = 0xFF202830, red = 0xFFE04040, greenHalf = 0x80206030;  // 128/255 of 0xFF40C060
  struct Probe {
    const char* what;
    int x, y;
    uint32_t expected;
  } probes[] = {
      {"background", 2, 2, bg},
      {"red alone", 15, 15, red},
      {"green at opacity 128 over red", 50, 40, Over(greenHalf, red)},
      {"green at opacity 128 over the background", 90, 60, Over(greenHalf, bg)},
      {"clipping container", 115, 15, 0xFF303070},
      {"child inside the clip", 170, 40, 0xFFF0D020},
      {"child cut off by the clip", 170, 65, bg},
      {"rotated centre", 40, 100, 0xFF30D0D0},
      {"rotated corner: the unrotated corner is empty", 21, 86, bg},
      {"rotated: beyond the unrotated top edge", 33, 82, 0xFF30D0D0},
      {"scaled: 1.5 x 20 reaches x 109", 108, 113, 0xFFD040C0},
      {"scaled: nothing past 110", 111, 100, bg},
      {"merge cache: translucent white", 128, 130, Over(0x80808080, bg)},
      {"merge cache: its blue child", 150, 100, 0xFF2060E0},
  };
  for (const Probe& probe : probes)
    EXPECT_PRED3(Near, PixelAt(p, kSceneWidth, probe.x, probe.y), probe.expected, 1) << probe.what;

  // The merge-cached subtree has a layer of its drawn area plus a margin, drawn once.
  RenderLayer* layer = s.cached->GetRenderLayer();
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->GetBounds(), nullptr);
  EXPECT_EQ(layer->GetWidth(), 62);
  EXPECT_EQ(layer->GetHeight(), 62);
  EXPECT_TRUE(layer->IsContentValid());

  // The golden picture (regenerated with LUMETRIX_UPDATE_GOLDENS=1, then looked at).
  const std::vector<uint8_t> golden = ReadGolden("render-scene.png", kSceneWidth, kSceneHeight, &p);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(MaxChannelDifference(p, golden), 0);
}

TEST(TextureSceneTest, TheSoftwareDeviceDrawsTheGoldenTexturePicture) {
  auto g = plat::CreateSoftwareGraphics();
  const std::vector<uint8_t> p = DrawTextureScene(g.get());
  ASSERT_FALSE(p.empty());
  const std::vector<uint8_t> golden =
      ReadGolden("render-textures.png", kTextureSceneWidth, kTextureSceneHeight, &p);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(MaxChannelDifference(p, golden), 0);
}

TEST_F(RenderTest, ATenByTenDirtyRectangleRendersAndPresentsOnlyThatArea) {
  RenderScene s;
  Window* w = SceneWindow(&s);
  const auto* screen = plat::HeadlessWindowSystem::GetScreen(w->GetHwnd());
  ASSERT_NE(screen, nullptr);
  const int presents = screen->presents;
  ASSERT_GT(presents, 0);
  EXPECT_EQ(screen->right - screen->left, kSceneWidth);  // the first frame is presented whole
  const std::vector<uint8_t> before = screen->pixels;

  s.tiny->SetBkColor(0xFF10A0F0);
  DrawFrames(app);
  EXPECT_EQ(screen->presents, presents + 1);
  EXPECT_EQ(w->GetRenderRect().left, 5);
  EXPECT_EQ(w->GetRenderRect().top, 135);
  EXPECT_EQ(w->GetRenderRect().Width(), 10);
  EXPECT_EQ(w->GetRenderRect().Height(), 10);
  EXPECT_EQ(screen->left, 5);
  EXPECT_EQ(screen->top, 135);
  EXPECT_EQ(screen->right, 15);
  EXPECT_EQ(screen->bottom, 145);
  int changedInside = 0, changedOutside = 0;
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x) {
      const bool inside = x >= 5 && x < 15 && y >= 135 && y < 145;
      const bool changed = PixelAt(before, kSceneWidth, x, y) != PixelAt(screen->pixels, kSceneWidth, x, y);
      (inside ? changedInside : changedOutside) += changed ? 1 : 0;
    }
  EXPECT_EQ(changedInside, 100);
  EXPECT_EQ(changedOutside, 0);
  EXPECT_EQ(PixelAt(screen->pixels, kSceneWidth, 9, 139), 0xFF10A0F0u);

  // Nothing changed: nothing is drawn or presented.
  DrawFrames(app);
  EXPECT_EQ(screen->presents, presents + 1);
}

// WindowRendered comes last after every render step, also on a window that draws itself, and its
// arguments give the rectangle that was drawn; resetting the dirty rectangle makes it the whole client
// area, which the next frame draws.
TEST_F(RenderTest, WindowRenderedFollowsEveryRenderWithTheDrawnRectangle) {
  RenderScene s;
  Window* w = SceneWindow(&s);
  static std::vector<std::array<int32_t, 4>> seen;
  seen.clear();
  w->AddHandler(kEventWindowRendered, w, [](Object*, EventManager*, EventArgs* a) {
    std::array<int32_t, 4> r{-1, -1, -1, -1};
    static_cast<RenderingEventArgs*>(a)->GetRenderRect(r.data());
    seen.push_back(r);
  });
  s.tiny->SetBkColor(0xFF10A0F0);
  DrawFrames(app);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::array<int32_t, 4>{5, 135, 15, 145}));
  w->ResetDirtyRect();
  EXPECT_EQ(w->GetDirtyRect().right, kSceneWidth);
  EXPECT_EQ(w->GetDirtyRect().bottom, kSceneHeight);
  w->RequestRepaint();
  DrawFrames(app);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], (std::array<int32_t, 4>{0, 0, kSceneWidth, kSceneHeight}));
  EXPECT_EQ(w->GetDirtyRect().right, 0);  // a repaint leaves it empty
}

TEST_F(RenderTest, ALayeredWindowIsDrawnWholeFromTransparentEveryFrame) {
  Window* w = nullptr;
  app->CreateWindow(0, plat::WS_EX_LAYERED, L"layered", 0, 0, 40, 30, nullptr, &w);
  windows.push_back(Adopt(w));
  auto* root = new OverlayPanel<>;  // no background: the window stays transparent around its content
  w->SetContent(root, 1);
  root->Release();
  auto* glass = new OverlayPanel<>;
  PlaceAt(glass, 10, 10, 10, 10);
  glass->SetBkColor(0xFF4080C0);
  glass->SetAlpha(128);
  root->InsertChild(-1, glass);
  glass->Release();
  DrawFrames(app);
  const auto* screen = plat::HeadlessWindowSystem::GetScreen(w->GetHwnd());
  ASSERT_NE(screen, nullptr);
  std::vector<uint8_t> p = Capture(w);
  EXPECT_EQ(PixelAt(p, 40, 2, 2), 0u);
  const uint32_t translucent = PixelAt(p, 40, 15, 15);
  EXPECT_EQ(translucent >> 24, 0x80u);

  // A small change still draws and presents the whole window, and translucent pixels do not build up.
  glass->SetMargin({12, 10, 0, 0});
  DrawFrames(app);
  EXPECT_EQ(w->GetRenderRect().Width(), 40);
  EXPECT_EQ(w->GetRenderRect().Height(), 30);
  EXPECT_EQ(screen->right - screen->left, 40);
  EXPECT_EQ(screen->bottom - screen->top, 30);
  p = Capture(w);
  EXPECT_EQ(PixelAt(p, 40, 15, 15), translucent);
  EXPECT_EQ(PixelAt(p, 40, 11, 15), 0u);
}

TEST_F(RenderTest, HandlersOfTheMonitorQueryChangeWhatTheRenderThreadReads) {
  app->AddHandler(kEventQueryMonitorInfo, app, [](Object*, EventManager*, EventArgs* a) {
    MonitorInfo& m = static_cast<QueryMonitorInfoEventArgs*>(a)->GetInfo();
    m.flags = kMonitorRectValid | kMonitorSizeValid;
    m.monitorWidth = 1600;
    m.monitorHeight = 900;
    m.widthMm = 200;  // a small panel: about 2 device pixels per 1/96 inch
    m.heightMm = 112;
  });
  app->SetOption(kOptionUnitScale, 0);  // the fixture forces 1.0
  NewWindow(40, 30);                    // every new window refreshes the monitor record
  const RenderThread& t = app->GetRenderThread();
  EXPECT_EQ(t.GetDisplayWidth(), 1600);
  EXPECT_EQ(t.GetDisplayHeight(), 900);
  EXPECT_NEAR(t.GetScaleX(), 0.26458333333333334 * 1600 / 200, 1e-9);
  EXPECT_NEAR(t.GetScaleY(), 0.26458333333333334 * 900 / 112, 1e-9);
}

TEST_F(RenderTest, AChangeInsideTheMergeCacheRedrawsItsLayer) {
  RenderScene s;
  Window* w = SceneWindow(&s);
  RenderLayer* layer = s.cached->GetRenderLayer();
  ASSERT_NE(layer, nullptr);
  plat::GraphicsSurface* surface = layer->GetSurface();
  ASSERT_NE(surface, nullptr);

  s.blue->SetBkColor(0xFF00FF00);
  DrawFrames(app);
  EXPECT_EQ(layer->GetSurface(), surface);  // same size: the surface is kept
  EXPECT_EQ(PixelAt(Capture(w), kSceneWidth, 150, 100), 0xFF00FF00u);

  // The layer's own pixels: premultiplied, top row first, the margin transparent.
  BitmapInfoHeader h;
  ASSERT_EQ(s.cached->CaptureLayerImage(&h, nullptr), 1);
  EXPECT_EQ(h.biWidth, 62);
  EXPECT_EQ(h.biHeight, 62);
  std::vector<uint8_t> px(h.biSizeImage);
  ASSERT_EQ(s.cached->CaptureLayerImage(&h, px.data()), 1);
  EXPECT_EQ(PixelAt(px, 62, 0, 0), 0u);
  EXPECT_EQ(PixelAt(px, 62, 3, 3), 0x80808080u);
  EXPECT_EQ(PixelAt(px, 62, 26, 26), 0xFF00FF00u);

  // Moving the subtree resizes nothing but moves the layer; the old place is repainted.
  s.cached->SetMargin({120, 75, 0, 0});
  DrawFrames(app);
  const std::vector<uint8_t> p = Capture(w);
  EXPECT_EQ(PixelAt(p, kSceneWidth, 183, 100), 0xFF202830u);  // where the right edge was
  EXPECT_EQ(PixelAt(p, kSceneWidth, 145, 100), 0xFF00FF00u);
}

TEST_F(RenderTest, AGatherOnceLayerKeepsItsPixelsUntilItsSurfaceIsReleased) {
  RenderScene s;
  Window* w = SceneWindow(&s);
  s.cached->SetBoolProperty(kPropGatherPMOnce, 1);
  RenderLayer* layer = s.cached->GetRenderLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->IsTaken());  // the layer pass handed its pixels out
  const uint32_t before = PixelAt(Capture(w), kSceneWidth, 150, 100);

  s.blue->SetBkColor(0xFF00FF00);
  DrawFrames(app);
  EXPECT_EQ(s.cached->CanRefreshLayer(), 0);
  EXPECT_EQ(PixelAt(Capture(w), kSceneWidth, 150, 100), before);  // frozen

  // Hiding releases the surface (and the taken flag); shown again, the layer is drawn anew.
  s.cached->SetVisible(0);
  DrawFrames(app);
  s.cached->SetVisible(1);
  DrawFrames(app);
  EXPECT_EQ(PixelAt(Capture(w), kSceneWidth, 150, 100), 0xFF00FF00u);

  // Without the property a taken layer is refreshed as usual.
  s.cached->SetBoolProperty(kPropGatherPMOnce, 0);
  s.blue->SetBkColor(0xFFFF0000);
  DrawFrames(app);
  EXPECT_EQ(PixelAt(Capture(w), kSceneWidth, 150, 100), 0xFFFF0000u);
}

TEST_F(RenderTest, HiddenElementsAreRepaintedAwayAndClipsNarrowOnlyTheirChildren) {
  RenderScene s;
  Window* w = SceneWindow(&s);
  s.red->SetVisible(0);
  s.yellow->SetMargin({-60, -20, 0, 0});  // now above and left of the clip: nothing of it shows
  DrawFrames(app);
  const std::vector<uint8_t> p = Capture(w);
  EXPECT_EQ(PixelAt(p, kSceneWidth, 15, 15), 0xFF202830u);
  EXPECT_EQ(PixelAt(p, kSceneWidth, 115, 15), 0xFF303070u);
  EXPECT_EQ(PixelAt(p, kSceneWidth, 105, 15), 0xFF202830u);
  EXPECT_EQ(s.red->GetLastDrawnArea().right, 0);
}

TEST_F(RenderTest, CaptureImageFillsTheHeaderAndNeedsASurface) {
  Window* w = NewWindow(64, 32);
  BitmapInfoHeader h;
  ASSERT_EQ(w->CaptureImage(&h, nullptr), 1);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 64);
  EXPECT_EQ(h.biHeight, 32);
  EXPECT_EQ(h.biBitCount, 32);
  EXPECT_EQ(h.biSizeImage, 64u * 4 * 32);
  EXPECT_EQ(h.biXPelsPerMeter, 96);
  std::vector<uint8_t> px(h.biSizeImage);
  EXPECT_EQ(w->CaptureImage(&h, px.data()), 0);  // nothing drawn yet: no surface
  EXPECT_EQ(w->CaptureImage(nullptr, px.data()), 0);
}

}  // namespace
}  // namespace uiwin

namespace uiwin {
namespace {

TEST(FramePeriodTest, TheRefreshPeriodLessSixTenthsOfAMillisecondAndSixtyHertzForTheDefaults) {
  struct Case {
    int32_t hz, ms;
  } cases[] = {{60, 16}, {75, 12}, {144, 6}, {0, 16}, {1, 16}, {-5, 16}, {100000, 16}};
  for (const Case& c : cases) EXPECT_EQ(RenderThread::FramePeriodForRefresh(c.hz), c.ms) << c.hz;
  RenderThread thread;
  thread.SetRefreshRate(75);
  EXPECT_EQ(thread.GetFramePeriodMs(), 12);

  thread.SetDisplaySize(1280, 800);
  const RenderThread::PresentParameters p = thread.BuildPresentParameters(60, 4, 2);
  EXPECT_EQ(thread.GetFramePeriodMs(), 16);
  EXPECT_EQ(p.backBufferWidth, 1280);
  EXPECT_EQ(p.backBufferHeight, 800);
  EXPECT_EQ(p.backBufferFormat, 21);
  EXPECT_EQ(p.backBufferCount, 1);
  EXPECT_EQ(p.multisampleType, 4);
  EXPECT_EQ(p.multisampleQuality, 2);
  EXPECT_EQ(p.swapEffect, 1);
  EXPECT_EQ(p.windowed, 1);
  EXPECT_EQ(p.presentationInterval, 0x80000000u);
}

// The software drawing device, reported busy for a number of frame-done polls.
class BusyGraphics final : public plat::GraphicsDevice {
 public:
  int busyPolls = 0, polls = 0, queries = 0;
  bool IsHardware() const override { return true; }
  plat::GraphicsInfo GetInfo() const override { return inner_->GetInfo(); }
  std::unique_ptr<plat::GraphicsSurface> CreateSurface(int32_t w, int32_t h) override {
    return inner_->CreateSurface(w, h);
  }
  std::unique_ptr<plat::GraphicsSurface> CreateSurfaceFromPixels(int32_t w, int32_t h, const uint8_t* p,
                                                                 int32_t stride) override {
    return inner_->CreateSurfaceFromPixels(w, h, p, stride);
  }
  bool BeginDraw(plat::GraphicsSurface* t) override { return inner_->BeginDraw(t); }
  void EndDraw() override { inner_->EndDraw(); }
  void SetClip(const plat::PixelRect& c) override { inner_->SetClip(c); }
  void Clear(const plat::PixelRect& a, uint32_t c) override { inner_->Clear(a, c); }
  void FillRect(const plat::Affine& m, double w, double h, uint32_t c) override {
    inner_->FillRect(m, w, h, c);
  }
  void DrawSurface(plat::GraphicsSurface* s, const plat::Affine& m, uint8_t a) override {
    inner_->DrawSurface(s, m, a);
  }
  void DrawSurfaceArea(plat::GraphicsSurface* s, const plat::SourceArea& r, const plat::Affine& m, double w,
                       double h, uint8_t a) override {
    inner_->DrawSurfaceArea(s, r, m, w, h, a);
  }
  bool ReadPixels(plat::GraphicsSurface* s, const plat::PixelRect& r, uint8_t* o, int32_t stride) override {
    return inner_->ReadPixels(s, r, o, stride);
  }
  bool Present(plat::GraphicsSurface* s, plat::NativeWindow* w, const plat::PixelRect& r) override {
    return inner_->Present(s, w, r);
  }
  void IssueFrameQuery() override { ++queries; }
  bool IsFrameDone() override { return ++polls > busyPolls; }

 private:
  std::unique_ptr<plat::GraphicsDevice> inner_ = plat::CreateSoftwareGraphics();
};

class BusyDevice final : public IRenderDevice {
 public:
  BusyGraphics graphics;
  int32_t IsHardware() const override { return 1; }
  int32_t IsLost() const override { return 0; }
  plat::GraphicsDevice* GetGraphics() const override { return const_cast<BusyGraphics*>(&graphics); }
};

// Moves the manual clock on by 1 ms every real millisecond while a wait runs.
class ClockDriver {
 public:
  explicit ClockDriver(plat::ManualClock* c)
      : thread_([this, c] {
          while (!stop_) {
            c->Advance(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~ClockDriver() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class RenderThreadLossTest : public UiWindowTest {};

TEST_F(RenderThreadLossTest, TheRenderThreadGivesTheDeviceUpWhileLostAndResetsItForANewDisplaySize) {
  auto* device = new HardwareRenderDevice(std::make_unique<BusyGraphics>());
  RenderThread thread;
  RenderThread::SetDeviceFactory(nullptr);
  thread.SetDevice(device);
  device->Release();
  thread.OnDeviceLostNotify();  // as CreateDevice does: listens and takes a use token
  DeviceLostManager& manager = device->GetManager();
  EXPECT_EQ(manager.GetUseCount(), 1);
  int32_t w = 0, h = 0;
  plat::GetWindowSystem().GetScreenSize(&w, &h);
  EXPECT_EQ(thread.GetDisplayWidth(), w);

  // Lost: the thread lets go, so the 200 ms recovery timer can reset the device.
  thread.SetDisplaySize(w + 10, h);  // as if the display changed while the device was usable
  device->TriggerLoss();
  device->Service();
  EXPECT_EQ(manager.GetUseCount(), 0);
  EXPECT_EQ(thread.GetPresentParameters().backBufferWidth, w);  // the reset takes the current size
  clock.Advance(200);
  device->Service();
  EXPECT_EQ(device->IsLost(), 0);
  EXPECT_EQ(manager.GetUseCount(), 1);

  // The display changes while the device is lost: once restored it is lost once more and reset with
  // the size the monitor now has.
  manager.NotifyLost();
  device->Service();
  thread.SetDisplaySize(w, h + 20);  // what the parameters of this reset were made for
  clock.Advance(200);
  device->Service();  // restored: the monitor's size differs from h + 20
  EXPECT_EQ(device->IsLost(), 1);
  device->Service();  // the new loss is told: the thread lets go again
  EXPECT_EQ(thread.GetPresentParameters().backBufferHeight, h);
  EXPECT_EQ(manager.GetUseCount(), 0);
  clock.Advance(200);
  device->Service();
  EXPECT_EQ(device->IsLost(), 0);  // the same size now: it stays usable
  EXPECT_EQ(thread.GetDisplayHeight(), h);
}

TEST(FramePacingTest, OneTimerPerFrameThenAWaitForTheDeviceToFinish) {
  plat::ManualClock clock{1000};
  plat::ScopedClock scope{clock};
  RenderThread thread;
  thread.SetRefreshRate(60);

  // The null device of headless windows draws nothing and is not paced.
  thread.SetDevice(Adopt<IRenderDevice>(new NullRenderDevice).Get());
  thread.UpdateFrameTimer();
  EXPECT_EQ(thread.GetFrameTimerId(), 0u);

  // The software device is paced by the frame timer as well; it has no frame query to wait for.
  thread.SetDevice(Adopt<IRenderDevice>(new SoftwareRenderDevice).Get());
  thread.UpdateFrameTimer();
  ASSERT_NE(thread.GetFrameTimerId(), 0u);
  const uint64_t before = clock.NowMs();
  {
    ClockDriver driver(&clock);
    thread.WaitForFrame();
  }
  EXPECT_GE(clock.NowMs() - before, 16u);  // the whole frame period
  EXPECT_EQ(thread.GetFrameTimerId(), 0u);
  EXPECT_EQ(plat::TimerPeriodRequestsForTesting(), 0);

  auto* device = new BusyDevice;
  thread.SetDevice(device);
  device->Release();
  thread.UpdateFrameTimer();
  const uint32_t timer = thread.GetFrameTimerId();
  ASSERT_NE(timer, 0u);
  EXPECT_EQ(plat::TimerPeriodRequestsForTesting(), 1);
  thread.UpdateFrameTimer();  // one timer per frame
  EXPECT_EQ(thread.GetFrameTimerId(), timer);

  // The frame's drawing is marked; the device stays busy for three polls.
  thread.IssueFrameQuery();
  EXPECT_TRUE(thread.IsFrameQueryIssued());
  EXPECT_EQ(device->graphics.queries, 1);
  device->graphics.busyPolls = 3;
  {
    ClockDriver driver(&clock);  // the frame timer falls due after 16 ms, the wait timer every 1 ms
    thread.WaitForFrame();
  }
  EXPECT_EQ(thread.GetFrameTimerId(), 0u);
  EXPECT_EQ(thread.GetGpuWaitTimerId(), 0u);
  EXPECT_EQ(device->graphics.polls, 4);
  EXPECT_FALSE(thread.IsFrameQueryIssued());
  EXPECT_EQ(plat::TimerPeriodRequestsForTesting(), 0);  // resolution raised only while a timer ran

  // Frame delay -1 stops the timer and the wait returns at once.
  thread.UpdateFrameTimer();
  ASSERT_NE(thread.GetFrameTimerId(), 0u);
  thread.SetFrameDelay(-1);
  thread.UpdateFrameTimer();
  EXPECT_EQ(thread.GetFrameTimerId(), 0u);
  thread.WaitForFrame();
  EXPECT_EQ(plat::TimerPeriodRequestsForTesting(), 0);
}

TEST(FramePacingTest, FramesKeepTheRefreshPhaseWhateverTheDrawingTakes) {
  plat::ManualClock clock{1000};
  plat::ScopedClock scope{clock};
  RenderThread thread;
  thread.SetRefreshRate(60);
  thread.SetDevice(Adopt<IRenderDevice>(new SoftwareRenderDevice).Get());

  // Sixty frames, each drawn in 3 ms after its timer falls due: they come every 16.7 ms, one second
  // for the lot, and not every 16 ms plus the drawing (19 ms, 1.14 s).
  const uint64_t start = clock.NowMs();
  for (int frame = 0; frame < 60; ++frame) {
    thread.UpdateFrameTimer();
    ASSERT_NE(thread.GetFrameTimerId(), 0u);
    clock.Advance(thread.GetArmedFrameDelayMs());
    thread.WaitForFrame();
    EXPECT_EQ(thread.GetFrameTimerId(), 0u);
    clock.Advance(3);  // the frame's drawing
  }
  const uint64_t elapsed = clock.NowMs() - start - 3;  // to the last frame's start
  EXPECT_GE(elapsed, 16u + 59u * 16u);
  EXPECT_LE(elapsed, 16u + 59u * 17u);

  // A frame that takes longer than a period skips to the next one in phase.
  thread.UpdateFrameTimer();
  const uint32_t due = thread.GetArmedFrameDelayMs();
  clock.Advance(due);
  thread.WaitForFrame();
  clock.Advance(20);  // a slow frame
  thread.UpdateFrameTimer();
  EXPECT_LE(thread.GetArmedFrameDelayMs(), 14u);  // 2 x 16.7 - 20
  EXPECT_GE(thread.GetArmedFrameDelayMs(), 12u);
  clock.Advance(thread.GetArmedFrameDelayMs());
  thread.WaitForFrame();

  // After a pause the phase starts anew with a whole period.
  clock.Advance(5000);
  thread.UpdateFrameTimer();
  EXPECT_EQ(thread.GetArmedFrameDelayMs(), 16u);
  clock.Advance(16);
  thread.WaitForFrame();
  EXPECT_EQ(plat::TimerPeriodRequestsForTesting(), 0);
}

}  // namespace
}  // namespace uiwin

namespace uiwin {
namespace {

TEST(MonitorScaleTest, ScaleFactorsComeFromThePhysicalSize) {
  MonitorInfo m;
  m.flags = kMonitorRectValid | kMonitorSizeValid | kMonitorTimingValid;
  m.monitorWidth = 1920;
  m.monitorHeight = 1080;
  m.widthMm = 530;
  m.heightMm = 300;
  m.nativeWidth = 1920;
  m.nativeHeight = 1080;
  m.imageWidthMm = 527;
  m.imageHeightMm = 296;
  RenderThread t;
  t.ApplyMonitorInfo(m, false);  // 0.2646 * 1920 / 527 = 0.96: native and within 10 %, so exactly 1
  EXPECT_EQ(t.GetScaleX(), 1.0);
  EXPECT_EQ(t.GetScaleY(), 1.0);
  EXPECT_EQ(t.GetDisplayWidth(), 1920);

  m.widthMm = 300;  // a 14-inch panel at 1920x1080: about 1.7 device pixels per unit
  m.heightMm = 170;
  m.imageWidthMm = 294;
  m.imageHeightMm = 165;
  t.ApplyMonitorInfo(m, false);
  // The image sizes replace the maximum sizes; the panel's aspect then corrects x (square pixels).
  EXPECT_NEAR(t.GetScaleY(), 0.26458333333333334 * 1080 / 165, 1e-9);
  EXPECT_NEAR(t.GetScaleX(), 0.26458333333333334 * 1920 / 294 * (1080.0 * 294) / (1920.0 * 165), 1e-9);
  t.ApplyMonitorInfo(m, true);  // option 2: 1.0 whatever the EDID says
  EXPECT_EQ(t.GetScaleX(), 1.0);

  MonitorInfo projector;  // no physical size: 1.0
  projector.flags = kMonitorRectValid;
  projector.monitorWidth = 1024;
  projector.monitorHeight = 768;
  t.ApplyMonitorInfo(projector, false);
  EXPECT_EQ(t.GetScaleX(), 1.0);
  EXPECT_EQ(t.GetDisplayHeight(), 768);
}

}  // namespace
}  // namespace uiwin

namespace uiwin {
namespace {

using NullDeviceRenderTest = UiWindowTest;

TEST_F(NullDeviceRenderTest, AMergeCacheOnTheNullDeviceLeavesNoWorkBehind) {
  Window* w = NewWindow(64, 64);
  BuildRenderScene(w);
  DrawFrames(app);
  EXPECT_FALSE(app->GetElementUpdateQueues()->HasMergeCacheWork());
  EXPECT_EQ(w->GetSurface(), nullptr);
  EXPECT_EQ(w->GetPresentCount(), 0);
}

// A drawing fixture whose own tear-down goes straight to the headless bench's, past the one that
// installed the device: the next application still starts on the null device.
TEST(SoftwareDeviceFixtureTest, TheFactoryGoesWithTheFixtureWhateverItsTearDownCalls) {
  struct SkipsTheDevicesTearDown : SoftwareWindowTest {
    void TestBody() override {}
    void TearDown() override { UiWindowTest::TearDown(); }
    void Once() {
      SetUp();
      EXPECT_NE(app->GetDefaultRenderDevice()->GetGraphics(), nullptr) << "the fixture draws";
      TearDown();
    }
  };
  SkipsTheDevicesTearDown().Once();
  plat::ManualClock clock;
  plat::ScopedClock scope(clock);
  plat::HeadlessWindowSystem screen{640, 480};
  plat::SetWindowSystem(&screen);
  Application* next = CreateApplication();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetDefaultRenderDevice()->GetGraphics(), nullptr);
  Object::Dispose(next);
  plat::SetWindowSystem(nullptr);
}

}  // namespace
}  // namespace uiwin
