// The YUV kernel group: re-arranges planes between three-plane, two-plane and packed 4:2:2
// layouts, exchanges the interleaved chroma order, changes the chroma sampling, applies an
// orientation, and resamples a few two-plane and packed layouts, all without changing sample
// values. Members whose names end in Quad, Block, Wide or Pair take the chroma of a block from
// its first pixel; the others give the generic kernel's pixels.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "codec/convert/ConvertPlan.h"
#include "codec/convert/ConvertRows.h"
#include "codec/convert/ConvertSampling.h"
#include "codec/convert/ConvertTranspose.h"

namespace {

using namespace codec_sampling;

#define CODEC_YUV_MEMBERS(X)   \
  X(PlanarRelayout)            \
  X(PlanarCopyQuad)            \
  X(PlanarCopy)                \
  X(NvToPlanarRot270Quad)      \
  X(NvToPlanarRot270Block)     \
  X(NvToPlanarCopyQuad)        \
  X(NvToPlanarNear)            \
  X(NvToPlanarNearQuad)        \
  X(YuyvToPlanarCopyQuad)      \
  X(NvRot90Quad)               \
  X(NvMirrorQuad)              \
  X(NvRot270Quad)              \
  X(NvFlipQuad)                \
  X(NvOriented)                \
  X(NvRot180)                  \
  X(NvNearQuad)                \
  X(NvSmoothWide)              \
  X(NvSmooth)                  \
  X(NvSwapCopyQuad)            \
  X(NvSwapCopy)                \
  X(NvSwapRot180Quad)          \
  X(NvSwapRot180)              \
  X(PlanarToNvRot90Quad)       \
  X(PlanarToNvMirrorQuad)      \
  X(PlanarToNvTransposeQuad)   \
  X(PlanarToNvCopyQuad)        \
  X(PlanarToNvCopy)            \
  X(Nv16ToPlanarCopyQuad)      \
  X(Nv16Rot90Quad)             \
  X(Nv16MirrorQuad)            \
  X(Nv16Rot270Quad)            \
  X(Nv16FlipQuad)              \
  X(Nv16NearQuad)              \
  X(PlanarToNv16Rot90Quad)     \
  X(PlanarToNv16MirrorQuad)    \
  X(PlanarToNv16Rot270Quad)    \
  X(PlanarToNv16CopyQuad)      \
  X(PlanarToNv16TransposeQuad) \
  X(YuyvNearPair)

enum class Member {
  None,
#define CODEC_YUV_ENUM(n) n,
  CODEC_YUV_MEMBERS(CODEC_YUV_ENUM)
#undef CODEC_YUV_ENUM
};

const char* Name(Member m) {
  switch (m) {
#define CODEC_YUV_NAME(n) \
  case Member::n:         \
    return "CvtYuv" #n;
    CODEC_YUV_MEMBERS(CODEC_YUV_NAME)
#undef CODEC_YUV_NAME
    default:
      return nullptr;
  }
}

#undef CODEC_YUV_MEMBERS

bool ThreePlane(uint32_t l) {
  return l >= kLayoutPlanar420 && l <= kLayoutPlanar444;
}
bool ThreePlaneOrGrey(uint32_t l) {
  return ThreePlane(l) || l == kLayoutGrey;
}
bool Nv420(uint32_t l) {
  return l == kLayoutNv420VFirst || l == kLayoutNv420UFirst;
}
bool TwoPlane(uint32_t l) {
  return Nv420(l) || l == kLayoutNv422A;
}

Member Select(const CodecConvertPlan& p) {
  if (p.yuvAdjust || p.kind != 0) return Member::None;
  const uint32_t s = p.srcLayout.layout, d = p.dstLayout.layout;
  const bool unit = p.unitStep != 0;
  const bool smooth = p.interpolate[0] != 0;
  const uint32_t cls = p.alignment;
  const bool t = p.transpose != 0, mx = p.mirrorX != 0, my = p.mirrorY != 0;
  const bool none = !t && !mx && !my;

  // A: three-plane chroma re-sampling.
  if (((s == kLayoutPlanar440 || s == kLayoutPlanar422) && d == kLayoutPlanar420) ||
      (s == kLayoutPlanar420 && (d == kLayoutPlanar440 || d == kLayoutPlanar422)))
    return unit && !t && !mx ? Member::PlanarRelayout : Member::None;
  // B: the same three-plane layout.
  if (s == d && ThreePlane(s)) {
    if (!unit || !none) return Member::None;
    return cls == 3 && (s == kLayoutPlanar420 || s == kLayoutPlanar422) ? Member::PlanarCopyQuad
                                                                        : Member::PlanarCopy;
  }
  // C: two-plane V-first 4:2:0 to three-plane 4:2:0.
  if (s == kLayoutNv420VFirst && d == kLayoutPlanar420) {
    if (unit && t && my && !mx) {
      if (cls == 3) return Member::NvToPlanarRot270Quad;
      if (cls == 2) return Member::NvToPlanarRot270Block;
      return Member::None;
    }
    if (!none) return Member::None;
    if (unit) return cls == 3 ? Member::NvToPlanarCopyQuad : Member::NvToPlanarNear;
    if (!smooth) return cls == 3 ? Member::NvToPlanarNearQuad : Member::NvToPlanarNear;
    return Member::None;
  }
  // D: packed Y0 U Y1 V to three-plane 4:2:0.
  if (s == kLayoutYuyv && d == kLayoutPlanar420)
    return unit && none && cls == 3 ? Member::YuyvToPlanarCopyQuad : Member::None;
  // E: two-plane U-first 4:2:0 to three-plane 4:2:0.
  if (s == kLayoutNv420UFirst && d == kLayoutPlanar420) {
    if (!unit || !none) return Member::None;
    return cls == 3 ? Member::NvToPlanarCopyQuad : Member::NvToPlanarNear;
  }
  // F: the same two-plane 4:2:0 layout.
  if (s == d && Nv420(s)) {
    if (unit) {
      if (cls == 3) {
        if (t && mx && !my) return Member::NvRot90Quad;
        if (mx && !t) return Member::NvMirrorQuad;
        if (t && my && !mx) return Member::NvRot270Quad;
        if (my && !t && !mx) return Member::NvFlipQuad;
        return Member::None;
      }
      if (t && (mx != my)) return Member::NvOriented;
      if (mx && my && !t) return Member::NvRot180;
      return Member::None;
    }
    if (!none) return Member::None;
    if (!smooth) return cls == 3 ? Member::NvNearQuad : Member::None;
    return cls == 3 ? Member::NvSmoothWide : Member::NvSmooth;
  }
  // G: exchange of the chroma order.
  if (Nv420(s) && Nv420(d)) {
    if (!unit) return Member::None;
    if (none) return cls == 3 ? Member::NvSwapCopyQuad : Member::NvSwapCopy;
    if (mx && my && !t) return cls == 3 ? Member::NvSwapRot180Quad : Member::NvSwapRot180;
    return Member::NvOriented;
  }
  // H: three-plane or grey to two-plane 4:2:0.
  if (ThreePlaneOrGrey(s) && Nv420(d)) {
    if (!unit) return Member::None;
    if (cls == 3) {
      if (t && mx && !my) return Member::PlanarToNvRot90Quad;
      if (mx && !t) return Member::PlanarToNvMirrorQuad;
      if (t && !mx) return Member::PlanarToNvTransposeQuad;
      if (!t && !mx) return Member::PlanarToNvCopyQuad;
      return Member::None;
    }
    return none ? Member::PlanarToNvCopy : Member::None;
  }
  // I: two-plane 4:2:2 to three-plane 4:2:0.
  if (s == kLayoutNv422A && d == kLayoutPlanar420)
    return unit && none && cls == 3 ? Member::Nv16ToPlanarCopyQuad : Member::None;
  // J: the same two-plane 4:2:2 layout.
  if (s == kLayoutNv422A && d == kLayoutNv422A) {
    if (cls != 3) return Member::None;
    if (unit) {
      if (t && mx && !my) return Member::Nv16Rot90Quad;
      if (mx && !t) return Member::Nv16MirrorQuad;
      if (t && my && !mx) return Member::Nv16Rot270Quad;
      if (my && !t && !mx) return Member::Nv16FlipQuad;
      return Member::None;
    }
    return !smooth && none ? Member::Nv16NearQuad : Member::None;
  }
  // K: three-plane or grey to two-plane 4:2:2.
  if (ThreePlaneOrGrey(s) && d == kLayoutNv422A) {
    if (!unit || cls != 3) return Member::None;
    if (t && mx && !my) return Member::PlanarToNv16Rot90Quad;
    if (mx && !t) return Member::PlanarToNv16MirrorQuad;
    if (t && my && !mx) return Member::PlanarToNv16Rot270Quad;
    if (!t && !mx) return Member::PlanarToNv16CopyQuad;
    if (t && !mx && !my) return Member::PlanarToNv16TransposeQuad;
    return Member::None;
  }
  // L: packed Y0 U Y1 V resampled.
  if (s == kLayoutYuyv && d == kLayoutYuyv)
    return !unit && !smooth && none && cls == 2 ? Member::YuyvNearPair : Member::None;
  return Member::None;
}

// Block members take a block's chroma from its first pixel (top row, left column of the block in
// the un-rotated frame, blocks counted from the rectangle's corner); the one-pixel members and the
// packed-to-planar copy (whose second row of a pair is the last) let the last pixel decide.
bool FirstPixelChroma(Member m) {
  switch (m) {
    case Member::PlanarCopyQuad:
    case Member::NvToPlanarRot270Quad:
    case Member::NvToPlanarRot270Block:
    case Member::NvToPlanarCopyQuad:
    case Member::NvToPlanarNearQuad:
    case Member::NvRot90Quad:
    case Member::NvMirrorQuad:
    case Member::NvRot270Quad:
    case Member::NvFlipQuad:
    case Member::NvNearQuad:
    case Member::NvSmoothWide:
    case Member::NvSwapCopyQuad:
    case Member::NvSwapRot180Quad:
    case Member::PlanarToNvRot90Quad:
    case Member::PlanarToNvMirrorQuad:
    case Member::PlanarToNvTransposeQuad:
    case Member::PlanarToNvCopyQuad:
    case Member::Nv16ToPlanarCopyQuad:
    case Member::Nv16Rot90Quad:
    case Member::Nv16MirrorQuad:
    case Member::Nv16Rot270Quad:
    case Member::Nv16FlipQuad:
    case Member::Nv16NearQuad:
    case Member::PlanarToNv16Rot90Quad:
    case Member::PlanarToNv16MirrorQuad:
    case Member::PlanarToNv16Rot270Quad:
    case Member::PlanarToNv16CopyQuad:
    case Member::PlanarToNv16TransposeQuad:
    case Member::YuyvNearPair:
      return true;
    default:
      return false;
  }
}

// Two-plane images are read and written with one pitch for all their rows.
bool PitchesAgree(uint32_t layout, const int32_t pitches[3]) {
  if (!TwoPlane(layout)) return true;
  const int32_t p0 = std::abs(pitches[0]);
  return std::abs(pitches[1]) == p0 && std::abs(pitches[2]) == p0;
}

struct Band {
  const CodecRect& rect;
  const int32_t* dstPitches;
  const int32_t* srcPitches;
  uint8_t* const* dstStart;
  const uint8_t* const* srcBase;
  const CodecConvertPlan& plan;
};

// One un-rotated pixel at a time, any orientation and sampling. The chroma of a pixel is read at
// the source position of its deciding pixel: itself, or the first pixel of its hb x vb block.
template <bool kSmooth, bool kGrey>
void PixelKernel(const Band& b, int32_t hb, int32_t vb) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const CodecPlaneLayout& sl = p.srcLayout;
  TargetAxes ax[3];
  for (int k = 0; k < 3; ++k) ax[k] = MakeTargetAxes(p, k, r, b.dstPitches);
  const ptrdiff_t s0 = sl.step[0], s1 = sl.step[1], s2 = sl.step[2];
  const uint32_t hf = p.srcHf[1], vf = p.srcVf[1];
  RowSampler rows(p, r.top);
  const uint8_t* cu = nullptr;
  const uint8_t* cv = nullptr;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    rows.Next();
    const RowPair lr = rows.Plane(1);
    const uint8_t* l0 = b.srcBase[0] + static_cast<ptrdiff_t>(lr.r0) * b.srcPitches[0];
    const uint8_t* l1 = b.srcBase[0] + static_cast<ptrdiff_t>(lr.r1) * b.srcPitches[0];
    if (!kGrey && (y - r.top) % vb == 0) {
      const RowPair cr = rows.Plane(vf);
      const int32_t row = kSmooth ? Nearer(cr.r0, cr.r1, cr.w) : cr.r0;
      cu = b.srcBase[1] + static_cast<ptrdiff_t>(row) * b.srcPitches[1];
      cv = b.srcBase[2] + static_cast<ptrdiff_t>(row) * b.srcPitches[2];
    }
    uint8_t* d0 = b.dstStart[0] + ax[0].y.Offset(y);
    uint8_t* d1 = b.dstStart[1] + ax[1].y.Offset(y);
    uint8_t* d2 = b.dstStart[2] + ax[2].y.Offset(y);
    ColumnSampler cols(p, r.left);
    uint8_t u = 128, v = 128;
    for (int32_t x = r.left; x < r.right; ++x) {
      const ColumnPair c = cols.Next(x);
      const ptrdiff_t a0 = c.c0 * s0;
      if (kSmooth) {
        const ptrdiff_t a1 = c.c1 * s0;
        d0[ax[0].x.Offset(x)] = static_cast<uint8_t>(Bilinear(l0[a0], l0[a1], l1[a0], l1[a1], c.w, lr.w));
      } else {
        d0[ax[0].x.Offset(x)] = l0[a0];
      }
      if (!kGrey && (x - r.left) % hb == 0) {
        const uint32_t col = static_cast<uint32_t>(kSmooth ? Nearer(c.c0, c.c1, c.w) : c.c0) / hf;
        u = cu[col * s1];
        v = cv[col * s2];
      }
      d1[ax[1].x.Offset(x)] = u;
      d2[ax[2].x.Offset(x)] = v;
    }
  }
}

// Unit step without orientation, source and target at the same origin: whole rows at a time.
// Chroma row and column of the target come from the deciding pixel of the target chroma sample.
void CopyRows(const Band& b, bool first) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const CodecPlaneLayout& sl = p.srcLayout;
  const CodecPlaneLayout& dl = p.dstLayout;
  const int32_t w = r.right - r.left;
  const bool yuyv = sl.layout == kLayoutYuyv;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcBase[0] + static_cast<ptrdiff_t>(y) * b.srcPitches[0];
    uint8_t* d = b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0];
    if (yuyv)
      codec_rows::EvenBytes(s + 2 * static_cast<ptrdiff_t>(r.left), d, w);
    else
      std::memcpy(d, s + r.left, static_cast<size_t>(w));
  }
  const uint32_t dh = p.dstHf[1], dv = p.dstVf[1];
  const uint32_t sh = p.srcHf[1], sv = p.srcVf[1];
  const bool grey = sl.layout == kLayoutGrey;
  const bool dstPairs = TwoPlane(dl.layout);
  const int32_t c0 = static_cast<int32_t>(static_cast<uint32_t>(r.left) / dh);
  const int32_t c1 = static_cast<int32_t>(static_cast<uint32_t>(r.right - 1) / dh) + 1;
  const int32_t r0 = static_cast<int32_t>(static_cast<uint32_t>(r.top) / dv);
  const int32_t r1 = static_cast<int32_t>(static_cast<uint32_t>(r.bottom - 1) / dv) + 1;
  const ptrdiff_t ss = sl.step[1];
  // Source chroma column of every target chroma column.
  const bool sameColumns = sh == dh;
  for (int32_t cr = r0; cr < r1; ++cr) {
    int32_t yd = cr * static_cast<int32_t>(dv);
    if (first) {
      if (yd < r.top) yd = r.top;
    } else {
      yd += static_cast<int32_t>(dv) - 1;
      if (yd > r.bottom - 1) yd = r.bottom - 1;
    }
    uint8_t* du = b.dstStart[1] + static_cast<ptrdiff_t>(cr - r0) * b.dstPitches[1];
    uint8_t* dvp = b.dstStart[2] + static_cast<ptrdiff_t>(cr - r0) * b.dstPitches[2];
    const int32_t n = c1 - c0;
    if (grey) {
      if (dstPairs) {
        std::memset(du < dvp ? du : dvp, 128, 2 * static_cast<size_t>(n));
      } else {
        std::memset(du, 128, static_cast<size_t>(n));
        std::memset(dvp, 128, static_cast<size_t>(n));
      }
      continue;
    }
    const int32_t sr = static_cast<int32_t>(static_cast<uint32_t>(yd) / sv);
    const uint8_t* su = b.srcBase[1] + static_cast<ptrdiff_t>(sr) * b.srcPitches[1];
    const uint8_t* svp = b.srcBase[2] + static_cast<ptrdiff_t>(sr) * b.srcPitches[2];
    if (sameColumns) {
      su += static_cast<ptrdiff_t>(c0) * ss;
      svp += static_cast<ptrdiff_t>(c0) * ss;
      if (dstPairs) {
        uint8_t* pair = du < dvp ? du : dvp;
        const bool uFirst = du < dvp;
        if (ss == 1) {
          codec_rows::Interleave(uFirst ? su : svp, uFirst ? svp : su, pair, n);
        } else if (ss == 2) {
          const uint8_t* sp = su < svp ? su : svp;
          if ((su < svp) == uFirst)
            std::memcpy(pair, sp, 2 * static_cast<size_t>(n));
          else
            codec_rows::SwapPairs(sp, pair, n);
        } else {
          for (int32_t i = 0; i < n; ++i) {
            du[2 * i] = su[i * ss];
            dvp[2 * i] = svp[i * ss];
          }
        }
      } else if (ss == 1) {
        std::memcpy(du, su, static_cast<size_t>(n));
        std::memcpy(dvp, svp, static_cast<size_t>(n));
      } else if (ss == 2 && svp == su + 1) {
        codec_rows::Deinterleave(su, du, dvp, n);
      } else if (ss == 2 && su == svp + 1) {
        codec_rows::Deinterleave(svp, dvp, du, n);
      } else {
        for (int32_t i = 0; i < n; ++i) {
          du[i] = su[i * ss];
          dvp[i] = svp[i * ss];
        }
      }
      continue;
    }
    const ptrdiff_t ds = dl.step[1];
    for (int32_t cc = c0; cc < c1; ++cc) {
      int32_t xd = cc * static_cast<int32_t>(dh);
      if (first) {
        if (xd < r.left) xd = r.left;
      } else {
        xd += static_cast<int32_t>(dh) - 1;
        if (xd > r.right - 1) xd = r.right - 1;
      }
      const ptrdiff_t si = static_cast<ptrdiff_t>(static_cast<uint32_t>(xd) / sh) * ss;
      du[(cc - c0) * ds] = su[si];
      dvp[(cc - c0) * ds] = svp[si];
    }
  }
}

// Scaling members. Nearest positions start one step before the first target index and add one
// step per index; a row position above the clip reads the clip's top row. Chroma is always taken
// at the integer source position of a luma sample.

void Put32(uint8_t* p, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  const uint8_t q[4] = {b0, b1, b2, b3};
  std::memcpy(p, q, 4);
}

void Put16(uint8_t* p, uint8_t b0, uint8_t b1) {
  const uint8_t q[2] = {b0, b1};
  std::memcpy(p, q, 2);
}

struct NearGrid {
  std::vector<int32_t> col, row;
};

NearGrid MakeNearGrid(const CodecConvertPlan& p, const CodecRect& r) {
  NearGrid g;
  g.col.resize(static_cast<size_t>(r.right - r.left));
  g.row.resize(static_cast<size_t>(r.bottom - r.top));
  int64_t x = CodecConvertStart(p.srcOriginX, p.stepX, r.left, p.dstOriginX, false);
  for (int32_t& c : g.col) {
    x += p.stepX;
    c = static_cast<int32_t>(x >> 16);
  }
  int64_t y = CodecConvertStart(p.srcOriginY, p.stepY, r.top, p.dstOriginY, false);
  for (int32_t& c : g.row) {
    y += p.stepY;
    c = y < 0 ? p.clip.top : static_cast<int32_t>(y >> 16);
  }
  return g;
}

ptrdiff_t RowOffset(int32_t row, int32_t pitch) {
  return static_cast<ptrdiff_t>(row) * pitch;
}

// The 4 x 4 luma blocks of a class-3 rectangle, four gathered bytes per 32-bit store.
void NearLumaQuad(const Band& b, const NearGrid& g) {
  const CodecRect& r = b.rect;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcBase[0] + RowOffset(g.row[static_cast<size_t>(y - r.top)], b.srcPitches[0]);
    uint8_t* d = b.dstStart[0] + RowOffset(y - r.top, b.dstPitches[0]);
    const int32_t* c = g.col.data();
    for (int32_t x = 0; x < r.right - r.left; x += 4)
      Put32(d + x, s[c[x]], s[c[x + 1]], s[c[x + 2]], s[c[x + 3]]);
  }
}

void NvToPlanarNear(const Band& b) {
  const CodecRect& r = b.rect;
  const NearGrid g = MakeNearGrid(b.plan, r);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const int32_t sr = g.row[static_cast<size_t>(y - r.top)];
    const uint8_t* s = b.srcBase[0] + RowOffset(sr, b.srcPitches[0]);
    const uint8_t* su = b.srcBase[1] + RowOffset(sr / 2, b.srcPitches[1]);
    const uint8_t* sv = b.srcBase[2] + RowOffset(sr / 2, b.srcPitches[2]);
    uint8_t* d = b.dstStart[0] + RowOffset(y - r.top, b.dstPitches[0]);
    uint8_t* du = b.dstStart[1] + RowOffset(y / 2 - r.top / 2, b.dstPitches[1]) - r.left / 2;
    uint8_t* dv = b.dstStart[2] + RowOffset(y / 2 - r.top / 2, b.dstPitches[2]) - r.left / 2;
    for (int32_t x = r.left; x < r.right; ++x) {
      const int32_t c = g.col[static_cast<size_t>(x - r.left)];
      d[x - r.left] = s[c];
      du[x / 2] = su[c & ~1];
      dv[x / 2] = sv[c & ~1];
    }
  }
}

void NvToPlanarNearQuad(const Band& b) {
  const CodecRect& r = b.rect;
  const NearGrid g = MakeNearGrid(b.plan, r);
  NearLumaQuad(b, g);
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    const int32_t sr = g.row[static_cast<size_t>(y - r.top)] / 2;
    const uint8_t* su = b.srcBase[1] + RowOffset(sr, b.srcPitches[1]);
    const uint8_t* sv = b.srcBase[2] + RowOffset(sr, b.srcPitches[2]);
    uint8_t* du = b.dstStart[1] + RowOffset((y - r.top) / 2, b.dstPitches[1]);
    uint8_t* dv = b.dstStart[2] + RowOffset((y - r.top) / 2, b.dstPitches[2]);
    for (int32_t x = 0; x < r.right - r.left; x += 4) {
      const int32_t c0 = g.col[static_cast<size_t>(x)] & ~1, c2 = g.col[static_cast<size_t>(x + 2)] & ~1;
      Put16(du + x / 2, su[c0], su[c2]);
      Put16(dv + x / 2, sv[c0], sv[c2]);
    }
  }
}

// Two-plane targets of the same layout: two chroma pairs per 32-bit store through the pair's first
// byte, in the target's order; `rowsPerChroma` is 2 for 4:2:0 and 1 for 4:2:2.
template <int32_t kRowsPerChroma>
void NvNearQuad(const Band& b, bool vFirst) {
  constexpr int32_t rowsPerChroma = kRowsPerChroma;
  const CodecRect& r = b.rect;
  const NearGrid g = MakeNearGrid(b.plan, r);
  NearLumaQuad(b, g);
  uint8_t* pairs = vFirst ? b.dstStart[2] : b.dstStart[1];
  for (int32_t y = r.top; y < r.bottom; y += rowsPerChroma) {
    const int32_t sr = g.row[static_cast<size_t>(y - r.top)] / rowsPerChroma;
    const uint8_t* su = b.srcBase[1] + RowOffset(sr, b.srcPitches[1]);
    const uint8_t* sv = b.srcBase[2] + RowOffset(sr, b.srcPitches[2]);
    uint8_t* d = pairs + RowOffset((y - r.top) / rowsPerChroma, b.dstPitches[1]);
    for (int32_t x = 0; x < r.right - r.left; x += 4) {
      const int32_t c0 = g.col[static_cast<size_t>(x)] & ~1, c2 = g.col[static_cast<size_t>(x + 2)] & ~1;
      if (vFirst)
        Put32(d + x, sv[c0], su[c0], sv[c2], su[c2]);
      else
        Put32(d + x, su[c0], sv[c0], su[c2], sv[c2]);
    }
  }
}

void YuyvNearPair(const Band& b) {
  const CodecRect& r = b.rect;
  const NearGrid g = MakeNearGrid(b.plan, r);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcBase[0] + RowOffset(g.row[static_cast<size_t>(y - r.top)], b.srcPitches[0]);
    uint8_t* d = b.dstStart[0] + RowOffset(y - r.top, b.dstPitches[0]);
    for (int32_t x = 0; x < r.right - r.left; x += 2) {
      const int32_t c0 = g.col[static_cast<size_t>(x)], c1 = g.col[static_cast<size_t>(x + 1)];
      const uint8_t* q = s + 4 * (c0 / 2);
      Put32(d + 2 * x, s[2 * c0], q[1], s[2 * c1], q[3]);
    }
  }
}

// Bilinear luma of two-plane 4:2:0 into the same layout; the chroma is that of the left and upper
// source sample of each pixel's luma (the integer part of its position).
struct SmoothColumns {
  std::vector<int32_t> k0, k1, w;
};

SmoothColumns MakeSmoothColumns(const CodecConvertPlan& p, const CodecRect& r) {
  SmoothColumns c;
  const size_t n = static_cast<size_t>(r.right - r.left);
  c.k0.resize(n);
  c.k1.resize(n);
  c.w.resize(n);
  int64_t pos = CodecConvertStart(p.srcOriginX, p.stepX, r.left, p.dstOriginX, true);
  for (int32_t x = r.left; x < r.right; ++x) {
    pos += p.stepX;
    const size_t i = static_cast<size_t>(x - r.left);
    if (x < p.firstInteriorX) {
      c.k0[i] = c.k1[i] = p.clip.left;
      c.w[i] = 0;
    } else if (x < p.interiorEndX - 1) {
      c.k0[i] = static_cast<int32_t>(pos >> 16);
      c.k1[i] = c.k0[i] + 1;
      c.w[i] = static_cast<int32_t>(pos & 0xFFFF);
    } else {
      c.k0[i] = c.k1[i] = p.clip.right - 1;
      c.w[i] = 0;
    }
  }
  return c;
}

struct SmoothRow {
  int32_t r, r2, w;
};

class SmoothRows {
 public:
  explicit SmoothRows(const CodecConvertPlan& p, int32_t top)
      : pos_(CodecConvertStart(p.srcOriginY, p.stepY, top, p.dstOriginY, true)),
        step_(p.stepY),
        top_(p.clip.top),
        last_(p.clip.bottom - 1) {}
  SmoothRow Next() {
    pos_ += step_;
    SmoothRow s{top_, top_, 0};
    if (pos_ >= 0) {
      s.r = static_cast<int32_t>(pos_ >> 16);
      s.w = static_cast<int32_t>(pos_ & 0xFFFF);
    }
    if (s.r >= last_) {
      s.r = last_;
      s.w = 0;
    }
    s.r2 = s.w ? s.r + 1 : s.r;
    return s;
  }

 private:
  int64_t pos_, step_;
  int32_t top_, last_;
};

uint8_t SmoothLuma(const uint8_t* l0, const uint8_t* l1, const SmoothColumns& c, size_t i, int32_t wy) {
  const int32_t k0 = c.k0[i], k1 = c.k1[i];
  return static_cast<uint8_t>(Bilinear(l0[k0], l0[k1], l1[k0], l1[k1], c.w[i], wy));
}

// Each target chroma sample is written once, by the pixel that would write it last going pixel by
// pixel: the right column of its pair (or the band's last column) on the lower row of its pair (or
// the band's last row).
void NvSmooth(const Band& b) {
  const CodecRect& r = b.rect;
  const SmoothColumns c = MakeSmoothColumns(b.plan, r);
  SmoothRows rows(b.plan, r.top);
  std::vector<int32_t> cx, ck;  // target chroma column (even) and its source pair's column
  for (int32_t x = r.left; x < r.right; ++x)
    if ((x & 1) || x == r.right - 1) {
      cx.push_back(x & ~1);
      ck.push_back(c.k0[static_cast<size_t>(x - r.left)] & ~1);
    }
  // U and V side by side in both images (in the same order): each pair moved as one 16-bit unit.
  const bool pairs = std::abs(b.srcBase[2] - b.srcBase[1]) == 1 &&
                     b.dstStart[2] - b.dstStart[1] == b.srcBase[2] - b.srcBase[1];
  const size_t n = static_cast<size_t>(r.right - r.left);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const SmoothRow sr = rows.Next();
    const uint8_t* l0 = b.srcBase[0] + RowOffset(sr.r, b.srcPitches[0]);
    const uint8_t* l1 = b.srcBase[0] + RowOffset(sr.r2, b.srcPitches[0]);
    uint8_t* d = b.dstStart[0] + RowOffset(y - r.top, b.dstPitches[0]);
    for (size_t i = 0; i < n; ++i) d[i] = SmoothLuma(l0, l1, c, i, sr.w);
    if ((y & 1) == 0 && y != r.bottom - 1) continue;
    const uint8_t* su = b.srcBase[1] + RowOffset(sr.r / 2, b.srcPitches[1]);
    const uint8_t* sv = b.srcBase[2] + RowOffset(sr.r / 2, b.srcPitches[2]);
    uint8_t* du = b.dstStart[1] + RowOffset(y / 2 - r.top / 2, b.dstPitches[1]) - (r.left & ~1);
    uint8_t* dv = b.dstStart[2] + RowOffset(y / 2 - r.top / 2, b.dstPitches[2]) - (r.left & ~1);
    if (pairs) {
      const uint8_t* sp = std::min(su, sv);
      uint8_t* dp = std::min(du, dv);
      for (size_t j = 0; j < cx.size(); ++j) std::memcpy(dp + cx[j], sp + ck[j], 2);
      continue;
    }
    for (size_t j = 0; j < cx.size(); ++j) {
      du[cx[j]] = su[ck[j]];
      dv[cx[j]] = sv[ck[j]];
    }
  }
}

void NvSmoothWide(const Band& b) {
  const CodecRect& r = b.rect;
  const SmoothColumns c = MakeSmoothColumns(b.plan, r);
  SmoothRows rows(b.plan, r.top);
  const bool uFirst = b.dstStart[1] < b.dstStart[2];
  uint8_t* pairs = uFirst ? b.dstStart[1] : b.dstStart[2];
  const size_t n = static_cast<size_t>(r.right - r.left);
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    const SmoothRow s0 = rows.Next(), s1 = rows.Next();
    const uint8_t* a0 = b.srcBase[0] + RowOffset(s0.r, b.srcPitches[0]);
    const uint8_t* a1 = b.srcBase[0] + RowOffset(s0.r2, b.srcPitches[0]);
    const uint8_t* b0 = b.srcBase[0] + RowOffset(s1.r, b.srcPitches[0]);
    const uint8_t* b1 = b.srcBase[0] + RowOffset(s1.r2, b.srcPitches[0]);
    const uint8_t* su = b.srcBase[1] + RowOffset(s0.r / 2, b.srcPitches[1]);
    const uint8_t* sv = b.srcBase[2] + RowOffset(s0.r / 2, b.srcPitches[2]);
    uint8_t* d0 = b.dstStart[0] + RowOffset(y - r.top, b.dstPitches[0]);
    uint8_t* d1 = d0 + b.dstPitches[0];
    uint8_t* dc = pairs + RowOffset((y - r.top) / 2, b.dstPitches[1]);
    for (size_t i = 0; i < n; i += 4) {
      Put32(d0 + i, SmoothLuma(a0, a1, c, i, s0.w), SmoothLuma(a0, a1, c, i + 1, s0.w),
            SmoothLuma(a0, a1, c, i + 2, s0.w), SmoothLuma(a0, a1, c, i + 3, s0.w));
      Put32(d1 + i, SmoothLuma(b0, b1, c, i, s1.w), SmoothLuma(b0, b1, c, i + 1, s1.w),
            SmoothLuma(b0, b1, c, i + 2, s1.w), SmoothLuma(b0, b1, c, i + 3, s1.w));
      const int32_t k0 = c.k0[i] & ~1, k2 = c.k0[i + 2] & ~1;
      if (uFirst)
        Put32(dc + i, su[k0], sv[k0], su[k2], sv[k2]);
      else
        Put32(dc + i, sv[k0], su[k0], sv[k2], su[k2]);
    }
  }
}

// Runs a scaling member; false for the members that go through the general paths.
bool RunScaling(Member m, const Band& b) {
  const bool vFirst = b.plan.dstLayout.layout == kLayoutNv420VFirst;
  switch (m) {
    case Member::NvToPlanarNear:
      NvToPlanarNear(b);
      return true;
    case Member::NvToPlanarNearQuad:
      NvToPlanarNearQuad(b);
      return true;
    case Member::NvNearQuad:
      NvNearQuad<2>(b, vFirst);
      return true;
    case Member::Nv16NearQuad:
      NvNearQuad<1>(b, false);
      return true;
    case Member::YuyvNearPair:
      YuyvNearPair(b);
      return true;
    case Member::NvSmooth:
      NvSmooth(b);
      return true;
    case Member::NvSmoothWide:
      NvSmoothWide(b);
      return true;
    default:
      return false;
  }
}

// Unit-step block members. They take class-3 rectangles (every edge a multiple of four; two for
// the class-2 members) whose source lies inside the clip, and check the target steps their stores
// rely on; any other band goes to the whole-row copy or the one-pixel kernel, which give the same
// bytes.
struct UnitFrame {
  int32_t dx, dy;  // un-rotated target position minus source position
  TargetAxes ax[3];
};

bool MakeUnitFrame(const Band& b, UnitFrame* f, int32_t edgeMask = 3) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  if (!p.unitStep || ((r.left | r.top | r.right | r.bottom) & edgeMask) != 0) return false;
  f->dx = p.dstOriginX - p.srcOriginX;
  f->dy = p.dstOriginY - p.srcOriginY;
  if (r.left - f->dx < p.clip.left || r.right - f->dx > p.clip.right || r.top - f->dy < p.clip.top ||
      r.bottom - f->dy > p.clip.bottom)
    return false;
  for (int k = 0; k < 3; ++k) f->ax[k] = MakeTargetAxes(p, k, r, b.dstPitches);
  return true;
}

uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16 |
         static_cast<uint32_t>(b3) << 24;
}
void Store32(uint8_t* p, uint32_t w) {
  std::memcpy(p, &w, 4);
}

// Luma of a transposing unit-step band (edges multiples of four) whose un-rotated rows are
// consecutive target bytes, forward (rowStep 1) or backward (-1): an un-rotated column becomes
// part of a target row. 8 x 8 blocks by byte unpacking where they fit, 4 x 4 blocks as four
// 32-bit stores elsewhere.
void TransposedLuma4(const Band& b, const UnitFrame& f, int32_t x, int32_t y, ptrdiff_t rowStep) {
  const int32_t p0 = b.srcPitches[0];
  const uint8_t* l = b.srcBase[0] + static_cast<ptrdiff_t>(y - f.dy) * p0 + (x - f.dx);
  const TargetAxes* ax = f.ax;
  for (int32_t c = 0; c < 4; ++c) {
    const uint8_t* col = l + c;
    const uint8_t b0 = col[0], b1 = col[p0], b2 = col[2 * static_cast<ptrdiff_t>(p0)],
                  b3 = col[3 * static_cast<ptrdiff_t>(p0)];
    uint8_t* d = b.dstStart[0] + ax[0].x.Offset(x + c);
    if (rowStep == 1)
      Store32(d + ax[0].y.Offset(y), Word(b0, b1, b2, b3));
    else
      Store32(d + ax[0].y.Offset(y + 3), Word(b3, b2, b1, b0));
  }
}

void TransposedLuma8(const Band& b, const UnitFrame& f, int32_t x, int32_t y, ptrdiff_t rowStep) {
#if defined(__x86_64__)
  const int32_t p0 = b.srcPitches[0];
  const uint8_t* l = b.srcBase[0] + static_cast<ptrdiff_t>(y - f.dy) * p0 + (x - f.dx);
  __m128i r[8];
  // Backward target rows take the un-rotated rows in reverse.
  for (int i = 0; i < 8; ++i)
    r[i] = _mm_loadl_epi64(
        reinterpret_cast<const __m128i*>(l + static_cast<ptrdiff_t>(rowStep == 1 ? i : 7 - i) * p0));
  const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
  const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
  const __m128i cols[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                           _mm_unpackhi_epi32(b1, b3)};
  const ptrdiff_t row = f.ax[0].y.Offset(rowStep == 1 ? y : y + 7);
  // Luma columns lie one target pitch apart (up or down) unless the layout exchanges them in pairs.
  const TargetAxis& ax = f.ax[0].x;
  uint8_t* const at = b.dstStart[0] + ax.Offset(x) + row;
  const ptrdiff_t colStep = ax.xorLuma ? 0 : ax.Offset(x + 1) - ax.Offset(x);
  for (int c = 0; c < 4; ++c) {
    uint8_t* d0 = colStep ? at + 2 * c * colStep : b.dstStart[0] + ax.Offset(x + 2 * c) + row;
    uint8_t* d1 = colStep ? d0 + colStep : b.dstStart[0] + ax.Offset(x + 2 * c + 1) + row;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d0), cols[c]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d1), _mm_unpackhi_epi64(cols[c], cols[c]));
  }
#else
  for (int32_t i = 0; i < 8; i += 4)
    for (int32_t j = 0; j < 8; j += 4) TransposedLuma4(b, f, x + j, y + i, rowStep);
#endif
}

// Column strips of 64 un-rotated columns, each walked top to bottom: the strip's target rows are
// filled front to back a few at a time and each source line is read once, where whole-width strips
// of rows would touch a target page per column.
constexpr int32_t kTransposeStrip = 64;

#if defined(__x86_64__)
// A 16 x 16 block of bytes (row(i): its rows) transposed by four rounds of unpacking: put(c, v)
// takes column c, top to bottom.
template <class Row, class Put>
inline void Transpose16(Row row, Put put) {
  __m128i s1[16], s2[16], s3[16];
  for (int g = 0; g < 8; ++g) {
    const __m128i a = row(2 * g), c = row(2 * g + 1);
    s1[2 * g] = _mm_unpacklo_epi8(a, c);  // columns 0-7 of the row pair
    s1[2 * g + 1] = _mm_unpackhi_epi8(a, c);
  }
  // s2[4 q + k]: columns 4k to 4k + 3 of row quad q; s3[8 o + k]: columns 2k, 2k + 1 of row octet o.
  for (int q = 0; q < 4; ++q)
    for (int h = 0; h < 2; ++h) {
      s2[4 * q + 2 * h] = _mm_unpacklo_epi16(s1[4 * q + h], s1[4 * q + 2 + h]);
      s2[4 * q + 2 * h + 1] = _mm_unpackhi_epi16(s1[4 * q + h], s1[4 * q + 2 + h]);
    }
  for (int o = 0; o < 2; ++o)
    for (int k = 0; k < 4; ++k) {
      s3[8 * o + 2 * k] = _mm_unpacklo_epi32(s2[8 * o + k], s2[8 * o + 4 + k]);
      s3[8 * o + 2 * k + 1] = _mm_unpackhi_epi32(s2[8 * o + k], s2[8 * o + 4 + k]);
    }
  for (int k = 0; k < 8; ++k) {
    put(2 * k, _mm_unpacklo_epi64(s3[k], s3[8 + k]));
    put(2 * k + 1, _mm_unpackhi_epi64(s3[k], s3[8 + k]));
  }
}

// A 16 x 16 block by four rounds of unpacking: each un-rotated column becomes 16 bytes of a target
// row, stored at `at` plus its column's offset (colOff, by column from the band's left edge).
void TransposedLuma16(const Band& b, const UnitFrame& f, int32_t x, int32_t y, ptrdiff_t rowStep,
                      const ptrdiff_t* colOff) {
  const int32_t p0 = b.srcPitches[0];
  const uint8_t* l = b.srcBase[0] + static_cast<ptrdiff_t>(y - f.dy) * p0 + (x - f.dx);
  __m128i s1[16], s2[16], s3[16];
  for (int g = 0; g < 8; ++g) {
    // Backward target rows take the un-rotated rows in reverse.
    const int i0 = rowStep == 1 ? 2 * g : 15 - 2 * g, i1 = rowStep == 1 ? 2 * g + 1 : 14 - 2 * g;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + static_cast<ptrdiff_t>(i0) * p0));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + static_cast<ptrdiff_t>(i1) * p0));
    s1[2 * g] = _mm_unpacklo_epi8(a, c);  // columns 0-7 of the row pair
    s1[2 * g + 1] = _mm_unpackhi_epi8(a, c);
  }
  // s2[4 q + k]: columns 4k to 4k + 3 of row quad q; s3[8 o + k]: columns 2k, 2k + 1 of row octet o.
  for (int q = 0; q < 4; ++q)
    for (int h = 0; h < 2; ++h) {
      s2[4 * q + 2 * h] = _mm_unpacklo_epi16(s1[4 * q + h], s1[4 * q + 2 + h]);
      s2[4 * q + 2 * h + 1] = _mm_unpackhi_epi16(s1[4 * q + h], s1[4 * q + 2 + h]);
    }
  for (int o = 0; o < 2; ++o)
    for (int k = 0; k < 4; ++k) {
      s3[8 * o + 2 * k] = _mm_unpacklo_epi32(s2[8 * o + k], s2[8 * o + 4 + k]);
      s3[8 * o + 2 * k + 1] = _mm_unpackhi_epi32(s2[8 * o + k], s2[8 * o + 4 + k]);
    }
  uint8_t* const at = b.dstStart[0] + f.ax[0].y.Offset(rowStep == 1 ? y : y + 15);
  const ptrdiff_t* col = colOff + (x - b.rect.left);
  for (int k = 0; k < 8; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + col[2 * k]), _mm_unpacklo_epi64(s3[k], s3[8 + k]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + col[2 * k + 1]), _mm_unpackhi_epi64(s3[k], s3[8 + k]));
  }
}
#endif

void TransposedLuma(const Band& b, const UnitFrame& f, ptrdiff_t rowStep) {
  const CodecRect& r = b.rect;
  // Rows y to y + rows of the strip's columns from x on, in 8 x 8 and 4 x 4 blocks.
  auto blocks = [&](int32_t y, int32_t rows, int32_t x, int32_t x1) {
    while (x < x1) {
      if (rows == 8 && x1 - x >= 8) {
        TransposedLuma8(b, f, x, y, rowStep);
        x += 8;
        continue;
      }
      TransposedLuma4(b, f, x, y, rowStep);
      if (rows == 8) TransposedLuma4(b, f, x, y + 4, rowStep);
      x += 4;
    }
  };
#if defined(__x86_64__)
  std::vector<ptrdiff_t> colOff(static_cast<size_t>(r.right - r.left));
  for (int32_t x = r.left; x < r.right; ++x) colOff[static_cast<size_t>(x - r.left)] = f.ax[0].x.Offset(x);
#endif
  for (int32_t x0 = r.left; x0 < r.right; x0 += kTransposeStrip) {
    const int32_t x1 = std::min(r.right, x0 + kTransposeStrip);
    for (int32_t y = r.top; y < r.bottom;) {
#if defined(__x86_64__)
      if (r.bottom - y >= 16) {
        int32_t x = x0;
        for (; x + 16 <= x1; x += 16) TransposedLuma16(b, f, x, y, rowStep, colOff.data());
        blocks(y, 8, x, x1);
        blocks(y + 8, 8, x, x1);
        y += 16;
        continue;
      }
#endif
      const int32_t rows = r.bottom - y >= 8 ? 8 : 4;
      blocks(y, rows, x0, x1);
      y += rows;
    }
  }
}

// Target offsets of the chroma pairs of a transposing band's un-rotated 2 x 2 blocks, worked out
// once a band: for block column i the offsets of its columns bx and bx + 1, for block row j those
// of its rows by and by + 1 (a block covers two target samples along an axis where they differ).
struct PairGrid {
  std::vector<ptrdiff_t> x0, x1, y0, y1;
};

PairGrid MakePairGrid(const TargetAxes& a, const CodecRect& r) {
  PairGrid g;
  for (int32_t bx = r.left; bx < r.right; bx += 2) {
    g.x0.push_back(a.x.Offset(bx));
    g.x1.push_back(a.x.Offset(bx + 1));
  }
  for (int32_t by = r.top; by < r.bottom; by += 2) {
    g.y0.push_back(a.y.Offset(by));
    g.y1.push_back(a.y.Offset(by + 1));
  }
  return g;
}

inline void PutPair(uint8_t* base, const PairGrid& g, size_t i, size_t j, const uint8_t* pair) {
  const ptrdiff_t cx0 = g.x0[i], cx1 = g.x1[i], cy0 = g.y0[j], cy1 = g.y1[j];
  std::memcpy(base + cx0 + cy0, pair, 2);
  if (cx1 != cx0) std::memcpy(base + cx1 + cy0, pair, 2);
  if (cy1 != cy0) std::memcpy(base + cx0 + cy1, pair, 2);
  if (cx1 != cx0 && cy1 != cy0) std::memcpy(base + cx1 + cy1, pair, 2);
}

// Two-plane V-first 4:2:0 to three-plane 4:2:0 turned by 270 degrees (transpose with mirror y):
// each 4 x 4 luma block transposed by four 32-bit stores (an un-rotated column becomes four bytes
// of a target row), the chroma of each 2 x 2 block from its first pixel as 16-bit units of two
// un-rotated rows.
// Four un-rotated rows are four consecutive target bytes, two chroma rows two.
bool Rot270RowsConsecutive(const TargetAxes* ax, const CodecRect& r) {
  return ax[0].y.Offset(r.top + 1) - ax[0].y.Offset(r.top) == 1 &&
         ax[1].y.Offset(r.top + 2) - ax[1].y.Offset(r.top) == 1 &&
         ax[2].y.Offset(r.top + 2) - ax[2].y.Offset(r.top) == 1;
}

// The turn of a band whose edges are multiples of four; `f` may be the frame of a larger band
// holding it (its axes and target start are that band's).
void NvToPlanarRot270Tiles(const Band& b, const UnitFrame& f) {
  const CodecRect& r = b.rect;
  const TargetAxes* ax = f.ax;
  const int32_t pc = b.srcPitches[1];
  TransposedLuma(b, f, 1);
  // The target offsets of the un-rotated columns x and x + 2 of every block, per chroma plane.
  std::vector<ptrdiff_t> cols[3];
  for (int k = 1; k <= 2; ++k)
    for (int32_t x = r.left; x < r.right; x += 2) cols[k].push_back(ax[k].x.Offset(x));
  // The chroma of the 4 x 4 luma blocks of rows y to y + 3 from column x0 on.
  auto quads = [&](int32_t y, int32_t x0) {
    const ptrdiff_t c0 = static_cast<ptrdiff_t>((y - f.dy) / 2) * pc,
                    c1 = static_cast<ptrdiff_t>((y + 2 - f.dy) / 2) * pc;
    for (int k = 1; k <= 2; ++k) {
      uint8_t* d = b.dstStart[k] + ax[k].y.Offset(y);
      const ptrdiff_t* col = cols[k].data();
      for (int32_t x = x0; x < r.right; x += 4) {
        const uint8_t* s = b.srcBase[k] + ((x - f.dx) & ~1);
        const uint8_t first[2] = {s[c0], s[c1]}, second[2] = {s[c0 + 2], s[c1 + 2]};
        const size_t i = static_cast<size_t>(x - r.left) / 2;
        std::memcpy(d + col[i], first, 2);
        std::memcpy(d + col[i + 1], second, 2);
      }
    }
  };
  int32_t y = r.top;
#if defined(__x86_64__)
  // 16 x 16 luma blocks (8 x 8 chroma pairs) where the source's pairs start on even columns and
  // rows: eight rows of eight pairs split into their two bytes and each 8 x 8 transposed, an
  // un-rotated chroma column becoming eight bytes of a target row.
  if (((f.dx | f.dy) & 1) == 0) {
    const uint8_t* pairs = std::min(b.srcBase[1], b.srcBase[2]);
    const int uAt = b.srcBase[1] < b.srcBase[2] ? 0 : 1;
    // 32 x 16 luma blocks first: sixteen rows of eight pairs, each row's U bytes put before its V
    // bytes, make one 16 x 16 byte block whose columns are eight U and eight V target rows.
    const __m128i low = _mm_set1_epi16(0xFF);
    for (; y + 32 <= r.bottom; y += 32) {
      const uint8_t* src = pairs + static_cast<ptrdiff_t>((y - f.dy) / 2) * pc;
      uint8_t* d[2] = {b.dstStart[1] + ax[1].y.Offset(y), b.dstStart[2] + ax[2].y.Offset(y)};
      int32_t x = r.left;
      for (; x + 16 <= r.right; x += 16) {
        const size_t i0 = static_cast<size_t>(x - r.left) / 2;
        const ptrdiff_t* col[2] = {cols[1].data() + i0, cols[2].data() + i0};
        Transpose16(
            [&](int i) {
              const __m128i v = _mm_loadu_si128(
                  reinterpret_cast<const __m128i*>(src + static_cast<ptrdiff_t>(i) * pc + (x - f.dx)));
              const __m128i first = _mm_and_si128(v, low), second = _mm_srli_epi16(v, 8);
              return uAt == 0 ? _mm_packus_epi16(first, second) : _mm_packus_epi16(second, first);
            },
            [&](int c, __m128i v) {
              _mm_storeu_si128(reinterpret_cast<__m128i*>(d[c / 8] + col[c / 8][c % 8]), v);
            });
      }
      if (x < r.right)
        for (int32_t q = 0; q < 32; q += 4) quads(y + q, x);
    }
    for (; y + 16 <= r.bottom; y += 16) {
      const uint8_t* src = pairs + static_cast<ptrdiff_t>((y - f.dy) / 2) * pc;
      uint8_t* d[2] = {b.dstStart[1] + ax[1].y.Offset(y), b.dstStart[2] + ax[2].y.Offset(y)};
      int32_t x = r.left;
      for (; x + 16 <= r.right; x += 16) {
        __m128i lo[8], hi[8];
        const __m128i m = _mm_set1_epi16(0xFF), z = _mm_setzero_si128();
        for (int i = 0; i < 8; ++i) {
          const __m128i v = _mm_loadu_si128(
              reinterpret_cast<const __m128i*>(src + static_cast<ptrdiff_t>(i) * pc + (x - f.dx)));
          lo[i] = _mm_packus_epi16(_mm_and_si128(v, m), z);
          hi[i] = _mm_packus_epi16(_mm_srli_epi16(v, 8), z);
        }
        const size_t i0 = static_cast<size_t>(x - r.left) / 2;
        for (int k = 0; k < 2; ++k) {
          const __m128i* rw = (k == 0) == (uAt == 0) ? lo : hi;
          const __m128i a0 = _mm_unpacklo_epi8(rw[0], rw[1]), a1 = _mm_unpacklo_epi8(rw[2], rw[3]);
          const __m128i a2 = _mm_unpacklo_epi8(rw[4], rw[5]), a3 = _mm_unpacklo_epi8(rw[6], rw[7]);
          const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
          const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
          const __m128i two[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2),
                                  _mm_unpacklo_epi32(b1, b3), _mm_unpackhi_epi32(b1, b3)};
          const ptrdiff_t* col = cols[k + 1].data() + i0;
          for (int c = 0; c < 4; ++c) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d[k] + col[2 * c]), two[c]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d[k] + col[2 * c + 1]),
                             _mm_unpackhi_epi64(two[c], two[c]));
          }
        }
      }
      if (x < r.right)
        for (int32_t q = 0; q < 16; q += 4) quads(y + q, x);
    }
  }
#endif
  for (; y < r.bottom; y += 4) quads(y, r.left);
}

bool NvToPlanarRot270Quad(const Band& b) {
  UnitFrame f;
  if (!MakeUnitFrame(b, &f) || !Rot270RowsConsecutive(f.ax, b.rect)) return false;
  NvToPlanarRot270Tiles(b, f);
  return true;
}

// Three-plane or grey to two-plane 4:2:0, no orientation or mirror y (through the target axes):
// luma rows copied whole, each chroma row (one per row pair, from its first row) as 32-bit words
// of two pairs in the target's order, 128 from grey.
bool PlanarToNvCopyQuad(const Band& b) {
  UnitFrame f;
  if (!MakeUnitFrame(b, &f)) return false;
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const TargetAxes* ax = f.ax;
  // Columns run forward one byte a pixel, the pairs two bytes a chroma sample.
  if (ax[0].x.Offset(r.left + 1) - ax[0].x.Offset(r.left) != 1 ||
      ax[1].x.Offset(r.left + 2) - ax[1].x.Offset(r.left) != 2 ||
      ax[2].x.Offset(r.left + 2) - ax[2].x.Offset(r.left) != 2)
    return false;
  const size_t w = static_cast<size_t>(r.right - r.left);
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::memcpy(b.dstStart[0] + ax[0].y.Offset(y),
                b.srcBase[0] + static_cast<ptrdiff_t>(y - f.dy) * b.srcPitches[0] + (r.left - f.dx), w);
  const bool vFirst = p.dstLayout.layout == kLayoutNv420VFirst;
  const bool grey = p.srcLayout.layout == kLayoutGrey;
  const int32_t hs = static_cast<int32_t>(p.srcHf[1]), vs = static_cast<int32_t>(p.srcVf[1]);
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    uint8_t* row =
        b.dstStart[vFirst ? 2 : 1] + ax[vFirst ? 2 : 1].y.Offset(y) + ax[vFirst ? 2 : 1].x.Offset(r.left);
    if (grey) {
      std::memset(row, 128, w);
      continue;
    }
    const ptrdiff_t sr = static_cast<ptrdiff_t>((y - f.dy) / vs);
    const uint8_t* su = b.srcBase[1] + sr * b.srcPitches[1];
    const uint8_t* sv = b.srcBase[2] + sr * b.srcPitches[2];
    if (hs == 2) {
      // Columns x and x + 2 read consecutive source samples: the row's pairs in one pass.
      const int32_t a = (r.left - f.dx) / 2;
      codec_rows::Interleave((vFirst ? sv : su) + a, (vFirst ? su : sv) + a, row,
                             static_cast<int32_t>(w / 2));
      continue;
    }
    for (int32_t x = r.left; x < r.right; x += 4) {
      const int32_t a = (x - f.dx) / hs, c = (x + 2 - f.dx) / hs;
      Store32(row + (x - r.left),
              vFirst ? Word(sv[a], su[a], sv[c], su[c]) : Word(su[a], sv[a], su[c], sv[c]));
    }
  }
  return true;
}

// Two-plane images into the same layout, flipped (mirror y, rows copied whole through the negated
// pitch) or mirrored (mirror x, mirror y free: luma rows reversed whole, chroma rows as pairs
// in reverse order). The chroma of a 4:2:0 row pair
// comes from its first row.
template <bool kMirror, int32_t kVf>
bool NvRowsQuad(const Band& b) {
  constexpr bool mirror = kMirror;
  UnitFrame f;
  if (!MakeUnitFrame(b, &f)) return false;
  const CodecConvertPlan& p = b.plan;
  if (static_cast<int32_t>(p.srcVf[1]) != kVf) return false;
  const CodecRect& r = b.rect;
  const TargetAxes* ax = f.ax;
  const ptrdiff_t lumaStep = mirror ? -1 : 1;
  const bool uFirstTarget = b.dstStart[1] < b.dstStart[2], uFirstSource = b.srcBase[1] < b.srcBase[2];
  if (uFirstTarget != uFirstSource) return false;
  const int pk = uFirstTarget ? 1 : 2;  // the plane whose pointer addresses each pair's first byte
  if (ax[0].x.xorLuma || ax[pk].x.xorLuma ||
      ax[0].x.Offset(r.left + 1) - ax[0].x.Offset(r.left) != lumaStep ||
      ax[pk].x.Offset(r.left + 2) - ax[pk].x.Offset(r.left) != 2 * lumaStep)
    return false;
  const int32_t w = r.right - r.left;
  constexpr int32_t vf = kVf;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcBase[0] + static_cast<ptrdiff_t>(y - f.dy) * b.srcPitches[0] + (r.left - f.dx);
    uint8_t* d = b.dstStart[0] + ax[0].y.Offset(y);
    if (!mirror)
      std::memcpy(d + ax[0].x.Offset(r.left), s, static_cast<size_t>(w));
    else
      codec_rows::Reverse(s, d + ax[0].x.Offset(r.right - 1), w);
    if ((y - r.top) % vf != 0) continue;
    const uint8_t* cs =
        b.srcBase[pk] + static_cast<ptrdiff_t>((y - f.dy) / vf) * b.srcPitches[pk] + ((r.left - f.dx) & ~1);
    uint8_t* cd = b.dstStart[pk] + ax[pk].y.Offset(y);
    if (!mirror)
      std::memcpy(cd + ax[pk].x.Offset(r.left), cs, static_cast<size_t>(w));
    else
      codec_rows::ReversePairs(cs, cd + ax[pk].x.Offset(r.right - 2), w / 2);
  }
  return true;
}

// The chroma pair of source pixel (sx, sy) in the order of a two-plane target (uFirst: U, V):
// from a three-plane source's planes by their factors, 128 from grey.
void PlanarPair(const Band& b, int32_t sx, int32_t sy, bool uFirst, uint8_t out[2]) {
  const CodecConvertPlan& p = b.plan;
  uint8_t u = 128, v = 128;
  if (p.srcLayout.layout != kLayoutGrey) {
    const ptrdiff_t col = sx / static_cast<int32_t>(p.srcHf[1]);
    const ptrdiff_t row = sy / static_cast<int32_t>(p.srcVf[1]);
    u = b.srcBase[1][row * b.srcPitches[1] + col];
    v = b.srcBase[2][row * b.srcPitches[2] + col];
  }
  out[0] = uFirst ? u : v;
  out[1] = uFirst ? v : u;
}

#if defined(__x86_64__)
// The pairs of a transposing band where each block covers one target sample and the blocks'
// targets lie a fixed step apart along both axes: 8 x 8 tiles of blocks, eight block rows of
// pairs (load(i, j): the pairs of blocks i .. i + 7 of block row j) transposed as 16-bit units,
// the tiles' remainders pair by pair (one(i, j, pair)). False (nothing written) where the grid does
// not fit.
template <class Load, class One>
bool TransposePairTiles(const PairGrid& g, uint8_t* base, Load load, One one) {
  const size_t ni = g.x0.size(), nj = g.y0.size();
  if (ni < 2 || nj < 2 || g.x1 != g.x0 || g.y1 != g.y0) return false;
  const ptrdiff_t sx = g.x0[1] - g.x0[0], sy = g.y0[1] - g.y0[0];
  if (sy != 2 && sy != -2) return false;
  for (size_t i = 1; i < ni; ++i)
    if (g.x0[i] - g.x0[i - 1] != sx) return false;
  for (size_t j = 1; j < nj; ++j)
    if (g.y0[j] - g.y0[j - 1] != sy) return false;
  // Eight 16-bit units in reverse order.
  auto reversed = [](__m128i v) {
    return _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E);
  };
  const size_t ti = ni / 8 * 8, tj = nj / 8 * 8;
  for (size_t i = 0; i < ti; i += 8) {
    for (size_t j = 0; j < tj; j += 8) {
      __m128i rows[8];
      for (size_t k = 0; k < 8; ++k) rows[k] = load(i, j + k);
      __m128i cols[8];
      codec_rows::TransposeUnits8(rows, cols);
      // Block column i + k: its eight rows' pairs along one target row, backward when rows run down.
      const ptrdiff_t at = sy == 2 ? g.y0[j] : g.y0[j + 7];
      for (size_t k = 0; k < 8; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(base + g.x0[i + k] + at),
                         sy == 2 ? cols[k] : reversed(cols[k]));
    }
  }
  // The remainders: the last columns of blocks in full, and the last rows of the tiled columns.
  for (size_t j = 0; j < nj; ++j)
    for (size_t i = (j < tj ? ti : 0); i < ni; ++i) {
      uint8_t pair[2];
      one(i, j, pair);
      std::memcpy(base + g.x0[i] + g.y0[j], pair, 2);
    }
  return true;
}
#endif

// The pairs of a transposing 4:2:0 band where each block covers one target sample, from a
// two-plane source's pairs in place (kSwap: their bytes exchanged into the other chroma order),
// written through plane pk's pointer: 8 x 8 tiles of pairs. False (nothing written) where the grid
// does not fit.
template <bool kSwap>
__attribute__((noinline)) bool NvPairTiles(const Band& b, const UnitFrame& f, const PairGrid& g, int pk) {
#if defined(__x86_64__)
  const CodecRect& r = b.rect;
  const uint8_t* pairs = std::min(b.srcBase[1], b.srcBase[2]) + ((r.left - f.dx) & ~1);
  const int32_t pitch = b.srcPitches[1];
  auto srcRow = [&](size_t j) {
    return pairs + static_cast<ptrdiff_t>((r.top + 2 * static_cast<int32_t>(j) - f.dy) / 2) * pitch;
  };
  return TransposePairTiles(
      g, b.dstStart[pk],
      [&](size_t i, size_t j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcRow(j) + 2 * i));
        return kSwap ? _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)) : v;
      },
      [&](size_t i, size_t j, uint8_t pair[2]) {
        const uint8_t* q = srcRow(j) + 2 * i;
        pair[0] = q[kSwap ? 1 : 0];
        pair[1] = q[kSwap ? 0 : 1];
      });
#else
  (void)b, (void)f, (void)g, (void)pk;
  return false;
#endif
}

// Two-plane images into the same layout turned by 90 or 270 degrees (transpose with mirror x or
// mirror y): 4 x 4 luma blocks transposed by four 32-bit stores (byte-reversed where the
// un-rotated rows run right to left in the target), the chroma pair of each 2 x 2 block, from its
// first pixel, stored as one 16-bit unit at every target chroma sample the block covers (4:2:0 in
// transposed tiles of pairs).
template <ptrdiff_t kRowStep, int32_t kVf>
bool NvTransposeQuad(const Band& b) {
  UnitFrame f;
  if (!MakeUnitFrame(b, &f)) return false;
  const CodecConvertPlan& p = b.plan;
  if (static_cast<int32_t>(p.srcVf[1]) != kVf) return false;
  const CodecRect& r = b.rect;
  const TargetAxes* ax = f.ax;
  const bool uFirstTarget = b.dstStart[1] < b.dstStart[2], uFirstSource = b.srcBase[1] < b.srcBase[2];
  if (uFirstTarget != uFirstSource) return false;
  const int pk = uFirstTarget ? 1 : 2;
  if (ax[0].y.Offset(r.top + 1) - ax[0].y.Offset(r.top) != kRowStep) return false;
  constexpr ptrdiff_t rowStep = kRowStep;
  constexpr int32_t vf = kVf;
  TransposedLuma(b, f, rowStep);
  // Each block's pair from the source pair of its first pixel.
  const PairGrid g = MakePairGrid(ax[pk], r);
  if (vf == 2 && NvPairTiles<false>(b, f, g, pk)) return true;
  // Column strips, as the luma: each strip's target rows filled front to back.
  for (int32_t x0 = r.left; x0 < r.right; x0 += 2 * kTransposeStrip) {
    const int32_t x1 = std::min(r.right, x0 + 2 * kTransposeStrip);
    for (int32_t by = r.top; by < r.bottom; by += 2) {
      const uint8_t* row = b.srcBase[pk] + static_cast<ptrdiff_t>((by - f.dy) / vf) * b.srcPitches[pk];
      const size_t j = static_cast<size_t>(by - r.top) / 2;
      for (int32_t bx = x0; bx < x1; bx += 2)
        PutPair(b.dstStart[pk], g, static_cast<size_t>(bx - r.left) / 2, j, row + ((bx - f.dx) & ~1));
    }
  }
  return true;
}

// The pairs of a transposing band from three-plane chroma halved horizontally (consecutive blocks
// read consecutive samples), joined from eight bytes of U and of V a block row.
bool PairTiles(const Band& b, const UnitFrame& f, const PairGrid& g, const std::vector<ptrdiff_t>& col,
               bool uFirst, int pk) {
#if defined(__x86_64__)
  for (size_t i = 1; i < col.size(); ++i)
    if (col[i] != col[i - 1] + 1) return false;
  const CodecRect& r = b.rect;
  const int32_t vs = static_cast<int32_t>(b.plan.srcVf[1]);
  const uint8_t* first = uFirst ? b.srcBase[1] : b.srcBase[2];
  const uint8_t* second = uFirst ? b.srcBase[2] : b.srcBase[1];
  const int32_t pf = uFirst ? b.srcPitches[1] : b.srcPitches[2],
                ps = uFirst ? b.srcPitches[2] : b.srcPitches[1];
  auto srcRow = [&](size_t j) {
    return static_cast<ptrdiff_t>((r.top + 2 * static_cast<int32_t>(j) - f.dy) / vs);
  };
  return TransposePairTiles(
      g, b.dstStart[pk],
      [&](size_t i, size_t j) {
        const ptrdiff_t sr = srcRow(j);
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + sr * pf + col[i]));
        const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + sr * ps + col[i]));
        return _mm_unpacklo_epi8(a, c);
      },
      [&](size_t i, size_t j, uint8_t pair[2]) {
        const ptrdiff_t sr = srcRow(j);
        pair[0] = first[sr * pf + col[i]];
        pair[1] = second[sr * ps + col[i]];
      });
#else
  (void)b, (void)f, (void)g, (void)col, (void)uFirst, (void)pk;
  return false;
#endif
}

// Three-plane or grey to a two-plane layout (4:2:0 or 4:2:2) mirrored or transposed, any of the
// orientations the selection sends: luma as 32-bit words (rows right to left with reversed bytes
// when mirrored in x; 4 x 4 blocks transposed when transposing), chroma pairs as 16-bit units.
// Without transposition each target chroma sample takes its first pixel; with it, the first pixel
// of each un-rotated 2 x 2 block gives every target sample the block covers.
// kMirrorY: 1 with mirror y only, 0 without it only, -1 either.
template <bool kTranspose, ptrdiff_t kStep, int32_t kDstVf, int kMirrorY>
bool PlanarToTwoPlaneQuad(const Band& b) {
  UnitFrame f;
  if (!MakeUnitFrame(b, &f)) return false;
  const CodecConvertPlan& p = b.plan;
  // kDstVf: the target's chroma rows per row pair in its own frame (1 for two-plane 4:2:2).
  if ((p.transpose != 0) != kTranspose || (p.dstLayout.layout == kLayoutNv422A) != (kDstVf == 1))
    return false;
  if (kMirrorY >= 0 && (p.mirrorY != 0) != (kMirrorY == 1)) return false;
  const CodecRect& r = b.rect;
  const TargetAxes* ax = f.ax;
  const bool uFirst = b.dstStart[1] < b.dstStart[2];
  const int pk = uFirst ? 1 : 2;
  const int32_t p0 = b.srcPitches[0];
  if constexpr (!kTranspose) {
    if (ax[0].x.Offset(r.left + 1) - ax[0].x.Offset(r.left) != kStep) return false;
    constexpr ptrdiff_t step = kStep;
    constexpr int32_t rowsPerChroma = kDstVf;
    const bool grey = p.srcLayout.layout == kLayoutGrey;
    // Rows from halved (or no) source chroma: whole luma rows, chroma pairs of consecutive source
    // samples.
    const bool rows =
        ax[pk].x.Offset(r.left + 2) - ax[pk].x.Offset(r.left) == 2 * step && (grey || p.srcHf[1] == 2);
    // Mirrored rows: the row's last pixel (and pair) at the lowest address.
    std::vector<uint8_t> back(rows && step == -1 ? static_cast<size_t>(r.right - r.left) : 0);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint8_t* s = b.srcBase[0] + static_cast<ptrdiff_t>(y - f.dy) * p0 + (r.left - f.dx);
      uint8_t* d = b.dstStart[0] + ax[0].y.Offset(y);
      if (rows) {
        const int32_t n = (r.right - r.left) / 2;
        if (step == 1)
          std::memcpy(d + ax[0].x.Offset(r.left), s, 2 * static_cast<size_t>(n));
        else
          codec_rows::Reverse(s, d + ax[0].x.Offset(r.right - 1), 2 * n);
        if ((y - r.top) % rowsPerChroma != 0) continue;
        uint8_t* cd = b.dstStart[pk] + ax[pk].y.Offset(y) + ax[pk].x.Offset(step == 1 ? r.left : r.right - 2);
        if (grey) {
          std::memset(cd, 128, 2 * static_cast<size_t>(n));
          continue;
        }
        const ptrdiff_t row = (y - f.dy) / static_cast<int32_t>(p.srcVf[1]);
        const int32_t col = (r.left - f.dx) / 2;
        const uint8_t* su = b.srcBase[1] + row * b.srcPitches[1] + col;
        const uint8_t* sv = b.srcBase[2] + row * b.srcPitches[2] + col;
        if (step == -1) {
          codec_rows::Reverse(su, back.data(), n);
          codec_rows::Reverse(sv, back.data() + n, n);
          su = back.data();
          sv = back.data() + n;
        }
        codec_rows::Interleave(uFirst ? su : sv, uFirst ? sv : su, cd, n);
        continue;
      }
      for (int32_t x = r.left; x < r.right; x += 4) {
        const uint8_t* q = s + (x - r.left);
        if (step == 1)
          Store32(d + ax[0].x.Offset(x), Word(q[0], q[1], q[2], q[3]));
        else
          Store32(d + ax[0].x.Offset(x + 3), Word(q[3], q[2], q[1], q[0]));
      }
      if ((y - r.top) % rowsPerChroma != 0) continue;
      uint8_t* cd = b.dstStart[pk] + ax[pk].y.Offset(y);
      for (int32_t x = r.left; x < r.right; x += 2) {
        uint8_t pair[2];
        PlanarPair(b, x - f.dx, y - f.dy, uFirst, pair);
        std::memcpy(cd + ax[pk].x.Offset(x), pair, 2);
      }
    }
    return true;
  }
  const ptrdiff_t rowStep = ax[0].y.Offset(r.top + 1) - ax[0].y.Offset(r.top);
  // kStep 0: either turn (transposition with or without mirror y).
  if (rowStep != 1 && rowStep != -1) return false;
  if (kStep != 0 && rowStep != kStep) return false;
  TransposedLuma(b, f, rowStep);
  // Each block's pair from the source chroma of its first pixel (columns and rows by the source's
  // factors), 128 from grey.
  const PairGrid g = MakePairGrid(ax[pk], r);
  const bool grey = p.srcLayout.layout == kLayoutGrey;
  const int32_t hs = static_cast<int32_t>(p.srcHf[1]), vs = static_cast<int32_t>(p.srcVf[1]);
  std::vector<ptrdiff_t> col;
  for (int32_t bx = r.left; bx < r.right; bx += 2) col.push_back((bx - f.dx) / hs);
  if (!grey && hs == 2 && PairTiles(b, f, g, col, uFirst, pk)) return true;
  // Column strips of a cache line of source chroma, as the luma.
  for (size_t i0 = 0; i0 < col.size(); i0 += kTransposeStrip) {
    const size_t i1 = std::min(col.size(), i0 + kTransposeStrip);
    for (int32_t by = r.top; by < r.bottom; by += 2) {
      const size_t j = static_cast<size_t>(by - r.top) / 2;
      const ptrdiff_t row = (by - f.dy) / vs;
      const uint8_t* su = grey ? nullptr : b.srcBase[1] + row * b.srcPitches[1];
      const uint8_t* sv = grey ? nullptr : b.srcBase[2] + row * b.srcPitches[2];
      for (size_t i = i0; i < i1; ++i) {
        const uint8_t u = grey ? 128 : su[col[i]], v = grey ? 128 : sv[col[i]];
        const uint8_t pair[2] = {uFirst ? u : v, uFirst ? v : u};
        PutPair(b.dstStart[pk], g, i, j, pair);
      }
    }
  }
  return true;
}

// Luma of a unit-step band whose target rows run forward (step 1) or backward (step -1) one byte a
// pixel: whole rows, or 32-bit words right to left with their bytes reversed.
void LumaRows(const Band& b, const UnitFrame& f, ptrdiff_t step) {
  const CodecRect& r = b.rect;
  const size_t w = static_cast<size_t>(r.right - r.left);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcBase[0] + static_cast<ptrdiff_t>(y - f.dy) * b.srcPitches[0] + (r.left - f.dx);
    uint8_t* d = b.dstStart[0] + f.ax[0].y.Offset(y);
    if (step == 1)
      std::memcpy(d + f.ax[0].x.Offset(r.left), s, w);
    else  // the row's last pixel at the lowest address
      codec_rows::Reverse(s, d + f.ax[0].x.Offset(r.right - 1), static_cast<int32_t>(w));
  }
}

ptrdiff_t LumaStep(const UnitFrame& f, const CodecRect& r) {
  return f.ax[0].x.Offset(r.left + 1) - f.ax[0].x.Offset(r.left);
}

// The frame of a band into three-plane 4:2:0 or 4:2:2 whose target rows run forward, one byte a
// pixel and one chroma byte for two pixels.
bool MakeForwardPlanarFrame(const Band& b, UnitFrame* f) {
  const CodecRect& r = b.rect;
  return MakeUnitFrame(b, f) && LumaStep(*f, r) == 1 &&
         f->ax[1].x.Offset(r.left + 2) - f->ax[1].x.Offset(r.left) == 1 &&
         f->ax[2].x.Offset(r.left + 2) - f->ax[2].x.Offset(r.left) == 1;
}

// Three-plane 4:2:0 or 4:2:2 into the same layout: rows copied whole, and for each chroma row (the
// first row of its pair in 4:2:0) the two chroma samples of four pixels (columns x and x + 2) as
// one 16-bit unit per plane.
bool PlanarCopyQuad(const Band& b) {
  UnitFrame f;
  if (!MakeForwardPlanarFrame(b, &f)) return false;
  const CodecRect& r = b.rect;
  LumaRows(b, f, 1);
  const int32_t vf = static_cast<int32_t>(b.plan.srcVf[1]), hf = static_cast<int32_t>(b.plan.srcHf[1]);
  for (int32_t y = r.top; y < r.bottom; y += vf) {
    const ptrdiff_t row = (y - f.dy) / vf;
    for (int k = 1; k <= 2; ++k) {
      const uint8_t* s = b.srcBase[k] + row * b.srcPitches[k];
      uint8_t* d = b.dstStart[k] + f.ax[k].y.Offset(y);
      if (hf == 2) {
        // Columns x and x + 2 read consecutive samples: the row's part in one copy.
        std::memcpy(d + f.ax[k].x.Offset(r.left), s + (r.left - f.dx) / 2,
                    static_cast<size_t>(r.right - r.left) / 2);
        continue;
      }
      for (int32_t x = r.left; x < r.right; x += 4)
        Put16(d + f.ax[k].x.Offset(x), s[(x - f.dx) / hf], s[(x + 2 - f.dx) / hf]);
    }
  }
  return true;
}

// Two-plane 4:2:0 into the other chroma order, unturned or turned by 180 degrees (mirror x and y):
// luma as whole rows or reversed rows, and every chroma pair (of the first pixel of its 2 x 2
// block) as whole rows of pairs where both images keep U and V side by side, else written as U and
// V through their own target pointers.
template <ptrdiff_t kStep>
bool NvSwapQuad(const Band& b) {
  UnitFrame f;
  if (!MakeUnitFrame(b, &f)) return false;
  const CodecRect& r = b.rect;
  if (LumaStep(f, r) != kStep) return false;
  constexpr ptrdiff_t step = kStep;
  LumaRows(b, f, step);
  // Forward pairs two bytes apart on both sides, each image's U and V one byte apart: whole rows of
  // pairs, copied or exchanged.
  auto sameAxes = [&](int32_t x, int32_t y) {
    return f.ax[1].x.Offset(x) == f.ax[2].x.Offset(x) && f.ax[1].y.Offset(y) == f.ax[2].y.Offset(y);
  };
  // Turned by 180 degrees (pairs two bytes apart backwards): whole rows of pairs reversed, and
  // where the order changes, bytes reversed, which also exchanges each pair.
  const ptrdiff_t pairStep = f.ax[1].x.Offset(r.left + 2) - f.ax[1].x.Offset(r.left);
  const bool rows = pairStep == 2 * step && sameAxes(r.left, r.top) && sameAxes(r.left + 2, r.top + 2) &&
                    std::abs(b.srcBase[2] - b.srcBase[1]) == 1 &&
                    std::abs(b.dstStart[2] - b.dstStart[1]) == 1;
  const bool same = (b.srcBase[1] < b.srcBase[2]) == (b.dstStart[1] < b.dstStart[2]);
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    const ptrdiff_t row = static_cast<ptrdiff_t>((y - f.dy) / 2);
    const uint8_t* su = b.srcBase[1] + row * b.srcPitches[1];
    const uint8_t* sv = b.srcBase[2] + row * b.srcPitches[2];
    uint8_t* du = b.dstStart[1] + f.ax[1].y.Offset(y);
    uint8_t* dv = b.dstStart[2] + f.ax[2].y.Offset(y);
    if (rows) {
      // Every pixel pair reads the next source pair (the first at its even column).
      const ptrdiff_t first = (r.left - f.dx) & ~1;
      const uint8_t* sp = std::min(su, sv) + first;
      const int32_t n = (r.right - r.left) / 2;
      if (step == -1) {
        // The row's last pair at the lowest address.
        uint8_t* dp = std::min(du, dv) + f.ax[1].x.Offset(r.right - 2);
        if (same)
          codec_rows::ReversePairs(sp, dp, n);
        else
          codec_rows::Reverse(sp, dp, 2 * n);
        continue;
      }
      uint8_t* dp = std::min(du, dv) + f.ax[1].x.Offset(r.left);
      if (same)
        std::memcpy(dp, sp, 2 * static_cast<size_t>(n));
      else
        codec_rows::SwapPairs(sp, dp, n);
      continue;
    }
    for (int32_t x = r.left; x < r.right; x += 2) {
      const ptrdiff_t pair = (x - f.dx) & ~1;
      du[f.ax[1].x.Offset(x)] = su[pair];
      dv[f.ax[2].x.Offset(x)] = sv[pair];
    }
  }
  return true;
}

// Two-plane 4:2:0 (either order) or 4:2:2 into three-plane 4:2:0 without orientation: rows copied
// whole; each target chroma sample takes U and V of the pair of its block's first pixel (from the
// first row of each row pair; a 4:2:2 source has a chroma row per row).
template <int32_t kVs>
bool NvToPlanarCopyQuad(const Band& b) {
  if (static_cast<int32_t>(b.plan.srcVf[1]) != kVs) return false;
  UnitFrame f;
  if (!MakeForwardPlanarFrame(b, &f)) return false;
  const CodecRect& r = b.rect;
  LumaRows(b, f, 1);
  constexpr int32_t vs = kVs;
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    const ptrdiff_t row = static_cast<ptrdiff_t>((y - f.dy) / vs);
    const uint8_t* su = b.srcBase[1] + row * b.srcPitches[1];
    const uint8_t* sv = b.srcBase[2] + row * b.srcPitches[2];
    uint8_t* du = b.dstStart[1] + f.ax[1].y.Offset(y) + f.ax[1].x.Offset(r.left);
    uint8_t* dv = b.dstStart[2] + f.ax[2].y.Offset(y) + f.ax[2].x.Offset(r.left);
    // Every pixel pair reads the next source pair (the first at its even column).
    const ptrdiff_t first = (r.left - f.dx) & ~1;
    const int32_t n = (r.right - r.left) / 2;
    if (sv == su + 1) {
      codec_rows::Deinterleave(su + first, du, dv, n);
      continue;
    }
    if (su == sv + 1) {
      codec_rows::Deinterleave(sv + first, dv, du, n);
      continue;
    }
    for (int32_t x = r.left; x < r.right; x += 2) {
      const ptrdiff_t pair = (x - f.dx) & ~1;
      du[(x - r.left) / 2] = su[pair];
      dv[(x - r.left) / 2] = sv[pair];
    }
  }
  return true;
}

// Packed Y0 U Y1 V into three-plane 4:2:0: luma from the even bytes of each row; the chroma of each
// 2 x 2 block from the second row of its row pair, the pair holding the block's right pixel (the
// last pixel of the block decides).
bool YuyvToPlanarCopyQuad(const Band& b) {
  UnitFrame f;
  if (!MakeForwardPlanarFrame(b, &f)) return false;
  const CodecRect& r = b.rect;
  const int32_t w = r.right - r.left;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcBase[0] + static_cast<ptrdiff_t>(y - f.dy) * b.srcPitches[0];
    codec_rows::EvenBytes(s + 2 * static_cast<ptrdiff_t>(r.left - f.dx),
                          b.dstStart[0] + f.ax[0].y.Offset(y) + f.ax[0].x.Offset(r.left), w);
  }
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    const uint8_t* s = b.srcBase[0] + static_cast<ptrdiff_t>(y + 1 - f.dy) * b.srcPitches[0];
    uint8_t* du = b.dstStart[1] + f.ax[1].y.Offset(y) + f.ax[1].x.Offset(r.left);
    uint8_t* dv = b.dstStart[2] + f.ax[2].y.Offset(y) + f.ax[2].x.Offset(r.left);
    // Each pixel pair of the target reads the next packed pair of the source.
    codec_rows::PackedChroma(s + 4 * static_cast<ptrdiff_t>((r.left + 1 - f.dx) / 2), du, dv,
                             (r.right - r.left) / 2);
  }
  return true;
}

// Two-plane V-first 4:2:0 to three-plane 4:2:0 turned by 270 degrees in class 2 (edges even): the
// part whose edges are multiples of four by the tiles of the class-3 member, the strips around it
// in 2 x 2 luma blocks transposed with 16-bit stores (an un-rotated column becomes two bytes of a
// target row), U and V once per block from its first pixel.
bool NvToPlanarRot270Block(const Band& b) {
  UnitFrame f;
  if (!MakeUnitFrame(b, &f, 1)) return false;
  const CodecRect& r = b.rect;
  const TargetAxes* ax = f.ax;
  if (ax[0].y.Offset(r.top + 1) - ax[0].y.Offset(r.top) != 1) return false;
  const int32_t p0 = b.srcPitches[0];
  auto blocks = [&](int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
    for (int32_t y = y0; y < y1; y += 2) {
      const uint8_t* l = b.srcBase[0] + static_cast<ptrdiff_t>(y - f.dy) * p0;
      const ptrdiff_t crow = static_cast<ptrdiff_t>((y - f.dy) / 2);
      for (int32_t x = x0; x < x1; x += 2) {
        const int32_t sx = x - f.dx;
        for (int32_t c = 0; c < 2; ++c)
          Put16(b.dstStart[0] + ax[0].x.Offset(x + c) + ax[0].y.Offset(y), l[sx + c], l[sx + c + p0]);
        const ptrdiff_t pair = sx & ~1;
        for (int k = 1; k <= 2; ++k)
          b.dstStart[k][ax[k].x.Offset(x) + ax[k].y.Offset(y)] = b.srcBase[k][crow * b.srcPitches[k] + pair];
      }
    }
  };
  const CodecRect in{(r.left + 3) & ~3, (r.top + 3) & ~3, r.right & ~3, r.bottom & ~3};
  if (in.left >= in.right || in.top >= in.bottom || !Rot270RowsConsecutive(ax, r)) {
    blocks(r.top, r.bottom, r.left, r.right);
    return true;
  }
  NvToPlanarRot270Tiles(Band{in, b.dstPitches, b.srcPitches, b.dstStart, b.srcBase, b.plan}, f);
  blocks(r.top, in.top, r.left, r.right);
  blocks(in.top, in.bottom, r.left, in.left);
  blocks(in.top, in.bottom, in.right, r.right);
  blocks(in.bottom, r.bottom, r.left, r.right);
  return true;
}

// One-pixel unit-step members. Each writes every pixel's luma and the chroma of its chroma
// position, so the last pixel of a chroma sample in scan order decides, as in the generic kernel.
// They take bands whose source lies inside the clip; any other band goes to the one-pixel kernel.

// The target offsets of a band's un-rotated columns along one axis, worked out once a band.
std::vector<ptrdiff_t> ColumnOffsets(const TargetAxis& a, const CodecRect& r) {
  std::vector<ptrdiff_t> o(static_cast<size_t>(r.right - r.left));
  for (int32_t x = r.left; x < r.right; ++x) o[static_cast<size_t>(x - r.left)] = a.Offset(x);
  return o;
}

// Three-plane (or grey) to three-plane or two-plane 4:2:0, rows unturned and unmirrored in x:
// each row's luma copied whole, then each pixel's U and V at its chroma position (kPairs: both
// bytes of its chroma pair; 128 from grey).
// kRelayout: the chroma sampling changes (one three-plane layout into another); else the same
// layout (or, with kPairs, a two-plane target).
template <bool kPairs, bool kRelayout>
bool PlanarPixels(const Band& b) {
  if (!kPairs && (b.plan.srcLayout.layout != b.plan.dstLayout.layout) != kRelayout) return false;
  UnitFrame f;
  if (!MakeUnitFrame(b, &f, 0)) return false;
  const CodecRect& r = b.rect;
  if (LumaStep(f, r) != 1) return false;
  const CodecConvertPlan& p = b.plan;
  const bool grey = p.srcLayout.layout == kLayoutGrey;
  const int32_t sh = static_cast<int32_t>(p.srcHf[1]), sv = static_cast<int32_t>(p.srcVf[1]);
  const int32_t dh = static_cast<int32_t>(p.dstHf[1]);
  const int32_t c0 = r.left / dh;
  const ptrdiff_t unit = kPairs ? 2 : 1;
  const size_t w = static_cast<size_t>(r.right - r.left);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const int32_t sy = y - f.dy;
    std::memcpy(b.dstStart[0] + f.ax[0].y.Offset(y) + f.ax[0].x.Offset(r.left),
                b.srcBase[0] + static_cast<ptrdiff_t>(sy) * b.srcPitches[0] + (r.left - f.dx), w);
    uint8_t* du = b.dstStart[1] + f.ax[1].y.Offset(y);
    uint8_t* dv = b.dstStart[2] + f.ax[2].y.Offset(y);
    const uint8_t* su = grey ? nullptr : b.srcBase[1] + static_cast<ptrdiff_t>(sy / sv) * b.srcPitches[1];
    const uint8_t* svp = grey ? nullptr : b.srcBase[2] + static_cast<ptrdiff_t>(sy / sv) * b.srcPitches[2];
    for (int32_t x = r.left; x < r.right; ++x) {
      const ptrdiff_t dc = (x / dh - c0) * unit;
      const int32_t sc = (x - f.dx) / sh;
      du[dc] = grey ? 128 : su[sc];
      dv[dc] = grey ? 128 : svp[sc];
    }
  }
  return true;
}

// Two-plane 4:2:0 into two-plane 4:2:0 (either order), rows running forward (kReversed false: no
// orientation) or backward (kReversed: turned by 180 degrees): luma a byte a pixel along the row,
// the U and V of the pixel's source pair at its target chroma position.
// kSwap: the target's chroma order is the other one.
template <bool kReversed, bool kSwap>
bool NvRowPixels(const Band& b) {
  if (((b.srcBase[1] < b.srcBase[2]) != (b.dstStart[1] < b.dstStart[2])) != kSwap) return false;
  UnitFrame f;
  if (!MakeUnitFrame(b, &f, 0)) return false;
  const CodecRect& r = b.rect;
  const ptrdiff_t step = LumaStep(f, r);
  if (step != (kReversed ? -1 : 1)) return false;
  const std::vector<ptrdiff_t> x1 = ColumnOffsets(f.ax[1].x, r), x2 = ColumnOffsets(f.ax[2].x, r);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const int32_t sy = y - f.dy;
    const uint8_t* l = b.srcBase[0] + static_cast<ptrdiff_t>(sy) * b.srcPitches[0];
    uint8_t* d0 = b.dstStart[0] + f.ax[0].y.Offset(y) + f.ax[0].x.Offset(r.left);
    const uint8_t* su = b.srcBase[1] + static_cast<ptrdiff_t>(sy / 2) * b.srcPitches[1];
    const uint8_t* sv = b.srcBase[2] + static_cast<ptrdiff_t>(sy / 2) * b.srcPitches[2];
    uint8_t* du = b.dstStart[1] + f.ax[1].y.Offset(y);
    uint8_t* dv = b.dstStart[2] + f.ax[2].y.Offset(y);
    for (int32_t x = r.left; x < r.right; ++x) {
      const size_t i = static_cast<size_t>(x - r.left);
      const int32_t sx = x - f.dx;
      d0[kReversed ? r.left - x : x - r.left] = l[sx];
      const ptrdiff_t pair = sx & ~1;
      du[x1[i]] = su[pair];
      dv[x2[i]] = sv[pair];
    }
  }
  return true;
}

// Whether every target chroma sample of a unit-step two-plane 4:2:0 band is covered by one whole
// un-rotated 2 x 2 block (counted from the rectangle's even corner) whose four pixels read one
// source pair: then the one-pixel members' bytes (the last pixel of a sample deciding) are those
// of writing each block's pair once.
bool BlocksShareOnePair(const Band& b, const UnitFrame& f) {
  const CodecRect& r = b.rect;
  if (((r.left | r.top | r.right | r.bottom | f.dx | f.dy) & 1) != 0) return false;
  for (int k = 1; k <= 2; ++k)
    if (f.ax[k].x.Offset(r.left) != f.ax[k].x.Offset(r.left + 1) ||
        f.ax[k].y.Offset(r.top) != f.ax[k].y.Offset(r.top + 1))
      return false;
  return true;
}

// The one-pixel member turned by 180 degrees where its blocks share their pairs: luma rows and
// each chroma row reversed whole (pairs reversed; bytes reversed, which also exchanges each pair,
// into the other chroma order).
template <bool kSwap>
bool NvRowsReversedBlocks(const Band& b) {
  if (((b.srcBase[1] < b.srcBase[2]) != (b.dstStart[1] < b.dstStart[2])) != kSwap) return false;
  UnitFrame f;
  if (!MakeUnitFrame(b, &f, 0) || !BlocksShareOnePair(b, f)) return false;
  const CodecRect& r = b.rect;
  if (LumaStep(f, r) != -1) return false;
  if (std::abs(b.srcBase[2] - b.srcBase[1]) != 1 || std::abs(b.dstStart[2] - b.dstStart[1]) != 1)
    return false;
  for (int k = 1; k <= 2; ++k)
    if (f.ax[k].x.Offset(r.left + 2) - f.ax[k].x.Offset(r.left) != -2) return false;
  const bool same = (b.srcBase[1] < b.srcBase[2]) == (b.dstStart[1] < b.dstStart[2]);
  LumaRows(b, f, -1);
  const int32_t n = (r.right - r.left) / 2;
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    const ptrdiff_t row = static_cast<ptrdiff_t>((y - f.dy) / 2);
    const uint8_t* su = b.srcBase[1] + row * b.srcPitches[1];
    const uint8_t* sv = b.srcBase[2] + row * b.srcPitches[2];
    const uint8_t* sp = std::min(su, sv) + (r.left - f.dx);
    // The row's last pair lies at the lowest address.
    uint8_t* du = b.dstStart[1] + f.ax[1].y.Offset(y) + f.ax[1].x.Offset(r.right - 1);
    uint8_t* dv = b.dstStart[2] + f.ax[2].y.Offset(y) + f.ax[2].x.Offset(r.right - 1);
    uint8_t* dp = std::min(du, dv);
    if (same)
      codec_rows::ReversePairs(sp, dp, n);
    else
      codec_rows::Reverse(sp, dp, 2 * n);
  }
  return true;
}

// The one-pixel member for a transposing orientation where its blocks share their pairs (edges
// multiples of four): luma by the transposing block copy, each block's U and V written once, in
// column strips.
bool NvTransposedBlocks(const Band& b) {
  UnitFrame f;
  if (!b.plan.transpose || !MakeUnitFrame(b, &f) || !BlocksShareOnePair(b, f)) return false;
  const CodecRect& r = b.rect;
  const ptrdiff_t rowStep = f.ax[0].y.Offset(r.top + 1) - f.ax[0].y.Offset(r.top);
  if (rowStep != 1 && rowStep != -1) return false;
  TransposedLuma(b, f, rowStep);
  // Pairs adjacent on both sides: moved as 16-bit units (bytes exchanged between the two orders).
  if (std::abs(b.srcBase[2] - b.srcBase[1]) == 1 && std::abs(b.dstStart[2] - b.dstStart[1]) == 1) {
    const int pk = b.dstStart[1] < b.dstStart[2] ? 1 : 2;
    const bool swap = (b.srcBase[1] < b.srcBase[2]) != (b.dstStart[1] < b.dstStart[2]);
    const PairGrid g = MakePairGrid(f.ax[pk], r);
    if (swap ? NvPairTiles<true>(b, f, g, pk) : NvPairTiles<false>(b, f, g, pk)) return true;
  }
  std::vector<ptrdiff_t> cx[3], cy[3];
  for (int k = 1; k <= 2; ++k) {
    for (int32_t x = r.left; x < r.right; x += 2) cx[k].push_back(f.ax[k].x.Offset(x));
    for (int32_t y = r.top; y < r.bottom; y += 2) cy[k].push_back(f.ax[k].y.Offset(y));
  }
  const size_t blocks = cx[1].size();
  for (size_t i0 = 0; i0 < blocks; i0 += kTransposeStrip) {
    const size_t i1 = std::min(blocks, i0 + kTransposeStrip);
    for (size_t j = 0; j < cy[1].size(); ++j) {
      const ptrdiff_t row = static_cast<ptrdiff_t>((r.top + 2 * static_cast<int32_t>(j) - f.dy) / 2);
      const uint8_t* su = b.srcBase[1] + row * b.srcPitches[1] + (r.left - f.dx);
      const uint8_t* sv = b.srcBase[2] + row * b.srcPitches[2] + (r.left - f.dx);
      uint8_t* du = b.dstStart[1] + cy[1][j];
      uint8_t* dv = b.dstStart[2] + cy[2][j];
      for (size_t i = i0; i < i1; ++i) {
        du[cx[1][i]] = su[2 * i];
        dv[cx[2][i]] = sv[2 * i];
      }
    }
  }
  return true;
}

// Two-plane 4:2:0 into two-plane 4:2:0 in any orientation: every pixel at its place by the target
// axes (transposed: the un-rotated row picks the byte, the chroma column the target row).
bool NvOrientedPixels(const Band& b) {
  UnitFrame f;
  if (!MakeUnitFrame(b, &f, 0)) return false;
  const CodecRect& r = b.rect;
  const TargetAxes* ax = f.ax;
  const std::vector<ptrdiff_t> x0 = ColumnOffsets(ax[0].x, r), x1 = ColumnOffsets(ax[1].x, r),
                               x2 = ColumnOffsets(ax[2].x, r);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const int32_t sy = y - f.dy;
    const uint8_t* l = b.srcBase[0] + static_cast<ptrdiff_t>(sy) * b.srcPitches[0];
    const uint8_t* su = b.srcBase[1] + static_cast<ptrdiff_t>(sy / 2) * b.srcPitches[1];
    const uint8_t* sv = b.srcBase[2] + static_cast<ptrdiff_t>(sy / 2) * b.srcPitches[2];
    uint8_t* d0 = b.dstStart[0] + ax[0].y.Offset(y);
    uint8_t* du = b.dstStart[1] + ax[1].y.Offset(y);
    uint8_t* dv = b.dstStart[2] + ax[2].y.Offset(y);
    for (int32_t x = r.left; x < r.right; ++x) {
      const size_t i = static_cast<size_t>(x - r.left);
      const int32_t sx = x - f.dx;
      d0[x0[i]] = l[sx];
      const ptrdiff_t pair = sx & ~1;
      du[x1[i]] = su[pair];
      dv[x2[i]] = sv[pair];
    }
  }
  return true;
}

// Runs a one-pixel member; false for a band it leaves to the one-pixel kernel.
bool RunPixels(Member m, const Band& b) {
  switch (m) {
    case Member::PlanarRelayout:
      return PlanarPixels<false, true>(b);
    case Member::PlanarCopy:
      return PlanarPixels<false, false>(b);
    case Member::PlanarToNvCopy:
      return PlanarPixels<true, false>(b);
    case Member::NvSwapCopy:
      return NvRowPixels<false, true>(b);
    case Member::NvRot180:
      return NvRowsReversedBlocks<false>(b) || NvRowPixels<true, false>(b);
    case Member::NvSwapRot180:
      return NvRowsReversedBlocks<true>(b) || NvRowPixels<true, true>(b);
    case Member::NvOriented:
      return NvTransposedBlocks(b) || NvOrientedPixels(b);
    default:
      return false;
  }
}

// The luma target's byte step from un-rotated row y to y + 1 in a turn by 90 degrees.
constexpr ptrdiff_t kRot90RowStep = -1;

// Runs a unit-step block member; false for a member without its own kernel or a band it leaves to
// the one-pixel kernel.
bool RunUnit(Member m, const Band& b) {
  switch (m) {
    case Member::NvToPlanarRot270Quad:
      return NvToPlanarRot270Quad(b);
    case Member::NvToPlanarRot270Block:
      return NvToPlanarRot270Block(b);
    case Member::PlanarCopyQuad:
      return PlanarCopyQuad(b);
    case Member::NvSwapCopyQuad:
      return NvSwapQuad<1>(b);
    case Member::NvSwapRot180Quad:
      return NvSwapQuad<-1>(b);
    case Member::NvToPlanarCopyQuad:
      return NvToPlanarCopyQuad<2>(b);
    case Member::Nv16ToPlanarCopyQuad:
      return NvToPlanarCopyQuad<1>(b);
    case Member::YuyvToPlanarCopyQuad:
      return YuyvToPlanarCopyQuad(b);
    case Member::PlanarToNvCopyQuad:
      return PlanarToNvCopyQuad(b);
    case Member::NvFlipQuad:
      return NvRowsQuad<false, 2>(b);
    case Member::Nv16FlipQuad:
      return NvRowsQuad<false, 1>(b);
    case Member::NvMirrorQuad:
      return NvRowsQuad<true, 2>(b);
    case Member::Nv16MirrorQuad:
      return NvRowsQuad<true, 1>(b);
    case Member::PlanarToNvMirrorQuad:
      return PlanarToTwoPlaneQuad<false, -1, 2, -1>(b);
    case Member::PlanarToNvTransposeQuad:
      return PlanarToTwoPlaneQuad<true, 0, 2, -1>(b);
    case Member::PlanarToNvRot90Quad:
      return PlanarToTwoPlaneQuad<true, kRot90RowStep, 2, 0>(b);
    case Member::PlanarToNv16CopyQuad:
      return PlanarToTwoPlaneQuad<false, 1, 1, -1>(b);
    case Member::PlanarToNv16MirrorQuad:
      return PlanarToTwoPlaneQuad<false, -1, 1, -1>(b);
    case Member::PlanarToNv16TransposeQuad:
      return PlanarToTwoPlaneQuad<true, -kRot90RowStep, 1, 0>(b);
    case Member::PlanarToNv16Rot90Quad:
      return PlanarToTwoPlaneQuad<true, kRot90RowStep, 1, 0>(b);
    case Member::PlanarToNv16Rot270Quad:
      return PlanarToTwoPlaneQuad<true, -kRot90RowStep, 1, 1>(b);
    case Member::NvRot90Quad:
      return NvTransposeQuad<kRot90RowStep, 2>(b);
    case Member::NvRot270Quad:
      return NvTransposeQuad<-kRot90RowStep, 2>(b);
    case Member::Nv16Rot90Quad:
      return NvTransposeQuad<kRot90RowStep, 1>(b);
    case Member::Nv16Rot270Quad:
      return NvTransposeQuad<-kRot90RowStep, 1>(b);
    default:
      return false;
  }
}

// Whole-row copies apply where the source pixel of target (x, y) is (x, y) inside the source.
bool RowsApply(const CodecConvertPlan& p) {
  if (!p.unitStep || p.transpose || p.mirrorX || p.mirrorY) return false;
  if (p.srcOriginX || p.srcOriginY || p.dstOriginX || p.dstOriginY) return false;
  return p.clip.left == 0 && p.clip.top == 0 && p.clip.right == p.srcDesc.width &&
         p.clip.bottom == p.srcDesc.height;
}

constexpr int kMemberCount = static_cast<int>(Member::YuyvNearPair) + 1;
thread_local int64_t t_ownLoopRuns[kMemberCount] = {};

}  // namespace

int64_t CodecConvertGroupYuvOwnLoopRuns(const char* member) {
  for (int i = 1; i < kMemberCount; ++i)
    if (member && std::strcmp(Name(static_cast<Member>(i)), member) == 0) return t_ownLoopRuns[i];
  return 0;
}

const char* CodecConvertGroupYuvChoice(const CodecConvertPlan& plan) {
  return Name(Select(plan));
}

bool CodecConvertGroupYuvFirstPixelChroma(const CodecConvertPlan& plan) {
  return FirstPixelChroma(Select(plan));
}

CodecStatus CodecConvertGroupYuv(const CodecRect& rect, const int32_t dstPitches[3],
                                 const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                 const uint8_t* const srcBase[3], const CodecConvertPlan& plan) {
  const Member m = Select(plan);
  if (m == Member::None) return CodecUnsupported;
  if (!PitchesAgree(plan.srcLayout.layout, srcPitches) || !PitchesAgree(plan.dstLayout.layout, dstPitches))
    return CodecUnsupported;
  if (rect.left >= rect.right || rect.top >= rect.bottom) return CodecOk;
  const Band b{rect, dstPitches, srcPitches, dstStart, srcBase, plan};
  const bool first = FirstPixelChroma(m);
  // A member with a loop of its own converts the bands it takes; the whole-row copy serves the
  // others (and the edge strips) where it applies.
  if (RunUnit(m, b)) {
    ++t_ownLoopRuns[static_cast<int>(m)];
    return CodecOk;
  }
  if (RowsApply(plan)) {
    CopyRows(b, first);
    return CodecOk;
  }
  if (RunScaling(m, b) || RunPixels(m, b)) {
    ++t_ownLoopRuns[static_cast<int>(m)];
    return CodecOk;
  }
  int32_t hb = 1, vb = 1;
  if (first) {
    hb = static_cast<int32_t>(plan.dstHf[1]);
    vb = static_cast<int32_t>(plan.dstVf[1]);
    // A transposed two-plane 4:2:2 target takes one chroma value per 2 x 2 un-rotated block.
    if (plan.transpose && plan.dstLayout.layout == kLayoutNv422A) hb = vb = 2;
  }
  const bool grey = plan.srcLayout.layout == kLayoutGrey;
  const bool smooth = plan.interpolate[0] != 0;
  if (grey)
    PixelKernel<false, true>(b, hb, vb);
  else if (smooth)
    PixelKernel<true, false>(b, hb, vb);
  else
    PixelKernel<false, false>(b, hb, vb);
  return CodecOk;
}

const char* CodecConvertGroupYuvMember(int index) {
  return index >= 0 ? Name(static_cast<Member>(index + 1)) : nullptr;
}
