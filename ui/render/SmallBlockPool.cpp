#include "ui/render/SmallBlockPool.h"

#include <new>

namespace PubQuillon {

SmallBlockPool::SmallBlockPool(std::vector<Object*>* output, MergeCacheRenderer renderer)
    : output_(output), renderer_(renderer) {}

SmallBlockPool::~SmallBlockPool() {
  BuildOrder();
}

void SmallBlockPool::AddElement(Object* element) {
  if (!element) return;
  RecordElement(element);
  path_.push_back(element);
}

void SmallBlockPool::RecordElement(Object* element) {
  if (!element) return;
  marks_.emplace(element, 0);
  if (path_.empty()) return;
  // A block that cannot be had drops this edge: the element is then output as a top-level one.
  if (Entry* e = AllocEntry()) {
    *e = {edges_, path_.back(), element};
    edges_ = e;
  }
}

void SmallBlockPool::PopElement() {
  if (!path_.empty()) path_.pop_back();
}

SmallBlockPool::Entry* SmallBlockPool::AllocEntry() {
  if (++index_ < kBlockEntries) return &blocks_.back()[static_cast<size_t>(index_)];
  std::unique_ptr<Entry[]> block(new (std::nothrow) Entry[kBlockEntries]);
  if (!block) return nullptr;
  block[0] = {nullptr, nullptr, nullptr};
  blocks_.push_back(std::move(block));
  index_ = 1;
  return &blocks_.back()[1];
}

void SmallBlockPool::BuildOrder() {
  if (output_) {
    int32_t mark = 1;
    bool changed = true;
    while (changed && (edges_ || !marks_.empty())) {
      // Every element that is somebody's child gets this round's mark ...
      for (Entry* e = edges_; e; e = e->next) marks_[e->child] = mark;
      // ... the edges whose parent is not marked (already output) are done ...
      for (Entry** link = &edges_; *link;) {
        auto [it, inserted] = marks_.emplace((*link)->parent, 0);
        if (it->second != mark)
          *link = (*link)->next;
        else
          link = &(*link)->next;
      }
      // ... and every unmarked element is output now.
      changed = false;
      for (auto it = marks_.begin(); it != marks_.end();) {
        if (it->second != mark) {
          output_->push_back(it->first);
          it = marks_.erase(it);
          changed = true;
        } else {
          ++it;
        }
      }
      mark = 1 - mark;
    }
    if (renderer_)
      for (size_t i = output_->size(); i-- > 0;)
        if (!renderer_((*output_)[i])) output_->erase(output_->begin() + static_cast<std::ptrdiff_t>(i));
  }
  path_.clear();
  marks_.clear();
  blocks_.clear();
  edges_ = nullptr;
}

}  // namespace PubQuillon
