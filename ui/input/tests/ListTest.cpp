// The multi-column list's data container: its flags and notifications as one table of cases, the row
// count and reloading.

#include <functional>
#include <string>

#include "ui/input/list/ListCtrlDataContainer.h"
#include "ui/items/tests/ItemsFixture.h"

namespace uiwin {
namespace {

// ---- Data container ----

// Logs every notification: "+i" selected, "-i" deselected, "Ir"/"Rr" row inserted and removed, "Ic"/"Rc"
// column inserted and removed ("c" prefix), "Z<old>" reset, "Er" row brought into view. Like the list it
// keeps the cell count in step with rows and columns.
class LogContainer : public ListCtrlDataContainer {
 public:
  void OnItemSelected(int32_t i) override { Add("+" + std::to_string(i)); }
  void OnItemDeselected(int32_t i) override { Add("-" + std::to_string(i)); }
  void OnRowInserted(int32_t r) override {
    Add("I" + std::to_string(r));
    SetItemCount(GetItemCount() + GetColumnCount());
  }
  void OnRowRemoved(int32_t r) override {
    Add("R" + std::to_string(r));
    SetItemCount(GetItemCount() - GetColumnCount());
  }
  void OnColumnInserted(int32_t c) override {
    Add("Ic" + std::to_string(c));
    const int32_t rows = GetColumnCount() > 0 ? GetItemCount() / GetColumnCount() : 0;
    SetItemCount(GetItemCount() + rows);
    SetColumnCount(GetColumnCount() + 1);
  }
  void OnColumnRemoved(int32_t c) override {
    Add("Rc" + std::to_string(c));
    SetItemCount(GetItemCount() - GetItemCount() / GetColumnCount());
    SetColumnCount(GetColumnCount() - 1);
  }
  void OnItemsReset(int32_t old) override { Add("Z" + std::to_string(old)); }
  int32_t EnsureRowVisible(int32_t r) override {
    Add("E" + std::to_string(r));
    return 0;
  }
  void Add(const std::string& s) { log += log.empty() ? s : " " + s; }
  std::string Flags() const {
    std::string out;
    for (int32_t i = 0; i < GetItemCount(); ++i) out += IsItemSelected(i) ? '1' : '0';
    return out;
  }
  std::string log;
};

struct ContainerCase {
  const char* what;
  int32_t cells, columns;
  const char* selected;  // the flags before the step, '1' selected
  std::function<void(LogContainer*)> step;
  const char* log;    // notifications of the step
  const char* flags;  // the flags after it
};

TEST(ListDataContainerTest, FlagsAndNotificationsFollowEachOperation) {
  const ContainerCase cases[] = {
      {"exclusive row select re-raises its cells and brings the row into view", 6, 3, "000111",
       [](LogContainer* c) { c->SelectRow(1, 1); }, "-0 -1 -2 +3 +4 +5 E1", "000111"},
      {"additive row select raises only the row", 6, 3, "100000", [](LogContainer* c) { c->SelectRow(1, 0); },
       "+3 +4 +5", "100111"},
      {"a row past the cells selects nothing", 7, 3, "0000000", [](LogContainer* c) { c->SelectRow(2, 0); },
       "+6", "0000001"},
      {"exclusive select of the only selected cell raises nothing", 6, 3, "000010",
       [](LogContainer* c) { c->SelectItem(4, 1); }, "", "000010"},
      {"deselect with inverse", 4, 2, "0100", [](LogContainer* c) { c->DeselectItem(1, 1); }, "+0 +2 +3 -1",
       "1011"},
      {"deselect a row whatever its state", 6, 3, "010110", [](LogContainer* c) { c->DeselectRow(1); },
       "-3 -4 -5", "010000"},
      {"select a column", 6, 3, "100001", [](LogContainer* c) { c->SelectColumn(1); }, "-0 +1 -2 -3 +4 -5",
       "010010"},
      {"toggle a row", 6, 3, "000101", [](LogContainer* c) { c->ToggleRow(1); }, "-3 +4 -5", "000010"},
      {"select all skips the selected", 3, 1, "010", [](LogContainer* c) { c->SelectAll(); }, "+0 +2", "111"},
      {"insert row 2 of 2 appends a clear row", 6, 3, "111111", [](LogContainer* c) { c->InsertRow(2); }, "I2",
       "111111000"},
      {"insert row 1 moves the later rows up", 6, 3, "000111", [](LogContainer* c) { c->InsertRow(1); }, "I1",
       "000000111"},
      {"insert row 3 of 2 is refused", 6, 3, "000000", [](LogContainer* c) { c->InsertRow(3); }, "", "000000"},
      {"remove row 2 of 2 is refused", 6, 3, "000000", [](LogContainer* c) { c->RemoveRow(2); }, "", "000000"},
      {"remove row 0 moves the rest down", 6, 3, "100011", [](LogContainer* c) { c->RemoveRow(0); }, "R0", "011"},
      {"insert column 1 leaves it clear", 4, 2, "1111", [](LogContainer* c) { c->InsertColumn(1); }, "Ic1",
       "101101"},
      {"insert column past the count is refused", 4, 2, "0000", [](LogContainer* c) { c->InsertColumn(3); }, "",
       "0000"},
      {"remove column 0", 6, 3, "100011", [](LogContainer* c) { c->RemoveColumn(0); }, "Rc0", "0011"},
      {"remove the only column leaves no flags", 3, 1, "111", [](LogContainer* c) { c->RemoveColumn(0); }, "Rc0",
       ""},
      {"row selection copied into column 2 (set only)", 6, 3, "100010",
       [](LogContainer* c) { c->CopyRowSelectionToColumn(2); }, "", "101010"},
      {"column 0 copies from the second cell", 6, 3, "010000",
       [](LogContainer* c) { c->CopyRowSelectionToColumn(0); }, "", "110000"},
  };
  for (const ContainerCase& c : cases) {
    SCOPED_TRACE(c.what);
    CountArray source(c.cells);
    LogContainer container;
    container.SetColumnCount(c.columns);
    container.SetDataSource(&source);
    for (int32_t i = 0; c.selected[i]; ++i)
      if (c.selected[i] == '1') container.SelectItem(i, 0);
    container.log.clear();
    c.step(&container);
    EXPECT_EQ(container.log, c.log);
    EXPECT_EQ(container.Flags(), c.flags);
    container.Clear();
  }
}

TEST(ListDataContainerTest, CountsRowsAndReloadsOnlyForANewDataObject) {
  CountArray seven(7), six(6);
  LogContainer c;
  c.SetColumnCount(3);
  c.SetDataSource(&seven);
  EXPECT_EQ(c.GetRowCount(), 3);  // 7 cells in 3 columns, rounded up
  EXPECT_EQ(c.IsStrideSelected(3), 0);
  c.SelectItem(2, 0);
  c.SelectItem(5, 0);
  EXPECT_EQ(c.IsStrideSelected(3), 1);  // cells 2 and 5: every third cell below 7
  EXPECT_EQ(c.IsRowSelected(2), 0);     // row 2 holds cell 6 only, not selected
  c.SelectItem(6, 0);
  EXPECT_EQ(c.IsRowSelected(2), 1);
  c.log.clear();
  c.SetDataSource(&seven);
  EXPECT_EQ(c.log, "");
  EXPECT_EQ(c.IsItemSelected(5), 1);
  c.SetDataSource(&six);
  EXPECT_EQ(c.log, "Z7");
  EXPECT_EQ(c.Flags(), "000000");
  EXPECT_EQ(c.IsItemSelected(-1), 0);
  c.Clear();
  EXPECT_EQ(c.GetItemCount(), 0);
  EXPECT_EQ(seven.refs, 1);
  EXPECT_EQ(six.refs, 1);
}

}  // namespace
}  // namespace uiwin
