#pragma once
// Internal records of the general converter: the plan each pass prepares once, the pass and
// converter records, and the kernel entry points the frame dispatches to.

#include <cstdint>

#include "codec/convert/CodecConverter.h"

// Internal layout codes.
enum : uint32_t {
  kLayoutRgb = 256,
  kLayoutYvyu = 512,  // packed 4:2:2 Y0 V Y1 U
  kLayoutYuyv = 513,  // Y0 U Y1 V
  kLayoutUyvy = 514,  // U Y0 V Y1
  kLayoutVyuy = 515,  // V Y0 U Y1
  kLayoutYuv444Packed = 576,
  kLayoutGrey = 640,
  kLayoutPlanarSwappedFree = 768,
  kLayoutPlanarFree = 1024,
  kLayoutPlanar420 = 1025,
  kLayoutPlanar440 = 1026,
  kLayoutPlanar422 = 1027,
  kLayoutPlanar444 = 1028,
  kLayoutNv420VFirst = 0x70000002,
  kLayoutNv420UFirst = 0x70000003,
  kLayoutNv422A = 0x70000004,
  kLayoutNv422B = 0x70000005,
};

inline bool LayoutIsPackedYuv(uint32_t l) {
  return (l >= 512 && l <= 515) || (l >= 528 && l <= 531) || (l >= 576 && l <= 579);
}
inline bool LayoutSwapsLuma(uint32_t l) {
  return l >= 528 && l <= 531;
}

struct CodecFormatDesc {
  uint32_t layout;
  int32_t width;
  int32_t height;
  uint32_t colourSpaceOrBits;  // colour space (YUV, grey) or bits per pixel (RGB, palette)
  uint32_t maskB, maskG, maskR;
  uint32_t hf[3], vf[3];
  const uint8_t* palette;
  uint32_t isPalette;
};

struct CodecPlaneLayout {
  uint32_t layout;
  int32_t step[3];  // pixel step per plane in bytes
  int32_t pitch[3];
  uint8_t* plane[3];
  uint32_t packedYuv;
  uint32_t planar;
  uint32_t planeKind;  // 1 one packed plane through three channel pointers, 3 separate planes
  uint32_t offY, offU, offV;
  uint32_t bits;
};

struct CodecConvertPlan {
  uint32_t tableSize;
  uint8_t* table;
  uint32_t indexU, indexV, indexY;
  uint32_t yuvAdjust;
  uint32_t kind;  // 0 YUV->YUV, 1 YUV->RGB, 2 RGB->RGB, 3 RGB->YUV
  uint32_t unitStep;
  uint32_t interpolate[3];
  uint32_t alignment;
  uint32_t srcHf[3], srcVf[3];
  uint32_t srcDepth[3];  // R, G, B
  uint32_t srcShift[3];
  uint32_t dstHf[3], dstVf[3];  // exchanged when transposing
  uint32_t dstDepth[3];
  uint32_t dstShift[3];
  CodecFormatDesc dstDesc, srcDesc;
  CodecConvertOptions options;
  CodecPlaneLayout srcLayout, dstLayout;  // target steps negated when mirroring x
  uint32_t transpose, mirrorX, mirrorY;
  uint32_t stepX, stepY;
  int32_t dstOriginX, dstOriginY;  // exchanged when transposing
  int32_t srcOriginX, srcOriginY;
  CodecRect clip;
  int32_t firstInteriorX, interiorEndX;
  int32_t firstInteriorY, interiorEndY;
  uint32_t dither;
  uint8_t alpha;
  // Target area in the target's own frame (before orientation), for mirrored addressing.
  int32_t dstAreaLeft, dstAreaTop, dstAreaRight, dstAreaBottom;
};

struct CodecConvertPass {
  CodecConvertPlan* plan;
  uint32_t passMode;               // 1, 2 or 3
  int32_t dstOriginX, dstOriginY;  // target frame
  int32_t dstWidth, dstHeight;     // target frame
  int32_t srcWidth, srcHeight;
  uint32_t orientation;
  int32_t interpolation;
  int32_t dstStep[3];  // as the target image has them
  uint32_t dstHf[3], dstVf[3];
};

struct CodecConverter {
  uint32_t passMode;
  CodecConvertPass* pass[3];
};

// Kernel contract: rectangle in the un-rotated target frame (absolute), target pitches (negated
// when mirroring y), source pitches, target start pointers, source plane base pointers, plan.
using CodecConvertGroupFn = CodecStatus (*)(const CodecRect& rect, const int32_t dstPitches[3],
                                            const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                            const uint8_t* const srcBase[3], const CodecConvertPlan& plan);

CodecStatus CodecConvertPassCreate(const CodecConvertImageDesc* target, const CodecConvertImageDesc* source,
                                   const CodecConvertOptions* options, CodecConvertPass** out);
void CodecConvertPassDestroy(CodecConvertPass* pass);
CodecStatus CodecConvertPassRun(CodecConvertPass* pass, uint8_t* const dstPlanes[3], const CodecRect* rect,
                                const int32_t dstPitches[3], const uint8_t* const srcPlanes[3],
                                const int32_t srcPitches[3]);
void CodecConvertBand(CodecConvertPass* pass, const CodecRect& rect);
CodecStatus CodecConvertDispatch(const CodecRect& rect, const int32_t dstPitches[3],
                                 const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                 const uint8_t* const srcBase[3], const CodecConvertPlan& plan);

// Kernel groups, tried in order; a group returns 3 to decline.
CodecStatus CodecConvertGroup24(const CodecRect& rect, const int32_t dstPitches[3],
                                const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                const uint8_t* const srcBase[3], const CodecConvertPlan& plan);
CodecStatus CodecConvertGroupYuv(const CodecRect& rect, const int32_t dstPitches[3],
                                 const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                 const uint8_t* const srcBase[3], const CodecConvertPlan& plan);
CodecStatus CodecConvertGroup16(const CodecRect& rect, const int32_t dstPitches[3],
                                const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                const uint8_t* const srcBase[3], const CodecConvertPlan& plan);
// Converts every layout pair the plan builder accepts.
CodecStatus CodecConvertGeneric(const CodecRect& rect, const int32_t dstPitches[3],
                                const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                const uint8_t* const srcBase[3], const CodecConvertPlan& plan);

// The generic kernel's whole-row path for 24-bit RGB sampled nearest at a scaled step into planar
// or two-plane YUV without orientation (the 24-bit group declines these): each row's pixels picked
// once, then the unit-step RGB to YUV rows. Only with the vector forms; false where it does not
// serve the plan, leaving the band untouched.
bool CodecConvertRgb24ToYuvNearestRows(const CodecRect& rect, const int32_t dstPitches[3],
                                       const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                       const uint8_t* const srcBase[3], const CodecConvertPlan& plan);

// Which member of the 24-bit group a band would use (for diagnostics and tests); null when the
// group declines.
const char* CodecConvertGroup24Choice(const CodecConvertPlan& plan);
// The same for the YUV group (which also declines, at run time, a two-plane image whose chroma
// pitch differs from its luma pitch).
const char* CodecConvertGroupYuvChoice(const CodecConvertPlan& plan);
// Whether the member the YUV group would use takes each block's chroma from its first pixel (a
// block member) rather than from the last pixel in scan order (as the generic kernel does).
bool CodecConvertGroupYuvFirstPixelChroma(const CodecConvertPlan& plan);
// How many bands the named member of the YUV group has converted with its own loop on the calling
// thread (rather than leaving them to the one-pixel kernel or the whole-row copy); for tests.
int64_t CodecConvertGroupYuvOwnLoopRuns(const char* member);
// The same for the 16-bit group; whether its member converts 2 x 2 blocks with one chroma sample
// each, taken at the block's top-left pixel.
const char* CodecConvertGroup16Choice(const CodecConvertPlan& plan);
bool CodecConvertGroup16BlockChroma(const CodecConvertPlan& plan);
int64_t CodecConvertGroup16OwnLoopRuns(const char* member);
// Bands of this thread that the 16-bit group chose a member for and then left to the generic
// kernel (none should be: a member converts every band it is chosen for).
int64_t CodecConvertGroup16Declines();
// A group's member names in declaration order from index 0; null past the last (so that a list
// built from them, as the benchmark's, takes a member added later).
const char* CodecConvertGroup24Member(int index);
const char* CodecConvertGroupYuvMember(int index);
const char* CodecConvertGroup16Member(int index);

// Diagnostics: route every band of this thread to the generic kernel (the groups must give the
// same pixels). Returns the previous setting.
bool CodecConvertSetGenericOnly(bool on);

// Diagnostics: called with the pass mode (1, 2, 3) and target rectangle of every band this thread
// runs; null turns it off. Returns the previous observer.
using CodecConvertBandObserver = void (*)(void* context, uint32_t passMode, const CodecRect& band);
CodecConvertBandObserver CodecConvertSetBandObserver(CodecConvertBandObserver observer, void* context);

// Start position of the first row or column of a band, one step before it (16.16).
inline int64_t CodecConvertStart(int32_t srcOrigin, uint32_t step, int32_t first, int32_t dstOrigin,
                                 bool bilinear) {
  const int64_t s = step;
  if (bilinear) return (static_cast<int64_t>(srcOrigin) << 16) + s * (first - dstOrigin) - s / 2 - 0x8000;
  return (static_cast<int64_t>(srcOrigin) << 16) + s * (first - dstOrigin - 1);
}
