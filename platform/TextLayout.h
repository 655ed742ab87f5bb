#pragma once
// Text layout and glyph coverage for the UI's text engine: Pango (HarfBuzz shaping, FriBidi) with
// fontconfig, drawn white on black into an 8-bit coverage mask through cairo. "Arial" resolves to
// Liberation Sans through fontconfig. Sizes are device pixels.

#include <cstdint>
#include <string>

namespace plat {

struct TextFont {
  std::string family;     // empty: no font (measuring fails)
  double cellHeight = 0;  // ascent + descent in pixels, as a font description's height gives it
  int32_t weight = 400;   // 0-900
  bool italic = false, underline = false, strikeout = false;
};

struct TextFormat {
  int32_t alignment = 0;  // 0 left, 1 right, 2 centre, 3 justify (laid out as left)
  bool noWrap = true;
  int32_t trimming = 0;       // 0 none, 3 character ellipsis, 4 word ellipsis, 5 path ellipsis
  bool hotkeyPrefix = false;  // "&x" underlines x and "&&" is one ampersand
};

struct TextExtents {
  double x = 0, y = 0, width = 0, height = 0;  // the laid-out text's range
  double boxWidth = 0, boxHeight = 0;          // the box it is laid out in
};

// Lays the text out in a box of layoutWidth x layoutHeight (a value <= 0 leaves that side free).
bool MeasureText(const std::wstring& text, const TextFont& font, const TextFormat& format, double layoutWidth,
                 double layoutHeight, TextExtents* out);
// Draws the text's coverage (0-255) into a zeroed width x height mask, the layout box placed at
// (originX, originY).
bool DrawTextCoverage(const std::wstring& text, const TextFont& font, const TextFormat& format,
                      double originX, double originY, double boxWidth, double boxHeight, int32_t width,
                      int32_t height, uint8_t* mask, int32_t stride);
// Adds a font file to the process's font configuration (the program's private fonts).
bool AddPrivateFontFile(const std::string& path);

}  // namespace plat
