// The SSSE3 unfiltering against the plain one: the same bytes for every filter type and pixel
// size, first rows (zero previous row) and rows with extreme values, where Paeth's ties and the
// 8-bit wrap-around sit.
#include <gtest/gtest.h>

#include <vector>

#include "codec/png/PngUnfilter.h"

TEST(PngUnfilter, Ssse3GivesThePlainBytes) {
  const png_unfilter::UnfilterFn simd = png_unfilter::UnfilterSsse3();
  if (simd == nullptr) GTEST_SKIP() << "no SSSE3 on this processor";
  uint32_t s = 11;
  auto next = [&] {
    s = s * 1103515245u + 12345u;
    return uint8_t(s >> 23);
  };
  for (uint32_t bpp : {1u, 2u, 3u, 4u, 6u, 8u})
    for (int type = 0; type <= 5; ++type)
      for (int kind = 0; kind < 3; ++kind) {
        const uint32_t n = bpp * 97;
        std::vector<uint8_t> row(n), prev(n);
        for (uint32_t i = 0; i < n; ++i) {
          // kind 0: random; 1: extremes only (ties and wrap-around); 2: first row of a pass
          row[i] = kind == 1 ? ((next() & 1) ? 255 : 0) : next();
          prev[i] = kind == 2 ? 0 : (kind == 1 ? ((next() & 1) ? 255 : 0) : next());
        }
        std::vector<uint8_t> plain = row, fast = row;
        png_unfilter::UnfilterPlain(type, plain.data(), prev.data(), n, bpp);
        simd(type, fast.data(), prev.data(), n, bpp);
        EXPECT_EQ(plain, fast) << "bpp " << bpp << " type " << type << " kind " << kind;
      }
}

TEST(PngUnfilter, PlainFormUndoesEachFilter) {
  // One 3-byte-pixel row of two pixels over a known previous row, each filter by hand.
  const uint8_t prev[6] = {10, 20, 30, 40, 50, 60};
  const uint8_t raw[6] = {1, 2, 3, 4, 5, 6};
  struct Case {
    int type;
    uint8_t want[6];
  } cases[] = {
      {1, {1, 2, 3, 5, 7, 9}},
      {2, {11, 22, 33, 44, 55, 66}},
      {3, {6, 12, 18, 4 + (6 + 40) / 2, 5 + (12 + 50) / 2, 6 + (18 + 60) / 2}},
      // Paeth: the first pixel takes up (left = corner = 0), the second too (up is nearest)
      {4, {11, 22, 33, 4 + 40, 5 + 50, 6 + 60}},
  };
  for (const Case& c : cases) {
    uint8_t row[6];
    std::copy(raw, raw + 6, row);
    png_unfilter::UnfilterPlain(c.type, row, prev, 6, 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(row[i], c.want[i]) << "type " << c.type << " byte " << i;
  }
}
