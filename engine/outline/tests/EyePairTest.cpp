// The eye pair finder: validation, mapping back, the band fall-back and its clustering. Eye models
// come from the generator of valid (untrained) blocks.
#include <gtest/gtest.h>

#include "engine/outline/CascadeBlobGen.h"
#include "engine/outline/EyePair.h"
#include "engine/outline/tests/OutlineTestUtil.h"

namespace {

// Wraps the image without copying: the plane points at g's own pixels, so g must outlive the
// record, and later changes to g show through it. The pitch is taken from the header's step, not
// the width, so padded rows read correctly.
KVX_Image GrayRecord(GrayImage& g) {
  KVX_Image img{};
  img.format = 0x701;
  img.width = g.header.width;
  img.height = g.header.height;
  img.plane[0] = g.header.data;
  img.pitch[0] = g.header.step;
  return img;
}

// A finder with its own manager and model block. Both are members, so they outlast the release in
// the destructor's body. Creation may fail: rc then tells why, and tests check it before they use
// f.
struct Finder {
  explicit Finder(BlobBehaviour b, int32_t bytes = 8 << 20) : m(bytes) {
    EyeBlobSpec spec = EyeBlobLayout();
    spec.behaviour = b;
    blob = MakeEyeCascadeBlob(spec);
    rc = Lineth_EyePairCreateWith(m.mgr, blob.data(), blob.size(), &f);
  }
  ~Finder() {
    // f starts as null and may stay so after a failed creation; releasing null is reported as a
    // bad argument, so it is skipped.
    if (f) Lineth_EyePairRelease(f);
  }
  OutlineManager m;
  std::vector<uint8_t> blob;
  Lineth_EyePairFinder* f = nullptr;
  int32_t rc;
};

}  // namespace

TEST(EyePair, MapBackOfTheFirstSearch) {
  const int32_t region[4] = {0, 0, 75, 75};
  const int32_t found[4] = {10, 20, 30, 30};
  int32_t out[4];
  // The 68-pixel crop stands for a region of 75, a factor of 1.103. The expected corner includes a
  // small inset: (10 + 2) * 1.103 = 13.2 and (20 + 1) * 1.103 = 23.2, cut to 13 and 23. The side
  // is 30 * 1.103 = 33.1, cut to 33.
  Lineth_EyeMapBack(region, 1, false, found, out);
  EXPECT_EQ(out[0], 13);
  EXPECT_EQ(out[1], 23);
  EXPECT_EQ(out[2], 33);
  EXPECT_EQ(out[3], 33);
  // The mirrored search maps the crop's column x back from the right.
  const int32_t second[4] = {25, 0, 75, 75};
  Lineth_EyeMapBack(second, 1, true, found, out);
  // Mirrored, the box's right edge becomes its left: 68 - 10 - 2 - 30 = 26 crop columns, times
  // 72282 / 65536 is 28.7, cut to 28. With the region's left edge at 25 this gives 53.
  EXPECT_EQ(out[0], 25 + (((68 - 10 - 2 - 30) * ((75 * 65536) / 68)) >> 16));
}

TEST(EyePair, TwoMeansCases) {
  GrayImage blank(100, 45);
  EyePoint a{}, b{};
  Lineth_TwoMeans(&blank.header, &a, &b);  // both sums count as 1: both centres go to (0, 0)
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(b.y, 0);
  GrayImage spots(100, 45);
  // One lit pixel for each centre, so the settled centres must be exactly those pixels, the left
  // one first.
  spots.At(20, 20) = 200;
  spots.At(80, 24) = 200;
  const int32_t rounds = Lineth_TwoMeans(&spots.header, &a, &b);
  EXPECT_EQ(a.x, 20);
  EXPECT_EQ(a.y, 20);
  EXPECT_EQ(b.x, 80);
  EXPECT_EQ(b.y, 24);
  EXPECT_LE(rounds, EYE_TWO_MEANS_LIMIT);
  // The round limit holds: one round moves the centres once, short of settling.
  GrayImage far(100, 45);
  // Two lit pixels on the left and one far to the right.
  far.At(5, 5) = 200;
  far.At(6, 5) = 200;
  far.At(95, 40) = 200;
  EXPECT_EQ(Lineth_TwoMeans(&far.header, &a, &b, 1), 1);
  EXPECT_GT(Lineth_TwoMeans(&far.header, &a, &b), 1);
}

TEST(EyePair, BandFallbackOfABlankFace) {
  OutlineManager m(1 << 20);
  GrayImage img(120, 120, 50);
  const KVX_Image rec = GrayRecord(img);
  const int32_t box[4] = {0, 0, 100, 100};
  EyePoint p0{}, p1{};
  ASSERT_EQ(Lineth_EyeBandFallback(m.mgr, &rec, box, 1, &p0, &p1), EYE_PAIR_OK);
  // Uniform gray leaves nothing to tell two eyes apart, so both points fall together. This agrees
  // with the blank case above, where both centres go to (0, 0): mapped back, that is one point
  // near the box's top left corner.
  EXPECT_EQ(p0.x, 10);
  EXPECT_EQ(p0.y, 16);
  EXPECT_EQ(p1.x, 10);
  EXPECT_EQ(p1.y, 16);
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(EyePair, OrientedCropCopiesAndMirrors) {
  GrayImage img(8, 8);
  // Each pixel holds 10 * row + column, so an expected value names its source: 12 is row 1, column
  // 2, the region's first corner, and 35 is row 3, column 5.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) img.At(x, y) = static_cast<uint8_t>(10 * y + x);
  const KVX_Image rec = GrayRecord(img);
  GrayImage out(4, 4);
  const int32_t region[4] = {2, 1, 4, 4};
  ASSERT_EQ(Lineth_OrientedCrop(&rec, &out.header, region, false, 1), 0);
  EXPECT_EQ(out.At(0, 0), 12);
  EXPECT_EQ(out.At(3, 2), 35);
  ASSERT_EQ(Lineth_OrientedCrop(&rec, &out.header, region, true, 1), 0);
  // Mirroring puts the region's left column in the last output column and keeps the rows, so 12
  // moves from (0, 0) to (3, 0).
  EXPECT_EQ(out.At(3, 0), 12);
  ASSERT_EQ(Lineth_OrientedCrop(&rec, &out.header, region, false, 4), 0);
  // The half turn samples from column x0 + rw and row y0 + rh backward.
  EXPECT_EQ(out.At(0, 0), 56);
  EXPECT_EQ(out.At(3, 3), 23);
  KVX_Image rgb = rec;
  rgb.format = 0x201;
  EXPECT_EQ(Lineth_OrientedCrop(&rgb, &out.header, region, false, 1), EYE_CROP_BAD_FORMAT);
}

TEST(EyePair, FindValidatesBeforeWriting) {
  Finder fd(BlobBehaviour::PassAll);
  ASSERT_EQ(fd.rc, EYE_PAIR_OK);
  GrayImage img(200, 200);
  img.Noise(8);
  const KVX_Image rec = GrayRecord(img);
  // All 16 entries exist and are valid alone, so the count is the one reason for the first
  // refusal.
  std::vector<int32_t> boxes(4 * 16), codes(16, 1);
  for (int32_t i = 0; i < 16; ++i)
    boxes[4 * i] = 0, boxes[4 * i + 1] = 0, boxes[4 * i + 2] = 99, boxes[4 * i + 3] = 99;
  // The counts start at -7, a value no search gives, to show that a refused request leaves the
  // result as it was.
  Lineth_EyePairResult res{nullptr, nullptr, -7, -7};
  const Lineth_EyePairRequest sixteen{boxes.data(), codes.data(), 16};
  EXPECT_EQ(Lineth_EyePairFind(fd.f, &rec, &sixteen, &res), EYE_PAIR_BAD_ARGUMENT);
  const int32_t flat[4] = {50, 10, 50, 90};  // right <= left
  const Lineth_EyePairRequest empty{flat, codes.data(), 1};
  EXPECT_EQ(Lineth_EyePairFind(fd.f, &rec, &empty, &res), EYE_PAIR_BAD_ARGUMENT);
  // Boxes are left, top, right, bottom with the right and bottom edges included: in an image 200
  // wide the last column is 199, so 200 is already outside.
  const int32_t outside[4] = {0, 0, 200, 99};
  const Lineth_EyePairRequest wide{outside, codes.data(), 1};
  EXPECT_EQ(Lineth_EyePairFind(fd.f, &rec, &wide, &res), EYE_PAIR_BAD_ARGUMENT);
  // The codes 5, 9 and 12 are accepted in a later test, even though they find no eyes; 13 is
  // refused as an argument.
  const int32_t code13 = 13;
  const Lineth_EyePairRequest badCode{boxes.data(), &code13, 1};
  EXPECT_EQ(Lineth_EyePairFind(fd.f, &rec, &badCode, &res), EYE_PAIR_BAD_ARGUMENT);
  EXPECT_EQ(res.faceCount, -7);  // nothing written
  KVX_Image rgb = rec;
  rgb.format = 0x999;
  const Lineth_EyePairRequest one{boxes.data(), codes.data(), 1};
  EXPECT_EQ(Lineth_EyePairFind(fd.f, &rgb, &one, &res), EYE_PAIR_BAD_ARGUMENT);
}

TEST(EyePair, CascadeBoxesOrBandEstimate) {
  GrayImage img(160, 160);
  img.Noise(21);
  const KVX_Image rec = GrayRecord(img);
  const int32_t box[4] = {10, 10, 130, 140};
  const int32_t code = 1;
  struct Case {
    BlobBehaviour behaviour;
    bool fromCascade;
  } cases[] = {{BlobBehaviour::PassAll, true}, {BlobBehaviour::RejectAt, false}};
  for (const Case& c : cases) {
    Finder fd(c.behaviour);
    ASSERT_EQ(fd.rc, EYE_PAIR_OK);
    const Lineth_EyePairRequest req{box, &code, 1};
    Lineth_EyePairResult res{};
    const uint32_t before = fd.m.InUse();
    ASSERT_EQ(Lineth_EyePairFind(fd.f, &rec, &req, &res), EYE_PAIR_OK);
    // Whatever the search takes from the manager it gives back before it returns, so the caller
    // has no block to release for the result.
    EXPECT_EQ(fd.m.InUse(), before);
    EXPECT_EQ(res.faceCount, 1);
    // Counts a face with two boxes whichever way they were found: the band estimate fills both
    // places too.
    EXPECT_EQ(res.twoBoxCount, 1);
    EXPECT_EQ(res.flags[0], 1);
    const Lineth_FaceEyes& e = res.faces[0];
    EXPECT_EQ(e.count, 2);
    for (int32_t k = 0; k < 2; ++k) {
      // A band estimate is a point stored as a box of side 1, while cascade boxes are larger; the
      // width therefore shows which source gave the eye.
      EXPECT_EQ(e.box[k][2] > 1, c.fromCascade);
      EXPECT_GE(e.box[k][0], box[0]);
      // Found boxes are x, y, width, height, while the request holds corners. As its right edge
      // 130 is included, x + width may reach 131.
      EXPECT_LE(e.box[k][0] + e.box[k][2], box[2] + 1);
    }
  }
}

TEST(EyePair, OneSearchAloneGivesWayToTheBandEstimate) {
  // Texture only left of the second region: the first search finds boxes, the mirrored second
  // sees a flat crop and finds none, so both eyes come from the band estimate.
  Finder fd(BlobBehaviour::PassAll);
  GrayImage img(160, 160, 120);
  GrayImage noise(160, 160);
  noise.Noise(17);
  // Noise fills columns 0 to 27 only. The second region starts at column 29, so its crop is
  // uniform, with one flat column to spare.
  for (int32_t y = 0; y < 160; ++y)
    for (int32_t x = 0; x < 28; ++x) img.At(x, y) = noise.At(x, y);
  const KVX_Image rec = GrayRecord(img);
  const int32_t box[4] = {0, 0, 119, 119}, code = 1;
  // The two searches on their own: regions (0, 0, 89, 89) and (29, 0, 89, 89).
  MemStorage* st = StorageCreate(0, fd.m.mgr, KitSetting::Outline);
  GrayImage crop(68, 68);
  const int32_t first[4] = {0, 0, 89, 89}, second[4] = {29, 0, 89, 89};
  Lineth_OrientedCrop(&rec, &crop.header, first, false, 1);
  // Runs both searches by hand first, with the finder's own cascade. Without this proof that just
  // one of them finds boxes, the final check would also hold if both had failed, which is another
  // case.
  EXPECT_GT(Lineth_EyeCascadeDetect(&crop.header, fd.f->cascade, st, fd.m.mgr, 2)->total, 0);
  Lineth_OrientedCrop(&rec, &crop.header, second, true, 1);
  EXPECT_EQ(Lineth_EyeCascadeDetect(&crop.header, fd.f->cascade, st, fd.m.mgr, 2)->total, 0);
  StorageRelease(&st, fd.m.mgr);
  const Lineth_EyePairRequest req{box, &code, 1};
  Lineth_EyePairResult res{};
  ASSERT_EQ(Lineth_EyePairFind(fd.f, &rec, &req, &res), EYE_PAIR_OK);
  ASSERT_EQ(res.faces[0].count, 2);
  for (int32_t k = 0; k < 2; ++k) {
    // Side 1 for both eyes: the boxes the first search did find are dropped, not combined with an
    // estimate for the other eye.
    EXPECT_EQ(res.faces[0].box[k][2], 1);
    EXPECT_EQ(res.faces[0].box[k][3], 1);
  }
}

TEST(EyePair, OrientationsWithoutSearchRegionsGiveNoEyes) {
  Finder fd(BlobBehaviour::PassAll);
  GrayImage img(160, 160);
  img.Noise(2);
  const KVX_Image rec = GrayRecord(img);
  const int32_t box[4] = {10, 10, 130, 140};
  // Noise with a model that passes everything would give boxes in an upright search, so zero eyes
  // comes from the code alone. The call still succeeds, and the band estimate does not step in.
  for (int32_t code : {5, 9, 12}) {
    const Lineth_EyePairRequest req{box, &code, 1};
    Lineth_EyePairResult res{};
    ASSERT_EQ(Lineth_EyePairFind(fd.f, &rec, &req, &res), EYE_PAIR_OK);
    EXPECT_EQ(res.faces[0].count, 0);
    EXPECT_EQ(res.twoBoxCount, 0);
  }
}

TEST(EyePair, CreateAndFindReportTheirCodes) {
  Finder tooSmall(BlobBehaviour::PassAll, 200000);  // cannot give the probe block
  EXPECT_EQ(tooSmall.rc, EYE_PAIR_NO_MEMORY);
  OutlineManager m(4 << 20);
  const uint8_t junk[20] = {};
  Lineth_EyePairFinder* f = nullptr;
  EXPECT_EQ(Lineth_EyePairCreateWith(m.mgr, junk, sizeof junk, &f), EYE_PAIR_BAD_ARGUMENT);
  EXPECT_EQ(Lineth_EyePairCreateWith(m.mgr, junk, sizeof junk, nullptr), EYE_PAIR_BAD_ARGUMENT);
  EXPECT_EQ(Lineth_EyePairRelease(nullptr), EYE_PAIR_BAD_ARGUMENT);
  // The refused creations must leave nothing allocated in the manager.
  EXPECT_EQ(m.InUse(), 0u);
}
