// Times one stroke step of the skin-area tool (a pointer move: the dabs it queues, Paint_Flush, and
// the merge of the painted rectangle into the blue overlay) on the working canvas of a 2000 x 1500
// and of a 6000 x 4000 photo (painted at 2000 x 1333), with each of the five brush sizes (radius
// 10, 20, 40, 60 and 80 working pixels, hardness 100, spacing 5 %). A stroke is 400 moves about 4
// pixels apart along a wave. The peer, measured in the same run: cairo stroking the same segment
// with round caps at the same width into an A8 surface of the canvas size (no overlay to update).
//
// Usage: skinselect_bench [repeats] (default 3; the best run of each is printed)
#include <cairo.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "app/skinmask/SkinMaskCanvas.h"

namespace {

constexpr int32_t kMoves = 400;

struct Point {
  int32_t x, y;
};

std::vector<Point> Wave(int32_t w, int32_t h) {
  std::vector<Point> points;
  for (int32_t i = 0; i <= kMoves; ++i) {
    const double t = static_cast<double>(i) / kMoves;
    points.push_back({static_cast<int32_t>(w * 0.1 + 1600 * t),
                      static_cast<int32_t>(h * 0.5 + h * 0.2 * std::sin(t * 6.2831853))});
  }
  return points;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Microseconds per move through the canvas.
double Ours(int32_t w, int32_t h, int32_t radius, const std::vector<Point>& pts) {
  SkinMaskCanvas canvas;
  if (!canvas.Create(w, h, kSkinDefaultThreshold)) return -1;
  std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 10);
  canvas.BuildOverlay(mask.data(), w);
  canvas.SetBrushRadius(radius, 1.0);
  int32_t t = 0;
  canvas.StrokeBegin(pts[0].x, pts[0].y, SkinMaskCanvas::Tool::kMaskBrush, t);
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 1; i <= kMoves; ++i) canvas.StrokeMove(pts[i].x, pts[i].y, t += 16);
  const double s = Seconds(std::chrono::steady_clock::now() - start);
  canvas.StrokeEnd(pts.back().x, pts.back().y, t += 16);
  return s * 1e6 / kMoves;
}

double Cairo(int32_t w, int32_t h, int32_t radius, const std::vector<Point>& pts) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 2.0 * radius);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 1; i <= kMoves; ++i) {
    cairo_move_to(cr, pts[i - 1].x, pts[i - 1].y);
    cairo_line_to(cr, pts[i].x, pts[i].y);
    cairo_stroke(cr);
  }
  cairo_surface_flush(surface);
  const double s = Seconds(std::chrono::steady_clock::now() - start);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return s * 1e6 / kMoves;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  const int32_t photos[2][2] = {{2000, 1500}, {6000, 4000}};
  printf("%-11s %-11s %6s %14s %14s\n", "photo", "canvas", "radius", "ours us/step", "cairo us/step");
  for (const auto& photo : photos) {
    const SkinWorkingSize size = ComputeWorkingSize(photo[0], photo[1], kSkinDefaultMaxSize);
    const std::vector<Point> pts = Wave(size.width, size.height);
    for (int32_t radius : {10, 20, 40, 60, 80}) {
      double ours = 1e30, peer = 1e30;
      for (int r = 0; r < repeats; ++r) {
        ours = std::min(ours, Ours(size.width, size.height, radius, pts));
        peer = std::min(peer, Cairo(size.width, size.height, radius, pts));
      }
      printf("%5dx%-5d %5dx%-5d %6d %14.1f %14.1f\n", photo[0], photo[1], size.width, size.height, radius,
             ours, peer);
    }
  }
  return 0;
}
