// The drop-down menu base on the headless bench: one load per object, the bound items' commands
// reaching the menu (picked with injected keys from the menu shown as a popup), unbinding on Destroy,
// and the refusals of Create.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/mainwnd/PopMenuBase.h"
#include "app/window/tests/WindowFixture.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "ui/window/Application.h"

namespace apptest {
namespace {

using MyApp::CPopMenuBase;

constexpr const char* kMenuMarkup =
    R"(<Grid id="root"><Grid.Resources>)"
    R"(<ControlTemplate Key="popup"><ItemContentPresenter BkColor="#FF3A404A"/></ControlTemplate>)"
    R"(<ControlTemplate Key="item"><ContentPresenter><TextBlock id="Header" FontFamily="Arial" FontSize="13")"
    R"( VerticalAlignment="Center"/></ContentPresenter></ControlTemplate></Grid.Resources>)"
    R"(<Menu id="Menu_File" Visible="false" Template="{StaticResource popup}" LayoutMethod="Vertical")"
    R"( TemplateKeyItem="item" ContentCtrl="Header" TemplateItemHeight="22">)"
    R"(<MenuItem id="Item_Open" Header="Open"/><Separator id="Line" Height="1"/>)"
    R"(<MenuItem id="Item_Save" Header="Save"/><MenuItem id="Item_Quit" Header="Quit"/></Menu></Grid>)";

// A menu binding the items it is told to and logging their commands; `fail` makes BindItems refuse
// after binding.
class LogMenu : public CPopMenuBase {
 public:
  LogMenu() : CPopMenuBase(nullptr, nullptr) {}
  HRESULT BindItems() override {
    ++bindCalls;
    if (MyApp::Failed(CPopMenuBase::BindItems())) return MyApp::E_FAIL;
    for (const char* name : names) found.push_back(BindItem(name) != nullptr);
    return fail ? MyApp::E_FAIL : MyApp::S_OK;
  }
  void OnItemClicked(Element* item, EventArgs*) override { clicked.push_back(item ? item->GetName() : "?"); }
  std::vector<const char*> names{"Item_Open", "Item_Save", "Line", "Menu_File", "Missing"};
  std::vector<bool> found;
  std::vector<std::string> clicked;
  int bindCalls = 0;
  bool fail = false;
};

class PopMenuTest : public AppWindowTest {
 protected:
  void SetUp() override {
    AppWindowTest::SetUp();
    path = dir.path() + "/App_Menu.xml";
    std::ofstream(path) << kMenuMarkup;
    anchor = Adopt(new Element);
    owner->SetContent(anchor.Get(), 1);
    Frames();
  }
  void TearDown() override {
    if (menu) {
      menu->Destroy();
      menu = nullptr;
    }
    anchor = nullptr;
    AppWindowTest::TearDown();
  }
  // The command an item raises when picked.
  static void Command(Element* item) {
    auto args = PubQuillon::Make<EventArgs>(PubQuillon::kEventMenuCommand, item);
    item->RaiseEvent(args.Get());
  }
  std::wstring Path() const { return plat::Utf8ToWide(path); }
  void Pump() {
    for (int i = 0; i < 4; ++i) {
      screen.PumpEvents();
      host.RunUntilIdle();
      Frames();
    }
  }
  // Shows the menu as a popup and presses Down `downs` times and Enter.
  void Pick(int downs) {
    ASSERT_EQ(menu->GetMenu()->ShowAt(anchor.Get(), 10, 10, 0, 1), 1);
    Pump();
    for (int i = 0; i < downs; ++i) {
      screen.KeyDown(plat::VK_DOWN);
      Pump();
    }
    screen.KeyDown(plat::VK_RETURN);
    Pump();
  }

  plat::test::TempDir dir;
  std::string path;
  Ref<Element> anchor;
  Ref<LogMenu> menu;
};

TEST_F(PopMenuTest, CreateLoadsOnceAndBoundItemsReachTheMenu) {
  menu = Adopt(new LogMenu);
  ASSERT_EQ(menu->Create(Path().c_str(), "Menu_File"), MyApp::S_OK);
  EXPECT_EQ(menu->IsCreated(), 1);
  ASSERT_NE(menu->GetMenu(), nullptr);
  EXPECT_STREQ(menu->GetMenu()->GetName(), "Menu_File");
  // Only items bind: not a separator, the menu itself or a missing name.
  EXPECT_EQ(menu->found, (std::vector<bool>{true, true, false, false, false}));
  EXPECT_EQ(menu->GetBoundItems().size(), 2u);
  QulMenu* first = menu->GetMenu();
  EXPECT_EQ(menu->Create(Path().c_str(), "Menu_File"), MyApp::S_OK);
  EXPECT_EQ(menu->bindCalls, 1);
  EXPECT_EQ(menu->GetMenu(), first);

  // Down, Enter picks "Open"; three downs pass the separator to "Quit", which is not bound.
  Pick(1);
  EXPECT_EQ(menu->clicked, std::vector<std::string>{"Item_Open"});
  Pick(2);
  EXPECT_EQ(menu->clicked, (std::vector<std::string>{"Item_Open", "Item_Save"}));
  Pick(3);
  EXPECT_EQ(menu->clicked, (std::vector<std::string>{"Item_Open", "Item_Save"}));

  // Destroy unbinds and disposes the menu; the object stays created and does not load again.
  Ref<Element> save = menu->GetBoundItems()[1];
  EXPECT_EQ(menu->Destroy(), MyApp::S_OK);
  EXPECT_EQ(menu->GetMenu(), nullptr);
  EXPECT_TRUE(menu->GetBoundItems().empty());
  EXPECT_NE(menu->GetRoot(), nullptr);
  Command(save.Get());
  EXPECT_EQ(menu->clicked.size(), 2u);
  EXPECT_EQ(menu->Create(Path().c_str(), "Menu_File"), MyApp::S_OK);
  EXPECT_EQ(menu->bindCalls, 1);
  EXPECT_EQ(menu->GetMenu(), nullptr);
  EXPECT_EQ(menu->Destroy(), MyApp::S_OK);
}

TEST_F(PopMenuTest, CreateRefusesWhatCannotMakeAMenuAndLeavesNothingBound) {
  struct Case {
    const char* what;
    std::wstring path;
    const char* name;
    bool fail;
  } cases[] = {
      {"no path", L"", "Menu_File", false},
      {"no name", Path(), "", false},
      {"a missing file", Path() + L".none", "Menu_File", false},
      {"a missing menu", Path(), "Menu_Edit", false},
      {"an element that is no menu", Path(), "Item_Open", false},
      {"bind refused", Path(), "Menu_File", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<LogMenu> m = Adopt(new LogMenu);
    m->fail = c.fail;
    EXPECT_EQ(m->Create(c.path.c_str(), c.name), MyApp::E_FAIL);
    EXPECT_EQ(m->IsCreated(), 0);
    EXPECT_EQ(m->GetMenu(), nullptr);
    EXPECT_TRUE(m->GetBoundItems().empty());
    EXPECT_EQ(m->Destroy(), MyApp::S_OK);  // not created: nothing to do
  }
  // A refused bind leaves the object able to try again.
  menu = Adopt(new LogMenu);
  menu->fail = true;
  EXPECT_EQ(menu->Create(Path().c_str(), "Menu_File"), MyApp::E_FAIL);
  menu->fail = false;
  EXPECT_EQ(menu->Create(Path().c_str(), "Menu_File"), MyApp::S_OK);
  EXPECT_EQ(menu->GetBoundItems().size(), 2u);
  // The base alone binds nothing and answers 0 once it has a root.
  Ref<CPopMenuBase> plain = Adopt(new CPopMenuBase(nullptr, nullptr));
  EXPECT_EQ(plain->BindItems(), MyApp::E_FAIL);
  EXPECT_EQ(plain->Create(Path().c_str(), "Menu_File"), MyApp::S_OK);
  EXPECT_EQ(plain->UpdateItemStates(), MyApp::S_OK);
  EXPECT_TRUE(plain->GetBoundItems().empty());
  EXPECT_EQ(plain->Destroy(), MyApp::S_OK);
}

// Disposing a bound menu (as its owner does when it goes) unbinds its items: the handlers, which hold
// the menu, let go of it.
TEST_F(PopMenuTest, DisposingABoundMenuUnbindsItsItems) {
  Ref<LogMenu> m = Adopt(new LogMenu);
  ASSERT_EQ(m->Create(Path().c_str(), "Menu_File"), MyApp::S_OK);
  Ref<Element> open = m->GetBoundItems()[0];
  Command(open.Get());
  EXPECT_EQ(m->clicked.size(), 1u);
  const int32_t before = m->GetRefCount();
  Ref<LogMenu> watch = m;
  Object::Dispose(m.Detach());
  EXPECT_TRUE(watch->GetBoundItems().empty());
  EXPECT_EQ(watch->GetMenu(), nullptr);
  EXPECT_EQ(watch->GetRefCount(), before - 2);  // the two handlers' references are gone
  Command(open.Get());
  EXPECT_EQ(watch->clicked.size(), 1u);
}

}  // namespace
}  // namespace apptest
