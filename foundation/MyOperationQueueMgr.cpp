/*
 * Hands out pool threads to operation queues and shuts both down in order. Queues ask for an idle
 * thread first, then for a new one, and otherwise wait in m_line, from which NextQueueInLine
 * serves them as threads come free. Three locks guard the queue map, the line and the pool
 * separately. Shutdown raises m_shuttingDown before anything else, and the calls that hand out
 * threads or line places test that flag. Maps and the line are swapped out under their locks, so
 * waiting and releasing happen with none held.
 */
#include "foundation/MyOperationQueueMgr.h"

#include <algorithm>
#include <vector>

#include "platform/Clock.h"
#include "platform/Thread.h"

namespace MyApp {

CMyOperationQueueMgr::CMyOperationQueueMgr() : m_liveThreads(std::make_shared<std::atomic<int32_t>>(0)) {}

CMyOperationQueueMgr::~CMyOperationQueueMgr() {
  if (!m_shutDown.load()) Close();
}

// For example, 4 processors give a limit of 2 x 4 + 2 = 10. Queues created earlier keep the
// concurrency they were given.
BOOL CMyOperationQueueMgr::SetPoolLimit(bool useProcessors, int32_t value) {
  m_poolLimit.store(useProcessors ? PoolLimitForProcessors(plat::ProcessorCount()) : value);
  return 1;
}

CMyOperationQueue* CMyOperationQueueMgr::CreateOperationQueue(int32_t* outId, int32_t concurrency,
                                                              bool coalescing) {
  // Read once, so the comparison and the value assigned agree even if SetPoolLimit runs meanwhile.
  // With a limit of 10, a concurrency of 20, 0 or -1 becomes 10.
  const int32_t limit = m_poolLimit.load();
  if (concurrency <= 0 || concurrency > limit) concurrency = limit;
  const int32_t id = ++m_queueCounter;
  CAppAutoPtr<CMyOperationQueue> queue(new CMyOperationQueue(this, id, concurrency, coalescing));
  {
    CAppAutoLock_ lock(m_queueLock);
    m_queues[id] = queue;
  }
  if (outId) *outId = id;
  return queue.Get();
}

// Returns TRUE for an unknown id too. The queue leaves the map first, so the unlimited wait in
// CancelAll holds no lock. The manager's reference ends here, and with it the guarantee behind the
// plain pointer from CreateOperationQueue.
BOOL CMyOperationQueueMgr::DestroyOperationQueue(int32_t queueId) {
  CAppAutoPtr<CMyOperationQueue> queue;
  {
    CAppAutoLock_ lock(m_queueLock);
    auto it = m_queues.find(queueId);
    if (it != m_queues.end()) {
      queue = std::move(it->second);
      m_queues.erase(it);
    }
  }
  if (queue) queue->CancelAll();
  return 1;
}

BOOL CMyOperationQueueMgr::Shutdown(uint32_t timeoutMs) {
  m_shuttingDown.store(true);
  plat::Clock& clock = plat::CurrentClock();
  const uint64_t deadline = timeoutMs == plat::INFINITE ? 0 : clock.NowMs() + timeoutMs;
  // All waits below share one deadline: with 5000 ms, if the queues use 4000, the joins together
  // get 1000. The comparison comes first because the unsigned difference would wrap once the
  // deadline has passed.
  auto remaining = [&]() -> uint32_t {
    if (timeoutMs == plat::INFINITE) return plat::INFINITE;
    const uint64_t now = clock.NowMs();
    return now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
  };

  // No queued task starts once shutdown has begun: a thread finishing its task must not pick up the next.
  std::vector<CAppAutoPtr<CMyOperationQueue>> queued;
  {
    CAppAutoLock_ lock(m_queueLock);
    for (auto& [id, queue] : m_queues) queued.push_back(queue);
  }
  // A running task may still add work after this pass; CancelAll in step 2 clears the queues
  // again.
  for (auto& queue : queued) queue->ClearPending();
  queued.clear();
  std::deque<CAppAutoPtr<CMyOperationQueue>> line;  // let go of after the lock is left
  {
    CAppAutoLock_ lock(m_lineLock);
    line.swap(m_line);
  }
  line.clear();

  // 1. Cancel what runs and ask every thread to stop.
  std::vector<CAppAutoPtr<CMyPoolThread>> threads;
  {
    CAppAutoLock_ lock(m_poolLock);
    for (auto& [id, thread] : m_pool) threads.push_back(thread);
  }
  for (auto& thread : threads) {
    CMyThreadTaskBase* task = nullptr;
    if (thread->GetState() == CMyPoolThread::kRunning && thread->GetCurrentTask(&task)) {
      CAppAutoPtr<CMyThreadTaskBase> held;
      held.Attach(task);
      held->Cancel(1, 0);
    }
    // Every thread is asked to stop before any is waited for, so they wind down side by side.
    thread->RequestStop();
  }
  threads.clear();

  // 2. Drop every queue's pending tasks and wait for their threads, with the queue map already let go.
  std::map<int32_t, CAppAutoPtr<CMyOperationQueue>> queues;
  {
    CAppAutoLock_ lock(m_queueLock);
    queues.swap(m_queues);
  }
  for (auto& [id, queue] : queues) {
    // CancelAll finds its threads through this manager's pool, so it must run before ForgetManager
    // and before step 3 empties m_pool.
    queue->CancelAll(remaining());
    queue->ForgetManager();
  }
  queues.clear();

  // 3. Join the threads, with the pool map already let go.
  std::map<uint32_t, CAppAutoPtr<CMyPoolThread>> pool;
  {
    CAppAutoLock_ lock(m_poolLock);
    pool.swap(m_pool);
  }
  for (auto& [id, thread] : pool) thread->Join(remaining());
  pool.clear();
  // Set last; it tells the destructor that no further Close is needed.
  m_shutDown.store(true);
  return 1;
}

BOOL CMyOperationQueueMgr::GetIdlePoolThread(CMyPoolThread** out) {
  if (!out || m_shuttingDown.load()) return 0;
  CAppAutoLock_ lock(m_poolLock);
  for (auto& [id, thread] : m_pool) {
    // TryTake claims the thread while the pool lock is held, so two queues cannot be given the
    // same one.
    if (thread->TryTake()) return Succeeded(CopyInterface(thread.Get(), out)) ? 1 : 0;
  }
  return 0;
}

BOOL CMyOperationQueueMgr::CreatePoolThreads(CMyPoolThread** outFirst, int32_t count) {
  if (m_shuttingDown.load() || count <= 0) return 0;
  CAppAutoLock_ lock(m_poolLock);
  const int32_t limit = m_poolLimit.load();
  const int32_t existing = static_cast<int32_t>(m_pool.size());
  if (existing >= limit) return 0;
  // With a limit of 10, 8 threads in the pool and a count of 4, only 2 are made. This counts pool
  // entries, whereas CanGrowPool compares the live-thread counter.
  const int32_t make = std::min(limit - existing, count);
  CAppAutoPtr<CMyPoolThread> first;
  for (int32_t i = 0; i < make; ++i) {
    CAppAutoPtr<CMyPoolThread> thread = CMyPoolThread::Create(this, m_liveThreads);
    // A pool thread whose system thread could not be made would never run anything: it is not kept.
    if (!thread->HasThread()) break;
    // The first thread is not set idle: it goes to the caller already taken, so no other queue can
    // claim it.
    if (!first) {
      first = thread;
    } else {
      thread->SetState(CMyPoolThread::kIdle);  // no queue took it yet
    }
    m_pool[thread->GetThreadId()] = thread;
  }
  if (!first) return 0;
  if (outFirst) *outFirst = first.Detach();
  return 1;
}

BOOL CMyOperationQueueMgr::TakeIdleThreadOrGetInLine(CMyOperationQueue* queue, CMyPoolThread** out) {
  if (!queue || !out) return 0;
  *out = nullptr;
  CAppAutoLock_ lock(m_lineLock);
  // Shutdown raises the flag before it empties the line under this lock, so testing it here keeps
  // a queue from joining after the line was emptied.
  if (m_shuttingDown.load()) return 0;
  if (GetIdlePoolThread(out)) return 1;
  {
    CAppAutoLock_ pool(m_poolLock);
    if (m_pool.empty()) return 0;
  }
  // No check for an earlier entry is made here; the queue's own m_inLine flag keeps AddOperation
  // from queueing it twice.
  m_line.emplace_back(queue);
  return 1;
}

CAppAutoPtr<CMyOperationQueue> CMyOperationQueueMgr::NextQueueInLine(CMyPoolThread* thread) {
  CAppAutoPtr<CMyOperationQueue> next;
  CAppAutoLock_ lock(m_lineLock);
  if (!m_line.empty() && !m_shuttingDown.load()) {
    next = std::move(m_line.front());
    m_line.pop_front();
  } else {
    // During shutdown the thread goes idle even if queues are still in line.
    thread->GoIdle();
  }
  return next;
}

BOOL CMyOperationQueueMgr::GetPoolThread(uint32_t threadId, CMyPoolThread** out) {
  if (!out) return 0;
  CAppAutoLock_ lock(m_poolLock);
  auto it = m_pool.find(threadId);
  if (it == m_pool.end()) return 0;
  // The caller's reference is obtained under the pool lock, before Shutdown can swap the map out
  // and release the entry.
  return Succeeded(CopyInterface(it->second.Get(), out)) ? 1 : 0;
}

size_t CMyOperationQueueMgr::GetPoolThreadCount() {
  CAppAutoLock_ lock(m_poolLock);
  return m_pool.size();
}

}  // namespace MyApp
