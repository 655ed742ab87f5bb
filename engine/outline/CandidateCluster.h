// The ten best candidate windows of a search, a stable descending sort of five-value records and a
// small k-means clustering of candidate positions with its own generator.
#pragma once

#include <stdint.h>

enum : int32_t { LINETH_CANDIDATES = 10, LINETH_KMEANS_MAX_K = 2, LINETH_KMEANS_MAX_VALUES = 4 };

struct Lineth_Candidate {
  int32_t score, x, y, width, height;
};

// count entries (0..10) in descending score order.
struct Lineth_CandidateList {
  int32_t count;
  Lineth_Candidate* entry;
};

// Inserts ahead of the first entry whose score is less than or equal; a full list drops its last entry.
void Lineth_CandidateInsert(Lineth_CandidateList* list, int32_t score, int32_t x, int32_t y, int32_t width,
                            int32_t height);
// Stable descending sort of entries 0..count-1 by their first value.
void Lineth_CandidateSort(Lineth_CandidateList* list);

// The clustering's generator: state -1 at the start of every call.
struct Lineth_ClusterRandom {
  int64_t state = -1;
  uint32_t Draw();
};

// Clusters N samples of D floats into K groups (K * D <= 4, K <= 2), one label per sample. 0, or -1
// for sizes beyond the fixed storage.
int32_t Lineth_KMeans(const float* samples, int32_t N, int32_t D, int32_t K, int32_t* labels,
                      int32_t maxIterations, double epsilon);

// The consensus of a search: clusters the (x, y) of the first `count` entries into two groups and
// gives the integer mean of the larger one (label 0 on a tie). Lists shorter than minToCluster take
// their first entry as the only cluster. False for an empty list.
bool Lineth_ConsensusPosition(const Lineth_CandidateList* list, int32_t count, int32_t minToCluster,
                              int32_t* x, int32_t* y);
