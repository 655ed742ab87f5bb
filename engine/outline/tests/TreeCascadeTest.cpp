#include "engine/outline/TreeCascade.h"

#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <vector>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/Refine.h"
#include "engine/outline/tests/RefinerFixture.h"

namespace {

void Put(std::vector<uint8_t>* b, uint32_t v) {
  const size_t at = b->size();
  b->resize(at + 4);
  memcpy(b->data() + at, &v, 4);
}
void PutF(std::vector<uint8_t>* b, float v) {
  const size_t at = b->size();
  b->resize(at + 4);
  memcpy(b->data() + at, &v, 4);
}

void Put16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v & 0xFF));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

// One level of one tree of depth 1 over two feature points that hang on points 0 and 1 with no offset:
// where point 0's pixel is brighter than point 1's by more than 10, the first leaf moves every point by
// `shift` of the square along x (its one direction, at 100 times a unit of shift / 100); the second
// moves nothing. The mean shape is the reference shape in the unit square.
std::vector<uint8_t> OneTree(float shift, uint32_t anchor1 = 1) {
  std::vector<uint8_t> b = {'L', 'T', 'C', '1'};
  for (uint32_t v : {95u, 1u, 1u, 1u, 2u, 1u}) Put(&b, v);
  PutF(&b, 4.0f);
  float ref[190];
  Lineth_RefineReference(ref);
  for (int32_t k = 0; k < 190; ++k) PutF(&b, 0.5f + 0.2f * ref[k]);
  for (int32_t k = 0; k < 190; ++k) PutF(&b, k % 2 == 0 ? 1.0f : 0.0f);
  Put16(&b, 0), Put16(&b, anchor1);
  for (int32_t k = 0; k < 4; ++k) PutF(&b, 0);
  Put16(&b, 0), Put16(&b, 1), PutF(&b, 10);
  PutF(&b, shift / 100);
  b.push_back(100), b.push_back(0);
  return b;
}

// A flat 200 x 200 sheet, its own source, upright; the reference shape beside it.
struct FlatSheet {
  static constexpr int32_t S = 200;
  std::vector<uint8_t> block = std::vector<uint8_t>(Lineth_GrayImageSize(S, S));
  Lineth_GrayImage* gray = Lineth_GrayImageInit(block.data(), S, S);
  Lineth_CropRecord crop{0, 0, S, S};
  Lineth_RotationRecord rotation{1, 0, S / 2, 0, 1, S / 2};
  float ref[190];
  FlatSheet() {
    for (int32_t y = 0; y < S; ++y)
      for (int32_t x = 0; x < S; ++x) gray->rows[y][x] = 100;
    Lineth_RefineReference(ref);
  }
};

// Keeps the cascade's placing as it was for the tests after the one that changes it.
struct PlacingKept {
  bool exact = true;
  int32_t passes = 1;
  PlacingKept() { Lineth_TreeCascadePlacing(&exact, &passes); }
  ~PlacingKept() { Lineth_SetTreeCascadePlacing(exact, passes); }
};

TEST(TreeCascade, ParsesWholeCascadesAndRefusesBrokenOnes) {
  const std::vector<uint8_t> good = OneTree(0.1f);
  Lineth_TreeCascade c;
  ASSERT_TRUE(Lineth_ParseTreeCascade(good.data(), good.size(), &c));
  EXPECT_EQ(good.size(), Lineth_TreeCascadeBytes(95, 1, 1, 1, 2, 1));
  EXPECT_EQ(c.levels, 1u);
  EXPECT_FALSE(Lineth_ParseTreeCascade(good.data(), good.size() - 1, &c)) << "cut short";
  std::vector<uint8_t> magic = good;
  magic[3] = '2';
  EXPECT_FALSE(Lineth_ParseTreeCascade(magic.data(), magic.size(), &c)) << "another magic";
  const std::vector<uint8_t> anchor = OneTree(0.1f, 95);
  EXPECT_FALSE(Lineth_ParseTreeCascade(anchor.data(), anchor.size(), &c)) << "a feature on no point";
  std::vector<uint8_t> split = good;
  split[good.size() - 2 - 4 - 4 - 4] = 2;  // the node's first feature index, past the two
  EXPECT_FALSE(Lineth_ParseTreeCascade(split.data(), split.size(), &c)) << "a node on no feature";
}

// The outline the cascade gives follows the node's verdict on the sheet's pixels, in the square its
// input places, through the sheet's turn and crop.
TEST(TreeCascade, LeavesFollowTheSheetsPixelsInTheOutlinesSquare) {
  const PlacingKept kept;
  Lineth_SetTreeCascadePlacing(true, 1);
  const std::vector<uint8_t> bytes = OneTree(0.1f);
  Lineth_TreeCascade c;
  ASSERT_TRUE(Lineth_ParseTreeCascade(bytes.data(), bytes.size(), &c));
  const int32_t S = 200;
  std::vector<uint8_t> block(Lineth_GrayImageSize(S, S));
  Lineth_GrayImage* gray = Lineth_GrayImageInit(block.data(), S, S);
  // A sheet half its source's size, turned a quarter.
  const Lineth_CropRecord crop{10, 20, 2 * S, S};
  const Lineth_RotationRecord rotation{0, 1, S / 2, -1, 0, S / 2};
  float ref[190];
  Lineth_RefineReference(ref);
  float input[95][2];
  for (int32_t i = 0; i < 95; ++i)
    Lineth_SheetToSourcePoint(100 + 30 * ref[2 * i], 100 + 30 * ref[2 * i + 1], &rotation, &crop,
                              &input[i][0], &input[i][1]);
  for (const bool brighter : {true, false}) {
    // Point 0's pixel against point 1's, where the mean shape in the square puts them.
    float out[95][2];
    memcpy(out, input, sizeof(out));
    for (int32_t y = 0; y < S; ++y)
      for (int32_t x = 0; x < S; ++x) gray->rows[y][x] = 100;
    float rmsSquared = 0;
    for (int32_t i = 0; i < 95; ++i)
      rmsSquared += (ref[2 * i] * ref[2 * i] + ref[2 * i + 1] * ref[2 * i + 1]) / 95;
    const float side = 4 * 30 * std::sqrt(rmsSquared);
    for (int32_t p = 0; p < 2; ++p) {
      const float x = 100 - side / 2 + (0.5f + 0.2f * ref[2 * p]) * side;
      const float y = 100 - side / 2 + (0.5f + 0.2f * ref[2 * p + 1]) * side;
      for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx)
          gray->rows[static_cast<int32_t>(std::lround(y)) + dy][static_cast<int32_t>(std::lround(x)) + dx] =
              p == 0 && brighter ? 200 : 100;
    }
    ASSERT_TRUE(Lineth_RunTreeCascade(&c, gray, &rotation, &crop, out));
    for (int32_t i = 0; i < 95; ++i) {
      float x, y;
      Lineth_SourceToSheetPoint(out[i][0], out[i][1], &rotation, &crop, &x, &y);
      const float ex = 100 - side / 2 + (0.5f + 0.2f * ref[2 * i] + (brighter ? 0.1f : 0)) * side;
      const float ey = 100 - side / 2 + (0.5f + 0.2f * ref[2 * i + 1]) * side;
      EXPECT_NEAR(x, ex, 1.0) << brighter << " point " << i;
      EXPECT_NEAR(y, ey, 1.0) << brighter << " point " << i;
    }
  }
  float same[95][2] = {};
  EXPECT_FALSE(Lineth_RunTreeCascade(&c, gray, &rotation, &crop, same)) << "an outline on one spot";
}

// On flat pixels the cascade gives its mean shape in the outline's square. Placed exactly, an outline
// moved by 0.3 of a pixel moves that square, and the result, by 0.3; rounded to whole pixels, by 0 or 1.
// A second pass is placed by the first pass's outline.
TEST(TreeCascade, ExactPlacingFollowsFractionsOfAPixelAndPassesChain) {
  const PlacingKept kept;
  const std::vector<uint8_t> bytes = OneTree(0.1f);
  Lineth_TreeCascade c;
  ASSERT_TRUE(Lineth_ParseTreeCascade(bytes.data(), bytes.size(), &c));
  FlatSheet sheet;
  Lineth_GrayImage* gray = sheet.gray;
  const Lineth_CropRecord& crop = sheet.crop;
  const Lineth_RotationRecord& rotation = sheet.rotation;
  const float* ref = sheet.ref;
  auto run = [&](float dx, bool exact, int32_t passes, float out[95][2]) {
    for (int32_t i = 0; i < 95; ++i)
      out[i][0] = 100.2f + dx + 30 * ref[2 * i], out[i][1] = 99.9f + 30 * ref[2 * i + 1];
    Lineth_SetTreeCascadePlacing(exact, passes);
    return Lineth_RunTreeCascade(&c, gray, &rotation, &crop, out);
  };
  for (const bool exact : {true, false}) {
    float a[95][2], b[95][2];
    ASSERT_TRUE(run(0, exact, 1, a));
    ASSERT_TRUE(run(0.3f, exact, 1, b));
    for (int32_t i = 0; i < 95; ++i) {
      const float moved = b[i][0] - a[i][0];
      if (exact)
        EXPECT_NEAR(moved, 0.3f, 1e-3) << "point " << i;
      else
        EXPECT_TRUE(std::fabs(moved) < 1e-3 || std::fabs(moved - 1) < 1e-3) << "point " << i << ": " << moved;
      EXPECT_NEAR(b[i][1], a[i][1], 1e-3) << "point " << i;
    }
  }
  // Two passes: the one pass again, placed by its own outline (the mean shape at 0.2 of a square four
  // rms radii wide is smaller than the outline that placed it, so the second pass shrinks it again).
  float once[95][2], twice[95][2];
  ASSERT_TRUE(run(0, true, 1, once));
  ASSERT_TRUE(run(0, true, 2, twice));
  Lineth_SetTreeCascadePlacing(true, 1);
  ASSERT_TRUE(Lineth_RunTreeCascade(&c, gray, &rotation, &crop, once));
  double apart = 0;
  for (int32_t i = 0; i < 95; ++i) {
    EXPECT_NEAR(twice[i][0], once[i][0], 1e-3) << "point " << i;
    EXPECT_NEAR(twice[i][1], once[i][1], 1e-3) << "point " << i;
    apart += std::hypot(twice[i][0] - 100, twice[i][1] - 100) / 95;
  }
  EXPECT_GT(apart, 1) << "an outline spread round its centre";
}

// A model file's rounds (one that leaves the outline as it is), then the cascade: the chain's rounds
// find it there and run it after themselves, unless it is switched off.
TEST(TreeCascade, TheChainRunsTheModelFilesCascadeAfterItsRounds) {
  std::vector<uint8_t> file = ModelWithRefiner(0, 0);
  const size_t rounds = file.size();
  const std::vector<uint8_t> cascade = OneTree(0.1f);
  file.insert(file.end(), cascade.begin(), cascade.end());
  Lineth_TreeCascade c;
  ASSERT_TRUE(Lineth_FindTreeCascade(file.data(), file.size(), &c));
  EXPECT_FALSE(Lineth_FindTreeCascade(file.data(), rounds, &c)) << "a model file without one";

  FlatSheet sheet;
  Lineth_GrayImage* gray = sheet.gray;
  const Lineth_CropRecord& crop = sheet.crop;
  const Lineth_RotationRecord& rotation = sheet.rotation;
  const float* ref = sheet.ref;
  int32_t before[95][2];
  for (int32_t i = 0; i < 95; ++i)
    before[i][0] = static_cast<int32_t>(std::lround(100 + 30 * ref[2 * i])),
    before[i][1] = static_cast<int32_t>(std::lround(100 + 30 * ref[2 * i + 1]));
  // Flat pixels: the node sends every outline to the leaf that moves nothing, so the outline is the
  // mean shape in its square, not the rounds' outline.
  for (const bool on : {true, false}) {
    Lineth_SetTreeCascadeOn(on);
    int32_t pts[95][2];
    memcpy(pts, before, sizeof(pts));
    Lineth_RefineRounds(file.data(), file.size(), gray, &rotation, &crop, pts);
    double moved = 0;
    for (int32_t i = 0; i < 95; ++i)
      moved += std::hypot(pts[i][0] - before[i][0], pts[i][1] - before[i][1]) / 95;
    if (on)
      EXPECT_GT(moved, 2) << "the mean shape at 0.2 of the square in place of the outline";
    else
      EXPECT_LT(moved, 1) << "the rounds' outline";
  }
  Lineth_SetTreeCascadeOn(true);
}

TEST(TreeCascade, SheetPointsGoThereAndBack) {
  const Lineth_CropRecord crop{-7, 33, 300, 128};
  for (const Lineth_RotationRecord& r :
       {Lineth_RotationRecord{1, 0, 64, 0, 1, 64}, Lineth_RotationRecord{0, 1, 64, -1, 0, 64},
        Lineth_RotationRecord{-1, 0, 64, 0, -1, 64}, Lineth_RotationRecord{0, -1, 64, 1, 0, 64}}) {
    float x, y, sx, sy;
    Lineth_SourceToSheetPoint(101.25f, -3.5f, &r, &crop, &x, &y);
    Lineth_SheetToSourcePoint(x, y, &r, &crop, &sx, &sy);
    EXPECT_NEAR(sx, 101.25f, 1e-3);
    EXPECT_NEAR(sy, -3.5f, 1e-3);
  }
}

}  // namespace
