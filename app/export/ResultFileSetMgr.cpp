/*
 * Plans the files an export makes from each photo, records which are written and points two
 * loaders at the result on show. BuildResults turns photos and style names into records,
 * AddResultGroup files them by photo in both m_map and m_groups, and SetExportedFile later marks a
 * record as written. The written path reaches the base record, where the loaders look, only
 * through PublishWritten, so that runs before the loaders are aimed or thumbnail tasks prepared.
 * Where m_groupLock and a group's own lock are both taken here, m_groupLock comes first.
 */
#include "app/export/ResultFileSetMgr.h"

namespace MyApp {

namespace {

// The returned list holds its own references, so callers can walk it after the group changes.
// Entries that are null or of another record type are left out.
ResultList ResultsOf(CMediaGroup* group) {
  ResultList out;
  MediaInfoList all;
  group->GetAllMediaInfos(&all);
  for (const auto& p : all)
    if (auto* r = dynamic_cast<CResultMediaInfo*>(p.Get())) out.emplace_back(r);
  return out;
}

MediaInfoList AsMediaInfos(const ResultList& records) {
  MediaInfoList out;
  for (const auto& r : records)
    if (r) out.emplace_back(r.Get());
  return out;
}

}  // namespace

// ---- one result ----

int32_t CResultMediaInfo::SetExportedFile(const std::wstring& path, uint64_t size, int64_t modifyTime,
                                          const PhotoFrameInfo* info) {
  {
    CAppAutoLock lock(m_lock);
    m_written = path;
  }
  SetFileFacts(size, modifyTime);
  if (info) SetFrameInfo(*info);
  // The flag is raised last, so a thread that sees it set also finds the path and file facts in
  // place. The exchange returns the old value: 0 for the first write, 1 for a repeat.
  return m_exported.exchange(1);
}

std::wstring CResultMediaInfo::GetPath() const {
  CAppAutoLock lock(m_lock);
  return m_written;
}

CAppAutoPtr<CResultMediaInfo> CResultMediaInfo::CloneUnwritten() const {
  return CAppAutoPtr<CResultMediaInfo>(
      new CResultMediaInfo(m_source, m_original, m_ownStyle, m_spotsOnly, m_style, GetFramework()));
}

void CResultMediaInfo::Publish() {
  // The qualified call reads the base record's path, not the written one returned by this class's
  // GetPath. Once that path is filled, later calls do nothing, so publishing repeatedly is
  // harmless.
  if (!IsExported() || !CMediaInfo::GetPath().empty()) return;
  SetPathUnshared(GetPath());
}

HRESULT CResultSingleGroup::NotifyChange(int32_t code, int32_t source, uint32_t first, uint32_t second,
                                         CAppEventParam* param) {
  // After Forget the owner is null and a change is answered with E_FAIL, so a group that outlives
  // the set does not call into it.
  return m_owner ? m_owner->NotifyChange(code, source, first, second, param) : E_FAIL;
}

// ---- the set ----

CResultFileSetMgr::CResultFileSetMgr(CLumetrixEditResLoader* loader, ILibraryServices* framework)
    : CMediaSetMultiGroup(kSetKindResult), m_loader(loader), m_framework(framework) {}

CResultFileSetMgr::~CResultFileSetMgr() {
  // Both loaders were given this set, so they are stopped before its groups are emptied.
  if (m_thumbs) m_thumbs->Stop();
  if (m_images) m_images->Stop();
  Clear();
}

int32_t CResultFileSetMgr::Init() {
  if (!m_framework) return 1;
  // Each loader is made only when its pointer is null: a second Init changes nothing, while an
  // Init after Uninit makes new ones. Without a framework the set still works, only without
  // loaders.
  if (!m_images) {
    m_images = new CImageDataLoader(m_framework, this, this);
    m_images->Start();
  }
  if (!m_thumbs) {
    m_thumbs = new CThumbLoader(m_framework, this, this);
    m_thumbs->Start();
  }
  return 1;
}

void CResultFileSetMgr::Uninit() {
  if (m_thumbs) m_thumbs->Stop();
  if (m_images) m_images->Stop();
  m_thumbs = nullptr;
  m_images = nullptr;
  CMediaSetMultiGroup::Uninit();
}

void CResultFileSetMgr::Clear() {
  {
    CAppAutoLock guard(m_groupLock);
    // Groups are counted and may be held elsewhere, so each one loses its uncounted pointer to the
    // set before the base class lets go of it.
    for (auto& group : m_groups)
      if (auto* g = dynamic_cast<CResultSingleGroup*>(group.Get())) g->Forget();
    m_current = -1;
  }
  CMediaSetMultiGroup::Clear();
}

int32_t CResultFileSetMgr::AddResultGroup(const std::wstring& photoPath, const ResultList& records) {
  if (photoPath.empty() || records.empty()) return 0;
  // Keyed by the path as the file system spells it: "IMG_1.jpg" and "img_1.jpg" are two photos.
  const std::wstring& key = photoPath;
  if (CMediaGroup* group = GetGroupByPath(key.c_str())) {
    group->AddMediaInfosUnique(AsMediaInfos(records));
    return 1;
  }
  CAppAutoPtr<CMediaGroup> group(new CResultSingleGroup(GetSetKind(), photoPath, this));
  for (const auto& r : records)
    if (r) group->AddMediaInfo(L"", r.Get());  // an unwritten record has no path to be unique by
  {
    // The map and the list are updated under separate locks, one released before the other is
    // taken. In between, the group can be found by path but has no index yet.
    CAppAutoLock guard(m_mapLock);
    m_map.emplace(key, group);
  }
  CAppAutoLock guard(m_groupLock);
  m_groups.push_back(group);
  return 1;
}

void CResultFileSetMgr::BuildResults(const std::vector<CAppAutoPtr<CMediaInfo>>& photos,
                                     const std::vector<std::wstring>& styleNames) {
  Clear();
  if (!m_loader) return;
  for (const auto& photo : photos) {
    if (!photo) break;
    ResultList records;
    // The three flags are original, own style and spots only, in that order. A plan(0, 0, 0,
    // style) is therefore an extra chosen style.
    auto plan = [&](int32_t original, int32_t ownStyle, int32_t spotsOnly, CStyleResource* style) {
      records.emplace_back(
          new CResultMediaInfo(photo.Get(), original, ownStyle, spotsOnly, style, m_framework));
    };
    if (photo->GetFaceDetectStatus() == kFaceStatusFailed) {
      plan(1, 1, 0, nullptr);
    } else {
      // The photo's own result comes first, and a style effect takes precedence over spots. With
      // two extra names that the loader both finds, a styled photo gets three records: (0, 1, 0)
      // with its own style, then (0, 0, 0) once for each name. A photo whose face detection failed
      // gets the single record (1, 1, 0) and no extra styles.
      if (photo->HasStyleEffect()) {
        CStyleResource* style = nullptr;
        CAppAutoPtr<CStyleResource> held;
        if (!photo->GetStyleResource(&style) || !style) return;  // planning stops here
        held.Attach(style);
        // The photo holds its style for as long as the plan lives.
        plan(0, 1, 0, style);
      } else if (photo->HasSpotParam()) {
        plan(0, 1, 1, nullptr);
      } else {
        plan(1, 1, 0, nullptr);
      }
      for (const std::wstring& name : styleNames) {
        CStyleResource* style = nullptr;
        m_loader->FindStyleByName(&style, name);
        if (!style) break;
        CAppAutoPtr<CStyleResource> held;
        held.Attach(style);  // the loader's list keeps it
        plan(0, 0, 0, style);
      }
    }
    AddResultGroup(photo->GetPath(), records);
  }
}

CResultSingleGroup* CResultFileSetMgr::ResultGroupOf(const std::wstring& photoPath) {
  return dynamic_cast<CResultSingleGroup*>(GetGroupByPath(photoPath.c_str()));
}

bool CResultFileSetMgr::FindGroupByPath(const std::wstring& photoPath, ResultList* out) {
  CAppAutoPtr<CMediaGroup> group(ResultGroupOf(photoPath));
  if (!group) return false;
  if (out) *out = ResultsOf(group.Get());
  return true;
}

int32_t CResultFileSetMgr::IndexOfPhoto(const std::wstring& photoPath) {
  CMediaGroup* group = ResultGroupOf(photoPath);
  if (!group) return -1;
  CAppAutoLock guard(m_groupLock);
  // The group is matched by identity, and the index holds only until a group is erased or the set
  // is cleared.
  for (size_t i = 0; i < m_groups.size(); ++i)
    if (m_groups[i].Get() == group) return static_cast<int32_t>(i);
  return -1;
}

void CResultFileSetMgr::ReplaceGroup(const std::wstring& photoPath, const ResultList& records) {
  CAppAutoPtr<CMediaGroup> group(ResultGroupOf(photoPath));
  if (!group) return;
  // The group's lock is held across both steps, so another thread that takes it does not find the
  // group half filled. The group object stays the same, which keeps its index and its place in the
  // map.
  CAppAutoLock guard(group->GetLock());
  group->Clear();
  for (const auto& r : records)
    if (r) group->AddMediaInfo(L"", r.Get());
}

bool CResultFileSetMgr::EraseGroupByPath(const std::wstring& photoPath) {
  CAppAutoPtr<CMediaGroup> group;
  {
    CAppAutoLock guard(m_mapLock);
    const auto it = m_map.find(photoPath);
    if (it == m_map.end()) return false;
    group = it->second;
    m_map.erase(it);
  }
  CAppAutoLock guard(m_groupLock);
  for (size_t i = 0; i < m_groups.size(); ++i) {
    if (m_groups[i] != group) continue;
    const auto gone = static_cast<int32_t>(i);
    m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(i));
    // Keeps m_current on the same group after the list closes up: with group 3 current, erasing
    // group 1 makes it 2. Erasing the current group itself leaves none selected.
    if (m_current == gone)
      m_current = -1;
    else if (m_current > gone)
      --m_current;
    break;
  }
  if (auto* g = dynamic_cast<CResultSingleGroup*>(group.Get())) g->Forget();
  return true;
}

void CResultFileSetMgr::PublishWritten() {
  CAppAutoLock guard(m_groupLock);
  for (auto& group : m_groups) {
    if (!group) continue;
    CAppAutoLock groupGuard(group->GetLock());
    MediaInfoList all;
    group->GetAllMediaInfos(&all);
    for (const auto& p : all)
      if (auto* r = dynamic_cast<CResultMediaInfo*>(p.Get())) r->Publish();
  }
}

BOOL CResultFileSetMgr::PrepareThumbTaskList(int32_t g1, int32_t i1, int32_t g2, int32_t i2, int32_t extra,
                                             MediaInfoList* out) {
  // The base class builds the task list from the records, so freshly written paths have to be in
  // them first.
  PublishWritten();
  return CMediaSetMultiGroup::PrepareThumbTaskList(g1, i1, g2, i2, extra, out);
}

void CResultFileSetMgr::AimLoaders(int32_t oldGroup, int32_t oldIndex, int32_t group, int32_t index) {
  // SelectGroup and RemoveCurrent call this with m_groupLock held and PublishWritten takes it
  // again, so that lock has to be re-entrant.
  PublishWritten();
  if (m_thumbs) m_thumbs->SetVisibleRangeInGroup(group, index, group, index);
  if (!m_images) return;
  // Only a written record is asked for: an unwritten one has no file yet.
  CMediaGroup* rawGroup = nullptr;
  bool written = false;
  if (GetGroupAt(group, &rawGroup)) {
    CAppAutoPtr<CMediaGroup> held;
    held.Attach(rawGroup);
    CMediaInfo* raw = nullptr;
    if (held->GetMediaInfoAt(index, &raw)) {
      CAppAutoPtr<CMediaInfo> record;
      record.Attach(raw);
      // Tests the published path, the one the loaders read, and not the exported flag, which the
      // export thread may raise at any moment.
      written = !record->CMediaInfo::GetPath().empty();
    }
  }
  if (written)
    m_images->RequestOrgImageInGroup(oldGroup, oldIndex, group, index);
  else
    m_images->RemoveUselessImage(oldGroup, oldIndex, group, index);
}

BOOL CResultFileSetMgr::SetCurrent(int32_t group, int32_t index, int32_t source, int32_t force) {
  int32_t oldGroup = -1, oldIndex = -1;
  // The old position is read before the base class moves the selection, because the image loader
  // is told both where the view was and where it goes.
  GetCurrentPosition(&oldGroup, &oldIndex);
  AimLoaders(oldGroup, oldIndex, group, index);
  return CMediaSetMultiGroup::SetCurrent(group, index, source, force);
}

BOOL CResultFileSetMgr::SelectGroup(int32_t group, int32_t source, int32_t notify) {
  CAppAutoLock guard(m_groupLock);
  if (group < 0 || group >= static_cast<int32_t>(m_groups.size()) || !m_groups[static_cast<size_t>(group)])
    return 0;
  int32_t oldGroup = -1, oldIndex = -1;
  GetCurrentPosition(&oldGroup, &oldIndex);
  m_current = group;
  CMediaGroup* g = m_groups[static_cast<size_t>(group)].Get();
  // An empty group still becomes the current one; there is just no record to aim the loaders at.
  if (g->GetCount() == 0) {
    if (notify)
      g->NotifyChange(MEDIA_CHANGE_CURRENTFILE_CHANGE, source, static_cast<uint32_t>(-1),
                      static_cast<uint32_t>(-1), nullptr);
    return 1;
  }
  const int32_t index = g->GetCurrentIndex() < 0 ? 0 : g->GetCurrentIndex();
  AimLoaders(oldGroup, oldIndex, group, index);
  return g->SetCurrentIndex(index, source, notify);
}

BOOL CResultFileSetMgr::RemoveCurrent(int32_t source) {
  CAppAutoLock guard(m_groupLock);
  if (m_current < 0 || m_current >= static_cast<int32_t>(m_groups.size()) ||
      !m_groups[static_cast<size_t>(m_current)])
    return 0;
  CMediaGroup* g = m_groups[static_cast<size_t>(m_current)].Get();
  const int32_t before = g->GetCount();
  const BOOL removed = g->RemoveAt(g->GetCurrentIndex(), source);
  // Aims at the record that took the removed one's place, and only if one is left. The old
  // position is passed as -1, -1 because the removed record no longer has one.
  if (removed && before > 1) AimLoaders(-1, -1, m_current, g->GetCurrentIndex());
  return removed;
}

int32_t CResultFileSetMgr::AreAllResultsExported(const std::wstring& photoPath) {
  ResultList list;
  // Works on a copy of the list. A photo without a group gives 0, but a group with no records
  // gives 1, as nothing in it is unwritten.
  if (!FindGroupByPath(photoPath, &list)) return 0;
  for (const auto& r : list)
    if (!r->IsExported()) return 0;
  return 1;
}

void CResultFileSetMgr::ResetAllExported() {
  CAppAutoLock guard(m_groupLock);
  for (auto& group : m_groups) {
    if (!group) continue;
    CAppAutoLock groupGuard(group->GetLock());
    ResultList fresh;
    // The copies are made before the group is cleared, since the plan is read from the old
    // records. They go back in the same order, so each index still means the same planned result.
    for (const auto& r : ResultsOf(group.Get())) fresh.push_back(r->CloneUnwritten());
    group->Clear();  // the current record's index stays
    for (const auto& r : fresh) group->AddMediaInfo(L"", r.Get());
  }
}

int32_t CResultFileSetMgr::CountExportedInCurrentGroup() {
  CAppAutoPtr<CMediaGroup> group;
  {
    CMediaGroup* raw = nullptr;
    GetCurrentGroup(&raw);
    if (!raw) return 0;
    // Attach takes over the reference that came with the pointer, so the group stays alive while
    // its records are counted without the set's lock.
    group.Attach(raw);
  }
  int32_t n = 0;
  for (const auto& r : ResultsOf(group.Get())) n += r->IsExported() ? 1 : 0;
  return n;
}

int32_t CResultFileSetMgr::GetTotalCount() {
  CAppAutoLock guard(m_groupLock);
  return CMediaSetMultiGroup::GetTotalCount();
}

}  // namespace MyApp
