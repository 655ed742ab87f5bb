#pragma once
// Background face detection of the user's photos. Each time the view moves the caller hands over the
// photos and the visible range; the detector plans a run that takes the visible photos first, then
// those after them, then those before, skipping photos whose faces are known, being detected or
// known to be undetectable. A run works one photo at a time on its own operation queue (concurrency
// 1, coalescing), so two runs never overlap; a newer plan fills the other task list and the older
// run ends after the photo in hand.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/edit/KarvexEngine.h"
#include "app/framework/AppEvents.h"
#include "app/library/MediaInfo.h"
#include "app/library/MediaSetSingleGroup.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/AppLock.h"
#include "foundation/MyOperationQueueMgr.h"

namespace MyApp {

class ILibraryServices;
class CAppEventParam;
class CImageIOTools;

// An observer of the detector's begin and finish events, told on the UI thread.
struct tagNotifyCallback {
  IUnknown* listener;  // one reference held by the list
  void (*callback)(IUnknown* listener, int32_t event, const std::wstring& path);
  int32_t id;  // MSGWND_EVENT_BEGIN_FACEDETECT or MSGWND_EVENT_FINISH_FACEDETECT
  bool operator==(const tagNotifyCallback& o) const {
    return listener == o.listener && callback == o.callback && id == o.id;
  }
};

// The usage action counted for each detection a run takes up.
inline constexpr int32_t kUsageFaceDetected = 2306;

class CFaceDetetor final : public CUnknownObject<IUnknown> {
 public:
  // The payload of the begin and finish events.
  struct tagNotifyInfo {
    std::wstring path;
    HRESULT result = S_OK;  // S_OK in the begin event; the detection's result in the finish event
  };

  // Told of each photo's begin and finish (event id, path, result) on the run's thread.
  using Listener = std::function<void(int32_t event, const std::wstring& path, HRESULT result)>;

  // Runs go to a queue of `queues` (null: only runs at once on the caller's thread).
  CFaceDetetor(ILibraryServices* services, CMyOperationQueueMgr* queues);

  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  void SetListener(Listener listener) { m_listener = std::move(listener); }
  // Where set, a photo load or a detection that ran out of memory goes here (on the UI thread) in place
  // of the plan or the observers: the caller ends its work with its message.
  void SetOutOfMemoryHandler(std::function<void()> handler) { m_outOfMemory = std::move(handler); }
  // How the engine is made on the first run (by default its 64 MB pool): true when it was.
  void SetEngineCreate(std::function<bool(CKarvexEngine*)> create) { m_createEngine = std::move(create); }

  // Reads the large-face limit, observes the photo set's current-photo, removal and parse-end
  // changes (unless headless) and registers the event handlers; 1. The set is kept uncounted.
  int32_t Init(int32_t headless, CMediaSetSingleGroup* photoSet);
  void RegisterEventHandlers(int32_t flag);
  // UI-thread observers of the begin and finish events.
  HRESULT AddObserver(const tagNotifyCallback* entry);
  HRESULT RemoveObserver(const tagNotifyCallback* entry);
  void RemoveAllObservers();
  void NotifyObservers(int32_t event, const std::wstring& path);
  HRESULT OnBeginFaceDetect(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  HRESULT OnFinishFaceDetect(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  // The photo set's change callback: a plan around the current photo.
  static int32_t OnMediaChange(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                               CAppEventParam* param, int32_t setKind, int32_t* stop);
  int32_t GetLargeFaceLimit() const { return m_largeFace; }
  // The face's 256 x 256 thumbnail cut from the photo; 1 with a new image.
  static BOOL CreateFaceThumb(CImageIOTools* tools, CImageData* image, const FaceRect& rect,
                              CImageData** out);
  // The smallest face the engine looks for (Init reads it from the program configuration).
  void SetFaceScale(int32_t scale) { m_faceScale = scale; }
  int32_t GetFaceScale() const { return m_faceScale; }

  // Plans a run over `photos` for the visible range [first, last]; with runAtOnce the run happens
  // on the caller's thread before this returns. The number of photos planned.
  int32_t PreparePhotoBinTaskList(const std::vector<CAppAutoPtr<CMediaInfo>>& photos, int32_t first,
                                  int32_t last, bool runAtOnce);
  // The same over the photos of a set.
  int32_t PreparePhotoBinTaskList(CMediaSetSingleGroup* set, int32_t first, int32_t last, bool runAtOnce);
  // Ends a running run after the photo in hand and forgets the plans.
  void CancelAllTasks();
  // Stops for good (the framework's exit).
  void Exit();

  // One run over task list `list` (0 or 1). The result of its last detection.
  HRESULT DetectFacesProc(int32_t list);
  // Detects one photo: faces stored in the record and the database, status 16, or 4096. A photo
  // whose faces are found in its decoded image hands the engine's working image made of that image
  // to `keepWorking` (before its status says so), so that an edit of the same image need not make it again.
  // With `working` (a working image made from the photo's file without a decoded picture, see
  // CYUVImageData::Shape) the faces are found in it and it goes to `keepWorking`; the face
  // thumbnails are then cut from the file's rows, decoded strip by strip down to the lowest face.
  HRESULT DoDetectFace(CMediaInfo* photo, const std::function<void(CYUVImageData* working)>& keepWorking = {},
                       CYUVImageData* working = nullptr);

 private:
  ~CFaceDetetor() override;
  class CFaceDetectThreadTask;
  HRESULT DetectInWorking(CMediaInfo* photo, CYUVImageData* working,
                          const std::function<void(CYUVImageData*)>& keepWorking, CImageIOTools* tools);

  struct TaskList {
    CAppLock lock;
    std::atomic<int32_t> busy{0};
    std::deque<CAppAutoPtr<CMediaInfo>> photos;
  };
  static void AppendNeedingDetection(const std::vector<CAppAutoPtr<CMediaInfo>>& photos, int32_t from,
                                     int32_t to, std::deque<CAppAutoPtr<CMediaInfo>>* out);
  void Tell(int32_t event, const std::wstring& path, HRESULT result);
  // The framework's exiting flag: a run stops at the next photo once the program closes.
  bool IsExiting() const;
  void ObservePhotoSet(bool add);

  ILibraryServices* m_services;            // uncounted: the framework outlives the detector
  CMyOperationQueueMgr* m_queues;          // uncounted
  CAppAutoPtr<CMyOperationQueue> m_queue;  // held: the queues shut down before the detector stops
  CAppLock m_engineLock;
  CAppAutoPtr<CKarvexEngine> m_engine;
  std::function<bool(CKarvexEngine*)> m_createEngine = [](CKarvexEngine* e) { return e->Create(0) != 0; };
  std::array<TaskList, 2> m_lists;
  std::atomic<int32_t> m_active{-1};
  std::atomic<int32_t> m_stop{0};
  std::atomic<int32_t> m_exited{0};
  int32_t m_faceScale = kDefaultFaceScale;
  Listener m_listener;
  std::function<void()> m_outOfMemory;
  CMediaSetSingleGroup* m_photoSet = nullptr;  // uncounted: the framework outlives the detector
  bool m_observing = false;
  int32_t m_largeFace = 6000;
  std::vector<tagNotifyCallback> m_observers;  // UI thread only
};

}  // namespace MyApp
