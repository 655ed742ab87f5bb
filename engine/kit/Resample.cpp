/*
 * Scales, crops and thresholds images row by row, and computes integer square roots. Resize and
 * ThresholdBinary write into an image the caller provides and accept either header kind through
 * ImageToMatrix, whereas ImageCrop takes an image header and makes its result in flat storage.
 * Unsuitable arguments end these calls early, with dst untouched or a null result.
 */
#include "engine/kit/Resample.h"

#include <cstring>

int32_t NearestIndex(int32_t i, int32_t srcSize, int32_t dstSize) {
  // Rounds i * srcSize / dstSize to the nearest integer, with halves going down: enlarging 2 to 4
  // maps 0, 1, 2, 3 to 0, 0, 1, 1. Rounding can land one past the end, as for 2 to 8 at i = 7,
  // where 35 / 16 = 2 is pulled back to 1.
  const int64_t v = (static_cast<int64_t>(dstSize) - 1 + 2ll * srcSize * i) / (2ll * dstSize);
  return static_cast<int32_t>(v == srcSize ? v - 1 : v);
}

void Resize(MemMgr* mgr, const void* src, void* dst, int32_t interpolation) {
  MatrixHeader ms, md;
  const MatrixHeader* s = ImageToMatrix(src, &ms, nullptr);
  const MatrixHeader* d = ImageToMatrix(dst, &md, nullptr);
  if (!s || !d || MatrixTypeCode(*s) != MatrixTypeCode(*d)) return;
  const int32_t pixel = TypeElemSize(MatrixTypeCode(*s));
  if (pixel == 0) return;
  const int32_t sw = s->cols, sh = s->rows, dw = d->cols, dh = d->rows;
  if (sw == dw && sh == dh) {
    // Copied row by row since the steps may differ; memmove also allows src and dst to be the same
    // image. This path ignores the interpolation argument.
    for (int32_t y = 0; y < sh; ++y)
      std::memmove(d->data + static_cast<int64_t>(d->step) * y, s->data + static_cast<int64_t>(s->step) * y,
                   static_cast<size_t>(sw) * static_cast<size_t>(pixel));
    return;
  }
  if (interpolation != RESIZE_NEAREST) return;

  auto* map = static_cast<int32_t*>(AlignedAlloc(static_cast<size_t>(dw) * sizeof(int32_t), mgr));
  if (!map) return;
  // Column positions are the same for all rows, so they are computed once, as byte offsets: source
  // column 5 of a 3-byte pixel is stored as 15.
  for (int32_t i = 0; i < dw; ++i) map[i] = NearestIndex(i, sw, dw) * pixel;
  for (int32_t j = 0; j < dh; ++j) {
    const uint8_t* in = s->data + static_cast<int64_t>(s->step) * NearestIndex(j, sh, dh);
    uint8_t* out = d->data + static_cast<int64_t>(d->step) * j;
    switch (pixel) {
      case 1:
        for (int32_t i = 0; i < dw; ++i) out[i] = in[map[i]];
        break;
      default:
        for (int32_t i = 0; i < dw; ++i)
          std::memcpy(out + static_cast<int64_t>(i) * pixel, in + map[i], static_cast<size_t>(pixel));
        break;
    }
  }
  AlignedFree(&map, mgr);
}

ImageHeader* ImageCrop(const ImageHeader* image, const int32_t rect[4], FlatStorage* flat) {
  if (!image || !rect) return nullptr;
  const int32_t left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
  // right and bottom are inclusive, so a value equal to the width or height is already outside.
  if (left < 0 || top < 0 || right < left || bottom < top || right >= image->width || bottom >= image->height)
    return nullptr;
  const int32_t w = right - left + 1, h = bottom - top + 1;
  ImageHeader* out = ImageCreate(static_cast<uint32_t>(w) | static_cast<uint64_t>(h) << 32, image->depth,
                                 image->channels, flat, true);
  if (!out) return nullptr;
  const int64_t pixelBits = static_cast<int64_t>(image->depth & ~DEPTH_SIGN) * image->channels;
  // Worked out in bits, then turned into bytes: 3 channels of 8 bits with left = 2 start at byte
  // 6. Row padding is not copied and stays zero from the cleared allocation.
  const int64_t offset = pixelBits * left / 8, bytes = (pixelBits * w + 7) / 8;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(out->data + static_cast<int64_t>(out->step) * y,
                image->data + static_cast<int64_t>(image->step) * (top + y) + offset,
                static_cast<size_t>(bytes));
  return out;
}

void ThresholdBinary(const void* src, void* dst, int32_t level, int32_t value) {
  MatrixHeader ms, md;
  const MatrixHeader* s = ImageToMatrix(src, &ms, nullptr);
  const MatrixHeader* d = ImageToMatrix(dst, &md, nullptr);
  if (!s || !d || MatrixTypeCode(*s) != TypeCode(CODE_8U, 1) || MatrixTypeCode(*d) != TypeCode(CODE_8U, 1))
    return;
  for (int32_t y = 0; y < s->rows; ++y) {
    const uint8_t* in = s->data + static_cast<int64_t>(s->step) * y;
    uint8_t* out = d->data + static_cast<int64_t>(d->step) * y;
    // The difference is negative exactly when the pixel exceeds level, and shifting by 8 turns it
    // into a mask of all ones, otherwise 0. Level 100 gives -1 for pixel 101 and 0 for pixel 100.
    // Levels outside -1..255 would break this, as 256 - 0 shifts to 1.
    for (int32_t x = 0; x < s->cols; ++x) out[x] = static_cast<uint8_t>(value & ((level - in[x]) >> 8));
  }
}

uint32_t ISqrt32(uint32_t value) {
  uint32_t root = 0, rem = 0;
  for (int32_t i = 0; i < 16; ++i) {
    rem = (rem << 2) | (value >> 30);
    value <<= 2;
    root <<= 1;
    // With root already doubled, setting its low bit raises the square by 2 * root + 1, which must
    // fit in the remainder. For 10 the last step has remainder 6 and trial 5, so the root becomes
    // 3.
    const uint32_t trial = (root << 1) | 1;
    if (rem >= trial) {
      rem -= trial;
      root |= 1;
    }
  }
  return root;
}
