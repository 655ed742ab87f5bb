// The 16-bit kernel group: YUV decoded into 5-6-5 RGB, 5-6-5 resampled into 5-6-5, 24-bit RGB
// reduced to 5-6-5, and 5-6-5 encoded into three-plane or packed YUV. Only 5-6-5 layouts (red or
// blue in the top five bits) are taken; other 16-bit layouts go to the generic kernel.
// Members give the generic kernel's pixels, except that the YUV block members take one chroma
// sample per 2 x 2 block (at its top-left pixel) and carry the dither errors through each block
// top-left, top-right, bottom-left, bottom-right as its pixels lie in the target; the dithered 24-bit copy dithers (the generic
// kernel dithers YUV sources only); the blue-high nearest member never dithers; and the 4-row
// members into Y0 U Y1 V take each pair's U from its left pixel (the generic kernel: the right).

#include "codec/convert/ConvertGroup16Shared.h"

using namespace codec_group16;

namespace {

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

// The member's own loop for a band; false where the band leaves it to the shared loops (nothing
// written then).
bool RunOwn(Member m, const Band& b) {
  return RunYuvTo565(m, b) || RunRgbTo565(m, b) || RunToYuv(m, b);
}

constexpr int kMemberCount = static_cast<int>(Member::Rgb24To565Smooth) + 1;
thread_local int64_t t_ownLoopRuns[kMemberCount] = {};
thread_local int64_t t_declines = 0;

}  // namespace

int64_t CodecConvertGroup16OwnLoopRuns(const char* member) {
  for (int i = 1; i < kMemberCount; ++i)
    if (member && std::strcmp(Name(static_cast<Member>(i)), member) == 0) return t_ownLoopRuns[i];
  return 0;
}

int64_t CodecConvertGroup16Declines() {
  return t_declines;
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
  if (FallbackYuvTo565(m, b) || FallbackRgbTo565(m, b) || FallbackToYuv(m, b)) return CodecOk;
  ++t_declines;
  return CodecUnsupported;
}

const char* CodecConvertGroup16Member(int index) {
  return index >= 0 ? Name(static_cast<Member>(index + 1)) : nullptr;
}
