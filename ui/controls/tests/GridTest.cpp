// The grid panel: track sizes (Pixel and Ratio shares, weight 0, an overfull remainder), child cells
// (alignment, Width, a column beyond the last, min and max sizes), the definition operations and their
// refusals, the switch from one to two columns at run time, copies and the definitions' markup.

#include "foundation/XmlParser.h"
#include "ui/controls/Grid.h"
#include "ui/core/MarkupLoader.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

// Tests build a grid with Track and AddChild, put it into a window with Show, and read the
// rectangles that layout gave the children. A change made after Show needs another Settle before
// the rectangles are read again.
class GridTest : public UiWindowTest {
 protected:
  void SetUp() override {
    UiWindowTest::SetUp();
    size_t n = 0;
    const PropertyTableRow* rows = GetColumnDefinitionPropertyRows(&n);
    RegisterPropertyTable(rows, n);
    // The count is reused, so the column table has to be registered before this call overwrites
    // it.
    rows = GetRowDefinitionPropertyRows(&n);
    RegisterPropertyTable(rows, n);
  }
  // A grid as the content of a window of the given size.
  Grid* Show(Owned<Grid>& grid, int32_t width = 300, int32_t height = 200) {
    // The caller keeps owning the grid. Layout has settled on return, so actual positions and
    // sizes can be read at once.
    Window* w = NewWindow(width, height);
    w->SetContent(grid.Get(), 1);
    Settle();
    return grid.Get();
  }
  // Passing 1 for columns adds a column and 0 adds a row; index -1 appends, so the call order is
  // the track order. The record's size field keeps its default. A failed ASSERT leaves only this
  // helper, and the calling test runs on.
  static void Track(Grid* grid, int32_t columns, int32_t type, double value) {
    GridDefinitionInfo info;
    info.Type = type;
    info.Value = value;
    ASSERT_EQ(grid->InsertDefinition(columns, -1, &info), 1);
  }
  // Stretching on both axes makes the child's rectangle equal to its cell, which is how the tests
  // see track sizes. Tests that need another alignment change it on the returned element before
  // Show.
  Element* AddChild(Grid* grid, uint32_t column, uint32_t row = 0) {
    children.push_back(Own<Element>());
    Element* e = children.back().Get();
    e->SetGridColumn(column);
    e->SetGridRow(row);
    e->SetHorizontalAlignment(kAlignStretch);
    e->SetVerticalAlignment(kAlignStretch);
    grid->InsertChild(-1, e);
    return e;
  }
  // Holds a reference to each added child so that the raw pointers from AddChild stay valid. It is
  // not emptied between grids built in one test.
  std::vector<Owned<Element>> children;
};

// Left, top, width and height, not right and bottom edges.
struct Rect {
  double x, y, w, h;
};

// The comparison tolerates a few units of rounding, which shares such as 200 / 3 need.
void ExpectRect(const Element* e, const Rect& r, const char* what) {
  EXPECT_DOUBLE_EQ(e->GetActualX(), r.x) << what;
  EXPECT_DOUBLE_EQ(e->GetActualY(), r.y) << what;
  EXPECT_DOUBLE_EQ(e->GetActualWidth(), r.w) << what;
  EXPECT_DOUBLE_EQ(e->GetActualHeight(), r.h) << what;
}

// Each grid is 300 wide. Pixel tracks are taken off first and the rest is split by weight: 300 -
// 100 leaves 200, so weights 1 and 2 get 66.67 and 133.33. In the overfull case 300 - 350 gives
// the ratio track -50, not 0.
TEST_F(GridTest, TrackSizesShareWhatThePixelTracksLeave) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, double>> columns;  // type, value
    std::vector<double> lefts, widths;                // expected, one per column
  } cases[] = {
      {"three ratio tracks of weight 1",
       {{kGridRatio, 1}, {kGridRatio, 1}, {kGridRatio, 1}},
       {0, 100, 200},
       {100, 100, 100}},
      {"pixel 100, ratio 1, ratio 2",
       {{kGridPixel, 100}, {kGridRatio, 1}, {kGridRatio, 2}},
       {0, 100, 100 + 200.0 / 3},
       {100, 200.0 / 3, 400.0 / 3}},
      {"ratio weight 0 gets nothing after the pixel track",
       {{kGridPixel, 50}, {kGridRatio, 0}},
       {0, 50},
       {50, 0}},
      {"pixel tracks larger than the grid leave a negative share",
       {{kGridPixel, 250}, {kGridPixel, 100}, {kGridRatio, 1}},
       {0, 250, 350},
       {250, 100, -50}},
  };
  for (const Case& c : cases) {
    auto grid = Own<Grid>();
    for (auto [type, value] : c.columns) Track(grid.Get(), 1, type, value);
    for (size_t i = 0; i < c.columns.size(); ++i) AddChild(grid.Get(), static_cast<uint32_t>(i));
    Show(grid);
    // The list still holds the children of earlier cases, so the index counts back from its end:
    // in the second case it has 6 entries and the current ones start at 6 - 3 = 3. No row is
    // defined, so every child is 200 high.
    for (size_t i = 0; i < c.columns.size(); ++i)
      ExpectRect(children[children.size() - c.columns.size() + i].Get(), {c.lefts[i], 0, c.widths[i], 200},
                 c.what);
  }
}

// In 300 x 200 the columns become 100 and 200 wide and the rows 50 and 150 high. All expected
// rectangles follow from these four sizes.
TEST_F(GridTest, ChildrenFillTheirCellOrAreCentredAtTheirSize) {
  auto grid = Own<Grid>();
  Track(grid.Get(), 1, kGridPixel, 100);
  Track(grid.Get(), 1, kGridRatio, 1);
  Track(grid.Get(), 0, kGridPixel, 50);
  Track(grid.Get(), 0, kGridRatio, 1);
  Element* none = AddChild(grid.Get(), 0, 0);
  Element* beyond = AddChild(grid.Get(), 7, 9);  // falls into the last column and row
  Element* centred = AddChild(grid.Get(), 1, 0);
  centred->SetHorizontalAlignment(kAlignCenter);
  centred->SetWidth(60);
  Element* margined = AddChild(grid.Get(), 0, 1);
  margined->SetMargin({10, 5, 10, 5});
  Element* limited = AddChild(grid.Get(), 1, 1);
  limited->SetHorizontalAlignment(kAlignHead);
  limited->SetMinWidth(40);
  limited->SetMaxWidth(50);
  limited->SetMaxHeight(30);
  limited->SetVerticalAlignment(kAlignTail);
  Show(grid);
  ExpectRect(none, {0, 0, 100, 50}, "first cell");
  ExpectRect(beyond, {100, 50, 200, 150}, "column 7 of 2, row 9 of 2");
  // The column starts at 100 and leaves (200 - 60) / 2 = 70 on either side.
  ExpectRect(centred, {100 + 70, 0, 60, 50}, "Width 60 centred in 200");
  // The cell is 100 x 150 at y = 50; the margins take 20 off the width and 10 off the height.
  ExpectRect(margined, {10, 55, 80, 140}, "margins inside the cell");
  // Sizing to content: the desired size (the whole cell) capped by MaxWidth and MaxHeight.
  ExpectRect(limited, {100, 170, 50, 30}, "min and max sizes in the cell");
}

TEST_F(GridTest, NoDefinitionsGiveEveryChildTheWholeGrid) {
  auto grid = Own<Grid>();
  Element* a = AddChild(grid.Get(), 0);
  // With no tracks there is no last column or row to fall into; both indices are ignored and the
  // two children overlap.
  Element* b = AddChild(grid.Get(), 3, 2);
  Show(grid);
  ExpectRect(a, {0, 0, 300, 200}, "first");
  ExpectRect(b, {0, 0, 300, 200}, "second");
}

// The second child asks for column 1 throughout. Only the number of definitions changes, which
// moves it between the shared column and its own.
TEST_F(GridTest, SwitchesFromOneToTwoColumnsAtRunTime) {
  auto grid = Own<Grid>();
  Track(grid.Get(), 1, kGridRatio, 1);
  Element* before = AddChild(grid.Get(), 0);
  Element* after = AddChild(grid.Get(), 1);
  Show(grid, 400, 300);
  ExpectRect(before, {0, 0, 400, 300}, "one pane: before");
  ExpectRect(after, {0, 0, 400, 300}, "one pane: after shares the only column");
  Track(grid.Get(), 1, kGridRatio, 1);
  Settle();
  ExpectRect(before, {0, 0, 200, 300}, "two panes: before");
  ExpectRect(after, {200, 0, 200, 300}, "two panes: after");
  // The first argument selects columns, the second is the index of the track to remove.
  ASSERT_EQ(grid->RemoveDefinition(1, 1), 1);
  Settle();
  ExpectRect(after, {0, 0, 400, 300}, "back to one pane");
}

// After the two accepted inserts the columns are 10, 40. The refused ones must leave the count at
// 2.
TEST_F(GridTest, DefinitionOperationsRefuseBadRecordsAndIndices) {
  auto grid = Own<Grid>();
  GridDefinitionInfo info{sizeof(GridDefinitionInfo), kGridPixel, 40};
  EXPECT_EQ(grid->InsertDefinition(1, 5, &info), 1);  // beyond the count: appended
  info.Value = 10;
  EXPECT_EQ(grid->InsertDefinition(1, 0, &info), 1);
  EXPECT_EQ(grid->InsertDefinition(1, 0, nullptr), 0);
  // A record that states a size smaller than the structure is refused.
  GridDefinitionInfo small{8, kGridPixel, 1};
  EXPECT_EQ(grid->InsertDefinition(1, 0, &small), 0);
  EXPECT_EQ(grid->GetDefinitionCount(1), 2);
  EXPECT_EQ(grid->GetDefinitionCount(0), 0);

  // The caller has to fill in the size for reading too; a refused read leaves the record as it
  // was.
  GridDefinitionInfo out{sizeof(GridDefinitionInfo), 0, 0};
  ASSERT_EQ(grid->GetDefinition(1, 1, &out), 1);
  EXPECT_EQ(out.Type, static_cast<int32_t>(kGridPixel));
  EXPECT_EQ(out.Value, 40);
  GridDefinitionInfo untouched{8, 77, 77};
  EXPECT_EQ(grid->GetDefinition(1, 0, &untouched), 0);
  EXPECT_EQ(untouched.Type, 77);
  // Valid indices run from 0 to count - 1, so with no rows even index 0 is refused.
  EXPECT_EQ(grid->GetDefinition(1, -1, &out), 0);
  EXPECT_EQ(grid->GetDefinition(1, 2, &out), 0);
  EXPECT_EQ(grid->GetDefinition(0, 0, &out), 0);
  EXPECT_EQ(grid->RemoveDefinition(1, 2), 0);  // index equal to the count
  EXPECT_EQ(grid->RemoveDefinition(1, -1), 0);
  // The later track moves down, so 40 is now read at index 0.
  EXPECT_EQ(grid->RemoveDefinition(1, 0), 1);
  ASSERT_EQ(grid->GetDefinition(1, 0, &out), 1);
  EXPECT_EQ(out.Value, 40);

  // Added definitions belong to the grid until it is cleared; the caller keeps its own reference.
  auto column = Own<ColumnDefinition>();
  grid->AddColumnDefinition(column.Get());
  // A null definition is ignored: the count of 2 is the remaining 40 track plus the new column.
  grid->AddColumnDefinition(nullptr);
  EXPECT_EQ(grid->GetDefinitionCount(1), 2);
  EXPECT_EQ(column->GetParent(), grid.Get());
  EXPECT_EQ(column->GetWidth(), 1.0);  // no attributes: a ratio track of weight 1
  EXPECT_EQ(column->GetWidthType(), kGridRatio);
  // Clearing also resets the parent of the removed definition, which can still be read here
  // through the test's own reference.
  grid->Clear();
  EXPECT_EQ(grid->GetDefinitionCount(1), 0);
  EXPECT_EQ(column->GetParent(), nullptr);
}

TEST_F(GridTest, ACopyHoldsClonesOfTheDefinitions) {
  auto grid = Own<Grid>();
  auto row = Own<RowDefinition>();
  row->SetHeight(25);
  row->SetHeightType(kGridPixel);
  grid->AddRowDefinition(row.Get());
  Track(grid.Get(), 1, kGridPixel, 70);
  Owned<Grid> copy(static_cast<Grid*>(grid->Clone()));
  GridDefinitionInfo out{sizeof(GridDefinitionInfo), 0, 0};
  ASSERT_EQ(copy->GetDefinition(0, 0, &out), 1);
  EXPECT_EQ(out.Type, static_cast<int32_t>(kGridPixel));
  EXPECT_EQ(out.Value, 25);
  ASSERT_EQ(copy->GetDefinition(1, 0, &out), 1);
  EXPECT_EQ(out.Value, 70);
  // Changing the original after the copy was made shows whether the two share a row: the copy must
  // still answer 25.
  row->SetHeight(90);  // the copy's row is a clone, not the same object
  ASSERT_EQ(copy->GetDefinition(0, 0, &out), 1);
  EXPECT_EQ(out.Value, 25);
}

// Type words match in any letter case. An unreadable number gives 0, while an empty one keeps the
// default weight 1; text after a number is dropped, so 2.5px reads as 2.5. The last case shows
// that a row does not take its type from WidthType.
TEST_F(GridTest, DefinitionsReadTheirAttributes) {
  struct Case {
    const char* markup;
    double size;
    uint32_t type;
  } cases[] = {
      {R"(<ColumnDefinition Width="120.5" WidthType="pixel"/>)", 120.5, kGridPixel},
      {R"(<ColumnDefinition Width="3" WidthType="Star"/>)", 3, kGridRatio},
      {R"(<ColumnDefinition Width="abc" WidthType="PIXEL"/>)", 0, kGridPixel},
      {R"(<ColumnDefinition Width="" WidthType=""/>)", 1, kGridRatio},
      {R"(<RowDefinition Height="2.5px" HeightType="Pixel"/>)", 2.5, kGridPixel},
      {R"(<RowDefinition Height="7" WidthType="Pixel"/>)", 7, kGridRatio},
  };
  for (const Case& c : cases) {
    MyApp::CMBXmlParser parser;
    // LoadXml answers 0 on success, unlike LoadFromMarkup below, which answers 1.
    ASSERT_EQ(parser.LoadXml(c.markup), 0) << c.markup;
    MarkupLoader loader;
    loader.SetCurrentNode(parser.GetRoot());
    const bool column = parser.GetRoot().GetName() == L"ColumnDefinition";
    // The casts give both branches the common base type that the conditional needs.
    Owned<GridDefinition> d(column ? static_cast<GridDefinition*>(new ColumnDefinition)
                                   : static_cast<GridDefinition*>(new RowDefinition));
    EXPECT_EQ(d->LoadFromMarkup(&loader), 1);
    EXPECT_EQ(d->GetSize(), c.size) << c.markup;
    EXPECT_EQ(d->GetSizeType(), c.type) << c.markup;
  }
}

}  // namespace
}  // namespace uiwin
