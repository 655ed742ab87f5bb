// The tree screen on both rendering devices in real SDL windows (Xvfb and Mesa's llvmpipe in CI): the
// 1,000-node library with the first album and one of its sessions open, a photo selected and the view
// scrolled part of a row, against its golden picture; the two devices agree. Skips without a display or
// without GL ES. With LUMETRIX_CAPTURE_DIR set, the contact sheet (software above GL ES) is written there.

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/input/tests/TreeFixture.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Application.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

// The screen's state: Album 1 and Session 1.2 open, Photo 1.2.3 selected (the scroll follows once the
// rows are laid out).
void Prepare(TreeCtrl* tree, TreeRows* rows) {
  rows->BuildLibrary(tree);
  tree->ExpandItem(rows->Node(L"Album 1"), 1);
  tree->ExpandItem(rows->Node(L"Session 1.2"), 1);
  tree->MoveTo(rows->Node(L"Photo 1.2.3"));
}

// The tree screen drawn by an application of its own on the given device; empty when no window could be
// made. `hardware` tells whether the window's device was the GL ES one.
std::vector<uint8_t> DrawTree(RenderThread::DeviceFactory factory, bool* hardware) {
  std::vector<uint8_t> pixels;
  RenderThread::SetDeviceFactory(factory);
  if (Application* app = CreateApplication()) {
    app->SetOption(kOptionUnitScale, 1);
    Window* w = nullptr;
    app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix tree", 60, 60, kWidth, kHeight, nullptr, &w);
    MarkupFileLoader loader;
    Element* root = nullptr;
    TreeRows rows;
    auto painter = Make<TreeRowPainter>(&rows);
    if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("tree.xml")), &root)) {
      *hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
      w->SetContent(root, 1);
      root->Release();
      DrawFrames(app);
      Element* found = FindNamed(root, "tree");
      if (auto* tree = dynamic_cast<TreeCtrl*>(found)) {
        tree->SetItemCustomizer(&rows);
        painter->Listen(tree);
        Prepare(tree, &rows);
        DrawFrames(app);
        tree->ScrollTo(kTreeAxisV, 30);
        DrawFrames(app);
        pixels = Capture(w);
        painter->Stop(tree);
      }
    }
    if (w) Object::Dispose(w);
    Object::Dispose(app);
  }
  RenderThread::SetDeviceFactory(nullptr);
  return pixels;
}

TEST(TreeDeviceTest, TreeScreenMatchesItsGoldenOnBothDevices) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  bool softHardware = false, hardware = false;
  const std::vector<uint8_t> software = DrawTree(&MakeSoftwareDevice, &softHardware);
  const std::vector<uint8_t> gl = DrawTree(&MakeSharedHardwareDevice, &hardware);
  plat::SetWindowSystem(nullptr);
  ASSERT_EQ(software.size(), size_t(kWidth) * kHeight * 4);
  const std::vector<uint8_t> golden = ReadGolden("tree.png", kWidth, kHeight, &software);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(MaxChannelDifference(software, golden), 0);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    if (gl.size() == software.size()) {
      std::vector<uint8_t> both(software);
      both.insert(both.end(), gl.begin(), gl.end());
      plat::WritePng(std::string(out) + "/ui-tree-contact-sheet.png", kWidth, kHeight * 2, both.data(),
                     kWidth * 4);
    }
  }
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), golden.size());
  EXPECT_LE(MaxChannelDifference(gl, golden), 1);
}

}  // namespace
}  // namespace uiwin
