#include "ui/core/MemoryAllocator.h"

#include <algorithm>

#include "platform/VirtualMemory.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMETRIX_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LUMETRIX_POOL_ASAN 1
#endif
#if defined(LUMETRIX_POOL_ASAN)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace PubQuillon {
namespace {

// Pages per reservation: 64 KiB regions of 4 KiB pages on the target platform.
constexpr size_t kPagesPerRegion = 16;

size_t RoundUp(size_t n, size_t to) {
  return (n + to - 1) / to * to;
}

constexpr size_t kHeaderSize = sizeof(FixedBlockPool::Page);

std::vector<Allocator*>& GlobalRegistry() {
  static std::vector<Allocator*> list;
  return list;
}

}  // namespace

const PageMemory& SystemPageMemory() {
  static const PageMemory memory = [] {
    const size_t pageSize = plat::PageSize();
    return PageMemory{plat::ReservePages,  plat::ReleasePages, plat::CommitPages,
                      plat::DecommitPages, pageSize,           pageSize * kPagesPerRegion};
  }();
  return memory;
}

FixedBlockPool::FixedBlockPool(size_t blockSize, const char* typeName, const PageMemory& memory)
    : memory_(memory),
      blockSize_(RoundUp(std::max(blockSize, sizeof(void*)), sizeof(void*))),
      typeName_(typeName) {}

FixedBlockPool::~FixedBlockPool() {
  FreeAllMemory();
}

uint32_t FixedBlockPool::GetPageCapacity() const {
  if (memory_.pageSize <= kHeaderSize) return 0;
  return static_cast<uint32_t>((memory_.pageSize - kHeaderSize) / blockSize_);
}

FixedBlockPool::Page* FixedBlockPool::PageOf(const void* block) const {
  const auto address = reinterpret_cast<uintptr_t>(block);
  return reinterpret_cast<Page*>(address & ~(static_cast<uintptr_t>(memory_.pageSize) - 1));
}

FixedBlockPool::Page* FixedBlockPool::CommitPage(Region* region) {
  if (!region || region->uncommitted.empty()) return nullptr;
  char* address = region->uncommitted.front();
  region->uncommitted.pop_front();
  // A failed commit loses the address: the region gives one page fewer.
  if (!memory_.commit(address, memory_.pageSize)) return nullptr;
  POOL_UNPOISON(address, memory_.pageSize);
  auto* page = reinterpret_cast<Page*>(address);
  page->capacity = GetPageCapacity();
  page->used = 0;
  page->region = region;
  page->freeList = nullptr;
  if (page->capacity == 0) return nullptr;
  // Threaded so that the block nearest the page's end is handed out first.
  char* first = address + kHeaderSize;
  for (uint32_t i = 0; i < page->capacity; ++i) {
    char* block = first + static_cast<size_t>(i) * blockSize_;
    *reinterpret_cast<void**>(block) = page->freeList;
    page->freeList = block;
    POOL_POISON(block + sizeof(void*), blockSize_ - sizeof(void*));
  }
  return page;
}

FixedBlockPool::Page* FixedBlockPool::TakeFreePage(Region* region) {
  if (!region || region->withFree.empty()) return nullptr;
  Page* page = region->withFree.front();
  region->withFree.pop_front();
  return page;
}

FixedBlockPool::Region* FixedBlockPool::ReserveRegion() {
  void* base = memory_.reserve(memory_.regionSize);
  if (!base) return nullptr;
  auto region = std::make_unique<Region>();
  region->base = static_cast<char*>(base);
  for (size_t off = 0; off + memory_.pageSize <= memory_.regionSize; off += memory_.pageSize)
    region->uncommitted.push_back(region->base + off);
  regions_.push_back(std::move(region));
  return regions_.back().get();
}

FixedBlockPool::Page* FixedBlockPool::FindPage() {
  if (hint_) {
    if (Page* p = TakeFreePage(hint_)) return p;
    if (Page* p = CommitPage(hint_)) return p;
  }
  for (auto& r : regions_)
    if (Page* p = TakeFreePage(r.get())) {
      hint_ = r.get();
      return p;
    }
  for (auto& r : regions_)
    if (Page* p = CommitPage(r.get())) {
      hint_ = r.get();
      return p;
    }
  return CommitPage(ReserveRegion());
}

void* FixedBlockPool::Allocate() {
  ++live_;
  if (!current_) current_ = FindPage();
  if (!current_) return nullptr;
  void* block = current_->freeList;
  POOL_UNPOISON(block, blockSize_);
  current_->freeList = *static_cast<void**>(block);
  ++current_->used;
  if (current_->used == current_->capacity) current_ = nullptr;
  return block;
}

void FixedBlockPool::Free(void* block) {
  if (!block) return;
  --live_;
  Page* page = PageOf(block);
  Region* region = page->region;
  if (page->used == page->capacity) region->withFree.push_back(page);
  *static_cast<void**>(block) = page->freeList;
  page->freeList = block;
  POOL_POISON(static_cast<char*>(block) + sizeof(void*), blockSize_ - sizeof(void*));
  --page->used;
  if (page->used == 0 && page != current_) {
    auto it = std::find(region->withFree.begin(), region->withFree.end(), page);
    if (it != region->withFree.end()) region->withFree.erase(it);
    region->uncommitted.push_back(reinterpret_cast<char*>(page));
    POOL_UNPOISON(page, memory_.pageSize);
    memory_.decommit(page, memory_.pageSize);
  }
}

void FixedBlockPool::FreeAllMemory() {
  for (auto& r : regions_) {
    POOL_UNPOISON(r->base, memory_.regionSize);
    memory_.release(r->base, memory_.regionSize);
  }
  regions_.clear();
  current_ = nullptr;
  hint_ = nullptr;
}

void FixedBlockPool::ReleaseAll() {
  if (current_) memory_.decommit(current_, memory_.pageSize);
  FreeAllMemory();
  OnReleased();
  delete this;
}

void AddToGlobalRegistry(Allocator* object) {
  if (object) GlobalRegistry().push_back(object);
}

void ClearGlobalRegistry() {
  std::vector<Allocator*> list;
  list.swap(GlobalRegistry());
  for (Allocator* a : list) a->ReleaseAll();
}

}  // namespace PubQuillon
