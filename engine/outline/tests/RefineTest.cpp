#include "engine/outline/Refine.h"

#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/tests/RefinerFixture.h"

namespace {

// The reference shape scaled by s, turned by t radians and moved to (x, y), in whole pixels.
void PlacedShape(double s, double t, double x, double y, int32_t out[95][2]) {
  float ref[190];
  Lineth_RefineReference(ref);
  for (int32_t i = 0; i < 95; ++i) {
    const double px = ref[2 * i] * s, py = ref[2 * i + 1] * s;
    out[i][0] = static_cast<int32_t>(std::lround(std::cos(t) * px - std::sin(t) * py + x));
    out[i][1] = static_cast<int32_t>(std::lround(std::sin(t) * px + std::cos(t) * py + y));
  }
}

struct Gray {
  std::vector<uint8_t> block;
  Lineth_GrayImage* image;
  Gray(int32_t w, int32_t h) : block(Lineth_GrayImageSize(w, h)) {
    image = Lineth_GrayImageInit(block.data(), w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) image->rows[y][x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
  }
};

TEST(Refine, FindsWholeSectionsRoundByRound) {
  std::vector<uint8_t> file = ModelWithRefiner(0, 0);
  Lineth_Refiner r;
  EXPECT_EQ(file.size(), LINETH_MODEL_FILE_BYTES + Lineth_RefinerBytes());
  EXPECT_TRUE(Lineth_FindRefiner(file.data(), file.size(), 0, &r));
  // A model file without the section, one cut short, a wrong magic or shape.
  EXPECT_FALSE(Lineth_FindRefiner(file.data(), LINETH_MODEL_FILE_BYTES, 0, &r));
  EXPECT_FALSE(Lineth_FindRefiner(file.data(), file.size() - 1, 0, &r));
  // Rounds follow one another: a second section is round 1, and there is no round 2.
  std::vector<uint8_t> two = file;
  two.insert(two.end(), file.begin() + LINETH_MODEL_FILE_BYTES, file.end());
  EXPECT_TRUE(Lineth_FindRefiner(two.data(), two.size(), 1, &r));
  EXPECT_FALSE(Lineth_FindRefiner(two.data(), two.size(), 2, &r));
  EXPECT_FALSE(Lineth_FindRefiner(file.data(), file.size(), 1, &r));
  EXPECT_FALSE(Lineth_FindRefiner(file.data(), file.size(), -1, &r));
  std::vector<uint8_t> bad = file;
  bad[LINETH_MODEL_FILE_BYTES + 3] = '2';
  EXPECT_FALSE(Lineth_FindRefiner(bad.data(), bad.size(), 0, &r));
  bad = file;
  bad[LINETH_MODEL_FILE_BYTES + 8] = 189;
  EXPECT_FALSE(Lineth_FindRefiner(bad.data(), bad.size(), 0, &r));
}

TEST(Refine, NonFiniteWeightsLeaveTheOutlineAsItWas) {
  std::vector<uint8_t> file = ModelWithRefiner(0, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  memcpy(&file[file.size() - 4], &nan, 4);  // the last point's y bias
  Lineth_Refiner r;
  ASSERT_TRUE(Lineth_FindRefiner(file.data(), file.size(), 0, &r));
  Gray gray(200, 200);
  const Lineth_RotationRecord rotation{1, 0, 100, 0, 1, 100};
  const Lineth_CropRecord crop{0, 0, 200, 200};
  int32_t pts[95][2], before[95][2];
  PlacedShape(40, 0.2, 100, 100, pts);
  memcpy(before, pts, sizeof(pts));
  EXPECT_FALSE(Lineth_RefineOutline(&r, gray.image, &rotation, &crop, pts));
  EXPECT_EQ(memcmp(pts, before, sizeof(pts)), 0);
}

TEST(Refine, CorrectionFollowsTheFaceFrame) {
  // A bias of 0.1 along the frame's x moves every point by 0.1 of the face's scale along the face's
  // own x axis, whatever its size, turn and place; no correction leaves the outline as it is.
  Gray gray(400, 400);
  const Lineth_RotationRecord rotation{1, 0, 200, 0, 1, 200};
  const Lineth_CropRecord crop{0, 0, 400, 400};
  for (const float bias : {0.0f, 0.1f}) {
    std::vector<uint8_t> file = ModelWithRefiner(bias, 0);
    Lineth_Refiner r;
    ASSERT_TRUE(Lineth_FindRefiner(file.data(), file.size(), 0, &r));
    const struct {
      double scale, turn, x, y;
    } cases[] = {{60, 0, 200, 200}, {120, 0.5, 180, 210}, {90, -1.2, 220, 190}};
    for (const auto& c : cases) {
      int32_t pts[95][2], before[95][2];
      PlacedShape(c.scale, c.turn, c.x, c.y, pts);
      memcpy(before, pts, sizeof(pts));
      ASSERT_TRUE(Lineth_RefineOutline(&r, gray.image, &rotation, &crop, pts));
      double mx = 0, my = 0;
      for (int32_t i = 0; i < 95; ++i) mx += pts[i][0] - before[i][0], my += pts[i][1] - before[i][1];
      EXPECT_NEAR(mx / 95, bias * c.scale * std::cos(c.turn), 0.6) << c.scale;
      EXPECT_NEAR(my / 95, bias * c.scale * std::sin(c.turn), 0.6) << c.scale;
    }
  }
}

TEST(Refine, RefusesDegenerateInput) {
  Gray gray(64, 64);
  const Lineth_RotationRecord rotation{1, 0, 32, 0, 1, 32};
  const Lineth_CropRecord crop{0, 0, 64, 64};
  std::vector<uint8_t> file = ModelWithRefiner(0.1f, 0);
  Lineth_Refiner r;
  ASSERT_TRUE(Lineth_FindRefiner(file.data(), file.size(), 0, &r));
  int32_t same[95][2];
  for (auto& p : same) p[0] = 10, p[1] = 12;
  EXPECT_FALSE(Lineth_RefineOutline(&r, gray.image, &rotation, &crop, same));
  EXPECT_EQ(same[40][0], 10);
  const Lineth_CropRecord empty{0, 0, 0, 64};
  int32_t pts[95][2];
  PlacedShape(20, 0, 32, 32, pts);
  EXPECT_FALSE(Lineth_RefineOutline(&r, gray.image, &rotation, &empty, pts));
  EXPECT_FALSE(Lineth_RefineOutline(&r, nullptr, &rotation, &crop, pts));
}

// Rounds that each move the outline by a fraction of a pixel: carried unrounded from one round to
// the next they add up (rounded once, after the last), rounded after each they are lost.
TEST(Refine, RoundsCarryTheirPointsUnroundedUnlessSetOtherwise) {
  Gray gray(400, 400);
  const Lineth_RotationRecord rotation{1, 0, 200, 0, 1, 200};
  const Lineth_CropRecord crop{0, 0, 400, 400};
  // 0.3 of a pixel along x a round, on a face of scale 60.
  const std::vector<uint8_t> one = ModelWithRefiner(0.3f / 60, 0);
  std::vector<uint8_t> file = one;
  for (int32_t k = 1; k < 3; ++k) file.insert(file.end(), one.begin() + LINETH_MODEL_FILE_BYTES, one.end());
  Lineth_Refiner r;
  ASSERT_TRUE(Lineth_FindRefiner(file.data(), file.size(), 2, &r));
  const struct {
    bool exact;
    double shift;  // the mean move along x, pixels
  } cases[] = {{true, 1.0}, {false, 0.0}};
  for (const auto& c : cases) {
    Lineth_SetRefineExact(c.exact);
    int32_t pts[95][2], before[95][2];
    PlacedShape(60, 0, 200, 200, pts);
    memcpy(before, pts, sizeof(pts));
    Lineth_RefineRounds(file.data(), file.size(), gray.image, &rotation, &crop, pts);
    double mx = 0, my = 0;
    for (int32_t i = 0; i < 95; ++i) mx += pts[i][0] - before[i][0], my += pts[i][1] - before[i][1];
    EXPECT_NEAR(mx / 95, c.shift, 0.05) << c.exact;
    EXPECT_NEAR(my / 95, 0, 0.05) << c.exact;
  }
  Lineth_SetRefineExact(true);
}

TEST(Refine, SettingSwitchesItOff) {
  EXPECT_TRUE(Lineth_RefinementOn());
  Lineth_SetRefinement(false);
  EXPECT_FALSE(Lineth_RefinementOn());
  Lineth_SetRefinement(true);
  EXPECT_TRUE(Lineth_RefinementOn());
}

}  // namespace
