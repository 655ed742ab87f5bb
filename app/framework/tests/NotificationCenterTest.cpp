/*
 * Drives a notification centre bound to one thread's message queue and reads back what the
 * observers and timer callbacks recorded. A test body runs inside OnUiThread, builds the centre
 * with that thread's id, creates the notify window and registers its handlers or callbacks. Posted
 * events and timer ticks then wait until Pump dispatches the queue, while SendEvent answers
 * directly. The timer test also replaces the clock, so a callback becomes due only through Advance
 * followed by Pump.
 */
#include "app/framework/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/AppEventHandler.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

namespace {

using namespace MyApp;

// Records each event together with the thread it arrived on, and hands `answer` back to the
// centre. A missing parameter is stored as -1, which keeps it apart from the value 1 the test
// posts.
struct Observer : CUnknownObject<IUnknown> {
  HRESULT OnEvent(uint32_t w, uint32_t l, CAppEventParam* param) {
    seen.push_back({w, l, param ? *param->GetValueAs<int>() : -1, plat::CurrentThreadId()});
    return answer;
  }
  struct Got {
    uint32_t w, l;
    int value;
    uint32_t thread;
  };
  std::vector<Got> seen;
  HRESULT answer = S_OK;
};

// Keep the returned handler for as long as it is registered: the tests pass this same pointer to
// RegisterObserver and UnregisterObserver.
CAppAutoPtr<CAppEventHandler> HandlerOf(Observer* o) {
  return CAppAutoPtr<CAppEventHandler>(new CAppEventHandler(&Observer::OnEvent, o));
}

// Empties the calling thread's queue and returns instead of waiting for more, so it has to run on
// the thread that owns the notify window.
void Pump() {
  plat::MSG m;
  while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
}

// Every test runs on a thread of its own: that thread is the centre's UI thread, with an empty queue.
template <typename F>
void OnUiThread(F body) {
  // The join keeps a body's by-reference captures valid for its whole run.
  std::thread(body).join();
}

TEST(NotificationCenter, PostedEventsArriveInOrderOnTheUiThreadOnly) {
  OnUiThread([] {
    CAppAutoPtr<CMainThreadNotificationCenter> centre(
        new CMainThreadNotificationCenter(plat::CurrentThreadId(), nullptr));
    centre->CreateNotifyWindow(nullptr);
    CAppAutoPtr<Observer> obs(new Observer());
    auto handler = HandlerOf(obs.Get());
    centre->RegisterObserver(20000017, handler.Get());
    std::thread([&] {
      // This thread's reference ends before Pump runs, so reading the value 1 later shows that the
      // queued event keeps its parameter alive.
      CAppAutoPtr<CAppEventParam> p(new CAppEventParam(1));
      centre->PostEvent(20000017, 10, 11, p.Get());
    }).join();
    std::thread([&] { centre->PostEvent(20000017, 20, 21, nullptr); }).join();
    centre->PostEvent(20000017, 30, 31, nullptr);
    EXPECT_TRUE(obs->seen.empty());  // nothing is delivered inside PostEvent
    Pump();
    ASSERT_EQ(obs->seen.size(), 3u);
    EXPECT_EQ(obs->seen[0].value, 1);
    EXPECT_EQ(obs->seen[1].w, 20u);
    EXPECT_EQ(obs->seen[2].l, 31u);
    for (const auto& g : obs->seen) EXPECT_EQ(g.thread, plat::CurrentThreadId());

    // Send: at once on the UI thread, refused elsewhere.
    EXPECT_EQ(centre->SendEvent(20000017, 1, 2, nullptr), S_OK);
    EXPECT_EQ(centre->SendEvent(12345, 1, 2, nullptr), MYAPP_E_NO_OBSERVER);
    HRESULT elsewhere = 0;
    std::thread([&] { elsewhere = centre->SendEvent(20000017, 1, 2, nullptr); }).join();
    EXPECT_EQ(elsewhere, plat::E_NOTIMPL);
    // Three posted events and one sent: the send without an observer and the send from another
    // thread added nothing.
    EXPECT_EQ(obs->seen.size(), 4u);

    // After the window is gone events are queued but never delivered.
    centre->DestroyNotifyWindow();
    EXPECT_EQ(centre->PostEvent(20000017, 0, 0, nullptr), S_OK);
    Pump();
    EXPECT_EQ(obs->seen.size(), 4u);
    centre->UnregisterObserver(20000017, handler.Get());
  });
}

TEST(NotificationCenter, AnObserverCanStopDeliveryOfOneEvent) {
  OnUiThread([] {
    CAppAutoPtr<CMainThreadNotificationCenter> centre(
        new CMainThreadNotificationCenter(plat::CurrentThreadId(), nullptr));
    centre->CreateNotifyWindow(nullptr);
    CAppAutoPtr<Observer> first(new Observer()), second(new Observer());
    auto h1 = HandlerOf(first.Get()), h2 = HandlerOf(second.Get());
    centre->RegisterObserver(7, h1.Get());
    centre->RegisterObserver(7, h2.Get());
    // Handlers run in the order of registration, so this answer keeps event 1 from `second`. After
    // the reset event 2 reaches both: `first` has seen two events, `second` one.
    first->answer = MYAPP_S_STOP_DELIVERY;
    centre->PostEvent(7, 1, 0, nullptr);
    Pump();
    first->answer = S_OK;
    centre->PostEvent(7, 2, 0, nullptr);
    Pump();
    EXPECT_EQ(first->seen.size(), 2u);
    ASSERT_EQ(second->seen.size(), 1u);
    EXPECT_EQ(second->seen[0].w, 2u);
    centre->UnregisterObserver(7, h1.Get());
    centre->UnregisterObserver(7, h2.Get());
  });
}

struct TimerContext : CUnknownObject<IUnknown> {
  std::vector<int32_t> calls;
  CMainThreadNotificationCenter* centre = nullptr;
  TimerCallbackInfo removeOnCall{};  // removed by the first callback, when set
  bool removeSelf = false;
};

HRESULT Record(IUnknown* context, int32_t id, int32_t* /*result*/) {
  auto* c = static_cast<TimerContext*>(context);
  c->calls.push_back(id);
  if (c->removeOnCall.callback) {
    c->centre->RemoveTimerCallback(&c->removeOnCall);
    c->removeOnCall = {};
  }
  if (c->removeSelf) {
    // A fresh local with equal context, function and id is enough, because removal matches by
    // content and not by address.
    TimerCallbackInfo self{context, &Record, id};
    c->centre->RemoveTimerCallback(&self);
  }
  return S_OK;
}

TEST(NotificationCenter, TimerCallbacksFireByIntervalAndRemovedOnesNeverAgain) {
  plat::ManualClock clock(1000);
  plat::ScopedClock use(clock);
  OnUiThread([&] {
    CAppAutoPtr<CMainThreadNotificationCenter> centre(
        new CMainThreadNotificationCenter(plat::CurrentThreadId(), nullptr));
    centre->CreateNotifyWindow(nullptr);
    CAppAutoPtr<TimerContext> ctx(new TimerContext());
    ctx->centre = centre.Get();
    EXPECT_FALSE(centre->TimerRunning());
    EXPECT_EQ(centre->AddTimerCallback(nullptr, 10), E_FAIL);
    EXPECT_EQ(centre->RemoveTimerCallback(nullptr), S_FALSE);

    TimerCallbackInfo a{ctx.Get(), &Record, 1}, b{ctx.Get(), &Record, 2};
    EXPECT_EQ(centre->AddTimerCallback(&a, 20), S_OK);
    // The first interval stays in force: at 20 the callback is due, while an interval of 50 would
    // leave the list empty there.
    EXPECT_EQ(centre->AddTimerCallback(&a, 50), S_FALSE);  // the same callback: nothing changes
    EXPECT_EQ(centre->AddTimerCallback(&b, 20), S_OK);
    EXPECT_TRUE(centre->TimerRunning());
    clock.Advance(10);
    Pump();
    EXPECT_TRUE(ctx->calls.empty());
    clock.Advance(10);
    // a's call removes b in the same tick: b was due, but is never called after its removal.
    ctx->removeOnCall = b;
    Pump();
    EXPECT_EQ(ctx->calls, std::vector<int32_t>{1});
    clock.Advance(20);
    Pump();
    EXPECT_EQ(ctx->calls, (std::vector<int32_t>{1, 1}));
    // A callback that removes itself fires once and, as the last one, stops the timer.
    ctx->removeSelf = true;
    clock.Advance(20);
    Pump();
    EXPECT_EQ(ctx->calls, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_FALSE(centre->TimerRunning());
    // Five intervals of 20 pass here, and the count still stays at three.
    clock.Advance(100);
    Pump();
    EXPECT_EQ(ctx->calls.size(), 3u);
    centre->DestroyNotifyWindow();
  });
}

}  // namespace
