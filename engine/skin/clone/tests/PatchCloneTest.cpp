/*
 * Checks the solver against hand-worked and floating-point solutions, then the cloning library
 * through whole scenes. CloneScene holds a target, a source and a mask of equal size; a test draws
 * blobs into the mask and calls Run, which takes a context from creation to release and clones
 * into the target in place. The source is the target made brighter, so a correct clone gives the
 * target back and no reference image is needed.
 */
#include "engine/skin/clone/PatchClone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/skin/SkinMask.h"
#include "engine/skin/clone/PatchSolver.h"
#include "engine/skin/tests/SkinTestUtil.h"

namespace {

// The row gives (100 + 200) / 2 = 150 and the column (10 + 30) / 2 = 20, averaging 85. The full
// equation gives 340 / 4 = 85 too, so further iterations may move the result by one level at most.
TEST(PatchSolver, SinglePixelStartsFromLineSolutions) {
  // 3 x 3 plane: target frame, one inside pixel holding source 0.
  for (int32_t n : {0, 1, 2, 5}) {
    uint8_t plane[9] = {0, 10, 0, 100, 0, 200, 0, 30, 0};
    uint8_t m = 128;
    KFS_SkinMask mask{&m, 1, 1, 1, {0, 0, 1, 1}};
    Patchwell_RunStructure runs;
    ASSERT_EQ(Patchwell_BuildRuns(nullptr, &runs, &mask), 0);
    ASSERT_EQ(Patchwell_Solve(nullptr, plane, 3, &runs, n), 0);
    // Fewer than two iterations skip the refinement loop, so the starting value can be tested
    // exactly.
    if (n < 2) {
      EXPECT_EQ(plane[4], 85) << n;  // (((40 * 1024 + 2047) >> 11) + ((300 * 1024 + 2047) >> 11) + 1) >> 1
    } else {
      EXPECT_NEAR(plane[4], 85, 1) << n;
    }
    Patchwell_FreeRuns(nullptr, &runs);
  }
  // One above the highest inside value, 192, so the mask counts as empty and there are no runs to
  // free.
  uint8_t outside = 193;
  KFS_SkinMask mask{&outside, 1, 1, 1, {0, 0, 1, 1}};
  Patchwell_RunStructure runs;
  EXPECT_EQ(Patchwell_BuildRuns(nullptr, &runs, &mask), KFS_ERR_EMPTY_CLONE);
}

// Poisson reference: Gauss-Seidel in double precision on the same equation.
TEST(PatchSolver, AgreesWithAFloatingPointSolution) {
  // The plane is one pixel larger than the mask on each side, as the solver requires.
  const int32_t w = 12, h = 9, pw = w + 2, ph = h + 2;
  std::vector<uint8_t> plane(pw * ph);
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x)
      plane[y * pw + x] = static_cast<uint8_t>(60 + 7 * x + 5 * y + ((x * y) % 11));
  std::vector<uint8_t> mpx(w * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The ellipse touches the mask's left and right edges at row 4, which also exercises
      // neighbours that lie beyond the mask.
      const double dx = (x - 5.5) / 5.5, dy = (y - 4.0) / 4.0;
      mpx[y * w + x] = dx * dx + dy * dy <= 1.0 ? 128 : 0;
    }
  std::vector<double> f(pw * ph);
  // Pixels outside the mask keep these values throughout and act as the fixed border.
  for (size_t i = 0; i < f.size(); ++i) f[i] = plane[i];
  for (int32_t it = 0; it < 4000; ++it)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        if (!mpx[y * w + x]) continue;
        const int32_t p = (y + 1) * pw + x + 1;
        const int32_t nb[4] = {p - 1, p + 1, p - pw, p + pw};
        const int32_t mx[4] = {x - 1, x + 1, x, x}, my[4] = {y, y, y - 1, y + 1};
        double s = 0;
        for (int32_t k = 0; k < 4; ++k) {
          const bool in = mx[k] >= 0 && my[k] >= 0 && mx[k] < w && my[k] < h && mpx[my[k] * w + mx[k]];
          // The same rule as the solver's right-hand side: source difference plus current estimate
          // inside, plain value outside.
          s += in ? plane[p] - plane[nb[k]] + f[nb[k]] : plane[nb[k]];
        }
        f[p] = s / 4;
      }
  KFS_SkinMask mask{mpx.data(), w, w, h, {0, 0, w, h}};
  Patchwell_RunStructure runs;
  ASSERT_EQ(Patchwell_BuildRuns(nullptr, &runs, &mask), 0);
  ASSERT_EQ(Patchwell_Solve(nullptr, plane.data(), pw, &runs, w + h), 0);
  Patchwell_FreeRuns(nullptr, &runs);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (!mpx[y * w + x]) continue;
      // The solver drops the fraction when it writes bytes, which alone can cost almost one level.
      EXPECT_NEAR(plane[(y + 1) * pw + x + 1], f[(y + 1) * pw + x + 1], 1.5) << x << "," << y;
    }
}

// A side of 50 stays whole while 51 is halved. The two-level counts fit half the sum of the
// reduced sides: 120 / 3 + 10 = 50 gives 25. In mode 0 the count is the full sum, 30 + 40 = 70,
// and mode 7 is unknown.
TEST(PatchClone, LevelFactors) {
  struct {
    int32_t w, h, mode, fx, fy, it;
  } cases[] = {{50, 50, 1, 1, 1, 50},
               {51, 20, 1, 2, 1, 22},
               {120, 10, 1, 3, 1, 25},
               {30, 40, 0, 1, 1, 70},
               {30, 40, 7, -1, -1, -1}};
  for (auto c : cases) {
    int32_t fx, fy, it;
    Patchwell_LevelFactors(c.w, c.h, c.mode, &fx, &fy, &it);
    EXPECT_EQ(fx, c.fx);
    EXPECT_EQ(fy, c.fy);
    EXPECT_EQ(it, c.it);
  }
}

// Target: a smooth ramp; source: the same ramp brighter by 40. Cloning keeps the source's gradients and
// meets the target at the border, so the result is the target again.
struct CloneScene {
  OwnedImage target, source, mask;
  int32_t w, h;
  CloneScene(uint32_t layout, int32_t w_, int32_t h_)
      : target(layout, w_, h_), source(layout, w_, h_), mask(KFS_LAYOUT_Y8, w_, h_), w(w_), h(h_) {
    // Only the top component gets the extra brightness; the two chroma values are equal in both
    // images. In the 160 x 120 scene it peaks at 40 + 79 + 59 + 40 = 218, so nothing overflows a
    // byte.
    auto ramp = [](int32_t x, int32_t y, int32_t add) {
      return ((40 + x / 2 + y / 2 + add) << 16) | ((110 + x / 8) << 8) | (150 - y / 8);
    };
    target.Fill([&](int32_t x, int32_t y) { return ramp(x, y, 0); });
    source.Fill([&](int32_t x, int32_t y) { return ramp(x, y, 40); });
    for (int32_t y = 0; y < h; ++y)
      std::memset(mask.im.one.data + y * mask.im.one.pitch, 0, static_cast<size_t>(w));
  }
  // Writes 128, which lies within the inside range 65..192, and leaves other pixels alone, so
  // several blobs can be combined. The radii must not be zero.
  void Blob(int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) mask.im.one.data[y * mask.im.one.pitch + x] = 128;
      }
  }
  // Gives -1 if no context could be created, otherwise the code of Patchwell_Process. The target
  // is input and output at once, so repeated runs build on each other.
  int32_t Run(int32_t mode, int32_t px = 0, int32_t py = 0) {
    Patchwell_Context* c = nullptr;
    if (Patchwell_Create(nullptr, mode, &c) != 0) return -1;
    // The library expects its own format code, so a copy of the record is changed and the scene's
    // mask keeps its layout.
    KFS_Image m = mask.im;
    m.format = PATCHWELL_FMT_MASK;
    Patchwell_SetSource(c, &source.im);
    Patchwell_SetMask(c, &m);
    const int32_t rc = Patchwell_Process(c, &target.im, px, py, &target.im, 0, 0);
    Patchwell_Release(c);
    return rc;
  }
};

TEST(PatchClone, SeamlessOnEveryLayout) {
  for (uint32_t layout : {KFS_LAYOUT_I444, KFS_LAYOUT_YUYV, KFS_LAYOUT_NV12, KFS_LAYOUT_I422}) {
    CloneScene s(layout, 160, 120);
    s.Blob(40, 40, 12, 9);    // small: one level
    s.Blob(105, 70, 40, 30);  // wider than 50: two levels
    ASSERT_EQ(s.Run(PATCHWELL_MODE_TWO_LEVELS), 0) << std::hex << layout;
    int32_t worst = 0;
    for (int32_t y = 0; y < 120; ++y)
      for (int32_t x = 0; x < 160; ++x) {
        // The top component is luma; chroma is not compared here.
        const int32_t got = KFS_ImageGetPixel(&s.target.im, x, y) >> 16;
        worst = std::max(worst, std::abs(got - (40 + x / 2 + y / 2)));
      }
    EXPECT_LE(worst, 3) << std::hex << layout;
  }
}

TEST(PatchClone, EmptyMaskAndChecks) {
  CloneScene s(KFS_LAYOUT_YUYV, 32, 16);
  // 32 pixels of two bytes make 64 bytes a row, over 16 rows.
  std::vector<uint8_t> before(s.target.im.one.data, s.target.im.one.data + 64 * 16);
  // No blob was drawn: an empty mask counts as success and must leave the target untouched.
  ASSERT_EQ(s.Run(PATCHWELL_MODE_TWO_LEVELS), 0);
  EXPECT_EQ(std::memcmp(before.data(), s.target.im.one.data, before.size()), 0);

  Patchwell_Context* c = nullptr;
  ASSERT_EQ(Patchwell_Create(nullptr, 1, &c), 0);
  EXPECT_EQ(Patchwell_SetSource(nullptr, &s.source.im), KFS_ERR_NULL_CLONE);
  EXPECT_EQ(Patchwell_Process(c, &s.target.im, 0, 0, &s.target.im, 0, 0), KFS_ERR_NULL_CLONE);  // nothing set
  KFS_Image m = s.mask.im;
  m.format = PATCHWELL_FMT_MASK;
  Patchwell_SetSource(c, &s.source.im);
  Patchwell_SetMask(c, &m);
  EXPECT_EQ(Patchwell_Process(c, nullptr, 0, 0, &s.target.im, 0, 0), KFS_ERR_NULL_CLONE);
  KFS_Image small = s.target.im;
  // Only the record is narrowed to 16, so input and output disagree in width.
  small.width = 16;
  EXPECT_EQ(Patchwell_Process(c, &s.target.im, 0, 0, &small, 0, 0), KFS_ERR_SIZE);
  KFS_Image other = s.target.im;
  // Input and output agree with each other but no longer with the YUYV source.
  other.format = KFS_LAYOUT_UYVY;
  EXPECT_EQ(Patchwell_Process(c, &other, 0, 0, &other, 0, 0), KFS_ERR_LAYOUT);
  KFS_Image mism = m;
  // The mask is now 3 rows high against the source's 16.
  mism.height = 3;
  Patchwell_SetMask(c, &mism);
  EXPECT_EQ(Patchwell_Process(c, &s.target.im, 0, 0, &s.target.im, 0, 0), KFS_ERR_SIZE);
  Patchwell_Release(c);
  Patchwell_Release(nullptr);
}

TEST(PatchClone, PositionAndBorder) {
  // A patch placed at an odd column of a 4:2:2 image lands on the next even one, and one reaching past
  // the output's edge is cut there.
  CloneScene s(KFS_LAYOUT_YUYV, 64, 32);
  s.Blob(8, 8, 4, 4);
  std::vector<uint8_t> before(s.target.im.one.data, s.target.im.one.data + 128 * 32);
  // Only success is checked for the placement over the edge.
  ASSERT_EQ(s.Run(PATCHWELL_MODE_TWO_LEVELS, 59, 27), 0);
  ASSERT_EQ(s.Run(PATCHWELL_MODE_TWO_LEVELS, 21, 3), 0);
  // The blob (columns 4..12 from box column 4) went to column 22 + 4 = 26 onward: column 25 unchanged.
  EXPECT_EQ(s.target.im.one.data[11 * 128 + 2 * 25], before[11 * 128 + 2 * 25]);
}

}  // namespace
