#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/makeup/EyeMask.h"
#include "engine/makeup/Eyebrow.h"
#include "engine/makeup/tests/ShippedModels.h"

namespace {

using makeuptest::ShippedModels;

// A Y0 U Y1 V photo of plain skin.
struct Photo {
  std::vector<uint8_t> bytes;
  KVX_Image rec{};
  Photo(int32_t w, int32_t h, uint8_t luma = 170) : bytes(size_t(w) * h * 2) {
    for (size_t i = 0; i < bytes.size(); i += 2) bytes[i] = luma, bytes[i + 1] = 128;
    rec.format = 0x23;
    rec.width = w;
    rec.height = h;
    rec.plane[0] = bytes.data();
    rec.pitch[0] = 2 * w;
  }
  uint8_t Luma(int32_t x, int32_t y) const { return bytes[(size_t(y) * rec.width + x) * 2]; }
};

// A face mirror-symmetric about x = 160: brows above two eyes.
std::vector<KVX_Point> Outline(int32_t dy = 0) {
  std::vector<KVX_Point> p(95, KVX_Point{160, 160});
  p[39] = {70, 100}, p[42] = {100, 90}, p[45] = {130, 100}, p[48] = {100, 108};
  p[51] = {190, 100}, p[54] = {220, 90}, p[57] = {250, 100}, p[60] = {220, 108};
  p[19] = {65, 75}, p[21] = {90, 68}, p[26] = {90, 70}, p[24] = {130, 74};
  p[29] = {190, 74}, p[32] = {230, 68}, p[37] = {230, 70}, p[34] = {255, 75};
  for (int32_t i : {19, 21, 26, 24, 29, 32, 37, 34, 42, 54}) p[size_t(i)].y += dy;
  return p;
}

struct Face {
  KFM_Engine* e = nullptr;
  std::vector<uint8_t> models = ShippedModels();
  Face() {
    EXPECT_EQ(KFM_InitialEngine(nullptr, &e), KFM_OK);
    EXPECT_EQ(KFM_SetModelData(e, models.data(), int32_t(models.size())), KFM_OK);
  }
  ~Face() { KFM_ReleaseEngine(e); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  int32_t Run(Photo* photo, int32_t intensity, int32_t thickness,
              const std::vector<KVX_Point>& p = Outline()) {
    EXPECT_EQ(KFM_SetInputLineth(e, p.data(), int32_t(p.size())), KFM_OK);
    KFM_SetEyebrowIntensity(e, intensity);
    KFM_SetEyebrowThickness(e, thickness);
    KFM_SetEyeBrowColor(e, 0);
    return KFM_Eyebrow(e, &photo->rec);
  }
};

TEST(EyebrowMaps, LocalSearchFindsANearPointOfABrowCurve) {
  const KVX_Point brow[3] = {{20, 40}, {50, 28}, {90, 38}};
  KFM_PointList c{};
  ASSERT_EQ(KFM_FitBrowCurve(nullptr, brow, 3, &c), KFM_OK);
  ASSERT_GT(c.count, 10);
  const int32_t left = 10, top = 15, right = 100, bottom = 60, w = right - left + 1, h = bottom - top + 1;
  std::vector<int32_t> dist(size_t(w) * h), idx(dist.size());
  KFM_NearestCurvePointMap(c, top, bottom, left, right, dist.data(), idx.data());
  for (int32_t i = 0; i < h; ++i)
    for (int32_t j = 0; j < w; ++j) {
      int64_t best = INT64_MAX;
      for (int32_t k = 0; k < c.count; ++k) {
        const int64_t dx = c.points[k].x - (left + j), dy = c.points[k].y - (top + i);
        best = std::min(best, dx * dx + dy * dy);
      }
      const size_t cell = size_t(i) * w + j;
      // The search seeded from the neighbours stays within a few percent of the true nearest point.
      ASSERT_GE(dist[cell], best);
      ASSERT_LE(dist[cell], best + best / 16 + 2) << j << "," << i;
      const KVX_Point p = c.points[idx[cell]];
      ASSERT_EQ((p.x - left - j) * (p.x - left - j) + (p.y - top - i) * (p.y - top - i), dist[cell]);
    }
  KFM_VectorFree(nullptr, &c);
}

TEST(EyebrowMaps, BoxSmoothingKeepsTheBorderAndNeverOverflows) {
  // 5 x 5 ramp: the inner cells (2..3) get the 3 x 3 mean, rows and columns 0, 1 and 4 stay.
  std::vector<int32_t> m(25);
  for (int32_t i = 0; i < 25; ++i) m[size_t(i)] = i * i;
  std::vector<int32_t> before = m;
  ASSERT_EQ(KFM_BoxSmooth3x3(nullptr, m.data(), 5, 5, 3), KFM_OK);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      int64_t mean = before[size_t(y * 5 + x)];
      if (y >= 2 && y <= 3 && x >= 2 && x <= 3) {
        mean = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) mean += before[size_t((y + dy) * 5 + x + dx)];
        mean /= 9;
      }
      EXPECT_EQ(m[size_t(y * 5 + x)], mean) << x << "," << y;
    }
  EXPECT_EQ(KFM_BoxSmooth3x3(nullptr, m.data(), 5, 5, 5), KFM_OK);
  // Squared distances of a 199 x 199 box sum past 32 bits; the means stay exact.
  std::vector<int32_t> big(199 * 199, 80000);
  ASSERT_EQ(KFM_BoxSmooth3x3(nullptr, big.data(), 199, 199, 3), KFM_OK);
  EXPECT_EQ(big[size_t(197 * 199 + 197)], 80000);
}

TEST(EyebrowMaps, BrowBoxWorkedExample) {
  // P = ((160 * 100 + 96 * 90) >> 8, (160 * 90 + 96 * 69) >> 8) = (96, 82), Q = (84, 56).
  const KVX_Point brow[3] = {{65, 75}, {90, 69}, {130, 74}};
  KVX_Point ref;
  const KVX_Rect r = KFM_BrowBox(brow, {100, 90}, 320, 200, &ref);
  EXPECT_EQ(ref.x, 96);
  EXPECT_EQ(ref.y, 82);
  // x 65..130 (dx 8), y 56..82 (dy 3).
  EXPECT_EQ(r.left, 57);
  EXPECT_EQ(r.top, 53);
  EXPECT_EQ(r.right, 138);
  EXPECT_EQ(r.bottom, 85);
  const KVX_Rect cut = KFM_BrowBox(brow, {100, 90}, 120, 80, nullptr);
  EXPECT_EQ(cut.right, 119);
  EXPECT_EQ(cut.bottom, 79);
}

// One warped row y = 20 of a 64 x 32 photo whose luma is a ramp (slope per column), every pixel of the
// box pulled from offset columns to its right (curve points offset to its left): returns the new luma.
std::vector<int32_t> WarpRow(uint32_t format, int32_t slope, int32_t offset, int32_t d, int32_t threshold,
                             bool inBrow = false) {
  const int32_t w = 64, h = 32, left = 16, right = 40, top = 20, bottom = 21;
  KFM_Image im{};
  EXPECT_EQ(KFM_CreateImage(nullptr, &im, format, w, h), KFM_OK);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      KFM_SetPixel(&im, x, y, uint32_t(std::min(slope * x, 255)) << 16 | 0x8080);
  const int32_t mw = right - left + 1;
  std::vector<KVX_Point> pts(static_cast<size_t>(mw));
  std::vector<int32_t> dist(size_t(mw) * 2, d), idx(size_t(mw) * 2);
  for (int32_t j = 0; j < mw; ++j) {
    pts[size_t(j)] = {left + j - offset, top};
    idx[size_t(j)] = idx[size_t(mw + j)] = j;
  }
  const KFM_PointList curve{pts.data(), mw};
  const KFM_BrowMaps maps{dist.data(), idx.data(), {left, top, right, bottom}};
  // The new brow's fitted mask, when asked for, covers the row (bytes above 200).
  std::vector<uint8_t> brow(size_t(40) * 3, 255);
  const KVX_Mask fitted = inBrow ? KVX_Mask{brow.data(), 40, 10, 19, 50, 22} : KVX_Mask{};
  EXPECT_EQ(KFM_RenderBrow(nullptr, &im, maps, curve, &fitted, threshold, 100, 0, 0), KFM_OK);
  std::vector<int32_t> out;
  for (int32_t x = 0; x < w; ++x) out.push_back(KFM_GetLuma(&im, x, top));
  KFM_FreeImage(nullptr, &im);
  return out;
}

TEST(EyebrowWarp, BilinearWeightsAndExtrapolationPerLayout) {
  for (uint32_t format : {KFM_FMT_YUYV, KFM_FMT_YUV422P}) {
    SCOPED_TRACE(format);
    // d 900, threshold 1000, intensity 100: F = 200 * 900 / 26^2 = 266, weight 256 * 100 / 367 = 69,
    // s = 69^2 >> 8 = 18; ten columns off: the source lies 180/256 of a column to the right. The
    // right-hand neighbour takes that fraction: 4x + 720/256, truncated to 4x + 2.
    const std::vector<int32_t> row = WarpRow(format, 4, 10, 900, 1000);
    for (int32_t x = 16; x < 40; ++x) EXPECT_EQ(row[size_t(x)], 4 * x + 2) << x;
    EXPECT_EQ(row[15], 60);
    EXPECT_EQ(row[40], 160);
    // d 0, threshold 1000: s = 254, twenty columns off: sources past the window's last column
    // (52 - 2) extrapolate from columns 50 and 51 (luma 250, 255) and are kept to 255.
    const std::vector<int32_t> far = WarpRow(format, 5, 20, 0, 1000);
    EXPECT_EQ(far[39], 255);
    for (int32_t x = 16; x < 40; ++x) EXPECT_GE(far[size_t(x)], 5 * x) << "only brightening";
    // Inside the new brow the same pixels move less: F = 200 * 900 / 100 = 1800, weight 13, s = 0.
    const std::vector<int32_t> inside = WarpRow(format, 4, 10, 900, 1000, true);
    for (int32_t x = 16; x < 40; ++x) EXPECT_EQ(inside[size_t(x)], 4 * x);
    // A pixel beyond the threshold is left alone.
    const std::vector<int32_t> beyond = WarpRow(format, 4, 10, 1001, 1000);
    for (int32_t x = 16; x < 40; ++x) EXPECT_EQ(beyond[size_t(x)], 4 * x);
  }
}

TEST(Eyebrow, SettingsChooseWarpBlendOrNothing) {
  const struct {
    int32_t intensity, thickness;
    bool darker, brighter;
  } cases[] = {{0, 0, false, false}, {0, 60, true, false}, {20, 0, false, true}, {50, 50, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.intensity << "/" << c.thickness);
    Face f;
    Photo photo(320, 200);
    // A dark natural brow along brow A's line, for the warp to push back.
    for (int32_t y = 66; y < 78; ++y)
      for (int32_t x = 66; x < 130; ++x) photo.bytes[(size_t(y) * 320 + x) * 2] = 60;
    const Photo before = photo;
    ASSERT_EQ(f.Run(&photo, c.intensity, c.thickness), KFM_OK);
    bool darker = false, brighter = false;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x) {
        darker |= photo.Luma(x, y) < before.Luma(x, y);
        brighter |= photo.Luma(x, y) > before.Luma(x, y);
      }
    EXPECT_EQ(darker, c.darker);
    EXPECT_EQ(brighter, c.brighter);
  }
}

TEST(Eyebrow, ThicknessIsAPercentOfTheFullBlend) {
  // A black brow at thickness 100 is the full multiply: the brow's core drops to about a third of the
  // skin (59 of 170 with the shipped model). Read as a 0..256 level, 100 would leave it at 127.
  Face f;
  Photo photo(320, 200);
  ASSERT_EQ(f.Run(&photo, 0, 100), KFM_OK);
  int32_t darkest = 255;
  for (int32_t y = 50; y < 90; ++y)
    for (int32_t x = 60; x < 140; ++x) darkest = std::min<int32_t>(darkest, photo.Luma(x, y));
  EXPECT_LT(darkest, 80);
}

TEST(Eyebrow, TheBrowIsLaidOnTheBrowThePhotoShows) {
  // The photo's brow A runs six rows below the outline's (outlines put brows too high, above glasses
  // frames): the brow is seated on it and drawn there; on plain skin it stays where the outline has it.
  const std::vector<KVX_Point> p = Outline();
  const KVX_Point a = p[19], m{(p[21].x + p[26].x) / 2, (p[21].y + p[26].y) / 2}, b = p[24];
  auto lineY = [&](double x) {  // the parabola through the three brow points
    return a.y * (x - m.x) * (x - b.x) / double((a.x - m.x) * (a.x - b.x)) +
           m.y * (x - a.x) * (x - b.x) / double((m.x - a.x) * (m.x - b.x)) +
           b.y * (x - a.x) * (x - m.x) / double((b.x - a.x) * (b.x - m.x));
  };
  Photo photo(320, 200);
  for (int32_t x = a.x; x <= b.x; ++x) {
    const int32_t y = int32_t(lineY(x) + 0.5) + 6;
    for (int32_t r = -2; r <= 2; ++r) photo.bytes[(size_t(y + r) * 320 + x) * 2] = 90;
  }
  KFM_Image im;
  KFM_ImportImage(&im, &photo.rec);
  const KVX_Point brow[3] = {a, m, b}, eyeTop = p[42];
  KVX_Point seated[3];
  EXPECT_NEAR(KFM_SeatBrow(&im, brow, eyeTop, seated), 6, 1);
  EXPECT_EQ(seated[1].x, m.x);
  Photo plain(320, 200);
  KFM_Image flat;
  KFM_ImportImage(&flat, &plain.rec);
  EXPECT_EQ(KFM_SeatBrow(&flat, brow, eyeTop, seated), 0);
  EXPECT_EQ(seated[1].y, m.y);

  // The drawn brow (a black tint at thickness 100, no warp) darkens the photo's brow, not the skin
  // above it.
  Face f;
  const Photo before = photo;
  ASSERT_EQ(f.Run(&photo, 0, 100), KFM_OK);
  double mass = 0, rows = 0;
  for (int32_t y = 40; y < 100; ++y)
    for (int32_t x = 80; x < 120; ++x) {
      const double d = before.Luma(x, y) - photo.Luma(x, y);
      mass += d, rows += d * (y - (lineY(x) + 6));
    }
  ASSERT_GT(mass, 1000);
  EXPECT_NEAR(rows / mass, 0, 2.0);
}

TEST(Eyebrow, BrowBTakesTheMirroredModel) {
  // The shipped brow is thick at its inner end. On a mirror-symmetric face the two drawn brows are
  // mirror images, each thick towards the nose.
  Face f;
  Photo photo(320, 200);
  ASSERT_EQ(f.Run(&photo, 0, 100), KFM_OK);
  int64_t sumA = 0, sumB = 0, massA = 0, massB = 0;
  for (int32_t y = 40; y < 100; ++y)
    for (int32_t x = 0; x < 160; ++x) {
      const int32_t a = 170 - photo.Luma(x, y), b = 170 - photo.Luma(320 - x, y);
      sumA += int64_t{a} * x, massA += a;
      sumB += int64_t{b} * x, massB += b;
    }
  ASSERT_GT(massA, 1000);
  ASSERT_GT(massB, 1000);
  // The brow ends' midpoint is x 97.5 (brow B mirrored onto brow A); an unmirrored brow B would
  // weigh towards its outer end and land below it.
  EXPECT_GT(double(sumA) / massA, 98.5);
  EXPECT_GT(double(sumB) / massB, 98.5);
}

TEST(Eyebrow, Refusals) {
  EXPECT_EQ(KFM_Eyebrow(nullptr, nullptr), KFM_ERR_ARGUMENT);
  std::vector<uint8_t> grey(16 * 8, 255), colour(16 * 8 * 3, 255);
  KVX_Point three[3] = {{0, 4}, {8, 2}, {15, 4}};
  const struct {
    const char* what;
    int32_t code, points;
    bool colourModel, empty;
    int32_t result;
  } cases[] = {{"two points", 17, 2, false, false, KFM_ERR_POINTS},
               {"four points", 17, 4, false, false, KFM_ERR_POINTS},
               {"24-bit model", 51, 3, true, false, KFM_ERR_TEMPLATE_FORMAT},
               {"empty slot", 0, 3, false, true, KFM_ERR_NO_MODEL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Face f;
    Photo photo(320, 200);
    const Photo before = photo;
    KVX_Point four[4] = {three[0], three[1], three[2], three[2]};
    KVX_EffectModel m{};
    m.planeCode = c.code;
    m.width = 16;
    m.height = 8;
    m.plane[0] = c.colourModel ? colour.data() : grey.data();
    m.pitch[0] = c.colourModel ? 48 : 16;
    m.points = c.points == 4 ? four : three;
    m.pointCount = c.points;
    if (c.empty)
      f.e->browModel = {};
    else
      ASSERT_EQ(KFM_SetEyeBrowModel(f.e, &m), KFM_OK);
    EXPECT_EQ(f.Run(&photo, 50, 50), c.result);
    EXPECT_EQ(photo.bytes, before.bytes);
  }
  Face f;
  Photo photo(320, 200);
  const std::vector<KVX_Point> key(16, KVX_Point{100, 100});
  EXPECT_EQ(f.Run(&photo, 50, 50, key), KFM_ERR_NO_GEOMETRY);
}

TEST(Eyebrow, BrowsAtTheImageEdge) {
  // Brows near the top edge and eyes below the bottom: the boxes are cut to the image and the
  // threshold is read from the reference point's nearest cell.
  Face f;
  Photo photo(320, 60);
  EXPECT_EQ(f.Run(&photo, 80, 50, Outline(-70)), KFM_OK);
  std::vector<KVX_Point> low = Outline(0);
  low[42] = {100, 400}, low[54] = {220, 400};
  EXPECT_EQ(f.Run(&photo, 80, 50, low), KFM_OK);
}

}  // namespace
