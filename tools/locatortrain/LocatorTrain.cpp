// Window scoring, blob writers and boosting of the locator's cascades; see LocatorTrain.h.
#include "tools/locatortrain/LocatorTrain.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>

#include "engine/detect/Integral.h"
#include "engine/kit/Image.h"
#include "engine/outline/EyeCascade.h"
#include "engine/outline/FeatureCascade.h"

namespace loctrain {

namespace {

int32_t Rnd(double v) {
  return static_cast<int32_t>(v + 0.5);
}
// Signed overflow is undefined in C++, so these helpers compute in unsigned arithmetic and keep
// the low bits. Scores then wrap in a defined way instead of depending on the optimiser.
int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int64_t WrapAdd64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Appends the bytes of v in the machine's own byte order and without padding. memcpy is used
// because the position in the blob need not be aligned for T.
template <typename T>
void Put(std::vector<uint8_t>& out, T v) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  memcpy(out.data() + at, &v, sizeof(T));
}

// Sum of a box of the integral image (32-bit wrapping), corner differences as the engine takes them.
uint32_t BoxSum(const int32_t* s, int32_t cols, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int64_t tl = static_cast<int64_t>(y) * cols + x;
  const int64_t br = static_cast<int64_t>(y + h) * cols + x + w;
  return static_cast<uint32_t>(s[br]) + static_cast<uint32_t>(s[tl]) - static_cast<uint32_t>(s[tl + w]) -
         static_cast<uint32_t>(s[br - w]);
}
uint32_t BoxSq(const uint32_t* s, int32_t cols, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int64_t tl = static_cast<int64_t>(y) * cols + x;
  const int64_t br = static_cast<int64_t>(y + h) * cols + x + w;
  return s[br] + s[tl] - s[tl + w] - s[br - w];
}

// A feature-cascade rectangle at one scale: position, size and weight.
struct ScaledPart {
  int32_t x, y, w, h, weight;
};

// A stump's rectangles fitted to one window scale. n tells how many entries of p are in use, and
// entry 0 is the whole that the others are parts of.
struct ScaledStump {
  int32_t n;
  ScaledPart p[3];
};

// Positions and sizes are scaled in 10-bit fixed point. A part weighs its code (2 or 3) times 2^20
// / area, where area is the scaled window less a one-pixel border. With a 20 x 20 window at scale
// 1 the area is 18 x 18 = 324, and code 2 gives 6473.
ScaledStump ScaleStump(const Stump& st, int32_t winW, int32_t winH, double scale) {
  const int32_t vw = Rnd((winW - 2) * scale), vh = Rnd((winH - 2) * scale);
  const int64_t area = static_cast<int64_t>(vw) * vh;
  // This is 2^62 / area. Even three times it, for an area of 1, fits in 64 unsigned bits, so the
  // weighting below cannot overflow.
  const int64_t inv = area > 0 ? static_cast<int64_t>(4611686018427387904.0 / static_cast<double>(area)) : 0;
  const int32_t s = static_cast<int32_t>(scale * 1024);
  auto sc = [s](int32_t v) { return (v * s + 512) >> 10; };
  ScaledStump out{};
  out.n = st.rects;
  int64_t acc = 0;
  int32_t area0 = 0;
  for (int32_t r = 0; r < st.rects; ++r) {
    ScaledPart& q = out.p[r];
    q.x = sc(st.r[r].x), q.y = sc(st.r[r].y), q.w = sc(st.r[r].w), q.h = sc(st.r[r].h);
    if (r == 0) {
      area0 = q.w * q.h;
    } else {
      const uint64_t weighted =
          static_cast<uint64_t>(inv) * (st.r[r].code == 2 ? 2u : 3u) + (uint64_t{1} << 41);
      q.weight = static_cast<int32_t>(weighted >> 42);
      acc += static_cast<int64_t>(q.weight) * q.w * q.h;
    }
  }
  // The whole gets the weight that balances its parts, so an evenly lit region scores about zero.
  // A 10 x 10 whole with a 5 x 10 part of weight 6473 has acc = 323650 and gets (50 - 323650) /
  // 100 = -3236, leaving only 50 of imbalance per grey level.
  out.p[0].weight = area0 > 0 ? static_cast<int32_t>(((area0 >> 1) - acc) / area0) : 0;
  return out;
}

// The window position is added here and not in ScaleStump, so one scaled stump serves all windows
// of the same scale.
int32_t ScaledValue(const Plane& p, const FWindow& w, const ScaledStump& s) {
  uint32_t v = 0;
  for (int32_t r = 0; r < s.n; ++r)
    v += static_cast<uint32_t>(s.p[r].weight) *
         BoxSum(p.sum.data(), p.Cols(), w.x + s.p[r].x, w.y + s.p[r].y, s.p[r].w, s.p[r].h);
  return static_cast<int32_t>(v);
}

// A random feature: rectangle 0 the whole, the others parts of it.
Stump RandomStump(std::mt19937& rng, int32_t W, int32_t H, bool three) {
  auto range = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  Stump s;
  s.rects = three ? 3 : 2;
  const int32_t w = range(2, W), h = range(2, H);
  const int32_t x = range(0, W - w), y = range(0, H - h);
  s.r[0] = {-1, static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(w),
            static_cast<uint8_t>(h)};
  for (int32_t r = 1; r < s.rects; ++r) {
    // Halves, thirds and centre parts along one axis, or a free sub-rectangle.
    int32_t rx = x, ry = y, rw = w, rh = h;
    const int32_t kind = range(0, 4);
    if (kind == 0) {
      // The right half is measured from the right edge, so an odd width leaves out the middle
      // column: w = 7 gives parts of 3 starting at 0 or 4.
      rw = std::max(1, w / 2), rx = x + (range(0, 1) ? w - rw : 0);
    } else if (kind == 1) {
      rh = std::max(1, h / 2), ry = y + (range(0, 1) ? h - rh : 0);
    } else if (kind == 2) {
      rw = std::max(1, w / 3), rx = x + range(0, 2) * (w / 3);
      if (rx + rw > x + w) rx = x + w - rw;
    } else if (kind == 3) {
      rh = std::max(1, h / 3), ry = y + range(0, 2) * (h / 3);
      if (ry + rh > y + h) ry = y + h - rh;
    } else {
      rw = range(1, w), rh = range(1, h);
      rx = x + range(0, w - rw), ry = y + range(0, h - rh);
    }
    // The code drawn here, 2 or 3, is the factor ScaleStump puts into the part's weight.
    s.r[r] = {static_cast<int8_t>(range(2, 3)), static_cast<uint8_t>(rx), static_cast<uint8_t>(ry),
              static_cast<uint8_t>(rw), static_cast<uint8_t>(rh)};
  }
  return s;
}

// A random eye feature of a category, its stored rectangles inside the window.
EyeFeature RandomEyeFeature(std::mt19937& rng, int32_t cat, int32_t W, int32_t H) {
  auto range = [&](int32_t lo, int32_t hi) {
    return hi < lo ? lo : std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  EyeFeature f;
  f.category = cat;
  int32_t n = 0;
  auto rect = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    f.rects[n][0] = static_cast<uint8_t>(x), f.rects[n][1] = static_cast<uint8_t>(y);
    f.rects[n][2] = static_cast<uint8_t>(w), f.rects[n][3] = static_cast<uint8_t>(h);
    ++n;
  };
  // Gives a size that divides evenly into the parts and stays at least two below the limit: 4
  // parts in 24 give 4, 8, 12, 16 or 20.
  auto pick = [&](int32_t parts, int32_t limit) { return parts * range(1, (limit - 2) / parts); };
  switch (cat) {
    case 1:
    case 2:
    case 5: {
      const int32_t w = pick(2, W), h = pick(2, H);
      const int32_t x = range(0, W - 2 - w), y = range(0, H - 2 - h);
      rect(x, y, w, h);
      if (cat == 1) {
        rect(x, y, w / 2, h);
      } else if (cat == 2) {
        rect(x, y, w, h / 2);
      } else {
        // The two quarters lie on one diagonal, top left and bottom right.
        rect(x, y, w / 2, h / 2);
        rect(x + w / 2, y + h / 2, w / 2, h / 2);
      }
      break;
    }
    case 3:
    case 4:
    case 8:
    case 9:
    case 10:
    case 11: {
      const int32_t parts = cat >= 10 ? 4 : 3;
      const bool cols = cat == 3 || cat == 8 || cat == 10;
      const int32_t w = cols ? pick(parts, W) : range(1, W - 3);
      const int32_t h = cols ? range(1, H - 3) : pick(parts, H);
      const int32_t x = range(0, W - 2 - w), y = range(0, H - 2 - h);
      rect(x, y, w, h);
      // Categories 3 and 4 take the middle third; 8 and 9 take a random third, 10 and 11 a random
      // quarter.
      const int32_t k = cat == 3 || cat == 4 ? 1 : range(0, parts - 1);
      if (cols)
        rect(x + k * (w / parts), y, w / parts, h);
      else
        rect(x, y + k * (h / parts), w, h / parts);
      break;
    }
    case 6: {
      const int32_t w = range(1, (W - 3) / 2), h = range(1, (H - 3) / 2);
      const int32_t x = range(0, W - 3 - 2 * w), y = range(0, H - 3 - 2 * h);
      // The second box has the size of the first and lies to its right, below it, or diagonally
      // below and right.
      const int32_t form = range(0, 2);
      rect(x, y, w, h);
      if (form == 0)
        rect(x + w, y, w, h);
      else if (form == 1)
        rect(x, y + h, w, h);
      else
        rect(x + w, y + h, w, h);
      break;
    }
    default: {  // 7
      // Two boxes of a x b and b x a touch at a corner and together span a + b both ways. If W and
      // H differ, that span may exceed the shorter side; range then returns 0 and EyeFeatureFits
      // decides whether the feature stays.
      const int32_t a = range(1, (W - 3) / 2), b = range(1, (H - 3) / 2);
      const int32_t x = range(0, W - 3 - a - b), y = range(0, H - 3 - a - b);
      rect(x, y, a, b);
      rect(x + a, y + b, b, a);
      break;
    }
  }
  return f;
}

// Percentiles of a sample of values.
void Spread(std::vector<double> v, double* lo, double* hi) {
  if (v.empty()) {
    *lo = 0, *hi = 1;
    return;
  }
  const size_t a = v.size() / 100, b = v.size() - 1 - v.size() / 100;
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(a), v.end());
  *lo = v[a];
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(b), v.end());
  *hi = v[b];
  if (*hi <= *lo) *hi = *lo + 1;
}

// Fixed-point units of the learned scores: feature leaves count 2^40 as 1, eye tables count 1024
// as 1. Both are limited to plus or minus 4 before conversion, so a single learner cannot dominate
// a stage.
constexpr double kLeafOne = 1099511627776.0;  // 2^40
constexpr double kTableOne = 1024.0;
constexpr double kLeafLimit = 4.0;

template <typename F>
void Parallel(int32_t threads, int32_t n, F fn) {
  threads = std::max(1, std::min(threads, n));
  std::vector<std::thread> pool;
  for (int32_t t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int32_t i = t; i < n; i += threads) fn(i);
    });
  for (std::thread& th : pool) th.join();
}

}  // namespace

// Must run after the pixels are set and before any window is scored. Both tables have one extra
// row and column, so that a box touching the top or left edge needs no special case. Pixel rows
// are packed, width bytes each, while the table row lengths are given in bytes.
void Plane::Integrate() {
  sum.assign(static_cast<size_t>(width + 1) * (height + 1), 0);
  sq.assign(sum.size(), 0);
  MatrixHeader img{}, s{}, q{};
  MatrixInitHeader(&img, height, width, CODE_8U, px.data(), width);
  MatrixInitHeader(&s, height + 1, width + 1, CODE_32S, sum.data(), 4 * (width + 1));
  MatrixInitHeader(&q, height + 1, width + 1, CODE_32S, sq.data(), 4 * (width + 1));
  IntegralImage(&img, &s, &q);
}

int32_t ScaledSize(int32_t size, double scale) {
  return Rnd(size * scale);
}

// Measures contrast inside a one-pixel border, scaled with the window. area x squares - sum^2 is
// area^2 times the variance, so the result is the standard deviation times 2^20: area 324 and
// deviation 10 give 10485760. Returns -1 for a flat or empty window.
int64_t FeatureWindowFactor(const Plane& p, const FWindow& w, int32_t winW, int32_t winH) {
  const int32_t e = Rnd(w.scale), vw = Rnd((winW - 2) * w.scale), vh = Rnd((winH - 2) * w.scale);
  const int64_t area = static_cast<int64_t>(vw) * vh;
  if (area <= 0) return -1;
  const int32_t s = static_cast<int32_t>(BoxSum(p.sum.data(), p.Cols(), w.x + e, w.y + e, vw, vh));
  const int32_t q = static_cast<int32_t>(BoxSq(p.sq.data(), p.Cols(), w.x + e, w.y + e, vw, vh));
  const uint64_t spread = static_cast<uint64_t>(area) * static_cast<uint64_t>(static_cast<int64_t>(q)) -
                          static_cast<uint64_t>(static_cast<int64_t>(s) * s);
  const int64_t v = static_cast<int64_t>(spread * 65536u);
  // v is a multiple of 65536, so the test refuses a spread of zero and one that came out negative;
  // the smallest positive spread passes.
  if (v < 10000) return -1;
  return static_cast<int64_t>(std::sqrt(static_cast<double>(v))) * 4096 / area;
}

int32_t StumpValue(const Plane& p, const FWindow& w, const Stump& s, int32_t winW, int32_t winH) {
  return ScaledValue(p, w, ScaleStump(s, winW, winH, w.scale));
}

// Compares the value with threshold x nf / 2^31, so the threshold scales with the window's
// contrast. With nf = 10485760 and a threshold of 2048 the limit is 10: a value of 9 goes left and
// 10 goes right.
bool StumpLeft(int32_t value, int64_t nf, int32_t threshold) {
  const int64_t product =
      static_cast<int64_t>(static_cast<uint64_t>(nf) * static_cast<uint64_t>(int64_t{threshold}));
  return value < static_cast<int32_t>(product >> 31);
}

// Rescales each stump for this one window, which is simple but slow; the candidate search in
// TrainFeatureCascade keeps its scaled stumps instead.
int64_t FStageSum(const Plane& p, const FWindow& w, const FStage& st, int64_t nf, int32_t winW,
                  int32_t winH) {
  int64_t acc = 0;
  for (const Stump& s : st.stumps)
    acc = WrapAdd64(acc, StumpLeft(StumpValue(p, w, s, winW, winH), nf, s.threshold) ? s.left : s.right);
  return acc;
}

// Returns 1 when all stages accept, and -k when stage k refuses. Stage 0 therefore gives 0, and -1
// means either stage 1 or a flat window, so test for 1 and not for the sign alone. A cascade
// without stages accepts any window that is not flat.
int32_t FClassify(const FCascade& c, const Plane& p, const FWindow& w) {
  const int64_t nf = FeatureWindowFactor(p, w, c.width, c.height);
  if (nf < 0) return -1;
  for (size_t k = 0; k < c.stages.size(); ++k)
    if (FStageSum(p, w, c.stages[k], nf, c.width, c.height) <
        WrapAdd64(c.stages[k].threshold, FEATURE_CASCADE_STAGE_MARGIN))
      return -static_cast<int32_t>(k);
  return 1;
}

// Spreads the three-rectangle learners evenly over the whole cascade by watching where the running
// quotient steps up. With total 10 and threeRects 3 the slots are g = 3, 6 and 9.
bool ThreeRectSlot(int32_t g, int32_t total, int32_t threeRects) {
  return total > 0 && (int64_t{g + 1} * threeRects / total) != (int64_t{g} * threeRects / total);
}

// Fields are packed in the order written here. A stump takes 24 bytes plus 5 for each rectangle,
// so 34 with two and 39 with three. Stage count and window size get one byte each and must stay
// below 256.
std::vector<uint8_t> WriteFeatureBlob(const FCascade& c, int32_t sizeHint) {
  std::vector<uint8_t> out;
  int32_t total = 0;
  for (const FStage& st : c.stages) total += static_cast<int32_t>(st.stumps.size());
  Put<int32_t>(out, sizeHint > 0 ? sizeHint : 256 * total);
  Put<uint8_t>(out, static_cast<uint8_t>(c.stages.size()));
  Put<uint8_t>(out, static_cast<uint8_t>(c.width));
  Put<uint8_t>(out, static_cast<uint8_t>(c.height));
  for (const FStage& st : c.stages) {
    Put<int32_t>(out, static_cast<int32_t>(st.stumps.size()));
    Put<int64_t>(out, st.threshold);
    for (const Stump& s : st.stumps) {
      Put<int64_t>(out, s.left);
      Put<int64_t>(out, s.right);
      Put<int8_t>(out, 0);   // left link
      Put<int8_t>(out, -1);  // right link
      Put<int32_t>(out, s.threshold);
      Put<uint8_t>(out, 0);  // tag
      Put<int8_t>(out, static_cast<int8_t>(s.rects));
      for (int32_t r = 0; r < s.rects; ++r) {
        // Rectangle 0 is written with code -1 whatever the stump holds, as its weight is derived
        // from the others.
        Put<int8_t>(out, r == 0 ? int8_t{-1} : s.r[r].code);
        Put<uint8_t>(out, s.r[r].x);
        Put<uint8_t>(out, s.r[r].y);
        Put<uint8_t>(out, s.r[r].w);
        Put<uint8_t>(out, s.r[r].h);
      }
    }
  }
  return out;
}

// --- eye cascade ------------------------------------------------------------------------------

double EyeColumnScale(int32_t column, int32_t scaleCount) {
  // The scan and the tables step down from the largest scale by repeated multiplication.
  double u = Lineth_EyeCascadeScale(scaleCount, 0);
  for (int32_t k = 0; k < column; ++k) u *= kEyeScaleDown;
  return u;
}

namespace {

// Climbs from the smallest scale, the last column, while EyeColumnScale steps down from the
// largest. The two products can differ in their last bits and so round to different sizes, so one
// should not be swapped for the other.
int64_t EyeArea(int32_t column, int32_t W, int32_t H, int32_t scaleCount) {
  double x = kEyeBaseScale;
  for (int32_t k = scaleCount - 1; k > column; --k) x *= kEyeScaleStep;
  return static_cast<int64_t>(Rnd((W - 2) * x)) * Rnd((H - 2) * x);
}

}  // namespace

// Returns 2^28 / sqrt(area x squares - sum^2), an inverse contrast that EyeBin multiplies with the
// feature value. A spread of 1048576 gives 268435456 / 1024 = 262144. Zero is reserved for a flat
// window, which callers leave out.
int32_t EyeWindowFactor(const Plane& p, const EWindow& w, int32_t winW, int32_t winH, int32_t scaleCount) {
  const double u = EyeColumnScale(w.column, scaleCount);
  const int32_t b = Rnd(u), bw = Rnd((winW - 2) * u), bh = Rnd((winH - 2) * u);
  const int32_t sum = static_cast<int32_t>(BoxSum(p.sum.data(), p.Cols(), w.x + b, w.y + b, bw, bh));
  const uint32_t squares = BoxSq(p.sq.data(), p.Cols(), w.x + b, w.y + b, bw, bh);
  const int64_t v = EyeArea(w.column, winW, winH, scaleCount) * static_cast<int64_t>(squares) -
                    static_cast<int64_t>(sum) * sum;
  if (v <= 0) return 0;
  return static_cast<int32_t>(268435456.0 / std::sqrt(static_cast<double>(v)));
}

// EyeFeatureParts turns the stored rectangles into at most four weighted boxes at this column's
// scale, in the order x, y, width, height, weight. The scale is passed in 10-bit fixed point, cut
// rather than rounded.
int32_t EyeValue(const Plane& p, const EWindow& w, const EyeFeature& f, int32_t scaleCount) {
  const int32_t fx = static_cast<int32_t>(1024 * EyeColumnScale(w.column, scaleCount));
  EyeRect rects[3];
  for (int32_t r = 0; r < 3; ++r) rects[r] = {f.rects[r][0], f.rects[r][1], f.rects[r][2], f.rects[r][3]};
  int32_t parts[4][5] = {};
  const int32_t n = EyeFeatureParts(rects, f.category, fx, parts);
  uint32_t v = 0;
  for (int32_t k = 0; k < n; ++k)
    v += static_cast<uint32_t>(parts[k][4]) *
         BoxSum(p.sum.data(), p.Cols(), w.x + parts[k][0], w.y + parts[k][1], parts[k][2], parts[k][3]);
  return static_cast<int32_t>(v);
}

// Normalises the value by the window factor, shifts it by the feature's offset and maps it to a
// table index, rounded to nearest. Values beyond the trained range fall into the first or last
// bin. Training calls this same function, so table and lookup agree on every bin.
int32_t EyeBin(int32_t m, int32_t value, int32_t offset, int32_t scale) {
  const int32_t t = Add32(Mul32(m, value), offset) >> 14;
  return std::clamp(Add32(Mul32(t, scale), 1 << 20) >> 21, 0, EYE_CASCADE_BINS - 1);
}

// Returns 1 on acceptance, -i when stage i refuses and 0 for a flat window, so 0 can also mean
// stage 0. *score is set for flat and accepted windows but left untouched when a stage refuses.
int32_t EClassify(const ECascade& c, const Plane& p, const EWindow& w, int32_t* score) {
  const int32_t m = EyeWindowFactor(p, w, c.width, c.height, c.scaleCount);
  if (m == 0) {
    *score = 0;
    return 0;
  }
  int32_t margin = 0;
  for (size_t i = 0; i < c.stages.size(); ++i) {
    int32_t s = 0;
    for (const EyeFeature& f : c.stages[i].features)
      s = Add32(s, f.table[EyeBin(m, EyeValue(p, w, f, c.scaleCount), f.offset, f.scale)]);
    // Subtracting threshold - 1 makes a sum equal to the threshold pass with 1 to spare. The
    // margin adds up whole units of 1024: a sum of 5000 against 2000 is 3001 over and adds 2.
    const int64_t over = static_cast<int64_t>(s) - Add32(c.stages[i].threshold, -1);
    if (over <= 0) return -static_cast<int32_t>(i);
    margin = Add32(margin, static_cast<int32_t>(over >> 10));
  }
  *score = margin;
  return 1;
}

// Checks the stored rectangles first and then the boxes at each scale, because rounding can shrink
// a narrow part to nothing or push it past the scaled window even when the stored rectangle fits.
bool EyeFeatureFits(const EyeFeature& f, int32_t winW, int32_t winH, int32_t scaleCount) {
  for (int32_t r = 0; r < (f.category == 5 ? 3 : 2); ++r)
    if (f.rects[r][0] + f.rects[r][2] > winW || f.rects[r][1] + f.rects[r][3] > winH) return false;
  EyeRect rects[3];
  for (int32_t r = 0; r < 3; ++r) rects[r] = {f.rects[r][0], f.rects[r][1], f.rects[r][2], f.rects[r][3]};
  for (int32_t col = 0; col < scaleCount; ++col) {
    const double u = EyeColumnScale(col, scaleCount);
    const int32_t fx = static_cast<int32_t>(1024 * u);
    int32_t parts[4][5] = {};
    const int32_t n = EyeFeatureParts(rects, f.category, fx, parts);
    for (int32_t k = 0; k < n; ++k)
      if (parts[k][0] < 0 || parts[k][1] < 0 || parts[k][2] <= 0 || parts[k][3] <= 0 ||
          parts[k][0] + parts[k][2] > Rnd(winW * u) || parts[k][1] + parts[k][3] > Rnd(winH * u))
        return false;
  }
  return true;
}

std::vector<uint8_t> WriteEyeBlob(const ECascade& c) {
  std::vector<uint8_t> out;
  // Placeholder for the total size, filled in at the end once the length is known.
  Put<int32_t>(out, 0);
  Put<int32_t>(out, static_cast<int32_t>(c.stages.size()));
  Put<int32_t>(out, c.width);
  Put<int32_t>(out, c.height);
  for (const EStage& st : c.stages) {
    int32_t counts[EYE_CASCADE_CATEGORIES] = {};
    // Categories run from 1 to EYE_CASCADE_CATEGORIES; a value outside that range would index past
    // counts.
    for (const EyeFeature& f : st.features) ++counts[f.category - 1];
    Put<int32_t>(out, static_cast<int32_t>(st.features.size()));
    for (int32_t v : counts) Put<int32_t>(out, v);
    Put<int32_t>(out, st.threshold);
    // Features are grouped by category to match the counts written above. This may change their
    // order within the stage, which leaves the stage sum as it was, since wrapping addition does
    // not depend on order.
    for (int32_t cat = 1; cat <= EYE_CASCADE_CATEGORIES; ++cat)
      for (const EyeFeature& f : st.features) {
        if (f.category != cat) continue;
        for (int32_t r = 0; r < (cat == 5 ? 3 : 2); ++r)
          for (int32_t k = 0; k < 4; ++k) Put<uint8_t>(out, f.rects[r][k]);
        for (int32_t b = 0; b < EYE_CASCADE_BINS; ++b) Put<int32_t>(out, f.table[b]);
        // The stored value is 8192 minus the offset, so the same subtraction restores it: an
        // offset of 1000 is written as 7192.
        Put<int32_t>(out, Add32(8192, -f.offset));  // raw offset q
        Put<int32_t>(out, f.scale);
      }
  }
  const int32_t size = static_cast<int32_t>(out.size());
  memcpy(out.data(), &size, 4);
  return out;
}

namespace {
constexpr int32_t kEyeCropSide = 68;
}  // namespace

// Maps an image point into the square eye crop; region is x, y, width and height, and neither size
// may be zero. With region {100, 50, 136, 136}, x = 134 maps to 34 x 68 / 136 = 17, or 67 - 17 =
// 50 when mirrored.
void EyeCropPoint(double x, double y, const int32_t region[4], bool mirrored, double* cx, double* cy) {
  const double u = (x - region[0]) * kEyeCropSide / region[2];
  *cx = mirrored ? kEyeCropSide - 1 - u : u;
  *cy = (y - region[1]) * kEyeCropSide / region[3];
}

// The quotients come to 2 columns and 1 row, and the mirrored case uses one column less: x = 10
// with w = 20 gives 22 plain and 21 mirrored.
void EyeBoxCentre(int32_t x, int32_t y, int32_t w, int32_t h, bool mirrored, double* cx, double* cy) {
  // The finder shifts a found box by 68 / 30 columns and 68 / 40 rows (integer quotients), the
  // mirrored one after turning it back; the locator takes the middle of the mapped box.
  const int32_t shift = kEyeCropSide / 30, rows = kEyeCropSide / 40;
  *cx = mirrored ? x + (shift - 1) + w / 2.0 : x + shift + w / 2.0;
  *cy = y + rows + h / 2.0;
}

// Reserves the first feature of every stage after the first for category 5. TrainEyeCascade draws
// category 5 nowhere else.
bool EyeFifthCategorySlot(int32_t stage, int32_t index) {
  return stage > 0 && index == 0;
}

// --- boosting ---------------------------------------------------------------------------------

namespace {

// Weighted samples of one stage: positives first.
struct StageSet {
  std::vector<int32_t> pos, neg;  // indices into the caller's window lists
};

template <typename W>
void ShuffleOrder(std::vector<size_t>* order, size_t n, std::mt19937& rng) {
  order->resize(n);
  std::iota(order->begin(), order->end(), size_t{0});
  std::shuffle(order->begin(), order->end(), rng);
}

}  // namespace

// Builds the stages one after another. Each gathers negatives that the cascade so far still
// accepts, adds stumps by boosting, then sets a threshold that keeps the wanted share of
// positives. The images must already be integrated, and the image index of each window must be
// valid.
FCascade TrainFeatureCascade(const std::vector<Plane>& images, const std::vector<FWindow>& positives,
                             const std::vector<FWindow>& pool, const BoostParams& prm,
                             std::vector<StageReport>* report) {
  FCascade c;
  std::mt19937 rng(prm.seed);
  int32_t total = 0;
  for (int32_t n : prm.stageCounts) total += n;
  // Windows and their factors; the flat ones never reach a stage.
  std::vector<FWindow> pos;
  // Runs parallel to pos, so both have to be extended and filtered together.
  std::vector<int64_t> posNf;
  for (const FWindow& w : positives) {
    const int64_t nf = FeatureWindowFactor(images[w.image], w, c.width, c.height);
    if (nf >= 0) pos.push_back(w), posNf.push_back(nf);
  }
  std::vector<size_t> order;
  ShuffleOrder<FWindow>(&order, pool.size(), rng);
  // The position in the shuffled pool is kept from stage to stage, so each stage goes on with
  // fresh windows before old ones come round again.
  size_t next = 0;
  int32_t g = 0;
  for (size_t k = 0; k < prm.stageCounts.size(); ++k) {
    // Negatives that the stages so far accept.
    std::vector<FWindow> neg;
    std::vector<int64_t> negNf;
    int64_t tried = 0;
    // A second pass restarts the order from the beginning when the end is reached first. If the
    // pool still yields too few, the stage trains on what it has.
    for (size_t pass = 0; pass < 2 && static_cast<int32_t>(neg.size()) < prm.negatives; ++pass) {
      if (next >= order.size()) next = 0;
      for (; next < order.size() && static_cast<int32_t>(neg.size()) < prm.negatives; ++next) {
        const FWindow& w = pool[order[next]];
        ++tried;
        if (FClassify(c, images[w.image], w) != 1) continue;
        neg.push_back(w), negNf.push_back(FeatureWindowFactor(images[w.image], w, c.width, c.height));
      }
    }
    StageReport rep;
    rep.negatives = static_cast<int32_t>(neg.size());
    rep.falseAlarm = tried ? static_cast<double>(neg.size()) / tried : 0;
    const size_t P = pos.size(), N = neg.size(), S = P + N;
    std::vector<double> wt(S);
    // Positives and negatives each start with half of the total weight, whatever their numbers:
    // 1000 positives weigh 0.0005 each and 4000 negatives 0.000125. The lower limit of 1 avoids
    // dividing by zero for an empty class.
    for (size_t i = 0; i < S; ++i)
      wt[i] = i < P ? 0.5 / std::max<size_t>(P, 1) : 0.5 / std::max<size_t>(N, 1);
    auto win = [&](size_t i) -> const FWindow& { return i < P ? pos[i] : neg[i - P]; };
    auto nfOf = [&](size_t i) { return i < P ? posNf[i] : negNf[i - P]; };
    std::vector<int64_t> score(S, 0);
    FStage st;
    // t counts within the stage, while g runs on through the whole cascade, as ThreeRectSlot
    // expects.
    for (int32_t t = 0; t < prm.stageCounts[k]; ++t, ++g) {
      const bool three = ThreeRectSlot(g, total, prm.threeRects);
      std::vector<Stump> cands(static_cast<size_t>(prm.pool));
      // Candidates are drawn here, on one thread, because the generator is shared; the choice of
      // stump then does not depend on the number of threads.
      for (Stump& s : cands) s = RandomStump(rng, c.width, c.height, three);
      std::vector<double> z(cands.size(), 1e300);
      Parallel(prm.threads, static_cast<int32_t>(cands.size()), [&](int32_t ci) {
        Stump& s = cands[static_cast<size_t>(ci)];
        std::vector<double> r(S);
        // Pool windows share few distinct scales as a rule, so a linear search suffices. The
        // pointer taken from the cache is used for the current window only, since a later
        // emplace_back may move the entries.
        std::vector<std::pair<double, ScaledStump>> cache;
        for (size_t i = 0; i < S; ++i) {
          const FWindow& w = win(i);
          const ScaledStump* ss = nullptr;
          for (const auto& e : cache)
            if (e.first == w.scale) ss = &e.second;
          if (!ss) {
            cache.emplace_back(w.scale, ScaleStump(s, c.width, c.height, w.scale));
            ss = &cache.back().second;
          }
          // Solves the test in StumpLeft for the threshold, which puts all windows on one axis
          // whatever their contrast: a value of 10 with nf = 10485760 lands at 2048.
          r[i] = static_cast<double>(ScaledValue(images[w.image], w, *ss)) * 2147483648.0 /
                 static_cast<double>(std::max<int64_t>(nfOf(i), 1));
        }
        std::vector<double> sample;
        // At most a few thousand values are enough for the percentiles: 10000 samples are taken in
        // steps of 5, giving 2000.
        for (size_t i = 0; i < S; i += std::max<size_t>(1, S / 2000)) sample.push_back(r[i]);
        double lo, hi;
        Spread(sample, &lo, &hi);
        constexpr int32_t kBins = 64;
        double wp[kBins] = {}, wn[kBins] = {};
        for (size_t i = 0; i < S; ++i) {
          const int32_t b =
              static_cast<int32_t>(std::clamp((r[i] - lo) / (hi - lo) * kBins, 0.0, kBins - 1.0));
          (i < P ? wp : wn)[b] += wt[i];
        }
        double pl = 0, nl = 0, pt = 0, nt = 0;
        for (int32_t b = 0; b < kBins; ++b) pt += wp[b], nt += wn[b];
        double best = 1e300;
        int32_t bestB = 1;
        for (int32_t b = 1; b < kBins; ++b) {
          pl += wp[b - 1], nl += wn[b - 1];
          // Lower means a cleaner split. If 0.4 of the positives' 0.5 and 0.1 of the negatives'
          // 0.5 go left, the sum is 0.2 + 0.2 = 0.4; a stump that splits both classes alike gives
          // 0.5.
          const double zz = std::sqrt(pl * nl) + std::sqrt((pt - pl) * (nt - nl));
          if (zz < best) best = zz, bestB = b;
        }
        // The threshold is the lower edge of bin bestB: a range of -3200 to 3200 with bestB = 3
        // gives -3200 + 6400 x 3 / 64 = -2900.
        const double edge = std::clamp(lo + (hi - lo) * bestB / kBins, -2147483647.0, 2147483647.0);
        s.threshold = static_cast<int32_t>(std::lround(edge));
        z[static_cast<size_t>(ci)] = best;
      });
      const size_t bi = static_cast<size_t>(std::min_element(z.begin(), z.end()) - z.begin());
      Stump s = cands[bi];
      // Leaves from the exact decisions.
      std::vector<uint8_t> left(S);
      double pl = 0, nl = 0, pr = 0, nr = 0;
      for (size_t i = 0; i < S; ++i) {
        // The histogram only approximates each side's weight, so the sides are decided again with
        // the integer test that FClassify uses.
        left[i] =
            StumpLeft(StumpValue(images[win(i).image], win(i), s, c.width, c.height), nfOf(i), s.threshold);
        (left[i] ? (i < P ? pl : nl) : (i < P ? pr : nr)) += wt[i];
      }
      const double eps = 1e-6;
      auto leaf = [&](double wpos, double wneg) {
        // Half the log of the weight ratio: 0.4 against 0.1 gives 0.69. The small eps keeps the
        // log finite when one class is absent, and the limit then caps the result at 4.
        return std::clamp(0.5 * std::log((wpos + eps) / (wneg + eps)), -kLeafLimit, kLeafLimit);
      };
      s.left = static_cast<int64_t>(std::llround(leaf(pl, nl) * kLeafOne));
      s.right = static_cast<int64_t>(std::llround(leaf(pr, nr) * kLeafOne));
      double sumW = 0;
      for (size_t i = 0; i < S; ++i) {
        const int64_t v = left[i] ? s.left : s.right;
        score[i] = WrapAdd64(score[i], v);
        // Samples scored on the wrong side gain weight and the others lose it, so the next stump
        // attends to what is still wrong. A negative on a leaf of 0.69 about doubles, a positive
        // there about halves. The rounded leaf is used, matching the score.
        wt[i] *= std::exp((i < P ? -1.0 : 1.0) * static_cast<double>(v) / kLeafOne);
        sumW += wt[i];
      }
      for (double& w : wt) w /= sumW;
      st.stumps.push_back(s);
    }
    // Threshold: keep the hit rate of the positives that reached the stage.
    std::vector<int64_t> ps(score.begin(), score.begin() + static_cast<ptrdiff_t>(P));
    std::sort(ps.begin(), ps.end());
    // With 250 positives and a hit rate of 0.99, drop is 2, so the third lowest score becomes the
    // limit and at most two positives are lost; ties with it stay.
    const size_t drop = static_cast<size_t>((1.0 - prm.hitRate) * static_cast<double>(P));
    const int64_t keep = P ? ps[std::min(drop, P - 1)] : 0;
    // FClassify adds the margin back before comparing, so the stored threshold is lowered by it
    // and the effective limit is keep.
    st.threshold = WrapAdd64(keep, -FEATURE_CASCADE_STAGE_MARGIN);
    std::vector<FWindow> pos2;
    std::vector<int64_t> nf2;
    int32_t kept = 0, negPass = 0;
    for (size_t i = 0; i < S; ++i) {
      const bool pass = score[i] >= keep;
      // Positives that this stage refuses never reach later ones, so those train without them.
      if (i < P && pass) pos2.push_back(pos[i]), nf2.push_back(posNf[i]), ++kept;
      if (i >= P && pass) ++negPass;
    }
    rep.hitRate = P ? static_cast<double>(kept) / P : 0;
    if (prm.verbose)
      fprintf(stderr, "stage %zu: %zu learners, hit %.4f, stage false alarm %.4f, mined %d (rate %.5f)\n", k,
              st.stumps.size(), rep.hitRate, N ? static_cast<double>(negPass) / N : 0.0, rep.negatives,
              rep.falseAlarm);
    pos.swap(pos2), posNf.swap(nf2);
    c.stages.push_back(std::move(st));
    if (report) report->push_back(rep);
  }
  return c;
}

// Follows the same course as TrainFeatureCascade, but each learner is a feature with a table of
// scores by bin rather than a stump with two leaves, and the sums are 32-bit.
ECascade TrainEyeCascade(const std::vector<Plane>& images, const std::vector<EWindow>& positives,
                         const std::vector<EWindow>& pool, const BoostParams& prm,
                         std::vector<StageReport>* report) {
  ECascade c;
  std::mt19937 rng(prm.seed);
  std::vector<EWindow> pos;
  std::vector<int32_t> posM;
  for (const EWindow& w : positives) {
    const int32_t m = EyeWindowFactor(images[w.image], w, c.width, c.height, c.scaleCount);
    if (m != 0) pos.push_back(w), posM.push_back(m);
  }
  std::vector<size_t> order;
  ShuffleOrder<EWindow>(&order, pool.size(), rng);
  size_t next = 0;
  const int32_t otherCats[10] = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11};
  for (size_t k = 0; k < prm.stageCounts.size(); ++k) {
    std::vector<EWindow> neg;
    std::vector<int32_t> negM;
    int64_t tried = 0;
    for (size_t pass = 0; pass < 2 && static_cast<int32_t>(neg.size()) < prm.negatives; ++pass) {
      if (next >= order.size()) next = 0;
      for (; next < order.size() && static_cast<int32_t>(neg.size()) < prm.negatives; ++next) {
        const EWindow& w = pool[order[next]];
        ++tried;
        int32_t sc = 0;
        // With no stages yet, only the flat windows are sorted out; afterwards EClassify does both
        // jobs.
        if (c.stages.empty()) {
          if (EyeWindowFactor(images[w.image], w, c.width, c.height, c.scaleCount) == 0) continue;
        } else if (EClassify(c, images[w.image], w, &sc) != 1) {
          continue;
        }
        neg.push_back(w),
            negM.push_back(EyeWindowFactor(images[w.image], w, c.width, c.height, c.scaleCount));
      }
    }
    StageReport rep;
    rep.negatives = static_cast<int32_t>(neg.size());
    rep.falseAlarm = tried ? static_cast<double>(neg.size()) / tried : 0;
    const size_t P = pos.size(), N = neg.size(), S = P + N;
    std::vector<double> wt(S);
    for (size_t i = 0; i < S; ++i)
      wt[i] = i < P ? 0.5 / std::max<size_t>(P, 1) : 0.5 / std::max<size_t>(N, 1);
    auto win = [&](size_t i) -> const EWindow& { return i < P ? pos[i] : neg[i - P]; };
    auto mOf = [&](size_t i) { return i < P ? posM[i] : negM[i - P]; };
    std::vector<int32_t> score(S, 0);
    EStage st;
    for (int32_t t = 0; t < prm.stageCounts[k]; ++t) {
      const bool fifth = EyeFifthCategorySlot(static_cast<int32_t>(k), t);
      std::vector<EyeFeature> cands;
      // Features that do not fit at every scale are drawn again until the pool is full. Drawing
      // stays on this thread, as the generator is shared.
      while (static_cast<int32_t>(cands.size()) < prm.pool) {
        const int32_t cat = fifth ? 5 : otherCats[std::uniform_int_distribution<int32_t>(0, 9)(rng)];
        EyeFeature f = RandomEyeFeature(rng, cat, c.width, c.height);
        if (EyeFeatureFits(f, c.width, c.height, c.scaleCount)) cands.push_back(f);
      }
      std::vector<double> z(cands.size(), 1e300);
      Parallel(prm.threads, static_cast<int32_t>(cands.size()), [&](int32_t ci) {
        EyeFeature& f = cands[static_cast<size_t>(ci)];
        std::vector<int32_t> v(S);
        std::vector<double> sample;
        for (size_t i = 0; i < S; ++i) v[i] = EyeValue(images[win(i).image], win(i), f, c.scaleCount);
        // Uses the same wrapping product as EyeBin, so the measured range is the one the bins will
        // see.
        for (size_t i = 0; i < S; i += std::max<size_t>(1, S / 2000))
          sample.push_back(static_cast<double>(Mul32(mOf(i), v[i])));
        double lo, hi;
        Spread(sample, &lo, &hi);
        // Offset and scale spread the range lo to hi over the bins, in the units left after the
        // shift by 14 in EyeBin. For -1638400 to 1638400 the span is 200 and the scale 503211; a
        // product of 0 then gives t = 100 and bin 24.
        f.offset = static_cast<int32_t>(std::clamp(-lo, -2147483647.0, 2147483647.0));
        const double span = std::max(1.0, (hi - lo) / 16384.0);
        f.scale = static_cast<int32_t>(std::clamp(47.99 * 2097152.0 / span, 1.0, 16777216.0));
        double wp[EYE_CASCADE_BINS] = {}, wn[EYE_CASCADE_BINS] = {};
        for (size_t i = 0; i < S; ++i) (i < P ? wp : wn)[EyeBin(mOf(i), v[i], f.offset, f.scale)] += wt[i];
        // The same measure as for stumps, summed over all bins instead of two sides: zero if no
        // bin holds both classes.
        double zz = 0;
        for (int32_t b = 0; b < EYE_CASCADE_BINS; ++b) zz += std::sqrt(wp[b] * wn[b]);
        const double eps = 1e-6;
        // A bin without samples gets log(1) = 0 and so votes for neither class.
        for (int32_t b = 0; b < EYE_CASCADE_BINS; ++b)
          f.table[b] = static_cast<int32_t>(
              std::lround(std::clamp(0.5 * std::log((wp[b] + eps) / (wn[b] + eps)), -kLeafLimit, kLeafLimit) *
                          kTableOne));
        z[static_cast<size_t>(ci)] = zz;
      });
      const size_t bi = static_cast<size_t>(std::min_element(z.begin(), z.end()) - z.begin());
      const EyeFeature& f = cands[bi];
      double sumW = 0;
      for (size_t i = 0; i < S; ++i) {
        // Recomputed with the finished offset, scale and table, so the scores equal those
        // EClassify will sum.
        const int32_t tv = f.table[EyeBin(mOf(i), EyeValue(images[win(i).image], win(i), f, c.scaleCount),
                                          f.offset, f.scale)];
        score[i] = Add32(score[i], tv);
        wt[i] *= std::exp((i < P ? -1.0 : 1.0) * tv / kTableOne);
        sumW += wt[i];
      }
      for (double& w : wt) w /= sumW;
      st.features.push_back(f);
    }
    std::vector<int32_t> ps(score.begin(), score.begin() + static_cast<ptrdiff_t>(P));
    std::sort(ps.begin(), ps.end());
    const size_t drop = static_cast<size_t>((1.0 - prm.hitRate) * static_cast<double>(P));
    // Stored without a margin, unlike the feature cascade: EClassify accepts a sum equal to the
    // threshold.
    st.threshold = P ? ps[std::min(drop, P - 1)] : 0;
    std::vector<EWindow> pos2;
    std::vector<int32_t> m2;
    int32_t negPass = 0;
    for (size_t i = 0; i < S; ++i) {
      const bool pass = score[i] >= st.threshold;
      if (i < P && pass) pos2.push_back(pos[i]), m2.push_back(posM[i]);
      if (i >= P && pass) ++negPass;
    }
    rep.hitRate = P ? static_cast<double>(pos2.size()) / P : 0;
    if (prm.verbose)
      fprintf(stderr, "eye stage %zu: %zu features, hit %.4f, stage false alarm %.4f, mined %d (rate %.5f)\n",
              k, st.features.size(), rep.hitRate, N ? static_cast<double>(negPass) / N : 0.0, rep.negatives,
              rep.falseAlarm);
    pos.swap(pos2), posM.swap(m2);
    c.stages.push_back(std::move(st));
    if (report) report->push_back(rep);
  }
  return c;
}

// Raises the thresholds from stage from onwards without training again; a negative from starts at
// the first stage. delta is in leaf units, so 0.5 adds 2^39, and a negative delta loosens the
// stages.
void FStricter(FCascade* c, int32_t from, double delta) {
  for (size_t k = static_cast<size_t>(std::max(from, 0)); k < c->stages.size(); ++k)
    c->stages[k].threshold =
        WrapAdd64(c->stages[k].threshold, static_cast<int64_t>(std::llround(delta * kLeafOne)));
}

// The eye counterpart, in table units: a delta of 0.5 adds 512.
void EStricter(ECascade* c, int32_t from, double delta) {
  for (size_t k = static_cast<size_t>(std::max(from, 0)); k < c->stages.size(); ++k)
    c->stages[k].threshold =
        Add32(c->stages[k].threshold, static_cast<int32_t>(std::lround(delta * kTableOne)));
}

}  // namespace loctrain
