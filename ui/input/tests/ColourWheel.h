#pragma once
// A colour wheel drawn by a self-drawn element's owner: the tests' "Render" handler.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "ui/input/SelfDraw.h"

namespace uiwin {

inline constexpr int32_t kSide = 64;

// A hue wheel of kSide x kSide premultiplied BGRA pixels: hue by angle (red to the right, counter-clockwise
// on screen), saturation by the distance from the centre, transparent outside the circle.
inline std::vector<uint8_t> ColourWheel() {
  std::vector<uint8_t> px(static_cast<size_t>(kSide) * kSide * 4, 0);
  const double c = (kSide - 1) / 2.0;
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const double dx = x - c, dy = c - y, r = std::hypot(dx, dy) / c;
      if (r > 1) continue;
      double h = std::atan2(dy, dx) / (2 * std::numbers::pi);
      if (h < 0) h += 1;
      const double sector = h * 6;
      const int i = static_cast<int>(sector) % 6;
      const double f = sector - std::floor(sector);
      const double q = 1 - r * f, t = 1 - r * (1 - f), p = 1 - r;
      const double rgb[6][3] = {{1, t, p}, {q, 1, p}, {p, 1, t}, {p, q, 1}, {t, p, 1}, {1, p, q}};
      uint8_t* o = &px[(static_cast<size_t>(y) * kSide + x) * 4];
      o[0] = static_cast<uint8_t>(std::lround(rgb[i][2] * 255));
      o[1] = static_cast<uint8_t>(std::lround(rgb[i][1] * 255));
      o[2] = static_cast<uint8_t>(std::lround(rgb[i][0] * 255));
      o[3] = 255;
    }
  }
  return px;
}

// Draws the wheel with whichever drawing device the arguments carry, at the element's place.
inline void DrawColourWheel(PubQuillon::SelfDrawEventArgs* args) {
  plat::GraphicsDevice* device = args->GetGraphics() ? args->GetGraphics() : args->GetDirect3DDevice();
  const PubQuillon::Element::Paint* paint = args->GetPaint();
  if (!device || !paint) return;
  const std::vector<uint8_t> px = ColourWheel();
  auto surface = device->CreateSurfaceFromPixels(kSide, kSide, px.data(), kSide * 4);
  if (surface) device->DrawSurface(surface.get(), paint->matrix, paint->alpha);
}

}  // namespace uiwin
