/*
 * Stores equal-sized elements in a ring of blocks carved from a MemStorage. Pushes write at
 * writePtr until it reaches blockEnd, then SeqGrow reuses a freed block, stretches the last one or
 * allocates another. Growth does not move elements, so pointers to them stay valid across pushes.
 * first->prev is the last block, the one being filled, and total must equal the sum of the block
 * counts because SeqGetElem relies on it to stop. Clearing keeps the blocks for reuse by this
 * sequence.
 */
#include "engine/kit/Seq.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t ClampPerBlock(const Seq* seq, int32_t wanted) {
  // Leaves 48 bytes of a storage block for bookkeeping. A block size of 1000 leaves 952, enough
  // for 39 elements of 24 bytes. An element larger than that yields 0.
  const int32_t useful = (seq->storage->blockSize - 48) & ~7;
  if (static_cast<int64_t>(wanted) * seq->elemSize > useful) wanted = useful / seq->elemSize;
  return wanted;
}

// Appends a block to the ring and makes it the write target. capacity is in bytes, whereas count
// is in elements and starts at 0.
void LinkLast(Seq* seq, SeqBlock* block, int32_t capacity) {
  if (!seq->first) {
    seq->first = block;
    block->prev = block->next = block;
    block->startIndex = 0;
  } else {
    SeqBlock* last = seq->first->prev;
    block->prev = last;
    block->next = seq->first;
    last->next = block;
    seq->first->prev = block;
    block->startIndex = last->startIndex + last->count;
  }
  block->count = 0;
  seq->writePtr = block->data;
  seq->blockEnd = block->data + capacity;
}

}  // namespace

Seq* SeqCreate(uint32_t flags, int32_t headerSize, int32_t elemSize, MemStorage* storage, MemMgr* mgr) {
  if (!storage || headerSize < static_cast<int32_t>(sizeof(Seq)) || elemSize <= 0) return nullptr;
  auto* seq = static_cast<Seq*>(StorageAllocSpace(storage, headerSize, mgr));
  if (!seq) return nullptr;
  std::memset(seq, 0, static_cast<size_t>(headerSize));
  seq->flags = SEQ_SIGNATURE | (flags & 0xFFFFu);
  seq->headerSize = headerSize;
  seq->elemSize = elemSize;
  seq->storage = storage;
  seq->elemsPerBlock = ClampPerBlock(seq, KitConfigOf(storage->setting).seqAim / elemSize);
  return seq;
}

void SeqSetBlockSize(Seq* seq, int32_t count) {
  if (!seq || count < 0) return;
  if (count == 0) count = 1024 / seq->elemSize;
  // A clamped result of 0 means that not one element fits, and the previous setting is kept.
  count = ClampPerBlock(seq, count);
  if (count != 0) seq->elemsPerBlock = count;
}

int32_t SeqGrow(Seq* seq, MemMgr* mgr) {
  if (!seq || seq->elemsPerBlock <= 0) return 0;  // a block could not hold a single element
  MemStorage* st = seq->storage;
  const int32_t es = seq->elemSize;

  if (SeqBlock* reuse = seq->freeBlocks) {
    // A freed block holds its byte capacity in count. Both next and count must be read before
    // LinkLast overwrites them.
    seq->freeBlocks = reuse->next;
    LinkLast(seq, reuse, reuse->count);
    return 1;
  }
  if (!st->top) return 0;

  // The sequence owns the storage's latest allocation: extend its last block in place.
  const uintptr_t freePtr = reinterpret_cast<uintptr_t>(StorageFreePtr(st));
  const uintptr_t end = reinterpret_cast<uintptr_t>(seq->blockEnd);
  // Storage rounding may leave a gap below 8 bytes between the block's end and the free pointer.
  // The order test comes first because the unsigned difference would wrap.
  if (seq->first && end <= freePtr && freePtr - end < 8 && st->freeSpace >= es) {
    const int32_t more = std::min(st->freeSpace / es, seq->elemsPerBlock);
    seq->blockEnd += static_cast<int64_t>(more) * es;
    // Recomputed from the new end and rounded down to 8, so 23 bytes left over count as 16.
    // writePtr stays put, as the block just became longer.
    st->freeSpace =
        static_cast<int32_t>(reinterpret_cast<uint8_t*>(st->top) + st->blockSize - seq->blockEnd) & ~7;
    return 1;
  }

  int64_t want = static_cast<int64_t>(es) * seq->elemsPerBlock + 32;
  if (st->freeSpace < want) {
    // A smaller block is accepted if about a third of the usual elements fit. With 24-byte
    // elements, 39 a block, the threshold is 24 * 13 + 40 = 352; 400 free bytes then give 15
    // elements in a 392-byte block. Below it, the rest of the storage block is given up for the
    // next one.
    if (st->freeSpace >= static_cast<int64_t>(es) * std::max(seq->elemsPerBlock / 3, 1) + 40) {
      want = static_cast<int64_t>(es) * ((st->freeSpace - 32) / es) + 32;
    } else {
      if (!StorageNextBlock(st, mgr) || st->freeSpace < want) return 0;
    }
  }
  auto* block = static_cast<SeqBlock*>(StorageAllocSpace(st, static_cast<int32_t>(want), mgr));
  if (!block) return 0;
  block->data = reinterpret_cast<uint8_t*>(block) + sizeof(SeqBlock);
  LinkLast(seq, block, static_cast<int32_t>(want) - 32);
  return 1;
}

void* SeqPush(Seq* seq, const void* elem, MemMgr* mgr) {
  if (!seq) return nullptr;
  if (!seq->first || seq->writePtr >= seq->blockEnd) {
    if (!SeqGrow(seq, mgr)) return nullptr;
  }
  uint8_t* p = seq->writePtr;
  // With a null elem the slot is still counted but left unwritten, for the caller to fill through
  // the returned pointer.
  if (elem) std::memcpy(p, elem, static_cast<size_t>(seq->elemSize));
  seq->first->prev->count++;
  seq->total++;
  seq->writePtr += seq->elemSize;
  return p;
}

void* SeqGetElem(const Seq* seq, int32_t index, SeqBlock** block) {
  if (!seq) return nullptr;
  const int32_t total = seq->total;
  // Indices wrap once in either direction: with 5 elements, -1 is the last and 7 is element 2,
  // while -6 and 10 give null.
  if (index < 0) index += total;
  if (index >= total) index -= total;
  if (index < 0 || index >= total) return nullptr;
  SeqBlock* b = seq->first;
  while (index >= b->count) {
    index -= b->count;
    b = b->next;
  }
  if (block) *block = b;
  return b->data + static_cast<int64_t>(index) * seq->elemSize;
}

// Takes the last block off the ring; the caller must have emptied it and subtracted its elements
// from total.
void SeqFreeBlock(Seq* seq) {
  SeqBlock* last = seq->first->prev;
  // From here count means capacity in bytes, as SeqGrow expects. It needs blockEnd before that is
  // moved to the previous block.
  last->count = static_cast<int32_t>(seq->blockEnd - last->data);
  if (last == seq->first) {
    seq->first = nullptr;
    seq->writePtr = seq->blockEnd = nullptr;
    seq->total = 0;
  } else {
    SeqBlock* prev = last->prev;
    prev->next = seq->first;
    seq->first->prev = prev;
    // Earlier blocks are full.
    seq->blockEnd = seq->writePtr = prev->data + static_cast<int64_t>(prev->count) * seq->elemSize;
  }
  last->next = seq->freeBlocks;
  seq->freeBlocks = last;
}

void SeqClear(Seq* seq) {
  if (!seq) return;
  while (seq->total > 0 && seq->first) {
    SeqBlock* last = seq->first->prev;
    // Empties whole blocks from the back, so SeqFreeBlock gets a last block with count 0.
    const int32_t n = std::min(seq->total, last->count);
    last->count -= n;
    seq->total -= n;
    seq->writePtr -= static_cast<int64_t>(n) * seq->elemSize;
    if (last->count == 0) SeqFreeBlock(seq);
  }
}

// Brings the counts up to date after elements were written directly to memory. writePtr must lie
// in the last block, on an element boundary, since the last count is derived from its distance to
// the block's data.
void SeqFlush(Seq* seq, uint8_t* writePtr) {
  if (!seq || !seq->first) return;
  seq->writePtr = writePtr;
  SeqBlock* last = seq->first->prev;
  last->count = static_cast<int32_t>((writePtr - last->data) / seq->elemSize);
  int32_t total = 0;
  SeqBlock* b = seq->first;
  do {
    total += b->count;
    b = b->next;
  } while (b != seq->first);
  seq->total = total;
}
