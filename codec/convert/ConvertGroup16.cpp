// The 16-bit kernel group: YUV decoded into 5-6-5 RGB, 5-6-5 resampled into 5-6-5, 24-bit RGB
// reduced to 5-6-5, and 5-6-5 encoded into three-plane or packed YUV. Only 5-6-5 layouts (red or
// blue in the top five bits) are taken; other 16-bit layouts go to the generic kernel.
// Members give the generic kernel's pixels, except that the YUV block members take one chroma
// sample per 2 x 2 block (at its top-left pixel) and carry the dither errors through each block
// top-left, top-right, bottom-left, bottom-right as its pixels lie in the target; the dithered 24-bit copy dithers (the generic
// kernel dithers YUV sources only); the blue-high nearest member never dithers; and the 4-row
// members into Y0 U Y1 V take each pair's U from its left pixel (the generic kernel: the right).

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "codec/convert/ConvertLanes.h"
#include "codec/convert/ConvertPlan.h"
#include "codec/convert/ConvertRows.h"
#include "codec/convert/ConvertSampling.h"
#include "codec/convert/ConvertTranspose.h"
#include "codec/convert/ConvertYuvRow.h"
#include "codec/convert/ConverterTables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CODEC_16_X86 1
#endif

namespace {

using namespace codec_sampling;

#define CODEC_16_MEMBERS(X)     \
  X(YuvToB565Smooth)            \
  X(YuvToB565Near)              \
  X(YuvToB565CopyBlock)         \
  X(YuvToRgb16Copy)             \
  X(YuvToR565CopyBlock)         \
  X(YuvToR565CopyBlockDither)   \
  X(YuvToR565NearBlock)         \
  X(YuvToR565Near)              \
  X(YuvToR565SmoothDither)      \
  X(YuvToR565SmoothBlock)       \
  X(YuvToR565Smooth)            \
  X(NvToR565CopyBlock)          \
  X(NvToR565CopyBlockDither)    \
  X(NvToR565CopyWideRot)        \
  X(NvToR565CopyBlockRot)       \
  X(NvToR565CopyBlockRotDither) \
  X(NvToR565Near)               \
  X(NvToR565NearBlock)          \
  X(NvToR565Copy)               \
  X(Rgb16SmoothPair)            \
  X(Rgb16NearPair)              \
  X(Rgb16Near)                  \
  X(Rgb16CopyRot)               \
  X(Rgb16Copy)                  \
  X(Rgb16Smooth)                \
  X(R565ToYuvCopyQuad)          \
  X(R565ToYuvCopyBlock)         \
  X(R565ToYuvCopy)              \
  X(R565ToYuvSmooth)            \
  X(B565ToYuyvCopyQuad)         \
  X(B565ToYuyvCopy)             \
  X(R565ToYuyvCopyQuad)         \
  X(R565ToYuyvCopy)             \
  X(Rgb24To565NearBlock)        \
  X(Rgb24To565SmoothPair)       \
  X(Rgb24To565NearBlockSwap)    \
  X(Rgb24To565Copy)             \
  X(Rgb24To565CopyDither)       \
  X(Rgb24To565Near)             \
  X(Rgb24To565NearOriented)     \
  X(Rgb24To565Smooth)

enum class Member {
  None,
#define CODEC_16_ENUM(n) n,
  CODEC_16_MEMBERS(CODEC_16_ENUM)
#undef CODEC_16_ENUM
};

const char* Name(Member m) {
  switch (m) {
#define CODEC_16_NAME(n) \
  case Member::n:        \
    return "Cvt16" #n;
    CODEC_16_MEMBERS(CODEC_16_NAME)
#undef CODEC_16_NAME
    default:
      return nullptr;
  }
}

#undef CODEC_16_MEMBERS

enum class Order { NotTaken, RedHigh, BlueHigh };

// 5-6-5 words only: red (or blue) in bits 11-15, green in 5-10.
Order Order565(const CodecPlaneLayout& l, const CodecFormatDesc& d, const uint32_t depth[3],
               const uint32_t shift[3]) {
  if (l.layout != kLayoutRgb || d.isPalette || l.bits != 16) return Order::NotTaken;
  if (depth[0] != 5 || depth[1] != 6 || depth[2] != 5 || shift[1] != 5) return Order::NotTaken;
  if (shift[0] == 11 && shift[2] == 0) return Order::RedHigh;
  if (shift[0] == 0 && shift[2] == 11) return Order::BlueHigh;
  return Order::NotTaken;
}

enum class Byte24 { NotTaken, RFirst, BFirst };

Byte24 Order24(const CodecPlaneLayout& l, const CodecFormatDesc& d, const uint32_t depth[3],
               const uint32_t shift[3]) {
  if (l.layout != kLayoutRgb || d.isPalette || l.bits != 24) return Byte24::NotTaken;
  if (depth[0] != 8 || depth[1] != 8 || depth[2] != 8 || shift[1] != 8) return Byte24::NotTaken;
  if (shift[0] == 0 && shift[2] == 16) return Byte24::RFirst;
  if (shift[0] == 16 && shift[2] == 0) return Byte24::BFirst;
  return Byte24::NotTaken;
}

bool ThreePlane(uint32_t l) {
  return l >= kLayoutPlanar420 && l <= kLayoutPlanar444;
}

Member Select(const CodecConvertPlan& p) {
  const CodecPlaneLayout& sl = p.srcLayout;
  const CodecPlaneLayout& dl = p.dstLayout;
  if (sl.bits != 16 && dl.bits != 16) return Member::None;
  const bool unit = p.unitStep != 0;
  const bool bothScaled = p.stepX != 0x10000 && p.stepY != 0x10000;
  const bool smooth = p.interpolate[0] != 0;
  const uint32_t cls = p.alignment;
  const bool t = p.transpose != 0, mx = p.mirrorX != 0, my = p.mirrorY != 0;
  const bool none = !t && !mx && !my;
  const bool dither = p.dither != 0;
  const Order dst = Order565(dl, p.dstDesc, p.dstDepth, p.dstShift);
  const Order src = Order565(sl, p.srcDesc, p.srcDepth, p.srcShift);

  // A: three-plane YUV to 5-6-5.
  if (p.kind == 1 && ThreePlane(sl.layout) && dst != Order::NotTaken) {
    if (dst == Order::BlueHigh) {
      if (!unit) return smooth ? Member::YuvToB565Smooth : Member::YuvToB565Near;
      if (cls == 3) return dither ? Member::None : Member::YuvToB565CopyBlock;
      return Member::YuvToRgb16Copy;
    }
    if (unit) {
      if (cls == 3) return dither ? Member::YuvToR565CopyBlockDither : Member::YuvToR565CopyBlock;
      return Member::YuvToRgb16Copy;
    }
    if (!smooth) {
      if (dither) return Member::None;
      return cls == 3 && none ? Member::YuvToR565NearBlock : Member::YuvToR565Near;
    }
    if (dither) return Member::YuvToR565SmoothDither;
    return cls == 2 && none ? Member::YuvToR565SmoothBlock : Member::YuvToR565Smooth;
  }
  // B: two-plane V-first 4:2:0 to 5-6-5.
  if (p.kind == 1 && sl.layout == kLayoutNv420VFirst && dst != Order::NotTaken) {
    if (dst == Order::BlueHigh) return Member::None;
    if (unit) {
      if (!mx && !t) {
        if (!dither && (cls == 2 || cls == 3)) return Member::NvToR565CopyBlock;
        if (dither && cls == 2) return Member::NvToR565CopyBlockDither;
        return Member::None;
      }
      if (t && my && !mx) {
        if (cls == 3 && !dither) return Member::NvToR565CopyWideRot;
        if (cls == 2) return dither ? Member::NvToR565CopyBlockRotDither : Member::NvToR565CopyBlockRot;
      }
      return Member::None;
    }
    if (bothScaled && !mx && !t && !dither && !smooth) return Member::NvToR565Near;
    return Member::None;
  }
  // C: two-plane U-first 4:2:0 to 5-6-5.
  if (p.kind == 1 && sl.layout == kLayoutNv420UFirst && dst != Order::NotTaken) {
    if (dst == Order::BlueHigh || mx || t || dither || smooth) return Member::None;
    if (!unit) return cls == 2 ? Member::NvToR565NearBlock : Member::NvToR565Near;
    return cls == 2 ? Member::NvToR565CopyBlock : Member::NvToR565Copy;
  }
  // D: 5-6-5 to 5-6-5.
  if (p.kind == 2 && src != Order::NotTaken && dst != Order::NotTaken) {
    if (src == Order::BlueHigh || dst == Order::BlueHigh) {
      if (src != dst || unit) return Member::None;
      if (smooth) return cls == 2 ? Member::Rgb16SmoothPair : Member::None;
      return cls == 3 && none ? Member::Rgb16NearPair : Member::Rgb16Near;
    }
    if (unit) return mx && t && !my && (cls == 2 || cls == 3) ? Member::Rgb16CopyRot : Member::Rgb16Copy;
    if (!smooth) return cls == 3 && none ? Member::Rgb16NearPair : Member::Rgb16Near;
    return cls == 2 ? Member::Rgb16SmoothPair : Member::Rgb16Smooth;
  }
  // E: 5-6-5 to three-plane YUV.
  if (ThreePlane(dl.layout) && src != Order::NotTaken) {
    if (src == Order::BlueHigh) return Member::None;
    if (unit) {
      if (none && dl.layout == kLayoutPlanar420 && cls == 3) return Member::R565ToYuvCopyQuad;
      if (none && dl.layout == kLayoutPlanar420 && cls == 2) return Member::R565ToYuvCopyBlock;
      return Member::R565ToYuvCopy;
    }
    return smooth ? Member::R565ToYuvSmooth : Member::None;
  }
  // F: 5-6-5 to packed Y0 U Y1 V.
  if (dl.layout == kLayoutYuyv && src != Order::NotTaken) {
    if (!unit || !none) return Member::None;
    if (src == Order::BlueHigh) return cls == 3 ? Member::B565ToYuyvCopyQuad : Member::B565ToYuyvCopy;
    return cls == 3 ? Member::R565ToYuyvCopyQuad : Member::R565ToYuyvCopy;
  }
  // G: 24-bit RGB to 5-6-5.
  const Byte24 s24 = Order24(sl, p.srcDesc, p.srcDepth, p.srcShift);
  if (p.kind == 2 && s24 != Byte24::NotTaken && dst != Order::NotTaken) {
    if (s24 == Byte24::RFirst) {
      if (dst == Order::BlueHigh) {
        if (unit) return Member::None;
        if (!smooth && cls == 3) return Member::Rgb24To565NearBlock;
        if (smooth && cls == 2) return Member::Rgb24To565SmoothPair;
        return Member::None;
      }
      return !unit && !smooth && cls == 3 ? Member::Rgb24To565NearBlockSwap : Member::None;
    }
    if (dst == Order::BlueHigh) return Member::None;
    if (unit) {
      if (!none) return Member::None;
      return dither ? Member::Rgb24To565CopyDither : Member::Rgb24To565Copy;
    }
    if (!smooth) {
      if (none) return Member::Rgb24To565Near;
      return cls == 3 ? Member::Rgb24To565NearBlock : Member::Rgb24To565NearOriented;
    }
    return cls == 2 ? Member::Rgb24To565SmoothPair : Member::Rgb24To565Smooth;
  }
  return Member::None;
}

struct Band {
  const CodecRect& rect;
  const int32_t* dstPitches;
  const int32_t* srcPitches;
  uint8_t* const* dstStart;
  const uint8_t* const* srcBase;
  const CodecConvertPlan& plan;
  const uint8_t* srcRow(int k, int32_t row) const {
    return srcBase[k] + static_cast<ptrdiff_t>(row) * srcPitches[k];
  }
};

inline void Store16(uint8_t* d, uint32_t w) {
  d[0] = static_cast<uint8_t>(w);
  d[1] = static_cast<uint8_t>(w >> 8);
}
inline uint32_t Load16(const uint8_t* s) {
  return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8;
}

// A channel on the 8-bit scale: the field shifted to the top of a byte, low bits zero.
inline int32_t Field(uint32_t word, uint32_t shift, uint32_t depth) {
  return static_cast<int32_t>(((word >> shift) << (32 - depth)) >> 24);
}

// Source pixel of un-rotated target pixel (x, y) at unit step, and whether whole rows apply.
bool Plain(const CodecConvertPlan& p) {
  if (!p.unitStep || p.transpose || p.mirrorX || p.mirrorY) return false;
  if (p.srcOriginX || p.srcOriginY || p.dstOriginX || p.dstOriginY) return false;
  return p.clip.left == 0 && p.clip.top == 0 && p.clip.right == p.srcDesc.width &&
         p.clip.bottom == p.srcDesc.height;
}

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

template <bool kDither>
bool YuvTo565BlocksTurned(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  if (((r.left | r.top | r.right | r.bottom) & 1) != 0) return false;
  const TargetAxes ax = MakeTargetAxes(p, 0, r, b.dstPitches);
  if (ax.y.Offset(r.top + 1) - ax.y.Offset(r.top) != 2) return false;
  Rgb16Former f(p, kDither);
  const BlockOrder order(p);
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const uint32_t hf = p.srcHf[1], vf = p.srcVf[1];
  const ptrdiff_t cs = p.srcLayout.step[1];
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

// ---- RGB to 5-6-5 ----

#ifdef CODEC_16_X86
// Eight rows of eight 16-bit words (row k at rows + k * rowStep bytes) out transposed: column j's
// words, row 0's first, as 16 bytes at out + j * colStep.
inline void TransposeWords8(const uint8_t* rows, ptrdiff_t rowStep, uint8_t* out, ptrdiff_t colStep) {
  __m128i a[8], col[8];
  for (int k = 0; k < 8; ++k) a[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + k * rowStep));
  codec_rows::TransposeUnits8(a, col);
  for (int j = 0; j < 8; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * colStep), col[j]);
}
#endif

// Unit step, transposed and mirrored in x (a turn by 90 degrees): un-rotated pixels (x, y) and
// (x, y + 1) lie side by side in one target row, (x, y + 1) two bytes to the left, so two source
// rows go out as one 32-bit word at (x, y + 1)'s address: (x, y + 1) in the low half, (x, y) in the
// high half; source columns x and x + 1 one target pitch apart. Rectangles with even edges (classes
// 2 and 3); false, with nothing written, for any other frame.
bool Rgb16CopyRot(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  if (((r.left | r.top | r.right | r.bottom) & 1) != 0) return false;
  const TargetAxes ax = MakeTargetAxes(p, 0, r, b.dstPitches);
  if (r.bottom - r.top >= 2 && ax.y.Offset(r.top + 1) - ax.y.Offset(r.top) != -2) return false;
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  int32_t y = r.top;
#ifdef CODEC_16_X86
  // Eight source rows at a time in tiles of 8 x 8 words, each tile's columns out as 16-byte runs of
  // a target row (the lowest source row last); columns left over as below.
  const int32_t tiles = (r.right - r.left) / 8;
  for (; tiles > 0 && y + 8 <= r.bottom; y += 8) {
    const uint8_t* last = b.srcRow(0, y + 7 + dy) + 2 * static_cast<ptrdiff_t>(r.left + dx);
    uint8_t* row = b.dstStart[0] + ax.y.Offset(y + 7);
    for (int32_t t = 0; t < tiles; ++t) {
      const int32_t x = r.left + 8 * t;
      TransposeWords8(last + 16 * t, -static_cast<ptrdiff_t>(b.srcPitches[0]), row + ax.x.Offset(x),
                      ax.x.Offset(x + 1) - ax.x.Offset(x));
    }
    for (int32_t x = r.left + 8 * tiles; x < r.right; x += 2) {
      for (int32_t k = 0; k < 8; k += 2) {
        const uint8_t* upper = b.srcRow(0, y + k + dy) + 2 * static_cast<ptrdiff_t>(x + dx);
        const uint8_t* lower = b.srcRow(0, y + k + 1 + dy) + 2 * static_cast<ptrdiff_t>(x + dx);
        uint8_t* at = b.dstStart[0] + ax.y.Offset(y + k + 1);
        const uint32_t first = Load16(lower) | Load16(upper) << 16;
        const uint32_t second = Load16(lower + 2) | Load16(upper + 2) << 16;
        std::memcpy(at + ax.x.Offset(x), &first, 4);
        std::memcpy(at + ax.x.Offset(x + 1), &second, 4);
      }
    }
  }
#endif
  for (; y < r.bottom; y += 2) {
    const uint8_t* upper = b.srcRow(0, y + dy) + 2 * static_cast<ptrdiff_t>(r.left + dx);
    const uint8_t* lower = b.srcRow(0, y + 1 + dy) + 2 * static_cast<ptrdiff_t>(r.left + dx);
    uint8_t* row = b.dstStart[0] + ax.y.Offset(y + 1);
    for (int32_t x = r.left; x < r.right; x += 2, upper += 4, lower += 4) {
      const uint32_t first = Load16(lower) | Load16(upper) << 16;
      const uint32_t second = Load16(lower + 2) | Load16(upper + 2) << 16;
      std::memcpy(row + ax.x.Offset(x), &first, 4);
      std::memcpy(row + ax.x.Offset(x + 1), &second, 4);
    }
  }
  return true;
}

// Nearest 5-6-5 resampling into the same layout without orientation (class 3): each row's target
// pixels two at a time, their source words (each column from its own position) as one pair store.
void Rgb16NearPairs(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  RowSampler rows(p, r.top);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    rows.Next();
    const uint8_t* s = b.srcRow(0, rows.Plane(1).r0);
    uint8_t* d = b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0];
    ColumnSampler cols(p, r.left);
    int32_t x = r.left;
    for (; x + 1 < r.right; x += 2, d += 4) {
      const int32_t c0 = cols.Next(x).c0, c1 = cols.Next(x + 1).c0;
      const uint32_t pair =
          Load16(s + 2 * static_cast<ptrdiff_t>(c0)) | Load16(s + 2 * static_cast<ptrdiff_t>(c1)) << 16;
      std::memcpy(d, &pair, 4);
    }
    if (x < r.right) Store16(d, Load16(s + 2 * static_cast<ptrdiff_t>(cols.Next(x).c0)));
  }
}

void Rgb16CopyPlain(const Band& b) {
  const CodecRect& r = b.rect;
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::memcpy(b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0],
                b.srcRow(0, y) + 2 * r.left, 2 * static_cast<size_t>(r.right - r.left));
}

// B, G, R bytes into red-high words at unit step without orientation; with kDither each byte
// carries its truncation error to the next pixel (3, 1, 3 at the start of the call).
int32_t Bgr24To565Vector(const uint8_t* s, uint8_t* d, int32_t n);
int32_t Bgr24To565DitherVector(const uint8_t* s, uint8_t* d, int32_t n, uint32_t* carry);

template <bool kDither>
void Bgr24To565Plain(const Band& b) {
  const CodecRect& r = b.rect;
  const CodecConvertPlan& p = b.plan;
  const int32_t dx = p.srcOriginX - p.dstOriginX, dy = p.srcOriginY - p.dstOriginY;
  uint32_t c0 = 3, c1 = 1, c2 = 3;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcRow(0, y + dy) + 3 * static_cast<ptrdiff_t>(r.left + dx);
    uint8_t* d = b.dstStart[0] + static_cast<ptrdiff_t>(y - r.top) * b.dstPitches[0];
    int32_t x = r.left;
    int32_t done;
    if (kDither) {
      uint32_t packed = c0 | c1 << 8 | c2 << 16;
      done = Bgr24To565DitherVector(s, d, r.right - r.left, &packed);
      c0 = packed & 0xFF;
      c1 = (packed >> 8) & 0xFF;
      c2 = packed >> 16;
    } else {
      done = Bgr24To565Vector(s, d, r.right - r.left);
    }
    x += done;
    s += 3 * static_cast<ptrdiff_t>(done);
    d += 2 * static_cast<ptrdiff_t>(done);
    for (; x < r.right; ++x, s += 3, d += 2) {
      if (kDither) {
        const uint32_t s0 = s[0] + c0, s1 = s[1] + c1, s2 = s[2] + c2;
        const uint32_t m0 = s0 > 255 ? 255 : s0, m1 = s1 > 255 ? 255 : s1, m2 = s2 > 255 ? 255 : s2;
        Store16(d, (m2 & 0xF8) << 8 | (m1 & 0xFC) << 3 | m0 >> 3);
        c0 = s0 & 7;
        c1 = s1 & 3;
        c2 = s2 & 7;
      } else {
        Store16(d,
                static_cast<uint32_t>(s[2] >> 3) << 11 | static_cast<uint32_t>(s[1] >> 2) << 5 | s[0] >> 3);
      }
    }
  }
}

// ---- 5-6-5 to YUV ----

// 5-6-5 words (red or blue high, by the source shifts) into Y0 U Y1 V at unit step, four rows of a
// pair at a time (the rectangle's edges are multiples of four): each pair is one 32-bit word,
// Y(left) | U(left) << 8 | Y(right) << 16 | V(right) << 24, stored at its Y0 byte.
int32_t Rgb565ToYuyvVector(const CodecConvertPlan& p, const uint8_t* s, uint8_t* d, int32_t pairs,
                           bool uLeft);

void Rgb565ToYuyvQuads(const Band& b) {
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

// The RGB-to-YUV tables as straight lines t[i] = base + slope * i (then no table is read).
struct LinearRgbYuv {
  int32_t base[8], slope[8];
  bool ok = false;
  explicit LinearRgbYuv(const int32_t* t) {
    for (int k = 0; k < 8; ++k) {
      const int32_t* e = t + 256 * k;
      base[k] = e[0];
      slope[k] = e[1] - e[0];
      for (int32_t i = 0; i < 256; ++i)
        if (e[i] != base[k] + slope[k] * i) return;
    }
    ok = true;
  }
};

// One of Y, U, V for eight pixels given their channels on the 8-bit scale; the low byte of each.
__attribute__((target("avx2"))) inline __m256i Sum3(const LinearRgbYuv& l, int kr, int kg, int kb, __m256i rr,
                                                    __m256i gg, __m256i bb) {
  const __m256i base = _mm256_set1_epi32(l.base[kr] + l.base[kg] + l.base[kb]);
  __m256i s = _mm256_add_epi32(base, _mm256_mullo_epi32(rr, _mm256_set1_epi32(l.slope[kr])));
  s = _mm256_add_epi32(s, _mm256_mullo_epi32(gg, _mm256_set1_epi32(l.slope[kg])));
  s = _mm256_add_epi32(s, _mm256_mullo_epi32(bb, _mm256_set1_epi32(l.slope[kb])));
  return _mm256_and_si256(_mm256_srai_epi32(s, 16), _mm256_set1_epi32(0xFF));
}

__attribute__((target("avx2"))) inline void Store8Bytes(__m256i v, uint8_t* out) {
  const __m256i w = _mm256_packus_epi32(v, v);  // per 128-bit half: its four values, twice
  const __m256i q = _mm256_packus_epi16(w, w);  // per half: its four bytes in every dword
  const __m256i two = _mm256_permutevar8x32_epi32(q, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(two));
}

// Channels of eight red-high words held in the low 16 bits of each lane.
__attribute__((target("avx2"))) inline void Split565(__m256i w, __m256i* r, __m256i* g, __m256i* b) {
  *r = _mm256_and_si256(_mm256_srli_epi32(w, 8), _mm256_set1_epi32(0xF8));
  *g = _mm256_and_si256(_mm256_srli_epi32(w, 3), _mm256_set1_epi32(0xFC));
  *b = _mm256_and_si256(_mm256_slli_epi32(w, 3), _mm256_set1_epi32(0xF8));
}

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

// Eight B, G, R pixels into the low bytes of 32-bit lanes (two loads of four pixels, each read 16
// bytes wide, so two more pixels must follow in the row).
__attribute__((target("avx2"))) inline __m256i LoadBgr8(const uint8_t* p) {
  const __m256i gather = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1,
                                          3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i raw =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
  return _mm256_shuffle_epi8(raw, gather);
}

// Eight lanes of B, G, R bytes into eight red-high 5-6-5 words at `d`.
__attribute__((target("avx2"))) inline void Store565x8(__m256i px, uint8_t* d) {
  const __m256i bl = _mm256_srli_epi32(_mm256_and_si256(px, _mm256_set1_epi32(0xF8)), 3);
  const __m256i g = _mm256_srli_epi32(_mm256_and_si256(px, _mm256_set1_epi32(0xFC00)), 5);
  const __m256i rd = _mm256_srli_epi32(_mm256_and_si256(px, _mm256_set1_epi32(0xF80000)), 8);
  const __m256i w = _mm256_or_si256(_mm256_or_si256(bl, g), rd);
  const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(w, w), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(words));
}

// B, G, R pixels into red-high words eight at a time (two loads of four pixels, each read 16
// bytes wide, so two more pixels must follow in the row). Returns how many it converted.
__attribute__((target("avx2"))) int32_t Bgr24To565Avx2(const uint8_t* s, uint8_t* d, int32_t n) {
  int32_t i = 0;
  for (; i + 10 <= n; i += 8) {
    const __m256i px = LoadBgr8(s + 3 * static_cast<ptrdiff_t>(i));
    Store565x8(px, d + 2 * static_cast<ptrdiff_t>(i));
  }
  return i;
}

// The dithered form of Bgr24To565Avx2: `carry` holds the carries into the next pixel packed as
// the pixel's bytes are (blue in byte 0, green in byte 1, red in byte 2). The carry into a pixel is
// the first carry plus every earlier pixel's low bits, so eight pixels' carries are a prefix sum of
// their low bits (each field stays below 64, inside its byte); each byte then saturates at 255 as
// the plain form's sum does.
__attribute__((target("avx2"))) int32_t Bgr24To565DitherAvx2(const uint8_t* s, uint8_t* d, int32_t n,
                                                             uint32_t* carry) {
  const __m256i fields = _mm256_set1_epi32(0x070307);
  __m256i c = _mm256_set1_epi32(static_cast<int32_t>(*carry));
  int32_t i = 0;
  for (; i + 10 <= n; i += 8) {
    const __m256i px = LoadBgr8(s + 3 * static_cast<ptrdiff_t>(i));
    const __m256i q = _mm256_and_si256(px, fields);
    __m256i incl = _mm256_add_epi32(q, _mm256_slli_si256(q, 4));
    incl = _mm256_add_epi32(incl, _mm256_slli_si256(incl, 8));
    incl = _mm256_add_epi32(
        incl, _mm256_blend_epi32(_mm256_setzero_si256(),
                                 _mm256_permutevar8x32_epi32(incl, _mm256_set1_epi32(3)), 0xF0));
    const __m256i into = _mm256_and_si256(_mm256_add_epi32(c, _mm256_sub_epi32(incl, q)), fields);
    c = _mm256_and_si256(_mm256_add_epi32(c, _mm256_permutevar8x32_epi32(incl, _mm256_set1_epi32(7))),
                         fields);
    const __m256i m = _mm256_adds_epu8(px, into);
    Store565x8(m, d + 2 * static_cast<ptrdiff_t>(i));
  }
  *carry = static_cast<uint32_t>(_mm256_cvtsi256_si32(c));
  return i;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

#endif

bool Vector() {
#ifdef CODEC_16_X86
  return kHasAvx2 && codec_rows::VectorActive();
#else
  return false;
#endif
}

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

int32_t Bgr24To565Vector(const uint8_t* s, uint8_t* d, int32_t n) {
#ifdef CODEC_16_X86
  if (Vector()) return Bgr24To565Avx2(s, d, n);
#else
  (void)s;
  (void)d;
  (void)n;
#endif
  return 0;
}

// The same with the carries packed as Bgr24To565DitherAvx2 keeps them.
int32_t Bgr24To565DitherVector(const uint8_t* s, uint8_t* d, int32_t n, uint32_t* carry) {
#ifdef CODEC_16_X86
  if (Vector()) return Bgr24To565DitherAvx2(s, d, n, carry);
#else
  (void)s;
  (void)d;
  (void)n;
  (void)carry;
#endif
  return 0;
}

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

void YuvTo565DitherBlocks(const Band& b) {
#ifdef CODEC_16_X86
  if (Vector() && ClampAreaIsStandard(b.plan.table) && LumaTableIsLinear(b.plan))
    return YuvTo565BlocksPlainAvx2<true>(b);
#endif
  YuvTo565BlocksPlain<true>(b);
}

void YuvTo565CopyBlocks(const Band& b) {
#ifdef CODEC_16_X86
  if (Vector() && YuvTo565PlainRows<true>(b)) return;
  if (Vector() && ClampAreaIsStandard(b.plan.table) && LumaTableIsLinear(b.plan))
    return YuvTo565BlocksPlainAvx2<false>(b);
#endif
  YuvTo565BlocksPlain<false>(b);
}

void R565ToYuvRows(const Band& b) {
#ifdef CODEC_16_X86
  if (Vector()) {
    const LinearRgbYuv l(reinterpret_cast<const int32_t*>(b.plan.table));
    if (l.ok) return R565ToYuvPlainAvx2(b, l);
  }
#endif
  R565ToYuvPlain(b);
}

// ---- the members' own loops ----
// Each hard-wires its sampling and unit of work; the source columns of a band are worked out once
// (a table the rows share) and the target is walked by fixed byte steps, so the inner loops test
// neither orientation nor format per pixel.

// Byte steps of a 16-bit target between un-rotated neighbours: to (x + 1, y) and to (x, y + 1).
struct Steps {
  ptrdiff_t col, row;
};

Steps TargetSteps(const Band& b) {
  const TargetAxes ax = MakeTargetAxes(b.plan, 0, b.rect, b.dstPitches);
  return {ax.x.Offset(b.rect.left + 1) - ax.x.Offset(b.rect.left),
          ax.y.Offset(b.rect.top + 1) - ax.y.Offset(b.rect.top)};
}

// A source column of a band: byte offsets of its sample and the next one, the weight between
// them, and the byte offset of its chroma sample (plane 1 and 2 alike).
struct SrcColumn {
  ptrdiff_t c0, c1;
  int32_t w;
  ptrdiff_t chroma;
};

enum class ChromaAt { None, First, Nearer };

std::vector<SrcColumn> BandColumns(const CodecConvertPlan& p, const CodecRect& r, ptrdiff_t bytes,
                                   ChromaAt at) {
  std::vector<SrcColumn> out(static_cast<size_t>(r.right - r.left));
  const uint32_t hf = at == ChromaAt::None ? 1 : p.srcHf[1];
  const ptrdiff_t cs = at == ChromaAt::None ? 0 : p.srcLayout.step[1];
  ColumnSampler cols(p, r.left);
  for (int32_t x = r.left; x < r.right; ++x) {
    const ColumnPair c = cols.Next(x);
    const int32_t cc = at == ChromaAt::Nearer ? Nearer(c.c0, c.c1, c.w) : c.c0;
    out[static_cast<size_t>(x - r.left)] = {c.c0 * bytes, c.c1 * bytes, c.w,
                                            static_cast<ptrdiff_t>(static_cast<uint32_t>(cc) / hf) * cs};
  }
  return out;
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
template <bool kSmooth, bool kDither>
void YuvTo565OwnPixels(const Band& b) {
  const CodecConvertPlan& p = b.plan;
#ifdef CODEC_16_X86
  if (RowsVectorApply(p)) return YuvTo565RowsAvx2<kSmooth, kDither, false>(b);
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
template <bool kSmooth, bool kDither>
void YuvTo565OwnBlocks(const Band& b) {
  const CodecConvertPlan& p = b.plan;
#ifdef CODEC_16_X86
  if (!kDither && RowsVectorApply(p)) return YuvTo565RowsAvx2<kSmooth, false, true>(b);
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
}

// How a 5-6-5 word is made from the source: kept as it is (16-bit sources), byte 2 into the top
// field (direct) or byte 0 into it (swapped).
enum class Pack { Keep, Direct, Swap };

template <uint32_t kBytes, bool kSmooth, Pack kPack>
inline uint32_t Word565(const uint8_t* a, const uint8_t* bq, const uint8_t* c, const uint8_t* d, int32_t wx,
                        int32_t wy) {
  int32_t v[3];
  if (kBytes == 2) {
    if (!kSmooth) return Load16(a);
    const uint32_t wa = Load16(a), wb = Load16(bq), wc = Load16(c), wd = Load16(d);
    auto hi = [](uint32_t w) { return static_cast<int32_t>((w >> 8) & 0xF8); };
    auto mid = [](uint32_t w) { return static_cast<int32_t>((w >> 3) & 0xFC); };
    auto lo = [](uint32_t w) { return static_cast<int32_t>((w & 0x1F) << 3); };
    const int32_t h = Bilinear(hi(wa), hi(wb), hi(wc), hi(wd), wx, wy);
    const int32_t m = Bilinear(mid(wa), mid(wb), mid(wc), mid(wd), wx, wy);
    const int32_t l = Bilinear(lo(wa), lo(wb), lo(wc), lo(wd), wx, wy);
    return static_cast<uint32_t>(h & 0xF8) << 8 | static_cast<uint32_t>(m & 0xFC) << 3 |
           static_cast<uint32_t>(l) >> 3;
  }
  for (int k = 0; k < 3; ++k)
    v[k] = kSmooth ? Bilinear(a[k], bq[k], c[k], d[k], wx, wy) : static_cast<int32_t>(a[k]);
  const int32_t top = kPack == Pack::Swap ? v[0] : v[2], bottom = kPack == Pack::Swap ? v[2] : v[0];
  return static_cast<uint32_t>(top >> 3) << 11 | static_cast<uint32_t>(v[1] >> 2) << 5 |
         static_cast<uint32_t>(bottom >> 3);
}

enum class Work { Pixel, TwoAStep, Block };

#ifdef CODEC_16_X86
template <uint32_t kBytes, Pack kPack>
__attribute__((target("avx2"))) void RgbTo565SmoothAvx2(const Band& b);
#endif

// 16- or 24-bit RGB into 5-6-5 with nearest or bilinear sampling: one pixel, two pixels a step or
// a 2 x 2 block at a time, each target pixel's source from its own row and column position.
template <uint32_t kBytes, bool kSmooth, Pack kPack, Work kWork>
void RgbTo565Own(const Band& b) {
#ifdef CODEC_16_X86
  // Every pixel's word stands on its own, so the row-at-a-time form serves each way of walking.
  if constexpr (kSmooth) {
    if (Vector()) return RgbTo565SmoothAvx2<kBytes, kPack>(b);
  }
#endif
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const Steps st = TargetSteps(b);
  const std::vector<SrcColumn> cols = BandColumns(p, r, kBytes, ChromaAt::None);
  const size_t n = cols.size();
  struct Rows {
    const uint8_t *s0, *s1;
    int32_t w;
  };
  auto rowsOf = [&](const RowSampler& rs) {
    const RowPair rp = rs.Plane(1);
    return Rows{b.srcRow(0, rp.r0), b.srcRow(0, rp.r1), rp.w};
  };
  auto word = [&](const Rows& s, const SrcColumn& c) {
    return Word565<kBytes, kSmooth, kPack>(s.s0 + c.c0, s.s0 + c.c1, s.s1 + c.c0, s.s1 + c.c1, c.w, s.w);
  };
  RowSampler rows(p, r.top);
  if (kWork == Work::Block) {
    for (int32_t y = r.top; y < r.bottom; y += 2) {
      const bool two = y + 1 < r.bottom;
      rows.Next();
      const Rows upper = rowsOf(rows);
      Rows lower = upper;
      if (two) {
        rows.Next();
        lower = rowsOf(rows);
      }
      uint8_t* d0 = b.dstStart[0] + (y - r.top) * st.row;
      uint8_t* d1 = d0 + st.row;
      for (size_t i = 0; i < n; i += 2) {
        const bool pair = i + 1 < n;
        const ptrdiff_t at = static_cast<ptrdiff_t>(i) * st.col;
        Store16(d0 + at, word(upper, cols[i]));
        if (pair) Store16(d0 + at + st.col, word(upper, cols[i + 1]));
        if (two) {
          Store16(d1 + at, word(lower, cols[i]));
          if (pair) Store16(d1 + at + st.col, word(lower, cols[i + 1]));
        }
      }
    }
    return;
  }
  for (int32_t y = r.top; y < r.bottom; ++y) {
    rows.Next();
    const Rows s = rowsOf(rows);
    uint8_t* d = b.dstStart[0] + (y - r.top) * st.row;
    size_t i = 0;
    if (kWork == Work::TwoAStep) {
      for (; i + 1 < n; i += 2, d += 2 * st.col) {
        const uint32_t first = word(s, cols[i]), second = word(s, cols[i + 1]);
        Store16(d, first);
        Store16(d + st.col, second);
      }
    }
    for (; i < n; ++i, d += st.col) Store16(d, word(s, cols[i]));
  }
}

// 5-6-5 words copied at unit step in any orientation: whole rows where the target row runs
// forwards, word pairs with their halves exchanged where it runs backwards (mirror x), one word
// at a time along a transposed target.
void Rgb16CopyOwn(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const Steps st = TargetSteps(b);
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const int32_t n = r.right - r.left;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = b.srcRow(0, y + dy) + 2 * static_cast<ptrdiff_t>(r.left + dx);
    uint8_t* d = b.dstStart[0] + (y - r.top) * st.row;
    if (st.col == 2) {
      std::memcpy(d, s, 2 * static_cast<size_t>(n));
    } else if (st.col == -2) {
      int32_t i = 0;
      for (; i + 1 < n; i += 2, s += 4, d -= 4) {
        uint32_t w;
        std::memcpy(&w, s, 4);
        w = w >> 16 | w << 16;
        std::memcpy(d - 2, &w, 4);
      }
      if (i < n) Store16(d, Load16(s));
    } else {
      for (int32_t i = 0; i < n; ++i, s += 2, d += st.col) Store16(d, Load16(s));
    }
  }
}

// YUV into 5-6-5 at unit step, one pixel at a time: source (x, y) moved by the origins, chroma at
// (x >> shift x, y >> shift y), target walked by the orientation's byte steps.
template <bool kDither>
void YuvTo565OwnCopy(const Band& b) {
  const CodecConvertPlan& p = b.plan;
#ifdef CODEC_16_X86
  // At unit step the row sampling of the row-at-a-time form gives these sources.
  if (RowsVectorApply(p)) return YuvTo565RowsAvx2<false, kDither, false>(b);
#endif
  const CodecRect& r = b.rect;
  Rgb16Former f(p, kDither);
  const Steps st = TargetSteps(b);
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const uint32_t shx = p.srcHf[1] - 1, shy = p.srcVf[1] - 1;
  const ptrdiff_t cs = p.srcLayout.step[1];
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
}

// YUV into 5-6-5 at unit step in 2 x 2 blocks from the band's corner, the top-left pixel's chroma
// for the block; dithered, the pixels are formed in the order they lie in the target. A block row
// goes out as one pair store where its pixels are adjacent in the target.
template <bool kDither>
void YuvTo565OwnCopyBlocks(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  Rgb16Former f(p, kDither);
  const Steps st = TargetSteps(b);
  const BlockOrder order(p);
  const int32_t dy = p.srcOriginY - p.dstOriginY, dx = p.srcOriginX - p.dstOriginX;
  const uint32_t shx = p.srcHf[1] - 1, shy = p.srcVf[1] - 1;
  const ptrdiff_t cs = p.srcLayout.step[1];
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
template <bool kSmooth>
void R565ToYuvOwnPixels(const Band& b) {
#ifdef CODEC_16_X86
  if (kSmooth && R565ToYuvSmoothVector(b)) return;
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
}

#ifdef CODEC_16_X86

using codec_lanes::Bilinear8;
using codec_lanes::ColumnLanes;
using codec_lanes::MakeColumnLanes;

// Eight bilinear pixels from 5-6-5 words gathered on two rows (each lane a column's word and the
// next one above it), as red, green and blue lanes of 8-bit values.
__attribute__((target("avx2"))) inline void Blend565Pairs(__m256i g0, __m256i g1, __m256i wx, __m256i wy,
                                                          __m256i* r, __m256i* g, __m256i* b) {
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  __m256i ar, ag, ab, br, bg, bb, cr, cg, cb, dr, dg, db;
  Split565(_mm256_and_si256(g0, low), &ar, &ag, &ab);
  Split565(_mm256_srli_epi32(g0, 16), &br, &bg, &bb);
  Split565(_mm256_and_si256(g1, low), &cr, &cg, &cb);
  Split565(_mm256_srli_epi32(g1, 16), &dr, &dg, &db);
  *r = Bilinear8(ar, br, cr, dr, wx, wy);
  *g = Bilinear8(ag, bg, cg, dg, wx, wy);
  *b = Bilinear8(ab, bb, cb, db, wx, wy);
}

// RgbTo565Own's bilinear rows eight target pixels at a time: each group of eight columns whose
// two samples are neighbours gathered from both source rows (16-bit: one 32-bit read holds both
// words; 24-bit: reads at the first sample and two bytes on hold both pixels), the channels
// interpolated in lanes into a row of words, then put at the target's column steps. Groups with a
// column whose samples are not neighbours (the clip's edges) and the row's tail go one by one.
template <uint32_t kBytes, Pack kPack>
__attribute__((target("avx2"))) void RgbTo565SmoothAvx2(const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const CodecRect& r = b.rect;
  const Steps st = TargetSteps(b);
  const std::vector<SrcColumn> cols = BandColumns(p, r, kBytes, ChromaAt::None);
  const size_t n = cols.size();
  const ColumnLanes lanes = MakeColumnLanes(cols, static_cast<ptrdiff_t>(kBytes));
  const std::vector<int32_t>&at = lanes.at, &wx = lanes.wx;
  const std::vector<uint8_t>& pairs = lanes.pairs;
  std::vector<uint16_t> words(n);
  RowSampler rows(p, r.top);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    rows.Next();
    const RowPair rp = rows.Plane(1);
    const uint8_t* s0 = b.srcRow(0, rp.r0);
    const uint8_t* s1 = b.srcRow(0, rp.r1);
    const __m256i wy = _mm256_set1_epi32(rp.w);
    auto one = [&](size_t j) {
      const SrcColumn& c = cols[j];
      words[j] = static_cast<uint16_t>(
          Word565<kBytes, true, kPack>(s0 + c.c0, s0 + c.c1, s1 + c.c0, s1 + c.c1, c.w, rp.w));
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      if (!pairs[i / 8]) {
        for (size_t j = i; j < i + 8; ++j) one(j);
        continue;
      }
      const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at.data() + i));
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wx.data() + i));
      __m256i word;
      if constexpr (kBytes == 2) {
        const __m256i g0 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s0), idx, 1);
        const __m256i g1 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s1), idx, 1);
        __m256i h, m, l;
        Blend565Pairs(g0, g1, w, wy, &h, &m, &l);
        word = _mm256_or_si256(
            _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(h, _mm256_set1_epi32(0xF8)), 8),
                            _mm256_slli_epi32(_mm256_and_si256(m, _mm256_set1_epi32(0xFC)), 3)),
            _mm256_srli_epi32(l, 3));
      } else {
        __m256i v0, v1, v2;
        codec_lanes::Blend24Pairs(s0, s1, idx, w, wy, &v0, &v1, &v2);
        const __m256i top = kPack == Pack::Swap ? v0 : v2, bottom = kPack == Pack::Swap ? v2 : v0;
        word = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(top, 3), 11),
                                               _mm256_slli_epi32(_mm256_srli_epi32(v1, 2), 5)),
                               _mm256_srli_epi32(bottom, 3));
      }
      // Per 128-bit half its four words, twice; the low quarter of each half side by side.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(word, word), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(words.data() + i), _mm256_castsi256_si128(packed));
    }
    for (; i < n; ++i) one(i);
    uint8_t* d = b.dstStart[0] + (y - r.top) * st.row;
    if (st.col == 2) {
      std::memcpy(d, words.data(), 2 * n);
    } else {
      for (size_t j = 0; j < n; ++j, d += st.col) Store16(d, words[j]);
    }
  }
}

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
void Rgb565ToYuyvOwnPairs(const Band& b) {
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
}

bool BlockChroma(Member m) {
  switch (m) {
    case Member::YuvToB565CopyBlock:
    case Member::YuvToR565CopyBlock:
    case Member::YuvToR565CopyBlockDither:
    case Member::YuvToR565NearBlock:
    case Member::YuvToR565SmoothBlock:
    case Member::NvToR565CopyBlock:
    case Member::NvToR565CopyBlockDither:
    case Member::NvToR565CopyWideRot:
    case Member::NvToR565CopyBlockRot:
    case Member::NvToR565CopyBlockRotDither:
    case Member::NvToR565NearBlock:
      return true;
    default:
      return false;
  }
}

}  // namespace

const char* CodecConvertGroup16Choice(const CodecConvertPlan& plan) {
  return Name(Select(plan));
}

bool CodecConvertGroup16BlockChroma(const CodecConvertPlan& plan) {
  return BlockChroma(Select(plan));
}

namespace {

// The member's own loop for a band; false where the band leaves it to the shared one-pixel loops
// (nothing written then).
bool RunOwn(Member m, const Band& b) {
  const CodecConvertPlan& p = b.plan;
  const bool plain = Plain(p);
  const bool dither = p.dither != 0;
  switch (m) {
    case Member::YuvToB565Smooth:
      if (dither)
        YuvTo565OwnPixels<true, true>(b);
      else
        YuvTo565OwnPixels<true, false>(b);
      return true;
    case Member::YuvToR565SmoothDither:
      YuvTo565OwnPixels<true, true>(b);
      return true;
    case Member::YuvToR565Smooth:
      YuvTo565OwnPixels<true, false>(b);
      return true;
    case Member::YuvToB565Near:
    case Member::YuvToR565Near:
    case Member::NvToR565Near:
      YuvTo565OwnPixels<false, false>(b);
      return true;
    case Member::YuvToRgb16Copy:
      if (!dither && plain && Vector() && YuvTo565PlainRows<false>(b)) return true;
      if (dither)
        YuvTo565OwnCopy<true>(b);
      else
        YuvTo565OwnCopy<false>(b);
      return true;
    case Member::NvToR565Copy:
      // From an even corner each 2 x 2 block lies in one chroma cell of 4:2:0, so the block walk
      // (and its vector form) gives the same pixels.
      if (plain && ((b.rect.left | b.rect.top) & 1) == 0)
        YuvTo565CopyBlocks(b);
      else
        YuvTo565OwnCopy<false>(b);
      return true;
    case Member::NvToR565CopyWideRot:
    case Member::NvToR565CopyBlockRot:
      return YuvTo565BlocksTurned<false>(b);
    case Member::NvToR565CopyBlockRotDither:
      return YuvTo565BlocksTurned<true>(b);
    case Member::YuvToB565CopyBlock:
    case Member::YuvToR565CopyBlock:
    case Member::NvToR565CopyBlock:
      if (plain)
        YuvTo565CopyBlocks(b);
      else
        YuvTo565OwnCopyBlocks<false>(b);
      return true;
    case Member::YuvToR565CopyBlockDither:
    case Member::NvToR565CopyBlockDither:
      if (plain)
        YuvTo565DitherBlocks(b);
      else
        YuvTo565OwnCopyBlocks<true>(b);
      return true;
    case Member::YuvToR565NearBlock:
    case Member::NvToR565NearBlock:
      YuvTo565OwnBlocks<false, false>(b);
      return true;
    case Member::YuvToR565SmoothBlock:
      YuvTo565OwnBlocks<true, false>(b);
      return true;
    case Member::Rgb16Copy:
      if (plain)
        Rgb16CopyPlain(b);
      else
        Rgb16CopyOwn(b);
      return true;
    case Member::Rgb16CopyRot:
      return Rgb16CopyRot(b);
    case Member::Rgb16NearPair:
      Rgb16NearPairs(b);
      return true;
    case Member::Rgb16Near:
      RgbTo565Own<2, false, Pack::Keep, Work::Pixel>(b);
      return true;
    case Member::Rgb16Smooth:
      RgbTo565Own<2, true, Pack::Keep, Work::Pixel>(b);
      return true;
    case Member::Rgb16SmoothPair:
      RgbTo565Own<2, true, Pack::Keep, Work::TwoAStep>(b);
      return true;
    case Member::Rgb24To565Copy:
      Bgr24To565Plain<false>(b);
      return true;
    case Member::Rgb24To565CopyDither:
      Bgr24To565Plain<true>(b);
      return true;
    case Member::Rgb24To565Near:
    case Member::Rgb24To565NearOriented:
      RgbTo565Own<3, false, Pack::Direct, Work::Pixel>(b);
      return true;
    case Member::Rgb24To565NearBlock:
      RgbTo565Own<3, false, Pack::Direct, Work::Block>(b);
      return true;
    case Member::Rgb24To565NearBlockSwap:
      RgbTo565Own<3, false, Pack::Swap, Work::Block>(b);
      return true;
    case Member::Rgb24To565Smooth:
      RgbTo565Own<3, true, Pack::Direct, Work::Pixel>(b);
      return true;
    case Member::Rgb24To565SmoothPair:
      RgbTo565Own<3, true, Pack::Direct, Work::TwoAStep>(b);
      return true;
    case Member::R565ToYuvCopyQuad:
      if (plain && Vector()) return false;
      return R565ToYuvOwnBlocks<4>(b);
    case Member::R565ToYuvCopyBlock:
      if (plain && Vector()) return false;
      return R565ToYuvOwnBlocks<2>(b);
    case Member::R565ToYuvCopy:
      if (plain) return false;
      R565ToYuvOwnPixels<false>(b);
      return true;
    case Member::R565ToYuvSmooth:
      R565ToYuvOwnPixels<true>(b);
      return true;
    case Member::B565ToYuyvCopyQuad:
    case Member::R565ToYuyvCopyQuad:
      Rgb565ToYuyvQuads(b);
      return true;
    case Member::B565ToYuyvCopy:
    case Member::R565ToYuyvCopy:
      Rgb565ToYuyvOwnPairs(b);
      return true;
    default:
      return false;
  }
}

constexpr int kMemberCount = static_cast<int>(Member::Rgb24To565Smooth) + 1;
thread_local int64_t t_ownLoopRuns[kMemberCount] = {};

}  // namespace

int64_t CodecConvertGroup16OwnLoopRuns(const char* member) {
  for (int i = 1; i < kMemberCount; ++i)
    if (member && std::strcmp(Name(static_cast<Member>(i)), member) == 0) return t_ownLoopRuns[i];
  return 0;
}

CodecStatus CodecConvertGroup16(const CodecRect& rect, const int32_t dstPitches[3],
                                const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                const uint8_t* const srcBase[3], const CodecConvertPlan& plan) {
  const Member m = Select(plan);
  if (m == Member::None) return CodecUnsupported;
  if (rect.left >= rect.right || rect.top >= rect.bottom) return CodecOk;
  const Band b{rect, dstPitches, srcPitches, dstStart, srcBase, plan};
  if (RunOwn(m, b)) {
    ++t_ownLoopRuns[static_cast<int>(m)];
    return CodecOk;
  }
  // Bands a member's own loop does not take: the whole rows without orientation, else one
  // un-rotated pixel at a time.
  switch (m) {
    case Member::R565ToYuvCopyQuad:
    case Member::R565ToYuvCopyBlock:
    case Member::R565ToYuvCopy:
      if (Plain(plan))
        R565ToYuvRows(b);
      else
        R565ToYuvOwnPixels<false>(b);
      break;
    case Member::NvToR565CopyWideRot:
    case Member::NvToR565CopyBlockRot:
      YuvTo565OwnCopyBlocks<false>(b);
      break;
    case Member::NvToR565CopyBlockRotDither:
      YuvTo565OwnCopyBlocks<true>(b);
      break;
    case Member::Rgb16CopyRot:
      Rgb16CopyOwn(b);
      break;
    default:
      return CodecUnsupported;
  }
  return CodecOk;
}

const char* CodecConvertGroup16Member(int index) {
  return index >= 0 ? Name(static_cast<Member>(index + 1)) : nullptr;
}
