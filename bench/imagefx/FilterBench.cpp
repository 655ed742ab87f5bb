// Box blur (n 5 and 101), sharpen, greyscale, oil paint and pencil sketch of a 24 MP photo (the
// sample portrait enlarged to 6000 x 4000, 24-bit BGR) through the image effect engine against
// OpenCV in the same run, one thread, targets allocated beforehand, best of three runs: cv::blur
// (BORDER_REPLICATE), cv::filter2D with the equivalent 3 x 3 unsharp kernel, cv::cvtColor to one
// grey plane, cv::xphoto::oilPainting (32 intensity classes), cv::cvtColor + cv::blur + cv::divide
// for the sketch. Prints MPix/s of both, the ratio (ours / peer speed; above 1 means faster) and the
// largest difference.

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/xphoto.hpp>

#include "imagefx/EffectIds.h"
#include "imagefx/ImageEffect.h"

namespace {

constexpr int kW = 6000, kH = 4000, kRuns = 3;

template <typename F>
double Time(F&& f) {
  double best = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// One effect over the whole image: create, apply, destroy (as a caller does).
int32_t RunOurs(uint32_t id, const int32_t* params, int32_t bytes, const cv::Mat& src, cv::Mat& dst) {
  const ImageEffectDesc desc{id, params, bytes};
  const ImageEffectDescList list{&desc, 1, 0};
  const ImageEffectGeometry g{0x16000777, kW, kH};
  ImageEffect* e = nullptr;
  int32_t status = ImageEffectCreate(&g, &g, &list, &e);
  if (status != 0) return status;
  const ImageEffectPlanes t{{dst.data, nullptr, nullptr}, {kW * 3, 0, 0}};
  const ImageEffectPlanes s{{src.data, nullptr, nullptr}, {kW * 3, 0, 0}};
  ImageEffectRect r{0, 0, kW, kH};
  status = ImageEffectApply(e, &t, &s, &r);
  ImageEffectDestroy(e);
  return status;
}

int MaxDiff(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  double mx = 0;
  cv::minMaxLoc(d.reshape(1), nullptr, &mx);
  return int(mx);
}

void Report(const char* what, const char* peerName, double ours, double peer, int diff) {
  const double mpix = double(kW) * kH / 1e6;
  std::printf("%-16s ours %7.1f MPix/s  %-9s %7.1f MPix/s  ratio %.2f  largest difference %d\n", what,
              mpix / ours, peerName, mpix / peer, peer / ours, diff);
}

}  // namespace

int main() {
  cv::setNumThreads(1);
  cv::Mat photo = cv::imread(LUMETRIX_SAMPLES "/grace_hopper.jpg", cv::IMREAD_COLOR);
  if (photo.empty()) return std::fprintf(stderr, "cannot read the sample photo\n"), 1;
  cv::Mat bgr;
  cv::resize(photo, bgr, cv::Size(kW, kH), 0, 0, cv::INTER_LINEAR);
  cv::Mat ours(kH, kW, CV_8UC3), peer(kH, kW, CV_8UC3);
  int32_t status = 0;

  for (int n : {5, 101}) {
    const int32_t radius = (n - 1) / 2;
    const double o = Time([&] { status = RunOurs(EffectBoxBlur, &radius, 4, bgr, ours); });
    if (status != 0) return std::fprintf(stderr, "box blur failed: %d\n", status), 1;
    const double p =
        Time([&] { cv::blur(bgr, peer, cv::Size(n, n), cv::Point(-1, -1), cv::BORDER_REPLICATE); });
    char what[32];
    std::snprintf(what, sizeof what, "box blur n %d", n);
    Report(what, "cv::blur", o, p, MaxDiff(ours, peer));
  }

  {
    // Strength 50: K = 3.5, out = K b + (1 - K) mean.
    const int32_t strength = 50;
    const double k = strength / 20.0 + 1;
    cv::Mat kernel(3, 3, CV_32F, cv::Scalar(float((1 - k) / 9)));
    kernel.at<float>(1, 1) = float(k + (1 - k) / 9);
    const double o = Time([&] { status = RunOurs(EffectSharpen, &strength, 4, bgr, ours); });
    if (status != 0) return std::fprintf(stderr, "sharpen failed: %d\n", status), 1;
    const double p =
        Time([&] { cv::filter2D(bgr, peer, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); });
    // The edge columns differ by rule (ours doubles the edge column, as does the replicated border).
    Report("sharpen 50", "filter2D", o, p, MaxDiff(ours, peer));
  }

  {
    cv::Mat grey(kH, kW, CV_8UC1), oursGrey;
    const double o = Time([&] { status = RunOurs(EffectGreyscale, nullptr, 0, bgr, ours); });
    if (status != 0) return std::fprintf(stderr, "greyscale failed: %d\n", status), 1;
    const double p = Time([&] { cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY); });
    cv::extractChannel(ours, oursGrey, 0);
    // Ours writes three grey bytes per pixel, the peer one.
    Report("greyscale", "cvtColor", o, p, MaxDiff(oursGrey, grey));
  }

  {
    // Oil paint, window 7: the peer's dynRatio 8 gives the same 32 classes of 8 levels.
    const int32_t n = 7;
    const double o = Time([&] { status = RunOurs(EffectOilPaint, &n, 4, bgr, ours); });
    if (status != 0) return std::fprintf(stderr, "oil paint failed: %d\n", status), 1;
    const double p = Time([&] { cv::xphoto::oilPainting(bgr, peer, n, 8); });
    // The two pick different members of the winning class (ours the last counted, the peer a mean).
    Report("oil paint n 7", "xphoto", o, p, MaxDiff(ours, peer));
  }

  {
    // Pencil sketch, radius 2 (window 5): grey / local mean * 255.
    const int32_t radius = 2;
    cv::Mat grey(kH, kW, CV_8UC1), mean(kH, kW, CV_8UC1), sketch(kH, kW, CV_8UC1), oursGrey;
    const double o = Time([&] { status = RunOurs(EffectPencilSketch, &radius, 4, bgr, ours); });
    if (status != 0) return std::fprintf(stderr, "pencil sketch failed: %d\n", status), 1;
    const double p = Time([&] {
      cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
      cv::blur(grey, mean, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REPLICATE);
      cv::divide(grey, mean, sketch, 255.0);
    });
    cv::extractChannel(ours, oursGrey, 0);
    Report("pencil sketch 5", "blur+div", o, p, MaxDiff(oursGrey, sketch));
  }
  return 0;
}
