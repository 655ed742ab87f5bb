// Block memory manager: first-fit allocation of 32-byte granules out of one caller-supplied buffer.
//
// A null manager is valid everywhere and means the C heap (malloc / free). The manager has no lock
// and never grows; every block handed out is 16 bytes into a granule, its first 16 bytes being the
// block header below.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Manager header, at the start of the buffer rounded up to a multiple of 4; granule i follows it at
// (header + 16 + 32 * i).
typedef struct MemMgr {
  uint32_t top;        // first granule of the never-used tail
  uint32_t remaining;  // granules left in the tail
  uint32_t freeIndex;  // granule index of the first free block (the one with the highest index)
  uint32_t freeSize;   // its size in granules; 0 = the free list is empty
} MemMgr;

// Header of every block, in the first 16 bytes of its first granule.
typedef struct MemBlockHeader {
  uint32_t index;      // granule index of the block
  uint32_t size;       // granules of the block, header included
  uint32_t nextIndex;  // next free block (free blocks only, 0 in used ones)
  uint32_t nextSize;   // its size; 0 ends the list
} MemBlockHeader;

enum { MEM_GRANULE = 32, MEM_HEADER = 16 };

// Creates a manager over [buffer, buffer + size). Null for a null buffer or when nothing is left
// after the header.
MemMgr* MemMgrCreate(void* buffer, int32_t size);

// Null manager: malloc(size). Otherwise null for size 0 or when no block fits.
void* MemAlloc(MemMgr* mgr, uint32_t size);

// Null manager: free(p). Otherwise returns the block to the manager; a null pointer is ignored.
void MemFree(MemMgr* mgr, void* p);

// Returns a block to its manager; ignores a null manager or pointer.
void MemMgrFreeBlock(MemMgr* mgr, void* p);

// memset / memcpy with signed 32-bit counts; a count of 0 or less touches nothing.
void* MemSet(void* p, int32_t value, int32_t count);
void* MemCpy(void* dst, const void* src, int32_t count);

// Copies rows rows of rowBytes bytes, each pointer advancing by its own pitch. Does nothing when the
// two pointers are the same or rows is 0.
void MemCopyRect(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t rowBytes,
                 int32_t rows);

// Row pitch rule of the engine: x rounded up to a multiple of 4.
int32_t Align4(int32_t x);

#ifdef __cplusplus
}
#endif
