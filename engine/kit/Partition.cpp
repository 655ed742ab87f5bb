/*
 * Groups elements with a union-find forest: every non-empty element becomes a node, similar pairs
 * have their trees merged, and the trees are then numbered as classes. Nodes live in a temporary
 * child storage, while the labels go to the storage that outlives the call. The two predicates at
 * the end decide whether detection windows or rectangles are close enough to be merged.
 */
#include "engine/kit/Partition.h"

#include <cstdlib>

namespace {

PartitionNode* RootOf(PartitionNode* n) {
  while (n->parent) n = n->parent;
  return n;
}

// Points the nodes on the path from n directly at root, which shortens later RootOf walks. The
// final test keeps root from becoming its own parent, which would make RootOf loop forever.
void Compress(PartitionNode* n, PartitionNode* root) {
  while (n->parent) {
    PartitionNode* up = n->parent;
    n->parent = root;
    n = up;
  }
  if (n != root) n->parent = root;
}

}  // namespace

int32_t SeqPartition(MemMgr* mgr, const Seq* seq, MemStorage* storage, Seq** labels,
                     PartitionPredicate isEqual, void* userData, int32_t isSet) {
  if (!labels || !seq || !isEqual) return 0;
  if (!storage) storage = seq->storage;
  if (!storage) return 0;
  *labels = nullptr;

  MemStorage* temp = StorageCreateChild(storage, mgr);
  if (!temp) return 0;
  int32_t classes = 0;
  Seq* nodes = SeqCreate(0, sizeof(Seq), sizeof(PartitionNode), temp, mgr);
  Seq* out = nullptr;
  const int32_t n = seq->total;
  bool ok = nodes != nullptr;

  for (int32_t i = 0; ok && i < n; ++i) {
    const void* e = SeqGetElem(seq, i, nullptr);
    // In a set, a negative leading int32 marks a free slot; its node stays without an element and
    // is skipped below.
    if (isSet && *static_cast<const int32_t*>(e) < 0) e = nullptr;
    PartitionNode node{nullptr, e, 0};
    ok = SeqPush(nodes, &node, mgr) != nullptr;
  }

  if (ok) {
    for (int32_t i = 0; i < n; ++i) {
      PartitionNode* ni = SeqAt<PartitionNode>(nodes, i);
      if (!ni->element) continue;
      PartitionNode* root = RootOf(ni);
      // Runs over all j, not just j > i, so a predicate that depends on argument order is tried
      // both ways. The cost is quadratic in the element count.
      for (int32_t j = 0; j < n; ++j) {
        PartitionNode* nj = SeqAt<PartitionNode>(nodes, j);
        if (!nj->element || j == i || !isEqual(ni->element, nj->element, userData)) continue;
        PartitionNode* root2 = RootOf(nj);
        if (root2 != root) {
          // The lower-ranked tree goes under the higher one to keep paths short; only a tie raises
          // the rank. root must follow the merge, as the remaining j compare against it.
          if (root->rank > root2->rank) {
            root2->parent = root;
          } else {
            root->parent = root2;
            if (root->rank == root2->rank) root2->rank++;
            root = root2;
          }
          Compress(nj, root);
          Compress(ni, root);
        }
      }
    }

    out = SeqCreate(0, sizeof(Seq), sizeof(int32_t), storage, mgr);
    ok = out != nullptr;
    for (int32_t i = 0; ok && i < n; ++i) {
      PartitionNode* node = SeqAt<PartitionNode>(nodes, i);
      int32_t label = -1;
      if (node->element) {
        PartitionNode* root = RootOf(node);
        // Ranks start at 0 and only grow, so a negative one marks a numbered root. The complement
        // makes even class 0 negative: class 0 is stored as -1, class 1 as -2.
        if (root->rank >= 0) root->rank = ~classes++;
        label = ~root->rank;
      }
      ok = SeqPush(out, &label, mgr) != nullptr;
    }
  }

  // Frees all nodes at once; the labels are unaffected because they were made in storage.
  StorageRelease(&temp, mgr);
  if (!ok) return 0;
  *labels = out;
  return classes;
}

int32_t CandidatesSimilar(const void* pa, const void* pb, void*) {
  const auto* a = static_cast<const ScanCandidate*>(pa);
  const auto* b = static_cast<const ScanCandidate*>(pb);
  // The position tolerance is a fifth of a's width, rounded, on both axes: width 24 allows a shift
  // of 5 and a partner width of up to 29.
  const int32_t d = static_cast<int32_t>(a->width * 0.2 + 0.5);
  return std::abs(b->x - a->x) <= d && std::abs(b->y - a->y) <= d &&
         static_cast<int32_t>(a->width * 1.2 + 0.5) >= b->width &&
         static_cast<int32_t>(b->width * 1.2 + 0.5) >= a->width;
}

int32_t RectsSimilar(const void* pa, const void* pb, void*) {
  const auto* a = static_cast<const KitRect*>(pa);
  const auto* b = static_cast<const KitRect*>(pb);
  // Integer form of the same rounding: (24 + 2) / 5 = 5 and (6 * 24 + 2) / 5 = 29. Height sets the
  // vertical tolerance but is not itself compared.
  const int32_t dx = (a->width + 2) / 5, dy = (a->height + 2) / 5;
  return a->x - dx <= b->x && b->x <= a->x + dx && a->y - dy <= b->y && b->y <= a->y + dy &&
         b->width <= (6 * a->width + 2) / 5 && a->width <= (6 * b->width + 2) / 5;
}
