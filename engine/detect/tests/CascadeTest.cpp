/*
 * Tests the rectangle and point cascades from loading through table building to classification,
 * with small hand-written model blocks and the built-in models. Bytes writes the blocks, Gray
 * holds a picture, and MakeIntegral and PointSetup turn it into the planes a cascade reads. A
 * cascade is loaded, bound to its planes, given a scale and then asked about windows; point
 * windows mostly get their factor from a normalising call first. Expected results are worked out
 * by hand, taken from a plain pixel-by-pixel evaluation, or, for the row kernels, taken from the
 * one-window classifier.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/detect/Cascade.h"
#include "engine/detect/ModelArea.h"

namespace {

// --- a small writer for hand-made model blocks ------------------------------------------------

struct Bytes {
  std::vector<uint8_t> b;
  void I32(int32_t v) {
    // Lowest byte first, whatever the machine's own order: 20 is written as 20, 0, 0, 0. The cast
    // to unsigned keeps the shifts defined by bit pattern, so negative thresholds and offsets go
    // out in two's complement.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  void U16(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  // Each coordinate takes one byte, so a rectangle is four bytes and only values from 0 to 255
  // survive.
  void Rect(int x, int y, int w, int h) {
    for (int v : {x, y, w, h}) b.push_back(static_cast<uint8_t>(v));
  }
  // Filling all 48 bins with one value makes a feature's contribution independent of the picture.
  // The cast to 16 unsigned bits keeps negative values: -5 is stored as 0xFFFB.
  void Table(int16_t value) {
    for (int i = 0; i < 48; ++i) U16(static_cast<uint16_t>(value));
  }
  // Sixteen bytes: an unused-looking 0, the stage count, then the window's two sides of 20. The
  // byte offsets used by the damage cases and by the lifted table entry count from here.
  void Header(int32_t stages) {
    I32(0);
    I32(stages);
    I32(20);
    I32(20);
  }
};

// Rectangle model whose stage i has three category-1 features with constant tables value[i].
std::vector<uint8_t> ConstantRectModel(const std::vector<int16_t>& value, int32_t threshold, int32_t q = 0) {
  // Each stage takes 52 bytes of counts and threshold, three features of 16 bytes and three tables
  // of 96, so stage 0's features begin at 16 + 52 = 68. As the tables are constant, a stage scores
  // 3 x value on any window that is not flat.
  Bytes m;
  m.Header(static_cast<int32_t>(value.size()));
  for (int16_t v : value) {
    m.I32(3);
    m.I32(3);
    for (int c = 2; c <= 11; ++c) m.I32(0);
    m.I32(threshold);
    for (int f = 0; f < 3; ++f) {
      // The outer rectangle comes first and its left half second, the layout category 1 expects;
      // the other half is derived from the two.
      m.Rect(2, 2, 8, 8);
      m.Rect(2, 2, 4, 8);
      m.I32(q);
      m.I32(1);
    }
    for (int f = 0; f < 3; ++f) m.Table(v);
  }
  return m.b;
}

// Point model whose stage i has three 2-sample features with constant tables value[i].
std::vector<uint8_t> ConstantPointModel(const std::vector<int16_t>& value, int32_t threshold) {
  // Each stage takes 24 bytes of header, 12 of sample codes, 24 of parameters and 288 of tables.
  // The four counts after the threshold are features with 2, 4, 6 and 8 samples, and they must add
  // up to the feature count written first.
  Bytes m;
  m.Header(static_cast<int32_t>(value.size()));
  for (int16_t v : value) {
    m.I32(3);
    m.I32(threshold);
    m.I32(3);
    m.I32(0);
    m.I32(0);
    m.I32(0);
    for (int f = 0; f < 3; ++f) {
      // A code packs level, row and column as level << 10 | row << 5 | column. Feature 2 gives 2
      // << 5 | 3 = 67, a single pixel at row 2, column 3; its partner below is a 2x2 sample at row
      // 8, column 9.
      m.U16(static_cast<uint32_t>(f << 5 | 3));
      m.U16(static_cast<uint32_t>(1 << 10 | 8 << 5 | 9));
    }
    for (int f = 0; f < 3; ++f) {
      m.I32(0);
      m.I32(1);
    }
    for (int f = 0; f < 3; ++f) m.Table(v);
  }
  return m.b;
}

// --- images -----------------------------------------------------------------------------------

struct Gray {
  int w, h;
  std::vector<uint8_t> p;
  uint8_t at(int x, int y) const { return p[static_cast<size_t>(y) * w + x]; }
};

// A fixed seed gives the same picture on every run, so a failure can be repeated. The pixel is the
// top byte of the generator's word, since the low bits of such a multiply-and-add generator repeat
// with short periods.
Gray Noise(int w, int h, uint32_t seed) {
  Gray g{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
  uint32_t s = seed;
  for (auto& v : g.p) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(s >> 24);
  }
  return g;
}

// 32-bit integral and integral of squares with rows of pitch elements.
struct Integral32 {
  int pitch, rows;
  std::vector<int32_t> sum;
  std::vector<uint32_t> sq;
};

// Row 0 and column 0 stay zero, so the entry at (x, y) is the sum of the pixels left of x and
// above y, and the picture's edge needs no special case. That takes a pitch of at least w + 1 and
// at least h + 1 rows. For the pixels 1, 2 over 3, 4 the last entry is 4 + 4 + 3 - 1 = 10.
Integral32 MakeIntegral(const Gray& g, int pitch, int rows) {
  Integral32 in{pitch, rows, std::vector<int32_t>(static_cast<size_t>(pitch) * rows),
                std::vector<uint32_t>(static_cast<size_t>(pitch) * rows)};
  for (int y = 1; y <= g.h; ++y) {
    for (int x = 1; x <= g.w; ++x) {
      const uint32_t v = g.at(x - 1, y - 1);
      const size_t i = static_cast<size_t>(y) * pitch + x;
      in.sum[i] = v + in.sum[i - 1] + in.sum[i - pitch] - in.sum[i - pitch - 1];
      in.sq[i] = v * v + in.sq[i - 1] + in.sq[i - pitch] - in.sq[i - pitch - 1];
    }
  }
  return in;
}

// There is no clipping: the box must lie inside the picture. The 64-bit sum leaves room for
// squaring it later in the variance.
int64_t BoxSum(const Gray& g, int x0, int y0, int w, int h) {
  int64_t s = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) s += g.at(x, y);
  return s;
}

// --- the tests --------------------------------------------------------------------------------

TEST(CascadeSqrt, ApproximateRootQuantisesLikeTheTable) {
  // The expected roots record the approximation, not the true root: 1000000 gives 996 instead of
  // 1000, and 2147483647 gives 46080 instead of 46340. A negative input gives -1.
  const struct {
    int32_t v, root;
  } cases[] = {{0, 0},       {3, 1},         {255, 15},           {256, 16}, {1023, 31},
               {65535, 255}, {1000000, 996}, {2147483647, 46080}, {-5, -1}};
  for (const auto& c : cases) EXPECT_EQ(IntSqrtApprox(c.v), c.root) << c.v;
}

TEST(CascadeSqrt, SixtyFourBitRootIsTheFloor) {
  // 46340 squared is 2147395600 and 46341 squared is already above 2^31, so the root must round
  // down. The pair around 10^12 checks the step between a perfect square and the value just below
  // it.
  EXPECT_EQ(IntSqrt64(uint64_t{1} << 31), 46340u);
  EXPECT_EQ(IntSqrt64(1000000000000ull), 1000000u);
  EXPECT_EQ(IntSqrt64(999999999999ull), 999999u);
  EXPECT_EQ(IntSqrt64((uint64_t{1} << 60) - 1), (1u << 30) - 1);
}

TEST(CascadeLoad, AreasPerScaleColumn) {
  const std::vector<uint8_t> r = ConstantRectModel({1}, 0);
  const std::vector<uint8_t> p = ConstantPointModel({1}, 0);
  RectCascade* rc = RectCascadeLoad(nullptr, nullptr, r.data(), 5);
  PointCascade* pc = PointCascadeLoad(nullptr, nullptr, p.data(), 5);
  ASSERT_TRUE(rc && pc);
  // These are squares of the scaled inner side, 18 x scale rounded: 37, 31, 26, 22 and 18. For
  // column 2, 18 x 1.44 = 25.92 rounds to 26, and 26 x 26 = 676.
  const int32_t expected[5] = {1369, 961, 676, 484, 324};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(rc->area[k], expected[k]);
    EXPECT_EQ(pc->area[k], expected[k]);
  }
  EXPECT_EQ(rc->stages[0].params[0], 8192);  // stored as 8192 - q
  RectCascadeFree(nullptr, rc);
  PointCascadeFree(nullptr, pc);
}

TEST(CascadeLoad, OffsetOfTheLowestQWrapsLikeTheStoredWord) {
  const std::vector<uint8_t> r = ConstantRectModel({1}, 0, INT32_MIN);
  RectCascade* rc = RectCascadeLoad(nullptr, nullptr, r.data(), r.size(), 5);  // UBSan: signed overflow
  ASSERT_TRUE(rc);
  // 8192 - INT32_MIN is 2^31 + 8192, which does not fit; taken modulo 2^32 it is INT32_MIN + 8192.
  EXPECT_EQ(rc->stages[0].params[0], INT32_MIN + 8192);
  RectCascadeFree(nullptr, rc);
}

TEST(CascadeLoad, BuiltInModelsLoadAndPairsShareTheirTables) {
  std::vector<uint8_t> buffer(24 << 20);
  MemMgr* mgr = MemMgrCreate(buffer.data(), static_cast<int32_t>(buffer.size()));
  const uint8_t* area = ModelArea();
  RectCascade* vr[kVerifyModelCount] = {};
  PointCascade* views[kViewModelCount] = {};
  // A model with pairFirst >= 0 is loaded against the cascade at that index, which must already be
  // in vr. The cascades live in the manager's buffer and go with it, so nothing is freed one by
  // one.
  for (int m = 0; m < kVerifyModelCount; ++m) {
    const ModelBlockInfo& b = kVerifyModels[m];
    vr[m] = RectCascadeLoad(mgr, b.pairFirst >= 0 ? vr[b.pairFirst] : nullptr, area + b.offset, 5);
    ASSERT_NE(vr[m], nullptr) << m;
    EXPECT_EQ(vr[m]->stageCount, b.stages);
    if (b.pairFirst >= 0) {
      for (int s = 0; s < b.stages; ++s) {
        // The two models of a pair share one set of tables but keep their own setA, which in the
        // reference evaluation serves categories 1 and 5.
        EXPECT_EQ(vr[m]->stages[s].setB, vr[b.pairFirst]->stages[s].setB);
        EXPECT_NE(vr[m]->stages[s].setA, vr[b.pairFirst]->stages[s].setA);
      }
    }
  }
  for (int m = 0; m < kViewModelCount; ++m) {
    const ModelBlockInfo& b = kViewModels[m];
    views[m] = PointCascadeLoad(mgr, b.pairFirst >= 0 ? views[b.pairFirst] : nullptr, area + b.offset, 5);
    ASSERT_NE(views[m], nullptr) << m;
    EXPECT_EQ(views[m]->stageCount, b.stages);
    EXPECT_EQ(views[m]->stages[0].count, 3);
    if (b.pairFirst >= 0) {
      EXPECT_EQ(views[m]->stages[1].params, views[b.pairFirst]->stages[1].params);
      EXPECT_EQ(views[m]->stages[1].tables, views[b.pairFirst]->stages[1].tables);
    }
  }
}

TEST(CascadeLoad, OutOfMemoryGivesNull) {
  // 4096 bytes are too few for either model, so each loader has to come back with null instead of
  // a half-built cascade.
  std::vector<uint8_t> buffer(4096);
  MemMgr* mgr = MemMgrCreate(buffer.data(), static_cast<int32_t>(buffer.size()));
  EXPECT_EQ(RectCascadeLoad(mgr, nullptr, ModelArea() + kVerifyModels[0].offset, 5), nullptr);
  EXPECT_EQ(PointCascadeLoad(mgr, nullptr, ModelArea() + kViewModels[0].offset, 5), nullptr);
}

// A block whose counts, codes or rectangles do not fit its length or the window is refused.
TEST(CascadeLoad, BlocksThatDoNotHoldWhatTheirCountsSayAreRefused) {
  auto block = [](const ModelBlockInfo& b) {
    // A limit is an offset into the whole area, not a length; 0 means that the block may run to
    // the area's end.
    const size_t end = b.limit ? b.limit : ModelAreaSize();
    return std::vector<uint8_t>(ModelArea() + b.offset, ModelArea() + end);
  };
  auto put = [](std::vector<uint8_t>& v, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  const std::vector<uint8_t> view = block(kViewModels[0]);
  const std::vector<uint8_t> verify = block(kVerifyModels[0]);
  // The bytes a block really uses can be fewer than its vector holds, so the one-byte-short cuts
  // are placed from this size; cutting the vector's own last byte might remove nothing that is
  // read.
  const size_t viewUsed = PointCascadeBlockSize(view.data(), false);
  const size_t verifyUsed = RectCascadeBlockSize(verify.data(), false);
  struct Case {
    const char* what;
    bool point;
    size_t at;  // where the damage goes (or the cut, for width 0)
    uint32_t value;
    int width;
  };
  // Point stage 0 starts at 16: n, threshold, c2, c4, c6, c8, then its codes at 40.
  // Rectangle stage 0 starts at 16: T, c1 ... c11, threshold, then its features at 68.
  const Case cases[] = {
      {"point block cut one byte short", true, viewUsed - 1, 0, 0},
      {"point header cut", true, 12, 0, 0},
      {"point stage count 0", true, 4, 0, 4},
      {"point stage count far beyond the block", true, 4, 100000, 4},
      {"point window 21 wide", true, 8, 21, 4},
      {"point feature count not the sum of its groups", true, 16, 4, 4},
      {"point group count negative", true, 24, 0xFFFFFFFFu, 4},
      {"point sample code of level 4", true, 40, 4u << 10, 2},
      {"point 2x2 sample past the window's right", true, 40, (1u << 10) | 19, 2},
      {"point 8x8 sample past the window's bottom", true, 40, (3u << 10) | (13u << 5), 2},
      {"rectangle block cut one byte short", false, verifyUsed - 1, 0, 0},
      {"rectangle stage count negative", false, 4, 0x80000000u, 4},
      {"rectangle feature count not the sum of its categories", false, 16, 1000, 4},
      {"rectangle past the window", false, 68, 15 | 10u << 16, 4},
  };
  // The undamaged block has to load, or the refusals below would prove nothing about the damage.
  PointCascade* intact = PointCascadeLoad(nullptr, nullptr, view.data(), viewUsed, 5);
  EXPECT_NE(intact, nullptr);
  PointCascadeFree(nullptr, intact);
  for (const Case& c : cases) {
    std::vector<uint8_t> v = c.point ? view : verify;
    size_t length = v.size();
    if (c.width == 0) {
      length = c.at;
    } else {
      put(v, c.at, c.value, c.width);
    }
    v.resize(length);  // exact size: a read past it shows under the address sanitizer
    if (c.point) {
      EXPECT_EQ(PointCascadeLoad(nullptr, nullptr, v.data(), v.size(), 5), nullptr) << c.what;
    } else {
      EXPECT_EQ(RectCascadeLoad(nullptr, nullptr, v.data(), v.size(), 5), nullptr) << c.what;
    }
  }
  // A mirrored second model whose counts differ from its first model's.
  const std::vector<uint8_t> firstBytes = block(kViewModels[1]);
  PointCascade* first = PointCascadeLoad(nullptr, nullptr, firstBytes.data(), firstBytes.size(), 5);
  ASSERT_NE(first, nullptr);
  std::vector<uint8_t> second = block(kViewModels[2]);
  // The pair loads as it stands first, so the refusal after the edit comes from the changed count.
  // Cascades made from `first` are released before it, because a pair shares tables.
  PointCascade* mirrored = PointCascadeLoad(nullptr, first, second.data(), second.size(), 5);
  EXPECT_NE(mirrored, nullptr);
  PointCascadeFree(nullptr, mirrored);
  put(second, 24, 2, 4);  // stage 0's 2-sample count
  EXPECT_EQ(PointCascadeLoad(nullptr, first, second.data(), second.size(), 5), nullptr);
  PointCascadeFree(nullptr, first);
}

// Rectangles are stored in the order given, and those not given stay zero.
RectFeature Feature(std::initializer_list<CascadeRect> rects) {
  RectFeature f{};
  int i = 0;
  for (const CascadeRect& r : rects) f.r[i++] = r;
  return f;
}

TEST(FeatureTables, ScaleColumns) {
  double s[5];
  RectCascadeScales(5, s);
  // Each column is 1.2 times the next and the last is 1.0, so column 0 is the largest: 1.2^4 =
  // 2.0736.
  const double expected[5] = {2.0736, 1.728, 1.44, 1.2, 1.0};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(s[k], expected[k], 1e-12);
}

TEST(FeatureTables, UnitScaleReproducesTheStoredRectangles) {
  struct Case {
    int category;
    RectFeature f;
    int32_t parts[4][4];
  };
  // Part 0 is the one that gets the weight and part 1 the one subtracted, so their areas balance
  // and an even picture gives 0. In category 3, 3 x (3 x 4) equals 9 x 4; in category 10 the
  // second part is what remains of the outer rectangle, and 3 x (2 x 5) equals 6 x 5. Category 5
  // has two parts added and two subtracted.
  const Case cases[] = {
      {1, Feature({{4, 5, 6, 7}, {4, 5, 3, 7}}), {{4, 5, 3, 7}, {7, 5, 3, 7}}},
      {2, Feature({{4, 5, 6, 8}, {4, 5, 6, 4}}), {{4, 5, 6, 4}, {4, 9, 6, 4}}},
      {3, Feature({{3, 2, 9, 4}, {6, 2, 3, 4}}), {{6, 2, 3, 4}, {3, 2, 9, 4}}},
      {4, Feature({{3, 2, 5, 6}, {3, 4, 5, 2}}), {{3, 4, 5, 2}, {3, 2, 5, 6}}},
      {5,
       Feature({{2, 2, 8, 6}, {2, 2, 4, 3}, {6, 5, 4, 3}}),
       {{2, 2, 4, 3}, {6, 5, 4, 3}, {6, 2, 4, 3}, {2, 5, 4, 3}}},
      {6, Feature({{2, 3, 4, 5}, {6, 3, 4, 5}}), {{6, 3, 4, 5}, {2, 3, 4, 5}}},
      {6, Feature({{2, 3, 4, 5}, {6, 8, 4, 5}}), {{6, 8, 4, 5}, {2, 3, 4, 5}}},
      {7, Feature({{2, 3, 4, 2}, {6, 5, 2, 4}}), {{6, 5, 2, 4}, {2, 3, 4, 2}}},
      {7, Feature({{8, 3, 4, 2}, {6, 5, 2, 4}}), {{6, 5, 2, 4}, {8, 3, 4, 2}}},
      {8, Feature({{3, 3, 9, 5}, {9, 3, 3, 5}}), {{9, 3, 3, 5}, {3, 3, 9, 5}}},
      {9, Feature({{3, 3, 5, 6}, {3, 3, 5, 2}}), {{3, 3, 5, 2}, {3, 3, 5, 6}}},
      {10, Feature({{3, 3, 8, 5}, {3, 3, 2, 5}}), {{3, 3, 2, 5}, {5, 3, 6, 5}}},
      {10, Feature({{3, 3, 8, 5}, {9, 3, 2, 5}}), {{9, 3, 2, 5}, {3, 3, 6, 5}}},
      {11, Feature({{3, 3, 5, 8}, {3, 9, 5, 2}}), {{3, 9, 5, 2}, {3, 3, 5, 8}}},
  };
  for (const Case& c : cases) {
    int32_t parts[4][4];
    const int n = RectFeatureParts(c.f, c.category, 1.0, parts);
    ASSERT_EQ(n, c.category == 5 ? 4 : 2);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(parts[i][k], c.parts[i][k]) << "category " << c.category << " part " << i;
  }
}

TEST(FeatureTables, CategoryOneAtScaleOnePointTwo) {
  int32_t parts[4][4];
  RectFeatureParts(Feature({{8, 5, 2, 7}, {8, 5, 1, 7}}), 1, 1.2, parts);
  // The numbers come from scaling edges, not sizes: 8 x 1.2 = 9.6 gives 10, the split at 9 gives
  // 10.8 and so 11, and the bottom at 12 gives 14.4 and so 14. The height is therefore 14 - 6 = 8.
  const int32_t expected[2][4] = {{10, 6, 1, 8}, {11, 6, 1, 8}};  // split 11, half 1, rows [6, 14)
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(parts[i][k], expected[i][k]);
}

TEST(FeatureTables, CornerTouchingPairsStayTouchingAtEveryScale) {
  double scales[5];
  RectCascadeScales(5, scales);
  const RectFeature right = Feature({{2, 3, 3, 4}, {5, 7, 3, 4}});
  const RectFeature left = Feature({{8, 3, 3, 4}, {5, 7, 3, 4}});
  for (double s : scales) {
    int32_t p[4][4];
    RectFeatureParts(right, 6, s, p);  // parts: second, first
    EXPECT_EQ(p[1][0] + p[1][2], p[0][0]) << s;
    EXPECT_EQ(p[1][1] + p[1][3], p[0][1]) << s;
    RectFeatureParts(left, 6, s, p);  // the first starts at the scaled right edge of the second
    // The second rectangle ends at 5 + 3 = 8, and that edge is scaled with 10 fractional bits and
    // a rounding half. At scale 1.2 this is (1228 x 8 + 512) >> 10 = 10.
    EXPECT_EQ(p[1][0], (static_cast<int32_t>(1024 * s) * 8 + 512) >> 10) << s;
    EXPECT_EQ(p[1][1] + p[1][3], p[0][1]) << s;
    EXPECT_EQ(p[0][2], p[1][2]);
  }
}

TEST(FeatureTables, TurnedRowsMapTheWindow) {
  // A category-2 feature at the window's top edge: row 2 puts it at the left edge, row 3 at the
  // right edge, row 4 at the bottom.
  const RectFeature f = Feature({{4, 0, 6, 4}, {4, 0, 6, 2}});
  int32_t p[4][4];
  RectFeaturePartsTurned(f, 2, 1.0, 2, p);
  // Row 2 takes (x, y, w, h) to (y, 20 - x - w, h, w). The upright part {4, 0, 6, 2} becomes {0,
  // 20 - 4 - 6, 2, 6}, that is {0, 10, 2, 6}.
  EXPECT_EQ((std::vector<int32_t>{p[0][0], p[0][1], p[0][2], p[0][3]}), (std::vector<int32_t>{0, 10, 2, 6}));
  EXPECT_EQ((std::vector<int32_t>{p[1][0], p[1][1], p[1][2], p[1][3]}), (std::vector<int32_t>{2, 10, 2, 6}));
  RectFeaturePartsTurned(f, 2, 1.0, 3, p);
  // Row 3 puts the part at x = 20 - y - h = 20 - 0 - 2 = 18 and y = the old x = 4.
  EXPECT_EQ((std::vector<int32_t>{p[0][0], p[0][1]}), (std::vector<int32_t>{18, 4}));
  RectFeaturePartsTurned(f, 2, 1.0, 4, p);
  // Row 4 is a half turn: x = 20 - 4 - 6 = 10, while y = 20 - 0 - 2 = 18 for the first part and 20
  // - 2 - 2 = 16 for the second.
  EXPECT_EQ((std::vector<int32_t>{p[0][0], p[0][1], p[1][1]}), (std::vector<int32_t>{10, 18, 16}));
}

// Owns the planes a point cascade works on: integrals with rows of 1024 elements, four level
// planes of 64 x 64 and four patch planes of 36 x 36. Classifying takes only window positions, so
// the pixels come from the planes given in Bind, and the setup must outlive every call on the
// bound cascade.
struct PointSetup {
  static constexpr int kSide = 64;
  std::vector<uint16_t> sum16 = std::vector<uint16_t>(1024 * (kSide + 3));
  std::vector<uint32_t> sq = std::vector<uint32_t>(1024 * (kSide + 3));
  std::vector<uint8_t> levels = std::vector<uint8_t>(4 * kSide * kSide);
  std::vector<uint8_t> patch = std::vector<uint8_t>(4 * 36 * 36);

  // The picture must be 64 x 64: the integral has room for 65 rows, and the level loops read up to
  // kSide in both directions. Fill may run once for several cascades, as Bind changes no plane
  // itself.
  void Fill(const Gray& g) {
    std::fill(sum16.begin(), sum16.end(), 0);
    std::fill(sq.begin(), sq.end(), 0);
    Integral32 in = MakeIntegral(g, 1024, kSide + 1);
    for (size_t i = 0; i < in.sum.size(); ++i) {
      // Only the low 16 bits are kept, so sums wrap modulo 65536; a difference of corners is then
      // right modulo 65536 too.
      sum16[i] = static_cast<uint16_t>(in.sum[i]);
      sq[i] = in.sq[i];
    }
    // Plane l holds, at each position, the mean of the box of side 2^l that starts there, rounded
    // down: for l = 3 the sum of 64 pixels is shifted right by 6. Positions whose box would pass
    // the edge are not written.
    for (int l = 0; l < 4; ++l) {
      const int n = 1 << l;
      for (int y = 0; y + n <= kSide; ++y)
        for (int x = 0; x + n <= kSide; ++x)
          levels[static_cast<size_t>(l) * kSide * kSide + y * kSide + x] =
              static_cast<uint8_t>(BoxSum(g, x, y, n, n) >> (2 * l));
    }
  }

  void Bind(PointCascade* c) {
    CascadePlane lv[4], pt[4];
    for (int l = 0; l < 4; ++l) {
      lv[l] = CascadePlane{levels.data() + l * kSide * kSide, kSide, kSide, kSide};
      pt[l] = CascadePlane{patch.data() + l * 36 * 36, 36, 36, 36};
    }
    // A plane is given as data, bytes per row, elements per row and rows, so the 16-bit sums have
    // 2048 bytes per row and the 32-bit squares 4096. Tables are built before the scale is set.
    PointCascadeBuildTables(c, CascadePlane{sum16.data(), 2048, 1024, kSide + 3},
                            CascadePlane{sq.data(), 4096, 1024, kSide + 3},
                            CascadePlane{sum16.data(), 2048, 1024, kSide + 3}, lv, pt);
    PointCascadeSetScale(c, 1.0);
  }
};

TEST(FeatureTables, PointSampleTurnedByAHalfTurn) {
  Bytes m;
  m.Header(1);
  for (int32_t v : {3, 0, 3, 0, 0, 0}) m.I32(v);
  for (int f = 0; f < 3; ++f) {
    m.U16(3u << 10);  // level 3, row 0, column 0
    m.U16(5u << 5 | 7u);
  }
  for (int f = 0; f < 3; ++f) {
    m.I32(0);
    m.I32(1);
  }
  for (int f = 0; f < 3; ++f) m.Table(0);
  PointCascade* c = PointCascadeLoad(nullptr, nullptr, m.b.data(), 5);
  ASSERT_NE(c, nullptr);
  PointSetup setup;
  setup.Bind(c);
  const int32_t plane = PointSetup::kSide * PointSetup::kSide;
  const uint64_t e4 = c->stages[0].levelOffsets[3][0];
  // The first sample is 8 pixels wide, so a half turn moves it from row 0, column 0 to 20 - 8 - 0
  // = 12 in both directions, in the plane of level 3. It sits in the low half of the entry. The
  // second, one pixel at row 5, column 7, moves to row 20 - 1 - 5 = 14 and column 20 - 1 - 7 = 12,
  // in the high half.
  EXPECT_EQ(static_cast<int32_t>(e4 & 0xFFFFFFFFu), 3 * plane + 12 * PointSetup::kSide + 12);
  EXPECT_EQ(static_cast<int32_t>(e4 >> 32), 14 * PointSetup::kSide + 12);
  const uint64_t e2 = c->stages[0].levelOffsets[1][0];
  // The quarter turn swaps the axes: the new row is 20 - 1 - 7 = 12 and the new column is the old
  // row, 5.
  EXPECT_EQ(static_cast<int32_t>(e2 >> 32), (20 - 1 - 7) * PointSetup::kSide + 5);
  EXPECT_EQ(c->stages[0].patchOffsets[3][0] & 0xFFFFu, static_cast<uint32_t>(3 * 36 * 36 + 12 * 36 + 12));
  PointCascadeFree(nullptr, c);
}

TEST(ScanKernels, FlatWindowsAreRejectedOrGetFactorZero) {
  const std::vector<uint8_t> rm = ConstantRectModel({100}, 0);
  RectCascade* rc = RectCascadeLoad(nullptr, nullptr, rm.data(), 5);
  Gray flat{50, 50, std::vector<uint8_t>(50 * 50, 90)};
  Integral32 in = MakeIntegral(flat, 51, 51);
  RectCascadeBuildTables(rc, CascadePlane{in.sum.data(), 51 * 4, 51, 51},
                         CascadePlane{in.sq.data(), 51 * 4, 51, 51}, CascadePlane{nullptr, 0, 0, 0});
  RectCascadeSetScale(rc, 1.0);
  int32_t score = 77;
  // In a flat picture the area times the sum of squares equals the square of the sum, so the
  // spread is 0 and no factor can be formed. The window is given as y << 32 | x, here row 3,
  // column 4. Unlike a rejection by a stage, this one sets the score to 0.
  EXPECT_EQ(RectCascadeClassify(rc, uint64_t{3} << 32 | 4, 1, 4, &score), 0);
  EXPECT_EQ(score, 0);
  RectCascadeFree(nullptr, rc);

  const std::vector<uint8_t> pm = ConstantPointModel({100}, 0);
  PointCascade* pc = PointCascadeLoad(nullptr, nullptr, pm.data(), 5);
  PointSetup setup;
  setup.Fill(Gray{64, 64, std::vector<uint8_t>(64 * 64, 200)});
  setup.Bind(pc);
  // Point windows pack their position as y << 10 | x. The factors start at -1 so that a 0
  // afterwards was really written.
  PointWindow w[2] = {{5 << 10 | 7, -1}, {0, -1}};
  PointCascadeNormalise(pc, 4, w, 2);
  EXPECT_EQ(w[0].factor, 0);
  EXPECT_EQ(w[1].factor, 0);
  PointCascadeFree(nullptr, pc);
}

TEST(ScanKernels, StageLoopResultsAndMargins) {
  // Stage scores are 3 x table value; stage passes when that exceeds the threshold 0.
  const std::vector<int16_t> values = {1000, 2000, 3000, -5, 4000};
  Gray g = Noise(50, 50, 7);
  Integral32 in = MakeIntegral(g, 51, 51);
  const std::vector<uint8_t> rm = ConstantRectModel(values, 0);
  RectCascade* rc = RectCascadeLoad(nullptr, nullptr, rm.data(), 5);
  RectCascadeBuildTables(rc, CascadePlane{in.sum.data(), 51 * 4, 51, 51},
                         CascadePlane{in.sq.data(), 51 * 4, 51, 51}, CascadePlane{nullptr, 0, 0, 0});
  RectCascadeSetScale(rc, 1.0);
  int32_t score = 77;
  // The stages score 3000, 6000, 9000 and then -15, which does not exceed 0, so stage 3 rejects
  // and the result is minus its index.
  EXPECT_EQ(RectCascadeClassify(rc, uint64_t{2} << 32 | 3, 1, 4, &score), -3);
  EXPECT_EQ(score, 77);  // untouched on rejection
  rc->stages[3].threshold = -100;
  EXPECT_EQ(RectCascadeClassify(rc, uint64_t{2} << 32 | 3, 1, 4, &score), 1);
  // With threshold -100 stage 3 passes by -15 + 100 = 85. The margins shifted by 10 are 2, 5, 8, 0
  // and 11; their sum 26 over 5 stages gives 5.
  EXPECT_EQ(score, ((3000 >> 10) + (6000 >> 10) + (9000 >> 10) + (85 >> 10) + (12000 >> 10)) / 5);
  rc->stages[0].threshold = 5000;
  // A rejection by stage 0 gives -0, the same result as a flat window.
  EXPECT_EQ(RectCascadeClassify(rc, uint64_t{2} << 32 | 3, 1, 4, &score), 0);
  RectCascadeFree(nullptr, rc);

  const std::vector<int16_t> pv = {1000, 1000, 1000, 2000, 3000, -1, 500};
  const std::vector<uint8_t> pm = ConstantPointModel(pv, 0);
  PointCascade* pc = PointCascadeLoad(nullptr, nullptr, pm.data(), 5);
  PointSetup setup;
  setup.Fill(Noise(64, 64, 3));
  setup.Bind(pc);
  PointWindow w{10 << 10 | 12, 0};
  PointCascadeNormalise(pc, 4, &w, 1);
  EXPECT_GT(w.factor, 0);
  EXPECT_EQ(PointCascadeClassify(pc, &w, 1, &score, 3), -5);
  // Starting at stage 3, two stages pass with margins 5 and 8 before stage 5 scores -3. The
  // divisor is the number of stages from the start to the end, 7 - 3 = 4, although the run stops
  // early, so the score is 13 / 4 = 3. The point classifier reports it even on a rejection.
  EXPECT_EQ(score, ((6000 >> 10) + (9000 >> 10)) / (7 - 3));
  EXPECT_EQ(PointCascadeClassify(pc, &w, 1, &score, 5), -5);
  EXPECT_EQ(score, 0);
  PointCascadeFree(nullptr, pc);
}

// A model whose first stage cannot pass whatever the window is flagged at loading; one table entry
// that could lift the stage over its threshold clears the flag.
TEST(CascadeLoad, FirstStageThatNoWindowPassesIsFlagged) {
  struct Case {
    int16_t value;
    int32_t threshold;
    int16_t lift;  // one entry of the second table, 0 for none
    bool rejectsAll;
  };
  // A stage passes only above its threshold, so the best possible score, 3 x value plus the lift,
  // has to exceed it: 3 against 3 is flagged, 3 against 2 is not. With negative values, -15 passes
  // -20 but not -15.
  const Case cases[] = {{0, 0, 0, true},     {1, 3, 0, true},    {1, 2, 0, false},
                        {-5, -20, 0, false}, {-5, -15, 0, true}, {0, 0, 1, false}};
  PointSetup setup;
  setup.Fill(Noise(64, 64, 5));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " against " << c.threshold << " lift " << c.lift);
    std::vector<uint8_t> model = ConstantPointModel({c.value, c.value}, c.threshold);
    // Stage 0's tables follow the header, the stage header, six codes and three parameter pairs.
    const size_t entry = 16 + 24 + 12 + 24 + 2 * (kCascadeBins + 47);
    if (c.lift) std::memcpy(&model[entry], &c.lift, 2);
    PointCascade* pc = PointCascadeLoad(nullptr, nullptr, model.data(), 5);
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->rejectsAll, c.rejectsAll);
    setup.Bind(pc);
    for (int32_t y = 0; y < 40; y += 13) {
      for (int32_t x = 0; x < 40; x += 7) {
        PointWindow w{y << 10 | x, 0};
        PointCascadeNormalise(pc, 4, &w, 1);
        const int32_t got = PointCascadeClassify(pc, &w, 1, nullptr, 0);
        // The flag is checked against real windows: a flagged model has to reject each sampled one
        // at stage 0. With a lift the outcome depends on the window, so nothing is asserted for
        // it.
        if (pc->rejectsAll) {
          EXPECT_EQ(got, 0) << x << "," << y;
        } else if (!c.lift) {
          EXPECT_EQ(got, 1) << x << "," << y;  // constant tables: every window passes
        }
      }
    }
    PointCascadeFree(nullptr, pc);
  }
}

TEST(ScanKernels, BinsOutsideTheTableUseItsEnds) {
  for (bool point : {false, true}) {
    // One feature per stage, a table of 0 except entry 0 = -50 and entry 47 = +50, and a huge
    // scale so that every non-zero value maps past one end.
    Bytes m;
    m.Header(1);
    if (point) {
      for (int32_t v : {3, 0, 3, 0, 0, 0}) m.I32(v);
      for (int f = 0; f < 3; ++f) {
        m.U16(0u << 5 | 0u);
        m.U16(10u << 5 | 10u);
      }
      for (int f = 0; f < 3; ++f) {
        m.I32(0);
        // The opposite signs send feature 0 past the top of the table and the other two past the
        // bottom, so one window exercises both ends.
        m.I32(f == 0 ? 1 << 14 : -(1 << 14));
      }
    } else {
      m.I32(3);
      m.I32(3);
      for (int c = 2; c <= 11; ++c) m.I32(0);
      m.I32(0);
      for (int f = 0; f < 3; ++f) {
        m.Rect(0, 0, 2, 2);
        m.Rect(0, 0, 1, 2);
        m.I32(0);
        m.I32(f == 0 ? 1 << 13 : -(1 << 13));
      }
    }
    for (int f = 0; f < 3; ++f) {
      // If the two ends were swapped, the score would be -50 + 50 + 50 = 50 and the window would
      // pass, so the result tells the directions apart.
      for (int i = 0; i < 48; ++i) m.U16(static_cast<uint16_t>(i == 0 ? -50 : i == 47 ? 50 : 0));
    }
    // Left column bright, rest dark, so F > 0 for every feature.
    Gray g{64, 64, std::vector<uint8_t>(64 * 64, 10)};
    for (int y = 0; y < 64; ++y) g.p[static_cast<size_t>(y) * 64] = 250;
    // For the rectangle model this pixel gives the window its spread: the normalising area starts
    // one pixel in, so it misses the bright column and would otherwise be flat. For the point
    // model it is the second sample, making the difference 250 - 0.
    g.p[10 * 64 + 10] = 0;
    int32_t score = 0;
    int32_t result;
    if (point) {
      PointCascade* pc = PointCascadeLoad(nullptr, nullptr, m.b.data(), 5);
      PointSetup setup;
      setup.Fill(g);
      setup.Bind(pc);
      // The factor is set by hand and the normalising call left out, so the bin depends only on
      // the two samples and the feature's parameters.
      PointWindow w{0, 1 << 20};
      result = PointCascadeClassify(pc, &w, 1, &score, 0);
      PointCascadeFree(nullptr, pc);
    } else {
      RectCascade* rc = RectCascadeLoad(nullptr, nullptr, m.b.data(), 5);
      Integral32 in = MakeIntegral(g, 65, 65);
      RectCascadeBuildTables(rc, CascadePlane{in.sum.data(), 65 * 4, 65, 65},
                             CascadePlane{in.sq.data(), 65 * 4, 65, 65}, CascadePlane{nullptr, 0, 0, 0});
      RectCascadeSetScale(rc, 1.0);
      result = RectCascadeClassify(rc, 0, 1, 4, &score);
      RectCascadeFree(nullptr, rc);
    }
    // Feature 0 lands on bin 47 (+50), features 1 and 2 on bin 0 (-50): 50 - 100 <= 0.
    EXPECT_EQ(result, 0) << (point ? "point" : "rect");
  }
}

// Brute-force evaluation of a rectangle cascade over the source pixels, turned rectangles taken
// from the geometry rules directly.
int32_t ReferenceRect(const RectCascade* c, const Gray& g, int x0, int y0, int row, int column,
                      double scale) {
  // The spread is measured on the window without its border of one pixel, scaled: at 2.0736 the
  // area starts 2 pixels in and is 37 wide, matching the 1369 stored for that column.
  const int b = static_cast<int>(scale + 0.5), bw = static_cast<int>(18 * scale + 0.5);
  const int64_t sum = BoxSum(g, x0 + b, y0 + b, bw, bw);
  uint64_t sq = 0;
  for (int y = y0 + b; y < y0 + b + bw; ++y)
    for (int x = x0 + b; x < x0 + b + bw; ++x) sq += static_cast<uint64_t>(g.at(x, y)) * g.at(x, y);
  // This is the squared area times the variance, kept in integers. A value of 0 or less means a
  // flat window and rejects before any stage.
  const int64_t v = static_cast<int64_t>(c->area[column]) * static_cast<int64_t>(sq) - sum * sum;
  if (v <= 0) return 0;
  // The root has to change method at 2^31 as the classifier does: the approximate one is coarser,
  // and the exact one in its place would shift bins.
  const int32_t r =
      v < (int64_t{1} << 31) ? IntSqrtApprox(static_cast<int32_t>(v)) : static_cast<int32_t>(IntSqrt64(v));
  const int32_t m = (1 << 28) / r;
  int32_t margin = 0;
  for (int32_t i = 0; i < c->stageCount; ++i) {
    const RectStage& st = c->stages[i];
    int32_t score = 0, j = 0, a = 0, bb = 0;
    for (int cat = 1; cat <= 11; ++cat) {
      for (int k = 0; k < st.catCount[cat - 1]; ++k, ++j) {
        int32_t parts[4][4];
        const int n = RectFeaturePartsTurned(st.features[j], cat, scale, row, parts);
        int64_t s[4];
        for (int p = 0; p < n; ++p)
          s[p] = BoxSum(g, x0 + parts[p][0], y0 + parts[p][1], parts[p][2], parts[p][3]);
        // The weights make up for unequal areas: 3 where the first part covers a third of what is
        // subtracted, 4 for a quarter, 1 for equal parts.
        const int weight = (cat == 1 || cat == 2 || cat == 6 || cat == 7) ? 1 : cat == 11 ? 4 : 3;
        const int64_t f = cat == 5 ? s[0] + s[1] - s[2] - s[3] : weight * s[0] - s[1];
        // params[2 * j] holds 8192 - q, and 8192 is half of 2^14, so the shift by 14 rounds
        // instead of cutting. The product is reduced to its low 32 bits before the shift, which
        // reproduces 32-bit wrapping without signed overflow.
        const int64_t t = (static_cast<int64_t>(m) * f + st.params[2 * j]);
        const int32_t t32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t))) >> 14;
        // 2^20 is half of 2^21, so the bin is rounded to the nearest: a product of 5.5 x 2^21
        // gives bin 6. Results outside 0 to 47 then take the nearest end.
        const int64_t bin64 = static_cast<int64_t>(t32) * st.params[2 * j + 1] + (1 << 20);
        int32_t bin = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(bin64))) >> 21;
        bin = bin < 0 ? 0 : bin > 47 ? 47 : bin;
        // Categories 1 and 5 draw their tables from setA, the others from setB, and each set
        // advances with its own counter. The features must therefore be walked in category order,
        // or the tables would go to the wrong features.
        const int16_t* table = (cat == 1 || cat == 5) ? st.setA + 48 * a++ : st.setB + 48 * bb++;
        score += table[bin];
      }
    }
    if (score - st.threshold <= 0) return -i;
    margin += (score - st.threshold) >> 10;
  }
  // Adding 1000 packs acceptance and score into one number that cannot be mistaken for a
  // rejection, since those are 0 or negative and the margins of passed stages are not negative.
  return 1000 + margin / c->stageCount;
}

TEST(ScanKernels, RectangleCascadeMatchesPixelSumsForEveryRowAndScale) {
  const uint8_t* area = ModelArea();
  // A trained pair (the profile pair VR1/VR2 accepts no window while no profile data exists).
  RectCascade* first = RectCascadeLoad(nullptr, nullptr, area + kVerifyModels[3].offset, 5);
  RectCascade* second = RectCascadeLoad(nullptr, first, area + kVerifyModels[4].offset, 5);
  ASSERT_TRUE(first && second);
  Gray g = Noise(50, 50, 11);
  // Smooth the noise a little so that windows pass a few stages.
  for (int i = 0; i < 50 * 50; ++i)
    g.p[static_cast<size_t>(i)] =
        static_cast<uint8_t>((g.p[static_cast<size_t>(i)] + 3 * (i % 50) + 2 * (i / 50)) / 2);
  Integral32 in = MakeIntegral(g, 51, 51);
  double scales[5];
  RectCascadeScales(5, scales);
  int deep = 0;
  for (RectCascade* c : {first, second}) {
    RectCascadeBuildTables(c, CascadePlane{in.sum.data(), 51 * 4, 51, 51},
                           CascadePlane{in.sq.data(), 51 * 4, 51, 51}, CascadePlane{nullptr, 0, 0, 0});
    for (int col = 0; col < 5; ++col) {
      RectCascadeSetScale(c, scales[col]);
      // The scaled window side bounds the scan: at 2.0736 it is 41, so starts 1, 4 and 7 still end
      // inside the 50-pixel picture.
      const int e = static_cast<int>(20 * scales[col] + 0.5);
      for (int row = 1; row <= 3; ++row) {
        for (int y = 1; y + e < 50; y += 3) {
          for (int x = 1; x + e < 50; x += 3) {
            int32_t score = -12345;
            const int32_t r = RectCascadeClassify(c, static_cast<uint64_t>(y) << 32 | x, row, col, &score);
            const int32_t ref = ReferenceRect(c, g, x, y, row, col, scales[col]);
            ASSERT_EQ(r == 1 ? 1000 + score : r, ref) << x << "," << y << " row " << row << " col " << col;
            // Counts windows that got past the first two stages; without any, the comparison would
            // say little about the later stages.
            if (r < -1 || r == 1) ++deep;
          }
        }
      }
    }
  }
  EXPECT_GT(deep, 0);
  // The second cascade was loaded against the first, so it is released before it.
  RectCascadeFree(nullptr, second);
  RectCascadeFree(nullptr, first);
}

}  // namespace

// The row kernels against the one-window loop with the built-in view models, all four
// orientations, every window of a picture smooth enough for many windows to pass the early
// stages, from the first stage and from a later one: every stage result, and the score of every
// accepted window, must agree.
class RowKernel : public testing::TestWithParam<int32_t> {};

// Sixteen lanes at the columns (from the block's first) of one of these sets: consecutive, the
// scan's 1.5-pixel step, gaps, and the far end of the span.
constexpr uint8_t kSpreadColumns[4][kPointRowLanes] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 23},
    {0, 1, 4, 5, 7, 10, 11, 12, 16, 19, 20, 22, 24, 27, 28, 29},
    {0, 3, 6, 9, 12, 14, 16, 18, 20, 22, 24, 26, 28, 29, 30, kPointRowSpan - 1},
};

// Returns void because ASSERT_* and GTEST_SKIP leave the function they stand in with a plain
// return. The kernel choice is shared by the whole program, so the one in use before is remembered
// and put back at the end.
void RowKernelCheck(bool spread) {
  const int32_t before = PointCascadeKernel();
  if (!PointCascadeSelectKernel(testing::TestWithParam<int32_t>::GetParam()))
    GTEST_SKIP() << "the processor lacks kernel " << testing::TestWithParam<int32_t>::GetParam();
  std::vector<uint8_t> buffer(8 << 20);
  MemMgr* mgr = MemMgrCreate(buffer.data(), static_cast<int32_t>(buffer.size()));
  const uint8_t* area = ModelArea();
  PointCascade* first = PointCascadeLoad(mgr, nullptr, area + kViewModels[0].offset, 5);
  ASSERT_NE(first, nullptr);
  Gray g = Noise(PointSetup::kSide, PointSetup::kSide, 11);
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) {
      const double wave = 90 + 60 * std::sin(x * 0.31) * std::cos(y * 0.23);
      // The wave stays between 30 and 150 and the noise adds at most 31, so the sum fits a byte.
      g.p[static_cast<size_t>(y) * g.w + x] = static_cast<uint8_t>(wave + g.at(x, y) / 8);
    }
  PointSetup setup;
  setup.Fill(g);
  setup.Bind(first);
  const int32_t all = first->stageCount;
  struct Run {
    int32_t stages, start;
  };
  const Run runs[] = {{2, 0}, {3, 0}, {6, 0}, {6, 3}, {all, 0}, {all, 3}};
  // All sixteen, scattered ones over both halves, the second eight alone, and one alone.
  const uint32_t masks[] = {0xFFFFu, 0x8B5Au, 0xFF00u, 0x0010u};
  // A spread block's loads reach kPointRowSpan - 1 columns past its first window's samples: the
  // blocks stay that far from the right edge of the picture's last plane.
  const int32_t reach = spread ? kPointRowSpan - 1 : kPointRowLanes - 1;
  for (const Run& run : runs) {
    int32_t deep = 0, accepted = 0;
    for (int32_t o = 1; o <= 4; ++o) {
      const int32_t last = PointSetup::kSide - 20;
      for (int32_t y = 0; y <= last; ++y) {
        for (int32_t x = 0; x + reach <= last; x += 3) {
          // The column set moves with 2 * y and the lane mask below with y, so the two drift apart
          // from row to row and each set meets different masks.
          const uint8_t* columns = kSpreadColumns[spread ? (x / 3 + 2 * y) % 4 : 0];
          PointWindow w[kPointRowLanes];
          int32_t factors[kPointRowLanes], got[kPointRowLanes], scores[kPointRowLanes];
          for (int32_t l = 0; l < kPointRowLanes; ++l) w[l] = PointWindow{y << 10 | (x + columns[l]), 0};
          PointCascadeNormalise(first, 4, w, kPointRowLanes);
          for (int32_t l = 0; l < kPointRowLanes; ++l) factors[l] = w[l].factor;
          // Shortening the cascade in place makes both classifiers stop at the same stage, so the
          // full count must not return until the one-window calls of this block are done.
          first->stageCount = run.stages;
          const uint32_t lanes = masks[(x / 3 + y) % 4];
          if (spread) {
            PointCascadeClassifySpread(first, w[0].position, columns, factors, lanes, o, run.start, got,
                                       scores);
          } else {
            PointCascadeClassifyRow(first, w[0].position, factors, lanes, o, run.start, got, scores);
          }
          for (int32_t l = 0; l < kPointRowLanes; ++l) {
            // Lanes outside the mask have no result to compare; `got` was not initialised for
            // them.
            if (!(lanes >> l & 1)) continue;
            int32_t score = 0;
            const int32_t want = PointCascadeClassify(first, &w[l], o, &score, run.start);
            ASSERT_EQ(got[l], want) << "stages " << run.stages << " from " << run.start << " orientation "
                                    << o << " at " << x + columns[l] << "," << y << " lanes " << lanes;
            if (want == 1) {
              ASSERT_EQ(scores[l], score) << "at " << x + columns[l] << "," << y << " lanes " << lanes;
              ++accepted;
            }
            // Counts rejections from the third stage of the run onwards: with start 3 the result
            // must be -5 or lower, as -3 and -4 belong to the first two stages.
            if (want < -run.start - 1 || want == 1) ++deep;
          }
          first->stageCount = all;
        }
      }
    }
    // The picture reaches past the first two stages asked for; some windows pass six stages.
    EXPECT_GT(deep, 0) << "stages " << run.stages << " from " << run.start;
    // Acceptance is demanded only of the shortened cascades; this picture need not hold a window
    // that passes all stages.
    if (run.stages <= 6) {
      EXPECT_GT(accepted, 0) << "stages " << run.stages << " from " << run.start;
    }
  }
  PointCascadeSelectKernel(before);
}

TEST_P(RowKernel, MatchesTheOneWindowLoop) {
  RowKernelCheck(false);
}

// Lanes at listed columns within the span (the AVX-512 VBMI kernel's byte permute; the AVX2
// kernel's byte shuffles of eight lanes within sixteen columns, at the block's start and further
// on, and within 32; the others classify them one by one).
TEST_P(RowKernel, SpreadLanesMatchTheOneWindowLoop) {
  RowKernelCheck(true);
}

// The parameter is used as an index, so the kernel constants must run from 0 to 3 in the order of
// these names, and a new kernel needs its name added here. The names are plain letters and digits
// because the test library accepts no spaces or dashes in them.
std::string KernelName(const testing::TestParamInfo<int32_t>& info) {
  static const char* const kNames[] = {"Plain", "Avx2", "Avx512", "Avx512Vbmi"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(ScanKernels, RowKernel,
                         testing::Values(int32_t{POINT_KERNEL_PLAIN}, int32_t{POINT_KERNEL_AVX2},
                                         int32_t{POINT_KERNEL_AVX512}, int32_t{POINT_KERNEL_AVX512_VBMI}),
                         KernelName);
