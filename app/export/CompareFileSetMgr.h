#pragma once
// The pair of sets an export works on: the export photo set (the photos listed for export, in order)
// and the result set (what each of them will give).

#include <string>
#include <vector>

#include "app/export/ResultFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CExportFileSetMgr final : public CUnknownObject<IUnknown> {
 public:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  void ReplacePhotos(const std::vector<CAppAutoPtr<CMediaInfo>>& photos);
  std::vector<CAppAutoPtr<CMediaInfo>> Photos();
  int32_t GetCount();
  // Another length, or a listed path it lacks.
  bool DiffersFromList(const std::vector<CAppAutoPtr<CMediaInfo>>& photos);
  // Takes out the photo of that path (any case); false when it is not listed.
  bool ErasePath(const std::wstring& path);
  void SetExportingPath(const std::wstring& path);
  std::wstring GetExportingPath();
  void Clear();

 private:
  ~CExportFileSetMgr() override = default;
  CAppLock m_lock;
  std::vector<CAppAutoPtr<CMediaInfo>> m_photos;
  CAppLock m_exportingLock;
  std::wstring m_exporting;
};

class CCompareFileSetMgr final : public CUnknownObject<IUnknown> {
 public:
  explicit CCompareFileSetMgr(CLumetrixEditResLoader* loader) : m_loader(loader) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  int32_t Init();
  void Uninit();
  CExportFileSetMgr* ExportSet() const { return m_export.Get(); }
  CResultFileSetMgr* ResultSet() const { return m_results.Get(); }
  // Takes the photo out of the export photo set and its group out of the result set.
  void RemoveByPath(const std::wstring& path);

 private:
  ~CCompareFileSetMgr() override = default;
  CLumetrixEditResLoader* m_loader;  // uncounted
  CAppAutoPtr<CExportFileSetMgr> m_export;
  CAppAutoPtr<CResultFileSetMgr> m_results;
};

}  // namespace MyApp
