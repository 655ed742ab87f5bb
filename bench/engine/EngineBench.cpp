// Times the engine's memory manager and image kernels against their peers in one run and prints the
// ratios (engine time / peer time; below 1 means the engine is faster).
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "engine/MemMgr.h"
#include "engine/detect/Integral.h"
#include "engine/kit/Image.h"

namespace {

// Median wall time of a few runs, in milliseconds.
double TimeMs(const std::function<void()>& fn, int runs = 9) {
  // The first call's time is thrown away, so page faults on fresh buffers and cold caches don't
  // enter the samples.
  fn();  // warm up
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  // With 9 runs this is t[4], the true median; an even count gives the upper of the two middle
  // values. runs must be at least 1, since an empty t has no element to return.
  return t[t.size() / 2];
}

void Report(const char* what, double ours, double peer, const char* peerName) {
  std::printf("%-44s engine %9.3f ms   %-16s %9.3f ms   ratio %.2f\n", what, ours, peerName, peer,
              ours / peer);
}

// The allocation pattern of a detection run: per window batch many small blocks (candidate
// records, sequence blocks, scratch rows), freed in bursts, mostly in reverse order, with a few
// blocks that live across batches.
struct Op {
  bool alloc;
  uint32_t size;
  // Index into the caller's pointer table. Each allocation gets a new slot and none is reused, so
  // the one free with the same slot finds its pointer. For a free, size is 0 and not read.
  int32_t slot;
};

// Builds the list once, outside the timing, so both allocators replay the same operations. Every
// allocation has one later free in the list, which lets it be replayed run after run without
// blocks piling up.
std::vector<Op> DetectionPattern(int32_t* slots) {
  // The fixed seed gives the same list in every run of the program.
  std::mt19937 rng(2024);
  std::vector<Op> ops;
  std::vector<int32_t> live, longLived;
  int32_t next = 0;
  for (int batch = 0; batch < 2000; ++batch) {
    const int n = 20 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      const uint32_t r = rng() % 100;
      // Of 100 draws, about 70 give 16 to 127 bytes, 25 give 128 to 1023 and 5 give 1024 to 8191.
      const uint32_t size = r < 70 ? 16 + rng() % 112 : r < 95 ? 128 + rng() % 896 : 1024 + rng() % 7168;
      ops.push_back({true, size, next});
      (rng() % 50 == 0 ? longLived : live).push_back(next++);
    }
    // Bursts: the newest blocks first, now and then one from the middle.
    while (!live.empty()) {
      size_t pick = live.size() - 1;
      if (rng() % 8 == 0) pick = rng() % live.size();
      ops.push_back({false, 0, live[pick]});
      // erase keeps the others in order of age, so the last element is still the newest on the
      // next turn.
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    if (longLived.size() > 40) {
      for (int32_t s : longLived) ops.push_back({false, 0, s});
      longLived.clear();
    }
  }
  // Up to 40 blocks can be left after the last batch; freeing them here keeps the list balanced.
  for (int32_t s : longLived) ops.push_back({false, 0, s});
  *slots = next;
  return ops;
}

void BenchMemory() {
  int32_t slots = 0;
  const std::vector<Op> ops = DetectionPattern(&slots);
  std::vector<void*> ptr(static_cast<size_t>(slots));
  const int32_t poolBytes = 64 << 20;
  std::vector<uint8_t> buffer(static_cast<size_t>(poolBytes));

  const double ours = TimeMs([&] {
    // Each run sets the manager up again over the same buffer, so the cost of creating it is part
    // of the engine's time.
    MemMgr* m = MemMgrCreate(buffer.data(), poolBytes);
    for (const Op& op : ops) {
      if (op.alloc)
        ptr[static_cast<size_t>(op.slot)] = MemAlloc(m, op.size);
      else
        MemFree(m, ptr[static_cast<size_t>(op.slot)]);
    }
  });
  const double peer = TimeMs([&] {
    for (const Op& op : ops) {
      if (op.alloc)
        ptr[static_cast<size_t>(op.slot)] = std::malloc(op.size);
      else
        std::free(ptr[static_cast<size_t>(op.slot)]);
    }
  });
  char what[96];
  std::snprintf(what, sizeof what, "memory: %zu allocations and frees", ops.size());
  Report(what, ours, peer, "glibc malloc");
}

void BenchImages() {
  const int32_t w = 3000, h = 2000;
  cv::Mat grey(h, w, CV_8UC1);
  cv::randu(grey, 0, 256);
  cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);  // photo-like, not pure noise

  ImageHeader src{IMAGE_TAG, w, h, DEPTH_8U, 1, static_cast<int32_t>(grey.step), grey.data};
  // Integrals have one more row and column than the image, here 3001x2001. The largest sum,
  // 6,000,000 pixels * 255 = 1,530,000,000, still fits a signed 32-bit cell.
  cv::Mat sum(h + 1, w + 1, CV_32SC1), sq(h + 1, w + 1, CV_32SC1);
  ImageHeader sumHdr{IMAGE_TAG, w + 1, h + 1, DEPTH_32S, 1, static_cast<int32_t>(sum.step), sum.data};
  ImageHeader sqHdr{IMAGE_TAG, w + 1, h + 1, DEPTH_32S, 1, static_cast<int32_t>(sq.step), sq.data};

  cv::Mat cvSum, cvSq;
  // C++ doesn't fix which of the two timings runs first; that is harmless because they only share
  // the source image and write to separate buffers.
  Report("integral 3000x2000 (sum)", TimeMs([&] { IntegralImage(&src, &sumHdr, nullptr); }),
         TimeMs([&] { cv::integral(grey, cvSum, CV_32S); }), "cv::integral");
  Report("integral 3000x2000 (sum + squares)", TimeMs([&] { IntegralImage(&src, &sumHdr, &sqHdr); }),
         TimeMs([&] { cv::integral(grey, cvSum, cvSq, CV_32S, CV_64F); }), "cv::integral");
  // The comparison gives a mask that is nonzero where cells differ. A mismatch only prints a
  // warning, and the run goes on.
  if (cv::countNonZero(cvSum != sum) != 0) std::printf("  warning: the sums differ from OpenCV's\n");

  // The 16-bit integral with the detector's working rows.
  std::vector<uint16_t> i16(static_cast<size_t>(h + 3) * static_cast<size_t>(w + 8));
  std::vector<uint32_t> q32(static_cast<size_t>(h + 3) * static_cast<size_t>(w + 8));
  // Pitches are in bytes: 3008 cells make 6016 for the 16-bit rows and 12032 for the 32-bit ones.
  const int32_t pitch16 = (w + 8) * 2, pitch32 = (w + 8) * 4;
  // Width in the low 32 bits, height in the high 32. h is widened before the shift, as shifting a
  // 32-bit value by 32 is undefined.
  const uint64_t size = static_cast<uint32_t>(w) | static_cast<uint64_t>(h) << 32;
  Report("integral 3000x2000, 16-bit (sum)", TimeMs([&] {
           IntegralImages16(grey.data, static_cast<int32_t>(grey.step), i16.data(), pitch16, nullptr, 0,
                            size);
         }),
         TimeMs([&] { cv::integral(grey, cvSum, CV_32S); }), "cv::integral");
  Report("integral 3000x2000, 16-bit (sum + squares)", TimeMs([&] {
           IntegralImages16(grey.data, static_cast<int32_t>(grey.step), i16.data(), pitch16, q32.data(),
                            pitch32, size);
         }),
         TimeMs([&] { cv::integral(grey, cvSum, cvSq, CV_32S, CV_64F); }), "cv::integral");

  IntegralImage(&src, &sumHdr, nullptr);
  // The area resize reads the integral with its width as the pitch: give it a contiguous one.
  cv::Mat flat = sum.clone();
  ImageHeader flatHdr{IMAGE_TAG, w + 1, h + 1, DEPTH_32S, 1, (w + 1) * 4, flat.data};
  // The scale factors are 2, 2.5 and roughly 4.7 and 9.4, so both whole and fractional pixel
  // coverage is timed.
  for (auto size2 : {std::pair{1500, 1000}, std::pair{1200, 800}, std::pair{640, 426}, std::pair{320, 213}}) {
    const int32_t dw = size2.first, dh = size2.second;
    cv::Mat dst(dh, dw, CV_8UC1), cvDst;
    ImageHeader dstHdr{IMAGE_TAG, dw, dh, DEPTH_8U, 1, static_cast<int32_t>(dst.step), dst.data};
    std::vector<int32_t> scratch(static_cast<size_t>(2 * (std::max(dw, dh) + 1)));
    // Relies on flat already holding the sums. The timing below rewrites it from the same source,
    // so it stays valid for the next size.
    const double resizeOnly =
        TimeMs([&] { AreaResize(scratch.data(), &src, &dstHdr, &flatHdr, w, h, dw, dh); });
    const double withIntegral = TimeMs([&] {
      IntegralImage(&src, &flatHdr, nullptr);
      AreaResize(scratch.data(), &src, &dstHdr, &flatHdr, w, h, dw, dh);
    });
    const double peer = TimeMs([&] { cv::resize(grey, cvDst, cv::Size(dw, dh), 0, 0, cv::INTER_AREA); });
    char what[96];
    std::snprintf(what, sizeof what, "area resize to %dx%d", dw, dh);
    Report(what, resizeOnly, peer, "cv::resize AREA");
    std::snprintf(what, sizeof what, "area resize to %dx%d incl. integral", dw, dh);
    Report(what, withIntegral, peer, "cv::resize AREA");
    cv::Mat diff;
    // dst holds the result of the last timed engine run. The difference is printed for the reader
    // and has no limit that fails the run.
    cv::absdiff(dst, cvDst, diff);
    double maxDiff = 0;
    cv::minMaxLoc(diff, nullptr, &maxDiff);
    std::printf("  largest difference from OpenCV: %.0f\n", maxDiff);
  }
}

}  // namespace

int main() {
  cv::setNumThreads(1);  // the engine kernels run on one thread
  std::printf("OpenCV %s on one thread\n", CV_VERSION);
  BenchMemory();
  BenchImages();
  return 0;
}
