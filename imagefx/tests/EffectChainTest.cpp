// The effect interface: the engine's reading of pixel-format codes, create's checks, the merging of
// table effects into shared stages, the effect table against the parameter sizes and margins the
// kernels rely on.

#include <gtest/gtest.h>

#include "imagefx/EffectIds.h"
#include "imagefx/EffectObject.h"
#include "imagefx/EffectTable.h"
#include "imagefx/tests/TestImage.h"

namespace {

using imagefx_test::ApplyWhole;
using imagefx_test::CreateOne;
using imagefx_test::TestImage;

// One row of the decode table. The masks stand in red, green, blue order and are compared for
// class 1 alone; a row with a non-zero status leaves the rest at 0, as the loop goes no further
// than the status for it.
struct FormatCase {
  uint32_t code;
  int32_t status;
  uint32_t formatClass;
  uint32_t bitsPerPixel;
  uint32_t planeCount;
  uint32_t masks[3];
};

TEST(EffectFormat, CodesDecodeToClassesAndChannels) {
  const FormatCase cases[] = {
      {0x16000777, 0, 1, 24, 1, {0xFF0000, 0x00FF00, 0x0000FF}},
      {0x16001777, 0, 1, 24, 1, {0x0000FF, 0x00FF00, 0xFF0000}},
      {0x37000777, 0, 1, 32, 1, {0xFF0000, 0x00FF00, 0x0000FF}},
      {0x15000454, 0, 1, 16, 1, {0xF800, 0x07E0, 0x001F}},
      {0x15001454, 0, 1, 16, 1, {0x001F, 0x07E0, 0xF800}},
      {0x50000800, 0, 2, 8, 3, {}},
      {0x50000811, 0, 2, 8, 3, {}},
      {0x50001811, 0, 4, 8, 3, {}},
      {0x50002811, 0, 8, 8, 3, {}},
      {0x50003811, 0, 16, 8, 3, {}},
      {0x64000000, 0, 32, 8, 1, {}},
      {0x64001000, 0, 32, 8, 1, {}},
      {0x70020011, 0, 48, 0, 3, {}},
      {0x70030011, 0, 49, 0, 3, {}},
      {0x50000410, 0, 66, 0, 1, {}},
      {0x14000777, 2, 0, 0, 0, {}},  // packed RGB of 8 bits
      {0x65000000, 2, 0, 0, 0, {}},  // 16-bit grey
      {0x50000711, 2, 0, 0, 0, {}},  // YUV whose bits 8-11 are not 8
      {0x70000002, 2, 0, 0, 0, {}},  // the codec's code: create replaces it before decoding
      {0x70000004, 2, 0, 0, 0, {}},
      {0x44000000, 2, 0, 0, 0, {}},  // palette
      {0x16000FFF, 2, 0, 0, 0, {}},  // channels wider than the pixel
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    ImageEffectObject o{};
    ASSERT_EQ(DecodeEffectFormat(c.code, &o), c.status);
    if (c.status != 0) continue;
    EXPECT_EQ(o.formatClass, c.formatClass);
    EXPECT_EQ(o.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(o.planeCount, c.planeCount);
    if (c.formatClass == 1) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(o.channelMask[k], c.masks[k]);
    }
  }
  // Bit counts and shifts follow from the masks: 0xF800 is five set bits starting at bit 11,
  // 0x07E0 is six set bits.
  ImageEffectObject rgb565{};
  DecodeEffectFormat(0x15000454, &rgb565);
  EXPECT_EQ(rgb565.channelBits[0], 5u);
  EXPECT_EQ(rgb565.channelBits[1], 6u);
  EXPECT_EQ(rgb565.channelShift[0], 11u);
  // The semi-planar chroma row holds two interleaved bytes for every two pixels, so it is as wide
  // in bytes as the luma row (x factor 1) and just the rows are halved; in the planar 4:2:0 case
  // below both directions are halved.
  ImageEffectObject nv{};
  DecodeEffectFormat(0x70020011, &nv);
  EXPECT_EQ(nv.xFactor[1], 1);
  EXPECT_EQ(nv.yFactor[1], 2);
  ImageEffectObject yuv420{};
  DecodeEffectFormat(0x50000811, &yuv420);
  EXPECT_EQ(yuv420.xFactor[2], 2);
  EXPECT_EQ(yuv420.yFactor[2], 2);
}

TEST(EffectFormat, BothSemiPlanarCodesOfEachOrderGiveOneClass) {
  // Create accepts codes that the decoder alone refuses with 2, such as 0x70000002. The low four
  // bits pick the class expected here: 2 gives 48, 3 gives 49.
  for (uint32_t code : {0x70000002u, 0x70001002u, 0x70000003u, 0x70001003u}) {
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(code, 8, 8, EffectNegative, nullptr, 0, &e), ImageEffectOk);
    EXPECT_EQ(e->slots[0]->formatClass, (code & 0xF) == 2 ? 48u : 49u);
    ImageEffectDestroy(e);
  }
}

TEST(EffectCreate, RefusesMismatchedRecordsAndLists) {
  const ImageEffectDesc neg{EffectNegative, nullptr, 0};
  const ImageEffectDescList one{&neg, 1, 0}, none{&neg, 0, 0};
  // `turned` has the same pixel count as `a` with the sides swapped, and `rgb` differs in channel
  // order alone, so the checks must compare the format and each side, not the total size.
  const ImageEffectGeometry a{0x16000777, 640, 480}, turned{0x16000777, 480, 640}, rgb{0x16001777, 640, 480};
  // A made-up address that is compared and not followed: it shows whether a failing create writes
  // to its out pointer.
  ImageEffect* e = reinterpret_cast<ImageEffect*>(0x1);
  EXPECT_EQ(ImageEffectCreate(&a, &turned, &one, &e), ImageEffectBadArgument);
  EXPECT_EQ(ImageEffectCreate(&a, &rgb, &one, &e), ImageEffectBadArgument);
  EXPECT_EQ(ImageEffectCreate(&a, &a, &none, &e), ImageEffectBadArgument);
  EXPECT_EQ(ImageEffectCreate(nullptr, &a, &one, &e), ImageEffectBadArgument);
  EXPECT_EQ(e, reinterpret_cast<ImageEffect*>(0x1));  // untouched on failure
  const ImageEffectDesc unknown{0x1500, nullptr, 0};
  const ImageEffectDescList bad{&unknown, 1, 0};
  EXPECT_EQ(ImageEffectCreate(&a, &a, &bad, &e), ImageEffectUnsupported);
  const int32_t shortBlock = 0;
  // The pointer is good and the id is known; the stated size of 2 is what fails, since this
  // effect's block is one 4-byte word.
  const ImageEffectDesc wrongSize{EffectPosterize, &shortBlock, 2};
  const ImageEffectDescList wrong{&wrongSize, 1, 0};
  EXPECT_EQ(ImageEffectCreate(&a, &a, &wrong, &e), ImageEffectBadArgument);
  // Packed YUV takes only the ink outline.
  EXPECT_EQ(CreateOne(0x50000410, 8, 8, EffectNegative, nullptr, 0, &e), ImageEffectUnsupported);
  EXPECT_EQ(ImageEffectDestroy(nullptr), nullptr);
}

TEST(EffectCreate, ApplyRefusesNullRecordsAndEmptyRectangles) {
  imagefx_test::TestImage img(0x16000777, 4, 4);
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16000777, 4, 4, EffectNegative, nullptr, 0, &e), ImageEffectOk);
  // `noPlane` is a record whose fields are all zero, so it has no pixel pointer; it must be
  // refused just as a missing record is.
  ImageEffectPlanes p = img.PlanesAt(0), noPlane{};
  EXPECT_EQ(ImageEffectApply(nullptr, &p, &p, nullptr), ImageEffectBadArgument);
  EXPECT_EQ(ImageEffectApply(e, nullptr, &p, nullptr), ImageEffectBadArgument);
  EXPECT_EQ(ImageEffectApply(e, &noPlane, &p, nullptr), ImageEffectBadArgument);
  // Left equals right, so the rectangle holds no pixel and is an error, whereas the next one has a
  // size but lies wholly outside the 4 x 4 image and succeeds with nothing to do.
  ImageEffectRect flat{2, 1, 2, 3};
  EXPECT_EQ(ImageEffectApply(e, &p, &p, &flat), ImageEffectBadArgument);
  ImageEffectRect outside{10, 10, 20, 20};
  EXPECT_EQ(ImageEffectApply(e, &p, &p, &outside), ImageEffectOk);
  ImageEffectDestroy(e);
}

// `stages` is the expected number of slots after merging and is not looked at when `status` is
// non-zero.
struct MergeCase {
  const char* name;
  uint32_t format;
  std::vector<uint32_t> ids;
  int32_t status;
  uint32_t stages;
};

TEST(EffectCreate, TableEffectsMergeIntoSharedStages) {
  // The counts come from three rules: neighbouring table effects share a stage, rotate takes its
  // own, and a scale-offset effect starts a new stage that later table effects may join. In the
  // last row the first negative is alone, the scale-offset opens a second stage and the last
  // negative joins it, which makes 2.
  const MergeCase cases[] = {
      {"negative+stretch+rotate", 0x16000777, {EffectNegative, EffectBrightnessStretch, EffectRotate}, 0, 2},
      {"same list on grey", 0x64000000, {EffectNegative, EffectBrightnessStretch, EffectRotate}, 3, 0},
      {"scale-offset never joins", 0x16000777, {EffectChannelScaleOffset, EffectChannelScaleOffset}, 0, 2},
      {"scale-offset opens a run",
       0x16000777,
       {EffectChannelScaleOffset, EffectNegative, EffectSolarize},
       0,
       1},
      {"a run of any length",
       0x16000777,
       {EffectNegative, EffectWashOut, EffectPosterize, EffectCoolCast},
       0,
       1},
      {"run after scale-offset",
       0x16000777,
       {EffectNegative, EffectChannelScaleOffset2, EffectNegative},
       0,
       2},
  };
  const int32_t block8[2] = {10, 20}, levels = 4;
  const int32_t matrix[12] = {256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256, 0};
  const int32_t rotate[2] = {30, 0};
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The descriptions point into the parameter blocks above and the list points into this vector,
    // so the list is made after the last push_back, which could move the elements.
    std::vector<ImageEffectDesc> descs;
    for (uint32_t id : c.ids) {
      ImageEffectDesc d{id, nullptr, 0};
      if (id == EffectBrightnessStretch) d = {id, block8, 8};
      if (id == EffectPosterize) d = {id, &levels, 4};
      if (id == EffectChannelScaleOffset || id == EffectChannelScaleOffset2) d = {id, matrix, 48};
      if (id == EffectRotate) d = {id, rotate, 8};
      descs.push_back(d);
    }
    const ImageEffectDescList list{descs.data(), uint32_t(descs.size()), 0};
    const ImageEffectGeometry g{c.format, 16, 12};
    ImageEffect* e = nullptr;
    ASSERT_EQ(ImageEffectCreate(&g, &g, &list, &e), c.status);
    if (c.status != 0) continue;
    EXPECT_EQ(e->slots[0]->stageCount, c.stages);
    EXPECT_EQ(e->slotCount, c.stages);
    if (c.stages == 1) {
      // A merged stage carries the id of the last effect in its run: EffectCoolCast for the run of
      // four.
      EXPECT_EQ(e->slots[0]->effectId, c.ids.back());
    }
    // Merged or not, the chain gives what its effects give applied one after the other.
    TestImage src(c.format, 16, 12), chained(c.format, 16, 12);
    src.Fill(31);
    ASSERT_EQ(ApplyWhole(e, chained, src), ImageEffectOk);
    // Reference result: each effect runs as its own object, from `step` into a fresh image that
    // then becomes the next input, so no effect works in place.
    TestImage step = src;
    for (const ImageEffectDesc& d : descs) {
      ImageEffect* one = nullptr;
      ASSERT_EQ(CreateOne(c.format, 16, 12, d.id, d.params, d.paramBytes, &one), ImageEffectOk);
      TestImage out(c.format, 16, 12);
      ASSERT_EQ(ApplyWhole(one, out, step), ImageEffectOk);
      ImageEffectDestroy(one);
      step = out;
    }
    EXPECT_TRUE(chained == step);
    ImageEffectDestroy(e);
  }
}

TEST(EffectCreate, NegativeTwiceIsOneStageWithTheIdentity) {
  const ImageEffectDesc descs[2] = {{EffectNegative, nullptr, 0}, {EffectNegative, nullptr, 0}};
  const ImageEffectDescList list{descs, 2, 0};
  const ImageEffectGeometry g{0x16000777, 4, 4};
  ImageEffect* e = nullptr;
  ASSERT_EQ(ImageEffectCreate(&g, &g, &list, &e), ImageEffectOk);
  ASSERT_EQ(e->slots[0]->stageCount, 1u);
  EXPECT_EQ(e->slots[0]->table.kind, EffectTableLookup1);
  // Merging has to compose the two tables, not keep the later one: the second negative undoes the
  // first, so entry i holds i.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(e->slots[0]->table.data[i], i);
  ImageEffectDestroy(e);
}

// The parameter sizes the kernels of later effects rely on, as quoted beside them.
TEST(EffectTable, ParameterSizesMatchTheKernelsList) {
  struct SizeCase {
    int32_t bytes;
    std::vector<uint32_t> ids;
  };
  const SizeCase sizes[] = {
      {4, {0x2600, 0x3800, 0x4200, 0x5200, 0x5500, 0x5A00, 0x6700, 0x6A00, 0x6D00, 0x7300, 0x7900, 0x7B00}},
      {7, {0x5800}},
      {8, {0x1100, 0x1200, 0x2500, 0x3500, 0x4400, 0x6600, 0x7100, 0x7200, 0x7A00}},
      {12, {0x6500, 0x7400, 0x7600}},
      {16, {0x4A00, 0x7700}},
      {20, {0x5100, 0x5900, 0x5E00, 0x5F00, 0x6000, 0x6100, 0x6200, 0x6300, 0x6400, 0x6E00, 0x7800}},
      {24, {0x5B00}},
      {28, {0x5700}},
      {40, {0x7500}},
      {56, {0x3700, 0x3900, 0x5600}},
      {96, {0x6F00}},
      {120, {0x5400}},
      {128, {0x7000}},
      {kEffectParamsNone, {0x1900, 0x2800, 0x2A00, 0x2F00, 0x3400, 0x5300, 0x6800, 0x6900, 0x6C00}},
  };
  for (const SizeCase& s : sizes)
    for (uint32_t id : s.ids) {
      const EffectIdEntry* e = FindEffectEntry(id);
      ASSERT_NE(e, nullptr) << std::hex << id;
      EXPECT_EQ(e->paramBytes, s.bytes) << std::hex << id;
    }
  for (uint32_t refused : {0x1500u, 0x2300u, 0x2400u, 0x2900u, 0x3200u, 0x3600u, 0x3A00u, 0x3B00u, 0x3E00u,
                           0x4000u, 0x4100u, 0x4300u})
    EXPECT_EQ(FindEffectEntry(refused), nullptr) << std::hex << refused;
  int32_t count = 0;
  EffectEntries(&count);
  EXPECT_EQ(count, 95);
}

TEST(EffectTable, PatternEffectsCheckTheirFirstWord) {
  // Fourteen words are the 56 bytes that 0x3700 takes. With the first word 0 the block is refused;
  // with the grey format code there the same block passes and is copied to `params`.
  int32_t block[14] = {};
  int32_t params[kEffectParamBytes / 4] = {};
  EXPECT_EQ(CheckEffectParams(0x3700, params, block, 56), ImageEffectBadArgument);
  block[0] = 0x64000000;
  EXPECT_EQ(CheckEffectParams(0x3700, params, block, 56), ImageEffectOk);
  EXPECT_EQ(params[0], 0x64000000);
  EXPECT_EQ(CheckEffectParams(0x2E00, params, nullptr, 12), ImageEffectOk);  // fixed {0, 50}
  EXPECT_EQ(params[1], 50);
  // An id without a table entry is Unsupported, which keeps it apart from a known id with a bad
  // block.
  EXPECT_EQ(CheckEffectParams(0x4000, params, nullptr, 0), ImageEffectUnsupported);
}

}  // namespace
