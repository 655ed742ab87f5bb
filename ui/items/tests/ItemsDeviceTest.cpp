// The template grid screen and the grouped grid screen on both rendering devices in a real SDL window
// (Xvfb and Mesa's llvmpipe in CI): 10,000 items, or 100 groups, scrolled part-way, each matching the
// golden picture the headless software device drew. Skip without a display or without GL ES.

#include <cstdlib>
#include <functional>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/items/MultiTemplateGrid.h"
#include "ui/items/TemplateGrid.h"
#include "ui/items/tests/ItemsFixture.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 320;

// Opens a window on the device with the markup file as its content and has `draw` fill and capture it.
std::vector<uint8_t> DrawMarkup(
    RenderThread::DeviceFactory factory, bool* hardware, const wchar_t* title, const char* file,
    const std::function<std::vector<uint8_t>(Application*, Window*, Element*)>& draw) {
  std::vector<uint8_t> pixels;
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) return pixels;
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, title, 60, 60, kWidth, kHeight, nullptr, &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath(file)), &root)) {
    *hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    w->SetContent(root, 1);
    root->Release();
    pixels = draw(app, w, root);
  }
  if (w) Object::Dispose(w);
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  return pixels;
}

std::vector<uint8_t> DrawGroupedScreen(RenderThread::DeviceFactory factory, bool* hardware) {
  std::vector<int32_t> counts;
  for (int32_t g = 0; g < 100; ++g) counts.push_back((g * 37) % 23 + 1);
  GroupArray groups(counts);
  PartCustomizer customizer(true, true, true);
  customizer.logging = false;
  return DrawMarkup(factory, hardware, L"Lumetrix grouped grid", "grouped-grid.xml",
                    [&](Application* app, Window* w, Element* root) {
                      std::vector<uint8_t> pixels;
                      auto* grid = dynamic_cast<MultiTemplateGrid*>(FindNamed(root, "grid"));
                      if (!grid) return pixels;
                      grid->SetItemCustomizer(static_cast<IMTGDataItemUICustomize*>(&customizer));
                      grid->SetDataSource(&groups);
                      grid->SetGroupExpanded(2, 0);
                      DrawFrames(app);
                      grid->ScrollTo(333, 1, 1);
                      DrawFrames(app);
                      pixels = Capture(w);
                      grid->SetDataSource(nullptr);
                      grid->SetItemCustomizer(nullptr);
                      return pixels;
                    });
}

std::vector<uint8_t> DrawScreen(RenderThread::DeviceFactory factory, bool* hardware) {
  CountArray items(10000);
  CountingCustomizer customizer;
  return DrawMarkup(factory, hardware, L"Lumetrix template grid", "template-grid.xml",
                    [&](Application* app, Window* w, Element* root) {
                      std::vector<uint8_t> pixels;
                      auto* grid = dynamic_cast<TemplateGrid*>(FindNamed(root, "grid"));
                      if (!grid) return pixels;
                      grid->SetItemCustomizer(&customizer);
                      grid->SetDataSource(&items);
                      DrawFrames(app);
                      grid->ScrollTo(1234);
                      DrawFrames(app);
                      pixels = Capture(w);
                      grid->SetDataSource(nullptr);
                      grid->SetItemCustomizer(nullptr);
                      return pixels;
                    });
}

TEST(ItemsDeviceTest, GridScreenMatchesTheGoldenOnBothDevices) {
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
  const std::vector<uint8_t> golden = ReadGolden("template-grid.png", kWidth, kHeight);
  ASSERT_FALSE(golden.empty());
  ASSERT_EQ(software.size(), golden.size());
  EXPECT_EQ(MaxChannelDifference(software, golden), 0);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/template-grid-software.png", kWidth, kHeight, software.data(),
                   kWidth * 4);
    if (!gl.empty())
      plat::WritePng(std::string(out) + "/template-grid-gles.png", kWidth, kHeight, gl.data(), kWidth * 4);
  }
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), golden.size());
  EXPECT_LE(MaxChannelDifference(gl, golden), 1);
}

TEST(ItemsDeviceTest, GroupedGridScreenMatchesTheGoldenOnBothDevices) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  bool hardware = false;
  const std::vector<uint8_t> software = DrawGroupedScreen(&MakeSoftwareDevice, &hardware);
  const std::vector<uint8_t> gl = DrawGroupedScreen(&MakeSharedHardwareDevice, &hardware);
  plat::SetWindowSystem(nullptr);
  const std::vector<uint8_t> golden = ReadGolden("grouped-grid.png", kWidth, kHeight);
  ASSERT_FALSE(golden.empty());
  ASSERT_EQ(software.size(), golden.size());
  EXPECT_EQ(MaxChannelDifference(software, golden), 0);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/grouped-grid-software.png", kWidth, kHeight, software.data(),
                   kWidth * 4);
    if (!gl.empty())
      plat::WritePng(std::string(out) + "/grouped-grid-gles.png", kWidth, kHeight, gl.data(), kWidth * 4);
  }
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), golden.size());
  EXPECT_LE(MaxChannelDifference(gl, golden), 1);
}

}  // namespace
}  // namespace uiwin
