// Lookup-table effects: the table rules with their quoted values, composition of folded runs, and
// the kernels on packed and semi-planar pixels.

#include <gtest/gtest.h>

#include "imagefx/EffectIds.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/tests/TestImage.h"

namespace {

using imagefx_test::CreateOne;
using imagefx_test::TestImage;

// The table block of a one-effect chain on 24-bit BGR.
std::vector<uint8_t> TableOf(uint32_t id, const std::vector<int32_t>& params, int32_t* kind = nullptr) {
  // Stays null when creation fails. The EXPECT below records the failure without leaving the
  // function, so the null check decides whether a table is read.
  ImageEffect* e = nullptr;
  // Effects without parameters get a null pointer and a size of 0, since data() of an empty vector
  // need not be null.
  const int32_t bytes = params.empty() ? 0 : int32_t(params.size() * 4);
  EXPECT_EQ(CreateOne(0x16000777, 8, 8, id, params.empty() ? nullptr : params.data(), bytes, &e),
            ImageEffectOk);
  if (e == nullptr) return {};
  const EffectTableBlock& t = e->slots[0]->table;
  // Three-channel kinds hold 768 entries, red first, then green at 256 and blue at 512; other
  // kinds share 256 entries. The copy is taken before the effect that holds the table is
  // destroyed.
  std::vector<uint8_t> out(t.data, t.data + ((t.kind & EffectTableThreeBit) ? 768 : 256));
  if (kind != nullptr) *kind = t.kind;
  ImageEffectDestroy(e);
  return out;
}

// One level must give the same table as two, and 20 the same as 10, so the cases also pin the
// limits of the level count.
TEST(LookupEffects, PosterizeLevels) {
  struct Case {
    int32_t levels;
    int32_t step;  // b
    int32_t dark;  // k
  };
  for (const Case c :
       {Case{4, 64, 16}, Case{1, 128, 32}, Case{2, 128, 32}, Case{20, 26, 7}, Case{10, 26, 7}}) {
    SCOPED_TRACE(c.levels);
    const std::vector<uint8_t> t = TableOf(EffectPosterize, {c.levels});
    for (int i = 0; i < 256; ++i) {
      // The integer division picks the band and the added half moves to its middle: with step 64,
      // 255 / 64 is 3 and 3.5 x 64 gives 224.
      const int expected = i < c.dark ? 0 : std::min(static_cast<int>((i / c.step + 0.5) * c.step), 255);
      ASSERT_EQ(t[i], expected) << i;
    }
  }
  const std::vector<uint8_t> four = TableOf(EffectPosterize, {4});
  // 15 and 16 straddle the dark cut-off: both lie in the first band, but only entries from 16 up
  // take its middle, 32.
  EXPECT_EQ(four[15], 0);
  EXPECT_EQ(four[16], 32);
  EXPECT_EQ(four[64], 96);
  EXPECT_EQ(four[128], 160);
  EXPECT_EQ(four[255], 224);
}

TEST(LookupEffects, LinearGainOfOneLiftsOnlyTheDarkest) {
  const std::vector<uint8_t> t =
      TableOf(EffectLinearChannelGain, {1024, 1024, 1024, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(t.size(), 768u);
  // All three channels have gain 1024 (1.0) and offset 0, yet 0 and 10 each rise by 6. From 136 up
  // the table is the identity; entries 11 to 135 are not checked.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(t[256 * c + 0], 6);
    EXPECT_EQ(t[256 * c + 10], 16);
    for (int i = 136; i < 256; ++i) ASSERT_EQ(t[256 * c + i], i) << i;
  }
}

TEST(LookupEffects, BrightnessStretchContrastEnds) {
  // Contrast 127 turns the stretch into a hard step between 127 and 128.
  const std::vector<uint8_t> hard = TableOf(EffectBrightnessStretch, {0, 127});
  for (int i = 0; i < 256; ++i) ASSERT_EQ(hard[i], i <= 127 ? 0 : 255) << i;
  // Brightness is added before the step: 117 + 10 is 127 and stays black, 118 + 10 is 128 and
  // turns white.
  const std::vector<uint8_t> shifted = TableOf(EffectBrightnessStretch, {10, 127});
  EXPECT_EQ(shifted[117], 0);
  EXPECT_EQ(shifted[118], 255);
  // Contrast -128 halves the distance to mid-grey: 127.5 - 63.75 is about 64 and 127.5 + 63.75
  // about 191. The tolerance of 1 leaves the rounding open.
  const std::vector<uint8_t> soft = TableOf(EffectBrightnessStretch, {0, -128});
  EXPECT_NEAR(soft[0], 64, 1);
  EXPECT_NEAR(soft[255], 191, 1);
}

TEST(LookupEffects, FixedTables) {
  const std::vector<uint8_t> sol = TableOf(EffectSolarize, {});
  EXPECT_EQ(sol[127], 127);
  // The upper half is mirrored: 255 - 128 is 127, so the two middle entries meet.
  EXPECT_EQ(sol[128], 127);
  const std::vector<uint8_t> wash = TableOf(EffectWashOut, {});
  EXPECT_EQ(wash[0], 127);
  EXPECT_EQ(wash[255], 255);
  const std::vector<uint8_t> warm = TableOf(EffectWarmCast, {});
  EXPECT_EQ(warm[250], 255);
  EXPECT_EQ(warm[256 + 0], 20);
  EXPECT_EQ(warm[512 + 40], 20);
  EXPECT_EQ(warm[512 + 41], 21);
  const std::vector<uint8_t> cool = TableOf(EffectCoolCast, {});
  EXPECT_EQ(cool[10], 0);
  EXPECT_EQ(cool[256 + 250], 255);
  EXPECT_EQ(cool[512 + 77], 77);
  // Three rows of four words in 1/256 units: the scale sits on the diagonal and the offset comes
  // last. The 9s fill the cross-channel places and must have no influence, or red 100 would not
  // give exactly 200 - 10.
  const std::vector<uint8_t> scale =
      TableOf(EffectChannelScaleOffset, {512, 9, 9, -256 * 10, 9, 128, 9, 0, 9, 9, 256, 256 * 300});
  EXPECT_EQ(scale[100], 190);       // 2.0 x - 10
  EXPECT_EQ(scale[256 + 101], 50);  // 0.5 x
  EXPECT_EQ(scale[512 + 0], 255);   // x + 300, clamped
  uint8_t clamp[768];
  // The index is biased by 256, so sums from -256 to 511 can be looked up without a range test:
  // entry 256 + 77 holds 77.
  FillClampTable(clamp);
  EXPECT_EQ(clamp[0], 0);
  EXPECT_EQ(clamp[256 + 77], 77);
  EXPECT_EQ(clamp[767], 255);
}

TEST(LookupEffects, ChannelGainClampsAndWritesBack) {
  ImageEffect* e = nullptr;
  const int32_t gains[3] = {300, -150, 0};
  ASSERT_EQ(CreateOne(0x16000777, 4, 4, EffectChannelGain, gains, 12, &e), ImageEffectOk);
  // Gains are percentages added to 100, limited to -100 .. 255. The object keeps the limited
  // words, and the table is built from them: -100 gives factor 0.
  EXPECT_EQ(e->slots[0]->params[0], 255);
  EXPECT_EQ(e->slots[0]->params[1], -100);
  EXPECT_EQ(e->slots[0]->table.data[100], 255);  // 100 x 3.55
  EXPECT_EQ(e->slots[0]->table.data[256 + 200], 0);
  EXPECT_EQ(e->slots[0]->table.data[512 + 33], 33);
  ImageEffectDestroy(e);
}

// The two orders give different tables. For red 100, gain first makes 150 and then 105; negative
// first makes 155 and then 232.
TEST(LookupEffects, FoldedRunsApplyInListOrder) {
  const int32_t gains[3] = {50, 0, -50};
  auto composed = [&](bool gainFirst) {
    ImageEffectDesc d[2] = {{EffectChannelGain, gains, 12}, {EffectNegative, nullptr, 0}};
    if (!gainFirst) std::swap(d[0], d[1]);
    const ImageEffectDescList list{d, 2, 0};
    const ImageEffectGeometry g{0x16000777, 4, 4};
    ImageEffect* e = nullptr;
    EXPECT_EQ(ImageEffectCreate(&g, &g, &list, &e), ImageEffectOk);
    // Both effects must collapse into a single stage with one three-channel table; otherwise the
    // table read below would not be the whole composition.
    EXPECT_EQ(e->slots[0]->stageCount, 1u);
    EXPECT_EQ(e->slots[0]->table.kind, EffectTableLookup3);
    std::vector<uint8_t> t(e->slots[0]->table.data, e->slots[0]->table.data + 768);
    ImageEffectDestroy(e);
    return t;
  };
  const std::vector<uint8_t> gainThenNegative = composed(true), negativeThenGain = composed(false);
  for (int i = 0; i < 256; ++i) {
    // The gain saturates before the negation: red 200 becomes 300, is held at 255 and ends as 0.
    ASSERT_EQ(gainThenNegative[i], 255 - std::min(i * 150 / 100, 255));
    ASSERT_EQ(gainThenNegative[512 + i], 255 - i * 50 / 100);
    ASSERT_EQ(negativeThenGain[i], std::min((255 - i) * 150 / 100, 255));
  }
}

TEST(LookupKernels, PackedFormatsMapChannelsByByteOrder) {
  // Negative on R, G, B, A bytes keeps the fourth byte.
  TestImage rgba(0x37001777, 1, 1), out(0x37001777, 1, 1);
  rgba.Block(0) = {10, 20, 30, 77};
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x37001777, 1, 1, EffectNegative, nullptr, 0, &e), ImageEffectOk);
  ASSERT_EQ(imagefx_test::ApplyWhole(e, out, rgba), ImageEffectOk);
  EXPECT_EQ(out.Block(0), (std::vector<uint8_t>{245, 235, 225, 77}));
  ImageEffectDestroy(e);
  // A red-only gain changes byte 2 of B, G, R pixels and byte 0 of R, G, B pixels.
  const int32_t redOnly[3] = {100, 0, 0};
  for (uint32_t format : {0x16000777u, 0x16001777u}) {
    TestImage src(format, 1, 1), dst(format, 1, 1);
    // Equal bytes make the position of the changed one the only evidence of which channel the red
    // table reached.
    src.Block(0) = {40, 40, 40};
    ASSERT_EQ(CreateOne(format, 1, 1, EffectChannelGain, redOnly, 12, &e), ImageEffectOk);
    ASSERT_EQ(imagefx_test::ApplyWhole(e, dst, src), ImageEffectOk);
    EXPECT_EQ(dst.Block(0),
              format == 0x16000777 ? (std::vector<uint8_t>{40, 40, 80}) : (std::vector<uint8_t>{80, 40, 40}));
    ImageEffectDestroy(e);
  }
}

TEST(LookupKernels, WashOutAndSixteenBitTakeThePerPixelPath) {
  // 0x3000 has no kernel; 5:6:5 has no lookup kernel: both give the per-pixel table lookup.
  TestImage src(0x15000454, 2, 1), dst(0x15000454, 2, 1);
  // Two bytes per pixel, so four bytes fill the 2 x 1 image.
  src.Block(0) = {0xFF, 0xFF, 0x00, 0x00};  // white, black
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x15000454, 2, 1, EffectNegative, nullptr, 0, &e), ImageEffectOk);
  ASSERT_EQ(imagefx_test::ApplyWhole(e, dst, src), ImageEffectOk);
  // White unpacks to (248, 252, 248), negates to (7, 3, 7) and packs to 0x0000; black to 0xFFFF.
  EXPECT_EQ(dst.Block(0), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
  ImageEffectDestroy(e);
  TestImage g(0x64000000, 2, 1), gout(0x64000000, 2, 1);
  // The two ends of the wash-out table, read here through grey pixels of one byte each.
  g.Block(0) = {0, 255};
  ASSERT_EQ(CreateOne(0x64000000, 2, 1, EffectWashOut, nullptr, 0, &e), ImageEffectOk);
  ASSERT_EQ(imagefx_test::ApplyWhole(e, gout, g), ImageEffectOk);
  EXPECT_EQ(gout.Block(0), (std::vector<uint8_t>{127, 255}));
  ImageEffectDestroy(e);
}

TEST(LookupKernels, SemiPlanarBrightnessGoesThroughRgb) {
  struct Case {
    uint8_t y, c1, c2, ey, ec1, ec2;
  };
  // Input and expected luma and chroma. The first case loses one luma step to rounding. In the
  // second, red comes out near 50 + 1.402 x (60 - 128) = -45 and is held at 0, which shifts all
  // three values on the way back. Neutral grey survives exactly.
  const Case cases[] = {
      {200, 90, 160, 199, 90, 160}, {50, 200, 60, 63, 192, 82}, {128, 128, 128, 128, 128, 128}};
  const int32_t identity[2] = {0, 0};
  for (const Case& c : cases) {
    // The formats differ in the order of the chroma bytes; Plane(1) and Plane(2) address them by
    // component, so one set of expected values serves both.
    for (uint32_t format : {0x70000002u, 0x70000003u}) {
      TestImage src(format, 2, 2), dst(format, 2, 2);
      std::fill(src.Block(0).begin(), src.Block(0).end(), c.y);
      src.Plane(1)[0] = c.c1;
      src.Plane(2)[0] = c.c2;
      ImageEffect* e = nullptr;
      ASSERT_EQ(CreateOne(format, 2, 2, EffectBrightnessStretch, identity, 8, &e), ImageEffectOk);
      ASSERT_EQ(imagefx_test::ApplyWhole(e, dst, src), ImageEffectOk);
      EXPECT_EQ(dst.Block(0)[0], c.ey);
      EXPECT_EQ(dst.Plane(1)[0], c.ec1);
      EXPECT_EQ(dst.Plane(2)[0], c.ec2);
      ImageEffectDestroy(e);
    }
  }
}

TEST(LookupKernels, SemiPlanarNegativeFromAnOddColumn) {
  TestImage src(0x70000002, 4, 2), dst(0x70000002, 4, 2);
  src.Fill(7);
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x70000002, 4, 2, EffectNegative, nullptr, 0, &e), ImageEffectOk);
  ImageEffectPlanes t = dst.PlanesAt(0), s = src.PlanesAt(0);
  // The rectangle covers the whole 4 x 2 image.
  ImageEffectRect r{0, 0, 4, 2};
  ASSERT_EQ(ImageEffectApply(e, &t, &s, &r), ImageEffectOk);
  // Only the interleaved chroma block is compared. Each byte is negated on its own, so the order
  // within a pair does not matter.
  for (size_t i = 0; i < src.Block(1).size(); ++i) EXPECT_EQ(dst.Block(1)[i], 255 - src.Block(1)[i]);
  ImageEffectDestroy(e);
}

}  // namespace
