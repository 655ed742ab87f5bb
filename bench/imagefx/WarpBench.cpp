// Mosaic and lens warps on a 24 MP photo (the sample portrait enlarged to 6000 x 4000, 24-bit BGR)
// against OpenCV in the same run, one thread, targets allocated beforehand, best of three runs:
// - the cell-average mosaic (cells of 8 and 25) against cv::resize INTER_AREA down to the cell grid
//   and INTER_NEAREST back up; the cell-corner mosaic against INTER_NEAREST down and up;
// - the lens distortion (strength 100) and the bulge lens (radius 1500) against cv::remap
//   INTER_NEAREST with maps made beforehand (outside the timing) from the engine's own positions.
// The mosaic kernels are run through the dispatcher on an object made here (their set-up belongs to
// the neighbourhood effects). Prints MPix/s of both, the ratio (ours / peer speed; above 1 means
// faster) and the largest difference.

#include <algorithm>
#include <cstdio>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/imagefx/BenchTiming.h"
#include "imagefx/EffectIds.h"
#include "imagefx/EffectObject.h"
#include "imagefx/ImageEffect.h"
#include "imagefx/kernels/KernelDispatch.h"

namespace {

constexpr int kW = 6000, kH = 4000, kRuns = 3;

void Report(const char* what, const char* peerName, double ours, double peer, int diff) {
  const double mpix = double(kW) * kH / 1e6;
  std::printf("%-22s ours %7.1f MPix/s  %-30s %7.1f MPix/s  ratio %.2f  largest difference %d\n", what,
              mpix / ours, peerName, mpix / peer, peer / ours, diff);
}

int32_t RunEffect(uint32_t id, const int32_t* words, int32_t bytes, const cv::Mat& src, cv::Mat& dst) {
  return effect_bench::RunBgrEffect(id, words, bytes, src, dst);
}

// A mosaic stage made by hand: the format, sizes, cell size and the cell cache, and row tables with
// n repeated edge rows, as the band processing gives them.
int32_t RunMosaic(uint32_t id, int32_t n, const cv::Mat& src, cv::Mat& dst) {
  ImageEffectObject o{};
  if (DecodeEffectFormat(0x16000777, &o) != 0) return 2;
  o.effectId = id;
  o.sourceWidth = o.targetWidth = src.cols;
  o.sourceHeight = o.targetHeight = src.rows;
  o.params[0] = n;
  std::vector<uint8_t> cache(size_t((n + src.cols) / n) * 4, 255);
  o.table = {uint32_t(cache.size()), EffectTablePrivate, cache.data()};
  std::vector<uint8_t*> in, out;
  for (int32_t y = -n; y < src.rows + n; ++y)
    in.push_back(const_cast<uint8_t*>(src.ptr<uint8_t>(std::clamp(y, 0, src.rows - 1))));
  for (int32_t y = 0; y < dst.rows; ++y) out.push_back(dst.ptr<uint8_t>(y));
  const ImageEffectRows source{{in.data() + n, nullptr, nullptr}}, target{{out.data(), nullptr, nullptr}};
  const ImageEffectRect rect{0, 0, src.cols, src.rows};
  return ImageEffectDispatch(&o, &rect, &target, &source, nullptr, nullptr);
}

// Where every target pixel of a warp samples, read back by warping two position images (the column,
// then the row, as low and high bytes in the first two channels).
void WarpMaps(uint32_t id, const int32_t* words, int32_t bytes, cv::Mat& mapX, cv::Mat& mapY) {
  cv::Mat pos(kH, kW, CV_8UC3), out(kH, kW, CV_8UC3);
  cv::Mat xs(kH, kW, CV_32SC1), ys(kH, kW, CV_32SC1);
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int v = pass == 0 ? x : y;
        pos.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(v & 0xFF), uchar(v >> 8), 0);
      }
    RunEffect(id, words, bytes, pos, out);
    cv::Mat& dstMap = pass == 0 ? xs : ys;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const cv::Vec3b p = out.at<cv::Vec3b>(y, x);
        dstMap.at<int>(y, x) = p[0] | (p[1] << 8);
      }
  }
  cv::Mat fx, fy;
  xs.convertTo(fx, CV_32F);
  ys.convertTo(fy, CV_32F);
  cv::convertMaps(fx, fy, mapX, mapY, CV_16SC2, true);
}

}  // namespace

int main() {
  cv::setNumThreads(1);
  cv::Mat photo = cv::imread(LUMETRIX_SAMPLES "/grace_hopper.jpg", cv::IMREAD_COLOR);
  if (photo.empty()) {
    std::fprintf(stderr, "sample photo not found\n");
    return 1;
  }
  cv::Mat src;
  cv::resize(photo, src, cv::Size(kW, kH), 0, 0, cv::INTER_CUBIC);
  cv::Mat ours(kH, kW, CV_8UC3), peer(kH, kW, CV_8UC3);
  std::printf("24-bit BGR %d x %d, one thread, best of %d\n", kW, kH, kRuns);

  for (int32_t n : {8, 25}) {
    cv::Mat small(kH / n, kW / n, CV_8UC3);
    const double a = effect_bench::BestTime(kRuns, [&] { RunMosaic(EffectMosaic, n, src, ours); });
    const double b = effect_bench::BestTime(kRuns, [&] {
      cv::resize(src, small, small.size(), 0, 0, cv::INTER_AREA);
      cv::resize(small, peer, peer.size(), 0, 0, cv::INTER_NEAREST);
    });
    char name[64];
    std::snprintf(name, sizeof name, "mosaic average n %d", n);
    Report(name, "resize AREA down, NEAREST up", a, b, effect_bench::LargestDifference(ours, peer));
    const double c = effect_bench::BestTime(kRuns, [&] { RunMosaic(EffectPixelate, n, src, ours); });
    const double d = effect_bench::BestTime(kRuns, [&] {
      cv::resize(src, small, small.size(), 0, 0, cv::INTER_NEAREST);
      cv::resize(small, peer, peer.size(), 0, 0, cv::INTER_NEAREST);
    });
    std::snprintf(name, sizeof name, "mosaic corner n %d", n);
    Report(name, "resize NEAREST down and up", c, d, effect_bench::LargestDifference(ours, peer));
  }

  const int32_t lens[1] = {100}, bulge[3] = {kW / 2, kH / 2, 1500};
  struct Warp {
    const char* name;
    uint32_t id;
    const int32_t* words;
    int32_t bytes;
  } warps[] = {{"lens distortion 100", EffectFisheye, lens, 4},
               {"bulge radius 1500", EffectBulge, bulge, 12}};
  for (const Warp& w : warps) {
    cv::Mat mapXY, mapA;
    WarpMaps(w.id, w.words, w.bytes, mapXY, mapA);
    const double a = effect_bench::BestTime(kRuns, [&] { RunEffect(w.id, w.words, w.bytes, src, ours); });
    const double b =
        effect_bench::BestTime(kRuns, [&] { cv::remap(src, peer, mapXY, mapA, cv::INTER_NEAREST); });
    Report(w.name, "remap NEAREST, maps made before", a, b, effect_bench::LargestDifference(ours, peer));
  }
  return 0;
}
