// Memory containers of the engine's kit: 32-byte aligned blocks, the one-piece bump storage
// (FlatStorage) and the chained block storage (MemStorage) with child storages.
//
// Everything allocates through the caller's MemMgr (null = the C heap). Nothing takes a lock: a
// storage and what is carved from it belong to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/MemMgr.h"

// The kit is used with three settings that differ in the default block size, in how many bytes of
// elements a new sequence block aims at and in whether storage blocks are zero-filled.
enum class KitSetting : int32_t {
  Detector = 0,  // 262016-byte blocks, 8192-byte sequence blocks, not cleared
  Outline = 1,   // 8064-byte blocks, 1024-byte sequence blocks, not cleared
  Pyramid = 2,   // 8064-byte blocks, 1024-byte sequence blocks, zero-filled
};

struct KitConfig {
  int32_t blockSize;
  int32_t seqAim;
  bool clearBlocks;
};
KitConfig KitConfigOf(KitSetting setting);

// 32-byte aligned block of at least size bytes (null when size > 0x40000000 or the manager is
// exhausted); the raw block pointer sits in the 8 bytes before the returned address.
void* AlignedAlloc(size_t size, MemMgr* mgr);
// The same with the whole raw block zero-filled.
void* AlignedCalloc(size_t size, MemMgr* mgr);
// Frees a 32-byte aligned non-null *p and clears it; any other pointer is left alone.
void AlignedFreeRaw(void** p, MemMgr* mgr);
template <typename T>
void AlignedFree(T** p, MemMgr* mgr) {
  void* v = *p;
  AlignedFreeRaw(&v, mgr);
  *p = static_cast<T*>(v);
}

// ---------------------------------------------------------------------------------------------------

struct FlatStorage {
  uint8_t* base;  // the bytes right after this header
  MemMgr* manager;
  int32_t used;
  int32_t capacity;
};
static_assert(sizeof(FlatStorage) == 24);

// Null when capacity <= 0 or the block cannot be had; clear zero-fills header and bytes.
FlatStorage* FlatStorageCreate(int32_t capacity, MemMgr* mgr, bool clear);
// Hands out size bytes (rounded up to 8, so that headers carved from it stay aligned) from the
// storage, or falls back to an AlignedAlloc block of the storage's manager that the caller frees with
// AlignedFree. Null for a null storage or a negative size.
void* StorageAlloc(int32_t size, FlatStorage* flat);
void StorageFree(FlatStorage** flat);
void FlatStorageReset(FlatStorage* flat);

// ---------------------------------------------------------------------------------------------------

struct StorageBlock {
  StorageBlock* prev;
  StorageBlock* next;
};
static_assert(sizeof(StorageBlock) == 16);

enum : uint32_t { MEM_STORAGE_SIGNATURE = 0x42890000u };

struct MemStorage {
  uint32_t signature;
  KitSetting setting;
  StorageBlock* bottom;
  StorageBlock* top;   // current block
  MemStorage* parent;  // lends blocks to a child storage
  int32_t blockSize;   // bytes per block with the 16-byte link, a multiple of 8
  int32_t freeSpace;   // bytes free at the end of the current block, a multiple of 8
};

// blockSize <= 0 takes the setting's default; no block is allocated yet.
MemStorage* StorageCreate(int32_t blockSize, MemMgr* mgr, KitSetting setting);
MemStorage* StorageCreateChild(MemStorage* parent, MemMgr* mgr);
// 8-aligned space of size bytes; null for a null storage, a size above the block's room or when no
// block can be had.
void* StorageAllocSpace(MemStorage* storage, int32_t size, MemMgr* mgr);
// Makes a fresh block current; false (and nothing changed) when none can be had.
bool StorageNextBlock(MemStorage* storage, MemMgr* mgr);
// A child returns its blocks to the parent, a root frees them; the record stays.
void StorageClear(MemStorage* storage, MemMgr* mgr);
// A root keeps its blocks for reuse from the first one on; a child clears.
void StorageRewind(MemStorage* storage, MemMgr* mgr);
void StorageRelease(MemStorage** storage, MemMgr* mgr);

// Room of one block for a single allocation: (block size - 16) rounded down to 8.
inline int32_t StorageBlockRoom(const MemStorage* s) {
  return (s->blockSize - 16) & ~7;
}
inline uint8_t* StorageFreePtr(const MemStorage* s) {
  return reinterpret_cast<uint8_t*>(s->top) + s->blockSize - s->freeSpace;
}
