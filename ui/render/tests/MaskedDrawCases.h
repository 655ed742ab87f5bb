#pragma once
// The alpha multiply of DrawSurfaceMasked as a table on exact pixels: colour x mask x factor on every
// premultiplied channel, one rounding, for the software device's tests and the GL ES device's display
// tests alike.

#include <cstdint>
#include <vector>

#include "platform/Graphics.h"

namespace masked {

struct Case {
  const char* what;
  uint32_t colour;    // premultiplied 0xAARRGGBB
  uint8_t maskAlpha;  // the mask pixel's alpha
  uint8_t factor;
  bool reverse;
  uint32_t expected;
};

inline constexpr Case kCases[] = {
    {"255 x 255 x 255 stays 255", 0xFFFFFFFF, 255, 255, false, 0xFFFFFFFF},
    {"a factor of 127 scales all four channels", 0xFFFFFFFF, 255, 127, false, 0x7F7F7F7F},
    {"a mask of 128 halves the colour channels too", 0xFF804020, 128, 255, false, 0x80402010},
    {"a translucent pixel: mask and factor together", 0x80402010, 128, 200, false, 0x32190D06},
    {"an empty mask hides", 0xFF408020, 0, 255, false, 0x00000000},
    {"reversed, a full mask hides", 0xFFFFFFFF, 255, 255, true, 0x00000000},
    {"reversed, an empty mask shows all", 0xFF102030, 0, 255, true, 0xFF102030},
    {"reversed, a mask of 64 keeps 191/255", 0xC0603000, 64, 255, true, 0x90482400},
};
inline constexpr int32_t kCaseCount = static_cast<int32_t>(sizeof(kCases) / sizeof(kCases[0]));

// Each case drawn as one pixel of a transparent kCaseCount x 1 target (so the result is the product
// itself); the target's pixels, empty when the device failed.
inline std::vector<uint32_t> DrawCases(plat::GraphicsDevice* g) {
  std::vector<uint32_t> colours, masks;
  for (const Case& c : kCases) {
    colours.push_back(c.colour);
    masks.push_back(uint32_t{c.maskAlpha} * 0x01010101u);  // premultiplied white of that alpha
  }
  const auto* cp = reinterpret_cast<const uint8_t*>(colours.data());
  const auto* mp = reinterpret_cast<const uint8_t*>(masks.data());
  auto colour = g->CreateSurfaceFromPixels(kCaseCount, 1, cp, kCaseCount * 4);
  auto mask = g->CreateSurfaceFromPixels(kCaseCount, 1, mp, kCaseCount * 4);
  auto target = g->CreateSurface(kCaseCount, 1);
  if (!colour || !mask || !target || !g->BeginDraw(target.get())) return {};
  for (int32_t i = 0; i < kCaseCount; ++i) {
    const plat::SourceArea cell{double(i), 0, double(i + 1), 1};
    g->DrawSurfaceMasked(colour.get(), cell, mask.get(), cell, kCases[i].reverse,
                         plat::Affine::Translation(i, 0), 1, 1, kCases[i].factor);
  }
  g->EndDraw();
  std::vector<uint32_t> out(kCaseCount);
  if (!g->ReadPixels(target.get(), {0, 0, kCaseCount, 1}, reinterpret_cast<uint8_t*>(out.data()),
                     kCaseCount * 4))
    out.clear();
  return out;
}

}  // namespace masked
