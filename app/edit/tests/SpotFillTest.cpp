#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "app/edit/DeSpotProcessor.h"
#include "app/edit/PoissonSolver.h"
#include "app/edit/SpotFill.h"
#include "codec/facade/ImageIOTools.h"

namespace {

using namespace MyApp;

TEST(Poisson, FixedPointRatioAndDot) {
  EXPECT_EQ(PoissonRatio(1, 4), 268435456);
  EXPECT_EQ(PoissonRatio(3, 2), 1610612736);
  EXPECT_LT(PoissonRatio(4, 2), 0);
  EXPECT_EQ(PoissonRatio(9, 2), 536870912);
  EXPECT_EQ(PoissonRatio(5, 0), -1);
  const int32_t u[] = {3 << 19, -(2 << 19)}, v[] = {5 << 19, 7 << 19};
  EXPECT_EQ(PoissonDot(u, v, 2), 15 - 14);
}

// A 3x3 grid (with frame) whose only region pixel is the centre.
std::vector<uint8_t> CentrePlane(uint8_t centre, uint8_t left, uint8_t right, uint8_t up, uint8_t down) {
  std::vector<uint8_t> plane(25, 100);
  plane[2 * 5 + 2] = centre;
  plane[2 * 5 + 1] = left, plane[2 * 5 + 3] = right, plane[1 * 5 + 2] = up, plane[3 * 5 + 2] = down;
  return plane;
}

TEST(Poisson, SinglePixelBothWays) {
  const uint8_t mask[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  auto plane = CentrePlane(7, 10, 21, 30, 42);
  ASSERT_EQ(MaskedPoissonSolve(plane.data(), mask, 3, 3, 50), 0);
  EXPECT_EQ(plane[12], (10 + 21 + 30 + 42) / 4);  // one step, rounded down

  plane = CentrePlane(7, 10, 21, 30, 42);
  PoissonRegion region;
  ASSERT_EQ(BuildPoissonRegion(mask, 3, 3, &region), 0);
  ASSERT_EQ(PoissonRunLineFallback(plane.data(), region), 0);
  EXPECT_EQ(plane[12], ((10 + 21) / 2 + (30 + 42) / 2) / 2);
}

TEST(Poisson, UniformPlaneAndEmptyMask) {
  std::vector<uint8_t> plane(8 * 8, 77);
  std::vector<uint8_t> mask(6 * 6, 1);
  ASSERT_EQ(MaskedPoissonSolve(plane.data(), mask.data(), 6, 6, 50), 0);
  for (uint8_t v : plane) ASSERT_EQ(v, 77);
  std::vector<uint8_t> none(36, 0);
  EXPECT_EQ(MaskedPoissonSolve(plane.data(), none.data(), 6, 6, 50), kPoissonNoRegion);
}

TEST(Poisson, TwoLevelSplitsAFullFourByFour) {
  std::vector<uint8_t> mask(16, 1);
  PoissonTwoLevel levels;
  ASSERT_EQ(BuildPoissonTwoLevel(mask.data(), 4, 4, &levels), 0);
  EXPECT_EQ(levels.edge.row.size(), 12u);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(levels.edgeMask[static_cast<size_t>(i * 4 + j)], 0);
  EXPECT_EQ(levels.coarse.row.size(), 4u);
  // A uniform plane comes out unchanged; a bright guide inside a dark frame is pulled towards it.
  std::vector<uint8_t> source(6 * 6, 77);
  std::vector<uint8_t> out = source;
  ASSERT_EQ(MaskedPoissonSolveTwoLevel(levels, source.data(), mask.data(), 4, 4, 50, out.data()), 0);
  EXPECT_EQ(out, source);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) source[static_cast<size_t>(i * 6 + j)] = 200;
  out = source;
  ASSERT_EQ(MaskedPoissonSolveTwoLevel(levels, source.data(), mask.data(), 4, 4, 50, out.data()), 0);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      const uint8_t v = out[static_cast<size_t>(i * 6 + j)];
      EXPECT_TRUE(v >= 76 && v < 200) << i << "," << j << " " << int(v);
    }
}

TEST(SpotArea, QuotedCases) {
  tagSpotParam s{};
  s.AddSpot(100, 100, 10);
  SpotArea a = GetSpotBoundingArea(s, 1000, 800);
  EXPECT_EQ(a.left, 20);
  EXPECT_EQ(a.right, 180);
  EXPECT_EQ(a.top, 20);
  EXPECT_EQ(a.bottom, 180);
  s = tagSpotParam{};
  s.AddSpot(5, 5, 10);
  a = GetSpotBoundingArea(s, 1000, 800);
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.top, 0);
  s = tagSpotParam{};
  s.AddSpot(995, 400, 10);
  a = GetSpotBoundingArea(s, 999, 800);
  EXPECT_EQ(a.right, 999);
  s = tagSpotParam{};
  s.AddSpot(INT32_MAX, INT32_MIN, INT32_MAX);  // outside input at the limits: no overflow
  a = GetSpotBoundingArea(s, 100, 100);
  EXPECT_TRUE(a.left >= 0 && a.right <= 100 && a.top >= 0 && a.bottom <= 100);
}

// A textured grey field (deterministic) with a dark dot.
std::vector<uint8_t> Field(int32_t w, int32_t h, int32_t stride) {
  std::vector<uint8_t> px(static_cast<size_t>(stride) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        px[static_cast<size_t>(y * stride + x * 3 + k)] =
            static_cast<uint8_t>(120 + k * 10 + ((x * 7 + y * 13) % 9));
  return px;
}

TEST(SpotFill, RemovesADotAndLeavesTheRestAlone) {
  const int32_t w = 64, h = 48, stride = (w * 3 + 3) & ~3, cx = 32, yc = 20, r = 5;
  std::vector<uint8_t> px = Field(w, h, stride);
  for (int32_t y = yc - 2; y <= yc + 2; ++y)
    for (int32_t x = cx - 2; x <= cx + 2; ++x)
      for (int k = 0; k < 3; ++k) px[static_cast<size_t>(y * stride + x * 3 + k)] = 20;
  const std::vector<uint8_t> before = px;
  ASSERT_EQ(SpotFill(px.data(), w, h, stride, cx, h - 1 - yc, r), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool inside = (x - cx) * (x - cx) + (y - yc) * (y - yc) <= (r + 1) * (r + 1);
      for (int k = 0; k < 3; ++k) {
        const size_t at = static_cast<size_t>(y * stride + x * 3 + k);
        if (!inside) {
          ASSERT_EQ(px[at], before[at]) << x << "," << y;
        }
      }
    }
  const uint8_t centre = px[static_cast<size_t>(yc * stride + cx * 3)];
  EXPECT_GT(centre, 100);  // the dark dot is gone
}

TEST(SpotFill, RefusedSpotsChangeNothing) {
  const int32_t stride = 16;
  std::vector<uint8_t> px = Field(5, 5, stride);
  const std::vector<uint8_t> before = px;
  EXPECT_EQ(SpotFill(px.data(), 5, 5, stride, 2, 2, 2), -1);  // every candidate leaves the buffer
  EXPECT_EQ(SpotFill(px.data(), 5, 5, stride, 2, 2, 0), -1);  // radius 0
  EXPECT_EQ(px, before);
  // A uniform field: the first candidate scores 0 and the fill leaves the pixels as they are.
  std::vector<uint8_t> flat(static_cast<size_t>(40 * 120), 90);
  EXPECT_EQ(SpotFill(flat.data(), 40, 40, 120, 20, 20, 4), 0);
  for (uint8_t v : flat) ASSERT_EQ(v, 90);
}

// A spot on skin whose closest neighbouring square holds, where the spot lies, a block of another region
// (a collar's shadow above, the pale background beside the cheek), and a spot whose every neighbouring
// square holds a piece of white collar: the fill must take skin, not paint that region into the spot.
TEST(SpotFill, TakesSkinNotANeighbouringRegionOfAnotherColour) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> others;  // the other region's squares, in radii of two
    uint8_t spot[3], other[3];
  };
  const std::vector<std::pair<int32_t, int32_t>> all = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                        {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  const Case cases[] = {
      {"dark shadow above", {{0, -1}}, {70, 45, 35}, {60, 40, 40}},
      {"pale background to the left", {{-1, 0}}, {235, 225, 215}, {240, 235, 230}},
      {"collar in every neighbour", all, {90, 60, 50}, {245, 245, 245}},
  };
  const int32_t w = 96, h = 96, stride = (w * 3 + 3) & ~3, cx = 48, yc = 48, r = 10, half = 4;
  for (const Case& c : cases) {
    std::vector<uint8_t> px(static_cast<size_t>(stride) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k)
          px[static_cast<size_t>(y * stride + x * 3 + k)] =
              static_cast<uint8_t>(190 - k * 30 + ((x * 7 + y * 13) % 9));
    auto block = [&](int32_t bx, int32_t by, const uint8_t* colour) {
      for (int32_t y = by - half; y <= by + half; ++y)
        for (int32_t x = bx - half; x <= bx + half; ++x)
          for (int k = 0; k < 3; ++k) px[static_cast<size_t>(y * stride + x * 3 + k)] = colour[k];
    };
    block(cx, yc, c.spot);
    for (const auto& [dx, dy] : c.others) block(cx + 2 * r * dx, yc + 2 * r * dy, c.other);
    ASSERT_EQ(SpotFill(px.data(), w, h, stride, cx, h - 1 - yc, r), 0) << c.name;
    double skin[3] = {0, 0, 0}, filled[3] = {0, 0, 0};
    int32_t skinCount = 0, filledCount = 0;
    for (int32_t y = yc - r - 6; y <= yc + r + 6; ++y)
      for (int32_t x = cx - r - 6; x <= cx + r + 6; ++x) {
        const int32_t d2 = (x - cx) * (x - cx) + (y - yc) * (y - yc);
        const bool ring = d2 > (r + 1) * (r + 1) && d2 <= (r + 6) * (r + 6);
        if (!ring && d2 > (r - 3) * (r - 3)) continue;
        double* sum = ring ? skin : filled;
        (ring ? skinCount : filledCount) += 1;
        for (int k = 0; k < 3; ++k) sum[k] += px[static_cast<size_t>(y * stride + x * 3 + k)];
      }
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(filled[k] / filledCount, skin[k] / skinCount, 8.0) << c.name << ", channel " << k;
  }
}

CAppAutoPtr<CImageData> Bitmap(int32_t w, int32_t h) {
  const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(w));
  std::vector<uint8_t> block(40 + stride * static_cast<uint64_t>(h));
  InitBitmapInfoHeader(block.data(), w, h, 24);
  std::vector<uint8_t> f = Field(w, h, static_cast<int32_t>(stride));
  std::memcpy(block.data() + 40, f.data(), f.size());
  CAppAutoPtr<CImageData> image(new CImageData());
  image->SetData(block.data(), static_cast<uint32_t>(block.size()), w, h);
  return image;
}

TEST(DeSpot, ProcessFillsOnACopyFromTheStartIndex) {
  auto image = Bitmap(200, 150);
  // A dark dot at (60, 40) in rows counted from the top.
  auto* px = static_cast<uint8_t*>(image->GetData()) + 40;
  const uint64_t stride = CImageData::RowBytes(24, 200);
  for (int y = 38; y <= 42; ++y)
    for (int x = 58; x <= 62; ++x)
      for (int k = 0; k < 3; ++k)
        px[static_cast<uint64_t>(y) * stride + static_cast<uint64_t>(x) * 3 + static_cast<uint64_t>(k)] = 10;
  tagSpotParam spots{};
  spots.AddSpot(60, 40, 5);
  CAppAutoPtr<CEditOperation> op(new CEditOperation());
  op->SetSpotParam(&spots);
  CImageData* out = nullptr;
  EXPECT_EQ(CDeSpotProcessor::FillSpots(nullptr, &spots, 0), E_FAIL);
  CAppAutoPtr<CDeSpotProcessor> despot(new CDeSpotProcessor());
  // The photo itself is not used beyond being given.
  auto* photo = reinterpret_cast<CMediaInfo*>(image.Get());
  ASSERT_EQ(despot->Process(photo, image.Get(), nullptr, op.Get(), &out), S_OK);
  CAppAutoPtr<CImageData> filled;
  filled.Attach(out);
  const auto* got = static_cast<const uint8_t*>(filled->GetData()) + 40;
  EXPECT_GT(got[40 * stride + 60 * 3], 100);
  EXPECT_EQ(px[40 * stride + 60 * 3], 10);  // the given image is not changed
  // All spots already applied: the copy equals the input.
  out = nullptr;
  ASSERT_EQ(despot->Process(photo, image.Get(), &spots, op.Get(), &out), S_OK);
  EXPECT_EQ(std::memcmp(out->GetData(), image->GetData(), image->GetDataSize()), 0);
  out->Release();
  tagSpotParam none{};
  op->SetSpotParam(&none);
  out = nullptr;
  EXPECT_EQ(despot->Process(photo, image.Get(), nullptr, op.Get(), &out), E_FAIL);
}

}  // namespace
