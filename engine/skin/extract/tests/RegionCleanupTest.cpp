#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/skin/extract/RegionCleanup.h"

namespace {

struct Plane {
  Dermisk_Plane* p;
  Plane(int32_t w, int32_t h, int32_t bits = 8) : p(Dermisk_CreatePlane(nullptr, w, h, bits, 1)) {}
  ~Plane() { Dermisk_FreePlane(nullptr, &p); }
  uint8_t& at(int32_t x, int32_t y) { return p->rows[y][x]; }
  int32_t& at32(int32_t x, int32_t y) { return reinterpret_cast<int32_t*>(p->rows[y])[x]; }
  void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t v) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) at(x, y) = v;
  }
  int32_t count(uint8_t v) const {
    int32_t n = 0;
    for (int32_t y = 0; y < p->height; ++y)
      for (int32_t x = 0; x < p->width; ++x) n += p->rows[y][x] == v;
    return n;
  }
};

// Flood-fill reference: 8-connected components of the non-background pixels off the first row and
// column, numbered in the raster order of their first pixel.
std::vector<Dermisk_Component> Reference(const std::vector<int32_t>& v, int32_t w, int32_t h, int32_t k,
                                         std::vector<int32_t>& label) {
  label.assign(static_cast<size_t>(w) * h, 0);
  std::vector<Dermisk_Component> out;
  std::vector<int32_t> stack;
  for (int32_t y = 1; y < h; ++y)
    for (int32_t x = 1; x < w; ++x) {
      if (v[y * w + x] == k || label[y * w + x] != 0) continue;
      Dermisk_Component c{static_cast<int32_t>(out.size()) + 1, x, y, x, y, 0, 0, 0};
      int64_t sx = 0, sy = 0;
      stack = {y * w + x};
      label[y * w + x] = c.label;
      while (!stack.empty()) {
        const int32_t i = stack.back();
        stack.pop_back();
        const int32_t px = i % w, py = i / w;
        ++c.count, sx += px, sy += py;
        c.minX = std::min(c.minX, px), c.maxX = std::max(c.maxX, px);
        c.minY = std::min(c.minY, py), c.maxY = std::max(c.maxY, py);
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t qx = px + dx, qy = py + dy;
            if (qx < 1 || qy < 1 || qx >= w || qy >= h) continue;
            const int32_t j = qy * w + qx;
            if (v[j] == k || label[j] != 0) continue;
            label[j] = c.label;
            stack.push_back(j);
          }
      }
      c.centroidX = static_cast<int32_t>(sx / c.count), c.centroidY = static_cast<int32_t>(sy / c.count);
      out.push_back(c);
    }
  return out;
}

TEST(DermiskLabelling, MatchesAFloodFillOnRandomMasks) {
  std::mt19937 rng(99);
  for (int32_t trial = 0; trial < 60; ++trial) {
    const int32_t w = 2 + static_cast<int32_t>(rng() % 40), h = 2 + static_cast<int32_t>(rng() % 40);
    const int32_t k = trial % 2 == 0 ? 0 : 255;
    const uint32_t density = 2 + rng() % 5;
    Plane in(w, h, 32), labels(w, h, 32);
    std::vector<int32_t> v(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) v[y * w + x] = in.at32(x, y) = rng() % density == 0 ? k : 300 - k;
    Dermisk_Component* comps = nullptr;
    const int32_t n = Dermisk_LabelComponents(nullptr, in.p, k, labels.p, &comps);
    std::vector<int32_t> refLabel;
    const auto ref = Reference(v, w, h, k, refLabel);
    ASSERT_EQ(n, static_cast<int32_t>(ref.size())) << trial;
    for (int32_t c = 0; c < n; ++c) {
      EXPECT_EQ(comps[c].label, ref[c].label);
      EXPECT_EQ(comps[c].count, ref[c].count);
      EXPECT_EQ(comps[c].minX, ref[c].minX);
      EXPECT_EQ(comps[c].maxX, ref[c].maxX);
      EXPECT_EQ(comps[c].minY, ref[c].minY);
      EXPECT_EQ(comps[c].maxY, ref[c].maxY);
      EXPECT_EQ(comps[c].centroidX, ref[c].centroidX);
      EXPECT_EQ(comps[c].centroidY, ref[c].centroidY);
    }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        ASSERT_EQ(labels.at32(x, y), refLabel[y * w + x] != 0 ? refLabel[y * w + x] : k);
        ASSERT_EQ(in.at32(x, y), v[y * w + x]);  // first row and column restored
      }
    MemFree(nullptr, comps);
  }
}

TEST(DermiskLabelling, ManySmallRegionsAreAllCounted) {
  // Isolated dots on every second row and column: 99 x 99 components where a limit of W x H / 32
  // (1250) provisional labels would end with no components and stop the cleanup silently.
  Plane in(200, 200, 32), labels(200, 200, 32);
  for (int32_t y = 1; y < 200; y += 2)
    for (int32_t x = 1; x < 199; x += 2) in.at32(x, y) = 255;
  Dermisk_Component* comps = nullptr;
  EXPECT_EQ(Dermisk_LabelComponents(nullptr, in.p, 0, labels.p, &comps), 100 * 99);
  MemFree(nullptr, comps);
  EXPECT_GE(Dermisk_LabelLimit(200, 200), 100 * 100);
  EXPECT_EQ(Dermisk_LabelComponents(nullptr, in.p, 0, nullptr, &comps), DERMISK_ERR_NULL);
}

TEST(DermiskRegions, HolesOffTheBorderAreClosed) {
  Plane m(20, 20, 32);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) m.at32(x, y) = 255;
  m.at32(5, 5) = m.at32(6, 5) = 0;    // a pocket in columns 2 .. W - 3
  m.at32(1, 10) = m.at32(2, 10) = 0;  // one touching column 1
  m.at32(17, 17) = 0;                 // one touching row and column W - 3
  ASSERT_EQ(Dermisk_FillHoles(nullptr, m.p, 0), DERMISK_OK);
  EXPECT_EQ(m.at32(5, 5), 255);
  EXPECT_EQ(m.at32(6, 5), 255);
  EXPECT_EQ(m.at32(1, 10), 0);
  EXPECT_EQ(m.at32(17, 17), 255);
  EXPECT_EQ(Dermisk_FillHoles(nullptr, nullptr, 0), DERMISK_ERR_NULL);
}

TEST(DermiskRegions, ThinRuns) {
  Plane m(30, 20);
  const int32_t rect[4] = {10, 5, 25, 15};  // kind 0: box left 10, top 3, right 25, runs under 4
  m.at(20, 10) = 255;                       // a lone pixel
  m.fill(2, 8, 5, 9, 255);                  // 3 wide left of the box
  m.fill(2, 12, 6, 13, 255);                // 4 wide left of the box
  m.fill(12, 9, 15, 10, 255);               // 3 wide inside the box (kept horizontally...)
  m.fill(12, 10, 15, 11, 255);              // ...two rows so no column run is 1 long
  m.fill(26, 0, 30, 1, 255);                // 4 wide reaching the row's end
  ASSERT_EQ(Dermisk_PruneThinRuns(m.p, rect, DERMISK_OUTLINE_NONE, nullptr, m.p), DERMISK_OK);
  EXPECT_EQ(m.at(20, 10), 0);
  EXPECT_EQ(m.at(3, 8), 0);
  EXPECT_EQ(m.at(3, 12), 0);  // kept by the rows, then a column run of 1 below the first pass
  EXPECT_EQ(m.at(13, 9), 255);
  EXPECT_EQ(m.at(13, 10), 255);
  EXPECT_EQ(Dermisk_PruneThinRuns(m.p, rect, DERMISK_OUTLINE_16, nullptr, m.p), -3);
  Plane other(31, 20);
  EXPECT_EQ(Dermisk_PruneThinRuns(m.p, rect, DERMISK_OUTLINE_NONE, nullptr, other.p), -3);
  // Left of the box a 4 x 4 block survives both passes; 3 wide or 2 high it does not.
  Plane k(30, 20);
  k.fill(2, 12, 6, 16, 255);
  k.fill(2, 3, 5, 7, 255);
  k.fill(20, 3, 24, 5, 255);  // 2 high inside the box's columns stays
  ASSERT_EQ(Dermisk_PruneThinRuns(k.p, rect, DERMISK_OUTLINE_NONE, nullptr, k.p), DERMISK_OK);
  EXPECT_EQ(k.count(255), 16 + 8);
  EXPECT_EQ(k.at(3, 4), 0);
}

// Main face region with extra blobs, labelled and filtered.
struct Scene {
  Plane m{80, 100};
  Dermisk_FaceRegion face{20, 20, 60, 60, 0, 0, nullptr};
  Scene() {
    m.fill(22, 22, 58, 58, 255);  // the face
  }
};

TEST(DermiskRegions, FilterKeepsTheNeckAndDropsStrayRegions) {
  for (int32_t mode : {DERMISK_FILTER_ONE_SHOT, DERMISK_FILTER_TRACKED}) {
    Scene s;
    s.m.fill(32, 60, 48, 75, 255);  // neck, 2 rows below the face region
    s.m.fill(65, 30, 75, 45, 255);  // a stray region to the side
    ASSERT_EQ(Dermisk_FilterRegions(nullptr, s.m.p, mode, DERMISK_OUTLINE_NONE, &s.face), DERMISK_OK);
    EXPECT_EQ(s.m.at(40, 70), 255) << mode;
    EXPECT_EQ(s.m.at(40, 40), 255) << mode;
    EXPECT_EQ(s.m.at(70, 40), 0) << mode;
  }
}

TEST(DermiskRegions, InnerPatchesOnlyWhenTracked) {
  for (int32_t mode : {DERMISK_FILTER_ONE_SHOT, DERMISK_FILTER_TRACKED}) {
    Scene s;
    s.m.fill(36, 36, 44, 44, 0);    // a ring...
    s.m.fill(38, 38, 42, 43, 255);  // ...around a patch of 20 inside the main region (rule C)
    ASSERT_EQ(Dermisk_FilterRegions(nullptr, s.m.p, mode, DERMISK_OUTLINE_NONE, &s.face), DERMISK_OK);
    EXPECT_EQ(s.m.at(40, 40), mode == DERMISK_FILTER_TRACKED ? 255 : 0) << mode;
  }
}

TEST(DermiskRegions, SmallPieceInsideTheOutlineBoxOnlyByTheOutlineRule) {
  std::vector<int32_t> pts(32);
  for (int32_t i = 0; i < 16; ++i) pts[2 * i] = 22 + 2 * i, pts[2 * i + 1] = 22 + 2 * i;  // box 22..52
  pts[2 * 12] = 22, pts[2 * 13] = 57, pts[2 * 2 + 1] = 30, pts[2 * 14 + 1] = 40;          // thin-run box
  for (bool outline : {false, true}) {
    Scene s;
    s.m.fill(22, 22, 58, 40, 255);
    s.m.fill(22, 40, 58, 58, 0);
    s.m.fill(30, 46, 35, 49, 255);  // 15 pixels, below but more than a tenth of the face away
    s.face.pointCount = outline ? 16 : 0;
    s.face.points = outline ? pts.data() : nullptr;
    const int32_t kind = outline ? DERMISK_OUTLINE_16 : DERMISK_OUTLINE_NONE;
    ASSERT_EQ(Dermisk_FilterRegions(nullptr, s.m.p, DERMISK_FILTER_ONE_SHOT, kind, &s.face), DERMISK_OK);
    EXPECT_EQ(s.m.at(32, 47), outline ? 255 : 0) << outline;
  }
}

TEST(DermiskRegions, QuarterTurnedFaceKeepsItsNeckToTheSide) {
  // Roll 90: the chin points to +x, so the neck lies right of the face in the crop.
  Scene s;
  s.face.roll = 90;
  s.m.fill(60, 32, 72, 48, 255);  // neck region to the right
  s.m.fill(28, 62, 52, 72, 255);  // a region below, which is beside the face upright
  ASSERT_EQ(Dermisk_FilterRegions(nullptr, s.m.p, DERMISK_FILTER_ONE_SHOT, DERMISK_OUTLINE_NONE, &s.face),
            DERMISK_OK);
  EXPECT_EQ(s.m.at(65, 40), 255);
  EXPECT_EQ(s.m.at(40, 66), 0);
  int32_t box[4] = {10, 20, 30, 40}, pt[2] = {10, 20};
  Dermisk_ToUprightFrame(90, 80, 100, box, pt);
  EXPECT_EQ(pt[0], 79);
  EXPECT_EQ(pt[1], 10);
  EXPECT_EQ(box[0], 59);
  EXPECT_EQ(box[2], 79);
}

TEST(DermiskRegions, BorderPixelsWithoutAnInnerNeighbourAreCleared) {
  Scene s;
  s.m.fill(0, 30, 22, 31, 255);  // a spur reaching column 0 from the face
  s.m.fill(0, 31, 1, 33, 255);   // with a column-0 stub
  ASSERT_EQ(Dermisk_FilterRegions(nullptr, s.m.p, DERMISK_FILTER_ONE_SHOT, DERMISK_OUTLINE_NONE, &s.face),
            DERMISK_OK);
  EXPECT_EQ(s.m.at(0, 32), 0);
  EXPECT_EQ(Dermisk_FilterRegions(nullptr, nullptr, 1, 0, &s.face), DERMISK_ERR_NULL);
}

}  // namespace
