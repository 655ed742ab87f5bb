#pragma once
// A media set of one ordered list of photo records under a re-entrant lock, with the current photo
// and the set's change observers. The photo set and the sample set derive from it. Paths are
// compared exactly: on this system two names that differ only in case are two photos.

#include <cstdint>
#include <string>
#include <vector>

#include "app/library/MediaChangeObserver.h"
#include "app/library/MediaInfo.h"
#include "app/library/MediaSetBase.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"

namespace MyApp {

using MediaInfoList = std::vector<CAppAutoPtr<CMediaInfo>>;

class CMediaSetSingleGroup : public CMediaSetBase, public CMediaChangeObserver {
 public:
  explicit CMediaSetSingleGroup(int32_t setKind, std::wstring folderPath = {})
      : CMediaSetBase(setKind, 0), CMediaChangeObserver(setKind), m_folderPath(std::move(folderPath)) {}
  ~CMediaSetSingleGroup() override = default;

  void Uninit();
  // Empties the list; the current index stays and nobody is told.
  virtual void Clear();

  int32_t GetCount() const { return static_cast<int32_t>(m_photos.size()); }
  using CMediaSetBase::GetSetKind;
  // The folder a group of a grouped set stands for; empty otherwise.
  const std::wstring& GetFolderPath() const { return m_folderPath; }
  // The current photo's path; empty without one.
  std::wstring GetCurrentFilePath();
  // The index of the photo with that path (already present or appended); -1 for null arguments.
  int32_t AddMediaInfo(const wchar_t* path, CMediaInfo* photo);
  // Appends the photos whose paths are not present yet; 0 for an empty list.
  BOOL AddMediaInfosUnique(const MediaInfoList& photos);
  // Appends every non-null photo (with `unique`, only those whose paths are not yet present); 1.
  BOOL AddMediaInfos(const std::vector<CMediaInfo*>& photos, BOOL unique);
  // The photos of the list whose paths are not yet present; 0 for an empty list.
  BOOL AddMediaInfoList(const MediaInfoList& photos) { return AddMediaInfosUnique(photos); }
  // 0 when the list has as many photos as the set and each listed path is in the set; else 1.
  BOOL DiffersFrom(const MediaInfoList& photos);

  BOOL SetCurrentIndex(int32_t index, int32_t source, int32_t force);
  BOOL SetCurrentMediaInfo(CMediaInfo* photo, int32_t source, int32_t force, int32_t* outIndex);
  BOOL SetCurrentByPath(const wchar_t* path, int32_t source, int32_t force, int32_t* outIndex);
  int32_t GetCurrentIndex() const { return m_current; }
  int32_t GetPreviousIndex() const { return m_previous; }
  int32_t GetCurrentMediaInfo(CMediaInfo** out);

  BOOL GetMediaInfoAt(int32_t index, CMediaInfo** out);
  BOOL FindMediaInfoByPath(const wchar_t* path, CMediaInfo** out, int32_t* outIndex);
  BOOL ContainsPath(const wchar_t* path, int32_t* outIndex);
  BOOL GetAllMediaInfos(MediaInfoList* out);

  BOOL RemoveByPath(const wchar_t* path, int32_t source);
  // Takes the photo out of the list as RemoveByPath does, but writes nothing, leaves the photo
  // unmarked and tells nobody.
  BOOL RemoveByPathQuiet(const wchar_t* path);
  // The current photo (with a reference) and its current face (with a reference) and that face's
  // index; 0 without a current photo, or (the photo handed out all the same) without a face.
  BOOL GetCurrentFace(CMediaInfo** outPhoto, CFaceInfo** outFace, int32_t* outIndex);
  BOOL RemoveAt(int32_t index, int32_t source);

  // Thumbnails outside [first - margin, last + margin] are released.
  void ReleaseThumbnailsOutside(int32_t first, int32_t last, int32_t margin);
  BOOL ReleaseThumbnails(int32_t first, int32_t last);
  // Frees the decoded images of the user photos of [first, last] (not one being decoded).
  BOOL DeleteOrgImageData(int32_t first, int32_t last);
  // Photos of [first, last] whose thumbnails are missing, ascending or descending.
  BOOL GetMediaInfosNeedThumbnail(int32_t first, int32_t last, MediaInfoList* out, BOOL ascending);
  // The thumbnail plan: [first, last], then up to `extra` after it, then up to `extra` before it
  // (nearest first).
  BOOL PrepareThumbTaskList(int32_t first, int32_t last, int32_t extra, MediaInfoList* out);
  // User photos of [first, last] that still need face detection, in ascending order.
  BOOL GetMediaInfosNeedFaceDetect(int32_t first, int32_t last, MediaInfoList* out);

 protected:
  // Callers hold the set lock.
  BOOL FindIndexOfPath(const wchar_t* path, int32_t* outIndex) const;
  BOOL ReleaseThumbnailRange(int32_t first, int32_t last);
  BOOL RemoveIndexLocked(int32_t index, int32_t source);
  BOOL CollectNeedThumbnail(int32_t first, int32_t last, MediaInfoList* out, BOOL ascending);

 public:
  CAppLock& GetLock() { return m_lock; }

 protected:
  CAppLock m_lock;
  MediaInfoList m_photos;
  int32_t m_current = -1;
  int32_t m_previous = -1;
  std::wstring m_folderPath;
};

}  // namespace MyApp
