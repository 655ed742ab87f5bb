// The grouped grid: its data store's flags and notifications as one table of cases, the customiser
// calls and the event arguments; the element from markup, its layout and realisation over 100 groups of
// 100 thumbnails, sticky titles and collapsed groups; scrolling, selection by pointer and keys, and the
// item transitions, all on the headless bench with the manual clock.

#include <functional>
#include <string>

#include "ui/items/MTGEventArgs.h"
#include "ui/items/MultiTemplateGrid.h"
#include "ui/items/MultiTemplateGridData.h"
#include "ui/items/tests/ItemsFixture.h"
#include "ui/markup/tests/MarkupFixture.h"

namespace uiwin {
namespace {

// ---- Data store ----

std::string RefText(MTGItemRef r) {
  return std::to_string(MTGRefGroup(r)) + "." + std::to_string(MTGRefItem(r));
}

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

// Answers only the interfaces it is told to; counts the calls by kind (0 item, 1 title, 2 group) and,
// when logging, logs them as "BI0.3", "UT2", "XG1" (Bind, Update, unbind X; Item, Title, Group). Item
// elements are coloured by their reference, titles a fixed grey.
class PartCustomizer : public IMTGDataItemUICustomize,
                       public IMTGDataItemTitleCustomize,
                       public IMTGDataItemGroupCustomize {
 public:
  PartCustomizer(bool items, bool titles, bool groups) : items_(items), titles_(titles), groups_(groups) {}
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (items_ && iid == IID_IMTGDataItemUICustomize) {
      *out = static_cast<IMTGDataItemUICustomize*>(this);
    } else if (titles_ && iid == IID_IMTGDataItemTitleCustomize) {
      *out = static_cast<IMTGDataItemTitleCustomize*>(this);
    } else if (groups_ && iid == IID_IMTGDataItemGroupCustomize) {
      *out = static_cast<IMTGDataItemGroupCustomize*>(this);
    } else {
      return plat::E_NOINTERFACE;
    }
    ++refs;
    return plat::S_OK;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
  uint32_t Release() override { return static_cast<uint32_t>(--refs); }
  int32_t UpdateItem(MultiTemplateGridData*, MTGItemRef r, Element* e) override {
    if (e) e->SetBkColor(ItemColour(MTGRefGroup(r) * 100 + MTGRefItem(r)));
    return Log(0, 'U', "I" + RefText(r));
  }
  int32_t BindItem(MultiTemplateGridData*, MTGItemRef r, Element*) override {
    return Log(0, 'B', "I" + RefText(r));
  }
  int32_t UnbindItem(MultiTemplateGridData*, MTGItemRef r, Element*) override {
    return Log(0, 'X', "I" + RefText(r));
  }
  int32_t UpdateTitle(MultiTemplateGridData*, int32_t g, Element* e) override {
    if (e) e->SetBkColor(0xFF506070);
    return Log(1, 'U', "T" + std::to_string(g));
  }
  int32_t BindTitle(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log(1, 'B', "T" + std::to_string(g));
  }
  int32_t UnbindTitle(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log(1, 'X', "T" + std::to_string(g));
  }
  int32_t UpdateGroup(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log(2, 'U', "G" + std::to_string(g));
  }
  int32_t BindGroup(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log(2, 'B', "G" + std::to_string(g));
  }
  int32_t UnbindGroup(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log(2, 'X', "G" + std::to_string(g));
  }
  int32_t Log(int kind, char what, const std::string& s) {
    if (what == 'B') ++binds[kind];
    if (what == 'X') ++unbinds[kind];
    if (logging) log += (log.empty() ? std::string() : std::string(" ")) + what + s;
    return 1;
  }
  void Reset() {
    log.clear();
    for (int k = 0; k < 3; ++k) binds[k] = unbinds[k] = 0;
  }
  std::string log;
  bool logging = true;
  int32_t binds[3] = {0, 0, 0}, unbinds[3] = {0, 0, 0};
  int32_t refs = 1;

 private:
  bool items_, titles_, groups_;
};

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
                          std::vector<int32_t> groups, const std::string& around = "") {
    Drop();
    customizer.Reset();
    customizer.logging = false;
    const std::string text =
        R"(<OverlayPanel BkColor="#FF202830"><OverlayPanel.Resources>)"
        R"(<DataTemplate Key="cell"><Separator/></DataTemplate>)"
        R"(<DataTemplate Key="title"><Separator/></DataTemplate>)"
        R"(<DataTemplate Key="band"><Separator/></DataTemplate></OverlayPanel.Resources>)" +
        around + R"(<MultiTemplateGrid id="g" ItemTemplate="cell" TitleTemplate="title" )" + attributes +
        "/></OverlayPanel>";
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

}  // namespace
}  // namespace uiwin
