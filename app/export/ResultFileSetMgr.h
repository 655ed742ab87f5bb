#pragma once
// The export's plan: for every photo chosen for export, the files the export will make from it (one
// record per planned result: the original, the photo's own retouch, its spots only, or an extra
// chosen style), and, once written, where each went. It is a grouped set: one group per photo, keyed
// by the photo's lower-cased path, each record a photo record of its own (set kind 3) that the set's
// thumbnail and full-size loaders load once its file is written.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/edit/EditResLoader.h"
#include "app/edit/ImageLoaders.h"
#include "app/edit/StyleResource.h"
#include "app/library/MediaInfo.h"
#include "app/library/MediaSetMultiGroup.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class ILibraryServices;
class CResultFileSetMgr;

constexpr int32_t kSetKindExport = 2;
constexpr int32_t kSetKindResult = 3;

// One planned result. The export thread records the written file (its own path under the record's
// lock, then the exported flag); the record's photo path, which the set's loaders read, is filled
// from it on the UI thread under the group's lock (`Publish`) and never changes after: a reset gives
// the set new records instead.
class CResultMediaInfo final : public CMediaInfo {
 public:
  CResultMediaInfo(CMediaInfo* source, int32_t original, int32_t ownStyle, int32_t spotsOnly,
                   CStyleResource* style, ILibraryServices* framework = nullptr)
      : CMediaInfo(kSetKindResult, framework),
        m_source(source),
        m_original(original),
        m_ownStyle(ownStyle),
        m_spotsOnly(spotsOnly),
        m_style(style) {}

  // Records the written file; the previous exported flag.
  int32_t SetExportedFile(const std::wstring& path, uint64_t size, int64_t modifyTime,
                          const PhotoFrameInfo* info);
  int32_t IsExported() const { return m_exported.load(); }
  CStyleResource* GetStyle() const { return m_style; }
  CMediaInfo* GetSource() const { return m_source; }
  std::wstring GetSourcePath() const { return m_source ? m_source->GetPath() : std::wstring(); }
  int32_t IsOriginal() const { return m_original; }
  int32_t IsOwnStyle() const { return m_ownStyle; }
  int32_t IsSpotsOnly() const { return m_spotsOnly; }
  // The written file's path (empty until written); safe from any thread.
  std::wstring GetPath() const;
  // A record of the same plan, not written.
  CAppAutoPtr<CResultMediaInfo> CloneUnwritten() const;
  // UI thread, the group's lock held: the photo path := the written path, once.
  void Publish();

 private:
  ~CResultMediaInfo() override = default;
  CMediaInfo* m_source;  // uncounted: the export photo set owns it
  int32_t m_original, m_ownStyle, m_spotsOnly;
  CStyleResource* m_style;  // uncounted: the loader or the photo owns it
  std::atomic<int32_t> m_exported{0};
  mutable CAppLock m_lock;  // the written path
  std::wstring m_written;
};

using ResultList = std::vector<CAppAutoPtr<CResultMediaInfo>>;

// A photo's group: what it is told goes to the result set's observers.
class CResultSingleGroup final : public CMediaGroup {
 public:
  CResultSingleGroup(int32_t setKind, std::wstring photoPath, CResultFileSetMgr* owner)
      : CMediaGroup(setKind, std::move(photoPath)), m_owner(owner) {}
  HRESULT NotifyChange(int32_t code, int32_t source, uint32_t first, uint32_t second,
                       CAppEventParam* param) override;
  void Forget() { m_owner = nullptr; }

 private:
  ~CResultSingleGroup() override = default;
  CResultFileSetMgr* m_owner;  // uncounted: the set owns its groups
};

class CResultFileSetMgr final : public CMediaSetMultiGroup {
 public:
  // The loader (no reference added) finds chosen styles by name; the framework (none: no loaders)
  // gives the thumbnail and full-size loaders their queues.
  explicit CResultFileSetMgr(CLumetrixEditResLoader* loader, ILibraryServices* framework = nullptr);

  // Makes and starts the two loaders once (with a framework); 1.
  int32_t Init() override;
  // Stops and drops the loaders, removes all observers, empties the set.
  void Uninit() override;
  void Clear() override;

  void BuildResults(const std::vector<CAppAutoPtr<CMediaInfo>>& photos,
                    const std::vector<std::wstring>& styleNames);
  // Appends the records to the photo's group (made when missing); 0 for no path or no records.
  int32_t AddResultGroup(const std::wstring& photoPath, const ResultList& records);
  // The photo's planned results (a copy of the list); false when it has no group.
  bool FindGroupByPath(const std::wstring& photoPath, ResultList* out);
  // The group's index (any case); -1 without one.
  int32_t IndexOfPhoto(const std::wstring& photoPath);
  // Replaces a photo's records (the processor's new original record of a photo without faces).
  void ReplaceGroup(const std::wstring& photoPath, const ResultList& records);
  // Drops a photo's group (any case); false without one.
  bool EraseGroupByPath(const std::wstring& photoPath);

  // Selection, each first aiming the loaders at what will be shown. SelectGroup: 0 for a bad
  // index, 1 for an empty group (observers told code 1 with index -1 when `notify`), else the
  // group's own result for its current record (its first when none).
  BOOL SelectGroup(int32_t group, int32_t source, int32_t notify);
  BOOL SetCurrentGroup(int32_t group, int32_t source, int32_t force) override {
    return SelectGroup(group, source, force);
  }
  BOOL SetCurrent(int32_t group, int32_t index, int32_t source, int32_t force) override;
  BOOL RemoveCurrent(int32_t source) override;
  // Records are added through AddResultGroup only.
  int32_t AddMediaInfo(const wchar_t*, CMediaInfo*) override { return -1; }
  BOOL AddMediaInfos(const wchar_t*, const MediaInfoList&) override { return 0; }
  // The written records' photo paths for the loaders (UI thread).
  void PublishWritten();
  BOOL PrepareThumbTaskList(int32_t g1, int32_t i1, int32_t g2, int32_t i2, int32_t extra,
                            MediaInfoList* out) override;

  int32_t AreAllResultsExported(const std::wstring& photoPath);
  // Every record back to not written (each replaced by an unwritten one of the same plan).
  void ResetAllExported();
  int32_t CountExportedInCurrentGroup();
  int32_t GetTotalCount();

  CThumbLoader* GetThumbLoader() const { return m_thumbs.Get(); }
  CImageDataLoader* GetImageLoader() const { return m_images.Get(); }

 private:
  ~CResultFileSetMgr() override;
  // Tells the loaders the record (g, i) is what will be shown.
  void AimLoaders(int32_t oldGroup, int32_t oldIndex, int32_t group, int32_t index);
  CResultSingleGroup* ResultGroupOf(const std::wstring& photoPath);

  CLumetrixEditResLoader* m_loader;  // uncounted
  ILibraryServices* m_framework;     // uncounted
  CAppAutoPtr<CImageDataLoader> m_images;
  CAppAutoPtr<CThumbLoader> m_thumbs;
};

}  // namespace MyApp
