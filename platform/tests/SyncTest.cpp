/*
 * Checks the critical section, the events and the clocks with real threads, using a ManualClock
 * where a timeout has to pass. Timed tests with a second thread keep one order: install the clock,
 * start the waiter, call AwaitWaiters until it is in its timed wait, and only then advance the
 * clock or signal. If the clock moved earlier, the waiter would count its deadline from the later
 * time and the join would hang. Results of other threads are read after a join or through an
 * atomic.
 */
#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Thread.h"

namespace {

using plat::Event;
using plat::EventReset;

TEST(CriticalSection, IsRecursiveForItsOwnerAndExcludesOthers) {
  plat::CriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());  // the owner enters again
  // Undoes only the second entry, so the section is still held once while the other thread tries
  // it.
  cs.Leave();
  bool otherEntered = true;
  std::thread([&] { otherEntered = cs.TryEnter(); }).join();
  EXPECT_FALSE(otherEntered);
  cs.Leave();
  std::thread([&] {
    otherEntered = cs.TryEnter();
    // Ownership belongs to the thread, so the one that entered has to leave before it ends.
    if (otherEntered) cs.Leave();
  }).join();
  EXPECT_TRUE(otherEntered);
}

TEST(CriticalSection, ScopedLockSerialisesUpdates) {
  plat::CriticalSection cs;
  int64_t total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        plat::ScopedLock lock(cs);
        // Both locks must let go at the end of each pass, or the other threads would never get in.
        // The total is a plain integer, so a lost update would show as less than 4 * 10000.
        plat::ScopedLock again(cs);
        total += 1;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, 40000);
}

TEST(Event, AutoResetConsumesOneSignalPerWait) {
  plat::ManualClock clock;
  plat::ScopedClock use(clock);
  Event e(EventReset::Auto);
  e.Set();
  e.Set();  // signals do not accumulate
  EXPECT_EQ(e.Wait(0), plat::WAIT_OBJECT_0);
  // The two sets left a single signal and the wait above took it. A timeout of zero only polls, so
  // this returns at once although the clock stands still.
  EXPECT_EQ(e.Wait(0), plat::WAIT_TIMEOUT);
  EXPECT_FALSE(e.IsSignalled());
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
  Event e(EventReset::Manual, true);
  EXPECT_EQ(e.Wait(0), plat::WAIT_OBJECT_0);
  EXPECT_EQ(e.Wait(0), plat::WAIT_OBJECT_0);
  e.Reset();
  EXPECT_EQ(e.Wait(0), plat::WAIT_TIMEOUT);
}

TEST(Event, AutoResetReleasesExactlyOneOfTwoWaiters) {
  Event e(EventReset::Auto);
  std::atomic<int> released{0};
  std::thread a([&] {
    e.Wait();
    released++;
  });
  std::thread b([&] {
    e.Wait();
    released++;
  });
  e.Set();
  while (released.load() == 0) std::this_thread::yield();
  EXPECT_EQ(released.load(), 1);
  // The first signal was used up by one thread, so the other needs this one before both joins can
  // end.
  e.Set();
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2);
}

TEST(Event, ManualSetReleasesWaitersEvenWhenResetAtOnce) {
  plat::ManualClock clock;
  plat::ScopedClock use(clock);
  Event e(EventReset::Manual);
  std::atomic<int> results{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      // The clock is not advanced in this test, so the timeout cannot end the wait and a result
      // counts only when Set released it.
      if (e.Wait(60000) == plat::WAIT_OBJECT_0) results++;
    });
  }
  clock.AwaitWaiters(3);
  e.Set();
  // Follows Set without a pause, so a waiter may get to run when the event is already unset. A
  // wait that only looked at the state again on waking would go back to sleep.
  e.Reset();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(results.load(), 3);
}

TEST(Event, TimedWaitEndsWhenTheClockPassesTheDeadline) {
  plat::ManualClock clock;
  plat::ScopedClock use(clock);
  Event e(EventReset::Auto);
  uint32_t result = 0;
  std::thread waiter([&] { result = e.Wait(5000); });
  clock.AwaitWaiters(1);
  clock.Advance(4999);
  // The step before left one millisecond to go. This one lands exactly on 5000, so the wait must
  // end on reaching its deadline and not only beyond it.
  clock.Advance(1);
  waiter.join();
  EXPECT_EQ(result, plat::WAIT_TIMEOUT);
}

TEST(Event, TimedWaitReturnsWhenSignalledBeforeTheDeadline) {
  plat::ManualClock clock;
  plat::ScopedClock use(clock);
  Event e(EventReset::Auto);
  uint32_t result = 0;
  std::thread waiter([&] { result = e.Wait(5000); });
  clock.AwaitWaiters(1);
  e.Set();
  waiter.join();
  EXPECT_EQ(result, plat::WAIT_OBJECT_0);
}

// The waiter destroys the event (the clock) as soon as its wait ends, as a caller that owns it may:
// whoever signalled must be done with it by then. ASan or TSan reports a signal given after the lock
// was released.
TEST(Event, WaiterMayDestroyTheEventOnceItsWaitEnds) {
  for (int round = 0; round < 2000; ++round) {
    // Takes both reset kinds in turn, over many rounds because the moment in which Set and the
    // destruction overlap is short.
    auto event = std::make_unique<Event>(round % 2 ? EventReset::Manual : EventReset::Auto);
    Event* e = event.get();
    std::thread setter([e] { e->Set(); });
    EXPECT_EQ(event->Wait(plat::INFINITE), plat::WAIT_OBJECT_0);
    // Comes before the join on purpose: the setter may still be on its way out of Set when the
    // event goes.
    event.reset();
    setter.join();
  }
}

TEST(Clock, ManualClockMayEndOnceItsLastWaiterLeaves) {
  for (int round = 0; round < 200; ++round) {
    auto clock = std::make_unique<plat::ManualClock>();
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;  // under m, which the waiter holds except inside its timed waits
    std::thread waiter([&] {
      std::unique_lock<std::mutex> lock(m);
      while (!stop) clock->WaitUntil(cv, lock, clock->NowMs() + 10);
    });
    // Returns once the waiter is inside a timed wait, which is also when m is free for the block
    // below.
    clock->AwaitWaiters(1);
    {
      std::lock_guard<std::mutex> g(m);
      stop = true;
    }
    clock.reset();  // waits for the waiter to leave its last wait
    waiter.join();
  }
}

TEST(Clock, TickCountAndSleepFollowTheInstalledClock) {
  plat::ManualClock clock(0xFFFFFFF0ull);
  plat::ScopedClock use(clock);
  EXPECT_EQ(plat::GetTickCount64(), 0xFFFFFFF0ull);
  // 0xFFFFFFF0 + 0x20 = 0x100000010, of which the 32-bit count keeps 0x10.
  clock.Advance(0x20);
  EXPECT_EQ(plat::GetTickCount(), 0x10u);  // the 32-bit count wraps
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    plat::Sleep(100);
    woke = true;
  });
  clock.AwaitWaiters(1);
  EXPECT_FALSE(woke.load());
  clock.Advance(100);
  sleeper.join();
  EXPECT_TRUE(woke.load());
}

TEST(Clock, PerformanceCounterIsMonotonicNanoseconds) {
  int64_t f = 0, a = 0, b = 0;
  ASSERT_TRUE(plat::QueryPerformanceFrequency(&f));
  EXPECT_EQ(f, 1000000000);
  ASSERT_TRUE(plat::QueryPerformanceCounter(&a));
  ASSERT_TRUE(plat::QueryPerformanceCounter(&b));
  // Two readings in a row may fall on the same nanosecond, so equal values are allowed.
  EXPECT_LE(a, b);
  EXPECT_FALSE(plat::QueryPerformanceCounter(nullptr));
}

}  // namespace
