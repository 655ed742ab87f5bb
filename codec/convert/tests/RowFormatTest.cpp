/*
 * Checks the lookups that describe a format, which is given either as a small row-format number or
 * as a 32-bit pixel code. The cases pin down bits, family, subsampling and plane count, the
 * mapping between the two numberings, and the answer to values that aren't known. The lookups
 * differ on purpose-built edge inputs: some return zeros, some return the number itself, and
 * others report CodecUnsupported.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codec/convert/RowFormat.h"

namespace {
std::vector<int32_t> Layout(uint32_t rf, uint32_t* code = nullptr) {
  // Starting from -1 makes an output that was never written show up in the comparison.
  int32_t h = -1, v = -1, b = -1, p = -1;
  const uint32_t c = CodecRowFormatLayout(rf, &h, &v, &b, &p);
  if (code) *code = c;
  return {h, v, b, p};
}
}  // namespace

// A family doesn't imply a bit count: 18 is in family 1 and 15 in family 3, yet both report 0
// bits. Numbers with no entry, such as 0 and 44, give 0 for both instead of an error.
TEST(RowFormat, BitsAndFamily) {
  struct Case {
    int32_t rf, bits, family;
  } cases[] = {
      {1, 24, 1}, {4, 24, 1}, {5, 16, 1},  {7, 0, 0},   {14, 0, 0},  {15, 0, 3},  {16, 0, 0},  {17, 16, 1},
      {18, 0, 1}, {19, 0, 3}, {21, 0, 3},  {22, 1, 1},  {23, 2, 1},  {24, 4, 1},  {25, 8, 1},  {26, 1, 1},
      {28, 4, 1}, {29, 8, 1}, {30, 16, 1}, {31, 16, 1}, {33, 16, 1}, {34, 32, 1}, {37, 32, 1}, {38, 0, 0},
      {39, 0, 0}, {42, 0, 0}, {43, 0, 0},  {0, 0, 0},   {44, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodecRowFormatBits(c.rf), c.bits) << c.rf;
    EXPECT_EQ(CodecRowFormatFamily(c.rf), c.family) << c.rf;
  }
  // 32-bit codes given as numbers.
  for (uint32_t code : {0x37000777u, 0x37001777u, 0x37004777u, 0x37005777u})
    EXPECT_EQ(CodecRowFormatBits(static_cast<int32_t>(code)), 32);
  // Only some codes are accepted here: this one gives 0 bits, while CodecRowFormatLayout reports
  // 24 for it.
  EXPECT_EQ(CodecRowFormatBits(static_cast<int32_t>(0x16000777u)), 0);
}

TEST(RowFormat, Layout) {
  uint32_t code = 0;
  EXPECT_EQ(Layout(2, &code), (std::vector<int32_t>{1, 1, 24, 1}));
  EXPECT_EQ(code, 0x16000777u);
  EXPECT_EQ(Layout(29, &code), (std::vector<int32_t>{1, 1, 8, 1}));
  EXPECT_EQ(code, 0x64001000u);
  // Layout gives 16 bits for 7, although CodecRowFormatBits gives 0, so the two can't stand in for
  // each other.
  EXPECT_EQ(Layout(7, &code), (std::vector<int32_t>{1, 1, 16, 1}));
  EXPECT_EQ(code, 0x50001210u);
  EXPECT_EQ(Layout(18, &code), (std::vector<int32_t>{1, 1, 8, 1}));
  EXPECT_EQ(code, 18u);  // no code of its own
  EXPECT_EQ(Layout(16, &code), (std::vector<int32_t>{1, 1, 8, 1}));
  EXPECT_EQ(code, 16u);
  EXPECT_EQ(Layout(15, &code), (std::vector<int32_t>{2, 2, 8, 3}));
  EXPECT_EQ(code, 0x50001811u);
  EXPECT_EQ(Layout(39), (std::vector<int32_t>{2, 2, 8, 3}));
  EXPECT_EQ(Layout(19), (std::vector<int32_t>{1, 2, 8, 3}));
  EXPECT_EQ(Layout(20), (std::vector<int32_t>{2, 1, 8, 3}));
  EXPECT_EQ(Layout(42), (std::vector<int32_t>{4, 1, 8, 3}));
  EXPECT_EQ(Layout(43), (std::vector<int32_t>{1, 4, 8, 3}));
  EXPECT_EQ(Layout(36), (std::vector<int32_t>{1, 1, 32, 1}));
  EXPECT_EQ(Layout(24), (std::vector<int32_t>{1, 1, 4, 1}));
  EXPECT_EQ(Layout(0x50000813u, &code), (std::vector<int32_t>{2, 4, 8, 3}));
  EXPECT_EQ(code, 0x50000813u);
  EXPECT_EQ(Layout(0x70001003u), (std::vector<int32_t>{2, 2, 8, 3}));
  // Other numbers are read as codes.
  EXPECT_EQ(Layout(0x16000777u, &code), (std::vector<int32_t>{1, 1, 24, 1}));
  EXPECT_EQ(code, 0x16000777u);
  EXPECT_EQ(Layout(0x50000830u), (std::vector<int32_t>{4, 1, 8, 3}));
  // Null outs are allowed.
  EXPECT_EQ(CodecRowFormatLayout(1, nullptr, nullptr, nullptr, nullptr), 0x16001777u);
}

// The last output is 1 for the planar code and 2 for the two-plane code, whose U and V bytes
// alternate. Both report 3 planes, so the plane count alone doesn't tell them apart. That output
// may be left out, as some calls below do.
TEST(RowFormat, PixelFormatLayout) {
  int32_t h = -1, v = -1, b = -1, p = -1, cp = -1;
  ASSERT_EQ(CodecPixelFormatLayout(0x50001811, &h, &v, &b, &p, &cp), CodecOk);
  EXPECT_EQ((std::vector<int32_t>{h, v, b, p, cp}), (std::vector<int32_t>{2, 2, 8, 3, 1}));
  ASSERT_EQ(CodecPixelFormatLayout(0x65000000, &h, &v, &b, &p, &cp), CodecOk);
  EXPECT_EQ((std::vector<int32_t>{h, v, b, p}), (std::vector<int32_t>{1, 1, 8, 1}));
  ASSERT_EQ(CodecPixelFormatLayout(0x70001002, &h, &v, &b, &p, &cp), CodecOk);
  EXPECT_EQ((std::vector<int32_t>{h, v, b, p, cp}), (std::vector<int32_t>{2, 2, 8, 3, 2}));
  ASSERT_EQ(CodecPixelFormatLayout(0x37000777, &h, &v, &b, &p), CodecOk);
  EXPECT_EQ(b, 32);
  ASSERT_EQ(CodecPixelFormatLayout(0x50003610, &h, &v, &b, &p), CodecOk);  // bits 12, 13 ignored
  EXPECT_EQ(b, 16);
  ASSERT_EQ(CodecPixelFormatLayout(0x50000820, &h, &v, &b, &p), CodecOk);
  // In these codes the second lowest hex digit is the horizontal factor less one, so 2 means 3.
  // The lowest digit does the same vertically, but a vertical factor of 3, as in 0x50000812, is
  // refused.
  EXPECT_EQ(h, 3);
  h = v = b = p = cp = -7;
  // A refusal here doesn't mean the converter refuses the code: 0x44000000 and 0x70000004 are both
  // among the formats of the bounds test.
  for (uint32_t bad : {0x44000000u, 0x70000004u, 0x70000005u, 0x18000777u, 0x50000900u, 0x50000812u, 0u}) {
    EXPECT_EQ(CodecPixelFormatLayout(bad, &h, &v, &b, &p, &cp), CodecUnsupported) << std::hex << bad;
  }
  // The outputs still hold -7, so an unsupported code leaves all five as the caller set them.
  EXPECT_EQ((std::vector<int32_t>{h, v, b, p, cp}), (std::vector<int32_t>{-7, -7, -7, -7, -7}));
}

TEST(RowFormat, Describe) {
  CodecRowFormatDescription d;
  ASSERT_EQ(CodecRowFormatDescribe(5, &d), CodecOk);
  EXPECT_EQ(d.rowFormat, 5u);
  EXPECT_EQ(d.bits, 16u);
  // Red takes the top five of the 16 bits.
  EXPECT_EQ(d.maskR, 0xF800u);
  // 16 lies within the row-format numbers and 99 far beyond them; both get the same status.
  EXPECT_EQ(CodecRowFormatDescribe(16, &d), CodecUnsupported);
  EXPECT_EQ(CodecRowFormatDescribe(99, &d), CodecUnsupported);
  // The lookups under their row-format names.
  EXPECT_EQ(CodecRowFormatOfCode(0x64000000), 29);
  // The two lookups aren't inverses: 0x64000000 leads to 29, but 29 leads back to 0x64001000.
  EXPECT_EQ(CodecCodeOfRowFormat(29), 0x64001000u);
  EXPECT_EQ(CodecRowFormatOfCode(0x50001610), 10);
}
