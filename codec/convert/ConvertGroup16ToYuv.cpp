// The 16-bit group's 5-6-5 into YUV members: three-plane YUV at unit step or bilinear, and packed
// Y0 U Y1 V at unit step, through the RGB to YUV tables.

#include "codec/convert/ConvertGroup16Shared.h"

namespace codec_group16 {
namespace {

// ---- 5-6-5 to YUV ----

// 5-6-5 words (red or blue high, by the source shifts) into Y0 U Y1 V at unit step, four rows of a
// pair at a time (the rectangle's edges are multiples of four): each pair is one 32-bit word,
// Y(left) | U(left) << 8 | Y(right) << 16 | V(right) << 24, stored at its Y0 byte.
int32_t Rgb565ToYuyvVector(const CodecConvertPlan& p, const uint8_t* s, uint8_t* d, int32_t pairs,
                           bool uLeft);

template <uint32_t kFix>
bool Rgb565ToYuyvQuads(const Band& b) {
  if (!Fixes(kFix, b.plan)) return false;
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(p.table)};
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const uint32_t* ss = p.srcShift;
  struct Rgb {
    uint8_t r, g, b;
  };
  auto read = [&](const uint8_t* s) {
    const uint32_t w = Load16(s);
    return Rgb{static_cast<uint8_t>(Field(w, ss[0], 5)), static_cast<uint8_t>(Field(w, ss[1], 6)),
               static_cast<uint8_t>(Field(w, ss[2], 5))};
  };
  // The vector form converts whole rows, eight pairs at a time; the columns it leaves go below.
  int32_t first = r.left;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const int32_t done = Rgb565ToYuyvVector(
        p, b.srcRow(0, y + dy) + 2 * static_cast<ptrdiff_t>(r.left + dx),
        b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0], (r.right - r.left) / 2, true);
    first = r.left + 2 * done;
  }
  for (int32_t y = r.top; y < r.bottom; y += 4) {
    const int32_t rows = std::min(4, r.bottom - y);
    for (int32_t x = first; x + 1 < r.right; x += 2) {
      for (int32_t k = 0; k < rows; ++k) {
        const uint8_t* s = b.srcRow(0, y + k + dy) + 2 * static_cast<ptrdiff_t>(x + dx);
        const Rgb a = read(s), c = read(s + 2);
        const uint32_t word = static_cast<uint32_t>(codec_tables::RgbToY(t, a.r, a.g, a.b)) |
                              static_cast<uint32_t>(codec_tables::RgbToU(t, a.r, a.g, a.b)) << 8 |
                              static_cast<uint32_t>(codec_tables::RgbToY(t, c.r, c.g, c.b)) << 16 |
                              static_cast<uint32_t>(codec_tables::RgbToV(t, c.r, c.g, c.b)) << 24;
        std::memcpy(b.dstStart[0] + static_cast<ptrdiff_t>(y + k - r.top) * b.dstPitches[0] +
                        2 * static_cast<ptrdiff_t>(x - r.left),
                    &word, 4);
      }
    }
  }
  return true;
}

// Red-high words into three planes at unit step without orientation: luma row by row, each chroma
// sample once, from the last pixel of its cell inside the rectangle.
void R565ToYuvPlain(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(p.table)};
  auto rgb = [](const uint8_t* s, uint8_t* rr, uint8_t* gg, uint8_t* bl) {
    const uint32_t w = Load16(s);
    *rr = static_cast<uint8_t>((w >> 8) & 0xF8);
    *gg = static_cast<uint8_t>((w >> 3) & 0xFC);
    *bl = static_cast<uint8_t>((w & 0x1F) << 3);
  };
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcRow(0, y) + 2 * static_cast<ptrdiff_t>(r.left);
    uint8_t* d = b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0];
    for (int32_t x = r.left; x < r.right; ++x, s += 2) {
      uint8_t rr, gg, bl;
      rgb(s, &rr, &gg, &bl);
      d[x - r.left] = codec_tables::RgbToY(t, rr, gg, bl);
    }
  }
  const int32_t hf = static_cast<int32_t>(p.dstHf[1]), vf = static_cast<int32_t>(p.dstVf[1]);
  const int32_t c0 = r.left / hf, c1 = (r.right - 1) / hf + 1;
  const int32_t r0 = r.top / vf, r1 = (r.bottom - 1) / vf + 1;
  for (int32_t cr = r0; cr < r1; ++cr) {
    int32_t yd = cr * vf + vf - 1;
    if (yd > r.bottom - 1) yd = r.bottom - 1;
    const uint8_t* s = b.srcRow(0, yd);
    uint8_t* du = b.dstStart[1] + static_cast<ptrdiff_t>(cr - r0) * b.dstPitches[1];
    uint8_t* dv = b.dstStart[2] + static_cast<ptrdiff_t>(cr - r0) * b.dstPitches[2];
    for (int32_t cc = c0; cc < c1; ++cc) {
      int32_t xd = cc * hf + hf - 1;
      if (xd > r.right - 1) xd = r.right - 1;
      uint8_t rr, gg, bl;
      rgb(s + 2 * static_cast<ptrdiff_t>(xd), &rr, &gg, &bl);
      du[cc - c0] = codec_tables::RgbToU(t, rr, gg, bl);
      dv[cc - c0] = codec_tables::RgbToV(t, rr, gg, bl);
    }
  }
}

#ifdef CODEC_16_X86

// R565ToYuvPlain with eight luma samples and eight chroma samples at a time.
__attribute__((target("avx2"))) void R565ToYuvPlainAvx2(const Band& b, const LinearRgbYuv& lines) {
  // A copy of its own, which the stores (bytes, which may alias anything) cannot touch: the
  // coefficients stay in registers.
  const LinearRgbYuv l = lines;
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(p.table)};
  auto scalarY = [&](const uint8_t* s) {
    const uint32_t w = Load16(s);
    return codec_tables::RgbToY(t, static_cast<uint8_t>((w >> 8) & 0xF8),
                                static_cast<uint8_t>((w >> 3) & 0xFC), static_cast<uint8_t>((w & 0x1F) << 3));
  };
  const int32_t hf = static_cast<int32_t>(p.dstHf[1]), vf = static_cast<int32_t>(p.dstVf[1]);
  if (hf == 1 && vf == 1) {
    // Full chroma: each pixel's three samples from one read of its word.
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint8_t* s = b.srcRow(0, y) + 2 * static_cast<ptrdiff_t>(r.left);
      uint8_t* d = b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0];
      uint8_t* du = b.dstStart[1] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[1];
      uint8_t* dv = b.dstStart[2] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[2];
      const int32_t w = r.right - r.left;
      int32_t i = 0;
      for (; i + 8 <= w; i += 8) {
        const __m256i px =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i)));
        __m256i rr, gg, bb;
        Split565(px, &rr, &gg, &bb);
        Store8Bytes(Sum3(l, 0, 1, 2, rr, gg, bb), d + i);
        Store8Bytes(Sum3(l, 3, 4, 5, rr, gg, bb), du + i);
        Store8Bytes(Sum3(l, 5, 6, 7, rr, gg, bb), dv + i);
      }
      for (; i < w; ++i) {
        const uint32_t word = Load16(s + 2 * i);
        const uint8_t rr = static_cast<uint8_t>((word >> 8) & 0xF8),
                      gg = static_cast<uint8_t>((word >> 3) & 0xFC),
                      bl = static_cast<uint8_t>((word & 0x1F) << 3);
        d[i] = codec_tables::RgbToY(t, rr, gg, bl);
        du[i] = codec_tables::RgbToU(t, rr, gg, bl);
        dv[i] = codec_tables::RgbToV(t, rr, gg, bl);
      }
    }
    return;
  }
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcRow(0, y) + 2 * static_cast<ptrdiff_t>(r.left);
    uint8_t* d = b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0];
    const int32_t w = r.right - r.left;
    int32_t i = 0;
    for (; i + 8 <= w; i += 8) {
      const __m256i px = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i)));
      __m256i rr, gg, bb;
      Split565(px, &rr, &gg, &bb);
      Store8Bytes(Sum3(l, 0, 1, 2, rr, gg, bb), d + i);
    }
    for (; i < w; ++i) d[i] = scalarY(s + 2 * i);
  }
  const int32_t c0 = r.left / hf, c1 = (r.right - 1) / hf + 1;
  const int32_t r0 = r.top / vf, r1 = (r.bottom - 1) / vf + 1;
  for (int32_t cr = r0; cr < r1; ++cr) {
    int32_t yd = cr * vf + vf - 1;
    if (yd > r.bottom - 1) yd = r.bottom - 1;
    const uint8_t* s = b.srcRow(0, yd);
    uint8_t* du = b.dstStart[1] + static_cast<ptrdiff_t>(cr - r0) * b.dstPitches[1];
    uint8_t* dv = b.dstStart[2] + static_cast<ptrdiff_t>(cr - r0) * b.dstPitches[2];
    int32_t cc = c0;
    // Eight cells whose last pixel lies inside the rectangle.
    for (; cc + 8 <= c1 && (cc + 7) * hf + hf - 1 <= r.right - 1; cc += 8) {
      __m256i px;
      const uint8_t* at = s + 2 * static_cast<ptrdiff_t>(cc * hf + hf - 1);
      if (hf == 2) {
        // Words 2k + 1 of sixteen: the high halves of eight 32-bit pairs.
        px = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 2)), 16);
      } else {
        px = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
      }
      __m256i rr, gg, bb;
      Split565(px, &rr, &gg, &bb);
      Store8Bytes(Sum3(l, 3, 4, 5, rr, gg, bb), du + (cc - c0));  // U: red, green, blue-shared
      Store8Bytes(Sum3(l, 5, 6, 7, rr, gg, bb), dv + (cc - c0));  // V: shared-red, green, blue
    }
    for (; cc < c1; ++cc) {
      int32_t xd = cc * hf + hf - 1;
      if (xd > r.right - 1) xd = r.right - 1;
      const uint32_t w = Load16(s + 2 * static_cast<ptrdiff_t>(xd));
      const uint8_t rr = static_cast<uint8_t>((w >> 8) & 0xF8), gg = static_cast<uint8_t>((w >> 3) & 0xFC),
                    bl = static_cast<uint8_t>((w & 0x1F) << 3);
      du[cc - c0] = codec_tables::RgbToU(t, rr, gg, bl);
      dv[cc - c0] = codec_tables::RgbToV(t, rr, gg, bl);
    }
  }
}

// Pairs of 5-6-5 words (red-high, or blue-high with `blueHigh`) into Y0 U Y1 V words, eight pairs
// at a time: U of the left pixel (`uLeft`) or of the right one, V of the right one. Returns how
// many pairs it converted (a multiple of eight); the caller does the rest.
__attribute__((target("avx2"))) int32_t Rgb565ToYuyvAvx2(const LinearRgbYuv& lines, const uint8_t* s,
                                                         uint8_t* d, int32_t pairs, bool uLeft,
                                                         bool blueHigh) {
  const LinearRgbYuv l = lines;  // as in R565ToYuvPlainAvx2
  int32_t i = 0;
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  for (; i + 8 <= pairs; i += 8) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * static_cast<ptrdiff_t>(i)));
    __m256i lr, lg, lb, rr, rg, rb;
    Split565(_mm256_and_si256(w, low), &lr, &lg, &lb);
    Split565(_mm256_srli_epi32(w, 16), &rr, &rg, &rb);
    if (blueHigh) {
      std::swap(lr, lb);
      std::swap(rr, rb);
    }
    const __m256i y0 = Sum3(l, 0, 1, 2, lr, lg, lb), y1 = Sum3(l, 0, 1, 2, rr, rg, rb);
    const __m256i u = uLeft ? Sum3(l, 3, 4, 5, lr, lg, lb) : Sum3(l, 3, 4, 5, rr, rg, rb);
    const __m256i v = Sum3(l, 5, 6, 7, rr, rg, rb);
    const __m256i out = _mm256_or_si256(_mm256_or_si256(y0, _mm256_slli_epi32(u, 8)),
                                        _mm256_or_si256(_mm256_slli_epi32(y1, 16), _mm256_slli_epi32(v, 24)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * static_cast<ptrdiff_t>(i)), out);
  }
  return i;
}

#endif

// Whole pairs of one row into Y0 U Y1 V with the vector form where it applies; how many pairs
// it converted (0 without it).
int32_t Rgb565ToYuyvVector(const CodecConvertPlan& p, const uint8_t* s, uint8_t* d, int32_t pairs,
                           bool uLeft) {
#ifdef CODEC_16_X86
  if (Vector() && pairs >= 8) {
    const LinearRgbYuv l(reinterpret_cast<const int32_t*>(p.table));
    if (l.ok) return Rgb565ToYuyvAvx2(l, s, d, pairs, uLeft, p.srcShift[2] == 11);
  }
#else
  (void)p;
  (void)s;
  (void)d;
  (void)pairs;
  (void)uLeft;
#endif
  return 0;
}

template <uint32_t kFix>
bool R565ToYuvRows(const Band& b) {
  if (!Fixes(kFix, b.plan)) return false;
#ifdef CODEC_16_X86
  if (Vector()) {
    const LinearRgbYuv l(reinterpret_cast<const int32_t*>(b.plan.table));
    if (l.ok) {
      R565ToYuvPlainAvx2(b, l);
      return true;
    }
  }
#endif
  R565ToYuvPlain(b);
  return true;
}

// Channels of a 5-6-5 word on the 8-bit scale by the source's channel shifts (red, green, blue).
struct Rgb8 {
  uint8_t r, g, b;
};
inline Rgb8 Channels(uint32_t w, const uint32_t shift[3]) {
  return {static_cast<uint8_t>(Field(w, shift[0], 5)), static_cast<uint8_t>(Field(w, shift[1], 6)),
          static_cast<uint8_t>(Field(w, shift[2], 5))};
}

// Which of a band's indexes along one axis make the last write to their target byte offset: the
// pixel loops below write every pixel's chroma, so of the indexes sharing an offset (a subsampled
// plane's pair) the last one's value is the one that stays.
std::vector<uint8_t> LastWriters(const std::vector<ptrdiff_t>& offsets) {
  std::vector<std::pair<ptrdiff_t, size_t>> order(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) order[i] = {offsets[i], i};
  std::sort(order.begin(), order.end());
  std::vector<uint8_t> last(offsets.size(), 0);
  for (size_t k = 0; k < order.size(); ++k)
    if (k + 1 == order.size() || order[k + 1].first != order[k].first) last[order[k].second] = 1;
  return last;
}

#ifdef CODEC_16_X86
bool R565ToYuvSmoothVector(const Band& b);
#endif

// 5-6-5 into three planes, one un-rotated pixel at a time, unit or bilinear: the byte offsets of
// every column in the three target planes are worked out once for the band.
template <bool kSmooth, uint32_t kFix>
bool R565ToYuvOwnPixels(const Band& b) {
  if (!Fixes(kFix, b.plan)) return false;
#ifdef CODEC_16_X86
  if (kSmooth && R565ToYuvSmoothVector(b)) return true;
#endif
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(p.table)};
  TargetAxes ax[3];
  std::vector<ptrdiff_t> xo[3];
  for (int k = 0; k < 3; ++k) {
    ax[k] = MakeTargetAxes(p, k, r, b.dstPitches);
    xo[k].resize(static_cast<size_t>(r.right - r.left));
    for (int32_t x = r.left; x < r.right; ++x) xo[k][static_cast<size_t>(x - r.left)] = ax[k].x.Offset(x);
  }
  const std::vector<SrcColumn> cols = BandColumns(p, r, 2, ChromaAt::None);
  const uint32_t* ss = p.srcShift;
  RowSampler rows(p, r.top);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    rows.Next();
    const RowPair rp = rows.Plane(1);
    const uint8_t* s0 = b.srcRow(0, rp.r0);
    const uint8_t* s1 = b.srcRow(0, rp.r1);
    uint8_t* d[3];
    for (int k = 0; k < 3; ++k) d[k] = b.dstStart[k] + ax[k].y.Offset(y);
    for (size_t i = 0; i < cols.size(); ++i) {
      const SrcColumn& c = cols[i];
      Rgb8 v = Channels(Load16(s0 + c.c0), ss);
      if (kSmooth) {
        const Rgb8 bq = Channels(Load16(s0 + c.c1), ss), cq = Channels(Load16(s1 + c.c0), ss),
                   dq = Channels(Load16(s1 + c.c1), ss);
        v = {static_cast<uint8_t>(Bilinear(v.r, bq.r, cq.r, dq.r, c.w, rp.w)),
             static_cast<uint8_t>(Bilinear(v.g, bq.g, cq.g, dq.g, c.w, rp.w)),
             static_cast<uint8_t>(Bilinear(v.b, bq.b, cq.b, dq.b, c.w, rp.w))};
      }
      d[0][xo[0][i]] = codec_tables::RgbToY(t, v.r, v.g, v.b);
      d[1][xo[1][i]] = codec_tables::RgbToU(t, v.r, v.g, v.b);
      d[2][xo[2][i]] = codec_tables::RgbToV(t, v.r, v.g, v.b);
    }
  }
  return true;
}

#ifdef CODEC_16_X86

// R565ToYuvOwnPixels<true> eight target pixels at a time: each target row's channels
// interpolated in lanes into rows of Y, U and V bytes, then put at their target offsets. U and V
// are formed only on the rows and columns whose write to a byte is the last one (what stays of the
// pixel loop's writes). Columns whose two samples are not neighbours (the edges) go one by one.
// False, with nothing written, where the tables are not straight lines or the words not red-high.
__attribute__((target("avx2"))) bool R565ToYuvSmoothAvx2(const Band& b, const LinearRgbYuv& lines) {
  // A copy of its own, which the stores (bytes, which may alias anything) cannot touch: the
  // coefficients stay in registers.
  const LinearRgbYuv l = lines;
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(p.table)};
  TargetAxes ax[3];
  std::vector<ptrdiff_t> xo[3], yo[3];
  std::vector<uint8_t> lastX[3], lastY[3];
  for (int k = 0; k < 3; ++k) {
    ax[k] = MakeTargetAxes(p, k, r, b.dstPitches);
    xo[k].resize(static_cast<size_t>(r.right - r.left));
    for (int32_t x = r.left; x < r.right; ++x) xo[k][static_cast<size_t>(x - r.left)] = ax[k].x.Offset(x);
    yo[k].resize(static_cast<size_t>(r.bottom - r.top));
    for (int32_t y = r.top; y < r.bottom; ++y) yo[k][static_cast<size_t>(y - r.top)] = ax[k].y.Offset(y);
    lastX[k] = LastWriters(xo[k]);
    lastY[k] = LastWriters(yo[k]);
  }
  // Luma has a byte of its own for every pixel.
  for (const std::vector<uint8_t>* v : {&lastX[0], &lastY[0]})
    if (std::find(v->begin(), v->end(), 0) != v->end()) return false;
  const std::vector<SrcColumn> cols = BandColumns(p, r, 2, ChromaAt::None);
  const size_t n = cols.size();
  const ColumnLanes lanes = MakeColumnLanes(cols, 2);
  const std::vector<int32_t>&at = lanes.at, &wx = lanes.wx;
  const std::vector<uint8_t>& pairs = lanes.pairs;
  // The chroma columns that are written, as (column, byte offset) for U and V.
  std::vector<std::pair<size_t, ptrdiff_t>> putU, putV;
  for (size_t i = 0; i < n; ++i) {
    if (lastX[1][i]) putU.push_back({i, xo[1][i]});
    if (lastX[2][i]) putV.push_back({i, xo[2][i]});
  }
  bool yRun = true;  // luma offsets one byte apart: the row goes out whole
  for (size_t i = 1; i < n; ++i) yRun = yRun && xo[0][i] == xo[0][0] + static_cast<ptrdiff_t>(i);
  std::vector<uint8_t> ys(n), us(n), vs(n);
  const uint32_t* ss = p.srcShift;
  RowSampler rows(p, r.top);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    rows.Next();
    const RowPair rp = rows.Plane(1);
    const uint8_t* s0 = b.srcRow(0, rp.r0);
    const uint8_t* s1 = b.srcRow(0, rp.r1);
    const size_t yi = static_cast<size_t>(y - r.top);
    const bool chroma = lastY[1][yi] || lastY[2][yi];
    const __m256i wy = _mm256_set1_epi32(rp.w);
    // A column whose samples are not neighbours, or one left over: as the pixel loop forms it.
    auto one = [&](size_t j) {
      const SrcColumn& c = cols[j];
      const Rgb8 a = Channels(Load16(s0 + c.c0), ss), bq = Channels(Load16(s0 + c.c1), ss),
                 cq = Channels(Load16(s1 + c.c0), ss), dq = Channels(Load16(s1 + c.c1), ss);
      const uint8_t rr = static_cast<uint8_t>(Bilinear(a.r, bq.r, cq.r, dq.r, c.w, rp.w)),
                    gg = static_cast<uint8_t>(Bilinear(a.g, bq.g, cq.g, dq.g, c.w, rp.w)),
                    bb = static_cast<uint8_t>(Bilinear(a.b, bq.b, cq.b, dq.b, c.w, rp.w));
      ys[j] = codec_tables::RgbToY(t, rr, gg, bb);
      us[j] = codec_tables::RgbToU(t, rr, gg, bb);
      vs[j] = codec_tables::RgbToV(t, rr, gg, bb);
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      if (!pairs[i / 8]) {
        for (size_t j = i; j < i + 8; ++j) one(j);
        continue;
      }
      const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at.data() + i));
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wx.data() + i));
      const __m256i g0 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s0), idx, 1);
      const __m256i g1 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s1), idx, 1);
      __m256i rr, gg, bl;
      Blend565Pairs(g0, g1, w, wy, &rr, &gg, &bl);
      Store8Bytes(Sum3(l, 0, 1, 2, rr, gg, bl), ys.data() + i);
      if (chroma) {
        Store8Bytes(Sum3(l, 3, 4, 5, rr, gg, bl), us.data() + i);
        Store8Bytes(Sum3(l, 5, 6, 7, rr, gg, bl), vs.data() + i);
      }
    }
    for (; i < n; ++i) one(i);
    uint8_t* d0 = b.dstStart[0] + yo[0][yi];
    if (yRun) {
      std::memcpy(d0 + xo[0][0], ys.data(), n);
    } else {
      for (size_t j = 0; j < n; ++j) d0[xo[0][j]] = ys[j];
    }
    if (lastY[1][yi]) {
      uint8_t* d1 = b.dstStart[1] + yo[1][yi];
      for (const auto& [j, o] : putU) d1[o] = us[j];
    }
    if (lastY[2][yi]) {
      uint8_t* d2 = b.dstStart[2] + yo[2][yi];
      for (const auto& [j, o] : putV) d2[o] = vs[j];
    }
  }
  return true;
}

bool R565ToYuvSmoothVector(const Band& b) {
  const uint32_t* ss = b.plan.srcShift;
  if (!Vector() || ss[0] != 11 || ss[1] != 5 || ss[2] != 0) return false;
  const LinearRgbYuv l(reinterpret_cast<const int32_t*>(b.plan.table));
  return l.ok && R565ToYuvSmoothAvx2(b, l);
}

#endif

// Red-high words into three-plane 4:2:0 at unit step without orientation, in square blocks of
// kSize (2: Y as 16-bit stores of two samples; 4: Y as 32-bit stores of four samples, U and V as
// 16-bit stores of two), U and V of each 2 x 2 cell from its bottom-right pixel. The rectangle's
// edges are multiples of kSize (classes 2 and 3); false, with nothing written, otherwise.
template <int kSize>
bool R565ToYuvOwnBlocks(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  if (((r.left | r.top | r.right | r.bottom) & (kSize - 1)) != 0) return false;
  const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(p.table)};
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const uint32_t* ss = p.srcShift;
  for (int32_t y = r.top; y < r.bottom; y += kSize) {
    const uint8_t* s[kSize];
    uint8_t* dY[kSize];
    for (int k = 0; k < kSize; ++k) {
      s[k] = b.srcRow(0, y + k + dy);
      dY[k] = b.dstStart[0] + static_cast<ptrdiff_t>(y + k - r.top) * b.dstPitches[0];
    }
    uint8_t* dU[kSize / 2];
    uint8_t* dV[kSize / 2];
    for (int k = 0; k < kSize / 2; ++k) {
      dU[k] = b.dstStart[1] + static_cast<ptrdiff_t>((y - r.top) / 2 + k) * b.dstPitches[1];
      dV[k] = b.dstStart[2] + static_cast<ptrdiff_t>((y - r.top) / 2 + k) * b.dstPitches[2];
    }
    for (int32_t x = r.left; x < r.right; x += kSize) {
      const ptrdiff_t sx = 2 * static_cast<ptrdiff_t>(x + dx);
      uint8_t ys[kSize][kSize];
      // Every entry is written below; g++ cannot tell under -fsanitize=thread.
      uint8_t us[kSize / 2][kSize / 2]{}, vs[kSize / 2][kSize / 2]{};
      for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i) {
          const Rgb8 v = Channels(Load16(s[j] + sx + 2 * i), ss);
          ys[j][i] = codec_tables::RgbToY(t, v.r, v.g, v.b);
          if ((i & 1) && (j & 1)) {
            us[j / 2][i / 2] = codec_tables::RgbToU(t, v.r, v.g, v.b);
            vs[j / 2][i / 2] = codec_tables::RgbToV(t, v.r, v.g, v.b);
          }
        }
      const ptrdiff_t ox = x - r.left, oc = (x - r.left) / 2;
      for (int j = 0; j < kSize; ++j) std::memcpy(dY[j] + ox, ys[j], kSize);
      for (int j = 0; j < kSize / 2; ++j) {
        std::memcpy(dU[j] + oc, us[j], kSize / 2);
        std::memcpy(dV[j] + oc, vs[j], kSize / 2);
      }
    }
  }
  return true;
}

// 5-6-5 words (either order, by the source shifts) into Y0 U Y1 V at unit step without
// orientation: each whole pair as one 32-bit word, Y(left) | U(right) << 8 | Y(right) << 16 |
// V(right) << 24; a pixel alone in its pair at either end writes its own Y, U and V.
template <uint32_t kFix>
bool Rgb565ToYuyvOwnPairs(const Band& b) {
  if (!Fixes(kFix, b.plan)) return false;
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(p.table)};
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const uint32_t* ss = p.srcShift;
  const int32_t pairLeft = r.left >> 1;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcRow(0, y + dy) + 2 * static_cast<ptrdiff_t>(dx);
    uint8_t* d[3];
    for (int k = 0; k < 3; ++k) d[k] = b.dstStart[k] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[k];
    auto single = [&](int32_t x) {
      const Rgb8 v = Channels(Load16(s + 2 * static_cast<ptrdiff_t>(x)), ss);
      const ptrdiff_t c = 4 * static_cast<ptrdiff_t>((x >> 1) - pairLeft);
      d[0][2 * static_cast<ptrdiff_t>(x - r.left)] = codec_tables::RgbToY(t, v.r, v.g, v.b);
      d[1][c] = codec_tables::RgbToU(t, v.r, v.g, v.b);
      d[2][c] = codec_tables::RgbToV(t, v.r, v.g, v.b);
    };
    int32_t x = r.left;
    if (x & 1) single(x++);
    x += 2 * Rgb565ToYuyvVector(p, s + 2 * static_cast<ptrdiff_t>(x),
                                d[0] + 2 * static_cast<ptrdiff_t>(x - r.left), (r.right - x) / 2, false);
    for (; x + 1 < r.right; x += 2) {
      const Rgb8 a = Channels(Load16(s + 2 * static_cast<ptrdiff_t>(x)), ss);
      const Rgb8 c = Channels(Load16(s + 2 * static_cast<ptrdiff_t>(x) + 2), ss);
      const uint32_t word = static_cast<uint32_t>(codec_tables::RgbToY(t, a.r, a.g, a.b)) |
                            static_cast<uint32_t>(codec_tables::RgbToU(t, c.r, c.g, c.b)) << 8 |
                            static_cast<uint32_t>(codec_tables::RgbToY(t, c.r, c.g, c.b)) << 16 |
                            static_cast<uint32_t>(codec_tables::RgbToV(t, c.r, c.g, c.b)) << 24;
      std::memcpy(d[0] + 2 * static_cast<ptrdiff_t>(x - r.left), &word, 4);
    }
    if (x < r.right) single(x);
  }
  return true;
}

}  // namespace

constexpr uint32_t kQuad = fix::kClass3 | fix::kUnturned, kBlock = fix::kClass2 | fix::kUnturned;

bool RunToYuv(Member m, const Band& b) {
  const bool plain = Plain(b.plan);
  switch (m) {
    case Member::R565ToYuvCopyQuad:
      if (plain && Vector()) return false;
      return R565ToYuvOwnBlocks<4>(b);
    case Member::R565ToYuvCopyBlock:
      if (plain && Vector()) return false;
      return R565ToYuvOwnBlocks<2>(b);
    case Member::R565ToYuvCopy:
      if (plain) return false;
      return R565ToYuvOwnPixels<false, 0>(b);
    case Member::R565ToYuvSmooth:
      return R565ToYuvOwnPixels<true, 0>(b);
    case Member::B565ToYuyvCopyQuad:
      return Rgb565ToYuyvQuads<fix::kBlueHighSource>(b);
    case Member::R565ToYuyvCopyQuad:
      return Rgb565ToYuyvQuads<fix::kRedHighSource>(b);
    case Member::B565ToYuyvCopy:
      return Rgb565ToYuyvOwnPairs<fix::kBlueHighSource>(b);
    case Member::R565ToYuyvCopy:
      return Rgb565ToYuyvOwnPairs<fix::kRedHighSource>(b);
    default:
      return false;
  }
}

// The whole rows without orientation, else one un-rotated pixel at a time.
bool FallbackToYuv(Member m, const Band& b) {
  const bool plain = Plain(b.plan);
  switch (m) {
    case Member::R565ToYuvCopyQuad:
      return plain ? R565ToYuvRows<kQuad>(b) : R565ToYuvOwnPixels<false, kQuad>(b);
    case Member::R565ToYuvCopyBlock:
      return plain ? R565ToYuvRows<kBlock>(b) : R565ToYuvOwnPixels<false, kBlock>(b);
    case Member::R565ToYuvCopy:
      return plain ? R565ToYuvRows<0>(b) : R565ToYuvOwnPixels<false, 0>(b);
    default:
      return false;
  }
}

}  // namespace codec_group16
