// Two-finger gestures, flicks and the delayed press: scripted touch contacts on an element that answers
// the touch-status query, on the manual clock, checked against the log of routed events.

#include <cmath>
#include <cstdio>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/Clock.h"
#include "platform/Touch.h"
#include "ui/window/GestureTracker.h"
#include "ui/window/TouchInput.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

// Every value goes in as a double, so ids, kinds and flags are printed with %.0f and a format may
// use at most four floating-point conversions. Unused arguments are ignored; text beyond 95
// characters would be cut.
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// Logs the touch and gesture events that reach it with their values.
class GesturePad : public LogElement {
 public:
  // The log belongs to the fixture and is only pointed to, so it must outlive the pad. The
  // overrides below write through out_, not through the base class.
  GesturePad(std::vector<std::string>* log, uint32_t status)
      : LogElement(nullptr, "pad", status), out_(log) {}
  void OnTouchDown(EventArgs* a) override { Touch("Down", a); }
  void OnTouchUp(EventArgs* a) override { Touch("Up", a); }
  // No expected list contains this line, so two strokes taken for a double click make their case
  // fail.
  void OnDoubleClicked(EventArgs*) override { out_->push_back("DoubleClicked"); }
  // Begin and End carry the gesture kind and the number of points: "Begin 1/2" is kind 1 with two
  // fingers. The cases use 1 for zoom, 2 for rotate, 3 for pan, 4 for manipulation and 5 for
  // multi-select.
  void OnBeginGesture(EventArgs* a) override { Kind("Begin", a); }
  void OnEndGesture(EventArgs* a) override { Kind("End", a); }
  void OnZoomGesture(EventArgs* a) override {
    // The scale is the present distance over the starting one: fingers that start 100 apart and
    // are now 200 apart give 2.00, and 250 apart gives 2.50.
    out_->push_back(Format("Zoom %.2f", static_cast<ZoomGestureEventArgs*>(a)->GetScale()));
  }
  void OnRotateGesture(EventArgs* a) override {
    // Angles run clockwise from 0 up to 360, so a quarter turn back is logged as 270.0 and not as
    // -90.0.
    out_->push_back(Format("Rotate %.1f", static_cast<RotateGestureEventArgs*>(a)->GetAngle()));
  }
  void OnPanGesture(EventArgs* a) override {
    // The offset belongs to the midpoint, so one finger moving by 40,30 counts half. From 100,100
    // and 200,100 the midpoint is 150,100; with the first finger at 140,130 it is 170,115, which
    // logs "Pan 20,15".
    const DPOINT o = static_cast<PanGestureEventArgs*>(a)->GetOffset();
    out_->push_back(Format("Pan %.0f,%.0f", o.x, o.y));
  }
  void OnManipulationGesture(EventArgs* a) override {
    auto* m = static_cast<ManipulationGestureEventArgs*>(a);
    // One line holds three values measured from the start. When the second finger goes from 200 to
    // 300 and the first stays at 100, the midpoint moves by 50,0, the angle stays 0.0 and the
    // scale is 2.00.
    out_->push_back(Format("Manipulate %.0f,%.0f %.1f %.2f", m->GetOffset().x, m->GetOffset().y,
                           m->GetAngle(), m->GetScale()));
  }
  void OnMultiSelectGesture(EventArgs* a) override {
    auto* m = static_cast<MultiSelectGestureEventArgs*>(a);
    // Both points start as zeros, so a point that was not filled in shows up as 0,0 in the log
    // instead of as stray memory.
    GestureTouchPoint p0{}, p1{};
    m->GetTouchPoint(0, &p0);
    m->GetTouchPoint(1, &p1);
    out_->push_back(Format("MultiSelect %.0f,%.0f %.0f,%.0f", p0.x, p0.y, p1.x, p1.y));
  }
  void OnFlick(EventArgs* a) override {
    auto* f = static_cast<FlickEventArgs*>(a);
    // The position is where the stroke began, not where it ended. The angle grows
    // counterclockwise, unlike that of a rotation: a stroke from 100,150 up to 100,50 logs "Flick
    // 90.0 @100,150".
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
  // Any other letter would just let the time pass, because Run() tests for these three and has no
  // fallback.
  char op;
  int32_t contact;
  double x, y;
  // The wait comes before the action, so it is the time since the previous step. A stroke with
  // waits of 50, 50 and 20 after its press is released 120 ms after that press.
  int32_t waitMs = 10;
};

// The status is what the pad answers to the touch-status query, and so selects the gestures a case
// may raise. The expected list is compared as a whole: an additional event or a changed order
// fails it.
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
    // The element references are dropped before the base class tears down, so the fixture does not
    // keep the tree alive past that point.
    pad = nullptr;
    root = nullptr;
    UiWindowTest::TearDown();
  }
  // The pad covers 400 by 300 from the window's corner, so script points can be read as pad
  // positions. The stroke to 900,0 leaves this area, and its release is still expected at the pad.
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
      // The clock has to move before the time stamp is read; otherwise an event would carry the
      // time of the step before it and the flick and delay cases would measure the wrong
      // durations.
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
  // These points lie on a circle around the first finger at 10,150, with the second finger
  // starting at 390,150. The radius is large on purpose of distance: a turn of 5 degrees already
  // moves the finger about 33, past the 30 at which an undecided gesture is settled, so the angle
  // alone separates zoom from rotation.
  const DPOINT turn7 = Around({10, 150}, 380, 7), turn5 = Around({10, 150}, 380, 5),
               back5 = Around({10, 150}, 380, -5), turn30 = Around(c, 100, 30);
  // Where a second finger lands, the first one's press is closed with an Up before Begin. In the
  // parallel move, no "Pan 50,0" is expected for the moment when one finger has gone 60 and the
  // other 40; the single Pan line reads 60,0, after both have gone 60. With multi-select the later
  // move to 250 adds no second line.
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
    // The log is shared by all cases and must be empty before the new pad can write to it.
    log.clear();
    MakePad(k.status);
    Run(k.script);
    // Whatever is still down goes up (and ends a running gesture).
    for (int32_t id : {1, 2}) window->OnPointerUp(id, DPOINT{0, 0}, 0, 0);
    // The comparison comes after the extra releases, so the End line of a script that lifts no
    // finger, such as the turn back to 270, is part of its list. Releasing a contact that is
    // already up must add nothing.
    EXPECT_EQ(log, k.expected);
    // The cases share one window and application. A capture or a gesture tracker left behind would
    // carry over into the next case, so both must be gone here.
    EXPECT_EQ(app->GetCaptureCount(), 0);
    EXPECT_EQ(pad->GetGestureTracker(), nullptr);
    window->SetContent(nullptr, 1);
  }
}

TEST_F(GestureTest, TrackerValuesNeedTwoContacts) {
  GestureTracker t;
  // An odd start value that no call should overwrite; the last check of this test relies on it.
  double scale = 7;
  EXPECT_FALSE(t.Scale(&scale));
  EXPECT_EQ(t.Rotation(), 0);
  t.Enter(1, {10, 10}, 0);
  EXPECT_FALSE(t.Scale(&scale));
  EXPECT_EQ(t.PanOffset().x, 0);
  // Two contacts are present now, but their starting distance is 0, so there is nothing to divide
  // by and no scale can be given.
  t.Enter(2, {10, 10}, 0);
  EXPECT_FALSE(t.Scale(&scale));  // start points coincide
  EXPECT_EQ(t.Rotation(), 0);     // zero vectors have angle 0
  // Still 7 after three refused calls: Scale() leaves its output alone when it returns false, so
  // callers must look at the result first.
  EXPECT_EQ(scale, 7);
}

// ---- Native touch: batches from the window system, forwarded through the message window ----

using plat::TOUCHEVENTF_DOWN;
using plat::TOUCHEVENTF_MOVE;
using plat::TOUCHEVENTF_PRIMARY;
using plat::TOUCHEVENTF_UP;
constexpr uint32_t kDownPrimary = TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY;

// Logs every pointer and system-gesture event with its pointer, position (and flags when not 0).
class TouchLog : public LogElement {
 public:
  TouchLog(std::vector<std::string>* log, uint32_t status) : LogElement(nullptr, "pad", status), out_(log) {}
  void OnTouchDown(EventArgs* a) override { Touch("Down", a); }
  void OnTouchMove(EventArgs* a) override { Touch("Move", a); }
  void OnTouchUp(EventArgs* a) override { Touch("Up", a); }
  // The kind is left out here, and OnEndGesture is not overridden. That is why the zoom case below
  // ends with its Zoom line although both fingers are lifted.
  void OnBeginGesture(EventArgs*) override { out_->push_back("Begin"); }
  void OnZoomGesture(EventArgs* a) override {
    out_->push_back(Format("Zoom %.2f", static_cast<ZoomGestureEventArgs*>(a)->GetScale()));
  }
  void OnSysBeginGesture(EventArgs* a) override { Touch("SysBegin", a); }
  void OnSysEndGesture(EventArgs* a) override { Touch("SysEnd", a); }
  void OnSysPanGesture(EventArgs* a) override { Touch("SysPan", a); }
  void OnSysZoomGesture(EventArgs* a) override {
    auto* t = static_cast<TwoTouchEventArgs*>(a);
    // The line has five values and Format() takes four, so it is put together from two calls.
    out_->push_back(Format("SysZoom %.0f first %.0f at %.0f,", t->distance, t->firstDistance, t->firstX) +
                    Format("%.0f angle %.0f", t->firstY, t->angle));
  }
  void OnSysRotateGesture(EventArgs* a) override {
    auto* t = static_cast<TwoTouchEventArgs*>(a);
    out_->push_back(
        Format("SysRotate %.1f at %.0f,%.0f distance %.0f", t->angle, t->firstX, t->firstY, t->distance));
  }
  void OnSysFlick(EventArgs* a) override {
    auto* f = static_cast<SysFlickEventArgs*>(a);
    out_->push_back(
        Format("SysFlick %.0f@%.0f,%.0f", f->GetFlickData(), f->GetPosition().x, f->GetPosition().y));
    // The flick is logged either way; the switch only decides whether the sender learns that it
    // was handled.
    if (handleFlicks) a->SetHandled(1);
  }
  void OnQuerySysGestureStatus(EventArgs* a) override {
    // Zero stands for "no answer": the event stays unhandled and the window's default reply is
    // used. An element that answers with a status of 0 can't be expressed with this field.
    if (!gestureStatus) return;
    static_cast<QuerySysGestureStatusEventArgs*>(a)->SetStatus(gestureStatus);
    a->SetHandled(1);
  }
  bool handleFlicks = false;
  uint32_t gestureStatus = 0;

 private:
  void Touch(const char* what, EventArgs* a) {
    auto* t = static_cast<TouchEventArgs*>(a);
    std::string line = std::string(what) +
                       Format(" %.0f@%.0f,%.0f", t->GetPointerId(), t->GetPosition().x, t->GetPosition().y);
    // Ordinary touch and mouse events are logged without a suffix. Records forwarded as gestures
    // carry flag 1 and read like "Down 4@10,20 f1".
    if (t->GetFlags()) line += Format(" f%.0f", t->GetFlags());
    out_->push_back(line);
  }
  std::vector<std::string>* out_;
};

// One scripted action: 't' a touch batch (client pixels of the window at 100,100), 'p' / 'r' a mouse
// press / release at the first point, 'w' a wait of `waitMs`.
struct TouchStep {
  // A wait needs no branch of its own in Run(): the clock advance and the delivery happen for any
  // letter.
  char op;
  // For 'p' and 'r' just the position of the first entry is used, so its id and flags are left at
  // 0. The batch must not be empty for these two.
  std::vector<plat::HeadlessWindowSystem::TouchPoint> batch;
  int32_t waitMs = 10;
};

struct TouchCase {
  const char* name;
  uint32_t status;
  std::vector<TouchStep> script;
  std::vector<std::string> expected;
};

class TouchTest : public UiWindowTest {
 protected:
  void SetUp() override {
    UiWindowTest::SetUp();
    window = NewWindow();
  }
  void TearDown() override {
    // The pad has to go while the window still exists, because DropPad() takes the content off it.
    DropPad();
    UiWindowTest::TearDown();
  }
  void DropPad() {
    pad = nullptr;
    root = nullptr;
    // The test that ends the application early clears `window`, and TearDown() still comes through
    // here afterwards.
    if (!window) return;
    window->SetContent(nullptr, 1);  // elements hold each other: the tree is disposed
    Settle();
  }
  void MakePad(uint32_t status) {
    // The previous case's tree is taken down first, so two pads never write to the same log.
    DropPad();
    root = Make<LogPanel>(nullptr, "root");
    pad = Make<TouchLog>(&log, status);
    PlaceAt(pad.Get(), 0, 0, 400, 300);
    root->InsertChild(-1, pad.Get());
    window->SetContent(root.Get(), 1);
    Settle();
  }
  // The window system's messages, then the message window's (where the touch batches arrive).
  void Deliver() {
    // The order matters: pumping the window system puts the touch batches into the host's queue,
    // and running the host then hands them to the window. The other way round, a batch would wait
    // until the next step.
    screen.PumpEvents();
    host.RunUntilIdle();
  }
  void Run(const std::vector<TouchStep>& script) {
    for (const TouchStep& s : script) {
      clock.Advance(s.waitMs);
      if (s.op == 't') {
        // The script is constant, so the shift from client to screen pixels is made on a copy. A
        // point scripted as 50,60 is sent as 150,160 and logged as 50,60 again.
        auto batch = s.batch;
        for (auto& p : batch) {
          p.x += 100;
          p.y += 100;
        }
        screen.Touch(batch);
      } else if (s.op == 'p' || s.op == 'r') {
        // The mouse is moved first, so that the button event happens at the scripted point.
        screen.MoveMouse(100 + s.batch.front().x, 100 + s.batch.front().y);
        if (s.op == 'p')
          screen.PressButton(0);
        else
          screen.ReleaseButton(0);
      }
      // Delivery after each step keeps the manual clock in line with the input; steps delivered
      // together would all be handled at the last step's time.
      Deliver();
    }
  }

  Window* window = nullptr;
  std::vector<std::string> log;
  Ref<LogPanel> root;
  Ref<TouchLog> pad;
};

TEST_F(TouchTest, NativeTouchBatchesReachElementsAsPointerEvents) {
  const uint32_t any = kTouchAnyContacts;
  // The mouse shows up as pointer -1. In the last case the press comes 100 ms after the touch was
  // lifted and is dropped together with its release; the second press follows 710 ms after the
  // touch and is logged.
  const std::vector<TouchCase> cases = {
      {"a tap: press and release at client pixels",
       any,
       {{'t', {{1, kDownPrimary, 50, 60}}},
        {'t', {{1, TOUCHEVENTF_MOVE | TOUCHEVENTF_PRIMARY, 70, 60}}},
        {'t', {{1, TOUCHEVENTF_UP | TOUCHEVENTF_PRIMARY, 70, 60}}}},
       {"Down 1@50,60", "Move 1@70,60", "Up 1@70,60"}},
      {"two contacts in one batch start a zoom on an element that wants one",
       kTouchZoom,
       {{'t', {{1, kDownPrimary, 100, 150}, {2, TOUCHEVENTF_DOWN, 200, 150}}},
        {'t', {{2, TOUCHEVENTF_MOVE, 300, 150}}},
        {'t', {{1, TOUCHEVENTF_UP | TOUCHEVENTF_PRIMARY, 100, 150}, {2, TOUCHEVENTF_UP, 300, 150}}}},
       {"Down 1@100,150", "Up 1@100,150", "Begin", "Zoom 2.00"}},
      {"a new primary contact releases the captured contacts at its own point, after the batch",
       any,
       {{'t', {{1, kDownPrimary, 10, 10}}}, {'t', {{5, kDownPrimary, 30, 40}}}},
       {"Down 1@10,10", "Down 5@30,40", "Up 1@30,40"}},
      {"presses of lower contact ids than a new primary one are dropped",
       any,
       {{'t', {{3, TOUCHEVENTF_DOWN, 10, 10}, {7, kDownPrimary, 20, 20}}}},
       {"Down 7@20,20"}},
      {"records that neither press, move nor release raise nothing", any, {{'t', {{1, 0, 10, 10}}}}, {}},
      {"a touch releases the mouse first",
       any,
       {{'p', {{0, 0, 40, 40}}}, {'t', {{1, kDownPrimary, 50, 50}}}},
       {"Down -1@40,40", "Up -1@40,40", "Down 1@50,50"}},
      {"a mouse press right after a touch is the touch screen's own and ignored; later it counts",
       any,
       {{'t', {{1, kDownPrimary, 50, 50}}},
        {'t', {{1, TOUCHEVENTF_UP | TOUCHEVENTF_PRIMARY, 50, 50}}},
        {'p', {{0, 0, 50, 50}}, 100},
        {'r', {{0, 0, 50, 50}}},
        {'p', {{0, 0, 60, 60}}, 600},
        {'r', {{0, 0, 60, 60}}}},
       {"Down 1@50,50", "Up 1@50,50", "Down -1@60,60", "Up -1@60,60"}},
  };
  for (const TouchCase& k : cases) {
    SCOPED_TRACE(k.name);
    log.clear();
    MakePad(k.status);
    Run(k.script);
    // Unlike in GestureTest, the log is compared before the clean-up, so contacts left down by a
    // script have no Up line in their expected list.
    EXPECT_EQ(log, k.expected);
    // Whatever is still down goes up; every touch handle was closed, every batch consumed.
    window->OnCaptureLost();
    host.RunUntilIdle();
    EXPECT_EQ(app->GetCaptureCount(), 0);
    // -1 means that no primary contact is remembered. A leftover one would influence how the next
    // case's contacts are treated.
    EXPECT_EQ(GetPrimaryTouchContact(), -1);
    EXPECT_EQ(plat::GetOpenTouchHandleCount(), 0u);
    EXPECT_TRUE(host.queue.empty());
    // This pause separates the cases: without it, the mouse press that opens a case could count as
    // an echo of the previous case's touch and be ignored.
    clock.Advance(1000);
  }
}

TEST_F(TouchTest, ForwardedGestureBatchesCountTheirMoveFlagAndCarryFlagOne) {
  MakePad(kTouchAnyContacts);
  // The batch is filled here and then belongs to the posted message, whose handler frees it; the
  // test must not touch it after the post.
  void* batch = AllocateTouchBatch(3);
  ASSERT_NE(batch, nullptr);
  static_cast<TouchBatchHeader*>(batch)->count = 3;
  plat::TOUCHINPUT* r = TouchBatchRecords(batch);
  // Touch records hold screen positions in hundredths of a pixel: 11000 and 12000 are 110,120 on
  // the screen, which is 10,20 in the window at 100,100.
  r[0] = {11000, 12000, nullptr, 4, TOUCHEVENTF_DOWN, 0, 0, 0, 0, 0};
  // Moves in forwarded gesture batches are marked with this flag in place of TOUCHEVENTF_MOVE,
  // while press and release use the usual ones.
  r[1] = {13000, 12000, nullptr, 4, kGestureRecordMove, 0, 0, 0, 0, 0};
  r[2] = {13000, 12000, nullptr, 4, TOUCHEVENTF_UP, 0, 0, 0, 0, 0};
  window->AddRef();  // the message's reference
  host.PostMessage(kMessageForwardedGesture, reinterpret_cast<uintptr_t>(window),
                   static_cast<int64_t>(reinterpret_cast<uintptr_t>(batch)));
  // A message without a window still frees its batch (LeakSanitizer watches).
  host.PostMessage(kMessageForwardedTouch, 0,
                   static_cast<int64_t>(reinterpret_cast<uintptr_t>(AllocateTouchBatch(1))));
  host.RunUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"Down 4@10,20 f1", "Move 4@30,20 f1", "Up 4@30,20 f1"}));
}

TEST_F(TouchTest, SystemGesturesFlicksAndTheGestureStatusQuery) {
  // With a status of 0 the pad asks for no touch handling of its own, so the log shows the system
  // gestures alone.
  MakePad(0);
  const auto gesture = [&](uint32_t id, int32_t x, int32_t y, uint64_t argument) {
    screen.Gesture(id, 100 + x, 100 + y, argument);
    Deliver();
  };
  gesture(plat::GID_BEGIN, 50, 50, 0);
  gesture(plat::GID_ZOOM, 60, 70, 100);
  // The second zoom is at 80,90 with distance 150, yet its line still names 60,70 and 100: the
  // first zoom of the sequence fixed the starting point and distance.
  gesture(plat::GID_ZOOM, 80, 90, 150);
  gesture(plat::GID_PAN, 80, 90, 0);
  gesture(plat::GID_END, 80, 90, 0);
  // A sequence that rotates first keeps the earlier sequence's first distance (and reads distance 0).
  gesture(plat::GID_BEGIN, 10, 10, 0);
  gesture(plat::GID_ROTATE, 20, 30, plat::RotateAngleToArgument(3.14159265 / 2));
  // The starting point 20,30 comes from the rotation, but the first distance is still the 100 of
  // the earlier sequence. The angle reads 0 again, so the 90 degrees are not carried into the
  // zoom.
  gesture(plat::GID_ZOOM, 20, 30, 120);
  gesture(9, 20, 30, 0);                     // unknown ids raise nothing
  screen.Gesture(plat::GID_BEGIN, 5, 5, 0);  // outside the window: no window, nothing raised
  Deliver();
  EXPECT_EQ(log, (std::vector<std::string>{"SysBegin 0@50,50", "SysZoom 100 first 100 at 60,70 angle 0",
                                           "SysZoom 150 first 100 at 60,70 angle 0", "SysPan 0@80,90",
                                           "SysEnd 0@80,90", "SysBegin 0@10,10",
                                           "SysRotate 90.0 at 20,30 distance 0",
                                           "SysZoom 120 first 100 at 20,30 angle 0"}));
  EXPECT_EQ(plat::GetOpenTouchHandleCount(), 0u);

  log.clear();
  // The flick data is logged in decimal: 0x42 appears as 66, and 0x43 below as 67.
  screen.Flick(100 + 30, 100 + 40, 0x42);
  Deliver();
  pad->handleFlicks = true;
  int32_t handled = 0;
  // Called directly, because the handled flag is an output that the scripted flick doesn't show.
  // The point is packed in screen pixels, so 130,140 arrives as 30,40.
  window->OnSysFlick(0x43, plat::MakePointLParam(130, 140), &handled);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"SysFlick 66@30,40", "SysFlick 67@30,40"}));

  // The query is answered by the element only when it handles it; else press-and-hold and flicks are off.
  EXPECT_EQ(screen.QuerySystemGestureStatus(150, 150), 0x10001);
  pad->gestureStatus = 0x1;
  EXPECT_EQ(screen.QuerySystemGestureStatus(150, 150), 0x1);
  DropPad();
  // With the pad gone nobody handles the query, so the default comes back; the same holds for a
  // window procedure called without a window.
  EXPECT_EQ(window->OnQuerySysGestureStatus(0, plat::MakePointLParam(150, 150)), 0x10001);
  EXPECT_EQ(Window::FrameworkWindowProc(nullptr, plat::WM_TABLET_QUERYSYSTEMGESTURESTATUS, 0, 0), 0x10001);
}

TEST_F(TouchTest, ForwardedInputStillQueuedWhenTheApplicationEndsIsGivenBack) {
  MakePad(kTouchAnyContacts);
  screen.Touch({{1, kDownPrimary, 150, 150}});
  // The host is deliberately not run, so the forwarded batch stays in its queue.
  screen.PumpEvents();
  ASSERT_TRUE(host.HasQueuedMessage(kMessageForwardedTouch));
  DropPad();
  // The window is about to be disposed, and a null pointer makes the DropPad() in TearDown()
  // return early.
  window = nullptr;
  // The batch and the window reference the message holds go with the application (LeakSanitizer
  // watches the window and the block).
  for (auto& w : windows) Object::Dispose(w.Detach());
  windows.clear();
  Object::Dispose(app);
  app = nullptr;
  EXPECT_FALSE(host.HasQueuedMessage(kMessageForwardedTouch));
}

int g_buttonUps = 0;
// It only counts: the return value is 0 and the last argument is left as it was, so the message
// goes on to its normal handling and the release still reaches the pad. The counter is global
// because the callback is a plain function.
int64_t CountButtonUps(Window*, uint32_t message, uint64_t, int64_t, int32_t*) {
  if (message == plat::WM_LBUTTONUP) ++g_buttonUps;
  return 0;
}

TEST_F(TouchTest, TouchChildWindowsLiveOnTheSecondThreadAndForwardInput) {
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, kExStyleTouchChild, L"touch", 500, 100, 200, 100, nullptr, &w);
  // The vector takes over the reference from CreateWindow, so the fixture can dispose of the
  // window even if a later assertion ends the test.
  windows.push_back(Adopt(w));
  ASSERT_NE(w, nullptr);
  // The style bit is a request to the framework and is not kept among the window's extended
  // styles.
  EXPECT_EQ(w->GetExStyle() & kExStyleTouchChild, 0u);
  const plat::HWND child = w->GetTouchChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(plat::GetClassNameW(child), kTouchWindowClass);
  EXPECT_EQ(plat::GetParent(child), w->GetHwnd()->PeekHandle());
  // Different thread ids prove that the child does not run on the UI thread. This is why the input
  // below can't be expected right after the pump and has to be waited for.
  EXPECT_NE(plat::GetWindowThreadProcessId(child),
            plat::GetWindowThreadProcessId(w->GetHwnd()->PeekHandle()));
  EXPECT_EQ(window->GetTouchChild(), nullptr);  // windows without the style register themselves
  auto padOnChild = Make<TouchLog>(&log, kTouchAnyContacts);
  w->SetContent(padOnChild.Get(), 1);
  Settle();

  // Input of the window goes to the child, which posts it back to the window's queue.
  screen.Touch({{1, kDownPrimary, 520, 130}});
  screen.Touch({{1, TOUCHEVENTF_UP | TOUCHEVENTF_PRIMARY, 520, 130}});
  screen.MoveMouse(600, 150);
  screen.PressButton(0);
  screen.ReleaseButton(0);
  // The callback is set before the events are pumped, so the first release can't slip past the
  // counter.
  w->SetMessageCallback(&CountButtonUps);
  g_buttonUps = 0;
  screen.PumpEvents();
  // Real time is used here, since the other thread does not wait for the manual clock. The five
  // seconds cover both waits below; when they run out the loop ends and the checks fail instead of
  // hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const auto deliverUntil = [&](int ups, size_t events) {
    // Both conditions must be met. The count of button releases shows that the mouse input has
    // come through even when the pad logs nothing for it, which is what makes the check for an
    // ignored press meaningful.
    while ((g_buttonUps < ups || log.size() < events) && std::chrono::steady_clock::now() < deadline) {
      plat::MSG m;
      while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
      host.RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  deliverUntil(1, 2);
  // The mouse press comes within the double-click time of the touch: the touch screen's own, ignored.
  EXPECT_EQ(log, (std::vector<std::string>{"Down 1@20,30", "Up 1@20,30"}));
  // Moves past the double-click time, so the next press counts as a real one. The mouse is still
  // at 600,150, which is 100,50 in this window.
  clock.Advance(1000);
  screen.PressButton(0);
  screen.ReleaseButton(0);
  screen.PumpEvents();
  deliverUntil(2, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"Down 1@20,30", "Up 1@20,30", "Down -1@100,50", "Up -1@100,50"}));

  // A paint of the child is reported to the UI thread's message window with a copy of its area (the
  // client area the child covers).
  plat::RegisterClassW(L"TouchTestMessageWindow", &plat::DefWindowProcW);
  const plat::HWND inbox = plat::CreateWindowExW(0, L"TouchTestMessageWindow", L"", 0, 0, 0, 0, 0,
                                                 plat::HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(inbox, nullptr);
  SetApplicationMessageHwnd(inbox);
  // A sent message returns after the child's thread has handled it, so the report is already in
  // the inbox and a single peek is enough.
  plat::SendMessageW(child, plat::WM_PAINT, 0, plat::MakePointLParam(200, 100));
  plat::MSG painted;
  ASSERT_TRUE(
      plat::PeekMessageW(&painted, inbox, kMessageTouchChildPaint, kMessageTouchChildPaint, plat::PM_REMOVE));
  // The target is cleared before the inbox is destroyed, so that a later paint is not reported to
  // a window that no longer exists.
  SetApplicationMessageHwnd(nullptr);
  plat::DestroyWindow(inbox);
  EXPECT_EQ(painted.wParam, reinterpret_cast<uintptr_t>(w->GetHwnd()->PeekHandle()));
  // The message carries the address of four integers, with right and bottom at the end. Having
  // taken the message out of the queue, the test is responsible for the block until it passes it
  // on below.
  auto* rect = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(painted.lParam));
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect[2], 200);
  EXPECT_EQ(rect[3], 100);
  // The message window turns it into a repaint of that area and frees the copy.
  w->ResetDirtyRect();
  app->HandleMessageWindowMessage(kMessageTouchChildPaint,
                                  reinterpret_cast<uintptr_t>(w->GetHwnd()->PeekHandle()),
                                  static_cast<int64_t>(reinterpret_cast<uintptr_t>(rect)));
  EXPECT_EQ(w->GetDirtyRect().right, 200);
  EXPECT_EQ(w->GetDirtyRect().bottom, 100);

  // The child goes with its window.
  w->SetContent(nullptr, 1);
  // Detach() leaves the vector's entry empty, so removing it does not release the window a second
  // time.
  Object::Dispose(windows.back().Detach());
  windows.pop_back();
  EXPECT_FALSE(plat::IsWindow(child));
  EXPECT_EQ(plat::GetOpenTouchHandleCount(), 0u);
}

}  // namespace
}  // namespace uiwin
