#include "codec/CodecMemory.h"

#include <cstdlib>
#include <cstring>

#include "codec/CodecMemoryPool.h"

void* CodecMemAlloc(CodecAllocator allocator, int32_t size) {
  if (allocator == nullptr) {
    if (size < 0) return nullptr;
    return std::malloc(static_cast<size_t>(size));
  }
  return codec_detail::PoolAlloc(allocator, size);
}

void* CodecMemRealloc(CodecAllocator allocator, void* block, int32_t size) {
  if (allocator == nullptr) {
    if (size < 0) return nullptr;
    return std::realloc(block, static_cast<size_t>(size));
  }
  return codec_detail::PoolRealloc(allocator, block, size);
}

void CodecMemFree(CodecAllocator allocator, void* block) {
  if (block == nullptr) return;
  if (allocator == nullptr) {
    std::free(block);
    return;
  }
  codec_detail::PoolFree(allocator, block);
}

void* CodecMemSet(void* target, int32_t value, int32_t length) {
  if (length > 0) std::memset(target, value, static_cast<size_t>(length));
  return target;
}

void* CodecMemCopy(void* target, const void* source, int32_t length) {
  if (length > 0) std::memcpy(target, source, static_cast<size_t>(length));
  return target;
}

void* CodecMemMove(void* target, const void* source, int32_t length) {
  if (length > 0) std::memmove(target, source, static_cast<size_t>(length));
  return target;
}

int32_t CodecMemCompare(const void* first, const void* second, int32_t length) {
  if (length <= 0) return 0;
  return std::memcmp(first, second, static_cast<size_t>(length));
}

namespace codec_detail {

void* AllocUpTo(int32_t* size, void* (*tryAlloc)(size_t)) {
  if (size == nullptr) return nullptr;
  int32_t want = *size;
  while (want > 0) {
    if (void* p = tryAlloc(static_cast<size_t>(want))) {
      *size = want;
      return p;
    }
    want >>= 1;
  }
  *size = 0;
  return nullptr;
}

}  // namespace codec_detail

void* CodecMemAllocUpTo(int32_t* size) {
  return codec_detail::AllocUpTo(size, std::malloc);
}

void CodecMemRelease(void* block) {
  if (block != nullptr) std::free(block);
}
