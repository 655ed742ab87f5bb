// The photo viewer screen on both rendering devices in a real SDL window (Xvfb and Mesa's llvmpipe in
// CI): at fit, at 100 % and after a pan, only the visible blocks are held, and the GL ES picture
// agrees with the software one. Skips without a display.

#include "platform/Clock.h"
#include "platform/Text.h"
#include "ui/display/tests/PatternLayer.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

constexpr int32_t kControlsWidth = 360;
constexpr int32_t kControlsHeight = 220;

struct Step {
  std::vector<uint8_t> pixels;
  bool heldOnlyVisible = false;
};

// The SDL window system under the test's clock, or null without a display.
struct SdlScreen {
  SdlScreen() : clockScope(clock), sdl(plat::CreateSdlWindowSystem()) {
    if (!sdl) return;
    plat::SetWindowSystem(sdl.get());
    InitMarkupFramework();
  }
  ~SdlScreen() {
    if (sdl) plat::SetWindowSystem(nullptr);
  }
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope;
  std::unique_ptr<plat::WindowSystem> sdl;
};

// Loads a markup file of testdata/ui as the content of a window on one device and hands the window and
// the loaded root to `show` (which releases the root once it is the content).
template <class Show>
void OnDevice(RenderThread::DeviceFactory factory, const char* file, int32_t width, int32_t height,
              bool* hardware, Show show) {
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) {
    ADD_FAILURE() << "no application";
    RenderThread::SetDeviceFactory(nullptr);
    return;
  }
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix screen", 60, 60, width, height, nullptr, &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath(file)), &root)) {
    *hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    show(app, w, root);
  } else {
    ADD_FAILURE() << file << ": " << loader.GetError();
    if (root) Object::Dispose(root);
  }
  if (w) Object::Dispose(w);
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
}

// Fit, 100 % and a pan of the screen on one device.
std::vector<Step> ShowScreen(RenderThread::DeviceFactory factory, bool* hardware) {
  std::vector<Step> steps;
  PatternLayer layer(6000, 4000), preview(750, 500, 8);
  PatternProvider provider(&layer, 6000, 4000, &preview, 8);
  OnDevice(factory, "photo-viewer.xml", 640, 496, hardware, [&](Application* app, Window* w, Element* root) {
    auto* viewer = dynamic_cast<PhotoViewer*>(root);
    if (!viewer) {
      Object::Dispose(root);
      return;
    }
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
  });
  return steps;
}

TEST(MarkupDeviceTest, PhotoViewerScreenAgreesOnBothDevices) {
  SdlScreen screen;
  if (!screen.sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  bool hardware = false;
  const std::vector<Step> software = ShowScreen(&MakeSoftwareDevice, &hardware);
  const std::vector<Step> gl = ShowScreen(&MakeSharedHardwareDevice, &hardware);
  plat::SetWindowSystem(nullptr);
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

// The controls screen (text blocks, buttons, a check box, scroll bars) on one device.
std::vector<uint8_t> ShowControls(RenderThread::DeviceFactory factory, bool* hardware) {
  std::vector<uint8_t> pixels;
  OnDevice(factory, "controls.xml", kControlsWidth, kControlsHeight, hardware,
           [&](Application* app, Window* w, Element* root) {
             w->SetContent(root, 1);
             root->Release();
             DrawFrames(app, 8);
             pixels = Capture(w);
           });
  return pixels;
}

TEST(MarkupDeviceTest, ControlsScreenMatchesItsGoldenOnBothDevices) {
  SdlScreen screen;
  if (!screen.sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  bool hardware = false;
  // The GL ES device first: the program shares one context, and the previous test left it current.
  const std::vector<uint8_t> gl = ShowControls(&MakeSharedHardwareDevice, &hardware);
  const bool glDevice = hardware;
  const std::vector<uint8_t> software = ShowControls(&MakeSoftwareDevice, &hardware);
  ASSERT_EQ(software.size(), size_t{kControlsWidth} * kControlsHeight * 4);
  const std::vector<uint8_t> golden = ReadGolden("controls.png", kControlsWidth, kControlsHeight, &software);
  ASSERT_EQ(golden.size(), software.size()) << "testdata/ui/controls.png";
  EXPECT_LE(MaxChannelDifference(software, golden), 1);
  if (!glDevice) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), software.size());
  EXPECT_LE(MaxChannelDifference(gl, golden), 1);
}

}  // namespace
}  // namespace uiwin
