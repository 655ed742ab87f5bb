// Measure and arrange: the per-element rules as a table of cases, and the deferred queue behaviour.

#include <cmath>

#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

using LayoutTest = UiWindowTest;

// NaN equals nothing, itself included, so the loop below tests each input with std::isnan and
// skips the setter, leaving that property at the element's own default.
constexpr double kUnset = NAN;

// One row of the PerElementRules table. The rows are positional initialisers, so a field added or
// moved here has to be added or moved in every row as well.
struct LayoutCase {
  const char* what;
  // Inputs (NaN: not set).
  double width, minWidth, maxWidth;
  DRect margin;
  uint32_t hAlign;
  // When set and no Width is given, the desired width becomes the actual one: 60 in a slot of 300
  // stays 60. When clear, a stretched element fills its slot whatever it desired.
  bool sizeToContentX;
  double desiredFromContent;  // what MeasureOverride answers for the width
  // The slot [left, right) the parent arranges the element in.
  double slotLeft, slotRight;
  // Expected.
  double desiredWidth, actualWidth, actualX;
};

// An element whose content wants a fixed size.
class ContentElement : public Element {
 public:
  explicit ContentElement(double want) : want_(want) {}
  // The height just echoes what is available, so the rows differ only along x.
  DPOINT MeasureOverride(const DPOINT& available) override { return {want_, available.y}; }

 private:
  double want_;
};

// Arranges its one child in a slot of the test's choice.
class SlotPanel : public Element {
 public:
  // Plain fields: changing them marks nothing dirty, so a test that moves the slot after layout
  // calls InvalidateMeasure itself.
  double left = 0, right = 300;
  DPOINT MeasureOverride(const DPOINT& available) override {
    // The child is offered the slot's width, not the panel's: in a 400 wide window the default
    // slot still measures it with 300.
    if (GetChildCount()) GetChildAt(0)->Measure(right - left, available.y);
    return available;
  }
  // The base call arranges the panel itself. The child's rectangle then comes from the slot and a
  // fixed height of 100, not from rect.
  void ArrangeOverride(const DRect& rect) override {
    Element::ArrangeOverride(rect);
    if (GetChildCount()) GetChildAt(0)->Arrange(left, 0, right, 100);
  }
};

// Worked numbers for a slot of 0 to 300: Tail ends at the right margin, 300 - 20 - 100 = 180;
// Center leaves half the rest, (300 - 100) / 2 = 100; Stretch without a Width takes 300 - 10 - 20
// = 270. Margins of 200 on both sides leave 300 - 400 = -100, which is expected as it is and not
// clamped to 0.
TEST_F(LayoutTest, PerElementRules) {
  const LayoutCase cases[] = {
      {"Width wins over MaxWidth",
       100,
       kUnset,
       50,
       {0, 0, 0, 0},
       kAlignStretch,
       false,
       10,
       0,
       300,
       100,
       100,
       100},
      {"MinWidth wins over MaxWidth",
       kUnset,
       80,
       50,
       {0, 0, 0, 0},
       kAlignStretch,
       false,
       10,
       0,
       300,
       80,
       300,
       0},
      {"fills the slot inside its margins",
       kUnset,
       kUnset,
       kUnset,
       {10, 0, 20, 0},
       kAlignStretch,
       false,
       5,
       0,
       300,
       5,
       270,
       10},
      {"Tail alignment with a Width",
       100,
       kUnset,
       kUnset,
       {10, 0, 20, 0},
       kAlignTail,
       false,
       5,
       0,
       300,
       100,
       100,
       180},
      {"Stretch with a Width centres like Center",
       100,
       kUnset,
       kUnset,
       {0, 0, 0, 0},
       kAlignStretch,
       false,
       5,
       0,
       300,
       100,
       100,
       100},
      {"Center", 100, kUnset, kUnset, {0, 0, 0, 0}, kAlignCenter, false, 5, 0, 300, 100, 100, 100},
      {"Head in a slot that starts at 40",
       100,
       kUnset,
       kUnset,
       {5, 0, 0, 0},
       kAlignHead,
       false,
       5,
       40,
       300,
       100,
       100,
       45},
      {"size to content takes the desired width",
       kUnset,
       kUnset,
       kUnset,
       {0, 0, 0, 0},
       kAlignHead,
       true,
       60,
       0,
       300,
       60,
       60,
       0},
      {"without size to content MaxWidth limits only the desired width",
       kUnset,
       kUnset,
       50,
       {0, 0, 0, 0},
       kAlignStretch,
       false,
       120,
       0,
       300,
       50,
       300,
       0},
      {"a margin larger than the slot gives a negative width",
       kUnset,
       kUnset,
       kUnset,
       {200, 0, 200, 0},
       kAlignStretch,
       false,
       0,
       0,
       300,
       0,
       -100,
       200},
  };
  for (const LayoutCase& c : cases) {
    // Each row gets its own window, panel and element, so no property set for one row can leak
    // into the next.
    Window* w = NewWindow();
    auto panel = Own<SlotPanel>();
    panel->left = c.slotLeft;
    panel->right = c.slotRight;
    auto e = Own<ContentElement>(c.desiredFromContent);
    if (!std::isnan(c.width)) e->SetWidth(c.width);
    if (!std::isnan(c.minWidth)) e->SetMinWidth(c.minWidth);
    if (!std::isnan(c.maxWidth)) e->SetMaxWidth(c.maxWidth);
    e->SetMargin(c.margin);
    e->SetHorizontalAlignment(c.hAlign);
    e->SetSizeToContentX(c.sizeToContentX ? 1 : 0);
    panel->InsertChild(-1, e.Get());
    // The content goes in after the properties are set, so the first layout already sees them all.
    w->SetContent(panel.Get(), 1);
    Settle();
    EXPECT_EQ(e->GetDesiredWidth(), c.desiredWidth) << c.what;
    EXPECT_EQ(e->GetActualWidth(), c.actualWidth) << c.what;
    EXPECT_EQ(e->GetActualX(), c.actualX) << c.what;
    // The generic property read has to agree with the getter.
    EXPECT_EQ(e->GetDoubleProperty(kPropActualWidth), c.actualWidth) << c.what;
  }
}

TEST_F(LayoutTest, MeasureQueuesOnlyForANewSize) {
  Window* w = NewWindow();
  auto e = Own<Element>();
  w->SetContent(e.Get(), 1);
  Settle();
  ElementUpdateQueues* q = app->GetElementUpdateQueues();
  // The window's content fills its 400x300 client area, so this repeats the size of the first
  // layout and must leave the queue empty.
  e->Measure(400, 300);  // the size it was measured with
  EXPECT_EQ(q->GetQueueLength(kQueueMeasure), 0u);
  e->Measure(200, 100);
  e->Measure(210, 100);
  EXPECT_EQ(q->GetQueueLength(kQueueMeasure), 1u);  // queued once
  EXPECT_EQ(q->GetQueueLength(kQueueArrange), 1u);  // a measure also queues the arrange
  Settle();
  // The one queued entry is processed with the latest size, 210, and not with the 200 that queued
  // it.
  EXPECT_EQ(e->GetDesiredWidth(), 210);
}

TEST_F(LayoutTest, HiddenElementKeepsItsLayoutUntilShown) {
  Window* w = NewWindow();
  auto panel = Own<SlotPanel>();
  auto e = Own<Element>();
  panel->InsertChild(-1, e.Get());
  w->SetContent(panel.Get(), 1);
  Settle();
  ASSERT_EQ(e->GetActualWidth(), 300);
  e->SetVisible(0);
  Settle();
  panel->right = 200;
  panel->InvalidateMeasure();
  Settle();
  EXPECT_EQ(e->GetActualWidth(), 300);  // not arranged while hidden
  // The arrange is still owed: the flag stays set through Settle, and that lets SetVisible(1) pick
  // up the 200 wide slot without another invalidation.
  EXPECT_TRUE(e->GetStateFlags().Test(kStateArrangeDirty));
  e->SetVisible(1);
  Settle();
  EXPECT_EQ(e->GetActualWidth(), 200);
}

TEST_F(LayoutTest, BackObjectCoversItsOwner) {
  Window* w = NewWindow();
  auto panel = Own<SlotPanel>();
  auto e = Own<Element>();
  e->SetWidth(120);
  e->SetHorizontalAlignment(kAlignHead);
  // With the slot starting at 30, an x of 0 on the back object would not match its owner, so the
  // position check means something.
  panel->left = 30;
  panel->InsertChild(-1, e.Get());
  auto back = Own<Element>();
  e->SetBackObject(back.Get());
  w->SetContent(panel.Get(), 1);
  Settle();
  EXPECT_EQ(back->GetActualX(), e->GetActualX());
  EXPECT_EQ(back->GetActualWidth(), 120);
  EXPECT_EQ(back->GetActualHeight(), e->GetActualHeight());
}

TEST_F(LayoutTest, EveryElementGetsOneIntegrateStageWhenFirstShown) {
  Window* w = NewWindow();
  auto panel = Own<OverlayPanel<>>();
  auto child = Own<Element>();
  panel->InsertChild(-1, child.Get());
  // Static, so that the lambda can count without a capture; reset on the next line because the
  // value outlives one run of the test.
  static int stages = 0;
  stages = 0;
  auto count = [](Object*, EventManager*, EventArgs*) { ++stages; };
  child->AddHandler(kEventIntegrateStage, child.Get(), count);
  panel->AddHandler(kEventIntegrateStage, panel.Get(), count);
  w->SetContent(panel.Get(), 1);
  Settle();
  // The child's event bubbles to the panel: 2 from the child's route, 1 from the panel's own.
  EXPECT_EQ(stages, 3);
  Settle();
  // A second Settle adds nothing: the stage belongs to the first showing, not to each layout.
  EXPECT_EQ(stages, 3);
}

}  // namespace
}  // namespace uiwin
