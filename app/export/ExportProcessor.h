#pragma once
// The export's engine: for each photo of the export photo set, once its face detection has ended,
// writes every planned result (a copy of the original, a re-encoded original, or a retouch through
// the edit pipeline, saved as JPEG or TIFF with the photo's Exif), records each file in its result
// record, counts statistics and tells its listener of every step as it happens.
//
// Files are never written over anything: each is saved whole under a temporary name in the target
// folder and then linked to its final name, which must not exist; a name taken meanwhile moves on
// to the next "_N".

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/edit/EditProcessorMgr.h"
#include "app/export/CompareFileSetMgr.h"
#include "app/framework/AppEvents.h"
#include "foundation/AppLock.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CImageIOTools;

// The marker style name of a photo's hand-changed style.
constexpr wchar_t kCustomStyleMarker[] = L"D0B801FD-00F7-4624-9FA2";

struct tagEXPORT_NOTIFY_INFO {
  std::wstring sourcePath;
  std::wstring outputPath;
  int32_t resultIndex = 0;
  std::string reason;  // for 20000085: why the file could not be written
};

struct ExportStatistics {
  int32_t photos = 0;
  int32_t photosWithFaces = 0;
  int32_t photosWithSeveralFaces = 0;
  int32_t plannedResults = 0;
  int32_t resultsWritten = 0;
  int32_t originalsExported = 0;
  int32_t customStyleResults = 0;
  int32_t spotsOnlyResults = 0;
  std::map<int32_t, std::pair<int32_t, int32_t>> perStyle;  // ActionID -> (own style, chosen style)
  uint64_t bytesWritten = 0;
  uint32_t elapsedSeconds = 0;
};

struct ExportRequest {
  std::wstring destination;
  uint32_t resizeWidth = 0, resizeHeight = 0;  // 0 and 0 keep the size
  int32_t quality = 100;
  std::wstring extension;  // ".jpg" or ".tiff"
  std::wstring renameRule;
  int32_t toSourceFolder = 0;
  int32_t onlyEdited = 0;
};

// How one photo ended, for a progress line.
struct ExportPhotoOutcome {
  int32_t number = 0;  // place in the queue
  int32_t total = 0;
  std::wstring path;
  int32_t faces = 0;        // -1: detection failed or found none
  HRESULT status = E_FAIL;  // success when every planned result was written
  bool skipped = false;     // not exported at all (detection never ended)
  std::vector<std::wstring> written;
  std::string failure;  // the first reason a result was not written
  int64_t milliseconds = 0;
};

// What the processor needs of the program.
struct ExportServices {
  CEditProcessorMgr* edit = nullptr;  // uncounted
  std::function<bool()> isExiting;
  // Told of 20000081-20000085 on the export's thread, as they happen (nothing is queued).
  std::function<void(int32_t event, const tagEXPORT_NOTIFY_INFO& info)> notify;
  std::function<void(const ExportPhotoOutcome& outcome)> photoDone;
  // True while face detection may still change a photo's status.
  std::function<bool()> detectionRunning;
  std::wstring software;  // the Exif Software text of written files
};

class CExportProcessor final : public CUnknownObject<IUnknown> {
 public:
  CExportProcessor(ExportServices services, CCompareFileSetMgr* sets);
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // Runs the export on the calling thread; 0.
  int32_t SyncExport(const ExportRequest& request);
  void Cancel() { m_cancel.store(1); }
  int32_t IsCancelled() const { return m_cancel.load(); }
  const ExportStatistics& Statistics() const { return m_stats; }
  int32_t GetCurrentResult(std::wstring* path);

  HRESULT ExportProc();
  HRESULT DoExport(CMediaInfo* photo, int32_t number, ExportPhotoOutcome* outcome);

 private:
  ~CExportProcessor() override = default;
  bool Stopping() const;
  void Notify(int32_t event, const tagEXPORT_NOTIFY_INFO& info);
  // The photo's decoded original (24-bit, full size); null when it cannot be had.
  CImageData* FullSizeImage(CMediaInfo* photo, CImageIOTools* tools);
  // Writes the original as a copy or re-encoded; false with the reason.
  bool WriteOriginal(CMediaInfo* photo, CImageIOTools* tools, int32_t number, int32_t resultCounter,
                     std::wstring* outPath, PhotoFrameInfo* info, std::string* reason);
  // Saves a bitmap at the request's size and quality under a fresh name; false with the reason.
  bool SaveResult(CImageIOTools* tools, CImageData* image, const std::wstring& sourcePath, int32_t number,
                  int32_t resultCounter, std::wstring* outPath, SIZE* saved, std::string* reason);
  // Moves a finished temporary file to a free export name of the photo; false with the reason.
  bool PlaceFile(const std::wstring& temp, const std::wstring& folder, const std::wstring& sourcePath,
                 int32_t number, int32_t resultCounter, std::wstring* outPath, std::string* reason);
  std::wstring TempName(const std::wstring& folder);
  bool SameFolder(CMediaInfo* photo) const;

  ExportServices m_services;
  CCompareFileSetMgr* m_sets;  // uncounted: the manager owns both
  ExportRequest m_request;
  std::vector<CAppAutoPtr<CMediaInfo>> m_queue;
  std::atomic<int32_t> m_cancel{0};
  int32_t m_resultIndex = -1;
  CAppLock m_progressLock;
  int32_t m_progressIndex = 0;
  std::wstring m_progressPath;
  uint32_t m_tempCounter = 0;
  ExportStatistics m_stats;
};

}  // namespace MyApp
