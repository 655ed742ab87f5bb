// Eye cascade loading, tables, classification and detection, on generated (untrained) models.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/outline/CascadeBlobGen.h"
#include "engine/outline/EyeCascade.h"
#include "engine/outline/tests/OutlineTestUtil.h"

namespace {

// Pairs a loaded cascade with the manager its memory comes from. The destructor's body runs before
// the members go, so the cascade is released while m still exists. Tests pass temporary blobs,
// which end with the constructor call, so later calls rely on the cascade not reading the blob
// again. c is null when the load fails, hence the checks before use.
struct LoadedEye {
  explicit LoadedEye(const std::vector<uint8_t>& blob, int32_t bytes = 1 << 22) : m(bytes) {
    c = Lineth_EyeCascadeLoad(m.mgr, blob.data(), blob.size(), 3, EYE_SIZE_KIND_BUILTIN);
  }
  ~LoadedEye() { Lineth_EyeCascadeRelease(&c, m.mgr); }
  OutlineManager m;
  Lineth_EyeCascade* c;
};

EyeBlobSpec OneFeature(int32_t tableValue, int32_t threshold) {
  EyeBlobSpec s;
  // A single stage with a single feature, of the first category. The byte offsets WithScores
  // writes to hold for this layout; more features would bring tables it leaves alone.
  s.categoryCounts = {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  s.behaviour = BlobBehaviour::PassAll;
  (void)tableValue;
  (void)threshold;
  return s;
}

// Rewrites the one stage's threshold and every score-table entry of a one-feature model.
std::vector<uint8_t> WithScores(std::vector<uint8_t> blob, int32_t table, int32_t threshold) {
  // The first stage record starts after 16 bytes: its feature total and eleven category counts
  // take 12 * 4 = 48 bytes, then comes the threshold, bytes 64 to 67 of the blob.
  std::memcpy(&blob[16 + 48], &threshold, 4);
  const size_t tables = 16 + 52 + 8;  // after the two rectangles of the category-1 feature
  // With the same value in all 48 entries the feature's score does not depend on which entry the
  // image selects, so the test fixes the stage's sum exactly.
  for (int32_t b = 0; b < 48; ++b) std::memcpy(&blob[tables + 4 * b], &table, 4);
  return blob;
}

}  // namespace

TEST(EyeCascade, BuiltInLayoutSizeAndAreas) {
  const std::vector<uint8_t> blob = MakeEyeCascadeBlob(EyeBlobLayout());
  EXPECT_EQ(blob.size(), 59740u);
  LoadedEye e(blob);
  ASSERT_NE(e.c, nullptr);
  EXPECT_EQ(e.c->stageCount, 8);
  EXPECT_EQ(e.c->stages[7].count, 70);
  // Index 0 is the largest scale: the three are 1.15 to the powers 5, 4 and 3. The sides agree
  // with 18 times the scale, rounded: 36.2 gives 36, 31.48 gives 31 and 27.4 gives 27.
  EXPECT_EQ(e.c->area[0], 1296);  // 36 x 36 at 2.0113571875
  EXPECT_EQ(e.c->area[1], 961);   // 31 x 31 at 1.74900625
  EXPECT_EQ(e.c->area[2], 729);   // 27 x 27 at 1.520875
  EXPECT_DOUBLE_EQ(Lineth_EyeCascadeScale(3, 0), 2.0113571875);
}

TEST(EyeCascade, ScanPlanOfTheFindersCrop) {
  EyeScanScale plan[EYE_CASCADE_MAX_SCALES];
  ASSERT_EQ(Lineth_EyeScanPlan(68, 68, 20, 20, 3, plan), 3);
  // Windows are 20 times the scale, rounded: 40.2, 34.98 and 30.4. Steps are in 1/1024 pixel: 1024
  // * 2.01136 cuts to 2059, while the smaller scales would give 1791 and 1557 and are held at
  // 2048, two pixels. At the last scale the 18th window starts at 17 * 2 = 34 and ends at 64,
  // inside the 68.
  const int32_t windows[3] = {40, 35, 30}, positions[3] = {13, 16, 18}, steps[3] = {2059, 2048, 2048};
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(plan[k].windowWidth, windows[k]);
    EXPECT_EQ(plan[k].windowHeight, windows[k]);
    EXPECT_EQ(plan[k].rows, positions[k]);
    EXPECT_EQ(plan[k].cols, positions[k]);
    EXPECT_EQ(plan[k].step, steps[k]);
  }
}

TEST(EyeCascade, CornerTouchingPairAtTheBaseScale) {
  // The pair meets at the corner (11, 7): the first spans x 11 to 13 and y 2 to 7, the second x 9
  // to 11 and y 7 to 12. The empty third rectangle adds no part, hence the result 2.
  const EyeRect rects[3] = {{11, 2, 2, 5}, {9, 7, 2, 5}, {}};
  int32_t parts[4][5] = {};
  ASSERT_EQ(EyeFeatureParts(rects, 6, static_cast<int32_t>(1024 * 1.520875), parts), 2);
  // parts[1] is the first rectangle (weight -1), parts[0] the second.
  EXPECT_EQ(parts[1][0], 17);
  EXPECT_EQ(parts[1][1], 3);
  EXPECT_EQ(parts[0][0], 14);
  EXPECT_EQ(parts[0][1], 11);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(parts[i][2], 3);
    EXPECT_EQ(parts[i][3], 8);
  }
}

TEST(EyeCascade, ClassifyCodes) {
  GrayImage flat(68, 68, 120), noisy(68, 68);
  noisy.Noise(5);
  Integrals fi(flat), ni(noisy);
  const std::vector<uint8_t> base = MakeEyeCascadeBlob(OneFeature(0, 0));
  // The flat case has a score of 500 against a threshold of 0, which would pass on texture, so its
  // 0 can only come from the flatness of the window.
  struct Case {
    int32_t table, threshold;
    bool flatImage;
    int32_t expected;
  } cases[] = {
      {500, 500, false, 1},  // a score equal to the model's threshold passes
      {500, 501, false, 0},  // below it: rejected by stage 0
      {500, 0, true, 0},     // flat window
  };
  for (const Case& c : cases) {
    LoadedEye e(WithScores(base, c.table, c.threshold));
    ASSERT_NE(e.c, nullptr);
    const Integrals& in = c.flatImage ? fi : ni;
    // The row length is 69 for an image 68 wide, because integral images carry one extra column
    // and row of zeros.
    Lineth_EyeCascadeBuildTables(e.c, in.sum.data(), reinterpret_cast<const uint32_t*>(in.sq.data()), 69);
    Lineth_EyeCascadeSetScale(e.c, 1.520875);
    // A start value no case produces, so that a score written as 0 can be told from one left
    // untouched. The flat window and the rejection by stage 0 both return 0; the score is what
    // separates them.
    int32_t score = 77;
    // The 2 is the index of the scale set just above, 1.520875; the call at the end of the test
    // pairs index 0 with 2.0113571875 in the same way.
    EXPECT_EQ(Lineth_EyeCascadeClassify(e.c, (uint64_t{3} << 32) | 4, 2, &score), c.expected);
    if (c.expected == 1) {
      // The comparison is against the threshold less one, which is why an equal score passes. For
      // 500 and 500 this is (500 - 499) >> 10 = 0.
      EXPECT_EQ(score, (c.table - (c.threshold - 1)) >> 10);
    } else if (c.flatImage) {
      EXPECT_EQ(score, 0);
    } else {
      EXPECT_EQ(score, 77);  // stage 0 leaves the score
    }
  }
  EyeBlobSpec spec = EyeBlobLayout();
  spec.behaviour = BlobBehaviour::RejectAt;
  spec.rejectStage = 4;
  LoadedEye e(MakeEyeCascadeBlob(spec));
  Lineth_EyeCascadeBuildTables(e.c, ni.sum.data(), reinterpret_cast<const uint32_t*>(ni.sq.data()), 69);
  Lineth_EyeCascadeSetScale(e.c, 2.0113571875);
  int32_t score = 0;
  // A later stage's rejection is returned as minus its index, here stage 4. Stage 0 has no
  // negative form and gives the plain 0 of the cases above.
  EXPECT_EQ(Lineth_EyeCascadeClassify(e.c, (uint64_t{2} << 32) | 2, 0, &score), -4);
}

TEST(EyeCascade, DetectGroupsHitsOrFindsNothing) {
  GrayImage img(68, 68);
  img.Noise(9);
  struct Case {
    BlobBehaviour behaviour;
    bool expectBoxes;
  } cases[] = {{BlobBehaviour::PassAll, true}, {BlobBehaviour::RejectAt, false}};
  for (const Case& c : cases) {
    EyeBlobSpec spec = EyeBlobLayout();
    spec.behaviour = c.behaviour;
    LoadedEye e(MakeEyeCascadeBlob(spec));
    ASSERT_NE(e.c, nullptr);
    MemStorage* st = StorageCreate(0, e.m.mgr, KitSetting::Outline);
    const uint32_t before = e.m.InUse();
    Seq* out = Lineth_EyeCascadeDetect(&img.header, e.c, st, e.m.mgr, 2);
    // No hits must still give a sequence, an empty one; null is kept for a detection that could
    // not run, as the memory test below shows.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->total > 0, c.expectBoxes);
    for (int32_t i = 0; i < out->total; ++i) {
      const auto* d = SeqAt<Lineth_EyeDetection>(out, i);
      EXPECT_GE(d->neighbours, 2);
      // The limits are the smallest and largest windows of the scan plan for a 68 x 68 image, 30
      // and 40; grouping must not produce a box outside that range.
      EXPECT_GE(d->width, 30);
      EXPECT_LE(d->width, 40);
      EXPECT_LE(d->x + d->width, 68);
    }
    StorageClear(st, e.m.mgr);
    EXPECT_LE(e.m.InUse(), before + 1);  // only the storage's own first block may remain
    StorageRelease(&st, e.m.mgr);
  }
}

TEST(EyeCascade, DetectReportsExhaustedMemory) {
  GrayImage img(68, 68);
  img.Noise(4);
  EyeBlobSpec spec = EyeBlobLayout();
  spec.behaviour = BlobBehaviour::PassAll;
  const std::vector<uint8_t> blob = MakeEyeCascadeBlob(spec);
  LoadedEye e(blob);
  // The cascade's own block size is measured first, so each small manager below can hold the
  // cascade and runs short only inside the detection, at a different point for each extra amount.
  const int32_t need = e.c->blockBytes;
  for (int32_t extra : {1024, 20000, 40000, 60000}) {
    OutlineManager m(need + extra);
    Lineth_EyeCascade* c = Lineth_EyeCascadeLoad(m.mgr, blob.data(), blob.size(), 3, 1);
    ASSERT_NE(c, nullptr);
    MemStorage* st = StorageCreate(0, m.mgr, KitSetting::Outline);
    Seq* out = Lineth_EyeCascadeDetect(&img.header, c, st, m.mgr, 2);  // null or boxes, never a crash
    if (extra == 1024) {
      // The sums of a 68 x 68 image have 69 * 69 = 4761 entries, more than 1024 bytes at any entry
      // size.
      EXPECT_EQ(out, nullptr);  // not even the integral images fit
    }
    StorageRelease(&st, m.mgr);
    Lineth_EyeCascadeRelease(&c, m.mgr);
    // Whichever allocation failed, releasing the storage and the cascade must bring the manager
    // back to zero, so a failed detection may not keep a block of its own.
    EXPECT_EQ(m.InUse(), 0u) << extra;
  }
}

TEST(EyeCascade, MalformedModelsLoadNothing) {
  OutlineManager m(1 << 22);
  const std::vector<uint8_t> good = MakeEyeCascadeBlob(EyeBlobLayout());
  // Cuts the block at 181 lengths, from 0 to 59580 bytes, all short of the full 59740.
  for (size_t n = 0; n < good.size(); n += 331)
    EXPECT_EQ(Lineth_EyeCascadeLoad(m.mgr, good.data(), n, 3, 1), nullptr);
  std::vector<uint8_t> badCount = good;
  const int32_t wrong = 6;
  std::memcpy(&badCount[16], &wrong, 4);  // T no longer the sum of c1..c11
  EXPECT_EQ(Lineth_EyeCascadeLoad(m.mgr, badCount.data(), badCount.size(), 3, 1), nullptr);
  std::vector<uint8_t> badRect = good;
  // The features of the first stage follow its 52-byte record directly, so this offset is the same
  // here as in the one-feature model.
  badRect[16 + 52] = 250;  // first rectangle's x outside the window
  EXPECT_EQ(Lineth_EyeCascadeLoad(m.mgr, badRect.data(), badRect.size(), 3, 1), nullptr);
  // The block is good here; the scale count of 0 is what is refused.
  EXPECT_EQ(Lineth_EyeCascadeLoad(m.mgr, good.data(), good.size(), 0, 1), nullptr);
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(EyeCascade, ContainmentFilter) {
  OutlineManager m(1 << 20);
  MemStorage* st = StorageCreate(0, m.mgr, KitSetting::Outline);
  struct Case {
    int32_t countA, countB;
    bool keepA, keepB;
  } cases[] = {
      {2, 2, false, false},  // mutual containment with the top count 2: both dropped
      {3, 3, true, true},    // with 3 or more: both kept
      {5, 3, true, false},   // the one with more neighbours wins
  };
  for (const Case& c : cases) {
    Seq* boxes = SeqCreate(0, sizeof(Seq), sizeof(Lineth_EyeDetection), st, m.mgr);
    // Neither box lies strictly inside the other: a spans 10 to 40 both ways, b spans x 12 to 41
    // and y 11 to 41. They count as containing each other only because the filter allows a margin
    // of a few pixels.
    const Lineth_EyeDetection a{10, 10, 30, 30, {0, 0}, c.countA, 0}, b{12, 11, 29, 30, {0, 0}, c.countB, 0};
    SeqPush(boxes, &a, m.mgr);
    SeqPush(boxes, &b, m.mgr);
    EXPECT_EQ(Lineth_EyeBoxKept(boxes, 0), c.keepA) << c.countA << " " << c.countB;
    EXPECT_EQ(Lineth_EyeBoxKept(boxes, 1), c.keepB) << c.countA << " " << c.countB;
  }
  // Boxes apart from each other are kept whatever their counts.
  Seq* apart = SeqCreate(0, sizeof(Seq), sizeof(Lineth_EyeDetection), st, m.mgr);
  // The count of 2 is the one that dropped both boxes above, so here only the distance between
  // them, 20 pixels each way, can keep them.
  const Lineth_EyeDetection a{0, 0, 20, 20, {0, 0}, 2, 0}, b{40, 40, 20, 20, {0, 0}, 2, 0};
  SeqPush(apart, &a, m.mgr);
  SeqPush(apart, &b, m.mgr);
  EXPECT_TRUE(Lineth_EyeBoxKept(apart, 0));
  EXPECT_TRUE(Lineth_EyeBoxKept(apart, 1));
  StorageRelease(&st, m.mgr);
}
