#pragma once
// Image planes, rectangles and small numeric helpers shared by every piece of the brush library.
//
// Every plane, tip and tile is one allocator block: the CodecImage record followed by its pixels,
// the first plane pointer addressing the pixels right after the record. Only the format, width,
// height, first pitch and first plane pointer are used.
#include <cstdint>

#include "codec/CodecMemory.h"
#include "codec/CodecTypes.h"

static_assert(sizeof(CodecImage) == 48, "the brush library lays pixels right after a 48-byte record");

// The two pixel formats the library uses.
inline constexpr CodecPixelFormat kBrushColorFormat = CodecPixelBgr24;  // 3 bytes a pixel
inline constexpr CodecPixelFormat kBrushAlphaFormat = CodecPixelGrey8;  // 1 byte a pixel

// What a picture hands to brushes: its full rectangle {0, 0, width, height} and its two planes.
struct VelBrushTarget {
  CodecRect rect;
  CodecImage* color;  // 24-bit, no reference: owned by the picture
  CodecImage* alpha;  // 8-bit, no reference: owned by the picture
};

// Row length in bytes of a plane of that format: width x bytes per pixel rounded up to 4.
int64_t BrushPlanePitch(CodecPixelFormat format, int32_t width);
// A new plane with its pixels uninitialised; null for a side <= 0, a block past 2^31 bytes or when
// the allocator has no room. `pitch` 0 takes BrushPlanePitch.
CodecImage* BrushAllocImage(CodecAllocator allocator, CodecPixelFormat format, int32_t width, int32_t height,
                            int32_t pitch = 0);
// A copy of record and pixels (the copy's plane points at its own pixels); null when out of room.
CodecImage* BrushCopyImage(CodecAllocator allocator, const CodecImage* image);
// Null is ignored.
void BrushFreeImage(CodecAllocator allocator, CodecImage* image);
// Bytes a pixel of the plane: 3 colour, 1 alpha.
inline int32_t BrushPixelBytes(const CodecImage* image) {
  return image->format == kBrushColorFormat ? 3 : 1;
}

// Rectangles: right and bottom exclusive.
inline bool BrushRectEmpty(const CodecRect& r) {
  return r.right <= r.left || r.bottom <= r.top;
}
CodecRect BrushRectIntersect(const CodecRect& a, const CodecRect& b);
// The union of two rectangles, an empty one counting as nothing.
CodecRect BrushRectUnion(const CodecRect& a, const CodecRect& b);

// Float to int32 by truncation toward zero, saturating at the int32 range; NaN gives 0. Every
// float-to-integer step of the library goes through it, so that no size or width can be undefined.
int32_t BrushTrunc(double value);
inline int32_t BrushClamp(int64_t value, int64_t low, int64_t high) {
  return static_cast<int32_t>(value < low ? low : (value > high ? high : value));
}

// The library's random generator: the classic C run-time linear congruence (values 0 to 32767),
// the range the width, noise and erosion formulas are written for. Process-wide, unsynchronised,
// seeded 1 at start-up like the C run-time's own.
int32_t BrushRand();
void BrushSeedRand(uint32_t seed);
inline constexpr int32_t kBrushRandMax = 32767;
