/*
 * Runs the window library headless for tests, with the message loop, the timers and layout driven
 * by hand. The host's two read calls pump the scripted screen first, so native input can post, and
 * then take from the front of one queue; DispatchMessage hands a message to the current
 * application. Tests reach the same queue by posting, firing the frame timer or running it empty,
 * while Settle runs the update queues directly. Set-up installs the clock and the screen before
 * the application exists, and tear-down goes backwards from the windows.
 */
#include "ui/window/tests/UiWindowFixture.h"

#include "ui/window/Modal.h"

namespace uiwin {

bool TestHost::GetMessage(LoopMessage* out) {
  for (;;) {
    plat::GetWindowSystem().PumpEvents();
    if (!queue.empty()) {
      *out = queue.front();
      queue.pop_front();
      // The quit message leaves the queue like the others; only the false result ends the caller's
      // loop.
      return out->message != kMessageQuit;
    }
    // An empty queue never blocks: the script may post something and return true for another look,
    // and without a script the loop ends as if quit had been posted.
    if (!onIdle || !onIdle()) {
      out->message = kMessageQuit;
      return false;
    }
  }
}

bool TestHost::PeekMessage(LoopMessage* out) {
  plat::GetWindowSystem().PumpEvents();
  if (queue.empty()) return false;
  *out = queue.front();
  queue.pop_front();
  return true;
}

void TestHost::DispatchMessage(const LoopMessage& message) {
  if (Application* a = GetApplication())
    a->HandleMessageWindowMessage(message.message, message.wParam, message.lParam);
}

void TestHost::PostQuitMessage(int32_t code) {
  queue.push_back({nullptr, kMessageQuit, static_cast<uint64_t>(code), 0});
}

void TestHost::PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  queue.push_back({nullptr, message, wParam, lParam});
}

bool TestHost::RemoveQueuedMessage(uint32_t message) {
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (it->message == message) {
      queue.erase(it);
      return true;
    }
  }
  return false;
}

bool TestHost::TakeQueuedMessage(uint32_t message, LoopMessage* out) {
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (it->message == message) {
      *out = *it;
      queue.erase(it);
      return true;
    }
  }
  return false;
}

bool TestHost::HasQueuedMessage(uint32_t message) {
  for (const auto& m : queue)
    if (m.message == message) return true;
  return false;
}

uint32_t TestHost::ArmFrameTimer(uint32_t ms) {
  ++framesArmed;
  frameTimerMs = ms;
  // Any nonzero id would do, since zero marks the timer as not armed.
  frameTimer = 77;
  return frameTimer;
}

void TestHost::KillFrameTimer(uint32_t) {
  frameTimer = 0;
}

bool TestHost::FireFrameTimer() {
  if (!frameTimer) return false;
  // Cleared before the frame is posted, so one arming fires once and a second call returns false.
  frameTimer = 0;
  if (Application* a = GetApplication()) a->PostFrameMessage();
  return true;
}

int TestHost::RunUntilIdle(int limit) {
  int n = 0;
  LoopMessage m;
  // The limit is tested first, so no message is taken and lost when it is reached; it also ends a
  // run whose messages keep posting more.
  while (n < limit && PeekMessage(&m)) {
    DispatchMessage(m);
    ++n;
    ++wakeUps;
  }
  return n;
}

void UiWindowTest::SetUp() {
  clockScope = std::make_unique<plat::ScopedClock>(clock);
  plat::SetWindowSystem(&screen);
  ResetDoubleClickState();
  app = CreateApplication();
  ASSERT_NE(app, nullptr);
  app->SetMessageWindowHost(&host);
  app->SetOption(kOptionUnitScale, 1);
}

void UiWindowTest::TearDown() {
  // Detach empties the reference, so clear() does not release a disposed window again. The windows
  // go while the application still exists.
  for (auto& w : windows) Object::Dispose(w.Detach());
  windows.clear();
  if (app) Object::Dispose(app);
  app = nullptr;
  plat::SetWindowSystem(nullptr);
  clockScope.reset();
}

Window* UiWindowTest::NewWindow(int32_t width, int32_t height, int32_t x, int32_t y, uint32_t style) {
  Window* w = nullptr;
  app->CreateWindow(style, 0, L"test", x, y, width, height, nullptr, &w);
  windows.push_back(Adopt(w));
  return w;
}

void UiWindowTest::Settle() {
  // The bound ends a layout that queues itself again in each pass.
  for (int i = 0; i < 20; ++i) {
    ElementUpdateQueues* q = app->GetElementUpdateQueues();
    q->RunUpdatePass();
    bool any = false;
    for (int k = 0; k < kQueueCount; ++k) any = any || q->GetQueueLength(k) > 0;
    if (!any) return;
  }
}

void UiWindowTest::MoveTo(double x, double y) {
  // Client (50, 50) becomes screen (150, 150).
  screen.MoveMouse(static_cast<int32_t>(100 + x), static_cast<int32_t>(100 + y));
  screen.PumpEvents();
}

void UiWindowTest::Click(double x, double y) {
  MoveTo(x, y);
  screen.PressButton(0);
  screen.PumpEvents();
  screen.ReleaseButton(0);
  screen.PumpEvents();
}

void LogElement::Log(const char* what, EventArgs* a) {
  if (log_) log_->push_back(std::string(GetName()) + ":" + what);
  if (auto* t = dynamic_cast<TouchEventArgs*>(a)) positions.push_back(t->GetPosition());
}

Element* FindNamed(Element* root, const char* name) {
  Element* found = nullptr;
  if (!root || !root->FindName(name, &found) || !found) return nullptr;
  // FindName hands out a reference; it is dropped here because the tree keeps the element alive.
  found->Release();
  return found;
}

void PlaceAt(Element* e, double x, double y, double w, double h) {
  e->SetHorizontalAlignment(kAlignHead);
  e->SetVerticalAlignment(kAlignHead);
  e->SetWidth(w);
  e->SetHeight(h);
  // With both alignments at the head, the left and top margins act as the position.
  e->SetMargin({x, y, 0, 0});
}

}  // namespace uiwin
