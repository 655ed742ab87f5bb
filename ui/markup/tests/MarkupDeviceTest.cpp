// The photo viewer screen on both rendering devices in a real SDL window (Xvfb and Mesa's llvmpipe in
// CI): at fit, at 100 % and after a pan, only the visible blocks are held, and the GL ES picture
// agrees with the software one. A storyboard from markup ticked on the manual clock draws the golden
// frames on both devices. Skips without a display.

#include <cstdlib>
#include <memory>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/display/tests/PatternLayer.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/Storyboard.h"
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

// A colour and a width animation of one panel over 0.25 s, begun from the element file's resources;
// the frames whose clock times are 0, 1/60 and 2/60 s, then the end.
constexpr int32_t kFadeWidth = 200, kFadeHeight = 120;
const char* const kFadeFrames[] = {"storyboard-fade-0.png", "storyboard-fade-1.png", "storyboard-fade-2.png",
                                   "storyboard-fade-end.png"};

// A GL ES device of its own: the program's shared one draws nothing in a second application.
IRenderDevice* MakeOwnHardware() {
  return CreateRenderDevice(false);
}

DependencyObject* MakeBox() {
  return new OverlayPanel<>;
}

std::vector<std::vector<uint8_t>> FadeFrames(RenderThread::DeviceFactory factory, plat::ManualClock* clock,
                                             bool* hardware) {
  std::vector<std::vector<uint8_t>> frames;
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) return frames;
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix storyboard", 60, 60, kFadeWidth, kFadeHeight, nullptr,
                    &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("storyboard-fade.xml")), &root) && root) {
    *hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    w->SetContent(root, 1);
    root->Release();
    DrawFrames(app);
    Ref<Object> found = Adopt(root->FindResourceObject("fade"));
    if (auto* fade = dynamic_cast<StoryboardTemplate*>(found.Get())) {
      fade->Begin(root);
      // The first three ticks report 0, 1/60 and 2/60 s however late they come; the fourth is past the end.
      for (uint32_t ms : {40u, 40u, 40u, 1000u}) {
        clock->Advance(ms);
        app->TickClocks();
        DrawFrames(app);
        frames.push_back(Capture(w));
      }
      fade->ReleaseTarget(root);
    }
  }
  if (w) Object::Dispose(w);
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  return frames;
}

TEST(MarkupDeviceTest, StoryboardFramesMatchTheGoldensOnBothDevices) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  RegisterElementFactory(L"Box", &MakeBox);
  bool hardware = false;
  const auto software = FadeFrames(&MakeSoftwareDevice, &clock, &hardware);
  const auto gl = FadeFrames(&MakeOwnHardware, &clock, &hardware);
  UnregisterElementFactory(L"Box");
  plat::SetWindowSystem(nullptr);
  ASSERT_EQ(software.size(), 4u);
  const char* out = std::getenv("LUMETRIX_CAPTURE_DIR");
  for (size_t i = 0; i < 4; ++i) {
    // The goldens are the software device's frames (regenerated with LUMETRIX_UPDATE_GOLDENS=1, then
    // looked at on docs/storyboard-contact-sheet.png).
    const std::vector<uint8_t> golden = ReadGolden(kFadeFrames[i], kFadeWidth, kFadeHeight, &software[i]);
    ASSERT_FALSE(golden.empty()) << kFadeFrames[i];
    EXPECT_EQ(MaxChannelDifference(software[i], golden), 0) << kFadeFrames[i];
    if (out)
      plat::WritePng(std::string(out) + "/software-" + kFadeFrames[i], kFadeWidth, kFadeHeight,
                     software[i].data(), kFadeWidth * 4);
  }
  // Each frame differs from the one before.
  for (size_t i = 1; i < 4; ++i) EXPECT_GT(MaxChannelDifference(software[i - 1], software[i]), 0) << i;
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_LE(MaxChannelDifference(gl[i], software[i]), 1) << kFadeFrames[i];
    if (out)
      plat::WritePng(std::string(out) + "/gles-" + kFadeFrames[i], kFadeWidth, kFadeHeight, gl[i].data(),
                     kFadeWidth * 4);
  }
}

}  // namespace
}  // namespace uiwin
