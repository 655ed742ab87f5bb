#include "codec/CodecMemoryPool.h"

// Until the engine's block memory manager is linked, a pool allocator hands out nothing.
namespace codec_detail {

void* PoolAlloc(void*, int32_t) { return nullptr; }
void* PoolRealloc(void*, void*, int32_t) { return nullptr; }
void PoolFree(void*, void*) {}

}  // namespace codec_detail
