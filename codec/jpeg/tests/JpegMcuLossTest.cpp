// Loss inside an MCU: the blocks of an MCU share one bit accumulator, and a block that needs bits
// past a cut (or a marker) must come out mid-grey with every block after it, while each block
// before it keeps exactly the samples of the whole stream. Checked at every cut point of a small
// 4:2:0 stream, blocks taken in decoding order (Y0 Y1 Y2 Y3 Cb Cr per MCU).
#include <gtest/gtest.h>

#include <vector>

#include "codec/jpeg/tests/JpegTestUtil.h"

using namespace jpegtest;

namespace {

constexpr int kW = 64, kH = 32, kMcusPerRow = kW / 16, kMcus = kMcusPerRow * (kH / 16);

struct BlockState {
  bool same = true;  // equals the whole stream's block
  bool grey = true;  // mid-grey everywhere
};

BlockState StateOf(const Planes& got, const Planes& whole, int c, int x0, int y0) {
  BlockState st;
  for (int y = y0; y < y0 + 8; ++y)
    for (int x = x0; x < x0 + 8; ++x) {
      const uint8_t v = got.p[c][size_t(y) * got.w[c] + x];
      st.same = st.same && v == whole.p[c][size_t(y) * whole.w[c] + x];
      st.grey = st.grey && v == 128;
    }
  return st;
}

size_t EntropyStart(const std::vector<uint8_t>& f) {
  for (size_t i = 2; i + 3 < f.size();) {
    if (f[i + 1] == 0xDA) return i + 2 + (size_t(f[i + 2]) << 8 | f[i + 3]);
    i += 2 + (size_t(f[i + 2]) << 8 | f[i + 3]);
  }
  return 0;
}

TEST(JpegMcuLoss, BlocksBeforeACutKeepTheirSamplesAndTheRestIsMidGrey) {
  const std::vector<uint8_t> file = Cjpeg(MakePhoto(kW, kH, 7), "-quality 90 -sample 2x2");
  ASSERT_FALSE(file.empty());
  Planes whole;
  ASSERT_EQ(DecodeOurs(file, 1, whole), JpegOk);
  const size_t start = EntropyStart(file), end = file.size() - 2;
  ASSERT_GT(start, 0u);
  int previousGood = -1;
  for (size_t cut = start; cut < end; ++cut) {
    std::vector<uint8_t> part(file.begin(), file.begin() + long(cut));
    if (!part.empty() && part.back() == 0xFF) part.pop_back();  // no half of a stuffed pair
    part.push_back(0xFF), part.push_back(0xD9);
    Planes got;
    DecodeOurs(part, 1, got);
    int good = 0;
    bool lostSeen = false;
    for (int m = 0; m < kMcus; ++m) {
      const int mx = (m % kMcusPerRow) * 16, my = (m / kMcusPerRow) * 16;
      const BlockState states[6] = {
          StateOf(got, whole, 0, mx, my),         StateOf(got, whole, 0, mx + 8, my),
          StateOf(got, whole, 0, mx, my + 8),     StateOf(got, whole, 0, mx + 8, my + 8),
          StateOf(got, whole, 1, mx / 2, my / 2), StateOf(got, whole, 2, mx / 2, my / 2)};
      for (int i = 0; i < 6; ++i) {
        if (!lostSeen && states[i].same) {
          ++good;
          continue;
        }
        lostSeen = true;
        ASSERT_TRUE(states[i].grey) << "cut at " << cut << ", MCU " << m << ", block " << i;
      }
    }
    EXPECT_GE(good, previousGood) << "cut at " << cut << ": a longer stream lost more";
    previousGood = good;
  }
  EXPECT_GT(previousGood, kMcus * 6 - 6) << "the stream cut at its last byte loses at most its last MCU";
}

}  // namespace
