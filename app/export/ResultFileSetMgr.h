#pragma once
// The export's plan: for every photo chosen for export, the files the export will make from it (one
// record per planned result: the original, the photo's own retouch, its spots only, or an extra
// chosen style), and, once written, where each went.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/edit/EditResLoader.h"
#include "app/edit/StyleResource.h"
#include "app/library/MediaInfo.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

constexpr int32_t kSetKindExport = 2;
constexpr int32_t kSetKindResult = 3;

class CResultMediaInfo final : public CUnknownObject<IUnknown> {
 public:
  CResultMediaInfo(CMediaInfo* source, int32_t original, int32_t ownStyle, int32_t spotsOnly,
                   CStyleResource* style)
      : m_source(source),
        m_original(original),
        m_ownStyle(ownStyle),
        m_spotsOnly(spotsOnly),
        m_style(style) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // Records the written file; the previous exported flag.
  int32_t SetExportedFile(const std::wstring& path, uint64_t size, int64_t modifyTime,
                          const PhotoFrameInfo* info);
  int32_t IsExported() const { return m_exported.load(); }
  void ResetExported();
  CStyleResource* GetStyle() const { return m_style; }
  CMediaInfo* GetSource() const { return m_source; }
  std::wstring GetSourcePath() const { return m_source ? m_source->GetPath() : std::wstring(); }
  int32_t IsOriginal() const { return m_original; }
  int32_t IsOwnStyle() const { return m_ownStyle; }
  int32_t IsSpotsOnly() const { return m_spotsOnly; }
  std::wstring GetPath();
  uint64_t GetFileSize() const { return m_size.load(); }

 private:
  ~CResultMediaInfo() override = default;
  CMediaInfo* m_source;  // uncounted: the export photo set owns it
  int32_t m_original, m_ownStyle, m_spotsOnly;
  CStyleResource* m_style;  // uncounted: the loader or the photo owns it
  std::atomic<int32_t> m_exported{0};
  CAppLock m_lock;  // the path and the image information
  std::wstring m_path;
  std::atomic<uint64_t> m_size{0};
  int64_t m_modifyTime = 0;
  PhotoFrameInfo m_info;
};

using ResultList = std::vector<CAppAutoPtr<CResultMediaInfo>>;

class CResultFileSetMgr final : public CUnknownObject<IUnknown> {
 public:
  // The loader (no reference added) finds chosen styles by name.
  explicit CResultFileSetMgr(CLumetrixEditResLoader* loader) : m_loader(loader) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  void BuildResults(const std::vector<CAppAutoPtr<CMediaInfo>>& photos,
                    const std::vector<std::wstring>& styleNames);
  int32_t AddResultGroup(const std::wstring& photoPath, const ResultList& records);
  // The photo's planned results (a copy of the list); false when it has no group.
  bool FindGroupByPath(const std::wstring& photoPath, ResultList* out);
  // Replaces a photo's records (the processor's new original record of a photo without faces).
  void ReplaceGroup(const std::wstring& photoPath, const ResultList& records);
  // Drops a photo's group (any case); false without one.
  bool EraseGroupByPath(const std::wstring& photoPath);
  int32_t AreAllResultsExported(const std::wstring& photoPath);
  void ResetAllExported();
  int32_t GetTotalCount();
  int32_t GetGroupCount();
  void Clear();

 private:
  ~CResultFileSetMgr() override = default;
  CLumetrixEditResLoader* m_loader;  // uncounted
  CAppLock m_lock;
  std::vector<std::pair<std::wstring, ResultList>> m_groups;
  std::map<std::wstring, size_t> m_byPath;  // lower-cased path -> group index
};

}  // namespace MyApp
