// Candidate records of the face detector and the block-chained lists that hold them.
//
// A list storage takes blocks of 262,016 bytes from its manager on demand (one 32-byte aligned
// MemAlloc each); lists carve element chunks of 292 candidates (plus a 32-byte chunk header) from
// the storage's current block, extend their last chunk in place while they own the storage's most
// recent carving, and keep emptied chunks for reuse. An append that finds no room returns false.
#pragma once

#include <stdint.h>

#include "engine/MemMgr.h"

struct QuorvelCandidate {
    int32_t score;
    int32_t code;  // roll family * 32 + sub-view
    int32_t x, y;
    int32_t width, height;
    int32_t hits;
};
static_assert(sizeof(QuorvelCandidate) == 28);

struct CandStorage {
    MemMgr* mgr;
    uint8_t* rawBlocks;  // chain of raw MemAlloc blocks (first 8 bytes: next)
    uint8_t* top;        // current block's first usable byte (after the 16-byte link header)
    int32_t blockSize;   // bytes per block including the link header
    int32_t freeSpace;   // bytes still free at the end of the current block
};

struct CandChunk {
    CandChunk* next;
    int32_t count;
    int32_t capacity;  // elements
    QuorvelCandidate* data;
};

struct CandList {
    CandStorage* storage;
    CandChunk* first;
    CandChunk* last;
    CandChunk* freeChunks;
    int32_t total;
};

enum : int32_t {
    kCandStorageBlock = 262016,
    kCandChunkElements = 292,
};

// Makes a storage record (no block yet) from mgr; null when out of memory.
CandStorage* CandStorageCreate(MemMgr* mgr);
// Frees every block and the record; null is ignored.
void CandStorageRelease(CandStorage* storage);
// A list header carved from the storage (96 bytes, as every list header of the kit).
CandList* CandListCreate(CandStorage* storage);

bool CandListPush(CandList* list, const QuorvelCandidate& c);
void CandListClear(CandList* list);
// Element i (0 <= i < total), or null.
QuorvelCandidate* CandListAt(const CandList* list, int32_t i);

// Iteration over the chunks without index arithmetic.
template <typename Fn>
void CandListForEach(const CandList* list, Fn fn)
{
    for (CandChunk* c = list->first; c; c = c->next) {
        for (int32_t i = 0; i < c->count; ++i) fn(c->data[i]);
    }
}
