// The grouped grid: its data store's flags and notifications as one table of cases, the customiser
// calls and the event arguments; the element from markup, its layout and realisation over 100 groups of
// 100 thumbnails, sticky titles and collapsed groups; scrolling, selection by pointer and keys, and the
// item transitions, all on the headless bench with the manual clock.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/controls/ScrollBar.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/dragdrop/SysDropTarget.h"
#include "ui/items/MTGEventArgs.h"
#include "ui/items/MultiTemplateGrid.h"
#include "ui/items/MultiTemplateGridData.h"
#include "ui/items/tests/ItemsFixture.h"
#include "ui/markup/Transforms.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

// ---- Data store ----

// Logs every notification: "+g.i" selected, "-g.i" unselected, "Z" reset, "Ig" / "Rg" group inserted or
// removed, "ig.i" / "rg.i" item inserted or removed, "Eg" expansion changed, "Cg.i" refresh.
class LogStore : public MultiTemplateGridData {
 public:
  void OnBeginDataReset() override { Add("z"); }
  void OnDataReset() override { Add("Z"); }
  void OnGroupInserting(int32_t g) override { Add("(I" + std::to_string(g)); }
  void OnGroupInserted(int32_t g) override { Add("I" + std::to_string(g)); }
  void OnGroupRemoved(int32_t g) override { Add("R" + std::to_string(g)); }
  void OnItemInserted(MTGItemRef r) override { Add("i" + RefText(r)); }
  void OnItemRemoved(MTGItemRef r) override { Add("r" + RefText(r)); }
  void OnRefreshItem(MTGItemRef r) override { Add("C" + RefText(r)); }
  void OnGroupExpansionChanged(int32_t g) override { Add("E" + std::to_string(g)); }
  void OnItemSelected(MTGItemRef r) override { Add("+" + RefText(r)); }
  void OnItemUnselected(MTGItemRef r) override { Add("-" + RefText(r)); }
  void Add(const std::string& s) { log += log.empty() ? s : " " + s; }
  // Each group's flags, groups separated by '|'.
  std::string Flags() const {
    std::string out;
    for (int32_t g = 0; g < GetGroupCount(); ++g) {
      if (g) out += '|';
      for (int32_t i = 0; i < GetGroupItemCount(g); ++i) out += IsItemSelected(MakeMTGRef(g, i)) ? '1' : '0';
    }
    return out;
  }
  // Sets the flags from the same notation, silently.
  void Preset(const std::string& flags) {
    int32_t g = 0, i = 0;
    for (char c : flags) {
      if (c == '|') {
        ++g;
        i = 0;
        continue;
      }
      if (c == '1') SelectItem(MakeMTGRef(g, i), 0);
      ++i;
    }
    log.clear();
  }
  std::string log;
};

MTGItemRef R(int32_t g, int32_t i) {
  return MakeMTGRef(g, i);
}

TEST(MTGItemRefTest, PacksGroupLowAndItemHighAndOrdersByGroupThenItem) {
  EXPECT_EQ(MakeMTGRef(3, 7), (int64_t{7} << 32) | 3);
  EXPECT_EQ(MakeMTGRef(-1, -1), kMTGNullRef);
  EXPECT_EQ(MTGRefGroup(MakeMTGRef(-5, 2)), -5);
  EXPECT_EQ(MTGRefItem(MakeMTGRef(4, kMTGGroupPart)), -2);
  EXPECT_LT(CompareMTGRefs(R(0, 99), R(1, -1)), 0);
  EXPECT_LT(CompareMTGRefs(R(2, -1), R(2, 0)), 0);
  EXPECT_EQ(MinMTGRef(R(2, 1), R(0, 5)), R(0, 5));
}

struct StoreCase {
  const char* what;
  std::vector<int32_t> groups;
  const char* selected;  // flags before the step
  std::vector<int32_t> collapsed;
  std::function<void(LogStore*)> step;
  const char* log;
  const char* flags;
};

TEST(MultiTemplateGridDataTest, FlagsAndNotificationsFollowEachOperation) {
  const StoreCase cases[] = {
      {"exclusive select of the only selected item raises nothing",
       {3},
       "010",
       {},
       [](LogStore* s) { s->SelectItem(R(0, 1), 1); },
       "",
       "010"},
      {"exclusive select beside two others: two unselects in order, then the select",
       {3, 2},
       "100|01",
       {},
       [](LogStore* s) { s->SelectItem(R(0, 2), 1); },
       "-0.0 -1.1 +0.2",
       "001|00"},
      {"select out of range does nothing, not even the exclusive clearing",
       {2},
       "11",
       {},
       [](LogStore* s) { s->SelectItem(R(0, 2), 1); },
       "",
       "11"},
      {"unselect with invert-others",
       {2, 1},
       "10|0",
       {},
       [](LogStore* s) { s->UnselectItem(R(0, 0), 1); },
       "+0.1 +1.0 -0.0",
       "01|1"},
      {"range across three groups",
       {6, 3, 4},
       "000000|000|0000",
       {},
       [](LogStore* s) { s->SelectRange(R(0, 5), R(2, 1), 0); },
       "+0.5 +1.0 +1.1 +1.2 +2.0 +2.1",
       "000001|111|1100"},
      {"range skips a collapsed group",
       {6, 3, 4},
       "000000|000|0000",
       {1},
       [](LogStore* s) { s->SelectRange(R(0, 5), R(2, 1), 0); },
       "+0.5 +2.0 +2.1",
       "000001|000|1100"},
      {"exclusive range keeps a collapsed group's flags inside it",
       {2, 2, 2},
       "10|11|01",
       {1},
       [](LogStore* s) { s->SelectRange(R(1, 0), R(2, 0), 1); },
       "-0.0 -2.1 +2.0",
       "00|11|10"},
      {"a reversed range selects nothing",
       {3, 3},
       "000|000",
       {},
       [](LogStore* s) { s->SelectRange(R(1, 0), R(0, 2), 0); },
       "",
       "000|000"},
      {"unselect range with invert-others",
       {2, 2},
       "01|10",
       {},
       [](LogStore* s) { s->UnselectRange(R(0, 1), R(1, 0), 1); },
       "+0.0 +1.1 -0.1 -1.0",
       "10|01"},
      {"toggle range",
       {2, 2},
       "01|10",
       {},
       [](LogStore* s) { s->ToggleRange(R(0, 1), R(1, 1)); },
       "-0.1 -1.0 +1.1",
       "00|01"},
      {"keep last selected in a range walks backwards",
       {3, 3},
       "111|110",
       {},
       [](LogStore* s) { s->KeepLastSelectedInRange(R(0, 1), R(1, 2)); },
       "-1.0 -0.2 -0.1",
       "100|010"},
      {"keep last selected overall",
       {2, 2},
       "11|10",
       {},
       [](LogStore* s) { s->KeepLastSelected(); },
       "-0.1 -0.0",
       "00|10"},
      {"select all takes collapsed groups too",
       {1, 2},
       "0|00",
       {0},
       [](LogStore* s) { s->SelectAll(); },
       "+0.0 +1.0 +1.1",
       "1|11"},
      {"insert item past the end appends",
       {3},
       "001",
       {},
       [](LogStore* s) { s->InsertItem(R(0, 1000)); },
       "i0.1000",
       "0010"},
      {"insert item shifts later flags",
       {3},
       "010",
       {},
       [](LogStore* s) { s->InsertItem(R(0, 1)); },
       "i0.1",
       "0010"},
      {"remove item", {3, 1}, "011|1", {}, [](LogStore* s) { s->RemoveItem(R(0, 1)); }, "r0.1", "01|1"},
      {"remove item out of range still notifies",
       {3},
       "010",
       {},
       [](LogStore* s) { s->RemoveItem(R(0, 7)); },
       "r0.7",
       "010"},
      {"insert group reads the new group's count",
       {2, 1},
       "11|1",
       {},
       [](LogStore* s) { s->InsertGroup(1); },
       "(I1 I1",
       "11|0|1"},
      {"remove group", {1, 2}, "1|01", {}, [](LogStore* s) { s->RemoveGroup(0); }, "R0", "01"},
      {"expanding an expanded group calls nothing",
       {1},
       "0",
       {},
       [](LogStore* s) { s->SetGroupExpanded(0, 1); },
       "",
       "0"},
      {"collapsing calls once",
       {1, 1},
       "0|0",
       {},
       [](LogStore* s) { s->SetGroupExpanded(1, 0); },
       "E1",
       "0|0"},
      {"refresh", {1}, "0", {}, [](LogStore* s) { s->RefreshItem(R(0, -1)); }, "C0.-1", "0"},
      // The band: columns 1..2 of 4 per line, groups 0 item 1 to group 1 item 5.
      {"box select",
       {8, 8},
       "10000000|00000001",
       {},
       [](LogStore* s) { s->BoxSelect(R(0, 1), R(1, 5), 1, 2, 4, 1); },
       "-0.0 +0.1 +0.2 +0.5 +0.6 +1.1 +1.2 +1.5 -1.7",
       "01100110|01100100"},
      {"box skips a collapsed group inside the band",
       {4, 4, 4},
       "0000|1000|0000",
       {1},
       [](LogStore* s) { s->BoxSelect(R(0, 0), R(2, 3), 0, 3, 4, 1); },
       "+0.0 +0.1 +0.2 +0.3 +2.0 +2.1 +2.2 +2.3",
       "1111|1000|1111"},
      {"box add keeps the snapshot outside",
       {4},
       "1000",
       {},
       [](LogStore* s) {
         s->TakeSelectionSnapshot();
         s->BoxAdd(R(0, 2), R(0, 3), 0, 3, 4, 1);
       },
       "+0.2 +0.3",
       "1011"},
      {"box toggle inverts the snapshot inside",
       {4},
       "1100",
       {},
       [](LogStore* s) {
         s->TakeSelectionSnapshot();
         s->BoxToggle(R(0, 1), R(0, 2), 0, 3, 4, 1);
       },
       "-0.1 +0.2",
       "1010"},
      {"anchored box over no item keeps only the anchor",
       {4},
       "1010",
       {},
       [](LogStore* s) {
         s->TakeSelectionSnapshot();
         s->BoxSelectWithAnchor(R(-1, -1), R(-1, -1), 0, 3, 4, 1);
       },
       "-0.0",
       "0010"},
      {"anchored box away from the anchor drops it",
       {4},
       "0010",
       {},
       [](LogStore* s) {
         s->TakeSelectionSnapshot();
         s->BoxSelectWithAnchor(R(0, 0), R(0, 1), 0, 3, 4, 1);
       },
       "+0.0 +0.1 -0.2",
       "1100"},
      {"anchored toggle: the anchor stays when the band toggles nothing on",
       {4},
       "0110",
       {},
       [](LogStore* s) {
         s->TakeSelectionSnapshot();
         s->BoxToggleWithAnchor(R(0, 1), R(0, 2), 0, 3, 4, 1);
       },
       "-0.1",
       "0010"},
      {"restore raises the changes back",
       {3},
       "100",
       {},
       [](LogStore* s) {
         s->TakeSelectionSnapshot();
         s->SelectRange(R(0, 1), R(0, 2), 1);
         s->log.clear();
         s->RestoreSelectionSnapshot();
       },
       "+0.0 -0.1 -0.2",
       "100"},
  };
  for (const StoreCase& k : cases) {
    SCOPED_TRACE(k.what);
    GroupArray data(k.groups);
    Owned<LogStore> s(new LogStore);
    s->SetDataSource(&data);
    for (int32_t g : k.collapsed) s->SetGroupExpanded(g, 0);
    s->Preset(k.selected);
    k.step(s.Get());
    EXPECT_EQ(s->log, k.log);
    EXPECT_EQ(s->Flags(), k.flags);
  }
}

TEST(MultiTemplateGridDataTest, DataObjectChangesKeepFlagsByPosition) {
  GroupArray a({3, 2}), b({1, 4, 2});
  Owned<LogStore> s(new LogStore);
  s->SetDataSource(&a);
  EXPECT_EQ(s->log, "z Z");
  EXPECT_EQ(a.refs, 2);
  s->log.clear();
  s->SetDataSource(&a);  // the same object: not even a reset
  EXPECT_EQ(s->log, "");
  s->Preset("101|11");
  s->SetDataSource(&b);  // switching keeps flags where the counts allow
  EXPECT_EQ(a.refs, 1);
  EXPECT_EQ(s->Flags(), "1|1100|00");
  EXPECT_EQ(s->log, "z Z");  // no selection events
  s->SetDataSource(nullptr);
  EXPECT_EQ(s->GetGroupCount(), 0);
  s->SetDataSource(&a);  // after null every flag starts unselected
  EXPECT_EQ(s->Flags(), "000|00");
  EXPECT_EQ(s->IsGroupExpanded(5), 0);
  s->Preset("010|01");
  EXPECT_EQ(s->GetSelectedCount(), 2);
  EXPECT_EQ(s->HasSelectedAtLeast(0), 1);
  EXPECT_EQ(s->HasSelectedAtLeast(3), 0);
  EXPECT_EQ(s->GetSelectedGroupCount(), 2);
  EXPECT_EQ(s->GetSelectedGroup(1), 1);
  EXPECT_EQ(s->GetSelectedGroup(2), -1);
  EXPECT_EQ(s->GetGroupSelectedItem(1, 0), 1);
  EXPECT_EQ(s->GetGroupSelectedItem(7, 0), -1);
  EXPECT_EQ(s->HasSelectionOutside(R(0, 1), R(1, 0)), 1);
  EXPECT_EQ(s->HasSelectionOutside(R(0, 1), R(1, 1)), 0);
  EXPECT_EQ(s->IsItemSelected(R(-1, 0)), 0);
}

TEST(MultiTemplateGridDataTest, CustomiserGetsOnlyTheCallsOfTheInterfacesItAnswers) {
  Owned<LogStore> s(new LogStore);
  Owned<Element> e(new Element);
  s->BindItemElement(e.Get(), R(0, 1));  // no customiser: nothing, no crash
  PartCustomizer titlesOnly(false, true, false);
  s->SetItemCustomizer(static_cast<IMTGDataItemTitleCustomize*>(&titlesOnly));
  s->SetItemCustomizer(
      static_cast<IMTGDataItemTitleCustomize*>(&titlesOnly));  // the same object again keeps one reference
  EXPECT_EQ(titlesOnly.refs, 2);
  s->BindItemElement(e.Get(), R(0, 1));
  s->BindTitleElement(e.Get(), 3);
  s->UpdateTitleElement(e.Get(), 3);
  s->UnbindGroupElement(e.Get(), 3);
  EXPECT_EQ(titlesOnly.log, "BT3 UT3");
  EXPECT_EQ(titlesOnly.refs, 2);  // every query released
  PartCustomizer all(true, true, true);
  s->SetItemCustomizer(static_cast<IMTGDataItemUICustomize*>(&all));
  EXPECT_EQ(titlesOnly.refs, 1);
  s->UpdateItemElement(e.Get(), R(2, 4));
  s->UnbindItemElement(e.Get(), R(2, 4));
  s->BindGroupElement(e.Get(), 2);
  s->UpdateGroupElement(e.Get(), 2);
  s->UnbindTitleElement(e.Get(), 2);
  EXPECT_EQ(all.log, "UI2.4 XI2.4 BG2 UG2 XT2");
  Object::Dispose(s.Detach());
  EXPECT_EQ(all.refs, 1);
}

TEST(MTGEventArgsTest, ArgumentsCarryWhatTheyWereGiven) {
  const std::vector<MTGItemRef> items{R(0, 1), R(2, 3)};
  auto flick =
      Make<MultiTemplateGridFlickDropEventArgs>(kEventItemFlickDropped, nullptr, items, 90.0, DPOINT{3, 4});
  EXPECT_EQ(flick->GetCount(), 2);
  EXPECT_EQ(flick->GetAt(1), R(2, 3));
  EXPECT_EQ(flick->GetAt(2), kMTGNullRef);
  EXPECT_DOUBLE_EQ(flick->GetAngle(), 90.0);
  auto hover =
      Make<MultiTemplateGridQueryMouseOverEventArgs>(kEventQueryItemMouseOver, nullptr, DPOINT{1, 2}, -1, 0);
  EXPECT_EQ(hover->GetMode(), 0);
  EXPECT_DOUBLE_EQ(hover->GetExtents()[3], 0.2);
  EXPECT_EQ(hover->GetItemRef(), kMTGNullRef);
  auto drop = Make<MultiTemplateGridDropEventArgs>(kEventQueryItemDrop, nullptr, kMTGDropGapOwn);
  EXPECT_EQ(drop->GetDragArgs(), nullptr);
  EXPECT_EQ(drop->GetTargetRef(), kMTGNullRef);
}

// ---- The grid element and its layout ----

// A window showing a grouped grid of "cell" items under "title" bars over "band" group elements.
class MTGridTest : public MarkupBenchTest {
 protected:
  void TearDown() override {
    Drop();
    MarkupBenchTest::TearDown();
  }
  void Drop() {
    if (!grid) return;
    grid->SetDataSource(nullptr);
    grid->SetItemCustomizer(nullptr);
    grid = nullptr;
  }
  MultiTemplateGrid* Show(const std::string& attributes, int32_t width, int32_t height,
                          std::vector<int32_t> groups, const std::string& children = "") {
    Drop();
    customizer.Reset();
    customizer.logging = false;
    const std::string text =
        R"(<OverlayPanel BkColor="#FF202830"><OverlayPanel.Resources>)"
        R"(<DataTemplate Key="cell"><Separator/></DataTemplate>)"
        R"(<DataTemplate Key="title"><Separator/></DataTemplate>)"
        R"(<DataTemplate Key="band"><Separator/></DataTemplate></OverlayPanel.Resources>)"
        R"(<MultiTemplateGrid id="g" ItemTemplate="cell" TitleTemplate="title" )" +
        attributes + (children.empty() ? "/>" : ">" + children + "</MultiTemplateGrid>") + "</OverlayPanel>";
    MarkupFileLoader loader;
    Element* root = nullptr;
    EXPECT_EQ(loader.LoadElementFile(L"/tmp/mtgrid-case.xml", &root, text.c_str()), 1) << loader.GetError();
    if (!root) return nullptr;
    Window* w = NewWindow(width, height);
    w->SetContent(root, 1);
    root->Release();
    grid = dynamic_cast<MultiTemplateGrid*>(Named(root, "g"));
    EXPECT_NE(grid, nullptr);
    if (!grid) return nullptr;
    data.counts = std::move(groups);
    grid->SetItemCustomizer(static_cast<IMTGDataItemUICustomize*>(&customizer));
    grid->SetDataSource(&data);
    Settle();
    return grid;
  }
  // The realised elements are exactly the visible range's, each placed at its slot and showing its
  // own item; binds and unbinds differ by what is realised, for every kind.
  void ExpectRealisationMatchesView(bool coloursByRef = true) {
    MTGContentPresenter* p = grid->GetPresenter();
    MTGItemRef first = kMTGNullRef, last = kMTGNullRef;
    p->GetVisibleRange(&first, &last);
    int32_t items = 0, groups = 0;
    for (int32_t g = MTGRefGroup(first); g >= 0 && g <= MTGRefGroup(last); ++g) {
      ++groups;
      if (!grid->IsGroupExpanded(g)) continue;
      const int32_t lo = std::max(g == MTGRefGroup(first) ? MTGRefItem(first) : 0, 0);
      const int32_t hi = g == MTGRefGroup(last) ? MTGRefItem(last) : grid->GetGroupItemCount(g) - 1;
      for (int32_t i = lo; i <= hi; ++i, ++items) {
        Element* e = p->GetSlotElement(R(g, i));
        ASSERT_NE(e, nullptr) << g << "." << i;
        DRect r;
        p->GetSlotRect(R(g, i), &r);
        EXPECT_DOUBLE_EQ(e->GetActualX(), r.left) << g << "." << i;
        EXPECT_DOUBLE_EQ(e->GetActualY(), r.top) << g << "." << i;
        if (coloursByRef) {
          EXPECT_EQ(e->GetBkColor(), ItemColour(g * 100 + i)) << g << "." << i;
        }
      }
    }
    EXPECT_EQ(p->GetRealizedCount(kMTGItemElement), items);
    EXPECT_EQ(customizer.binds[0] - customizer.unbinds[0], items);
    EXPECT_EQ(customizer.binds[1] - customizer.unbinds[1], p->GetRealizedCount(kMTGTitleElement));
    EXPECT_EQ(p->GetRealizedCount(kMTGGroupElement), grid->GetGroupTemplate().empty() ? 0 : groups);
    EXPECT_EQ(customizer.binds[2] - customizer.unbinds[2], p->GetRealizedCount(kMTGGroupElement));
  }
  MultiTemplateGrid* grid = nullptr;
  GroupArray data;
  PartCustomizer customizer{true, true, true};
};

TEST_F(MTGridTest, MarkupAttributesSetTheGrid) {
  Show(R"(ItemWidth="120" ItemHeight="80.5" ContentMargin="5" SelectMode="ToggleOn" Direction="Diagonal"
          TitleStick="TRUE" NullSelect="0" LineCount="#10" TouchScroll="ontouchscreen" DisplayMode="3dwall"
          ItemLayout="stretch" GroupSpace="7")",
       300, 200, {});
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetItemWidth(), 120);
  EXPECT_EQ(grid->GetItemHeight(), 80.5);
  const DRect m = grid->GetContentMargin();
  EXPECT_EQ(m.left, 5);
  EXPECT_EQ(m.top + m.right + m.bottom, 0);
  EXPECT_EQ(grid->GetSelectMode(), 1u);
  EXPECT_EQ(grid->GetDirection(), 0u);  // an unknown word leaves Vertical
  EXPECT_EQ(grid->GetTitleStick(), 1);
  EXPECT_EQ(grid->GetNullSelect(), 0);
  EXPECT_EQ(grid->GetLineCount(), 16u);
  EXPECT_EQ(grid->GetTouchScroll(), 2u);
  EXPECT_EQ(grid->GetDisplayMode(), 1u);
  EXPECT_EQ(grid->GetItemLayout(), 1u);
  EXPECT_EQ(grid->GetGroupSpace(), 7);
  EXPECT_EQ(grid->GetItemLayoutAlign(), 0u);  // absent: Head
  EXPECT_EQ(grid->GetTouchScrollAngle(), 15);
  EXPECT_EQ(grid->GetItemMaxWidth(), 1.7976931348623157e+308);
  EXPECT_EQ(grid->GetAutoHideScroll(), 1);
  EXPECT_NE(grid->GetPresenter(), nullptr);
  EXPECT_EQ(grid->GetPropertyId("TitleBarSize"), kPropMTGTitleBarSize);
  EXPECT_NE(grid->GetPropertyId("titlebarsize"), kPropMTGTitleBarSize);
  EXPECT_EQ(grid->GetEventIdByName("GroupClicked"), kEventGroupClicked);
  QulValue* v = nullptr;
  ASSERT_EQ(grid->ParseValue("ItemHSpace", L"12.5", &v), 1);
  double d = 0;
  v->GetDouble(&d);
  EXPECT_EQ(d, 12.5);
  v->Release();
  Show(R"(ItemLayoutAlign="Average" SelectMode="TOGGLEOFF" Direction="horizontal")", 300, 200, {});
  EXPECT_EQ(grid->GetItemLayoutAlign(), 3u);
  EXPECT_EQ(grid->GetSelectMode(), 0u);
  EXPECT_EQ(grid->GetDirection(), 1u);
  Show(R"(ItemLayoutAlign="Sideways")", 300, 200, {});
  EXPECT_EQ(grid->GetItemLayoutAlign(), 0u);
}

TEST_F(MTGridTest, GeometryInClosedForm) {
  // K = 500, C = 100, X = 10, Average: N = trunc(490 / 110) = 4, L = P = (500 - 400) / 5 = 20.
  Show(R"(ItemWidth="100" ItemHeight="50" ItemHSpace="10" ItemVSpace="6" ItemLayoutAlign="Average"
          TitleBarSize="30" ItemHeadSpace="4" ItemTailSpace="8" GroupSpace="12")",
       500, 300, {9, 0, 4});
  MTGContentPresenter* p = grid->GetPresenter();
  EXPECT_EQ(p->GetLineItemCount(), 4);
  double l = 0, gap = 0, z = 0;
  p->GetLineLayout(500, 4, &l, &gap, &z);
  EXPECT_EQ(l, 20);
  EXPECT_EQ(gap, 20);
  // Group 0: 3 lines = 3 x 50 + 2 x 6 + 4 + 8 = 174; group 1 empty; group 2 one line: 62.
  EXPECT_EQ(p->GetGroupContentExtent(0), 174);
  EXPECT_EQ(p->GetGroupContentExtent(1), 0);
  EXPECT_EQ(p->GetGroupStart(2), 174 + 30 + 12 + 30 + 12);
  EXPECT_EQ(p->GetTotalExtent(), 174 + 62 + 3 * 30 + 2 * 12);
  EXPECT_EQ(p->GetMaxScrollOffset(), 174 + 62 + 90 + 24 - 300);
  DRect r;
  p->GetSlotRect(R(0, 5), &r);  // line 1, column 1
  EXPECT_EQ(r.left, 20 + 120);
  EXPECT_EQ(r.top, 30 + 4 + 56);
  EXPECT_EQ(r.bottom - r.top, 50);
  grid->SetGroupExpanded(0, 0);
  Settle();
  EXPECT_EQ(p->GetGroupContentExtent(0), 0);
  p->GetSlotRect(R(0, 5), &r);
  EXPECT_EQ(r.right, -1);  // a collapsed group's item has the empty slot
  p->GetSlotRect(R(1, kMTGTitlePart), &r);
  EXPECT_EQ(r.top, 30 + 12);                           // the next title follows at TitleBarSize + GroupSpace
  EXPECT_EQ(p->GetRealizedCount(kMTGItemElement), 4);  // group 2's line alone
  MTGItemRef first = kMTGNullRef, last = kMTGNullRef;
  grid->ScrollTo(-40, 0, 1);  // an elastic overscroll starts at the first title
  p->GetVisibleRange(&first, &last);
  EXPECT_EQ(first, R(0, kMTGTitlePart));
  data.counts.clear();
  grid->SetDataSource(nullptr);
  grid->SetDataSource(&data);
  Settle();
  EXPECT_EQ(p->GetMaxScrollOffset(), 0);
  EXPECT_EQ(p->GetChildCount(), 0);
}

TEST_F(MTGridTest, HundredGroupsOfHundredScrollOnTheVisibleCellsAlone) {
  Show(R"(ItemWidth="96" ItemHeight="72" ItemHSpace="4" ItemVSpace="4" TitleBarSize="28" GroupSpace="8"
          ItemHeadSpace="4" GroupTemplate="band")",
       400, 300, std::vector<int32_t>(100, 100));
  ASSERT_NE(grid, nullptr);
  MTGContentPresenter* p = grid->GetPresenter();
  ExpectRealisationMatchesView();
  // 4 per line; the view shows the first title and the lines reaching into 300.
  EXPECT_EQ(p->GetRealizedCount(kMTGItemElement), 4 * 4);
  int32_t most = 0;
  const double steps[] = {30, 30, 500, -77, 2000, 61234, 0.5, -300, 1e9, -1e9, 19000, 3333};
  for (double d : steps) {
    SCOPED_TRACE(d);
    grid->ScrollBy(d, 1, 1);
    Settle();
    ExpectRealisationMatchesView();
    most = std::max(most, p->GetChildCount());
  }
  // Realised and pooled together never pass a view and a line of each kind.
  EXPECT_LE(most, 4 * 6 + 2 * 3);
  grid->ScrollTo(grid->GetMaxScrollOffset(), 1, 1);
  Settle();
  MTGItemRef first = kMTGNullRef, last = kMTGNullRef;
  grid->GetVisibleRange(&first, &last);
  EXPECT_EQ(last, R(99, 99));
  ExpectRealisationMatchesView();
  grid->SetDataSource(nullptr);
  Settle();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(customizer.binds[k], customizer.unbinds[k]) << k;
  EXPECT_EQ(p->GetChildCount(), 0);
}

TEST_F(MTGridTest, TitlesStickToTheTopUntilTheirGroupEndsAndCollapsedGroupsShowOnlyTheirTitle) {
  // Groups of 8 items in 2 lines of 100: a group spans 30 + 200 = 230 units.
  const char* attributes = R"(ItemWidth="100" ItemHeight="100" TitleBarSize="30" TitleStick="true")";
  Show(attributes, 400, 300, std::vector<int32_t>(10, 8));
  MTGContentPresenter* p = grid->GetPresenter();
  const struct {
    double offset;
    int32_t headGroup;
    double titleTop;  // the head's title
  } cases[] = {{0, 0, 0}, {100, 0, 0}, {200, 0, -30 + 30}, {215, 0, -15}, {231, 1, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.offset);
    grid->ScrollTo(k.offset, 1, 1);
    Settle();
    ASSERT_NE(p->GetHeadNode(), nullptr);
    EXPECT_EQ(p->GetHeadNode()->index, k.headGroup);
    Element* title = p->GetSlotElement(R(k.headGroup, kMTGTitlePart));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetActualY(), k.titleTop);
    EXPECT_EQ(p->GetChildAt(p->GetChildCount() - 1), title);  // drawn over the items
    ExpectRealisationMatchesView();
  }
  // Without sticking, the head's title goes once the view starts in its items.
  Show(R"(ItemWidth="100" ItemHeight="100" TitleBarSize="30")", 400, 300, std::vector<int32_t>(10, 8));
  p = grid->GetPresenter();
  grid->ScrollTo(29, 1, 1);
  Settle();
  EXPECT_NE(p->GetSlotElement(R(0, kMTGTitlePart)), nullptr);
  grid->ScrollTo(31, 1, 1);
  Settle();
  EXPECT_EQ(p->GetSlotElement(R(0, kMTGTitlePart)), nullptr);
  ExpectRealisationMatchesView();
  // Collapsing group 1 keeps its title alone and pulls group 2 up.
  grid->ScrollTo(0, 1, 1);
  customizer.logging = true;
  customizer.log.clear();
  grid->SetGroupExpanded(1, 0);
  Settle();
  EXPECT_EQ(customizer.log.find("BI1."), std::string::npos) << customizer.log;
  EXPECT_NE(customizer.log.find("XI1.0"), std::string::npos) << customizer.log;
  DRect r;
  p->GetSlotRect(R(2, kMTGTitlePart), &r);
  EXPECT_EQ(r.top, 230 + 30);
  ExpectRealisationMatchesView();
  EXPECT_NE(p->GetSlotElement(R(2, 0)), nullptr);
}

TEST_F(MTGridTest, DataChangesRenumberRealisedNodesWithoutRebinding) {
  Show(R"(ItemWidth="100" ItemHeight="100" TitleBarSize="30")", 400, 300, {4, 4, 4});
  MTGContentPresenter* p = grid->GetPresenter();
  Element* title1 = p->GetSlotElement(R(1, kMTGTitlePart));
  Element* item12 = p->GetSlotElement(R(1, 2));
  ASSERT_NE(item12, nullptr);
  customizer.logging = true;
  data.counts.insert(data.counts.begin(), 4);
  grid->InsertGroup(0);
  EXPECT_EQ(p->GetSlotElement(R(2, kMTGTitlePart)), title1);
  EXPECT_EQ(p->GetSlotElement(R(2, 2)), item12);
  EXPECT_EQ(customizer.log, "");  // the new group's title and items come with the next pass
  Settle();
  EXPECT_EQ(customizer.log.substr(0, 35), "XT3 XI3.0 XI3.1 XI3.2 XI3.3 BT0 UT0");
  ExpectRealisationMatchesView(false);  // the renumbered elements show what they showed
  customizer.log.clear();
  data.counts[0] = 3;
  grid->RemoveItem(R(0, 1));
  EXPECT_EQ(customizer.log, "XI0.1");
  Settle();
  ExpectRealisationMatchesView(false);
  EXPECT_EQ(grid->GetItemRefFromElement(p->GetSlotElement(R(0, 2))), R(0, 2));
  EXPECT_EQ(grid->GetItemRefFromElement(p->GetSlotElement(R(1, kMTGTitlePart))), R(1, kMTGTitlePart));
  EXPECT_EQ(grid->GetItemRefFromElement(p), kMTGNullRef);
  EXPECT_EQ(grid->GetItemRefFromElement(grid), kMTGNullRef);
  customizer.log.clear();
  grid->RefreshItem(R(0, 0));
  grid->RefreshItem(R(0, kMTGTitlePart));
  grid->RefreshItem(R(3, 3));  // not realised: nothing
  EXPECT_EQ(customizer.log, "UI0.0 UT0");
}

// The scroll anchor keeps the item nearest a point at the same distance from it across a group inserted
// above. Titles 20, lines of four 100 x 100 items; at offset 300 the point (250, 150) is nearest item
// (0, 18), whose centre is 20 below it.
TEST_F(MTGridTest, TheScrollAnchorKeepsTheNearestItemInPlaceAcrossAGroupInsertedAbove) {
  Show(R"(ItemWidth="100" ItemHeight="100" TitleBarSize="20")", 400, 300, {20, 20});
  ASSERT_NE(grid, nullptr);
  grid->ScrollTo(300, 1, 1);
  Settle();
  const DPOINT point{250, 150};
  auto centreY = [&](MTGItemRef item) {
    DRect r;
    grid->GetPresenter()->GetSlotRect(item, &r);
    return (r.top + r.bottom) / 2;
  };
  ASSERT_DOUBLE_EQ(centreY(R(0, 18)), 170);
  EXPECT_EQ(grid->FindScrollAnchor(&point), 1);
  EXPECT_EQ(grid->FindScrollAnchor(&point), 0);  // already set
  data.counts.insert(data.counts.begin(), 4);
  grid->InsertGroup(0);
  Settle();
  EXPECT_DOUBLE_EQ(centreY(R(1, 18)), 290);
  grid->ScrollToAnchor(&point);
  Settle();
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 420);
  EXPECT_DOUBLE_EQ(centreY(R(1, 18)), 170);
  grid->ClearScrollAnchor();
  EXPECT_EQ(grid->HasScrollAnchor(), 0);
  grid->ScrollToAnchor(&point);
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 420);
}

// ---- Motion, input and transitions ----

// Logs the grid's selection events: "[" / "]" select brackets, "+g.i" / "-g.i", "Fg.i" focused, "Cg.i"
// clicked, "<" / ">" box brackets (collapsed into one pair per band move).
struct MTGLog : Object {
  std::string text;
  void Add(const std::string& s) { text += text.empty() ? s : " " + s; }
};

template <char Tag>
void ItemLog(Object* l, EventManager*, EventArgs* a) {
  static_cast<MTGLog*>(l)->Add(Tag + RefText(static_cast<MultiTemplateItemEventArgs*>(a)->GetItemRef()));
}

class MTGInputTest : public MTGridTest {
 protected:
  void TearDown() override {
    Unwatch();
    DragSessionRegistry::RemoveAll();
    MTGridTest::TearDown();
  }
  void Watch() {
    Unwatch();
    log = new MTGLog;
    grid->AddHandler(kEventItemSelectBegin, log,
                     [](Object* l, EventManager*, EventArgs*) { static_cast<MTGLog*>(l)->Add("["); });
    grid->AddHandler(kEventItemSelectEnd, log,
                     [](Object* l, EventManager*, EventArgs*) { static_cast<MTGLog*>(l)->Add("]"); });
    grid->AddHandler(kEventItemSelected, log, &ItemLog<'+'>);
    grid->AddHandler(kEventItemUnselected, log, &ItemLog<'-'>);
    grid->AddHandler(kEventItemFocused, log, &ItemLog<'F'>);
    grid->AddHandler(kEventItemClicked, log, &ItemLog<'C'>);
  }
  void Unwatch() {
    if (!log) return;
    for (EventId id : {kEventItemSelectBegin, kEventItemSelectEnd, kEventItemSelected, kEventItemUnselected,
                       kEventItemFocused, kEventItemClicked})
      grid->RemoveCallback(id, nullptr);
    Object::Dispose(log);
    log = nullptr;
  }
  void Press(double x, double y) {
    MoveTo(x, y);
    screen.PressButton(0);
    screen.PumpEvents();
  }
  void Release() {
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Idle();
    Settle();
  }
  // Delivers what is queued; one frame of the clocks.
  virtual void Idle() { host.RunUntilIdle(); }
  virtual void Tick() {
    clock.Advance(16);
    if (host.FireFrameTimer()) host.RunUntilIdle();
  }
  // Runs frames of 16 ms until the presenter's motion and transitions rest (at most `limit`); each
  // frame's offset is handed to `frame`.
  int Frames(int limit = 400, const std::function<void(int)>& frame = nullptr) {
    MTGContentPresenter* p = grid->GetPresenter();
    int n = 0;
    for (; n < limit &&
           (p->IsGliding() || p->IsTilting() || p->IsTiltReturnPending() || p->IsTransitionRunning());
         ++n) {
      Tick();
      Settle();
      if (frame) frame(n);
    }
    return n;
  }
  // Selects the items marked '1' in "0110|1000" (groups split by '|'), adding to what is selected.
  void Preselect(const char* marks) {
    int32_t g = 0, i = 0;
    for (const char* c = marks; *c; ++c) {
      if (*c == '|') {
        ++g;
        i = 0;
        continue;
      }
      if (*c == '1') grid->SelectItem(R(g, i), 0);
      ++i;
    }
  }
  std::string Selected() const {
    std::string out;
    for (int32_t g = 0; g < grid->GetGroupCount(); ++g) {
      if (g) out += '|';
      for (int32_t i = 0; i < grid->GetGroupItemCount(g); ++i)
        out += grid->IsItemSelected(R(g, i)) ? '1' : '0';
    }
    return out;
  }
  MTGLog* log = nullptr;
};

// One 100-unit item a line in a 100 x 300 view: the overscroll is clamp(100 x 1, 0, 180) = 100.
TEST_F(MTGInputTest, DragsStretchPastTheEndsAndFlingsStopElasticallyThenBounceBack) {
  Show(R"(ItemWidth="100" ItemHeight="100" TitleBarSize="20")", 100, 300, std::vector<int32_t>(20, 10));
  MTGContentPresenter* p = grid->GetPresenter();
  ASSERT_EQ(p->GetOverscroll(), 100);
  const double max = grid->GetMaxScrollOffset();
  // 50 units past the start, k = 6: g = -8.33, shown -8.33 x (1 + 91.67 / 100) = -15.97, set as -15.
  clock.Advance(1000);
  Press(50, 100);
  MoveTo(50, 150);
  EXPECT_EQ(grid->GetScrollOffset(), -15);
  MTGItemRef first = kMTGNullRef, last = kMTGNullRef;
  p->GetVisibleRange(&first, &last);
  EXPECT_EQ(first, R(0, kMTGTitlePart));
  clock.Advance(300);
  Release();
  EXPECT_TRUE(p->IsGliding());  // the bounce back: 15 units in min(0.3 + 0.015, 0.5) s
  EXPECT_NEAR(p->GetGlideDuration(), 0.315, 1e-12);
  Frames();
  EXPECT_EQ(grid->GetScrollOffset(), 0);
  // A throw towards the end: 50 units in 16 ms is 3125 units/s, limited to 30 x 100 = 3000, decelerating
  // at 2000. Its natural end lies far beyond max + 100, so it stops there, then bounces back to max.
  grid->ScrollTo(max - 1000, 1, 1);
  Settle();
  clock.Advance(1000);
  Press(50, 250);
  clock.Advance(16);
  MoveTo(50, 200);
  clock.Advance(16);
  MoveTo(50, 150);
  EXPECT_EQ(grid->GetScrollOffset(), max - 900);
  Release();
  EXPECT_TRUE(p->IsGliding());
  EXPECT_NEAR(p->GetGlideVelocity(), 3000, 1e-6);
  EXPECT_NEAR(p->GetGlideDuration(), (std::sqrt(3000.0 * 3000 - 4000 * 1000) - 3000) / -2000, 1e-9);
  double furthest = 0;
  Frames(400, [&](int) {
    furthest = std::max(furthest, grid->GetScrollOffset());
    ExpectRealisationMatchesView();
  });
  EXPECT_NEAR(furthest, max + 100, 1);
  EXPECT_LE(furthest, max + 100);
  EXPECT_EQ(grid->GetScrollOffset(), max);
  // A throw let go 0.2 s after its last move does not glide.
  clock.Advance(1000);
  Press(50, 100);
  clock.Advance(16);
  MoveTo(50, 150);
  clock.Advance(16);
  MoveTo(50, 200);
  const double held = grid->GetScrollOffset();
  clock.Advance(200);
  Release();
  EXPECT_FALSE(p->IsGliding());
  EXPECT_EQ(grid->GetScrollOffset(), held);
  // Without overscroll the drag clamps at the start.
  grid->SetOverscrollFactor(0);
  grid->ScrollTo(0, 1, 1);
  clock.Advance(1000);
  Press(50, 100);
  MoveTo(50, 200);
  EXPECT_EQ(grid->GetScrollOffset(), 0);
  Release();
}

TEST_F(MTGInputTest, OneWheelNotchGlidesOneStep) {
  Show(R"(ItemWidth="100" ItemHeight="100")", 100, 300, std::vector<int32_t>(5, 10));
  MTGContentPresenter* p = grid->GetPresenter();
  grid->ScrollTo(500, 1, 1);
  auto wheel = Make<MouseWheelEventArgs>(kEventMouseWheel, p, DPOINT{50, 50}, -120.0, 0, 0);
  p->OnMouseWheel(wheel.Get());
  // v = 2 x 100 / 0.6 = 333.33 units/s, a = -555.56: 100 units in 0.6 s.
  EXPECT_NEAR(p->GetGlideVelocity(), 1000.0 / 3, 1e-9);
  EXPECT_NEAR(p->GetGlideDeceleration(), -1000.0 / 1.8, 1e-9);
  Frames();
  EXPECT_EQ(grid->GetScrollOffset(), 600);
}

struct ClickCase {
  const char* what;
  const char* attributes;
  const char* selected;  // two groups of four
  MTGItemRef anchor;
  MTGItemRef item;  // null: the second group's title
  bool ctrl, shift;
  const char* log;
  const char* after;
};

TEST_F(MTGInputTest, ClicksSelectAsTheModeAndKeysSay) {
  const char* off = R"(ItemWidth="100" ItemHeight="100" TitleBarSize="20")";
  const char* strict = R"(ItemWidth="100" ItemHeight="100" TitleBarSize="20" NullSelect="false")";
  const char* on = R"(ItemWidth="100" ItemHeight="100" TitleBarSize="20" SelectMode="ToggleOn")";
  const ClickCase cases[] = {
      {"a plain click selects alone and raises the click after the focus", off, "1100|0000", kMTGNullRef,
       R(1, 2), false, false, "[ -0.0 -0.1 +1.2 ] F1.2 C1.2", "0000|0010"},
      {"shift extends from the anchor across groups", off, "0100|0000", R(0, 2), R(1, 1), false, true,
       "[ -0.1 +0.2 +0.3 +1.0 +1.1 ] F1.1 C1.1", "0011|1100"},
      {"shift without an anchor starts at the first item", off, "0000|0000", kMTGNullRef, R(0, 2), false,
       true, "[ +0.0 +0.1 +0.2 ] F0.2 C0.2", "1110|0000"},
      {"ctrl toggles", off, "0100|0000", R(0, 1), R(1, 3), true, false, "[ +1.3 ] F1.3 C1.3", "0100|0001"},
      {"ctrl on the only selected item with NullSelect off keeps it", strict, "0000|0100", R(1, 1), R(1, 1),
       true, false, "[ ] F1.1 C1.1", "0000|0100"},
      {"toggle-on click toggles", on, "1000|0000", R(0, 0), R(0, 3), false, false, "[ +0.3 ] F0.3 C0.3",
       "1001|0000"},
      {"toggle-on shift from an unselected anchor unselects", on, "0111|0000", R(0, 0), R(0, 2), false, true,
       "[ -0.1 -0.2 ] F0.2 C0.2", "0001|0000"},
      {"a title clears a toggle-off grid", off, "0110|1000", kMTGNullRef, kMTGNullRef, false, false,
       "[ -0.1 -0.2 -1.0 ]", "0000|0000"},
      {"a title keeps the last with NullSelect off", strict, "0110|1000", kMTGNullRef, kMTGNullRef, false,
       false, "[ -0.2 -0.1 ]", "0000|1000"},
  };
  for (const ClickCase& k : cases) {
    SCOPED_TRACE(k.what);
    Unwatch();
    Show(k.attributes, 400, 300, {4, 4});
    ASSERT_NE(grid, nullptr);
    Preselect(k.selected);
    grid->SetShiftAnchor(k.anchor);
    Watch();
    // Group 0: title 0..20, items 20..120; group 1: title 120..140, items 140..240.
    const double x = k.item == kMTGNullRef ? 50 : MTGRefItem(k.item) * 100 + 50;
    const double y = k.item == kMTGNullRef ? 130 : (MTGRefGroup(k.item) == 0 ? 70 : 190);
    clock.Advance(1000);
    screen.SetKeyState(plat::VK_CONTROL, k.ctrl);
    screen.SetKeyState(plat::VK_SHIFT, k.shift);
    Press(x, y);
    Release();
    screen.SetKeyState(plat::VK_CONTROL, false);
    screen.SetKeyState(plat::VK_SHIFT, false);
    EXPECT_EQ(log->text, k.log);
    EXPECT_EQ(Selected(), k.after);
  }
}

// Items 80 wide with 20 between them, 4 a line; the band reaches an item once it is e = 16 into it.
TEST_F(MTGInputTest, TheBandSelectsWhatItReachesIntoAndAddsOrTogglesWithTheKeys) {
  const char* band = R"(<Canvas><Separator id="band" Visible="false"/></Canvas><MTGContentPresenter/>)";
  const char* attributes =
      R"(ItemWidth="80" ItemHeight="100" ItemHSpace="20" TitleBarSize="20" SelectBox="band"
                              TouchScroll="Off")";
  const struct {
    const char* what;
    bool ctrl, shift;
    double toX, toY;
    const char* before;
    const char* after;
  } cases[] = {
      {"short of e selects nothing", false, false, 115, 200, "0000|0000", "0000|0000"},
      {"e into the next item selects it", false, false, 117, 60, "0000|0000", "0100|0000"},
      {"over two lines of two groups", false, false, 290, 200, "1000|0000", "0110|0110"},
      {"shift adds to what was selected", false, true, 117, 60, "0001|0000", "0101|0000"},
      {"ctrl toggles against what was selected", true, false, 290, 60, "0100|0000", "0010|0000"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Show(attributes, 400, 300, {4, 4}, band);
    ASSERT_NE(grid, nullptr);
    Preselect(k.before);
    Element* box = Named(grid->GetParentElement(), "band");
    ASSERT_NE(box, nullptr);
    clock.Advance(1000);
    screen.SetKeyState(plat::VK_CONTROL, k.ctrl);
    screen.SetKeyState(plat::VK_SHIFT, k.shift);
    Press(90, 40);  // the gap left of item 1
    MoveTo(k.toX, k.toY);
    EXPECT_EQ(grid->GetPresenter()->GetPointerState(), 4);
    EXPECT_EQ(box->GetVisible(), 1);
    EXPECT_EQ(box->GetCanvasLeft(), 90);
    EXPECT_EQ(box->GetWidth(), k.toX - 90);
    EXPECT_EQ(Selected(), k.after);
    Release();
    screen.SetKeyState(plat::VK_CONTROL, false);
    screen.SetKeyState(plat::VK_SHIFT, false);
    EXPECT_EQ(box->GetVisible(), 0);
    EXPECT_EQ(Selected(), k.after);
  }
}

// Holding the band 5 units from the bottom edge scrolls a sixth of a line a frame to the end, the band
// growing with the content under it; the clock stops at the end.
TEST_F(MTGInputTest, TheBandScrollsTheContentWhileHeldAtAnEdge) {
  const char* band = R"(<Canvas><Separator id="band" Visible="false"/></Canvas><MTGContentPresenter/>)";
  Show(
      R"(ItemWidth="80" ItemHeight="100" ItemHSpace="20" TitleBarSize="20" SelectBox="band" TouchScroll="Off")",
      400, 300, {8, 8, 8, 8}, band);
  ASSERT_NE(grid, nullptr);
  MTGContentPresenter* p = grid->GetPresenter();
  Press(90, 40);
  MoveTo(200, 295);
  EXPECT_EQ(p->GetPointerState(), 4);
  EXPECT_TRUE(p->IsAutoScrolling());
  Tick();
  Settle();
  EXPECT_NEAR(grid->GetScrollOffset(), 100.0 / 6, 1e-9);
  int frames = 0;
  for (; p->IsAutoScrolling() && frames < 100; ++frames) {
    Tick();
    Settle();
  }
  EXPECT_FALSE(p->IsAutoScrolling());
  EXPECT_EQ(frames, 35);
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), grid->GetMaxScrollOffset());
  EXPECT_EQ(Selected(), "01000100|01000100|01000100|01000100");
  Release();
  EXPECT_EQ(Selected(), "01000100|01000100|01000100|01000100");
}

// Accepts drops at gaps (not onto items); the application then moves the selected block, as the
// grid's customer would, and refreshes the moved items.
struct GapAcceptor : Object {
  int32_t queries = 0, drops = 0;
};

TEST_F(MTGInputTest, DroppedItemsGlideToTheirNewPlacesAndStaySelected) {
  Show(R"(ItemWidth="80" ItemHeight="100" ItemHSpace="20" TitleBarSize="20")", 400, 300, {8});
  MTGContentPresenter* p = grid->GetPresenter();
  grid->SelectItem(R(0, 2), 0);
  grid->SelectItem(R(0, 3), 0);
  Owned<GapAcceptor> acceptor(new GapAcceptor);
  grid->AddHandler(kEventQueryItemDrop, acceptor.Get(), [](Object* l, EventManager*, EventArgs* a) {
    auto* drop = static_cast<MultiTemplateGridDropEventArgs*>(a);
    ++static_cast<GapAcceptor*>(l)->queries;
    if (drop->GetState() == kMTGDropGapOwn) a->SetHandled(1);
  });
  grid->AddHandler(kEventItemDropped, acceptor.Get(), [](Object* l, EventManager*, EventArgs* a) {
    ++static_cast<GapAcceptor*>(l)->drops;
    a->SetHandled(1);
  });
  DragDropSession* session = DragSessionRegistry::Create(-1, grid, 0);
  ASSERT_NE(session, nullptr);
  // Over the gap before item 0 (the left half of its cell, between the title and the item).
  auto over = Make<DragDropEventArgs>(kEventDragDrop, p, DPOINT{5, 22}, -1, 0);
  over->SetPhase(kDragPhaseOver);
  over->SetSession(session);
  p->RaiseRoutedEvent(over.Get());
  EXPECT_EQ(p->GetDropMode(), 2);
  EXPECT_EQ(p->GetDropTarget(), R(0, 0));
  EXPECT_EQ(p->GetIndicatorState(), 2);
  Frames();
  // The line opens: items from the insertion point shift 12 units (0.15 x 80) towards the end.
  DRect slot;
  p->GetSlotRect(R(0, 1), &slot);
  EXPECT_NEAR(p->GetSlotElement(R(0, 1))->GetActualX(), slot.left + 12, 1e-9);
  const double old2 = p->GetSlotElement(R(0, 2))->GetActualX();
  auto drop = Make<DragDropEventArgs>(kEventDragDrop, p, DPOINT{5, 22}, -1, 0);
  drop->SetPhase(kDragPhaseDrop);
  drop->SetSession(session);
  p->RaiseRoutedEvent(drop.Get());
  session->Release();
  EXPECT_EQ(acceptor->drops, 1);
  EXPECT_EQ(Selected(), "11000000");  // the block, now at 0 and 1, stays selected
  Settle();
  // The slot now at 0 starts where item 2 was; the one at 2 where item 0 was.
  EXPECT_NEAR(p->GetSlotElement(R(0, 0))->GetActualX(), old2, 0.5);
  p->GetSlotRect(R(0, 2), &slot);
  EXPECT_LT(p->GetSlotElement(R(0, 2))->GetActualX(), slot.left);
  const int frames = Frames();
  EXPECT_LE(frames * 16, 450);  // every glide ends within about 0.43 s
  EXPECT_EQ(p->GetTransitionCount(), 0);
  for (int32_t i = 0; i < 8; ++i) {
    p->GetSlotRect(R(0, i), &slot);
    EXPECT_EQ(p->GetSlotElement(R(0, i))->GetActualX(), slot.left) << i;
    EXPECT_EQ(p->GetSlotElement(R(0, i))->GetActualY(), slot.top) << i;
  }
  grid->RemoveCallback(kEventQueryItemDrop, nullptr);
  grid->RemoveCallback(kEventItemDropped, nullptr);
}

// Two fingers on items (0, 1) and (1, 2) of two groups of four (the click table's geometry).
struct TwoFingerCase {
  const char* what;
  const char* attributes;
  const char* selected;
  DPOINT second;
  const char* after;
};

TEST_F(MTGInputTest, TwoFingersSelectOrToggleTheRangeBetweenTheirItems) {
  const char* base = R"(ItemWidth="100" ItemHeight="100" TitleBarSize="20" )";
  const TwoFingerCase cases[] = {
      {"toggle-off selects the range alone", "", "1000|0001", {250, 190}, "0111|1110"},
      {"toggle-on toggles the range", R"(SelectMode="ToggleOn")", "0100|0000", {250, 190}, "0011|1110"},
      {"toggle-on with NullSelect off toggles against the selection it started from",
       R"(SelectMode="ToggleOn" NullSelect="false")",
       "0100|0000",
       {250, 190},
       "0011|1110"},
      {"toggle-on with NullSelect off keeps one of a range it would empty",
       R"(SelectMode="ToggleOn" NullSelect="false")",
       "0111|1110",
       {250, 190},
       "0000|0010"},
      {"toggle-on with NullSelect on may empty it",
       R"(SelectMode="ToggleOn")",
       "0111|1110",
       {250, 190},
       "0000|0000"},
      {"nothing without multi-select", R"(MultiSelect="false")", "1000|0000", {250, 190}, "1000|0000"},
      {"nothing when a finger is on a title", "", "1000|0000", {250, 130}, "1000|0000"},
  };
  for (const TwoFingerCase& k : cases) {
    SCOPED_TRACE(k.what);
    Show(base + std::string(k.attributes), 400, 300, {4, 4});
    ASSERT_NE(grid, nullptr);
    Preselect(k.selected);
    MTGContentPresenter* p = grid->GetPresenter();
    auto args = Make<MultiSelectGestureEventArgs>(kEventMultiSelectGesture, p);
    args->AddTouchPoint({150, 70, 1});
    args->AddTouchPoint({k.second.x, k.second.y, 2});
    p->OnMultiSelectGesture(args.Get());
    EXPECT_EQ(Selected(), k.after);
  }
}

// The pinch's scale is relative to the item size when it began, limited by the maximum (the view's width
// for a vertical grid) and the minimum size.
TEST_F(MTGInputTest, PinchScalesTheItemsFromTheirSizeAtTheStartWithinTheLimits) {
  Show(R"(ItemWidth="100" ItemHeight="80" TitleBarSize="20")", 400, 300, {20});
  ASSERT_NE(grid, nullptr);
  grid->SetItemMinWidth(50);
  MTGContentPresenter* p = grid->GetPresenter();
  auto begin = Make<GestureTouchDataEventArgs>(kEventBeginGesture, p, kGestureZoom);
  p->OnBeginGesture(begin.Get());
  for (double scale : {1.5, 1.5}) {
    auto zoom = Make<ZoomGestureEventArgs>(kEventZoomGesture, p, scale);
    p->OnZoomGesture(zoom.Get());
  }
  EXPECT_DOUBLE_EQ(grid->GetItemWidth(), 150);
  EXPECT_DOUBLE_EQ(grid->GetItemHeight(), 120);
  auto wide = Make<ZoomGestureEventArgs>(kEventZoomGesture, p, 10.0);
  p->OnZoomGesture(wide.Get());
  EXPECT_DOUBLE_EQ(grid->GetItemWidth(), 400);
  auto narrow = Make<ZoomGestureEventArgs>(kEventZoomGesture, p, 0.1);
  p->OnZoomGesture(narrow.Get());
  EXPECT_DOUBLE_EQ(grid->GetItemWidth(), 50);
  EXPECT_DOUBLE_EQ(grid->GetItemHeight(), 40);
  auto end = Make<GestureTouchDataEventArgs>(kEventEndGesture, p, kGestureZoom);
  p->OnEndGesture(end.Get());
  Settle();
  EXPECT_EQ(p->GetLineItemCount(), 8);
}

// Doubling the item width with MoveItemAnimation turns four items a line into two: each shown item
// starts on its old rectangle and glides to its new one in about 0.43 s.
TEST_F(MTGInputTest, ItemsGlideFromTheirOldPlacesWhenTheLayoutChanges) {
  Show(R"(ItemWidth="100" ItemHeight="100" TitleBarSize="20" MoveItemAnimation="true")", 400, 300, {12});
  ASSERT_NE(grid, nullptr);
  MTGContentPresenter* p = grid->GetPresenter();
  grid->SetItemWidth(200);
  Settle();
  struct Place {
    MTGItemRef item;
    double x, y, w;
  };
  for (const Place& k :
       {Place{R(0, 1), 100, 20, 100}, Place{R(0, 4), 0, 120, 100}, Place{R(0, 5), 100, 120, 100}}) {
    Element* e = p->GetSlotElement(k.item);
    ASSERT_NE(e, nullptr) << RefText(k.item);
    EXPECT_NEAR(e->GetActualX(), k.x, 1e-6) << RefText(k.item);
    EXPECT_NEAR(e->GetActualY(), k.y, 1e-6) << RefText(k.item);
    EXPECT_NEAR(e->GetActualWidth(), k.w, 1e-6) << RefText(k.item);
  }
  const int frames = Frames();
  EXPECT_GE(frames, 20);
  EXPECT_LE(frames, 28);
  EXPECT_EQ(p->GetTransitionCount(), 0);
  for (const Place& k : {Place{R(0, 1), 200, 20, 200}, Place{R(0, 4), 0, 220, 200}}) {
    Element* e = p->GetSlotElement(k.item);
    ASSERT_NE(e, nullptr) << RefText(k.item);
    EXPECT_DOUBLE_EQ(e->GetActualX(), k.x) << RefText(k.item);
    EXPECT_DOUBLE_EQ(e->GetActualY(), k.y) << RefText(k.item);
    EXPECT_DOUBLE_EQ(e->GetActualWidth(), k.w) << RefText(k.item);
  }
}

// Answers every hover query with its mode, a widening of 0.1 on each side and half a second of delay;
// logs the items asked about.
struct HoverAnswer : Object {
  int32_t mode = 1;
  std::string asked;
};

// Items 100 x 100 side by side under a 20-unit title: item (0, i) spans x 100 i .. 100 i + 100, y 20 .. 120.
TEST_F(MTGInputTest, HoveredItemsWidenAfterTheDelayAndKeepThePointerInTheirWidenedRectangle) {
  Show(R"(ItemWidth="100" ItemHeight="100" TitleBarSize="20")", 400, 300, {4});
  ASSERT_NE(grid, nullptr);
  MTGContentPresenter* p = grid->GetPresenter();
  Owned<HoverAnswer> answer(new HoverAnswer);
  grid->AddHandler(kEventQueryItemMouseOver, answer.Get(), [](Object* l, EventManager*, EventArgs* a) {
    auto* q = static_cast<MultiTemplateGridQueryMouseOverEventArgs*>(a);
    auto* h = static_cast<HoverAnswer*>(l);
    h->asked += (h->asked.empty() ? "" : " ") + RefText(q->GetItemRef());
    q->SetMode(h->mode);
    q->SetExtents(0.1, 0.1, 0.1, 0.1);
    q->SetDelay(0.5);
    a->SetHandled(1);
  });
  auto ticks = [&](int n) {
    for (int k = 0; k < n; ++k) {
      Tick();
      Settle();
    }
  };
  double w[4] = {};
  MoveTo(150, 70);
  Idle();
  EXPECT_EQ(answer->asked, "0.1");
  ticks(25);  // 0.4 s: still waiting
  EXPECT_EQ(p->GetWidening(R(0, 1), w), 0);
  ticks(10);
  EXPECT_EQ(p->GetWidening(R(0, 1), w), 1);
  Frames();
  ASSERT_EQ(p->GetWidening(R(0, 1), w), 1);
  EXPECT_DOUBLE_EQ(w[0], 0.1);
  EXPECT_DOUBLE_EQ(w[3], 0.1);
  Element* e = p->GetSlotElement(R(0, 1));
  ASSERT_NE(e, nullptr);
  EXPECT_DOUBLE_EQ(e->GetActualX(), 90);
  EXPECT_DOUBLE_EQ(e->GetActualWidth(), 120);

  // 5 units into the next item's slot but inside the widened rectangle: still the same item.
  answer->asked.clear();
  MoveTo(205, 70);
  Idle();
  EXPECT_EQ(answer->asked, "0.1");
  // Further in, the next item: the first relaxes at once, the second waits its own delay.
  answer->asked.clear();
  MoveTo(250, 70);
  Idle();
  EXPECT_EQ(answer->asked, "0.2");
  ticks(2);
  ASSERT_EQ(p->GetWidening(R(0, 1), w), 1);
  EXPECT_LT(w[0], 0.1);
  ticks(23);
  EXPECT_EQ(p->GetWidening(R(0, 1), w), 0);
  EXPECT_EQ(p->GetWidening(R(0, 2), w), 0);
  ticks(10);
  Frames();
  ASSERT_EQ(p->GetWidening(R(0, 2), w), 1);
  EXPECT_DOUBLE_EQ(w[1], 0.1);

  // A query answered with mode 0 clears the indicator: the widening relaxes back to nothing.
  answer->mode = 0;
  MoveTo(350, 70);
  Idle();
  Frames();
  EXPECT_EQ(p->GetIndicatorState(), 0);
  EXPECT_EQ(p->GetTransitionCount(), 0);
  EXPECT_DOUBLE_EQ(p->GetSlotElement(R(0, 2))->GetActualWidth(), 100);
  grid->RemoveCallback(kEventQueryItemMouseOver, nullptr);
}

// Logs the drop queries ("Q" and the state asked) and drops ("D" and the code), accepting gaps from
// elsewhere; counts the hover queries.
struct DropLog : Object {
  void Add(char kind, EventArgs* a) {
    const int32_t state = static_cast<MultiTemplateGridDropEventArgs*>(a)->GetState();
    text += (text.empty() ? "" : " ") + std::string(1, kind) + std::to_string(state);
    if (state == kMTGDropGapForeign || kind == 'D') a->SetHandled(1);
  }
  std::string text;
  int32_t hovers = 0;
};

// A system drag from outside the application: enter, over a line (no item takes it, so the gap does),
// the drop, with hover queries held back while it is over the grid.
TEST_F(MTGInputTest, SystemDragsFromElsewhereOpenAGapAndDropThereWithoutHover) {
  Show(R"(ItemWidth="100" ItemHeight="100" TitleBarSize="20")", 400, 300, {4, 4});
  ASSERT_NE(grid, nullptr);
  MTGContentPresenter* p = grid->GetPresenter();
  Owned<DropLog> log(new DropLog);
  grid->AddHandler(kEventQueryItemDrop, log.Get(),
                   [](Object* l, EventManager*, EventArgs* a) { static_cast<DropLog*>(l)->Add('Q', a); });
  grid->AddHandler(kEventItemDropped, log.Get(),
                   [](Object* l, EventManager*, EventArgs* a) { static_cast<DropLog*>(l)->Add('D', a); });
  grid->AddHandler(kEventQueryItemMouseOver, log.Get(),
                   [](Object* l, EventManager*, EventArgs*) { ++static_cast<DropLog*>(l)->hovers; });
  auto phase = [&](int32_t which, DPOINT at) {
    auto args =
        Make<SystemDragDropInEventArgs>(kEventSystemDragDropIn, p, nullptr, at, which, nullptr, nullptr);
    grid->OnSystemDragDropIn(args.Get());
    Settle();
  };
  phase(kSystemDropEnter, {150, 70});
  EXPECT_EQ(log->text, "Q0");
  EXPECT_EQ(p->IsSystemDragOver(), 1);
  phase(kSystemDropOver, {150, 70});
  EXPECT_EQ(log->text, "Q0 Q5 Q2");
  EXPECT_EQ(p->GetIndicatorState(), 2);
  MoveTo(150, 70);
  Idle();
  EXPECT_EQ(log->hovers, 0);
  phase(kSystemDropDrop, {150, 70});
  EXPECT_EQ(log->text, "Q0 Q5 Q2 D5");
  EXPECT_EQ(p->IsSystemDragOver(), 0);
  EXPECT_EQ(p->GetIndicatorState(), 0);
  MoveTo(160, 70);
  Idle();
  EXPECT_EQ(log->hovers, 1);
  for (EventId id : {kEventQueryItemDrop, kEventItemDropped, kEventQueryItemMouseOver})
    grid->RemoveCallback(id, nullptr);
}

TEST_F(MTGInputTest, WallTiltsWithTheDragAndStraightensHalfASecondAfterIt) {
  const char* wall = R"(
      <MTGContentPresenter><MTGContentPresenter.RenderTransform><TransformGroup>
        <ScaleTransform id="ST" ScaleX="1" ScaleY="1"/>
        <PerspectiveTransform id="PT" EyeDist="800" Angle="0"/>
      </TransformGroup></MTGContentPresenter.RenderTransform></MTGContentPresenter>)";
  Show(R"(ItemWidth="100" ItemHeight="100" DisplayMode="3DWall")", 400, 300, std::vector<int32_t>(10, 20),
       wall);
  ASSERT_NE(grid, nullptr);
  MTGContentPresenter* p = grid->GetPresenter();
  ASSERT_NE(p, nullptr);
  ASSERT_NEAR(p->TiltLimit(), 62.85714285714286, 1e-9);
  clock.Advance(1000);
  Press(200, 200);
  clock.Advance(16);
  MoveTo(200, 170);  // w = 30: the wall's target moves 54 units, the tilt steps atan2(30, 300)
  const double step = std::atan2(30.0, 300) * -180 / 3.1415926;
  EXPECT_NEAR(p->GetTiltTarget(), step, 1e-9);
  // 0.32 s: the tilt eases towards its target and the wall glides towards 54, both monotonically.
  double angle = 0, offset = 0;
  for (int n = 0; n < 20; ++n) {
    clock.Advance(16);
    if (host.FireFrameTimer()) host.RunUntilIdle();
    Settle();
    EXPECT_LE(p->GetWallAngle(), angle);
    EXPECT_GE(grid->GetScrollOffset(), offset);
    angle = p->GetWallAngle();
    offset = grid->GetScrollOffset();
  }
  EXPECT_LT(angle, step / 2);
  EXPECT_GE(angle, step);
  EXPECT_GT(offset, 54 * 0.8);
  Release();
  Frames();  // half a second after the last move the wall straightens at 20 degrees a second
  EXPECT_EQ(p->GetWallAngle(), 0);
  EXPECT_FALSE(p->IsGliding());  // straightening ends the glide too
  EXPECT_NEAR(grid->GetScrollOffset(), 54, 1);
  // Long drags take the target at most 150 units past the end.
  for (int n = 0; n < 20; ++n) {
    clock.Advance(16);
    Press(200, 290);
    clock.Advance(16);
    MoveTo(200, 10);
    screen.ReleaseButton(0);
    screen.PumpEvents();
  }
  Settle();
  Frames(2000);
  const double max = grid->GetMaxScrollOffset();
  EXPECT_GT(grid->GetScrollOffset(), max);
  EXPECT_LE(grid->GetScrollOffset(), max + 150 + 1e-9);
  EXPECT_EQ(p->GetWallAngle(), 0);
  // A wheel notch zooms the wall by 0.2, which widens the tilt limit.
  auto wheel = Make<MouseWheelEventArgs>(kEventMouseWheel, p, DPOINT{50, 50}, 120.0, 0, 0);
  p->OnMouseWheel(wheel.Get());
  EXPECT_NEAR(p->GetScaleTarget(), 1.2, 1e-12);
  for (int n = 0; n < 300; ++n) {
    clock.Advance(16);
    if (host.FireFrameTimer()) host.RunUntilIdle();
  }
  EXPECT_NEAR(p->GetWallScale(), 1.2, 1e-3);
  EXPECT_NEAR(p->TiltLimit(), 50 + 30 * 0.95 / 1.75, 0.02);
}

// ---- The screen ----

// Group g of the screen holds (g x 37) mod 23 + 1 thumbnails; group 2 is collapsed.
// Keys move the current item through the lines of the expanded, non-empty groups. Three 100-unit items a
// line in a 300 x 300 view; groups of 5, 4 (collapsed), 0 and 2: lines [0.0 0.1 0.2] [0.3 0.4] [3.0 3.1].
struct KeyCase {
  const char* what;
  uint32_t vk;
  bool ctrl, shift;
  MTGItemRef from;  // the current item, also the Shift anchor
  MTGItemRef to;    // the current item afterwards
  const char* after;
};

TEST_F(MTGInputTest, KeysMoveThroughTheShownLinesAndSelectAsTheModifiersSay) {
  const KeyCase cases[] = {
      {"down keeps the column", plat::VK_DOWN, false, false, R(0, 1), R(0, 4), "00001|0000||00"},
      {"down to a short line takes its last item", plat::VK_DOWN, false, false, R(0, 2), R(0, 4),
       "00001|0000||00"},
      {"down skips collapsed and empty groups", plat::VK_DOWN, false, false, R(0, 4), R(3, 1),
       "00000|0000||01"},
      {"down on the last line does nothing", plat::VK_DOWN, false, false, R(3, 1), R(3, 1), "00000|0000||00"},
      {"up goes back over the skipped groups", plat::VK_UP, false, false, R(3, 0), R(0, 3), "00010|0000||00"},
      {"right steps to the next shown item", plat::VK_RIGHT, false, false, R(0, 4), R(3, 0),
       "00000|0000||10"},
      {"left before the first item does nothing", plat::VK_LEFT, false, false, R(0, 0), R(0, 0),
       "00000|0000||00"},
      {"home", plat::VK_HOME, false, false, R(3, 1), R(0, 0), "10000|0000||00"},
      {"end", plat::VK_END, false, false, R(0, 0), R(3, 1), "00000|0000||01"},
      {"page down moves by the three lines a page holds", plat::VK_NEXT, false, false, R(0, 1), R(3, 1),
       "00000|0000||01"},
      {"without a current item any move goes to the first", plat::VK_LEFT, false, false, kMTGNullRef, R(0, 0),
       "10000|0000||00"},
      {"shift selects from the anchor", plat::VK_DOWN, false, true, R(0, 0), R(0, 3), "11110|0000||00"},
      {"ctrl moves without selecting", plat::VK_DOWN, true, false, R(0, 0), R(0, 3), "00000|0000||00"},
      {"space toggles the current item", plat::VK_SPACE, false, false, R(0, 2), R(0, 2), "00100|0000||00"},
      {"ctrl+a selects everything", 'A', true, false, R(0, 2), R(0, 2), "11111|1111||11"},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.what);
    Show(R"(ItemWidth="100" ItemHeight="100" TitleBarSize="20")", 300, 300, {5, 4, 0, 2});
    ASSERT_NE(grid, nullptr);
    grid->SetGroupExpanded(1, 0);
    grid->SetCurrentItem(k.from);
    grid->SetShiftAnchor(k.from);
    Settle();
    grid->SetFocusable(1);
    GetApplication()->SetFocusedElement(grid);
    Settle();
    if (k.ctrl) screen.KeyDown(plat::VK_CONTROL);
    if (k.shift) screen.KeyDown(plat::VK_SHIFT);
    screen.KeyDown(k.vk);
    screen.KeyUp(k.vk);
    if (k.shift) screen.KeyUp(plat::VK_SHIFT);
    if (k.ctrl) screen.KeyUp(plat::VK_CONTROL);
    screen.PumpEvents();
    Idle();
    Settle();
    Frames();
    EXPECT_EQ(grid->GetCurrentItem(), k.to) << RefText(grid->GetCurrentItem());
    EXPECT_EQ(Selected(), k.after);
  }
}

// The end key scrolls the last item into view with a glide; held keys speed up to two lines a message
// after 25 repeats, and a fresh press starts again at one.
TEST_F(MTGInputTest, KeysScrollTheTargetIntoViewAndRepeatsSpeedUp) {
  Show(R"(ItemWidth="100" ItemHeight="100" TitleBarSize="20")", 300, 300, {5, 4, 0, 2});
  ASSERT_NE(grid, nullptr);
  grid->SetGroupExpanded(1, 0);
  grid->SetCurrentItem(R(0, 0));
  Settle();
  MTGContentPresenter* p = grid->GetPresenter();
  auto send = [&](uint32_t vk, bool repeat) {
    auto args = Make<KeyEventArgs>(kEventKeyDown, p, vk, repeat ? (int64_t{1} << 30) | 1 : 1);
    p->OnKeyDown(args.Get());
    EXPECT_TRUE(args->GetHandled());
    Settle();
  };
  send(plat::VK_END, false);
  EXPECT_TRUE(p->IsGliding());
  EXPECT_GT(Frames(), 1);
  // Titles 4 x 20 and three lines of 100 in a 300 view.
  EXPECT_DOUBLE_EQ(grid->GetMaxScrollOffset(), 80);
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 80);

  Show(R"(ItemWidth="100" ItemHeight="100" TitleBarSize="20")", 300, 300, {90});
  ASSERT_NE(grid, nullptr);
  grid->SetCurrentItem(R(0, 0));
  Settle();
  p = grid->GetPresenter();
  send(plat::VK_DOWN, false);
  EXPECT_EQ(grid->GetCurrentItem(), R(0, 3));
  for (int k = 0; k < 24; ++k) send(plat::VK_DOWN, true);
  EXPECT_EQ(grid->GetCurrentItem(), R(0, 75));
  send(plat::VK_DOWN, true);
  EXPECT_EQ(grid->GetCurrentItem(), R(0, 81));
  send(plat::VK_DOWN, false);
  EXPECT_EQ(grid->GetCurrentItem(), R(0, 84));
  Frames();
  DRect r;
  p->GetSlotRect(R(0, 84), &r);
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.bottom, 300);
}

std::vector<int32_t> ScreenGroups() {
  std::vector<int32_t> counts;
  for (int32_t g = 0; g < 100; ++g) counts.push_back((g * 37) % 23 + 1);
  return counts;
}

class MTGScreenTest : public MTGInputTest {
 protected:
  void SetUp() override {
    MTGInputTest::SetUp();
    RenderThread::SetDeviceFactory([]() -> IRenderDevice* { return new SoftwareRenderDevice; });
    UiWindowTest::TearDown();
    UiWindowTest::SetUp();
  }
  void TearDown() override {
    Unwatch();
    Drop();
    for (auto& each : windows) Object::Dispose(each.Detach());
    windows.clear();
    RenderThread::SetDeviceFactory(nullptr);
    MTGInputTest::TearDown();
  }
  Window* ShowScreen() {
    MarkupFileLoader loader;
    Element* root = nullptr;
    EXPECT_EQ(loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("grouped-grid.xml")), &root), 1)
        << loader.GetError();
    if (!root) return nullptr;
    Window* w = NewWindow(480, 320);
    w->SetContent(root, 1);
    root->Release();
    grid = dynamic_cast<MultiTemplateGrid*>(Named(root, "grid"));
    if (!grid) return nullptr;
    data.counts = ScreenGroups();
    customizer.logging = false;
    grid->SetItemCustomizer(static_cast<IMTGDataItemUICustomize*>(&customizer));
    grid->SetDataSource(&data);
    grid->SetGroupExpanded(2, 0);
    Settle();
    return w;
  }
  // The software device's frames are drawn by DrawFrames: the clocks tick here, not through the pump.
  void Idle() override {}
  void Tick() override {
    clock.Advance(16);
    app->TickClocks();
  }
  // A frame drawn after `ms` more milliseconds of the clock.
  std::vector<uint8_t> FrameAfter(Window* w, int ms) {
    for (int t = 0; t < ms; t += 16) {
      Tick();
      Settle();
    }
    DrawFrames(app);
    return Capture(w);
  }
};

TEST_F(MTGScreenTest, ScreenMatchesItsGoldenPicture) {
  Window* w = ShowScreen();
  ASSERT_NE(grid, nullptr);
  grid->ScrollTo(333, 1, 1);
  Ref<ScrollBar> bar = Adopt(grid->GetScrollBar());
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetMaximum(), grid->GetMaxScrollOffset());
  EXPECT_EQ(bar->GetValue(), 333);
  DrawFrames(app);
  const std::vector<uint8_t> px = Capture(w);
  ASSERT_EQ(px.size(), size_t(480) * 320 * 4);
  const std::vector<uint8_t> golden = ReadGolden("grouped-grid.png", 480, 320, &px);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(MaxChannelDifference(px, golden), 0);
}

// Three rows of four frames, each at half size: a fling up the grid, the reorder glide after a drop
// of two thumbnails at the front of their group, and the wall tilting under a drag.
TEST_F(MTGScreenTest, FrameSequencesForTheContactSheet) {
  const char* out = std::getenv("LUMETRIX_CAPTURE_DIR");
  if (!out) GTEST_SKIP() << "LUMETRIX_CAPTURE_DIR not set";
  constexpr int kW = 480, kH = 320, kCols = 4, kRows = 3;
  std::vector<uint8_t> sheet(size_t(kW / 2) * kCols * (kH / 2) * kRows * 4, 0);
  auto place = [&](const std::vector<uint8_t>& px, int row, int col) {
    if (px.size() != size_t(kW) * kH * 4) return;
    for (int y = 0; y < kH / 2; ++y)
      for (int x = 0; x < kW / 2; ++x)
        for (int c = 0; c < 4; ++c) {
          int sum = 0;
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) sum += px[(size_t(2 * y + dy) * kW + size_t(2 * x + dx)) * 4 + c];
          sheet[((size_t(row) * (kH / 2) + y) * (kW / 2) * kCols + size_t(col) * (kW / 2) + x) * 4 + c] =
              static_cast<uint8_t>(sum / 4);
        }
  };
  // Fling: a quick throw up from offset 0.
  Window* w = ShowScreen();
  ASSERT_NE(grid, nullptr);
  clock.Advance(1000);
  Press(200, 250);
  clock.Advance(16);
  MoveTo(200, 210);
  clock.Advance(16);
  MoveTo(200, 170);
  Release();
  for (int col = 0; col < kCols; ++col) place(FrameAfter(w, col == 0 ? 0 : 160), 0, col);
  Frames(2000);
  // Reorder: thumbnails 2 and 3 of group 1 dropped before its thumbnail 0.
  grid->ScrollTo(80, 1, 1);
  Settle();
  MTGContentPresenter* p = grid->GetPresenter();
  grid->SelectItem(R(1, 2), 0);
  grid->SelectItem(R(1, 3), 0);
  grid->TakeSelectionSnapshot();
  p->AnimateReorder(R(1, 0));
  grid->DropSelectionSnapshot();
  for (int col = 0; col < kCols; ++col) place(FrameAfter(w, col == 0 ? 16 : 96), 1, col);
  Frames();
  Drop();
  for (auto& each : windows) Object::Dispose(each.Detach());
  windows.clear();
  // The wall: the screen's grid in DisplayMode 1 with a tilt and a zoom part.
  const std::string wall =
      R"(
      <MTGContentPresenter><MTGContentPresenter.RenderTransform><TransformGroup>
        <ScaleTransform id="ST" ScaleX="0.8" ScaleY="0.8" CenterX="240" CenterY="160"/>
        <PerspectiveTransform id="PT" EyeDist="600" Angle="0" CenterX="240" CenterY="160"/>
      </TransformGroup></MTGContentPresenter.RenderTransform></MTGContentPresenter>)";
  Show(R"(ItemWidth="88" ItemHeight="66" ItemHSpace="6" ItemVSpace="6" TitleBarSize="24" GroupSpace="8"
          ItemLayoutAlign="Center" DisplayMode="3DWall")",
       kW, kH, ScreenGroups(), wall);
  ASSERT_NE(grid, nullptr);
  w = windows.back().Get();
  clock.Advance(1000);
  Press(240, 300);
  for (int n = 0; n < 6; ++n) {
    clock.Advance(16);
    MoveTo(240, 300 - 40 * (n + 1));
  }
  for (int col = 0; col < kCols; ++col) place(FrameAfter(w, col == 0 ? 16 : 240), 2, col);
  Release();
  plat::WritePng(std::string(out) + "/ui-grouped-grid-contact-sheet.png", kW / 2 * kCols, kH / 2 * kRows,
                 sheet.data(), kW / 2 * kCols * 4);
}

}  // namespace
}  // namespace uiwin
