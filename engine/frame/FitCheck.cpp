#include "engine/frame/FitCheck.h"

#include <algorithm>
#include <cmath>

#include "engine/detect/Detector.h"
#include "engine/outline/StartShape.h"

namespace {

// The jaw line's points, from one temple round the chin to the other.
constexpr int32_t kJawFirst = 0, kJawLast = 18;
// Photos whose chroma spreads less than this carry no skin colour to read.
constexpr double kFlatChroma = 3.0;
constexpr int32_t kSamplesAcross = 48;

// RMS distance of the points from the mean shape after the similarity that best maps the mean onto
// them (least squares), over the RMS radius of the points about their centre.
double ShapeDistance(const KVX_OutlinePoints& o) {
  const int32_t n = KVX_OUTLINE_POINTS;
  double mx = 0, my = 0, px = 0, py = 0;
  for (int32_t i = 0; i < n; ++i) {
    mx += Lineth_MeanShapeX[i], my += Lineth_MeanShapeY[i];
    px += o.point[i].x, py += o.point[i].y;
  }
  mx /= n, my /= n, px /= n, py /= n;
  double a = 0, b = 0, mm = 0, pp = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double ux = Lineth_MeanShapeX[i] - mx, uy = Lineth_MeanShapeY[i] - my;
    const double vx = o.point[i].x - px, vy = o.point[i].y - py;
    a += ux * vx + uy * vy;
    b += ux * vy - uy * vx;
    mm += ux * ux + uy * uy;
    pp += vx * vx + vy * vy;
  }
  if (mm <= 0 || pp <= 0) return 1e9;
  // The best similarity leaves pp - (a^2 + b^2) / mm of squared distance.
  const double left = std::max(0.0, pp - (a * a + b * b) / mm);
  return std::sqrt(left / pp);
}

bool InsideJaw(const KVX_OutlinePoints& o, double x, double y) {
  bool inside = false;
  for (int32_t i = kJawFirst, j = kJawLast; i <= kJawLast; j = i++) {
    const double xi = o.point[i].x, yi = o.point[i].y, xj = o.point[j].x, yj = o.point[j].y;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// The share of skin-coloured samples inside the jaw line; -1 for a format not read, a photo of flat
// colour or an outline with no sample inside.
double SkinShare(const KVX_Image& image, const KVX_OutlinePoints& o) {
  if ((image.format != KVX_FMT_YUYV && image.format != KVX_FMT_YVYU_SWAP) || !image.plane[0] ||
      image.width < 2 || image.height < 1)
    return -1;
  int32_t left = image.width, top = image.height, right = 0, bottom = 0;
  for (int32_t i = kJawFirst; i <= kJawLast; ++i) {
    left = std::min(left, o.point[i].x), right = std::max(right, o.point[i].x);
    top = std::min(top, o.point[i].y), bottom = std::max(bottom, o.point[i].y);
  }
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, image.width - 1), bottom = std::min(bottom, image.height - 1);
  if (right <= left || bottom <= top) return -1;
  const double step = std::max(1.0, static_cast<double>(right - left) / kSamplesAcross);
  const bool swapped = image.format == KVX_FMT_YVYU_SWAP;
  int64_t inside = 0, skin = 0;
  double su = 0, sv = 0, suu = 0, svv = 0;
  for (double y = top + step / 2; y < bottom; y += step) {
    const uint8_t* row = image.plane[0] + static_cast<int64_t>(y) * image.pitch[0];
    for (double x = left + step / 2; x < right; x += step) {
      if (!InsideJaw(o, x, y)) continue;
      const uint8_t* p = row + 4 * (static_cast<int64_t>(x) / 2);
      const int32_t u = swapped ? p[3] : p[1], v = swapped ? p[1] : p[3];
      ++inside;
      skin += Quorvel_SkinTone(u, v);
      su += u, sv += v, suu += double{u} * u, svv += double{v} * v;
    }
  }
  if (inside == 0) return -1;
  const double count = static_cast<double>(inside);
  const double spread = std::sqrt(std::max(0.0, (suu - su * su / count + svv - sv * sv / count) / count));
  const double mu = su / count - 128, mv = sv / count - 128;
  // Grey or toned inside the outline: no colour to judge by.
  if (spread < kFlatChroma && std::hypot(mu, mv) < kFlatChroma) return -1;
  return static_cast<double>(skin) / count;
}

}  // namespace

KVX_FitMeasures KVX_MeasureFit(const KVX_Image& image, const KVX_OutlinePoints& outline) {
  KVX_FitMeasures m{};
  if (outline.count != KVX_OUTLINE_POINTS) {
    m.shapeDistance = 1e9, m.skinShare = -1, m.reason = "no whole outline";
    return m;
  }
  m.shapeDistance = ShapeDistance(outline);
  m.skinShare = SkinShare(image, outline);
  m.pass = true;
  m.reason = "";
  if (m.shapeDistance > kKVX_MostShapeDistance) {
    m.pass = false;
    m.reason = "the outline's shape is far from a face's";
  } else if (m.skinShare >= 0 && m.skinShare < kKVX_LeastSkinShare) {
    m.pass = false;
    m.reason = "too little skin inside the outline";
  }
  return m;
}
