// Times every skin effect on one face of a generated 24-megapixel portrait (6000 x 4000, Y0 U Y1 V,
// whole-image mode as the application runs it) and prints ms per effect beside an OpenCV peer on the
// same work: 20 cv::seamlessClone calls of the blemish patch size for blemish removal, and a BGR -> Lab
// -> BGR round trip over the face box for the per-pixel colour effects. Complexion and skin mend are also
// timed on a face of a quarter of the area, to show they stay linear in the skin area.
//
// Shine removal, eye brightening and eye-bag removal are timed like the others. Softening (luma and
// chroma, and luma only) is timed on the face and on a whole-image mask against
// OpenCV's edgePreservingFilter and bilateralFilter over the same areas (peers, not references).
//
// Usage: skin_bench [repeats] (default 3; the best run of each is printed)
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <vector>

#include "engine/skin/BlemishRemove.h"
#include "engine/skin/Complexion.h"
#include "engine/skin/EyeBagRemove.h"
#include "engine/skin/EyeBrighten.h"
#include "engine/skin/ShineRemove.h"
#include "engine/skin/SkinContext.h"
#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMaskDetect.h"
#include "engine/skin/SkinMend.h"
#include "engine/skin/SkinSoften.h"
#include "engine/skin/SkinSpan.h"
#include "engine/skin/TeethWhiten.h"

namespace {

constexpr int32_t kW = 6000, kH = 4000, kSpots = 20;

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Face {
  KFS_Rect box;
  std::vector<KVX_Point> outline;
  std::vector<KVX_Point> spots;
  int32_t spotRadius;
};

// A face of half width rx and half height ry at (cx, cy): outline points in proportion, spots on the
// cheeks and forehead.
Face MakeFace(int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
  Face f{{cx - rx, cy - ry, cx + rx, cy + ry},
         std::vector<KVX_Point>(95, KVX_Point{cx, cy}),
         {},
         std::max(3, rx / 60)};
  auto at = [&](int32_t i, double fx, double fy) {
    f.outline[i] = {cx + int32_t(fx * rx), cy + int32_t(fy * ry)};
  };
  at(3, -0.95, 0), at(15, 0.95, 0), at(9, 0, 0.95);
  at(19, -0.7, -0.45), at(24, -0.2, -0.45), at(29, 0.2, -0.45), at(34, 0.7, -0.45);
  at(39, -0.65, -0.25), at(42, -0.45, -0.33), at(45, -0.25, -0.25), at(48, -0.45, -0.17);
  at(51, 0.25, -0.25), at(54, 0.45, -0.33), at(57, 0.65, -0.25), at(60, 0.45, -0.17);
  at(67, -0.12, 0.2), at(70, 0.12, 0.2);
  at(75, -0.35, 0.5), at(78, 0, 0.42), at(81, 0.35, 0.5), at(84, 0, 0.6);
  for (int32_t i = 0; i < kSpots; ++i) {
    const double side = i % 2 ? 1 : -1, row = (i / 2) % 5, col = i / 10;
    f.spots.push_back({cx + int32_t(side * (0.42 + 0.12 * col) * rx), cy + int32_t((0.0 + 0.08 * row) * ry)});
  }
  return f;
}

struct Photo {
  std::vector<uint8_t> yuyv;
  cv::Mat bgr;
};

int32_t Colour(const Face& f, int32_t x, int32_t y) {
  const double cx = (f.box.left + f.box.right) / 2.0, cy = (f.box.top + f.box.bottom) / 2.0;
  const double rx = (f.box.right - f.box.left) / 2.0, ry = (f.box.bottom - f.box.top) / 2.0;
  const double nx = (x - cx) / rx, ny = (y - cy) / ry;
  if (nx * nx + ny * ny > 1) return (90 << 16) | (170 << 8) | 110;
  for (const KVX_Point& s : f.spots) {
    const int32_t dx = x - s.x, dy = y - s.y;
    if (dx * dx + dy * dy <= f.spotRadius * f.spotRadius) return (110 << 16) | (112 << 8) | 160;
  }
  auto near = [&](double ex, double ey, double ax, double ay) {
    const double dx = (nx - ex) / ax, dy = (ny - ey) / ay;
    return dx * dx + dy * dy <= 1;
  };
  if (near(-0.45, -0.25, 0.2, 0.08) || near(0.45, -0.25, 0.2, 0.08)) return (40 << 16) | (128 << 8) | 128;
  if (near(0, 0.5, 0.35, 0.1))
    return near(0, 0.5, 0.25, 0.05) ? (190 << 16) | (118 << 8) | 134 : (110 << 16) | (115 << 8) | 175;
  // Skin with a gentle shading so that gradients are not all zero.
  const int32_t shade = int32_t(12 * std::sin(x * 0.01) * std::cos(y * 0.013));
  return ((170 + shade) << 16) | (110 << 8) | 150;
}

Photo MakePhoto(const Face& f) {
  Photo p;
  p.yuyv.resize(size_t(kW) * kH * 2);
  p.bgr.create(kH, kW, CV_8UC3);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; x += 2) {
      const int32_t c0 = Colour(f, x, y), c1 = Colour(f, x + 1, y);
      uint8_t* d = &p.yuyv[(size_t(y) * kW + x) * 2];
      d[0] = uint8_t(c0 >> 16), d[1] = uint8_t(c0 >> 8), d[2] = uint8_t(c1 >> 16), d[3] = uint8_t(c0);
      for (int32_t k = 0; k < 2; ++k) {
        int32_t rgb = 0;
        KFS_YuvToRgb(k ? c1 : c0, &rgb);
        p.bgr.at<cv::Vec3b>(y, x + k) = cv::Vec3b(uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16));
      }
    }
  return p;
}

// Best time over `repeats` runs of one effect on a fresh copy of the photo; the mask is built first and
// not timed (it is timed on its own).
double TimeEffect(const Photo& photo, const Face& f, int32_t repeats,
                  const std::function<int32_t(KFS_SkinContext*, KFS_Image*)>& run, bool includeMask,
                  int32_t* result) {
  double best = 1e30;
  std::vector<uint8_t> work;
  for (int32_t r = 0; r < repeats; ++r) {
    work = photo.yuyv;
    KFS_Image im{};
    im.width = kW, im.height = kH, im.format = KFS_FMT_YUYV, im.one.pitch = 2 * kW, im.one.data = work.data();
    KFS_SkinContext* c = nullptr;
    KFS_Init(nullptr, KFS_FLAG_WHOLE_IMAGE, &c);
    KVX_OutlineRef ref{const_cast<KVX_Point*>(f.outline.data()), 95};
    KFS_FaceInput in{&f.box, nullptr, &ref, 1, 0};
    KFS_SetInputImage(c, &im, &in);
    if (!includeMask) KFS_SkinMaskDetect(c, nullptr, nullptr, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    *result = run(c, &im);
    best = std::min(best, Ms(std::chrono::steady_clock::now() - t0));
    KFS_Release(c);
  }
  return best;
}

// Best time of f over the repeats.
double Best(int32_t repeats, const std::function<void()>& f) {
  double best = 1e30;
  for (int32_t r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, Ms(std::chrono::steady_clock::now() - t0));
  }
  return best;
}

// Softening of the face and of a whole-image mask against OpenCV's edge-preserving filters on the same
// areas, the peers once on one thread and once on every core.
void SofteningRows(const Photo& photo, const Face& f, int32_t repeats, double spanMp) {
  // Whole-image mask: a caller's mask of 375 x 250 fully set (16 image pixels per mask pixel).
  const int32_t mw = kW / 16, mh = kH / 16;
  std::vector<uint8_t> full(size_t(mw) * mh, 254);
  int32_t rc = 0;
  std::vector<uint8_t> work;
  const double whole = Best(repeats, [&] {
    work = photo.yuyv;
    KFS_Image im{};
    im.width = kW, im.height = kH, im.format = KFS_FMT_YUYV, im.one.pitch = 2 * kW, im.one.data = work.data();
    KFS_SkinContext* c = nullptr;
    KFS_Init(nullptr, KFS_FLAG_WHOLE_IMAGE, &c);
    KVX_OutlineRef ref{const_cast<KVX_Point*>(f.outline.data()), 95};
    KFS_FaceInput in{&f.box, nullptr, &ref, 1, 0};
    KFS_SetInputImage(c, &im, &in);
    KFS_MaskView v{mw, mh, 0, mw, full.data()};
    KFS_SkinMaskSet(c, &v);
    rc = KSS_SkinSoften(c, &im, &im);
    KFS_Release(c);
  });
  printf("%-22s %10.1f %14s %10.1f %10s   result %d\n", "softening whole image", whole, "-",
         whole / (kW * kH / 1e6), "-", rc);
  // The span of the face mask, as ours visits it.
  KFS_Span span{};
  {
    work = photo.yuyv;
    KFS_Image im{};
    im.width = kW, im.height = kH, im.format = KFS_FMT_YUYV, im.one.pitch = 2 * kW, im.one.data = work.data();
    KFS_SkinContext* c = nullptr;
    KFS_Init(nullptr, KFS_FLAG_WHOLE_IMAGE, &c);
    KVX_OutlineRef ref{const_cast<KVX_Point*>(f.outline.data()), 95};
    KFS_FaceInput in{&f.box, nullptr, &ref, 1, 0};
    KFS_SetInputImage(c, &im, &in);
    KFS_SkinMaskDetect(c, nullptr, nullptr, nullptr);
    KFS_SkinSpan(c->mask, c->scale, kW, kH, &span);
    KFS_Release(c);
  }
  const cv::Rect face(span.x0, span.y0, span.x1 - span.x0, span.y1 - span.y0);
  const int32_t cores = cv::getNumberOfCPUs();
  for (int32_t threads : {1, cores}) {
    cv::setNumThreads(threads);
    cv::Mat out;
    const double epFace =
        Best(repeats, [&] { cv::edgePreservingFilter(photo.bgr(face), out, cv::RECURS_FILTER); });
    const double biFace = Best(repeats, [&] { cv::bilateralFilter(photo.bgr(face), out, 9, 30, 5); });
    const double epWhole = Best(1, [&] { cv::edgePreservingFilter(photo.bgr, out, cv::RECURS_FILTER); });
    const double biWhole = Best(1, [&] { cv::bilateralFilter(photo.bgr, out, 9, 30, 5); });
    printf(
        "peer, %d thread(s): edgePreservingFilter (recursive, 60, 0.4) %.1f ms face span (%.1f ms/MP), %.1f "
        "ms "
        "whole image; bilateralFilter (9, 30, 5) %.1f ms face span (%.1f ms/MP), %.1f ms whole image\n",
        threads, epFace, epFace / spanMp, epWhole, biFace, biFace / spanMp, biWhole);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  const Face big = MakeFace(3000, 2000, 750, 1000), small = MakeFace(3000, 2000, 375, 500);
  printf("photo %d x %d (%.1f MP), face %d x %d pixels, %d blemishes of radius %d\n", kW, kH, kW * kH / 1e6,
         big.box.right - big.box.left, big.box.bottom - big.box.top, kSpots, big.spotRadius);
  const Photo photo = MakePhoto(big), photoSmall = MakePhoto(small);
  int32_t rc = 0;
  struct Row {
    const char* name;
    std::function<int32_t(KFS_SkinContext*, KFS_Image*)> run;
    bool mask;
  };
  const Row rows[] = {
      {"skin mask",
       [](KFS_SkinContext* c, KFS_Image*) { return KFS_SkinMaskDetect(c, nullptr, nullptr, nullptr); }, true},
      {"skin brightening 50",
       [](KFS_SkinContext* c, KFS_Image* im) {
         KFS_SetSkinComplexionLevel(c, 50, 0);
         return KFS_SkinComplexion(c, im, im);
       },
       false},
      {"foundation 50",
       [](KFS_SkinContext* c, KFS_Image* im) {
         KFS_SetSkinComplexionLevel(c, 0, 50);
         return KFS_SkinComplexion(c, im, im);
       },
       false},
      {"complexion 50 + 50",
       [](KFS_SkinContext* c, KFS_Image* im) {
         KFS_SetSkinComplexionLevel(c, 50, 50);
         return KFS_SkinComplexion(c, im, im);
       },
       false},
      {"skin mend 50",
       [](KFS_SkinContext* c, KFS_Image* im) {
         KSM_SetLevel(c, 50);
         return KSM_SkinMend(c, im, im);
       },
       false},
      {"teeth whitening 50",
       [](KFS_SkinContext* c, KFS_Image* im) {
         KTW_SetLevel(c, 50);
         return KTW_Teeth_Whitening(c, im, im);
       },
       false},
      {"blemish removal",
       [](KFS_SkinContext* c, KFS_Image* im) { return KDB_Deblemish(c, im, im, nullptr, 0); }, false},
      {"softening 50",
       [](KFS_SkinContext* c, KFS_Image* im) {
         KSS_SetLevel(c, 50);
         return KSS_SkinSoften(c, im, im);
       },
       false},
      {"shine removal 50",
       [](KFS_SkinContext* c, KFS_Image* im) {
         KAS_SetLevel(c, 50);
         KAS_SetArea(c, 45);
         return KAS_Antishine(c, im, im);
       },
       false},
      {"eye brightening 50",
       [](KFS_SkinContext* c, KFS_Image* im) {
         KEB_SetLevel(c, 50);
         return KEB_Eye_Brightening(c, im, im);
       },
       false},
      {"eye-bag removal",
       [](KFS_SkinContext* c, KFS_Image* im) { return KDP_DePouch(c, im, im, nullptr, 0); }, false},
      {"softening 50 luma",
       [](KFS_SkinContext* c, KFS_Image* im) {
         KSS_SetMode(c, 0);
         KSS_SetLevel(c, 50);
         return KSS_SkinSoften(c, im, im);
       },
       false},
  };
  // The image area the span effects visit: the box of the non-zero mask in image pixels.
  auto spanMp = [](const Photo& p, const Face& f) {
    std::vector<uint8_t> work = p.yuyv;
    KFS_Image im{};
    im.width = kW, im.height = kH, im.format = KFS_FMT_YUYV, im.one.pitch = 2 * kW, im.one.data = work.data();
    KFS_SkinContext* c = nullptr;
    KFS_Init(nullptr, KFS_FLAG_WHOLE_IMAGE, &c);
    KVX_OutlineRef ref{const_cast<KVX_Point*>(f.outline.data()), 95};
    KFS_FaceInput in{&f.box, nullptr, &ref, 1, 0};
    KFS_SetInputImage(c, &im, &in);
    KFS_SkinMaskDetect(c, nullptr, nullptr, nullptr);
    KFS_Span span{};
    KFS_SkinSpan(c->mask, c->scale, kW, kH, &span);
    KFS_Release(c);
    return double(span.x1 - span.x0) * (span.y1 - span.y0) / 1e6;
  };
  const double mpBig = spanMp(photo, big), mpSmall = spanMp(photoSmall, small);
  printf("skin span: %.2f MP (face), %.2f MP (quarter-area face)\n", mpBig, mpSmall);
  printf("%-22s %10s %14s %10s %10s\n", "effect", "ms", "ms (1/4 area)", "ms/MP", "ms/MP 1/4");
  for (const Row& r : rows) {
    const double ms = TimeEffect(photo, big, repeats, r.run, r.mask, &rc);
    const int32_t rcBig = rc;
    const double quarter = TimeEffect(photoSmall, small, repeats, r.run, r.mask, &rc);
    printf("%-22s %10.1f %14.1f %10.1f %10.1f   result %d\n", r.name, ms, quarter, ms / mpBig,
           quarter / mpSmall, rcBig);
  }
  // Blemishes actually covered: luma at the spot centres after removal.
  {
    std::vector<uint8_t> work = photo.yuyv;
    KFS_Image im{};
    im.width = kW, im.height = kH, im.format = KFS_FMT_YUYV, im.one.pitch = 2 * kW, im.one.data = work.data();
    KFS_SkinContext* c = nullptr;
    KFS_Init(nullptr, KFS_FLAG_WHOLE_IMAGE, &c);
    KVX_OutlineRef ref{const_cast<KVX_Point*>(big.outline.data()), 95};
    KFS_FaceInput in{&big.box, nullptr, &ref, 1, 0};
    KFS_SetInputImage(c, &im, &in);
    KDB_Deblemish(c, &im, &im, nullptr, 0);
    int32_t covered = 0;
    for (const KVX_Point& s : big.spots)
      covered += work[(size_t(s.y) * kW + s.x) * 2 + ((s.x & 1) ? 0 : 0)] > 140;
    printf("blemishes covered: %d of %d\n", covered, kSpots);
    KFS_Release(c);
  }
  // Peers.
  {
    const int32_t side = 6 * big.spotRadius;
    double best = 1e30;
    for (int32_t r = 0; r < repeats; ++r) {
      cv::Mat dst = photo.bgr.clone();
      const auto t0 = std::chrono::steady_clock::now();
      for (int32_t i = 0; i < kSpots; ++i) {
        const KVX_Point s = big.spots[size_t(i)];
        cv::Mat patch = dst(cv::Rect(s.x - side / 2, s.y - side - side / 2, side, side)).clone();
        cv::Mat mask(side, side, CV_8UC1, cv::Scalar(255));
        cv::seamlessClone(patch, dst, mask, cv::Point(s.x, s.y), dst, cv::NORMAL_CLONE);
      }
      best = std::min(best, Ms(std::chrono::steady_clock::now() - t0));
    }
    printf("%-22s %10.1f   (OpenCV seamlessClone, %d patches of %d x %d)\n", "peer: blemish patches", best,
           kSpots, side, side);
    best = 1e30;
    for (int32_t r = 0; r < repeats; ++r) {
      cv::Mat roi = photo.bgr(cv::Rect(big.box.left, big.box.top, big.box.right - big.box.left,
                                       big.box.bottom - big.box.top)),
              lab, back;
      const auto t0 = std::chrono::steady_clock::now();
      cv::cvtColor(roi, lab, cv::COLOR_BGR2Lab);
      cv::cvtColor(lab, back, cv::COLOR_Lab2BGR);
      best = std::min(best, Ms(std::chrono::steady_clock::now() - t0));
    }
    printf("%-22s %10.1f   (OpenCV BGR -> Lab -> BGR over the face box)\n", "peer: colour pass", best);
  }
  SofteningRows(photo, big, repeats, mpBig);
  return 0;
}
