/*
 * Runs batches of jobs on threads that each sleep on their own slot's wake event. Posting a batch
 * resets the pool's counter, fills in each slot and signals it; the workers then draw job indices
 * under the pool's guard until none is left and turn idle. The slot's state word carries the
 * handshake both ways, so each side waits for the other's last state before storing a new one. The
 * counter and the job belong to the pool, so batches must be posted one at a time.
 */
#include "engine/detect/WorkerPool.h"

#include <new>
#include <system_error>

#include "engine/KarvexFace.h"

void QuorvelEvent::Signal() {
  signalled.store(1);
  signalled.notify_one();
}

// The exchange takes and clears the signal in one step, so two waiters cannot both pass on it.
// Signals do not add up: two before a wait let one wait through.
void QuorvelEvent::Wait() {
  while (signalled.exchange(0) == 0) signalled.wait(0);
}

namespace {

void YieldUntil(const std::atomic<uint32_t>& state, uint32_t bit) {
  while ((state.load() & bit) == 0) std::this_thread::yield();
}

// The posting thread's wait for the end of a batch: it sleeps on the slot's state word instead of
// yielding in a loop, so that on a machine with few processors the workers get all of them.
void SleepUntilIdle(const std::atomic<uint32_t>& state) {
  for (uint32_t v = state.load(); (v & QUORVEL_SLOT_IDLE) == 0; v = state.load()) state.wait(v);
}

void WorkerLoop(QuorvelPoolSlot* slot) {
  slot->state.store(QUORVEL_SLOT_STARTED);
  for (;;) {
    slot->wake.Wait();
    if (slot->state.load() == QUORVEL_SLOT_QUIT) break;
    QuorvelJobFn fn = nullptr;
    void* arg = nullptr;
    slot->guard->Wait();
    // Reading and advancing the index inside the guard keeps two workers from taking the same job.
    // With stride 0 and next = 5 the worker gets functions[0] and arguments[5].
    int32_t next = *slot->counter;
    if (next < slot->jobCount) {
      fn = slot->functions[next * slot->stride];
      arg = slot->arguments[next];
      *slot->counter = next + 1;
    }
    slot->guard->Signal();
    if (fn) {
      fn(arg);
      slot->wake.Signal();  // look for the next job at once
    } else {
      // Reached at once when count is 0, since index 0 is then already past the end.
      slot->state.store(QUORVEL_SLOT_IDLE);
      slot->state.notify_all();
    }
  }
  slot->state.store(QUORVEL_SLOT_EXITED);  // the last touch of the slot
}

QuorvelPool* Quorvel_PoolAlloc(MemMgr* mgr) {
  void* raw = MemAlloc(mgr, sizeof(QuorvelPool));
  if (!raw) return nullptr;
  MemSet(raw, 0, sizeof(QuorvelPool));
  auto* pool = new (raw) QuorvelPool{};
  pool->mgr = mgr;
  pool->workerCount = Quorvel_PoolWorkerCount();
  pool->guard.Signal();  // starts free
  return pool;
}

// Ends the first `started` workers of a pool whose workers may not all have reached idle yet.
void StopStarted(QuorvelPool* pool, int32_t started, bool idle) {
  for (int32_t j = 0; j < started; ++j) {
    QuorvelPoolSlot& s = pool->slots[j];
    // A worker stores STARTED as it begins; a QUIT stored before that would be overwritten and the
    // join below would never return.
    YieldUntil(s.state, idle ? QUORVEL_SLOT_IDLE : QUORVEL_SLOT_STARTED);
    s.state.store(QUORVEL_SLOT_QUIT);
    s.wake.Signal();
  }
  for (int32_t j = 0; j < started; ++j) {
    QuorvelPoolSlot& s = pool->slots[j];
    YieldUntil(s.state, QUORVEL_SLOT_EXITED);
    s.thread.join();
  }
  // Slots past `started` were constructed too, so all are destroyed; their threads never ran and
  // need no join.
  for (int32_t j = 0; j < pool->workerCount; ++j) pool->slots[j].~QuorvelPoolSlot();
  MemFree(pool->mgr, pool->slots);
  pool->slots = nullptr;
}

int32_t Quorvel_PoolStartWorkers(QuorvelPool* pool) {
  const uint32_t bytes = static_cast<uint32_t>(pool->workerCount) * QUORVEL_SLOT_BYTES;
  void* raw = MemAlloc(pool->mgr, bytes);
  if (!raw) return KVX_ERR_OUT_OF_MEMORY;
  MemSet(raw, 0, static_cast<int32_t>(bytes));
  pool->slots = static_cast<QuorvelPoolSlot*>(raw);
  for (int32_t j = 0; j < pool->workerCount; ++j) {
    auto* s = new (static_cast<uint8_t*>(raw) + j * QUORVEL_SLOT_BYTES) QuorvelPoolSlot{};
    s->state.store(QUORVEL_SLOT_CREATED);
    s->index = j;
    s->guard = &pool->guard;
    s->counter = &pool->counter;
  }
  for (int32_t j = 0; j < pool->workerCount; ++j) {
    try {
      QuorvelPoolSlot* slot = &pool->slots[j];
      slot->thread = std::thread([slot] { WorkerLoop(slot); });
    } catch (const std::system_error&) {
      // A pool without slots is never used for batches; end what was started.
      StopStarted(pool, j, false);
      return KVX_ERR_OUT_OF_MEMORY;
    }
  }
  for (int32_t j = 0; j < pool->workerCount; ++j) {
    // Without this wait the worker's own STARTED could overwrite IDLE, and a later stop would wait
    // for idle forever.
    YieldUntil(pool->slots[j].state, QUORVEL_SLOT_STARTED);
    pool->slots[j].state.store(QUORVEL_SLOT_IDLE);
  }
  return 0;
}

void Quorvel_PoolDispatch(QuorvelPool* pool, void* const* args, int32_t count) {
  // All workers are idle here, so the counter needs no guard yet.
  pool->counter = 0;
  for (int32_t j = 0; j < pool->workerCount; ++j) {
    QuorvelPoolSlot& s = pool->slots[j];
    s.functions = &pool->job;
    s.stride = 0;
    s.arguments = args;
    s.jobCount = count;
    s.state.store(QUORVEL_SLOT_POSTED);
    s.wake.Signal();
  }
  for (int32_t j = 0; j < pool->workerCount; ++j) SleepUntilIdle(pool->slots[j].state);
}

void Quorvel_PoolStopWorkers(QuorvelPool* pool) {
  if (pool->slots) StopStarted(pool, pool->workerCount, true);
}

void Quorvel_PoolFree(QuorvelPool* pool) {
  MemMgr* mgr = pool->mgr;
  pool->~QuorvelPool();
  MemFree(mgr, pool);
}

}  // namespace

int32_t Quorvel_PoolWorkerCount() {
  return 3;
}

int32_t Quorvel_PoolCreate(MemMgr* mgr, QuorvelPool** out) {
  QuorvelPool* pool = Quorvel_PoolAlloc(mgr);
  if (out) *out = pool;
  // The record is handed out before the workers start, so after a failed start the caller still
  // holds it and must destroy it.
  if (!pool) return KVX_ERR_OUT_OF_MEMORY;
  return Quorvel_PoolStartWorkers(pool);
}

void Quorvel_PoolRun(QuorvelPool* pool, QuorvelJobFn fn, void* const* args, int32_t count) {
  if (!pool || !pool->slots) return;
  pool->job = fn;
  Quorvel_PoolDispatch(pool, args, count);
}

void Quorvel_PoolDestroy(QuorvelPool* pool) {
  if (!pool) return;
  Quorvel_PoolStopWorkers(pool);
  Quorvel_PoolFree(pool);
}
