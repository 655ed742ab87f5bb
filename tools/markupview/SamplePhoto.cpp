/*
 * Paints the sample photo on demand: every pixel follows from its coordinates alone, so any block
 * can be locked in any order. All locks share one buffer, so the next LockRect overwrites the
 * pixels handed out before.
 */
#include "tools/markupview/SamplePhoto.h"

#include <cstring>

namespace markupview {

uint32_t SampleLayer::PixelAt(int32_t x, int32_t y) const {
  const int64_t dx = x - width_ / 2, dy = y - height_ / 2;
  const int64_t r = height_ / 4;
  if ((x % 250) < 3 || (y % 250) < 3) return 0xFFF0F0F0u;
  const int64_t d2 = dx * dx + dy * dy;
  // For a height of 4000, r is 1000 and the ring covers distances between 960 and 1000 from the
  // centre; comparing squares avoids a root.
  if (d2 < r * r && d2 > (r - 40) * (r - 40)) return 0xFFE04040u;
  const uint32_t red = static_cast<uint32_t>(40 + 180 * int64_t{x} / width_);
  const uint32_t green = static_cast<uint32_t>(60 + 120 * int64_t{y} / height_);
  const uint32_t blue = static_cast<uint32_t>(200 - 150 * int64_t{x} / width_);
  return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

int32_t SampleLayer::LockRect(PubQuillon::BitmapRegion* region) {
  const int32_t w = region->rect.Width(), h = region->rect.Height();
  // An empty region or one reaching outside the photo returns 1 and leaves the region's fields
  // unchanged.
  if (w <= 0 || h <= 0 || region->rect.left < 0 || region->rect.top < 0 || region->rect.right > width_ ||
      region->rect.bottom > height_)
    return 1;
  buffer_.resize(static_cast<size_t>(w) * h * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = PixelAt(region->rect.left + x, region->rect.top + y);
      std::memcpy(&buffer_[(static_cast<size_t>(y) * w + x) * 4], &p, 4);
    }
  region->pixels = buffer_.data();
  region->stride = w * 4;
  region->bitsPerPixel = 32;
  return 0;
}

}  // namespace markupview
