// The navigator's zoom controls and the frame over its picture, without a window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/view/NavigatorRules.h"

namespace MyApp {
namespace {

class FakeViewer : public INavigatorViewer {
 public:
  double GetScale() const override { return scale; }
  double GetFitScale() const override { return fit; }
  double GetMaxScale() const override { return 4.0; }
  void SetScale(double s) override {
    setScales.push_back(s);
    scale = s;
  }
  // The animations only start here: the scale moves later.
  void ZoomToFitAnimated(int32_t) override { ++fitCalls; }
  void ZoomToActualSize(int32_t) override { ++actualCalls; }

  double scale = 1.0;
  double fit = 0.2;
  std::vector<double> setScales;
  int fitCalls = 0, actualCalls = 0;
};

class FakeMessages : public INavigatorMessages {
 public:
  void ShowInvalidNumber(int32_t minimum, int32_t maximum) override { shown.push_back({minimum, maximum}); }
  std::vector<std::pair<int32_t, int32_t>> shown;
};

TEST(NavigatorZoomText, RoundsToWholePercent) {
  EXPECT_EQ(FormatZoomPercent(0.2349), "23%");
  EXPECT_EQ(FormatZoomPercent(0.2351), "24%");
  EXPECT_EQ(FormatZoomPercent(1.0), "100%");
  EXPECT_EQ(FormatZoomPercent(4.0), "400%");
}

TEST(NavigatorZoomText, ParseAcceptsWholeNumbersWithOptionalSign) {
  struct Case {
    const char* text;
    int32_t value;
    int32_t error;
  };
  const Case cases[] = {
      {"150", 150, 0},  {"150%", 150, 0},
      {"20", 20, 0},    {"400%", 400, 0},
      {"150 %", 77, 1}, {"abc", 77, 1},
      {"", 77, 1},      {"15", 77, 1},
      {"401", 77, 1},   {"150%%", 77, 1},
      {"%", 77, 1},     {"1.5", 77, 1},
      {"150x", 77, 1},  {"99999999999999999999", 77, 1},
  };
  for (const Case& c : cases) {
    int32_t error = -1;
    EXPECT_EQ(ParseZoomText(77, c.text, 20, 400, "%", &error), c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  int32_t error = 0;
  EXPECT_EQ(ParseZoomText(77, "150%", 20, 400, nullptr, &error), 77) << "no suffix allowed";
  EXPECT_EQ(error, 1);
}

struct ZoomFixture : ::testing::Test {
  FakeViewer viewer;
  FakeMessages messages;
  CNavigatorZoom zoom{&viewer, &messages};
  void SetUp() override {
    zoom.Create();
    zoom.UpdateZoomText(1, 0);
  }
};

TEST_F(ZoomFixture, TypedPercentZoomsTheViewer) {
  EXPECT_DOUBLE_EQ(zoom.ScrollMinimum(), 0.2);
  EXPECT_DOUBLE_EQ(zoom.ScrollMaximum(), 4.0);
  EXPECT_EQ(zoom.Text(), "100%");
  for (const char* typed : {"150", "150%"}) {
    viewer.scale = 1.0;
    zoom.SetText("100%");
    zoom.OnZoomScroll(5, 1.0);
    viewer.setScales.clear();
    zoom.SetText(typed);
    zoom.OnZoomTextCommitted(1);
    EXPECT_TRUE(viewer.setScales.empty()) << "still focused";
    zoom.OnZoomTextCommitted(0);
    ASSERT_EQ(viewer.setScales.size(), 1U) << typed;
    EXPECT_DOUBLE_EQ(viewer.setScales[0], 1.5);
    EXPECT_EQ(zoom.Text(), "150%");
    EXPECT_DOUBLE_EQ(zoom.ScrollValue(), 1.5);
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ZoomFixture, BadEntryShowsTheMessageAndRestoresTheOldValue) {
  for (const char* typed : {"150 %", "abc", "15", "500"}) {
    messages.shown.clear();
    zoom.SetText(typed);
    zoom.OnZoomTextCommitted(0);
    ASSERT_EQ(messages.shown.size(), 1U) << typed;
    EXPECT_EQ(messages.shown[0], std::make_pair(20, 400));
    EXPECT_EQ(zoom.Text(), "100%") << typed;
    EXPECT_EQ(zoom.ErrorFlag(), 0);
  }
  EXPECT_TRUE(viewer.setScales.empty());
}

TEST_F(ZoomFixture, FitCheckShowsTheTargetBeforeTheAnimationEnds) {
  zoom.OnFitInClicked(0);
  EXPECT_EQ(viewer.actualCalls, 1);
  EXPECT_EQ(zoom.FitChecked(), 0);
  EXPECT_EQ(zoom.Text(), "100%");
  viewer.scale = 0.7;  // somewhere in the animation
  zoom.OnFitInClicked(1);
  EXPECT_EQ(viewer.fitCalls, 1);
  EXPECT_EQ(zoom.FitChecked(), 1);
  EXPECT_EQ(zoom.Text(), "20%");
  EXPECT_DOUBLE_EQ(zoom.ScrollValue(), 0.2);
}

TEST_F(ZoomFixture, ScrollZoomsOnlyWhenTheMoveEnds) {
  zoom.OnZoomScroll(1, 2.5);
  EXPECT_EQ(zoom.Text(), "250%");
  EXPECT_TRUE(viewer.setScales.empty());
  zoom.OnZoomScroll(kScrollEnded, 9.0);
  ASSERT_EQ(viewer.setScales.size(), 1U);
  EXPECT_DOUBLE_EQ(viewer.setScales[0], 4.0) << "clamped to the range";
  EXPECT_EQ(zoom.Text(), "400%");
}

TEST_F(ZoomFixture, ArrangementFollowsSizeChangesAndResets) {
  zoom.OnViewArranged(800, 600);
  viewer.fit = 0.3;
  viewer.scale = 0.3;
  zoom.OnViewArranged(800.5, 600);
  EXPECT_DOUBLE_EQ(zoom.ScrollMinimum(), 0.2) << "a change of one pixel or less keeps the range";
  zoom.OnViewArranged(900, 600);
  EXPECT_DOUBLE_EQ(zoom.ScrollMinimum(), 0.3);
  EXPECT_EQ(zoom.Text(), "30%");
  viewer.fit = 0.25;
  viewer.scale = 0.25;
  zoom.Reset();
  EXPECT_EQ(zoom.RefreshPending(), 1);
  zoom.OnViewArranged(900, 600);
  EXPECT_EQ(zoom.RefreshPending(), 0);
  EXPECT_DOUBLE_EQ(zoom.ScrollMinimum(), 0.25);
  EXPECT_EQ(zoom.Text(), "25%");
}

TEST(NavigatorPicture, LongerSideIs256) {
  EXPECT_EQ(NavigatorPictureSize(SIZE{4000, 3000}).cx, 256);
  EXPECT_EQ(NavigatorPictureSize(SIZE{4000, 3000}).cy, 192);
  EXPECT_EQ(NavigatorPictureSize(SIZE{3000, 4000}).cx, 192);
  EXPECT_EQ(NavigatorPictureSize(SIZE{3000, 4000}).cy, 256);
  EXPECT_EQ(NavigatorPictureSize(SIZE{0, 10}).cx, 0);
}

// A 4000 x 3000 photo, its 256 x 192 picture on a 200 x 150 canvas at (10, 20): 20 photo pixels a
// canvas pixel. The viewer shows the middle 2000 x 1500.
struct FrameFixture : ::testing::Test {
  CNavigatorFrame frame;
  tagBoundsD visible{1000, 750, 3000, 2250};
  void SetUp() override {
    frame.SetCanvas(10, 20, 200, 150);
    frame.SetPicture(SIZE{4000, 3000}, SIZE{256, 192});
    ASSERT_TRUE(frame.UpdateFrame(visible));
  }
};

TEST_F(FrameFixture, FrameMarksTheVisiblePart) {
  EXPECT_DOUBLE_EQ(frame.FrameX(), 50);
  EXPECT_DOUBLE_EQ(frame.FrameY(), 37.5);
  EXPECT_DOUBLE_EQ(frame.FrameWidth(), 100);
  EXPECT_DOUBLE_EQ(frame.FrameHeight(), 75);
  EXPECT_FALSE(frame.UpdateFrame(tagBoundsD{0, 0, 4001, 100})) << "a frame larger than the photo";
  CNavigatorFrame empty;
  empty.SetCanvas(0, 0, 200, 150);
  EXPECT_FALSE(empty.UpdateFrame(visible)) << "no photo";
}

TEST_F(FrameFixture, DragStopsAtThePictureEdgeAndPansToThePhotoEdge) {
  tagPointD offset;
  frame.OnFrameDown(tagPointD{10, 10});
  ASSERT_TRUE(frame.OnFrameMove(tagPointD{-200, -200}, visible, &offset));
  EXPECT_DOUBLE_EQ(frame.FrameX(), 0);
  EXPECT_DOUBLE_EQ(frame.FrameY(), 0);
  EXPECT_DOUBLE_EQ(offset.x, 1000);
  EXPECT_DOUBLE_EQ(offset.y, 750);
  ASSERT_TRUE(frame.OnFrameMove(tagPointD{500, 500}, visible, &offset));
  EXPECT_DOUBLE_EQ(frame.FrameX(), 100);
  EXPECT_DOUBLE_EQ(frame.FrameY(), 75);
  EXPECT_DOUBLE_EQ(offset.x, -1000);
  EXPECT_DOUBLE_EQ(offset.y, -750);
  // Back by 30 x 15 canvas pixels from the far corner: the offset follows 20 photo pixels each.
  ASSERT_TRUE(frame.OnFrameMove(tagPointD{-20, -5}, visible, &offset));
  EXPECT_DOUBLE_EQ(frame.FrameX(), 70);
  EXPECT_DOUBLE_EQ(frame.FrameY(), 60);
  EXPECT_DOUBLE_EQ(offset.x, -400);
  EXPECT_DOUBLE_EQ(offset.y, -450);
  EXPECT_EQ(frame.OnFrameHover(0), 0) << "no cursor change while dragging";
  EXPECT_EQ(frame.OnFrameUp(0), kNavigatorCursorArrow);
  EXPECT_EQ(frame.Dragging(), 0);
  EXPECT_FALSE(frame.OnFrameMove(tagPointD{0, 0}, visible, &offset)) << "no drag after release";
  EXPECT_EQ(frame.OnFrameHover(1), kNavigatorCursorHand);
}

TEST_F(FrameFixture, ClickBesideTheFrameCentresItThere) {
  tagPointD offset{5, 5};
  EXPECT_FALSE(frame.OnCanvasDown(tagPointD{100, 75}, visible, &offset)) << "on the frame";
  EXPECT_DOUBLE_EQ(offset.x, 5);
  ASSERT_TRUE(frame.OnCanvasDown(tagPointD{170, 50}, visible, &offset));
  EXPECT_DOUBLE_EQ(frame.FrameX(), 100) << "clamped to the picture";
  EXPECT_DOUBLE_EQ(frame.FrameY(), 12.5);
  EXPECT_DOUBLE_EQ(offset.x, -1000);
  EXPECT_DOUBLE_EQ(offset.y, 500);
}

TEST_F(FrameFixture, OwnMoveSkipsOneRefresh) {
  EXPECT_TRUE(frame.OnViewChanged());
  tagPointD offset;
  ASSERT_TRUE(frame.MoveFrameTo(tagPointD{60, 57.5}, visible, &offset));
  EXPECT_DOUBLE_EQ(offset.x, 0);
  EXPECT_DOUBLE_EQ(offset.y, 0);
  EXPECT_EQ(frame.SkipNextRefresh(), 1);
  EXPECT_FALSE(frame.OnViewChanged());
  EXPECT_TRUE(frame.OnViewChanged());
  frame.Clear();
  EXPECT_FALSE(frame.MoveFrameTo(tagPointD{0, 0}, visible, &offset)) << "cleared";
}

}  // namespace
}  // namespace MyApp
