/*
 * Turns pointer samples into evenly spaced dabs and queues them in a ring for the brush to take
 * out. CMultiTrack holds the settings, the ring and up to kTrackCount tracks; each CTrack follows
 * one pointer from Begin through Move to End. Advance measures the way from the last dab to the
 * new sample, UpdateWidth derives width and step, and StepLine, directly or through StepCurve,
 * places the dabs. Distance too short for a dab is not lost, because m_last stays at the last dab
 * until another is placed. Path vectors are in sixteenths of a pixel, steps in whole pixels.
 */
#include "app/skinmask/MultiTrack.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "app/skinmask/BrushImage.h"

uint32_t IntSqrt(uint64_t n) {
  // A double has 53 bits of precision, so the root of a large n can be off; the two loops bring it
  // to the exact floor.
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return static_cast<uint32_t>(r);
}

namespace {

// Limits only the position, which keeps the squared distances within 64 bits; pressure and time
// pass unchanged.
VelBrushPoint Bounded(const VelBrushPoint& p) {
  VelBrushPoint q = p;
  q.x = std::clamp(p.x, -kPointLimit, kPointLimit);
  q.y = std::clamp(p.y, -kPointLimit, kPointLimit);
  return q;
}

// Steps and minimum moves of at most 2^24 pixels keep their 1/16 multiples in 32 bits.
int32_t FractionOfMean(int32_t setting, float mean, int32_t least) {
  // The setting counts in 1/1024 of the mean width, rounded to nearest: 256 at a mean of 40 gives
  // 10752 / 1024, cut to 10.
  const float value = (static_cast<float>(setting) * mean + 512.0f) * 0.0009765625f;
  return std::clamp(BrushTrunc(value), least, kPointLimit);
}

constexpr int32_t kCurveSamples = 65536;

}  // namespace

// ---------------------------------------------------------------------------------------------
// CTrack

void CTrack::Reset() {
  m_active = false;
  CurveEmpty();
}

// subX and subY are in 1/256 pixel. The width is remembered as the previous one here, so smoothing
// and spacing compare with the last dab emitted.
void CTrack::EmitDab(int32_t x, int32_t y, int32_t subX, int32_t subY) {
  VelBrushDab dab{};
  dab.x = x;
  dab.y = y;
  dab.width = m_width;
  dab.strength = static_cast<uint16_t>(std::clamp(m_strength, 0, 1024));
  dab.subX = static_cast<uint16_t>(subX);
  dab.subY = static_cast<uint16_t>(subY);
  dab.alpha = 255;
  m_brush->PushDab(dab);
  m_previousWidth = m_width;
}

// A second Begin on an active track is ignored. The strength is taken from the brush here and used
// for the dabs that follow.
void CTrack::Begin(const VelBrushPoint& input) {
  if (m_active) return;
  const VelBrushPoint p = Bounded(input);
  m_strength = m_brush->m_strength;
  m_active = true;
  m_last = p;
  m_remX = m_remY = 0;
  m_timeSum = m_distanceSum = 0;
  m_times.clear();
  m_distances.clear();
  m_widthSum = 0;
  m_widths.clear();
  m_width = 0;
  // A negative value means no dab yet: SmoothWidth then sets no limit, and UpdateWidth takes the
  // current width as the previous one. It must be set before the UpdateWidth call.
  m_previousWidth = -1;
  UpdateWidth(p, 0, 0);
  EmitDab(p.x, p.y, 0, 0);
  CurveEmpty();
  CurvePut(p);
}

// Returns 1 when the sample was handed to Advance, even if it was too near to give a dab. A sample
// that differs from m_last only in time is dropped.
int32_t CTrack::Move(const VelBrushPoint& input) {
  if (!m_active) return 0;
  const VelBrushPoint p = Bounded(input);
  if (p.x == m_last.x && p.y == m_last.y && p.pressure == m_last.pressure) return 0;
  Advance(p, false);
  return 1;
}

// The sample first goes through as an ordinary move; the final pass then ignores the minimum move,
// closes the gap a curve leaves and adds the tail.
void CTrack::End(const VelBrushPoint& input) {
  const VelBrushPoint p = Bounded(input);
  Move(p);
  Advance(p, true);
  m_active = false;
}

void CTrack::UpdateWidth(const VelBrushPoint& p, int64_t distance, int32_t timeDelta) {
  const CMultiTrack& b = *m_brush;
  if (b.m_widthMode == kWidthSpeed || b.m_speedWindowMode == 3) TrackSpeed(distance, timeDelta);
  const int32_t size = b.size();
  if (b.m_widthMode == kWidthPressure) {
    m_width = static_cast<float>(int64_t{size} * p.pressure / 1024);
    SmoothWidth();
  } else if (b.m_widthMode == kWidthSpeed) {
    if (m_distanceSum == 0) {
      m_width = static_cast<float>(size / 8);
    } else if (b.m_speedSensitivity == 0) {
      m_width = static_cast<float>(size);
    } else {
      // Slow movement gives wide dabs. With sensitivity 8, distance 100 and time 90 the quotient
      // is 90 / (100 + 80) = 0.5, and 0.5 to the power 0.7 turns size 40 into 24.
      const float quotient = static_cast<float>(m_timeSum) /
                             static_cast<float>(((int64_t{b.m_speedSensitivity} * m_distanceSum) >> 3) + 80);
      m_width = static_cast<float>(BrushTrunc(std::pow(quotient, 0.7f) * static_cast<float>(size)));
    }
    m_width = std::min(m_width, static_cast<float>(size));
    // Applied after the upper limit, so the minimum wins if the two conflict.
    m_width = std::max(m_width, static_cast<float>(b.minimumWidth()));
    SmoothWidth();
  } else {
    m_width = static_cast<float>(size);
  }
  // Comes after smoothing, so the history holds widths without the random factor.
  if (b.m_randomWidth != 0) {
    const int64_t low = b.minimumWidth();
    const int64_t f = low + int64_t{BrushRand()} * (b.m_randomWidth - low) / kBrushRandMax;
    m_width = static_cast<float>(f) * m_width / 100.0f;
  }
  if (m_previousWidth < 0) m_previousWidth = m_width;
  // Spacing follows the mean of the last dab's width and the new one, so the gap changes gradually
  // with the width. The step is at least 1, since StepLine needs progress and StepsToSkip divides
  // by it.
  const float mean = (m_width + m_previousWidth) * 0.5f;
  m_step = FractionOfMean(b.m_spacing, mean, 1);
  m_minMove = FractionOfMean(b.m_minimumMove, mean, 0);
}

void CTrack::TrackSpeed(int64_t distance, int32_t timeDelta) {
  m_times.push_back(timeDelta);
  m_distances.push_back(distance);
  m_timeSum += timeDelta;
  m_distanceSum += distance;
  // Old samples go only while more than 50 time units would remain: times 40, 40, 40 drop one and
  // keep 80, while a single sample of 200 stays.
  while (m_timeSum >= 100 && !m_times.empty() && m_timeSum - m_times.front() > 50) {
    m_timeSum -= m_times.front();
    m_distanceSum -= m_distances.front();
    m_times.pop_front();
    m_distances.pop_front();
  }
}

void CTrack::SmoothWidth() {
  m_widths.push_back(m_width);
  m_widthSum += m_width;
  // The mean includes the new width; the oldest leaves only afterwards. The queue keeps the raw
  // widths, not the averaged or limited ones.
  m_width = m_widthSum / static_cast<float>(m_widths.size());
  if (static_cast<int32_t>(m_widths.size()) >= kWidthHistory) {
    m_widthSum -= m_widths.front();
    m_widths.pop_front();
  }
  if (m_previousWidth > 0) {
    // A previous width of 20 with ratio 0.1 and limit 5 allows a change of 2, so the result stays
    // within 18 to 22.
    const float limit = std::min(m_previousWidth * m_brush->m_widthChangeRatio, m_brush->m_widthChangeLimit);
    if (m_width > m_previousWidth + limit) m_width = m_previousWidth + limit;
    if (m_width < m_previousWidth - limit) m_width = m_previousWidth - limit;
  }
}

// Finds the point `along` sixteenths from m_last in the direction (c, d) of length e, which must
// not be 0. Working from m_last each time keeps rounding from adding up. For c = 48, d = 64, e =
// 80 and along = 32, ox is 19, which with no earlier remainder is 1 pixel and 3/16.
void CTrack::PlaceDab(int64_t along, int64_t e, int64_t c, int64_t d, int32_t* x, int32_t* y, int32_t* rx,
                      int32_t* ry) {
  const int64_t ox = (along * c + (e >> 1)) / e;
  const int64_t oy = (along * d + (e >> 1)) / e;
  if (m_brush->m_subPixel != 0) {
    const int64_t sx = m_remX + ox, sy = m_remY + oy;
    *x = static_cast<int32_t>(m_last.x + (sx >> 4));
    *y = static_cast<int32_t>(m_last.y + (sy >> 4));
    *rx = static_cast<int32_t>(sx & 15);
    *ry = static_cast<int32_t>(sy & 15);
  } else {
    *x = static_cast<int32_t>(m_last.x + ((ox + 8) >> 4));
    *y = static_cast<int32_t>(m_last.y + ((oy + 8) >> 4));
    *rx = *ry = 0;
  }
}

// Gives how many coming steps are sure to stay outside the visible box. It is 0 for widths that
// vary by pressure, speed or chance, because there each UpdateWidth call alters the state and
// skipping would change later dabs.
int64_t CTrack::StepsToSkip(int32_t x, int32_t y, int64_t c, int64_t d) const {
  CodecRect box;
  const CMultiTrack& b = *m_brush;
  if (!b.VisibleBox(&box) || b.m_widthMode == kWidthPressure || b.m_widthMode == kWidthSpeed ||
      b.m_randomWidth != 0)
    return 0;
  // Each step moves a dab at most one step along either axis.
  constexpr int64_t kAway = INT64_MAX / 4;
  int64_t skip = 0;
  auto side = [&](int64_t gap, bool away) {
    // The largest count of the four sides holds, as being beyond one side is enough. A gap of 100
    // with step 8 gives 11; a path that runs parallel to the side or away from it never arrives.
    if (gap > 0) skip = std::max(skip, away ? kAway : gap / m_step - 1);
  };
  side(int64_t{box.left} - x, c <= 0);
  side(int64_t{x} - box.right, c >= 0);
  side(int64_t{box.top} - y, d <= 0);
  side(int64_t{y} - box.bottom, d >= 0);
  return skip;
}

// Places a dab at each full step towards p and leaves the rest for the next call: 25 pixels with
// step 10 give dabs at 10 and 20.
void CTrack::StepLine(const VelBrushPoint& p, int64_t e, int64_t c, int64_t d) {
  int64_t remaining = e >> 4;
  if (remaining < m_step || e <= 0) return;
  int64_t along = int64_t{m_step} * 16;
  int32_t x = m_last.x, y = m_last.y, rx = m_remX, ry = m_remY;
  bool first = true;
  do {
    PlaceDab(along, e, c, d, &x, &y, &rx, &ry);
    // After the first dab a fixed width keeps the step; dabs that cannot reach the picture are
    // passed over, the last dab of the segment always placed so that the path carries on from it.
    const int64_t skip = first ? 0 : StepsToSkip(x, y, c, d);
    if (skip == 0) EmitDab(x, y, rx * 16, ry * 16);
    remaining -= m_step;
    along += int64_t{m_step} * 16;
    UpdateWidth(p, 0, 0);
    if (skip > 0 && remaining >= m_step) {
      // The cap leaves at least one step for the loop: remaining 95, step 10 and a large skip give
      // k = 8 and leave 15.
      const int64_t k = std::min(skip, (remaining - m_step) / m_step);
      remaining -= k * m_step;
      along += k * m_step * 16;
    }
    first = false;
  } while (remaining >= m_step);
  // The position is that of the last dab, not of p, while pressure and time are those of p.
  m_last = VelBrushPoint{x, y, p.pressure, p.time};
  m_remX = rx;
  m_remY = ry;
}

void CTrack::CurvePut(const VelBrushPoint& p) {
  m_curveHead = (m_curveHead + 1) % kCurveSlots;
  m_curve[m_curveHead] = p;
  m_curveCount = std::min(m_curveCount + 1, kCurveSlots);
}

// Follows one span of a uniform cubic B-spline. It passes near B and C, not through them: it
// starts at (A + 4B + C) / 6 and ends where the next span starts, so spans join smoothly.
void CTrack::StepCurve(const VelBrushPoint& p) {
  // A oldest, B and C the span followed, D the newest (p).
  const VelBrushPoint& A = Curve(3);
  const VelBrushPoint& B = Curve(2);
  const VelBrushPoint& C = Curve(1);
  const VelBrushPoint& D = p;
  auto coefficients = [](float a, float b, float c, float d, float k[4]) {
    k[0] = 4.0f * b / 6.0f + a / 6.0f + c / 6.0f;
    k[1] = (c - a) * 0.5f;
    k[2] = (a + c) * 0.5f - b;
    k[3] = (b - c) * 0.5f + (d - a) / 6.0f;
  };
  float kx[4], ky[4];
  coefficients(static_cast<float>(A.x), static_cast<float>(B.x), static_cast<float>(C.x),
               static_cast<float>(D.x), kx);
  coefficients(static_cast<float>(A.y), static_cast<float>(B.y), static_cast<float>(C.y),
               static_cast<float>(D.y), ky);
  // One sample a pixel of the span's longer side; spans longer than any picture are sampled more
  // coarsely (StepLine still places every dab between samples).
  const int32_t reach = std::min(std::max(std::abs(C.x - B.x), std::abs(C.y - B.y)), kCurveSamples);
  const float dt = reach > 0 ? 1.0f / static_cast<float>(reach) : 1.0f;
  for (int32_t i = 0;; ++i) {
    const float t = static_cast<float>(i) * dt;
    if (!(t < 1.0f)) break;
    const float X = t * t * kx[2] + t * t * t * kx[3] + t * kx[1] + kx[0];
    const float Y = t * t * ky[2] + t * t * t * ky[3] + t * ky[1] + ky[0];
    const int64_t c = int64_t{BrushTrunc(16.0f * X)} - 16 * int64_t{m_last.x} - m_remX;
    const int64_t d = int64_t{BrushTrunc(16.0f * Y)} - 16 * int64_t{m_last.y} - m_remY;
    const int64_t e = IntSqrt(static_cast<uint64_t>(c * c + d * d));
    // Samples nearer than a step are passed over; m_last stays, so the distance grows until a dab
    // fits.
    if (e >= int64_t{m_step} * 16) StepLine(p, e, c, d);
    if (reach == 0) break;
  }
}

void CTrack::Advance(const VelBrushPoint& p, bool final) {
  int64_t c = 0, d = 0, e = 0;
  auto measure = [&](int32_t sign) {
    c = (int64_t{p.x} - m_last.x) * 16 + sign * m_remX;
    d = (int64_t{p.y} - m_last.y) * 16 + sign * m_remY;
    e = IntSqrt(static_cast<uint64_t>(c * c + d * d));
  };
  switch (m_trackMode) {
    case kTrackPoint:
      // Point mode places one dab per sample and leaves the width as Begin set it.
      EmitDab(p.x, p.y, 0, 0);
      m_last = p;
      m_remX = m_remY = 0;
      break;
    case kTrackLine:
      measure(-1);
      if (e == 0) return;
      // Returning without moving m_last lets small moves add up until they reach the minimum.
      if (!final && e < int64_t{m_minMove} * 16) return;
      UpdateWidth(p, e >> 4, p.time - m_last.time);
      StepLine(p, e, c, d);
      break;
    case kTrackCurve: {
      measure(+1);
      if (e == 0) return;
      // The minimum applies only once the curve has all its points, so that the first ones are
      // collected quickly.
      if (!final && m_curveCount == kCurveSlots && e < int64_t{m_minMove} * 16) return;
      UpdateWidth(p, e >> 4, p.time - m_last.time);
      // End passes the same position twice, and a repeated point would distort the curve.
      if (!(p.x == Curve(0).x && p.y == Curve(0).y)) {
        CurvePut(p);
        if (m_curveCount == 2) {
          // 80 sixteenths are 5 pixels; so short a first segment is drawn straight.
          if (e <= 80) {
            StepLine(p, e, c, d);
          } else {
            // A long first segment: a straight third, then the curve through its thirds.
            const VelBrushPoint L = m_last;
            const VelBrushPoint q1{
                static_cast<int32_t>(L.x + ((c / 3) >> 4)), static_cast<int32_t>(L.y + ((d / 3) >> 4)),
                L.pressure + (p.pressure - L.pressure) / 3, L.time + (p.time - L.time) / 3};
            const VelBrushPoint q2{static_cast<int32_t>(L.x + ((2 * c / 3) >> 4)),
                                   static_cast<int32_t>(L.y + ((2 * d / 3) >> 4)),
                                   L.pressure + 2 * (p.pressure - L.pressure) / 3,
                                   L.time + 2 * (p.time - L.time) / 3};
            StepLine(q1, e / 3, c / 3, d / 3);
            // The start point and p are already stored; emptying lets the four points go in again
            // in path order.
            CurveEmpty();
            CurvePut(L);
            CurvePut(q1);
            CurvePut(q2);
            CurvePut(p);
            StepCurve(p);
          }
        } else if (m_curveCount == kCurveSlots) {
          StepCurve(p);
        }
      }
      // The curve trails the newest point, so the last stretch to p is drawn straight. It is
      // measured again because StepCurve may have moved m_last.
      if (final && m_curveCount > 2) {
        measure(+1);
        StepLine(p, e, c, d);
      }
      break;
    }
    default:
      break;
  }
  if (final && m_brush->m_widthMode == kWidthSpeed && m_trackMode != kTrackPoint) TailOff(p, e, c, d);
}

// Continues past the end of the stroke: only the direction of (c, d) is used, and e does not limit
// the length. From width 6 down to a minimum of 2 it places 9 dabs.
void CTrack::TailOff(const VelBrushPoint&, int64_t e, int64_t c, int64_t d) {
  if (e <= 0) return;
  const float least = static_cast<float>(m_brush->minimumWidth());
  int64_t along = int64_t{m_step} * 16;
  // The width falls by half a pixel a dab; the count bound only matters for absurd widths.
  for (int32_t n = 0; n < kDabRingSize; ++n) {
    int32_t x, y, rx, ry;
    PlaceDab(along, e, c, d, &x, &y, &rx, &ry);
    EmitDab(x, y, rx * 16, ry * 16);
    m_width = static_cast<float>(static_cast<double>(m_width) - 0.5);
    along += int64_t{m_step} * 16;
    if (least > m_width) break;
    m_step = FractionOfMean(m_brush->m_spacing, (m_width + m_previousWidth) * 0.5f, 1);
  }
}

// ---------------------------------------------------------------------------------------------
// CMultiTrack

CMultiTrack::CMultiTrack(CodecAllocator allocator) : m_allocator(allocator) {
  m_ring = static_cast<VelBrushDab*>(
      CodecMemAlloc(allocator, kDabRingSize * static_cast<int32_t>(sizeof(VelBrushDab))));
}

CMultiTrack::~CMultiTrack() {
  CodecMemFree(m_allocator, m_ring);
}

void CMultiTrack::ResetTracks() {
  EmptyRing();
  for (auto& track : m_tracks)
    if (track) track->Reset();
}

// Ends each active track at its own last point with pressure 0. EmptyRing has to come last, since
// End pushes dabs of its own.
void CMultiTrack::EndAllTracks(int32_t time) {
  for (auto& track : m_tracks) {
    if (!track || !track->Active()) continue;
    VelBrushPoint p = track->LastPoint();
    p.pressure = 0;
    p.time = time;
    track->End(p);
  }
  EmptyRing();
}

// Tracks are created on first use; an index out of range or a failed allocation leaves the call
// without effect.
void CMultiTrack::TrackBegin(int32_t index, const VelBrushPoint& p) {
  if (index < 0 || index >= kTrackCount) return;
  if (!m_tracks[index]) {
    m_tracks[index].reset(new (std::nothrow) CTrack(this));
    if (!m_tracks[index]) return;
    // Needed because SetTrackMode reaches only the tracks that exist when it is called.
    m_tracks[index]->SetTrackMode(m_trackMode);
  }
  m_tracks[index]->Begin(p);
}

void CMultiTrack::TrackMove(int32_t index, const VelBrushPoint& p) {
  if (CTrack* track = Track(index)) track->Move(p);
}

void CMultiTrack::TrackEnd(int32_t index, const VelBrushPoint& p) {
  if (CTrack* track = Track(index)) track->End(p);
}

int32_t CMultiTrack::PushDab(const VelBrushDab& dab) {
  if (m_ring == nullptr) return -1;
  const int32_t next = (m_write + 1) % kDabRingSize;
  // One slot stays free, since equal positions mean an empty ring; at most kDabRingSize - 1 dabs
  // wait. When full, the new dab is refused and those waiting are kept.
  if (next == m_read) return -1;
  const int32_t at = m_write;
  m_ring[at] = dab;
  m_write = next;
  return at;
}

bool CMultiTrack::PopDab(VelBrushDab* dab) {
  if (m_ring == nullptr || m_read == m_write) return false;
  *dab = m_ring[m_read];
  m_read = (m_read + 1) % kDabRingSize;
  return true;
}

void CMultiTrack::SetSizeAndMinimum(int32_t size) {
  m_size = size;
  // The ratio is in 1/1024 of the size: 200 at ratio 256 gives 50. Both setters recompute this, so
  // their order does not matter.
  m_minimumWidth = static_cast<int32_t>(int64_t{m_size} * m_minimumWidthRatio / 1024);
}

void CMultiTrack::SetMinimumWidthRatio(int32_t ratio) {
  m_minimumWidthRatio = ratio;
  m_minimumWidth = static_cast<int32_t>(int64_t{m_size} * m_minimumWidthRatio / 1024);
}

void CMultiTrack::SetTrackMode(int32_t mode) {
  m_trackMode = mode;
  for (auto& track : m_tracks)
    if (track) track->SetTrackMode(mode);
}
