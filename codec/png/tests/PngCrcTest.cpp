// The chunk CRC-32 against zlib's: every length around the eight-byte step, every alignment, and
// a CRC carried across split calls (as image data arrives in pieces).
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "codec/png/PngReadState.h"

TEST(PngCrc, MatchesZlibAtEveryLengthAlignmentAndSplit) {
  std::vector<uint8_t> data(300);
  uint32_t s = 5;
  for (auto& b : data) {
    s = s * 1103515245u + 12345u;
    b = uint8_t(s >> 23);
  }
  data[7] = 0xFF, data[8] = 0x00;
  for (uint32_t offset = 0; offset < 8; ++offset)
    for (uint32_t n = 0; n + offset <= 64; ++n) {
      const uint8_t* p = data.data() + offset;
      const uint32_t want = uint32_t(crc32(0, p, n));
      EXPECT_EQ(PngCrc32(0xFFFFFFFFu, p, n) ^ 0xFFFFFFFFu, want) << offset << " " << n;
    }
  const uint32_t whole = uint32_t(crc32(0, data.data(), uInt(data.size())));
  for (uint32_t cut : {1u, 7u, 8u, 9u, 150u, 299u}) {
    uint32_t c = PngCrc32(0xFFFFFFFFu, data.data(), cut);
    c = PngCrc32(c, data.data() + cut, uint32_t(data.size()) - cut);
    EXPECT_EQ(c ^ 0xFFFFFFFFu, whole) << cut;
  }
}
