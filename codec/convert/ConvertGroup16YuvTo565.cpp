// The 16-bit group's YUV into 5-6-5 members: three-plane and two-plane YUV at unit step, nearest
// or bilinear, dithered or not, turned or not, each with the loop of its unit of work.

#include "codec/convert/ConvertGroup16Shared.h"

namespace codec_group16 {
namespace {

// ---- YUV to 5-6-5 ----

// The colour forming of 16-bit targets: raw sums, the dither carry and the clamp area.
struct Rgb16Former {
  codec_tables::YuvRgbView t;
  uint32_t shiftR, shiftG, shiftB;
  int32_t carry[3] = {0, 0, 0};
  explicit Rgb16Former(const CodecConvertPlan& p, bool dither)
      : t(codec_tables::MakeYuvRgbView(p.table, p.indexU, p.indexV, p.indexY)),
        shiftR(p.dstShift[0]),
        shiftG(p.dstShift[1]),
        shiftB(p.dstShift[2]) {
    if (dither) {
      carry[0] = 3;
      carry[1] = 1;
      carry[2] = 3;
    }
  }
  struct Chroma {
    uint32_t tu, tv, g;
  };
  Chroma Terms(uint8_t u, uint8_t v) const {
    const uint32_t tu = static_cast<uint32_t>(t.tu[u]), tv = static_cast<uint32_t>(t.tv[v]);
    return {tu, tv, (tu + tv) << 16};
  }
  template <bool kDither>
  uint32_t Word(const Chroma& c, uint8_t y) {
    const uint32_t ty = static_cast<uint32_t>(t.ty[y]);
    const int32_t r = static_cast<int32_t>(c.tv + ty) >> 20;
    const int32_t g = static_cast<int32_t>(c.g + ty) >> 20;
    const int32_t b = static_cast<int32_t>(c.tu + ty) >> 20;
    uint32_t cr, cg, cb;
    if (kDither) {
      const int32_t sr = r + carry[0], sg = g + carry[1], sb = b + carry[2];
      cr = t.clamp[sr >> 3];
      cg = t.clamp[sg >> 2];
      cb = t.clamp[sb >> 3];
      carry[0] = sr & 7;
      carry[1] = sg & 3;
      carry[2] = sb & 7;
    } else {
      cr = t.clamp[r >> 3];
      cg = t.clamp[g >> 2];
      cb = t.clamp[b >> 3];
    }
    return (cr << shiftR | cg << shiftG | cb << shiftB) & 0xFFFF;
  }
};

// The four pixels of an un-rotated 2 x 2 block (0: top-left, 1: top-right, 2: bottom-left,
// 3: bottom-right) in the order they lie in the target, top-left, top-right, bottom-left,
// bottom-right there: the order in which a dithered block carries its errors.
struct BlockOrder {
  int at[4] = {0, 1, 2, 3};
  explicit BlockOrder(const CodecConvertPlan& p) {
    auto key = [&](int i) {
      const int dx = i & 1, dy = i >> 1;
      const int a = p.transpose ? dy : dx, b = p.transpose ? dx : dy;
      return std::pair<int, int>{p.mirrorY ? -b : b, p.mirrorX ? -a : a};
    };
    std::sort(at, at + 4, [&](int i, int j) { return key(i) < key(j); });
  }
};

// Unit step, transposed with mirror y (a turn by 270 degrees): un-rotated pixels (x, y) and
// (x, y + 1) lie side by side in one target row, (x, y + 1) two bytes to the right, so each source
// column of a pair of source rows goes out as one 32-bit word, (x, y) in the low half; consecutive
// source columns one (negated) target pitch apart. One chroma sample a 2 x 2 block (its top-left
// pixel's); dithered, the block's pixels are formed in the order they lie in the target. Even
// edges (classes 2 and 3); false, with nothing written, for any other frame.
// Undithered turned blocks eight source columns of a pair of rows at a time, from source column
// `sx` on; how many columns it converted (0 without the vector form).
struct BlockOrder;
template <bool kDither>
int32_t TurnedColumnsVector(const BlockOrder& order, Rgb16Former& f, const uint8_t* l0, const uint8_t* l1,
                            const uint8_t* cu, const uint8_t* cv, ptrdiff_t cs, uint32_t hf, int32_t sx,
                            int32_t n, uint8_t* out, ptrdiff_t colStep);
bool TurnedVectorApplies(const CodecConvertPlan& p);

#ifdef CODEC_16_X86
// Four rows of four 32-bit pairs (row k at rows + k * pitch) out transposed: column j's four
// pairs, row 0's first, as 16 bytes at out + j * colStep.
inline void TransposePairs4(const uint32_t* rows, size_t pitch, uint8_t* out, ptrdiff_t colStep) {
  __m128i a[4];
  for (size_t k = 0; k < 4; ++k) a[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + k * pitch));
  const __m128i b0 = _mm_unpacklo_epi32(a[0], a[1]), b1 = _mm_unpackhi_epi32(a[0], a[1]);
  const __m128i b2 = _mm_unpacklo_epi32(a[2], a[3]), b3 = _mm_unpackhi_epi32(a[2], a[3]);
  const __m128i col[4] = {_mm_unpacklo_epi64(b0, b2), _mm_unpackhi_epi64(b0, b2), _mm_unpacklo_epi64(b1, b3),
                          _mm_unpackhi_epi64(b1, b3)};
  for (int j = 0; j < 4; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * colStep), col[j]);
}
#endif

template <bool kDither, uint32_t kFix>
bool YuvTo565BlocksTurned(const Band& b) {
  if (!Fixes(kFix, b.plan)) return false;
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  if (((r.left | r.top | r.right | r.bottom) & 1) != 0) return false;
  const TargetAxes ax = MakeTargetAxes(p, 0, r, b.dstPitches);
  if (ax.y.Offset(r.top + 1) - ax.y.Offset(r.top) != 2) return false;
  Rgb16Former f(p, kDither);
  const BlockOrder order(p);
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const uint32_t hf = p.srcHf[1], vf = p.srcVf[1];
  const ptrdiff_t cs = SrcChromaStep<kFix>(p);
  // Undithered, the band goes in strips of 32 source columns (32 target rows), so that a strip's
  // target rows stay in the cache while it walks down the source; dithered, in one strip, the
  // carries running through the band row by row.
  const int32_t strip = kDither ? r.right - r.left : 32;
  // Dithered, the vector form takes the blocks in the order of a turn by 270 degrees only.
  const bool vector =
      TurnedVectorApplies(p) &&
      (!kDither || (order.at[0] == 1 && order.at[1] == 3 && order.at[2] == 0 && order.at[3] == 2));
  const ptrdiff_t colStep = ax.x.Offset(r.left + 1) - ax.x.Offset(r.left);
  static const codec_yuvrow::TurnedPairsFn kPairs = codec_yuvrow::TurnedPairsAvx2();
  // The kernel's pairs of four row pairs at a time, which go out as 16-byte runs of target rows.
  std::vector<uint32_t> pairs(vector ? 4 * static_cast<size_t>(strip) : 0);
  int32_t slots = 0, slotTop = r.top, slotDone[4] = {0, 0, 0, 0};
  const codec_yuvrow::Table565 checked = vector ? codec_yuvrow::Check565(f.t) : codec_yuvrow::Table565{};
  for (int32_t x0 = r.left; x0 < r.right; x0 += strip) {
    const int32_t x1 = std::min(r.right, x0 + strip);
    auto flush = [&] {
      uint8_t* at = b.dstStart[0] + ax.y.Offset(slotTop) + ax.x.Offset(x0);
      int32_t i = 0;
#ifdef CODEC_16_X86
      if (slots == 4 && slotDone[1] == slotDone[0] && slotDone[2] == slotDone[0] &&
          slotDone[3] == slotDone[0])
        for (; i + 4 <= slotDone[0]; i += 4)
          TransposePairs4(pairs.data() + i, static_cast<size_t>(strip), at + i * colStep, colStep);
#endif
      for (int32_t k = 0; k < slots; ++k)
        for (int32_t j = i; j < slotDone[k]; ++j)
          std::memcpy(at + 4 * k + j * colStep, &pairs[static_cast<size_t>(k * strip + j)], 4);
      slots = 0;
    };
    // The kernel's rows for the pair of source rows from band row `top`, over halved chroma from a
    // pair's first column.
    auto pairRows = [&](int32_t top) {
      const ptrdiff_t cc = static_cast<ptrdiff_t>((x0 + dx) / 2) * cs;
      const int32_t chromaRow = static_cast<int32_t>(static_cast<uint32_t>(top + dy) / vf);
      return codec_yuvrow::Yuv565BlockRows{nullptr,
                                           nullptr,
                                           b.srcRow(0, top + dy) + x0 + dx,
                                           b.srcRow(0, top + 1 + dy) + x0 + dx,
                                           b.srcRow(1, chromaRow) + cc,
                                           b.srcRow(2, chromaRow) + cc,
                                           x1 - x0,
                                           static_cast<int32_t>(cs),
                                           f.shiftR,
                                           f.shiftB,
                                           kDither ? f.carry : nullptr,
                                           &checked};
    };
    const bool pairsApply = vector && hf == 2 && ((x0 + dx) & 1) == 0;
    int32_t y = r.top;
    // Rows of whole 16s and chroma rows one step apart from pair to pair (halved or full height):
    // every whole four pairs of rows in one call, the kernel turning them into the target itself.
    if (pairsApply && checked.lanes && (x1 - x0) % 16 == 0 && (vf == 1 || vf == 2) &&
        b.srcPitches[1] == b.srcPitches[2] && r.bottom - r.top >= 8) {
      codec_yuvrow::Yuv565BlockRows rows = pairRows(r.top);
      rows.rowPairs = (r.bottom - r.top) / 8 * 4;
      rows.lumaNext = 2 * static_cast<ptrdiff_t>(b.srcPitches[0]);
      rows.chromaNext = static_cast<ptrdiff_t>(2 / vf) * b.srcPitches[1];
      rows.turned = b.dstStart[0] + ax.y.Offset(r.top) + ax.x.Offset(x0);
      rows.turnedColumn = colStep;
      if (kPairs(rows, pairs.data(), f.t) == x1 - x0) y += 2 * rows.rowPairs;
    }
    for (; y < r.bottom; y += 2) {
      const uint8_t* l0 = b.srcRow(0, y + dy);
      const uint8_t* l1 = b.srcRow(0, y + 1 + dy);
      const uint8_t* cu = b.srcRow(1, static_cast<int32_t>(static_cast<uint32_t>(y + dy) / vf));
      const uint8_t* cv = b.srcRow(2, static_cast<int32_t>(static_cast<uint32_t>(y + dy) / vf));
      uint8_t* row = b.dstStart[0] + ax.y.Offset(y);
      int32_t x = x0;
      // Sixteen columns at a time through the shared kernel, then eight at a time.
      if (pairsApply) {
        const codec_yuvrow::Yuv565BlockRows rows = pairRows(y);
        if (slots == 0) slotTop = y;
        const int32_t done =
            kPairs(rows, pairs.data() + static_cast<size_t>(slots) * static_cast<size_t>(strip), f.t);
        slotDone[slots++] = done;
        if (slots == 4) flush();
        x += done;
      }
      if (vector && x < x1)
        x += TurnedColumnsVector<kDither>(order, f, l0, l1, cu, cv, cs, hf, x + dx, x1 - x,
                                          row + ax.x.Offset(x), colStep);
      for (; x < x1; x += 2) {
        const int32_t sx = x + dx;
        const ptrdiff_t cc = static_cast<ptrdiff_t>(static_cast<uint32_t>(sx) / hf) * cs;
        const Rgb16Former::Chroma ch = f.Terms(cu[cc], cv[cc]);
        const uint8_t luma[4] = {l0[sx], l0[sx + 1], l1[sx], l1[sx + 1]};
        uint32_t word[4];
        for (const int i : order.at) word[i] = f.Word<kDither>(ch, luma[i]);
        const uint32_t left = word[0] | word[2] << 16, right = word[1] | word[3] << 16;
        std::memcpy(row + ax.x.Offset(x), &left, 4);
        std::memcpy(row + ax.x.Offset(x + 1), &right, 4);
      }
    }
    if (slots > 0) flush();
  }
  return true;
}

// Unit step without orientation: the block walk over whole rows of the source.
template <bool kDither>
void YuvTo565BlocksPlain(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  Rgb16Former f(p, kDither);
  const uint32_t shx = p.srcHf[1] - 1, shy = p.srcVf[1] - 1;
  const ptrdiff_t cs = p.srcLayout.step[1];
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    const bool two = y + 1 < r.bottom;
    const uint8_t* l0 = b.srcRow(0, y);
    const uint8_t* l1 = two ? b.srcRow(0, y + 1) : l0;
    const uint8_t* cu = b.srcRow(1, y >> shy);
    const uint8_t* cv = b.srcRow(2, y >> shy);
    uint8_t* d0 = b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0];
    uint8_t* d1 = d0 + b.dstPitches[0];
    int32_t x = r.left;
    for (; x + 2 <= r.right; x += 2, d0 += 4, d1 += 4) {
      const ptrdiff_t cc = static_cast<ptrdiff_t>(x >> shx) * cs;
      const Rgb16Former::Chroma ch = f.Terms(cu[cc], cv[cc]);
      const uint32_t w0 = f.Word<kDither>(ch, l0[x]);
      const uint32_t w1 = f.Word<kDither>(ch, l0[x + 1]);
      const uint32_t pr = w0 | w1 << 16;
      std::memcpy(d0, &pr, 4);
      if (two) {
        const uint32_t w2 = f.Word<kDither>(ch, l1[x]);
        const uint32_t w3 = f.Word<kDither>(ch, l1[x + 1]);
        const uint32_t q = w2 | w3 << 16;
        std::memcpy(d1, &q, 4);
      }
    }
    if (x < r.right) {
      const ptrdiff_t cc = static_cast<ptrdiff_t>(x >> shx) * cs;
      const Rgb16Former::Chroma ch = f.Terms(cu[cc], cv[cc]);
      Store16(d0, f.Word<kDither>(ch, l0[x]));
      if (two) Store16(d1, f.Word<kDither>(ch, l1[x]));
    }
  }
}

#ifdef CODEC_16_X86

// The clamp area of 16-bit targets as the tables hold it: 5-bit codes for indexes below 160,
// 6-bit codes from 160 to 479.
bool ClampAreaIsStandard(const uint8_t* clamp) {
  for (int32_t k = 0; k < 480; ++k) {
    const int32_t v = k < 160 ? k - 64 : k - 288;
    const int32_t hi = k < 160 ? 31 : 63;
    if (clamp[k] != (v < 0 ? 0 : (v > hi ? hi : v))) return false;
  }
  return true;
}

bool LumaTableIsLinear(const CodecConvertPlan& p) {
  const int32_t* ty = reinterpret_cast<const int32_t*>(p.table) + p.indexY;
  const uint32_t slope = static_cast<uint32_t>(ty[1]) - static_cast<uint32_t>(ty[0]);
  for (uint32_t i = 0; i < 256; ++i)
    if (static_cast<uint32_t>(ty[i]) != static_cast<uint32_t>(ty[0]) + slope * i) return false;
  return true;
}

// Eight pixels of one row sharing the chroma terms tu, tv (one value per pixel); false when an
// index would leave the clamp area's 5-bit or 6-bit part (the caller then forms them one by one).
// Clamp-area indexes of eight pixels (red and blue 5-bit, green 6-bit); the luma table is the
// straight line tyBase + tySlope * i (checked before use).
struct Index8 {
  __m256i r, g, b;
};

// The colour terms of four 2 x 2 blocks (chroma at byte offsets ci of both chroma rows), each on
// the two lanes of its block's columns.
struct BlockTerms {
  __m256i tu, tv, g;
};

__attribute__((target("avx2"))) inline BlockTerms TermsOfBlocks(const Rgb16Former& f, const uint8_t* cu,
                                                                const uint8_t* cv, const int32_t ci[4]) {
  const __m256i dup = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m128i u4 =
      _mm_setr_epi32(f.t.tu[cu[ci[0]]], f.t.tu[cu[ci[1]]], f.t.tu[cu[ci[2]]], f.t.tu[cu[ci[3]]]);
  const __m128i v4 =
      _mm_setr_epi32(f.t.tv[cv[ci[0]]], f.t.tv[cv[ci[1]]], f.t.tv[cv[ci[2]]], f.t.tv[cv[ci[3]]]);
  const __m256i tu = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(u4), dup);
  const __m256i tv = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(v4), dup);
  return {tu, tv, _mm256_slli_epi32(_mm256_add_epi32(tu, tv), 16)};
}

// The luma terms of eight pixels (the luma table is the straight line tyBase + tySlope * i).
__attribute__((target("avx2"))) inline __m256i LumaTerms(__m256i tyBase, __m256i tySlope,
                                                         const uint8_t* luma) {
  const __m256i y = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma)));
  return _mm256_add_epi32(tyBase, _mm256_mullo_epi32(y, tySlope));
}

__attribute__((target("avx2"))) inline Index8 Indexes(__m256i tyBase, __m256i tySlope, __m256i tu, __m256i tv,
                                                      __m256i g, const uint8_t* luma) {
  const __m256i ty = LumaTerms(tyBase, tySlope, luma);
  return {_mm256_srai_epi32(_mm256_add_epi32(tv, ty), 23), _mm256_srai_epi32(_mm256_add_epi32(g, ty), 22),
          _mm256_srai_epi32(_mm256_add_epi32(tu, ty), 23)};
}

// Whether every index lies where the clamp area's codes are the arithmetic ones below: 5-bit
// indexes in [0, 128), 6-bit ones in [160, 416) (the clamp area covers [0, 160) and [160, 480);
// pixels outside the narrower ranges are formed one by one).
__attribute__((target("avx2"))) inline bool Inside(const Index8& i) {
  return _mm256_testz_si256(_mm256_or_si256(i.r, i.b), _mm256_set1_epi32(~127)) &&
         _mm256_testz_si256(_mm256_sub_epi32(i.g, _mm256_set1_epi32(160)), _mm256_set1_epi32(~255));
}

// The words of two rows of eight pixels: the first row's in the low half, the second's in the high.
__attribute__((target("avx2"))) inline __m256i WordRows(const Rgb16Former& f, const Index8& a,
                                                        const Index8& b) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i r = _mm256_packs_epi32(a.r, b.r), g = _mm256_packs_epi32(a.g, b.g),
                bl = _mm256_packs_epi32(a.b, b.b);
  const __m256i m5 = _mm256_set1_epi16(31), m6 = _mm256_set1_epi16(63);
  const __m256i r5 = _mm256_min_epi16(_mm256_max_epi16(_mm256_sub_epi16(r, _mm256_set1_epi16(64)), zero), m5);
  const __m256i b5 =
      _mm256_min_epi16(_mm256_max_epi16(_mm256_sub_epi16(bl, _mm256_set1_epi16(64)), zero), m5);
  const __m256i g6 =
      _mm256_min_epi16(_mm256_max_epi16(_mm256_sub_epi16(g, _mm256_set1_epi16(288)), zero), m6);
  const __m256i w =
      _mm256_or_si256(_mm256_or_si256(_mm256_sll_epi16(r5, _mm_cvtsi32_si128(static_cast<int>(f.shiftR))),
                                      _mm256_sll_epi16(g6, _mm_cvtsi32_si128(static_cast<int>(f.shiftG)))),
                      _mm256_sll_epi16(b5, _mm_cvtsi32_si128(static_cast<int>(f.shiftB))));
  return _mm256_permute4x64_epi64(w, 0xD8);
}

// The words of two rows of eight pixels, stored at out0 and out1.
__attribute__((target("avx2"))) inline void Words(const Rgb16Former& f, const Index8& a, const Index8& b,
                                                  uint8_t* out0, uint8_t* out1) {
  const __m256i rows = WordRows(f, a, b);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out0), _mm256_castsi256_si128(rows));
  if (out1) _mm_storeu_si128(reinterpret_cast<__m128i*>(out1), _mm256_extracti128_si256(rows, 1));
}

// The three channels' dither carries moved into vector lanes (every lane alike) and back.
__attribute__((target("avx2"))) inline void CarriesToLanes(const Rgb16Former& f, __m256i* cr, __m256i* cg,
                                                           __m256i* cb) {
  *cr = _mm256_set1_epi32(f.carry[0]);
  *cg = _mm256_set1_epi32(f.carry[1]);
  *cb = _mm256_set1_epi32(f.carry[2]);
}

__attribute__((target("avx2"))) inline void CarriesFromLanes(Rgb16Former& f, __m256i cr, __m256i cg,
                                                             __m256i cb) {
  f.carry[0] = _mm256_cvtsi256_si32(cr);
  f.carry[1] = _mm256_cvtsi256_si32(cg);
  f.carry[2] = _mm256_cvtsi256_si32(cb);
}

// The dither carries of four 2 x 2 blocks, their pixels taken top-left, top-right, bottom-left,
// bottom-right: `a` and `c` hold one channel's sums of the upper and lower row (eight pixels each,
// a block on each pair of lanes), `carry` the carry into the first pixel (every lane alike). The
// carry into a pixel is the first carry plus every earlier pixel's sum, modulo the field's step
// (`mask` + 1), so it comes from sums within the vector. Gives the dithered sums of both rows and
// moves `carry` past the four blocks.
struct Dithered {
  __m256i upper, lower;
};

__attribute__((target("avx2"))) inline Dithered DitherBlocks(__m256i a, __m256i c, __m256i mask,
                                                             __m256i* carry) {
  const __m256i aPair = _mm256_add_epi32(a, _mm256_shuffle_epi32(a, 0xB1));
  const __m256i sum = _mm256_add_epi32(aPair, _mm256_add_epi32(c, _mm256_shuffle_epi32(c, 0xB1)));
  const __m256i before = _mm256_slli_si256(sum, 8);  // the earlier block of each 128-bit half
  const __m256i half = _mm256_add_epi32(sum, before);
  const __m256i low = _mm256_blend_epi32(_mm256_setzero_si256(),
                                         _mm256_permutevar8x32_epi32(half, _mm256_set1_epi32(3)), 0xF0);
  const __m256i first = _mm256_add_epi32(_mm256_add_epi32(before, low), *carry);
  const __m256i up = _mm256_and_si256(_mm256_add_epi32(first, _mm256_slli_epi64(a, 32)), mask);
  const __m256i down =
      _mm256_and_si256(_mm256_add_epi32(_mm256_add_epi32(first, aPair), _mm256_slli_epi64(c, 32)), mask);
  const __m256i total = _mm256_permutevar8x32_epi32(_mm256_add_epi32(half, low), _mm256_set1_epi32(7));
  *carry = _mm256_and_si256(_mm256_add_epi32(*carry, total), mask);
  return {_mm256_add_epi32(a, up), _mm256_add_epi32(c, down)};
}

// YuvTo565BlocksPlain<kDither> eight columns of two rows at a time; dithered, the errors carried
// through each block as the plain form carries them.
template <bool kDither>
__attribute__((target("avx2"))) void YuvTo565BlocksPlainAvx2(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  Rgb16Former f(p, kDither);
  const uint32_t shx = p.srcHf[1] - 1, shy = p.srcVf[1] - 1;
  const ptrdiff_t cs = p.srcLayout.step[1];
  const __m256i tyBase = _mm256_set1_epi32(f.t.ty[0]);
  const __m256i tySlope = _mm256_set1_epi32(f.t.ty[1] - f.t.ty[0]);
  const __m256i m7 = _mm256_set1_epi32(7), m3 = _mm256_set1_epi32(3);
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    const bool two = y + 1 < r.bottom;
    const uint8_t* l0 = b.srcRow(0, y);
    const uint8_t* l1 = two ? b.srcRow(0, y + 1) : l0;
    const uint8_t* cu = b.srcRow(1, y >> shy);
    const uint8_t* cv = b.srcRow(2, y >> shy);
    uint8_t* d0 = b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0];
    uint8_t* d1 = d0 + b.dstPitches[0];
    int32_t x = r.left;
    auto block = [&](int32_t bx, uint8_t* o0, uint8_t* o1) {
      const ptrdiff_t cc = static_cast<ptrdiff_t>(bx >> shx) * cs;
      const Rgb16Former::Chroma ch = f.Terms(cu[cc], cv[cc]);
      const uint32_t w0 = f.Word<kDither>(ch, l0[bx]);
      const uint32_t w1 = f.Word<kDither>(ch, l0[bx + 1]);
      const uint32_t pr = w0 | w1 << 16;
      std::memcpy(o0, &pr, 4);
      if (two) {
        const uint32_t w2 = f.Word<kDither>(ch, l1[bx]);
        const uint32_t w3 = f.Word<kDither>(ch, l1[bx + 1]);
        const uint32_t q = w2 | w3 << 16;
        std::memcpy(o1, &q, 4);
      }
    };
    // Dithered, a lone last row goes one block at a time; a row pair over halved chroma goes
    // sixteen columns at a time through the shared kernel first.
    if (kDither && two && shx == 1) {
      static const codec_yuvrow::Dither565Fn kBlocks = codec_yuvrow::Dither565BlocksAvx2();
      const ptrdiff_t cc = static_cast<ptrdiff_t>(x >> shx) * cs;
      const int32_t done =
          kBlocks(codec_yuvrow::Yuv565BlockRows{d0, d1, l0 + x, l1 + x, cu + cc, cv + cc, r.right - x,
                                                static_cast<int32_t>(cs), f.shiftR, f.shiftB, f.carry},
                  f.t);
      x += done;
      d0 += 2 * static_cast<ptrdiff_t>(done);
      d1 += 2 * static_cast<ptrdiff_t>(done);
    }
    if (!kDither || two) {
      __m256i cr, cg, cb;
      CarriesToLanes(f, &cr, &cg, &cb);
      for (; x + 8 <= r.right; x += 8, d0 += 16, d1 += 16) {
        int32_t ci[4];
        for (int k = 0; k < 4; ++k) ci[k] = static_cast<int32_t>(((x + 2 * k) >> shx) * cs);
        const BlockTerms bt = TermsOfBlocks(f, cu, cv, ci);
        const __m256i tu = bt.tu, tv = bt.tv, g = bt.g;
        Index8 i0, i1;
        __m256i nr = cr, ng = cg, nb = cb;
        if (kDither) {
          const __m256i ty0 = LumaTerms(tyBase, tySlope, l0 + x), ty1 = LumaTerms(tyBase, tySlope, l1 + x);
          const Dithered sr = DitherBlocks(_mm256_srai_epi32(_mm256_add_epi32(tv, ty0), 20),
                                           _mm256_srai_epi32(_mm256_add_epi32(tv, ty1), 20), m7, &nr);
          const Dithered sg = DitherBlocks(_mm256_srai_epi32(_mm256_add_epi32(g, ty0), 20),
                                           _mm256_srai_epi32(_mm256_add_epi32(g, ty1), 20), m3, &ng);
          const Dithered sb = DitherBlocks(_mm256_srai_epi32(_mm256_add_epi32(tu, ty0), 20),
                                           _mm256_srai_epi32(_mm256_add_epi32(tu, ty1), 20), m7, &nb);
          i0 = {_mm256_srai_epi32(sr.upper, 3), _mm256_srai_epi32(sg.upper, 2),
                _mm256_srai_epi32(sb.upper, 3)};
          i1 = {_mm256_srai_epi32(sr.lower, 3), _mm256_srai_epi32(sg.lower, 2),
                _mm256_srai_epi32(sb.lower, 3)};
        } else {
          i0 = Indexes(tyBase, tySlope, tu, tv, g, l0 + x);
          i1 = two ? Indexes(tyBase, tySlope, tu, tv, g, l1 + x) : i0;
        }
        if (Inside(i0) && Inside(i1)) {
          Words(f, i0, i1, d0, two ? d1 : nullptr);
          cr = nr;
          cg = ng;
          cb = nb;
        } else {
          CarriesFromLanes(f, cr, cg, cb);
          for (int k = 0; k < 8; k += 2) block(x + k, d0 + 2 * k, d1 + 2 * k);
          CarriesToLanes(f, &cr, &cg, &cb);
        }
      }
      CarriesFromLanes(f, cr, cg, cb);
    }
    for (; x + 2 <= r.right; x += 2, d0 += 4, d1 += 4) block(x, d0, d1);
    if (x < r.right) {
      const ptrdiff_t cc = static_cast<ptrdiff_t>(x >> shx) * cs;
      const Rgb16Former::Chroma ch = f.Terms(cu[cc], cv[cc]);
      Store16(d0, f.Word<kDither>(ch, l0[x]));
      if (two) Store16(d1, f.Word<kDither>(ch, l1[x]));
    }
  }
}

// One channel of TurnedColumnsAvx2's dithered form: the sums of the upper and lower row (`a`, `c`)
// into the clamp-area indexes of both rows (`shift`: the field's), `carry` moved past the blocks.
__attribute__((target("avx2"))) inline void TurnedDither(__m256i a, __m256i c, __m256i mask, __m256i* carry,
                                                         int shift, __m256i* up, __m256i* down) {
  const Dithered t = DitherBlocks(_mm256_blend_epi32(_mm256_shuffle_epi32(a, 0xB1), c, 0xAA),
                                  _mm256_blend_epi32(a, _mm256_shuffle_epi32(c, 0xB1), 0xAA), mask, carry);
  const __m128i n = _mm_cvtsi32_si128(shift);
  *up = _mm256_sra_epi32(_mm256_blend_epi32(t.lower, _mm256_shuffle_epi32(t.upper, 0xB1), 0xAA), n);
  *down = _mm256_sra_epi32(_mm256_blend_epi32(_mm256_shuffle_epi32(t.lower, 0xB1), t.upper, 0xAA), n);
}

// TurnedColumnsVector's vector form; dithered, the blocks' pixels are carried through in the
// order of a turn by 270 degrees (top-right, bottom-right, top-left, bottom-left), which is
// brought to DitherBlocks' order by exchanging the pixels between the rows and within the pairs.
template <bool kDither>
__attribute__((target("avx2"))) int32_t TurnedColumnsAvx2(const BlockOrder& order, Rgb16Former& f,
                                                          const uint8_t* l0, const uint8_t* l1,
                                                          const uint8_t* cu, const uint8_t* cv, ptrdiff_t cs,
                                                          uint32_t hf, int32_t sx, int32_t n, uint8_t* out,
                                                          ptrdiff_t colStep) {
  const __m256i tyBase = _mm256_set1_epi32(f.t.ty[0]);
  const __m256i tySlope = _mm256_set1_epi32(f.t.ty[1] - f.t.ty[0]);
  const __m256i m7 = _mm256_set1_epi32(7), m3 = _mm256_set1_epi32(3);
  __m256i cr, cg, cb;
  CarriesToLanes(f, &cr, &cg, &cb);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8, out += 8 * colStep) {
    const int32_t x = sx + i;
    int32_t ci[4];
    for (int k = 0; k < 4; ++k) ci[k] = static_cast<int32_t>(static_cast<uint32_t>(x + 2 * k) / hf * cs);
    const BlockTerms bt = TermsOfBlocks(f, cu, cv, ci);
    const __m256i tu = bt.tu, tv = bt.tv, g = bt.g;
    Index8 i0, i1;
    __m256i nr = cr, ng = cg, nb = cb;
    if (kDither) {
      const __m256i ty0 = LumaTerms(tyBase, tySlope, l0 + x), ty1 = LumaTerms(tyBase, tySlope, l1 + x);
      TurnedDither(_mm256_srai_epi32(_mm256_add_epi32(tv, ty0), 20),
                   _mm256_srai_epi32(_mm256_add_epi32(tv, ty1), 20), m7, &nr, 3, &i0.r, &i1.r);
      TurnedDither(_mm256_srai_epi32(_mm256_add_epi32(g, ty0), 20),
                   _mm256_srai_epi32(_mm256_add_epi32(g, ty1), 20), m3, &ng, 2, &i0.g, &i1.g);
      TurnedDither(_mm256_srai_epi32(_mm256_add_epi32(tu, ty0), 20),
                   _mm256_srai_epi32(_mm256_add_epi32(tu, ty1), 20), m7, &nb, 3, &i0.b, &i1.b);
    } else {
      i0 = Indexes(tyBase, tySlope, tu, tv, g, l0 + x);
      i1 = Indexes(tyBase, tySlope, tu, tv, g, l1 + x);
    }
    if (Inside(i0) && Inside(i1)) {
      cr = nr;
      cg = ng;
      cb = nb;
      const __m256i rows = WordRows(f, i0, i1);
      const __m128i upper = _mm256_castsi256_si128(rows), lower = _mm256_extracti128_si256(rows, 1);
      alignas(16) uint32_t pairs[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(pairs), _mm_unpacklo_epi16(upper, lower));
      _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 4), _mm_unpackhi_epi16(upper, lower));
      for (int k = 0; k < 8; ++k) std::memcpy(out + k * colStep, &pairs[k], 4);
    } else {
      CarriesFromLanes(f, cr, cg, cb);
      for (int k = 0; k < 8; k += 2) {
        const Rgb16Former::Chroma ch = f.Terms(cu[ci[k / 2]], cv[ci[k / 2]]);
        const uint8_t luma[4] = {l0[x + k], l0[x + k + 1], l1[x + k], l1[x + k + 1]};
        uint32_t word[4];
        for (const int j : order.at) word[j] = f.Word<kDither>(ch, luma[j]);
        const uint32_t left = word[0] | word[2] << 16, right = word[1] | word[3] << 16;
        std::memcpy(out + k * colStep, &left, 4);
        std::memcpy(out + (k + 1) * colStep, &right, 4);
      }
      CarriesToLanes(f, &cr, &cg, &cb);
    }
  }
  CarriesFromLanes(f, cr, cg, cb);
  return i;
}

#endif

bool TurnedVectorApplies(const CodecConvertPlan& p) {
#ifdef CODEC_16_X86
  return Vector() && ClampAreaIsStandard(p.table) && LumaTableIsLinear(p);
#else
  (void)p;
  return false;
#endif
}

template <bool kDither>
int32_t TurnedColumnsVector(const BlockOrder& order, Rgb16Former& f, const uint8_t* l0, const uint8_t* l1,
                            const uint8_t* cu, const uint8_t* cv, ptrdiff_t cs, uint32_t hf, int32_t sx,
                            int32_t n, uint8_t* out, ptrdiff_t colStep) {
#ifdef CODEC_16_X86
  return TurnedColumnsAvx2<kDither>(order, f, l0, l1, cu, cv, cs, hf, sx, n, out, colStep);
#else
  (void)order, (void)f, (void)l0, (void)l1, (void)cu, (void)cv, (void)cs, (void)hf, (void)sx, (void)n,
      (void)out, (void)colStep;
  return 0;
#endif
}

// A plain undithered band through the shared YUV row kernel, two rows together where they share
// a chroma row: kBlock, the 2 x 2 blocks from the band's corner, each with its top-left pixel's
// chroma (so a pair of rows takes the upper row's chroma row); else each pixel its own chroma.
// False (nothing written) where the kernel's chroma walk is not the band's: blocks need chroma
// halved across, single pixels a pair-aligned left edge when halved and one-byte steps when not.
template <bool kBlock>
bool YuvTo565PlainRows(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const uint32_t shx = p.srcHf[1] - 1, shy = p.srcVf[1] - 1;
  const ptrdiff_t cs = p.srcLayout.step[1];
  if (shx > 1 || shy > 1) return false;
  if (kBlock ? shx != 1 : (shx == 1 ? (r.left & 1) != 0 : cs != 1)) return false;
  const codec_tables::YuvRgbView t = codec_tables::MakeYuvRgbView(p.table, p.indexU, p.indexV, p.indexY);
  const ptrdiff_t cx = static_cast<ptrdiff_t>(r.left >> shx) * cs;
  for (int32_t y = r.top; y < r.bottom;) {
    const bool two = y + 1 < r.bottom && (kBlock || (y >> shy) == ((y + 1) >> shy));
    codec_yuvrow::Yuv565Row row{};
    row.dst = b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0];
    row.y = b.srcRow(0, y) + r.left;
    row.u = b.srcRow(1, y >> shy) + cx;
    row.v = b.srcRow(2, y >> shy) + cx;
    row.count = r.right - r.left;
    row.halved = static_cast<int32_t>(shx);
    row.shiftR = p.dstShift[0];
    row.shiftB = p.dstShift[2];
    row.chromaStep = static_cast<int32_t>(cs);
    if (two) {
      row.dst2 = row.dst + b.dstPitches[0];
      row.y2 = b.srcRow(0, y + 1) + r.left;
    }
    codec_yuvrow::kYuv565Row(row, t);
    y += two ? 2 : 1;
  }
  return true;
}

template <uint32_t kFix>
bool YuvTo565DitherBlocks(const Band& b) {
  if (!Fixes(kFix, b.plan)) return false;
#ifdef CODEC_16_X86
  if (Vector() && ClampAreaIsStandard(b.plan.table) && LumaTableIsLinear(b.plan)) {
    YuvTo565BlocksPlainAvx2<true>(b);
    return true;
  }
#endif
  YuvTo565BlocksPlain<true>(b);
  return true;
}

template <uint32_t kFix>
bool YuvTo565CopyBlocks(const Band& b) {
  if (!Fixes(kFix, b.plan)) return false;
#ifdef CODEC_16_X86
  if (Vector() && YuvTo565PlainRows<true>(b)) return true;
  if (Vector() && ClampAreaIsStandard(b.plan.table) && LumaTableIsLinear(b.plan)) {
    YuvTo565BlocksPlainAvx2<false>(b);
    return true;
  }
#endif
  YuvTo565BlocksPlain<false>(b);
  return true;
}

// The luma rows of one target row and its chroma rows.
struct YuvRows {
  const uint8_t *l0, *l1;
  int32_t w;
  const uint8_t *cu, *cv;
};

template <bool kSmooth>
YuvRows RowsOf(const Band& b, const RowSampler& rs) {
  const RowPair lr = rs.Plane(1);
  const RowPair cr = rs.Plane(b.plan.srcVf[1]);
  const int32_t crow = kSmooth ? Nearer(cr.r0, cr.r1, cr.w) : cr.r0;
  return {b.srcRow(0, lr.r0), b.srcRow(0, lr.r1), lr.w, b.srcRow(1, crow), b.srcRow(2, crow)};
}

template <bool kSmooth>
inline uint8_t LumaAt(const YuvRows& s, const SrcColumn& c) {
  if (kSmooth)
    return static_cast<uint8_t>(Bilinear(s.l0[c.c0], s.l0[c.c1], s.l1[c.c0], s.l1[c.c1], c.w, s.w));
  return s.l0[c.c0];
}

#ifdef CODEC_16_X86

// One channel's dither carries into eight pixels taken in lane order, `carry` the carry into the
// first (every lane alike): the first carry plus the earlier pixels' sums, modulo the field's step.
// Gives the dithered sums and moves `carry` past the eight.
__attribute__((target("avx2"))) inline __m256i DitherRun(__m256i v, __m256i mask, __m256i* carry) {
  __m256i incl = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
  incl = _mm256_add_epi32(incl, _mm256_slli_si256(incl, 8));
  incl = _mm256_add_epi32(incl,
                          _mm256_blend_epi32(_mm256_setzero_si256(),
                                             _mm256_permutevar8x32_epi32(incl, _mm256_set1_epi32(3)), 0xF0));
  const __m256i into = _mm256_and_si256(_mm256_add_epi32(*carry, _mm256_sub_epi32(incl, v)), mask);
  *carry = _mm256_and_si256(_mm256_add_epi32(*carry, _mm256_permutevar8x32_epi32(incl, _mm256_set1_epi32(7))),
                            mask);
  return _mm256_add_epi32(v, into);
}

// YuvTo565OwnPixels<kSmooth, kDither> a target row at a time: each source row's samples (smooth:
// its horizontal pass) once, kept while the next target row uses them, each chroma row's colour
// terms once, then eight pixels at a time (smooth: the vertical pass,) the colour and the words;
// pixels leaving the clamp area's arithmetic ranges are formed one by one (their dither carried
// through them). kBlock: the same for YuvTo565OwnBlocks<kSmooth, false>, each 2 x 2 block's colour
// terms from its top-left pixel's chroma.
// The blends below in 16-bit lanes: a + ((w (c - a)) >> 16) for a weight w in [0, 65536) and
// samples a, c in [0, 255], which is the 16.16 blend ((a << 16) + w (c - a)) >> 16 exactly. The high
// half of the signed product of w's low 16 bits (w - 65536 from 32768 on) and c - a is
// (w (c - a)) >> 16 less (c - a) where w >= 32768, so that difference is added back there (`hi`:
// all ones for those weights).
__attribute__((target("avx2"))) inline __m256i Blend16(__m256i a, __m256i c, __m256i w, __m256i hi) {
  const __m256i d = _mm256_sub_epi16(c, a);
  return _mm256_add_epi16(a, _mm256_add_epi16(_mm256_mulhi_epi16(w, d), _mm256_and_si256(hi, d)));
}

// Blend16 of the sixteen lanes at i of two rows of samples.
__attribute__((target("avx2"))) inline __m256i Blend16At(const int16_t* a, const int16_t* c, size_t i,
                                                         __m256i w, __m256i hi) {
  return Blend16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i)), w, hi);
}

inline int32_t BlendOne(int32_t a, int32_t c, int32_t w) {
  return ((a << 16) + w * (c - a)) >> 16;
}

// The weights of a row's columns as Blend16 takes them: low 16 bits, and all ones from 32768 on.
struct Weights16 {
  std::vector<int16_t> low, hi;
  explicit Weights16(const std::vector<int32_t>& w) : low(w.size()), hi(w.size()) {
    for (size_t i = 0; i < w.size(); ++i) {
      low[i] = static_cast<int16_t>(static_cast<uint16_t>(w[i]));
      hi[i] = static_cast<int16_t>(w[i] >= 0x8000 ? -1 : 0);
    }
  }
};

// The vertical pass of a smooth row: n luma bytes between two horizontal passes at weight w.
__attribute__((target("avx2"), always_inline)) inline void BlendLuma(const int16_t* top,
                                                                     const int16_t* bottom, int32_t w,
                                                                     uint8_t* out, size_t n) {
  const __m256i wl = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(w)));
  const __m256i hi = _mm256_set1_epi16(static_cast<int16_t>(w >= 0x8000 ? -1 : 0));
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(Blend16At(top, bottom, i, wl, hi),
                                                                     Blend16At(top, bottom, i + 16, wl, hi)),
                                                 0xD8));
  if (i + 16 <= n) {
    const __m256i v = _mm256_packus_epi16(Blend16At(top, bottom, i, wl, hi), _mm256_setzero_si256());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(v, 0xD8)));
    i += 16;
  }
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(BlendOne(top[i], bottom[i], w) & 0xFF);
}

// The horizontal pass of a smooth row from its picked samples: out = a + w (c - a) in 16.16.
__attribute__((target("avx2"))) void BlendColumns(const uint8_t* a, const uint8_t* c, const int32_t* w,
                                                  const Weights16& w16, int16_t* out, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i va = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
    const __m256i vc = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i)));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out + i),
        Blend16(va, vc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w16.low.data() + i)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w16.hi.data() + i))));
  }
  for (; i < n; ++i) out[i] = static_cast<int16_t>(BlendOne(a[i], c[i], w[i]));
}

// out[i] = s[index[i]] for i < n, planned once for a band's rows: each run of 16 indices that
// spans fewer than 64 bytes (its windows ending before `end`, the bytes readable from s) is read
// as up to four 16-byte windows, each shuffled into the bytes it holds; other runs byte by byte.
// Scaled rows to a third or a quarter pick samples 3 or 4 bytes apart, too far for one window.
struct WidePicker {
  std::vector<int32_t> index;
  std::vector<int32_t> first;    // per run of 16: its first byte, or -1 to read byte by byte
  std::vector<uint8_t> windows;  // per run: how many windows
  std::vector<uint8_t> order;    // per run: 4 x 16 shuffle bytes (0x80: not from this window)
  // Where every run fits one window: the shared picker, which is made for that.
  std::optional<codec_rows::BytePicker> narrow;
  WidePicker(const int32_t* at, size_t n, int32_t end) {
    const size_t runs = n / 16;
    auto windowsOf = [&](size_t g, int32_t* lo) {
      const int32_t* a = at + 16 * g;
      *lo = *std::min_element(a, a + 16);
      const int32_t nw = (*std::max_element(a, a + 16) - *lo) / 16 + 1;
      return *lo < 0 || nw > 4 || *lo + 16 * nw > end ? 0 : nw;
    };
    bool wide = false;
    for (size_t g = 0; g < runs && !wide; ++g) {
      int32_t lo;
      wide = windowsOf(g, &lo) > 1;
    }
    if (!wide) {
      narrow = codec_rows::MakeBytePicker(at, static_cast<int32_t>(n), end);
      return;
    }
    index.assign(at, at + n);
    first.assign(runs, -1);
    windows.assign(runs, 0);
    order.assign(64 * runs, 0x80);
    for (size_t g = 0; g < runs; ++g) {
      int32_t lo;
      const int32_t nw = windowsOf(g, &lo);
      if (nw == 0) continue;
      first[g] = lo;
      windows[g] = static_cast<uint8_t>(nw);
      for (int i = 0; i < 16; ++i) {
        const int32_t o = at[16 * g + static_cast<size_t>(i)] - lo;
        order[64 * g + 16 * static_cast<size_t>(o / 16) + static_cast<size_t>(i)] =
            static_cast<uint8_t>(o % 16);
      }
    }
  }
};

__attribute__((target("avx2"))) void WidePick(const WidePicker& p, const uint8_t* s, uint8_t* out) {
  if (p.narrow) return codec_rows::PickBytes(*p.narrow, s, out);
  const size_t runs = p.first.size();
  for (size_t g = 0; g < runs; ++g) {
    uint8_t* o = out + 16 * g;
    if (p.first[g] < 0) {
      for (size_t i = 0; i < 16; ++i) o[i] = s[p.index[16 * g + i]];
      continue;
    }
    const uint8_t* w = s + p.first[g];
    const uint8_t* k = p.order.data() + 64 * g;
    __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(k)));
    for (int j = 1; j < p.windows[g]; ++j)
      v = _mm_or_si128(v, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16 * j)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + 16 * j))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
  }
  for (size_t i = 16 * runs; i < p.index.size(); ++i) out[i] = s[p.index[i]];
}

// The horizontal pass of a smooth row picked and blended in one, where both pickers read runs of
// 16 through single windows: each run's two samples shuffled out of their windows and blended in
// registers, out = a + w (c - a) in 16.16 (what BlendColumns gives from the picked bytes); a run
// either picker reads byte by byte, and the columns after the last run, one at a time.
// kChecked: some run is read byte by byte.
template <bool kChecked>
__attribute__((target("avx2"), always_inline)) inline void HorizontalFused(const codec_rows::BytePicker& pa,
                                                                           const codec_rows::BytePicker& pc,
                                                                           const int32_t* w,
                                                                           const Weights16& w16,
                                                                           const uint8_t* s, int16_t* out) {
  auto one = [&](size_t i) { out[i] = static_cast<int16_t>(BlendOne(s[pa.index[i]], s[pc.index[i]], w[i])); };
  const size_t runs = pa.window.size();
  // Held here: the stores could alias the pickers' fields.
  const int32_t *const wa = pa.window.data(), *const wc = pc.window.data();
  const uint8_t *const oa = pa.order.data(), *const oc = pc.order.data();
  const int16_t *const low = w16.low.data(), *const hi = w16.hi.data();
  for (size_t g = 0; g < runs; ++g) {
    if (kChecked && (wa[g] < 0 || wc[g] < 0)) {
      for (size_t i = 16 * g; i < 16 * g + 16; ++i) one(i);
      continue;
    }
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + wa[g])),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(oa + 16 * g)));
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + wc[g])),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(oc + 16 * g)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * g),
                        Blend16(_mm256_cvtepu8_epi16(a), _mm256_cvtepu8_epi16(c),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low + 16 * g)),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + 16 * g))));
  }
  for (size_t i = 16 * runs; i < pa.index.size(); ++i) one(i);
}

// Eight rows of sixteen 16-bit words (row k at rows + k * rowStep bytes) out transposed: column
// j's words, row 0's first, as 16 bytes at out + j * colStep (TransposeWords8 on both halves).
__attribute__((target("avx2"))) inline void TransposeWords16(const uint8_t* rows, ptrdiff_t rowStep,
                                                             uint8_t* out, ptrdiff_t colStep) {
  __m256i a[8], c[8];
  for (int k = 0; k < 8; ++k) a[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + k * rowStep));
  for (int k = 0; k < 4; ++k) {
    c[k] = _mm256_unpacklo_epi16(a[2 * k], a[2 * k + 1]);
    c[k + 4] = _mm256_unpackhi_epi16(a[2 * k], a[2 * k + 1]);
  }
  // c[k]: columns 0-3 of rows 2k, 2k + 1, c[k + 4]: columns 4-7 (in each half).
  for (int h = 0; h < 2; ++h) {
    const __m256i* q = c + 4 * h;
    a[4 * h] = _mm256_unpacklo_epi32(q[0], q[1]);
    a[4 * h + 1] = _mm256_unpackhi_epi32(q[0], q[1]);
    a[4 * h + 2] = _mm256_unpacklo_epi32(q[2], q[3]);
    a[4 * h + 3] = _mm256_unpackhi_epi32(q[2], q[3]);
  }
  // a[2 m] (m < 2: rows 0-3, columns 2m, 2m + 1; a[2 m + 1] rows 4-7) and columns 4 on from a[4].
  for (int m = 0; m < 4; ++m) {
    const __m256i upper = a[m < 2 ? m : m + 2], lower = a[m < 2 ? m + 2 : m + 4];
    const __m256i even = _mm256_unpacklo_epi64(upper, lower), odd = _mm256_unpackhi_epi64(upper, lower);
    const int j = 2 * m;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * colStep), _mm256_castsi256_si128(even));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (j + 1) * colStep), _mm256_castsi256_si128(odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (j + 8) * colStep), _mm256_extracti128_si256(even, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (j + 9) * colStep), _mm256_extracti128_si256(odd, 1));
  }
}

// A byte picker's runs where every run has its window: one shuffle a run (PickBytes' vector form).
__attribute__((target("avx2"))) inline void PickWindows(const codec_rows::BytePicker& p, const uint8_t* s,
                                                        uint8_t* out) {
  const int32_t* const window = p.window.data();
  const uint8_t* const order = p.order.data();
  const size_t runs = p.window.size();
  for (size_t g = 0; g < runs; ++g)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + window[g])),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(order + 16 * g))));
  for (size_t i = 16 * runs; i < p.index.size(); ++i) out[i] = s[p.index[i]];
}

template <bool kSmooth, bool kDither, bool kBlock>
__attribute__((target("avx2"))) void YuvTo565RowsAvx2(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  Rgb16Former f(p, kDither);
  const Steps st = TargetSteps(b);
  const std::vector<SrcColumn> cols = BandColumns(p, r, 1, kSmooth ? ChromaAt::Nearer : ChromaAt::First);
  const size_t n = cols.size();
  // Nearest at unit step: the samples of a row lie side by side and are read where they are.
  bool consecutive = !kSmooth && n > 0;
  for (size_t i = 1; i < n && consecutive; ++i)
    consecutive = cols[i].c0 == cols[0].c0 + static_cast<ptrdiff_t>(i);
  std::vector<int16_t> hz[2] = {std::vector<int16_t>(n + 16), std::vector<int16_t>(n + 16)};
  std::vector<int32_t> tus(n + 8), tvs(n + 8);
  std::vector<uint8_t> luma(n + 8);
  // Rows running forwards in the target go through the shared row kernel (dithered: the carry
  // running on along the row and from row to row).
  const bool byKernel = st.col == 2;
  // A quarter-turned target whose un-rotated rows lie side by side there: eight rows into a tile of
  // words, which goes out transposed as 16-byte runs of target rows.
  const bool tiled = !byKernel && (st.row == 2 || st.row == -2);
  // Tiled rows lie side by side in the tile, so they go through the kernel as well.
  const bool kernelRows = byKernel || tiled;
  // The kernel's table checks made once for the band, not once a row.
  const codec_yuvrow::Table565 checked = kernelRows ? codec_yuvrow::Check565(f.t) : codec_yuvrow::Table565{};
  std::vector<uint16_t> tile(tiled ? 8 * n + 16 : 0);
  int32_t tileTop = r.top, tileRows = 0;
  // The tile's luma rows; their words are formed a run of rows at a time (those sharing a chroma
  // row), when the chroma row changes or the tile goes out.
  std::vector<uint8_t> tileLuma(tiled ? 8 * n + 16 : 0);
  int32_t worded = 0;  // the tile's rows whose words are formed
  auto flush = [&] {
    worded = 0;
    uint8_t* base = b.dstStart[0] + (tileTop - r.top) * st.row;
    size_t i = 0;
    if (tileRows == 8) {
      const ptrdiff_t rowBytes = 2 * static_cast<ptrdiff_t>(n);
      for (; i + 16 <= n; i += 16)
        TransposeWords16(reinterpret_cast<const uint8_t*>(tile.data() + (st.row > 0 ? 0 : 7 * n) + i),
                         st.row > 0 ? rowBytes : -rowBytes,
                         base + (st.row > 0 ? 0 : 7 * st.row) + static_cast<ptrdiff_t>(i) * st.col, st.col);
      for (; i + 8 <= n; i += 8)
        TransposeWords8(reinterpret_cast<const uint8_t*>(tile.data() + (st.row > 0 ? 0 : 7 * n) + i),
                        st.row > 0 ? rowBytes : -rowBytes,
                        base + (st.row > 0 ? 0 : 7 * st.row) + static_cast<ptrdiff_t>(i) * st.col, st.col);
    }
    for (int32_t k = 0; k < tileRows; ++k)
      for (size_t j = i; j < n; ++j)
        Store16(base + k * st.row + static_cast<ptrdiff_t>(j) * st.col, tile[static_cast<size_t>(k) * n + j]);
    tileTop += tileRows;
    tileRows = 0;
  };
  std::vector<int16_t> lanes(kernelRows ? 5 * n + 80 : 0);
  // Each pixel's chroma byte in its row: there picked by a plan made once and laid out as the
  // kernel's lanes, here looked up in the table.
  std::vector<int32_t> atC(n);
  for (size_t i = 0; i < atC.size(); ++i)
    atC[i] = static_cast<int32_t>(cols[kBlock ? i & ~size_t{1} : i].chroma);
  // A chroma row is read up to the clip's last chroma sample (a window may reach past the band's).
  const int32_t endC =
      static_cast<int32_t>(static_cast<uint32_t>(p.clip.right - 1) / p.srcHf[1] * p.srcLayout.step[1]) + 1;
  const WidePicker pickC(atC.data(), kernelRows ? n : 0, endC);
  bool windowsC = kernelRows && pickC.narrow;
  for (size_t g = 0; windowsC && g < pickC.narrow->window.size(); ++g)
    windowsC = pickC.narrow->window[g] >= 0;
  // Scaled up, runs of neighbouring pixels share a chroma byte: its terms are then looked up once
  // (in the row's list of distinct bytes) and spread to the pixels by their slots in that list.
  std::vector<int32_t> distinctC, slotC(byKernel ? 0 : n);
  for (size_t i = 0; i < slotC.size(); ++i) {
    if (distinctC.empty() || distinctC.back() != atC[i]) distinctC.push_back(atC[i]);
    slotC[i] = static_cast<int32_t>(distinctC.size()) - 1;
  }
  const bool spread = 2 * distinctC.size() <= n;
  // Tiled rows then take their lanes from the spread terms (cheaper than from each pixel's bytes).
  const bool spreadLanes = tiled && spread;
  std::vector<int32_t> tuC(spread ? distinctC.size() : 0), tvC(tuC.size());
  std::vector<uint8_t> cuBytes(kernelRows ? n : 0), cvBytes(kernelRows ? n : 0);
  auto tileWords = [&] {
    if (worded == tileRows) return;
    codec_yuvrow::Words565Row w{reinterpret_cast<uint8_t*>(tile.data() + static_cast<size_t>(worded) * n),
                                tileLuma.data() + static_cast<size_t>(worded) * n,
                                spreadLanes ? tus.data() : nullptr,
                                spreadLanes ? tvs.data() : nullptr,
                                lanes.data(),
                                static_cast<int32_t>(n),
                                f.shiftR,
                                f.shiftB,
                                kDither ? f.carry : nullptr,
                                cuBytes.data(),
                                cvBytes.data(),
                                &checked};
    w.rows = tileRows - worded;
    w.yNext = static_cast<ptrdiff_t>(n);
    w.dstNext = 2 * static_cast<ptrdiff_t>(n);
    codec_yuvrow::kWords565(w, f.t);
    worded = tileRows;
  };
  const uint8_t* hzRow[2] = {nullptr, nullptr};
  const uint8_t* termsRow = nullptr;
  const uint8_t* lumaRow = nullptr;
  // The row's samples (nearest) or both samples of each column (smooth) picked by a plan made once.
  std::vector<int32_t> at0(n), at1(kSmooth ? n : 0), weight(kSmooth ? n : 0);
  for (size_t i = 0; i < n; ++i) {
    at0[i] = static_cast<int32_t>(cols[i].c0);
    if (kSmooth) {
      at1[i] = static_cast<int32_t>(cols[i].c1);
      weight[i] = cols[i].w;
    }
  }
  const WidePicker pick0(at0.data(), n, p.clip.right);
  const WidePicker pick1(at1.data(), kSmooth ? n : 0, p.clip.right);
  const Weights16 weight16(weight);
  std::vector<uint8_t> ga(kSmooth ? n : 0), gb(kSmooth ? n : 0);
  const bool fused = kSmooth && pick0.narrow && pick1.narrow;
  bool windowed = fused;
  for (const WidePicker* k : {&pick0, &pick1})
    for (size_t g = 0; windowed && g < k->narrow->window.size(); ++g) windowed = k->narrow->window[g] >= 0;
  const __m256i tyBase = _mm256_set1_epi32(f.t.ty[0]);
  const __m256i tySlope = _mm256_set1_epi32(f.t.ty[1] - f.t.ty[0]);
  const __m256i m7 = _mm256_set1_epi32(7), m3 = _mm256_set1_epi32(3);
  RowSampler rows(p, r.top);
  // RowsOf with the chroma rows' division a shift where the factor is a power of two.
  const uint32_t vf = p.srcVf[1];
  const int vShift = (vf & (vf - 1)) == 0 ? __builtin_ctz(vf) : -1;
  const int32_t lastL = p.clip.bottom - 1;
  const int32_t lastC = static_cast<int32_t>(static_cast<uint32_t>(p.clip.bottom - 1) / vf);
  auto rowsOf = [&]() -> YuvRows {
    if (vShift < 0) return RowsOf<kSmooth>(b, rows);
    const int32_t at = rows.Row(), w = rows.Weight();
    const int32_t l0 = at >= lastL ? lastL : at, l1 = at >= lastL ? lastL : at + 1;
    const int32_t c = static_cast<int32_t>(static_cast<uint32_t>(at) >> vShift);
    const int32_t c1 = static_cast<int32_t>(static_cast<uint32_t>(at + 1) >> vShift);
    const int32_t crow = c >= lastC ? lastC : (kSmooth ? Nearer(c, c1, w) : c);
    return {b.srcRow(0, l0), b.srcRow(0, l1), w, b.srcRow(1, crow), b.srcRow(2, crow)};
  };
  for (int32_t y = r.top; y < r.bottom; ++y) {
    rows.Next();
    const YuvRows s = rowsOf();
    // The two rows' horizontal passes (nearest: the row's samples), reusing the previous target
    // row's where they match.
    const uint8_t* want[2] = {s.l0, s.l1};
    const uint8_t* lumaAt = luma.data();
    if (!kSmooth && consecutive) {
      lumaAt = s.l0 + cols[0].c0;
    } else if (!kSmooth && lumaRow != s.l0) {
      WidePick(pick0, s.l0, luma.data());
      lumaRow = s.l0;
    }
    for (int k = 0; k < 2 && kSmooth; ++k) {
      if (hzRow[k] == want[k]) continue;
      if (hzRow[1 - k] == want[k] && hzRow[1 - k] != want[1 - k]) {
        std::swap(hz[0], hz[1]);
        std::swap(hzRow[0], hzRow[1]);
        continue;
      }
      // (Not a lambda: the vector target would not reach it.)
      if (windowed) {
        HorizontalFused<false>(*pick0.narrow, *pick1.narrow, weight.data(), weight16, want[k], hz[k].data());
      } else if (fused) {
        HorizontalFused<true>(*pick0.narrow, *pick1.narrow, weight.data(), weight16, want[k], hz[k].data());
      } else {
        WidePick(pick0, want[k], ga.data());
        WidePick(pick1, want[k], gb.data());
        BlendColumns(ga.data(), gb.data(), weight.data(), weight16, hz[k].data(), n);
      }
      hzRow[k] = want[k];
    }
    const bool upper = !kBlock || ((y - r.top) & 1) == 0;
    if (upper && termsRow != s.cu) {
      if (tiled) tileWords();
      if (kernelRows && !spreadLanes) {
        if (windowsC) {
          PickWindows(*pickC.narrow, s.cu, cuBytes.data());
          PickWindows(*pickC.narrow, s.cv, cvBytes.data());
        } else {
          WidePick(pickC, s.cu, cuBytes.data());
          WidePick(pickC, s.cv, cvBytes.data());
        }
        codec_yuvrow::kChromaLanes565Checked(cuBytes.data(), cvBytes.data(), static_cast<int32_t>(n), f.t,
                                             checked, lanes.data());
      } else {
        const uint8_t* const cu = s.cu;
        const uint8_t* const cv = s.cv;
        int32_t* const tu = tus.data();
        int32_t* const tv = tvs.data();
        if (spread) {
          for (size_t k = 0; k < distinctC.size(); ++k) {
            tuC[k] = f.t.tu[cu[distinctC[k]]];
            tvC[k] = f.t.tv[cv[distinctC[k]]];
          }
          size_t i = 0;
          for (; i + 8 <= n; i += 8) {
            const __m256i slot = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slotC.data() + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(tu + i),
                                _mm256_i32gather_epi32(tuC.data(), slot, 4));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(tv + i),
                                _mm256_i32gather_epi32(tvC.data(), slot, 4));
          }
          for (; i < n; ++i) {
            tu[i] = tuC[static_cast<size_t>(slotC[i])];
            tv[i] = tvC[static_cast<size_t>(slotC[i])];
          }
        } else {
          for (size_t i = 0; i < n; ++i) {
            tu[i] = f.t.tu[cu[atC[i]]];
            tv[i] = f.t.tv[cv[atC[i]]];
          }
        }
        if (spreadLanes) codec_yuvrow::kTerms565(tu, tv, static_cast<int32_t>(n), lanes.data());
      }
      termsRow = s.cu;
    }
    uint8_t* d = b.dstStart[0] + (y - r.top) * st.row;
    if (tiled) {
      uint8_t* const into = tileLuma.data() + static_cast<size_t>(tileRows) * n;
      if (kSmooth)
        BlendLuma(hz[0].data(), hz[1].data(), s.w, into, n);
      else
        std::memcpy(into, lumaAt, n);
      if (++tileRows == 8 || y + 1 == r.bottom) {
        tileWords();
        flush();
      }
      continue;
    }
    if (kernelRows) {
      if (kSmooth) {
        BlendLuma(hz[0].data(), hz[1].data(), s.w, luma.data(), n);
        lumaAt = luma.data();
      }
      codec_yuvrow::kWords565(
          {d, lumaAt, nullptr, nullptr, lanes.data(), static_cast<int32_t>(n), f.shiftR, f.shiftB,
           kDither ? f.carry : nullptr, cuBytes.data(), cvBytes.data(), &checked},
          f.t);
      continue;
    }
    const __m128i wl = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(s.w)));
    const __m128i wh = _mm_set1_epi16(static_cast<int16_t>(s.w >= 0x8000 ? -1 : 0));
    __m256i cr = _mm256_setzero_si256(), cg = cr, cb = cr;  // the carries: dithered only
    if (kDither) CarriesToLanes(f, &cr, &cg, &cb);
    const ptrdiff_t col = st.col;
    auto one = [&](size_t i) {
      const uint32_t tu = static_cast<uint32_t>(tus[i]), tv = static_cast<uint32_t>(tvs[i]);
      Store16(d + static_cast<ptrdiff_t>(i) * col, f.Word<kDither>({tu, tv, (tu + tv) << 16}, lumaAt[i]));
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      // The vertical pass in 16-bit lanes as Blend16 does it.
      __m128i v16 = _mm_setzero_si128();
      if (kSmooth) {
        const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hz[0].data() + i));
        const __m128i d =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hz[1].data() + i)), top);
        v16 = _mm_add_epi16(top, _mm_add_epi16(_mm_mulhi_epi16(wl, d), _mm_and_si128(wh, d)));
      }
      const __m256i v =
          !kSmooth ? _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lumaAt + i)))
                   : _mm256_cvtepu16_epi32(v16);
      const __m256i ty = _mm256_add_epi32(tyBase, _mm256_mullo_epi32(v, tySlope));
      const __m256i tu = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tus.data() + i));
      const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tvs.data() + i));
      const __m256i g = _mm256_slli_epi32(_mm256_add_epi32(tu, tv), 16);
      Index8 ix;
      __m256i nr = cr, ng = cg, nb = cb;
      if (kDither) {
        ix = {_mm256_srai_epi32(DitherRun(_mm256_srai_epi32(_mm256_add_epi32(tv, ty), 20), m7, &nr), 3),
              _mm256_srai_epi32(DitherRun(_mm256_srai_epi32(_mm256_add_epi32(g, ty), 20), m3, &ng), 2),
              _mm256_srai_epi32(DitherRun(_mm256_srai_epi32(_mm256_add_epi32(tu, ty), 20), m7, &nb), 3)};
      } else {
        ix = {_mm256_srai_epi32(_mm256_add_epi32(tv, ty), 23), _mm256_srai_epi32(_mm256_add_epi32(g, ty), 22),
              _mm256_srai_epi32(_mm256_add_epi32(tu, ty), 23)};
      }
      if (Inside(ix)) {
        const __m128i words = _mm256_castsi256_si128(WordRows(f, ix, ix));
        if (col == 2) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * static_cast<ptrdiff_t>(i)), words);
        } else {
          alignas(16) uint16_t w[8];
          _mm_store_si128(reinterpret_cast<__m128i*>(w), words);
          for (int k = 0; k < 8; ++k) Store16(d + static_cast<ptrdiff_t>(i + k) * col, w[k]);
        }
        cr = nr;
        cg = ng;
        cb = nb;
      } else {
        if (kSmooth)
          _mm_storel_epi64(reinterpret_cast<__m128i*>(luma.data() + i), _mm_packus_epi16(v16, v16));
        if (kDither) CarriesFromLanes(f, cr, cg, cb);
        for (size_t k = i; k < i + 8; ++k) one(k);
        if (kDither) CarriesToLanes(f, &cr, &cg, &cb);
      }
    }
    if (kDither) CarriesFromLanes(f, cr, cg, cb);
    for (; i < n; ++i) {
      if (kSmooth) luma[i] = static_cast<uint8_t>(BlendOne(hz[0][i], hz[1][i], s.w) & 0xFF);
      one(i);
    }
  }
}

#endif

// Whether YUV pixels into 5-6-5 go a row at a time through the vector form.
bool RowsVectorApply(const CodecConvertPlan& p) {
#ifdef CODEC_16_X86
  return Vector() && ClampAreaIsStandard(p.table) && LumaTableIsLinear(p);
#else
  (void)p;
  return false;
#endif
}

// YUV into 5-6-5 one un-rotated pixel at a time, target walked by the orientation's byte steps.
template <bool kSmooth, bool kDither, uint32_t kFix>
bool YuvTo565OwnPixels(const Band& b) {
  if (!Fixes(kFix, b.plan)) return false;
  const CodecConvertPlan& p = b.plan;
#ifdef CODEC_16_X86
  if (RowsVectorApply(p)) {
    YuvTo565RowsAvx2<kSmooth, kDither, false>(b);
    return true;
  }
#endif
  const CodecRect& r = b.rect;
  Rgb16Former f(p, kDither);
  const Steps st = TargetSteps(b);
  const std::vector<SrcColumn> cols = BandColumns(p, r, 1, kSmooth ? ChromaAt::Nearer : ChromaAt::First);
  RowSampler rows(p, r.top);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    rows.Next();
    const YuvRows s = RowsOf<kSmooth>(b, rows);
    uint8_t* d = b.dstStart[0] + (y - r.top) * st.row;
    for (const SrcColumn& c : cols) {
      Store16(d, f.Word<kDither>(f.Terms(s.cu[c.chroma], s.cv[c.chroma]), LumaAt<kSmooth>(s, c)));
      d += st.col;
    }
  }
  return true;
}

// Stores a 2 x 2 block's words (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) `at`
// bytes into its two target rows, `col` bytes from pixel to pixel; a row whose two pixels are
// adjacent in the target (col 2) goes out as one pair store.
inline void StoreBlock(uint8_t* const d[2], ptrdiff_t at, ptrdiff_t col, const uint32_t word[4], bool pair,
                       bool two) {
  for (int row = 0; row < (two ? 2 : 1); ++row) {
    if (pair && col == 2) {
      const uint32_t both = word[2 * row] | word[2 * row + 1] << 16;
      std::memcpy(d[row] + at, &both, 4);
    } else {
      Store16(d[row] + at, word[2 * row]);
      if (pair) Store16(d[row] + at + col, word[2 * row + 1]);
    }
  }
}

// YUV into 5-6-5 in 2 x 2 blocks of the un-rotated frame from the band's corner, one chroma sample
// a block (its top-left pixel's), each luma sample from its own position; dithered, the block's
// pixels are formed in the order they lie in the target. Where a block row's two pixels are
// adjacent in the target (no transpose, no mirror x) they go out as one pair store.
template <bool kSmooth, bool kDither, uint32_t kFix>
bool YuvTo565OwnBlocks(const Band& b) {
  if (!Fixes(kFix, b.plan)) return false;
  const CodecConvertPlan& p = b.plan;
#ifdef CODEC_16_X86
  if (!kDither && RowsVectorApply(p)) {
    YuvTo565RowsAvx2<kSmooth, false, true>(b);
    return true;
  }
#endif
  const CodecRect& r = b.rect;
  Rgb16Former f(p, kDither);
  const Steps st = TargetSteps(b);
  const BlockOrder order(p);
  const std::vector<SrcColumn> cols = BandColumns(p, r, 1, kSmooth ? ChromaAt::Nearer : ChromaAt::First);
  const size_t n = cols.size();
  RowSampler rows(p, r.top);
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    const bool two = y + 1 < r.bottom;
    rows.Next();
    YuvRows s[2];
    s[0] = s[1] = RowsOf<kSmooth>(b, rows);
    if (two) {
      rows.Next();
      s[1] = RowsOf<kSmooth>(b, rows);
    }
    uint8_t* d[2] = {b.dstStart[0] + (y - r.top) * st.row, b.dstStart[0] + (y + 1 - r.top) * st.row};
    for (size_t i = 0; i < n; i += 2) {
      const bool pair = i + 1 < n;
      const Rgb16Former::Chroma ch = f.Terms(s[0].cu[cols[i].chroma], s[0].cv[cols[i].chroma]);
      uint32_t word[4] = {0, 0, 0, 0};
      for (const int k : order.at) {
        const int dx = k & 1, dy = k >> 1;
        if ((dx && !pair) || (dy && !two)) continue;
        word[k] = f.Word<kDither>(ch, LumaAt<kSmooth>(s[dy], cols[i + static_cast<size_t>(dx)]));
      }
      StoreBlock(d, static_cast<ptrdiff_t>(i) * st.col, st.col, word, pair, two);
    }
  }
  return true;
}

// YUV into 5-6-5 at unit step, one pixel at a time: source (x, y) moved by the origins, chroma at
// (x >> shift x, y >> shift y), target walked by the orientation's byte steps.
template <bool kDither, uint32_t kFix>
bool YuvTo565OwnCopy(const Band& b) {
  if (!Fixes(kFix, b.plan)) return false;
  const CodecConvertPlan& p = b.plan;
#ifdef CODEC_16_X86
  // At unit step the row sampling of the row-at-a-time form gives these sources.
  if (RowsVectorApply(p)) {
    YuvTo565RowsAvx2<false, kDither, false>(b);
    return true;
  }
#endif
  const CodecRect& r = b.rect;
  Rgb16Former f(p, kDither);
  const Steps st = TargetSteps(b);
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const uint32_t shx = p.srcHf[1] - 1, shy = p.srcVf[1] - 1;
  const ptrdiff_t cs = SrcChromaStep<kFix>(p);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const int32_t sy = y + dy;
    const uint8_t* l = b.srcRow(0, sy);
    const uint8_t* cu = b.srcRow(1, sy >> shy);
    const uint8_t* cv = b.srcRow(2, sy >> shy);
    uint8_t* d = b.dstStart[0] + (y - r.top) * st.row;
    for (int32_t sx = r.left + dx; sx < r.right + dx; ++sx, d += st.col) {
      const ptrdiff_t cc = static_cast<ptrdiff_t>(sx >> shx) * cs;
      Store16(d, f.Word<kDither>(f.Terms(cu[cc], cv[cc]), l[sx]));
    }
  }
  return true;
}

// YUV into 5-6-5 at unit step in 2 x 2 blocks from the band's corner, the top-left pixel's chroma
// for the block; dithered, the pixels are formed in the order they lie in the target. A block row
// goes out as one pair store where its pixels are adjacent in the target.
template <bool kDither, uint32_t kFix>
bool YuvTo565OwnCopyBlocks(const Band& b) {
  if (!Fixes(kFix, b.plan)) return false;
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  Rgb16Former f(p, kDither);
  const Steps st = TargetSteps(b);
  const BlockOrder order(p);
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const uint32_t shx = p.srcHf[1] - 1, shy = p.srcVf[1] - 1;
  const ptrdiff_t cs = SrcChromaStep<kFix>(p);
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    const bool two = y + 1 < r.bottom;
    const int32_t sy = y + dy;
    const uint8_t* l[2] = {b.srcRow(0, sy), two ? b.srcRow(0, sy + 1) : b.srcRow(0, sy)};
    const uint8_t* cu = b.srcRow(1, sy >> shy);
    const uint8_t* cv = b.srcRow(2, sy >> shy);
    uint8_t* d[2] = {b.dstStart[0] + (y - r.top) * st.row, b.dstStart[0] + (y + 1 - r.top) * st.row};
    for (int32_t x = r.left; x < r.right; x += 2) {
      const bool pair = x + 1 < r.right;
      const int32_t sx = x + dx;
      const ptrdiff_t cc = static_cast<ptrdiff_t>(sx >> shx) * cs;
      const Rgb16Former::Chroma ch = f.Terms(cu[cc], cv[cc]);
      uint32_t word[4] = {0, 0, 0, 0};
      for (const int k : order.at) {
        const int kx = k & 1, ky = k >> 1;
        if ((kx && !pair) || (ky && !two)) continue;
        word[k] = f.Word<kDither>(ch, l[ky][sx + kx]);
      }
      StoreBlock(d, static_cast<ptrdiff_t>(x - r.left) * st.col, st.col, word, pair, two);
    }
  }
  return true;
}

}  // namespace

// Each member's fixes (see Fixes): its source planes, word order, class and orientation.
constexpr uint32_t k3R = fix::kThreePlane | fix::kRedHigh, k3B = fix::kThreePlane | fix::kBlueHigh,
                   kNvR = fix::kTwoPlane | fix::kRedHigh;

bool RunYuvTo565(Member m, const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const bool plain = Plain(p);
  const bool dither = p.dither != 0;
  switch (m) {
    case Member::YuvToB565Smooth:
      return dither ? YuvTo565OwnPixels<true, true, k3B>(b) : YuvTo565OwnPixels<true, false, k3B>(b);
    case Member::YuvToR565SmoothDither:
      return YuvTo565OwnPixels<true, true, k3R>(b);
    case Member::YuvToR565Smooth:
      return YuvTo565OwnPixels<true, false, k3R>(b);
    case Member::YuvToB565Near:
      return YuvTo565OwnPixels<false, false, k3B>(b);
    case Member::YuvToR565Near:
      return YuvTo565OwnPixels<false, false, k3R>(b);
    case Member::NvToR565Near:
      return YuvTo565OwnPixels<false, false, kNvR>(b);
    case Member::YuvToRgb16Copy:
      if (!dither && plain && Vector() && YuvTo565PlainRows<false>(b)) return true;
      return dither ? YuvTo565OwnCopy<true, fix::kThreePlane>(b)
                    : YuvTo565OwnCopy<false, fix::kThreePlane>(b);
    case Member::NvToR565Copy:
      // From an even corner each 2 x 2 block lies in one chroma cell of 4:2:0, so the block walk
      // (and its vector form) gives the same pixels.
      if (plain && ((b.rect.left | b.rect.top) & 1) == 0) return YuvTo565CopyBlocks<kNvR | fix::kUFirst>(b);
      return YuvTo565OwnCopy<false, kNvR | fix::kUFirst>(b);
    case Member::NvToR565CopyWideRot:
      return YuvTo565BlocksTurned<false, kNvR | fix::kClass3 | fix::kTurned>(b);
    case Member::NvToR565CopyBlockRot:
      return YuvTo565BlocksTurned<false, kNvR | fix::kClass2 | fix::kTurned>(b);
    case Member::NvToR565CopyBlockRotDither:
      return YuvTo565BlocksTurned<true, kNvR | fix::kClass2 | fix::kTurned>(b);
    case Member::YuvToB565CopyBlock:
      return plain ? YuvTo565CopyBlocks<k3B | fix::kClass3>(b)
                   : YuvTo565OwnCopyBlocks<false, k3B | fix::kClass3>(b);
    case Member::YuvToR565CopyBlock:
      return plain ? YuvTo565CopyBlocks<k3R | fix::kClass3>(b)
                   : YuvTo565OwnCopyBlocks<false, k3R | fix::kClass3>(b);
    case Member::NvToR565CopyBlock:
      return plain ? YuvTo565CopyBlocks<kNvR>(b) : YuvTo565OwnCopyBlocks<false, kNvR>(b);
    case Member::YuvToR565CopyBlockDither:
      return plain ? YuvTo565DitherBlocks<k3R | fix::kClass3>(b)
                   : YuvTo565OwnCopyBlocks<true, k3R | fix::kClass3>(b);
    case Member::NvToR565CopyBlockDither:
      return plain ? YuvTo565DitherBlocks<kNvR | fix::kClass2>(b)
                   : YuvTo565OwnCopyBlocks<true, kNvR | fix::kClass2>(b);
    case Member::YuvToR565NearBlock:
      return YuvTo565OwnBlocks<false, false, k3R | fix::kClass3 | fix::kUnturned>(b);
    case Member::NvToR565NearBlock:
      return YuvTo565OwnBlocks<false, false, kNvR | fix::kClass2>(b);
    case Member::YuvToR565SmoothBlock:
      return YuvTo565OwnBlocks<true, false, k3R | fix::kClass2 | fix::kUnturned>(b);
    default:
      return false;
  }
}

bool FallbackYuvTo565(Member m, const Band& b) {
  switch (m) {
    case Member::NvToR565CopyWideRot:
      return YuvTo565OwnCopyBlocks<false, kNvR | fix::kClass3 | fix::kTurned>(b);
    case Member::NvToR565CopyBlockRot:
      return YuvTo565OwnCopyBlocks<false, kNvR | fix::kClass2 | fix::kTurned>(b);
    case Member::NvToR565CopyBlockRotDither:
      return YuvTo565OwnCopyBlocks<true, kNvR | fix::kClass2 | fix::kTurned>(b);
    default:
      return false;
  }
}

}  // namespace codec_group16
