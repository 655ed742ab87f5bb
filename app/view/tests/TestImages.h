/*
 * Builds a bitmap in one memory block, header first and pixel rows after it, and wraps it in an
 * image object for a test.
 */
#pragma once
// 24-bit packed bitmaps for the view tests, each pixel's three bytes given by a function of (x, y).

#include <cstring>
#include <vector>

#include "foundation/AppAutoPtr.h"
#include "foundation/ImageData.h"
#include "ui/display/ImageDsp.h"

namespace apptest {

// The callable receives x, y and a pointer to the pixel's first byte, and must write no more than
// three bytes there, since the next pixel or the end of the block follows directly.
template <class Pixel>
MyApp::CAppAutoPtr<MyApp::CImageData> MakePackedImage(int32_t width, int32_t height, Pixel pixel) {
  const int32_t stride = PubQuillon::PackedStride(width, 24);
  // The vector starts zeroed, so bytes the callable leaves alone, including any row padding, stay
  // 0.
  std::vector<uint8_t> block(sizeof(PubQuillon::PackedBitmapHeader) + static_cast<size_t>(stride) * height);
  PubQuillon::PackedBitmapHeader header{};
  header.size = sizeof(header);
  header.width = width;
  header.height = height;
  header.planes = 1;
  header.bitCount = 24;
  std::memcpy(block.data(), &header, sizeof(header));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Rows are reached through the stride, not width * 3, because a row may be padded.
      pixel(x, y, block.data() + sizeof(header) + static_cast<size_t>(y) * stride + x * 3);
    }
  }
  MyApp::CAppAutoPtr<MyApp::CImageData> image(new MyApp::CImageData);
  image->SetData(block.data(), static_cast<uint32_t>(block.size()), width, height);
  return image;
}

}  // namespace apptest
