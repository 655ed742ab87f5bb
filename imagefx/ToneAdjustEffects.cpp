// Set-ups of the tone, colour-adjust and curve effects: each builds its table block (kind 2, zeroed,
// a ClampTable at the start unless said otherwise) from the parameter copy, once at create.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/ToneEffectSetups.h"

namespace {

// Takes 64 bits so that callers can pass wide products and truncated doubles without narrowing
// them first.
uint8_t Clamp255(int64_t v) {
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}
// rb(x): a fraction 0..1 to a byte, rounded.
uint8_t Rb(double x) {
  const double v = 255.0 * x + 0.5;
  // The negated test also catches NaN, which compares false with everything, and turns it into 0
  // before the integer cast.
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<uint8_t>(static_cast<int32_t>(v));
}
// cb(v): a value in byte units, truncated and clamped.
uint8_t Cb(double v) {
  // Unlike Rb this adds no half, so callers that want rounding add 0.5 themselves.
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<uint8_t>(static_cast<int32_t>(v));
}

// A zeroed private block with a ClampTable at its start; 4 without memory.
uint8_t* AllocBlock(ImageEffectObject* o, int64_t bytes, bool clamp = true) {
  // A size outside 1..INT32_MAX and a failed allocation both return null. The object's table is
  // assigned at the end, once the block is filled, so a failure leaves it untouched. Pass clamp =
  // false when the effect's own tables start at byte 0, as the gradient tone does.
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (block == nullptr) return nullptr;
  CodecMemSet(block, 0, static_cast<int32_t>(bytes));
  if (clamp) FillClampTable(block);
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return block;
}

// The offset counts bytes, not words, and has to be a multiple of 4.
int32_t* Words(uint8_t* block, int32_t byteOffset) {
  return reinterpret_cast<int32_t*>(block + byteOffset);
}

// The parameters are an int32 array that also carries bytes, doubles and pointers. Copying the
// bytes avoids reading through a pointer of the wrong type or alignment. The offset is in bytes
// and is not checked against the size of the array.
template <typename T>
T ParamAt(const ImageEffectObject* o, int32_t byteOffset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(o->params) + byteOffset, sizeof(T));
  return v;
}

// trunc((float(p / 100.0) + 1) * 1024) with the product in single precision, kept to what a table
// built from it can use (a gain past 2^20 already maps every non-zero entry to 255).
int32_t PercentGain(int32_t p) {
  // 50 gives 1536 (a factor of 1.5), -100 gives 0, and anything lower gives a negative gain that
  // the caller's clamp turns into 0. The clamp must come before the cast, because converting a
  // float outside the int range is undefined.
  const float g = (static_cast<float>(p / 100.0) + 1.0f) * 1024.0f;
  return static_cast<int32_t>(std::clamp(g, -1048576.0f, 1048576.0f));
}

bool IsFinite(double v) {
  return std::isfinite(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Blends

int32_t SetupBlend(ImageEffectObject* o) {
  // Read as unsigned, a negative amount becomes a huge one and ends at 100, while 0 is raised to
  // 1. The stored amount is therefore within 1..100.
  const uint32_t amount = static_cast<uint32_t>(o->params[0]);
  o->params[0] = amount == 0 ? 1 : static_cast<int32_t>(std::min<uint32_t>(amount, 100));
  o->fitToAux = true;
  // 0x1100 blends with a second image. Other ids that reach this function blend with a solid
  // colour, taken from the first three bytes of the second parameter word.
  if (o->effectId == 0x1100) {
    o->auxAPresent = true;
    return ImageEffectOk;
  }
  o->auxAPresent = false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(o->params);
  const int32_t c[3] = {bytes[4], bytes[5], bytes[6]};
  if (o->formatClass == EffectClassPackedRgb) {
    for (int k = 0; k < 3; ++k) o->blendColor[k] = static_cast<uint32_t>(c[k]);
    return ImageEffectOk;
  }
  // For YUV formats the colour is converted once here. A row of the matrix holds three weights and
  // an offset, and the sum is truncated and then clamped to a byte.
  for (int k = 0; k < 3; ++k) {
    const float* w = o->rgbToYuv[k];
    const float v = ((w[0] * float(c[0]) + w[1] * float(c[1])) + w[2] * float(c[2])) + w[3];
    o->blendColor[k] = Clamp255(static_cast<int64_t>(v));
  }
  return ImageEffectOk;
}

// ---------------------------------------------------------------------------------------------
// Levels and curves

int32_t SetupLevels(ImageEffectObject* o) {
  // A group takes 16 bytes: input low and high, output low and high, then gamma as a double at +8.
  // The four output pointers follow from byte 64. Ranges and pointers are checked for all four
  // groups before anything is allocated or written, so a bad argument leaves the caller's arrays
  // unchanged.
  for (int32_t g = 0; g < 4; ++g) {
    const auto lo = ParamAt<uint8_t>(o, 16 * g), hi = ParamAt<uint8_t>(o, 16 * g + 1);
    if (int32_t{hi} - int32_t{lo} < 2) return ImageEffectBadArgument;
  }
  uint8_t* out[4];
  for (int32_t g = 0; g < 4; ++g) {
    out[g] = ParamAt<uint8_t*>(o, 64 + 8 * g);
    if (out[g] == nullptr) return ImageEffectBadArgument;
  }
  // 768 bytes of clamp table and four tables of 256.
  uint8_t* block = AllocBlock(o, 1792);
  if (block == nullptr) return ImageEffectNoMemory;
  for (int32_t g = 0; g < 4; ++g) {
    const int32_t lo = ParamAt<uint8_t>(o, 16 * g), hi = ParamAt<uint8_t>(o, 16 * g + 1);
    const int32_t a = ParamAt<uint8_t>(o, 16 * g + 2), b = ParamAt<uint8_t>(o, 16 * g + 3);
    double gamma = ParamAt<double>(o, 16 * g + 8);
    // The lower limit keeps 1 / gamma finite and positive.
    gamma = IsFinite(gamma) ? std::clamp(gamma, 0.05, 6.0) : 1.0;  // not a number: no gamma
    uint8_t* t = block + 768 + 256 * g;
    // Inputs below lo become a, those from hi up become b, and between them the fraction is bent
    // by 1 / gamma. With lo 50, hi 200, a 0 and b 255, input 125 is halfway and gives 127 at gamma
    // 1 or 180 at gamma 2. The fraction stays within 0..1, so the result lies between a and b and
    // fits a byte; b below a gives a falling curve.
    for (int32_t k = 0; k < 256; ++k) {
      if (k < lo)
        t[k] = static_cast<uint8_t>(a);
      else if (k >= hi)
        t[k] = static_cast<uint8_t>(b);
      else
        t[k] = static_cast<uint8_t>(
            static_cast<int32_t>(a + (b - a) * std::pow(double(k - lo) / double(hi - lo), 1.0 / gamma)));
    }
    // The caller receives its own copy, so each output array must have room for 256 bytes.
    std::memcpy(out[g], t, 256);
  }
  return ImageEffectOk;
}

namespace {

struct CurvePoints {
  int32_t count;
  const uint8_t* xs;
  const uint8_t* ys;
};

// A group takes 24 bytes: the count at 0, then the two array pointers at +8 and +16, which assumes
// 8-byte pointers. The arrays remain the caller's and are read during set-up alone.
CurvePoints CurveGroup(const ImageEffectObject* o, int32_t g) {
  return {ParamAt<int32_t>(o, 24 * g), ParamAt<const uint8_t*>(o, 24 * g + 8),
          ParamAt<const uint8_t*>(o, 24 * g + 16)};
}

// At least two points and at most 256 (x values are bytes and strictly increase), both arrays given.
bool CurveIsValid(const CurvePoints& c) {
  // The count and pointers are tested before the arrays are read. Strictly rising x matters
  // because CurveTable divides by the distance between neighbouring points.
  if (c.count < 2 || c.count > 256 || c.xs == nullptr || c.ys == nullptr) return false;
  for (int32_t i = 1; i < c.count; ++i)
    if (c.xs[i] <= c.xs[i - 1]) return false;
  return true;
}

// The natural spline of one curve in single precision; `work` holds eight floats per point.
void CurveTable(const CurvePoints& c, float* work, uint8_t* table) {
  // Works in three stages: slopes of the segments, second derivatives from a tridiagonal system,
  // then one cubic evaluated per segment. The eight arrays are cut from `work`, n floats apiece.
  // With two points the interior loops do nothing, the second derivatives stay 0 and the curve is
  // a straight line.
  const int32_t n = c.count;
  float* h = work;
  float* s = h + n;
  float* mu = s + n;
  float* lam = mu + n;
  float* d = lam + n;
  float* cp = d + n;  // elimination coefficients
  float* dp = cp + n;
  float* m = dp + n;  // second derivatives
  for (int32_t i = 0; i + 1 < n; ++i) {
    h[i] = float(c.xs[i + 1]) - float(c.xs[i]);
    s[i] = (float(c.ys[i + 1]) - float(c.ys[i])) / h[i];
  }
  for (int32_t i = 1; i + 1 < n; ++i) {
    // Dividing the row by the two widths makes mu + lam = 1 and the diagonal exactly 2.
    mu[i] = h[i - 1] / (h[i - 1] + h[i]);
    lam[i] = 1.0f - mu[i];
    d[i] = 6.0f * (s[i] - s[i - 1]) / (float(c.xs[i + 1]) - float(c.xs[i - 1]));
  }
  m[0] = m[n - 1] = 0.0f;
  // Forward elimination of mu_i M(i-1) + 2 M_i + lam_i M(i+1) = d_i, then back substitution.
  cp[0] = dp[0] = 0.0f;
  for (int32_t i = 1; i + 1 < n; ++i) {
    // Since mu and cp stay below 1, the divisor stays above 1 and needs no zero test.
    const float denom = 2.0f - mu[i] * cp[i - 1];
    cp[i] = lam[i] / denom;
    dp[i] = (d[i] - mu[i] * dp[i - 1]) / denom;
  }
  // Runs backwards because each value needs the one after it, starting from the 0 set at the last
  // point.
  for (int32_t i = n - 2; i >= 1; --i) m[i] = dp[i] - cp[i] * m[i + 1];
  // The segment index carries over between steps because k only rises. It cannot run past the last
  // segment, since k at or beyond the last x has already been handled.
  int32_t seg = 0;
  for (int32_t k = 0; k < 256; ++k) {
    // Outside the given points the curve is flat at the first or last y.
    if (k < c.xs[0]) {
      table[k] = c.ys[0];
      continue;
    }
    if (k >= c.xs[n - 1]) {
      table[k] = c.ys[n - 1];
      continue;
    }
    while (k >= c.xs[seg + 1]) ++seg;
    const float t = float(k - c.xs[seg]);
    // For the points (0, 0) and (255, 255) the slope is 1 and both second derivatives are 0, so v
    // = t and the table is the identity.
    const float v = (s[seg] - (m[seg] / 3.0f + m[seg + 1] / 6.0f) * h[seg]) * t + float(c.ys[seg]) +
                    (m[seg] / 2.0f) * t * t + (m[seg + 1] - m[seg]) * t * t * t / (6.0f * h[seg]);
    // Between steep points a cubic can overshoot the byte range, so the result is clamped.
    table[k] = Clamp255(static_cast<int64_t>(v));
  }
}

}  // namespace

// Validates the four curves and the four output pointers before allocating, so a refused call
// writes nothing. The curve groups fill bytes 0..95 of the parameters and the output pointers
// follow them.
int32_t SetupCurves(ImageEffectObject* o) {
  CurvePoints curves[4];
  int64_t points = 0;
  for (int32_t g = 0; g < 4; ++g) {
    curves[g] = CurveGroup(o, g);
    if (!CurveIsValid(curves[g])) return ImageEffectBadArgument;
    points += curves[g].count;
  }
  uint8_t* out[4];
  for (int32_t g = 0; g < 4; ++g) {
    out[g] = ParamAt<uint8_t*>(o, 96 + 8 * g);
    if (out[g] == nullptr) return ImageEffectBadArgument;
  }
  // This is 1792 bytes for the clamp table and four curve tables plus 32 bytes (eight floats) per
  // point. Four curves of two points take 2048 bytes.
  uint8_t* block = AllocBlock(o, 32 * (points + 56));
  if (block == nullptr) return ImageEffectNoMemory;
  auto* work = reinterpret_cast<float*>(block + 1792);
  for (int32_t g = 0; g < 4; ++g) {
    uint8_t* t = block + 768 + 256 * g;
    CurveTable(curves[g], work, t);
    // Moves past this curve's scratch area, in the same measure of eight floats per point that the
    // block size uses.
    work += 8 * curves[g].count;
    std::memcpy(out[g], t, 256);
  }
  return ImageEffectOk;
}

// ---------------------------------------------------------------------------------------------
// Tone adjustments

int32_t SetupBrightnessContrast(ImageEffectObject* o) {
  // The parameters are clamped into locals and the stored values are left alone. Brightness works
  // through two exponents, p on the inverted value and q on the result, and contrast is added
  // afterwards in fixed point.
  const int32_t c = std::clamp(o->params[0], -150, 150);
  const int32_t contrast = std::clamp(o->params[1], -100, 100);
  const int32_t m = std::abs(c);
  // The three pieces meet at 50 and 100: p rises from 1 to 1.76, 2.7 and finally 4.5 at 150.
  // Changing a constant in one piece means changing the start of the next, or the slider will
  // jump.
  double p =
      m <= 50 ? 1 + 0.76 * m / 50 : (m <= 100 ? 1.76 + 0.94 * (m - 50) / 50 : 2.7 + 1.8 * (m - 100) / 50);
  double q;
  if (c >= 0) {
    q = c <= 50 ? 1 + 0.12 * c / 50 : (c <= 100 ? 1.12 + 0.07 * (c - 50) / 50 : 1.19 + 0.18 * (c - 100) / 50);
  } else {
    // Darkening uses the reciprocal exponents, so p and q fall below 1.
    p = 1 / p;
    q = m <= 50 ? 1 / (1 + 0.12 * m / 50)
                : (m <= 100 ? 1 / (1.12 + 0.01 * (m - 50) / 50) : 1 / (1.135 + 0.005 * (m - 100) / 50));
  }
  // Contrast strength with 20 fractional bits; contrast 100 gives 6291.
  const auto k = static_cast<int32_t>(contrast / 100.0 * 0.006 * 1048576);
  uint8_t* block = AllocBlock(o, 1024);
  if (block == nullptr) return ImageEffectNoMemory;
  for (int32_t i = 0; i < 256; ++i) {
    const double inner = (255 - 255 * std::pow((255 - i) / 255.0, p)) / 255;
    const int32_t f = Clamp255(static_cast<int64_t>(255 * std::pow(inner, q)));
    // 0, 128 and 255 stay fixed because one of the two factors is 0 there. At contrast 100, 192
    // becomes 216 and 64 becomes 39; the right shift rounds the negative change down.
    const int32_t v = f > 128 ? f + (((255 - f) * (f - 128) * k) >> 20) : f + ((f * (f - 128) * k) >> 20);
    block[768 + i] = Clamp255(v);
  }
  return ImageEffectOk;
}

int32_t SetupExposure(ImageEffectObject* o) {
  double x = ParamAt<double>(o, 0);
  // The limits keep the power finite.
  x = IsFinite(x) ? std::clamp(x, -5.0, 5.0) : 0.0;  // not a number: no change
  // One step multiplies the exponent by 1.75, and negative exposure takes the reciprocal.
  double p = std::pow(1.75, std::fabs(x));
  if (x < 0) p = 1 / p;
  uint8_t* block = AllocBlock(o, 2048);
  if (block == nullptr) return ImageEffectNoMemory;
  for (int32_t j = 0; j < 256; ++j) {
    // At exposure 1, entry 128 becomes 256 - 256 * 0.5^1.75, truncated to 179. Darkening measures
    // from 260, so its power base does not fall below 5 / 260 and white comes down as well.
    const double v =
        x >= 0 ? 256 - 256 * std::pow((256 - j) / 256.0, p) : 260 - 260 * std::pow((260 - j) / 260.0, p);
    block[768 + j] = Clamp255(static_cast<int64_t>(v));
  }
  int32_t* r = Words(block, 1024);
  // Reciprocals with 15 fractional bits let a kernel multiply where it would divide: 3 gives
  // 10922. Entry 0 repeats entry 1, so a zero divisor still finds a value.
  for (int32_t k = 1; k < 256; ++k) r[k] = 32768 / k;
  r[0] = r[1];
  return ImageEffectOk;
}

int32_t SetupSaturation(ImageEffectObject* o) {
  // 768 bytes of clamp table and 1025 words, because index 1024 is included.
  uint8_t* block = AllocBlock(o, 4868);
  if (block == nullptr) return ImageEffectNoMemory;
  int32_t* r = Words(block, 768);
  // Reciprocals with 20 fractional bits, from 1048576 at 1 down to 1024 at 1024. Entry 0 is again
  // a copy of entry 1.
  for (int32_t k = 1; k <= 1024; ++k) r[k] = 1048576 / k;
  r[0] = r[1];
  return ImageEffectOk;
}

// Solves the same kind of natural spline as CurveTable, but takes int points and evaluates in
// fixed point. It needs at least two points with strictly rising x and checks neither; points past
// the 32nd are ignored. The values are not clamped and can leave 0..255, so byte tables go through
// PresetSpline.
void PresetSplineValues(const int32_t* xs, const int32_t* ys, int32_t count, int32_t* values) {
  constexpr int32_t kMax = 32;
  const int32_t n = std::min(count, kMax) - 1;  // segments
  float h[kMax], s[kMax], m[kMax] = {}, cp[kMax] = {}, dp[kMax] = {};
  for (int32_t k = 0; k < n; ++k) {
    h[k] = float(xs[k + 1] - xs[k]);
    s[k] = float(ys[k + 1] - ys[k]) / h[k];
  }
  // h(i-1) M(i-1) + 2 (h(i-1) + h(i)) M(i) + h(i) M(i+1) = 6 (s(i) - s(i-1)), M0 = Mn = 0.
  for (int32_t i = 1; i < n; ++i) {
    // The row is not divided by the widths here, so the diagonal is 2 * (h(i-1) + h(i)) and not 2.
    const float diag = 2.0f * (h[i - 1] + h[i]) - h[i - 1] * cp[i - 1];
    cp[i] = h[i] / diag;
    dp[i] = (6.0f * (s[i] - s[i - 1]) - h[i - 1] * dp[i - 1]) / diag;
  }
  for (int32_t i = n - 1; i >= 1; --i) m[i] = dp[i] - cp[i] * m[i + 1];
  int32_t seg = 0;
  for (int32_t x = 0; x < 256; ++x) {
    if (x < xs[0]) {
      values[x] = ys[0];
      continue;
    }
    // Strictly greater: the last point itself is still computed from the last segment.
    if (x > xs[n]) {
      values[x] = ys[n];
      continue;
    }
    while (seg + 1 < n && x >= xs[seg + 1]) ++seg;
    const double hk = h[seg];
    // The cubic's coefficients are truncated to 20 fractional bits, so the loop's final arithmetic
    // is pure integer.
    const auto c1 =
        static_cast<int64_t>((double(s[seg]) - hk * (2.0 * m[seg] + m[seg + 1]) / 6.0) * 1048576.0);
    const auto c2 = static_cast<int64_t>(double(m[seg]) / 2.0 * 1048576.0);
    const auto c3 = static_cast<int64_t>((double(m[seg + 1]) - m[seg]) / (6.0 * hk) * 1048576.0);
    const int64_t t = x - xs[seg];
    // The cubic is evaluated from the highest power down and the shift removes the fraction. At
    // the start of a segment t is 0, so the value is exactly that point's y.
    values[x] = static_cast<int32_t>((((c3 * t + c2) * t + c1) * t >> 20) + ys[seg]);
  }
}

// `table` must hold 256 bytes. Clamping here cuts off any overshoot of the spline.
void PresetSpline(const int32_t* xs, const int32_t* ys, int32_t count, uint8_t* table) {
  int32_t values[256];
  PresetSplineValues(xs, ys, count, values);
  for (int32_t x = 0; x < 256; ++x) table[x] = Clamp255(values[x]);
}

int32_t SetupMidtoneCurve(ImageEffectObject* o) {
  // The clamped value is written back, so later readers of the parameters see the same limit as
  // the table.
  o->params[0] = std::clamp(o->params[0], -30, 30);
  const int32_t b = o->params[0];
  uint8_t* block = AllocBlock(o, 1536);
  if (block == nullptr) return ImageEffectNoMemory;
  // The middle point slides across the diagonal: 30 puts it at (41, 101) and brightens, -30 at
  // (101, 41) and darkens, 0 leaves a straight line. Its x stays within 41..101, so the x values
  // keep rising as the spline requires.
  const int32_t xs[3] = {0, 71 - b, 255}, ys[3] = {0, 71 + b, 255};
  PresetSpline(xs, ys, 3, block + 768);
  // The three channels have separate tables with the same contents.
  std::memcpy(block + 1024, block + 768, 256);
  std::memcpy(block + 1280, block + 768, 256);
  return ImageEffectOk;
}

// Builds one table per control and chains them into T: A for the highlights (e), B for the shadows
// (h), C for the darks (g) and D for the lights (f), with C and D first merged into E. Every
// control at 0 makes its exponent 1, which leaves its table without a change. All six tables
// remain in the block.
int32_t SetupToneRanges(ImageEffectObject* o) {
  const int32_t e = std::clamp(o->params[0], -100, 100), h = std::clamp(o->params[1], -100, 100);
  const int32_t f = std::clamp(o->params[2], -100, 100), g = std::clamp(o->params[3], -100, 100);
  uint8_t* block = AllocBlock(o, 2304);
  if (block == nullptr) return ImageEffectNoMemory;
  uint8_t* T = block + 768;
  uint8_t* A = block + 1024;
  uint8_t* D = block + 1280;
  uint8_t* C = block + 1536;
  uint8_t* B = block + 1792;
  uint8_t* E = block + 2048;
  // A: the upper half, from the highlights.
  for (int32_t j = 0; j < 256; ++j) {
    const double u = j / 255.0;
    if (j < 128) {
      A[j] = static_cast<uint8_t>(j);
    } else if (e <= 0) {
      // The exponent varies with the distance from 0.78. At e = 0, oo is 0 and the exponent is 1,
      // so the formula reduces to u.
      const double m = 0.0784, uu = 0.0484, oo = (0.0023 * e) / (uu - m), v = (u - 0.78) * (u - 0.78);
      A[j] = Rb(1 - 0.5 * std::pow(2 * (1 - u), 1 - m * oo + v * oo));
    } else {
      const double l = 2 * (1.0286e-4 * e * e + 0.0117 * e + 0.0086), oo = 1 - l / 2;
      // The exponent is 1 at half brightness, so the curve joins the untouched lower half without
      // a step.
      A[j] = Rb(1 - 0.5 * std::pow(2 * (1 - u), j * l / 255 + oo));
    }
  }
  // B: the lower half, from the shadows.
  for (int32_t j = 0; j < 256; ++j) {
    const double u = j / 255.0;
    if (j >= 128) {
      B[j] = static_cast<uint8_t>(j);
    } else if (h < 0) {
      const double z = 0.050000000000000044 * 0.050000000000000044;
      // The constant part of the exponent is set so that it equals 1 at u = 0.5, where this half
      // meets the untouched upper one.
      const double t = (1.7143e-4 * h * h - 0.0129 * h + 0.0143) / (0.55 * 0.55 - z), oo = 1 - z * t;
      B[j] = Rb(0.5 * std::pow(2 * u, (u - 0.55) * (u - 0.55) * t + oo));
    } else {
      const double z = 0.27 * 0.27, t = 0.005 * h / z;
      B[j] = Rb(0.5 * std::pow(2 * u, 1 - z * t + (u - 0.23) * (u - 0.23) * t));
    }
  }
  // C: the whole range, from the darks.
  {
    const double s = 0.0095 * g, four = 0.19999999999999996 * 0.19999999999999996;
    const double a = (1.3714e-4 * g * g - s - 0.0086) / (1.44 - four);
    for (int32_t i = 0; i < 256; ++i) {
      const double u = i / 255.0;
      if (g < -75) {
        // Strong negative values use two exponent formulas, split at 89. The constants c and v
        // make the lower one agree with the upper at u = 0 and u = 0.35 (89 / 255 is about 0.349),
        // so the two parts meet.
        const double w = 1 - four * a;
        const double c = (0.7225 * a + w - (1.44 * a + w)) / (0.09 - 0.0025), v = 1.44 * a + w - 0.0025 * c;
        C[i] = i >= 89 ? Cb(255 * std::pow(u, (u - 1.2) * (u - 1.2) * a + w) + 0.5)
                       : Rb(std::pow(u, (u - 0.05) * (u - 0.05) * c + v));
      } else if (g < 0) {
        const double v = 1 - four * a;
        C[i] = Rb(std::pow(u, (u - 1.2) * (u - 1.2) * a + v));
      } else {
        const double z = 0.55 * 0.55, v = 0.0046 * g / z;
        C[i] = Rb(std::pow(u, 1 - z * v + (u - 0.45) * (u - 0.45) * v));
      }
    }
  }
  // D: the whole range, from the lights.
  for (int32_t j = 0; j < 256; ++j) {
    const double u = j / 255.0;
    if (f <= 0) {
      // The formula below gives 0.08 at u = 0.08 whatever the exponent, which is about entry 20.
      // Leaving the entries under 20 alone therefore joins up with it.
      if (j < 20) {
        D[j] = static_cast<uint8_t>(j);
        continue;
      }
      const double v = 0.55 * 0.55, b = 0.37 * 0.37, w = 0.0028 * f / (b - v);
      D[j] = Rb(1 - 0.92 * std::pow((1 - u) / 0.92, 1 - v * w + (u - 0.63) * (u - 0.63) * w));
    } else {
      const double v = (1.2571e-4 * f * f + 0.0094 * f + 0.0171) / 0.64;
      D[j] = Rb(1 - std::pow(1 - u, u * u * v + 1));
    }
  }
  // E from C and D.
  for (int32_t x = 0; x < 256; ++x) {
    // C and D give different results depending on which is applied first, so both orders are
    // computed and then merged according to the signs of the two controls.
    const int32_t P = D[C[x]], Q = C[D[x]];
    const int32_t lo = std::min(P, Q), hi = std::max(P, Q), d = hi - lo;
    if (f < 0 && g > 0) {
      // Opposite corrections are added as changes to x: C = 110 and D = 90 at x = 100 give 100.
      E[x] = Clamp255(C[x] + D[x] - x);
    } else if (f >= 1 && g >= 1) {
      // Takes the darker order in the shadows and the lighter one in the highlights, with a linear
      // passage between them. At 25 the passage equals lo and at 127 it equals hi, so neither end
      // shows a step. The case with both controls negative does the same over 127..230.
      E[x] = x < 25 ? uint8_t(lo) : x >= 128 ? uint8_t(hi) : Cb(d * x / 102.0 + lo - d * 25 / 102.0 + 0.5);
    } else if (f < 0 && g < 0) {
      E[x] = x < 127 ? uint8_t(lo) : x >= 231 ? uint8_t(hi) : Cb(d * x / 103.0 + lo - d * 127 / 103.0 + 0.5);
    } else {
      E[x] = static_cast<uint8_t>((P + Q) >> 1);
    }
  }
  // The order is fixed: highlights, then shadows, then the merged darks and lights.
  for (int32_t j = 0; j < 256; ++j) T[j] = E[B[A[j]]];
  // An optional caller array of 256 bytes at parameter byte 32; null skips it. It receives a
  // five-entry average of T, while T itself stays unsmoothed. The two entries at each end are
  // copied because the window would reach outside the table.
  auto* record = ParamAt<uint8_t*>(o, 32);
  if (record != nullptr) {
    record[0] = T[0];
    record[1] = T[1];
    record[254] = T[254];
    record[255] = T[255];
    for (int32_t k = 2; k <= 253; ++k)
      record[k] = static_cast<uint8_t>((T[k - 2] + T[k - 1] + T[k] + T[k + 1] + T[k + 2]) / 5);
  }
  return ImageEffectOk;
}

// Builds a tone curve from e and a, then a 256 by 256 table weighted by b. The last tables exist
// when c is above 0, and the block is 21200 bytes larger to hold their 5300 words.
int32_t SetupAdaptiveBrighten(ImageEffectObject* o) {
  const int32_t e = std::clamp(o->params[0], 0, 100), a = std::clamp(o->params[1], 0, 100);
  const int32_t b = std::clamp(o->params[2], 0, 100), c = std::clamp(o->params[4], 0, 100);
  uint8_t* block = AllocBlock(o, c > 0 ? 87760 : 66560);
  if (block == nullptr) return ImageEffectNoMemory;
  const auto x = static_cast<float>(1.0 - a * 0.0033399999999999997);
  // The exponent is 1 at e = 0 and falls to x at e = 100, which is 0.666 when a is also 100.
  const auto p = static_cast<float>(((double(x) - 1) / 10000) * e * e + 1);
  const double f = std::pow(0.4980392156862745, double(p));
  // This slope makes the straight upper part meet the power curve at h = 128: going 127 steps down
  // from 255 lands on the curve's value there.
  const auto slope = static_cast<float>((255 - (255 - 255 * f)) / 127);
  const int32_t gg = e - 100;
  for (int32_t i = 0; i < 256; ++i) {
    // First an S-shaped remap about the middle. Its two exponents are both 1 at e = 0 and reach
    // 2.33 and 1.83 at e = 100.
    const int32_t h = i < 128
                          ? static_cast<int32_t>(127 * std::pow(i / 127.0, 2.33 - (gg * 0.000133) * gg))
                          : static_cast<int32_t>(255 - 127 * std::pow((255 - i) / 127.0, 1.83 + gg * 0.0083));
    const int32_t v = h < 128 ? static_cast<int32_t>(255 - 255 * std::pow((255 - h) / 255.0, double(p)))
                              : static_cast<int32_t>(float(h - 255) * slope + 255.0f);
    block[768 + i] = Clamp255(v);
  }
  for (int32_t L = 0; L < 256; ++L) {
    // The exponent falls from about 1.706 in row 0 to 0.796 in row 255, so rows up to 197 brighten
    // v and later ones darken it. The change is scaled by b percent; b = 0 leaves v as it is.
    const double ex = 1.71 - (L + 1) * 0.003568627450980392;
    for (int32_t v = 0; v < 256; ++v)
      block[1024 + 256 * L + v] =
          Clamp255(static_cast<int64_t>((255 - 255 * std::pow((255 - v) / 255.0, ex) - v) * b / 100 + v));
  }
  if (c > 0) {
    // Word 16640 is byte 66560, right behind the large table. The factors fall from 3.9 to about
    // 1.0 in units of 1/1024.
    int32_t* w = Words(block, 0) + 16640;
    for (int32_t k = 0; k < 1000; ++k)
      w[k] = static_cast<int32_t>((3.9 - (k * 2.9058087116145175e-06) * k) * 1024);
    // The offsets must match the lengths: 1000 words, then 2000 for red, 2000 for blue and 300 for
    // guardB.
    int32_t* red = w + 1000;
    int32_t* blue = w + 3000;
    int32_t* guardB = w + 5000;
    for (int32_t k = 0; k < 500; ++k) {
      red[k] = static_cast<int32_t>(c * 1024 / 254.99999999999997);
      blue[k] = static_cast<int32_t>(c * 1024 / 204.99999999999997);
    }
    for (int32_t k = 0; k < 1500; ++k) {
      // This equals c * 1024 * (1499 - k), and the divisors are 1499 * 255 and 1499 * 205. The
      // ramp thus starts at the level of the flat part and reaches 0 at the last entry. With c =
      // 100 red starts at 401 and blue at 499.
      const double num = double(c) * 1534976 - double(k) * c * 1024;
      red[500 + k] = static_cast<int32_t>(num / 382244.99999999994);
      blue[500 + k] = static_cast<int32_t>(num / 307294.99999999994);
    }
    for (int32_t k = 0; k < 300; ++k)
      guardB[k] = static_cast<int32_t>((5.9 - (k * 5.480923032180848e-05) * k) * 1024);
  }
  return ImageEffectOk;
}

// ---------------------------------------------------------------------------------------------
// Selective colour

namespace {

// K and C give the slope and peak position of the range's weight ramp; n and N shape its
// saturation table, where the first n entries stay unchanged.
struct HueRangeRow {
  int32_t K, C, n;
  double N;
};
// Indexed by the clamped range number, so it must keep eight rows. The peak weights K * C lie
// between 980 and 1020.
constexpr HueRangeRow kHueRanges[8] = {{25, 40, 64, 192.25}, {18, 55, 16, 240.7}, {25, 40, 16, 240.7},
                                       {17, 60, 16, 240.7},  {20, 50, 16, 240.7}, {14, 70, 16, 240.7},
                                       {14, 70, 16, 240.7},  {22, 45, 16, 240.7}};

// The hue map's curve forms: A (a = A (k / A)^gamma) or B (a = B - B ((B - k) / B)^gamma). Entries
// whose power base is negative are never read; they keep k.
int32_t CurveA(double A, double gamma, int32_t k) {
  return static_cast<int32_t>(A * std::pow(k / A, gamma));
}
int32_t CurveB(double B, double gamma, int32_t k) {
  // Past B the power base would be negative and the result NaN, which must not reach the integer
  // cast.
  if (k > B) return k;
  return static_cast<int32_t>(B - B * std::pow((B - k) / B, gamma));
}

// Builds 160 entries. The sign of d picks the curve, and its square, scaled to 0..1, sets the
// strength. The shift a - k is then weighted by w, which is greatest at the range's centre and
// loses 1 per step away from it. In range 0 with d = 100, entry 40 has a = 79 and w = 40, giving
// 40 + ((39 * 40 * 25) >> 10) = 78.
void FillHueMap(int32_t range, int32_t d, int32_t* Q) {
  const double dd = double(d) * d / 1e4;
  const int32_t m0 = (10 * d - 1000) / 200 + 40, m2 = (20 * d - 2000) / 200 + 50;
  for (int32_t k = 0; k < 160; ++k) {
    int32_t a = k, w = 0, q = k;
    switch (range) {
      case 0:
        if (d < 0) {
          a = CurveA(90, 1 + 3.2 * dd, k);
          w = m0 - std::abs(k - 35);
        } else {
          a = CurveB(80, 1 + 8.5 * dd, k);
          w = m0 - std::abs(k - 40);
        }
        q = k + (((a - k) * w * 25) >> 10);
        break;
      case 1:
        if (d < 0) {
          // This break leaves the switch, not the loop, so entries from 75 up are stored with q =
          // k.
          if (k >= 75) break;
          a = CurveA(75, 1 + 7.5 * dd, k);
          w = 40 - std::abs(k - 60);
        } else {
          a = CurveA(110, 1 / (1 + 0.8 * dd), k);
          w = 55 - std::abs(k - 55);
        }
        q = k + (((a - k) * w * 18) >> 10);
        break;
      case 2:
        if (d < 0) {
          a = CurveA(90, 1 + 2.9 * dd, k);
          w = m2 - std::abs(k - 25);
        } else {
          a = CurveB(85, 1 + 2.5 * dd, k);
          w = m2 - std::abs(k - 30);
        }
        q = k + (((a - k) * w * 25) >> 10);
        break;
      default: {
        struct Form {
          double A, gA;
          int32_t wA, cA, DA;
          double B, gB;
          int32_t wB, cB, DB;
        };
        // One row per range from 3 to 7, the first five numbers for negative d and the rest for d
        // at or above 0. The row is picked by range - 3, which relies on the caller limiting the
        // range to 7.
        static constexpr Form kForms[5] = {{120, 2.2, 65, 55, 55, 130, 3.5, 70, 50, 60},
                                           {110, 1.7, 40, 50, 50, 100, 1.7, 40, 50, 50},
                                           {140, 3.0, 60, 70, 70, 155, 2.7, 80, 50, 70},
                                           {160, 4.5, 80, 70, 70, 140, 2.7, 70, 60, 70},
                                           {100, 2.2, 45, 45, 45, 90, 2.7, 45, 45, 45}};
        const Form& fm = kForms[range - 3];
        if (d < 0) {
          a = CurveA(fm.A, 1 + fm.gA * dd, k);
          w = fm.wA - std::abs(k - fm.cA);
          // A division by the row's own divisor rounds toward zero, where the shift used in ranges
          // 0 to 2 rounds down.
          q = k + (a - k) * w / fm.DA;
        } else {
          a = CurveB(fm.B, 1 + fm.gB * dd, k);
          w = fm.wB - std::abs(k - fm.cB);
          q = k + (a - k) * w / fm.DB;
        }
        break;
      }
    }
    Q[k] = q;
  }
}

}  // namespace

// The block holds, in order, the clamp table, S, L, the hue map, the weight ramp P, the
// reciprocals R and the weights W, ending at byte 4608. As the range is read as unsigned, a
// negative number selects the last range, 7.
int32_t SetupSelectiveColor(ImageEffectObject* o) {
  const uint32_t r = std::min<uint32_t>(static_cast<uint32_t>(o->params[0]), 7);
  const int32_t d = std::clamp(o->params[1], -100, 100), e = std::clamp(o->params[2], -100, 100);
  const int32_t f = std::clamp(o->params[3], -100, 100);
  uint8_t* block = AllocBlock(o, 4608);
  if (block == nullptr) return ImageEffectNoMemory;
  int32_t* R = Words(block, 2560);
  for (int32_t k = 1; k < 256; ++k) R[k] = 32768 / k;
  R[0] = R[1];
  int32_t* W = Words(block, 3584);
  // Rises steeply at first and levels off: 0 gives 0, 128 gives 771 and 255 gives 1024.
  for (int32_t c = 0; c < 256; ++c) W[c] = 1024 - ((255 - c) * (255 - c) * 1024) / 65025;
  const HueRangeRow& row = kHueRanges[r];
  int32_t* P = Words(block, 1920);
  // A tent that climbs by K per step to C and comes down equally fast, reaching 0 at 2 * C. For
  // range 0 the peak is 1000 at 40 and entry 60 is 500.
  for (int32_t j = 0; j < 160; ++j) P[j] = j <= row.C ? row.K * j : 2 * row.K * row.C - row.K * j;
  FillHueMap(static_cast<int32_t>(r), d, Words(block, 1280));
  uint8_t* S = block + 768;
  // The exponent runs from 1/18 at -100 through 1 at 0 to 3 at 100.
  const double ps = e < 0 ? 1 / (1 + 17.0 * e * e / 1e4) : 1 + 2.0 * e / 100;
  for (int32_t k = 0; k < row.n; ++k) S[k] = static_cast<uint8_t>(k);
  for (int32_t j = 0; j <= 255 - row.n; ++j) {
    // x is 256 minus the entry's index. It stays at 1 or more, so the power base is positive.
    const double x = 256 - row.n - j;
    S[row.n + j] = Cb(256 - row.N * std::pow(x / row.N, ps) + 0.5);
  }
  uint8_t* L = block + 1024;
  for (int32_t k = 0; k < 256; ++k) {
    if (f < 0) {
      // Range 1 darkens with a stronger exponent: 6.5 at f = -100 against 3.5 for the others.
      const double pl = r == 1 ? 1 - 0.055 * f : 1 - 0.025 * f;
      L[k] = Cb(255 * std::pow(k / 255.0, pl) + 0.5);
    } else {
      // Brightening bends the inverted value, which keeps 0 and 255 in place.
      L[k] = Cb(255 - 255 * std::pow((255 - k) / 255.0, 1 + 0.017 * f) + 0.5);
    }
  }
  return ImageEffectOk;
}

// ---------------------------------------------------------------------------------------------
// Gamma, gradient tone, channel percentages

namespace {

// Computes 255 * (i / 255)^(1 / gamma), where gamma is (g3 + 300) / 300. For g3 = 300 gamma is 2
// and entry 64 becomes 127. g3 must be above -300, as gamma would otherwise be 0 or negative;
// SetupGamma refuses such steps first.
void BuildGamma(uint8_t* table, int32_t g3, bool clamped) {
  const auto gamma = static_cast<float>((g3 + 300) / 300.0);
  const double e = 1 / double(gamma);
  const double c = std::pow(255.0, e);
  for (int32_t i = 0; i < 256; ++i) {
    double v = std::pow(double(i), e) / (c / 255);
    if (clamped) v = std::clamp(v, 0.0, 255.0);
    table[i] = static_cast<uint8_t>(static_cast<int32_t>(v));
  }
}

}  // namespace

// Fills 256 bytes. g3 is three times the gamma step and goes unchecked here.
void GammaTable(uint8_t* table, int32_t g3) {
  BuildGamma(table, g3, false);
}
void GammaTableClamped(uint8_t* table, int32_t g3) {
  BuildGamma(table, g3, true);
}

int32_t SetupGamma(ImageEffectObject* o) {
  // A step of -100 or below has no exponent (gamma 0 or negative); steps past +-10^6 make no
  // difference a byte can show and would overflow the table rule.
  const int32_t p = o->params[0];
  if (p <= -100) return ImageEffectBadArgument;
  // The upper limit also keeps the tripled value well inside the int range.
  const int32_t g3 = static_cast<int32_t>(std::min(p, 1000000) * 3.0);
  uint8_t* block = AllocBlock(o, 1536);
  if (block == nullptr) return ImageEffectNoMemory;
  (p > 0 ? GammaTableClamped : GammaTable)(block + 768, g3);
  // One curve serves the three channels, copied into a table for each.
  std::memcpy(block + 1024, block + 768, 256);
  std::memcpy(block + 1280, block + 768, 256);
  return ImageEffectOk;
}

namespace {

struct GradientParams {
  int32_t one[3], two[3], s;
};
// Reads seven packed bytes: the two colours, then the strength s. Being bytes they are already
// within 0..255.
GradientParams ReadGradient(const ImageEffectObject* o) {
  const auto* b = reinterpret_cast<const uint8_t*>(o->params);
  return {{b[0], b[1], b[2]}, {b[3], b[4], b[5]}, b[6]};
}
// The ramp colour at position i of channel k (colour one at 0 toward colour two at 256).
int32_t RampColour(const GradientParams& g, int32_t k, int32_t i) {
  const int32_t d = g.two[k] - g.one[k];
  // Integer division rounds toward zero, so falling ramps are floored by hand to step evenly. From
  // 200 to 100, position 1 gives -100 / 256, floored to -1, and the colour is 199.
  const int32_t step = (i * d) >= 0 ? (i * d) / 256 : -((-(i * d) + 255) / 256);  // floor
  return (g.one[k] + step) & 0xFF;
}
// Colour 128 is neutral: it gives i * 255 >> 8 in the lower half whatever the strength. With
// strength and colour both 255, input 100 becomes 198. In the upper half the tint is scaled by the
// distance to 255, so it fades out toward white and the sum still fits a byte.
void GradientChannel(const GradientParams& g, int32_t k, uint8_t* t) {
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t col = RampColour(g, k, i);
    if (i < 128) {
      t[i] = static_cast<uint8_t>((i * (255 - g.s) + ((i * col * g.s) >> 7)) >> 8);
    } else {
      const int32_t v = 255 - i;
      t[i] = static_cast<uint8_t>((255 * i + ((v * (col - 128) * g.s) >> 7)) >> 8);
    }
  }
}

}  // namespace

int32_t SetupGradientToneRgb(ImageEffectObject* o) {
  // These three tables fill the whole block from byte 0, with no clamp table in front.
  uint8_t* block = AllocBlock(o, 768, false);
  if (block == nullptr) return ImageEffectNoMemory;
  const GradientParams g = ReadGradient(o);
  for (int32_t k = 0; k < 3; ++k) GradientChannel(g, k, block + 256 * k);
  return ImageEffectOk;
}

int32_t SetupGradientToneYuv(ImageEffectObject* o) {
  uint8_t* block = AllocBlock(o, 768, false);
  if (block == nullptr) return ImageEffectNoMemory;
  const GradientParams g = ReadGradient(o);
  // Channel 0 takes the same curve as an RGB channel; the other two are chroma and are handled
  // separately.
  GradientChannel(g, 0, block);
  for (int32_t k = 1; k < 3; ++k)
    for (int32_t i = 0; i < 256; ++i) {
      // The weight is 0 at both ends and 127 in the middle, so black and white keep the neutral
      // 128. At full strength, colour 255 gives 253 at i = 127.
      const int32_t col = RampColour(g, k, i), w = i < 128 ? i : 255 - i;
      block[256 * k + i] = static_cast<uint8_t>(128 + ((w * (col - 128) * g.s) >> 15));
    }
  return ImageEffectOk;
}

int32_t SetupChannelPercentGain(ImageEffectObject* o) {
  uint8_t* block = AllocBlock(o, 1536);
  if (block == nullptr) return ImageEffectNoMemory;
  for (int32_t j = 0; j < 3; ++j) {
    // The gain has 10 fractional bits: a parameter of 50 gives 1536 and maps 100 to 150. Each
    // channel has its own parameter and table.
    const int64_t gain = PercentGain(o->params[j]);
    for (int32_t k = 0; k < 256; ++k) block[768 + 256 * j + k] = Clamp255((k * gain) >> 10);
  }
  return ImageEffectOk;
}

// ---------------------------------------------------------------------------------------------
// Colourise and Lab saturation

int32_t SetupClampOnly(ImageEffectObject* o) {
  // The clamp table is the whole block; nothing in the parameters is read.
  return AllocBlock(o, 768) == nullptr ? ImageEffectNoMemory : ImageEffectOk;
}

// Five tables of 1025 words come first, then the signed table `inv`, then `scale`. Values use 1024
// for 1.0. The tables come in pairs that undo each other: the two with exponent 2.4, the cube root
// and the cube, and the straight line with `inv`.
int32_t SetupLabSaturation(ImageEffectObject* o) {
  uint8_t* block = AllocBlock(o, 31068);
  if (block == nullptr) return ImageEffectNoMemory;
  int32_t* w = Words(block, 768);
  for (int32_t i = 0; i <= 1024; ++i) {
    const double u = i / 1024.0;
    w[i] = static_cast<int32_t>(std::pow((i + 56.32) / 1080.32, 2.4) * 1024);
    w[1025 + i] = static_cast<int32_t>(std::pow(u, 1 / 2.4) * 1080.32 - 56.32);
    w[2050 + i] = static_cast<int32_t>(std::pow(u, 1 / 3.0) * 1024);
    w[3075 + i] = static_cast<int32_t>(i * 7.787 + 141.24);
    w[4100 + i] = static_cast<int32_t>(std::pow(u, 3) * 1024);
  }
  int32_t* inv = Words(block, 21268);
  // Covers negative inputs too, so readers must add 1024 to the index.
  for (int32_t i = -1024; i <= 1024; ++i) inv[i + 1024] = static_cast<int32_t>(i / 7.787 - 18.138);
  const int32_t p = std::clamp(o->params[0], -100, 100);
  int32_t* scale = Words(block, 29468);
  // Entries stand for -200..199 and are read at value + 200. With p = 50, -100 becomes -150; with
  // p = -100 every entry is 0.
  for (int32_t i = -200; i < 200; ++i) scale[i + 200] = i + (p * i) / 100;
  return ImageEffectOk;
}

// ---------------------------------------------------------------------------------------------
// Table rows. Formats for which an effect has neither a kernel nor a per-pixel rule are refused at
// create (3) rather than at the first apply.

namespace {

bool PackedRgb(const ImageEffectObject* o) {
  return o->formatClass == EffectClassPackedRgb;
}

}  // namespace

// The blend accepts any format here, because SetupBlend itself tells packed RGB from the rest.
int32_t RowBlend(ImageEffectObject* o, ImageEffectStage*) {
  return SetupBlend(o);
}
// The row functions test the format before calling the set-up, so a refused format allocates
// nothing and leaves the parameters as they were.
int32_t RowLevels(ImageEffectObject* o, ImageEffectStage*) {
  return PackedRgb(o) ? SetupLevels(o) : ImageEffectUnsupported;
}
int32_t RowCurves(ImageEffectObject* o, ImageEffectStage*) {
  return PackedRgb(o) ? SetupCurves(o) : ImageEffectUnsupported;
}
int32_t RowBrightnessContrast(ImageEffectObject* o, ImageEffectStage*) {
  return PackedRgb(o) ? SetupBrightnessContrast(o) : ImageEffectUnsupported;
}
int32_t RowExposure(ImageEffectObject* o, ImageEffectStage*) {
  return PackedRgb(o) ? SetupExposure(o) : ImageEffectUnsupported;
}
int32_t RowSaturation(ImageEffectObject* o, ImageEffectStage*) {
  // The packed test looks at the exact format, the semi-planar one at the format class.
  if (!EffectIsPackedFour(o->format) && o->formatClass != EffectClassSemiPlanarCrCb)
    return ImageEffectUnsupported;
  return SetupSaturation(o);
}
// The mid-tone curve's semi-planar kernel serves both semi-planar classes.
int32_t RowMidtoneCurve(ImageEffectObject* o, ImageEffectStage*) {
  return PackedRgb(o) || EffectIsSemiPlanar(o->formatClass) ? SetupMidtoneCurve(o) : ImageEffectUnsupported;
}
int32_t RowToneRanges(ImageEffectObject* o, ImageEffectStage*) {
  return PackedRgb(o) ? SetupToneRanges(o) : ImageEffectUnsupported;
}
int32_t RowAdaptiveBrighten(ImageEffectObject* o, ImageEffectStage*) {
  return PackedRgb(o) ? SetupAdaptiveBrighten(o) : ImageEffectUnsupported;
}
int32_t RowSelectiveColor(ImageEffectObject* o, ImageEffectStage*) {
  return EffectIsPackedFour(o->format) ? SetupSelectiveColor(o) : ImageEffectUnsupported;
}
int32_t RowGamma(ImageEffectObject* o, ImageEffectStage*) {
  return PackedRgb(o) ? SetupGamma(o) : ImageEffectUnsupported;
}
int32_t RowGradientTone(ImageEffectObject* o, ImageEffectStage*) {
  if (PackedRgb(o)) return SetupGradientToneRgb(o);
  // The YUV tables serve the semi-planar CrCb class and one further format, which is matched by
  // its number.
  if (o->formatClass == EffectClassSemiPlanarCrCb || o->format == 0x50000811) return SetupGradientToneYuv(o);
  return ImageEffectUnsupported;
}
int32_t RowChannelPercentGain(ImageEffectObject* o, ImageEffectStage*) {
  return PackedRgb(o) ? SetupChannelPercentGain(o) : ImageEffectUnsupported;
}
int32_t RowColorize(ImageEffectObject* o, ImageEffectStage*) {
  return EffectIsPackedFour(o->format) ? SetupClampOnly(o) : ImageEffectUnsupported;
}
int32_t RowLabSaturation(ImageEffectObject* o, ImageEffectStage*) {
  return EffectIsPackedFour(o->format) ? SetupLabSaturation(o) : ImageEffectUnsupported;
}
