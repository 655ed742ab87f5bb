#pragma once
// The viewer's zoom steps: the table of zoom levels, the animation record, the easing curve and the
// rules that aim an animation at the next level, at fit, at 100 % or at a face. Plain arithmetic with
// no window: the compare viewer owns one CZoomAnimation and drives it from its wheel timers and its
// frame clock (ZoomWheel.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace MyApp {

constexpr int32_t kZoomLevelCount = 38;
constexpr double kZoomMaxScale = 4.0;
constexpr double kZoomDurationSeconds = 0.8;
constexpr int32_t kEasingSegments = 48;
// The curve runs from (0, 0) to (2, 1); the frame tick and the continuation read it at s / 0.8 * 2.
constexpr double kEasingCurveEndX = 2.0;
// Sampled points are stored multiplied by this.
constexpr double kEasingScale = 65535.0;

// A level target this close to the fit scale ends at fit.
constexpr double kSnapToFit = 0.005;
// A level target in this band ends at 100 %.
constexpr double kSnapActualLow = 0.95;
constexpr double kSnapActualHigh = 1.05;
// Scales and offsets within this are equal.
constexpr double kScaleEpsilon = 1e-6;

extern const std::array<double, kZoomLevelCount> kZoomLevels;

// 0 at or below 0.01, 37 at or above 4.0, else the nearest level (a tie goes up).
int32_t ZoomLevelIndex(double scale);

// Wheel notches gathered by a timer to the levels stepped: 1, 2, 4, 6, 7, then n + 3.
int32_t ZoomStepsFromNotches(int32_t notches);

struct tagEasingPoint {
  double x = 0;
  double y = 0;
  double slope = 0;
};

// The cubic Bezier easing curve from (0, 0) to (2, 1), sampled at segments + 1 points.
class CZoomEasing {
 public:
  CZoomEasing();
  // The standard curve (48 segments, P1 (0.6, 0.9), P2 (0.01, 0.9)); rebuilt only when it differs.
  void UseStandardCurve();
  // Keeps P1 and the distance of the standard P2 from the origin, turns P2 along slope a.
  void SetEasingSlope(double slope, double duration);
  // y and slope of the curve at x (the curve's own x, 0 to 2).
  void EasingValueAt(double x, double* y, double* slope) const;

  int32_t SegmentCount() const { return m_segments; }
  double X1() const { return m_x1; }
  double Y1() const { return m_y1; }
  double X2() const { return m_x2; }
  double Y2() const { return m_y2; }
  const tagEasingPoint& Point(int32_t i) const { return m_points[static_cast<std::size_t>(i)]; }

 private:
  void InitEasingCurve(int32_t segments);
  void SetCurve(int32_t segments, double x1, double y1, double x2, double y2);
  void BuildEasingCurve();

  // The curve's shape: segment count and the two inner control points.
  int32_t m_segments = 0;
  double m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
  // Bernstein weights per sample and the sampled points (x and y times 65535).
  std::vector<std::array<double, 4>> m_basis;
  std::vector<tagEasingPoint> m_points;
};

struct tagZoomOffset {
  double x = 0;
  double y = 0;
};

// One viewer's running (or last) zoom animation.
struct tagZoomAnimation {
  // Scale from and to, offset from and to.
  double startScale = 0;
  double targetScale = 0;
  tagZoomOffset startOffset;
  tagZoomOffset targetOffset;
  // What animates and how the end behaves.
  bool scaleAnimates = true;
  bool offsetAnimates = false;
  bool targetIsFit = true;
  bool targetIsActual = false;
  bool zoomIn = false;
  // Performance-counter value at the start.
  int64_t startTime = 0;
  // The image point under the pointer stays in place while the scale changes.
  bool aboutPointer = false;
  CZoomEasing easing;

  void Reset();
};

// Aims a step (steps levels in or out, or to fit or 100 %); false when the scale is already there.
bool ZoomStepBegin(tagZoomAnimation* anim, int32_t steps, bool zoomIn, double fit, double current,
                   bool aboutPointer, bool toFit, bool toActual, int64_t now);
// Aims a face zoom (scale and offset); false when nothing is to animate.
bool ZoomToRectBegin(tagZoomAnimation* anim, bool zoomIn, double fit, double current, double target,
                     tagZoomOffset currentOffset, tagZoomOffset targetOffset, int64_t now);
// Re-aims a running animation steps levels beyond its old target, keeping its speed (slope).
void ZoomStepContinue(tagZoomAnimation* anim, int32_t steps, double slope, double fit, double current,
                      int64_t now);

// One frame of the animation: what the viewer sets.
struct tagZoomFrame {
  bool done = false;
  double scale = 0;  // the scale to set (the current one when the scale does not animate)
  bool setOffset = false;
  tagZoomOffset offset;
};
// The progress along the curve (capped at 1) after seconds.
double ZoomProgressAt(const tagZoomAnimation& anim, double seconds);
// The frame at seconds since the start, from the current scale and offset.
tagZoomFrame ZoomFrameAt(const tagZoomAnimation& anim, double seconds, double currentScale,
                         tagZoomOffset currentOffset);
// The offset that keeps the image point under the pointer in place when the scale goes from e to f;
// c is the centre of the photo rectangle the pointer lies in.
tagZoomOffset ZoomOffsetAboutPointer(tagZoomOffset offset, double pointerX, double pointerY, double cx,
                                     double cy, double fromScale, double toScale);

}  // namespace MyApp
