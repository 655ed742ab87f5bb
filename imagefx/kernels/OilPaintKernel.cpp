// Oil paint: every pixel takes the colour of a pixel of its n x n window that belongs to the most
// frequent of 32 brightness classes, tracked by a class histogram that slides along the row.

#include <algorithm>

#include "codec/CodecMemory.h"
#include "imagefx/kernels/KernelDispatch.h"

namespace {

// Image row j by reflection at the top and bottom edges (kept inside the image for tiny heights).
inline int32_t Reflect(int32_t j, int32_t h) {
  if (j < 0) j = -j;
  if (j > h - 1) j = 2 * h - j - 2;
  return std::clamp(j, 0, h - 1);
}

inline uint8_t ClassOf(const uint8_t* p) {
  return static_cast<uint8_t>(((3735 * p[0] + 19235 * p[1] + 9798 * p[2]) >> 15) >> 3);
}

}  // namespace

int32_t OilPaint24(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                   const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->formatClass != EffectClassPackedRgb || (o->format != 0x16000777 && o->format != 0x16001777))
    return ImageEffectUnsupported;
  if (r->left >= r->right || r->top >= r->bottom) return ImageEffectOk;
  const int32_t n = o->params[0], e = n >> 1, w = o->sourceWidth, h = o->sourceHeight;
  // Second block: n colour-row pointers, 32 class counts, n rows of W classes (a ring: matrix row k
  // of the current pixel row is ring row (first + k) mod n).
  auto* block = static_cast<uint8_t*>(o->secondBlock);
  auto* colour = reinterpret_cast<const uint8_t**>(block);
  auto* count = reinterpret_cast<int32_t*>(block + 8 * n);
  uint8_t* matrix = block + 8 * n + 128;
  const int32_t c0 = std::max(0, r->left - e), c1 = std::min(w - 1, r->right - e + n - 2);
  auto fillRow = [&](int32_t ring, int32_t sourceRow) {
    const uint8_t* in = source->plane[0][sourceRow];
    uint8_t* classes = matrix + ring * w;
    for (int32_t c = c0; c <= c1; ++c) classes[c] = ClassOf(in + 3 * c);
  };
  int32_t first = 0;
  for (int32_t y = r->top; y < r->bottom; ++y) {
    std::fill(count, count + 32, 0);
    for (int32_t k = 0; k < n; ++k) colour[k] = source->plane[0][Reflect(y - e + k, h)];
    if (y == r->top) {
      for (int32_t k = 0; k < n; ++k) fillRow(k, y - e + k);
      first = 0;
    } else {
      fillRow(first, y - e + n - 1);  // the row that leaves becomes the one that enters
      first = first + 1 == n ? 0 : first + 1;
    }
    auto classes = [&](int32_t m) { return matrix + ((first + m) % n) * w; };
    int32_t best = 0, mode = 0;
    const uint8_t* chosen = colour[0];
    for (int32_t m = 0; m < n; ++m) {
      const uint8_t* row = classes(m);
      for (int32_t c = r->left - e; c < r->left - e + n; ++c) {
        const int32_t cc = std::clamp(c, 0, w - 1), k = row[cc];
        if (++count[k] >= best) {
          best = count[k];
          mode = k;
          chosen = colour[m] + 3 * cc;
        }
      }
    }
    uint8_t* out = target->plane[0][y];
    auto write = [&](int32_t x) {
      out[3 * x] = chosen[0];
      out[3 * x + 1] = chosen[1];
      out[3 * x + 2] = chosen[2];
    };
    write(r->left);
    for (int32_t x = r->left + 1; x < r->right; ++x) {
      const int32_t cOut = std::clamp(x - e - 1, 0, w - 1), cIn = std::clamp(x - e - 1 + n, 0, w - 1);
      for (int32_t m = 0; m < n; ++m) {
        const uint8_t* row = classes(m);
        const int32_t kOut = row[cOut];
        --count[kOut];
        if (kOut == mode) --best;
        const int32_t kIn = row[cIn];
        if (++count[kIn] >= best) {
          best = count[kIn];
          mode = kIn;
          chosen = colour[m] + 3 * cIn;
        }
      }
      write(x);
    }
  }
  return ImageEffectOk;
}
