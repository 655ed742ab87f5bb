// Growable block-chained sequences carved from a MemStorage. Elements never move once written:
// addresses stay valid until SeqClear or the storage's release.
#pragma once

#include <cstdint>

#include "engine/kit/Storage.h"

struct SeqBlock {
  SeqBlock* prev;  // circular links; first->prev is the last block
  SeqBlock* next;
  int32_t startIndex;
  int32_t count;  // elements; on the free list: the block's byte capacity
  uint8_t* data;
};
static_assert(sizeof(SeqBlock) == 32);

enum : uint32_t { SEQ_SIGNATURE = 0x42990000u };

struct Seq {
  uint32_t flags;  // SEQ_SIGNATURE | the caller's low 16 bits
  int32_t headerSize;
  void* link[4];
  int32_t total;
  int32_t elemSize;
  uint8_t* blockEnd;
  uint8_t* writePtr;
  int32_t elemsPerBlock;
  MemStorage* storage;
  SeqBlock* freeBlocks;  // emptied blocks, last freed first
  SeqBlock* first;
};
static_assert(sizeof(Seq) == 96);

// Null for a null storage, headerSize < 96, elemSize <= 0, or when the header cannot be carved.
Seq* SeqCreate(uint32_t flags, int32_t headerSize, int32_t elemSize, MemStorage* storage, MemMgr* mgr);
// count < 0 leaves the sequence alone, 0 means 1024 / element size; clamped to a storage block.
void SeqSetBlockSize(Seq* seq, int32_t count);
// Appends one element copied from elem (left uninitialised for null); null when no block can be had.
void* SeqPush(Seq* seq, const void* elem, MemMgr* mgr);
// Element index, accepted from -total to 2 * total - 1; null outside. block receives its SeqBlock.
void* SeqGetElem(const Seq* seq, int32_t index, SeqBlock** block);
// Removes all elements; their blocks go to the sequence's free list.
void SeqClear(Seq* seq);
// Appends room for more elements at the end; 0 when none can be had.
int32_t SeqGrow(Seq* seq, MemMgr* mgr);
// Unlinks the (empty) last block onto the free list.
void SeqFreeBlock(Seq* seq);
// For writers that fill blocks directly: takes writePtr as the position and recounts.
void SeqFlush(Seq* seq, uint8_t* writePtr);

template <typename T>
T* SeqAt(const Seq* seq, int32_t index) {
  return static_cast<T*>(SeqGetElem(seq, index, nullptr));
}
