// Timelines, storyboards and the From/To/By animations on the headless frame pump with the manual
// clock: local time, phases and fills; begin, pause, resume and stop of storyboards and templates;
// every value kind; a storyboard loaded from markup.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/XmlParser.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "ui/core/EventArgs.h"
#include "ui/core/NameScope.h"
#include "ui/core/Resources.h"
#include "ui/core/TriggerActions.h"
#include "ui/core/Triggers.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/FromToByAnimation.h"
#include "ui/markup/KeySpline.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/Storyboard.h"
#include "ui/markup/Timeline.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/ElementIds.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

constexpr double kNoDuration = -1;  // the case sets no Duration

class AnimationTest : public UiWindowTest {
 protected:
  void SetUp() override {
    ShutdownFramework();
    InitMarkupFramework();
    UiWindowTest::SetUp();
    RegisterElementFactory(L"Box", &MakeBox);
    int64_t frequency = 1;
    Application::GetPerformanceFrequency(&frequency);
    step = static_cast<double>(frequency / 60) / static_cast<double>(frequency);
    events.clear();
    listener = new Element;
  }
  void TearDown() override {
    Object::Dispose(std::exchange(listener, nullptr));
    UnregisterElementFactory(L"Box");
    UiWindowTest::TearDown();
  }
  static DependencyObject* MakeBox() { return new Element; }

  // One frame after `ms` of real time: tick, passes, schedule.
  void Frame(uint32_t ms) {
    clock.Advance(ms);
    ASSERT_TRUE(host.FireFrameTimer()) << "no frame was asked for";
    host.RunUntilIdle();
  }
  // The three frames whose clock times are fixed: 0, 1/60 and 2/60 s.
  void FirstThreeFrames() {
    for (int i = 0; i < 3; ++i) Frame(0);
  }
  static double Width(DependencyObject* e) {
    double w = -1;
    e->GetValue(kPropWidth, kKindDouble, &w);
    return w;
  }
  // Logs the storyboard's two events as "started" and "stopped".
  void Watch(Storyboard* sb) {
    auto cb = [](Object*, EventManager*, EventArgs* a) {
      events.push_back(a->GetEventId() == kEventStoryboardStarted ? "started" : "stopped");
    };
    sb->AddHandler(kEventStoryboardStarted, listener, cb);
    sb->AddHandler(kEventStoryboardStopped, listener, cb);
  }
  // A storyboard with one DoubleAnimation on the target's Width.
  static Owned<Storyboard> WidthStoryboard(std::optional<double> from, std::optional<double> to,
                                           uint32_t fill = kFillHoldEnd, const char* targetName = nullptr) {
    auto sb = Own<Storyboard>();
    auto anim = Make<DoubleAnimation>();
    if (from) anim->SetFrom(*from);
    if (to) anim->SetTo(*to);
    anim->SetTargetProperty("Width");
    if (targetName) anim->SetTargetName(targetName);
    if (fill != kFillHoldEnd) anim->SetFillBehavior(fill);
    sb->AddChild(anim.Get());
    return sb;
  }

  double step = 0;              // the clock's 1/60 s, in whole counter ticks
  Element* listener = nullptr;  // the event log's listener, one reference
  static std::vector<std::string> events;
};
std::vector<std::string> AnimationTest::events;

// A timeline that logs the hooks its ticks reach.
class Recorder : public AnimationTimeline {
 public:
  explicit Recorder(std::vector<std::string>* log) : log_(log) {}
  void OnFirstApply(DependencyObject*, PropertyId) override { log_->push_back("first"); }
  void OnApplyTime(DependencyObject*, PropertyId, double t) override {
    char text[32];
    std::snprintf(text, sizeof text, "apply %.3g", t);
    log_->push_back(text);
  }
  void OnRewind(DependencyObject*, PropertyId) override { log_->push_back("rewind"); }
  void OnFill(DependencyObject*, PropertyId) override { log_->push_back("fill"); }

 private:
  std::vector<std::string>* log_;
};

// Local time, active duration and end time by the timing properties.
TEST_F(AnimationTest, LocalTimeFollowsTheTimingProperties) {
  struct Case {
    const char* name;
    double duration, speed;
    bool reverse;
    int32_t repeatKind;  // 0: none
    double repeatValue, begin;
    double x;      // seconds since the begin
    double local;  // ToLocalTime(x)
    double end;    // GetEndTime; NAN: it fails
  } cases[] = {
      {"plain mid", 1, 1, false, 0, 0, 0, 0.25, 0.25, 1},
      {"plain end", 1, 1, false, 0, 0, 0, 1, 1, 1},
      {"auto-reverse rising", 1, 1, true, 0, 0, 0, 0.5, 0.5, 2},
      {"auto-reverse falling", 1, 1, true, 0, 0, 0, 1.5, 0.5, 2},
      {"auto-reverse end gives local 0", 1, 1, true, 0, 0, 0, 2, 0, 2},
      {"speed 2", 1, 2, false, 0, 0, 0, 0.25, 0.25, 0.5},
      {"speed 2 end is the scaled duration", 1, 2, false, 0, 0, 0, 0.5, 0.5, 0.5},
      {"speed 2 reversed", 1, 2, true, 0, 0, 0, 0.75, 0.25, 1},
      {"speed 0 counts as 1", 1, 0, false, 0, 0, 0, 0.5, 0.5, 1},
      {"negative speed counts as 1", 2, -3, false, 0, 0, 0, 1.5, 1.5, 2},
      {"two iterations, second", 1, 1, false, kRepeatIterationCount, 2, 0, 1.5, 0.5, 2},
      {"two iterations, end gives local 0", 1, 1, false, kRepeatIterationCount, 2, 0, 2, 0, 2},
      {"one iteration, end gives local 1", 1, 1, false, kRepeatIterationCount, 1, 0, 1, 1, 1},
      {"fractional count", 1, 1, false, kRepeatIterationCount, 1.5, 0, 1.25, 0.25, 1.5},
      {"repeat duration", 1, 1, false, kRepeatDuration, 2.5, 0, 2.5, 0.5, 2.5},
      {"repeat duration ignores speed and reverse", 1, 2, true, kRepeatDuration, 2.5, 0, 2.5, 0.5, 2.5},
      {"forever", 1, 1, false, kRepeatIterationCount, RepeatBehavior::kForever, 0, 3.25, 0.25,
       kTimeUnbounded},
      {"begin time shifts the end", 1, 1, false, 0, 0, 2, 0.5, 0.5, 3},
      {"no duration", kNoDuration, 1, false, 0, 0, 0, 0.5, 0, NAN},
  };
  for (const Case& c : cases) {
    auto t = Own<Timeline>();
    if (c.duration != kNoDuration) t->SetDuration(c.duration);
    t->SetSpeedRatio(c.speed);
    t->SetAutoReverse(c.reverse);
    t->SetBeginTime(c.begin);
    if (c.repeatKind) t->SetRepeatBehavior(Make<RepeatBehavior>(c.repeatKind, c.repeatValue).Get());
    EXPECT_NEAR(t->ToLocalTime(c.x), c.local, 1e-9) << c.name;
    double end = -1;
    const bool hasEnd = t->GetEndTime(&end);
    EXPECT_EQ(hasEnd, !std::isnan(c.end)) << c.name;
    if (hasEnd) {
      EXPECT_DOUBLE_EQ(end, c.end) << c.name;
    }
  }
}

TEST_F(AnimationTest, BeginTimesAddUpAndParallelTimelinesTakeTheirChildrensDuration) {
  auto group = Own<ParallelTimeline>();
  group->SetBeginTime(1);
  auto shortChild = Make<Timeline>();
  shortChild->SetDuration(0.5);
  auto longChild = Make<Timeline>();
  longChild->SetDuration(2);
  group->AddChild(shortChild.Get());
  group->AddChild(longChild.Get());
  group->AddChild(longChild.Get());  // already a child
  EXPECT_EQ(group->GetChildCount(), 2);
  EXPECT_EQ(longChild->GetParent(), group.Get());
  double d = 0, e = 0;
  ASSERT_TRUE(group->ResolveDuration(&d));
  EXPECT_DOUBLE_EQ(d, 2);  // children end at 1.5 and 3; the group's own begin of 1 comes off
  ASSERT_TRUE(group->GetEndTime(&e));
  EXPECT_DOUBLE_EQ(e, 3);
  longChild->SetBeginTime(1);
  EXPECT_DOUBLE_EQ(longChild->GetTotalBeginTime(), 2);
  EXPECT_EQ(group->GetChild(2), nullptr);
  // Without timed children a parallel timeline is inert.
  auto empty = Own<ParallelTimeline>();
  EXPECT_FALSE(empty->ResolveDuration(&d));
  // Its own Duration wins.
  group->SetDuration(0.25);
  ASSERT_TRUE(group->ResolveDuration(&d));
  EXPECT_DOUBLE_EQ(d, 0.25);
}

// The phase rules of Tick: a value at the begin and on every active frame, one clamped value and the
// fill after the end, a rewind when time falls back before the begin.
TEST_F(AnimationTest, TicksApplyFillAndRewindByPhase) {
  std::vector<std::string> log;
  struct Step {
    double t;
    std::vector<std::string> hooks;
  };
  {
    // A frame jumping from before the begin straight past the end.
    auto r = Own<Recorder>(&log);
    r->SetDuration(1);
    r->SetBeginTime(0.5);
    for (const Step& s : std::vector<Step>{{0.2, {}},
                                           {2.0, {"first", "apply 1", "fill"}},
                                           {3.0, {}},
                                           {0.1, {"apply 0", "rewind"}},
                                           {0.5, {"apply 0"}},
                                           {0.75, {"apply 0.25"}}}) {
      log.clear();
      r->Tick(nullptr, s.t);
      EXPECT_EQ(log, s.hooks) << "t=" << s.t;
    }
    EXPECT_EQ(r->GetPhase(), kPhaseActive);
    r->EndRun(nullptr, kKeepOnStop);
    EXPECT_EQ(r->GetPhase(), kPhaseBefore);
    EXPECT_FALSE(r->HasBegun());
  }
  {
    // A child with BeginTime 0.5 in a group of Duration 2 repeated twice: when the group wraps to local
    // time 0 the child applies its begin value once and is rewound until its begin comes again.
    auto group = Own<ParallelTimeline>();
    group->SetDuration(2);
    group->SetRepeatBehavior(Make<RepeatBehavior>(kRepeatIterationCount, 2).Get());
    auto child = Make<Recorder>(&log);
    child->SetDuration(1);
    child->SetBeginTime(0.5);
    group->AddChild(child.Get());
    for (const Step& s : std::vector<Step>{{0.0, {}},
                                           {1.0, {"first", "apply 0.5"}},
                                           {1.9, {"apply 1", "fill"}},
                                           {2.1, {"apply 0", "rewind"}},
                                           {2.75, {"apply 0.25"}}}) {
      log.clear();
      group->Tick(nullptr, s.t);
      EXPECT_EQ(log, s.hooks) << "t=" << s.t;
    }
  }
  {
    // A zero duration makes the timeline inert: nothing is applied and the phase stays.
    auto r = Own<Recorder>(&log);
    r->SetDuration(0);
    log.clear();
    r->Tick(nullptr, 0);
    r->Tick(nullptr, 5);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(r->GetPhase(), kPhaseBefore);
  }
}

TEST_F(AnimationTest, TimelinePropertiesByNameAndText) {
  auto t = Own<Timeline>();
  EXPECT_EQ(t->GetPropertyId("TargetProperty"), kPropTargetProperty);
  EXPECT_EQ(t->GetPropertyId("targetname"), 0u);
  EXPECT_EQ(t->GetTypeId(), kTypeTimeline);
  QulValue* v = nullptr;
  ASSERT_EQ(t->ParseValue("FillBehavior", L"apply", &v), 1);
  uint32_t fill = 0;
  EXPECT_TRUE(v->GetDword(&fill));
  EXPECT_EQ(fill, kFillApply);
  v->Release();
  v = nullptr;
  EXPECT_EQ(t->ParseValue("FillBehavior", L"Hold", &v), 0);
  EXPECT_EQ(t->ParseValue("RepeatBehavior", L"2", &v), 0);
  ASSERT_EQ(t->ParseValue("Duration", L"2.5", &v), 1);
  double d = 0;
  EXPECT_TRUE(v->GetDouble(&d));
  EXPECT_EQ(d, 2.5);
  v->Release();
  // Unset values read as their defaults.
  EXPECT_FALSE(t->GetDuration(&d));
  EXPECT_FALSE(t->GetFillBehavior(&fill));
  EXPECT_EQ(fill, kFillHoldEnd);
  EXPECT_EQ(t->GetSpeedRatio(), 1.0);
  EXPECT_EQ(t->GetRepeatBehavior(), nullptr);
  // FillBehavior set on a parent is inherited.
  auto group = Own<ParallelTimeline>();
  auto child = Make<Timeline>();
  group->AddChild(child.Get());
  group->SetFillBehavior(kFillStop);
  EXPECT_EQ(child->GetInheritedFillBehavior(), kFillStop);
  child->SetFillBehavior(kFillApply);
  EXPECT_EQ(child->GetInheritedFillBehavior(), kFillApply);
}

// Every timing attribute read from markup, and the time spline easing the local time.
TEST_F(AnimationTest, TimingAttributesFromMarkupAndTheTimeSpline) {
  MyApp::CMBXmlParser parser;
  ASSERT_EQ(parser.LoadXml(R"(<DoubleAnimation id="a" TargetName="box" TargetProperty="Width" Duration="0:0:2"
      BeginTime="0.5" AutoReverse="true" RepeatBehavior="0:0:9" SpeedRatio="2" FillBehavior="stop"
      TimeSpline="0.5,0,0.5,1" From="1" To="#10" By=""/>)"),
            0);
  MarkupLoader loader;
  loader.SetCurrentNode(parser.GetRoot());
  auto anim = Own<DoubleAnimation>();
  EXPECT_EQ(anim->LoadFromMarkup(&loader), 1);
  EXPECT_STREQ(anim->GetName(), "a");
  std::string text;
  EXPECT_TRUE(anim->GetTargetName(&text));
  EXPECT_EQ(text, "box");
  double d = 0, value = 0;
  EXPECT_TRUE(anim->GetDuration(&d));
  EXPECT_EQ(d, 2);
  EXPECT_EQ(anim->GetBeginTime(), 0.5);
  EXPECT_TRUE(anim->GetAutoReverse());
  EXPECT_EQ(anim->GetSpeedRatio(), 2);
  uint32_t fill = 0;
  EXPECT_TRUE(anim->GetFillBehavior(&fill));
  EXPECT_EQ(fill, kFillStop);
  Ref<RepeatBehavior> repeat = Adopt(anim->GetRepeatBehavior());
  ASSERT_TRUE(repeat);
  EXPECT_EQ(repeat->GetKind(), kRepeatDuration);
  EXPECT_EQ(repeat->GetValue(), 9);
  EXPECT_TRUE(anim->GetFrom(&value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(anim->GetTo(&value));
  EXPECT_EQ(value, 0);  // a double is no hexadecimal number
  EXPECT_FALSE(anim->GetBy(&value));
  // The spline eases over the scaled duration (1 s here) with one sample per sixtieth of a second; this
  // one is symmetric about its middle.
  Ref<Object> held = Adopt(anim->GetTimeSpline());
  auto* spline = dynamic_cast<KeySpline*>(held.Get());
  ASSERT_NE(spline, nullptr);
  EXPECT_NEAR(anim->ApplyEasing(0.5), 0.5, 1e-3);
  EXPECT_EQ(spline->GetSampleCount(), 60);
  EXPECT_LT(anim->ApplyEasing(0.2), 0.2);
  EXPECT_GT(anim->ApplyEasing(0.8), 0.8);
  EXPECT_DOUBLE_EQ(anim->ApplyEasing(0.3), spline->Evaluate(0.3));
  // Unknown fill text leaves the property unset.
  MyApp::CMBXmlParser other;
  ASSERT_EQ(other.LoadXml(R"(<DoubleAnimation FillBehavior="Hold" RepeatBehavior="forever"/>)"), 0);
  loader.SetCurrentNode(other.GetRoot());
  auto plain = Own<DoubleAnimation>();
  plain->LoadFromMarkup(&loader);
  EXPECT_FALSE(plain->GetFillBehavior(&fill));
  repeat = Adopt(plain->GetRepeatBehavior());
  ASSERT_TRUE(repeat);
  EXPECT_EQ(repeat->GetKind(), kRepeatIterationCount);
  EXPECT_EQ(repeat->GetValue(), 0);
}

// A DoubleAnimation From 0 To 10 over 1 s: 0, 1/6 and 1/3 on the first three frames however late they
// come, then real time; 10 at the end, which stays, and the stopped event three frames after it.
TEST_F(AnimationTest, StoryboardRunsOnTheFramePumpAndStopsThreeTicksAfterTheEnd) {
  auto e = Own<Element>();
  e->SetWidth(4);
  auto sb = WidthStoryboard(0.0, 10.0);
  Watch(sb.Get());
  sb->Begin(e.Get());
  EXPECT_EQ(events, std::vector<std::string>{"started"});
  EXPECT_EQ(sb->GetClockState(), kClockRunning);
  Frame(100);
  EXPECT_DOUBLE_EQ(Width(e.Get()), 0);
  Frame(250);
  EXPECT_NEAR(Width(e.Get()), 10 * step, 1e-9);
  Frame(5);
  EXPECT_NEAR(Width(e.Get()), 20 * step, 1e-9);
  Frame(400);
  EXPECT_NEAR(Width(e.Get()), 10 * (2 * step + 0.4), 1e-9);
  Frame(700);  // past the end: clamped
  EXPECT_DOUBLE_EQ(Width(e.Get()), 10);
  EXPECT_EQ(sb->GetCompletionCountdown(), 0);
  Frame(16);
  Frame(16);
  EXPECT_EQ(events.size(), 1u);
  Frame(16);
  EXPECT_EQ(events, (std::vector<std::string>{"started", "stopped"}));
  EXPECT_EQ(sb->GetClockState(), kClockStopped);
  EXPECT_DOUBLE_EQ(Width(e.Get()), 10);  // HoldEnd
  // An animation removes its value from the target of its storyboard's last run.
  Ref<Timeline> anim = Adopt(sb->GetChild(0));
  anim->RemoveFromStoryboardTarget();
  EXPECT_DOUBLE_EQ(Width(e.Get()), 4);
  // Nothing runs any more: the pump goes idle.
  host.RunUntilIdle();
  if (host.FireFrameTimer()) host.RunUntilIdle();
  EXPECT_FALSE(host.FireFrameTimer());
}

// The fill behaviour when the end is reached.
TEST_F(AnimationTest, FillBehaviourDecidesTheValueAfterTheEnd) {
  struct Case {
    uint32_t fill;
    bool onStoryboard;  // set on the storyboard instead of the animation
    double after;
    bool localIsAnimated;  // the end value became the local value
  } cases[] = {
      {kFillHoldEnd, false, 10, false}, {kFillStop, false, 4, false}, {kFillApply, false, 10, true},
      {kFillStop, true, 4, false},      {7, false, 10, false},  // unknown values hold the end
  };
  for (const Case& c : cases) {
    auto e = Own<Element>();
    e->SetWidth(4);
    auto sb = WidthStoryboard(0.0, 10.0, c.onStoryboard ? kFillHoldEnd : c.fill);
    if (c.onStoryboard) sb->SetFillBehavior(c.fill);
    sb->Begin(e.Get());
    FirstThreeFrames();
    Frame(1100);
    EXPECT_DOUBLE_EQ(Width(e.Get()), c.after) << c.fill;
    Ref<QulValue> local = Adopt(e->GetLocalValue(kPropWidth));
    double w = 0;
    ASSERT_TRUE(local && local->GetDouble(&w));
    EXPECT_DOUBLE_EQ(w, c.localIsAnimated ? 10 : 4) << c.fill;
    sb->Stop(kKeepOnStop);
  }
}

TEST_F(AnimationTest, BeginModesPauseAndResume) {
  auto e = Own<Element>();
  e->SetWidth(4);
  {
    // Replay: stopped then started; the values stay, and an animation without From starts where it was.
    auto sb = WidthStoryboard(std::nullopt, 10.0);
    Watch(sb.Get());
    sb->Begin(e.Get());
    FirstThreeFrames();
    Frame(500);
    const double reached = Width(e.Get());
    EXPECT_NEAR(reached, 4 + 6 * (2 * step + 0.5), 1e-9);
    events.clear();
    sb->Begin(e.Get());
    EXPECT_EQ(events, (std::vector<std::string>{"stopped", "started"}));
    EXPECT_DOUBLE_EQ(Width(e.Get()), reached);
    Frame(300);
    EXPECT_DOUBLE_EQ(Width(e.Get()), reached);  // the new run's time 0 from the reached value
    // Pause keeps the value and the elapsed time; Begin on a paused run resumes it without an event.
    Frame(0);
    const double before = Width(e.Get());
    sb->Pause();
    EXPECT_EQ(sb->GetClockState(), kClockPaused);
    Frame(5000);
    EXPECT_DOUBLE_EQ(Width(e.Get()), before);
    events.clear();
    sb->Begin(e.Get());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(sb->GetClockState(), kClockRunning);
    sb->Pause();
    sb->Resume();
    EXPECT_EQ(sb->GetClockState(), kClockRunning);
    Frame(0);
    EXPECT_NEAR(Width(e.Get()), before + (10 - reached) * step, 1e-9);
    sb->Stop(kRemoveOnStop);
    EXPECT_DOUBLE_EQ(Width(e.Get()), 4);
  }
  {
    // StopAndReplay applies the previous run's fill first: with Stop the base value comes back.
    auto sb = WidthStoryboard(0.0, 10.0, kFillStop);
    sb->SetBeginMode(kBeginStopAndReplay);
    sb->Begin(e.Get());
    Frame(0);
    Frame(0);
    EXPECT_NEAR(Width(e.Get()), 10 * step, 1e-9);
    sb->Begin(e.Get());
    EXPECT_DOUBLE_EQ(Width(e.Get()), 4);
    sb->Stop(kRemoveOnStop);
  }
  {
    // DontReplay while running: nothing at all.
    auto sb = WidthStoryboard(0.0, 10.0);
    sb->SetBeginMode(kBeginDontReplay);
    Watch(sb.Get());
    sb->Begin(e.Get());
    Frame(0);
    Frame(0);
    events.clear();
    sb->Begin(e.Get());
    EXPECT_TRUE(events.empty());
    Frame(0);
    EXPECT_NEAR(Width(e.Get()), 20 * step, 1e-9);
    // A storyboard that never began stops without an event.
    auto idle = WidthStoryboard(0.0, 1.0);
    Watch(idle.Get());
    idle->Stop(kFillOnStop);
    EXPECT_TRUE(events.empty());
    sb->Stop(kRemoveOnStop);
  }
}

// A storyboard of Duration 0 applies nothing; its first tick starts the countdown and the fourth stops it.
TEST_F(AnimationTest, ZeroDurationStoryboardStopsOnTheFourthTick) {
  auto e = Own<Element>();
  e->SetWidth(4);
  auto sb = WidthStoryboard(0.0, 10.0);
  sb->SetDuration(0);
  Watch(sb.Get());
  sb->Begin(e.Get());
  for (int tick = 1; tick <= 3; ++tick) {
    Frame(16);
    EXPECT_EQ(events.size(), 1u) << tick;
  }
  Frame(16);
  EXPECT_EQ(events, (std::vector<std::string>{"started", "stopped"}));
  EXPECT_DOUBLE_EQ(Width(e.Get()), 4);
}

// Two elements begun from one template animate independently, each clone finding TargetName in its
// own element's scope; a template stop freezes the values and ends the run three frames later.
TEST_F(AnimationTest, TemplateClonesAnimateEachTargetOnItsOwn) {
  auto tmpl = Own<StoryboardTemplate>();
  {
    auto sb = WidthStoryboard(0.0, 100.0, kFillHoldEnd, "inner");
    tmpl->SetStoryboard(Adopt(sb.Detach()).Get());  // the template owns it now
  }
  std::vector<Owned<Element>> outers;
  std::vector<Element*> inners;
  for (int i = 0; i < 2; ++i) {
    outers.push_back(Own<Element>());
    auto scope = Make<NameScope>();
    outers.back()->SetNameScope(scope.Get());
    CurrentNameScopeGuard guard(scope.Get());
    auto inner = Make<Element>();
    inner->SetName("inner");
    inner->SetWidth(1);
    outers.back()->InsertChild(0, inner.Get());
    inners.push_back(inner.Get());
  }
  tmpl->Begin(outers[0].Get());
  Frame(0);
  Frame(0);
  tmpl->Begin(outers[1].Get());
  EXPECT_EQ(tmpl->GetCloneCount(), 2u);
  Frame(0);
  EXPECT_NEAR(Width(inners[0]), 200 * step, 1e-9);
  EXPECT_NEAR(Width(inners[1]), 0, 1e-9);
  EXPECT_DOUBLE_EQ(Width(outers[0].Get()), 0);  // the outer element itself is not the target
  Ref<Storyboard> clone = Adopt(tmpl->GetStoryboard(outers[0].Get()));
  Watch(clone.Get());
  tmpl->Stop(outers[0].Get());
  const double frozen = Width(inners[0]);
  Frame(300);
  Frame(300);
  EXPECT_TRUE(events.empty());
  EXPECT_DOUBLE_EQ(Width(inners[0]), frozen);
  Frame(300);
  EXPECT_EQ(events, std::vector<std::string>{"stopped"});
  EXPECT_DOUBLE_EQ(Width(inners[0]), frozen);  // HoldEnd keeps the mid-run value
  EXPECT_GT(Width(inners[1]), frozen);
  // Removing a target's animations leaves the other's.
  tmpl->RemoveAnimations(outers[1].Get());
  EXPECT_DOUBLE_EQ(Width(inners[1]), 1);
  tmpl->Stop(listener);  // no clone: nothing, and none is made
  EXPECT_EQ(tmpl->GetCloneCount(), 2u);
}

// An element that counts its destructions.
class CountedElement : public Element {
 public:
  ~CountedElement() override { ++destroyed; }
  static int destroyed;
};
int CountedElement::destroyed = 0;

// A template's clone holds its target as its parent: clearing the target lets the template release
// the clone (and its names), so the element is freed instead of living as long as the template.
TEST_F(AnimationTest, ClearingATargetReleasesItsTemplateClone) {
  CountedElement::destroyed = 0;
  auto tmpl = Own<StoryboardTemplate>();
  {
    auto sb = WidthStoryboard(0.0, 100.0);
    Ref<Timeline> anim = Adopt(sb->GetChild(0));
    anim->SetName("grow");
    tmpl->SetStoryboard(Adopt(sb.Detach()).Get());
  }
  auto scope = Make<NameScope>();
  auto* target = new CountedElement;
  target->SetNameScope(scope.Get());
  tmpl->Begin(target);
  Frame(0);
  EXPECT_EQ(tmpl->GetCloneCount(), 1u);
  Ref<DependencyObject> named = Adopt(scope->Find("grow"));
  EXPECT_NE(named, nullptr);  // the clone's animation registered in the target's scope
  named = nullptr;
  Object::Dispose(target);
  EXPECT_EQ(tmpl->GetCloneCount(), 0u);
  EXPECT_EQ(CountedElement::destroyed, 1);
  EXPECT_EQ(scope->GetCount(), 0u);
  // The pump goes idle: the clone's clock went with it.
  host.RunUntilIdle();
  if (host.FireFrameTimer()) host.RunUntilIdle();
  EXPECT_FALSE(host.FireFrameTimer());
  // Releasing by hand does the same, and a second release finds nothing.
  auto other = Own<CountedElement>();
  tmpl->Begin(other.Get());
  EXPECT_EQ(tmpl->GetCloneCount(), 1u);
  tmpl->ReleaseTarget(other.Get());
  tmpl->ReleaseTarget(other.Get());
  EXPECT_EQ(tmpl->GetCloneCount(), 0u);
  EXPECT_EQ(CountedElement::destroyed, 1);
}

// Every value kind: base values captured at the first application, the built-in interpolation and the
// By sums, at a fraction f of the duration.
template <class Kind>
typename Kind::Value Animate(Element* e, PropertyId id, std::optional<typename Kind::Value> base,
                             std::optional<typename Kind::Value> from, std::optional<typename Kind::Value> to,
                             std::optional<typename Kind::Value> by, double f, double speed = 1) {
  if (base) e->SetValue(id, Kind::kKind, &*base);
  auto anim = Own<FromToByAnimation<Kind>>();
  if (from) anim->SetFrom(*from);
  if (to) anim->SetTo(*to);
  if (by) anim->SetBy(*by);
  anim->SetSpeedRatio(speed);
  double d = 0;
  anim->GetScaledDuration(&d);
  anim->OnFirstApply(e, id);
  anim->OnApplyTime(e, id, f * d);
  typename Kind::Value out{};
  e->GetValue(id, Kind::kKind, &out);
  e->RemoveAnimation(anim.Get(), id);
  return out;
}

TEST_F(AnimationTest, FromToByEveryValueKind) {
  auto e = Own<Element>();
  using D = DoubleAnimationKind;
  struct DoubleCase {
    const char* name;
    std::optional<double> base, from, to, by;
    double f, speed, want;
  } doubles[] = {
      {"from to, quarter", {}, 0.0, 10.0, {}, 0.25, 1, 2.5},
      {"from to, end", {}, 0.0, 10.0, {}, 1, 1, 10},
      {"to only from the target", 4.0, {}, 10.0, {}, 0.5, 1, 7},
      {"by only from the target", 3.0, {}, {}, 5.0, 1, 1, 8},
      {"from by", 100.0, 2.0, {}, 3.0, 1, 1, 5},
      {"nothing set animates the target's value", 6.0, {}, {}, {}, 0.5, 1, 6},
      {"speed 2 halves the duration", {}, 0.0, 10.0, {}, 0.5, 2, 5},
  };
  for (const auto& c : doubles)
    EXPECT_DOUBLE_EQ(Animate<D>(e.Get(), kPropWidth, c.base, c.from, c.to, c.by, c.f, c.speed), c.want)
        << c.name;

  struct ColorCase {
    const char* name;
    std::optional<uint32_t> base, from, to, by;
    double f;
    uint32_t want;
  } colours[] = {
      {"black to white, half", {}, 0xFF000000u, 0xFFFFFFFFu, {}, 0.5, 0xFF7F7F7Fu},
      {"channels wrap in By", {}, 0xFF808080u, {}, 0x00808080u, 1, 0xFF000000u},
      {"falling channels", {}, 0x80FF4000u, 0x00004080u, {}, 0.25, 0x60BF4020u},
      {"to only from the target", 0xFF000000u, {}, 0xFF0A1428u, {}, 0.5, 0xFF050A14u},
  };
  for (const auto& c : colours)
    EXPECT_EQ(Animate<ColorAnimationKind>(e.Get(), kPropBkColor, c.base, c.from, c.to, c.by, c.f), c.want)
        << c.name;

  struct LongCase {
    const char* name;
    std::optional<int32_t> from, to, by;
    double f;
    int32_t want;
  } longs[] = {
      {"half of 3", 0, 3, {}, 0.5, 1},
      {"half of -3 truncates toward zero", 0, -3, {}, 0.5, -1},
      {"By wraps and the difference is 32-bit", 0x7FFFFFF0, {}, 0x20, 0.25, 0x7FFFFFF8},
      {"end", -5, 5, {}, 1, 5},
  };
  for (const auto& c : longs)
    EXPECT_EQ(Animate<LongAnimationKind>(e.Get(), kPropFontSize, {}, c.from, c.to, c.by, c.f), c.want)
        << c.name;

  const DPOINT p =
      Animate<DPointAnimationKind>(e.Get(), kPropShadowOffset, {}, DPOINT{0, 0}, DPOINT{10, 20}, {}, 0.5);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 10);
  const DPOINT q =
      Animate<DPointAnimationKind>(e.Get(), kPropShadowOffset, DPOINT{1, 2}, {}, {}, DPOINT{3, 4}, 1);
  EXPECT_EQ(q.x, 4);
  EXPECT_EQ(q.y, 6);
  const DRect r =
      Animate<DRectAnimationKind>(e.Get(), kPropMargin, {}, DRect{0, 0, 0, 0}, DRect{4, 8, 12, 16}, {}, 0.25);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(r.bottom, 4);
  const DRect s =
      Animate<DRectAnimationKind>(e.Get(), kPropMargin, DRect{1, 1, 1, 1}, {}, {}, DRect{1, 2, 3, 4}, 0.5);
  EXPECT_EQ(s.left, 1.5);
  EXPECT_EQ(s.bottom, 3);
  // A property of another kind reads as the zero value: no conversion between kinds.
  e->SetWidth(100);
  EXPECT_EQ(Animate<LongAnimationKind>(e.Get(), kPropWidth, {}, {}, {}, 8, 0.5), 4);
}

// From and To are read anew on every application; only the fallbacks come from the run's start.
TEST_F(AnimationTest, FromByKeepsItsEndWhenTheTargetMoves) {
  auto e = Own<Element>();
  e->SetWidth(3);
  auto anim = Own<DoubleAnimation>();
  anim->SetFrom(2);
  anim->SetBy(3);
  anim->OnFirstApply(e.Get(), kPropWidth);
  e->SetWidth(50);
  anim->OnApplyTime(e.Get(), kPropWidth, 1);
  EXPECT_DOUBLE_EQ(Width(e.Get()), 5);
  anim->SetTo(7);
  anim->OnApplyTime(e.Get(), kPropWidth, 0.5);
  EXPECT_DOUBLE_EQ(Width(e.Get()), 4.5);
  // The copy keeps the properties, not the run.
  Owned<DoubleAnimation> copy(static_cast<DoubleAnimation*>(anim->Clone()));
  double to = 0;
  EXPECT_TRUE(copy->GetTo(&to));
  EXPECT_EQ(to, 7);
  EXPECT_EQ(copy->GetBaseFrom(), 0);
  e->RemoveAnimation(anim.Get(), kPropWidth);
}

// A storyboard in an element file's resources with a DoubleAnimation bound to a resource, begun on the
// root and ticked on the injected clock: 0, 1/60 and 2/60 s, then the end.
TEST_F(AnimationTest, MarkupStoryboardDrivesAnElementProperty) {
  MarkupFileLoader loader;
  Element* raw = nullptr;
  ASSERT_EQ(loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("storyboard-grow.xml")), &raw), 1)
      << loader.GetError();
  Owned<Element> root(raw);
  Ref<Object> found = Adopt(root->FindResourceObject("grow"));
  auto* tmpl = dynamic_cast<StoryboardTemplate*>(found.Get());
  ASSERT_NE(tmpl, nullptr);
  EXPECT_STREQ(tmpl->GetKey(), "grow");
  Ref<Storyboard> sb = Adopt(tmpl->GetStoryboard(root.Get()));
  ASSERT_EQ(sb->GetChildCount(), 1);
  Ref<Timeline> child = Adopt(sb->GetChild(0));
  auto* anim = dynamic_cast<DoubleAnimation*>(child.Get());
  ASSERT_NE(anim, nullptr);
  double from = -1, to = -1, d = 0;
  EXPECT_TRUE(anim->GetFrom(&from));
  EXPECT_EQ(from, 20);  // {StaticResource start}
  EXPECT_TRUE(anim->GetTo(&to));
  EXPECT_EQ(to, 80);
  EXPECT_TRUE(anim->GetDuration(&d));
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(sb->GetBeginMode(), kBeginDontReplay);
  Element* panel = nullptr;
  ASSERT_TRUE(root->FindName("panel", &panel));
  Ref<Element> hold = Adopt(panel);
  EXPECT_DOUBLE_EQ(Width(panel), 10);
  Watch(sb.Get());
  tmpl->Begin(root.Get());
  const double expected[] = {20, 20 + 60 * step / 0.5, 20 + 60 * 2 * step / 0.5};
  for (double want : expected) {
    Frame(40);
    EXPECT_NEAR(Width(panel), want, 1e-9);
  }
  Frame(600);
  EXPECT_DOUBLE_EQ(Width(panel), 80);
  for (int i = 0; i < 3; ++i) Frame(16);
  EXPECT_EQ(events, (std::vector<std::string>{"started", "stopped"}));
  EXPECT_DOUBLE_EQ(Width(panel), 80);
  tmpl->ReleaseTarget(root.Get());
}

// A storyboard of an element's event trigger, with a nested parallel timeline: the trigger begins it on
// the element, and dropping the triggers stops it and removes its values.
TEST_F(AnimationTest, EventTriggerStoryboardFromMarkup) {
  const char* text = R"(<Box id="root" Width="5">
      <Box.Triggers>
        <EventTrigger RoutedEvent="Box.MouseEnter">
          <BeginStoryboard id="wide">
            <Storyboard>
              <ParallelTimeline BeginTime="0.5">
                <DoubleAnimation TargetProperty="Width" To="50"/>
                <ColorAnimation TargetProperty="BkColor" From="#FF000000" To="#FFFFFFFF" FillBehavior="Stop"/>
                <LinearDoubleKeyFrame/>
              </ParallelTimeline>
              <Unknown/>
            </Storyboard>
          </BeginStoryboard>
        </EventTrigger>
      </Box.Triggers>
    </Box>)";
  MarkupFileLoader loader;
  Element* raw = nullptr;
  ASSERT_EQ(loader.LoadElementFile(L"/tmp/inline.xml", &raw, text), 1) << loader.GetError();
  Owned<Element> root(raw);
  Ref<Triggers> triggers = Adopt(root->GetTriggers());
  ASSERT_TRUE(triggers && triggers->GetCount() == 1);
  Ref<TriggerBase> first = Adopt(triggers->GetAt(0));
  auto* trigger = dynamic_cast<EventTrigger*>(first.Get());
  ASSERT_NE(trigger, nullptr);
  Ref<DependencyObject> found = Adopt(static_cast<DependencyObject*>(root.Get())->FindName("wide"));
  auto* begin = dynamic_cast<BeginStoryboard*>(found.Get());
  ASSERT_NE(begin, nullptr);
  Ref<DependencyObject> made = Adopt(begin->GetStoryboard());
  auto* sb = dynamic_cast<Storyboard*>(made.Get());
  ASSERT_NE(sb, nullptr);
  ASSERT_EQ(sb->GetChildCount(), 1);
  Ref<Timeline> group = Adopt(sb->GetChild(0));
  ASSERT_NE(dynamic_cast<ParallelTimeline*>(group.Get()), nullptr);
  EXPECT_EQ(static_cast<ParallelTimeline*>(group.Get())->GetChildCount(), 2);
  trigger->InvokeActions(root.Get());
  EXPECT_EQ(sb->GetClockState(), kClockRunning);
  FirstThreeFrames();
  EXPECT_DOUBLE_EQ(Width(root.Get()), 5);  // before the group's begin
  Frame(1000);
  const double t = 2 * step + 1 - 0.5;
  EXPECT_NEAR(Width(root.Get()), 5 + 45 * t, 1e-9);
  EXPECT_EQ(root->GetBkColor(), 0xFF000000u | 0x10101u * static_cast<uint32_t>(255 * t));
  // The element drops its triggers: the run stops and its values go.
  root->SetTriggers(nullptr);
  EXPECT_EQ(sb->GetClockState(), kClockStopped);
  EXPECT_DOUBLE_EQ(Width(root.Get()), 5);
  EXPECT_EQ(root->GetBkColor(), 0u);
}

// The extension points: a custom interpolator and a custom time function.
class Doubler : public Object, public IValueInterpolator<double>, public ITimeFunction {
 public:
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (iid == IID_IDoubleInterpolator) {
      *out = static_cast<IValueInterpolator<double>*>(this);
    } else if (iid == IID_ITimeFunction) {
      *out = static_cast<ITimeFunction*>(this);
    } else {
      return Object::QueryInterface(iid, out);
    }
    AddRef();
    return MyApp::S_OK;
  }
  uint32_t AddRef() override { return Object::AddRef(); }
  uint32_t Release() override { return Object::Release(); }
  double Interpolate(double from, double, double, double time) override { return from + 2 * time; }
  double MapTime(double scaledDuration, double localTime) override { return scaledDuration - localTime; }
};

TEST_F(AnimationTest, CustomInterpolatorAndTimeFunction) {
  auto e = Own<Element>();
  auto anim = Own<DoubleAnimation>();
  anim->SetFrom(1);
  anim->SetTo(100);
  anim->SetDuration(4);
  auto custom = Make<Doubler>();
  anim->SetInterpolator(custom.Get());
  anim->SetTimeFunction(custom.Get());
  EXPECT_DOUBLE_EQ(anim->ApplyEasing(1), 3);  // the time runs backwards
  anim->OnFirstApply(e.Get(), kPropWidth);
  anim->OnApplyTime(e.Get(), kPropWidth, 1.5);
  EXPECT_DOUBLE_EQ(Width(e.Get()), 4);
  Owned<DoubleAnimation> copy(static_cast<DoubleAnimation*>(anim->Clone()));
  Ref<Object> copied = Adopt(copy->GetInterpolator());
  EXPECT_EQ(copied.Get(), custom.Get());
  e->RemoveAnimation(anim.Get(), kPropWidth);
  // An object that answers neither interface changes nothing.
  auto plain = Make<Element>();
  anim->SetInterpolator(plain.Get());
  anim->SetTimeFunction(plain.Get());
  EXPECT_DOUBLE_EQ(anim->ApplyEasing(1), 1);
  EXPECT_DOUBLE_EQ(anim->Interpolate(0, 10, 4, 1), 2.5);
  anim->SetInterpolator(nullptr);
  anim->SetTimeFunction(nullptr);
  Object::Dispose(plain.Detach());
}

}  // namespace
}  // namespace uiwin

namespace uiwin {
namespace {

// The software device under the frame pump: a running storyboard gets one frame per frame period, as
// on the hardware device, not one per pass of the pump.
class SoftwarePacingTest : public OnSoftwareDevice<AnimationTest> {};

TEST_F(SoftwarePacingTest, ARunningStoryboardTicksOncePerFramePeriod) {
  ASSERT_FALSE(app->GetRenderThread().GetDevice()->IsHardware());
  Window* w = NewWindow(200, 120);
  auto* box = new OverlayPanel<>;
  box->SetBkColor(0xFF000000u);
  w->SetContent(box, 1);
  box->Release();
  auto sb = Own<Storyboard>();
  auto fade = Make<ColorAnimation>();
  fade->SetFrom(0xFF000000u);
  fade->SetTo(0xFFFFFFFFu);
  fade->SetDuration(2);  // a new colour at every frame of the measured second
  fade->SetTargetProperty("BkColor");
  sb->AddChild(fade.Get());
  sb->Begin(box);

  // The injected clock follows real time while the pump draws frame after frame: the frame timer
  // waits in real milliseconds, so a clock that fell behind (a loaded machine oversleeping its
  // millisecond steps) would count more frames into each of its seconds than were due.
  int frames = 0;
  const uint64_t start = clock.NowMs();
  {
    std::atomic<bool> stop{false};
    std::thread driver([&] {
      const auto realStart = std::chrono::steady_clock::now();
      while (!stop) {
        const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - realStart)
                              .count();
        const uint64_t behind = start + static_cast<uint64_t>(real) - clock.NowMs();
        if (static_cast<int64_t>(behind) > 0) clock.Advance(behind);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    while (clock.NowMs() - start < 1000 && frames < 5000 && host.FireFrameTimer()) {
      host.RunUntilIdle();
      ++frames;
    }
    stop = true;
    driver.join();
  }
  const double seconds = static_cast<double>(clock.NowMs() - start) / 1000.0;
  ASSERT_GT(seconds, 0.5) << frames << " frames";
  EXPECT_GT(frames, 0);
  // 16 ms a frame: at most 63 pictures a second (and one at either end). The pump's passes stay of that
  // order: unpaced, it would run thousands of them; on a loaded machine a late frame adds a pass or two.
  EXPECT_LE(w->GetPresentCount() / seconds, 65.0)
      << w->GetPresentCount() << " presents in " << seconds << " s";
  EXPECT_LE(frames / seconds, 130.0) << frames << " frames in " << seconds << " s, " << w->GetPresentCount()
                                     << " presents";
  EXPECT_GE(w->GetPresentCount(), 1);
  sb->Stop(0);
}

}  // namespace
}  // namespace uiwin
