#pragma once
// Every allocation of the codec framework, of the file codecs and of the image effect engine goes
// through these calls. The allocator is either none (the process heap) or a block pool laid over a
// caller buffer (the engine's memory manager, made with MemMgrCreate); the caller keeps that
// buffer alive while any block of it is in use.

#include <cstdint>

// Null selects malloc/realloc/free; otherwise a pool made by MemMgrCreate.
using CodecAllocator = void*;

// Null for a negative size (heap), for size 0 (pool) or when no block fits.
void* CodecMemAlloc(CodecAllocator allocator, int32_t size);
// Heap: realloc. Pool: null for a null pointer or size 0 (the block stays); the same pointer when
// the unit count does not change; grows by moving (the old block stays valid on failure); shrinks
// in place, handing the cut-off units back to the pool.
void* CodecMemRealloc(CodecAllocator allocator, void* block, int32_t size);
// A null pointer is ignored.
void CodecMemFree(CodecAllocator allocator, void* block);

// Byte helpers with signed 32-bit lengths (a length <= 0 touches nothing).
void* CodecMemSet(void* target, int32_t value, int32_t length);
void* CodecMemCopy(void* target, const void* source, int32_t length);
void* CodecMemMove(void* target, const void* source, int32_t length);
int32_t CodecMemCompare(const void* first, const void* second, int32_t length);

// Heap only: tries *size, then *size >> 1, *size >> 2, ... until an allocation succeeds and writes
// the size obtained; null (size 0) when nothing could be had.
void* CodecMemAllocUpTo(int32_t* size);
// Heap only: frees a block of CodecMemAllocUpTo; null is ignored.
void CodecMemRelease(void* block);
