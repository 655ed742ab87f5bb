// skinart UI_FOLDER
//
// Draws the skin images and icons of the program folder's "UI" (see docs/app-look.md) into
// UI_FOLDER/Skin/Normal/Image, each at 1x and at 2x ("name@2x.png"): line icons of 1.5-unit strokes with
// round ends in the text colour, the status icons of the message box, the drop area's framed nine-block,
// the check box marks, and the main window's two corner masks (24-bit BMP, black where the rounded
// corner cuts the window away). Antialiased with cairo; the output is the same on every run.

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tools/common/ToolCli.h"

namespace skinart {
// No header declares these three drawing functions, so the declarations here must match their
// definitions. The first is in namespace skinart, the two below it are global, and all three
// report failure through their result.
bool DrawColorSelectorArt(const std::string& folder);  // ColorSelectorArt.cpp
}
bool DrawSkinSelectArt(const std::string& folder);  // SkinSelectArt.cpp
bool DrawKeyPointArt(const std::string& folder);    // KeyPointArt.cpp

namespace {

// Channels run from 0 to 1 as cairo takes them, so the constants below divide 8-bit values by 255:
// 0xE8 becomes 232 / 255, about 0.91.
struct Rgb {
  double r, g, b;
};
constexpr Rgb kText{0xE8 / 255.0, 0xE8 / 255.0, 0xEA / 255.0};
constexpr Rgb kSecondary{0xA3 / 255.0, 0xA6 / 255.0, 0xAD / 255.0};
constexpr Rgb kAccent{0x4D / 255.0, 0x8D / 255.0, 0xFF / 255.0};
constexpr Rgb kWarning{0xF0 / 255.0, 0xB4 / 255.0, 0x29 / 255.0};
constexpr Rgb kError{0xEF / 255.0, 0x53 / 255.0, 0x50 / 255.0};
constexpr Rgb kControl{0x3A / 255.0, 0x3D / 255.0, 0x44 / 255.0};
constexpr Rgb kPanel{0x2A / 255.0, 0x2C / 255.0, 0x31 / 255.0};

using Drawing = std::function<void(cairo_t*)>;

// Set by Image, Mask and main, and never cleared. Drawing goes on after a failed write, so one run
// reports each file it could not write and still ends with status 1.
bool g_failed = false;

// Draws `draw` on a size x size unit canvas at both scales.
void Image(const std::string& folder, const std::string& name, int width, int height, const Drawing& draw) {
  // `draw` runs once for each scale on a fresh context, so it must give the same picture twice,
  // and the state it changes does not carry over to the next image.
  for (int scale : {1, 2}) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    cairo_t* cr = cairo_create(s);
    // Drawings stay in units whatever the scale: at 2x a 48-unit image has 96 pixels a side and a
    // 1.5-unit line is 3 pixels wide.
    cairo_scale(cr, scale, scale);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.5);
    draw(cr);
    // Only the context goes here. The surface has its own reference and lives until it has been
    // written.
    cairo_destroy(cr);
    const std::string path = folder + "/" + name + (scale == 2 ? "@2x" : "") + ".png";
    if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "skinart: cannot write %s\n", path.c_str());
      g_failed = true;
    }
    cairo_surface_destroy(s);
  }
}

void Colour(cairo_t* cr, Rgb c, double a = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

// Only builds the path; the caller strokes or fills it. With y pointing down, the arcs run
// clockwise from the top right corner, and cairo joins each to the next with a straight side. The
// new sub-path keeps a line from being drawn from an earlier current point to the first arc. `r`
// should be at most half the shorter side.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Adds a separate segment to the current path, so several calls can share the one cairo_stroke
// that the caller must make.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
}

// Icons on a 16-unit grid, scaled to their size.
void Icon(const std::string& folder, const std::string& name, int size, Rgb c, const Drawing& draw) {
  Image(folder, name + "_" + std::to_string(size), size, size, [&](cairo_t* cr) {
    cairo_scale(cr, size / 16.0, size / 16.0);
    // Undoes the grid scaling for the line width, so strokes stay 1.5 image units at each size.
    // For size 24 the scale is 1.5 and the width 1.5 * 16 / 24 = 1 grid unit, which is 1.5 units
    // again; unchanged, it would be 2.25.
    cairo_set_line_width(cr, 1.5 * 16.0 / size);
    Colour(cr, c);
    draw(cr);
  });
}

void Folder(cairo_t* cr) {
  cairo_move_to(cr, 2, 4.5);
  cairo_line_to(cr, 6, 4.5);
  cairo_line_to(cr, 7.5, 6);
  cairo_line_to(cr, 14, 6);
  cairo_line_to(cr, 14, 12.5);
  cairo_line_to(cr, 2, 12.5);
  cairo_close_path(cr);
  cairo_stroke(cr);
}

// Sets neither colour nor width, because the icons and the larger drop area picture both use it
// with their own. Each stroke clears the path, so the circle is not joined to the frame.
void Photos(cairo_t* cr) {
  RoundRect(cr, 2, 3.5, 12, 9, 1.5);
  cairo_stroke(cr);
  cairo_arc(cr, 5.5, 6.5, 1.2, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_move_to(cr, 2.5, 11.5);
  cairo_line_to(cr, 7, 8);
  cairo_line_to(cr, 9.5, 10);
  cairo_line_to(cr, 11, 9);
  cairo_line_to(cr, 13.5, 11.5);
  cairo_stroke(cr);
}

void Status(const std::string& folder, const std::string& name, Rgb ground, const Drawing& mark) {
  Image(folder, "icon_" + name + "_32", 32, 32, [&](cairo_t* cr) {
    Colour(cr, ground);
    // The name picks the ground as well as the file name: exactly "warning" gets the triangle, any
    // other name the disc.
    if (name == "warning") {
      cairo_move_to(cr, 16, 3);
      cairo_line_to(cr, 30, 28);
      cairo_line_to(cr, 2, 28);
      cairo_close_path(cr);
      // Stroking in the ground colour with round joins rounds the triangle's corners and grows it
      // by 1.5 units a side, so its base reaches from x = 0.5 to 31.5 and still fits the 32-unit
      // canvas.
      cairo_set_line_width(cr, 3);
      cairo_stroke_preserve(cr);
      cairo_fill(cr);
    } else {
      cairo_arc(cr, 16, 16, 14, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    // The marks set no colour or width of their own; they rely on this dark source and the 3-unit
    // line.
    cairo_set_source_rgb(cr, 0x1F / 255.0, 0x20 / 255.0, 0x24 / 255.0);
    cairo_set_line_width(cr, 3);
    mark(cr);
  });
}

// A 24-bit BMP, bottom-up; `cut(x, y)` true paints the pixel black (the key colour), else white.
void Mask(const std::string& folder, const std::string& name, int size,
          const std::function<bool(double, double)>& cut) {
  for (int scale : {1, 2}) {
    const int n = size * scale;
    // BMP rows are padded to a multiple of 4 bytes. For n = 8, (24 + 3) / 4 * 4 = 24, so nothing
    // is added; n = 5 would give 16 for 15 bytes of pixels.
    const int row = (n * 3 + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header. Zero filling covers the row
    // padding and the header fields not set below, among them compression, where 0 means
    // uncompressed.
    std::vector<unsigned char> file(54 + static_cast<size_t>(row) * n, 0);
    // Writes the low byte first, as BMP requires, whatever the byte order of the machine.
    auto put = [&](size_t at, uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<uint32_t>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(n), 4);
    // A positive height is what marks the rows as stored bottom-up, which the pixel offset below
    // depends on.
    put(22, static_cast<uint32_t>(n), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, static_cast<uint32_t>(row * n), 4);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        // Tests the pixel's centre in units, so both scales sample the same curve: at 2x, pixel 0
        // is tested at 0.25 and pixel 1 at 0.75. There are no grey edge pixels, as the mask is a
        // plain yes or no.
        const bool black = cut((x + 0.5) / scale, (y + 0.5) / scale);
        // Flips the row: with n = 8, the top row y = 0 goes to stored row 7, at byte 54 + 24 * 7 =
        // 222.
        const size_t at =
            54 + static_cast<size_t>(row) * static_cast<size_t>(n - 1 - y) + static_cast<size_t>(x) * 3;
        file[at] = file[at + 1] = file[at + 2] = black ? 0 : 255;
      }
    }
    const std::string path = folder + "/" + name + (scale == 2 ? "@2x" : "") + ".bmp";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // A failed open leaves the stream in a failed state, so it is caught here too.
    if (!out) {
      std::fprintf(stderr, "skinart: cannot write %s\n", path.c_str());
      g_failed = true;
    }
  }
}

}  // namespace

const toolcli::Tool kTool{
    "skinart",
    "Usage: skinart UI_FOLDER",
    "Draws the skin images and icons of a program folder's UI folder (at 1x and 2x) into\n"
    "UI_FOLDER/Skin/Normal/Image.",
    {}};

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc != 2) return toolcli::UsageError(kTool, "expected the UI folder");
  const std::string folder = std::string(argv[1]) + "/Skin/Normal/Image";
  std::error_code ec;
  // Makes missing parent folders as well, and a folder that already exists is no error. With `ec`
  // passed, a failure is reported there instead of thrown.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "skinart: cannot make %s\n", folder.c_str());
    return 1;
  }
  for (int size : {16, 24}) {
    Icon(folder, "icon_close", size, kText, [](cairo_t* cr) {
      Line(cr, 4, 4, 12, 12);
      Line(cr, 12, 4, 4, 12);
      cairo_stroke(cr);
    });
    Icon(folder, "icon_minimize", size, kText, [](cairo_t* cr) {
      Line(cr, 4, 8.5, 12, 8.5);
      cairo_stroke(cr);
    });
    Icon(folder, "icon_maximize", size, kText, [](cairo_t* cr) {
      RoundRect(cr, 4, 4, 8, 8, 1);
      cairo_stroke(cr);
    });
    Icon(folder, "icon_restore", size, kText, [](cairo_t* cr) {
      RoundRect(cr, 3.5, 5.5, 7, 7, 1);
      cairo_stroke(cr);
      // Only the top and right edges of the rear square, which lies 2 units up and right of the
      // front one; the rest would be hidden behind it.
      cairo_move_to(cr, 5.5, 3.5);
      cairo_line_to(cr, 12.5, 3.5);
      cairo_line_to(cr, 12.5, 10.5);
      cairo_stroke(cr);
    });
    Icon(folder, "icon_help", size, kText, [](cairo_t* cr) {
      cairo_arc(cr, 8, 8, 6, 0, 2 * M_PI);
      cairo_stroke(cr);
      // With y down, the arc goes from the left over the top to 54 degrees below the right, and
      // the line runs from its end to the stem's foot. The circle must be stroked first, or cairo
      // would join it to the hook.
      cairo_arc(cr, 8, 6.5, 1.8, M_PI, 2.3 * M_PI);
      cairo_line_to(cr, 8, 9.5);
      cairo_stroke(cr);
      cairo_arc(cr, 8, 11.5, 0.5, 0, 2 * M_PI);
      cairo_fill(cr);
    });
    Icon(folder, "icon_folder", size, kText, Folder);
    Icon(folder, "icon_photos", size, kText, Photos);
  }
  // The start page's drop area: a stack of photos and an arrow into it, and its dashed frame.
  Image(folder, "drop_photos_64", 64, 64, [](cairo_t* cr) {
    // Turns the 64-unit canvas into the 16-unit grid that Photos expects; the 0.75 line is then 3
    // units wide.
    cairo_scale(cr, 4, 4);
    cairo_set_line_width(cr, 0.75);
    Colour(cr, kSecondary);
    Photos(cr);
    Colour(cr, kAccent);
    Line(cr, 8, 0.8, 8, 5);
    Line(cr, 6.2, 3.4, 8, 5);
    Line(cr, 9.8, 3.4, 8, 5);
    cairo_stroke(cr);
  });
  // A solid frame on a panel-coloured field: a dashed one breaks where the nine-block stretches it.
  Image(folder, "dropzone", 48, 48, [](cairo_t* cr) {
    Colour(cr, kPanel);
    // The 1-unit inset leaves room for the 1.5-unit stroke, whose outer edge lies at 0.25 and is
    // not clipped.
    RoundRect(cr, 1, 1, 46, 46, 8);
    cairo_fill_preserve(cr);
    Colour(cr, kSecondary, 0.55);
    cairo_stroke(cr);
  });
  // Check box marks, 16 units.
  Image(folder, "check_off", 16, 16, [](cairo_t* cr) {
    Colour(cr, kControl);
    RoundRect(cr, 1, 1, 14, 14, 3);
    cairo_fill(cr);
  });
  Image(folder, "check_on", 16, 16, [](cairo_t* cr) {
    Colour(cr, kAccent);
    RoundRect(cr, 1, 1, 14, 14, 3);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, 4.2, 8.2);
    cairo_line_to(cr, 7, 11);
    cairo_line_to(cr, 11.8, 5.2);
    cairo_stroke(cr);
  });
  Status(folder, "error", kError, [](cairo_t* cr) {
    Line(cr, 11, 11, 21, 21);
    Line(cr, 21, 11, 11, 21);
    cairo_stroke(cr);
  });
  Status(folder, "warning", kWarning, [](cairo_t* cr) {
    Line(cr, 16, 11, 16, 19);
    cairo_stroke(cr);
    cairo_arc(cr, 16, 24, 1.6, 0, 2 * M_PI);
    cairo_fill(cr);
  });
  Status(folder, "info", kAccent, [](cairo_t* cr) {
    Line(cr, 16, 14, 16, 23);
    cairo_stroke(cr);
    cairo_arc(cr, 16, 9.5, 1.7, 0, 2 * M_PI);
    cairo_fill(cr);
  });
  Status(folder, "question", kAccent, [](cairo_t* cr) {
    cairo_arc(cr, 16, 12.5, 4, M_PI, 2.25 * M_PI);
    cairo_line_to(cr, 16, 19);
    cairo_stroke(cr);
    cairo_arc(cr, 16, 24, 1.6, 0, 2 * M_PI);
    cairo_fill(cr);
  });
  // The main window's rounded top corners (radius 8): black outside the arc.
  Mask(folder, "LT_mask", 8, [](double x, double y) { return std::hypot(8 - x, 8 - y) > 8; });
  // Mirrors the left mask by putting the arc's centre at (0, 8). The top right pixel, at (7.5,
  // 0.5), is about 10.6 away and black; the top left one, at (0.5, 0.5), is about 7.5 away and
  // white.
  Mask(folder, "RT_mask", 8, [](double x, double y) { return std::hypot(x, 8 - y) > 8; });
  if (!skinart::DrawColorSelectorArt(folder)) g_failed = true;
  if (!DrawSkinSelectArt(folder)) g_failed = true;
  if (!DrawKeyPointArt(folder)) g_failed = true;
  return g_failed ? 1 : 0;
}
