#pragma once
// The process-wide owner of every operation queue and of the one pool of worker threads they share.
//
// The application makes one at start-up, sets the pool limit from the processor count, creates its queues
// on first use, and closes it at exit before anything else is released.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/MyOperationQueue.h"
#include "foundation/MyPoolThread.h"
#include "foundation/UnknownImp.h"
#include "platform/Result.h"

namespace MyApp {

class CMyOperationQueueMgr {
 public:
  static constexpr int32_t kDefaultPoolLimit = 10;

  CMyOperationQueueMgr();
  // Shuts down without time limit when that has not happened yet.
  virtual ~CMyOperationQueueMgr();
  CMyOperationQueueMgr(const CMyOperationQueueMgr&) = delete;
  CMyOperationQueueMgr& operator=(const CMyOperationQueueMgr&) = delete;

  // With `useProcessors` the limit becomes PoolLimitForProcessors(system processor count), else `value`.
  // Existing threads are left alone. TRUE.
  BOOL SetPoolLimit(bool useProcessors, int32_t value);
  int32_t GetPoolLimit() const { return m_poolLimit.load(); }
  static int32_t PoolLimitForProcessors(uint32_t processors) {
    return static_cast<int32_t>(2 * processors + 2);
  }

  // A concurrency of 0 or above the pool limit becomes the pool limit. The manager keeps the queue (and its
  // reference) until shutdown; the pointer is returned without a reference of its own.
  CMyOperationQueue* CreateOperationQueue(int32_t* outId, int32_t concurrency, bool coalescing);
  BOOL DestroyOperationQueue(int32_t queueId);

  // Cancels the running and queued tasks, stops the pool threads and waits for them, all within `timeoutMs`
  // (INFINITE: no limit); threads still running then are let go. No lock is held while it waits, so a task
  // may still use queues while the manager shuts down (new tasks are dropped). TRUE.
  BOOL Shutdown(uint32_t timeoutMs);
  void Close() { Shutdown(plat::INFINITE); }

  // Pool operations used by the queues.
  BOOL GetIdlePoolThread(CMyPoolThread** out);
  BOOL CanGrowPool() const { return m_liveThreads->load() < m_poolLimit.load(); }
  BOOL CreatePoolThreads(CMyPoolThread** outFirst, int32_t count);
  BOOL GetPoolThread(uint32_t threadId, CMyPoolThread** out);
  // A queue with work that no thread can take now (none idle, the pool at its limit) gets in line for
  // the next thread that is done with its own queue. Under the line's lock: an idle thread, taken, when
  // one is there by now (TRUE, *out set); otherwise the queue is put in line (TRUE, *out null). FALSE
  // while shutting down and when the pool has no thread that could ever come free.
  BOOL TakeIdleThreadOrGetInLine(CMyOperationQueue* queue, CMyPoolThread** out);
  // A thread done with its queue: the first queue in line, which the thread then serves (it stays
  // taken); or null, and the thread is idle. One step under the line's lock, so a queue getting in line
  // either finds the thread idle or is found by it.
  CAppAutoPtr<CMyOperationQueue> NextQueueInLine(CMyPoolThread* thread);
  bool IsShuttingDown() const { return m_shuttingDown.load(); }

  int32_t GetLiveThreadCount() const { return m_liveThreads->load(); }
  size_t GetPoolThreadCount();

 private:
  CAppLock m_poolLock;
  std::map<uint32_t, CAppAutoPtr<CMyPoolThread>> m_pool;
  std::shared_ptr<std::atomic<int32_t>> m_liveThreads;
  std::atomic<int32_t> m_poolLimit{kDefaultPoolLimit};
  CAppLock m_queueLock;
  std::map<int32_t, CAppAutoPtr<CMyOperationQueue>> m_queues;
  std::atomic<int32_t> m_queueCounter{0};
  CAppLock m_lineLock;  // taken after a queue's running lock, before the pool lock
  std::deque<CAppAutoPtr<CMyOperationQueue>> m_line;  // queues waiting for a thread, first come first
  std::atomic<bool> m_shuttingDown{false};
  std::atomic<bool> m_shutDown{false};
};

}  // namespace MyApp
