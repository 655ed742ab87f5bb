// The element base: property table, tree and names, routing and hit testing, markup attributes,
// inherited flags, triggers, templates and render transforms.

#include <cmath>
#include <cstring>

#include "foundation/XmlParser.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/QulTransform.h"
#include "ui/core/Templates.h"
#include "ui/core/Triggers.h"
#include "ui/window/ElementListNode.h"
#include "ui/window/ToolTips.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

using ElementTest = UiWindowTest;

// A transform with a fixed matrix (the animation library makes the real ones).
class FixedTransform : public QulTransform {
 public:
  explicit FixedTransform(const QulMatrix& m) : m_(m) {}
  int boxes = 0;

 protected:
  void ComputeMatrix(QulMatrix* out) override {
    ++boxes;
    *out = m_;
  }

 private:
  QulMatrix m_;
};

QulMatrix ScaleMatrix(double s) {
  QulMatrix m;
  m.m[0] = m.m[4] = s;
  return m;
}

TEST_F(ElementTest, PropertyTableNamesAndDefaults) {
  auto e = Own<Element>();
  EXPECT_EQ(e->GetPropertyId("LayoutMothed"), 0x20005u);
  EXPECT_EQ(e->GetPropertyId("LayoutMethod"), 0u);
  EXPECT_EQ(e->GetPropertyId("width"), 0u);
  EXPECT_EQ(e->GetPropertyId("Tips"), 0x2002fu);
  EXPECT_EQ(e->GetHorizontalAlignment(), 1u);
  EXPECT_EQ(e->GetVerticalAlignment(), 1u);
  EXPECT_EQ(e->GetFontWeight(), 4u);
  EXPECT_EQ(e->GetTextWrapping(), 1u);
  EXPECT_EQ(e->GetVisible(), 1);
  EXPECT_EQ(e->GetFocusable(), 0);
  EXPECT_EQ(e->GetMaxWidth(), 0);
  EXPECT_EQ(e->GetStateFlags().Bits() & 0x1FFFFFFu, kStateInitial);
  e->SetShadowOpacity(1.5);
  EXPECT_EQ(e->IsSet(kPropShadowOpacity), 0);
  e->SetShadowOpacity(0.25);
  EXPECT_EQ(e->GetShadowOpacity(), 0.25);
  EXPECT_EQ(e->HasShadow(), 1);
  EXPECT_EQ(e->HasGlow(), 0);
}

TEST_F(ElementTest, InsertChildIndexRulesAndOwnership) {
  auto parent = Own<Element>();
  auto c1 = Own<Element>(), c2 = Own<Element>(), c3 = Own<Element>();
  EXPECT_EQ(parent->InsertChild(0, c1.Get()), 1);  // index 0 of an empty list appends
  EXPECT_EQ(parent->InsertChild(1, c2.Get()), 1);  // index == count appends
  EXPECT_EQ(parent->InsertChild(3, c3.Get()), 0);  // count + 1 is refused
  EXPECT_EQ(parent->InsertChild(-2, c3.Get()), 0);
  EXPECT_EQ(c3->GetParent(), nullptr);
  EXPECT_EQ(parent->InsertChild(0, c3.Get()), 1);  // before the first
  EXPECT_EQ(parent->GetChildAt(0), c3.Get());
  auto other = Own<Element>();
  EXPECT_EQ(other->InsertChild(-1, c1.Get()), 0);  // already has a parent
  EXPECT_EQ(parent->RemoveChild(other.Get()), 0);
  EXPECT_EQ(parent->RemoveChild(c1.Get()), 1);
  EXPECT_EQ(c1->GetParent(), nullptr);
  Element* taken = parent->RemoveChildAt(0);
  EXPECT_EQ(taken, c3.Get());
  taken->Release();
  EXPECT_EQ(parent->RemoveChildAt(5), nullptr);
  Object::Dispose(parent.Detach());
  EXPECT_EQ(c2->GetParent(), nullptr);  // the disposed parent let go of its child
}

// A child taken out of the tree waits on the binding-resolve queue; disposing it and dropping every
// other reference before the next update pass must leave the queue's own reference working.
TEST_F(ElementTest, RemovedChildDisposedBeforeBindingResolveStaysAlive) {
  ElementUpdateQueues* q = app->GetElementUpdateQueues();
  q->RunUpdatePass();
  auto parent = Own<Element>();
  auto* child = new Element;
  ASSERT_EQ(parent->InsertChild(-1, child), 1);
  child->Release();  // the parent holds the only reference now
  child->AddRef();
  EXPECT_EQ(parent->RemoveChild(child), 1);
  EXPECT_EQ(q->GetBindingResolveCount(), 1u);
  Object::Dispose(child);
  q->RunUpdatePass();
  EXPECT_EQ(q->GetBindingResolveCount(), 0u);
}

TEST_F(ElementTest, FindNameAndCommonAncestor) {
  auto root = Own<Element>();
  auto left = Own<Element>(), right = Own<Element>(), deep = Own<Element>(), twin = Own<Element>();
  root->SetName("root");
  left->SetName("twin");
  deep->SetName("deep");
  twin->SetName("twin");
  root->InsertChild(-1, left.Get());
  left->InsertChild(-1, deep.Get());
  root->InsertChild(-1, right.Get());
  right->InsertChild(-1, twin.Get());
  auto back = Own<Element>();
  back->SetName("back");
  root->SetBackObject(back.Get());

  Element* found = nullptr;
  ASSERT_EQ(root->FindName("root", &found), 1);
  EXPECT_EQ(found, root.Get());
  found->Release();
  ASSERT_EQ(root->FindName("twin", &found), 1);
  EXPECT_EQ(found, left.Get());  // the earlier sibling's subtree wins
  found->Release();
  EXPECT_EQ(root->FindName("back", &found), 0);  // the back object is not searched
  EXPECT_EQ(root->FindName("Deep", &found), 0);  // exact comparison

  Ref<Element> common = Adopt(Element::FindCommonAncestor(deep.Get(), twin.Get()));
  EXPECT_EQ(common.Get(), root.Get());
  common = Adopt(Element::FindCommonAncestor(left.Get(), deep.Get()));
  EXPECT_EQ(common.Get(), left.Get());
  auto stranger = Own<Element>();
  common = Adopt(Element::FindCommonAncestor(deep.Get(), stranger.Get()));
  EXPECT_EQ(common.Get(), nullptr);
  EXPECT_EQ(Element::IsAncestorOf(root.Get(), deep.Get()), 1);
  EXPECT_EQ(Element::IsAncestorOf(deep.Get(), deep.Get()), 0);
  Object::Dispose(root.Detach());
}

// Records the route: instance handlers and class handlers in call order.
class RouteElement : public Element {
 public:
  RouteElement(std::vector<std::string>* log, const char* name) : log_(log) { SetName(name); }
  void OnKeyDown(EventArgs*) override { log_->push_back(std::string(GetName()) + ":OnKeyDown"); }
  void OnSysKeyDown(EventArgs*) override { log_->push_back(std::string(GetName()) + ":OnSysKeyDown"); }
  void OnEventHandled(EventArgs*) override { log_->push_back(std::string(GetName()) + ":OnEventHandled"); }

 private:
  std::vector<std::string>* log_;
};

TEST_F(ElementTest, RoutingBubblesInstanceHandlersBeforeClassHandlersAndStopsWhenHandled) {
  std::vector<std::string> log;
  auto parent = Own<RouteElement>(&log, "p");
  auto child = Own<RouteElement>(&log, "c");
  parent->InsertChild(-1, child.Get());
  static std::vector<std::string>* sink = nullptr;
  sink = &log;
  static bool handle;
  handle = false;  // a repeated run starts over
  child->AddHandler(kEventKeyDown, child.Get(), [](Object*, EventManager*, EventArgs* a) {
    sink->push_back("c:handler");
    if (handle) a->SetHandled(1);
  });
  auto args = Own<KeyEventArgs>(kEventKeyDown, child.Get(), 'A', 1);
  child->RaiseRoutedEvent(args.Get());
  EXPECT_EQ(log, (std::vector<std::string>{"c:handler", "c:OnKeyDown", "c:OnSysKeyDown", "p:OnKeyDown",
                                           "p:OnSysKeyDown"}));
  Ref<Object> source = Adopt(args->GetSource());
  EXPECT_EQ(source.Get(), parent.Get());
  Ref<Object> original = Adopt(args->GetOriginalSource());
  EXPECT_EQ(original.Get(), child.Get());

  log.clear();
  handle = true;
  auto again = Own<KeyEventArgs>(kEventKeyDown, child.Get(), 'A', 1);
  child->RaiseRoutedEvent(again.Get());
  EXPECT_EQ(log, (std::vector<std::string>{"c:handler", "c:OnEventHandled"}));
  Object::Dispose(parent.Detach());
}

TEST_F(ElementTest, HitTestRules) {
  Window* w = NewWindow();
  auto root = Own<OverlayPanel<>>();
  auto back = Own<Element>(), front = Own<Element>(), inner = Own<Element>();
  auto ghost = Own<OverlayPanel<>>();
  PlaceAt(back.Get(), 10, 10, 100, 100);
  PlaceAt(front.Get(), 50, 50, 100, 100);  // overlaps back, drawn later
  PlaceAt(ghost.Get(), 200, 10, 100, 100);
  PlaceAt(inner.Get(), 0, 0, 100, 100);
  ghost->SetHitTestVisible(0);  // its children can be hit, it cannot
  root->InsertChild(-1, back.Get());
  root->InsertChild(-1, front.Get());
  root->InsertChild(-1, ghost.Get());
  ghost->InsertChild(-1, inner.Get());
  w->SetContent(root.Get(), 1);
  Settle();
  ASSERT_EQ(inner->GetActualX(), 200);  // the overlay gives inner ghost's rectangle

  auto hitAt = [&](double x, double y) -> Element* {
    Element* e = nullptr;
    w->HitTest({x, y}, &e);
    if (e) e->Release();
    return e;
  };
  struct Case {
    double x, y;
    Element* expected;
  } cases[] = {
      {20, 20, back.Get()},     {60, 60, front.Get()},  // the later child wins
      {149.9, 60, front.Get()}, {150, 60, root.Get()},  // the right edge is outside
      {250, 50, inner.Get()},   {399, 299, root.Get()},
  };
  for (const auto& c : cases) EXPECT_EQ(hitAt(c.x, c.y), c.expected) << c.x << "," << c.y;
  inner->SetHitTestVisible(0);
  EXPECT_EQ(hitAt(250, 50), root.Get());  // ghost itself is never hit
  ghost->SetHitTestVisibleForSub(0);
  inner->SetHitTestVisible(1);
  Element* out = nullptr;
  EXPECT_EQ(inner->HitTest({250, 50}, &out), 0);  // an ancestor refuses its children

  // Hit alpha on an ancestor: a translucent background is not a hit.
  root->SetHitAlpha(128);
  back->SetBkColor(0x7F000000);
  front->SetBkColor(0xFF000000);
  EXPECT_EQ(hitAt(20, 20), nullptr);  // neither back (0x7F) nor root (alpha 0) reaches 128
  EXPECT_EQ(hitAt(60, 60), front.Get());
}

TEST_F(ElementTest, SingularTransformsMakeAnElementUnhittableWithoutInfinities) {
  Window* w = NewWindow();
  auto root = Own<OverlayPanel<>>();
  auto child = Own<OverlayPanel<>>();
  auto grand = Own<Element>();
  PlaceAt(child.Get(), 10, 10, 100, 100);
  root->InsertChild(-1, child.Get());
  child->InsertChild(-1, grand.Get());
  w->SetContent(root.Get(), 1);
  Settle();

  // Scale 0: singular. The element is not hit; its descendant keeps its own (also singular) matrix.
  auto zero = Own<FixedTransform>(ScaleMatrix(0));
  child->SetRenderTransform(zero.Get());
  Settle();
  ASSERT_NE(child->GetWindowMatrix(), nullptr);
  Element* hit = nullptr;
  w->HitTest({50, 50}, &hit);
  EXPECT_EQ(hit, root.Get());
  if (hit) hit->Release();

  // A projective matrix whose w is 0 at the point: the point has no image, nothing non-finite escapes.
  QulMatrix projective;
  projective.m[2] = 1.0 / 50;  // w = x / 50 + y m23 + 1 ... = 0 at x = -50
  projective.m[8] = 1;
  DPOINT out{7, 7};
  EXPECT_FALSE(projective.TransformPoint(&out, {-50, 0}));
  EXPECT_EQ(out.x, 7);
  bool ok = true;
  QulMatrix singular = ScaleMatrix(0);
  EXPECT_EQ(singular.InvertInPlace(), 0);

  // A transform that yields infinities is kept as singular, never as an infinite matrix.
  QulMatrix infinite = ScaleMatrix(1);
  infinite.m[6] = INFINITY;
  auto inf = Own<FixedTransform>(infinite);
  child->SetRenderTransform(inf.Get());
  Settle();
  ASSERT_NE(child->GetWindowMatrix(), nullptr);
  EXPECT_TRUE(child->GetWindowMatrix()->IsFinite());
  DPOINT local = child->WindowToLocalChecked({50, 50}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(std::isfinite(local.x));
}

TEST_F(ElementTest, RenderTransformActsAboutTheLayoutPositionAndOriginBox) {
  Window* w = NewWindow();
  auto root = Own<OverlayPanel<>>();
  auto child = Own<Element>();
  PlaceAt(child.Get(), 100, 50, 40, 20);
  root->InsertChild(-1, child.Get());
  w->SetContent(root.Get(), 1);
  Settle();
  auto twice = Own<FixedTransform>(ScaleMatrix(2));
  child->SetRenderTransform(twice.Get());
  const DPOINT origin{0.5, 0.5};
  child->SetRenderTransformOrigin(&origin);
  Settle();
  EXPECT_EQ(twice->GetRefX(), 0.5);
  EXPECT_EQ(twice->GetRefWidth(), 40);
  // Scaled by 2 about (100, 50): the layout point (110, 55) lands on (120, 60).
  const DPOINT p = child->LocalToWindow({110, 55});
  EXPECT_DOUBLE_EQ(p.x, 120);
  EXPECT_DOUBLE_EQ(p.y, 60);
  // RenderTransformForSub changes the descendants' matrices, not the element's own.
  auto sub = Own<FixedTransform>(ScaleMatrix(3));
  root->SetRenderTransformForSub(sub.Get());
  Settle();
  EXPECT_EQ(root->GetWindowMatrix(), nullptr);
  EXPECT_NE(child->GetWindowMatrix(), nullptr);
  // At display scale 1.5 an untransformed element's matrix is a pure scale.
  root->SetRenderTransformForSub(nullptr);
  app->SetOption(kOptionUnitScale, 0);
  app->GetRenderThread().SetScale(1.5, 1.5);
  root->InvalidateRenderTree();
  Settle();
  ASSERT_NE(root->GetWindowMatrix(), nullptr);
  EXPECT_EQ(root->GetWindowMatrix()->m[0], 1.5);
  EXPECT_EQ(root->GetWindowMatrix()->m[6], 0);
}

TEST_F(ElementTest, MatrixHelpers) {
  QulMatrix m;
  m.SetScaleTranslate(2, 2, 1, 1);
  DPOINT p{0, 0};
  ASSERT_TRUE(m.TransformPoint(&p, {1, 1}));
  EXPECT_EQ(p.x, 1);
  ASSERT_TRUE(m.TransformPoint(&p, {2, 2}));
  EXPECT_EQ(p.x, 3);
  QulMatrix inverse = m;
  ASSERT_EQ(inverse.InvertInPlace(), 1);
  ASSERT_TRUE(inverse.TransformPoint(&p, {3, 3}));
  EXPECT_DOUBLE_EQ(p.x, 2);
  QulMatrix projective;
  projective.m[5] = 1;  // w = y + 1
  ASSERT_TRUE(projective.TransformPoint(&p, {4, 1}));
  EXPECT_EQ(p.x, 2);  // divided by w
}

TEST_F(ElementTest, MarkupAttributesAndParseValue) {
  const char* xml =
      "<Element id=\"box\" LayoutMethod=\"vertical\" Width=\"120\" Height=\"\" Foreground=\"#FF0000FF\" "
      "BkColor=\"255\" HorizontalAlignment=\"Tail\" FontWeight=\"bold\" Shadow.Opacity=\"-0.5\" "
      "UseMergeCache=\"TRUE\" HitedAlpha=\"64\" Margin=\"1,2,3,4\" Visible=\"false\" Tips=\"hello\"/>";
  MyApp::CMBXmlParser parser;
  ASSERT_EQ(parser.LoadXml(xml), 0);
  MarkupLoader loader;
  loader.SetCurrentNode(parser.GetRoot());
  auto e = Own<Element>();
  EXPECT_EQ(e->LoadFromMarkup(&loader), 1);
  EXPECT_STREQ(e->GetName(), "box");
  EXPECT_EQ(e->GetLayoutMethod(), 1u);
  EXPECT_EQ(e->GetWidth(), 120);
  EXPECT_EQ(e->IsSet(kPropHeight), 0);
  EXPECT_EQ(e->GetForeground(), 0xFF0000FFu);
  EXPECT_EQ(e->GetBkColor(), 255u);
  EXPECT_EQ(e->GetHorizontalAlignment(), kAlignTail);
  EXPECT_EQ(e->GetFontWeight(), 7u);
  EXPECT_EQ(e->GetShadowOpacity(), 1);
  EXPECT_TRUE(e->GetStateFlags().Test(kStateUseMergeCache));
  EXPECT_EQ(e->GetHitAlpha(), 64);
  DRect m{};
  e->GetMargin(&m);
  EXPECT_EQ(m.right, 3);
  EXPECT_EQ(e->GetVisible(), 0);
  wchar_t tips[4];
  EXPECT_EQ(e->GetTips(tips, 4), 3);
  EXPECT_STREQ(tips, L"hel");

  QulValue* v = nullptr;
  ASSERT_EQ(e->ParseValue("FontWeight", L"bold", &v), 1);
  uint32_t weight = 0;
  v->GetDword(&weight);
  EXPECT_EQ(weight, 7u);
  v->Release();
  EXPECT_EQ(e->ParseValue("HorizontalAlignment", L"Left", &v), 0);  // a dock word, not an alignment
  EXPECT_EQ(e->ParseValue("Nope", L"1", &v), 0);
  ASSERT_EQ(e->ParseValue("Width", L"12.5", &v), 1);
  double width = 0;
  v->GetDouble(&width);
  EXPECT_EQ(width, 12.5);
  v->Release();
}

TEST_F(ElementTest, EventNamesAndFontDescription) {
  EXPECT_EQ(GetElementEventIdByName("doubleclicked"), kEventDoubleClicked);
  EXPECT_EQ(GetElementEventIdByName("TouchMove"), 0u);
  EXPECT_EQ(GetElementEventIdByName("IMEChar"), kEventIMEChar);
  auto e = Own<Element>();
  e->SetFontFamily(L"Arial Unicode Extended Family Name Longer Than 31");
  e->SetFontWeight(10);
  e->SetFontSize(-13);
  FontDescription f;
  ASSERT_EQ(e->GetFontDescription(&f), 1);
  EXPECT_EQ(f.weight, 400);
  EXPECT_EQ(f.height, -13);
  EXPECT_EQ(f.charSet, 1);
  EXPECT_EQ(std::wcslen(f.faceName), 31u);
}

TEST_F(ElementTest, InheritedVisibilityFlowsDownOneLevelPerNotification) {
  Window* w = NewWindow();
  auto panel = Own<OverlayPanel<>>();
  auto child = Own<Element>(), hidden = Own<Element>();
  hidden->SetVisible(0);
  panel->InsertChild(-1, child.Get());
  panel->InsertChild(-1, hidden.Get());
  w->SetContent(panel.Get(), 1);
  Settle();
  EXPECT_EQ(hidden->IsVisible(), 0);
  EXPECT_EQ(child->IsVisible(), 1);
  panel->SetVisible(0);
  Settle();
  EXPECT_EQ(panel->IsVisible(), 0);
  EXPECT_EQ(child->IsVisible(), 0);
  panel->SetVisible(1);
  Settle();
  EXPECT_EQ(child->IsVisible(), 1);
  EXPECT_EQ(hidden->IsVisible(), 0);  // its own Visible still says no
}

TEST_F(ElementTest, WidthChangeQueuesMeasureOfElementAndParentPaddingNothing) {
  Window* w = NewWindow();
  auto panel = Own<OverlayPanel<>>();
  auto child = Own<Element>();
  panel->InsertChild(-1, child.Get());
  w->SetContent(panel.Get(), 1);
  Settle();
  ElementUpdateQueues* q = app->GetElementUpdateQueues();
  child->SetPadding({1, 1, 1, 1});
  q->ServeOne();  // the notification
  EXPECT_EQ(q->GetQueueLength(kQueueMeasure), 0u);
  child->SetWidth(50);
  q->ServeOne();
  EXPECT_EQ(q->GetQueueLength(kQueueMeasure), 2u);  // the element and its parent
  const int repaintsBefore = w->GetRepaintCount();
  Settle();
  EXPECT_GT(w->GetRepaintCount(), repaintsBefore);
  EXPECT_EQ(child->GetActualWidth(), 50);
}

TEST_F(ElementTest, TriggerCollectionSetterKeepsTheSameCollection) {
  auto e = Own<Element>();
  auto triggers = Own<Triggers>();
  auto trigger = Own<EventTrigger>();
  triggers->Add(trigger.Get());
  e->SetTriggers(triggers.Get());
  const int32_t count = triggers->GetRefCount();
  e->SetTriggers(triggers.Get());  // the same collection again: nothing released first
  EXPECT_EQ(triggers->GetRefCount(), count);
  EXPECT_TRUE(triggers->IsAlive());
  EXPECT_EQ(triggers->GetCount(), 1);
  Ref<Triggers> got = Adopt(e->GetTriggers());
  EXPECT_EQ(got.Get(), triggers.Get());
  Object::Dispose(e.Detach());
}

TEST_F(ElementTest, ControlTemplateInstantiatesChildrenThatFollowTheElement) {
  Window* w = NewWindow();
  auto host = Own<OverlayPanel<>>();
  auto tmpl = Own<ControlTemplate>();
  auto content = Own<Element>();
  content->SetName("part");
  tmpl->SetContent(content.Get());
  w->SetContent(host.Get(), 1);
  host->SetForeground(0xFF112233);
  ASSERT_EQ(host->ApplyTemplate(tmpl.Get()), 1);
  host->ConnectTemplateBindings();
  Settle();
  ASSERT_EQ(host->GetChildCount(), 1);
  Element* part = host->GetChildAt(0);
  EXPECT_STREQ(part->GetName(), "part");
  EXPECT_NE(part, content.Get());
  EXPECT_EQ(part->GetForeground(), 0xFF112233u);
  Ref<DependencyObject> tp = Adopt(host->GetTemplatedParent());
  EXPECT_EQ(tp.Get(), host.Get());
  host->SetForeground(0xFF445566);
  Settle();
  EXPECT_EQ(part->GetForeground(), 0xFF445566u);
  // Applying it again replaces the instance (a fresh copy of the template's content: the old one's
  // name change is not on it; its address may be reused once the old one is freed); a non-template
  // removes it.
  part->SetName("replaced");
  ASSERT_EQ(host->ApplyTemplate(tmpl.Get()), 1);
  ASSERT_EQ(host->GetChildCount(), 1);
  EXPECT_STREQ(host->GetChildAt(0)->GetName(), "part");
  EXPECT_EQ(host->ApplyTemplate(content.Get()), 0);
  EXPECT_EQ(host->GetChildCount(), 0);
}

TEST_F(ElementTest, SetShownOffEndsTheHoverOfADescendant) {
  Window* w = NewWindow();
  auto panel = Own<OverlayPanel<>>();
  auto child = Own<Element>();
  panel->InsertChild(-1, child.Get());
  w->SetContent(panel.Get(), 1);
  Settle();
  app->SetMouseOverElement(child.Get());
  EXPECT_TRUE(child->IsMouseOver());
  EXPECT_TRUE(panel->IsMouseOver());
  panel->SetShown(0);
  EXPECT_EQ(app->GetMouseOverElement(), nullptr);
  EXPECT_FALSE(child->IsMouseOver());
  Element* hit = nullptr;
  EXPECT_EQ(w->HitTest({10, 10}, &hit), 0);
}

TEST_F(ElementTest, ToolTipFollowsTheDirectHover) {
  auto e = Own<Element>();
  e->SetTips(L"tip");
  e->SetMouseOverState(true, true);
  app->GetElementUpdateQueues()->RunPropertyPasses();
  ASSERT_NE(e->GetToolTip(), nullptr);
  EXPECT_TRUE(e->GetToolTip()->IsTipShown());
  e->SetMouseOverState(false, false);
  app->GetElementUpdateQueues()->RunPropertyPasses();
  EXPECT_FALSE(e->GetToolTip()->IsTipShown());
  auto quiet = Own<Element>();
  quiet->SetMouseOverState(true, true);
  app->GetElementUpdateQueues()->RunPropertyPasses();
  EXPECT_EQ(quiet->GetToolTip(), nullptr);
  Object::Dispose(e.Detach());
}

// The show delay, the auto-hide and the hide run through the process-wide manager; without one the
// callbacks only clear the show-delay timer.
TEST_F(ElementTest, ToolTipTimersDriveTheCurrentManager) {
  StartToolTipShowTimer(400);
  EXPECT_NE(GetToolTipShowTimer(), 0u);
  ToolTipShowTimerProc(nullptr, 0, 0, 0);
  EXPECT_EQ(GetToolTipShowTimer(), 0u);
  ToolTipAutoHideTimerProc(nullptr, 0, 0, 0);
  ToolTipHideTimerProc(nullptr, 0, 0, 0);
  EXPECT_EQ(GetCurrentToolTips(), nullptr);

  // A tip without an owner is never prepared.
  auto tip = Own<ToolTips>();
  tip->Popup();
  EXPECT_EQ(GetCurrentToolTips(), nullptr);
  auto owner = Own<Element>();
  tip->SetOwner(owner.Get());
  tip->SetShowDelay(300);
  tip->Popup();
  EXPECT_EQ(GetCurrentToolTips(), tip.Get());
  EXPECT_FALSE(tip->IsTipShown());
  EXPECT_NE(GetToolTipShowTimer(), 0u);
  ToolTipShowTimerProc(nullptr, 0, 0, 0);
  EXPECT_TRUE(tip->IsTipShown());
  EXPECT_EQ(GetToolTipShowTimer(), 0u);
  EXPECT_NE(GetToolTipAutoHideTimer(), 0u);
  ToolTipAutoHideTimerProc(nullptr, 0, 0, 0);
  EXPECT_FALSE(tip->IsTipShown());
  EXPECT_EQ(GetToolTipAutoHideTimer(), 0u);
  EXPECT_EQ(GetCurrentToolTips(), nullptr);

  // A manager disposed while current stops its timers and is let go.
  tip->Popup();
  Object::Dispose(tip.Detach());
  EXPECT_EQ(GetCurrentToolTips(), nullptr);
  EXPECT_EQ(GetToolTipShowTimer(), 0u);
}

// A list node clears its element on release even while others hold it, and releases it only once.
TEST_F(ElementTest, ElementListNodeReleasesItsElementOnce) {
  ElementListNode empty, node;
  EXPECT_EQ(InitElementListNode(&empty, nullptr, 3, nullptr), &empty);
  EXPECT_EQ(empty.element, nullptr);
  empty.ReleaseElement();
  auto e = Make<Element>();
  const int32_t before = e->GetRefCount();
  EXPECT_EQ(InitElementListNode(&node, e.Get(), 7, &empty), &node);
  EXPECT_EQ(node.index, 7);
  EXPECT_EQ(node.next, &empty);
  EXPECT_EQ(e->GetRefCount(), before + 1);
  node.ReleaseElement();
  EXPECT_EQ(node.element, nullptr);
  EXPECT_FALSE(e->IsAlive());
  const int32_t cleared = e->GetRefCount();
  EXPECT_GE(cleared, 1);
  node.ReleaseElement();  // nothing left to release
  EXPECT_EQ(e->GetRefCount(), cleared);
}

}  // namespace
}  // namespace uiwin
