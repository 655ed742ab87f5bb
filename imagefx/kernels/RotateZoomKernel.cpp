// Rotation of semi-planar 4:2:0 images about the centre, enlarged to cover the frame: luma nearest or
// bilinear, chroma pairs nearest.
//
// Edges: source positions outside the image, and the bilinear neighbours to the right and below,
// are read from the nearest column and row of the image (rows as the band's margin rows replicate
// them, columns as the pixel fetch clamps them), so the result equals the formula wherever the
// neighbour's weight is 0 and nothing outside the image is read.
//
// Chroma: every pixel of a pair writes the pair, and the last one in band order decides. The kernel
// writes each pair once, from that last pixel: the last band row of the pair's chroma row and the
// pair's last column inside the rectangle.

#include <algorithm>

#include "imagefx/kernels/KernelDispatch.h"

namespace {

constexpr int32_t kStrip = 256;

// (a * (65536 - f) + b * f) >> 16 == a + (((b - a) * f) >> 16): a * 65536 leaves the shift whole.
inline uint8_t Bilinear(const uint8_t* row, const uint8_t* below, int32_t q0, int32_t q1, int32_t fx,
                        int32_t fy) {
  const int32_t left = row[q0] + (((below[q0] - row[q0]) * fy) >> 16);
  const int32_t right = row[q1] + (((below[q1] - row[q1]) * fy) >> 16);
  return static_cast<uint8_t>(left + (((right - left) * fx) >> 16));
}

}  // namespace

int32_t RotateZoomKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                         const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const int32_t w = o->sourceWidth, h = o->sourceHeight;
  const int32_t m = std::max(w, h);
  const int32_t half = m / 2, cx = w >> 1, cy = h >> 1;
  // Entries for column offsets x - cx, indexed by x.
  const auto* sineAt = reinterpret_cast<const int32_t*>(o->table.data) + half - cx;
  const int32_t* cosineAt = sineAt + m;
  const auto* sineRow = reinterpret_cast<const int32_t*>(o->table.data) + half - cy;
  const int32_t* cosineRow = sineRow + m;
  const bool bilinear = o->params[1] != 0;
  uint8_t* const* luma = source->plane[0];
  // Strips of columns, so that the source rows a strip reads stay in the cache from row to row.
  for (int32_t x0 = rect->left; x0 < rect->right; x0 += kStrip) {
    const int32_t x1 = std::min(x0 + kStrip, rect->right);
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
      const int32_t sy = sineRow[y], cyTerm = cosineRow[y];
      uint8_t* out = target->plane[0][y];
      if (!bilinear) {
        for (int32_t x = x0; x < x1; ++x) {
          const int32_t u = cosineAt[x] - sy, v = sineAt[x] + cyTerm;
          const int32_t qx = std::clamp(cx + (u >> 16), 0, w - 1), qy = std::clamp(cy + (v >> 16), 0, h - 1);
          out[x] = luma[qy][qx];
        }
      } else {
        for (int32_t x = x0; x < x1; ++x) {
          const int32_t u = cosineAt[x] - sy, v = sineAt[x] + cyTerm;
          const int32_t qx = cx + (u >> 16), qy = cy + (v >> 16);
          const int32_t fx = u & 0xFFFF, fy = v & 0xFFFF;
          if (static_cast<uint32_t>(qx) < static_cast<uint32_t>(w - 1) &&
              static_cast<uint32_t>(qy) < static_cast<uint32_t>(h - 1)) {
            out[x] = Bilinear(luma[qy], luma[qy + 1], qx, qx + 1, fx, fy);
          } else {
            const int32_t q0 = std::clamp(qx, 0, w - 1), q1 = std::clamp(qx + 1, 0, w - 1);
            const int32_t r0 = std::clamp(qy, 0, h - 1), r1 = std::clamp(qy + 1, 0, h - 1);
            out[x] = Bilinear(luma[r0], luma[r1], q0, q1, fx, fy);
          }
        }
      }
      // Chroma of this row's pairs, when no later row of the band shares the chroma row.
      if ((y & 1) == 0 && y + 1 < rect->bottom) continue;
      uint8_t* target1 = target->plane[1][y >> 1];
      uint8_t* target2 = target->plane[2][y >> 1];
      for (int32_t x = x0; x < x1; ++x) {
        if ((x & 1) == 0 && x + 1 < rect->right) continue;
        const int32_t u = cosineAt[x] - sy, v = sineAt[x] + cyTerm;
        const int32_t qx = std::clamp(cx + (u >> 16), 0, w - 1), qy = std::clamp(cy + (v >> 16), 0, h - 1);
        target1[x & ~1] = source->plane[1][qy >> 1][qx & ~1];
        target2[x & ~1] = source->plane[2][qy >> 1][qx & ~1];
      }
    }
  }
  return ImageEffectOk;
}
