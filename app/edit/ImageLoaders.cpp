#include "app/edit/ImageLoaders.h"

#include "app/framework/AppEvents.h"
#include "app/library/LibraryServices.h"
#include "foundation/AppEventHandler.h"
#include "foundation/MyOperationQueue.h"
#include "foundation/MyOperationQueueMgr.h"
#include "foundation/MyThreadTaskBase.h"
#include "foundation/StringUtils.h"
#include "platform/FileTree.h"

namespace MyApp {

namespace {

// A source image given up for good is not decoded again.
constexpr int32_t kImageStatusGivenUp = 4096;

// Each loader's own event tag, never 0.
uint32_t NextEventTag() {
  static std::atomic<uint32_t> last{0};
  uint32_t tag = ++last;
  while (tag == 0) tag = ++last;
  return tag;
}

int32_t KindOf(CMediaSetSingleGroup* single, CMediaSetMultiGroup* multi) {
  if (single) return single->GetSetKind();
  return multi ? multi->GetSetKind() : 0;
}

// The pool task of a loader: runs the loader's worker with the task's second value.
template <class Loader, HRESULT (Loader::*Work)(uint32_t)>
class CLoaderThreadTask final : public CMyThreadTaskBase {
 public:
  CLoaderThreadTask(Loader* loader, int32_t taskId, uint32_t value)
      : CMyThreadTaskBase(static_cast<uint32_t>(taskId), 0, value, nullptr, false), m_loader(loader) {}
  HRESULT Run() override { return m_loader ? (m_loader.Get()->*Work)(GetValue2()) : E_FAIL; }

 private:
  ~CLoaderThreadTask() override = default;
  CAppAutoPtr<Loader> m_loader;
};

// Loaders that asked for a photo while another loader of their kind was decoding it (sets that share
// the record), told when that decode ends.
struct DecodeListener {
  CAppAutoPtr<CMediaInfo> photo;
  CAppAutoPtr<CPhotoLoaderBase> loader;
  int32_t kind;  // the loader's change code: full-size photos and thumbnails are told apart
};
struct DecodeListeners {
  CAppLock lock;
  std::vector<DecodeListener> list;
};
DecodeListeners& Listeners() {
  static DecodeListeners listeners;
  return listeners;
}

// Takes the entries `match` picks out of the list; they are used or let go of after the lock is left.
template <typename Match>
std::vector<DecodeListener> TakeListeners(Match match) {
  DecodeListeners& listeners = Listeners();
  std::vector<DecodeListener> taken;
  CAppAutoLock guard(listeners.lock);
  auto& list = listeners.list;
  for (auto it = list.begin(); it != list.end();) {
    if (!match(*it)) {
      ++it;
      continue;
    }
    taken.push_back(std::move(*it));
    it = list.erase(it);
  }
  return taken;
}

}  // namespace

// --- Shared -------------------------------------------------------------------------------------

CPhotoLoaderBase::CPhotoLoaderBase(ILibraryServices* framework, CMediaSetSingleGroup* single,
                                   CMediaSetMultiGroup* multi, CMediaChangeObserver* observer,
                                   int32_t eventBase, int32_t changeCode)
    : m_framework(framework),
      m_single(single),
      m_multi(multi),
      m_observer(observer),
      m_event(eventBase + KindOf(single, multi)),
      m_tag(NextEventTag()),
      m_code(changeCode) {}

CPhotoLoaderBase::~CPhotoLoaderBase() = default;

void CPhotoLoaderBase::RegisterEventObservers(int32_t flag) {
  CAppEventServBase* centre = m_framework ? m_framework->GetNotificationCenter() : nullptr;
  if (!centre) return;
  CAppAutoPtr<CAppEventHandler> handler(new CAppEventHandler(&CPhotoLoaderBase::OnLoaded, this));
  if (flag)
    centre->RegisterObserver(m_event, handler.Get());
  else
    centre->UnregisterObserver(m_event, handler.Get());
}

int32_t CPhotoLoaderBase::Start() {
  RegisterEventObservers(1);
  return 1;
}

HRESULT CPhotoLoaderBase::OnLoaded(uint32_t wparam, uint32_t /*lparam*/, CAppEventParam* param) {
  // Another loader's, of a set of the same kind: that set's loader tells it.
  if (wparam != m_tag || !param || !m_observer) return E_FAIL;
  tagMEDIASET_NOTIFY_INFO info;
  info.path = NotifyInfoOf(param).path;
  CAppAutoPtr<CAppEventParam> copy(new CAppEventParam(std::move(info)));
  m_observer->NotifyChange(m_code, kSourceSet, 0, 0, copy.Get());
  return E_FAIL;  // the next observer of the event is told too
}

void CPhotoLoaderBase::PostLoaded(const std::wstring& path) {
  CAppEventServBase* centre = m_framework ? m_framework->GetNotificationCenter() : nullptr;
  if (!centre) return;
  tagMEDIASET_NOTIFY_INFO info;
  info.path = path;
  CAppAutoPtr<CAppEventParam> param(new CAppEventParam(std::move(info)));
  centre->PostEvent(m_event, m_tag, 0, param.Get());
}

CAppAutoPtr<CMyOperationQueue> CPhotoLoaderBase::GetQueue() {
  CAppAutoLock guard(m_queueLock);
  if (!m_queue && !m_stopped) {
    CMyOperationQueueMgr* queues = m_framework ? m_framework->GetOperationQueueMgr() : nullptr;
    if (queues) m_queue = queues->CreateOperationQueue(&m_queueId, 1, true);
  }
  return m_queue;
}

void CPhotoLoaderBase::ReleaseQueue() {
  CAppAutoPtr<CMyOperationQueue> queue;
  int32_t id = -1;
  {
    CAppAutoLock guard(m_queueLock);
    m_stopped = true;
    queue = std::move(m_queue);
    id = m_queueId;
  }
  if (!queue) return;
  CMyOperationQueueMgr* queues = m_framework ? m_framework->GetOperationQueueMgr() : nullptr;
  if (queues)
    queues->DestroyOperationQueue(id);  // cancels: waiting tasks dropped, a running one waited for
  else
    queue->CancelAll();
}

void CPhotoLoaderBase::Forget() {
  m_single.store(nullptr);
  m_multi.store(nullptr);
  m_observer = nullptr;
}

bool CPhotoLoaderBase::ListenFor(CMediaInfo* photo) {
  DecodeListeners& listeners = Listeners();
  CAppAutoLock guard(listeners.lock);
  // The decoder sets the outcome before it looks here, so a decode still loading tells this list.
  if (StatusOf(photo) != kImageStatusLoading) return false;
  for (const auto& l : listeners.list)
    if (l.photo.Get() == photo && l.loader.Get() == this) return true;
  listeners.list.push_back({CAppAutoPtr<CMediaInfo>(photo), CAppAutoPtr<CPhotoLoaderBase>(this), m_code});
  return true;
}

CPhotoLoaderBase::Claim CPhotoLoaderBase::ClaimDecode(CMediaInfo* photo, int32_t* status) {
  DecodeListeners& listeners = Listeners();
  CAppAutoLock guard(listeners.lock);
  *status = StatusOf(photo);
  if (*status == kImageStatusReady || *status == kImageStatusGivenUp) return Claim::kMade;
  if (*status != kImageStatusLoading) {
    MarkLoading(photo);
    return Claim::kDecode;
  }
  for (const auto& l : listeners.list)
    if (l.photo.Get() == photo && l.loader.Get() == this) return Claim::kListening;
  listeners.list.push_back({CAppAutoPtr<CMediaInfo>(photo), CAppAutoPtr<CPhotoLoaderBase>(this), m_code});
  return Claim::kListening;
}

void CPhotoLoaderBase::TellListeners(CMediaInfo* photo) {
  auto told =
      TakeListeners([&](const DecodeListener& l) { return l.photo.Get() == photo && l.kind == m_code; });
  for (auto& l : told) l.loader->HearDecodeEnded(photo);
}

void CPhotoLoaderBase::StopListening() {
  TakeListeners([&](const DecodeListener& l) { return l.loader.Get() == this; });
}

// --- Full-size photos ---------------------------------------------------------------------------

CImageDataLoader::CImageDataLoader(ILibraryServices* framework, CMediaSetSingleGroup* set,
                                   CMediaChangeObserver* observer)
    : CPhotoLoaderBase(framework, set, nullptr, observer, MSGWND_EVENT_FINISH_LOADORGIMAGE,
                       MEDIA_CHANGE_ORGIMAGELOAD_FINISH) {}

CImageDataLoader::CImageDataLoader(ILibraryServices* framework, CMediaSetMultiGroup* set,
                                   CMediaChangeObserver* observer)
    : CPhotoLoaderBase(framework, nullptr, set, observer, MSGWND_EVENT_FINISH_LOADORGIMAGE,
                       MEDIA_CHANGE_ORGIMAGELOAD_FINISH) {}

void CImageDataLoader::ForgetWanted() {
  CAppAutoLock guard(m_lock);
  m_wanted = nullptr;
}

void CImageDataLoader::RemoveUselessImage(int32_t oldIndex, int32_t newIndex) {
  ForgetWanted();
  CMediaSetSingleGroup* set = m_single.load();
  if (!set || set->GetCount() == 0 || oldIndex == newIndex) return;
  if (oldIndex < 0 || oldIndex >= set->GetCount()) return;
  if (!m_borrowed) {
    set->DeleteOrgImageData(oldIndex, oldIndex);
    return;
  }
  CMediaInfo* raw = nullptr;
  if (!set->GetMediaInfoAt(oldIndex, &raw)) return;
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(raw);
  ReleaseFilled(photo.Get());
}

void CImageDataLoader::ReleaseFilled(CMediaInfo* photo) {
  CAppAutoLock guard(m_lock);
  for (auto it = m_filled.begin(); it != m_filled.end(); ++it) {
    if (it->Get() != photo) continue;
    if (photo->GetOrgImageStatus() == kImageStatusReady) {
      photo->ReleaseOrgImage();
      photo->SetOrgImageStatus(kImageStatusNone);
    }
    m_filled.erase(it);
    return;
  }
}

void CImageDataLoader::RemoveUselessImage(int32_t oldGroup, int32_t oldIndex, int32_t newGroup,
                                          int32_t newIndex) {
  ForgetWanted();
  if (CMediaSetMultiGroup* set = m_multi.load())
    set->DeleteOrgImageData(oldGroup, oldIndex, newGroup, newIndex);
}

void CImageDataLoader::Queue(CMediaInfo* photo) {
  {
    CAppAutoLock guard(m_lock);
    m_wanted = photo;
  }
  Ask(photo, false);
}

void CImageDataLoader::Ask(CMediaInfo* photo, bool told) {
  bool post = false;
  {
    // Under the lock the decode in hand either sees this photo wanted or has already given its
    // image up (status back to none), so a photo in loading is never left without a delivery.
    CAppAutoLock guard(m_lock);
    for (;;) {
      const int32_t status = photo->GetOrgImageStatus();
      if (status == kImageStatusLoading) {
        // Our own decode tells the set; another loader's reports to its own set only, so this loader
        // asks again when it ends.
        if (m_decoding.Get() == photo || ListenFor(photo)) return;
        continue;  // that decode has just ended: look again
      }
      if (status == kImageStatusReady) {
        post = told;
        break;
      }
      m_requests.emplace_back(photo);
      break;
    }
  }
  if (post) {
    PostLoaded(photo->GetPath());
    return;
  }
  if (CAppAutoPtr<CMyOperationQueue> queue = GetQueue()) {
    CAppAutoPtr<CMyThreadTaskBase> task(
        new CLoaderThreadTask<CImageDataLoader, &CImageDataLoader::ReadOriginalPro>(
            this, TASK_ID_READ_ORGIMAGE, 1));
    queue->AddOperation(task.Get(), false);
  }
}

bool CImageDataLoader::IsWanted(CMediaInfo* photo) {
  const bool current = CurrentPath() == photo->GetPath();
  CAppAutoLock guard(m_lock);
  return current || m_wanted.Get() == photo;
}

void CImageDataLoader::HearDecodeEnded(CMediaInfo* photo) {
  if (!m_single.load() && !m_multi.load()) return;  // stopped
  if (!IsWanted(photo)) return;                     // the view has moved on
  Ask(photo, true);
}

void CImageDataLoader::RequestOrgImage(int32_t oldIndex, int32_t newIndex) {
  RemoveUselessImage(oldIndex, newIndex);
  CMediaSetSingleGroup* set = m_single.load();
  CMediaInfo* raw = nullptr;
  if (!set || !set->GetMediaInfoAt(newIndex, &raw)) return;
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(raw);
  Queue(photo.Get());
}

void CImageDataLoader::RequestOrgImageInGroup(int32_t oldGroup, int32_t oldIndex, int32_t newGroup,
                                              int32_t newIndex) {
  RemoveUselessImage(oldGroup, oldIndex, newGroup, newIndex);
  CMediaSetMultiGroup* set = m_multi.load();
  CMediaGroup* rawGroup = nullptr;
  if (!set || !set->GetGroupAt(newGroup, &rawGroup)) return;
  CAppAutoPtr<CMediaGroup> group;
  group.Attach(rawGroup);
  CMediaInfo* raw = nullptr;
  if (!group->GetMediaInfoAt(newIndex, &raw)) return;
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(raw);
  Queue(photo.Get());
}

void CImageDataLoader::ClearRequests() {
  CAppAutoLock guard(m_lock);
  m_requests.clear();
}

size_t CImageDataLoader::RequestCount() {
  CAppAutoLock guard(m_lock);
  return m_requests.size();
}

void CImageDataLoader::Stop() {
  ClearRequests();  // a running task ends after the photo in hand
  ReleaseQueue();
  std::vector<CAppAutoPtr<CMediaInfo>> filled;
  {
    CAppAutoLock guard(m_lock);
    filled = m_filled;
  }
  for (const auto& photo : filled) ReleaseFilled(photo.Get());
  StopListening();
  ForgetWanted();
  RegisterEventObservers(0);
  Forget();
}

std::wstring CImageDataLoader::CurrentPath() {
  if (CMediaSetSingleGroup* set = m_single.load()) return set->GetCurrentFilePath();
  std::wstring folder, path;
  if (CMediaSetMultiGroup* set = m_multi.load()) set->GetCurrentPaths(&folder, &path);
  return path;
}

HRESULT CImageDataLoader::ReadOriginalPro(uint32_t post) {
  CImageIOTools* tools = m_framework ? m_framework->GetImageIOTools() : nullptr;
  if (!tools || !m_framework->GetNotificationCenter() || (!m_single.load() && !m_multi.load()) ||
      RequestCount() == 0)
    return E_FAIL;
  while (!m_framework->IsExiting()) {
    CAppAutoPtr<CMediaInfo> photo;
    Claim claim = Claim::kMade;
    int32_t status = kImageStatusNone;
    {
      CAppAutoLock guard(m_lock);
      if (m_requests.empty()) break;
      photo = m_requests.back();  // newest first: the photo the user stopped on
      m_requests.pop_back();
      // Asked for more than once: one decode, one event.
      std::erase_if(m_requests, [&](const CAppAutoPtr<CMediaInfo>& p) { return p.Get() == photo.Get(); });
      if (!photo || photo->IsRemoved()) continue;
      // The decode is marked ours under the lock, so a request made meanwhile sees it in hand.
      claim = ClaimDecode(photo.Get(), &status);
      if (claim == Claim::kDecode) m_decoding = photo;
    }
    // Another set's loader is decoding it and tells its own set only: this loader hears when that
    // decode ends.
    if (claim == Claim::kListening) continue;
    if (claim == Claim::kMade) {
      // Made since the request by another set's loader (the sets share the record), whose event
      // reached its own set only.
      if (status == kImageStatusReady && post && IsWanted(photo.Get())) PostLoaded(photo->GetPath());
      continue;
    }
    CImageData* raw = nullptr;
    const BOOL decoded = tools->LoadImage(photo->GetPath().c_str(), &raw, 1, CodecPixelBgr24);
    CAppAutoPtr<CImageData> image;
    image.Attach(raw);
    // The set's current photo is kept too, as it always was: a photo already being decoded is not
    // asked for again when the set comes back to it.
    const bool current = CurrentPath() == photo->GetPath();
    bool wanted = false;
    {
      // The photo last asked for is the one the set shows or is about to show: a set may ask before
      // it moves its current photo, and a small photo can be decoded before it has moved. Kept or
      // thrown away under the lock, so a request or a release made meanwhile sees the outcome.
      CAppAutoLock guard(m_lock);
      m_decoding = nullptr;
      wanted = current || m_wanted.Get() == photo.Get();
      if (!decoded || !image) {
        photo->SetOrgImageStatus(kImageStatusDecodeFailed);
        photo->SetFaceDetectStatus(kFaceStatusFailed);
      } else if (wanted && m_borrowed) {
        photo->SetOrgImage(image.Get());
        photo->SetOrgImageStatus(kImageStatusReady);
        m_filled.push_back(photo);
      } else if (wanted) {
        photo->SetOrgImage(image.Get());
        photo->SetResultImage(image.Get());
        photo->SetResultImageStatus(kImageStatusReady);
        photo->SetOrgImageStatus(kImageStatusReady);
      } else {
        photo->SetOrgImageStatus(kImageStatusNone);  // the view moved on: thrown away
      }
    }
    if (post && wanted) PostLoaded(photo->GetPath());
    TellListeners(photo.Get());  // the loaders of other sets that asked for it meanwhile
  }
  return S_OK;
}

// --- Thumbnails ---------------------------------------------------------------------------------

namespace {

CMediaSetSingleGroup* SingleOf(CMediaSetBase* set) {
  return set && set->GetGroupFlag() == 0 ? static_cast<CMediaSetSingleGroup*>(set) : nullptr;
}

CMediaSetMultiGroup* MultiOf(CMediaSetBase* set) {
  return set && set->GetGroupFlag() == 1 ? static_cast<CMediaSetMultiGroup*>(set) : nullptr;
}

}  // namespace

CThumbLoader::CThumbLoader(ILibraryServices* framework, CMediaSetBase* set, CMediaChangeObserver* observer)
    : CPhotoLoaderBase(framework, SingleOf(set), MultiOf(set), observer, MSGWND_EVENT_FINISH_LOADTHUMB,
                       MEDIA_CHANGE_THUMBLOAD_FINISH) {}

template <typename Fill>
void CThumbLoader::Plan(Fill fill) {
  int32_t chosen = -1;
  for (int32_t i = 0; i < 2 && chosen < 0; ++i) {
    int32_t idle = 0;
    if (m_busy[static_cast<size_t>(i)].compare_exchange_strong(idle, 1)) chosen = i;
  }
  if (chosen < 0) return;  // both lists busy: the next change of view plans again
  const size_t c = static_cast<size_t>(chosen);
  size_t planned = 0;
  {
    CAppAutoLock guard(m_listLocks[c]);
    m_lists[c].clear();
    MediaInfoList photos;
    fill(&photos);
    m_lists[c].assign(photos.begin(), photos.end());
    planned = m_lists[c].size();
  }
  m_busy[c].store(0);
  if (planned == 0) return;
  m_current.store(chosen);
  m_stop.store(0);
  QueueRun(chosen);
}

void CThumbLoader::QueueRun(int32_t list) {
  if (list < 0) return;
  if (CAppAutoPtr<CMyOperationQueue> queue = GetQueue()) {
    CAppAutoPtr<CMyThreadTaskBase> task(new CLoaderThreadTask<CThumbLoader, &CThumbLoader::ReadThumbPro>(
        this, TASK_ID_READ_THUMB, static_cast<uint32_t>(list)));
    queue->AddOperation(task.Get(), false);
  }
}

void CThumbLoader::HearDecodeEnded(CMediaInfo* photo) {
  if (!m_single.load() && !m_multi.load()) return;  // stopped
  if (photo->GetThumbStatus() == kImageStatusReady) {
    PostLoaded(photo->GetPath());
    return;
  }
  {
    CAppAutoLock guard(m_toldLock);
    m_told.emplace_back(photo);
  }
  QueueRun(m_current.load());
}

CAppAutoPtr<CMediaInfo> CThumbLoader::TakeTold() {
  CAppAutoLock guard(m_toldLock);
  if (m_told.empty()) return nullptr;
  CAppAutoPtr<CMediaInfo> photo = m_told.front();
  m_told.pop_front();
  return photo;
}

void CThumbLoader::SetVisibleRange(int32_t first, int32_t last) {
  CMediaSetSingleGroup* set = m_single.load();
  if (!set) return;
  set->ReleaseThumbnailsOutside(first, last, kKeepMargin);
  Plan([&](MediaInfoList* out) { set->PrepareThumbTaskList(first, last, kKeepMargin, out); });
}

void CThumbLoader::SetVisibleRangeInGroup(int32_t firstGroup, int32_t firstIndex, int32_t lastGroup,
                                          int32_t lastIndex) {
  CMediaSetMultiGroup* set = m_multi.load();
  if (!set) return;
  set->ReleaseThumbnails(firstGroup, firstIndex, lastGroup, lastIndex, kKeepMargin);
  Plan([&](MediaInfoList* out) {
    set->PrepareThumbTaskList(firstGroup, firstIndex, lastGroup, lastIndex, kKeepMargin, out);
  });
}

void CThumbLoader::ClearAllTask() {
  m_stop.store(1);
  for (size_t i = 0; i < 2; ++i) {
    CAppAutoLock guard(m_listLocks[i]);  // waits for a running task's photo in hand
    m_lists[i].clear();
  }
  CAppAutoLock guard(m_toldLock);
  m_told.clear();
}

void CThumbLoader::Stop() {
  RegisterEventObservers(0);
  // The run in hand ends after its photo: its list lock, held for the whole run, is let go once it has
  // (the run waits for nothing this thread holds: it posts its events and tells other loaders only).
  ClearAllTask();
  ReleaseQueue();
  StopListening();
  Forget();
}

HRESULT CThumbLoader::ReadThumbPro(uint32_t listIndex) {
  CImageIOTools* tools = m_framework ? m_framework->GetImageIOTools() : nullptr;
  if (listIndex > 1 || static_cast<int32_t>(listIndex) != m_current.load() ||
      (!m_single.load() && !m_multi.load()) || !tools || !m_framework->GetNotificationCenter())
    return E_FAIL;
  const size_t c = listIndex;
  m_busy[c].store(1);
  {
    CAppAutoLock guard(m_listLocks[c]);  // held for the whole run
    auto& list = m_lists[c];
    for (;;) {
      if (m_stop.load() || m_framework->IsExiting() || m_current.load() != static_cast<int32_t>(listIndex))
        break;
      // The photos another loader's decode ended for come first: their sets are waiting for them.
      CAppAutoPtr<CMediaInfo> photo = TakeTold();
      if (!photo) {
        if (list.empty()) break;
        photo = list.front();
        list.pop_front();
      }
      if (!photo || photo->IsRemoved()) continue;
      plat::FileFacts facts;
      if (!plat::GetFileFacts(WideToUtf8(photo->GetPath()), true, &facts) || facts.folder) continue;
      int32_t status = kImageStatusNone;
      const Claim claim = ClaimDecode(photo.Get(), &status);
      // Another set's loader is decoding it and tells its own set only: this loader hears when that
      // decode ends. This set wants it, so a drop of that decode's thumbnail is taken back.
      if (claim == Claim::kListening) {
        photo->WantThumbnail();
        continue;
      }
      if (claim == Claim::kMade) {
        // Made since the plan listed it, by another set's loader whose event reached its own set only
        // (or by this loader's run before, which told this set already).
        PostLoaded(photo->GetPath());
        continue;
      }
      CImageData* raw = nullptr;
      const BOOL decoded =
          m_decode ? m_decode(tools, photo->GetPath().c_str(), &raw)
                   : tools->LoadImageFit(photo->GetPath().c_str(), &raw, kThumbBox, CodecPixelBgr24);
      CAppAutoPtr<CImageData> image;
      image.Attach(raw);
      // Without a thumbnail (failed, or released meanwhile by a set that no longer shows it) the
      // status becomes none: tried again by the next plan that lists it.
      photo->FinishThumbnailDecode(decoded ? image.Get() : nullptr);
      PostLoaded(photo->GetPath());
      TellListeners(photo.Get());  // the loaders of other sets that asked for it meanwhile
    }
    list.clear();
  }
  m_busy[c].store(0);
  return S_OK;
}

}  // namespace MyApp
