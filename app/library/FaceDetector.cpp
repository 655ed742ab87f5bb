/*
 * Turns a list of photos and a visible range into one of two task lists, then works that list off
 * photo by photo, on a queue thread or at once on the caller's. A change in the observed photo set
 * leads to PreparePhotoBinTaskList, which fills a list, names it in m_active and queues a task;
 * the task calls DetectFacesProc, which passes the photos one at a time to DoDetectFace. News
 * travels back by two ways: the listener on the run's thread, and events posted to the
 * notification centre, whose handlers here tell the observers. Planning, cancelling and exit end a
 * run between photos through the atomics m_active, m_stop and m_exited.
 */
#include "app/library/FaceDetector.h"

#include "foundation/StepTimes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/library/LibraryServices.h"
#include "app/library/MediaChangeObserver.h"
#include "foundation/AppEventHandler.h"
#include "foundation/MyOperationQueue.h"
#include "foundation/MyThreadTaskBase.h"

namespace MyApp {

// One run of the detector over one task list, on the detection queue.
class CFaceDetetor::CFaceDetectThreadTask final : public CMyThreadTaskBase {
 public:
  CFaceDetectThreadTask(CFaceDetetor* detector, int32_t list)
      : CMyThreadTaskBase(static_cast<uint32_t>(TASK_ID_FACEDETECT), 0, static_cast<uint32_t>(list), nullptr,
                          false),
        m_detector(detector),
        m_list(list) {}
  HRESULT Run() override { return m_detector->DetectFacesProc(m_list); }
  // The queue's cancel (its shutdown at the program's exit, a cancel of all): the run ends after the
  // photo in hand instead of working through every planned photo.
  void Cancel(int32_t flag, int32_t reserved) override {
    // The flag belongs to the detector, not to this task, so it ends a run over either list. The
    // next plan that finds photos clears it again.
    m_detector->m_stop.store(1);
    CMyThreadTaskBase::Cancel(flag, reserved);
  }

 private:
  // Counted, so the detector stays alive for as long as a queued task may still call it.
  CAppAutoPtr<CFaceDetetor> m_detector;
  int32_t m_list;
};

CFaceDetetor::CFaceDetetor(ILibraryServices* services, CMyOperationQueueMgr* queues)
    : m_services(services), m_queues(queues) {}

CFaceDetetor::~CFaceDetetor() = default;

// The listener is called directly and has returned before the event is posted. Without services or
// a notification centre the listener alone is told.
void CFaceDetetor::Tell(int32_t event, const std::wstring& path, HRESULT result) {
  if (m_listener) m_listener(event, path, result);
  CAppEventServBase* centre = m_services ? m_services->GetNotificationCenter() : nullptr;
  if (!centre) return;
  CAppAutoPtr<CAppEventParam> param(new CAppEventParam(tagNotifyInfo{path, result}));
  centre->PostEvent(event, 0, 0, param.Get());
}

BOOL CFaceDetetor::CreateFaceThumb(CImageIOTools* tools, CImageData* image, const FaceRect& rect,
                                   CImageData** out) {
  if (!tools || !image || !out) return 0;
  const CodecRect r{rect.left, rect.top, rect.right, rect.bottom};
  SIZE size{256, 256};
  return tools->CropResizeImage(image, &r, &size, out) && *out ? 1 : 0;
}

int32_t CFaceDetetor::Init(int32_t headless, CMediaSetSingleGroup* photoSet) {
  if (m_services) {
    m_largeFace = m_services->GetAppInt(L"FilterImageSize", L"LargeFaceDetect", 6000);
    // The smallest face looked for; a value the engine cannot take leaves the default.
    const int32_t scale = m_services->GetAppInt(L"Custom", L"FaceScale", kDefaultFaceScale);
    // A configured 0 or a negative number, for example, gives kDefaultFaceScale; so does a value
    // above kMaxFaceScale.
    m_faceScale = scale >= 1 && scale <= kMaxFaceScale ? scale : kDefaultFaceScale;
  }
  m_photoSet = photoSet;
  // Needs m_photoSet, set just above. A headless detector observes nothing, so its plans come only
  // from direct calls, but its event handlers are registered all the same.
  if (!headless && m_photoSet) ObservePhotoSet(true);
  RegisterEventHandlers(1);
  return 1;
}

void CFaceDetetor::ObservePhotoSet(bool add) {
  // m_observing makes a repeated call harmless: adding twice registers once, and removing without
  // a registration does nothing.
  if (!m_photoSet || m_observing == add) return;
  for (int32_t code :
       {MEDIA_CHANGE_CURRENTFILE_CHANGE, MEDIA_CHANGE_FILE_REMOVE, MEDIA_CHANGE_FINISH_PARSEALL}) {
    // The entry for removal is built from the same four values as the one for adding, so the two
    // describe the same registration.
    tagMediaObserverEntry entry{this, &CFaceDetetor::OnMediaChange, code, kSourceFaceDetector};
    if (add)
      m_photoSet->AddObserver(&entry);
    else
      m_photoSet->RemoveObserver(&entry);
  }
  m_observing = add;
}

int32_t CFaceDetetor::OnMediaChange(IUnknown* listener, int32_t code, uint32_t first, uint32_t /*second*/,
                                    CAppEventParam* param, int32_t /*setKind*/, int32_t* /*stop*/) {
  auto* self = static_cast<CFaceDetetor*>(listener);
  if (!self || !self->m_photoSet) return E_FAIL;
  if (code == MEDIA_CHANGE_FINISH_PARSEALL && self->m_outOfMemory && param) {
    const tagMEDIASET_NOTIFY_INFO* info = param->GetValueAs<tagMEDIASET_NOTIFY_INFO>();
    if (info && info->reserved == E_OUTOFMEMORY) {
      // The handler is called through a copy, so the running function object survives even if the
      // handler sets another one in its place.
      const std::function<void()> handler = self->m_outOfMemory;
      handler();
      return 0;
    }
  }
  // A change of the current photo brings the new index in `first`; for a removal or the end of
  // parsing the set is asked for it. That one index then serves as both ends of the visible range.
  int32_t around = -1;
  if (code == MEDIA_CHANGE_CURRENTFILE_CHANGE)
    around = static_cast<int32_t>(first);
  else if (code == MEDIA_CHANGE_FILE_REMOVE || code == MEDIA_CHANGE_FINISH_PARSEALL)
    around = self->m_photoSet->GetCurrentIndex();
  else
    return 0;
  self->PreparePhotoBinTaskList(self->m_photoSet, around, around, false);
  return 0;
}

void CFaceDetetor::RegisterEventHandlers(int32_t flag) {
  CAppEventServBase* centre = m_services ? m_services->GetNotificationCenter() : nullptr;
  using Handler = HRESULT (CFaceDetetor::*)(uint32_t, uint32_t, CAppEventParam*);
  const std::pair<int32_t, Handler> table[] = {
      {MSGWND_EVENT_BEGIN_FACEDETECT, &CFaceDetetor::OnBeginFaceDetect},
      {MSGWND_EVENT_FINISH_FACEDETECT, &CFaceDetetor::OnFinishFaceDetect},
  };
  RegisterEventTable(centre, this, table, flag);
}

HRESULT CFaceDetetor::AddObserver(const tagNotifyCallback* entry) {
  if (!entry) return E_FAIL;
  // An entry already in the list is answered with S_OK and takes no second reference, so one
  // RemoveObserver undoes any number of equal adds.
  if (std::find(m_observers.begin(), m_observers.end(), *entry) != m_observers.end()) return S_OK;
  if (!entry->listener || !entry->callback) return S_OK;
  entry->listener->AddRef();
  m_observers.push_back(*entry);
  return S_OK;
}

HRESULT CFaceDetetor::RemoveObserver(const tagNotifyCallback* entry) {
  if (!entry) return E_FAIL;
  auto it = std::find(m_observers.begin(), m_observers.end(), *entry);
  if (it == m_observers.end()) return E_FAIL;
  // The pointer is copied out because erase ends the iterator. The release comes last: it may
  // destroy the listener, and by then the list no longer names it.
  IUnknown* listener = it->listener;
  m_observers.erase(it);
  listener->Release();
  return S_OK;
}

void CFaceDetetor::RemoveAllObservers() {
  std::vector<tagNotifyCallback> gone;
  // The member list is already empty when the releases run, so a listener that calls back from its
  // destructor finds no stale entry.
  gone.swap(m_observers);
  for (auto& e : gone) e.listener->Release();
}

void CFaceDetetor::NotifyObservers(int32_t event, const std::wstring& path) {
  // Callbacks may add or remove observers, so the round walks a snapshot, and `held` keeps its
  // listeners alive until the end. An observer removed during the round can still be told once.
  std::vector<CAppAutoPtr<IUnknown>> held;
  std::vector<tagNotifyCallback> snapshot;
  for (const auto& e : m_observers) {
    if (!e.listener || !e.callback) continue;
    held.emplace_back(e.listener);
    snapshot.push_back(e);
  }
  for (const auto& e : snapshot)
    if (e.id == event) e.callback(e.listener, event, path);
}

HRESULT CFaceDetetor::OnBeginFaceDetect(uint32_t /*wparam*/, uint32_t /*lparam*/, CAppEventParam* param) {
  if (!param) return E_FAIL;
  const tagNotifyInfo* info = param->GetValueAs<tagNotifyInfo>();
  if (!info) throw std::wstring(L"Invalid cast!");
  NotifyObservers(MSGWND_EVENT_BEGIN_FACEDETECT, info->path);
  return E_FAIL;  // the next observer of the event is told too
}

HRESULT CFaceDetetor::OnFinishFaceDetect(uint32_t /*wparam*/, uint32_t /*lparam*/, CAppEventParam* param) {
  if (!param) return E_FAIL;
  const tagNotifyInfo* info = param->GetValueAs<tagNotifyInfo>();
  if (!info) throw std::wstring(L"Invalid cast!");
  if (info->result == E_OUTOFMEMORY && m_outOfMemory) {
    const std::function<void()> handler = m_outOfMemory;
    handler();
    return E_FAIL;
  }
  const std::wstring path = info->path;
  CMediaInfo* raw = nullptr;
  if (m_photoSet && m_photoSet->FindMediaInfoByPath(path.c_str(), &raw, nullptr)) {
    CAppAutoPtr<CMediaInfo> photo;
    // The lookup hands over a reference, which Attach takes without counting again; it is given
    // back at the end of this block.
    photo.Attach(raw);
    if (photo->GetFaceDetectStatus() == kFaceStatusFailed)
      photo->ReleaseStyleResource();  // no faces, no style
  }
  NotifyObservers(MSGWND_EVENT_FINISH_FACEDETECT, path);
  return E_FAIL;
}

void CFaceDetetor::AppendNeedingDetection(const std::vector<CAppAutoPtr<CMediaInfo>>& photos, int32_t from,
                                          int32_t to, std::deque<CAppAutoPtr<CMediaInfo>>* out) {
  // Both ends are inclusive and must already lie within `photos`; the caller clamps them.
  for (int32_t i = from; i <= to; ++i) {
    CMediaInfo* p = photos[static_cast<size_t>(i)].Get();
    // A null entry ends the scan of this range, not just this step. The caller's other ranges are
    // still scanned.
    if (!p) return;
    const int32_t status = p->GetFaceDetectStatus();
    if (p->IsRemoved() || p->GetPath().empty() || p->GetSetKind() == kSetKindSample ||
        status == kFaceStatusPlanned || status == kFaceStatusStored || status == kFaceStatusFailed)
      continue;
    out->emplace_back(p);
  }
}

int32_t CFaceDetetor::PreparePhotoBinTaskList(const std::vector<CAppAutoPtr<CMediaInfo>>& photos,
                                              int32_t first, int32_t last, bool runAtOnce) {
  if (m_exited.load() || photos.empty()) return 0;
  const int32_t n = static_cast<int32_t>(photos.size());
  int32_t chosen = -1;
  for (int32_t i = 0; i < 2 && chosen < 0; ++i) {
    int32_t idle = 0;
    // Claims a list by turning busy from 0 to 1 in one atomic step. A run keeps its own list's
    // busy at 1, so while list 0 is being worked the plan goes to list 1.
    if (m_lists[static_cast<size_t>(i)].busy.compare_exchange_strong(idle, 1)) chosen = i;
  }
  if (chosen < 0) return 0;  // both lists busy: the next change of view plans again
  TaskList& list = m_lists[static_cast<size_t>(chosen)];
  size_t planned = 0;
  {
    CAppAutoLock guard(list.lock);
    list.photos.clear();
    // With 10 photos and a visible range of 3 to 5, this takes 3..5, the next step 6..9 and the
    // last one 0..2, each in rising order. With no current photo, first and last are -1: the first
    // and last steps add nothing and the middle one covers 0..9.
    const int32_t from = std::max(first, 0), to = std::min(last, n - 1);
    if (from <= to) AppendNeedingDetection(photos, from, to, &list.photos);
    if (last + 1 <= n - 1) AppendNeedingDetection(photos, last + 1, std::min(last + n, n - 1), &list.photos);
    if (first - 1 >= 0)
      AppendNeedingDetection(photos, std::max(first - n, 0), std::min(first - 1, n - 1), &list.photos);
    planned = list.photos.size();
  }
  list.busy.store(0);
  // An empty plan leaves m_active and m_stop alone, so a run in progress over the other list
  // carries on.
  if (planned == 0) return 0;
  // Naming the new list makes an older run over the other one stop at its next check. m_stop is
  // cleared so that an earlier cancel does not end the new run before its first photo.
  m_active.store(chosen);
  m_stop.store(0);
  if (runAtOnce) {
    DetectFacesProc(chosen);
    return static_cast<int32_t>(planned);
  }
  // Made by the first plan that needs it; a detector used only with runAtOnce never creates a
  // queue.
  if (!m_queue && m_queues) m_queue = m_queues->CreateOperationQueue(nullptr, 1, true);
  if (!m_queue) return 0;
  m_queue->AddOperation(new CFaceDetectThreadTask(this, chosen), false);
  return static_cast<int32_t>(planned);
}

int32_t CFaceDetetor::PreparePhotoBinTaskList(CMediaSetSingleGroup* set, int32_t first, int32_t last,
                                              bool runAtOnce) {
  MediaInfoList photos;
  if (!set || !set->GetAllMediaInfos(&photos)) return 0;
  return PreparePhotoBinTaskList(photos, first, last, runAtOnce);
}

bool CFaceDetetor::IsExiting() const {
  return m_services && m_services->IsExiting();
}

void CFaceDetetor::CancelAllTasks() {
  // Must come before the locks: a run holds its list's lock throughout, and this makes it leave
  // after the photo in hand instead of after the whole list. m_stop is not touched.
  m_active.store(-1);
  for (TaskList& list : m_lists) {
    CAppAutoLock guard(list.lock);  // waits for a running run's photo in hand
    list.photos.clear();
  }
}

void CFaceDetetor::Exit() {
  // The flags go up first, so that the wait in CancelAllTasks is for one photo at most. m_exited
  // makes the stop final, because a plan returns before it could clear m_stop.
  m_stop.store(1);
  m_exited.store(1);
  RegisterEventHandlers(0);
  ObservePhotoSet(false);
  RemoveAllObservers();
  CancelAllTasks();
  CAppAutoLock guard(m_engineLock);
  m_engine = nullptr;
}

HRESULT CFaceDetetor::DetectFacesProc(int32_t index) {
  if (index != 0 && index != 1) return E_FAIL;
  // Stays true when an earlier run already made the wrapper, so only the run whose own attempt
  // failed returns E_FAIL on that account.
  bool created = true;
  {
    CAppAutoLock guard(m_engineLock);
    if (!m_engine) {
      // A wrapper whose engine could not be made is kept all the same: the run goes on and each
      // photo it takes is given up (no engine to detect with) instead of waiting to be planned
      // again for ever; later runs do not try to make the engine again.
      CAppAutoPtr<CKarvexEngine> engine(new CKarvexEngine());
      created = m_createEngine(engine.Get());
      m_engine = engine;
    }
  }
  // A newer plan may have named the other list while this task waited in the queue; its photos are
  // then left to that plan.
  if (m_active.load() != index) return E_FAIL;
  TaskList& list = m_lists[static_cast<size_t>(index)];
  // Remains E_FAIL when the run ends without having detected a photo.
  HRESULT result = E_FAIL;
  list.busy.store(1);
  {
    CAppAutoLock guard(list.lock);  // held for the whole run: one run per list
    while (!list.photos.empty()) {
      if (m_stop.load() || m_exited.load() || IsExiting() || m_active.load() != index) break;
      CAppAutoPtr<CMediaInfo> photo = list.photos.front();
      list.photos.pop_front();
      if (!photo) break;
      if (photo->IsRemoved()) continue;
      // The status is read again because it may have changed since the plan, for instance through
      // a run over the other list.
      const int32_t status = photo->GetFaceDetectStatus();
      if (status == kFaceStatusPlanned || status == kFaceStatusStored) continue;
      // Set before the work starts, so a plan made meanwhile passes over this photo.
      photo->SetFaceDetectStatus(kFaceStatusPlanned);
      Tell(MSGWND_EVENT_BEGIN_FACEDETECT, photo->GetPath(), S_OK);
      result = DoDetectFace(photo.Get());
      Tell(MSGWND_EVENT_FINISH_FACEDETECT, photo->GetPath(), result);
    }
    // Photos left after an early end were not marked as planned by this run, so a later plan can
    // pick them up.
    list.photos.clear();
  }
  list.busy.store(0);
  return created ? result : E_FAIL;
}

namespace {

constexpr int32_t kThumbStripRows = 64;

// The faces' rectangles of the photo cut from its file's rows (BGR, as LoadImage decodes them),
// each a picture of its own: what CropResizeImage cuts from the whole decoded picture. A
// rectangle outside the file's rows gets no picture.
class FileFaceCrops {
 public:
  // All the work happens here: one empty bitmap is prepared per usable face, then the file is read
  // once and the strips fill the bitmaps. Afterwards Thumb only looks up results.
  FileFaceCrops(CImageIOTools* tools, const std::wstring& path, CFaceInfoSet* faces, SIZE size)
      : m_tools(tools), m_size(size) {
    for (int32_t i = 0; faces && i < faces->GetFaceCount(); ++i) {
      CFaceInfo* face = faces->FaceAt(i);
      const CFaceFeaturePointsParam* points = face ? face->GetFeaturePoints() : nullptr;
      if (!points) break;
      Crop c;
      c.rect = CodecRect{points->rect.left, points->rect.top, points->rect.right, points->rect.bottom};
      // Subtracted in 64 bits, since the difference of two int32 corners can overflow 32. Empty,
      // reversed or negative rectangles are passed over.
      const int64_t w = int64_t{c.rect.right} - c.rect.left, h = int64_t{c.rect.bottom} - c.rect.top;
      if (w <= 0 || h <= 0 || c.rect.left < 0 || c.rect.top < 0) continue;
      const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(w));
      // The block is a 40-byte bitmap header followed by the rows. Its size must fit the 32 bits
      // that Attach takes, or the face gets no picture.
      const uint64_t size = 40 + stride * static_cast<uint64_t>(h);
      if (size > UINT32_MAX) continue;
      auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size)));
      if (!block) continue;
      InitBitmapInfoHeader(block, static_cast<int32_t>(w), static_cast<int32_t>(h), 24);
      c.image = new CImageData();
      // Once accepted, the block belongs to the image; only a refused block is freed here.
      if (!c.image->Attach(block, static_cast<uint32_t>(size), static_cast<int32_t>(w),
                           static_cast<int32_t>(h))) {
        std::free(block);
        continue;
      }
      c.stride = stride;
      m_lowest = std::max(m_lowest, c.rect.bottom);
      m_crops.push_back(std::move(c));
    }
    // With no usable face the file is not decoded at all.
    if (m_crops.empty() || !tools) return;
    tools->LoadImageStrips(path.c_str(), kThumbStripRows, CodecPixelBgr24,
                           [&](int32_t top, const CodecImage& strip) {
                             Take(top, strip);
                             return top + strip.height < m_lowest;  // no row below the lowest face
                           });
  }

  // The thumbnail of `rect` as CropResizeImage makes it of the whole picture; 0 without its rows.
  BOOL Thumb(const CodecRect& rect, SIZE* size, CImageData** out) const {
    for (const Crop& c : m_crops) {
      if (c.rect.left != rect.left || c.rect.top != rect.top || c.rect.right != rect.right ||
          c.rect.bottom != rect.bottom)
        continue;
      // Thumbnails exist in the one size given to the constructor; another size is refused, not
      // rescaled.
      if (!c.thumb || size->cx != m_size.cx || size->cy != m_size.cy) return 0;
      // The caller gets a reference of its own, so the image may outlive this object.
      c.thumb->AddRef();
      *out = c.thumb.Get();
      return 1;
    }
    return 0;
  }

 private:
  struct Crop {
    CodecRect rect{};
    CAppAutoPtr<CImageData> image;  // the rows, until they are all in
    CAppAutoPtr<CImageData> thumb;
    uint64_t stride = 0;
    int32_t filled = 0;  // rows copied, from the top
    bool whole = false;  // every row in, and the rectangle within the rows' width
  };

  void Take(int32_t top, const CodecImage& strip) {
    for (Crop& c : m_crops) {
      if (c.whole || c.rect.right > strip.width) continue;  // done, or outside the photo: never whole
      const int32_t from = std::max(top, c.rect.top), to = std::min(top + strip.height, c.rect.bottom);
      // Rows must arrive without a gap. For a face from row 100 to 300 and strips of 64 rows, the
      // strip at 64 gives 28 rows, those at 128 and 192 give 64 each and the one at 256 the last
      // 44. If a strip were missing, `from` would no longer meet the next unfilled row and the
      // face would stay without a thumbnail.
      if (from >= to || from != c.rect.top + c.filled) continue;
      auto* rows = static_cast<uint8_t*>(c.image->GetData()) + 40;
      // Three bytes per pixel and no row padding: a face 100 pixels wide copies 300 bytes per row.
      const size_t bytes = static_cast<size_t>(c.rect.right - c.rect.left) * 3;
      for (int32_t y = from; y < to; ++y)
        std::memcpy(
            rows + c.stride * static_cast<uint64_t>(y - c.rect.top),
            strip.plane[0] + static_cast<int64_t>(strip.pitch[0]) * (y - top) + int64_t{c.rect.left} * 3,
            bytes);
      c.filled += to - from;
      if (c.filled < c.rect.bottom - c.rect.top) continue;
      // Whole: its thumbnail at once, and its rows go.
      c.whole = true;
      // Relative to the cut picture, not the photo: a face at 40, 100, 140, 300 becomes 0, 0, 100,
      // 200.
      const CodecRect all{0, 0, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top};
      SIZE size = m_size;
      CImageData* thumb = nullptr;
      if (m_tools->CropResizeImage(c.image.Get(), &all, &size, &thumb) && thumb) c.thumb.Attach(thumb);
      c.image = nullptr;
    }
  }

  CImageIOTools* m_tools;
  SIZE m_size;
  std::vector<Crop> m_crops;
  int32_t m_lowest = 0;
};

}  // namespace

HRESULT CFaceDetetor::DoDetectFace(CMediaInfo* photo, const std::function<void(CYUVImageData*)>& keepWorking,
                                   CYUVImageData* working) {
  if (!photo || photo->IsRemoved()) return E_FAIL;
  CAppAutoPtr<CMediaInfo> keep(photo);
  // Every detection taken up is counted, found or failed.
  struct Counted {
    ILibraryServices* services;
    ~Counted() {
      if (services) services->ReportUsageAction(kUsageFaceDetected, 1, 0);
    }
  } counted{m_services};
  // The failing exits below go through this, so they do not leave behind the planned status that
  // the run has set.
  auto fail = [&] {
    photo->SetFaceDetectStatus(kFaceStatusFailed);
    return E_FAIL;
  };
  CImageIOTools* tools = m_services ? m_services->GetImageIOTools() : nullptr;
  if (m_stop.load() || IsExiting() || !tools || photo->GetPath().empty()) return fail();
  if (working) return DetectInWorking(photo, working, keepWorking, tools);
  // The photo's decoded image when a loader made one, else a private decode.
  while (photo->GetOrgImageStatus() == kImageStatusLoading && !m_stop.load() && !IsExiting())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The wait also ends on a stop, with the image perhaps still loading, so the flags are checked
  // again.
  if (m_stop.load() || IsExiting()) return fail();
  CAppAutoPtr<CImageData> image;
  CImageData* raw = nullptr;
  // Read once, because it decides two things: where the pixels come from, and whether keepWorking
  // is called later. A working image of a private decode is not handed on.
  const bool decoded = photo->GetOrgImageStatus() == kImageStatusReady;
  if (decoded) {
    if (!photo->GetOrgImage(&raw)) return fail();
  } else if (!tools->LoadImage(photo->GetPath().c_str(), &raw, 1, CodecPixelBgr24)) {
    return fail();
  }
  image.Attach(raw);
  CAppAutoPtr<CKarvexEngine> engine;
  {
    CAppAutoLock guard(m_engineLock);
    // A reference of its own lets Exit drop m_engine during a detection without destroying the
    // engine in use.
    engine = m_engine;
  }
  if (!engine) return fail();
  CAppAutoPtr<CYUVImageData> yuv(new CYUVImageData());
  HRESULT made = E_FAIL;
  {
    StepTimer timer(Step::ToEngine);
    made = yuv->FromImageData(image.Get());
  }
  if (made < 0) return fail();
  CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(photo->GetPath(), 0));
  if (!engine->DetectFaceFeaturePoints(photo, yuv.Get(), faces.Get(), m_faceScale) ||
      faces->GetFaceCount() == 0)
    return fail();
  // Detection can take long, so removal and stop are checked again before anything is written to
  // the photo.
  if (m_exited.load() || photo->IsRemoved() || m_stop.load() || IsExiting()) return fail();
  if (keepWorking && decoded) keepWorking(yuv.Get());
  // The faces go in before the status, so that whoever sees kFaceStatusStored finds them there.
  photo->SetFaceInfoSet(faces.Get());
  photo->SetFaceDetectStatus(kFaceStatusStored);
  // The faces are found whether or not the database keeps them: a write that fails (an unusable
  // database, said once by the library services) leaves them with the photo, detected.
  photo->SaveFaceInfoToDB(image.Get());
  return S_OK;
}

HRESULT CFaceDetetor::DetectInWorking(CMediaInfo* photo, CYUVImageData* working,
                                      const std::function<void(CYUVImageData*)>& keepWorking,
                                      CImageIOTools* tools) {
  // Follows the same steps as DoDetectFace from the engine on, without waiting for or decoding a
  // picture; keepWorking, where given, is therefore called for any photo with faces.
  CAppAutoPtr<CYUVImageData> yuv(working);
  auto fail = [&] {
    photo->SetFaceDetectStatus(kFaceStatusFailed);
    return E_FAIL;
  };
  CAppAutoPtr<CKarvexEngine> engine;
  {
    CAppAutoLock guard(m_engineLock);
    engine = m_engine;
  }
  if (!engine) return fail();
  CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(photo->GetPath(), 0));
  if (!engine->DetectFaceFeaturePoints(photo, yuv.Get(), faces.Get(), m_faceScale) ||
      faces->GetFaceCount() == 0)
    return fail();
  if (m_exited.load() || photo->IsRemoved() || m_stop.load() || IsExiting()) return fail();
  if (keepWorking) keepWorking(yuv.Get());
  photo->SetFaceInfoSet(faces.Get());
  photo->SetFaceDetectStatus(kFaceStatusStored);
  // The thumbnails are made once the photo may be retouched (beside its retouch, as they are made
  // of a decoded picture); each face's rows go as soon as its thumbnail is made.
  const FileFaceCrops crops(tools, photo->GetPath(), faces.Get(), SIZE{kFaceThumbSide, kFaceThumbSide});
  // The lambda refers to `crops`, which lives until this function returns. A face whose rows did
  // not all arrive gets 0 as its answer.
  photo->SaveFaceInfoToDB(
      [&](const CodecRect& rect, SIZE* size, CImageData** out) { return crops.Thumb(rect, size, out); });
  return S_OK;
}

}  // namespace MyApp
