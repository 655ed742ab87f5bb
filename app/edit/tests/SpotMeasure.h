#pragma once
// How a filled spot sits in its surroundings, measured on a 24-bit picture (blue, green, red bytes,
// rows of `rowBytes` from the top): the spot tool's tests and tools/spotgrid judge fills by these.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace MyApp::spotmeasure {

inline double Luma(const uint8_t* p) {
  return 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
}

// Of the pixels of a ring (radii above `from` up to `to`) around (cx, cy): the mean redness (red less
// green), the mean luma and its spread, and its roughness (the mean luma step to the right and
// lower neighbours in the ring): a fill's texture, whatever its slope or relief.
struct Look {
  double redness = 0, brightness = 0, spread = 0, roughness = 0;
};
inline Look RingLook(const uint8_t* pixels, int64_t rowBytes, int32_t width, int32_t height, int32_t cx,
                     int32_t cy, double from, double to) {
  double red = 0, bright = 0, squares = 0, steps = 0;
  int32_t count = 0, stepCount = 0;
  const int32_t reach = static_cast<int32_t>(to);
  auto inRing = [&](int32_t x, int32_t y) {
    const double d = std::hypot(x - cx, y - cy);
    return x < width && y < height && d > from && d <= to;
  };
  for (int32_t y = std::max(0, cy - reach); y <= std::min(height - 1, cy + reach); ++y)
    for (int32_t x = std::max(0, cx - reach); x <= std::min(width - 1, cx + reach); ++x) {
      if (!inRing(x, y)) continue;
      const uint8_t* p = pixels + rowBytes * y + 3 * static_cast<int64_t>(x);
      const double b = Luma(p);
      red += p[2] - p[1], bright += b, squares += b * b;
      ++count;
      if (inRing(x + 1, y)) steps += std::abs(Luma(p + 3) - b), ++stepCount;
      if (inRing(x, y + 1)) steps += std::abs(Luma(p + rowBytes) - b), ++stepCount;
    }
  Look l;
  if (!count) return l;
  l.redness = red / count;
  l.brightness = bright / count;
  l.spread = std::sqrt(std::max(0.0, squares / count - l.brightness * l.brightness));
  l.roughness = steps / std::max(1, stepCount);
  return l;
}

// The mean luma of the filled disc of radius r - 1 less that of the smooth surface the surroundings
// span over the spot (the membrane over the fill's area, the square of side 2r + 1 cut by the disc of
// radius r + 1, resting on the pixels around it). A fill paler than what the skin around it gives is
// positive, a darker one negative; a ring's own slope (a beard on one side, bare skin on the other)
// counts for nothing. The spot with its ring lies inside the picture.
inline double MembraneShift(const uint8_t* pixels, int64_t rowBytes, int32_t cx, int32_t cy, int32_t r) {
  const int32_t side = 2 * r + 3, reach2 = (r + 1) * (r + 1);
  auto inFill = [&](int32_t i, int32_t j) {
    const int32_t dx = j - r - 1, dy = i - r - 1;
    return std::abs(dx) <= r && std::abs(dy) <= r && dx * dx + dy * dy <= reach2;
  };
  std::vector<double> luma(static_cast<size_t>(side) * static_cast<size_t>(side)), membrane;
  double ring = 0;
  int32_t ringCount = 0;
  for (int32_t i = 0; i < side; ++i)
    for (int32_t j = 0; j < side; ++j) {
      const double v = Luma(pixels + rowBytes * (cy - r - 1 + i) + 3 * static_cast<int64_t>(cx - r - 1 + j));
      luma[static_cast<size_t>(i * side + j)] = v;
      if (!inFill(i, j)) ring += v, ++ringCount;
    }
  membrane = luma;
  for (int32_t i = 0; i < side; ++i)
    for (int32_t j = 0; j < side; ++j)
      if (inFill(i, j)) membrane[static_cast<size_t>(i * side + j)] = ring / ringCount;
  for (int32_t sweep = 0; sweep < 40 * side; ++sweep)
    for (int32_t i = 1; i + 1 < side; ++i)
      for (int32_t j = 1; j + 1 < side; ++j)
        if (inFill(i, j))
          membrane[static_cast<size_t>(i * side + j)] = (membrane[static_cast<size_t>((i - 1) * side + j)] +
                                                         membrane[static_cast<size_t>((i + 1) * side + j)] +
                                                         membrane[static_cast<size_t>(i * side + j - 1)] +
                                                         membrane[static_cast<size_t>(i * side + j + 1)]) /
                                                        4;
  double shift = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < side; ++i)
    for (int32_t j = 0; j < side; ++j) {
      const int32_t dx = j - r - 1, dy = i - r - 1;
      if (dx * dx + dy * dy > (r - 1) * (r - 1)) continue;
      shift += luma[static_cast<size_t>(i * side + j)] - membrane[static_cast<size_t>(i * side + j)];
      ++count;
    }
  return shift / std::max(1, count);
}

}  // namespace MyApp::spotmeasure
