// Key frames of every value kind: the three forms' interpolation as tables, base values captured from a
// target, key times and values from markup, copies and custom interpolators.

#include <cmath>

#include "ui/core/Resources.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/KeyFrames.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/window/ElementIds.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

// EasedSpline is a spline frame with a curve set, while Spline has none and runs linearly. Base is
// the plain family class without a form of its own, which answers with the zero value.
enum class Form { Linear, Spline, EasedSpline, Discrete, Base };

// One row of an interpolation table: the segment, the time asked for and the expected value. The
// fields group values before times, whereas Interpolate takes each value next to its time, so
// CheckRows reorders them.
template <class Value>
struct Row {
  Form form;
  Value from, to;
  double fromTime, toTime, time;
  Value want;
};

// The second comparison matters for equal infinities: their difference is not a number and fails
// the first test. The margin is absolute, which suits the small values in these tables.
bool Same(double a, double b) {
  return std::fabs(a - b) <= 1e-12 || a == b;
}
// Integers compare exactly because the rows test truncation: a margin of one would hide a 5 where
// 4 is wanted.
bool Same(int32_t a, int32_t b) {
  return a == b;
}
// Colours need their own overload. An unsigned argument converts equally well to double and to a
// signed integer, so without it the call would be ambiguous.
bool Same(uint32_t a, uint32_t b) {
  return a == b;
}
// The sides go through the double overload and share its margin.
bool Same(const DRect& a, const DRect& b) {
  return Same(a.left, b.left) && Same(a.top, b.top) && Same(a.right, b.right) && Same(a.bottom, b.bottom);
}
bool Same(const DPOINT& a, const DPOINT& b) {
  return Same(a.x, b.x) && Same(a.y, b.y);
}
bool Same(const std::wstring& a, const std::wstring& b) {
  return a == b;
}

// A frame of the row's form; the eased spline is the symmetric ease-in-out (0.5, 0, 0.5, 1).
template <class Traits>
Owned<KeyFrame<Traits>> FrameOf(Form form) {
  // A family with a kLinearType of 0, such as bool or path, has no linear or spline form, and this
  // branch is then not compiled for it. A Linear row in such a table would fall through to the
  // base frame below and expect the zero value.
  if constexpr (Traits::kLinearType != 0) {
    if (form == Form::Linear) return Owned<KeyFrame<Traits>>(new LinearKeyFrame<Traits>);
    if (form == Form::Spline || form == Form::EasedSpline) {
      auto* s = new SplineKeyFrame<Traits>;
      if (form == Form::EasedSpline) {
        // The local reference ends with this block, so the frame has to keep its own hold on the
        // spline for the curve to last until Interpolate.
        Ref<KeySpline> spline = Make<KeySpline>(DPOINT{0.5, 0}, DPOINT{0.5, 1});
        s->SetKeySpline(spline.Get());
      }
      return Owned<KeyFrame<Traits>>(s);
    }
  }
  if (form == Form::Discrete) return Owned<KeyFrame<Traits>>(new DiscreteKeyFrame<Traits>);
  // Reached for Base and for a form the family does not have.
  return Owned<KeyFrame<Traits>>(new KeyFrame<Traits>);
}

// N is deduced from the array, so a table can grow without a count being kept next to it.
template <class Traits, size_t N>
void CheckRows(const char* family, const Row<typename Traits::Value> (&rows)[N]) {
  for (size_t i = 0; i < N; ++i) {
    const auto& r = rows[i];
    // A new frame for each row keeps a spline or its sample table from carrying over into the next
    // one.
    Owned<KeyFrame<Traits>> frame = FrameOf<Traits>(r.form);
    const auto got = frame->Interpolate(r.from, r.fromTime, r.to, r.toTime, r.time);
    // A failing row does not end the loop; the family and index say which one it was, and the rest
    // are still checked.
    EXPECT_TRUE(Same(got, r.want)) << family << " row " << i;
  }
}

// Runs the forms over plain numbers with no target or animation involved. Three rules recur in the
// tables: a segment without length gives its end value, a discrete frame gives the start value
// even at the end time, and the base class gives zero.
TEST(KeyFrameTest, EveryFamilyInterpolatesByItsForm) {
  using F = Form;
  // The eased spline at half time gives exactly half (symmetric curve); at a quarter, its own value.
  auto eased = [](double x) {
    // The expected values come from the same curve with the same table. 60 samples is what a
    // segment of 1 s gets, and the eased rows that use quarter or half last 1 s (0 to 1 s and 2 to
    // 3 s); another length would use another table and could differ by more than 1e-12.
    Ref<KeySpline> s = Make<KeySpline>(DPOINT{0.5, 0}, DPOINT{0.5, 1});
    s->SetPrecision(60);
    return s->Evaluate(x);
  };
  const double quarter = eased(0.25), half = eased(0.5);
  // Makes sure that the curve really eases: at a quarter it must lie below the straight line, or
  // the eased rows could not be told from linear ones.
  ASSERT_LT(quarter, 0.25);
  ASSERT_NEAR(half, 0.5, 1e-4);
  // The second row is at (2.5 - 1) / (3 - 1) = 0.75 of the way, so it wants 2 + 2 * 0.75 = 3.5.
  // The third starts and ends at 1 s; dividing by its length is impossible, and 4, the end value,
  // is wanted whatever the time.
  const Row<double> doubles[] = {
      {F::Linear, 0, 10, 0, 1, 0.5, 5},
      {F::Linear, 2, 4, 1, 3, 2.5, 3.5},
      {F::Linear, 2, 4, 1, 1, 0.5, 4},
      {F::Spline, 0, 10, 0, 1, 0.25, 2.5},
      {F::Spline, 0, 10, 1, 1, 7, 10},
      {F::EasedSpline, 0, 10, 0, 1, 0.5, 10 * half},
      {F::EasedSpline, 0, 8, 2, 3, 2.25, 8 * quarter},
      {F::Discrete, 1, 9, 0, 1, 0.99, 1},
      {F::Discrete, 1, 9, 1, 1, 1, 1},
      {F::Base, 1, 9, 0, 1, 0.5, 0},
  };
  CheckRows<DoubleKeyFrameTraits>("double", doubles);
  // Each channel runs by itself and drops its fraction. In the third row, a quarter of the way
  // along, red is 255 - 63.75 = 191.25, stored as BF, and blue is 16 + 32 * 0.25 = 24, stored as
  // 18. Alpha takes part as well: from 00 to FF it is 7F at the middle.
  const Row<uint32_t> colours[] = {
      {F::Linear, 0xFF000000, 0xFFFFFFFF, 0, 1, 0.5, 0xFF7F7F7F},
      {F::Linear, 0x00000000, 0xFF000000, 0, 2, 1, 0x7F000000},
      {F::Linear, 0x80FF0010, 0x80000030, 0, 4, 1, 0x80BF0018},
      {F::Spline, 0xFF000000, 0xFFFFFFFF, 0, 1, 0.5, 0xFF7F7F7F},
      {F::EasedSpline, 0xFF0000FF, 0xFFFF0000, 0, 1, 0.5, 0xFF7F007F},
      {F::Discrete, 0x11223344, 0xFFFFFFFF, 0, 1, 0.9, 0x11223344},
      {F::Base, 0x11223344, 0xFFFFFFFF, 0, 1, 0.5, 0},
  };
  CheckRows<ColorKeyFrameTraits>("colour", colours);
  // The fraction is cut from the finished sum, not from the step: 10 - 5.5 = 4.5 gives 4, where
  // cutting the step first would give 10 - 5 = 5. In the last row the wrapped difference is -1, so
  // the sum lies half below INT32_MIN and truncation toward zero brings it back to that limit.
  const Row<int32_t> longs[] = {
      {F::Linear, 10, 0, 0, 1, 0.5, 5},
      {F::Linear, 10, 0, 0, 1, 0.55, 4},
      {F::Linear, 0, -10, 0, 1, 0.55, -5},
      {F::Spline, 0, -10, 0, 1, 0.55, -5},
      {F::Linear, 3, 9, 2, 2, 1, 9},
      {F::EasedSpline, 0, 100, 0, 2, 1, 50},
      {F::Discrete, 3, 9, 0, 1, 0.5, 3},
      {F::Base, 3, 9, 0, 1, 0.5, 0},
      // Values a full range apart: the 32-bit difference wraps; the result stays an int32.
      {F::Linear, INT32_MIN, INT32_MAX, 0, 1, 0.5, INT32_MIN},
  };
  CheckRows<LongKeyFrameTraits>("long", longs);
  // The sides run separately: at half time right goes from 10 to 20 and bottom from 10 to 30. The
  // eased row is written in terms of half because the sampled curve need only be within 1e-4 of
  // 0.5, far wider than the margin of Same.
  const Row<DRect> rects[] = {
      {F::Linear, {0, 0, 10, 10}, {10, 20, 30, 50}, 0, 1, 0.5, {5, 10, 20, 30}},
      {F::EasedSpline,
       {0, 0, 10, 10},
       {10, 20, 30, 50},
       0,
       1,
       0.5,
       {10 * half, 20 * half, 10 + 20 * half, 10 + 40 * half}},
      {F::Discrete, {1, 2, 3, 4}, {5, 6, 7, 8}, 0, 1, 0.5, {1, 2, 3, 4}},
      {F::Base, {1, 2, 3, 4}, {5, 6, 7, 8}, 0, 1, 0.5, {0, 0, 0, 0}},
  };
  CheckRows<DRectKeyFrameTraits>("rect", rects);
  // The segment starts at 1 s, so 1.25 s is a quarter of it: x is 2.5 and y is 10 - 20 * 0.25 = 5.
  // The second row shows that a spline without a curve reaches its end value exactly.
  const Row<DPOINT> points[] = {
      {F::Linear, {0, 10}, {10, -10}, 1, 2, 1.25, {2.5, 5}},
      {F::Spline, {0, 10}, {10, -10}, 1, 2, 2, {10, -10}},
      {F::Discrete, {1, 2}, {3, 4}, 0, 1, 1, {1, 2}},
      {F::Base, {1, 2}, {3, 4}, 0, 1, 1, {0, 0}},
  };
  CheckRows<DPointKeyFrameTraits>("point", points);
  // Only the forms that this family has are listed. The second row asks at the very end of the
  // segment and still wants the start value.
  const Row<int32_t> bools[] = {
      {F::Discrete, 0, 1, 0, 1, 0.5, 0}, {F::Discrete, 1, 0, 0, 1, 1, 1}, {F::Base, 1, 0, 0, 1, 1, 0}};
  CheckRows<BoolKeyFrameTraits>("bool", bools);
  // An empty start path is a value like any other and is held as such; the base frame's zero value
  // is also the empty string.
  const Row<std::wstring> paths[] = {
      {F::Discrete, L"/a.png", L"/b.png", 0, 1, 0.5, L"/a.png"},
      {F::Discrete, L"", L"/b.png", 0, 1, 1, L""},
      {F::Base, L"/a.png", L"/b.png", 0, 1, 1, L""},
  };
  CheckRows<UIPathKeyFrameTraits>("path", paths);
}

// The count is the length times 60, kept between 20 and 2000: 0.1 s would give 6 and gets 20, 10 s
// gives 600, and 60 s would give 3600 and gets 2000. A segment that runs backwards gets the lower
// limit.
TEST(KeyFrameTest, ASplineSegmentGetsOneSamplePerSixtiethOfASecond) {
  const struct {
    double span;
    int32_t samples;
  } cases[] = {{0.1, 20}, {10, 600}, {60, 2000}, {1.0, 60}, {-3, 20}};
  for (const auto& c : cases) {
    Owned<SplineDoubleKeyFrame> frame(new SplineDoubleKeyFrame);
    Ref<KeySpline> spline = Make<KeySpline>(DPOINT{0.3, 0}, DPOINT{0.7, 1});
    frame->SetKeySpline(spline.Get());
    // The time asked for is the start of the segment, which shows that the sample count is set
    // even when no progress has been made.
    frame->Interpolate(0, 5, 1, 5 + c.span, 5);
    // The count is read from the test's own spline, so this also relies on the frame using the
    // object it was given rather than a copy.
    EXPECT_EQ(spline->GetSampleCount(), c.samples) << c.span;
  }
}

// A key frame without Value heads for the target's value captured at the start of the run.
using KeyFrameTargetTest = MarkupTest;

// Compares a frame without a value, which takes what was captured, with one whose own value wins
// over the capture.
TEST_F(KeyFrameTargetTest, TheCapturedValueStandsInForAnUnsetValue) {
  Owned<Element> target(new Element);
  const double width = 7;
  target->SetValue(kPropWidth, kKindDouble, &width);
  Owned<LinearDoubleKeyFrame> open(new LinearDoubleKeyFrame);
  open->CaptureBaseValue(target.Get(), kPropWidth);
  EXPECT_EQ(open->GetEffectiveKeyValue(), 7);
  double v = -1;
  // The result tells an unset value from an explicit one, and the output is still overwritten with
  // zero. GetKeyValue therefore does not report the captured 7; GetEffectiveKeyValue does.
  EXPECT_FALSE(open->GetKeyValue(&v));
  EXPECT_EQ(v, 0);
  Owned<LinearDoubleKeyFrame> fixed(new LinearDoubleKeyFrame);
  fixed->SetKeyValue(3);
  fixed->CaptureBaseValue(target.Get(), kPropWidth);
  // For a frame with its own value the capture stores that value, 3, and not the target's 7.
  EXPECT_EQ(fixed->GetCapturedValue(), 3);
  const double other = 50;
  target->SetValue(kPropWidth, kKindDouble, &other);
  EXPECT_EQ(fixed->GetEffectiveKeyValue(), 3);
  // A target property of another kind reads as the zero value.
  Owned<LinearLongKeyFrame> wrongKind(new LinearLongKeyFrame);
  wrongKind->CaptureBaseValue(target.Get(), kPropWidth);
  // The target holds the double 50, which is not converted to a long: a wrong kind gives 0, so the
  // animation family has to match the property.
  EXPECT_EQ(wrongKind->GetEffectiveKeyValue(), 0);
  // Paths: the target's string when the frame has none.
  const wchar_t* tips = L"/photos/one.jpg";
  target->SetValue(kPropTips, kKindWString, &tips);
  Owned<DiscreteUIPathKeyFrame> path(new DiscreteUIPathKeyFrame);
  path->CaptureBaseValue(target.Get(), kPropTips);
  EXPECT_EQ(path->GetEffectiveKeyValue(), L"/photos/one.jpg");
  // Capturing from no target clears what was captured before, so a frame used again cannot head
  // for the path of an earlier target.
  path->CaptureBaseValue(nullptr, 0);
  EXPECT_EQ(path->GetEffectiveKeyValue(), L"");
}

// Calls ApplyKeyFrame directly, in the order identity, target, property, start value, start time,
// current time, duration. It needs a key time, a target and a property id, and each is left out
// once before the call that works.
TEST_F(KeyFrameTargetTest, ApplyStoresTheValueInTheAnimationLayer) {
  Owned<Element> target(new Element);
  Owned<LinearDoubleKeyFrame> frame(new LinearDoubleKeyFrame);
  frame->SetKeyValue(20);
  const Object* animation = frame.Get();  // any object stands for the animation's identity
  // Without a key time nothing reaches the property.
  frame->ApplyKeyFrame(animation, target.Get(), kPropWidth, 10, 0, 0.5, 1);
  EXPECT_EQ(target->GetDoubleProperty(kPropWidth, -1), 0);
  Ref<KeyTime> half = Adopt(KeyTimeFromText("50%"));
  frame->SetKeyTime(half.Get());
  // The key time is set by now, so the null target here and the property id 0 in the next call are
  // the only reasons for nothing being stored.
  frame->ApplyKeyFrame(animation, nullptr, kPropWidth, 10, 0, 0.5, 4);
  frame->ApplyKeyFrame(animation, target.Get(), 0, 10, 0, 0.5, 4);
  EXPECT_EQ(target->GetDoubleProperty(kPropWidth, -1), 0);
  // Half of 4 s puts the key time at 2 s. At 1 s the segment is half done, so the stored width is
  // 10 + (20 - 10) * 0.5 = 15.
  frame->ApplyKeyFrame(animation, target.Get(), kPropWidth, 10, 0, 1, 4);  // key time 2 s of 4 s
  EXPECT_EQ(target->GetDoubleProperty(kPropWidth, -1), 15);
  // An animated value is removed by the same identity and property that stored it, which brings
  // back the value underneath. A different object here would leave 15 in place.
  target->RemoveAnimation(animation, kPropWidth);
  EXPECT_EQ(target->GetDoubleProperty(kPropWidth, -1), 0);
  // Paths reach the layer as strings; a discrete frame without a from value gives the empty string.
  Owned<DiscreteUIPathKeyFrame> path(new DiscreteUIPathKeyFrame);
  path->SetKeyTime(half.Get());
  path->ApplyKeyFrame(animation, target.Get(), kPropTips, L"", 0, 0.5, 4);
  Ref<QulValue> tips = Adopt(target->GetQulValue(kPropTips));
  const wchar_t* s = nullptr;
  ASSERT_TRUE(tips && tips->GetWString(&s));
  // A null pointer is accepted as the empty string in this check; the second read below insists on
  // a real one.
  EXPECT_EQ(std::wstring(s ? s : L""), L"");
  // The same identity applies again, so the new path takes the place of the empty one. The time is
  // still before the key time of 2 s, so the discrete frame passes on its start value.
  path->ApplyKeyFrame(animation, target.Get(), kPropTips, L"/x/y.png", 0, 0.5, 4);
  tips = Adopt(target->GetQulValue(kPropTips));
  ASSERT_TRUE(tips && tips->GetWString(&s) && s);
  EXPECT_EQ(std::wstring(s), L"/x/y.png");
}

// Loads one key-frame node of `text` (its folder: /tmp/lumetrix-keyframes).
template <class T>
Owned<T> LoadFrame(const char* text, Resources* resources = nullptr) {
  // The loader is local, so a frame has to keep everything it read, resource values included,
  // beyond the end of this function.
  MarkupFileLoader file;
  EXPECT_TRUE(file.Open(L"/tmp/lumetrix-keyframes/frames.xml", text));
  // Resources go in before loading, because that is when an extension in an attribute is looked
  // up, and come out again after it so that pushes and pops stay paired.
  if (resources) file.GetLoader()->PushResources(resources);
  Owned<T> frame(new T);
  EXPECT_EQ(frame->LoadFromMarkup(file.GetLoader()), 1);
  if (resources) file.GetLoader()->PopResources();
  return frame;
}

// Loads each family through LoadFrame and reads the properties back, then turns to the special
// cases: unparsable values, path joining and resource lookups.
TEST_F(KeyFrameTargetTest, KeyFramesReadKeyTimesValuesAndSplinesFromMarkup) {
  auto linear =
      LoadFrame<LinearDoubleKeyFrame>(R"(<LinearDoubleKeyFrame KeyTime="25%" Value="2.5" id="a"/>)");
  Ref<KeyTime> k = Adopt(linear->GetKeyTime());
  ASSERT_TRUE(k);
  EXPECT_EQ(k->GetKind(), kKeyTimePercent);
  EXPECT_EQ(linear->GetEffectiveKeyValue(), 2.5);
  EXPECT_STREQ(linear->GetName(), "");  // key frames read no name
  auto colour =
      LoadFrame<DiscreteColorKeyFrame>(R"(<DiscreteColorKeyFrame KeyTime="0:0:1.5" Value="#80FF0000"/>)");
  EXPECT_EQ(colour->GetEffectiveKeyValue(), 0x80FF0000u);
  auto longs =
      LoadFrame<SplineLongKeyFrame>(R"(<SplineLongKeyFrame KeyTime="2" Value="#10" KeySpline="0.1,0.2"/>)");
  // The leading hash makes the number hexadecimal, so #10 is 16.
  EXPECT_EQ(longs->GetEffectiveKeyValue(), 16);
  Ref<KeySpline> spline = Adopt(longs->GetKeySpline());
  ASSERT_TRUE(spline);
  // Two numbers give only the first control point; the second keeps its default, whose x is 1.
  EXPECT_DOUBLE_EQ(spline->GetFirst().y, 0.2);
  EXPECT_DOUBLE_EQ(spline->GetSecond().x, 1);
  auto rect = LoadFrame<LinearDRectKeyFrame>(R"(<LinearDRectKeyFrame KeyTime="1" Value="1,2,3,4"/>)");
  EXPECT_EQ(rect->GetEffectiveKeyValue().bottom, 4);
  auto point = LoadFrame<SplineDPointKeyFrame>(R"(<SplineDPointKeyFrame KeyTime="1" Value="5,6"/>)");
  EXPECT_EQ(point->GetEffectiveKeyValue().y, 6);
  auto flag = LoadFrame<DiscreteBoolKeyFrame>(R"(<DiscreteBoolKeyFrame KeyTime="1" Value="True"/>)");
  EXPECT_EQ(flag->GetEffectiveKeyValue(), 1);
  // A value that does not parse becomes the parser's default, set explicitly.
  auto bad = LoadFrame<LinearDoubleKeyFrame>(R"(<LinearDoubleKeyFrame Value="wide"/>)");
  // Asking with a null output is a plain test for whether a value is set. It is set here, so a
  // capture would not replace the 0 with the target's value.
  EXPECT_TRUE(bad->GetKeyValue(nullptr));
  EXPECT_EQ(bad->GetEffectiveKeyValue(), 0);
  Ref<KeyTime> none = Adopt(bad->GetKeyTime());
  EXPECT_FALSE(none);
  // Relative paths join the markup file's folder; absolute ones stay.
  auto path =
      LoadFrame<DiscreteUIPathKeyFrame>(R"(<DiscreteUIPathKeyFrame KeyTime="0.1" Value="img/../one.png"/>)");
  // The parent step in the path is resolved while joining, so the img folder does not appear in
  // the result.
  EXPECT_EQ(path->GetEffectiveKeyValue(), L"/tmp/lumetrix-keyframes/one.png");
  auto absolute = LoadFrame<DiscreteUIPathKeyFrame>(R"(<DiscreteUIPathKeyFrame Value="/srv/two.png"/>)");
  EXPECT_EQ(absolute->GetEffectiveKeyValue(), L"/srv/two.png");
  // A markup folder of any length: 600 characters are joined whole.
  const std::wstring deepFolder = L"/tmp/" + std::wstring(600, L'k');
  // Built by hand because LoadFrame fixes the folder. The long name guards against a fixed-size
  // buffer cutting the joined path.
  MarkupFileLoader deepFile;
  ASSERT_TRUE(deepFile.Open(deepFolder + L"/frames.xml", R"(<DiscreteUIPathKeyFrame Value="one.png"/>)"));
  Owned<DiscreteUIPathKeyFrame> deep(new DiscreteUIPathKeyFrame);
  ASSERT_EQ(deep->LoadFromMarkup(deepFile.GetLoader()), 1);
  EXPECT_EQ(deep->GetEffectiveKeyValue(), deepFolder + L"/one.png");
  // A markup extension is applied, never parsed, for every family.
  Ref<Resources> dict = Make<Resources>();
  Ref<QulValue> width = Adopt(QulValue::MakeDouble(42));
  Ref<QulValue> file = Adopt(QulValue::MakeWString(L"/res/three.png"));
  dict->Add("w", width.Get());
  dict->Add("f", file.Get());
  auto fromResource =
      LoadFrame<LinearDoubleKeyFrame>(R"(<LinearDoubleKeyFrame Value="{StaticResource w}"/>)", dict.Get());
  // Parsing the braces as a number would give 0, as for the bad value above, so 42 shows that the
  // resource was used.
  EXPECT_EQ(fromResource->GetEffectiveKeyValue(), 42);
  auto pathResource = LoadFrame<DiscreteUIPathKeyFrame>(
      R"(<DiscreteUIPathKeyFrame Value="{StaticResource f}"/>)", dict.Get());
  // Treated as an ordinary relative path, the extension text would have been joined to the markup
  // folder.
  EXPECT_EQ(pathResource->GetEffectiveKeyValue(), L"/res/three.png");
}

TEST_F(KeyFrameTargetTest, PropertyNamesParsingAndTypeIds) {
  Owned<LinearDoubleKeyFrame> linear(new LinearDoubleKeyFrame);
  Owned<SplineDoubleKeyFrame> spline(new SplineDoubleKeyFrame);
  // The linear form has no KeySpline and answers 0, the id for an unknown name. Names are
  // case-sensitive, so the lower-case value below is unknown too.
  EXPECT_EQ(linear->GetPropertyId("KeySpline"), 0u);
  EXPECT_EQ(spline->GetPropertyId("KeySpline"), 0x380001u);
  EXPECT_EQ(spline->GetPropertyId("Value"), 0x360001u);
  EXPECT_EQ(linear->GetPropertyId("KeyTime"), 0x360002u);
  EXPECT_EQ(linear->GetPropertyId("value"), 0u);
  QulValue* v = nullptr;
  // ParseValue serves the Value property alone: key times and splines are refused here, although
  // LoadFromMarkup reads them. Null text is refused as well.
  EXPECT_FALSE(linear->ParseValue("KeyTime", L"1", &v));
  EXPECT_FALSE(spline->ParseValue("KeySpline", L"0,0,1,1", &v));
  EXPECT_FALSE(linear->ParseValue("Value", nullptr, &v));
  ASSERT_TRUE(spline->ParseValue("Value", L"2.5", &v));
  // Adopted only after the call is known to have succeeded, so that the reference is given back
  // once.
  Ref<QulValue> held = Adopt(v);
  EXPECT_EQ(v->GetKind(), kKindDouble);
  double d = 0;
  v->GetDouble(&d);
  EXPECT_EQ(d, 2.5);
  // The lambdas capture nothing and therefore convert to plain function pointers, which lets the
  // table create objects of different classes.
  const struct {
    DependencyObject* (*make)();
    TypeId id;
  } ids[] = {
      {[]() -> DependencyObject* { return new DoubleKeyFrame; }, 54},
      {[]() -> DependencyObject* { return new SplineColorKeyFrame; }, 61},
      {[]() -> DependencyObject* { return new DiscreteColorKeyFrame; }, 90},
      {[]() -> DependencyObject* { return new DiscreteLongKeyFrame; }, 81},
      {[]() -> DependencyObject* { return new LinearDRectKeyFrame; }, 67},
      {[]() -> DependencyObject* { return new SplineDPointKeyFrame; }, 73},
      {[]() -> DependencyObject* { return new DiscreteBoolKeyFrame; }, 85},
      {[]() -> DependencyObject* { return new DiscreteUIPathKeyFrame; }, 88},
  };
  for (const auto& c : ids) {
    Owned<DependencyObject> o(c.make());
    EXPECT_EQ(o->GetTypeId(), c.id);
    // Clone is called through the base class, so an equal id shows that the copy has the concrete
    // type and not that of a parent.
    Owned<Object> copy(o->Clone());
    EXPECT_EQ(copy->GetTypeId(), c.id);
  }
  Owned<DependencyObject> byName(CreateKeyFrameByName(L"SplineDRectKeyFrame"));
  EXPECT_NE(dynamic_cast<SplineDRectKeyFrame*>(byName.Get()), nullptr);
  // A name gives null when no such form exists, as with a linear bool, and also for the family
  // base class, which code can create but markup cannot.
  EXPECT_EQ(CreateKeyFrameByName(L"LinearBoolKeyFrame"), nullptr);
  EXPECT_EQ(CreateKeyFrameByName(L"DoubleKeyFrame"), nullptr);
}

// An interpolator that answers the double family's interface and returns to + 100.
class PlusHundred : public IKeyFrameInterpolator<double> {
 public:
  // Follows the COM rule: success hands out a counted reference that the caller has to release.
  // Only the double family's interface is answered, which the colour frame at the end of this test
  // relies on.
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (iid != DoubleKeyFrameTraits::kInterpolatorIid) return plat::E_NOINTERFACE;
    AddRef();
    *out = static_cast<IKeyFrameInterpolator<double>*>(this);
    return plat::S_OK;
  }
  // The count only records references. The object lives on the test's stack, so Release must not
  // delete it when the count falls.
  uint32_t AddRef() override { return ++count; }
  uint32_t Release() override { return --count; }
  // Ignores the start value and the times, so its results cannot be mistaken for those of a
  // built-in form.
  double InterpolateValue(const double&, double, const double& to, double, double) override {
    return to + 100;
  }
  // Starts at 1 for the test's own reference.
  uint32_t count = 1;
};

TEST_F(KeyFrameTargetTest, CopiesShareTheInterpolatorAndTheProperties) {
  // Declared first and so destroyed last, after the frames that hold references to it.
  PlusHundred custom;
  Owned<SplineDoubleKeyFrame> frame(new SplineDoubleKeyFrame);
  frame->SetKeyValue(4);
  Ref<KeyTime> k = Adopt(KeyTimeFromText("1"));
  frame->SetKeyTime(k.Get());
  Ref<KeySpline> spline = Make<KeySpline>(DPOINT{0.5, 0}, DPOINT{0.5, 1});
  frame->SetKeySpline(spline.Get());
  frame->SetInterpolator(&custom);
  EXPECT_EQ(custom.count, 2u);
  // The custom result replaces the spline's own, which at half time would lie near 2; 4 + 100 =
  // 104 can only come from the interpolator.
  EXPECT_EQ(frame->Interpolate(0, 0, 4, 1, 0.5), 104);
  EXPECT_EQ(custom.count, 2u);  // the interface reference went back
  {
    // The copy takes a reference of its own, raising the count to 3. The inner block ends its
    // life, so the check behind the block shows that it gave the reference back.
    Owned<SplineDoubleKeyFrame> copy(static_cast<SplineDoubleKeyFrame*>(frame->Clone()));
    EXPECT_EQ(custom.count, 3u);
    EXPECT_EQ(copy->GetEffectiveKeyValue(), 4);
    Ref<KeyTime> ck = Adopt(copy->GetKeyTime());
    ASSERT_TRUE(ck);
    EXPECT_EQ(ck->GetValue(), 1);
    Ref<KeySpline> cs = Adopt(copy->GetKeySpline());
    EXPECT_TRUE(cs);
    EXPECT_EQ(copy->Interpolate(0, 0, 4, 1, 0.5), 104);
  }
  EXPECT_EQ(custom.count, 2u);
  // An object that does not answer the interface leaves the key frame's own interpolation.
  Owned<LinearColorKeyFrame> colour(new LinearColorKeyFrame);
  colour->SetInterpolator(&custom);
  // The frame holds the object but gets no interface from it, so it falls back to its linear form:
  // each channel from 00 to FF is 7F at the middle.
  EXPECT_EQ(colour->Interpolate(0xFF000000, 0, 0xFFFFFFFF, 1, 0.5), 0xFF7F7F7Fu);
  // Setting null releases the object at once. With both frames cleared, only the test's own
  // reference is left, before either frame is destroyed.
  colour->SetInterpolator(nullptr);
  frame->SetInterpolator(nullptr);
  EXPECT_EQ(custom.count, 1u);
}

}  // namespace
}  // namespace uiwin
