// appicon: draws the program's icon (antialiased, with cairo) as PNG files at the freedesktop
// hicolor sizes, into <folder>/<size>x<size>/apps/<name>.png.
//
// The icon: a rounded square in the accent colour shading to the workspace's dark grey, a light
// face outline (an oval with the line of the jaw, two eyes and a smile) and a four-pointed sparkle
// beside it, the retouch. Below 32 pixels the eyes and the smile are left out so the shape stays clear.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/common/ToolCli.h"

namespace {

const toolcli::Tool kTool{
    "appicon",
    "Usage: appicon FOLDER [NAME]",
    "Draws the program's icon as PNG files at the hicolor sizes (16 to 512 pixels) into\n"
    "FOLDER/<size>x<size>/apps/NAME.png (NAME: com.velmora.Lumetrix).",
    {}};

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
constexpr double kPi = 3.14159265358979323846;

void RoundedSquare(cairo_t* cr, double x, double y, double side, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + side - radius, y + radius, radius, -kPi / 2, 0);
  cairo_arc(cr, x + side - radius, y + side - radius, radius, 0, kPi / 2);
  cairo_arc(cr, x + radius, y + side - radius, radius, kPi / 2, kPi);
  cairo_arc(cr, x + radius, y + radius, radius, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// A four-pointed star centred at (cx, cy) with the given reach.
void Sparkle(cairo_t* cr, double cx, double cy, double reach) {
  const double waist = reach * 0.22;
  cairo_move_to(cr, cx, cy - reach);
  cairo_curve_to(cr, cx + waist * 0.3, cy - waist, cx + waist, cy - waist * 0.3, cx + reach, cy);
  cairo_curve_to(cr, cx + waist, cy + waist * 0.3, cx + waist * 0.3, cy + waist, cx, cy + reach);
  cairo_curve_to(cr, cx - waist * 0.3, cy + waist, cx - waist, cy + waist * 0.3, cx - reach, cy);
  cairo_curve_to(cr, cx - waist, cy - waist * 0.3, cx - waist * 0.3, cy - waist, cx, cy - reach);
  cairo_close_path(cr);
}

void Draw(cairo_t* cr, int size) {
  const double s = size;
  // The tile: a margin of 1/16 (the hicolor icons leave room around the shape).
  const double margin = std::max(1.0, s / 16.0);
  const double side = s - 2 * margin;
  RoundedSquare(cr, margin, margin, side, side * 0.2);
  cairo_pattern_t* ground = cairo_pattern_create_linear(0, margin, 0, margin + side);
  cairo_pattern_add_color_stop_rgb(ground, 0, 0x4d / 255.0, 0x8d / 255.0, 0xff / 255.0);
  cairo_pattern_add_color_stop_rgb(ground, 1, 0x2a / 255.0, 0x2c / 255.0, 0x31 / 255.0);
  cairo_set_source(cr, ground);
  cairo_fill(cr);
  cairo_pattern_destroy(ground);

  // The face: an oval a little left of the middle.
  const double line = std::max(1.0, s / 22.0);
  const double fx = margin + side * 0.44, fy = margin + side * 0.54;
  const double rx = side * 0.24, ry = side * 0.31;
  cairo_save(cr);
  cairo_translate(cr, fx, fy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 0xe8 / 255.0, 0xe8 / 255.0, 0xea / 255.0, 0.18);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0xe8 / 255.0, 0xe8 / 255.0, 0xea / 255.0);
  cairo_set_line_width(cr, line);
  cairo_stroke(cr);
  if (size >= 32) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Two eyes and a smile.
    const double eye = std::max(1.0, side * 0.035);
    for (const double dx : {-0.42, 0.42}) {
      cairo_arc(cr, fx + dx * rx, fy - ry * 0.12, eye, 0, 2 * kPi);
      cairo_fill(cr);
    }
    cairo_arc(cr, fx, fy + ry * 0.2, rx * 0.45, kPi * 0.2, kPi * 0.8);
    cairo_stroke(cr);
  }
  // The sparkle, top right.
  Sparkle(cr, margin + side * 0.78, margin + side * 0.25, side * (size >= 32 ? 0.16 : 0.2));
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc < 2 || argc > 3)
    return toolcli::UsageError(kTool, "expected the output folder and at most a name");
  const std::string folder = argv[1];
  const std::string name = argc == 3 ? argv[2] : "com.velmora.Lumetrix";
  for (const int size : kSizes) {
    const std::string dir = folder + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    Draw(cr, size);
    cairo_destroy(cr);
    const std::string path = dir + "/" + name + ".png";
    const cairo_status_t written = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (written != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "appicon: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(written));
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
