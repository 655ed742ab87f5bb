// The blends with their auxiliary images (a second image and a mask placed anywhere over the image):
// applied whole and in bands of rows or columns they give the same image, the blend rule at every
// pixel the images cover and the target untouched elsewhere; and the calls that are refused.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "imagefx/EffectIds.h"
#include "imagefx/EffectObject.h"
#include "imagefx/tests/TestImage.h"

namespace {

using imagefx_test::TestImage;

struct Place {
  int32_t x, y, w, h;
};

// An auxiliary image with its place over the image.
struct Aux {
  TestImage image;
  Place at;
};

ImageEffectGeometry GeometryOf(const Aux& a, uint32_t format) {
  return {format, a.at.w, a.at.h};
}

// A blend built with the given auxiliary images (null effect and the status on failure).
int32_t BuildBlend(uint32_t format, int32_t w, int32_t h, uint32_t id, int32_t amount, const Aux* a,
                   const Aux* b, ImageEffect** out) {
  const uint8_t colour[3] = {250, 30, 140};
  uint8_t block[8] = {};
  std::memcpy(block, &amount, 4);
  std::memcpy(block + 4, colour, 3);
  const ImageEffectGeometry g{format, w, h};
  const ImageEffectDesc desc{id, block, 8};
  const ImageEffectDescList list{&desc, 1, 0};
  const ImageEffectGeometry ga = a ? GeometryOf(*a, format) : ImageEffectGeometry{};
  const ImageEffectGeometry gb = b ? GeometryOf(*b, 0x64000000) : ImageEffectGeometry{};
  *out = nullptr;
  return ImageEffectBuild(&g, &g, a ? &ga : nullptr, b ? &gb : nullptr, &list, out);
}

// The planes of `image` at the band's corner, as apply's caller gives them (chroma columns by the
// plane's factor, in steps of plane 0's bytes).
ImageEffectPlanes PlanesAtCorner(TestImage& image, const ImageEffectObject* o, int32_t top, int32_t left) {
  ImageEffectPlanes p = image.PlanesAt(top);
  for (uint32_t i = 0; i < o->planeCount; ++i)
    p.plane[i] += int64_t{left / o->xFactor[i]} * o->sampleBytes[0];
  return p;
}

// Applies in bands of `rows` rows over the columns [left, right); each call's target at its band's
// corner, where the blend writes every pixel of the band in place. Each call must produce the band
// cut to the auxiliary images the effect reads (image A only when `readsA`).
int32_t ApplyInBands(ImageEffect* e, TestImage& target, TestImage& source, Aux* a, Aux* b, bool readsA,
                     int32_t rows, int32_t left, int32_t right) {
  const ImageEffectObject* o = e->slots[0];
  for (int32_t top = 0; top < source.Height(); top += rows) {
    const int32_t bottom = std::min(top + rows, source.Height());
    ImageEffectAuxRect r{{left, top, right, bottom}, 0, 0, 0, 0};
    if (a) r.auxAX = a->at.x, r.auxAY = a->at.y;
    if (b) r.auxBX = b->at.x, r.auxBY = b->at.y;
    const ImageEffectPlanes t = PlanesAtCorner(target, o, top, left),
                            s = PlanesAtCorner(source, o, top, left);
    const ImageEffectPlanes pa = a ? a->image.PlanesAt(0) : ImageEffectPlanes{};
    const ImageEffectPlanes pb = b ? b->image.PlanesAt(0) : ImageEffectPlanes{};
    const int32_t status = ImageEffectApplyAux(e, &t, &s, a ? &pa : nullptr, b ? &pb : nullptr, &r);
    if (status != ImageEffectOk) return status;
    // The rows and columns produced: the band cut to where the auxiliary images lie.
    int32_t l = left, tp = top, rt = right, bt = bottom;
    for (const Aux* x : {readsA ? a : nullptr, b})
      if (x) {
        l = std::max(l, x->at.x), tp = std::max(tp, x->at.y);
        rt = std::min(rt, x->at.x + x->at.w), bt = std::min(bt, x->at.y + x->at.h);
      }
    if (rt <= l || bt <= tp) {
      if (r.band.right != r.band.left && r.band.bottom != r.band.top) return 97;
    } else if (r.band.left != l || r.band.top != tp || r.band.right != rt || r.band.bottom != bt) {
      return 98;
    }
  }
  return ImageEffectOk;
}

int32_t Blend(int32_t s, int32_t other, int32_t amount, std::optional<int32_t> mask) {
  if (mask) return s + (((other - s) * ((255 - *mask) * amount * 81)) >> 21);
  return s + (((other - s) * amount * 648) >> 16);
}

bool Inside(const Place& p, int32_t x, int32_t y) {
  return x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
}

struct Case {
  const char* name;
  uint32_t id;
  bool imageA, maskB;
  Place a, b;
};

// Every sample the blend rule gives on its own byte, packed 24-bit, the first three bytes of 32-bit
// pixels, grey, luma; and chroma where no mask picks one pixel of the block. Elsewhere the target
// keeps what it held.
// Columns left of `fromColumn` were not in the bands.
void ExpectTheRule(const Case& c, const ImageEffectObject* o, const TestImage& result,
                   const TestImage& before, const TestImage& src, const Aux* a, const Aux* b, int32_t amount,
                   int32_t fromColumn) {
  const int32_t w = src.Width(), h = src.Height();
  const int32_t bytes = o->formatClass == EffectClassPackedRgb ? o->sampleBytes[0] : 1;
  auto covered = [&](int32_t x, int32_t y) {
    return (!a || Inside(a->at, x, y)) && (!b || Inside(b->at, x, y)) && x >= fromColumn && x < w && y < h;
  };
  // 5:6:5 channels are not bytes: there only the pixels outside are looked at.
  const bool words = bytes == 2;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t k = 0; k < std::min(bytes, 3); ++k) {
        const size_t at = (size_t(y) * w + x) * bytes + k;
        int32_t want = before.Block(0)[at];
        if (covered(x, y) && words) continue;
        if (covered(x, y)) {
          const int32_t other =
              a ? a->image.Block(0)[(size_t(y - a->at.y) * a->at.w + (x - a->at.x)) * bytes + k]
                : int32_t(o->blendColor[k]);
          std::optional<int32_t> m;
          if (b) m = b->image.Block(0)[size_t(y - b->at.y) * b->at.w + (x - b->at.x)];
          want = Blend(src.Block(0)[at], other, amount, m);
        }
        ASSERT_EQ(result.Block(0)[at], want) << c.name << " plane 0 at " << x << "," << y << " byte " << k;
      }
  if (o->planeCount == 1 || b != nullptr || a == nullptr) return;
  const bool paired = EffectIsSemiPlanar(o->formatClass);
  const int32_t xf = paired ? 2 : o->xFactor[1], yf = o->yFactor[1];
  const int32_t cw = (w + xf - 1) / xf, ch = (h + yf - 1) / yf, aw = (a->at.w + xf - 1) / xf;
  for (int32_t cy = 0; cy < ch; ++cy)
    for (int32_t cx = 0; cx < cw; ++cx) {
      bool any = false;
      for (int32_t dy = 0; dy < yf; ++dy)
        for (int32_t dx = 0; dx < xf; ++dx) any = any || covered(cx * xf + dx, cy * yf + dy);
      for (int32_t p = 1; p < 3; ++p) {
        // Semi-planar: one interleaved block, two bytes a pair; planar: a block per plane.
        const int32_t blk = paired ? 1 : p, step = paired ? 2 : 1, byte = paired ? p - 1 : 0;
        const int32_t pitch = paired ? ((w + 1) & ~1) : cw, auxPitch = paired ? ((a->at.w + 1) & ~1) : aw;
        const size_t at = size_t(cy) * pitch + size_t(cx) * step + byte;
        int32_t want = before.Block(blk)[at];
        if (any) {
          const size_t from = size_t(cy - a->at.y / yf) * auxPitch + size_t(cx - a->at.x / xf) * step + byte;
          want = Blend(src.Block(blk)[at], a->image.Block(blk)[from], amount, std::nullopt);
        }
        ASSERT_EQ(result.Block(blk)[at], want) << c.name << " chroma " << p << " at " << cx << "," << cy;
      }
    }
}

TEST(AuxImages, BlendsGiveTheRuleWholeAndInBands) {
  const int32_t w = 37, h = 29, amount = 70;
  const Case cases[] = {
      {"image inside", EffectBlendImage, true, false, {4, 6, 30, 20}, {}},
      {"image over the bottom-right edge", EffectBlendImage, true, false, {8, 10, 40, 30}, {}},
      {"image past the top-left corner", EffectBlendImage, true, false, {-6, -4, 24, 18}, {}},
      {"image and a mask at odd places", EffectBlendImage, true, true, {2, 4, 34, 24}, {3, 5, 31, 21}},
      {"colour and a mask", EffectBlendColor, false, true, {}, {7, 1, 29, 27}},
      {"colour with an image it does not read", EffectBlendColor, true, false, {10, 10, 8, 8}, {}},
  };
  for (uint32_t format : {0x16000777u, 0x37001777u, 0x15000454u, 0x64000000u, 0x50000811u, 0x50000800u,
                          0x70000002u, 0x70000003u})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " on " << std::hex << format);
      std::optional<Aux> a, b;
      if (c.imageA) a.emplace(Aux{TestImage(format, c.a.w, c.a.h), c.a});
      if (c.maskB) b.emplace(Aux{TestImage(0x64000000, c.b.w, c.b.h), c.b});
      if (a) a->image.Fill(format + 5);
      if (b) b->image.Fill(format + 9);
      ImageEffect* e = nullptr;
      ASSERT_EQ(BuildBlend(format, w, h, c.id, amount, a ? &*a : nullptr, b ? &*b : nullptr, &e),
                ImageEffectOk);
      // The colour blend reads no image A: the object expects none.
      const bool readsA = c.id == EffectBlendImage;
      EXPECT_EQ(e->slots[0]->auxAPresent, readsA);
      Aux* pa = readsA ? &*a : nullptr;
      Aux* pb = b ? &*b : nullptr;
      TestImage src(format, w, h), before(format, w, h);
      src.Fill(format ^ c.id);
      before.Fill(77);
      Aux* given = a ? &*a : nullptr;
      TestImage whole = before;
      ASSERT_EQ(ApplyInBands(e, whole, src, given, pb, readsA, h, 0, w), ImageEffectOk);
      ExpectTheRule(c, e->slots[0], whole, before, src, pa, pb, amount, 0);
      for (int32_t rows : {1, 2, 7, 64}) {
        TestImage banded = before;
        ASSERT_EQ(ApplyInBands(e, banded, src, given, pb, readsA, rows, 0, w), ImageEffectOk) << rows;
        EXPECT_TRUE(banded == whole) << rows << " rows";
      }
      // Bands that start at an odd column: the rule right of it, the target kept left of it.
      TestImage right = before;
      ASSERT_EQ(ApplyInBands(e, right, src, given, pb, readsA, 5, 13, w), ImageEffectOk);
      ExpectTheRule(c, e->slots[0], right, before, src, pa, pb, amount, 13);
      ImageEffectDestroy(e);
    }
}

// A band beside the auxiliary image produces nothing; what the Part refuses stays refused; and the
// calls that cannot be served are refused before anything is written.
TEST(AuxImages, RefusedCallsLeaveTheTargetAlone) {
  const uint32_t format = 0x16000777;
  const int32_t w = 9, h = 7;
  TestImage src(format, w, h), dst(format, w, h);
  src.Fill(3);
  dst.Fill(4);
  const TestImage untouched = dst;
  Aux a{TestImage(format, 5, 4), {2, 1, 5, 4}}, b{TestImage(0x64000000, w, h), {0, 0, w, h}};
  a.image.Fill(5);
  ImageEffectPlanes t = dst.PlanesAt(0), s = src.PlanesAt(0), pa = a.image.PlanesAt(0),
                    pb = b.image.PlanesAt(0);
  ImageEffectPlanes nothing{};

  // Create gives a blend no image: apply refuses the blend toward one.
  ImageEffect* e = nullptr;
  ASSERT_EQ(BuildBlend(format, w, h, EffectBlendImage, 50, nullptr, nullptr, &e), ImageEffectOk);
  ImageEffectRect whole{0, 0, w, h};
  EXPECT_EQ(ImageEffectApply(e, &t, &s, &whole), ImageEffectBadArgument);
  ImageEffectDestroy(e);

  ASSERT_EQ(BuildBlend(format, w, h, EffectBlendImage, 50, &a, &b, &e), ImageEffectOk);
  struct Call {
    const char* name;
    const ImageEffectPlanes *auxA, *auxB;
    ImageEffectAuxRect rect;
    int32_t status;
  };
  const Call calls[] = {
      {"no image A", nullptr, &pb, {{0, 0, w, h}, 2, 1, 0, 0}, ImageEffectBadArgument},
      {"image A without planes", &nothing, &pb, {{0, 0, w, h}, 2, 1, 0, 0}, ImageEffectBadArgument},
      {"no mask", &pa, nullptr, {{0, 0, w, h}, 2, 1, 0, 0}, ImageEffectBadArgument},
      {"inverted band", &pa, &pb, {{0, 5, w, 2}, 2, 1, 0, 0}, ImageEffectBadArgument},
      {"empty band", &pa, &pb, {{3, 0, 3, h}, 2, 1, 0, 0}, ImageEffectBadArgument},
      {"image right of the band", &pa, &pb, {{0, 0, 4, h}, 4, 1, 0, 0}, ImageEffectOk},
      {"image below the image", &pa, &pb, {{0, 0, w, h}, 2, h, 0, 0}, ImageEffectOk},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    ImageEffectAuxRect r = c.rect;
    EXPECT_EQ(ImageEffectApplyAux(e, &t, &s, c.auxA, c.auxB, &r), c.status);
    if (c.status == ImageEffectOk) {
      EXPECT_TRUE(r.band.left == r.band.right || r.band.top == r.band.bottom);
    }
    EXPECT_TRUE(dst == untouched);
  }
  EXPECT_EQ(ImageEffectApply(e, &t, &s, &whole), ImageEffectBadArgument);
  EXPECT_TRUE(dst == untouched);
  ImageEffectDestroy(e);

  // Odd offsets of image A on formats whose chroma is paired or subsampled.
  for (uint32_t f : {0x70000002u, 0x50000811u}) {
    TestImage ys(f, 8, 6), yd(f, 8, 6);
    Aux ya{TestImage(f, 4, 4), {1, 2, 4, 4}};
    ASSERT_EQ(BuildBlend(f, 8, 6, EffectBlendImage, 50, &ya, nullptr, &e), ImageEffectOk);
    ImageEffectPlanes yt = yd.PlanesAt(0), yss = ys.PlanesAt(0), ypa = ya.image.PlanesAt(0);
    for (const ImageEffectAuxRect r0 :
         {ImageEffectAuxRect{{0, 0, 8, 6}, 1, 2, 0, 0}, ImageEffectAuxRect{{0, 0, 8, 6}, 2, 1, 0, 0},
          ImageEffectAuxRect{{0, 0, 8, 6}, 2, 2, 0, 0}}) {
      ImageEffectAuxRect r = r0;
      const bool even = r0.auxAX % 2 == 0 && r0.auxAY % 2 == 0;
      EXPECT_EQ(ImageEffectApplyAux(e, &yt, &yss, &ypa, nullptr, &r),
                even ? ImageEffectOk : ImageEffectBadArgument)
          << std::hex << f << std::dec << " at " << r0.auxAX << "," << r0.auxAY;
    }
    ImageEffectDestroy(e);
  }

  // Build: image A of another format or with a negative side, a mask with a negative side, an
  // auxiliary image for an effect that reads none (2), or for a chain of stages (3).
  const ImageEffectGeometry g{format, w, h}, other{0x16001777, 4, 4}, negative{format, -1, 4},
      mask{0x64000000, 4, -2}, fine{format, 4, 4};
  const uint8_t block[8] = {50, 0, 0, 0, 0, 0, 0, 0};
  const ImageEffectDesc blend{EffectBlendImage, block, 8}, negate{EffectNegative, nullptr, 0};
  const ImageEffectDesc pair[2] = {negate, blend};
  const ImageEffectDescList one{&blend, 1, 0}, negation{&negate, 1, 0}, chain{pair, 2, 0};
  struct BuildCase {
    const char* name;
    const ImageEffectGeometry *auxA, *auxB;
    const ImageEffectDescList* list;
    int32_t status;
  };
  for (const BuildCase& c : {BuildCase{"image A of another format", &other, nullptr, &one, 2},
                             BuildCase{"image A with a negative width", &negative, nullptr, &one, 2},
                             BuildCase{"mask with a negative height", &fine, &mask, &one, 2},
                             BuildCase{"image for an effect that reads none", &fine, nullptr, &negation, 2},
                             BuildCase{"mask for an effect that reads none", nullptr, &fine, &negation, 2},
                             BuildCase{"image for a chain", &fine, nullptr, &chain, 3}}) {
    ImageEffect* out = nullptr;
    EXPECT_EQ(ImageEffectBuild(&g, &g, c.auxA, c.auxB, c.list, &out), c.status) << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
  }
}

}  // namespace
