// Image helpers of the skin library: working copies, allocation, copying, offsetting, per-pixel access
// in every pixel layout, subsampling into packed Y U V and single-colour RGB / YUV conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/skin/SkinTypes.h"

// Copies the record and replaces a format code by its pixel layout code (other codes stay).
KFS_Image* KFS_ImageToLayout(KFS_Image* out, const KFS_Image* in);
uint32_t KFS_LayoutOfFormat(uint32_t format);

// Gives a planar image kept in one buffer its plane pointers and pitches. 0 or -101.
int32_t KFS_ImageResolvePlanes(KFS_Image* image);

// One buffer for the whole image, in the one-plane form. 0, -101 unknown layout, -201.
int32_t KFS_ImageAlloc(MemMgr* mgr, KFS_Image* image, uint32_t layout, int32_t width, int32_t height);
// Frees a buffer made by KFS_ImageAlloc and clears the pointer; null is ignored.
void KFS_ImageFree(MemMgr* mgr, KFS_Image* image);

// Copies the pixels of one image into another of the same layout. 0 or -101.
int32_t KFS_ImageCopy(const KFS_Image* source, KFS_Image* destination);
// Moves the image's plane pointers to pixel (x, y). Keep x even for layouts with paired chroma.
int32_t KFS_ImageOffset(KFS_Image* image, int32_t x, int32_t y);

// One pixel as Y<<16 | U<<8 | V (YUV layouts) or the bytes of the pixel (RGB layouts); see the table in
// the source.
int32_t KFS_ImageGetPixel(const KFS_Image* image, int32_t x, int32_t y);
void KFS_ImageSetPixel(const KFS_Image* image, int32_t x, int32_t y, int32_t colour);
// The pixels (x step, y step) of a width x height grid as KFS_ImageGetPixel gives them, row by row.
void KFS_ImageSampleGrid(const KFS_Image* image, int32_t step, int32_t width, int32_t height,
                         int32_t* colours);

// Fills the destination (packed Y U V, or Y0 U Y1 V from a Y0 U Y1 V source) by subsampling the source
// with steps sx and sy; the destination's size sets the work.
void KFS_ImageSubsample(const KFS_Image* source, KFS_Image* destination, int32_t sx, int32_t sy);

// Column sums of `rows` rows of `bytes` bytes each (rows `pitch` bytes apart) into 16 bits a column,
// exact for rows up to KFS_COLUMN_SUM_MAX_ROWS. The widest kernel the processor has, or with `plain`
// the byte-by-byte form (the two give the same sums).
enum : int32_t { KFS_COLUMN_SUM_MAX_ROWS = 257 };
void KFS_ColumnSums16(const uint8_t* first, int64_t pitch, int32_t rows, size_t bytes, uint16_t* sums,
                      bool plain);

// Full-range BT.601 in 15-bit fixed point.
void KFS_RgbToYuv(int32_t rgb, int32_t* yuv);
void KFS_YuvToRgb(int32_t yuv, int32_t* rgb);

inline int32_t KFS_Clamp255(int32_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}
