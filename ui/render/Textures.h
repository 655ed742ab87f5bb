#pragma once
// Device surfaces from bitmaps: the premultiplication table and the builder that turns a 24- or 32-bit
// bitmap into a surface of a rendering device, normally with a one-pixel transparent border around the
// image (texture coordinates and source rectangles skip it).
//
// Packed bitmaps handed between the text engine, the builders and the image elements are 32 bits per
// pixel, premultiplied blue-green-red-alpha, top row first (flag 2 says so to the builder).

#include <cstdint>
#include <memory>

#include "platform/Graphics.h"

namespace PubQuillon {

inline constexpr int32_t kTexturePremultiplied = 1;  // 32-bit source already premultiplied: copied as is
inline constexpr int32_t kTextureTopDown = 2;        // rows top row first (else bottom-up)
inline constexpr int32_t kTextureNoBorder = 4;       // exactly the image size

// 511 x 256 entries; the returned pointer is row 0, rows -255..255 are valid:
// entry [(i << 8) | j] = low byte of (i * j + 127) / 255 (division truncating toward zero).
const uint8_t* GetMulDiv255Table();

struct DibDescriptor {
  int32_t width = 0, height = 0;
  const uint8_t* pixels = nullptr;
  int32_t stride = 0;  // bytes per row, positive
  int32_t bitCount = 0;
};

// The surface, or null: a missing device or pixels, an empty image, a short stride, a depth other than
// 24 or 32 bits and a surface the device cannot make all fail (no surface is handed out unfilled).
std::unique_ptr<plat::GraphicsSurface> CreateTextureFromDib(plat::GraphicsDevice* device,
                                                            const DibDescriptor& dib, int32_t flags);

}  // namespace PubQuillon
