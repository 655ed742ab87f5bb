// Rotation by 30 degrees, bilinear, of a 24 MP photo (the sample portrait enlarged to 6000 x 4000)
// and of its NV21 copy: the image effect engine against cv::warpAffine (INTER_LINEAR,
// BORDER_REPLICATE, output allocated beforehand, one thread) with the same inverse mapping. Prints
// MPix/s of both, the ratio (ours / peer; above 1 means faster) and the largest difference.
// The semi-planar peer turns luma bilinear and the interleaved chroma plane nearest, as ours does.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imagefx/EffectIds.h"
#include "imagefx/ImageEffect.h"

namespace {

constexpr int kW = 6000, kH = 4000, kAngle = 30, kRuns = 5;

// Best of kRuns, in seconds.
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

// The engine's inverse map for the angle: source = M * target, with the table's 1/k enlargement.
cv::Mat InverseMap(int w, int h, double scaleOfCentre) {
  const double theta = -kAngle * 3.1415926 / 180;  // the set-up's angle: the caller's, negated
  const double s = std::sin(theta), c = std::cos(theta);
  const double k = std::fabs(s) * (double(std::max(w, h)) / std::min(w, h)) + std::fabs(c);
  const double cs = c / k, sn = s / k;
  const double cx = (w / 2) * scaleOfCentre, cy = (h / 2) * scaleOfCentre;
  return (cv::Mat_<double>(2, 3) << cs, -sn, cx - cs * cx + sn * cy, sn, cs, cy - sn * cx - cs * cy);
}

int32_t RunOurs(uint32_t format, uint8_t* tp[3], int32_t tpitch[3], uint8_t* sp[3], int32_t spitch[3]) {
  const int32_t block[2] = {kAngle, 1};
  const ImageEffectDesc desc{EffectRotate, block, 8};
  const ImageEffectDescList list{&desc, 1, 0};
  const ImageEffectGeometry g{format, kW, kH};
  ImageEffect* e = nullptr;
  int32_t status = ImageEffectCreate(&g, &g, &list, &e);
  if (status != 0) return status;
  const ImageEffectPlanes t{{tp[0], tp[1], tp[2]}, {tpitch[0], tpitch[1], tpitch[2]}};
  const ImageEffectPlanes s{{sp[0], sp[1], sp[2]}, {spitch[0], spitch[1], spitch[2]}};
  ImageEffectRect r{0, 0, kW, kH};
  status = ImageEffectApply(e, &t, &s, &r);
  ImageEffectDestroy(e);
  return status;
}

int MaxDiff(const cv::Mat& a, const cv::Mat& b, int border) {
  // Pixels whose sample lies on the image edge follow each side's edge rule; compare the inside.
  const cv::Rect inside(border, border, a.cols - 2 * border, a.rows - 2 * border);
  cv::Mat d;
  cv::absdiff(a(inside), b(inside), d);
  double mx = 0;
  cv::minMaxLoc(d.reshape(1), nullptr, &mx);
  return int(mx);
}

void Report(const char* what, double ours, double peer, int diff) {
  const double mpix = double(kW) * kH / 1e6;
  std::printf("%-26s ours %7.1f MPix/s  warpAffine %7.1f MPix/s  ratio %.2f  largest difference %d\n", what,
              mpix / ours, mpix / peer, peer / ours, diff);
}

}  // namespace

int main() {
  cv::setNumThreads(1);
  cv::Mat photo = cv::imread(LUMETRIX_SAMPLES "/grace_hopper.jpg", cv::IMREAD_COLOR);
  if (photo.empty()) {
    std::fprintf(stderr, "cannot read the sample photo\n");
    return 1;
  }
  cv::Mat bgr;
  cv::resize(photo, bgr, cv::Size(kW, kH), 0, 0, cv::INTER_LINEAR);

  // 24-bit.
  cv::Mat ours(kH, kW, CV_8UC3), peer(kH, kW, CV_8UC3);
  const cv::Mat map = InverseMap(kW, kH, 1.0);
  uint8_t* tp[3] = {ours.data, nullptr, nullptr};
  uint8_t* sp[3] = {bgr.data, nullptr, nullptr};
  int32_t pitch[3] = {kW * 3, 0, 0};
  int32_t status = 0;
  const double oursBgr = Time([&] { status = RunOurs(0x16000777, tp, pitch, sp, pitch); });
  if (status != 0) return std::fprintf(stderr, "rotation failed: %d\n", status), 1;
  const double peerBgr = Time([&] {
    cv::warpAffine(bgr, peer, map, peer.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
  });
  Report("BGR 24-bit, 30 degrees", oursBgr, peerBgr, MaxDiff(ours, peer, 2));

  // NV21: full-range luma and interleaved V, U pairs.
  cv::Mat y(kH, kW, CV_8UC1), vu(kH / 2, kW / 2, CV_8UC2);
  for (int r = 0; r < kH; ++r)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = bgr.ptr<uint8_t>(r) + 3 * x;
      y.at<uint8_t>(r, x) = cv::saturate_cast<uint8_t>((306 * p[2] + 601 * p[1] + 117 * p[0]) >> 10);
      if ((r & 1) == 0 && (x & 1) == 0) {
        auto& pair = vu.at<cv::Vec2b>(r / 2, x / 2);
        pair[0] = cv::saturate_cast<uint8_t>(((512 * p[2] - 428 * p[1] - 83 * p[0]) >> 10) + 128);
        pair[1] = cv::saturate_cast<uint8_t>(((512 * p[0] - 339 * p[1] - 173 * p[2]) >> 10) + 128);
      }
    }
  cv::Mat oursY(kH, kW, CV_8UC1), oursVu(kH / 2, kW / 2, CV_8UC2), peerY(kH, kW, CV_8UC1),
      peerVu(kH / 2, kW / 2, CV_8UC2);
  uint8_t* ntp[3] = {oursY.data, oursVu.data + 1, oursVu.data};
  uint8_t* nsp[3] = {y.data, vu.data + 1, vu.data};
  int32_t npitch[3] = {kW, kW, kW};
  const double oursNv = Time([&] { status = RunOurs(0x70000002, ntp, npitch, nsp, npitch); });
  if (status != 0) return std::fprintf(stderr, "rotation failed: %d\n", status), 1;
  const cv::Mat halfMap = InverseMap(kW, kH, 1.0);
  cv::Mat chromaMap = halfMap.clone();
  chromaMap.at<double>(0, 2) /= 2;
  chromaMap.at<double>(1, 2) /= 2;
  const double peerNv = Time([&] {
    cv::warpAffine(y, peerY, halfMap, peerY.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    cv::warpAffine(vu, peerVu, chromaMap, peerVu.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
  });
  Report("NV21 luma, 30 degrees", oursNv, peerNv, MaxDiff(oursY, peerY, 2));
  std::printf("%-26s largest chroma difference %d (both nearest; pairs on a rounding edge differ)\n", "",
              MaxDiff(oursVu, peerVu, 2));
  return 0;
}
