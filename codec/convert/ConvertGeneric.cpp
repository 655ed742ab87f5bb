// The generic conversion kernel: converts any pair of layouts the plan builder accepts, one
// target pixel at a time, keeping the shared sampling rules exactly.

#include <algorithm>
#include <vector>

#include "codec/convert/ConvertPackedRows.h"
#include "codec/convert/ConvertPlan.h"
#include "codec/convert/ConvertSampling.h"
#include "codec/convert/ConverterTables.h"

namespace {

struct Rgb {
  int32_t r, g, b;
};

// Reads one packed RGB sample as a little-endian word.
inline uint32_t ReadWord(const uint8_t* p, uint32_t bytes) {
  uint32_t w = 0;
  for (uint32_t i = 0; i < bytes; ++i) w |= static_cast<uint32_t>(p[i]) << (8 * i);
  return w;
}

inline int32_t Channel(uint32_t word, uint32_t shift, uint32_t depth) {
  return static_cast<int32_t>(((word >> shift) << (32 - depth)) >> 24);
}

inline int32_t Reduce(int32_t v8, uint32_t depth) {
  return depth <= 8 ? (v8 >> (8 - depth)) : (v8 << (depth - 8));
}

// log2 of a sampling factor that is a power of two, else -1.
int FactorShift(uint32_t f) {
  for (int s = 0; s < 31; ++s)
    if ((1u << s) == f) return s;
  return -1;
}

inline uint32_t Divide(uint32_t v, uint32_t f, int shift) {
  return shift >= 0 ? v >> shift : v / f;
}

// YUV to YUV without interpolation: every target byte is one source byte (from a grey source the
// chroma is the neutral 128), through the adjustment table when the plan has one. The source and
// target offsets of the band's columns are worked out once, and a plane's writes that a later
// pixel of the same row, or the next row of the band, would overwrite are left out, so what
// remains is a byte move a sample: the bytes of the per-pixel walk, whose last write to a sample
// is the one kept. Source and target do not overlap (no kernel allows it).
__attribute__((noinline)) void CopyYuvSamples(const CodecRect& rect, const int32_t srcPitches[3],
                                              uint8_t* const dstStart[3], const uint8_t* const srcBase[3],
                                              const CodecConvertPlan& plan,
                                              const codec_sampling::TargetAxes axes[3], int planes) {
  using namespace codec_sampling;
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  const CodecPlaneLayout& sl = plan.srcLayout;
  const int nplanes = sl.layout == kLayoutGrey ? 1 : 3;
  const size_t width = static_cast<size_t>(rect.right - rect.left);
  const uint8_t* const adjust = plan.yuvAdjust ? plan.table : nullptr;

  // Per target plane: the kept columns' target offsets and source offsets (into the plane read for
  // it), in walk order; of a run of columns writing the same sample only the last is kept.
  std::vector<ptrdiff_t> store(2 * width * static_cast<size_t>(planes));
  ptrdiff_t* to[3] = {nullptr, nullptr, nullptr};
  ptrdiff_t* from[3] = {nullptr, nullptr, nullptr};
  size_t count[3] = {0, 0, 0};
  std::vector<uint32_t> column(width);
  {
    ColumnSampler cols(plan, rect.left);
    for (size_t i = 0; i < width; ++i)
      column[i] = static_cast<uint32_t>(cols.Next(rect.left + static_cast<int32_t>(i)).c0);
  }
  for (int k = 0; k < planes; ++k) {
    to[k] = store.data() + 2 * width * static_cast<size_t>(k);
    from[k] = to[k] + width;
    ptrdiff_t* const t = to[k];
    ptrdiff_t* const s = from[k];
    const TargetAxis axis = axes[k].x;
    const bool read = k < nplanes;
    const uint32_t f = plan.srcHf[k];
    const int shift = FactorShift(f);
    const uint32_t swap = k == 0 && LayoutSwapsLuma(sl.layout) ? 1u : 0u;
    const ptrdiff_t step = sl.step[k];
    size_t n = 0;
    for (size_t i = 0; i < width; ++i) {
      const ptrdiff_t at = axis.Offset(rect.left + static_cast<int32_t>(i));
      if (n > 0 && t[n - 1] == at) --n;
      t[n] = at;
      s[n] = read ? static_cast<ptrdiff_t>(Divide(column[i], f, shift) ^ swap) * step : 0;
      ++n;
    }
    count[k] = n;
  }

  // Per source plane: the last row of the clip, and the factor as a shift where it is one.
  int32_t lastRow[3] = {0, 0, 0};
  int rowShift[3] = {-1, -1, -1};
  for (int k = 0; k < nplanes; ++k) {
    const uint32_t f = plan.srcVf[k];
    rowShift[k] = FactorShift(f);
    lastRow[k] = static_cast<int32_t>(Divide(static_cast<uint32_t>(plan.clip.bottom - 1), f, rowShift[k]));
  }
  ptrdiff_t rowOffset[3] = {0, 0, 0};
  for (int k = 0; k < planes; ++k) rowOffset[k] = axes[k].y.Offset(rect.top);

  RowSampler rows(plan, rect.top);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    rows.Next();
    const bool lastOfBand = y + 1 >= rect.bottom;
    for (int k = 0; k < planes; ++k) {
      const ptrdiff_t here = rowOffset[k];
      if (!lastOfBand) {
        rowOffset[k] = axes[k].y.Offset(y + 1);
        // The next row writes the same samples of this plane with its own values.
        if (rowOffset[k] == here) continue;
      }
      uint8_t* const d = dstStart[k] + here;
      const size_t n = count[k];
      const ptrdiff_t* const t = to[k];
      const uint8_t* const table = adjust ? adjust + (k == 0 ? 0 : 256) : nullptr;
      if (k >= nplanes) {
        const uint8_t v = table ? table[128] : 128;
        for (size_t i = 0; i < n; ++i) d[t[i]] = v;
        continue;
      }
      const int32_t row = std::min(
          static_cast<int32_t>(Divide(static_cast<uint32_t>(rows.Row()), plan.srcVf[k], rowShift[k])),
          lastRow[k]);
      const uint8_t* const src = srcBase[k] + static_cast<ptrdiff_t>(row) * srcPitches[k];
      const ptrdiff_t* const s = from[k];
      if (table) {
        for (size_t i = 0; i < n; ++i) d[t[i]] = table[src[s[i]]];
      } else {
        for (size_t i = 0; i < n; ++i) d[t[i]] = src[s[i]];
      }
    }
  }
}

}  // namespace

CodecStatus CodecConvertGeneric(const CodecRect& rect, const int32_t dstPitches[3],
                                const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                const uint8_t* const srcBase[3], const CodecConvertPlan& plan) {
  using namespace codec_sampling;
  const CodecPlaneLayout& sl = plan.srcLayout;
  const CodecPlaneLayout& dl = plan.dstLayout;
  const bool srcRgb = sl.layout == kLayoutRgb;
  const bool dstRgb = dl.layout == kLayoutRgb;
  const bool srcGrey = sl.layout == kLayoutGrey;
  const bool dstGrey = dl.layout == kLayoutGrey;
  if (dstRgb && plan.dstDesc.isPalette) return CodecOk;  // palette targets receive nothing
  if (CodecConvertPackedRows(rect, dstPitches, srcPitches, dstStart, srcBase, plan)) return CodecOk;

  TargetAxes axes[3];
  const int planes = dstRgb || dstGrey ? 1 : 3;
  for (int k = 0; k < planes; ++k) axes[k] = MakeTargetAxes(plan, k, rect, dstPitches);
  if (!srcRgb && !dstRgb && plan.interpolate[0] == 0 && plan.interpolate[1] == 0 &&
      plan.interpolate[2] == 0) {
    CopyYuvSamples(rect, srcPitches, dstStart, srcBase, plan, axes, planes);
    return CodecOk;
  }

  // Dither carries live for the whole band.
  const bool sixteen = dstRgb && dl.bits == 16;
  const bool fromYuv = !srcRgb;
  const bool dither = plan.dither && sixteen && fromYuv;
  uint32_t tshift[3] = {0, 0, 0}, dmask[3] = {0, 0, 0};
  int32_t carry[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c) {
    tshift[c] = plan.dstDepth[c] == 5 ? 3u : 2u;
    dmask[c] = (1u << tshift[c]) - 1u;
    if (dither) carry[c] = static_cast<int32_t>(dmask[c] >> 1);
  }
  const codec_tables::YuvRgbView yuvRgb =
      plan.kind == 1 ? codec_tables::MakeYuvRgbView(plan.table, plan.indexU, plan.indexV, plan.indexY)
                     : codec_tables::YuvRgbView{};
  const codec_tables::RgbYuvView rgbYuv{plan.kind == 3 ? reinterpret_cast<const int32_t*>(plan.table)
                                                       : nullptr};

  const bool bilinear = plan.interpolate[0] != 0;
  const uint32_t srcBytes = (sl.bits + 7) / 8;
  const uint32_t dstBytes = (dl.bits + 7) / 8;
  const bool palSrc = srcRgb && plan.srcDesc.isPalette;
  // The alpha byte of a 32-bit pixel, by position.
  int32_t dstAlphaByte = -1;
  if (dstRgb && dl.bits == 32 && plan.dstDepth[0] == 8 && plan.dstDepth[1] == 8 && plan.dstDepth[2] == 8) {
    const int32_t sum = 48 - static_cast<int32_t>(plan.dstShift[0] + plan.dstShift[1] + plan.dstShift[2]);
    if (sum >= 0 && sum % 8 == 0 && sum / 8 < 4) dstAlphaByte = sum / 8;
  }
  bool srcAlpha = false;
  if (srcRgb && !palSrc && sl.bits == 32) {
    const uint32_t* s = plan.srcShift;
    srcAlpha = s[1] == 8 && ((s[0] == 16 && s[2] == 0) || (s[0] == 0 && s[2] == 16));
  }

  RowSampler rows(plan, rect.top);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    rows.Next();
    RowPair rp[3];
    for (int k = 0; k < 3; ++k) rp[k] = rows.Plane(plan.srcVf[k]);
    uint8_t* dstRow[3];
    for (int k = 0; k < planes; ++k) dstRow[k] = dstStart[k] + axes[k].y.Offset(y);

    ColumnSampler cols(plan, rect.left);
    for (int32_t x = rect.left; x < rect.right; ++x) {
      const ColumnPair cp = cols.Next(x);
      Rgb rgb{0, 0, 0};
      int32_t yuv[3] = {0, 128, 128};
      int32_t alpha = -1;
      if (srcRgb) {
        const uint8_t* r0 = srcBase[0] + static_cast<ptrdiff_t>(rp[0].r0) * srcPitches[0];
        const uint8_t* r1 = srcBase[0] + static_cast<ptrdiff_t>(rp[0].r1) * srcPitches[0];
        int32_t a[3], b[3], c[3], d[3];
        if (palSrc) {
          const uint32_t bits = sl.bits, per = 8 / bits, maskI = (1u << bits) - 1u;
          auto index = [&](const uint8_t* row, int32_t col) {
            const uint32_t ux = static_cast<uint32_t>(col);
            return (row[ux / per] >> (bits * (per - 1 - ux % per))) & maskI;
          };
          auto entry = [&](const uint8_t* row, int32_t col, int32_t out[3]) {
            const uint8_t* e = plan.srcDesc.palette + 4 * index(row, col);
            out[0] = e[2];
            out[1] = e[1];
            out[2] = e[0];
          };
          entry(r0, cp.c0, a);
          if (bilinear) {
            entry(r0, cp.c1, b);
            entry(r1, cp.c0, c);
            entry(r1, cp.c1, d);
          }
        } else {
          auto read = [&](const uint8_t* row, int32_t col, int32_t out[3]) {
            const uint32_t w = ReadWord(row + static_cast<ptrdiff_t>(col) * sl.step[0], srcBytes);
            for (int ch = 0; ch < 3; ++ch) out[ch] = Channel(w, plan.srcShift[ch], plan.srcDepth[ch]);
            return w;
          };
          const uint32_t w0 = read(r0, cp.c0, a);
          if (sl.bits == 32) alpha = srcAlpha ? static_cast<int32_t>(w0 >> 24) : 0;
          if (bilinear) {
            read(r0, cp.c1, b);
            read(r1, cp.c0, c);
            read(r1, cp.c1, d);
          }
        }
        int32_t v[3];
        for (int ch = 0; ch < 3; ++ch)
          v[ch] = bilinear ? Bilinear(a[ch], b[ch], c[ch], d[ch], cp.w, rp[0].w) : a[ch];
        rgb = {v[0], v[1], v[2]};
      } else {
        const int nplanes = srcGrey ? 1 : 3;
        for (int k = 0; k < nplanes; ++k) {
          const uint32_t f = plan.srcHf[k];
          // A plane sampled nearest beside bilinear luma reads the nearer of the luma pair.
          const bool nearer = bilinear && plan.interpolate[k] == 0;
          int32_t c0 =
              static_cast<int32_t>(static_cast<uint32_t>(nearer ? Nearer(cp.c0, cp.c1, cp.w) : cp.c0) / f);
          int32_t c1 = static_cast<int32_t>(static_cast<uint32_t>(cp.c1) / f);
          if (k == 0 && LayoutSwapsLuma(sl.layout)) {
            c0 ^= 1;
            c1 ^= 1;
          }
          const int32_t row0 = nearer ? Nearer(rp[k].r0, rp[k].r1, rp[k].w) : rp[k].r0;
          const uint8_t* r0 = srcBase[k] + static_cast<ptrdiff_t>(row0) * srcPitches[k];
          const int32_t st = sl.step[k];
          const int32_t s00 = r0[static_cast<ptrdiff_t>(c0) * st];
          if (plan.interpolate[k]) {
            const uint8_t* r1 = srcBase[k] + static_cast<ptrdiff_t>(rp[k].r1) * srcPitches[k];
            yuv[k] = Bilinear(s00, r0[static_cast<ptrdiff_t>(c1) * st], r1[static_cast<ptrdiff_t>(c0) * st],
                              r1[static_cast<ptrdiff_t>(c1) * st], cp.w, rp[k].w);
          } else {
            yuv[k] = s00;
          }
        }
      }

      if (dstRgb) {
        uint32_t word;
        if (srcRgb) {
          word = static_cast<uint32_t>(Reduce(rgb.r, plan.dstDepth[0])) << plan.dstShift[0] |
                 static_cast<uint32_t>(Reduce(rgb.g, plan.dstDepth[1])) << plan.dstShift[1] |
                 static_cast<uint32_t>(Reduce(rgb.b, plan.dstDepth[2])) << plan.dstShift[2];
        } else {
          const uint8_t yy = static_cast<uint8_t>(yuv[0]), uu = static_cast<uint8_t>(yuv[1]),
                        vv = static_cast<uint8_t>(yuv[2]);
          const int32_t raw[3] = {codec_tables::YuvRawR(yuvRgb, yy, vv),
                                  codec_tables::YuvRawG(yuvRgb, yy, uu, vv),
                                  codec_tables::YuvRawB(yuvRgb, yy, uu)};
          uint32_t ch[3];
          if (sixteen) {
            for (int c = 0; c < 3; ++c) {
              const int32_t s = raw[c] + carry[c];
              uint32_t v = yuvRgb.clamp[s >> tshift[c]];
              if (dither) carry[c] = static_cast<int32_t>(static_cast<uint32_t>(s) & dmask[c]);
              const uint32_t depth = plan.dstDepth[c];
              if (depth != 5 && depth != 6) v = depth < 6 ? v >> (6 - depth) : v << (depth - 6);
              ch[c] = v;
            }
          } else {
            for (int c = 0; c < 3; ++c)
              ch[c] = static_cast<uint32_t>(Reduce(yuvRgb.clamp[raw[c]], plan.dstDepth[c]));
          }
          word = ch[0] << plan.dstShift[0] | ch[1] << plan.dstShift[1] | ch[2] << plan.dstShift[2];
        }
        uint8_t* p = dstRow[0] + axes[0].x.Offset(x);
        for (uint32_t i = 0; i < dstBytes; ++i) {
          if (static_cast<int32_t>(i) == dstAlphaByte) {
            // Sources without alpha give the plan's (opaque unless asked otherwise).
            p[i] = !srcRgb || alpha < 0 ? plan.alpha : static_cast<uint8_t>(alpha);
          } else {
            p[i] = static_cast<uint8_t>(word >> (8 * i));
          }
        }
      } else {
        uint8_t out[3];
        if (srcRgb) {
          const uint8_t r = static_cast<uint8_t>(rgb.r), g = static_cast<uint8_t>(rgb.g),
                        b = static_cast<uint8_t>(rgb.b);
          out[0] = codec_tables::RgbToY(rgbYuv, r, g, b);
          out[1] = codec_tables::RgbToU(rgbYuv, r, g, b);
          out[2] = codec_tables::RgbToV(rgbYuv, r, g, b);
        } else if (plan.yuvAdjust) {
          out[0] = plan.table[yuv[0] & 0xFF];
          out[1] = plan.table[256 + (yuv[1] & 0xFF)];
          out[2] = plan.table[256 + (yuv[2] & 0xFF)];
        } else {
          for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(yuv[k]);
        }
        for (int k = 0; k < planes; ++k) dstRow[k][axes[k].x.Offset(x)] = out[k];
      }
    }
  }
  return CodecOk;
}
