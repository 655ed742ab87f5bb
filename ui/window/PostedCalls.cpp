/*
 * Carries calls from posting threads to the thread that drains them. PostCall takes a node from
 * the pool, fills it and pushes it on an atomic stack; DrainPostedCalls pops nodes in posting
 * order, runs them and returns each finished node to the pool. The free list uses the same push,
 * while taking and returning nodes is serialised by the pool's lock.
 */
#include "ui/window/PostedCalls.h"

#include <algorithm>
#include <cstring>

#include "platform/VirtualMemory.h"
#include "ui/window/Application.h"

namespace PubQuillon {
namespace {
constexpr size_t kRegionBytes = static_cast<size_t>(CallNodePool::kMaxNodes) * sizeof(CallNode);

void PushNode(std::atomic<CallNode*>& head, CallNode* node) {
  CallNode* top = head.load();
  do {
    node->next = top;
  } while (!head.compare_exchange_weak(top, node));
}
}  // namespace

void CallNodePool::Init(int32_t count) {
  if (region_) return;
  region_ = static_cast<CallNode*>(plat::ReservePages(kRegionBytes));
  if (!region_) return;
  count = std::clamp(count, 10, kMaxNodes);
  if (!plat::CommitPages(region_, static_cast<size_t>(count) * sizeof(CallNode))) return;
  committed_ = count;
  for (int32_t i = 0; i < count; ++i) PushNode(free_, &region_[i]);
}

bool CallNodePool::Grow() {
  plat::ScopedLock hold(lock_);
  if (free_.load()) return true;
  if (!region_) return false;
  // Near the limit the step shrinks: with 1,048,570 nodes committed, add is 6.
  const int32_t add = std::min(kGrowStep, kMaxNodes - committed_);
  if (add <= 0) return false;
  if (!plat::CommitPages(region_, static_cast<size_t>(committed_ + add) * sizeof(CallNode))) return false;
  for (int32_t i = committed_; i < committed_ + add; ++i) PushNode(free_, &region_[i]);
  committed_ += add;
  return true;
}

CallNode* CallNodePool::Allocate() {
  for (;;) {
    {
      plat::ScopedLock hold(lock_);
      CallNode* top = free_.load();
      // Holding the lock keeps another taker from removing top between the read of top->next and
      // the exchange.
      while (top && !free_.compare_exchange_weak(top, top->next)) {
      }
      if (top) {
        inUse_.fetch_add(1);
        return top;
      }
    }
    if (!Grow()) return nullptr;
  }
}

void CallNodePool::Free(CallNode* node) {
  if (!node) return;
  plat::ScopedLock hold(lock_);
  PushNode(free_, node);
  inUse_.fetch_sub(1);
}

void CallNodePool::Release() {
  if (region_) plat::ReleasePages(region_, kRegionBytes);
  region_ = nullptr;
  free_.store(nullptr);
  committed_ = 0;
}

void PostedCallQueue::Push(CallNode* node) {
  if (!node) return;
  PushNode(incoming_, node);
  count_.fetch_add(1);
}

CallNode* PostedCallQueue::Pop() {
  // New posts are taken over only once local_ is empty, so older ones run first: A, B, C arrive
  // stacked as C, B, A and leave as A, B, C.
  if (!local_) {
    CallNode* stack = incoming_.exchange(nullptr);
    // Reverse the newest-first stack into oldest-first order.
    while (stack) {
      CallNode* next = stack->next;
      stack->next = local_;
      local_ = stack;
      stack = next;
    }
  }
  CallNode* node = local_;
  if (!node) return nullptr;
  local_ = node->next;
  count_.fetch_sub(1);
  return node;
}

int32_t QulThread::PostCall(Object* target, PostedCallback callback, const void* payload, size_t length) {
  if (!target || length > sizeof(CallNode::payload) || !pool_) return 0;
  CallNode* node = pool_->Allocate();
  if (!node) return 0;
  // The reference must exist before Push, since the draining thread may run the call and release
  // the target at once.
  target->AddRef();
  node->runsLeft = 1;
  node->target = target;
  node->callback = callback;
  // Nodes are reused, so zeroing keeps an earlier call's bytes from showing behind a shorter
  // payload.
  std::memset(node->payload, 0, sizeof(node->payload));
  if (payload && length) std::memcpy(node->payload, payload, length);
  queue_.Push(node);
  if (Application* app = GetApplication()) app->PostWakeUp();
  return 1;
}

void QulThread::DrainPostedCalls() {
  if (draining_) return;
  draining_ = 1;
  // Calls posted by a callback are picked up by this same loop.
  while (CallNode* node = queue_.Pop()) {
    --node->runsLeft;
    if (node->callback) node->callback(node->target, node->runsLeft, node->payload);
    if (node->runsLeft <= 0) {
      node->target->Release();
      pool_->Free(node);
    }
  }
  draining_ = 0;
}

}  // namespace PubQuillon
