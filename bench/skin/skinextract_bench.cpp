// Times the graph-cut skin extraction on one face of a generated 24-megapixel portrait (6000 x 4000):
// the one-shot extraction (fresh context, mask made by the library) on B G R and on Y0 U Y1 V input,
// and the tracked extraction over 5 frames of a face moving 12 pixels a frame. Beside it, as a peer on
// the same work (not a reference: another algorithm), OpenCV's cv::grabCut on the same face crop at
// the same work size (area resize of the crop, rectangle start, 1 and 3 iterations). Both masks are
// scored against the drawn skin (intersection over union); grabCut keeps everything outside the face
// box as background, so it cannot take in the neck that the extraction's crop reaches.
//
// Usage: skinextract_bench [repeats] (default 3; the best run of each is printed)
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "engine/skin/extract/ColourConvert.h"
#include "engine/skin/extract/CropWork.h"
#include "engine/skin/extract/Extract.h"

namespace {

constexpr int32_t kW = 6000, kH = 4000, kFrames = 5, kStep = 12;

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Scene {
  double cx, cy, ax, ay;
  bool Skin(int32_t x, int32_t y) const {
    const double fx = (x - cx) / ax, fy = (y - cy) / ay;
    const bool face = fx * fx + fy * fy <= 1;
    const bool neck = std::abs(x - cx) < 0.45 * ax && y > cy && y < cy + 2.2 * ay;
    return face || neck;
  }
  bool Feature(int32_t x, int32_t y) const {
    const auto blob = [&](double bx, double by, double rx, double ry) {
      const double u = (x - bx) / rx, v = (y - by) / ry;
      return u * u + v * v <= 1;
    };
    const double ey = cy - 0.2 * ay;
    return blob(cx - 0.4 * ax, ey, 0.17 * ax, 0.07 * ay) || blob(cx + 0.4 * ax, ey, 0.17 * ax, 0.07 * ay) ||
           blob(cx, cy + 0.5 * ay, 0.3 * ax, 0.07 * ay);
  }
  int32_t Rect(int32_t k) const {
    const double v[4] = {cx - ax, cy - 0.8 * ay, cx + ax, cy + ay};
    return static_cast<int32_t>(v[k]);
  }
};

// B G R portrait: skin with shading and pores of noise, features, a textured background.
std::vector<uint8_t> MakePhoto(const Scene& s) {
  std::vector<uint8_t> bgr(static_cast<size_t>(kW) * kH * 3);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int32_t n = static_cast<int32_t>((seed >> 24) % 11) - 5;
      uint8_t* p = &bgr[(static_cast<size_t>(y) * kW + x) * 3];
      int32_t b, g, r;
      if (s.Skin(x, y) && !s.Feature(x, y)) {
        const int32_t shade = static_cast<int32_t>(14 * std::sin(x * 0.004) * std::cos(y * 0.003));
        b = 105 + shade, g = 135 + shade, r = 195 + shade;
      } else if (s.Skin(x, y)) {
        b = 60, g = 50, r = 110;
      } else {
        b = 150 + ((x / 60 + y / 80) % 3) * 15, g = 120, r = 85 + ((x / 200) % 2) * 20;
      }
      p[0] = static_cast<uint8_t>(std::clamp(b + n, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(g + n, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(r + n, 0, 255));
    }
  return bgr;
}

double Agreement(const Scene& s, const uint8_t* m, int32_t pitch, int32_t mw, int32_t mh, int32_t ox,
                 int32_t oy, double scale) {
  int64_t both = 0, either = 0;
  for (int32_t y = 0; y < mh; ++y)
    for (int32_t x = 0; x < mw; ++x) {
      const auto ix = static_cast<int32_t>(ox + (x + 0.5) * scale),
                 iy = static_cast<int32_t>(oy + (y + 0.5) * scale);
      const bool t = s.Skin(ix, iy) && !s.Feature(ix, iy), k = m[static_cast<int64_t>(y) * pitch + x] > 127;
      both += t && k;
      either += t || k;
    }
  return either ? static_cast<double>(both) / static_cast<double>(either) : 0;
}

Dermisk_Image View(std::vector<uint8_t>& px, int32_t format) {
  Dermisk_Image im{};
  im.format = format, im.width = kW, im.height = kH, im.plane[0] = px.data();
  im.pitch[0] = format == DERMISK_FMT_YUYV ? 2 * kW : 3 * kW;
  return im;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  Scene scene{2900, 1700, 430, 560};
  std::vector<uint8_t> bgr = MakePhoto(scene);
  std::vector<uint8_t> yuyv(static_cast<size_t>(kW) * kH * 2);
  KFS_Bgr24ToYuyv(bgr.data(), 3 * kW, yuyv.data(), 2 * kW, kW, kH);
  int32_t rect[4];
  for (int32_t k = 0; k < 4; ++k) rect[k] = scene.Rect(k);
  int32_t roll = 0;
  Dermisk_FaceList faces{rect, &roll, nullptr, 1};
  printf("photo %d x %d (%.1f MP), face box %d x %d\n", kW, kH, kW * kH / 1e6, rect[2] - rect[0],
         rect[3] - rect[1]);
  printf("%-34s %10s %10s\n", "run", "ms", "IoU");

  for (int32_t format : {DERMISK_FMT_BGR24, DERMISK_FMT_YUYV}) {
    Dermisk_Image im = View(format == DERMISK_FMT_BGR24 ? bgr : yuyv, format);
    double best = 1e30, iou = 0;
    int32_t rc = 0;
    for (int32_t r = 0; r < repeats; ++r) {
      Dermisk_Context* ctx = nullptr;
      Dermisk_Create(nullptr, &ctx);
      Dermisk_Mask mask{};
      const auto t0 = std::chrono::steady_clock::now();
      rc = Dermisk_Extract(ctx, &im, &faces, &mask);
      best = std::min(best, Ms(std::chrono::steady_clock::now() - t0));
      iou = Agreement(scene, mask.pixels, mask.pitch, mask.width, mask.height, 0, 0,
                      static_cast<double>(kW) / mask.width);
      Dermisk_Release(ctx);
    }
    printf("%-34s %10.1f %10.3f   result %d\n",
           format == DERMISK_FMT_BGR24 ? "one-shot, B G R" : "one-shot, Y0 U Y1 V", best, iou, rc);
  }

  // Tracked: 5 frames of the face moving right; the photo is redrawn between frames (not timed).
  {
    double total = 0, first = 0, worst = 0, iou = 0;
    int32_t rc = 0;
    Dermisk_Context* ctx = nullptr;
    Dermisk_Create(nullptr, &ctx);
    Dermisk_Mask mask{};
    for (int32_t frame = 0; frame < kFrames; ++frame) {
      Scene s = scene;
      s.cx += kStep * frame;
      std::vector<uint8_t> px = MakePhoto(s);
      std::vector<uint8_t> yv(static_cast<size_t>(kW) * kH * 2);
      KFS_Bgr24ToYuyv(px.data(), 3 * kW, yv.data(), 2 * kW, kW, kH);
      int32_t r[4];
      for (int32_t k = 0; k < 4; ++k) r[k] = s.Rect(k);
      Dermisk_FaceList fl{r, &roll, nullptr, 1};
      Dermisk_Image im = View(yv, DERMISK_FMT_YUYV);
      const auto t0 = std::chrono::steady_clock::now();
      rc = Dermisk_ExtractTracked(ctx, &im, &fl, &mask);
      const double ms = Ms(std::chrono::steady_clock::now() - t0);
      total += ms, worst = std::max(worst, ms);
      if (frame == 0) first = ms;
      iou = Agreement(s, mask.pixels, mask.pitch, mask.width, mask.height, 0, 0,
                      static_cast<double>(kW) / mask.width);
    }
    printf("%-34s %10.1f %10.3f   result %d (tracking %d)\n", "tracked, 5 frames, total", total, iou, rc,
           ctx->tracking);
    printf("%-34s %10.1f %10s   first %.1f, slowest %.1f\n", "tracked, per frame", total / kFrames, "", first,
           worst);
    Dermisk_Release(ctx);
  }

  // Peer: grabCut on the same crop, resized to the extraction's work size.
  {
    int32_t crop[4];
    Dermisk_CropRect(rect, 0, kW, kH, DERMISK_TOLERANCE_ONE_SHOT, crop);
    float scale = 1;
    Dermisk_WorkScale(crop, rect[2] - rect[0], 0, DERMISK_WORK_AREA, &scale);
    Dermisk_Image im = View(bgr, DERMISK_FMT_BGR24);
    int32_t mw = 0, mh = 0;
    Dermisk_OutputMaskSize(&im, &faces, &mw, &mh);
    scale = std::max(scale, static_cast<float>(kW) / static_cast<float>(mw));
    const cv::Mat whole(kH, kW, CV_8UC3, bgr.data());
    for (int32_t iterations : {1, 3}) {
      double best = 1e30, iou = 0;
      for (int32_t r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        cv::Mat work;
        cv::resize(whole(cv::Rect(crop[0], crop[1], crop[2] - crop[0], crop[3] - crop[1])), work,
                   cv::Size(static_cast<int>((crop[2] - crop[0]) / scale),
                            static_cast<int>((crop[3] - crop[1]) / scale)),
                   0, 0, cv::INTER_AREA);
        const cv::Rect face(
            static_cast<int>((rect[0] - crop[0]) / scale), static_cast<int>((rect[1] - crop[1]) / scale),
            static_cast<int>((rect[2] - rect[0]) / scale), static_cast<int>((rect[3] - rect[1]) / scale));
        cv::Mat mask, bg, fg;
        cv::grabCut(work, mask, face, bg, fg, iterations, cv::GC_INIT_WITH_RECT);
        best = std::min(best, Ms(std::chrono::steady_clock::now() - t0));
        cv::Mat skin = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);
        iou = Agreement(scene, skin.data, static_cast<int32_t>(skin.step), skin.cols, skin.rows, crop[0],
                        crop[1], scale);
      }
      char name[64];
      snprintf(name, sizeof(name), "peer: cv::grabCut, %d iteration%s", iterations,
               iterations == 1 ? "" : "s");
      printf("%-34s %10.1f %10.3f   (crop %d x %d at 1/%.1f)\n", name, best, iou, crop[2] - crop[0],
             crop[3] - crop[1], scale);
    }
  }
  return 0;
}
