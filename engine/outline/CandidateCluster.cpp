/*
 * Keeps a bounded list of scored rectangles in descending score order and boils its front entries
 * down to a single position. Insertion maintains the order by itself, while the sort restores it
 * after scores have been changed in place. The consensus step reads entries from the front, so the
 * list has to be in order before it runs. It splits their x, y pairs into two groups with k-means
 * and averages the larger group, so a few stray candidates do not pull the result.
 */
#include "engine/outline/CandidateCluster.h"

#include <algorithm>
#include <utility>

// The slot p counts from 1. A new entry goes ahead of equal scores: inserting 7 into 9, 7, 5 gives
// p = 2 and the order 9, 7, 7, 5. On a full list the last entry drops out, or the new one is
// discarded if it scores below all of them.
void Lineth_CandidateInsert(Lineth_CandidateList* list, int32_t score, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
  const int32_t c = std::clamp(list->count, 0, static_cast<int32_t>(LINETH_CANDIDATES));
  if (c < LINETH_CANDIDATES) list->count = c + 1;
  int32_t p = 1;
  while (p <= c && score < list->entry[p - 1].score) ++p;
  // Runs from the back so that no entry is overwritten before it has been moved.
  for (int32_t k = std::min(c, LINETH_CANDIDATES - 1); k >= p; --k) list->entry[k] = list->entry[k - 1];
  if (p <= LINETH_CANDIDATES) list->entry[p - 1] = {score, x, y, width, height};
}

// Bubble sort, descending, carrying the highest remaining score to the front on each pass. The
// strict comparison leaves equal scores in their existing order, and a pass without exchanges ends
// it early.
void Lineth_CandidateSort(Lineth_CandidateList* list) {
  Lineth_Candidate* e = list->entry;
  for (int32_t i = 0; i < list->count; ++i) {
    bool exchanged = false;
    for (int32_t k = list->count - 1; k >= i + 1; --k) {
      if (e[k].score > e[k - 1].score) {
        std::swap(e[k], e[k - 1]);
        exchanged = true;
      }
    }
    if (!exchanged) break;
  }
}

// Multiply-with-carry step: the low 32 bits are the last output, the high 32 bits the carry into
// the next product.
uint32_t Lineth_ClusterRandom::Draw() {
  const uint64_t low = static_cast<uint32_t>(static_cast<uint64_t>(state));
  const int64_t high = state >> 32;
  state = static_cast<int64_t>(low * 1554115554ull + static_cast<uint64_t>(high));
  return static_cast<uint32_t>(static_cast<uint64_t>(state));
}

// Labels must have room for N entries. They stay untouched when there is nothing to cluster
// (returns 0) or when the fixed buffers are too small (returns -1).
int32_t Lineth_KMeans(const float* samples, int32_t N, int32_t D, int32_t K, int32_t* labels,
                      int32_t maxIterations, double epsilon) {
  if (N <= 0 || K <= 0 || D <= 0) return 0;
  K = std::min(K, N);
  if (K > LINETH_KMEANS_MAX_K || K * D > LINETH_KMEANS_MAX_VALUES) return -1;
  Lineth_ClusterRandom rng;
  for (int32_t i = 0; i < N; ++i) labels[i] = static_cast<int32_t>(rng.Draw() % static_cast<uint32_t>(K));
  float centre[LINETH_KMEANS_MAX_VALUES] = {}, previous[LINETH_KMEANS_MAX_VALUES] = {};
  int32_t members[LINETH_KMEANS_MAX_K] = {};
  const double eps2 = epsilon * epsilon;
  for (int32_t t = 0; t < maxIterations; ++t) {
    // a. sums and counts per label
    float sum[LINETH_KMEANS_MAX_VALUES] = {};
    std::fill(members, members + K, 0);
    for (int32_t i = 0; i < N; ++i) {
      ++members[labels[i]];
      for (int32_t d = 0; d < D; ++d) sum[labels[i] * D + d] += samples[i * D + d];
    }
    // b, c. new centres and the largest shift
    double maxShift = t == 0 ? 2 * eps2 : 0;
    for (int32_t k = 0; k < K; ++k) {
      // An empty cluster has no mean to divide out, so it restarts on a randomly drawn sample.
      if (members[k] == 0) {
        const int32_t s = static_cast<int32_t>(rng.Draw() % static_cast<uint32_t>(N));
        for (int32_t d = 0; d < D; ++d) centre[k * D + d] = samples[s * D + d];
      } else {
        const float r = 1.0f / static_cast<float>(members[k]);
        for (int32_t d = 0; d < D; ++d) centre[k * D + d] = sum[k * D + d] * r;
      }
      // The first pass has no earlier centres to compare with; its preset shift of twice eps2
      // keeps a positive epsilon from ending the loop there.
      if (t > 0) {
        float shift = 0;
        for (int32_t d = 0; d < D; ++d) {
          const float delta = centre[k * D + d] - previous[k * D + d];
          shift += delta * delta;
        }
        maxShift = std::max(maxShift, static_cast<double>(shift));
      }
    }
    // d. nearest centre, ties to the lower index
    for (int32_t i = 0; i < N; ++i) {
      float best = 1e8f;
      int32_t label = 0;
      for (int32_t k = 0; k < K; ++k) {
        float dist = 0;
        for (int32_t d = 0; d < D; ++d) {
          const float delta = samples[i * D + d] - centre[k * D + d];
          dist += delta * delta;
        }
        if (dist < best) best = dist, label = k;
      }
      labels[i] = label;
    }
    // e.
    if (maxShift < eps2) break;
    std::copy(centre, centre + K * D, previous);
  }
  // 3. no cluster stays empty: move a sample over from a cluster of two or more
  std::fill(members, members + K, 0);
  // Counted afresh, because the last assignment step changed labels after the previous count.
  for (int32_t i = 0; i < N; ++i) ++members[labels[i]];
  for (int32_t k = 0; k < K; ++k) {
    if (members[k] != 0) continue;
    // The draws reach every sample; the bound only guards against a generator cycle.
    int32_t s = -1;
    for (int32_t tries = 0; tries < 1 << 16 && s < 0; ++tries) {
      const int32_t c = static_cast<int32_t>(rng.Draw() % static_cast<uint32_t>(N));
      if (members[labels[c]] >= 2) s = c;
    }
    for (int32_t c = 0; c < N && s < 0; ++c)
      if (members[labels[c]] >= 2) s = c;
    // With K at most N, an empty cluster implies another holding two or more, so the scan above
    // finds a donor.
    if (s < 0) continue;
    // Counts follow each move, so a later empty cluster cannot take a donor's last sample.
    --members[labels[s]];
    labels[s] = k;
    ++members[k];
  }
  return 0;
}

bool Lineth_ConsensusPosition(const Lineth_CandidateList* list, int32_t count, int32_t minToCluster,
                              int32_t* x, int32_t* y) {
  count = std::min(count, list->count);
  if (count <= 0) return false;
  if (count < minToCluster) {
    *x = list->entry[0].x;
    *y = list->entry[0].y;
    return true;
  }
  float samples[2 * LINETH_CANDIDATES];
  int32_t labels[LINETH_CANDIDATES];
  for (int32_t i = 0; i < count; ++i) {
    samples[2 * i] = static_cast<float>(list->entry[i].x);
    samples[2 * i + 1] = static_cast<float>(list->entry[i].y);
  }
  Lineth_KMeans(samples, count, 2, 2, labels, 10, 1.0);
  // Per cluster: members and the integer sums; larger cluster first, cluster 0 on a tie.
  int32_t members[2] = {}, sx[2] = {}, sy[2] = {};
  for (int32_t i = 0; i < count; ++i) {
    ++members[labels[i]];
    sx[labels[i]] += list->entry[i].x;
    sy[labels[i]] += list->entry[i].y;
  }
  // A single candidate gives one cluster, so r stays 0 and the divisor is 1. The casts below
  // truncate toward zero: x values 10, 11, 11 sum to 32 and give 10.
  const int32_t r = members[1] > members[0] ? 1 : 0;
  *x = static_cast<int32_t>(static_cast<float>(sx[r]) / static_cast<float>(members[r]));
  *y = static_cast<int32_t>(static_cast<float>(sy[r]) / static_cast<float>(members[r]));
  return true;
}
