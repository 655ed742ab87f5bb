/*
 * Allocates, copies and frees the one-block images, and supplies the rectangle arithmetic,
 * saturating conversion and random numbers that tip making and dab placing rest on. A new block's
 * size is worked out in 64 bits and checked before it is narrowed. The random state is the only
 * thing kept between calls, so each draw moves the sequence on for every later caller.
 */
#include "app/skinmask/BrushImage.h"

#include <algorithm>
#include <climits>
#include <cmath>

int64_t BrushPlanePitch(CodecPixelFormat format, int32_t width) {
  const int64_t bytes = int64_t{width} * (format == kBrushColorFormat ? 3 : 1);
  return (bytes + 3) / 4 * 4;
}

CodecImage* BrushAllocImage(CodecAllocator allocator, CodecPixelFormat format, int32_t width, int32_t height,
                            int32_t pitch) {
  if (width <= 0 || height <= 0) return nullptr;
  const int64_t rowBytes = pitch > 0 ? pitch : BrushPlanePitch(format, width);
  const int64_t total = static_cast<int64_t>(sizeof(CodecImage)) + rowBytes * height;
  // A larger size would be cut down by the cast below and give too small a block.
  if (total > INT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(allocator, static_cast<int32_t>(total)));
  if (block == nullptr) return nullptr;
  auto* image = reinterpret_cast<CodecImage*>(block);
  *image = CodecImage{};
  image->format = format;
  image->width = width;
  image->height = height;
  image->pitch[0] = static_cast<int32_t>(rowBytes);
  image->plane[0] = block + sizeof(CodecImage);
  return image;
}

CodecImage* BrushCopyImage(CodecAllocator allocator, const CodecImage* image) {
  if (image == nullptr) return nullptr;
  CodecImage* copy = BrushAllocImage(allocator, image->format, image->width, image->height, image->pitch[0]);
  if (copy == nullptr) return nullptr;
  // The copy was allocated with the source's own pitch, so one run of pitch x height bytes fits
  // it, row padding included.
  CodecMemCopy(copy->plane[0], image->plane[0], image->pitch[0] * image->height);
  return copy;
}

void BrushFreeImage(CodecAllocator allocator, CodecImage* image) {
  if (image != nullptr) CodecMemFree(allocator, image);
}

CodecRect BrushRectIntersect(const CodecRect& a, const CodecRect& b) {
  // Rectangles that do not meet give right <= left or bottom <= top, which BrushRectEmpty takes as
  // empty.
  return CodecRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
}

CodecRect BrushRectUnion(const CodecRect& a, const CodecRect& b) {
  if (BrushRectEmpty(a)) return b;
  if (BrushRectEmpty(b)) return a;
  return CodecRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom)};
}

int32_t BrushTrunc(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

namespace {
uint32_t g_randState = 1;
}

int32_t BrushRand() {
  g_randState = g_randState * 214013u + 2531011u;
  // From seed 1 the state becomes 2745024, and its bits 16 to 30 give 41.
  return static_cast<int32_t>((g_randState >> 16) & 0x7FFF);
}

void BrushSeedRand(uint32_t seed) {
  g_randState = seed;
}
