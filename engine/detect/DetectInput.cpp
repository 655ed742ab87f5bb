// Input conversion of the detector: the 8-bit work image, the half-size skin-tone mask and the
// lighting-normalised copy.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/detect/Detector.h"
#include "engine/detect/ModelArea.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define LUMETRIX_BLUR_SSE2 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LUMETRIX_TURN_AVX2 1
#endif

namespace {

constexpr int32_t kK27[27] = {5,   9,   14,  22,  32, 45, 61, 80, 99, 119, 137, 151, 161, 164,
                              161, 151, 137, 119, 99, 80, 61, 45, 32, 22,  14,  9,   5};
constexpr int32_t kK21[21] = {22,  33,  47,  63,  82,  102, 123, 141, 156, 166, 169,
                              166, 156, 141, 123, 102, 82,  63,  47,  33,  22};

constexpr uint32_t kFmtGray = 0x701;

// Source pair and weight of one coordinate in 16.16 along a side of n samples.
struct Tap {
  int32_t i0, i1, weight;
};

Tap TapAt(int32_t c, int32_t n) {
  const int32_t ci = c >> 16;
  if (c < 0) return Tap{0, 1, 0};
  if (ci > n - 2) return Tap{n - 2, n - 1, 0x10000};
  return Tap{ci, ci + 1, c & 0xFFFF};
}

int32_t Lerp(int32_t a, int32_t b, int32_t w) {
  return ((a << 16) + w * (b - a)) >> 16;
}

int32_t Bilinear(const uint8_t* upper, const uint8_t* lower, const Tap& tx, int32_t yw, int32_t stride) {
  const int32_t top = Lerp(upper[tx.i0 * stride], upper[tx.i1 * stride], tx.weight);
  const int32_t bottom = Lerp(lower[tx.i0 * stride], lower[tx.i1 * stride], tx.weight);
  return ((top << 16) + (bottom - top) * yw) >> 16;
}

struct Geometry {
  int32_t d, e0;
};

Geometry GeometryOf(const QuorvelState* st) {
  const int32_t d = static_cast<int32_t>(st->r * 65536.0f + 0.5f);
  return Geometry{d, d / 2 - 32768};
}

// The column taps of a row of n work pixels, the same for every row (n is at most the work side).
constexpr int32_t kMaxSide = 1024;
void ColumnTaps(const Geometry& g, int32_t n, int32_t sourceWidth, Tap* taps) {
  for (int32_t j = 0; j < n && j < kMaxSide; ++j) taps[j] = TapAt(g.e0 + j * g.d, sourceWidth);
}

// Luma of planar and grey input: one plane of single bytes.
void ConvertPlanarLuma(QuorvelState* st, const Geometry& g) {
  const KVX_Image& in = st->input;
  Tap taps[kMaxSide];
  const int32_t W = st->W < kMaxSide ? st->W : kMaxSide;
  ColumnTaps(g, W, in.width, taps);
  for (int32_t i = 0; i < st->H; ++i) {
    const Tap ty = TapAt(g.e0 + i * g.d, in.height);
    const uint8_t* upper = in.plane[0] + static_cast<int64_t>(ty.i0) * in.pitch[0];
    const uint8_t* lower = in.plane[0] + static_cast<int64_t>(ty.i1) * in.pitch[0];
    uint8_t* out = st->work.data + static_cast<int64_t>(i) * st->work.step;
    for (int32_t j = 0; j < W; ++j)
      out[j] = static_cast<uint8_t>(Bilinear(upper, lower, taps[j], ty.weight, 1));
  }
}

// The colour cast of a photo as the grey world sees it: how far the mean chroma lies from
// neutral grey, taken from every fourth sample of every fourth chroma row. A window is eligible
// when its chroma is skin-coloured as it stands or once the cast is taken out, so that a face under
// tungsten, stage light or blue shade keeps its windows and a neutral photo is scanned as before.
// The grey world takes a coloured light out only roughly (the light scales red, green and blue,
// it does not shift the chroma by one amount), so under a strong cast (one of its two shifts at
// least kStrongCast) a window is also eligible when its corrected chroma lies within
// kCastTolerance of the skin tones toward red.
constexpr int32_t kStrongCast = 12, kCastTolerance = 4;

struct Cast {
  int32_t du = 0, dv = 0;
  bool strong = false;
};

Cast CastOf(const uint8_t* u, int32_t uPitch, const uint8_t* v, int32_t vPitch, int32_t w, int32_t h,
            int32_t stride) {
  int64_t su = 0, sv = 0, n = 0;
  for (int32_t y = 0; y < h; y += 4) {
    const uint8_t* ur = u + static_cast<int64_t>(y) * uPitch;
    const uint8_t* vr = v + static_cast<int64_t>(y) * vPitch;
    for (int32_t x = 0; x < w; x += 4) {
      su += ur[x * stride];
      sv += vr[x * stride];
      ++n;
    }
  }
  if (n == 0) return Cast{};
  Cast c{static_cast<int32_t>(128 - su / n), static_cast<int32_t>(128 - sv / n)};
  c.strong = abs(c.du) >= kStrongCast || abs(c.dv) >= kStrongCast;
  return c;
}

bool Eligible(int32_t u, int32_t v, const Cast& cast) {
  if (Quorvel_SkinTone(u, v)) return true;
  if (cast.du == 0 && cast.dv == 0) return false;
  return Quorvel_SkinTone(u + cast.du, v + cast.dv) ||
         (cast.strong && Quorvel_SkinTone(u + cast.du - kCastTolerance, v + cast.dv + kCastTolerance));
}

void ConvertPacked422(QuorvelState* st, const Geometry& g) {
  const KVX_Image& in = st->input;
  const Cast cast =
      CastOf(in.plane[0] + 1, in.pitch[0], in.plane[0] + 3, in.pitch[0], in.width / 2, in.height, 4);
  for (int32_t i = 0; i < st->H; ++i) {
    const Tap ty = TapAt(g.e0 + i * g.d, in.height);
    const uint8_t* upper = in.plane[0] + static_cast<int64_t>(ty.i0) * in.pitch[0];
    const uint8_t* lower = in.plane[0] + static_cast<int64_t>(ty.i1) * in.pitch[0];
    uint8_t* out = st->work.data + static_cast<int64_t>(i) * st->work.step;
    uint8_t* maskRow = (i & 1) == 0 && i / 2 < st->mask.height
                           ? st->mask.data + static_cast<int64_t>(i / 2) * st->mask.step
                           : nullptr;
    for (int32_t j = 0; j < st->W; ++j) {
      const Tap tx = TapAt(g.e0 + j * g.d, in.width);
      out[j] = static_cast<uint8_t>(Bilinear(upper, lower, tx, ty.weight, 2));
      if (maskRow && (j & 1) == 0 && j / 2 < st->mask.width) {
        const int32_t pair = tx.i0 >> 1;
        const int32_t u = upper[4 * pair + 1], v = upper[4 * pair + 3];
        if (!Eligible(u, v, cast)) maskRow[j / 2] = 0;
      }
    }
  }
}

// Skin mask from planar chroma; fullHeight for 4:2:2 planes.
void PlanarMask(QuorvelState* st, const Geometry& g, bool fullHeight) {
  const KVX_Image& in = st->input;
  const int32_t cw = in.width / 2, ch = in.height / 2;
  const Cast cast =
      CastOf(in.plane[1], in.pitch[1], in.plane[2], in.pitch[2], cw, fullHeight ? in.height : ch, 1);
  Tap taps[kMaxSide];
  const int32_t mw = st->mask.width < kMaxSide ? st->mask.width : kMaxSide;
  ColumnTaps(g, mw, cw, taps);
  for (int32_t i = 0; i < st->mask.height; ++i) {
    const Tap ty = TapAt(g.e0 + i * g.d, ch);
    const int32_t up = fullHeight ? 2 * ty.i0 : ty.i0;
    const int32_t down = fullHeight ? 2 * ty.i0 + 2 : ty.i1;
    const uint8_t* u0 = in.plane[1] + static_cast<int64_t>(up) * in.pitch[1];
    const uint8_t* u1 = in.plane[1] + static_cast<int64_t>(down) * in.pitch[1];
    const uint8_t* v0 = in.plane[2] + static_cast<int64_t>(up) * in.pitch[2];
    const uint8_t* v1 = in.plane[2] + static_cast<int64_t>(down) * in.pitch[2];
    uint8_t* maskRow = st->mask.data + static_cast<int64_t>(i) * st->mask.step;
    for (int32_t j = 0; j < mw; ++j) {
      const Tap& tx = taps[j];
      const int32_t u = Bilinear(u0, u1, tx, ty.weight, 1);
      const int32_t v = Bilinear(v0, v1, tx, ty.weight, 1);
      if (!Eligible(u, v, cast)) maskRow[j] = 0;
    }
  }
}

void StretchDetail(const uint8_t* b, const uint8_t* c, uint8_t* out, int32_t w, int32_t h, int32_t pitch,
                   float* values) {
  // The added term by difference B - C (-255 .. 255), each computed as the per-pixel rule does.
  float lift[511];
  for (int32_t diff = -255; diff <= 255; ++diff)
    lift[diff + 255] = diff != 0 ? powf(fabsf(static_cast<float>(diff) / 255.0f), 0.75f) : 0.0f;
  float m = 0.0f;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int64_t p = static_cast<int64_t>(y) * pitch + x;
      const int32_t diff = b[p] - c[p];
      float v = static_cast<float>(b[p]);
      if (diff != 0) v += lift[diff + 255];
      values[static_cast<int64_t>(y) * w + x] = v;
      if (v > m) m = v;
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const float v = values[static_cast<int64_t>(y) * w + x];
      out[static_cast<int64_t>(y) * pitch + x] =
          m > 0.0f ? static_cast<uint8_t>(static_cast<long>(v / m * 255.0)) : 0;
    }
  }
}

}  // namespace

#ifdef LUMETRIX_BLUR_SSE2
namespace {

// Eight sums of a tap pair as 16-bit values: p[i] + q[i] (q null: p[i] alone, the centre tap).
inline __m128i PairSum8(const uint8_t* p, const uint8_t* q) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  if (!q) return a;
  return _mm_add_epi16(a, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)), zero));
}

// Eight outputs of a symmetric kernel of 2 half + 1 taps whose weights fit 16 bits: tap t < half
// weighs the pair at[t] + pairAt[t], the centre at[half] alone; two taps a step, each output's
// products summed in 32 bits (integer sums: the tap-by-tap ones), shifted down by 11 and cut to a
// byte as the plain loops do.
template <typename At, typename PairAt>
inline void SymmetricTaps8(int32_t half, const int32_t* kernel, At at, PairAt pairAt, uint8_t* out) {
  __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
  for (int32_t t = 0; t <= half; t += 2) {
    const __m128i a = PairSum8(at(t), t < half ? pairAt(t) : nullptr);
    const bool second = t + 1 <= half;
    const __m128i b =
        second ? PairSum8(at(t + 1), t + 1 < half ? pairAt(t + 1) : nullptr) : _mm_setzero_si128();
    const uint32_t k0 = static_cast<uint16_t>(kernel[t]),
                   k1 = second ? static_cast<uint16_t>(kernel[t + 1]) : 0u;
    const __m128i k = _mm_set1_epi32(static_cast<int32_t>(k0 | (k1 << 16)));
    lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), k));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k));
  }
  const __m128i byte = _mm_set1_epi32(0xFF);
  lo = _mm_and_si128(_mm_srai_epi32(lo, 11), byte);
  hi = _mm_and_si128(_mm_srai_epi32(hi, 11), byte);
  const __m128i words = _mm_packs_epi32(lo, hi);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

}  // namespace
#endif

bool Quorvel_SkinTone(int32_t u, int32_t v) {
  return !(1816 * u - 1437 * v > 48512 || 1437 * v + 587 * u < 254847);
}

bool Quorvel_ConvertsFormat(uint32_t format) {
  return format == KVX_FMT_YUYV || format == KVX_FMT_I420 || format == KVX_FMT_I422 || format == kFmtGray;
}

void Quorvel_Blur(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                  int32_t taps, const int32_t* kernel) {
  // The temporary plane: 32-bit sums would be wasted, the results fit a byte. One row of 32-bit
  // sums serves the vertical pass, which adds the kernel's rows one after the other.
  auto* tmp = static_cast<uint8_t*>(malloc(static_cast<size_t>(pitch) * static_cast<size_t>(height)));
  auto* acc = static_cast<int32_t*>(malloc(static_cast<size_t>(width) * sizeof(int32_t)));
  const int32_t half = taps / 2;
  // One row with its edge pixels repeated half times on both sides, for the eight-column sums.
  auto* pad = static_cast<uint8_t*>(malloc(static_cast<size_t>(width) + 2 * static_cast<size_t>(half)));
  if (!tmp || !acc || !pad) {
    free(tmp);
    free(acc);
    free(pad);
    return;
  }
  bool symmetric = taps % 2 == 1;
  for (int32_t t = 0; t < half && symmetric; ++t) symmetric = kernel[t] == kernel[taps - 1 - t];
#ifdef LUMETRIX_BLUR_SSE2
  // Eight outputs at once where the weights fit the 16-bit products.
  bool wide = symmetric;
  for (int32_t t = 0; t < taps && wide; ++t) wide = kernel[t] >= INT16_MIN && kernel[t] <= INT16_MAX;
#endif
  auto clampedAt = [&](const uint8_t* in, int32_t x) {
    int32_t s = 0;
    for (int32_t t = 0; t < taps; ++t) {
      int32_t c = x + t - half;
      c = c < 0 ? 0 : (c > width - 1 ? width - 1 : c);
      s += kernel[t] * in[c];
    }
    return s;
  };
  // Columns whose taps all lie inside the row need no clamping.
  const int32_t innerEnd = width - (taps - 1 - half);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = src + static_cast<int64_t>(y) * pitch;
    uint8_t* out = tmp + static_cast<int64_t>(y) * pitch;
    int32_t x = 0;
#ifdef LUMETRIX_BLUR_SSE2
    if (wide && width >= 8) {
      // Every column's taps read from the padded row are the pixels clampedAt reads, so the
      // columns near the edges take the eight-column sums too.
      memset(pad, in[0], static_cast<size_t>(half));
      memcpy(pad + half, in, static_cast<size_t>(width));
      memset(pad + half + width, in[width - 1], static_cast<size_t>(half));
      for (; x + 8 <= width; x += 8)
        SymmetricTaps8(
            half, kernel, [&](int32_t t) { return pad + x + t; },
            [&](int32_t t) { return pad + x + 2 * half - t; }, out + x);
      for (; x < width; ++x) out[x] = static_cast<uint8_t>(clampedAt(in, x) >> 11);
      continue;
    }
#endif
    for (; x < width && x < half; ++x) out[x] = static_cast<uint8_t>(clampedAt(in, x) >> 11);
#ifdef LUMETRIX_BLUR_SSE2
    if (wide)
      for (; x + 8 <= innerEnd; x += 8)
        SymmetricTaps8(
            half, kernel, [&](int32_t t) { return in + x + t - half; },
            [&](int32_t t) { return in + x + half - t; }, out + x);
#endif
    if (x < innerEnd) {
      // Tap by tap over the inner columns, so that the sums of many columns are formed at once; a
      // symmetric kernel weighs the two pixels of a tap pair with one product.
      for (int32_t i = x; i < innerEnd; ++i) acc[i] = 0;
      for (int32_t t = 0; t < taps; ++t) {
        const uint8_t* p = in + t - half;
        const int32_t k = kernel[t];
        if (symmetric && t < half) {
          const uint8_t* q = in + half - t;
          for (int32_t i = x; i < innerEnd; ++i) acc[i] += k * (p[i] + q[i]);
        } else if (!symmetric || t == half) {
          for (int32_t i = x; i < innerEnd; ++i) acc[i] += k * p[i];
        }
      }
      for (; x < innerEnd; ++x) out[x] = static_cast<uint8_t>(acc[x] >> 11);
    }
    for (; x < width; ++x) out[x] = static_cast<uint8_t>(clampedAt(in, x) >> 11);
  }
  auto clampedRow = [&](int32_t r) {
    r = r < 0 ? 0 : (r > height - 1 ? height - 1 : r);
    return tmp + static_cast<int64_t>(r) * pitch;
  };
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = dst + static_cast<int64_t>(y) * pitch;
    int32_t first = 0;  // the columns before it are done
#ifdef LUMETRIX_BLUR_SSE2
    if (wide)
      for (; first + 8 <= width; first += 8)
        SymmetricTaps8(
            half, kernel, [&](int32_t t) { return clampedRow(y + t - half) + first; },
            [&](int32_t t) { return clampedRow(y + half - t) + first; }, out + first);
#endif
    for (int32_t x = first; x < width; ++x) acc[x] = 0;
    for (int32_t t = 0; t < taps; ++t) {
      const uint8_t* row = clampedRow(y + t - half);
      const int32_t k = kernel[t];
      if (symmetric && t < half) {
        const uint8_t* pair = clampedRow(y + half - t);
        for (int32_t x = first; x < width; ++x) acc[x] += k * (row[x] + pair[x]);
      } else if (!symmetric || t == half) {
        for (int32_t x = first; x < width; ++x) acc[x] += k * row[x];
      }
    }
    for (int32_t x = first; x < width; ++x) out[x] = static_cast<uint8_t>(acc[x] >> 11);
  }
  free(pad);
  free(acc);
  free(tmp);
}

namespace {

// One pixel of a turned plane: the source point of (x, y) turned by (c, s) about (cx, cy).
inline uint8_t TurnedPixel(const uint8_t* src, int32_t w, int32_t h, int32_t step, float cx, float cy,
                           float c, float s, bool nearest, uint8_t outside, int32_t x, float dy) {
  const float dx = static_cast<float>(x) - cx;
  const float sx = cx + c * dx - s * dy, sy = cy + s * dx + c * dy;
  if (nearest) {
    const int32_t ix = static_cast<int32_t>(floorf(sx + 0.5f)), iy = static_cast<int32_t>(floorf(sy + 0.5f));
    return ix >= 0 && iy >= 0 && ix < w && iy < h ? src[static_cast<int64_t>(iy) * step + ix] : outside;
  }
  const int32_t ix = static_cast<int32_t>(floorf(sx)), iy = static_cast<int32_t>(floorf(sy));
  if (ix < 0 || iy < 0 || ix >= w - 1 || iy >= h - 1) return outside;
  const float fx = sx - static_cast<float>(ix), fy = sy - static_cast<float>(iy);
  const uint8_t* p = src + static_cast<int64_t>(iy) * step + ix;
  const float top = p[0] + fx * static_cast<float>(p[1] - p[0]);
  const float bottom = p[step] + fx * static_cast<float>(p[step + 1] - p[step]);
  return static_cast<uint8_t>(top + fy * (bottom - top) + 0.5f);
}

#ifdef LUMETRIX_TURN_AVX2
// All ones in the lanes where 0 <= ix <= right and 0 <= iy <= bottom.
__attribute__((target("avx2"))) inline __m256i Within(__m256i ix, __m256i iy, int32_t right, int32_t bottom) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i out =
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(zero, ix), _mm256_cmpgt_epi32(zero, iy)),
                      _mm256_or_si256(_mm256_cmpgt_epi32(ix, _mm256_set1_epi32(right)),
                                      _mm256_cmpgt_epi32(iy, _mm256_set1_epi32(bottom))));
  return _mm256_andnot_si256(out, _mm256_set1_epi32(-1));
}

// Eight pixels x .. x + 7 of a turned row at once: the same single-precision steps in the same
// order as TurnedPixel (the build contracts no product into a fused multiply-add), so every pixel
// comes out the same; the source pixels are read one by one.
__attribute__((target("avx2"))) void TurnedPixels8(const uint8_t* src, int32_t w, int32_t h, int32_t step,
                                                   float cx, float cy, float c, float s, bool nearest,
                                                   uint8_t outside, int32_t x, float dy, uint8_t* out) {
  const __m256 vc = _mm256_set1_ps(c), vs = _mm256_set1_ps(s);
  const __m256 dx = _mm256_sub_ps(
      _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))),
      _mm256_set1_ps(cx));
  const __m256 vdy = _mm256_set1_ps(dy);
  const __m256 sx =
      _mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(cx), _mm256_mul_ps(vc, dx)), _mm256_mul_ps(vs, vdy));
  const __m256 sy =
      _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(cy), _mm256_mul_ps(vs, dx)), _mm256_mul_ps(vc, vdy));
  // Nearest: the pixel at floor(sx + 0.5), within the plane; bilinear: floor(sx) and the next,
  // both within it.
  const __m256 half = _mm256_set1_ps(nearest ? 0.5f : 0.0f);
  const __m256 fx0 = _mm256_floor_ps(nearest ? _mm256_add_ps(sx, half) : sx);
  const __m256 fy0 = _mm256_floor_ps(nearest ? _mm256_add_ps(sy, half) : sy);
  const __m256i ix = _mm256_cvttps_epi32(fx0), iy = _mm256_cvttps_epi32(fy0);
  const __m256i in = nearest ? Within(ix, iy, w - 1, h - 1) : Within(ix, iy, w - 2, h - 2);
  alignas(32) int32_t at[8], inside[8];
  _mm256_store_si256(
      reinterpret_cast<__m256i*>(at),
      _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(iy, _mm256_set1_epi32(step)), ix), in));
  _mm256_store_si256(reinterpret_cast<__m256i*>(inside), in);
  if (nearest) {
    for (int l = 0; l < 8; ++l) out[l] = inside[l] ? src[at[l]] : outside;
    return;
  }
  // Each lane's pixel pair of the upper row and of the lower one, each read as one 16-bit word
  // (the left pixel in its low byte).
  alignas(16) uint16_t upper[8], lower[8];
  for (int l = 0; l < 8; ++l) {
    memcpy(&upper[l], src + at[l], 2);
    memcpy(&lower[l], src + at[l] + step, 2);
  }
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i u = _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(upper)));
  const __m256i o = _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(lower)));
  const __m256i a = _mm256_and_si256(u, low), b = _mm256_srli_epi32(u, 8);
  const __m256i d = _mm256_and_si256(o, low), e = _mm256_srli_epi32(o, 8);
  // sx - float(ix): floor(sx) is float(ix) exactly.
  const __m256 fx = _mm256_sub_ps(sx, fx0), fy = _mm256_sub_ps(sy, fy0);
  const __m256 top =
      _mm256_add_ps(_mm256_cvtepi32_ps(a), _mm256_mul_ps(fx, _mm256_cvtepi32_ps(_mm256_sub_epi32(b, a))));
  const __m256 bottom =
      _mm256_add_ps(_mm256_cvtepi32_ps(d), _mm256_mul_ps(fx, _mm256_cvtepi32_ps(_mm256_sub_epi32(e, d))));
  const __m256 v =
      _mm256_add_ps(_mm256_add_ps(top, _mm256_mul_ps(fy, _mm256_sub_ps(bottom, top))), _mm256_set1_ps(0.5f));
  alignas(32) int32_t value[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(value), _mm256_cvttps_epi32(v));
  for (int l = 0; l < 8; ++l) out[l] = inside[l] ? static_cast<uint8_t>(value[l]) : outside;
}
#endif

void TurnPlaneRows(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h, int32_t step, float c, float s,
                   bool nearest, uint8_t outside, bool plain) {
  const float cx = 0.5f * static_cast<float>(w - 1), cy = 0.5f * static_cast<float>(h - 1);
#ifdef LUMETRIX_TURN_AVX2
  const bool wide = !plain && Quorvel_HasAvx2();
#else
  (void)plain;
  const bool wide = false;
#endif
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = dst + static_cast<int64_t>(y) * step;
    const float dy = static_cast<float>(y) - cy;
    int32_t x = 0;
#ifdef LUMETRIX_TURN_AVX2
    if (wide)
      for (; x + 8 <= w; x += 8)
        TurnedPixels8(src, w, h, step, cx, cy, c, s, nearest, outside, x, dy, out + x);
#endif
    for (; x < w; ++x) out[x] = TurnedPixel(src, w, h, step, cx, cy, c, s, nearest, outside, x, dy);
  }
}

}  // namespace

void Quorvel_TurnPlane(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h, int32_t step, float c, float s,
                       bool nearest, uint8_t outside) {
  TurnPlaneRows(src, dst, w, h, step, c, s, nearest, outside, false);
}

void Quorvel_TurnPlanePlain(const uint8_t* src, uint8_t* dst, int32_t w, int32_t h, int32_t step, float c,
                            float s, bool nearest, uint8_t outside) {
  TurnPlaneRows(src, dst, w, h, step, c, s, nearest, outside, true);
}

bool Quorvel_NormaliseLighting(const uint8_t* work, uint8_t* scratch, uint8_t* out, int32_t w, int32_t h,
                               int32_t pitch, const uint8_t* table) {
  const int64_t plane = static_cast<int64_t>(pitch) * h;
  uint8_t* a = scratch;
  uint8_t* b = scratch + plane;
  uint8_t* c = scratch + 2 * plane;
  auto* values = static_cast<float*>(malloc(static_cast<size_t>(w) * static_cast<size_t>(h) * sizeof(float)));
  if (!values) return false;
  Quorvel_Blur(work, a, w, h, pitch, 27, kK27);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int64_t p = static_cast<int64_t>(y) * pitch + x;
      b[p] = table[a[p] * 256 + work[p]];
    }
  }
  Quorvel_Blur(b, c, w, h, pitch, 21, kK21);
  StretchDetail(b, c, out, w, h, pitch, values);
  free(values);
  return true;
}

namespace {

// The lighting-normalised copy of the work image, when the call asks for it. Without the heap
// temporaries the normalised passes are left out of this call.
void NormaliseIfAsked(QuorvelState* st) {
  if (st->normalisedPass &&
      !Quorvel_NormaliseLighting(st->work.data, reinterpret_cast<uint8_t*>(st->workSum), st->normalised.data,
                                 st->W, st->H, st->work.step, ModelArea() + kLightingTableOffset)) {
    st->normalisedPass = false;
  }
}

}  // namespace

bool Quorvel_PrepareWorkImage(QuorvelState* st) {
  for (int32_t y = 0; y < st->mask.height; ++y)
    memset(st->mask.data + static_cast<int64_t>(y) * st->mask.step, 1, static_cast<size_t>(st->mask.step));
  const Geometry g = GeometryOf(st);
  switch (st->input.format) {
    case KVX_FMT_YUYV:
      // The engine's own callers hand over packed 4:2:2: its luma gets the same normalised copy as
      // 4:2:0 input, so both paths run the same passes.
      ConvertPacked422(st, g);
      NormaliseIfAsked(st);
      break;
    case KVX_FMT_I420:
      ConvertPlanarLuma(st, g);
      PlanarMask(st, g, false);
      NormaliseIfAsked(st);
      break;
    case KVX_FMT_I422:
      ConvertPlanarLuma(st, g);
      PlanarMask(st, g, true);
      break;
    case kFmtGray:
      ConvertPlanarLuma(st, g);
      break;
    default:
      return false;
  }
  // The normalised image exists only for 4:2:0 and packed 4:2:2 input; other formats run without
  // those passes.
  if (st->input.format != KVX_FMT_I420 && st->input.format != KVX_FMT_YUYV) st->normalisedPass = false;
  return true;
}
