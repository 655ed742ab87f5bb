// The skin-area tool's brush outlines: a ring of 2r units for each radius r of the five tool sizes,
// light with a dark rim so it shows over light and dark skin; the mask brush solid, the eraser dashed.
// The manual spot tool's cursor is the same ring in the accent colour with a small cross at its centre.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

bool DrawSkinSelectArt(const std::string& folder) {
  bool ok = true;
  const int radii[5] = {10, 20, 40, 60, 80};
  for (int eraser = 0; eraser < 2; ++eraser) {
    for (int r : radii) {
      for (int scale : {1, 2}) {
        const int side = 2 * r * scale;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, scale, scale);
        if (eraser) {
          const double dash[2] = {4.0, 3.0};
          cairo_set_dash(cr, dash, 2, 0);
        }
        cairo_arc(cr, r, r, r - 1.5, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0.08, 0.08, 0.09, 0.7);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke_preserve(cr);
        cairo_set_source_rgba(cr, 0.91, 0.91, 0.92, 1.0);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        cairo_destroy(cr);
        const std::string path = folder + "/" + (eraser ? "skin_eraser_" : "skin_brush_") +
                                 std::to_string(r) + (scale == 2 ? "@2x" : "") + ".png";
        if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
          std::fprintf(stderr, "skinart: cannot write %s\n", path.c_str());
          ok = false;
        }
        cairo_surface_destroy(s);
      }
    }
  }
  for (int r : radii) {
    for (int scale : {1, 2}) {
      const int side = 2 * r * scale;
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
      cairo_t* cr = cairo_create(s);
      cairo_scale(cr, scale, scale);
      cairo_arc(cr, r, r, r - 1.5, 0, 2 * M_PI);
      cairo_set_source_rgba(cr, 0.08, 0.08, 0.09, 0.7);
      cairo_set_line_width(cr, 2.5);
      cairo_stroke_preserve(cr);
      cairo_set_source_rgba(cr, 0.30, 0.55, 1.0, 1.0);  // the accent, #4D8DFF
      cairo_set_line_width(cr, 1.25);
      cairo_stroke(cr);
      const double arm = r < 20 ? 2.0 : 3.0;
      cairo_move_to(cr, r - arm, r);
      cairo_line_to(cr, r + arm, r);
      cairo_move_to(cr, r, r - arm);
      cairo_line_to(cr, r, r + arm);
      cairo_set_source_rgba(cr, 0.91, 0.91, 0.92, 0.9);
      cairo_set_line_width(cr, 1.0);
      cairo_stroke(cr);
      cairo_destroy(cr);
      const std::string path =
          folder + "/spot_cursor_" + std::to_string(r) + (scale == 2 ? "@2x" : "") + ".png";
      if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "skinart: cannot write %s\n", path.c_str());
        ok = false;
      }
      cairo_surface_destroy(s);
    }
  }
  return ok;
}
