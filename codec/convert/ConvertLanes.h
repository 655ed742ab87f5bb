#pragma once
// Bilinear sampling in vector lanes, shared by the kernels' scaled rows: a band's column list as
// lanes of byte offsets and weights, the sampling rule's integer steps on eight lanes, eight 24-bit
// pixels blended from two source rows, and whole bands of 24-bit pixels sampled bilinear. Every
// lane gives what codec_sampling::Bilinear gives for its pixel.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/convert/ConvertPlan.h"
#include "codec/convert/ConvertRows.h"
#include "codec/convert/ConvertSampling.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CODEC_LANES_X86 1
#endif

namespace codec_lanes {

// Per group of eight columns of a bilinear row: the first sample's byte offset and the weight of
// each lane, and whether every lane's second sample is the next pixel (`bytes` on).
struct ColumnLanes {
  std::vector<int32_t> at, wx;
  std::vector<uint8_t> pairs;
};

// From a band's columns, each with the byte offsets of its two samples (c0, c1) and the weight
// between them (w).
template <class Columns>
ColumnLanes MakeColumnLanes(const Columns& cols, ptrdiff_t bytes) {
  const size_t n = cols.size();
  ColumnLanes c{std::vector<int32_t>(n), std::vector<int32_t>(n), std::vector<uint8_t>(n / 8, 1)};
  for (size_t i = 0; i < n; ++i) {
    c.at[i] = static_cast<int32_t>(cols[i].c0);
    c.wx[i] = cols[i].w;
    if (i / 8 < c.pairs.size() && cols[i].c1 != cols[i].c0 + bytes) c.pairs[i / 8] = 0;
  }
  return c;
}

#ifdef CODEC_LANES_X86

// Bilinear of eight lanes: the sampling's integer steps exactly (the upper pair, the lower pair,
// then between them).
__attribute__((target("avx2"))) inline __m256i Bilinear8(__m256i a, __m256i bq, __m256i c, __m256i d,
                                                         __m256i wx, __m256i wy) {
  const __m256i top = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_slli_epi32(a, 16), _mm256_mullo_epi32(wx, _mm256_sub_epi32(bq, a))), 16);
  const __m256i bottom = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_slli_epi32(c, 16), _mm256_mullo_epi32(wx, _mm256_sub_epi32(d, c))), 16);
  const __m256i v =
      _mm256_add_epi32(_mm256_slli_epi32(top, 16), _mm256_mullo_epi32(wy, _mm256_sub_epi32(bottom, top)));
  return _mm256_and_si256(_mm256_srai_epi32(v, 16), _mm256_set1_epi32(0xFF));
}

// Byte kShift / 8 of each lane.
template <int kShift>
__attribute__((target("avx2"))) inline __m256i ByteAt(__m256i g) {
  return _mm256_and_si256(_mm256_srli_epi32(g, kShift), _mm256_set1_epi32(0xFF));
}

// Eight bilinear 24-bit pixels whose two samples are neighbours, first sample at byte offset
// `at` of rows s0 (upper) and s1 (lower): byte 0, 1 and 2 of each pixel as lanes of 8-bit values.
// Two reads a row and lane, at the first sample (a0 a1 a2 b0) and two bytes on (a2 b0 b1 b2):
// never a byte past the second sample.
__attribute__((target("avx2"))) inline void Blend24Pairs(const uint8_t* s0, const uint8_t* s1, __m256i at,
                                                         __m256i wx, __m256i wy, __m256i* v0, __m256i* v1,
                                                         __m256i* v2) {
  const __m256i g0 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s0), at, 1);
  const __m256i g1 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s1), at, 1);
  const __m256i h0 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s0 + 2), at, 1);
  const __m256i h1 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s1 + 2), at, 1);
  *v0 = Bilinear8(ByteAt<0>(g0), _mm256_srli_epi32(g0, 24), ByteAt<0>(g1), _mm256_srli_epi32(g1, 24), wx, wy);
  *v1 = Bilinear8(ByteAt<8>(g0), ByteAt<16>(h0), ByteAt<8>(g1), ByteAt<16>(h1), wx, wy);
  *v2 =
      Bilinear8(ByteAt<16>(g0), _mm256_srli_epi32(h0, 24), ByteAt<16>(g1), _mm256_srli_epi32(h1, 24), wx, wy);
}

#endif

// A band's bilinear rows of 24-bit pixels with 8-bit channels: the columns worked out once, then
// each target row's pixels formed from its two source rows, byte j of a target pixel from byte
// order[j] of the source pixels.
class Bilinear24Rows {
 public:
  Bilinear24Rows(const CodecConvertPlan& plan, const CodecRect& rect, const int32_t order[3])
      : cols_(static_cast<size_t>(rect.right - rect.left)) {
    codec_sampling::ColumnSampler sampler(plan, rect.left);
    for (size_t i = 0; i < cols_.size(); ++i) {
      const codec_sampling::ColumnPair c = sampler.Next(rect.left + static_cast<int32_t>(i));
      cols_[i] = {c.c0 * 3, c.c1 * 3, c.w};
    }
    for (int j = 0; j < 3; ++j) order_[j] = order[j];
#ifdef CODEC_LANES_X86
    vector_ = codec_rows::VectorActive();
    if (vector_) lanes_ = MakeColumnLanes(cols_, 3);
    // Per 128-bit half: its four pixels' three bytes in target order, side by side.
    for (int h = 0; h < 2; ++h)
      for (int k = 0; k < 16; ++k)
        pack_[16 * h + k] = k < 12 ? static_cast<int8_t>(4 * (k / 3) + order_[k % 3]) : int8_t{-1};
#endif
  }
  size_t Pixels() const {
    return cols_.size();
  }
  // Bytes a row passed to Form must hold: the pixels and 16 to spare.
  size_t RowBytes() const {
    return 3 * cols_.size() + 16;
  }
  // One target row from source rows s0 (upper) and s1 (lower) at weight wy between them.
  void Form(const uint8_t* s0, const uint8_t* s1, int32_t wy, uint8_t* out) const {
    size_t i = 0;
#ifdef CODEC_LANES_X86
    if (vector_) i = FormAvx2(s0, s1, wy, out);
#endif
    for (; i < cols_.size(); ++i) One(s0, s1, wy, i, out);
  }

 private:
  struct Column {
    int32_t c0, c1, w;
  };
  void One(const uint8_t* s0, const uint8_t* s1, int32_t wy, size_t j, uint8_t* out) const {
    const Column& c = cols_[j];
    for (int k = 0; k < 3; ++k) {
      const int32_t ch = order_[k];
      out[3 * j + static_cast<size_t>(k)] = static_cast<uint8_t>(
          codec_sampling::Bilinear(s0[c.c0 + ch], s0[c.c1 + ch], s1[c.c0 + ch], s1[c.c1 + ch], c.w, wy));
    }
  }
#ifdef CODEC_LANES_X86
  // Whole groups of eight; groups with a column whose samples are not neighbours (the clip's edges)
  // one by one. How many pixels it formed.
  __attribute__((target("avx2"))) size_t FormAvx2(const uint8_t* s0, const uint8_t* s1, int32_t wy,
                                                  uint8_t* out) const {
    const __m256i w = _mm256_set1_epi32(wy);
    const __m256i pack = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pack_));
    const size_t n = cols_.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      if (!lanes_.pairs[i / 8]) {
        for (size_t j = i; j < i + 8; ++j) One(s0, s1, wy, j, out);
        continue;
      }
      const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes_.at.data() + i));
      const __m256i wx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes_.wx.data() + i));
      __m256i v0, v1, v2;
      Blend24Pairs(s0, s1, at, wx, w, &v0, &v1, &v2);
      const __m256i px = _mm256_shuffle_epi8(
          _mm256_or_si256(_mm256_or_si256(v0, _mm256_slli_epi32(v1, 8)), _mm256_slli_epi32(v2, 16)), pack);
      // The second store reaches 4 bytes past the group: the next group or the row's spare bytes.
      uint8_t* o = out + 3 * i;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(px));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(px, 1));
    }
    return i;
  }
  alignas(32) int8_t pack_[32] = {};
  ColumnLanes lanes_;
  bool vector_ = false;
#endif
  std::vector<Column> cols_;
  int32_t order_[3] = {0, 1, 2};
};

// A band of 24-bit pixels with 8-bit channels sampled bilinear (source plane 0 at srcBase, rows
// srcPitch apart) into a packed 24-bit target: un-rotated pixel (x, y) at dst + (x - left) *
// colStep + (y - top) * rowStep, byte j from source byte order[j].
inline void Bilinear24Band(const CodecConvertPlan& plan, const CodecRect& rect, const uint8_t* srcBase,
                           int32_t srcPitch, uint8_t* dst, ptrdiff_t colStep, ptrdiff_t rowStep,
                           const int32_t order[3]) {
  const Bilinear24Rows former(plan, rect, order);
  const size_t n = former.Pixels();
  std::vector<uint8_t> pixels(former.RowBytes());
  codec_sampling::RowSampler rows(plan, rect.top);
  for (int32_t y = rect.top; y < rect.bottom; ++y, dst += rowStep) {
    rows.Next();
    const codec_sampling::RowPair r = rows.Plane(1);
    former.Form(srcBase + static_cast<ptrdiff_t>(r.r0) * srcPitch,
                srcBase + static_cast<ptrdiff_t>(r.r1) * srcPitch, r.w, pixels.data());
    if (colStep == 3) {
      std::memcpy(dst, pixels.data(), 3 * n);
      continue;
    }
    uint8_t* d = dst;
    for (size_t j = 0; j < n; ++j, d += colStep) std::memcpy(d, pixels.data() + 3 * j, 3);
  }
}

}  // namespace codec_lanes
