// The grouped grid: its data store's flags and notifications as one table of cases, the customiser
// calls and the event arguments; the element from markup, its layout and realisation over 100 groups of
// 100 thumbnails, sticky titles and collapsed groups; scrolling, selection by pointer and keys, and the
// item transitions, all on the headless bench with the manual clock.

#include <functional>
#include <string>

#include "ui/items/MTGEventArgs.h"
#include "ui/items/MultiTemplateGridData.h"
#include "ui/items/tests/ItemsFixture.h"
#include "ui/window/tests/UiWindowFixture.h"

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

// Answers only the interfaces it is told to; logs the calls as "BI0.3", "UT2", "XG1" (Bind, Update,
// unbind X; Item, Title, Group).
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
  int32_t UpdateItem(MultiTemplateGridData*, MTGItemRef r, Element*) override {
    return Log("UI" + RefText(r));
  }
  int32_t BindItem(MultiTemplateGridData*, MTGItemRef r, Element*) override { return Log("BI" + RefText(r)); }
  int32_t UnbindItem(MultiTemplateGridData*, MTGItemRef r, Element*) override {
    return Log("XI" + RefText(r));
  }
  int32_t UpdateTitle(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log("UT" + std::to_string(g));
  }
  int32_t BindTitle(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log("BT" + std::to_string(g));
  }
  int32_t UnbindTitle(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log("XT" + std::to_string(g));
  }
  int32_t UpdateGroup(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log("UG" + std::to_string(g));
  }
  int32_t BindGroup(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log("BG" + std::to_string(g));
  }
  int32_t UnbindGroup(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log("XG" + std::to_string(g));
  }
  int32_t Log(const std::string& s) {
    log += log.empty() ? s : " " + s;
    return 1;
  }
  std::string log;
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

}  // namespace
}  // namespace uiwin
