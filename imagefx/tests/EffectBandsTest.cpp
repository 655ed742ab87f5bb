// Band processing: the output rectangles of consecutive bands, the start of a new pass, edge rows,
// and the property every effect keeps: applied in bands of 1, 7 and 64 rows it gives the image one
// whole apply gives.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "codec/CodecMemory.h"
#include "imagefx/EffectIds.h"
#include "imagefx/EffectObject.h"
#include "imagefx/EffectTable.h"
#include "imagefx/kernels/KernelDispatch.h"
#include "imagefx/tests/TestImage.h"

namespace {

using imagefx_test::ApplyInBands;
using imagefx_test::ApplyWhole;
using imagefx_test::CreateOne;
using imagefx_test::DispatchRects;
using imagefx_test::TestImage;

// Gives a one-stage effect the margins of a (2m + 1) x (2m + 1) neighbourhood and recuts its row
// pointers: the frame's band arithmetic does not depend on what the kernel reads.
void WidenMargins(ImageEffect* e, int32_t m) {
  ImageEffectObject* first = e->slots[0];
  CodecMemFree(nullptr, first->rowPointerPool);
  ImageEffectStage& st = first->stages[0];
  st.windowRows = 2 * m + 1;
  st.rowsAbove = st.rowsBelow = st.colsLeft = st.colsRight = m;
  first->rowBudget = uint32_t(st.windowRows);
  ASSERT_EQ(AllocRowPointerPool(e, first->sourceHeight), ImageEffectOk);
}

struct BandCall {
  ImageEffectRect band;
  ImageEffectRect produced;
};

TEST(EffectBands, NeighbourhoodBandsLagByTheBottomMargin) {
  const int32_t w = 6, h = 130;
  const BandCall twoBands[] = {{{0, 0, w, 100}, {0, 0, w, 99}}, {{0, 100, w, h}, {0, 99, w, h}}};
  const BandCall lateStart[] = {{{0, 50, w, 80}, {0, 51, w, 79}}, {{0, 80, w, h}, {0, 79, w, h}}};
  const BandCall newPass[] = {{{0, 0, w, 60}, {0, 0, w, 59}}, {{1, 60, w, h}, {2, 61, w, h}}};
  struct Case {
    const char* name;
    const BandCall* calls;
  };
  for (const Case c :
       {Case{"two bands", twoBands}, Case{"late start", lateStart}, Case{"new pass", newPass}}) {
    SCOPED_TRACE(c.name);
    TestImage src(0x16000777, w, h), dst(0x16000777, w, h);
    src.Fill(11);
    ImageEffect* e = nullptr;
    ASSERT_EQ(CreateOne(0x16000777, w, h, EffectNegative, nullptr, 0, &e), ImageEffectOk);
    WidenMargins(e, 1);
    for (int i = 0; i < 2; ++i) {
      const BandCall& call = c.calls[i];
      ImageEffectRect r = call.band;
      // The target pointer receives the first row the call produces.
      ImageEffectPlanes t = dst.PlanesAt(call.produced.top), s = src.PlanesAt(r.top);
      t.plane[0] += call.produced.left * 3;
      s.plane[0] += r.left * 3;
      ASSERT_EQ(ImageEffectApply(e, &t, &s, &r), ImageEffectOk);
      EXPECT_EQ(r.left, call.produced.left);
      EXPECT_EQ(r.top, call.produced.top);
      EXPECT_EQ(r.right, call.produced.right);
      EXPECT_EQ(r.bottom, call.produced.bottom);
      for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left * 3; x < r.right * 3; ++x) {
          const size_t at = size_t(y) * w * 3 + x;
          ASSERT_EQ(dst.Block(0)[at], 255 - src.Block(0)[at]) << x << "," << y;
        }
    }
    ImageEffectDestroy(e);
  }
}

TEST(EffectBands, OneRowImageWithWideMarginsAndBadRectangles) {
  TestImage src(0x16000777, 5, 1), dst(0x16000777, 5, 1);
  src.Fill(5);
  ImageEffect* e = nullptr;
  ASSERT_EQ(CreateOne(0x16000777, 5, 1, EffectSolarize, nullptr, 0, &e), ImageEffectOk);
  WidenMargins(e, 5);
  ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  for (size_t i = 0; i < 15; ++i)
    EXPECT_EQ(dst.Block(0)[i], src.Block(0)[i] < 128 ? src.Block(0)[i] : 255 - src.Block(0)[i]);
  ImageEffectPlanes p = dst.PlanesAt(0);
  ImageEffectRect bad{10, 10, 10, 20};
  EXPECT_EQ(ImageEffectApply(e, &p, &p, &bad), ImageEffectBadArgument);
  ImageEffectDestroy(e);
}

// Chroma copies and fills of semi-planar images cover whole pairs and stay inside the row, through
// either chroma pointer.
TEST(EffectBands, SemiPlanarFillsStayInsideTheRow) {
  for (uint32_t format : {0x70000002u, 0x70000003u, 0x50000811u})
    for (int32_t w : {6, 7}) {
      SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " width " << w);
      TestImage src(format, w, 5), dst(format, w, 5);
      src.Fill(9);
      dst.Fill(10);
      ImageEffect* e = nullptr;
      ASSERT_EQ(CreateOne(format, w, 5, EffectGreyscale, nullptr, 0, &e), ImageEffectOk);
      ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
      EXPECT_EQ(dst.Block(0), src.Block(0));
      for (int b = 1; b < 3; ++b)
        for (uint8_t v : dst.Block(b)) ASSERT_EQ(v, 128);
      ImageEffectDestroy(e);
    }
}

// Parameters of the effects the property below runs; an effect not listed runs with a zeroed
// block of its size (or none).
struct EffectParams {
  uint32_t id;
  std::vector<int32_t> words;
};
const EffectParams kParams[] = {
    {EffectBrightnessStretch, {20, 30}},
    {EffectChannelScaleOffset, {300, 0, 0, -2000, 0, 200, 0, 3000, 0, 0, 256, 0}},
    {EffectChannelScaleOffset2, {200, 0, 0, 0, 0, 300, 0, -512, 0, 0, 240, 100}},
    {EffectChannelGain, {50, -20, 100}},
    {EffectPosterize, {4}},
    {EffectLinearChannelGain, {1024, 800, 1300, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EffectBoxBlur, {2}},
    {EffectRotate, {30, 0}},
    {EffectBlendColor, {60, 0x00C01040}},
    {EffectBrightnessContrast, {40, 30}},
    {EffectSaturation, {60}},
    {EffectMidtoneCurve, {20}},
    {EffectToneRanges, {30, -40, 50, -20, 0, 0, 0, 0, 0, 0}},
    {EffectAdaptiveBrighten, {50, 30, 60, 70, 80}},
    {EffectSelectiveColor, {1, 40, 30, -50}},
    {EffectGamma, {40}},
    {EffectGradientTone, {0x30FF1020, 0x40A0C0}},
    {EffectChannelPercentGain, {30, -20, 60}},
    {EffectColorize, {40, 60, 20, 220, 50}},
    {EffectLabSaturation, {-60}},
    {EffectSoftGlow, {3, 40, 70}},
    {EffectToneAdjust, {20,  -10, 30,  40, 25, 240, 15, 0, 30, 900, 20, 1100, -30, 1000, 10,
                        128, 60,  200, 40, 30, 20,  0,  1, 0,  1,   1,  0,    1,   0,    0}},
    {EffectWhiteBalance, {5, 0, 0}},
    {EffectMaxChannelCurve, std::vector<int32_t>(66, 0x7F5A3C1E)},
    {EffectEmboss, {2, 0}},
    {EffectEdgeSketch, {40, 0}},
    {EffectPencilSketch, {2}},
    {EffectOilPaint, {4}},
    {EffectHueSaturation, {40, -30}},
    {EffectToneSliders, {30, -50, 60, 40}},
    {EffectLinearExposure, {180, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {EffectFocusBlur, {30, 0, 0, 40, 20, 5, 4, 2, 18, 14}},
    {EffectMosaic, {4}},
    {EffectPixelate, {3}},
    {EffectSpotlight, {12, 17, 13}},
    {EffectRadialDesaturate, {12, 17, 13}},
    {EffectRadialSoften, {16, 15, 12}},
    {EffectAdaptiveThreshold, {3, -2}},
    {EffectInkOutline, {2, 1}},
    {EffectLocalThresholdYuv, {2, 1}},
    {EffectRadialRemap, {0, 70}},
    {EffectTileBevel, {5}},
    {EffectDiagonalRelief, {4}},
    {EffectTrianglePattern, {20, 6, 1, 18, 14}},
    {EffectLiftedContrastLook, {1, 18, 14, 20, 15}},
    {EffectGreenLiftLook, {1, 18, 14, 20, 15}},
    {EffectMatteLook, {0}},
    {EffectVintageStyles, {1, 20, 12, 14, 9}},
    {EffectFadedLightenLook, {1, 20, 12, 14, 9}},
    {EffectFadedColorLook, {1, 5, 25, 30, 9}},
    {EffectBlueCastLook, {1, 20, 12, 0, 9}},
    {EffectVioletCastLook, {1, 20, 12, 14, 9}},
    {EffectBulge, {18, 14, 9}},
    {EffectFisheye, {120}},
    {EffectDiffuse, {3}},
    {EffectLevelStretch, {40}},
    {EffectRainbowOverlay, {-30}},
    {EffectWholeImage6600, {2, 90}},
    {EffectFilmStyles, {1, 1, 20, 12, 14, 9}},
    {EffectEdgePreservingSmooth, {0, 0, 0, 40, 40, 40, 30}},
};

// Curves and levels write their tables into caller buffers named in the block.
uint8_t gCurveOut[4][256];
const uint8_t kCurveX[3] = {0, 100, 255}, kCurveY[3] = {10, 160, 240};
void PutPointer(std::vector<uint8_t>& block, size_t at, const void* p) {
  std::memcpy(block.data() + at, &p, sizeof p);
}
void FillPointerBlock(uint32_t id, std::vector<uint8_t>& block) {
  if (id == EffectCurves)
    for (size_t g = 0; g < 4; ++g) {
      const int32_t count = 3;
      std::memcpy(block.data() + 24 * g, &count, 4);
      PutPointer(block, 24 * g + 8, kCurveX);
      PutPointer(block, 24 * g + 16, kCurveY);
      PutPointer(block, 96 + 8 * g, gCurveOut[g]);
    }
  if (id == EffectLevels)
    for (size_t g = 0; g < 4; ++g) {
      const uint8_t range[4] = {uint8_t(10 * g), uint8_t(250 - 5 * g), 5, 250};
      const double gamma = 0.7 + 0.3 * double(g);
      std::memcpy(block.data() + 16 * g, range, 4);
      std::memcpy(block.data() + 16 * g + 8, &gamma, 8);
      PutPointer(block, 64 + 8 * g, gCurveOut[g]);
    }
  if (id == EffectPatternThreshold) {
    static const uint8_t kPattern[12] = {10, 200, 90, 40, 250, 0, 130, 70, 160, 30, 220, 110};
    const int32_t head[4] = {0x64000000, 4, 3, 4}, step = 1;
    std::memcpy(block.data(), head, 16);
    PutPointer(block, 24, kPattern);
    std::memcpy(block.data() + 48, &step, 4);
  }
  if (id == EffectExposure) {
    const double amount = 1.5;
    std::memcpy(block.data(), &amount, 8);
  }
}

// Effects whose result depends on how the image is cut into bands, because they keep state from one
// band to the next (the noise generator, the hatching's dash counters).
// The jitter and the glow depend on the bands by design: every band restarts the jitter's generators,
// and the glow takes a band's first row as its own upper neighbour.
const std::set<uint32_t> kStatefulEffects = {EffectHatching, EffectNoise, EffectDiffuse, EffectHighlightLift};
// Effects that read their neighbours outside a band from the source, by their design (the
// edge-preserving smoothing): in bands they must give what their kernel gives on the bands the
// apply produced, over the whole source. That needs the source rows above each band kept for them.
const std::set<uint32_t> kBandReadsSource = {EffectEdgePreservingSmooth};

// The texture effects' pattern: 5 x 3 bytes (pitch 6), tiled over the image.
const uint8_t kTexturePattern[18] = {0,  40,  90, 128, 200, 0,   255, 130, 60,
                                     10, 170, 0,  128, 128, 220, 30,  100, 0};

std::vector<uint8_t> BlockFor(const EffectIdEntry& entry, int32_t* bytes) {
  *bytes = entry.paramBytes == kEffectParamsNone ? 0 : entry.paramBytes;
  std::vector<uint8_t> block(size_t(std::max(*bytes, 4)), 0);
  for (const EffectParams& p : kParams)
    if (p.id == entry.id)
      std::memcpy(block.data(), p.words.data(), std::min(block.size(), p.words.size() * 4));
  FillPointerBlock(entry.id, block);
  if (entry.id == EffectTextureShade || entry.id == EffectTextureShade2) {
    const int32_t head[4] = {0x64000000, 5, 3, 6}, strength = 1;
    const uint8_t* pixels = kTexturePattern;
    std::memcpy(block.data(), head, sizeof head);
    std::memcpy(block.data() + 24, &pixels, sizeof pixels);
    std::memcpy(block.data() + 48, &strength, 4);
  }
  return block;
}

const uint32_t kFormats[] = {0x16000777, 0x37001777, 0x15000454, 0x64000000,
                             0x50000811, 0x50000800, 0x70000002, 0x70000003};

TEST(EffectBands, EveryEffectGivesTheSameImageInBands) {
  int32_t count = 0;
  const EffectIdEntry* entries = EffectEntries(&count);
  int32_t built = 0;
  for (int32_t i = 0; i < count; ++i) {
    const EffectIdEntry& entry = entries[i];
    if (entry.row == nullptr || kStatefulEffects.count(entry.id) != 0) continue;
    if (entry.id == EffectBlendImage) continue;  // reads a second image: AuxImageTest.cpp runs it in bands
    ++built;
    int32_t bytes = 0;
    std::vector<uint8_t> block = BlockFor(entry, &bytes);
    for (int32_t sampling : {0, 1}) {
      if (sampling == 1 && entry.id != EffectRotate) continue;
      if (entry.id == EffectRotate) std::memcpy(block.data() + 4, &sampling, 4);
      for (uint32_t format : kFormats) {
        SCOPED_TRACE(testing::Message()
                     << entry.name << " on " << std::hex << format << " sampling " << sampling);
        const int32_t w = 37, h = 40;
        ImageEffect* whole = nullptr;
        const int32_t status =
            CreateOne(format, w, h, entry.id, bytes ? block.data() : nullptr, bytes, &whole);
        if (status == ImageEffectUnsupported) continue;  // the id does not take this format
        ASSERT_EQ(status, ImageEffectOk);
        TestImage src(format, w, h), expected(format, w, h);
        src.Fill(entry.id ^ format);
        ASSERT_EQ(ApplyWhole(whole, expected, src), ImageEffectOk);
        for (int32_t rows : {1, 7, 64}) {
          SCOPED_TRACE(rows);
          TestImage banded(format, w, h);
          std::vector<ImageEffectRect> produced;
          ASSERT_EQ(ApplyInBands(whole, banded, src, rows, &produced), ImageEffectOk);
          if (kBandReadsSource.count(entry.id) != 0) {
            TestImage perBand(format, w, h);
            ASSERT_EQ(DispatchRects(whole, perBand, src, produced), ImageEffectOk);
            EXPECT_TRUE(banded == perBand);
          } else {
            EXPECT_TRUE(banded == expected);
          }
        }
        ImageEffectDestroy(whole);
      }
    }
  }
  EXPECT_GE(built, 15);
}

TEST(EffectBands, ChainsGiveTheSameImageInBands) {
  const int32_t rotate[2] = {20, 1}, gains[3] = {30, 0, -30};
  const ImageEffectDesc descs[3] = {
      {EffectChannelGain, gains, 12}, {EffectRotate, rotate, 8}, {EffectNegative, nullptr, 0}};
  for (uint32_t n : {2u, 3u}) {
    const ImageEffectDescList list{descs, n, 0};
    const ImageEffectGeometry g{0x16000777, 31, 23};
    ImageEffect* e = nullptr;
    ASSERT_EQ(ImageEffectCreate(&g, &g, &list, &e), ImageEffectOk);
    ASSERT_EQ(e->slots[0]->stageCount, n);
    TestImage src(0x16000777, 31, 23), expected(0x16000777, 31, 23);
    src.Fill(77);
    ASSERT_EQ(ApplyWhole(e, expected, src), ImageEffectOk);
    // The chain equals its stages applied one after the other.
    TestImage step(0x16000777, 31, 23), twice(0x16000777, 31, 23), thrice(0x16000777, 31, 23);
    for (uint32_t k = 0; k < n; ++k) {
      ImageEffect* one = nullptr;
      ASSERT_EQ(CreateOne(0x16000777, 31, 23, descs[k].id, descs[k].params, descs[k].paramBytes, &one),
                ImageEffectOk);
      TestImage& in = k == 0 ? src : (k == 1 ? step : twice);
      TestImage& out = k == 0 ? step : (k == 1 ? twice : thrice);
      ASSERT_EQ(ApplyWhole(one, out, in), ImageEffectOk);
      ImageEffectDestroy(one);
    }
    EXPECT_TRUE(expected == (n == 2 ? twice : thrice));
    for (int32_t rows : {1, 7, 64}) {
      SCOPED_TRACE(rows);
      TestImage banded(0x16000777, 31, 23);
      ASSERT_EQ(ApplyInBands(e, banded, src, rows), ImageEffectOk);
      EXPECT_TRUE(banded == expected);
    }
    ImageEffectDestroy(e);
  }
}

// The dispatcher's answer for a created effect over the whole image, on row tables with repeated
// edge rows as far as any margin reaches.
int32_t DispatchWhole(ImageEffect* e, TestImage& dst, TestImage& src) {
  return DispatchRects(e, dst, src, {ImageEffectRect{0, 0, src.Width(), src.Height()}});
}

// Every row of the dispatch table on every format its conditions name: the effect is created and
// applied, and the dispatcher reaches a kernel (an answer other than 3). The rows still waiting for
// their set-up or kernel are listed by name; the list must shrink as they are built.
TEST(EffectBands, EveryDispatchedIdReachesItsKernel) {
  const std::vector<uint32_t> p24 = {0x16000777, 0x16001777},
                              p4 = {0x16000777, 0x16001777, 0x37000777, 0x37001777};
  auto with = [](std::vector<uint32_t> a, std::initializer_list<uint32_t> b) {
    a.insert(a.end(), b);
    return a;
  };
  const uint32_t c48 = 0x70000002, c49 = 0x70000003, pl = 0x50000811, pl4 = 0x50001811, y422 = 0x50000810;
  const uint32_t y440 = 0x50000801, rgb565 = 0x15000454, grey = 0x64000000, yuyv = 0x50000410;
  const std::vector<uint32_t> common = with(p24, {c48, pl}), both = with(p24, {c48, pl, pl4});
  const std::vector<uint32_t> notOne = {grey, pl, c48, c49};
  struct Row {
    uint32_t id;
    std::vector<uint32_t> formats;
  };
  const Row table[] = {
      {0x1200, p4},
      {0x1300, with(p4, {c48, c49})},
      {0x1600, p4},
      {0x1F00, p4},
      {0x2100, p4},
      {0x2D00, p4},
      {0x4500, p4},
      {0x4600, p4},
      {0x4800, p4},
      {0x4900, p4},
      {0x1700, p4},
      {0x1800, with(p4, {c48, c49})},
      {0x1900, both},
      {0x1A00, with(p4, {c48, grey})},
      {0x1B00, with(p24, {c48, pl, rgb565})},
      {0x1D00, {0x37001777, 0x37000777, c48, pl}},
      {0x1E00, {c48, 0x37001777, 0x37000777, pl}},
      {0x2200, p24},
      {0x2500, {c48}},
      {0x2600, {c48, pl}},
      {0x2700, with(p24, {c48, c49, pl, y422})},
      {0x2800, notOne},
      {0x2A00, {c48, pl, pl4, 0x16000777, 0x16001777}},
      {0x2F00, {c48, y422, 0x37001777, 0x37000777}},
      {0x3300, {0x16000777, 0x37000777, 0x37001777}},
      {0x3400, {c48}},
      {0x3500, {c48, pl, y422, y440, 0x37001777, 0x37000777, yuyv}},
      {0x3700, notOne},
      {0x3800, notOne},
      {0x3900, notOne},
      {0x3F00, {c48, 0x16000777}},
      {0x4200, common},
      {0x7B00, common},
      {0x4400, {c48, c49}},
      {0x4A00, {c48}},
      {0x4B00, p4},
      {0x4D00, p4},
      {0x4E00, p24},
      {0x4F00, with(p24, {rgb565, c48})},
      {0x5000, with(p24, {c48, pl})},
      {0x5100, common},
      {0x5200, common},
      {0x5300, p24},
      {0x5400, with(p4, {c48, pl})},
      {0x5500, {0x16000777}},
      {0x5600, {0x16000777, grey}},
      {0x5700, with(p4, {rgb565, 0x15001454})},
      {0x5800, with(p24, {rgb565, c48, pl})},
      {0x5900, common},
      {0x5A00, common},
      {0x5B00, with(p24, {rgb565, c48, pl, pl4})},
      {0x5C00, both},
      {0x5D00, with(p24, {c48})},
      {0x5E00, common},
      {0x5F00, both},
      {0x6000, both},
      {0x6100, both},
      {0x6200, both},
      {0x6300, both},
      {0x6400, both},
      {0x6500, common},
      {0x6600, common},
      {0x6700, both},
      {0x6800, common},
      {0x6900, common},
      {0x6A00, with(p24, {c48, c49})},
      {0x6B00, both},
      {0x6C00, common},
      {0x6D00, common},
      {0x6E00, p4},
      {0x6F00, p4},
      {0x7000, p4},
      {0x7100, p4},
      {0x7500, p4},
      {0x7200, p4},
      {0x7300, with(p4, {c48})},
      {0x7400, p4},
      {0x7600, p4},
      {0x7700, p4},
      {0x7800, p4},
      {0x7900, p4},
      {0x7A00, {c48, pl, y422, y440}},
  };
  // Rows still waiting for their set-up or kernel (none now); the list must stay empty.
  const std::set<uint32_t> kernelWaiting = {};
  const std::set<uint32_t> waiting = {};
  std::set<uint32_t> missing;
  int32_t count = 0;
  const EffectIdEntry* entries = EffectEntries(&count);
  for (const Row& row : table) {
    const EffectIdEntry* entry = FindEffectEntry(row.id);
    ASSERT_NE(entry, nullptr) << std::hex << row.id;
    int32_t bytes = 0;
    std::vector<uint8_t> block = BlockFor(*entry, &bytes);
    for (uint32_t format : row.formats) {
      SCOPED_TRACE(testing::Message() << entry->name << " on " << std::hex << format);
      ImageEffectObject decoded{};
      ASSERT_EQ(DecodeEffectFormat(format == c48   ? 0x70020011u
                                   : format == c49 ? 0x70030011u
                                                   : format,
                                   &decoded),
                ImageEffectOk);
      decoded.effectId = row.id;
      EXPECT_EQ(ImageEffectKernelFor(&decoded) == nullptr, kernelWaiting.count(row.id) == 1);
      ImageEffect* e = nullptr;
      const int32_t status = CreateOne(format, 24, 18, row.id, bytes ? block.data() : nullptr, bytes, &e);
      if (status != ImageEffectOk) {
        missing.insert(row.id);
        continue;
      }
      TestImage src(format, 24, 18), dst(format, 24, 18), direct(format, 24, 18);
      src.Fill(row.id ^ format);
      EXPECT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
      if (DispatchWhole(e, direct, src) == ImageEffectUnsupported) missing.insert(row.id);
      ImageEffectDestroy(e);
    }
  }
  (void)entries;
  std::ostringstream names;
  for (uint32_t id : missing) names << std::hex << "0x" << id << " ";
  EXPECT_EQ(missing, waiting) << names.str();
}

}  // namespace

namespace {

// A chain whose second stage has a one-row window counts one ring wrap per row: past 65536 rows
// the counters must not wrap, or rows would land in the wrong place.
TEST(EffectBands, ChainOverATallImageKeepsItsRows) {
  const int32_t h = 70000;
  const int32_t matrix[12] = {256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256, 0};
  const ImageEffectDesc descs[2] = {{EffectNegative, nullptr, 0}, {EffectChannelScaleOffset2, matrix, 48}};
  const ImageEffectDescList list{descs, 2, 0};
  const ImageEffectGeometry g{0x16000777, 1, h};
  ImageEffect* e = nullptr;
  ASSERT_EQ(ImageEffectCreate(&g, &g, &list, &e), ImageEffectOk);
  ASSERT_EQ(e->slots[0]->stageCount, 2u);
  TestImage src(0x16000777, 1, h), dst(0x16000777, 1, h);
  src.Fill(3);
  ASSERT_EQ(ApplyWhole(e, dst, src), ImageEffectOk);
  for (size_t i = 0; i < src.Block(0).size(); ++i) ASSERT_EQ(dst.Block(0)[i], 255 - src.Block(0)[i]) << i;
  ImageEffectDestroy(e);
}

}  // namespace
