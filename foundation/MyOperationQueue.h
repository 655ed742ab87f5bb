#pragma once
// A queue of tasks served by at most `concurrency` pool threads at once, optionally coalescing: a newer
// pending task of a type replaces the older pending ones of that type.
//
// Locks nest in this order only: the manager's queue lock, this queue's running lock, the manager's line
// lock, the manager's pool lock, a pool thread's own lock; the pending lock is taken last, and no lock is
// held while a task runs, while its Cancel is called, or while anyone waits.

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/MyThreadTaskBase.h"
#include "foundation/UnknownImp.h"
#include "platform/Result.h"

namespace MyApp {

class CMyOperationQueueMgr;
class CMyPoolThread;

class CMyOperationQueue final : public CUnknownObject<IUnknown> {
 public:
  CMyOperationQueue(CMyOperationQueueMgr* manager, int32_t id, int32_t concurrency, bool coalescing);

  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  int32_t GetId() const { return m_id; }
  int32_t GetConcurrency() const { return m_concurrency; }
  bool IsCoalescing() const { return m_coalescing; }

  // Accepts the task and returns its operation id (the first of a queue is 1); with `wait`, returns once
  // the task completed, was cancelled or was dropped. -1 for a null task. When no pool thread can take
  // the task now (none idle, the pool at its limit, none working for this queue) it is kept, and the
  // queue gets in line for the next thread that is done with its own queue; but a waiting caller might
  // wait for its own thread, so its task is refused then: dropped at once with -1 and a diagnostic line,
  // as is any task while the pool shuts down or when it has no thread at all.
  int32_t AddOperation(CMyThreadTaskBase* task, bool wait);
  // A thread that came from the manager's line starts serving this queue.
  void AdoptThread(uint32_t threadId);
  // The next task to run, its pending reference passing to the caller; FALSE when none is pending.
  BOOL TakeNextTask(CMyThreadTaskBase** out);
  // A running task of this queue with that operation id, with a reference. Pending tasks are not found.
  BOOL FindOperation(int32_t operationId, CMyThreadTaskBase** out);
  // Waits for a running operation; returns at once when it is not running.
  void WaitOperation(int32_t operationId);
  BOOL CancelOperation(int32_t operationId);
  // Drops every pending task, cancels the running ones and waits until this queue's threads finished their
  // batch (at most `timeoutMs`; TRUE when they did).
  BOOL CancelAll(uint32_t timeoutMs = plat::INFINITE);
  void ClearPending();
  // Removes and returns the first pending task of the type (coalescing: the last one, dropping the others).
  BOOL TakePendingOfType(uint32_t taskType, CMyThreadTaskBase** out);

  // A pool thread leaves the queue when nothing is pending; FALSE (it stays bound) when work arrived.
  BOOL ReleaseThreadIfIdle(uint32_t threadId);
  // A stopping pool thread leaves the queue whatever is pending; the pending tasks are dropped when no
  // other thread works for the queue.
  void RemoveStoppedThread(uint32_t threadId);

  size_t PendingCount();
  size_t RunningThreadCount();
  // The manager has shut down: a queue still held by someone refuses every task from then on and
  // never touches the manager again, which may be gone.
  void ForgetManager() { m_manager.store(nullptr); }

 private:
  ~CMyOperationQueue() override;

  using Pending = std::set<CAppAutoPtr<CMyThreadTaskBase>, TaskOrderLess>;
  static void DropAll(std::vector<CAppAutoPtr<CMyThreadTaskBase>>& tasks);
  void InsertPending(CMyThreadTaskBase* task);
  void CollectRunning(std::vector<CAppAutoPtr<CMyPoolThread>>* threads,
                      std::vector<CAppAutoPtr<CMyThreadTaskBase>>* tasks);

  std::atomic<CMyOperationQueueMgr*> m_manager;  // uncounted; null once the manager has shut down
  const int32_t m_id;
  const int32_t m_concurrency;
  const bool m_coalescing;
  std::atomic<int32_t> m_operationCounter{0};
  CAppLock m_pendingLock;
  Pending m_pending;
  CAppLock m_runningLock;
  std::set<uint32_t> m_running;
  bool m_inLine = false;  // waiting in the manager's line for a thread; guarded by the running lock
};

}  // namespace MyApp
