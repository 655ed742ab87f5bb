// The colour looks and the warps: the values the design quotes, as tables of cases through the
// engine, the vignette's fall-off, and the refusals.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "imagefx/EffectIds.h"
#include "imagefx/EffectObject.h"
#include "imagefx/ImageEffect.h"
#include "imagefx/LightEffects.h"
#include "imagefx/LookEffects.h"
#include "imagefx/kernels/InkKernels.h"
#include "imagefx/kernels/KaleidoscopeKernels.h"
#include "imagefx/kernels/LightKernels.h"
#include "imagefx/kernels/LookLayout.h"
#include "imagefx/kernels/LumaKernels.h"
#include "imagefx/kernels/MonoVividKernels.h"
#include "imagefx/kernels/WarpKernels.h"
#include "imagefx/tests/TestImage.h"

using imagefx_test::ApplyWhole;
using imagefx_test::CreateOne;
using imagefx_test::TestImage;

namespace {

using Rgb = std::array<int32_t, 3>;

// Red, green, blue of pixel (x, y) of a 24-bit R, G, B image.
Rgb PixelAt(const TestImage& image, int32_t x, int32_t y) {
  // Counts on rows that follow each other without padding, Width() * 3 bytes apart, so it fits the
  // 24-bit codes alone. In a 41-pixel-wide image pixel (10, 10) starts at byte 10 * 123 + 30 =
  // 1260.
  const uint8_t* p = image.Block(0).data() + size_t(y) * size_t(image.Width()) * 3 + size_t(x) * 3;
  return {p[0], p[1], p[2]};
}

// Effect `id` with `words` on a w x h R, G, B image of one colour: the status, and the picture.
int32_t RunFlat(uint32_t id, const std::vector<int32_t>& words, Rgb colour, int32_t w, int32_t h,
                TestImage* out, uint32_t format = 0x16001777) {
  TestImage src(format, w, h);
  std::vector<uint8_t>& b = src.Block(0);
  // Bytes per pixel: 3 for the two 24-bit codes and 4 for whatever else is passed, so this helper
  // suits packed 24-bit and 32-bit images. With 4, the fourth byte is left as the image was made.
  const size_t n = format == 0x16001777 || format == 0x16000777 ? 3 : 4;
  for (size_t i = 0; i + n <= b.size(); i += n) {
    // Bit 0x1000 of the code tells the byte order: clear in 0x16000777 (blue first), set in
    // 0x16001777 (red first). `colour` itself is given as red, green, blue for both.
    const bool bgr = (format & 0x1000) == 0;
    b[i] = uint8_t(colour[bgr ? 2 : 0]);
    b[i + 1] = uint8_t(colour[1]);
    b[i + 2] = uint8_t(colour[bgr ? 0 : 2]);
  }
  ImageEffect* e = nullptr;
  int32_t status =
      CreateOne(format, w, h, id, words.empty() ? nullptr : words.data(), int32_t(words.size() * 4), &e);
  // Nothing was created on this path, so there is nothing to destroy, and `out` keeps its earlier
  // contents. The refusal tests read the status alone.
  if (status != ImageEffectOk) return status;
  status = ApplyWhole(e, *out, src);
  ImageEffectDestroy(e);
  return status;
}

// One colour through one effect. With the whole 2 x 2 image alike, an effect that reads neighbours
// sees the same colour there, so the last pixel speaks for the picture.
Rgb Look(uint32_t id, const std::vector<int32_t>& words, Rgb colour) {
  TestImage out(0x16001777, 2, 2);
  EXPECT_EQ(RunFlat(id, words, colour, 2, 2, &out), ImageEffectOk);
  return PixelAt(out, 1, 1);
}

// A flat image of luma `luma` and neutral chroma through one effect: the target's luma at (5, 0),
// or minus the status.
int32_t FlatLumaOf(uint32_t format, uint32_t id, const void* block, int32_t bytes, uint8_t luma,
                   TestImage* out) {
  TestImage src(format, 6, 4);
  std::fill(src.Block(0).begin(), src.Block(0).end(), luma);
  // Chroma 128 is neutral in both planar and interleaved layouts. For a grey image this is meant
  // to find empty blocks, and filling an empty range does nothing.
  for (int b = 1; b < 3; ++b) std::fill(src.Block(b).begin(), src.Block(b).end(), 128);
  ImageEffect* e = nullptr;
  int32_t status = CreateOne(format, 6, 4, id, block, bytes, &e);
  // Lumas are 0 to 255, so a negated non-zero status cannot be taken for a pixel value when a
  // caller compares the result.
  if (status != ImageEffectOk) return -status;
  status = ApplyWhole(e, *out, src);
  ImageEffectDestroy(e);
  return status != ImageEffectOk ? -status : out->Block(0)[5];
}

// An empty `words` makes RunFlat pass a null block of size 0, which is how the effects without
// parameters are created.
struct LookCase {
  const char* what;
  uint32_t id;
  std::vector<int32_t> words;
  Rgb in, expected;
};

TEST(Looks, QuotedColoursAsTheDesignGivesThem) {
  // Five zero words: look or mode 0, then centre and radii all 0. Zero radii leave both axes
  // without vignette, so the expected colours are those of the look alone.
  const std::vector<int32_t> off = {0, 0, 0, 0, 0};
  const LookCase cases[] = {
      {"look 0 black", EffectVintageStyles, off, {0, 0, 0}, {0, 2, 0}},
      {"look 0 white", EffectVintageStyles, off, {255, 255, 255}, {240, 245, 248}},
      {"look 0 grey", EffectVintageStyles, off, {128, 128, 128}, {140, 154, 109}},
      {"look 1 black", EffectVintageStyles, {1, 0, 0, 0, 0}, {0, 0, 0}, {0, 2, 51}},
      {"look 1 white", EffectVintageStyles, {1, 0, 0, 0, 0}, {255, 255, 255}, {242, 255, 255}},
      {"look 1 to grey", EffectVintageStyles, {1, 0, 0, 0, 0}, {160, 70, 0}, {81, 81, 81}},
      {"look 2 unchanged", EffectVintageStyles, {2, 0, 0, 0, 0}, {10, 200, 30}, {10, 200, 30}},
      {"warm hue blue", EffectMaxMinTone, {}, {0, 0, 255}, {255, 58, 0}},
      {"warm hue green", EffectMaxMinTone, {}, {0, 255, 0}, {255, 58, 0}},
      {"warm hue grey", EffectMaxMinTone, {}, {77, 77, 77}, {77, 77, 77}},
      {"faded colour black", EffectFadedColorLook, off, {0, 0, 0}, {0, 0, 19}},
      {"faded colour grey", EffectFadedColorLook, off, {128, 128, 128}, {123, 123, 111}},
      // The natural spline through (192, 213) and (255, 255) evaluates to 254 at 255.
      {"faded colour white", EffectFadedColorLook, off, {255, 255, 255}, {254, 254, 203}},
      {"blue cast grey", EffectBlueCastLook, off, {128, 128, 128}, {74, 114, 172}},
      {"blue cast white", EffectBlueCastLook, off, {255, 255, 255}, {255, 255, 255}},
      {"violet cast grey", EffectVioletCastLook, off, {128, 128, 128}, {123, 90, 160}},
      {"violet cast black", EffectVioletCastLook, off, {0, 0, 0}, {0, 0, 0}},
      {"lighten black", EffectFadedLightenLook, off, {0, 0, 0}, {44, 33, 18}},
      {"lighten by lightness", EffectFadedLightenLook, off, {200, 128, 56}, {188, 173, 136}},
      {"lighten white", EffectFadedLightenLook, off, {255, 255, 255}, {254, 254, 254}},
      {"film black", EffectSplitToneLook, {}, {0, 0, 0}, {58, 0, 0}},
      {"film grey 64", EffectSplitToneLook, {}, {64, 64, 64}, {159, 120, 88}},
      {"film grey 128", EffectSplitToneLook, {}, {128, 128, 128}, {216, 204, 181}},
      {"film white", EffectSplitToneLook, {}, {255, 255, 255}, {247, 255, 243}},
      {"mid-tone 30 grey", EffectMidtoneCurve, {30}, {128, 128, 128}, {223, 223, 223}},
      {"mid-tone 30 white", EffectMidtoneCurve, {30}, {255, 255, 255}, {247, 247, 247}},
      {"mid-tone -30 grey", EffectMidtoneCurve, {-30}, {128, 128, 128}, {66, 66, 66}},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Look(c.id, c.words, c.in), c.expected);
  }
}

// Both byte orders and the per-pixel rule of the 32-bit formats give the same colours.
TEST(Looks, ByteOrdersAndThePerPixelRuleAgree) {
  for (uint32_t id : {EffectFadedLightenLook, EffectSplitToneLook, EffectVioletCastLook}) {
    SCOPED_TRACE(id);
    // The block size must fit the effect: this look takes no parameters, the other two take five
    // words, and a wrong size is refused by create.
    const std::vector<int32_t> words =
        id == EffectSplitToneLook ? std::vector<int32_t>{} : std::vector<int32_t>{0, 0, 0, 0, 0};
    const Rgb in = {200, 90, 30};
    const Rgb rgb = Look(id, words, in);
    TestImage bgr(0x16000777, 2, 2), bgra(0x37000777, 2, 2);
    ASSERT_EQ(RunFlat(id, words, in, 2, 2, &bgr, 0x16000777), ImageEffectOk);
    ASSERT_EQ(RunFlat(id, words, in, 2, 2, &bgra, 0x37000777), ImageEffectOk);
    const uint8_t* p = bgr.Block(0).data();
    // Both formats in this part store blue first, so the bytes are read backwards before they are
    // compared with the R, G, B reference.
    EXPECT_EQ((Rgb{p[2], p[1], p[0]}), rgb);
    p = bgra.Block(0).data();
    EXPECT_EQ((Rgb{p[2], p[1], p[0]}), rgb);
  }
}

// The vignette: the centre keeps the look's colour, a pixel one radius away (weight 255, as
// 2^30 / r^2 is truncated) is scaled by 497 / 512, and far pixels are black; a zero radius leaves
// that axis without vignette.
TEST(Looks, VignetteDarkensOutsideTheEllipse) {
  // The size leaves room for all probes around centre (10, 10) with radii 10 and 5: (20, 10) and
  // (10, 15) are one radius away, and (40, 0) is at (30 / 10)^2 + (10 / 5)^2 = 13 in squared
  // radii, far in the black.
  const int32_t w = 41, h = 21;
  TestImage out(0x16001777, w, h);
  ASSERT_EQ(RunFlat(EffectBlueCastLook, {1, 10, 10, 10, 5}, {255, 255, 255}, w, h, &out), ImageEffectOk);
  EXPECT_EQ(PixelAt(out, 10, 10), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelAt(out, 20, 10), (Rgb{247, 247, 247}));  // (255 * 497) >> 9
  EXPECT_EQ(PixelAt(out, 10, 15), (Rgb{247, 247, 247}));
  EXPECT_EQ(PixelAt(out, 40, 0), (Rgb{0, 0, 0}));
  // With the x radius 0 the column no longer counts: (40, 10) lies on the centre's row and stays
  // white, while (40, 15) is one y radius below it and is scaled as before.
  ASSERT_EQ(RunFlat(EffectBlueCastLook, {1, 10, 10, 0, 5}, {255, 255, 255}, w, h, &out), ImageEffectOk);
  EXPECT_EQ(PixelAt(out, 40, 10), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelAt(out, 40, 15), (Rgb{247, 247, 247}));
  // The colour look filter's vignette alone (look 2).
  ASSERT_EQ(RunFlat(EffectVintageStyles, {2, 10, 10, 10, 5}, {200, 100, 50}, w, h, &out), ImageEffectOk);
  EXPECT_EQ(PixelAt(out, 10, 10), (Rgb{200, 100, 50}));
  // Each channel is scaled by itself and cut, not rounded: 200 * 497 >> 9 = 194, 100 * 497 >> 9 =
  // 97, 50 * 497 >> 9 = 48 (from 48.5).
  EXPECT_EQ(PixelAt(out, 20, 10), (Rgb{194, 97, 48}));
  EXPECT_EQ(PixelAt(out, 40, 20), (Rgb{0, 0, 0}));
}

TEST(Looks, RefusalsAndFormatsWithoutAKernel) {
  TestImage out(0x16001777, 2, 2);
  // A mode other than 0 and 1 would size the block for neither.
  EXPECT_EQ(RunFlat(EffectFadedColorLook, {2, 0, 0, 0, 0}, {1, 2, 3}, 2, 2, &out), ImageEffectBadArgument);
  // Four words are 16 bytes where this effect takes 20, so the block fails on its size whatever it
  // holds.
  EXPECT_EQ(RunFlat(EffectFadedColorLook, {0, 0, 0, 0}, {1, 2, 3}, 2, 2, &out), ImageEffectBadArgument);
  // Grey and the second semi-planar class have neither a kernel nor a per-pixel rule.
  ImageEffect* e = nullptr;
  const int32_t words[5] = {0, 0, 0, 0, 0};
  EXPECT_EQ(CreateOne(0x64000000, 4, 4, EffectFadedLightenLook, words, 20, &e), ImageEffectUnsupported);
  EXPECT_EQ(CreateOne(0x70000003, 4, 4, EffectSplitToneLook, nullptr, 0, &e), ImageEffectUnsupported);
  // The lightness look takes the first planar code only, the tone looks both.
  EXPECT_EQ(CreateOne(0x50001811, 4, 4, EffectFadedLightenLook, words, 20, &e), ImageEffectUnsupported);
  // The same code and the same words as the refused line above, with another look: the refusal
  // depends on which layouts the effect has a kernel for, not on the format as such.
  ASSERT_EQ(CreateOne(0x50001811, 4, 4, EffectFadedColorLook, words, 20, &e), ImageEffectOk);
  ImageEffectDestroy(e);
}

// The mid-tone curve on both semi-planar classes: a grey through the curve stays neutral.
TEST(Looks, MidtoneCurveOnSemiPlanarImages) {
  for (uint32_t format : {0x70000002u, 0x70000003u}) {
    // The result 223 for luma 128 is the one the R, G, B table gives for grey 128 with shift 30,
    // so the curve acts on luma as it does on a grey colour. As 128 is neutral for U and V alike,
    // the two chroma orders must agree.
    TestImage out(format, 6, 4);
    const int32_t shift = 30;
    EXPECT_EQ(FlatLumaOf(format, EffectMidtoneCurve, &shift, 4, 128, &out), 223);
    for (uint8_t v : out.Block(1)) EXPECT_EQ(v, 128);
  }
}

// On YUV layouts a grey stays grey with neutral chroma (the warm hue keeps greys).
TEST(Looks, WarmHueKeepsYuvGreys) {
  for (uint32_t format : {0x50000811u, 0x70000002u}) {
    // Comparing the whole images checks luma and chroma together: a conversion to colour and back
    // that lost one step would already show as 89 or 127.
    TestImage src(format, 6, 4), dst(format, 6, 4);
    std::fill(src.Block(0).begin(), src.Block(0).end(), 90);
    for (int b = 1; b < 3; ++b) std::fill(src.Block(b).begin(), src.Block(b).end(), 128);
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(format, 6, 4, EffectMaxMinTone, nullptr, 0, &e), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
    EXPECT_TRUE(dst == src);
    ImageEffectDestroy(e);
  }
}

// A w x h R, G, B image whose pixel (x, y) holds (x, y, 7): what a warp shows tells where it sampled.
TestImage PositionImage(int32_t w, int32_t h) {
  // Coordinates are stored in single bytes, so both sides must stay at 256 or less; column 256
  // would read as 0 again. The largest picture made here is 100 x 100. The constant blue shows a
  // channel mix-up.
  TestImage image(0x16001777, w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = image.Block(0).data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 7;
    }
  return image;
}

Rgb Warped(uint32_t id, const std::vector<int32_t>& words, int32_t w, int32_t h, int32_t x, int32_t y,
           TestImage* keep = nullptr) {
  TestImage src = PositionImage(w, h), dst(0x16001777, w, h);
  ImageEffect* e = nullptr;
  EXPECT_EQ(CreateOne(0x16001777, w, h, id, words.data(), int32_t(words.size() * 4), &e), ImageEffectOk);
  // EXPECT_EQ does not leave the function, so a failed create has to be caught before the apply.
  // No pixel can equal the -1 values, hence the caller's comparison fails too.
  if (e == nullptr) return {-1, -1, -1};
  EXPECT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  ImageEffectDestroy(e);
  // Callers that look at more than one pixel get the whole picture through `keep` and ignore the
  // returned colour.
  if (keep != nullptr) *keep = dst;
  return PixelAt(dst, x, y);
}

struct WarpCase {
  const char* what;
  uint32_t id;
  std::vector<int32_t> words;
  int32_t x, y, sourceX, sourceY;
};

TEST(Warps, SourcePositionsAsTheDesignGivesThem) {
  // Offsets are floored, so left and right differ. With the bulge, two pixels right of the centre
  // shrink to between 1 and 2 and give +1 (column 51), while two pixels left shrink to between -2
  // and -1 and give -2 (column 48).
  const WarpCase cases[] = {
      {"lens 100 right of centre", EffectFisheye, {100}, 60, 50, 55, 50},
      {"lens 100 left of centre", EffectFisheye, {100}, 40, 50, 44, 50},
      {"lens 100 top-left corner", EffectFisheye, {100}, 0, 0, 0, 0},
      {"lens 100 bottom-right", EffectFisheye, {100}, 99, 99, 97, 97},
      {"lens 0 copies", EffectFisheye, {0}, 13, 81, 13, 81},
      {"bulge centre", EffectBulge, {50, 50, 10}, 50, 50, 50, 50},
      {"bulge two right", EffectBulge, {50, 50, 10}, 52, 50, 51, 50},
      {"bulge two left (floored)", EffectBulge, {50, 50, 10}, 48, 50, 48, 50},
      {"bulge outside the rim", EffectBulge, {50, 50, 10}, 60, 50, 60, 50},
      {"bulge radius 1", EffectBulge, {50, 50, 1}, 50, 50, 50, 50},
  };
  for (const WarpCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Warped(c.id, c.words, 100, 100, c.x, c.y), (Rgb{c.sourceX, c.sourceY, 7}));
  }
}

TEST(Warps, BulgeCopiesOutsideItsCircleAndPullsInsideTowardTheCentre) {
  // The three circles cover different clippings on 64 x 48: the first lies wholly inside the
  // image, the second runs over the left and bottom edges, and the third has its centre in the top
  // right corner.
  for (auto [cx, cy, r] : {std::tuple{30, 20, 17}, std::tuple{3, 40, 25}, std::tuple{63, 0, 9}}) {
    SCOPED_TRACE(testing::Message() << cx << "," << cy << "," << r);
    TestImage out(0x16001777, 64, 48);
    Warped(EffectBulge, {cx, cy, r}, 64, 48, 0, 0, &out);
    int32_t inside = 0;
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const Rgb p = PixelAt(out, x, y);
        const int32_t dx = x - cx, dy = y - cy;
        // The rim counts as outside: at a distance of exactly r the pixel is copied, as (60, 50)
        // is in the case table with radius 10.
        if (dx * dx + dy * dy >= r * r) {
          ASSERT_EQ(p, (Rgb{x, y, 7})) << x << "," << y;
          continue;
        }
        // Counted so that the check after the loops can tell that the inner branch ran; without it
        // a circle with no inner pixels would pass unseen.
        ++inside;
        // Floored toward the centre: never farther out, and never past it by more than the floor.
        ASSERT_LE(p[0] - cx, std::max(dx, 0)) << x << "," << y;
        // Together with the line above this keeps the sampled column between the centre and the
        // pixel's own: for dx = -5 an offset from -5 to 0 is accepted, for dx = 5 one from 0 to 5.
        ASSERT_GE(p[0] - cx, std::min(dx, 0)) << x << "," << y;
        ASSERT_LE(p[1] - cy, std::max(dy, 0)) << x << "," << y;
        ASSERT_GE(p[1] - cy, std::min(dy, 0)) << x << "," << y;
      }
    EXPECT_GT(inside, 0);
  }
}

TEST(Warps, StrengthsPast150AndNegativeOnesAreTheSame) {
  // All three strengths must give the picture of 150. A negative strength is thus not the same as
  // 0, which copies the image in the case table above.
  TestImage a(0x16001777, 64, 48), b(0x16001777, 64, 48), c(0x16001777, 64, 48);
  Warped(EffectFisheye, {150}, 64, 48, 0, 0, &a);
  Warped(EffectFisheye, {500}, 64, 48, 0, 0, &b);
  Warped(EffectFisheye, {-1}, 64, 48, 0, 0, &c);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == c);
}

TEST(Warps, BulgeRefusesACentreOutsideAndRadiiWithoutATable) {
  ImageEffect* e = nullptr;
  // Columns and rows run from 0 to 99, so a centre at 100 is the first one outside. The last two
  // rows have a good centre and fail on a radius below 1.
  const int32_t cases[][3] = {{100, 50, 10}, {-1, 50, 10}, {50, 100, 10}, {50, 50, 0}, {50, 50, -4}};
  for (const auto& words : cases) {
    // 12 bytes is the right size for this effect, so each refusal comes from the values. The
    // pointer, null from the start, must still be null afterwards.
    EXPECT_EQ(CreateOne(0x16001777, 100, 100, EffectBulge, words, 12, &e), ImageEffectBadArgument);
    EXPECT_EQ(e, nullptr);
  }
}

// Kernels whose set-ups live elsewhere are run here on an object made by hand: the format decoded,
// the sizes, the parameters and the block, and source rows with `margin` repeated edge rows.
struct KernelRun {
  // Zeroed first: a field that the constructor and Block() do not set reaches the kernel as 0.
  ImageEffectObject object{};
  // `target` and `source` point into these vectors, and their elements point into the images. The
  // vectors must not grow after the constructor, and both images have to outlive the run.
  std::vector<std::vector<uint8_t*>> rows[2];  // target, source; one table per plane
  ImageEffectRows target{}, source{};

  KernelRun(TestImage& dst, TestImage& src, uint32_t id, std::vector<int32_t> words, int32_t margin) {
    // The decoder refuses 0x70000002, which create would replace, so the code 0x70020011 of the
    // same class 48 is decoded in its place.
    EXPECT_EQ(DecodeEffectFormat(src.Format() == 0x70000002 ? 0x70020011u : src.Format(), &object),
              ImageEffectOk);
    object.effectId = id;
    object.sourceWidth = object.targetWidth = src.Width();
    object.sourceHeight = object.targetHeight = src.Height();
    // The words go in without the parameter check that create makes, so a kernel can be handed
    // values such as a cell size of 0 or -3 and must refuse them itself.
    std::copy(words.begin(), words.end(), object.params);
    TestImage* images[2] = {&dst, &src};
    for (int k = 0; k < 2; ++k) {
      rows[k].resize(3);
      for (int p = 0; p < 3; ++p) {
        uint8_t* base = images[k]->Plane(p);
        // A plane the format lacks is skipped and its row table pointer stays null.
        if (base == nullptr) continue;
        // Chroma rows are rounded up for an odd height: with a factor of 2, both 9 and 10 luma
        // rows give 5 chroma rows.
        const int32_t planeRows = p == 0 ? src.Height() : (src.Height() + 1) / images[k]->ChromaYFactor();
        // Builds `margin` extra pointers on each side that repeat the first and last row. With
        // margin 2 on 10 rows there are 14 pointers, the first three all to row 0. The plane
        // pointer is then moved on by `margin`, so index 0 is row 0 and index -1 can be read as
        // well.
        for (int32_t r = -margin; r < planeRows + margin; ++r)
          rows[k][p].push_back(base + size_t(std::clamp(r, 0, planeRows - 1)) * size_t(images[k]->Pitch(p)));
        (k == 0 ? target : source).plane[p] = rows[k][p].data() + margin;
      }
    }
  }
  // The stage keeps a bare pointer and the size at this moment, so `block` must not be resized or
  // destroyed before the last Run. What a kernel writes there is still present in the next call.
  void Block(std::vector<uint8_t>& block) {
    object.table = {uint32_t(block.size()), EffectTablePrivate, block.data()};
  }
  // The rectangle is left, top, right, bottom with the last two exclusive. Several calls with
  // neighbouring bands act like the engine working through an image in parts, and they share the
  // block.
  int32_t Run(ImageEffectKernel kernel, ImageEffectRect rect) {
    return kernel(&object, &rect, &target, &source, nullptr, nullptr);
  }
};

TEST(Mosaic, CellsAverageAndSampleWhateverTheBands) {
  for (uint32_t format : {0x16001777u, 0x50000811u, 0x70000002u}) {
    SCOPED_TRACE(format);
    TestImage src(format, 10, 10);
    src.Fill(format);
    for (int32_t n : {1, 3, 4}) {
      SCOPED_TRACE(n);
      // Four bytes for each cell column, with the division rounded so that a partial last cell has
      // an entry: for n = 4 this is 14 / 4 = 3 cells or 12 bytes, for n = 3 it is 4 cells. The 255
      // start value must not leak into the result.
      std::vector<uint8_t> cache(size_t((n + 10) / n) * 4, 255);
      TestImage whole(format, 10, 10), banded(format, 10, 10), sampled(format, 10, 10);
      // The margin is n because the last cell row can reach past the image: with n = 4 it covers
      // rows 8 to 11 of 10, and the repeated edge rows supply 10 and 11.
      KernelRun a(whole, src, EffectMosaic, {n}, n), b(banded, src, EffectMosaic, {n}, n);
      a.Block(cache);
      b.Block(cache);
      ASSERT_EQ(a.Run(MosaicAverageKernel, {0, 0, 10, 10}), ImageEffectOk);
      // Bands of three rows cut through cells of four, so a band starts in the middle of a cell.
      // Its pixels still have to show the average over the full cell, including rows above the
      // band.
      for (int32_t top = 0; top < 10; top += 3)
        ASSERT_EQ(b.Run(MosaicAverageKernel, {0, top, 10, std::min(top + 3, 10)}), ImageEffectOk);
      EXPECT_TRUE(whole == banded);
      // A cell of one pixel is its own average, so the effect must be an exact copy in every
      // layout.
      if (n == 1) {
        EXPECT_TRUE(whole == src);
      }
      // No Block() call here: sampling takes one source pixel for each cell and gets by without
      // the cache of averages.
      KernelRun c(sampled, src, EffectPixelate, {n}, n);
      ASSERT_EQ(c.Run(MosaicSampleKernel, {0, 0, 10, 10}), ImageEffectOk);
      if (n == 1) {
        EXPECT_TRUE(sampled == src);
      }
      if (format == 0x16001777 && n == 4) {
        // The last cell column covers columns 8, 9 and twice 9 again, divided by 16.
        int32_t sum = 0;
        // Sums red over cell rows 4 to 7; a row of ten 24-bit pixels is 30 bytes. Pixel (9, 5)
        // lies in that cell and shows the average, while in the sampled picture pixel (6, 7) shows
        // the top left pixel (4, 4) of its own cell.
        for (int32_t y = 4; y < 8; ++y)
          for (int32_t x : {8, 9, 9, 9}) sum += src.Block(0)[size_t(y) * 30 + size_t(x) * 3];
        EXPECT_EQ(whole.Block(0)[5 * 30 + 9 * 3], sum / 16);
        EXPECT_EQ(sampled.Block(0)[7 * 30 + 6 * 3], src.Block(0)[4 * 30 + 4 * 3]);
      }
    }
  }
}

TEST(Mosaic, RefusesCellsBelowOneAndOtherLayouts) {
  TestImage src(0x16001777, 8, 8), dst(0x16001777, 8, 8);
  std::vector<uint8_t> cache(64, 255);
  // Margin 0 is enough, as the kernels have to return before they read a row. A cell size of 0
  // would otherwise be a divisor.
  for (int32_t n : {0, -3}) {
    KernelRun run(dst, src, EffectMosaic, {n}, 0);
    run.Block(cache);
    EXPECT_EQ(run.Run(MosaicAverageKernel, {0, 0, 8, 8}), ImageEffectBadArgument);
    EXPECT_EQ(run.Run(MosaicSampleKernel, {0, 0, 8, 8}), ImageEffectBadArgument);
  }
  TestImage src422(0x50000810, 8, 8), dst422(0x50000810, 8, 8);  // 4:2:2 planes
  KernelRun run(dst422, src422, EffectMosaic, {2}, 2);
  run.Block(cache);
  EXPECT_EQ(run.Run(MosaicAverageKernel, {0, 0, 8, 8}), ImageEffectUnsupported);
}

TEST(LumaKernels, PointValuesAsTheDesignGivesThem) {
  // Shared by all the texture blocks: each call of `texture` refills these four pixels, so a block
  // has to be used before the next one is made.
  uint8_t flat[4] = {128, 128, 128, 128};
  // Mirrors the 56-byte parameter block of the texture effect: 16 bytes of head and 8 of padding
  // put the pixel pointer at offset 24, and the shift follows at offset 48.
  struct Texture {
    int32_t head[4];
    int32_t pad[2];
    const uint8_t* pixels;
    int32_t rest[4];
    int32_t shift;
    int32_t tail;
  };
  // Holds with 8-byte pointers; with 4-byte ones the struct would be 52 bytes and the block would
  // be refused for its size, so the build stops instead.
  static_assert(sizeof(Texture) == 56, "texture block layout");
  auto texture = [&](uint8_t v, int32_t k) {
    std::fill(flat, flat + 4, v);
    Texture t{{0x64000000, 2, 2, 2}, {0, 0}, flat, {0, 0, 0, 0}, k, 0};
    return t;
  };
  // One target for each format, since the helper writes into an image of the format it is given.
  TestImage out(0x70000002, 6, 4), grey(0x64000000, 6, 4);
  EXPECT_EQ(FlatLumaOf(0x70000002, EffectBlueTone, nullptr, 0, 35, &out), 0);
  EXPECT_EQ(FlatLumaOf(0x70000002, EffectBlueTone, nullptr, 0, 255, &out), 220);
  EXPECT_EQ(out.Block(1)[0], 110);  // the pair's second pointer reads 147, its first 110
  EXPECT_EQ(out.Block(1)[1], 147);
  EXPECT_EQ(FlatLumaOf(0x70000002, EffectInvertedGrey, nullptr, 0, 200, &out), 55);
  EXPECT_EQ(FlatLumaOf(0x64000000, EffectInvertedGrey, nullptr, 0, 1, &grey), 254);
  // Pairs of texture value and shift, applied to luma 100. The results fit 100 + ((value - 128) >>
  // shift), held at 0: value 255 with shift 2 adds 127 >> 2 = 31, value 127 with shift 1 adds -1
  // >> 1 = -1, and value 0 with shift 0 gives -28, hence 0.
  const std::pair<uint8_t, int32_t> textures[] = {{128, 0}, {128, 2}, {0, 0}, {255, 2}, {127, 1}};
  const int32_t expected[] = {100, 100, 0, 131, 99};
  for (size_t i = 0; i < 5; ++i) {
    Texture t = texture(textures[i].first, textures[i].second);
    EXPECT_EQ(FlatLumaOf(0x64000000, EffectTextureShade, &t, 56, 100, &grey), expected[i]) << i;
  }
}

TEST(LumaKernels, CoolToneOn32BitPixels) {
  for (uint32_t format : {0x37001777u, 0x37000777u}) {
    TestImage src(format, 2, 1), dst(format, 2, 1);
    // A white and a black pixel, which have the same bytes in either channel order, so the source
    // is one picture for both formats and just the places of the tinted channels differ. The
    // fourth bytes 77 and 9 must come through unchanged.
    const uint8_t px[8] = {255, 255, 255, 77, 0, 0, 0, 9};
    std::memcpy(src.Block(0).data(), px, 8);
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(format, 2, 1, EffectBlueTone, nullptr, 0, &e), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
    ImageEffectDestroy(e);
    const uint8_t* d = dst.Block(0).data();
    const bool rgba = format == 0x37001777;
    EXPECT_EQ((Rgb{d[rgba ? 0 : 2], d[1], d[rgba ? 2 : 0]}), (Rgb{196, 226, 254}));
    EXPECT_EQ(d[3], 77);
    EXPECT_EQ((Rgb{d[rgba ? 4 : 6], d[5], d[rgba ? 6 : 4]}), (Rgb{0, 6, 34}));
    EXPECT_EQ(d[7], 9);
  }
}

TEST(LumaKernels, TileBevelLinesAndWideImages) {
  const int32_t n = 8;
  // One weight for each position in the tile, both ends included, then 768 bytes for the clamp
  // table. As the checks show, 2 marks the border that is left alone, 0 the line next to it that
  // is shifted by 92, and 1 the inside.
  std::vector<uint8_t> w(size_t(n) + 1 + 768, 1);
  w[0] = w[size_t(n)] = 2;
  w[1] = w[size_t(n) - 1] = 0;
  // Both widths are multiples of 8, so width - 40 is a tile border in either, and the wide image
  // checks that the tiling is still in step 20000 columns out.
  for (int32_t width : {40, 20000}) {
    SCOPED_TRACE(width);
    TestImage src(0x64000000, width, 10), dst(0x64000000, width, 10);
    std::fill(src.Block(0).begin(), src.Block(0).end(), 120);
    // 200 + 92 = 292 is past the byte range, so this pixel must be held at 255 and not wrap to 36.
    src.Block(0)[size_t(width) * 7 + 3] = 200;  // on a +92 line
    KernelRun run(dst, src, 0x3800, {n}, 0);
    run.Block(w);
    ASSERT_EQ(run.Run(TileBevelKernel, {0, 0, width, 10}), ImageEffectOk);
    auto at = [&](int32_t x, int32_t y) { return dst.Block(0)[size_t(y) * size_t(width) + size_t(x)]; };
    // Row 1 is a -92 line, which gives 120 - 92 = 28, except where it crosses a border column.
    for (int32_t x : {width - 40, width - 39, width - 37, width - 36, width - 33})  // x % 8 = 0, 1, 3, 4, 7
      EXPECT_EQ(at(x, 1), x % 8 == 0 ? 120 : 28) << x;
    EXPECT_EQ(at(width - 39, 3), 212);  // column line +92
    EXPECT_EQ(at(width - 33, 3), 28);   // column line -92
    EXPECT_EQ(at(width - 38, 3), 120);  // inside
    EXPECT_EQ(at(width - 40, 5), 120);  // border column
    EXPECT_EQ(at(3, 7), 255);
  }
}

// The centre-bright vignette on 100 x 100 grey 100: 159 at the centre, 79 in the corner, 119 at the
// top edge's middle (terms made here as the set-up makes them).
TEST(LumaKernels, VignetteTermsFallTowardTheEdges) {
  const int32_t w = 100, h = 100, m = 100;
  std::vector<uint8_t> block(size_t(m) * 4 + 768, 0);
  // Half the squared diagonal, 10000 for 100 x 100. The middle term is 0.5 * 1.6 * 256 = 204 and
  // the one at index 0 is (0.5 - 2500 / 10000) * 1.6 * 256 = 102. Row and column terms add up to
  // the factor: 100 * (204 + 204) >> 8 = 159, 100 * (102 + 102) >> 8 = 79, 100 * (102 + 204) >> 8
  // = 119.
  const double big = (double(w) * w + double(h) * h) * 0.5;
  for (int32_t i = 0; i < m; ++i) {
    const auto col = int32_t(std::fabs(0.5 - (i - w / 2) * double(i - w / 2) / big) * 1.6 * 256);
    const auto row = int32_t((0.5 - (i - h / 2) * double(i - h / 2) / big) * 1.6 * 256);
    // One word serves row i and column i: the row term sits in the high half and the column term
    // in the low half, masked so that its upper bits cannot spill into the row's.
    const uint32_t word = (uint32_t(row) << 16) | (uint32_t(col) & 0xFFFF);
    std::memcpy(block.data() + 4 * i, &word, 4);
  }
  TestImage src(0x70000002, w, h), dst(0x70000002, w, h);
  std::fill(src.Block(0).begin(), src.Block(0).end(), 100);
  KernelRun run(dst, src, 0x3400, {}, 0);
  run.Block(block);
  ASSERT_EQ(run.Run(VignetteKernel, {0, 0, w, h}), ImageEffectOk);
  EXPECT_EQ(dst.Block(0)[50 * 100 + 50], 159);
  EXPECT_EQ(dst.Block(0)[0], 79);
  EXPECT_EQ(dst.Block(0)[50], 119);
}

TEST(LumaKernels, MirrorTakesTheLeftHalf) {
  // The odd width has a middle column that is its own mirror: for 7, columns 0 to 2 are copied,
  // column 3 stays, and columns 4, 5, 6 show 2, 1, 0.
  for (int32_t w : {8, 7}) {
    TestImage src = PositionImage(w, 2), dst(0x16001777, w, 2);
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(0x16001777, w, 2, EffectMirrorHalf, nullptr, 0, &e), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
    ImageEffectDestroy(e);
    for (int32_t x = 0; x < w; ++x)
      EXPECT_EQ(PixelAt(dst, x, 1)[0], x < w / 2 ? x : w - 1 - x) << w << " " << x;
  }
  TestImage src(0x70000002, 8, 2), dst(0x70000002, 8, 2);
  // Every chroma byte differs, so the expected list shows that whole pairs are mirrored: the pair
  // 10, 11 comes back at the end as 10, 11 and not as 11, 10, which would swap U and V.
  for (int i = 0; i < 8; ++i) src.Block(1)[size_t(i)] = uint8_t(10 + i);
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x70000002, 8, 2, EffectMirrorHalf, nullptr, 0, &e), ImageEffectOk);
  ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  ImageEffectDestroy(e);
  const std::vector<uint8_t> pairs(dst.Block(1).begin(), dst.Block(1).end());
  EXPECT_EQ(pairs, (std::vector<uint8_t>{10, 11, 12, 13, 12, 13, 10, 11}));
}

TEST(Stylise, JitterTakesRowsAboveAndKeepsColumnsPastTheReach) {
  for (int32_t n : {1, 5}) {
    SCOPED_TRACE(n);
    TestImage dst(0x16001777, 40, 30);
    Warped(EffectDiffuse, {n}, 40, 30, 0, 0, &dst);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const Rgb p = PixelAt(dst, x, y);
        if (n == 1) {
          // With amount 1 no choice is left: each pixel shows the one straight above it, and the
          // top row shows itself.
          ASSERT_EQ(p, (Rgb{x, std::max(y - 1, 0), 7})) << x << "," << y;
          continue;
        }
        // Columns from n on must not move. Nearer the left edge the column may differ, so just the
        // row is checked there.
        if (x >= n) {
          ASSERT_EQ(p[0], x);
        }
        // The source row lies 1 to n rows above, held at row 0: for n = 5, pixel row 8 may show
        // rows 3 to 7, and row 0 shows row 0.
        ASSERT_GE(p[1], std::max(y - n, 0));
        ASSERT_LE(p[1], std::max(y - 1, 0));
      }
  }
  // Amounts are kept to 1..20.
  TestImage a(0x16001777, 40, 30), b(0x16001777, 40, 30);
  // Both amounts are raised to 1. That the pictures are equal also needs the jitter to repeat from
  // one effect object to the next.
  Warped(EffectDiffuse, {0}, 40, 30, 0, 0, &a);
  Warped(EffectDiffuse, {-3}, 40, 30, 0, 0, &b);
  EXPECT_TRUE(a == b);
}

TEST(Stylise, GlowLiftsBrightNeighbourhoodsOnly) {
  // In a flat image the neighbourhood is as bright as the pixel: 100 is below the level where
  // light is added and stays, 200 is above it and reaches 255.
  EXPECT_EQ(Look(EffectHighlightLift, {}, {100, 100, 100}), (Rgb{100, 100, 100}));
  EXPECT_EQ(Look(EffectHighlightLift, {}, {200, 200, 200}), (Rgb{255, 255, 255}));
  // The same bytes on both orders: red and blue weights change places.
  TestImage rgb(0x16001777, 2, 2), bgr(0x16000777, 2, 2);
  ASSERT_EQ(RunFlat(EffectHighlightLift, {}, {250, 150, 60}, 2, 2, &rgb), ImageEffectOk);
  // The colour is turned round along with the byte order, so both sources hold the bytes 250, 150,
  // 60. Equal outputs then mean that the kernel treats bytes by position.
  ASSERT_EQ(RunFlat(EffectHighlightLift, {}, {60, 150, 250}, 2, 2, &bgr, 0x16000777), ImageEffectOk);
  EXPECT_TRUE(rgb.Block(0) == bgr.Block(0));
  // Other formats: no kernel; the pixels are copied.
  TestImage out(0x37001777, 2, 2);
  ASSERT_EQ(RunFlat(EffectHighlightLift, {}, {200, 200, 200}, 2, 2, &out, 0x37001777), ImageEffectOk);
  EXPECT_EQ(out.Block(0)[0], 200);
}

TEST(Stylise, LevelStretchRamps) {
  // The two rows for 80 fit one ramp from 40 to 160 for red and green: 40 gives 0, the middle 100
  // gives 128 and 160 gives 255. Blue has a ramp of its own, where 100 gives 12 and 150 gives 174.
  const LookCase cases[] = {
      {"identity at 0", EffectLevelStretch, {0}, {17, 130, 250}, {17, 130, 250}},
      {"80", EffectLevelStretch, {80}, {100, 100, 100}, {128, 128, 12}},
      {"200 is 80", EffectLevelStretch, {200}, {100, 100, 100}, {128, 128, 12}},
      {"80 ends", EffectLevelStretch, {80}, {40, 160, 150}, {0, 255, 174}},
      {"negative is 0", EffectLevelStretch, {-9}, {17, 130, 250}, {17, 130, 250}},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Look(c.id, c.words, c.in), c.expected);
  }
}

TEST(Stylise, RainbowAlongTheDiagonal) {
  TestImage out(0x16001777, 3, 3);
  ASSERT_EQ(RunFlat(EffectRainbowOverlay, {0}, {128, 128, 128}, 3, 3, &out), ImageEffectOk);
  EXPECT_EQ(PixelAt(out, 2, 2), (Rgb{157, 114, 114}));  // the start hue, (255, 54, 54)
  ASSERT_EQ(RunFlat(EffectRainbowOverlay, {0}, {255, 255, 255}, 3, 3, &out), ImageEffectOk);
  EXPECT_EQ(PixelAt(out, 2, 2), (Rgb{254, 184, 184}));
  // Black stays black whatever the hue, which sets this blend apart from a plain mix with the
  // hue's colour.
  ASSERT_EQ(RunFlat(EffectRainbowOverlay, {77}, {0, 0, 0}, 3, 3, &out), ImageEffectOk);
  for (uint8_t v : out.Block(0)) EXPECT_EQ(v, 0);
  // Hues taken modulo 360.
  TestImage src(0x16001777, 31, 17);
  src.Fill(5);
  // Returns the picture's bytes for a start hue, so hues that differ by whole turns can be
  // compared directly.
  auto run = [&](int32_t hue) {
    TestImage dst(0x16001777, 31, 17);
    ImageEffect* e = nullptr;
    EXPECT_EQ(CreateOne(0x16001777, 31, 17, EffectRainbowOverlay, &hue, 4, &e), ImageEffectOk);
    EXPECT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
    ImageEffectDestroy(e);
    return dst.Block(0);
  };
  EXPECT_EQ(run(0), run(360));
  EXPECT_EQ(run(0), run(-360));
  EXPECT_EQ(run(-90), run(270));
  // Guards the three equalities above: they would also hold if the hue had no effect at all.
  EXPECT_NE(run(0), run(90));
  // One pixel: no diagonal; the start hue.
  TestImage one(0x16001777, 1, 1);
  ASSERT_EQ(RunFlat(EffectRainbowOverlay, {0}, {128, 128, 128}, 1, 1, &one), ImageEffectOk);
  EXPECT_EQ(PixelAt(one, 0, 0), (Rgb{157, 114, 114}));
}

TEST(LightLooks, LeakRampHasRoomForItsLastEntry) {
  // For 1000 x 1000 the diagonal is the root of 2000000 cut to 1414. At this size the ramp is
  // shorter than the diagonal, unlike in the small images below.
  const LightLeakLayout big = LightLeakLayoutOf(1000, 1000);
  EXPECT_EQ(big.n, 1282);
  EXPECT_EQ(big.d, 1414);
  EXPECT_EQ(big.length, 1064);
  // 1 x 2 and 2 x 5: the ramp is one entry longer than the diagonal; curve C stays after it.
  for (auto [w, h] : {std::pair{1, 2}, std::pair{2, 5}}) {
    const LightLeakLayout l = LightLeakLayoutOf(w, h);
    EXPECT_EQ(l.length, l.d + 1);
    // The reserved room must equal the ramp's length here, one more than d; room for just d
    // entries would let the last entry run into the curve behind it.
    EXPECT_EQ(l.reserve, l.length);
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(0x16001777, w, h, EffectLightLeakLook, nullptr, 0, &e), ImageEffectOk);
    const EffectTableBlock& t = e->slots[0]->table;
    // The block is 1536 bytes, then n words, then the reserved ramp words, then a curve of 256
    // bytes; 1536 + 256 gives the 1792 in the sum.
    EXPECT_EQ(t.size, uint32_t(1792 + 4 * (l.n + l.reserve)));
    uint8_t curve[256];
    // The list holds pairs of input and output: 0 to 0, 84 to 77, 216 to 244, 255 to 255.
    // Comparing all 256 bytes with the curve in the block shows that filling the ramp did not
    // write over it.
    LookSpline({0, 0, 84, 77, 216, 244, 255, 255}, curve);
    EXPECT_EQ(0, std::memcmp(t.data + 1536 + 4 * (l.n + l.reserve), curve, 256));
    // The last ramp entry (the orange segment's end) is lit.
    EXPECT_GT(t.data[1536 + 4 * l.n + 4 * (l.length - 1) + 3], 0);
    ImageEffectDestroy(e);
  }
}

TEST(LightLooks, SideLightTintsContinueAcrossTheirBranches) {
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16001777, 40, 30, EffectSideLightLook, nullptr, 0, &e), ImageEffectOk);
  // The pointer belongs to the effect object and is valid until the destroy at the end. The three
  // tint tables start at 768, 1024 and 1280, one byte for each value of E.
  const uint8_t* t = e->slots[0]->table.data;
  // E = 24 gives (0, 29, 65) and E = 23 (0, ., 61), each scaled by 120 / 256.
  EXPECT_EQ((Rgb{t[768 + 24], t[1024 + 24], t[1280 + 24]}), (Rgb{0, 13, 30}));
  // The neighbour entry from the other branch: 61 * 120 >> 8 = 28, just below the 30 at E = 24, so
  // the tint has no jump. At 24 the products are 29 * 120 >> 8 = 13 and 65 * 120 >> 8 = 30.
  EXPECT_EQ(t[1280 + 23], (61 * 120) >> 8);
  ImageEffectDestroy(e);
}

TEST(LightLooks, PopArtQuadrants) {
  // The quadrants meet at column 200 and row 150, so (199, 149) is the last pixel of the top left
  // one and (200, 0) and (0, 150) are the first of its neighbours.
  TestImage out(0x16001777, 400, 300);
  ASSERT_EQ(RunFlat(EffectWholeImage6600, {2, 0}, {255, 255, 255}, 400, 300, &out), ImageEffectOk);
  EXPECT_EQ(PixelAt(out, 0, 0), (Rgb{255, 193, 15}));
  EXPECT_EQ(PixelAt(out, 199, 149), (Rgb{255, 193, 15}));
  EXPECT_EQ(PixelAt(out, 200, 0), (Rgb{0, 157, 218}));
  EXPECT_EQ(PixelAt(out, 0, 150), (Rgb{0, 230, 208}));
  EXPECT_EQ(PixelAt(out, 399, 299), (Rgb{255, 61, 150}));
  // A pixel must be brighter than the second word to get its quadrant's colour; white is 255 and
  // not above 255, so the picture turns black.
  ASSERT_EQ(RunFlat(EffectWholeImage6600, {2, 255}, {255, 255, 255}, 400, 300, &out), ImageEffectOk);
  EXPECT_EQ(PixelAt(out, 200, 150), (Rgb{0, 0, 0}));
  ASSERT_EQ(RunFlat(EffectWholeImage6600, {9, -5}, {255, 255, 255}, 400, 300, &out), ImageEffectOk);
  EXPECT_EQ(PixelAt(out, 0, 0), (Rgb{0, 0, 0}));  // -5 is 255: nothing is brighter
}

TEST(FilmStyles, BlockLayoutFiveSixFiveAndTheSecondPlanarCode) {
  ImageEffect* e = nullptr;
  const int32_t toned[6] = {1, 1, 10, 8, 12, 9};
  ASSERT_EQ(CreateOne(0x16001777, 30, 20, EffectFilmStyles, toned, 24, &e), ImageEffectOk);
  const EffectTableBlock& t = e->slots[0]->table;
  // Bytes of the vignette weights: one 4-byte word for each column and row, 4 * 50 = 200 here.
  // They sit in the middle of the block and move all that follows, which is why the ramps start at
  // 4864 + v. Three ramps of 256 end at 5632 + v, the block's size.
  const uint32_t v = 4 * (30 + 20);
  ASSERT_EQ(t.size, 5632 + v);
  // Style 1's three ramps come after the vignette weights.
  EXPECT_EQ((Rgb{t.data[4864 + v], t.data[4864 + v + 256], t.data[4864 + v + 512]}), (Rgb{188, 177, 153}));
  EXPECT_EQ(t.data[4864 + v + 255], 0);
  ImageEffectDestroy(e);
  // 5:6:5: 0xFFFF reads as (255, 255, 248).
  const int32_t plain[6] = {0, 0, 0, 0, 0, 0};
  // The first word 0 and the second word 0 ask for the plain variant, so the output can be
  // predicted from the curves in the block alone.
  ASSERT_EQ(CreateOne(0x15000454, 2, 1, EffectFilmStyles, plain, 24, &e), ImageEffectOk);
  // Curve entries are 32-bit words that start after the first 768 bytes, 256 for each channel. The
  // values are copied out with their low byte before the effect is destroyed.
  const auto* curves = reinterpret_cast<const int32_t*>(e->slots[0]->table.data + 768);
  const int32_t r = curves[255] & 0xFF, g = curves[256 + 255] & 0xFF, b = curves[512 + 248] & 0xFF;
  TestImage src(0x15000454, 2, 1), dst(0x15000454, 2, 1);
  std::fill(src.Block(0).begin(), src.Block(0).end(), 0xFF);
  ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  // The target pixel is low byte first. The curve results are cut back to 5, 6 and 5 bits and put
  // together with red on top.
  EXPECT_EQ(dst.Block(0)[0] | (dst.Block(0)[1] << 8), ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  ImageEffectDestroy(e);
  // The second planar code gets its tables (its kernel reads them); a switch of 2 is refused.
  TestImage p(0x50001811, 8, 6), q(0x50001811, 8, 6);
  p.Fill(4);
  ASSERT_EQ(CreateOne(0x50001811, 8, 6, EffectFilmStyles, toned, 24, &e), ImageEffectOk);
  EXPECT_EQ(ApplyWhole(e, q, p), ImageEffectOk);
  ImageEffectDestroy(e);
  const int32_t bad[6] = {0, 2, 0, 0, 0, 0};
  EXPECT_EQ(CreateOne(0x16001777, 8, 6, EffectFilmStyles, bad, 24, &e), ImageEffectBadArgument);
}

// Shadow ink and cartoon on hand-made stages (their set-up lives with the neighbourhood effects):
// ClampTable and column sums, radius and threshold as the set-up leaves them.
TestImage InkRun(ImageEffectKernel kernel, uint32_t id, const TestImage& src, int32_t r, int32_t t,
                 ImageEffectRect rect = {0, 0, 0, 0}) {
  // KernelRun takes images it may write to, so a const source is copied. The copy lives until the
  // end of the call, as the row pointers need it.
  TestImage copy = src, dst(src.Format(), src.Width(), src.Height());
  // 768 bytes for the clamp table and one 32-bit sum for each column. All start at 0, so whatever
  // sums a kernel needs it must build itself.
  std::vector<uint8_t> block(768 + 4 * size_t(src.Width()), 0);
  // Margin r, as the window of a pixel in the first or last row reaches r rows past the image.
  KernelRun run(dst, copy, id, {r, t}, r);
  run.Block(block);
  // A right side of 0, the default, stands for the whole image.
  if (rect.right == 0) rect = {0, 0, src.Width(), src.Height()};
  EXPECT_EQ(run.Run(kernel, rect), ImageEffectOk);
  return dst;
}

TEST(InkKernels, FlatAreasDarkPixelsAndPosterisedTones) {
  // In a flat area the window mean equals the pixel, so the threshold plays no part and the tone
  // alone decides. Ink turns 55 black and keeps 56; cartoon turns 35 black, while 36, 40, 55 and
  // 56 fall into one step, 27.
  struct Case {
    uint8_t flat;
    int32_t ink, cartoon;
  } cases[] = {{128, 128, 123}, {55, 0, 27}, {56, 56, 27},   {36, 0, 27},
               {35, 0, 0},      {40, 0, 27}, {255, 255, 219}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flat));
    TestImage src(0x70000002, 12, 10);
    std::fill(src.Block(0).begin(), src.Block(0).end(), c.flat);
    // Index 55 in a 12-pixel row is pixel (7, 4), whose window of radius 2 lies wholly inside the
    // image.
    EXPECT_EQ(InkRun(ShadowInkLumaKernel, 0x3500, src, 2, 6).Block(0)[55], c.ink);
    EXPECT_EQ(InkRun(CartoonLumaKernel, 0x7A00, src, 2, 6).Block(0)[55], c.cartoon);
  }
  // A pixel exactly t below its window mean is inked: centre c in a window of 24 pixels of v with
  // 25 (t + c) = 24 v + c, i.e. v = c + 25 t / 24; with t = 6 and v = 106.25 not whole, take
  // c = 100 inside a window summing to 25 * 106.
  TestImage src(0x64000000, 5, 5);
  std::fill(src.Block(0).begin(), src.Block(0).end(), 106);
  src.Block(0)[12] = 100;
  src.Block(0)[0] = 106 + 6;  // the sum: 24 * 106 + 6 + 100 = 25 * 106
  EXPECT_EQ(InkRun(ShadowInkLumaKernel, 0x3500, src, 2, 6).Block(0)[12], 0);
}

TEST(InkKernels, WindowsClampToTheImageNotTheBand) {
  TestImage src(0x70000002, 130, 9);
  src.Fill(11);
  const TestImage whole = InkRun(CartoonLumaKernel, 0x7A00, src, 3, 8);
  // The part starts at column 100 and row 2, so with radius 3 its first window needs columns from
  // 97 and rows from above the image. It must take the real pixels left of the band and not repeat
  // column 100.
  const TestImage part = InkRun(CartoonLumaKernel, 0x7A00, src, 3, 8, {100, 2, 130, 7});
  for (int32_t y = 2; y < 7; ++y)
    for (int32_t x = 100; x < 130; ++x)
      ASSERT_EQ(part.Block(0)[size_t(y) * 130 + size_t(x)], whole.Block(0)[size_t(y) * 130 + size_t(x)]);
}

TEST(InkKernels, RgbaPixelsMoveByOneDelta) {
  for (uint32_t format : {0x37001777u, 0x37000777u}) {
    TestImage src(format, 9, 9);
    // Each fourth byte gets its own value 7 to show that the ink leaves it alone.
    for (size_t i = 0; i < src.Block(0).size(); ++i) src.Block(0)[i] = i % 4 == 3 ? 7 : 230;
    const bool rgba = format == 0x37001777;
    uint8_t* centre = src.Block(0).data() + 4 * (4 * 9 + 4);
    centre[rgba ? 0 : 2] = 200, centre[1] = 100, centre[rgba ? 2 : 0] = 50;  // luma 124
    const TestImage out = InkRun(ShadowInkRgbaKernel, 0x3500, src, 2, 6);
    const uint8_t* d = out.Block(0).data() + 4 * (4 * 9 + 4);
    // One amount is taken from all three channels: 200 - 110 = 90, while 100 - 110 and 50 - 110
    // are held at 0. Scaling each channel would have kept the hue instead.
    EXPECT_EQ((Rgb{d[rgba ? 0 : 2], d[1], d[rgba ? 2 : 0]}), (Rgb{90, 0, 0}));
    EXPECT_EQ(d[3], 7);
  }
  // Radius 40 over white with one grey pixel (luma 100): no overflow, the pixel is inked to black.
  TestImage big(0x37001777, 90, 90);
  // The window is 81 x 81 = 6561 pixels, so its sum comes close to 6561 * 255 = 1673055, far more
  // than 16 bits hold. The pixel at (45, 45) has the whole window inside the 90 x 90 image.
  std::fill(big.Block(0).begin(), big.Block(0).end(), 255);
  uint8_t* p = big.Block(0).data() + 4 * (45 * 90 + 45);
  p[0] = p[1] = p[2] = 100;
  const TestImage out = InkRun(ShadowInkRgbaKernel, 0x3500, big, 40, 20);
  const uint8_t* d = out.Block(0).data() + 4 * (45 * 90 + 45);
  EXPECT_EQ((Rgb{d[0], d[1], d[2]}), (Rgb{0, 0, 0}));
  // Grey given to the packed 4:2:2 kernel: 3, nothing written.
  TestImage grey(0x64000000, 6, 6);
  std::vector<uint8_t> block(768 + 24, 0);
  TestImage dst(0x64000000, 6, 6);
  KernelRun run(dst, grey, 0x3500, {2, 6}, 2);
  run.Block(block);
  EXPECT_EQ(run.Run(ShadowInkPacked422Kernel, {0, 0, 6, 6}), ImageEffectUnsupported);
}

// The black-and-white and vivid looks on hand-made stages (their set-ups live with the other looks):
// clamp table, `curves` (one tone table or three curves) and, with the switch on, the row weights and
// the column weights.
struct LookStage {
  std::vector<uint8_t> block;
  TestImage out;
  // Stays -1 until a kernel has run; with several bands it holds the result of the last one.
  int32_t status = -1;
  // Builds the block, runs the bands and keeps the picture. The weights go straight into the
  // block, so the parameter words need the switch and can leave centre and radii at 0.
  LookStage(ImageEffectKernel kernel, uint32_t id, const TestImage& src, const std::vector<uint8_t>& curves,
            int32_t on, const std::vector<int32_t>& rowWeights = {},
            const std::vector<int32_t>& colWeights = {}, std::vector<ImageEffectRect> bands = {})
      : out(src.Format(), src.Width(), src.Height()) {
    // A marker value: bytes that the kernel did not write can be told from results.
    std::fill(out.Block(0).begin(), out.Block(0).end(), 0xEE);
    // The order is fixed by the kernels: 768 bytes for the clamp table, the curves, the row
    // weights, then the column weights. With one tone table and one row, the row weight is at 768
    // + 256 = 1024 and the first column weight at 1028.
    block.assign(768, 0);
    block.insert(block.end(), curves.begin(), curves.end());
    for (const std::vector<int32_t>* w : {&rowWeights, &colWeights})
      for (int32_t v : *w)
        block.insert(block.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    TestImage copy = src;
    KernelRun run(out, copy, id, {on, 0, 0, 0, 0}, 0);
    run.Block(block);
    if (bands.empty()) bands.push_back({0, 0, src.Width(), src.Height()});
    for (const ImageEffectRect& band : bands) status = run.Run(kernel, band);
  }
};

std::vector<uint8_t> Ramp(bool inverted, int copies = 1) {
  // `copies` repeats the table end to end: the black-and-white looks read one tone table, the
  // vivid look three curves, one for each channel.
  std::vector<uint8_t> t;
  for (int k = 0; k < copies; ++k)
    for (int i = 0; i < 256; ++i) t.push_back(uint8_t(inverted ? 255 - i : i));
  return t;
}

// One row of 24-bit pixels of `colour` through a look with the column weights `v` (row weight 0).
std::vector<Rgb> LookRow(ImageEffectKernel kernel, uint32_t id, Rgb colour,
                         const std::vector<uint8_t>& curves, int32_t on, const std::vector<int32_t>& v,
                         uint32_t format = 0x16001777) {
  // The number of weights sets the width, also with the switch off, when their values are not
  // used: {0} then simply asks for one pixel.
  const int32_t w = int32_t(v.size());
  TestImage src(format, w, 1);
  const bool bgr = format == 0x16000777;
  for (int32_t x = 0; x < w; ++x) {
    uint8_t* p = src.Block(0).data() + 3 * x;
    p[0] = uint8_t(colour[bgr ? 2 : 0]), p[1] = uint8_t(colour[1]), p[2] = uint8_t(colour[bgr ? 0 : 2]);
  }
  // With the row weight 0 the column weight is the whole vignette weight, so each pixel of the row
  // shows one value of `v`. Without the switch the block gets no weights.
  LookStage stage(kernel, id, src, curves, on, on == 1 ? std::vector<int32_t>{0} : std::vector<int32_t>{},
                  on == 1 ? v : std::vector<int32_t>{});
  EXPECT_EQ(stage.status, ImageEffectOk);
  std::vector<Rgb> row;
  for (int32_t x = 0; x < w; ++x) {
    const uint8_t* p = stage.out.Block(0).data() + 3 * x;
    // Returns red, green, blue for either byte order, so one expected table serves both formats.
    row.push_back({p[bgr ? 2 : 0], p[1], p[bgr ? 0 : 2]});
  }
  return row;
}

TEST(MonoVivid, PixelValuesAsTheDesignGivesThem) {
  const std::vector<uint8_t> identity3 = Ramp(false, 3), inverted = Ramp(true);
  // The vivid rows fit c + (440 * (c - L) >> 10), where L is the mean of the largest and smallest
  // channel. For (200, 100, 100) L is 150: 22000 >> 10 = 21 gives 221, and -22000 >> 10 = -22
  // gives 78, as the shift rounds down. For (250, 0, 0) the result 303 is held at 255 and the
  // negative ones at 0.
  struct Case {
    Rgb in, out;
  } vivid[] = {{{200, 100, 100}, {221, 78, 78}},
               {{90, 90, 90}, {90, 90, 90}},
               {{100, 102, 102}, {99, 102, 102}},  // -440 >> 10 is -1
               {{250, 0, 0}, {255, 0, 0}}};
  for (uint32_t format : {0x16001777u, 0x16000777u})
    for (const Case& c : vivid)
      EXPECT_EQ(LookRow(VividKernel, 0x6200, c.in, identity3, 0, {0}, format)[0], c.out);
  // Greys give T[c] in both; pure red enters the table as Y 76 or L 127.
  for (int32_t grey : {0, 77, 255}) {
    const int32_t t = 255 - grey;
    EXPECT_EQ(LookRow(LumaMonoKernel, 0x6000, {grey, grey, grey}, inverted, 0, {0})[0], (Rgb{t, t, t}));
    EXPECT_EQ(LookRow(LightnessMonoKernel, 0x6400, {grey, grey, grey}, inverted, 0, {0})[0], (Rgb{t, t, t}));
  }
  // The inverted table makes the index visible: 255 - 76 = 179 for luma, and 255 - 127 = 128 for
  // lightness, the mean of 255 and 0 rounded down.
  EXPECT_EQ(LookRow(LumaMonoKernel, 0x6000, {255, 0, 0}, inverted, 0, {0})[0], (Rgb{179, 179, 179}));
  EXPECT_EQ(LookRow(LightnessMonoKernel, 0x6400, {255, 0, 0}, inverted, 0, {0})[0], (Rgb{128, 128, 128}));
}

TEST(MonoVivid, VignetteBeforeOrAfterTheTable) {
  // Weights 0 and 128 leave the pixel at full scale, 500 darkens it, and from 853 on the factor is
  // 0.
  const std::vector<int32_t> v = {0, 128, 500, 853, 2000};
  const Rgb in = {200, 100, 100};
  // 0x6000 scales the channels first (v 500: factor 377, (147, 73, 73), Y 95, T 160); 0x6400 the
  // output (L 150, T 105, then 77); the vivid look its result.
  const std::vector<Rgb> luma = LookRow(LumaMonoKernel, 0x6000, in, Ramp(true), 1, v);
  const std::vector<Rgb> light = LookRow(LightnessMonoKernel, 0x6400, in, Ramp(true), 1, v);
  const std::vector<Rgb> vivid = LookRow(VividKernel, 0x6200, in, Ramp(false, 3), 1, v);
  const Rgb lumaFree = LookRow(LumaMonoKernel, 0x6000, in, Ramp(true), 0, {0})[0];
  // The last two pixels show the order of the steps: here the channels are black before the
  // inverted table, which turns them into 255, whereas in the next check the table's output is
  // scaled and ends at 0.
  EXPECT_EQ(luma, (std::vector<Rgb>{lumaFree, lumaFree, {160, 160, 160}, {255, 255, 255}, {255, 255, 255}}));
  EXPECT_EQ(light, (std::vector<Rgb>{{105, 105, 105}, {105, 105, 105}, {77, 77, 77}, {0, 0, 0}, {0, 0, 0}}));
  // At weight 500 each channel is scaled after the push: 221 * 377 >> 9 = 162 and 78 * 377 >> 9 =
  // 57.
  EXPECT_EQ(vivid, (std::vector<Rgb>{{221, 78, 78}, {221, 78, 78}, {162, 57, 57}, {0, 0, 0}, {0, 0, 0}}));
  // A switch other than 0 and 1: nothing written, 0.
  TestImage src(0x16001777, 2, 2);
  src.Fill(3);
  for (ImageEffectKernel k : {LumaMonoKernel, LightnessMonoKernel, VividKernel}) {
    // Three curves for each kernel, so that the block is big enough for the vivid look as well.
    // The return value is Ok, so the 0xEE bytes are what proves that nothing was written.
    LookStage stage(k, 0x6000, src, Ramp(false, 3), 2);
    EXPECT_EQ(stage.status, ImageEffectOk);
    for (uint8_t b : stage.out.Block(0)) ASSERT_EQ(b, 0xEE);
  }
}

TEST(MonoVivid, YuvLayouts) {
  for (uint32_t format : {0x50000811u, 0x50001811u, 0x70000002u}) {
    SCOPED_TRACE(format);
    TestImage src(format, 6, 6);
    src.Fill(format);
    // 0x6000 without vignette: T of the source luma, whatever the chroma; every chroma sample 128.
    LookStage mono(LumaMonoKernel, 0x6000, src, Ramp(true), 0);
    // Rows are reached through the pitch, which need not equal the width in these layouts.
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 6; ++x)
        ASSERT_EQ(mono.out.Plane(0)[y * mono.out.Pitch(0) + x], 255 - src.Plane(0)[y * src.Pitch(0) + x]);
    for (int p = 1; p < 3; ++p)
      for (uint8_t b : mono.out.Block(p)) ASSERT_EQ(b, 128);
    // Two bands with an odd boundary equal one, vignette on.
    const std::vector<int32_t> rows = {900, 300, 100, 0, 200, 700}, cols = {0, 50, 400, 60, 0, 10};
    // The curves differ in number for a reason: the weights lie directly behind them, so a block
    // with the wrong count would make a kernel read curve bytes as weights.
    for (auto [kernel, id, curves] : {std::tuple{ImageEffectKernel{LumaMonoKernel}, 0x6000u, Ramp(true)},
                                      std::tuple{ImageEffectKernel{LightnessMonoKernel}, 0x6400u, Ramp(true)},
                                      std::tuple{ImageEffectKernel{VividKernel}, 0x6200u, Ramp(false, 3)}}) {
      const LookStage whole(kernel, id, src, curves, 1, rows, cols);
      // The boundary at row 3 splits luma rows 2 and 3, which share one chroma row. The bands must
      // agree on who writes that row and from which pixels.
      const LookStage banded(kernel, id, src, curves, 1, rows, cols, {{0, 0, 6, 3}, {0, 3, 6, 6}});
      EXPECT_TRUE(whole.out == banded.out) << id;
    }
  }
  // The vivid look on Y 100, U 128, V 200: RGB (201, 49, 100), pushed to (233, 16, 89), back (89, 127, 230).
  TestImage flat(0x50000811, 2, 2);
  // The whole 2 x 2 image is one chroma block, so the single U and V sample belongs to all four
  // luma pixels.
  flat.Plane(0)[0] = flat.Plane(0)[1] = flat.Plane(0)[flat.Pitch(0)] = flat.Plane(0)[flat.Pitch(0) + 1] = 100;
  flat.Plane(1)[0] = 128;
  flat.Plane(2)[0] = 200;
  LookStage vivid(VividKernel, 0x6200, flat, Ramp(false, 3), 0);
  EXPECT_EQ((Rgb{vivid.out.Plane(0)[0], vivid.out.Plane(1)[0], vivid.out.Plane(2)[0]}), (Rgb{89, 127, 230}));
}

// The kaleidoscope on hand-made stages: a zeroed block sized for the mode with the tone table of its
// black point (50 in mode 2, else 20) in front.
struct Kaleidoscope {
  std::vector<uint8_t> block;
  TestImage out;
  int32_t status = -1;
  // The words are rotation in degrees, radius, mode, centre x and centre y.
  Kaleidoscope(const TestImage& src, std::vector<int32_t> words, std::vector<ImageEffectRect> bands = {})
      : out(src.Format(), src.Width(), src.Height()) {
    // Marker bytes in luma and first chroma block, by which the tests of refused bands see that
    // nothing was written.
    std::fill(out.Block(0).begin(), out.Block(0).end(), 0xEE);
    if (out.Block(1).size()) std::fill(out.Block(1).begin(), out.Block(1).end(), 0xEE);
    int32_t rows = 0, columns = 0;
    KaleidoscopeTileSize(words[1], &rows, &columns);
    // Number of toned copies of the tile: three for mode 2, two for mode 1, one for other modes.
    const size_t n = size_t(rows) * size_t(columns), sets = words[2] == 2 ? 3 : words[2] == 1 ? 2 : 1;
    // After the 256-byte tone table, packed colour needs three bytes a pixel for each copy, so
    // mode 1 takes 6n. The YUV layouts tone luma alone: two chroma planes once plus one luma plane
    // for each copy, 4n in mode 1.
    block.assign(256 + (src.Format() == 0x16001777 || src.Format() == 0x16000777 ? 3 * sets : 2 + sets) * n,
                 0);
    const int32_t b = words[2] == 2 ? 50 : 20;
    // Tones up to the black point become 0 and the rest are stretched to the full range, so 255
    // stays 255.
    for (int32_t i = 0; i < 256; ++i) block[size_t(i)] = uint8_t(i < b ? 0 : 255 * (i - b) / (255 - b));
    TestImage copy = src;
    KernelRun run(out, copy, 0x5900, words, 0);
    run.Block(block);
    if (bands.empty()) bands.push_back({0, 0, src.Width(), src.Height()});
    // The kernel is picked from the decoded object, so format and parameters must be in place
    // first. All bands share one block.
    for (const ImageEffectRect& band : bands) status = run.Run(ChooseKaleidoscopeKernel(&run.object), band);
  }
};

// The chosen triangle's edges (inward normals) and the fold of a point into it by reflections: the
// folded point, its distance from the nearest edge, and the number of reflections.
struct Fold {
  // (x, y) is where the point ends up, and `margin` tells how near it is to an edge, where
  // sampling may mix in pixels from the other side.
  double x, y, margin;
  int reflections;
};
Fold FoldInto(double degrees, double r, double cx, double cy, double x, double y) {
  // An independent model of the effect: it works in doubles on single points, with no tile and no
  // tables, so it does not repeat an error of the kernels.
  double vx[3], vy[3];
  for (int k = 0; k < 3; ++k) {
    // Three corners 120 degrees apart at distance r from the centre, which makes the triangle
    // equilateral.
    const double t = (degrees + 120.0 * k) * 6.28318 / 360;
    vx[k] = std::cos(t) * r + cx, vy[k] = std::sin(t) * r + cy;
  }
  double nx[3], ny[3], d[3];
  for (int e = 0; e < 3; ++e) {
    const int a = e, b = (e + 1) % 3;
    const double mx = (vx[a] + vx[b]) / 2, my = (vy[a] + vy[b]) / 2, len = std::hypot(cx - mx, cy - my);
    // The normal runs from the edge's middle to the centre and has length 1, so nx * x + ny * y +
    // d is the distance from the edge, positive on the triangle's side.
    nx[e] = (cx - mx) / len, ny[e] = (cy - my) / len, d[e] = -(nx[e] * vx[a] + ny[e] * vy[a]);
  }
  Fold f{x, y, 0, 0};
  // Goes round until a whole pass over the edges moves nothing. The limit on reflections ends the
  // loop if rounding keeps a point hopping across an edge.
  for (bool moved = true; moved && f.reflections < 10000;) {
    moved = false;
    for (int e = 0; e < 3; ++e) {
      const double dist = nx[e] * f.x + ny[e] * f.y + d[e];
      // Moving by twice the distance along the normal puts the point at its mirror image inside
      // that edge. It may now lie outside another edge, hence the further passes.
      if (dist < 0) f.x -= 2 * dist * nx[e], f.y -= 2 * dist * ny[e], ++f.reflections, moved = true;
    }
  }
  f.margin = 1e9;
  for (int e = 0; e < 3; ++e) f.margin = std::min(f.margin, nx[e] * f.x + ny[e] * f.y + d[e]);
  return f;
}

TEST(Kaleidoscope, EveryPixelShowsItsFoldedPlaceInTheTriangle) {
  // A linear picture: red X + 10, green Y + 5, blue (X + Y) / 2 + 20, so a sample is its position.
  const int32_t w = 90, h = 70;
  for (int32_t degrees : {0, 17, 90, 210}) {
    SCOPED_TRACE(degrees);
    TestImage src(0x16001777, w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = src.Block(0).data() + 3 * (size_t(y) * w + size_t(x));
        // All values fit a byte: red ends at 99, green at 74 and blue at 79 + 20 = 99. Blue
        // depends on both coordinates and so catches a sample whose x and y do not belong
        // together.
        p[0] = uint8_t(x + 10), p[1] = uint8_t(y + 5), p[2] = uint8_t((x + y) / 2 + 20);
      }
    const Kaleidoscope k(src, {degrees, 20, 0, 45, 35});
    ASSERT_EQ(k.status, ImageEffectOk);
    int32_t checked = 0, worst = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const Fold f = FoldInto(degrees, 20, 45, 35, x, y);
        // Pixels whose folded place is within 1.5 of an edge are left out, since resampling there
        // mixes neighbours from beyond the fold.
        if (f.margin < 1.5) continue;
        const uint8_t* p = k.out.Block(0).data() + 3 * (size_t(y) * w + size_t(x));
        const double want[3] = {f.x + 10, f.y + 5, (f.x + f.y) / 2 + 20};
        for (int c = 0; c < 3; ++c) worst = std::max(worst, int32_t(std::lround(std::abs(p[c] - want[c]))));
        ++checked;
      }
    // More than half the picture has to be compared, so that the skipping above cannot empty the
    // test.
    EXPECT_GT(checked, w * h / 2);
    EXPECT_LE(worst, 3);  // two truncating resamplings
  }
}

TEST(Kaleidoscope, WholeImageBandsAndRotationsModulo120) {
  TestImage src(0x16000777, 40, 30);
  src.Fill(5);
  // Each band lacks one side of the 40 x 30 image: bottom, top, left and right. A part is refused
  // before a byte is written, so this kernel has to be given the whole image.
  for (ImageEffectRect band : {ImageEffectRect{0, 0, 40, 15}, ImageEffectRect{0, 1, 40, 30},
                               ImageEffectRect{1, 0, 40, 30}, ImageEffectRect{0, 0, 39, 30}}) {
    const Kaleidoscope k(src, {0, 8, 0, 20, 15}, {band});
    EXPECT_EQ(k.status, ImageEffectUnsupported);
    for (uint8_t b : k.out.Block(0)) ASSERT_EQ(b, 0xEE);
  }
  // A turn by 120 degrees maps the triangle onto itself: -30 + 120 = 90, 120 - 120 = 0 and 250 -
  // 240 = 10.
  const int32_t same[][2] = {{-30, 90}, {120, 0}, {250, 10}};
  for (const auto& pair : same)
    EXPECT_TRUE(Kaleidoscope(src, {pair[0], 8, 0, 20, 15}).out ==
                Kaleidoscope(src, {pair[1], 8, 0, 20, 15}).out);
  // Another mode than 1 and 2 is the plain one; a second call gives the same picture.
  EXPECT_TRUE(Kaleidoscope(src, {10, 8, 7, 20, 15}).out == Kaleidoscope(src, {10, 8, 0, 20, 15}).out);
  TestImage copy = src;
  // The second run finds the block filled by the first, so it shows that the kernel does not rely
  // on the zeroed tile area.
  Kaleidoscope twice(src, {10, 8, 1, 20, 15}, {{0, 0, 40, 30}, {0, 0, 40, 30}});
  EXPECT_TRUE(twice.out == Kaleidoscope(src, {10, 8, 1, 20, 15}).out);
}

TEST(Kaleidoscope, ToneModesDarkenMirroredOrOtherTriangles) {
  TestImage src(0x16001777, 90, 70);
  // With one colour everywhere the folding cannot be seen, and any change comes from the tone
  // table.
  std::fill(src.Block(0).begin(), src.Block(0).end(), 100);
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    const Kaleidoscope k(src, {17, 20, mode, 45, 35});
    int32_t counts[2] = {0, 0};
    for (int32_t y = 0; y < 70; ++y)
      for (int32_t x = 0; x < 90; ++x) {
        const Fold f = FoldInto(17, 20, 45, 35, x, y);
        if (f.margin < 2.5) continue;  // the far cells drift by a fraction of a pixel
        // Mode 1: the mirror images (odd reflections) 86; mode 2: all but the chosen triangle 62.
        const bool kept = mode == 1 ? f.reflections % 2 == 0 : f.reflections == 0;
        // The dark tones follow from the tone table: with black point 20, 255 * (100 - 20) / 235 =
        // 86, and with 50, 255 * (100 - 50) / 205 = 62.
        const uint8_t want = kept ? 100 : mode == 1 ? 86 : 62;
        const uint8_t* p = k.out.Block(0).data() + 3 * (size_t(y) * 90 + size_t(x));
        ASSERT_EQ((Rgb{p[0], p[1], p[2]}), (Rgb{want, want, want})) << x << "," << y;
        ++counts[kept];
      }
    // Both kinds must turn up often enough, or one branch of the comparison would go untested.
    EXPECT_GT(counts[0], 100);
    EXPECT_GT(counts[1], 100);
  }
}

TEST(Kaleidoscope, YuvChromaFromTheBlocksTopLeftPixel) {
  for (uint32_t format : {0x50000811u, 0x70000002u}) {
    SCOPED_TRACE(format);
    TestImage src(format, 90, 70);
    for (int32_t y = 0; y < 70; ++y)
      for (int32_t x = 0; x < 90; ++x) src.Plane(0)[y * src.Pitch(0) + x] = uint8_t(x + y);
    for (int32_t y = 0; y < 35; ++y)
      for (int32_t x = 0; x < 45; ++x) {
        // In the interleaved layout samples of one kind are two bytes apart, in the planar one
        // they are neighbours.
        const int32_t cc = format == 0x70000002 ? 2 * x : x;
        src.Plane(1)[y * src.Pitch(1) + cc] = 90;
        src.Plane(2)[y * src.Pitch(2) + cc] = 170;
      }
    // Mode 2 darkens the luma outside the chosen triangle. The chroma has no toned copies, so it
    // must keep 90 and 170 across the whole picture.
    const Kaleidoscope k(src, {17, 20, 2, 45, 35});
    ASSERT_EQ(k.status, ImageEffectOk);
    // The cast is there to reach Plane(); `k` is const, so the image may be read through it but
    // not written.
    TestImage& out = const_cast<TestImage&>(k.out);
    for (int32_t y = 0; y < 35; ++y)
      for (int32_t x = 0; x < 45; ++x) {
        const int32_t cc = format == 0x70000002 ? 2 * x : x;
        ASSERT_EQ(out.Plane(1)[y * out.Pitch(1) + cc], 90);
        ASSERT_EQ(out.Plane(2)[y * out.Pitch(2) + cc], 170);
      }
    int32_t worst = 0;
    for (int32_t y = 0; y < 70; ++y)
      for (int32_t x = 0; x < 90; ++x) {
        const Fold f = FoldInto(17, 20, 45, 35, x, y);
        // A reflected point lies in another triangle, whose luma mode 2 has changed, so it cannot
        // be compared with x + y.
        if (f.margin < 1.5 || f.reflections != 0) continue;  // the chosen triangle keeps its tones
        worst =
            std::max(worst, int32_t(std::lround(std::abs(out.Plane(0)[y * out.Pitch(0) + x] - (f.x + f.y)))));
      }
    EXPECT_LE(worst, 3);  // two truncating resamplings
  }
}

TEST(Kaleidoscope, OnePixelTilesAndCellsFarFromTheOrigin) {
  TestImage tiny(0x16001777, 8, 8);
  std::fill(tiny.Block(0).begin(), tiny.Block(0).end(), 77);
  // Radius 1 gives the smallest tile. The block starts at 0, so a sample taken from an unfilled
  // part of it would differ from 77.
  const Kaleidoscope k(tiny, {0, 1, 0, 4, 4});
  EXPECT_EQ(k.status, ImageEffectOk);
  for (uint8_t b : k.out.Block(0)) ASSERT_EQ(b, 77);
  // 60000 columns, edge 01 along the rows: cells of 6 columns far out still fold inside the tile,
  // so every sample stays between the picture's two tones.
  TestImage wide(0x16001777, 60000, 8);
  wide.Fill(9);
  // Reduces the noise to two tones by its lowest bit. Interpolating between them stays within 100
  // to 150, and a value outside means that a sample came from somewhere else.
  for (uint8_t& b : wide.Block(0)) b = b & 1 ? 150 : 100;
  const Kaleidoscope far(wide, {210, 3, 0, 5, 4});
  EXPECT_EQ(far.status, ImageEffectOk);
  const auto [lo, hi] = std::minmax_element(far.out.Block(0).begin(), far.out.Block(0).end());
  EXPECT_GE(*lo, 100);
  EXPECT_LE(*hi, 150);
  // Just past a cell boundary far out the cell is the next one and the remainder small (a 2^20
  // reciprocal of the cell size would give the cell before and a remainder past the cell).
  const int64_t cell = 6 * 32768;
  struct Case {
    // `q` is in 1/32768 of a pixel. Below zero the rows fit the cut quotient minus one, with the
    // remainder keeping its sign: -1 gives cell -1 and rest -1, -cell gives -1 - 1 = -2 and rest
    // 0. So for negative input index * cell + rest is not q.
    int64_t q, index, rest;
  } cases[] = {{40000 * cell + 1, 40000, 1},
               {40000 * cell - 1, 39999, cell - 1},
               {0, 0, 0},
               {-1, -1, -1},
               {-cell, -2, 0},
               {-40000 * cell - 5, -40001, -5},
               {int64_t{1} << 40, (int64_t{1} << 40) / cell, (int64_t{1} << 40) % cell}};
  for (const Case& c : cases) {
    int64_t index = 0, rest = 0;
    KaleidoscopeCell(c.q, cell, &index, &rest);
    EXPECT_EQ(index, c.index) << c.q;
    EXPECT_EQ(rest, c.rest) << c.q;
  }
}

// The sphere on hand-made stages: the scale table for the mode and strength, then the row and
// column terms of the inscribed ellipse.
TestImage Sphere(const TestImage& src, bool bulge, int32_t strength,
                 std::vector<ImageEffectRect> bands = {}) {
  // The terms divide by (w - 1)^2 and (h - 1)^2, so both sides must be larger than one pixel. One
  // list of max(w, h) words serves rows and columns.
  const int32_t w = src.Width(), h = src.Height(), m = std::max(w, h);
  std::vector<int32_t> words(1024 + size_t(m));
  // Strength becomes an exponent: 100 gives 0.75 for the bulge and 0.3 for the pinch. Strength 0
  // gives exponent 0, every factor is then 16384, which means unscaled, and the picture is copied.
  const double p = (bulge ? 0.0075 : 0.003) * strength;
  for (int32_t i = 1; i < 1024; ++i) {
    const double f = std::pow(i / 1024.0, p);
    // For i = 20 and strength 100 the bulge gets (20 / 1024)^0.75 * 16384 = 856, which pulls
    // samples inward; the pinch divides instead and gets a factor above 16384, which pushes them
    // outward.
    words[size_t(i)] = int32_t(bulge ? f * 16384 : 16384 / f);
  }
  // The loop starts at 1 because the power of 0 is 0 and the pinch would divide by it. Entry 0
  // takes its neighbour's factor.
  words[0] = words[1];
  for (int32_t i = 0; i < m; ++i) {
    // Squared distance from the middle, scaled to 1024 at the edge. For 64 pixels, index 0 gives
    // 1024, index 32 gives 0 and index 36 gives 81 / 3969 * 1024 = 20. A corner adds up to 2048
    // and so lies outside the ellipse.
    const double rowTerm = double(h - 1 - 2 * i) * (h - 1 - 2 * i) / (double(h - 1) * (h - 1)) * 1024;
    const double colTerm = double(w - 1 - 2 * i) * (w - 1 - 2 * i) / (double(w - 1) * (w - 1)) * 1024;
    // Row term in the high half, column term in the low half, so one array is indexed by y for
    // rows and by x for columns.
    words[1024 + size_t(i)] =
        int32_t((uint32_t(int32_t(rowTerm)) << 16) | (uint32_t(int32_t(colTerm)) & 0xFFFF));
  }
  std::vector<uint8_t> block(words.size() * 4);
  std::memcpy(block.data(), words.data(), block.size());
  TestImage copy = src, dst(src.Format(), w, h);
  KernelRun run(dst, copy, 0x2500, {bulge ? 1 : 0, strength}, 2);
  run.Block(block);
  if (bands.empty()) bands.push_back({0, 0, w, h});
  for (const ImageEffectRect& band : bands) EXPECT_EQ(run.Run(SphereKernelSemiPlanar, band), ImageEffectOk);
  return dst;
}

TEST(Sphere, BulgeAndPinchInsideTheEllipse) {
  TestImage src(0x70000002, 64, 64);
  src.Fill(21);
  auto luma = [](TestImage& t, int32_t x, int32_t y) { return t.Plane(0)[y * t.Pitch(0) + x]; };
  // At strength 0 both modes must copy luma and chroma exactly, inside the ellipse as well as
  // outside.
  for (bool bulge : {false, true}) EXPECT_TRUE(Sphere(src, bulge, 0) == src);
  // Pixel (36, 32): relative radius term 20; the pinch (factor 16384 / (20/1024)^0.3) reads (46, 33),
  // the bulge (factor 856) reads (31, 32); the corners lie outside and keep their pixels.
  TestImage pinch = Sphere(src, false, 100), bulge = Sphere(src, true, 100);
  EXPECT_EQ(luma(pinch, 36, 32), luma(src, 46, 33));
  EXPECT_EQ(luma(bulge, 36, 32), luma(src, 31, 32));
  for (TestImage* out : {&pinch, &bulge})
    for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
      EXPECT_EQ(luma(*out, x, y), luma(src, x, y));
  // Chroma of the pair at bytes 36-37 of chroma row 16 from the pair of the even pixel's source.
  const uint8_t* in = src.Block(1).data() + 16 * src.Pitch(1);
  const uint8_t* out = pinch.Block(1).data() + 16 * pinch.Pitch(1);
  EXPECT_EQ(out[36], in[46]);
  EXPECT_EQ(out[37], in[47]);
  EXPECT_EQ(pinch.Block(1)[0], src.Block(1)[0]);
  EXPECT_EQ(pinch.Block(1)[1], src.Block(1)[1]);
  // Bands with an odd boundary give the whole-image picture.
  EXPECT_TRUE(Sphere(src, false, 70, {{0, 0, 64, 31}, {0, 31, 64, 64}}) == Sphere(src, false, 70));
  EXPECT_TRUE(Sphere(src, true, 70, {{0, 0, 33, 64}, {33, 0, 64, 64}}) == Sphere(src, true, 70));
}

// The relief on hand-made stages: clamp table, the row store, then the four tint curves.
struct Relief {
  std::vector<uint8_t> block;
  TestImage out;
  int32_t status = -1;
  Relief(const TestImage& src, int32_t n, std::vector<ImageEffectRect> bands = {})
      : out(src.Format(), src.Width(), src.Height()) {
    // The row store keeps one finished row: three bytes a pixel for the 24-bit formats, luma alone
    // for the others.
    const bool packed = src.Format() == 0x16001777 || src.Format() == 0x16000777;
    block.assign(768 + size_t(src.Width()) * (packed ? 3 : 1), 0);
    // The curves come last, so they can be found from the block's end whatever the size of the row
    // store. An exponent below 1 lifts the middle tones, one above 1 lowers them.
    for (double e : {1.49, 0.79, 0.68, 1.09})
      for (int32_t i = 0; i < 256; ++i) block.push_back(uint8_t(std::pow(i / 255.0, e) * 255));
    TestImage copy = src;
    KernelRun run(out, copy, 0x6D00, {n}, n);
    run.Block(block);
    if (bands.empty()) bands.push_back({0, 0, src.Width(), src.Height()});
    // The bands share the block, and the row store carries a finished row from one call to a later
    // one, so they have to run from top to bottom.
    for (const ImageEffectRect& band : bands) status = run.Run(ReliefTintKernel, band);
  }
  // The tint of relief value e.
  Rgb Tint(int32_t e) const {
    // Two look-ups in a row: the relief value goes through the first curve, and that result
    // indexes the curves for red, green and blue.
    const uint8_t* curves = block.data() + (block.size() - 1024);
    const int32_t g = curves[e];
    return {curves[256 + g], curves[512 + g], curves[768 + g]};
  }
};

TEST(ReliefTint, DiagonalMeansThroughTheTint) {
  // Grey rows of luma 2x + y + 20: with n = 2 every computed pixel has E = L - L(x + 1, y + 1) + 128
  // = 125; with n = 4 pixel (0, 0) has ((341 * (20 + 23 + 26)) >> 10) - 29 + 128 = 121.
  for (uint32_t format : {0x16001777u, 0x16000777u}) {
    TestImage grey(format, 20, 16);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 20; ++x)
        for (int c = 0; c < 3; ++c)
          grey.Block(0)[3 * (size_t(y) * 20 + size_t(x)) + size_t(c)] = uint8_t(2 * x + y + 20);
    // The amounts 2 and 4 take different numbers of diagonal neighbours, one and three, so the
    // second one checks the mean: 341 / 1024 stands for a third.
    const Relief two(grey, 2), four(grey, 4);
    ASSERT_EQ(two.status, ImageEffectOk);
    const bool bgr = format == 0x16000777;
    auto at = [&](const TestImage& t, int32_t x, int32_t y) {
      const uint8_t* p = t.Block(0).data() + 3 * (size_t(y) * 20 + size_t(x));
      return Rgb{p[bgr ? 2 : 0], p[1], p[bgr ? 0 : 2]};
    };
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(at(two.out, x, y), two.Tint(125)) << x << "," << y;
    EXPECT_EQ(at(four.out, 0, 0), four.Tint(121));
    // The last n columns repeat column W - n - 1, the last n rows row H - n - 1.
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 15; x < 20; ++x) ASSERT_EQ(at(four.out, x, y), at(four.out, 15, std::min(y, 11)));
  }
  // Flat with n = 2: the single tint of E = 128, also through the YUV conversion.
  TestImage flat(0x50000811, 12, 10);
  // Luma alone is set. The expected chroma is that of the tint, so the source's chroma must have
  // no influence.
  std::fill(flat.Block(0).begin(), flat.Block(0).end(), 90);
  const Relief r(flat, 2);
  const Rgb tint = r.Tint(128);
  int32_t u = 0, v = 0;
  looks::RgbToChroma(tint.data(), false, &u, &v);
  for (uint8_t b : r.out.Block(0)) ASSERT_EQ(b, looks::LumaOf(tint.data()));
  for (uint8_t b : r.out.Block(1)) ASSERT_EQ(b, u);
  for (uint8_t b : r.out.Block(2)) ASSERT_EQ(b, v);
}

TEST(ReliefTint, YuvBottomRowsFromTheStoredRowAcrossBands) {
  for (uint32_t format : {0x50000811u, 0x70000002u}) {
    SCOPED_TRACE(format);
    TestImage src(format, 20, 16);
    src.Fill(4);
    const Relief whole(src, 3);
    // With n = 3 the last three rows of 16 repeat row 12. The band from 13 to 16 consists of those
    // rows alone and has to take them from the store that the band before left.
    const Relief banded(src, 3, {{0, 0, 20, 7}, {0, 7, 20, 13}, {0, 13, 20, 16}});
    EXPECT_TRUE(whole.out == banded.out);
    TestImage& out = const_cast<TestImage&>(banded.out);
    for (int32_t y = 13; y < 16; ++y)
      for (int32_t x = 0; x < 20; ++x)
        ASSERT_EQ(out.Plane(0)[y * out.Pitch(0) + x], out.Plane(0)[12 * out.Pitch(0) + x]);
  }
  // 32-bit pixels have no kernel here. In the image 3 pixels wide, amount 3 would repeat column 3
  // - 3 - 1 = -1, so there is no column to take and the arguments are refused.
  TestImage rgba(0x37001777, 8, 8), small(0x16001777, 3, 8);
  EXPECT_EQ(Relief(rgba, 2).status, ImageEffectUnsupported);
  EXPECT_EQ(Relief(small, 3).status, ImageEffectBadArgument);
}

}  // namespace
