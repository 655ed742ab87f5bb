/*
 * Runs encoder sessions through the public calls, with a fake encoder registered in the manager,
 * and checks what reaches that encoder. The fixture creates the manager and registers the fake.
 * Each test opens a session for one pair of file and input row formats and writes all its rows in
 * one call. It then reads back the band heights, row bytes and plane pointers that the fake
 * recorded.
 */
#include "codec/CodecEncode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/tests/FakeComponents.h"

namespace {

class EncodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CodecManagerCreate(nullptr, &manager_), CodecOk);
    fake::g_encoders[0] = &enc_;
    ASSERT_EQ(CodecRegisterComponent(manager_, enc_.id, CodecMainTypeEncoder, 1, 3, fake::EncoderFactory<0>),
              0);
  }
  void TearDown() override {
    // The session goes before the manager it was opened on. It is still null if the test stopped
    // before a successful open.
    if (session_ != nullptr) CodecSessionClose(session_);
    CodecManagerDestroy(manager_);
    // The slot points at a member of this fixture, which gtest destroys after each test, so a
    // pointer left here would dangle.
    fake::g_encoders[0] = nullptr;
  }
  // An encoder session for a file of `fileFormat` rows fed with `input` rows.
  void Open(int32_t width, int32_t height, CodecRowFormat fileFormat, CodecRowFormat input) {
    CodecEncodeParams params{nullptr, width, height, static_cast<uint32_t>(fileFormat), 1000, 1000};
    ASSERT_EQ(CodecSessionOpenEncoderEx(manager_, &params, CodecFormatBmp, 0, &session_), CodecOk);
    // The 4 is the size of the value in bytes, so the row format type has to stay four bytes wide.
    ASSERT_EQ(CodecSessionSetProperty(session_, CodecPropEncRowFormat, &input, 4), CodecOk);
  }

  CodecManager* manager_ = nullptr;
  CodecSession* session_ = nullptr;
  // gtest builds a new fixture for every test, so the recorded bands, rows and planes start fresh
  // each time.
  fake::EncoderConfig enc_;
};

TEST_F(EncodeTest, SameFormatGoesToTheEncoderUnconverted) {
  Open(2, 3, 2, 2);
  EXPECT_EQ(session_->targetCode, CodecPixelBgr24);
  EXPECT_EQ(session_->sourceCode, CodecPixelBgr24);
  // Two pixels take 6 bytes, padded to a pitch of 8.
  std::vector<uint8_t> rows(3 * 8, 1);
  const uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t pitches[3] = {8, 0, 0};
  int32_t count = 3;
  ASSERT_EQ(CodecSessionWriteRows(session_, planes, pitches, &count), CodecOk);
  ASSERT_EQ(enc_.bands, std::vector<int32_t>{3});
  // An equal address, not just equal bytes, shows that the caller's buffer was handed over without
  // a copy.
  EXPECT_EQ(enc_.planesSeen[0], rows.data());
}

TEST_F(EncodeTest, TwentyFourBitRowsWrittenAsOneBitAreThresholdedInBandsOf32) {
  // Pixels (255, 255, 255) -> 1, (0, 0, 0) -> 0 and (128, 128, 128) -> 1 (257 x 128 >= 32768);
  // (1, 1, 126) -> 0 (77 + 151 + 29 x 126 < 32768 although its sum is the same as 128's).
  const int32_t width = 9, height = 70;
  Open(width, height, 22, 2);
  // Nine pixels at one bit need two bytes, padded to 4. This must be set before the write, because
  // the row checks below count on 4 bytes per row.
  enc_.rowBytes = 4;
  const uint8_t pattern[9][3] = {{255, 255, 255}, {0, 0, 0}, {128, 128, 128}, {1, 1, 126},    {0, 0, 0},
                                 {0, 0, 0},       {0, 0, 0}, {0, 0, 0},       {255, 255, 255}};
  std::vector<uint8_t> rows(static_cast<size_t>(height) * 27);
  for (int y = 0; y < height; ++y) std::memcpy(&rows[static_cast<size_t>(y) * 27], pattern, 27);
  const uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t pitches[3] = {27, 0, 0};
  int32_t count = height;
  ASSERT_EQ(CodecSessionWriteRows(session_, planes, pitches, &count), CodecOk);
  // 70 rows split as 32 + 32 + 6, so the short last band is covered too.
  EXPECT_EQ(enc_.bands, (std::vector<int32_t>{32, 32, 6}));
  ASSERT_EQ(enc_.rows.size(), static_cast<size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    EXPECT_EQ(enc_.rows[y * 4 + 0], 0xA0) << y;  // 1 0 1 0 0 0 0 0
    EXPECT_EQ(enc_.rows[y * 4 + 1], 0x80) << y;  // the ninth pixel in the high bit
    EXPECT_EQ(enc_.rows[y * 4 + 2], 0);
  }
}

TEST_F(EncodeTest, OtherFormatsAreConvertedInBandsOf32Rows) {
  // Colour rows written as 8-bit grey through the converter.
  const int32_t width = 5, height = 70;
  Open(width, height, 29, 1);
  enc_.rowBytes = width;
  std::vector<uint8_t> rows(static_cast<size_t>(height) * 15);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rows[(static_cast<size_t>(y) * width + x) * 3];
      // The largest level is 69 * 3 + 4 = 211, so no value wraps in a byte and each row differs
      // from the next. A band written out of order would show.
      p[0] = p[1] = p[2] = static_cast<uint8_t>(y * 3 + x);  // grey already: the level must survive
    }
  }
  const uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t pitches[3] = {15, 0, 0};
  int32_t count = height;
  ASSERT_EQ(CodecSessionWriteRows(session_, planes, pitches, &count), CodecOk);
  EXPECT_EQ(enc_.bands, (std::vector<int32_t>{32, 32, 6}));
  ASSERT_EQ(enc_.rows.size(), static_cast<size_t>(height) * width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) EXPECT_NEAR(enc_.rows[y * width + x], y * 3 + x, 1) << x << "," << y;
  }
}

TEST_F(EncodeTest, ThreePlaneFileRowsComeInBandsWithTheirChromaPlanes) {
  // Grey colour rows written as 4:2:0: luma follows the level, chroma stays neutral.
  const int32_t width = 6, height = 70;
  Open(width, height, 15, 2);
  // Counts luma bytes only; the chroma samples are checked through chromaSeen.
  enc_.rowBytes = width;
  ASSERT_EQ(session_->targetLayout[2], 3);
  std::vector<uint8_t> rows(static_cast<size_t>(height) * width * 3, 128);
  const uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t pitches[3] = {width * 3, 0, 0};
  int32_t count = height;
  ASSERT_EQ(CodecSessionWriteRows(session_, planes, pitches, &count), CodecOk);
  EXPECT_EQ(enc_.bands, (std::vector<int32_t>{32, 32, 6}));
  ASSERT_EQ(enc_.rows.size(), static_cast<size_t>(height) * width);
  // Limited or full range alike, a mid grey lands within a few levels of 128, the same on every row.
  EXPECT_NEAR(enc_.rows[0], 127, 3);
  // Comparing every sample with the first exposes any change at the seams between bands, after
  // rows 32 and 64.
  for (uint8_t luma : enc_.rows) ASSERT_EQ(luma, enc_.rows[0]);
  ASSERT_EQ(enc_.chromaSeen.size(), 3u);
  for (uint8_t c : enc_.chromaSeen) EXPECT_NEAR(c, 128, 1);
}

TEST_F(EncodeTest, PaletteTargetsTakeTheCallerBytesAsIndexes) {
  Open(4, 2, 25, 2);
  EXPECT_EQ(session_->targetCode, CodecPixelIndex8);
  // The input format is still three bytes per pixel, hence 12 bytes a row, although the target
  // holds one index per pixel.
  std::vector<uint8_t> rows(2 * 12, 3);
  const uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t pitches[3] = {12, 0, 0};
  int32_t count = 2;
  ASSERT_EQ(CodecSessionWriteRows(session_, planes, pitches, &count), CodecOk);
  // Comparing the whole vector also proves there was a single plane entry, the caller's own
  // pointer.
  EXPECT_EQ(enc_.planesSeen, std::vector<const uint8_t*>{rows.data()});
  // A missing plane array is refused on an open session, and the next call checks a missing
  // session with valid planes.
  EXPECT_EQ(CodecSessionWriteRows(session_, nullptr, pitches, &count), CodecBadArgument);
  EXPECT_EQ(CodecSessionWriteNative(nullptr, planes, pitches, &count), CodecBadArgument);
}

}  // namespace
