#include "engine/outline/OutlineFit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/outline/OutlineModelGen.h"
#include "engine/outline/Refine.h"

namespace {

// A 400 x 400 packed sheet with a face-like pattern: a bright oval, dark eyes and mouth.
struct TestSheet {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(400 * 400 * 2);
  Lineth_SheetImage sheet{LINETH_FMT_YUYV, nullptr, 400, 400, 800};
  Lineth_FaceBox face{100, 100, 200, 200};
  TestSheet() {
    sheet.pixels = pixels.data();
    for (int32_t y = 0; y < 400; ++y)
      for (int32_t x = 0; x < 400; ++x) {
        const double dx = (x - 200) / 110.0, dy = (y - 215) / 140.0;
        int32_t v = dx * dx + dy * dy < 1 ? 170 : 60;
        auto dark = [&](int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
          const double ex = (x - cx) / static_cast<double>(rx), ey = (y - cy) / static_cast<double>(ry);
          return ex * ex + ey * ey < 1;
        };
        if (dark(160, 170, 18, 8) || dark(240, 170, 18, 8)) v = 40;
        if (dark(200, 275, 35, 10)) v = 90;
        v += (x * 7 + y * 3) % 9;
        pixels[static_cast<size_t>(y) * 800 + 2 * x] = static_cast<uint8_t>(v);
        pixels[static_cast<size_t>(y) * 800 + 2 * x + 1] = 128;
      }
  }
};

Lineth_SheetKeys FaceKeys() {
  Lineth_SheetKeys k{0,
                     {{140, 170},
                      {130, 148},
                      {182, 146},
                      {180, 171},
                      {220, 171},
                      {218, 146},
                      {270, 148},
                      {260, 170},
                      {165, 275},
                      {200, 266},
                      {235, 275},
                      {200, 286},
                      {95, 230},
                      {305, 230},
                      {200, 350},
                      {200, 230}}};
  return k;
}

const std::vector<uint8_t>& ModelFile() {
  static const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  return file;
}

const Lineth_RotationRecord kUpright{1, 0, 200, 0, 1, 200};
const Lineth_CropRecord kCrop{50, 30, 200, 400};  // sheet point (u, v) -> (u / 2 + 50, v / 2 + 30)

TEST(OutlineFit, ChainPlacesEveryPointAndIsRepeatable) {
  TestSheet t;
  const Lineth_SheetKeys keys = FaceKeys();
  int32_t a[95][2], b[95][2];
  ASSERT_EQ(Lineth_FitOutline(nullptr, ModelFile().data(), ModelFile().size(), &t.sheet, &t.face, &kUpright,
                              &kCrop, &keys, a),
            LINETH_OK);
  ASSERT_EQ(Lineth_FitOutline(nullptr, ModelFile().data(), ModelFile().size(), &t.sheet, &t.face, &kUpright,
                              &kCrop, &keys, b),
            LINETH_OK);
  EXPECT_EQ(0, memcmp(a, b, sizeof(a)));
  // With untrained models the points are not meaningful, but they stay on the face's part of the source.
  for (int32_t i = 0; i < 95; ++i) {
    EXPECT_GT(a[i][0], 50 + 20) << i;
    EXPECT_LT(a[i][0], 50 + 180) << i;
    EXPECT_GT(a[i][1], 30 + 20) << i;
    EXPECT_LT(a[i][1], 30 + 200) << i;
  }
}

// A refinement section (Refine.h) under `magic` whose weights are zero and whose bias moves every
// point by dy in the normalised frame (0: the points stay).
std::vector<uint8_t> Section(const char* magic, float dy) {
  std::vector<float> f(190 + LINETH_REFINE_INPUTS + 190 * LINETH_REFINE_INPUTS + 190, 0.0f);
  Lineth_RefineReference(f.data());
  for (int32_t i = 0; i < 95; ++i) f[f.size() - 190 + 2 * i + 1] = dy;
  std::vector<uint8_t> bytes(12 + f.size() * sizeof(float), 0);
  memcpy(bytes.data(), magic, 4);
  bytes[4] = LINETH_REFINE_INPUTS & 0xFF;
  bytes[5] = LINETH_REFINE_INPUTS >> 8;
  bytes[8] = LINETH_REFINE_OUTPUTS;
  memcpy(bytes.data() + 12, f.data(), f.size() * sizeof(float));
  return bytes;
}

TEST(OutlineFit, LidRoundIsOffUnlessSwitchedOnAndThenMovesOnlyTheEyePoints) {
  TestSheet t;
  const Lineth_SheetKeys keys = FaceKeys();
  std::vector<uint8_t> rounds = ModelFile();
  const std::vector<uint8_t> still = Section("LRF1", 0), lids = Section("LLD1", 0.2f);
  rounds.insert(rounds.end(), still.begin(), still.end());
  std::vector<uint8_t> withLids = rounds;
  withLids.insert(withLids.end(), lids.begin(), lids.end());
  Lineth_Refiner r;
  ASSERT_TRUE(Lineth_FindLidRefiner(withLids.data(), withLids.size(), &r));
  EXPECT_FALSE(Lineth_FindLidRefiner(rounds.data(), rounds.size(), &r));
  EXPECT_FALSE(Lineth_FindRefiner(withLids.data(), withLids.size(), 1, &r));  // not taken for a round
  auto fit = [&](const std::vector<uint8_t>& file, int32_t out[95][2]) {
    ASSERT_EQ(Lineth_FitOutline(nullptr, file.data(), file.size(), &t.sheet, &t.face, &kUpright, &kCrop,
                                &keys, out),
              LINETH_OK);
  };
  int32_t before[95][2], after[95][2], off[95][2];
  fit(withLids, off);  // off by default
  Lineth_SetLidRefinement(true);
  fit(rounds, before);
  fit(withLids, after);
  Lineth_SetLidRefinement(false);
  EXPECT_EQ(0, memcmp(before, off, sizeof(before)));
  for (int32_t i = 0; i < 95; ++i) {
    if (i >= LINETH_LID_FIRST && i < LINETH_LID_FIRST + LINETH_LID_POINTS) {
      EXPECT_GT(after[i][1], before[i][1] + 1) << i;  // down, as the frame is about upright
      EXPECT_NEAR(after[i][0], before[i][0], 2) << i;
    } else {
      EXPECT_EQ(after[i][0], before[i][0]) << i;
      EXPECT_EQ(after[i][1], before[i][1]) << i;
    }
  }
}

TEST(OutlineFit, SnappedBoxesHoldStillUnderSmallMovesAndStayNearTheBox) {
  struct Case {
    int32_t box[4];
  } cases[] = {{{100, 100, 300, 300}}, {{37, 411, 121, 495}}, {{0, 0, 640, 640}}, {{1003, 517, 1391, 905}}};
  // Sides to powers of 1.25 and the centre to 8 % of the snapped side; then the centre alone, the box
  // keeping its own sides.
  for (const bool sides : {true, false}) {
    Lineth_SetBoxSnap(1.25f, 0.08f, sides);
    for (const Case& c : cases) {
      int32_t snapped[4];
      memcpy(snapped, c.box, sizeof(snapped));
      Lineth_SnapBox(snapped);
      const int32_t w = c.box[2] - c.box[0], sw = snapped[2] - snapped[0];
      if (sides) {
        EXPECT_EQ(sw, snapped[3] - snapped[1]);
        // Within half a step of the box: the side within a factor of sqrt(1.25).
        EXPECT_LE(std::abs(std::log(static_cast<double>(sw) / w)), 0.5 * std::log(1.25) + 0.01) << c.box[0];
      } else {
        EXPECT_EQ(sw, w) << c.box[0];
        EXPECT_EQ(snapped[3] - snapped[1], c.box[3] - c.box[1]) << c.box[0];
      }
      // The centre within half a step (4 % of a side snapped up by at most sqrt(1.25)) and a pixel.
      EXPECT_LE(std::abs((snapped[0] + snapped[2]) - (c.box[0] + c.box[2])), 0.08 * 1.12 * w + 2)
          << c.box[0] << " " << sides;
      // Snapping a snapped box changes nothing.
      int32_t again[4];
      memcpy(again, snapped, sizeof(again));
      Lineth_SnapBox(again);
      EXPECT_EQ(0, memcmp(again, snapped, sizeof(again))) << c.box[0] << " " << sides;
    }
    // A box on a grid line moves with a 2-pixel move; most others hold still: count over a sweep.
    int32_t still = 0, moves = 0;
    for (int32_t x = 200; x < 400; ++x) {
      int32_t a[4] = {x, 300, x + 200, 500}, b[4] = {x + 2, 300, x + 202, 500};
      Lineth_SnapBox(a);
      Lineth_SnapBox(b);
      ++moves;
      still += memcmp(a, b, sizeof(a)) == 0;
    }
    EXPECT_GT(still, moves * 3 / 4) << sides;
  }
  // With the centre alone, a 10 % scale about the centre that keeps the snapped side (200 and 220
  // both snap to 212) keeps the centre: the grid's step does not follow the box's own width.
  int32_t sameCentre = 0, scales = 0;
  for (int32_t x = 200; x < 400; ++x) {
    int32_t a[4] = {x, 300, x + 200, 500}, b[4] = {x - 10, 290, x + 210, 510};
    Lineth_SnapBox(a);
    Lineth_SnapBox(b);
    ++scales;
    sameCentre += a[0] + a[2] == b[0] + b[2] && a[1] + a[3] == b[1] + b[3];
  }
  EXPECT_EQ(sameCentre, scales);
  // With a least side, boxes under it (in width or height) are cut as given, the others snapped as
  // without it.
  int32_t large[4] = {1003, 517, 1391, 905}, largeGated[4] = {1003, 517, 1391, 905};
  Lineth_SnapBox(large);
  Lineth_SetBoxSnap(1.25f, 0.08f, false, 120);
  Lineth_SnapBox(largeGated);
  EXPECT_EQ(0, memcmp(large, largeGated, sizeof(large)));
  for (const auto& b :
       {std::array<int32_t, 4>{37, 411, 121, 495}, std::array<int32_t, 4>{200, 300, 500, 419}}) {
    int32_t gated[4] = {b[0], b[1], b[2], b[3]};
    Lineth_SnapBox(gated);
    EXPECT_TRUE(gated[0] == b[0] && gated[1] == b[1] && gated[2] == b[2] && gated[3] == b[3]) << b[2] - b[0];
  }
  // Off (the default): the box as given.
  Lineth_SetBoxSnap(0, 0);
  int32_t given[4] = {37, 411, 121, 495};
  Lineth_SnapBox(given);
  EXPECT_EQ(given[0], 37);
  EXPECT_EQ(given[3], 495);
}

TEST(OutlineFit, ChainFailuresLeaveTheOutline) {
  TestSheet t;
  Lineth_SheetKeys keys = FaceKeys();
  int32_t pts[95][2];
  memset(pts, 0x11, sizeof(pts));
  const std::vector<uint8_t>& file = ModelFile();
  EXPECT_EQ(Lineth_FitOutline(nullptr, file.data(), file.size() - 64, &t.sheet, &t.face, &kUpright, &kCrop,
                              &keys, pts),
            LINETH_ERR_CONVERT);
  keys.result = 6;  // the locator was stopped: its code comes back unchanged
  EXPECT_EQ(
      Lineth_FitOutline(nullptr, file.data(), file.size(), &t.sheet, &t.face, &kUpright, &kCrop, &keys, pts),
      6);
  keys.result = 0;
  // Without the caller's key points the locator finds them on the sheet and the chain runs on.
  int32_t located[95][2];
  EXPECT_EQ(Lineth_FitOutline(nullptr, file.data(), file.size(), &t.sheet, &t.face, &kUpright, &kCrop,
                              nullptr, located),
            LINETH_OK);
  Lineth_SheetImage planar = t.sheet;
  planar.format = KVX_FMT_I420;
  EXPECT_EQ(
      Lineth_FitOutline(nullptr, file.data(), file.size(), &planar, &t.face, &kUpright, &kCrop, &keys, pts),
      LINETH_ERR_CONVERT);
  for (int32_t i = 0; i < 95; ++i) ASSERT_EQ(pts[i][0], 0x11111111);
}

TEST(OutlineFit, StagesCheckTheirArguments) {
  TestSheet t;
  int32_t pts[95][2] = {};
  Lineth_StageModel* m2 = Lineth_LoadStage2(nullptr, nullptr, 0);
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(Lineth_FitStage2(nullptr, nullptr, &t.sheet, &t.face, pts, nullptr, 1, 1), LINETH_ERR_MISSING);
  EXPECT_EQ(Lineth_FitStage2(m2, nullptr, nullptr, &t.face, pts, nullptr, 1, 1), LINETH_ERR_MISSING);
  EXPECT_EQ(Lineth_FitStage2(m2, nullptr, &t.sheet, nullptr, pts, nullptr, 1, 1), LINETH_ERR_MISSING);
  EXPECT_EQ(Lineth_FitStage2(m2, nullptr, &t.sheet, &t.face, nullptr, nullptr, 1, 1), LINETH_ERR_MISSING);
  Lineth_FreeStage2(&m2, nullptr);
}

// Eye points as stage 1 would leave them, from the key points of the test face.
void EyePoints(int32_t pts[95][2]) {
  Lineth_StartShapeRecord r;
  const Lineth_SheetKeys keys = FaceKeys();
  const Lineth_FaceBox box{100, 100, 200, 200};
  Lineth_BuildStartShape(&r, &box, keys.point);
  memcpy(pts, r.points, sizeof(r.points));
}

TEST(OutlineFit, ModeZeroChangesNothingButStageFiveStillMapsBack) {
  TestSheet t;
  const std::vector<uint8_t>& file = ModelFile();
  int32_t pts[95][2], before[95][2];
  EyePoints(pts);
  memcpy(before, pts, sizeof(pts));
  for (int32_t stage : {2, 3, 4}) {
    Lineth_StageModel* m = stage == 2   ? Lineth_LoadStage2(nullptr, file.data(), file.size())
                           : stage == 3 ? Lineth_LoadStage3(nullptr, file.data(), file.size())
                                        : Lineth_LoadStage4(nullptr, file.data(), file.size());
    const int32_t r = stage == 2   ? Lineth_FitStage2(m, nullptr, &t.sheet, &t.face, pts, nullptr, 1, 0)
                      : stage == 3 ? Lineth_FitStage3(m, nullptr, &t.sheet, &t.face, pts, nullptr, 1, 0)
                                   : Lineth_FitStage4(m, nullptr, &t.sheet, &t.face, pts, nullptr, 1, 0);
    EXPECT_EQ(r, LINETH_OK);
    Lineth_FreeStage(stage, &m, nullptr);
  }
  EXPECT_EQ(0, memcmp(pts, before, sizeof(pts)));
  // Stage 5 in mode 0: only the mapping, here through a quarter turn about (200, 200) and the crop.
  Lineth_StageModel* m5 = Lineth_LoadStage5(nullptr, file.data(), file.size());
  const Lineth_RotationRecord quarter{0, 1, 200, -1, 0, 200};
  ASSERT_EQ(Lineth_FitStage5(m5, nullptr, &t.sheet, &t.face, pts, nullptr, 1, 0, &quarter, &kCrop),
            LINETH_OK);
  for (int32_t i = 0; i < 95; ++i) {
    const int32_t ux = (before[i][1] - 200) + 200, uy = -(before[i][0] - 200) + 200;
    ASSERT_EQ(pts[i][0], ux * 200 / 400 + 50) << i;
    ASSERT_EQ(pts[i][1], uy * 200 / 400 + 30) << i;
  }
  Lineth_FreeStage5(&m5, nullptr);
}

// Overwrites every score of a stage-2 model's level-0 classifiers.
void SetScores(Lineth_StageModel* m, int16_t value) {
  for (int32_t p = 0; p < 24; ++p) {
    Lineth_PointClassifier* c = m->s2.classifier[0][p];
    for (int32_t k = 0; k < c->learnerCount; ++k)
      for (int32_t b = 0; b < c->binCount; ++b) const_cast<int16_t*>(c->learners[k]->scores)[b] = value;
  }
}

TEST(OutlineFit, StageTwoMovesOnlyOnPositiveScoresToTheFirstBestWindow) {
  TestSheet t;
  Lineth_StageModel* m = Lineth_LoadStage2(nullptr, nullptr, 0);
  ASSERT_NE(m, nullptr);
  Lineth_SearchParams params = *m->s2.params;
  params.firstLevel = params.lastLevel = 0;
  params.constrain = 0;
  int32_t pts[95][2], before[95][2];
  EyePoints(pts);
  memcpy(before, pts, sizeof(pts));
  // No candidate above 0: every point keeps its place.
  SetScores(m, -1);
  ASSERT_EQ(Lineth_FitStage2(m, nullptr, &t.sheet, &t.face, pts, &params, 1, 1), LINETH_OK);
  EXPECT_EQ(0, memcmp(pts, before, sizeof(pts)));
  // Every candidate equal and above 0: the first in scan order wins, the window's top-left corner
  // (max(0, cx - 10), max(0, cy - 10)), and the point lands 5 and 5.5 pixels into it.
  SetScores(m, 1);
  Lineth_PointSet* cur = Lineth_PointSetCreate(nullptr, 24);
  Lineth_PointSet* frame = Lineth_PointSetCreate(nullptr, 24);
  for (int32_t i = 0; i < 24; ++i)
    cur->points[i] = {static_cast<float>(pts[39 + i][0]), static_cast<float>(pts[39 + i][1])};
  Lineth_Similarity T;
  Lineth_ToModelFrame(cur, m->s2.levelMean->sets[0], nullptr, nullptr, frame, &T);
  for (int32_t i = 0; i < 24; ++i) {
    const int32_t cx = static_cast<int32_t>(frame->points[i].x + 0.5),
                  cy = static_cast<int32_t>(frame->points[i].y + 0.5);
    frame->points[i] = {static_cast<float>(std::max(0, cx - 10)) + 5.0f,
                        static_cast<float>(std::max(0, cy - 10)) + 5.5f};
  }
  Lineth_ApplySimilarity(frame, cur, &T);
  ASSERT_EQ(Lineth_FitStage2(m, nullptr, &t.sheet, &t.face, pts, &params, 1, 1), LINETH_OK);
  for (int32_t i = 0; i < 24; ++i) {
    EXPECT_EQ(pts[39 + i][0], Lineth_RoundCoordinate(cur->points[i].x)) << i;
    EXPECT_EQ(pts[39 + i][1], Lineth_RoundCoordinate(cur->points[i].y)) << i;
  }
  Lineth_PointSetFree(nullptr, &cur);
  Lineth_PointSetFree(nullptr, &frame);
  Lineth_FreeStage2(&m, nullptr);
}

TEST(OutlineFit, ConsensusKeepsAPointWhoseWindowIsEmpty) {
  // One eye point far outside the level image: its window is cut to nothing and, with only the
  // filled candidate entries clustered, it stays where it is.
  TestSheet t;
  const std::vector<uint8_t>& file = ModelFile();
  Lineth_StageModel* m = Lineth_LoadStage3(nullptr, file.data(), file.size());
  ASSERT_NE(m, nullptr);
  Lineth_SearchParams params = *m->s3.params;
  params.firstLevel = params.lastLevel = 0;
  params.constrain = 0;
  memset(params.enable3, 0, sizeof(params.enable3));
  params.enable3[0][0] = 1;
  int32_t pts[95][2];
  EyePoints(pts);
  pts[39][0] = -3000;
  pts[39][1] = -3000;
  ASSERT_EQ(Lineth_FitStage3(m, nullptr, &t.sheet, &t.face, pts, &params, 1, 1), LINETH_OK);
  // Within the float round trip into the level frame and back.
  EXPECT_NEAR(pts[39][0], -3000, 1);
  EXPECT_NEAR(pts[39][1], -3000, 1);
  Lineth_FreeStage3(&m, nullptr);
}

TEST(OutlineFit, WorkBuffersThatCannotBeTakenAreReported) {
  // The models come from the heap; the fits get a manager that holds the sheet's gray image and
  // little more, so stage 1's start-shape record and stage 5's mouth-check images fail.
  TestSheet t;
  const std::vector<uint8_t>& file = ModelFile();
  const size_t gray = Lineth_GrayImageSize(400, 400);
  std::vector<uint8_t> arena(gray + 600);
  const Lineth_SheetKeys keys = FaceKeys();
  int32_t pts[95][2], before[95][2];
  EyePoints(pts);
  memcpy(before, pts, sizeof(pts));
  Lineth_StageModel* m1 = Lineth_LoadStage1(nullptr, file.data(), file.size());
  MemMgr* mgr = MemMgrCreate(arena.data(), static_cast<int32_t>(arena.size()));
  EXPECT_EQ(Lineth_FitStage1(m1, mgr, &t.sheet, &t.face, pts, nullptr, 1, 1, &keys), LINETH_ERR_NO_MEMORY);
  Lineth_FreeStage1(&m1, nullptr);
  Lineth_StageModel* m5 = Lineth_LoadStage5(nullptr, file.data(), file.size());
  mgr = MemMgrCreate(arena.data(), static_cast<int32_t>(arena.size()));
  EXPECT_EQ(Lineth_FitStage5(m5, mgr, &t.sheet, &t.face, pts, nullptr, 1, 1, &kUpright, &kCrop),
            LINETH_ERR_NO_MEMORY);
  Lineth_FreeStage5(&m5, nullptr);
  EXPECT_EQ(0, memcmp(pts, before, sizeof(pts)));
  // Without room for the gray image itself: 2 as well.
  std::vector<uint8_t> small(4096);
  Lineth_StageModel* m2 = Lineth_LoadStage2(nullptr, nullptr, 0);
  mgr = MemMgrCreate(small.data(), static_cast<int32_t>(small.size()));
  EXPECT_EQ(Lineth_FitStage2(m2, mgr, &t.sheet, &t.face, pts, nullptr, 1, 1), LINETH_ERR_NO_MEMORY);
  Lineth_FreeStage2(&m2, nullptr);
}

TEST(OutlineFit, SearchWindowsAreCutToTheLevelImage) {
  struct Case {
    float position;
    int32_t K, h, last, first, end;
  } cases[] = {
      {100.4f, 5, 5, 190, 90, 100},  // (int)(100.4 + 0.5) = 100: corners 90..100, centres 95..105
      {100.5f, 5, 5, 190, 91, 101},
      {3.0f, 6, 4, 42, 0, 5},         // cut at the left edge
      {48.0f, 6, 4, 42, 38, 42},      // cut at the right edge
      {-500.0f, 5, 5, 190, 0, -499},  // far outside: empty
      {3e9f, 5, 5, 190, 2147483637, 190},
      {std::nanf(""), 5, 5, 190, 0, 0},  // no position: the corner window, never beyond it
  };
  for (const Case& c : cases) {
    int32_t first, end;
    Lineth_SearchRange(c.position, c.K, c.h, c.last, &first, &end);
    EXPECT_EQ(first, c.first) << c.position;
    EXPECT_EQ(end, c.end) << c.position;
  }
}

TEST(LipRefine, SearchBoxesAndTheOpenMouthRule) {
  // Item 13 after item 17 was found at r = (40, 60) on level 1 (100 pixels): x 32..48, y 52..60.
  int32_t linked[4], box[4];
  Lineth_LinkedLipBox(40, 60, 1, linked);
  Lineth_LipSearchBox(linked, 13, 0, 0, 100, box);
  EXPECT_EQ(box[0], 32);
  EXPECT_EQ(box[1], 48);
  EXPECT_EQ(box[2], 52);
  EXPECT_EQ(box[3], 60);
  // At level 0 the linked box reaches 12 above the found corner.
  Lineth_LinkedLipBox(40, 60, 0, linked);
  EXPECT_EQ(linked[2], 48);
  // Own boxes: 16 up and left of the frame point, cut to the image; item 13 from 12 above to 4 below.
  const int32_t none[4] = {0, 0, 0, 0};
  Lineth_LipSearchBox(none, 5, 10.7f, 90.2f, 100, box);
  EXPECT_EQ(box[0], 0);
  EXPECT_EQ(box[1], 10);
  EXPECT_EQ(box[2], 74);
  EXPECT_EQ(box[3], 83);
  Lineth_LipSearchBox(none, 13, 50.0f, 50.0f, 100, box);
  EXPECT_EQ(box[2], 38);
  EXPECT_EQ(box[3], 54);
  // A depth exactly width / 2.5 counts as closed.
  std::vector<Lineth_Point2f> a(20, Lineth_Point2f{0, 0});
  Lineth_PointSet A{20, a.data()};
  a[0] = {100, 50};
  a[6] = {150, 50};
  a[17] = {125, 70};  // depth 20, width 50
  EXPECT_TRUE(Lineth_LipsClosed(&A));
  a[17].y = 70.01f;
  EXPECT_FALSE(Lineth_LipsClosed(&A));
}

}  // namespace
