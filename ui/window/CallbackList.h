#pragma once
// An ordered list of {listener, callback} pairs (one reference on each listener) that is walked through
// live cursors: entries may be added and removed, the walking one included, while a walk runs. The
// application's clock callbacks, pre-event filters and the modal loops' message filters are such lists.

#include <cstdint>
#include <vector>

#include "ui/core/EventManager.h"

namespace PubQuillon {

struct CallbackEntry {
  Object* listener;
  EventCallback callback;
  bool operator==(const CallbackEntry& other) const {
    return listener == other.listener && callback == other.callback;
  }
};

class CallbackList {
 public:
  CallbackList() = default;
  ~CallbackList() { RemoveAll(); }
  CallbackList(const CallbackList&) = delete;
  CallbackList& operator=(const CallbackList&) = delete;

  // 1 when appended; 0 for null or an entry already present.
  int32_t Add(const CallbackEntry* entry);
  // 1 when the entry was present and removed (its listener released).
  int32_t Remove(const CallbackEntry* entry);
  void RemoveAll();
  size_t GetCount() const { return entries_.size(); }
  bool IsEmpty() const { return entries_.empty(); }

  // Calls each entry with (listener, sender, args) until `stop` says so; the listener is referenced
  // around its call. `stop` is read after each call.
  template <class Stop>
  void Walk(EventManager* sender, EventArgs* args, Stop stop) {
    Cursor cursor{cursors_, 0};
    cursors_ = &cursor;
    while (cursor.position < static_cast<int32_t>(entries_.size())) {
      CallbackEntry e = entries_[static_cast<size_t>(cursor.position)];
      ++cursor.position;
      if (!e.callback) continue;
      Ref<Object> hold(e.listener);
      e.callback(e.listener, sender, args);
      if (stop()) break;
    }
    cursors_ = cursor.next;
  }

 private:
  struct Cursor {
    Cursor* next;
    int32_t position;
  };
  std::vector<CallbackEntry> entries_;
  Cursor* cursors_ = nullptr;
};

inline int32_t CallbackList::Add(const CallbackEntry* entry) {
  if (!entry) return 0;
  for (const auto& e : entries_)
    if (e == *entry) return 0;
  if (entry->listener) entry->listener->AddRef();
  entries_.push_back(*entry);
  return 1;
}

inline int32_t CallbackList::Remove(const CallbackEntry* entry) {
  if (!entry) return 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!(entries_[i] == *entry)) continue;
    Object* listener = entries_[i].listener;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    for (Cursor* c = cursors_; c; c = c->next)
      if (c->position > static_cast<int32_t>(i)) --c->position;
    if (listener) listener->Release();
    return 1;
  }
  return 0;
}

inline void CallbackList::RemoveAll() {
  std::vector<CallbackEntry> old;
  old.swap(entries_);
  for (Cursor* c = cursors_; c; c = c->next) c->position = 0;
  for (auto& e : old)
    if (e.listener) e.listener->Release();
}

}  // namespace PubQuillon
