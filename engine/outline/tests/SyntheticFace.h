// A drawn test face (background, lighter face oval, dark eyes, nose shadow and mouth line) in the
// locator's input formats.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/outline/LocatorTypes.h"

struct SyntheticFace {
  // Gray picture of w x h with the face box {left, top, right, bottom}.
  SyntheticFace(int32_t w, int32_t h, int32_t left, int32_t top, int32_t right, int32_t bottom)
      : width(w), height(h), gray(static_cast<size_t>(w) * h, 40), box{left, top, right, bottom} {
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0 + 0.1 * (bottom - top);
    const double rx = (right - left) / 2.0, ry = (bottom - top) * 0.6;
    const double fw = right - left, fh = bottom - top;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        int32_t v = 40 + ((x * 7 + y * 3) % 5);
        const double ex = (x - cx) / rx, ey = (y - cy) / ry;
        if (ex * ex + ey * ey <= 1) v = 185 + ((x + y) % 7);
        auto blob = [&](double bx, double by, double sx, double sy, int32_t val) {
          const double dx = (x - bx) / sx, dy = (y - by) / sy;
          if (dx * dx + dy * dy <= 1) v = val;
        };
        blob(left + 0.3 * fw, top + 0.35 * fh, 0.08 * fw, 0.035 * fh, 30);  // eyes
        blob(left + 0.7 * fw, top + 0.35 * fh, 0.08 * fw, 0.035 * fh, 30);
        blob(left + 0.5 * fw, top + 0.62 * fh, 0.05 * fw, 0.03 * fh, 110);    // nose shadow
        blob(left + 0.5 * fw, top + 0.8 * fh, 0.17 * fw, 0.02 * fh + 1, 45);  // mouth
        gray[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
      }
  }

  // Pixels of the picture in a locator format (row pitch returned), gray as the luma.
  std::vector<uint8_t> As(uint32_t format, int32_t* pitch) const {
    const int32_t bits = LocatorFormatBits(format);
    *pitch = format == LOC_FMT_TILED ? width : (width * bits / 8 + 3) & ~3;
    std::vector<uint8_t> out(format == LOC_FMT_TILED
                                 ? size_t{LOC_TILE_BYTES} * ((width + 15) / 16) * ((height + 15) / 16)
                                 : static_cast<size_t>(*pitch) * height,
                             0);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t g = gray[static_cast<size_t>(y) * width + x];
        uint8_t* row = out.data() + static_cast<size_t>(y) * *pitch;
        if (format == LOC_FMT_TILED) {
          const size_t block = static_cast<size_t>((x >> 4) + (width >> 4) * (y >> 4));
          out[block * LOC_TILE_BYTES + static_cast<size_t>((y & 15) * 16 + (x & 15))] = g;
        } else if (LocatorFormatIsPacked(format)) {
          const bool odd = LocatorFormatLumaFirst(format);
          row[2 * x + (odd ? 1 : 0)] = g;
          row[2 * x + (odd ? 0 : 1)] = 128;
        } else if (LocatorFormatIs24(format)) {
          row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g;
        } else if (LocatorFormatIs565(format)) {
          const uint32_t p = ((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3);
          row[2 * x] = static_cast<uint8_t>(p & 0xFF);
          row[2 * x + 1] = static_cast<uint8_t>(p >> 8);
        } else {
          row[x] = g;
        }
      }
    return out;
  }

  int32_t width, height;
  std::vector<uint8_t> gray;
  int32_t box[4];
};
