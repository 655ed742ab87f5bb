/*
 * Works out where a zoom is headed and how far along it is at a given time, without touching any
 * view. One of the two Begin functions fills the animation record, ZoomFrameAt then turns elapsed
 * seconds into a scale and an offset, and ZoomStepContinue re-aims the record in mid-run. Wheel
 * steps move by index through the level table, while the record's own easing curve supplies the
 * progress. A Begin that returns false leaves the record reset, so its targets must not be used
 * then.
 */
#include "app/view/ZoomSteps.h"

#include <algorithm>
#include <cmath>

namespace MyApp {

// Must stay in rising order, because ZoomLevelIndex walks it upward and compares against midpoints
// of neighbours.
const std::array<double, kZoomLevelCount> kZoomLevels = {
    0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09, 0.10,  //
    0.11, 0.12, 0.13, 0.14, 0.16, 0.19, 0.21, 0.25, 0.28, 0.33,  //
    0.38, 0.43, 0.50, 0.57, 0.66, 0.76, 0.87, 1.00, 1.15, 1.32,  //
    1.52, 1.75, 2.01, 2.31, 2.66, 3.06, 3.52, 4.00};

namespace {

constexpr int32_t kLastLevel = kZoomLevelCount - 1;
constexpr int32_t kMinSegments = 20;
constexpr int32_t kMaxSegments = 2000;
constexpr double kStandardX1 = 0.6;
constexpr double kStandardY1 = 0.9;
constexpr double kStandardX2 = 0.01;
constexpr double kStandardY2 = 0.9;
// The squared distance of the standard P2 from the origin.
constexpr double kStandardP2Length2 = kStandardX2 * kStandardX2 + kStandardY2 * kStandardY2;

double Level(int32_t i) {
  return kZoomLevels[static_cast<size_t>(std::clamp(i, 0, kLastLevel))];
}

// Step 3 of aiming at a level: snap to fit first, then to 100 %.
void SnapLevelTarget(tagZoomAnimation* anim, double fit) {
  // Fit is tested first, so a target equal to a fit scale of 0.97 stays there although it lies in
  // the 100 % band.
  if (std::fabs(anim->targetScale - fit) <= kSnapToFit) {
    anim->targetScale = fit;
  } else if (anim->targetScale >= kSnapActualLow && anim->targetScale <= kSnapActualHigh) {
    anim->targetScale = 1.0;
  }
  // Replaces the caller's flag so that it describes the final target, also when a table level
  // happens to equal fit.
  anim->targetIsFit = std::fabs(anim->targetScale - fit) <= kScaleEpsilon;
}

// Moves value toward target by progress p, never beyond target.
double Toward(double start, double target, double p) {
  const double v = start + (target - start) * p;
  // The direction picks the bound: from 1.0 to 0.5 a progress of 1.02 gives 0.49, which is held at
  // 0.5.
  return start <= target ? std::min(v, target) : std::max(v, target);
}

}  // namespace

int32_t ZoomLevelIndex(double scale) {
  if (scale <= kZoomLevels.front()) return 0;
  if (scale >= kZoomLevels.back()) return kLastLevel;
  // Stops at index 36 at the latest, so that i + 1 is still a level. For 1.06 it stops at 27
  // (1.00); the midpoint to 1.15 is 1.075, so the result is 27.
  int32_t i = 0;
  while (i + 1 < kLastLevel && scale >= Level(i + 1)) ++i;
  const double lo = Level(i);
  const double hi = Level(i + 1);
  return scale >= lo + (hi - lo) * 0.5 ? i + 1 : i;
}

int32_t ZoomStepsFromNotches(int32_t notches) {
  switch (notches) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 6;
    case 5:
      return 7;
    default:
      return notches >= 6 ? notches + 3 : 0;
  }
}

CZoomEasing::CZoomEasing() {
  UseStandardCurve();
}

// The weights depend on the segment count alone, so moving a control point does not need them
// again. The count must be above zero, as it is the divisor.
void CZoomEasing::InitEasingCurve(int32_t segments) {
  m_basis.resize(static_cast<size_t>(segments) + 1);
  for (int32_t i = 0; i <= segments; ++i) {
    const double t = static_cast<double>(i) / segments;
    const double u = 1.0 - t;
    m_basis[static_cast<size_t>(i)] = {u * u * u, 3 * t * u * u, 3 * t * t * u, t * t * t};
  }
}

void CZoomEasing::SetCurve(int32_t segments, double x1, double y1, double x2, double y2) {
  if (segments == m_segments && x1 == m_x1 && y1 == m_y1 && x2 == m_x2 && y2 == m_y2) return;
  // Has to compare before m_segments is overwritten. The count starts at 0, so the constructor's
  // call fills the weights.
  if (segments != m_segments) InitEasingCurve(segments);
  m_segments = segments;
  m_x1 = x1;
  m_y1 = y1;
  m_x2 = x2;
  m_y2 = y2;
  BuildEasingCurve();
}

void CZoomEasing::UseStandardCurve() {
  SetCurve(kEasingSegments, kStandardX1, kStandardY1, kStandardX2, kStandardY2);
}

void CZoomEasing::SetEasingSlope(double slope, double duration) {
  // The usual 0.8 s gives 48 segments, the same as the standard curve, so switching between the
  // two keeps the weights.
  const int32_t segments = std::clamp(static_cast<int32_t>(duration * 60), kMinSegments, kMaxSegments);
  // Solves d * d * (1 + slope * slope) = 0.8101 for the x of P2. A slope of 0 puts P2 at about
  // (0.9, 0), a slope of 1 at about (0.636, 0.636).
  const double d = std::sqrt(kStandardP2Length2 / (slope * slope + 1));
  SetCurve(segments, kStandardX1, kStandardY1, d, d * slope);
}

void CZoomEasing::BuildEasingCurve() {
  const size_t n = static_cast<size_t>(m_segments) + 1;
  m_points.assign(n, tagEasingPoint{});
  for (size_t i = 0; i < n; ++i) {
    const auto& b = m_basis[i];
    // P0 = (0, 0) and P3 = (2, 1).
    m_points[i].x = (b[1] * m_x1 + b[2] * m_x2 + b[3] * kEasingCurveEndX) * kEasingScale;
    m_points[i].y = (b[1] * m_y1 + b[2] * m_y2 + b[3] * 1.0) * kEasingScale;
  }
  auto chord = [&](size_t a, size_t c) {
    const double dx = m_points[c].x - m_points[a].x;
    return dx != 0 ? (m_points[c].y - m_points[a].y) / dx : 0.0;
  };
  // Each slope is the chord between the two neighbours; the first and last points have one
  // neighbour and use themselves as the other end. Both axes carry the same factor, so the slope
  // needs no scaling back.
  for (size_t i = 0; i < n; ++i) {
    const size_t a = i == 0 ? 0 : i - 1;
    const size_t c = i + 1 < n ? i + 1 : n - 1;
    m_points[i].slope = chord(a, c);
  }
}

// Outside the sampled range the end point's values are returned, and without points both results
// are 0. Either output may be null.
void CZoomEasing::EasingValueAt(double x, double* y, double* slope) const {
  const size_t n = m_points.size();
  double py = 0;
  double ps = 0;
  if (n > 0) {
    size_t lo = 0;
    size_t hi = n - 1;
    const double sx = x * kEasingScale;
    if (sx <= m_points[lo].x) {
      py = m_points[lo].y;
      ps = m_points[lo].slope;
    } else if (sx >= m_points[hi].x) {
      py = m_points[hi].y;
      ps = m_points[hi].slope;
    } else {
      // Invariant: points[lo].x < sx < points[hi].x, unless an exact hit ends the search.
      bool hit = false;
      // The halving relies on x rising from sample to sample, which holds for the control points
      // set here.
      while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (m_points[mid].x == sx) {
          py = m_points[mid].y;
          ps = m_points[mid].slope;
          hit = true;
          break;
        }
        (m_points[mid].x < sx ? lo : hi) = mid;
      }
      if (!hit) {
        const tagEasingPoint& a = m_points[lo];
        const tagEasingPoint& b = m_points[hi];
        // Between samples the slope is that of the straight piece, not a blend of the slopes
        // stored at its ends.
        ps = (b.y - a.y) / (b.x - a.x);
        py = a.y + (sx - a.x) * ps;
      }
    }
  }
  if (y) *y = py / kEasingScale;
  if (slope) *slope = ps;
}

// Leaves the easing curve as it is; the Begin functions select the standard one, which costs
// nothing if it is already in place.
void tagZoomAnimation::Reset() {
  startScale = 0;
  targetScale = 0;
  startOffset = {};
  targetOffset = {};
  scaleAnimates = true;
  offsetAnimates = false;
  targetIsFit = true;
  targetIsActual = false;
  zoomIn = false;
  startTime = 0;
  aboutPointer = false;
}

bool ZoomStepBegin(tagZoomAnimation* anim, int32_t steps, bool zoomIn, double fit, double current,
                   bool aboutPointer, bool toFit, bool toActual, int64_t now) {
  anim->Reset();
  anim->scaleAnimates = true;
  anim->zoomIn = zoomIn;
  anim->aboutPointer = aboutPointer;
  anim->targetIsFit = toFit;
  anim->targetIsActual = toActual;
  anim->startScale = current;
  if (toFit) {
    anim->targetScale = fit;
  } else if (toActual) {
    anim->targetScale = 1.0;
  } else {
    // Steps count from the nearest level, not from the exact scale: one step in from 1.06 counts
    // from 1.00 and aims at 1.15.
    const int32_t c = ZoomLevelIndex(current);
    if (zoomIn) {
      anim->targetScale = Level(std::min(c + steps, kLastLevel));
    } else {
      anim->targetScale = Level(std::max(c - steps, 0));
      // Zooming out by steps stops at fit: with fit at 0.40, four steps out from 0.50 reach 0.28
      // in the table and end at 0.40.
      if (anim->targetScale <= fit) anim->targetScale = fit;
    }
    SnapLevelTarget(anim, fit);
  }
  // Catches a step with nowhere to go, such as one further in at 4.00, before a run is started for
  // it.
  if (std::fabs(anim->targetScale - current) <= kScaleEpsilon) {
    anim->Reset();
    return false;
  }
  anim->easing.UseStandardCurve();
  anim->startTime = now;
  return true;
}

bool ZoomToRectBegin(tagZoomAnimation* anim, bool zoomIn, double fit, double current, double target,
                     tagZoomOffset currentOffset, tagZoomOffset targetOffset, int64_t now) {
  anim->Reset();
  anim->targetIsFit = true;
  anim->scaleAnimates = std::fabs(target - current) > kScaleEpsilon;
  if (anim->scaleAnimates) {
    anim->zoomIn = zoomIn;
    anim->startScale = current;
    // With fit at 0.40 a target of 0.404 becomes 0.40. There is no snap to 100 % here.
    anim->targetScale = std::fabs(target - fit) <= kSnapToFit ? fit : target;
    anim->targetIsFit = std::fabs(anim->targetScale - fit) <= kScaleEpsilon;
  }
  anim->offsetAnimates = std::fabs(targetOffset.x - currentOffset.x) > kScaleEpsilon ||
                         std::fabs(targetOffset.y - currentOffset.y) > kScaleEpsilon;
  if (anim->offsetAnimates) {
    anim->startOffset = currentOffset;
    anim->targetOffset = targetOffset;
  }
  // An unchanged scale with a changed offset is still a run, so both must be still to give up.
  if (!anim->scaleAnimates && !anim->offsetAnimates) {
    anim->Reset();
    return false;
  }
  anim->easing.UseStandardCurve();
  anim->startTime = now;
  return true;
}

void ZoomStepContinue(tagZoomAnimation* anim, int32_t steps, double slope, double fit, double current,
                      int64_t now) {
  // Progress starts again from 0 with the new start time, so the run must start from the scale on
  // screen to avoid a jump.
  anim->startScale = current;
  const int32_t e = ZoomLevelIndex(current);
  const int32_t f = ZoomLevelIndex(anim->targetScale);
  if (anim->zoomIn) {
    anim->targetScale = Level(std::min(f + steps, kLastLevel));
  } else {
    // When the old target lies below the current level this is steps below that target: at 0.87
    // (26) heading for 0.66 (24), one more step gives 26 - 1 - 2 = 23, or 0.57.
    anim->targetScale = Level(std::max(e - steps - std::abs(f - e), 0));
    if (anim->targetScale <= fit) anim->targetScale = fit;
  }
  SnapLevelTarget(anim, fit);
  anim->easing.SetEasingSlope(slope, kZoomDurationSeconds);
  anim->startTime = now;
}

double ZoomProgressAt(const tagZoomAnimation& anim, double seconds) {
  double p = 0;
  // Time past the end is held at x = 2, where the curve reaches 1. On the standard curve 0.4 s
  // reads x = 1, with about 94 % of the change already made.
  anim.easing.EasingValueAt(std::min(seconds, kZoomDurationSeconds) / kZoomDurationSeconds * kEasingCurveEndX,
                            &p, nullptr);
  return std::min(p, 1.0);
}

tagZoomFrame ZoomFrameAt(const tagZoomAnimation& anim, double seconds, double currentScale,
                         tagZoomOffset currentOffset) {
  tagZoomFrame frame;
  frame.done = seconds >= kZoomDurationSeconds;
  const double p = ZoomProgressAt(anim, seconds);
  // Being at the target scale ends the run early, and an animated offset then goes to its target
  // in the same frame.
  if (anim.scaleAnimates && std::fabs(anim.targetScale - currentScale) <= kScaleEpsilon) frame.done = true;
  if (!anim.scaleAnimates && anim.offsetAnimates &&
      std::fabs(currentOffset.x - anim.targetOffset.x) <= kScaleEpsilon &&
      std::fabs(currentOffset.y - anim.targetOffset.y) <= kScaleEpsilon) {
    frame.done = true;
  }
  frame.scale = currentScale;
  if (anim.scaleAnimates) {
    // The last frame takes the target itself, so no rounding from the curve remains.
    frame.scale = frame.done ? anim.targetScale : Toward(anim.startScale, anim.targetScale, p);
  }
  if (anim.offsetAnimates) {
    frame.setOffset = true;
    frame.offset = frame.done ? anim.targetOffset
                              : tagZoomOffset{Toward(anim.startOffset.x, anim.targetOffset.x, p),
                                              Toward(anim.startOffset.y, anim.targetOffset.y, p)};
  }
  return frame;
}

tagZoomOffset ZoomOffsetAboutPointer(tagZoomOffset offset, double pointerX, double pointerY, double cx,
                                     double cy, double fromScale, double toScale) {
  // Offsets are in unscaled units, hence the divisions, and neither scale may be 0. With the
  // pointer 100 right of the centre, going from 1.0 to 2.0 changes x by -100 + 50 = -50.
  return {offset.x - (pointerX - cx) / fromScale + (pointerX - cx) / toScale,
          offset.y - (pointerY - cy) / fromScale + (pointerY - cy) / toScale};
}

}  // namespace MyApp
