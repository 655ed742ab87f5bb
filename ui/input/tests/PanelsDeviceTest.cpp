// The panels screen and the menus screen on both rendering devices in real SDL windows (Xvfb and Mesa's
// llvmpipe in CI): each matches its golden picture, and the two devices agree; and the edit screen,
// whose two fields agree on both devices; and a self-drawn colour wheel, alike on both. Skips without a
// display or without GL ES. Native clicks open the menus' popups under their bar item every time.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/controls/Menu.h"
#include "ui/input/Edit.h"
#include "ui/input/tests/ColourWheel.h"
#include "ui/input/tests/DeviceScreen.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 320;

// The menus screen driven by keys, in two rows of kMenusWidth x kMenusHeight / 2: after Alt and Down,
// the main window (File highlighted) beside the File sub-menu's popup window (its first entry
// highlighted); after Down, Right, Down and Right, the main window beside the Edit sub-menu and its
// Styles cascade.
constexpr int32_t kMenusWidth = 620;
constexpr int32_t kMenusHeight = 320;
constexpr int32_t kMainWidth = 360;
constexpr int32_t kRowHeight = kMenusHeight / 2;

std::vector<uint8_t> DrawMenus(Application* app) {
  std::vector<uint8_t> sheet;
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix menus", 60, 60, kMainWidth, kRowHeight, nullptr, &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("menus.xml")), &root)) {
    w->SetContent(root, 1);
    root->Release();
    DrawFrames(app);
    sheet.assign(static_cast<size_t>(kMenusWidth) * kMenusHeight * 4, 0);
    auto put = [&](Window* window, int32_t x0, int32_t y0) {
      if (!window) return;
      const std::vector<uint8_t> px = Capture(window);
      int32_t l = 0, t = 0, r = 0, b = 0;
      window->GetClientRect(&l, &t, &r, &b);
      const int32_t width = r - l, height = b - t;
      if (width <= 0 || height <= 0 || px.size() != static_cast<size_t>(width) * height * 4) return;
      for (int32_t y = 0; y < height && y0 + y < kMenusHeight && y < kRowHeight; ++y)
        for (int32_t x = 0; x < width && x0 + x < kMenusWidth; ++x)
          for (int c = 0; c < 4; ++c)
            sheet[(static_cast<size_t>(y0 + y) * kMenusWidth + static_cast<size_t>(x0 + x)) * 4 + c] =
                px[(static_cast<size_t>(y) * width + x) * 4 + c];
    };
    auto key = [&](uint32_t message, uint32_t vk) {
      Window::FrameworkWindowProc(w->GetHwnd(), message, vk,
                                  message == plat::WM_SYSKEYDOWN ? plat::kKeyDataAltDown | 1 : 1);
      DrawFrames(app);
    };
    auto popupOf = [&](const char* name) -> Window* {
      Element* found = nullptr;
      root->FindName(name, &found);
      Ref<Element> e = Adopt(found);
      auto* item = dynamic_cast<QulMenuItem*>(e.Get());
      return item && item->PeekSubMenu() ? item->PeekSubMenu()->GetWindow() : nullptr;
    };
    Element* found = nullptr;
    root->FindName("Main_menu", &found);
    Ref<Element> bar = Adopt(found);
    app->SetFocusedElement(bar.Get());
    key(plat::WM_SYSKEYDOWN, plat::VK_MENU);
    key(plat::WM_KEYDOWN, plat::VK_DOWN);
    put(w, 0, 0);
    put(popupOf("file"), kMainWidth + 10, 0);
    for (uint32_t vk : {plat::VK_RIGHT, plat::VK_DOWN, plat::VK_RIGHT}) key(plat::WM_KEYDOWN, vk);
    put(w, 0, kRowHeight);
    put(popupOf("edit"), kMainWidth + 10, kRowHeight);
    put(popupOf("styles"), kMainWidth + 130, kRowHeight);
  }
  app->ReplacePopups(nullptr, nullptr, -1);
  if (w) Object::Dispose(w);
  return sheet;
}

// Both screens on one device, by one application: a second GL ES application of the program draws
// nothing, so each device gets one.
struct Screens {
  std::vector<uint8_t> panels, menus;
  bool hardware = false;
};
Screens DrawScreens(RenderThread::DeviceFactory factory) {
  Screens out;
  RenderThread::SetDeviceFactory(factory);
  if (Application* app = CreateApplication()) {
    app->SetOption(kOptionUnitScale, 1);
    out.panels = DrawScreen(app, &out.hardware, "panels.xml", kWidth, kHeight);
    out.menus = DrawMenus(app);
    Object::Dispose(app);
  }
  RenderThread::SetDeviceFactory(nullptr);
  return out;
}

// The menus screen against its golden (written afresh with LUMETRIX_UPDATE_GOLDENS).
void CheckMenus(const std::vector<uint8_t>& software, const std::vector<uint8_t>& gl, bool hardware) {
  ASSERT_FALSE(software.empty());
  const std::vector<uint8_t> golden = ReadGolden("menus.png", kMenusWidth, kMenusHeight, &software);
  ASSERT_FALSE(golden.empty());
  EXPECT_LE(MaxChannelDifference(software, golden), 1);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/menus-software.png", kMenusWidth, kMenusHeight, software.data(),
                   kMenusWidth * 4);
    if (gl.size() == software.size()) {
      // The contact sheet: the software device's screen above the GL ES device's.
      std::vector<uint8_t> both(software);
      both.insert(both.end(), gl.begin(), gl.end());
      plat::WritePng(std::string(out) + "/ui-menus-contact-sheet.png", kMenusWidth, kMenusHeight * 2,
                     both.data(), kMenusWidth * 4);
    }
  }
  if (!hardware) return;
  ASSERT_EQ(gl.size(), golden.size());
  EXPECT_LE(MaxChannelDifference(gl, golden), 1);
}

TEST(PanelsDeviceTest, PanelsAndMenusScreensMatchTheirGoldensOnBothDevices) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  const Screens soft = DrawScreens(&MakeSoftwareDevice);
  const Screens hard = DrawScreens(&MakeSharedHardwareDevice);
  plat::SetWindowSystem(nullptr);
  const bool hardware = hard.hardware;
  const std::vector<uint8_t>& software = soft.panels;
  const std::vector<uint8_t>& gl = hard.panels;
  CheckMenus(soft.menus, hard.menus, hardware);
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

// The File menu opened by native clicks on its bar item, four times over: each time its popup window is
// shown under the item. A popup once stayed at its creation point over the bar, or at a placement made
// while its new window still had its starting size, as SDL sent an earlier position again on X11.
TEST(PanelsDeviceTest, MenuPopupsOpenUnderTheirBarItemEveryTime) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  RenderThread::SetDeviceFactory(&MakeSoftwareDevice);
  Application* app = CreateApplication();
  ASSERT_NE(app, nullptr);
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix menus", 60, 60, kMainWidth, kRowHeight, nullptr, &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  ASSERT_TRUE(w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("menus.xml")), &root));
  w->SetContent(root, 1);
  root->Release();
  DrawFrames(app);
  auto* file = dynamic_cast<QulMenuItem*>(FindNamed(root, "file"));
  ASSERT_NE(file, nullptr);
  const DRect item = file->GetArrangedRect();
  const auto cx = static_cast<int32_t>((item.left + item.right) / 2);
  const auto cy = static_cast<int32_t>((item.top + item.bottom) / 2);
  auto settle = [&] {
    for (int i = 0; i < 12; ++i) {
      sdl->PumpEvents();
      DrawFrames(app, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  for (int round = 0; round < 4; ++round) {
    sdl->PushNativeButton(w->GetHwnd(), 0, true, cx, cy);
    sdl->PushNativeButton(w->GetHwnd(), 0, false, cx, cy);
    settle();
    QulMenu* sub = file->PeekSubMenu();
    Window* popup = sub ? sub->GetWindow() : nullptr;
    ASSERT_NE(popup, nullptr) << round;
    const DPOINT corner = file->GetSubMenuAnchor(1);
    int32_t x = 0, y = 0;
    popup->GetHwnd()->GetClientOrigin(&x, &y);
    EXPECT_TRUE(popup->GetHwnd()->IsVisible()) << round;
    EXPECT_EQ(x, static_cast<int32_t>(corner.x)) << round;
    EXPECT_EQ(y, static_cast<int32_t>(corner.y)) << round;
    app->ReplacePopups(nullptr, nullptr, -1);
    settle();
  }
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  plat::SetWindowSystem(nullptr);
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
  auto draw = [&](RenderThread::DeviceFactory factory, bool* hardware) {
    return DrawScreenOn(factory, hardware, "edit.xml", 240, 90, fill);
  };
  bool hardware = false;
  const std::vector<uint8_t> software = draw(&MakeSoftwareDevice, &hardware);
  const std::vector<uint8_t> gl = draw(&MakeSharedHardwareDevice, &hardware);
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

// The owner's handler draws the wheel with the device each path hands it: the GL ES drawing device or the
// software canvas; the two pictures agree.
TEST(PanelsDeviceTest, SelfDrawnWheelAgreesOnBothDevices) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  static int s_renders = 0, s_hardwareRenders = 0;
  s_renders = s_hardwareRenders = 0;
  auto hook = [](Element* root) {
    root->AddHandler(kEventSelfDrawRender, root, [](Object*, EventManager*, EventArgs* args) {
      auto* draw = dynamic_cast<SelfDrawEventArgs*>(args);
      if (!draw) return;
      ++s_renders;
      if (draw->GetDirect3DDevice() && !draw->GetGraphics()) ++s_hardwareRenders;
      DrawColourWheel(draw);
    });
    if (auto* wheel = dynamic_cast<SelfDraw*>(FindNamed(root, "wheel"))) wheel->Invalidate();
  };
  auto draw = [&](RenderThread::DeviceFactory factory, bool* hardware) {
    return DrawScreenOn(factory, hardware, "selfdraw.xml", 100, 100, hook);
  };
  bool hardware = false;
  const std::vector<uint8_t> software = draw(&MakeSoftwareDevice, &hardware);
  EXPECT_GE(s_renders, 1);
  EXPECT_EQ(s_hardwareRenders, 0);
  const std::vector<uint8_t> gl = draw(&MakeSharedHardwareDevice, &hardware);
  plat::SetWindowSystem(nullptr);
  ASSERT_EQ(software.size(), size_t{100} * 100 * 4);
  EXPECT_TRUE(Near(PixelAt(software, 100, 18 + 61, 18 + 32), 0xFFFF0000u, 24));  // red at the right
  EXPECT_EQ(PixelAt(software, 100, 19, 19), 0xFF202020u);  // the ground outside the circle
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/selfdraw-software.png", 100, 100, software.data(), 100 * 4);
    if (!gl.empty()) plat::WritePng(std::string(out) + "/selfdraw-gles.png", 100, 100, gl.data(), 100 * 4);
  }
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  EXPECT_GE(s_hardwareRenders, 1);
  ASSERT_EQ(gl.size(), software.size());
  EXPECT_LE(MaxChannelDifference(gl, software), 1);
}

}  // namespace
}  // namespace uiwin
