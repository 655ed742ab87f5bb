// Resampling and pixel helpers on ImageHeader / MatrixHeader images.
//
// The integral images of an 8-bit image (IntegralImage) are those of engine/detect/Integral.h.
#pragma once

#include <cstdint>

#include "engine/detect/Integral.h"
#include "engine/kit/Image.h"
#include "engine/kit/Storage.h"

enum : int32_t { RESIZE_NEAREST = 0 };

// Resamples src to dst's size (same type code). Nearest-neighbour is the method built; equal sizes
// copy the pixels. Other interpolations leave dst unchanged.
void Resize(MemMgr* mgr, const void* src, void* dst, int32_t interpolation);

// Source column (or row) that nearest-neighbour sampling takes for destination index i.
int32_t NearestIndex(int32_t i, int32_t srcSize, int32_t dstSize);

// A new image made in flat holding rows top..bottom and columns left..right (inclusive, inside the
// image) of image; null when it cannot be made.
ImageHeader* ImageCrop(const ImageHeader* image, const int32_t rect[4], FlatStorage* flat);

// dst = value where src > level, else 0 (8-bit single channel, -1 <= level <= 255).
void ThresholdBinary(const void* src, void* dst, int32_t level, int32_t value);

// floor(sqrt(value)), two bits per step.
uint32_t ISqrt32(uint32_t value);
