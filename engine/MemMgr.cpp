#include "engine/MemMgr.h"

#include <stdlib.h>
#include <string.h>

static_assert(sizeof(MemMgr) == 16);
static_assert(sizeof(MemBlockHeader) == MEM_HEADER);

namespace {

MemBlockHeader* Block(MemMgr* mgr, uint32_t index) {
  return reinterpret_cast<MemBlockHeader*>(reinterpret_cast<uint8_t*>(mgr) + MEM_HEADER +
                                           static_cast<uintptr_t>(index) * MEM_GRANULE);
}

void Clear(MemBlockHeader* b) {
  b->index = 0;
  b->size = 0;
  b->nextIndex = 0;
  b->nextSize = 0;
}

// A link of the free list: either the manager's head fields or a free block's next fields.
struct Link {
  uint32_t* index;
  uint32_t* size;
};

Link HeadLink(MemMgr* mgr) {
  return {&mgr->freeIndex, &mgr->freeSize};
}
Link NextLink(MemBlockHeader* b) {
  return {&b->nextIndex, &b->nextSize};
}

void Name(Link link, uint32_t index, uint32_t size) {
  *link.index = index;
  *link.size = size;
}

}  // namespace

extern "C" {

MemMgr* MemMgrCreate(void* buffer, int32_t size) {
  if (!buffer) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
  uintptr_t aligned = (start + 3) & ~static_cast<uintptr_t>(3);
  int64_t span = static_cast<int64_t>(size) - static_cast<int64_t>(aligned - start);
  if (span < 0) return nullptr;
  int64_t usable = (span & ~static_cast<int64_t>(3)) - MEM_HEADER;
  if (usable <= 0) return nullptr;
  MemMgr* mgr = reinterpret_cast<MemMgr*>(aligned);
  mgr->top = 0;
  mgr->remaining = static_cast<uint32_t>(usable / MEM_GRANULE);
  mgr->freeIndex = 0;
  mgr->freeSize = 0;
  return mgr;
}

void* MemAlloc(MemMgr* mgr, uint32_t size) {
  if (!mgr) return malloc(size);
  if (size == 0) return nullptr;
  // In 64 bits: a request near 4 GB must not wrap to a tiny block. A manager never holds more than
  // 2^26 granules, so any need that does not fit 32 bits cannot be met anyway.
  uint64_t need64 = (static_cast<uint64_t>(size) + 47) >> 5;
  if (need64 > UINT32_MAX) return nullptr;
  uint32_t need = static_cast<uint32_t>(need64);

  if (mgr->remaining >= need) {
    MemBlockHeader* b = Block(mgr, mgr->top);
    b->index = mgr->top;
    b->size = need;
    b->nextIndex = 0;
    b->nextSize = 0;
    mgr->top += need;
    mgr->remaining -= need;
    return reinterpret_cast<uint8_t*>(b) + MEM_HEADER;
  }

  Link link = HeadLink(mgr);
  while (*link.size != 0) {
    if (*link.size >= need) {
      MemBlockHeader* cand = Block(mgr, *link.index);
      if (cand->size == need) {
        Name(link, cand->nextIndex, cand->nextSize);
      } else {
        MemBlockHeader* rest = Block(mgr, cand->index + need);
        rest->index = cand->index + need;
        rest->size = cand->size - need;
        rest->nextIndex = cand->nextIndex;
        rest->nextSize = cand->nextSize;
        Name(link, rest->index, rest->size);
        cand->size = need;
      }
      cand->nextIndex = 0;
      cand->nextSize = 0;
      return reinterpret_cast<uint8_t*>(cand) + MEM_HEADER;
    }
    link = NextLink(Block(mgr, *link.index));
  }
  return nullptr;
}

void MemMgrFreeBlock(MemMgr* mgr, void* p) {
  if (!mgr || !p) return;
  MemBlockHeader* freed = reinterpret_cast<MemBlockHeader*>(static_cast<uint8_t*>(p) - MEM_HEADER);
  const uint32_t index = freed->index;
  const uint32_t size = freed->size;

  // The block touches the tail: it joins the tail, and so does a free block that then ends there.
  if (index + size == mgr->top) {
    mgr->top -= size;
    mgr->remaining += size;
    if (index != 0 && mgr->freeSize != 0 && mgr->freeIndex + mgr->freeSize == index) {
      MemBlockHeader* head = Block(mgr, mgr->freeIndex);
      mgr->top -= head->size;
      mgr->remaining += head->size;
      Name(HeadLink(mgr), head->nextIndex, head->nextSize);
      Clear(head);
    }
    Clear(freed);
    return;
  }

  freed->nextIndex = 0;
  freed->nextSize = 0;
  if (mgr->freeSize == 0) {
    Name(HeadLink(mgr), index, size);
    return;
  }

  // The list descends by index; find the place of the freed block and merge with what it touches.
  Link link = HeadLink(mgr);
  while (*link.size != 0) {
    MemBlockHeader* cand = Block(mgr, *link.index);
    if (index == cand->index) return;  // freed twice
    if (index > cand->index) {
      if (cand->index + cand->size == index) {
        cand->size += size;
        *link.size = cand->size;
        Clear(freed);
      } else {
        freed->nextIndex = cand->index;
        freed->nextSize = cand->size;
        Name(link, index, size);
      }
      return;
    }
    const bool hasNext = cand->nextSize != 0;
    if (hasNext && index == cand->nextIndex) return;  // freed twice
    if (index > 0 && (!hasNext || index > cand->nextIndex)) {
      // Between cand and its successor (or below the last block).
      const bool touchesCand = index + size == cand->index;
      MemBlockHeader* next = hasNext ? Block(mgr, cand->nextIndex) : nullptr;
      const bool touchesNext = next && next->index + next->size == index;
      if (touchesCand && touchesNext) {
        next->size += size + cand->size;
        Name(link, next->index, next->size);
        Clear(cand);
        Clear(freed);
      } else if (touchesNext) {
        next->size += size;
        cand->nextSize = next->size;
        Clear(freed);
      } else if (touchesCand) {
        freed->size = size + cand->size;
        freed->nextIndex = cand->nextIndex;
        freed->nextSize = cand->nextSize;
        Name(link, index, freed->size);
        Clear(cand);
      } else {
        freed->nextIndex = cand->nextIndex;
        freed->nextSize = cand->nextSize;
        cand->nextIndex = index;
        cand->nextSize = size;
      }
      return;
    }
    if (!hasNext) {
      // Index 0 goes to the end of the list, merged with the last block when they touch.
      if (size == cand->index) {
        freed->size = size + cand->size;
        Name(link, 0, freed->size);
        Clear(cand);
      } else {
        cand->nextIndex = 0;
        cand->nextSize = size;
      }
      return;
    }
    link = NextLink(cand);
  }
}

void MemFree(MemMgr* mgr, void* p) {
  if (!mgr) {
    free(p);
    return;
  }
  MemMgrFreeBlock(mgr, p);
}

void* MemSet(void* p, int32_t value, int32_t count) {
  if (count > 0) memset(p, static_cast<unsigned char>(value), static_cast<size_t>(count));
  return p;
}

void* MemCpy(void* dst, const void* src, int32_t count) {
  if (count > 0) memcpy(dst, src, static_cast<size_t>(count));
  return dst;
}

void MemCopyRect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t rowBytes,
                 int32_t rows) {
  if (dst == src || rows <= 0 || rowBytes <= 0) return;
  for (int32_t y = 0; y < rows; ++y) {
    memcpy(dst, src, static_cast<size_t>(rowBytes));
    dst += dstPitch;
    src += srcPitch;
  }
}

int32_t Align4(int32_t x) {
  return static_cast<int32_t>((static_cast<uint32_t>(x) + 3u) & ~3u);
}

}  // extern "C"
