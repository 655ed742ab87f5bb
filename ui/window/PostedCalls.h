#pragma once
// Calls handed over to the UI thread from any thread. A posted call is a small fixed-size node (target
// object, callback, up to 16 bytes of payload) taken from one pool owned by the application and queued
// on a QulThread without locks; the frame pump drains the queue on the UI thread. The pool reserves
// address space for 1,048,576 nodes once and commits it 16 nodes at a time, so nodes never move and
// posting never allocates from the heap.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/Sync.h"
#include "ui/core/Object.h"

namespace PubQuillon {

using PostedCallback = void (*)(Object* target, int32_t runsLeft, const void* payload);

struct CallNode {
  CallNode* next;
  int32_t runsLeft;
  Object* target;  // one reference while queued
  PostedCallback callback;
  alignas(8) unsigned char payload[16];
};
static_assert(sizeof(CallNode) == 48, "a call node is 48 bytes");

class CallNodePool {
 public:
  static constexpr int32_t kMaxNodes = 0x100000;
  static constexpr int32_t kGrowStep = 16;
  CallNodePool() = default;
  ~CallNodePool() { Release(); }
  CallNodePool(const CallNodePool&) = delete;
  CallNodePool& operator=(const CallNodePool&) = delete;

  // Reserves the region and commits `count` nodes (clamped to 10 .. kMaxNodes).
  void Init(int32_t count);
  CallNode* Allocate();  // null when the pool cannot grow any more (any thread)
  bool Grow();
  void Free(CallNode* node);  // any thread
  void Release();
  int32_t GetCommittedCount() const { return committed_; }
  int32_t GetInUseCount() const { return inUse_.load(); }

 private:
  std::atomic<CallNode*> free_{nullptr};
  CallNode* region_ = nullptr;
  int32_t committed_ = 0;
  std::atomic<int32_t> inUse_{0};
  plat::CriticalSection lock_;
};

class PostedCallQueue {
 public:
  void Push(CallNode* node);  // any thread
  CallNode* Pop();            // the draining thread only; the oldest node
  int32_t GetCount() const { return count_.load(); }

 private:
  std::atomic<int32_t> count_{0};
  std::atomic<CallNode*> incoming_{nullptr};  // newest first
  CallNode* local_ = nullptr;                 // oldest first
};

class QulThread : public Object {
 public:
  explicit QulThread(CallNodePool* pool) : pool_(pool) {}
  // Any thread: 0 for a null target, a payload over 16 bytes or no free node.
  int32_t PostCall(Object* target, PostedCallback callback, const void* payload, size_t length);
  // UI thread: runs every queued call in posting order; returns at once when already draining.
  void DrainPostedCalls();
  int32_t GetQueuedCount() const { return queue_.GetCount(); }

 private:
  PostedCallQueue queue_;
  CallNodePool* pool_;  // uncounted: the application's
  int32_t draining_ = 0;
};

}  // namespace PubQuillon
