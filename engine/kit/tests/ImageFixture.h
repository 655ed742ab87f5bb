#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/kit/Image.h"

// An ImageHeader over rows of its own.
struct TestImage {
  TestImage(int32_t w, int32_t h, uint32_t depth, int32_t channels = 1) {
    hdr = ImageHeader{IMAGE_TAG, w, h, depth, channels, ImageStep(depth, w, channels), nullptr};
    buf.assign(static_cast<size_t>(hdr.step) * static_cast<size_t>(h) / 8 + 1, 0);
    hdr.data = reinterpret_cast<uint8_t*>(buf.data());
  }
  template <typename T>
  T& at(int32_t r, int32_t c) {
    return reinterpret_cast<T*>(hdr.data + static_cast<int64_t>(hdr.step) * r)[c];
  }
  uint8_t& u8(int32_t r, int32_t c) { return at<uint8_t>(r, c); }
  float& f32(int32_t r, int32_t c) { return at<float>(r, c); }
  void Random(uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t r = 0; r < hdr.height; ++r)
      for (int32_t c = 0; c < hdr.step; ++c) at<uint8_t>(r, c) = static_cast<uint8_t>(rng());
  }
  bool SameRows(const TestImage& o) const {
    const int64_t row = static_cast<int64_t>((hdr.depth & ~DEPTH_SIGN) / 8) * hdr.width * hdr.channels;
    for (int32_t r = 0; r < hdr.height; ++r)
      if (std::memcmp(hdr.data + hdr.step * r, o.hdr.data + o.hdr.step * r, static_cast<size_t>(row)) != 0)
        return false;
    return true;
  }
  ImageHeader hdr;
  std::vector<uint64_t> buf;
};
