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
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/edit/EditProcessorMgr.h"
#include "app/export/CompareFileSetMgr.h"
#include "app/framework/AppEvents.h"
#include "foundation/AppEventServBase.h"
#include "foundation/AppLock.h"
#include "foundation/MyOperationQueue.h"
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
  bool unreadable = false;  // the photo could not be decoded whole: a failure, nothing written
  std::vector<std::wstring> written;
  std::string failure;  // the first reason a result was not written
  std::string warning;  // written, but an effect could not be applied (an engine step failed)
  int64_t milliseconds = 0;
};

// What the processor needs of the program.
struct ExportServices {
  CEditProcessorMgr* edit = nullptr;  // uncounted
  std::function<bool()> isExiting;
  // 20000081-20000085 are posted here and delivered on its thread (null: nobody is told).
  CAppEventServBase* centre = nullptr;  // uncounted
  // Where the asynchronous export runs (null: only the synchronous one can).
  CMyOperationQueue* queue = nullptr;  // uncounted
  std::function<void(const ExportPhotoOutcome& outcome)> photoDone;
  // True while face detection may still change a photo's status.
  std::function<bool()> detectionRunning;
  // Waits at most `timeout` for the photo's face detection to move on, waking as soon as it does
  // (null: the run sleeps that long between looks at the photo's status).
  std::function<void(CMediaInfo* photo, std::chrono::milliseconds timeout)> awaitDetection;
  // The engine's working image detection made of the photo's decoded image, if it was kept (one
  // reference for the caller, who takes it away); null otherwise.
  std::function<CYUVImageData*(CMediaInfo* photo)> takeWorkingImage;
  // Why the photo could not be decoded when detection tried and failed (the codec's reason); empty
  // when it was decoded or not tried. Such a photo is a failure: nothing of it is written.
  std::function<std::string(CMediaInfo* photo)> readFailure;
  std::wstring software;  // the Exif Software text of written files
  // True for a photo whose decoded images and automatic skin mask stay once its export is done (the
  // photo the edit screen shows, whose result Save as and the next edit still use); null: none.
  std::function<bool(CMediaInfo* photo)> keepImages;
  // Where sample photos' results go when each result goes to its photo's own folder (empty: the
  // user's Pictures folder).
  std::function<std::wstring()> picturesFolder;
  // A retouched result is saved on a thread of its own beside what follows (the next photo's
  // retouch); its events and the photo's end then come after the next photo's start. For a run that
  // no page follows.
  bool saveBesideNext = false;
  // Called on the save's thread once the photo's last result is saved (or failed) and the photo's
  // decoded picture let go with it, before the photo's end is told (null: nobody is told).
  std::function<void(int32_t number)> picturesReleased;
  // True for a photo whose decoded picture was let go once its faces were found: its retouched
  // result is saved from the file, decoded again strip by strip as the encoder takes the rows, when
  // nothing else of the photo needs its picture (null: none).
  std::function<bool(CMediaInfo* photo)> savesFromFile;
};

// StartExport's and SyncExport's answer while an export runs.
constexpr int32_t kExportBusy = 1;

class CExportProcessor final : public CUnknownObject<IUnknown> {
 public:
  // A page's callback of 20000081-20000085, called on the centre's thread.
  struct tagNotifyCallback {
    IUnknown* object;  // one reference held while registered
    void (*function)(IUnknown* object, int32_t event, uint32_t wparam, uint32_t lparam,
                     CAppEventParam* param);
    int32_t id;
    bool operator==(const tagNotifyCallback& o) const {
      return object == o.object && function == o.function && id == o.id;
    }
  };

  CExportProcessor(ExportServices services, CCompareFileSetMgr* sets);
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // Queues the export on the operation queue and returns at once: 0, or kExportBusy (nothing
  // changed) while a run is queued or under way.
  int32_t StartExport(const ExportRequest& request);
  // Runs the export on the calling thread: 0, or kExportBusy while another run is under way.
  int32_t SyncExport(const ExportRequest& request);
  // Sets the cancel flag (safe from a signal handler); the run stops at its next check.
  void SetCancelFlag() { m_cancel.store(1); }
  // Lets the photo under way finish, then ends the run as cancelled (safe from a signal handler).
  void StopAfterPhoto() { m_stopAfterPhoto.store(1); }
  // Sets the cancel flag and, when an export task is queued or running, waits for its end.
  void Cancel();
  int32_t IsCancelled() const { return m_cancel.load(); }
  bool Running() const { return m_operationId.load() != -1; }

  // The forwarding of 20000081-20000085 from the centre to the callbacks.
  void RegisterEvents(int32_t flag);
  HRESULT AddNotifyCallback(const tagNotifyCallback* callback);
  HRESULT RemoveNotifyCallback(const tagNotifyCallback* callback);
  // Ends the forwarding and releases every callback; empties the photo queue.
  void Stop();
  const ExportStatistics& Statistics() const { return m_stats; }
  int32_t GetCurrentResult(std::wstring* path);

  HRESULT ExportProc();
  HRESULT DoExport(CMediaInfo* photo, int32_t number, ExportPhotoOutcome* outcome);

 private:
  ~CExportProcessor() override;
  // Stores the request and fills the photo queue; false when nothing is to run.
  bool Prepare(const ExportRequest& request, bool keepOnlyEdited);
  HRESULT OnBeginOneFile(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  HRESULT OnFinishOneStyle(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  HRESULT OnFinishOneFile(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  HRESULT OnFailOneFile(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  HRESULT OnFinishExport(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  void DispatchEvent(int32_t event, uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  bool Stopping() const;
  // Stopping, or asked to stop once the photo under way is done (checked between photos only); a
  // stop for the latter becomes a cancel.
  bool StoppingBeforePhoto();
  void Notify(int32_t event, const tagEXPORT_NOTIFY_INFO& info);
  // The photo's decoded original (24-bit, full size); null when it cannot be had.
  CImageData* FullSizeImage(CMediaInfo* photo, CImageIOTools* tools);
  // Writes the original as a copy or re-encoded; false with the reason.
  bool WriteOriginal(CMediaInfo* photo, CImageIOTools* tools, int32_t number, int32_t resultCounter,
                     std::wstring* outPath, PhotoFrameInfo* info, std::string* reason);
  // Saves a bitmap at the request's size and quality through the temporary file `temp` under a
  // fresh name; false with the reason.
  // With `placeAfter` valid, the file takes its name only once that is ready (the save before it
  // has taken its own).
  bool SaveResult(CImageIOTools* tools, CImageData* image, const std::wstring& temp,
                  const std::wstring& sourcePath, int32_t number, int32_t resultCounter,
                  std::wstring* outPath, SIZE* saved, std::string* reason,
                  const std::shared_future<void>& placeAfter = {});

  // One photo of a run: what it gave so far. A photo whose last result is still being saved ends
  // when that save does, beside the next photo's retouch.
  struct PhotoWork {
    CAppAutoPtr<CMediaInfo> photo;
    ExportPhotoOutcome outcome;
    HRESULT status = E_FAIL;  // the outcome of its last result so far
    bool reachedEnd = false;  // every planned result was treated
    int32_t endIndex = 0;     // the result index after its last result
    std::chrono::steady_clock::time_point start, processed, saved;
  };
  // The one save that runs on a thread of its own while the export goes on.
  struct PendingSave {
    std::thread job;
    PhotoWork* work = nullptr;         // the photo the result belongs to
    std::unique_ptr<PhotoWork> owned;  // that photo, once everything else of it is done
    CAppAutoPtr<CResultMediaInfo> result;
    CAppAutoPtr<CImageData> image;
    PendingTakeBack takeBack;  // the engine's changes, written into `image` before it is saved
    CAppAutoPtr<CYUVImageData>
        engineResult;          // without `image`: written into the photo's rows as they are decoded again
    bool lastOfPhoto = false;  // `image` is the photo's own decoded picture: nothing else holds it
    std::shared_future<void> before;  // the save started before this one has ended
    std::promise<void> ended;
    std::wstring planned, temp, output;
    int32_t resultIndex = 0;
    bool written = false;
    SIZE saved{};
    std::string why;
  };
  // Starts the save of a retouched result (after the one running has ended).
  void StartSave(CResultMediaInfo* result, CImageData* image, const std::wstring& sourcePath, int32_t number,
                 int32_t resultCounter, const std::wstring& planned, PendingTakeBack takeBack = nullptr,
                 CYUVImageData* engineResult = nullptr);
  // The save of an engine result into the photo's rows decoded again from its file; false with the
  // reason.
  bool SaveFromFile(CImageIOTools* tools, CYUVImageData* engineResult, const std::wstring& temp,
                    const std::wstring& sourcePath, int32_t number, int32_t resultCounter,
                    std::wstring* outPath, SIZE* saved, std::string* reason,
                    const std::shared_future<void>& placeAfter);
  // True when the photo's one result may be retouched without its decoded picture and saved from
  // its file.
  bool SavedFromFile(CMediaInfo* photo, const ResultList& results, CEditOperation* op) const;
  // Waits for the running saves, if any, and tells their outcomes (and their photos' ends, when due)
  // in the order they were started.
  void FinishSave();
  // The same for the oldest running save only.
  void FinishOldestSave();
  // A retouched result's outcome: counted, recorded and told.
  void RecordResult(PhotoWork* work, CResultMediaInfo* result, bool written, const std::wstring& output,
                    SIZE saved, const std::string& why, const std::wstring& planned, int32_t resultIndex);
  // The photo's end: its status, the photo-done event and the caller's callback.
  void EndPhoto(std::unique_ptr<PhotoWork> work);
  // Moves a finished temporary file to a free export name of the photo; false with the reason.
  bool PlaceFile(const std::wstring& temp, const std::wstring& folder, const std::wstring& sourcePath,
                 int32_t number, int32_t resultCounter, std::wstring* outPath, std::string* reason);
  // A new temporary file's name in the folder, ".lmx-export-PID-RANDOM.ext": nobody can guess it,
  // and the process id lets a later run tell a dead run's leftover. The first name of a run in a
  // folder also clears that folder of the leftovers of runs whose process is gone.
  std::wstring TempName(const std::wstring& folder);
  // Removes the temporary files that killed runs (their process is gone) left in a folder.
  static void RemoveExportLeftovers(const std::wstring& folder);
  // The folder the photo's results go to: the request's destination, or with the to-source-folder
  // option the photo's own folder (the Pictures folder for a sample photo).
  std::wstring TargetFolder(CMediaInfo* photo) const;
  // True when the photo's results go to the folder it lies in: its original is then the photo itself.
  bool SameFolder(CMediaInfo* photo) const;

  ExportServices m_services;
  CCompareFileSetMgr* m_sets;  // uncounted: the manager owns both
  ExportRequest m_request;
  std::vector<CAppAutoPtr<CMediaInfo>> m_queue;
  std::vector<tagNotifyCallback> m_callbacks;  // the centre's thread only
  std::mutex m_runLock;                        // held for a whole run
  std::atomic<int32_t> m_operationId{-1};
  std::atomic<int32_t> m_cancel{0};
  std::atomic<int32_t> m_stopAfterPhoto{0};
  int32_t m_resultIndex = -1;
  CAppLock m_progressLock;
  int32_t m_progressIndex = 0;
  std::wstring m_progressPath;
  std::set<std::wstring> m_sweptFolders;  // folders of this run cleared of dead runs' leftovers
  std::vector<std::wstring> m_runTemps;   // every temporary name this run handed out
  ExportStatistics m_stats;
  PhotoWork* m_work = nullptr;                       // the photo being exported
  std::deque<std::unique_ptr<PendingSave>> m_saves;  // oldest first
};

}  // namespace MyApp
