#pragma once
// The pair of sets an export works on: the export photo set (the photos listed for export, in order,
// with the thumbnail loader the photo grid uses and the full-size loader of the review) and the result
// set (what each of them will give). The export photo set holds the photo library's own records:
// taking a photo out of it leaves the record as the library has it (never marked removed), and its
// full-size loader fills only a record's original image (never the result image the edit screen
// shows) and frees only what it filled.

#include <string>
#include <vector>

#include "app/export/ResultFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/library/MediaSetSingleGroup.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class ILibraryServices;

// Sender ids of the export's observers and selections.
constexpr int32_t kSourceReviewResult = 12;
constexpr int32_t kSourceReviewPhoto = 13;
constexpr int32_t kSourceReviewObserver = 14;
constexpr int32_t kSourceReviewOpen = 15;
constexpr int32_t kSourceExportGrid = 16;

class CExportFileSetMgr final : public CUnknownObject<IUnknown>, public CMediaSetSingleGroup {
 public:
  explicit CExportFileSetMgr(ILibraryServices* framework = nullptr)
      : CMediaSetSingleGroup(kSetKindExport), m_framework(framework) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // Makes and starts the two loaders once (with a framework); 1.
  int32_t Init();
  // Stops and drops the loaders, removes every observer, empties the set.
  void Uninit();
  // Empties the list and the exporting path; no photo current.
  void Clear() override;
  // The list becomes `photos` in order, each path once.
  void ReplacePhotos(const std::vector<CAppAutoPtr<CMediaInfo>>& photos);
  std::vector<CAppAutoPtr<CMediaInfo>> Photos();
  // Another length, or a listed path it lacks.
  bool DiffersFromList(const std::vector<CAppAutoPtr<CMediaInfo>>& photos);
  // Takes out the photo of that path (any case), telling nobody; false when it is not listed.
  bool ErasePath(const std::wstring& path);
  // Aims the loaders at the photo, then makes it current.
  BOOL SetCurrentIndex(int32_t index, int32_t source, int32_t force);
  // Removing the library's records here would mark them removed: ErasePath does it instead.
  BOOL RemoveByPath(const wchar_t* path, int32_t source) = delete;
  BOOL RemoveAt(int32_t index, int32_t source) = delete;
  void SetExportingPath(const std::wstring& path);
  void ClearExportingPath() { SetExportingPath(std::wstring()); }
  std::wstring GetExportingPath();
  CThumbLoader* GetThumbLoader() const { return m_thumbs.Get(); }
  CImageDataLoader* GetImageLoader() const { return m_images.Get(); }

 private:
  ~CExportFileSetMgr() override;
  ILibraryServices* m_framework;  // uncounted
  CAppAutoPtr<CThumbLoader> m_thumbs;
  CAppAutoPtr<CImageDataLoader> m_images;
  CAppLock m_exportingLock;
  std::wstring m_exporting;
};

class CCompareFileSetMgr final : public CUnknownObject<IUnknown> {
 public:
  explicit CCompareFileSetMgr(CLumetrixEditResLoader* loader, ILibraryServices* framework = nullptr)
      : m_loader(loader), m_framework(framework) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  int32_t Init();
  void Uninit();
  CExportFileSetMgr* ExportSet() const { return m_export.Get(); }
  CResultFileSetMgr* ResultSet() const { return m_results.Get(); }
  // Photo i current in the export photo set and result group i current in the result set.
  void SetCurrentPhoto(int32_t photo, int32_t source, int32_t force);
  // Photo `group` current, and result `index` of its group.
  void SetCurrent(int32_t group, int32_t index, int32_t source, int32_t force);
  // Takes the photo out of the export photo set and its group out of the result set.
  void RemoveByPath(const std::wstring& path);

 private:
  ~CCompareFileSetMgr() override = default;
  CLumetrixEditResLoader* m_loader;  // uncounted
  ILibraryServices* m_framework;     // uncounted
  CAppAutoPtr<CExportFileSetMgr> m_export;
  CAppAutoPtr<CResultFileSetMgr> m_results;
};

}  // namespace MyApp
