// makeupdata <out.dat> [sheet.png]: draws the default makeup models by rule and writes them as the
// records of the default model file; with a second argument also a contact sheet of every record,
// its planes side by side and its anchor points marked in red.
// makeupdata --featuremodel <dir>: the sources of the makeup templates of the effect panels, two per
// kind, in <dir>/<kind>/: a style description <stem>.txt with its model picture <stem>.model.png
// (the style writer turns both into <stem>.cng), the thumbnail <stem>.jpg, the colour list
// <stem>.ini and, for eye shadow and blush, one layer picture <stem>_<i>.png per colour.
//
// Every template is drawn for the first eye or cheek (the one on the image's left) in its own frame,
// grey planes as 8-bit coverage or tone, colour pictures as blue, green, red bytes. Widths are
// multiples of 4 and every plane's pitch is its row length. Nothing here is trained: the shapes are
// drawn from simple curves, gradients and a fixed pseudo-random sequence.
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/ToolCli.h"

namespace {

const toolcli::Tool kTool{
    "makeupdata",
    "Usage: makeupdata OUT.dat [SHEET.png]\n"
    "       makeupdata --featuremodel DIR",
    "Draws the default makeup models by rule and writes them as the records of the default model file;\n"
    "with SHEET.png also a contact sheet of every record. With --featuremodel it writes the sources of\n"
    "the effect panels' makeup templates into DIR/<kind>/.",
    {{"--featuremodel", true}}};

constexpr double kPi = 3.14159265358979323846;

enum : int32_t { kGrey1 = 17, kBgr24 = 51 };

struct Point {
  int32_t x, y;
};

struct Record {
  int32_t type;
  const char* name;
  std::vector<Point> anchors;
  std::vector<int32_t> values;
  int32_t width = 0, height = 0, code = 0;
  std::vector<std::vector<uint8_t>> planes;  // rows of width (x 3 for colour) bytes
};

// A float canvas of one grey plane.
struct Canvas {
  int32_t w, h;
  std::vector<double> v;
  Canvas(int32_t width, int32_t height, double fill) : w(width), h(height), v(size_t(width) * height, fill) {}
  double& at(int32_t x, int32_t y) { return v[size_t(y) * w + x]; }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = uint8_t(std::lround(std::clamp(v[i], 0.0, 255.0)));
    return out;
  }
};

double Smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Fixed pseudo-random sequence (a 32-bit linear congruential generator).
struct Lcg {
  uint32_t s;
  double Next() {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) / double(1 << 24);
  }
};

// The parabola through (x0, y0), (xm, ym), (x1, y1) with x0 < xm < x1.
double Through(double x, Point a, Point m, Point b) {
  const double l0 = (x - m.x) * (x - b.x) / double((a.x - m.x) * (a.x - b.x));
  const double l1 = (x - a.x) * (x - b.x) / double((m.x - a.x) * (m.x - b.x));
  const double l2 = (x - a.x) * (x - m.x) / double((b.x - a.x) * (b.x - m.x));
  return a.y * l0 + m.y * l1 + b.y * l2;
}

// Distance from p to the segment ab.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by, double* along) {
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  if (along) *along = t;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A tapered stroke along a quadratic curve from a through control c to b, darkening a canvas of
// 255 background: width w0 at a, w1 at b, darkness 0..1 at the root.
void Stroke(Canvas& cv, double ax, double ay, double cx, double cy, double bx, double by, double w0,
            double w1, double dark) {
  constexpr int32_t kPieces = 12;
  double px = ax, py = ay;
  for (int32_t k = 1; k <= kPieces; ++k) {
    const double t = double(k) / kPieces, u = 1 - t;
    const double qx = u * u * ax + 2 * u * t * cx + t * t * bx, qy = u * u * ay + 2 * u * t * cy + t * t * by;
    const double t0 = double(k - 1) / kPieces;
    const int32_t x0 = std::max(0, int32_t(std::min(px, qx) - w0 - 2)),
                  x1 = std::min(cv.w - 1, int32_t(std::max(px, qx) + w0 + 2));
    const int32_t y0 = std::max(0, int32_t(std::min(py, qy) - w0 - 2)),
                  y1 = std::min(cv.h - 1, int32_t(std::max(py, qy) + w0 + 2));
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        double along;
        const double d = SegmentDistance(x, y, px, py, qx, qy, &along);
        const double tt = t0 + along / kPieces;
        const double half = 0.5 * (w0 + (w1 - w0) * tt);
        const double cover = 1 - Smooth(half - 0.5, half + 0.7, d);
        const double tone = dark * (1 - 0.35 * tt) * cover;
        cv.at(x, y) = std::min(cv.at(x, y), 255 * (1 - tone));
      }
    px = qx;
    py = qy;
  }
}

Record GreyRecord(int32_t type, const char* name, std::vector<Point> anchors, const Canvas& c) {
  Record r{type, name, std::move(anchors), {}, c.w, c.h, kGrey1, {c.Bytes()}};
  return r;
}

// ------------------------------------------------------------------------------------------------
// Eye-mask template: the eye opening, 255 inside, soft 2-pixel edge. T0 left corner, T1 upper-lid
// middle, T2 right corner, T3 lower-lid middle.
Record EyeMask() {
  const Point t0{8, 34}, t1{60, 8}, t2{120, 34}, t3{64, 54};
  Canvas c(128, 64, 0);
  for (int32_t y = 0; y < c.h; ++y)
    for (int32_t x = 0; x < c.w; ++x) {
      if (x <= t0.x || x >= t2.x) continue;
      const double up = Through(x, t0, t1, t2), down = Through(x, t0, t3, t2);
      const double inside = std::min(y - up, down - y);
      c.at(x, y) = 255 * Smooth(-1.0, 2.0, inside);
    }
  return GreyRecord(14, "eye mask", {t0, t1, t2, t3}, c);
}

// Lip template: both lips at 255 with a soft outer edge and a cupid's bow; the mouth opening between
// the inner lip lines is 0 and closed off by the lips at both ends. T0 left corner, T1 top of the
// upper lip, T2 right corner, T3 bottom of the lower lip, T4 / T5 middle of the inner upper / lower
// lip line.
struct LipShape {
  Point t0{8, 48}, t1{80, 12}, t2{152, 48}, t3{80, 88}, t4{80, 46}, t5{80, 53};
  double Upper(double x) const {  // outer edge of the upper lip, with the bow dipping at the middle
    const double base = Through(x, t0, t1, t2);
    const double dx = (x - t1.x) / 26.0;
    return base - 5.0 * std::exp(-dx * dx * 2.0) * (1 - std::exp(-dx * dx * 12.0));
  }
  double Lower(double x) const { return Through(x, t0, t3, t2); }
  double InnerUp(double x) const { return Through(x, {24, 48}, t4, {136, 48}); }
  double InnerDown(double x) const { return Through(x, {24, 48}, t5, {136, 48}); }
  // Signed depth inside the lips (positive inside), and inside the mouth opening.
  double LipDepth(double x, double y) const {
    if (x <= t0.x || x >= t2.x) return -10;
    return std::min(y - Upper(x), Lower(x) - y);
  }
  double OpeningDepth(double x, double y) const {
    if (x <= 24 || x >= 136) return -10;
    return std::min(y - InnerUp(x), InnerDown(x) - y);
  }
  std::vector<Point> Anchors() const { return {t0, t1, t2, t3, t4, t5}; }
};

Record LipTemplate() {
  const LipShape s;
  Canvas c(160, 96, 0);
  for (int32_t y = 0; y < c.h; ++y)
    for (int32_t x = 0; x < c.w; ++x) {
      const double lip = 255 * Smooth(-1.5, 1.5, s.LipDepth(x, y));
      const double open = Smooth(-0.5, 0.5, s.OpeningDepth(x, y));
      c.at(x, y) = lip * (1 - open);
    }
  return GreyRecord(10, "lip mask", s.Anchors(), c);
}

// Lip gloss: a soft streak across the upper lip and a larger oval on the lower lip, in the lip frame.
Record LipGloss() {
  const LipShape s;
  Canvas c(160, 96, 0);
  for (int32_t y = 0; y < c.h; ++y)
    for (int32_t x = 0; x < c.w; ++x) {
      const double inLip = Smooth(0.0, 4.0, s.LipDepth(x, y)) * (1 - Smooth(-0.5, 0.5, s.OpeningDepth(x, y)));
      const double ux = (x - 80) / 34.0, uy = (y - (s.Upper(x) + s.InnerUp(x)) / 2) / 6.0;
      const double lx = (x - 82) / 30.0, ly = (y - 68) / 9.0;
      const double hi =
          std::max(0.75 * std::exp(-(ux * ux + uy * uy) * 1.5), std::exp(-(lx * lx + ly * ly) * 1.2));
      c.at(x, y) = 255 * hi * inLip;
    }
  return GreyRecord(15, "lip gloss", s.Anchors(), c);
}

// Upper lashes: tapered strokes rising from the lid line, sweeping outward, longest toward the
// outer corner (the template's left). Anchors: outer corner, upper-lid middle, inner corner.
Record UpperLash() {
  const Point a{16, 56}, m{80, 40}, b{144, 56};
  Canvas c(160, 72, 255);
  Lcg rnd{11};
  constexpr int32_t kLashes = 40;
  for (int32_t i = 0; i < kLashes; ++i) {
    const double t = (i + 0.5 * rnd.Next()) / kLashes;
    const double x = a.x + 4 + t * (b.x - a.x - 8), y = Through(x, a, m, b);
    const double slope = (Through(x + 1, a, m, b) - Through(x - 1, a, m, b)) / 2;
    double nx = slope, ny = -1;  // the lid's outward normal, then tilted toward the outer corner
    const double nl = std::hypot(nx, ny);
    nx /= nl;
    ny /= nl;
    const double len = 10 + 16 * std::sin(kPi * (1 - t) * 0.85 + 0.25) + 3 * rnd.Next();
    const double sweep = -0.55 * (1 - t) - 0.1;
    const double ex = x + len * (nx + sweep), ey = y + len * ny;
    const double cx = x + 0.55 * len * nx, cy = y + 0.55 * len * ny;
    Stroke(c, x, y, cx, cy, ex, ey, 1.9, 0.3, 0.9);
  }
  return GreyRecord(3, "upper lash", {a, m, b}, c);
}

// Lower lashes: short, sparse strokes hanging from the lower lid line. Anchors: outer corner,
// lower-lid middle, inner corner.
Record LowerLash() {
  const Point a{16, 8}, m{80, 20}, b{144, 8};
  Canvas c(160, 40, 255);
  Lcg rnd{23};
  constexpr int32_t kLashes = 26;
  for (int32_t i = 0; i < kLashes; ++i) {
    const double t = (i + 0.5 * rnd.Next()) / kLashes;
    const double x = a.x + 6 + t * (b.x - a.x - 12), y = Through(x, a, m, b);
    const double len = 5 + 8 * (1 - t) + 2 * rnd.Next();
    const double ex = x - (0.35 * (1 - t) + 0.05) * len, ey = y + len;
    Stroke(c, x, y, x - 0.1 * len, y + 0.6 * len, ex, ey, 1.6, 0.3, 0.75);
  }
  return GreyRecord(4, "lower lash", {a, m, b}, c);
}

// A line along a lid curve, darker values where the line is: width from wIn at the inner corner to
// wOut at the outer one, with an optional wing beyond the outer corner.
Canvas LidLine(int32_t w, int32_t h, Point a, Point m, Point b, double wOut, double wIn, bool wing,
               bool upper) {
  Canvas c(w, h, 255);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      double cover = 0;
      if (x >= a.x && x <= b.x) {
        const double t = double(x - a.x) / (b.x - a.x);
        const double width = wOut + (wIn - wOut) * t;
        const double lid = Through(x, a, m, b);
        // The line sits on the lid's outside: above an upper lid, below a lower lid.
        const double d = upper ? lid - y : y - lid;
        const double fade = Smooth(0.0, 0.12, t) * (1 - Smooth(0.85, 1.0, t)) * 0.7 + 0.3;
        cover = (1 - Smooth(width - 1, width + 1, d)) * Smooth(-1.5, 0.5, d) * std::min(1.0, fade + 0.4);
      }
      if (wing && x < a.x + 2) {
        double along;
        const double d = SegmentDistance(x, y, a.x + 2, a.y - 1, a.x - 12, a.y - 9, &along);
        cover = std::max(cover, 1 - Smooth(wOut * (1 - along) * 0.5, wOut * (1 - along) * 0.5 + 1.2, d));
      }
      c.at(x, y) = 255 * (1 - 0.9 * cover);
    }
  return c;
}

Record UpperLine() {
  const Point a{20, 36}, m{84, 20}, b{148, 36};
  return GreyRecord(5, "upper eye line", {a, m, b}, LidLine(160, 48, a, m, b, 5.0, 1.5, true, true));
}

Record LowerLine() {
  const Point a{20, 10}, m{84, 22}, b{148, 10};
  return GreyRecord(6, "lower eye line", {a, m, b}, LidLine(160, 36, a, m, b, 2.2, 0.8, false, false));
}

// Eye shadow in two layers (one plane each): a lid wash rising from the lash line and fading toward
// the brow bone, and a deeper crease shade at the outer corner. Anchors: outer corner, (upper lid,
// replaced by the effect), inner corner, lower lid.
Record EyeShadow() {
  const Point a{16, 72}, m{80, 44}, b{144, 72}, low{80, 86};
  Canvas wash(160, 96, 0), crease(160, 96, 0);
  for (int32_t y = 0; y < 96; ++y)
    for (int32_t x = 0; x < 160; ++x) {
      const double lid = Through(std::clamp(double(x), double(a.x), double(b.x)), a, m, b);
      const double above = lid - y;  // distance above the lash line
      const double side = Smooth(-8, 10, x - a.x) * (1 - Smooth(b.x - 10, b.x + 8.0, x));
      wash.at(x, y) = 230 * side * Smooth(-4, 2, above) * (1 - Smooth(8, 40, above));
      const double cx = (x - 36) / 34.0, cy = (y - (lid - 14)) / 18.0;
      crease.at(x, y) = 220 * std::exp(-(cx * cx + cy * cy) * 1.6) * Smooth(-4, 2, above);
    }
  Record r{7,   "eye shadow", {a, m, b, low}, {0x5a6a8c, 0x3a3f5e},
           160, 96,           kGrey1 + 1,     {wash.Bytes(), crease.Bytes()}};
  return r;
}

// Glitter: fine bright flecks scattered over the lid, denser near the lash line. Two anchors: the eye
// corners.
Record Glitter() {
  const Point a{16, 56}, b{144, 56};
  Canvas c(160, 64, 0);
  Lcg rnd{5};
  for (int32_t i = 0; i < 260; ++i) {
    const double x = a.x + rnd.Next() * (b.x - a.x);
    const double lid = a.y - 24 * std::sin(kPi * (x - a.x) / (b.x - a.x));
    const double y = lid - std::pow(rnd.Next(), 1.8) * 40;
    const double peak = 120 + 135 * rnd.Next(), r = 0.6 + 0.8 * rnd.Next();
    for (int32_t py = std::max(0, int32_t(y) - 2); py <= std::min(c.h - 1, int32_t(y) + 2); ++py)
      for (int32_t px = std::max(0, int32_t(x) - 2); px <= std::min(c.w - 1, int32_t(x) + 2); ++px) {
        const double d = std::hypot(px - x, py - y);
        c.at(px, py) = std::max(c.at(px, py), peak * (1 - Smooth(r * 0.5, r + 0.8, d)));
      }
  }
  return GreyRecord(8, "glitter", {a, b}, c);
}

// Sparkle: scattered four-pointed stars of different sizes on black.
Record Sparkle() {
  Canvas c(128, 128, 0);
  Lcg rnd{77};
  for (int32_t i = 0; i < 40; ++i) {
    const double x = 4 + rnd.Next() * 120, y = 4 + rnd.Next() * 120,
                 size = 1.5 + 4.5 * rnd.Next() * rnd.Next();
    const double peak = 150 + 105 * rnd.Next();
    const int32_t reach = int32_t(size * 2.5) + 2;
    for (int32_t py = std::max(0, int32_t(y) - reach); py <= std::min(127, int32_t(y) + reach); ++py)
      for (int32_t px = std::max(0, int32_t(x) - reach); px <= std::min(127, int32_t(x) + reach); ++px) {
        const double dx = std::fabs(px - x), dy = std::fabs(py - y);
        const double core = std::exp(-(dx * dx + dy * dy) / (0.5 * size * size));
        const double rays = std::exp(-dy * dy / 0.35) * std::exp(-dx / size) +
                            std::exp(-dx * dx / 0.35) * std::exp(-dy / size);
        c.at(px, py) = std::max(c.at(px, py), peak * std::min(1.0, core + 0.8 * rays));
      }
  }
  return GreyRecord(9, "sparkle", {}, c);
}

// Iris tint: dark over the iris with radial fibres and a darker limbal ring, light at the pupil and
// outside the iris (light parts keep the eye's own neutral tones).
Record IrisModel() {
  Canvas c(64, 64, 255);
  Lcg rnd{3};
  double fibre[90];
  for (double& f : fibre) f = rnd.Next();
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const double dx = x - 31.5, dy = y - 31.5, r = std::hypot(dx, dy) / 31.5;
      const double ang = std::atan2(dy, dx) + kPi;
      const double f = fibre[int32_t(ang / (2 * kPi) * 90) % 90];
      const double iris = Smooth(0.22, 0.3, r) * (1 - Smooth(0.95, 1.0, r));
      const double limbal = Smooth(0.82, 0.95, r);
      const double tone = 0.55 + 0.25 * f - 0.2 * Smooth(0.3, 0.55, r) + 0.35 * limbal;
      c.at(x, y) = 255 - 255 * iris * std::clamp(tone, 0.0, 1.0);
    }
  return GreyRecord(2, "iris", {}, c);
}

// Contact lens: a blue-green iris pattern with fibres, a dark limbal ring and a clear centre (black
// pupil area), as blue, green, red bytes.
Record LensModel() {
  const int32_t w = 64, h = 64;
  std::vector<uint8_t> px(size_t(w) * h * 3);
  Lcg rnd{9};
  double fibre[120];
  for (double& f : fibre) f = rnd.Next();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double dx = x - 31.5, dy = y - 31.5, r = std::hypot(dx, dy) / 31.5;
      const double ang = std::atan2(dy, dx) + kPi;
      const double f = fibre[int32_t(ang / (2 * kPi) * 120) % 120];
      const double iris = Smooth(0.24, 0.32, r) * (1 - Smooth(0.96, 1.0, r));
      const double ring = Smooth(0.8, 0.94, r);
      const double light = (0.55 + 0.35 * f) * (1 - 0.75 * ring) * (1 - 0.25 * Smooth(0.35, 0.6, r));
      const double b = 60 + 150 * light, g = 70 + 120 * light, rr = 20 + 50 * light;
      uint8_t* p = &px[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(std::lround(b * iris));
      p[1] = uint8_t(std::lround(g * iris));
      p[2] = uint8_t(std::lround(rr * iris));
    }
  Record r{1, "contact lens", {}, {}, w, h, kBgr24, {px}};
  return r;
}

// Catch light: a soft round highlight with a bright core, 0 around it.
Record CatchLight() {
  Canvas c(32, 32, 0);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const double r = std::hypot(x - 15.5, y - 15.5);
      c.at(x, y) = 255 * (0.45 * (1 - Smooth(6, 13, r)) + 0.55 * (1 - Smooth(2.5, 6.5, r)));
    }
  return GreyRecord(12, "catch light", {}, c);
}

// Eyebrow: hair strokes filling a brow body that is thick at the inner end (right), peaks about two
// thirds out and tapers to a thin tail (left), dark on a light background. Anchors: outer end,
// middle, inner end.
Record Eyebrow() {
  const Point outer{12, 46}, mid{104, 30}, inner{180, 40};
  Canvas c(192, 64, 255);
  auto centre = [&](double x) { return Through(x, outer, {120, 24}, inner) + 2; };
  auto half = [&](double x) {
    const double t = (x - outer.x) / double(inner.x - outer.x);
    return 1.2 + 8.5 * std::pow(std::clamp(t, 0.0, 1.0), 0.7);
  };
  Lcg rnd{31};
  for (int32_t i = 0; i < 420; ++i) {
    const double t = rnd.Next();
    const double x = outer.x + 2 + t * (inner.x - outer.x - 4);
    const double hw = half(x), y = centre(x) + (2 * rnd.Next() - 1) * hw * 0.9;
    // Hairs grow upward at the inner end and lie flat toward the tail.
    const double ang = (0.35 + 1.0 * t * t) * (t > 0.85 ? 1.2 : 1.0);
    const double len = 6 + 6 * rnd.Next();
    const double ex = x - len * std::cos(ang), ey = y - len * std::sin(ang) * 0.6;
    Stroke(c, x, y, (x + ex) / 2, (y + ey) / 2 + 0.8, ex, ey, 1.4, 0.35, 0.7 + 0.25 * rnd.Next());
  }
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 192; ++x) {
      if (x < outer.x || x > inner.x) continue;
      const double d = std::fabs(y - centre(x)) - half(x);
      const double body = (1 - Smooth(-2.0, 1.5, d)) * Smooth(outer.x, outer.x + 20.0, x);
      c.at(x, y) = std::min(c.at(x, y), 255 * (1 - 0.6 * body));
    }
  return GreyRecord(13, "eyebrow", {outer, mid, inner}, c);
}

// Blush: a soft oval along the cheekbone, strongest below the eye's outer corner. Anchors: jaw
// point, eye outer corner, mouth corner.
Record Blush() {
  const Point jaw{8, 56}, eye{84, 10}, mouth{116, 116};
  Canvas c(128, 128, 0);
  const double cx = 60, cy = 58, ca = std::cos(-0.55), sa = std::sin(-0.55);
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 128; ++x) {
      const double u = ((x - cx) * ca - (y - cy) * sa) / 46.0, v = ((x - cx) * sa + (y - cy) * ca) / 28.0;
      const double r2 = u * u + v * v;
      c.at(x, y) = 210 * std::exp(-r2 * 1.8) * (1 - Smooth(0.8, 1.25, r2));
    }
  Record r = GreyRecord(0, "blush", {jaw, eye, mouth}, c);
  r.values = {0x6d80e1};
  return r;
}

// Lip tattoo: fine vertical lip lines and a soft highlight on a neutral grey (0x808080) ground, so
// that the tattoo only shapes light and texture.
Record Tattoo() {
  const LipShape s;
  const int32_t w = 160, h = 96;
  std::vector<uint8_t> px(size_t(w) * h * 3, 128);
  Lcg rnd{41};
  double lines[160];
  for (double& l : lines) l = rnd.Next();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double in = Smooth(0.5, 3.0, s.LipDepth(x, y)) * (1 - Smooth(-0.5, 0.5, s.OpeningDepth(x, y)));
      const double crease = lines[x] > 0.72 ? (lines[x] - 0.72) / 0.28 : 0;
      const double lx = (x - 82) / 28.0, ly = (y - 68) / 8.0;
      const double tone = 128 - 44 * crease * in + 48 * std::exp(-(lx * lx + ly * ly) * 1.4) * in;
      uint8_t* p = &px[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(std::lround(std::clamp(tone - 4 * in, 0.0, 255.0)));
      p[1] = uint8_t(std::lround(std::clamp(tone - 4 * in, 0.0, 255.0)));
      p[2] = uint8_t(std::lround(std::clamp(tone + 8 * in, 0.0, 255.0)));
    }
  Record r{11, "lip tattoo", s.Anchors(), {}, w, h, kBgr24, {px}};
  return r;
}

// ------------------------------------------------------------------------------------------------
// Writing.

void PutI32(std::vector<uint8_t>& out, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int32_t i = 0; i < 4; ++i) out.push_back(uint8_t(u >> (8 * i)));
}

void Serialise(const Record& r, std::vector<uint8_t>& out) {
  PutI32(out, r.type);
  PutI32(out, int32_t(r.anchors.size()));
  for (const Point& p : r.anchors) {
    PutI32(out, p.x);
    PutI32(out, p.y);
  }
  PutI32(out, int32_t(r.values.size()));
  for (int32_t v : r.values) PutI32(out, v);
  PutI32(out, r.width);
  PutI32(out, r.height);
  PutI32(out, r.code);
  const int32_t pitch = r.width * (r.code == kBgr24 ? 3 : 1);
  for (const auto& plane : r.planes) {
    PutI32(out, pitch);
    out.insert(out.end(), plane.begin(), plane.end());
  }
}

// Contact sheet: one cell per record, its planes side by side at twice their size, anchors marked.
bool WriteSheet(const std::vector<Record>& records, const char* path) {
  constexpr int32_t kScale = 2, kCellW = 2 * 192 * kScale + 24, kCellH = 128 * kScale + 24, kCols = 3;
  const int32_t rows = int32_t(records.size() + kCols - 1) / kCols;
  const int32_t W = kCols * kCellW, H = rows * kCellH;
  std::vector<uint8_t> rgb(size_t(W) * H * 3, 0);
  auto put = [&](int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    uint8_t* p = &rgb[(size_t(y) * W + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  };
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) put(x, y, 40, 44, 52);
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    int32_t ox = int32_t(i % kCols) * kCellW + 12, oy = int32_t(i / kCols) * kCellH + 12;
    for (const auto& plane : r.planes) {
      for (int32_t y = 0; y < r.height * kScale; ++y)
        for (int32_t x = 0; x < r.width * kScale; ++x) {
          const int32_t sx = x / kScale, sy = y / kScale;
          if (r.code == kBgr24) {
            const uint8_t* p = &plane[(size_t(sy) * r.width + sx) * 3];
            put(ox + x, oy + y, p[2], p[1], p[0]);
          } else {
            const uint8_t v = plane[size_t(sy) * r.width + sx];
            put(ox + x, oy + y, v, v, v);
          }
        }
      for (const Point& a : r.anchors)
        for (int32_t d = -4; d <= 4; ++d) {
          put(ox + a.x * kScale + d, oy + a.y * kScale, 255, 30, 30);
          put(ox + a.x * kScale, oy + a.y * kScale + d, 255, 30, 30);
        }
      ox += r.width * kScale + 8;
    }
  }
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, uint32_t(W), uint32_t(H), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < H; ++y) png_write_row(png, &rgb[size_t(y) * W * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// ------------------------------------------------------------------------------------------------
// Makeup templates of the effect panels.

bool WritePngRows(const char* path, int32_t w, int32_t h, int32_t type, int32_t channels,
                  const std::vector<uint8_t>& px) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, uint32_t(w), uint32_t(h), 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < h; ++y) png_write_row(png, &px[size_t(y) * w * channels]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool WriteJpeg(const char* path, int32_t w, int32_t h, const std::vector<uint8_t>& rgb) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * w * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

// One template: the effect record that carries its model, and the model drawn above.
struct Template {
  const char* kind;  // folder below featuremodel
  const char* stem;
  const char* effect;             // style-writer effect name
  int32_t level;                  // -1: the effect takes none
  std::vector<uint32_t> colours;  // 0xRRGGBB
  Record model;
  bool ink;  // grey model dark on a light ground (lines, lashes, brows, iris)
};

// A bolder copy of a grey model: more ink, or more coverage on a dark ground.
Record Bolder(Record r, bool ink, double gain) {
  for (auto& plane : r.planes)
    for (uint8_t& v : plane) {
      const double cover = ink ? 255 - v : v;
      const double more = std::min(255.0, cover * gain);
      v = uint8_t(std::lround(ink ? 255 - more : more));
    }
  return r;
}

// The lens picture turned to cool greys.
Record Greyer(Record r) {
  for (auto& plane : r.planes)
    for (size_t i = 0; i + 2 < plane.size(); i += 3) {
      if (plane[i] == 0 && plane[i + 1] == 0 && plane[i + 2] == 0) continue;  // outside the lens
      const int32_t y = (plane[i] * 29 + plane[i + 1] * 150 + plane[i + 2] * 77) >> 8;
      plane[i] = uint8_t(std::min(255, y + 12));
      plane[i + 1] = uint8_t(y);
      plane[i + 2] = uint8_t(std::max(0, y - 6));
    }
  return r;
}

Record OnePlane(Record r, size_t plane) {
  r.planes = {r.planes[plane]};
  r.code = kGrey1;
  r.values.clear();
  return r;
}

std::vector<Template> Templates() {
  const Record shadow = EyeShadow();
  return {
      {"eyeline_lower", "Fine", "lower-liner", -1, {0x2a201c}, LowerLine(), true},
      {"eyeline_lower", "Smoky", "lower-liner", -1, {0x3a3440}, Bolder(LowerLine(), true, 1.8), true},
      {"eyeline_upper", "Wing", "eyeliner", 60, {0x1e1a18}, UpperLine(), true},
      {"eyeline_upper", "Bold", "eyeliner", 70, {0x101014}, Bolder(UpperLine(), true, 1.6), true},
      {"eyelash_lower", "Natural", "lower-lash", -1, {0x181410}, LowerLash(), true},
      {"eyelash_lower", "Full", "lower-lash", -1, {0x100c0a}, Bolder(LowerLash(), true, 1.5), true},
      {"eyelash_upper", "Natural", "eyelash", 50, {0x181410}, UpperLash(), true},
      {"eyelash_upper", "Full", "eyelash", 70, {0x100c0a}, Bolder(UpperLash(), true, 1.5), true},
      {"iriscolor", "Hazel", "eye-colour", 50, {0x8a6a32}, IrisModel(), true},
      {"iriscolor", "Green", "eye-colour", 50, {0x4a7a3a}, IrisModel(), true},
      {"contactlens", "Aqua", "contact-lens", 70, {}, LensModel(), false},
      {"contactlens", "Grey", "contact-lens", 70, {}, Greyer(LensModel()), false},
      {"eyeshadow", "Wash", "shadow", 45, {0x8c6a5a}, OnePlane(shadow, 0), false},
      {"eyeshadow", "Crease", "shadow", 50, {0x5e3f3a}, OnePlane(shadow, 1), false},
      {"blush", "Soft", "blush", 30, {0xe1806d}, Blush(), false},
      {"blush", "Rose", "blush", 40, {0xc8506a}, Bolder(Blush(), false, 1.3), false},
      {"eyebrow", "Natural", "eyebrow", 30, {0x3a2a20}, Eyebrow(), true},
      {"eyebrow", "Defined", "eyebrow", 50, {0x2a1e18}, Bolder(Eyebrow(), true, 1.4), true},
  };
}

std::string Hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
  return text;
}

// Coverage 0..1 of a model pixel (the model's first plane).
double Cover(const Template& t, int32_t x, int32_t y) {
  const Record& r = t.model;
  if (r.code == kBgr24) {
    const uint8_t* p = &r.planes[0][(size_t(y) * r.width + x) * 3];
    return std::max({p[0], p[1], p[2]}) > 0 ? 1.0 : 0.0;
  }
  const uint8_t v = r.planes[0][size_t(y) * r.width + x];
  return (t.ink ? 255 - v : v) / 255.0;
}

bool WriteTemplate(const std::string& dir, const Template& t) {
  const std::string base = dir + "/" + t.kind + "/" + t.stem;
  const Record& r = t.model;
  // The model picture and the description the style writer reads.
  bool ok = r.code == kBgr24 ? [&] {
    std::vector<uint8_t> rgb(r.planes[0].size());
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
      rgb[i] = r.planes[0][i + 2];
      rgb[i + 1] = r.planes[0][i + 1];
      rgb[i + 2] = r.planes[0][i];
    }
    return WritePngRows((base + ".model.png").c_str(), r.width, r.height, PNG_COLOR_TYPE_RGB, 3, rgb);
  }()
                             : WritePngRows((base + ".model.png").c_str(), r.width, r.height,
                                            PNG_COLOR_TYPE_GRAY, 1, r.planes[0]);
  std::string line = std::string(t.effect) + " on";
  if (t.level >= 0) line += " " + std::to_string(t.level);
  if (t.level >= 0)
    for (uint32_t c : t.colours) line += " " + Hex(c);
  line += std::string(r.code == kBgr24 ? " image " : " planes ") + t.stem + ".model.png";
  for (const Point& p : r.anchors) line += " point " + std::to_string(p.x) + "," + std::to_string(p.y);
  FILE* f = std::fopen((base + ".txt").c_str(), "w");
  ok = ok && f && std::fprintf(f, "style %s %s\n%s\n", t.kind, t.stem, line.c_str()) > 0;
  if (f) ok = std::fclose(f) == 0 && ok;
  // The suggested colours.
  if (!t.colours.empty()) {
    std::string list = "ColorList=";
    for (size_t i = 0; i < t.colours.size(); ++i) list += (i ? "," : "") + Hex(t.colours[i]);
    f = std::fopen((base + ".ini").c_str(), "w");
    ok = ok && f && std::fprintf(f, "[Template]\n%s\n", list.c_str()) > 0;
    if (f) ok = std::fclose(f) == 0 && ok;
  }
  // Thumbnail: the model in its colour on a light skin tone, fitted into 96 x 96.
  constexpr int32_t kThumb = 96;
  const double scale = std::max(r.width, r.height) / double(kThumb - 8);
  std::vector<uint8_t> thumb(size_t(kThumb) * kThumb * 3);
  const uint32_t colour = t.colours.empty() ? 0 : t.colours[0];
  for (int32_t y = 0; y < kThumb; ++y)
    for (int32_t x = 0; x < kThumb; ++x) {
      uint8_t* p = &thumb[(size_t(y) * kThumb + x) * 3];
      p[0] = 236, p[1] = 208, p[2] = 190;
      const int32_t sx = int32_t((x - kThumb / 2) * scale + r.width / 2.0),
                    sy = int32_t((y - kThumb / 2) * scale + r.height / 2.0);
      if (sx < 0 || sy < 0 || sx >= r.width || sy >= r.height) continue;
      if (r.code == kBgr24) {
        const uint8_t* m = &r.planes[0][(size_t(sy) * r.width + sx) * 3];
        if (std::max({m[0], m[1], m[2]}) == 0) continue;
        p[0] = m[2], p[1] = m[1], p[2] = m[0];
        continue;
      }
      const double a = Cover(t, sx, sy);
      const uint8_t c[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
      for (int32_t k = 0; k < 3; ++k) p[k] = uint8_t(std::lround(p[k] * (1 - a) + c[k] * a));
    }
  ok = ok && WriteJpeg((base + ".jpg").c_str(), kThumb, kThumb, thumb);
  // Layers of eye shadow and blush: the colour, with the model's coverage as alpha.
  if (std::string(t.kind) == "eyeshadow" || std::string(t.kind) == "blush")
    for (size_t i = 0; i < t.colours.size(); ++i) {
      std::vector<uint8_t> rgba(size_t(r.width) * r.height * 4);
      for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x) {
          uint8_t* p = &rgba[(size_t(y) * r.width + x) * 4];
          p[0] = uint8_t(t.colours[i] >> 16), p[1] = uint8_t(t.colours[i] >> 8), p[2] = uint8_t(t.colours[i]);
          p[3] = uint8_t(std::lround(255 * Cover(t, x, y)));
        }
      ok = ok && WritePngRows((base + "_" + std::to_string(i + 1) + ".png").c_str(), r.width, r.height,
                              PNG_COLOR_TYPE_RGBA, 4, rgba);
    }
  return ok;
}

int WriteFeatureModels(const std::string& dir) {
  for (const Template& t : Templates()) {
    if (!WriteTemplate(dir, t)) {
      std::fprintf(stderr, "cannot write %s/%s/%s (does the kind folder exist?)\n", dir.c_str(), t.kind,
                   t.stem);
      return 1;
    }
    std::printf("%s/%s: %s, %d x %d\n", t.kind, t.stem, t.effect, t.model.width, t.model.height);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc > 1 && std::string(argv[1]) == "--featuremodel") {
    if (argc != 3) return toolcli::UsageError(kTool, "--featuremodel takes one folder");
    return WriteFeatureModels(argv[2]);
  }
  if (argc < 2 || argc > 3) return toolcli::UsageError(kTool, "expected the model file and at most a sheet");
  const std::vector<Record> records = {
      Blush(),   LensModel(), IrisModel(),   UpperLash(), LowerLash(),  UpperLine(), LowerLine(), EyeShadow(),
      Glitter(), Sparkle(),   LipTemplate(), Tattoo(),    CatchLight(), Eyebrow(),   EyeMask(),   LipGloss()};
  std::vector<uint8_t> out;
  for (const Record& r : records) {
    if (r.width % 4 != 0) {
      std::fprintf(stderr, "%s: width %d is not a multiple of 4\n", r.name, r.width);
      return 1;
    }
    Serialise(r, out);
    std::printf("type %2d  %-15s %3d x %3d  code %2d  planes %zu  anchors %zu  values %zu\n", r.type, r.name,
                r.width, r.height, r.code, r.planes.size(), r.anchors.size(), r.values.size());
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu records, %zu bytes\n", argv[1], records.size(), out.size());
  if (argc == 3 && !WriteSheet(records, argv[2])) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
