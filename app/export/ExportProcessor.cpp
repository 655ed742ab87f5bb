/*
 * Carries out an export: photo by photo it waits for face detection, has the planned results
 * retouched, and writes each new picture to a temporary file that is then linked under a free
 * name. StartExport hands the run to the task queue and SyncExport does it on the calling thread;
 * both go through Prepare, which fixes request and queue, and then ExportProc. DoExport treats one
 * photo and either saves in place or passes pictures to save threads that work beside the next
 * retouch. Outcomes are still recorded on the run's own thread, in the order the saves were
 * started, and posted as events, which the handlers here pass on to the registered callbacks.
 * m_work names the photo in hand, and m_runLock is held for the whole run.
 */
#include "app/export/ExportProcessor.h"

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <thread>

#include "app/edit/KarvexEngine.h"
#include "app/export/ExportFilePath.h"
#include "app/library/LibraryServices.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/MyThreadTaskBase.h"
#include "foundation/PathUtils.h"
#include "foundation/StepTimes.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace MyApp {

namespace {

// The pause between two looks at a state that another thread changes; a stop request is looked at
// again after each pause too, so a longer one makes stopping slower.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// Bounds the search for a free name in PlaceFile when other programs keep taking the name just
// chosen.
constexpr int32_t kMaxPlaceAttempts = 1000;
// Each waiting save holds a full-size picture or an engine result, so this limits the memory in
// use as well as the threads.
constexpr size_t kSavesAtOnce = 2;
constexpr int32_t kSaveStripRows = 64;  // a photo saved from its file: rows decoded and encoded at a time

std::string Utf8(const std::wstring& w) {
  return plat::WideToUtf8(w);
}

// Compares without regard to case, character by character: ".JPG" equals ".jpg", but ".jpeg" does
// not, as the lengths differ.
bool SameText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}

// The extension with its dot, or an empty text. A dot before the last slash belongs to a folder:
// "/a.b/photo" has its dot at 2 and its slash at 4, so it has no extension.
std::wstring Extension(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return L"";
  return path.substr(dot);
}

// The result ends with a slash, so a file name can be appended directly; a bare file name gives
// "./".
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? L"./" : path.substr(0, slash + 1);
}

// 0 stands for an empty file and also for one that cannot be read; the error code overload keeps a
// vanished file from throwing.
uint64_t SizeOf(const std::wstring& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(Utf8(path), ec);
  return ec ? 0 : size;
}

// Ticks of the file system clock, whose epoch and unit depend on the library: compare the value
// only with others made in the same way. 0 when the time cannot be read.
int64_t ModifyTimeOf(const std::wstring& path) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(Utf8(path), ec);
  return ec ? 0 : static_cast<int64_t>(t.time_since_epoch().count());
}

// The asynchronous export: one pool task for the whole run.
class CExportThreadTask final : public CMyThreadTaskBase {
 public:
  explicit CExportThreadTask(CExportProcessor* processor)
      : CMyThreadTaskBase(static_cast<uint32_t>(TASK_ID_EXPORT), 0, 0, nullptr, true),
        m_processor(processor) {}
  // ExportProc looks at the processor's flag, not at the task's, so the flag must be set here for
  // a cancelled task to end its loop.
  void Cancel(int32_t flag, int32_t reserved) override {
    m_processor->SetCancelFlag();
    CMyThreadTaskBase::Cancel(flag, reserved);
  }
  HRESULT Run() override { return m_processor->ExportProc(); }

 private:
  // A counted reference: the processor stays alive while the task exists, even if its owner lets
  // go of it during the run.
  CAppAutoPtr<CExportProcessor> m_processor;
};

}  // namespace

CExportProcessor::CExportProcessor(ExportServices services, CCompareFileSetMgr* sets)
    : m_services(std::move(services)), m_sets(sets) {}

// A std::thread destroyed while joinable ends the program, and the save threads use this object,
// so they are joined first. Their outcomes are no longer recorded or told.
CExportProcessor::~CExportProcessor() {
  for (auto& save : m_saves)
    if (save->job.joinable()) save->job.join();
  for (const auto& c : m_callbacks) c.object->Release();
}

// The flag goes up before the wait, else the wait would last for the whole export. An id of -1
// means that no queued run exists; a synchronous run is told to stop but not waited for. The flag
// stays set until the next Prepare.
void CExportProcessor::Cancel() {
  m_cancel.store(1);
  const int32_t id = m_operationId.load();
  if (id != -1 && m_services.queue) m_services.queue->WaitOperation(id);
}

void CExportProcessor::RegisterEvents(int32_t flag) {
  using Handler = HRESULT (CExportProcessor::*)(uint32_t, uint32_t, CAppEventParam*);
  const std::pair<int32_t, Handler> table[] = {
      {MSGWND_EVENT_BEGIN_EXPORT_ONEFILE, &CExportProcessor::OnBeginOneFile},
      {MSGWND_EVENT_FINISH_EXPORT_ONEFILE, &CExportProcessor::OnFinishOneFile},
      {MSGWND_EVENT_FINISH_EXPORT, &CExportProcessor::OnFinishExport},
      {MSGWND_EVENT_FINISH_EXPORT_ONESTYLE, &CExportProcessor::OnFinishOneStyle},
      {MSGWND_EVENT_FAIL_EXPORT_ONEFILE, &CExportProcessor::OnFailOneFile},
  };
  RegisterEventTable(m_services.centre, this, table, flag);
}

HRESULT CExportProcessor::AddNotifyCallback(const tagNotifyCallback* callback) {
  return AddHeldCallback(m_callbacks, callback);
}

HRESULT CExportProcessor::RemoveNotifyCallback(const tagNotifyCallback* callback) {
  return RemoveHeldCallback(m_callbacks, callback);
}

// The handlers go first, so that no further event reaches the callbacks. The list is swapped into
// a local one before the releases, because releasing an object may lead back into this one and
// change m_callbacks. A run must have ended before this: ExportProc indexes m_queue by a count
// taken at its start.
void CExportProcessor::Stop() {
  RegisterEvents(0);
  std::vector<tagNotifyCallback> callbacks;
  callbacks.swap(m_callbacks);
  for (const auto& c : callbacks) c.object->Release();
  m_queue.clear();
}

void CExportProcessor::DispatchEvent(int32_t event, uint32_t wparam, uint32_t lparam, CAppEventParam* param) {
  // A copy with references held: a callback may add or remove callbacks while it is called.
  std::vector<CAppAutoPtr<IUnknown>> held;
  std::vector<tagNotifyCallback> snapshot;
  for (const auto& c : m_callbacks) {
    held.emplace_back(c.object);
    snapshot.push_back(c);
  }
  // Goes over the snapshot, so a callback that an earlier one removes is still called this time,
  // and one that is added is first called for the next event.
  for (const auto& c : snapshot)
    if (c.id == event) c.function(c.object, event, wparam, lparam, param);
}

HRESULT CExportProcessor::OnBeginOneFile(uint32_t wparam, uint32_t lparam, CAppEventParam* param) {
  DispatchEvent(MSGWND_EVENT_BEGIN_EXPORT_ONEFILE, wparam, lparam, param);
  return E_FAIL;  // later observers of the event are told too
}

HRESULT CExportProcessor::OnFinishOneStyle(uint32_t wparam, uint32_t lparam, CAppEventParam* param) {
  DispatchEvent(MSGWND_EVENT_FINISH_EXPORT_ONESTYLE, wparam, lparam, param);
  return E_FAIL;
}

HRESULT CExportProcessor::OnFinishOneFile(uint32_t wparam, uint32_t lparam, CAppEventParam* param) {
  DispatchEvent(MSGWND_EVENT_FINISH_EXPORT_ONEFILE, wparam, lparam, param);
  return E_FAIL;
}

HRESULT CExportProcessor::OnFailOneFile(uint32_t wparam, uint32_t lparam, CAppEventParam* param) {
  DispatchEvent(MSGWND_EVENT_FAIL_EXPORT_ONEFILE, wparam, lparam, param);
  return E_FAIL;
}

HRESULT CExportProcessor::OnFinishExport(uint32_t wparam, uint32_t lparam, CAppEventParam* param) {
  DispatchEvent(MSGWND_EVENT_FINISH_EXPORT, wparam, lparam, param);
  return E_FAIL;
}

// True for a cancelled run and also while the program exits, if that service is given. DoExport
// tests this between its steps, so it can give up in the middle of a photo.
bool CExportProcessor::Stopping() const {
  return m_cancel.load() != 0 || (m_services.isExiting && m_services.isExiting());
}

// Turns the milder request, to stop after the present photo, into a cancel. It is called only
// between photos and while waiting for detection; DoExport asks Stopping instead, so a photo
// already being treated is finished.
bool CExportProcessor::StoppingBeforePhoto() {
  if (m_stopAfterPhoto.load() != 0) m_cancel.store(1);
  return Stopping();
}

// The end of the export carries no parameter, so the info given with that event is ignored. The
// save threads do not call this; events come from the run's thread, which keeps them in order.
void CExportProcessor::Notify(int32_t event, const tagEXPORT_NOTIFY_INFO& info) {
  if (!m_services.centre) return;
  CAppAutoPtr<CAppEventParam> param;
  if (event != MSGWND_EVENT_FINISH_EXPORT) param = new CAppEventParam(info);
  m_services.centre->PostEvent(event, 0, 0, param.Get());
}

// Index and path are read under one lock so that they belong to the same result. The index counts
// results over the whole run, from 0; an original left in its own folder does not move it.
int32_t CExportProcessor::GetCurrentResult(std::wstring* path) {
  CAppAutoLock lock(m_progressLock);
  if (path) *path = m_progressPath;
  return m_progressIndex;
}

// Readies the state for a new run. An incomplete request is refused before anything changes;
// missing sets are noticed only after the old state was reset. Clearing both stop flags here is
// what allows a run after a cancelled one.
bool CExportProcessor::Prepare(const ExportRequest& request, bool keepOnlyEdited) {
  if (request.extension.empty() || (!request.toSourceFolder && request.destination.empty())) return false;
  const int32_t onlyEdited = m_request.onlyEdited;
  m_request = request;
  if (keepOnlyEdited) m_request.onlyEdited = onlyEdited;
  m_stats = ExportStatistics{};
  m_cancel.store(0);
  m_stopAfterPhoto.store(0);
  m_resultIndex = 0;
  {
    CAppAutoLock lock(m_progressLock);
    m_progressIndex = 0;
    m_progressPath.clear();
  }
  m_queue.clear();
  if (!m_sets || !m_sets->ExportSet() || !m_sets->ResultSet()) return false;
  m_stats.photos = m_sets->ExportSet()->GetCount();
  m_stats.plannedResults = m_sets->ResultSet()->GetTotalCount();
  // The queue holds its own references, so photos added to or taken out of the set later do not
  // change this run. A null entry ends the list.
  for (const auto& p : m_sets->ExportSet()->Photos()) {
    if (!p) break;
    m_queue.push_back(p);
  }
  return true;
}

// The return value only tells whether another run was in progress: 0 also comes back when Prepare
// refuses the request or when results fail. Those are found in the statistics, the events and
// photoDone.
int32_t CExportProcessor::SyncExport(const ExportRequest& request) {
  if (Running()) return kExportBusy;
  // The synchronous request keeps the only-edited flag as it was.
  if (Prepare(request, true)) ExportProc();
  return 0;
}

int32_t CExportProcessor::StartExport(const ExportRequest& request) {
  // A run in progress keeps its request and its queue.
  if (Running()) return kExportBusy;
  if (!Prepare(request, false) || !m_services.queue) return 0;
  CAppAutoPtr<CExportThreadTask> task(new CExportThreadTask(this));
  // Stored before the task can end, so that the end's reset to -1 is the last word.
  std::lock_guard<std::mutex> run(m_runLock);
  // ExportProc takes m_runLock before it touches the queue, so a task that starts at once waits
  // until its id is stored here. Without the lock a very short run could reset the id first and
  // leave a stale one behind.
  m_operationId.store(m_services.queue->AddOperation(task.Get(), false));
  return 0;
}

// The loop of a run. Each photo gets its own PhotoWork, which collects its outcome and lives until
// its last save is recorded; that may be while a later photo is already being retouched.
HRESULT CExportProcessor::ExportProc() {
  if (!m_services.centre) return E_FAIL;
  std::lock_guard<std::mutex> run(m_runLock);
  const auto start = std::chrono::steady_clock::now();
  const int32_t total = static_cast<int32_t>(m_queue.size());
  for (int32_t number = 0; number < total; ++number) {
    if (StoppingBeforePhoto()) break;
    CAppAutoPtr<CMediaInfo> photo = m_queue[static_cast<size_t>(number)];
    if (!photo) continue;
    auto work = std::make_unique<PhotoWork>();
    work->photo = photo;
    work->start = std::chrono::steady_clock::now();
    ExportPhotoOutcome& outcome = work->outcome;
    outcome.number = number;
    outcome.total = total;
    outcome.path = photo->GetPath();
    // Wait for the photo's face detection; once detection has ended a photo still waiting is skipped.
    int32_t status = photo->GetFaceDetectStatus();
    TimelineMark("ret-wait", number);
    // Ends when detection has settled this photo, when a stop is asked for, or when detection as a
    // whole no longer runs. Without the detectionRunning service it waits for the first two only.
    while ((status == kFaceStatusNone || status == kFaceStatusPlanned) && !StoppingBeforePhoto() &&
           (!m_services.detectionRunning || m_services.detectionRunning())) {
      if (m_services.awaitDetection)
        m_services.awaitDetection(photo.Get(), kPollInterval);
      else
        std::this_thread::sleep_for(kPollInterval);
      status = photo->GetFaceDetectStatus();
    }
    // Tests Stopping and not StoppingBeforePhoto: a request to stop after the photo that arrives
    // from here on still lets this one finish. A photo given up here is not reported through
    // photoDone.
    if (Stopping()) break;
    TimelineMark("ret-start", number);
    // From here DoExport and StartSave find the photo's record through m_work. DoExport also knows
    // a call from this loop by its outcome being the one inside m_work.
    m_work = work.get();
    // Read again because detection may have stored its result and stopped between the loop's last
    // look at the status and its question whether detection still runs; the old value would skip a
    // finished photo.
    status = photo->GetFaceDetectStatus();
    if (status == kFaceStatusStored) {
      // The two counters overlap: a photo with three faces counts in both photosWithFaces and
      // photosWithSeveralFaces.
      const int32_t faces = photo->GetFaceCount();
      if (faces > 0) ++m_stats.photosWithFaces;
      if (faces > 1) ++m_stats.photosWithSeveralFaces;
      outcome.faces = faces;
      DoExport(photo.Get(), number, &outcome);
    } else if (status == kFaceStatusFailed) {
      // -1 tells a failed detection from one that ran and found no face, which gives 0.
      outcome.faces = -1;
      const std::string why = m_services.readFailure ? m_services.readFailure(photo.Get()) : std::string();
      if (why.empty()) {
        DoExport(photo.Get(), number, &outcome);
      } else {
        // A file the decoder cannot read whole is not copied as a photo without faces.
        outcome.unreadable = true;
        outcome.failure = "cannot read: " + why;
      }
    } else {
      outcome.skipped = true;
      outcome.failure = "face detection did not run";
    }
    // Nothing of the photo stays decoded once it is done: a long run keeps only records. An
    // automatic skin mask is made again when needed; a painted one stays.
    m_work = nullptr;
    const bool keep = m_services.keepImages && m_services.keepImages(photo.Get());
    if (!keep) photo->ReleaseImages();
    // Takes over a working image of the detection that DoExport did not use, and the temporary
    // pointer lets it go at once. This is done for kept photos as well.
    if (m_services.takeWorkingImage)
      CAppAutoPtr<CYUVImageData>().Attach(m_services.takeWorkingImage(photo.Get()));
    if (!keep && photo->IsSkinMaskAuto()) {
      photo->SetSkinMaskStatus(kImageStatusNone);
      photo->ReleaseSkinMask();
    }
    work->processed = std::chrono::steady_clock::now();
    // If the newest pending save is this photo's, the record must outlive the loop step: the save
    // thread writes into it and RecordResult reads it. The save then owns it, and FinishOldestSave
    // ends the photo.
    if (!m_saves.empty() && m_saves.back()->work == work.get()) {
      m_saves.back()->owned = std::move(work);  // the photo ends with its last save, beside the next photo
    } else {
      // The saves still pending belong to earlier photos. They are ended first so that photos are
      // reported in order: if photo 5 fails while photo 4 is still being written, 4 is told before
      // 5.
      FinishSave();
      EndPhoto(std::move(work));
    }
  }
  FinishSave();
  // Every save has ended: a temporary file still there (a stopped run's) is not left behind.
  for (const std::wstring& temp : m_runTemps) plat::RemoveFile(temp);
  m_runTemps.clear();
  // Forgotten with the run, so that the next run sweeps its target folders again.
  m_sweptFolders.clear();
  // Reset before the finish event is posted, so an observer of that event no longer finds the id
  // of this run.
  m_operationId.store(-1);
  // Whole seconds, rounded down: a run of 59.9 seconds gives 59.
  m_stats.elapsedSeconds = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
  // A cancelled run posts no finish event, and that includes one stopped after a photo, because
  // StoppingBeforePhoto sets the same flag.
  if (!m_cancel.load()) Notify(MSGWND_EVENT_FINISH_EXPORT, tagEXPORT_NOTIFY_INFO{});
  return S_OK;
}

// Closes a photo's record; it must follow the recording of its last save, since RecordResult sets
// the status read here. Without reachedEnd (the photo was stopped or refused early) no finish
// event is posted and the photo is not marked as exported.
void CExportProcessor::EndPhoto(std::unique_ptr<PhotoWork> work) {
  ExportPhotoOutcome& outcome = work->outcome;
  if (work->reachedEnd) outcome.status = work->status;
  // A photo that is not written says why.
  if (outcome.status != S_OK && outcome.failure.empty())
    outcome.failure = Stopping() ? "the run was stopped before it was written" : "no result was written";
  if (work->reachedEnd) {
    // endIndex lies one past the photo's last result, and the event names the last one: results 4
    // and 5 leave endIndex at 6, so 5 is sent.
    if (work->status == S_OK) {
      work->photo->SetExported(1);
      Notify(
          MSGWND_EVENT_FINISH_EXPORT_ONEFILE,
          tagEXPORT_NOTIFY_INFO{outcome.path, outcome.path, work->endIndex > 0 ? work->endIndex - 1 : 0, ""});
    }
  }
  // A save may end after the rest of the photo's work or before it, and the later time counts.
  // Without a save thread, saved keeps its early starting value and processed wins.
  outcome.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::max(work->processed, work->saved) - work->start)
                             .count();
  if (m_services.photoDone) m_services.photoDone(outcome);
}

void CExportProcessor::StartSave(CResultMediaInfo* result, CImageData* image, const std::wstring& sourcePath,
                                 int32_t number, int32_t resultCounter, const std::wstring& planned,
                                 PendingTakeBack takeBack, CYUVImageData* engineResult) {
  // Two saves may run at once (the encoding of a quick photo's result need not wait for the last
  // one's); their files take their names, and their outcomes are told, in order.
  TimelineMark("ret-end", number);
  while (m_saves.size() >= kSavesAtOnce) FinishOldestSave();
  TimelineMark("ret-saveslot", number);
  auto save = std::make_unique<PendingSave>();
  // Links this save to the one before it, which it waits for before taking a file name. A promise
  // gives out its future once, which is enough here as a save has one direct successor. An empty
  // list means that the earlier ones were already joined.
  if (!m_saves.empty()) save->before = m_saves.back()->ended.get_future().share();
  save->work = m_work;
  save->result = result;
  save->image = image;
  save->lastOfPhoto = static_cast<bool>(takeBack) || engineResult;
  save->takeBack = std::move(takeBack);
  save->engineResult = engineResult;
  save->planned = planned;
  // Copied now, because the run has moved m_resultIndex on by the time the outcome is recorded.
  save->resultIndex = m_resultIndex;
  // Made here on the run's thread: TempName changes m_runTemps and m_sweptFolders, which have no
  // lock.
  save->temp = TempName(TargetFolder(m_work->photo.Get()));
  // The raw pointer stays good when the unique_ptr moves into the list, as the object itself does
  // not move. The thread is joined before the object is destroyed.
  PendingSave* job = save.get();
  save->job = std::thread([this, job, sourcePath, number, resultCounter] {
    // The retouch's changes are taken into the picture here, beside the engine's next run.
    TimelineMark("save-start", number);
    // Without a takeBack the picture is already complete. With one, the changes are merged into it
    // first, and a failed merge means that nothing is written.
    const bool merged = !job->takeBack || job->takeBack();
    job->takeBack = nullptr;  // the engine's result is let go at once
    CAppAutoPtr<CImageIOTools> tools(new CImageIOTools());
    if (job->engineResult)
      job->written = SaveFromFile(tools.Get(), job->engineResult.Get(), job->temp, sourcePath, number,
                                  resultCounter, &job->output, &job->saved, &job->why, job->before);
    else if (merged)
      job->written = SaveResult(tools.Get(), job->image.Get(), job->temp, sourcePath, number, resultCounter,
                                &job->output, &job->saved, &job->why, job->before);
    else
      job->why = "the retouch gave no picture";
    job->engineResult = nullptr;
    // A save that failed never reached its own wait, so it waits here. That way its end also means
    // that all saves before it have ended, and the order holds for the next one.
    if (job->before.valid()) job->before.wait();
    job->image = nullptr;  // the retouched picture is let go as soon as it is written
    job->work->saved = std::chrono::steady_clock::now();
    TimelineMark("save-end", number);
    if (job->lastOfPhoto && m_services.picturesReleased) m_services.picturesReleased(number);
    // Comes last: it lets the next save choose its file name, so this one's file must be in place
    // and its times stored.
    job->ended.set_value();
  });
  m_saves.push_back(std::move(save));
}

void CExportProcessor::FinishSave() {
  while (!m_saves.empty()) FinishOldestSave();
}

// Joining first makes the fields written by the save thread readable without a lock. Recording on
// the calling thread likewise spares one for m_stats. Only a photo's last save carries the owned
// record, so the photo ends after all its results.
void CExportProcessor::FinishOldestSave() {
  if (m_saves.empty()) return;
  std::unique_ptr<PendingSave> save = std::move(m_saves.front());
  m_saves.pop_front();
  save->job.join();
  RecordResult(save->work, save->result.Get(), save->written, save->output, save->saved, save->why,
               save->planned, save->resultIndex);
  if (save->owned) EndPhoto(std::move(save->owned));
}

// Books one result as written or failed. The status follows the result recorded last, while the
// failure text keeps the first reason.
void CExportProcessor::RecordResult(PhotoWork* work, CResultMediaInfo* result, bool written,
                                    const std::wstring& output, SIZE saved, const std::string& why,
                                    const std::wstring& planned, int32_t resultIndex) {
  const std::wstring& path = work->outcome.path;
  if (!written) {
    work->status = E_FAIL;
    if (work->outcome.failure.empty()) work->outcome.failure = why;
    Notify(MSGWND_EVENT_FAIL_EXPORT_ONEFILE, tagEXPORT_NOTIFY_INFO{path, planned, resultIndex, why});
    return;
  }
  work->status = S_OK;
  const uint64_t size = SizeOf(output);
  m_stats.bytesWritten += size;
  ++m_stats.resultsWritten;
  // Each result adds to at most one of these counters: spots only, custom style, or a named style
  // by its action id. A result whose style is missing or has no name counts in resultsWritten
  // alone.
  if (result->IsSpotsOnly()) {
    ++m_stats.spotsOnlyResults;
  } else if (CStyleResource* style = result->GetStyle(); style && !style->GetName().empty()) {
    if (SameText(style->GetName(), kCustomStyleMarker)) {
      ++m_stats.customStyleResults;
    } else {
      auto& counters = m_stats.perStyle[style->GetActionId()];
      (result->IsOwnStyle() ? counters.first : counters.second)++;
    }
  }
  const PhotoFrameInfo info{saved.cx, saved.cy, 0, 0, 0};
  result->SetExportedFile(output, size, ModifyTimeOf(output), &info);
  work->outcome.written.push_back(output);
  Notify(MSGWND_EVENT_FINISH_EXPORT_ONESTYLE, tagEXPORT_NOTIFY_INFO{path, output, resultIndex, ""});
}

// The destination comes back as it was given, perhaps without a closing slash; the other folders
// end with one unless the pictures folder is unknown. Callers that append a name therefore add the
// slash themselves.
std::wstring CExportProcessor::TargetFolder(CMediaInfo* photo) const {
  if (!m_request.toSourceFolder || !photo) return m_request.destination;
  // A sample photo's folder belongs to the program: its results go to the user's pictures.
  if (photo->GetSetKind() == kSetKindSample) {
    std::wstring pictures = m_services.picturesFolder ? m_services.picturesFolder() : GetMyPicturesFolder();
    if (!pictures.empty() && pictures.back() != L'/') pictures += L'/';
    return pictures;
  }
  return FolderOf(photo->GetPath());
}

// When results go to the source folder this is true for every photo but a sample, and DoExport
// then records an original as the photo itself instead of writing a copy. Only the texts are
// compared, so a folder reached through a link counts as another one.
bool CExportProcessor::SameFolder(CMediaInfo* photo) const {
  std::wstring dest = TargetFolder(photo);
  if (!dest.empty() && dest.back() != L'/') dest += L'/';
  return SameText(dest, FolderOf(photo->GetPath()));
}

// Returns a picture with a reference that the caller must let go, or null when the file cannot be
// decoded or the run stops. A picture still being loaded elsewhere is waited for, which saves
// decoding it twice.
CImageData* CExportProcessor::FullSizeImage(CMediaInfo* photo, CImageIOTools* tools) {
  while (photo->GetOrgImageStatus() == kImageStatusLoading && !Stopping())
    std::this_thread::sleep_for(kPollInterval);
  CImageData* image = nullptr;
  if (photo->GetOrgImageStatus() == kImageStatusReady && photo->GetOrgImage(&image) && image) {
    // The edit screen's picture has its sides made even: a photo of odd width or height is decoded
    // again, so that its results keep its own size.
    SIZE held{};
    image->GetSize(&held);
    ImageFileInfo file{};
    // The held picture is good enough when the file's size cannot be read or is the same. A file
    // 4001 pixels wide differs from its even-sided copy and is decoded again.
    if (!tools->ReadExifInfo(photo->GetPath().c_str(), &file) || file.width <= 0 ||
        (file.width == held.cx && file.height == held.cy))
      return image;
    image->Release();
    image = nullptr;
  }
  if (Stopping()) return nullptr;
  // At the file's own size: the output keeps the photo's width and height.
  StepTimer timer(Step::Decode);
  if (!tools->LoadImage(photo->GetPath().c_str(), &image, 0, CodecPixelBgr24)) return nullptr;
  return image;
}

namespace {

constexpr const wchar_t* kExportTempPrefix = L".lmx-export-";

// The process that made an export temporary ".lmx-export-PID-REST"; 0 for any other name.
int64_t ExportTempOwner(const std::wstring& name) {
  const std::wstring prefix = kExportTempPrefix;
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  const size_t dash = name.find(L'-', prefix.size());
  // The number must have 1 to 10 digits, which also keeps the sum below far from overflowing.
  // ".lmx-export-4321-ab.jpg" gives 4321; ".lmx-export--ab.jpg" gives 0.
  if (dash == std::wstring::npos || dash == prefix.size() || dash - prefix.size() > 10) return 0;
  int64_t pid = 0;
  for (size_t i = prefix.size(); i < dash; ++i) {
    if (name[i] < L'0' || name[i] > L'9') return 0;
    pid = pid * 10 + (name[i] - L'0');
  }
  return pid;
}

}  // namespace

void CExportProcessor::RemoveExportLeftovers(const std::wstring& folder) {
  std::wstring f = folder;
  if (!f.empty() && f.back() != L'/') f += L'/';
  const int64_t self = plat::CurrentProcessId();
  for (const std::wstring& name : plat::FolderEntries(folder)) {
    const int64_t owner = ExportTempOwner(name);
    // Files of this process or of one still running may be in use and stay. If another program has
    // since been given the old process id, the leftover stays until a later sweep.
    if (owner <= 0 || owner == self || plat::ProcessExists(owner)) continue;
    if (plat::IsRegularFile(f + name)) plat::RemoveFile(f + name);
  }
}

// The temporary file lies in the target folder because PlaceFile makes a hard link, which cannot
// cross file systems. The random part keeps the names of saves in this process apart.
std::wstring CExportProcessor::TempName(const std::wstring& folder) {
  std::wstring f = folder;
  if (!f.empty() && f.back() != L'/') f += L'/';
  // insert reports a new entry only once, so a folder is swept on its first use in a run. The
  // slash was added before, so "/out" and "/out/" are the same entry.
  if (m_sweptFolders.insert(f).second) RemoveExportLeftovers(f);
  std::wstring name = f + kExportTempPrefix + std::to_wstring(plat::CurrentProcessId()) + L"-" +
                      plat::RandomNameToken() + m_request.extension;
  // Noted before the file exists, so that ExportProc can remove it at the end whatever way the
  // save fails.
  m_runTemps.push_back(name);
  return name;
}

// Gives a finished temporary file its final name. The name is chosen anew on each attempt, since
// another program may take it between the choice and the link. The temporary name is gone on
// success and on failure alike.
bool CExportProcessor::PlaceFile(const std::wstring& temp, const std::wstring& folder,
                                 const std::wstring& sourcePath, int32_t number, int32_t resultCounter,
                                 std::wstring* outPath, std::string* reason) {
  for (int32_t attempt = 0; attempt < kMaxPlaceAttempts; ++attempt) {
    std::wstring target;
    if (!MakeExportFilePath(folder, sourcePath, m_request.renameRule, m_request.extension, number,
                            resultCounter, &target)) {
      *reason = "no free name for it in " + Utf8(folder);
      break;
    }
    // link() fails when the name exists: a file that appeared since the name was chosen stays.
    bool exists = false;
    if (plat::LinkFileNoReplace(temp, target, &exists)) {
      // After the link the file has two names; removing this one leaves the contents under the
      // target name.
      plat::RemoveFile(temp);
      *outPath = target;
      return true;
    }
    // Any failure other than a taken name, such as a folder without write permission, would meet
    // the next name too, so the search ends.
    if (!exists) {
      *reason = "cannot create " + Utf8(target) + ": " + plat::FileErrorText(plat::LastFileError());
      break;
    }
  }
  if (reason->empty())
    *reason = "no free name for it in " + Utf8(folder) + " (every one tried was taken meanwhile)";
  plat::RemoveFile(temp);
  return false;
}

bool CExportProcessor::SaveResult(CImageIOTools* tools, CImageData* image, const std::wstring& temp,
                                  const std::wstring& sourcePath, int32_t number, int32_t resultCounter,
                                  std::wstring* outPath, SIZE* saved, std::string* reason,
                                  const std::shared_future<void>& placeAfter) {
  const std::wstring folder = FolderOf(temp);  // the temporary file lies in the target folder
  // A width and height of 0 stand for an export without resizing, as the tests in SavedFromFile
  // and WriteOriginal show.
  const SIZE box{static_cast<int32_t>(m_request.resizeWidth), static_cast<int32_t>(m_request.resizeHeight)};
  // The facade's save writes whole or not at all.
  BOOL written = 0;
  {
    StepTimer timer(Step::Encode);
    written = tools->SaveImageFile(image, box, temp.c_str(), saved, m_request.quality, CodecPixelBgr24,
                                   sourcePath.c_str(), m_services.software.c_str());
  }
  if (!written) {
    *reason = "cannot save in " + Utf8(folder) + " (disk full or not writable?)";
    plat::RemoveFile(temp);
    return false;
  }
  // The encoding above runs beside other saves; only the naming waits its turn. Otherwise a small
  // picture finished early could take the free name meant for the result before it. A direct save
  // passes no future and goes on at once.
  if (placeAfter.valid()) placeAfter.wait();
  StepTimer timer(Step::Write);
  return PlaceFile(temp, folder, sourcePath, number, resultCounter, outPath, reason);
}

// Writes a retouched photo without holding it whole: the source is decoded a strip at a time, the
// rows that the engine changed are put into the strip, and the strip is encoded. engineResult must
// stay alive through the call, as the strip function reads it through a plain pointer.
bool CExportProcessor::SaveFromFile(CImageIOTools* tools, CYUVImageData* engineResult,
                                    const std::wstring& temp, const std::wstring& sourcePath, int32_t number,
                                    int32_t resultCounter, std::wstring* outPath, SIZE* saved,
                                    std::string* reason, const std::shared_future<void>& placeAfter) {
  const std::wstring folder = FolderOf(temp);
  const KVX_Image* after = engineResult->Image();
  CImageIOTools::Recode recode = CImageIOTools::Recode::Refused;
  {
    StepTimer timer(Step::Encode);
    recode = tools->RecodeImageStrips(
        sourcePath.c_str(), temp.c_str(), m_request.quality, kSaveStripRows,
        [after](int32_t top, CodecImage* strip) { return TakeChangedRowsIntoStrip(after, top, strip); },
        m_services.software.c_str(), saved);
  }
  if (recode == CImageIOTools::Recode::Refused) {
    // The file changed under the run (another format, turned): the whole picture's road.
    CAppAutoPtr<CImageData> image;
    CImageData* raw = nullptr;
    {
      StepTimer timer(Step::Decode);
      if (tools->LoadImage(sourcePath.c_str(), &raw, 0, CodecPixelBgr24)) image.Attach(raw);
    }
    if (!image) {
      *reason = "cannot read the photo";
      return false;
    }
    if (!TakeChangedRowsInto(image.Get(), after)) {
      *reason = "the retouch gave no picture";
      return false;
    }
    // From here it is an ordinary save into the same temporary file, which also waits for its turn
    // to be named.
    return SaveResult(tools, image.Get(), temp, sourcePath, number, resultCounter, outPath, saved, reason,
                      placeAfter);
  }
  if (recode != CImageIOTools::Recode::Written) {
    *reason = recode == CImageIOTools::Recode::ReadFailed
                  ? "cannot read the photo"
                  : "cannot save in " + Utf8(folder) + " (disk full or not writable?)";
    plat::RemoveFile(temp);
    return false;
  }
  if (placeAfter.valid()) placeAfter.wait();
  StepTimer timer(Step::Write);
  return PlaceFile(temp, folder, sourcePath, number, resultCounter, outPath, reason);
}

// Decides whether a photo can go through SaveFromFile. That needs a save thread, a JPEG target at
// the photo's own size, at least one enabled effect and no spots. It also needs a single planned
// result, because the working image is let go after one engine run. A style exported as ".jpg" may
// qualify; the same export with a resize width of 1920 does not.
bool CExportProcessor::SavedFromFile(CMediaInfo* photo, const ResultList& results, CEditOperation* op) const {
  if (!m_services.saveBesideNext || !m_services.savesFromFile || results.size() != 1 || !op) return false;
  if (m_request.resizeWidth != 0 || m_request.resizeHeight != 0) return false;
  if (!SameText(m_request.extension, L".jpg") && !SameText(m_request.extension, L".jpeg")) return false;
  if (m_services.keepImages && m_services.keepImages(photo)) return false;
  if (photo->HasSpotParam() || !tagStyleParam::HasEnabledEffect(op->StyleParam())) return false;
  // A picture that is already decoded is used as it is: decoding the file again in strips would
  // save nothing.
  return photo->GetOrgImageStatus() != kImageStatusReady && m_services.savesFromFile(photo);
}

// Writes the photo without a retouch, as a copy of the file where possible, else decoded and
// encoded again. On failure it only fills in the reason; the caller posts the event.
bool CExportProcessor::WriteOriginal(CMediaInfo* photo, CImageIOTools* tools, int32_t number,
                                     int32_t resultCounter, std::wstring* outPath, PhotoFrameInfo* info,
                                     std::string* reason) {
  const std::wstring& path = photo->GetPath();
  const std::wstring folder = TargetFolder(photo);
  tagEXPORT_NOTIFY_INFO event{path, L"", m_resultIndex, ""};
  std::wstring planned;
  // A forecast for the progress display and the begin event. PlaceFile chooses the real name
  // later, and it may differ.
  MakeExportFilePath(folder, path, m_request.renameRule, m_request.extension, number, resultCounter,
                     &planned);
  event.outputPath = planned;
  {
    CAppAutoLock lock(m_progressLock);
    m_progressIndex = m_resultIndex;
    m_progressPath = planned;
  }
  Notify(MSGWND_EVENT_BEGIN_EXPORT_ONEFILE, event);
  // Case is ignored, so "a.JPG" is copied for a ".jpg" export, while "a.jpeg" is decoded and
  // encoded again.
  if (m_request.resizeWidth == 0 && m_request.resizeHeight == 0 &&
      SameText(Extension(path), m_request.extension)) {
    // Same format and size: the file itself, byte for byte.
    const std::wstring temp = TempName(folder);
    std::error_code ec;
    if (!std::filesystem::copy_file(Utf8(path), Utf8(temp), ec)) {
      // The library's copy says "Input/output error" for a copy cut short; a disk without room for the
      // rest of the file is named as what it is.
      std::error_code wholeError, copiedError;
      const uintmax_t whole = std::filesystem::file_size(Utf8(path), wholeError);
      const uintmax_t copied = std::filesystem::file_size(Utf8(temp), copiedError);
      // Asks for room for the missing rest only: of a file of 8 MB with 3 MB copied, that is 5 MB.
      // This must come before the removal below, which would free the space again.
      const bool noRoom =
          !wholeError && !copiedError && copied < whole && plat::NoRoomToGrow(temp, whole - copied);
      *reason = "cannot copy: " + (noRoom ? plat::FileErrorText(ENOSPC) : ec.message());
      plat::RemoveFile(temp);
      return false;
    }
    if (!PlaceFile(temp, folder, path, number, resultCounter, outPath, reason)) return false;
    *info = photo->GetFrameInfo();
    return true;
  }
  CAppAutoPtr<CImageData> image;
  image.Attach(FullSizeImage(photo, tools));
  if (!image) {
    *reason = "cannot read the photo";
    return false;
  }
  SIZE saved{};
  if (!SaveResult(tools, image.Get(), TempName(folder), path, number, resultCounter, outPath, &saved, reason))
    return false;
  *info = PhotoFrameInfo{saved.cx, saved.cy,
                         static_cast<int32_t>(GetImageFormatFromExtension(outPath->c_str())), 0, 24};
  return true;
}

HRESULT CExportProcessor::DoExport(CMediaInfo* photo, int32_t number, ExportPhotoOutcome* outcome) {
  // A call with an outcome of its own gets a temporary PhotoWork and calls itself once more; the
  // inner call then finds its outcome inside m_work and does the work.
  if (!m_work || outcome != &m_work->outcome) {
    // Outside a run: the photo's saves end before it returns.
    PhotoWork* outer = m_work;
    auto work = std::make_unique<PhotoWork>();
    work->photo = photo;
    work->outcome = *outcome;
    m_work = work.get();
    const HRESULT rc = DoExport(photo, number, &work->outcome);
    // The save threads write into the local record, so they must end before it goes out of scope.
    FinishSave();
    m_work = outer;
    work->outcome.status = work->reachedEnd ? work->status : outcome->status;
    if (work->reachedEnd && work->status == S_OK) {
      photo->SetExported(1);
      Notify(MSGWND_EVENT_FINISH_EXPORT_ONEFILE,
             tagEXPORT_NOTIFY_INFO{photo->GetPath(), photo->GetPath(),
                                   work->endIndex > 0 ? work->endIndex - 1 : 0, ""});
    }
    *outcome = work->outcome;
    return rc;
  }
  if (!photo || !m_services.edit || !m_sets || !m_sets->ResultSet() || !m_sets->ExportSet()) {
    outcome->failure = "the export has no edit pipeline or no result plan";
    return E_FAIL;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(Utf8(photo->GetPath()), ec)) {
    outcome->failure = "the photo is gone";
    return E_FAIL;
  }
  CAppAutoPtr<CImageIOTools> tools(new CImageIOTools());
  ResultList results;
  if (!m_sets->ResultSet()->FindGroupByPath(photo->GetPath(), &results) || results.empty()) {
    outcome->failure = "nothing planned for it";
    return E_FAIL;
  }
  // A reference, because RecordResult sets the same field through the record. It stays E_FAIL
  // until a result is recorded, so with a save still running the value returned below is
  // provisional; EndPhoto reads the final one.
  HRESULT& status = m_work->status;
  status = E_FAIL;
  // Numbers the photo's results for the rename rule. Originals left in their own folder and failed
  // retouches take no number.
  int32_t resultCounter = 0;
  const std::wstring& path = photo->GetPath();
  const std::wstring folder = TargetFolder(photo);
  // A result's outcome is told after those before it: a save still running ends first.
  auto fail = [&](const std::string& why, const std::wstring& output) {
    FinishSave();
    status = E_FAIL;
    if (outcome->failure.empty()) outcome->failure = why;
    Notify(MSGWND_EVENT_FAIL_EXPORT_ONEFILE, tagEXPORT_NOTIFY_INFO{path, output, m_resultIndex, why});
  };
  auto recordOriginal = [&](CResultMediaInfo* result, const std::wstring& output,
                            const PhotoFrameInfo& info) {
    FinishSave();
    const uint64_t size = SizeOf(output);
    result->SetExportedFile(output, size, ModifyTimeOf(output), &info);
    ++m_stats.resultsWritten;
    ++m_stats.originalsExported;
    m_stats.bytesWritten += size;
    outcome->written.push_back(output);
    Notify(MSGWND_EVENT_FINISH_EXPORT_ONESTYLE, tagEXPORT_NOTIFY_INFO{path, output, m_resultIndex, ""});
    status = S_OK;
  };

  CAppAutoPtr<CFaceInfoSet> faces;
  CFaceInfoSet* rawFaces = nullptr;
  if (photo->GetFaceInfoSet(&rawFaces)) faces.Attach(rawFaces);
  if (!faces || faces->GetFaceCount() == 0) {
    // A photo without faces: its plan becomes one original.
    const int32_t planned = static_cast<int32_t>(results.size());
    // With only edited photos wanted, a photo without faces loses its plan and still counts as
    // done: nothing is written and the status is S_OK.
    if (m_request.onlyEdited) {
      m_sets->ResultSet()->ReplaceGroup(path, {});
      status = S_OK;
    } else {
      CAppAutoPtr<CResultMediaInfo> original(new CResultMediaInfo(photo, 1, 1, 0, nullptr));
      m_sets->ResultSet()->ReplaceGroup(path, {original});
      if (SameFolder(photo)) {
        recordOriginal(original.Get(), path, photo->GetFrameInfo());
      } else {
        std::wstring output;
        PhotoFrameInfo info;
        std::string why;
        if (WriteOriginal(photo, tools.Get(), number, 0, &output, &info, &why))
          recordOriginal(original.Get(), output, info);
        else
          fail(why, output);
      }
    }
    // Moves on by the whole former plan although at most one file was written, so the next photo's
    // index still fits the plan made at the start: three results planned from index 5 leave it at
    // 8.
    m_resultIndex += planned;
  } else {
    CAppAutoPtr<CImageData> image;
    CAppAutoPtr<CYUVImageData> yuv;
    bool fromFile = false;  // retouched without the decoded picture, saved from the file
    for (const auto& result : results) {
      // Returning here leaves reachedEnd unset, so the photo is not reported as finished, though
      // results written before the stop stay.
      if (Stopping()) {
        if (outcome->failure.empty()) outcome->failure = "the run was stopped before it was written";
        return status;
      }
      if (result->IsOriginal()) {
        if (SameFolder(photo)) {
          recordOriginal(result.Get(), path, photo->GetFrameInfo());
        } else {
          std::wstring output;
          PhotoFrameInfo info;
          std::string why;
          if (WriteOriginal(photo, tools.Get(), number, resultCounter++, &output, &info, &why)) {
            recordOriginal(result.Get(), output, info);
          } else {
            fail(why, output);
            break;  // the photo's other results are not treated
          }
        }
        ++m_resultIndex;
        continue;
      }
      if (!image && !fromFile && !result->IsOriginal()) {
        // Built only to ask SavedFromFile whether the style has an enabled effect; the operation
        // for the engine is made further down.
        CAppAutoPtr<CEditOperation> probe(new CEditOperation());
        if (CStyleResource* style = result->GetStyle()) probe->SetStyleParam(style->GetStyleParam());
        // Detection may have no working image to give. Then fromFile stays false and the photo is
        // decoded below like any other.
        if (SavedFromFile(photo, results, probe.Get()) && m_services.takeWorkingImage) {
          yuv.Attach(m_services.takeWorkingImage(photo));
          fromFile = static_cast<bool>(yuv);
          if (fromFile) m_sets->ExportSet()->SetExportingPath(path);
        }
      }
      // Done once per photo: picture and working image are kept for its further results.
      if (!image && !fromFile) {
        image.Attach(FullSizeImage(photo, tools.Get()));
        if (!image) {
          outcome->failure = "cannot read the photo";
          return status;
        }
        m_sets->ExportSet()->SetExportingPath(path);
        // Detection's working image of the same decoded image, else a new one.
        if (m_services.takeWorkingImage) yuv.Attach(m_services.takeWorkingImage(photo));
        HRESULT made = yuv ? S_OK : E_FAIL;
        if (!yuv) {
          yuv = new CYUVImageData();
          StepTimer timer(Step::ToEngine);
          made = yuv->FromImageData(image.Get());
        }
        if (Failed(made)) {
          outcome->failure = "cannot make the engine's working image";
          return E_FAIL;
        }
      }
      std::wstring planned;
      if (!MakeExportFilePath(folder, path, m_request.renameRule, m_request.extension, number, resultCounter,
                              &planned)) {
        fail("no free name for it", L"");
        return status;
      }
      {
        CAppAutoLock lock(m_progressLock);
        m_progressIndex = m_resultIndex;
        m_progressPath = planned;
      }
      Notify(MSGWND_EVENT_BEGIN_EXPORT_ONEFILE, tagEXPORT_NOTIFY_INFO{path, planned, m_resultIndex, ""});
      CAppAutoPtr<CEditOperation> op(new CEditOperation());
      if (CStyleResource* style = result->GetStyle()) op->SetStyleParam(style->GetStyleParam());
      if (photo->HasSpotParam()) op->SetSpotParam(photo->GetSpotParam(0));
      // The photo's last result in a run that no page follows, when nothing keeps the photo's
      // pixels: the retouch is written into the decoded photo itself (its pixels are let go after
      // this result anyway).
      const bool intoImage = m_services.saveBesideNext && &result == &results.back() &&
                             !(m_services.keepImages && m_services.keepImages(photo));
      CAppAutoPtr<CImageData> retouched;
      // Without the photo's picture (let go after detection), the engine's result alone: its changes
      // are written into the photo's rows as the save decodes them again.
      CAppAutoPtr<CYUVImageData> engineResult;
      // A save beside what follows also takes the retouch's changes into the picture (the engine
      // thread moves on at once).
      PendingTakeBack takeBack;
      HRESULT rc = E_FAIL;
      TakeFailedEngineStep();  // nothing of an earlier run on this thread
      if (fromFile) {
        CYUVImageData* raw = nullptr;
        rc = m_services.edit->ExportEngineRun(photo, yuv.Get(), op.Get(), &raw);
        engineResult.Attach(raw);
        yuv = nullptr;  // the working image goes as soon as the engine is done
      } else {
        CImageData* edited = nullptr;
        rc = m_services.edit->ExportEdit(photo, image.Get(), yuv.Get(), op.Get(), &edited, intoImage,
                                         intoImage ? &takeBack : nullptr);
        retouched.Attach(edited);
      }
      // The engine may have run for a while. A stop during that time drops its picture before a
      // save is started.
      if (Stopping()) {
        if (outcome->failure.empty()) outcome->failure = "the run was stopped before it was written";
        return status;
      }
      // The engine runs on this thread: a step that failed on a face left the others applied.
      const int32_t failedStep = TakeFailedEngineStep();
      // A value outside the table, such as a negative one, means that there is no step to name.
      // Only the photo's first warning is kept.
      if (failedStep >= 0 && failedStep < static_cast<int32_t>(std::size(kEngineStepNames)) &&
          outcome->warning.empty())
        outcome->warning = std::string("the ") + kEngineStepNames[failedStep] +
                           " step failed on a face; the other effects were applied";
      if (Failed(rc) || (!retouched && !engineResult)) {
        // Unlike a failed original, a failed retouch does not end the photo: the next result may
        // use another style and still succeed.
        fail("the retouch gave no picture", planned);
        ++m_resultIndex;
        continue;
      }
      if (engineResult) {
        StartSave(result.Get(), nullptr, path, number, resultCounter++, planned, nullptr, engineResult.Get());
      } else if (m_services.saveBesideNext) {
        // The save runs beside what follows (the next result or photo); its outcome is told when it ends.
        StartSave(result.Get(), retouched.Get(), path, number, resultCounter++, planned, std::move(takeBack));
      } else {
        std::wstring output;
        SIZE saved{};
        std::string why;
        // Without saves beside the run, the file is written and recorded on this thread before the
        // next result starts.
        const bool written = SaveResult(tools.Get(), retouched.Get(), TempName(folder), path, number,
                                        resultCounter++, &output, &saved, &why);
        RecordResult(m_work, result.Get(), written, output, saved, why, planned, m_resultIndex);
      }
      ++m_resultIndex;
    }
  }
  // Set on the way out only; the early returns above skip it, and EndPhoto then posts no finish
  // event for the photo.
  m_work->reachedEnd = true;
  m_work->endIndex = m_resultIndex;
  return status;
}

}  // namespace MyApp
