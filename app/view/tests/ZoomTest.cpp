// Zoom levels, the step rules with their snapping, the easing curve, and the wheel gathering driven by
// a fake viewer with injected timers and clock.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/view/ZoomWheel.h"

namespace apptest {
namespace {

using namespace MyApp;

// Checks zooming from the level table up to a whole wheel gesture. Free functions turn a scale
// into a level, notches into steps and steps into an animation target, and an easing curve shapes
// the way there. The wheel controller ties them together: notches gather until a timer fires, then
// frame ticks move the scale. The fake viewer replaces the timers and the clock, so a test fires a
// timer by calling its handler and passes time with Advance before each tick.
TEST(ZoomLevels, IndexOfScale) {
  struct Case {
    double scale;
    int32_t index;
  };
  // The nearest level wins and a midpoint goes to the upper one: between 0.87 (index 26) and 1.0
  // (index 27) lies 0.935, which gives 27, while 0.934 gives 26. Values beyond the table, even
  // negative ones, are held at its first or last index.
  const Case cases[] = {
      {0.0, 0},  {0.01, 0},  {0.014, 0}, {0.015, 1},  {0.9, 26},   {0.935, 27}, {0.934, 26},
      {1.0, 27}, {0.25, 17}, {0.23, 17}, {0.229, 16}, {3.99, 37},  {3.76, 37},  {3.759, 36},
      {4.0, 37}, {9.0, 37},  {-1.0, 0},  {0.22, 16},  {1.075, 28}, {1.074, 27},
  };
  for (const Case& c : cases) EXPECT_EQ(ZoomLevelIndex(c.scale), c.index) << c.scale;
  // Each level must find its own index; this would fail if the table were out of order or held a
  // value twice.
  for (int32_t i = 0; i < kZoomLevelCount; ++i) EXPECT_EQ(ZoomLevelIndex(kZoomLevels[i]), i) << i;
}

TEST(ZoomLevels, StepsFromNotches) {
  // One or two notches move one level each, and a quicker turn goes further: 3 notches move 4
  // levels and 6 move 9.
  const int32_t expected[] = {0, 1, 2, 4, 6, 7, 9, 10, 13};
  for (int32_t n = 0; n <= 7; ++n) EXPECT_EQ(ZoomStepsFromNotches(n), expected[n]) << n;
  EXPECT_EQ(ZoomStepsFromNotches(10), 13);
}

TEST(ZoomStep, TargetsAndSnapping) {
  struct Case {
    const char* name;
    int32_t steps;
    bool zoomIn;
    double fit, current;
    bool toFit, toActual;
    bool starts;
    double target;
    bool targetIsFit;
  };
  // Steps count from the level nearest the current scale: 0.9 lies nearest 0.87, so one step in
  // gives 1.0, and four steps from 0.5 pass 0.57, 0.66 and 0.76 to reach 0.87. The target is held
  // between fit and 4.0. A level close to the fit scale becomes the fit scale, and this is tried
  // before the 100 % snap, so 1.0 turns into 0.997. If the scale is already at the limit or the
  // goal, nothing starts.
  const Case cases[] = {
      {"out past fit ends at fit", 1, false, 0.22, 0.25, false, false, true, 0.22, true},
      {"in from 0.9 to 100 %", 1, true, 0.3, 0.9, false, false, true, 1.0, false},
      {"in four levels", 4, true, 0.3, 0.5, false, false, true, 0.87, false},
      {"level near fit snaps to fit", 1, true, 0.572, 0.5, false, false, true, 0.572, true},
      {"fit snap before 100 % snap", 1, true, 0.997, 0.87, false, false, true, 0.997, true},
      {"near 100 % snaps to 100 %", 1, false, 0.3, 1.15, false, false, true, 1.0, false},
      {"at the top stays", 1, true, 0.3, 4.0, false, false, false, 0.0, true},
      {"clamped at the top", 6, true, 0.3, 3.06, false, false, true, 4.0, false},
      {"to fit", 0, false, 0.4, 2.0, true, false, true, 0.4, true},
      {"to fit already there", 0, false, 0.4, 0.4, true, false, false, 0.0, true},
      {"to 100 %", 0, true, 0.4, 0.7, false, true, true, 1.0, false},
      {"out from fit", 1, false, 0.4, 0.4, false, false, false, 0.0, true},
  };
  for (const Case& c : cases) {
    // A new animation per case shows the default values whenever nothing starts: target 0,
    // targetIsFit true and start time 0.
    tagZoomAnimation anim;
    EXPECT_EQ(ZoomStepBegin(&anim, c.steps, c.zoomIn, c.fit, c.current, true, c.toFit, c.toActual, 77),
              c.starts)
        << c.name;
    EXPECT_DOUBLE_EQ(anim.targetScale, c.target) << c.name;
    EXPECT_EQ(anim.targetIsFit, c.targetIsFit) << c.name;
    EXPECT_TRUE(anim.scaleAnimates) << c.name;
    EXPECT_EQ(anim.startTime, c.starts ? 77 : 0) << c.name;
    if (c.starts) {
      EXPECT_DOUBLE_EQ(anim.startScale, c.current) << c.name;
    }
  }
}

TEST(ZoomStep, ContinueGoesBeyondTheOldTarget) {
  tagZoomAnimation anim;
  ASSERT_TRUE(ZoomStepBegin(&anim, 1, true, 0.2, 0.5, false, false, false, 0));
  EXPECT_DOUBLE_EQ(anim.targetScale, 0.57);
  // Further notches count from the old target, not from the scale reached so far, so no step is
  // lost. The motion itself restarts from the current 0.52 at time 100, which avoids a jump.
  ZoomStepContinue(&anim, 2, 1.0, 0.2, 0.52, 100);
  EXPECT_DOUBLE_EQ(anim.targetScale, 0.76);  // two levels past 0.57
  EXPECT_DOUBLE_EQ(anim.startScale, 0.52);
  EXPECT_EQ(anim.startTime, 100);

  ASSERT_TRUE(ZoomStepBegin(&anim, 1, false, 0.2, 1.0, false, false, false, 0));
  EXPECT_DOUBLE_EQ(anim.targetScale, 0.87);
  // Current 0.95 (index 26 by nearest), old target index 26: two further levels out from there.
  ZoomStepContinue(&anim, 2, 1.0, 0.2, 0.95, 0);
  // Two levels out from the old target 0.87 pass 0.76 and end at 0.66.
  EXPECT_DOUBLE_EQ(anim.targetScale, 0.66);
  // Thirty levels would run far below the fit scale, so the target stops there and is marked as
  // fit.
  ZoomStepContinue(&anim, 30, 1.0, 0.2, 0.6, 0);
  EXPECT_DOUBLE_EQ(anim.targetScale, 0.2);
  EXPECT_TRUE(anim.targetIsFit);
}

TEST(ZoomStep, RectZoomAnimatesWhatChanges) {
  tagZoomAnimation anim;
  // With scale and offset both unchanged there is nothing to animate, and the start time stays 0.
  EXPECT_FALSE(ZoomToRectBegin(&anim, true, 0.3, 1.0, 1.0, {5, 5}, {5, 5}, 9));
  EXPECT_EQ(anim.startTime, 0);
  // Only the offset differs, so the scale is left out of the animation.
  ASSERT_TRUE(ZoomToRectBegin(&anim, true, 0.3, 1.0, 1.0, {5, 5}, {40, -3}, 9));
  EXPECT_FALSE(anim.scaleAnimates);
  EXPECT_TRUE(anim.offsetAnimates);
  // The wanted 0.303 is close enough to the fit scale 0.3 to become it.
  ASSERT_TRUE(ZoomToRectBegin(&anim, false, 0.3, 1.0, 0.303, {5, 5}, {5, 5}, 9));
  EXPECT_TRUE(anim.scaleAnimates);
  EXPECT_DOUBLE_EQ(anim.targetScale, 0.3);
  EXPECT_TRUE(anim.targetIsFit);
}

TEST(ZoomEasing, CurveShape) {
  CZoomEasing easing;
  // The curve is stored as chords between points. Points use 65535 as the unit, so x runs to twice
  // that and y to once, while EasingValueAt takes and returns plain values: 0 to 2 in, 0 to 1 out.
  EXPECT_EQ(easing.SegmentCount(), 48);
  EXPECT_DOUBLE_EQ(easing.Point(0).x, 0);
  EXPECT_DOUBLE_EQ(easing.Point(48).x, 2 * 65535.0);
  EXPECT_DOUBLE_EQ(easing.Point(48).y, 65535.0);
  // Starts at -1 so that the expected 0 proves the value was written.
  double y = -1;
  double slope = 0;
  easing.EasingValueAt(0, &y, &slope);
  EXPECT_DOUBLE_EQ(y, 0);
  EXPECT_NEAR(slope, 1.5, 0.1);  // the first chord points at P1 (0.6, 0.9)
  // The slope pointer may be null when only the value is wanted.
  easing.EasingValueAt(2, &y, nullptr);
  EXPECT_DOUBLE_EQ(y, 1);
  // Monotonic and ease-out: more than 80 % done at half time.
  double last = 0;
  for (int32_t i = 1; i <= 40; ++i) {
    easing.EasingValueAt(i * 0.05, &y, nullptr);
    EXPECT_GE(y, last) << i;
    last = y;
  }
  easing.EasingValueAt(1.0, &y, nullptr);
  EXPECT_GT(y, 0.8);

  easing.SetEasingSlope(2.0, 0.8);
  EXPECT_EQ(easing.SegmentCount(), 48);
  // Setting a slope turns the second control point but keeps its distance: 0.8101 is 0.01 squared
  // plus 0.9 squared. Slope 2 puts it near (0.4025, 0.805).
  EXPECT_NEAR(std::hypot(easing.X2(), easing.Y2()), std::sqrt(0.8101), 1e-12);
  EXPECT_NEAR(easing.Y2() / easing.X2(), 2.0, 1e-12);
  easing.SetEasingSlope(2.0, 0.1);
  // The second argument affects how finely the curve is cut: 0.8 gave 48 segments and 0.1 gives
  // 20.
  EXPECT_EQ(easing.SegmentCount(), 20);
  easing.UseStandardCurve();
  EXPECT_DOUBLE_EQ(easing.X2(), 0.01);
}

// A viewer with a scale and an offset, the timers and the clock under the test's hand.
class FakeViewer : public CZoomWheelController {
 public:
  // The scale starts exactly on a level and well above the fit scale, so steps both ways are
  // possible.
  double scale = 0.5;
  double fit = 0.2;
  tagZoomOffset offset;
  // Counts in millionths of a second, matching Frequency below.
  int64_t now = 0;
  std::vector<int32_t> armed;
  bool tick = false;
  bool posInteger = true;
  // Counts the calls of ZoomToFit, which tells an end in fit mode from a plain SetScale to the
  // same value.
  int32_t fits = 0;
  bool pointerInside = false;

  void Advance(double seconds) { now += static_cast<int64_t>(seconds * 1000000); }
  bool Armed(int32_t which) const {
    for (int32_t a : armed) {
      if (a == which) return true;
    }
    return false;
  }

 protected:
  double GetScale() const override { return scale; }
  void SetScale(double s) override { scale = s; }
  double GetFitScale() const override { return fit; }
  // Both comparisons are strict, so a scale exactly at a limit cannot go further, whereas
  // IsScaleInRange accepts the limits themselves.
  bool CanZoomIn() const override { return scale < kZoomMaxScale; }
  bool CanZoomOut() const override { return scale > fit; }
  bool IsScaleInRange(double s) const override { return s >= fit && s <= kZoomMaxScale; }
  void ZoomToFit() override {
    scale = fit;
    ++fits;
  }
  tagZoomOffset GetOffset() const override { return offset; }
  void SetOffset(tagZoomOffset o) override { offset = o; }
  void SetViewsOffset(tagZoomOffset o) override { offset = o; }
  void SetViewsPosInteger(bool on) override { posInteger = on; }
  void UpdateZoomControls() override {}
  // The point x = 150 falls into the view that spans 0 to 200; x = 900 lies outside both
  // rectangles returned below.
  bool GetPointerPosition(int32_t* x, int32_t* y) const override {
    *x = pointerInside ? 150 : 900;
    *y = 100;
    return true;
  }
  bool GetPhotoViewerRect(int32_t view, tagViewRect* rect) const override {
    *rect = view == 2 ? tagViewRect{0, 0, 200, 200} : tagViewRect{300, 0, 500, 200};
    return true;
  }
  // The delay is ignored and only the timer's id is noted. Nothing fires by itself.
  void ArmTimer(int32_t which, int32_t) override { armed.push_back(which); }
  // Erases each entry with this id, so a timer armed again for every notch is still gone after one
  // removal.
  void RemoveTimer(int32_t which) override { std::erase(armed, which); }
  void RegisterFrameTick(bool on) override { tick = on; }
  int64_t Now() const override { return now; }
  int64_t Frequency() const override { return 1000000; }
};

TEST(ZoomWheel, ThreeQuickNotchesMakeOneFourLevelAnimation) {
  FakeViewer v;
  for (int32_t i = 0; i < 3; ++i) v.OnWheelZoom(true, false);
  // The notches only add up while the timer is pending. The controller already counts as busy, but
  // the animation begins when the timer fires.
  EXPECT_EQ(v.PendingNotches(), 3);
  EXPECT_TRUE(v.IsZoomBusy());
  EXPECT_FALSE(v.IsAnimating());
  v.OnZoomTimer();
  ASSERT_TRUE(v.IsAnimating());
  EXPECT_FALSE(v.Armed(kZoomTimer));
  EXPECT_DOUBLE_EQ(v.Animation().targetScale, 0.87);  // 0.50 -> four levels
  EXPECT_TRUE(v.tick);
  // Whole-pixel positions are switched off for the length of the animation and come back with its
  // end, as checked below.
  EXPECT_FALSE(v.posInteger);
  // Frames move the scale monotonically toward the target, the last one lands on it.
  double last = v.scale;
  // The frame limit stands for one second, so an animation that never ends fails the check after
  // the loop instead of hanging the test.
  for (int32_t f = 1; f <= 60 && v.IsAnimating(); ++f) {
    v.Advance(1.0 / 60);
    v.OnAnimationTick(v.now, 1000000);
    EXPECT_GE(v.scale, last) << f;
    EXPECT_LE(v.scale, 0.87) << f;
    last = v.scale;
  }
  EXPECT_FALSE(v.IsAnimating());
  EXPECT_DOUBLE_EQ(v.scale, 0.87);
  EXPECT_FALSE(v.tick);
  EXPECT_TRUE(v.posInteger);
}

TEST(ZoomWheel, OtherDirectionStopsAndGathersAgain) {
  FakeViewer v;
  v.OnWheelZoom(true, false);
  v.OnZoomTimer();
  ASSERT_TRUE(v.IsAnimating());
  v.Advance(0.1);
  v.OnAnimationTick(v.now, 1000000);
  const double mid = v.scale;
  // A notch against the running direction cancels the animation instead of reversing it. It is
  // then gathered like a first notch and needs the timer again.
  v.OnWheelZoom(false, false);
  EXPECT_FALSE(v.IsAnimating());
  EXPECT_DOUBLE_EQ(v.scale, mid);  // stopped where it was
  EXPECT_TRUE(v.Armed(kZoomTimer));
  EXPECT_EQ(v.PendingNotches(), 1);
  v.OnZoomTimer();
  EXPECT_TRUE(v.IsAnimating());
  EXPECT_FALSE(v.Animation().zoomIn);
}

TEST(ZoomWheel, SameDirectionDuringAnimationContinues) {
  FakeViewer v;
  v.OnWheelZoom(true, false);
  v.OnZoomTimer();
  v.Advance(0.2);
  v.OnAnimationTick(v.now, 1000000);
  v.OnWheelZoom(true, false);
  v.OnWheelZoom(true, false);
  // Notches in the running direction have their own counter and timer, so the animation goes on
  // while they gather.
  EXPECT_EQ(v.ContinueNotches(), 2);
  EXPECT_TRUE(v.Armed(kContinueTimer));
  v.OnContinueTimer();
  EXPECT_FALSE(v.Armed(kContinueTimer));
  EXPECT_DOUBLE_EQ(v.Animation().targetScale, 0.76);  // 0.57 + two levels
  // The extended animation begins anew at the present time, from the scale reached so far.
  EXPECT_EQ(v.Animation().startTime, v.now);
  EXPECT_TRUE(v.IsAnimating());
}

TEST(ZoomWheel, NothingAtTheLimits) {
  FakeViewer v;
  // 4.0 is the maximum scale, so zooming in finds no target; the second half does the same at the
  // fit scale for zooming out.
  v.scale = 4.0;
  v.OnWheelZoom(true, false);
  v.OnZoomTimer();
  EXPECT_FALSE(v.IsAnimating());
  v.scale = v.fit;
  v.OnWheelZoom(false, false);
  v.OnZoomTimer();
  EXPECT_FALSE(v.IsAnimating());
  EXPECT_FALSE(v.IsZoomBusy());
}

TEST(ZoomWheel, OutToFitEndsInFitMode) {
  FakeViewer v;
  v.fit = 0.22;
  v.scale = 0.25;
  v.OnWheelZoom(false, false);
  v.OnZoomTimer();
  ASSERT_TRUE(v.IsAnimating());
  // Eight tenths of a second are enough to finish the animation in a single tick.
  v.Advance(0.8);
  v.OnAnimationTick(v.now, 1000000);
  EXPECT_FALSE(v.IsAnimating());
  // One level out from 0.25 would pass the fit scale 0.22, so the target is fit and the end goes
  // through ZoomToFit, once.
  EXPECT_EQ(v.fits, 1);
  EXPECT_DOUBLE_EQ(v.scale, 0.22);
}

TEST(ZoomWheel, FaceAnimationIgnoresTheWheelAndMovesTheOffset) {
  FakeViewer v;
  ASSERT_TRUE(v.ZoomToRect(1.5, {100, 50}));
  EXPECT_TRUE(v.IsFaceAnimating());
  v.OnWheelZoom(false, false);
  // The busy flag may be set by the face animation itself, so the check is that it does not come
  // together with an armed wheel timer.
  EXPECT_FALSE(v.IsZoomBusy() && v.Armed(kZoomTimer));
  v.Advance(0.4);
  v.OnAnimationTick(v.now, 1000000);
  // Halfway through the 0.8 seconds the offset must lie strictly between start and goal. The last
  // tick then sets offset and scale exactly.
  EXPECT_GT(v.offset.x, 0);
  EXPECT_LT(v.offset.x, 100);
  v.Advance(0.4);
  v.OnAnimationTick(v.now, 1000000);
  EXPECT_DOUBLE_EQ(v.offset.x, 100);
  EXPECT_DOUBLE_EQ(v.offset.y, 50);
  EXPECT_DOUBLE_EQ(v.scale, 1.5);
  EXPECT_FALSE(v.IsFaceAnimating());
}

TEST(ZoomWheel, AboutPointerKeepsThePointUnderThePointer) {
  FakeViewer v;
  v.pointerInside = true;  // (150, 100) in the right view, centre (100, 100)
  // The second argument asks for a zoom about the pointer instead of the view's centre.
  v.OnWheelZoom(true, true);
  v.OnZoomTimer();
  v.Advance(0.8);
  v.OnAnimationTick(v.now, 1000000);
  // 50 units right of the centre: offset - 50 / 0.5 + 50 / 0.57.
  EXPECT_NEAR(v.offset.x, -50 / 0.5 + 50 / 0.57, 1e-9);
  // The pointer is level with the view's centre, so only x shifts, by -100 + 87.72, about -12.28.
  EXPECT_DOUBLE_EQ(v.offset.y, 0);
}

}  // namespace
}  // namespace apptest
