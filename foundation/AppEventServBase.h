#pragma once
// The event service: observers per event id and a queue of posted events, delivered one at a time on the
// service's own thread to the id's handlers in registration order, until one answers MYAPP_S_STOP_DELIVERY.
//
// The observer lock and the queue lock are never held together, and no lock is held while a handler runs,
// so handlers may post, register and unregister (themselves too).

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "foundation/AppAutoPtr.h"
#include "foundation/AppEventHandler.h"
#include "foundation/AppEventParam.h"
#include "foundation/AppLock.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

// Posting refused: the service is stopped or stopping.
constexpr HRESULT MYAPP_E_SERVICE_STOPPED = static_cast<HRESULT>(0x82000001u);
// Dispatch of an event id that has no observer.
constexpr HRESULT MYAPP_E_NO_OBSERVER = static_cast<HRESULT>(0x82000002u);
// Start of a thread that already runs.
constexpr HRESULT MYAPP_E_ALREADY_STARTED = static_cast<HRESULT>(0x82000003u);
// An observer's answer that ends delivery to the observers after it.
constexpr HRESULT MYAPP_S_STOP_DELIVERY = 0x1000001;

struct AppEventRecord {
  int32_t id = 0;
  uint32_t wparam = 0;
  uint32_t lparam = 0;
  CAppAutoPtr<CAppEventParam> param;
};

class CAppEventServBase : public CUnknownObject<IUnknown> {
 public:
  static constexpr int32_t kQueueLimit = 0xFFFF;

  // E_FAIL for a null handler; a handler equal to one already registered for the id changes nothing.
  virtual HRESULT RegisterObserver(int32_t id, CAppEventHandler* handler);
  // E_FAIL for a null handler. Removing an id's last handler also drops that id's queued events.
  virtual HRESULT UnregisterObserver(int32_t id, CAppEventHandler* handler);
  virtual HRESULT PostEvent(int32_t id, uint32_t wparam, uint32_t lparam, CAppEventParam* param) = 0;

  // Queues a copy (front when urgent); FALSE, with a diagnostic line, when kQueueLimit events wait.
  BOOL EnqueueEvent(const AppEventRecord& record, bool urgent);
  // Dispatches at most one queued event: 0 when the queue was empty, else 1.
  int PumpEvents();
  // Delivers to the id's handlers; the last invoked handler's result, or MYAPP_E_NO_OBSERVER.
  HRESULT DispatchEvent(int32_t id, uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  void ClearQueue();
  // E_FAIL for a null array or a count of 0; else drops the queued events with those ids.
  HRESULT RemoveQueuedEvents(const int32_t* ids, uint32_t count);

  size_t QueuedEventCount();

 protected:
  CAppEventServBase() = default;
  ~CAppEventServBase() override = default;

 private:
  template <class Pred>
  void RemoveQueuedIf(Pred pred);

  CAppLock m_queueLock;
  std::deque<AppEventRecord> m_queue;
  CAppLock m_observerLock;
  std::map<int32_t, std::vector<CAppAutoPtr<CAppEventHandler>>> m_observers;
};

}  // namespace MyApp
