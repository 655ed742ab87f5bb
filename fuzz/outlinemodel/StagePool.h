// A block pool the outline model fuzzers load their stage into, in place of the C heap.
//
// A stage model is a few megabytes in a dozen blocks of more than 128 KB, which the sanitizer's
// allocator maps afresh and unmaps again for every input: the page faults and the clearing of new
// pages were most of each input's time. The pool keeps one buffer of touched pages for the whole
// run. So that the fit still trips over reads past a block, the pool is poisoned while the model
// is in use: each block's 16-byte header (between one block's end and the next block's start)
// and the first megabyte of the untouched tail. The manager itself reads the headers, so the pool
// is open again before the stage is freed.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "engine/MemMgr.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define STAGEPOOL_ASAN 1
#endif
#endif

namespace stagerun {

class StagePool {
 public:
  static constexpr size_t kBytes = size_t{32} << 20;
  // How far past the last block the sealed pool is unreadable: far more than the sanitizer's own
  // red zones behind a heap block, and poisoning the whole untouched tail (its shadow cleared and
  // set twice an input) cost more than a load of the smaller stages.
  static constexpr size_t kTailBytes = size_t{1} << 20;

  StagePool() : m_buffer(kBytes, 0), m_mgr(MemMgrCreate(m_buffer.data(), static_cast<int32_t>(kBytes))) {}

  MemMgr* Manager() { return m_mgr; }

  // The model is loaded: everything that is not inside a handed-out block becomes unreadable.
  void Seal() {
#ifdef STAGEPOOL_ASAN
    uint8_t* units = reinterpret_cast<uint8_t*>(m_mgr) + MEM_HEADER;
    uint32_t index = 0;
    while (index < m_mgr->top) {
      const auto* header = reinterpret_cast<const MemBlockHeader*>(units + size_t{index} * MEM_GRANULE);
      // Blocks lie end to end below the tail; a header that says otherwise is the manager's
      // fault, not the loader's, and stops the walk.
      if (header->index != index || header->size == 0) break;
      const uint32_t size = header->size;
      __asan_poison_memory_region(units + size_t{index} * MEM_GRANULE, MEM_HEADER);
      index += size;
    }
    uint8_t* tail = units + size_t{m_mgr->top} * MEM_GRANULE;
    m_sealed = std::min(kTailBytes, static_cast<size_t>(m_buffer.data() + m_buffer.size() - tail)) +
               static_cast<size_t>(tail - m_buffer.data());
    __asan_poison_memory_region(tail, m_sealed - static_cast<size_t>(tail - m_buffer.data()));
#endif
  }

  // Before the stage is freed: the manager walks its headers again.
  void Open() {
#ifdef STAGEPOOL_ASAN
    __asan_unpoison_memory_region(m_buffer.data(), m_sealed);
    m_sealed = 0;
#endif
  }

  // Every block was given back.
  bool Empty() const {
    return m_mgr->top == 0 && m_mgr->freeSize == 0;
  }

 private:
  std::vector<uint8_t> m_buffer;
  MemMgr* m_mgr;
  size_t m_sealed = 0;  // bytes from the buffer's start that Seal poisoned in part
};

// For as long as it lives, the bytes of [bytes + size, bytes + capacity) cannot be read: a buffer
// cut short in place trips the sanitizer on a read past its new end just as a copy of that length
// would, without the copy (megabytes an input).
class CutShort {
 public:
  CutShort(const uint8_t* bytes, size_t size, size_t capacity)
      : m_tail(bytes + size), m_bytes(capacity - size) {
#ifdef STAGEPOOL_ASAN
    if (m_bytes) __asan_poison_memory_region(m_tail, m_bytes);
#endif
  }
  ~CutShort() {
#ifdef STAGEPOOL_ASAN
    if (m_bytes) __asan_unpoison_memory_region(m_tail, m_bytes);
#endif
  }
  CutShort(const CutShort&) = delete;
  CutShort& operator=(const CutShort&) = delete;

 private:
  const uint8_t* m_tail;
  size_t m_bytes;
};

}  // namespace stagerun
