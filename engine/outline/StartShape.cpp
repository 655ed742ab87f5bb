/*
 * Builds a 95-point face outline from a face box and 16 key points. The mean shape is scaled into
 * the box first, then key points replace the anchors, and the remaining points are interpolated
 * between anchors with fixed fractions. All helpers read and write the same point array through
 * Shape, so their order in Lineth_BuildStartShape is part of the result. In the end only points 4,
 * 9 and 14 can still hold their mean position, when their key was rejected.
 */
#include "engine/outline/StartShape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct Pt {
  int32_t x, y;
};

// (v * n) >> s with the product first (64-bit, so that no sheet coordinate can overflow it).
inline int32_t MulShift(int32_t v, int32_t n, int32_t s) {
  return static_cast<int32_t>((static_cast<int64_t>(v) * n) >> s);
}
inline int32_t Half(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) + b) / 2);
}
inline int32_t Trunc(double v) {
  return static_cast<int32_t>(v);
}

// A view of the caller's array: Set writes straight through, while operator[] returns a copy that
// later writes do not change.
class Shape {
 public:
  explicit Shape(int32_t (*p)[2]) : p_(p) {}
  Pt operator[](int32_t i) const { return {p_[i][0], p_[i][1]}; }
  void Set(int32_t i, Pt v) { p_[i][0] = v.x, p_[i][1] = v.y; }
  void Set(int32_t i, int32_t x, int32_t y) { p_[i][0] = x, p_[i][1] = y; }

 private:
  int32_t (*p_)[2];
};

// Takes the chin and face-side keys only when they are plausible; otherwise the mean position
// stays. Contour interpolates between these three points, so this must run before it.
void ContourAnchors(Shape& P, const Lineth_FaceBox& B, const Pt* K) {
  // The chin must lie more than 60% of the way from the lower lip to the box bottom. With the lip
  // at 150 and the bottom at 200, a y of 181 passes and 180 does not.
  if (K[14].y - K[11].y > 0.6 * (static_cast<double>(B.y) + B.height - K[11].y)) P.Set(9, K[14]);
  // The side point must be within 1.2 eye widths of the outer eye corner, so 48 pixels for an eye
  // from 100 to 140. Corners in swapped order reject it.
  if (std::fabs(static_cast<double>(K[0].x) - K[12].x) < 1.2 * (static_cast<double>(K[3].x) - K[0].x))
    P.Set(4, K[12]);
  if (std::fabs(static_cast<double>(K[13].x) - K[7].x) < 1.2 * (static_cast<double>(K[7].x) - K[4].x))
    P.Set(14, K[13]);
}

void Copies(Shape& P, const Pt* K) {
  static constexpr int32_t kCopies[][2] = {{19, 1}, {24, 2}, {29, 5}, {34, 6}, {39, 0}, {45, 3},
                                           {51, 4}, {57, 7}, {75, 8}, {78, 9}, {81, 10}};
  for (const auto& c : kCopies) P.Set(c[0], K[c[1]]);
  // The lip point is pushed down by a third of the distance between the two lip keys: 120 and 150
  // give 160.
  P.Set(84, K[11].x, K[11].y + (K[11].y - K[9].y) / 3);
}

void Contour(Shape& P, const Lineth_FaceBox& B) {
  const Pt p4 = P[4], p9 = P[9], p14 = P[14];
  const int32_t dx = p9.x - p4.x, dy = p9.y - p4.y, ex = p14.x - p9.x, ey = p14.y - p9.y;
  static constexpr int32_t kUpper[4][2] = {{164, 819}, {123, 614}, {82, 410}, {41, 205}};
  // Point 19 already comes from a key, but 35 here and 31 and 47 below are still mean positions.
  // Running Brow or Eyes earlier would change these heights.
  const int32_t h = p4.y - ((P[35].y + P[19].y) >> 1);
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t u = p4.x - MulShift(dx, kUpper[k][0], 10);
    // Inside the box u is kept, apart from truncation; outside, a fifth of the overshoot remains.
    // With the box edge at 100, u = 90 becomes 98.
    P.Set(k, Trunc(0.8 * std::max(u, B.x) + 0.2 * u), p4.y - MulShift(h, kUpper[k][1], 10));
  }
  P.Set(5, p4.x + MulShift(dx, 123, 10), p4.y + MulShift(dy, 266, 10));
  P.Set(6, p4.x + MulShift(dx, 287, 10), p4.y + (dy >> 1));
  P.Set(7, p4.x + MulShift(dx, 492, 10), p4.y + MulShift(dy, 3, 2));
  P.Set(8, p4.x + MulShift(dx, 737, 10), p4.y + MulShift(dy, 942, 10));
  P.Set(10, p9.x + MulShift(ex, 246, 10), p9.y + MulShift(ey, 61, 10));
  P.Set(11, p9.x + MulShift(ex, 471, 10), p9.y + MulShift(ey, 205, 10));
  P.Set(12, p9.x + MulShift(ex, 676, 10), p9.y + MulShift(ey, 430, 10));
  P.Set(13, p9.x + MulShift(ex, 901, 10), p9.y + MulShift(ey, 737, 10));
  const int32_t g = p14.y - ((P[47].y + P[31].y) >> 1);
  for (int32_t k = 0; k < 4; ++k) {
    // Mirrors the left side with the table reversed, since the points climb from 15 to 18 but
    // descend from 0 to 3.
    const int32_t u = p14.x + MulShift(ex, kUpper[3 - k][0], 10);
    P.Set(15 + k, Trunc(0.2 * u + 0.8 * std::min(u, B.x + B.width)),
          p14.y - MulShift(g, kUpper[3 - k][1], 10));
  }
}

// One brow from its outer/inner end `from` to `to`; q holds the outline indices of the points in the
// roles of 20, 21, 22, 23, 25, 26, 27, 28.
void Brow(Shape& P, int32_t from, int32_t to, const int32_t q[8]) {
  const Pt s = P[from], e = P[to];
  // c is about 15% of the brow's horizontal span and moves the upper points up and the lower ones
  // down. From (100, 50) to (200, 60), c is 15, so q[0] is (125, 37) and q[7] is (125, 67).
  const int32_t a = e.x - s.x, b = e.y - s.y, c = MulShift(a, 154, 10);
  P.Set(q[0], s.x + (a >> 2), s.y + (b >> 2) - c);
  P.Set(q[1], s.x + (a >> 1), s.y + (b >> 1) - c);
  P.Set(q[2], s.x + MulShift(a, 3, 2), s.y + MulShift(b, 3, 2) - c);
  P.Set(q[3], Half(P[q[2]].x, e.x), Half(P[q[2]].y, e.y));
  // Set before q[4], which takes its height from halfway between this point and the brow's end.
  P.Set(q[5], P[q[2]].x, s.y + MulShift(b, 3, 2) + c);
  P.Set(q[4], P[q[3]].x, Half(P[q[5]].y, e.y));
  P.Set(q[6], P[q[1]].x, s.y + (b >> 1) + c);
  P.Set(q[7], P[q[0]].x, s.y + (b >> 2) + c);
}

// One eye from corner `from` to corner `to`: lid points in the roles of 41, 42, 43, 47, 48, 49.
void EyeLids(Shape& P, int32_t from, int32_t to, const int32_t q[6]) {
  const Pt s = P[from], e = P[to];
  // The lids sit a quarter of the eye's width above and below the line between the corners: 10
  // pixels each way for an eye 40 wide.
  const int32_t a = e.x - s.x, b = e.y - s.y, r = a >> 2;
  P.Set(q[0], s.x + r, s.y + (b >> 2) - r);
  P.Set(q[1], s.x + (a >> 1), s.y + (b >> 1) - r);
  P.Set(q[2], s.x + MulShift(a, 3, 2), s.y + MulShift(b, 3, 2) - r);
  P.Set(q[3], s.x + MulShift(a, 3, 2), s.y + MulShift(b, 3, 2) + r);
  P.Set(q[4], s.x + (a >> 1), s.y + (b >> 1) + r);
  P.Set(q[5], s.x + r, s.y + (b >> 2) + r);
}

void Mid(Shape& P, int32_t out, int32_t u, int32_t v) {
  P.Set(out, Half(P[u].x, P[v].x), Half(P[u].y, P[v].y));
}

// Lid points come first for each eye, because the Mid calls then halve the gaps between them and
// the corners.
void Eyes(Shape& P) {
  static constexpr int32_t kLeft[6] = {41, 42, 43, 47, 48, 49}, kRight[6] = {53, 54, 55, 59, 60, 61};
  EyeLids(P, 39, 45, kLeft);
  Mid(P, 40, 41, 39);
  Mid(P, 44, 45, 43);
  Mid(P, 46, 47, 45);
  Mid(P, 50, 49, 39);
  EyeLids(P, 51, 57, kRight);
  Mid(P, 52, 51, 53);
  Mid(P, 56, 57, 55);
  Mid(P, 58, 59, 57);
  Mid(P, 62, 51, 61);
}

// Places two points on each of the four stretches between the lip anchors, at about one and two
// thirds across (341 and 683 of 1024), with separate vertical fractions to curve the line.
void OuterLip(Shape& P) {
  const Pt p75 = P[75], p78 = P[78], p81 = P[81], p84 = P[84];
  P.Set(76, p75.x + MulShift(p78.x - p75.x, 341, 10), p75.y + ((p78.y - p75.y) >> 1));
  P.Set(77, p75.x + MulShift(p78.x - p75.x, 683, 10), p75.y + MulShift(p78.y - p75.y, 853, 10));
  P.Set(79, p78.x + MulShift(p81.x - p78.x, 341, 10), p78.y + MulShift(p81.y - p78.y, 171, 10));
  P.Set(80, p78.x + MulShift(p81.x - p78.x, 683, 10), p78.y + ((p81.y - p78.y) >> 1));
  P.Set(82, p81.x - MulShift(p81.x - p84.x, 341, 10), p81.y - MulShift(p81.y - p84.y, 853, 10));
  P.Set(83, p81.x - MulShift(p81.x - p84.x, 683, 10), p84.y);
  P.Set(85, p84.x - MulShift(p84.x - p75.x, 341, 10), p84.y - MulShift(p84.y - p75.y, 68, 10));
  P.Set(86, p84.x - MulShift(p84.x - p75.x, 683, 10), p84.y - MulShift(p84.y - p75.y, 341, 10));
}

// Needs OuterLip to have run, as it takes its heights from points 77, 79, 83 and 85.
void InnerLip(Shape& P) {
  const int32_t w = P[81].x - P[75].x;
  P.Set(87, P[75].x + (w >> 3), P[75].y);
  P.Set(91, P[81].x - (w >> 3), P[81].y);
  // The upper inner points drop by a quarter of m and the lower ones rise by about 45%. With m =
  // 40, points 89 and 93 lie 10 and 22 below point 78, an opening of 12.
  const int32_t v = P[91].x - P[87].x, m = P[84].y - P[78].y, x87 = P[87].x;
  P.Set(88, x87 + (v >> 2), P[77].y + (m >> 2));
  P.Set(89, x87 + (v >> 1), P[78].y + (m >> 2));
  P.Set(90, x87 + MulShift(v, 3, 2), P[79].y + (m >> 2));
  P.Set(92, x87 + MulShift(v, 3, 2), P[83].y - MulShift(m, 461, 10));
  P.Set(93, x87 + (v >> 1), P[84].y - MulShift(m, 461, 10));
  P.Set(94, x87 + (v >> 2), P[85].y - MulShift(m, 461, 10));
}

// Spans the nose between the inner eye corners 45 and 51, which Copies must have set, and the nose
// key k.
void Nose(Shape& P, Pt k) {
  const Pt l = P[45], r = P[51];
  const double s = static_cast<double>(r.x) - l.x;
  const double kx = k.x, ky = k.y;
  // Goes a fifth of the way toward the corner in x but away from it in y, which puts the point
  // below the key. For k = (150, 140) and l = (130, 100) it is (146, 148).
  P.Set(68, Trunc(kx - (kx - l.x) * 0.2), Trunc(ky + (ky - l.y) * 0.2));
  P.Set(69, Trunc(kx - (kx - r.x) * 0.2), Trunc(ky + (ky - r.y) * 0.2));
  P.Set(70, Trunc(kx + s * 0.5), k.y);
  P.Set(71, Trunc(kx + s * 0.5), Trunc(ky - (ky - r.y) * 0.2));
  P.Set(67, Trunc(kx - s * 0.5), k.y);
  P.Set(66, Trunc(kx - s * 0.5), Trunc(ky - (ky - l.y) * 0.2));
  const int32_t vl = Trunc(l.x + s * 0.25);
  P.Set(63, vl, l.y);
  P.Set(64, vl, Trunc(l.y + (ky - l.y) * 0.3));
  P.Set(65, vl, Trunc(l.y + (ky - l.y) * 0.4));
  const int32_t vr = Trunc(r.x - s * 0.25);
  P.Set(74, vr, r.y);
  P.Set(73, vr, Trunc(r.y + (ky - r.y) * 0.3));
  P.Set(72, vr, Trunc(r.y + (ky - r.y) * 0.4));
}

}  // namespace

// The mean coordinates are fractions of the box, scaled by its size and shifted by its origin; the
// float result is truncated to a whole pixel.
void Lineth_PlaceMeanShape(const Lineth_FaceBox* box, int32_t points[95][2], const float* meanX,
                           const float* meanY) {
  for (int32_t i = 0; i < LINETH_OUTLINE_POINTS; ++i) {
    points[i][0] =
        static_cast<int32_t>(static_cast<float>(box->width) * meanX[i] + static_cast<float>(box->x));
    points[i][1] =
        static_cast<int32_t>(static_cast<float>(box->height) * meanY[i] + static_cast<float>(box->y));
  }
}

void Lineth_BuildStartShape(Lineth_StartShapeRecord* work, const Lineth_FaceBox* box,
                            const int32_t keys[16][2]) {
  // Fills every outline point first, since ContourAnchors may leave some in place and Contour
  // reads others before they are refined. The record's reserved bytes are not touched.
  Lineth_PlaceMeanShape(box, work->points, Lineth_MeanShapeX, Lineth_MeanShapeY);
  Pt K[LINETH_KEY_POINTS];
  for (int32_t k = 0; k < LINETH_KEY_POINTS; ++k) K[k] = {keys[k][0], keys[k][1]};
  Shape P(work->points);
  ContourAnchors(P, *box, K);
  Copies(P, K);
  Contour(P, *box);
  static constexpr int32_t kLeftBrow[8] = {20, 21, 22, 23, 25, 26, 27, 28};
  static constexpr int32_t kRightBrow[8] = {30, 31, 32, 33, 35, 36, 37, 38};
  Brow(P, 19, 24, kLeftBrow);
  Brow(P, 29, 34, kRightBrow);
  Eyes(P);
  OuterLip(P);
  InnerLip(P);
  Nose(P, K[15]);
}
