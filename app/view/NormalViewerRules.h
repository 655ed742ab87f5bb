#pragma once
// The edit view's viewer rules without elements: the zoom onto a face (the scale that lets the face
// fill 90 % of the view along its tighter side, the offset that brings its centre to the view's
// centre), and the manual spot tool's click, radius, cursor placement and size steps.
// CNormalCompareViewer applies them to its views.

#include <cstdint>

namespace MyApp {

// The face fills this share of the view along its tighter side.
constexpr double kFaceFillShare = 0.9;
// A fit scale below this is not known yet: the face zoom retries.
constexpr double kFitScaleUnknown = 1e-9;
constexpr int32_t kFaceZoomRetryId = 1;
constexpr int32_t kFaceZoomRetryMs = 50;
// A release this close to its press is a click.
constexpr double kSpotClickSlop = 4.0;
constexpr int32_t kSpotSizes[] = {10, 20, 40, 60, 80};
constexpr int32_t kSpotSizeCount = 5;
// Cursor numbers of the main window manager's table.
constexpr int32_t kCursorNormal = 1;
constexpr int32_t kCursorHand = 10;

struct tagFaceRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

enum class FaceZoom {
  None,        // an empty rectangle
  Refused,     // no photo size, or the rectangle reaches past the photo
  RetryLater,  // the fit scale is not known yet
  Zoom,
};
struct tagFaceZoomPlan {
  FaceZoom kind = FaceZoom::None;
  double scale = 0;
  double offsetX = 0;
  double offsetY = 0;
};
tagFaceZoomPlan PlanFaceZoom(const tagFaceRect& face, int32_t photoWidth, int32_t photoHeight,
                             double fitScale, double viewWidth, double viewHeight, double maxScale);

// A release at (x, y) after a press at (px, py) places a spot.
bool IsSpotClick(double x, double y, double px, double py);
// The stored radius of a spot drawn with the cursor size at the view's scale.
int32_t SpotRadiusForScale(int32_t cursorSize, double scale);
// The next cursor size up or down; no step past the ends.
int32_t StepSpotSize(int32_t size, bool up);
// The index of the cursor picture for a size, -1 for a size without one.
int32_t SpotPictureIndex(int32_t size);

}  // namespace MyApp
