/*
 * Checks the blend tables against exact integer results, then the layer merge built on 8-bit
 * colour and alpha planes. The fixture holds a table reference around each test, because the
 * tables are shared and counted. The merge tests fill small images with constant bytes, so one
 * sampled byte can be compared with a value worked out by hand.
 */
#include "app/skinmask/BlendTables.h"

#include <gtest/gtest.h>

#include "app/skinmask/BrushImage.h"

namespace {

class BlendTablesTest : public ::testing::Test {
 protected:
  // ASSERT rather than EXPECT, so that a test body does not run when the tables are missing.
  void SetUp() override { ASSERT_TRUE(VelBrushInitTables(nullptr)); }
  void TearDown() override { VelBrushReleaseTables(); }
};

TEST_F(BlendTablesTest, QuotedValues) {
  struct Case {
    const char* what;
    int32_t a, b, got, want;
  };
  // Products are rounded: 128 x 128 gives (16384 + 127) / 255 = 64. The inverse product uses 255 -
  // a, so 55 and 200 give (200 x 200 + 127) / 255 = 157. Quotients are scaled by 256, so 97 / 97
  // is 256 and 255 / 1 is 65280, while a divisor of 0 yields 0.
  const Case cases[] = {
      {"mul 255 x b = b", 255, 77, BlendMul(255, 77), 77},
      {"mul a x 0 = 0", 200, 0, BlendMul(200, 0), 0},
      {"mul rounds", 128, 128, BlendMul(128, 128), (128 * 128 + 127) / 255},
      {"invmul", 55, 200, BlendInvMul(55, 200), (200 * 200 + 127) / 255},
      {"invmul a x 0 = 0", 9, 0, BlendInvMul(9, 0), 0},
      {"screen 0 b = b", 0, 99, BlendScreen(0, 99), 99},
      {"screen 255 b = 255", 255, 3, BlendScreen(255, 3), 255},
      {"screen a 0 = a", 140, 0, BlendScreen(140, 0), 140},
      {"div a 0 = 0", 40, 0, BlendDiv(40, 0), 0},
      {"div 255 1", 255, 1, BlendDiv(255, 1), 65280},
      {"div s s = 256", 97, 97, BlendDiv(97, 97), 256},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(BlendTablesTest, RangesHoldForEveryPair) {
  // Walks all 65536 pairs. The ASSERT forms stop at the first bad pair instead of reporting
  // thousands.
  for (int32_t a = 0; a < 256; ++a)
    for (int32_t b = 0; b < 256; ++b) {
      ASSERT_LE(BlendScreen(a, b), 255);
      // Screening never darkens: the result is at least the larger of the two inputs.
      ASSERT_GE(BlendScreen(a, b), std::max(a, b == 0 ? a : b)) << a << " " << b;
      // Both grow with their second index, so the largest sum is at 255, 255.
      ASSERT_LE(BlendInvMul(a, b) + BlendMul(a, 255), 255) << a << " " << b;
    }
}

TEST_F(BlendTablesTest, ReferenceCountedAcrossUsers) {
  // Already counts the fixture's reference, so the inner release cannot bring the count to zero.
  const int32_t before = VelBrushTablesRefCount();
  ASSERT_TRUE(VelBrushInitTables(nullptr));
  EXPECT_EQ(VelBrushTablesRefCount(), before + 1);
  VelBrushReleaseTables();
  EXPECT_EQ(VelBrushTablesRefCount(), before);
  EXPECT_EQ(BlendDiv(255, 1), 65280);  // still alive for the fixture's reference
}

// A colour and an alpha image of the same size, each filled with one byte value and freed together
// at the end of scope.
struct Planes {
  CodecImage* color;
  CodecImage* alpha;
  Planes(int32_t w, int32_t h, uint8_t c, uint8_t a)
      : color(BrushAllocImage(nullptr, kBrushColorFormat, w, h)),
        alpha(BrushAllocImage(nullptr, kBrushAlphaFormat, w, h)) {
    // Pitch times height covers the row padding as well as the pixels.
    CodecMemSet(color->plane[0], c, color->pitch[0] * h);
    CodecMemSet(alpha->plane[0], a, alpha->pitch[0] * h);
  }
  ~Planes() {
    BrushFreeImage(nullptr, color);
    BrushFreeImage(nullptr, alpha);
  }
};

TEST_F(BlendTablesTest, LayerMergeKernels) {
  const CodecRect r{0, 0, 2, 1};
  struct Case {
    const char* what;
    bool dstAlpha, srcAlpha;
    int32_t opacity;
    uint8_t d, da, s, sa;
    uint8_t wantD, wantDa;
  };
  // Worked values: over full alpha, a source alpha of 128 gives weight 128 x 256 / 255 = 128, so
  // 200 x 128 >> 8 = 100 over a colour of 0. At opacity 128 a full source alpha becomes 128; over
  // a transparent pixel that is the new alpha, and the colour is the source's 250.
  const Case cases[] = {
      {"opaque copy", false, false, 255, 10, 0, 200, 0, 200, 0},
      {"opaque copy sets alpha", true, false, 255, 10, 7, 200, 0, 200, 255},
      // Over a transparent pixel: n = s, weight 256, the colour exactly the source's.
      {"opaque over transparent", true, true, 255, 10, 0, 200, 90, 200, 90},
      {"opaque over full alpha", true, true, 255, 0, 255, 200, 128, static_cast<uint8_t>((200 * 128) >> 8),
       255},
      {"opaque without dst alpha", false, true, 255, 100, 0, 200, 255, 200, 0},
      {"half without dst alpha", false, true, 128, 0, 0, 255, 255, BlendMul(128, 255), 0},
      {"half no alphas", false, false, 128, 0, 0, 255, 0, static_cast<uint8_t>(BlendMul(128, 255)), 0},
      {"half alpha over alpha", true, true, 128, 50, 0, 250, 255, 250, 128},
  };
  for (const Case& c : cases) {
    // New planes for every case, since the merge writes into its destination.
    Planes dst(2, 1, c.d, c.da), src(2, 1, c.s, c.sa);
    EXPECT_EQ(VelBrushBlendLayer(dst.color, c.dstAlpha ? dst.alpha : nullptr, src.color,
                                 c.srcAlpha ? src.alpha : nullptr, c.opacity, r, r),
              1)
        << c.what;
    EXPECT_EQ(dst.color->plane[0][3], c.wantD) << c.what;
    // Without a destination alpha the plane was not passed in, and the case's last number is just
    // a filler.
    if (c.dstAlpha) {
      EXPECT_EQ(dst.alpha->plane[0][1], c.wantDa) << c.what;
    }
  }
}

TEST_F(BlendTablesTest, LayerMergeRefusesAreasOutsideEitherImage) {
  Planes dst(4, 4, 1, 1), src(2, 2, 9, 9);
  // The area fits the 4 x 4 destination but not the 2 x 2 source. The next call is the reverse:
  // the source area fits, while {3, 3, 5, 5} passes the destination's edge at 4.
  EXPECT_EQ(VelBrushBlendLayer(dst.color, dst.alpha, src.color, src.alpha, 255, CodecRect{0, 0, 4, 4},
                               CodecRect{0, 0, 4, 4}),
            0);
  EXPECT_EQ(VelBrushBlendLayer(dst.color, dst.alpha, src.color, src.alpha, 255, CodecRect{3, 3, 5, 5},
                               CodecRect{0, 0, 2, 2}),
            0);
  // The first refused area covers this pixel, so a partial copy before the refusal would show as
  // 9.
  EXPECT_EQ(dst.color->plane[0][0], 1);
  // Opacity 0 runs and changes nothing.
  EXPECT_EQ(VelBrushBlendLayer(dst.color, dst.alpha, src.color, src.alpha, 0, CodecRect{0, 0, 2, 2},
                               CodecRect{0, 0, 2, 2}),
            1);
  EXPECT_EQ(dst.color->plane[0][0], 1);
}

}  // namespace
