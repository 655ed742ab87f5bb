// Emboss, edge sketch, line drawing and hatching kernels: each pixel from a small neighbourhood of
// the source (or, for hatching, its place on the diagonal hatch lines), written straight into the
// target rows.

#include <algorithm>
#include <cstdlib>

#include "imagefx/EffectSetups.h"
#include "imagefx/kernels/KernelDispatch.h"

namespace {

inline uint8_t Clamp255(int32_t v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Luma of the 32-bit kernels, red at byte `red`.
inline int32_t Luma32(const uint8_t* p, int32_t red) {
  // The weights add up to 32768, so white comes back as exactly 255 and the result stays in 0 to
  // 255. Byte 2 - red finds blue in both orders, because red is 0 or 2.
  return (9798 * p[red] + 19235 * p[1] + 3735 * p[2 - red]) >> 15;
}

// Three planes with chroma halved across and halved or full down, or the semi-planar class 48.
bool PlanarLayout(const ImageEffectObject* o) {
  // EmbossPlane and EdgeSketchPlane refuse the layouts turned down here. Class 48 is accepted
  // before the plane count and chroma factors are looked at.
  if (o->formatClass == EffectClassPackedRgb) return false;
  if (o->formatClass == EffectClassSemiPlanarCrCb) return true;
  return o->planeCount == 3 && o->xFactor[1] == 2 && (o->yFactor[1] == 1 || o->yFactor[1] == 2);
}

// The relief is the luma difference between a pixel and the one n columns right and n rows down,
// centred on 128, so flat areas come out mid-grey. Byte 3 is copied unchanged.
template <int32_t red>
void Emboss32(const ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
              const ImageEffectRows* source) {
  const int32_t n = o->params[0], w = o->sourceWidth;
  const bool grey = o->params[1] != 0;
  const uint8_t* clamp = o->table.data + 256;
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const uint8_t* row = source->plane[0][y];
    // Only the column is held inside the image below; the row is not, so the source row table must
    // reach n rows past the rectangle's bottom.
    const uint8_t* below = source->plane[0][y + n];
    uint8_t* out = target->plane[0][y];
    for (int32_t x = r->left; x < r->right; ++x) {
      const uint8_t* p = row + 4 * x;
      const uint8_t* q = below + 4 * std::min(x + n, w - 1);
      // The index runs from -127 to 383, which is why the clamp pointer starts 256 bytes into the
      // table. Lumas 100 and 80 give entry 148.
      const int32_t lp = Luma32(p, red), v = clamp[lp - Luma32(q, red) + 128];
      uint8_t* t = out + 4 * x;
      if (grey) {
        t[0] = t[1] = t[2] = static_cast<uint8_t>(v);
      } else {
        // One shift for all three channels moves the pixel's luma to about v and keeps the channel
        // differences until one clamps: with v 148 and luma 100, each channel gains 48.
        const int32_t e = v - lp;
        for (int c = 0; c < 3; ++c) t[c] = clamp[p[c] + e];
      }
      t[3] = p[3];
    }
  }
}

// The rectangle's column clamp of the planar edge sketch and line drawing.
inline int32_t LeftOf(int32_t x, const ImageEffectRect* r) {
  // At the rectangle's edge a pixel serves as its own neighbour. The limit is the rectangle, not
  // the image, so the outcome there depends on how the rectangle is chosen.
  return x - 1 < r->left ? x : x - 1;
}
inline int32_t RightOf(int32_t x, const ImageEffectRect* r) {
  return x + 1 > r->right - 1 ? x : x + 1;
}

// 2 max(|D1|, |D2|) of the diagonal gradients, columns xl, x, xr, rows above, at and below.
template <typename Value>
inline int32_t Magnitude(const Value& v, int32_t xl, int32_t x, int32_t xr) {
  // Each difference sets the three neighbours around one corner against the three around the
  // opposite corner. With 0 in the left and middle columns and 100 in the right one, d1 is 200, d2
  // is -200 and the result 400. For byte values the result can reach 1530, so callers must cap it
  // before a table lookup.
  const int32_t d1 = (v(xr, 0) + v(x, 1) + v(xr, 1)) - (v(xl, 0) + v(x, -1) + v(xl, -1));
  const int32_t d2 = (v(xl, 0) + v(x, 1) + v(xl, 1)) - (v(xr, 0) + v(x, -1) + v(xr, -1));
  return 2 * std::max(std::abs(d1), std::abs(d2));
}

int32_t EdgeSketchPlanes(const ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                         const ImageEffectRows* source) {
  const uint8_t* t = o->table.data;
  const bool sketch = o->params[1] != 0;
  for (int32_t y = r->bottom - 1; y >= r->top; --y) {
    // Offsetting the row table lets rows[-1] and rows[1] name the neighbouring rows, so valid row
    // pointers are needed one row above and one below the rectangle.
    uint8_t* const* rows = source->plane[0] + y;
    auto v = [&](int32_t x, int32_t dy) { return int32_t{rows[dy][x]}; };
    uint8_t* out = target->plane[0][y];
    for (int32_t x = r->left; x < r->right; ++x) {
      const uint8_t ink = t[std::min(Magnitude(v, LeftOf(x, r), x, RightOf(x, r)), 255)];
      const uint8_t s = rows[0][x];
      // Without the sketch switch, ink above 180 leaves the source sample, and darker ink replaces
      // it only where it is darker still: for a sample of 90, ink 60 gives 60 and ink 120 gives
      // 90.
      out[x] = sketch ? ink : (ink > 180 ? s : std::min(ink, s));
    }
  }
  return ImageEffectOk;
}

template <int32_t red>
void EdgeSketch32(const ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                  const ImageEffectRows* source) {
  const uint8_t* t = o->table.data;
  const bool sketch = o->params[1] != 0;
  const int32_t w = o->sourceWidth;
  for (int32_t y = r->top; y < r->bottom; ++y) {
    uint8_t* const* rows = source->plane[0] + y;
    uint8_t* out = target->plane[0][y];
    for (int32_t x = r->left; x < r->right; ++x) {
      // The columns stop at the image's edges here, unlike the planar version, so pixels just
      // outside the rectangle are read.
      const int32_t xl = std::max(x - 1, 0), xr = std::min(x + 1, w - 1);
      int32_t m[3];
      for (int32_t c = 0; c < 3; ++c) {
        auto v = [&](int32_t column, int32_t dy) { return int32_t{rows[dy][4 * column + c]}; };
        m[c] = Magnitude(v, xl, x, xr);
      }
      const int32_t s = 9798 * m[red] + 19235 * m[1] + 3735 * m[2 - red];
      // 0x7FFFFF is the largest sum that still shifts down to 255; anything above would index past
      // entry 255. The sum itself is at most 1530 * 32768, which fits in 32 bits.
      const uint8_t ink = t[s > 0x7FFFFF ? 255 : s >> 15];
      const uint8_t* p = rows[0] + 4 * x;
      uint8_t* q = out + 4 * x;
      if (sketch) {
        q[0] = q[1] = q[2] = ink;
      } else {
        const int32_t l = Luma32(p, red);
        // Only pixels brighter than their ink are darkened, by the same amount in each channel:
        // luma 150 with ink 60 takes 90 off, so 200 becomes 110 and 40 stops at 0.
        for (int c = 0; c < 3; ++c) q[c] = ink > 180 || l < ink ? p[c] : Clamp255(p[c] + ink - l);
      }
      q[3] = p[3];
    }
  }
}

// The line value of v whose neighbourhood minimum is m: 235 on flat areas, darker at edges.
inline int32_t LineValue(int32_t v, int32_t m) {
  // The minimum includes the pixel itself, so v - m is not negative and the result stays in 0 to
  // 235. A value of 200 beside a minimum of 120 gives 155.
  return std::max(0, 235 - (v - m));
}

int32_t LineDrawingPlane(const ImageEffectRect* r, const ImageEffectRows* target,
                         const ImageEffectRows* source) {
  for (int32_t y = r->top; y < r->bottom; ++y) {
    uint8_t* const* rows = source->plane[0] + y;
    uint8_t* out = target->plane[0][y];
    for (int32_t x = r->left; x < r->right; ++x) {
      const int32_t xl = LeftOf(x, r), xr = RightOf(x, r);
      int32_t m = 255;
      for (int32_t dy = -1; dy <= 1; ++dy)
        m = std::min({m, int32_t{rows[dy][xl]}, int32_t{rows[dy][x]}, int32_t{rows[dy][xr]}});
      out[x] = static_cast<uint8_t>(LineValue(rows[0][x], m));
    }
  }
  return ImageEffectOk;
}

inline int32_t LineLuma(const uint8_t* p) {
  return (3735 * p[0] + 19235 * p[1] + 9798 * p[2]) >> 15;
}

}  // namespace

int32_t EmbossRgba(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                   const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  Emboss32<0>(o, r, target, source);
  return ImageEffectOk;
}

int32_t EmbossBgra(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                   const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  Emboss32<2>(o, r, target, source);
  return ImageEffectOk;
}

// Same relief as the 32-bit version, taken directly from plane 0; no other plane is written.
int32_t EmbossPlane(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                    const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (!PlanarLayout(o)) return ImageEffectUnsupported;
  const int32_t n = o->params[0], w = o->sourceWidth;
  const uint8_t* clamp = o->table.data + 256;
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const uint8_t* row = source->plane[0][y];
    const uint8_t* below = source->plane[0][y + n];
    uint8_t* out = target->plane[0][y];
    for (int32_t x = r->left; x < r->right; ++x) out[x] = clamp[row[x] - below[std::min(x + n, w - 1)] + 128];
  }
  return ImageEffectOk;
}

int32_t EdgeSketchNv(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                     const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return EdgeSketchPlanes(o, r, target, source);
}

int32_t EdgeSketchPlane(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (!PlanarLayout(o)) return ImageEffectUnsupported;
  return EdgeSketchPlanes(o, r, target, source);
}

int32_t EdgeSketchRgba(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  EdgeSketch32<0>(o, r, target, source);
  return ImageEffectOk;
}

int32_t EdgeSketchBgra(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  EdgeSketch32<2>(o, r, target, source);
  return ImageEffectOk;
}

int32_t LineDrawingNv(ImageEffectObject*, const ImageEffectRect* r, const ImageEffectRows* target,
                      const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return LineDrawingPlane(r, target, source);
}

int32_t LineDrawing(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                    const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->formatClass == EffectClassGray8) return ImageEffectUnsupported;
  // Everything that is neither grey nor packed is drawn on plane 0 alone, without a PlanarLayout
  // check.
  if (o->formatClass != EffectClassPackedRgb) return LineDrawingPlane(r, target, source);
  if (o->format != 0x16000777 && o->format != 0x16001777) return ImageEffectUnsupported;
  for (int32_t y = r->top; y < r->bottom; ++y) {
    uint8_t* const* rows = source->plane[0] + y;
    uint8_t* out = target->plane[0][y];
    for (int32_t x = r->left; x < r->right; ++x) {
      const int32_t xl = LeftOf(x, r), xr = RightOf(x, r);
      int32_t m = 255;
      for (int32_t dy = -1; dy <= 1; ++dy)
        m = std::min(
            {m, LineLuma(rows[dy] + 3 * xl), LineLuma(rows[dy] + 3 * x), LineLuma(rows[dy] + 3 * xr)});
      const uint8_t* p = rows[0] + 3 * x;
      const int32_t g = LineValue(LineLuma(p), m);
      // The weights of v, like those of u, sum to zero, so grey pixels carry no colour. In u,
      // 0x400000 is 128 << 15: it keeps the shifted value non-negative and is taken off again
      // afterwards.
      const int32_t v = (20152 * p[2] - 16875 * p[1] - 3277 * p[0]) >> 15;
      const int32_t u = ((14287 * p[0] - 9470 * p[1] - 4817 * p[2] + 0x400000) >> 15) - 128;
      uint8_t* q = out + 3 * x;
      // Inner columns use 15-bit fixed point, the rectangle's first and last columns floating
      // point. The results can differ by one: g 100 and u 69 give 239 in fixed point and 240 in
      // floating point.
      if (x > r->left && x < r->right - 1) {
        q[2] = Clamp255((32768 * g + 37355 * v) >> 15);
        q[1] = Clamp255((32768 * g - 12976 * u - 19038 * v) >> 15);
        q[0] = Clamp255((32768 * g + 66482 * u) >> 15);
      } else {
        q[2] = Clamp255(static_cast<int32_t>(g + 1.14 * v));
        q[1] = Clamp255(static_cast<int32_t>(g - 0.396 * u - 0.581 * v));
        q[0] = Clamp255(static_cast<int32_t>(g + 2.029 * u));
      }
    }
  }
  return ImageEffectOk;
}

// The output is the stretched grey, altered along dashed anti-diagonals. The dash counters are not
// reset here, so the pattern depends on visiting pixels row by row and on where an earlier call
// left them.
int32_t Hatching(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                 const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const bool packed = o->formatClass == EffectClassPackedRgb;
  const bool is565 = o->format == 0x15000454;
  if (packed && !is565 && o->format != 0x16000777 && o->format != 0x16001777) return ImageEffectUnsupported;
  const uint8_t* stretch = o->table.data;
  const uint8_t* lift = stretch + 256;
  const uint8_t* cut = stretch + 512;
  const HatchLines lines = HatchLineBlock(o);
  const int32_t span = r->right - r->left, d = span - 1;
  // The number of groups before the anti-diagonal d, about a third of the span: rounded for packed
  // formats, rounded down for planes. A span of 8 gives 3 or 2.
  const int32_t off = packed ? (span * 21846 + 32768) >> 16 : (span * 21846) >> 16;
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const uint8_t* in = source->plane[0][y];
    uint8_t* out = target->plane[0][y];
    for (int32_t x = r->left; x < r->right; ++x) {
      int32_t v;
      if (is565) {
        const uint32_t word = in[2 * x] | (uint32_t{in[2 * x + 1]} << 8);
        // The 5- and 6-bit fields are widened with zero low bits, so full white reaches only 250
        // before the stretch.
        v = stretch[(3735 * ((word >> 8) & 0xF8) + 19235 * ((word >> 3) & 0xFC) +
                     9798 * ((word & 0x1F) << 3)) >>
                    15];
      } else if (packed) {
        const uint8_t* p = in + 3 * x;
        v = stretch[(3735 * p[0] + 19235 * p[1] + 9798 * p[2]) >> 15];
      } else {
        v = stretch[in[x]];
      }
      // The anti-diagonal's group of three and the place in it (64-bit: sums past 98302 would wrap).
      const int64_t s = int64_t{x} + y;
      int64_t k, position;
      if (s < d) {
        // Multiplying by 21846 and shifting by 16 divides by three, exactly for sums up to 32767:
        // s = 5 gives group 1, position 2.
        k = (s * 21846) >> 16;
        position = s - 3 * k;
      } else {
        // From d onwards the grouping restarts at position 0. With a packed span of 8, s = 9 gives
        // u = 2, hence group 3, position 2.
        const int64_t u = s - d, third = (u * 21846) >> 16;
        k = third + off;
        position = u - 3 * third;
      }
      // Groups past the line block (near the bottom-right corner of some sizes) carry no hatching.
      if (k < lines.count && position == lines.phase[k]) {
        const auto c = static_cast<uint8_t>(lines.counter[k] + 1);
        // A length of 4 hatches four pixels, then leaves the fifth alone and starts again. The
        // counter advances whatever the pixel's tone.
        if (c > lines.length[k]) {
          lines.counter[k] = 0;
        } else {
          lines.counter[k] = c;
          // Darker midtones are lifted and lighter ones cut; the extremes stay as they are. The
          // else matters: a tone lifted past 125 must not then be cut. Nothing clamps v
          // afterwards, so the tables must keep it within a byte.
          if (v >= 31 && v <= 125)
            v += lift[v];
          else if (v >= 126 && v <= 214)
            v -= cut[v];
        }
      }
      if (is565) {
        // The grey fills all three fields, low byte stored first: 200 becomes 25, 50 and 25, the
        // word 0xCE59.
        const uint32_t word = ((uint32_t(v) >> 2) << 5) | ((uint32_t(v) >> 3) << 11) | (uint32_t(v) >> 3);
        out[2 * x] = static_cast<uint8_t>(word);
        out[2 * x + 1] = static_cast<uint8_t>(word >> 8);
      } else if (packed) {
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = static_cast<uint8_t>(v);
      } else {
        out[x] = static_cast<uint8_t>(v);
      }
    }
  }
  return ImageEffectOk;
}
