#include "engine/skin/pyramid/EdgeSmooth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// A plane of w x h active samples with margins m, filled (margins included) from f(x, y) in active
// coordinates.
struct TestPlane {
  std::vector<uint8_t> buf;
  KFS_Plane p{};
  TestPlane(int32_t w, int32_t h, int32_t m, int32_t format,
            const std::function<int32_t(int32_t, int32_t)>& f) {
    p.format = format, p.width = w + 2 * m, p.height = h + 2 * m, p.pitch = p.width;
    p.marginLeft = p.marginTop = p.marginRight = p.marginBottom = m;
    p.fullWidth = w, p.fullHeight = h;
    buf.resize(static_cast<size_t>(p.pitch) * p.height);
    p.data = buf.data();
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x) buf[y * p.pitch + x] = static_cast<uint8_t>(f(x - m, y - m));
  }
  int32_t At(int32_t x, int32_t y) const {
    const uint8_t v = buf[(y + p.marginTop) * p.pitch + x + p.marginLeft];
    return p.format == KFS_PLANE_S8 ? static_cast<int8_t>(v) : v;
  }
};

// A map of constant strength covering the plane at scale 1.
struct TestMap {
  std::vector<uint8_t> buf;
  KFS_SmoothWeights w{};
  TestMap(int32_t planeW, int32_t planeH, int32_t value) {
    w.left = w.top = w.right = w.bottom = 4;
    w.width = planeW + 8, w.height = planeH + 8, w.pitch = w.width;
    w.scaleX = w.scaleY = 1;
    buf.assign(static_cast<size_t>(w.pitch) * w.height, static_cast<uint8_t>(value));
    w.pixels = buf.data();
  }
};

KFS_SmoothParams Params(int32_t keep, int32_t flags, int32_t kind = 0, int32_t level = 0,
                        const KFS_Plane* coarse = nullptr) {
  KFS_SmoothParams p{};
  p.keep = keep, p.flags = flags, p.planeKind = kind, p.level = level, p.coarse = coarse;
  return p;
}

int32_t Noise(int32_t x, int32_t y, int32_t amplitude) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
  return static_cast<int32_t>(h % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
}

TEST(EdgeSmooth, WeightTable) {
  uint8_t t[64];
  KFS_NlmWeightTable(t);
  const uint8_t head[25] = {16, 15, 14, 13, 12, 12, 11, 10, 10, 9, 9, 8, 8,
                            7,  7,  6,  6,  6,  5,  5,  5,  4,  4, 4, 4};
  for (int32_t k = 0; k < 25; ++k) EXPECT_EQ(head[k], t[k]) << k;
  for (int32_t k = 25; k < 64; ++k) EXPECT_EQ(k < 30 ? 3 : k < 38 ? 2 : k < 56 ? 1 : 0, t[k]) << k;
}

TEST(EdgeSmooth, EntryRulesLeaveThePlaneAlone) {
  auto f = [](int32_t x, int32_t y) { return 100 + Noise(x, y, 10); };
  TestPlane in(32, 32, 8, KFS_PLANE_U8, f), out(32, 32, 8, KFS_PLANE_U8, [](int32_t, int32_t) { return 0; });
  TestMap map(32, 32, 255);
  struct Case {
    int32_t keep, flags, rc;
  } cases[] = {{256, 0x14, 0}, {0, 0, 0}, {0, 0x04, -800}};
  for (const Case& c : cases) {
    const KFS_SmoothParams p = Params(c.keep, c.flags);
    EXPECT_EQ(c.rc, KFS_EdgeSmooth(nullptr, &in.p, &map.w, &p, &out.p));
    for (uint8_t v : out.buf) ASSERT_EQ(0, v);  // not even the copy
  }
  // A zero map leaves the plane as copied; margins under 8 are refused.
  TestMap zero(32, 32, 0);
  const KFS_SmoothParams p = Params(0, 0x14);
  EXPECT_EQ(0, KFS_EdgeSmooth(nullptr, &in.p, &zero.w, &p, &out.p));
  for (int32_t y = -8; y < 40; ++y)
    for (int32_t x = -8; x < 40; ++x) ASSERT_EQ(in.At(x, y), out.At(x, y));
  TestPlane thin(32, 32, 4, KFS_PLANE_U8, f);
  EXPECT_EQ(-701, KFS_EdgeSmooth(nullptr, &thin.p, &map.w, &p, &thin.p));
}

TEST(EdgeSmooth, SmoothsNoiseAndKeepsTheEdge) {
  // Left half 80, right half 170, both with mild noise; in place, as the effects call it, with the
  // strength a fully set skin mask gives at the default softening level.
  auto f = [](int32_t x, int32_t y) { return (x < 32 ? 80 : 170) + Noise(x, y, 6); };
  for (int32_t flags : {0x10, 0x14, 0x13, 0x19}) {
    TestPlane pl(64, 48, 16, KFS_PLANE_U8, f);
    TestMap map(64, 48, 63);
    const KFS_SmoothParams p = Params(0, flags, 0, 1);
    ASSERT_EQ(0, KFS_EdgeSmooth(nullptr, &pl.p, &map.w, &p, &pl.p)) << flags;
    int64_t before = 0, after = 0;
    for (int32_t y = 4; y < 44; ++y)
      for (int32_t x = 4; x < 60; ++x) {
        if (x >= 28 && x < 36) continue;
        const int32_t mean = x < 32 ? 80 : 170;
        before += std::abs(f(x, y) - mean), after += std::abs(pl.At(x, y) - mean);
      }
    EXPECT_LT(after * 2, before) << flags;  // noise at least halved
    for (int32_t y = 0; y < 48; ++y) {
      EXPECT_LT(pl.At(29, y), 100) << flags;  // the edge stays sharp
      EXPECT_GT(pl.At(34, y), 150) << flags;
    }
  }
}

TEST(EdgeSmooth, FarCandidatesNeverContribute) {
  // Strong noise: every shifted block lies far beyond index 64, so each block keeps only itself.
  auto f = [](int32_t x, int32_t y) { return 128 + Noise(x, y, 100); };
  TestPlane pl(32, 32, 8, KFS_PLANE_U8, f);
  TestMap map(32, 32, 255);
  const KFS_SmoothParams p = Params(0, 0x14);
  ASSERT_EQ(0, KFS_EdgeSmooth(nullptr, &pl.p, &map.w, &p, &pl.p));
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(f(x, y), pl.At(x, y));
}

TEST(EdgeSmooth, FlatBlocks) {
  // Equal samples are flat for any positive threshold and stay equal without a coarse plane.
  TestPlane flat(32, 32, 8, KFS_PLANE_U8, [](int32_t, int32_t) { return 77; });
  TestMap map(32, 32, 1);
  const KFS_SmoothParams p = Params(0, 0x19, 0, 1);
  ASSERT_EQ(0, KFS_EdgeSmooth(nullptr, &flat.p, &map.w, &p, &flat.p));
  for (uint8_t v : flat.buf) ASSERT_EQ(77, v);
  // With a coarse plane, an unsigned flat block becomes the coarse level upsampled; a signed one stays.
  TestPlane coarse(16, 16, 4, KFS_PLANE_U8, [](int32_t, int32_t) { return 90; });
  TestPlane grey(32, 32, 8, KFS_PLANE_U8, [](int32_t x, int32_t y) { return 80 + ((x + y) & 1); });
  const KFS_SmoothParams q = Params(0, 0x19, 0, 1, &coarse.p);
  TestMap full(32, 32, 255);
  ASSERT_EQ(0, KFS_EdgeSmooth(nullptr, &grey.p, &full.w, &q, &grey.p));
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(90, grey.At(x, y)) << x << "," << y;
  auto band = [](int32_t x, int32_t y) { return ((x + y) & 1) - 1; };
  TestPlane sb(32, 32, 8, KFS_PLANE_S8, band);
  ASSERT_EQ(0, KFS_EdgeSmooth(nullptr, &sb.p, &full.w, &q, &sb.p));
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(band(x, y), sb.At(x, y));
}

TEST(EdgeSmooth, SignedBandsAreSmoothedWithTheirSign) {
  auto f = [](int32_t x, int32_t y) { return -40 + Noise(x, y, 5); };
  TestPlane pl(32, 32, 8, KFS_PLANE_S8, f);
  TestMap map(32, 32, 255);
  const KFS_SmoothParams p = Params(0, 0x10, 1, 1);
  ASSERT_EQ(0, KFS_EdgeSmooth(nullptr, &pl.p, &map.w, &p, &pl.p));
  int64_t before = 0, after = 0;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      before += std::abs(f(x, y) + 40), after += std::abs(pl.At(x, y) + 40);
      ASSERT_LT(pl.At(x, y), -30);
    }
  EXPECT_LT(after * 2, before);
}

}  // namespace

TEST(EdgeSmooth, KernelsGiveThePlainPlane) {
  // Odd-sized levels (rows and columns end in part blocks; the small one is all border blocks) with
  // noise, an edge, a flat patch and a map of mixed strengths with gaps, and full-range noise (sums,
  // quotients and clamps at their extremes): every kernel must give exactly the plane of the plain
  // kernel.
  auto f = [](int32_t x, int32_t y) {
    if (x > 200 && y > 150) return 90;
    return (x < 120 ? 70 : 160) + y / 4 + Noise(x, y, 9);
  };
  auto band = [](int32_t x, int32_t y) { return Noise(x, y, 12) + (x < 150 ? -20 : 20); };
  auto full = [](int32_t x, int32_t y) {
    return std::clamp(((x / 24 + y / 20) % 2 ? 250 : 5) + Noise(x, y, 8), 0, 255);
  };
  auto fullBand = [](int32_t x, int32_t y) {
    return std::clamp(((x / 24 + y / 20) % 2 ? 124 : -124) + Noise(x, y, 8), -128, 127);
  };
  struct Case {
    int32_t format, flags, kind, level, keep;
    bool withCoarse, inPlace, fullRange;
  } cases[] = {
      {KFS_PLANE_U8, 0x10, 0, 0, 0, false, true, false},    // radius 3, 8 x 8 blocks
      {KFS_PLANE_U8, 0x14, 0, 1, 100, false, true, false},  // extension steps
      {KFS_PLANE_U8, 0x14, 0, 2, 0, false, true, false},    // 4 x 4 blocks
      {KFS_PLANE_U8, 0x12, 1, 3, 40, false, false, false},  // radius 1, another output plane
      {KFS_PLANE_U8, 0x19, 0, 1, 0, true, true, false},     // flat blocks from the coarse level
      {KFS_PLANE_U8, 0x15, 0, 2, 0, true, true, false},     // flat test, then matching
      {KFS_PLANE_S8, 0x14, 1, 0, 0, false, true, false},    // signed band level
      {KFS_PLANE_S8, 0x11, 0, 2, 60, false, true, false},
      {KFS_PLANE_S8, 0x1C, 1, 1, 0, false, true, false},  // radius 0 with extension
      {KFS_PLANE_U8, 0x10, 0, 0, 0, false, true, true},
      {KFS_PLANE_U8, 0x14, 1, 2, 300, false, true, true},  // a keep over 256 (the mix overshoots)
      {KFS_PLANE_S8, 0x10, 0, 0, 0, false, true, true},
      {KFS_PLANE_S8, 0x14, 0, 2, -50, false, false, true},
  };
  const int32_t kernels[] = {KFS_SMOOTH_KERNEL_PLAIN, KFS_SMOOTH_KERNEL_SSE2, KFS_SMOOTH_KERNEL_AVX2};
  const int32_t sizes[][2] = {{301, 237}, {13, 9}};
  for (const auto& size : sizes) {
    const int32_t kW = size[0], kH = size[1];
    TestMap map(kW, kH, 0);
    for (int32_t y = 0; y < map.w.height; ++y)
      for (int32_t x = 0; x < map.w.width; ++x)
        map.buf[y * map.w.pitch + x] = static_cast<uint8_t>((x / 7 + y / 5) % 5 * 60 + (x + y) % 3);
    TestPlane coarse((kW + 1) / 2, (kH + 1) / 2, 8, KFS_PLANE_U8,
                     [](int32_t x, int32_t y) { return 80 + (x + y) % 9; });
    for (const Case& c : cases) {
      const KFS_SmoothParams p = Params(c.keep, c.flags, c.kind, c.level, c.withCoarse ? &coarse.p : nullptr);
      const std::function<int32_t(int32_t, int32_t)> fill =
          c.format == KFS_PLANE_S8 ? (c.fullRange ? fullBand : band) : (c.fullRange ? full : f);
      auto run = [&]() {
        TestPlane in(kW, kH, 16, c.format, fill);
        TestPlane out(kW, kH, 12, c.format, [](int32_t, int32_t) { return 0; });
        KFS_Plane* target = c.inPlace ? &in.p : &out.p;
        EXPECT_EQ(0, KFS_EdgeSmooth(nullptr, &in.p, &map.w, &p, target));
        return c.inPlace ? in.buf : out.buf;
      };
      ASSERT_TRUE(KFS_SmoothSelectKernel(KFS_SMOOTH_KERNEL_PLAIN));
      const std::vector<uint8_t> plain = run();
      if (c.inPlace) {
        const TestPlane original(kW, kH, 16, c.format, fill);
        ASSERT_NE(original.buf, plain) << kW << " flags " << c.flags;  // the case smooths something
      }
      for (int32_t kernel : kernels) {
        if (!KFS_SmoothSelectKernel(kernel)) continue;  // a kernel this processor lacks
        EXPECT_EQ(plain, run()) << kW << " x " << kH << " flags " << c.flags << " level " << c.level
                                << " full range " << c.fullRange << " kernel " << kernel;
      }
    }
  }
  EXPECT_FALSE(KFS_SmoothSelectKernel(7));
  // The widest kernel again for what follows.
  for (const int32_t kernel : {KFS_SMOOTH_KERNEL_AVX2, KFS_SMOOTH_KERNEL_SSE2, KFS_SMOOTH_KERNEL_PLAIN})
    if (KFS_SmoothSelectKernel(kernel)) break;
}
