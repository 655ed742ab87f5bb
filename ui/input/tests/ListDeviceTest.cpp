// The list screen on both rendering devices in real SDL windows (Xvfb and Mesa's llvmpipe in CI): as
// loaded (100,000 lines of 10 columns, line 3 selected) and after use (the first column widened, the
// list scrolled near its end and across, three lines selected, the current one grown to double height).
// Each matches its golden picture on the software device and the GL ES device agrees. With
// LUMETRIX_CAPTURE_DIR set the four pictures are written as one contact sheet. Skips without a display
// or without GL ES.

#include <cstdlib>
#include <string>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/input/list/ListCtrl.h"
#include "ui/input/tests/ListFixture.h"
#include "ui/items/tests/ItemsFixture.h"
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

struct ListPictures {
  std::vector<uint8_t> loaded, used;
  bool hardware = false;
};

// Widens column 0, scrolls near the end and across, selects three lines and grows the current one.
void UseList(ListCtrl* list) {
  list->SetColumnWidth(0, 120);
  list->SetItemTransform(1);
  list->SelectLine(99953, 1);
  list->SelectLine(99954, 0);
  list->SelectLine(99955, 0);
  list->SetVerticalOffset(99950 * 22.0 + 7, true);
  list->SetHorizontalOffset(150, true);
  LCContentPresenter* p = list->GetPresenter();
  for (int64_t tick = 0; tick < 40; ++tick) p->TransformTick(tick, 60);
  for (int32_t line = 99953; line <= 99955; ++line) list->UpdateLine(line);
}

ListPictures DrawList(RenderThread::DeviceFactory factory) {
  ListPictures out;
  CountArray data(1000000);
  LabelCustomizer custom;
  RenderThread::SetDeviceFactory(factory);
  if (Application* app = CreateApplication()) {
    app->SetOption(kOptionUnitScale, 1);
    Window* w = nullptr;
    app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix list", 60, 60, kWidth, kHeight, nullptr, &w);
    MarkupFileLoader loader;
    Element* root = nullptr;
    if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("list.xml")), &root)) {
      out.hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
      w->SetContent(root, 1);
      root->Release();
      if (auto* list = dynamic_cast<ListCtrl*>(FindNamed(root, "list"))) {
        list->SetItemCustomizer(&custom);
        list->SetDataSource(&data);
        DrawFrames(app);
        TitleColumns(list);
        list->SelectLine(3, 1);
        list->UpdateLine(3);
        DrawFrames(app);
        out.loaded = Capture(w);
        UseList(list);
        DrawFrames(app);
        out.used = Capture(w);
        list->SetItemCustomizer(nullptr);
        list->SetDataSource(nullptr);
      }
    }
    if (w) Object::Dispose(w);
    Object::Dispose(app);
  }
  RenderThread::SetDeviceFactory(nullptr);
  return out;
}

TEST(ListDeviceTest, ListScreenMatchesItsGoldensOnBothDevices) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  const ListPictures soft = DrawList(&MakeSoftwareDevice);
  const ListPictures hard = DrawList(&MakeSharedHardwareDevice);
  plat::SetWindowSystem(nullptr);
  ASSERT_EQ(soft.loaded.size(), size_t{kWidth} * kHeight * 4);
  ASSERT_EQ(soft.used.size(), soft.loaded.size());
  const std::vector<uint8_t> loaded = ReadGolden("list.png", kWidth, kHeight);
  const std::vector<uint8_t> used = ReadGolden("list-used.png", kWidth, kHeight, &soft.used);
  ASSERT_EQ(loaded.size(), soft.loaded.size());
  ASSERT_EQ(used.size(), soft.used.size());
  EXPECT_LE(MaxChannelDifference(soft.loaded, loaded), 1);
  EXPECT_LE(MaxChannelDifference(soft.used, used), 1);
  if (const char* dir = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    // The contact sheet: software left, GL ES right; as loaded above, after use below.
    const bool both = hard.loaded.size() == soft.loaded.size() && hard.used.size() == soft.used.size();
    const int32_t columns = both ? 2 : 1;
    std::vector<uint8_t> sheet(size_t{kWidth} * columns * kHeight * 2 * 4, 0);
    auto put = [&](const std::vector<uint8_t>& px, int32_t col, int32_t row) {
      for (int32_t y = 0; y < kHeight; ++y)
        std::copy_n(px.begin() + static_cast<std::ptrdiff_t>(y) * kWidth * 4, kWidth * 4,
                    sheet.begin() + ((static_cast<std::ptrdiff_t>(row) * kHeight + y) * kWidth * columns +
                                     static_cast<std::ptrdiff_t>(col) * kWidth) *
                                        4);
    };
    put(soft.loaded, 0, 0);
    put(soft.used, 0, 1);
    if (both) {
      put(hard.loaded, 1, 0);
      put(hard.used, 1, 1);
    }
    plat::WritePng(std::string(dir) + "/ui-list-contact-sheet.png", kWidth * columns, kHeight * 2,
                   sheet.data(), kWidth * columns * 4);
  }
  if (!hard.hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(hard.loaded.size(), loaded.size());
  EXPECT_LE(MaxChannelDifference(hard.loaded, loaded), 1);
  EXPECT_LE(MaxChannelDifference(hard.used, used), 1);
}

}  // namespace
}  // namespace uiwin
