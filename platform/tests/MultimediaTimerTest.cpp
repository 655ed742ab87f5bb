/*
 * Drives the multimedia timers from a ManualClock, so that in the firing tests a deadline passes
 * only when the test advances the clock. Procedures run on the timer thread: a test moves the
 * clock, blocks on an Event set by the procedure or by an event timer, and only then reads the
 * atomics. To show that nothing fired, a test arms a second timer that sets a marker event and
 * checks the count once the marker has arrived. The clock is installed before a timer is set,
 * because deadlines count from its current time.
 */
#include "platform/MultimediaTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Clock.h"
#include "platform/Thread.h"

namespace {

using namespace plat;

// Shared between the test and the timer thread, hence the atomics. It lives on the test's stack
// and is reached through the user argument, so it must outlive the last call of its timer.
struct Counter {
  std::atomic<int> calls{0};
  std::atomic<uint32_t> lastId{0};
  Event fired{EventReset::Auto};
};

void CountingCallback(uint32_t id, uint32_t, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* c = reinterpret_cast<Counter*>(user);
  // The id and the count are stored before the event is set, so a test that wakes from
  // fired.Wait() sees both values of this call.
  c->lastId = id;
  ++c->calls;
  c->fired.Set();
}

DWORD_PTR UserOf(Counter& c) {
  return reinterpret_cast<DWORD_PTR>(&c);
}

// The timer thread serves due timers in deadline order, so once a marker due just before a timer has
// fired, that timer has certainly not fired early.
TEST(MultimediaTimer, OneShotFiresOnceAtItsDeadline) {
  ManualClock clock(1000);
  ScopedClock use(clock);
  Counter shot;
  Event marker(EventReset::Auto);
  // Due at 1016 on a clock that stands at 1000. The marker below is due at 1015, so advancing by
  // 15 fires the marker alone.
  const uint32_t id = timeSetEvent(16, 0, &CountingCallback, UserOf(shot), TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  ASSERT_NE(timeSetEvent(15, 0, nullptr, 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET, &marker), 0u);
  clock.Advance(15);
  marker.Wait();
  EXPECT_EQ(shot.calls.load(), 0);
  clock.Advance(1);
  shot.fired.Wait();
  EXPECT_EQ(shot.lastId.load(), id);
  // It is gone once fired: another period brings nothing and it cannot be killed.
  ASSERT_NE(timeSetEvent(40, 0, nullptr, 0, TIME_CALLBACK_EVENT_SET, &marker), 0u);
  // Moves from 1016 to 1056. A timer that wrongly repeated would be due at 1032 and 1048, both
  // before the marker.
  clock.Advance(40);
  marker.Wait();
  EXPECT_EQ(shot.calls.load(), 1);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MultimediaTimer, PeriodicFiresEveryPeriodUntilKilled) {
  ManualClock clock(1000);
  ScopedClock use(clock);
  Counter tick;
  const uint32_t id = timeSetEvent(10, 0, &CountingCallback, UserOf(tick), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  // One period at a time, with each firing awaited before the next step, so the ticks at 1010,
  // 1020 and 1030 are counted one by one.
  for (int i = 1; i <= 3; ++i) {
    clock.Advance(10);
    tick.fired.Wait();
    EXPECT_EQ(tick.calls.load(), i);
  }
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
  Event marker(EventReset::Auto);
  ASSERT_NE(timeSetEvent(30, 0, nullptr, 0, TIME_CALLBACK_EVENT_SET, &marker), 0u);
  // From 1030 to 1060 there is room for three more ticks, so a timer that survived the kill would
  // raise the count above 3.
  clock.Advance(30);
  marker.Wait();
  EXPECT_EQ(tick.calls.load(), 3);
}

TEST(MultimediaTimer, EventTimersSetTheirEventPeriodically) {
  ManualClock clock(1000);
  ScopedClock use(clock);
  // Auto-reset: the first wait consumes the signal, so the second one returns only if the timer
  // has set the event again.
  Event frame(EventReset::Auto);
  const uint32_t id = timeSetEvent(1, 0, nullptr, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET, &frame);
  ASSERT_NE(id, 0u);
  clock.Advance(1);
  frame.Wait();
  clock.Advance(1);
  frame.Wait();
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
}

std::atomic<uint32_t> g_selfKillId{0};
// Starts at a value other than TIMERR_NOERROR, so a procedure that never stored its result cannot
// pass for a successful kill.
std::atomic<MMRESULT> g_selfKillResult{~0u};
Event g_selfKilled(EventReset::Auto);
void KillsItself(uint32_t id, uint32_t, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  // Runs on the thread that is executing the procedure. A kill that waited here for the procedure
  // to end would wait for itself.
  g_selfKillResult = timeKillEvent(id);
  g_selfKillId = id;
  g_selfKilled.Set();
}

TEST(MultimediaTimer, AProcedureMayKillItsOwnTimer) {
  ManualClock clock(1000);
  ScopedClock use(clock);
  const uint32_t id = timeSetEvent(5, 0, &KillsItself, 0, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  clock.Advance(5);
  g_selfKilled.Wait();
  EXPECT_EQ(g_selfKillId.load(), id);
  EXPECT_EQ(g_selfKillResult.load(), TIMERR_NOERROR);
}

// Handshake with a procedure that stays busy: entered tells the test that it is running, release
// lets it end, and finished is set as its last act.
struct Slow {
  Event entered{EventReset::Manual};
  Event release{EventReset::Manual};
  std::atomic<bool> finished{false};
};
void SlowCallback(uint32_t, uint32_t, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* s = reinterpret_cast<Slow*>(user);
  s->entered.Set();
  s->release.Wait();
  s->finished = true;
}

TEST(MultimediaTimer, KillWaitsForARunningProcedureOfThatTimer) {
  ManualClock clock(1000);
  ScopedClock use(clock);
  Slow slow;
  const uint32_t id = timeSetEvent(5, 0, &SlowCallback, reinterpret_cast<DWORD_PTR>(&slow), TIME_ONESHOT);
  clock.Advance(5);
  slow.entered.Wait();
  std::atomic<bool> finishedWhenKilled{false};
  // The kill has a thread of its own because it may block until SlowCallback returns, and that
  // needs the release set below. Whichever comes first, the flag read after the kill must be true.
  std::thread killer([&] {
    timeKillEvent(id);  // a fired one-shot is no longer armed, but its procedure still runs
    finishedWhenKilled = slow.finished.load();
  });
  slow.release.Set();
  killer.join();
  EXPECT_TRUE(finishedWhenKilled.load());
}

TEST(MultimediaTimer, RefusesBadArgumentsAndCountsPeriodRequests) {
  Counter c;
  EXPECT_EQ(timeSetEvent(0, 0, &CountingCallback, UserOf(c), TIME_ONESHOT), 0u);
  EXPECT_EQ(timeSetEvent(10, 0, nullptr, 0, TIME_ONESHOT), 0u);
  EXPECT_EQ(timeSetEvent(10, 0, nullptr, 0, TIME_CALLBACK_EVENT_SET, nullptr), 0u);
  EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);

  TIMECAPS caps;
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(timeGetDevCaps(&caps, 1), MMSYSERR_INVALPARAM);
  // The count is compared with its value at the start and not with zero, so earlier requests do
  // not matter. A refused begin or end must leave it unchanged.
  const int32_t before = TimerPeriodRequestsForTesting();
  EXPECT_EQ(timeBeginPeriod(caps.wPeriodMin), TIMERR_NOERROR);
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
  EXPECT_EQ(TimerPeriodRequestsForTesting(), before + 1);
  EXPECT_EQ(timeEndPeriod(caps.wPeriodMin), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(caps.wPeriodMin), TIMERR_NOCANDO);
  EXPECT_EQ(TimerPeriodRequestsForTesting(), before);
}

}  // namespace
