#pragma once
// What the object model needs of the global application object, and the deferred update queues that live
// inside it. The framework never lays out, re-binds or draws at the moment something changes: the object
// concerned is queued, and the frame pump drains the queues in a fixed order in three passes per frame.
// Each queue is first in, first out, holds one reference per entry, and an object enters a queue at most
// once (a mark of its own: a flag of a dependency object, a bit of an element's state word or of a
// window's pending-work word). Elements and windows live in the window library; they take part through
// the QueuedItem interface.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

#include "ui/core/Flags32.h"

namespace PubQuillon {

class DependencyObject;
class ElementUpdateQueues;
class Object;
class Resources;

// The global application object as seen from the object model; the window library provides it.
class ApplicationServices {
 public:
  virtual ElementUpdateQueues* GetElementUpdateQueues() = 0;
  // The application-wide dictionary with a reference added, or null.
  virtual Resources* GetResources() = 0;
  // Makes sure an update pass runs soon.
  virtual void RequestFrame() = 0;
  // Arms the hover re-check that follows an update pass which did layout work.
  virtual void StartMouseTrackingCheck() {}
  // Waits for the render thread's next frame (before presents).
  virtual void WaitForFrame() {}

 protected:
  ~ApplicationServices() = default;
};

// Null means that no application object exists: lookups skip the application step and nothing is queued.
void SetApplicationServices(ApplicationServices* application);
ApplicationServices* GetApplicationServices();

// The fourteen queues, by index, and the merge-cache step.
enum UpdateQueue : int32_t {
  kQueuePropertyNotification = 0,
  kQueueMeasure = 1,
  kQueueArrange = 2,
  kQueueRenderTransform = 3,
  kQueueArrangedNotification = 4,
  kQueueRenderUpdate = 5,
  kQueueWindowRepaint = 6,
  kQueueWindowSurface = 7,
  kQueueWindowCompose = 8,
  kQueueWindowPresent = 9,
  kQueueWindowDeviceResolve = 10,
  kQueueWindowDeviceSwitch = 11,
  kQueueBindingResolve = 12,
  kQueueWindowLayerRender = 13,
  kQueueCount = 14,
  kStepMergeCache = 14,  // not a queue: the step run on each element of the merge-cache set
};

// Queued marks of elements (bits of the element's state word).
inline constexpr uint32_t kMarkMeasure = 0x20;
inline constexpr uint32_t kMarkArrange = 0x40;
inline constexpr uint32_t kMarkArrangedNotification = 0x80;
inline constexpr uint32_t kMarkRenderTransform = 0x100;
inline constexpr uint32_t kMarkRenderUpdate = 0x200;
// Queued marks of windows (bits of the window's pending-work word).
inline constexpr uint32_t kMarkWindowRepaint = 0x01;
inline constexpr uint32_t kMarkWindowCompose = 0x02;
inline constexpr uint32_t kMarkWindowPresent = 0x04;
inline constexpr uint32_t kMarkWindowLayerRender = 0x08;
inline constexpr uint32_t kMarkWindowSurface = 0x10;  // tested and set by the window itself
inline constexpr uint32_t kMarkWindowDeviceResolve = 0x20;
inline constexpr uint32_t kMarkWindowDeviceSwitch = 0x40;

// An element or a window as the queues see it.
class QueuedItem {
 public:
  // The word holding the queued marks.
  virtual Flags32& GetQueueMarks() = 0;
  // The step of a queue (or kStepMergeCache), run after the mark was cleared.
  virtual void RunQueuedStep(int32_t queue) = 0;
  // The counted object behind the item (the queue's reference is on it).
  virtual Object* GetQueuedObject() = 0;

 protected:
  ~QueuedItem() = default;
};

class ElementUpdateQueues {
 public:
  ElementUpdateQueues();
  ~ElementUpdateQueues();  // releases what is still queued
  ElementUpdateQueues(const ElementUpdateQueues&) = delete;
  ElementUpdateQueues& operator=(const ElementUpdateQueues&) = delete;

  // Nothing for null or an object already queued; else a reference, the flag, the entry and a frame.
  void QueuePropertyNotification(DependencyObject* object);
  // The same with the binding-resolve flag and queue; requests no frame.
  void QueueBindingResolve(DependencyObject* object);

  // Element queues. QueueMeasure also queues the arrange.
  void QueueMeasure(QueuedItem* element);
  void QueueArrange(QueuedItem* element);
  void QueueTransformUpdate(QueuedItem* element);
  void QueueArrangedNotification(QueuedItem* element);
  void QueueRenderUpdate(QueuedItem* element);
  // Window queues; all but the surface and layer-render queues request a frame.
  void QueueWindowRepaint(QueuedItem* window);
  void QueueWindowSurfaceUpdate(QueuedItem* window);  // no mark test: the window tests its own bit
  void QueueWindowCompose(QueuedItem* window);
  void QueueWindowPresent(QueuedItem* window);
  void QueueWindowDeviceResolve(QueuedItem* window);
  void QueueWindowDeviceSwitch(QueuedItem* window);
  void QueueWindowLayerRender(QueuedItem* window);

  // Merge-cache set (ordered by address). 1 when added: not when the element or one of its ancestors
  // is already in it, nor while merge caching is suspended by the frame pump.
  int32_t AddMergeCacheElement(DependencyObject* element, QueuedItem* item);
  void RemoveMergeCacheElement(DependencyObject* element);
  bool HasMergeCacheWork() const { return !mergeCache_.empty(); }
  bool HasPendingPresents() const { return !queues_[kQueueWindowPresent].empty(); }
  void SetMergeCacheSuspended(int32_t on) { mergeCacheSuspended_ = on; }
  int32_t IsMergeCacheSuspended() const { return mergeCacheSuspended_; }

  // The three passes of a frame. RunUpdatePass returns true when layout work was done.
  bool RunUpdatePass();
  void RunRenderPass();
  void RunLayerPass();
  // Empties every queue and the merge-cache set, releasing each object; marks are left as they are.
  void Clear();

  // Serves one notification or binding entry (notifications first); false when both are empty.
  bool ServeOne();
  // Serves notification and binding entries until both queues are empty; the number served.
  size_t RunPropertyPasses();
  size_t GetNotificationCount() const { return notifications_.size(); }
  size_t GetBindingResolveCount() const { return bindings_.size(); }
  size_t GetQueueLength(int32_t queue) const;

 private:
  void Push(int32_t queue, QueuedItem* item, bool requestFrame);
  // Processes the front entry of a queue; false when it was empty.
  bool ProcessOne(int32_t queue);
  void Drain(int32_t queue);
  bool ProcessNotification();
  bool ProcessBindingResolve();

  std::deque<DependencyObject*> notifications_;
  std::deque<DependencyObject*> bindings_;
  std::deque<QueuedItem*> queues_[kQueueCount];  // element and window queues (0 and 12 unused)
  std::map<DependencyObject*, QueuedItem*> mergeCache_;
  int32_t mergeCacheSuspended_ = 0;
};

// The queues of the global application object, or null.
ElementUpdateQueues* GetElementUpdateQueues();
void RequestPropertyNotification(DependencyObject* object);
void RequestBindingResolve(DependencyObject* object);

}  // namespace PubQuillon
