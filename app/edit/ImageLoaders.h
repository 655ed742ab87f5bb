#pragma once
// The two background loaders of a photo set: CImageDataLoader decodes the full-size photo the user
// looks at, CThumbLoader the 160-px thumbnails of the photos the bin shows and of those near them.
// Each decodes on a pool thread of its own queue (concurrency 1, coalescing) and posts one event per
// photo to the UI thread's notification centre (20000200 / 20000231 plus the set's kind, the loader's
// own tag as first value); there the loader raises change code 7 or 6 to the set's observer. A loader
// works for one set: a single-group set or a grouped set.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/library/MediaSetMultiGroup.h"
#include "app/library/MediaSetSingleGroup.h"
#include "foundation/AppLock.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class ILibraryServices;
class CImageIOTools;
class CMyOperationQueue;
class CAppEventParam;

// What both loaders share: the set, the observer, the event and the loader's own queue.
class CPhotoLoaderBase : public CUnknownObject<IUnknown> {
 public:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  // Adds (1) or removes (0) the observer of the loader's event at the notification centre.
  void RegisterEventObservers(int32_t flag);
  // Registers the event observer; 1.
  int32_t Start();
  int32_t GetEventId() const { return m_event; }
  // The event's first value, this loader's own: loaders of sets of one kind share the event id, and
  // each hears only the events its own decodes post.
  uint32_t GetEventTag() const { return m_tag; }

 protected:
  CPhotoLoaderBase(ILibraryServices* framework, CMediaSetSingleGroup* single, CMediaSetMultiGroup* multi,
                   CMediaChangeObserver* observer, int32_t eventBase, int32_t changeCode);
  ~CPhotoLoaderBase() override;
  // The UI-thread handler: the change code to the observer with a parameter of the same path.
  HRESULT OnLoaded(uint32_t wparam, uint32_t lparam, CAppEventParam* param);
  void PostLoaded(const std::wstring& path);
  // The loader's queue, made on first use, with a reference (a request may come from a pool thread
  // while Stop lets the queue go); null without a queue manager or after Stop.
  CAppAutoPtr<CMyOperationQueue> GetQueue();
  // Cancels the queue (dropping waiting tasks, waiting for a running one) and lets it go.
  void ReleaseQueue();
  void Forget();

  // The loading status of the image this loader makes of a photo.
  virtual int32_t StatusOf(CMediaInfo* photo) = 0;
  // Another loader's decode of a photo this loader asked for (see ListenFor) has ended.
  virtual void HearDecodeEnded(CMediaInfo* photo) = 0;
  // A photo this loader asked for is being decoded by another loader of the same kind (the sets share
  // the record): this loader hears when that decode ends. False when it has ended already.
  bool ListenFor(CMediaInfo* photo);
  enum class Claim { kDecode, kListening, kMade };
  // The decode of a photo this loader has come to, taken in one step with the look at its status, so
  // that of two loaders finding the image not made one decodes it (kDecode: the status is loading now)
  // and the other hears when that decode ends (kListening, as ListenFor). kMade: made already (*status
  // says how), nothing to decode.
  Claim ClaimDecode(CMediaInfo* photo, int32_t* status);
  virtual void MarkLoading(CMediaInfo* photo) = 0;
  // This loader's decode of a photo has ended (the outcome set): the loaders of its kind that asked
  // for the photo meanwhile hear of it.
  void TellListeners(CMediaInfo* photo);
  void StopListening();

  ILibraryServices* m_framework;  // uncounted: the framework outlives its loaders
  std::atomic<CMediaSetSingleGroup*> m_single;
  std::atomic<CMediaSetMultiGroup*> m_multi;
  CMediaChangeObserver* m_observer;  // used on the UI thread only
  const int32_t m_event;
  const uint32_t m_tag;
  const int32_t m_code;
  CAppLock m_queueLock;
  CAppAutoPtr<CMyOperationQueue> m_queue;  // held: the queues shut down before the sets stop
  int32_t m_queueId = -1;
  bool m_stopped = false;
};

class CImageDataLoader final : public CPhotoLoaderBase {
 public:
  CImageDataLoader(ILibraryServices* framework, CMediaSetSingleGroup* set, CMediaChangeObserver* observer);
  CImageDataLoader(ILibraryServices* framework, CMediaSetMultiGroup* set, CMediaChangeObserver* observer);

  // Single-group sets: frees the old photo's images and queues the new one unless it is loading or
  // loaded. The new photo is the one wanted from then on: its decode is kept and told even when the
  // set makes it current only after asking; a decode of any other photo is thrown away. A photo that
  // another set's loader is decoding (the sets share the record) is asked for again when that decode
  // ends: told at once when it left the image in the record, decoded here when it threw it away.
  void RequestOrgImage(int32_t oldIndex, int32_t newIndex);
  void RequestOrgImageInGroup(int32_t oldGroup, int32_t oldIndex, int32_t newGroup, int32_t newIndex);
  // The view leaves the old photo: no photo is wanted until the next request.
  void RemoveUselessImage(int32_t oldIndex, int32_t newIndex);
  void RemoveUselessImage(int32_t oldGroup, int32_t oldIndex, int32_t newGroup, int32_t newIndex);
  void ClearRequests();
  // Drops the waiting requests, waits for a decode in hand, and forgets the set.
  void Stop();
  // The set lists another set's records (the export lists the library's): the loader fills only the
  // original image, never the result image the edit screen shows, and frees only what it filled
  // (leaving a photo, and at Stop).
  void SetBorrowedRecords() { m_borrowed = true; }

  // The pool task's work: the waiting requests, newest first, each photo once. A wanted photo another
  // set's loader made since the request is told to this set; one it is decoding is told when that
  // decode ends (at once when it kept the image, decoded here when it threw it away).
  HRESULT ReadOriginalPro(uint32_t post);
  size_t RequestCount();

 private:
  ~CImageDataLoader() override = default;
  void Queue(CMediaInfo* photo);
  // The request for a wanted photo. `told`: another loader's decode of it has just ended, and an
  // image it left in the record is reported to this loader's set too.
  void Ask(CMediaInfo* photo, bool told);
  int32_t StatusOf(CMediaInfo* photo) override { return photo->GetOrgImageStatus(); }
  void MarkLoading(CMediaInfo* photo) override { photo->SetOrgImageStatus(kImageStatusLoading); }
  // The photo last asked for or the set's current one.
  bool IsWanted(CMediaInfo* photo);
  // Asked again if still wanted.
  void HearDecodeEnded(CMediaInfo* photo) override;
  void ForgetWanted();
  // The path of the set's current photo.
  std::wstring CurrentPath();
  // Borrowed records: frees the photo's original image when this loader filled it.
  void ReleaseFilled(CMediaInfo* photo);

  CAppLock m_lock;
  std::deque<CAppAutoPtr<CMediaInfo>> m_requests;
  CAppAutoPtr<CMediaInfo> m_wanted;    // the photo of the newest request
  CAppAutoPtr<CMediaInfo> m_decoding;  // the photo of the decode in hand
  bool m_borrowed = false;
  std::vector<CAppAutoPtr<CMediaInfo>> m_filled;  // borrowed records holding an image of ours
};

class CThumbLoader final : public CPhotoLoaderBase {
 public:
  // The set's group flag chooses the planning: one list of photos, or groups of them.
  CThumbLoader(ILibraryServices* framework, CMediaSetBase* set, CMediaChangeObserver* observer);

  // Releases the thumbnails far from the range and plans the range, then 128 after, then 128 before.
  void SetVisibleRange(int32_t first, int32_t last);
  void SetVisibleRangeInGroup(int32_t firstGroup, int32_t firstIndex, int32_t lastGroup, int32_t lastIndex);
  // The running task stops after the photo in hand; both lists are emptied.
  void ClearAllTask();
  // Ends the running task after the photo in hand, waits for it, and lets the queue go (a waiting task
  // is dropped); then forgets the set.
  void Stop();

  // The pool task's work over task list `list`, after the photos another loader's decode ended for.
  // A thumbnail another set's loader made since the plan is told to this set; one it is decoding is
  // told when that decode ends: at once when it made the thumbnail, decoded here when it did not.
  HRESULT ReadThumbPro(uint32_t list);
  int32_t GetCurrentList() const { return m_current.load(); }
  // How a run decodes a file into the thumbnail box: the calling thread's image tools fit it by
  // default. Set before the first plan.
  using Decode = std::function<BOOL(CImageIOTools* tools, const wchar_t* path, CImageData** out)>;
  void SetDecode(Decode decode) { m_decode = std::move(decode); }

  static constexpr int32_t kThumbBox = 160;
  static constexpr int32_t kKeepMargin = 128;

 private:
  ~CThumbLoader() override = default;
  template <typename Fill>
  void Plan(Fill fill);
  // Queues the pool task over task list `list`.
  void QueueRun(int32_t list);
  int32_t StatusOf(CMediaInfo* photo) override { return photo->GetThumbStatus(); }
  void MarkLoading(CMediaInfo* photo) override { photo->BeginThumbnailDecode(); }
  // Told at once when the thumbnail was made, else decoded by the next run.
  void HearDecodeEnded(CMediaInfo* photo) override;
  CAppAutoPtr<CMediaInfo> TakeTold();

  std::array<std::atomic<int32_t>, 2> m_busy{};
  std::array<CAppLock, 2> m_listLocks;
  std::array<std::deque<CAppAutoPtr<CMediaInfo>>, 2> m_lists;
  std::atomic<int32_t> m_current{-1};
  std::atomic<int32_t> m_stop{0};
  Decode m_decode;
  CAppLock m_toldLock;  // taken last: another loader's decode tells this loader under its list lock
  std::deque<CAppAutoPtr<CMediaInfo>> m_told;  // another loader's decode ended without a thumbnail
};

}  // namespace MyApp
