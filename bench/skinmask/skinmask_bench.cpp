// Times one stroke of the skin-area tool on a 24-megapixel mask (6000 x 4000): 2,000 input points
// along a wave across the picture (about 3 pixels apart), a mask brush of size 200 at hardness 0
// (its tip is 329 pixels wide), spacing 5 %, straight segments, a flush after every event as the
// painting view does. Printed per input point: the brush library with undo (depth 30, tiles saved)
// and without, and cairo (the peer, same run) painting a radial-gradient dab of the same reach and a
// Gaussian-like fall-off at every position the library's track placed a dab, OVER on an A8 surface;
// and, for scale, cairo stroking the whole polyline at width 200 with a solid source.
//
// Usage: skinmask_bench [repeats] (default 3; the best run of each is printed)
#include <cairo.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "app/skinmask/Brush2.h"
#include "app/skinmask/BrushTip.h"
#include "app/skinmask/MultiTrack.h"
#include "app/skinmask/VelBrush.h"

namespace {

constexpr int32_t kW = 6000, kH = 4000, kPoints = 2000, kSize = 200, kHardness = 0;

struct Point {
  int32_t x, y;
};

std::vector<Point> Wave() {
  std::vector<Point> points;
  for (int32_t i = 0; i < kPoints; ++i) {
    const double t = static_cast<double>(i) / (kPoints - 1);
    points.push_back({static_cast<int32_t>(500 + 5000 * t),
                      static_cast<int32_t>(2000 + 1500 * std::sin(t * 6.2831853 * 0.6))});
  }
  return points;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// One stroke through the library; returns seconds and the dabs painted.
double LibraryStroke(VelBrushContext* ctx, int32_t brush, const std::vector<Point>& points,
                     int64_t* changedArea) {
  CodecRect rect{};
  int64_t area = 0;
  auto flush = [&] {
    if (Paint_Flush(ctx, brush, 0, &rect)) area += int64_t{rect.right - rect.left} * (rect.bottom - rect.top);
  };
  const auto start = std::chrono::steady_clock::now();
  VelBrushStrokeBegin(ctx, points[0].x, points[0].y, 0, brush, 0, 0);
  flush();
  for (int32_t i = 1; i + 1 < kPoints; ++i) {
    VelBrushStrokeMove(ctx, points[i].x, points[i].y, 0, i * 8, 0);
    flush();
  }
  VelBrushStrokeEnd(ctx, points.back().x, points.back().y, 0, kPoints * 8, 0);
  flush();
  const double s = Seconds(std::chrono::steady_clock::now() - start);
  *changedArea = area;
  return s;
}

double BestLibrary(int32_t undoDepth, int32_t repeats, const std::vector<Point>& points, int64_t* area) {
  VelBrushContext* ctx = VelBrushCreate(nullptr, kW, kH, 1, undoDepth);
  VelBrushSetLayer(ctx, 0, kVelLayerDirect, kW, kH);
  const int32_t brush = VelBrushAddBrush(ctx, kVelBrushMask);
  VelBrushSetBrushParam(ctx, brush, 0, kParamHardness, kHardness, 4);
  VelBrushSetBrushParam(ctx, brush, 0, kParamTrackMode, kTrackLine, 4);
  VelBrushSetBrushParam(ctx, brush, 0, kParamSpacing, 5, 4);
  VelBrushSetBrushParam(ctx, brush, 0, kParamSize, kSize, 4);
  VelBrushCommitBrush(ctx, brush, 0);
  double best = 1e30;
  for (int32_t r = 0; r < repeats; ++r) {
    VelBrushClearLayer(ctx, 0);
    best = std::min(best, LibraryStroke(ctx, brush, points, area));
  }
  VelBrushDestroy(ctx);
  return best;
}

// The dab positions of the library's track for the same stroke (what cairo paints).
std::vector<Point> DabPositions(const std::vector<Point>& points) {
  CMultiTrack track(nullptr);
  track.SetSizeAndMinimum(kSize);
  track.m_spacing = (5 * 1024 + 50) / 100;
  std::vector<Point> dabs;
  auto drain = [&] {
    VelBrushDab d;
    while (track.PopDab(&d)) dabs.push_back({d.x, d.y});
  };
  track.TrackBegin(0, {points[0].x, points[0].y, 0, 0});
  drain();
  for (int32_t i = 1; i + 1 < kPoints; ++i) {
    track.TrackMove(0, {points[i].x, points[i].y, 0, i * 8});
    drain();
  }
  track.TrackEnd(0, {points.back().x, points.back().y, 0, kPoints * 8});
  drain();
  return dabs;
}

// Best time of `paint` on a cleared 6000 x 4000 A8 surface.
template <typename Paint>
double BestCairo(int32_t repeats, Paint paint) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kW, kH);
  cairo_t* cr = cairo_create(surface);
  double best = 1e30;
  for (int32_t r = 0; r < repeats; ++r) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const auto start = std::chrono::steady_clock::now();
    paint(cr);
    cairo_surface_flush(surface);
    best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return best;
}

double CairoDabs(int32_t repeats, const std::vector<Point>& dabs, double radius) {
  return BestCairo(repeats, [&](cairo_t* cr) {
    for (const Point& p : dabs) {
      cairo_pattern_t* g = cairo_pattern_create_radial(p.x, p.y, 0, p.x, p.y, radius);
      // The tip's Gaussian: full at the centre, 0.5/255 at the rim.
      for (int32_t k = 0; k <= 8; ++k) {
        const double f = k / 8.0;
        cairo_pattern_add_color_stop_rgba(g, f, 0, 0, 0, std::exp(-f * f * 6.2));
      }
      cairo_set_source(cr, g);
      cairo_arc(cr, p.x, p.y, radius, 0, 6.2831853);
      cairo_fill(cr);
      cairo_pattern_destroy(g);
    }
  });
}

double CairoStroke(int32_t repeats, const std::vector<Point>& points) {
  return BestCairo(repeats, [&](cairo_t* cr) {
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_set_line_width(cr, kSize);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (const Point& p : points) cairo_line_to(cr, p.x, p.y);
    cairo_stroke(cr);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  const std::vector<Point> points = Wave();
  const std::vector<Point> dabs = DabPositions(points);
  CodecImage* tip = MakeBrushTip(nullptr, kSize, kHardness);
  const double radius = tip->width / 2.0;
  printf("stroke: %d points, %zu dabs, tip %d x %d, on %d x %d (best of %d)\n", kPoints, dabs.size(),
         tip->width, tip->height, kW, kH, repeats);
  BrushFreeImage(nullptr, tip);
  int64_t area = 0;
  const double undo = BestLibrary(30, repeats, points, &area);
  printf("%-44s %9.2f us/point %8.1f ms/stroke (flushed area %.1f Mpx)\n", "brush library, undo depth 30",
         undo * 1e6 / kPoints, undo * 1e3, area / 1e6);
  const double plain = BestLibrary(0, repeats, points, &area);
  printf("%-44s %9.2f us/point %8.1f ms/stroke\n", "brush library, no undo", plain * 1e6 / kPoints,
         plain * 1e3);
  const double cairoDabs = CairoDabs(repeats, dabs, radius);
  printf("%-44s %9.2f us/point %8.1f ms/stroke\n", "cairo radial-gradient dabs (peer)",
         cairoDabs * 1e6 / kPoints, cairoDabs * 1e3);
  const double cairoStroke = CairoStroke(repeats, points);
  printf("%-44s %9.2f us/point %8.1f ms/stroke\n", "cairo solid stroke, width 200 (for scale)",
         cairoStroke * 1e6 / kPoints, cairoStroke * 1e3);
  return 0;
}
