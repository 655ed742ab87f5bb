/*
 * Maps pixel format codes to row formats and back, checks rectangles and picture sizes, and lays
 * out the planes of an image in memory. CodecImageAllocPlanes checks the size against the
 * process-wide pixel limit, takes pitches and row counts from RuleFor, then places all planes in
 * one zeroed heap block that starts at plane[0]. Format, width and height must therefore be set
 * before it is called. CodecImageFreePlanes releases that block through plane[0] and resets the
 * image.
 */
#include "codec/CodecTypes.h"

#include <atomic>
#include <climits>
#include <cstdlib>

#include "codec/CodecMemory.h"

// Both lookups scan from the top and take the first match, so the order of rows matters. A code's
// row with alias 0 stands before its row with alias 1. Where two codes share a row format, the
// earlier row wins the way back: 11 gives 0x50001210, which gives 7.
const CodecRowFormatEntry kCodecRowFormatTable[kCodecRowFormatTableSize] = {
    {1, 0x16001777, 0},  {2, 0x16000777, 0},  {3, 0x16000555, 0},  {4, 0x16001555, 0},  {5, 0x15000454, 0},
    {6, 0x15001454, 0},  {7, 0x50001210, 0},  {7, 0x50000210, 1},  {8, 0x50001010, 0},  {8, 0x50000010, 1},
    {9, 0x50001410, 0},  {9, 0x50000410, 1},  {10, 0x50001610, 0}, {10, 0x50000610, 1}, {11, 0x50001210, 0},
    {11, 0x50000210, 1}, {12, 0x50001010, 0}, {12, 0x50000010, 1}, {13, 0x50001610, 0}, {13, 0x50000610, 1},
    {14, 0x50001410, 0}, {14, 0x50000410, 1}, {15, 0x50001811, 0}, {15, 0x50000811, 1}, {17, 0x15000333, 0},
    {33, 0x15001333, 0}, {19, 0x50001801, 0}, {19, 0x50000801, 1}, {20, 0x50001810, 0}, {20, 0x50000810, 1},
    {21, 0x50001800, 0}, {21, 0x50000800, 1}, {22, 0x41000000, 0}, {23, 0x42000000, 0}, {24, 0x43000000, 0},
    {25, 0x44000000, 0}, {26, 0x61000000, 0}, {27, 0x62000000, 0}, {28, 0x63000000, 0}, {29, 0x64001000, 0},
    {29, 0x64000000, 1}, {30, 0x65000000, 0}, {32, 0x15000444, 0}, {31, 0x15001444, 0}, {36, 0x37001777, 0},
    {37, 0x37000777, 0}, {36, 0x37005777, 0}, {39, 0x50001a11, 0}, {39, 0x50000a11, 1}, {40, 0x50001510, 0},
    {40, 0x50000510, 1}, {41, 0x50001710, 0}, {41, 0x50000710, 1}, {42, 0x50001830, 0}, {42, 0x50000830, 1},
    {43, 0x50001803, 0}, {43, 0x50000803, 1},
};

bool CodecIsBuiltinFormat(CodecImageFormat code) {
  switch (code) {
    case CodecFormatBmp:
    case CodecFormatJpeg:
    case CodecFormatGif:
    case CodecFormatPng:
    case CodecFormatWbmp:
    case CodecFormatTiff:
    case CodecFormatIcon:
      return true;
    default:
      return false;
  }
}

CodecRowFormat CodecToRowFormat(CodecPixelFormat code) {
  for (const auto& row : kCodecRowFormatTable) {
    if (row.code == code) return row.rowFormat;
  }
  // A code without a row is passed through unchanged, so a value that already is a row format
  // survives the call.
  return static_cast<CodecRowFormat>(code);
}

CodecPixelFormat CodecFromRowFormat(CodecRowFormat rowFormat) {
  for (const auto& row : kCodecRowFormatTable) {
    // Alias rows are skipped here, so 0x50000210 finds no match and comes back as itself, not as
    // 7.
    if (row.rowFormat == rowFormat && row.alias == 0) return row.code;
  }
  return static_cast<CodecPixelFormat>(rowFormat);
}

// The right and bottom edges are exclusive: 0 to 10 fits a width of 10, while 10 to 10 is empty
// and refused.
bool CodecRectIsValid(const CodecRect& rect, int32_t width, int32_t height) {
  // 64-bit differences: extreme coordinates must not wrap into a "valid" rectangle.
  const int64_t w = int64_t{rect.right} - rect.left;
  const int64_t h = int64_t{rect.bottom} - rect.top;
  return w > 0 && h > 0 && rect.left >= 0 && rect.top >= 0 && rect.right <= width && rect.bottom <= height;
}

// Limits a status to those the caller is allowed to report. One that is not listed becomes the
// first entry, so the list must begin with the general failure.
CodecStatus CodecNarrowStatus(CodecStatus status, const CodecStatus* list, int32_t count) {
  if (status == CodecOk) return CodecOk;
  if (list == nullptr || count <= 0) return CodecBadArgument;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] == status) return status;
  }
  return list[0];
}

namespace {

enum class PlaneLayout {
  Single,     // one plane
  Three,      // Y, U, V planes
  TwoPlane2,  // Y + interleaved chroma, second chroma sample first
  TwoPlane3,  // Y + interleaved chroma, first chroma sample first
};

// Pitches are bytes per row. For Three, pitchC and rowsC describe each of the two chroma planes;
// for the interleaved layouts they describe the one area both share; for Single they are 0.
struct PlaneRule {
  PlaneLayout layout;
  int64_t pitchY;
  int64_t pitchC;
  int64_t rowsY;
  int64_t rowsC;  // chroma rows
};

// Rows padded to 4 bytes, for b bits per pixel.
int64_t Packed(int64_t w, int64_t b) {
  // For example, 5 pixels of 24 bits are 120 bits, which round up to 4 words or 16 bytes.
  return ((w * b + 31) / 32) * 4;
}

// Fills in the default layout of a format, or returns false and leaves *rule unset when the format
// has none. The caller must have made sure that w and h are positive.
bool RuleFor(CodecPixelFormat format, int64_t w, int64_t h, PlaneRule* rule) {
  const int64_t w16 = (w + 15) & ~int64_t{15};
  const int64_t h16 = (h + 15) & ~int64_t{15};
  // Half and quarter are w16 / 2 and w16 / 4: a width of 20 gives w16 = 32, half = 16 and quarter
  // = 8.
  const int64_t half = ((w + 15) >> 1) & ~int64_t{7};
  const int64_t quarter = ((w + 15) >> 2) & ~int64_t{3};
  switch (format) {
    case 0x15000454:
    case 0x15001454:
      *rule = {PlaneLayout::Single, Packed(w, 16), 0, h, 0};
      return true;
    case 0x16000555:
    case 0x16000777:
    case 0x16001555:
    case 0x16001777:
      *rule = {PlaneLayout::Single, Packed(w, 24), 0, h, 0};
      return true;
    case 0x17000777:
    case 0x17001777:
    case 0x37000777:
    case 0x37001777:
    case 0x37004777:
    case 0x37005777:
      *rule = {PlaneLayout::Single, Packed(w, 32), 0, h, 0};
      return true;
    case 0x44000000:
      *rule = {PlaneLayout::Single, Packed(w, 8), 0, h, 0};
      return true;
    case 0x50000010:
    case 0x50000610:
    case 0x50001010:
    case 0x50001610:
      *rule = {PlaneLayout::Single, Packed(w, 16), 0, h16, 0};
      return true;
    case 0x64000000:
    case 0x64001000:
      *rule = {PlaneLayout::Single, w16, 0, h16, 0};
      return true;
    case 0x50000800:
    case 0x50001800:
      *rule = {PlaneLayout::Three, w16, w16, h16, h16};
      return true;
    case 0x50000801:
    case 0x50001801:
      *rule = {PlaneLayout::Three, w16, w16, h16, h16 / 2};
      return true;
    case 0x50000803:
    case 0x50001803:
      *rule = {PlaneLayout::Three, w16, w16, h16, h16 / 4};
      return true;
    case 0x50000810:
    case 0x50001810:
      *rule = {PlaneLayout::Three, w16, half, h16, h16};
      return true;
    case 0x50000811:
    case 0x50000a11:
    case 0x50001811:
      *rule = {PlaneLayout::Three, w16, half, h16, h16 / 2};
      return true;
    case 0x50000830:
    case 0x50001830:
      *rule = {PlaneLayout::Three, w16, quarter, h16, h16};
      return true;
    case 0x70000002:
    case 0x70001002:
      *rule = {PlaneLayout::TwoPlane2, w16, w16, h16, h16 / 2};
      return true;
    case 0x70000003:
    case 0x70001003:
      *rule = {PlaneLayout::TwoPlane3, w16, w16, h16, h16 / 2};
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {
// Relaxed order is enough for this value, since no other data is published through it; being
// atomic, it can be set and read from different threads.
std::atomic<int64_t> g_pixelLimit{kCodecDefaultPixelLimit};
}  // namespace

void CodecSetPixelLimit(int64_t pixels) {
  g_pixelLimit.store(pixels > 0 ? pixels : kCodecDefaultPixelLimit, std::memory_order_relaxed);
}

int64_t CodecGetPixelLimit() {
  return g_pixelLimit.load(std::memory_order_relaxed);
}

// Dividing keeps the test exact: with a limit of 100 and a width of 30, 100 / 30 is 3, so height 3
// passes (90 pixels) and height 4 does not (120). Empty or negative sizes give false, so callers
// must reject those themselves.
bool CodecExceedsPixelLimit(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return false;
  const int64_t limit = CodecGetPixelLimit();
  // width * height > limit, without the product overflowing.
  return width > limit || height > limit / width;
}

// The image is not changed until the new block exists, so on any failure it keeps its old planes
// and pitches.
CodecStatus CodecImageAllocPlanes(CodecImage* image) {
  if (image == nullptr) return CodecBadArgument;
  if (image->width <= 0 || image->height <= 0) return CodecUnsupported;
  if (CodecExceedsPixelLimit(image->width, image->height)) return CodecNoMemory;
  PlaneRule rule;
  if (!RuleFor(image->format, image->width, image->height, &rule)) return CodecUnsupported;

  int64_t pitch[3] = {0, 0, 0};
  int64_t block = 0;
  if (rule.layout == PlaneLayout::Single) {
    // A non-zero pitch already in the image takes precedence over the rule, including one left by
    // an earlier allocation.
    pitch[0] = image->pitch[0] != 0 ? image->pitch[0] : rule.pitchY;
    block = rule.rowsY * pitch[0];
  } else {
    // Caller pitches count just when all three are set; otherwise the whole set is replaced by the
    // rule's.
    const bool callerPitches = image->pitch[0] != 0 && image->pitch[1] != 0 && image->pitch[2] != 0;
    if (callerPitches) {
      for (int i = 0; i < 3; ++i) pitch[i] = image->pitch[i];
    } else {
      pitch[0] = rule.pitchY;
      pitch[1] = pitch[2] = rule.pitchC;
    }
    if (rule.layout == PlaneLayout::Three) {
      block = rule.rowsY * pitch[0] + (pitch[1] + pitch[2]) * rule.rowsC;
    } else {
      // The chroma area is counted once, because both chroma samples lie in the same rows.
      block = rule.rowsY * pitch[0] + rule.rowsC * pitch[1];
    }
  }
  // Sizes are computed in 64 bits; a block that a signed 32-bit size cannot name is refused
  // as an allocation failure instead of wrapping into a short block.
  if (block <= 0 || block > INT32_MAX) return CodecNoMemory;

  // Zeroed by the heap (large blocks come as fresh zero pages): no pass over the whole picture.
  // Freed by CodecMemFree with no allocator, as a CodecMemAlloc block.
  auto* mem = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(block), 1));
  if (mem == nullptr) return CodecNoMemory;

  uint8_t* old = image->plane[0];
  image->pitch[0] = static_cast<int32_t>(pitch[0]);
  image->plane[0] = mem;
  switch (rule.layout) {
    case PlaneLayout::Single:
      image->pitch[1] = image->pitch[2] = 0;
      break;
    case PlaneLayout::Three:
      image->pitch[1] = static_cast<int32_t>(pitch[1]);
      image->pitch[2] = static_cast<int32_t>(pitch[2]);
      // For 0x50000811 at 20 x 10, luma takes 16 rows of 32 bytes and each chroma plane 8 rows of
      // 16, so plane[1] starts at 512, plane[2] at 640 and the block is 768 bytes.
      if (pitch[1] != 0) image->plane[1] = mem + rule.rowsY * pitch[0];
      if (pitch[2] != 0) image->plane[2] = image->plane[1] + pitch[1] * rule.rowsC;
      break;
    case PlaneLayout::TwoPlane2:
    case PlaneLayout::TwoPlane3: {
      image->pitch[1] = static_cast<int32_t>(pitch[1]);
      image->pitch[2] = static_cast<int32_t>(pitch[2]);
      uint8_t* chroma = mem + rule.rowsY * pitch[0];
      if (rule.layout == PlaneLayout::TwoPlane2) {
        image->plane[2] = chroma;
        // The two chroma pointers are one byte apart, so code walking either plane must step two
        // bytes per sample.
        image->plane[1] = chroma + 1;
      } else {
        image->plane[1] = chroma;
        image->plane[2] = chroma + 1;
      }
      break;
    }
  }
  // Freeing plane[0] releases the old chroma planes too, as they are parts of the same block.
  if (old != nullptr) CodecMemFree(nullptr, old);
  return CodecOk;
}

// plane[0] must be null or the start of a block that CodecMemFree can release, never a pointer
// into the middle of one. The whole struct is reset, so format, width and height have to be set
// again before another allocation.
CodecStatus CodecImageFreePlanes(CodecImage* image) {
  if (image == nullptr) return CodecBadArgument;
  if (image->plane[0] != nullptr) CodecMemFree(nullptr, image->plane[0]);
  *image = CodecImage{};
  return CodecOk;
}
