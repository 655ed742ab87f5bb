// Equivalence classes of a sequence's elements under a caller predicate (chains of similar pairs
// join one class).
#pragma once

#include <cstdint>

#include "engine/kit/Seq.h"

struct PartitionNode {
  PartitionNode* parent;  // null for a root
  const void* element;    // null for an empty slot
  int32_t rank;           // union-by-rank; a numbered root holds ~class index
};
static_assert(sizeof(PartitionNode) == 24);

using PartitionPredicate = int32_t (*)(const void* a, const void* b, void* userData);

// Labels every element with its class (0, 1, ... in the order in which classes are first met; -1
// for an empty slot when isSet) into a new int32 sequence in storage (null = the input's storage)
// and returns the class count. 0 and a null labels sequence when anything cannot be made; 0 and
// nothing written for null arguments.
int32_t SeqPartition(MemMgr* mgr, const Seq* seq, MemStorage* storage, Seq** labels,
                     PartitionPredicate isEqual, void* userData, int32_t isSet);

// Candidate windows of the feature cascade scan.
struct ScanCandidate {
  int64_t score;
  int32_t x, y, width, height;
  int32_t neighbours;
  int32_t extra;
};
static_assert(sizeof(ScanCandidate) == 32);

struct KitRect {
  int32_t x, y, width, height;
};

int32_t CandidatesSimilar(const void* a, const void* b, void* userData);
int32_t RectsSimilar(const void* a, const void* b, void* userData);
