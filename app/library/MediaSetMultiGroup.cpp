#include "app/library/MediaSetMultiGroup.h"

#include <algorithm>
#include <vector>

namespace MyApp {

CMediaSetMultiGroup::CMediaSetMultiGroup(int32_t setKind)
    : CMediaSetBase(setKind, 1), CMediaChangeObserver(setKind), m_setKind(setKind) {}

CMediaSetMultiGroup::~CMediaSetMultiGroup() {
  {
    CAppAutoLock guard(m_mapLock);
    m_map.clear();
  }
  CAppAutoLock guard(m_groupLock);
  m_groups.clear();
}

void CMediaSetMultiGroup::Uninit() {
  RemoveAllObservers();
  Clear();
}

void CMediaSetMultiGroup::Clear() {
  {
    CAppAutoLock guard(m_mapLock);
    m_map.clear();
  }
  CAppAutoLock guard(m_groupLock);
  for (auto& group : m_groups)
    if (group) group->Uninit();
  m_groups.clear();
}

int32_t CMediaSetMultiGroup::AddMediaInfo(const wchar_t* folderPath, CMediaInfo* photo) {
  if (!folderPath || !photo) return -1;
  if (CMediaGroup* group = GetGroupByPath(folderPath))
    return group->AddMediaInfo(photo->GetPath().c_str(), photo);
  CAppAutoPtr<CMediaGroup> group(new CMediaGroup(m_setKind, folderPath));
  const int32_t index = group->AddMediaInfo(photo->GetPath().c_str(), photo);
  {
    CAppAutoLock guard(m_mapLock);
    m_map.emplace(folderPath, group);
  }
  CAppAutoLock guard(m_groupLock);
  m_groups.push_back(group);
  return index;
}

BOOL CMediaSetMultiGroup::AddMediaInfos(const wchar_t* folderPath, const MediaInfoList& photos) {
  if (!folderPath || photos.empty()) return 0;
  if (CMediaGroup* group = GetGroupByPath(folderPath)) {
    group->AddMediaInfosUnique(photos);
    return 1;
  }
  CAppAutoPtr<CMediaGroup> group(new CMediaGroup(m_setKind, folderPath));
  group->AddMediaInfosUnique(photos);
  {
    CAppAutoLock guard(m_mapLock);
    m_map.emplace(folderPath, group);
  }
  CAppAutoLock guard(m_groupLock);
  m_groups.push_back(group);
  return 1;
}

BOOL CMediaSetMultiGroup::RemoveByPath(const wchar_t* folderPath, const wchar_t* photoPath, int32_t source) {
  if (!folderPath || !photoPath) return 0;
  CMediaGroup* group = GetGroupByPath(folderPath);
  return group ? group->RemoveByPath(photoPath, source) : 0;
}

BOOL CMediaSetMultiGroup::RemoveAt(int32_t group, int32_t index, int32_t source) {
  CAppAutoLock guard(m_groupLock);
  if (!ValidGroup(group)) return 0;
  return m_groups[static_cast<size_t>(group)]->RemoveAt(index, source);
}

BOOL CMediaSetMultiGroup::RemoveCurrent(int32_t source) {
  CAppAutoLock guard(m_groupLock);
  if (!ValidGroup(m_current)) return 0;
  CMediaGroup* group = m_groups[static_cast<size_t>(m_current)].Get();
  return group->RemoveAt(group->GetCurrentIndex(), source);
}

BOOL CMediaSetMultiGroup::RemoveGroup(const wchar_t* folderPath) {
  if (!folderPath) return 0;
  CMediaGroup* group = GetGroupByPath(folderPath);
  if (!group) return 0;
  group->Clear();
  CAppAutoLock guard(m_mapLock);
  return m_map.erase(folderPath) ? 1 : 0;
}

BOOL CMediaSetMultiGroup::SetCurrentGroup(int32_t group, int32_t source, int32_t force) {
  CAppAutoLock guard(m_groupLock);
  if (!ValidGroup(group)) return 0;
  m_current = group;
  CMediaGroup* g = m_groups[static_cast<size_t>(group)].Get();
  const int32_t index = g->GetCurrentIndex();
  return g->SetCurrentIndex(index == -1 ? 0 : index, source, force);
}

int32_t CMediaSetMultiGroup::IndexOfGroupLocked(const wchar_t* folderPath) const {
  if (!folderPath) return -1;
  for (size_t i = 0; i < m_groups.size(); ++i) {
    if (!m_groups[i]) return -1;
    if (m_groups[i]->GetFolderPath() == folderPath) return static_cast<int32_t>(i);
  }
  return -1;
}

BOOL CMediaSetMultiGroup::SetCurrentGroupByPath(const wchar_t* folderPath, int32_t source, int32_t force) {
  if (!folderPath) return 0;
  CAppAutoLock guard(m_groupLock);
  const int32_t group = IndexOfGroupLocked(folderPath);
  return group < 0 ? 0 : SetCurrentGroup(group, source, force);
}

BOOL CMediaSetMultiGroup::SetCurrent(int32_t group, int32_t index, int32_t source, int32_t force) {
  CAppAutoLock guard(m_groupLock);
  if (!ValidGroup(group)) return 0;
  m_current = group;
  return m_groups[static_cast<size_t>(group)]->SetCurrentIndex(index, source, force);
}

BOOL CMediaSetMultiGroup::SetCurrentByPaths(const wchar_t* folderPath, const wchar_t* photoPath,
                                            int32_t source, int32_t force) {
  if (!folderPath || !photoPath) return 0;
  CAppAutoLock guard(m_groupLock);
  const int32_t group = IndexOfGroupLocked(folderPath);
  if (group < 0) return 0;
  m_current = group;
  return m_groups[static_cast<size_t>(group)]->SetCurrentByPath(photoPath, source, force, nullptr);
}

void CMediaSetMultiGroup::GetCurrentPosition(int32_t* outGroup, int32_t* outIndex) {
  CAppAutoLock guard(m_groupLock);
  if (!ValidGroup(m_current)) return;
  if (outGroup) *outGroup = m_current;
  if (outIndex) *outIndex = m_groups[static_cast<size_t>(m_current)]->GetCurrentIndex();
}

BOOL CMediaSetMultiGroup::GetCurrentMediaInfo(CMediaInfo** out, int32_t* outGroup, int32_t* outIndex) {
  CAppAutoLock guard(m_groupLock);
  if (!ValidGroup(m_current)) return 0;
  if (outGroup) *outGroup = m_current;
  const int32_t index = m_groups[static_cast<size_t>(m_current)]->GetCurrentMediaInfo(out);
  if (outIndex) *outIndex = index;
  return 1;
}

BOOL CMediaSetMultiGroup::GetMediaInfoAt(int32_t index, CMediaInfo** out) {
  CAppAutoLock guard(m_groupLock);
  if (!ValidGroup(m_current)) return 0;
  return m_groups[static_cast<size_t>(m_current)]->GetMediaInfoAt(index, out);
}

int32_t CMediaSetMultiGroup::GetCurrentGroupCount(int32_t* outGroup, int32_t* outIndex) {
  CAppAutoLock guard(m_groupLock);
  if (!ValidGroup(m_current)) return 0;
  CMediaGroup* group = m_groups[static_cast<size_t>(m_current)].Get();
  if (outGroup) *outGroup = m_current;
  if (outIndex) *outIndex = group->GetCurrentIndex();
  return group->GetCount();
}

void CMediaSetMultiGroup::GetCurrentPaths(std::wstring* outFolder, std::wstring* outPhoto) {
  CAppAutoLock guard(m_groupLock);
  if (!ValidGroup(m_current)) return;
  CMediaGroup* group = m_groups[static_cast<size_t>(m_current)].Get();
  if (outFolder) *outFolder = group->GetFolderPath();
  if (outPhoto) *outPhoto = group->GetCurrentFilePath();
}

int32_t CMediaSetMultiGroup::GetCurrentGroup(CMediaGroup** out) {
  CAppAutoLock guard(m_groupLock);
  if (!out || !ValidGroup(m_current)) return 0;
  *out = m_groups[static_cast<size_t>(m_current)].Get();
  (*out)->AddRef();
  return m_current;
}

BOOL CMediaSetMultiGroup::GetGroupAt(int32_t group, CMediaGroup** out) {
  CAppAutoLock guard(m_groupLock);
  if (!out || !ValidGroup(group)) return 0;
  *out = m_groups[static_cast<size_t>(group)].Get();
  (*out)->AddRef();
  return 1;
}

int32_t CMediaSetMultiGroup::GetGroupCount() {
  CAppAutoLock guard(m_groupLock);
  return static_cast<int32_t>(m_groups.size());
}

int32_t CMediaSetMultiGroup::IndexOfGroup(const wchar_t* folderPath) {
  CAppAutoLock guard(m_groupLock);
  return IndexOfGroupLocked(folderPath);
}

BOOL CMediaSetMultiGroup::FindGroupByPath(const wchar_t* folderPath, CMediaGroup** out) {
  CAppAutoLock guard(m_groupLock);
  const int32_t group = IndexOfGroupLocked(folderPath);
  if (!out || group < 0) return 0;
  *out = m_groups[static_cast<size_t>(group)].Get();
  (*out)->AddRef();
  return 1;
}

CMediaGroup* CMediaSetMultiGroup::GetGroupByPath(const wchar_t* folderPath) {
  if (!folderPath) return nullptr;
  CAppAutoLock guard(m_mapLock);
  auto it = m_map.find(folderPath);
  return it == m_map.end() ? nullptr : it->second.Get();
}

int32_t CMediaSetMultiGroup::GetGlobalIndex(int32_t group, int32_t index) const {
  if (group < 0 || group >= static_cast<int32_t>(m_groups.size())) return -1;
  int64_t running = index;
  for (int32_t g = 0; g < group; ++g) {
    if (!m_groups[static_cast<size_t>(g)]) break;
    running += m_groups[static_cast<size_t>(g)]->GetCount();
  }
  return static_cast<int32_t>(std::clamp<int64_t>(running, INT32_MIN, INT32_MAX));
}

BOOL CMediaSetMultiGroup::GetLocalPosition(int32_t running, int32_t* outGroup, int32_t* outIndex) const {
  if (running < 0) return 0;
  int32_t left = running;
  for (size_t g = 0; g < m_groups.size(); ++g) {
    if (!m_groups[g]) return 0;
    const int32_t count = m_groups[g]->GetCount();
    if (count > left) {
      if (outGroup) *outGroup = static_cast<int32_t>(g);
      if (outIndex) *outIndex = left;
      return 1;
    }
    left -= count;
  }
  return 0;
}

int32_t CMediaSetMultiGroup::GetTotalCount() const {
  int64_t total = 0;
  for (const auto& group : m_groups) {
    if (!group) break;
    total += group->GetCount();
  }
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

void CMediaSetMultiGroup::ReleaseThumbnails(int32_t g1, int32_t i1, int32_t g2, int32_t i2, int32_t margin) {
  if (margin <= 0) return;
  CAppAutoLock guard(m_groupLock);
  const int64_t x = static_cast<int64_t>(GetGlobalIndex(g1, i1)) - margin - 1;
  int32_t gA = -1, iA = -1;
  if (x >= 0 && GetLocalPosition(static_cast<int32_t>(x), &gA, &iA) && gA >= 0 && iA >= 0) {
    for (int32_t j = 0; j <= gA; ++j) {
      CAppAutoPtr<CMediaGroup> group = m_groups[static_cast<size_t>(j)];
      if (!group) break;
      group->ReleaseThumbnails(0, j == gA ? iA : group->GetCount() - 1);
    }
  }
  const int64_t y = static_cast<int64_t>(GetGlobalIndex(g2, i2)) + margin + 1;
  int32_t gB = -1, iB = -1;
  if (y < GetTotalCount() && GetLocalPosition(static_cast<int32_t>(y), &gB, &iB) && ValidGroup(gB) &&
      iB >= 0) {
    for (size_t j = static_cast<size_t>(gB); j < m_groups.size(); ++j) {
      CAppAutoPtr<CMediaGroup> group = m_groups[j];
      if (!group) break;
      group->ReleaseThumbnails(static_cast<int32_t>(j) == gB ? iB : 0, group->GetCount() - 1);
    }
  }
}

BOOL CMediaSetMultiGroup::PrepareThumbTaskList(int32_t g1, int32_t i1, int32_t g2, int32_t i2, int32_t extra,
                                               MediaInfoList* out) {
  if (!out) return 0;
  CAppAutoLock guard(m_groupLock);
  auto collect = [&](int32_t j, int32_t from, int32_t to, BOOL ascending) {
    CAppAutoPtr<CMediaGroup> group = m_groups[static_cast<size_t>(j)];
    if (!group) return false;
    CAppAutoLock groupGuard(group->GetLock());
    group->GetMediaInfosNeedThumbnail(from, to, out, ascending);
    return true;
  };
  // Visible part, ascending.
  for (int32_t j = std::max(g1, 0); j <= g2 && ValidGroup(j); ++j) {
    const int32_t count = m_groups[static_cast<size_t>(j)]->GetCount();
    if (!collect(j, j == g1 ? i1 : 0, j == g1 ? count - 1 : (j == g2 ? i2 : count - 1), 1)) break;
  }
  // After part, ascending.
  const int64_t e = GetGlobalIndex(g2, i2);
  int32_t gB = -1, iB = -1;
  if (e >= 0 && e + extra < GetTotalCount() && GetLocalPosition(static_cast<int32_t>(e + extra), &gB, &iB) &&
      ValidGroup(gB) && gB >= g2) {
    for (int32_t j = g2; j <= gB; ++j) {
      const int32_t count = m_groups[static_cast<size_t>(j)]->GetCount();
      if (!collect(j, j == g2 ? i2 + 1 : 0, j == g2 ? count - 1 : (j == gB ? iB : count - 1), 1)) break;
    }
  }
  // Before part, descending (nearest first).
  const int64_t s = GetGlobalIndex(g1, i1);
  int32_t gA = -1, iA = -1;
  if (s >= 0 && s - extra >= 0 && GetLocalPosition(static_cast<int32_t>(s - extra), &gA, &iA) && gA >= 0 &&
      iA >= 0 && gA <= g1) {
    for (int32_t j = g1; j >= gA; --j) {
      const int32_t count = m_groups[static_cast<size_t>(j)]->GetCount();
      if (!collect(j, j == g1 ? 0 : (j == gA ? iA : 0), j == g1 ? i1 - 1 : count - 1, 0)) break;
    }
  }
  return 1;
}

void CMediaSetMultiGroup::DeleteOrgImageData(int32_t oldGroup, int32_t oldIndex, int32_t newGroup,
                                             int32_t newIndex) {
  CAppAutoPtr<CMediaGroup> group;
  {
    CAppAutoLock guard(m_groupLock);
    if (!ValidGroup(oldGroup)) return;
    group = m_groups[static_cast<size_t>(oldGroup)];
  }
  if (oldGroup != newGroup)
    group->DeleteOrgImageData(0, group->GetCount() - 1);
  else if (oldIndex != newIndex)
    group->DeleteOrgImageData(oldIndex, oldIndex);
}

}  // namespace MyApp
