#pragma once
// Event argument records: the base of every event's arguments, the property-change arguments and the two
// wrappers the application's pre-event filters receive.

#include <cstdint>

#include "ui/core/EventManager.h"
#include "ui/core/Object.h"

namespace PubQuillon {

class EventArgs : public Object {
 public:
  // Sender, source and original source all start as the sender, each with its own reference.
  EventArgs(EventId id, EventManager* sender);
  ~EventArgs() override;
  void Clear() override;

  // With a reference added for the caller; null stays null.
  EventManager* GetSender() const;
  Object* GetSource() const;
  Object* GetOriginalSource() const;
  void SetSource(Object* object);
  void SetOriginalSource(Object* object);

  int32_t GetHandled() const { return handled_; }
  int32_t SetHandled(int32_t value) { return handled_ = value; }
  EventId GetEventId() const { return id_; }

 private:
  int32_t handled_ = 0;
  EventManager* sender_ = nullptr;
  Object* source_ = nullptr;
  Object* originalSource_ = nullptr;
  EventId id_;
};

class PropertyChgArgs : public EventArgs {
 public:
  PropertyChgArgs(EventId id, EventManager* sender, uint32_t propertyId)
      : EventArgs(id, sender), propertyId_(propertyId) {}
  uint32_t GetPropertyId() const { return propertyId_; }

 private:
  uint32_t propertyId_;
};

// Event ids of the application's pre-event wrappers.
inline constexpr EventId kEventPreEvent = 0x70001;
inline constexpr EventId kEventPreSysEvent = 0x500000;

// Wraps another event's arguments for the application's pre-event filters; a non-zero result tells the
// application that a filter consumed the event.
class PreEventsArgs : public EventArgs {
 public:
  PreEventsArgs(EventManager* application, EventArgs* wrapped)
      : EventArgs(kEventPreEvent, application), wrapped_(wrapped) {}
  EventArgs* GetEventArgs() const { return wrapped_; }  // no reference added
  void SetResult(int32_t value) { result_ = value; }
  int32_t GetResult() const { return result_; }

 private:
  EventArgs* wrapped_;
  int32_t result_ = 0;
};

// Wraps a native window message record for the application's filters.
class PreSysEventsArgs : public EventArgs {
 public:
  PreSysEventsArgs(EventManager* application, const void* message)
      : EventArgs(kEventPreSysEvent, application), message_(message) {}
  const void* GetMessage() const { return message_; }
  void SetResult(int32_t value) { result_ = value; }
  int32_t GetResult() const { return result_; }

 private:
  const void* message_;
  int32_t result_ = 0;
};

}  // namespace PubQuillon
