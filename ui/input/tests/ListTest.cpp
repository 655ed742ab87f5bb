// The multi-column list: its data container's flags and notifications as one table of cases; the list
// from markup (column widths, column templates, a template without parts); the header's geometry,
// resizing by an edge, its fill item, cursors and item drags; the presenter's virtualisation over
// 100,000 lines of 10 columns with balanced bind and unbind; selection by pointer and keys, the wheel,
// the eased scroll and its bounce, the growth of the current line, the scroll bars and data changes;
// and the list screen drawn headless against its golden picture.

#include <cmath>
#include <functional>
#include <string>

#include "ui/controls/ScrollBar.h"
#include "ui/input/dragdrop/SysDropTarget.h"
#include "ui/input/dragdrop/SystemDragSession.h"
#include "ui/input/list/ListCtrl.h"
#include "ui/input/tests/ListFixture.h"
#include "ui/items/tests/ItemsFixture.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/tests/RenderScene.h"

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
      {"insert row 2 of 2 appends a clear row", 6, 3, "111111", [](LogContainer* c) { c->InsertRow(2); },
       "I2", "111111000"},
      {"insert row 1 moves the later rows up", 6, 3, "000111", [](LogContainer* c) { c->InsertRow(1); }, "I1",
       "000000111"},
      {"insert row 3 of 2 is refused", 6, 3, "000000", [](LogContainer* c) { c->InsertRow(3); }, "",
       "000000"},
      {"remove row 2 of 2 is refused", 6, 3, "000000", [](LogContainer* c) { c->RemoveRow(2); }, "",
       "000000"},
      {"remove row 0 moves the rest down", 6, 3, "100011", [](LogContainer* c) { c->RemoveRow(0); }, "R0",
       "011"},
      {"insert column 1 leaves it clear", 4, 2, "1111", [](LogContainer* c) { c->InsertColumn(1); }, "Ic1",
       "101101"},
      {"insert column past the count is refused", 4, 2, "0000", [](LogContainer* c) { c->InsertColumn(3); },
       "", "0000"},
      {"remove column 0", 6, 3, "100011", [](LogContainer* c) { c->RemoveColumn(0); }, "Rc0", "0011"},
      {"remove the only column leaves no flags", 3, 1, "111", [](LogContainer* c) { c->RemoveColumn(0); },
       "Rc0", ""},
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

// ---- The list from markup ----

constexpr const char* kResources = R"(
    <DataTemplate Key="cell"><ContentPresenter><TextBlock id="text" FontSize="10"/></ContentPresenter></DataTemplate>
    <DataTemplate Key="wide"><ContentPresenter BkColor="#FF00FF00"/></DataTemplate>
    <DataTemplate Key="headItem"><ContentPresenter><TextBlock id="title" FontSize="10"/></ContentPresenter></DataTemplate>
    <DataTemplate Key="edge"><Separator/></DataTemplate>
    <DataTemplate Key="fill"><Separator/></DataTemplate>
    <DataTemplate Key="fillHead"><Separator/></DataTemplate>
    <ControlTemplate Key="listTemplate">
      <OverlayPanel>
        <ListHeadPanel id="head" Height="20" VerticalAlignment="Head"/>
        <LCContentPresenter id="lines" Margin="0,20,10,10"/>
        <ScrollBar id="hbar" LayoutMethod="Horizontal" Height="10" VerticalAlignment="Tail" Margin="0,0,10,0"/>
        <ScrollBar id="vbar" LayoutMethod="Vertical" Width="10" HorizontalAlignment="Tail" Margin="0,20,0,10"/>
      </OverlayPanel>
    </ControlTemplate>
    <ControlTemplate Key="empty"/>)";

constexpr const char* kParts =
    R"( ListCtrlHead="head" LCContentPresenter="lines" HScrollBar="hbar" VScrollBar="vbar" ItemTemplateKey="cell")"
    R"( HeadItemTemplateKey="headItem" HeadEageTemplateKey="edge" LastFillItem="fill" LastFillHeadItem="fillHead")"
    R"( HeadHeight="20" )";

// Logs the list's events as "<name><index>" in order.
class EventLog : public Object {
 public:
  static void OnEvent(Object* listener, EventManager*, EventArgs* args) {
    auto* self = static_cast<EventLog*>(listener);
    const char* name = "?";
    int32_t value = -1;
    switch (args->GetEventId()) {
      case kEventCellSelected:
        name = "S";
        break;
      case kEventCellDeselected:
        name = "D";
        break;
      case kEventCellDoubleClicked:
        name = "DC";
        break;
      case kEventFillItemSelected:
        name = "FS";
        break;
      case kEventFillItemDeselected:
        name = "FD";
        break;
      case kEventFillItemRealized:
        name = "FR";
        break;
      case kEventItemTransformMax:
        name = "TM";
        break;
      case kEventLineClicked:
        name = "LC";
        break;
      case kEventVerticalOffsetChanged:
        name = "V";
        break;
      case kEventHeadElementCreated:
        name = "HC";
        break;
      case kEventHeadItemClicked:
        name = "HK";
        break;
      case kEventHeadFillItemCreated:
        name = "HF";
        break;
      case kEventHeadItemDrag:
        name = "HD";
        break;
      default:
        break;
    }
    if (auto* item = dynamic_cast<TemplateItemEventArgs*>(args)) value = item->GetItemIndex();
    if (auto* line = dynamic_cast<LineTemplateItemEventArgs*>(args)) value = line->GetLine();
    if (auto* max = dynamic_cast<ItemTransformMaxEventArgs*>(args)) value = max->GetLine();
    if (auto* scroll = dynamic_cast<ScrollEventArgs*>(args)) value = static_cast<int32_t>(scroll->GetValue());
    if (auto* drag = dynamic_cast<HeadItemDragEventArgs*>(args)) {
      value = drag->GetPhase();
      self->positions.push_back(drag->GetPosition());
      drag->SetAccept(self->accept);
    }
    self->events.push_back(std::string(name) + std::to_string(value));
  }
  std::string Joined(const char* prefix = "") const {
    std::string out;
    for (const std::string& e : events)
      if (e.rfind(prefix, 0) == 0) out += (out.empty() ? "" : " ") + e;
    return out;
  }
  std::vector<std::string> events;
  std::vector<double> positions;
  int32_t accept = 0;
};

class ListTest : public MarkupBenchTest {
 protected:
  void TearDown() override {
    if (list_) {
      list_->SetItemCustomizer(nullptr);
      list_->SetDataSource(nullptr);
      list_ = nullptr;
    }
    log_.events.clear();
    custom_ = LabelCustomizer();
    for (auto& w : windows) Object::Dispose(w.Detach());
    windows.clear();
    MarkupBenchTest::TearDown();
  }
  // A list with the given attributes filling a window of the given size, its data `cells` cells.
  ListCtrl* Show(const std::string& attributes, int32_t cells, int32_t width = 400, int32_t height = 300,
                 const char* templateKey = "listTemplate") {
    const std::string text = std::string("<OverlayPanel><OverlayPanel.Resources>") + kResources +
                             "</OverlayPanel.Resources><ListCtrl id=\"list\" Template=\"{StaticResource " +
                             templateKey + "}\"" + kParts + attributes + "/></OverlayPanel>";
    MarkupFileLoader loader;
    Element* root = nullptr;
    EXPECT_EQ(loader.LoadElementFile(L"/tmp/list-case.xml", &root, text.c_str()), 1) << loader.GetError();
    if (!root) return nullptr;
    Window* w = NewWindow(width, height);
    w->SetContent(root, 1);
    root->Release();
    list_ = dynamic_cast<ListCtrl*>(FindNamed(root, "list"));
    if (!list_) return nullptr;
    for (EventId id = kEventCellSelected; id <= kEventLineClicked; ++id)
      list_->AddHandler(id, &log_, &EventLog::OnEvent);
    for (EventId id = kEventHeadElementCreated; id <= kEventHeadItemDrag; ++id)
      list_->AddHandler(id, &log_, &EventLog::OnEvent);
    Settle();
    data_.count = cells;
    list_->SetItemCustomizer(&custom_);
    list_->SetDataSource(&data_);
    Settle();
    log_.events.clear();
    return list_;
  }
  ListHeadPanel* Head() const { return list_->GetHeader(); }
  LCContentPresenter* Lines() const { return list_->GetPresenter(); }
  // Input at client points of the window.
  void Press(double x, double y, bool ctrl = false, bool shift = false) {
    Modifiers(ctrl, shift, true);
    MoveTo(x, y);
    screen.PressButton(0);
    screen.PumpEvents();
    host.RunUntilIdle();
    Settle();
    Modifiers(ctrl, shift, false);
  }
  void Drag(double x, double y) {
    MoveTo(x, y);
    Settle();
  }
  void Release() {
    screen.ReleaseButton(0);
    screen.PumpEvents();
    host.RunUntilIdle();
    Settle();
  }
  void Key(uint32_t vk, bool shift = false) {
    GetApplication()->SetFocusedElement(list_);
    Modifiers(false, shift, true);
    screen.KeyDown(vk);
    screen.KeyUp(vk);
    screen.PumpEvents();
    host.RunUntilIdle();
    Modifiers(false, shift, false);
    Settle();
  }
  void Modifiers(bool ctrl, bool shift, bool down) {
    if (ctrl) screen.SetKeyState(plat::VK_CONTROL, down);
    if (shift) screen.SetKeyState(plat::VK_SHIFT, down);
  }
  // Frame ticks 16 ms apart: the clock callbacks, then layout (no drawing: the tests measure the
  // motions, not the pictures), `n` of them.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(16);
      app->TickClocks();
      Settle();
    }
  }
  std::string SelectedLines() const {
    int32_t n = 0;
    list_->GetSelectedLines(nullptr, &n);
    std::vector<int32_t> lines(static_cast<size_t>(n));
    list_->GetSelectedLines(lines.data(), &n);
    std::string out;
    for (int32_t l : lines) out += (out.empty() ? "" : ",") + std::to_string(l);
    return out;
  }

  ListCtrl* list_ = nullptr;
  CountArray data_{0};
  LabelCustomizer custom_;
  EventLog log_;
};

struct WidthCase {
  const char* what;
  const char* attributes;
  std::vector<double> widths;
};

TEST_F(ListTest, ColumnWidthsComeFromTheWidthTextTheDefaultAndTheMinimum) {
  const WidthCase cases[] = {
      {"an empty piece takes no column",
       R"(ColCount="3" ItemTemplateWidth="50" ColWidth="120,,80")",
       {120, 80, 50}},
      {"pieces below the minimum are raised",
       R"(ColCount="3" ItemTemplateWidth="50" ColWidth="120,,80" MinColWidth="100")",
       {120, 100, 100}},
      {"pieces beyond the columns are ignored", R"(ColCount="2" ColWidth="10,20,30,40")", {10, 20}},
      {"the default is raised to the minimum",
       R"(ColCount="2" ItemTemplateWidth="30" MinColWidth="40")",
       {40, 40}},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.what);
    ListCtrl* list = Show(std::string(c.attributes) + R"( ItemTemplateHeight="20")", 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetColumnCount(), static_cast<int32_t>(c.widths.size()));
    for (size_t k = 0; k < c.widths.size(); ++k)
      EXPECT_EQ(list->GetColumnWidth(static_cast<int32_t>(k)), c.widths[k]);
    list->SetColumnWidth(0, list->GetMinColumnWidth() - 1.0);  // below the minimum: refused
    EXPECT_EQ(list->GetColumnWidth(0), c.widths[0]);
    TearDown();
    SetUp();
  }
}

// The column key of column 1 stands before "ColCount" and is still read; column 2's names no resource
// and gets no cells, without falling back to the item template.
TEST_F(ListTest, ColumnTemplatesReplaceTheItemTemplateWithoutFallingBack) {
  ListCtrl* list = Show(R"(ColItemTemplateKey1="wide" ColCount="3" ColItemTemplateKey2="missing")"
                        R"( ItemTemplateWidth="50" ItemTemplateHeight="20")",
                        30);
  ASSERT_NE(list, nullptr);
  Ref<Element> c0 = Adopt(list->GetCellElement(0));
  Ref<Element> c1 = Adopt(list->GetCellElement(1));
  Ref<Element> c2 = Adopt(list->GetCellElement(2));
  ASSERT_TRUE(c0 && c1);
  EXPECT_EQ(c0->GetChildCount(), 1);  // "cell" holds a text block
  EXPECT_EQ(c1->GetChildCount(), 0);  // "wide" does not
  EXPECT_FALSE(c2);
  EXPECT_EQ(Lines()->GetRealizedCount(), 20);  // ten lines of two cells
  EXPECT_EQ(list->CellIndexOfElement(c0->GetChildAt(0)), 0);
}

TEST_F(ListTest, ATemplateWithoutChildrenGetsItsOwnPresenterAndShowsNoLines) {
  ListCtrl* list =
      Show(R"(ColCount="3" ItemTemplateWidth="50" ItemTemplateHeight="20")", 30, 400, 300, "empty");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(Lines(), nullptr);
  EXPECT_EQ(list->GetChildCount(), 1);
  EXPECT_EQ(Head(), nullptr);
  EXPECT_EQ(Lines()->GetRealizedCount(), 0);
  EXPECT_EQ(custom_.binds, 0);
  // Without a header the list counts a new column itself; the cells and flags stay in step.
  list->InsertColumn(3);
  EXPECT_EQ(list->GetColumnCount(), 4);
  EXPECT_EQ(list->GetItemCount(), 40);
  list->InsertRow(10);
  EXPECT_EQ(list->GetItemCount(), 44);
  list->SelectRow(10, 0);
  EXPECT_EQ(SelectedLines(), "10");
}

TEST_F(ListTest, HeaderPlacesItemsAndEdgesByTheWidthsAndTheOffset) {
  ListCtrl* list =
      Show(R"(ColCount="3" ColWidth="100,100,100" EageWidth="2" ItemTemplateHeight="20")", 300, 200, 150);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Head()->GetTotalWidth(), 306);
  struct Span {
    int32_t index;
    double left, right;
  };
  const Span spans[] = {{0, 0, 100},   {2, 102, 202}, {4, 204, 304},
                        {1, 100, 102}, {3, 202, 204}, {5, 304, 306}};
  for (double offset : {0.0, 50.0}) {
    list->SetHorizontalOffset(offset, true);
    Settle();
    for (const Span& s : spans) {
      SCOPED_TRACE(s.index);
      Ref<Element> e = Adopt(list->GetHeaderElement(s.index));
      ASSERT_TRUE(e);
      EXPECT_EQ(e->GetActualX(), s.left - offset);
      EXPECT_EQ(e->GetActualX() + e->GetActualWidth(), s.right - offset);
      EXPECT_EQ(e->GetActualHeight(), 20);
      EXPECT_EQ(list->HeaderIndexOfElement(e.Get()), s.index);
    }
  }
  // The items come first in column order, then the edges from the last column's back to the first.
  const int32_t order[] = {0, 2, 4, 5, 3, 1};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(list->HeaderIndexOfElement(Head()->GetChildAt(i)), order[i]);
  EXPECT_EQ(list->HeaderIndexOfElement(Head()), -1);
  // The horizontal range: 306 of content in a presenter 190 wide.
  EXPECT_EQ(list->GetMaxHorizontalOffset(), 116);
  EXPECT_EQ(list->SetHorizontalOffset(500, true), 116);
}

// 100,000 lines of 10 columns: only the lines in view have elements; scrolling hands the elements of
// the lines that leave to the lines that enter (unbind before bind), so binds and unbinds stay
// balanced and no element is made after the first screen.
TEST_F(ListTest, OnlyLinesInViewAreRealisedAndScrollingRecyclesTheirElements) {
  ListCtrl* list =
      Show(R"(ColCount="10" ItemTemplateWidth="60" ItemTemplateHeight="20" EageWidth="2")", 1000000);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetLineCount(), 100000);
  // The presenter is 270 high: lines 0 to 13.
  int32_t first = -1, end = -1, c0 = -1, c1 = -1;
  list->GetVisibleRange(&first, &end, &c0, &c1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 14);
  EXPECT_EQ(c0, 0);
  EXPECT_EQ(c1, 7);  // 390 wide: columns of 62 from 0 to 6
  EXPECT_EQ(Lines()->GetRealizedCount(), 140);
  EXPECT_EQ(custom_.binds, 140);
  EXPECT_EQ(custom_.unbinds, 0);
  EXPECT_EQ(list->GetMaxVerticalOffset(), 100000 * 20 - 270);
  // One line down: line 0's cells are unbound and pooled before line 14 takes them.
  custom_.log = true;
  list->SetVerticalOffset(20, true);
  Settle();
  ASSERT_GE(custom_.calls.size(), size_t{12});
  EXPECT_EQ(custom_.calls[0], "X0");
  EXPECT_EQ(custom_.calls[9], "X9");
  EXPECT_EQ(custom_.calls[10], "B140");
  EXPECT_EQ(custom_.calls[11], "U140");
  custom_.log = false;
  int32_t most = 0;
  for (int32_t step = 1; step <= 41; ++step) {
    list->SetVerticalOffset(step * 49999.7, true);  // not a whole number of lines
    Settle();
    list->GetVisibleRange(&first, &end, &c0, &c1);
    const int32_t realised = Lines()->GetRealizedCount();
    EXPECT_EQ(realised, (end - first) * 10);
    EXPECT_EQ(custom_.binds - custom_.unbinds, realised);
    most = std::max(most, realised + Lines()->GetPooledCount());
  }
  EXPECT_LE(most, 150);  // the first screen's elements and one line more, reused all the way down
  EXPECT_EQ(list->GetVerticalOffset(), list->GetMaxVerticalOffset());
  EXPECT_EQ(end, 100000);
  Ref<Element> last = Adopt(list->GetCellElement(999999));
  EXPECT_TRUE(last);
  // A new data object: back to the top, every element unbound and dropped, the pool too.
  CountArray other(50);
  list->SetDataSource(&other);
  EXPECT_EQ(list->GetVerticalOffset(), 0);
  EXPECT_EQ(custom_.binds, custom_.unbinds);
  EXPECT_EQ(Lines()->GetPooledCount(), 0);
  Settle();
  EXPECT_EQ(Lines()->GetRealizedCount(), 50);
  list->SetDataSource(nullptr);
  Settle();
  EXPECT_EQ(custom_.binds, custom_.unbinds);
}

struct RangeCase {
  const char* what;
  const char* attributes;
  int32_t height;  // of the window: the presenter is 30 less
  double vertical, horizontal;
  int32_t first, end, firstColumn, endColumn;
};

TEST_F(ListTest, TheVisibleRangeFollowsTheOffsetsAndTheView) {
  const RangeCase cases[] = {
      {"ten lines of 20 in a view of 50 scrolled by 30",
       R"(ColCount="2" ItemTemplateWidth="50" ItemTemplateHeight="20")", 80, 30, 0, 1, 5, 0, 2},
      {"one column", R"(ColCount="1" ItemTemplateWidth="50" ItemTemplateHeight="20")", 80, 0, 0, 0, 3, 0, 1},
      {"a line height of 0 has no lines", R"(ColCount="2" ItemTemplateWidth="50" ItemTemplateHeight="0")", 80,
       0, 0, 0, 0, 0, 2},
      {"columns of 100 scrolled by 150 in 390",
       R"(ColCount="6" ItemTemplateWidth="100" ItemTemplateHeight="20")", 300, 0, 150, 0, 10, 1, 6},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    ListCtrl* list = Show(c.attributes, 60, 400, c.height);
    ASSERT_NE(list, nullptr);
    list->SetVerticalOffset(c.vertical, true);
    list->SetHorizontalOffset(c.horizontal, true);
    Settle();
    int32_t first = -1, end = -1, c0 = -1, c1 = -1;
    list->GetVisibleRange(&first, &end, &c0, &c1);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(c0, c.firstColumn);
    EXPECT_EQ(c1, c.endColumn);
    EXPECT_EQ(Lines()->GetRealizedCount(), (c.end - c.first) * list->GetColumnCount());
    TearDown();
    SetUp();
  }
}

// Lines of 20 under a header of 20, three columns of 50 (150 wide): line n spans y 20 + 20n to 40 + 20n.
constexpr const char* kThreeColumns = R"(ColCount="3" ItemTemplateWidth="50" ItemTemplateHeight="20")";
double LineY(int32_t line) {
  return 30 + 20.0 * line;
}

void TakeDragOut(Object*, EventManager*, EventArgs* args) {
  args->SetHandled(1);
}

TEST_F(ListTest, PressesSelectLinesPlainWithCtrlAndWithShift) {
  ListCtrl* list = Show(kThreeColumns, 300);
  ASSERT_NE(list, nullptr);
  Press(20, LineY(2));
  Release();
  EXPECT_EQ(SelectedLines(), "2");
  EXPECT_EQ(list->GetCurrentLine(), 2);
  EXPECT_EQ(log_.Joined("LC"), "LC2");
  Press(20, LineY(5), true);
  Release();
  EXPECT_EQ(SelectedLines(), "2,5");
  EXPECT_EQ(list->GetCurrentLine(), 5);
  // Ctrl on a selected line deselects it alone; the current line stays.
  log_.events.clear();
  Press(20, LineY(2), true);
  Release();
  EXPECT_EQ(SelectedLines(), "5");
  EXPECT_EQ(list->GetCurrentLine(), 5);
  EXPECT_EQ(log_.Joined("D"), "D6 D7 D8");
  // Shift selects from the anchor (line 2) to the pressed line, which becomes current.
  Press(20, LineY(6), false, true);
  Release();
  EXPECT_EQ(SelectedLines(), "2,3,4,5,6");
  EXPECT_EQ(list->GetCurrentLine(), 6);
  // A plain press inside a selection of several lines keeps it until the release.
  Press(20, LineY(4));
  EXPECT_EQ(SelectedLines(), "2,3,4,5,6");
  Release();
  EXPECT_EQ(SelectedLines(), "4");
  // Beyond the columns (150) a press selects nothing.
  Press(300, LineY(7));
  Release();
  EXPECT_EQ(SelectedLines(), "4");
  EXPECT_EQ(list->LineFromPoint(300, LineY(7)), -1);
  EXPECT_EQ(list->LineFromPoint(20, LineY(7)), 7);
}

// A line selected alone notifies every cell; cell events that nothing hears are not built, but a
// handler added by another's call hears the rest.
class LateListener : public Object {
 public:
  static void OnDeselected(Object* listener, EventManager* sender, EventArgs*) {
    auto* self = static_cast<LateListener*>(listener);
    if (self->added) return;
    self->added = true;
    static_cast<Element*>(sender)->AddHandler(kEventCellSelected, self, &LateListener::OnSelected);
  }
  static void OnSelected(Object* listener, EventManager*, EventArgs* args) {
    static_cast<LateListener*>(listener)->selected.push_back(
        static_cast<TemplateItemEventArgs*>(args)->GetItemIndex());
  }
  bool added = false;
  std::vector<int32_t> selected;
};

TEST_F(ListTest, ACellHandlerAddedDuringASelectionHearsTheRestOfIt) {
  ListCtrl* list = Show(kThreeColumns, 30);
  ASSERT_NE(list, nullptr);
  list->RemoveHandler(kEventCellSelected, &log_, &EventLog::OnEvent);
  list->RemoveHandler(kEventCellDeselected, &log_, &EventLog::OnEvent);
  LateListener late;
  Lines()->AddHandler(kEventCellDeselected, &late, &LateListener::OnDeselected);
  list->SelectLine(1, 1);
  EXPECT_EQ(late.selected, (std::vector<int32_t>{3, 4, 5}));
  Lines()->RemoveHandler(kEventCellDeselected, &late, &LateListener::OnDeselected);
  Lines()->RemoveHandler(kEventCellSelected, &late, &LateListener::OnSelected);
}

TEST_F(ListTest, ASelectionDraggedOutStaysAfterTheRelease) {
  ListCtrl* list = Show(kThreeColumns, 300);
  ASSERT_NE(list, nullptr);
  Press(20, LineY(1));
  Release();
  Press(20, LineY(3), false, true);
  Release();
  EXPECT_EQ(SelectedLines(), "1,2,3");
  // Without a taker the drag does not run and the release selects the pressed line alone.
  Press(20, LineY(2));
  Drag(40, LineY(5));
  Release();
  EXPECT_EQ(SelectedLines(), "2");
  Press(20, LineY(3), false, true);
  Release();
  list->AddHandler(kEventSystemDragDropOut, &log_, &TakeDragOut);
  Press(20, LineY(2));
  Drag(40, LineY(5));
  Release();
  EXPECT_EQ(SelectedLines(), "1,2,3");
}

TEST_F(ListTest, DoubleClickRaisesOnTheCellUnderThePointer) {
  ListCtrl* list = Show(R"(ColCount="3" ItemTemplateWidth="50" ItemTemplateHeight="20" EageWidth="2")", 300);
  ASSERT_NE(list, nullptr);
  // Column spans of 52: x 60 is in column 1; line 4.
  auto args = Make<TouchEventArgs>(kEventDoubleClicked, Lines(), DPOINT{60, LineY(4)}, -1, 0);
  Lines()->OnDoubleClicked(args.Get());
  EXPECT_TRUE(args->GetHandled());
  EXPECT_EQ(log_.Joined("DC"), "DC13");
  EXPECT_EQ(SelectedLines(), "4");
}

struct KeyStep {
  uint32_t key;
  bool shift;
  const char* selected;
  int32_t current;
};

TEST_F(ListTest, KeysMoveTheCurrentLineAndTheSelection) {
  ListCtrl* list = Show(kThreeColumns, 30);  // ten lines
  ASSERT_NE(list, nullptr);
  const KeyStep steps[] = {
      {plat::VK_UP, false, "0", 0},     // no current line: line 0
      {plat::VK_END, false, "9", 9},    //
      {plat::VK_DOWN, false, "9", 9},   // the last line stays
      {plat::VK_HOME, false, "0", 0},   //
      {plat::VK_NEXT, false, "9", 9},   // a page of 13 lines, limited to the last
      {plat::VK_PRIOR, false, "0", 0},  //
      {plat::VK_DOWN, false, "1", 1},   //
      {plat::VK_DOWN, true, "1,2", 2},  // Shift extends
      {plat::VK_UP, true, "1", 1},      // and shrinks back
      {plat::VK_UP, true, "0,1", 0},    //
  };
  for (const KeyStep& s : steps) {
    SCOPED_TRACE(s.key);
    Key(s.key, s.shift);
    EXPECT_EQ(SelectedLines(), s.selected);
    EXPECT_EQ(list->GetCurrentLine(), s.current);
  }
  // Lines 3 to 5 selected upward (current 3); Shift+Down lets go of 3 and keeps 4 and 5.
  Press(20, LineY(5));
  Release();
  Key(plat::VK_UP, true);
  Key(plat::VK_UP, true);
  EXPECT_EQ(SelectedLines(), "3,4,5");
  Key(plat::VK_DOWN, true);
  EXPECT_EQ(SelectedLines(), "4,5");
  EXPECT_EQ(list->GetCurrentLine(), 4);
  // Every key that reaches the presenter is handled, used or not.
  for (uint32_t vk : {uint32_t{0x41}, uint32_t{plat::VK_LEFT}, uint32_t{plat::VK_RETURN}}) {
    auto args = Make<KeyEventArgs>(kEventKeyDown, Lines(), vk, 1);
    Lines()->OnKeyDown(args.Get());
    EXPECT_TRUE(args->GetHandled());
  }
}

TEST_F(ListTest, WheelScrollsByItsDeltaWithinTheRange) {
  ListCtrl* list = Show(kThreeColumns, 300);  // 100 lines: 2000 high in 270
  ASSERT_NE(list, nullptr);
  auto wheel = [&](int32_t notches) {
    MoveTo(20, 100);
    screen.Wheel(notches);
    screen.PumpEvents();
    host.RunUntilIdle();
    Settle();
  };
  wheel(1);  // away from the user at the top: nothing
  EXPECT_EQ(log_.Joined("V"), "");
  wheel(-2);
  EXPECT_EQ(list->GetVerticalOffset(), 240);
  wheel(1);
  EXPECT_EQ(list->GetVerticalOffset(), 120);
  list->SetVerticalOffset(1700, true);
  wheel(-1);
  EXPECT_EQ(list->GetVerticalOffset(), 1730);
  log_.events.clear();
  wheel(-1);  // at the end: nothing
  EXPECT_EQ(log_.Joined("V"), "");
}

TEST_F(ListTest, AnEasedScrollCoversItsDistanceInItsTimeAndBouncesBackIntoRange) {
  ListCtrl* list = Show(kThreeColumns, 3000);  // 1000 lines
  ASSERT_NE(list, nullptr);
  LCContentPresenter* p = Lines();
  struct Motion {
    double distance, duration, half;  // the offset moved at half the duration
  };
  for (const Motion& m : {Motion{300, 0.5, 225}, Motion{1000, 0.6, 750}, Motion{-100, 0.3, -75}}) {
    SCOPED_TRACE(m.distance);
    list->SetVerticalOffset(5000, true);
    int64_t start = 0;
    Application::GetPerformanceCounter(&start);
    p->StartScrollAnimation(m.distance);
    EXPECT_DOUBLE_EQ(p->GetScrollDuration(), m.duration);
    p->ScrollAnimationStep(start + std::llround(m.duration * 500), 1000);
    EXPECT_NEAR(list->GetVerticalOffset(), 5000 + m.half, 1e-9);
    p->ScrollAnimationStep(start + std::llround(m.duration * 1000) + 1, 1000);  // past T: stops at T
    EXPECT_DOUBLE_EQ(list->GetVerticalOffset(), 5000 + m.distance);
    EXPECT_FALSE(p->IsScrollAnimating());
  }
  // An offset left above the top comes back on the frame clock, unclamped on the way.
  list->SetVerticalOffset(-80, false);
  p->BounceBack();
  EXPECT_DOUBLE_EQ(p->GetScrollDuration(), 0.38);
  Frames(12);
  EXPECT_TRUE(p->IsScrollAnimating());
  EXPECT_LT(list->GetVerticalOffset(), 0);
  EXPECT_GT(list->GetVerticalOffset(), -80);
  Frames(30);
  EXPECT_FALSE(p->IsScrollAnimating());
  EXPECT_EQ(list->GetVerticalOffset(), 0);
  // The keys bring the line into view with the animation.
  Key(plat::VK_END);
  Frames(45);
  EXPECT_EQ(list->GetVerticalOffset(), list->GetMaxVerticalOffset());
}

TEST_F(ListTest, DraggingAnEdgeResizesItsColumnNeverBelowTheMinimum) {
  ListCtrl* list = Show(
      R"(ColCount="3" ItemTemplateWidth="100" ItemTemplateHeight="20" EageWidth="4" MinColWidth="20")", 30);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Head()->GetTotalWidth(), 312);
  // The edge after column 0 spans 100 to 104.
  Press(102, 10);
  EXPECT_EQ(Head()->GetPressedEdge(), 1);
  struct Step {
    double x, width;
  };
  // 150 to the left: the column stops at the minimum; back to the right nothing changes until the
  // pointer passes x 2, where the column would have been 0 wide; past it the column grows.
  const Step steps[] = {{-48, 20}, {-20, 20}, {0, 20}, {12, 30}, {22, 40}, {52, 70}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.x);
    Drag(s.x, 10);
    EXPECT_EQ(list->GetColumnWidth(0), s.width);
  }
  EXPECT_EQ(Head()->GetTotalWidth(), 282);
  Ref<Element> item1 = Adopt(list->GetHeaderElement(2));
  EXPECT_EQ(item1->GetActualX(), 74);
  Ref<Element> cell1 = Adopt(list->GetCellElement(1));
  EXPECT_EQ(cell1->GetActualX(), 74);
  Release();
  EXPECT_EQ(Head()->GetPressedEdge(), -1);
  EXPECT_EQ(screen.GetSystemCursor(), plat::kSystemCursorArrow);
}

TEST_F(ListTest, EdgesShowTheSizingCursor) {
  ListCtrl* list = Show(R"(ColCount="3" ItemTemplateWidth="100" ItemTemplateHeight="20" EageWidth="4")", 30);
  ASSERT_NE(list, nullptr);
  MoveTo(150, 10);
  Settle();
  MoveTo(102, 10);
  Settle();
  EXPECT_EQ(screen.GetSystemCursor(), plat::kSystemCursorSizeWE);
  MoveTo(150, 10);
  Settle();
  EXPECT_EQ(screen.GetSystemCursor(), plat::kSystemCursorArrow);
}

TEST_F(ListTest, FillItemsPadTheHeaderAndTheLinesWhileTheColumnsAreNarrower) {
  ListCtrl* list =
      Show(R"(ColCount="3" ItemTemplateWidth="100" ItemTemplateHeight="20" LastFill="true")", 30);
  ASSERT_NE(list, nullptr);
  Ref<Element> headFill = Adopt(list->GetHeaderFillItem(6));
  ASSERT_TRUE(headFill);
  EXPECT_EQ(list->HeaderFillIndexOfElement(headFill.Get()), 6);
  EXPECT_EQ(headFill->GetActualX(), 300);
  EXPECT_EQ(headFill->GetActualWidth(), 100);
  Ref<Element> fill0 = Adopt(list->GetFillItem(0));
  ASSERT_TRUE(fill0);
  EXPECT_EQ(fill0->GetActualX(), 300);
  EXPECT_EQ(fill0->GetActualWidth(), 100);  // to the right of the presenter's slot
  EXPECT_EQ(fill0->GetActualY(), 20);
  EXPECT_EQ(list->FillLineOfElement(fill0.Get()), 0);
  // A selected line's fill item is told so, the others are told they are not.
  list->SelectLine(1, 1);
  Lines()->NotifyFill(1, 1);
  EXPECT_EQ(log_.Joined("FS"), "FS1");
  EXPECT_NE(log_.Joined("FD").find("FD0"), std::string::npos);
  // Columns of 400 fill the header: its fill item goes; the lines' too (390 wide).
  list->SetColumnWidth(0, 200);
  Settle();
  EXPECT_FALSE(Adopt(list->GetHeaderFillItem(6)));
  EXPECT_FALSE(Adopt(list->GetFillItem(0)));
  list->SetColumnWidth(0, 50);
  Settle();
  EXPECT_TRUE(Adopt(list->GetHeaderFillItem(6)));
  EXPECT_TRUE(Adopt(list->GetFillItem(0)));
}

TEST_F(ListTest, HeaderItemDragsAreReportedAndOnlyAcceptedDropsMove) {
  ListCtrl* list = Show(R"(ColCount="3" ItemTemplateWidth="100" ItemTemplateHeight="20")", 30);
  ASSERT_NE(list, nullptr);
  // A press on an item reports it; moving without a handler's accept starts nothing, asking again.
  Press(150, 10);
  EXPECT_EQ(log_.Joined("HK"), "HK1");
  Drag(160, 10);
  Drag(170, 10);
  Release();
  EXPECT_EQ(log_.Joined("HD"), "HD0 HD0");
  EXPECT_EQ(log_.positions.front(), 1);
  // Over item 2 with item 0 dragged: the position is column + fraction; the effect follows accept.
  Ref<Element> item0 = Adopt(list->GetHeaderElement(0));
  Ref<Element> item2 = Adopt(list->GetHeaderElement(4));
  for (int32_t accept : {0, 1}) {
    log_.accept = accept;
    log_.events.clear();
    log_.positions.clear();
    auto in = Make<SystemDragDropInEventArgs>(kEventSystemDragDropIn, item2.Get(), nullptr, DPOINT{225, 10},
                                              kSystemDropDrop, nullptr, item0.Get());
    item2->RaiseRoutedEvent(in.Get());
    EXPECT_TRUE(in->GetHandled());
    EXPECT_EQ(in->GetEffect(), accept ? DROPEFFECT_MOVE : DROPEFFECT_NONE);
    EXPECT_EQ(log_.Joined("HD"), "HD4");
    ASSERT_EQ(log_.positions.size(), size_t{1});
    EXPECT_DOUBLE_EQ(log_.positions[0], 2.25);
  }
  // A dragged element that is not one of the header's items gets effect 0 and no report.
  log_.events.clear();
  auto stranger = Make<SystemDragDropInEventArgs>(kEventSystemDragDropIn, item2.Get(), nullptr,
                                                  DPOINT{225, 10}, kSystemDropOver, nullptr, list);
  item2->RaiseRoutedEvent(stranger.Get());
  EXPECT_EQ(stranger->GetEffect(), DROPEFFECT_NONE);
  EXPECT_EQ(log_.Joined("HD"), "");
}

TEST_F(ListTest, TheCurrentLineGrowsAndThePreviousOneShrinksAtTheSameRate) {
  ListCtrl* list =
      Show(std::string(kThreeColumns) + R"( ItemTramsform="true" ItemTramsformScaleMax="1")", 150);
  ASSERT_NE(list, nullptr);
  LCContentPresenter* p = Lines();
  const double d = 1 - std::exp2(-6.0 / 60);  // one tick of 1/60 s at speed 1
  int64_t t = 0;
  list->SelectLine(2, 1);
  EXPECT_TRUE(p->IsTransformClockRunning());
  p->TransformTick(t++, 60);  // the first tick only starts the line's clock
  EXPECT_EQ(p->GetLineExtra(2), 0);
  for (int32_t i = 1; i <= 5; ++i) {
    p->TransformTick(t++, 60);
    EXPECT_NEAR(p->GetLineExtra(2), i * d, 1e-12);
  }
  for (int32_t i = 0; i < 20; ++i) p->TransformTick(t++, 60);
  EXPECT_EQ(p->GetLineExtra(2), 1);
  EXPECT_NE(log_.Joined("TM").find("TM2"), std::string::npos);
  // Line 3 now starts 20 lower; the range grows by one line height.
  Settle();
  Ref<Element> cell9 = Adopt(list->GetCellElement(9));
  EXPECT_EQ(cell9->GetActualY(), 20 + 3 * 20 + 20);
  Ref<Element> cell6 = Adopt(list->GetCellElement(6));
  EXPECT_EQ(cell6->GetActualHeight(), 40);
  EXPECT_EQ(list->GetMaxVerticalOffset(), 50 * 20 + 20 - 270);
  EXPECT_EQ(list->LineFromPoint(20, 20 + 3 * 20 + 10), 2);  // inside the grown line
  EXPECT_EQ(list->LineFromPoint(20, 20 + 4 * 20 + 10), 3);
  // Line 5 becomes current: it grows as line 2 shrinks.
  list->SelectLine(5, 1);
  p->TransformTick(t++, 60);
  p->TransformTick(t++, 60);
  for (int32_t i = 1; i <= 3; ++i) {
    p->TransformTick(t++, 60);
    EXPECT_NEAR(p->GetLineExtra(2), 1 - (i + 1) * d, 1e-9);
    EXPECT_NEAR(p->GetLineExtra(5), (i + 1) * d, 1e-9);
  }
  // On the frame clock the growth runs to its end and the clock stops.
  Frames(40);
  EXPECT_EQ(p->GetLineExtra(2), 0);
  EXPECT_EQ(p->GetLineExtra(5), 1);
  EXPECT_FALSE(p->IsTransformClockRunning());
  // With no current line a growth tick scrolls to the top.
  list->SetVerticalOffset(300, true);
  list->SetCurrentLine(-1);
  p->TransformTick(t++, 60);
  EXPECT_EQ(list->GetVerticalOffset(), 0);
}

TEST_F(ListTest, ScrollBarsAndTheirStatesFollowTheContent) {
  struct BarCase {
    const char* attributes;
    int32_t cells;
    int32_t visible, enabled, state;
  };
  const BarCase cases[] = {
      {"", 9, 0, 1, 0},                                                    // fits: hidden
      {R"(AutoHideHScroll="false" AutoHideVScroll="false")", 9, 1, 0, 0},  // fits: shown, disabled
      {"", 3000, 1, 1, 1},                                                 // taller: the vertical bar shows
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.attributes);
    ListCtrl* list = Show(std::string(kThreeColumns) + " " + c.attributes, c.cells);
    ASSERT_NE(list, nullptr);
    ScrollBar* bar = list->GetVerticalBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(list->GetBoolProperty(kPropIsVScrollVisible, 1), c.state);
    EXPECT_EQ(list->GetBoolProperty(kPropIsHScrollVisible, 1), 0);
    EXPECT_EQ(bar->GetVisible(), c.visible);
    EXPECT_EQ(bar->GetEnable(), c.enabled);
    if (c.state) {
      EXPECT_EQ(bar->GetMaximum(), 1000 * 20 - 270);
      // The bar's scroll event moves the list.
      auto scroll = Make<ScrollEventArgs>(kEventScroll, bar, kScrollDrag, 500.0);
      bar->RaiseRoutedEvent(scroll.Get());
      EXPECT_EQ(list->GetVerticalOffset(), 500);
    }
    // Setting the offset to its value still tells.
    log_.events.clear();
    list->SetVerticalOffset(list->GetVerticalOffset(), true);
    list->SetVerticalOffset(list->GetVerticalOffset(), true);
    EXPECT_EQ(log_.Joined("V").size(), c.state ? 9u : 5u);
    TearDown();
    SetUp();
  }
}

TEST_F(ListTest, ALineSelectedBeforeThePresenterHasLinesIsSelectedAfterTheArrangement) {
  const std::string text =
      std::string("<OverlayPanel><OverlayPanel.Resources>") + kResources +
      R"(</OverlayPanel.Resources><ListCtrl id="list" Template="{StaticResource listTemplate}")" + kParts +
      kThreeColumns + "/></OverlayPanel>";
  MarkupFileLoader loader;
  Element* root = nullptr;
  ASSERT_EQ(loader.LoadElementFile(L"/tmp/list-pending.xml", &root, text.c_str()), 1) << loader.GetError();
  list_ = dynamic_cast<ListCtrl*>(FindNamed(root, "list"));
  ASSERT_NE(list_, nullptr);
  ASSERT_EQ(list_->GetPresenter(), nullptr);
  data_.count = 30;
  list_->SetItemCustomizer(&custom_);
  list_->SetDataSource(&data_);
  list_->SelectLine(3, 1);
  list_->SelectLine(4, 1);  // replaces the first
  EXPECT_EQ(SelectedLines(), "");
  Window* w = NewWindow(400, 300);
  w->SetContent(root, 1);
  root->Release();
  Settle();
  EXPECT_EQ(SelectedLines(), "4");
  EXPECT_EQ(list_->GetCurrentLine(), 4);
  EXPECT_FALSE(list_->HasPendingSelection());
  EXPECT_EQ(list_->GetPresenter()->GetRealizedCount(), 30);
}

TEST_F(ListTest, LinesAndColumnsInsertedAndRemovedKeepCellsAndSelectionInStep) {
  ListCtrl* list = Show(kThreeColumns, 30);
  ASSERT_NE(list, nullptr);
  Ref<Element> old3 = Adopt(list->GetCellElement(3));
  list->SelectLine(1, 1);
  list->InsertRow(1);
  EXPECT_EQ(list->GetItemCount(), 33);
  EXPECT_EQ(list->GetLineCount(), 11);
  EXPECT_EQ(Adopt(list->GetCellElement(6)).Get(), old3.Get());  // line 1 moved to line 2
  EXPECT_EQ(SelectedLines(), "2");
  Settle();
  EXPECT_EQ(Lines()->GetRealizedCount(), 33);
  EXPECT_EQ(custom_.binds - custom_.unbinds, 33);
  // Removing the current line leaves no current line.
  list->SetCurrentLine(2);
  list->RemoveRow(2);
  EXPECT_EQ(list->GetCurrentLine(), -1);
  EXPECT_EQ(list->GetItemCount(), 30);
  EXPECT_EQ(SelectedLines(), "");
  Settle();
  EXPECT_EQ(custom_.binds - custom_.unbinds, 30);
  // A column inserted at 1: the header gets an item of the default width, the cells renumber.
  Ref<Element> old4 = Adopt(list->GetCellElement(4));  // line 1, column 1
  list->SelectLine(0, 1);
  list->InsertColumn(1);
  EXPECT_EQ(list->GetColumnCount(), 4);
  EXPECT_EQ(list->GetItemCount(), 40);
  EXPECT_EQ(list->GetColumnWidth(1), 50);
  EXPECT_EQ(Adopt(list->GetCellElement(6)).Get(), old4.Get());  // now column 2 of line 1
  EXPECT_EQ(SelectedLines(), "");                               // the selection is cleared
  EXPECT_EQ(Head()->GetTotalWidth(), 200);
  Settle();
  EXPECT_EQ(Lines()->GetRealizedCount(), 40);
  Ref<Element> head1 = Adopt(list->GetHeaderElement(2));
  EXPECT_EQ(head1->GetActualX(), 50);
  list->RemoveColumn(0);
  EXPECT_EQ(list->GetColumnCount(), 3);
  EXPECT_EQ(list->GetItemCount(), 30);
  EXPECT_EQ(Adopt(list->GetCellElement(4)).Get(), old4.Get());
  Settle();
  EXPECT_EQ(custom_.binds - custom_.unbinds, 30);
  EXPECT_EQ(Head()->GetTotalWidth(), 150);
  // The list going with its data still set unbinds every cell it bound.
  for (auto& w : windows) Object::Dispose(w.Detach());
  windows.clear();
  list_ = nullptr;
  EXPECT_EQ(custom_.binds, custom_.unbinds);
  EXPECT_EQ(data_.refs, 1);
  EXPECT_EQ(custom_.refs, 1);
}

TEST_F(ListTest, UpdatesReachOnlyRealisedCellsAndAnIndexIsBroughtIntoViewAcross) {
  ListCtrl* list = Show(R"(ColCount="6" ItemTemplateWidth="100" ItemTemplateHeight="20")", 6000);
  ASSERT_NE(list, nullptr);
  const int32_t before = custom_.updates;
  list->UpdateLine(2);
  EXPECT_EQ(custom_.updates - before, 6);
  list->UpdateLine(500);  // not realised
  list->UpdateLine(-1);
  EXPECT_EQ(custom_.updates - before, 6);
  list->UpdateColumn(1);  // lines 0 to 13 are realised
  EXPECT_EQ(custom_.updates - before, 6 + 14);
  // 13 whole lines fit the view's height: index i is brought to x (i / 13) x 100 of a content 600
  // wide in a view of 390.
  EXPECT_EQ(list->EnsureItemVisible(26), 0);  // 200 to 300: in view
  EXPECT_EQ(list->EnsureItemVisible(52), 1);  // 400 to 500
  EXPECT_EQ(list->GetHorizontalOffset(), 110);
  EXPECT_EQ(list->EnsureItemVisible(0), 1);
  EXPECT_EQ(list->GetHorizontalOffset(), 0);
  // The current line realised afresh comes at its full height at once.
  list->SetItemTransform(1);
  list->SetCurrentLine(600);
  log_.events.clear();
  list->SetVerticalOffset(600 * 20, true);
  Settle();
  EXPECT_EQ(Lines()->GetLineExtra(600), 1);
  EXPECT_EQ(log_.Joined("TM"), "TM600");
}

// Dragging the thumbs of the screen's scroll bars scrolls the lines, and across the header with them.
TEST_F(ListTest, DraggingTheScrollBarThumbsScrollsTheList) {
  MarkupFileLoader loader;
  Element* root = nullptr;
  ASSERT_EQ(loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("list.xml")), &root), 1)
      << loader.GetError();
  Window* w = NewWindow(480, 320);
  w->SetContent(root, 1);
  root->Release();
  list_ = dynamic_cast<ListCtrl*>(FindNamed(root, "list"));
  ASSERT_NE(list_, nullptr);
  data_.count = 1000000;
  list_->SetItemCustomizer(&custom_);
  list_->SetDataSource(&data_);
  Settle();
  ASSERT_NE(list_->GetVerticalBar(), nullptr);
  // The vertical bar runs down the list's right edge (x 458 to 470) from y 34; its thumb is at the top.
  Press(464, 40);
  Drag(464, 100);
  Drag(464, 160);
  Release();
  const double v = list_->GetVerticalOffset();
  EXPECT_GT(v, 0);
  EXPECT_EQ(v, list_->GetVerticalBar()->GetValue());
  int32_t first = -1, end = -1;
  list_->GetVisibleRange(&first, &end, nullptr, nullptr);
  EXPECT_EQ(first, static_cast<int32_t>(v / 22));
  EXPECT_EQ(custom_.binds - custom_.unbinds, Lines()->GetRealizedCount());
  // The horizontal bar along the bottom (y 298 to 310), its thumb at the left.
  Ref<Element> title0 = Adopt(list_->GetHeaderElement(0));
  const double x0 = title0->GetActualX();
  Press(20, 304);
  Drag(120, 304);
  Release();
  const double h = list_->GetHorizontalOffset();
  EXPECT_GT(h, 0);
  EXPECT_EQ(title0->GetActualX(), x0 - h);
  Ref<Element> cell = Adopt(list_->GetCellElement(first * 10));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->GetActualX(), x0 - h);
}

// The list screen drawn on the software device without a display, against its golden picture.
TEST_F(ListTest, ListScreenMatchesItsGoldenPicture) {
  ScopedDeviceFactory software(&MakeSoftwareDevice);
  UiWindowTest::TearDown();
  UiWindowTest::SetUp();
  MarkupFileLoader loader;
  Element* root = nullptr;
  ASSERT_EQ(loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("list.xml")), &root), 1)
      << loader.GetError();
  Window* w = NewWindow(480, 320);
  w->SetContent(root, 1);
  root->Release();
  list_ = dynamic_cast<ListCtrl*>(FindNamed(root, "list"));
  ASSERT_NE(list_, nullptr);
  data_.count = 1000000;
  list_->SetItemCustomizer(&custom_);
  list_->SetDataSource(&data_);
  DrawFrames(app);
  TitleColumns(list_);
  list_->SelectLine(3, 1);
  list_->UpdateLine(3);
  DrawFrames(app);
  const std::vector<uint8_t> px = Capture(w);
  ASSERT_EQ(px.size(), size_t(480) * 320 * 4);
  const std::vector<uint8_t> golden = ReadGolden("list.png", 480, 320, &px);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(MaxChannelDifference(px, golden), 0);
}

}  // namespace
}  // namespace uiwin
