// Times each face-shape warp on one face (outer eye corners 600 pixels apart) of a 6000 x 4000 and of
// a 1800 x 1200 packed 4:2:2 photo, and OpenCV's bilinear remap of the face's radial region as a peer
// doing comparable per-pixel work. Prints medians in milliseconds; the two photo sizes should take the
// same time.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/warp/Warp.h"
#include "engine/warp/WarpInternal.h"
#include "engine/warp/tests/WarpTestUtil.h"

namespace {

double TimeMs(const std::function<void()>& fn, int runs = 7) {
  fn();
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

struct Photo {
  Yuyv pixels;
  std::vector<int32_t> outline;
  Photo(int32_t w, int32_t h) : pixels(w, h), outline(FaceOutline(w / 2, h / 2 - 200, 600)) {}
};

// One warp of one face in place; returns the radial or first node region.
JuvenaRect RunWarp(Photo& photo, int32_t type, int32_t level) {
  JuvenaWarp* warp = nullptr;
  Juvena_Create(nullptr, type, &warp);
  Juvena_SetLevel(warp, level);
  const int32_t rect[1][4] = {{0, 0, 0, 0}};
  const JuvenaFaces faces{rect, 1, photo.outline.data(), JUVENA_OUTLINE_POINTS};
  JuvenaImage image = photo.pixels.Image();
  Juvena_Process(warp, &image, &faces, nullptr);
  const JuvenaRect region = warp->regionCount > 0 ? warp->regions[0] : JuvenaRect{0, 0, 0, 0};
  Juvena_Destroy(warp);
  return region;
}

}  // namespace

int main() {
  cv::setNumThreads(1);
  Photo big(6000, 4000), small(1800, 1200);
  const struct {
    const char* name;
    int32_t type, level;
  } warps[] = {{"slender face (level 60)", JUVENA_SLENDER_FACE, 60},
               {"eye enlargement", JUVENA_EYE_ENLARGE, 100},
               {"smile", JUVENA_SMILE, 100},
               {"cheek lift", JUVENA_CHEEK_LIFT, 100},
               {"nose narrowing", JUVENA_NOSE_NARROW, 100},
               {"nose highlight", JUVENA_NOSE_HIGHLIGHT, 100}};
  std::printf("%-26s %12s %12s\n", "warp, one face", "24 MP (ms)", "2 MP (ms)");
  for (const auto& w : warps) {
    const double tBig = TimeMs([&] { RunWarp(big, w.type, w.level); });
    const double tSmall = TimeMs([&] { RunWarp(small, w.type, w.level); });
    std::printf("%-26s %12.2f %12.2f\n", w.name, tBig, tSmall);
  }
  // The peer: a bilinear remap of the slender face's region (two bytes a pixel, as one 2-channel
  // 8-bit image), with a map that narrows the content towards the centre line.
  const JuvenaRect r = RunWarp(big, JUVENA_SLENDER_FACE, 60);
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  cv::Mat region(h, w, CV_8UC2,
                 big.pixels.bytes.data() + static_cast<size_t>(r.top) * big.pixels.pitch + 2 * r.left,
                 big.pixels.pitch);
  cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F), out;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const float nx = 2.0f * x / w - 1.0f, ny = 2.0f * y / h - 1.0f;
      const float k = std::max(0.0f, 1.0f - nx * nx - ny * ny) * 0.2f;
      mapX.at<float>(y, x) = (nx * (1.0f + k) + 1.0f) * w / 2.0f;
      mapY.at<float>(y, x) = static_cast<float>(y);
    }
  const double tPeer = TimeMs([&] { cv::remap(region, out, mapX, mapY, cv::INTER_LINEAR); });
  const double tOurs = TimeMs([&] { RunWarp(big, JUVENA_SLENDER_FACE, 60); });
  std::printf("\nslender-face region %d x %d: ours %.2f ms, OpenCV remap (one thread) %.2f ms, ratio %.2f\n",
              w, h, tOurs, tPeer, tOurs / tPeer);
  return 0;
}
