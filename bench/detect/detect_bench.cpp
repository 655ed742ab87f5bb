// Times one face detection of a 3000 x 2000 photo with our detector (face scale 36, so the smallest
// face is 20 work pixels = 83 photo pixels) and with OpenCV's CascadeClassifier at the same minimum
// face size and scale step, and prints the ratio.
//
// Usage: detect_bench [photo.png|photo.jpg] (default: a generated 3000 x 2000 photo)
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <vector>

#include "engine/detect/Detector.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

cv::Mat MakePhoto() {
  cv::Mat bgr(2000, 3000, CV_8UC3);
  for (int r = 0; r < bgr.rows; ++r) {
    for (int c = 0; c < bgr.cols; ++c) {
      const double fx = c * 6.28 / bgr.cols, fy = r * 6.28 / bgr.rows;
      const double v = 128 + 50 * std::sin(3 * fx) * std::cos(2 * fy) + 30 * std::sin(11 * fx + 7 * fy);
      bgr.at<cv::Vec3b>(r, c) =
          cv::Vec3b(cv::saturate_cast<uint8_t>(v * 0.7), cv::saturate_cast<uint8_t>(v * 0.85),
                    cv::saturate_cast<uint8_t>(v));
    }
  }
  return bgr;
}

}  // namespace

int main(int argc, char** argv) {
  cv::Mat bgr = argc > 1 ? cv::imread(argv[1], cv::IMREAD_COLOR) : MakePhoto();
  if (bgr.empty()) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  bgr = bgr(cv::Rect(0, 0, bgr.cols & ~1, bgr.rows & ~1)).clone();
  cv::Mat i420;
  cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
  const int w = bgr.cols, h = bgr.rows;
  KVX_Image image{};
  image.format = KVX_FMT_I420;
  image.width = w;
  image.height = h;
  image.plane[0] = i420.data;
  image.plane[1] = i420.data + static_cast<size_t>(w) * h;
  image.plane[2] = image.plane[1] + static_cast<size_t>(w / 2) * (h / 2);
  image.pitch[0] = w;
  image.pitch[1] = image.pitch[2] = w / 2;

  std::vector<uint8_t> memory(64u << 20);
  MemMgr* mgr = MemMgrCreate(memory.data(), static_cast<int32_t>(memory.size()));
  QuorvelHandle* handle = nullptr;
  if (Quorvel_Init(mgr, &handle, 2, 36, 32) != 0) {
    fprintf(stderr, "detector set-up failed\n");
    return 1;
  }
  int32_t rects[32][4], rolls[32];
  QuorvelResult result{rects, 0, rolls};
  const auto t0 = std::chrono::steady_clock::now();
  const int32_t rc = Quorvel_Detect(mgr, handle, &image, 1, &result, nullptr, nullptr);
  const auto t1 = std::chrono::steady_clock::now();
  const int minFace = static_cast<int>(20.0 * std::max(w, h) / 720.0 + 0.5);
  Quorvel_Release(mgr, handle);

  cv::CascadeClassifier cascade;
  if (!cascade.load(DETECT_BENCH_CASCADE)) {
    fprintf(stderr, "cannot load %s\n", DETECT_BENCH_CASCADE);
    return 1;
  }
  cv::Mat gray;
  std::vector<cv::Rect> found;
  const auto t2 = std::chrono::steady_clock::now();
  cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
  cascade.detectMultiScale(gray, found, 1.2, 3, 0, cv::Size(minFace, minFace));
  const auto t3 = std::chrono::steady_clock::now();

  printf("photo %d x %d, smallest face %d px\n", w, h, minFace);
  printf("ours:   %8.1f ms, %d face(s) (result %d)\n", Ms(t1 - t0), result.count, rc);
  printf("opencv: %8.1f ms, %zu face(s)\n", Ms(t3 - t2), found.size());
  printf("ratio ours / opencv: %.3f\n", Ms(t1 - t0) / Ms(t3 - t2));
  return 0;
}
