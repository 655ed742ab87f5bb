#pragma once
// A worker thread that owns an event service and delivers its posted events.
//
// stopped --Start--> running --Stop--> stopped. Posting is refused while stopped; Stop waits for the thread
// to end and drops what is still queued. A class that overrides OnRunBegin/OnRunEnd must call Stop in its own
// destructor, before its part of the object is gone.

#include <atomic>
#include <cstdint>

#include "foundation/AppEventServBase.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace MyApp {

class CMyThread : public CAppEventServBase {
 public:
  CMyThread() = default;
  ~CMyThread() override;

  // MYAPP_E_SERVICE_STOPPED while stopped (nothing queued); E_FAIL when the queue is full and the event was
  // dropped; else S_OK once the event is queued (at the front when urgent) and the thread woken.
  HRESULT PostEvent(int32_t id, uint32_t wparam, uint32_t lparam, CAppEventParam* param) override {
    return PostEvent(id, wparam, lparam, param, false);
  }
  HRESULT PostEvent(int32_t id, uint32_t wparam, uint32_t lparam, CAppEventParam* param, bool urgent);

  virtual uint32_t GetThreadId() { return m_threadId.load(); }
  // E_FAIL for a null out-parameter or when no thread can be made; MYAPP_E_ALREADY_STARTED while running;
  // else S_OK with 1 written to `started`.
  virtual HRESULT Start(int32_t* started);
  // Always S_OK; does nothing when already stopped.
  virtual HRESULT Stop();
  // The thread's body.
  virtual uint32_t Run();
  // E_FAIL without a thread or when the system refuses the priority.
  virtual HRESULT SetPriority(int32_t priority);
  virtual void OnRunBegin() {}
  virtual void OnRunEnd() {}

 private:
  std::atomic<int32_t> m_stopped{1};
  std::atomic<uint32_t> m_threadId{0};
  plat::Event m_wake{plat::EventReset::Auto};
  plat::Thread m_thread;
};

}  // namespace MyApp
