/*
 * Keeps edit requests as owned copies and moves a position through their numbered history.
 * m_entries maps rising keys to operations, m_current is the key in force (-1 before the first
 * step) and m_end limits StepForward. The history methods take m_lock before they touch these
 * fields.
 */
#include "app/edit/EditOperation.h"

namespace MyApp {

void CEditOperation::SetStyleParam(const tagStyleParam* block) {
  m_style.reset();
  if (block) m_style = std::make_unique<tagStyleParam>(*block);
}

void CEditOperation::SetSpotParam(const tagSpotParam* spots) {
  m_spots.reset();
  if (spots) m_spots = std::make_unique<tagSpotParam>(*spots);
}

int32_t CEditOPHistoryMgr::AddOperation(CEditOperation* op) {
  if (!op) return -1;
  CAppAutoLock lock(m_lock);
  if (!m_entries.empty()) {
    // The redo tail goes.
    const int32_t last = m_end - 1;
    // With keys 0 to 4 and m_current 2, keys 3 and 4 go and m_end falls to 3; the new step then
    // takes key 3.
    for (int32_t k = m_current + 1; k <= last; ++k)
      if (m_entries.erase(k) > 0) --m_end;
  }
  ++m_current;
  ++m_end;
  m_entries[m_current] = op;
  const int32_t size = static_cast<int32_t>(m_entries.size());
  // Keys are not renumbered: the 1001st step has key 1000 and drops key 0.
  if (size > kMaxHistoryEntries)
    for (int32_t k = m_current - size + 1; k <= m_current - kMaxHistoryEntries; ++k) m_entries.erase(k);
  return m_current;
}

int32_t CEditOPHistoryMgr::StepBack() {
  CAppAutoLock lock(m_lock);
  if (m_current >= 0) --m_current;
  return m_current;
}

int32_t CEditOPHistoryMgr::StepForward() {
  CAppAutoLock lock(m_lock);
  if (m_current < m_end - 1) ++m_current;
  return m_current;
}

bool CEditOPHistoryMgr::CanUndo() {
  CAppAutoLock lock(m_lock);
  if (m_current == -1) return false;
  if (m_current == 0) return true;
  // A step whose predecessor was dropped by the size limit cannot be undone.
  return m_entries.count(m_current - 1) > 0;
}

bool CEditOPHistoryMgr::CanRedo() {
  CAppAutoLock lock(m_lock);
  if (m_current >= m_end - 1) return false;
  return m_entries.count(m_current + 1) > 0;
}

CEditOperation* CEditOPHistoryMgr::GetCurrentOperation() {
  CAppAutoLock lock(m_lock);
  const auto it = m_entries.find(m_current);
  return it == m_entries.end() ? nullptr : it->second.Get();
}

bool CEditOPHistoryMgr::HasEntries() {
  CAppAutoLock lock(m_lock);
  return m_end > 0 && m_current >= 0;
}

// Keeps the entries, so StepForward can walk them again until a new step replaces them.
int32_t CEditOPHistoryMgr::ResetIndex() {
  CAppAutoLock lock(m_lock);
  m_current = -1;
  return -1;
}

void CEditOPHistoryMgr::Clear() {
  CAppAutoLock lock(m_lock);
  m_entries.clear();
  m_current = -1;
  m_end = 0;
}

int32_t CEditOPHistoryMgr::CurrentIndex() {
  CAppAutoLock lock(m_lock);
  return m_current;
}

int32_t CEditOPHistoryMgr::EndIndex() {
  CAppAutoLock lock(m_lock);
  return m_end;
}

size_t CEditOPHistoryMgr::EntryCount() {
  CAppAutoLock lock(m_lock);
  return m_entries.size();
}

}  // namespace MyApp
