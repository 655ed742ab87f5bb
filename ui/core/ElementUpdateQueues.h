#pragma once
// What the object model needs of the global application object, and the two deferred queues it feeds:
// property-change notifications and binding resolution. Each queue is first in, first out, holds one
// reference per entry, and an object enters a queue at most once (a flag of its own). The window library
// serves these queues inside its update pass, together with its layout and render queues.

#include <cstddef>
#include <deque>

namespace PubQuillon {

class DependencyObject;
class ElementUpdateQueues;
class Resources;

// The global application object as seen from the object model; the window library provides it.
class ApplicationServices {
 public:
  virtual ElementUpdateQueues* GetElementUpdateQueues() = 0;
  // The application-wide dictionary with a reference added, or null.
  virtual Resources* GetResources() = 0;
  // Makes sure an update pass runs soon.
  virtual void RequestFrame() = 0;

 protected:
  ~ApplicationServices() = default;
};

// Null means that no application object exists: lookups skip the application step and nothing is queued.
void SetApplicationServices(ApplicationServices* application);
ApplicationServices* GetApplicationServices();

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

  // Serves one entry (notifications before binding resolution); false when both queues are empty.
  bool ServeOne();
  // Serves entries until both queues are empty; the number served.
  size_t RunPropertyPasses();
  size_t GetNotificationCount() const { return notifications_.size(); }
  size_t GetBindingResolveCount() const { return bindings_.size(); }

 private:
  std::deque<DependencyObject*> notifications_;
  std::deque<DependencyObject*> bindings_;
};

// The queues of the global application object, or null.
ElementUpdateQueues* GetElementUpdateQueues();
void RequestPropertyNotification(DependencyObject* object);
void RequestBindingResolve(DependencyObject* object);

}  // namespace PubQuillon
