#pragma once
// Fixed-block pools for the framework's small, frequently made objects (values, property slots, markup
// extensions, matrices). A pool reserves regions of address space, commits them page by page and keeps
// a free list of blocks inside each page; a page that empties is decommitted at once unless it is the
// page allocations are taken from. The page of a block is its address rounded down to the page size.
//
// Pools are used on the UI thread only and are not locked.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <typeinfo>
#include <vector>

namespace PubQuillon {

// The abstract base of every pool, kept in the framework's global registry until shutdown.
class Allocator {
 public:
  // Releases everything and destroys the pool itself.
  virtual void ReleaseAll() = 0;
  virtual int32_t GetLiveCount() const = 0;
  virtual const char* GetTypeName() const = 0;

 protected:
  virtual ~Allocator() = default;
};

// Reserve, commit, decommit and release of address space; replaceable so that tests can make a commit or
// a reservation fail.
struct PageMemory {
  void* (*reserve)(size_t bytes);
  void (*release)(void* base, size_t bytes);
  bool (*commit)(void* address, size_t bytes);
  void (*decommit)(void* address, size_t bytes);
  size_t pageSize;    // bytes per page
  size_t regionSize;  // bytes per reservation
};
const PageMemory& SystemPageMemory();

class FixedBlockPool : public Allocator {
 public:
  struct Region;
  // One committed page: the header, then the blocks.
  struct Page {
    uint32_t capacity;  // blocks in the page
    uint32_t used;      // blocks handed out
    Region* region;     // owner
    void* freeList;     // first free block; each free block's first word points to the next
  };
  struct Region {
    char* base;
    std::deque<char*> uncommitted;  // first in, first out; ascending at reservation
    std::deque<Page*> withFree;     // committed pages with free blocks, other than the current page
  };

  FixedBlockPool(size_t blockSize, const char* typeName, const PageMemory& memory = SystemPageMemory());
  ~FixedBlockPool() override;
  FixedBlockPool(const FixedBlockPool&) = delete;
  FixedBlockPool& operator=(const FixedBlockPool&) = delete;

  // A block, or null when no page can be found or committed.
  void* Allocate();
  void Free(void* block);

  void ReleaseAll() override;
  int32_t GetLiveCount() const override { return live_; }
  const char* GetTypeName() const override { return typeName_; }

  // Inspection, for tests and diagnostics.
  size_t GetBlockSize() const { return blockSize_; }
  uint32_t GetPageCapacity() const;
  size_t GetRegionCount() const { return regions_.size(); }
  const Region* GetRegion(size_t index) const {
    return index < regions_.size() ? regions_[index].get() : nullptr;
  }
  const Page* GetCurrentPage() const { return current_; }
  Page* PageOf(const void* block) const;

 protected:
  // Called after ReleaseAll has released the memory; the global accessors clear their pointer here.
  virtual void OnReleased() {}

 private:
  Page* FindPage();
  Page* CommitPage(Region* region);
  Page* TakeFreePage(Region* region);
  Region* ReserveRegion();
  void FreeAllMemory();

  PageMemory memory_;
  size_t blockSize_;
  const char* typeName_;
  std::vector<std::unique_ptr<Region>> regions_;
  Page* current_ = nullptr;
  Region* hint_ = nullptr;
  int32_t live_ = 0;
};

// Framework global registry: objects (the pools) released together at shutdown.
void AddToGlobalRegistry(Allocator* object);
// Calls ReleaseAll of every registered object, then empties the list.
void ClearGlobalRegistry();

// The one pool of a pooled class, created on first use and registered for shutdown.
template <class T>
class MemoryAllocator : public FixedBlockPool {
 public:
  static_assert(alignof(T) <= alignof(void*), "pooled blocks are aligned to a machine word");
  static MemoryAllocator* Get(bool create = true) {
    MemoryAllocator*& p = Slot();
    if (!p && create) {
      p = new (std::nothrow) MemoryAllocator;
      if (p) AddToGlobalRegistry(p);
    }
    return p;
  }

 protected:
  MemoryAllocator() : FixedBlockPool(sizeof(T), typeid(T).name()) {}
  void OnReleased() override { Slot() = nullptr; }

 private:
  static MemoryAllocator*& Slot() {
    static MemoryAllocator* pool = nullptr;
    return pool;
  }
};

// Routes a class's allocation to its pool: null when the pool cannot give a block (the new-expression
// then makes no object), and nothing on delete once the pool is gone.
template <class T>
class MemAlloBase {
 public:
  static void* operator new(size_t size) noexcept {
    if (size > sizeof(T)) return nullptr;
    auto* pool = MemoryAllocator<T>::Get();
    return pool ? pool->Allocate() : nullptr;
  }
  static void operator delete(void* block) noexcept {
    if (!block) return;
    if (auto* pool = MemoryAllocator<T>::Get(false)) pool->Free(block);
  }
};

}  // namespace PubQuillon
