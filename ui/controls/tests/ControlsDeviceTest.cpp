// The image element's three kinds on both rendering devices in a real SDL window (Xvfb and Mesa's
// llvmpipe in CI): each matches the golden picture of the headless tests, and after a loss of the GL ES
// device the images build their surfaces again and draw the same picture. Skips without a display.

#include <cstdlib>

#include "platform/Clock.h"
#include "ui/controls/tests/ImageFixtures.h"
#include "ui/display/ImageData.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

void RegisterImageRows() {
  size_t count = 0;
  const PropertyTableRow* rows = GetImagePropertyRows(&count);
  RegisterPropertyTable(rows, count);
}

// Open and Close can run several times within one test, once per rendering device, while the SDL
// window system from SetUp stays in place. Time moves when a test advances the manual clock.
class ImageDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    plat::SetWindowSystem(sdl.get());
    SetFrameworkClassRegistrar(&RegisterImageRows);
  }
  // Runs even when SetUp has skipped, so Close has to cope with a window and an application that
  // were never made. Both are disposed while the window system still exists.
  void TearDown() override {
    Close();
    plat::SetWindowSystem(nullptr);
    sdl.reset();
    RenderThread::SetDeviceFactory(nullptr);
    SetFrameworkClassRegistrar(nullptr);
  }
  // The device factory has to be set before the application is created and the window shows its
  // first frames.
  bool Open(RenderThread::DeviceFactory factory) {
    RenderThread::SetDeviceFactory(factory);
    app = CreateApplication();
    if (!app) return false;
    app->SetOption(kOptionUnitScale, 1);
    Window* w = nullptr;
    app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix images", 80, 80, kImageKindsWidth, kImageKindsHeight,
                      nullptr, &w);
    if (!w) return false;
    window = Adopt(w);
    auto* panel = new OverlayPanel<>;
    panel->SetBkColor(0xFF202020u);
    w->SetContent(panel, 1);
    // Drops the local reference; the panel stays valid for the next line because the window holds
    // its content.
    panel->Release();
    kinds = AddImageKinds(panel, TestDataPath(""));
    DrawFrames(app);
    return true;
  }
  // The window goes before its application. Both pointers end up null, so the second call from
  // TearDown does nothing.
  void Close() {
    if (window) Object::Dispose(window.Detach());
    if (app) Object::Dispose(app);
    app = nullptr;
  }

  // Declared before the scope that refers to it, and therefore destroyed after it.
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl;
  Application* app = nullptr;
  Ref<Window> window;
  ImageKinds kinds;
};

TEST_F(ImageDeviceTest, ThreeKindsMatchTheGoldenPictureOnBothDevices) {
  const std::vector<uint8_t> golden = ReadGolden("image-kinds.png", kImageKindsWidth, kImageKindsHeight);
  ASSERT_FALSE(golden.empty());
  ASSERT_TRUE(Open(&MakeSoftwareDevice));
  const std::vector<uint8_t> software = Capture(window.Get());
  EXPECT_LE(MaxChannelDifference(software, golden), 1);
  // Open overwrites `app` and `window`, so the software pair has to be closed first.
  Close();

  ASSERT_TRUE(Open(&MakeSharedHardwareDevice));
  // The hardware factory may still yield a device that is not hardware; the software comparison
  // has been made by then.
  if (!window->GetRenderDevice()->IsHardware()) GTEST_SKIP() << "no GL ES context";
  const std::vector<uint8_t> hardware = Capture(window.Get());
  ASSERT_FALSE(hardware.empty());
  EXPECT_LE(MaxChannelDifference(hardware, golden), 2);
  // The comparisons above do not end the test when they fail, so the pictures are written for a
  // mismatch too. Rows are four bytes per pixel.
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/image-kinds-software.png", kImageKindsWidth, kImageKindsHeight,
                   software.data(), kImageKindsWidth * 4);
    plat::WritePng(std::string(out) + "/image-kinds-gles.png", kImageKindsWidth, kImageKindsHeight,
                   hardware.data(), kImageKindsWidth * 4);
  }
}

TEST_F(ImageDeviceTest, ImagesRebuildTheirSurfacesAfterADeviceLoss) {
  ASSERT_TRUE(Open(&MakeSharedHardwareDevice));
  auto* device = dynamic_cast<HardwareRenderDevice*>(window->GetRenderDevice());
  if (!device) GTEST_SKIP() << "no GL ES context";
  const std::vector<uint8_t> before = Capture(window.Get());
  ImageData* entry = kinds.nine->GetCacheEntry();
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(kinds.nine->GetDeviceImage(), nullptr);
  device->TriggerLoss();
  // Six frames 250 ms apart give the device 1.5 seconds of clock time to come back.
  for (int i = 0; i < 6; ++i) {
    clock.Advance(250);
    DrawFrames(app);
  }
  ASSERT_EQ(device->IsLost(), 0);
  EXPECT_EQ(kinds.nine->GetCacheEntry(), entry);  // the entry stayed; its device surface was rebuilt
  ASSERT_NE(kinds.nine->GetDeviceImage(), nullptr);
  EXPECT_TRUE(kinds.nine->GetDeviceImage()->HasContent());
  EXPECT_FALSE(kinds.tile->GetGeometry().IsEmpty());
  // The same device type draws both pictures, so no channel may differ at all.
  EXPECT_LE(MaxChannelDifference(Capture(window.Get()), before), 0);
}

}  // namespace
}  // namespace uiwin
