#include "codec/CodecMemoryPool.h"

#include "codec/CodecMemory.h"
#include "engine/MemMgr.h"

namespace codec_detail {

namespace {

MemBlockHeader* HeaderOf(void* block) {
  return reinterpret_cast<MemBlockHeader*>(static_cast<uint8_t*>(block) - MEM_HEADER);
}

int64_t UnitsFor(int32_t size) {
  return (int64_t{size} + 47) >> 5;
}

}  // namespace

void* PoolAlloc(void* pool, int32_t size) {
  if (size <= 0) return nullptr;
  return MemAlloc(static_cast<MemMgr*>(pool), static_cast<uint32_t>(size));
}

void* PoolRealloc(void* pool, void* block, int32_t size) {
  auto* mgr = static_cast<MemMgr*>(pool);
  if (mgr == nullptr || block == nullptr || size <= 0) return nullptr;
  MemBlockHeader* header = HeaderOf(block);
  const int64_t n = UnitsFor(size);
  const int64_t o = header->size;
  if (n == o) return block;
  if (n > o) {
    void* grown = MemAlloc(mgr, static_cast<uint32_t>(size));
    if (grown == nullptr) return nullptr;
    CodecMemCopy(grown, block, static_cast<int32_t>(o * MEM_GRANULE - MEM_HEADER));
    MemMgrFreeBlock(mgr, block);
    return grown;
  }
  // Cut in place: the units from n on become a block of their own and go back to the pool.
  auto* cut = reinterpret_cast<MemBlockHeader*>(reinterpret_cast<uint8_t*>(header) + n * MEM_GRANULE);
  cut->index = header->index + static_cast<uint32_t>(n);
  cut->size = static_cast<uint32_t>(o - n);
  cut->nextIndex = 0;
  cut->nextSize = 0;
  header->size = static_cast<uint32_t>(n);
  MemMgrFreeBlock(mgr, reinterpret_cast<uint8_t*>(cut) + MEM_HEADER);
  return block;
}

void PoolFree(void* pool, void* block) {
  MemMgrFreeBlock(static_cast<MemMgr*>(pool), block);
}

}  // namespace codec_detail
