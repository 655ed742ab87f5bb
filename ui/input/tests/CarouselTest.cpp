// The carousel headless on the software device, with injected input and clock: the curves and the
// effect elements' numbers, the layers' placement and drawing order, the presenter's size and range,
// keys, wheel, drags, flicks and clicks moving the target with the motion on the frame clock, the
// customiser's binding, data changes under the visible items, and the reflections on the screen.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "foundation/AppAutoPtr.h"
#include "foundation/UnknownImp.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/controls/ScrollBar.h"
#include "ui/input/carousel/Turner.h"
#include "ui/input/carousel/TurnerAux.h"
#include "ui/input/carousel/TurnerEffects.h"
#include "ui/input/carousel/TurnerPresenter.h"
#include "ui/input/panels/DockPanel.h"
#include "ui/input/tests/CarouselPlates.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

constexpr int32_t kScreenWidth = 560;
constexpr int32_t kScreenHeight = 300;

struct EventLog : Object {
  std::vector<std::pair<EventId, int32_t>> events;
  int Count(EventId id) const {
    int n = 0;
    for (const auto& e : events) n += e.first == id ? 1 : 0;
    return n;
  }
};

void Record(Object* listener, EventManager*, EventArgs* args) {
  auto* log = static_cast<EventLog*>(listener);
  auto* item = dynamic_cast<TurnerItemEventArgs*>(args);
  log->events.emplace_back(args->GetEventId(), item ? item->GetIndex() : -1);
}

class CarouselTest : public OnSoftwareDevice<MarkupTest> {
 protected:
  void Open(int32_t count, int32_t width = kScreenWidth, int32_t height = kScreenHeight,
            void (*prepare)(Element*) = nullptr, const char* text = nullptr) {
    Element* raw = nullptr;
    MarkupFileLoader loader;
    if (text)
      ASSERT_EQ(loader.LoadElementFile(L"/tmp/carousel-inline.xml", &raw, text), 1) << loader.GetError();
    else
      ASSERT_EQ(loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("carousel.xml")), &raw), 1)
          << loader.GetError();
    if (prepare) prepare(raw);
    window = NewWindow(width, height);
    window->SetContent(raw, 1);
    root = raw;
    raw->Release();
    turner = dynamic_cast<Turner*>(Named(root, "turner"));
    ASSERT_NE(turner, nullptr);
    items = new Items(count);
    plates = new Plates;
    turner->SetItemCustomizer(plates.Get());
    turner->SetDataSource(items.Get());
    for (EventId id : {kEventTurnerItemActivated, kEventTurnerScrollStarted, kEventTurnerScrollFinished,
                       kEventTurnerScrolling})
      turner->AddHandler(id, log.Get(), &Record);
    DrawFrames(app);
  }
  void TearDown() override {
    if (turner)
      for (EventId id : {kEventTurnerItemActivated, kEventTurnerScrollStarted, kEventTurnerScrollFinished,
                         kEventTurnerScrolling})
        turner->RemoveHandler(id, log.Get(), &Record);
    MarkupTest::TearDown();
  }
  // Frames of 1/30 s on the clock until the motion ends (at most two seconds).
  void RunMotion(int maxTicks = 60) {
    for (int i = 0; i < maxTicks && turner->IsAnimating(); ++i) {
      clock.Advance(33);
      app->TickClocks();
    }
    DrawFrames(app);
  }
  TurnerPresenter* Presenter() const { return turner->GetPresenter(); }
  // The item index the element of the main layer's child `child` shows.
  int32_t ItemOfMainChild(int32_t child) const {
    TurnerAux* layer = Presenter()->GetMainLayer();
    auto* effect = dynamic_cast<TurnerPreElement*>(layer->GetChildAt(child));
    for (int32_t s = 0; effect && s < Presenter()->GetItemElementCount(); ++s)
      if (Presenter()->GetItemElement(s) == effect->GetFirstElement())
        return Presenter()->GetFirstIndex() + s;
    return -1;
  }
  // The effect element of the given layer drawing item `index`.
  TurnerPreElement* EffectOf(TurnerAux* layer, int32_t index) const {
    Element* item = Presenter()->GetItemElement(index - Presenter()->GetFirstIndex());
    for (int32_t i = 0; item && i < layer->GetChildCount(); ++i)
      if (auto* e = dynamic_cast<TurnerPreElement*>(layer->GetChildAt(i)); e && e->GetFirstElement() == item)
        return e;
    return nullptr;
  }
  static TurnerPlacement* PlacementOf(Element* e) {
    Ref<QulTransform> t = Adopt(e->GetRenderTransform());
    return dynamic_cast<TurnerPlacement*>(t.Get());
  }
  void Touch(EventId id, double x, double y) {
    TouchEventArgs args(id, turner, {x, y}, -1, 0);
    if (id == kEventTouchDown) turner->OnTouchDown(&args);
    if (id == kEventTouchMove) turner->OnTouchMove(&args);
    if (id == kEventTouchUp) turner->OnTouchUp(&args);
  }
  const double centreX = kScreenWidth / 2.0, centreY = kScreenHeight / 2.0;

  Window* window = nullptr;
  Element* root = nullptr;
  Turner* turner = nullptr;
  MyApp::CAppAutoPtr<Items> items;
  MyApp::CAppAutoPtr<Plates> plates;
  Ref<EventLog> log = Make<EventLog>();
};

TEST(CarouselCurves, PositionScaleAndEffectNumbers) {
  const struct {
    double offset, position, scale;
  } curve[] = {{0, 0, 0.9},         {0.5, 0.44, 0.85}, {-0.5, -0.44, 0.85}, {1, 0.76, 0.8},
               {-2.5, -1.45, 0.65}, {7, 2.9, 0.3},     {-9, -2.9, 0.3},     {6.5, 2.8, 0.3}};
  for (const auto& c : curve) {
    EXPECT_NEAR(TurnerPositionCurve(c.offset), c.position, 1e-12) << c.offset;
    EXPECT_NEAR(TurnerScaleCurve(c.offset), c.scale, 1e-12) << c.offset;
    if (std::fabs(c.offset) <= 7) {
      EXPECT_NEAR(TurnerPositionCurveInverse(c.position), c.offset, 1e-12);
    }
  }
  EXPECT_DOUBLE_EQ(TurnerPositionCurveInverse(5.0), 7.0);  // beyond the table: its last offset
  EXPECT_DOUBLE_EQ(TurnerPositionCurveInverse(-5.0), -7.0);

  // The edge mask: transparent over e1 of the band's width of 2 on each side, opaque from e2.
  const struct {
    int32_t slots;
    double e1, e2;
  } edges[] = {{5, 0, 0.05}, {6, 0.196, 0.784}, {11, 0.0617, 0.2469}, {15, 0, 0}, {21, 0, 0}};
  for (const auto& e : edges) {
    Owned<TurnerMask> mask(new TurnerMask);
    mask->SetSlotCount(e.slots);
    double e1 = -1, e2 = -1;
    mask->GetEdges(&e1, &e2);
    EXPECT_NEAR(e1, e.e1, 5e-4) << e.slots;
    EXPECT_NEAR(e2, e.e2, 5e-4) << e.slots;
  }
  Owned<TurnerMask> mask(new TurnerMask);
  mask->SetSlotCount(11);
  EXPECT_EQ(mask->AlphaAt(0.01), 0);   // inside the outer 3.1 %
  EXPECT_EQ(mask->AlphaAt(0.5), 255);  // the middle
  EXPECT_EQ(mask->AlphaAt(0.99), 0);
  EXPECT_NEAR(mask->AlphaAt(0.5 * (0.0617 + 0.2469) / 2), 128, 2);  // half-way up the ramp

  // The reflection mask's gradient: direction 4 is clear at the top, the middle colour's 0x20 across the
  // middle and opaque at the bottom; direction 3 the other way up.
  Owned<TurnerAlphaLiner> liner(new TurnerAlphaLiner);
  liner->SetDirection(4);
  EXPECT_EQ(liner->AlphaAt(0), 0);
  EXPECT_EQ(liner->AlphaAt(0.5), 0x20);
  EXPECT_EQ(liner->AlphaAt(1), 255);
  liner->SetDirection(3);
  EXPECT_EQ(liner->AlphaAt(0), 255);
  EXPECT_EQ(liner->AlphaAt(1), 0);
  liner->SetDirection(7);
  EXPECT_EQ(liner->AlphaAt(0.5), 255);
}

TEST_F(CarouselTest, MarkupAttributesSetTheProperties) {
  Owned<Element> set = Load(R"(<Turner MaxNumVisible="#9" DragSpeed="2.5" PerspectiveTransform="TRUE"
                                       AspectRatio="1.5" MinNumVisible="3" ItemTemplate="plate"/>)");
  auto* t = dynamic_cast<Turner*>(set.Get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetMaxNumVisible(), 9u);
  EXPECT_DOUBLE_EQ(t->GetDragSpeed(), 2.5);
  EXPECT_EQ(t->GetPerspectiveTransform(), 1);
  EXPECT_DOUBLE_EQ(t->GetAspectRatio(), 1.5);
  EXPECT_DOUBLE_EQ(t->GetMinNumVisible(), 3.0);
  Owned<Element> plain = Load(R"(<Turner MaxNumVisible="" DragSpeed=""/>)");
  auto* d = dynamic_cast<Turner*>(plain.Get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetMaxNumVisible(), 11u);
  EXPECT_DOUBLE_EQ(d->GetDragSpeed(), 1.0);
  EXPECT_EQ(d->GetPerspectiveTransform(), 0);
  EXPECT_DOUBLE_EQ(d->GetAspectRatio(), 1.0);
  EXPECT_DOUBLE_EQ(d->GetMinNumVisible(), 1.62);
  EXPECT_EQ(GetObjectTypeId(d), 0x7Au);
  // Without a presenter the count still follows removals, and never drops below 0.
  MyApp::CAppAutoPtr<Items> three(new Items(3));
  d->SetDataSource(three.Get());
  EXPECT_EQ(d->GetItemCount(), 3);
  for (int i = 0; i < 4; ++i) d->RemoveItem(0);
  EXPECT_EQ(d->GetItemCount(), 0);
  d->InsertItem(0);
  EXPECT_EQ(d->GetItemCount(), 1);
  d->SetDataSource(nullptr);
  EXPECT_EQ(d->GetItemCount(), 0);
  // The carousel answers the touch-status query: its contacts come as plain pointer events.
  QueryTouchStatusEventArgs query(kEventQueryTouchStatus, d, {0, 0}, 1, 0);
  d->OnQueryTouchStatus(&query);
  EXPECT_EQ(query.GetStatus(), 0x80u);
  EXPECT_EQ(query.GetHandled(), 1);
}

TEST_F(CarouselTest, TransparenceIsLimitedAndDefaultsToOneOverTheSharedId) {
  Owned<TurnerGrayLiner> grey(new TurnerGrayLiner);
  EXPECT_DOUBLE_EQ(grey->GetTransparence(), 1.0);  // the id keeps the cross-fade's string row
  grey->SetTransparence(1.5);
  EXPECT_DOUBLE_EQ(grey->GetTransparence(), 1.0);
  grey->SetTransparence(-0.2);
  EXPECT_DOUBLE_EQ(grey->GetTransparence(), 0.0);
  grey->SetTransparence(0.25);
  EXPECT_EQ(grey->GetGreyByte(), 191);   // 75 % brightness
  EXPECT_EQ(grey->GetDrawAlpha(), 255);  // and full opacity
  Owned<TurnerPreElement> plain(new TurnerPreElement);
  plain->SetTransparence(0.5);
  EXPECT_EQ(plain->GetDrawAlpha(), 127);
  EXPECT_EQ(GetObjectTypeId(grey.Get()), 0x62u);
}

TEST_F(CarouselTest, PresenterShrinksItemsToFitAndRealisesTheRangeAroundTheCentre) {
  Open(20, 300, 300);
  turner->SetAspectRatio(1.0);
  turner->SetMinNumVisible(1.62);
  turner->InvalidateMeasure();
  Presenter()->InvalidateMeasure();
  DrawFrames(app);
  // 300 < 210 x 1.62: the item becomes 300 / 1.62 wide and high.
  EXPECT_NEAR(Presenter()->GetItemWidth(), 300 / 1.62, 1e-6);
  EXPECT_NEAR(Presenter()->GetZoom(), (300 / 1.62) / 210, 1e-6);
  // Position 0: (0 - 5.5 + 1) truncated is -4, so the range is [0, 7) and item 0 is in slot 0.
  EXPECT_EQ(Presenter()->GetFirstIndex(), 0);
  EXPECT_EQ(Presenter()->GetEndIndex(), 7);
  EXPECT_EQ(ItemOfMainChild(6), 0);  // drawn last of the seven

  turner->SetPosition(5);
  DrawFrames(app);
  EXPECT_EQ(Presenter()->GetFirstIndex(), 0);
  EXPECT_EQ(Presenter()->GetEndIndex(), 11);
  // The drawing order: the left items from the outside in, the right ones from the outside in, the centre.
  std::vector<int32_t> order;
  for (int32_t i = 0; i < 11; ++i) order.push_back(ItemOfMainChild(i));
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4, 10, 9, 8, 7, 6, 5}));
  // Every slot was made once, every one of the eleven bound once.
  EXPECT_EQ(Presenter()->GetItemElementCount(), 11);
  EXPECT_EQ(plates->bound.size(), 11u);
  EXPECT_EQ(plates->boundTwice, 0);
}

TEST_F(CarouselTest, LayersPlaceScaleAndDimEachItemByItsDistance) {
  Open(20);
  turner->SetPosition(5);
  DrawFrames(app);
  Presenter()->SetPosition(5.3);
  DrawFrames(app);
  const double w = Presenter()->GetItemWidth();
  ASSERT_GT(w, 0);
  const struct {
    int32_t item;
    double main, reflection;
  } cases[] = {{5, 0.15, 0.32}, {6, 0.35, 0.48}, {3, 0.63, 0.73}, {8, 0.67, 0.77}, {0, 0.93, 1.0}};
  for (const auto& c : cases) {
    const double d = c.item - 5.3;
    TurnerPreElement* m = EffectOf(Presenter()->GetMainLayer(), c.item);
    TurnerPreElement* r = EffectOf(Presenter()->GetReflectionLayer(), c.item);
    ASSERT_TRUE(m && r) << c.item;
    EXPECT_NEAR(m->GetTransparence(), c.main, 1e-9) << c.item;
    EXPECT_NEAR(r->GetTransparence(), c.reflection, 1e-9) << c.item;
    TurnerPlacement* pm = PlacementOf(m);
    TurnerPlacement* pr = PlacementOf(r);
    ASSERT_TRUE(pm && pr);
    EXPECT_NEAR(pm->GetScaleX(), TurnerScaleCurve(d), 1e-9);
    EXPECT_NEAR(pm->GetScaleY(), TurnerScaleCurve(d), 1e-9);
    EXPECT_NEAR(pm->GetShiftX(), TurnerPositionCurve(d) * w, 1e-9);
    EXPECT_EQ(pm->GetShiftY(), 0);
    EXPECT_FALSE(pm->IsTurned());
    // The reflection: moved up by the item's height, then mirrored.
    EXPECT_NEAR(pr->GetScaleY(), -TurnerScaleCurve(d), 1e-9);
    EXPECT_NEAR(pr->GetShiftY(), -w / 0.75, 1e-6);
  }
  // The reflections' dimming comes from the alpha layer through the shadow multiply in full quality.
  ASSERT_NE(Presenter()->GetAlphaLayer(), nullptr);
  EXPECT_NE(dynamic_cast<TurnerAlphaLiner*>(EffectOf(Presenter()->GetAlphaLayer(), 5)), nullptr);
  EXPECT_NE(dynamic_cast<TurnerGrayLiner*>(EffectOf(Presenter()->GetReflectionLayer(), 5)), nullptr);

  // Perspective on the software device: each placed item is turned (and offered to the handler), with
  // the centre boost and the spacing.
  auto events = Make<EventLog>();
  turner->AddHandler(kEventTurnerPerspectiveCustom, events.Get(), &Record);
  turner->SetPerspectiveTransform(true);
  Presenter()->SetPosition(5);
  DrawFrames(app);
  TurnerPlacement* centre = PlacementOf(EffectOf(Presenter()->GetMainLayer(), 5));
  TurnerPlacement* right = PlacementOf(EffectOf(Presenter()->GetMainLayer(), 6));
  ASSERT_TRUE(centre && right);
  EXPECT_NEAR(centre->GetScaleX(), 1.1, 1e-9);
  EXPECT_NEAR(right->GetScaleX(), 0.8, 1e-9);
  EXPECT_NEAR(right->GetShiftX(), 0.76 * w * 0.86, 1e-9);
  EXPECT_GE(events->events.size(), 11u);
  ASSERT_TRUE(centre->IsTurned() && right->IsTurned());
  EXPECT_EQ(centre->GetTurnAngle(), 0);
  EXPECT_NEAR(right->GetTurnAngle(), 0.76 * 45, 1e-9);
  // The matrix turns the plane: a projective term, none at the centre.
  QulMatrix m;
  right->GetMatrix(&m);
  EXPECT_FALSE(m.IsAffine());
  centre->GetMatrix(&m);
  EXPECT_TRUE(m.IsAffine());
  turner->RemoveHandler(kEventTurnerPerspectiveCustom, events.Get(), &Record);
}

TEST_F(CarouselTest, KeysAndWheelMoveTheTargetWithinTheItems) {
  Open(12);
  const struct {
    int32_t from;
    uint32_t key;  // 0: a wheel notch of `delta`
    double delta;
    uint32_t target;
  } cases[] = {
      {5, plat::VK_RIGHT, 0, 6},
      {5, plat::VK_DOWN, 0, 6},
      {5, plat::VK_LEFT, 0, 4},
      {5, plat::VK_UP, 0, 4},
      {0, plat::VK_LEFT, 0, 0},
      {11, plat::VK_RIGHT, 0, 11},
      {5, 0, 120, 4},
      {5, 0, -120, 6},
      {5, 0, 0, 6},
      {0, 0, 120, 0},
      {11, 0, -120, 11},
  };
  for (const auto& c : cases) {
    turner->SetPosition(c.from);
    if (c.key) {
      KeyEventArgs args(kEventKeyDown, turner, c.key, 1);
      turner->OnKeyDown(&args);
      EXPECT_EQ(args.GetHandled(), 0);
    } else {
      MouseWheelEventArgs args(kEventMouseWheel, turner, {centreX, centreY}, c.delta, 0, 0);
      turner->OnMouseWheel(&args);
      EXPECT_EQ(args.GetHandled(), 1);
    }
    EXPECT_EQ(turner->GetCurrentIndex(), c.target) << c.from << " " << c.key << " " << c.delta;
    RunMotion(100);
    EXPECT_FALSE(turner->IsAnimating());
    EXPECT_DOUBLE_EQ(turner->GetPosition(), c.target);
  }
}

TEST_F(CarouselTest, TheMotionGlidesOnTheFrameClockAndReportsItsProgress) {
  Open(12);
  turner->SetPosition(2);
  log->events.clear();
  KeyEventArgs right(kEventKeyDown, turner, plat::VK_RIGHT, 1);
  turner->OnKeyDown(&right);
  turner->OnKeyDown(&right);  // retargets the running motion
  EXPECT_EQ(turner->GetCurrentIndex(), 4u);
  ASSERT_TRUE(turner->IsAnimating());
  EXPECT_EQ(log->Count(kEventTurnerScrollStarted), 1);
  clock.Advance(33);
  app->TickClocks();  // the first tick only starts the clock
  EXPECT_DOUBLE_EQ(turner->GetPosition(), 2.0);
  clock.Advance(100);
  app->TickClocks();
  // Each tick covers 1 - 2^(-6 dt) of the rest.
  EXPECT_NEAR(turner->GetPosition(), 2.0 + 2.0 * (1 - std::pow(2.0, -0.6)), 1e-9);
  EXPECT_NEAR(Presenter()->GetPosition(), turner->GetPosition(), 1e-12);
  EXPECT_EQ(log->Count(kEventTurnerScrolling), 1);
  RunMotion(200);
  EXPECT_FALSE(turner->IsAnimating());
  EXPECT_DOUBLE_EQ(turner->GetPosition(), 4.0);
  ASSERT_FALSE(log->events.empty());
  EXPECT_EQ(log->events.back(), std::make_pair(kEventTurnerScrollFinished, 4));
  EXPECT_GE(log->Count(kEventTurnerItemActivated), 1);  // while the rest is below 0.3 item
  for (const auto& e : log->events)
    if (e.first == kEventTurnerItemActivated) {
      EXPECT_EQ(e.second, 4);
    }

  // From code: no item events during the approach, but the others.
  log->events.clear();
  turner->SetCurrentIndex(9);
  RunMotion(200);
  EXPECT_DOUBLE_EQ(turner->GetPosition(), 9.0);
  EXPECT_EQ(log->Count(kEventTurnerItemActivated), 0);
  EXPECT_EQ(log->Count(kEventTurnerScrollStarted), 1);
  EXPECT_GE(log->Count(kEventTurnerScrolling), 1);
  EXPECT_EQ(log->Count(kEventTurnerScrollFinished), 1);
  turner->SetCurrentIndex(40);  // beyond the items: ignored
  EXPECT_EQ(turner->GetCurrentIndex(), 9u);
}

TEST_F(CarouselTest, DragsFollowThePointerStopOneSlotPastTheEndsAndSnap) {
  Open(12);
  turner->SetPosition(5);
  // 15 units is not yet a drag; 15.01 is.
  Touch(kEventTouchDown, centreX, centreY);
  Touch(kEventTouchMove, centreX + 15, centreY);
  EXPECT_FALSE(turner->IsDragging());
  EXPECT_DOUBLE_EQ(turner->GetPosition(), 5.0);
  Touch(kEventTouchMove, centreX + 15.01, centreY);
  EXPECT_TRUE(turner->IsDragging());
  const double w = Presenter()->GetItemWidth();
  EXPECT_NEAR(turner->GetPosition(), 5.0 - TurnerPositionCurveInverse(15.01 / w), 1e-9);
  Touch(kEventTouchMove, centreX + 1000, centreY);
  EXPECT_DOUBLE_EQ(turner->GetPosition(), -1.0);  // one slot before the first
  clock.Advance(300);                             // a pause: the release snaps
  Touch(kEventTouchUp, centreX + 1000, centreY);
  EXPECT_FALSE(turner->IsDragging());
  EXPECT_EQ(turner->GetCurrentIndex(), 0u);
  RunMotion(200);
  EXPECT_DOUBLE_EQ(turner->GetPosition(), 0.0);

  turner->SetPosition(11);
  Touch(kEventTouchDown, centreX, centreY);
  Touch(kEventTouchMove, centreX - 1000, centreY);
  EXPECT_DOUBLE_EQ(turner->GetPosition(), 12.0);  // one slot past the last
  clock.Advance(200);                             // 0.2 s is already a pause
  Touch(kEventTouchUp, centreX - 1000, centreY);
  EXPECT_EQ(turner->GetCurrentIndex(), 11u);
}

TEST_F(CarouselTest, ADragThroughTheWindowTurnsThePlates) {
  Open(12);
  turner->SetPosition(5);
  DrawFrames(app);
  const double w = Presenter()->GetItemWidth();
  MoveTo(centreX, 40);  // above the plates, on the carousel's ground
  screen.PressButton(0);
  screen.PumpEvents();
  for (int step = 1; step <= 4; ++step) {
    clock.Advance(20);
    MoveTo(centreX - 20 * step, 40);
  }
  EXPECT_TRUE(turner->IsDragging());
  EXPECT_NEAR(turner->GetPosition(), 5.0 + TurnerPositionCurveInverse(80 / w), 1e-9);
  clock.Advance(500);
  screen.ReleaseButton(0);
  screen.PumpEvents();
  EXPECT_FALSE(turner->IsDragging());
  EXPECT_EQ(turner->GetCurrentIndex(),
            static_cast<uint32_t>(std::trunc(5.5 + TurnerPositionCurveInverse(80 / w))));
  RunMotion(200);
  EXPECT_DOUBLE_EQ(turner->GetPosition(), turner->GetCurrentIndex());
}

TEST_F(CarouselTest, AQuickReleaseFlicksAndASlowOneSnapsToTheNearestItem) {
  Open(40);
  const struct {
    double dx;   // of the last move, in 10 ms
    int idleMs;  // from the last move to the release
    bool flick;
  } cases[] = {{-20, 0, true}, {-20, 150, true}, {-20, 200, false}, {20, 0, true}, {-4, 0, false}};
  for (const auto& c : cases) {
    turner->SetPosition(20);
    RunMotion();
    Touch(kEventTouchDown, centreX, centreY);
    Touch(kEventTouchMove, centreX + 4 * c.dx, centreY);
    clock.Advance(10);
    Touch(kEventTouchMove, centreX + 5 * c.dx, centreY);
    const double position = turner->GetPosition();
    clock.Advance(c.idleMs);
    Touch(kEventTouchUp, centreX + 5 * c.dx, centreY);
    const double w = Presenter()->GetItemWidth();
    const double flicked = std::trunc(std::max(0.0, position + (-c.dx) / (0.01 * w * 5)));
    const double snapped = std::trunc(position + 0.5);
    EXPECT_EQ(turner->GetCurrentIndex(), static_cast<uint32_t>(c.flick ? flicked : snapped))
        << c.dx << " " << c.idleMs;
    RunMotion(200);
  }
  // No drag speed: a flick does not move at all.
  turner->SetDragSpeed(0);
  turner->SetPosition(20);
  Touch(kEventTouchDown, centreX, centreY);
  Touch(kEventTouchMove, centreX - 80, centreY);
  clock.Advance(10);
  Touch(kEventTouchMove, centreX - 100, centreY);
  Touch(kEventTouchUp, centreX - 100, centreY);
  EXPECT_EQ(turner->GetCurrentIndex(), 20u);
}

TEST_F(CarouselTest, AClickOnASideItemActivatesItAndBringsItToTheCentre) {
  Open(12);
  turner->SetPosition(5);
  DrawFrames(app);
  log->events.clear();
  // The white bar of item 6, right of the centre item and over item 7.
  Click(395, 103);
  ASSERT_FALSE(log->events.empty());
  EXPECT_EQ(log->events.front(), std::make_pair(kEventTurnerScrollStarted, 0));
  EXPECT_EQ(log->Count(kEventTurnerItemActivated), 1);
  EXPECT_EQ(log->events.back(), std::make_pair(kEventTurnerItemActivated, 6));
  EXPECT_EQ(turner->GetCurrentIndex(), 6u);
  RunMotion(200);
  EXPECT_DOUBLE_EQ(turner->GetPosition(), 6.0);
  // A click on the ground beside the items changes nothing.
  log->events.clear();
  Click(4, 4);
  EXPECT_EQ(turner->GetCurrentIndex(), 6u);
  EXPECT_EQ(log->events.size(), 0u);
}

TEST_F(CarouselTest, ScrollingRebindsOnlyTheSlotsThatEnter) {
  Open(30);
  EXPECT_EQ(plates->bound.size(), 7u);
  for (int32_t to : {10, 14, 3, 29, 0}) {
    plates->log.clear();
    turner->SetPosition(to);
    DrawFrames(app);
    // The range starts from the untruncated first: (to - 5.5 + 1) toward zero, then 11 on.
    const int32_t raw = static_cast<int32_t>(std::trunc(to - 5.5 + 1.0));
    const int32_t end = std::min(30, raw + 11);
    std::vector<int32_t> shown;
    for (const auto& [element, index] : plates->bound) shown.push_back(index);
    std::sort(shown.begin(), shown.end());
    std::vector<int32_t> expected;
    for (int32_t i = std::max(0, static_cast<int32_t>(std::trunc(to - 5.5 + 1.0))); i < end; ++i)
      expected.push_back(i);
    EXPECT_EQ(shown, expected) << to << " " << [&] {
      std::string l;
      for (auto& x : plates->log) l += x + " ";
      return l;
    }();
    // Each element is shown where the customiser bound it.
    for (int32_t s = 0; s < Presenter()->GetItemElementCount(); ++s) {
      Element* e = Presenter()->GetItemElement(s);
      const int32_t index = Presenter()->GetFirstIndex() + s;
      if (index < end) {
        EXPECT_EQ(plates->bound[e], index);
        EXPECT_EQ(e->GetBkColor(), Plates::ColourOf(index));
      }
    }
  }
  EXPECT_EQ(plates->boundTwice, 0);
  EXPECT_EQ(Presenter()->GetItemElementCount(), 11);
  // A new template application replaces the presenter: its elements are unbound before they go.
  turner->ApplyTemplate(nullptr);
  EXPECT_TRUE(plates->bound.empty());
  turner->SetPosition(0);
  DrawFrames(app);
  EXPECT_EQ(plates->bound.size(), 7u);
  EXPECT_EQ(plates->boundTwice, 0);
}

TEST_F(CarouselTest, DataChangesKeepTheVisibleItemsInPlace) {
  Open(20);
  turner->SetPosition(10);
  DrawFrames(app);
  Element* centre = Presenter()->GetItemElement(10 - Presenter()->GetFirstIndex());
  ASSERT_NE(centre, nullptr);
  // An item inserted before the centre: the centre moves to index 11 and keeps its element.
  plates->log.clear();
  items->count = 21;
  turner->InsertItem(3);
  DrawFrames(app);
  EXPECT_EQ(turner->GetCurrentIndex(), 11u);
  EXPECT_DOUBLE_EQ(turner->GetPosition(), 11.0);
  EXPECT_EQ(Presenter()->GetItemElement(11 - Presenter()->GetFirstIndex()), centre);
  EXPECT_EQ(plates->bound[centre], 10);  // still bound to the item it showed
  // One removed after the centre: the centre stays.
  items->count = 20;
  turner->RemoveItem(14);
  DrawFrames(app);
  EXPECT_EQ(turner->GetCurrentIndex(), 11u);
  EXPECT_EQ(Presenter()->GetItemElement(11 - Presenter()->GetFirstIndex()), centre);
  EXPECT_EQ(plates->boundTwice, 0);

  // Removing the only item empties the range and hides its slot.
  Element* raw = nullptr;
  (void)raw;
  items->count = 1;
  turner->Refresh();
  DrawFrames(app);
  EXPECT_EQ(Presenter()->GetEndIndex(), 1);
  Element* only = Presenter()->GetItemElement(0);
  EXPECT_TRUE(only->GetVisible());
  items->count = 0;
  turner->RemoveItem(0);
  DrawFrames(app);
  EXPECT_EQ(turner->GetItemCount(), 0);
  EXPECT_EQ(Presenter()->GetFirstIndex(), 0);
  EXPECT_EQ(Presenter()->GetEndIndex(), 0);
  EXPECT_FALSE(only->GetVisible());
  EXPECT_EQ(plates->bound.count(only), 0u);
  // A first item again: its slot is shown and bound.
  items->count = 1;
  turner->InsertItem(0);
  DrawFrames(app);
  EXPECT_EQ(Presenter()->GetEndIndex(), 1);
  Element* again = Presenter()->GetItemElement(0);
  EXPECT_TRUE(again->GetVisible());
  EXPECT_EQ(plates->bound[again], 0);
  EXPECT_EQ(plates->boundTwice, 0);
}

// A template with the display part and the scroll bar part.
constexpr char kWithScrollBar[] = R"(<OverlayPanel BkColor="#FF101418">
  <OverlayPanel.Resources>
    <DataTemplate Key="plate"><OverlayPanel BkColor="#FF808080"/></DataTemplate>
  </OverlayPanel.Resources>
  <Turner id="turner" ItemTemplate="plate" AspectRatio="0.75" MinNumVisible="5">
    <Turner.Template>
      <ControlTemplate>
        <OverlayPanel>
          <OverlayPanel id="TurnerDisplay"/>
          <ScrollBar id="TurnerScrCtrl" LayoutMethod="Horizontal" Height="12" VerticalAlignment="Tail"/>
        </OverlayPanel>
      </ControlTemplate>
    </Turner.Template>
  </Turner>
</OverlayPanel>)";

TEST_F(CarouselTest, TheTemplatesScrollBarSpansTheItemsAndDrivesTheTarget) {
  Open(12, kScreenWidth, kScreenHeight, nullptr, kWithScrollBar);
  ScrollBar* bar = turner->GetScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(Presenter(), nullptr);
  EXPECT_EQ(Presenter()->GetParentElement(), Named(root, "TurnerDisplay"));
  const struct {
    int32_t count;
    bool visible;
    double maximum;
  } ranges[] = {{0, false, 0}, {1, false, 0}, {2, true, 1}, {12, true, 11}};
  for (const auto& r : ranges) {
    MyApp::CAppAutoPtr<Items> other(new Items(r.count));
    turner->SetDataSource(other.Get());
    turner->Refresh();  // the bar takes the new range here, not at the change of source
    EXPECT_EQ(bar->GetVisible() != 0, r.visible) << r.count;
    if (r.visible) {
      EXPECT_DOUBLE_EQ(bar->GetMinimum(), 0);
      EXPECT_DOUBLE_EQ(bar->GetMaximum(), r.maximum);
    }
  }
  turner->SetItemCustomizer(plates.Get());
  DrawFrames(app);
  // The bar's scroll moves the target; the bar is left where the user put it during the motion.
  bar->SetValue(8);
  auto scroll = Make<ScrollEventArgs>(kEventScroll, bar, 0, 8.0);
  bar->RaiseRoutedEvent(scroll.Get());
  EXPECT_EQ(scroll->GetHandled(), 1);
  EXPECT_EQ(turner->GetCurrentIndex(), 8u);
  clock.Advance(33);
  app->TickClocks();
  clock.Advance(33);
  app->TickClocks();
  EXPECT_GT(turner->GetPosition(), 0);
  EXPECT_DOUBLE_EQ(bar->GetValue(), 8);
  RunMotion(200);
  EXPECT_DOUBLE_EQ(turner->GetPosition(), 8.0);
  // After the wheel the bar follows the position.
  MouseWheelEventArgs wheel(kEventMouseWheel, turner, {centreX, centreY}, 120, 0, 0);
  turner->OnMouseWheel(&wheel);
  clock.Advance(33);
  app->TickClocks();
  clock.Advance(33);
  app->TickClocks();
  EXPECT_LT(turner->GetPosition(), 8.0);
  EXPECT_DOUBLE_EQ(bar->GetValue(), turner->GetPosition());
  RunMotion(200);
  EXPECT_DOUBLE_EQ(bar->GetValue(), 7.0);
}

TEST_F(CarouselTest, FastSkipJumpsMostOfALongWayFromCode) {
  Open(40);
  turner->SetFastSkip(true);
  turner->SetCurrentIndex(30);
  clock.Advance(33);
  app->TickClocks();
  clock.Advance(33);
  app->TickClocks();
  EXPECT_NEAR(turner->GetPosition(), 24.0, 1e-9);  // at least 0.8 of the 30 items at once
  RunMotion(200);
  EXPECT_DOUBLE_EQ(turner->GetPosition(), 30.0);
  // A wheel-driven motion glides all the way.
  turner->SetPosition(0);
  for (int i = 0; i < 5; ++i) {
    MouseWheelEventArgs wheel(kEventMouseWheel, turner, {centreX, centreY}, -120, 0, 0);
    turner->OnMouseWheel(&wheel);
  }
  clock.Advance(33);
  app->TickClocks();
  clock.Advance(33);
  app->TickClocks();
  EXPECT_LT(turner->GetPosition(), 1.0);
}

// Twenty items around item 10 (slots hold items 5..15): each change keeps the plates in view where they
// are, and the next arrange binds only the slots it marked.
TEST_F(CarouselTest, InsertsAndRemovesAroundTheCentreKeepThePlatesInView) {
  const struct {
    bool insert;
    int32_t index;
    double position;   // afterwards
    int32_t centreOf;  // the old item whose element is at the centre afterwards
  } cases[] = {
      {true, 3, 11, 10},    // before the realised range: everything shifts
      {true, 8, 11, 10},    // before the centre: the first slot's element takes the new item
      {true, 12, 10, 10},   // after the centre: the last slot's element takes it
      {false, 7, 9, 10},    // before the centre
      {false, 10, 10, 11},  // the centre itself: the next item comes to the centre
      {false, 12, 10, 10},  // after the centre
      {false, 18, 10, 10},  // after the realised range: nothing moves
  };
  for (const auto& c : cases) {
    Open(20);
    turner->SetPosition(10);
    DrawFrames(app);
    std::map<int32_t, Element*> before;
    for (int32_t i = Presenter()->GetFirstIndex(); i < Presenter()->GetEndIndex(); ++i)
      before[i] = Presenter()->GetItemElement(i - Presenter()->GetFirstIndex());
    plates->log.clear();
    if (c.insert) {
      items->count = 21;
      turner->InsertItem(c.index);
    } else {
      items->count = 19;
      turner->RemoveItem(c.index);
    }
    DrawFrames(app);
    const std::string what = (c.insert ? "insert " : "remove ") + std::to_string(c.index);
    EXPECT_DOUBLE_EQ(turner->GetPosition(), c.position) << what;
    EXPECT_EQ(turner->GetCurrentIndex(), static_cast<uint32_t>(c.position)) << what;
    const int32_t first = Presenter()->GetFirstIndex(), end = Presenter()->GetEndIndex();
    EXPECT_EQ(end - first, 11) << what;
    EXPECT_EQ(Presenter()->GetItemElement(static_cast<int32_t>(c.position) - first), before[c.centreOf])
        << what;
    // The plates in range are shown, and bound once each.
    for (int32_t s = 0; s < Presenter()->GetItemElementCount(); ++s)
      EXPECT_EQ(Presenter()->GetItemElement(s)->GetVisible() != 0, first + s < end) << what << " slot " << s;
    EXPECT_EQ(plates->bound.size(), 11u) << what;
    EXPECT_EQ(plates->boundTwice, 0) << what;
    // A change inside the range rebinds one slot, one outside none.
    int binds = 0;
    for (const auto& entry : plates->log) binds += entry[0] == 'B' ? 1 : 0;
    EXPECT_EQ(binds, c.index == 3 || c.index == 18 ? 0 : 1) << what;
  }
}

void AskForEverySlot(Element* root) {
  if (auto* t = dynamic_cast<Turner*>(FindNamed(root, "turner"))) t->SetMaxNumVisible(0xFFFFFFFFu);
}

void WithoutATemplate(Element* root) {
  if (auto* t = dynamic_cast<Turner*>(FindNamed(root, "turner"))) t->SetItemTemplate("no such template");
}

TEST_F(CarouselTest, WithoutAnItemTemplateTheSlotsShowPlaceholderPanels) {
  Open(12, kScreenWidth, kScreenHeight, &WithoutATemplate);
  ASSERT_EQ(Presenter()->GetItemElementCount(), 11);
  for (int32_t s = 0; s < 11; ++s) {
    auto* panel = dynamic_cast<DockPanel*>(Presenter()->GetItemElement(s));
    ASSERT_NE(panel, nullptr) << s;
  }
  // Each slot has a shade of its own, 0xFF000000 + 25 s; the four beyond the range at position 0 were never
  // bound and show it still.
  for (int32_t s = 7; s < 11; ++s)
    EXPECT_EQ(Presenter()->GetItemElement(s)->GetBkColor(), 0xFF000000u + 25u * static_cast<uint32_t>(s))
        << s;
}

TEST_F(CarouselTest, AnUnboundedSlotCountIsLimited) {
  Open(300, kScreenWidth, kScreenHeight, &AskForEverySlot);
  EXPECT_EQ(Presenter()->GetSlotCount(), 255u);
  EXPECT_EQ(Presenter()->GetItemElementCount(), 255);
  EXPECT_EQ(Presenter()->GetMainLayer()->GetChildCount(), 255);
}

void ForceReducedQuality(Element* root) {
  root->AddHandler(kEventElementQualitySet, root, [](Object*, EventManager*, EventArgs* args) {
    if (auto* q = dynamic_cast<ElementQualitySetArgs*>(args)) q->SetQuality(0);
  });
}

TEST_F(CarouselTest, ReducedQualityDrawsOnBlackWithoutTheAlphaLayer) {
  Open(12, kScreenWidth, kScreenHeight, &ForceReducedQuality);
  EXPECT_EQ(turner->GetQuality(), 0);
  EXPECT_EQ(turner->GetBkColor(), 0xFF000000u);
  turner->SetPosition(5);
  DrawFrames(app);
  EXPECT_EQ(Presenter()->GetAlphaLayer(), nullptr);
  TurnerPreElement* r = EffectOf(Presenter()->GetReflectionLayer(), 6);
  EXPECT_NE(dynamic_cast<TurnerGrayLinerDir*>(r), nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(r->GetTransparence(), 0.8, 1e-9);  // 0.8 + 0.1 x 0 at one item out
  const std::vector<uint8_t> px = Capture(window);
  ASSERT_EQ(px.size(), size_t{kScreenWidth} * kScreenHeight * 4);
  EXPECT_EQ(PixelAt(px, kScreenWidth, 2, 2), 0xFF000000u);
}

TEST_F(CarouselTest, ScreenShowsPlatesWithReflections) {
  Open(12);
  turner->SetPosition(5);
  DrawFrames(app);
  const std::vector<uint8_t> px = Capture(window);
  ASSERT_EQ(px.size(), size_t{kScreenWidth} * kScreenHeight * 4);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR"))
    plat::WritePng(std::string(out) + "/carousel-headless.png", kScreenWidth, kScreenHeight, px.data(),
                   kScreenWidth * 4);
  const double w = Presenter()->GetItemWidth(), h = w / 0.75;
  const int32_t bottom = static_cast<int32_t>(centreY + h * 0.9 / 2);
  // The centre plate at full brightness, its right neighbour at half (Transparence 0.5).
  EXPECT_EQ(PixelAt(px, kScreenWidth, 280, 160), Plates::ColourOf(5));
  const uint32_t side = PixelAt(px, kScreenWidth, static_cast<int32_t>(280 + 0.76 * w + 20), 160);
  EXPECT_NEAR(static_cast<int>((side >> 16) & 0xFF), ((Plates::ColourOf(6) >> 16) & 0xFF) * 128 / 255, 2);
  // Below the centre plate its reflection: faint, fading away from the plate.
  const uint32_t ground = PixelAt(px, kScreenWidth, 280, kScreenHeight - 2);
  const uint32_t near = PixelAt(px, kScreenWidth, 280, bottom + 3);
  const uint32_t far = PixelAt(px, kScreenWidth, 280, bottom + 40);
  EXPECT_GT(near & 0xFF, (far & 0xFF) + 4) << std::hex << near << " " << far;
  EXPECT_GT(far & 0xFF, ground & 0xFF);
  EXPECT_LT(near & 0xFF, 0x60u);  // faint: a fifth of the plate at most
}

}  // namespace
}  // namespace uiwin
