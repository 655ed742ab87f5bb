#include "ui/core/ElementUpdateQueues.h"

#include "ui/core/DependencyObject.h"

namespace PubQuillon {
namespace {
ApplicationServices* g_application = nullptr;

// The queued mark of each element and window queue (0: the queue tests no mark).
constexpr uint32_t kQueueMark[kQueueCount] = {
    0,                          // property notifications: the object's own flag
    kMarkMeasure,               //
    kMarkArrange,               //
    kMarkRenderTransform,       //
    kMarkArrangedNotification,  //
    kMarkRenderUpdate,          //
    kMarkWindowRepaint,         //
    0,                          // window surface: the window tests and clears its own bit
    kMarkWindowCompose,         //
    kMarkWindowPresent,         //
    kMarkWindowDeviceResolve,   //
    kMarkWindowDeviceSwitch,    //
    0,                          // binding resolve: the object's own flag
    kMarkWindowLayerRender,
};

void RequestFrameNow() {
  if (g_application) g_application->RequestFrame();
}
}  // namespace

void SetApplicationServices(ApplicationServices* application) {
  g_application = application;
}

ApplicationServices* GetApplicationServices() {
  return g_application;
}

ElementUpdateQueues::ElementUpdateQueues() = default;

ElementUpdateQueues::~ElementUpdateQueues() {
  while (!notifications_.empty()) {
    DependencyObject* o = notifications_.front();
    notifications_.pop_front();
    o->ClearQueued();
    o->Release();
  }
  while (!bindings_.empty()) {
    DependencyObject* o = bindings_.front();
    bindings_.pop_front();
    o->SetBindingResolveQueued(false);
    o->Release();
  }
  Clear();
}

void ElementUpdateQueues::Clear() {
  auto releaseAll = [](auto& queue) {
    while (!queue.empty()) {
      auto* o = queue.front();
      queue.pop_front();
      o->Release();
    }
  };
  releaseAll(notifications_);
  releaseAll(bindings_);
  for (auto& queue : queues_) {
    while (!queue.empty()) {
      QueuedItem* item = queue.front();
      queue.pop_front();
      item->GetQueuedObject()->Release();
    }
  }
  while (!mergeCache_.empty()) {
    auto it = mergeCache_.begin();
    DependencyObject* o = it->first;
    mergeCache_.erase(it);
    o->Release();
  }
}

void ElementUpdateQueues::QueuePropertyNotification(DependencyObject* object) {
  if (!object || object->IsQueued()) return;
  object->AddRef();
  object->SetQueued();
  notifications_.push_back(object);
  RequestFrameNow();
}

void ElementUpdateQueues::QueueBindingResolve(DependencyObject* object) {
  if (!object || object->IsBindingResolveQueued()) return;
  object->AddRef();
  object->SetBindingResolveQueued(true);
  bindings_.push_back(object);
}

void ElementUpdateQueues::Push(int32_t queue, QueuedItem* item, bool requestFrame) {
  if (!item) return;
  const uint32_t mark = kQueueMark[queue];
  if (mark) {
    if (item->GetQueueMarks().Test(mark)) return;
    item->GetQueueMarks().Set(mark);
  }
  item->GetQueuedObject()->AddRef();
  queues_[queue].push_back(item);
  if (requestFrame) RequestFrameNow();
}

void ElementUpdateQueues::QueueMeasure(QueuedItem* element) {
  Push(kQueueMeasure, element, false);
  QueueArrange(element);
}
void ElementUpdateQueues::QueueArrange(QueuedItem* element) {
  Push(kQueueArrange, element, false);
}
void ElementUpdateQueues::QueueTransformUpdate(QueuedItem* element) {
  Push(kQueueRenderTransform, element, false);
}
void ElementUpdateQueues::QueueArrangedNotification(QueuedItem* element) {
  Push(kQueueArrangedNotification, element, false);
}
void ElementUpdateQueues::QueueRenderUpdate(QueuedItem* element) {
  Push(kQueueRenderUpdate, element, false);
}
void ElementUpdateQueues::QueueWindowRepaint(QueuedItem* window) {
  Push(kQueueWindowRepaint, window, true);
}
void ElementUpdateQueues::QueueWindowSurfaceUpdate(QueuedItem* window) {
  Push(kQueueWindowSurface, window, false);
}
void ElementUpdateQueues::QueueWindowCompose(QueuedItem* window) {
  Push(kQueueWindowCompose, window, true);
}
void ElementUpdateQueues::QueueWindowPresent(QueuedItem* window) {
  Push(kQueueWindowPresent, window, true);
}
void ElementUpdateQueues::QueueWindowDeviceResolve(QueuedItem* window) {
  Push(kQueueWindowDeviceResolve, window, true);
}
void ElementUpdateQueues::QueueWindowDeviceSwitch(QueuedItem* window) {
  Push(kQueueWindowDeviceSwitch, window, true);
}
void ElementUpdateQueues::QueueWindowLayerRender(QueuedItem* window) {
  Push(kQueueWindowLayerRender, window, false);
}

int32_t ElementUpdateQueues::AddMergeCacheElement(DependencyObject* element, QueuedItem* item) {
  if (!element || !item || mergeCacheSuspended_) return 0;
  for (DependencyObject* p = element; p; p = p->GetParent())
    if (mergeCache_.count(p)) return 0;
  element->AddRef();
  mergeCache_.emplace(element, item);
  return 1;
}

void ElementUpdateQueues::RemoveMergeCacheElement(DependencyObject* element) {
  auto it = mergeCache_.find(element);
  if (it == mergeCache_.end()) return;
  mergeCache_.erase(it);
  element->Release();
}

bool ElementUpdateQueues::ProcessOne(int32_t queue) {
  auto& q = queues_[queue];
  if (q.empty()) return false;
  QueuedItem* item = q.front();
  q.pop_front();
  const uint32_t mark = kQueueMark[queue];
  Object* object = item->GetQueuedObject();
  // A window's repaint mark is cleared only after its step, so that a repaint asked for during the
  // step is dropped; every other mark is cleared first, so that the step may queue the object again.
  if (queue != kQueueWindowRepaint && mark) item->GetQueueMarks().Clear(mark);
  item->RunQueuedStep(queue);
  if (queue == kQueueWindowRepaint) item->GetQueueMarks().Clear(mark);
  object->Release();
  return true;
}

void ElementUpdateQueues::Drain(int32_t queue) {
  while (ProcessOne(queue)) {
  }
}

bool ElementUpdateQueues::ProcessNotification() {
  if (notifications_.empty()) return false;
  DependencyObject* o = notifications_.front();
  notifications_.pop_front();
  o->ClearQueued();
  o->FlushPendingChanges();
  o->Release();
  return true;
}

bool ElementUpdateQueues::ProcessBindingResolve() {
  if (bindings_.empty()) return false;
  DependencyObject* o = bindings_.front();
  bindings_.pop_front();
  o->SetBindingResolveQueued(false);
  o->ResolveBindings();
  o->Release();
  return true;
}

bool ElementUpdateQueues::RunUpdatePass() {
  Drain(kQueueWindowDeviceResolve);
  Drain(kQueueWindowDeviceSwitch);
  // The layout loop: one entry at a time, always from the highest queue that has one.
  bool workDone = false;
  for (;;) {
    if (ProcessNotification() || ProcessOne(kQueueMeasure) || ProcessOne(kQueueArrange) ||
        ProcessOne(kQueueRenderTransform)) {
      workDone = true;
      continue;
    }
    if (ProcessBindingResolve()) continue;
    break;
  }
  while (ProcessOne(kQueueArrangedNotification)) workDone = true;
  while (ProcessOne(kQueueRenderUpdate)) workDone = true;
  while (!mergeCache_.empty()) {
    auto it = mergeCache_.begin();
    DependencyObject* element = it->first;
    QueuedItem* item = it->second;
    item->RunQueuedStep(kStepMergeCache);
    // The step may have removed it already.
    auto again = mergeCache_.find(element);
    if (again != mergeCache_.end()) {
      mergeCache_.erase(again);
      element->Release();
    }
  }
  Drain(kQueueWindowRepaint);
  if (workDone && g_application) g_application->StartMouseTrackingCheck();
  return workDone;
}

void ElementUpdateQueues::RunRenderPass() {
  if (queues_[kQueueWindowPresent].empty()) return;
  if (g_application) g_application->WaitForFrame();
  Drain(kQueueWindowPresent);
}

void ElementUpdateQueues::RunLayerPass() {
  Drain(kQueueWindowSurface);
  Drain(kQueueWindowLayerRender);
  Drain(kQueueWindowCompose);
}

bool ElementUpdateQueues::ServeOne() {
  return ProcessNotification() || ProcessBindingResolve();
}

size_t ElementUpdateQueues::RunPropertyPasses() {
  size_t served = 0;
  while (ServeOne()) ++served;
  return served;
}

size_t ElementUpdateQueues::GetQueueLength(int32_t queue) const {
  if (queue == kQueuePropertyNotification) return notifications_.size();
  if (queue == kQueueBindingResolve) return bindings_.size();
  if (queue < 0 || queue >= kQueueCount) return 0;
  return queues_[queue].size();
}

ElementUpdateQueues* GetElementUpdateQueues() {
  return g_application ? g_application->GetElementUpdateQueues() : nullptr;
}

void RequestPropertyNotification(DependencyObject* object) {
  if (ElementUpdateQueues* q = GetElementUpdateQueues()) q->QueuePropertyNotification(object);
}

void RequestBindingResolve(DependencyObject* object) {
  if (ElementUpdateQueues* q = GetElementUpdateQueues()) q->QueueBindingResolve(object);
}

}  // namespace PubQuillon
