// The panels screen on both rendering devices in a real SDL window (Xvfb and Mesa's llvmpipe in CI):
// each matches the golden picture the headless software device drew, and the two agree; and the edit
// screen, whose two fields agree on both devices. Skips without a display or without GL ES.

#include <cstdlib>
#include <string>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/input/Edit.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 320;

// A screen of testdata/ui drawn on one device; empty when no window could be made. `hardware` tells
// whether the window's device was the GL ES one; `prepare` sees the loaded root before drawing.
std::vector<uint8_t> DrawScreen(RenderThread::DeviceFactory factory, bool* hardware,
                                const char* file = "panels.xml", int32_t width = kWidth,
                                int32_t height = kHeight, void (*prepare)(Element*) = nullptr) {
  std::vector<uint8_t> pixels;
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) return pixels;
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix panels", 60, 60, width, height, nullptr, &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath(file)), &root)) {
    *hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    w->SetContent(root, 1);
    root->Release();
    DrawFrames(app);
    if (prepare) {
      prepare(root);
      DrawFrames(app);
    }
    pixels = Capture(w);
  }
  if (w) Object::Dispose(w);
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  return pixels;
}

TEST(PanelsDeviceTest, PanelsScreenMatchesTheGoldenOnBothDevices) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  bool hardware = false;
  const std::vector<uint8_t> software = DrawScreen(&MakeSoftwareDevice, &hardware);
  const std::vector<uint8_t> gl = DrawScreen(&MakeSharedHardwareDevice, &hardware);
  plat::SetWindowSystem(nullptr);
  const std::vector<uint8_t> golden = ReadGolden("panels.png", kWidth, kHeight);
  ASSERT_FALSE(golden.empty());
  ASSERT_EQ(software.size(), golden.size());
  EXPECT_EQ(MaxChannelDifference(software, golden), 0);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/panels-software.png", kWidth, kHeight, software.data(), kWidth * 4);
    if (!gl.empty())
      plat::WritePng(std::string(out) + "/panels-gles.png", kWidth, kHeight, gl.data(), kWidth * 4);
  }
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), golden.size());
  EXPECT_LE(MaxChannelDifference(gl, golden), 1);
}

// Two edit elements show their controls' pictures on both devices, and the two devices agree.
TEST(PanelsDeviceTest, EditScreenAgreesOnBothDevices) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  auto fill = [](Element* root) {
    if (auto* name = dynamic_cast<Edit*>(FindNamed(root, "name"))) name->SetText(L"Holiday portraits");
    if (auto* count = dynamic_cast<Edit*>(FindNamed(root, "count")))
      for (wchar_t c : std::wstring(L"12a5"))
        plat::SendMessageW(count->GetWindowHandle(), plat::WM_CHAR, c, 0);
  };
  bool hardware = false;
  const std::vector<uint8_t> software = DrawScreen(&MakeSoftwareDevice, &hardware, "edit.xml", 240, 90, fill);
  const std::vector<uint8_t> gl = DrawScreen(&MakeSharedHardwareDevice, &hardware, "edit.xml", 240, 90, fill);
  plat::SetWindowSystem(nullptr);
  ASSERT_EQ(software.size(), size_t{240} * 90 * 4);
  EXPECT_EQ(PixelAt(software, 240, 205, 25) & 0xFFFFFFu, 0xF4F0E8u);  // the plain field's ground
  EXPECT_EQ(PixelAt(software, 240, 16, 63) & 0xFFFFFFu, 0x3D6FB6u);   // the number field's, left of "125"
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/edit-software.png", 240, 90, software.data(), 240 * 4);
    if (!gl.empty()) plat::WritePng(std::string(out) + "/edit-gles.png", 240, 90, gl.data(), 240 * 4);
  }
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), software.size());
  EXPECT_LE(MaxChannelDifference(gl, software), 1);
}

}  // namespace
}  // namespace uiwin
