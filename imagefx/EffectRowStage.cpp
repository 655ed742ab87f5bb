// The row stage and its per-pixel path: fetch, the effect's per-pixel operation, clamps, store.

#include "imagefx/EffectRowStage.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imagefx/ColorTablePixels.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/LookEffects.h"
#include "imagefx/NeighbourhoodSetups.h"
#include "imagefx/SketchPixels.h"
#include "imagefx/ToneEffectSetups.h"
#include "imagefx/kernels/KernelDispatch.h"

namespace {

void UnpackPacked(const ImageEffectObject* o, const uint8_t* p, int32_t v[4]) {
  const int32_t n = o->sampleBytes[0];
  uint32_t w = 0;
  for (int32_t b = 0; b < n; ++b) w |= uint32_t{p[b]} << (8 * b);
  for (int c = 0; c < 3; ++c)
    v[c] = static_cast<int32_t>(((w >> o->channelShift[c]) << (32 - o->channelBits[c])) >> 24);
  if (n == 4)
    v[3] = static_cast<int32_t>((w >> (48 - o->channelShift[0] - o->channelShift[1] - o->channelShift[2])) &
                                0xFF);
}

void PackPacked(const ImageEffectObject* o, uint8_t* p, const int32_t v[4]) {
  const int32_t n = o->sampleBytes[0];
  uint32_t w = 0;
  for (int c = 0; c < 3; ++c)
    w |= (static_cast<uint32_t>(v[c]) >> (8 - o->channelBits[c])) << o->channelShift[c];
  if (n == 4)
    w |= (static_cast<uint32_t>(v[3]) >> (o->channelBits[0] + o->channelBits[1] + o->channelBits[2] - 24))
         << (48 - o->channelShift[0] - o->channelShift[1] - o->channelShift[2]);
  for (int32_t b = 0; b < n; ++b) p[b] = static_cast<uint8_t>(w >> (8 * b));
}

// Byte offset of column x (already clamped) in plane i.
int32_t ColumnOffset(const ImageEffectObject* o, int32_t i, int32_t x) {
  if (i > 0 && EffectIsSemiPlanar(o->formatClass)) return x & ~1;
  return (x / o->xFactor[i]) * o->sampleBytes[i];
}

// The single-precision luma of a packed-RGB pixel, in the matrix's order, truncated.
int32_t KeyValue(const ImageEffectObject* o, const int32_t v[3]) {
  const float* w = o->rgbToYuv[0];
  return static_cast<int32_t>(((w[1] * float(v[1]) + w[0] * float(v[0])) + w[2] * float(v[2])) + w[3]);
}

// The sharpen rule of the formats its kernel declines: a luma Laplacian beyond +-48 moves the pixel
// by the row's strength.
void SharpenPixel(const ImageEffectObject* o, const ImageEffectRows* source, int32_t y, int32_t x,
                  const int32_t s[4], int32_t out[4]) {
  const bool packed = o->formatClass == EffectClassPackedRgb;
  int32_t sum[3] = {0, 0, 0};
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) {
      int32_t n[4];
      EffectFetchPixel(o, source, y + dy, x + dx, n, 1);
      for (int c = 0; c < 3; ++c) sum[c] += n[c];
    }
  out[0] = s[0];
  out[1] = s[1];
  out[2] = s[2];
  int32_t f, g;
  if (packed) {
    const float* w = o->rgbToYuv[0];
    f = static_cast<int32_t>(((float(9 * s[1] - sum[1]) * w[1] + float(9 * s[0] - sum[0]) * w[0]) +
                              float(9 * s[2] - sum[2]) * w[2]) +
                             w[3]);
    g = KeyValue(o, s);
  } else {
    f = 9 * s[0] - sum[0];
    g = s[0];
  }
  if (f >= -48 && f <= 48) return;
  const int32_t l = std::clamp(g + ((f * SharpenRowStrengths(o)[y]) >> 8), 0, 255);
  if (packed) {
    for (int c = 0; c < 3; ++c) out[c] = std::clamp(s[c] + l - g, 0, 255);
  } else {
    out[0] = l;
  }
}

// Per-pixel operations of the ids that have one; false for an id without.
bool PixelOperation(const ImageEffectObject* o, const ImageEffectRows* source, int32_t y, int32_t x,
                    const int32_t s[4], int32_t out[4]) {
  const bool packed = o->formatClass == EffectClassPackedRgb;
  auto copy = [&] {
    out[0] = s[0];
    out[1] = s[1];
    out[2] = s[2];
  };
  switch (o->effectId) {
    case 0x1700:  // EffectGreyscale
    case 0x2800:  // EffectInvertedGrey
      if (packed) {
        int32_t g = (9798 * s[0] + 19235 * s[1] + 3735 * s[2]) >> 15;
        if (o->effectId == 0x2800) g = 255 - g;
        out[0] = out[1] = out[2] = g;
      } else {
        out[0] = o->effectId == 0x2800 ? 255 - s[0] : s[0];
        out[1] = out[2] = 128;
      }
      return true;
    case 0x1900:  // EffectMaxMinTone
      if (packed) {
        const int32_t hi = std::max({s[0], s[1], s[2]}), lo = std::min({s[0], s[1], s[2]});
        out[0] = hi;
        out[2] = lo;
        out[1] = (59 * hi + 197 * lo) >> 8;
      } else {
        copy();
      }
      return true;
    case 0x2A00:  // EffectMirrorHalf
      // Both halves take every value of their pixel, the fourth byte too: a left half that kept the
      // fourth byte of the last mirrored pixel would depend on where the band started.
      if (x > o->targetWidth / 2) {
        EffectFetchPixel(o, source, y, o->targetWidth - x - 1, out, o->planeCount);
      } else {
        copy();
        out[3] = s[3];
      }
      return true;
    case 0x1A00:  // EffectSharpen
      SharpenPixel(o, source, y, x, s, out);
      return true;
    case 0x3300: {  // EffectFadedWarmTone (class 1 only)
      const int32_t hi = std::max({s[0], s[1], s[2]}), lo = std::min({s[0], s[1], s[2]});
      int32_t r = s[0], g = s[1];
      if (hi != lo) {
        r = std::min(255, (19611 * s[0] + 45925 * hi) >> 16);
        g = std::min(255, (19611 * s[1] + 45925 * hi) >> 16);
      }
      out[0] = std::clamp(r - 10, 0, 255);
      out[1] = std::clamp(g - 40, 0, 255);
      out[2] = std::clamp(s[2] - 80, 0, 255);
      if (o->format == 0x37000777) out[3] = s[3];
      return true;
    }
    case 0x4400:  // EffectRotate
      RotateSamplePixel(o, source, y, x, out);
      return true;
    case 0x2600:  // noise, every class
    case 0x5500:  // tone and colour-adjust effects on packed formats without a kernel
    case 0x5800:
    case 0x6A00:
    case 0x6E00:
    case 0x6F00:
    case 0x7000:
    case 0x7100:
    case 0x7200:
    case 0x7500:
    case 0x7600:
      return TonePixelOperation(o, s, out);
    case 0x1400:  // EffectHueSaturation
    case 0x2E00:  // EffectVivid
    case 0x3C00:  // EffectInvertedToneMix
    case 0x2700:  // EffectSepia
    case 0x4700:  // EffectLinearExposure
    case 0x4A00:  // EffectToneSliders
    case 0x3D00:  // EffectFireRamp
    case 0x4B00:  // EffectWhiteBalance
    case 0x4D00:  // EffectMaxChannelCurve
    case 0x4E00:  // EffectGreenMonochrome
    case 0x5000:  // EffectLevelStretch
      return ColorTablePixel(o, s, out);
    case 0x2000:  // EffectOrderedDither
    case 0x2F00:  // EffectBlueTone
    case 0x3700:  // EffectTextureShade
    case 0x3900:
      return PatternPixel(const_cast<ImageEffectObject*>(o), y, x, s, out);
    case 0x1D00:  // EffectEmboss
    case 0x1E00:  // EffectEdgeSketch
    case 0x3F00:  // EffectLineDrawing
    case 0x4F00:  // EffectHatching
      return SketchPixel(const_cast<ImageEffectObject*>(o), source, y, x, s, out);
    case 0x5E00:  // the tone looks and the split-tone look on packed formats without a kernel
    case 0x5F00:
    case 0x6100:
    case 0x6300:
    case 0x6900:
      return LookPixelOperation(o, y, x, s, out);
    case 0x1B00:
    case 0x2200:
    case 0x5100:
    case 0x5200:
    case 0x5300:
    case 0x5400:
      copy();
      return true;
    default:
      return false;
  }
}

}  // namespace

void EffectFetchPixel(const ImageEffectObject* o, const ImageEffectRows* planes, int32_t y, int32_t x,
                      int32_t values[4], uint32_t planeCount) {
  values[0] = values[1] = values[2] = values[3] = 0;
  const int32_t xc = std::clamp(x, 0, o->sourceWidth - 1);
  if (o->formatClass == EffectClassPackedRgb) {
    UnpackPacked(o, planes->plane[0][y] + xc * o->sampleBytes[0], values);
    return;
  }
  for (uint32_t i = 0; i < planeCount; ++i)
    values[i] = planes->plane[i][y / o->yFactor[i]][ColumnOffset(o, static_cast<int32_t>(i), xc)];
}

void EffectStorePixel(const ImageEffectObject* o, const ImageEffectRows* planes, int32_t y, int32_t x,
                      const int32_t values[4]) {
  const int32_t xc = std::clamp(x, 0, o->sourceWidth - 1);
  if (o->formatClass == EffectClassPackedRgb) {
    PackPacked(o, planes->plane[0][y] + xc * o->sampleBytes[0], values);
    return;
  }
  for (uint32_t i = 0; i < o->planeCount; ++i)
    planes->plane[i][y / o->yFactor[i]][ColumnOffset(o, static_cast<int32_t>(i), xc)] =
        static_cast<uint8_t>(values[i]);
}

void RotateSamplePixel(const ImageEffectObject* o, const ImageEffectRows* source, int32_t y, int32_t x,
                       int32_t out[4]) {
  const int32_t w = o->targetWidth, h = o->targetHeight, m = std::max(w, h);
  const int32_t cx = w / 2, cy = h / 2, half = m / 2;
  const auto* sine = reinterpret_cast<const int32_t*>(o->table.data);
  const int32_t* cosine = sine + m;
  const int32_t v = sine[x - cx + half] + cosine[y - cy + half];
  const int32_t u = cosine[x - cx + half] - sine[y - cy + half];
  // Rows past the image repeat its edge rows, as the band's margin rows do.
  const int32_t row = cy + (v >> 16), q = cx + (u >> 16);
  const int32_t r = std::clamp(row, 0, h - 1);
  const uint32_t planes = o->planeCount;
  if (o->params[1] == 0) {
    EffectFetchPixel(o, source, r, q, out, planes);
    return;
  }
  const int32_t r1 = std::clamp(row + 1, 0, h - 1);
  int32_t p00[4], p01[4], p10[4], p11[4];
  EffectFetchPixel(o, source, r, q, p00, planes);
  EffectFetchPixel(o, source, r, q + 1, p01, planes);
  EffectFetchPixel(o, source, r1, q, p10, planes);
  EffectFetchPixel(o, source, r1, q + 1, p11, planes);
  const uint32_t fu = static_cast<uint32_t>(u) & 0xFFFF, fv = static_cast<uint32_t>(v) & 0xFFFF;
  for (int c = 0; c < 3; ++c) {
    const uint32_t left = (uint32_t(p00[c]) * (65536 - fv) + uint32_t(p10[c]) * fv) >> 16;
    const uint32_t right = (uint32_t(p01[c]) * (65536 - fv) + uint32_t(p11[c]) * fv) >> 16;
    out[c] = static_cast<int32_t>((left * (65536 - fu) + right * fu) >> 16);
  }
  out[3] = p00[3];
}

namespace {

constexpr int32_t kRotateStrip = 128;

// RotateSamplePixel over a rectangle of 3- or 4-byte pixels with 8-bit channels: the same values,
// worked on bytes (each channel is one byte, so channel order does not matter), without the
// per-pixel fetch and store.
#if defined(__SSE2__)
// a + (((b - a) * f) >> 16) on eight 16-bit lanes, f in 0..65535: the signed high product takes f as
// f - 65536 when f >= 32768, which the added difference makes up exactly.
inline __m128i BlendLanes(__m128i a, __m128i b, int32_t f) {
  const __m128i d = _mm_sub_epi16(b, a);
  const __m128i weight = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(f)));
  const __m128i high = f >= 32768 ? d : _mm_setzero_si128();
  return _mm_add_epi16(a, _mm_add_epi16(_mm_mulhi_epi16(d, weight), high));
}

// The bilinear value of one n-byte pixel from the pixel pairs at `top` and `below` (8 bytes each),
// as RotateSamplePixel computes it: vertical blends first, then the horizontal one; the fourth
// byte of 4-byte pixels is the top-left sample's.
template <int32_t n>
inline void BlendPair(const uint8_t* top, const uint8_t* below, int32_t fu, int32_t fv, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)), zero);
  const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(below)), zero);
  const __m128i vertical = BlendLanes(a, b, fv);  // lanes 0..n-1 left pixel, n..2n-1 right pixel
  const __m128i right = _mm_srli_si128(vertical, 2 * n);
  const __m128i blended = BlendLanes(vertical, right, fu);
  const uint32_t bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(blended, zero)));
  out[0] = static_cast<uint8_t>(bytes);
  out[1] = static_cast<uint8_t>(bytes >> 8);
  out[2] = static_cast<uint8_t>(bytes >> 16);
  if constexpr (n == 4) out[3] = top[3];
}
#endif

template <int32_t n, bool bilinear>
void RotateRowsPacked(const ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                      const ImageEffectRows* source) {
  const int32_t w = o->targetWidth, h = o->targetHeight, m = std::max(w, h);
  const int32_t cx = w / 2, cy = h / 2, half = m / 2;
  const auto* sineAt = reinterpret_cast<const int32_t*>(o->table.data) + half - cx;
  const int32_t* cosineAt = sineAt + m;
  const auto* sineRow = reinterpret_cast<const int32_t*>(o->table.data) + half - cy;
  const int32_t* cosineRow = sineRow + m;
  uint8_t* const* rows = source->plane[0];
  // Strips of columns, so that the source rows a strip reads stay in the cache from row to row.
  for (int32_t x0 = rect->left; x0 < rect->right; x0 += kRotateStrip) {
    const int32_t x1 = std::min(x0 + kRotateStrip, rect->right);
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
      const int32_t sy = sineRow[y], cyTerm = cosineRow[y];
      uint8_t* out = target->plane[0][y] + int64_t{x0} * n;
      for (int32_t x = x0; x < x1; ++x, out += n) {
        const int32_t u = cosineAt[x] - sy, v = sineAt[x] + cyTerm;
        const int32_t q = cx + (u >> 16), row = cy + (v >> 16);
        if constexpr (!bilinear) {
          const uint8_t* p = rows[std::clamp(row, 0, h - 1)] + std::clamp(q, 0, w - 1) * n;
          out[0] = p[0];
          out[1] = p[1];
          out[2] = p[2];
          if constexpr (n == 4) out[3] = p[3];
          continue;
        }
        const uint8_t *p00, *p01, *p10, *p11;
#if defined(__SSE2__)
        // Inside the image (and, for 3-byte pixels, two bytes short of the row's end, as the 8-byte
        // loads need), the pixel pair of each row is blended as 16-bit lanes.
        if (static_cast<uint32_t>(q) < static_cast<uint32_t>(w - (n == 3 ? 2 : 1)) &&
            static_cast<uint32_t>(row) < static_cast<uint32_t>(h - 1)) {
          BlendPair<n>(rows[row] + q * n, rows[row + 1] + q * n, u & 0xFFFF, v & 0xFFFF, out);
          continue;
        }
#endif
        if (static_cast<uint32_t>(q) < static_cast<uint32_t>(w - 1) &&
            static_cast<uint32_t>(row) < static_cast<uint32_t>(h - 1)) {
          p00 = rows[row] + q * n;
          p10 = rows[row + 1] + q * n;
          p01 = p00 + n;
          p11 = p10 + n;
        } else {
          const int32_t q0 = std::clamp(q, 0, w - 1) * n, q1 = std::clamp(q + 1, 0, w - 1) * n;
          const uint8_t* r0 = rows[std::clamp(row, 0, h - 1)];
          const uint8_t* r1 = rows[std::clamp(row + 1, 0, h - 1)];
          p00 = r0 + q0;
          p01 = r0 + q1;
          p10 = r1 + q0;
          p11 = r1 + q1;
        }
        // (a * (65536 - f) + b * f) >> 16 == a + (((b - a) * f) >> 16): a * 65536 leaves the shift whole.
        const int32_t fu = u & 0xFFFF, fv = v & 0xFFFF;
        for (int32_t c = 0; c < 3; ++c) {
          const int32_t left = p00[c] + (((p10[c] - p00[c]) * fv) >> 16);
          const int32_t right = p01[c] + (((p11[c] - p01[c]) * fv) >> 16);
          out[c] = static_cast<uint8_t>(left + (((right - left) * fu) >> 16));
        }
        if constexpr (n == 4) out[3] = p00[3];
      }
    }
  }
}

void RotateRowsPacked(const ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                      const ImageEffectRows* source) {
  const bool bilinear = o->params[1] != 0;
  if (o->sampleBytes[0] == 4)
    (bilinear ? RotateRowsPacked<4, true> : RotateRowsPacked<4, false>)(o, rect, target, source);
  else
    (bilinear ? RotateRowsPacked<3, true> : RotateRowsPacked<3, false>)(o, rect, target, source);
}

bool HasClamps(const ImageEffectObject* o) {
  for (int c = 0; c < 3; ++c)
    if (o->clampHigh[c] != 0 || o->clampLow[c] != 0) return true;
  return false;
}

}  // namespace

int32_t EffectPixelPath(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows) {
  if (rect->top >= rect->bottom) return ImageEffectOk;
  if (o->effectId == 0x4400 && !o->fitToAux && o->table.kind == EffectTablePrivate && !o->auxBPresent &&
      !HasClamps(o) && EffectIsPackedFour(o->format)) {
    RotateRowsPacked(o, rect, target, source);
    return ImageEffectOk;
  }
  // 1. Fourth output value and blend factor.
  int32_t out[4] = {0, 0, 0, 0};
  EffectWindowState window{};
  // (The first parameter is the blend amount only for the blending effects; for the others it can be
  // any word, which must not be multiplied.)
  const int32_t k = o->fitToAux ? o->params[0] * (o->auxBPresent ? 81 : 648) : 0;
  const bool lookup = (o->table.kind & EffectTableLookupBit) != 0 && o->table.data != nullptr;
  const bool three = (o->table.kind & EffectTableThreeBit) != 0;
  const uint8_t* t0 = o->table.data;
  const uint8_t* t1 = lookup && three ? t0 + 256 : t0;
  const uint8_t* t2 = lookup && three ? t0 + 512 : t0;
  // 2. Rows top to bottom, columns left to right.
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    for (int32_t x = rect->left; x < rect->right; ++x) {
      int32_t m = 0;
      if (o->auxBPresent && auxBRows != nullptr) {
        m = auxBRows[y / o->yFactor[0]][std::clamp(x, 0, o->sourceWidth - 1) / o->xFactor[0]];
        out[0] = m;
      }
      int32_t s[4];
      EffectFetchPixel(o, source, y, x, s, o->planeCount);
      int32_t a[4] = {int32_t(o->blendColor[0]), int32_t(o->blendColor[1]), int32_t(o->blendColor[2]), 0};
      if (o->auxAPresent && auxA != nullptr) EffectFetchPixel(o, auxA, y, x, a, o->planeCount);
      if (o->fitToAux) {
        for (int c = 0; c < 3; ++c) {
          out[c] = o->auxBPresent ? s[c] + (((a[c] - s[c]) * ((255 - m) * k)) >> 21)
                                  : s[c] + (((a[c] - s[c]) * k) >> 16);
        }
      } else if (lookup) {
        out[0] = t0[s[0] & 0xFF];
        out[1] = t1[s[1] & 0xFF];
        out[2] = t2[s[2] & 0xFF];
      } else if (NeighbourhoodPixel(o, rect, source, y, x, s, out, &window)) {
      } else if (!PixelOperation(o, source, y, x, s, out)) {
        return ImageEffectUnsupported;
      }
      for (int c = 0; c < 3; ++c) {
        if (o->clampHigh[c] != 0 && out[c] > 255) out[c] = 255;
        if (o->clampLow[c] != 0 && out[c] < 0) out[c] = 0;
      }
      EffectStorePixel(o, target, y, x, out);
    }
  }
  return ImageEffectOk;
}

int32_t ImageEffectProcessRect(ImageEffectObject* object, const ImageEffectRect* rect,
                               const ImageEffectRows* target, const ImageEffectRows* source,
                               const ImageEffectRows* auxA, uint8_t** auxBRows) {
  if (ImageEffectDispatch(object, rect, target, source, auxA, auxBRows) == ImageEffectOk)
    return ImageEffectOk;
  return EffectPixelPath(object, rect, target, source, auxA, auxBRows);
}
