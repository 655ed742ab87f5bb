// The grouped grid wrapper on a real grouped grid in a headless window: binding of titles and items,
// appending and selecting through the wrapper, clicks and title presses reaching the objects, the
// customiser's interfaces and drag query, and the clean-up of Detach.

#include <gtest/gtest.h>

#include <string>

#include "app/window/MultiTemplateGridCtrl.h"
#include "ui/items/MultiTemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace apptest {
namespace {

using namespace uiwin;
using MyApp::CMTGArrayArray;
using MyApp::CMTGDataItemCustomize;
using MyApp::CMTGItemArrayBase;
using MyApp::CMTGItemBase;
using MyApp::CMyMultiTemplateGridNew;

// What the objects were told, in order, as "Tag name".
struct Journal {
  std::string text;
  int destroyed = 0;
  void Add(const std::string& s) { text += text.empty() ? s : " " + s; }
};

std::string RefName(MTGItemRef r) {
  return std::to_string(MTGRefGroup(r)) + "." + std::to_string(MTGRefItem(r));
}

class LogItem : public CMTGItemBase {
 public:
  LogItem(Journal* j, std::string name) : m_journal(j), m_name(std::move(name)) {}
  void Detach() override {
    ++detaches;
    m_journal->Add("D" + m_name);
  }
  void BindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) override {
    CMTGItemBase::BindItem(grid, item, presenter);
    ++binds;
  }
  void UnbindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) override {
    CMTGItemBase::UnbindItem(grid, item, presenter);
    ++unbinds;
  }
  void Clicked(MTGItemRef item) override { m_journal->Add("C" + RefName(item)); }
  void DoubleClicked(MTGItemRef item) override { m_journal->Add("W" + RefName(item)); }
  void Unfocused(int32_t selected) override { m_journal->Add("U" + m_name + ":" + std::to_string(selected)); }
  void Focused(int32_t selected) override { m_journal->Add("F" + m_name + ":" + std::to_string(selected)); }
  int detaches = 0, binds = 0, unbinds = 0;

 private:
  ~LogItem() override { ++m_journal->destroyed; }
  Journal* m_journal;
  std::string m_name;
};

class LogGroup : public CMTGItemArrayBase {
 public:
  LogGroup(Journal* j, std::string name) : m_journal(j), m_name(std::move(name)) {}
  void RemoveAll() override {
    ++removeAlls;
    CMTGItemArrayBase::RemoveAll();
  }
  void OnTitlePressed() override { m_journal->Add("T" + m_name); }
  int removeAlls = 0;

 private:
  ~LogGroup() override { ++m_journal->destroyed; }
  Journal* m_journal;
  std::string m_name;
};

// A wrapper whose drag query answers 7 and remembers what it was asked.
class DragWrapper : public CMyMultiTemplateGridNew {
 public:
  using CMyMultiTemplateGridNew::CMyMultiTemplateGridNew;
  int32_t QueryItemDrag(MultiTemplateGridData*, MTGItemRef item, Element*, QulArray**) override {
    asked = item;
    return 7;
  }
  MTGItemRef asked = kMTGNullRef;
};

class GroupedGridTest : public UiWindowTest {
 protected:
  void SetUp() override {
    ShutdownFramework();
    InitMarkupFramework();
    UiWindowTest::SetUp();
  }
  void TearDown() override {
    if (wrapper) {
      wrapper->Detach();
      wrapper = nullptr;
    }
    UiWindowTest::TearDown();
  }
  // A 400 x 300 window with a grid of 100 x 100 cells under 20-unit titles, over group elements: group g's title spans
  // 120 g .. 120 g + 20 while it holds up to four items.
  void Show() {
    const char* text =
        R"(<OverlayPanel><OverlayPanel.Resources>)"
        R"(<DataTemplate Key="cell"><Separator/></DataTemplate>)"
        R"(<DataTemplate Key="title"><Separator/></DataTemplate>)"
        R"(<DataTemplate Key="band"><Separator/></DataTemplate></OverlayPanel.Resources>)"
        R"(<MultiTemplateGrid id="g" ItemTemplate="cell" TitleTemplate="title" GroupTemplate="band" )"
        R"(ItemWidth="100" )"
        R"(ItemHeight="100" TitleBarSize="20" MultiSelect="false"/></OverlayPanel>)";
    MarkupFileLoader loader;
    Element* root = nullptr;
    ASSERT_EQ(loader.LoadElementFile(L"/tmp/grouped-grid.xml", &root, text), 1) << loader.GetError();
    Window* w = NewWindow(400, 300);
    w->SetContent(root, 1);
    root->Release();
    grid = dynamic_cast<MultiTemplateGrid*>(FindNamed(root, "g"));
    ASSERT_NE(grid, nullptr);
    wrapper = Adopt(new DragWrapper(grid));
    ASSERT_EQ(wrapper->Attach(), 1);
  }
  // Two groups of `perGroup` items, appended through the wrapper, items named "g.i".
  void Fill(int perGroup) {
    for (int g = 0; g < 2; ++g) {
      groups[g] = new LogGroup(&journal, std::to_string(g));
      ASSERT_EQ(wrapper->GetGroups()->AddGroup(groups[g]), g);
      for (int i = 0; i < perGroup; ++i) {
        auto* item = new LogItem(&journal, std::to_string(g) + "." + std::to_string(i));
        ASSERT_EQ(wrapper->SelectItem(g, item, 0), i);
        items[g][i] = item;
      }
    }
    Settle();
  }
  void ClickAt(double x, double y) {
    clock.Advance(1000);
    Click(x, y);
    host.RunUntilIdle();
    Settle();
  }

  Journal journal;
  MultiTemplateGrid* grid = nullptr;
  Ref<DragWrapper> wrapper;
  LogGroup* groups[2] = {};
  LogItem* items[2][4] = {};
};

TEST_F(GroupedGridTest, AppendedItemsAreShownBoundAndSelectedThroughTheGrid) {
  Show();
  Fill(3);
  EXPECT_EQ(grid->GetGroupCount(), 2);
  EXPECT_EQ(grid->GetGroupItemCount(1), 3);
  EXPECT_EQ(grid->GetSelectedCount(), 0);
  // Everything fits the view: each item is bound once, to the presenter of its slot; titles too.
  for (int g = 0; g < 2; ++g) {
    EXPECT_NE(groups[g]->GetBoundTitlePresenter(), nullptr) << g;
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(RefName(MakeMTGRef(g, i)));
      EXPECT_EQ(items[g][i]->binds, 1);
      Ref<Element> slot = Adopt(grid->GetItemElement(MakeMTGRef(g, i)));
      EXPECT_EQ(items[g][i]->GetBoundPresenter(), slot.Get());
      EXPECT_EQ(wrapper->GetItem(MakeMTGRef(g, i)), items[g][i]);
    }
  }
  // Titles, group elements and out-of-range references name no item.
  for (MTGItemRef r : {MakeMTGRef(1, kMTGTitlePart), MakeMTGRef(1, kMTGGroupPart), MakeMTGRef(1, 3),
                       MakeMTGRef(2, 0), MakeMTGRef(-1, 0), kMTGNullRef})
    EXPECT_EQ(wrapper->GetItem(r), nullptr) << RefName(r);

  // A group index equal to the group count appends nothing.
  auto* stray = new LogItem(&journal, "x");
  stray->AddRef();
  EXPECT_EQ(wrapper->SelectItem(2, stray, 1), -1);
  EXPECT_EQ(wrapper->SelectItem(-1, stray, 1), -1);
  EXPECT_EQ(grid->GetSelectedCount(), 0);
  EXPECT_EQ(wrapper->SelectItem(0, nullptr, 1), -1);

  // Selecting an appended item goes through the grid, whose events tell the items; in a
  // single-selection grid the one selected before is let go.
  EXPECT_EQ(wrapper->SelectItem(0, stray, 1), 3);
  EXPECT_EQ(grid->IsItemSelected(MakeMTGRef(0, 3)), 1);
  EXPECT_EQ(stray->IsSelected(), 1);
  auto* last = new LogItem(&journal, "y");
  EXPECT_EQ(wrapper->SelectItem(1, last, 1), 3);
  EXPECT_EQ(stray->IsSelected(), 0);
  EXPECT_EQ(last->IsSelected(), 1);
  EXPECT_EQ(grid->GetSelectedCount(), 1);
  stray->Release();

  // Removing an item drops its flag from the grid and tells the item once.
  const std::string before = journal.text;
  wrapper->RemoveItem(MakeMTGRef(0, 1));
  EXPECT_EQ(grid->GetGroupItemCount(0), 3);
  EXPECT_EQ(wrapper->GetItem(MakeMTGRef(0, 1)), items[0][2]);
  EXPECT_EQ(journal.text, before + (before.empty() ? "" : " ") + "D0.1");
  wrapper->RemoveItem(MakeMTGRef(5, 0));  // no such group: nothing happens
  EXPECT_EQ(grid->GetGroupItemCount(0), 3);
}

TEST_F(GroupedGridTest, ClicksAndTitlePressesReachTheObjects) {
  Show();
  Fill(3);
  // Group 0: title 0..20, items 20..120; group 1: title 120..140, items 140..240.
  ClickAt(150, 190);
  EXPECT_EQ(journal.text, "F1.1:1 C1.1");
  EXPECT_EQ(items[1][1]->IsSelected(), 1);
  journal.text.clear();
  ClickAt(50, 70);
  EXPECT_EQ(items[1][1]->IsSelected(), 0);
  EXPECT_EQ(items[0][0]->IsSelected(), 1);
  EXPECT_EQ(journal.text, "U1.1:0 F0.0:1 C0.0");
  journal.text.clear();
  // A second click at once on the same item is a double click.
  Click(50, 70);
  host.RunUntilIdle();
  Settle();
  EXPECT_EQ(journal.text, "W0.0");
  journal.text.clear();
  // A press on the group's own element, in the empty fourth cell, goes to the group.
  ClickAt(350, 190);
  EXPECT_EQ(journal.text, "T1");
}

TEST_F(GroupedGridTest, TheCustomiserAnswersItsThreeInterfacesAndForwardsTheDragQuery) {
  Show();
  auto* customizer =
      dynamic_cast<CMTGDataItemCustomize*>(static_cast<IMTGDataItemUICustomize*>(grid->PeekItemCustomizer()));
  ASSERT_NE(customizer, nullptr);
  struct Case {
    const char* what;
    const plat::IID* iid;
    void* expected;
  } cases[] = {
      {"title", &IID_IMTGDataItemTitleCustomize, static_cast<IMTGDataItemTitleCustomize*>(customizer)},
      {"items", &IID_IMTGDataItemUICustomize, static_cast<IMTGDataItemUICustomize*>(customizer)},
      {"drag", &IID_IMTGDataItemDragDrop, static_cast<IMTGDataItemDragDrop*>(customizer)},
      {"base", &MyApp::IID_IUnknown, nullptr},
      {"group elements", &IID_IMTGDataItemGroupCustomize, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* out = &journal;  // untouched on refusal
    const plat::HRESULT hr = customizer->QueryInterface(*c.iid, &out);
    if (c.expected) {
      EXPECT_EQ(hr, 0);
      EXPECT_EQ(out, c.expected);
      static_cast<MyApp::IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(hr, 1);
      EXPECT_EQ(out, &journal);
    }
  }
  // The drag query reaches the wrapper only with a grid and a presenter.
  Fill(1);
  Ref<Element> slot = Adopt(grid->GetItemElement(MakeMTGRef(1, 0)));
  ASSERT_NE(slot.Get(), nullptr);
  QulArray* list = nullptr;
  EXPECT_EQ(customizer->QueryItemDrag(grid, MakeMTGRef(1, 0), nullptr, &list), 0);
  EXPECT_EQ(customizer->QueryItemDrag(nullptr, MakeMTGRef(1, 0), slot.Get(), &list), 0);
  EXPECT_EQ(wrapper->asked, kMTGNullRef);
  EXPECT_EQ(customizer->QueryItemDrag(grid, MakeMTGRef(1, 0), slot.Get(), &list), 7);
  EXPECT_EQ(wrapper->asked, MakeMTGRef(1, 0));
  // A stale unbind, for a presenter the item is not bound to, is ignored.
  Ref<Element> other = Adopt(grid->GetItemElement(MakeMTGRef(0, 0)));
  customizer->UnbindItem(grid, MakeMTGRef(1, 0), other.Get());
  EXPECT_EQ(items[1][0]->unbinds, 0);
  EXPECT_EQ(items[1][0]->GetBoundPresenter(), slot.Get());
}

TEST_F(GroupedGridTest, DetachUnhooksTheGridAndEmptiesEveryGroupOnce) {
  Show();
  Fill(2);
  for (auto& g : groups) g->AddRef();  // watched past the wrapper's release
  wrapper->Detach();
  EXPECT_EQ(grid->PeekItemCustomizer(), nullptr);
  EXPECT_EQ(grid->GetGroupCount(), 0);
  EXPECT_EQ(wrapper->GetGroupCount(), 0);
  for (int g = 0; g < 2; ++g) {
    EXPECT_EQ(groups[g]->removeAlls, 1) << g;
    EXPECT_EQ(groups[g]->GetCount(), 0) << g;
  }
  // Every item was told once and let go; the groups live on only through the test's references.
  EXPECT_EQ(journal.text, "D0.0 D0.1 D1.0 D1.1");
  EXPECT_EQ(journal.destroyed, 4);
  for (auto& g : groups) g->Release();
  EXPECT_EQ(journal.destroyed, 6);
  // Events no longer reach the wrapper, and a second Detach is harmless.
  ClickAt(50, 70);
  EXPECT_EQ(journal.text, "D0.0 D0.1 D1.0 D1.1");
  wrapper->Detach();
  wrapper = nullptr;
}

}  // namespace
}  // namespace apptest
