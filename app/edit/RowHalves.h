#pragma once
// Work over an image's rows split in two: the upper half on the calling thread, the lower on a
// second one. For row-by-row work whose rows do not depend on each other, so that the halves give
// the bytes of one pass; small images stay on one thread.

#include <stdint.h>

#include <thread>

namespace MyApp {

// Calls work(first, end) for rows [0, height) in one or two parts; true when every part returned
// true.
template <typename Work>
bool ForRowHalves(int32_t height, Work&& work) {
  constexpr int32_t kSmallestHalf = 64;
  const int32_t middle = height / 2;
  if (middle < kSmallestHalf) return work(0, height);
  bool lower = false;
  std::thread second([&] { lower = work(middle, height); });
  const bool upper = work(0, middle);
  second.join();
  return upper && lower;
}

}  // namespace MyApp
