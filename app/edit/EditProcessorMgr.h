#pragma once
// The edit service: runs edit requests (a style, effects, hand-placed spots) on a photo through the
// engine wrapper and the spot processor and stores the outcome on the photo record, and gives the
// export its synchronous re-edit. Requests queue on an operation queue of concurrency one; a new
// request replaces the one that has not started.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/edit/DeSpotProcessor.h"
#include "app/edit/EditOperation.h"
#include "app/edit/KarvexEngine.h"
#include "app/edit/YUVImageData.h"
#include "app/framework/AppEvents.h"
#include "app/library/MediaInfo.h"
#include "codec/CodecTypes.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/MyOperationQueue.h"

namespace MyApp {

// Edit kinds.
constexpr int32_t kEditKindStyle = 1;
constexpr int32_t kEditKindAutoSkinMask = 16;
constexpr int32_t kEditKindSpots = 256;

// A copy of `original` (a 24-bit bitmap) that takes the pixels the engine changed between `before`
// and `after` (its working images of the photo); every other pixel, and an odd last column or row the
// working images do not hold, keeps the photo's own value. Null when the images do not fit together.
CImageData* MergeChangedPixels(CImageData* original, const KVX_Image* before, const KVX_Image* after);
// The same merge written into `image` itself; false when the images do not fit together (then
// `image` may hold some of the changes).
bool TakeChangedPixelsInto(CImageData* image, const KVX_Image* before, const KVX_Image* after);
// The same merge when the image handed to the engine is not kept: `image` must still hold the pixels
// it was converted from (each band of its rows is converted again for the comparison).
bool TakeChangedRowsInto(CImageData* image, const KVX_Image* after);

// The same take-back for a strip of the photo's rows, rows [top, top + strip->height) as they were
// handed to the engine (decoded again): rows past `after`'s height keep their pixels.
bool TakeChangedRowsIntoStrip(const KVX_Image* after, int32_t top, CodecImage* strip);

// The engine's changes still to be written into the photo's own picture; true when written.
using PendingTakeBack = std::function<bool()>;

class CPhotoEditTask final : public CUnknownObject<IUnknown> {
 public:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  CAppAutoPtr<CEditOperation> operation;  // may be null
  CAppAutoPtr<CMediaInfo> photo;
  int32_t tag = 0;
  int32_t kind = kEditKindStyle;
  int32_t synchronous = 0;
  int32_t forceEngine = 0;
  // 0 waiting in the pending list, 1 taken by a run, 2 run; written under the manager's locks.
  int32_t runState = 0;

 private:
  ~CPhotoEditTask() override = default;
};

class CMediaFileSetMgr;
class CAppEventServBase;
class CAppEventParam;

class CEditProcessorMgr final : public CUnknownObject<IUnknown> {
 public:
  // Told on the worker's thread when an asynchronous run ends (success 1 when its result was not a
  // failure); the windowed program hands it to the UI thread as the edit-finished event.
  using FinishedListener = std::function<void(CPhotoEditTask* task, int32_t success)>;

  // The payload of the edit-finished event: the task and whether its run did not fail.
  struct tagEditNotify {
    CAppAutoPtr<CPhotoEditTask> task;
    int32_t success = 0;
  };
  // A listener of finished edits of the current photo, called on the UI thread as
  // function(object, event id, success flag, task); the object is held while registered.
  struct tagNotifyCallback {
    IUnknown* object = nullptr;
    void (*function)(IUnknown* object, int32_t eventId, int32_t success, CPhotoEditTask* task) = nullptr;
    int32_t eventId = 0;
    bool operator==(const tagNotifyCallback& o) const {
      return object == o.object && function == o.function && eventId == o.eventId;
    }
  };

  // The program folder holds the engine's model files and the makeup templates. The queue (no
  // reference added) runs asynchronous requests; `exiting` (may be null) stops engine runs.
  CEditProcessorMgr(std::string programFolder, CMyOperationQueue* queue = nullptr,
                    const std::atomic<bool>* exiting = nullptr);
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // Reads the engine's model files; 1.
  int32_t Init();
  void Exit();
  void SetFinishedListener(FinishedListener listener) { m_listener = std::move(listener); }

  // The windowed road: the photo set whose current photo the requests edit, and the UI thread's event
  // centre that carries finished edits back (20000021). Both uncounted; the owner keeps them alive
  // and calls RegisterEventHandlers(0) before they go.
  void SetPhotoSet(CMediaFileSetMgr* photos) { m_photos = photos; }
  void SetEventCentre(CAppEventServBase* centre) { m_centre = centre; }
  void RegisterEventHandlers(int32_t flag);
  HRESULT AddEditNotify(const tagNotifyCallback* callback);
  HRESULT RemoveEditNotify(const tagNotifyCallback* callback);
  size_t EditNotifyCount() const { return m_callbacks.size(); }
  // The UI thread's handler of 20000021: the listeners hear of the current photo's edits only; the
  // decoded images of a photo the user has left are released.
  HRESULT OnEditFinished(uint32_t wparam, uint32_t lparam, CAppEventParam* param);

  // Requests for the current photo; 0 without one.
  int32_t EditCurrentPhoto(int32_t kind, const tagStyleParam* block, int32_t synchronous, int32_t force);
  int32_t EditCurrentPhotoSpots(int32_t kind, const tagSpotParam* spots, int32_t synchronous, int32_t force);
  // The result becomes the source again (nothing enabled, no spots); needs a current face.
  int32_t ReEditCurrentPhoto();

  // Queues (or, synchronous, runs at once) one request; 1.
  int32_t AddEditTask(CMediaInfo* photo, int32_t kind, CEditOperation* operation, int32_t synchronous,
                      int32_t tag, int32_t force);
  void ClearPendingTasks();
  // The worker's body: takes the newest pending request and runs it.
  HRESULT RunTask();
  // Called by every run right before it looks for the newest request (on the run's thread).
  void SetBeforeTake(std::function<void()> hook) { m_beforeTake = std::move(hook); }
  // One run on the photo record (the edit worker's body).
  HRESULT ProcessOneTask(CPhotoEditTask* task);

  // The export's re-edit on the caller's thread: `result` gets the retouched bitmap (one reference),
  // or stays null when the edit gave none. Pixels the engine left as they were keep the photo's own
  // values (they do not go through the working format and back). With `intoImage` the changed pixels
  // are written into `image` itself, which becomes the result (for a caller that has no further use
  // of the photo's own pixels): no photo-sized copy. With `takeBack` as well, when nothing follows the
  // engine in this edit, the result is `image` as it is and *takeBack writes the changes into it
  // later (on any thread, once; `yuv` need not live until then); otherwise *takeBack stays empty.
  HRESULT ExportEdit(CMediaInfo* photo, CImageData* image, CYUVImageData* yuv, CEditOperation* operation,
                     CImageData** result, bool intoImage = false, PendingTakeBack* takeBack = nullptr);

  // The engine's run alone, for an export that writes the changes into the photo's rows itself:
  // `result` gets the engine's image (one reference). E_FAIL when the operation asks for more than
  // the engine (spots) or for no effect.
  HRESULT ExportEngineRun(CMediaInfo* photo, CYUVImageData* yuv, CEditOperation* operation,
                          CYUVImageData** result);

  CKarvexEngine* Engine() { return m_engine.Get(); }
  // Makes the engine and the spot filler now rather than at the first edit (once; any thread).
  void Prepare() { MakeProcessors(); }

 private:
  ~CEditProcessorMgr() override = default;
  void MakeProcessors();
  void Finished(CPhotoEditTask* task, int32_t success);
  CMediaInfo* CurrentPhoto();  // with a reference, or null
  HRESULT EngineBitmap(CMediaInfo* photo, CImageData* image, CYUVImageData* yuv, CEditOperation* operation,
                       CImageData** out, bool intoImage = false, PendingTakeBack* takeBack = nullptr);

  std::string m_programFolder;
  // A synchronous requester whose request a queued worker took waits here for that run to end.
  std::mutex m_runEndLock;
  std::condition_variable m_runEnd;
  std::function<void()> m_beforeTake;
  CAppAutoPtr<CMyOperationQueue> m_queue;  // held: the queues shut down before the edit service stops
  const std::atomic<bool>* m_exiting;      // uncounted
  CAppLock m_lock;                         // the pending list only
  std::deque<CAppAutoPtr<CPhotoEditTask>> m_pending;
  std::mutex m_makeLock;  // the first run makes the processors once
  std::mutex m_runLock;   // an edit run and an export re-edit never share the engine at once
  CAppAutoPtr<CKarvexEngine> m_engine;
  CAppAutoPtr<CDeSpotProcessor> m_despot;
  std::atomic<int32_t> m_made{0};
  FinishedListener m_listener;
  CMediaFileSetMgr* m_photos = nullptr;   // uncounted
  CAppEventServBase* m_centre = nullptr;  // uncounted
  bool m_observing = false;
  std::vector<tagNotifyCallback> m_callbacks;  // UI thread only
};

}  // namespace MyApp
