#include "app/export/CompareFileSetMgr.h"

#include "foundation/StringUtils.h"

namespace MyApp {

void CExportFileSetMgr::ReplacePhotos(const std::vector<CAppAutoPtr<CMediaInfo>>& photos) {
  CAppAutoLock lock(m_lock);
  m_photos = photos;
}

std::vector<CAppAutoPtr<CMediaInfo>> CExportFileSetMgr::Photos() {
  CAppAutoLock lock(m_lock);
  return m_photos;
}

int32_t CExportFileSetMgr::GetCount() {
  CAppAutoLock lock(m_lock);
  return static_cast<int32_t>(m_photos.size());
}

bool CExportFileSetMgr::DiffersFromList(const std::vector<CAppAutoPtr<CMediaInfo>>& photos) {
  CAppAutoLock lock(m_lock);
  if (photos.size() != m_photos.size()) return true;
  for (const auto& p : photos) {
    bool found = false;
    for (const auto& q : m_photos)
      if (p && q && p->GetPath() == q->GetPath()) {
        found = true;
        break;
      }
    if (!found) return true;
  }
  return false;
}

bool CExportFileSetMgr::ErasePath(const std::wstring& path) {
  CAppAutoLock lock(m_lock);
  for (auto it = m_photos.begin(); it != m_photos.end(); ++it)
    if (*it && CompareNoCase((*it)->GetPath(), path) == 0) {
      m_photos.erase(it);
      return true;
    }
  return false;
}

void CExportFileSetMgr::SetExportingPath(const std::wstring& path) {
  CAppAutoLock lock(m_exportingLock);
  m_exporting = path;
}

std::wstring CExportFileSetMgr::GetExportingPath() {
  CAppAutoLock lock(m_exportingLock);
  return m_exporting;
}

void CExportFileSetMgr::Clear() {
  CAppAutoLock lock(m_lock);
  m_photos.clear();
}

int32_t CCompareFileSetMgr::Init() {
  if (!m_export) m_export = new CExportFileSetMgr();
  if (!m_results) m_results = new CResultFileSetMgr(m_loader);
  return 1;
}

void CCompareFileSetMgr::RemoveByPath(const std::wstring& path) {
  if (m_export) m_export->ErasePath(path);
  if (m_results) m_results->EraseGroupByPath(path);
}

void CCompareFileSetMgr::Uninit() {
  if (m_export) m_export->Clear();
  if (m_results) m_results->Clear();
  m_export = nullptr;
  m_results = nullptr;
}

}  // namespace MyApp
