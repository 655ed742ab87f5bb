#include "app/export/ResultFileSetMgr.h"

#include <algorithm>
#include <cwctype>

namespace MyApp {

namespace {

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

}  // namespace

int32_t CResultMediaInfo::SetExportedFile(const std::wstring& path, uint64_t size, int64_t modifyTime,
                                          const PhotoFrameInfo* info) {
  {
    CAppAutoLock lock(m_lock);
    m_path = path;
    m_modifyTime = modifyTime;
    if (info) m_info = *info;
  }
  m_size.store(size);
  return m_exported.exchange(1);
}

void CResultMediaInfo::ResetExported() {
  CAppAutoLock lock(m_lock);
  m_exported.store(0);
  m_path.clear();
}

std::wstring CResultMediaInfo::GetPath() {
  CAppAutoLock lock(m_lock);
  return m_path;
}

void CResultFileSetMgr::Clear() {
  CAppAutoLock lock(m_lock);
  m_groups.clear();
  m_byPath.clear();
}

int32_t CResultFileSetMgr::AddResultGroup(const std::wstring& photoPath, const ResultList& records) {
  if (photoPath.empty() || records.empty()) return 0;
  CAppAutoLock lock(m_lock);
  const std::wstring key = Lower(photoPath);
  const auto it = m_byPath.find(key);
  if (it != m_byPath.end()) {
    ResultList& list = m_groups[it->second].second;
    for (const auto& r : records)
      if (std::find(list.begin(), list.end(), r) == list.end()) list.push_back(r);
    return 1;
  }
  m_byPath[key] = m_groups.size();
  m_groups.emplace_back(photoPath, records);
  return 1;
}

void CResultFileSetMgr::BuildResults(const std::vector<CAppAutoPtr<CMediaInfo>>& photos,
                                     const std::vector<std::wstring>& styleNames) {
  Clear();
  if (!m_loader) return;
  for (const auto& photo : photos) {
    if (!photo) break;
    ResultList records;
    if (photo->GetFaceDetectStatus() == kFaceStatusFailed) {
      records.push_back(new CResultMediaInfo(photo.Get(), 1, 1, 0, nullptr));
    } else {
      if (photo->HasStyleEffect()) {
        CStyleResource* style = nullptr;
        CAppAutoPtr<CStyleResource> held;
        if (!photo->GetStyleResource(&style) || !style) return;  // planning stops here
        held.Attach(style);
        // The photo holds its style for as long as the plan lives.
        records.push_back(new CResultMediaInfo(photo.Get(), 0, 1, 0, style));
      } else if (photo->HasSpotParam()) {
        records.push_back(new CResultMediaInfo(photo.Get(), 0, 1, 1, nullptr));
      } else {
        records.push_back(new CResultMediaInfo(photo.Get(), 1, 1, 0, nullptr));
      }
      for (const std::wstring& name : styleNames) {
        CStyleResource* style = nullptr;
        m_loader->FindStyleByName(&style, name);
        if (!style) break;
        CAppAutoPtr<CStyleResource> held;
        held.Attach(style);  // the loader's list keeps it
        records.push_back(new CResultMediaInfo(photo.Get(), 0, 0, 0, style));
      }
    }
    AddResultGroup(photo->GetPath(), records);
  }
}

bool CResultFileSetMgr::FindGroupByPath(const std::wstring& photoPath, ResultList* out) {
  CAppAutoLock lock(m_lock);
  const auto it = m_byPath.find(Lower(photoPath));
  if (it == m_byPath.end()) return false;
  if (out) *out = m_groups[it->second].second;
  return true;
}

void CResultFileSetMgr::ReplaceGroup(const std::wstring& photoPath, const ResultList& records) {
  CAppAutoLock lock(m_lock);
  const auto it = m_byPath.find(Lower(photoPath));
  if (it != m_byPath.end()) m_groups[it->second].second = records;
}

bool CResultFileSetMgr::EraseGroupByPath(const std::wstring& photoPath) {
  CAppAutoLock lock(m_lock);
  const auto it = m_byPath.find(Lower(photoPath));
  if (it == m_byPath.end()) return false;
  const size_t gone = it->second;
  m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(gone));
  m_byPath.erase(it);
  for (auto& entry : m_byPath)
    if (entry.second > gone) --entry.second;
  return true;
}

int32_t CResultFileSetMgr::AreAllResultsExported(const std::wstring& photoPath) {
  ResultList list;
  if (!FindGroupByPath(photoPath, &list)) return 0;
  for (const auto& r : list)
    if (!r->IsExported()) return 0;
  return 1;
}

void CResultFileSetMgr::ResetAllExported() {
  CAppAutoLock lock(m_lock);
  for (auto& group : m_groups)
    for (auto& r : group.second) r->ResetExported();
}

int32_t CResultFileSetMgr::GetTotalCount() {
  CAppAutoLock lock(m_lock);
  int32_t n = 0;
  for (const auto& group : m_groups) n += static_cast<int32_t>(group.second.size());
  return n;
}

int32_t CResultFileSetMgr::GetGroupCount() {
  CAppAutoLock lock(m_lock);
  return static_cast<int32_t>(m_groups.size());
}

}  // namespace MyApp
