// The key-point marks of the face-correction view, 16 units square: a light ring with a dark rim and a
// small centre dot for a point, and the same ring filled in the accent colour while the point or its
// group is picked, so that both read over light and dark skin.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

bool DrawKeyPointArt(const std::string& folder) {
  bool ok = true;
  for (int picked = 0; picked < 2; ++picked) {
    for (int scale : {1, 2}) {
      const int side = 16 * scale;
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
      cairo_t* cr = cairo_create(s);
      cairo_scale(cr, scale, scale);
      cairo_arc(cr, 8, 8, 5, 0, 2 * M_PI);
      if (picked) {
        cairo_set_source_rgba(cr, 0x4D / 255.0, 0x8D / 255.0, 1.0, 1.0);
        cairo_fill_preserve(cr);
      }
      cairo_set_source_rgba(cr, 0.08, 0.08, 0.09, 0.75);
      cairo_set_line_width(cr, 3.0);
      cairo_stroke_preserve(cr);
      cairo_set_source_rgba(cr, 0.91, 0.91, 0.92, 1.0);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      if (!picked) {
        cairo_arc(cr, 8, 8, 1.25, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0.91, 0.91, 0.92, 1.0);
        cairo_fill(cr);
      }
      cairo_destroy(cr);
      const std::string path =
          folder + "/" + (picked ? "keypoint_on" : "keypoint_off") + (scale == 2 ? "@2x" : "") + ".png";
      if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "skinart: cannot write %s\n", path.c_str());
        ok = false;
      }
      cairo_surface_destroy(s);
    }
  }
  return ok;
}
