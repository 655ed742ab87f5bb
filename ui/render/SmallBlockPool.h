#pragma once
// The repaint list of one repaint step of a window: records the layer-owning elements the render-state
// pass enters and which entered element each lies inside; when dropped it writes them into the window's
// layer queue level by level, outermost first (within one level in ascending address order), then asks
// each queued element, innermost first, to bring its layer up to date and keeps only those that did.
// Its parent-child records come from blocks of 100 entries (entry 0 of a block links the blocks).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "ui/core/Object.h"

namespace PubQuillon {

// 1 when the element's layer was brought up to date (it stays in the queue), 0 when there was nothing to do.
using MergeCacheRenderer = int32_t (*)(Object* element);

class SmallBlockPool {
 public:
  SmallBlockPool(std::vector<Object*>* output, MergeCacheRenderer renderer);
  ~SmallBlockPool();
  SmallBlockPool(const SmallBlockPool&) = delete;
  SmallBlockPool& operator=(const SmallBlockPool&) = delete;

  // Records the element and opens it: later records lie inside it until PopElement.
  void AddElement(Object* element);
  // Records the element inside the innermost open one without opening it.
  void RecordElement(Object* element);
  void PopElement();
  int32_t GetBlockCount() const { return static_cast<int32_t>(blocks_.size()); }

 private:
  struct Entry {
    Entry* next;
    Object* parent;
    Object* child;
  };
  static constexpr int32_t kBlockEntries = 100;
  Entry* AllocEntry();
  void BuildOrder();

  std::vector<std::unique_ptr<Entry[]>> blocks_;
  int32_t index_ = kBlockEntries - 1;
  std::map<Object*, int32_t> marks_;
  std::deque<Object*> path_;
  Entry* edges_ = nullptr;
  std::vector<Object*>* output_;
  MergeCacheRenderer renderer_;
};

}  // namespace PubQuillon
