// Kernels that move pixels (the bulge lens and the lens distortion, nearest sample) and the two
// mosaics (cell average, cell corner), on 24-bit RGB, planar 4:2:0 and semi-planar class 48.

#include <algorithm>
#include <cstring>

#include "imagefx/WarpEffects.h"
#include "imagefx/kernels/LookLayout.h"
#include "imagefx/kernels/WarpKernels.h"

using looks::ChromaColumn;
using looks::Layout;
using looks::LayoutOf;

namespace {

// Target (x, y) takes source (sx, sy): all three bytes, or the luma and, at even image rows and
// columns, the chroma of the source position's block. `where(x, y, &sx, &sy)` gives the position.
template <typename Where>
int32_t RunWarp(const ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* t,
                const ImageEffectRows* s, Layout layout, Where where) {
  for (int32_t y = r->top; y < r->bottom; ++y) {
    for (int32_t x = r->left; x < r->right; ++x) {
      // Starting from the target's own position lets `where` return without setting anything,
      // which makes the pixel a plain copy; the bulge relies on this outside its circle.
      int32_t sx = x, sy = y;
      where(x, y, &sx, &sy);
      if (layout == Layout::Packed24) {
        const uint8_t* sp = s->plane[0][sy] + 3 * sx;
        uint8_t* tp = t->plane[0][y] + 3 * x;
        tp[0] = sp[0];
        tp[1] = sp[1];
        tp[2] = sp[2];
        continue;
      }
      t->plane[0][y][x] = s->plane[0][sy][sx];
      // The top left pixel of each 2 x 2 block decides its chroma. A band starting on row 3 begins
      // with chroma row 2 at row 4; chroma row 1 is left to the band that holds row 2.
      if (((x | y) & 1) == 0) {
        const int32_t tc = ChromaColumn(layout, x), sc = ChromaColumn(layout, sx);
        t->plane[1][y >> 1][tc] = s->plane[1][sy >> 1][sc];
        t->plane[2][y >> 1][tc] = s->plane[2][sy >> 1][sc];
      }
    }
  }
  (void)o;
  return ImageEffectOk;
}

// The rows a band may read: its own and the margin's, inside the image.
struct RowReach {
  int32_t first, last;
  int32_t Clamp(int32_t row) const { return std::clamp(row, first, last); }
};
RowReach ReachOf(const ImageEffectObject* o, const ImageEffectRect* r, int32_t margin) {
  // Both ends are inclusive: a band from top 10 to bottom 20 with margin 4 in a 100-row image
  // reaches rows 6 to 23.
  return {std::max(0, r->top - margin), std::min(o->sourceHeight - 1, r->bottom - 1 + margin)};
}

}  // namespace

int32_t BulgeWarpKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const Layout layout = LayoutOf(o);
  if (layout == Layout::None || o->table.data == nullptr) return ImageEffectUnsupported;
  const int32_t w = o->targetWidth, h = o->targetHeight;
  const int32_t cx = o->params[0], cy = o->params[1], r = o->params[2];
  if (cx < 0 || cx >= w || cy < 0 || cy >= h || r < 1 || r > kMaxBulgeRadius) return ImageEffectBadArgument;
  // The table holds w column terms, h row terms and r * r scale entries, all 32-bit. A pixel's two
  // terms are added and, when the sum is below r * r, it picks the scale entry.
  const auto* colSq = reinterpret_cast<const int32_t*>(o->table.data);
  const int32_t* rowSq = colSq + w;
  const int32_t* scale = rowSq + h;
  const int64_t r2 = int64_t{r} * r;
  if (layout == Layout::Packed24) {
    // Runs of pixels outside the circle at either end of a row are plain copies.
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
      const uint8_t* in = source->plane[0][y];
      uint8_t* out = target->plane[0][y];
      const int64_t rowPart = rowSq[y];
      // Trims the row to the span inside the circle. On a row that misses the circle, first runs
      // up to rect->right, so the first copy takes the whole row and the second has length 0.
      int32_t first = rect->left, last = rect->right;
      while (first < last && rowPart + colSq[first] >= r2) ++first;
      while (last > first && rowPart + colSq[last - 1] >= r2) --last;
      std::memmove(out + 3 * rect->left, in + 3 * rect->left, 3 * static_cast<size_t>(first - rect->left));
      std::memmove(out + 3 * last, in + 3 * last, 3 * static_cast<size_t>(rect->right - last));
      const int32_t dy = y - cy;
      for (int32_t x = first; x < last; ++x) {
        const int64_t q = rowPart + colSq[x];
        const uint8_t* sp = in + 3 * x;
        if (q < r2) {
          // The scale has 15 fraction bits, 32768 meaning no move. The shift rounds down: with f =
          // 16384 an offset of 9 becomes 4 and -9 becomes -5. The products are 32-bit, so a scale
          // times an offset must fit.
          const int32_t f = scale[q];
          sp = source->plane[0][cy + ((dy * f) >> 15)] + 3 * (cx + (((x - cx) * f) >> 15));
        }
        out[3 * x] = sp[0];
        out[3 * x + 1] = sp[1];
        out[3 * x + 2] = sp[2];
      }
    }
    return ImageEffectOk;
  }
  return RunWarp(o, rect, target, source, layout, [&](int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
    const int64_t q = int64_t{rowSq[y]} + colSq[x];
    if (q >= r2) return;
    const int32_t f = scale[q];
    *sy = cy + (((y - cy) * f) >> 15);
    *sx = cx + (((x - cx) * f) >> 15);
  });
}

int32_t LensWarpKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const Layout layout = LayoutOf(o);
  if (layout == Layout::None || o->table.data == nullptr) return ImageEffectUnsupported;
  const int32_t w = o->targetWidth >> 1, h = o->targetHeight >> 1;
  const auto* rowF = reinterpret_cast<const int32_t*>(o->table.data);
  // Row factors come first here, the reverse of the bulge's table.
  const int32_t* colF = rowF + o->targetHeight;
  // The displacement stays within the margin for the factors the set-up makes; the clamp keeps any
  // other table inside the rows the band was given.
  const RowReach reach = ReachOf(o, rect, FisheyeReach(o));
  const int32_t lastColumn = o->targetWidth - 1;
  return RunWarp(o, rect, target, source, layout, [&](int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
    // The two factors add up to a scale with 10 fraction bits, 1024 meaning no move. At width 640
    // the centre w is 320, so x = 420 with s = 512 reads column 320 + 50 = 370.
    const int32_t s = rowF[y] + colF[x];
    *sy = reach.Clamp(h + static_cast<int32_t>((int64_t{y - h} * s) >> 10));
    *sx = std::clamp(w + static_cast<int32_t>((int64_t{x - w} * s) >> 10), 0, lastColumn);
  });
}

namespace {

// One 24-bit row of a mosaic: a copy of the row above when it lies in the same cell row of the band,
// else each cell's colour (`colour(c)`, three bytes) over the cell's columns.
template <typename Colour>
void PaintCellRow(const ImageEffectRows* target, const ImageEffectRect* rect, int32_t y, int32_t n,
                  bool sameAsAbove, Colour colour) {
  uint8_t* out = target->plane[0][y];
  // The caller must already have painted row y - 1 in the same call, since its target bytes are
  // copied.
  if (sameAsAbove) {
    std::memcpy(out + 3 * rect->left, target->plane[0][y - 1] + 3 * rect->left,
                3 * static_cast<size_t>(rect->right - rect->left));
    return;
  }
  for (int32_t x = rect->left; x < rect->right;) {
    // The rectangle may cut the first and last cells: with n = 8 and columns 13 to 29, the runs
    // are 13 to 15, 16 to 23 and 24 to 29.
    const int32_t c = x / n, end = std::min(rect->right, (c + 1) * n);
    const uint8_t* v = colour(c);
    const uint8_t b0 = v[0], b1 = v[1], b2 = v[2];
    for (; x < end; ++x) {
      out[3 * x] = b0;
      out[3 * x + 1] = b1;
      out[3 * x + 2] = b2;
    }
  }
}

// The mosaics' cell size; 2 for a size below 1 (no cell).
bool CellSizeOk(const ImageEffectObject* o) {
  return o->params[0] >= 1 && o->params[0] <= 32767;
}

}  // namespace

int32_t MosaicAverageKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                            const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const Layout layout = LayoutOf(o);
  if (layout == Layout::None) return ImageEffectUnsupported;
  if (!CellSizeOk(o)) return ImageEffectBadArgument;
  const int32_t n = o->params[0], w = o->sourceWidth;
  // This leaves room for a cell cut by the right edge: w = 100 and n = 16 give 7 cells, and column
  // 99 falls in cell 6. When n divides w, the last place stays unused.
  const int32_t cells = (n + w) / n;
  if (o->table.data == nullptr || int64_t{o->table.size} < 4 * int64_t{cells}) return ImageEffectBadArgument;
  // The object's own table is the scratch space, rewritten for each cell row, so two calls at once
  // on one object would overwrite each other's colours.
  uint8_t* cache = o->table.data;  // 24-bit: bytes 3c..3c+2; YUV: luma c, chroma C + c and 2C + c
  const int64_t area = int64_t{n} * n;
  auto fill = [&](int32_t cellTop, int32_t c) {
    const int32_t x0 = c * n;
    int64_t sum[3] = {0, 0, 0};
    for (int32_t k = 0; k < n; ++k) {
      // Rows are not clamped: the source must offer each row from cellTop to cellTop + n - 1, even
      // where the cell begins above the band or ends below it.
      const int32_t row = cellTop + k;
      for (int32_t u = x0; u < x0 + n; ++u) {
        // Columns past the edge repeat the last one, so the divisor stays n * n. With w = 100 and
        // n = 16, the last cell counts column 99 thirteen times.
        const int32_t xc = std::min(u, w - 1);
        if (layout == Layout::Packed24) {
          const uint8_t* p = source->plane[0][row] + 3 * xc;
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        } else {
          sum[0] += source->plane[0][row][xc];
          // Chroma is added once for each luma position, so the same area divides all three sums.
          const int32_t cr = (cellTop >> 1) + (k >> 1), cc = ChromaColumn(layout, xc);
          sum[1] += source->plane[1][cr][cc];
          sum[2] += source->plane[2][cr][cc];
        }
      }
    }
    for (int ch = 0; ch < 3; ++ch) {
      const auto v = static_cast<uint8_t>(sum[ch] / area);
      cache[layout == Layout::Packed24 ? 3 * c + ch : ch * cells + c] = v;
    }
  };
  const int32_t firstCell = rect->left / n, lastCell = (rect->right - 1) / n;
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    const int32_t cellTop = n * (y / n);
    // A band that starts inside a cell must fill the cache before using it. Averaging from
    // cellTop, not from y, gives two bands that share a cell the same colour.
    if (y == rect->top || y == cellTop)
      for (int32_t c = firstCell; c <= lastCell; ++c) fill(cellTop, c);
    if (layout == Layout::Packed24) {
      PaintCellRow(target, rect, y, n, y > rect->top && y != cellTop,
                   [&](int32_t c) { return cache + 3 * c; });
      continue;
    }
    for (int32_t x = rect->left; x < rect->right; ++x) {
      const int32_t c = x / n;
      if (layout == Layout::Packed24) {
        uint8_t* p = target->plane[0][y] + 3 * x;
        p[0] = cache[3 * c];
        p[1] = cache[3 * c + 1];
        p[2] = cache[3 * c + 2];
      } else {
        target->plane[0][y][x] = cache[c];
        const int32_t cc = ChromaColumn(layout, x);
        // Where neighbouring pixels share a chroma column, the later one decides: with n = 3,
        // columns 2 and 3 lie in cells 0 and 1, and cell 1's chroma stays.
        target->plane[1][y >> 1][cc] = cache[cells + c];
        target->plane[2][y >> 1][cc] = cache[2 * cells + c];
      }
    }
  }
  return ImageEffectOk;
}

int32_t MosaicSampleKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                           const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const Layout layout = LayoutOf(o);
  if (layout == Layout::None) return ImageEffectUnsupported;
  if (!CellSizeOk(o)) return ImageEffectBadArgument;
  const int32_t n = o->params[0];
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    // The cell's top row can lie above the band: n = 10 and y = 27 read row 20, so the source must
    // still provide it.
    const int32_t sy = n * (y / n);
    if (layout == Layout::Packed24) {
      const uint8_t* row = source->plane[0][sy];
      PaintCellRow(target, rect, y, n, y > rect->top && y != sy, [&](int32_t c) { return row + 3 * n * c; });
      continue;
    }
    for (int32_t x = rect->left; x < rect->right; ++x) {
      const int32_t sx = n * (x / n);
      if (layout == Layout::Packed24) {
        const uint8_t* s = source->plane[0][sy] + 3 * sx;
        uint8_t* t = target->plane[0][y] + 3 * x;
        t[0] = s[0];
        t[1] = s[1];
        t[2] = s[2];
        continue;
      }
      target->plane[0][y][x] = source->plane[0][sy][sx];
      const int32_t tc = ChromaColumn(layout, x), sc = ChromaColumn(layout, sx);
      target->plane[1][y >> 1][tc] = source->plane[1][sy >> 1][sc];
      target->plane[2][y >> 1][tc] = source->plane[2][sy >> 1][sc];
    }
  }
  return ImageEffectOk;
}

// Sphere on class 48: the scale of a pixel inside the inscribed ellipse from its squared relative
// radius, the source position by two multiplications and shifts, kept inside the image.
int32_t SphereKernelSemiPlanar(ImageEffectObject* o, const ImageEffectRect* rect,
                               const ImageEffectRows* target, const ImageEffectRows* source,
                               const ImageEffectRows*, uint8_t**) {
  const int32_t w = o->targetWidth, h = o->targetHeight, m = std::max(w, h);
  if (o->table.data == nullptr || int64_t{o->table.size} < 4 * (1024 + int64_t{m}))
    return ImageEffectBadArgument;
  const auto* scale = reinterpret_cast<const int32_t*>(o->table.data);
  const auto* terms = scale + 1024;
  auto pixel = [&](int32_t x, int32_t y, bool chroma) {
    // Each entry packs two signed 16-bit terms, the row's in the upper half and the column's in
    // the lower; the casts restore their signs. One array serves both directions, hence max(w, h)
    // entries.
    const int32_t q = int32_t{static_cast<int16_t>(static_cast<uint32_t>(terms[y]) >> 16)} +
                      int32_t{static_cast<int16_t>(static_cast<uint32_t>(terms[x]) & 0xFFFF)};
    int32_t sx = x, sy = y;
    // Sums outside the 1024 scale entries, negative ones included, leave the pixel where it is.
    if (q >= 0 && q < 1024) {
      const int64_t f = scale[q];
      sy = (h - 1) - static_cast<int32_t>((f * (h - 1 - 2 * y) + (2 * int64_t{h} - 1) * 8192) >> 15);
      // A scale of 16384 gives back x exactly, and the row formula does the same for y. With w =
      // 100 and f = 8192, x = 70 reads column 60, about halfway to the centre.
      sx = static_cast<int32_t>((f * (2 * x - w + 1) + (2 * int64_t{w} - 1) * 8192) >> 15);
      sx = std::clamp(sx, 0, w - 1);
      sy = std::clamp(sy, 0, h - 1);
    }
    target->plane[0][y][x] = source->plane[0][sy][sx];
    if (chroma) {
      for (int p : {2, 1}) target->plane[p][y >> 1][x & ~1] = source->plane[p][sy >> 1][sx & ~1];
    }
  };
  // Odd rows carry no chroma and go first, then the even rows. From top = 5 the loops start at
  // rows 5 and 6, from top = 4 at rows 5 and 4.
  for (int32_t y = rect->top | 1; y < rect->bottom; y += 2)
    for (int32_t x = rect->left; x < rect->right; ++x) pixel(x, y, false);
  for (int32_t y = (rect->top + 1) & ~1; y < rect->bottom; y += 2)
    for (int32_t x = rect->left; x < rect->right; ++x) pixel(x, y, (x & 1) == 0);
  return ImageEffectOk;
}

ImageEffectKernel ChooseWarpKernel(const ImageEffectObject* o) {
  const bool common = o->format == 0x16000777 || o->format == 0x16001777 ||
                      o->formatClass == EffectClassSemiPlanarCrCb || o->format == 0x50000811;
  switch (o->effectId) {
    case 0x6500:
      return common ? BulgeWarpKernel : nullptr;
    case 0x5A00:
      return common ? LensWarpKernel : nullptr;
    case 0x4200:  // the other formats take the row stage's block sampling
      // The mosaics go by LayoutOf, the same test they repeat on entry, while the bulge and the
      // lens use the list above.
      return LayoutOf(o) != Layout::None ? MosaicAverageKernel : nullptr;
    case 0x7B00:
      return LayoutOf(o) != Layout::None ? MosaicSampleKernel : nullptr;
    case 0x2500:
      return o->formatClass == EffectClassSemiPlanarCrCb ? SphereKernelSemiPlanar : nullptr;
    default:
      return nullptr;
  }
}
