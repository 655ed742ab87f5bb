/*
 * Runs queued tasks on a worker thread: it waits for the wake event, drains the bound queue, then
 * serves a queue from the manager's line or goes back to waiting. BindQueue and RequestStop signal
 * the same event, so the loop checks the stop flag after waking to tell them apart. The methods
 * touch the queue and current-task pointers only under m_lock, while the state, stop flag and
 * thread id are atomics.
 */
#include "foundation/MyPoolThread.h"

#include "foundation/MyOperationQueue.h"
#include "foundation/MyOperationQueueMgr.h"

namespace MyApp {

CMyPoolThread::CMyPoolThread(CMyOperationQueueMgr* manager, std::shared_ptr<std::atomic<int32_t>> liveThreads)
    : m_manager(manager), m_liveThreads(std::move(liveThreads)) {}

CAppAutoPtr<CMyPoolThread> CMyPoolThread::Create(CMyOperationQueueMgr* manager,
                                                 std::shared_ptr<std::atomic<int32_t>> liveThreads) {
  CAppAutoPtr<CMyPoolThread> self(new CMyPoolThread(manager, std::move(liveThreads)));
  CMyPoolThread* p = self.Get();
  p->m_stop.store(0);
  p->AddRef();  // the thread's own reference
  // The thread holds the counter through its own shared pointer, because Release may destroy the
  // object before the final decrement.
  auto live = p->m_liveThreads;
  p->m_hasThread = p->m_thread.Start([p, live] {
    if (live) ++*live;
    p->ThreadProc();
    p->Release();
    if (live) --*live;
  });
  if (p->m_hasThread) {
    p->m_threadId.store(p->m_thread.Id());
  } else {
    // The lambda never ran, so the reference taken for it is given back here; self still keeps the
    // object alive for the caller.
    p->m_stop.store(1);
    p->Release();
  }
  return self;
}

BOOL CMyPoolThread::TryTake() {
  State idle = kIdle;
  // Compare and exchange in one step, so of two callers that find the same idle thread just one
  // gets it.
  return m_state.compare_exchange_strong(idle, kTaken) ? 1 : 0;
}

void CMyPoolThread::BindQueue(CMyOperationQueue* queue) {
  m_state.store(kTaken);
  {
    CAppAutoLock_ lock(m_lock);
    m_queue = queue;
  }
  // Signalled after m_queue is stored, so the woken thread finds its queue.
  m_wake.Set();
}

void CMyPoolThread::GoIdle() {
  {
    CAppAutoLock_ lock(m_lock);
    m_queue = nullptr;
    m_current = nullptr;
  }
  m_state.store(kIdle);
}

BOOL CMyPoolThread::GetCurrentTask(CMyThreadTaskBase** out) {
  if (!out) return 0;
  CAppAutoLock_ lock(m_lock);
  return Succeeded(CopyInterface(m_current.Get(), out)) ? 1 : 0;
}

void CMyPoolThread::RequestStop() {
  if (m_stop.exchange(1) == 0) m_wake.Set();
}

BOOL CMyPoolThread::WaitIdle(uint32_t timeoutMs) {
  return m_idle.Wait(timeoutMs) == plat::WAIT_OBJECT_0 ? 1 : 0;
}

BOOL CMyPoolThread::Join(uint32_t timeoutMs) {
  if (m_thread.Join(timeoutMs) != plat::WAIT_OBJECT_0) m_thread.Detach();
  m_threadId.store(0);
  return 1;
}

void CMyPoolThread::RunBatch(CMyOperationQueue* queue) {
  CMyThreadTaskBase* next = nullptr;
  while (queue->TakeNextTask(&next)) {
    CAppAutoPtr<CMyThreadTaskBase> task;
    task.Attach(next);
    {
      CAppAutoLock_ lock(m_lock);
      m_current = task;
    }
    m_state.store(kRunning);
    task->SetState(CMyThreadTaskBase::kRunning);
    task->OnStart();
    task->OnBeforeRun();
    task->Run();
    task->OnAfterRun();
    task->SetState(CMyThreadTaskBase::kCompleted);
    task->OnComplete();
    CAppAutoLock_ lock(m_lock);
    // The local task still holds a reference, and the lock, declared after it, is released first.
    // A final release at the end of this turn therefore runs the task's destructor outside m_lock.
    m_current = nullptr;
  }
}

uint32_t CMyPoolThread::ThreadProc() {
  if (!m_manager) return 0;
  const uint32_t self = plat::CurrentThreadId();
  while (m_stop.load() == 0) {
    m_idle.Set();
    const uint32_t woke = m_wake.Wait();
    if (m_stop.load() != 0) break;
    m_idle.Reset();
    if (woke != plat::WAIT_OBJECT_0) continue;
    CAppAutoPtr<CMyOperationQueue> queue;
    {
      CAppAutoLock_ lock(m_lock);
      queue = m_queue;
    }
    for (;;) {
      if (queue) {
        // Work that arrives while the thread is leaving is seen under the queue's running lock.
        do {
          RunBatch(queue.Get());
        } while (!queue->ReleaseThreadIfIdle(self));
        m_idle.Set();  // whoever waits for this queue's threads is released
      }
      // A queue that found no thread while this one was busy is served next; else the thread is idle.
      queue = m_manager->NextQueueInLine(this);
      if (!queue) break;
      m_idle.Reset();
      {
        CAppAutoLock_ lock(m_lock);
        m_queue = queue;
      }
      queue->AdoptThread(self);
    }
    m_idle.Set();
  }
  // Stopped while bound: leave the queue so that nothing waits for this thread.
  CAppAutoPtr<CMyOperationQueue> bound;
  {
    CAppAutoLock_ lock(m_lock);
    // Moved out under the lock, then used after it, so the queue is not called while m_lock is
    // held.
    bound = std::move(m_queue);
  }
  if (bound) bound->RemoveStoppedThread(self);
  m_idle.Set();
  return 0;
}

}  // namespace MyApp
