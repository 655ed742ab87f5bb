#pragma once
// A media set made of groups, one single-group set per folder, with a current group. It answers in
// (group, index) pairs and translates them to and from one running index over all groups in group
// order. Groups are found by their folder path, through a map (adding, removing) or by walking the
// list (selecting); folder paths are compared exactly, as two folders whose names differ only in
// case are two folders here. The export's result set derives from it.

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "app/library/MediaSetSingleGroup.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

// One group: a counted single-group set.
class CMediaGroup : public CUnknownObject<IUnknown>, public CMediaSetSingleGroup {
 public:
  CMediaGroup(int32_t setKind, std::wstring folderPath)
      : CMediaSetSingleGroup(setKind, std::move(folderPath)) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

 protected:
  ~CMediaGroup() override = default;
};

class CMediaSetMultiGroup : public CUnknownObject<IUnknown>,
                            public CMediaSetBase,
                            public CMediaChangeObserver {
 public:
  explicit CMediaSetMultiGroup(int32_t setKind);
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  using CMediaSetBase::GetSetKind;
  virtual int32_t Init() { return 0; }
  virtual void Uninit();
  // Empties the map and every group; the current group index stays.
  virtual void Clear();

  // The photo's index in its folder's group (made when missing); -1 for null arguments.
  virtual int32_t AddMediaInfo(const wchar_t* folderPath, CMediaInfo* photo);
  virtual BOOL AddMediaInfos(const wchar_t* folderPath, const MediaInfoList& photos);

  virtual BOOL RemoveByPath(const wchar_t* folderPath, const wchar_t* photoPath, int32_t source);
  virtual BOOL RemoveAt(int32_t group, int32_t index, int32_t source);
  virtual BOOL RemoveCurrent(int32_t source);
  // Empties the group and takes it out of the map; it stays in the list.
  BOOL RemoveGroup(const wchar_t* folderPath);

  virtual BOOL SetCurrentGroup(int32_t group, int32_t source, int32_t force);
  virtual BOOL SetCurrentGroupByPath(const wchar_t* folderPath, int32_t source, int32_t force);
  virtual BOOL SetCurrent(int32_t group, int32_t index, int32_t source, int32_t force);
  virtual BOOL SetCurrentByPaths(const wchar_t* folderPath, const wchar_t* photoPath, int32_t source,
                                 int32_t force);

  void GetCurrentPosition(int32_t* outGroup, int32_t* outIndex);
  BOOL GetCurrentMediaInfo(CMediaInfo** out, int32_t* outGroup, int32_t* outIndex);
  BOOL GetMediaInfoAt(int32_t index, CMediaInfo** out);
  int32_t GetCurrentGroupCount(int32_t* outGroup, int32_t* outIndex);
  void GetCurrentPaths(std::wstring* outFolder, std::wstring* outPhoto);
  int32_t GetCurrentGroup(CMediaGroup** out);
  BOOL GetGroupAt(int32_t group, CMediaGroup** out);
  int32_t GetGroupCount();
  int32_t IndexOfGroup(const wchar_t* folderPath);
  BOOL FindGroupByPath(const wchar_t* folderPath, CMediaGroup** out);
  // The group the map holds for the folder (no reference added), or null.
  CMediaGroup* GetGroupByPath(const wchar_t* folderPath);

  // Running indices; callers hold the group-list lock.
  int32_t GetGlobalIndex(int32_t group, int32_t index) const;
  BOOL GetLocalPosition(int32_t running, int32_t* outGroup, int32_t* outIndex) const;
  int32_t GetTotalCount() const;

  // Thumbnails more than `margin` places outside the visible window are released.
  virtual void ReleaseThumbnails(int32_t g1, int32_t i1, int32_t g2, int32_t i2, int32_t margin);
  // Missing thumbnails: the visible part, then up to `extra` after, then up to `extra` before.
  virtual BOOL PrepareThumbTaskList(int32_t g1, int32_t i1, int32_t g2, int32_t i2, int32_t extra,
                                    MediaInfoList* out);
  // Frees the decoded images of the photos the view left (the whole old group when it changed).
  void DeleteOrgImageData(int32_t oldGroup, int32_t oldIndex, int32_t newGroup, int32_t newIndex);

 protected:
  ~CMediaSetMultiGroup() override;

  CAppLock m_groupLock;
  std::deque<CAppAutoPtr<CMediaGroup>> m_groups;
  int32_t m_current = -1;
  CAppLock m_mapLock;
  std::map<std::wstring, CAppAutoPtr<CMediaGroup>> m_map;

 private:
  bool ValidGroup(int32_t group) const {
    return group >= 0 && group < static_cast<int32_t>(m_groups.size()) &&
           m_groups[static_cast<size_t>(group)];
  }
  int32_t IndexOfGroupLocked(const wchar_t* folderPath) const;
  int32_t m_setKind;
};

}  // namespace MyApp
