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

TEST(MarkupDeviceTest, PhotoViewerScreenAgreesOnBothDevices) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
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

}  // namespace
}  // namespace uiwin
