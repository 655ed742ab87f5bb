#pragma once
// The user's photo set: the photo list of the single-group set, plus the background parsing of newly
// found photos (a parse queue served by pool tasks or by the caller), the folder walk, the lists of
// files left out (too small, too large, unsupported) and the whole-set queries. Worker threads only
// post the photo-set events; the set's handlers raise the matching change codes when the UI thread's
// notification centre delivers them.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/library/FolderWalk.h"
#include "app/library/MediaSetSingleGroup.h"
#include "foundation/MyThreadTaskBase.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class ILibraryServices;
class CStyleResource;
class CImageDataLoader;
class CThumbLoader;

// Filtered-file lists.
constexpr int32_t kFilteredTooSmall = 0;
constexpr int32_t kFilteredTooLarge = 1;
constexpr int32_t kFilteredUnsupported = 2;
// Photos the walk found whose names are not UTF-8 text (shown with each such byte as \xHH): the
// program's wide paths cannot name them, so they cannot be opened.
constexpr int32_t kFilteredBadName = 3;
constexpr int32_t kFilteredListCount = 4;

// Writes "---->name(exit) : N ms" through the debug output when it goes out of scope.
class CScopeTimer {
 public:
  explicit CScopeTimer(std::wstring name);
  ~CScopeTimer();
  CScopeTimer(const CScopeTimer&) = delete;
  CScopeTimer& operator=(const CScopeTimer&) = delete;
  void SetExit() { m_exit = true; }

 private:
  uint64_t m_start;
  std::wstring m_name;
  bool m_exit = false;
};

class CMediaFileSetMgr final : public CUnknownObject<IUnknown>, public CMediaSetSingleGroup {
 public:
  CMediaFileSetMgr(int32_t setKind, ILibraryServices* framework);
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  ILibraryServices* GetFramework() const { return m_framework; }

  // Reads the frame-size bounds, makes the two loaders (unless headless) and registers the event
  // handlers; 1.
  int32_t LoadFilterSettings(int32_t headless);
  void Uninit();
  void RegisterEventHandlers(int32_t flag);
  // Marks the user photos removed (saving the current one's faces), empties the set, notifies code 1.
  void Clear() override;
  void RemoveMediaInfos(const MediaInfoList& photos);

  // The loaders: 0 when one exists already, else the loader's start.
  int32_t CreateThumbLoader();
  int32_t CreateImageDataLoader();
  // Empties the loaders' waiting work (after Clear).
  void ClearLoaderTasks();
  // No reference added; null when not made (headless) or after Uninit.
  CThumbLoader* GetThumbLoader() { return m_thumbLoader.Get(); }
  CImageDataLoader* GetImageDataLoader() { return m_imageLoader.Get(); }

  void StopParsing();
  bool IsStopped();

  void AddFilteredFile(int32_t list, const wchar_t* path);
  void GetFilteredFiles(int32_t list, std::vector<std::wstring>* out);
  void ClearFilteredFiles();

  int32_t HasMediaInfos() const { return m_photos.empty() ? 0 : 1; }
  int32_t IsAllExported();
  int32_t IsNoneEdited();
  int32_t HasOtherEditedPhoto(const wchar_t* path);
  int32_t CollectMediaInfos(MediaInfoList* out, int32_t editedOnly);
  void SetStyleToAll(CStyleResource* style);

  // Parsing.
  void QueueParseFiles(const MediaInfoList& photos, int32_t origin, const wchar_t* firstPath, int32_t sync,
                       int32_t recursive);
  HRESULT ParseFileSetProc(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  void SyncAddMediaInfoSet(const MediaInfoList& photos, MediaInfoList* out, int32_t origin);

  // Folders and files.
  void EnumFolderAsync(const wchar_t* folder, int32_t recursive, int32_t origin);
  HRESULT EnumFolderProc(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  HRESULT EnumFolder(const wchar_t* folder, int32_t recursive, int32_t origin);
  void AddFiles(const std::vector<std::wstring>& paths);
  int32_t CreateMediaInfosForFiles(const std::vector<FoundFile>& files, MediaInfoList* out);
  // A photo type the program opens (asked of the services).
  bool IsOpenable(const std::wstring& path) const;
  int32_t CreateMediaInfosForPaths(const std::vector<std::wstring>& paths, MediaInfoList* out);

  // The UI-thread handlers of the photo-set events.
  HRESULT OnEnumDirProgress(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  HRESULT OnBeginParseFile(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  HRESULT OnFinishParseFile(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  HRESULT OnFinishParseAll(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  HRESULT OnAddFirstFile(uint32_t wparam, uint32_t lparam, CAppEventParam* param);

  uint32_t GetMaxFrameSize() const { return m_maxFrame; }
  uint32_t GetMinFrameSize() const { return m_minFrame; }
  size_t QueuedParseCount();

 private:
  ~CMediaFileSetMgr() override;
  void Post(int32_t id, uint32_t lparam, const tagMEDIASET_NOTIFY_INFO& info);
  void ResetCounters();
  // Hands a parse or walk task to the framework's default queue, when it has one.
  void StartTask(int32_t taskId, CAppEventParam* param);

  int32_t m_setKind;
  ILibraryServices* m_framework;  // no reference: the framework outlives the set
  CAppLock m_parseLock;
  std::deque<CAppAutoPtr<CMediaInfo>> m_parseQueue;
  uint32_t m_maxFrame = 8000;
  uint32_t m_minFrame = 480;
  CAppLock m_stopLock;
  int32_t m_stop = 0;
  CFolderWalk* m_walk = nullptr;  // the running walk, under the stop lock
  CAppLock m_filteredLocks[kFilteredListCount];
  std::vector<std::wstring> m_filtered[kFilteredListCount];
  CAppAutoPtr<CImageDataLoader> m_imageLoader;
  CAppAutoPtr<CThumbLoader> m_thumbLoader;
  int32_t m_firstFile = 0;
  int32_t m_added = 0;
  int32_t m_tooSmall = 0;
  int32_t m_tooLarge = 0;
  int32_t m_unsupported = 0;
  int32_t m_queuedTotal = 0;
};

// The pool task of a parse pass or a folder walk.
class CParsePhotoInfoThreadTask final : public CMyThreadTaskBase {
 public:
  CParsePhotoInfoThreadTask(CMediaFileSetMgr* set, uint32_t taskId, uint32_t wparam, uint32_t lparam,
                            CAppEventParam* param, bool wait, int32_t value);
  HRESULT Run() override;
  void Cancel(int32_t flag, int32_t reserved) override;

 private:
  ~CParsePhotoInfoThreadTask() override = default;
  CAppAutoPtr<CMediaFileSetMgr> m_set;
};

}  // namespace MyApp
