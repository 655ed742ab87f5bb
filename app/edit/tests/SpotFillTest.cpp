#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/edit/DeSpotProcessor.h"
#include "app/edit/PoissonSolver.h"
#include "app/edit/SpotFill.h"
#include "app/edit/tests/SpotMeasure.h"
#include "app/library/MediaInfo.h"
#include "codec/facade/ImageIOTools.h"
#include "platform/Text.h"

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

// A stubbled field: skin with short dark hairs (a fixed pseudo-random pattern), as a beard's rim shows.
std::vector<uint8_t> Stubble(int32_t w, int32_t h, int32_t stride) {
  std::vector<uint8_t> px(static_cast<size_t>(stride) * static_cast<size_t>(h));
  const uint8_t skin[3] = {120, 140, 185}, hair[3] = {30, 35, 45};
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) px[static_cast<size_t>(y * stride + x * 3 + k)] = skin[k];
  for (int32_t n = 0; n < w * h / 12; ++n) {
    const int32_t x = static_cast<int32_t>(next() % static_cast<uint32_t>(w));
    const int32_t y = static_cast<int32_t>(next() % static_cast<uint32_t>(h));
    for (int32_t t = 0; t < 4 && y + t < h; ++t)
      for (int k = 0; k < 3; ++k) px[static_cast<size_t>((y + t) * stride + x * 3 + k)] = hair[k];
  }
  return px;
}

// The spread of the brightness over a ring (radii above `from` up to `to`) of a 24-bit buffer.
double BrightnessSpread(const std::vector<uint8_t>& px, int32_t stride, int32_t cx, int32_t cy, double from,
                        double to) {
  double sum = 0, squares = 0;
  int32_t count = 0;
  for (int32_t y = cy - static_cast<int32_t>(to); y <= cy + to; ++y)
    for (int32_t x = cx - static_cast<int32_t>(to); x <= cx + to; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (d <= from || d > to) continue;
      const uint8_t* p = &px[static_cast<size_t>(y * stride + x * 3)];
      const double b = (p[0] + p[1] + p[2]) / 3.0;
      sum += b, squares += b * b;
      ++count;
    }
  return std::sqrt(std::max(0.0, squares / count - (sum / count) * (sum / count)));
}

// A spot in stubble keeps the stubble: its source's hairs are not taken for another region and
// flattened into a patch of one colour.
TEST(SpotFill, ASpotInStubbleKeepsTheHairs) {
  const int32_t w = 120, h = 120, stride = (w * 3 + 3) & ~3, cx = 60, yc = 60, r = 12;
  std::vector<uint8_t> px = Stubble(w, h, stride);
  for (int32_t y = yc - 4; y <= yc + 4; ++y)
    for (int32_t x = cx - 4; x <= cx + 4; ++x) {
      const uint8_t blemish[3] = {70, 70, 150};
      for (int k = 0; k < 3; ++k) px[static_cast<size_t>(y * stride + x * 3 + k)] = blemish[k];
    }
  ASSERT_EQ(SpotFill(px.data(), w, h, stride, cx, h - 1 - yc, r), 0);
  const double inside = BrightnessSpread(px, stride, cx, yc, -1, r - 2);
  const double around = BrightnessSpread(px, stride, cx, yc, r + 1, r + 8);
  EXPECT_GE(inside, 0.6 * around) << inside << " inside, " << around << " around";
}

// The square that matches the spot best lies on a brow (or an eye, or the lips) of the face: the
// source is taken from skin instead, unless the spot lies on that feature itself.
TEST(SpotFill, TakesNoSourceFromTheFacesFeatures) {
  // Horizontal stripes around the spot and in the square above it; vertical ones everywhere else, so
  // that the square above is the best match by far.
  const int32_t w = 96, h = 96, stride = (w * 3 + 3) & ~3, cx = 48, yc = 56, r = 8;
  std::vector<uint8_t> px(static_cast<size_t>(stride) * static_cast<size_t>(h));
  auto horizontal = [&](int32_t x, int32_t y) {
    return std::abs(x - cx) <= r + 2 && y >= yc - 3 * r - 2 && y <= yc + r + 2;
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        px[static_cast<size_t>(y * stride + x * 3 + k)] =
            static_cast<uint8_t>(140 + 30 * (((horizontal(x, y) ? y : x) / 2) % 2));
  for (int32_t y = yc - 2; y <= yc + 2; ++y)
    for (int32_t x = cx - 2; x <= cx + 2; ++x)
      for (int k = 0; k < 3; ++k) px[static_cast<size_t>(y * stride + x * 3 + k)] = 40;
  // Steps between rows and between columns inside the filled spot: the stripes it took.
  auto stripes = [&](const std::vector<uint8_t>& p) {
    double rows = 0, columns = 0;
    for (int32_t y = yc - r + 3; y <= yc + r - 3; ++y)
      for (int32_t x = cx - r + 3; x <= cx + r - 3; ++x) {
        rows += std::abs(p[static_cast<size_t>((y + 1) * stride + x * 3)] -
                         p[static_cast<size_t>(y * stride + x * 3)]);
        columns += std::abs(p[static_cast<size_t>(y * stride + (x + 1) * 3)] -
                            p[static_cast<size_t>(y * stride + x * 3)]);
      }
    return std::pair{rows, columns};
  };
  struct Case {
    const char* name;
    uint8_t above, spot;  // the regions of the square above and of the spot
    bool fromAbove;
  };
  const Case cases[] = {{"no features", kSpotRegionSkin, kSpotRegionSkin, true},
                        {"a brow above", kSpotRegionBrows, kSpotRegionSkin, false},
                        {"an eye above", kSpotRegionEyes, kSpotRegionSkin, false},
                        {"the lips above", kSpotRegionLips, kSpotRegionSkin, false},
                        {"on the lips, the lips above", kSpotRegionLips, kSpotRegionLips, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> regions(static_cast<size_t>(w) * static_cast<size_t>(h), kSpotRegionSkin);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t& kind = regions[static_cast<size_t>(y * w + x)];
        if (std::abs(x - cx) <= r + 1 && y >= yc - 3 * r - 1 && y <= yc - r - 2) kind = c.above;
        if (std::abs(x - cx) <= r && std::abs(y - yc) <= r) kind = c.spot;
      }
    std::vector<uint8_t> filled = px;
    ASSERT_EQ(SpotFill(filled.data(), w, h, stride, cx, h - 1 - yc, r, regions.data()), 0);
    const auto [rows, columns] = stripes(filled);
    if (c.fromAbove) {
      EXPECT_GT(rows, 2 * columns) << "horizontal stripes from above";
    } else {
      EXPECT_GT(columns, 2 * rows) << "vertical stripes from beside";
    }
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
  // A photo without faces: nothing keeps the sources anywhere.
  CAppAutoPtr<CMediaInfo> record(new CMediaInfo(L"/dot.png", kSetKindUser, nullptr));
  CMediaInfo* photo = record.Get();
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

// The bearded face of our fixture with its outline: spots under the lower lip (whose nearest square
// above holds the lower lip), on the jaw, the chin and the cheek, in the beard or at its edge. Each spot is filled from the beard around it: it takes neither the lips'
// colour nor bare skin's, and keeps the beard's texture instead of a flat patch.
class BeardedChin : public testing::Test {
 protected:
  static constexpr int32_t kSide = 600;
  void SetUp() override {
    CAppAutoPtr<CImageIOTools> tools(new CImageIOTools());
    CImageData* raw = nullptr;
    const std::string path = std::string(LUMETRIX_TESTDATA) + "/edit/bearded_chin.png";
    ASSERT_TRUE(tools->LoadImage(plat::Utf8ToWide(path).c_str(), &raw, 0, CodecPixelBgr24)) << path;
    image.Attach(raw);
    std::ifstream in(std::string(LUMETRIX_TESTDATA) + "/edit/bearded_chin.txt");
    std::string line;
    int32_t n = 0;
    while (std::getline(in, line) && n < kOutlinePointCount)
      if (!line.empty() && line[0] != '#' &&
          std::sscanf(line.c_str(), "%d %d", &points.outline[n].x, &points.outline[n].y) == 2)
        ++n;
    ASSERT_EQ(n, kOutlinePointCount);
    CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(photo->GetPath(), 0));
    CAppAutoPtr<CFaceInfo> face(new CFaceInfo("beard"));
    face->SetFeaturePoints(&points);
    faces->AddFace(face.Get());
    photo->SetFaceInfoSet(faces.Get());
  }
  static const uint8_t* At(CImageData* picture, int32_t x, int32_t y) {
    return static_cast<const uint8_t*>(picture->GetData()) + 40 + CImageData::RowBytes(24, kSide) * y + 3 * x;
  }
  static spotmeasure::Look LookAt(CImageData* picture, int32_t cx, int32_t cy, double from, double to) {
    return spotmeasure::RingLook(At(picture, 0, 0), static_cast<int64_t>(CImageData::RowBytes(24, kSide)),
                                 kSide, kSide, cx, cy, from, to);
  }
  // The spot filled by the spot tool (with the face's outline), a new bitmap.
  CAppAutoPtr<CImageData> Filled(int32_t x, int32_t y, int32_t r) {
    tagSpotParam spots{};
    spots.AddSpot(x, y, r);
    CAppAutoPtr<CEditOperation> op(new CEditOperation());
    op->SetSpotParam(&spots);
    CAppAutoPtr<CDeSpotProcessor> despot(new CDeSpotProcessor());
    CImageData* raw = nullptr;
    EXPECT_EQ(despot->Process(photo.Get(), image.Get(), nullptr, op.Get(), &raw), S_OK);
    CAppAutoPtr<CImageData> filled;
    filled.Attach(raw);
    return filled;
  }

  // The spots, each filled alone.
  struct Spot {
    const char* name;
    int32_t x, y, r;
  };
  static constexpr Spot kSpots[] = {{"under the lower lip", 265, 445, 10},
                                    {"on the jaw", 180, 420, 10},
                                    {"on the chin", 240, 480, 12},
                                    {"on the cheek", 150, 350, 10}};

  CAppAutoPtr<CImageData> image;
  CAppAutoPtr<CMediaInfo> photo{new CMediaInfo(L"/bearded_chin.png", kSetKindUser, nullptr)};
  CFaceFeaturePointsParam points;
};

TEST_F(BeardedChin, SpotsInTheBeardAreFilledFromTheBeardNotFromTheLipsOrBareSkin) {
  for (const Spot& c : kSpots) {
    SCOPED_TRACE(c.name);
    CAppAutoPtr<CImageData> filled = Filled(c.x, c.y, c.r);
    ASSERT_TRUE(filled);
    if (const char* sheet = std::getenv("LUMETRIX_SPOT_SHEET")) {
      // The pictures of the contact sheet in docs/ (docs/spot-beard-contact-sheet.sh).
      CAppAutoPtr<CImageIOTools> tools(new CImageIOTools());
      const std::string name = std::string(sheet) + "/" + std::to_string(&c - kSpots) + ".png";
      tools->SaveImage(filled.Get(), SIZE{kSide, kSide}, plat::Utf8ToWide(name).c_str(), 100, CodecPixelBgr24,
                       nullptr, nullptr);
    }
    const spotmeasure::Look inside = LookAt(filled.Get(), c.x, c.y, -1, c.r - 1);
    const spotmeasure::Look around = LookAt(filled.Get(), c.x, c.y, c.r + 1, c.r + 6);
    std::printf("%-22s redness %5.1f / %5.1f, brightness %5.1f / %5.1f, spread %4.1f / %4.1f\n", c.name,
                inside.redness, around.redness, inside.brightness, around.brightness, inside.spread,
                around.spread);
    EXPECT_NEAR(inside.redness, around.redness, 8.0) << "the lips' colour";
    EXPECT_NEAR(inside.brightness, around.brightness, 15.0) << "bare skin or a dark patch";
    EXPECT_GE(inside.spread, 0.4 * around.spread) << "a flat patch";
  }
}

// A fill is as bright as the skin around it makes it: the blend joins the source square's edge to the
// spot's surroundings and keeps the square's own relief inside, so a source whose middle is paler than
// its edge left a pale oval under the lower lip. Set against the smooth surface the surroundings span
// over the spot, which carries a ring's own slope (the dark patch beside the spot) without counting it.
TEST_F(BeardedChin, AFillIsNeitherPalerNorDarkerThanItsSurroundings) {
  for (const Spot& c : kSpots) {
    SCOPED_TRACE(c.name);
    CAppAutoPtr<CImageData> filled = Filled(c.x, c.y, c.r);
    ASSERT_TRUE(filled);
    const double shift = spotmeasure::MembraneShift(
        At(filled.Get(), 0, 0), static_cast<int64_t>(CImageData::RowBytes(24, kSide)), c.x, c.y, c.r);
    EXPECT_NEAR(shift, 0.0, 6.0) << "the fill less what its surroundings give, in luma";
  }
}
}  // namespace
