#pragma once
// Text layout and glyph coverage for the UI's text engine: Pango (HarfBuzz shaping, FriBidi) with
// fontconfig, drawn white on black into an 8-bit coverage mask through cairo. "Arial" resolves to
// Liberation Sans through fontconfig. Sizes are device pixels.

#include <cstdint>
#include <string>
#include <vector>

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
// One line of UTF-16 text shaped as a single run (the text box's measure of its text). Positions are
// UTF-16 unit indices; the second unit of a surrogate pair has width 0 and no attributes. Pixels are
// whole device pixels measured from the run's left edge.
struct ScriptRun {
  std::vector<int32_t> widths;  // logical width of each unit
  std::vector<int32_t> order;   // visual position of each unit (0 leftmost)
  std::vector<uint8_t> attrs;   // bit 0 soft-break opportunity before the unit, bit 3 word stop
  int32_t width = 0, height = 0;
};
// `rtl` lays the run out as a right-to-left paragraph. False when the font is unusable.
bool AnalyseScriptRun(const std::u16string& text, const TextFont& font, bool rtl, ScriptRun* out);
// Each text analysed as its own run (as AnalyseScriptRun would) with one shaping context for them all.
bool AnalyseScriptRuns(const std::vector<std::u16string>& texts, const TextFont& font, bool rtl,
                       std::vector<ScriptRun>* out);
// The x of a unit's leading (or trailing) edge; a position before the first unit gives the run's
// logical start, one past the last its logical end.
int32_t ScriptRunCPtoX(const std::u16string& text, const TextFont& font, bool rtl, int32_t cp, bool trailing);
// The unit under x and whether x is on its trailing half; -1 when the font is unusable.
int32_t ScriptRunXtoCP(const std::u16string& text, const TextFont& font, bool rtl, int32_t x, bool* trailing);
// Draws the run's key picture with its left edge at (x, y) into premultiplied BGRA pixels: text
// coverage in the red channel over what is there; the units [selStart, selEnd) as full blue with the
// highlight background's coverage (everything but the text) in red.
bool DrawScriptRunKey(const std::u16string& text, const TextFont& font, bool rtl, int32_t x, int32_t y,
                      int32_t selStart, int32_t selEnd, int32_t width, int32_t height, uint8_t* pixels,
                      int32_t stride);

// Adds a font file to the process's font configuration (the program's private fonts).
bool AddPrivateFontFile(const std::string& path);

}  // namespace plat
