// The two-dimensional transforms: each kind's matrix against a hand-computed one, group order, the
// caches and their invalidation, the matrix editing operations, and render transforms from markup.

#include <cmath>

#include "ui/core/NameScope.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/markup/Transforms.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/window/ElementIds.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

// Gives the tests two shortcuts: Of sets a reference box on a transform and reads its matrix, and
// Map sends a point through a matrix.
class TransformTest : public MarkupTest {
 protected:
  // RefX and RefY are fractions of the box, so 0.5, 0.5 in a 100 x 50 box puts the reference point
  // at (50, 25). With the default arguments it is the origin. The four values stay on the
  // transform afterwards, and a later call overwrites them.
  static QulMatrix Of(QulTransform* t, double refX = 0, double refY = 0, double w = 0, double h = 0) {
    t->SetRefX(refX);
    t->SetRefY(refY);
    t->SetRefWidth(w);
    t->SetRefHeight(h);
    QulMatrix m;
    t->GetMatrix(&m);
    return m;
  }
  static DPOINT Map(const QulMatrix& m, DPOINT p) {
    // Starts as NaN so that a point which was never written fails the comparisons that follow,
    // instead of passing as a plausible zero.
    DPOINT out{NAN, NAN};
    EXPECT_TRUE(m.TransformPoint(&out, p));
    return out;
  }
};

// The small tolerance absorbs rounding from sines and cosines: cos 90 degrees comes out near
// 6e-17, not exactly 0.
void ExpectMatrix(const QulMatrix& got, const QulMatrix& want, const char* what) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(got.m[i], want.m[i], 1e-12) << what << " m[" << i << "]";
}

// Takes the nine values row by row. Points are row vectors, so x' = x*a + y*d + g and y' = x*b +
// y*e + h: the shift sits in the third row, and c, f and i feed the divisor.
QulMatrix Rows(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
  QulMatrix m;
  const double v[9] = {a, b, c, d, e, f, g, h, i};
  for (int k = 0; k < 9; ++k) m.m[k] = v[k];
  return m;
}

// Runs a table of transforms, each made fresh by its own function, through the same
// box-and-compare step. The expected matrices are written out by hand, so they don't depend on the
// code under test.
TEST_F(TransformTest, EachKindGivesItsHandComputedMatrix) {
  // Both the sine and the cosine of 45 degrees.
  const double r = std::sqrt(0.5);
  struct Case {
    const char* what;
    QulTransform* (*make)();
    double refX, refY, w, h;
    QulMatrix want;
  };
  const Case cases[] = {
      {"scale with nothing set", [] { return static_cast<QulTransform*>(new QulScaleTransform); }, 0.5, 0.5,
       100, 50, QulMatrix()},
      {"rotate 90 about (50,25)",
       [] {
         // Turning about (50, 25) sends (x, y) to (50 - (y - 25), 25 + (x - 50)), which gives the
         // shift 75, -25.
         auto* t = new QulRotateTransform;
         t->SetAngle(90);
         return static_cast<QulTransform*>(t);
       },
       0.5, 0.5, 100, 50, Rows(0, 1, 0, -1, 0, 0, 75, -25, 1)},
      {"rotate 45, centre offset (10,0) from origin (0,0)",
       [] {
         auto* t = new QulRotateTransform;
         t->SetAngle(45);
         t->SetCenterX(10);
         return static_cast<QulTransform*>(t);
       },
       0, 0, 100, 50, Rows(r, r, 0, -r, r, 0, 10 - 10 * r, -10 * r, 1)},
      {"scale 2,3 about (10,20) + (5,5)",
       [] {
         // The centre offset is added to the reference point: 0.1 * 100 + 5 = 15 and 0.5 * 30 + 5
         // = 20. The shift is centre minus scaled centre: 15 - 2 * 15 = -15 and 20 - 3 * 20 = -40.
         auto* t = new QulScaleTransform;
         t->SetScaleX(2);
         t->SetScaleY(3);
         t->SetCenterX(5);
         t->SetCenterY(5);
         return static_cast<QulTransform*>(t);
       },
       0.1, 0.5, 100, 30, Rows(2, 0, 0, 0, 3, 0, -15, -40, 1)},
      {"skew 45,45 about the origin",
       [] {
         // The 2 in the middle shows that the skews are applied one after the other: x' = x + y
         // comes first, then y' = y + x' = x + 2y. Adding both skews at once would leave 1 there.
         auto* t = new QulSkewTransform;
         t->SetAngleX(45);
         t->SetAngleY(45);
         return static_cast<QulTransform*>(t);
       },
       0, 0, 100, 50, Rows(1, 1, 0, 1, 2, 0, 0, 0, 1)},
      {"skew 45,0 about (0,10)",
       [] {
         // The reference point is (0, 10), so x' = x + (y - 10): points at height 10 stay put.
         auto* t = new QulSkewTransform;
         t->SetAngleX(45);
         return static_cast<QulTransform*>(t);
       },
       0, 0.5, 100, 20, Rows(1, 0, 0, 1, 1, 0, -10, 0, 1)},
      {"translate ignores the box",
       [] {
         auto* t = new QulTranslateTransform;
         t->SetX(7);
         t->SetY(-3);
         return static_cast<QulTransform*>(t);
       },
       0.5, 0.5, 100, 50, Rows(1, 0, 0, 0, 1, 0, 7, -3, 1)},
      {"matrix ignores the box",
       [] {
         // Entries that are not set keep their identity values, as M22 does with its 1.
         auto* t = new QulMatrixTransform;
         t->SetM11(2);
         t->SetM12(0.5);
         t->SetM23(0.01);
         t->SetM31(4);
         t->SetM33(2);
         return static_cast<QulTransform*>(t);
       },
       0.5, 0.5, 100, 50, Rows(2, 0.5, 0, 0, 1, 0.01, 4, 0, 2)},
      {"perspective with angle 0 whatever its other values",
       [] {
         // With no tilt the eye distance and the offset have nothing to act on, so the identity is
         // expected.
         auto* t = new QulPerspectiveTransform;
         t->SetEyeDist(300);
         t->SetEROffset(4);
         t->SetAngleAxes(30);
         return static_cast<QulTransform*>(t);
       },
       0.5, 0.5, 100, 50, QulMatrix()},
      // Angle 30, EyeDist 200, EROffset 1, axes 0, centre (0,0): P's second row (0, cos + sin/200,
      // sin/200).
      {"perspective tilt about the horizontal axis",
       [] {
         auto* t = new QulPerspectiveTransform;
         t->SetEyeDist(200);
         t->SetAngle(30);
         return static_cast<QulTransform*>(t);
       },
       0, 0, 100, 50, Rows(1, 0, 0, 0, std::cos(M_PI / 6) + 0.5 / 200, 0.5 / 200, 0, 0, 1)},
      {"empty group", [] { return static_cast<QulTransform*>(new QulTransformGroup); }, 0.5, 0.5, 100, 50,
       QulMatrix()},
  };
  for (const Case& c : cases) {
    Owned<QulTransform> t(c.make());
    ExpectMatrix(Of(t.Get(), c.refX, c.refY, c.w, c.h), c.want, c.what);
  }
}

// Checks whole points where the table above checks matrix entries, including the division that a
// perspective needs.
TEST_F(TransformTest, PointsMapAsTheWorkedExamplesSay) {
  Owned<QulRotateTransform> rotate(new QulRotateTransform);
  rotate->SetAngle(90);
  const DPOINT p = Map(Of(rotate.Get(), 0.5, 0.5, 100, 50), {100, 25});
  EXPECT_NEAR(p.x, 50, 1e-12);
  EXPECT_NEAR(p.y, 75, 1e-12);
  // A positive angle turns clockwise with y down: the right-hand point moves below the centre.
  Owned<QulPerspectiveTransform> tilt(new QulPerspectiveTransform);
  tilt->SetEyeDist(200);
  tilt->SetEROffset(2);
  tilt->SetAngle(30);
  const DPOINT q = Map(Of(tilt.Get()), {40, 60});
  // The divisor for y = 60 is 1 + 60 * 0.5 / 200 = 1.15, so x = 40 lands at about 34.78. Both
  // coordinates are divided by it.
  const double s = 0.5, w = 1 + 60 * s / 200;
  EXPECT_NEAR(q.x, 40 / w, 1e-12);
  EXPECT_NEAR(q.y, 60 * (std::cos(M_PI / 6) + 2 * s / 200) / w, 1e-12);
}

// Scaling first takes x = 1 to 2 and then 12; moving first takes it to 11 and then 22. Running
// both orders proves that the list order decides, not the kind of transform.
TEST_F(TransformTest, AGroupAppliesItsChildrenInListOrder) {
  for (bool scaleFirst : {true, false}) {
    Owned<QulTransformGroup> group(new QulTransformGroup);
    Ref<QulScaleTransform> scale = Make<QulScaleTransform>();
    scale->SetScaleX(2);
    Ref<QulTranslateTransform> move = Make<QulTranslateTransform>();
    move->SetX(10);
    // The cast gives both branches of the conditional one common pointer type; without it the two
    // unrelated classes would not compile here.
    group->AddChild(scaleFirst ? static_cast<QulTransform*>(scale.Get()) : move.Get());
    group->AddChild(scaleFirst ? static_cast<QulTransform*>(move.Get()) : scale.Get());
    group->AddChild(nullptr);
    // The null child added above is dropped, not counted.
    EXPECT_EQ(group->GetChildCount(), 2);
    EXPECT_EQ(scale->GetParent(), group.Get());
    const DPOINT p = Map(Of(group.Get()), {1, 0});
    EXPECT_DOUBLE_EQ(p.x, scaleFirst ? 12 : 22);
    EXPECT_DOUBLE_EQ(p.y, 0);
    // The box goes to every child; the group itself reads 0.
    group->SetRefWidth(80);
    EXPECT_EQ(scale->GetRefWidth(), 80);
    EXPECT_EQ(group->GetRefWidth(), 0);
    // A clone copies the children, not the box.
    Owned<QulTransformGroup> copy(static_cast<QulTransformGroup*>(group->Clone()));
    ASSERT_EQ(copy->GetChildCount(), 2);
    Ref<QulTransform> first = Adopt(copy->GetChild(0));
    EXPECT_NE(first.Get(), scaleFirst ? static_cast<QulTransform*>(scale.Get()) : move.Get());
    EXPECT_EQ(first->GetParent(), copy.Get());
    // The original child holds a width of 80 at this point, so a 0 here proves that the box was
    // not copied along.
    EXPECT_EQ(first->GetRefWidth(), 0);
    EXPECT_DOUBLE_EQ(Map(Of(copy.Get()), {1, 0}).x, scaleFirst ? 12 : 22);
  }
}

// Follows two kinds of change with different timing: a new box takes effect at the next GetMatrix,
// a new property value only once Settle has run the update pass.
TEST_F(TransformTest, TheBoxDropsCachesUpTheChainAndPropertiesOnlyAfterTheUpdatePass) {
  Owned<QulTransformGroup> group(new QulTransformGroup);
  Ref<QulRotateTransform> rotate = Make<QulRotateTransform>();
  rotate->SetAngle(90);
  group->AddChild(rotate.Get());
  const QulMatrix before = Of(group.Get(), 0.5, 0.5, 100, 50);
  // The same box keeps the caches: a direct change of the child's cache is not seen.
  group->SetRefWidth(100);
  QulMatrix m;
  group->GetMatrix(&m);
  ExpectMatrix(m, before, "same width");
  // A new width drops the child's cache and the group's.
  group->SetRefWidth(200);
  group->GetMatrix(&m);
  EXPECT_NEAR(m.m[6], 125, 1e-12);  // centre (100, 25): 100 + 25
  // A property change reaches the cache in the update pass, not in the setter.
  rotate->SetAngle(180);
  group->GetMatrix(&m);
  // Still the cosine of 90 degrees: the matrix cached before the new angle is returned.
  EXPECT_NEAR(m.m[0], 0, 1e-12);
  Settle();
  group->GetMatrix(&m);
  EXPECT_NEAR(m.m[0], -1, 1e-12);
  // Half a turn about (100, 25) shifts x by twice the centre, 2 * 100.
  EXPECT_NEAR(m.m[6], 200, 1e-12);
  // A NaN never compares equal: it is stored each time and the matrix follows it.
  rotate->SetRefX(NAN);
  rotate->GetMatrix(&m);
  EXPECT_TRUE(std::isnan(m.m[6]));
}

// Nothing here invalidates the element by hand: after SetAngle, the news has to travel from the
// rotation through its group to the element for the window matrix to change.
TEST_F(TransformTest, AChangeInsideAGroupRepaintsTheElementHoldingIt) {
  Window* w = NewWindow(100, 50);  // the box fills it: layout and window coordinates agree
  Owned<Element> root = Load(R"(<Box Width="100" Height="50" RenderTransformOrigin="0.5,0.5">
      <Box.RenderTransform>
        <TransformGroup id="group">
          <RotateTransform id="spin" Angle="90"/>
        </TransformGroup>
      </Box.RenderTransform>
    </Box>)");
  ASSERT_TRUE(root.Get());
  Element* box = root.Get();
  w->SetContent(box, 1);
  root.Detach()->Release();  // the window holds it now
  Settle();
  ASSERT_NE(box->GetWindowMatrix(), nullptr);
  DPOINT p{};
  // The middle of the right edge turns about (50, 25) to a point below the box. After the change
  // to 180 degrees the same point lands on the left edge, at (0, 25).
  ASSERT_TRUE(box->GetWindowMatrix()->TransformPoint(&p, {100, 25}));
  EXPECT_NEAR(p.x, 50, 1e-9);
  EXPECT_NEAR(p.y, 75, 1e-9);
  Ref<DependencyObject> spin = Adopt(box->DependencyObject::FindName("spin"));
  auto* rotate = dynamic_cast<QulRotateTransform*>(spin.Get());
  ASSERT_NE(rotate, nullptr);
  EXPECT_NE(dynamic_cast<QulTransformGroup*>(rotate->GetParent()), nullptr);
  rotate->SetAngle(180);
  Settle();
  ASSERT_TRUE(box->GetWindowMatrix()->TransformPoint(&p, {100, 25}));
  EXPECT_NEAR(p.x, 0, 1e-9);
  EXPECT_NEAR(p.y, 25, 1e-9);
}

// A transform's property slots hold the transform itself: the element that owns it disposes it. One
// that names another element as its parent is left alone.
TEST_F(TransformTest, AnElementDisposesTheTransformsItOwns) {
  Owned<Element> owner(new Element);
  Owned<Element> other(new Element);
  Ref<QulRotateTransform> own = Make<QulRotateTransform>();
  own->SetAngle(30);
  owner->SetRenderTransform(own.Get());
  Ref<QulScaleTransform> borrowed = Make<QulScaleTransform>();
  borrowed->SetScaleX(2);
  other->SetRenderTransform(borrowed.Get());
  owner->SetRenderTransformForSub(borrowed.Get());
  // The scale now sits in slots of two elements. Naming `other` as its parent settles the
  // ownership, so disposing `owner` must not take it along.
  borrowed->SetParent(other.Get());
  Object::Dispose(owner.Detach());
  // The test's own reference keeps the object's memory valid after disposal, which is what allows
  // asking it whether it is alive.
  EXPECT_FALSE(own->IsAlive());
  EXPECT_TRUE(borrowed->IsAlive());
  EXPECT_EQ(borrowed->GetScaleX(), 2);
}

// Each edit multiplies onto the matrix cached by the last update pass, so Settle has to run
// between edits that are meant to build on each other.
TEST_F(TransformTest, MatrixEditsReadTheCurrentMatrixAndWriteAllNine) {
  Owned<QulMatrixTransform> t(new QulMatrixTransform);
  t->SetRefX(0.5);
  t->SetRefY(0.5);
  t->SetRefWidth(20);
  t->SetRefHeight(10);
  QulMatrix m;
  // The shift is again centre minus scaled centre: 10 - 2 * 10 = -10 and 5 - 2 * 5 = -5.
  t->Scale(2, 2);  // about the reference point (10, 5)
  t->GetMatrixValue(&m);
  ExpectMatrix(m, Rows(2, 0, 0, 0, 2, 0, -10, -5, 1), "scale about the reference point");
  EXPECT_TRUE(t->IsValueSet(kPropMatrixM11 + 8));  // all nine were written
  Settle();
  t->Translate(1, 2);
  Settle();
  // The point given is an offset from the reference point: (10, 5) + (-10, -5) is the origin. A
  // quarter turn there maps (x, y) to (-y, x), so the shift (-9, -3) left by the translation
  // becomes (3, -9).
  t->RotateAt(90, -10, -5);  // about (0, 0)
  Settle();
  t->GetMatrixValue(&m);
  ExpectMatrix(m, Rows(0, 2, 0, -2, 0, 0, 3, -9, 1), "scale, translate, rotate");
  DPOINT p{};
  // By the matrix above, x = -2 + 3 = 1 and y = 2 - 9 = -7. The inverse below has to bring that
  // point back to (1, 1).
  EXPECT_TRUE(t->TransformPoint(&p, {1, 1}));
  EXPECT_NEAR(p.x, 1, 1e-12);
  EXPECT_NEAR(p.y, -7, 1e-12);
  EXPECT_EQ(t->Invert(), 1);
  Settle();
  EXPECT_TRUE(t->TransformPoint(&p, {1, -7}));
  EXPECT_NEAR(p.x, 1, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);
  // Two edits in one pass both start from the matrix cached before them.
  t->SetIdentity();
  Settle();
  t->Translate(5, 0);
  t->Translate(5, 0);
  Settle();
  // Each call computed 0 + 5 from the same cached matrix, so the result is 5 and not 10.
  EXPECT_DOUBLE_EQ(t->GetM31(), 5);
  // All nine zero: singular, nothing changes.
  for (int i = 0; i < 9; ++i) t->SetM(i, 0);
  Settle();
  // The return value is the only sign of failure; the loop below confirms that the entries stayed
  // as they were.
  EXPECT_EQ(t->Invert(), 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t->GetM(i), 0) << i;
}

// Property names are matched with their case, and an unknown name, or one that belongs to another
// kind of transform, yields id 0.
TEST_F(TransformTest, PropertyTablesNamesAndParsing) {
  Owned<QulRotateTransform> rotate(new QulRotateTransform);
  EXPECT_EQ(rotate->GetPropertyId("Angle"), kPropRotateAngle);
  EXPECT_EQ(rotate->GetPropertyId("angle"), 0u);
  EXPECT_EQ(rotate->GetPropertyId("ScaleX"), 0u);
  Owned<QulScaleTransform> scale(new QulScaleTransform);
  EXPECT_EQ(scale->GetPropertyId("CenterY"), kPropScaleCenterY);
  QulValue* v = nullptr;
  ASSERT_TRUE(scale->ParseValue("ScaleX", L"2.5", &v));
  // Takes over the reference that ParseValue handed out, so `v` stays valid for the reads below
  // and is released at the end.
  Ref<QulValue> held = Adopt(v);
  double d = 0;
  EXPECT_TRUE(v->GetDouble(&d));
  EXPECT_EQ(d, 2.5);
  EXPECT_FALSE(scale->ParseValue("Nope", L"1", &v));
  EXPECT_FALSE(scale->ParseValue("ScaleX", nullptr, &v));
  EXPECT_EQ(rotate->GetTypeId(), kTypeRotateTransform);
  Owned<QulMatrixTransform> matrix(new QulMatrixTransform);
  // M33 is the last of nine consecutive ids that start at M11, which is what makes index
  // arithmetic on them work.
  EXPECT_EQ(matrix->GetPropertyId("M33"), kPropMatrixM11 + 8);
  EXPECT_EQ(matrix->GetTypeId(), kTypeMatrixTransform);
  // Registered defaults read through the property system.
  Ref<QulValue> def = Adopt(GetPropertyDefault(kPropPerspectiveEyeDist));
  ASSERT_TRUE(def);
  EXPECT_TRUE(def->GetDouble(&d));
  EXPECT_EQ(d, 1);
}

// Covers correct markup and tolerated mistakes in one load: a bad number, an unknown attribute, an
// unknown element and two transforms in a single slot must not stop the tree from being built.
TEST_F(TransformTest, RenderTransformsLoadFromMarkup) {
  Owned<Element> root = Load(R"(<Box>
      <Box.Resources><Double Key="tilt">30</Double></Box.Resources>
      <Box id="rotated"><Box.RenderTransform>
        <RotateTransform id="r" Angle="{StaticResource tilt}" CenterX="oops" Centre="4"/>
      </Box.RenderTransform></Box>
      <Box id="last"><Box.RenderTransform>
        <ScaleTransform ScaleX="2"/>
        <SkewTransform AngleX="45"/>
      </Box.RenderTransform></Box>
      <Box id="grouped"><Box.RenderTransform>
        <TransformGroup id="g">
          <ScaleTransform ScaleX="2"/>
          <TransformGroup><TranslateTransform X="99"/></TransformGroup>
          <Unknown/>
          <TranslateTransform X="10"/>
          <PerspectiveTransform EyeDist="500" Angle="0"/>
          <MatrixTransform M11="1" M22="1" M32="3"/>
        </TransformGroup>
      </Box.RenderTransform></Box>
    </Box>)");
  ASSERT_TRUE(root.Get());
  // Gives an empty reference when the name is missing or is not an element, so the casts below
  // yield null and the assertions report it.
  auto transformOf = [&](const char* name) {
    Ref<DependencyObject> e = Adopt(root->DependencyObject::FindName(name));
    auto* el = dynamic_cast<Element*>(e.Get());
    return el ? Adopt(el->GetRenderTransform()) : Ref<QulTransform>();
  };
  Ref<QulTransform> r = transformOf("rotated");
  auto* rotate = dynamic_cast<QulRotateTransform*>(r.Get());
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(rotate->GetAngle(), 30);
  EXPECT_EQ(rotate->GetCenterX(), 0);  // "oops" reads as 0
  // The unreadable value still counts as set, while the unknown attribute "Centre" sets nothing.
  EXPECT_TRUE(rotate->IsValueSet(kPropRotateCenterX));
  EXPECT_FALSE(rotate->IsValueSet(kPropRotateCenterY));
  Ref<DependencyObject> named = Adopt(root->DependencyObject::FindName("r"));
  EXPECT_EQ(named.Get(), rotate);

  Ref<QulTransform> last = transformOf("last");
  // Two transforms were written into one slot; the later one, the skew, is what remains.
  EXPECT_NE(dynamic_cast<QulSkewTransform*>(last.Get()), nullptr);

  Ref<QulTransform> g = transformOf("grouped");
  auto* group = dynamic_cast<QulTransformGroup*>(g.Get());
  ASSERT_NE(group, nullptr);
  // The four are the scale, the translation by 10, the perspective and the matrix.
  EXPECT_EQ(group->GetChildCount(), 4);  // the nested group and the unknown name build nothing
  QulMatrix m = Of(group);
  DPOINT p = Map(m, {1, 1});
  // (1, 1) is scaled to (2, 1), moved to (12, 1), left alone by the untilted perspective and
  // shifted by M32 to (12, 4). Had the nested group counted, x would have been 99 larger.
  EXPECT_DOUBLE_EQ(p.x, 12);
  EXPECT_DOUBLE_EQ(p.y, 4);
}

}  // namespace
}  // namespace uiwin
