// Candidate records of the face detector and the lists that hold them: the kit's block-chained
// sequences (element size 28, header 96) on a detector-setting MemStorage, so that a sub-pool of
// 362,016 bytes has room for exactly one storage block and an append that finds no room fails.
#pragma once

#include <stdint.h>

#include "engine/MemMgr.h"
#include "engine/kit/Seq.h"

struct QuorvelCandidate {
  int32_t score;
  int32_t code;  // roll family * 32 + sub-view
  int32_t x, y;
  int32_t width, height;
  int32_t hits;
};
static_assert(sizeof(QuorvelCandidate) == 28);

// A storage together with the manager its blocks come from.
struct CandStorage {
  MemStorage* storage;
  MemMgr* mgr;
};

// A list is a Seq whose first link word holds its manager.
using CandList = Seq;

// Null when out of memory.
CandStorage* CandStorageCreate(MemMgr* mgr);
// Frees every block and the record; null is ignored.
void CandStorageRelease(CandStorage* storage);
CandList* CandListCreate(CandStorage* storage);

bool CandListPush(CandList* list, const QuorvelCandidate& c);
void CandListClear(CandList* list);
// Element i (0 <= i < total), or null.
QuorvelCandidate* CandListAt(const CandList* list, int32_t i);
inline MemMgr* CandListManager(const CandList* list) {
  return static_cast<MemMgr*>(list->link[0]);
}

template <typename Fn>
void CandListForEach(const CandList* list, Fn fn) {
  SeqBlock* b = list->first;
  if (!b) return;
  do {
    auto* items = reinterpret_cast<QuorvelCandidate*>(b->data);
    for (int32_t i = 0; i < b->count; ++i) fn(items[i]);
    b = b->next;
  } while (b != list->first);
}
