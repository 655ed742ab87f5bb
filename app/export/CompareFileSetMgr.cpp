/*
 * Keeps two lists in step for an export, the photos and their results, by giving both the same
 * index: selecting photo i selects result group i, and a removal goes to both by path. Init builds
 * the sets once and starts their loaders. Uninit stops the loaders before the lists are emptied
 * and the sets let go.
 */
#include "app/export/CompareFileSetMgr.h"

#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"

namespace MyApp {

CExportFileSetMgr::~CExportFileSetMgr() {
  if (m_thumbs) m_thumbs->Stop();
  if (m_images) m_images->Stop();
}

int32_t CExportFileSetMgr::Init() {
  if (m_framework && !m_thumbs) {
    m_thumbs = new CThumbLoader(m_framework, this, this);
    m_thumbs->Start();
  }
  if (m_framework && !m_images) {
    m_images = new CImageDataLoader(m_framework, this, this);
    m_images->SetBorrowedRecords();
    m_images->Start();
  }
  return 1;
}

void CExportFileSetMgr::Uninit() {
  if (m_thumbs) m_thumbs->Stop();
  if (m_images) m_images->Stop();
  m_thumbs = nullptr;
  m_images = nullptr;
  RemoveAllObservers();
  Clear();
}

void CExportFileSetMgr::Clear() {
  ClearExportingPath();
  CAppAutoLock lock(m_lock);
  m_photos.clear();
  m_current = -1;
  m_previous = -1;
}

void CExportFileSetMgr::ReplacePhotos(const std::vector<CAppAutoPtr<CMediaInfo>>& photos) {
  CAppAutoLock lock(m_lock);
  // Clear takes m_lock again on this thread, so the lock must be re-entrant. Holding it across
  // both calls keeps other lockers from seeing the list empty in between. Clear also takes
  // m_exportingLock, so code that holds m_exportingLock must not ask for m_lock.
  Clear();
  AddMediaInfoList(photos);
}

std::vector<CAppAutoPtr<CMediaInfo>> CExportFileSetMgr::Photos() {
  MediaInfoList out;
  GetAllMediaInfos(&out);
  return out;
}

bool CExportFileSetMgr::DiffersFromList(const std::vector<CAppAutoPtr<CMediaInfo>>& photos) {
  return DiffersFrom(photos) != 0;
}

bool CExportFileSetMgr::ErasePath(const std::wstring& path) {
  CAppAutoLock lock(m_lock);
  for (size_t i = 0; i < m_photos.size(); ++i) {
    if (!m_photos[i] || !SameFilePath(m_photos[i]->GetPath(), path)) continue;
    // A copy, because the record that owns the string may go with its entry. It has the list's own
    // spelling, which can differ in case from `path`.
    const std::wstring listed = m_photos[i]->GetPath();
    return RemoveByPathQuiet(listed.c_str()) != 0;
  }
  return false;
}

BOOL CExportFileSetMgr::SetCurrentIndex(int32_t index, int32_t source, int32_t force) {
  if (m_thumbs) m_thumbs->SetVisibleRange(index, index);
  // Must run before the base class moves the index: going from photo 2 to 3 passes (2, 3), so the
  // loader learns which photo is left as well as which comes.
  if (m_images) m_images->RequestOrgImage(GetCurrentIndex(), index);
  return CMediaSetSingleGroup::SetCurrentIndex(index, source, force);
}

void CExportFileSetMgr::SetExportingPath(const std::wstring& path) {
  CAppAutoLock lock(m_exportingLock);
  m_exporting = path;
}

std::wstring CExportFileSetMgr::GetExportingPath() {
  CAppAutoLock lock(m_exportingLock);
  return m_exporting;
}

int32_t CCompareFileSetMgr::Init() {
  if (!m_export) m_export = new CExportFileSetMgr(m_framework);
  if (!m_results) m_results = new CResultFileSetMgr(m_loader, m_framework);
  m_export->Init();
  m_results->Init();
  return 1;
}

void CCompareFileSetMgr::SetCurrentPhoto(int32_t photo, int32_t source, int32_t force) {
  if (!m_export || !m_results) return;
  m_export->SetCurrentIndex(photo, source, force);
  m_results->SelectGroup(photo, source, force);
}

void CCompareFileSetMgr::SetCurrent(int32_t group, int32_t index, int32_t source, int32_t force) {
  if (!m_export || !m_results) return;
  m_export->SetCurrentIndex(group, source, force);
  m_results->SetCurrent(group, index, source, force);
}

void CCompareFileSetMgr::RemoveByPath(const std::wstring& path) {
  if (m_export) m_export->ErasePath(path);
  if (m_results) m_results->EraseGroupByPath(path);
}

void CCompareFileSetMgr::Uninit() {
  if (m_export) m_export->Uninit();
  if (m_results) m_results->Uninit();
  m_export = nullptr;
  m_results = nullptr;
}

}  // namespace MyApp
