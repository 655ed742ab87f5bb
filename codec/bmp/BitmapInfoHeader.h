#pragma once
// The 40-byte Windows bitmap information header, the image description that the file codecs
// exchange with the codec framework.

#include <cstddef>
#include <cstdint>

struct BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, biBitCount) == 14);
static_assert(offsetof(BitmapInfoHeader, biClrUsed) == 32);

constexpr uint32_t kBitmapInfoHeaderSize = 40;  // biSize of this header

// biCompression values.
constexpr uint32_t kBitmapCompressionNone = 0;
constexpr uint32_t kBitmapCompressionRle8 = 1;
constexpr uint32_t kBitmapCompressionRle4 = 2;
constexpr uint32_t kBitmapCompressionBitFields = 3;
