// The application: modal loops, the frame pump going idle, popups, posted calls, options, focus and
// shutdown.

#include <algorithm>
#include <cstddef>
#include <thread>

#include "platform/Thread.h"
#include "ui/core/PropertyRegistry.h"
#include "ui/window/AnimationClock.h"
#include "ui/window/Modal.h"
#include "ui/window/PostedCalls.h"
#include "ui/window/Tracker.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

using ApplicationTest = UiWindowTest;

TEST_F(ApplicationTest, ModalLoopReturnsItsCode) {
  Modal* dialog = nullptr;
  ASSERT_EQ(app->CreateModal(&dialog), 1);
  Ref<Modal> hold = Adopt(dialog);
  EXPECT_EQ(app->GetInnermostModal(), dialog);
  static int ended = 0;
  ended = 0;
  dialog->AddHandler(kEventModalEnded, dialog, [](Object*, EventManager*, EventArgs*) { ++ended; });
  int idles = 0;
  host.onIdle = [&] {
    if (++idles == 3) dialog->EndModal(5);
    host.PostMessage(kMessageUser + 3, 0, 0);  // something to dispatch, so the loop sees the end
    return true;
  };
  EXPECT_EQ(dialog->Run(), 5);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(dialog->RunOnce(), 0);  // an ended loop takes no message and raises nothing again
  EXPECT_EQ(ended, 1);
  host.onIdle = nullptr;
  Object::Dispose(hold.Detach());
  EXPECT_EQ(app->GetInnermostModal(), app);
}

TEST_F(ApplicationTest, EndingALoopEndsItsNestedLoopWithOne) {
  Modal* outer = nullptr;
  ASSERT_EQ(app->CreateModal(&outer), 1);
  Modal* inner = nullptr;
  ASSERT_EQ(app->CreateModal(&inner), 1);
  EXPECT_EQ(inner->GetParentModal(), outer);
  outer->EndModal(5);
  EXPECT_EQ(outer->GetResult(), 5);
  EXPECT_EQ(inner->GetResult(), 1);
  EXPECT_EQ(inner->IsRunning(), 0);
  Object::Dispose(inner);
  Object::Dispose(outer);
}

TEST_F(ApplicationTest, ClosingAWindowEndsOnlyItsOwnLoop) {
  Window* main = NewWindow();
  main->SetModal(app);
  Window* tool = NewWindow(200, 100, 600, 100);
  Window* dialog = NewWindow(200, 100, 600, 400);
  Modal* loop = nullptr;
  ASSERT_EQ(app->CreateModal(&loop), 1);
  Ref<Modal> hold = Adopt(loop);
  dialog->SetModal(loop);
  // Closing the tool window (no loop of its own) while the dialog runs leaves the dialog running.
  tool->GetHwnd()->Send(plat::WM_CLOSE, 0, 0);
  EXPECT_EQ(loop->IsRunning(), 1);
  EXPECT_EQ(app->IsRunning(), 1);
  EXPECT_FALSE(tool->GetHwnd()->IsVisible());
  dialog->GetHwnd()->Send(plat::WM_CLOSE, 0, 0);
  EXPECT_EQ(loop->IsRunning(), 0);
  EXPECT_EQ(app->IsRunning(), 1);  // the application's loop goes on
  main->GetHwnd()->Send(plat::WM_CLOSE, 0, 0);
  EXPECT_EQ(app->IsRunning(), 0);
  Object::Dispose(hold.Detach());
}

TEST_F(ApplicationTest, MessageFiltersConsumeOrStop) {
  Modal* loop = nullptr;
  ASSERT_EQ(app->CreateModal(&loop), 1);
  Ref<Modal> hold = Adopt(loop);
  static int calls = 0;
  calls = 0;
  CallbackEntry consume{loop, [](Object*, EventManager*, EventArgs* a) {
                          ++calls;
                          static_cast<PreSysEventsArgs*>(a)->SetResult(1);
                          a->SetHandled(1);
                        }};
  CallbackEntry never{app, [](Object*, EventManager*, EventArgs*) { calls += 100; }};
  EXPECT_EQ(loop->AddMessageFilter(&consume), 1);
  EXPECT_EQ(loop->AddMessageFilter(&consume), 0);  // one entry, one reference
  loop->AddMessageFilter(&never);
  LoopMessage m;
  EXPECT_EQ(loop->PreTranslateMessage(&m), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(loop->RemoveMessageFilter(&consume), 1);
  EXPECT_EQ(loop->RemoveMessageFilter(&consume), 0);
  Object::Dispose(hold.Detach());
}

TEST_F(ApplicationTest, FramePumpGoesIdleWithoutWork) {
  host.RunUntilIdle();
  ASSERT_EQ(host.frameTimer, 0u) << "no frame armed without a request";
  host.wakeUps = 0;
  Window* w = NewWindow();
  auto e = Own<Element>();
  w->SetContent(e.Get(), 1);  // layout work: asks for a frame
  EXPECT_NE(host.frameTimer, 0u);
  const int armed = host.framesArmed;
  int frames = 0;
  while (host.FireFrameTimer() && frames < 10) {
    host.RunUntilIdle();
    ++frames;
  }
  // The first frame lays out; the property notifications it raised ask for one more, which finds
  // nothing to do. Each frame is three messages: tick, passes, schedule.
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(host.wakeUps, 3 * frames);
  EXPECT_EQ(e->GetActualWidth(), 400);
  EXPECT_EQ(app->GetFrameState(), 2);
  EXPECT_EQ(host.frameTimer, 0u) << "nothing asked for another frame";
  EXPECT_EQ(host.framesArmed, armed + frames - 1);
  // Idle: nothing arrives however long we wait.
  clock.Advance(5000);
  EXPECT_FALSE(host.FireFrameTimer());
  EXPECT_EQ(host.RunUntilIdle(), 0);
  // A property change wakes it again with a 1 ms frame.
  e->SetWidth(120);
  EXPECT_NE(host.frameTimer, 0u);
  EXPECT_EQ(host.frameTimerMs, 1u);
}

TEST_F(ApplicationTest, ClocksKeepThePumpRunningAndStopAfterTheLoopEnds) {
  static int ticks = 0;
  ticks = 0;
  auto listener = Own<Element>();
  CallbackEntry clockEntry{listener.Get(), [](Object*, EventManager*, EventArgs* a) {
                             if (a->GetEventId() == kEventFrameTick) ++ticks;
                           }};
  EXPECT_EQ(app->RegisterClockCallback(&clockEntry), 1);
  EXPECT_EQ(app->RegisterClockCallback(&clockEntry), 0);
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(host.FireFrameTimer()) << frame;
    host.RunUntilIdle();
  }
  EXPECT_EQ(ticks, 3);
  app->EndModal(0);  // the application's own loop ended: ticks call no clock any more
  ASSERT_TRUE(host.FireFrameTimer());
  host.RunUntilIdle();
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(app->UnregisterClockCallback(&clockEntry), 1);
  EXPECT_EQ(app->UnregisterClockCallback(&clockEntry), 0);
}

// A storyboard's clock on the frame pump: the first three ticks report 0, 1/60 and 2/60 s however late
// they come, then real time from the third; pause keeps the elapsed time, stop starts again at 0.
TEST_F(ApplicationTest, ClockFirstTicksPauseAndRestart) {
  static std::vector<double> seen;
  seen.clear();
  auto owner = Own<Element>();
  auto clk = Make<Clock>();
  clk->SetCallback(owner.Get(), [](Object*, double elapsed) { seen.push_back(elapsed); });
  auto frame = [&](uint32_t realMs) {
    clock.Advance(realMs);
    ASSERT_TRUE(host.FireFrameTimer());
    host.RunUntilIdle();
  };
  clk->Start();
  EXPECT_EQ(clk->GetState(), kClockRunning);
  EXPECT_EQ(clk->IsRegistered(), 1);
  frame(100);
  frame(250);
  frame(5);
  clk->Start();  // already running: the start point stays
  frame(40);
  const double step = (1000 / 60) / 1000.0;  // the counter's frequency divided by 60, in whole ticks
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_DOUBLE_EQ(seen[0], 0);
  EXPECT_DOUBLE_EQ(seen[1], step);
  EXPECT_DOUBLE_EQ(seen[2], 2 * step);
  EXPECT_DOUBLE_EQ(seen[3], 2 * step + 0.040);
  // Paused at 0.5 s of the run, resumed 10 s later.
  clock.Advance(500 - 72);
  clk->Pause();
  EXPECT_EQ(clk->GetState(), kClockPaused);
  frame(10000);  // ignored while paused
  EXPECT_EQ(seen.size(), 4u);
  clk->Start();
  frame(0);
  EXPECT_DOUBLE_EQ(seen.back(), 0.5);
  // Stop, then a new run from 0 with the first-ticks rule again.
  clk->Stop();
  EXPECT_EQ(clk->GetState(), kClockStopped);
  EXPECT_EQ(clk->IsRegistered(), 0);
  seen.clear();
  clk->Start();
  frame(700);
  frame(900);
  EXPECT_EQ(seen, (std::vector<double>{0, step}));
  clk->Stop();
}

TEST_F(ApplicationTest, RepeatBehaviorText) {
  struct Case {
    const char* text;
    int32_t kind;
    double value;
  } cases[] = {
      {"Forever", kRepeatIterationCount, RepeatBehavior::kForever},
      {"forever", kRepeatIterationCount, 0},  // not the keyword: read as a number
      {"0:0:2", kRepeatDuration, 2},
      {"1:30", kRepeatDuration, 5400},
      {"2.5", kRepeatIterationCount, 2.5},
      {":5", kRepeatIterationCount, 0},  // a colon first or last is no time span
      {"3:", kRepeatIterationCount, 3},
  };
  for (const Case& c : cases) {
    Ref<RepeatBehavior> r = Adopt(RepeatBehavior::Parse(c.text));
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->GetKind(), c.kind) << c.text;
    EXPECT_DOUBLE_EQ(r->GetValue(), c.value) << c.text;
    Ref<Object> copy = Adopt(r->Clone());
    auto* again = dynamic_cast<RepeatBehavior*>(copy.Get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetKind(), c.kind);
    EXPECT_DOUBLE_EQ(again->GetValue(), c.value);
  }
  EXPECT_TRUE(Adopt(RepeatBehavior::Parse("Forever"))->IsForever());
  EXPECT_EQ(RepeatBehavior::Parse(nullptr), nullptr);
}

TEST_F(ApplicationTest, PostedCallsRunInOrderAndKeepTenFrames) {
  static std::vector<int> seen;
  seen.clear();
  auto target = Own<Element>();
  QulThread& thread = app->GetImageLoaderThread();
  auto record = [](Object*, int32_t, const void* payload) {
    seen.push_back(*static_cast<const int*>(payload));
  };
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(thread.PostCall(target.Get(), record, &i, sizeof i), 1);
  unsigned char big[17] = {};
  EXPECT_EQ(thread.PostCall(target.Get(), record, big, sizeof big), 0);
  EXPECT_EQ(thread.PostCall(target.Get(), record, big, 16), 1);
  EXPECT_EQ(app->GetPostedCallCountdown(), 10);
  EXPECT_TRUE(host.HasQueuedMessage(kMessageUser + 3)) << "one wake-up";
  host.RunUntilIdle();  // the wake-up asks for a frame
  int frames = 0;
  while (host.FireFrameTimer() && frames < 50) {
    host.RunUntilIdle();
    ++frames;
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(frames, 11) << "the frame the wake-up asked for, then ten schedule steps";
  EXPECT_EQ(app->GetCallNodePool().GetInUseCount(), 0);
}

TEST_F(ApplicationTest, PostedCallsFromFourThreads) {
  static std::atomic<int> runs{0};
  runs = 0;
  auto target = Own<Element>();
  QulThread& thread = app->GetImageLoaderThread();
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t)
    posters.emplace_back([&thread, &target, t] {
      for (int i = 0; i < 500; ++i) {
        const int payload[2] = {t, i};
        while (!thread.PostCall(
            target.Get(), [](Object*, int32_t, const void*) { ++runs; }, payload, sizeof payload)) {
        }
      }
    });
  for (auto& p : posters) p.join();
  thread.DrainPostedCalls();
  EXPECT_EQ(runs.load(), 2000);
  EXPECT_EQ(app->GetCallNodePool().GetInUseCount(), 0);
  EXPECT_GE(app->GetCallNodePool().GetCommittedCount(), 256);
}

TEST_F(ApplicationTest, CallNodePoolClampsItsCount) {
  CallNodePool small;
  small.Init(0);
  EXPECT_EQ(small.GetCommittedCount(), 10);
  std::vector<CallNode*> nodes;
  for (int i = 0; i < 11; ++i) nodes.push_back(small.Allocate());
  EXPECT_EQ(small.GetCommittedCount(), 26);  // grew by 16
  for (CallNode* n : nodes) small.Free(n);
  EXPECT_EQ(small.GetInUseCount(), 0);
}

TEST_F(ApplicationTest, PopupClosesOnAnOutsidePress) {
  Window* main = NewWindow();
  std::vector<std::string> log;
  auto button = Own<LogElement>(&log, "button", kTouchAnyContacts);
  main->SetContent(button.Get(), 1);
  Window* popup = NewWindow(100, 100, 600, 100, plat::WS_VISIBLE | plat::WS_POPUP);
  auto menu = Own<LogElement>(&log, "menu", kTouchAnyContacts);
  popup->SetContent(menu.Get(), 1);
  Settle();
  Tracker* tracker = nullptr;
  ASSERT_EQ(app->GetOrCreateTracker(button.Get(), &tracker), 1);
  Ref<Tracker> holdTracker = Adopt(tracker);
  tracker->SetTarget(popup);
  app->ReplacePopups(nullptr, tracker, -1);
  ASSERT_EQ(app->GetOpenPopupCount(), 1u);
  EXPECT_TRUE(app->IsPopupTrackingActive());

  // A press inside the popup keeps it open.
  screen.MoveMouse(650, 150);
  screen.PressButton(0);
  screen.ReleaseButton(0);
  screen.PumpEvents();
  host.RunUntilIdle();
  EXPECT_EQ(app->GetOpenPopupCount(), 1u);
  EXPECT_NE(std::find(log.begin(), log.end(), "menu:TouchDown"), log.end());

  // A press outside closes it and is swallowed (option 4 clear).
  log.clear();
  Click(50, 50);
  host.RunUntilIdle();
  EXPECT_EQ(app->GetOpenPopupCount(), 0u);
  EXPECT_FALSE(popup->IsAlive()) << "closing the popup closes its window";
  EXPECT_FALSE(tracker->IsAlive());
  for (const auto& entry : log) EXPECT_NE(entry, "button:TouchDown");
  EXPECT_FALSE(app->IsPopupTrackingActive());
}

TEST_F(ApplicationTest, OutsidePressReachesTheWindowWithOption4) {
  Window* main = NewWindow();
  std::vector<std::string> log;
  auto button = Own<LogElement>(&log, "button", kTouchAnyContacts);
  main->SetContent(button.Get(), 1);
  Window* popup = NewWindow(100, 100, 600, 100, plat::WS_VISIBLE | plat::WS_POPUP);
  popup->SetContent(Make<Element>().Get(), 1);
  Settle();
  app->SetOption(kOptionPassOutsideClick, 1);
  Tracker* tracker = nullptr;
  app->GetOrCreateTracker(button.Get(), &tracker);
  Ref<Tracker> hold = Adopt(tracker);
  tracker->SetTarget(popup);
  app->ReplacePopups(nullptr, tracker, -1);
  Click(50, 50);
  host.RunUntilIdle();
  EXPECT_EQ(app->GetOpenPopupCount(), 0u);
  EXPECT_NE(std::find(log.begin(), log.end(), "button:TouchDown"), log.end());
}

TEST_F(ApplicationTest, DelayedPopupSwitchAndAnchors) {
  auto owner = Own<Element>();
  Tracker *a = nullptr, *b = nullptr, *c = nullptr;
  auto ownerB = Own<Element>(), ownerC = Own<Element>();
  app->GetOrCreateTracker(owner.Get(), &a);
  app->GetOrCreateTracker(ownerB.Get(), &b);
  app->GetOrCreateTracker(ownerC.Get(), &c);
  Ref<Tracker> ha = Adopt(a), hb = Adopt(b), hc = Adopt(c);
  app->ReplacePopups(nullptr, a, -1);
  app->ReplacePopups(a, c, -1);
  ASSERT_EQ(app->GetOpenPopupCount(), 2u);
  app->ReplacePopups(a, b, 200);  // delayed: nothing yet
  EXPECT_EQ(app->GetOpenPopupCount(), 2u);
  ASSERT_EQ(host.timers.count(kTimerPopupSwitch), 1u);
  app->HandleMessageWindowMessage(0x0113, kTimerPopupSwitch, 0);
  EXPECT_EQ(app->GetOpenPopupCount(), 2u);  // c closed, b opened after a
  EXPECT_FALSE(c->IsAlive());
  EXPECT_TRUE(b->IsAlive());
  app->RequestClosePopups(1);
  app->RequestClosePopups(1);
  int closes = 0;
  for (const auto& m : host.queue) closes += m.message == kMessageUser + 1;
  EXPECT_EQ(closes, 1);
  host.RunUntilIdle();
  EXPECT_EQ(app->GetOpenPopupCount(), 0u);
}

TEST_F(ApplicationTest, OptionsAndSystemColours) {
  EXPECT_EQ(app->GetOption(13), 0);
  EXPECT_EQ(app->SetOption(13, 1), 0);
  EXPECT_EQ(app->GetOption(13), 0);
  EXPECT_EQ(app->SetOption(kOptionMultisampleType, 4), 0);
  EXPECT_EQ(app->GetOption(kOptionMultisampleType), 0) << "no hardware device accepts it";
  EXPECT_EQ(app->SetOption(kOptionPressAnyCapture, 5), 0);
  EXPECT_EQ(app->GetOption(kOptionPressAnyCapture), 1);
  EXPECT_EQ(GetSysColorOverride(13), 0xD77800u);
  const uint32_t previous = SetSysColorOverrideThread(plat::CurrentThreadId());
  EXPECT_EQ(GetSysColorOverride(13), 0xFF00FFu);
  EXPECT_EQ(GetSysColorOverride(14), 0xFF0000u);
  EXPECT_EQ(GetSysColorOverride(5), 0u);
  SetSysColorOverrideThread(previous);
  EXPECT_EQ(GetSysColorOverride(14), 0xFFFFFFu);
  EXPECT_EQ(CreateApplication(), app) << "a second call returns the first application";
}

// An element that tries to move the focus from inside its focus notification.
class GreedyElement : public Element {
 public:
  Element* other = nullptr;
  void OnSetFocus(EventArgs*) override {
    if (other) GetApplication()->SetFocusedElement(other);
  }
};

TEST_F(ApplicationTest, FocusChangesAreNotReentrant) {
  auto a = Own<GreedyElement>();
  auto b = Own<Element>();
  auto plain = Own<Element>();
  a->SetFocusable(1);
  b->SetFocusable(1);
  a->other = b.Get();
  app->SetFocusedElement(a.Get());
  EXPECT_EQ(app->GetFocusedElement(), a.Get());
  app->SetFocusedElement(plain.Get());  // not focusable: unchanged
  EXPECT_EQ(app->GetFocusedElement(), a.Get());
  app->SetFocusedElement(nullptr);
  EXPECT_EQ(app->GetFocusedElement(), nullptr);
}

TEST_F(ApplicationTest, ShutdownReleasesTheRegistryAfterTheApplicationsOwnTeardown) {
  Window* w = NewWindow();
  auto e = Own<Element>();
  w->SetContent(e.Get(), 1);
  static bool appDuringWindowClear = false;
  w->AddHandler(kEventClearing, w, [](Object*, EventManager*, EventArgs*) {
    appDuringWindowClear = GetApplication() != nullptr && GetPropertyRegistry() != nullptr;
  });
  windows.clear();  // the application's list still holds the window
  Object::Dispose(app);
  app = nullptr;
  EXPECT_TRUE(appDuringWindowClear) << "windows are torn down while the application and registry exist";
  EXPECT_EQ(GetApplication(), nullptr);
  EXPECT_EQ(GetPropertyRegistry(), nullptr);
  EXPECT_FALSE(e->IsAlive()) << "the window disposed its content";
}

// An element always made in the same storage, as when a freed element's memory is taken again.
class SameStorageElement : public Element {
 public:
  static void* operator new(size_t size) {
    EXPECT_LE(size, sizeof(storage));
    return storage;
  }
  static void operator delete(void*) {}

 private:
  alignas(std::max_align_t) static inline unsigned char storage[4096];
};

TEST_F(ApplicationTest, APressInAnApplicationThatWentIsNoHalfOfADoubleClick) {
  struct Case {
    const char* what;
    bool newApplication;
    int32_t doubleClick;
  };
  for (const Case& c : {Case{"same application", false, 1}, Case{"after the application went", true, 0}}) {
    ResetDoubleClickState();
    auto* first = new SameStorageElement;
    EXPECT_EQ(first->DetectDoubleClick({5, 5}, -1, 100), 0) << c.what;
    Object::Dispose(first);
    if (c.newApplication) {
      Object::Dispose(app);
      app = CreateApplication();
      ASSERT_NE(app, nullptr);
      app->SetMessageWindowHost(&host);
    }
    auto* second = new SameStorageElement;  // where the first one was
    EXPECT_EQ(second->DetectDoubleClick({5, 5}, -1, 150), c.doubleClick) << c.what;
    Object::Dispose(second);
  }
}

// ---- Element state managers ----

// A plain manager that logs its two notifications ("+a@-1" gained, "-a@-1" lost, "a>b" changed).
class LoggingManage : public QulStatusManage {
 public:
  explicit LoggingManage(std::vector<std::string>* log) : log_(log) {}
  void OnStateChanged(Element* e, int32_t id, int32_t held) override {
    log_->push_back(std::string(held ? "+" : "-") + e->GetName() + "@" + std::to_string(id) + " refs " +
                    std::to_string(e->GetRefCount()));
  }
  int32_t OnElementChanged(Element* o, Element* n) override {
    log_->push_back(std::string(o ? o->GetName() : "0") + ">" + (n ? n->GetName() : "0"));
    return 7;
  }

 private:
  std::vector<std::string>* log_;
};

class StatusManageTest : public UiWindowTest {
 protected:
  void SetUp() override {
    UiWindowTest::SetUp();
    root = Make<LogElement>(&events, "root");
    mid = Make<LogElement>(&events, "mid");
    a = Make<LogElement>(&events, "a");
    b = Make<LogElement>(&events, "b");
    other = Make<LogElement>(&events, "other");
    root->InsertChild(-1, mid.Get());
    mid->InsertChild(-1, a.Get());
    mid->InsertChild(-1, b.Get());
    root->InsertChild(-1, other.Get());
  }
  void TearDown() override {
    for (Ref<LogElement>* e : {&a, &b, &mid, &other}) *e = nullptr;
    Object::Dispose(root.Detach());
    UiWindowTest::TearDown();
  }
  LogElement* ByName(const char* name) {
    for (LogElement* e : {root.Get(), mid.Get(), a.Get(), b.Get(), other.Get()})
      if (name && std::strcmp(e->GetName(), name) == 0) return e;
    return nullptr;
  }
  // Every element's states, "name:flags" with D directly over, O over, F focused, W focus within,
  // P pressed, C captured.
  std::string States() {
    std::string out;
    for (LogElement* e : {root.Get(), mid.Get(), a.Get(), b.Get(), other.Get()}) {
      std::string f;
      if (e->IsMouseDirectlyOver() && e->GetBoolProperty(kPropIsMouseDirectlyOver)) f += "D";
      if (e->IsMouseOver() && e->GetBoolProperty(kPropIsMouseOver)) f += "O";
      if (e->IsFocused()) f += "F";
      if (e->IsFocusWithin()) f += "W";
      if (e->IsPressed() && e->GetBoolProperty(kPropIsPressed)) f += "P";
      if (e->IsCaptured()) f += "C";
      if (!f.empty()) out += std::string(out.empty() ? "" : " ") + e->GetName() + ":" + f;
    }
    return out;
  }

  std::vector<std::string> events;
  Ref<LogElement> root, mid, a, b, other;
};

// Each case runs its SetElement steps ("id=name", "id=" for null) on a fresh manager of its kind and
// checks the states on the tree after every step, and the focus events in order.
TEST_F(StatusManageTest, NotificationsOfEveryKindAsATable) {
  struct Case {
    const char* kind;
    std::vector<std::pair<int32_t, const char*>> steps;
    std::vector<const char*> states;  // after each step
    std::vector<const char*> focusEvents;
  };
  const std::vector<Case> cases = {
      {"over",
       {{-1, "a"}, {-1, "b"}, {-1, "mid"}, {-1, "other"}, {-1, nullptr}},
       {"root:O mid:O a:DO", "root:O mid:O b:DO", "root:O mid:DO", "root:O other:DO", ""},
       {}},
      // Moving from a parent to its child keeps the parent's IsMouseOver.
      {"over",
       {{-1, "mid"}, {-1, "a"}, {-1, "a"}, {-1, nullptr}},
       {"root:O mid:DO", "root:O mid:O a:DO", "root:O mid:O a:DO", ""},
       {}},
      {"focus",
       {{0, "a"}, {0, "b"}, {0, "b"}, {0, nullptr}},
       {"root:W mid:W a:FW", "root:W mid:W b:FW", "root:W mid:W b:FW", ""},
       {"a:SetFocus", "mid:SetFocus", "root:SetFocus", "a:KillFocus", "mid:KillFocus", "root:KillFocus",
        "b:SetFocus", "mid:SetFocus", "root:SetFocus", "b:KillFocus", "mid:KillFocus", "root:KillFocus"}},
      // Two pointers pressing one element: it stays pressed until the last lets go.
      {"pressed",
       {{-1, "a"}, {7, "a"}, {-1, nullptr}, {7, "b"}, {7, nullptr}},
       {"a:P", "a:P", "a:P", "b:P", ""},
       {}},
      {"capture",
       {{-1, "a"}, {3, "other"}, {-1, nullptr}, {3, nullptr}},
       {"a:C", "a:C other:C", "other:C", ""},
       {}},
      {"plain", {{-1, "a"}, {-1, "b"}}, {"", ""}, {}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QulStatusManage> m;
    const std::string kind = c.kind;
    if (kind == "over") m = std::make_unique<QulMouseOverManage>();
    if (kind == "focus") m = std::make_unique<QulFocusManage>();
    if (kind == "pressed") m = std::make_unique<QulPressedManage>();
    if (kind == "capture") m = std::make_unique<QulCaptureManage>();
    if (kind == "plain") m = std::make_unique<QulStatusManage>();
    events.clear();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      m->SetElement(c.steps[i].first, ByName(c.steps[i].second));
      EXPECT_EQ(States(), c.states[i]) << kind << " step " << i;
    }
    std::vector<std::string> focus;
    for (const auto& e : events)
      if (e.find("Focus") != std::string::npos) focus.push_back(e);
    EXPECT_EQ(focus, std::vector<std::string>(c.focusEvents.begin(), c.focusEvents.end())) << kind;
    Ref<Element> spare = Make<Element>();
    m->SetElement(99, spare.Get());
    const int32_t held = spare->GetRefCount();
    m.reset();  // releases what it still holds
    EXPECT_EQ(spare->GetRefCount(), held - 1) << kind;
    Object::Dispose(spare.Detach());
  }
}

// The base manager's bookkeeping: the order of the notifications around a change, the entries kept
// in id order (null ones included), the queries that skip the mouse's id, and RemoveState.
TEST_F(StatusManageTest, SetElementOrderEntriesAndQueries) {
  std::vector<std::string> log;
  LoggingManage m(&log);
  const int32_t before = a->GetRefCount();
  EXPECT_EQ(m.SetElement(5, nullptr), 7);  // an entry holding null; nobody told
  EXPECT_EQ(log, std::vector<std::string>({"0>0"}));
  EXPECT_EQ(m.GetCount(), 1);
  EXPECT_EQ(m.GetElement(5), nullptr);
  log.clear();
  m.SetElement(-1, a.Get());
  m.SetElement(-1, b.Get());  // b gains its reference before a is told
  EXPECT_EQ(log, std::vector<std::string>({"+a@-1 refs " + std::to_string(before + 1), "0>a",
                                           "-a@-1 refs " + std::to_string(before + 1),
                                           "+b@-1 refs " + std::to_string(before + 1), "a>b"}));
  EXPECT_EQ(a->GetRefCount(), before);
  log.clear();
  m.SetElement(-1, b.Get());  // the same element: no state change, still the element change
  EXPECT_EQ(log, std::vector<std::string>({"0>b"}));
  m.SetElement(2, a.Get());
  Element* e = nullptr;
  int32_t id = 0;
  std::vector<int32_t> ids;
  for (uint32_t i = 0; m.GetEntry(&e, &id, i); ++i) {
    ids.push_back(id);
    ReleaseRef(e);
  }
  EXPECT_EQ(ids, std::vector<int32_t>({-1, 2, 5}));
  e = a.Get();
  EXPECT_EQ(m.GetEntry(&e, &id, 3), 0);
  EXPECT_EQ(e, a.Get());  // nothing written
  EXPECT_EQ(m.IsHeld(b.Get()), 1);
  EXPECT_EQ(m.IsHeld(a.Get()), 0);
  EXPECT_EQ(m.IsHeld(nullptr), 1);
  EXPECT_EQ(m.HasElement(b.Get()), 0);  // only the mouse holds b
  EXPECT_EQ(m.HasElement(a.Get()), 1);
  EXPECT_EQ(m.HasElement(nullptr), 1);
  EXPECT_EQ(m.HasOtherElement(b.Get()), 1);
  EXPECT_EQ(m.CountElement(nullptr), 2);
  m.SetElement(2, nullptr);
  EXPECT_EQ(m.HasElement(nullptr), 0);
  EXPECT_EQ(m.HasOtherElement(b.Get()), 0);
  EXPECT_EQ(m.RemoveState(2), 1);
  EXPECT_EQ(m.RemoveState(2), 0);
  EXPECT_EQ(m.GetCount(), 2);
}

}  // namespace
}  // namespace uiwin
