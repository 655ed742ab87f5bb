/*
 * Checks the Thread wrapper: start, ids, joins with and without a timeout, and failures. A Thread
 * holds no thread before Start or after a successful Join, which shows as HasThread being false
 * and a further Join failing. Events keep a body running while the test looks at its thread; they
 * must be set before the final join, or it would hang.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "platform/Clock.h"
#include "platform/Sync.h"

namespace {

TEST(Thread, RunsBodyWithItsOwnIdAndJoins) {
  plat::Thread t;
  uint32_t seen = 0;
  ASSERT_TRUE(t.Start([&] { seen = plat::CurrentThreadId(); }));
  // Read before Join, after which the id is 0.
  const uint32_t id = t.Id();
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, plat::CurrentThreadId());
  EXPECT_EQ(t.Join(), plat::WAIT_OBJECT_0);
  EXPECT_EQ(seen, id);
  EXPECT_EQ(t.Id(), 0u);
  EXPECT_FALSE(t.HasThread());
  EXPECT_EQ(t.Join(), plat::WAIT_FAILED);
}

TEST(Thread, IdsGrowInCreationOrder) {
  plat::Thread a, b;
  ASSERT_TRUE(a.Start([] {}));
  ASSERT_TRUE(b.Start([] {}));
  EXPECT_LT(a.Id(), b.Id());
  a.Join();
  b.Join();
}

TEST(Thread, TimedJoinOfARunningThreadTimesOutAndKeepsIt) {
  plat::ManualClock clock;
  plat::ScopedClock use(clock);
  plat::Event release(plat::EventReset::Manual);
  plat::Thread t;
  ASSERT_TRUE(t.Start([&] { release.Wait(); }));
  uint32_t result = 0;
  plat::Thread joiner;
  // The timed join blocks until the clock has moved 250 ms, so it needs a thread of its own while
  // this one advances the clock.
  ASSERT_TRUE(joiner.Start([&] { result = t.Join(250); }));
  clock.AwaitWaiters(1);
  clock.Advance(250);
  joiner.Join();
  EXPECT_EQ(result, plat::WAIT_TIMEOUT);
  // A join that timed out leaves the thread attached, so it can be joined again after the release.
  EXPECT_TRUE(t.HasThread());
  release.Set();
  EXPECT_EQ(t.Join(), plat::WAIT_OBJECT_0);
}

TEST(Thread, JoinOnItselfFailsInsteadOfHanging) {
  plat::Thread t;
  std::atomic<uint32_t> result{0};
  plat::Event go(plat::EventReset::Manual);
  ASSERT_TRUE(t.Start([&] {
    // Holds the body back until Start has returned, so it does not use t while t is still being
    // set up.
    go.Wait();
    result = t.Join();
  }));
  go.Set();
  while (result.load() == 0) std::this_thread::yield();
  EXPECT_EQ(result.load(), plat::WAIT_FAILED);
  t.Join();
}

TEST(Thread, InjectedStartFailureRunsNothing) {
  // The first Start uses up the one injected failure, so the second succeeds.
  plat::FailThreadStartsForTesting(1);
  plat::Thread t;
  bool ran = false;
  EXPECT_FALSE(t.Start([&] { ran = true; }));
  EXPECT_FALSE(t.HasThread());
  EXPECT_TRUE(t.Start([&] { ran = true; }));
  t.Join();
  EXPECT_TRUE(ran);
}

TEST(Thread, PriorityNeedsAThread) {
  plat::Thread t;
  EXPECT_FALSE(t.SetPriority(plat::THREAD_PRIORITY_BELOW_NORMAL));
  plat::Event release(plat::EventReset::Manual);
  ASSERT_TRUE(t.Start([&] { release.Wait(); }));
  EXPECT_TRUE(t.SetPriority(plat::THREAD_PRIORITY_LOWEST));  // lowering is always allowed
  release.Set();
  t.Join();
}

TEST(Thread, ProcessIdIsTheSystemsAndSharedByThreads) {
  const uint32_t id = plat::CurrentProcessId();
  EXPECT_EQ(id, static_cast<uint32_t>(::getpid()));
  plat::Thread t;
  uint32_t seen = 0;
  ASSERT_TRUE(t.Start([&] { seen = plat::CurrentProcessId(); }));
  EXPECT_EQ(t.Join(), plat::WAIT_OBJECT_0);
  EXPECT_EQ(seen, id);
}

TEST(Thread, ProcessorCountIsPositive) {
  EXPECT_GE(plat::ProcessorCount(), 1u);
}

}  // namespace
