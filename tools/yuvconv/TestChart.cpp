/*
 * Paints the chart with integer arithmetic alone, so a given size yields the same bytes on each
 * run: bars in the top quarter, a ramp below them and a disc blended over the ramp.
 */
#include "tools/yuvconv/TestChart.h"

namespace yuvconv {

RgbImage MakeTestChart(int32_t w, int32_t h) {
  static const uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                      {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  RgbImage img;
  img.width = w;
  img.height = h;
  img.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  // A radius of at least 1 keeps the division by r * r defined for tiny images; 48x32 gives centre
  // (24, 20) and radius 8.
  const int64_t cx = w / 2, cy = h * 5 / 8, r = std::max<int64_t>(std::min(w, h) / 4, 1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.rgb[(static_cast<size_t>(y) * w + x) * 3];
      if (y < h / 4) {
        const uint8_t* bar = kBars[static_cast<int64_t>(x) * 8 / w];
        p[0] = bar[0];
        p[1] = bar[1];
        p[2] = bar[2];
      } else {
        const uint8_t grey = static_cast<uint8_t>(static_cast<int64_t>(x) * 255 / std::max(w - 1, 1));
        p[0] = p[1] = p[2] = grey;
        const int64_t dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
        if (d2 < r * r) {
          // With r = 8, d2 = 32 gives t = 128, half skin and half ramp.
          const int64_t t = 256 - d2 * 256 / (r * r);  // soft edge
          const uint8_t skin[3] = {224, 172, 138};
          for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((skin[c] * t + p[c] * (256 - t)) / 256);
        }
      }
    }
  return img;
}

}  // namespace yuvconv
