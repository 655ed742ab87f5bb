// Feature cascade loading, weights, evaluation and the window scan. The blobs come from the
// generator of valid (untrained) blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/outline/CascadeBlobGen.h"
#include "engine/outline/FeatureCascade.h"
#include "engine/outline/tests/OutlineTestUtil.h"

namespace {

// Appends the raw bytes of v in the machine's own byte order. The type argument fixes how many
// bytes a field takes in the blob, so `Put<int32_t>(b, 1000)` writes four; where it is left out,
// as for `r.x`, the `uint8_t` member gives one.
template <typename T>
void Put(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

struct Rect5 {
  int8_t code;
  uint8_t x, y, w, h;
};

// A one-stage, one-classifier blob with the given rectangles; both leaves equal `leaf`.
std::vector<uint8_t> OneStump(const std::vector<Rect5>& rects, int64_t leaf, int64_t threshold,
                              int32_t nodeThreshold = 0) {
  // The fields go out unpadded and in the loader's reading order, so moving or resizing one shifts
  // everything after it. The fixed part takes 43 bytes and each rectangle 5 more, which makes 53
  // bytes for two rectangles.
  std::vector<uint8_t> b;
  Put<int32_t>(b, 1000);
  Put<uint8_t>(b, 1), Put<uint8_t>(b, 18), Put<uint8_t>(b, 13);
  Put<int32_t>(b, 1);
  Put<int64_t>(b, threshold);
  // With equal leaves the classifier adds `leaf` whichever way its node decides, so the stage sum
  // is known without computing the feature.
  Put<int64_t>(b, leaf), Put<int64_t>(b, leaf);
  Put<int8_t>(b, 0), Put<int8_t>(b, -1);
  Put<int32_t>(b, nodeThreshold);
  Put<uint8_t>(b, 0);
  // The count comes from the list itself, so a blob with four rectangles still has a consistent
  // length and can only be refused for the count.
  Put<int8_t>(b, static_cast<int8_t>(rects.size()));
  for (const Rect5& r : rects) Put<int8_t>(b, r.code), Put(b, r.x), Put(b, r.y), Put(b, r.w), Put(b, r.h);
  return b;
}

// Ties a cascade to the manager it was allocated from. A refused blob leaves `c` null, so tests
// assert on it before using it.
struct Loaded {
  explicit Loaded(const std::vector<uint8_t>& blob) : m(1 << 22) {
    c = FeatureCascadeLoad(m.mgr, blob.data(), blob.size());
  }
  // The destructor body runs before the members are destroyed, so the cascade goes back while its
  // manager still exists.
  ~Loaded() { FeatureCascadeRelease(&c, m.mgr); }
  OutlineManager m;
  FeatureCascade* c;
};

}  // namespace

TEST(FeatureCascade, GeneratedLayoutsHaveTheStoredSizesAndLoad) {
  const std::vector<uint8_t> nose = MakeFeatureCascadeBlob(NoseBlobLayout());
  const std::vector<uint8_t> mouth = MakeFeatureCascadeBlob(MouthBlobLayout());
  EXPECT_EQ(nose.size(), 8819u);
  EXPECT_EQ(mouth.size(), 10597u);
  for (const auto* blob : {&nose, &mouth}) {
    Loaded l(*blob);
    ASSERT_NE(l.c, nullptr);
    EXPECT_EQ(l.c->tag, FEATURE_CASCADE_TAG);
    EXPECT_EQ(l.c->width, 18);
    EXPECT_EQ(l.c->height, 13);
    EXPECT_EQ(l.c->scale, 1.0);
    EXPECT_EQ(l.c->reserved[0], 1);
  }
  Loaded n(nose);
  EXPECT_EQ(n.c->stageCount, 8);
  EXPECT_EQ(n.c->stages[7].count, 74);
}

TEST(FeatureCascade, WeightsAtScaleOne) {
  // Rectangle 0 of 13 x 2, rectangle 1 of 13 x 1 (code 2), rectangle 2 of 1 x 1 (code 3).
  Loaded two(OneStump({{-1, 0, 0, 13, 2}, {2, 0, 0, 13, 1}}, 0, 0));
  Loaded three(OneStump({{-1, 0, 0, 13, 2}, {2, 0, 0, 13, 1}, {3, 5, 5, 1, 1}}, 0, 0));
  ASSERT_NE(two.c, nullptr);
  ASSERT_NE(three.c, nullptr);
  GrayImage img(40, 30);
  Integrals in(img);
  FeatureCascadeSetScale(two.c, &in.sumH, &in.sqH, 1.0, 0);
  FeatureCascadeSetScale(three.c, &in.sumH, &in.sqH, 1.0, 0);
  EXPECT_EQ(two.c->area, 176);  // 16 x 11 variance window at e = 1
  // The offset of point (1, 1) in an integral image whose rows are 41 entries long, one more than
  // the 40 pixels of the image.
  EXPECT_EQ(two.c->varTopLeft, 1 * 41 + 1);
  const ScaledFeature& f = *two.c->stages[0].classifiers[0].feature;
  EXPECT_EQ(f.rects[1].weight, 11916);
  // Rectangle 0 covers 26 pixels and rectangle 1 covers 13, so the weights nearly cancel over an
  // even area: 13 x 11916 - 26 x 5957 = 26.
  EXPECT_EQ(f.rects[0].weight, -5957);
  EXPECT_FALSE(f.rects[2].present);
  EXPECT_TRUE(two.c->stages[0].twoRects);
  const ScaledFeature& g = *three.c->stages[0].classifiers[0].feature;
  EXPECT_EQ(g.rects[2].weight, 17873);
  EXPECT_FALSE(three.c->stages[0].twoRects);
}

TEST(FeatureCascade, RunCodes) {
  GrayImage flat(40, 30, 90), noisy(40, 30);
  noisy.Noise(7);
  Integrals fi(flat), ni(noisy);
  // The shift needs a 64-bit operand, since 3 << 40 does not fit in an int. With one classifier
  // this value is also the whole stage sum.
  const int64_t leaf = int64_t{3} << 40;
  // A result of 1 means passed, and a rejection gives minus the stage index, so stage 0 gives 0.
  // With a single stage, -1 can only mean the flat window. The last case has a threshold far above
  // the leaf, so it passes only because starting at 1 skips stage 0.
  struct Case {
    int64_t threshold;
    bool flatImage;
    int32_t start;
    int32_t expected;
  } cases[] = {
      {leaf - FEATURE_CASCADE_STAGE_MARGIN, false, 0, 1},      // sum equals threshold + 0.1: passes
      {leaf - FEATURE_CASCADE_STAGE_MARGIN + 1, false, 0, 0},  // one more: stage 0 rejects
      {leaf - FEATURE_CASCADE_STAGE_MARGIN, true, 0, -1},      // flat window
      {int64_t{1} << 60, false, 1, 1},                         // start at the stage count
  };
  for (const Case& c : cases) {
    Loaded l(OneStump({{-1, 0, 0, 13, 2}, {2, 0, 0, 13, 1}}, leaf, c.threshold));
    ASSERT_NE(l.c, nullptr);
    const Integrals& in = c.flatImage ? fi : ni;
    // The run takes no image, so the integrals have to be bound here first. Position (3, 4) leaves
    // room for the 18 x 13 window in the 40 x 30 image.
    FeatureCascadeSetScale(l.c, &in.sumH, &in.sqH, 1.0, 0);
    EXPECT_EQ(FeatureCascadeRun(l.c, 3, 4, c.start), c.expected) << c.threshold;
  }
}

TEST(FeatureCascade, RejectingStageGivesMinusItsIndex) {
  FeatureBlobSpec spec = NoseBlobLayout();
  spec.behaviour = BlobBehaviour::RejectAt;
  spec.rejectStage = 5;
  Loaded l(MakeFeatureCascadeBlob(spec));
  ASSERT_NE(l.c, nullptr);
  GrayImage img(40, 30);
  img.Noise(3);
  Integrals in(img);
  FeatureCascadeSetScale(l.c, &in.sumH, &in.sqH, 1.0, 0);
  EXPECT_EQ(FeatureCascadeRun(l.c, 2, 2, 0), -5);
  // Starting at 6 skips the rejecting stage 5, and the remaining stages 6 and 7 pass.
  EXPECT_EQ(FeatureCascadeRun(l.c, 2, 2, 6), 1);
}

TEST(FeatureCascade, MalformedBlobsLoadNothing) {
  OutlineManager m(1 << 22);
  const std::vector<uint8_t> good = MakeFeatureCascadeBlob(MouthBlobLayout());
  // The baseline for the last check of this test: each refused load must hand back whatever it had
  // allocated by then.
  const uint32_t before = m.InUse();
  // Every truncation is refused and leaves nothing allocated.
  for (size_t n = 0; n < good.size(); n += 97) {
    FeatureCascade* c = FeatureCascadeLoad(m.mgr, good.data(), n);
    EXPECT_EQ(c, nullptr) << n;
  }
  // One byte short is tested separately because the steps of 97 end at 10573 and miss this length.
  EXPECT_EQ(FeatureCascadeLoad(m.mgr, good.data(), good.size() - 1), nullptr);
  // A blob that does not fit its size hint plus the reserve stops part-way: none is returned.
  FeatureBlobSpec big = MouthBlobLayout();
  big.stageCounts = {300, 300, 300};
  big.sizeHint = 0;
  const std::vector<uint8_t> over = MakeFeatureCascadeBlob(big);
  EXPECT_EQ(FeatureCascadeLoad(m.mgr, over.data(), over.size()), nullptr);
  // Rectangle counts other than 2 or 3, and rectangles outside the window.
  std::vector<uint8_t> four =
      OneStump({{-1, 0, 0, 4, 4}, {2, 0, 0, 2, 2}, {2, 0, 0, 1, 1}, {2, 0, 0, 1, 1}}, 0, 0);
  EXPECT_EQ(FeatureCascadeLoad(m.mgr, four.data(), four.size()), nullptr);
  // The first rectangle spans x = 10 to 18, one column past the window's last column, 17.
  std::vector<uint8_t> outside = OneStump({{-1, 10, 0, 9, 4}, {2, 0, 0, 2, 2}}, 0, 0);
  EXPECT_EQ(FeatureCascadeLoad(m.mgr, outside.data(), outside.size()), nullptr);
  EXPECT_EQ(m.InUse(), before);
}

TEST(FeatureCascade, ReleaseLeavesForeignPointers) {
  OutlineManager m(1 << 20);
  int32_t notACascade[64] = {};
  auto* p = reinterpret_cast<FeatureCascade*>(notACascade);
  FeatureCascadeRelease(&p, m.mgr);
  // Release sets the caller's pointer to null when it frees a cascade, so an unchanged pointer
  // shows that the block was left alone.
  EXPECT_EQ(p, reinterpret_cast<FeatureCascade*>(notACascade));
  FeatureCascadeRelease(nullptr, m.mgr);
  const std::vector<uint8_t> blob = MakeFeatureCascadeBlob(NoseBlobLayout());
  FeatureCascade* c = FeatureCascadeLoad(m.mgr, blob.data(), blob.size());
  ASSERT_NE(c, nullptr);
  FeatureCascadeRelease(&c, m.mgr);
  EXPECT_EQ(c, nullptr);
}

TEST(FeatureScan, ScalePlanOfA100PixelSquare) {
  FeatureScanScale plan[16];
  const int32_t n = FeatureScanPlan(100, 100, 18, 13, 1.3, plan, 16);
  const double expected[] = {1.0, 1.3, 1.69, 2.197, 2.8561, 3.71293, 4.826809};
  // This must stop the test on a mismatch, because the loop below indexes `expected`, which has
  // seven entries. An eighth scale, about 6.27, would make the window 113 pixels wide in a 100
  // pixel image.
  ASSERT_EQ(n, 7);
  for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(plan[i].scale, expected[i], 1e-9);
  EXPECT_EQ(plan[0].cols, 40);  // x = 0, 2, ..., 78
  EXPECT_EQ(plan[0].rows, 43);  // y = 0, 2, ..., 84
  // Positions are 10-bit fixed point with a half added. A step of 2048 gives (512 + 39 x 2048) >>
  // 10 = 78 for the last column.
  EXPECT_EQ((512 + (plan[0].cols - 1) * plan[0].step) >> 10, 78);
  EXPECT_EQ((512 + (plan[0].rows - 1) * plan[0].step) >> 10, 84);
}

TEST(FeatureScan, MergeRuleOnTopLeftCorners) {
  const ScanCandidate m{0, 10, 10, 20, 20, 1, 0};
  // For boxes 20 pixels wide the limit lies between a shift of 7, which joins, and one of 8, which
  // does not.
  EXPECT_TRUE(FeatureCandidatesJoin(m, ScanCandidate{0, 17, 10, 20, 20, 1, 0}));
  EXPECT_FALSE(FeatureCandidatesJoin(m, ScanCandidate{0, 18, 10, 20, 20, 1, 0}));
}

TEST(FeatureScan, ModesAndFallBack) {
  GrayImage img(60, 50);
  img.Noise(11);
  struct Case {
    BlobBehaviour behaviour;
    int32_t rejectStage, mode;
    bool expectResults;
    int32_t expectFound;
  } cases[] = {
      {BlobBehaviour::PassAll, 0, FEATURE_SCAN_MOUTH, true, 1},
      {BlobBehaviour::RejectAt, 3, FEATURE_SCAN_MOUTH, false, 0},  // nothing found: empty
      {BlobBehaviour::RejectAt, 3, FEATURE_SCAN_NOSE, true, 0},    // deepest positions stand in
      {BlobBehaviour::RejectAt, 0, FEATURE_SCAN_NOSE, false, 0},   // all stopped at stage 0
  };
  for (const Case& c : cases) {
    FeatureBlobSpec spec = NoseBlobLayout();
    spec.behaviour = c.behaviour;
    spec.rejectStage = c.rejectStage;
    Loaded l(MakeFeatureCascadeBlob(spec));
    ASSERT_NE(l.c, nullptr);
    MemStorage* st = StorageCreate(0, l.m.mgr, KitSetting::Outline);
    // Starts at a value no case expects, so a scan that failed to write the count would be
    // noticed.
    int32_t found = -1;
    Seq* out = FeatureCascadeScan(l.m.mgr, &img.header, l.c, st, 1.3, c.mode, &found);
    // A scan that finds nothing still returns a list, an empty one; null is what an image too
    // small to scan gives.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->total > 0, c.expectResults) << static_cast<int>(c.behaviour) << " " << c.mode;
    EXPECT_EQ(found, c.expectFound);
    EXPECT_EQ(l.c->stageCount, 8);  // restored after the first pass
    for (int32_t i = 0; i < out->total; ++i) {
      const ScanCandidate* r = SeqAt<ScanCandidate>(out, i);
      EXPECT_GE(r->x, 0);
      EXPECT_LE(r->x + r->width, 60);
      EXPECT_GT(r->neighbours, 0);
    }
    // The results are read before their storage is released, and the storage goes before `l`
    // destroys the manager.
    StorageRelease(&st, l.m.mgr);
  }
}

TEST(FeatureScan, TooSmallImageAndExhaustedMemory) {
  GrayImage narrow(20, 50);  // narrower than the window plus 3 pixels
  narrow.Noise(1);
  Loaded l(MakeFeatureCascadeBlob(NoseBlobLayout()));
  MemStorage* st = StorageCreate(0, l.m.mgr, KitSetting::Outline);
  int32_t found = 0;
  EXPECT_EQ(FeatureCascadeScan(l.m.mgr, &narrow.header, l.c, st, 1.3, FEATURE_SCAN_NOSE, &found), nullptr);
  StorageRelease(&st, l.m.mgr);

  // Managers too small for the working data: no crash, nothing kept.
  GrayImage img(60, 50);
  img.Noise(2);
  FeatureBlobSpec spec = NoseBlobLayout();
  spec.behaviour = BlobBehaviour::PassAll;
  const std::vector<uint8_t> blob = MakeFeatureCascadeBlob(spec);
  // The temporary cascade lives until the end of this statement, long enough to read its block
  // size. The extra 1024 bytes let the load below succeed for every budget, so that only the later
  // work runs short.
  const int32_t need = Loaded(blob).c->blockBytes + 1024;
  for (int32_t extra : {2000, 8000, 20000, 40000, 60000}) {
    OutlineManager m(need + extra);
    FeatureCascade* c = FeatureCascadeLoad(m.mgr, blob.data(), blob.size());
    ASSERT_NE(c, nullptr);
    MemStorage* s = StorageCreate(0, m.mgr, KitSetting::Outline);
    const uint32_t before = m.InUse();
    // The result is ignored because it depends on how far the budget reaches; only the memory left
    // behind matters here.
    FeatureCascadeScan(m.mgr, &img.header, c, s, 1.3, FEATURE_SCAN_NOSE, &found);
    // Clearing returns what the scan stored in `s`, so anything still in use above the baseline
    // would be working data that was not freed.
    StorageClear(s, m.mgr);
    EXPECT_LE(m.InUse(), before + 1) << extra;
    StorageRelease(&s, m.mgr);
    FeatureCascadeRelease(&c, m.mgr);
  }
}
