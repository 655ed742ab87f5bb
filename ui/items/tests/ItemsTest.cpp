// The data container's flags and notifications as one table of cases; the template grid from markup:
// attributes, layout cases, realisation and recycling while 10,000 items scroll, data changes, the
// offset's rounding, the scroll bar, bringing items into view, the smooth scroll, the glide after a
// layout change, and the grid screen drawn headless against its golden picture.

#include <cmath>
#include <functional>
#include <string>

#include "platform/Text.h"
#include "ui/controls/ScrollBar.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/dragdrop/SysDropTarget.h"
#include "ui/items/TemplateGrid.h"
#include "ui/items/TemplateGridEventArgs.h"
#include "ui/items/tests/ItemsFixture.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

// ---- Data container ----

// Logs every notification: "+i" selected, "-i" deselected, "Ii" inserted, "Ri" removed, "Z" reset,
// "[1" / "]1" select brackets, "<1" / ">1" line brackets.
class LogContainer : public DataContainer {
 public:
  void OnSelectionChangeBegin(int32_t s) override { Add("[" + std::to_string(s)); }
  void OnSelectionChangeEnd(int32_t s) override { Add("]" + std::to_string(s)); }
  void OnItemSelected(int32_t i) override { Add("+" + std::to_string(i)); }
  void OnItemDeselected(int32_t i) override { Add("-" + std::to_string(i)); }
  void OnItemInserted(int32_t i) override { Add("I" + std::to_string(i)); }
  void OnItemRemoved(int32_t i) override { Add("R" + std::to_string(i)); }
  void OnItemsReset() override { Add("Z"); }
  void OnItemChanged(int32_t i) override { Add("C" + std::to_string(i)); }
  void OnLineSelectionBegin(int32_t s) override { Add("<" + std::to_string(s)); }
  void OnLineSelectionEnd(int32_t s) override { Add(">" + std::to_string(s)); }
  void Add(const std::string& s) { log += log.empty() ? s : " " + s; }
  std::string Flags() const {
    std::string out;
    for (int32_t i = 0; i < GetItemCount(); ++i) out += IsSelected(i) ? '1' : '0';
    return out;
  }
  std::string log;
};

struct ContainerCase {
  const char* what;
  int32_t count;
  const char* selected;  // the flags before the step, '1' selected
  std::function<void(LogContainer*)> step;
  const char* log;    // notifications of the step
  const char* flags;  // the flags after it
};

TEST(DataContainerTest, FlagsAndNotificationsFollowEachOperation) {
  const CellRect cols12rows01{1, 0, 2, 1};
  const ContainerCase cases[] = {
      {"exclusive select of a selected item clears only the others", 5, "01010",
       [](LogContainer* c) { c->SelectItem(3, 1); }, "-1", "00010"},
      {"exclusive select out of range clears everything", 4, "0110",
       [](LogContainer* c) { c->SelectItem(9, 1); }, "-1 -2", "0000"},
      {"unselect with select-others", 4, "0100", [](LogContainer* c) { c->UnselectItem(1, 1); },
       "+0 +2 +3 -1", "1011"},
      {"toggle", 3, "010", [](LogContainer* c) { c->ToggleItem(1); }, "-1", "000"},
      {"toggle range clamps", 4, "0100", [](LogContainer* c) { c->ToggleRange(-3, 1); }, "+0 -1", "1000"},
      {"exclusive range with first > last clears all", 10, "1000010000",
       [](LogContainer* c) { c->SelectRange(4, 2, 1); }, "-0 -5", "0000000000"},
      {"range clamps to the items", 7, "0000000", [](LogContainer* c) { c->SelectRange(-5, 100, 0); },
       "+0 +1 +2 +3 +4 +5 +6", "1111111"},
      {"unselect range with select-others", 5, "01100", [](LogContainer* c) { c->UnselectRange(1, 2, 1); },
       "+0 +3 +4 -1 -2", "10011"},
      {"select line brackets", 8, "00000000", [](LogContainer* c) { c->SelectLine(3, 1, 0); },
       "<1 +3 +4 +5 >1", "00011100"},
      {"line brackets come even with no items", 0, "", [](LogContainer* c) { c->UnselectLine(3, 0, 0); },
       "<0 >0", ""},
      {"select all skips the selected", 3, "010", [](LogContainer* c) { c->SelectAll(); }, "[1 +0 +2 ]1",
       "111"},
      {"select all on no items raises nothing", 0, "", [](LogContainer* c) { c->SelectAll(); }, "", ""},
      {"unselect all", 3, "101", [](LogContainer* c) { c->UnselectAll(); }, "[0 -0 -2 ]0", "000"},
      {"append on -1", 3, "000", [](LogContainer* c) { c->InsertItemFlag(-1); }, "I3", "0000"},
      {"insert moves a selected flag up", 3, "010", [](LogContainer* c) { c->InsertItemFlag(1); }, "I1",
       "0010"},
      {"insert past the end appends", 2, "11", [](LogContainer* c) { c->InsertItemFlag(7); }, "I2", "110"},
      {"remove out of range does nothing", 3, "010", [](LogContainer* c) { c->RemoveItemFlag(3); }, "",
       "010"},
      {"remove shifts later flags down", 4, "0101", [](LogContainer* c) { c->RemoveItemFlag(1); }, "R1",
       "001"},
      {"box over columns 1..2, rows 0..1 of 4 per line", 12, "000000000000",
       [&](LogContainer* c) { c->BoxSelect(cols12rows01, 4, 1, 0); }, "+1 +2 +5 +6", "011001100000"},
      {"box with clear-outside", 8, "10000001", [&](LogContainer* c) { c->BoxSelect(cols12rows01, 4, 1, 1); },
       "-0 +1 +2 +5 +6 -7", "01100110"},
      {"column-major box", 8, "00000000", [&](LogContainer* c) { c->BoxSelect(cols12rows01, 4, 0, 0); },
       "+4 +5", "00001100"},
      {"toggle box inverts the snapshot's picks", 8, "01000000",
       [&](LogContainer* c) {
         c->TakeSelectionSnapshot();
         c->BoxSelectFromSnapshot(cols12rows01, 4, 1, 1);
       },
       "-1 +2 +5 +6", "00100110"},
      {"moving the box away restores the snapshot", 8, "01000000",
       [&](LogContainer* c) {
         c->TakeSelectionSnapshot();
         c->BoxSelectFromSnapshot(cols12rows01, 4, 1, 1);
         c->log.clear();
         c->BoxSelectFromSnapshot(CellRect{3, 1, 3, 1}, 4, 1, 1);
       },
       "+1 -2 -5 -6 +7", "01000001"},
      {"silent restore", 4, "1000",
       [](LogContainer* c) {
         c->TakeSelectionSnapshot();
         c->SelectAll();
         c->log.clear();
         c->RestoreSelectionSnapshot(0);
       },
       "", "1000"},
      {"restore with notifications", 4, "1000",
       [](LogContainer* c) {
         c->TakeSelectionSnapshot();
         c->SelectRange(1, 2, 1);
         c->log.clear();
         c->RestoreSelectionSnapshot(1);
       },
       "+0 -1 -2", "1000"},
      {"change notice", 2, "00", [](LogContainer* c) { c->NotifyItemChanged(1); }, "C1", "00"},
  };
  for (const ContainerCase& k : cases) {
    SCOPED_TRACE(k.what);
    CountArray items(k.count);
    Owned<LogContainer> c(new LogContainer);
    c->SetDataSource(&items);
    for (int32_t i = 0; k.selected[i]; ++i)
      if (k.selected[i] == '1') c->SelectItem(i, 0);
    c->log.clear();
    k.step(c.Get());
    EXPECT_EQ(c->log, k.log);
    EXPECT_EQ(c->Flags(), k.flags);
    int32_t selected = 0;
    for (const char* f = k.flags; *f; ++f) selected += *f == '1';
    EXPECT_EQ(c->GetSelectedCount(), selected);
  }
}

TEST(DataContainerTest, SourceReloadAndQueries) {
  CountArray items(5), other(2);
  Owned<LogContainer> c(new LogContainer);
  c->SetDataSource(&items);
  EXPECT_EQ(items.refs, 2);
  EXPECT_EQ(c->log, "Z");
  c->SelectItem(1, 0);
  c->SelectItem(3, 0);
  EXPECT_EQ(c->GetSelectedIndex(1), 3);
  EXPECT_EQ(c->GetSelectedIndex(2), -1);
  EXPECT_EQ(c->GetLastSelectedIndex(), 3);
  c->log.clear();
  c->SetDataSource(&items);  // the same object: no reset, the selection stays
  EXPECT_EQ(c->log, "");
  EXPECT_EQ(c->GetSelectedCount(), 2);
  c->SetDataSource(&other);
  EXPECT_EQ(items.refs, 1);
  EXPECT_EQ(c->Flags(), "00");
  c->SetDataSource(nullptr);
  EXPECT_EQ(c->GetItemCount(), 0);
  EXPECT_EQ(c->GetSelectedIndex(0), -1);
  EXPECT_EQ(c->log, "Z Z");
  c->SelectItem(0, 1);  // no items: nothing
  EXPECT_EQ(c->log, "Z Z");
}

TEST(DataContainerTest, ForwardsToACustomiserOnlyWhenItAnswers) {
  CountingCustomizer answers, silent(false);
  Owned<DataContainer> c(new DataContainer);
  Owned<Element> e(new Element);
  c->SetItemCustomizer(&silent);
  c->BindItem(e.Get(), 0);
  c->UpdateItem(e.Get(), 0);
  EXPECT_EQ(silent.binds + silent.updates, 0);
  c->SetItemCustomizer(&answers);
  EXPECT_EQ(silent.refs, 1);
  c->BindItem(e.Get(), 2);
  c->UpdateItem(e.Get(), 2);
  c->UnbindItem(e.Get(), 2);
  EXPECT_EQ(answers.binds, 1);
  EXPECT_EQ(answers.updates, 1);
  EXPECT_EQ(answers.unbinds, 1);
  EXPECT_EQ(answers.refs, 2);  // the container's own; each call's query was released
  Object::Dispose(c.Detach());
  EXPECT_EQ(answers.refs, 1);
}

// ---- Template grid ----

class GridTest : public MarkupBenchTest {
 protected:
  void TearDown() override {
    if (grid) {
      grid->SetDataSource(nullptr);
      grid->SetItemCustomizer(nullptr);
    }
    grid = nullptr;
    MarkupBenchTest::TearDown();
  }
  // A window of the size showing a grid with the attributes (cells from the "cell" template).
  TemplateGrid* Show(const std::string& attributes, int32_t width, int32_t height, int32_t count,
                     const std::string& children = "") {
    if (grid) {
      grid->SetDataSource(nullptr);
      grid->SetItemCustomizer(nullptr);
      grid = nullptr;
    }
    customizer.binds = customizer.unbinds = customizer.updates = 0;
    const std::string text =
        R"(<OverlayPanel BkColor="#FF202830"><OverlayPanel.Resources><DataTemplate Key="cell">)"
        R"(<Separator/></DataTemplate></OverlayPanel.Resources><TemplateGrid id="g" )"
        R"(TemplateKey="cell" )" +
        attributes + ">" + children + "</TemplateGrid></OverlayPanel>";
    MarkupFileLoader loader;
    Element* root = nullptr;
    EXPECT_EQ(loader.LoadElementFile(L"/tmp/grid-case.xml", &root, text.c_str()), 1) << loader.GetError();
    if (!root) return nullptr;
    Window* w = NewWindow(width, height);
    w->SetContent(root, 1);
    root->Release();
    grid = dynamic_cast<TemplateGrid*>(Named(root, "g"));
    EXPECT_NE(grid, nullptr);
    if (!grid) return nullptr;
    items.count = count;
    grid->SetItemCustomizer(static_cast<CountingCustomizer*>(&customizer));
    grid->SetDataSource(&items);
    Settle();
    return grid;
  }
  // Every realised item's element is shown and placed at its cell; the realised items are exactly the
  // visible range; binds and unbinds differ by the realised count.
  void ExpectRealisationMatchesView(bool coloursByIndex = true) {
    TGContentPresenter* p = grid->GetPresenter();
    int32_t first = -1, last = -1;
    grid->GetVisibleRange(&first, &last);
    const int32_t visible = first < 0 ? 0 : last - first + 1;
    EXPECT_EQ(p->GetRealizedCount(), visible);
    EXPECT_EQ(customizer.binds - customizer.unbinds, visible);
    for (int32_t i = first; i >= 0 && i <= last; ++i) {
      Element* e = p->GetItemElement(i);
      ASSERT_NE(e, nullptr) << i;
      DRect r;
      p->GetItemRect(i, &r);
      EXPECT_DOUBLE_EQ(e->GetActualY(), r.top) << i;
      EXPECT_DOUBLE_EQ(e->GetActualX(), r.left) << i;
      if (coloursByIndex) {
        EXPECT_EQ(e->GetBkColor(), ItemColour(i)) << i;
      }
      EXPECT_TRUE(e->IsShown()) << i;
    }
  }
  // n frames of 16 ms.
  void Frames(int n) {
    for (int frame = 0; frame < n; ++frame) {
      clock.Advance(16);
      if (host.FireFrameTimer()) host.RunUntilIdle();
    }
    Settle();
  }
  static DRect Drawn(TGContentPresenter* p, int32_t i) {
    DRect r{0, 0, 0, 0};
    if (Element* e = p->GetItemElement(i)) e->GetActualRect(&r);
    return r;
  }
  // A widened cell's sides are rounded to 4 decimals, half up toward zero (a side at -15 is drawn at
  // -14.9999), and offsets taken from a drawn cell carry that rounding.
  static void ExpectRect(const DRect& r, double l, double t, double rr, double b) {
    EXPECT_NEAR(r.left, l, 1.01e-4);
    EXPECT_NEAR(r.top, t, 1.01e-4);
    EXPECT_NEAR(r.right, rr, 1.01e-4);
    EXPECT_NEAR(r.bottom, b, 1.01e-4);
  }
  static void ExpectStart(const TGMoveRecord* m, double l, double t, double r, double b) {
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->start[0], l, 1.01e-6);
    EXPECT_NEAR(m->start[1], t, 1.01e-6);
    EXPECT_NEAR(m->start[2], r, 1.01e-6);
    EXPECT_NEAR(m->start[3], b, 1.01e-6);
  }
  // Every realised item of the grid drawn at its own cell, with no record left.
  static void ExpectAtRest(TemplateGrid* g) {
    TGContentPresenter* p = g->GetPresenter();
    EXPECT_EQ(p->GetMoveRecordCount(), 0);
    EXPECT_FALSE(p->IsMoveAnimating());
    int32_t first = -1, last = -1;
    g->GetVisibleRange(&first, &last);
    for (int32_t i = first; i >= 0 && i <= last; ++i) {
      DRect cell;
      p->GetItemRect(i, &cell);
      SCOPED_TRACE(i);
      ExpectRect(Drawn(p, i), cell.left, cell.top, cell.right, cell.bottom);
    }
  }
  TemplateGrid* grid = nullptr;
  CountArray items{0};
  DraggingCustomizer customizer;
};

TEST_F(GridTest, MarkupAttributesSetTheGrid) {
  Show(
      R"(TemplateWidth="120" TemplateHeight="80" TemplateMinHeight="10" DragAngle="120" RoundItemPosition="TRUE"
          PageMode="yes" LayoutAlign="fullaverage" Direction="horizontal" SelectMode="ToggleOn"
          TemplateMargin="1,2,3,4" TemplateLayoutKind="Stretch")",
      300, 200, 0);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetTemplateMinWidth(), 60);
  EXPECT_EQ(grid->GetTemplateMinHeight(), 10);
  EXPECT_EQ(grid->GetDragAngle(), 90);
  EXPECT_EQ(grid->GetFlags(), kTGRoundItemPosition);
  EXPECT_EQ(grid->GetLayoutAlign(), kTGAlignFullAverage);
  EXPECT_EQ(grid->GetDirection(), kTGHorizontal);
  EXPECT_EQ(grid->GetSelectMode(), 1);
  EXPECT_EQ(grid->GetLayoutKind(), kTGLayoutStretch);
  EXPECT_EQ(grid->TemplateMargin().bottom, 4);
  ASSERT_NE(grid->GetPresenter(), nullptr);
  EXPECT_EQ(grid->GetChildCount(), 1);
  EXPECT_EQ(grid->GetEventIdByName("templateclicked"), kEventTemplateClicked);
  EXPECT_EQ(grid->GetPropertyId("IsScrollVisible"), kPropIsScrollVisible);
  EXPECT_NE(grid->GetPropertyId("isscrollvisible"), kPropIsScrollVisible);
  Show(R"(DragAngle="-5" LayoutAlign="Middle")", 300, 200, 0);
  EXPECT_EQ(grid->GetDragAngle(), 0);
  EXPECT_EQ(grid->GetLayoutAlign(), kTGAlignHead);
}

struct LayoutCase {
  const char* what;
  const char* attributes;
  int32_t width, height, count;
  int32_t perLine;
  double offset, gap;  // across a line
  int32_t rows, columns;
  double extent;
};

TEST_F(GridTest, GeometryFollowsTheSettings) {
  const LayoutCase cases[] = {
      {"Head: (500 + 10) / 110 = 4 per line",
       R"(TemplateWidth="100" TemplateHeight="100" TemplateMarginH="10" TemplateMarginV="10")", 500, 250, 10,
       4, 0, 10, 3, 4, 70},
      {"Average", R"(TemplateWidth="100" TemplateHeight="100" TemplateMarginH="10" LayoutAlign="Average")",
       500, 250, 10, 4, 20, 20, 3, 4, 50},
      {"FullAverage",
       R"(TemplateWidth="100" TemplateHeight="100" TemplateMarginH="10" LayoutAlign="FullAverage")", 500, 250,
       10, 4, 0, 100.0 / 3, 3, 4, 50},
      {"Center", R"(TemplateWidth="100" TemplateHeight="100" TemplateMarginH="10" LayoutAlign="Center")", 500,
       250, 10, 4, 35, 10, 3, 4, 50},
      {"Tail", R"(TemplateWidth="100" TemplateHeight="100" TemplateMarginH="10" LayoutAlign="Tail")", 500,
       250, 10, 4, 70, 10, 3, 4, 50},
      {"narrower than a cell: one per line, never a negative offset",
       R"(TemplateWidth="100" TemplateHeight="100" TemplateMarginV="10" LayoutAlign="Tail")", 80, 250, 10, 1,
       0, 0, 10, 1, 840},
      {"one per line rounded up to whole lines",
       R"(TemplateWidth="100" TemplateHeight="100" TemplateMarginV="10" RoundItemPosition="True")", 150, 250,
       10, 1, 0, 0, 10, 1, 880},
      {"Stretch spans the width", R"(TemplateHeight="40" TemplateLayoutKind="Stretch")", 300, 200, 6, 1, 0, 0,
       6, 1, 40},
      {"horizontal: lines are columns", R"(TemplateWidth="50" TemplateHeight="60" Direction="Horizontal")",
       300, 200, 10, 3, 0, 0, 3, 4, 0},
      {"page mode: three pages of 4", R"(TemplateWidth="100" TemplateHeight="100" PageMode="True")", 200, 200,
       10, 2, 0, 0, 5, 2, 400},
  };
  for (const LayoutCase& k : cases) {
    SCOPED_TRACE(k.what);
    Show(k.attributes, k.width, k.height, k.count);
    ASSERT_NE(grid, nullptr);
    TGContentPresenter* p = grid->GetPresenter();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetItemsPerLine(), k.perLine);
    double offset, gap, size;
    p->GetCrossLayout(&offset, &gap, &size);
    if (!grid->IsPageMode()) {
      EXPECT_NEAR(offset, k.offset, 1e-9);
      EXPECT_NEAR(gap, k.gap, 1e-9);
    }
    EXPECT_EQ(p->GetRowCount(), k.rows);
    EXPECT_EQ(p->GetColumnCount(), k.columns);
    EXPECT_DOUBLE_EQ(grid->GetScrollExtent(), k.extent);
    ExpectRealisationMatchesView();
  }
}

TEST_F(GridTest, VisibleLinesEndBeforeTheGapOfTheNextLine) {
  Show(R"(TemplateWidth="100" TemplateHeight="100" TemplateMarginV="10")", 100, 210, 20);
  int32_t first = -1, last = -1;
  grid->GetVisibleRange(&first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 1);
  grid->ScrollTo(15);
  Settle();
  grid->GetVisibleRange(&first, &last);
  EXPECT_EQ(last, 2);
  ExpectRealisationMatchesView();
  Show(R"(TemplateWidth="100" TemplateHeight="100" PageMode="True")", 200, 200, 10);
  DRect r;
  grid->GetItemRect(5, &r);  // page 1, second cell
  EXPECT_DOUBLE_EQ(r.left, 100);
  EXPECT_DOUBLE_EQ(r.top, 200);
}

// Drop positions and box cells, in content coordinates, for 4 cells of 100 x 100 per line with gaps of
// 10 (5 lines of 18 items).
TEST_F(GridTest, InsertionPointsAndBoxCells) {
  Show(R"(TemplateWidth="100" TemplateHeight="100" TemplateMarginH="10" TemplateMarginV="10")", 430, 300, 18);
  TGContentPresenter* p = grid->GetPresenter();
  const struct {
    double x, y;
    int32_t index, first, last;
  } drops[] = {
      {10, 10, 0, 0, 3},       // the left half of cell 0
      {60, 10, 1, 0, 3},       // its right half
      {425, 10, 4, 4, 7},      // past the last column: the start of the next line
      {60, 500, 17, 16, 17},   // the right half of cell 17 on the short last line
      {425, 500, 18, 16, 17},  // the end
  };
  for (const auto& d : drops) {
    SCOPED_TRACE(d.x + d.y * 1000);
    int32_t first = -9, last = -9;
    EXPECT_EQ(p->GetInsertionIndexAt({d.x, d.y}, &first, &last), d.index);
    EXPECT_EQ(first, d.first);
    EXPECT_EQ(last, d.last);
  }
  CellRect range;
  int32_t perLine = 0, rowMajor = 0;
  p->GetCellRangeOfRect(DRect{5, 5, 215, 105}, &range, &perLine, &rowMajor);  // ends in the gaps
  EXPECT_EQ(range.left, 0);
  EXPECT_EQ(range.right, 1);
  EXPECT_EQ(range.top, 0);
  EXPECT_EQ(range.bottom, 0);
  EXPECT_EQ(perLine, 4);
  EXPECT_EQ(rowMajor, 1);
  p->GetCellRangeOfRect(DRect{150, 150, 225, 225}, &range, &perLine, &rowMajor);
  EXPECT_EQ(range.left, 1);
  EXPECT_EQ(range.right, 2);
  EXPECT_EQ(range.top, 1);
  EXPECT_EQ(range.bottom, 2);
}

// 10,000 items of 4 x 20 cells in a 400 x 300 view scroll by lines, pages and offsets set in code: the
// elements stay the visible cells, recycled, and binds and unbinds balance.
TEST_F(GridTest, TenThousandItemsScrollOnTheVisibleCellsAlone) {
  Show(R"(TemplateWidth="96" TemplateHeight="44" TemplateMarginH="4" TemplateMarginV="6")", 400, 300, 10000);
  ASSERT_NE(grid, nullptr);
  TGContentPresenter* p = grid->GetPresenter();
  ExpectRealisationMatchesView();
  const int32_t firstRealised = p->GetRealizedCount();
  EXPECT_EQ(firstRealised, 4 * 6);  // lines 0..5 reach into 300 (line 6 starts at 300)
  int32_t mostElements = 0;
  const double steps[] = {50, 50, 300, -20, 1000, 123456, 0.5, -300, 1e9, -1e9, 7777};
  for (double d : steps) {
    SCOPED_TRACE(d);
    const int32_t bindsBefore = customizer.binds;
    grid->ScrollByDelta(d);
    Settle();
    ExpectRealisationMatchesView();
    mostElements = std::max(mostElements, p->GetChildCount());
    if (d == 50) {
      EXPECT_EQ(customizer.binds - bindsBefore, 4);  // one line in, one line out
    }
  }
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 7777);
  EXPECT_LE(mostElements, 4 * 8);  // realised + pooled: never more than a view's worth and a line
  grid->ScrollTo(grid->GetScrollExtent());
  Settle();
  int32_t first = -1, last = -1;
  grid->GetVisibleRange(&first, &last);
  EXPECT_EQ(last, 9999);
  ExpectRealisationMatchesView();
  grid->SetDataSource(nullptr);
  Settle();
  EXPECT_EQ(customizer.binds, customizer.unbinds);
  EXPECT_EQ(p->GetRealizedCount(), 0);
}

TEST_F(GridTest, ScrollingOneLineUnbindsBeforeItBinds) {
  Show(R"(TemplateWidth="100" TemplateHeight="100" TemplateMarginV="10")", 200, 200, 40);
  customizer.log = true;
  grid->ScrollByDelta(110);
  Settle();
  EXPECT_EQ(customizer.calls, (std::vector<std::string>{"X0", "X1", "B4", "U4", "B5", "U5"}));
}

TEST_F(GridTest, InsertAndRemoveShiftRealisedItemsWithoutRemaking) {
  Show(R"(TemplateWidth="100" TemplateHeight="100")", 200, 200, 10);
  TGContentPresenter* p = grid->GetPresenter();
  Element* third = p->GetItemElement(3);
  customizer.log = true;
  items.count = 11;
  grid->InsertItemFlag(1);
  EXPECT_EQ(p->GetItemElement(4), third);
  EXPECT_EQ(customizer.calls, (std::vector<std::string>{"B1", "U1"}));
  Settle();
  ExpectRealisationMatchesView(false);  // the shifted elements still show their own items
  third = p->GetItemElement(3);
  customizer.calls.clear();
  items.count = 10;
  grid->RemoveItemFlag(2);
  EXPECT_EQ(customizer.calls.front(), "X2");
  EXPECT_EQ(p->GetItemElement(2), third);
  Settle();
  ExpectRealisationMatchesView(false);
  customizer.calls.clear();
  grid->NotifyItemChanged(0);
  grid->NotifyItemChanged(9);  // not realised: nothing
  EXPECT_EQ(customizer.calls, (std::vector<std::string>{"U0"}));
}

TEST_F(GridTest, SelectionEventsCarryTheRealisedElement) {
  Show(R"(TemplateWidth="100" TemplateHeight="100")", 200, 200, 100);
  std::vector<std::pair<int32_t, bool>> seen;
  struct Listener : Object {
    std::vector<std::pair<int32_t, bool>>* seen;
  };
  auto* listener = new Listener;
  listener->seen = &seen;
  grid->AddHandler(kEventTemplateSelected, listener, [](Object* l, EventManager*, EventArgs* a) {
    auto* args = static_cast<TemplateItemEventArgs*>(a);
    static_cast<Listener*>(l)->seen->push_back({args->GetItemIndex(), args->GetItemData() != nullptr});
  });
  grid->SelectItem(1, 0);
  grid->SelectItem(90, 0);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, bool>>{{1, true}, {90, false}}));
  grid->RemoveCallback(kEventTemplateSelected, nullptr);
  Object::Dispose(listener);
}

TEST_F(GridTest, OffsetsRoundToLinesAndPages) {
  Show(R"(TemplateWidth="100" TemplateHeight="100" TemplateMarginV="10" RoundItemPosition="True")", 100, 250,
       10);
  EXPECT_DOUBLE_EQ(grid->ScrollTo(160), 110);
  EXPECT_DOUBLE_EQ(grid->ScrollTo(170), 220);
  EXPECT_DOUBLE_EQ(grid->ScrollTo(5000), 880);
  EXPECT_DOUBLE_EQ(grid->ScrollTo(-40), 0);
  int32_t events = 0;
  struct Counter : Object {
    int32_t* n;
  };
  auto* counter = new Counter;
  counter->n = &events;
  grid->AddHandler(kEventTemplateScrollOffsetChanged, counter,
                   [](Object* l, EventManager*, EventArgs*) { ++*static_cast<Counter*>(l)->n; });
  grid->ScrollTo(0);  // already there: no event
  EXPECT_EQ(events, 0);
  grid->ReapplyScrollOffset();  // always one
  EXPECT_EQ(events, 1);
  grid->RemoveCallback(kEventTemplateScrollOffsetChanged, nullptr);
  Object::Dispose(counter);
}

TEST_F(GridTest, ScrollBarFollowsInPagesAndHidesWithNothingToScroll) {
  Show(R"(TemplateWidth="100" TemplateHeight="100" PageMode="True" ScrollBar="bar")", 200, 200, 12,
       R"(<TGContentPresenter/><ScrollBar id="bar" Width="10" HorizontalAlignment="Tail"/>)");
  ScrollBar* bar = grid->FindScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_DOUBLE_EQ(bar->GetMaximum(), 2);
  EXPECT_DOUBLE_EQ(bar->GetViewportSize(), 200);
  grid->ScrollTo(190);  // rounds to the page
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 200);
  EXPECT_DOUBLE_EQ(bar->GetValue(), 1);
  EXPECT_EQ(grid->GetIsScrollVisible(), 1);
  // The bar drives the offset: its value is in pages.
  auto args = Make<ScrollEventArgs>(kEventScroll, bar, kScrollDrag, 2.0);
  bar->RaiseRoutedEvent(args.Get());
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 400);
  items.count = 3;
  grid->ReloadItems();
  Settle();
  EXPECT_DOUBLE_EQ(bar->GetMaximum(), 1);
  EXPECT_EQ(grid->GetIsScrollVisible(), 0);
  EXPECT_EQ(bar->GetVisible(), 0);
}

TEST_F(GridTest, BringingItemsIntoView) {
  Show(R"(TemplateWidth="100" TemplateHeight="100" TemplateMarginV="10")", 100, 250, 20);
  EXPECT_EQ(grid->ScrollToItem(1), 0);  // wholly visible
  EXPECT_EQ(grid->ScrollToItem(2), 1);  // its bottom (320) meets the view's (250)
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 70);
  EXPECT_EQ(grid->ScrollToItem(0), 1);
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 0);
  EXPECT_EQ(grid->ScrollToItemCentered(5), 1);  // cell 550..650 centred on 125
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 550 - 75);
  Show(R"(TemplateWidth="100" TemplateHeight="400")", 100, 250, 5);
  EXPECT_EQ(grid->ScrollToItem(1), 1);  // taller than the view: aligned at its bottom
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 800 - 250);
}

TEST_F(GridTest, PinnedItemsLineStaysOnTop) {
  Show(R"(TemplateWidth="100" TemplateHeight="50" TemplateMarginV="10" TemplateMargin="0,7,0,0")", 400, 200,
       100);
  grid->PinItemToTop(7);
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 60 + 7);
  grid->ScrollTo(0);
  grid->SetWidth(390);
  Settle();
  EXPECT_DOUBLE_EQ(grid->GetPresenter()->GetActualWidth(), 390);
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 2 * 60 + 7);  // 3 per line now: item 7 is on line 2
  grid->UnpinItem();
  EXPECT_EQ(grid->GetPinnedItem(), -1);
}

TEST_F(GridTest, CellWidthChangeKeepsTheCentreItemAndReportsOnce) {
  Show(R"(TemplateWidth="100" TemplateHeight="100")", 400, 300, 1000);
  grid->ScrollTo(2000);
  Settle();
  const double before = grid->GetScrollOffset();
  int32_t events = 0;
  struct Counter : Object {
    int32_t* n;
  };
  auto* counter = new Counter;
  counter->n = &events;
  grid->AddHandler(kEventTemplateSizeChanged, counter,
                   [](Object* l, EventManager*, EventArgs*) { ++*static_cast<Counter*>(l)->n; });
  TGContentPresenter* p = grid->GetPresenter();
  double unused = 0;
  const int32_t centre = p->GetItemIndexAt(p->LocalToContent({200, 150}), &unused);
  grid->SetTemplateWidth(200);  // 4 per line become 2
  EXPECT_EQ(events, 1);
  grid->SetTemplateWidth(200);
  EXPECT_EQ(events, 1);
  EXPECT_GT(grid->GetScrollOffset(), before);
  const int32_t after = p->GetItemIndexAt(p->LocalToContent({200, 150}), &unused);
  EXPECT_EQ(after / 2, centre / 2);  // the same line
  grid->RemoveCallback(kEventTemplateSizeChanged, nullptr);
  Object::Dispose(counter);
}

TEST_F(GridTest, SmoothScrollDeceleratesOntoItsTarget) {
  Show(R"(TemplateWidth="100" TemplateHeight="100")", 400, 300, 1000);
  TGContentPresenter* p = grid->GetPresenter();
  const struct { double distance, duration; } runs[] = {{100, 0.3}, {300, 0.5}, {1000, 0.6}, {-250, 0.45}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.distance);
    const double start = grid->GetScrollOffset();
    grid->AnimateScrollBy(run.distance);
    EXPECT_NEAR(p->GetScrollDuration(), run.duration, 1e-12);
    double previous = start;
    double lastStep = 1e9;
    int frames = 0;
    while (p->IsScrollAnimating() && frames < 200) {
      clock.Advance(16);
      if (host.FireFrameTimer()) host.RunUntilIdle();
      const double step = std::fabs(grid->GetScrollOffset() - previous);
      if (frames > 2 && step > 0) {
        EXPECT_LE(step, lastStep + 1);  // slowing down
      }
      if (step > 0) lastStep = step;
      previous = grid->GetScrollOffset();
      ++frames;
    }
    EXPECT_FALSE(p->IsScrollAnimating());
    EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), start + run.distance);
    ExpectRealisationMatchesView();
  }
}

struct LayoutGlideCase {
  const char* what;
  const char* attributes;
  bool glides;
  double offset;  // scrolled to before the change
  std::function<void(TemplateGrid*)> change;
  int32_t item;
  DRect from;  // where the item is drawn right after the change
};

// After a change of the grid's width or of the cell width, with ItemMoveAnimation the realised items
// glide from where they were drawn to their new cells on the easing of the move records (a view far
// from the old one looks at the old cells around the new range, and the offset stays); without the
// option they are at their new cells at once. Realisation and Bind/Unbind stay in step throughout.
TEST_F(GridTest, ItemsGlideToTheirCellsAfterALayoutChange) {
  const auto toWidth = [](double w) { return [w](TemplateGrid* g) { g->SetWidth(w); }; };
  const LayoutGlideCase cases[] = {
      {"4 per line become 3: item 3 goes to the start of line 1",
       R"(ItemMoveAnimation="True")",
       true,
       0,
       toWidth(300),
       3,
       {300, 0, 400, 100}},
      {"without the option it jumps", "", false, 0, toWidth(300), 3, {0, 100, 100, 200}},
      {"pages of 4 x 3 become 4 x 2: item 16 leaves the second row of page 1 for the top of page 2",
       R"(ItemMoveAnimation="True" PageMode="True" VerticalAlignment="Head")",
       true,
       300,
       [](TemplateGrid* g) { g->SetHeight(200); },
       16,
       {0, 100, 100, 200}},
      {"4 per line become 2 deep down: the old view is far, the old cells are taken around item 202",
       R"(ItemMoveAnimation="True")",
       true,
       10000,
       toWidth(200),
       202,
       {200, 100, 300, 200}},
      {"doubled cells keep the centre item 6, which widens from its old cell",
       R"(ItemMoveAnimation="True")",
       true,
       0,
       [](TemplateGrid* g) { g->SetTemplateWidth(200); },
       6,
       {200, 100, 300, 200}},
  };
  for (const LayoutGlideCase& k : cases) {
    SCOPED_TRACE(k.what);
    Show(
        std::string(R"(TemplateWidth="100" TemplateHeight="100" HorizontalAlignment="Head" )") + k.attributes,
        400, 300, 1000);
    TGContentPresenter* p = grid->GetPresenter();
    grid->ScrollTo(k.offset);
    Settle();
    // The offset the listeners were told last.
    struct Reported : Object {
      double offset = -1;
    };
    auto* reported = new Reported;
    grid->AddHandler(kEventTemplateScrollOffsetChanged, reported, [](Object* l, EventManager*, EventArgs* a) {
      static_cast<Reported*>(l)->offset = static_cast<ScrollEventArgs*>(a)->GetValue();
    });
    k.change(grid);
    Settle();
    EXPECT_DOUBLE_EQ(reported->offset, grid->GetScrollOffset());
    grid->RemoveCallback(kEventTemplateScrollOffsetChanged, nullptr);
    Object::Dispose(reported);
    DRect to;
    p->GetItemRect(k.item, &to);
    ExpectRect(Drawn(p, k.item), k.from.left, k.from.top, k.from.right, k.from.bottom);
    if (k.offset == 10000) {
      EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), k.offset);  // kept, not the one used for the old cells
    }
    int32_t first = -1, last = -1;
    grid->GetVisibleRange(&first, &last);
    EXPECT_EQ(p->GetRealizedCount(), last - first + 1);
    EXPECT_EQ(customizer.binds - customizer.unbinds, last - first + 1);
    if (k.glides) {
      EXPECT_TRUE(p->IsMoveAnimating());
      EXPECT_EQ(p->FindMoveRecord(k.item)->kind, 4);
      // 48 ms into the glide: (1 - 2^(-12 t)) x 1.03 of the way.
      Frames(3);
      Settle();
      const double f = (1 - std::pow(2.0, -12 * 0.048)) * 1.03;
      const DRect mid = Drawn(p, k.item);  // sides rounded to 4 decimals
      EXPECT_NEAR(mid.left, k.from.left + (to.left - k.from.left) * f, 1.01e-4);
      EXPECT_NEAR(mid.top, k.from.top + (to.top - k.from.top) * f, 1.01e-4);
      EXPECT_NEAR(mid.right, k.from.right + (to.right - k.from.right) * f, 1.01e-4);
      EXPECT_NEAR(mid.bottom, k.from.bottom + (to.bottom - k.from.bottom) * f, 1.01e-4);
      Frames(30);
      Settle();
    } else {
      EXPECT_EQ(p->GetMoveRecordCount(), 0);
    }
    ExpectAtRest(grid);
    ExpectRealisationMatchesView();
  }
}

// ---- Keyboard ----

// Logs the grid's selection, focus and click events: "[" / "]" the select brackets, "+i" / "-i" selected
// and unselected, "Fi" focused, "Ci" clicked, "Di" double-clicked, "R" the right button's release.
struct GridLog : Object {
  std::string text;
  void Add(const std::string& s) { text += text.empty() ? s : " " + s; }
};

class GridKeysTest : public GridTest {
 protected:
  void Watch() {
    Unwatch();
    log = new GridLog;
    grid->AddHandler(kEventTemplateSelectBegin, log,
                     [](Object* l, EventManager*, EventArgs*) { static_cast<GridLog*>(l)->Add("["); });
    grid->AddHandler(kEventTemplateSelectEnd, log,
                     [](Object* l, EventManager*, EventArgs*) { static_cast<GridLog*>(l)->Add("]"); });
    grid->AddHandler(kEventTemplateSelected, log, [](Object* l, EventManager*, EventArgs* a) {
      static_cast<GridLog*>(l)->Add("+" +
                                    std::to_string(static_cast<TemplateItemEventArgs*>(a)->GetItemIndex()));
    });
    grid->AddHandler(kEventTemplateUnselected, log, [](Object* l, EventManager*, EventArgs* a) {
      static_cast<GridLog*>(l)->Add("-" +
                                    std::to_string(static_cast<TemplateItemEventArgs*>(a)->GetItemIndex()));
    });
    grid->AddHandler(kEventTemplateFocused, log, [](Object* l, EventManager*, EventArgs* a) {
      static_cast<GridLog*>(l)->Add("F" +
                                    std::to_string(static_cast<TemplateItemEventArgs*>(a)->GetItemIndex()));
    });
    grid->AddHandler(kEventTemplateClicked, log, [](Object* l, EventManager*, EventArgs* a) {
      static_cast<GridLog*>(l)->Add("C" +
                                    std::to_string(static_cast<TemplateItemEventArgs*>(a)->GetItemIndex()));
    });
    grid->AddHandler(kEventTemplateDblClicked, log, [](Object* l, EventManager*, EventArgs* a) {
      static_cast<GridLog*>(l)->Add("D" +
                                    std::to_string(static_cast<TemplateItemEventArgs*>(a)->GetItemIndex()));
    });
    grid->AddHandler(kEventTemplateRButtonUp, log,
                     [](Object* l, EventManager*, EventArgs*) { static_cast<GridLog*>(l)->Add("R"); });
  }
  void Unwatch() {
    if (!log) return;
    for (EventId id : {kEventTemplateSelectBegin, kEventTemplateSelectEnd, kEventTemplateSelected,
                       kEventTemplateUnselected, kEventTemplateFocused, kEventTemplateClicked,
                       kEventTemplateDblClicked, kEventTemplateRButtonUp})
      grid->RemoveCallback(id, nullptr);
    Object::Dispose(log);
    log = nullptr;
  }
  void TearDown() override {
    Unwatch();
    GridTest::TearDown();
  }
  // Gives the grid the keyboard focus.
  void Focus() {
    grid->SetFocusable(1);
    GetApplication()->SetFocusedElement(grid);
    Settle();
  }
  // A key pressed and released through the window, with the modifiers held around it; then the
  // scroll to the focused item runs to its end.
  void Key(uint32_t vk, bool ctrl = false, bool shift = false) {
    if (ctrl) screen.KeyDown(plat::VK_CONTROL);
    if (shift) screen.KeyDown(plat::VK_SHIFT);
    screen.KeyDown(vk);
    screen.KeyUp(vk);
    if (shift) screen.KeyUp(plat::VK_SHIFT);
    if (ctrl) screen.KeyUp(plat::VK_CONTROL);
    screen.PumpEvents();
    host.RunUntilIdle();
    Settle();
    FinishScroll();
  }
  // An auto-repeat of a held key straight to the presenter's handler.
  void Repeat(uint32_t vk) {
    auto args = Make<KeyEventArgs>(kEventKeyDown, grid->GetPresenter(), vk, (int64_t{1} << 30) | 1);
    grid->GetPresenter()->OnKeyDown(args.Get());
    EXPECT_TRUE(args->GetHandled());
    Settle();
    FinishScroll();
  }
  void FinishScroll() {
    for (int frames = 0; grid->GetPresenter()->IsScrollAnimating() && frames < 200; ++frames) {
      clock.Advance(16);
      if (host.FireFrameTimer()) host.RunUntilIdle();
    }
    Settle();
  }
  std::string Selected() const {
    std::string out;
    for (int32_t i = 0; i < grid->GetItemCount(); ++i) out += grid->IsSelected(i) ? '1' : '0';
    return out;
  }
  GridLog* log = nullptr;
};

TEST_F(GridKeysTest, KeysWalkTenThousandItemsOnTheVisibleCellsAlone) {
  Show(R"(TemplateWidth="96" TemplateHeight="44" TemplateMarginH="4" TemplateMarginV="6")", 400, 300, 10000);
  ASSERT_NE(grid, nullptr);
  Focus();
  TGContentPresenter* p = grid->GetPresenter();
  const int32_t page = p->GetItemsPerPage();
  ASSERT_GT(page, 4);
  const struct {
    uint32_t key;
    bool ctrl, shift;
    int32_t focus;
    int32_t selectedFirst, selectedLast;  // the one selected range
  } steps[] = {
      {plat::VK_END, false, false, 0, 0, 0},  // nothing focused: every key goes to item 0
      {plat::VK_DOWN, false, false, 4, 4, 4},
      {plat::VK_RIGHT, false, false, 5, 5, 5},
      {plat::VK_NEXT, false, false, 5 + page, 5 + page, 5 + page},
      {plat::VK_END, false, false, 9999, 9999, 9999},
      {plat::VK_DOWN, false, false, 9999, 9999, 9999},  // the last line: nothing
      {plat::VK_RIGHT, false, false, 9999, 9999, 9999},
      {plat::VK_PRIOR, false, true, 9999 - page, 9999 - page, 9999},  // Shift: from the anchor
      {plat::VK_UP, true, false, 9995 - page, 9999 - page, 9999},     // Ctrl: the focus alone
      {plat::VK_HOME, false, true, 0, 0, 9999},
      {plat::VK_UP, false, false, 0, 0, 9999},  // the first line: nothing
      {plat::VK_LEFT, false, false, 0, 0, 9999},
      {plat::VK_DOWN, false, false, 4, 4, 4},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "key " << step.key << " to " << step.focus);
    Key(step.key, step.ctrl, step.shift);
    EXPECT_EQ(grid->GetFocusedItem(), step.focus);
    EXPECT_EQ(grid->GetSelectedCount(), step.selectedLast - step.selectedFirst + 1);
    EXPECT_TRUE(grid->IsSelected(step.selectedFirst));
    EXPECT_TRUE(grid->IsSelected(step.selectedLast));
    ASSERT_NE(p->GetItemElement(step.focus), nullptr);  // scrolled into view
    ExpectRealisationMatchesView();
  }
  grid->SetDataSource(nullptr);
  Settle();
  EXPECT_EQ(customizer.binds, customizer.unbinds);
}

struct KeyCase {
  const char* what;
  const char* attributes;
  uint32_t flags;
  int32_t count;
  int32_t focus;  // before the key
  uint32_t key;
  bool ctrl, shift;
  int32_t target;
};

// 300x200 with 100x100 cells: 3 items a line, two lines in view; in page mode pages of 2 rows by 3
// columns (items 0..5 on page 0, 6..9 on page 1: 6 7 8 over 9).
TEST_F(GridKeysTest, NavigationTargetsByLayout) {
  const char* vertical = R"(TemplateWidth="100" TemplateHeight="100")";
  const char* horizontal = R"(TemplateWidth="100" TemplateHeight="100" Direction="Horizontal")";
  const KeyCase cases[] = {
      {"vertical left", vertical, 0, 10, 4, plat::VK_LEFT, false, false, 3},
      {"vertical down", vertical, 0, 10, 4, plat::VK_DOWN, false, false, 7},
      {"vertical down from the last line", vertical, 0, 10, 9, plat::VK_DOWN, false, false, 9},
      {"vertical down into a short last line clamps", vertical, 0, 10, 8, plat::VK_DOWN, false, false, 9},
      {"vertical page up clamps to 0", vertical, 0, 10, 2, plat::VK_PRIOR, false, false, 0},
      {"horizontal right across a line", horizontal, 0, 10, 0, plat::VK_RIGHT, false, false, 2},
      {"horizontal left in the first line", horizontal, 0, 10, 1, plat::VK_LEFT, false, false, 1},
      {"horizontal down", horizontal, 0, 10, 1, plat::VK_DOWN, false, false, 2},
      {"paged down a column", vertical, kTGPageMode, 10, 0, plat::VK_DOWN, false, false, 3},
      {"paged down from a column's foot", vertical, kTGPageMode, 10, 3, plat::VK_DOWN, false, false, 1},
      {"paged down to the next page", vertical, kTGPageMode, 10, 5, plat::VK_DOWN, false, false, 6},
      {"paged down the final page", vertical, kTGPageMode, 10, 6, plat::VK_DOWN, false, false, 9},
      {"paged down past a short column", vertical, kTGPageMode, 10, 7, plat::VK_DOWN, false, false, 8},
      {"paged down from the very last column", vertical, kTGPageMode, 10, 8, plat::VK_DOWN, false, false, 8},
      {"paged up to the previous page", vertical, kTGPageMode, 10, 6, plat::VK_UP, false, false, 5},
      {"paged up to the previous column's foot", vertical, kTGPageMode, 10, 7, plat::VK_UP, false, false, 9},
      {"paged up at item 0", vertical, kTGPageMode, 10, 0, plat::VK_UP, false, false, 0},
      {"paged right", vertical, kTGPageMode, 10, 2, plat::VK_RIGHT, false, false, 3},
      {"page down by a page", vertical, kTGPageMode, 10, 1, plat::VK_NEXT, false, false, 7},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.what);
    Show(k.attributes, 300, 200, k.count);
    ASSERT_NE(grid, nullptr);
    grid->SetFlags(k.flags);
    grid->RelayoutPresenter();
    Settle();
    if (k.flags & kTGPageMode) {
      ASSERT_EQ(grid->GetPresenter()->GetPageRows(), 2);
      ASSERT_EQ(grid->GetPresenter()->GetPageColumns(), 3);
    }
    Focus();
    grid->SetFocusedItemNoScroll(k.focus);
    Key(k.key, k.ctrl, k.shift);
    EXPECT_EQ(grid->GetFocusedItem(), k.target);
  }
}

TEST_F(GridKeysTest, HeldArrowStepsTwoLinesFromTheTwentyFifthRepeat) {
  Show(R"(TemplateWidth="100" TemplateHeight="100")", 300, 200, 3000);
  Focus();
  Key(plat::VK_DOWN);
  EXPECT_EQ(grid->GetFocusedItem(), 0);
  for (int32_t n = 1; n <= 24; ++n) Repeat(plat::VK_DOWN);
  EXPECT_EQ(grid->GetFocusedItem(), 24 * 3);
  Repeat(plat::VK_DOWN);
  EXPECT_DOUBLE_EQ(grid->GetPresenter()->GetKeyRepeatFactor(), 2.0);
  EXPECT_EQ(grid->GetFocusedItem(), 24 * 3 + 6);
  Key(plat::VK_DOWN);  // a fresh press steps one line again
  EXPECT_EQ(grid->GetFocusedItem(), 24 * 3 + 9);
  EXPECT_EQ(grid->GetSelectedCount(), 1);
  EXPECT_TRUE(grid->IsSelected(24 * 3 + 9));
}

struct KeySelectCase {
  const char* what;
  const char* attributes;
  uint32_t flags;
  int32_t count;
  int32_t focus, anchor;  // before the key
  const char* selected;   // before the key
  uint32_t key;
  bool ctrl, shift;
  const char* log;    // events of the key
  const char* after;  // selection after it
};

TEST_F(GridKeysTest, KeysChangeTheSelectionAsTheModeSays) {
  const char* off = R"(TemplateWidth="100" TemplateHeight="100")";
  const char* on = R"(TemplateWidth="100" TemplateHeight="100" SelectMode="ToggleOn")";
  const KeySelectCase cases[] = {
      {"plain arrow selects the target alone", off, 0, 6, 1, 1, "110000", plat::VK_RIGHT, false, false,
       "[ -0 -1 +2 ] F2", "001000"},
      {"shift down selects from the anchor without multi-select", off, 0, 9, 1, 1, "010000000", plat::VK_DOWN,
       false, true, "[ +2 +3 +4 ] F4", "011110000"},
      {"shift with no anchor starts at item 0", off, 0, 6, 2, -1, "000000", plat::VK_RIGHT, false, true,
       "[ +0 +1 +2 +3 ] F3", "111100"},
      {"ctrl down moves the focus only", off, 0, 9, 1, 1, "010000000", plat::VK_DOWN, true, false, "F4",
       "010000000"},
      {"toggle-on arrows never select", on, kTGMultiSelect, 6, 1, 1, "010000", plat::VK_RIGHT, false, true,
       "F2", "010000"},
      {"space toggles the focused item", on, 0, 4, 2, 2, "1010", plat::VK_SPACE, false, false, "[ -2 ]",
       "1000"},
      {"space with nothing focused only brackets", off, 0, 4, -1, -1, "0100", plat::VK_SPACE, false, false,
       "[ ]", "0100"},
      {"ctrl+A with multi-select", off, kTGMultiSelect, 3, -1, -1, "010", 'A', true, false, "[ +0 +2 ]",
       "111"},
      {"ctrl+A without multi-select on several items", off, 0, 3, -1, -1, "000", 'A', true, false, "", "000"},
      {"ctrl+A without multi-select on one item", off, 0, 1, -1, -1, "0", 'A', true, false, "[ +0 ]", "1"},
      {"A alone", off, kTGMultiSelect, 3, -1, -1, "000", 'A', false, false, "", "000"},
  };
  for (const KeySelectCase& k : cases) {
    SCOPED_TRACE(k.what);
    Unwatch();
    Show(k.attributes, 300, 300, k.count);
    ASSERT_NE(grid, nullptr);
    grid->SetFlags(k.flags);
    Focus();
    grid->SetFocusedItemNoScroll(k.focus);
    grid->SetSelectionAnchor(k.anchor);
    for (int32_t i = 0; k.selected[i]; ++i)
      if (k.selected[i] == '1') grid->SelectItem(i, 0);
    Watch();
    Key(k.key, k.ctrl, k.shift);
    EXPECT_EQ(log->text, k.log);
    EXPECT_EQ(Selected(), k.after);
  }
}

// ---- Mouse wheel ----

class GridWheelTest : public GridKeysTest {
 protected:
  // Notches at a point of the window (client pixels), delivered at once.
  void Wheel(int32_t notches, double x, double y) {
    MoveTo(x, y);
    screen.Wheel(notches);
    screen.PumpEvents();
    host.RunUntilIdle();
    Settle();
  }
};

// The system's gesture-status query, sent as a finger comes down, stops a running glide where it is.
TEST_F(GridWheelTest, TheGestureStatusQueryStopsAGlide) {
  Show(R"(TemplateWidth="100" TemplateHeight="120")", 100, 300, 10000);
  ASSERT_NE(grid, nullptr);
  TGContentPresenter* p = grid->GetPresenter();
  Wheel(-1, 50, 150);
  clock.Advance(100);
  if (host.FireFrameTimer()) host.RunUntilIdle();
  ASSERT_TRUE(p->IsScrollAnimating());
  const double at = grid->GetScrollOffset();
  EXPECT_GT(at, 0);
  Window* w = grid->GetWindow();
  ASSERT_TRUE(w);
  int32_t sx = 0, sy = 0;
  w->GetHwnd()->GetClientOrigin(&sx, &sy);
  w->OnQuerySysGestureStatus(0, plat::MakePointLParam(sx + 50, sy + 150));
  EXPECT_FALSE(p->IsScrollAnimating());
  clock.Advance(100);
  if (host.FireFrameTimer()) host.RunUntilIdle();
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), at);
}

TEST_F(GridWheelTest, NotchScrollsOneStepAndNotchesInStepAccelerate) {
  Show(R"(TemplateWidth="100" TemplateHeight="120")", 100, 300, 10000);
  ASSERT_NE(grid, nullptr);
  TGContentPresenter* p = grid->GetPresenter();
  Wheel(-1, 50, 150);  // towards the end
  EXPECT_TRUE(p->IsScrollAnimating());
  EXPECT_DOUBLE_EQ(p->GetScrollDuration(), 0.6);
  EXPECT_DOUBLE_EQ(p->GetScrollVelocity(), 2 * 120 / 0.6);
  FinishScroll();
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 120);
  ExpectRealisationMatchesView();
  Wheel(-1, 50, 150);
  clock.Advance(100);
  if (host.FireFrameTimer()) host.RunUntilIdle();
  Wheel(-1, 50, 150);
  EXPECT_NEAR(p->GetScrollVelocity(), 1.4 * 2 * 120 / 0.6, 1e-9);
  FinishScroll();
  // 0.1 s of the first motion (400 units/s easing over 0.6 s: 37 units), then 560 units/s over 0.6 s.
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 120 + 37 + 168);
  ExpectRealisationMatchesView();
  const double far = grid->GetScrollOffset();
  Wheel(1, 50, 150);  // the other way starts afresh
  EXPECT_DOUBLE_EQ(p->GetScrollVelocity(), -2 * 120 / 0.6);
  FinishScroll();
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), far - 120);
  // Past the start the motion stops at the overscroll limit and bounces back to 0.
  grid->ScrollTo(30);
  Wheel(1, 50, 150);
  FinishScroll();
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 0);
  grid->SetDataSource(nullptr);
  Settle();
  EXPECT_EQ(customizer.binds, customizer.unbinds);
}

TEST_F(GridWheelTest, PagedNotchesInOneBurstTurnOnePage) {
  Show(R"(TemplateWidth="100" TemplateHeight="100")", 300, 200, 60);
  ASSERT_NE(grid, nullptr);
  grid->SetFlags(kTGPageMode);
  grid->RelayoutPresenter();
  Settle();
  const double page = grid->GetScrollUnit(kTGUnitPage);
  ASSERT_GT(page, 0);
  Wheel(-1, 150, 100);
  clock.Advance(50);
  Wheel(-1, 150, 100);  // within 100 ms: ignored
  FinishScroll();
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), page);
  clock.Advance(200);
  Wheel(-1, 150, 100);
  FinishScroll();
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 2 * page);
}

TEST_F(GridWheelTest, TwoFingerZoomKeepsTheItemUnderTheFingers) {
  Show(R"(TemplateWidth="100" TemplateHeight="100")", 400, 300, 1000);
  ASSERT_NE(grid, nullptr);
  TGContentPresenter* p = grid->GetPresenter();
  grid->ScrollTo(1000);
  Settle();
  const DPOINT mid{150, 120};
  const int32_t under = p->GetVisibleItemAt(mid);
  // The framework's gesture: a scale of the size the gesture began with.
  auto begin = Make<GestureTouchDataEventArgs>(kEventBeginGesture, p, kGestureZoom);
  begin->AddTouchPoint({100, 120, 1});
  begin->AddTouchPoint({200, 120, 2});
  p->RaiseRoutedEvent(begin.Get());
  for (double scale : {1.2, 1.5}) {
    auto zoom = Make<ZoomGestureEventArgs>(kEventZoomGesture, p, scale);
    zoom->AddTouchPoint({100, 120, 1});
    zoom->AddTouchPoint({200, 120, 2});
    p->RaiseRoutedEvent(zoom.Get());
  }
  auto end = Make<GestureEventArgs>(kEventEndGesture, p, kGestureZoom);
  p->RaiseRoutedEvent(end.Get());
  Settle();
  EXPECT_DOUBLE_EQ(grid->GetTemplateWidth(), 150);
  // Fewer items fit a line now; the item's line stays under the fingers.
  const auto expectLineUnder = [&](int32_t item, const DPOINT& at) {
    DRect r;
    p->GetItemRect(item, &r);
    EXPECT_LE(r.top, at.y);
    EXPECT_GE(r.bottom, at.y);
  };
  expectLineUnder(under, mid);
  ExpectRealisationMatchesView();
  // The system's gesture: the first step gives the distance, later ones scale by it; the size is
  // limited by the content width (400 / 150).
  auto sysBegin = Make<EventArgs>(kEventSysBeginGesture, p);
  p->RaiseRoutedEvent(sysBegin.Get());
  const DPOINT fingers{60, 120};  // inside column 0 (the columns are 150 wide now)
  const int32_t under2 = p->GetVisibleItemAt(fingers);
  for (double distance : {100.0, 120.0, 500.0}) {
    auto step = Make<TwoTouchEventArgs>(kEventSysZoomGesture, p, fingers, 0);
    step->distance = distance;
    p->RaiseRoutedEvent(step.Get());
    if (distance == 120) {
      EXPECT_DOUBLE_EQ(grid->GetTemplateHeight(), 180);
    }
  }
  auto sysEnd = Make<EventArgs>(kEventSysEndGesture, p);
  p->RaiseRoutedEvent(sysEnd.Get());
  Settle();
  EXPECT_DOUBLE_EQ(grid->GetTemplateWidth(), 400);
  expectLineUnder(under2, fingers);
  ExpectRealisationMatchesView();
}

struct WheelCase {
  const char* what;
  const char* attributes;
  uint32_t flags;
  bool select, ctrl;
  bool zooms, scrolls;
};

TEST_F(GridWheelTest, WheelZoomsOrScrollsAsTheModeSays) {
  const WheelCase cases[] = {
      {"ctrl+wheel with wheel zoom", "", kTGMouseWheelZoom, false, true, true, false},
      {"ctrl+wheel without wheel zoom", "", 0, false, true, false, true},
      {"plain wheel", "", kTGMouseWheelZoom, true, false, false, true},
      {"scroll-and-zoom with nothing selected", R"(MouseWheelMode="ScrollAndZoom")", kTGMouseWheelZoom, false,
       false, false, true},
      {"scroll-and-zoom with a selection", R"(MouseWheelMode="ScrollAndZoom")", kTGMouseWheelZoom, true,
       false, true, false},
      {"disabled", R"(MouseWheelMode="Disable")", kTGMouseWheelZoom, true, true, false, false},
  };
  for (const WheelCase& k : cases) {
    SCOPED_TRACE(k.what);
    Show(std::string(R"(TemplateWidth="100" TemplateHeight="100" )") + k.attributes, 400, 300, 1000);
    ASSERT_NE(grid, nullptr);
    grid->SetFlags(k.flags);
    if (k.select) grid->SelectItem(0, 0);
    grid->ScrollTo(1000);
    Settle();
    TGContentPresenter* p = grid->GetPresenter();
    const DPOINT under{150 + p->GetActualX(), 120 + p->GetActualY()};
    const int32_t itemUnder = p->GetVisibleItemAt(under);
    struct Count : Object {
      int n = 0;
    };
    auto* sizeChanges = new Count;
    grid->AddHandler(kEventTemplateSizeChanged, sizeChanges,
                     [](Object* l, EventManager*, EventArgs*) { ++static_cast<Count*>(l)->n; });
    screen.SetKeyState(plat::VK_CONTROL, k.ctrl);
    Wheel(-1, under.x, under.y);
    screen.SetKeyState(plat::VK_CONTROL, false);
    FinishScroll();
    grid->RemoveCallback(kEventTemplateSizeChanged, nullptr);
    const int changes = sizeChanges->n;
    Object::Dispose(sizeChanges);
    EXPECT_EQ(grid->GetTemplateHeight() != 100, k.zooms);
    EXPECT_EQ(grid->GetScrollOffset() != 1000 && !k.zooms, k.scrolls);
    if (k.zooms) {
      EXPECT_DOUBLE_EQ(grid->GetTemplateHeight(), 100 / 1.05);
      EXPECT_DOUBLE_EQ(grid->GetTemplateWidth(), 100 / 1.05);
      EXPECT_EQ(changes, 2);
      EXPECT_EQ(p->GetVisibleItemAt(under), itemUnder);  // the item under the pointer stays there
      ExpectRealisationMatchesView();
    }
  }
}

// ---- Pointer ----

// 300x300 with 100x100 cells: item i's cell is centred at (i mod 3 * 100 + 50, i / 3 * 100 + 50).
class GridClickTest : public GridKeysTest {
 protected:
  static DPOINT CellCentre(int32_t i) { return {i % 3 * 100.0 + 50, i / 3 * 100.0 + 50}; }
  // A press at the point and a release `slide` units right and down of it, with the modifiers held.
  void ClickAt(DPOINT at, bool ctrl = false, bool shift = false, double slide = 0, int button = 0) {
    clock.Advance(1000);  // never paired with the click before
    screen.SetKeyState(plat::VK_CONTROL, ctrl);
    screen.SetKeyState(plat::VK_SHIFT, shift);
    MoveTo(at.x, at.y);
    screen.PressButton(button);
    screen.PumpEvents();
    if (slide != 0) MoveTo(at.x + slide, at.y + slide);
    screen.ReleaseButton(button);
    screen.PumpEvents();
    host.RunUntilIdle();
    Settle();
    FinishScroll();
    screen.SetKeyState(plat::VK_CONTROL, false);
    screen.SetKeyState(plat::VK_SHIFT, false);
  }
};

struct ClickCase {
  const char* what;
  const char* attributes;
  uint32_t flags;
  const char* selected;  // before the click, one flag per item (5 items)
  int32_t anchor;
  int32_t item;  // -1: the empty cell 8
  bool ctrl, shift;
  double slide;
  const char* log;
  const char* after;
  int32_t anchorAfter;
};

TEST_F(GridClickTest, ClicksSelectAsTheModeAndKeysSay) {
  const char* off = R"(TemplateWidth="100" TemplateHeight="100")";
  const char* on = R"(TemplateWidth="100" TemplateHeight="100" SelectMode="ToggleOn")";
  const ClickCase cases[] = {
      {"plain click selects alone", off, kTGMultiSelect, "11000", -1, 3, false, false, 0,
       "[ -0 -1 +3 ] F3 C3", "00010", 3},
      {"shift-click selects from the anchor", off, kTGMultiSelect, "01000", 1, 3, false, true, 0,
       "[ +2 +3 ] F3 C3", "01110", 1},
      {"shift-click without an anchor starts at item 0", off, kTGMultiSelect, "00000", -1, 2, false, true, 0,
       "[ +0 +1 +2 ] F2 C2", "11100", -1},
      {"ctrl-click toggles with multi-select", off, kTGMultiSelect, "01000", 1, 1, true, false, 0,
       "[ -1 ] F1 C1", "00000", 1},
      {"ctrl-click beside a single selection changes nothing", off, 0, "10000", 0, 2, true, false, 0, "F2 C2",
       "10000", 2},
      {"shift without multi-select is a plain click", off, 0, "10000", 0, 2, false, true, 0,
       "[ -0 +2 ] F2 C2", "00100", 2},
      {"toggle-on shift from an unselected anchor unselects", on, kTGMultiSelect, "01110", 0, 2, false, true,
       0, "[ -1 -2 ] F2 C2", "00010", 0},
      {"toggle-on click toggles", on, kTGMultiSelect, "10000", 0, 3, false, false, 0, "[ +3 ] F3 C3", "10010",
       3},
      {"toggle-on single select beside a selection", on, 0, "10000", 0, 3, false, false, 0, "F3 C3", "10000",
       0},
      {"empty space clears a toggle-off grid", off, kTGMultiSelect, "01100", 1, -1, false, false, 0,
       "[ -1 -2 ]", "00000", 1},
      {"empty space leaves a toggle-on grid", on, kTGMultiSelect, "01100", 1, -1, false, false, 0, "",
       "01100", 1},
      {"a slide of 15 units is still a click", off, 0, "00000", -1, 4, false, false, 15, "[ +4 ] F4 C4",
       "00001", 4},
      // Diagonal, so in the drag sector: the item drag's start selects the item, no click follows.
      {"a slide of 16 units is no click", off, 0, "00000", -1, 4, false, false, 16, "[ +4 ] F4", "00001", -1},
  };
  for (const ClickCase& k : cases) {
    SCOPED_TRACE(k.what);
    Unwatch();
    Show(k.attributes, 300, 300, 5);
    ASSERT_NE(grid, nullptr);
    grid->SetFlags(k.flags);
    grid->SetSelectionAnchor(k.anchor);
    for (int32_t i = 0; k.selected[i]; ++i)
      if (k.selected[i] == '1') grid->SelectItem(i, 0);
    Watch();
    ClickAt(CellCentre(k.item < 0 ? 8 : k.item), k.ctrl, k.shift, k.slide);
    EXPECT_EQ(log->text, k.log);
    EXPECT_EQ(Selected(), k.after);
    EXPECT_EQ(grid->GetSelectionAnchor(), k.anchorAfter);
  }
}

TEST_F(GridClickTest, RightClickKeepsASelectionAndDoubleClickReportsTheItem) {
  Show(R"(TemplateWidth="100" TemplateHeight="100")", 300, 300, 5);
  ASSERT_NE(grid, nullptr);
  grid->SetFlags(kTGMultiSelect);
  grid->SelectRange(1, 2, 0);
  Watch();
  ClickAt(CellCentre(2), false, false, 0, 1);
  EXPECT_EQ(log->text, "R");  // a selected item: the multi-selection survives
  log->text.clear();
  ClickAt(CellCentre(4), false, false, 0, 1);
  EXPECT_EQ(log->text, "-1 -2 +4 R");  // no bracket, no focus
  log->text.clear();
  ClickAt(CellCentre(8), false, false, 0, 1);
  EXPECT_EQ(log->text, "[ -4 ] R");
  EXPECT_EQ(grid->GetFocusedItem(), -1);
  log->text.clear();
  ClickAt(CellCentre(3));
  MoveTo(CellCentre(3).x, CellCentre(3).y);  // the second press at once
  screen.PressButton(0);
  screen.ReleaseButton(0);
  screen.PumpEvents();
  Settle();
  EXPECT_NE(log->text.find("D3"), std::string::npos) << log->text;
}

// A vertical grid of one 100x200 cell a line in a 100x300 window: the overscroll limit is 180.
TEST_F(GridClickTest, DraggingFollowsStretchesFlicksAndSpringsBack) {
  Show(R"(TemplateWidth="100" TemplateHeight="200")", 100, 300, 20);
  ASSERT_NE(grid, nullptr);
  TGContentPresenter* p = grid->GetPresenter();
  const double extent = grid->GetScrollExtent();
  ASSERT_DOUBLE_EQ(p->GetOverscrollLimit(), 180);
  Watch();
  const auto press = [&](double y) {
    clock.Advance(1000);
    MoveTo(50, y);
    screen.PressButton(0);
    screen.PumpEvents();
  };
  const auto release = [&] {
    screen.ReleaseButton(0);
    screen.PumpEvents();
    host.RunUntilIdle();
    Settle();
  };
  // 60 units past the end: k = 4, u = 15, shown 15 * (2 - 15 / 180) = 28.75.
  grid->ScrollTo(extent);
  press(200);
  MoveTo(50, 140);
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), extent + 28);
  clock.Advance(300);
  release();
  EXPECT_TRUE(p->IsScrollAnimating());  // no flick after 0.3 s still: the bounce
  FinishScroll();
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), extent);
  ExpectRealisationMatchesView();
  // A quick throw: 50 units in 16 ms flings on at 3125 units/s, decelerating at 2000 units/s².
  grid->ScrollTo(1000);
  press(250);
  MoveTo(50, 200);
  clock.Advance(16);
  MoveTo(50, 150);
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 1100);
  release();
  EXPECT_NEAR(p->GetScrollVelocity(), 50 / 0.016, 1e-6);
  FinishScroll();
  EXPECT_NEAR(grid->GetScrollOffset(), 1100 + 3125.0 * 3125 / 4000, 1);
  ExpectRealisationMatchesView();
  // The same throw let go 0.25 s after the last move stays put.
  press(250);
  MoveTo(50, 200);
  clock.Advance(16);
  MoveTo(50, 150);
  const double held = grid->GetScrollOffset();
  clock.Advance(250);
  release();
  EXPECT_FALSE(p->IsScrollAnimating());
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), held);
  // A move across the grid is in the drag sector: no scroll, and no click either.
  press(150);
  MoveTo(80, 150);
  release();
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), held);
  EXPECT_EQ(log->text.find('C'), std::string::npos) << log->text;
  // "OnTouchScreen" does not scroll for the mouse.
  grid->SetTouchScroll(2);
  press(250);
  MoveTo(50, 150);
  release();
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), held);
}

TEST_F(GridClickTest, TwoFingerGestureSelectsBetweenItsItems) {
  const struct {
    const char* mode;
    int32_t first, second;  // the items under the fingers, -1 the empty cell 8
    const char* after;
  } cases[] = {
      {"ToggleOff", 4, 1, "01111"},
      {"ToggleOn", 1, 3, "10110"},
      {"ToggleOff", 2, -1, "11000"},  // one finger on empty space: nothing
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mode << " " << k.first << " " << k.second);
    Show(std::string(R"(TemplateWidth="100" TemplateHeight="100" SelectMode=")") + k.mode + "\"", 300, 300,
         5);
    ASSERT_NE(grid, nullptr);
    grid->SelectRange(0, 1, 0);
    auto gesture = Make<MultiSelectGestureEventArgs>(kEventMultiSelectGesture, grid->GetPresenter());
    const DPOINT a = CellCentre(k.first < 0 ? 8 : k.first), b = CellCentre(k.second < 0 ? 8 : k.second);
    gesture->AddTouchPoint({a.x, a.y, 1});
    gesture->AddTouchPoint({b.x, b.y, 2});
    grid->GetPresenter()->RaiseRoutedEvent(gesture.Get());
    EXPECT_EQ(Selected(), k.after);
  }
}

struct BoxCase {
  const char* what;
  const char* mode;
  const char* selected;  // before, 5 items
  bool ctrl, shift;
  const char* after;
};

// A box drawn sideways from the empty cell 5 (250, 150) to (120, 60) touches columns 1..2 of rows 0..1:
// items 1, 2 and 4.
TEST_F(GridClickTest, BoxSelectsTheCellsItTouches) {
  const char* children = R"(<Canvas><Box id="box" Visible="False"/></Canvas><TGContentPresenter/>)";
  const BoxCase cases[] = {
      {"plain box selects exactly its cells", "ToggleOff", "10000", false, false, "01101"},
      {"shift adds the box to the selection", "ToggleOff", "10000", false, true, "11101"},
      {"ctrl inverts the box against the selection", "ToggleOff", "01000", true, false, "00101"},
      {"toggle-on inverts", "ToggleOn", "01000", false, false, "00101"},
  };
  for (const BoxCase& k : cases) {
    SCOPED_TRACE(k.what);
    Unwatch();
    Show(std::string(R"(TemplateWidth="100" TemplateHeight="100" SelectBox="box" SelectMode=")") + k.mode +
             "\"",
         300, 300, 5, children);
    ASSERT_NE(grid, nullptr);
    grid->SetFlags(kTGMultiSelect);
    for (int32_t i = 0; k.selected[i]; ++i)
      if (k.selected[i] == '1') grid->SelectItem(i, 0);
    Element* box = grid->FindSelectBox();
    ASSERT_NE(box, nullptr);
    Watch();
    screen.SetKeyState(plat::VK_CONTROL, k.ctrl);
    screen.SetKeyState(plat::VK_SHIFT, k.shift);
    clock.Advance(1000);
    MoveTo(250, 150);
    screen.PressButton(0);
    screen.PumpEvents();
    MoveTo(120, 60);
    Settle();
    EXPECT_EQ(Selected(), k.after);
    EXPECT_EQ(box->GetVisible(), 1);
    EXPECT_DOUBLE_EQ(box->GetWidth(), 130);
    EXPECT_DOUBLE_EQ(box->GetHeight(), 90);
    EXPECT_DOUBLE_EQ(box->GetCanvasLeft(), 120);
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Settle();
    screen.SetKeyState(plat::VK_CONTROL, false);
    screen.SetKeyState(plat::VK_SHIFT, false);
    EXPECT_EQ(Selected(), k.after);
    EXPECT_EQ(box->GetVisible(), 0);
    EXPECT_EQ(log->text.front(), '[');
    EXPECT_EQ(log->text.back(), ']');
    EXPECT_EQ(grid->HasSelectionSnapshot(), 0);
  }
}

// Lines of 80-unit cells 100 apart: a press in the gap under line 0 starts a box; held at the bottom
// edge the grid scrolls and the box grows with the content, until the pointer leaves the edge.
TEST_F(GridClickTest, BoxAtTheEdgeScrollsTheContent) {
  Show(R"(TemplateWidth="100" TemplateHeight="80" TemplateMarginV="20" SelectBox="box")", 300, 300, 300,
       R"(<Canvas><Box id="box" Visible="False"/></Canvas><TGContentPresenter/>)");
  ASSERT_NE(grid, nullptr);
  grid->SetFlags(kTGMultiSelect);
  clock.Advance(1000);
  MoveTo(150, 90);
  screen.PressButton(0);
  screen.PumpEvents();
  MoveTo(40, 290);
  Settle();
  const int32_t before = grid->GetSelectedCount();
  EXPECT_EQ(before, 4);  // columns 0..1 of lines 1 and 2
  for (int frame = 0; frame < 12; ++frame) {
    clock.Advance(16);
    if (host.FireFrameTimer()) host.RunUntilIdle();
  }
  EXPECT_GE(grid->GetScrollOffset(), 150);
  EXPECT_GT(grid->GetSelectedCount(), before);
  EXPECT_TRUE(grid->IsSelected(0) == 0);
  MoveTo(40, 150);  // off the edge: the scroll stops
  const double held = grid->GetScrollOffset();
  for (int frame = 0; frame < 5; ++frame) {
    clock.Advance(16);
    if (host.FireFrameTimer()) host.RunUntilIdle();
  }
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), held);
  screen.ReleaseButton(0);
  screen.PumpEvents();
  Settle();
  ExpectRealisationMatchesView();
}

// ---- Line select bar ----

// A 20-unit bar docked left of the item area, lines of three 100-unit cells; the log adds the line
// brackets "<" and ">".
class GridBarTest : public GridClickTest {
 protected:
  TemplateGrid* ShowWithBar(int32_t count, uint32_t flags = kTGMultiSelect) {
    Unwatch();
    Show(R"(TemplateWidth="100" TemplateHeight="100" LineSelectBar="bar")", 320, 300, count,
         R"(<DockPanel><TGLineSelectBar id="bar" DockPanel.Dock="Left" Width="20"/>)"
         R"(<TGContentPresenter/></DockPanel>)");
    if (!grid) return nullptr;
    grid->SetFlags(flags);
    bar = grid->FindLineSelectBar();
    EXPECT_NE(bar, nullptr);
    Watch();
    grid->AddHandler(kEventTemplateLineSelectBegin, log,
                     [](Object* l, EventManager*, EventArgs*) { static_cast<GridLog*>(l)->Add("<"); });
    grid->AddHandler(kEventTemplateLineSelectEnd, log,
                     [](Object* l, EventManager*, EventArgs*) { static_cast<GridLog*>(l)->Add(">"); });
    return grid;
  }
  void TearDown() override {
    if (grid && log) {
      grid->RemoveCallback(kEventTemplateLineSelectBegin, nullptr);
      grid->RemoveCallback(kEventTemplateLineSelectEnd, nullptr);
    }
    GridClickTest::TearDown();
  }
  void Frames(int n) {
    for (int frame = 0; frame < n; ++frame) {
      clock.Advance(16);
      if (host.FireFrameTimer()) host.RunUntilIdle();
    }
  }
  TGLineSelectBar* bar = nullptr;
};

struct SweepCase {
  const char* what;
  uint32_t flags;
  const char* selected;       // before, 15 items in lines of three
  std::vector<double> sweep;  // bar y of the press, then of each move
  const char* after;
  const char* log;  // up to the release's "]"
};

TEST_F(GridBarTest, SweepsToggleWholeLines) {
  const SweepCase cases[] = {
      {"a press toggles the line under it",
       kTGMultiSelect,
       "000000000000000",
       {250},
       "000000111000000",
       "[ < +6 +7 +8 > ]"},
      {"a fully selected line is deselected",
       kTGMultiSelect,
       "000000111000000",
       {250},
       "000000000000000",
       "[ < -6 -7 -8 > ]"},
      {"a partly selected line is selected whole",
       kTGMultiSelect,
       "000000010000000",
       {250},
       "000000111000000",
       "[ < +6 +8 > ]"},
      {"a sweep toggles each line it enters",
       kTGMultiSelect,
       "000111000000000",
       {50, 150, 250},
       "111000111000000",
       "[ < +0 +1 +2 > < -3 -4 -5 > < +6 +7 +8 > ]"},
      {"turning back restores the line left, then toggles the line entered",
       kTGMultiSelect,
       "000000000000000",
       {50, 150, 250, 150},
       "111000000000000",
       "[ < +0 +1 +2 > < +3 +4 +5 > < +6 +7 +8 > < -6 -7 -8 > < -3 -4 -5 > ]"},
      {"moves within a line change nothing",
       kTGMultiSelect,
       "000000000000000",
       {150, 110, 190},
       "000111000000000",
       "[ < +3 +4 +5 > ]"},
      {"a fast move leaves the lines it jumps over",
       kTGMultiSelect,
       "000000000000000",
       {50, 250},
       "111000111000000",
       "[ < +0 +1 +2 > < +6 +7 +8 > ]"},
      {"without multi-select the bar selects nothing",
       0,
       "000000000000000",
       {50, 250},
       "000000000000000",
       ""},
  };
  for (const SweepCase& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_NE(ShowWithBar(15, k.flags), nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetGrid(), grid);
    for (int32_t i = 0; k.selected[i]; ++i)
      if (k.selected[i] == '1') grid->SelectItem(i, 0);
    log->text.clear();
    clock.Advance(1000);
    MoveTo(10, k.sweep[0]);
    screen.PressButton(0);
    screen.PumpEvents();
    for (size_t m = 1; m < k.sweep.size(); ++m) MoveTo(10, k.sweep[m]);
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Settle();
    EXPECT_EQ(Selected(), k.after);
    EXPECT_EQ(log->text, k.log);
    EXPECT_EQ(bar->GetCurrentLine(), -1);
    EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), 0);
  }
}

// Held within 20 units of the bar's end the grid scrolls a sixth of a line pitch per frame and each
// line arriving under the pointer toggles; at the end the callback stays armed until the release.
TEST_F(GridBarTest, HeldNearAnEndTheBarScrollsAndSweepsOn) {
  ASSERT_NE(ShowWithBar(30), nullptr);
  const double extent = grid->GetScrollExtent();
  ASSERT_DOUBLE_EQ(extent, 700);
  clock.Advance(1000);
  MoveTo(10, 150);
  screen.PressButton(0);
  screen.PumpEvents();
  MoveTo(10, 290);  // line 2, in the far zone
  EXPECT_EQ(bar->IsAutoScrollArmed(), 1);
  Frames(12);
  EXPECT_NEAR(grid->GetScrollOffset(), 200, 1e-6);
  // Lines 1 and 2 by the pointer, 3 and 4 as the content brought them under it.
  EXPECT_EQ(Selected(), "000111111111111000000000000000");
  MoveTo(10, 150);  // out of the zone: the scroll stops
  EXPECT_EQ(bar->IsAutoScrollArmed(), 0);
  const double held = grid->GetScrollOffset();
  Frames(5);
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), held);
  MoveTo(10, 5);  // the near zone scrolls back, toggling the lines it meets once more
  Frames(3);
  EXPECT_NEAR(grid->GetScrollOffset(), held - 50, 1e-6);
  EXPECT_EQ(bar->GetCurrentLine(), 1);
  MoveTo(10, 295);
  Frames(200);
  EXPECT_DOUBLE_EQ(grid->GetScrollOffset(), extent);
  EXPECT_EQ(bar->IsAutoScrollArmed(), 1);  // nothing moves at the end, but the pointer is still there
  screen.ReleaseButton(0);
  screen.PumpEvents();
  Settle();
  EXPECT_EQ(bar->IsAutoScrollArmed(), 0);
  ExpectRealisationMatchesView();
}

// ---- Item effects and drop targeting ----

// What the application answers: drag queries (onto an item, into a gap), the drops, and the
// mouse-over query; the log holds "Q<kind>:<index>" for each change of the drop query and
// "D<kind>:<index>" for each drop.
struct DropAnswers : Object {
  bool onto = false, insert = true, handleDrop = true;
  int32_t kindAfterDrop = -1;  // what the drop handler leaves in the kind (-1: unchanged)
  std::function<void(TemplateGridDropEventArgs*)> onDrop;
  int32_t hoverType = 1;
  std::string log, lastQuery;
  void Add(const std::string& s) { log += log.empty() ? s : " " + s; }
  static void OnAccept(Object*, EventManager*, EventArgs* a) { a->SetHandled(1); }
  static void OnQueryDrop(Object* l, EventManager*, EventArgs* a) {
    auto* self = static_cast<DropAnswers*>(l);
    auto* q = static_cast<TemplateGridDropEventArgs*>(a);
    const std::string entry = "Q" + std::to_string(q->GetKind()) + ":" + std::to_string(q->GetItemIndex());
    if (entry != self->lastQuery) self->Add(entry);
    self->lastQuery = entry;
    const int32_t k = q->GetKind();
    if (((k == kGridDropOntoOwn || k == kGridDropOntoForeign) && self->onto) ||
        ((k == kGridDropInsertOwn || k == kGridDropInsertForeign) && self->insert))
      a->SetHandled(1);
  }
  static void OnDrop(Object* l, EventManager*, EventArgs* a) {
    auto* self = static_cast<DropAnswers*>(l);
    auto* d = static_cast<TemplateGridDropEventArgs*>(a);
    self->Add("D" + std::to_string(d->GetKind()) + ":" + std::to_string(d->GetItemIndex()));
    self->lastQuery.clear();
    if (self->onDrop) self->onDrop(d);
    if (self->kindAfterDrop >= 0) d->SetKind(self->kindAfterDrop);
    if (self->handleDrop) a->SetHandled(1);
  }
  static void OnHover(Object* l, EventManager*, EventArgs* a) {
    auto* q = static_cast<TemplateGridQueryMouseOverEventArgs*>(a);
    q->SetEffectType(static_cast<DropAnswers*>(l)->hoverType);
    q->SetInsets(0.2, 0.2, 0.2, 0.2);
    q->SetDelay(0.5);
    a->SetHandled(1);
  }
  static void OnStartImage(Object* l, EventManager*, EventArgs* a) {
    static_cast<QueryDragImageStatusEventArgs*>(a)->SetImage(static_cast<DropAnswers*>(l)->image);
    a->SetHandled(1);
  }
  void Clear() override {
    if (image) image->Release();
    image = nullptr;
    Object::Clear();
  }
  ImageThumb* image = nullptr;  // one reference
  void Listen(TemplateGrid* g) {
    g->AddHandler(kEventQueryDragDropStatus, this, &OnAccept);
    g->AddHandler(kEventTemplateQueryDrop, this, &OnQueryDrop);
    g->AddHandler(kEventTemplateDrop, this, &OnDrop);
    g->AddHandler(kEventTemplateQueryMouseOver, this, &OnHover);
  }
  void Forget(TemplateGrid* g) {
    for (EventId id : {kEventQueryDragDropStatus, kEventTemplateQueryDrop, kEventTemplateDrop,
                       kEventTemplateQueryMouseOver, kEventQueryStartDragImageStatus})
      g->RemoveCallback(id, nullptr);
  }
};

// Grid "a" at x 0..300 and grid "b" at 300..600 of a 600 x 300 window, cells of 100 in lines of
// three, with the drag routing installed. The drag image is a 40 x 30 square the source answers.
class GridDragTest : public GridClickTest {
 protected:
  void SetUp() override {
    GridClickTest::SetUp();
    InstallDragRouting();
  }
  void TearDown() override {
    DragSessionRegistry::RemoveAll();
    SetDragRouting(nullptr);
    Drop();
    GridClickTest::TearDown();
  }
  void ShowTwo(int32_t countA, int32_t countB, const std::string& attributes = "") {
    const std::string cell = R"(TemplateWidth="100" TemplateHeight="100" )" + attributes;
    const std::string text =
        R"(<DockPanel BkColor="#FF202830"><DockPanel.Resources><DataTemplate Key="cell"><Separator/>)"
        R"(</DataTemplate></DockPanel.Resources><TemplateGrid id="a" DockPanel.Dock="Left" Width="300" )"
        R"(TemplateKey="cell" )" +
        cell + R"(/><TemplateGrid id="b" TemplateKey="cell" )" + cell + "/></DockPanel>";
    MarkupFileLoader loader;
    Element* root = nullptr;
    ASSERT_EQ(loader.LoadElementFile(L"/tmp/grid-drag.xml", &root, text.c_str()), 1) << loader.GetError();
    Window* w = NewWindow(600, 300);
    w->SetContent(root, 1);
    root->Release();
    top = root;
    grid = dynamic_cast<TemplateGrid*>(Named(root, "a"));
    gridB = dynamic_cast<TemplateGrid*>(Named(root, "b"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(gridB, nullptr);
    items.count = countA;
    itemsB.count = countB;
    grid->SetItemCustomizer(static_cast<CountingCustomizer*>(&customizer));
    grid->SetDataSource(&items);
    gridB->SetItemCustomizer(&customizerB);
    gridB->SetDataSource(&itemsB);
    answers = new DropAnswers;
    answers->image = SolidDragImage(40, 30, 0xFFE0A020);
    grid->AddHandler(kEventQueryStartDragImageStatus, answers, &DropAnswers::OnStartImage);
    Settle();
  }
  // Lets go of both grids and the answers (before the next case, or at the end).
  void Drop() {
    for (TemplateGrid* g : {grid, gridB})
      if (g && answers) answers->Forget(g);
    if (grid) {
      grid->SetDataSource(nullptr);
      grid->SetItemCustomizer(nullptr);
      grid = nullptr;
    }
    if (gridB) {
      gridB->SetDataSource(nullptr);
      gridB->SetItemCustomizer(nullptr);
      gridB = nullptr;
    }
    if (answers) Object::Dispose(answers);
    answers = nullptr;
  }
  // A press on the point of grid "a" and a drag session of n items started there, as an item drag
  // of the grid does; the window's root holds the pointer, so the release is no click.
  DragDropSession* PressAndStartDrag(DPOINT at, int32_t n) {
    clock.Advance(1000);
    MoveTo(at.x, at.y);
    screen.PressButton(0);
    screen.PumpEvents();
    app->SetCaptureElement(-1, top);
    DragDropSession* s = DragSessionRegistry::Create(-1, grid, 0);
    auto list = Make<DDQulArray>();
    for (int32_t i = 0; i < n; ++i) list->Add(Make<Object>().Get());
    s->SetItems(1, list.Get());
    s->Release();
    return s;
  }
  void Release() {
    screen.ReleaseButton(0);
    screen.PumpEvents();
    host.RunUntilIdle();
    Settle();
  }
  Element* top = nullptr;
  TemplateGrid* gridB = nullptr;
  CountArray itemsB{0};
  CountingCustomizer customizerB;
  DropAnswers* answers = nullptr;
};

// A drag from "a" over "b": an accepted item grows by a fifth of its size on each side; refused as
// a target, the gap opens at the insertion point (15 units each way for 100-unit cells); leaving "b"
// removes every effect; the drop reports the insertion index, and the application's inserted items
// glide from their old places.
TEST_F(GridDragTest, DragOverAnotherGridGrowsATargetOpensAGapAndDrops) {
  ShowTwo(9, 6);
  answers->Listen(gridB);
  TGContentPresenter* b = gridB->GetPresenter();
  DragDropSession* s = PressAndStartDrag({50, 50}, 2);
  answers->onto = true;
  MoveTo(60, 50);
  MoveTo(449, 50);  // into b: the drag enters
  MoveTo(450, 50);  // and moves over the middle of b's item 1
  ASSERT_TRUE(s->HasDragWindow());
  EXPECT_EQ(b->GetEffectMode(), kTGEffectDropTarget);
  EXPECT_EQ(b->GetEffectTarget(), 1);
  Frames(40);
  ExpectRect(Drawn(b, 1), 380, -20, 520, 120);
  EXPECT_EQ(b->GetChildAt(b->GetChildCount() - 1), b->GetItemElement(1));  // drawn over its neighbours
  // Refused as a target: the insertion point between items 0 and 1, the gap over line 0.
  answers->onto = false;
  MoveTo(430, 60);
  EXPECT_EQ(b->GetEffectMode(), kTGEffectInsertGap);
  EXPECT_EQ(b->GetEffectTarget(), 1);
  EXPECT_EQ(b->GetGapFirst(), 0);
  EXPECT_EQ(b->GetGapLast(), 2);
  Frames(40);
  ExpectRect(Drawn(b, 0), 285, 0, 385, 100);
  ExpectRect(Drawn(b, 1), 415, 0, 515, 100);
  ExpectRect(Drawn(b, 2), 515, 0, 615, 100);
  ExpectRect(Drawn(b, 3), 300, 100, 400, 200);
  // Out of b and back.
  MoveTo(150, 60);
  EXPECT_EQ(b->GetEffectMode(), kTGEffectNone);
  Frames(40);
  ExpectAtRest(gridB);
  MoveTo(429, 60);
  MoveTo(430, 60);
  Frames(40);
  EXPECT_EQ(answers->log, "Q0:-1 Q5:1 Q2:1 Q0:-1 Q5:1 Q2:1");
  // The application inserts the two items at the reported index and asks for the glide.
  answers->kindAfterDrop = kGridDropInsertOwn;
  answers->onDrop = [this](TemplateGridDropEventArgs* d) {
    EXPECT_EQ(d->GetDragArgs()->GetItems()->GetCount(), 2);
    itemsB.count += 2;
    gridB->InsertItemFlag(d->GetItemIndex());
    gridB->InsertItemFlag(d->GetItemIndex());
  };
  Release();
  // The release moves over the gap once more before it drops.
  EXPECT_EQ(answers->log, "Q0:-1 Q5:1 Q2:1 Q0:-1 Q5:1 Q2:1 Q5:1 Q2:1 D2:1");
  EXPECT_EQ(DragSessionRegistry::Find(-1), nullptr);
  // Old item 1 (now 3) starts where the gap showed it: (415, 0, 515, 100) against its cell (300, 100).
  ExpectStart(b->FindMoveRecord(3), -1.15, 1, 1.15, -1);
  // The second new item starts on the first's cell; the first is at its place already.
  ExpectStart(b->FindMoveRecord(2), 1, 0, -1, 0);
  EXPECT_EQ(b->FindMoveRecord(1), nullptr);
  EXPECT_EQ(b->GetEffectMode(), kTGEffectNone);
  Frames(3);
  const DRect mid = Drawn(b, 3);
  EXPECT_LT(mid.top, 100);
  EXPECT_GT(mid.top, 0);
  // Mid-glide the widened cell's sides are rounded to 4 decimals.
  for (double side : {mid.left, mid.top, mid.right, mid.bottom})
    EXPECT_NEAR(side * 10000, std::round(side * 10000), 1e-6) << side;
  Frames(40);
  ExpectAtRest(gridB);
  ExpectAtRest(grid);
}

// Held within 20 units of the far edge of a grid that rounds its offset to lines, a drag scrolls it a
// sixth of a line pitch per frame; at the end the feedback catches up with the content under the
// pointer and the scroll stops; the drop reports the index there.
TEST_F(GridDragTest, DragNearTheEdgeScrollsTheGridUntilItsEnd) {
  ShowTwo(9, 30, R"(RoundItemPosition="True")");
  answers->Listen(gridB);
  TGContentPresenter* b = gridB->GetPresenter();
  ASSERT_DOUBLE_EQ(gridB->GetScrollExtent(), 700);
  PressAndStartDrag({50, 50}, 1);
  MoveTo(60, 60);
  MoveTo(449, 290);
  MoveTo(450, 290);
  EXPECT_TRUE(b->IsAutoScrolling());
  Frames(12);
  EXPECT_NEAR(gridB->GetScrollOffset(), 200, 1e-6);
  MoveTo(449, 150);  // out of the zone, over another item: it enters, then the move over it
  MoveTo(450, 150);
  EXPECT_FALSE(b->IsAutoScrolling());
  MoveTo(449, 295);
  MoveTo(450, 295);
  Frames(100);
  EXPECT_DOUBLE_EQ(gridB->GetScrollOffset(), 700);
  EXPECT_FALSE(b->IsAutoScrolling());
  EXPECT_EQ(b->GetEffectMode(), kTGEffectInsertGap);
  EXPECT_EQ(b->GetEffectTarget(), 29);  // line 9, past the middle of its middle item
  Release();
  EXPECT_NE(answers->log.find("D2:29"), std::string::npos) << answers->log;
  Frames(40);
  EXPECT_DOUBLE_EQ(gridB->GetScrollOffset(), 700);
}

struct SameGridDropCase {
  const char* what;
  bool handled;
  int32_t kindAfter;  // -1 unchanged
  bool glides;
  const char* after;  // the selection after the drop
};

// Items 0 and 1 selected, dragged into the gap before item 4 of the same grid: handled with kind 1
// the moved items glide to places 2 and 3 and stay selected there, everything else unselected;
// refused or told otherwise the effects just end.
TEST_F(GridDragTest, DropIntoAGapOfTheSameGridGlidesTheMovedItems) {
  const SameGridDropCase cases[] = {
      {"handled as a move", true, -1, true, "001100000"},
      {"not handled", false, -1, false, "110000000"},
      {"handled as something else", true, kGridDropInsertForeign, false, "110000000"},
  };
  for (const SameGridDropCase& k : cases) {
    SCOPED_TRACE(k.what);
    ShowTwo(9, 0);
    answers->Listen(grid);
    answers->handleDrop = k.handled;
    answers->kindAfterDrop = k.kindAfter;
    grid->SelectRange(0, 1, 0);
    TGContentPresenter* a = grid->GetPresenter();
    PressAndStartDrag({50, 50}, 2);
    MoveTo(60, 60);
    MoveTo(129, 150);
    MoveTo(130, 150);
    EXPECT_EQ(a->GetEffectMode(), kTGEffectInsertGap);
    EXPECT_EQ(a->GetEffectTarget(), 4);
    Frames(40);
    ExpectRect(Drawn(a, 3), -15, 100, 85, 200);
    Release();
    EXPECT_EQ(answers->log, "Q0:-1 Q4:4 Q1:4 Q4:4 Q1:4 D1:4");
    EXPECT_EQ(Selected(), k.after);
    EXPECT_EQ(grid->HasSelectionSnapshot(), 0);
    if (k.glides) {
      // New order 2 3 0 1 4 ...: each record starts where the item was drawn.
      ExpectStart(a->FindMoveRecord(0), -2, 0, 2, 0);
      ExpectStart(a->FindMoveRecord(1), 1.15, -1, -1.15, 1);
      ExpectStart(a->FindMoveRecord(2), 2, 0, -2, 0);
      ExpectStart(a->FindMoveRecord(3), -1, 1, 1, -1);
    } else {
      EXPECT_EQ(a->FindMoveRecord(0), nullptr);
    }
    EXPECT_EQ(a->GetEffectMode(), kTGEffectNone);
    Frames(40);
    ExpectAtRest(grid);
    Drop();
  }
}

// Queries refused everywhere: nothing shows and the release raises no drop.
TEST_F(GridDragTest, ADropWithNoEffectShowingRaisesNoDrop) {
  ShowTwo(9, 6);
  answers->Listen(gridB);
  answers->insert = false;
  PressAndStartDrag({50, 50}, 1);
  MoveTo(60, 60);
  MoveTo(429, 60);
  MoveTo(430, 60);
  EXPECT_EQ(gridB->GetPresenter()->GetEffectMode(), kTGEffectNone);
  Release();
  EXPECT_EQ(answers->log, "Q0:-1 Q5:1 Q2:1 Q5:1 Q2:1");
}

struct SystemDropCase {
  const char* what;
  bool fromThisGrid;
  const char* log;
  bool glides;
};

// A desktop drag into a gap: the drop uses the effect saved at the last drag event; only a drag whose
// source is this grid glides.
TEST_F(GridDragTest, SystemDropIntoAGapGlidesOnlyFromThisGrid) {
  const SystemDropCase cases[] = {
      {"from this grid", true, "Q0:-1 Q4:4 Q1:4 D1:4", true},
      {"from elsewhere", false, "Q0:-1 Q5:4 Q2:4 D2:4", false},
  };
  for (const SystemDropCase& k : cases) {
    SCOPED_TRACE(k.what);
    ShowTwo(9, 0);
    answers->Listen(grid);
    grid->SelectRange(0, 1, 0);
    TGContentPresenter* a = grid->GetPresenter();
    Element* source = k.fromThisGrid ? static_cast<Element*>(grid) : gridB;
    for (int32_t phase : {kSystemDropEnter, kSystemDropOver, kSystemDropDrop}) {
      auto e = Make<SystemDragDropInEventArgs>(kEventSystemDragDropIn, a, nullptr, DPOINT{130, 150}, phase,
                                               nullptr, source);
      a->RaiseRoutedEvent(e.Get());
      if (phase == kSystemDropEnter) {
        EXPECT_EQ(a->IsSystemDragActive(), 1);
      }
    }
    EXPECT_EQ(answers->log, k.log);
    EXPECT_EQ(a->IsSystemDragActive(), 0);
    EXPECT_EQ(a->GetSavedEffectMode(), 0);
    EXPECT_EQ(a->FindMoveRecord(0) != nullptr, k.glides);
    EXPECT_EQ(Selected(), k.glides ? "001100000" : "110000000");
    Frames(40);
    ExpectAtRest(grid);
    Drop();
  }
}

// The application asks for a growth of 0.2 after 0.5 s: the item under the still pointer grows then;
// the grown border still counts as the item; the next item shrinks the first at once and grows after
// its own delay. Without an effect type nothing grows.
TEST_F(GridDragTest, HoveredItemGrowsAfterItsDelay) {
  ShowTwo(9, 0);
  answers->Listen(grid);
  TGContentPresenter* a = grid->GetPresenter();
  MoveTo(150, 150);
  EXPECT_EQ(a->GetEffectTarget(), 4);
  EXPECT_TRUE(a->HasDelayedMove());
  Frames(25);  // 0.4 s
  EXPECT_EQ(a->FindMoveRecord(4), nullptr);
  Frames(10);
  EXPECT_FALSE(a->HasDelayedMove());
  Frames(40);
  ExpectRect(Drawn(a, 4), 80, 80, 220, 220);
  MoveTo(215, 150);  // on the grown border, over item 5's cell
  EXPECT_EQ(a->GetEffectTarget(), 4);
  ExpectRect(Drawn(a, 4), 80, 80, 220, 220);
  MoveTo(250, 150);
  EXPECT_EQ(a->GetEffectTarget(), 5);
  Frames(30);  // 0.48 s: the first is back, the second still waits
  ExpectRect(Drawn(a, 4), 100, 100, 200, 200);
  EXPECT_EQ(a->FindMoveRecord(5), nullptr);
  Frames(40);
  ExpectRect(Drawn(a, 5), 180, 80, 320, 220);
  // The growth stays with its item when an item before it goes.
  items.count -= 1;
  grid->RemoveItemFlag(0);
  Settle();
  EXPECT_EQ(a->GetEffectTarget(), 4);
  EXPECT_EQ(a->FindMoveRecord(5), nullptr);
  ASSERT_NE(a->FindMoveRecord(4), nullptr);
  ExpectRect(Drawn(a, 4), 80, 80, 220, 220);
  // Leaving the grid ends the effect.
  MoveTo(450, 150);
  EXPECT_EQ(a->GetEffectTarget(), -1);
  Frames(60);
  ExpectAtRest(grid);
  // Answered without an effect type, the hover grows nothing.
  answers->hoverType = 0;
  MoveTo(50, 250);
  EXPECT_EQ(a->GetEffectTarget(), -1);
  EXPECT_FALSE(a->HasDelayedMove());
  Frames(60);
  ExpectAtRest(grid);
}

// ---- Item drags ----

// A sideways move that starts on a selected item of "a" starts a drag of the selection with the drag
// image; over "b" the insert gap opens and the release reports the insertion index.
TEST_F(GridDragTest, ItemDragFromOneGridToAnotherShowsTheImageAndTheGapThenDrops) {
  ShowTwo(9, 6);
  customizer.answersDrag = true;
  answers->Listen(gridB);
  grid->SelectRange(0, 1, 0);
  clock.Advance(1000);
  MoveTo(150, 50);  // item 1
  screen.PressButton(0);
  screen.PumpEvents();
  MoveTo(170, 52);  // 20 units sideways: a drag
  DragDropSession* s = DragSessionRegistry::Find(-1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetSourceElement(), grid);
  EXPECT_EQ(customizer.lastDragIndex, 1);
  EXPECT_EQ(Selected(), "110000000");  // a selected item keeps the selection as it was
  MoveTo(250, 60);
  ASSERT_TRUE(s->HasDragWindow());
  const auto* shown = plat::HeadlessWindowSystem::GetScreen(s->GetDragWindow());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->width, 40);
  EXPECT_EQ(shown->height, 30);
  MoveTo(529, 160);
  MoveTo(530, 160);  // the left half of b's item 5: the insertion point 5
  EXPECT_EQ(gridB->GetPresenter()->GetEffectMode(), kTGEffectInsertGap);
  EXPECT_EQ(gridB->GetPresenter()->GetEffectTarget(), 5);
  Frames(40);
  ExpectRect(Drawn(gridB->GetPresenter(), 4), 385, 100, 485, 200);
  ExpectRect(Drawn(gridB->GetPresenter(), 5), 515, 100, 615, 200);
  int32_t dropped = -1, count = -1;
  answers->onDrop = [&](TemplateGridDropEventArgs* d) {
    dropped = d->GetItemIndex();
    count = d->GetDragArgs()->GetItems()->GetCount();
  };
  Release();
  EXPECT_EQ(dropped, 5);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(DragSessionRegistry::Find(-1), nullptr);
  Frames(40);
  ExpectAtRest(gridB);
}

struct DragStartCase {
  const char* what;
  bool answers, list;
  int32_t id;
  bool drags;
};

// The drag starts only with the interface, a drag id and a list; otherwise the rest of the gesture
// is ignored and the release is no click. Either way the pressed item is selected first.
TEST_F(GridDragTest, ItemDragStartsOnlyWithTheApplicationsList) {
  const DragStartCase cases[] = {
      {"the interface, an id and a list", true, true, 3, true},
      {"no interface", false, true, 3, false},
      {"a zero id", true, true, 0, false},
      {"no list", true, false, 3, false},
  };
  for (const DragStartCase& k : cases) {
    SCOPED_TRACE(k.what);
    ShowTwo(9, 0);
    customizer.answersDrag = k.answers;
    customizer.giveList = k.list;
    customizer.dragId = k.id;
    Watch();
    const int32_t refs = customizer.refs;
    clock.Advance(1000);
    MoveTo(150, 50);
    screen.PressButton(0);
    screen.PumpEvents();
    MoveTo(180, 50);
    DragDropSession* s = DragSessionRegistry::Find(-1);
    EXPECT_EQ(s != nullptr, k.drags);
    MoveTo(190, 50);
    Release();
    EXPECT_EQ(log->text, "[ +1 ] F1");  // selected and focused, never clicked
    EXPECT_EQ(DragSessionRegistry::Find(-1), nullptr);
    EXPECT_EQ(customizer.refs, refs);  // the interface was released
    Unwatch();
    Drop();
    DragSessionRegistry::RemoveAll();
  }
}

struct FlickCase {
  double dx;
  int32_t ms;  // from the press to the release
  bool thrown;
};

// A quick throw of a drag raises TemplateFlickDropped with the selected items and the throw's angle.
TEST_F(GridDragTest, QuickThrowOfADragIsAFlickDrop) {
  const FlickCase cases[] = {
      {31, 100, true}, {-40, 100, true}, {30, 100, false}, {800, 100, false}, {60, 170, false}};
  for (const FlickCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.dx << " in " << k.ms << " ms");
    ShowTwo(9, 0);
    customizer.answersDrag = true;
    grid->SelectItem(4, 0);
    struct Thrown : Object {
      std::vector<int32_t> items;
      double angle = -1;
    };
    auto thrown = Make<Thrown>();
    grid->AddHandler(kEventTemplateFlickDropped, thrown.Get(), [](Object* l, EventManager*, EventArgs* a) {
      auto* f = static_cast<TemplateGridFlickDropEventArgs*>(a);
      auto* t = static_cast<Thrown*>(l);
      for (int32_t i = 0; i < f->GetCount(); ++i) t->items.push_back(f->GetAt(i));
      t->angle = f->GetAngle();
    });
    clock.Advance(1000);
    MoveTo(150, 150);
    screen.PressButton(0);
    screen.PumpEvents();
    MoveTo(150 + (k.dx < 0 ? -20 : 20), 150);
    ASSERT_NE(DragSessionRegistry::Find(-1), nullptr);
    clock.Advance(k.ms);
    MoveTo(150 + k.dx, 150);
    Release();
    if (k.thrown) {
      EXPECT_EQ(thrown->items, (std::vector<int32_t>{4}));
      EXPECT_DOUBLE_EQ(thrown->angle, k.dx < 0 ? 180 : 0);
    } else {
      EXPECT_TRUE(thrown->items.empty());
    }
    grid->RemoveCallback(kEventTemplateFlickDropped, nullptr);
    Drop();
  }
}

struct PagedBoxCase {
  const char* what;
  const char* mode;
  const char* selected;  // before, 12 items
  bool ctrl, shift;
  const char* after;
};

// A horizontal paged grid on its second page (items 9..11 in row 0): a box from the empty cell at
// (250, 250) to (120, 60) covers page columns 1..2, that is columns 4..5 of the pages side by side:
// items 10 and 11.
TEST_F(GridClickTest, PagedBoxSelectsThePageCellsItTouches) {
  const PagedBoxCase cases[] = {
      {"plain box selects exactly its cells", "ToggleOff", "100000000000", false, false, "000000000011"},
      {"shift adds the box to the selection", "ToggleOff", "100000000000", false, true, "100000000011"},
      {"ctrl inverts the box against the selection", "ToggleOff", "000000000010", true, false,
       "000000000001"},
  };
  for (const PagedBoxCase& k : cases) {
    SCOPED_TRACE(k.what);
    Unwatch();
    Show(std::string(R"(TemplateWidth="100" TemplateHeight="100" Direction="Horizontal" PageMode="True" )"
                     R"(SelectBox="box" SelectMode=")") +
             k.mode + "\"",
         300, 300, 12, R"(<Canvas><Box id="box" Visible="False"/></Canvas><TGContentPresenter/>)");
    ASSERT_NE(grid, nullptr);
    grid->SetFlags(grid->GetFlags() | kTGMultiSelect);
    ASSERT_TRUE(grid->IsPageMode());
    grid->ScrollTo(300);
    Settle();
    for (int32_t i = 0; k.selected[i]; ++i)
      if (k.selected[i] == '1') grid->SelectItem(i, 0);
    screen.SetKeyState(plat::VK_CONTROL, k.ctrl);
    screen.SetKeyState(plat::VK_SHIFT, k.shift);
    clock.Advance(1000);
    MoveTo(250, 250);
    screen.PressButton(0);
    screen.PumpEvents();
    MoveTo(120, 60);
    Settle();
    EXPECT_EQ(Selected(), k.after);
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Settle();
    screen.SetKeyState(plat::VK_CONTROL, false);
    screen.SetKeyState(plat::VK_SHIFT, false);
    EXPECT_EQ(Selected(), k.after);
  }
}

// The grid screen drawn on the software device without a display, against its golden picture.
TEST_F(GridTest, GridScreenMatchesItsGoldenPicture) {
  ScopedDeviceFactory software(&MakeSoftwareDevice);
  UiWindowTest::TearDown();
  UiWindowTest::SetUp();
  MarkupFileLoader loader;
  Element* root = nullptr;
  ASSERT_EQ(loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("template-grid.xml")), &root), 1)
      << loader.GetError();
  Window* w = NewWindow(480, 320);
  w->SetContent(root, 1);
  root->Release();
  grid = dynamic_cast<TemplateGrid*>(Named(root, "grid"));
  ASSERT_NE(grid, nullptr);
  items.count = 10000;
  grid->SetItemCustomizer(static_cast<CountingCustomizer*>(&customizer));
  grid->SetDataSource(&items);
  Settle();
  grid->ScrollTo(1234);
  DrawFrames(app);
  const std::vector<uint8_t> px = Capture(w);
  ASSERT_EQ(px.size(), size_t(480) * 320 * 4);
  const std::vector<uint8_t> golden = ReadGolden("template-grid.png", 480, 320, &px);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(MaxChannelDifference(px, golden), 0);
  grid->SetDataSource(nullptr);
  grid->SetItemCustomizer(nullptr);
  grid = nullptr;
  for (auto& each : windows) Object::Dispose(each.Detach());
  windows.clear();
}

}  // namespace
}  // namespace uiwin
