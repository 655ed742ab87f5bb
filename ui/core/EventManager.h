#pragma once
// A table of event handlers keyed by event id. Dispatch walks the id's list by index through a cursor
// that lives on the dispatching call's stack; removals adjust every live cursor, so handlers may add and
// remove handlers (themselves included) while an event is being dispatched.

#include <cstdint>
#include <map>
#include <vector>

#include "ui/core/Object.h"

namespace PubQuillon {

class EventArgs;
class EventManager;

using EventId = uint32_t;
// Raised to a manager's own handlers as the first step of clearing its handler table.
inline constexpr EventId kEventClearing = 0x290000;
// After a property's effective value changed (arguments: PropertyChgArgs).
inline constexpr EventId kEventPropertyChanged = 0x20011;
// After the resources seen by an object changed.
inline constexpr EventId kEventResourcesChanged = 0x660000;

// Handler callback: the listener, the manager that raises the event, the arguments.
using EventCallback = void (*)(Object* listener, EventManager* sender, EventArgs* args);

class EventManager : public Object {
 public:
  EventManager();
  ~EventManager() override;

  TypeId GetTypeId() const override;
  Object* Clone() override;  // a new, empty manager: handlers are never copied
  void Clear() override;

  // 1 when added; 0 for a null listener or a listener/callback pair already registered for the id.
  int32_t AddHandler(EventId id, Object* listener, EventCallback callback);
  // 1 when the first entry with that listener and callback was removed, else 0.
  int32_t RemoveHandler(EventId id, Object* listener, EventCallback callback);
  // Removes every entry of the id with that callback, whatever its listener.
  void RemoveCallback(EventId id, EventCallback callback);
  void RaiseEvent(EventArgs* args);

  void SetUserObject(void* object) { user_ = object; }
  void* GetUserObject() const { return user_; }

  // Number of entries registered for the id (0 when it has no list).
  size_t GetHandlerCount(EventId id) const;

 private:
  struct Entry {
    Object* listener;  // one reference held by the entry
    EventCallback callback;
  };
  using List = std::vector<Entry>;
  struct Cursor {
    Cursor* next;
    int32_t position;
    int32_t end;
    List* list;  // null once the table was emptied under the dispatch
  };

  void ShiftDispatchCursors(const List* list, int32_t index);

  std::map<EventId, List> table_;
  void* user_ = nullptr;
  Cursor* cursors_ = nullptr;
};

}  // namespace PubQuillon
