#pragma once

#include <cstdint>
#include <vector>

#include "engine/MemMgr.h"

// A block memory manager over a 16-aligned buffer of its own.
struct TestManager {
  explicit TestManager(int32_t bytes) : buffer(static_cast<size_t>(bytes) / 16 + 1) {
    mgr = MemMgrCreate(buffer.data(), bytes);
  }
  // Granules handed out so far and not yet back in the tail or the free list.
  uint32_t InUse() const {
    uint32_t freeGranules = 0;
    uint32_t idx = mgr->freeIndex, size = mgr->freeSize;
    while (size) {
      freeGranules += size;
      auto* b =
          reinterpret_cast<const MemBlockHeader*>(reinterpret_cast<const uint8_t*>(mgr) + 16 + 32 * idx);
      idx = b->nextIndex;
      size = b->nextSize;
    }
    return mgr->top - freeGranules;
  }
  struct alignas(16) Chunk {
    uint8_t b[16];
  };
  std::vector<Chunk> buffer;
  MemMgr* mgr;
};
