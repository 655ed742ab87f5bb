#pragma once
// Sizes and descriptions of packed bitmap blocks (a 40-byte header, then rows padded to 4 bytes),
// shared by the parts of the image file facade.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codec/CodecTypes.h"
#include "foundation/ImageData.h"
#include "platform/VirtualMemory.h"

namespace MyApp {

int32_t GetPixelFormatBitCount(CodecPixelFormat format);

namespace packed {

constexpr int32_t kHeaderBytes = 40;

// Row bytes of a packed row, 0 when the row would not fit a 32-bit signed pitch.
inline int32_t RowSize(int32_t bits, int32_t width) {
  if (bits <= 0 || width <= 0) return 0;
  const uint64_t row = CImageData::RowBytes(static_cast<uint32_t>(bits), static_cast<uint32_t>(width));
  return row > INT32_MAX ? 0 : static_cast<int32_t>(row);
}

// Header plus rows; 0 when a side is not positive or the block would not fit 31 bits.
inline uint32_t BlockSize(int32_t bits, int32_t width, int32_t height) {
  const int32_t row = RowSize(bits, width);
  if (row == 0 || height <= 0) return 0;
  const uint64_t total = kHeaderBytes + static_cast<uint64_t>(row) * static_cast<uint64_t>(height);
  return total > INT32_MAX ? 0 : static_cast<uint32_t>(total);
}

inline CodecImage Describe(CodecPixelFormat format, int32_t width, int32_t height, uint8_t* rows) {
  CodecImage image{};
  image.format = format;
  image.width = width;
  image.height = height;
  image.pitch[0] = RowSize(GetPixelFormatBitCount(format), width);
  image.plane[0] = rows;
  return image;
}

// A new block whose every byte is defined before any pixel is written: row padding is 0, and the
// fourth byte of 32-bit pixels is 255 (opaque), since a decoder that turns 24-bit files into 32-bit
// rows may write only the colour bytes. Null when the size is empty or memory runs out.
inline uint8_t* NewBlock(int32_t bits, int32_t width, int32_t height, uint32_t* outSize) {
  const uint32_t size = BlockSize(bits, width, height);
  if (size == 0) return nullptr;
  auto* block = static_cast<uint8_t*>(bits == 32 ? std::malloc(size) : std::calloc(1, size));
  if (block == nullptr) return nullptr;
  plat::PreferLargePages(block, size);
  if (bits == 32) {
    std::memset(block, 0, kHeaderBytes);
    std::memset(block + kHeaderBytes, 0xFF, size - kHeaderBytes);
  }
  *outSize = size;
  return block;
}

}  // namespace packed
}  // namespace MyApp
