#include "engine/frame/FitCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/detect/Detector.h"
#include "engine/frame/Handle.h"
#include "engine/outline/StartShape.h"

namespace {

// The jaw line's points, from one temple round the chin to the other.
constexpr int32_t kJawFirst = 0, kJawLast = 18;
// Outlines whose chroma spreads less than this, this close to grey, carry no skin colour to read.
constexpr double kFlatChroma = 3.0;
constexpr int32_t kSamplesAcross = 48;

// The similarity that best maps the mean shape onto the points (least squares): the two shapes'
// centres, its scale-and-turn pair (a, b) (a point u about the mean's centre goes to
// (a ux - b uy, b ux + a uy) about the points' centre), the mean's squared spread about its centre and
// the points' (0 for a shape of one point).
struct MeanShapeFit {
  double mx = 0, my = 0, px = 0, py = 0, a = 0, b = 0, mm = 0, pp = 0;
};

MeanShapeFit FitMeanShape(const KVX_OutlinePoints& o) {
  const int32_t n = KVX_OUTLINE_POINTS;
  MeanShapeFit s;
  for (int32_t i = 0; i < n; ++i) {
    s.mx += Lineth_MeanShapeX[i], s.my += Lineth_MeanShapeY[i];
    s.px += o.point[i].x, s.py += o.point[i].y;
  }
  s.mx /= n, s.my /= n, s.px /= n, s.py /= n;
  double a = 0, b = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double ux = Lineth_MeanShapeX[i] - s.mx, uy = Lineth_MeanShapeY[i] - s.my;
    const double vx = o.point[i].x - s.px, vy = o.point[i].y - s.py;
    a += ux * vx + uy * vy;
    b += ux * vy - uy * vx;
    s.mm += ux * ux + uy * uy;
    s.pp += vx * vx + vy * vy;
  }
  if (s.mm > 0) s.a = a / s.mm, s.b = b / s.mm;
  return s;
}

// RMS distance of the points from the mean shape after the similarity that best maps the mean onto
// them, over the RMS radius of the points about their centre.
double ShapeDistance(const KVX_OutlinePoints& o) {
  const MeanShapeFit s = FitMeanShape(o);
  if (s.mm <= 0 || s.pp <= 0) return 1e9;
  // The best similarity leaves pp - (a^2 + b^2) mm of squared distance.
  const double left = std::max(0.0, s.pp - (s.a * s.a + s.b * s.b) * s.mm);
  return std::sqrt(left / s.pp);
}

bool Inside(const KVX_OutlinePoints& o, int32_t first, int32_t last, double x, double y) {
  bool inside = false;
  for (int32_t i = first, j = last; i <= last; j = i++) {
    const double xi = o.point[i].x, yi = o.point[i].y, xj = o.point[j].x, yj = o.point[j].y;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

bool Readable(const KVX_Image& image) {
  return (image.format == KVX_FMT_YUYV || image.format == KVX_FMT_YVYU_SWAP) && image.plane[0] &&
         image.width >= 2 && image.height >= 1;
}

// Calls take(luma, u, v) for the samples of a grid of about `across` samples across the bounding box
// of the outline's points first..last that lie inside their polygon.
template <typename Take>
void ForSamplesInside(const KVX_Image& image, const KVX_OutlinePoints& o, int32_t first, int32_t last,
                      int32_t across, Take take) {
  int32_t left = image.width, top = image.height, right = 0, bottom = 0;
  for (int32_t i = first; i <= last; ++i) {
    left = std::min(left, o.point[i].x), right = std::max(right, o.point[i].x);
    top = std::min(top, o.point[i].y), bottom = std::max(bottom, o.point[i].y);
  }
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, image.width - 1), bottom = std::min(bottom, image.height - 1);
  if (right <= left || bottom <= top) return;
  const double step = std::max(1.0, static_cast<double>(right - left) / across);
  const bool swapped = image.format == KVX_FMT_YVYU_SWAP;
  for (double y = top + step / 2; y < bottom; y += step) {
    const uint8_t* row = image.plane[0] + static_cast<int64_t>(y) * image.pitch[0];
    for (double x = left + step / 2; x < right; x += step) {
      if (!Inside(o, first, last, x, y)) continue;
      const int64_t ix = static_cast<int64_t>(x);
      const uint8_t* p = row + 4 * (ix / 2);
      take(p[(ix & 1) * 2], swapped ? p[3] : p[1], swapped ? p[1] : p[3]);
    }
  }
}

// The learnt colour model of skin against what is not skin: for each cell of 8 x 8 chroma steps (U by
// rows, V by columns), log(P(skin) / P(not skin)) in sixteenths.
constexpr int8_t kSkinColours[32 * 32] = {
#include "engine/frame/SkinColours.inc"
};

// The mean of the colour model's log ratio over the samples inside the jaw line (natural log units:
// above 0 the inside looks more like skin than not); 0 when not read (as SkinShare).
double SkinColour(const KVX_Image& image, const KVX_OutlinePoints& o) {
  if (!Readable(image)) return 0;
  int64_t inside = 0, sum = 0;
  ForSamplesInside(image, o, kJawFirst, kJawLast, kSamplesAcross, [&](int32_t, int32_t u, int32_t v) {
    ++inside;
    sum += kSkinColours[(u >> 3) * 32 + (v >> 3)];
  });
  return inside == 0 ? 0 : static_cast<double>(sum) / (16.0 * static_cast<double>(inside));
}

// How far the photo's colours spread off one line through grey in the chroma plane (the RMS
// distance of a grid of about 64 x 64 samples from the best such line, in chroma steps): a photo of
// one tint (grey, sepia, a toned black-and-white print) keeps every colour on one hue, whatever its
// luma, and spreads next to nothing; -1 when not read.
double PhotoTintSpread(const KVX_Image& image) {
  if (!Readable(image)) return -1;
  const bool swapped = image.format == KVX_FMT_YVYU_SWAP;
  const int32_t stepX = std::max(2, image.width / 64 & ~1), stepY = std::max(1, image.height / 64);
  double n = 0, uu = 0, uv = 0, vv = 0;
  for (int32_t y = stepY / 2; y < image.height; y += stepY) {
    const uint8_t* row = image.plane[0] + static_cast<int64_t>(y) * image.pitch[0];
    for (int32_t x = 0; x + 1 < image.width; x += stepX) {
      const uint8_t* p = row + 2 * x;
      const double u = (swapped ? p[3] : p[1]) - 128.0, v = (swapped ? p[1] : p[3]) - 128.0;
      n += 1, uu += u * u, uv += u * v, vv += v * v;
    }
  }
  if (n == 0) return -1;
  uu /= n, uv /= n, vv /= n;
  // The smaller eigenvalue of the second moments about grey.
  const double half = (uu + vv) / 2, root = std::sqrt(std::max(0.0, (uu - vv) * (uu - vv) / 4 + uv * uv));
  return std::sqrt(std::max(0.0, half - root));
}

// The share of skin-coloured samples inside the jaw line; -1 for a format not read, a photo of flat
// colour inside the outline (a grey photo, or a grey face in a photo with a little colour about it:
// no skin colour to read) or an outline with no sample inside.
double SkinShare(const KVX_Image& image, const KVX_OutlinePoints& o) {
  if (!Readable(image)) return -1;
  int64_t inside = 0, skin = 0;
  double su = 0, sv = 0, suu = 0, svv = 0;
  ForSamplesInside(image, o, kJawFirst, kJawLast, kSamplesAcross, [&](int32_t, int32_t u, int32_t v) {
    ++inside;
    skin += Quorvel_SkinTone(u, v);
    su += u, sv += v, suu += static_cast<double>(u) * u, svv += static_cast<double>(v) * v;
  });
  if (inside == 0) return -1;
  const double count = static_cast<double>(inside);
  const double spread = std::sqrt(std::max(0.0, (suu - su * su / count + svv - sv * sv / count) / count));
  const double mu = su / count - 128, mv = sv / count - 128;
  if (spread < kFlatChroma && std::hypot(mu, mv) < kFlatChroma) return -1;
  return static_cast<double>(skin) / count;
}

// Luma and red chroma (V) means over the samples of the image inside a polygon of the outline.
struct AreaMeans {
  double luma = 0, red = 0, lumaSquares = 0;
  int64_t count = 0;
};

AreaMeans Means(const KVX_Image& image, const KVX_OutlinePoints& o, int32_t first, int32_t last,
                int32_t samples) {
  AreaMeans a;
  ForSamplesInside(image, o, first, last, samples, [&](int32_t luma, int32_t, int32_t v) {
    a.luma += luma, a.lumaSquares += static_cast<double>(luma) * luma, a.red += v;
    ++a.count;
  });
  if (a.count > 0) {
    const double n = static_cast<double>(a.count);
    a.luma /= n, a.red /= n, a.lumaSquares /= n;
  }
  return a;
}

// How much darker the two eyes (points 39 to 50 and 51 to 62) are than the area inside the jaw line,
// in units of that area's luma spread; 0 when the eyes hold no sample.
double EyeDarkness(const KVX_Image& image, const KVX_OutlinePoints& o) {
  const AreaMeans face = Means(image, o, kJawFirst, kJawLast, kSamplesAcross);
  const AreaMeans left = Means(image, o, 39, 50, 16), right = Means(image, o, 51, 62, 16);
  if (face.count == 0 || left.count + right.count == 0) return 0;
  const double eyes = (left.luma * left.count + right.luma * right.count) / (left.count + right.count);
  const double spread = std::sqrt(std::max(1.0, face.lumaSquares - face.luma * face.luma));
  return (face.luma - eyes) / spread;
}

// How much redder the lips (points 75 to 86, the outer line) are than the area inside the jaw line,
// in chroma steps.
double LipRedness(const KVX_Image& image, const KVX_OutlinePoints& o) {
  const AreaMeans face = Means(image, o, kJawFirst, kJawLast, kSamplesAcross);
  const AreaMeans lips = Means(image, o, 75, 86, 16);
  if (face.count == 0 || lips.count == 0) return 0;
  return lips.red - face.red;
}

}  // namespace

bool KVX_FitPatch(const KVX_Image& image, const KVX_OutlinePoints& o, uint8_t* patch) {
  if (!Readable(image) || o.count != KVX_OUTLINE_POINTS) return false;
  const MeanShapeFit s = FitMeanShape(o);
  if (s.mm <= 0) return false;
  const double a = s.a, b = s.b, px = s.px, py = s.py;
  // The patch's pixels per unit of the mean shape.
  const double perUnit = kKVX_FitPatchRadius / std::sqrt(s.mm / static_cast<double>(KVX_OUTLINE_POINTS));
  const int32_t lastX = image.width - 1, lastY = image.height - 1;
  const auto luma = [&](int32_t x, int32_t y) {
    x = std::clamp(x, 0, lastX), y = std::clamp(y, 0, lastY);
    return static_cast<double>(image.plane[0][static_cast<int64_t>(y) * image.pitch[0] + 2 * x]);
  };
  for (int32_t v = 0; v < kKVX_FitPatchSide; ++v)
    for (int32_t u = 0; u < kKVX_FitPatchSide; ++u) {
      const double ux = (u + 0.5 - kKVX_FitPatchSide / 2.0) / perUnit;
      const double uy = (v + 0.5 - kKVX_FitPatchCentreY) / perUnit;
      const double x = px + a * ux - b * uy, y = py + b * ux + a * uy;
      const double fx = std::floor(x), fy = std::floor(y);
      const int32_t ix = static_cast<int32_t>(std::clamp(fx, -1.0, static_cast<double>(image.width)));
      const int32_t iy = static_cast<int32_t>(std::clamp(fy, -1.0, static_cast<double>(image.height)));
      const double wx = std::clamp(x - fx, 0.0, 1.0), wy = std::clamp(y - fy, 0.0, 1.0);
      const double top = luma(ix, iy) + wx * (luma(ix + 1, iy) - luma(ix, iy));
      const double bottom = luma(ix, iy + 1) + wx * (luma(ix + 1, iy + 1) - luma(ix, iy + 1));
      patch[v * kKVX_FitPatchSide + u] =
          static_cast<uint8_t>(std::clamp(top + wy * (bottom - top), 0.0, 255.0) + 0.5);
    }
  return true;
}

KVX_FitMeasures KVX_MeasureFit(const KVX_Image& image, const KVX_OutlinePoints& outline,
                               int32_t detectorScore) {
  KVX_FitMeasures m{};
  m.detectorScore = detectorScore;
  if (outline.count != KVX_OUTLINE_POINTS) {
    m.shapeDistance = 1e9, m.skinShare = -1, m.reason = "no whole outline";
    return m;
  }
  m.shapeDistance = ShapeDistance(outline);
  m.skinShare = SkinShare(image, outline);
  const bool read = Readable(image);
  m.eyeDarkness = read ? EyeDarkness(image, outline) : 0;
  m.lipRedness = read ? LipRedness(image, outline) : 0;
  // Flat colour (the skin share unread) carries no colour to judge.
  m.skinColour = m.skinShare >= 0 ? SkinColour(image, outline) : 0;
  m.tintSpread = PhotoTintSpread(image);
  m.pass = true;
  m.reason = "";
  if (m.shapeDistance > kKVX_MostShapeDistance) {
    m.pass = false;
    m.reason = "the outline's shape is far from a face's";
  } else if (m.skinShare >= 0 && m.skinShare < kKVX_LeastSkinShare) {
    m.pass = false;
    m.reason = "too little skin inside the outline";
  } else if (read && m.eyeDarkness < kKVX_LeastEyeDarkness) {
    m.pass = false;
    m.reason = "no dark eyes inside the outline";
  } else if (detectorScore >= 0 && detectorScore <= kKVX_WeakDetectorScore && m.skinShare >= 0 &&
             m.tintSpread >= kKVX_LeastPhotoTintSpread && m.skinColour < kKVX_LeastSkinColourOfWeakFaces &&
             m.eyeDarkness < kKVX_LeastEyeDarknessOfWeakFaces) {
    m.pass = false;
    m.reason = "a weak detection without skin colour or dark eyes";
  }
  return m;
}

namespace {

// Measures the outline, prints its line (the face's number and box only name it, pooled marks a face
// the detector's pooling of windows that nearly pass made) and gives the check's result.
int CheckAndLog(const KVX_Image& image, const KVX_OutlineRef& outline, int face, const KVX_Rect* box,
                int32_t detectorScore, const double* stages, const char* partOf = nullptr,
                bool pooled = false) {
  KVX_OutlinePoints points{};
  points.count = outline.count == KVX_OUTLINE_POINTS ? KVX_OUTLINE_POINTS : 0;
  for (int32_t i = 0; i < points.count; ++i) points.point[i] = outline.points[i];
  KVX_FitMeasures m = KVX_MeasureFit(image, points, detectorScore);
  if (m.pass && partOf) m.pass = false, m.reason = partOf;
  const KVX_Rect r = box ? *box : KVX_Rect{};
  char score[32] = "";
  if (detectorScore >= 0)
    std::snprintf(score, sizeof(score), ", score %d%s", detectorScore, pooled ? ", pooled" : "");
  char stageText[64] = "";
  if (stages)
    std::snprintf(stageText, sizeof(stageText), ", stages %.0f %.0f %.0f %.0f", stages[0], stages[1],
                  stages[2], stages[3]);
  if (!m.pass) {
    KVX_PrintMessage(
        "Face(%d) at (%d,%d)-(%d,%d) dropped, not a face: %s (shape %.3f, skin %.2f, eyes %.2f, lips %.1f, "
        "colour %.2f, tint %.1f%s%s)\n",
        face, r.left, r.top, r.right, r.bottom, m.reason, m.shapeDistance, m.skinShare, m.eyeDarkness,
        m.lipRedness, m.skinColour, m.tintSpread, score, stageText);
    return KVX_ERR_NOT_A_FACE;
  }
  KVX_PrintMessage(
      "Face(%d) at (%d,%d)-(%d,%d) fit checked: shape %.3f, skin %.2f, eyes %.2f, lips %.1f, colour %.2f, "
      "tint %.1f%s%s\n",
      face, r.left, r.top, r.right, r.bottom, m.shapeDistance, m.skinShare, m.eyeDarkness, m.lipRedness,
      m.skinColour, m.tintSpread, score, stageText);
  return KVX_OK;
}

bool SameBox(const KVX_Rect& a, const KVX_Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Whether detected face `face` (score `score`) lies inside or beside a much larger detected face of
// the photo that the detector is at least as sure of: the second box the detector gives on a part of
// a face it found (an eye, an ear).
bool PartOfALargerFace(const KVX_Handle& handle, int32_t face, int32_t score) {
  const KVX_Rect& a = handle.detectedRect[face];
  const double side = a.right - a.left, x = (a.left + a.right) / 2.0, y = (a.top + a.bottom) / 2.0;
  for (int32_t g = 0; g < handle.detectedCount && g < handle.faceCount; ++g) {
    const KVX_Rect& b = handle.detectedRect[g];
    if (g == face || handle.detectedScore[g] < score || !SameBox(handle.faceRect[g], b)) continue;
    const double larger = b.right - b.left;
    if (larger < kKVX_LeastSideRatioToAWholeFace * side) continue;
    const double dx = std::fabs(x - (b.left + b.right) / 2.0), dy = std::fabs(y - (b.top + b.bottom) / 2.0);
    if (std::max(dx, dy) <= kKVX_MostCentreDistanceOfAFacePart * larger) return true;
  }
  return false;
}

// Prints the outline stages' per-point window scores of the face's fit, one stage a line (the points
// the stage did not search as 0).
void LogPointScores(const KVX_Handle& handle, int32_t face) {
  for (int32_t s = 0; s < 4; ++s) {
    char text[KVX_OUTLINE_POINTS * 8 + 1] = "";
    size_t used = 0;
    for (int32_t i = 0; i < KVX_OUTLINE_POINTS && used < sizeof(text); ++i)
      used += static_cast<size_t>(std::snprintf(text + used, sizeof(text) - used, " %.0f",
                                                static_cast<double>(handle.fitPointScore[face][s][i])));
    KVX_PrintMessage("Face(%d) stage %d point scores:%s\n", face, s + 1, text);
  }
}

}  // namespace

KVX_API int KVX_CheckOutlineFit(const KVX_Image* image, const KVX_OutlineRef* outline, int face,
                                const KVX_Rect* box) {
  if (!image || !outline || !outline->points) return KVX_ERR_BAD_ARGUMENT;
  return CheckAndLog(*image, *outline, face, box, -1, nullptr);
}

KVX_API int KVX_CheckFaceFit(const KVX_Handle* handle, const KVX_OutlineRef* outline, int face) {
  if (!handle || !outline || !outline->points || face < 0 || face >= handle->faceCount)
    return KVX_ERR_BAD_ARGUMENT;
  const KVX_Rect& box = handle->faceRect[face];
  // The detector's score holds while the face is the one it found.
  int32_t score = -1;
  if (face < handle->detectedCount && SameBox(handle->detectedRect[face], box))
    score = handle->detectedScore[face];
  const bool part = score >= 0 && PartOfALargerFace(*handle, face, score);
  if (handle->fitScored[face] && KVX_LogOn()) LogPointScores(*handle, face);
  return CheckAndLog(handle->image, *outline, face, &box, score,
                     handle->fitScored[face] ? handle->fitStageScore[face] : nullptr,
                     part ? "a part of a larger face the detector is surer of" : nullptr,
                     score >= 0 && handle->detectedPooled[face] != 0);
}
