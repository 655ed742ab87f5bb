// Two-finger gestures, flicks and the delayed press: scripted touch contacts on an element that answers
// the touch-status query, on the manual clock, checked against the log of routed events.

#include <cmath>
#include <cstdio>

#include "platform/Clock.h"
#include "ui/window/GestureTracker.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// Logs the touch and gesture events that reach it with their values.
class GesturePad : public LogElement {
 public:
  GesturePad(std::vector<std::string>* log, uint32_t status)
      : LogElement(nullptr, "pad", status), out_(log) {}
  void OnTouchDown(EventArgs* a) override { Touch("Down", a); }
  void OnTouchUp(EventArgs* a) override { Touch("Up", a); }
  void OnDoubleClicked(EventArgs*) override { out_->push_back("DoubleClicked"); }
  void OnBeginGesture(EventArgs* a) override { Kind("Begin", a); }
  void OnEndGesture(EventArgs* a) override { Kind("End", a); }
  void OnZoomGesture(EventArgs* a) override {
    out_->push_back(Format("Zoom %.2f", static_cast<ZoomGestureEventArgs*>(a)->GetScale()));
  }
  void OnRotateGesture(EventArgs* a) override {
    out_->push_back(Format("Rotate %.1f", static_cast<RotateGestureEventArgs*>(a)->GetAngle()));
  }
  void OnPanGesture(EventArgs* a) override {
    const DPOINT o = static_cast<PanGestureEventArgs*>(a)->GetOffset();
    out_->push_back(Format("Pan %.0f,%.0f", o.x, o.y));
  }
  void OnManipulationGesture(EventArgs* a) override {
    auto* m = static_cast<ManipulationGestureEventArgs*>(a);
    out_->push_back(Format("Manipulate %.0f,%.0f %.1f %.2f", m->GetOffset().x, m->GetOffset().y,
                           m->GetAngle(), m->GetScale()));
  }
  void OnMultiSelectGesture(EventArgs* a) override {
    auto* m = static_cast<MultiSelectGestureEventArgs*>(a);
    GestureTouchPoint p0{}, p1{};
    m->GetTouchPoint(0, &p0);
    m->GetTouchPoint(1, &p1);
    out_->push_back(Format("MultiSelect %.0f,%.0f %.0f,%.0f", p0.x, p0.y, p1.x, p1.y));
  }
  void OnFlick(EventArgs* a) override {
    auto* f = static_cast<FlickEventArgs*>(a);
    out_->push_back(Format("Flick %.1f @%.0f,%.0f", f->GetAngle(), f->GetPosition().x, f->GetPosition().y));
  }

 private:
  void Touch(const char* what, EventArgs* a) {
    auto* t = static_cast<TouchEventArgs*>(a);
    out_->push_back(std::string(what) +
                    Format(" %.0f@%.0f,%.0f", t->GetPointerId(), t->GetPosition().x, t->GetPosition().y));
  }
  void Kind(const char* what, EventArgs* a) {
    auto* g = static_cast<GestureTouchDataEventArgs*>(a);
    out_->push_back(std::string(what) + Format(" %.0f/%.0f", g->GetGestureKind(), g->GetTouchPointCount()));
  }
  std::vector<std::string>* out_;
};

// One scripted contact action: 'd' down, 'm' move, 'u' up, after `waitMs` on the manual clock.
struct Step {
  char op;
  int32_t contact;
  double x, y;
  int32_t waitMs = 10;
};

struct Case {
  const char* name;
  uint32_t status;
  std::vector<Step> script;
  std::vector<std::string> expected;
};

// A point at `degrees` (clockwise on the screen) and `radius` around `centre`.
DPOINT Around(DPOINT centre, double radius, double degrees) {
  const double r = degrees * 3.14159265358979 / 180;
  return {centre.x + radius * std::cos(r), centre.y + radius * std::sin(r)};
}

class GestureTest : public UiWindowTest {
 protected:
  void SetUp() override {
    UiWindowTest::SetUp();
    window = NewWindow();
  }
  void TearDown() override {
    pad = nullptr;
    root = nullptr;
    UiWindowTest::TearDown();
  }
  void MakePad(uint32_t status) {
    root = Make<LogPanel>(nullptr, "root");
    pad = Make<GesturePad>(&log, status);
    PlaceAt(pad.Get(), 0, 0, 400, 300);
    root->InsertChild(-1, pad.Get());
    window->SetContent(root.Get(), 1);
    Settle();
  }
  void Run(const std::vector<Step>& script) {
    for (const Step& s : script) {
      clock.Advance(s.waitMs);
      const int32_t time = static_cast<int32_t>(plat::GetTickCount());
      const DPOINT p{s.x, s.y};
      if (s.op == 'd') window->OnPointerDown(s.contact, p, time, 0);
      if (s.op == 'm') window->OnPointerMove(s.contact, p, time, 0);
      if (s.op == 'u') window->OnPointerUp(s.contact, p, time, 0);
    }
  }

  Window* window = nullptr;
  std::vector<std::string> log;
  Ref<LogPanel> root;
  Ref<GesturePad> pad;
};

TEST_F(GestureTest, ScriptedContactsRaiseTheExpectedGestureEvents) {
  const DPOINT c{200, 150};
  const DPOINT turn7 = Around({10, 150}, 380, 7), turn5 = Around({10, 150}, 380, 5),
               back5 = Around({10, 150}, 380, -5), turn30 = Around(c, 100, 30);
  const std::vector<Case> cases = {
      {"zoom: the first finger's press is closed, the scale follows the distance",
       kTouchZoom,
       {{'d', 1, 100, 150},
        {'d', 2, 200, 150},
        {'m', 2, 300, 150},
        {'m', 1, 50, 150},
        {'u', 2, 300, 150},
        {'u', 1, 50, 150}},
       {"Down 1@100,150", "Up 1@100,150", "Begin 1/2", "Zoom 2.00", "Zoom 2.50", "End 1/2"}},
      {"zoom is not raised while the two start points coincide",
       kTouchZoom,
       {{'d', 1, 100, 150}, {'d', 2, 100, 150}, {'m', 2, 200, 150}, {'u', 2, 200, 150}, {'u', 1, 100, 150}},
       {"Down 1@100,150", "Up 1@100,150", "Begin 1/2", "End 1/2"}},
      {"rotate: the angle of the line between the fingers",
       kTouchRotate,
       {{'d', 1, c.x, c.y}, {'d', 2, 300, 150}, {'m', 2, turn30.x, turn30.y}, {'u', 1, c.x, c.y}},
       {"Down 1@200,150", "Up 1@200,150", "Begin 2/2", "Rotate 30.0", "End 2/2"}},
      {"rotate: a turn back reads from 360 down",
       kTouchRotate,
       {{'d', 1, c.x, c.y}, {'d', 2, 300, 150}, {'m', 2, Around(c, 100, -90).x, Around(c, 100, -90).y}},
       {"Down 1@200,150", "Up 1@200,150", "Begin 2/2", "Rotate 270.0", "End 2/2"}},
      {"pan: the offset of the midpoint",
       kTouchPan,
       {{'d', 1, 100, 100}, {'d', 2, 200, 100}, {'m', 1, 140, 130}, {'m', 2, 240, 130}, {'u', 1, 140, 130}},
       {"Down 1@100,100", "Up 1@100,100", "Begin 3/2", "Pan 20,15", "Pan 40,30", "End 3/2"}},
      {"undecided: nothing before a finger moved 30, then zoom on a straight pull",
       kTouchZoom | kTouchRotate | kTouchPan,
       {{'d', 1, 100, 150}, {'d', 2, 200, 150}, {'m', 2, 220, 150}, {'m', 2, 230, 150}, {'u', 2, 230, 150}},
       {"Down 1@100,150", "Up 1@100,150", "Begin 1/2", "Zoom 1.30", "End 1/2"}},
      {"undecided: a parallel move of both fingers is a pan once one went 60",
       kTouchZoom | kTouchRotate | kTouchPan,
       {{'d', 1, 100, 150},
        {'d', 2, 200, 150},
        {'m', 1, 140, 150},
        {'m', 2, 240, 150},
        {'m', 1, 160, 150},
        {'m', 2, 260, 150}},
       {"Down 1@100,150", "Up 1@100,150", "Begin 3/2", "Pan 60,0", "End 3/2"}},
      {"zoom or rotate: a turn of 7 degrees is a rotation",
       kTouchZoom | kTouchRotate,
       {{'d', 1, 10, 150}, {'d', 2, 390, 150}, {'m', 2, turn7.x, turn7.y}},
       {"Down 1@10,150", "Up 1@10,150", "Begin 2/2", "Rotate 7.0", "End 2/2"}},
      {"zoom or rotate: a turn of 5 degrees is a zoom",
       kTouchZoom | kTouchRotate,
       {{'d', 1, 10, 150}, {'d', 2, 390, 150}, {'m', 2, turn5.x, turn5.y}},
       {"Down 1@10,150", "Up 1@10,150", "Begin 1/2", "Zoom 1.00", "End 1/2"}},
      {"zoom or rotate: a turn of -5 degrees (355) is a zoom",
       kTouchZoom | kTouchRotate,
       {{'d', 1, 10, 150}, {'d', 2, 390, 150}, {'m', 2, back5.x, back5.y}},
       {"Down 1@10,150", "Up 1@10,150", "Begin 1/2", "Zoom 1.00", "End 1/2"}},
      {"manipulation: offset, angle and scale together",
       kTouchManipulation,
       {{'d', 1, 100, 150}, {'d', 2, 200, 150}, {'m', 2, 300, 150}, {'u', 2, 300, 150}},
       {"Down 1@100,150", "Up 1@100,150", "Begin 4/2", "Manipulate 50,0 0.0 2.00", "End 4/2"}},
      {"multi-select: raised at once with both points",
       kTouchMultiSelect,
       {{'d', 1, 100, 150}, {'d', 2, 200, 150}, {'m', 2, 250, 150}, {'u', 1, 100, 150}},
       {"Down 1@100,150", "Up 1@100,150", "Begin 5/2", "MultiSelect 100,150 200,150", "End 5/2"}},
      {"flick: a quick stroke of 100 to the right raises only Flick at its start, angle 0",
       kTouchDelayPress,
       {{'d', 1, 100, 150}, {'m', 1, 150, 150, 50}, {'m', 1, 200, 150, 50}, {'u', 1, 200, 150, 20}},
       {"Flick 0.0 @100,150"}},
      {"flick: a quick stroke of 100 straight up has angle 90",
       kTouchDelayPress,
       {{'d', 1, 100, 150}, {'m', 1, 100, 50, 100}, {'u', 1, 100, 50}},
       {"Flick 90.0 @100,150"}},
      {"flick: left is 180, down is 270",
       kTouchDelayPress,
       {{'d', 1, 300, 150},
        {'m', 1, 200, 150, 100},
        {'u', 1, 200, 150},
        {'d', 2, 100, 50},
        {'m', 2, 100, 150, 100},
        {'u', 2, 100, 150}},
       {"Flick 180.0 @300,150", "Flick 270.0 @100,50"}},
      {"slow drag: a finger that moves after 0.2 s is pressed at its start, no flick",
       kTouchDelayPress,
       {{'d', 1, 100, 150}, {'m', 1, 110, 150, 200}, {'m', 1, 200, 150, 50}, {'u', 1, 200, 150}},
       {"Down 1@100,150", "Up 1@200,150"}},
      {"short stroke: 20 is a press at the release point",
       kTouchDelayPress,
       {{'d', 1, 100, 150}, {'m', 1, 120, 150, 50}, {'u', 1, 120, 150, 20}},
       {"Down 1@120,150", "Up 1@120,150"}},
      {"a finger that never moves raises nothing until its release",
       kTouchDelayPress,
       {{'d', 1, 100, 150}, {'m', 1, 100, 150, 300}, {'u', 1, 100, 150, 300}},
       {"Down 1@100,150", "Up 1@100,150"}},
      {"a stroke of 800 or more is pressed at its start at once, not a flick",
       kTouchDelayPress,
       {{'d', 1, 0, 0}, {'m', 1, 900, 0, 100}, {'u', 1, 900, 0}},
       {"Down 1@0,0", "Up 1@900,0"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    log.clear();
    MakePad(k.status);
    Run(k.script);
    // Whatever is still down goes up (and ends a running gesture).
    for (int32_t id : {1, 2}) window->OnPointerUp(id, DPOINT{0, 0}, 0, 0);
    EXPECT_EQ(log, k.expected);
    EXPECT_EQ(app->GetCaptureCount(), 0);
    EXPECT_EQ(pad->GetGestureTracker(), nullptr);
    window->SetContent(nullptr, 1);
  }
}

TEST_F(GestureTest, TrackerValuesNeedTwoContacts) {
  GestureTracker t;
  double scale = 7;
  EXPECT_FALSE(t.Scale(&scale));
  EXPECT_EQ(t.Rotation(), 0);
  t.Enter(1, {10, 10}, 0);
  EXPECT_FALSE(t.Scale(&scale));
  EXPECT_EQ(t.PanOffset().x, 0);
  t.Enter(2, {10, 10}, 0);
  EXPECT_FALSE(t.Scale(&scale));  // start points coincide
  EXPECT_EQ(t.Rotation(), 0);     // zero vectors have angle 0
  EXPECT_EQ(scale, 7);
}

}  // namespace
}  // namespace uiwin
