// The 16-bit group's RGB into 5-6-5 members: 5-6-5 resampled into the same layout (copy, turn,
// nearest, bilinear) and 24-bit RGB reduced to 5-6-5 (copy with or without dithering, nearest,
// bilinear), channels moved and truncated by bit arithmetic.

#include "codec/convert/ConvertGroup16Shared.h"

namespace codec_group16 {
namespace {

// ---- RGB to 5-6-5 ----

// Unit step, transposed and mirrored in x (a turn by 90 degrees): un-rotated pixels (x, y) and
// (x, y + 1) lie side by side in one target row, (x, y + 1) two bytes to the left, so two source
// rows go out as one 32-bit word at (x, y + 1)'s address: (x, y + 1) in the low half, (x, y) in the
// high half; source columns x and x + 1 one target pitch apart. Rectangles with even edges (classes
// 2 and 3); false, with nothing written, for any other frame.
bool Rgb16CopyRot(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  if (((r.left | r.top | r.right | r.bottom) & 1) != 0) return false;
  const TargetAxes ax = MakeTargetAxes(p, 0, r, b.dstPitches);
  if (r.bottom - r.top >= 2 && ax.y.Offset(r.top + 1) - ax.y.Offset(r.top) != -2) return false;
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  int32_t y = r.top;
#ifdef CODEC_16_X86
  // Eight source rows at a time in tiles of 8 x 8 words, each tile's columns out as 16-byte runs of
  // a target row (the lowest source row last); columns left over as below.
  const int32_t tiles = (r.right - r.left) / 8;
  for (; tiles > 0 && y + 8 <= r.bottom; y += 8) {
    const uint8_t* last = b.srcRow(0, y + 7 + dy) + 2 * static_cast<ptrdiff_t>(r.left + dx);
    uint8_t* row = b.dstStart[0] + ax.y.Offset(y + 7);
    for (int32_t t = 0; t < tiles; ++t) {
      const int32_t x = r.left + 8 * t;
      TransposeWords8(last + 16 * t, -static_cast<ptrdiff_t>(b.srcPitches[0]), row + ax.x.Offset(x),
                      ax.x.Offset(x + 1) - ax.x.Offset(x));
    }
    for (int32_t x = r.left + 8 * tiles; x < r.right; x += 2) {
      for (int32_t k = 0; k < 8; k += 2) {
        const uint8_t* upper = b.srcRow(0, y + k + dy) + 2 * static_cast<ptrdiff_t>(x + dx);
        const uint8_t* lower = b.srcRow(0, y + k + 1 + dy) + 2 * static_cast<ptrdiff_t>(x + dx);
        uint8_t* at = b.dstStart[0] + ax.y.Offset(y + k + 1);
        const uint32_t first = Load16(lower) | Load16(upper) << 16;
        const uint32_t second = Load16(lower + 2) | Load16(upper + 2) << 16;
        std::memcpy(at + ax.x.Offset(x), &first, 4);
        std::memcpy(at + ax.x.Offset(x + 1), &second, 4);
      }
    }
  }
#endif
  for (; y < r.bottom; y += 2) {
    const uint8_t* upper = b.srcRow(0, y + dy) + 2 * static_cast<ptrdiff_t>(r.left + dx);
    const uint8_t* lower = b.srcRow(0, y + 1 + dy) + 2 * static_cast<ptrdiff_t>(r.left + dx);
    uint8_t* row = b.dstStart[0] + ax.y.Offset(y + 1);
    for (int32_t x = r.left; x < r.right; x += 2, upper += 4, lower += 4) {
      const uint32_t first = Load16(lower) | Load16(upper) << 16;
      const uint32_t second = Load16(lower + 2) | Load16(upper + 2) << 16;
      std::memcpy(row + ax.x.Offset(x), &first, 4);
      std::memcpy(row + ax.x.Offset(x + 1), &second, 4);
    }
  }
  return true;
}

// Nearest 5-6-5 resampling into the same layout without orientation (class 3): each row's target
// pixels two at a time, their source words (each column from its own position) as one pair store.
void Rgb16NearPairs(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  RowSampler rows(p, r.top);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    rows.Next();
    const uint8_t* s = b.srcRow(0, rows.Plane(1).r0);
    uint8_t* d = b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0];
    ColumnSampler cols(p, r.left);
    int32_t x = r.left;
    for (; x + 1 < r.right; x += 2, d += 4) {
      const int32_t c0 = cols.Next(x).c0, c1 = cols.Next(x + 1).c0;
      const uint32_t pair =
          Load16(s + 2 * static_cast<ptrdiff_t>(c0)) | Load16(s + 2 * static_cast<ptrdiff_t>(c1)) << 16;
      std::memcpy(d, &pair, 4);
    }
    if (x < r.right) Store16(d, Load16(s + 2 * static_cast<ptrdiff_t>(cols.Next(x).c0)));
  }
}

void Rgb16CopyPlain(const Band& b) {
  const CodecRect& r = b.rect;
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::memcpy(b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0],
                b.srcRow(0, y) + 2 * r.left, 2 * static_cast<size_t>(r.right - r.left));
}

// B, G, R bytes into red-high words at unit step without orientation; with kDither each byte
// carries its truncation error to the next pixel (3, 1, 3 at the start of the call).
int32_t Bgr24To565Vector(const uint8_t* s, uint8_t* d, int32_t n);
int32_t Bgr24To565DitherVector(const uint8_t* s, uint8_t* d, int32_t n, uint32_t* carry);

template <bool kDither>
void Bgr24To565Plain(const Band& b) {
  const CodecRect& r = b.rect;
  const CodecConvertPlan& p = b.plan;
  const int32_t dx = p.srcOriginX - p.dstOriginX, dy = p.srcOriginY - p.dstOriginY;
  uint32_t c0 = 3, c1 = 1, c2 = 3;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcRow(0, y + dy) + 3 * static_cast<ptrdiff_t>(r.left + dx);
    uint8_t* d = b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0];
    int32_t x = r.left;
    int32_t done;
    if (kDither) {
      uint32_t packed = c0 | c1 << 8 | c2 << 16;
      done = Bgr24To565DitherVector(s, d, r.right - r.left, &packed);
      c0 = packed & 0xFF;
      c1 = (packed >> 8) & 0xFF;
      c2 = packed >> 16;
    } else {
      done = Bgr24To565Vector(s, d, r.right - r.left);
    }
    x += done;
    s += 3 * static_cast<ptrdiff_t>(done);
    d += 2 * static_cast<ptrdiff_t>(done);
    for (; x < r.right; ++x, s += 3, d += 2) {
      if (kDither) {
        const uint32_t s0 = s[0] + c0, s1 = s[1] + c1, s2 = s[2] + c2;
        const uint32_t m0 = s0 > 255 ? 255 : s0, m1 = s1 > 255 ? 255 : s1, m2 = s2 > 255 ? 255 : s2;
        Store16(d, (m2 & 0xF8) << 8 | (m1 & 0xFC) << 3 | m0 >> 3);
        c0 = s0 & 7;
        c1 = s1 & 3;
        c2 = s2 & 7;
      } else {
        Store16(d,
                static_cast<uint32_t>(s[2] >> 3) << 11 | static_cast<uint32_t>(s[1] >> 2) << 5 | s[0] >> 3);
      }
    }
  }
}

#ifdef CODEC_16_X86

// Eight B, G, R pixels into the low bytes of 32-bit lanes (two loads of four pixels, each read 16
// bytes wide, so two more pixels must follow in the row).
__attribute__((target("avx2"))) inline __m256i LoadBgr8(const uint8_t* p) {
  const __m256i gather = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1,
                                          3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i raw =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
  return _mm256_shuffle_epi8(raw, gather);
}

// Eight lanes of B, G, R bytes into eight red-high 5-6-5 words at `d`.
__attribute__((target("avx2"))) inline void Store565x8(__m256i px, uint8_t* d) {
  const __m256i bl = _mm256_srli_epi32(_mm256_and_si256(px, _mm256_set1_epi32(0xF8)), 3);
  const __m256i g = _mm256_srli_epi32(_mm256_and_si256(px, _mm256_set1_epi32(0xFC00)), 5);
  const __m256i rd = _mm256_srli_epi32(_mm256_and_si256(px, _mm256_set1_epi32(0xF80000)), 8);
  const __m256i w = _mm256_or_si256(_mm256_or_si256(bl, g), rd);
  const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(w, w), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(words));
}

// B, G, R pixels into red-high words eight at a time (two loads of four pixels, each read 16
// bytes wide, so two more pixels must follow in the row). Returns how many it converted.
__attribute__((target("avx2"))) int32_t Bgr24To565Avx2(const uint8_t* s, uint8_t* d, int32_t n) {
  int32_t i = 0;
  for (; i + 10 <= n; i += 8) {
    const __m256i px = LoadBgr8(s + 3 * static_cast<ptrdiff_t>(i));
    Store565x8(px, d + 2 * static_cast<ptrdiff_t>(i));
  }
  return i;
}

// The dithered form of Bgr24To565Avx2: `carry` holds the carries into the next pixel packed as
// the pixel's bytes are (blue in byte 0, green in byte 1, red in byte 2). The carry into a pixel is
// the first carry plus every earlier pixel's low bits, so eight pixels' carries are a prefix sum of
// their low bits (each field stays below 64, inside its byte); each byte then saturates at 255 as
// the plain form's sum does.
__attribute__((target("avx2"))) int32_t Bgr24To565DitherAvx2(const uint8_t* s, uint8_t* d, int32_t n,
                                                             uint32_t* carry) {
  const __m256i fields = _mm256_set1_epi32(0x070307);
  __m256i c = _mm256_set1_epi32(static_cast<int32_t>(*carry));
  int32_t i = 0;
  for (; i + 10 <= n; i += 8) {
    const __m256i px = LoadBgr8(s + 3 * static_cast<ptrdiff_t>(i));
    const __m256i q = _mm256_and_si256(px, fields);
    __m256i incl = _mm256_add_epi32(q, _mm256_slli_si256(q, 4));
    incl = _mm256_add_epi32(incl, _mm256_slli_si256(incl, 8));
    incl = _mm256_add_epi32(
        incl, _mm256_blend_epi32(_mm256_setzero_si256(),
                                 _mm256_permutevar8x32_epi32(incl, _mm256_set1_epi32(3)), 0xF0));
    const __m256i into = _mm256_and_si256(_mm256_add_epi32(c, _mm256_sub_epi32(incl, q)), fields);
    c = _mm256_and_si256(_mm256_add_epi32(c, _mm256_permutevar8x32_epi32(incl, _mm256_set1_epi32(7))),
                         fields);
    const __m256i m = _mm256_adds_epu8(px, into);
    Store565x8(m, d + 2 * static_cast<ptrdiff_t>(i));
  }
  *carry = static_cast<uint32_t>(_mm256_cvtsi256_si32(c));
  return i;
}
#endif

int32_t Bgr24To565Vector(const uint8_t* s, uint8_t* d, int32_t n) {
#ifdef CODEC_16_X86
  if (Vector()) return Bgr24To565Avx2(s, d, n);
#else
  (void)s;
  (void)d;
  (void)n;
#endif
  return 0;
}

// The same with the carries packed as Bgr24To565DitherAvx2 keeps them.
int32_t Bgr24To565DitherVector(const uint8_t* s, uint8_t* d, int32_t n, uint32_t* carry) {
#ifdef CODEC_16_X86
  if (Vector()) return Bgr24To565DitherAvx2(s, d, n, carry);
#else
  (void)s;
  (void)d;
  (void)n;
  (void)carry;
#endif
  return 0;
}

// How a 5-6-5 word is made from the source: kept as it is (16-bit sources), byte 2 into the top
// field (direct) or byte 0 into it (swapped).
enum class Pack { Keep, Direct, Swap };

template <uint32_t kBytes, bool kSmooth, Pack kPack>
inline uint32_t Word565(const uint8_t* a, const uint8_t* bq, const uint8_t* c, const uint8_t* d, int32_t wx,
                        int32_t wy) {
  int32_t v[3];
  if (kBytes == 2) {
    if (!kSmooth) return Load16(a);
    const uint32_t wa = Load16(a), wb = Load16(bq), wc = Load16(c), wd = Load16(d);
    auto hi = [](uint32_t w) { return static_cast<int32_t>((w >> 8) & 0xF8); };
    auto mid = [](uint32_t w) { return static_cast<int32_t>((w >> 3) & 0xFC); };
    auto lo = [](uint32_t w) { return static_cast<int32_t>((w & 0x1F) << 3); };
    const int32_t h = Bilinear(hi(wa), hi(wb), hi(wc), hi(wd), wx, wy);
    const int32_t m = Bilinear(mid(wa), mid(wb), mid(wc), mid(wd), wx, wy);
    const int32_t l = Bilinear(lo(wa), lo(wb), lo(wc), lo(wd), wx, wy);
    return static_cast<uint32_t>(h & 0xF8) << 8 | static_cast<uint32_t>(m & 0xFC) << 3 |
           static_cast<uint32_t>(l) >> 3;
  }
  for (int k = 0; k < 3; ++k)
    v[k] = kSmooth ? Bilinear(a[k], bq[k], c[k], d[k], wx, wy) : static_cast<int32_t>(a[k]);
  const int32_t top = kPack == Pack::Swap ? v[0] : v[2], bottom = kPack == Pack::Swap ? v[2] : v[0];
  return static_cast<uint32_t>(top >> 3) << 11 | static_cast<uint32_t>(v[1] >> 2) << 5 |
         static_cast<uint32_t>(bottom >> 3);
}

enum class Work { Pixel, TwoAStep, Block };

#ifdef CODEC_16_X86
template <uint32_t kBytes, Pack kPack>
__attribute__((target("avx2"))) void RgbTo565SmoothAvx2(const Band& b);
#endif

// 16- or 24-bit RGB into 5-6-5 with nearest or bilinear sampling: one pixel, two pixels a step or
// a 2 x 2 block at a time, each target pixel's source from its own row and column position.
template <uint32_t kBytes, bool kSmooth, Pack kPack, Work kWork, uint32_t kFix>
bool RgbTo565Own(const Band& b) {
  if (!Fixes(kFix, b.plan)) return false;
#ifdef CODEC_16_X86
  // Every pixel's word stands on its own, so the row-at-a-time form serves each way of walking.
  if constexpr (kSmooth) {
    if (Vector()) {
      RgbTo565SmoothAvx2<kBytes, kPack>(b);
      return true;
    }
  }
#endif
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const Steps st = TargetSteps(b);
  const std::vector<SrcColumn> cols = BandColumns(p, r, kBytes, ChromaAt::None);
  const size_t n = cols.size();
  struct Rows {
    const uint8_t *s0, *s1;
    int32_t w;
  };
  auto rowsOf = [&](const RowSampler& rs) {
    const RowPair rp = rs.Plane(1);
    return Rows{b.srcRow(0, rp.r0), b.srcRow(0, rp.r1), rp.w};
  };
  auto word = [&](const Rows& s, const SrcColumn& c) {
    return Word565<kBytes, kSmooth, kPack>(s.s0 + c.c0, s.s0 + c.c1, s.s1 + c.c0, s.s1 + c.c1, c.w, s.w);
  };
  RowSampler rows(p, r.top);
  if (kWork == Work::Block) {
    for (int32_t y = r.top; y < r.bottom; y += 2) {
      const bool two = y + 1 < r.bottom;
      rows.Next();
      const Rows upper = rowsOf(rows);
      Rows lower = upper;
      if (two) {
        rows.Next();
        lower = rowsOf(rows);
      }
      uint8_t* d0 = b.dstStart[0] + (y - r.top) * st.row;
      uint8_t* d1 = d0 + st.row;
      for (size_t i = 0; i < n; i += 2) {
        const bool pair = i + 1 < n;
        const ptrdiff_t at = static_cast<ptrdiff_t>(i) * st.col;
        Store16(d0 + at, word(upper, cols[i]));
        if (pair) Store16(d0 + at + st.col, word(upper, cols[i + 1]));
        if (two) {
          Store16(d1 + at, word(lower, cols[i]));
          if (pair) Store16(d1 + at + st.col, word(lower, cols[i + 1]));
        }
      }
    }
    return true;
  }
  for (int32_t y = r.top; y < r.bottom; ++y) {
    rows.Next();
    const Rows s = rowsOf(rows);
    uint8_t* d = b.dstStart[0] + (y - r.top) * st.row;
    size_t i = 0;
    if (kWork == Work::TwoAStep) {
      for (; i + 1 < n; i += 2, d += 2 * st.col) {
        const uint32_t first = word(s, cols[i]), second = word(s, cols[i + 1]);
        Store16(d, first);
        Store16(d + st.col, second);
      }
    }
    for (; i < n; ++i, d += st.col) Store16(d, word(s, cols[i]));
  }
  return true;
}

// 5-6-5 words copied at unit step in any orientation: whole rows where the target row runs
// forwards, word pairs with their halves exchanged where it runs backwards (mirror x), one word
// at a time along a transposed target.
void Rgb16CopyOwn(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const Steps st = TargetSteps(b);
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const int32_t n = r.right - r.left;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcRow(0, y + dy) + 2 * static_cast<ptrdiff_t>(r.left + dx);
    uint8_t* d = b.dstStart[0] + (y - r.top) * st.row;
    if (st.col == 2) {
      std::memcpy(d, s, 2 * static_cast<size_t>(n));
    } else if (st.col == -2) {
      int32_t i = 0;
      for (; i + 1 < n; i += 2, s += 4, d -= 4) {
        uint32_t w;
        std::memcpy(&w, s, 4);
        w = w >> 16 | w << 16;
        std::memcpy(d - 2, &w, 4);
      }
      if (i < n) Store16(d, Load16(s));
    } else {
      for (int32_t i = 0; i < n; ++i, s += 2, d += st.col) Store16(d, Load16(s));
    }
  }
}

#ifdef CODEC_16_X86

// RgbTo565Own's bilinear rows eight target pixels at a time: each group of eight columns whose
// two samples are neighbours gathered from both source rows (16-bit: one 32-bit read holds both
// words; 24-bit: reads at the first sample and two bytes on hold both pixels), the channels
// interpolated in lanes into a row of words, then put at the target's column steps. Groups with a
// column whose samples are not neighbours (the clip's edges) and the row's tail go one by one.
template <uint32_t kBytes, Pack kPack>
__attribute__((target("avx2"))) void RgbTo565SmoothAvx2(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const Steps st = TargetSteps(b);
  const std::vector<SrcColumn> cols = BandColumns(p, r, kBytes, ChromaAt::None);
  const size_t n = cols.size();
  const ColumnLanes lanes = MakeColumnLanes(cols, static_cast<ptrdiff_t>(kBytes));
  const std::vector<int32_t>&at = lanes.at, &wx = lanes.wx;
  const std::vector<uint8_t>& pairs = lanes.pairs;
  std::vector<uint16_t> words(n);
  RowSampler rows(p, r.top);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    rows.Next();
    const RowPair rp = rows.Plane(1);
    const uint8_t* s0 = b.srcRow(0, rp.r0);
    const uint8_t* s1 = b.srcRow(0, rp.r1);
    const __m256i wy = _mm256_set1_epi32(rp.w);
    auto one = [&](size_t j) {
      const SrcColumn& c = cols[j];
      words[j] = static_cast<uint16_t>(
          Word565<kBytes, true, kPack>(s0 + c.c0, s0 + c.c1, s1 + c.c0, s1 + c.c1, c.w, rp.w));
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      if (!pairs[i / 8]) {
        for (size_t j = i; j < i + 8; ++j) one(j);
        continue;
      }
      const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at.data() + i));
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wx.data() + i));
      __m256i word;
      if constexpr (kBytes == 2) {
        const __m256i g0 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s0), idx, 1);
        const __m256i g1 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s1), idx, 1);
        __m256i h, m, l;
        Blend565Pairs(g0, g1, w, wy, &h, &m, &l);
        word = _mm256_or_si256(
            _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(h, _mm256_set1_epi32(0xF8)), 8),
                            _mm256_slli_epi32(_mm256_and_si256(m, _mm256_set1_epi32(0xFC)), 3)),
            _mm256_srli_epi32(l, 3));
      } else {
        __m256i v0, v1, v2;
        codec_lanes::Blend24Pairs(s0, s1, idx, w, wy, &v0, &v1, &v2);
        const __m256i top = kPack == Pack::Swap ? v0 : v2, bottom = kPack == Pack::Swap ? v2 : v0;
        word = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(top, 3), 11),
                                               _mm256_slli_epi32(_mm256_srli_epi32(v1, 2), 5)),
                               _mm256_srli_epi32(bottom, 3));
      }
      // Per 128-bit half its four words, twice; the low quarter of each half side by side.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(word, word), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(words.data() + i), _mm256_castsi256_si128(packed));
    }
    for (; i < n; ++i) one(i);
    uint8_t* d = b.dstStart[0] + (y - r.top) * st.row;
    if (st.col == 2) {
      std::memcpy(d, words.data(), 2 * n);
    } else {
      for (size_t j = 0; j < n; ++j, d += st.col) Store16(d, words[j]);
    }
  }
}
#endif

}  // namespace

bool RunRgbTo565(Member m, const Band& b) {
  const bool plain = Plain(b.plan);
  switch (m) {
    case Member::Rgb16Copy:
      if (plain)
        Rgb16CopyPlain(b);
      else
        Rgb16CopyOwn(b);
      return true;
    case Member::Rgb16CopyRot:
      return Rgb16CopyRot(b);
    case Member::Rgb16NearPair:
      Rgb16NearPairs(b);
      return true;
    case Member::Rgb16Near:
      return RgbTo565Own<2, false, Pack::Keep, Work::Pixel, 0>(b);
    case Member::Rgb16Smooth:
      return RgbTo565Own<2, true, Pack::Keep, Work::Pixel, 0>(b);
    case Member::Rgb16SmoothPair:
      return RgbTo565Own<2, true, Pack::Keep, Work::TwoAStep, 0>(b);
    case Member::Rgb24To565Copy:
      Bgr24To565Plain<false>(b);
      return true;
    case Member::Rgb24To565CopyDither:
      Bgr24To565Plain<true>(b);
      return true;
    case Member::Rgb24To565Near:
      return RgbTo565Own<3, false, Pack::Direct, Work::Pixel, fix::kUnturned>(b);
    case Member::Rgb24To565NearOriented:
      return RgbTo565Own<3, false, Pack::Direct, Work::Pixel, fix::kTurned>(b);
    case Member::Rgb24To565NearBlock:
      return RgbTo565Own<3, false, Pack::Direct, Work::Block, 0>(b);
    case Member::Rgb24To565NearBlockSwap:
      return RgbTo565Own<3, false, Pack::Swap, Work::Block, 0>(b);
    case Member::Rgb24To565Smooth:
      return RgbTo565Own<3, true, Pack::Direct, Work::Pixel, 0>(b);
    case Member::Rgb24To565SmoothPair:
      return RgbTo565Own<3, true, Pack::Direct, Work::TwoAStep, 0>(b);
    default:
      return false;
  }
}

bool FallbackRgbTo565(Member m, const Band& b) {
  if (m != Member::Rgb16CopyRot) return false;
  Rgb16CopyOwn(b);
  return true;
}

}  // namespace codec_group16
