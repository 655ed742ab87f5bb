#include "engine/kit/Storage.h"

#include <cstring>

KitConfig KitConfigOf(KitSetting setting) {
  switch (setting) {
    case KitSetting::Detector:
      return {0x3FF80, 8192, false};
    case KitSetting::Outline:
      return {0x1F80, 1024, false};
    case KitSetting::Pyramid:
      return {0x1F80, 1024, true};
  }
  return {0x1F80, 1024, false};
}

namespace {

void* Aligned(size_t size, MemMgr* mgr, bool clear) {
  if (size > 0x40000000u) return nullptr;
  const size_t rawSize = size + (size >= 4096 ? 80 : 48);
  void* raw = MemAlloc(mgr, static_cast<uint32_t>(rawSize));
  if (!raw) return nullptr;
  if (clear) std::memset(raw, 0, rawSize);
  uintptr_t p = (reinterpret_cast<uintptr_t>(raw) + 48) & ~static_cast<uintptr_t>(31);
  std::memcpy(reinterpret_cast<void*>(p - 8), &raw, sizeof raw);
  return reinterpret_cast<void*>(p);
}

}  // namespace

void* AlignedAlloc(size_t size, MemMgr* mgr) {
  return Aligned(size, mgr, false);
}
void* AlignedCalloc(size_t size, MemMgr* mgr) {
  return Aligned(size, mgr, true);
}

void AlignedFreeRaw(void** p, MemMgr* mgr) {
  if (!p || !*p || (reinterpret_cast<uintptr_t>(*p) & 31) != 0) return;
  void* raw;
  std::memcpy(&raw, static_cast<uint8_t*>(*p) - 8, sizeof raw);
  *p = nullptr;
  MemFree(mgr, raw);
}

// ---------------------------------------------------------------------------------------------------

FlatStorage* FlatStorageCreate(int32_t capacity, MemMgr* mgr, bool clear) {
  if (capacity <= 0) return nullptr;
  const uint32_t bytes = static_cast<uint32_t>(capacity) + sizeof(FlatStorage);
  auto* flat = static_cast<FlatStorage*>(MemAlloc(mgr, bytes));
  if (!flat) return nullptr;
  if (clear) std::memset(flat, 0, bytes);
  flat->base = reinterpret_cast<uint8_t*>(flat) + sizeof(FlatStorage);
  flat->manager = mgr;
  flat->used = 0;
  flat->capacity = capacity;
  return flat;
}

void* StorageAlloc(int32_t size, FlatStorage* flat) {
  if (!flat || size < 0) return nullptr;
  const int64_t need = (static_cast<int64_t>(size) + 7) & ~static_cast<int64_t>(7);
  if (static_cast<int64_t>(flat->capacity) - flat->used >= need) {
    void* p = flat->base + flat->used;
    flat->used += static_cast<int32_t>(need);
    return p;
  }
  return AlignedAlloc(static_cast<size_t>(size), flat->manager);
}

void StorageFree(FlatStorage** flat) {
  if (!flat || !*flat) return;
  FlatStorage* f = *flat;
  *flat = nullptr;
  MemFree(f->manager, f);
}

void FlatStorageReset(FlatStorage* flat) {
  if (flat) flat->used = 0;
}

// ---------------------------------------------------------------------------------------------------

namespace {

MemStorage* NewStorage(int32_t blockSize, MemStorage* parent, MemMgr* mgr, KitSetting setting) {
  auto* s = static_cast<MemStorage*>(AlignedCalloc(sizeof(MemStorage), mgr));
  if (!s) return nullptr;
  s->signature = MEM_STORAGE_SIGNATURE;
  s->setting = setting;
  s->blockSize = blockSize;
  s->parent = parent;
  return s;
}

}  // namespace

MemStorage* StorageCreate(int32_t blockSize, MemMgr* mgr, KitSetting setting) {
  int64_t size =
      blockSize <= 0 ? KitConfigOf(setting).blockSize : (static_cast<int64_t>(blockSize) + 7) & ~7ll;
  if (size > 0x40000000) return nullptr;
  return NewStorage(static_cast<int32_t>(size), nullptr, mgr, setting);
}

MemStorage* StorageCreateChild(MemStorage* parent, MemMgr* mgr) {
  if (!parent) return nullptr;
  return NewStorage(parent->blockSize, parent, mgr, parent->setting);
}

bool StorageNextBlock(MemStorage* s, MemMgr* mgr) {
  // Blocks kept from before a rewind (or lent back by a child) are used first.
  StorageBlock* kept = s->top ? s->top->next : s->bottom;
  if (kept) {
    s->top = kept;
    s->freeSpace = s->blockSize - 16;
    return true;
  }

  StorageBlock* block = nullptr;
  if (!s->parent) {
    void* raw = KitConfigOf(s->setting).clearBlocks ? AlignedCalloc(static_cast<size_t>(s->blockSize), mgr)
                                                    : AlignedAlloc(static_cast<size_t>(s->blockSize), mgr);
    if (!raw) return false;
    block = static_cast<StorageBlock*>(raw);
  } else {
    MemStorage* p = s->parent;
    StorageBlock* savedTop = p->top;
    const int32_t savedFree = p->freeSpace;
    if (!StorageNextBlock(p, mgr)) return false;
    block = p->top;
    // Take the block out of the parent's chain.
    if (block->prev) block->prev->next = block->next;
    if (block->next) block->next->prev = block->prev;
    if (p->bottom == block) p->bottom = block->next;
    p->top = savedTop;
    p->freeSpace = savedFree;
    if (!savedTop) {
      p->top = p->bottom;
      p->freeSpace = p->bottom ? p->blockSize - 16 : 0;
    }
  }

  block->prev = s->top;
  block->next = nullptr;
  if (s->top)
    s->top->next = block;
  else
    s->bottom = block;
  s->top = block;
  s->freeSpace = s->blockSize - 16;
  return true;
}

void* StorageAllocSpace(MemStorage* s, int32_t size, MemMgr* mgr) {
  if (!s) return nullptr;
  if (!s->top || static_cast<uint32_t>(s->freeSpace) < static_cast<uint32_t>(size)) {
    if (static_cast<uint32_t>(size) > static_cast<uint32_t>(StorageBlockRoom(s))) return nullptr;
    if (!StorageNextBlock(s, mgr)) return nullptr;
  }
  uint8_t* p = StorageFreePtr(s);
  s->freeSpace = (s->freeSpace - size) & ~7;
  return p;
}

void StorageClear(MemStorage* s, MemMgr* mgr) {
  if (!s) return;
  if (s->parent && s->bottom) {
    MemStorage* p = s->parent;
    StorageBlock* first = s->bottom;
    StorageBlock* last = first;
    while (last->next) last = last->next;
    if (p->top) {
      StorageBlock* after = p->top->next;
      p->top->next = first;
      first->prev = p->top;
      last->next = after;
      if (after) after->prev = last;
    } else {
      last->next = p->bottom;
      if (p->bottom) p->bottom->prev = last;
      first->prev = nullptr;
      p->bottom = first;
    }
  } else if (!s->parent) {
    StorageBlock* b = s->bottom;
    while (b) {
      StorageBlock* next = b->next;
      AlignedFree(&b, mgr);
      b = next;
    }
  }
  s->bottom = s->top = nullptr;
  s->freeSpace = 0;
}

void StorageRewind(MemStorage* s, MemMgr* mgr) {
  if (!s) return;
  if (s->parent) {
    StorageClear(s, mgr);
    return;
  }
  s->top = s->bottom;
  s->freeSpace = s->bottom ? s->blockSize - 16 : 0;
}

void StorageRelease(MemStorage** storage, MemMgr* mgr) {
  if (!storage || !*storage) return;
  MemStorage* s = *storage;
  *storage = nullptr;
  StorageClear(s, mgr);
  AlignedFree(&s, mgr);
}
