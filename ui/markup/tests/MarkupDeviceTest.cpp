// The photo viewer screen on both rendering devices in a real SDL window (Xvfb and Mesa's llvmpipe in
// CI): at fit, at 100 % and after a pan, only the visible blocks are held, and the GL ES picture
// agrees with the software one. The rotation key-frame screen on both devices against its golden
// frames. Skips without a display.

#include <cstdlib>

#include "platform/Clock.h"
#include "platform/Text.h"
#include "ui/display/tests/PatternLayer.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/tests/SpinScene.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

IRenderDevice* MakeSoftware() {
  return new SoftwareRenderDevice;
}
IRenderDevice* MakeHardware() {
  static IRenderDevice* shared = CreateRenderDevice(false);  // one GL ES context for the program
  shared->AddRef();
  return shared;
}

struct Step {
  std::vector<uint8_t> pixels;
  bool heldOnlyVisible = false;
};

// Fit, 100 % and a pan of the screen on one device.
std::vector<Step> ShowScreen(RenderThread::DeviceFactory factory, bool* hardware) {
  std::vector<Step> steps;
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) return steps;
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix photo viewer", 60, 60, 640, 496, nullptr, &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  auto* viewer = w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("photo-viewer.xml")), &root)
                     ? dynamic_cast<PhotoViewer*>(root)
                     : nullptr;
  PatternLayer layer(6000, 4000), preview(750, 500, 8);
  PatternProvider provider(&layer, 6000, 4000, &preview, 8);
  if (viewer) {
    *hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    w->SetContent(viewer, 1);
    viewer->Release();
    viewer->SetProvider(&provider);
    const DPOINT pan{-400, 300};
    for (int step = 0; step < 3; ++step) {
      if (step == 1) viewer->SetScale(1.0);
      if (step == 2) viewer->SetOffset(&pan);
      DrawFrames(app);
      const bool reduced = viewer->GetBlockManager()->GetLayer() == &preview;
      steps.push_back(
          {Capture(w), BlocksOf(viewer->GetBlockRect(), reduced ? 8 : 1, reduced ? 750 : 6000,
                                reduced ? 500 : 4000) == viewer->GetBlockManager()->GetHeldIndices()});
    }
  } else if (root) {
    Object::Dispose(root);
  }
  if (w) Object::Dispose(w);
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  return steps;
}

// A real SDL window system (skipped without a display), the manual clock and the framework's tables.
class MarkupDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    plat::SetWindowSystem(sdl.get());
    InitMarkupFramework();
  }
  void TearDown() override { plat::SetWindowSystem(nullptr); }

  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl;
};

TEST_F(MarkupDeviceTest, PhotoViewerScreenAgreesOnBothDevices) {
  bool hardware = false;
  const std::vector<Step> software = ShowScreen(&MakeSoftware, &hardware);
  const std::vector<Step> gl = ShowScreen(&MakeHardware, &hardware);
  ASSERT_EQ(software.size(), 3u);
  ASSERT_EQ(gl.size(), 3u);
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(software[i].heldOnlyVisible) << "step " << i;
    EXPECT_TRUE(gl[i].heldOnlyVisible) << "step " << i;
    ASSERT_EQ(software[i].pixels.size(), gl[i].pixels.size());
    // At fit the preview is reduced on the fly by bilinear sampling; at 100 % the pixels are copies.
    EXPECT_LE(MaxChannelDifference(software[i].pixels, gl[i].pixels), i == 0 ? 4 : 1) << "step " << i;
  }
}

DependencyObject* MakeOverlayBox() {
  return new OverlayPanel<>;
}

// The screen's four frames on one device, in its own application.
SpinCapture SpinOn(RenderThread::DeviceFactory factory, plat::ManualClock* clock) {
  RenderThread::SetDeviceFactory(factory);
  SpinCapture c;
  if (Application* app = CreateApplication()) {
    app->SetOption(kOptionUnitScale, 1);
    c = CaptureSpin(app, clock);
    Object::Dispose(app);
  }
  RenderThread::SetDeviceFactory(nullptr);
  return c;
}

TEST_F(MarkupDeviceTest, RotationKeyFrameFramesMatchTheGoldenOnBothDevices) {
  RegisterElementFactory(L"Box", &MakeOverlayBox);
  const SpinCapture software = SpinOn(&MakeSoftware, &clock);
  // A GL ES device of its own: a window opened by a later application on the program's shared device
  // reads a client size of 0.
  const SpinCapture gl = SpinOn([]() -> IRenderDevice* { return CreateRenderDevice(false); }, &clock);
  UnregisterElementFactory(L"Box");
  const std::vector<uint8_t> golden = ReadGolden("keyframe-spin.png", kSpinFrames * kSpinWidth, kSpinHeight);
  ASSERT_FALSE(golden.empty());
  ASSERT_FALSE(software.strip.empty());
  EXPECT_EQ(MaxChannelDifference(software.strip, golden), 0);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/keyframe-spin-software.png", kSpinFrames * kSpinWidth, kSpinHeight,
                   software.strip.data(), kSpinFrames * kSpinWidth * 4);
    if (!gl.strip.empty())
      plat::WritePng(std::string(out) + "/keyframe-spin-gles.png", kSpinFrames * kSpinWidth, kSpinHeight,
                     gl.strip.data(), kSpinFrames * kSpinWidth * 4);
  }
  if (!gl.hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_FALSE(gl.strip.empty());
  for (int i = 0; i < kSpinFrames; ++i) EXPECT_EQ(gl.angles[i], software.angles[i]) << "frame " << i;
  // Both devices draw the turned bar hard-edged; only a pixel whose centre lies on a corner of the
  // bar may fall to the other side under the other rasteriser's rule. Everything else agrees within 1.
  for (int i = 0; i < kSpinFrames; ++i) {
    int differing = 0;
    for (int32_t y = 0; y < kSpinHeight; ++y)
      for (int32_t x = i * kSpinWidth; x < (i + 1) * kSpinWidth; ++x) {
        const uint32_t a = PixelAt(gl.strip, kSpinFrames * kSpinWidth, x, y);
        const uint32_t b = PixelAt(golden, kSpinFrames * kSpinWidth, x, y);
        for (int shift = 0; shift < 32; shift += 8)
          if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) {
            ++differing;
            break;
          }
      }
    EXPECT_LE(differing, 2) << "frame " << i;
  }
}

}  // namespace
}  // namespace uiwin
