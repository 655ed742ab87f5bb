/*
 * Keeps one handler list per event id and calls its entries in the order they were added. Each
 * running dispatch links a stack cursor into the manager's chain, which lets removals made inside
 * handlers correct nested dispatches too. A list emptied by removals stays in the table, so the
 * cursors' list pointers remain valid.
 */
#include "ui/core/EventManager.h"

#include "ui/core/EventArgs.h"

namespace PubQuillon {

EventManager::EventManager() = default;

// The listeners were released when the object was cleared; only the lists go here.
EventManager::~EventManager() = default;

TypeId EventManager::GetTypeId() const {
  return kTypeEventManager;
}

Object* EventManager::Clone() {
  return new EventManager;
}

int32_t EventManager::AddHandler(EventId id, Object* listener, EventCallback callback) {
  if (!listener) return 0;
  List& list = table_[id];
  for (const Entry& e : list)
    if (e.listener == listener && e.callback == callback) return 0;
  listener->AddRef();
  list.push_back({listener, callback});
  return 1;
}

// Position is the next entry to call, so anything before it has already been started. With
// position 2 and end 4, removing index 1 gives 1 and 3, and the next handler is not skipped;
// removing index 2 gives 2 and 3.
void EventManager::ShiftDispatchCursors(const List* list, int32_t index) {
  for (Cursor* c = cursors_; c; c = c->next) {
    if (c->list != list) continue;
    if (c->position > index) --c->position;
    if (c->end > index) --c->end;
  }
}

int32_t EventManager::RemoveHandler(EventId id, Object* listener, EventCallback callback) {
  auto it = table_.find(id);
  if (it == table_.end()) return 0;
  List& list = it->second;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].listener != listener || list[i].callback != callback) continue;
    ShiftDispatchCursors(&list, static_cast<int32_t>(i));
    Object* gone = list[i].listener;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    // Released last: this may run code that changes the table, and the list is not touched
    // afterwards.
    if (gone) gone->Release();
    return 1;
  }
  return 0;
}

void EventManager::RemoveCallback(EventId id, EventCallback callback) {
  auto it = table_.find(id);
  if (it == table_.end()) return;
  List& list = it->second;
  for (size_t i = list.size(); i-- > 0;) {
    if (i >= list.size() || list[i].callback != callback) continue;
    ShiftDispatchCursors(&list, static_cast<int32_t>(i));
    Object* gone = list[i].listener;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    // A listener's release may run code that changes this list; the index walk stays in range.
    if (gone) gone->Release();
  }
}

void EventManager::RaiseEvent(EventArgs* args) {
  if (!args || args->GetHandled()) return;
  auto it = table_.find(args->GetEventId());
  if (it == table_.end()) return;
  // Handlers may dispose this manager; the dispatch keeps it in memory until it returns.
  Ref<EventManager> self(this);
  Ref<EventArgs> keepArgs(args);
  // The end is fixed here, so handlers added during the dispatch wait for the next event.
  Cursor cursor{cursors_, 0, static_cast<int32_t>(it->second.size()), &it->second};
  cursors_ = &cursor;
  // Declared after the self reference and therefore destroyed before it, while the manager still
  // exists.
  struct Unlink {
    EventManager* manager;
    Cursor* cursor;
    ~Unlink() {
      for (Cursor** p = &manager->cursors_; *p; p = &(*p)->next)
        if (*p == cursor) {
          *p = cursor->next;
          break;
        }
    }
  } unlink{this, &cursor};
  while (cursor.list && cursor.position < cursor.end &&
         cursor.position < static_cast<int32_t>(cursor.list->size())) {
    // A copy, since the callback may add a handler and make the vector reallocate.
    const Entry entry = (*cursor.list)[static_cast<size_t>(cursor.position)];
    ++cursor.position;
    if (!entry.callback) continue;
    // Keeps the listener alive through the call even if it removes its own entry.
    Ref<Object> listener(entry.listener);
    entry.callback(entry.listener, this, args);
    if (args->GetHandled()) break;
  }
}

void EventManager::Clear() {
  {
    auto args = Make<EventArgs>(kEventClearing, this);
    RaiseEvent(args.Get());
  }
  // Dispatches still running on this table stop calling handlers.
  for (Cursor* c = cursors_; c; c = c->next) c->list = nullptr;
  // Emptied by a swap before any release, so code run by a listener's release finds an empty table
  // and cannot disturb the walk below.
  std::map<EventId, List> table;
  table.swap(table_);
  for (auto& [id, list] : table)
    for (Entry& e : list)
      if (e.listener) e.listener->Release();
  Object::Clear();
}

size_t EventManager::GetHandlerCount(EventId id) const {
  auto it = table_.find(id);
  return it == table_.end() ? 0 : it->second.size();
}

}  // namespace PubQuillon
