#include "app/edit/YUVImageData.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "app/edit/RowHalves.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/AppAutoPtr.h"

namespace MyApp {

namespace {

int32_t Clamp(int32_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

int32_t ReadLE32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// One row of pixel pairs from B, G, R to Y0 U Y1 V (width even): luma by the fixed-point weights, each
// pair's chroma the mean of its two pixels' differences from their luma.
void BgrRowToYuyv(const uint8_t* src, uint8_t* dst, int32_t width) {
  for (int32_t x = 0; x < width; x += 2, src += 6, dst += 4) {
    const int32_t b0 = src[0], g0 = src[1], r0 = src[2], b1 = src[3], g1 = src[4], r1 = src[5];
    const int32_t y0 = (4899 * r0 + 9617 * g0 + 1868 * b0 + 8192) >> 14;
    const int32_t y1 = (4899 * r1 + 9617 * g1 + 1868 * b1 + 8192) >> 14;
    const int32_t u =
        Clamp(((((b0 - y0) * 9241 + 8192) >> 14) + (((b1 - y1) * 9241 + 8192) >> 14) + 256) >> 1);
    const int32_t v =
        Clamp(((((r0 - y0) * 11682 + 8192) >> 14) + (((r1 - y1) * 11682 + 8192) >> 14) + 256) >> 1);
    dst[0] = static_cast<uint8_t>(y0);
    dst[1] = static_cast<uint8_t>(u);
    dst[2] = static_cast<uint8_t>(y1);
    dst[3] = static_cast<uint8_t>(v);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The same row eight pixels at a time with AVX2 (the same integer steps, so the same bytes); the
// last pixels, where a step would read past the row, go through the plain row.
__attribute__((target("avx2"))) void BgrRowToYuyvAvx2(const uint8_t* src, uint8_t* dst, int32_t width) {
  const __m128i gather = _mm_setr_epi8(0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1);
  const __m256i order = _mm256_setr_epi8(0, 4, 1, 6, 2, 5, 3, 7, 8, 12, 9, 14, 10, 13, 11, 15, 0, 4, 1, 6, 2,
                                         5, 3, 7, 8, 12, 9, 14, 10, 13, 11, 15);
  const __m256i wr = _mm256_set1_epi32(4899), wg = _mm256_set1_epi32(9617), wb = _mm256_set1_epi32(1868);
  const __m256i wu = _mm256_set1_epi32(9241), wv = _mm256_set1_epi32(11682), half = _mm256_set1_epi32(8192);
  const __m256i centre = _mm256_set1_epi32(256), top = _mm256_set1_epi32(255);
  int32_t x = 0;
  for (; x + 10 <= width; x += 8) {  // reads 28 of the 30 bytes from 3 x on
    const uint8_t* s = src + 3 * x;
    // Bytes B0-3 G0-3 R0-3 of pixels 0-3 and of pixels 4-7.
    const __m128i lo = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), gather);
    const __m128i hi = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), gather);
    const __m128i bg = _mm_unpacklo_epi32(lo, hi), rr = _mm_unpackhi_epi32(lo, hi);
    const __m256i b = _mm256_cvtepu8_epi32(bg), g = _mm256_cvtepu8_epi32(_mm_srli_si128(bg, 8));
    const __m256i r = _mm256_cvtepu8_epi32(rr);
    const __m256i y = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, wr), _mm256_mullo_epi32(g, wg)),
                         _mm256_add_epi32(_mm256_mullo_epi32(b, wb), half)),
        14);
    const __m256i du =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(b, y), wu), half), 14);
    const __m256i dv =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(r, y), wv), half), 14);
    // Per half: U of pairs 0, 1, V of pairs 0, 1 (pixels 0-3), then of pairs 2, 3.
    __m256i uv = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(du, dv), centre), 1);
    uv = _mm256_min_epi32(_mm256_max_epi32(uv, _mm256_setzero_si256()), top);
    // Per half: Y0-3 U0 U1 V0 V1 as bytes, put in pair order, the two halves' first eight bytes joined.
    const __m256i words = _mm256_packus_epi32(y, uv);
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(words, words), order);
    const __m256i pairs = _mm256_permute4x64_epi64(bytes, 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), _mm256_castsi256_si128(pairs));
  }
  BgrRowToYuyv(src + 3 * x, dst + 2 * x, width - x);
}
#endif

using RowFn = void (*)(const uint8_t* src, uint8_t* dst, int32_t width);

RowFn PickRow() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2")) return BgrRowToYuyvAvx2;
#endif
  return BgrRowToYuyv;
}

}  // namespace

void CYUVImageData::Clear() {
  m_image = KVX_Image{};
  m_pixels.reset();
}

HRESULT CYUVImageData::FromImageData(CImageData* image) {
  if (!image || !image->GetData() || image->GetDataSize() < 40) return E_FAIL;
  Clear();
  const auto* block = static_cast<const uint8_t*>(image->GetData());
  const int32_t w = ReadLE32(block + 4);
  const int32_t h = ReadLE32(block + 8) < 0 ? -ReadLE32(block + 8) : ReadLE32(block + 8);
  const int32_t bits = block[14] | block[15] << 8;
  if (w <= 0 || h <= 0 || bits != 24) return E_FAIL;
  const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(w));
  if (40 + stride * static_cast<uint64_t>(h) > image->GetDataSize()) return E_FAIL;  // rows must all be there
  const int32_t width = w & ~1, height = h & ~1;
  if (width == 0 || height == 0) return E_FAIL;
  // Every byte is written by the conversion: no clearing pass first.
  const size_t bytes = static_cast<size_t>(width) * 2 * static_cast<size_t>(height);
  m_pixels.reset(new (std::nothrow) uint8_t[bytes]);
  if (!m_pixels) return E_OUTOFMEMORY;
  uint8_t* const pixels = m_pixels.get();
  static const RowFn row = PickRow();
  ForRowHalves(width, height, [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y)
      row(block + 40 + stride * static_cast<uint64_t>(y),
          pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 2, width);
    return true;
  });
  m_image.format = KVX_FMT_YUYV;
  m_image.width = width;
  m_image.height = height;
  m_image.pitch[0] = width * 2;
  m_image.plane[0] = pixels;
  return S_OK;
}

HRESULT CYUVImageData::SetOffScreenYUV(const KVX_Image* source) {
  Clear();
  if (!source || !source->plane[0] || source->height <= 0 || source->pitch[0] <= 0) return E_FAIL;
  const size_t bytes = static_cast<size_t>(source->height) * static_cast<size_t>(source->pitch[0]);
  m_pixels.reset(new (std::nothrow) uint8_t[bytes]);
  if (!m_pixels) return E_OUTOFMEMORY;
  std::memcpy(m_pixels.get(), source->plane[0], bytes);
  m_image.format = source->format;
  m_image.width = source->width;
  m_image.height = source->height;
  m_image.pitch[0] = source->pitch[0];
  m_image.plane[0] = m_pixels.get();
  return S_OK;
}

void CYUVImageData::PairToBgr(const uint8_t* src, uint8_t* dst) {
  const int32_t u = src[1], v = src[3];
  for (int32_t luma : {static_cast<int32_t>(src[0]), static_cast<int32_t>(src[2])}) {
    *dst++ = static_cast<uint8_t>(Clamp((16384 * luma + 29049 * u - 3718272 + 8192) >> 14));
    *dst++ = static_cast<uint8_t>(Clamp((16384 * luma - 5636 * u - 11698 * v + 2218752 + 8192) >> 14));
    *dst++ = static_cast<uint8_t>(Clamp((16384 * luma + 22987 * v - 2942336 + 8192) >> 14));
  }
}

HRESULT CYUVImageData::YUVToRGB(CImageData** out) const {
  if (!out || !m_image.plane[0]) return E_FAIL;
  const int32_t w = m_image.width & ~1, h = m_image.height & ~1;
  const uint64_t r = CImageData::RowBytes(24, static_cast<uint32_t>(w));
  const uint64_t size = r * static_cast<uint64_t>(h) + 40;
  if (size > UINT32_MAX) return E_OUTOFMEMORY;
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, static_cast<size_t>(size));
  InitBitmapInfoHeader(block, w, h, 24);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = m_image.plane[0] + static_cast<size_t>(y) * static_cast<size_t>(m_image.pitch[0]);
    uint8_t* dst = block + 40 + r * static_cast<uint64_t>(y);
    for (int32_t x = 0; x < w; x += 2, src += 4, dst += 6) PairToBgr(src, dst);
  }
  CAppAutoPtr<CImageData> image(new CImageData());
  image->Attach(block, static_cast<uint32_t>(size), w, h, 1, 0);
  *out = image.Detach();
  return S_OK;
}

}  // namespace MyApp
