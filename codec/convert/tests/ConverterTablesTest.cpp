/*
 * Builds the converter's colour lookup tables into plain buffers and checks single entries and
 * whole conversions against numbers worked out by hand. A Build function fills the buffer for a
 * colour set, a view gives typed access to it, and the YuvRaw or RgbTo helpers add up table
 * entries for one sample. For YUV to RGB the sum is an index into a clamp table, which turns it
 * into the final level. Rebuilding overwrites the buffer in place, so a view must be used with the
 * index constants and the build that match it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codec/convert/ConverterTables.h"

using namespace codec_tables;

namespace {

struct Rgb8 {
  int r, g, b;
};

Rgb8 Yuv24(uint32_t cs, uint8_t y, uint8_t u, uint8_t v) {
  // Held as 32-bit words because the tables mix bytes with int32_t entries, which need 4-byte
  // alignment.
  std::vector<uint32_t> storage(kYuvRgb24Bytes / 4);
  uint8_t* t = reinterpret_cast<uint8_t*>(storage.data());
  BuildYuvToRgb24(t, cs);
  const YuvRgbView view = MakeYuvRgbView(t, kYuvRgb24IndexU, kYuvRgb24IndexV, kYuvRgb24IndexY);
  return {view.clamp[YuvRawR(view, y, v)], view.clamp[YuvRawG(view, y, u, v)],
          view.clamp[YuvRawB(view, y, u)]};
}

}  // namespace

TEST(ConverterTables, YuvToRgbWorkedValues) {
  struct Case {
    uint32_t cs;
    uint8_t y, u, v;
    Rgb8 want;
  } cases[] = {
      {kBt601Limited, 16, 128, 128, {0, 0, 0}},
      {kBt601Limited, 235, 128, 128, {255, 255, 255}},
      {kBt601Limited, 81, 90, 240, {255, 0, 0}},
      {kBt601Full, 128, 128, 128, {128, 128, 128}},
      {kBt601Full, 16, 128, 128, {16, 16, 16}},
      {0x12345, 235, 128, 128, {255, 255, 255}},  // unknown codes act as BT.601 limited
  };
  for (const Case& c : cases) {
    const Rgb8 got = Yuv24(c.cs, c.y, c.u, c.v);
    EXPECT_EQ(got.r, c.want.r) << c.cs << " " << int(c.y);
    EXPECT_EQ(got.g, c.want.g) << c.cs << " " << int(c.y);
    EXPECT_EQ(got.b, c.want.b) << c.cs << " " << int(c.y);
  }
}

TEST(ConverterTables, YuvToRgbLayoutAndClamp) {
  std::vector<uint32_t> storage(kYuvRgb24Bytes / 4);
  uint8_t* t = reinterpret_cast<uint8_t*>(storage.data());
  BuildYuvToRgb24(t, kBt601Limited);
  // These probes fix the clamp layout: zeros up to 512, a ramp where entry 512 + n holds n (600
  // gives 88), then 255 from 767 to the end at 1279. The 512 spare entries on each side absorb
  // sums below 0 or above 255.
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[512], 0);
  EXPECT_EQ(t[600], 88);
  EXPECT_EQ(t[767], 255);
  EXPECT_EQ(t[1279], 255);
  const int32_t* w = reinterpret_cast<const int32_t*>(t);
  EXPECT_EQ(w[kYuvRgb24IndexY + 1], 16 * 76605);
  // Green halves: T_U's low half holds (-Kug * i) >> 12.
  EXPECT_EQ(w[kYuvRgb24IndexU + 16] & 0xFFFF, ((-25788 * 16) >> 12) & 0xFFFF);
  // Every y, u, v lands inside the clamp table for every set (extremes sit at the corners).
  for (uint32_t cs : {kBt601Limited, kBt601Full, kBt709Limited, kBt709Full}) {
    BuildYuvToRgb24(t, cs);
    const YuvRgbView v = MakeYuvRgbView(t, kYuvRgb24IndexU, kYuvRgb24IndexV, kYuvRgb24IndexY);
    for (int yy : {0, 255})
      for (int uu : {0, 255})
        for (int vv : {0, 255}) {
          for (int32_t raw : {YuvRawR(v, yy, vv), YuvRawG(v, yy, uu, vv), YuvRawB(v, yy, uu)}) {
            // An index outside 0 to 1279 would read beyond the clamp entries, since the lookup
            // itself has no range check.
            EXPECT_GE(raw, 0);
            EXPECT_LT(raw, 1280);
          }
        }
  }
}

TEST(ConverterTables, YuvTo565) {
  std::vector<uint32_t> storage(kYuvRgb16Bytes / 4);
  uint8_t* t = reinterpret_cast<uint8_t*>(storage.data());
  BuildYuvToRgb16(t, kBt601Limited, 5, 6, 5);
  EXPECT_EQ(t[0], 0);
  // The 5-bit clamp is 64 zeros, 32 levels and 64 entries of 31, 160 in all. The 6-bit one follows
  // at 160 and is twice as long in each part, so its level 0 is at 160 + 128 = 288.
  EXPECT_EQ(t[64 + 31], 31);
  EXPECT_EQ(t[159], 31);
  EXPECT_EQ(t[160], 0);
  EXPECT_EQ(t[288 + 63], 63);
  const YuvRgbView v = MakeYuvRgbView(t, kYuvRgb16IndexU, kYuvRgb16IndexV, kYuvRgb16IndexY);
  // Sums keep the 8-bit scale, so they drop 3 bits for a 5-bit channel and 2 for the 6-bit green
  // before the lookup.
  auto px = [&](uint8_t y) {
    return std::vector<int>{v.clamp[YuvRawR(v, y, 128) >> 3], v.clamp[YuvRawG(v, y, 128, 128) >> 2],
                            v.clamp[YuvRawB(v, y, 128) >> 3]};
  };
  EXPECT_EQ(px(235), (std::vector<int>{31, 63, 31}));
  EXPECT_EQ(px(16), (std::vector<int>{0, 0, 0}));
}

TEST(ConverterTables, RgbToYuv) {
  std::vector<int32_t> t(kRgbYuvBytes / 4);
  BuildRgbToYuv(reinterpret_cast<uint8_t*>(t.data()), kBt601Limited);
  const RgbYuvView v{t.data()};
  // 56064 * 255 plus the offset of 16 is 15344896, and dropping 16 bits gives 234. The sum is cut
  // off, not rounded, so white doesn't reach 235.
  EXPECT_EQ(RgbToY(v, 255, 255, 255), ((16763 + 32910 + 6391) * 255 + (16 << 16)) >> 16);
  EXPECT_EQ(RgbToY(v, 255, 255, 255), 234);
  EXPECT_EQ(RgbToY(v, 0, 0, 0), 16);
  EXPECT_EQ(RgbToU(v, 0, 0, 0), 128);
  EXPECT_EQ(RgbToV(v, 0, 0, 0), 128);
  // 15699968 >> 16 is 239, again cut off from about 239.6.
  EXPECT_EQ(RgbToU(v, 0, 0, 255), (128 * 65536 + 28672 * 255) >> 16);
  EXPECT_EQ(RgbToV(v, 255, 0, 0), (128 * 65536 + 28672 * 255) >> 16);
  // v still points at the same storage, so it reads the new set without being made again.
  BuildRgbToYuv(reinterpret_cast<uint8_t*>(t.data()), kBt601Full);
  EXPECT_EQ(RgbToY(v, 255, 255, 255), 255);  // 65536 * 255 >> 16
  EXPECT_EQ(RgbToY(v, 0, 0, 0), 0);
  // The stored sets keep the blue-in-U / red-in-V coefficient twice and end with a zero.
  const RgbToYuvCoefficients& k = RgbToYuvSet(kBt709Full);
  EXPECT_EQ(k.kc, k.kc2);
  EXPECT_EQ(k.zero, 0);
  EXPECT_EQ(k.yg, 46871);
}

TEST(ConverterTables, RangeTable) {
  uint8_t t[kRangeBytes];
  BuildRange(t, kBt601Full, kBt601Limited);
  EXPECT_EQ(t[255], 234);
  EXPECT_EQ(t[0], 16);
  // The second 256 entries convert chroma, which keeps its centre at 128 while its ends move from
  // 0 and 255 to 16 and 239.
  EXPECT_EQ(t[256 + 255], 239);
  EXPECT_EQ(t[256 + 0], 16);
  EXPECT_EQ(t[256 + 128], 128);
  BuildRange(t, kBt709Limited, kBt709Full);
  EXPECT_EQ(t[16], 0);
  EXPECT_EQ(t[235], 255);
  // Inputs below 16 or above 235 have no place in the wider range and stick to its ends.
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[255], 255);
  EXPECT_EQ(t[256 + 128], 128);
  BuildRange(t, kBt601Full, kBt709Full);  // same range: unchanged samples
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
}
