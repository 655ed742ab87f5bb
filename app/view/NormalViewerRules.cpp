/*
 * Works out, from plain numbers and without shared state, where a face zoom ends up and how the
 * spot cursor's click, radius and size steps behave.
 */
#include "app/view/NormalViewerRules.h"

#include <algorithm>
#include <cmath>

namespace MyApp {

tagFaceZoomPlan PlanFaceZoom(const tagFaceRect& face, int32_t photoWidth, int32_t photoHeight,
                             double fitScale, double viewWidth, double viewHeight, double maxScale) {
  tagFaceZoomPlan plan;
  if (face.right <= face.left || face.bottom <= face.top) return plan;
  if (photoWidth == 0 || photoHeight == 0 || face.left < 0 || face.top < 0 || face.right > photoWidth ||
      face.bottom > photoHeight) {
    plan.kind = FaceZoom::Refused;
    return plan;
  }
  // The distance from the face's centre to the photo's centre: with a photo 1000 wide and a face
  // from 100 to 300, (1000 - 300 - 100) * 0.5 = 300.
  plan.offsetX = (photoWidth - face.right - face.left) * 0.5;
  plan.offsetY = (photoHeight - face.bottom - face.top) * 0.5;
  if (fitScale < kFitScaleUnknown) {
    plan.kind = FaceZoom::RetryLater;
    return plan;
  }
  const double fw = face.right - face.left;
  const double fh = face.bottom - face.top;
  // A 200 x 300 face in an 800 x 600 view: 800 * 300 > 600 * 200, so the height is tighter and s =
  // 600 / 300 = 2, or 1.8 after the fill share. The result is then kept between fitScale and
  // maxScale.
  double s = viewWidth * fh > viewHeight * fw ? viewHeight / fh : viewWidth / fw;
  s *= kFaceFillShare;
  s = std::max(fitScale, s) >= maxScale ? maxScale : std::max(s, fitScale);
  plan.kind = FaceZoom::Zoom;
  plan.scale = s;
  return plan;
}

bool IsSpotClick(double x, double y, double px, double py) {
  return std::fabs(x - px) <= kSpotClickSlop && std::fabs(y - py) <= kSpotClickSlop;
}

int32_t SpotRadiusForScale(int32_t cursorSize, double scale) {
  if (scale <= 0) return 0;
  // Rounds to the nearest whole number: size 20 at scale 3 gives 6.67 + 0.5, cut to 7.
  return static_cast<int32_t>(cursorSize / scale + 0.5);
}

int32_t StepSpotSize(int32_t size, bool up) {
  // Sizes between the steps work too: 25 goes up to 40 and down to 20.
  if (up) {
    for (int32_t s : kSpotSizes) {
      if (s > size) return s;
    }
    return kSpotSizes[kSpotSizeCount - 1];
  }
  for (int32_t i = kSpotSizeCount - 1; i >= 0; --i) {
    if (kSpotSizes[i] < size) return kSpotSizes[i];
  }
  return kSpotSizes[0];
}

int32_t SpotPictureIndex(int32_t size) {
  for (int32_t i = 0; i < kSpotSizeCount; ++i) {
    if (kSpotSizes[i] == size) return i;
  }
  return -1;
}

}  // namespace MyApp
