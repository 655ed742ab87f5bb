#pragma once
// A worker of the shared pool, bound to one queue at a time.
//
// created (taken, bound to the queue that made it) -> running tasks -> idle (no queue) -> taken by another
// queue -> ... -> stop requested -> ended. A thread done with its queue serves a queue waiting in the
// manager's line, if any, before it goes idle. The thread keeps the object alive while it runs, so a
// thread that outlives a timed join never touches freed memory.

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/MyThreadTaskBase.h"
#include "foundation/UnknownImp.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace MyApp {

class CMyOperationQueue;
class CMyOperationQueueMgr;

class CMyPoolThread final : public CUnknownObject<IUnknown> {
 public:
  enum State : int32_t { kTaken = 0, kIdle = 1, kRunning = 2 };

  // Makes the object and starts its thread; HasThread() tells whether the system made one.
  static CAppAutoPtr<CMyPoolThread> Create(CMyOperationQueueMgr* manager,
                                           std::shared_ptr<std::atomic<int32_t>> liveThreads);

  bool HasThread() const { return m_hasThread; }
  uint32_t GetThreadId() const { return m_threadId.load(); }
  State GetState() const { return m_state.load(); }
  void SetState(State s) { m_state.store(s); }
  // Idle -> taken, atomically; FALSE when the thread was not idle.
  BOOL TryTake();

  // Taken, bound to `queue` (one reference) and woken.
  void BindQueue(CMyOperationQueue* queue);
  // Leaves its queue and becomes idle (the manager calls it under the line's lock).
  void GoIdle();
  BOOL GetCurrentTask(CMyThreadTaskBase** out);
  void RequestStop();
  // TRUE once the thread is not processing tasks (within `timeoutMs`).
  BOOL WaitIdle(uint32_t timeoutMs = plat::INFINITE);
  // Waits at most `timeoutMs` for the thread to end; a thread still running is let go. TRUE.
  BOOL Join(uint32_t timeoutMs);

 private:
  CMyPoolThread(CMyOperationQueueMgr* manager, std::shared_ptr<std::atomic<int32_t>> liveThreads);
  ~CMyPoolThread() override = default;
  uint32_t ThreadProc();
  void RunBatch(CMyOperationQueue* queue);

  CMyOperationQueueMgr* const m_manager;
  std::shared_ptr<std::atomic<int32_t>> m_liveThreads;
  std::atomic<uint32_t> m_threadId{0};
  std::atomic<int32_t> m_stop{1};
  std::atomic<State> m_state{kTaken};
  bool m_hasThread = false;
  plat::Event m_wake{plat::EventReset::Auto};
  plat::Event m_idle{plat::EventReset::Manual};
  plat::Thread m_thread;
  CAppLock m_lock;  // guards m_queue and m_current
  CAppAutoPtr<CMyOperationQueue> m_queue;
  CAppAutoPtr<CMyThreadTaskBase> m_current;
};

}  // namespace MyApp
