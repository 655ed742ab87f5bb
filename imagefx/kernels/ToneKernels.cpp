// Greyscale and warm-tone kernels on the four packed formats: the per-pixel rules computed on the
// bytes directly.

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imagefx/kernels/KernelDispatch.h"
#include "imagefx/kernels/WeightedRows.h"

namespace {

// Byte positions of red and blue: bit 12 of the code set stores red first.
inline int32_t RedAt(uint32_t format) {
  return (format & 0x1000) != 0 ? 0 : 2;
}

#if defined(__x86_64__)
// 24-bit greyscale of `count` pixels, 16 at a time; returns the pixels done (a multiple of 16).
__attribute__((target("ssse3"))) int32_t GreyRow24Ssse3(const uint8_t* in, uint8_t* out, int32_t count,
                                                        int32_t w0, int32_t w1, int32_t w2) {
  // w0, w1 and w2 weigh bytes 0, 1 and 2 of a pixel. They must fit in a signed 16-bit lane; the
  // largest one passed is 19235.
  const __m128i weights01 = _mm_setr_epi16(int16_t(w0), int16_t(w1), int16_t(w0), int16_t(w1), int16_t(w0),
                                           int16_t(w1), int16_t(w0), int16_t(w1));
  const __m128i weights2 = _mm_setr_epi16(int16_t(w2), 0, int16_t(w2), 0, int16_t(w2), 0, int16_t(w2), 0);
  // Each grey byte goes out three times. Pixels 5 and 10 straddle two registers (bytes 15 to 17
  // and 30 to 32), so spread0 ends with one 5 and spread1 starts with the other two.
  const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i spread2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  int32_t done = 0;
  for (; done + 16 <= count; done += 16, in += 48, out += 48) {
    // All 48 bytes are loaded before the first store, so in and out may be the same row.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    const __m128i g0 = weighted_rows::OfFour<0, 15>(a, weights01, weights2);
    // Each call takes its four pixels from the low 12 bytes. Pixels 4 to 7 start at byte 12, so
    // the last 4 bytes of a are joined to the front of b; the next two calls start at bytes 24 and
    // 36.
    const __m128i g1 = weighted_rows::OfFour<0, 15>(_mm_alignr_epi8(b, a, 12), weights01, weights2);
    const __m128i g2 = weighted_rows::OfFour<0, 15>(_mm_alignr_epi8(c, b, 8), weights01, weights2);
    const __m128i g3 = weighted_rows::OfFour<0, 15>(_mm_srli_si128(c, 4), weights01, weights2);
    const __m128i grey = _mm_packus_epi16(_mm_packs_epi32(g0, g1), _mm_packs_epi32(g2, g3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(grey, spread0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_shuffle_epi8(grey, spread1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_shuffle_epi8(grey, spread2));
  }
  return done;
}
#endif

}  // namespace

int32_t GreyscaleKernel(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->formatClass != EffectClassPackedRgb) {
    // 4:2:0 planes: the band processing copies luma and fills chroma with 128 (the plane flags).
    const bool planes420 =
        o->planeCount == 3 && !EffectIsSemiPlanar(o->formatClass) && o->xFactor[1] == 2 && o->yFactor[1] == 2;
    return planes420 ? ImageEffectOk : ImageEffectUnsupported;
  }
  if (!EffectIsPackedFour(o->format)) return ImageEffectUnsupported;
  // Red is byte 0 or 2, so 2 - red is blue at the other end; green is byte 1 either way.
  const int32_t n = o->sampleBytes[0], red = RedAt(o->format), blue = 2 - red;
  for (int32_t y = r->bottom - 1; y >= r->top; --y) {
    const uint8_t* in = source->plane[0][y] + r->left * n;
    uint8_t* out = target->plane[0][y] + r->left * n;
    int32_t x = r->left;
#if defined(__x86_64__)
    // 24-bit rows 16 pixels at a time: the same sums, exactly.
    if (n == 3 && weighted_rows::kSsse3) {
      // Weights go by byte position, so red's 9798 comes last when red is byte 2. A 50-pixel row
      // does 48 pixels here and leaves 2 to the loop below.
      const int32_t done =
          GreyRow24Ssse3(in, out, r->right - r->left, red == 2 ? 3735 : 9798, 19235, red == 2 ? 9798 : 3735);
      x += done;
      in += 3 * done;
      out += 3 * done;
    }
#endif
    for (; x < r->right; ++x, in += n, out += n) {
      // The weights add up to 32768, so grey values pass unchanged and g cannot exceed 255. Pure
      // red 255 gives 2498490 >> 15 = 76.
      const uint32_t g = (19235u * in[1] + 9798u * in[red] + 3735u * in[blue]) >> 15;
      if (n == 4) {
        // The fourth byte is kept and g fills the other three. Storing byte by byte gives the same
        // order on any processor.
        const uint32_t word = (uint32_t{in[3]} << 24) + g * 0x010101u;
        out[0] = static_cast<uint8_t>(word);
        out[1] = static_cast<uint8_t>(word >> 8);
        out[2] = static_cast<uint8_t>(word >> 16);
        out[3] = static_cast<uint8_t>(word >> 24);
      } else {
        out[0] = out[1] = out[2] = static_cast<uint8_t>(g);
      }
    }
  }
  return ImageEffectOk;
}

int32_t WarmToneKernel(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->formatClass != EffectClassPackedRgb ||
      (o->format != 0x16000777 && o->format != 0x37000777 && o->format != 0x37001777))
    return ImageEffectUnsupported;
  const int32_t n = o->sampleBytes[0], red = RedAt(o->format), blue = 2 - red;
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const uint8_t* in = source->plane[0][y] + r->left * n;
    uint8_t* out = target->plane[0][y] + r->left * n;
    for (int32_t x = r->left; x < r->right; ++x, in += n, out += n) {
      const int32_t rv = in[red], gv = in[1], bv = in[blue];
      const int32_t hi = std::max({rv, gv, bv}), lo = std::min({rv, gv, bv});
      int32_t r2 = rv, g2 = gv;
      // Red and green move about 70 percent of the way to the brightest channel, as 19611 + 45925
      // = 65536. For a grey pixel the formula would return the same value.
      if (hi != lo) {
        r2 = (19611 * rv + 45925 * hi) >> 16;
        g2 = (19611 * gv + 45925 * hi) >> 16;
      }
      // Red 100, green 150, blue 200 become 170, 185, 200 and leave as 160, 145, 120. The blends
      // cannot exceed hi, so only the lower end needs a clamp.
      out[red] = static_cast<uint8_t>(std::max(r2 - 10, 0));
      out[1] = static_cast<uint8_t>(std::max(g2 - 40, 0));
      out[blue] = static_cast<uint8_t>(std::max(bv - 80, 0));
      if (n == 4) out[3] = in[3];
    }
  }
  return ImageEffectOk;
}
