// Key-frame animations of every family, loaded from storyboard markup and ticked at exact storyboard
// times: the value at each time and whether that tick stored one (discrete segments store once); the
// duration rules, ties, percent key times, stops and copies; the rotation screen headless against its
// golden frames.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/KeyFrameAnimations.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/Storyboard.h"
#include "ui/markup/TimelineMarkup.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/markup/tests/SpinScene.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/ElementIds.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

// The value of a property as text: doubles %g, colours #AARRGGBB, rectangles and points by commas.
std::string ValueText(Element* e, PropertyId id) {
  // GetQulValue hands over a reference and Adopt takes it without counting again, so each return
  // below gives it back. A property without a value reads as "none", which no expectation in this
  // file uses, so a missing value shows up as a mismatch.
  Ref<QulValue> v = Adopt(e->GetQulValue(id));
  if (!v) return "none";
  char text[128] = "?";
  // The payload is addressed by its kind: a cast that does not match the kind would read the wrong
  // number of bytes, so a new kind needs its own case here. Until then it prints "?".
  const void* p = v->PayloadRef();
  switch (v->GetKind()) {
    case kKindDouble:
      // Six significant digits hide rounding noise, so 6.9999999999 still prints as 7 and the
      // expected texts can stay short. The rows with a tolerance compare this rounded text too,
      // converted back to a number.
      std::snprintf(text, sizeof text, "%.6g", *static_cast<const double*>(p));
      break;
    case kKindDword:
      std::snprintf(text, sizeof text, "#%08X", *static_cast<const uint32_t*>(p));
      break;
    case kKindLong:
    // A bool is read as a 32-bit integer like a long, so true prints as 1 and not as a word.
    case kKindBool:
      std::snprintf(text, sizeof text, "%d", *static_cast<const int32_t*>(p));
      break;
    case kKindRect: {
      const auto* d = static_cast<const double*>(p);
      std::snprintf(text, sizeof text, "%g,%g,%g,%g", d[0], d[1], d[2], d[3]);
      break;
    }
    case kKindPoint: {
      const auto* d = static_cast<const double*>(p);
      std::snprintf(text, sizeof text, "%g,%g", d[0], d[1]);
      break;
    }
    case kKindWString: {
      // The payload of a string is the address of a string pointer, hence the second indirection.
      // A null string counts as empty, and the early return keeps long paths out of the 128-byte
      // buffer.
      const wchar_t* s = *static_cast<const wchar_t* const*>(p);
      return s ? plat::WideToUtf8(s) : "";
    }
    default:
      break;
  }
  return text;
}

// The steps of a case run in order on one storyboard, so a step's expectations depend on the ticks
// before it. A discrete value that was stored at 1 s is expected with stored false at 1.5 s,
// although the property still shows it.
struct Step {
  double t;              // storyboard seconds
  const char* want;      // the property's value after the tick
  bool stored;           // the tick put a value into the animation layer
  double tolerance = 0;  // > 0: `want` is a number the value may miss by this much
};

// Both start and the expected texts are strings, so one table serves doubles, colours, rectangles,
// points, bools and paths. The start text goes through the element's own parser, while the result
// comes back through ValueText; the two notations differ for a bool or a path.
struct Case {
  const char* name;
  const char* property;   // of an Element
  const char* start;      // its local value before the run
  const char* animation;  // one animation node (TargetProperty filled in from `property`)
  std::vector<Step> steps;
};

class KeyFrameAnimationTest : public MarkupTest {
 protected:
  // A storyboard holding the markup's animations; its folder is /tmp/lumetrix-kfa.
  static Owned<Storyboard> StoryboardOf(const std::string& inner) {
    // The wrapper lets a test write only the animation node. BuildStoryboardNode then works on the
    // loader's root, the Storyboard element.
    const std::string text = "<Storyboard>" + inner + "</Storyboard>";
    MarkupFileLoader file;
    // EXPECT is used because the ASSERT macros return from the function without a value and so do
    // not compile in one that returns something. The folder of this name is what relative
    // key-frame paths are joined to; the markup itself comes from the string.
    EXPECT_TRUE(file.Open(L"/tmp/lumetrix-kfa/anim.xml", text.c_str())) << file.GetError();
    // Anything other than a storyboard becomes null through the cast, and callers test for that.
    // The loader ends with this function, so the storyboard has to live on without it.
    auto* sb = dynamic_cast<Storyboard*>(BuildStoryboardNode(file.GetLoader()));
    return Owned<Storyboard>(sb);
  }
};

// Each case animates one property of a fresh element. A segment runs from the previous key frame,
// or from the captured start value, to the next one. In the first case Width goes from 4 at 0 s to
// 10 at 1 s, so 0.5 s gives 4 + 6 * 0.5 = 7; the next segment gives 10 + 10 * 0.5 = 15 at 1.5 s.
// At 3 s the run is over and the tick stores nothing.
TEST_F(KeyFrameAnimationTest, EveryFamilyFollowsItsKeyFramesTickByTick) {
  // Durations change what is reached. With a duration of 2 s and a key frame of 34 at 3 s, the
  // value stops at 4 + 30 * 2/3 = 24. With key times of 50% and 3 s the length is 3 s, so the
  // percent frame lies at 1.5 s and 2.25 s gives 10 + 30 * 0.5 = 25. At speed 2 the length is 2 s
  // / 2 = 1 s: 50% is 0.5 s, 0.75 s gives 99 - 89 * 0.5 = 54.5, and the frame at 2 s is not
  // reached.
  const Case cases[] = {
      {"linear 1 s and 2 s, no duration",
       "Width",
       "4",
       R"(<DoubleAnimationUsingKeyFrame><LinearDoubleKeyFrame KeyTime="1" Value="10"/>
          <LinearDoubleKeyFrame KeyTime="0:0:2" Value="20"/></DoubleAnimationUsingKeyFrame>)",
       {{0, "4", true}, {0.5, "7", true}, {1.5, "15", true}, {2, "20", true}, {3, "20", false}}},
      {"the same key frames in the other order",
       "Width",
       "4",
       R"(<DoubleAnimationUsingKeyFrame><LinearDoubleKeyFrame KeyTime="2" Value="20"/>
          <LinearDoubleKeyFrame KeyTime="1" Value="10"/></DoubleAnimationUsingKeyFrame>)",
       {{0.5, "7", true}, {1.5, "15", true}, {2, "20", true}}},
      {"two key frames at 1 s: heading for the first, past it the second",
       "Width",
       "0",
       R"(<DoubleAnimationUsingKeyFrame Duration="2"><LinearDoubleKeyFrame KeyTime="1" Value="10"/>
          <LinearDoubleKeyFrame KeyTime="1" Value="20"/></DoubleAnimationUsingKeyFrame>)",
       {{0.5, "5", true}, {1, "20", true}, {1.5, "20", false}}},
      {"50% of a 4 s duration is 2 s",
       "Width",
       "4",
       R"(<DoubleAnimationUsingKeyFrame Duration="4"><LinearDoubleKeyFrame KeyTime="50%" Value="10"/>
          </DoubleAnimationUsingKeyFrame>)",
       {{1, "7", true}, {2, "10", true}, {3, "10", false}}},
      {"50% of the 3 s the TimeSpan key frame gives",
       "Width",
       "4",
       R"(<DoubleAnimationUsingKeyFrame><LinearDoubleKeyFrame KeyTime="50%" Value="10"/>
          <LinearDoubleKeyFrame KeyTime="3" Value="40"/></DoubleAnimationUsingKeyFrame>)",
       {{0.75, "7", true}, {2.25, "25", true}, {3, "40", true}}},
      {"a key time beyond the duration is never reached",
       "Width",
       "4",
       R"(<DoubleAnimationUsingKeyFrame Duration="2"><LinearDoubleKeyFrame KeyTime="3" Value="34"/>
          </DoubleAnimationUsingKeyFrame>)",
       {{1.5, "19", true}, {2, "24", true}, {2.5, "24", false}}},
      {"speed 2 without duration: the local time ends at 1 s; percent key times scale with it",
       "Width",
       "0",
       R"(<DoubleAnimationUsingKeyFrame SpeedRatio="2"><LinearDoubleKeyFrame KeyTime="1" Value="10"/>
          <LinearDoubleKeyFrame KeyTime="2" Value="20"/><DiscreteDoubleKeyFrame KeyTime="50%" Value="99"/>
          </DoubleAnimationUsingKeyFrame>)",
       {{0.25, "0", true}, {0.5, "99", true}, {0.75, "54.5", true}, {1, "10", true}}},
      {"a discrete first key frame holds the base value",
       "Width",
       "4",
       R"(<DoubleAnimationUsingKeyFrame Duration="2"><DiscreteDoubleKeyFrame KeyTime="1" Value="10"/>
          </DoubleAnimationUsingKeyFrame>)",
       {{0, "4", true}, {0.5, "4", false}, {1, "10", true}, {1.5, "10", false}, {2, "10", false}}},
      {"a key frame without Value returns to the captured value",
       "Width",
       "4",
       R"(<DoubleAnimationUsingKeyFrame><LinearDoubleKeyFrame KeyTime="1" Value="30"/>
          <LinearDoubleKeyFrame KeyTime="2"/></DoubleAnimationUsingKeyFrame>)",
       {{1, "30", true}, {1.5, "17", true}, {2, "4", true}}},
      {"a spline segment eases; a symmetric curve passes the middle at half time",
       "Width",
       "0",
       R"(<DoubleAnimationUsingKeyFrame><SplineDoubleKeyFrame KeyTime="2" Value="100" KeySpline="0.6,0,0.4,1"/>
          </DoubleAnimationUsingKeyFrame>)",
       // Against the curve found by bisection: the 120-sample table is this close.
       {{0.2, "1.04333", true, 5e-3}, {1.8, "98.9567", true, 5e-3}, {2, "100", true}}},
      {"key frames of another family are ignored",
       "Width",
       "4",
       R"(<DoubleAnimationUsingKeyFrame Duration="1"><LinearColorKeyFrame KeyTime="0.5" Value="9"/>
          <LinearDoubleKeyFrame KeyTime="1" Value="8"/><Unknown/></DoubleAnimationUsingKeyFrame>)",
       {{0.5, "6", true}, {1, "8", true}}},
      {"a key frame without a key time is never reached",
       "Width",
       "4",
       R"(<DoubleAnimationUsingKeyFrame><LinearDoubleKeyFrame Value="99"/>
          <LinearDoubleKeyFrame KeyTime="2" Value="8"/></DoubleAnimationUsingKeyFrame>)",
       {{1, "6", true}, {2, "8", true}}},
      {"auto-reverse: the backward pass heads for the key frame again and applies anew",
       "Width",
       "4",
       R"(<DoubleAnimationUsingKeyFrame AutoReverse="True" Duration="2">
          <DiscreteDoubleKeyFrame KeyTime="1" Value="10"/></DoubleAnimationUsingKeyFrame>)",
       {{0, "4", true}, {1, "10", true}, {2.5, "10", false}, {3.5, "4", true}, {4, "4", false}}},
      {"colour: black to white, alpha with the channels",
       "BkColor",
       "#00000000",
       R"(<ColorAnimationUsingKeyFrame><LinearColorKeyFrame KeyTime="1" Value="#FFFFFFFF"/>
          <DiscreteColorKeyFrame KeyTime="2" Value="#FF102030"/></ColorAnimationUsingKeyFrame>)",
       {{0.5, "#7F7F7F7F", true}, {1, "#FFFFFFFF", true}, {1.5, "#FFFFFFFF", false}, {2, "#FF102030", true}}},
      {"long: truncation toward zero",
       "FontSize",
       "10",
       R"(<LongAnimationUsingKeyFrame><LinearLongKeyFrame KeyTime="1" Value="0"/>
          <LinearLongKeyFrame KeyTime="2" Value="-10"/></LongAnimationUsingKeyFrame>)",
       {{0.55, "4", true}, {1.55, "-5", true}, {2, "-10", true}}},
      {"rectangle: every side",
       "Margin",
       "0,0,0,0",
       R"(<DRectAnimationUsingKeyFrame><LinearDRectKeyFrame KeyTime="1" Value="10,20,30,40"/>
          <SplineDRectKeyFrame KeyTime="2" Value="0,0,0,0"/></DRectAnimationUsingKeyFrame>)",
       {{0.5, "5,10,15,20", true}, {1.5, "5,10,15,20", true}, {2, "0,0,0,0", true}}},
      {"point: both coordinates",
       "Shadow.Offset",
       "0,0",
       R"(<DPointAnimationUsingKeyFrame><LinearDPointKeyFrame KeyTime="1" Value="4,8"/>
          <DiscreteDPointKeyFrame KeyTime="2" Value="-1,-1"/></DPointAnimationUsingKeyFrame>)",
       {{0.25, "1,2", true}, {1.5, "4,8", true}, {1.75, "4,8", false}, {2, "-1,-1", true}}},
      {"bool: stored only when a key time is reached",
       "Focusable",
       "1",
       R"(<BoolAnimationUsingKeyFrame Duration="2"><DiscreteBoolKeyFrame KeyTime="0" Value="false"/>
          <DiscreteBoolKeyFrame KeyTime="1" Value="true"/></BoolAnimationUsingKeyFrame>)",
       {{0, "0", true}, {0.5, "0", false}, {1, "1", true}, {1.5, "1", false}, {2, "1", false}}},
      {"path: each absolute path once, at its key time",
       "Tips",
       "start",
       R"(<UIPathAnimationUsingKeyFrame><DiscreteUIPathKeyFrame KeyTime="0" Value="a.png"/>
          <DiscreteUIPathKeyFrame KeyTime="0.1" Value="b.png"/><DiscreteUIPathKeyFrame KeyTime="0.2" Value="c.png"/>
          </UIPathAnimationUsingKeyFrame>)",
       {{0, "/tmp/lumetrix-kfa/a.png", true},
        {0.05, "/tmp/lumetrix-kfa/a.png", false},
        {0.1, "/tmp/lumetrix-kfa/b.png", true},
        {0.15, "/tmp/lumetrix-kfa/b.png", false},
        {0.2, "/tmp/lumetrix-kfa/c.png", true}}},
  };
  // The integer rows rest on truncating the finished sum: the long row has 10 - 5.5 = 4.5 at 0.55
  // s, stored as 4, and -5.5 at 1.55 s, stored as -5. A colour channel halfway to 255 is 127.5,
  // stored as 7F. On the auto-reverse row 3.5 s mirrors to 0.5 s, before the key frame at 1 s, so
  // the held 4 is stored again.
  for (const Case& c : cases) {
    // The trace adds the case name to failures in this iteration, since the checks themselves
    // report only a time.
    SCOPED_TRACE(c.name);
    std::string node = c.animation;
    // Despite its name, the variable holds the index of the first closing bracket, the end of the
    // animation's start tag. The attribute goes in just before it, so the outer node must have a
    // separate end tag: in a self-closing node the text would land behind the slash.
    const size_t space = node.find('>');
    node.insert(space, std::string(" TargetProperty=\"") + c.property + "\"");
    Owned<Storyboard> sb = StoryboardOf(node);
    ASSERT_TRUE(sb.Get());
    // One child shows that the node was recognised and built; an empty storyboard would otherwise
    // fail later with less telling value mismatches.
    ASSERT_EQ(sb->GetChildCount(), 1);
    Owned<Element> e(new Element);
    const PropertyId id = e->GetPropertyId(c.property);
    // An id of 0 stands for an unknown property. Stopping here keeps a misspelt name in the table
    // from looking like an animation that stores nothing.
    ASSERT_NE(id, 0u);
    QulValue* start = nullptr;
    // The parser returns a new reference through start, and held adopts it on the next line. It
    // has to stay alive until SetValue has read its payload, and it is given back at the end of
    // the iteration.
    ASSERT_TRUE(e->ParseValue(c.property, plat::Utf8ToWide(c.start).c_str(), &start));
    Ref<QulValue> held = Adopt(start);
    e->SetValue(id, start->GetKind(), start->PayloadRef());
    // Setting the start value is itself a change. Without settling here, the first step's check
    // for a pending change could pass although the tick stored nothing, because the first step of
    // every case expects a store.
    Settle();
    sb->Begin(e.Get());
    for (const Step& s : c.steps) {
      // The test passes the storyboard time itself, so a value depends on no real clock. Begin has
      // to come first, as it binds the storyboard to the element.
      sb->OnClockTick(s.t);
      // The pending mark is the evidence that this tick wrote to the property, so it is read
      // before Settle. The value alone cannot show it: a held 10 looks the same whether it was
      // stored again or not.
      EXPECT_EQ(e->IsChangePending(id), s.stored) << "at " << s.t;
      // Only the spline row sets a tolerance, since its curve is read from a table of samples; its
      // last step at 2 s has none and must give exactly 100. The conversion to a number needs a
      // numeric text, so a tolerance fits no colour, rectangle or path row.
      if (s.tolerance > 0)
        EXPECT_NEAR(std::stod(ValueText(e.Get(), id)), std::stod(s.want), s.tolerance) << "at " << s.t;
      else
        EXPECT_EQ(ValueText(e.Get(), id), s.want) << "at " << s.t;
      // Settling after the checks clears the way for the next step; otherwise a pending change
      // from this tick would count for the following one and break the rows that expect no store.
      Settle();
    }
    // The element is declared after the storyboard and is therefore destroyed first. Stopping here
    // ends the run while its target still exists.
    sb->Stop(kRemoveOnStop);
  }
}

// Checks where the length of an animation comes from when key frames are added one by one: an
// explicit duration wins, otherwise the largest TimeSpan key time counts, and percent key times do
// not, because they need a length themselves.
TEST_F(KeyFrameAnimationTest, DurationComesFromTimeSpanKeyTimesOnly) {
  auto anim = Own<DoubleAnimationUsingKeyFrame>();
  // Starting at -1 makes the later 0 meaningful: it can only have been written by the call.
  double d = -1;
  EXPECT_FALSE(anim->ResolveDuration(&d));  // no key frames
  Ref<LinearDoubleKeyFrame> percent = Make<LinearDoubleKeyFrame>();
  Ref<KeyTime> half = Adopt(KeyTimeFromText("50%"));
  percent->SetKeyTime(half.Get());
  anim->AddKeyFrame(percent.Get());
  // The same key frame added twice is held once, and null is ignored, so three calls leave a count
  // of 1.
  anim->AddKeyFrame(percent.Get());
  anim->AddKeyFrame(nullptr);
  EXPECT_EQ(anim->GetKeyFrameCount(), 1);
  EXPECT_FALSE(anim->ResolveDuration(&d));  // only a percent key time
  // The search for the largest time starts at 0, so -1 loses against it. The call still succeeds
  // because a TimeSpan key time was present, unlike the percent-only case above.
  Ref<LinearDoubleKeyFrame> negative = Make<LinearDoubleKeyFrame>();
  Ref<KeyTime> minusOne = Adopt(KeyTimeFromText("-1"));
  negative->SetKeyTime(minusOne.Get());
  anim->AddKeyFrame(negative.Get());
  EXPECT_TRUE(anim->ResolveDuration(&d));  // seen, but it never raises the duration
  EXPECT_EQ(d, 0);
  Ref<DiscreteDoubleKeyFrame> late = Make<DiscreteDoubleKeyFrame>();
  Ref<KeyTime> three = Adopt(KeyTimeFromText("0:0:3"));
  late->SetKeyTime(three.Get());
  anim->AddKeyFrame(late.Get());
  EXPECT_TRUE(anim->ResolveDuration(&d));
  EXPECT_EQ(d, 3);
  // An explicit duration replaces the derived one even when it is shorter: 1.5 s wins although the
  // last key frame lies at 3 s.
  anim->SetDuration(1.5);
  EXPECT_TRUE(anim->ResolveDuration(&d));
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(anim->GetTypeId(), 53u);
  // A copy clones the key frames and starts afresh.
  Owned<DoubleAnimationUsingKeyFrame> copy(static_cast<DoubleAnimationUsingKeyFrame*>(anim->Clone()));
  // The three are the percent, the negative and the late key frame, in the order they were added.
  ASSERT_EQ(copy->GetKeyFrameCount(), 3);
  Ref<DoubleKeyFrame> first = Adopt(copy->GetKeyFrame(0));
  // Different addresses show that the copy has key frames of its own, so a later change to one
  // animation's frame does not reach the other.
  EXPECT_NE(first.Get(), percent.Get());
  // The clone keeps the concrete form, not just the double family: a frame reduced to its base
  // class would lose its discrete interpolation.
  EXPECT_NE(dynamic_cast<DiscreteDoubleKeyFrame*>(Adopt(copy->GetKeyFrame(2)).Get()), nullptr);
  EXPECT_TRUE(copy->GetDuration(&d));
  EXPECT_EQ(d, 1.5);
}

// Markup that loads but cannot animate must leave the target alone. Each row reaches that by a
// different route: zero length, no length, no key frames, or an unknown property.
TEST_F(KeyFrameAnimationTest, InertAnimationsApplyNothing) {
  const char* inert[] = {
      // Every key time 0 and no duration: no length.
      R"(<DoubleAnimationUsingKeyFrame TargetProperty="Width"><LinearDoubleKeyFrame KeyTime="0" Value="9"/>
         </DoubleAnimationUsingKeyFrame>)",
      // Only percent key times and no duration.
      R"(<DoubleAnimationUsingKeyFrame TargetProperty="Width"><LinearDoubleKeyFrame KeyTime="50%" Value="9"/>
         </DoubleAnimationUsingKeyFrame>)",
      // A duration but no key frames: ticks find nothing to head for.
      R"(<DoubleAnimationUsingKeyFrame TargetProperty="Width" Duration="1"/>)",
      // A property the target's class does not know.
      R"(<DoubleAnimationUsingKeyFrame TargetProperty="Wide"><LinearDoubleKeyFrame KeyTime="1" Value="9"/>
         </DoubleAnimationUsingKeyFrame>)",
  };
  for (const char* text : inert) {
    SCOPED_TRACE(text);
    Owned<Storyboard> sb = StoryboardOf(text);
    Owned<Element> e(new Element);
    // The width differs from the 9 in the rows, so a wrong application shows. If the last row fell
    // back to Width, for example, 0.5 s would give 3 + 6 * 0.5 = 6.
    e->SetWidth(3);
    Settle();
    sb->Begin(e.Get());
    sb->OnClockTick(0);
    Settle();  // the first application puts the animation on top of the property's list
    // There is no Settle between these ticks, so a change stored by any of them would still be
    // pending at the check below.
    for (double t : {0.5, 1.0, 2.0}) sb->OnClockTick(t);
    EXPECT_FALSE(e->IsChangePending(kPropWidth));
    EXPECT_EQ(ValueText(e.Get(), kPropWidth), "3");
    sb->Stop(kRemoveOnStop);
  }
}

// After a stop and a new begin the first tick applies again, even past the last key frame; the base
// value is captured anew.
TEST_F(KeyFrameAnimationTest, ANewRunAppliesItsFirstValueAgain) {
  // The last key frame has no Value and heads for the captured width. That makes the result depend
  // on what each run captured, which a fixed value would hide.
  Owned<Storyboard> sb = StoryboardOf(
      R"(<DoubleAnimationUsingKeyFrame TargetProperty="Width" FillBehavior="HoldEnd">
           <DiscreteDoubleKeyFrame KeyTime="0" Value="5"/><LinearDoubleKeyFrame KeyTime="1"/>
         </DoubleAnimationUsingKeyFrame>)");
  Owned<Element> e(new Element);
  e->SetWidth(20);
  sb->Begin(e.Get());
  sb->OnClockTick(0.5);
  EXPECT_EQ(ValueText(e.Get(), kPropWidth), "12.5");  // from 5 at 0 s towards the captured 20
  sb->OnClockTick(1);
  EXPECT_EQ(ValueText(e.Get(), kPropWidth), "20");
  // Removing the animation here lets the local width show again, so that the 40 set next is what
  // the second run finds as its base.
  sb->Stop(kRemoveOnStop);
  e->SetWidth(40);
  // Setting the width leaves a change pending. It has to be gone before the second run, or the
  // pending check below would pass without a store.
  Settle();
  sb->Begin(e.Get());
  sb->OnClockTick(5);  // straight past the end
  // This check carries the proof: 40 is both the local width and the animated value, so the value
  // alone could not tell whether the tick applied anything.
  EXPECT_TRUE(e->IsChangePending(kPropWidth));
  EXPECT_EQ(ValueText(e.Get(), kPropWidth), "40");
  Ref<Timeline> child = Adopt(sb->GetChild(0));
  auto* anim = dynamic_cast<DoubleAnimationUsingKeyFrame*>(child.Get());
  ASSERT_NE(anim, nullptr);
  // The first run captured 20, so 40 here shows that the second Begin did not reuse the old base
  // value.
  EXPECT_EQ(anim->GetBaseValue(), 40);
  sb->Stop(kRemoveOnStop);
  EXPECT_EQ(ValueText(e.Get(), kPropWidth), "40");
}

TEST_F(KeyFrameAnimationTest, EveryAnimationNodeBuildsItsClass) {
  size_t n = 0;
  const TimelineNodeRow* rows = GetKeyFrameAnimationNodes(&n);
  // An ASSERT, because the loop indexes ids with n: an eighth row would read past the end of the
  // array.
  ASSERT_EQ(n, 7u);
  // Ids pair with the rows by position, so a new node or a changed order in the table needs the
  // same change here.
  const TypeId ids[] = {53, 60, 64, 68, 72, 86, 89};
  for (size_t i = 0; i < n; ++i) {
    Owned<Timeline> t(rows[i].make());
    EXPECT_EQ(t->GetTypeId(), ids[i]) << plat::WideToUtf8(rows[i].name);
    // Cloning through the base class has to give the same concrete type, otherwise a copied
    // storyboard would hold different animations.
    Owned<Object> copy(t->Clone());
    EXPECT_EQ(copy->GetTypeId(), ids[i]);
  }
}

}  // namespace
}  // namespace uiwin

namespace uiwin {
namespace {

// The rotation screen headless on the software device against its golden strip.
class SpinHeadlessTest : public MarkupTest {
 protected:
  // The device factory is installed before the base set-up, so that whatever device is created
  // from then on is the software one. The Box name is replaced after it, so this registration is
  // the one in force during the test.
  void SetUp() override {
    RenderThread::SetDeviceFactory([]() -> IRenderDevice* { return new SoftwareRenderDevice; });
    MarkupTest::SetUp();
    // The name is taken out first and then registered again, so markup asking for a Box gets the
    // overlay panel from here on.
    UnregisterElementFactory(L"Box");
    RegisterElementFactory(L"Box", &MakeOverlayBox);
  }
  // Runs in the opposite order to SetUp: the base tears down while the software factory is still
  // in place, and only then is the factory cleared for later tests.
  void TearDown() override {
    MarkupTest::TearDown();
    RenderThread::SetDeviceFactory(nullptr);
  }
  static DependencyObject* MakeOverlayBox() { return new OverlayPanel<>; }
};

TEST_F(SpinHeadlessTest, ARotationKeyFrameAnimationFromMarkupMatchesItsGoldenFrames) {
  const SpinCapture c = CaptureSpin(app, &clock);
  // Without captured pixels the golden comparison has no meaning, so the test ends here.
  ASSERT_FALSE(c.strip.empty());
  int64_t frequency = 1;
  Application::GetPerformanceFrequency(&frequency);
  // The inner division is done in integers because the clock advances by whole counts. At a
  // frequency of 10,000,000 a step is 166,666 counts or 0.0166666 s, not 1/60 s; 90 * step is then
  // 1.499994 instead of 1.5, a gap far above the 1e-9 allowed below.
  const double step = static_cast<double>(frequency / 60) / static_cast<double>(frequency);
  // The second and third frames are one and two steps in, both at 90 degrees per second; the last
  // one is expected at exactly 130. The array has kSpinFrames entries, so a larger constant would
  // leave zeros at the end that the loop would then expect.
  const double want[kSpinFrames] = {0, 90 * step, 180 * step, 130};
  for (int i = 0; i < kSpinFrames; ++i) EXPECT_NEAR(c.angles[i], want[i], 1e-9) << "frame " << i;
  // The golden strip (regenerated with LUMETRIX_UPDATE_GOLDENS=1, then looked at).
  const std::vector<uint8_t> golden =
      ReadGolden("keyframe-spin.png", kSpinFrames * kSpinWidth, kSpinHeight, &c.strip);
  ASSERT_FALSE(golden.empty());
  // No channel may differ by even one level. The software device makes that demand reasonable, as
  // the picture does not depend on a graphics card.
  EXPECT_EQ(MaxChannelDifference(c.strip, golden), 0);
}

}  // namespace
}  // namespace uiwin
