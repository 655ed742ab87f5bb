// Fixtures of the warp tests: a synthetic face outline and a packed 4:2:2 test picture.
#pragma once

#include <stdint.h>

#include <cmath>
#include <vector>

#include "engine/warp/Warp.h"

// A 95-point outline of an upright face whose outer eye corners are eyeDistance apart, centred
// between them at (cx, eyeY): contour, brows, eyes, nose and lips where the outline layout puts them.
inline std::vector<int32_t> FaceOutline(int32_t cx, int32_t eyeY, int32_t eyeDistance) {
  std::vector<int32_t> p(2 * JUVENA_OUTLINE_POINTS, 0);
  auto set = [&](int32_t i, double x, double y) {
    p[2 * i] = static_cast<int32_t>(std::lround(x));
    p[2 * i + 1] = static_cast<int32_t>(std::lround(y));
  };
  const double d = eyeDistance;
  // Contour 0..18: half an ellipse from eye height down over the chin and back up.
  for (int32_t i = 0; i <= 18; ++i) {
    const double a = M_PI * i / 18.0;
    set(i, cx - 0.75 * d * std::cos(a), eyeY + 1.15 * d * std::sin(a));
  }
  // Brows 19..38.
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t base = side == 0 ? 19 : 29;
    const double outer = side == 0 ? cx - 0.6 * d : cx + 0.6 * d;
    const double inner = side == 0 ? cx - 0.12 * d : cx + 0.12 * d;
    for (int32_t k = 0; k < 10; ++k) {
      const double t = k <= 5 ? k / 5.0 : (10 - k) / 5.0;
      const double x = side == 0 ? outer + (inner - outer) * t : inner + (outer - inner) * t;
      set(base + k, x, eyeY - 0.3 * d - (k <= 5 ? 0.05 * d : 0.0));
    }
  }
  // Eyes 39..62: outer corner, upper lid, inner corner, lower lid (left); inner first on the right.
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t base = side == 0 ? 39 : 51;
    const double a = side == 0 ? cx - 0.5 * d : cx + 0.2 * d;  // first corner
    const double b = side == 0 ? cx - 0.2 * d : cx + 0.5 * d;  // second corner
    for (int32_t k = 0; k < 12; ++k) {
      const double t = k <= 6 ? k / 6.0 : (12 - k) / 6.0;
      const double lid = std::sin(M_PI * t) * 0.08 * d * (k <= 6 ? -1 : 1);
      set(base + k, a + (b - a) * t, eyeY + lid);
    }
  }
  // Nose 63..74.
  const double noseY = eyeY + 0.55 * d;
  for (int32_t k = 0; k < 3; ++k) set(63 + k, cx - 0.08 * d, eyeY + 0.15 * d * (k + 1));
  set(66, cx - 0.17 * d, noseY - 0.05 * d);
  set(67, cx - 0.12 * d, noseY);
  set(68, cx - 0.04 * d, noseY + 0.03 * d);
  set(69, cx + 0.04 * d, noseY + 0.03 * d);
  set(70, cx + 0.12 * d, noseY);
  set(71, cx + 0.17 * d, noseY - 0.05 * d);
  for (int32_t k = 0; k < 3; ++k) set(72 + k, cx + 0.08 * d, eyeY + 0.15 * d * (3 - k));
  // Lips 75..94: outer line from the left corner over the upper lip and back under the lower one.
  const double mouthY = eyeY + 0.85 * d, half = 0.3 * d;
  for (int32_t k = 0; k < 12; ++k) {
    const double t = k <= 6 ? k / 6.0 : (12 - k) / 6.0;
    const double lift = std::sin(M_PI * t) * 0.1 * d * (k <= 6 ? -1 : 1);
    set(75 + k, cx - half + 2 * half * t, mouthY + lift);
  }
  for (int32_t k = 0; k < 8; ++k) {
    const double t = k <= 4 ? k / 4.0 : (8 - k) / 4.0;
    const double lift = std::sin(M_PI * t) * 0.03 * d * (k <= 4 ? -1 : 1);
    set(87 + k, cx - 0.8 * half + 1.6 * half * t, mouthY + lift);
  }
  return p;
}

// A packed 4:2:2 picture (Y0 U Y1 V) with texture everywhere, so that any moved pixel shows.
struct Yuyv {
  int32_t width, height, pitch;
  std::vector<uint8_t> bytes;
  Yuyv(int32_t w, int32_t h, int32_t padding = 0) : width(w), height(h), pitch(2 * w + padding) {
    bytes.resize(static_cast<size_t>(pitch) * h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* px = &bytes[static_cast<size_t>(y) * pitch + 2 * x];
        px[0] = static_cast<uint8_t>(40 + ((x * 7 + y * 13) % 160) + ((x / 9 + y / 7) % 2) * 40);
        px[1] = static_cast<uint8_t>((x & 1) ? 110 + (y % 30) : 140 + (x % 20));
      }
  }
  JuvenaImage Image() { return {width, height, JUVENA_YUYV, pitch, bytes.data()}; }
  uint8_t Luma(int32_t x, int32_t y) const { return bytes[static_cast<size_t>(y) * pitch + 2 * x]; }
};
