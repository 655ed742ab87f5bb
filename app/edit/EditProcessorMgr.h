#pragma once
// The edit service: runs edit requests (a style, effects, hand-placed spots) on a photo through the
// engine wrapper and the spot processor and stores the outcome on the photo record, and gives the
// export its synchronous re-edit. Requests queue on an operation queue of concurrency one; a new
// request replaces the one that has not started.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "app/edit/DeSpotProcessor.h"
#include "app/edit/EditOperation.h"
#include "app/edit/KarvexEngine.h"
#include "app/edit/YUVImageData.h"
#include "app/framework/AppEvents.h"
#include "app/library/MediaInfo.h"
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

class CPhotoEditTask final : public CUnknownObject<IUnknown> {
 public:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  CAppAutoPtr<CEditOperation> operation;  // may be null
  CAppAutoPtr<CMediaInfo> photo;
  int32_t tag = 0;
  int32_t kind = kEditKindStyle;
  int32_t synchronous = 0;
  int32_t forceEngine = 0;

 private:
  ~CPhotoEditTask() override = default;
};

class CEditProcessorMgr final : public CUnknownObject<IUnknown> {
 public:
  // Told on the worker's thread when an asynchronous run ends (success 1 when its result was not a
  // failure); the windowed program hands it to the UI thread as the edit-finished event.
  using FinishedListener = std::function<void(CPhotoEditTask* task, int32_t success)>;

  // The program folder holds the engine's model files and the makeup templates. The queue (no
  // reference added) runs asynchronous requests; `exiting` (may be null) stops engine runs.
  CEditProcessorMgr(std::string programFolder, CMyOperationQueue* queue = nullptr,
                    const std::atomic<bool>* exiting = nullptr);
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // Reads the engine's model files; 1.
  int32_t Init();
  void Exit();
  void SetFinishedListener(FinishedListener listener) { m_listener = std::move(listener); }

  // Queues (or, synchronous, runs at once) one request; 1.
  int32_t AddEditTask(CMediaInfo* photo, int32_t kind, CEditOperation* operation, int32_t synchronous,
                      int32_t tag, int32_t force);
  void ClearPendingTasks();
  // The worker's body: takes the newest pending request and runs it.
  HRESULT RunTask();
  // One run on the photo record (the edit worker's body).
  HRESULT ProcessOneTask(CPhotoEditTask* task);

  // The export's re-edit on the caller's thread: `result` gets the retouched bitmap (one reference),
  // or stays null when the edit gave none. Pixels the engine left as they were keep the photo's own
  // values (they do not go through the working format and back).
  HRESULT ExportEdit(CMediaInfo* photo, CImageData* image, CYUVImageData* yuv, CEditOperation* operation,
                     CImageData** result);

  CKarvexEngine* Engine() { return m_engine.Get(); }

 private:
  ~CEditProcessorMgr() override = default;
  void MakeProcessors();
  HRESULT EngineBitmap(CMediaInfo* photo, CImageData* image, CYUVImageData* yuv, CEditOperation* operation,
                       CImageData** out);

  std::string m_programFolder;
  CMyOperationQueue* m_queue;          // uncounted
  const std::atomic<bool>* m_exiting;  // uncounted
  CAppLock m_lock;                     // the pending list only
  std::deque<CAppAutoPtr<CPhotoEditTask>> m_pending;
  std::mutex m_makeLock;  // the first run makes the processors once
  std::mutex m_runLock;   // an edit run and an export re-edit never share the engine at once
  CAppAutoPtr<CKarvexEngine> m_engine;
  CAppAutoPtr<CDeSpotProcessor> m_despot;
  std::atomic<int32_t> m_made{0};
  FinishedListener m_listener;
};

}  // namespace MyApp
