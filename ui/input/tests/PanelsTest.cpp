// The layout panels from markup: one table of screens (markup in, the named children's rectangles out,
// computed by hand from the panels' rules), the stack panel's scrolling by wheel and drag, the panels'
// property names, markup words and copies, and the panels screen drawn headless against its golden.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/EditControl.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/input/Edit.h"
#include "ui/input/panels/DockPanel.h"
#include "ui/input/panels/FillPanels.h"
#include "ui/input/panels/Panel.h"
#include "ui/input/panels/PanelLayout.h"
#include "ui/input/panels/SmallContainers.h"
#include "ui/input/panels/WrapPanel.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

// The cases' children are Boxes: plain elements that desire what they are offered unless sized.
class PanelsTest : public MarkupBenchTest {
 protected:
  // The markup's root as the content of a window of the given size, laid out.
  Element* Show(const char* text, int32_t width, int32_t height) {
    // The markup comes in as text beside the path, and no test here writes a file at that path. A
    // markup error fails the expectation with the loader's message.
    MarkupFileLoader loader;
    Element* root = nullptr;
    EXPECT_EQ(loader.LoadElementFile(L"/tmp/panels-case.xml", &root, text), 1) << loader.GetError();
    // An EXPECT does not stop the test, so a failed load comes back as null. Callers have to
    // assert on the result before they use it.
    if (!root) return nullptr;
    Window* w = NewWindow(width, height);
    // The loader hands over a reference to the root. Once the window holds the root as its
    // content, that reference is given up, so the pointer returned below is borrowed: callers use
    // it while the window keeps its content and do not release it.
    w->SetContent(root, 1);
    root->Release();
    // Layout has to run before the caller reads sizes or positions; until then the new tree has no
    // arranged rectangles to compare.
    Settle();
    return root;
  }
};

// One child's arranged rectangle. Positions count from the window's corner, not from the parent.
// In the ContentPresenter case the presenter sits at (10, 10) and is 60 x 30; its child of 40 x 10
// is centred in it at 10 + (60 - 40) / 2 = 20 and 10 + (30 - 10) / 2 = 20, so the table says (20,
// 20).
struct Expected {
  const char* id;
  double x, y, w, h;
};

// One screen of the table. The text in `what` is printed with a mismatch, as the rows share the
// same assertions and a line number alone would not tell them apart. Children without an id take
// part in the layout but are not checked.
struct LayoutCase {
  const char* what;
  const char* markup;
  int32_t width, height;  // the window
  std::vector<Expected> boxes;
};

// A child with a size of its own is centred in the slot its panel gives it, even if it is larger
// than the slot, which explains the negative and overlapping numbers. In the dock case with 30
// left at the bottom, the slot runs from 170 to 200 with its middle at 185, so a child 50 high
// starts at 160. In the wrap case the second cell spans 40 to 80, so a child 60 wide starts at 60
// - 30 = 30.
TEST_F(PanelsTest, ChildRectanglesFollowEachPanelsRules) {
  // Some sums behind the rows. Centred panel: 50 + (60 + 10 of margin) = 120 in 300 starts at 90,
  // so b's slot starts at 140 and b itself at 145. LeafPanel Average: the hidden child counts for
  // the gaps but takes no room, so the gap is 160 / 4 = 40 and the tops are 40 and 100. Grid: 300
  // - 100 leaves 200, split 1 to 3 into 50 and 150, so c is centred in 150 to 300 at 215.
  const LayoutCase cases[] = {
      // ---- Panel (stacking) ----
      {"Panel: vertical Average spreads 3 x 20 in 100 with gaps of 10",
       R"(<Panel LayoutMethod="Vertical" LayoutAlign="average" Width="100" Height="100"
                 HorizontalAlignment="Head" VerticalAlignment="Head">
            <Box id="a" Height="20"/><Box id="b" Height="20"/><Box id="c" Height="20"/>
          </Panel>)",
       300,
       200,
       {{"a", 0, 10, 100, 20}, {"b", 0, 40, 100, 20}, {"c", 0, 70, 100, 20}}},
      {"Panel: a hidden fourth child counts in the gap (40 / 5 = 8)",
       R"(<Panel LayoutMethod="Vertical" LayoutAlign="Average" Width="100" Height="100"
                 HorizontalAlignment="Head" VerticalAlignment="Head">
            <Box id="a" Height="20"/><Box id="b" Height="20"/><Box id="c" Height="20"/>
            <Box Height="20" Visible="false"/>
          </Panel>)",
       300,
       200,
       {{"a", 0, 8, 100, 20}, {"b", 0, 36, 100, 20}, {"c", 0, 64, 100, 20}}},
      {"Panel: Tail puts 60 of content at the end of 100",
       R"(<Panel LayoutMethod="Vertical" LayoutAlign="Tail" Width="100" Height="100"
                 HorizontalAlignment="Head" VerticalAlignment="Head">
            <Box id="a" Height="30"/><Box id="b" Height="30"/>
          </Panel>)",
       300,
       200,
       {{"a", 0, 40, 100, 30}, {"b", 0, 70, 100, 30}}},
      {"Panel: content taller than the panel starts at 0 whatever the alignment",
       R"(<Panel LayoutMethod="Vertical" LayoutAlign="Tail" Width="100" Height="100"
                 HorizontalAlignment="Head" VerticalAlignment="Head">
            <Box id="a" Height="60"/><Box id="b" Height="60"/>
          </Panel>)",
       300,
       200,
       {{"a", 0, 0, 100, 60}, {"b", 0, 60, 100, 60}}},
      {"Panel: horizontal, centred by default; a margin stays inside the slot",
       R"(<Panel><Box id="a" Width="50"/><Box id="b" Width="60" Margin="5,5,5,5"/></Panel>)",
       300,
       200,
       {{"a", 90, 0, 50, 200}, {"b", 145, 5, 60, 190}}},
      // ---- LeafPanel and NodePanel ----
      {"LeafPanel: offers 100, 200 (what is left), 50",
       R"(<LeafPanel LayoutAlign="Head">
            <Box id="a" Width="100"/><Box id="b"/><Box id="c" Width="50"/>
          </LeafPanel>)",
       300,
       200,
       {{"a", 0, 0, 100, 200}, {"b", 100, 0, 200, 200}, {"c", 300, 0, 50, 200}}},
      {"NodePanel: serves the fixed children first: 100, 150, 50",
       R"(<NodePanel><Box id="a" Width="100"/><Box id="b"/><Box id="c" Width="50"/></NodePanel>)",
       300,
       200,
       {{"a", 0, 0, 100, 200}, {"b", 100, 0, 150, 200}, {"c", 250, 0, 50, 200}}},
      {"NodePanel: two flexible children: the first takes all, the second nothing",
       R"(<NodePanel><Box id="a"/><Box id="b"/></NodePanel>)",
       300,
       200,
       {{"a", 0, 0, 300, 200}, {"b", 300, 0, 0, 200}}},
      {"LeafPanel: vertical Tail puts 60 at 140 of 200; a child 40 wide is centred",
       R"(<LeafPanel LayoutMethod="Vertical" LayoutAlign="TAIL">
            <Box id="a" Height="30"/><Box id="b" Height="30" Width="40"/>
          </LeafPanel>)",
       300,
       200,
       {{"a", 0, 140, 300, 30}, {"b", 130, 170, 40, 30}}},
      {"LeafPanel: Average with one hidden child: gap (200 - 40) / 4",
       R"(<LeafPanel LayoutMethod="Vertical" LayoutAlign="Average">
            <Box id="a" Height="20"/><Box Height="20" Visible="false"/><Box id="b" Height="20"/>
          </LeafPanel>)",
       300,
       200,
       {{"a", 0, 40, 300, 20}, {"b", 0, 100, 300, 20}}},
      {"NodePanel: Overlay stacks every child on the whole panel",
       R"(<NodePanel LayoutMethod="Overlay"><Box id="a"/><Box id="b" Width="40"/></NodePanel>)",
       300,
       200,
       {{"a", 0, 0, 300, 200}, {"b", 130, 0, 40, 200}}},
      {"NodePanel: always starts at its start edge",
       R"(<NodePanel LayoutMethod="Vertical"><Box id="a" Height="30"/><Box id="b" Height="30"/></NodePanel>)",
       300,
       200,
       {{"a", 0, 0, 300, 30}, {"b", 0, 30, 300, 30}}},
      // ---- DockPanel ----
      {"DockPanel: top, left, then the last child fills the rest",
       R"(<DockPanel>
            <Box id="top" DockPanel.Dock="top" Height="20"/>
            <Box id="left" DockPanel.Dock="Left" Width="30"/>
            <Box id="fill" DockPanel.Dock="Bottom"/>
          </DockPanel>)",
       300,
       200,
       {{"top", 0, 0, 300, 20}, {"left", 0, 20, 30, 180}, {"fill", 30, 20, 270, 180}}},
      {"DockPanel: no fill: bottom, right and two lefts leave the middle empty",
       R"(<DockPanel LastChildFill="false">
            <Box id="bottom" DockPanel.Dock="Bottom" Height="30"/>
            <Box id="right" DockPanel.Dock="Right" Width="50"/>
            <Box id="l1" DockPanel.Dock="Left" Width="50"/>
            <Box id="l2" DockPanel.Dock="Left" Width="50"/>
          </DockPanel>)",
       300,
       200,
       {{"bottom", 0, 170, 300, 30},
        {"right", 250, 0, 50, 170},
        {"l1", 0, 0, 50, 170},
        {"l2", 50, 0, 50, 170}}},
      {"DockPanel: a bottom child 50 high where 30 remain gets the whole rest (centred over it)",
       R"(<DockPanel LastChildFill="0">
            <Box id="top" DockPanel.Dock="Top" Height="170"/>
            <Box id="bottom" DockPanel.Dock="Bottom" Height="50"/>
          </DockPanel>)",
       300,
       200,
       {{"top", 0, 0, 300, 170}, {"bottom", 0, 160, 300, 50}}},
      {"DockPanel: a top child 50 high where 30 remain is cut to 30",
       R"(<DockPanel LastChildFill="false">
            <Box id="bottom" DockPanel.Dock="Bottom" Height="170"/>
            <Box id="top" DockPanel.Dock="Top" Height="50" VerticalAlignment="Stretch"/>
          </DockPanel>)",
       300,
       200,
       {{"bottom", 0, 30, 300, 170}, {"top", 0, -10, 300, 50}}},
      {"DockPanel: a hidden last child passes the fill to the last visible one",
       R"(<DockPanel>
            <Box id="left" DockPanel.Dock="Left" Width="40"/>
            <Box id="fill" DockPanel.Dock="Left" Width="10"/>
            <Box DockPanel.Dock="Right" Visible="false"/>
          </DockPanel>)",
       300,
       200,
       {{"left", 0, 0, 40, 200}, {"fill", 40 + 125, 0, 10, 200}}},
      // ---- WrapPanel ----
      {"WrapPanel: cells of 30 in 100: three per row, the fourth starts the next",
       R"(<WrapPanel ItemWidth="30" ItemHeight="20" Width="100" Height="100"
                     HorizontalAlignment="Head" VerticalAlignment="Head">
            <Box id="a"/><Box id="b"/><Box id="c"/><Box id="d"/>
          </WrapPanel>)",
       300,
       200,
       {{"a", 0, 0, 30, 20}, {"b", 30, 0, 30, 20}, {"c", 60, 0, 30, 20}, {"d", 0, 20, 30, 20}}},
      {"WrapPanel: RightToLeft fills each row from the right edge",
       R"(<WrapPanel ItemWidth="30" ItemHeight="20" FlowDirection="righttoleft" Width="100" Height="100"
                     HorizontalAlignment="Head" VerticalAlignment="Head">
            <Box id="a"/><Box id="b"/><Box id="c"/><Box id="d"/>
          </WrapPanel>)",
       300,
       200,
       {{"a", 70, 0, 30, 20}, {"b", 40, 0, 30, 20}, {"c", 10, 0, 30, 20}, {"d", 70, 20, 30, 20}}},
      {"WrapPanel: columns of cells 40 high in 100",
       R"(<WrapPanel LayoutMethod="Vertical" ItemWidth="30" ItemHeight="40" Width="100" Height="100"
                     HorizontalAlignment="Head" VerticalAlignment="Head">
            <Box id="a"/><Box id="b"/><Box id="c"/>
          </WrapPanel>)",
       300,
       200,
       {{"a", 0, 0, 30, 40}, {"b", 0, 40, 30, 40}, {"c", 30, 0, 30, 40}}},
      {"WrapPanel: CalcMaxWidth false: each cell takes its own child's width",
       R"(<WrapPanel CalcMaxWidth="false" ItemHeight="20" Width="100" Height="100"
                     HorizontalAlignment="Head" VerticalAlignment="Head">
            <Box id="a" Width="20"/><Box id="b" Width="50"/><Box id="c" Width="40"/>
          </WrapPanel>)",
       300,
       200,
       {{"a", 0, 0, 20, 20}, {"b", 20, 0, 50, 20}, {"c", 0, 20, 40, 20}}},
      {"WrapPanel: a smaller child is centred in its cell; a larger one squeezed into it",
       R"(<WrapPanel ItemWidth="40" ItemHeight="40">
            <Box id="small" Width="20" Height="10"/><Box id="large" Width="60" Height="50"/>
          </WrapPanel>)",
       300,
       200,
       {{"small", 10, 15, 20, 10}, {"large", 40 - 10, -5, 60, 50}}},
      // ---- Canvas, OverlayPanel, ContentPresenter ----
      {"Canvas: Left wins over Right; Right 20 spans [130, 180]; neither sits at the corner",
       R"(<Canvas Width="200" Height="100" HorizontalAlignment="Head" VerticalAlignment="Head">
            <Box id="both" Canvas.Left="10" Canvas.Right="10" Width="50" Height="20"/>
            <Box id="right" Canvas.Right="20" Canvas.Bottom="5" Width="50" Height="20"/>
            <Box id="none" Width="30" Height="30"/>
          </Canvas>)",
       300,
       200,
       {{"both", 10, 0, 50, 20}, {"right", 130, 75, 50, 20}, {"none", 0, 0, 30, 30}}},
      {"OverlayPanel: fills its final rectangle inside its margin, even with a Width",
       R"(<OverlayPanel Margin="5,5,5,5" Width="40"><Box id="a"/><Box id="b"/></OverlayPanel>)",
       100,
       60,
       {{"a", 5, 5, 90, 50}, {"b", 5, 5, 90, 50}}},
      {"ContentPresenter: desires its last visible child's size and gives every child its rectangle",
       R"(<Canvas>
            <ContentPresenter id="cp" Canvas.Left="10" Canvas.Top="10">
              <Box id="first" Width="40" Height="10"/><Box id="second" Width="60" Height="30"/>
            </ContentPresenter>
          </Canvas>)",
       300,
       200,
       {{"cp", 10, 10, 60, 30}, {"first", 20, 20, 40, 10}, {"second", 10, 10, 60, 30}}},
      {"Separator: a plain element with its own size and margin",
       R"(<NodePanel LayoutMethod="Vertical">
            <Separator id="line" Height="2" Margin="0,4,0,4"/><Box id="rest"/>
          </NodePanel>)",
       300,
       200,
       {{"line", 0, 4, 300, 2}, {"rest", 0, 10, 300, 190}}},
      // ---- Grid from markup ----
      {"Grid: pixel 100, ratio 1, ratio 3 columns; pixel and ratio rows",
       R"(<Grid>
            <Grid.ColumnDefinitions>
              <ColumnDefinition Width="100" WidthType="Pixel"/><ColumnDefinition/>
              <ColumnDefinition Width="3"/>
            </Grid.ColumnDefinitions>
            <Grid.RowDefinitions><RowDefinition Height="50" HeightType="pixel"/><RowDefinition/></Grid.RowDefinitions>
            <Box id="a" HorizontalAlignment="Stretch" VerticalAlignment="Stretch"/>
            <Box id="b" Grid.Column="1" Grid.Row="1" HorizontalAlignment="Stretch" VerticalAlignment="Stretch"/>
            <Box id="c" Grid.Column="2" Grid.Row="1" Width="20" Height="20"/>
          </Grid>)",
       300,
       200,
       {{"a", 0, 0, 100, 50}, {"b", 100, 50, 50, 150}, {"c", 215, 115, 20, 20}}},
  };
  // The rows run in order, each in a window of its own. A null root or a missing id ends the whole
  // test, as ASSERT returns from it, while a wrong number is reported and the remaining rows still
  // run.
  for (const LayoutCase& c : cases) {
    Element* root = Show(c.markup, c.width, c.height);
    ASSERT_NE(root, nullptr) << c.what;
    for (const Expected& b : c.boxes) {
      Element* e = Named(root, b.id);
      ASSERT_NE(e, nullptr) << c.what << ": " << b.id;
      // EXPECT_DOUBLE_EQ allows a few units in the last place, which is enough for the halves and
      // ratios the panels compute. It is not a tolerance in pixels: a panel that rounded its slots
      // differently would fail here.
      EXPECT_DOUBLE_EQ(e->GetActualX(), b.x) << c.what << ": " << b.id << ".x";
      EXPECT_DOUBLE_EQ(e->GetActualY(), b.y) << c.what << ": " << b.id << ".y";
      EXPECT_DOUBLE_EQ(e->GetActualWidth(), b.w) << c.what << ": " << b.id << ".width";
      EXPECT_DOUBLE_EQ(e->GetActualHeight(), b.h) << c.what << ": " << b.id << ".height";
    }
  }
}

// Desired sizes where the panels add their children up.
TEST_F(PanelsTest, PanelsSizingToContentAddTheirChildrenUp) {
  // The panel under test has the id "p" and sits in a Canvas, so that its desired size comes from
  // its own children and not from the window's 300 x 200.
  struct Case {
    const char* what;
    const char* markup;
    // The size "p" should desire. An explicit size replaces the sum on its axis: the wrap panel's
    // three cells make a row of 90, but its Width of 100 is what counts, and four cells at three
    // to a row give two rows of 20. In the vertical Panel, margins are added on both axes: 70 + 1
    // + 3 = 74 wide, and 10 + 15 + 2 + 4 = 31 high.
    double width, height;
  } cases[] = {
      {"LeafPanel: 100 + 200, the 50 after the flexible child not added",
       R"(<Canvas><LeafPanel id="p" Height="50"><Box Width="100"/><Box/><Box Width="50"/></LeafPanel></Canvas>)",
       268435455.0, 50},
      {"DockPanel from the back: fill (10,10), Left -> (40,100), Top -> (200,120)",
       R"(<Canvas><DockPanel id="p">
            <Box DockPanel.Dock="Top" Width="200" Height="20"/>
            <Box DockPanel.Dock="Left" Width="30" Height="100"/><Box Width="10" Height="10"/>
          </DockPanel></Canvas>)",
       200, 120},
      {"WrapPanel: cells of 30 in 100: desired width 90, two rows",
       R"(<Canvas><WrapPanel id="p" Width="100" ItemWidth="30" ItemHeight="20">
            <Box/><Box/><Box/><Box/></WrapPanel></Canvas>)",
       100, 20 + 20},
      {"WrapPanel without visible children: (0, 0)",
       R"(<Canvas><WrapPanel id="p"><Box Visible="false"/></WrapPanel></Canvas>)", 0, 0},
      {"Panel: vertical stack: widest child, heights added",
       R"(<Canvas><Panel id="p" LayoutMethod="Vertical"><Box Width="40" Height="10"/>
            <Box Width="70" Height="15" Margin="1,2,3,4"/></Panel></Canvas>)",
       74, 31},
  };
  for (const Case& c : cases) {
    Element* root = Show(c.markup, 300, 200);
    ASSERT_NE(root, nullptr) << c.what;
    Element* p = Named(root, "p");
    ASSERT_NE(p, nullptr) << c.what;
    // Desired sizes are compared, not arranged ones, so this checks the measure pass alone.
    EXPECT_DOUBLE_EQ(p->GetDesiredWidth(), c.width) << c.what;
    EXPECT_DOUBLE_EQ(p->GetDesiredHeight(), c.height) << c.what;
  }
}

// The fill measure's offers on the cross axis when the panel sizes to its content: summed, not maxed.
TEST_F(PanelsTest, FillPanelSumsTheCrossAxisWhenSizingToContent) {
  // A vertical panel has its width as the cross axis. One child is 80 wide; the other has no width
  // and desires the 200 it is offered by the window.
  auto panel = Own<LeafPanel>();
  panel->SetLayoutMethod(kLayoutVertical);
  auto a = Own<Box>();
  a->SetWidth(80);
  auto b = Own<Box>();
  panel->InsertChild(-1, a.Get());
  panel->InsertChild(-1, b.Get());
  Window* w = NewWindow(200, 300);
  w->SetContent(panel.Get(), 1);
  Settle();
  // Sizing to content is switched on after a first ordinary layout. The explicit InvalidateMeasure
  // makes the second Settle measure again, whether or not the setter asks for that itself.
  panel->SetSizeToContentX(1);
  panel->InvalidateMeasure();
  Settle();
  // 80 + 200 = 280. Taking the wider child, as a stack usually does across its direction, would
  // give 200.
  EXPECT_DOUBLE_EQ(panel->GetDesiredWidth(), 280);
}

// Drives the panels through injected pointer input instead of calling their handlers. The helpers
// settle the layout before they return, so a test can read scroll offsets and child positions
// straight after a call.
class ScrollPanelTest : public PanelsTest {
 protected:
  // A vertical panel 100 high holding five children 50 high (content 250).
  Panel* ShowTallPanel(const char* scroll) {
    // The scroll word is pasted between the quotes as it stands, so it has to be plain text
    // without quotes or markup characters. LayoutAlign is Head so that the content starts at 0;
    // the furthest scroll position is then 100 - 250 = -150.
    std::string markup =
        std::string(R"(<Panel LayoutMethod="Vertical" LayoutAlign="Head" Width="100" Height="100"
        HorizontalAlignment="Head" VerticalAlignment="Head" Scroll=")") +
        scroll + R"(">)";
    for (int i = 0; i < 5; ++i) markup += R"(<Box Height="50" BkColor="#FF808080"/>)";
    markup += "</Panel>";
    // Null if the markup did not load or its root is not a Panel, so the tests assert on the
    // result first.
    return dynamic_cast<Panel*>(Show(markup.c_str(), 300, 200));
  }
  // Injected input at client points of the window (the panel sits at its top-left corner).
  void Wheel(double delta) {
    // The wheel goes to what lies under the pointer, and (50, 50) is inside the panel's 100 x 100.
    MoveTo(50, 50);
    // The argument is in wheel units, 120 to a notch, and the screen takes whole notches. The cast
    // cuts off fractions: 120 gives 1 and -240 gives -2, but 60 would give 0 and scroll nothing.
    screen.Wheel(static_cast<int32_t>(delta / 120));
    screen.PumpEvents();
    Settle();
  }
  // Leaves the button down. The pointer moves first, as the press lands wherever the pointer is,
  // and this point is where the drag distance is counted from until Release.
  void Press(double x, double y) {
    MoveTo(x, y);
    screen.PressButton(0);
    screen.PumpEvents();
    Settle();
  }
  // Takes the point to move to, not a distance. Without a Press before it, this is a plain pointer
  // move.
  void Drag(double x, double y) {
    MoveTo(x, y);
    Settle();
  }
  // Lets go at the point the last move reached, so it has to follow a Press.
  void Release() {
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Settle();
  }
};

TEST_F(ScrollPanelTest, WheelScrollsUntilTheEndOfTheContentReachesThePanelsEnd) {
  Panel* p = ShowTallPanel("Vertical");
  ASSERT_NE(p, nullptr);
  EXPECT_DOUBLE_EQ(p->GetContentExtent().bottom, 250);
  // Offsets are negative because they are added to the children's positions: scrolling on moves
  // the content up. A notch is worth 30, so five notches reach -150, where 250 of content ends at
  // the panel's 100; the last two must change nothing.
  const double expected[] = {-30, -60, -90, -120, -150, -150, -150};
  for (double e : expected) {
    Wheel(120);  // one notch away from the user
    EXPECT_DOUBLE_EQ(p->GetScrollOffset().y, e);
  }
  // The offset shows in the children's rectangles. The fifth child starts at 4 x 50 = 200 in the
  // content, so it lands at 200 - 150 = 50 and ends exactly at the panel's edge.
  EXPECT_DOUBLE_EQ(p->GetChildAt(0)->GetActualY(), -150);
  EXPECT_DOUBLE_EQ(p->GetChildAt(4)->GetActualY(), 50);
  Wheel(-240);  // two notches back
  EXPECT_DOUBLE_EQ(p->GetScrollOffset().y, -90);
  EXPECT_DOUBLE_EQ(p->GetChildAt(0)->GetActualY(), -90);
  // Three of these notches bring -90 back to 0, and the fourth has nowhere left to go.
  for (int i = 0; i < 4; ++i) Wheel(-120);
  EXPECT_DOUBLE_EQ(p->GetScrollOffset().y, 0);  // the start refuses a step further back
}

TEST_F(ScrollPanelTest, DragScrollsAfterFourUnitsAndIsPulledBackAtTheEnd) {
  Panel* p = ShowTallPanel("Vertical");
  ASSERT_NE(p, nullptr);
  Press(50, 50);
  Drag(52, 52);  // 4: not yet a drag
  EXPECT_FALSE(p->IsDragging());
  EXPECT_DOUBLE_EQ(p->GetScrollOffset().y, 0);
  // The distance is taken from the press point, not from the previous move: 20 - 50 = -30.
  // Counting from the point (52, 52) would give -32, so the small move that did not start the drag
  // is not lost or added twice.
  Drag(50, 20);
  EXPECT_TRUE(p->IsDragging());
  EXPECT_DOUBLE_EQ(p->GetScrollOffset().y, -30);
  EXPECT_DOUBLE_EQ(p->GetChildAt(0)->GetActualY(), -30);
  // The pointer asks for -300 - 50 = -350, which is held at -150. It is also far outside the
  // window by now, and the panel still follows it while the button is down.
  Drag(50, -300);  // far beyond the end
  EXPECT_DOUBLE_EQ(p->GetScrollOffset().y, -150);
  EXPECT_DOUBLE_EQ(p->GetChildAt(0)->GetActualY(), -150);
  Release();
  EXPECT_FALSE(p->IsDragging());
}

// A horizontal panel 100 wide holding four children 50 wide (content 200), with Scroll "Both".
TEST_F(ScrollPanelTest, BothScrollsAHorizontalPanelSidewaysAndOverlayIsNeverClamped) {
  // A printf format with one %s for the layout method. Another percent sign in this text would
  // have to be doubled.
  const char* markup = R"(<Panel LayoutMethod="%s" LayoutAlign="Head" Scroll="Both" Width="100" Height="100"
      HorizontalAlignment="Head" VerticalAlignment="Head"><Box Width="50" BkColor="#FF808080"/>
      <Box Width="50" BkColor="#FF808080"/><Box Width="50" BkColor="#FF808080"/>
      <Box Width="50" BkColor="#FF808080"/></Panel>)";
  // Has to hold the whole markup with the word filled in. snprintf cuts longer text short instead
  // of overrunning the buffer, and cut markup would then fail to load in Show.
  char text[512];
  std::snprintf(text, sizeof(text), markup, "Horizontal");
  auto* p = dynamic_cast<Panel*>(Show(text, 300, 200));
  ASSERT_NE(p, nullptr);
  // The content is 200 wide in a panel of 100, so x can reach -100: the notches give -30, -60, -90
  // and then -100, as a full step would overshoot. The wheel moves x here because the panel stacks
  // sideways.
  for (int i = 0; i < 5; ++i) Wheel(120);
  EXPECT_DOUBLE_EQ(p->GetScrollOffset().x, -100);  // the fourth notch is clamped to -100, the fifth refused
  EXPECT_DOUBLE_EQ(p->GetScrollOffset().y, 0);
  // The fourth child starts at 150 in the content, and 150 - 100 = 50 puts its right edge on the
  // panel's.
  EXPECT_DOUBLE_EQ(p->GetChildAt(3)->GetActualX(), 50);

  std::snprintf(text, sizeof(text), markup, "Overlay");
  auto* overlay = dynamic_cast<Panel*>(Show(text, 300, 200));
  // The same buffer is used again, which is fine since the first screen was built from it before
  // Show returned. The test no longer touches the first panel.
  ASSERT_NE(overlay, nullptr);
  Press(50, 50);
  Drag(-250, 50);  // 300 to the left: far past the end, and no clamp pulls it back
  Release();
  // -250 - 50 = -300, taken over in full. Children of an overlay do not follow one another, so the
  // first one's x is the offset itself.
  EXPECT_DOUBLE_EQ(overlay->GetScrollOffset().x, -300);
  EXPECT_DOUBLE_EQ(overlay->GetChildAt(0)->GetActualX(), -300);
}

TEST_F(ScrollPanelTest, NothingScrollsWhenTheContentFitsOrScrollIsOff) {
  // An unknown word does not make the load fail: Show expects success here too, and the property
  // just keeps its default.
  Panel* off = ShowTallPanel("none");  // not a scroll word: Scroll stays 0
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->GetScroll(), 0u);
  // The event is made by hand and passed straight to the handler so that its handled flag can be
  // read afterwards. Staying unhandled matters because a panel that does not scroll must leave the
  // wheel to others.
  auto args = Make<MouseWheelEventArgs>(kEventMouseWheel, off, DPOINT{50, 50}, 120, 0, 0);
  off->OnMouseWheel(args.Get());
  EXPECT_EQ(args->GetHandled(), 0);
  EXPECT_DOUBLE_EQ(off->GetScrollOffset().y, 0);

  // Scroll "Horizontal" on a vertical panel: the wheel never moves it, a drag still does.
  Panel* cross = ShowTallPanel("Horizontal");
  ASSERT_NE(cross, nullptr);
  // The word does not fit the stacking direction, so the wheel has no axis to move along. The drag
  // below goes along the stack whatever the word says: 40 - 50 = -10.
  Wheel(120);
  EXPECT_DOUBLE_EQ(cross->GetScrollOffset().x, 0);
  EXPECT_DOUBLE_EQ(cross->GetScrollOffset().y, 0);
  Press(50, 50);
  Drag(50, 40);
  EXPECT_DOUBLE_EQ(cross->GetScrollOffset().y, -10);
  Release();

  Element* fits = Show(R"(<Panel LayoutMethod="Vertical" Scroll="both" Height="100" VerticalAlignment="Head">
      <Box Height="30" BkColor="#FF808080"/></Panel>)",
                       300, 200);
  auto* small = dynamic_cast<Panel*>(fits);
  ASSERT_NE(small, nullptr);
  // The pointer is on the box: LayoutAlign is left at its default, centre, which puts 30 of
  // content at 35 to 65 in 100. With nothing out of view the wheel has no room to scroll.
  Wheel(120);
  EXPECT_DOUBLE_EQ(small->GetScrollOffset().y, 0);
  Press(10, 10);
  Drag(10, 60);
  EXPECT_FALSE(small->IsDragging());
}

TEST_F(PanelsTest, PropertyNamesWordsAndCopies) {
  auto owned = Own<Panel>();
  Panel& panel = *owned.Get();
  EXPECT_EQ(panel.GetPropertyId("Scroll"), kPropPanelScroll);
  EXPECT_EQ(panel.GetPropertyId("LayoutAlign"), kPropPanelLayoutAlign);
  // Property names are matched by exact case and 0 means "not found", while the value words
  // further down are matched in either case, as "BOTH" shows. Inherited names such as "Width"
  // resolve through the panel as well.
  EXPECT_EQ(panel.GetPropertyId("scroll"), 0u);
  EXPECT_EQ(panel.GetPropertyId("Width"), kPropWidth);
  EXPECT_EQ(panel.GetLayoutAlign(), kStackCenter);
  QulValue* v = nullptr;
  // On success the caller receives a reference to the new value and has to release it, as is done
  // below.
  EXPECT_EQ(panel.ParseValue("Scroll", L"BOTH", &v), 1);
  ASSERT_NE(v, nullptr);
  uint32_t word = 0;
  EXPECT_EQ(v->GetDword(&word), 1);
  EXPECT_EQ(word, kPanelScrollBoth);
  v->Release();
  // Cleared so that the next check means something: a word that is refused must leave the pointer
  // null, not hand out a half-made value.
  v = nullptr;
  EXPECT_EQ(panel.ParseValue("LayoutAlign", L"Stretch", &v), 0);
  EXPECT_EQ(v, nullptr);
  // A null property name is refused with 0, so callers need no check of their own.
  EXPECT_EQ(panel.ParseValue(nullptr, L"Head", &v), 0);
  EXPECT_EQ(panel.GetHitTestVisible(), 0);

  auto dockOwned = Own<DockPanel>();
  DockPanel& dock = *dockOwned.Get();
  EXPECT_EQ(dock.GetPropertyId("LastChildFill"), kPropDockLastChildFill);
  EXPECT_EQ(dock.GetLastChildFill(), 1);
  auto wrapOwned = Own<WrapPanel>();
  WrapPanel& wrap = *wrapOwned.Get();
  EXPECT_EQ(wrap.GetPropertyId("ItemHeight"), kPropWrapItemHeight);
  EXPECT_EQ(wrap.GetPropertyId("FlowDirection"), kPropWrapFlowDirection);
  // The setter returns 1 if the value changed and 0 if it was already there.
  EXPECT_EQ(wrap.SetItemWidth(12), 1);
  EXPECT_EQ(wrap.SetItemWidth(12), 0);

  // Copies keep their class (templates clone their content) and, for the wrap panel, start with
  // CalcMaxWidth on whatever the markup said.
  Element* root =
      Show(R"(<WrapPanel CalcMaxWidth="false"><LeafPanel id="leaf" LayoutAlign="Tail" Scroll="Both"/>
      <Canvas id="canvas"/><ContentPresenter id="cp"/><OverlayPanel id="overlay"/><Separator id="sep"/>
      <NodePanel id="node"/><DockPanel id="dock"/><Panel id="panel"/></WrapPanel>)",
           300, 200);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(static_cast<WrapPanel*>(root)->GetCalcMaxWidth(), 0);
  // Clone returns a new object that belongs to the caller; Owned frees it at the end of the test.
  // The root itself is borrowed from its window and is not wrapped.
  Owned<Object> wrapCopy(root->Clone());
  ASSERT_NE(dynamic_cast<WrapPanel*>(wrapCopy.Get()), nullptr);
  EXPECT_EQ(static_cast<WrapPanel*>(wrapCopy.Get())->GetCalcMaxWidth(), 1);
  // The ids in the markup above with the class each copy must report.
  const std::pair<const char*, TypeId> kinds[] = {
      {"leaf", kTypeLeafPanel},       {"canvas", kTypeCanvas}, {"cp", kTypeContentPresenter},
      {"overlay", kTypeOverlayPanel}, {"sep", kTypeSeparator}, {"node", kTypeNodePanel},
      {"dock", kTypeDockPanel},       {"panel", kTypePanel},
  };
  for (auto [id, type] : kinds) {
    Element* e = Named(root, id);
    ASSERT_NE(e, nullptr) << id;
    Owned<Object> copy(e->Clone());
    // A panel class that lacked a Clone of its own would be copied as its base class, and the type
    // id would give that away.
    EXPECT_EQ(copy->GetTypeId(), type) << id;
  }
  auto* leaf = static_cast<LeafPanel*>(Named(root, "leaf"));
  Owned<Object> leafCopy(leaf->Clone());
  // Unlike CalcMaxWidth, these two settings travel with the copy. The casts bring the enum
  // constants to the getters' signed type.
  EXPECT_EQ(static_cast<LeafPanel*>(leafCopy.Get())->GetLayoutAlign(), static_cast<int32_t>(kStackTail));
  EXPECT_EQ(static_cast<LeafPanel*>(leafCopy.Get())->GetScroll(), static_cast<int32_t>(kPanelScrollBoth));
}

// What each panel answers when a child's desired width (bit 31), height (bit 30), dock (bit 27) or
// canvas position (bit 26) changes: 1 re-measure, 2 re-arrange, 3 both, 0 nothing.
TEST_F(PanelsTest, ChildChangeAnswers) {
  // The fields width to canvas hold the expected answer for one kind of change each. The panel
  // pointer is borrowed from the owners below, which outlive the table.
  struct Case {
    const char* what;
    Element* panel;
    uint32_t layoutMethod;
    int32_t width, height, dock, canvas;
  };
  auto panel = Own<Panel>();
  auto leaf = Own<LeafPanel>();
  auto node = Own<NodePanel>();
  auto dock = Own<DockPanel>();
  auto wrap = Own<WrapPanel>();
  auto canvas = Own<Canvas>();
  auto overlay = Own<PubQuillon::OverlayPanel>();
  auto presenter = Own<ContentPresenter>();
  // The answers follow the stacking direction. In a horizontal LeafPanel a child's new width
  // changes what its siblings are offered, so the panel measures again (1); a new height only
  // moves that child within its slot, so arranging is enough (2). Turned vertical, the two swap.
  const Case cases[] = {
      {"Panel", panel.Get(), kLayoutVertical, 1, 1, 0, 0},
      {"LeafPanel horizontal", leaf.Get(), kLayoutHorizontal, 1, 2, 0, 0},
      {"LeafPanel vertical", leaf.Get(), kLayoutVertical, 2, 1, 0, 0},
      {"NodePanel overlay", node.Get(), kLayoutOverlay, 0, 0, 0, 0},
      {"DockPanel", dock.Get(), kLayoutHorizontal, 1, 1, 1, 0},
      {"WrapPanel rows", wrap.Get(), kLayoutHorizontal, 1, 2, 0, 0},
      {"WrapPanel columns", wrap.Get(), kLayoutVertical, 2, 1, 0, 0},
      {"WrapPanel overlay ignores its children", wrap.Get(), kLayoutOverlay, 0, 0, 0, 0},
      {"Canvas", canvas.Get(), kLayoutHorizontal, 2, 2, 0, 2},
      {"OverlayPanel", overlay.Get(), kLayoutHorizontal, 2, 2, 0, 0},
      {"ContentPresenter", presenter.Get(), kLayoutHorizontal, 3, 3, 0, 0},
  };
  for (const Case& c : cases) {
    // Some rows share one panel object, so the direction is set right before the questions and not
    // once when the table is built.
    c.panel->SetLayoutMethod(c.layoutMethod);
    // The child is passed as null: for these panels the answer depends on the kind of change and
    // the layout method, not on which child changed. An implementation that starts to look at the
    // child has to accept null or change this test.
    EXPECT_EQ(c.panel->IsAffectedByChildChange(nullptr, kChildDesiredWidth), c.width) << c.what;
    EXPECT_EQ(c.panel->IsAffectedByChildChange(nullptr, kChildDesiredHeight), c.height) << c.what;
    EXPECT_EQ(c.panel->IsAffectedByChildChange(nullptr, kChildDock), c.dock) << c.what;
    EXPECT_EQ(c.panel->IsAffectedByChildChange(nullptr, kChildCanvas), c.canvas) << c.what;
  }
}

TEST_F(PanelsTest, ChangingADockValueReMeasuresThePanel) {
  // The box names no dock side and lands at the left edge, x = 0.
  Element* root = Show(R"(<DockPanel LastChildFill="false"><Box id="a" Width="40"/></DockPanel>)", 300, 200);
  ASSERT_NE(root, nullptr);
  Element* a = Named(root, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_DOUBLE_EQ(a->GetActualX(), 0);
  // The value is set on the child, and the test never touches the panel. The panel has to learn of
  // it through its answer to a dock change, which is "re-measure"; otherwise the box would stay at
  // 0.
  a->SetDockPanelDock(kDockRight);
  Settle();
  // 300 - 40 = 260: docked to the right edge with its width unchanged.
  EXPECT_DOUBLE_EQ(a->GetActualX(), 260);
}

// A presenter answers "re-measure" (3) for a child's size change: the nested presenters follow a new
// width of the innermost box up to the canvas.
TEST_F(PanelsTest, NestedPresentersFollowTheirContentsSize) {
  Element* root = Show(R"(<Canvas><ContentPresenter id="outer"><ContentPresenter id="inner">
      <Box id="box" Width="40" Height="10"/></ContentPresenter></ContentPresenter></Canvas>)",
                       300, 200);
  ASSERT_NE(root, nullptr);
  Element* outer = Named(root, "outer");
  ASSERT_NE(outer, nullptr);
  EXPECT_DOUBLE_EQ(outer->GetActualWidth(), 40);
  Named(root, "box")->SetWidth(70);
  Settle();
  // The change climbs one level at a time: the outer presenter can reach 70 only after the inner
  // one has measured again and reported a new desired width of its own.
  EXPECT_DOUBLE_EQ(outer->GetActualWidth(), 70);
  EXPECT_DOUBLE_EQ(Named(root, "inner")->GetActualWidth(), 70);
}

// The panels screen drawn on the software device without a display, against its golden picture.
TEST_F(PanelsTest, PanelsScreenMatchesItsGoldenPicture) {
  // The factory has to be in place before the application is built, because that is when the
  // render device is chosen. The fixture has already set one up, so it is torn down and set up
  // again under this factory.
  ScopedDeviceFactory software(&MakeSoftwareDevice);
  UiWindowTest::TearDown();
  UiWindowTest::SetUp();
  MarkupFileLoader loader;
  Element* root = nullptr;
  // Called without a markup text, so here the path names a real file in the test data.
  ASSERT_EQ(loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("panels.xml")), &root), 1)
      << loader.GetError();
  Window* w = NewWindow(480, 320);
  w->SetContent(root, 1);
  root->Release();
  // Capture reads what has been drawn, so frames must be drawn after the content is set.
  DrawFrames(app);
  const std::vector<uint8_t> px = Capture(w);
  ASSERT_EQ(px.size(), size_t(480) * 320 * 4);
  // The captured pixels are passed along so that the golden can be written afresh from them. The
  // test of this screen in real windows compares with the same panels.png but passes no pixels, so
  // a renewed picture comes from here.
  const std::vector<uint8_t> golden = ReadGolden("panels.png", 480, 320, &px);
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(MaxChannelDifference(px, golden), 0);
  // The windows go while the software factory is still in force, as it ends with this function's
  // scope, before the fixture's own clean-up runs. Detach gives up the list's hold so that Dispose
  // takes over, and clearing the list keeps the clean-up from meeting them again.
  for (auto& each : windows) Object::Dispose(each.Detach());
  windows.clear();
}

}  // namespace
}  // namespace uiwin

namespace uiwin {
namespace {

// The edit element over the native edit control: text and its change notice, keys offered to the tree
// first, the style words, the font and the ground brush it owns, focus both ways, and the host window
// following the element's window.
class EditTest : public PanelsTest {
 protected:
  // The attributes are pasted into the tag as they stand, with their own quotes. Returns null if
  // the markup does not load or holds no edit element.
  Edit* ShowEdit(const char* attributes, int32_t width = 200, int32_t height = 60) {
    const std::string text =
        std::string("<OverlayPanel><Edit id=\"edit\" ") + attributes + "/></OverlayPanel>";
    Element* root = Show(text.c_str(), width, height);
    Element* found = root ? FindNamed(root, "edit") : nullptr;
    auto* edit = dynamic_cast<Edit*>(found);
    // Added after the load and layout, so notices sent while the element was being built do not
    // reach the counter.
    if (edit) edit->AddHandler(kEventNativeEditTextChanged, edit, &EditTest::CountChange);
    // The counter is shared by the whole class and outlives a test, so it starts again with each
    // new edit, including a second one in the same test.
    changes = 0;
    return edit;
  }
  static void CountChange(Object*, EventManager*, EventArgs*) { ++changes; }
  // Marks digits as handled, which stops them on their way to the control. The cast is unchecked,
  // so attach this to the character event and no other.
  static void SwallowDigits(Object*, EventManager*, EventArgs* a) {
    auto* c = static_cast<CharEventArgs*>(a);
    if (c->GetChar() >= u'0' && c->GetChar() <= u'9') a->SetHandled(1);
  }
  static std::wstring TextOf(Edit* e) {
    // A call without a buffer returns the length without the terminator, so one more place is
    // added for it: "abcdef" gives 6 and a buffer of 7.
    std::vector<wchar_t> b(static_cast<size_t>(e->GetText(nullptr, 0)) + 1, 0);
    e->GetText(b.data(), static_cast<int32_t>(b.size()));
    return b.data();
  }
  static void Type(Edit* e, const wchar_t* text) {
    // Sends the characters straight to the native control, one after another and without need of
    // focus. Each is fully dealt with when SendMessageW returns, so the text can be read right
    // after. The control must already exist.
    for (const wchar_t* c = text; *c; ++c) plat::SendMessageW(e->GetWindowHandle(), plat::WM_CHAR, *c, 0);
  }
  static int changes;
};
int EditTest::changes = 0;

TEST_F(EditTest, TextIsSetOnlyWhenItDiffersAndReadIntoABoundedBuffer) {
  Edit* e = ShowEdit("Width=\"120\" Height=\"24\"");
  ASSERT_TRUE(e);
  ASSERT_NE(e->GetWindowHandle(), nullptr);  // made at the first layout
  e->SetText(L"portrait");
  EXPECT_EQ(changes, 1);
  e->SetText(L"portrait");
  EXPECT_EQ(changes, 1);  // the same text: no notice
  // Null stands for the empty text: it clears "portrait" with one notice, and the second null
  // finds nothing to change.
  e->SetText(nullptr);
  EXPECT_EQ(changes, 2);
  e->SetText(nullptr);
  EXPECT_EQ(changes, 2);
  e->SetText(L"abcdef");
  // Filled with x so that a missing terminator would show. Four places hold three characters and
  // the terminator, and the return value counts the characters without it.
  wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(e->GetText(buffer, 4), 3);
  EXPECT_EQ(std::wstring(buffer), L"abc");
  EXPECT_EQ(e->GetText(nullptr, 0), 6);
  // A size of 0 returns 0 even with a buffer: there is no room for a terminator, so nothing can be
  // written. The length query needs the null buffer.
  EXPECT_EQ(e->GetText(buffer, 0), 0);
  // The host sits over the element's rectangle, the control fills it.
  int32_t x = 0, y = 0, w = 0, h = 0;
  plat::GetControlPlacement(e->GetHostHandle(), &x, &y, &w, &h);
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 24);
  plat::GetControlPlacement(e->GetWindowHandle(), &x, &y, &w, &h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(w, 120);
  // A copy holds the same text in controls of its own.
  Owned<Edit> copy(static_cast<Edit*>(e->Clone()));
  // The copy has not been laid out or put in a window, yet it has its control already, since it
  // has to keep the text somewhere.
  ASSERT_NE(copy->GetWindowHandle(), nullptr);
  EXPECT_NE(copy->GetWindowHandle(), e->GetWindowHandle());
  EXPECT_EQ(TextOf(copy.Get()), L"abcdef");
}

TEST_F(EditTest, CharactersAreOfferedToTheTreeFirstAndFilteredByTheStyle) {
  Edit* e = ShowEdit("Number=\"true\"");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->GetStyle() & plat::ES_NUMBER);
  Type(e, L"4a2");
  EXPECT_EQ(TextOf(e), L"42");  // the number filter keeps the letter out
  // One notice for each character that got in; the refused letter sends none.
  EXPECT_EQ(changes, 2);
  // The handler runs before the control sees the character. A 7 would pass the number filter, so
  // if the text stays "42", it is the tree that stopped it.
  e->AddHandler(kEventChar, e, &EditTest::SwallowDigits);
  Type(e, L"7");
  EXPECT_EQ(TextOf(e), L"42");  // handled by the tree: the control never saw it

  Edit* r = ShowEdit("ReadOnly=\"TRUE\" Password=\"yes\" TextAlignment=\"justify\"");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->GetStyle() & plat::ES_READONLY);
  EXPECT_FALSE(r->GetStyle() & plat::ES_PASSWORD);                    // only "True" sets a bit
  EXPECT_EQ(r->GetStyle() & (plat::ES_CENTER | plat::ES_RIGHT), 0u);  // Justify is laid out left
  // The read-only style turns typed characters away in the control, and the text stays empty.
  Type(r, L"x");
  EXPECT_EQ(TextOf(r), L"");
  r->SetDwordProperty(kPropTextAlignment, 1);
  Settle();
  // The style is read back from the native control, not from the element, so the test shows that a
  // change made after creation arrives there.
  EXPECT_EQ(plat::GetControlStyle(r->GetWindowHandle()) & plat::ES_RIGHT, plat::ES_RIGHT);
  r->SetDwordProperty(kPropTextAlignment, 2);
  Settle();
  // Both alignment bits are masked and exactly one expected: moving from right to centre has to
  // clear the old bit, not just add the new one.
  EXPECT_EQ(plat::GetControlStyle(r->GetWindowHandle()) & (plat::ES_CENTER | plat::ES_RIGHT),
            plat::ES_CENTER);
}

TEST_F(EditTest, FontsAndTheGroundBrushAreOwnedAndFreedOnce) {
  // Taken before the edit exists, so the later counts show what the element itself holds.
  const int32_t before = plat::LiveDrawingObjectsForTesting();
  Edit* e = ShowEdit("FontFamily=\"Arial\" FontSize=\"0\" Foreground=\"#FF102030\" BkColor=\"#FFF0E0D0\"");
  ASSERT_TRUE(e);
  plat::LOGFONTW lf;
  ASSERT_GT(plat::GetObjectW(e->GetFont(), sizeof(lf), &lf), 0);
  // A negative height asks for the size of the characters, a positive one for the whole line cell
  // with its inner spacing. The same sign appears in the loop below: size 12 gives -12.
  EXPECT_EQ(lf.lfHeight, -11);  // a size of 0 is 11 pixels
  EXPECT_EQ(std::wstring(lf.lfFaceName), L"Arial");
  EXPECT_EQ(lf.lfWeight, 400);
  // Each change makes a new font; the control has it before the old one goes.
  for (int32_t size : {12, 14, 16}) {
    e->SetFontSize(size);
    Settle();
    // Asks the control which font it is using, to compare with the one the element owns.
    auto held =
        reinterpret_cast<plat::HFONT>(plat::SendMessageW(e->GetWindowHandle(), plat::WM_GETFONT, 0, 0));
    EXPECT_EQ(held, e->GetFont());
    // The control must not be left with a freed font; GetObjectW would return 0 for such a handle.
    ASSERT_GT(plat::GetObjectW(held, sizeof(lf), &lf), 0);
    EXPECT_EQ(lf.lfHeight, -size);
  }
  e->SetText(L"42");
  // Drawing asks the host for the colours: a ground brush of BkColor, kept until the next one.
  std::vector<uint32_t> pixels(40 * 20, 0);
  ASSERT_TRUE(plat::DrawEditControl(e->GetWindowHandle(), pixels.data(), 40, 20, 40 * 4));
  // Pixels are 0xAARRGGBB. The corner lies clear of the text, so it shows the plain ground.
  EXPECT_EQ(pixels[0], 0xFFF0E0D0u);
  bool dark = false;
  // The lowest byte, blue, tells text from ground: 0x30 in the text colour and 0xD0 in the ground,
  // with 0x80 between them.
  for (uint32_t p : pixels) dark = dark || (p & 0xFF) < 0x80;
  EXPECT_TRUE(dark);  // the text in its colour
  ASSERT_TRUE(plat::DrawEditControl(e->GetWindowHandle(), pixels.data(), 40, 20, 40 * 4));
  // The second drawing must reuse the brush; one made per drawing would raise the count to three.
  // The fonts replaced in the loop must be gone too.
  EXPECT_EQ(plat::LiveDrawingObjectsForTesting(), before + 2);  // one font, one brush
  // The handles are kept aside because the element lets go of them in Clear.
  const plat::HFONT font = e->GetFont();
  const plat::HBRUSH brush = e->GetGroundBrush();
  e->Clear();
  EXPECT_EQ(e->GetWindowHandle(), nullptr);
  EXPECT_EQ(plat::LiveDrawingObjectsForTesting(), before);
  // DeleteObject returns false for a handle that no longer exists, so a true here would mean Clear
  // had left the object behind.
  EXPECT_FALSE(plat::DeleteObject(font));  // already freed, and only once
  EXPECT_FALSE(plat::DeleteObject(brush));
}

TEST_F(EditTest, FocusFollowsBothWaysAndTheHostFollowsTheWindow) {
  Edit* e = ShowEdit("Width=\"80\" Height=\"20\"");
  ASSERT_TRUE(e);
  // First direction: focus given to the element moves the native focus to its control, and taking
  // it away clears both.
  app->SetFocusedElement(e);
  EXPECT_EQ(plat::GetFocus(), e->GetWindowHandle());
  app->SetFocusedElement(nullptr);
  EXPECT_EQ(plat::GetFocus(), nullptr);
  plat::SetFocus(e->GetWindowHandle());  // a focus change that starts in the control
  EXPECT_EQ(app->GetFocusedElement(), e);
  plat::SetFocus(nullptr);
  EXPECT_EQ(app->GetFocusedElement(), nullptr);

  // Made while detached: under the desktop, hidden; attaching moves the host over the window.
  Owned<Edit> loose(new Edit);
  // Setting the text is enough to create the controls, without a window or a layout.
  loose->SetText(L"later");
  ASSERT_NE(loose->GetHostHandle(), nullptr);
  EXPECT_EQ(plat::GetControlSurface(loose->GetHostHandle()), nullptr);
  EXPECT_FALSE(plat::IsControlShown(loose->GetHostHandle()));
  Window* w = NewWindow(100, 40);
  w->SetContent(loose.Get(), 0);
  Settle();
  // Attaching reuses the host that was made while detached and puts it on the window's surface,
  // where it is shown.
  EXPECT_EQ(plat::GetControlSurface(loose->GetHostHandle()), w->GetFocusHwnd());
  EXPECT_TRUE(plat::IsControlShown(loose->GetHostHandle()));
  // Hiding acts on the host and takes the control with it, while enabling below is checked on the
  // control itself. Both arrive with the next layout, hence the Settle calls.
  loose->SetVisible(0);
  Settle();
  EXPECT_FALSE(plat::IsControlShown(loose->GetHostHandle()));
  loose->SetEnable(0);
  Settle();
  EXPECT_FALSE(plat::IsControlEnabled(loose->GetWindowHandle()));
  // The element belongs to this function and is freed at its end, so the window gives it up first
  // and is not left with a dead content.
  w->SetContent(nullptr, 0);
}

}  // namespace
}  // namespace uiwin

namespace uiwin {
namespace {

// The control's own picture is what the element draws: its ground and its text, on the software device.
class EditDrawingTest : public OnSoftwareDevice<EditTest> {};

TEST_F(EditDrawingTest, TheElementShowsTheControlsPicture) {
  // Head alignment and the margin put the element at x 10 to 130 and y 10 to 34; the points read
  // below depend on these numbers.
  Edit* e = ShowEdit(
      "Width=\"120\" Height=\"24\" HorizontalAlignment=\"Head\" VerticalAlignment=\"Head\" "
      "Margin=\"10,10,0,0\" "
      "FontFamily=\"Arial\" FontSize=\"14\" Foreground=\"#FF102030\" BkColor=\"#FFF0E0D0\"",
      200, 60);
  ASSERT_TRUE(e);
  e->SetText(L"Portrait 42");
  DrawFrames(app);
  Window* w = e->GetWindow();
  ASSERT_NE(w, nullptr);
  const std::vector<uint8_t> p = Capture(w);
  ASSERT_EQ(p.size(), size_t{200} * 60 * 4);
  // (125, 30) is just inside the lower right corner, past the end of the text. The mask drops the
  // alpha byte, as the colour is what matters here.
  EXPECT_EQ(PixelAt(p, 200, 125, 30) & 0xFFFFFFu, 0xF0E0D0u);  // the ground, right of the text
  int dark = 0;
  // Counts dark pixels over the element's full height and its first 60 columns, where the text
  // starts. Blue below 0x80 means text, as in the font test. A minimum count, not an exact one,
  // leaves room for differences in glyph shapes.
  for (int y = 10; y < 34; ++y)
    for (int x = 10; x < 70; ++x) dark += (PixelAt(p, 200, x, y) & 0xFF) < 0x80 ? 1 : 0;
  EXPECT_GT(dark, 20);                                      // the text in its colour
  EXPECT_NE(PixelAt(p, 200, 5, 5) & 0xFFFFFFu, 0xF0E0D0u);  // nothing outside the element
  // Saves the picture for a look by eye if the variable names a directory; the test's result does
  // not depend on it.
  if (const char* dir = std::getenv("LUMETRIX_CAPTURE_DIR"))
    plat::WritePng(std::string(dir) + "/edit-software.png", 200, 60, p.data(), 200 * 4);
}

}  // namespace
}  // namespace uiwin
