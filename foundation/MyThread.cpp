#include "foundation/MyThread.h"

namespace MyApp {

CMyThread::~CMyThread() {
  if (m_stopped.load() == 0) CMyThread::Stop();
}

HRESULT CMyThread::PostEvent(int32_t id, uint32_t wparam, uint32_t lparam, CAppEventParam* param,
                             bool urgent) {
  if (m_stopped.load() != 0) return MYAPP_E_SERVICE_STOPPED;
  AppEventRecord record;
  record.id = id;
  record.wparam = wparam;
  record.lparam = lparam;
  record.param = param;
  const BOOL queued = EnqueueEvent(record, urgent);
  m_wake.Set();
  return queued ? S_OK : E_FAIL;
}

HRESULT CMyThread::Start(int32_t* started) {
  if (!started) return E_FAIL;
  *started = 0;
  if (m_stopped.exchange(0) == 0) return MYAPP_E_ALREADY_STARTED;
  // Anything still queued was left by a post that raced with the last Stop.
  ClearQueue();
  m_wake.Reset();
  const bool ok = m_thread.Start([this] {
    m_threadId.store(plat::CurrentThreadId());
    Run();
  });
  if (!ok) {
    // Nothing runs: keep refusing posts, which would otherwise wait for a thread that never comes.
    m_stopped.store(1);
    return E_FAIL;
  }
  m_threadId.store(m_thread.Id());
  *started = 1;
  return S_OK;
}

HRESULT CMyThread::Stop() {
  if (m_stopped.exchange(1) != 0) return S_OK;
  m_wake.Set();
  if (m_thread.Join() != plat::WAIT_OBJECT_0) {
    // Stopped from one of its own handlers: the loop ends after this event; nobody can wait for it here.
    m_thread.Detach();
  }
  ClearQueue();
  m_threadId.store(0);
  return S_OK;
}

uint32_t CMyThread::Run() {
  OnRunBegin();
  while (m_stopped.load() == 0) {
    if (m_wake.Wait() == plat::WAIT_OBJECT_0) {
      while (m_stopped.load() == 0 && PumpEvents() != 0) {
      }
    }
  }
  OnRunEnd();
  return 0;
}

HRESULT CMyThread::SetPriority(int32_t priority) {
  if (!m_thread.HasThread()) return E_FAIL;
  return m_thread.SetPriority(priority) ? S_OK : E_FAIL;
}

}  // namespace MyApp
