// The 24-bit kernel group: fast paths for planar YUV to 24-bit RGB, 24-bit resampling and
// reorientation, 24-bit RGB to planar YUV and 32-bit to 24-bit. Every member gives the pixels
// the generic kernel gives; selection settles byte order, sampling and orientation once a band.

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "codec/convert/ConvertLanes.h"
#include "codec/convert/ConvertPlan.h"
#include "codec/convert/ConvertRows.h"
#include "codec/convert/ConvertSampling.h"
#include "codec/convert/ConvertYuvRow.h"
#include "codec/convert/ConverterTables.h"

namespace {

using namespace codec_sampling;

enum class Member {
  None,
  YuvToRgb24Copy,
  YuvToRgb24Smooth,
  YuvToRgb24Nearest,
  YuvToBgr24Copy,
  YuvToBgr24Smooth,
  YuvToBgr24Nearest,
  Rgb24Copy,
  Rgb24Smooth,
  Rgb24Nearest,
  Rgb24Quads,
  Rgb24QuadsPlain,
  Rgb24QuadsFlipped,
  Rgb24QuadsTransposed,
  Rgb24SwapQuads,
  Bgr24ToYuvCopy,
  Bgr24ToYuv420Quads,
  Bgr24ToYuvSmooth,
  Bgrx32ToBgr24Copy,
};

const char* Name(Member m) {
  switch (m) {
    case Member::YuvToRgb24Copy:
      return "YuvToRgb24Copy";
    case Member::YuvToRgb24Smooth:
      return "YuvToRgb24Smooth";
    case Member::YuvToRgb24Nearest:
      return "YuvToRgb24Nearest";
    case Member::YuvToBgr24Copy:
      return "YuvToBgr24Copy";
    case Member::YuvToBgr24Smooth:
      return "YuvToBgr24Smooth";
    case Member::YuvToBgr24Nearest:
      return "YuvToBgr24Nearest";
    case Member::Rgb24Copy:
      return "Rgb24Copy";
    case Member::Rgb24Smooth:
      return "Rgb24Smooth";
    case Member::Rgb24Nearest:
      return "Rgb24Nearest";
    case Member::Rgb24Quads:
      return "Rgb24Quads";
    case Member::Rgb24QuadsPlain:
      return "Rgb24QuadsPlain";
    case Member::Rgb24QuadsFlipped:
      return "Rgb24QuadsFlipped";
    case Member::Rgb24QuadsTransposed:
      return "Rgb24QuadsTransposed";
    case Member::Rgb24SwapQuads:
      return "Rgb24SwapQuads";
    case Member::Bgr24ToYuvCopy:
      return "Bgr24ToYuvCopy";
    case Member::Bgr24ToYuv420Quads:
      return "Bgr24ToYuv420Quads";
    case Member::Bgr24ToYuvSmooth:
      return "Bgr24ToYuvSmooth";
    case Member::Bgrx32ToBgr24Copy:
      return "Bgrx32ToBgr24Copy";
    default:
      return nullptr;
  }
}

bool Depth888(const uint32_t d[3]) {
  return d[0] == 8 && d[1] == 8 && d[2] == 8;
}
bool ShiftsRgb(const uint32_t s[3]) {
  return s[0] == 0 && s[1] == 8 && s[2] == 16;
}
bool ShiftsBgr(const uint32_t s[3]) {
  return s[0] == 16 && s[1] == 8 && s[2] == 0;
}
bool Planar8(uint32_t l) {
  return l >= kLayoutPlanar420 && l <= kLayoutPlanar444;
}
// Two-plane 4:2:0 with interleaved chroma pairs (either order): read and written like planar
// 4:2:0 whose chroma samples lie two bytes apart.
bool TwoPlane420(uint32_t l) {
  return l == kLayoutNv420VFirst || l == kLayoutNv420UFirst;
}

// Packed 24-bit RGB image with 8-bit channels (palettes excluded).
bool Rgb24(const CodecPlaneLayout& l, const CodecFormatDesc& d, const uint32_t depth[3]) {
  return l.layout == kLayoutRgb && !d.isPalette && l.bits == 24 && Depth888(depth);
}

Member Select(const CodecConvertPlan& p) {
  const CodecPlaneLayout& sl = p.srcLayout;
  const CodecPlaneLayout& dl = p.dstLayout;
  if (sl.bits != 24 && dl.bits != 24) return Member::None;
  const bool unit = p.unitStep != 0;
  const bool smooth = p.interpolate[0] != 0;
  const bool srcRgb24 = Rgb24(sl, p.srcDesc, p.srcDepth);
  const bool dstRgb24 = Rgb24(dl, p.dstDesc, p.dstDepth);

  if (p.kind == 1 && (Planar8(sl.layout) || TwoPlane420(sl.layout)) && dstRgb24) {
    if (ShiftsRgb(p.dstShift))
      return unit ? Member::YuvToRgb24Copy : (smooth ? Member::YuvToRgb24Smooth : Member::YuvToRgb24Nearest);
    if (ShiftsBgr(p.dstShift))
      return unit ? Member::YuvToBgr24Copy : (smooth ? Member::YuvToBgr24Smooth : Member::YuvToBgr24Nearest);
    return Member::None;
  }
  if (p.kind == 2 && srcRgb24 && dstRgb24) {
    const bool rgbS = ShiftsRgb(p.srcShift), rgbD = ShiftsRgb(p.dstShift);
    if (rgbS || rgbD) {
      if (!rgbS) return Member::None;
      if (rgbD) {
        if (unit || smooth) return Member::None;
        return p.alignment == 3 ? Member::Rgb24Quads : Member::Rgb24Nearest;
      }
      if (ShiftsBgr(p.dstShift) && !smooth && !unit && p.alignment == 3) return Member::Rgb24SwapQuads;
      return Member::None;
    }
    if (!ShiftsBgr(p.srcShift) || !ShiftsBgr(p.dstShift)) return Member::None;
    if (unit) return Member::Rgb24Copy;
    if (smooth) return p.alignment == 2 ? Member::None : Member::Rgb24Smooth;
    if (p.alignment == 3) {
      if (!p.transpose && !p.mirrorX && !p.mirrorY) return Member::Rgb24QuadsPlain;
      if (p.transpose && !p.mirrorX) return Member::Rgb24QuadsTransposed;
      if (!p.transpose && p.mirrorY && !p.mirrorX) return Member::Rgb24QuadsFlipped;
      return Member::Rgb24Quads;
    }
    return Member::Rgb24Nearest;
  }
  if ((Planar8(dl.layout) || TwoPlane420(dl.layout)) && srcRgb24) {
    if (!ShiftsBgr(p.srcShift)) return Member::None;
    if (unit) {
      // Two-plane targets interleave the block rows' chroma after the 4:2:0 row converter.
      if (TwoPlane420(dl.layout)) return Member::Bgr24ToYuvCopy;
      if (p.alignment == 3 && dl.layout == kLayoutPlanar420 && !p.transpose && !p.mirrorX && !p.mirrorY)
        return Member::Bgr24ToYuv420Quads;
      return Member::Bgr24ToYuvCopy;
    }
    return smooth ? Member::Bgr24ToYuvSmooth : Member::None;
  }
  if (p.kind == 2 && unit && sl.layout == kLayoutRgb && !p.srcDesc.isPalette && sl.bits == 32 &&
      Depth888(p.srcDepth) && ShiftsBgr(p.srcShift) && dstRgb24 && ShiftsBgr(p.dstShift))
    return Member::Bgrx32ToBgr24Copy;
  return Member::None;
}

// Band context shared by the members.
struct Band {
  const CodecRect& rect;
  const int32_t* dstPitches;
  const int32_t* srcPitches;
  uint8_t* const* dstStart;
  const uint8_t* const* srcBase;
  const CodecConvertPlan& plan;
  // Packed target: movement along an un-rotated row and from row to row.
  ptrdiff_t colStep() const { return plan.transpose ? dstPitches[0] : plan.dstLayout.step[0]; }
  ptrdiff_t rowStep() const { return plan.transpose ? plan.dstLayout.step[0] : dstPitches[0]; }
  const uint8_t* srcRow(int k, int32_t row) const {
    return srcBase[k] + static_cast<ptrdiff_t>(row) * srcPitches[k];
  }
};

inline void Store3(uint8_t* p, uint8_t a, uint8_t b, uint8_t c) {
  p[0] = a;
  p[1] = b;
  p[2] = c;
}

// ---- planar YUV to 24-bit ----

// out[i] = s[index[i]] for a scaled row's columns, planned once a band: each run of 16 indices
// whose bytes lie within four 16-byte windows (the last ending before `end`, the bytes readable
// from s) is read as those windows and a shuffle each; other runs byte by byte.
struct WidePicker {
  std::vector<int32_t> index;
  std::vector<int32_t> first;    // per run: its first window's first byte, or -1 to read byte by byte
  std::vector<uint8_t> windows;  // per run: how many windows
  std::vector<uint8_t> order;    // per run and window: 16 offsets into it, 0x80 for bytes of another
  bool wide = false;             // whether a run takes more than one window
};

constexpr int kPickerWindows = 4;

WidePicker MakeWidePicker(const int32_t* index, int32_t n, int32_t end) {
  WidePicker p;
  p.index.assign(index, index + (n > 0 ? n : 0));
  const size_t runs = p.index.size() / 16;
  p.first.assign(runs, -1);
  p.windows.assign(runs, 0);
  p.order.assign(16 * kPickerWindows * runs, 0x80);
  for (size_t g = 0; g < runs; ++g) {
    const int32_t* at = p.index.data() + 16 * g;
    const int32_t lo = *std::min_element(at, at + 16), hi = *std::max_element(at, at + 16);
    const int32_t k = (hi - lo) / 16 + 1;
    if (lo < 0 || k > kPickerWindows || lo + 16 * k > end) continue;
    p.first[g] = lo;
    p.windows[g] = static_cast<uint8_t>(k);
    p.wide = p.wide || k > 1;
    for (int i = 0; i < 16; ++i) {
      const int32_t o = at[i] - lo;
      p.order[16 * (kPickerWindows * g + static_cast<size_t>(o / 16)) + static_cast<size_t>(i)] =
          static_cast<uint8_t>(o % 16);
    }
  }
  return p;
}

// The bilinear blends of scaled rows in 16-bit lanes (see YuvTo24Rows), sixteen or 32 values a
// step where the processor has AVX2 and the vector forms are on; each gives the number of values
// it did from the first, the rest go plain.
#if defined(__x86_64__)
// Sixteen bytes of a source row by a picker's run g.
template <bool kWide>
__attribute__((target("avx2"))) inline __m128i PickRun(const WidePicker& p, size_t g, const uint8_t* s) {
  const int32_t lo = p.first[g];
  if (lo >= 0) {
    const uint8_t* w = s + lo;
    const uint8_t* o = p.order.data() + 16 * kPickerWindows * g;
    __m128i r = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(o)));
    if (kWide)
      for (int k = 1; k < p.windows[g]; ++k)
        r = _mm_or_si128(r, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16 * k)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 16 * k))));
    return r;
  }
  alignas(16) uint8_t q[16];
  for (size_t i = 0; i < 16; ++i) q[i] = s[p.index[16 * g + i]];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(q));
}

template <bool kWide>
__attribute__((target("avx2"))) size_t PickAvx2(const WidePicker& p, const uint8_t* s, uint8_t* out) {
  const size_t runs = p.first.size();
  for (size_t g = 0; g < runs; ++g)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g), PickRun<kWide>(p, g, s));
  return 16 * runs;
}

// h[i] = a + hi(w[i] * d) + (d & m[i]), d = b - a, a and b the bytes the two pickers take from
// the source row s: the horizontal blend, straight from the row.
template <bool kWide>
__attribute__((target("avx2"))) size_t PickBlendAvx2(const WidePicker& p0, const WidePicker& p1,
                                                     const uint8_t* s, const int16_t* w, const int16_t* m,
                                                     int16_t* h) {
  const size_t runs = std::min(p0.first.size(), p1.first.size());
  for (size_t g = 0; g < runs; ++g) {
    const __m256i va = _mm256_cvtepu8_epi16(PickRun<kWide>(p0, g, s));
    const __m256i d = _mm256_sub_epi16(_mm256_cvtepu8_epi16(PickRun<kWide>(p1, g, s)), va);
    const __m256i vw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 16 * g));
    const __m256i vm = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 16 * g));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(h + 16 * g),
        _mm256_add_epi16(_mm256_add_epi16(va, _mm256_mulhi_epi16(vw, d)), _mm256_and_si256(d, vm)));
  }
  return 16 * runs;
}

// out[i] = low byte of top[i] + hi(w * d) + (d & m), d = bottom[i] - top[i]: the vertical blend.
__attribute__((target("avx2"))) size_t BlendRowsAvx2(const int16_t* top, const int16_t* bottom, int16_t w,
                                                     int16_t m, uint8_t* out, size_t n) {
  const __m256i vw = _mm256_set1_epi16(w), vm = _mm256_set1_epi16(m), low = _mm256_set1_epi16(0xFF);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i r[2];
    for (size_t k = 0; k < 2; ++k) {
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i + 16 * k));
      const __m256i d =
          _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i + 16 * k)), t);
      r[k] = _mm256_and_si256(
          _mm256_add_epi16(_mm256_add_epi16(t, _mm256_mulhi_epi16(vw, d)), _mm256_and_si256(d, vm)), low);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(r[0], r[1]), 0xD8));
  }
  return i;
}
#endif

size_t PickBlendVector(const WidePicker& p0, const WidePicker& p1, const uint8_t* s, const int16_t* w,
                       const int16_t* m, int16_t* h) {
#if defined(__x86_64__)
  if (codec_rows::VectorActive())
    return p0.wide || p1.wide ? PickBlendAvx2<true>(p0, p1, s, w, m, h)
                              : PickBlendAvx2<false>(p0, p1, s, w, m, h);
#endif
  (void)p0, (void)p1, (void)s, (void)w, (void)m, (void)h;
  return 0;
}

void Pick(const WidePicker& p, const uint8_t* s, uint8_t* out) {
  size_t i = 0;
#if defined(__x86_64__)
  if (codec_rows::VectorActive()) i = p.wide ? PickAvx2<true>(p, s, out) : PickAvx2<false>(p, s, out);
#endif
  for (; i < p.index.size(); ++i) out[i] = s[p.index[i]];
}

size_t BlendRowsVector(const int16_t* top, const int16_t* bottom, int16_t w, int16_t m, uint8_t* out,
                       size_t n) {
#if defined(__x86_64__)
  if (codec_rows::VectorActive()) return BlendRowsAvx2(top, bottom, w, m, out, n);
#endif
  (void)top, (void)bottom, (void)w, (void)m, (void)out, (void)n;
  return 0;
}

// Scaled rows running forward in the target: each row's luma (bilinear or nearest) and its chroma
// at every pixel are gathered into rows first, then the row converter forms the pixels. Column
// positions are worked out once a band; a source row's horizontal blend and a chroma row's gather
// are kept while the next target row uses them again.
template <bool kRgbOrder, bool kSmooth>
void YuvTo24Rows(const Band& b, const codec_tables::YuvRgbView& t, uint32_t shx, uint32_t shy,
                 ptrdiff_t cst) {
  const CodecConvertPlan& p = b.plan;
  const size_t n = static_cast<size_t>(b.rect.right - b.rect.left);
  std::vector<int32_t> c0(n), c1(n), w(n), cc(n);
  ColumnSampler cols(p, b.rect.left);
  for (size_t i = 0; i < n; ++i) {
    const ColumnPair c = cols.Next(b.rect.left + static_cast<int32_t>(i));
    c0[i] = c.c0;
    c1[i] = c.c1;
    w[i] = c.w;
    cc[i] =
        static_cast<int32_t>((static_cast<uint32_t>(kSmooth ? Nearer(c.c0, c.c1, c.w) : c.c0) >> shx) * cst);
  }
  std::vector<uint8_t> luma(n), u(n), v(n);
  std::vector<int16_t> lanes(5 * n + 80);  // the chroma row's terms, laid out once for its rows
  // The gathers by column, planned once: the source rows' bytes to the last column of the clip.
  const int32_t ni = static_cast<int32_t>(n);
  const int32_t lastChroma = static_cast<int32_t>(static_cast<uint32_t>(p.clip.right - 1) >> shx);
  const WidePicker pick0 = MakeWidePicker(c0.data(), ni, p.clip.right);
  const WidePicker pick1 = MakeWidePicker(c1.data(), kSmooth ? ni : 0, p.clip.right);
  const WidePicker pickC = MakeWidePicker(cc.data(), ni, static_cast<int32_t>(lastChroma * cst + 1));
  // Horizontal blends of two source rows (kSmooth), by source row.
  // The blends in 16-bit lanes: ((a << 16) + w * d) >> 16 is a plus the high half of w * d, which
  // for a weight of 0x8000 or more (negative as a signed half) is the signed high product plus d.
  std::vector<int16_t> ws(kSmooth ? n : 0), wm(kSmooth ? n : 0);
  for (size_t i = 0; i < ws.size(); ++i) {
    ws[i] = static_cast<int16_t>(static_cast<uint16_t>(w[i]));
    wm[i] = static_cast<int16_t>(w[i] >= 0x8000 ? -1 : 0);
  }
  std::vector<int16_t> blend[2] = {std::vector<int16_t>(kSmooth ? n : 0),
                                   std::vector<int16_t>(kSmooth ? n : 0)};
  int32_t blendRow[2] = {-1, -1};
  // The blend of a source row, made in the slot that does not hold `keep` unless it is there.
  auto blended = [&](int32_t row, int32_t keep) -> const int16_t* {
    for (int k = 0; k < 2; ++k)
      if (blendRow[k] == row) return blend[k].data();
    const int k = blendRow[0] == keep ? 1 : 0;
    const uint8_t* s = b.srcRow(0, row);
    int16_t* h = blend[k].data();
    for (size_t i = PickBlendVector(pick0, pick1, s, ws.data(), wm.data(), h); i < n; ++i) {
      const uint8_t ga = s[pick0.index[i]], gb = s[pick1.index[i]];
      const int16_t d = static_cast<int16_t>(gb - ga);
      h[i] = static_cast<int16_t>(ga + static_cast<int16_t>((static_cast<int32_t>(ws[i]) * d) >> 16) +
                                  (d & wm[i]));
    }
    blendRow[k] = row;
    return h;
  };
  int32_t chromaRow = -1;
  RowSampler rows(p, b.rect.top);
  uint8_t* rowPtr = b.dstStart[0];
  const ptrdiff_t rs = b.rowStep();
  for (int32_t y = b.rect.top; y < b.rect.bottom; ++y, rowPtr += rs) {
    rows.Next();
    const RowPair r = rows.Plane(1);
    const int32_t cr =
        static_cast<int32_t>(static_cast<uint32_t>(kSmooth ? Nearer(r.r0, r.r1, r.w) : r.r0) >> shy);
    if (cr != chromaRow) {
      chromaRow = cr;
      const uint8_t* lu = b.srcRow(1, cr);
      const uint8_t* lv = b.srcRow(2, cr);
      Pick(pickC, lu, u.data());
      Pick(pickC, lv, v.data());
      codec_yuvrow::kChromaLanes(u.data(), v.data(), static_cast<int32_t>(n), t, lanes.data());
    }
    if (kSmooth) {
      const int16_t* top = blended(r.r0, r.r1);
      const int16_t* bottom = r.r1 != r.r0 ? blended(r.r1, r.r0) : top;
      const int16_t wy = static_cast<int16_t>(static_cast<uint16_t>(r.w));
      const int16_t wyMask = static_cast<int16_t>(r.w >= 0x8000 ? -1 : 0);
      for (size_t i = BlendRowsVector(top, bottom, wy, wyMask, luma.data(), n); i < n; ++i) {
        const int16_t d = static_cast<int16_t>(bottom[i] - top[i]);
        luma[i] = static_cast<uint8_t>(top[i] + static_cast<int16_t>((static_cast<int32_t>(wy) * d) >> 16) +
                                       (d & wyMask));
      }
    } else {
      Pick(pick0, b.srcRow(0, r.r0), luma.data());
    }
    codec_yuvrow::kLanesRow({rowPtr, luma.data(), u.data(), v.data(), static_cast<int32_t>(n), 0, kRgbOrder},
                            lanes.data(), t);
  }
}

template <bool kRgbOrder, int kMode>  // mode 0 copy, 1 smooth, 2 nearest
void YuvTo24(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const auto t = codec_tables::MakeYuvRgbView(p.table, p.indexU, p.indexV, p.indexY);
  const uint32_t shx = p.srcHf[1] - 1, shy = p.srcVf[1] - 1;
  const ptrdiff_t cs = b.colStep(), rs = b.rowStep();
  // Chroma samples lie one byte apart in planar sources and two apart in two-plane ones, whose
  // rows are taken apart into `split` before the row converter reads them.
  const ptrdiff_t cst = p.srcLayout.step[1];
  std::vector<uint8_t> split;
  if (kMode == 0 && cst == 2 && cs == 3 && b.rect.right > b.rect.left)
    split.resize(2 * (static_cast<size_t>((b.rect.right - 1 + p.srcOriginX - p.dstOriginX) >> shx) + 1));
  int32_t splitRow = -1;
  auto put = [&](uint8_t* d, uint8_t y, uint8_t u, uint8_t v) {
    const uint8_t r = t.clamp[codec_tables::YuvRawR(t, y, v)];
    const uint8_t g = t.clamp[codec_tables::YuvRawG(t, y, u, v)];
    const uint8_t bl = t.clamp[codec_tables::YuvRawB(t, y, u)];
    if (kRgbOrder)
      Store3(d, r, g, bl);
    else
      Store3(d, bl, g, r);
  };
  uint8_t* rowPtr = b.dstStart[0];
  if (kMode == 0) {
    const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
    for (int32_t y = b.rect.top; y < b.rect.bottom; ++y, rowPtr += rs) {
      const int32_t sy = y + dy;
      const uint8_t* ly = b.srcRow(0, sy);
      // Rows of a 4:2:0 chroma row go through the row converter together (one pass over the chroma).
      const bool pair = cs == 3 && shx <= 1 && shy == 1 && (sy & 1) == 0 && y + 1 < b.rect.bottom;
      uint8_t* const d2 = pair ? rowPtr + rs : nullptr;
      const uint8_t* const ly2 = pair ? b.srcRow(0, sy + 1) : nullptr;
      const uint8_t* lu = b.srcRow(1, sy >> shy);
      const uint8_t* lv = b.srcRow(2, sy >> shy);
      uint8_t* d = rowPtr;
      if (cs == 3 && shx <= 1) {
        // Unrotated rows of full or horizontally halved chroma: the row converter (AVX2 when the
        // processor has it), after a first pixel that ends a chroma pair.
        int32_t x = b.rect.left;
        // Pairs of a two-plane image are read in place by the row converter.
        const bool inPlace = !split.empty() && shx == 1 && (lv == lu + 1 || lu == lv + 1);
        const int32_t step = inPlace ? 2 : 1;
        if (!split.empty() && !inPlace) {
          uint8_t* su = split.data();
          uint8_t* sv = su + split.size() / 2;
          // Two luma rows share a chroma row: it is taken apart once.
          if ((sy >> shy) != splitRow) {
            splitRow = sy >> shy;
            const int32_t c0 = (x + dx) >> shx, c1 = (b.rect.right - 1 + dx) >> shx;
            const int32_t n = c1 - c0 + 1;
            if (lv == lu + 1) {
              codec_rows::Deinterleave(lu + 2 * c0, su + c0, sv + c0, n);
            } else if (lu == lv + 1) {
              codec_rows::Deinterleave(lv + 2 * c0, sv + c0, su + c0, n);
            } else {
              for (int32_t c = c0; c <= c1; ++c) {
                su[c] = lu[2 * c];
                sv[c] = lv[2 * c];
              }
            }
          }
          lu = su;
          lv = sv;
        }
        if (shx == 1 && ((x + dx) & 1) != 0 && x < b.rect.right) {
          const int32_t cx = (x + dx) >> 1;
          codec_yuvrow::YuvRowPlain({d, ly + x + dx, lu + cx * step, lv + cx * step, 1, 1, kRgbOrder,
                                     pair ? d2 : nullptr, pair ? ly2 + x + dx : nullptr, step},
                                    t);
          ++x;
          d += 3;
        }
        if (x < b.rect.right) {
          const int32_t cx = (x + dx) >> shx;
          const ptrdiff_t at = d - rowPtr;
          codec_yuvrow::kYuvRow(
              {d, ly + x + dx, lu + cx * step, lv + cx * step, b.rect.right - x, static_cast<int32_t>(shx),
               kRgbOrder, pair ? d2 + at : nullptr, pair ? ly2 + x + dx : nullptr, step},
              t);
        }
        if (pair) {
          ++y;
          rowPtr += rs;
        }
        continue;
      }
      // The chroma terms change once per chroma sample only.
      int32_t lastC = -1;
      uint32_t tuu = 0, tvv = 0, guv = 0;
      for (int32_t x = b.rect.left; x < b.rect.right; ++x, d += cs) {
        const int32_t sx = x + dx;
        const int32_t cx = sx >> shx;
        if (cx != lastC) {
          lastC = cx;
          tuu = static_cast<uint32_t>(t.tu[lu[cx * cst]]);
          tvv = static_cast<uint32_t>(t.tv[lv[cx * cst]]);
          guv = (tuu + tvv) << 16;
        }
        const uint32_t yy = static_cast<uint32_t>(t.ty[ly[sx]]);
        const uint8_t r = t.clamp[static_cast<int32_t>(tvv + yy) >> 20];
        const uint8_t g = t.clamp[static_cast<int32_t>(guv + yy) >> 20];
        const uint8_t bl = t.clamp[static_cast<int32_t>(tuu + yy) >> 20];
        if (kRgbOrder)
          Store3(d, r, g, bl);
        else
          Store3(d, bl, g, r);
      }
    }
    return;
  }
  if (cs == 3 && b.rect.right > b.rect.left) {
    YuvTo24Rows<kRgbOrder, kMode == 1>(b, t, shx, shy, cst);
    return;
  }
  RowSampler rows(p, b.rect.top);
  for (int32_t y = b.rect.top; y < b.rect.bottom; ++y, rowPtr += rs) {
    rows.Next();
    const RowPair r0 = rows.Plane(1);
    // Smooth sampling takes chroma at the nearer of the two luma rows and columns.
    const int32_t cr =
        static_cast<int32_t>(static_cast<uint32_t>(kMode == 1 ? Nearer(r0.r0, r0.r1, r0.w) : r0.r0) >> shy);
    const uint8_t* ly0 = b.srcRow(0, r0.r0);
    const uint8_t* ly1 = b.srcRow(0, r0.r1);
    const uint8_t* lu = b.srcRow(1, cr);
    const uint8_t* lv = b.srcRow(2, cr);
    ColumnSampler cols(p, b.rect.left);
    uint8_t* d = rowPtr;
    for (int32_t x = b.rect.left; x < b.rect.right; ++x, d += cs) {
      const ColumnPair c = cols.Next(x);
      const int32_t cc =
          static_cast<int32_t>(static_cast<uint32_t>(kMode == 1 ? Nearer(c.c0, c.c1, c.w) : c.c0) >> shx);
      uint8_t yy;
      if (kMode == 1)
        yy = static_cast<uint8_t>(Bilinear(ly0[c.c0], ly0[c.c1], ly1[c.c0], ly1[c.c1], c.w, r0.w));
      else
        yy = ly0[c.c0];
      put(d, yy, lu[cc * cst], lv[cc * cst]);
    }
  }
}

// ---- 24-bit to 24-bit ----

#if defined(__x86_64__)
// The first pixels of a row put out in reverse (pixel i at d - 3 i), 16 a step: four 16-byte
// reads of four pixels and a spare 4 bytes each, and four 16-byte writes whose spare 4 bytes land
// on the next two pixels' places, written again by the next step or the caller. Only while both
// stay within the row's n pixels; how many pixels it put out.
__attribute__((target("avx2"))) int32_t ReverseRow24Avx2(const uint8_t* s, uint8_t* d, int32_t n) {
  const __m128i reverse = _mm_setr_epi8(-1, -1, -1, -1, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2);
  int32_t i = 0;
  for (; i + 18 <= n; i += 16, s += 48, d -= 48) {
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12 * k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d - 12 * k - 13), _mm_shuffle_epi8(v, reverse));
    }
  }
  return i;
}

// An 8 x 8 block of 24-bit pixels out transposed: row k's 24 bytes at rows + k * rowStep, column j's
// eight pixels, row 0's first, as 24 bytes at out + j * colStep. The pixels widened to 32-bit
// units, four 4 x 4 unit transposes, narrowed again; reads and writes stay within the block's bytes.
__attribute__((target("avx2"))) inline void TransposePixels24x8(const uint8_t* rows, ptrdiff_t rowStep,
                                                                uint8_t* out, ptrdiff_t colStep) {
  const __m128i widenLow = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i widenHigh = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  // u[h][k]: row k's pixels 4 h to 4 h + 3 as 32-bit units.
  __m128i u[2][8];
  for (int k = 0; k < 8; ++k) {
    const uint8_t* r = rows + k * rowStep;
    u[0][k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)), widenLow);
    u[1][k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 8)), widenHigh);
  }
  // c[j][q]: column j's units of rows 4 q to 4 q + 3.
  __m128i c[8][2];
  for (int h = 0; h < 2; ++h)
    for (int q = 0; q < 2; ++q) {
      const __m128i* v = u[h] + 4 * q;
      const __m128i a0 = _mm_unpacklo_epi32(v[0], v[1]), a1 = _mm_unpackhi_epi32(v[0], v[1]);
      const __m128i a2 = _mm_unpacklo_epi32(v[2], v[3]), a3 = _mm_unpackhi_epi32(v[2], v[3]);
      c[4 * h][q] = _mm_unpacklo_epi64(a0, a2);
      c[4 * h + 1][q] = _mm_unpackhi_epi64(a0, a2);
      c[4 * h + 2][q] = _mm_unpacklo_epi64(a1, a3);
      c[4 * h + 3][q] = _mm_unpackhi_epi64(a1, a3);
    }
  const __m128i narrowFirst = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m128i narrowJoin = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 4);
  const __m128i narrowRest = _mm_setr_epi8(5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1, -1);
  for (int j = 0; j < 8; ++j) {
    uint8_t* d = out + j * colStep;
    const __m128i head =
        _mm_or_si128(_mm_shuffle_epi8(c[j][0], narrowFirst), _mm_shuffle_epi8(c[j][1], narrowJoin));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), head);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm_shuffle_epi8(c[j][1], narrowRest));
  }
}
#endif

void Rgb24Copy(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const ptrdiff_t cs = b.colStep(), rs = b.rowStep();
  const int32_t n = b.rect.right - b.rect.left;
  uint8_t* rowPtr = b.dstStart[0];
  int32_t y = b.rect.top;
#if defined(__x86_64__)
  // Turned (pixels of a source row a target pitch apart, of a source column side by side): eight
  // source rows at a time in blocks of 8 x 8, read from the row whose pixel comes first in a
  // target row; the columns after the last whole block one by one.
  if ((rs == 3 || rs == -3) && n >= 8 && codec_rows::VectorActive()) {
    const int32_t blocks = n / 8;
    const ptrdiff_t pitch = b.srcPitches[0];
    for (; y + 8 <= b.rect.bottom; y += 8, rowPtr += 8 * rs) {
      const int32_t lead = rs > 0 ? 0 : 7;
      const uint8_t* first = b.srcRow(0, y + lead + dy) + static_cast<ptrdiff_t>(b.rect.left + dx) * 3;
      uint8_t* out = rowPtr + lead * rs;
      for (int32_t t = 0; t < blocks; ++t)
        TransposePixels24x8(first + 24 * static_cast<ptrdiff_t>(t), rs > 0 ? pitch : -pitch,
                            out + 8 * static_cast<ptrdiff_t>(t) * cs, cs);
      for (int32_t k = 0; k < 8; ++k) {
        const uint8_t* s =
            b.srcRow(0, y + k + dy) + static_cast<ptrdiff_t>(b.rect.left + dx + 8 * blocks) * 3;
        uint8_t* d = rowPtr + k * rs + 8 * static_cast<ptrdiff_t>(blocks) * cs;
        for (int32_t x = 8 * blocks; x < n; ++x, d += cs, s += 3) Store3(d, s[0], s[1], s[2]);
      }
    }
  }
#endif
  for (; y < b.rect.bottom; ++y, rowPtr += rs) {
    const uint8_t* s = b.srcRow(0, y + dy) + static_cast<ptrdiff_t>(b.rect.left + dx) * 3;
    if (cs == 3) {
      std::memcpy(rowPtr, s, static_cast<size_t>(n) * 3);
      continue;
    }
    uint8_t* d = rowPtr;
    int32_t x = 0;
#if defined(__x86_64__)
    if (cs == -3 && codec_rows::VectorActive()) {
      x = ReverseRow24Avx2(s, d, n);
      s += 3 * static_cast<ptrdiff_t>(x);
      d -= 3 * static_cast<ptrdiff_t>(x);
    }
#endif
    for (; x < n; ++x, d += cs, s += 3) Store3(d, s[0], s[1], s[2]);
  }
}

void Rgb24Smooth(const Band& b) {
  const int32_t same[3] = {0, 1, 2};
  codec_lanes::Bilinear24Band(b.plan, b.rect, b.srcBase[0], b.srcPitches[0], b.dstStart[0], b.colStep(),
                              b.rowStep(), same);
}

// The byte list of a band's nearest-sampled row in the target's address order (reversed: the
// band's last column first), each pixel's first and third byte exchanged with swap.
WidePicker MakeRowPicker(const Band& b, bool reversed, bool swap) {
  const CodecConvertPlan& p = b.plan;
  const int32_t n = b.rect.right - b.rect.left;
  std::vector<int32_t> index(3 * static_cast<size_t>(n));
  ColumnSampler cols(p, b.rect.left);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t c = 3 * cols.Next(b.rect.left + i).c0;
    const size_t at = 3 * static_cast<size_t>(reversed ? n - 1 - i : i);
    for (int32_t j = 0; j < 3; ++j) index[at + static_cast<size_t>(j)] = c + (swap ? 2 - j : j);
  }
  return MakeWidePicker(index.data(), 3 * n, 3 * p.clip.right);
}

// Nearest-sampled rows whose pixels lie side by side in the target (either way), with the vector
// forms: each row's bytes picked by shuffles of 16-byte windows of the source row, the band's byte
// list worked out once in the target's address order (reads within the clip's pixels). False,
// with nothing written, where the target pixels are not side by side or the forms are plain.
bool PickedRows24(const Band& b, bool swap) {
  const CodecConvertPlan& p = b.plan;
  const ptrdiff_t cs = b.colStep(), rs = b.rowStep();
  if ((cs != 3 && cs != -3) || !codec_rows::VectorActive()) return false;
  const int32_t n = b.rect.right - b.rect.left;
  if (n <= 0) return true;
  const WidePicker pick = MakeRowPicker(b, cs < 0, swap);
  RowSampler rows(p, b.rect.top);
  uint8_t* rowPtr = b.dstStart[0] - (cs > 0 ? 0 : 3 * static_cast<ptrdiff_t>(n - 1));
  for (int32_t y = b.rect.top; y < b.rect.bottom; ++y, rowPtr += rs) {
    rows.Next();
    Pick(pick, b.srcRow(0, rows.Plane(1).r0), rowPtr);
  }
  return true;
}

// Nearest sampling, one pixel at a time (kSwap exchanges the first and third byte).
template <bool kSwap>
void Rgb24NearestT(const Band& b) {
  if (PickedRows24(b, kSwap)) return;
  const CodecConvertPlan& p = b.plan;
  const ptrdiff_t cs = b.colStep(), rs = b.rowStep();
  RowSampler rows(p, b.rect.top);
  uint8_t* rowPtr = b.dstStart[0];
  for (int32_t y = b.rect.top; y < b.rect.bottom; ++y, rowPtr += rs) {
    rows.Next();
    const uint8_t* s0 = b.srcRow(0, rows.Plane(1).r0);
    ColumnSampler cols(p, b.rect.left);
    uint8_t* d = rowPtr;
    for (int32_t x = b.rect.left; x < b.rect.right; ++x, d += cs) {
      const uint8_t* s = s0 + static_cast<ptrdiff_t>(cols.Next(x).c0) * 3;
      if (kSwap)
        Store3(d, s[2], s[1], s[0]);
      else
        Store3(d, s[0], s[1], s[2]);
    }
  }
}

// Nearest sampling four pixels a step (the band's edges are multiples of four).
template <bool kSwap>
void Rgb24QuadsT(const Band& b) {
  if (PickedRows24(b, kSwap)) return;
  const CodecConvertPlan& p = b.plan;
  const ptrdiff_t cs = b.colStep(), rs = b.rowStep();
  RowSampler rows(p, b.rect.top);
  uint8_t* rowPtr = b.dstStart[0];
  for (int32_t y = b.rect.top; y < b.rect.bottom; ++y, rowPtr += rs) {
    rows.Next();
    const uint8_t* s0 = b.srcRow(0, rows.Plane(1).r0);
    ColumnSampler cols(p, b.rect.left);
    uint8_t* d = rowPtr;
    int32_t x = b.rect.left;
    for (; x + 4 <= b.rect.right; x += 4) {
      const uint8_t* q[4];
      for (int i = 0; i < 4; ++i) q[i] = s0 + static_cast<ptrdiff_t>(cols.Next(x + i).c0) * 3;
      for (int i = 0; i < 4; ++i, d += cs) {
        if (kSwap)
          Store3(d, q[i][2], q[i][1], q[i][0]);
        else
          Store3(d, q[i][0], q[i][1], q[i][2]);
      }
    }
    for (; x < b.rect.right; ++x, d += cs) {
      const uint8_t* s = s0 + static_cast<ptrdiff_t>(cols.Next(x).c0) * 3;
      if (kSwap)
        Store3(d, s[2], s[1], s[0]);
      else
        Store3(d, s[0], s[1], s[2]);
    }
  }
}

inline uint32_t Load3(const uint8_t* s) {
  return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]) << 16;
}

// Four B, G, R pixels packed into three little-endian 32-bit words.
inline void StoreQuad(uint8_t* d, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) {
  const uint32_t w[3] = {p0 | p1 << 24, p1 >> 8 | p2 << 16, p2 >> 16 | p3 << 8};
  std::memcpy(d, w, 12);
}

// No orientation or a vertical flip: target rows are contiguous.
void Rgb24QuadsPlain(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const ptrdiff_t rs = b.rowStep();
  RowSampler rows(p, b.rect.top);
  uint8_t* rowPtr = b.dstStart[0];
  if (PickedRows24(b, false)) return;
  for (int32_t y = b.rect.top; y < b.rect.bottom; ++y, rowPtr += rs) {
    rows.Next();
    const uint8_t* s0 = b.srcRow(0, rows.Plane(1).r0);
    ColumnSampler cols(p, b.rect.left);
    uint8_t* d = rowPtr;
    int32_t x = b.rect.left;
    for (; x + 4 <= b.rect.right; x += 4, d += 12) {
      const uint32_t a = Load3(s0 + static_cast<ptrdiff_t>(cols.Next(x).c0) * 3);
      const uint32_t c = Load3(s0 + static_cast<ptrdiff_t>(cols.Next(x + 1).c0) * 3);
      const uint32_t e = Load3(s0 + static_cast<ptrdiff_t>(cols.Next(x + 2).c0) * 3);
      const uint32_t f = Load3(s0 + static_cast<ptrdiff_t>(cols.Next(x + 3).c0) * 3);
      StoreQuad(d, a, c, e, f);
    }
    for (; x < b.rect.right; ++x, d += 3) {
      const uint8_t* s = s0 + static_cast<ptrdiff_t>(cols.Next(x).c0) * 3;
      Store3(d, s[0], s[1], s[2]);
    }
  }
}

// Transposed: four consecutive un-rotated rows land side by side along one target row.
void Rgb24QuadsTransposed(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const ptrdiff_t cs = b.colStep(), rs = b.rowStep();  // rs is the pixel step (+3)
  RowSampler rows(p, b.rect.top);
  int32_t y = b.rect.top;
  uint8_t* rowPtr = b.dstStart[0];
  for (; y + 4 <= b.rect.bottom && rs == 3; y += 4, rowPtr += 4 * rs) {
    const uint8_t* s[4];
    for (int i = 0; i < 4; ++i) {
      rows.Next();
      s[i] = b.srcRow(0, rows.Plane(1).r0);
    }
    ColumnSampler cols(p, b.rect.left);
    uint8_t* d = rowPtr;
    for (int32_t x = b.rect.left; x < b.rect.right; ++x, d += cs) {
      const ptrdiff_t c = static_cast<ptrdiff_t>(cols.Next(x).c0) * 3;
      StoreQuad(d, Load3(s[0] + c), Load3(s[1] + c), Load3(s[2] + c), Load3(s[3] + c));
    }
  }
  for (; y < b.rect.bottom; ++y, rowPtr += rs) {
    rows.Next();
    const uint8_t* s0 = b.srcRow(0, rows.Plane(1).r0);
    ColumnSampler cols(p, b.rect.left);
    uint8_t* d = rowPtr;
    for (int32_t x = b.rect.left; x < b.rect.right; ++x, d += cs) {
      const uint8_t* q = s0 + static_cast<ptrdiff_t>(cols.Next(x).c0) * 3;
      Store3(d, q[0], q[1], q[2]);
    }
  }
}

void Bgrx32ToBgr24Copy(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const ptrdiff_t cs = b.colStep(), rs = b.rowStep();
  uint8_t* rowPtr = b.dstStart[0];
  for (int32_t y = b.rect.top; y < b.rect.bottom; ++y, rowPtr += rs) {
    const uint8_t* s = b.srcRow(0, y + dy) + static_cast<ptrdiff_t>(b.rect.left + dx) * 4;
    if (cs == 3) {
      codec_rows::DropFourth(s, rowPtr, b.rect.right - b.rect.left);
      continue;
    }
    uint8_t* d = rowPtr;
    for (int32_t x = b.rect.left; x < b.rect.right; ++x, d += cs, s += 4) Store3(d, s[0], s[1], s[2]);
  }
}

// ---- 24-bit B, G, R to planar YUV ----

// Without orientation: chroma is written once per block, from the last pixel of the block in scan
// order (the value every-pixel writing would leave). rowAt(y): the pixels of target row y from
// the band's left edge on, asked for in the order the rows lie (each row may be asked for again
// right after the next one).
template <class RowAt>
void Bgr24ToYuvPlain(const Band& b, RowAt rowAt) {
  const CodecConvertPlan& p = b.plan;
  const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(p.table)};
  const uint32_t hf = p.dstHf[1], vf = p.dstVf[1];
  const int32_t c0 = static_cast<int32_t>(static_cast<uint32_t>(b.rect.left) / hf);
  const int32_t r0 = static_cast<int32_t>(static_cast<uint32_t>(b.rect.top) / vf);
  // 4:2:0 rows in whole 2 x 2 blocks go by pairs of rows through the 4:2:0 row converter, whose
  // chroma is that of each block's bottom-right pixel, the last one in scan order as here.
  const int32_t blockLeft = (b.rect.left + 1) & ~1;
  const int32_t blockRun = hf == 2 && vf == 2 ? (b.rect.right - blockLeft) & ~3 : 0;
  // Chroma samples one byte apart (planar) or two (two-plane: the row converter's chroma is
  // interleaved into the pairs afterwards).
  const ptrdiff_t cst = p.dstLayout.step[1];
  std::vector<uint8_t> split(cst != 1 && blockRun > 0 ? static_cast<size_t>(blockRun) : 0);
  for (int32_t y = b.rect.top; y < b.rect.bottom; ++y) {
    const uint8_t* s = rowAt(y);
    uint8_t* yp = b.dstStart[0] + static_cast<ptrdiff_t>(y - b.rect.top) * b.dstPitches[0];
    if (blockRun > 0 && y % 2 == 0 && y + 1 < b.rect.bottom) {
      const ptrdiff_t at = blockLeft - b.rect.left;
      const ptrdiff_t cr = static_cast<ptrdiff_t>(y / 2) - r0;
      const ptrdiff_t cc = static_cast<ptrdiff_t>(blockLeft / 2) - c0;
      uint8_t* uRow = b.dstStart[1] + cr * b.dstPitches[1] + cc * cst;
      uint8_t* vRow = b.dstStart[2] + cr * b.dstPitches[2] + cc * cst;
      uint8_t* uOut = cst == 1 ? uRow : split.data();
      uint8_t* vOut = cst == 1 ? vRow : split.data() + blockRun / 2;
      codec_yuvrow::kBgr420(
          {s + at * 3, rowAt(y + 1) + at * 3, yp + at, yp + b.dstPitches[0] + at, uOut, vOut, blockRun}, t);
      if (cst == 2 && vRow == uRow + 1) {
        codec_rows::Interleave(uOut, vOut, uRow, blockRun / 2);
      } else if (cst == 2 && uRow == vRow + 1) {
        codec_rows::Interleave(vOut, uOut, vRow, blockRun / 2);
      } else if (cst != 1) {
        for (int32_t i = 0; i < blockRun / 2; ++i) {
          uRow[i * cst] = uOut[i];
          vRow[i * cst] = vOut[i];
        }
      }
      // The pair's pixels outside the blocks, each row in scan order.
      for (int32_t row = 0; row < 2; ++row) {
        const int32_t yy = y + row;
        const uint8_t* sr = rowAt(yy);
        uint8_t* ypr = yp + row * static_cast<ptrdiff_t>(b.dstPitches[0]);
        const bool chromaRow = row == 1;
        for (int32_t x = b.rect.left; x < b.rect.right; ++x) {
          if (x == blockLeft) x += blockRun;
          if (x >= b.rect.right) break;
          const uint8_t* px = sr + static_cast<ptrdiff_t>(x - b.rect.left) * 3;
          ypr[x - b.rect.left] = codec_tables::RgbToY(t, px[2], px[1], px[0]);
          if (chromaRow && ((x + 1) % 2 == 0 || x + 1 == b.rect.right)) {
            const ptrdiff_t ccx = (static_cast<ptrdiff_t>(x / 2) - c0) * cst;
            b.dstStart[1][cr * b.dstPitches[1] + ccx] = codec_tables::RgbToU(t, px[2], px[1], px[0]);
            b.dstStart[2][cr * b.dstPitches[2] + ccx] = codec_tables::RgbToV(t, px[2], px[1], px[0]);
          }
        }
      }
      ++y;
      continue;
    }
    const bool chromaRow = (static_cast<uint32_t>(y + 1) % vf) == 0 || y + 1 == b.rect.bottom;
    const ptrdiff_t cr = static_cast<ptrdiff_t>(static_cast<uint32_t>(y) / vf) - r0;
    uint8_t* up = b.dstStart[1] + cr * b.dstPitches[1];
    uint8_t* vp = b.dstStart[2] + cr * b.dstPitches[2];
    if (hf == 1 && vf == 1 && cst == 1) {
      // Full-resolution chroma: every sample from its own pixel.
      codec_yuvrow::kBgr444({s, yp, up, vp, b.rect.right - b.rect.left}, t);
      continue;
    }
    // 4:2:2 rows: the whole pairs through the 4:2:2 row converter (chroma of each pair's second
    // pixel, the last one in scan order as here), the pixels outside them one by one.
    int32_t pairLeft = b.rect.right, pairRun = 0;
    if (hf == 2 && vf == 1 && cst == 1) {
      pairLeft = (b.rect.left + 1) & ~1;
      pairRun = std::max(0, (b.rect.right - pairLeft) & ~1);
      if (pairRun > 0) {
        const ptrdiff_t at = pairLeft - b.rect.left;
        const ptrdiff_t cc = static_cast<ptrdiff_t>(pairLeft / 2) - c0;
        codec_yuvrow::kBgr422({s + at * 3, yp + at, up + cc, vp + cc, pairRun}, t);
      }
    }
    for (int32_t x = b.rect.left; x < b.rect.right; ++x, s += 3) {
      if (x == pairLeft && pairRun > 0) {
        x += pairRun - 1;
        s += static_cast<ptrdiff_t>(pairRun - 1) * 3;
        continue;
      }
      yp[x - b.rect.left] = codec_tables::RgbToY(t, s[2], s[1], s[0]);
      if (chromaRow && ((static_cast<uint32_t>(x + 1) % hf) == 0 || x + 1 == b.rect.right)) {
        const ptrdiff_t cc = (static_cast<ptrdiff_t>(static_cast<uint32_t>(x) / hf) - c0) * cst;
        up[cc] = codec_tables::RgbToU(t, s[2], s[1], s[0]);
        vp[cc] = codec_tables::RgbToV(t, s[2], s[1], s[0]);
      }
    }
  }
}

// The pixels of a band's bilinear rows, formed as they are asked for in order; the last two kept.
class SmoothRows {
 public:
  explicit SmoothRows(const Band& b)
      : band_(b), former_(b.plan, b.rect, kSame), rows_(b.plan, b.rect.top), next_(b.rect.top) {
    for (std::vector<uint8_t>& r : pixels_) r.resize(former_.RowBytes());
  }
  const uint8_t* At(int32_t y) {
    std::vector<uint8_t>& slot = pixels_[y & 1];
    for (; next_ <= y; ++next_) {
      rows_.Next();
      if (next_ < y) continue;
      const RowPair r = rows_.Plane(1);
      former_.Form(band_.srcRow(0, r.r0), band_.srcRow(0, r.r1), r.w, slot.data());
    }
    return slot.data();
  }

 private:
  static constexpr int32_t kSame[3] = {0, 1, 2};
  const Band& band_;
  const codec_lanes::Bilinear24Rows former_;
  RowSampler rows_;
  int32_t next_;
  std::vector<uint8_t> pixels_[2];
};

// The B, G, R pixels of a band's nearest-sampled rows, picked as they are asked for in order; the
// last two kept (swap: the source is R, G, B).
class NearestRows {
 public:
  NearestRows(const Band& b, bool swap)
      : band_(b), pick_(MakeRowPicker(b, false, swap)), rows_(b.plan, b.rect.top), next_(b.rect.top) {
    for (std::vector<uint8_t>& r : pixels_) r.resize(pick_.index.size());
  }
  const uint8_t* At(int32_t y) {
    std::vector<uint8_t>& slot = pixels_[y & 1];
    for (; next_ <= y; ++next_) {
      rows_.Next();
      if (next_ == y) Pick(pick_, band_.srcRow(0, rows_.Plane(1).r0), slot.data());
    }
    return slot.data();
  }

 private:
  const Band& band_;
  const WidePicker pick_;
  RowSampler rows_;
  int32_t next_;
  std::vector<uint8_t> pixels_[2];
};

template <bool kSmooth>
void Bgr24ToYuv(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  if (!p.transpose && !p.mirrorX && !p.mirrorY) {
    if (kSmooth) {
      SmoothRows rows(b);
      Bgr24ToYuvPlain(b, [&](int32_t y) { return rows.At(y); });
    } else {
      const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
      Bgr24ToYuvPlain(
          b, [&](int32_t y) { return b.srcRow(0, y + dy) + static_cast<ptrdiff_t>(b.rect.left + dx) * 3; });
    }
    return;
  }
  // Oriented: every pixel writes its three samples at the target offsets of its column, worked
  // out once for the band.
  const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(p.table)};
  const size_t n = static_cast<size_t>(b.rect.right - b.rect.left);
  TargetAxes ax[3];
  std::vector<ptrdiff_t> xo[3];
  for (int k = 0; k < 3; ++k) {
    ax[k] = MakeTargetAxes(p, k, b.rect, b.dstPitches);
    xo[k].resize(n);
    for (size_t i = 0; i < n; ++i) xo[k][i] = ax[k].x.Offset(b.rect.left + static_cast<int32_t>(i));
  }
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  std::optional<SmoothRows> smooth;
  if (kSmooth) smooth.emplace(b);
  for (int32_t y = b.rect.top; y < b.rect.bottom; ++y) {
    uint8_t* d[3];
    for (int k = 0; k < 3; ++k) d[k] = b.dstStart[k] + ax[k].y.Offset(y);
    const uint8_t* s =
        kSmooth ? smooth->At(y) : b.srcRow(0, y + dy) + static_cast<ptrdiff_t>(b.rect.left + dx) * 3;
    for (size_t i = 0; i < n; ++i, s += 3) {
      d[0][xo[0][i]] = codec_tables::RgbToY(t, s[2], s[1], s[0]);
      d[1][xo[1][i]] = codec_tables::RgbToU(t, s[2], s[1], s[0]);
      d[2][xo[2][i]] = codec_tables::RgbToV(t, s[2], s[1], s[0]);
    }
  }
}

// Unit step into 4:2:0 without orientation, blocks of four rows and columns; chroma from the
// bottom-right pixel of each 2 x 2 block (the last one in scan order).
void Bgr24ToYuv420Quads(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(p.table)};
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const int32_t w = b.rect.right - b.rect.left;
  for (int32_t y = b.rect.top; y < b.rect.bottom; y += 2) {
    const uint8_t* s0 = b.srcRow(0, y + dy) + static_cast<ptrdiff_t>(b.rect.left + dx) * 3;
    const uint8_t* s1 = b.srcRow(0, y + 1 + dy) + static_cast<ptrdiff_t>(b.rect.left + dx) * 3;
    const int32_t ry = y - b.rect.top;
    uint8_t* y0 = b.dstStart[0] + static_cast<ptrdiff_t>(ry) * b.dstPitches[0];
    uint8_t* y1 = y0 + b.dstPitches[0];
    uint8_t* u = b.dstStart[1] + static_cast<ptrdiff_t>(ry / 2) * b.dstPitches[1];
    uint8_t* v = b.dstStart[2] + static_cast<ptrdiff_t>(ry / 2) * b.dstPitches[2];
    codec_yuvrow::kBgr420({s0, s1, y0, y1, u, v, w}, t);
  }
}

}  // namespace

const char* CodecConvertGroup24Choice(const CodecConvertPlan& plan) {
  return Name(Select(plan));
}

CodecStatus CodecConvertGroup24(const CodecRect& rect, const int32_t dstPitches[3],
                                const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                const uint8_t* const srcBase[3], const CodecConvertPlan& plan) {
  const Member m = Select(plan);
  if (m == Member::None) return CodecUnsupported;
  const Band b{rect, dstPitches, srcPitches, dstStart, srcBase, plan};
  switch (m) {
    case Member::YuvToRgb24Copy:
      YuvTo24<true, 0>(b);
      break;
    case Member::YuvToRgb24Smooth:
      YuvTo24<true, 1>(b);
      break;
    case Member::YuvToRgb24Nearest:
      YuvTo24<true, 2>(b);
      break;
    case Member::YuvToBgr24Copy:
      YuvTo24<false, 0>(b);
      break;
    case Member::YuvToBgr24Smooth:
      YuvTo24<false, 1>(b);
      break;
    case Member::YuvToBgr24Nearest:
      YuvTo24<false, 2>(b);
      break;
    case Member::Rgb24Copy:
      Rgb24Copy(b);
      break;
    case Member::Rgb24Smooth:
      Rgb24Smooth(b);
      break;
    case Member::Rgb24Nearest:
      Rgb24NearestT<false>(b);
      break;
    case Member::Rgb24Quads:
      Rgb24QuadsT<false>(b);
      break;
    case Member::Rgb24QuadsPlain:
    case Member::Rgb24QuadsFlipped:
      Rgb24QuadsPlain(b);
      break;
    case Member::Rgb24QuadsTransposed:
      Rgb24QuadsTransposed(b);
      break;
    case Member::Rgb24SwapQuads:
      Rgb24QuadsT<true>(b);
      break;
    case Member::Bgr24ToYuvCopy:
      Bgr24ToYuv<false>(b);
      break;
    case Member::Bgr24ToYuv420Quads:
      if (((rect.left | rect.top | rect.right | rect.bottom) & 3) == 0)
        Bgr24ToYuv420Quads(b);
      else
        Bgr24ToYuv<false>(b);
      break;
    case Member::Bgr24ToYuvSmooth:
      Bgr24ToYuv<true>(b);
      break;
    case Member::Bgrx32ToBgr24Copy:
      Bgrx32ToBgr24Copy(b);
      break;
    default:
      return CodecUnsupported;
  }
  return CodecOk;
}

bool CodecConvertRgb24ToYuvNearestRows(const CodecRect& rect, const int32_t dstPitches[3],
                                       const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                       const uint8_t* const srcBase[3], const CodecConvertPlan& plan) {
  const CodecConvertPlan& p = plan;
  if (!codec_rows::VectorActive() || p.unitStep != 0 || p.interpolate[0] != 0 || p.interpolate[1] != 0 ||
      p.interpolate[2] != 0 || p.transpose || p.mirrorX || p.mirrorY ||
      !Rgb24(p.srcLayout, p.srcDesc, p.srcDepth) || p.srcLayout.step[0] != 3 ||
      !(Planar8(p.dstLayout.layout) || TwoPlane420(p.dstLayout.layout)) || p.dstLayout.step[0] != 1 ||
      p.dstHf[0] != 1 || p.dstVf[0] != 1 || (!ShiftsBgr(p.srcShift) && !ShiftsRgb(p.srcShift)))
    return false;
  if (rect.left >= rect.right || rect.top >= rect.bottom) return true;
  const Band b{rect, dstPitches, srcPitches, dstStart, srcBase, plan};
  NearestRows rows(b, ShiftsRgb(p.srcShift));
  Bgr24ToYuvPlain(b, [&](int32_t y) { return rows.At(y); });
  return true;
}

const char* CodecConvertGroup24Member(int index) {
  return index >= 0 ? Name(static_cast<Member>(index + 1)) : nullptr;
}
