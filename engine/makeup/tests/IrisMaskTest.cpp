/*
 * Tests the making of iris masks, first stage by stage on small planes with known answers, then as
 * a chain on a drawn photo. FitAll builds the eye regions, searches circles in them and fits a
 * mask to each circle; refining and finishing then work on those same circles and masks, so the
 * order matters. Fitted holds the results of the chain and frees them when a test ends. The
 * identity transform is used throughout, so aligned and image coordinates are the same numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/makeup/IrisMask.h"
#include "engine/makeup/IrisSearch.h"

namespace {

constexpr KFM_AlignTransform kIdentity = {0, 65536, 65536, 65536};

// Red sits in bits 16-23 and blue in the lowest byte.
uint32_t Rgb(int32_t r, int32_t g, int32_t b) {
  return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Hue runs on a byte scale, not in degrees: (78, 120, 93) lies near 141 degrees, and 141 x 255 /
// 360 is about 100. The cases on either side of 50/51 and 194/195 pin both ends of the band.
// Inside it darkness gains 10 for each step of t, so t = 1 gives 110 and t = 4 gives 140 from a
// luma of 100.
TEST(IrisPixelScore, HueBandAndRamp) {
  const struct {
    uint32_t rgb;
    int32_t luma, c;
    int32_t darkness, colourfulness;
  } cases[] = {
      {Rgb(90, 90, 90), 90, 30, 90, 0},       // grey: dark only
      {Rgb(220, 120, 60), 100, 40, 100, 0},   // orange: outside the band
      {Rgb(193, 200, 158), 100, 40, 100, 0},  // hue 50
      // hue 51: sat 70, o = 200 so w = 200 * 56 >> 6 = 175, t = 1: ((175 / 4) * 70) >> 8 = 11.
      {Rgb(192, 200, 158), 100, 40, 110, 11},
      {Rgb(182, 158, 200), 100, 40, 110, 11},  // hue 194, t = 1
      {Rgb(183, 158, 200), 100, 40, 100, 0},   // hue 195
      // hue 100: sat 54, o = 140 so w = c + mx = 160, t = 4: (160 * 54) >> 8 = 33; 100 + 40.
      {Rgb(78, 120, 93), 100, 40, 140, 33},
  };
  for (const auto& c : cases) {
    const KFM_IrisScore s = KFM_IrisPixelScore(c.rgb, c.luma, c.c);
    EXPECT_EQ(s.darkness, c.darkness) << std::hex << c.rgb;
    EXPECT_EQ(s.colourfulness, c.colourfulness) << std::hex << c.rgb;
  }
}

// A w x h plane with a filled disc.
std::vector<uint8_t> DiscPlane(int32_t w, int32_t h, int32_t pitch, int32_t cx, int32_t cy, int32_t r,
                               uint8_t v) {
  std::vector<uint8_t> p(size_t(pitch) * h, 0);
  // The strict comparison leaves out pixels at exactly r, so a disc of radius 6 is 11 pixels wide.
  // Padding bytes between w and pitch stay 0.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) p[size_t(y) * pitch + x] = v;
  return p;
}

TEST(IrisCircleFit, MovesOntoTheDiscAndOnlyGrows) {
  const std::vector<uint8_t> p = DiscPlane(21, 21, 24, 13, 9, 6, 200);
  const KFM_IrisCircle c = KFM_FitCircleToMask(p.data(), 24, 21, 21, 4);
  // The search stops once the circle lies wholly on the disc (every further move ties).
  EXPECT_GT(c.x, 10);
  EXPECT_LE(c.y, 10);
  EXPECT_GE(c.radius, 4);
  const int32_t dx = c.x - 13, dy = c.y - 9;
  // Distance plus radius may reach 7, one more than the disc's 6. The plane's centre (10, 10) with
  // radius 4 would fail, as 3 x 3 + 1 x 1 = 10 exceeds 9, so the circle must really have moved.
  EXPECT_LE(dx * dx + dy * dy, (7 - c.radius) * (7 - c.radius));
  // An equal sum at the disc's true centre means that no pixel of the fitted circle hangs over the
  // edge.
  EXPECT_EQ(KFM_DiscSum(p.data(), 24, 21, 21, c), KFM_DiscSum(p.data(), 24, 21, 21, {13, 9, c.radius}));
  const KFM_IrisCircle none = KFM_FitCircleToMask(p.data(), 24, 21, 21, 0);
  EXPECT_EQ(none.x, 10);
  EXPECT_EQ(none.y, 10);
  EXPECT_EQ(none.radius, 0);
  // Radius 1 takes in the centre pixel alone; counting the pixels at distance 1 as well would give
  // 1000.
  EXPECT_EQ(KFM_DiscSum(p.data(), 24, 21, 21, {13, 9, 1}), 200);
}

TEST(IrisShape, FillsTheIrisAndClearsOutsideTheCircle) {
  // A ring touching the first row, with a hole (a catch light) and a stray byte outside the circle.
  constexpr int32_t w = 21, h = 21, pitch = 24, r = 10;
  std::vector<uint8_t> p = DiscPlane(w, h, pitch, 10, 10, 11, 180);
  for (int32_t y = 7; y < 11; ++y)
    for (int32_t x = 8; x < 12; ++x) p[size_t(y) * pitch + x] = 0;
  // This corner lies outside the circle and must be cleared, but it still counts in the fill mean,
  // so the mean has to be taken first: (357 x 180 + 90) / 358, just under 180.
  p[0] = 90;
  ASSERT_EQ(KFM_ShapeIrisMask(nullptr, p.data(), pitch, w, h, r), KFM_OK);
  EXPECT_EQ(p[0], 0);
  EXPECT_GT(p[size_t(9) * pitch + 10], 0);  // the hole is filled
  // Filled with the mean of the non-zero bytes (the ring's 180 and the stray 90).
  EXPECT_EQ(p[size_t(9) * pitch + 10], p[size_t(10) * pitch + 10]);
  EXPECT_GE(p[size_t(9) * pitch + 10], 170);
  // Bytes that were already set inside the circle keep their value; only the hole receives the
  // mean.
  EXPECT_EQ(p[size_t(15) * pitch + 10], 180);
  // With no non-zero byte there is no mean to fill with, and the plane must come back unchanged
  // without an error.
  std::vector<uint8_t> empty(size_t(pitch) * h, 0), copy = empty;
  EXPECT_EQ(KFM_ShapeIrisMask(nullptr, empty.data(), pitch, w, h, r), KFM_OK);
  EXPECT_EQ(empty, copy);
}

TEST(IrisStretch, CollapsedQuantilesKeepRawValues) {
  // Every pixel scores the same: the darkness points collapse, so both planes stay raw.
  uint8_t dark[4] = {200, 200, 200, 200}, colour[4] = {9, 9, 9, 9};
  // The histograms are the caller's to build and must agree with the planes: four pixels in a
  // single bin each.
  int32_t dh[256] = {}, ch[256] = {};
  dh[200] = 4;
  ch[9] = 4;
  KFM_StretchIrisScores(dark, colour, 4, 4, 1, dh, ch, 4);
  EXPECT_EQ(dark[0], 200);
  EXPECT_EQ(colour[0], 9);
}

// A 4:2:0 photo of two eyes on bright sclera; the irises dark grey or blue.
struct EyePhoto {
  // Declared ahead of the planes because members are initialised in declaration order and the
  // plane sizes use w and h.
  int32_t w = 200, h = 100;
  std::vector<uint8_t> y, u, v;
  KFM_Image img{};
  EyePhoto() : y(size_t(w) * h, 220), u(size_t(w / 2) * (h / 2), 128), v(size_t(w / 2) * (h / 2), 128) {
    // img points into this object's own vectors, so a copied EyePhoto would still refer to the
    // planes of the first; pass it by reference.
    img.format = KFM_FMT_YUV420P;
    img.width = w;
    img.height = h;
    img.plane[0] = y.data();
    img.plane[1] = u.data();
    img.plane[2] = v.data();
    img.pitch[0] = w;
    img.pitch[1] = img.pitch[2] = w / 2;
  }
  void Disc(int32_t cx, int32_t cy, int32_t r, uint8_t luma, uint8_t cu, uint8_t cv) {
    for (int32_t yy = 0; yy < h; ++yy)
      for (int32_t xx = 0; xx < w; ++xx)
        if ((xx - cx) * (xx - cx) + (yy - cy) * (yy - cy) <= r * r) {
          y[size_t(yy) * w + xx] = luma;
          // Up to four pixels share this sample, and one of them inside the disc is enough to
          // colour it, so the tint can reach a pixel past the luma edge.
          u[size_t(yy / 2) * (w / 2) + xx / 2] = cu;
          v[size_t(yy / 2) * (w / 2) + xx / 2] = cv;
        }
  }
};

// Owns the region and mask buffers of both eyes. Hand it on by pointer, since a copy's destructor
// would free the same buffers again.
struct Fitted {
  KFM_EyeRegion regions[2] = {};
  KFM_IrisCircle circles[2] = {};
  KFM_IrisMask masks[2] = {};
  ~Fitted() {
    KFM_FreeEyeRegions(nullptr, regions);
    KFM_FreeIrisMasks(nullptr, masks);
  }
};

// Each stage reads what the one before it wrote, so the first error skips the rest and is
// returned. The two eye centres match where the tests draw their discs.
int32_t FitAll(const EyePhoto& photo, Fitted* f) {
  const KVX_Mask none{};
  int32_t rc =
      KFM_BuildEyeRegions(nullptr, f->regions, &photo.img, &none, &none, {50, 50}, {150, 50}, kIdentity);
  if (rc == KFM_OK) rc = KFM_SearchIrisCircles(nullptr, f->regions, f->circles);
  if (rc == KFM_OK) rc = KFM_FitIrisMasks(nullptr, &photo.img, f->regions, f->circles, f->masks, kIdentity);
  return rc;
}

// Takes image coordinates, which must lie inside the mask's box; rows are padded, so the step
// comes from the pitch and not from right - left.
uint8_t At(const KFM_IrisMask& m, int32_t x, int32_t y) {
  return m.mask[size_t(y - m.top) * KFM_IrisMaskPitch(m) + (x - m.left)];
}

TEST(IrisMaskFit, DarkAndColouredIrisesThroughTheWholeChain) {
  EyePhoto photo;
  photo.Disc(50, 50, 10, 60, 128, 128);   // dark grey iris
  photo.Disc(150, 50, 10, 160, 180, 80);  // light blue iris
  Fitted f;
  ASSERT_EQ(FitAll(photo, &f), KFM_OK);
  EXPECT_EQ(f.masks[0].fitFlag, 0);
  // The blue iris has luma 160 against 60 for the grey one, and the flag tells the two kinds of
  // fit apart.
  EXPECT_EQ(f.masks[1].fitFlag, 1);
  for (const KFM_IrisMask& m : f.masks) {
    ASSERT_NE(m.mask, nullptr);
    EXPECT_EQ(m.right - m.left, m.bottom - m.top);
  }
  EXPECT_GT(At(f.masks[0], 50, 52), 128);
  ASSERT_EQ(KFM_RefineIrisMasks(nullptr, f.masks, f.circles), KFM_OK);
  for (int32_t e = 0; e < 2; ++e) {
    EXPECT_LE(std::abs(f.circles[e].x - (e ? 150 : 50)), 1) << e;
    EXPECT_LE(std::abs(f.circles[e].y - 50), 2) << e;
  }
  ASSERT_EQ(KFM_FinishIrisMasks(nullptr, f.circles, f.masks), KFM_OK);
  for (int32_t e = 0; e < 2; ++e) {
    const KFM_IrisMask& m = f.masks[e];
    EXPECT_GT(At(m, e ? 150 : 50, 52), 100) << e;
    // The corner of the square box lies outside the iris circle, so finishing must leave it at 0.
    EXPECT_EQ(At(m, m.left, m.top), 0) << e;
  }
  // The sclera around the irises is 220.
  const int32_t around = KFM_IrisSurroundLuma(&photo.img, f.masks, kIdentity);
  EXPECT_GE(around, 200);
  // 220 is the brightest luma in the photo, so no average of its pixels can exceed it.
  EXPECT_LE(around, 220);
}

TEST(IrisMaskFit, Refusals) {
  EyePhoto photo;
  photo.Disc(50, 50, 10, 60, 128, 128);
  photo.Disc(150, 50, 10, 60, 128, 128);
  Fitted f;
  ASSERT_EQ(FitAll(photo, &f), KFM_OK);
  KFM_IrisMask m = {};
  // The circle sits on the other eye, far from the region built around (50, 50), so nothing in
  // that region can vote for it.
  EXPECT_EQ(KFM_FitIrisMask(nullptr, &photo.img, f.regions[0], {150, 50, 8}, &m, kIdentity),
            KFM_ERR_NO_IRIS_VOTES);
  KFM_Image bgr = photo.img;
  // Only the format tag changes and the planes remain those of the 4:2:0 photo, so the refusal has
  // to come from the tag.
  bgr.format = KFM_FMT_BGR24;
  EXPECT_EQ(KFM_FitIrisMask(nullptr, &bgr, f.regions[0], f.circles[0], &m, kIdentity), KFM_ERR_FORMAT);
  // Neither refusal may leave a buffer behind: m is outside Fitted, and nothing here would free
  // it.
  EXPECT_EQ(m.mask, nullptr);
  EXPECT_EQ(KFM_IrisSurroundLuma(&bgr, f.masks, kIdentity), KFM_SURROUND_NO_LAYOUT);
  KFM_IrisMask empty[2] = {};
  // A pair without masks gets a code of its own, distinct from the one for an unsupported layout.
  EXPECT_EQ(KFM_IrisSurroundLuma(&photo.img, empty, kIdentity), KFM_SURROUND_NONE);
}

}  // namespace
