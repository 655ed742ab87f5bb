// Straight lines into 8-bit planes.
#include <cstdlib>
#include <utility>

#include "engine/makeup/MaskFilter.h"

namespace {

struct Plane {
  uint8_t* p;
  int32_t pitch, w, h;
  void Put(int32_t x, int32_t y, int32_t v) const {
    // The index is formed in 64 bits, so y * pitch cannot overflow int32 on a large plane.
    if (x >= 0 && y >= 0 && x < w && y < h) p[int64_t{y} * pitch + x] = static_cast<uint8_t>(v);
  }
};

// Pixels of the step line, each handed to put(x, y, steep).
template <typename Put>
void StepLine(KVX_Point a, KVX_Point b, Put put) {
  // Equal points draw nothing, which also keeps the divisors below from being 0.
  if (a.x == b.x && a.y == b.y) return;
  const int32_t dx = b.x - a.x, dy = b.y - a.y;
  // The longer axis advances one pixel at a time and the other follows in units of 1/32768; a tie
  // counts as steep. After the swaps dx and dy are stale in sign, so only their absolute values
  // may be used further down.
  if (std::abs(dx) <= std::abs(dy)) {
    if (dy < 0) std::swap(a, b);
    const int64_t step = (int64_t{b.x - a.x} * 32768) / (b.y - a.y);
    int64_t acc = int64_t{a.x} * 32768;
    for (int32_t y = a.y; y < b.y; ++y) {
      acc += step;
      put(static_cast<int32_t>(acc >> 15), y, true);
    }
  } else {
    if (dx < 0) std::swap(a, b);
    const int64_t step = (int64_t{b.y - a.y} * 32768) / (b.x - a.x);
    int64_t acc = int64_t{a.y} * 32768;
    for (int32_t x = a.x; x < b.x; ++x) {
      // The step is added before the pixel is put, so the start pixel is already one step along.
      // From (0, 0) to (4, 2) the step is 16384 and y runs 0, 1, 1, 2; the end pixel follows after
      // the loop.
      acc += step;
      put(x, static_cast<int32_t>(acc >> 15), false);
    }
  }
  put(b.x, b.y, std::abs(dx) <= std::abs(dy));
}

int32_t ScaleDown(int32_t c, int32_t s) {
  // Non-negative values round to nearest, halves up: 10 with s = 4 gives (10 + 2) / 4 = 3.
  return c >= 0 ? (c + s / 2) / s : (c - s / 2 - 1) / s;
}

int64_t RoundedStep(int32_t num, int32_t den) {
  const int64_t n = int64_t{num} * 32768;
  const int64_t r = n >= 0 ? den / 2 : -(den / 2 + 1);
  return (n + r) / den;
}

}  // namespace

void KFM_DrawStepLine(uint8_t* p, int32_t pitch, int32_t w, int32_t h, KVX_Point p0, KVX_Point p1,
                      int32_t value) {
  const Plane pl{p, pitch, w, h};
  StepLine(p0, p1, [&](int32_t x, int32_t y, bool) { pl.Put(x, y, value); });
}

void KFM_DrawMaskLine(uint8_t* p, int32_t pitch, int32_t w, int32_t h, KVX_Point p0, KVX_Point p1,
                      int32_t value, int32_t half) {
  const Plane pl{p, pitch, w, h};
  StepLine(p0, p1, [&](int32_t x, int32_t y, bool steep) {
    // A bar of 2 half + 1 pixels across the line's main direction.
    for (int32_t k = -half; k <= half; ++k) steep ? pl.Put(x + k, y, value) : pl.Put(x, y + k, value);
  });
}

void KFM_DrawScaledLine(uint8_t* p, int32_t pitch, int32_t w, int32_t h, KVX_Point p0, KVX_Point p1,
                        int32_t s, int32_t value) {
  if (s <= 0) return;
  const Plane pl{p, pitch, w, h};
  KVX_Point a{ScaleDown(p0.x, s), ScaleDown(p0.y, s)}, b{ScaleDown(p1.x, s), ScaleDown(p1.y, s)};
  // Distinct points can fall together once scaled down; they still mark one pixel, unlike in
  // StepLine.
  if (a.x == b.x && a.y == b.y) {
    pl.Put(a.x, a.y, value);
    return;
  }
  const int32_t dx = b.x - a.x, dy = b.y - a.y;
  if (std::abs(dx) <= std::abs(dy)) {
    if (dy < 0) std::swap(a, b);
    const int64_t step = RoundedStep(b.x - a.x, b.y - a.y);
    int64_t acc = int64_t{a.x} * 32768;
    for (int32_t y = a.y; y <= b.y; ++y, acc += step)
      pl.Put(static_cast<int32_t>((acc + 16384) >> 15), y, value);
  } else {
    if (dx < 0) std::swap(a, b);
    const int64_t step = RoundedStep(b.y - a.y, b.x - a.x);
    int64_t acc = int64_t{a.y} * 32768;
    // Here acc moves after the pixel is put, and 16384 (half a unit) rounds to nearest. From (0,
    // 0) to (4, 2) y runs 0, 1, 1, 2, 2, both ends included.
    for (int32_t x = a.x; x <= b.x; ++x, acc += step)
      pl.Put(x, static_cast<int32_t>((acc + 16384) >> 15), value);
  }
}

void KFM_DrawLineFn(uint8_t* p, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1, KFM_ValueFn fn,
                    int32_t value) {
  auto put = [&](int32_t x, int32_t y) {
    uint8_t& v = p[int64_t{y} * pitch + x];
    v = static_cast<uint8_t>(fn ? fn(v, value) : value);
  };
  if (std::abs(y1 - y0) >= std::abs(x1 - x0)) {
    // In this branch equal y means equal x too, so a single point draws nothing and the division
    // below never sees 0.
    if (y1 == y0) return;
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    // Each x comes straight from the line equation in 64 bits, so no error builds up. One pixel
    // per row also means fn is applied once to each pixel.
    for (int32_t y = y0; y <= y1; ++y)
      put(static_cast<int32_t>((int64_t{x0 - x1} * y + int64_t{y0} * x1 - int64_t{x0} * y1) / (y0 - y1)), y);
  } else {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    for (int32_t x = x0; x <= x1; ++x)
      put(x, static_cast<int32_t>((int64_t{y0 - y1} * x + int64_t{x0} * y1 - int64_t{y0} * x1) / (x0 - x1)));
  }
}
