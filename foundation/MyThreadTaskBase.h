#pragma once
// A unit of background work run by a pool thread for an operation queue.
//
// A task class overrides Run (and, when it can stop early, Cancel, setting a flag its work polls). The
// task type is also the key for coalescing. A task made with the wait flag has a completion event that is
// signalled when the task completes, is cancelled, or is dropped without running, so a waiter never
// blocks forever.

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/AppAutoPtr.h"
#include "foundation/AppEventParam.h"
#include "foundation/UnknownImp.h"
#include "platform/Sync.h"

namespace MyApp {

class CMyOperationQueue;
class CMyPoolThread;

class CMyThreadTaskBase : public CUnknownObject<IUnknown> {
 public:
  enum State : int32_t {
    kCreated = 0,    // not accepted by a queue yet
    kPending = 1,    // accepted, waiting for a pool thread
    kRunning = 2,    // current task of a pool thread
    kCompleted = 3,  // ran to the end
    kDropped = 4,    // released without running (coalesced, cancelled, refused)
  };

  // Count 0 after construction: the queue takes the first reference.
  CMyThreadTaskBase(uint32_t taskType, uint32_t value1, uint32_t value2, CAppEventParam* param, bool wait,
                    int32_t priority = 0);

  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  uint32_t GetTaskId() const { return m_taskType; }
  uint32_t GetValue1() const { return m_value1; }
  uint32_t GetValue2() const { return m_value2; }
  CAppEventParam* GetParam() const { return m_param.Get(); }
  int32_t GetPriority() const { return m_priority; }
  void SetOperationId(int32_t id) { m_operationId.store(id); }
  int32_t GetOperationId() const { return m_operationId.load(); }
  State GetState() const { return m_state.load(); }

  virtual void OnStart() {}
  virtual void OnBeforeRun() {}
  // The library always passes (1, 0). The base signals the completion event.
  virtual void Cancel(int32_t flag, int32_t reserved);
  virtual void OnAfterRun() {}
  // Signals the completion event and releases the parameter.
  virtual void OnComplete();
  virtual HRESULT Run() = 0;

  // TRUE at once without a completion event; else waits, without time limit, for it.
  BOOL Wait();

 protected:
  ~CMyThreadTaskBase() override = default;

 private:
  friend class CMyOperationQueue;
  friend class CMyPoolThread;
  void SetState(State s) { m_state.store(s); }
  // Released without running: wakes the waiter.
  void Drop();
  void Signal() {
    if (m_done) m_done->Set();
  }

  const uint32_t m_taskType;
  const uint32_t m_value1;
  const uint32_t m_value2;
  CAppAutoPtr<CAppEventParam> m_param;
  const int32_t m_priority;
  std::atomic<int32_t> m_operationId{-1};
  std::atomic<State> m_state{kCreated};
  std::unique_ptr<plat::Event> m_done;
};

// Pending order: lower priority first, then first come, first served.
struct TaskOrderLess {
  bool operator()(const CAppAutoPtr<CMyThreadTaskBase>& a, const CAppAutoPtr<CMyThreadTaskBase>& b) const {
    if (a->GetPriority() != b->GetPriority()) return a->GetPriority() < b->GetPriority();
    return a->GetOperationId() < b->GetOperationId();
  }
};

}  // namespace MyApp
