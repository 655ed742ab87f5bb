/*
 * Computes roots, logarithms, angles and colour conversions from integer steps and small tables.
 * The trigonometric routines build on each other: sine folds its angle into one quarter turn and
 * reads a table, cosine derives from that sine and the float root, the inverse cosine searches the
 * cosine table, and the inverse tangent goes through the root and the inverse cosine. A change to
 * the tables or to the root therefore shifts the results further along the chain. The colour
 * routines share 15-bit factors, where adding 16384 before the shift by 15 rounds to the nearest
 * integer.
 */
#include "engine/makeup/MakeupMath.h"

#include <bit>
#include <cmath>

namespace {

// Luma weights and chroma factors of full-range YCbCr in 15-bit fixed point.
constexpr int32_t kWeightR = 9798, kWeightG = 19235, kWeightB = 3736;
constexpr int32_t kCbFromB = 18492, kCrFromR = 23372;
constexpr int32_t kRFromCr = 45941, kGFromCb = 11277, kGFromCr = 23401, kBFromCb = 58065;

struct Tables {
  double ln[KFM_LN_ENTRIES];
  uint16_t sine[KFM_TRIG_ENTRIES];
  uint16_t cosine[KFM_TRIG_ENTRIES];
  Tables() {
    for (int32_t i = 0; i < KFM_LN_ENTRIES; ++i)
      ln[i] = std::round(std::log(1.0 + static_cast<double>(i) / 4096.0) * 1e6) / 1e6;
    const double pi = std::acos(-1.0);
    for (int32_t i = 0; i < KFM_TRIG_ENTRIES; ++i) {
      const double rad = static_cast<double>(i) / 4.0 * pi / 180.0;
      sine[i] = static_cast<uint16_t>(std::floor(1024.0 * std::sin(rad)));
      cosine[i] = static_cast<uint16_t>(std::floor(1024.0 * std::cos(rad)));
    }
  }
};

// The tables are built on the first call; the language guarantees that a local static is
// initialised once, even when threads race for it.
const Tables& T() {
  static const Tables tables;
  return tables;
}

int32_t Clamp255(int32_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Index of a non-negative float table position: widened to 64 bits, plus 0.5, truncated.
int32_t TableIndex(float e) {
  int32_t t = static_cast<int32_t>(static_cast<double>(e) + 0.5);
  return t < 0 ? 0 : (t > KFM_TRIG_ENTRIES - 1 ? KFM_TRIG_ENTRIES - 1 : t);
}

uint32_t ToYuv(int32_t r, int32_t g, int32_t b) {
  // The three weights add up to 32769, so white gives (32769 * 255 + 16384) >> 15 = 255 and the
  // luma needs no clamp.
  const int32_t s = kWeightR * r + kWeightG * g + kWeightB * b;
  const int32_t y = (s + 16384) >> 15;
  // s >> 8 leaves the luma with 7 fraction bits, matching 128 * b. The product then has 22 and
  // stays inside 32 bits. Pure red (255, 0, 0) gives y = 76, u = 85 and a v of 256, which the
  // clamp brings to 255.
  const int32_t cb = ((128 * b - (s >> 8)) * kCbFromB) >> 7;
  const int32_t cr = ((128 * r - (s >> 8)) * kCrFromR) >> 7;
  const int32_t u = Clamp255(((cb + 16384) >> 15) + 128), v = Clamp255(((cr + 16384) >> 15) + 128);
  return static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(u) << 8 | static_cast<uint32_t>(v);
}

}  // namespace

const double* KFM_LnTable() {
  return T().ln;
}
const uint16_t* KFM_SinTable() {
  return T().sine;
}
const uint16_t* KFM_CosTable() {
  return T().cosine;
}

// Finds the root, rounded down, one binary digit per round without division. For x = 10 the trial
// 4 fits and leaves 6, then the trial 5 fits and leaves 1, so the result is 3.
uint32_t KFM_ISqrt(uint32_t x) {
  uint32_t root = 0;
  for (uint32_t bit = 1u << 30; bit != 0; bit >>= 2) {
    const uint32_t trial = root + bit;
    root >>= 1;
    if (trial <= x) {
      x -= trial;
      root += bit;
    }
  }
  return root;
}

float KFM_LnInt(int32_t x) {
  if (x <= 1) return 0.0f;
  if (x > (1 << 30)) x = 1 << 30;  // the table reaches 2^30
  // The least i with 2^i >= x (x >= 2 here, so i >= 1).
  const int32_t i = std::bit_width(static_cast<uint32_t>(x - 1));
  // Scales x into 4096..8192 so that m - 4096 indexes ln(m / 4096). For x = 5, i = 3, m = 5120 and
  // the index is 1024: 0.223144 + 2 * 0.693147 = 1.609438. A power of two lands on the last entry,
  // 4096.
  const int32_t m = i < 13 ? x << (13 - i) : x >> (i - 13);
  const int32_t index = m - 4096;
  return static_cast<float>(KFM_LnTable()[index] + (i - 1) * KFM_LN2);
}

float KFM_SqrtF(float x) {
  const int32_t k = std::bit_cast<int32_t>(x);
  const int32_t h = k >> 1;
  // Halving the bit pattern roughly halves the exponent: g1 estimates the root and g2 the inverse
  // root. Their mean starts three Newton steps. For x = 0 the result is a tiny positive number,
  // not 0, so no step divides by zero.
  const float g1 = std::bit_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(h) + 0x1FBCF800u));
  const float g2 = std::bit_cast<float>(static_cast<int32_t>(0x5F3759DFu - static_cast<uint32_t>(h)));
  float y = 0.5f * (g1 + x * g2);
  for (int32_t n = 0; n < 3; ++n) y = (y + x / y) * 0.5f;
  return y;
}

float KFM_SinF(float angle) {
  float d = angle * 180.0f / KFM_PI;
  if (!std::isfinite(d)) return 0.0f;
  // Whole turns off: the same as subtracting 360 while d > 360 (each step is exact), without the loop.
  if (d > 360.0f) {
    d = std::fmod(d, 360.0f);
    if (d == 0.0f) d = 360.0f;
  }
  if (d < 0.0f) d = std::fmod(d, 360.0f);
  while (d < 0.0f) d += 360.0f;
  const uint16_t* s = KFM_SinTable();
  if (d <= 90.0f) return s[TableIndex(4.0f * d)] / 1024.0f;
  if (d <= 180.0f) return s[TableIndex(4.0f * (180.0f - d))] / 1024.0f;
  if (d <= 270.0f) return -s[TableIndex(4.0f * (d - 180.0f))] / 1024.0f;
  return -s[TableIndex(4.0f * (360.0f - d))] / 1024.0f;
}

float KFM_CosF(float angle) {
  const float s = KFM_SinF(angle);
  const float c = KFM_SqrtF(1.0f - s * s);
  const float deg = angle * 180.0f / KFM_PI;
  if (!std::isfinite(deg)) return c;
  // The root above has lost the sign, so it is taken from the angle in whole degrees. Reducing
  // with fmod first keeps the conversion to an integer in range for huge angles.
  int64_t n = static_cast<int64_t>(std::fmod(deg, 360.0f));
  n %= 360;
  if (n < 0) n += 360;
  return (n > 90 && n < 270) ? -c : c;
}

// Binary search in a falling table for the nearest entry; of two equally near ones the smaller
// index wins. Floored cosines repeat near 0 degrees: entries 1 to 10 all hold 1023, and v = 1023
// probes 179, 89, 44, 22, 11 and 5, returning 5, that is 1.25 degrees.
int32_t KFM_AcosIndex(int32_t v) {
  const uint16_t* t = KFM_CosTable();
  int32_t lo = 0, hi = 359;
  do {
    const int32_t mid = (lo + hi) / 2;
    if (v > t[mid]) {
      if (mid == 0) return 0;
      if (v >= t[mid - 1]) {
        hi = mid;
      } else {
        return (t[mid - 1] - v <= v - t[mid]) ? mid - 1 : mid;
      }
    } else if (v == t[mid]) {
      return mid;
    } else {
      if (v <= t[mid + 1]) {
        lo = mid;
      } else {
        return (t[mid] - v <= v - t[mid + 1]) ? mid : mid + 1;
      }
    }
  } while (lo + 1 < hi);
  return (t[lo] - v <= v - t[hi]) ? lo : hi;
}

float KFM_AcosF(float x) {
  const float scaled = std::fabs(x) * 1024.0f;
  const double wide = static_cast<double>(scaled) + 0.5;
  const int32_t v = wide >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(wide);
  const int32_t k = KFM_AcosIndex(v);
  float deg = static_cast<float>(k) * 0.25f;
  if (x < 0.0f) deg = 180.0f - deg;
  return deg * KFM_PI / 180.0f;
}

float KFM_AtanF(float x) {
  const float r = 1.0f / KFM_SqrtF(1.0f + x * x);
  const float a = KFM_AcosF(r);
  return x < 0.0f ? -a : a;
}

int32_t KFM_GreenRedRatio(int32_t y, int32_t u, int32_t v) {
  u -= 128;
  v -= 128;
  const int32_t r = Clamp255((32768 * y + kRFromCr * v + 16384) >> 15);
  const int32_t g = Clamp255((32768 * y - kGFromCb * u - kGFromCr * v + 16384) >> 15);
  // r > g means r is at least 1, so the division is defined, and the quotient stays at or below
  // 254. That keeps 255 unique to green >= red. For y = 100, u = 128, v = 178, red is 170, green
  // 64 and the ratio 96.
  return r > g ? (256 * g) / r : 255;
}

uint32_t KFM_RgbToYuv(uint32_t rgb) {
  return ToYuv(static_cast<int32_t>((rgb >> 16) & 0xFF), static_cast<int32_t>((rgb >> 8) & 0xFF),
               static_cast<int32_t>(rgb & 0xFF));
}

uint32_t KFM_BgrToYuv(uint32_t bgr) {
  return ToYuv(static_cast<int32_t>(bgr & 0xFF), static_cast<int32_t>((bgr >> 8) & 0xFF),
               static_cast<int32_t>((bgr >> 16) & 0xFF));
}

uint32_t KFM_YuvToRgb(uint32_t yuv) {
  const int32_t y = static_cast<int32_t>((yuv >> 16) & 0xFF);
  const int32_t u = static_cast<int32_t>((yuv >> 8) & 0xFF) - 128, v = static_cast<int32_t>(yuv & 0xFF) - 128;
  const int32_t r = Clamp255((32768 * y + kRFromCr * v + 16384) >> 15);
  const int32_t g = Clamp255((32768 * y - kGFromCb * u - kGFromCr * v + 16384) >> 15);
  const int32_t b = Clamp255((32768 * y + kBFromCb * u + 16384) >> 15);
  return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

int32_t KFM_Luma(int32_t r, int32_t g, int32_t b) {
  return (kWeightR * r + kWeightG * g + kWeightB * b + 16384) >> 15;
}
