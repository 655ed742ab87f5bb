/*
 * Exercises the worker pool through its create, run and destroy calls, with gtest checking the
 * results. RunJob records in its Job what it saw, and the test reads those records once
 * Quorvel_PoolRun has returned. The cases cover repeated batches, empty ones, null pools and a
 * manager too small for the pool.
 */
#include "engine/detect/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

struct Job {
  QuorvelPool* pool;
  int32_t index;
  std::atomic<int> runs{0};
  // Stays -1 if the job never runs, which fails the later check against index + 1.
  int32_t counterSeen = -1;
  std::atomic<bool> done{false};
};

void RunJob(void* arg) {
  auto* job = static_cast<Job*>(arg);
  // The counter has passed this job when it runs: jobs are taken in index order.
  job->pool->guard.Wait();
  job->counterSeen = job->pool->counter;
  job->pool->guard.Signal();
  volatile uint32_t spin = 0;
  // Uneven work makes jobs finish out of order: index 4 spins 0 times, index 7 spins 6000. The
  // volatile keeps the loop from being optimised away.
  for (int i = 0; i < 2000 * (job->index % 4); ++i) spin = spin + static_cast<uint32_t>(i);
  job->runs.fetch_add(1);
  // Set last, so a batch that returns too early shows up as a job not done.
  job->done.store(true);
}

struct Manager {
  explicit Manager(int32_t bytes) : buffer(static_cast<size_t>(bytes)) {
    mgr = MemMgrCreate(buffer.data(), bytes);
  }
  std::vector<uint8_t> buffer;
  MemMgr* mgr;
};

TEST(WorkerPool, BatchRunsEveryJobOnceAndReturnsAfterTheLast) {
  Manager m(4096);
  QuorvelPool* pool = nullptr;
  ASSERT_EQ(Quorvel_PoolCreate(m.mgr, &pool), 0);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->workerCount, 3);
  EXPECT_EQ(Quorvel_PoolWorkerCount(), 3);

  // One pool serves all four batches, so the counter has to start afresh each time; a count of 1
  // leaves workers without a job.
  for (int32_t count : {16, 1, 5, 64}) {
    SCOPED_TRACE(count);
    // Sized once and never grown, because args keeps pointers to the elements.
    std::vector<Job> jobs(static_cast<size_t>(count));
    std::vector<void*> args;
    for (int32_t i = 0; i < count; ++i) {
      jobs[i].pool = pool;
      jobs[i].index = i;
      args.push_back(&jobs[i]);
    }
    Quorvel_PoolRun(pool, RunJob, args.data(), count);
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_TRUE(jobs[i].done.load()) << "job " << i << " still running";
      EXPECT_EQ(jobs[i].runs.load(), 1) << "job " << i;
      EXPECT_GE(jobs[i].counterSeen, i + 1) << "job " << i;
    }
    EXPECT_EQ(pool->counter, count);
    for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(pool->slots[j].state.load(), QUORVEL_SLOT_IDLE);
  }
  Quorvel_PoolDestroy(pool);
  EXPECT_EQ(m.mgr->top, 0u) << "record and slots go back to the manager";
  EXPECT_EQ(m.mgr->freeSize, 0u);
}

TEST(WorkerPool, EmptyBatchesAndManyRounds) {
  QuorvelPool* pool = nullptr;
  ASSERT_EQ(Quorvel_PoolCreate(nullptr, &pool), 0);
  Quorvel_PoolRun(pool, RunJob, nullptr, 0);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(pool->slots[j].state.load(), QUORVEL_SLOT_IDLE);

  std::atomic<int> total{0};
  auto add = [](void* arg) { static_cast<std::atomic<int>*>(arg)->fetch_add(1); };
  // All seven arguments point at the same total, so a lost or doubled job in any round changes the
  // final 2100.
  std::vector<void*> args(7, &total);
  for (int round = 0; round < 300; ++round) Quorvel_PoolRun(pool, add, args.data(), 7);
  EXPECT_EQ(total.load(), 300 * 7);
  Quorvel_PoolDestroy(pool);
}

TEST(WorkerPool, NullPoolAndStopRightAfterCreate) {
  Job job;
  job.pool = nullptr;
  void* arg = &job;
  Quorvel_PoolRun(nullptr, RunJob, &arg, 1);
  EXPECT_EQ(job.runs.load(), 0);
  Quorvel_PoolDestroy(nullptr);

  // Destroying at once may catch workers still starting up; repetition varies the timing.
  for (int i = 0; i < 20; ++i) {
    QuorvelPool* pool = nullptr;
    ASSERT_EQ(Quorvel_PoolCreate(nullptr, &pool), 0);
    Quorvel_PoolDestroy(pool);
  }
}

TEST(WorkerPool, ExhaustedManager) {
  // Room for the record alone: the pool exists without slots and skips every batch.
  const int32_t recordGranules = static_cast<int32_t>((sizeof(QuorvelPool) + 47) / 32);
  Manager m(16 + 32 * recordGranules);
  QuorvelPool* pool = nullptr;
  EXPECT_EQ(Quorvel_PoolCreate(m.mgr, &pool), -201);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->slots, nullptr);
  Job job;
  job.pool = pool;
  void* arg = &job;
  Quorvel_PoolRun(pool, RunJob, &arg, 1);
  EXPECT_EQ(job.runs.load(), 0);
  // The failed create still handed out a record, which has to be given back.
  Quorvel_PoolDestroy(pool);
  EXPECT_EQ(m.mgr->top, 0u);

  Manager none(16 + 32 * (recordGranules - 1));
  // A non-null start value, never dereferenced, shows that the failing create itself writes null.
  pool = reinterpret_cast<QuorvelPool*>(&job);
  EXPECT_EQ(Quorvel_PoolCreate(none.mgr, &pool), -201);
  EXPECT_EQ(pool, nullptr);
}

}  // namespace
