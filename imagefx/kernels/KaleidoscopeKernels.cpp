// Kaleidoscope: the triangle's edges as Q15 lines in the image, the tile's three dividing lines, a
// first pass that reads the source at each tile pixel's folded place inside the triangle, the tone
// copies of the two tone modes, and a second pass that folds every output position into the tile.
// The fold divides exactly (64-bit), so positions far from the origin land in the right cell.

#include "imagefx/kernels/KaleidoscopeKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imagefx/kernels/LookLayout.h"

namespace {

// Turns one equilateral triangle of the source into a repeating pattern that fills the target. Run
// computes the Geometry in floats, freezes it as Q15 integers, writes a rectangular tile into the
// object's table block behind the 256-byte tone table, then reads that tile back for the output
// pixels. The tile pass and the tone copies must split the tile by the same RegionOf, and both
// must be finished before the output pass starts. The three exported kernels differ just in the
// Kind they hand to Run. The tile lives in the object's block, so concurrent calls on one object
// would overwrite each other's work.
enum Edge { E01, E02, E12 };
enum Region { L, T, D, R };

// The result is 64-bit because a distance of 70000 pixels times 32768 no longer fits 32 bits. The
// cast truncates towards zero.
int64_t Q15(float f) {
  return static_cast<int64_t>(f * 32768.0f);
}

float Root(float sumOfSquares) {
  return static_cast<float>(std::sqrt(static_cast<double>(sumOfSquares)));
}

// Two edges, m and n, solved for the image position at Q15 distances a from m and b from n.
struct Pair {
  // Terms of Cramer's rule for the two line equations: cx and cy are the constant parts, and inv
  // is 32768 / det, which carries the sign of det.
  int64_t nyN, nyM, nxN, nxM, cx, cy, inv;
  void Solve(int64_t a, int64_t b, int32_t* xi, int32_t* fx, int32_t* yi, int32_t* fy) const {
    // The bracket is Q15 and inv is Q15, so the product has 30 fraction bits and the shift by 20
    // leaves 10. The later shift by 10 floors, so -1 splits into pixel -1 and fraction 1023, and
    // the fraction stays in 0..1023.
    const auto x10 = static_cast<int32_t>(((((nyN * a) >> 15) - ((nyM * b) >> 15) - cx) * inv) >> 20);
    const auto y10 = static_cast<int32_t>((-((((nxN * a) >> 15) - ((nxM * b) >> 15) - cy) * inv)) >> 20);
    *xi = x10 >> 10;
    *fx = x10 - 1024 * *xi;
    *yi = y10 >> 10;
    *fy = y10 - 1024 * *yi;
  }
};

// (r, c) is a unit normal in Q15, so At gives the signed Q15 distance of tile row i, column j from
// the line, not merely a side test.
struct Line {
  int64_t r, c, k;
  int64_t At(int64_t i, int64_t j) const { return r * i + c * j + k; }
};

struct Geometry {
  int32_t rows = 0, columns = 0, mode = 0;
  Pair pairs[3]{};  // (01, 02), (12, 02), (12, 01)
  Line lines[3]{};  // A, B, C
  int64_t cu = 0, ux = 0, uy = 0, d01 = 0, nx01 = 0, ny01 = 0;

  // Walks the tile from left to right: before line A is L, then T up to B, D up to C, and R
  // beyond. All three distances are filled in before the tests, because callers use them as well
  // as the region.
  Region RegionOf(int32_t i, int32_t j, int64_t e[3]) const {
    for (int k = 0; k < 3; ++k) e[k] = lines[k].At(i, j);
    if (e[0] < 0) return L;
    if (e[1] >= 0) return T;
    return e[2] < 0 ? D : R;
  }
};

Geometry GeometryOf(const ImageEffectObject* o) {
  Geometry g;
  // A turn by 120 degrees maps the triangle onto itself, so the angle is brought into 0..119; the
  // added 120 handles negative input, as in -30 giving 90.
  const int32_t degrees = ((o->params[0] % 120) + 120) % 120;
  const float rf = static_cast<float>(o->params[1]), cxf = static_cast<float>(o->params[3]),
              cyf = static_cast<float>(o->params[4]);
  g.mode = o->params[2] == 1 || o->params[2] == 2 ? o->params[2] : 0;
  KaleidoscopeTileSize(o->params[1], &g.rows, &g.columns);
  float vx[3], vy[3];
  for (int k = 0; k < 3; ++k) {
    const double theta = (degrees + 120.0 * k) * 6.28318 / 360;
    vx[k] = static_cast<float>(std::cos(theta) * static_cast<double>(rf) + static_cast<double>(cxf));
    vy[k] = static_cast<float>(std::sin(theta) * static_cast<double>(rf) + static_cast<double>(cyf));
  }
  static constexpr int kEnds[3][3] = {{0, 1, 1}, {0, 2, 2}, {1, 2, 2}};  // ends, then the anchor
  float nx[3], ny[3], d[3], mx01 = 0, my01 = 0;
  for (int e = 0; e < 3; ++e) {
    const float mx = (vx[kEnds[e][0]] + vx[kEnds[e][1]]) * 0.5f,
                my = (vy[kEnds[e][0]] + vy[kEnds[e][1]]) * 0.5f;
    // The normal runs from the edge's midpoint to the centre, so distances are zero on the edge
    // and positive inside the triangle.
    const float ex = cxf - mx, ey = cyf - my, len = Root(ex * ex + ey * ey);
    nx[e] = ex / len;
    ny[e] = ey / len;
    d[e] = -(nx[e] * vx[kEnds[e][2]] + ny[e] * vy[kEnds[e][2]]);
    if (e == E01) mx01 = mx, my01 = my;
  }
  float ux = vx[1] - mx01, uy = vy[1] - my01;
  const float ulen = Root(ux * ux + uy * uy);
  ux /= ulen;
  uy /= ulen;
  // The origin along edge 01 is the foot of the third vertex, which is the edge's midpoint. The
  // chosen triangle is therefore cut in two halves at u = 0.
  const float cu = -(ux * vx[2] + uy * vy[2]);
  g.cu = Q15(cu), g.ux = Q15(ux), g.uy = Q15(uy), g.d01 = Q15(d[E01]), g.nx01 = Q15(nx[E01]),
  g.ny01 = Q15(ny[E01]);
  static constexpr int kPairs[3][2] = {{E01, E02}, {E12, E02}, {E12, E01}};
  for (int p = 0; p < 3; ++p) {
    const int m = kPairs[p][0], n = kPairs[p][1];
    // The edges of an equilateral triangle meet at 60 degrees, so the size of det stays near 0.866
    // and the division below is well defined.
    const float det = nx[m] * ny[n] - ny[m] * nx[n];
    g.pairs[p] = {Q15(ny[n]),
                  Q15(ny[m]),
                  Q15(nx[n]),
                  Q15(nx[m]),
                  Q15(d[m] * ny[n] - ny[m] * d[n]),
                  Q15(d[m] * nx[n] - nx[m] * d[n]),
                  static_cast<int64_t>(32768.0 / static_cast<double>(det))};
  }
  const float h = static_cast<float>(g.rows), w = static_cast<float>(g.columns),
              w3 = static_cast<float>(g.columns / 3), w23 = static_cast<float>((2 * g.columns) / 3);
  const float nr = rf - h / 2;
  // The dividing lines zigzag between the tile's top and bottom: A from the bottom left corner to
  // a third of the top, B down to two thirds of the bottom, C up to the top right corner.
  const float nc[3] = {w3 - w3 / 2, w3 - (w23 + w3) / 2, w - (w + w23) / 2};
  for (int k = 0; k < 3; ++k) {
    const float len = Root(nr * nr + nc[k] * nc[k]);
    const float r = nr / len, c = nc[k] / len;
    // Each constant makes its line pass through a known point, given as (row, column): (h, 0) for
    // A, (h, w23) for B and (0, w) for C.
    const float constant = k == 0 ? -(r * h) : k == 1 ? -(r * h + c * w23) : -(c * w);
    g.lines[k] = {Q15(r), Q15(c), Q15(constant)};
  }
  return g;
}

// Bilinear source sample with 10-bit weights; the column and row past the image repeat the edge.
int32_t Bilinear(const ImageEffectRows* s, int32_t plane, int32_t step, int32_t offset, int32_t xi,
                 int32_t fx, int32_t yi, int32_t fy, int32_t w, int32_t h) {
  const uint8_t* r0 = s->plane[plane][yi];
  const uint8_t* r1 = s->plane[plane][std::min(yi + 1, h - 1)];
  const int32_t x0 = step * xi + offset, x1 = step * std::min(xi + 1, w - 1) + offset;
  // Each blend adds 10 fraction bits, so the final shift by 20 returns to 0..255.
  const int64_t top = r0[x0] * 1024 + (r0[x1] - r0[x0]) * fx;
  const int64_t bottom = r1[x0] * 1024 + (r1[x1] - r1[x0]) * fx;
  return looks::Clamp255(static_cast<int32_t>((top * 1024 + (bottom - top) * fy) >> 20));
}

// A folded Q15 position along a tile side of `cells` pixels: the pixel index and the fraction.
void Clamp(int64_t pos, int32_t cells, int32_t* index, int32_t* fraction) {
  if (cells < 2) {
    *index = 0, *fraction = 0;
    return;
  }
  int64_t i = pos >> 15;
  if (pos < 0) {
    i = 0;
  } else if (i >= cells - 1) {
    // The index stops at cells - 2 with fraction 0, so the neighbour one step on is still inside
    // the tile. This covers a position equal to the full cell length, which the fold can produce.
    i = cells - 2;
    pos = i * 32768;
  }
  *index = static_cast<int32_t>(i);
  *fraction = static_cast<int32_t>(pos - i * 32768);
}

enum class Kind { Rgb24, Planar, Pairs };

int32_t Run(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
            const ImageEffectRows* source, Kind kind) {
  // The target size also bounds the source reads below, so the source rows must cover the same
  // width and height.
  const int32_t w = o->targetWidth, h = o->targetHeight;
  if (rect->left != 0 || rect->top != 0 || rect->right != w || rect->bottom != h)
    return ImageEffectUnsupported;
  // A radius below 1 would give a tile without rows and a division by zero in the fold.
  if (o->params[1] < 1) return ImageEffectBadArgument;
  const Geometry g = GeometryOf(o);
  const int64_t n = int64_t{g.rows} * g.columns;
  const int32_t tonePlanes = kind == Kind::Rgb24 ? 3 : 1;
  // The first set has three planes, the later ones just the toned planes. Radius 100 gives a 150
  // by 259 tile, n = 38850, so mode 2 needs 256 + 9n = 349906 bytes for 24-bit pixels and 256 + 5n
  // = 194506 otherwise.
  const int64_t set2 = 256 + 3 * n, set3 = 256 + (kind == Kind::Rgb24 ? 6 : 4) * n;
  const int64_t need = g.mode == 0 ? set2 : g.mode == 1 ? set2 + tonePlanes * n : set3 + tonePlanes * n;
  if (o->table.data == nullptr || int64_t{o->table.size} < need) return ImageEffectBadArgument;
  uint8_t* work = o->table.data;
  const uint8_t* tone = work;
  uint8_t* sets[3] = {work + 256, work + set2, work + set3};
  auto plane = [&](int set, int p) { return sets[set] + p * n; };

  // First pass: every tile pixel from the source inside the chosen triangle.
  for (int32_t i = 0; i < g.rows; ++i)
    for (int32_t j = 0; j < g.columns; ++j) {
      int64_t e[3];
      const Region region = g.RegionOf(i, j, e);
      const int64_t top = int64_t{i} * 32768, bottom = int64_t{g.rows - i} * 32768;
      int32_t xi, fx, yi, fy;
      // Each region supplies its distances to two triangle edges. Neighbouring regions agree on
      // their shared line, for instance L and T both have distance 0 from edge 02 on line A, so
      // the tile has mirror images without seams.
      if (region == L) g.pairs[0].Solve(top, -e[0], &xi, &fx, &yi, &fy);
      if (region == T) g.pairs[1].Solve(bottom, e[0], &xi, &fx, &yi, &fy);
      if (region == D) g.pairs[0].Solve(-e[1], top, &xi, &fx, &yi, &fy);
      if (region == R) g.pairs[2].Solve(e[2], bottom, &xi, &fx, &yi, &fy);
      // Bilinear clamps just the far neighbours, so the position itself must lie in the image.
      // Otherwise the tile pixel is not written.
      if (yi < 0 || yi >= h || xi < 0 || xi >= w) continue;
      const int64_t k = int64_t{i} * g.columns + j;
      if (kind == Kind::Rgb24) {
        for (int c = 0; c < 3; ++c)
          plane(0, c)[k] = static_cast<uint8_t>(Bilinear(source, 0, 3, c, xi, fx, yi, fy, w, h));
      } else {
        plane(0, 0)[k] = static_cast<uint8_t>(Bilinear(source, 0, 1, 0, xi, fx, yi, fy, w, h));
        // Chroma takes the nearest sample: column 7 reads byte 6 of interleaved pairs but sample 3
        // of a separate plane.
        const int32_t cc = kind == Kind::Pairs ? (xi & ~1) : (xi >> 1);
        plane(0, 1)[k] = source->plane[1][yi >> 1][cc];
        plane(0, 2)[k] = source->plane[2][yi >> 1][cc];
      }
    }

  // Tone copies: mode 1 tones the mirrored triangles' tile (set 1 in L and D, set 2 in T and R);
  // mode 2 tones set 1 everywhere, set 2 but in L, set 3 but in R.
  if (g.mode != 0) {
    for (int p = 0; p < tonePlanes; ++p) {
      // The copies must be taken before the loop below, which tones the first set in place.
      std::memcpy(plane(1, p), plane(0, p), static_cast<size_t>(n));
      if (g.mode == 2) std::memcpy(plane(2, p), plane(0, p), static_cast<size_t>(n));
    }
    for (int32_t i = 0; i < g.rows; ++i)
      for (int32_t j = 0; j < g.columns; ++j) {
        int64_t e[3];
        const Region region = g.RegionOf(i, j, e);
        const int64_t k = int64_t{i} * g.columns + j;
        for (int p = 0; p < tonePlanes; ++p) {
          // Read before any set is written, so a pixel goes through the tone table once.
          const uint8_t toned = tone[plane(0, p)[k]];
          if (g.mode == 1) {
            plane(region == L || region == D ? 0 : 1, p)[k] = toned;
          } else {
            plane(0, p)[k] = toned;
            if (e[0] >= 0) plane(1, p)[k] = toned;
            if (e[0] < 0 || e[2] < 0) plane(2, p)[k] = toned;
          }
        }
      }
  }

  // Second pass: each output position folded into the tile by its cell along and across edge 01.
  const int64_t cellW = int64_t{g.columns} * 32768, cellH = int64_t{g.rows} * 32768;
  const int64_t dx = g.columns > 1 ? 1 : 0, dy = g.rows > 1 ? g.columns : 0;
  for (int32_t y = 0; y < h; ++y) {
    // u runs along edge 01 and v is the distance from it. Integer steps from a fresh row start add
    // up without rounding drift.
    int64_t u = g.cu + y * g.uy, v = g.d01 + y * g.ny01;
    for (int32_t x = 0; x < w; ++x, u += g.ux, v += g.nx01) {
      int64_t gx, col, gy, s;
      KaleidoscopeCell(u, cellW, &gx, &col);
      // With 259 columns, u = 10 pixels lands in cell 0 at column 249, and u = -10 in cell -1 at
      // column 10.
      col = u >= 0 ? cellW - col : -col;
      KaleidoscopeCell(v, cellH, &gy, &s);
      // Cells alternate like a chessboard; flipped ones read the tile's rows upside down so that
      // edges meet.
      const bool flipped = ((gx ^ gy) & 1) == 0;
      const int64_t row = flipped ? (v >= 0 ? cellH - s : -s) : (v >= 0 ? s : s + cellH);
      int32_t ri, fr, ci, fc;
      Clamp(row, g.rows, &ri, &fr);
      Clamp(col, g.columns, &ci, &fc);
      int set = 0;
      if (g.mode == 1 && !flipped) set = 1;
      // These two cells hold the halves of the chosen triangle, in R for cell 0 and L for cell -1.
      // Their sets leave just that region untoned, so the original stands out from its toned
      // copies.
      if (g.mode == 2 && gy == 0 && (gx == 0 || gx == -1)) set = gx == 0 ? 2 : 1;
      const int64_t base = int64_t{ri} * g.columns + ci;
      auto sample = [&](const uint8_t* t) {
        const int64_t t00 = t[base], t01 = t[base + dx], t10 = t[base + dy], t11 = t[base + dy + dx];
        const int64_t upper = (t00 * 32768 + (t01 - t00) * fc) >> 15;
        const int64_t lower = (t10 * 32768 + (t11 - t10) * fc) >> 15;
        return static_cast<uint8_t>((upper * 32768 + (lower - upper) * fr) >> 15);
      };
      if (kind == Kind::Rgb24) {
        uint8_t* out = target->plane[0][y] + 3 * x;
        for (int c = 0; c < 3; ++c) out[c] = sample(plane(set, c));
        continue;
      }
      target->plane[0][y][x] = sample(plane(set, 0));
      if ((x & 1) == 0 && (y & 1) == 0) {
        const int32_t cc = kind == Kind::Pairs ? x : x >> 1;
        // Chroma is read from the first set whatever the mode, since the tone copies hold no
        // chroma.
        target->plane[1][y >> 1][cc] = plane(0, 1)[base];
        target->plane[2][y >> 1][cc] = plane(0, 2)[base];
      }
    }
  }
  return ImageEffectOk;
}

}  // namespace

void KaleidoscopeCell(int64_t q, int64_t cell, int64_t* index, int64_t* rest) {
  if (q >= 0) {
    *index = q / cell;
    *rest = q - *index * cell;
  } else {
    // Division truncates towards zero, so q = -250 with cell 100 gives index -3 and rest -50. An
    // exact multiple goes to the farther cell: -200 gives index -3 and rest 0.
    const int64_t t = -q / cell;
    *index = -1 - t;
    *rest = q + t * cell;
  }
}

// Columns follow from the already rounded rows: radius 5 gives 7 rows and 12 columns, radius 1 a
// single pixel.
void KaleidoscopeTileSize(int32_t radius, int32_t* rows, int32_t* columns) {
  *rows = static_cast<int32_t>((3 * int64_t{radius}) / 2);
  *columns = static_cast<int32_t>(3.0 * *rows / std::sqrt(3.0));
}

int32_t KaleidoscopeKernel24(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                             const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return Run(o, rect, target, source, Kind::Rgb24);
}

int32_t KaleidoscopeKernelPlanar(ImageEffectObject* o, const ImageEffectRect* rect,
                                 const ImageEffectRows* target, const ImageEffectRows* source,
                                 const ImageEffectRows*, uint8_t**) {
  return Run(o, rect, target, source, Kind::Planar);
}

int32_t KaleidoscopeKernelClass48(ImageEffectObject* o, const ImageEffectRect* rect,
                                  const ImageEffectRows* target, const ImageEffectRows* source,
                                  const ImageEffectRows*, uint8_t**) {
  return Run(o, rect, target, source, Kind::Pairs);
}

ImageEffectKernel ChooseKaleidoscopeKernel(const ImageEffectObject* o) {
  if (o->effectId != 0x5900) return nullptr;
  if (o->formatClass == EffectClassSemiPlanarCrCb) return KaleidoscopeKernelClass48;
  if (o->format == 0x16000777 || o->format == 0x16001777) return KaleidoscopeKernel24;
  return o->format == 0x50000811 ? KaleidoscopeKernelPlanar : nullptr;
}
