#pragma once
// Work over an image's rows split in two: the upper half on the calling thread, the lower on a
// second one. For row-by-row work whose rows do not depend on each other, so that the halves give
// the bytes of one pass; images under a megapixel stay on one thread (a thread costs more than the
// half of their rows).

#include <stdint.h>

#include <thread>

namespace MyApp {

// Calls work(first, end) for rows [0, height) of `width` pixels in one or two parts; true when
// every part returned true.
template <typename Work>
bool ForRowHalves(int32_t width, int32_t height, Work&& work) {
  constexpr int64_t kSmallestSplit = 1 << 20;
  const int32_t middle = height / 2;
  if (middle < 1 || int64_t{width} * height < kSmallestSplit) return work(0, height);
  bool lower = false;
  std::thread second([&] { lower = work(middle, height); });
  const bool upper = work(0, middle);
  second.join();
  return upper && lower;
}

}  // namespace MyApp
