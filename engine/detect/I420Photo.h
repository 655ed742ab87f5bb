#pragma once
// A photo in the detector's 4:2:0 input layout (KVX_FMT_I420), for the tools and tests that feed
// it pictures: from packed R, G, B bytes with BT.601 studio-range coefficients and each chroma
// sample averaged over its 2 x 2 pixels, or over planes the caller filled. Not part of the
// detector's own interface: the detector takes any KVX_Image.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/KarvexFace.h"

// Points an image record at three I420 planes of a w x h picture (chroma (w + 1) / 2 x (h + 1) / 2: an
// odd last column or row has a chroma sample of its own, as the engine takes the layout).
inline KVX_Image I420Image(uint8_t* y, uint8_t* u, uint8_t* v, int32_t w, int32_t h) {
  KVX_Image image{};
  image.format = KVX_FMT_I420;
  image.width = w;
  image.height = h;
  image.plane[0] = y;
  image.plane[1] = u;
  image.plane[2] = v;
  image.pitch[0] = w;
  image.pitch[1] = image.pitch[2] = (w + 1) / 2;
  return image;
}

struct I420Photo {
  std::vector<uint8_t> y, u, v;
  KVX_Image image{};

  // `rgb` holds width x height pixels of 3 bytes, rows without padding. An odd last column or
  // row is left out.
  I420Photo(const uint8_t* rgb, int32_t width, int32_t height) {
    const int32_t w = width & ~1, h = height & ~1;
    y.resize(static_cast<size_t>(w) * h);
    u.resize(static_cast<size_t>(w / 2) * (h / 2));
    v.resize(u.size());
    auto px = [&](int32_t r, int32_t c, int k) { return rgb[(static_cast<size_t>(r) * width + c) * 3 + k]; };
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t c = 0; c < w; ++c) {
        const int32_t R = px(r, c, 0), G = px(r, c, 1), B = px(r, c, 2);
        y[static_cast<size_t>(r) * w + c] =
            static_cast<uint8_t>(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
      }
    }
    for (int32_t r = 0; r < h / 2; ++r) {
      for (int32_t c = 0; c < w / 2; ++c) {
        int32_t R = 0, G = 0, B = 0;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            R += px(2 * r + dy, 2 * c + dx, 0);
            G += px(2 * r + dy, 2 * c + dx, 1);
            B += px(2 * r + dy, 2 * c + dx, 2);
          }
        }
        R /= 4;
        G /= 4;
        B /= 4;
        u[static_cast<size_t>(r) * (w / 2) + c] =
            static_cast<uint8_t>(((-38 * R - 74 * G + 112 * B + 128) >> 8) + 128);
        v[static_cast<size_t>(r) * (w / 2) + c] =
            static_cast<uint8_t>(((112 * R - 94 * G - 18 * B + 128) >> 8) + 128);
      }
    }
    image = I420Image(y.data(), u.data(), v.data(), w, h);
  }
  I420Photo(const I420Photo&) = delete;
  I420Photo& operator=(const I420Photo&) = delete;
};
