// Small fixtures of the skin library tests: images in any layout filled from a colour function, and a
// synthetic portrait (a skin-coloured face ellipse with darker eyes and mouth on a blue background).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/kit/tests/KitTestUtil.h"
#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMask.h"
#include "engine/skin/SkinTypes.h"

// An image allocated with KFS_ImageAlloc on the C heap, freed at the end of the scope.
struct OwnedImage {
  KFS_Image im{};
  OwnedImage(uint32_t layout, int32_t w, int32_t h) {
    if (KFS_ImageAlloc(nullptr, &im, layout, w, h) == 0) KFS_ImageResolvePlanes(&im);
  }
  // Fills every pixel with colour(x, y) (0x00YYUUVV); chroma shared by several pixels takes the value of
  // the last pixel written.
  void Fill(const std::function<int32_t(int32_t, int32_t)>& colour) {
    for (int32_t y = 0; y < im.height; ++y)
      for (int32_t x = 0; x < im.width; ++x) KFS_ImageSetPixel(&im, x, y, colour(x, y));
  }
  ~OwnedImage() {
    uint8_t* p = KFS_LayoutIsPlanar(im.format) ? im.pl.plane[0] : im.one.data;
    if (p) free(p);
  }
};

// Colours of the synthetic portrait, as 0x00YYUUVV.
enum : int32_t {
  kSkinYuv = (170 << 16) | (110 << 8) | 150,
  kBackYuv = (90 << 16) | (170 << 8) | 110,
  kDarkYuv = (40 << 16) | (128 << 8) | 128,
  kLipYuv = (110 << 16) | (115 << 8) | 175,
};

struct Portrait {
  int32_t width, height;
  KFS_Rect face;                   // detector-style face box
  std::vector<KVX_Point> outline;  // 95 points (only the ones the mask reads are placed)
};

// Face box centred at (cx, cy) with half sizes rx, ry; eye and mouth points placed in proportion.
inline Portrait MakePortrait(int32_t w, int32_t h, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
  Portrait p{w, h, {cx - rx, cy - ry, cx + rx, cy + ry}, std::vector<KVX_Point>(95, KVX_Point{0, 0})};
  auto& o = p.outline;
  auto at = [&](int32_t i, double fx, double fy) {
    o[i] = KVX_Point{cx + static_cast<int32_t>(fx * rx), cy + static_cast<int32_t>(fy * ry)};
  };
  at(3, -0.95, 0.0), at(15, 0.95, 0.0), at(9, 0.0, 0.95);
  at(19, -0.7, -0.45), at(24, -0.2, -0.45), at(29, 0.2, -0.45), at(34, 0.7, -0.45);
  at(39, -0.65, -0.25), at(42, -0.45, -0.33), at(45, -0.25, -0.25), at(48, -0.45, -0.17);
  at(51, 0.25, -0.25), at(54, 0.45, -0.33), at(57, 0.65, -0.25), at(60, 0.45, -0.17);
  at(67, -0.12, 0.2), at(70, 0.12, 0.2);
  at(75, -0.35, 0.5), at(78, 0.0, 0.42), at(81, 0.35, 0.5), at(84, 0.0, 0.6);
  return p;
}

// Colour of the portrait at (x, y): skin inside the face ellipse, dark eyes, lips, background outside.
inline int32_t PortraitColour(const Portrait& p, int32_t x, int32_t y) {
  const double cx = (p.face.left + p.face.right) / 2.0, cy = (p.face.top + p.face.bottom) / 2.0;
  const double rx = (p.face.right - p.face.left) / 2.0, ry = (p.face.bottom - p.face.top) / 2.0;
  const double nx = (x - cx) / rx, ny = (y - cy) / ry;
  if (nx * nx + ny * ny > 1.0) return kBackYuv;
  auto near = [&](double ex, double ey, double ax, double ay) {
    const double dx = (nx - ex) / ax, dy = (ny - ey) / ay;
    return dx * dx + dy * dy <= 1.0;
  };
  if (near(-0.45, -0.25, 0.2, 0.08) || near(0.45, -0.25, 0.2, 0.08)) return kDarkYuv;
  if (near(0.0, 0.5, 0.35, 0.1)) return kLipYuv;
  return kSkinYuv;
}
