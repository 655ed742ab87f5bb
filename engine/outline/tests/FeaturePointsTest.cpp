// Nose and mouth search, mouth corners, eye corners, brows and lips on drawn gray crops. Cascades come
// from the generator of valid (untrained) blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/outline/CascadeBlobGen.h"
#include "engine/outline/EyeCorners.h"
#include "engine/outline/MouthCorners.h"
#include "engine/outline/NoseMouth.h"
#include "engine/outline/tests/OutlineTestUtil.h"

namespace {

Lineth_LocatorPoints Eyes(int32_t x0, int32_t y0, int32_t x7, int32_t y7) {
  Lineth_LocatorPoints p{};
  p.p[LP_EYE_A_OUTER] = {x0, y0};
  p.p[LP_EYE_B_OUTER] = {x7, y7};
  return p;
}

struct Models {
  explicit Models(BlobBehaviour b) {
    FeatureBlobSpec n = NoseBlobLayout(), m = MouthBlobLayout();
    n.behaviour = m.behaviour = b;
    nose = MakeFeatureCascadeBlob(n);
    mouth = MakeFeatureCascadeBlob(m);
    eye = MakeEyeCascadeBlob(EyeBlobLayout());
    set = LocatorModels{nose.data(), nose.size(), mouth.data(), mouth.size(), eye.data(), eye.size()};
  }
  std::vector<uint8_t> nose, mouth, eye;
  LocatorModels set;
};

int32_t StopAt(int32_t percent, int32_t, void* user) {
  return percent == *static_cast<int32_t*>(user) ? 1 : 0;
}

}  // namespace

TEST(NoseSearch, RegionOfLevelEyes) {
  const Lineth_LocatorPoints p = Eyes(150, 150, 250, 150);
  int32_t region[4];
  ASSERT_TRUE(Lineth_NoseRegion(p, 400, 400, region));
  EXPECT_EQ(region[0], 150);
  EXPECT_EQ(region[2], 250);
  EXPECT_EQ(region[1], 170);
  EXPECT_EQ(region[3], 260);
  ASSERT_TRUE(Lineth_NoseRegion(p, 220, 240, region));  // clamped to G
  EXPECT_EQ(region[2], 219);
  EXPECT_EQ(region[3], 239);
  OutlineManager m(1 << 20);
  GrayImage g(400, 400, 90);
  FlatStorage* st = FlatStorageCreate(1 << 18, m.mgr, true);
  SearchImage si{};
  ASSERT_TRUE(Lineth_NoseRegion(p, 400, 400, region));
  ASSERT_TRUE(Lineth_SearchImage(m.mgr, &g.header, region, NOSE_SEARCH_WIDTH, st, &si));
  EXPECT_EQ(si.image->width, 36);
  EXPECT_DOUBLE_EQ(si.q, 101 / 36.0);
  StorageFree(&st);
}

TEST(NoseSearch, EstimateFromTheEyesWhenNothingIsFound) {
  OutlineManager m(8 << 20);
  GrayImage g(300, 360);
  g.Noise(3);
  FeatureBlobSpec spec = NoseBlobLayout();
  spec.behaviour = BlobBehaviour::RejectAt;
  spec.rejectStage = 0;
  const std::vector<uint8_t> blob = MakeFeatureCascadeBlob(spec);
  FeatureCascade* c = FeatureCascadeLoad(m.mgr, blob.data(), blob.size());
  ASSERT_NE(c, nullptr);
  Lineth_LocatorPoints p = Eyes(100, 100, 200, 100);
  int32_t rc = 0;
  EXPECT_EQ(Lineth_FindNose(m.mgr, c, &g.header, &p, &rc), 0);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(p.p[LP_NOSE].x, 150);
  EXPECT_EQ(p.p[LP_NOSE].y, 180);
  EXPECT_EQ(p.p[LP_NOSE_A].x, 140);
  EXPECT_EQ(p.p[LP_NOSE_B].x, 160);
  EXPECT_EQ(p.p[LP_NOSE_A].y, 180);
  // A cascade that passes everything places the nose from its best box, inside the region.
  spec.behaviour = BlobBehaviour::PassAll;
  const std::vector<uint8_t> pass = MakeFeatureCascadeBlob(spec);
  FeatureCascade* all = FeatureCascadeLoad(m.mgr, pass.data(), pass.size());
  Lineth_LocatorPoints q = Eyes(100, 100, 200, 100);
  EXPECT_GT(Lineth_FindNose(m.mgr, all, &g.header, &q, &rc), 0);
  EXPECT_GE(q.p[LP_NOSE].y, 120);
  EXPECT_LE(q.p[LP_NOSE].y, 210);
  EXPECT_LT(q.p[LP_NOSE_A].x, q.p[LP_NOSE_B].x);
  FeatureCascadeRelease(&c, m.mgr);
  FeatureCascadeRelease(&all, m.mgr);
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(NoseSearch, FindNoseAndMouthCodes) {
  Models models(BlobBehaviour::RejectAt);
  GrayImage g(200, 240);
  g.Noise(5);
  OutlineManager m(16 << 20);
  Lineth_LocatorPoints p = Eyes(60, 80, 140, 80);
  int32_t stop = 63;
  EXPECT_EQ(Lineth_FindNoseAndMouth(m.mgr, models.set, &g.header, &p, 40, StopAt, &stop, 85), LINETH_STOPPED);
  EXPECT_EQ(p.p[LP_NOSE].x, 0);  // nothing placed
  EXPECT_EQ(Lineth_FindNoseAndMouth(m.mgr, models.set, &g.header, &p, 40, nullptr, nullptr, 85), LINETH_OK);
  EXPECT_EQ(m.InUse(), 0u);
  OutlineManager tiny(40000);  // no room for a cascade
  Lineth_LocatorPoints q = Eyes(60, 80, 140, 80);
  EXPECT_EQ(Lineth_FindNoseAndMouth(tiny.mgr, models.set, &g.header, &q, 40, nullptr, nullptr, 85),
            LINETH_LOCATOR_NO_MEMORY);
}

// The mouth search's guard takes the cascade's best candidate only where a mouth can be: far enough
// below the nose point and near enough the eyes' mid-line; else the search finds no mouth and leaves
// the mouth centre alone. The same candidate (the search region does not depend on the nose, nor on
// where the eyes sit across) is taken or refused as the guard and the frame change.
TEST(NoseSearch, MouthGuardRefusesACandidateWhereNoMouthCanBe) {
  OutlineManager m(8 << 20);
  GrayImage g(300, 360);
  g.Noise(3);
  FeatureBlobSpec spec = MouthBlobLayout();
  spec.behaviour = BlobBehaviour::PassAll;
  const std::vector<uint8_t> blob = MakeFeatureCascadeBlob(spec);
  FeatureCascade* c = FeatureCascadeLoad(m.mgr, blob.data(), blob.size());
  ASSERT_NE(c, nullptr);
  auto find = [&](int32_t eyeShift, float below, float aside, Lineth_LocatorPoint* centre) {
    Lineth_SetMouthGuard(below, aside);
    Lineth_LocatorPoints p = Eyes(100 + eyeShift, 100, 200 + eyeShift, 100);
    p.p[LP_NOSE] = {150 + eyeShift, 170};
    p.p[LP_MOUTH_CENTRE] = {-1, -1};
    MouthBox box{};
    int32_t rc = 0;
    const int32_t n = Lineth_FindMouth(m.mgr, c, &g.header, &p, 40, &box, &rc);
    EXPECT_EQ(rc, 0);
    *centre = p.p[LP_MOUTH_CENTRE];
    return n;
  };
  Lineth_LocatorPoint at{};
  ASSERT_GT(find(0, 0, 0, &at), 0);
  const float below = (at.y - 170) / 100.0f, aside = std::fabs(at.x - 150) / 100.0f;
  ASSERT_GT(below, 0.05f);
  struct Case {
    int32_t eyeShift;
    float below, aside;
    bool taken;
  } cases[] = {
      {0, below - 0.02f, aside + 0.02f, true},  // where a mouth can be
      {0, below + 0.02f, 0, false},             // too near the nose
      {0, 0, aside + 0.02f, true},
      {-60, 0, aside + 0.02f, false},  // the eyes' mid-line 0.6 eye widths away
      {-60, 0, 0, true},               // the guard off
  };
  for (const Case& k : cases) {
    Lineth_LocatorPoint got{};
    const int32_t n = find(k.eyeShift, k.below, k.aside, &got);
    EXPECT_EQ(n != 0, k.taken) << k.eyeShift << " " << k.below << " " << k.aside;
    if (k.taken) {
      EXPECT_EQ(got.x, at.x);
      EXPECT_EQ(got.y, at.y);
    } else {
      EXPECT_EQ(got.x, -1);  // left as it was
    }
  }
  Lineth_SetMouthGuard(0, 0);
  FeatureCascadeRelease(&c, m.mgr);
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(NoseSearch, BestTwoByNeighboursInListOrder) {
  CandidateBox boxes[2]{};
  int32_t counts[2] = {0, 0}, count = 0;
  const int32_t list[][2] = {{1, 3}, {2, 5}, {3, 5}, {4, 4}, {5, 6}};  // x, neighbours
  for (const auto& c : list)
    Lineth_KeepBestTwo(ScanCandidate{0, c[0], 0, 10, 10, c[1], 0}, boxes, counts, &count);
  // 6 goes to the front; of the two 5s the earlier stays ahead; 4 and 3 drop out.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(boxes[0].x0, 5);
  EXPECT_EQ(boxes[1].x0, 2);
  EXPECT_EQ(counts[0], 6);
  EXPECT_EQ(counts[1], 5);
  EXPECT_EQ(boxes[0].x1, 15);
}

TEST(MouthCorners, BoxFromTheNoseEstimateAndAgreement) {
  Lineth_LocatorPoints p = Eyes(100, 100, 200, 100);
  p.p[LP_NOSE] = {150, 180};
  p.p[LP_NOSE_A] = {140, 180};
  p.p[LP_NOSE_B] = {160, 180};
  const MouthBox none{};
  const MouthBox b = Lineth_MouthSearchBox(p, 0, 0, none, 400, 400);
  EXPECT_EQ(b.left, 136);
  EXPECT_EQ(b.right, 164);
  EXPECT_EQ(b.top, 186);
  EXPECT_EQ(b.bottom, 203);
  struct Case {
    MouthBox mouth;
    int32_t nose;
    int32_t agrees;
  } cases[] = {
      {{136, 186, 164, 203}, 1, 1},  // the expected box itself
      {{300, 186, 330, 203}, 1, 0},  // wholly beside it
      {{100, 186, 130, 203}, 1, 0},  // beside it on the other side
      {{300, 186, 330, 203}, 0, 1},  // no nose: anything goes
      {{300, 186, 330, 203}, -1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Lineth_MouthAgreesWithNose(c.mouth, c.nose, p, 400, 400), c.agrees);
}

TEST(MouthCorners, EdgeMapMarginsAndSmallSources) {
  OutlineManager m(1 << 20);
  FlatStorage* st = FlatStorageCreate(1 << 16, m.mgr, true);
  GrayImage src(40, 20, 200), out(40, 20);
  for (int32_t x = 5; x < 35; ++x) src.At(x, 10) = src.At(x, 9) = 20;
  ASSERT_TRUE(Lineth_EdgeMap(&src.header, &out.header, st, 2, 3));
  int32_t peak = 0;
  for (int32_t y = 0; y < 20; ++y) {
    EXPECT_EQ(out.At(0, y), 0);
    EXPECT_EQ(out.At(1, y), 0);
    EXPECT_EQ(out.At(38, y), 0);
    EXPECT_EQ(out.At(39, y), 0);
    peak = std::max<int32_t>(peak, out.At(20, y));
  }
  EXPECT_GT(peak, 200);
  EXPECT_GT(out.At(20, 10), out.At(20, 4));
  GrayImage tinySrc(4, 4, 10), tinyOut(4, 4, 7);
  ASSERT_TRUE(Lineth_EdgeMap(&tinySrc.header, &tinyOut.header, st, 2, 3));
  EXPECT_EQ(tinyOut.At(1, 1), 255);
  EXPECT_EQ(tinyOut.At(2, 2), 255);
  EXPECT_EQ(tinyOut.At(3, 3), 0);
  EXPECT_EQ(tinyOut.At(0, 0), 0);
  StorageFree(&st);
}

TEST(MouthCorners, CornersAtTheEndsOfADarkLine) {
  // A lip line two rows thick, darkest in its middle, on a lightly textured face.
  GrayImage g(300, 300, 200);
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 300; ++x) g.At(x, y) = static_cast<uint8_t>(195 + (x * 7 + y * 13) % 11);
  for (int32_t y = 187; y <= 193; ++y)
    for (int32_t x = 110; x <= 190; ++x)
      g.At(x, y) = static_cast<uint8_t>(30 + 12 * std::abs(y - 190) + std::abs(x - 150));
  OutlineManager m(4 << 20);
  Lineth_LocatorPoints p = Eyes(100, 100, 200, 100);
  p.p[LP_NOSE] = {150, 180};
  p.p[LP_NOSE_A] = {140, 180};
  p.p[LP_NOSE_B] = {160, 180};
  ASSERT_EQ(Lineth_PlaceMouthCorners(m.mgr, &g.header, &p, 0, 0, MouthBox{}), LINETH_OK);
  EXPECT_NEAR(p.p[LP_MOUTH_CENTRE].y, 190, 3);
  EXPECT_NEAR(p.p[LP_MOUTH_CENTRE].x, 150, 4);
  EXPECT_NEAR(p.p[LP_MOUTH_A].x, 110, 8);
  EXPECT_NEAR(p.p[LP_MOUTH_B].x, 190, 8);
  EXPECT_NEAR(p.p[LP_MOUTH_A].y, 190, 4);
  EXPECT_NEAR(p.p[LP_MOUTH_B].y, 190, 4);
  EXPECT_EQ(m.InUse(), 0u);
  // Without working memory the locator learns of it and the points stay as they were.
  OutlineManager tiny(2000);
  Lineth_LocatorPoints q = p;
  q.p[LP_MOUTH_A] = {1, 2};
  EXPECT_EQ(Lineth_PlaceMouthCorners(tiny.mgr, &g.header, &q, 0, 0, MouthBox{}), LINETH_LOCATOR_NO_MEMORY);
  EXPECT_EQ(q.p[LP_MOUTH_A].x, 1);
  EXPECT_EQ(q.p[LP_MOUTH_A].y, 2);
}

TEST(EyeCorners, TablesAndGuards) {
  EXPECT_EQ(kLinethLogTable[0], 0);
  EXPECT_EQ(kLinethLogTable[1], 726817);     // floor(ln 2 * 2^20)
  EXPECT_EQ(kLinethLogTable[255], 5814539);  // floor(ln 256 * 2^20)
  EXPECT_DOUBLE_EQ(LocatorAtan(3, 0), 1.5707963267948966);
  EXPECT_DOUBLE_EQ(LocatorAtan(-3, 0), -1.5707963267948966);
  EXPECT_DOUBLE_EQ(LocatorAtan(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(LocatorAtan(1, 1), std::atan(1.0));
}

TEST(EyeCorners, CloseOrEqualCentresStayCentres) {
  OutlineManager m(4 << 20);
  GrayImage g(120, 140, 150);
  for (int32_t gap : {0, 3}) {
    Lineth_LocatorPoints p = Eyes(50, 60, 50 + gap, 60);
    p.p[LP_MOUTH_A] = {40, 100};
    p.p[LP_MOUTH_B] = {70, 100};
    ASSERT_EQ(Lineth_PlaceBrowAndLipPoints(m.mgr, &p, &g.header), LINETH_OK);
    EXPECT_EQ(p.p[0].x, 50);
    EXPECT_EQ(p.p[3].x, 50);
    EXPECT_EQ(p.p[4].x, 50 + gap);
    EXPECT_EQ(p.p[7].x, 50 + gap);
    const int32_t d = 3 * ((100 + 100) - (60 + 60)) / 20;  // 12
    EXPECT_EQ(p.p[1].x, 50 - 60 / 10);
    EXPECT_EQ(p.p[1].y, 60 - 10 * d / 9);
    EXPECT_EQ(p.p[2].y, 60 - 9 * d / 10);
    EXPECT_EQ(p.p[9].x, 55);
    EXPECT_EQ(p.p[9].y, 100 - d / 3);
    EXPECT_EQ(p.p[11].y, 100 + 2 * (d / 3));
  }
}

TEST(EyeCorners, RefinedCornersStayInsideG) {
  OutlineManager m(4 << 20);
  GrayImage g(90, 80);
  g.Noise(12);
  // Eyes near the right and bottom edges: the window is brought inside G.
  const int32_t cases[][4] = {{20, 30, 60, 32}, {40, 70, 88, 78}, {2, 2, 60, 4}};
  for (const auto& c : cases) {
    Lineth_LocatorPoints p = Eyes(c[0], c[1], c[2], c[3]);
    p.p[LP_MOUTH_A] = {c[0], 79};
    p.p[LP_MOUTH_B] = {c[2], 79};
    ASSERT_EQ(Lineth_PlaceBrowAndLipPoints(m.mgr, &p, &g.header), LINETH_OK);
    for (int32_t i = 0; i <= 11; ++i) {
      EXPECT_GE(p.p[i].x, 0);
      EXPECT_LT(p.p[i].x, 90);
      EXPECT_GE(p.p[i].y, 0);
      EXPECT_LT(p.p[i].y, 80);
    }
    EXPECT_LE(p.p[0].x, p.p[3].x + 2);  // outer corner of eye A left of its inner corner
  }
  EXPECT_EQ(m.InUse(), 0u);
  OutlineManager tiny(3000);
  Lineth_LocatorPoints p = Eyes(20, 30, 60, 32);
  EXPECT_EQ(Lineth_PlaceBrowAndLipPoints(tiny.mgr, &p, &g.header), LINETH_LOCATOR_NO_MEMORY);
}

TEST(EyeCorners, DarkEyeSlitGivesItsEnds) {
  OutlineManager m(4 << 20);
  GrayImage g(200, 160, 190);
  // Two dark almond eyes centred at (60, 60) and (140, 60), 30 pixels wide, shading off at their rims.
  for (int32_t cx : {60, 140})
    for (int32_t y = 44; y <= 76; ++y)
      for (int32_t x = cx - 24; x <= cx + 24; ++x) {
        const double ex = (x - cx) / 15.0, ey = (y - 60) / 6.0, r = std::sqrt(ex * ex + ey * ey);
        if (r < 1.6) g.At(x, y) = static_cast<uint8_t>(std::min(190.0, 20 + 110 * r));
      }
  Lineth_LocatorPoints p = Eyes(60, 60, 140, 60);
  p.p[LP_MOUTH_A] = {70, 140};
  p.p[LP_MOUTH_B] = {130, 140};
  ASSERT_EQ(Lineth_RefineEyeCorners(m.mgr, &p, &g.header), LINETH_OK);
  EXPECT_LT(p.p[0].x, 60);
  EXPECT_GT(p.p[3].x, 60);
  EXPECT_LT(p.p[4].x, 140);
  EXPECT_GT(p.p[7].x, 140);
  EXPECT_NEAR(p.p[0].y, 60, 6);
  EXPECT_NEAR(p.p[7].y, 60, 6);
}
