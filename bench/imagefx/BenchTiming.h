#pragma once
// Timing and comparison helpers of the effect benchmarks: the best of `runs` wall-clock times of a
// call, the largest difference between two pictures of the same shape, and one effect over a whole
// 24-bit BGR picture.

#include <algorithm>
#include <chrono>

#include <opencv2/core.hpp>

#include "imagefx/ImageEffect.h"

namespace effect_bench {

// Best of `runs`, in seconds.
template <typename F>
double BestTime(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

inline int LargestDifference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  double mx = 0;
  cv::minMaxLoc(d.reshape(1), nullptr, &mx);
  return int(mx);
}

// One effect over the whole 24-bit BGR image: create, apply, destroy (as a caller does).
inline int32_t RunBgrEffect(uint32_t id, const void* block, int32_t bytes, const cv::Mat& src, cv::Mat& dst) {
  const ImageEffectDesc desc{id, block, bytes};
  const ImageEffectDescList list{&desc, 1, 0};
  const ImageEffectGeometry g{0x16000777, src.cols, src.rows};
  ImageEffect* e = nullptr;
  int32_t status = ImageEffectCreate(&g, &g, &list, &e);
  if (status != 0) return status;
  const ImageEffectPlanes t{{dst.data, nullptr, nullptr}, {int32_t(dst.step), 0, 0}};
  const ImageEffectPlanes s{{src.data, nullptr, nullptr}, {int32_t(src.step), 0, 0}};
  ImageEffectRect r{0, 0, src.cols, src.rows};
  status = ImageEffectApply(e, &t, &s, &r);
  ImageEffectDestroy(e);
  return status;
}

}  // namespace effect_bench
