/*
 * Checks how SeqPartition splits a sequence into classes with a pairwise predicate, and where the
 * two similarity predicates draw their limits. Fixture holds the manager, the storage and the
 * sequence; a test fills the sequence with Add and then calls Labels, which hands the fixture
 * itself to the predicate as user data and copies the labels out. The failure cases call
 * SeqPartition directly, since they need null arguments or a manager that has run dry.
 */
#include "engine/kit/Partition.h"

#include <gtest/gtest.h>

#include "engine/kit/tests/KitTestUtil.h"

namespace {

struct Fixture {
  Fixture() : m(1 << 18) {
    storage = StorageCreate(0, m.mgr, KitSetting::Outline);
    // An element is a pair of int32: Near and OneWay compare the first, SameTag the second.
    seq = SeqCreate(0, 96, sizeof(int32_t) * 2, storage, m.mgr);
  }
  void Add(int32_t a, int32_t b = 0) {
    int32_t v[2] = {a, b};
    SeqPush(seq, v, m.mgr);
  }
  std::vector<int32_t> Labels(PartitionPredicate pred, int32_t* classes, int32_t isSet = 0) {
    Seq* labels = nullptr;
    *classes = SeqPartition(m.mgr, seq, nullptr, &labels, pred, this, isSet);
    std::vector<int32_t> out;
    if (labels)
      for (int32_t i = 0; i < labels->total; ++i) out.push_back(*SeqAt<int32_t>(labels, i));
    // Kept so that a test can tell an empty labels sequence from a null one; both give an empty
    // vector here.
    lastLabels = labels;
    return out;
  }
  TestManager m;
  MemStorage* storage;
  Seq* seq;
  Seq* lastLabels = nullptr;
  int calls = 0;
};

// Same second value = same class.
int32_t SameTag(const void* a, const void* b, void* user) {
  ++static_cast<Fixture*>(user)->calls;
  return static_cast<const int32_t*>(a)[1] == static_cast<const int32_t*>(b)[1];
}

// Neighbours: values at most 1 apart (not transitive).
int32_t Near(const void* a, const void* b, void*) {
  return std::abs(*static_cast<const int32_t*>(a) - *static_cast<const int32_t*>(b)) <= 1;
}

// Only a looks at b when a < b: an asymmetric predicate still joins the pair.
int32_t OneWay(const void* a, const void* b, void*) {
  return *static_cast<const int32_t*>(a) + 1 == *static_cast<const int32_t*>(b);
}

TEST(SeqPartition, ClassesNumberedByFirstMember) {
  Fixture f;
  for (int32_t tag : {7, 8, 9, 7, 9}) f.Add(0, tag);
  int32_t classes = 0;
  EXPECT_EQ(f.Labels(SameTag, &classes), (std::vector<int32_t>{0, 1, 2, 0, 2}));
  EXPECT_EQ(classes, 3);
  // Five elements make 5 * 4 = 20 ordered pairs, so the predicate is asked about both (a, b) and
  // (b, a).
  EXPECT_EQ(f.calls, 5 * 4);
}

TEST(SeqPartition, ChainsJoinAndEmptySlots) {
  Fixture f;
  for (int32_t v : {10, 11, 12, 20, 30, 31}) f.Add(v);
  int32_t classes = 0;
  EXPECT_EQ(f.Labels(Near, &classes), (std::vector<int32_t>{0, 0, 0, 1, 2, 2}));
  EXPECT_EQ(classes, 3);
  // OneWay accepts (10, 11) but not (11, 10), yet the classes equal those of Near.
  EXPECT_EQ(f.Labels(OneWay, &classes), (std::vector<int32_t>{0, 0, 0, 1, 2, 2}));

  Fixture g;
  for (int32_t v : {-1, 5, 6, -3, 6}) g.Add(v);
  // With isSet on, an element whose first int is negative is a free slot: it gets label -1 and
  // takes no class number, so 5 and the two 6s form class 0.
  EXPECT_EQ(g.Labels(Near, &classes, 1), (std::vector<int32_t>{-1, 0, 0, -1, 0}));
  EXPECT_EQ(classes, 1);
}

TEST(SeqPartition, EmptyAndFailingInputs) {
  Fixture f;
  int32_t classes = -1;
  EXPECT_TRUE(f.Labels(Near, &classes).empty());
  EXPECT_EQ(classes, 0);
  ASSERT_NE(f.lastLabels, nullptr) << "an empty sequence gets an empty labels sequence";
  EXPECT_EQ(f.lastLabels->total, 0);

  // An address that is never followed, merely a mark to show whether labels was written.
  Seq* labels = reinterpret_cast<Seq*>(&f);
  EXPECT_EQ(SeqPartition(f.m.mgr, f.seq, nullptr, nullptr, Near, nullptr, 0), 0);
  EXPECT_EQ(SeqPartition(f.m.mgr, nullptr, nullptr, &labels, Near, nullptr, 0), 0);
  EXPECT_EQ(SeqPartition(f.m.mgr, f.seq, nullptr, &labels, nullptr, nullptr, 0), 0);
  EXPECT_EQ(labels, reinterpret_cast<Seq*>(&f)) << "null arguments write nothing";

  // The child storage's block cannot be had.
  TestManager tight(16 + 32 * 300);
  // One block of 8064 bytes takes at least 252 of the 300 granules, so a second one cannot fit.
  MemStorage* st = StorageCreate(8064, tight.mgr, KitSetting::Outline);
  Seq* s = SeqCreate(0, 96, 8, st, tight.mgr);
  for (int32_t i = 0; i < 3; ++i) {
    int32_t v[2] = {i, 0};
    SeqPush(s, v, tight.mgr);
  }
  // Must come after the pushes, which need memory themselves.
  while (MemAlloc(tight.mgr, 16)) {
  }
  // Fill the storage's block too, so the child needs a new one.
  while (StorageAllocSpace(st, 64, tight.mgr)) {
  }
  // Unlike the null arguments above, a failed allocation does overwrite labels, with null.
  EXPECT_EQ(SeqPartition(tight.mgr, s, nullptr, &labels, Near, nullptr, 0), 0);
  EXPECT_EQ(labels, nullptr);
}

// With a width of 20, offsets pass up to 4 and fail at 5. Widths pass from 17 to 24: 20 * 1.2 =
// 24, and 17 * 1.2 = 20.4 reaches 20 while 16 * 1.2 = 19.2 does not.
TEST(SimilarityPredicates, CandidatesAndRects) {
  const ScanCandidate a{0, 100, 50, 20, 99, 0, 0};
  struct {
    int32_t dx, dy, width;
    bool similar;
  } cands[] = {{4, 4, 20, true},  {-4, -4, 24, true}, {5, 0, 20, false}, {0, -5, 20, false},
               {0, 0, 25, false}, {0, 0, 17, true},   {0, 0, 16, false}};
  for (auto c : cands) {
    ScanCandidate b{0, a.x + c.dx, a.y + c.dy, c.width, 1, 0, 0};
    EXPECT_EQ(CandidatesSimilar(&a, &b, nullptr) != 0, c.similar) << c.dx << " " << c.dy << " " << c.width;
  }

  const KitRect r{100, 50, 20, 10};
  struct {
    int32_t dx, dy, width;
    bool similar;
  } rects[] = {{4, 2, 20, true},   {-4, -2, 24, true}, {5, 0, 20, false}, {0, 3, 20, false},
               {0, -3, 20, false}, {0, 0, 25, false},  {0, 0, 17, true},  {0, 0, 16, false}};
  for (auto c : rects) {
    // The vertical limit is 2 here, in step with r's height of 10; b's height of 77 has no say.
    KitRect b{r.x + c.dx, r.y + c.dy, c.width, 77};
    EXPECT_EQ(RectsSimilar(&r, &b, nullptr) != 0, c.similar) << c.dx << " " << c.dy << " " << c.width;
  }
}

}  // namespace
