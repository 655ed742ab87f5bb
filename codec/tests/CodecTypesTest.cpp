/*
 * Checks the pixel format tables, status narrowing, rectangle test and plane allocator against
 * values written out by hand. The table test fixes the order of the rows, and the lookup test
 * relies on that order wherever a code or row format occurs twice. The plane tests fill in a
 * CodecImage, allocate, compare pitches and offsets, then free. A pitch left at zero asks for the
 * default, so the records start out zeroed.
 */
#include "codec/CodecTypes.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

TEST(CodecRowFormats, TableHoldsEveryRowInOrderWithAliasesBehindTheirMainRow) {
  // Row format, main code, alias code (0 when none), in the table's order.
  struct Line {
    CodecRowFormat rowFormat;
    uint32_t code;
    uint32_t alias;
  };
  // Repeats are intended: row format 36 has two main codes, and 7 and 11 share both of theirs.
  // Moving a line changes which one a lookup finds first.
  const Line lines[] = {
      {1, 0x16001777, 0},           {2, 0x16000777, 0},           {3, 0x16000555, 0},
      {4, 0x16001555, 0},           {5, 0x15000454, 0},           {6, 0x15001454, 0},
      {7, 0x50001210, 0x50000210},  {8, 0x50001010, 0x50000010},  {9, 0x50001410, 0x50000410},
      {10, 0x50001610, 0x50000610}, {11, 0x50001210, 0x50000210}, {12, 0x50001010, 0x50000010},
      {13, 0x50001610, 0x50000610}, {14, 0x50001410, 0x50000410}, {15, 0x50001811, 0x50000811},
      {17, 0x15000333, 0},          {33, 0x15001333, 0},          {19, 0x50001801, 0x50000801},
      {20, 0x50001810, 0x50000810}, {21, 0x50001800, 0x50000800}, {22, 0x41000000, 0},
      {23, 0x42000000, 0},          {24, 0x43000000, 0},          {25, 0x44000000, 0},
      {26, 0x61000000, 0},          {27, 0x62000000, 0},          {28, 0x63000000, 0},
      {29, 0x64001000, 0x64000000}, {30, 0x65000000, 0},          {32, 0x15000444, 0},
      {31, 0x15001444, 0},          {36, 0x37001777, 0},          {37, 0x37000777, 0},
      {36, 0x37005777, 0},          {39, 0x50001a11, 0x50000a11}, {40, 0x50001510, 0x50000510},
      {41, 0x50001710, 0x50000710}, {42, 0x50001830, 0x50000830}, {43, 0x50001803, 0x50000803},
  };
  std::vector<CodecRowFormatEntry> expected;
  // Each line becomes one entry, or two with the alias second: 39 lines with 18 aliases give 57
  // entries.
  for (const auto& l : lines) {
    expected.push_back({l.rowFormat, l.code, 0});
    if (l.alias != 0) expected.push_back({l.rowFormat, l.alias, 1});
  }
  // Must stop the test on a mismatch, because the loop below indexes the real table by the
  // expected size.
  ASSERT_EQ(expected.size(), static_cast<size_t>(kCodecRowFormatTableSize));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kCodecRowFormatTable[i].rowFormat, expected[i].rowFormat);
    EXPECT_EQ(kCodecRowFormatTable[i].code, expected[i].code);
    EXPECT_EQ(kCodecRowFormatTable[i].alias, expected[i].alias);
  }
}

TEST(CodecRowFormats, LookupsFollowTableOrder) {
  // The first match wins: 0x50001210 stands under 7 and again under 11, so it gives 7. Main and
  // alias codes lead to the same row format.
  const std::pair<uint32_t, CodecRowFormat> toRow[] = {
      {0x64000000, 29},
      {0x64001000, 29},
      {0x50001610, 10},
      {0x50000610, 10},
      {0x50001210, 7},
      {0x50000210, 7},
      {0x50001010, 8},
      {0x50000410, 9},
      {0x37005777, 36},
      {0x16000777, 2},
      {0x17000777, static_cast<CodecRowFormat>(0x17000777)},  // no row: comes back unchanged
  };
  for (const auto& [code, row] : toRow) EXPECT_EQ(CodecToRowFormat(code), row) << std::hex << code;

  // The way back yields the main code, never the alias, and the earlier of two main codes, so 36
  // gives 0x37001777. Row formats 16, 18, 34, 35 and 38 have no row and come back unchanged.
  const std::pair<CodecRowFormat, uint32_t> toCode[] = {
      {29, 0x64001000}, {36, 0x37001777}, {11, 0x50001210}, {15, 0x50001811}, {16, 16},
      {18, 18},         {34, 34},         {35, 35},         {38, 38},
  };
  for (const auto& [row, code] : toCode) EXPECT_EQ(CodecFromRowFormat(row), code) << row;
}

// A status missing from the given list turns into 2. The lists differ by operation: 0x1007
// survives for encoding but becomes 2 for decoding.
TEST(CodecStatusNarrowing, KeepsListedStatusesAndReplacesOthers) {
  EXPECT_EQ(CodecNarrowStatus(0, kCodecAllowedEncode), 0);
  EXPECT_EQ(CodecNarrowStatus(1, kCodecAllowedEncode), 2);
  EXPECT_EQ(CodecNarrowStatus(0x1007, kCodecAllowedEncode), 0x1007);
  EXPECT_EQ(CodecNarrowStatus(0x1007, kCodecAllowedDecode), 2);
  EXPECT_EQ(CodecNarrowStatus(0x1008, kCodecAllowedDecode), 0x1008);
  EXPECT_EQ(CodecNarrowStatus(3, kCodecAllowedGetImageFormat), 2);
  EXPECT_EQ(CodecNarrowStatus(0x80000, kCodecAllowedTransform), 2);
  // Only the first `count` entries count.
  EXPECT_EQ(CodecNarrowStatus(3, kCodecAllowedGetImageInfo, 2), 2);
}

TEST(CodecRect, ValidOnlyWhenNonEmptyAndInside) {
  // The right and bottom edges are exclusive, so a rectangle may end exactly at 640 and 480 but
  // not one past them.
  EXPECT_TRUE(CodecRectIsValid({0, 0, 640, 480}, 640, 480));
  EXPECT_FALSE(CodecRectIsValid({0, 0, 641, 480}, 640, 480));
  EXPECT_FALSE(CodecRectIsValid({10, 10, 10, 20}, 640, 480));
  EXPECT_FALSE(CodecRectIsValid({-1, 0, 10, 10}, 640, 480));
  EXPECT_FALSE(CodecRectIsValid({0, 0, 10, 481}, 640, 480));
  // A width that would wrap in 32 bits is not mistaken for a positive one.
  EXPECT_FALSE(CodecRectIsValid({INT32_MIN, 0, INT32_MAX, 10}, INT32_MAX, 480));
}

TEST(CodecFormats, BuiltinSet) {
  for (uint32_t code : {1u, 2u, 4u, 8u, 32u, 1024u, 2048u}) EXPECT_TRUE(CodecIsBuiltinFormat(code)) << code;
  for (uint32_t code : {0u, 16u, 128u, 256u, 512u}) EXPECT_FALSE(CodecIsBuiltinFormat(code)) << code;
}

// One allocation with default pitches and the layout expected from it.
struct AllocCase {
  uint32_t format;
  int32_t width, height;
  int32_t pitch0, pitch1, pitch2;
  int64_t block;           // bytes from plane 0 to the end, as laid out
  int64_t plane1, plane2;  // offsets from plane 0, -1 = untouched
};

TEST(CodecImagePlanes, DefaultPitchesAndPlaneOffsets) {
  // Packed rows round up to four bytes: 3 pixels of 0x16000777 take 9 bytes, so 12, and two rows
  // make 24. The 0x50 and 0x64 formats also round the size up to 16: 17 x 17 in 0x50000811 becomes
  // 32 x 32, so the first plane has 1024 bytes and the others 256 each, at 1024 and 1280. In the
  // last two cases planes 1 and 2 interleave, one byte apart, and the two formats differ in which
  // comes first.
  const AllocCase cases[] = {
      {0x16000777, 3, 2, 12, 0, 0, 24, -1, -1},
      {0x16000777, 5, 1, 16, 0, 0, 16, -1, -1},
      {0x15000454, 3, 3, 8, 0, 0, 24, -1, -1},
      {0x37000777, 3, 2, 12, 0, 0, 24, -1, -1},
      {0x44000000, 5, 2, 8, 0, 0, 16, -1, -1},
      {0x50001010, 5, 3, 12, 0, 0, 12 * 16, -1, -1},
      {0x64000000, 10, 3, 16, 0, 0, 256, -1, -1},
      {0x50000811, 17, 17, 32, 16, 16, 1536, 1024, 1280},
      {0x50001800, 16, 16, 16, 16, 16, 768, 256, 512},
      {0x50001801, 16, 16, 16, 16, 16, 512, 256, 384},
      {0x50001803, 16, 16, 16, 16, 16, 384, 256, 320},
      {0x50001810, 33, 16, 48, 24, 24, 48 * 16 + 48 * 16, 768, 768 + 384},
      {0x50001830, 33, 16, 48, 12, 12, 48 * 16 + 24 * 16, 768, 768 + 192},
      {0x70000002, 16, 16, 16, 16, 16, 256 + 128, 257, 256},
      {0x70001003, 16, 16, 16, 16, 16, 256 + 128, 256, 257},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " " << c.width << "x" << c.height);
    CodecImage image{};
    image.format = c.format;
    image.width = c.width;
    image.height = c.height;
    ASSERT_EQ(CodecImageAllocPlanes(&image), CodecOk);
    EXPECT_EQ(image.pitch[0], c.pitch0);
    EXPECT_EQ(image.pitch[1], c.pitch1);
    EXPECT_EQ(image.pitch[2], c.pitch2);
    ASSERT_NE(image.plane[0], nullptr);
    if (c.plane1 >= 0) {
      EXPECT_EQ(image.plane[1] - image.plane[0], c.plane1);
      EXPECT_EQ(image.plane[2] - image.plane[0], c.plane2);
    } else {
      EXPECT_EQ(image.plane[1], nullptr);
    }
    // The whole block is there and zeroed (ASan checks the bound).
    for (int64_t i = 0; i < c.block; ++i) ASSERT_EQ(image.plane[0][i], 0) << i;
    // Freeing clears the whole record, not just the pointers, so the format and size must be set
    // again before it is reused.
    EXPECT_EQ(CodecImageFreePlanes(&image), CodecOk);
    EXPECT_EQ(image.format, 0u);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.plane[0], nullptr);
  }
}

TEST(CodecImagePlanes, CallerPitchesAndReallocation) {
  CodecImage image{};
  image.format = 0x16000777;
  image.width = 3;
  image.height = 2;
  image.pitch[0] = 20;
  ASSERT_EQ(CodecImageAllocPlanes(&image), CodecOk);
  EXPECT_EQ(image.pitch[0], 20);
  // Marks the last byte of the 40-byte block; reading zero there after the next call shows that
  // the new block was cleared.
  image.plane[0][39] = 7;  // 2 rows x 20 bytes
  // A second allocation replaces (and frees) the first block.
  ASSERT_EQ(CodecImageAllocPlanes(&image), CodecOk);
  EXPECT_EQ(image.plane[0][39], 0);
  CodecImageFreePlanes(&image);

  // Multi-plane formats take caller pitches only when all three are given.
  image = CodecImage{};
  image.format = 0x50001811;
  image.width = 16;
  image.height = 16;
  image.pitch[0] = 32;
  // The third pitch stays zero, so the first two are ignored and overwritten with the defaults 16
  // and 8.
  image.pitch[1] = 24;
  ASSERT_EQ(CodecImageAllocPlanes(&image), CodecOk);
  EXPECT_EQ(image.pitch[0], 16);
  EXPECT_EQ(image.pitch[1], 8);
  CodecImageFreePlanes(&image);
  image = CodecImage{};
  image.format = 0x50001811;
  image.width = 16;
  image.height = 16;
  image.pitch[0] = 32;
  image.pitch[1] = 24;
  image.pitch[2] = 24;
  ASSERT_EQ(CodecImageAllocPlanes(&image), CodecOk);
  // The caller's pitches now set the offsets: 16 rows of 32 bytes, then 8 rows of 24, since the
  // second plane has half the height.
  EXPECT_EQ(image.plane[1] - image.plane[0], 32 * 16);
  EXPECT_EQ(image.plane[2] - image.plane[1], 24 * 8);
  CodecImageFreePlanes(&image);
}

TEST(CodecImagePlanes, RefusalsLeaveTheRecordAlone) {
  // For 65536 x 65536 the first plane alone needs 2^32 bytes, which would wrap to 0 in 32 bits.
  const std::tuple<uint32_t, int32_t, int32_t, CodecStatus> cases[] = {
      {0x15000333, 4, 4, CodecUnsupported},
      {0x41000000, 4, 4, CodecUnsupported},
      {0x65000000, 4, 4, CodecUnsupported},
      {0x16000777, 0, 4, CodecUnsupported},
      {0x16000777, 4, -1, CodecUnsupported},
      // Sizes that overflow 32-bit arithmetic are refused, never allocated short.
      {0x37000777, 40000, 40000, CodecNoMemory},
      {0x37000777, INT32_MAX, 1, CodecNoMemory},
      {0x50001811, 65536, 65536, CodecNoMemory},
  };
  for (const auto& [format, w, h, status] : cases) {
    CodecImage image{};
    image.format = format;
    image.width = w;
    image.height = h;
    EXPECT_EQ(CodecImageAllocPlanes(&image), status)
        << std::hex << format << std::dec << " " << w << "x" << h;
    EXPECT_EQ(image.plane[0], nullptr);
    // A default pitch must not be left behind by a refused call, as a later one would take it for
    // the caller's own.
    EXPECT_EQ(image.pitch[0], 0);
  }
  EXPECT_EQ(CodecImageFreePlanes(nullptr), CodecBadArgument);
  // A record that has a size and pitch but no block is still cleared and reported as freed.
  CodecImage empty{0x16000777, 4, 4, {12, 0, 0}, {nullptr, nullptr, nullptr}};
  EXPECT_EQ(CodecImageFreePlanes(&empty), CodecOk);
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.pitch[0], 0);
}

}  // namespace
