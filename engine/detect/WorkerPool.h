// The face detector's worker pool: three threads that take the jobs of a batch from a shared
// counter. The posting thread runs no job itself and sleeps until every worker is idle.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/MemMgr.h"

using QuorvelJobFn = void (*)(void* argument);

// Auto-reset event over one atomic word: Signal lets exactly one wait through.
struct QuorvelEvent {
  std::atomic<uint32_t> signalled;
  void Signal();
  void Wait();
};

// Slot states.
enum : uint32_t {
  QUORVEL_SLOT_STARTED = 1,
  QUORVEL_SLOT_IDLE = 2,
  QUORVEL_SLOT_POSTED = 4,
  QUORVEL_SLOT_CREATED = 8,  // also "quit requested"
  QUORVEL_SLOT_QUIT = 8,
  QUORVEL_SLOT_EXITED = 16,
};

struct QuorvelPool;

// One worker; QUORVEL_SLOT_BYTES each, from the pool's manager.
struct QuorvelPoolSlot {
  std::atomic<uint32_t> state;
  QuorvelEvent wake;
  int32_t index;
  int32_t stride;  // 0: every job uses the first function
  const QuorvelJobFn* functions;
  void* const* arguments;  // one per job
  int32_t jobCount;
  int32_t* counter;     // the pool's job counter
  QuorvelEvent* guard;  // the pool's lock of the counter
  std::thread thread;
};

enum { QUORVEL_SLOT_BYTES = 64 };
static_assert(sizeof(QuorvelPoolSlot) <= QUORVEL_SLOT_BYTES);

struct QuorvelPool {
  QuorvelPoolSlot* slots;  // null when they could not be made: batches are then skipped
  int32_t workerCount;
  int32_t counter;  // next job of the current batch; read and advanced only under guard
  MemMgr* mgr;
  QuorvelEvent guard;  // signalled = free
  QuorvelJobFn job;    // the one-entry function array of the current batch
};

int32_t Quorvel_PoolWorkerCount();

// 0, or -201 when the record or its slots cannot be made (out is null only when the record is missing).
int32_t Quorvel_PoolCreate(MemMgr* mgr, QuorvelPool** out);

// Runs fn(args[i]) for i < count on the workers and returns when all have ended. A null pool, or
// one without slots, runs nothing. Jobs must not post batches themselves.
void Quorvel_PoolRun(QuorvelPool* pool, QuorvelJobFn fn, void* const* args, int32_t count);

// Stops the workers and frees the record; null is ignored.
void Quorvel_PoolDestroy(QuorvelPool* pool);
