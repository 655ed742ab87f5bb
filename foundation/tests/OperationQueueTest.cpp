/*
 * Drives the operation queues and their shared thread pool through ordering, coalescing,
 * cancelling, pool limits and shutdown. A test makes tasks through the fixture, adds them to a
 * queue and holds one inside Run on the gate, so that later tasks stay pending in a known state.
 * Opening the gate lets the pool drain, and the journal then tells which tasks ran, in what order
 * and how many at once. Tests synchronise on events and on the journal rather than on sleeps, and
 * TearDown opens the gate before closing the manager, so blocked tasks can finish.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/MyOperationQueue.h"
#include "foundation/MyOperationQueueMgr.h"
#include "foundation/MyThreadTaskBase.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace {

using namespace MyApp;

constexpr uint32_t kEditTask = 20000020;
constexpr uint32_t kOtherTask = 20000021;
constexpr uint32_t kSafety = 20000;  // ms; only a failing test ever waits this long

// What the tasks of one test did.
struct Journal {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint32_t> ran;
  std::atomic<int> running{0};
  std::atomic<int> maxRunning{0};

  // The tag is added and the waiters are woken under the mutex, so the order of `ran` is the order
  // in which tasks reached this call.
  void Ran(uint32_t tag) {
    std::lock_guard<std::mutex> lock(mutex);
    ran.push_back(tag);
    changed.notify_all();
  }
  // Counts the runs since the test began, not since the last call, and returns false on time-out.
  // It can return while the last task is still on its way out of Run, so the pool thread need not
  // be idle yet.
  bool AwaitRuns(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(kSafety), [&] { return ran.size() >= n; });
  }
  // Returns a copy taken under the mutex, so a test can compare it while other tasks still append.
  std::vector<uint32_t> Ran() {
    std::lock_guard<std::mutex> lock(mutex);
    return ran;
  }
};

class Task : public CMyThreadTaskBase {
 public:
  struct Options {
    uint32_t type = kEditTask;
    bool wait = false;
    bool block = false;  // hold inside Run until `gate` opens (or, with openOnCancel, Cancel)
    bool openOnCancel = false;
    bool untimed = false;  // wait for the gate without the safety time-out (off the test clock)
    int32_t priority = 0;
  };
  Task(Journal* j, uint32_t tag, Options o, plat::Event* gate = nullptr)
      : CMyThreadTaskBase(o.type, tag, 0, nullptr, o.wait, o.priority),
        m_journal(j),
        m_options(o),
        m_gate(gate) {}

  HRESULT Run() override {
    const int now = ++m_journal->running;
    int seen = m_journal->maxRunning.load();
    // Raises the recorded maximum without a lock. A failed exchange reloads `seen`: with now = 3
    // and seen = 1, if another thread stores 2 first, the loop goes round again with seen = 2 and
    // then stores 3. It stops as soon as the recorded value is at least `now`.
    while (now > seen && !m_journal->maxRunning.compare_exchange_weak(seen, now)) {
    }
    // Set after the running counter is raised and before any blocking, so a test that has waited
    // for `started` can rely on the counter including this task.
    started.Set();
    if (m_options.block) {
      if (m_options.openOnCancel) {
        cancelledEvent.Wait(kSafety);
      } else {
        // A task that blocks without openOnCancel needs a gate; the constructor's default of null
        // is only for tasks that never get here.
        m_gate->Wait(m_options.untimed ? plat::INFINITE : kSafety);
      }
    }
    if (afterBlock) afterBlock();
    // The counter drops before the journal entry is made, so a test woken by AwaitRuns no longer
    // finds this task counted as running.
    --m_journal->running;
    m_journal->Ran(GetValue1());
    return S_OK;
  }
  // The flag and the event are set before the base class is called, because the base call can
  // release a thread in Wait, and that thread may read cancelFlag at once.
  void Cancel(int32_t flag, int32_t reserved) override {
    cancelFlag = flag;
    cancelledEvent.Set();
    CMyThreadTaskBase::Cancel(flag, reserved);
  }

  // Manual reset keeps the event set, so a wait that begins after the task has started still
  // returns.
  plat::Event started{plat::EventReset::Manual};
  plat::Event cancelledEvent{plat::EventReset::Manual};
  std::atomic<int32_t> cancelFlag{0};
  // Runs on the pool thread, between the block and the journal entry. Assign it before the task is
  // added, as nothing guards it against a concurrent Run.
  std::function<void()> afterBlock;

 private:
  Journal* m_journal;
  Options m_options;
  plat::Event* m_gate;
};

class OperationQueue : public ::testing::Test {
 protected:
  // Every task made here shares the fixture's journal and gate, so one gate.Set() lets all blocked
  // tasks of a test go.
  CAppAutoPtr<Task> Make(uint32_t tag, Task::Options o = {}) {
    return CAppAutoPtr<Task>(new Task(&journal, tag, o, &gate));
  }
  CAppAutoPtr<Task> Blocker(uint32_t tag, uint32_t type = kEditTask) {
    Task::Options o;
    o.type = type;
    o.block = true;
    o.wait = true;
    return Make(tag, o);
  }
  // Adds a blocking task and returns once it runs.
  CAppAutoPtr<Task> StartBlocker(CMyOperationQueue* q, uint32_t tag) {
    auto t = Blocker(tag);
    EXPECT_GT(q->AddOperation(t.Get(), false), 0);
    EXPECT_EQ(t->started.Wait(kSafety), plat::WAIT_OBJECT_0);
    return t;
  }
  // The gate must open first: a blocker waits for it and not for its own cancel, so closing the
  // manager earlier would meet a task that cannot yet end. The live count then shows that each
  // thread has really left.
  void TearDown() override {
    gate.Set();
    manager.Close();
    EXPECT_EQ(manager.GetLiveThreadCount(), 0);
  }

  // Tasks hold raw pointers to the journal and the gate. Both are declared before the manager, so
  // they are destroyed after it.
  Journal journal;
  plat::Event gate{plat::EventReset::Manual};
  CMyOperationQueueMgr manager;
};

TEST_F(OperationQueue, CoalescingRunsOnlyTheNewestOfAType) {
  CMyOperationQueue* q = manager.CreateOperationQueue(nullptr, 1, true);
  auto a = StartBlocker(q, 'A');
  Task::Options waiting;
  waiting.wait = true;
  // All three have A's type, but A is already running and so is not replaced. Of the pending ones
  // D is the newest, and B and C are dropped.
  auto b = Make('B', waiting), c = Make('C', waiting), d = Make('D', waiting);
  for (auto* t : {b.Get(), c.Get(), d.Get()}) q->AddOperation(t, false);
  gate.Set();
  ASSERT_TRUE(journal.AwaitRuns(2));
  EXPECT_EQ(journal.Ran(), (std::vector<uint32_t>{'A', 'D'}));
  for (auto* t : {b.Get(), c.Get()}) {
    EXPECT_EQ(t->GetState(), CMyThreadTaskBase::kDropped);
    EXPECT_TRUE(t->Wait());  // released waiters do not hang
  }
}

TEST_F(OperationQueue, CoalescingKeysOnTheFirstPendingType) {
  CMyOperationQueue* q = manager.CreateOperationQueue(nullptr, 1, true);
  StartBlocker(q, 'A');
  Task::Options x, y;
  y.type = kOtherTask;
  // The first pending task fixes the type to serve next. That is x1's type, whose newest task is
  // x2, so 3 runs and 1 is dropped; y1 has its own type and follows as 2.
  auto x1 = Make(1, x), y1 = Make(2, y), x2 = Make(3, x);
  for (auto* t : {x1.Get(), y1.Get(), x2.Get()}) q->AddOperation(t, false);
  gate.Set();
  ASSERT_TRUE(journal.AwaitRuns(3));
  EXPECT_EQ(journal.Ran(), (std::vector<uint32_t>{'A', 3, 2}));
  EXPECT_EQ(x1->GetState(), CMyThreadTaskBase::kDropped);
}

TEST_F(OperationQueue, WithoutCoalescingPendingTasksRunByPriorityThenOperationId) {
  CMyOperationQueue* q = manager.CreateOperationQueue(nullptr, 1, false);
  EXPECT_EQ(q->AddOperation(nullptr, false), -1);
  StartBlocker(q, 'A');  // operation 1
  std::vector<CAppAutoPtr<Task>> tasks;
  for (uint32_t tag : {10u, 11u, 12u}) tasks.push_back(Make(tag));
  Task::Options urgent;
  // Lower numbers run first: task 13 has the highest operation id, 5, yet overtakes the three with
  // priority 0. A is already running and is not interrupted.
  urgent.priority = -1;
  tasks.push_back(Make(13, urgent));
  std::vector<int32_t> ids;
  for (auto& t : tasks) ids.push_back(q->AddOperation(t.Get(), false));
  // The blocker took id 1 and these follow from 2, so the refused null task used up no id.
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 4, 5}));
  gate.Set();
  ASSERT_TRUE(journal.AwaitRuns(5));
  EXPECT_EQ(journal.Ran(), (std::vector<uint32_t>{'A', 13, 10, 11, 12}));
  EXPECT_EQ(journal.maxRunning.load(), 1);
}

TEST_F(OperationQueue, TakePendingOfTypeCancelOperationAndDestroy) {
  int32_t id = 0;
  CMyOperationQueue* q = manager.CreateOperationQueue(&id, 1, true);
  auto a = StartBlocker(q, 'A');
  Task::Options x, y;
  y.type = kOtherTask;
  auto x1 = Make(1, x), y1 = Make(2, y), x2 = Make(3, x);
  for (auto* t : {x1.Get(), y1.Get(), x2.Get()}) q->AddOperation(t, false);

  CMyThreadTaskBase* taken = nullptr;
  ASSERT_TRUE(q->TakePendingOfType(kEditTask, &taken));
  EXPECT_EQ(taken, x2.Get());  // coalescing: the newest of the type, the older one dropped
  // A taken task comes with its own reference, which the caller has to release.
  taken->Release();
  EXPECT_EQ(x1->GetState(), CMyThreadTaskBase::kDropped);
  EXPECT_FALSE(q->TakePendingOfType(kEditTask, &taken));
  // Only y1 is left: x2 was taken and x1 dropped.
  EXPECT_EQ(q->PendingCount(), 1u);

  EXPECT_TRUE(q->CancelOperation(y1->GetOperationId()));  // pending: not found, nothing happens
  EXPECT_EQ(y1->cancelFlag.load(), 0);
  // The call answers true here just as it did for the pending task, so only the cancel flag shows
  // whether a running task was reached.
  EXPECT_TRUE(q->CancelOperation(a->GetOperationId()));
  EXPECT_EQ(a->cancelFlag.load(), 1);

  // Destroying the queue ends the manager's hold on it; this extra reference keeps the object
  // valid for the counts read afterwards.
  CAppAutoPtr<CMyOperationQueue> keep(q);
  gate.Set();
  EXPECT_TRUE(manager.DestroyOperationQueue(id));
  EXPECT_EQ(q->PendingCount(), 0u);
  EXPECT_EQ(q->RunningThreadCount(), 0u);
}

TEST_F(OperationQueue, QueueIdsConcurrencyAndPoolLimit) {
  int32_t id1 = 0, id2 = 0;
  CMyOperationQueue* zero = manager.CreateOperationQueue(&id1, 0, false);
  CMyOperationQueue* big = manager.CreateOperationQueue(&id2, 99, false);
  EXPECT_EQ(id1, 1);
  EXPECT_EQ(id2, 2);
  // A concurrency of 0 and one of 99 both end up as 10, while 3 is kept as given.
  EXPECT_EQ(zero->GetConcurrency(), 10);
  EXPECT_EQ(big->GetConcurrency(), 10);
  EXPECT_EQ(manager.CreateOperationQueue(nullptr, 3, true)->GetConcurrency(), 3);
  EXPECT_EQ(zero->AddOperation(Make(1).Get(), true), 1);
  EXPECT_EQ(big->AddOperation(Make(2).Get(), true), 1);  // operation ids count per queue

  // Two threads per processor plus two: 2 * 8 + 2 = 18. With the first argument true, SetPoolLimit
  // uses this rule and not the number passed; with false it takes the number itself.
  EXPECT_EQ(CMyOperationQueueMgr::PoolLimitForProcessors(8), 18);
  manager.SetPoolLimit(true, 0);
  EXPECT_EQ(manager.GetPoolLimit(), static_cast<int32_t>(2 * plat::ProcessorCount() + 2));
  manager.SetPoolLimit(false, 3);
  EXPECT_EQ(manager.GetPoolLimit(), 3);
}

TEST_F(OperationQueue, ConcurrencyBoundsTheThreadsOfAQueue) {
  CMyOperationQueue* q = manager.CreateOperationQueue(nullptr, 3, false);
  std::vector<CAppAutoPtr<Task>> tasks;
  for (uint32_t tag = 1; tag <= 6; ++tag) {
    tasks.push_back(Blocker(tag));
    q->AddOperation(tasks.back().Get(), false);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tasks[i]->started.Wait(kSafety), plat::WAIT_OBJECT_0);
  // Exact and not a race: three tasks have reported their start, none can end before the gate
  // opens, and the queue may not start a fourth. The other three are therefore still pending.
  EXPECT_EQ(journal.running.load(), 3);
  EXPECT_EQ(q->PendingCount(), 3u);
  EXPECT_EQ(q->RunningThreadCount(), 3u);
  gate.Set();
  ASSERT_TRUE(journal.AwaitRuns(6));
  EXPECT_EQ(journal.maxRunning.load(), 3);
  EXPECT_LE(manager.GetPoolThreadCount(), 3u);
}

TEST_F(OperationQueue, AddWithWaitReturnsAfterTheTaskRan) {
  CMyOperationQueue* q = manager.CreateOperationQueue(nullptr, 1, false);
  Task::Options o;
  o.wait = true;
  auto t = Make(7, o);
  EXPECT_EQ(q->AddOperation(t.Get(), true), 1);
  EXPECT_EQ(t->GetState(), CMyThreadTaskBase::kCompleted);
  EXPECT_EQ(journal.Ran(), (std::vector<uint32_t>{7}));
}

TEST_F(OperationQueue, WaitOperationWaitsOnlyForRunningTasks) {
  CMyOperationQueue* q = manager.CreateOperationQueue(nullptr, 1, false);
  auto a = StartBlocker(q, 'A');
  Task::Options waiting;
  waiting.wait = true;
  auto b = Make('B', waiting);
  const int32_t idB = q->AddOperation(b.Get(), false);

  q->WaitOperation(idB);  // pending: returns at once
  CMyThreadTaskBase* found = nullptr;
  // The search covers running operations and not pending ones, which is also why WaitOperation
  // returned at once for B.
  EXPECT_FALSE(q->FindOperation(idB, &found));
  ASSERT_TRUE(q->FindOperation(a->GetOperationId(), &found));
  EXPECT_EQ(found, a.Get());
  // A successful find hands out a reference that must be given back.
  found->Release();

  std::atomic<bool> waited{false};
  plat::Thread waiter;
  ASSERT_TRUE(waiter.Start([&] {
    q->WaitOperation(a->GetOperationId());
    waited = true;
  }));
  // Holds whether or not the waiter has reached WaitOperation yet, since A cannot finish before
  // the gate opens.
  EXPECT_FALSE(waited.load());
  gate.Set();
  waiter.Join();
  EXPECT_TRUE(waited.load());
}

TEST_F(OperationQueue, CancelAllCancelsTheRunningTaskAndWaitsForItsBatch) {
  CMyOperationQueue* q = manager.CreateOperationQueue(nullptr, 1, false);
  auto a = StartBlocker(q, 'A');
  Task::Options waiting;
  waiting.wait = true;
  auto b = Make('B', waiting);
  q->AddOperation(b.Get(), false);

  std::atomic<bool> cancelled{false};
  plat::Thread canceller;
  // CancelAll needs a thread of its own: it does not return until A has left Run, and A ignores
  // the cancel and waits for the gate this test opens later.
  ASSERT_TRUE(canceller.Start([&] {
    q->CancelAll();
    cancelled = true;
  }));
  EXPECT_TRUE(a->Wait());  // the completion event is signalled by the cancel, while A still runs
  EXPECT_EQ(a->cancelFlag.load(), 1);
  EXPECT_EQ(a->GetState(), CMyThreadTaskBase::kRunning);
  EXPECT_TRUE(b->Wait());
  EXPECT_EQ(b->GetState(), CMyThreadTaskBase::kDropped);
  // Released waiters do not mean that the call is over; A is still held by the gate, so CancelAll
  // must still be waiting.
  EXPECT_FALSE(cancelled.load());
  gate.Set();
  canceller.Join();
  EXPECT_TRUE(cancelled.load());
  EXPECT_EQ(journal.Ran(), (std::vector<uint32_t>{'A'}));
}

TEST_F(OperationQueue, TaskThatNoThreadCanServeIsRefusedNotLost) {
  std::vector<std::string> lines;
  plat::SetDebugOutputSink([&](std::string_view l) { lines.emplace_back(l); });
  // With one pool thread, held by A, the other queue can get none. A caller that asks to wait is
  // then refused rather than left hanging.
  manager.SetPoolLimit(false, 1);
  CMyOperationQueue* busy = manager.CreateOperationQueue(nullptr, 1, false);
  CMyOperationQueue* other = manager.CreateOperationQueue(nullptr, 1, false);
  StartBlocker(busy, 'A');
  Task::Options waiting;
  waiting.wait = true;
  auto t = Make('T', waiting);
  EXPECT_EQ(other->AddOperation(t.Get(), true), -1);  // and the wait did not block
  EXPECT_EQ(t->GetState(), CMyThreadTaskBase::kDropped);
  EXPECT_EQ(lines.size(), 1u);
  // The sink refers to the local `lines`, so it has to be removed before the test ends.
  plat::SetDebugOutputSink({});

  gate.Set();
  ASSERT_TRUE(journal.AwaitRuns(1));
  // The one thread goes idle and serves the other queue next.
  auto u = Make('U', waiting);
  int32_t id = -1;
  // The journal entry for A is made inside Run, so the thread may still be busy when AwaitRuns
  // returns and the first attempts may be refused. A refused task is already dropped, so each
  // attempt needs a new one.
  for (int i = 0; i < 100000 && id < 0; ++i) {  // until the thread has gone idle
    id = other->AddOperation(u.Get(), true);
    if (id < 0) {
      u = Make('U', waiting);
      std::this_thread::yield();
    }
  }
  EXPECT_GT(id, 0);
  EXPECT_EQ(journal.Ran(), (std::vector<uint32_t>{'A', 'U'}));
}

// Callers that do not wait never look at the id: a task no thread can take now is kept and runs as
// soon as a thread is free, one queue after another in the order they asked, one thread per queue.
TEST_F(OperationQueue, TaskThatNoThreadCanServeNowRunsWhenAThreadFrees) {
  manager.SetPoolLimit(false, 1);
  CMyOperationQueue* busy = manager.CreateOperationQueue(nullptr, 1, false);
  CMyOperationQueue* first = manager.CreateOperationQueue(nullptr, 1, false);
  CMyOperationQueue* second = manager.CreateOperationQueue(nullptr, 1, true);
  StartBlocker(busy, 'A');
  // The pointer from Make goes away at the end of the statement; the queue's own reference keeps
  // the pending task alive.
  EXPECT_EQ(first->AddOperation(Make('F').Get(), false), 1);
  EXPECT_EQ(second->AddOperation(Make('S').Get(), false), 1);
  EXPECT_EQ(first->AddOperation(Make('G').Get(), false), 2);
  EXPECT_EQ(second->AddOperation(Make('T').Get(), false), 2);  // coalescing: replaces S
  EXPECT_EQ(busy->AddOperation(Make('B').Get(), false), 2);    // behind A, on A's thread
  EXPECT_EQ(first->PendingCount(), 2u);
  EXPECT_EQ(first->RunningThreadCount(), 0u);

  gate.Set();
  ASSERT_TRUE(journal.AwaitRuns(5));
  // The thread first finishes its own queue with A and B. Next comes `first`, which asked before
  // `second`, with F and G, and last `second` with T, which has replaced S.
  EXPECT_EQ(journal.Ran(), (std::vector<uint32_t>{'A', 'B', 'F', 'G', 'T'}));
  EXPECT_EQ(journal.maxRunning.load(), 1);
  EXPECT_EQ(manager.GetPoolThreadCount(), 1u);
  // The thread is idle again and serves the next queue that asks.
  Task::Options waiting;
  waiting.wait = true;
  int32_t id = -1;
  for (int i = 0; i < 100000 && id < 0; ++i) {  // until the thread has gone idle
    id = first->AddOperation(Make('H', waiting).Get(), true);
    if (id < 0) std::this_thread::yield();
  }
  EXPECT_GT(id, 0);
  EXPECT_EQ(journal.Ran().back(), static_cast<uint32_t>('H'));
}

// Many queues, two threads: a queue getting in line as the last busy thread goes idle is never missed.
TEST_F(OperationQueue, QueuesInLineRacingIdleThreadsAreNeverStranded) {
  manager.SetPoolLimit(false, 2);
  std::vector<CMyOperationQueue*> queues;
  for (int i = 0; i < 6; ++i) queues.push_back(manager.CreateOperationQueue(nullptr, 1, false));
  constexpr int kPerProducer = 600;
  std::atomic<int> refused{0};
  auto produce = [&](uint32_t base) {
    for (int i = 0; i < kPerProducer; ++i) {
      // Each producer gives each of the six queues 100 tasks, so a queue receives 300 and the pool
      // 1800. The queues keep running empty and getting in line again while threads go idle.
      if (queues[static_cast<size_t>(i) % queues.size()]->AddOperation(Make(base + i).Get(), false) < 0)
        ++refused;
    }
  };
  plat::Thread p1, p2, p3;
  ASSERT_TRUE(p1.Start([&] { produce(0); }));
  ASSERT_TRUE(p2.Start([&] { produce(100000); }));
  ASSERT_TRUE(p3.Start([&] { produce(200000); }));
  p1.Join();
  p2.Join();
  p3.Join();
  EXPECT_EQ(refused.load(), 0);
  // A stranded queue would leave the count short of 1800, and this wait would time out and return
  // false.
  EXPECT_TRUE(journal.AwaitRuns(3 * kPerProducer));
  EXPECT_LE(journal.maxRunning.load(), 2);
}

TEST_F(OperationQueue, TaskKeptForAFreeThreadIsDroppedAtShutdown) {
  manager.SetPoolLimit(false, 1);
  CMyOperationQueue* busy = manager.CreateOperationQueue(nullptr, 1, false);
  CAppAutoPtr<CMyOperationQueue> kept(manager.CreateOperationQueue(nullptr, 1, false));
  Task::Options cancellable;
  cancellable.block = true;
  // The gate stays shut until TearDown, so only the cancel can end A; without this the unlimited
  // Shutdown below would never return.
  cancellable.openOnCancel = true;
  auto a = Make('A', cancellable);
  busy->AddOperation(a.Get(), false);
  ASSERT_EQ(a->started.Wait(kSafety), plat::WAIT_OBJECT_0);
  auto k = Make('K');
  EXPECT_GT(kept->AddOperation(k.Get(), false), 0);
  EXPECT_TRUE(manager.Shutdown(plat::INFINITE));
  EXPECT_EQ(k->GetState(), CMyThreadTaskBase::kDropped);
  EXPECT_EQ(journal.Ran(), (std::vector<uint32_t>{'A'}));
  EXPECT_EQ(manager.GetLiveThreadCount(), 0);
}

TEST_F(OperationQueue, FailedThreadCreationRefusesTheTask) {
  CMyOperationQueue* q = manager.CreateOperationQueue(nullptr, 1, false);
  plat::SetDebugOutputSink([](std::string_view) {});
  // Makes just the next thread start fail, so the first add has no thread and the second gets one.
  plat::FailThreadStartsForTesting(1);
  Task::Options waiting;
  waiting.wait = true;
  auto t = Make(1, waiting);
  EXPECT_EQ(q->AddOperation(t.Get(), true), -1);
  EXPECT_EQ(t->GetState(), CMyThreadTaskBase::kDropped);
  EXPECT_EQ(manager.GetPoolThreadCount(), 0u);
  plat::SetDebugOutputSink({});
  // The refused task had already been given id 1, so this one gets 2, unlike a null task, which
  // uses up no id.
  EXPECT_EQ(q->AddOperation(Make(2, waiting).Get(), true), 2);
  EXPECT_EQ(journal.Ran(), (std::vector<uint32_t>{2}));
}

TEST_F(OperationQueue, AddsRacingTheThreadsExitAreNeverStranded) {
  CMyOperationQueue* q = manager.CreateOperationQueue(nullptr, 1, false);
  constexpr int kPerProducer = 1500;
  std::atomic<int> refused{0};
  auto produce = [&](uint32_t base) {
    for (int i = 0; i < kPerProducer; ++i) {
      // Producers add while the single thread may be running out of work, so an add can arrive
      // just as the thread decides to leave. Each accepted task must still run, 3000 in all.
      if (q->AddOperation(Make(base + i).Get(), false) < 0) ++refused;
    }
  };
  plat::Thread p1, p2;
  ASSERT_TRUE(p1.Start([&] { produce(0); }));
  ASSERT_TRUE(p2.Start([&] { produce(100000); }));
  p1.Join();
  p2.Join();
  EXPECT_EQ(refused.load(), 0);
  EXPECT_TRUE(journal.AwaitRuns(2 * kPerProducer));
  EXPECT_EQ(journal.maxRunning.load(), 1);
}

TEST_F(OperationQueue, ShutdownDropsPendingCancelsRunningAndEndsThreads) {
  // The manager lets its queues go at shutdown, and this reference makes the later add on the same
  // queue possible.
  CAppAutoPtr<CMyOperationQueue> q(manager.CreateOperationQueue(nullptr, 1, false));  // kept past shutdown
  Task::Options cancellable;
  cancellable.block = true;
  cancellable.openOnCancel = true;
  auto a = Make('A', cancellable);
  q->AddOperation(a.Get(), false);
  a->started.Wait(kSafety);
  Task::Options waiting;
  waiting.wait = true;
  auto b = Make('B', waiting);
  q->AddOperation(b.Get(), false);

  EXPECT_TRUE(manager.Shutdown(plat::INFINITE));
  EXPECT_EQ(a->cancelFlag.load(), 1);
  EXPECT_EQ(b->GetState(), CMyThreadTaskBase::kDropped);
  EXPECT_EQ(manager.GetPoolThreadCount(), 0u);
  EXPECT_EQ(manager.GetLiveThreadCount(), 0);
  EXPECT_EQ(journal.Ran(), (std::vector<uint32_t>{'A'}));
  plat::SetDebugOutputSink([](std::string_view) {});
  EXPECT_EQ(q->AddOperation(Make('C').Get(), true), -1);  // nothing can run after shutdown
  plat::SetDebugOutputSink({});
}

TEST_F(OperationQueue, ShutdownHoldsNoLockWhileItWaitsForTasks) {
  plat::SetDebugOutputSink([](std::string_view) {});
  CMyOperationQueue* q = manager.CreateOperationQueue(nullptr, 2, false);
  Task::Options cancellable;
  cancellable.block = true;
  cancellable.openOnCancel = true;
  auto a = Make('A', cancellable);
  std::atomic<int32_t> lateAdd{0};
  Task::Options waiting;
  waiting.wait = true;
  auto m = Make('M', waiting);
  // Once cancelled, the task still uses the manager and its queue, as a task finishing its work may.
  a->afterBlock = [&] {
    CMyOperationQueue* late = manager.CreateOperationQueue(nullptr, 1, false);
    lateAdd = late->AddOperation(Make('L', waiting).Get(), true);
    q->AddOperation(m.Get(), false);  // waiting here would wait for this very thread
  };
  q->AddOperation(a.Get(), false);
  a->started.Wait(kSafety);
  EXPECT_TRUE(manager.Shutdown(plat::INFINITE));
  EXPECT_EQ(lateAdd.load(), -1);  // no new thread while the pool shuts down
  // Added while this queue's thread was still at work: it ran or was dropped, and its waiter was released.
  EXPECT_TRUE(m->GetState() == CMyThreadTaskBase::kCompleted || m->GetState() == CMyThreadTaskBase::kDropped);
  plat::SetDebugOutputSink({});
}

TEST_F(OperationQueue, ShutdownWithTimeOutLetsAStuckThreadGo) {
  CMyOperationQueue* q = manager.CreateOperationQueue(nullptr, 1, false);
  Task::Options stuckOptions;
  stuckOptions.block = true;
  stuckOptions.untimed = true;  // ignores the cancel: waits for the gate
  auto stuck = Make('S', stuckOptions);
  q->AddOperation(stuck.Get(), false);
  ASSERT_EQ(stuck->started.Wait(kSafety), plat::WAIT_OBJECT_0);
  {
    // The time-out of Shutdown runs on this clock, so the test needs no real second to pass.
    plat::ManualClock clock;
    plat::ScopedClock use(clock);
    std::atomic<bool> done{false};
    plat::Thread closer;
    ASSERT_TRUE(closer.Start([&] {
      manager.Shutdown(1000);
      done = true;
    }));
    // Time may advance only once Shutdown is waiting; moved earlier, the clock would leave the
    // full 1000 ms still to run and the closer would not return.
    clock.AwaitWaiters(1);
    EXPECT_FALSE(done.load());
    clock.Advance(1000);
    EXPECT_EQ(closer.Join(plat::INFINITE), plat::WAIT_OBJECT_0);
    EXPECT_TRUE(done.load());
  }
  EXPECT_EQ(manager.GetPoolThreadCount(), 0u);
  // The pool has given the thread up, but the live count includes it until it really ends.
  EXPECT_EQ(manager.GetLiveThreadCount(), 1);  // still inside the task
  gate.Set();
  while (manager.GetLiveThreadCount() != 0) std::this_thread::yield();
  // No AwaitRuns is needed: the live count reached zero, so the task has left Run and its entry is
  // in the journal.
  EXPECT_EQ(journal.Ran(), (std::vector<uint32_t>{'S'}));
}

}  // namespace
