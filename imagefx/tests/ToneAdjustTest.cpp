// Tone, colour-adjust and curve effects: the values their design quotes, as tables of pixels in and
// out, plus the parameter checks of the effects that write into caller buffers.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "imagefx/EffectIds.h"
#include "imagefx/EffectObject.h"
#include "imagefx/ToneEffectSetups.h"
#include "imagefx/kernels/ColourAdjustKernels.h"
#include "imagefx/tests/TestImage.h"

namespace {

using imagefx_test::ApplyWhole;
using imagefx_test::CreateOne;
using imagefx_test::TestImage;
using Rgb = std::array<int32_t, 3>;

// Runs one effect over a row of RGB pixels in `format` (0x16001777: R, G, B; 0x16000777: B, G, R) and
// returns them in red, green, blue order; a failed create or apply fails the test.
std::vector<Rgb> Pixels(uint32_t id, const void* block, int32_t bytes, const std::vector<Rgb>& in,
                        uint32_t format = 0x16001777) {
  // The row is one pixel high, so pixel x starts at byte n * x and any padding after the row plays
  // no part.
  const auto w = static_cast<int32_t>(in.size());
  TestImage src(format, w, 1), dst(format, w, 1);
  // The two 0x37 codes carry a fourth byte per pixel. It is neither set nor read back here, so a
  // test that cares about it has to look at the image itself.
  const int32_t n = format == 0x37001777 || format == 0x37000777 ? 4 : 3;
  // Bit 0x1000 of the code tells the byte order. When it is clear, channel k sits at byte 2 - k,
  // so red (k = 0) is read and written at byte 2 and callers can compare in red, green, blue order
  // whatever the format.
  const bool rgb = (format & 0x1000) != 0;
  for (int32_t x = 0; x < w; ++x)
    for (int k = 0; k < 3; ++k)
      src.Block(0)[size_t(n * x + (rgb ? k : 2 - k))] = uint8_t(in[size_t(x)][size_t(k)]);
  ImageEffect* e = nullptr;
  EXPECT_EQ(CreateOne(format, w, 1, id, block, bytes, &e), ImageEffectOk);
  // gtest's ASSERT macros need a function returning void, so this helper reports with EXPECT and
  // leaves by hand. A failed create yields an empty row instead of a call through a null effect.
  if (e == nullptr) return {};
  EXPECT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  ImageEffectDestroy(e);
  std::vector<Rgb> out(in.size());
  for (int32_t x = 0; x < w; ++x)
    for (int k = 0; k < 3; ++k) out[size_t(x)][size_t(k)] = dst.Block(0)[size_t(n * x + (rgb ? k : 2 - k))];
  return out;
}

// Each value becomes one pixel with three equal channels, so tone curves can be written as a plain
// list of levels.
std::vector<Rgb> Greys(std::initializer_list<int32_t> values) {
  std::vector<Rgb> v;
  for (int32_t g : values) v.push_back({g, g, g});
  return v;
}

// ---------------------------------------------------------------------------------------------

TEST(ToneAdjust, BlendTowardAColour) {
  // The amount is scaled by 648 and divided by 65536, so 100 percent is 64800 / 65536 and stops
  // just short of the colour. Going up, (64800 * 255) >> 16 = 252. Going down, the shift of a
  // negative product rounds away from zero: 255 - 253 = 2. At 50 percent, (32400 * 255) >> 16 =
  // 126.
  struct Case {
    int32_t amount;
    uint8_t colour;
    int32_t in, out;
  };
  for (const Case c : {Case{100, 255, 0, 252}, Case{100, 0, 255, 2}, Case{50, 255, 0, 126}}) {
    uint8_t block[8] = {};
    std::memcpy(block, &c.amount, 4);
    // The block is a 32-bit amount in bytes 0 to 3, then three colour bytes at 4 to 6. Byte 7
    // stays zero.
    block[4] = block[5] = block[6] = c.colour;
    EXPECT_EQ(Pixels(EffectBlendColor, block, 8, Greys({c.in}))[0], (Rgb{c.out, c.out, c.out})) << c.amount;
  }
  // The colour bytes go to the pixel's bytes in memory order: red on R, G, B pixels, blue on B, G, R.
  uint8_t red[8] = {100, 0, 0, 0, 255, 0, 0, 0};
  // The same block is used for both orders, and Pixels returns red first in either case. The 252
  // therefore moves from the first to the last place when the format's byte order flips.
  EXPECT_EQ(Pixels(EffectBlendColor, red, 8, Greys({0}), 0x16001777)[0], (Rgb{252, 0, 0}));
  EXPECT_EQ(Pixels(EffectBlendColor, red, 8, Greys({0}), 0x16000777)[0], (Rgb{0, 0, 252}));
}

TEST(ToneAdjust, BlendAmountsAndColourConversion) {
  struct Case {
    int32_t amount, stored;
  };
  // Zero is raised to 1, while a negative amount and one above 100 both become 100. The 99 shows
  // that a value inside the range is stored as given.
  for (const Case c : {Case{0, 1}, Case{-5, 100}, Case{99, 99}, Case{250, 100}}) {
    uint8_t block[8] = {};
    std::memcpy(block, &c.amount, 4);
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(0x16001777, 4, 4, EffectBlendColor, block, 8, &e), ImageEffectOk);
    // The stored amount is read from the effect object itself, since a pixel result could not tell
    // a clamped 100 from a larger amount that saturates.
    EXPECT_EQ(e->slots[0]->params[0], c.stored);
    ImageEffectDestroy(e);
  }
  uint8_t block[8] = {100, 0, 0, 0, 255, 0, 0, 0};
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x50000811, 4, 4, EffectBlendColor, block, 8, &e), ImageEffectOk);
  // For a YUV image the colour is converted when the effect is created, before any apply. Full red
  // gives luma 0.299 * 255 = 76, then the two chroma values 85 and 255.
  EXPECT_EQ(e->slots[0]->blendColor[0], 76u);
  EXPECT_EQ(e->slots[0]->blendColor[1], 85u);
  EXPECT_EQ(e->slots[0]->blendColor[2], 255u);
  ImageEffectDestroy(e);
  // Blending toward a second image needs one, which ImageEffectApply does not give.
  ASSERT_EQ(CreateOne(0x16001777, 4, 4, EffectBlendImage, block, 8, &e), ImageEffectOk);
  TestImage a(0x16001777, 4, 4), b(0x16001777, 4, 4);
  EXPECT_EQ(ApplyWhole(e, a, b), ImageEffectBadArgument);
  ImageEffectDestroy(e);
}

// The kernel is called directly here because the public apply call has no way to pass a second
// image or a mask.
TEST(ToneAdjust, BlendKernelWithASecondImageAndAMask) {
  uint8_t block[8] = {100, 0, 0, 0, 0, 0, 0, 0};
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x37001777, 2, 1, EffectBlendImage, block, 8, &e), ImageEffectOk);
  ImageEffectObject* o = e->slots[0];
  // The fourth bytes differ between the images (7 and 9 against 1), so the comparison shows which
  // image the kernel took them from.
  uint8_t src[8] = {0, 0, 0, 7, 0, 0, 0, 9}, other[8] = {255, 255, 255, 1, 255, 255, 255, 1}, dst[8] = {};
  uint8_t mask[2] = {0, 255};
  // The kernel takes tables of row pointers. With a single row, the address of one pointer serves
  // as the whole table.
  uint8_t *srcRow = src, *otherRow = other, *dstRow = dst, *maskRow = mask;
  const ImageEffectRows s{{&srcRow, nullptr, nullptr}}, t{{&dstRow, nullptr, nullptr}},
      a{{&otherRow, nullptr, nullptr}};
  const ImageEffectRect r{0, 0, 2, 1};
  // This flag goes with the mask argument: it is set for the call that passes mask rows and
  // cleared again before the call that passes null.
  o->auxBPresent = true;
  ASSERT_EQ(BlendKernel(o, &r, &t, &s, &a, &maskRow), ImageEffectOk);
  // A fully blended pixel under the mask comes out as 251, one less than the 252 of the unmasked
  // call below, so the two paths must not be expected to agree to the last bit.
  const uint8_t masked[8] = {251, 251, 251, 7, 0, 0, 0, 9};  // mask 0: full; mask 255: none
  EXPECT_EQ(0, std::memcmp(dst, masked, 8));
  o->auxBPresent = false;
  ASSERT_EQ(BlendKernel(o, &r, &t, &s, &a, nullptr), ImageEffectOk);
  EXPECT_EQ(dst[0], 252);
  EXPECT_EQ(dst[3], 7);  // the fourth byte is the source's
  ImageEffectDestroy(e);
}

// ---------------------------------------------------------------------------------------------

struct LevelGroup {
  // In the parameter block a group takes 16 bytes: these four bytes in order at offsets 0 to 3,
  // then the double at offset 8. Bytes 4 to 7 stay zero.
  uint8_t lo, hi, a, b;
  double gamma;
};
// Builds the 96-byte levels block: four groups of 16 bytes, then four 8-byte pointers from offset
// 64. The block holds the addresses of the output buffers, not copies, so the buffers must still
// be alive when the effect is created from it.
std::vector<uint8_t> LevelsBlock(const LevelGroup (&g)[4], uint8_t* const (&out)[4]) {
  std::vector<uint8_t> block(96, 0);
  for (int i = 0; i < 4; ++i) {
    block[size_t(16 * i)] = g[i].lo;
    block[size_t(16 * i + 1)] = g[i].hi;
    block[size_t(16 * i + 2)] = g[i].a;
    block[size_t(16 * i + 3)] = g[i].b;
    std::memcpy(&block[size_t(16 * i + 8)], &g[i].gamma, 8);
    std::memcpy(&block[size_t(64 + 8 * i)], &out[i], 8);
  }
  return block;
}

TEST(ToneAdjust, LevelsTablesAndTheirChecks) {
  uint8_t bufs[4][256] = {};
  uint8_t* const out[4] = {bufs[0], bufs[1], bufs[2], bufs[3]};
  const LevelGroup identity{0, 255, 0, 255, 1.0};
  const LevelGroup stretched{20, 235, 0, 255, 1.0};
  const LevelGroup inverted{0, 255, 255, 0, 1.0};
  const LevelGroup bright{0, 255, 0, 255, 2.0};
  // Group 0 is an identity, so what happens to a pixel comes from the other three: group 1 shows
  // in red, group 2 in green and group 3 in blue.
  const std::vector<uint8_t> block = LevelsBlock({identity, stretched, inverted, bright}, out);
  const std::vector<Rgb> got =
      Pixels(EffectLevels, block.data(), 96, {{20, 0, 64}, {235, 255, 255}, {127, 10, 0}});
  EXPECT_EQ(got[0], (Rgb{0, 255, 127}));  // 64 with gamma 2: 255 * 0.25^0.5
  // The far ends of the same groups: red 235 is the top of the 20..235 range and becomes 255, and
  // green 255 is inverted to 0.
  EXPECT_EQ(got[1], (Rgb{255, 0, 255}));
  // The effect was already destroyed inside Pixels. The tables it wrote into the caller's buffers
  // have to outlast it.
  for (int k = 0; k < 256; ++k) ASSERT_EQ(bufs[0][k], k);  // entry 255 from the output-high rule
  EXPECT_EQ(bufs[2][0], 255);
  // Status 2 and untouched buffers: a range narrower than 2, a null buffer.
  struct Bad {
    LevelGroup group;
    bool nullBuffer;
  };
  // The ranges are 1 wide (100 to 101) and reversed (200 to 100). The third case has valid numbers
  // and fails on its null buffer alone.
  for (const Bad bad :
       {Bad{{100, 101, 0, 255, 1.0}, false}, Bad{{200, 100, 0, 255, 1.0}, false}, Bad{identity, true}}) {
    // Refilled for each case, so a write made by one failing create cannot hide behind the state
    // left by an earlier one.
    std::memset(bufs, 0x5A, sizeof bufs);
    uint8_t* const some[4] = {bufs[0], bad.nullBuffer ? nullptr : bufs[1], bufs[2], bufs[3]};
    // The bad group or buffer is the second one, and the first is valid. Finding 0x5A still in
    // buffer 0 afterwards therefore shows that everything is checked before the first table is
    // written.
    const std::vector<uint8_t> b = LevelsBlock({identity, bad.group, identity, identity}, some);
    ImageEffect* e = nullptr;
    EXPECT_EQ(CreateOne(0x16001777, 4, 4, EffectLevels, b.data(), 96, &e), ImageEffectBadArgument);
    EXPECT_EQ(bufs[0][10], 0x5A);
  }
}

struct Curve {
  std::vector<uint8_t> x, y;
};
// Builds the 128-byte curves block: four entries of 24 bytes (count at 0, x pointer at 8, y
// pointer at 16), then four output pointers from offset 96. The pointers lead into the vectors of
// the given curves, which must outlive the block. A nonzero forcedCount replaces the count of all
// four entries without lengthening the arrays.
std::vector<uint8_t> CurvesBlock(const Curve* curves, uint8_t* const (&out)[4], int32_t forcedCount = 0) {
  std::vector<uint8_t> block(128, 0);
  for (int i = 0; i < 4; ++i) {
    const int32_t count = forcedCount ? forcedCount : int32_t(curves[i].x.size());
    const uint8_t* xs = curves[i].x.data();
    const uint8_t* ys = curves[i].y.data();
    std::memcpy(&block[size_t(24 * i)], &count, 4);
    std::memcpy(&block[size_t(24 * i + 8)], &xs, 8);
    std::memcpy(&block[size_t(24 * i + 16)], &ys, 8);
    std::memcpy(&block[size_t(96 + 8 * i)], &out[i], 8);
  }
  return block;
}

TEST(ToneAdjust, CurvesTablesAndTheirChecks) {
  uint8_t bufs[4][256] = {};
  uint8_t* const out[4] = {bufs[0], bufs[1], bufs[2], bufs[3]};
  // As with the levels, the first curve is an identity and the other three show in red, green and
  // blue. Curve 1 starts at x = 40 and curve 2 ends at x = 200, which leaves a stretch of inputs
  // outside their points.
  const Curve curves[4] = {{{0, 255}, {0, 255}},
                           {{40, 128, 255}, {10, 140, 250}},
                           {{0, 200}, {0, 180}},
                           {{0, 64, 192, 255}, {0, 40, 220, 255}}};
  const std::vector<uint8_t> block = CurvesBlock(curves, out);
  // The inputs fall outside the points or right on them. Red 0 and 39 lie before x = 40 and take
  // its y of 10, green 230 lies past x = 200 and takes 180, and blue 64 and 192 hit points
  // exactly.
  const std::vector<Rgb> got = Pixels(EffectCurves, block.data(), 128, {{0, 230, 64}, {39, 200, 192}});
  EXPECT_EQ(got[0], (Rgb{10, 180, 40}));
  EXPECT_EQ(got[1], (Rgb{10, 180, 220}));
  for (int k = 0; k < 256; ++k) ASSERT_EQ(bufs[0][k], k);
  for (int k = 0; k < 40; ++k) ASSERT_EQ(bufs[1][k], 10);
  for (int k = 200; k < 256; ++k) ASSERT_EQ(bufs[2][k], 180);
  // The tolerance of 1 allows for rounding, as the expected value is cut down by integer division.
  // For example k = 3 gives 540 / 200 = 2 where the line itself is at 2.7.
  for (int k = 0; k <= 200; ++k) ASSERT_NEAR(bufs[2][k], k * 180 / 200, 1);  // two points: a line
  // Status 2: an x repeated, one point, more points than bytes, a null buffer.
  const Curve repeated[4] = {curves[0], {{10, 10, 255}, {0, 5, 255}}, curves[2], curves[3]};
  const Curve single[4] = {curves[0], curves[1], curves[2], {{5}, {5}}};
  uint8_t* const someNull[4] = {bufs[0], bufs[1], nullptr, bufs[3]};
  // The repeated x, the single point and the null buffer each sit in one entry while the others
  // stay valid, so one bad entry is enough to refuse the block. The count of 300 exceeds the 256
  // different x values a byte can hold.
  std::vector<std::vector<uint8_t>> bad = {CurvesBlock(repeated, out), CurvesBlock(single, out),
                                           CurvesBlock(curves, out, 300), CurvesBlock(curves, someNull)};
  for (const auto& b : bad) {
    ImageEffect* e = nullptr;
    EXPECT_EQ(CreateOne(0x16001777, 4, 4, EffectCurves, b.data(), 128, &e), ImageEffectBadArgument);
  }
  // Only packed RGB has these tables.
  ImageEffect* e = nullptr;
  EXPECT_EQ(CreateOne(0x50000811, 4, 4, EffectCurves, block.data(), 128, &e), ImageEffectUnsupported);
}

// ---------------------------------------------------------------------------------------------

TEST(ToneAdjust, CurvesOfTheToneEffects) {
  // Identities at zero, then the quoted table entries.
  const std::vector<Rgb> ramp = Greys({0, 1, 64, 127, 128, 200, 254, 255});
  // One array serves several effects, each reading as many bytes as its size argument says. For
  // the 40-byte tone ranges block the last 8 bytes are then a null record pointer, which means no
  // record is wanted.
  int32_t zero[10] = {};
  double exposure = 0;
  EXPECT_EQ(Pixels(EffectBrightnessContrast, zero, 8, ramp), ramp);
  EXPECT_EQ(Pixels(EffectExposure, &exposure, 8, ramp), ramp);
  EXPECT_EQ(Pixels(EffectToneRanges, zero, 40, ramp), ramp);
  EXPECT_EQ(Pixels(EffectMidtoneCurve, zero, 4, ramp), ramp);
  EXPECT_EQ(Pixels(EffectGamma, zero, 4, ramp), ramp);
  EXPECT_EQ(Pixels(EffectChannelPercentGain, zero, 12, {{10, 200, 255}})[0], (Rgb{10, 200, 255}));
  const int32_t gamma100 = 100;
  // 255 * (64 / 256)^0.5 = 127.5, cut to 127: the parameter 100 gives the same result as a levels
  // gamma of 2.
  EXPECT_EQ(Pixels(EffectGamma, &gamma100, 4, Greys({64}))[0], (Rgb{127, 127, 127}));
  const int32_t midUp = 30, midDown = -30;
  // The two signs mirror each other at this point: +30 takes 41 to 101 and -30 takes 101 back to
  // 41.
  EXPECT_EQ(Pixels(EffectMidtoneCurve, &midUp, 4, Greys({41}))[0][0], 101);
  EXPECT_EQ(Pixels(EffectMidtoneCurve, &midDown, 4, Greys({101}))[0][0], 41);
  // The gains are percentages per channel. -100 empties red, 100 doubles green (200 would be 400
  // and is clipped to 255, 100 becomes 200), and 0 leaves blue as it is.
  const int32_t gains[3] = {-100, 100, 0};
  EXPECT_EQ(Pixels(EffectChannelPercentGain, gains, 12, {{200, 200, 200}, {99, 100, 1}}),
            (std::vector<Rgb>{{0, 255, 200}, {0, 200, 1}}));
}

// Creates the same effect twice, first without and then with a record buffer, to show that asking
// for the record does not change the table the pixels go through.
TEST(ToneAdjust, ToneRangesRecordIsASmoothedCopy) {
  uint8_t record[256];
  std::memset(record, 0x5A, sizeof record);
  uint8_t block[40] = {};
  const int32_t amounts[4] = {40, -30, 20, 10};
  std::memcpy(block, amounts, 16);
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16001777, 4, 4, EffectToneRanges, block, 40, &e), ImageEffectOk);
  // The table belongs to the effect, so its entries are copied out before the destroy call below.
  std::vector<uint8_t> noRecord(e->slots[0]->table.data + 768, e->slots[0]->table.data + 1024);
  ImageEffectDestroy(e);
  uint8_t* p = record;
  // Byte 32 of the block holds the address of a 256-byte buffer that is filled while the effect is
  // created.
  std::memcpy(block + 32, &p, 8);
  ASSERT_EQ(CreateOne(0x16001777, 4, 4, EffectToneRanges, block, 40, &e), ImageEffectOk);
  const uint8_t* t = e->slots[0]->table.data + 768;
  EXPECT_EQ(std::vector<uint8_t>(t, t + 256), noRecord);
  // The end entries are taken over unsmoothed, since they do not have two neighbours on both
  // sides.
  EXPECT_EQ(record[0], t[0]);
  EXPECT_EQ(record[255], t[255]);
  // Inner entries are the whole-number mean of five neighbours, the entry itself and two on each
  // side.
  EXPECT_EQ(record[100], (t[98] + t[99] + t[100] + t[101] + t[102]) / 5);
  ImageEffectDestroy(e);
}

TEST(ToneAdjust, SaturationExposureAndHueRanges) {
  const std::vector<Rgb> colours = {{200, 100, 50}, {100, 100, 100}, {0, 0, 0}, {255, 0, 0}};
  const int32_t grey = -100, boost = 100, none = 0;
  // At -100 each channel becomes the HSL lightness, the mean of the largest and smallest channel:
  // (200 + 50) / 2 = 125, and for pure red (255 + 0) / 2 = 127 after rounding down.
  EXPECT_EQ(Pixels(EffectSaturation, &grey, 4, colours),
            (std::vector<Rgb>{{125, 125, 125}, {100, 100, 100}, {0, 0, 0}, {127, 127, 127}}));
  EXPECT_EQ(Pixels(EffectSaturation, &none, 4, colours), colours);
  // At 100 the distance of each channel from the lightness doubles. With lightness (140 + 110) / 2
  // = 125, the channels go to 125 + 30, 125 - 10 and 125 - 30.
  EXPECT_EQ(Pixels(EffectSaturation, &boost, 4, {{140, 120, 110}, {100, 100, 100}}),
            (std::vector<Rgb>{{155, 115, 95}, {100, 100, 100}}));
  double exposure = 0;
  EXPECT_EQ(Pixels(EffectExposure, &exposure, 8, {{100, 100, 100}})[0], (Rgb{100, 100, 100}));
  // Hue ranges: no range leaves the pixel; a range rebuilds grey 100 as (100, 99, 99).
  for (int32_t range : {8, -1, 9}) {
    const int32_t block[4] = {range, 50, 50, 50};
    EXPECT_EQ(Pixels(EffectSelectiveColor, block, 16, colours), colours) << range;
  }
  // Range 0 with every amount at zero is still not a copy. The lost step in green and blue comes
  // from taking the pixel apart and rebuilding it, not from an adjustment.
  const int32_t range0[4] = {0, 0, 0, 0};
  EXPECT_EQ(Pixels(EffectSelectiveColor, range0, 16, {{100, 100, 100}, {0, 0, 0}}),
            (std::vector<Rgb>{{100, 99, 99}, {0, 0, 0}}));
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16001777, 2, 2, EffectSelectiveColor, range0, 16, &e), ImageEffectOk);
  // A ramp of 32-bit weights stored in the effect's table. It climbs from 0 to 1024 but not in a
  // straight line: entry 128 is 771, where a line would give 514.
  const auto* w = reinterpret_cast<const int32_t*>(e->slots[0]->table.data + 3584);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[128], 771);
  EXPECT_EQ(w[255], 1024);
  ImageEffectDestroy(e);
  EXPECT_EQ(CreateOne(0x15000454, 2, 2, EffectSelectiveColor, range0, 16, &e), ImageEffectUnsupported);
}

TEST(ToneAdjust, SplitToneColoursAndLuminosity) {
  struct Hue {
    int32_t hue;
    Rgb colour;
  };
  // Hues at a single primary give exact colours, while those that mix two primaries reach 253 in
  // the second one instead of 255. The test holds the function to these exact values.
  for (const Hue h : {Hue{0, {255, 0, 0}}, Hue{60, {255, 253, 0}}, Hue{120, {0, 255, 0}},
                      Hue{180, {0, 255, 253}}, Hue{300, {253, 0, 255}}}) {
    Rgb c{};
    SplitToneHueColour(h.hue, c.data());
    EXPECT_EQ(c, h.colour) << h.hue;
  }
  // The first two words tint the highlights: hue 360, which acts as red, at strength 100. White
  // keeps red at 255 and loses two steps in green and blue. With all five words zero the pixels
  // come back unchanged.
  const int32_t plain[5] = {0, 0, 0, 0, 0}, redHighlights[5] = {360, 100, 0, 0, 0};
  EXPECT_EQ(Pixels(EffectColorize, plain, 20, {{128, 128, 128}, {200, 100, 50}}),
            (std::vector<Rgb>{{128, 128, 128}, {200, 100, 50}}));
  EXPECT_EQ(Pixels(EffectColorize, redHighlights, 20, {{255, 255, 255}})[0], (Rgb{255, 253, 253}));
}

TEST(ToneAdjust, LabChroma) {
  // Black and white have no chroma to scale, so they must survive every amount, including 500,
  // which lies far beyond the others.
  const std::vector<Rgb> ends = {{0, 0, 0}, {255, 255, 255}};
  for (int32_t amount : {-100, -40, 60, 100, 500})
    EXPECT_EQ(Pixels(EffectLabSaturation, &amount, 4, ends), ends);
  const int32_t down = -100, up = 100, zero = 0;
  // Without chroma red lands on an almost neutral grey. The channels differ by one because of
  // rounding on the way back to RGB.
  EXPECT_EQ(Pixels(EffectLabSaturation, &down, 4, {{255, 0, 0}})[0], (Rgb{129, 130, 129}));
  // Red is already at the edge of what RGB can hold, so more chroma is clipped back to the same
  // colour.
  EXPECT_EQ(Pixels(EffectLabSaturation, &up, 4, {{255, 0, 0}})[0], (Rgb{255, 0, 0}));
  EXPECT_EQ(Pixels(EffectLabSaturation, &zero, 4, {{12, 200, 7}})[0], (Rgb{12, 200, 7}));
}

TEST(ToneAdjust, PortraitTone) {
  // Five parameter words with a row of pixels in and the row expected out. All-zero words are not
  // an identity for this effect: 64 rises to 79 and 192 falls to 181, so the first case is the
  // baseline for the others.
  struct Case {
    std::array<int32_t, 5> words;
    std::vector<Rgb> in, out;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, Greys({0, 64, 128, 192, 255}), Greys({0, 79, 127, 181, 255})},
      {{100, 0, 0, 0, 0}, Greys({32, 64, 128, 192, 224}), Greys({13, 42, 127, 207, 239})},
      {{100, 100, 0, 0, 0}, Greys({64, 128, 192}), Greys({28, 93, 194})},
      {{0, 0, 100, 0, 0}, Greys({32, 64, 128, 192, 224}), Greys({72, 107, 147, 182, 207})},
      {{0, 0, 0, 100, 0}, {{200, 100, 50}}, {{239, 107, 66}}},
      {{0, 0, 0, 0, 0}, {{200, 100, 50}, {220, 160, 120}}, {{189, 107, 66}, {211, 152, 121}}},
      {{0, 0, 0, 0, 100}, {{220, 160, 120}}, {{188, 152, 136}}},
      {{0, 0, 0, 0, -5}, {{220, 160, 120}}, {{211, 152, 121}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Pixels(EffectAdaptiveBrighten, c.words.data(), 20, c.in), c.out) << c.words[0] << c.words[4];
  // A negative fifth word is accepted and gives the same pixel as zero: (220, 160, 120) becomes
  // (211, 152, 121) in both cases above. The create call still sets up the table for it.
  const int32_t off[5] = {0, 0, 0, 0, -5};
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16001777, 2, 2, EffectAdaptiveBrighten, off, 20, &e), ImageEffectOk);
  EXPECT_EQ(e->slots[0]->table.size, 66560u);
  ImageEffectDestroy(e);
}

TEST(ToneAdjust, GradientTone) {
  // Amount 0: floor(255 i / 256) whatever the colours.
  const uint8_t flat[7] = {10, 200, 30, 250, 0, 90, 0};
  // The amount is the seventh byte, after six colour bytes. With it at zero, 255 * 128 / 256 =
  // 127.5 is cut to 127, and 255 * 255 / 256 to 254.
  EXPECT_EQ(Pixels(EffectGradientTone, flat, 7, Greys({0, 128, 255})), Greys({0, 127, 254}));
  // 5:6:5 white takes entry 254 of the tables.
  TestImage src(0x15000454, 1, 1), dst(0x15000454, 1, 1);
  // All 16 bits set is white in 5:6:5, whichever of the two bytes comes first.
  src.Block(0)[0] = src.Block(0)[1] = 0xFF;
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x15000454, 1, 1, EffectGradientTone, flat, 7, &e), ImageEffectOk);
  // This points into the effect's own table, so it may be used up to the destroy call at the end
  // and no further.
  const uint8_t* t = e->slots[0]->table.data;
  ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  const int32_t p = dst.Block(0)[0] | (dst.Block(0)[1] << 8);
  // The table holds three runs of 256 entries, so entry 254 of each is at 254, 510 and 766. The
  // results are cut to 5, 6 and 5 bits and packed with the first run in the top bits.
  EXPECT_EQ(p, ((t[254] >> 3) << 11) | ((t[510] >> 2) << 5) | (t[766] >> 3));
  ImageEffectDestroy(e);
}

// The curve must pass exactly through its given points, ends included. Between them it is a cubic
// in fixed point, checked at one inner position.
TEST(ToneAdjust, PresetSplineCoefficientsAndEnds) {
  const int32_t xs[4] = {0, 66, 158, 255}, ys[4] = {0, 127, 199, 255};
  uint8_t t[256];
  PresetSpline(xs, ys, 4, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[66], 127);
  EXPECT_EQ(t[158], 199);
  EXPECT_EQ(t[255], 255);
  // The segment from 66: c1 = 1503083, c2 = -11696, c3 = 46 (2^20 units).
  const int64_t tt = 40;
  // Entry 106 lies 40 past the point at 66. The nested product gives ((1840 - 11696) * 40 +
  // 1503083) * 40 = 44353720, which is 42 after the shift by 20 bits, so the entry is 127 + 42 =
  // 169.
  EXPECT_EQ(t[106], 127 + ((((46 * tt - 11696) * tt + 1503083) * tt) >> 20));
}

TEST(ToneAdjust, RefusedParameters) {
  ImageEffect* e = nullptr;
  // -100 is the value at which the gamma effect has no usable curve, so the create call refuses it
  // instead of clamping.
  const int32_t gamma = -100;
  EXPECT_EQ(CreateOne(0x16001777, 2, 2, EffectGamma, &gamma, 4, &e), ImageEffectBadArgument);
  const double notANumber = std::nan("");
  // A NaN exposure is not refused. It must act like zero and leave the identity in the table.
  ASSERT_EQ(CreateOne(0x16001777, 2, 2, EffectExposure, &notANumber, 8, &e), ImageEffectOk);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(e->slots[0]->table.data[768 + k], k);
  ImageEffectDestroy(e);
  // The extreme gains must saturate, not wrap: 1 with the largest gain becomes 255 and 200 with
  // the smallest becomes 0. The zero gain leaves the 9 alone.
  const int32_t huge[3] = {INT32_MAX, INT32_MIN, 0};
  EXPECT_EQ(Pixels(EffectChannelPercentGain, huge, 12, {{1, 200, 9}})[0], (Rgb{255, 0, 9}));
}

}  // namespace

namespace {

// The colour adjustment's 30 words, zero but for the given ones.
std::vector<int32_t> AdjustWords(std::initializer_list<std::pair<int, int32_t>> set) {
  // Pairs are word index and value, and an index must lie in 0 to 29 because it is not checked.
  // The 30 words make up the 120 bytes passed with the colour adjustment.
  std::vector<int32_t> w(30, 0);
  for (auto [i, v] : set) w[size_t(i)] = v;
  return w;
}

TEST(ColourAdjust, OffIsACopyOnEveryLayout) {
  for (uint32_t format : {0x16000777u, 0x37001777u, 0x15000454u, 0x15001454u, 0x50000811u, 0x70000002u}) {
    // Setting word 22 by itself must not change a pixel either, so both blocks are expected to
    // give an exact copy.
    for (const auto& words : {AdjustWords({}), AdjustWords({{22, 1}})}) {
      SCOPED_TRACE(testing::Message() << std::hex << format);
      // The odd width leaves a last column without a partner for the layouts that share chroma
      // between pairs of pixels.
      TestImage src(format, 9, 6), dst(format, 9, 6);
      src.Fill(format);
      ImageEffect* e = nullptr;
      ASSERT_EQ(CreateOne(format, 9, 6, EffectToneAdjust, words.data(), 120, &e), ImageEffectOk);
      ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
      EXPECT_TRUE(dst == src);
      ImageEffectDestroy(e);
    }
  }
}

TEST(ColourAdjust, SaturationAndSharpening) {
  // Saturation -100: grey at the HSL lightness; on YUV both chroma samples 127.
  const std::vector<int32_t> grey = AdjustWords({{3, -100}});
  // The lightness is the mean of the largest and smallest channel: (200 + 50) / 2 = 125 and (10 +
  // 30) / 2 = 20.
  EXPECT_EQ(Pixels(EffectToneAdjust, grey.data(), 120, {{200, 100, 50}, {10, 20, 30}}),
            (std::vector<Rgb>{{125, 125, 125}, {20, 20, 20}}));
  TestImage src(0x50000811, 2, 2), dst(0x50000811, 2, 2);
  src.Fill(5);
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x50000811, 2, 2, EffectToneAdjust, grey.data(), 120, &e), ImageEffectOk);
  ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  EXPECT_EQ(dst.Block(1)[0], 127);
  EXPECT_EQ(dst.Block(2)[0], 127);
  ImageEffectDestroy(e);
  // A grey keeps its lightness in the saturation step.
  int32_t r = 90, g = 90, b = 90;
  // With equal channels there is no hue to strengthen, so even an amount of 3000 has to leave the
  // values alone.
  ColourAdjustSaturation(r, g, b, 3000);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{90, 90, 90}));
  // Sharpening a flat area v: v - 1 + ((K + 32768) >> 16), on packed and YUV luma alike.
  struct Case {
    int32_t sharpen, v, out;
  };
  // For v = 100 the shifted term comes to 1, 2 and 3 as the sharpening rises from 5 to 15 to 40,
  // which gives 100, 101 and 102. The last case checks that black stays at 0 and does not go below
  // it.
  for (const Case c : {Case{5, 100, 100}, Case{15, 100, 101}, Case{40, 100, 102}, Case{15, 0, 0}}) {
    const std::vector<int32_t> words = AdjustWords({{8, c.sharpen}});
    // Five equal pixels are used and the middle one is checked, so it has two neighbours on either
    // side.
    const std::vector<Rgb> flat(5, Rgb{c.v, c.v, c.v});
    EXPECT_EQ(Pixels(EffectToneAdjust, words.data(), 120, flat)[2], (Rgb{c.out, c.out, c.out})) << c.sharpen;
    TestImage y(0x50000811, 6, 4), out(0x50000811, 6, 4);
    std::fill(y.Block(0).begin(), y.Block(0).end(), uint8_t(c.v));
    std::fill(y.Block(1).begin(), y.Block(1).end(), uint8_t(128));
    std::fill(y.Block(2).begin(), y.Block(2).end(), uint8_t(128));
    ASSERT_EQ(CreateOne(0x50000811, 6, 4, EffectToneAdjust, words.data(), 120, &e), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, out, y), ImageEffectOk);
    // Index 8 is column 2 of row 1 in a plane 6 wide, a sample away from every border.
    EXPECT_EQ(out.Block(0)[8], c.out);
    ImageEffectDestroy(e);
  }
  // Word 4 at -100 is refused, just as the separate gamma effect refuses that value.
  const std::vector<int32_t> noGamma = AdjustWords({{4, -100}});
  EXPECT_EQ(CreateOne(0x16000777, 2, 2, EffectToneAdjust, noGamma.data(), 120, &e), ImageEffectBadArgument);
}

TEST(ColourAdjust, GainsLevelsAndLinearMapsAct) {
  // Blue gain 100 doubles blue whichever byte holds it; levels 20..235 stretch; the linear map of
  // words 13 and 14 acts on red.
  const std::vector<int32_t> blue = AdjustWords({{0, 100}});
  for (uint32_t f : {0x16000777u, 0x16001777u})
    EXPECT_EQ(Pixels(EffectToneAdjust, blue.data(), 120, {{10, 20, 30}}, f)[0], (Rgb{10, 20, 60}));
  const std::vector<int32_t> levels = AdjustWords({{5, 235}, {6, 20}});
  // The range is 215 wide, so 128 goes to (128 - 20) * 255 / 215 = 128 and hardly moves, while the
  // two ends reach 0 and 255.
  EXPECT_EQ(Pixels(EffectToneAdjust, levels.data(), 120, {{20, 235, 128}})[0], (Rgb{0, 255, 128}));
  // Word 27 turns the maps on. Factors are in units of 1024: 512 in word 13 halves red from 200 to
  // 100, and 1024 in words 11 and 9 keeps the other two channels at 200.
  const std::vector<int32_t> linear = AdjustWords({{27, 1}, {13, 512}, {14, 0}, {11, 1024}, {9, 1024}});
  EXPECT_EQ(Pixels(EffectToneAdjust, linear.data(), 120, {{200, 200, 200}})[0], (Rgb{100, 200, 200}));
}

}  // namespace

namespace {

TEST(LocalMeanTone, StrengthsAndWindows) {
  const std::vector<Rgb> row = {{10, 200, 30}, {250, 250, 250}, {0, 0, 0}, {120, 60, 200}, {90, 90, 90}};
  // Strength 0 keeps every pixel, whatever the radius.
  for (int32_t radius : {0, 1, 4}) {
    // The three words are the radius, the level of the stretch table and the strength. The level
    // of 50 has no effect here because the strength is zero.
    const int32_t block[3] = {radius, 50, 0};
    EXPECT_EQ(Pixels(EffectSoftGlow, block, 12, row), row) << radius;
  }
  // Radius 0: the mean is the pixel, so -100 (the smaller of pixel and mean) keeps it too.
  const int32_t self[3] = {0, 0, -100};
  EXPECT_EQ(Pixels(EffectSoftGlow, self, 12, row), row);
  // -100 (or below) with a 3 x 3 window on a one-row image: every channel becomes the smaller of
  // itself and its window mean, F = 341: the 220 drops to (341 * ((341 * 1260) >> 10)) >> 10 = 139,
  // the 100 beside the edge to the mean 99 of 900.
  const int32_t dark[3] = {1, 0, -250};
  // The single row counts three times in the 3 x 3 window, so the sum around the 220 is 3 * (100 +
  // 220 + 100) = 1260. Dividing by 3 as 341 / 1024, once per direction, rounds down both times:
  // 1260 becomes 419 and then 139. The flat sum of 900 becomes 299 and then 99.
  const std::vector<Rgb> spike = {{100, 100, 100}, {100, 100, 100}, {220, 220, 220}, {100, 100, 100}};
  const std::vector<Rgb> out = Pixels(EffectSoftGlow, dark, 12, spike);
  EXPECT_EQ(out[0], (Rgb{99, 99, 99}));
  EXPECT_EQ(out[2], (Rgb{139, 139, 139}));
  // Positive: a pixel far brighter than its mean (y 200 over a mean of about 10) reaches I = 255.
  TestImage src(0x16001777, 9, 9), dst(0x16001777, 9, 9);
  // The three channels of the centre pixel, row 4 and column 4. A radius of 4 makes its window
  // cover the whole 9 x 9 image.
  src.Block(0)[size_t(3 * (4 * 9 + 4))] = src.Block(0)[size_t(3 * (4 * 9 + 4) + 1)] =
      src.Block(0)[size_t(3 * (4 * 9 + 4) + 2)] = 200;
  // Level 0 keeps the stretch table an identity, so the value checked below comes from the lift
  // alone.
  const int32_t lift[3] = {4, 0, 100};
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16001777, 9, 9, EffectSoftGlow, lift, 12, &e), ImageEffectOk);
  ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  EXPECT_EQ(dst.Block(0)[size_t(3 * (4 * 9 + 4))], 199);  // I = 255: L[(255 * 200) >> 8]
  ImageEffectDestroy(e);
  // The stretch table: level 0 the identity, 100 maps 155 and above to 255.
  const int32_t level100[3] = {1, 100, 0};
  ASSERT_EQ(CreateOne(0x16001777, 4, 4, EffectSoftGlow, level100, 12, &e), ImageEffectOk);
  const uint8_t* L = e->slots[0]->table.data + 2816 + 12 * 4;
  // The table stretches 0..155 over the full range: 154 * 255 / 155 = 253.4, cut to 253, and 155
  // reaches 255 exactly.
  EXPECT_EQ(L[154], 253);
  EXPECT_EQ(L[155], 255);
  EXPECT_EQ(e->slots[0]->params[0], 3);  // the window 2 r + 1
  ImageEffectDestroy(e);
  const int32_t negative[3] = {-1, 0, 50};
  EXPECT_EQ(CreateOne(0x16001777, 4, 4, EffectSoftGlow, negative, 12, &e), ImageEffectBadArgument);
}

}  // namespace

namespace {

// Checks the step sizes on both sides of their limits: 320 and 321 for the first change, 770 and
// 771 for the second. The number of passes has limits of its own and stays at 4 from 1080 to 5000.
TEST(EdgeSmooth, StepsGrowWithTheImage) {
  struct Case {
    int32_t m, strength, fine, chroma, passes;
  };
  for (const Case c : {Case{100, 1, 1, 3, 1}, Case{320, 1, 1, 3, 1}, Case{321, 2, 1, 5, 1},
                       Case{600, 2, 1, 5, 2}, Case{770, 2, 1, 5, 2}, Case{771, 3, 3, 5, 2},
                       Case{840, 3, 3, 5, 3}, Case{1080, 3, 3, 5, 4}, Case{5000, 3, 3, 5, 4}}) {
    // The first side is always 7 larger, which shows that the smaller side decides. If the larger
    // one did, the 320 case would be judged by 327 and already get a strength step of 2.
    const EdgeSmoothSteps s = EdgeSmoothStepsFor(c.m + 7, c.m);
    EXPECT_EQ((std::array<int32_t, 4>{s.strength, s.fine, s.chroma, s.finePasses}),
              (std::array<int32_t, 4>{c.strength, c.fine, c.chroma, c.passes}))
        << c.m;
  }
}

// The window holds every row the steps of a large image reach (a strength step of 3, planar chroma
// 5): 7 rows on the packed codes, 11 on the planar one. One-row bands carry one row per call, and the
// rows above come from the earlier calls' carries, so the banded image is what the kernel gives on
// the produced bands over the whole source.
TEST(EdgeSmooth, BandsOfALargeImageKeepTheRowsTheStepsReach) {
  struct Case {
    uint32_t format;
    int32_t window, margin;
  };
  for (const Case c : {Case{0x16000777, 7, 3}, Case{0x50000800, 11, 5}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format);
    // A side of 772 is just past the limit of 771, so the largest steps apply while the image
    // stays as small as it can be.
    const int32_t w = 772, h = 772;
    const int32_t words[7] = {0, 0, 0, 40, 40, 40, 30};
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(c.format, w, h, EffectEdgePreservingSmooth, words, 28, &e), ImageEffectOk);
    const ImageEffectStage& stage = e->slots[0]->stages[0];
    // The window is the row itself plus the margin on both sides: 2 * 3 + 1 = 7 on packed pixels
    // and 2 * 5 + 1 = 11 on planes.
    EXPECT_EQ(stage.windowRows, c.window);
    EXPECT_EQ(stage.rowsAbove, c.margin);
    EXPECT_EQ(stage.rowsBelow, c.margin);
    TestImage src(c.format, w, h);
    src.Fill(21);
    // Both band heights are smaller than either window, so every window has to reach over more
    // than one band.
    for (int32_t rows : {1, 5}) {
      TestImage banded(c.format, w, h), perBand(c.format, w, h);
      std::vector<ImageEffectRect> produced;
      // The rectangles that the banded run really produced are collected here and replayed below
      // over the whole source. Comparing with one whole-image apply would fail, because neighbours
      // outside a band are read unsmoothed.
      ASSERT_EQ(imagefx_test::ApplyInBands(e, banded, src, rows, &produced), ImageEffectOk);
      ASSERT_EQ(imagefx_test::DispatchRects(e, perBand, src, produced), ImageEffectOk);
      EXPECT_TRUE(banded == perBand) << rows;
    }
    ImageEffectDestroy(e);
  }
}

TEST(EdgeSmooth, CopiesFlatAreasAndSmoothsNoiseButNotEdges) {
  for (uint32_t format : {0x37001777u, 0x15000454u, 0x50000800u}) {
    SCOPED_TRACE(testing::Message() << std::hex << format);
    TestImage src(format, 24, 16), dst(format, 24, 16), flat(format, 24, 16), flatOut(format, 24, 16);
    src.Fill(7);
    for (int b = 0; b < 3; ++b) std::fill(flat.Block(b).begin(), flat.Block(b).end(), uint8_t(0x93));
    int32_t words[7] = {0, 0, 0, 40, 40, 40, 0};
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(format, 24, 16, EffectEdgePreservingSmooth, words, 28, &e), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
    EXPECT_TRUE(dst == src);  // mode 0: a copy, the fourth byte included
    ImageEffectDestroy(e);
    // The last word switches the smoothing on. The other six keep their values, so the copy above
    // and the smoothing here differ in this word alone.
    words[6] = 30;
    ASSERT_EQ(CreateOne(format, 24, 16, EffectEdgePreservingSmooth, words, 28, &e), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, flatOut, flat), ImageEffectOk);
    EXPECT_TRUE(flatOut == flat);
    // In bands the rows next to a band's edges see unsmoothed neighbours from the source: the
    // image is what the kernel gives on those bands over the whole source, and a flat image stays
    // flat.
    for (int32_t rows : {1, 7}) {
      TestImage banded(format, 24, 16), perBand(format, 24, 16), bandedFlat(format, 24, 16);
      std::vector<ImageEffectRect> produced;
      ASSERT_EQ(imagefx_test::ApplyInBands(e, banded, src, rows, &produced), ImageEffectOk);
      ASSERT_EQ(imagefx_test::DispatchRects(e, perBand, src, produced), ImageEffectOk);
      EXPECT_TRUE(banded == perBand) << rows;
      ASSERT_EQ(imagefx_test::ApplyInBands(e, bandedFlat, flat, rows), ImageEffectOk);
      EXPECT_TRUE(bandedFlat == flat) << rows;
    }
    ImageEffectDestroy(e);
  }
  // Packed: small noise flattens, a step of 200 stays; both byte orders give the same colours.
  std::vector<Rgb> row;
  // Red alternates between 40 and 46 over the first eight pixels and then jumps to 240, while
  // green and blue stay constant. Pixels 3 and 4 start 6 apart and must move closer. Pixels 7 and
  // 8 start 194 apart and must keep at least 180 of that.
  for (int x = 0; x < 16; ++x) row.push_back(Rgb{x < 8 ? 40 + (x % 2) * 6 : 240, 100, 60});
  const int32_t words[7] = {0, 0, 0, 60, 60, 60, 20};
  const std::vector<Rgb> rgb = Pixels(EffectEdgePreservingSmooth, words, 28, row, 0x16001777);
  EXPECT_EQ(Pixels(EffectEdgePreservingSmooth, words, 28, row, 0x16000777), rgb);
  EXPECT_LT(std::abs(rgb[3][0] - rgb[4][0]), 6);
  EXPECT_GE(rgb[8][0] - rgb[7][0], 180);
  ImageEffect* e = nullptr;
  EXPECT_EQ(CreateOne(0x50000811, 8, 8, EffectEdgePreservingSmooth, words, 28, &e), ImageEffectUnsupported);
}

}  // namespace

namespace {

TEST(Noise, SmallAmountsAndFreshSequences) {
  for (uint32_t format : {0x70000002u, 0x50000811u, 0x16000777u}) {
    SCOPED_TRACE(testing::Message() << std::hex << format);
    TestImage src(format, 16, 8), one(format, 16, 8), two(format, 16, 8), other(format, 16, 8);
    src.Fill(3);
    const int32_t amount = 1;  // at most -4 .. +3
    ImageEffect *e = nullptr, *f = nullptr;
    // Both effects get the same amount and size, so a difference between their outputs can only
    // come from the random sequence.
    ASSERT_EQ(CreateOne(format, 16, 8, EffectNoise, &amount, 4, &e), ImageEffectOk);
    ASSERT_EQ(CreateOne(format, 16, 8, EffectNoise, &amount, 4, &f), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, one, src), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, two, src), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(f, other, src), ImageEffectOk);
    for (int b = 0; b < 3; ++b)
      for (size_t i = 0; i < src.Block(b).size(); ++i) {
        // The limits also hold for samples near 0 and 255, where the sum has to be clipped. A sum
        // that wrapped round would show up here as a jump of about 250.
        const int d = one.Block(b)[i] - src.Block(b)[i];
        ASSERT_TRUE(d >= -4 && d <= 3) << d;
      }
    EXPECT_FALSE(one == two);    // the sequence runs on
    EXPECT_FALSE(one == other);  // each effect its own seed
    ImageEffectDestroy(e);
    ImageEffectDestroy(f);
  }
}

// Builds the 56-byte pattern block: layout code, width, height and pitch in the first 16 bytes,
// the pixel pointer at 24 and the scale step at 48. The pitch equals the width, so pattern rows
// follow one another without gaps. The pixels are not copied into the block, so they must outlive
// the create call.
std::vector<uint8_t> PatternBlock(const uint8_t* pixels, int32_t w, int32_t h, int32_t step) {
  std::vector<uint8_t> block(56, 0);
  const int32_t head[4] = {0x64000000, w, h, w};
  std::memcpy(block.data(), head, 16);
  std::memcpy(block.data() + 24, &pixels, sizeof pixels);
  std::memcpy(block.data() + 48, &step, 4);
  return block;
}

TEST(Halftone, TilesTheScaledPattern) {
  // A 4 x 4 pattern: at step 0 it repeats every 4 pixels, at step 2 (scale 2) each sample covers 2 x 2.
  uint8_t pattern[16];
  // The thresholds run from 0 to 240 in steps of 16. Against a luma of 100, the seven values up to
  // 96 give white and the other nine give black.
  for (int i = 0; i < 16; ++i) pattern[i] = uint8_t(i * 16);
  for (int32_t step : {0, 2}) {
    const std::vector<uint8_t> block = PatternBlock(pattern, 4, 4, step);
    TestImage src(0x64000000, 24, 24), dst(0x64000000, 24, 24);
    std::fill(src.Block(0).begin(), src.Block(0).end(), uint8_t(100));
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(0x64000000, 24, 24, EffectPatternThreshold, block.data(), 56, &e), ImageEffectOk);
    ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
    const int32_t cell = step == 0 ? 1 : 2;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        // Dividing by the cell size first and wrapping afterwards gives the scaled repeat. At step
        // 2, column 5 reads pattern column 2 and column 8 starts again at 0.
        const int32_t t = pattern[((y / cell) % 4) * 4 + (x / cell) % 4];
        ASSERT_EQ(dst.Block(0)[size_t(y * 24 + x)], t < 100 ? 255 : 0) << x << "," << y;
      }
    ImageEffectDestroy(e);
  }
  // At scale 1.5 the rounded step (683 / 1024) would carry the last rows of a tall pattern one past
  // its end: they read its last row.
  std::vector<uint8_t> tall(1400, 7);
  // Only the last pattern row is above 100, so black in the final output row proves that this row
  // was read.
  tall.back() = 250;
  const std::vector<uint8_t> stretched = PatternBlock(tall.data(), 1, 1400, 1);
  // 1400 rows at scale 1.5 make 2100. The last output row, 2099, maps to (2099 * 683) >> 10 =
  // 1400, while the last valid pattern row is 1399.
  TestImage column(0x64000000, 1, 2100), out(0x64000000, 1, 2100);
  std::fill(column.Block(0).begin(), column.Block(0).end(), uint8_t(100));
  ImageEffect* s = nullptr;
  ASSERT_EQ(CreateOne(0x64000000, 1, 2100, EffectPatternThreshold, stretched.data(), 56, &s), ImageEffectOk);
  ASSERT_EQ(ApplyWhole(s, out, column), ImageEffectOk);
  EXPECT_EQ(out.Block(0)[2099], 0);  // 250 >= 100
  ImageEffectDestroy(s);
  // A luma equal to the threshold gives black; no pattern or a short pitch is refused.
  const uint8_t flat[1] = {100};
  // A pattern of one pixel puts the same threshold of 100 under every output pixel, so the two
  // greys differ only in their luma.
  const std::vector<uint8_t> one = PatternBlock(flat, 1, 1, 0);
  EXPECT_EQ(Pixels(EffectPatternThreshold, one.data(), 56, {{100, 100, 100}, {101, 101, 101}}),
            (std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}}));
  ImageEffect* e = nullptr;
  const std::vector<uint8_t> none = PatternBlock(nullptr, 4, 4, 0);
  EXPECT_EQ(CreateOne(0x64000000, 8, 8, EffectPatternThreshold, none.data(), 56, &e), ImageEffectBadArgument);
  EXPECT_EQ(CreateOne(0x37001777, 8, 8, EffectPatternThreshold, one.data(), 56, &e), ImageEffectUnsupported);
}

}  // namespace

namespace {

// Wide rows take the vector path of the colour blend: every byte as the formula gives it.
TEST(ToneAdjust, ColourBlendOnWideRows) {
  for (uint32_t format : {0x16000777u, 0x37000777u})
    for (int32_t amount : {30, 100}) {
      SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " amount " << amount);
      // 37 pixels make 111 or 148 bytes per row. Neither is a multiple of 16, so the end of a row
      // is checked along with its wide part.
      const int32_t w = 37, n = format == 0x37000777 ? 4 : 3;
      uint8_t block[8] = {};
      std::memcpy(block, &amount, 4);
      // The three colour bytes are far apart, so a channel mixed up with its neighbour changes the
      // result. Filled pixels lie above some of them and below others, which exercises both signs
      // of the difference.
      block[4] = 250, block[5] = 3, block[6] = 128;
      TestImage src(format, w, 3), dst(format, w, 3);
      src.Fill(11);
      ImageEffect* e = nullptr;
      ASSERT_EQ(CreateOne(format, w, 3, EffectBlendColor, block, 8, &e), ImageEffectOk);
      ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
      ImageEffectDestroy(e);
      for (size_t i = 0; i < src.Block(0).size(); ++i) {
        // The remainder gives the channel only because rows follow each other without padding
        // bytes, even at a width of 37.
        const int32_t k = int32_t(i % size_t(n)), s = src.Block(0)[i];
        // The shift rounds down for negative differences too. At amount 30, a 255 blended toward 3
        // gives (19440 * -252) >> 16 = -75 and so 180. The fourth byte is passed through.
        const int32_t want = k == 3 ? s : s + ((amount * 648 * (block[4 + k] - s)) >> 16);
        ASSERT_EQ(dst.Block(0)[i], want) << i;
      }
    }
}

}  // namespace

namespace {

// On 4:2:0 planes each 2 x 2 block's chroma comes from its top-left luma alone.
TEST(ToneAdjust, GradientToneChromaFromTheBlocksFirstLuma) {
  const uint8_t colours[7] = {0, 20, 240, 255, 200, 30, 200};
  for (uint32_t format : {0x50000811u, 0x70000002u}) {
    SCOPED_TRACE(testing::Message() << std::hex << format);
    TestImage src(format, 6, 4), dst(format, 6, 4);
    src.Fill(21);
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(format, 6, 4, EffectGradientTone, colours, 7, &e), ImageEffectOk);
    // The table is copied because the effect is destroyed before the comparison. Its three runs of
    // 256 entries serve luma, U and V, and all of them are indexed by the source luma.
    const std::vector<uint8_t> t(e->slots[0]->table.data, e->slots[0]->table.data + 768);
    ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
    ImageEffectDestroy(e);
    const bool semi = format == 0x70000002;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        ASSERT_EQ(dst.Block(0)[size_t(6 * y + x)], t[src.Block(0)[size_t(6 * y + x)]]);
        // Only even rows and columns start a 2 x 2 block. At the other positions there is luma to
        // check but no chroma sample of their own.
        if (x % 2 || y % 2) continue;
        const int32_t k = src.Block(0)[size_t(6 * y + x)];
        // The semi-planar code stores V before U in one plane with 6 bytes per row, and the planar
        // code has separate planes with 3. For x = 4 and y = 2, U is at 6 + 4 + 1 = 11 in the
        // first case and at 3 + 2 = 5 in the second.
        const uint8_t u =
            semi ? dst.Block(1)[size_t(6 * (y / 2) + x + 1)] : dst.Block(1)[size_t(3 * (y / 2) + x / 2)];
        const uint8_t v =
            semi ? dst.Block(1)[size_t(6 * (y / 2) + x)] : dst.Block(2)[size_t(3 * (y / 2) + x / 2)];
        EXPECT_EQ(u, t[size_t(256 + k)]);
        EXPECT_EQ(v, t[size_t(512 + k)]);
      }
  }
}

TEST(Noise, LargestAmountStaysWithinItsRange) {
  TestImage src(0x70000002, 32, 8), dst(0x70000002, 32, 8);
  // Starting from 128, offsets of -128 to +127 land exactly on 0 to 255, so the full spread fits
  // without clipping.
  std::fill(src.Block(0).begin(), src.Block(0).end(), uint8_t(128));
  const int32_t amount = 500;  // clamped to 32: -128 .. +127
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x70000002, 32, 8, EffectNoise, &amount, 4, &e), ImageEffectOk);
  // An amount above the limit is not refused but stored as 32. At 4 levels per unit, as in the
  // small test with amount 1, that is the 128 levels either way.
  EXPECT_EQ(e->slots[0]->params[0], 32);
  ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  const auto [lo, hi] = std::minmax_element(dst.Block(0).begin(), dst.Block(0).end());
  EXPECT_GE(*lo, 0);
  EXPECT_LE(*hi, 255);
  EXPECT_GT(*hi - *lo, 128);  // the full spread shows on 256 samples
  ImageEffectDestroy(e);
}

}  // namespace
