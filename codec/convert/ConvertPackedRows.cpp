// Whole-row paths of the generic kernel: 24-bit RGB to packed 4:2:2 YUV and back, at unit step
// without orientation (the engine's working format), 24-bit RGB sampled bilinear into 24-bit RGB
// in any orientation, and (through the 24-bit group's rows) 24-bit RGB sampled nearest into YUV
// planes without orientation. They give the bytes the per-pixel walk of the generic kernel gives (the
// same tables, the same positions, the last pixel of a chroma pair deciding its chroma), with the
// layout, byte order and positions settled once per band.

#include "codec/convert/ConvertPackedRows.h"

#include <vector>

#include "codec/convert/ConvertLanes.h"
#include "codec/convert/ConvertRows.h"
#include "codec/convert/ConvertSampling.h"
#include "codec/convert/ConvertYuvRow.h"
#include "codec/convert/ConverterTables.h"

namespace {

using namespace codec_sampling;

bool PackedYuv422(uint32_t layout) {
  return layout >= kLayoutYvyu && layout <= kLayoutVyuy;
}

// Byte positions of R, G and B in a 24-bit pixel with 8-bit channels, or false.
bool ByteOrder(const uint32_t shift[3], const uint32_t depth[3], int32_t at[3]) {
  for (int c = 0; c < 3; ++c) {
    if (depth[c] != 8 || shift[c] % 8 != 0 || shift[c] > 16) return false;
    at[c] = static_cast<int32_t>(shift[c] / 8);
  }
  return at[0] != at[1] && at[1] != at[2] && at[0] != at[2];
}

// The source column of every target column of the band, when they run one by one (unit step).
bool ConsecutiveColumns(const CodecConvertPlan& plan, const CodecRect& rect, int32_t* first) {
  ColumnSampler cols(plan, rect.left);
  for (int32_t x = rect.left; x < rect.right; ++x) {
    const int32_t c = cols.Next(x).c0;
    if (x == rect.left) *first = c;
    if (c != *first + (x - rect.left)) return false;
  }
  return true;
}

bool Plain(const CodecConvertPlan& plan) {
  return plan.stepX == 0x10000 && plan.stepY == 0x10000 && !plan.transpose && !plan.mirrorX &&
         !plan.mirrorY && plan.interpolate[0] == 0 && plan.interpolate[1] == 0 && plan.interpolate[2] == 0;
}

// Target byte offset of column x of plane k relative to the band's start pointer.
struct Column {
  int32_t hf;
  int32_t g0;
  int32_t step;
  ptrdiff_t At(int32_t x) const { return static_cast<ptrdiff_t>(x / hf - g0) * step; }
};

void RgbToPacked422(const CodecRect& rect, const int32_t dstPitches[3], const int32_t srcPitches[3],
                    uint8_t* const dstStart[3], const uint8_t* const srcBase[3], const CodecConvertPlan& plan,
                    const int32_t at[3], int32_t firstColumn) {
  const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(plan.table)};
  const CodecPlaneLayout& dl = plan.dstLayout;
  Column col[3];
  for (int k = 0; k < 3; ++k) {
    const int32_t hf = static_cast<int32_t>(plan.dstHf[k]);
    col[k] = {hf, rect.left / hf, dl.step[k]};
  }
  const int32_t chromaHf = col[1].hf;
  const bool bgr = at[0] == 2 && at[1] == 1 && at[2] == 0;
  // Y0 U Y1 V: pairs written whole.
  const bool yuyv = dl.layout == kLayoutYuyv && dl.step[0] == 2 && dl.step[1] == 4 && dl.step[2] == 4 &&
                    dstStart[1] == dstStart[0] + (rect.left % 2 == 0 ? 1 : -1) &&
                    dstStart[2] == dstStart[1] + 2;
  const size_t width = static_cast<size_t>(rect.right - rect.left);
  std::vector<uint8_t> luma(width), cb(width / 2 + 1), cr(width / 2 + 1);
  RowSampler rows(plan, rect.top);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    rows.Next();
    const uint8_t* const s = srcBase[0] +
                             static_cast<ptrdiff_t>(rows.Plane(plan.srcVf[0]).r0) * srcPitches[0] +
                             static_cast<ptrdiff_t>(firstColumn) * 3;
    const ptrdiff_t rowOffset[3] = {static_cast<ptrdiff_t>(y - rect.top) * dstPitches[0],
                                    static_cast<ptrdiff_t>(y / static_cast<int32_t>(plan.dstVf[1]) -
                                                           rect.top / static_cast<int32_t>(plan.dstVf[1])) *
                                        dstPitches[1],
                                    static_cast<ptrdiff_t>(y / static_cast<int32_t>(plan.dstVf[2]) -
                                                           rect.top / static_cast<int32_t>(plan.dstVf[2])) *
                                        dstPitches[2]};
    uint8_t* const dy = dstStart[0] + rowOffset[0];
    uint8_t* const du = dstStart[1] + rowOffset[1];
    uint8_t* const dv = dstStart[2] + rowOffset[2];
    const int32_t stepY = col[0].step;
    auto pixel = [&](int32_t x, const uint8_t* p) {
      const uint8_t r = p[at[0]], g = p[at[1]], b = p[at[2]];
      dy[static_cast<ptrdiff_t>(x - rect.left) * stepY] = codec_tables::RgbToY(t, r, g, b);
      // Only the last pixel of a chroma sample in the row keeps its chroma.
      if ((x + 1) % chromaHf == 0 || x + 1 == rect.right) {
        du[col[1].At(x)] = codec_tables::RgbToU(t, r, g, b);
        dv[col[2].At(x)] = codec_tables::RgbToV(t, r, g, b);
      }
    };
    int32_t x = rect.left;
    if (x % 2 != 0) {
      pixel(x, s);
      ++x;
    }
    if (yuyv) {
      // Whole Y0 U Y1 V pairs from the row: the chroma of each from its second pixel, as here.
      const int32_t pairs = (rect.right - x) & ~1;
      const ptrdiff_t offset = x - rect.left;
      codec_yuvrow::kRgbYuyv({s + offset * 3, dy + offset * stepY, pairs, {at[0], at[1], at[2]}}, t);
      x += pairs;
    }
    // B, G, R rows in runs of four pixels through the 4:2:0 row converter, the row given as both of
    // its rows: its chroma comes from the second pixel of each pair, as here.
    const int32_t run = bgr && chromaHf == 2 && !yuyv ? (rect.right - x) & ~3 : 0;
    if (run > 0) {
      const uint8_t* p = s + static_cast<ptrdiff_t>(x - rect.left) * 3;
      codec_yuvrow::kBgr420({p, p, luma.data(), luma.data(), cb.data(), cr.data(), run}, t);
      for (int32_t i = 0; i < run; ++i) dy[static_cast<ptrdiff_t>(x + i - rect.left) * stepY] = luma[i];
      for (int32_t i = 0; i < run / 2; ++i) {
        du[col[1].At(x + 2 * i)] = cb[i];
        dv[col[2].At(x + 2 * i)] = cr[i];
      }
      x += run;
    }
    for (; x < rect.right; ++x) pixel(x, s + static_cast<ptrdiff_t>(x - rect.left) * 3);
  }
}

void Packed422ToRgb(const CodecRect& rect, const int32_t dstPitches[3], const int32_t srcPitches[3],
                    uint8_t* const dstStart[3], const uint8_t* const srcBase[3], const CodecConvertPlan& plan,
                    const int32_t at[3], int32_t firstColumn) {
  const codec_tables::YuvRgbView t =
      codec_tables::MakeYuvRgbView(plan.table, plan.indexU, plan.indexV, plan.indexY);
  const CodecPlaneLayout& sl = plan.srcLayout;
  const int32_t stepY = sl.step[0], stepU = sl.step[1], stepV = sl.step[2];
  const int32_t hfU = static_cast<int32_t>(plan.srcHf[1]), hfV = static_cast<int32_t>(plan.srcHf[2]);
  const int32_t dstStep = plan.dstLayout.step[0];
  const bool rgb = at[0] == 0 && at[1] == 1 && at[2] == 2;
  const bool bgr = at[0] == 2 && at[1] == 1 && at[2] == 0;
  const codec_yuvrow::YuvRowFn rowFn =
      (rgb || bgr) && dstStep == 3 && hfU == 2 && hfV == 2 ? codec_yuvrow::kYuvRow : nullptr;
  // Y0 U Y1 V: pairs read whole.
  const bool yuyv = sl.layout == kLayoutYuyv && stepY == 2 && stepU == 4 && stepV == 4 &&
                    srcBase[1] == srcBase[0] + 1 && srcBase[2] == srcBase[0] + 3;
  const size_t width = static_cast<size_t>(rect.right - rect.left);
  std::vector<uint8_t> luma(width), cb(width / 2 + 1), cr(width / 2 + 1);
  RowSampler rows(plan, rect.top);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    rows.Next();
    const uint8_t* sy = srcBase[0] + static_cast<ptrdiff_t>(rows.Plane(plan.srcVf[0]).r0) * srcPitches[0];
    const uint8_t* su = srcBase[1] + static_cast<ptrdiff_t>(rows.Plane(plan.srcVf[1]).r0) * srcPitches[1];
    const uint8_t* sv = srcBase[2] + static_cast<ptrdiff_t>(rows.Plane(plan.srcVf[2]).r0) * srcPitches[2];
    uint8_t* d = dstStart[0] + static_cast<ptrdiff_t>(y - rect.top) * dstPitches[0];
    int32_t c = firstColumn;
    auto pixel = [&] {
      const uint8_t yy = sy[static_cast<ptrdiff_t>(c) * stepY];
      const uint8_t uu = su[static_cast<ptrdiff_t>(c / hfU) * stepU];
      const uint8_t vv = sv[static_cast<ptrdiff_t>(c / hfV) * stepV];
      d[at[0]] = t.clamp[codec_tables::YuvRawR(t, yy, vv)];
      d[at[1]] = t.clamp[codec_tables::YuvRawG(t, yy, uu, vv)];
      d[at[2]] = t.clamp[codec_tables::YuvRawB(t, yy, uu)];
      ++c, d += dstStep;
    };
    int32_t x = rect.left;
    if (c % 2 != 0) {
      pixel();
      ++x;
    }
    // From a source pair boundary on, R, G, B and B, G, R targets with 3-byte pixels go by row:
    // Y0 U Y1 V rows in place, other orders taken apart into planes for the planar row converter.
    const int32_t run = rowFn ? rect.right - x : 0;
    if (run > 0 && yuyv) {
      codec_yuvrow::kYuyvRow({d, sy + static_cast<ptrdiff_t>(c) * stepY, run, rgb}, t);
      x += run;
    } else if (run > 0) {
      for (int32_t i = 0; i < run; ++i) luma[i] = sy[static_cast<ptrdiff_t>(c + i) * stepY];
      for (int32_t i = 0; i < (run + 1) / 2; ++i) {
        cb[i] = su[static_cast<ptrdiff_t>(c / 2 + i) * stepU];
        cr[i] = sv[static_cast<ptrdiff_t>(c / 2 + i) * stepV];
      }
      rowFn({d, luma.data(), cb.data(), cr.data(), run, 1, rgb}, t);
      x += run;
    }
    for (; x < rect.right; ++x) pixel();
  }
}

// 24-bit RGB with 8-bit channels, bilinear, into 24-bit RGB with 8-bit channels: each target byte
// the bilinear of its channel's source byte, the target walked by its byte steps. Only with the
// vector forms (without them the per-pixel walk is no slower), so that with the plain forms the
// generic kernel stays the per-pixel walk the members are checked against.
bool Rgb24Bilinear(const CodecRect& rect, const int32_t dstPitches[3], const int32_t srcPitches[3],
                   uint8_t* const dstStart[3], const uint8_t* const srcBase[3],
                   const CodecConvertPlan& plan) {
  const CodecPlaneLayout& sl = plan.srcLayout;
  const CodecPlaneLayout& dl = plan.dstLayout;
  int32_t from[3], to[3];
  if (!codec_rows::VectorActive() || plan.kind != 2 || !plan.interpolate[0] || sl.layout != kLayoutRgb ||
      dl.layout != kLayoutRgb || plan.srcDesc.isPalette || plan.dstDesc.isPalette || sl.bits != 24 ||
      dl.bits != 24 || sl.step[0] != 3 || !ByteOrder(plan.srcShift, plan.srcDepth, from) ||
      !ByteOrder(plan.dstShift, plan.dstDepth, to))
    return false;
  int32_t order[3];
  for (int c = 0; c < 3; ++c) order[to[c]] = from[c];
  const TargetAxes ax = MakeTargetAxes(plan, 0, rect, dstPitches);
  const ptrdiff_t col = ax.x.Offset(rect.left + 1) - ax.x.Offset(rect.left);
  const ptrdiff_t row = ax.y.Offset(rect.top + 1) - ax.y.Offset(rect.top);
  codec_lanes::Bilinear24Band(plan, rect, srcBase[0], srcPitches[0],
                              dstStart[0] + ax.y.Offset(rect.top) + ax.x.Offset(rect.left), col, row, order);
  return true;
}

}  // namespace

bool CodecConvertPackedRows(const CodecRect& rect, const int32_t dstPitches[3], const int32_t srcPitches[3],
                            uint8_t* const dstStart[3], const uint8_t* const srcBase[3],
                            const CodecConvertPlan& plan) {
  if (rect.left >= rect.right || rect.top >= rect.bottom) return false;
  if (Rgb24Bilinear(rect, dstPitches, srcPitches, dstStart, srcBase, plan)) return true;
  if (CodecConvertRgb24ToYuvNearestRows(rect, dstPitches, srcPitches, dstStart, srcBase, plan)) return true;
  if (!Plain(plan)) return false;
  const CodecPlaneLayout& sl = plan.srcLayout;
  const CodecPlaneLayout& dl = plan.dstLayout;
  int32_t at[3];
  int32_t firstColumn = 0;
  if (plan.kind == 3 && sl.layout == kLayoutRgb && sl.bits == 24 && !plan.srcDesc.isPalette &&
      PackedYuv422(dl.layout) && plan.dstVf[0] == 1 && plan.dstHf[0] == 1 &&
      ByteOrder(plan.srcShift, plan.srcDepth, at) && sl.step[0] == 3 &&
      ConsecutiveColumns(plan, rect, &firstColumn)) {
    RgbToPacked422(rect, dstPitches, srcPitches, dstStart, srcBase, plan, at, firstColumn);
    return true;
  }
  if (plan.kind == 1 && PackedYuv422(sl.layout) && dl.layout == kLayoutRgb && dl.bits == 24 &&
      !plan.dstDesc.isPalette && plan.srcHf[0] == 1 && ByteOrder(plan.dstShift, plan.dstDepth, at) &&
      ConsecutiveColumns(plan, rect, &firstColumn)) {
    Packed422ToRgb(rect, dstPitches, srcPitches, dstStart, srcBase, plan, at, firstColumn);
    return true;
  }
  return false;
}
