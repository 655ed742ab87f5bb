#pragma once
// The headless test bench of the window library: the headless window system on a scripted 1280x1024
// screen, a manual clock, the application with a message host of the test's own (its queue, timers and
// frame timer are plain data the test inspects and fires), and small element classes that log what
// reaches them.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/NativeWindow.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace uiwin {

using namespace PubQuillon;

// A test's own object: framework objects hold each other (a property slot holds its owner), so the
// owner disposes what it made; this does so when the test's variable goes.
template <class T>
class Owned {
 public:
  explicit Owned(T* object) : object_(object) {}
  Owned(Owned&& other) noexcept : object_(other.Detach()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      Object::Dispose(object_);
      object_ = other.Detach();
    }
    return *this;
  }
  ~Owned() { Object::Dispose(object_); }
  T* operator->() const { return object_; }
  T* Get() const { return object_; }
  T* Detach() {
    T* o = object_;
    object_ = nullptr;
    return o;
  }

 private:
  T* object_;
};

template <class T, class... Args>
Owned<T> Own(Args&&... args) {
  return Owned<T>(new T(static_cast<Args&&>(args)...));
}

// The message host: posted messages queue here; timers are recorded and fired by the test.
class TestHost : public MessageWindowHost {
 public:
  bool GetMessage(LoopMessage* out) override;
  bool PeekMessage(LoopMessage* out) override;
  void DispatchMessage(const LoopMessage& message) override;
  void PostQuitMessage(int32_t code) override;
  void PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
  bool RemoveQueuedMessage(uint32_t message) override;
  bool HasQueuedMessage(uint32_t message) override;
  bool TakeQueuedMessage(uint32_t message, LoopMessage* out) override;
  void SetTimer(uint32_t id, uint32_t ms) override { timers[id] = ms; }
  void KillTimer(uint32_t id) override { timers.erase(id); }
  uint32_t ArmFrameTimer(uint32_t ms) override;
  void KillFrameTimer(uint32_t id) override;

  // Fires the armed frame timer (as the timer thread would); false when none is armed.
  bool FireFrameTimer();
  // Delivers queued messages (and native input) until nothing is left; the number delivered.
  int RunUntilIdle(int limit = 1000);

  std::deque<LoopMessage> queue;
  std::map<uint32_t, uint32_t> timers;
  uint32_t frameTimer = 0;
  uint32_t frameTimerMs = 0;
  int framesArmed = 0;
  int wakeUps = 0;  // messages delivered by RunUntilIdle
  // Runs when GetMessage finds nothing to do (a test's script); returns false to stop waiting.
  std::function<bool()> onIdle;
};

class UiWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A 400x300 window at (100, 100) on the screen, shown.
  Window* NewWindow(int32_t width = 400, int32_t height = 300, int32_t x = 100, int32_t y = 100,
                    uint32_t style = plat::WS_VISIBLE);
  // Runs the update pass of the queues until nothing is queued (the frame pump's passes).
  void Settle();
  // Scripted input in client pixels of a window at (100, 100).
  void MoveTo(double x, double y);
  void Click(double x, double y);

  plat::ManualClock clock{10000};
  std::unique_ptr<plat::ScopedClock> clockScope;
  plat::HeadlessWindowSystem screen{1280, 1024};
  TestHost host;
  Application* app = nullptr;
  std::vector<Ref<Window>> windows;
};

// An element that logs the routed events reaching its class handlers as "name:Event".
class LogElement : public Element {
 public:
  explicit LogElement(std::vector<std::string>* log, const char* name, uint32_t touchStatus = 0)
      : log_(log), touchStatus_(touchStatus) {
    SetName(name);
  }
  void OnTouchDown(EventArgs* a) override { Log("TouchDown", a); }
  void OnTouchUp(EventArgs* a) override { Log("TouchUp", a); }
  void OnTouchMove(EventArgs* a) override { Log("TouchMove", a); }
  void OnMouseEnter(EventArgs* a) override { Log("MouseEnter", a); }
  void OnMouseLeave(EventArgs* a) override { Log("MouseLeave", a); }
  void OnDoubleClicked(EventArgs* a) override { Log("DoubleClicked", a); }
  void OnKeyDown(EventArgs* a) override { Log("KeyDown", a); }
  void OnSysKeyDown(EventArgs* a) override { Log("SysKeyDown", a); }
  void OnKeyUp(EventArgs* a) override { Log("KeyUp", a); }
  void OnMouseWheel(EventArgs* a) override { Log("MouseWheel", a); }
  void OnRButtonDown(EventArgs* a) override { Log("RButtonDown", a); }
  void OnSetFocus(EventArgs* a) override { Log("SetFocus", a); }
  void OnKillFocus(EventArgs* a) override { Log("KillFocus", a); }
  void OnQueryTouchStatus(EventArgs* a) override {
    if (!touchStatus_) return;
    static_cast<QueryTouchStatusEventArgs*>(a)->SetStatus(touchStatus_);
    a->SetHandled(1);
  }
  // Positions of the pointer events seen, in arrival order.
  std::vector<DPOINT> positions;

 private:
  void Log(const char* what, EventArgs* a);
  std::vector<std::string>* log_;
  uint32_t touchStatus_;
};

// The least of a panel: every child gets the panel's whole rectangle (an overlay).
template <class Base = Element>
class OverlayPanel : public Base {
 public:
  using Base::Base;
  DPOINT MeasureOverride(const DPOINT& available) override {
    for (int32_t i = 0; i < this->GetChildCount(); ++i)
      this->GetChildAt(i)->Measure(available.x, available.y);
    return available;
  }
  void ArrangeOverride(const DRect& rect) override {
    Element::ArrangeOverride(rect);
    for (int32_t i = 0; i < this->GetChildCount(); ++i)
      this->GetChildAt(i)->Arrange(this->GetActualX(), this->GetActualY(),
                                   this->GetActualX() + this->GetActualWidth(),
                                   this->GetActualY() + this->GetActualHeight());
  }
};
using LogPanel = OverlayPanel<LogElement>;

// The element named `name` in the root's name scope, or null; no reference kept (the tree holds it).
Element* FindNamed(Element* root, const char* name);

// Places a child at a fixed rectangle of its parent's coordinate system (the panels' job, in short).
void PlaceAt(Element* e, double x, double y, double w, double h);

}  // namespace uiwin
