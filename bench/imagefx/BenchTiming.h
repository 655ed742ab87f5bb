#pragma once
// Timing and comparison helpers of the effect benchmarks: the best of `runs` wall-clock times of a
// call, and the largest difference between two pictures of the same shape.

#include <algorithm>
#include <chrono>

#include <opencv2/core.hpp>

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

}  // namespace effect_bench
