/*
 * Tests the decoding session, the helpers that plan its scaling and band buffers, and the raw
 * image source, using fake decoders. A session test fills dec_, opens a session on a signature,
 * sets output properties and then decodes either by plain rows or by region. Expected pixels
 * mostly follow from the chart, where blue and green are the pixel's own position, and the records
 * kept in dec_ show which rows were decoded and where they were written. Buffers are prefilled
 * with 0x55 where a test must show that bytes were left alone.
 */
#include "codec/CodecDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "codec/RawImageSource.h"
#include "codec/tests/FakeComponents.h"

namespace {

// A BGR image whose every pixel tells where it came from: B = x, G = y, R = x ^ y.
std::vector<uint8_t> Chart(int32_t w, int32_t h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x ^ y);
    }
  }
  return px;
}

// dec_ is both the fake decoder's setup and its log, and the decoder finds it through slot 0 of
// fake::g_decoders. Open registers under dec_.id, so the setup has to be finished before Open is
// called.
class DecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CodecManagerCreate(nullptr, &manager_), CodecOk);
    fake::g_decoders[0] = &dec_;
  }
  void TearDown() override {
    // The session closes first, then the stream it was opened on, then the manager. Either pointer
    // is still null if a test ended before opening it. The slot is cleared because dec_ dies with
    // the fixture.
    if (session_ != nullptr) CodecSessionClose(session_);
    if (stream_ != nullptr) CodecStreamClose(stream_);
    CodecManagerDestroy(manager_);
    fake::g_decoders[0] = nullptr;
  }
  void Open(CodecImageFormat format) {
    ASSERT_EQ(CodecRegisterComponent(manager_, dec_.id, CodecMainTypeDecoder, CodecFormatSubType(format), 3,
                                     fake::DecoderFactory<0>),
              CodecOk);
    // Held in a member so that the memory under the stream outlives it: TearDown closes the stream
    // before bytes_ is destroyed.
    bytes_ = fake::Signature(format);
    stream_ = CodecStreamOpenMemory(bytes_.data(), static_cast<int32_t>(bytes_.size()));
    ASSERT_EQ(CodecSessionOpenDecoder(manager_, stream_, 0, &session_), CodecOk);
  }
  // A JPEG-like decoder over a chart, with the region road set up for an output of w x h
  // (output row format 0: none asked for, the native rows).
  void OpenRegion(int32_t srcW, int32_t srcH, int32_t w, int32_t h, CodecRowFormat output, CodecRect region) {
    // This replaces dec_.pixels with a BGR chart, so a test with other source rows has to do the
    // same steps by hand.
    dec_.id = CodecIdJpegDecoder;
    dec_.width = srcW, dec_.height = srcH;
    dec_.pixels = Chart(srcW, srcH);
    dec_.band = true;
    Open(CodecFormatJpeg);
    ASSERT_EQ(CodecSessionSetProperty(session_, CodecPropOutputRegion, &region, 16), CodecOk);
    const int32_t size[2] = {w, h};
    ASSERT_EQ(CodecSessionSetProperty(session_, CodecPropOutputSize, size, 8), CodecOk);
    if (output != 0) {
      ASSERT_EQ(CodecSessionSetProperty(session_, CodecPropOutputRowFormat, &output, 4), CodecOk);
    }
  }

  CodecManager* manager_ = nullptr;
  CodecStream* stream_ = nullptr;
  CodecSession* session_ = nullptr;
  std::vector<uint8_t> bytes_;
  fake::DecoderConfig dec_;
};

TEST(DecodeHelpersTest, ReductionFollowsTheRatio) {
  // In these cases the shift is the largest, up to 3, that leaves both reduced sides at least as
  // large as the target. For 600 x 450, shift 2 gives 1000 x 750, while shift 3 would give 500 x
  // 375, which is too small.
  const struct {
    int32_t image[2], source[2], target[2];
    uint32_t shift;
    int32_t reduced[2];
  } cases[] = {
      {{4000, 3000}, {4000, 3000}, {500, 375}, 3, {500, 375}},   // exactly 1/8
      {{4000, 3000}, {4000, 3000}, {600, 450}, 2, {1000, 750}},  // 0.15
      {{4000, 3000}, {4000, 3000}, {2000, 1500}, 1, {2000, 1500}},
      {{4000, 3000}, {4000, 3000}, {1500, 1100}, 1, {2000, 1500}},
      {{4000, 3000}, {4000, 3000}, {100, 60}, 3, {500, 375}},
      {{4000, 3000}, {4000, 3000}, {3000, 2000}, 0, {4000, 3000}},
      {{15, 3000}, {15, 3000}, {1, 300}, 0, {15, 3000}},  // under 16 pixels: never reduced
  };
  for (const auto& c : cases) {
    int32_t reduced[2] = {};
    uint32_t shift = 9;
    CodecChooseReduction(c.image, c.source, c.target, reduced, &shift);
    EXPECT_EQ(shift, c.shift) << c.target[0];
    EXPECT_EQ(reduced[0], c.reduced[0]) << c.target[0];
    EXPECT_EQ(reduced[1], c.reduced[1]) << c.target[0];
  }
  CodecConvertImageDesc target{CodecPixelBgr24, 600, 450, 0, nullptr};
  CodecConvertImageDesc source{CodecPixelBgr24, 1000, 750, 0, nullptr};
  int32_t mode = 8;
  // The source has 750000 pixels, times 8 is 6000000; the target has 270000, times 10 is 2700000.
  // The source side is larger, so mode 8 resolves to 2.
  EXPECT_EQ(CodecChooseInterpolation(&target, &source, &mode), CodecOk);
  EXPECT_EQ(mode, 2);
  source.width = 650, source.height = 500;  // 650 x 500 x 8 < 600 x 450 x 10
  mode = 8;
  CodecChooseInterpolation(&target, &source, &mode);
  EXPECT_EQ(mode, 1);
  mode = 1;
  // With mode 8 a source of 4000 x 500 would resolve to 2, so a result of 1 shows that the given
  // mode was kept.
  source.width = 4000;
  CodecChooseInterpolation(&target, &source, &mode);
  EXPECT_EQ(mode, 1);  // only 8 is decided
  EXPECT_EQ(CodecChooseInterpolation(&target, &source, nullptr), CodecBadArgument);
}

TEST(DecodeHelpersTest, BandBufferLayouts) {
  // pitch12 and rows12 hold for planes 1 and 2 alike, and 0 means there are no such planes. Ten
  // pixels of three bytes take 30 bytes, padded to 32. Format 15 pads 20 luma bytes to 32 and has
  // chroma at pitch 16, with 4 rows for 8 luma rows.
  const struct {
    CodecRowFormat format;
    int32_t width, rows, pitch0, pitch12, rows12;
  } cases[] = {
      {2, 10, 4, 32, 0, 0},  {15, 20, 8, 32, 16, 4},         {19, 20, 8, 32, 32, 4}, {21, 20, 8, 32, 32, 8},
      {42, 20, 8, 32, 8, 8}, {0x50000820, 16, 8, 16, 16, 8},  // 3:1 sampling has a chroma row for every row
  };
  for (const auto& c : cases) {
    uint8_t* planes[3] = {};
    int32_t pitches[3] = {};
    int32_t rows = 0;
    ASSERT_EQ(CodecBandBufferAlloc({c.width, c.rows}, &rows, planes, pitches, c.format), CodecOk) << c.format;
    EXPECT_EQ(pitches[0], c.pitch0) << c.format;
    EXPECT_EQ(pitches[1], c.pitch12) << c.format;
    if (c.pitch12 != 0) {
      // The planes follow one another in a single block. For format 15, plane 1 starts 32 * 8 =
      // 256 bytes in and plane 2 another 16 * 4 = 64 bytes on, so the write below lands on byte 63
      // of plane 2.
      EXPECT_EQ(planes[1] - planes[0], c.pitch0 * c.rows);
      EXPECT_EQ(planes[2] - planes[1], c.pitch12 * c.rows12);
      // Every plane lies in the block (the sanitizer build checks the last byte).
      planes[2][c.pitch12 * c.rows12 - 1] = 0;
    }
    EXPECT_EQ(planes[0][0], 0xFF);
    CodecBandBufferFree(planes);
    EXPECT_EQ(planes[0], nullptr);
  }
  uint8_t* planes[3] = {};
  int32_t pitches[3] = {};
  EXPECT_EQ(CodecBandBufferAlloc({16, 16}, nullptr, planes, pitches, 37), CodecUnsupported);
}

TEST_F(DecodeTest, PlainRoadConvertsRowsThroughTheBridge) {
  dec_.width = 3, dec_.height = 2;
  dec_.pixels = Chart(3, 2);
  Open(CodecFormatPng);
  const int32_t out = CodecRowBgra32;
  ASSERT_EQ(CodecSessionSetProperty(session_, CodecPropOutputRowFormat, &out, 4), CodecOk);
  std::vector<uint8_t> target(2 * 12, 0x55);
  uint8_t* planes[3] = {target.data(), nullptr, nullptr};
  const int32_t pitches[3] = {12, 0, 0};
  // count goes in as the number of rows there is room for and comes back as the number delivered.
  // The -1 in first makes it visible that the call writes it.
  int32_t first = -1, count = 2;
  ASSERT_EQ(CodecSessionReadRows(session_, planes, pitches, &first, &count), CodecOk);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(first, 1);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const uint8_t* p = &target[y * 12 + x * 4];
      EXPECT_EQ(p[0], x);
      EXPECT_EQ(p[1], y);
      EXPECT_EQ(p[2], x ^ y);
    }
  }
}

TEST_F(DecodeTest, PlainRoadWithoutBridgeWritesStraightIntoTheCallerRows) {
  dec_.width = 2, dec_.height = 2;
  dec_.pixels = Chart(2, 2);
  Open(CodecFormatPng);
  std::vector<uint8_t> target(8, 0);
  uint8_t* planes[3] = {target.data(), nullptr, nullptr};
  const int32_t pitches[3] = {8, 0, 0};
  int32_t first = 0, count = 1;
  ASSERT_EQ(CodecSessionReadRows(session_, planes, pitches, &first, &count), CodecOk);
  // No output row format was set, so there is nothing to convert. The pointer the decoder was last
  // given is the caller's own, which shows that no intermediate row was used.
  EXPECT_EQ(dec_.processTargets.back(), target.data());
  EXPECT_EQ(CodecSessionReadRows(nullptr, planes, pitches, &first, &count), CodecRefused);
}

TEST_F(DecodeTest, InterlacedRowsSwitchToTheLaterPassRoutineAtTheSecondPass) {
  // Two passes of one 2-pixel row each. A black pixel of the first pass is written; a black pixel
  // of the second pass leaves what the first pass put there.
  dec_.width = 2, dec_.height = 1;
  dec_.pixels = {0, 0, 0, 9, 9, 9};
  dec_.secondPass = {0, 0, 0, 7, 7, 7};
  dec_.passes = 7;
  Open(CodecFormatPng);
  const int32_t out = CodecRowRgb24;
  ASSERT_EQ(CodecSessionSetProperty(session_, CodecPropOutputRowFormat, &out, 4), CodecOk);
  ASSERT_EQ(session_->bridge->simple, 1);
  std::vector<uint8_t> rows(2 * 8, 0x55);
  uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t pitches[3] = {8, 0, 0};
  int32_t first = 0, count = 1;
  ASSERT_EQ(CodecSessionReadRows(session_, planes, pitches, &first, &count), CodecOk);
  EXPECT_EQ(rows[0], 0);  // first pass: black is written
  EXPECT_EQ(rows[3], 9);
  // The first pass left 0 here, and a second pass that wrote its black pixel would give 0 as well.
  // The marker tells the two apart.
  rows[0] = 0x55;
  ASSERT_EQ(CodecSessionReadRows(session_, planes, pitches, &first, &count), CodecOk);
  EXPECT_EQ(session_->passCounter, 2);
  EXPECT_EQ(rows[0], 0x55);  // second pass: black leaves the pixel alone
  EXPECT_EQ(rows[3], 7);
}

TEST_F(DecodeTest, PaletteRowsGetTheSessionPalette) {
  dec_.width = 2, dec_.height = 1;
  dec_.rowFormat = CodecRowIndex8;
  dec_.bytesPerPixel = 1;
  dec_.pixels = {1, 0};
  // Four bytes per entry: index 0 is black and index 1 is 10, 20, 30. The pixels are 1 and then 0,
  // so the output row starts with entry 1 and is black from byte 3.
  dec_.palette = {0, 0, 0, 0, 10, 20, 30, 0};
  Open(CodecFormatPng);
  const int32_t out = CodecRowBgr24;
  ASSERT_EQ(CodecSessionSetProperty(session_, CodecPropOutputRowFormat, &out, 4), CodecOk);
  uint8_t row[8] = {};
  uint8_t* planes[3] = {row, nullptr, nullptr};
  const int32_t pitches[3] = {8, 0, 0};
  int32_t first = 0, count = 1;
  ASSERT_EQ(CodecSessionReadRows(session_, planes, pitches, &first, &count), CodecOk);
  EXPECT_EQ(row[0], 10);
  EXPECT_EQ(row[1], 20);
  EXPECT_EQ(row[2], 30);
  EXPECT_EQ(row[3], 0);
}

TEST_F(DecodeTest, RegionOfSameFormatAndSizeIsDecodedStraightIntoTheCallerPlanes) {
  // Format 0 keeps the decoder's BGR rows and the sizes match, so neither conversion nor scaling
  // comes in and the target can equal the chart byte for byte.
  OpenRegion(32, 16, 32, 16, 0, CodecRect{0, 0, 32, 16});
  std::vector<uint8_t> target(16 * 96, 0);
  uint8_t* planes[3] = {target.data(), nullptr, nullptr};
  const int32_t pitches[3] = {96, 0, 0};
  int32_t first = 0, count = 16;
  ASSERT_EQ(CodecSessionDecodeRegion(session_, planes, pitches, &first, &count), CodecOk);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(target, dec_.pixels);
  EXPECT_NE(std::find(dec_.processTargets.begin(), dec_.processTargets.end(), target.data()),
            dec_.processTargets.end());
  // Region mode stays on; the component is left at 16 x 16.
  EXPECT_EQ(session_->regionMode, 1u);
  CodecRect left{};
  ASSERT_EQ(CodecSessionGetProperty(session_, CodecPropSourceRegion, &left, 16), CodecOk);
  EXPECT_EQ(left.right, 16);
  EXPECT_EQ(left.bottom, 16);
}

TEST_F(DecodeTest, HalfSizeIsDecodedByTheComponentAtHalfScale) {
  // 64 x 48 to 32 x 24 as 32-bit rows: the decoder works at 1/2, each reduced row once.
  OpenRegion(64, 48, 32, 24, 37, CodecRect{0, 0, 32, 24});
  std::vector<uint8_t> target(24 * 128, 0);
  uint8_t* planes[3] = {target.data(), nullptr, nullptr};
  const int32_t pitches[3] = {128, 0, 0};
  int32_t first = 0, count = 24;
  ASSERT_EQ(CodecSessionDecodeRegion(session_, planes, pitches, &first, &count), CodecOk);
  EXPECT_EQ(count, 24);
  // rowDecodes is keyed by the reduction shift and counts the decodes of each row. The key is
  // checked with count before it is indexed, since indexing would add a missing one.
  ASSERT_EQ(dec_.rowDecodes.count(1), 1u);
  for (int r = 0; r < 24; ++r) EXPECT_EQ(dec_.rowDecodes[1][r], 1) << "reduced row " << r;
  EXPECT_EQ(dec_.rowDecodes.count(0), 0u) << "no full-size rows";
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint8_t* p = &target[y * 128 + x * 4];
      // At half scale the fake delivers every second pixel of every second row, so output (x, y)
      // shows source (2x, 2y): at (5, 3) blue is 10 and green is 6.
      ASSERT_EQ(p[0], 2 * x) << x << "," << y;
      ASSERT_EQ(p[1], 2 * y) << x << "," << y;
    }
  }
  EXPECT_EQ(session_->interpolation, 2) << "restored";
}

TEST_F(DecodeTest, RegionWritesOnlyItsRectangleAndDecodesSharedRowsOnce) {
  // 64 x 64 to 40 x 40 (a ratio of 0.625: full-size decoding, then bilinear shrinking), region
  // rows 10..34 of columns 4..20, in bands of 16 rows.
  const CodecRect region{4, 10, 20, 34};
  OpenRegion(64, 64, 40, 40, 2, region);
  const int32_t pitch = 40 * 3;
  std::vector<uint8_t> target(40 * pitch, 0x55);
  // The plane pointer addresses the corner of the region, not of the image: 10 * 120 + 4 * 3 =
  // 1212 bytes in. The pitch stays that of the whole image.
  uint8_t* planes[3] = {target.data() + region.top * pitch + region.left * 3, nullptr, nullptr};
  const int32_t pitches[3] = {pitch, 0, 0};
  // count goes in as 0 and still comes back as 24, the height of the region, so a zero count does
  // not hold the region road back.
  int32_t first = 0, count = 0;
  ASSERT_EQ(CodecSessionDecodeRegion(session_, planes, pitches, &first, &count), CodecOk);
  EXPECT_EQ(count, 24);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const uint8_t* p = &target[y * pitch + x * 3];
      const bool inside = x >= region.left && x < region.right && y >= region.top && y < region.bottom;
      if (!inside) {
        ASSERT_EQ(p[0], 0x55) << x << "," << y;
        continue;
      }
      // B and G carry the source position: x * 1.6 and y * 1.6 within a pixel.
      EXPECT_NEAR(p[0], x * 1.6, 1.6) << x << "," << y;
      // At y = 10 green should be near 16, give or take the step of one output pixel. Red is not
      // compared: x ^ y is not linear, so blended neighbours give no simple expected value.
      EXPECT_NEAR(p[1], y * 1.6, 1.6) << x << "," << y;
    }
  }
  ASSERT_EQ(dec_.rowDecodes.count(0), 1u);
  // At most once, not exactly once, because source rows far from the region need no decoding. Rows
  // that two neighbouring bands both need must be kept from the first to the second, or their
  // count would reach 2.
  for (size_t r = 0; r < dec_.rowDecodes[0].size(); ++r) EXPECT_LE(dec_.rowDecodes[0][r], 1) << "row " << r;
}

TEST_F(DecodeTest, ThreePlaneRowsAreConvertedBandByBandAtTheirChromaPositions) {
  // A 4:2:0 source of 64 x 64 decoded at 1/2 into a 32 x 32 colour image, region (4, 6)..(30, 28):
  // the same pixels as converting the whole half-size image in one go.
  const int32_t W = 64, H = 64, w = 32, h = 32;
  dec_.rowFormat = CodecRowYuvH2V2;
  dec_.bytesPerPixel = 1;
  dec_.chromaX = dec_.chromaY = 2;
  dec_.pixels.resize(W * H);
  for (int32_t i = 0; i < W * H; ++i) dec_.pixels[i] = static_cast<uint8_t>(16 + (i % W) * 3 + (i / W));
  for (int p = 0; p < 2; ++p) {
    dec_.chroma[p].resize((W / 2) * (H / 2));
    for (int32_t i = 0; i < (W / 2) * (H / 2); ++i) {
      // The first chroma plane changes only by column and the second only by row, so chroma
      // displaced in either direction gives other colours than the reference.
      dec_.chroma[p][i] = static_cast<uint8_t>(p == 0 ? 60 + (i % (W / 2)) * 4 : 200 - (i / (W / 2)) * 3);
    }
  }
  // Region row 6 belongs to chroma row 3 and column 4 to chroma column 2. Each band has to find
  // its chroma from its position in the image, not from the start of its own buffer.
  const CodecRect region{4, 6, 30, 28};
  // Set up without OpenRegion, which would overwrite the luma samples with a BGR chart.
  dec_.id = CodecIdJpegDecoder;
  dec_.width = W, dec_.height = H;
  dec_.band = true;
  Open(CodecFormatJpeg);
  ASSERT_EQ(CodecSessionSetProperty(session_, CodecPropOutputRegion, &region, 16), CodecOk);
  const int32_t size[2] = {w, h};
  ASSERT_EQ(CodecSessionSetProperty(session_, CodecPropOutputSize, size, 8), CodecOk);
  const int32_t out = CodecRowBgr24;
  ASSERT_EQ(CodecSessionSetProperty(session_, CodecPropOutputRowFormat, &out, 4), CodecOk);

  const int32_t pitch = w * 3;
  std::vector<uint8_t> target(h * pitch, 0x55);
  uint8_t* planes[3] = {target.data() + region.top * pitch + region.left * 3, nullptr, nullptr};
  const int32_t pitches[3] = {pitch, 0, 0};
  int32_t first = 0, count = 0;
  ASSERT_EQ(CodecSessionDecodeRegion(session_, planes, pitches, &first, &count), CodecOk);
  EXPECT_EQ(count, region.bottom - region.top);
  EXPECT_EQ(dec_.rowDecodes.count(0), 0u);

  // Reference: the half-size planes the decoder delivers, converted whole.
  std::vector<uint8_t> y(w * h), u((w / 2) * (h / 2)), v((w / 2) * (h / 2));
  // Takes every second luma sample of every second row, as the fake does at shift 1. The 32 x 32
  // chroma planes shrink to 16 x 16 in the same way below.
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) y[r * w + c] = dec_.pixels[(2 * r) * W + 2 * c];
  for (int32_t r = 0; r < h / 2; ++r) {
    for (int32_t c = 0; c < w / 2; ++c) {
      u[r * (w / 2) + c] = dec_.chroma[0][(2 * r) * (W / 2) + 2 * c];
      v[r * (w / 2) + c] = dec_.chroma[1][(2 * r) * (W / 2) + 2 * c];
    }
  }
  // Both descriptions have the same size, so the converter only changes the format and no scaling
  // enters the reference.
  CodecConvertImageDesc td{CodecPixelBgr24, w, h, 0, nullptr};
  CodecConvertImageDesc sd{CodecCodeOfRowFormat(15), w, h, 0, nullptr};
  CodecConvertOptions options{};
  options.interpolation = 1;
  options.passMode = 256;
  options.alpha = 255;
  CodecConverter* conv = nullptr;
  ASSERT_EQ(CodecConverterCreate(&td, &sd, &options, &conv), CodecOk);
  std::vector<uint8_t> want(h * pitch, 0);
  uint8_t* wp[3] = {want.data(), nullptr, nullptr};
  const uint8_t* sp[3] = {y.data(), u.data(), v.data()};
  const int32_t wpitch[3] = {pitch, 0, 0}, spitch[3] = {w, w / 2, w / 2};
  ASSERT_EQ(CodecConverterRun(conv, wp, nullptr, wpitch, sp, spitch), CodecOk);
  CodecConverterDestroy(conv);

  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      const bool inside = c >= region.left && c < region.right && r >= region.top && r < region.bottom;
      for (int k = 0; k < 3; ++k) {
        const uint8_t got = target[r * pitch + c * 3 + k];
        if (inside) {
          ASSERT_EQ(got, want[r * pitch + c * 3 + k]) << c << "," << r << " channel " << k;
        } else {
          ASSERT_EQ(got, 0x55) << c << "," << r;
        }
      }
    }
  }
}

int32_t g_progressCalls = 0;
// Returns 1 from the first call on, and a non-zero result asks the decode to stop. The counter is
// global because the callback is a plain function, so a test has to reset it before decoding.
int32_t StopAfterFirstBand(int32_t, void*) {
  return ++g_progressCalls >= 1 ? 1 : 0;
}

TEST_F(DecodeTest, ProgressCancelEndsTheDecodeAsCancelled) {
  OpenRegion(64, 48, 64, 48, 37, CodecRect{0, 0, 64, 48});
  const CodecProgress progress{StopAfterFirstBand, nullptr};
  ASSERT_EQ(CodecSessionSetProperty(session_, CodecPropProgress, &progress, 16), CodecOk);
  g_progressCalls = 0;
  std::vector<uint8_t> target(48 * 256, 0x55);
  uint8_t* planes[3] = {target.data(), nullptr, nullptr};
  const int32_t pitches[3] = {256, 0, 0};
  int32_t first = 0, count = 0;
  const CodecStatus status = CodecSessionDecodeRegion(session_, planes, pitches, &first, &count);
  EXPECT_EQ(status, CodecCancelled);
  EXPECT_EQ(CodecNarrowStatus(status, kCodecAllowedDecode), CodecCancelled)
      << "not turned into a bad argument";
  EXPECT_EQ(g_progressCalls, 1);
  // Byte 1 of pixel 1 is its green, which in the chart is the row number. Row 15 is the last of
  // the first 16-row band and row 16 the first of the next.
  EXPECT_EQ(target[15 * 256 + 4 + 1], 15);    // the first band is there
  EXPECT_EQ(target[16 * 256 + 4 + 1], 0x55);  // the rest is not
  CodecProgress back{};
  ASSERT_EQ(CodecSessionGetProperty(session_, CodecPropProgress, &back, 16), CodecOk);
  EXPECT_EQ(back.function, &StopAfterFirstBand) << "the callback is given back";
}

TEST_F(DecodeTest, OutputSideOfZeroIsRefusedBeforeAnythingIsWritten) {
  dec_.id = CodecIdJpegDecoder;
  dec_.width = 32, dec_.height = 32;
  dec_.pixels = Chart(32, 32);
  dec_.band = true;
  Open(CodecFormatJpeg);
  const CodecRect region{0, 0, 32, 32};
  ASSERT_EQ(CodecSessionSetProperty(session_, CodecPropOutputRegion, &region, 16), CodecOk);
  for (const auto& size : {std::array<int32_t, 2>{0, 32}, std::array<int32_t, 2>{32, -1}}) {
    EXPECT_EQ(CodecSessionSetProperty(session_, CodecPropOutputSize, size.data(), 8), CodecBadArgument);
  }
  // Without an output size the region road refuses too, and the caller's buffer stays as it was.
  std::vector<uint8_t> target(4, 0x55);
  // Four bytes cannot hold any row of a 32 x 32 region, so the refusal has to come before the
  // first write.
  uint8_t* planes[3] = {target.data(), nullptr, nullptr};
  const int32_t pitches[3] = {4, 0, 0};
  int32_t first = 0, count = 0;
  EXPECT_EQ(CodecSessionDecodeRegion(session_, planes, pitches, &first, &count), CodecBadArgument);
  EXPECT_EQ(target, std::vector<uint8_t>(4, 0x55));
  EXPECT_EQ(dec_.processCalls, 0);
}

// ---------------------------------------------------------------------------------------------

class RawSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CodecManagerCreate(nullptr, &manager_), CodecOk);
    ASSERT_EQ(RawImageSourceComponentCreate(manager_, &raw_), CodecOk);
    pixels_ = Chart(8, 6);
    // The image points into pixels_ and does not own it, so the vector must keep its storage for
    // as long as the component may read from it. These tests call the component through its slot
    // table, with no session or stream between.
    image_ = CodecImage{CodecPixelBgr24, 8, 6, {24, 0, 0}, {pixels_.data(), nullptr, nullptr}};
    ASSERT_EQ(Slots()->Open(raw_, &image_), CodecOk);
  }
  void TearDown() override {
    Slots()->Close(raw_);
    CodecManagerDestroy(manager_);
  }
  const CodecComponentSlots* Slots() { return CodecSlotsOf(raw_); }

  CodecManager* manager_ = nullptr;
  CodecComponent* raw_ = nullptr;
  std::vector<uint8_t> pixels_;
  CodecImage image_{};
};

TEST_F(RawSourceTest, CopiesTheRegionButNeverMoreRowsThanAsked) {
  const CodecRect region{2, 1, 6, 5};
  ASSERT_EQ(Slots()->SetProperty(raw_, CodecPropSourceRegion, &region, 16), CodecOk);
  std::vector<uint8_t> out(4 * 12, 0x55);
  uint8_t* planes[3] = {out.data(), nullptr, nullptr};
  const int32_t pitches[3] = {12, 0, 0};
  int32_t first = -1, count = 2;  // room for two rows only
  // args holds the addresses of first and count, so assigning count further down changes the next
  // request without building args again.
  CodecDecodeRowArgs args{planes, pitches, &first, &count};
  ASSERT_EQ(Slots()->Process(raw_, &args), CodecOk);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out[0], 2);  // pixel (2, 1)
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[12 + 1], 2);  // row 2
  EXPECT_EQ(out[24], 0x55);   // row 3 was not asked for
  // A request above the height of the region is cut to its 4 rows. The call starts again at the
  // top of the region rather than going on after row 2: the fourth output row, at byte 36, is
  // source row 4.
  count = 10;
  ASSERT_EQ(Slots()->Process(raw_, &args), CodecOk);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(out[36 + 1], 4);
}

TEST_F(RawSourceTest, PropertiesAndStrips) {
  int32_t v[4] = {};
  ASSERT_EQ(Slots()->GetProperty(raw_, CodecPropDelivery, v, 4), CodecOk);
  EXPECT_EQ(v[0], 4);
  ASSERT_EQ(Slots()->GetProperty(raw_, CodecPropNativeRowFormat, v, 4), CodecOk);
  EXPECT_EQ(v[0], 2);
  ASSERT_EQ(Slots()->GetProperty(raw_, CodecPropBitsPerPixel, v, 4), CodecOk);
  EXPECT_EQ(v[0], 24);
  const int32_t other[2] = {4, 3}, same[2] = {8, 6};
  // The raw source does not scale: a size other than the image's own is unsupported, while asking
  // for 8 x 6 is accepted.
  EXPECT_EQ(Slots()->SetProperty(raw_, CodecPropOutputSize, other, 8), CodecUnsupported);
  EXPECT_EQ(Slots()->SetProperty(raw_, CodecPropOutputSize, same, 8), CodecOk);
  const CodecRect wide{0, 0, 9, 6};
  EXPECT_EQ(Slots()->SetProperty(raw_, CodecPropSourceRegion, &wide, 16), CodecBadArgument);
  EXPECT_EQ(Slots()->GetProperty(raw_, 0x1234, v, 4), CodecBadArgument);

  // Two strips of three rows: rows 2..4 cross from the first into the second.
  CodecImage strips[2] = {image_, image_};
  strips[0].height = strips[1].height = 3;
  // Both strips share one pixel buffer: the second starts 3 * 24 = 72 bytes in, at image row 3.
  // The byte size passed with the property covers the two descriptions together.
  strips[1].plane[0] = pixels_.data() + 3 * 24;
  ASSERT_EQ(Slots()->SetProperty(raw_, CodecPropRawStrips, strips, sizeof(strips)), CodecOk);
  // Row 2 is the last row of the first strip, and rows 3 and 4 are the first two of the second.
  // The output must equal bytes 48 to 119 of the chart, with no gap at the seam.
  const CodecRect rows{0, 2, 8, 5};
  ASSERT_EQ(Slots()->SetProperty(raw_, CodecPropSourceRegion, &rows, 16), CodecOk);
  std::vector<uint8_t> out(3 * 24, 0);
  uint8_t* planes[3] = {out.data(), nullptr, nullptr};
  const int32_t pitches[3] = {24, 0, 0};
  int32_t first = 0, count = 3;
  CodecDecodeRowArgs args{planes, pitches, &first, &count};
  ASSERT_EQ(Slots()->Process(raw_, &args), CodecOk);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()),
            std::vector<uint8_t>(pixels_.begin() + 2 * 24, pixels_.begin() + 5 * 24));
}

}  // namespace
