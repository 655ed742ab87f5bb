#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/skin/extract/FaceMask.h"
#include "engine/skin/extract/tests/SyntheticFace.h"

namespace {

struct Plane {
  Dermisk_Plane* p;
  Plane(int32_t w, int32_t h, int32_t bits = 8) : p(Dermisk_CreatePlane(nullptr, w, h, bits, 1)) {}
  ~Plane() { Dermisk_FreePlane(nullptr, &p); }
  uint8_t& at(int32_t x, int32_t y) { return p->rows[y][x]; }
  int32_t count(uint8_t v) const {
    int32_t n = 0;
    for (int32_t y = 0; y < p->height; ++y)
      for (int32_t x = 0; x < p->width; ++x) n += p->rows[y][x] == v;
    return n;
  }
  bool onlyZeroAnd255() const { return count(0) + count(255) == p->width * p->height; }
};

TEST(DermiskTrimap, BandsAroundTheRegionAndAlongTheBorder) {
  Plane m(30, 20);
  m.at(15, 10) = 255;  // a lone pixel: a plus of 128 with arms of 4
  ASSERT_EQ(Dermisk_MakeTrimap(nullptr, m.p), DERMISK_OK);
  EXPECT_EQ(m.count(128), 17);
  EXPECT_EQ(m.at(11, 10), 128);
  EXPECT_EQ(m.at(15, 14), 128);
  EXPECT_EQ(m.at(16, 11), 0);
  // A region touching the left edge: columns 0-4 of its rows become 128, deeper inside stays 255.
  Plane r(30, 30);
  for (int32_t y = 8; y < 23; ++y)
    for (int32_t x = 0; x < 20; ++x) r.at(x, y) = 255;
  ASSERT_EQ(Dermisk_MakeTrimap(nullptr, r.p), DERMISK_OK);
  for (int32_t y = 8; y < 23; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(r.at(x, y), 128);
  EXPECT_EQ(r.at(10, 15), 255);
  EXPECT_EQ(r.at(10, 9), 128);  // within 4 of the upper boundary
  EXPECT_EQ(r.at(10, 4), 128);  // the boundary row 8 stamps up to row 4
  EXPECT_EQ(r.at(10, 3), 0);
  EXPECT_EQ(r.at(23, 15), 128);
  EXPECT_EQ(r.at(24, 15), 0);
  Plane small(4, 20);
  EXPECT_EQ(Dermisk_MakeTrimap(nullptr, small.p), -3);
  EXPECT_EQ(Dermisk_MakeTrimap(nullptr, nullptr), DERMISK_ERR_NULL);
}

TEST(DermiskFacePrior, ShapesAndOutlineForms) {
  Plane d(20, 20);
  Dermisk_FillDisc(d.p, 10, 10, 3, 7);
  EXPECT_EQ(d.count(7), 29);  // lattice points with dx^2 + dy^2 <= 9
  Plane e(60, 60);
  const Dermisk_Point pts[3] = {{10, 20}, {30, 45}, {50, 20}};  // side, third, side
  Dermisk_FillEllipse(e.p, pts, 9);
  EXPECT_EQ(e.at(30, 20), 9);
  EXPECT_EQ(e.at(11, 20), 9);
  EXPECT_EQ(e.at(30, 44), 9);
  EXPECT_EQ(e.at(30, 47), 0);
  EXPECT_EQ(e.at(12, 35), 0);

  // No outline: the whole crop.
  Plane all(40, 30);
  Dermisk_FaceRegion none{5, 5, 35, 25, 0, 0, nullptr};
  Dermisk_FacePrior(nullptr, &none, all.p, 128);
  EXPECT_EQ(all.count(128), 40 * 30);

  // A 95-point outline and the 16-point form taken from it give the same prior.
  SyntheticFace f(160, 200, 80, 80, 45, 55);
  std::vector<int32_t> p95(190, 0);
  static constexpr int32_t kPick[15] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9};
  for (int32_t k = 0; k < 15; ++k)
    p95[2 * kPick[k]] = f.points16[2 * k], p95[2 * kPick[k] + 1] = f.points16[2 * k + 1];
  p95[2 * 66] = p95[2 * 71] = f.points16[30];
  p95[2 * 66 + 1] = p95[2 * 71 + 1] = f.points16[31];
  Plane a(160, 200), b(160, 200);
  Dermisk_FaceRegion r95{f.rect[0], f.rect[1], f.rect[2], f.rect[3], 0, 95, p95.data()};
  Dermisk_FaceRegion r16{f.rect[0], f.rect[1], f.rect[2], f.rect[3], 0, 16, f.points16.data()};
  Dermisk_FacePrior(nullptr, &r95, a.p, 128);
  Dermisk_FacePrior(nullptr, &r16, b.p, 128);
  EXPECT_EQ(std::memcmp(a.p->data, b.p->data, static_cast<size_t>(a.p->size)), 0);
  EXPECT_EQ(b.at(80, 80), 128);   // the face
  EXPECT_EQ(b.at(80, 190), 128);  // the neck disc
  EXPECT_EQ(b.at(2, 2), 0);
  // Eye and mouth centres in one place: the disc sits on the mouth, nothing divides by zero.
  std::vector<int32_t> flat(32, 50);
  const Dermisk_Point c = Dermisk_NeckDiscCentre(flat.data());
  EXPECT_EQ(c.x, 50);
  EXPECT_EQ(c.y, 50);
}

struct BuilderCase {
  int32_t format;
  int32_t pointCount;
};

TEST(DermiskFaceMask, OneShotFindsTheDrawnSkin) {
  SyntheticFace f(120, 150, 60, 62, 36, 44);
  for (const BuilderCase c : {BuilderCase{DERMISK_FMT_BGR24, 0}, BuilderCase{DERMISK_FMT_BGR24, 16},
                              BuilderCase{DERMISK_FMT_YUYV, 16}, BuilderCase{DERMISK_FMT_YUV24, 0}}) {
    Dermisk_Image im = f.As(c.format);
    Plane out(f.width, f.height);
    std::vector<int32_t> pts = f.points16;
    Dermisk_FaceRegion region{
        f.rect[0], f.rect[1], f.rect[2], f.rect[3], 0, c.pointCount, c.pointCount ? pts.data() : nullptr};
    ASSERT_EQ(Dermisk_FaceMask(nullptr, &im, &region, out.p), DERMISK_OK) << c.format;
    EXPECT_TRUE(out.onlyZeroAnd255());
    EXPECT_GT(MaskAgreement(f, out.p->data, out.p->pitch, f.width, f.height), 0.8)
        << c.format << " points " << c.pointCount;
    EXPECT_EQ(out.at(3, 3), 0);
    Dermisk_FreeImage(nullptr, &im);
  }
  Plane out(f.width, f.height);
  EXPECT_EQ(Dermisk_FaceMask(nullptr, &f.bgr, nullptr, out.p), DERMISK_ERR_NULL);
}

TEST(DermiskFaceMask, TrackedWithoutAndWithAPreviousMask) {
  SyntheticFace f(120, 150, 60, 62, 36, 44);
  for (int32_t format : {DERMISK_FMT_BGR24, DERMISK_FMT_YUYV}) {
    Dermisk_Image im = f.As(format);
    Dermisk_FaceRegion region{f.rect[0], f.rect[1], f.rect[2], f.rect[3], 0, 0, nullptr};
    Plane first(f.width, f.height);
    ASSERT_EQ(Dermisk_TrackedFaceMask(nullptr, &im, &region, nullptr, nullptr, first.p), DERMISK_OK);
    EXPECT_TRUE(first.onlyZeroAnd255());
    // Without an outline the band follows the rectangle's parabola, narrower than the drawn face: the
    // first tracked mask covers the middle of the face and the neck below it.
    EXPECT_GT(MaskAgreement(f, first.p->data, first.p->pitch, f.width, f.height), 0.6) << format;
    EXPECT_EQ(first.at(60, 50), 255);
    EXPECT_EQ(first.at(60, 140), 255);
    EXPECT_EQ(first.at(10, 60), 0);
    // A previous mask holding only the left half of the face: the band cut follows its trimap.
    Plane prev(f.width, f.height);
    for (int32_t y = 0; y < f.height; ++y)
      for (int32_t x = 0; x < f.width / 2; ++x) prev.at(x, y) = f.truth[static_cast<size_t>(y) * f.width + x];
    Dermisk_ColourModel model{};
    model.bins = Dermisk_ModelBins(format);
    ASSERT_EQ(Dermisk_ColourHistograms(nullptr, &im, first.p, 255, 0, &model), DERMISK_OK);
    Plane out(f.width, f.height);
    ASSERT_EQ(Dermisk_TrackedFaceMask(nullptr, &im, &region, prev.p, &model, out.p), DERMISK_OK);
    EXPECT_TRUE(out.onlyZeroAnd255());
    EXPECT_EQ(out.at(45, 60), 255) << format;
    EXPECT_EQ(out.at(85, 60), 0) << format;  // skin-coloured, but far outside the previous band
    // A model of other bins is not blended (it would be read as another histogram shape).
    Dermisk_ColourModel other = model;
    other.bins = model.bins == 16 ? 32 : 16;
    for (int32_t y = 0; y < f.height; ++y)
      for (int32_t x = 0; x < f.width / 2; ++x) prev.at(x, y) = f.truth[static_cast<size_t>(y) * f.width + x];
    EXPECT_EQ(Dermisk_TrackedFaceMask(nullptr, &im, &region, prev.p, &other, out.p), DERMISK_OK);
    MemFree(nullptr, model.skin);
    MemFree(nullptr, model.background);
    Dermisk_FaceRegion missing{f.rect[0], f.rect[1], f.rect[2], f.rect[3], 0, 16, nullptr};
    EXPECT_EQ(Dermisk_TrackedFaceMask(nullptr, &im, &missing, nullptr, nullptr, out.p), -3);
    Dermisk_FreeImage(nullptr, &im);
  }
  EXPECT_EQ(Dermisk_ModelBins(DERMISK_FMT_BGR24), 16);
  EXPECT_EQ(Dermisk_ModelBins(DERMISK_FMT_YUYV), 32);
}

}  // namespace
