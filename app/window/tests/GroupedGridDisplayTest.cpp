// The grouped grid wrapper in a real SDL window on both rendering devices, driven through the X server
// with xdotool as a user drives it: a click on an item reaches that item's object and selects it (the
// item paints its own selection), the wheel scrolls the groups, and a click after the scroll reaches
// the item under the pointer and moves the single selection. Each step's picture matches its golden.
// Skips without a display or without xdotool.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/window/MultiTemplateGridCtrl.h"
#include "platform/MessageQueue.h"
#include "ui/items/MultiTemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Application.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/XDrive.h"

namespace apptest {
namespace {

using namespace uiwin;
using MyApp::CMTGItemArrayBase;
using MyApp::CMTGItemBase;
using MyApp::CMyMultiTemplateGridNew;

constexpr uint32_t kCell = 0xFF3A3D44, kSelected = 0xFF4D8DFF;

// An item that paints its cell by its selection and logs its clicks.
class PaintedItem : public CMTGItemBase {
 public:
  PaintedItem(std::string* log, std::string name) : m_log(log), m_name(std::move(name)) {}
  void BindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) override {
    CMTGItemBase::BindItem(grid, item, presenter);
    Paint();
  }
  int32_t SetSelected(int32_t selected) override {
    const int32_t r = CMTGItemBase::SetSelected(selected);
    Paint();
    return r;
  }
  int32_t StoreSelected(int32_t selected) override {
    const int32_t r = CMTGItemBase::StoreSelected(selected);
    Paint();
    return r;
  }
  void Clicked(MTGItemRef) override { *m_log += (m_log->empty() ? "C" : " C") + m_name; }

 private:
  void Paint() {
    if (Element* p = GetBoundPresenter()) p->SetBkColor(IsSelected() ? kSelected : kCell);
  }
  std::string* m_log;
  std::string m_name;
};

class GroupedGridDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool";
    plat::SetWindowSystem(sdl.get());
    InitMarkupFramework();
  }
  void TearDown() override {
    plat::SetWindowSystem(nullptr);
    sdl.reset();
    RenderThread::SetDeviceFactory(nullptr);
  }
  bool Pumped(Application* app, const std::function<bool()>& done, int rounds = 300) {
    for (int i = 0; i < rounds; ++i) {
      sdl->PumpEvents();
      plat::MSG m;
      while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
      app->TickClocks();
      DrawFrames(app, 1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  std::unique_ptr<plat::WindowSystem> sdl;
};

struct Shot {
  std::vector<uint8_t> pixels;
  int32_t w = 0, h = 0;
};

TEST_F(GroupedGridDisplayTest, ClicksAndTheWheelReachTheItemsOnBothDevices) {
  constexpr const char* kMarkup =
      R"(<OverlayPanel BkColor="#FF1F2024"><OverlayPanel.Resources>)"
      R"(<DataTemplate Key="cell"><ContentPresenter Margin="6,6,6,6"/></DataTemplate>)"
      R"(<DataTemplate Key="title"><Separator BkColor="#FF4D8DFF" Margin="6,8,300,8"/></DataTemplate>)"
      R"(<DataTemplate Key="band"><Separator BkColor="#FF2A2C31"/></DataTemplate></OverlayPanel.Resources>)"
      R"(<MultiTemplateGrid id="g" ItemTemplate="cell" TitleTemplate="title" GroupTemplate="band" )"
      R"(ItemWidth="100" ItemHeight="100" TitleBarSize="24" MultiSelect="false"/></OverlayPanel>)";
  Shot shots[2][3];
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(d ? "GL ES" : "software");
    RenderThread::SetDeviceFactory(factories[d]);
    Application* app = CreateApplication();
    ASSERT_NE(app, nullptr);
    app->SetOption(kOptionUnitScale, 1);
    std::string log;
    {
      MarkupFileLoader loader;
      Element* root = nullptr;
      ASSERT_EQ(loader.LoadElementFile(L"/tmp/grouped-grid-display.xml", &root, kMarkup), 1)
          << loader.GetError();
      Window* made = nullptr;
      app->CreateWindow(plat::WS_VISIBLE, 0, d ? L"Lumetrix grouped gl" : L"Lumetrix grouped sw", 40, 40, 400,
                        300, nullptr, &made);
      ASSERT_NE(made, nullptr);
      Ref<Window> window = Adopt(made);
      window->SetContent(root, 1);
      root->Release();
      auto* grid = dynamic_cast<MultiTemplateGrid*>(FindNamed(root, "g"));
      ASSERT_NE(grid, nullptr);
      Ref<CMyMultiTemplateGridNew> wrapper = Adopt(new CMyMultiTemplateGridNew(grid));
      ASSERT_EQ(wrapper->Attach(), 1);
      // Two groups of eight: two rows of four each, more than the window shows.
      for (int g = 0; g < 2; ++g) {
        ASSERT_EQ(wrapper->GetGroups()->AddGroup(new CMTGItemArrayBase()), g);
        for (int i = 0; i < 8; ++i)
          wrapper->SelectItem(g, new PaintedItem(&log, std::to_string(g) + "." + std::to_string(i)), 0);
      }
      Pumped(
          app, [] { return false; }, 30);
      auto capture = [&](Shot* s) {
        DrawFrames(app, 4);
        s->pixels = Capture(window.Get());
        s->w = 400;
        s->h = 300;
      };
      capture(&shots[d][0]);
      // Screen point of an item's centre, as the grid has laid it out now.
      auto centre = [&](int g, int i, int* x, int* y) {
        Ref<Element> e = Adopt(grid->GetItemElement(MakeMTGRef(g, i)));
        if (!e) return false;
        const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
        const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
        window->GetHwnd()->GetClientOrigin(x, y);
        *x += static_cast<int>(tl.x + size.x / 2);
        *y += static_cast<int>(tl.y + size.y / 2);
        return true;
      };
      int x = 0, y = 0;
      ASSERT_TRUE(centre(0, 1, &x, &y));
      XClickAt(x, y);
      EXPECT_TRUE(Pumped(app, [&] { return grid->IsItemSelected(MakeMTGRef(0, 1)) == 1; }));
      EXPECT_EQ(log, "C0.1");
      capture(&shots[d][1]);
      // Two notches of the wheel over the grid scroll it; the second group's items come into view.
      for (int n = 0; n < 3; ++n) XClickAt(x, y, 5);
      EXPECT_TRUE(Pumped(app, [&] { return grid->GetScrollOffset() >= 100; }));
      Pumped(
          app, [] { return false; }, 60);  // the scroll's glide comes to rest
      ASSERT_TRUE(centre(1, 2, &x, &y));
      XClickAt(x, y);
      EXPECT_TRUE(Pumped(app, [&] { return grid->IsItemSelected(MakeMTGRef(1, 2)) == 1; }));
      EXPECT_EQ(grid->IsItemSelected(MakeMTGRef(0, 1)), 0);
      EXPECT_EQ(grid->GetSelectedCount(), 1);
      EXPECT_EQ(log, "C0.1 C1.2");
      capture(&shots[d][2]);
      wrapper->Detach();
      wrapper = nullptr;
      Object::Dispose(window.Detach());
    }
    Object::Dispose(app);
    RenderThread::SetDeviceFactory(nullptr);
  }
  const char* goldens[3] = {"app/grouped-grid-start.png", "app/grouped-grid-clicked.png",
                            "app/grouped-grid-scrolled.png"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(goldens[i]);
    const auto golden = ReadGolden(goldens[i], shots[0][i].w, shots[0][i].h, &shots[0][i].pixels);
    ASSERT_FALSE(golden.empty());
    EXPECT_LE(MaxChannelDifference(shots[0][i].pixels, golden), 2);
    ASSERT_EQ(shots[1][i].pixels.size(), golden.size());
    EXPECT_LE(MaxChannelDifference(shots[1][i].pixels, golden), 8);
  }
}

}  // namespace
}  // namespace apptest
