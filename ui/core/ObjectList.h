#pragma once
// An ordered list of counted object references: the storage of the framework's collections.

#include <cstdint>
#include <vector>

#include "ui/core/Object.h"

namespace PubQuillon {

template <class T>
class ObjectList {
 public:
  ObjectList() = default;
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;
  ~ObjectList() { ReleaseAll(); }

  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  // With a reference added; null outside 0..count-1.
  T* GetAt(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return AddRefed(items_[static_cast<size_t>(index)]);
  }
  // Without a reference; null outside the range.
  T* Peek(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return items_[static_cast<size_t>(index)];
  }
  // A null item is ignored.
  bool Append(T* item) {
    if (!item) return false;
    item->AddRef();
    items_.push_back(item);
    return true;
  }
  void ReleaseAll() {
    std::vector<T*> items;
    items.swap(items_);
    for (T* item : items) item->Release();
  }
  void DisposeAll() {
    std::vector<T*> items;
    items.swap(items_);
    for (T* item : items) Object::Dispose(item);
  }

 private:
  std::vector<T*> items_;
};

}  // namespace PubQuillon
