/*
 * Fills a photo set from files and folders and turns the progress into change notices. Photos wait
 * in a queue under the parse lock; ParseFileSetProc takes them off one at a time, checks type and
 * frame size, adds the accepted ones and posts events to the notification centre, whose handlers
 * here pass them on to the set's observers. A folder walk lists one folder, parses its photos on
 * the same thread, then lists the next. A stop flag under its own lock ends both loops. Uninit
 * undoes what LoadFilterSettings set up.
 */
#include "app/library/MediaFileSetMgr.h"

#include "app/edit/ImageLoaders.h"
#include "app/library/LibraryServices.h"
#include "app/library/PhotoInfo.h"
#include "foundation/AppEventHandler.h"
#include "foundation/MyOperationQueue.h"
#include "foundation/StringUtils.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/FileTree.h"

namespace MyApp {

namespace {

tagMEDIASET_NOTIFY_INFO PathRecord(const std::wstring& path, int32_t origin) {
  tagMEDIASET_NOTIFY_INFO info;
  info.path = path;
  info.origin = origin;
  return info;
}

}  // namespace

CScopeTimer::CScopeTimer(std::wstring name) : m_start(plat::GetTickCount64()), m_name(std::move(name)) {}

// Writes a line such as "---->name(exit) : 12 ms" when the scope ends; "(exit)" appears only if
// m_exit was set by then.
CScopeTimer::~CScopeTimer() {
  const uint64_t ms = plat::GetTickCount64() - m_start;
  plat::OutputDebugString("---->" + WideToUtf8(m_name) + (m_exit ? "(exit)" : "") + " : " +
                          std::to_string(ms) + " ms\n");
}

CMediaFileSetMgr::CMediaFileSetMgr(int32_t setKind, ILibraryServices* framework)
    : CMediaSetSingleGroup(setKind), m_setKind(setKind), m_framework(framework) {}

CMediaFileSetMgr::~CMediaFileSetMgr() {
  CAppAutoLock guard(m_parseLock);
  m_parseQueue.clear();
}

// The frame limits handed to ParseFrameInfo are 8000 and 480 unless the configuration names
// others. A headless set gets no loaders but still registers its handlers, as the parse events
// reach its observers through them.
int32_t CMediaFileSetMgr::LoadFilterSettings(int32_t headless) {
  if (m_framework) {
    m_maxFrame = static_cast<uint32_t>(m_framework->GetAppInt(L"FilterImageSize", L"Max", 8000));
    m_minFrame = static_cast<uint32_t>(m_framework->GetAppInt(L"FilterImageSize", L"Min", 480));
  }
  if (!headless) {
    CreateThumbLoader();
    CreateImageDataLoader();
  }
  RegisterEventHandlers(1);
  return 1;
}

// Makes the loader once: a further call returns 0 and leaves the existing loader alone, otherwise
// the result is that of Start.
int32_t CMediaFileSetMgr::CreateThumbLoader() {
  if (m_thumbLoader) return 0;
  m_thumbLoader = new CThumbLoader(m_framework, this, this);
  return m_thumbLoader->Start();
}

int32_t CMediaFileSetMgr::CreateImageDataLoader() {
  if (m_imageLoader) return 0;
  m_imageLoader = new CImageDataLoader(m_framework, this, this);
  return m_imageLoader->Start();
}

void CMediaFileSetMgr::ClearLoaderTasks() {
  if (m_thumbLoader) m_thumbLoader->ClearAllTask();
  if (m_imageLoader) m_imageLoader->ClearRequests();
}

bool CMediaFileSetMgr::IsOpenable(const std::wstring& path) const {
  return m_framework ? m_framework->IsOpenablePhoto(path) : IsSupportedPhotoExtension(path);
}

// The order matters: parsing ends first, then the handlers are unregistered, and each loader is
// stopped before its pointer is dropped. The observers go before Clear, so they are not told of
// the change that Clear raises.
void CMediaFileSetMgr::Uninit() {
  StopParsing();
  RegisterEventHandlers(0);
  if (m_thumbLoader) m_thumbLoader->Stop();
  m_thumbLoader = nullptr;
  if (m_imageLoader) m_imageLoader->Stop();
  m_imageLoader = nullptr;
  RemoveAllObservers();
  Clear();
}

void CMediaFileSetMgr::RegisterEventHandlers(int32_t flag) {
  CAppEventServBase* centre = m_framework ? m_framework->GetNotificationCenter() : nullptr;
  using Handler = HRESULT (CMediaFileSetMgr::*)(uint32_t, uint32_t, CAppEventParam*);
  // Registering and unregistering use this one table, so they cover the same events. An event that
  // the parse or walk posts needs a row here, or the set's observers never hear of it.
  const std::pair<int32_t, Handler> table[] = {
      {MSGWND_EVENT_PROGRESS_ENUMDIR, &CMediaFileSetMgr::OnEnumDirProgress},
      {MSGWND_EVENT_BEGIN_PARSEFILE, &CMediaFileSetMgr::OnBeginParseFile},
      {MSGWND_EVENT_FINISH_PARSEFILE, &CMediaFileSetMgr::OnFinishParseFile},
      {MSGWND_EVENT_FINISH_PARSEALL, &CMediaFileSetMgr::OnFinishParseAll},
      {MSGWND_EVENT_ADD_FIRSTFILE, &CMediaFileSetMgr::OnAddFirstFile},
  };
  RegisterEventTable(centre, this, table, flag);
}

void CMediaFileSetMgr::Clear() {
  StopParsing();
  {
    CAppAutoLock guard(m_lock);
    for (size_t i = 0; i < m_photos.size(); ++i) {
      CMediaInfo* photo = m_photos[i].Get();
      if (!photo) return;
      // Records of another kind, such as those FindSamplePhoto supplied, leave the list without
      // being marked removed, since the sample set holds them too.
      if (photo->GetSetKind() != kSetKindUser) continue;
      photo->MarkRemoved();
      if (static_cast<int32_t>(i) == m_current) photo->UpdateFaceInfoInDB();
    }
    m_photos.clear();
  }
  ClearFilteredFiles();
  m_current = -1;
  m_previous = -1;
  // Both values are index -1 as an unsigned number, 0xFFFFFFFF: there is no current photo any
  // more. The notice goes out after m_lock is released and the set is already empty.
  NotifyChange(MEDIA_CHANGE_CURRENTFILE_CHANGE, kSourceSet, static_cast<uint32_t>(-1),
               static_cast<uint32_t>(-1), nullptr);
}

// Removes photos by path and then repairs the current index. The current path is noted first
// because erasing shifts indexes: with a, b, c and c current at 2, removing a leaves c at 1, and
// SetCurrentByPath finds it there. If the current photo itself was removed, the first one left
// becomes current.
void CMediaFileSetMgr::RemoveMediaInfos(const MediaInfoList& photos) {
  bool currentRemoved = false;
  size_t left = 0;
  std::wstring currentPath;
  {
    CAppAutoLock guard(m_lock);
    if (m_current >= 0 && m_current < GetCount())
      currentPath = m_photos[static_cast<size_t>(m_current)]->GetPath();
    for (const auto& listed : photos) {
      if (!listed) continue;
      int32_t index = -1;
      // Looked up afresh for each photo, since the erase before it may have moved the rest; a path
      // that is not in the set is skipped.
      if (!FindIndexOfPath(listed->GetPath().c_str(), &index)) continue;
      CMediaInfo* photo = m_photos[static_cast<size_t>(index)].Get();
      if (photo->GetPath() == currentPath) currentRemoved = true;
      if (photo->GetSetKind() != kSetKindSample) photo->MarkRemoved();
      m_photos.erase(m_photos.begin() + index);
    }
    left = m_photos.size();
  }
  if (left == 0) {
    m_current = -1;
    m_previous = -1;
  } else if (currentRemoved) {
    m_previous = -1;
    SetCurrentIndex(0, kSourceSet, 1);
  } else {
    SetCurrentByPath(currentPath.c_str(), kSourceSet, 1, nullptr);
  }
}

// The flag goes up before the parse lock is asked for, because a synchronous pass holds that lock
// for its whole run and ends early only when it sees the flag. The stop lock is released in
// between: QueueParseFiles takes the two in the order parse, stop, so holding stop while waiting
// for parse could deadlock.
void CMediaFileSetMgr::StopParsing() {
  {
    CAppAutoLock guard(m_stopLock);
    m_stop = 1;
    // m_walk points to a local of EnumFolder; the stop lock keeps that object in place during this
    // call.
    if (m_walk) m_walk->Stop();
  }
  CAppAutoLock guard(m_parseLock);
  m_parseQueue.clear();
}

bool CMediaFileSetMgr::IsStopped() {
  CAppAutoLock guard(m_stopLock);
  return m_stop != 0;
}

// A null path or a list number outside 0 to kFilteredListCount - 1 is ignored. Each list has its
// own lock, so one can be read while another grows.
void CMediaFileSetMgr::AddFilteredFile(int32_t list, const wchar_t* path) {
  if (!path || list < 0 || list >= kFilteredListCount) return;
  CAppAutoLock guard(m_filteredLocks[list]);
  m_filtered[list].emplace_back(path);
}

void CMediaFileSetMgr::GetFilteredFiles(int32_t list, std::vector<std::wstring>* out) {
  if (!out || list < 0 || list >= kFilteredListCount) return;
  CAppAutoLock guard(m_filteredLocks[list]);
  *out = m_filtered[list];
}

void CMediaFileSetMgr::ClearFilteredFiles() {
  for (int32_t i = 0; i < kFilteredListCount; ++i) {
    CAppAutoLock guard(m_filteredLocks[i]);
    m_filtered[i].clear();
  }
}

// Removed photos do not count, so an empty set, or one with only removed photos, answers 1.
int32_t CMediaFileSetMgr::IsAllExported() {
  CAppAutoLock guard(m_lock);
  for (const auto& p : m_photos) {
    if (!p) break;
    if (!p->IsRemoved() && !p->IsExported()) return 0;
  }
  return 1;
}

int32_t CMediaFileSetMgr::IsNoneEdited() {
  CAppAutoLock guard(m_lock);
  for (const auto& p : m_photos) {
    if (!p) break;
    if (!p->IsRemoved() && p->IsEdited()) return 0;
  }
  return 1;
}

int32_t CMediaFileSetMgr::HasOtherEditedPhoto(const wchar_t* path) {
  const std::wstring self = path ? path : L"";
  CAppAutoLock guard(m_lock);
  for (const auto& p : m_photos) {
    if (!p) break;
    if (!p->IsRemoved() && p->GetPath() != self && p->IsEdited()) return 1;
  }
  return 0;
}

// Appends to the list without emptying it first; removed photos are left out, and unedited ones
// too when editedOnly is set.
int32_t CMediaFileSetMgr::CollectMediaInfos(MediaInfoList* out, int32_t editedOnly) {
  if (!out) return 0;
  CAppAutoLock guard(m_lock);
  for (const auto& p : m_photos) {
    if (!p) return 0;
    if (p->IsRemoved() || (editedOnly && !p->IsEdited())) continue;
    out->push_back(p);
  }
  return 1;
}

void CMediaFileSetMgr::SetStyleToAll(CStyleResource* style) {
  if (!style) return;
  CAppAutoLock guard(m_lock);
  for (const auto& p : m_photos) {
    if (!p) break;
    // A photo whose face detection failed keeps the style it has.
    if (!p->IsRemoved() && p->GetFaceDetectStatus() != kFaceStatusFailed) p->SetStyleResource(style);
  }
}

size_t CMediaFileSetMgr::QueuedParseCount() {
  CAppAutoLock guard(m_parseLock);
  return m_parseQueue.size();
}

// The counters may run over several passes: a folder walk resets them once at its start, a
// background parse at the start of its pass.
void CMediaFileSetMgr::ResetCounters() {
  m_added = m_tooSmall = m_tooLarge = m_unsupported = m_queuedTotal = 0;
}

void CMediaFileSetMgr::Post(int32_t id, uint32_t lparam, const tagMEDIASET_NOTIFY_INFO& info) {
  CAppEventServBase* centre = m_framework ? m_framework->GetNotificationCenter() : nullptr;
  if (!centre) return;
  // The event carries its own copy of the record, so the parse loop can go on changing its working
  // record before the event is handled.
  CAppAutoPtr<CAppEventParam> param(new CAppEventParam(tagMEDIASET_NOTIFY_INFO(info)));
  centre->PostEvent(id, 0, lparam, param.Get());
}

void CMediaFileSetMgr::StartTask(int32_t taskId, CAppEventParam* param) {
  CMyOperationQueue* queue = m_framework ? m_framework->GetDefaultOperationQueue() : nullptr;
  if (!queue) return;
  CAppAutoPtr<CParsePhotoInfoThreadTask> task(
      new CParsePhotoInfoThreadTask(this, static_cast<uint32_t>(taskId), 0, 0, param, false, 0));
  queue->AddOperation(task.Get(), false);
}

// --- Parsing ------------------------------------------------------------------------------------

void CMediaFileSetMgr::QueueParseFiles(const MediaInfoList& photos, int32_t origin, const wchar_t* firstPath,
                                       int32_t sync, int32_t recursive) {
  if (photos.empty()) return;
  CAppAutoLock guard(m_parseLock);
  for (const auto& p : photos) {
    if (!p) return;
    m_parseQueue.push_back(p);
  }
  {
    CAppAutoLock stop(m_stopLock);
    // Lowers the flag an earlier StopParsing left up; otherwise the pass would end before its
    // first photo.
    m_stop = 0;
  }
  tagMEDIASET_NOTIFY_INFO request;
  if (firstPath) request.firstPath = firstPath;
  request.origin = origin;
  request.recursive = recursive;
  // The walk field carries the sync flag. When it is set, ParseFileSetProc keeps the running
  // counters and posts no FINISH_PARSEALL, leaving both to the caller.
  request.walk = sync;
  CAppAutoPtr<CAppEventParam> param(new CAppEventParam(std::move(request)));
  if (sync) {
    // Runs on this thread with the parse lock still held. ParseFileSetProc takes that lock again,
    // so the lock has to allow nested entry by its owner.
    ParseFileSetProc(0, 0, param.Get());
    return;
  }
  // Not done for a synchronous pass, which may be one folder of a walk: it would wipe the files
  // rejected in the folders before.
  ClearFilteredFiles();
  StartTask(TASK_ID_PARSE_PHOTOINFO, param.Get());
}

// Empties the parse queue. Take a background pass over a.jpg, b.txt and c.jpg, where b.txt cannot
// be opened and the others are accepted: they get positions 1, 2 and 3, finish events go out for
// a.jpg with added 1 and c.jpg with added 2, and the closing record says queued 3, added 2,
// unsupported 1.
HRESULT CMediaFileSetMgr::ParseFileSetProc(uint32_t /*wparam*/, uint32_t /*lparam*/, CAppEventParam* param) {
  if (!m_framework || !m_framework->GetNotificationCenter() || !param) return E_FAIL;
  // Fetched here, on the thread that does the parsing, because the facade belongs to the calling
  // thread.
  CImageIOTools* tools = m_framework->GetImageIOTools();
  if (!tools) return E_FAIL;
  const tagMEDIASET_NOTIFY_INFO* request = param->GetValueAs<tagMEDIASET_NOTIFY_INFO>();
  if (!request) return E_FAIL;
  tagMEDIASET_NOTIFY_INFO work = *request;
  if (work.walk == 0) ResetCounters();
  int32_t n = 0;
  {
    CAppAutoLock guard(m_parseLock);
    n = static_cast<int32_t>(m_parseQueue.size());
  }
  work.queued = n;
  m_queuedTotal += n;
  int32_t position = 1;
  int32_t stillQueued = n;
  CFolderRowCache rows(m_framework);
  while (stillQueued > 0) {
    if (m_framework->IsExiting() || IsStopped()) break;
    CAppAutoPtr<CMediaInfo> photo;
    {
      CAppAutoLock guard(m_parseLock);
      if (m_parseQueue.empty()) break;
      photo = m_parseQueue.front();
      m_parseQueue.pop_front();
      // Read again after each photo, so photos queued while the pass runs are taken as well.
      stillQueued = static_cast<int32_t>(m_parseQueue.size());
    }
    if (!photo) break;
    const std::wstring& path = photo->GetPath();
    work.path = path;
    work.position = position;
    work.added = m_added;
    // Posted before any check, so a rejected photo has a begin event but no finish event; its
    // position is still used up.
    Post(MSGWND_EVENT_BEGIN_PARSEFILE, 0, work);

    int32_t index = -1;
    // A photo already in the set skips the checks and is not added twice, yet it counts as added
    // and gets its finish event.
    if (!ContainsPath(path.c_str(), &index)) {
      if (!IsOpenable(path)) {
        AddFilteredFile(kFilteredUnsupported, path.c_str());
        ++m_unsupported;
        ++position;
        continue;
      }
      // Only a negative answer from the row cache leads to ParseFrameInfo, so the frame limits are
      // applied here just to photos the cache could not supply.
      if (rows.GetFileInfo(photo.Get()) < 0) {
        const FrameCheck check = ParseFrameInfo(photo.Get(), tools, m_maxFrame, m_minFrame);
        if (check != FrameCheck::Accepted) {
          if (check == FrameCheck::TooLarge) {
            ++m_tooLarge;
            AddFilteredFile(kFilteredTooLarge, path.c_str());
          } else {
            ++m_tooSmall;
            AddFilteredFile(kFilteredTooSmall, path.c_str());
          }
          ++position;
          continue;
        }
      }
      index = AddMediaInfo(path.c_str(), photo.Get());
    }
    ++m_added;
    work.position = position;
    work.added = m_added;
    work.tooSmall = m_tooSmall;
    work.tooLarge = m_tooLarge;
    work.unsupported = m_unsupported;
    ++position;
    Post(MSGWND_EVENT_FINISH_PARSEFILE, 0, work);
    // The event carries the photo's index, which OnAddFirstFile makes current. In a walk
    // m_firstFile must still be set, and it is cleared here so that later folders do not move the
    // current photo.
    if (m_added == 1) {
      if (work.walk == 0 || m_firstFile) Post(MSGWND_EVENT_ADD_FIRSTFILE, static_cast<uint32_t>(index), work);
      m_firstFile = 0;
    }
  }
  work.added = m_added;
  work.tooSmall = m_tooSmall;
  work.tooLarge = m_tooLarge;
  work.unsupported = m_unsupported;
  if (work.walk == 0) Post(MSGWND_EVENT_FINISH_PARSEALL, 0, work);
  return S_OK;
}

// Adds the photos on the calling thread and notifies the observers directly instead of posting
// events. `out` should be empty on entry: the first-file test looks for size 1, and the closing
// notice takes its first path from entry 0.
void CMediaFileSetMgr::SyncAddMediaInfoSet(const MediaInfoList& photos, MediaInfoList* out, int32_t origin) {
  CScopeTimer timer(L"CMediaFileSetMgr::SyncAddMediaInfoSet \n");
  if (photos.empty() || !out || !m_framework) return;
  CImageIOTools* tools = m_framework->GetImageIOTools();
  if (!tools) return;
  bool first = true;
  for (const auto& photo : photos) {
    if (!photo) return;
    const std::wstring& path = photo->GetPath();
    int32_t index = -1;
    // A photo already in the set is not put in `out`, but as the first of the list it still
    // becomes current. Given a, already there, and b, new, a is made current, b is added, and
    // `out` holds only b.
    if (ContainsPath(path.c_str(), &index)) {
      if (first) {
        first = false;
        CAppAutoPtr<CAppEventParam> p(new CAppEventParam(PathRecord(path, origin)));
        NotifyChange(MEDIA_CHANGE_ADD_FIRSTFILE, kSourceSet, 0, 0, p.Get());
        SetCurrentIndex(index, kSourceSet, 0);
      }
      continue;
    }
    if (!photo->IsInfoParsed() &&
        ParseFrameInfo(photo.Get(), tools, m_maxFrame, m_minFrame) != FrameCheck::Accepted)
      continue;
    index = AddMediaInfo(path.c_str(), photo.Get());
    out->push_back(photo);
    CAppAutoPtr<CAppEventParam> p(new CAppEventParam(PathRecord(path, origin)));
    NotifyChange(MEDIA_CHANGE_FINISH_PARSEFILE, kSourceSet, 0, 0, p.Get());
    if (out->size() == 1 && first) {
      first = false;
      NotifyChange(MEDIA_CHANGE_ADD_FIRSTFILE, kSourceSet, 0, 0, p.Get());
      SetCurrentIndex(index, kSourceSet, 0);
    }
  }
  // The closing notice is left out when nothing new was added.
  if (!out->empty()) {
    tagMEDIASET_NOTIFY_INFO done;
    done.firstPath = (*out)[0]->GetPath();
    done.origin = origin;
    CAppAutoPtr<CAppEventParam> p(new CAppEventParam(std::move(done)));
    NotifyChange(MEDIA_CHANGE_FINISH_PARSEALL, kSourceSet, 0, 0, p.Get());
  }
}

// --- Folders and files --------------------------------------------------------------------------

void CMediaFileSetMgr::EnumFolderAsync(const wchar_t* folder, int32_t recursive, int32_t origin) {
  if (!folder) return;
  tagMEDIASET_NOTIFY_INFO request;
  request.path = folder;
  request.origin = origin;
  request.walk = 1;
  request.recursive = recursive;
  CAppAutoPtr<CAppEventParam> param(new CAppEventParam(std::move(request)));
  {
    CAppAutoLock stop(m_stopLock);
    m_stop = 0;
  }
  ClearFilteredFiles();
  StartTask(TASK_ID_ENUM_FOLDER, param.Get());
}

HRESULT CMediaFileSetMgr::EnumFolderProc(uint32_t /*wparam*/, uint32_t /*lparam*/, CAppEventParam* param) {
  if (!param) return E_FAIL;
  // Copies the record; NotifyInfoOf throws when the parameter carries none. A path that is not a
  // folder ends the task with S_OK and no event.
  const tagMEDIASET_NOTIFY_INFO request = NotifyInfoOf(param);
  plat::FileFacts facts;
  if (plat::GetFileFacts(WideToUtf8(request.path), true, &facts) && facts.folder)
    EnumFolder(request.path.c_str(), request.recursive, request.origin);
  return S_OK;
}

HRESULT CMediaFileSetMgr::EnumFolder(const wchar_t* folder, int32_t recursive, int32_t origin) {
  if (!folder) return E_FAIL;
  CFolderWalk walk([this](const std::wstring& path) { return IsOpenable(path); });
  {
    CAppAutoLock stop(m_stopLock);
    // Published so that StopParsing can reach the walk from another thread. It has to be taken
    // back under the same lock before this function returns, as the walk lives on its stack.
    m_walk = &walk;
  }
  m_firstFile = 1;
  ResetCounters();
  ClearFilteredFiles();
  if (walk.Start(folder, recursive != 0)) {
    while (walk.HasFolders() && !IsStopped() && !(m_framework && m_framework->IsExiting())) {
      CScopeTimer timer(L"---->CMediaFileSetMgr::EnumOneDir \n");
      std::vector<FoundFile> found;
      std::wstring listed;
      walk.EnumOneDir(&found, &listed);
      for (const std::wstring& name : walk.TakeBadNames()) AddFilteredFile(kFilteredBadName, name.c_str());
      Post(MSGWND_EVENT_PROGRESS_ENUMDIR, 0, PathRecord(listed, 1));
      MediaInfoList photos;
      CreateMediaInfosForFiles(found, &photos);
      // Parses this folder's photos before the next folder is listed, so they show up while the
      // walk goes on. The counters add up: a folder with 3 new photos and a sub-folder with 2 end
      // in one FINISH_PARSEALL with queued 5.
      if (!photos.empty()) QueueParseFiles(photos, origin, nullptr, 1, 1);
    }
  }
  {
    CAppAutoLock stop(m_stopLock);
    m_walk = nullptr;
  }
  if (!m_framework || !m_framework->GetNotificationCenter()) return E_FAIL;
  tagMEDIASET_NOTIFY_INFO done;
  done.queued = m_queuedTotal;
  done.added = m_added;
  done.tooSmall = m_tooSmall;
  done.tooLarge = m_tooLarge;
  done.unsupported = m_unsupported;
  done.origin = 1;
  Post(MSGWND_EVENT_FINISH_PARSEALL, 0, done);
  return S_OK;
}

// Paths that cannot be opened are dropped here without going to a filtered list. The rest are
// parsed before the call returns; as the pass is synchronous, the counters go on from their
// present values and no FINISH_PARSEALL is posted.
void CMediaFileSetMgr::AddFiles(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return;
  std::vector<FoundFile> files;
  for (const auto& path : paths) {
    if (!IsOpenable(path)) continue;
    FoundFile f;
    f.path = path;
    FileFactsOf(path, &f.size, &f.modifyTime);
    files.push_back(std::move(f));
  }
  MediaInfoList photos;
  CreateMediaInfosForFiles(files, &photos);
  if (!photos.empty()) QueueParseFiles(photos, 0, nullptr, 1, 0);
}

int32_t CMediaFileSetMgr::CreateMediaInfosForFiles(const std::vector<FoundFile>& files, MediaInfoList* out) {
  if (!out) return 0;
  for (const auto& f : files) {
    // Compares with the set only, not with the batch: a path given twice makes two records, and
    // ParseFileSetProc checks again before it adds each.
    if (ContainsPath(f.path.c_str(), nullptr)) continue;
    out->emplace_back(new CMediaInfo(f.path, f.size, f.modifyTime, m_setKind, m_framework));
  }
  return 1;
}

int32_t CMediaFileSetMgr::CreateMediaInfosForPaths(const std::vector<std::wstring>& paths,
                                                   MediaInfoList* out) {
  if (!out) return 0;
  for (const auto& path : paths) {
    if (ContainsPath(path.c_str(), nullptr)) continue;
    CMediaInfo* sample = nullptr;
    if (m_framework && m_framework->FindSamplePhoto(path, &sample) && sample) {
      CAppAutoPtr<CMediaInfo> held;
      // Takes over the reference FindSamplePhoto returned; the list then holds one of its own, and
      // this one is released at the end of the block.
      held.Attach(sample);
      out->push_back(held);
      continue;
    }
    out->emplace_back(new CMediaInfo(path, m_setKind, m_framework));
  }
  return 1;
}

// --- UI-thread handlers -------------------------------------------------------------------------

HRESULT CMediaFileSetMgr::OnEnumDirProgress(uint32_t, uint32_t, CAppEventParam* param) {
  if (param) NotifyChange(MEDIA_CHANGE_PROGRESS_ENUMDIR, kSourceSet, 0, 0, param);
  return E_FAIL;
}

HRESULT CMediaFileSetMgr::OnBeginParseFile(uint32_t, uint32_t, CAppEventParam* param) {
  if (param) NotifyChange(MEDIA_CHANGE_BEGIN_PARSEFILE, kSourceSet, 0, 0, param);
  return E_FAIL;
}

HRESULT CMediaFileSetMgr::OnFinishParseFile(uint32_t, uint32_t, CAppEventParam* param) {
  if (param) NotifyChange(MEDIA_CHANGE_FINISH_PARSEFILE, kSourceSet, 0, 0, param);
  return E_FAIL;
}

HRESULT CMediaFileSetMgr::OnFinishParseAll(uint32_t, uint32_t, CAppEventParam* param) {
  if (param) NotifyChange(MEDIA_CHANGE_FINISH_PARSEALL, kSourceSet, 0, 0, param);
  return E_FAIL;
}

HRESULT CMediaFileSetMgr::OnAddFirstFile(uint32_t wparam, uint32_t lparam, CAppEventParam* param) {
  if (!param) return E_FAIL;
  // The observers hear of the first file before it becomes current, the same order as in
  // SyncAddMediaInfoSet.
  NotifyChange(MEDIA_CHANGE_ADD_FIRSTFILE, kSourceSet, wparam, lparam, param);
  SetCurrentIndex(static_cast<int32_t>(lparam), kSourceSet, 0);
  return E_FAIL;
}

// --- Pool task ----------------------------------------------------------------------------------

CParsePhotoInfoThreadTask::CParsePhotoInfoThreadTask(CMediaFileSetMgr* set, uint32_t taskId, uint32_t wparam,
                                                     uint32_t lparam, CAppEventParam* param, bool wait,
                                                     int32_t value)
    : CMyThreadTaskBase(taskId, wparam, lparam, param, wait, value), m_set(set) {}

// The task id picks the work, a parse pass or a folder walk; another id, or no set, ends with S_OK
// and does nothing.
HRESULT CParsePhotoInfoThreadTask::Run() {
  if (!m_set) return S_OK;
  if (GetTaskId() == static_cast<uint32_t>(TASK_ID_PARSE_PHOTOINFO))
    return m_set->ParseFileSetProc(GetValue1(), GetValue2(), GetParam());
  if (GetTaskId() == static_cast<uint32_t>(TASK_ID_ENUM_FOLDER))
    return m_set->EnumFolderProc(GetValue1(), GetValue2(), GetParam());
  return S_OK;
}

void CParsePhotoInfoThreadTask::Cancel(int32_t flag, int32_t reserved) {
  CMyThreadTaskBase::Cancel(flag, reserved);
  // Reaches beyond this task: it raises the set's stop flag and drops all photos still queued for
  // parsing, whichever call queued them.
  if (m_set) m_set->StopParsing();
}

}  // namespace MyApp
