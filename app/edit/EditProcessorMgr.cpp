/*
 * Runs edit requests on photos, one at a time, and reports when they end. AddEditTask leaves a
 * request in m_pending; RunTask, on a queue worker or on the requester's own thread, takes the
 * newest one and passes it to ProcessOneTask, which sends the decoded picture through the face
 * engine, then the spot fill, and stores the outcome on the photo. A queued run reports by an
 * event that comes back through OnEditFinished to Finished, which calls the registered callbacks.
 * The export methods use the same engine and spot processor, so m_runLock keeps all these runs
 * apart.
 */
#include "app/edit/EditProcessorMgr.h"

#include <algorithm>
#include <cstring>

#include "app/edit/RowHalves.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaFileSetMgr.h"
#include "codec/engineio/EngineData.h"
#include "foundation/AppEventHandler.h"
#include "foundation/AppEventParam.h"
#include "foundation/AppEventServBase.h"
#include "foundation/MyThreadTaskBase.h"
#include "foundation/StepTimes.h"
#include "foundation/StringUtils.h"

namespace MyApp {

namespace {

constexpr size_t kHeaderBytes = 40;

// Carries no request of its own: Run handles whatever is pending when the worker gets to it. The
// reference held here keeps the manager alive until the task is gone.
class CEditImageThreadTask final : public CMyThreadTaskBase {
 public:
  explicit CEditImageThreadTask(CEditProcessorMgr* manager)
      : CMyThreadTaskBase(static_cast<uint32_t>(TASK_ID_EDIT_IMAGE), 0, 0, nullptr, true),
        m_manager(manager) {}
  HRESULT Run() override { return m_manager->RunTask(); }

 private:
  CAppAutoPtr<CEditProcessorMgr> m_manager;
};

// The bitmap's rows as the converter addresses them; false when its block is shorter than its size.
bool BitmapRows(CImageData* image, CodecImage* rows) {
  SIZE size{};
  image->GetSize(&size);
  const uint64_t rowBytes = CImageData::RowBytes(24, static_cast<uint32_t>(size.cx));
  if (image->GetDataSize() < kHeaderBytes + rowBytes * static_cast<uint64_t>(size.cy)) return false;
  *rows = CodecImage{};
  rows->format = CodecPixelBgr24;
  rows->width = size.cx;
  rows->height = size.cy;
  rows->pitch[0] = static_cast<int32_t>(rowBytes);
  rows->plane[0] = static_cast<uint8_t*>(image->GetData()) + kHeaderBytes;
  return true;
}

}  // namespace

// Copies what the engine changed between before and after into the bitmap in place. The two engine
// pictures must have the same height; a bitmap block shorter than its size is left alone and
// reported as true.
bool TakeChangedPixelsInto(CImageData* image, const KVX_Image* before, const KVX_Image* after) {
  CodecImage rows{};
  if (!BitmapRows(image, &rows)) return true;
  // The upper and lower rows are taken back on two threads; each row is its own.
  return before->plane[0] && after->plane[0] && before->height == after->height &&
         ForRowHalves(after->width, after->height, [&](int32_t first, int32_t end) {
           KVX_Image was = *before, now = *after;
           was.height = now.height = end - first;
           was.plane[0] += static_cast<size_t>(first) * static_cast<size_t>(was.pitch[0]);
           now.plane[0] += static_cast<size_t>(first) * static_cast<size_t>(now.pitch[0]);
           CodecImage part = rows;
           // Each half sees its own first row as row 0, so the three planes move down by first
           // rows of their own pitch, and the bitmap keeps the rows left below that point.
           part.height = rows.height - first;
           part.plane[0] += static_cast<size_t>(first) * static_cast<size_t>(rows.pitch[0]);
           return engineio::TakeBackChangedPixels(was, now, part) >= 0;
         });
}

// Needs no picture from before the run, only one that fits into the bitmap.
bool TakeChangedRowsInto(CImageData* image, const KVX_Image* after) {
  CodecImage rows{};
  if (!BitmapRows(image, &rows)) return true;
  return after->plane[0] && after->height <= rows.height && after->width <= rows.width &&
         engineio::TakeBackChangedRows(*after, rows, 0, after->height) >= 0;
}

// The strip stands for the picture's rows from top on. With a picture of 1000 rows, top 960 and a
// strip of 64, only 40 rows are taken; a strip starting below the picture gets nothing and
// succeeds.
bool TakeChangedRowsIntoStrip(const KVX_Image* after, int32_t top, CodecImage* strip) {
  if (!after->plane[0] || !strip || top < 0 || after->width > strip->width) return false;
  if (top >= after->height) return true;
  KVX_Image part = *after;
  part.height = std::min(after->height - top, strip->height);
  part.plane[0] += static_cast<size_t>(top) * static_cast<size_t>(part.pitch[0]);
  return engineio::TakeBackChangedRows(part, *strip, 0, part.height) >= 0;
}

// Leaves the original untouched and gives a new bitmap the caller must release, or null on
// failure.
CImageData* MergeChangedPixels(CImageData* original, const KVX_Image* before, const KVX_Image* after) {
  CImageData* merged = CopyImageData(original);
  if (!merged) return nullptr;
  if (!TakeChangedPixelsInto(merged, before, after)) {
    merged->Release();
    return nullptr;
  }
  return merged;
}

CEditProcessorMgr::CEditProcessorMgr(std::string programFolder, CMyOperationQueue* queue,
                                     const std::atomic<bool>* exiting)
    : m_programFolder(std::move(programFolder)), m_queue(queue), m_exiting(exiting) {}

int32_t CEditProcessorMgr::Init() {
  CKarvexEngine::LoadEngineData(m_programFolder);
  return 1;
}

void CEditProcessorMgr::Exit() {
  // Order matters: events and waiting requests are cut off first, then m_runLock waits for a run
  // in progress, and only then do the processors go. The engine data is freed last, after the
  // engine that uses it.
  RegisterEventHandlers(0);
  for (const tagNotifyCallback& c : m_callbacks)
    if (c.object) c.object->Release();
  m_callbacks.clear();
  ClearPendingTasks();
  std::lock_guard<std::mutex> run(m_runLock);
  if (m_engine) m_engine->Uninitialize();
  m_engine = nullptr;
  if (m_despot) m_despot->Uninitialize();
  m_despot = nullptr;
  m_made.store(0);
  CKarvexEngine::FreeEngineData();
}

void CEditProcessorMgr::MakeProcessors() {
  if (m_made.load()) return;
  std::lock_guard<std::mutex> guard(m_makeLock);
  // Looked at again under the lock, since another thread may have made both while this one waited.
  // The flag is set last, so whoever reads 1 finds both pointers filled.
  if (m_made.load()) return;
  if (!m_engine) {
    m_engine = new CKarvexEngine();
    m_engine->Create(0);
  }
  if (!m_despot) {
    m_despot = new CDeSpotProcessor();
    m_despot->Initialize();
  }
  m_made.store(1);
}

// Only the newest request survives: a waiting one is thrown away unrun when the next arrives. The
// return value is 1 even when the run fails, so success has to be learned from the notification or
// the photo.
int32_t CEditProcessorMgr::AddEditTask(CMediaInfo* photo, int32_t kind, CEditOperation* operation,
                                       int32_t synchronous, int32_t tag, int32_t force) {
  CAppAutoPtr<CPhotoEditTask> task(new CPhotoEditTask());
  task->photo = photo;
  task->kind = kind;
  task->operation = operation;
  task->synchronous = synchronous;
  task->tag = tag;
  task->forceEngine = force;
  {
    CAppAutoLock lock(m_lock);
    m_pending.clear();
    m_pending.push_back(task);
  }
  if (synchronous || !m_queue) {
    // Without a queue the request runs here, as a synchronous one.
    const HRESULT rc = RunTask();
    // A queued worker may have taken this request before the run above looked: the edit is not
    // done until that run has ended. A request dropped unrun (the service stopping) is not waited for.
    if (synchronous) {
      std::unique_lock<std::mutex> wait(m_runEndLock);
      m_runEnd.wait(wait, [&] { return task->runState != 1; });
    }
    if (!synchronous && m_listener) m_listener(task.Get(), Succeeded(rc) ? 1 : 0);
    // A synchronous requester hears of its run directly, as a success whatever the run gave.
    if (synchronous) Finished(task.Get(), 1);
    return 1;
  }
  // Several of these may be queued for one surviving request. The first to run takes it, and the
  // others find the list empty and end with E_FAIL.
  m_queue->AddOperation(new CEditImageThreadTask(this), false);
  return 1;
}

void CEditProcessorMgr::ClearPendingTasks() {
  CAppAutoLock lock(m_lock);
  m_pending.clear();
}

HRESULT CEditProcessorMgr::RunTask() {
  MakeProcessors();
  if (!m_engine) return E_FAIL;
  CAppAutoPtr<CPhotoEditTask> task;
  if (m_beforeTake) m_beforeTake();
  {
    CAppAutoLock lock(m_lock);
    if (m_pending.empty()) return E_FAIL;
    task = m_pending.back();
    m_pending.clear();
    // The state is set while m_lock is still held. A synchronous requester that then finds the
    // list empty is sure to see 1 and waits, instead of returning in the gap between taking and
    // marking.
    std::lock_guard<std::mutex> taken(m_runEndLock);
    task->runState = 1;
  }
  HRESULT rc = E_FAIL;
  if (task->photo) {
    // A photo with no checked face, or one already removed, succeeds without work, and its result
    // image stays as it was.
    rc = task->photo->GetCheckedFaceCount() == 0 || task->photo->IsRemoved() ? S_OK
                                                                             : ProcessOneTask(task.Get());
  }
  {
    std::lock_guard<std::mutex> ended(m_runEndLock);
    task->runState = 2;
  }
  m_runEnd.notify_all();
  // Synchronous runs and runs without a queue are reported by AddEditTask, so a request is not
  // announced twice.
  if (!task->synchronous && m_queue) {
    if (m_listener) m_listener(task.Get(), Succeeded(rc) ? 1 : 0);
    if (m_centre) {
      tagEditNotify notify{task, Succeeded(rc) ? 1 : 0};
      CAppAutoPtr<CAppEventParam> param(new CAppEventParam(std::move(notify)));
      m_centre->PostEvent(MSGWND_EVENT_FINISH_EDIT, 0, 0, param.Get());
    }
  }
  return rc;
}

void CEditProcessorMgr::RegisterEventHandlers(int32_t flag) {
  // Does nothing without an event centre or when the wanted state already holds, so repeated calls
  // neither register twice nor unregister twice.
  if (!m_centre || (flag != 0) == m_observing) return;
  CAppAutoPtr<CAppEventHandler> handler(new CAppEventHandler(&CEditProcessorMgr::OnEditFinished, this));
  if (flag)
    m_centre->RegisterObserver(MSGWND_EVENT_FINISH_EDIT, handler.Get());
  else
    m_centre->UnregisterObserver(MSGWND_EVENT_FINISH_EDIT, handler.Get());
  m_observing = flag != 0;
}

HRESULT CEditProcessorMgr::AddEditNotify(const tagNotifyCallback* callback) {
  return AddHeldCallback(m_callbacks, callback);
}

HRESULT CEditProcessorMgr::RemoveEditNotify(const tagNotifyCallback* callback) {
  return RemoveHeldCallback(m_callbacks, callback);
}

// The caller owns the returned reference and takes it over with Attach; null means no library or
// no current photo.
CMediaInfo* CEditProcessorMgr::CurrentPhoto() {
  if (!m_photos) return nullptr;
  CMediaInfo* raw = nullptr;
  m_photos->GetCurrentMediaInfo(&raw);
  return raw;
}

void CEditProcessorMgr::Finished(CPhotoEditTask* task, int32_t success) {
  if (!task || !task->photo || !m_photos) return;
  CAppAutoPtr<CMediaInfo> current;
  current.Attach(CurrentPhoto());
  // Paths are compared without regard to case, and callbacks hear only about the photo still on
  // screen.
  if (!current || CompareNoCase(current->GetPath(), task->photo->GetPath()) != 0) {
    // The user has moved on: the finished photo's decoded images are not needed any more.
    task->photo->ReleaseImages();
    return;
  }
  // A snapshot, each object held while the calls run: a listener may unregister itself.
  std::vector<tagNotifyCallback> calls;
  for (const tagNotifyCallback& c : m_callbacks)
    if (c.eventId == MSGWND_EVENT_FINISH_EDIT) {
      c.object->AddRef();
      calls.push_back(c);
    }
  for (const tagNotifyCallback& c : calls) {
    c.function(c.object, MSGWND_EVENT_FINISH_EDIT, success, task);
    c.object->Release();
  }
}

HRESULT CEditProcessorMgr::OnEditFinished(uint32_t, uint32_t, CAppEventParam* param) {
  if (!param) return E_FAIL;
  tagEditNotify* notify = param->GetValueAs<tagEditNotify>();
  if (!notify) throw std::wstring(L"Invalid cast!");  // the event carries nothing else
  if (!m_photos) return E_FAIL;
  Finished(notify->task.Get(), notify->success);
  return S_OK;
}

// Joins the new style with the spots the photo already has, so changing the style does not lose
// them. EditCurrentPhotoSpots does the reverse.
int32_t CEditProcessorMgr::EditCurrentPhoto(int32_t kind, const tagStyleParam* block, int32_t synchronous,
                                            int32_t force) {
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(CurrentPhoto());
  if (!photo) return 0;
  CAppAutoPtr<CEditOperation> op(new CEditOperation());
  if (block) op->SetStyleParam(block);
  if (photo->HasSpotParam()) op->SetSpotParam(photo->GetSpotParam(0));
  return AddEditTask(photo.Get(), kind, op.Get(), synchronous, 0, force);
}

int32_t CEditProcessorMgr::EditCurrentPhotoSpots(int32_t kind, const tagSpotParam* spots, int32_t synchronous,
                                                 int32_t force) {
  if (kind != kEditKindSpots) return 0;
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(CurrentPhoto());
  if (!photo) return 0;
  CAppAutoPtr<CEditOperation> op(new CEditOperation());
  CStyleResource* rawStyle = nullptr;
  if (photo->GetStyleResource(&rawStyle) && rawStyle) {
    CAppAutoPtr<CStyleResource> style;
    style.Attach(rawStyle);
    op->SetStyleParam(style->GetStyleParam());
  }
  // Null spots leave an operation with the style alone.
  if (spots) op->SetSpotParam(spots);
  return AddEditTask(photo.Get(), kEditKindSpots, op.Get(), synchronous, 0, force);
}

int32_t CEditProcessorMgr::ReEditCurrentPhoto() {
  if (!m_photos) return 0;
  CMediaInfo* rawPhoto = nullptr;
  CFaceInfo* rawFace = nullptr;
  const BOOL hasFace = m_photos->GetCurrentFace(&rawPhoto, &rawFace, nullptr);
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(rawPhoto);
  CAppAutoPtr<CFaceInfo> face;
  face.Attach(rawFace);
  if (!photo || !hasFace || !face) return 0;
  // The operation stays empty, so ProcessOneTask finds neither effect nor spots and puts the
  // decoded source back as the result.
  CAppAutoPtr<CEditOperation> op(new CEditOperation());
  return AddEditTask(photo.Get(), kEditKindStyle, op.Get(), 1, 0, 0);
}

// The caller must hold m_runLock. The changes end up in a new bitmap, in image itself (intoImage),
// or in image later through takeBack. Callers test out as well as the return code, because a
// failed merge still returns S_OK.
HRESULT CEditProcessorMgr::EngineBitmap(CMediaInfo* photo, CImageData* image, CYUVImageData* yuv,
                                        CEditOperation* operation, CImageData** out, bool intoImage,
                                        PendingTakeBack* takeBack) {
  CYUVImageData* raw = nullptr;
  HRESULT rc = E_FAIL;
  {
    StepTimer timer(Step::Process);
    rc = m_engine->ProcessEditOPForYUV(photo, yuv, operation, &raw, m_programFolder, m_exiting);
  }
  CAppAutoPtr<CYUVImageData> retouched;
  retouched.Attach(raw);
  if (Failed(rc) || !retouched) return rc;
  // The stored function holds references to both pictures, so it can run after this method and the
  // lock are gone. Until it has run, the bitmap in out still shows the pixels from before the
  // edit.
  if (intoImage && takeBack) {
    // The changes are taken into the photo's picture later, by whoever saves it.
    *takeBack = [image = CAppAutoPtr<CImageData>(image), retouched] {
      StepTimer timer(Step::FromEngine);
      return TakeChangedRowsInto(image.Get(), retouched->Image());
    };
    image->AddRef();
    *out = image;
    return S_OK;
  }
  StepTimer timer(Step::FromEngine);
  if (!intoImage) {
    *out = MergeChangedPixels(image, yuv->Image(), retouched->Image());
  } else if (TakeChangedPixelsInto(image, yuv->Image(), retouched->Image())) {
    image->AddRef();
    *out = image;
  }
  return S_OK;
}

HRESULT CEditProcessorMgr::ProcessOneTask(CPhotoEditTask* task) {
  if (!m_engine || !task || !task->photo) return E_FAIL;
  std::lock_guard<std::mutex> run(m_runLock);
  CMediaInfo* photo = task->photo.Get();
  CAppAutoPtr<CImageData> source;
  CImageData* raw = nullptr;
  if (photo->GetOrgImage(&raw)) source.Attach(raw);
  // The automatic skin mask (the skin-area dialog asks for it): the engine over the decoded source.
  if (task->kind == kEditKindAutoSkinMask) {
    if (!source) return E_FAIL;
    CAppAutoPtr<CYUVImageData> yuv(new CYUVImageData());
    const HRESULT made = yuv->FromImageData(source.Get());
    if (Failed(made)) return made;
    // The mask run ends here and leaves the result image and its status alone.
    return m_engine->AutoCreateSkinMask(photo, yuv.Get());
  }
  CEditOperation* op = task->operation.Get();
  const tagStyleParam* block = op ? op->StyleParam() : nullptr;
  const tagSpotParam* spots = op ? op->SpotParam() : nullptr;
  const bool effect = block && tagStyleParam::HasEnabledEffect(block);
  // With nothing to apply, the decoded source itself becomes the result and no copy is made.
  if (!op || (!effect && !(spots && spots->count >= 1))) {
    photo->SetResultImage(source.Get());
    photo->SetResultImageStatus(kImageStatusReady);
    return S_OK;
  }
  // Spots added to the end of the list extend the stored spot image; the engine does not run again.
  // A spot image made over other effects (the style changed or switched off since) is not extended.
  if (task->kind == kEditKindSpots && photo->GetSpotImageStatus() == kImageStatusReady &&
      photo->IsSpotImageOfStyle(block)) {
    CAppAutoPtr<CImageData> spotImage;
    tagSpotParam applied{};
    CImageData* rawSpot = nullptr;
    if (photo->GetSpotImage(&rawSpot, &applied)) spotImage.Attach(rawSpot);
    if (spotImage) {
      // With 3 spots applied and a list of 5 whose first 3 are identical, a is 3 and only the last
      // 2 are filled. A shorter list or a changed earlier spot falls through to the full edit,
      // since a fill cannot be taken out again.
      const int32_t a = applied.exists && applied.count > 0 ? applied.count : 0;
      bool extend = false;
      if (a > 0)
        extend = spots && spots->exists && spots->count >= 1 && spots->count >= a &&
                 std::memcmp(spots->spots, applied.spots, static_cast<size_t>(a) * sizeof(tagSpot)) == 0;
      else
        extend = spots && spots->exists && spots->count > 0;
      if (extend) {
        CAppAutoPtr<CImageData> outcome = spotImage;
        // An unchanged list uses the stored picture again as it is.
        if (a < spots->count) {
          CImageData* filled = nullptr;
          const HRESULT rc = m_despot->Process(photo, spotImage.Get(), &applied, op, &filled);
          if (!filled) return rc;
          outcome.Attach(filled);
        }
        photo->SetResultImage(outcome.Get());
        photo->SetResultImageStatus(kImageStatusReady);
        photo->SetSpotImage(outcome.Get(), spots, block);
        photo->SetSpotImageStatus(kImageStatusReady);
        return S_OK;
      }
    }
  }
  // The full edit.
  bool selectionChanged = false;
  // The engine must also run when the checked faces differ from those the skin mask was made with,
  // even if no effect is on.
  for (int32_t i = 0; i < photo->GetFaceCount(); ++i)
    if ((photo->IsFaceChecked(i) != 0) != (photo->WasFaceInSkinMask(i) != 0)) selectionChanged = true;
  const bool runEngine = effect || task->forceEngine || selectionChanged;
  if (!source) return E_FAIL;
  // Without an engine run the spots are filled straight over the decoded source.
  CAppAutoPtr<CImageData> bitmap = source;
  if (runEngine) {
    CAppAutoPtr<CYUVImageData> yuv(new CYUVImageData());
    const HRESULT made = yuv->FromImageData(source.Get());
    if (Failed(made)) return made;
    CImageData* edited = nullptr;
    // The default arguments merge into a new bitmap, which keeps the decoded source intact for the
    // next edit.
    const HRESULT rc = EngineBitmap(photo, source.Get(), yuv.Get(), op, &edited);
    if (Failed(rc)) return rc;
    if (!edited) return E_FAIL;
    bitmap.Attach(edited);
  }
  CAppAutoPtr<CImageData> outcome = bitmap;
  if (spots && spots->exists && spots->count >= 1) {
    CImageData* filled = nullptr;
    m_despot->Process(photo, bitmap.Get(), nullptr, op, &filled);
    if (!filled) return E_FAIL;
    outcome.Attach(filled);
    // Only a spot request stores its picture, together with the list and style it was made from,
    // so that the next added spot can build on it.
    if (task->kind == kEditKindSpots) {
      photo->SetSpotImage(outcome.Get(), spots, block);
      photo->SetSpotImageStatus(kImageStatusReady);
    }
  }
  // The image goes in before the status, so that the photo is not marked ready while it still
  // holds the old result.
  photo->SetResultImage(outcome.Get());
  photo->SetResultImageStatus(kImageStatusReady);
  return S_OK;
}

// Hands out the engine's own picture with no bitmap made. Operations with spots or without an
// enabled effect are refused with E_FAIL and have to go through ExportEdit.
HRESULT CEditProcessorMgr::ExportEngineRun(CMediaInfo* photo, CYUVImageData* yuv, CEditOperation* operation,
                                           CYUVImageData** result) {
  MakeProcessors();
  if (!m_engine || !photo || !yuv || !operation || !result) return E_FAIL;
  const tagSpotParam* spots = operation->SpotParam();
  if ((spots && spots->count >= 1) || !tagStyleParam::HasEnabledEffect(operation->StyleParam()))
    return E_FAIL;
  std::lock_guard<std::mutex> run(m_runLock);
  StepTimer timer(Step::Process);
  return m_engine->ProcessEditOPForYUV(photo, yuv, operation, result, m_programFolder, m_exiting);
}

HRESULT CEditProcessorMgr::ExportEdit(CMediaInfo* photo, CImageData* image, CYUVImageData* yuv,
                                      CEditOperation* operation, CImageData** result, bool intoImage,
                                      PendingTakeBack* takeBack) {
  // Cleared first, so an empty function on return means there is nothing left to take back.
  if (takeBack) *takeBack = nullptr;
  MakeProcessors();
  if (!m_engine || !m_despot || !photo || !yuv || !operation || !result) return E_FAIL;
  std::lock_guard<std::mutex> run(m_runLock);
  const tagSpotParam* spots = operation->SpotParam();
  const bool spotsFollow = spots && spots->count >= 1;
  CAppAutoPtr<CImageData> bitmap;
  if (tagStyleParam::HasEnabledEffect(operation->StyleParam())) {
    if (!image) return E_FAIL;
    CImageData* edited = nullptr;
    const HRESULT rc =
        EngineBitmap(photo, image, yuv, operation, &edited, intoImage, spotsFollow ? nullptr : takeBack);
    if (Failed(rc) || !edited) return rc;
    bitmap.Attach(edited);
  } else {
    if (!image) return E_FAIL;
    // Without an effect or spots, the result is the given image itself with one more reference,
    // not a copy.
    bitmap = image;
  }
  if (spotsFollow) {
    CImageData* filled = nullptr;
    // Null for applied fills the list from its first spot, as the exported picture holds none of
    // them yet.
    m_despot->Process(photo, bitmap.Get(), nullptr, operation, &filled);
    if (!filled) return E_FAIL;
    bitmap.Attach(filled);
  }
  *result = bitmap.Detach();
  return S_OK;
}

}  // namespace MyApp
