#include "foundation/AppEventServBase.h"

#include <algorithm>

#include "platform/Debug.h"

namespace MyApp {
namespace {

bool Equal(CAppEventHandler* a, CAppEventHandler* b) {
  bool equal = false;
  return a->IsEqual(b, &equal) == S_OK && equal;
}

}  // namespace

HRESULT CAppEventServBase::RegisterObserver(int32_t id, CAppEventHandler* handler) {
  if (!handler) return E_FAIL;
  CAppAutoLock_ lock(m_observerLock);
  auto& list = m_observers[id];
  for (auto& h : list) {
    if (Equal(h.Get(), handler)) return S_OK;
  }
  list.emplace_back(handler);
  return S_OK;
}

HRESULT CAppEventServBase::UnregisterObserver(int32_t id, CAppEventHandler* handler) {
  if (!handler) return E_FAIL;
  CAppAutoPtr<CAppEventHandler> removed;  // released after the lock is left
  bool lastOfId = false;
  {
    CAppAutoLock_ lock(m_observerLock);
    auto it = m_observers.find(id);
    if (it == m_observers.end()) {
      plat::OutputDebugString(
          "CAppThreadEventQueue::UnregisterObserver, szType= has been unregistered before.\n");
      return S_OK;
    }
    auto& list = it->second;
    auto found = std::find_if(list.begin(), list.end(), [&](auto& h) { return Equal(h.Get(), handler); });
    if (found == list.end()) return S_OK;
    removed = std::move(*found);
    list.erase(found);
    if (list.empty()) {
      m_observers.erase(it);
      lastOfId = true;
    }
  }
  if (lastOfId) RemoveQueuedIf([id](const AppEventRecord& r) { return r.id == id; });
  return S_OK;
}

BOOL CAppEventServBase::EnqueueEvent(const AppEventRecord& record, bool urgent) {
  CAppAutoLock_ lock(m_queueLock);
  if (m_queue.size() >= static_cast<size_t>(kQueueLimit)) {
    plat::OutputDebugString("Event queue overflow, please check your logic!\n");
    return 0;
  }
  if (urgent) {
    m_queue.push_front(record);
  } else {
    m_queue.push_back(record);
  }
  return 1;
}

int CAppEventServBase::PumpEvents() {
  AppEventRecord record;
  {
    CAppAutoLock_ lock(m_queueLock);
    if (m_queue.empty()) return 0;
    record = std::move(m_queue.front());
    m_queue.pop_front();
  }
  DispatchEvent(record.id, record.wparam, record.lparam, record.param.Get());
  return 1;
}

HRESULT CAppEventServBase::DispatchEvent(int32_t id, uint32_t wparam, uint32_t lparam,
                                         CAppEventParam* param) {
  std::vector<CAppAutoPtr<CAppEventHandler>> handlers;
  {
    CAppAutoLock_ lock(m_observerLock);
    auto it = m_observers.find(id);
    if (it == m_observers.end()) return MYAPP_E_NO_OBSERVER;
    handlers = it->second;
  }
  HRESULT result = S_OK;
  for (auto& h : handlers) {
    result = h->Invoke(wparam, lparam, param);
    if (result == MYAPP_S_STOP_DELIVERY) break;
  }
  return result;
}

template <class Pred>
void CAppEventServBase::RemoveQueuedIf(Pred pred) {
  std::deque<AppEventRecord> dropped;  // parameters are released after the lock is left
  {
    CAppAutoLock_ lock(m_queueLock);
    std::deque<AppEventRecord> kept;
    for (auto& r : m_queue) (pred(r) ? dropped : kept).push_back(std::move(r));
    m_queue.swap(kept);
  }
}

void CAppEventServBase::ClearQueue() {
  std::deque<AppEventRecord> dropped;
  CAppAutoLock_ lock(m_queueLock);
  dropped.swap(m_queue);
}

HRESULT CAppEventServBase::RemoveQueuedEvents(const int32_t* ids, uint32_t count) {
  if (!ids || count == 0) return E_FAIL;
  RemoveQueuedIf([&](const AppEventRecord& r) { return std::find(ids, ids + count, r.id) != ids + count; });
  return S_OK;
}

size_t CAppEventServBase::QueuedEventCount() {
  CAppAutoLock_ lock(m_queueLock);
  return m_queue.size();
}

}  // namespace MyApp
