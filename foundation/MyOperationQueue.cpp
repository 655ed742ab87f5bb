/*
 * Accepts tasks into an ordered pending set and finds pool threads to work through it.
 * AddOperation takes an idle or new thread, leaves the task to a thread already serving the queue,
 * or puts the queue in the manager's line. Serving threads fetch work with TakeNextTask and leave
 * through ReleaseThreadIfIdle. m_running holds the ids of the serving threads, not the threads
 * themselves, so reaching a running task goes through the manager's pool. Tasks are taken out of
 * the set under the pending lock but dropped after it is left.
 */
#include "foundation/MyOperationQueue.h"

#include "foundation/MyOperationQueueMgr.h"
#include "foundation/MyPoolThread.h"
#include "platform/Clock.h"
#include "platform/Debug.h"

namespace MyApp {

CMyOperationQueue::CMyOperationQueue(CMyOperationQueueMgr* manager, int32_t id, int32_t concurrency,
                                     bool coalescing)
    : m_manager(manager), m_id(id), m_concurrency(concurrency), m_coalescing(coalescing) {}

// Remaining tasks are dropped, not just released, because a caller in Wait returns only on
// completion, cancellation or a drop.
CMyOperationQueue::~CMyOperationQueue() {
  ClearPending();
}

void CMyOperationQueue::DropAll(std::vector<CAppAutoPtr<CMyThreadTaskBase>>& tasks) {
  for (auto& t : tasks) t->Drop();
  tasks.clear();
}

void CMyOperationQueue::InsertPending(CMyThreadTaskBase* task) {
  // The state is set before the insertion: once in the set, the task can be taken by a pool thread
  // at any moment, and a later write could overwrite the state that thread gives it.
  task->SetState(CMyThreadTaskBase::kPending);
  CAppAutoLock_ lock(m_pendingLock);
  m_pending.insert(CAppAutoPtr<CMyThreadTaskBase>(task));
}

int32_t CMyOperationQueue::AddOperation(CMyThreadTaskBase* task, bool wait) {
  if (!task) return -1;
  // The task is used again after the running lock is left, by Drop or Wait, when a pool thread may
  // already have taken the pending entry; `hold` spans that time.
  CAppAutoPtr<CMyThreadTaskBase> hold(task);
  const int32_t operationId = ++m_operationCounter;
  task->SetOperationId(operationId);

  bool accepted = false;
  {
    CAppAutoLock_ lock(m_runningLock);
    CMyOperationQueueMgr* manager = m_manager.load();
    CAppAutoPtr<CMyPoolThread> thread;
    // A queue in line gets no thread of its own meanwhile: the one from the line would be a second.
    if (!m_inLine && static_cast<int32_t>(m_running.size()) < m_concurrency && manager) {
      // An idle thread is preferred; the pool grows only when there is none and the limit allows
      // it.
      CMyPoolThread* got = nullptr;
      if (manager->GetIdlePoolThread(&got) ||
          (manager->CanGrowPool() && manager->CreatePoolThreads(&got, 1))) {
        thread.Attach(got);
      }
    }
    if (!thread && m_running.empty() && !m_inLine && !wait && manager) {
      CMyPoolThread* got = nullptr;
      // Success has two outcomes: a thread that came free since the first try, or null, meaning
      // the queue now stands in line.
      if (manager->TakeIdleThreadOrGetInLine(this, &got)) {
        thread.Attach(got);
        m_inLine = !thread;
      }
    }
    if (thread) {
      // Both the thread id and the task are registered before BindQueue, so the thread finds its
      // work and counts as serving the queue from the moment it is bound.
      m_running.insert(thread->GetThreadId());
      InsertPending(task);
      thread->BindQueue(this);
      accepted = true;
    } else if (!m_running.empty() && manager) {
      // A thread working for this queue takes it: it re-tests the pending set under this lock before leaving.
      InsertPending(task);
      accepted = true;
    } else if (m_inLine && !wait && manager && !manager->IsShuttingDown()) {
      InsertPending(task);  // the thread from the line takes it
      accepted = true;
    }
  }
  if (!accepted) {
    plat::OutputDebugString(
        "CMyOperationQueue::AddOperation, no pool thread can run the task; it is dropped.\n");
    task->Drop();
    return -1;
  }
  // The running lock is already left here; the serving thread needs it in ReleaseThreadIfIdle.
  if (wait) task->Wait();
  return operationId;
}

void CMyOperationQueue::AdoptThread(uint32_t threadId) {
  // Both changes happen under one lock, so AddOperation sees the queue either in line or served,
  // and does not look for a second thread in between.
  CAppAutoLock_ lock(m_runningLock);
  m_running.insert(threadId);
  m_inLine = false;
}

BOOL CMyOperationQueue::TakeNextTask(CMyThreadTaskBase** out) {
  if (!out) return 0;
  std::vector<CAppAutoPtr<CMyThreadTaskBase>> superseded;  // dropped after the lock is left
  {
    CAppAutoLock_ lock(m_pendingLock);
    if (m_pending.empty()) return 0;
    auto first = m_pending.begin();
    if (!m_coalescing) {
      *out = m_pending.extract(first).value().Detach();
      return 1;
    }
    // The first entry picks the type, and the whole set is then searched for it. With A1, B2, A3
    // pending in that order, A3 is returned, A1 is dropped and B2 stays.
    const uint32_t type = (*first)->GetTaskId();
    CAppAutoPtr<CMyThreadTaskBase> newest;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
      if ((*it)->GetTaskId() != type) {
        ++it;
        continue;
      }
      // The iterator moves on before its node is extracted; afterwards it would no longer point
      // into the set.
      auto node = m_pending.extract(it++);
      if (newest) superseded.push_back(std::move(newest));
      newest = std::move(node.value());
    }
    *out = newest.Detach();
  }
  DropAll(superseded);
  return 1;
}

BOOL CMyOperationQueue::TakePendingOfType(uint32_t taskType, CMyThreadTaskBase** out) {
  if (!out) return 0;
  std::vector<CAppAutoPtr<CMyThreadTaskBase>> superseded;
  CAppAutoPtr<CMyThreadTaskBase> found;
  {
    CAppAutoLock_ lock(m_pendingLock);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
      if ((*it)->GetTaskId() != taskType) {
        ++it;
        continue;
      }
      auto node = m_pending.extract(it++);
      if (found) superseded.push_back(std::move(found));
      found = std::move(node.value());
      // Without coalescing the first match is enough, and later tasks of the type stay pending.
      if (!m_coalescing) break;
    }
  }
  DropAll(superseded);
  if (!found) return 0;
  *out = found.Detach();
  return 1;
}

void CMyOperationQueue::ClearPending() {
  std::vector<CAppAutoPtr<CMyThreadTaskBase>> dropped;
  {
    CAppAutoLock_ lock(m_pendingLock);
    while (!m_pending.empty()) dropped.push_back(std::move(m_pending.extract(m_pending.begin()).value()));
  }
  DropAll(dropped);
}

void CMyOperationQueue::CollectRunning(std::vector<CAppAutoPtr<CMyPoolThread>>* threads,
                                       std::vector<CAppAutoPtr<CMyThreadTaskBase>>* tasks) {
  CAppAutoLock_ lock(m_runningLock);
  CMyOperationQueueMgr* manager = m_manager.load();
  for (uint32_t id : m_running) {
    CMyPoolThread* thread = nullptr;
    // A thread the pool no longer knows is skipped, and without a manager nothing is collected.
    if (!manager || !manager->GetPoolThread(id, &thread)) continue;
    CAppAutoPtr<CMyPoolThread> held;
    held.Attach(thread);
    CMyThreadTaskBase* task = nullptr;
    // The task must be asked for before `held` is moved into `threads` below. A thread between two
    // tasks yields no task but is still listed.
    if (tasks && held->GetCurrentTask(&task)) {
      CAppAutoPtr<CMyThreadTaskBase> t;
      t.Attach(task);
      tasks->push_back(std::move(t));
    }
    if (threads) threads->push_back(std::move(held));
  }
}

BOOL CMyOperationQueue::FindOperation(int32_t operationId, CMyThreadTaskBase** out) {
  if (!out) return 0;
  std::vector<CAppAutoPtr<CMyThreadTaskBase>> running;
  CollectRunning(nullptr, &running);
  for (auto& t : running) {
    if (t->GetOperationId() == operationId) {
      *out = t.Detach();
      return 1;
    }
  }
  return 0;
}

void CMyOperationQueue::WaitOperation(int32_t operationId) {
  CMyThreadTaskBase* task = nullptr;
  if (!FindOperation(operationId, &task)) return;
  CAppAutoPtr<CMyThreadTaskBase> held;
  held.Attach(task);
  held->Wait();
}

// TRUE also when no running task has the id; a pending task with that id stays pending.
BOOL CMyOperationQueue::CancelOperation(int32_t operationId) {
  CMyThreadTaskBase* task = nullptr;
  if (FindOperation(operationId, &task)) {
    CAppAutoPtr<CMyThreadTaskBase> held;
    held.Attach(task);
    held->Cancel(1, 0);
  }
  return 1;
}

BOOL CMyOperationQueue::CancelAll(uint32_t timeoutMs) {
  // Pending tasks go first, so that a thread whose task is cancelled does not pick up the next
  // one.
  ClearPending();
  std::vector<CAppAutoPtr<CMyPoolThread>> threads;
  std::vector<CAppAutoPtr<CMyThreadTaskBase>> tasks;
  CollectRunning(&threads, &tasks);
  for (auto& t : tasks) t->Cancel(1, 0);
  tasks.clear();

  plat::Clock& clock = plat::CurrentClock();
  // One deadline covers all threads: with 1000 ms, if the first takes 700, the second gets at most
  // 300. Past the deadline the wait is 0, which only tests the thread.
  const uint64_t deadline = timeoutMs == plat::INFINITE ? 0 : clock.NowMs() + timeoutMs;
  BOOL allIdle = 1;
  for (auto& thread : threads) {
    uint32_t wait = plat::INFINITE;
    if (timeoutMs != plat::INFINITE) {
      const uint64_t now = clock.NowMs();
      wait = now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
    }
    if (!thread->WaitIdle(wait)) allIdle = 0;
  }
  return allIdle;
}

BOOL CMyOperationQueue::ReleaseThreadIfIdle(uint32_t threadId) {
  // AddOperation inserts tasks under this lock, so once the set is found empty it stays empty
  // until the thread id is erased. Without it, a task could be left to a thread that is just
  // leaving.
  CAppAutoLock_ lock(m_runningLock);
  {
    CAppAutoLock_ pending(m_pendingLock);
    if (!m_pending.empty()) return 0;
  }
  m_running.erase(threadId);
  return 1;
}

void CMyOperationQueue::RemoveStoppedThread(uint32_t threadId) {
  bool orphaned = false;
  {
    CAppAutoLock_ lock(m_runningLock);
    m_running.erase(threadId);
    orphaned = m_running.empty();
  }
  if (orphaned) ClearPending();
}

// The count may be outdated on return; deciding whether a thread may leave needs the locking of
// ReleaseThreadIfIdle.
size_t CMyOperationQueue::PendingCount() {
  CAppAutoLock_ lock(m_pendingLock);
  return m_pending.size();
}

size_t CMyOperationQueue::RunningThreadCount() {
  CAppAutoLock_ lock(m_runningLock);
  return m_running.size();
}

}  // namespace MyApp
