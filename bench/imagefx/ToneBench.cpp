// Curves, levels, saturation, hue-range HSV and colour blend on a 24 MP photo (the sample portrait
// enlarged to 6000 x 4000, 24-bit BGR) through the image effect engine against OpenCV in the same
// run, one thread, targets allocated beforehand, best of three runs: cv::LUT with the engine's own
// tables (read back from a ramp), cv::cvtColor round trips through HLS and HSV with a table on the
// saturation channel, cv::addWeighted with a colour image. Prints MPix/s of both, the ratio (ours /
// peer speed; above 1 means faster) and the largest difference.

#include <algorithm>
#include <cstdio>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/imagefx/BenchTiming.h"
#include "imagefx/EffectIds.h"
#include "imagefx/ImageEffect.h"
#include "tools/imagefx/ToneSliders.h"

namespace {

constexpr int kW = 6000, kH = 4000, kRuns = 3;

template <typename F>
double Time(F&& f) {
  return effect_bench::BestTime(kRuns, f);
}

int32_t RunOurs(const void* block, int32_t bytes, uint32_t id, const cv::Mat& src, cv::Mat& dst) {
  return effect_bench::RunBgrEffect(id, block, bytes, src, dst);
}
int32_t RunOurs(const tone_sliders::ToneSlider& s, const cv::Mat& src, cv::Mat& dst) {
  return RunOurs(s.Block(), s.Bytes(), s.Id(), src, dst);
}

int MaxDiff(const cv::Mat& a, const cv::Mat& b) {
  return effect_bench::LargestDifference(a, b);
}

void Report(const char* what, const char* peerName, double ours, double peer, int diff) {
  const double mpix = double(kW) * kH / 1e6;
  std::printf("%-18s ours %7.1f MPix/s  %-22s %7.1f MPix/s  ratio %.2f  largest difference %d\n", what,
              mpix / ours, peerName, mpix / peer, peer / ours, diff);
}

// The effect's per-channel tables, read back from a grey ramp (1 x 256, 3 channels).
cv::Mat TablesOf(const tone_sliders::ToneSlider& s) {
  cv::Mat ramp(1, 256, CV_8UC3), lut(1, 256, CV_8UC3);
  for (int k = 0; k < 256; ++k) ramp.at<cv::Vec3b>(0, k) = cv::Vec3b(uint8_t(k), uint8_t(k), uint8_t(k));
  RunOurs(s, ramp, lut);
  return lut;
}

// A colour round trip: to `space`, the saturation channel `sat` through `table`, back.
void RoundTrip(const cv::Mat& src, cv::Mat& work, cv::Mat& dst, int to, int back, const cv::Mat& table) {
  cv::cvtColor(src, work, to);
  cv::LUT(work, table, work);
  cv::cvtColor(work, dst, back);
}

cv::Mat ScaleChannel(int channel, double factor) {
  cv::Mat table(1, 256, CV_8UC3);
  for (int k = 0; k < 256; ++k) {
    cv::Vec3b v = cv::Vec3b::all(static_cast<uint8_t>(k));
    v[channel] = cv::saturate_cast<uint8_t>(k * factor);
    table.at<cv::Vec3b>(0, k) = v;
  }
  return table;
}

}  // namespace

int main() {
  cv::setNumThreads(1);
  cv::Mat photo = cv::imread(LUMETRIX_SAMPLES "/grace_hopper.jpg", cv::IMREAD_COLOR);
  if (photo.empty()) return std::fprintf(stderr, "cannot read the sample photo\n"), 1;
  cv::Mat bgr;
  cv::resize(photo, bgr, cv::Size(kW, kH), 0, 0, cv::INTER_LINEAR);
  cv::Mat ours(kH, kW, CV_8UC3), peer(kH, kW, CV_8UC3), work(kH, kW, CV_8UC3);
  int32_t status = 0;

  for (uint32_t id : {EffectCurves, EffectLevels}) {
    const tone_sliders::ToneSlider s(id, 50);
    const cv::Mat lut = TablesOf(s);
    const double o = Time([&] { status = RunOurs(s, bgr, ours); });
    if (status != 0) return std::fprintf(stderr, "effect %x failed: %d\n", id, status), 1;
    const double p = Time([&] { cv::LUT(bgr, lut, peer); });
    Report(id == EffectCurves ? "curves" : "levels", "cv::LUT", o, p, MaxDiff(ours, peer));
  }
  {
    // Saturation 50: distances from the HSL lightness times 1024 / (1024 - 256) = 1.33.
    const tone_sliders::ToneSlider s(EffectSaturation, 50);
    const double o = Time([&] { status = RunOurs(s, bgr, ours); });
    if (status != 0) return std::fprintf(stderr, "saturation failed: %d\n", status), 1;
    const cv::Mat table = ScaleChannel(2, 4.0 / 3.0);
    const double p = Time([&] { RoundTrip(bgr, work, peer, cv::COLOR_BGR2HLS, cv::COLOR_HLS2BGR, table); });
    Report("saturation 50", "cvtColor HLS round trip", o, p, MaxDiff(ours, peer));
  }
  {
    // Hue range 1 (oranges), saturation 50 only; the peer raises every saturation by 1.5.
    const int32_t block[4] = {1, 0, 50, 0};
    const double o = Time([&] { status = RunOurs(block, 16, EffectSelectiveColor, bgr, ours); });
    if (status != 0) return std::fprintf(stderr, "selective colour failed: %d\n", status), 1;
    const cv::Mat table = ScaleChannel(1, 1.5);
    const double p = Time([&] { RoundTrip(bgr, work, peer, cv::COLOR_BGR2HSV, cv::COLOR_HSV2BGR, table); });
    Report("HSV range", "cvtColor HSV round trip", o, p, MaxDiff(ours, peer));
  }
  {
    const tone_sliders::ToneSlider s(EffectBlendColor, 50);
    const auto* colour = static_cast<const uint8_t*>(s.Block()) + 4;
    const cv::Mat flat(kH, kW, CV_8UC3, cv::Scalar(colour[0], colour[1], colour[2]));
    const double o = Time([&] { status = RunOurs(s, bgr, ours); });
    if (status != 0) return std::fprintf(stderr, "blend failed: %d\n", status), 1;
    const double p = Time([&] { cv::addWeighted(bgr, 0.5, flat, 0.5, 0, peer); });
    Report("blend colour 50", "cv::addWeighted", o, p, MaxDiff(ours, peer));
  }
  return 0;
}
