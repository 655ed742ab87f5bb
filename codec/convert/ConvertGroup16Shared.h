#pragma once
// What the files of the 16-bit kernel group share: the member list, a band's context, the words'
// and the columns' helpers, the lanes two families use, and each family's entry points (YUV into
// 5-6-5: ConvertGroup16YuvTo565.cpp; 16- and 24-bit RGB into 5-6-5: ConvertGroup16RgbTo565.cpp;
// 5-6-5 into YUV: ConvertGroup16ToYuv.cpp; the selection and the dispatch: ConvertGroup16.cpp).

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

namespace codec_group16 {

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

inline const char* Name(Member m) {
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
inline bool Plain(const CodecConvertPlan& p) {
  if (!p.unitStep || p.transpose || p.mirrorX || p.mirrorY) return false;
  if (p.srcOriginX || p.srcOriginY || p.dstOriginX || p.dstOriginY) return false;
  return p.clip.left == 0 && p.clip.top == 0 && p.clip.right == p.srcDesc.width &&
         p.clip.bottom == p.srcDesc.height;
}

// ---- the members' own loops ----
// Each hard-wires its sampling and unit of work; the source columns of a band are worked out once
// (a table the rows share) and the target is walked by fixed byte steps, so the inner loops test
// neither orientation nor format per pixel.

// Byte steps of a 16-bit target between un-rotated neighbours: to (x + 1, y) and to (x, y + 1).
struct Steps {
  ptrdiff_t col, row;
};

inline Steps TargetSteps(const Band& b) {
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

inline std::vector<SrcColumn> BandColumns(const CodecConvertPlan& p, const CodecRect& r, ptrdiff_t bytes,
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

inline const bool kHasAvx2 = __builtin_cpu_supports("avx2");

#endif

inline bool Vector() {
#ifdef CODEC_16_X86
  return kHasAvx2 && codec_rows::VectorActive();
#else
  return false;
#endif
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
#endif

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

// What a member fixes of its bands beyond its sampling and unit of work (source planes, word
// order, alignment class, orientation): each member runs its own instantiation of its family's
// loop with these as constants, checked at the band's start (false there: nothing written).
namespace fix {
constexpr uint32_t kThreePlane = 1, kTwoPlane = 2, kRedHigh = 4, kBlueHigh = 8, kClass3 = 16, kClass2 = 32,
                   kUnturned = 64, kTurned = 128, kRedHighSource = 256, kBlueHighSource = 512, kUFirst = 1024;
}  // namespace fix

inline bool Fixes(uint32_t f, const CodecConvertPlan& p) {
  const uint32_t l = p.srcLayout.layout;
  const bool none = !p.transpose && !p.mirrorX && !p.mirrorY;
  if ((f & fix::kThreePlane) && !(l >= kLayoutPlanar420 && l <= kLayoutPlanar444)) return false;
  if ((f & fix::kTwoPlane) && l != kLayoutNv420VFirst && l != kLayoutNv420UFirst) return false;
  if ((f & fix::kRedHigh) && p.dstShift[0] != 11) return false;
  if ((f & fix::kBlueHigh) && p.dstShift[0] != 0) return false;
  if ((f & fix::kRedHighSource) && p.srcShift[0] != 11) return false;
  if ((f & fix::kBlueHighSource) && p.srcShift[0] != 0) return false;
  if ((f & fix::kUFirst) && l != kLayoutNv420UFirst) return false;
  if ((f & fix::kClass3) && p.alignment != 3) return false;
  if ((f & fix::kClass2) && p.alignment == 3) return false;
  if ((f & fix::kUnturned) && !none) return false;
  if ((f & fix::kTurned) && none) return false;
  return true;
}

// The source's chroma step as the member fixes it (two-plane pairs: 2), else the plan's.
template <uint32_t kFix>
inline ptrdiff_t SrcChromaStep(const CodecConvertPlan& p) {
  if constexpr ((kFix & fix::kTwoPlane) != 0) return 2;
  if constexpr ((kFix & fix::kThreePlane) != 0) return 1;
  return p.srcLayout.step[1];
}

// Each family's own loops for a band: true when the member is the family's and its loop took the
// band, false (nothing written) otherwise.
bool RunYuvTo565(Member m, const Band& b);
bool RunRgbTo565(Member m, const Band& b);
bool RunToYuv(Member m, const Band& b);
// The shared loops for the bands a member's own loop leaves: true when the family took the band.
bool FallbackYuvTo565(Member m, const Band& b);
bool FallbackRgbTo565(Member m, const Band& b);
bool FallbackToYuv(Member m, const Band& b);

}  // namespace codec_group16
