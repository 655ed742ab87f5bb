#pragma once
// Internal: the pool side of the codec memory calls, over the engine's block memory manager.

#include <cstddef>
#include <cstdint>

namespace codec_detail {

void* PoolAlloc(void* pool, int32_t size);
void* PoolRealloc(void* pool, void* block, int32_t size);
void PoolFree(void* pool, void* block);

// CodecMemAllocUpTo with an injectable allocation routine.
void* AllocUpTo(int32_t* size, void* (*tryAlloc)(size_t));

}  // namespace codec_detail
