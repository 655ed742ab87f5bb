// Constant tables, the transforms' worked values and the special-file rule.
#include <gtest/gtest.h>

#include <cstring>

#include "codec/jpeg/JpegInternal.h"
#include "codec/jpeg/tests/JpegTestUtil.h"

using namespace jpegtest;

// Each factor table is an 8 by 8 grid stored row by row, so f1[8 + k] reads row 1 and f1[3 * 8 +
// 3] the fourth entry on the diagonal.
TEST(JpegTables, FactorTablesHoldTheirQuotedValues) {
  const int16_t* f0 = jpeg::IdctFactors(0);
  const int16_t row0[8] = {16384, 22725, 21407, 19266, 16384, 12873, 8867, 4520};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(f0[k], row0[k]);
  const int16_t* f1 = jpeg::IdctFactors(1);
  const int16_t row1[4] = {20995, 26905, 19397, 9448};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f1[8 + k], row1[k]);
  EXPECT_EQ(f1[3 * 8 + 3], 3318);
  const int16_t* f2 = jpeg::IdctFactors(2);
  EXPECT_EQ(f2[1], 14846);
  EXPECT_EQ(f2[9], 13452);
  EXPECT_EQ(jpeg::IdctFactors(3)[0], 64);
  // The forward scales are about the reciprocals of row0 above: 4096 * 16384 / 22725 gives 2953
  // for entry 1.
  const uint16_t fdct[8] = {4096, 2953, 3135, 3483, 4096, 5213, 7568, 14846};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(jpeg::FdctScale()[k], fdct[k]);
}

TEST(JpegTables, DcOnlyBlocksAtEveryScale) {
  int16_t q[64];
  for (auto& v : q) v = 1;
  for (int s = 0; s < 4; ++s) {
    int32_t mult[64];
    jpeg::RebuildMultipliers(mult, q, s);
    alignas(16) int16_t block[64] = {};
    uint8_t out[64];
    // The marker 7 differs from 128, so a sample the transform leaves unwritten fails the check
    // below.
    std::memset(out, 7, sizeof out);
    jpeg::kIdct[s](out, block, 1, 8, mult, 0, 0);  // DC 0: 128 everywhere
    // Scale s yields a square of 8, 4, 2 or 1 samples, while output rows stay 8 bytes apart.
    int n = 8 >> s;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) EXPECT_EQ(out[y * 8 + x], 128);
    block[0] = 1024;  // the product reaches 0x1000000 at 1/1: 255
    jpeg::kIdct[s](out, block, 1, 8, mult, 0, 0);
    EXPECT_EQ(out[0], 255) << s;
    EXPECT_EQ(block[0], 0);  // read coefficients are cleared
    // With multipliers built from 1s, DC counts in eighths of a level: -1025 / 8 + 128 falls just
    // below 0 and must clamp, as 1024 / 8 + 128 = 256 clamps to 255.
    block[0] = -1025;
    jpeg::kIdct[s](out, block, 1, 8, mult, 0, 0);
    EXPECT_EQ(out[n - 1], 0) << s;
  }
}

TEST(JpegTables, VectorisedTransformEqualsThePlainOne) {
  uint32_t seed = 99;
  int16_t q[64];
  for (int k = 0; k < 64; ++k) q[k] = int16_t(1 + (k * 7) % 60);
  int32_t mult[64];
  jpeg::RebuildMultipliers(mult, q, 0);
  for (int n = 0; n < 2000; ++n) {
    alignas(16) int16_t a[64] = {}, b[64];
    // Runs from 3 to 63. Coefficients are filled in zigzag order up to this index, and both
    // transforms are told the same bound.
    int last = 3 + n % 61;
    for (int k = 0; k <= last; ++k) {
      seed = seed * 1103515245u + 12345u;
      int range = n % 7 == 0 ? 32767 : 60;  // also huge values that wrap
      a[jpeg::kZigzagToNatural[k]] = int16_t(int((seed >> 8) % (2 * range + 1)) - range);
    }
    // The copy has to be taken before the first transform runs, because a transform clears the
    // coefficients it reads.
    std::memcpy(b, a, sizeof a);
    uint8_t outA[64], outB[64];
    jpeg::kIdct[0](outA, a, 1, 8, mult, 0, last);
    jpeg::kIdct8Plain(outB, b, 1, 8, mult, 0, last);
    ASSERT_EQ(std::memcmp(outA, outB, 64), 0) << n;
  }
}

TEST(JpegTables, SpecialFileTakesItsDataFromTheFixedPosition) {
  auto base = Cjpeg(MakePhoto(121, 47, 8), "-grayscale -quality 40");
  ASSERT_FALSE(base.empty());
  // Headers up to the end of the SOS header, then filler with FF D8 at 2634, the real entropy
  // data from byte 3281 (bit 26248), and padding after EOI to 5088 bytes.
  size_t sos = 0;
  // Starts after the two SOI bytes. A segment's length counts its own two bytes but not the
  // marker's, hence the extra 2 in each step.
  for (size_t i = 2; i + 3 < base.size(); i += 2 + (size_t(base[i + 2]) << 8 | base[i + 3]))
    if (base[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  size_t data = sos + 2 + (size_t(base[sos + 2]) << 8 | base[sos + 3]);
  std::vector<uint8_t> f(base.begin(), base.begin() + long(data));
  f.resize(3281, 0x00);
  f[2634] = 0xFF;
  f[2635] = 0xD8;
  f.insert(f.end(), base.begin() + long(data), base.end());
  // A longer file would lose real data in the resize that follows.
  ASSERT_LE(f.size(), 5088u);
  f.resize(5088, 0x00);
  Planes expected, got;
  ASSERT_EQ(DecodeOurs(base, 1, expected), JpegOk);
  ASSERT_EQ(DecodeOurs(f, 1, got), JpegOk);
  EXPECT_EQ(got.p[0], expected.p[0]);
  // One byte longer and the rule does not apply: the filler is decoded as data.
  f.push_back(0);
  Planes other;
  DecodeOurs(f, 1, other);
  EXPECT_NE(other.p[0], expected.p[0]);
}

TEST(JpegTables, ProgressCallbackCanCancel) {
  auto file = Cjpeg(MakePhoto(64, 64, 1), "-grayscale");
  MemStream ms(file);
  JpegDecoderCreateParams p{};
  p.stream = ms.s;
  JpegDecoder* d = nullptr;
  ASSERT_EQ(JpegDecoderCreate(&d, &p), JpegOk);
  struct Calls {
    int n = 0;
  } calls;
  // The second call returns nonzero, which asks the decoder to stop; the count of exactly 2 below
  // shows it is not called again.
  JpegProgressCallback cb = [](void* u, int32_t) -> int32_t { return ++static_cast<Calls*>(u)->n >= 2; };
  uint8_t rec[16];
  // The record is the function pointer in bytes 0 to 7 and the user pointer in bytes 8 to 15, so
  // the test needs 8-byte pointers.
  std::memcpy(rec, &cb, 8);
  void* u = &calls;
  std::memcpy(rec + 8, &u, 8);
  ASSERT_EQ(JpegDecoderSetProperty(d, JpegDecPropProgress, rec, 16), JpegOk);
  std::vector<uint8_t> plane(64 * 64);
  uint8_t* planes[3] = {plane.data(), nullptr, nullptr};
  int32_t strides[3] = {64, 0, 0}, rows = 64;
  EXPECT_EQ(JpegDecoderReadRows(d, planes, strides, nullptr, &rows), JpegCancelled);
  EXPECT_EQ(calls.n, 2);
  JpegDecoderDestroy(d);
}
