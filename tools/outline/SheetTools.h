// Helpers of the outline tools: a photo as the engine's packed 4:2:2 image, points between the photo
// and a face's key sheet, the sheet's turn for a detected roll, and the 16 key points of an outline.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "engine/outline/KeySheet.h"
#include "engine/outline/StartShape.h"
#include "tools/detect/Photo.h"

// YUYV of the whole photo (full-range BT.601), width made even.
inline std::vector<uint8_t> PhotoToYuyv(const RgbPhoto& p) {
  const int32_t W = p.width & ~1;
  std::vector<uint8_t> out(static_cast<size_t>(W) * 2 * p.height);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < W; x += 2) {
      int32_t u = 0, v = 0;
      for (int32_t k = 0; k < 2; ++k) {
        const uint8_t* c = &p.rgb[(static_cast<size_t>(y) * p.width + x + k) * 3];
        const double Y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
        out[(static_cast<size_t>(y) * W + x) * 2 + 2 * k] =
            static_cast<uint8_t>(std::clamp(Y + 0.5, 0.0, 255.0));
        u += static_cast<int32_t>(128 + (c[2] - Y) * 0.564);
        v += static_cast<int32_t>(128 + (c[0] - Y) * 0.713);
      }
      out[(static_cast<size_t>(y) * W + x) * 2 + 1] = static_cast<uint8_t>(std::clamp(u / 2, 0, 255));
      out[(static_cast<size_t>(y) * W + x) * 2 + 3] = static_cast<uint8_t>(std::clamp(v / 2, 0, 255));
    }
  return out;
}

// The engine's image record over a photo's packed 4:2:2 pixels (PhotoToYuyv), which must outlive it.
inline KVX_Image YuyvImageOf(const RgbPhoto& p, std::vector<uint8_t>& yuyv) {
  KVX_Image image{};
  image.format = KVX_FMT_YUYV;
  image.width = p.width & ~1;
  image.height = p.height;
  image.plane[0] = yuyv.data();
  image.pitch[0] = image.width * 2;
  return image;
}

// A source point into the turned sheet (the inverse of the crop record and of Lineth_UnrotatePoints).
inline void SourceToSheet(const int32_t src[2], const Lineth_CropRecord& c, const Lineth_RotationRecord& r,
                          int32_t out[2]) {
  const int32_t u = (src[0] - c.x) * c.sheetWidth / c.size, v = (src[1] - c.y) * c.sheetWidth / c.size;
  out[0] = (u - r.tx) * r.a - (v - r.ty) * r.b + r.tx;
  out[1] = (u - r.tx) * r.b + (v - r.ty) * r.a + r.ty;
}

// A point of the turned sheet back into the source, as the last stage maps the outline.
inline void SheetToSource(const int32_t in[2], const Lineth_CropRecord& c, const Lineth_RotationRecord& r,
                          int32_t out[2]) {
  const int32_t x = in[0] - r.tx, y = in[1] - r.ty;
  const int32_t u = x * r.a + y * r.b + r.tx, v = y * r.a - x * r.b + r.ty;
  out[0] = u * c.size / c.sheetWidth + c.x;
  out[1] = v * c.size / c.sheetWidth + c.y;
}

// Key points from an outline: the points the start shape copies, the lower-lip key a quarter of the
// upper-to-lower lip distance above point 84, and the nose between the nostrils.
inline void KeysFromOutline(const int32_t pts[95][2], Lineth_SheetKeys* keys) {
  keys->result = 0;
  for (int32_t k = 0; k < 15; ++k) {
    keys->point[k][0] = pts[kKeyOutlinePoint[k]][0];
    keys->point[k][1] = pts[kKeyOutlinePoint[k]][1];
  }
  keys->point[11][1] = pts[84][1] - (pts[84][1] - pts[78][1]) / 4;
  keys->point[15][0] = (pts[67][0] + pts[70][0]) / 2;
  keys->point[15][1] = (pts[67][1] + pts[70][1]) / 2;
}

// The sheet's quarter turn for a face rolled by `degrees`.
inline int32_t RotationCode(int32_t degrees) {
  const int32_t q = ((degrees % 360 + 360 + 45) / 90) % 4;
  return q == 0 ? LINETH_TURN_NONE : q == 1 ? LINETH_TURN_90 : q == 2 ? LINETH_TURN_180 : LINETH_TURN_270;
}
