// The contour pass: tables, kernels and the chin and face edges of drawn contour crops.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/outline/ContourPass.h"
#include "engine/outline/tests/OutlineTestUtil.h"

namespace {

// A gray contour crop: a light face with a round chin on a dark background.
struct ChinCrop {
  ChinCrop(int32_t w, int32_t h, int32_t chinY) : px(static_cast<size_t>(w) * h) {
    const double cx = w / 2.0, rx = w * 0.33, cy = chinY - h * 0.55, ry = h * 0.55;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const double ex = (x - cx) / rx, ey = (y - cy) / ry;
        px[static_cast<size_t>(y) * w + x] = ex * ex + ey * ey <= 1 ? 190 : 35;
      }
    crop = ContourCrop{px.data(), w, h, w, 8, LOC_FMT_GRAY};
  }
  std::vector<uint8_t> px;
  ContourCrop crop;
};

// Points of a face in a 200 x 200 crop: eyes at y 70, mouth corners at (80, 130) and (120, 130).
Lineth_LocatorPoints FacePoints(int32_t mouthLeft = 80, int32_t mouthRight = 120) {
  Lineth_LocatorPoints p{};
  p.p[0] = {50, 70}, p.p[1] = {45, 55}, p.p[2] = {80, 55}, p.p[3] = {80, 70};
  p.p[4] = {120, 70}, p.p[5] = {120, 55}, p.p[6] = {155, 55}, p.p[7] = {150, 70};
  p.p[8] = {mouthLeft, 130}, p.p[10] = {mouthRight, 130};
  p.p[12] = {-7, -7}, p.p[13] = {-8, -8};
  return p;
}

int32_t Record(int32_t percent, int32_t, void* user) {
  auto* v = static_cast<std::vector<int32_t>*>(user);
  v->push_back(percent);
  return 0;
}

int32_t StopAll(int32_t, int32_t, void*) {
  return 1;
}

}  // namespace

TEST(ContourPass, ClipTableAndCentralDifferences) {
  EXPECT_EQ(kLinethClipTable[0], 0);
  EXPECT_EQ(kLinethClipTable[255], 0);
  EXPECT_EQ(kLinethClipTable[256 + 77], 77);
  EXPECT_EQ(kLinethClipTable[256 + 300], 255);
  EXPECT_EQ(kLinethClipTable[767], 255);
  // A ramp of slope 3 in x: dx = (P(x + 2s) - P(x)) / 2 = 3 s, dy = 0.
  int16_t plane[8 * 6];
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) plane[y * 8 + x] = static_cast<int16_t>(3 * x);
  int16_t dx[8 * 6], dy[8 * 6];
  Lineth_CentralDiff(plane, dx, dy, 8, 6, 2);
  EXPECT_EQ(dx[0], 6);
  EXPECT_EQ(dx[3 * 1 + 1], 6);
  EXPECT_EQ(dy[2], 0);
}

TEST(ContourPass, RadialGradientKeepsRayAlignedEdges) {
  // Gradient pointing at the centre (10, 0) from (10, 5) is along the ray; one across it is not.
  const int32_t w = 20, h = 10;
  std::vector<int16_t> dx(w * h, 0), dy(w * h, 0), out(w * h, 0);
  dy[5 * w + 10] = -40;  // toward the centre
  dx[5 * w + 12] = 40;   // across the ray from (12, 5)... mostly
  dy[5 * w + 12] = 0;
  const int32_t best =
      Lineth_RadialGradient(w, h, 10, 0, CONTOUR_RAY_COSINE, dx.data(), dy.data(), out.data());
  EXPECT_EQ(out[5 * w + 10], 40);  // |t| / s = 5 * 40 / 5
  EXPECT_EQ(out[5 * w + 12], 0);
  EXPECT_EQ(best, 40);
}

TEST(ContourPass, EdgeColumnsWithoutResponse) {
  std::vector<int16_t> r(40 * 21, 0);
  int32_t cand[CONTOUR_MAX_CANDIDATES];
  EXPECT_EQ(Lineth_EdgeColumns(r.data(), 40, 21, 0, cand), 0);
  // One slanted ridge gives one candidate near it.
  for (int32_t k = 0; k < 13; ++k)
    for (int32_t y = 0; y < 21; ++y)
      if (std::abs(y - k * 20 / 12) <= 2) r[static_cast<size_t>(y) * 40 + 14 + k] = 50;
  const int32_t n = Lineth_EdgeColumns(r.data(), 40, 21, 0, cand);
  ASSERT_GE(n, 1);
  EXPECT_NEAR(cand[0], 20, 2);
}

TEST(ContourPass, ChinAndFaceEdgesOfADrawnFace) {
  ChinCrop c(200, 200, 175);
  Lineth_LocatorPoints p = FacePoints();
  OutlineManager m(4 << 20);
  std::vector<int32_t> reports;
  ASSERT_EQ(Lineth_LocateContour(m.mgr, c.crop, &p, Record, &reports, 85), LINETH_OK);
  EXPECT_EQ(reports, (std::vector<int32_t>{91, 95, 100}));
  EXPECT_EQ(p.p[LP_CHIN].x, 100);
  EXPECT_NEAR(p.p[LP_CHIN].y, 175, 6);
  // The face edges at mouth height: the oval's sides there.
  const double half = 200 * 0.33 * std::sqrt(1 - std::pow((p.p[LP_EDGE_A].y - (175 - 110.0)) / 110.0, 2));
  EXPECT_NEAR(p.p[LP_EDGE_A].x, 100 - half, 8);
  EXPECT_NEAR(p.p[LP_EDGE_B].x, 100 + half, 8);
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(ContourPass, NarrowMouthAndNarrowBands) {
  ChinCrop c(200, 200, 175);
  OutlineManager m(4 << 20);
  // A mouth 2 pixels wide: the chin goes to the band's middle, nothing else is searched.
  Lineth_LocatorPoints p = FacePoints(100, 101);
  ASSERT_EQ(Lineth_LocateContour(m.mgr, c.crop, &p, nullptr, nullptr, 85), LINETH_OK);
  const int32_t my = 130, S = 73;  // distance between avg(P0, P2) = (65, 63) and avg(P4, P6) = (138, 63)
  const int32_t top = static_cast<int32_t>(0.45 * S + my + 0.5),
                bottom = static_cast<int32_t>(0.85 * S + my + 0.5);
  EXPECT_EQ(p.p[LP_CHIN].x, (100 + 101 + 1) >> 1);
  EXPECT_EQ(p.p[LP_CHIN].y, (top + std::min(bottom, 199)) / 2);
  EXPECT_EQ(p.p[LP_EDGE_A].x, -7);
  // A crop so narrow that a face-edge band is 4 columns or less: edges keep their values.
  ChinCrop slim(100, 200, 175);  // right band 96..99
  Lineth_LocatorPoints q = FacePoints();
  for (Lineth_LocatorPoint& pt : q.p) pt.x -= 38;
  q.p[12] = {-7, -7}, q.p[13] = {-8, -8};
  ASSERT_EQ(Lineth_LocateContour(m.mgr, slim.crop, &q, nullptr, nullptr, 85), LINETH_OK);
  EXPECT_EQ(q.p[LP_EDGE_B].x, -8);
}

TEST(ContourPass, MemoryAndStops) {
  ChinCrop c(200, 200, 175);
  OutlineManager tiny(3000);
  Lineth_LocatorPoints p = FacePoints();
  EXPECT_EQ(Lineth_LocateContour(tiny.mgr, c.crop, &p, nullptr, nullptr, 85), LINETH_LOCATOR_NO_MEMORY);
  EXPECT_EQ(p.p[LP_EDGE_A].x, -7);
  EXPECT_EQ(p.p[LP_CHIN].x, 0);
  OutlineManager m(4 << 20);
  Lineth_LocatorPoints q = FacePoints();
  EXPECT_EQ(Lineth_LocateContour(m.mgr, c.crop, &q, StopAll, nullptr, 85), LINETH_STOPPED);
  EXPECT_NE(q.p[LP_CHIN].y, 0);     // the chin was found before the stop
  EXPECT_EQ(q.p[LP_EDGE_A].x, -7);  // the edges were not searched
  EXPECT_EQ(m.InUse(), 0u);
}

TEST(ContourPass, CurveTestOfColourRegions) {
  // A region split by a dark curve y = 20 (x / 20)^2 below the chin at (0, 0): the matching curve
  // crosses its edge along the normal; a candidate in the chin's column or next to it scores 0.
  OutlineManager m(1 << 20);
  FlatStorage* st = FlatStorageCreate(1 << 16, m.mgr, true);
  ImageHeader* reg = ImageCreate(uint64_t{40} | (uint64_t{40} << 32), DEPTH_8U, 3, st, true);
  ASSERT_NE(reg, nullptr);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const double curve = 20.0 * (x / 20.0) * (x / 20.0);
      const uint8_t v = y < curve ? 200 : 40;
      for (int32_t c = 0; c < 3; ++c) reg->data[static_cast<int64_t>(y) * reg->step + 3 * x + c] = v;
    }
  EXPECT_EQ(Lineth_CurveStrength(reg, 0, 0, 0, 20, true), 0);
  EXPECT_EQ(Lineth_CurveStrength(reg, 0, 0, 1, 20, true), 0);
  const int32_t match = Lineth_CurveStrength(reg, 0, 0, 20, 20, true);
  EXPECT_GT(match, 1000);
  EXPECT_GT(match, 5 * Lineth_CurveStrength(reg, 0, 0, 20, 35, true));  // a steeper curve leaves the edge
  EXPECT_EQ(Lineth_CurveStrength(reg, 0, 0, 20, 10, true), 0);          // a flatter one stays in the bright
  StorageFree(&st);
}
