// The gloss mask's pass that clears marked pixels open to the border: against the plain walk it
// replaces, on hand-made and on seeded random masks.
#include <gtest/gtest.h>

#include <vector>

#include "engine/makeup/Lipstick.h"

namespace {

struct Mask {
  std::vector<uint8_t> bytes;
  KVX_Mask rec{};
  Mask(int32_t w, int32_t h, int32_t pitch) : bytes(static_cast<size_t>(pitch) * h) {
    rec.data = bytes.data();
    rec.pitch = pitch;
    rec.left = 3, rec.top = 5, rec.right = 3 + w, rec.bottom = 5 + h;
  }
  uint8_t& At(int32_t x, int32_t y) { return bytes[static_cast<size_t>(y) * rec.pitch + x]; }
};

// The walk of every look, pixel after pixel, clearing in raster order.
void WalkingReference(Mask* g, const Mask& lip, int32_t mean) {
  const int32_t w = g->rec.right - g->rec.left, h = g->rec.bottom - g->rec.top;
  for (int32_t x = 0; x < w; ++x) g->At(x, 0) = g->At(x, h - 1) = 0;
  for (int32_t y = 0; y < h; ++y) g->At(0, y) = g->At(w - 1, y) = 0;
  const int32_t dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (int32_t y = 1; y < h - 1; ++y)
    for (int32_t x = 1; x < w - 1; ++x) {
      if (g->At(x, y) != 1) continue;
      int32_t open = 0;
      for (const auto& d : dirs) {
        for (int32_t cx = x + d[0], cy = y + d[1]; cx >= 0 && cy >= 0 && cx < w && cy < h;
             cx += d[0], cy += d[1]) {
          const int32_t v = g->At(cx, cy);
          if (v == 0) ++open;
          if (v == 0 || v >= mean) break;
        }
      }
      if (open >= 2) g->At(x, y) = 0;
    }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (g->At(x, y) == 1) g->At(x, y) = const_cast<Mask&>(lip).At(x, y);
}

TEST(LipGlossDarkPixels, HandMadeMask) {
  // 1 = marked, 9 = bright (the mean is 5), 0 = open. The column of 1s at x = 3 is cleared top down,
  // each pixel open down and up (through the pixel cleared before it); the 1 at (2, 4) is open to
  // its right only and keeps the lip value.
  const char* rows[] = {
      "0000000",  //
      "0001000",  //
      "0991990",  //
      "0991990",  //
      "0910990",  //
      "0999990",  //
      "0000000",
  };
  Mask g(7, 7, 8), lip(7, 7, 8);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 7; ++x) g.At(x, y) = static_cast<uint8_t>(rows[y][x] - '0'), lip.At(x, y) = 200;
  KFM_DropOpenDarkPixels(&g.rec, &lip.rec, 5);
  EXPECT_EQ(g.At(3, 1), 0);
  EXPECT_EQ(g.At(3, 2), 0);
  EXPECT_EQ(g.At(3, 3), 0);
  EXPECT_EQ(g.At(2, 4), 200);
  EXPECT_EQ(g.At(4, 2), 9) << "bright pixels stay";
}

TEST(LipGlossDarkPixels, SameAsTheWalkOnRandomMasks) {
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const int32_t sizes[][2] = {{1, 1}, {2, 5}, {5, 2}, {3, 3}, {17, 9}, {40, 31}, {64, 64}};
  for (const auto& size : sizes)
    for (int32_t mean : {0, 1, 2, 4, 30}) {
      const int32_t w = size[0], h = size[1];
      Mask a(w, h, w + 3), b(w, h, w + 3), lip(w, h, w + 3);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t r = next() % 16;
          const uint8_t v = r < 7    ? 1
                            : r < 10 ? 0
                            : r < 13 ? static_cast<uint8_t>(2 + next() % 3)
                                     : static_cast<uint8_t>(30 + next() % 50);
          a.At(x, y) = b.At(x, y) = v;
          lip.At(x, y) = static_cast<uint8_t>(100 + next() % 100);
        }
      KFM_DropOpenDarkPixels(&a.rec, &lip.rec, mean);
      WalkingReference(&b, lip, mean);
      ASSERT_EQ(a.bytes, b.bytes) << w << " x " << h << ", mean " << mean;
    }
}

}  // namespace
