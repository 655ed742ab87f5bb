/*
 * Keeps a list of listeners and delivers changes to it. AddObserver takes one reference per entry,
 * which RemoveObserver or RemoveAllObservers gives back; NotifyChange takes further references for
 * the length of one delivery. The list has no lock of its own.
 */
#include "app/library/MediaChangeObserver.h"

#include <algorithm>

namespace MyApp {

const tagMEDIASET_NOTIFY_INFO& NotifyInfoOf(CAppEventParam* param) {
  const tagMEDIASET_NOTIFY_INFO* info = param ? param->GetValueAs<tagMEDIASET_NOTIFY_INFO>() : nullptr;
  if (!info) throw std::wstring(L"Invalid cast!");
  return *info;
}

HRESULT CMediaChangeObserver::AddObserver(const tagMediaObserverEntry* entry) {
  if (!entry) return E_FAIL;
  // An entry counts as listed only when listener, callback, code and source all match, so one
  // listener may be listed under several codes.
  if (std::find(m_entries.begin(), m_entries.end(), *entry) != m_entries.end()) return S_OK;
  if (!entry->listener || !entry->callback) return S_OK;
  entry->listener->AddRef();
  m_entries.push_back(*entry);
  return S_OK;
}

HRESULT CMediaChangeObserver::RemoveObserver(const tagMediaObserverEntry* entry) {
  if (!entry) return E_FAIL;
  auto it = std::find(m_entries.begin(), m_entries.end(), *entry);
  if (it == m_entries.end()) return E_FAIL;
  IUnknown* listener = it->listener;
  m_entries.erase(it);
  listener->Release();
  return S_OK;
}

HRESULT CMediaChangeObserver::NotifyChange(int32_t code, int32_t source, uint32_t first, uint32_t second,
                                           CAppEventParam* param) {
  if (source == 0) return S_OK;
  std::vector<tagMediaObserverEntry> snapshot;
  for (const tagMediaObserverEntry& e : m_entries) {
    if (!e.listener || !e.callback) continue;
    // Keeps the listener alive if a callback removes its entry during the delivery; such an entry
    // still gets this change.
    e.listener->AddRef();
    snapshot.push_back(e);
  }
  int32_t stop = 0;
  for (const tagMediaObserverEntry& e : snapshot) {
    if (e.code != code || e.source == source) continue;
    e.callback(e.listener, code, first, second, param, m_setKind, &stop);
    if (stop) break;
  }
  for (const tagMediaObserverEntry& e : snapshot) e.listener->Release();
  return S_OK;
}

void CMediaChangeObserver::RemoveAllObservers() {
  std::vector<tagMediaObserverEntry> entries;
  entries.swap(m_entries);
  for (const tagMediaObserverEntry& e : entries) e.listener->Release();
}

}  // namespace MyApp
