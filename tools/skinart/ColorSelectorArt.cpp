// The pictures of the colour selector: the hue strip (top to bottom: red, magenta, blue, cyan, green,
// yellow, red, the order of the strip's positions 0 to 180), the ring of the spot that marks the picked
// colour, and the strip's thumb (two small triangles pointing at the hue).

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace skinart {

bool DrawColorSelectorArt(const std::string& folder) {
  bool ok = true;
  auto save = [&](cairo_surface_t* s, const std::string& name, int scale) {
    const std::string path = folder + "/" + name + (scale == 2 ? "@2x" : "") + ".png";
    if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "skinart: cannot write %s\n", path.c_str());
      ok = false;
    }
    cairo_surface_destroy(s);
  };
  for (int scale : {1, 2}) {
    // Hue strip, 12 x 128 units with rounded ends.
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12 * scale, 128 * scale);
    cairo_t* cr = cairo_create(strip);
    cairo_scale(cr, scale, scale);
    cairo_pattern_t* hues = cairo_pattern_create_linear(0, 0, 0, 128);
    const double stops[7][3] = {{1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < 7; ++i)
      cairo_pattern_add_color_stop_rgb(hues, i / 6.0, stops[i][0], stops[i][1], stops[i][2]);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 8, 4, 4, -M_PI / 2, 0);
    cairo_arc(cr, 8, 124, 4, 0, M_PI / 2);
    cairo_arc(cr, 4, 124, 4, M_PI / 2, M_PI);
    cairo_arc(cr, 4, 4, 4, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
    cairo_set_source(cr, hues);
    cairo_fill(cr);
    cairo_pattern_destroy(hues);
    cairo_destroy(cr);
    save(strip, "hue_strip", scale);

    // Spot ring, 12 x 12 units: white over a dark outline so it reads on light and dark colours.
    cairo_surface_t* spot = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12 * scale, 12 * scale);
    cr = cairo_create(spot);
    cairo_scale(cr, scale, scale);
    cairo_arc(cr, 6, 6, 4.5, 0, 2 * M_PI);
    cairo_set_line_width(cr, 2.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
    cairo_destroy(cr);
    save(spot, "color_spot", scale);

    // Thumb, 24 x 8 units: triangles at both sides of the 12-unit strip, in the text colour.
    cairo_surface_t* thumb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 24 * scale, 8 * scale);
    cr = cairo_create(thumb);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 0xE8 / 255.0, 0xE8 / 255.0, 0xEA / 255.0);
    cairo_move_to(cr, 1, 1);
    cairo_line_to(cr, 6, 4);
    cairo_line_to(cr, 1, 7);
    cairo_close_path(cr);
    cairo_move_to(cr, 23, 1);
    cairo_line_to(cr, 18, 4);
    cairo_line_to(cr, 23, 7);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    save(thumb, "hue_thumb", scale);
  }
  return ok;
}

}  // namespace skinart
