#include "ui/render/Textures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace PubQuillon {

const uint8_t* GetMulDiv255Table() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(511 * 256);
    for (int i = -255; i <= 255; ++i)
      for (int j = 0; j < 256; ++j)
        t[static_cast<size_t>((i + 255) * 256 + j)] = static_cast<uint8_t>((i * j + 127) / 255);
    return t;
  }();
  return table.data() + 255 * 256;
}

std::unique_ptr<plat::GraphicsSurface> CreateTextureFromDib(plat::GraphicsDevice* device,
                                                            const DibDescriptor& dib, int32_t flags) {
  if (!device || !dib.pixels || dib.width <= 0 || dib.height <= 0) return nullptr;
  if (dib.bitCount != 8 && dib.bitCount != 24 && dib.bitCount != 32) return nullptr;
  const int64_t rowBytes = static_cast<int64_t>(dib.width) * (dib.bitCount / 8);
  if (dib.stride < rowBytes) return nullptr;
  const int32_t border = (flags & kTextureNoBorder) ? 0 : 1;
  const int64_t w = static_cast<int64_t>(dib.width) + 2 * border,
                h = static_cast<int64_t>(dib.height) + 2 * border;
  const int32_t limit = device->GetInfo().maxSurfaceSize;
  if (w > limit || h > limit) return nullptr;
  std::vector<uint8_t> out(static_cast<size_t>(w * h * 4), 0);  // the border stays transparent black
  const uint8_t* table = GetMulDiv255Table();
  for (int32_t y = 0; y < dib.height; ++y) {
    const int32_t memoryRow = (flags & kTextureTopDown) ? y : dib.height - 1 - y;
    const uint8_t* src = dib.pixels + static_cast<int64_t>(memoryRow) * dib.stride;
    uint8_t* dst = &out[static_cast<size_t>(((y + border) * w + border) * 4)];
    for (int32_t x = 0; x < dib.width; ++x, dst += 4) {
      if (dib.bitCount == 8) {  // grey
        dst[0] = dst[1] = dst[2] = src[x];
        dst[3] = 255;
        continue;
      }
      if (dib.bitCount == 24) {
        const uint8_t* p = src + x * 3;
        dst[0] = p[0];
        dst[1] = p[1];
        dst[2] = p[2];
        dst[3] = 255;
        continue;
      }
      const uint8_t* p = src + x * 4;
      const uint8_t a = p[3];
      if (flags & kTexturePremultiplied) {
        dst[0] = p[0];
        dst[1] = p[1];
        dst[2] = p[2];
      } else {
        const uint8_t* row = table + a * 256;
        dst[0] = row[p[0]];
        dst[1] = row[p[1]];
        dst[2] = row[p[2]];
      }
      dst[3] = a;
    }
  }
  return device->CreateSurfaceFromPixels(static_cast<int32_t>(w), static_cast<int32_t>(h), out.data(),
                                         static_cast<int32_t>(w * 4));
}

// ---- Geometry ----

namespace {

bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

void Apply(const plat::Affine& m, double x, double y, double* ox, double* oy) {
  *ox = m.a * x + m.c * y + m.e;
  *oy = m.b * x + m.d * y + m.f;
}

void ComputeBounds(TexturedGrid* g) {
  if (g->IsEmpty()) return;
  const double xs[2] = {g->columns.front().from, g->columns.back().to};
  const double ys[2] = {g->rows.front().from, g->rows.back().to};
  double l = 0, t = 0, r = 0, b = 0;
  bool first = true;
  for (double x : xs)
    for (double y : ys) {
      double px = 0, py = 0;
      Apply(g->placement, x, y, &px, &py);
      if (first || px < l) l = px;
      if (first || px > r) r = px;
      if (first || py < t) t = py;
      if (first || py > b) b = py;
      first = false;
    }
  g->boundsLeft = static_cast<float>(l);
  g->boundsTop = static_cast<float>(t);
  g->boundsRight = static_cast<float>(r);
  g->boundsBottom = static_cast<float>(b);
}

// One axis of a nine-block: the near margin ends at `lo`, the far margin starts at `hi` (image units,
// image size `size`), one texel is `texel` units, the target is `target` units and the texture `tex`
// pixels. Five spans: near margin, stretch band, centre, stretch band, far margin. A stretch band repeats
// the centre's edge texel, sampled at its middle (at the texel boundary it would be half the margin's,
// or half the transparent border when the margin is 0), and reaches half a texel into the centre: the
// centre is sampled between the middles of its edge texels only, so that no point of it, turned or
// placed between pixels, blends in the margin beyond the band. A centre narrower than a texel gives its
// middle.
void FrameAxis(double lo, double hi, double size, double texel, double target, double tex,
               std::vector<GridSpan>* out) {
  const double x1 = lo, x2 = lo + (target - size) / 2, x3 = x2 + (hi - lo), x4 = target - (size - hi);
  const double a = (lo + texel) / (size + 2 * texel) * tex, b = (hi + texel) / (size + 2 * texel) * tex;
  if (b - a >= 1) {
    const double half = texel / 2;
    *out = {{-texel, x1, 0, a},
            {x1, x2 + half, a + 0.5, a + 0.5},
            {x2 + half, x3 - half, a + 0.5, b - 0.5},
            {x3 - half, x4, b - 0.5, b - 0.5},
            {x4, target + texel, b, tex}};
  } else {
    const double middle = (a + b) / 2;
    *out = {{-texel, x1, 0, a},
            {x1, x2, middle, middle},
            {x2, x3, a, b},
            {x3, x4, middle, middle},
            {x4, target + texel, b, tex}};
  }
}

// x modulo a positive period, in [0, period).
double PeriodicOffset(double x, double period) {
  double r = x - std::floor(x / period) * period;
  return (r >= period || r < 0) ? 0 : r;
}

}  // namespace

void DrawTexturedGrid(plat::GraphicsDevice* device, plat::GraphicsSurface* texture, const TexturedGrid& grid,
                      const plat::Affine& matrix, uint8_t alpha) {
  if (!device || !texture || alpha == 0) return;
  const plat::Affine placed = grid.placement.Then(matrix);
  for (const GridSpan& r : grid.rows)
    for (const GridSpan& c : grid.columns) {
      const double w = c.to - c.from, h = r.to - r.from;
      if (!(w > 0) || !(h > 0)) continue;
      device->DrawSurfaceArea(texture, {c.srcFrom, r.srcFrom, c.srcTo, r.srcTo},
                              plat::Affine::Translation(c.from, r.from).Then(placed), w, h, alpha);
    }
}

int32_t BuildImageQuad(int32_t texWidth, int32_t texHeight, const plat::Affine* matrix, const DRect& drawing,
                       const DRect& image, TexturedGrid* out) {
  if (!out) return 0;
  out->Clear();
  const double iw = image.right - image.left, ih = image.bottom - image.top;
  if (texWidth < 3 || texHeight < 3 || !(drawing.right > drawing.left) || !(drawing.bottom > drawing.top) ||
      !(iw > 0) || !(ih > 0) ||
      !Finite({drawing.left, drawing.top, drawing.right, drawing.bottom, image.left, image.top, image.right,
               image.bottom}) ||
      (matrix && !matrix->IsFinite()))
    return 0;
  const double sx = (texWidth - 2) / iw, sy = (texHeight - 2) / ih;
  out->columns = {{drawing.left, drawing.right, 1 + (drawing.left - image.left) * sx,
                   texWidth - (1 + (image.right - drawing.right) * sx)}};
  out->rows = {{drawing.top, drawing.bottom, 1 + (drawing.top - image.top) * sy,
                texHeight - (1 + (image.bottom - drawing.bottom) * sy)}};
  const plat::Affine m = matrix ? *matrix : plat::Affine{};
  double ox = 0, oy = 0;
  Apply(m, image.left, image.top, &ox, &oy);
  out->placement = m.Then(plat::Affine::Translation(std::floor(ox) - ox, std::floor(oy) - oy));
  ComputeBounds(out);
  return 1;
}

int32_t BuildNineBlock(int32_t texWidth, int32_t texHeight, const NineBlockParams& p, double targetWidth,
                       double targetHeight, const double* scale, TexturedGrid* out) {
  if (!out) return 0;
  out->Clear();
  if (p.kind != 1 || texWidth < 3 || texHeight < 3 || !(targetWidth > 0) || !(targetHeight > 0) ||
      !Finite({targetWidth, targetHeight, p.imageWidth, p.imageHeight, p.left, p.right, p.top, p.bottom}))
    return 0;
  double w = p.imageWidth != 0 ? p.imageWidth : texWidth - 2;
  double h = p.imageHeight != 0 ? p.imageHeight : texHeight - 2;
  double left = p.left, right = p.right, top = p.top, bottom = p.bottom;
  if (scale && (scale[0] != 1 || scale[1] != 1)) {
    if (!(scale[0] > 0) || !(scale[1] > 0) || !Finite({scale[0], scale[1]})) return 0;
    w /= scale[0];
    left /= scale[0];
    right /= scale[0];
    h /= scale[1];
    top /= scale[1];
    bottom /= scale[1];
  }
  if (!(w > 0) || !(h > 0)) return 0;
  double l = std::clamp(left, 0.0, w), r = std::clamp(w - right, 0.0, w);
  double t = std::clamp(top, 0.0, h), b = std::clamp(h - bottom, 0.0, h);
  r = std::max(r, l);
  b = std::max(b, t);
  if (w > targetWidth) {
    const double f = targetWidth / w;
    w *= f;
    l *= f;
    r *= f;
  }
  if (h > targetHeight) {
    const double f = targetHeight / h;
    h *= f;
    t *= f;
    b *= f;
  }
  FrameAxis(l, r, w, w / (texWidth - 2), targetWidth, texWidth, &out->columns);
  FrameAxis(t, b, h, h / (texHeight - 2), targetHeight, texHeight, &out->rows);
  ComputeBounds(out);
  return 1;
}

bool TiledCopy(const PixelPlane& src, const PixelPlane& dst, int32_t restartColumn, int32_t restartRow,
               int32_t endColumn, int32_t endRow, int32_t startColumn, int32_t startRow,
               const plat::PixelRect& rect) {
  auto valid = [](const PixelPlane& p) {
    return p.pixels && p.width > 0 && p.height > 0 && p.stride >= static_cast<int64_t>(p.width) * 4;
  };
  if (!valid(src) || !valid(dst)) return false;
  if (restartColumn < 0 || restartColumn >= endColumn || endColumn > src.width || restartRow < 0 ||
      restartRow >= endRow || endRow > src.height || startColumn < restartColumn ||
      startColumn >= endColumn || startRow < restartRow || startRow >= endRow)
    return false;
  if (rect.IsEmpty()) return true;
  if (rect.left < 0 || rect.top < 0 || rect.right > dst.width || rect.bottom > dst.height) return false;
  int32_t row = startRow;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    const uint8_t* srcRow = src.pixels + static_cast<int64_t>(row) * src.stride;
    uint8_t* dstRow = dst.pixels + static_cast<int64_t>(y) * dst.stride;
    int32_t column = startColumn;
    for (int32_t x = rect.left; x < rect.right;) {
      const int32_t n = std::min(rect.right - x, endColumn - column);
      std::memcpy(dstRow + static_cast<int64_t>(x) * 4, srcRow + static_cast<int64_t>(column) * 4,
                  static_cast<size_t>(n) * 4);
      x += n;
      column = restartColumn;
    }
    if (++row == endRow) row = restartRow;
  }
  return true;
}

int32_t BuildTileTextures(plat::GraphicsDevice* device, plat::GraphicsSurface* tile, const TileParams& p,
                          double targetWidth, double targetHeight,
                          std::unique_ptr<plat::GraphicsSurface>* outTexture, TexturedGrid* out) {
  if (!outTexture || !out) return 0;
  outTexture->reset();
  out->Clear();
  if (!device || !tile || !tile->IsAlive() || p.kind != 2 || !(targetWidth > 0) || !(targetHeight > 0) ||
      !Finite({targetWidth, targetHeight, p.tileWidth, p.tileHeight, p.offsetX, p.offsetY}))
    return 0;
  const int32_t texW = tile->Width(), texH = tile->Height(), tw = texW - 2, th = texH - 2;
  if (tw <= 0 || th <= 0) return 0;
  const int32_t q = std::max(1, 239 / tw), o = std::max(1, 239 / th);
  const int32_t bigW = tw * q, bigH = th * o, sizeW = bigW + 8, sizeH = bigH + 8;
  const double tileW = p.tileWidth != 0 ? p.tileWidth : tw, tileH = p.tileHeight != 0 ? p.tileHeight : th;
  if (!(tileW > 0) || !(tileH > 0)) return 0;
  const double stepX = tileW * q, stepY = tileH * o;
  const double ox = PeriodicOffset(p.offsetX, tileW), oy = PeriodicOffset(p.offsetY, tileH);
  const double nxD = std::ceil((targetWidth + ox) / stepX) + 1,
               nyD = std::ceil((targetHeight + oy) / stepY) + 1;
  constexpr double kMaxCells = 1 << 20;  // a tiny tile over a huge target is refused, not drawn forever
  if (!(nxD >= 2) || !(nyD >= 2) || !((nxD - 1) * (nyD - 1) <= kMaxCells)) return 0;
  const int32_t nx = static_cast<int32_t>(nxD), ny = static_cast<int32_t>(nyD);

  std::vector<uint8_t> tilePixels(static_cast<size_t>(texW) * texH * 4);
  if (!device->ReadPixels(tile, {0, 0, texW, texH}, tilePixels.data(), texW * 4)) return 0;
  std::vector<uint8_t> big(static_cast<size_t>(sizeW) * sizeH * 4, 0);
  const PixelPlane from{tilePixels.data(), texW, texH, texW * 4}, to{big.data(), sizeW, sizeH, sizeW * 4};
  auto wrap = [](double v, int32_t period) { return static_cast<int32_t>(std::fmod(std::trunc(v), period)); };
  const int32_t ix = wrap(ox, tw), iy = wrap(oy, th), edgeX = wrap(ox + targetWidth, tw),
                edgeY = wrap(oy + targetHeight, th);
  struct Copy {
    plat::PixelRect rect;
    int32_t column, row;
  };
  // The core [4, 4 + big) holds whole tiles, framed by their wrap-around neighbours.
  const Copy copies[] = {{{3, 3, bigW + 5, bigH + 5}, tw, th},
                         {{3, 1, bigW + 5, 3}, tw, iy + 1},
                         {{3, bigH + 5, bigW + 5, bigH + 7}, tw, edgeY + 1},
                         {{1, 3, 3, bigH + 5}, ix + 1, th},
                         {{bigW + 5, 3, bigW + 7, bigH + 5}, edgeX + 1, th}};
  for (const Copy& c : copies)
    if (!TiledCopy(from, to, 1, 1, tw + 1, th + 1, c.column, c.row, c.rect)) return 0;
  *outTexture = device->CreateSurfaceFromPixels(sizeW, sizeH, big.data(), sizeW * 4);
  if (!*outTexture) return 0;

  auto axis = [](int32_t n, double step, double offset, double target, int32_t bigSize,
                 std::vector<GridSpan>* spans) {
    double prev = 0;
    for (int32_t k = 1; k < n; ++k) {
      const double next = std::min(step * k - offset, target);
      spans->push_back({prev, next, 4, static_cast<double>(bigSize + 4)});
      prev = next;
    }
    spans->front().srcFrom = offset * bigSize / step + 4;
    spans->back().srcTo = (offset + target - (n - 2) * step) * bigSize / step + 4;
  };
  axis(nx, stepX, ox, targetWidth, bigW, &out->columns);
  axis(ny, stepY, oy, targetHeight, bigH, &out->rows);
  ComputeBounds(out);
  return 1;
}

}  // namespace PubQuillon
