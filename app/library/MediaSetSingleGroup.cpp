/*
 * Keeps the photo list and the current position together under m_lock. Public methods take the
 * lock and hand the work to the helpers that expect it held, such as FindIndexOfPath and
 * CollectNeedThumbnail; the nesting relies on the lock being re-entrant. Photos go out with an
 * added reference, so a caller can go on using one after another thread has removed it. Selecting
 * a photo ends in SetCurrentIndex, which saves the faces of a user photo being left before it
 * tells observers. The range methods treat first and last as inclusive indices and serve the
 * thumbnail, image and face detection work.
 */
#include "app/library/MediaSetSingleGroup.h"

#include "app/library/FaceInfo.h"

#include <algorithm>

namespace MyApp {

namespace {
// A thumbnail given up for good is not asked for again.
constexpr int32_t kThumbStatusGivenUp = 4096;
}  // namespace

// Observers go first, so none is left registered by the time the list is emptied.
void CMediaSetSingleGroup::Uninit() {
  RemoveAllObservers();
  Clear();
}

void CMediaSetSingleGroup::Clear() {
  // m_current can now point past the end of the list. GetCurrentMediaInfo, GetCurrentFilePath and
  // GetMediaInfoAt check the range on each call, so they report no photo instead of reading a
  // stale slot.
  CAppAutoLock guard(m_lock);
  m_photos.clear();
}

// Linear search, so adding a list of photos by unique path costs one pass over the set per photo.
// An empty path matches nothing, and a null entry ends the search as not found. outIndex is
// written only on a match.
BOOL CMediaSetSingleGroup::FindIndexOfPath(const wchar_t* path, int32_t* outIndex) const {
  if (!path || !*path) return 0;
  for (size_t i = 0; i < m_photos.size(); ++i) {
    if (!m_photos[i]) return 0;
    if (m_photos[i]->GetPath() == path) {
      if (outIndex) *outIndex = static_cast<int32_t>(i);
      return 1;
    }
  }
  return 0;
}

int32_t CMediaSetSingleGroup::AddMediaInfo(const wchar_t* path, CMediaInfo* photo) {
  if (!path || !photo) return -1;
  int32_t index = -1;
  // A path already in the set keeps its existing record: the caller's photo is not stored and the
  // old index comes back.
  if (ContainsPath(path, &index)) return index;
  CAppAutoLock guard(m_lock);
  m_photos.emplace_back(photo);
  // The new photo is last, so with 4 photos after the append its index is 3.
  return GetCount() - 1;
}

BOOL CMediaSetSingleGroup::AddMediaInfosUnique(const MediaInfoList& photos) {
  if (photos.empty()) return 0;
  CAppAutoLock guard(m_lock);
  // Each photo is checked against the list as it grows, so a path that occurs twice in the input
  // is also added once: {a, b, a} into an empty set gives {a, b}.
  for (const auto& p : photos)
    if (p && !FindIndexOfPath(p->GetPath().c_str(), nullptr)) m_photos.push_back(p);
  return 1;
}

BOOL CMediaSetSingleGroup::AddMediaInfos(const std::vector<CMediaInfo*>& photos, BOOL unique) {
  if (unique) {
    if (photos.empty()) return 0;
    CAppAutoLock guard(m_lock);
    for (CMediaInfo* p : photos)
      if (p && !FindIndexOfPath(p->GetPath().c_str(), nullptr)) m_photos.emplace_back(p);
    return 1;
  }
  // Without unique the paths are not compared, so the same path can enter the list twice. An empty
  // input still returns 1 here, while the unique branch returns 0 for it.
  CAppAutoLock guard(m_lock);
  for (CMediaInfo* p : photos)
    if (p) m_photos.emplace_back(p);
  return 1;
}

// Order does not count: a set {a, b} compared with the list {b, a} gives 0. The size test comes
// first because the loop only looks for listed paths and would not notice extra photos in the set.
BOOL CMediaSetSingleGroup::DiffersFrom(const MediaInfoList& photos) {
  CAppAutoLock guard(m_lock);
  if (photos.size() != m_photos.size()) return 1;
  for (const auto& p : photos)
    if (p && !FindIndexOfPath(p->GetPath().c_str(), nullptr)) return 1;
  return 0;
}

// Moves the current position and remembers the one it left. With 3 current, a call for 7 sets
// previous to 3 and current to 7, and observers get 7 and 3. Choosing the current index again does
// nothing when force is 0, and notifies when force is 1; another force value saves the faces and
// updates m_previous but sends no notification.
BOOL CMediaSetSingleGroup::SetCurrentIndex(int32_t index, int32_t source, int32_t force) {
  if (index < 0 || index >= GetCount()) return 0;
  if (index == m_current && force == 0) return 1;
  CMediaInfo* raw = nullptr;
  // Must run before m_current changes, as it saves the faces of the photo being left. On the first
  // selection m_current is -1, the lookup fails and nothing is written.
  if (GetMediaInfoAt(m_current, &raw)) {
    CAppAutoPtr<CMediaInfo> leaving;
    // GetMediaInfoAt added a reference; Attach takes it over without adding another, and it is
    // dropped at the end of this block.
    leaving.Attach(raw);
    if (leaving->GetSetKind() == kSetKindUser) leaving->UpdateFaceInfoInDB();
  }
  m_previous = m_current;
  m_current = index;
  if (index != m_previous || force == 1)
    NotifyChange(MEDIA_CHANGE_CURRENTFILE_CHANGE, source, static_cast<uint32_t>(index),
                 static_cast<uint32_t>(m_previous), nullptr);
  return 1;
}

// Matches by object identity, not by path, so a second record of the same file is not found. The
// result is 1 even when the photo is not in the set; a caller that needs to know should preset
// outIndex, which is written only on a match.
BOOL CMediaSetSingleGroup::SetCurrentMediaInfo(CMediaInfo* photo, int32_t source, int32_t force,
                                               int32_t* outIndex) {
  if (!photo) return 0;
  int32_t found = -1;
  {
    // The lock covers only the search. It is released before SetCurrentIndex, so this method does
    // not hold it while faces are saved and observers are told.
    CAppAutoLock guard(m_lock);
    for (size_t i = 0; i < m_photos.size(); ++i) {
      if (!m_photos[i]) return 0;
      if (m_photos[i].Get() == photo) {
        found = static_cast<int32_t>(i);
        break;
      }
    }
  }
  if (found >= 0) {
    if (outIndex) *outIndex = found;
    SetCurrentIndex(found, source, force);
  }
  return 1;
}

// Like SetCurrentMediaInfo, returns 1 for a path that is not in the set and leaves outIndex alone.
BOOL CMediaSetSingleGroup::SetCurrentByPath(const wchar_t* path, int32_t source, int32_t force,
                                            int32_t* outIndex) {
  if (!path) return 0;
  int32_t found = -1;
  if (ContainsPath(path, &found)) {
    if (outIndex) *outIndex = found;
    SetCurrentIndex(found, source, force);
  }
  return 1;
}

// Returns the index along with the photo so that both come from the same moment under the lock.
// The caller owns the added reference; on -1 the out pointer is not touched.
int32_t CMediaSetSingleGroup::GetCurrentMediaInfo(CMediaInfo** out) {
  if (!out) return -1;
  CAppAutoLock guard(m_lock);
  const int32_t index = m_current;
  if (index < 0 || index >= GetCount() || !m_photos[static_cast<size_t>(index)]) return -1;
  *out = m_photos[static_cast<size_t>(index)].Get();
  (*out)->AddRef();
  return index;
}

BOOL CMediaSetSingleGroup::GetMediaInfoAt(int32_t index, CMediaInfo** out) {
  if (!out) return 0;
  // The reference has to be added before the lock is released, or a removal on another thread
  // could free the photo in between.
  CAppAutoLock guard(m_lock);
  if (index < 0 || index >= GetCount() || !m_photos[static_cast<size_t>(index)]) return 0;
  *out = m_photos[static_cast<size_t>(index)].Get();
  (*out)->AddRef();
  return 1;
}

BOOL CMediaSetSingleGroup::FindMediaInfoByPath(const wchar_t* path, CMediaInfo** out, int32_t* outIndex) {
  if (!path || !out) return 0;
  CAppAutoLock guard(m_lock);
  int32_t index = -1;
  if (!FindIndexOfPath(path, &index)) return 0;
  *out = m_photos[static_cast<size_t>(index)].Get();
  (*out)->AddRef();
  if (outIndex) *outIndex = index;
  return 1;
}

BOOL CMediaSetSingleGroup::ContainsPath(const wchar_t* path, int32_t* outIndex) {
  CAppAutoLock guard(m_lock);
  return FindIndexOfPath(path, outIndex);
}

// Appends to out without clearing it. The copied pointers hold references of their own, so a
// caller can walk the result without the lock while the set changes. A null entry ends the copy
// with 0, and what was copied so far stays in out.
BOOL CMediaSetSingleGroup::GetAllMediaInfos(MediaInfoList* out) {
  if (!out) return 0;
  CAppAutoLock guard(m_lock);
  for (const auto& p : m_photos) {
    if (!p) return 0;
    out->push_back(p);
  }
  return 1;
}

// The caller has checked i and holds the lock. The photo is kept in a local pointer because
// erasing its entry drops the list's reference.
BOOL CMediaSetSingleGroup::RemoveIndexLocked(int32_t i, int32_t source) {
  CAppAutoPtr<CMediaInfo> photo = m_photos[static_cast<size_t>(i)];
  if (i == m_current && photo->GetSetKind() == kSetKindUser) photo->UpdateFaceInfoInDB();
  // Code that still holds a reference can see from the mark that the photo has left the set;
  // CollectNeedThumbnail and GetMediaInfosNeedFaceDetect skip marked photos. Samples are not
  // marked.
  if (photo->GetSetKind() != kSetKindSample) photo->MarkRemoved();
  m_photos.erase(m_photos.begin() + i);
  const int32_t n = GetCount();
  const int32_t c = m_current;
  // Sent when the list is already shorter but m_current is still the old value, so observers
  // receive the removed index and the current index as both were before the removal.
  NotifyChange(MEDIA_CHANGE_FILE_REMOVE, source, static_cast<uint32_t>(i), static_cast<uint32_t>(c), nullptr);
  // The current photo moved down one place but is still the same photo, so no current-file change
  // is sent: with 5 current, removing 2 makes it 4. The previous index is dropped because it may
  // no longer name the same photo.
  if (c > i) {
    m_previous = -1;
    m_current = c - 1;
  } else if (c == i) {
    m_previous = -1;
    // The photo after the removed one takes its index, so m_current needs moving only when the
    // last photo was removed. Removing index 5 of 6 leaves n = 5 and makes 4 current; removing the
    // only photo gives -1.
    if (c == n) m_current = n - 1;
    NotifyChange(MEDIA_CHANGE_CURRENTFILE_CHANGE, source, static_cast<uint32_t>(m_current),
                 static_cast<uint32_t>(-1), nullptr);
  }
  return 1;
}

BOOL CMediaSetSingleGroup::RemoveByPath(const wchar_t* path, int32_t source) {
  if (!path) return 0;
  CAppAutoLock guard(m_lock);
  int32_t index = -1;
  if (!FindIndexOfPath(path, &index)) return 0;
  return RemoveIndexLocked(index, source);
}

BOOL CMediaSetSingleGroup::RemoveByPathQuiet(const wchar_t* path) {
  if (!path) return 0;
  CAppAutoLock guard(m_lock);
  int32_t i = -1;
  if (!FindIndexOfPath(path, &i)) return 0;
  m_photos.erase(m_photos.begin() + i);
  const int32_t n = GetCount();
  // The same index shift as in RemoveIndexLocked, so the current photo stays the same one or
  // passes to its neighbour.
  if (m_current > i) {
    m_previous = -1;
    --m_current;
  } else if (m_current == i) {
    m_previous = -1;
    if (m_current == n) m_current = n - 1;
  }
  return 1;
}

// Both results are cleared first, so after a 0 the caller can tell from outPhoto whether a photo
// was handed out and must be released.
BOOL CMediaSetSingleGroup::GetCurrentFace(CMediaInfo** outPhoto, CFaceInfo** outFace, int32_t* outIndex) {
  if (!outPhoto || !outFace) return 0;
  *outPhoto = nullptr;
  *outFace = nullptr;
  CMediaInfo* photo = nullptr;
  {
    // The lock is needed only to fetch the photo. Its face set is read afterwards through counted
    // references.
    CAppAutoLock guard(m_lock);
    if (!GetMediaInfoAt(m_current, &photo) || !photo) return 0;
  }
  *outPhoto = photo;
  CFaceInfoSet* raw = nullptr;
  if (!photo->GetFaceInfoSet(&raw) || !raw) return 0;
  CAppAutoPtr<CFaceInfoSet> faces;
  faces.Attach(raw);
  const int32_t index = faces->GetCurrentIndex();
  if (outIndex) *outIndex = index;
  return faces->GetFace(index, outFace);
}

BOOL CMediaSetSingleGroup::RemoveAt(int32_t index, int32_t source) {
  CAppAutoLock guard(m_lock);
  if (index < 0 || index >= GetCount() || !m_photos[static_cast<size_t>(index)]) return 0;
  return RemoveIndexLocked(index, source);
}

// Clips the range to the list instead of refusing it. On an empty list last becomes -1, the loop
// does not run and the result is 1.
BOOL CMediaSetSingleGroup::ReleaseThumbnailRange(int32_t first, int32_t last) {
  if (last < first) return 0;
  first = std::max(first, 0);
  last = std::min(last, GetCount() - 1);
  for (int32_t i = first; i <= last; ++i) {
    CMediaInfo* p = m_photos[static_cast<size_t>(i)].Get();
    if (!p) return 0;
    p->DropThumbnail();  // a decode in hand keeps its status and throws its thumbnail away
  }
  return 1;
}

BOOL CMediaSetSingleGroup::ReleaseThumbnails(int32_t first, int32_t last) {
  CAppAutoLock guard(m_lock);
  return ReleaseThumbnailRange(first, last);
}

void CMediaSetSingleGroup::ReleaseThumbnailsOutside(int32_t first, int32_t last, int32_t margin) {
  CAppAutoLock guard(m_lock);
  if (last < first) return;
  const int32_t n = GetCount();
  // Computed in 64 bits so that a large margin cannot overflow. With first 10, last 20, margin 5
  // and 100 photos, x is 4 and y is 26: 0 to 4 and 26 to 99 are released, 5 to 25 are kept.
  const int64_t x = static_cast<int64_t>(first) - margin - 1;
  if (x >= 0 && n > 0) ReleaseThumbnailRange(0, static_cast<int32_t>(std::min<int64_t>(x, n - 1)));
  const int64_t y = static_cast<int64_t>(last) + margin + 1;
  if (n - 1 >= y) ReleaseThumbnailRange(static_cast<int32_t>(y), n - 1);
}

BOOL CMediaSetSingleGroup::GetMediaInfosNeedFaceDetect(int32_t first, int32_t last, MediaInfoList* out) {
  if (!out) return 0;
  CAppAutoLock guard(m_lock);
  // A last index past the end is refused here, not clipped, while a negative first is raised to 0.
  if (last < first || last >= GetCount() || last < 0) return 0;
  for (int32_t i = std::max(first, 0); i <= last; ++i) {
    CMediaInfo* p = m_photos[static_cast<size_t>(i)].Get();
    // A null entry ends the listing, but the photos found so far still count as a result.
    if (!p) return 1;
    const int32_t status = p->GetFaceDetectStatus();
    if (p->IsRemoved() || p->GetPath().empty() || p->GetSetKind() == kSetKindSample ||
        status == kFaceStatusPlanned || status == kFaceStatusStored || status == kFaceStatusFailed)
      continue;
    out->emplace_back(p);
  }
  return 1;
}

std::wstring CMediaSetSingleGroup::GetCurrentFilePath() {
  CAppAutoLock guard(m_lock);
  const int32_t index = m_current;
  if (index < 0 || index >= GetCount() || !m_photos[static_cast<size_t>(index)]) return {};
  return m_photos[static_cast<size_t>(index)]->GetPath();
}

BOOL CMediaSetSingleGroup::DeleteOrgImageData(int32_t first, int32_t last) {
  CAppAutoLock guard(m_lock);
  if (last < first || m_photos.empty()) return 0;
  const int32_t to = std::min(last, GetCount() - 1);
  for (int32_t i = std::max(first, 0); i <= to; ++i) {
    CMediaInfo* p = m_photos[static_cast<size_t>(i)].Get();
    if (!p) return 0;
    // A photo whose full-size image is still loading is passed over, so its images are not
    // released while the decode is running.
    if (p->GetSetKind() == kSetKindSample || p->GetOrgImageStatus() == kImageStatusLoading) continue;
    p->ReleaseImages();
  }
  return 1;
}

BOOL CMediaSetSingleGroup::CollectNeedThumbnail(int32_t first, int32_t last, MediaInfoList* out,
                                                BOOL ascending) {
  // The range must end inside the list. PrepareThumbTaskList clips its ranges before calling,
  // because a last index past the end would yield nothing at all.
  if (!out || last < first || last >= GetCount() || last < 0) return 0;
  const int32_t from = std::max(first, 0);
  // Returns false only for a null entry, which ends the walk in either direction; a photo that
  // needs no thumbnail is passed over and the walk goes on.
  auto take = [&](int32_t i) {
    CMediaInfo* p = m_photos[static_cast<size_t>(i)].Get();
    if (!p) return false;
    // Listed again while its decode is in hand: that decode's thumbnail is kept after all.
    const int32_t status = p->WantThumbnail();
    if (!p->IsRemoved() && !p->GetPath().empty() && status != kImageStatusLoading &&
        status != kImageStatusReady && status != kThumbStatusGivenUp)
      out->emplace_back(p);
    return true;
  };
  if (ascending) {
    for (int32_t i = from; i <= last; ++i)
      if (!take(i)) break;
  } else {
    for (int32_t i = last; i >= from; --i)
      if (!take(i)) break;
  }
  return 1;
}

BOOL CMediaSetSingleGroup::GetMediaInfosNeedThumbnail(int32_t first, int32_t last, MediaInfoList* out,
                                                      BOOL ascending) {
  CAppAutoLock guard(m_lock);
  return CollectNeedThumbnail(first, last, out, ascending);
}

// The order of the calls is the order of the plan. With first 10, last 20, extra 5 and 100 photos,
// out receives candidates from 10 to 20, then 21 to 25, then 9 down to 5. The results of the calls
// are ignored, since an empty part must not stop the others.
BOOL CMediaSetSingleGroup::PrepareThumbTaskList(int32_t first, int32_t last, int32_t extra,
                                                MediaInfoList* out) {
  if (!out) return 0;
  CAppAutoLock guard(m_lock);
  const int32_t n = GetCount();
  const int64_t after = std::min<int64_t>(static_cast<int64_t>(last) + extra, n - 1);
  const int64_t before = std::max<int64_t>(static_cast<int64_t>(first) - extra, 0);
  CollectNeedThumbnail(std::max(first, 0), std::min(last, n - 1), out, 1);
  if (static_cast<int64_t>(last) + 1 <= n - 1)
    CollectNeedThumbnail(last + 1, static_cast<int32_t>(after), out, 1);
  if (first - 1 >= 0) CollectNeedThumbnail(static_cast<int32_t>(before), std::min(first - 1, n - 1), out, 0);
  return 1;
}

}  // namespace MyApp
