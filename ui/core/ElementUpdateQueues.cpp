#include "ui/core/ElementUpdateQueues.h"

#include "ui/core/DependencyObject.h"

namespace PubQuillon {
namespace {
ApplicationServices* g_application = nullptr;
}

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
}

void ElementUpdateQueues::QueuePropertyNotification(DependencyObject* object) {
  if (!object || object->IsQueued()) return;
  object->AddRef();
  object->SetQueued();
  notifications_.push_back(object);
  if (g_application) g_application->RequestFrame();
}

void ElementUpdateQueues::QueueBindingResolve(DependencyObject* object) {
  if (!object || object->IsBindingResolveQueued()) return;
  object->AddRef();
  object->SetBindingResolveQueued(true);
  bindings_.push_back(object);
}

bool ElementUpdateQueues::ServeOne() {
  if (!notifications_.empty()) {
    DependencyObject* o = notifications_.front();
    notifications_.pop_front();
    o->ClearQueued();
    o->FlushPendingChanges();
    o->Release();
    return true;
  }
  if (!bindings_.empty()) {
    DependencyObject* o = bindings_.front();
    bindings_.pop_front();
    o->SetBindingResolveQueued(false);
    o->ResolveBindings();
    o->Release();
    return true;
  }
  return false;
}

size_t ElementUpdateQueues::RunPropertyPasses() {
  size_t served = 0;
  while (ServeOne()) ++served;
  return served;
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
