/*
 * Lays out text with Pango and reports its measures or paints it into caller-owned pixel buffers.
 * One path serves formatted text boxes: a fresh layout is built, configured by Prepare, then
 * measured or drawn as 8-bit coverage. The other serves single unwrapped UTF-16 runs: a per-thread
 * RunLayout is fetched with CachedRun, given its text with SetText, checked with ok(), and then
 * asked for widths, caret positions or pixels. Both paths size fonts through Prepare, which shares
 * a mutex-guarded table of font proportions. Adding a font file clears that table and raises a
 * generation number, so that each thread rebuilds its kept run on its next use.
 */
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <tuple>

#include "platform/Text.h"
#include "platform/TextLayout.h"

namespace plat {
namespace {

// The text with the accelerator marks taken out, and the byte offset of the marked character.
std::string StripPrefix(const std::wstring& text, bool prefix, int* underlineAt, int* underlineEnd) {
  *underlineAt = *underlineEnd = -1;
  if (!prefix) return WideToUtf8(text);
  std::wstring out;
  std::wstring marked;
  // Position in characters of out, not of text, since the marks before it have been dropped. It is
  // set once, so with several marks the first one wins.
  size_t markedAt = std::wstring::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    // The character after a mark is copied without being looked at as a mark itself, so "A&&B"
    // gives "A&B" with nothing underlined. A mark that ends the text has nothing to act on and is
    // kept as an ordinary character.
    if (text[i] == L'&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != L'&' && markedAt == std::wstring::npos) markedAt = out.size();
    }
    out.push_back(text[i]);
  }
  // Pango attributes are indexed by UTF-8 bytes, so the character position is turned into bytes by
  // converting the text before it. For "é&x" the output is "éx" and markedAt is 1; "é" takes two
  // bytes, so the underline covers bytes 2 to 3.
  if (markedAt != std::wstring::npos) {
    *underlineAt = static_cast<int>(WideToUtf8(out.substr(0, markedAt)).size());
    *underlineEnd = static_cast<int>(WideToUtf8(out.substr(0, markedAt + 1)).size());
  }
  return WideToUtf8(out);
}

// Measuring and drawing must go through the same settings, or text would not fit the box measured
// for it. With hinting of outlines and metrics off, advances keep their fractions and grow in
// proportion to the font size, which the scaling in Prepare relies on.
void ConfigureContext(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  // Pango keeps its own copy of the options, so ours can be released at once.
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 96);
}

// Ascent plus descent of the font at an em size of 1000, measured once for each family, weight and
// style (every context here is configured alike); forgotten when a font file is added.
std::mutex g_cellMutex;
// The size is not part of the key because the measurement is made at one fixed em size. Underline
// and strikeout are left out too, as they don't change ascent or descent.
std::map<std::tuple<std::string, int32_t, bool>, double> g_cells;

// The caller must already have set desc to an absolute size of 1000, because the size isn't in the
// key and a value measured at another size would be handed to later callers.
double CellAtThousand(PangoContext* context, const PangoFontDescription* desc, const TextFont& font) {
  const auto key = std::make_tuple(font.family, font.weight, font.italic);
  {
    std::lock_guard<std::mutex> lock(g_cellMutex);
    const auto it = g_cells.find(key);
    if (it != g_cells.end()) return it->second;
  }
  // The lock is not held while Pango loads and measures the font, so other threads can go on
  // reading. Two threads may measure the same font at once; the second store then just replaces
  // the first.
  PangoFontMetrics* metrics = pango_context_get_metrics(context, desc, nullptr);
  // Pango reports metrics in units of 1/PANGO_SCALE. Without metrics the cell counts as 1000,
  // which makes the em size equal to the requested cell height.
  const double cell =
      metrics ? double(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) /
                    PANGO_SCALE
              : 1000.0;
  if (metrics) pango_font_metrics_unref(metrics);
  std::lock_guard<std::mutex> lock(g_cellMutex);
  g_cells[key] = cell;
  return cell;
}

// Configures the layout; false when the font is unusable.
bool Prepare(PangoLayout* layout, const std::wstring& text, const TextFont& font, const TextFormat& format,
             double width, double height) {
  // Expects a newly made layout: settings that don't apply are skipped below rather than reset, so
  // they rely on Pango's defaults. This test comes before anything is allocated, so there is
  // nothing to release here.
  if (font.family.empty() || font.cellHeight <= 0) return false;
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family.c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.weight <= 0 ? 400 : font.weight));
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // The cell height is ascent plus descent: scale the em size by the font's own proportion.
  pango_font_description_set_absolute_size(desc, 1000.0 * PANGO_SCALE);
  // Needs the size of 1000 set just above. If ascent plus descent come to 1250 at that size, a
  // cell height of 20 gives an em of 20 * 1000 / 1250 = 16.
  const double cell = CellAtThousand(pango_layout_get_context(layout), desc, font);
  const double em = cell > 0 ? font.cellHeight * 1000.0 / cell : font.cellHeight;
  pango_font_description_set_absolute_size(desc, em * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  // The layout has copied the description, so it is freed here.
  pango_font_description_free(desc);

  int underlineAt = -1, underlineEnd = -1;
  const std::string utf8 = StripPrefix(text, format.hotkeyPrefix, &underlineAt, &underlineEnd);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  PangoAttrList* attrs = pango_attr_list_new();
  // A new attribute covers the whole text until its indexes are changed, so these two stay in
  // force when RunLayout later replaces the text. The list takes ownership of each attribute
  // inserted, which is why none is freed singly.
  if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font.strikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  // Stays -1 when there is no marked character. The end index is exclusive.
  if (underlineAt >= 0) {
    PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    u->start_index = static_cast<guint>(underlineAt);
    u->end_index = static_cast<guint>(underlineEnd);
    pango_attr_list_insert(attrs, u);
  }
  pango_layout_set_attributes(layout, attrs);
  // The layout holds its own reference to the list; this drops ours.
  pango_attr_list_unref(attrs);

  PangoAlignment align = PANGO_ALIGN_LEFT;
  if (format.alignment == 1) align = PANGO_ALIGN_RIGHT;
  if (format.alignment == 2) align = PANGO_ALIGN_CENTER;
  pango_layout_set_alignment(layout, align);
  // With no positive width the layout keeps Pango's default of no width limit, so lines are not
  // wrapped or ellipsized and end only at line breaks in the text.
  if (width > 0) pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  if (!format.noWrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  // Trimming 3 and 4 are treated alike, with the ellipsis at the end, and 5 puts it in the middle.
  // Other values leave ellipsizing off.
  if (format.trimming == 3 || format.trimming == 4)
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  else if (format.trimming == 5)
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
  // Pango heeds the height only while ellipsizing, so for other trimming values this changes
  // nothing. With no height set, an ellipsized layout keeps one line for each paragraph.
  if (format.trimming != 0 && height > 0 && !format.noWrap)
    pango_layout_set_height(layout, static_cast<int>(height * PANGO_SCALE));
  return true;
}

}  // namespace

bool MeasureText(const std::wstring& text, const TextFont& font, const TextFormat& format, double layoutWidth,
                 double layoutHeight, TextExtents* out) {
  if (!out) return false;
  *out = TextExtents();
  // Nothing is drawn on this surface. It exists because a Pango context is made from a cairo
  // context, and one pixel is enough for that.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoContext* context = pango_cairo_create_context(cr);
  ConfigureContext(context);
  PangoLayout* layout = pango_layout_new(context);
  // A failure does not return here, so the four objects are released below on both paths. The
  // extents then stay as the fresh TextExtents assigned above.
  bool ok = Prepare(layout, text, font, format, layoutWidth, layoutHeight);
  if (ok) {
    PangoRectangle ink, logical;
    // The logical rectangle is used rather than the ink, so spaces and line height count. Its x
    // can be above zero when the text is centred or right-aligned within a width.
    pango_layout_get_extents(layout, &ink, &logical);
    out->x = double(logical.x) / PANGO_SCALE;
    out->y = double(logical.y) / PANGO_SCALE;
    out->width = double(logical.width) / PANGO_SCALE;
    out->height = double(logical.height) / PANGO_SCALE;
    // A given width is the box as it stands. Without one the box reaches from the origin to the
    // right edge of the text, so x is counted in.
    out->boxWidth = layoutWidth > 0 ? layoutWidth : out->x + out->width;
    out->boxHeight = out->y + out->height;
  }
  g_object_unref(layout);
  g_object_unref(context);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return ok;
}

bool DrawTextCoverage(const std::wstring& text, const TextFont& font, const TextFormat& format,
                      double originX, double originY, double boxWidth, double boxHeight, int32_t width,
                      int32_t height, uint8_t* mask, int32_t stride) {
  // The mask takes one byte a pixel, so a row needs at least width bytes. Up to a successful
  // Prepare the mask is left untouched.
  if (!mask || width <= 0 || height <= 0 || stride < width) return false;
  // Cairo wants its own row alignment, so drawing goes to a separate buffer: a width of 5 needs
  // rows of 8 bytes, while the caller's stride may be 5.
  const int surfaceStride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
  // The trailing parentheses zero the buffer, so pixels without text read as no coverage. Cairo
  // draws straight into this memory, so it must outlive the surface, which is destroyed before the
  // function returns.
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(surfaceStride) * height]());
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels.get(), CAIRO_FORMAT_A8, width, height, surfaceStride);
  cairo_t* cr = cairo_create(surface);
  PangoContext* context = pango_cairo_create_context(cr);
  ConfigureContext(context);
  PangoLayout* layout = pango_layout_new(context);
  const bool ok = Prepare(layout, text, font, format, boxWidth, boxHeight);
  if (ok) {
    cairo_move_to(cr, originX, originY);
    pango_cairo_show_layout(cr, layout);
    // Cairo may hold back drawing, so the flush must come before the pixels are read directly.
    cairo_surface_flush(surface);
    // Rows are copied one at a time because the strides can differ. The copy replaces the mask's
    // old content across the width and leaves the padding after it alone.
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(mask + static_cast<size_t>(y) * stride,
                  pixels.get() + static_cast<size_t>(y) * surfaceStride, static_cast<size_t>(width));
  }
  g_object_unref(layout);
  g_object_unref(context);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return ok;
}

namespace {

// A UTF-16 run laid out by Pango as one unwrapped line, with the byte offset of every unit.
class RunLayout {
 public:
  // A layout of the font and direction without text yet: SetText gives it one, as often as needed.
  RunLayout(const TextFont& font, bool rtl, cairo_t* cr) {
    // A cairo context that is passed in stays the caller's. surface_ is null in that case, and the
    // destructor uses this to tell whether cr_ is its own to destroy.
    surface_ = cr ? nullptr : cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cr_ = cr ? cr : cairo_create(surface_);
    context_ = pango_cairo_create_context(cr_);
    ConfigureContext(context_);
    pango_context_set_base_dir(context_, rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
    layout_ = pango_layout_new(context_);
    // Without this Pango would take the direction from the text itself, and the base direction set
    // above could be overruled.
    pango_layout_set_auto_dir(layout_, FALSE);
    // Line feeds stay in the one line: the text box breaks lines itself.
    pango_layout_set_single_paragraph_mode(layout_, TRUE);
    TextFormat format;
    // Sets the font and attributes once, with empty text; SetText then replaces the text alone. An
    // unusable font is remembered in fontOk_ and makes ok() false after each SetText.
    fontOk_ = Prepare(layout_, L"", font, format, 0, 0);
  }
  // Must run before the accessors below, which read bytes_ and line_. It converts by hand to note
  // where each unit lands: units for "a", "é" and U+1F600 give the offsets 0, 1, 3, 3 and the end
  // entry 7.
  void SetText(const std::u16string& text) {
    std::string utf8;
    bytes_.clear();
    bytes_.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
      bytes_.push_back(static_cast<int32_t>(utf8.size()));
      uint32_t cp = text[i];
      if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] < 0xE000) {
        // Each half carries ten bits. For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
        // The second half is given the same byte offset as the first, which is how IsSecondHalf
        // finds it.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        bytes_.push_back(static_cast<int32_t>(utf8.size()));
        ++i;
      } else if (cp >= 0xD800 && cp < 0xE000) {
        cp = 0xFFFD;  // a lone surrogate
      }
      AppendUtf8(&utf8, cp);
    }
    // The extra entry is the end of the text, so that an edge after the last unit has an offset
    // too.
    bytes_.push_back(static_cast<int32_t>(utf8.size()));
    pango_layout_set_text(layout_, utf8.c_str(), static_cast<int>(utf8.size()));
    // The line belongs to the layout and becomes stale when the text changes, so it is fetched
    // anew each time.
    line_ = fontOk_ ? pango_layout_get_line_readonly(layout_, 0) : nullptr;
    ok_ = fontOk_ && line_;
  }
  ~RunLayout() {
    g_object_unref(layout_);
    g_object_unref(context_);
    if (surface_) {
      cairo_destroy(cr_);
      cairo_surface_destroy(surface_);
    }
  }
  RunLayout(const RunLayout&) = delete;
  RunLayout& operator=(const RunLayout&) = delete;

  bool ok() const { return ok_; }
  int32_t Units() const { return static_cast<int32_t>(bytes_.size()) - 1; }
  // Out-of-range units are pulled to the start or end of the text, so callers may pass either
  // edge.
  int32_t Byte(int32_t unit) const { return bytes_[static_cast<size_t>(std::clamp(unit, 0, Units()))]; }
  // The unit of a byte offset (the first unit of a pair).
  int32_t Unit(int32_t byte) const {
    // Finds the first unit starting at or after the byte. An offset inside a character therefore
    // gives the next unit, and one beyond the text gives Units() + 1, so callers compare the
    // result with Units() before indexing.
    auto it = std::lower_bound(bytes_.begin(), bytes_.end(), byte);
    return static_cast<int32_t>(it - bytes_.begin());
  }
  // Any unit other than a second half adds at least one byte, so equal neighbouring offsets can
  // mean nothing else.
  bool IsSecondHalf(int32_t unit) const { return unit > 0 && bytes_[unit] == bytes_[unit - 1]; }
  // The x of an edge in Pango units from the run's left.
  int32_t EdgeX(int32_t unit, bool trailing) const {
    // Both halves of a pair map to the same byte, so they also give the same edge.
    int x = 0;
    pango_layout_line_index_to_x(line_, Byte(unit), trailing ? TRUE : FALSE, &x);
    return x;
  }
  PangoLayout* layout() const { return layout_; }
  PangoLayoutLine* line() const { return line_; }
  void Extents(int32_t* width, int32_t* height) const {
    PangoRectangle logical;
    pango_layout_line_get_pixel_extents(line_, nullptr, &logical);
    *width = logical.width;
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout_, &w, &h);
    *height = h;
  }

 private:
  static void AppendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Null when the cairo context was passed in.
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  PangoContext* context_ = nullptr;
  PangoLayout* layout_ = nullptr;
  PangoLayoutLine* line_ = nullptr;
  // UTF-8 offset of each unit plus the end; never decreasing, as the binary search in Unit
  // requires.
  std::vector<int32_t> bytes_;
  bool fontOk_ = false, ok_ = false;
};

// Bumped when a font file is added: layouts kept from before may have picked another face.
std::atomic<uint32_t> g_fontGeneration{0};

// Compares all the fields that Prepare reads. Underline and strikeout count because their
// attributes are put on the layout once, when it is made.
bool SameRunFont(const TextFont& a, const TextFont& b) {
  return a.family == b.family && a.cellHeight == b.cellHeight && a.weight == b.weight &&
         a.italic == b.italic && a.underline == b.underline && a.strikeout == b.strikeout;
}

// The run layout of this thread for the font and direction, kept from the last call: making a Pango
// context and loading its font costs more than shaping a line of text. Its text is the caller's to set.
RunLayout& CachedRun(const TextFont& font, bool rtl) {
  struct Kept {
    TextFont font;
    bool rtl = false;
    uint32_t generation = 0;
    std::unique_ptr<RunLayout> run;
  };
  // One slot for each thread, so no lock is needed. The reference returned is good until the same
  // thread asks for a different font or direction, or a font file has been added.
  thread_local Kept kept;
  // Read before the run is built: if a font file arrives during the build, the older number is
  // stored and the next call builds again.
  const uint32_t generation = g_fontGeneration.load();
  if (!kept.run || kept.rtl != rtl || kept.generation != generation || !SameRunFont(kept.font, font)) {
    kept.run.reset();
    kept.run = std::make_unique<RunLayout>(font, rtl, nullptr);
    kept.font = font;
    kept.rtl = rtl;
    kept.generation = generation;
  }
  return *kept.run;
}

int32_t ToPixels(int32_t pangoUnits) {
  return static_cast<int32_t>(std::lround(double(pangoUnits) / PANGO_SCALE));
}

// The measures of the run's current text.
void AnalyseLayout(const RunLayout& run, bool rtl, ScriptRun* out) {
  run.Extents(&out->width, &out->height);
  const int32_t n = run.Units();
  out->widths.assign(static_cast<size_t>(n), 0);
  out->attrs.assign(static_cast<size_t>(n), 0);
  out->order.assign(static_cast<size_t>(n), 0);
  // Left edge of each unit, used as the sort key for the visual order.
  std::vector<int32_t> left(static_cast<size_t>(n), 0);
  // The line's runs stand in visual order; inside a right-to-left run the characters go leftward.
  const char* utf8 = pango_layout_get_text(run.layout());
  std::vector<int> logical;
  int32_t x = 0;  // Pango units
  for (GSList* l = run.line()->runs; l; l = l->next) {
    auto* item = static_cast<PangoGlyphItem*>(l->data);
    const int chars = item->item->num_chars;
    logical.assign(static_cast<size_t>(std::max(chars, 0)), 0);
    if (chars > 0) pango_glyph_item_get_logical_widths(item, utf8, logical.data());
    int32_t total = 0;
    // Only the size of a width matters here, since the side it extends to is worked out from the
    // run's direction.
    for (int& w : logical) {
      w = std::abs(w);
      total += w;
    }
    // An odd bidi level means right to left.
    const bool rtlRun = (item->item->analysis.level & 1) != 0;
    int32_t done = 0;
    const char* p = utf8 + item->item->offset;
    for (int k = 0; k < chars; ++k) {
      const int32_t unit = run.Unit(static_cast<int32_t>(p - utf8));
      // Widths come in logical order. In a right-to-left run at x = 0 with widths 10 and 20, the
      // first character starts at 30 - 0 - 10 = 20 and the second at 30 - 10 - 20 = 0.
      const int32_t lo = rtlRun ? x + total - done - logical[k] : x + done;
      if (unit < n) {
        // Rounding the edges instead of the widths keeps errors from adding up. Three characters
        // of 1434 units have edges that round to 0, 1, 3 and 4, so the widths are 1, 2 and 1,
        // while rounding each alone would lose a pixel.
        out->widths[unit] = ToPixels(lo + logical[k]) - ToPixels(lo);
        left[unit] = ToPixels(lo) * 2 + (rtl ? 1 : 0);  // ties keep the paragraph's order
        // The second half sits with its first half and keeps a width of 0, so the pair's width is
        // counted once.
        if (unit + 1 < n && run.IsSecondHalf(unit + 1)) left[unit + 1] = left[unit];
      }
      done += logical[k];
      p = g_utf8_next_char(p);
    }
    x += total;
  }
  int attrCount = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(run.layout(), &attrCount);
  // Advances once for each code point, so second halves are skipped without counting; otherwise
  // attributes after a pair would shift by one.
  int32_t ch = 0;  // character index of Pango's attributes
  for (int32_t i = 0; i < n; ++i) {
    if (run.IsSecondHalf(i)) continue;
    if (attrs && ch < attrCount) {
      uint8_t a = 0;
      if (attrs[ch].is_line_break) a |= 1;
      if (attrs[ch].is_word_start) a |= 8;
      out->attrs[i] = a;
    }
    ++ch;
  }
  std::vector<int32_t> byVisual(static_cast<size_t>(n));
  std::iota(byVisual.begin(), byVisual.end(), 0);
  // Units can share an edge, as zero-width characters and the halves of a pair do. Such ties
  // follow the reading direction: lower index first for left to right, higher first for right to
  // left.
  std::stable_sort(byVisual.begin(), byVisual.end(), [&](int32_t p, int32_t q) {
    if (left[p] != left[q]) return left[p] < left[q];
    return rtl ? p > q : p < q;
  });
  // Turns the list of units by position into the position of each unit: byVisual {2, 0, 1} gives
  // order {1, 2, 0}.
  for (int32_t v = 0; v < n; ++v) out->order[byVisual[v]] = v;
}

}  // namespace

bool AnalyseScriptRun(const std::u16string& text, const TextFont& font, bool rtl, ScriptRun* out) {
  if (!out) return false;
  *out = ScriptRun();
  RunLayout& run = CachedRun(font, rtl);
  run.SetText(text);
  if (!run.ok()) return false;
  AnalyseLayout(run, rtl, out);
  return true;
}

bool AnalyseScriptRuns(const std::vector<std::u16string>& texts, const TextFont& font, bool rtl,
                       std::vector<ScriptRun>* out) {
  if (!out) return false;
  out->assign(texts.size(), ScriptRun());
  // The font and direction are the same for the whole batch, so one lookup serves all texts. With
  // no texts the result is true, whatever the font.
  RunLayout& run = CachedRun(font, rtl);
  for (size_t i = 0; i < texts.size(); ++i) {
    run.SetText(texts[i]);
    // Results of earlier texts stay in out; the rest remain as empty ScriptRuns.
    if (!run.ok()) return false;
    AnalyseLayout(run, rtl, &(*out)[i]);
  }
  return true;
}

int32_t ScriptRunCPtoX(const std::u16string& text, const TextFont& font, bool rtl, int32_t cp,
                       bool trailing) {
  RunLayout& run = CachedRun(font, rtl);
  run.SetText(text);
  if (!run.ok()) return 0;
  const int32_t n = run.Units();
  int32_t w = 0, h = 0;
  run.Extents(&w, &h);
  // Positions outside the text go to its reading start or end, and trailing is ignored. In a
  // right-to-left run 50 pixels wide, -1 gives 50 and n gives 0.
  if (cp < 0) return rtl ? w : 0;
  if (cp >= n) return rtl ? 0 : w;
  return ToPixels(run.EdgeX(cp, trailing));
}

int32_t ScriptRunXtoCP(const std::u16string& text, const TextFont& font, bool rtl, int32_t x,
                       bool* trailing) {
  if (trailing) *trailing = false;
  RunLayout& run = CachedRun(font, rtl);
  run.SetText(text);
  if (!run.ok()) return -1;
  int index = 0, trail = 0;
  // An x outside the line gives its first or last position, so the function's return value isn't
  // needed. A non-zero trail means the x fell on the trailing half of the character.
  pango_layout_line_x_to_index(run.line(), x * PANGO_SCALE, &index, &trail);
  if (trailing) *trailing = trail != 0;
  return run.Unit(index);
}

bool DrawScriptRunKey(const std::u16string& text, const TextFont& font, bool rtl, int32_t x, int32_t y,
                      int32_t selStart, int32_t selEnd, int32_t width, int32_t height, uint8_t* pixels,
                      int32_t stride) {
  if (!pixels || width <= 0 || height <= 0) return false;
  RunLayout& run = CachedRun(font, rtl);  // made on a surface of the same kind, fonts set alike
  run.SetText(text);
  if (!run.ok()) return false;
  int32_t lineWidth = 0, lineHeight = 0;
  run.Extents(&lineWidth, &lineHeight);
  // Only the line's band of rows is drawn (a line is at most about two cell heights tall), and of
  // its columns those the glyphs can reach: the run's extent and a cell height either side.
  const int32_t bandTop = std::clamp(y, 0, height - 1);
  const int32_t bandRows = std::clamp(
      static_cast<int32_t>(std::ceil(font.cellHeight * 2)) + 4 + (y - bandTop), 1, height - bandTop);
  const int32_t margin = static_cast<int32_t>(std::ceil(font.cellHeight)) + 2;
  // Glyphs may lean out past their advance widths, hence the margin. When the run is wholly
  // outside, c0 equals c1 and the drawing step is skipped.
  const int32_t c0 = std::clamp(x - margin, 0, width);
  const int32_t c1 = std::clamp(x + lineWidth + margin, c0, width);
  // The glyphs go white over a transparent colour surface, their coverage its alpha: pixman composites
  // a glyph onto 32-bit pixels on a fast path, onto 8-bit ones on its general path only (the same
  // arithmetic, several times slower).
  const int32_t maskWidth = std::max(1, c1 - c0);
  const int surfaceStride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, maskWidth);
  std::unique_ptr<uint8_t[]> mask(new uint8_t[static_cast<size_t>(surfaceStride) * bandRows]());
  if (c1 > c0) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(mask.get(), CAIRO_FORMAT_ARGB32, maskWidth,
                                                                   bandRows, surfaceStride);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The surface's corner stands for column c0 and row bandTop of the target, so the origin is
    // shifted by both.
    cairo_move_to(cr, x - c0, y - bandTop);
    pango_cairo_show_layout(cr, run.layout());
    cairo_surface_flush(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // The selected columns, in visual pieces.
  std::vector<std::pair<int32_t, int32_t>> pieces;
  const int32_t n = run.Units();
  // An empty or reversed selection leaves no pieces. An end between the halves of a pair maps to
  // the pair's first byte and leaves that character out, while a start there takes it in.
  const int32_t s0 = std::clamp(selStart, 0, n), s1 = std::clamp(selEnd, 0, n);
  if (s0 < s1) {
    int* ranges = nullptr;
    int count = 0;
    // A range that is continuous in the text can fall apart on screen where directions mix, so
    // Pango returns a list of pairs. The array is ours to free.
    pango_layout_line_get_x_ranges(run.line(), run.Byte(s0), run.Byte(s1), &ranges, &count);
    for (int i = 0; i < count; ++i)
      pieces.emplace_back(x + ToPixels(ranges[2 * i]), x + ToPixels(ranges[2 * i + 1]));
    g_free(ranges);
  }
  // Stops at the line height, so ink below it is not copied, and at the band's end, past which the
  // mask has no rows.
  for (int32_t row = std::max(0, y); row < std::min({height, y + lineHeight, bandTop + bandRows}); ++row) {
    const uint8_t* m = mask.get() + static_cast<size_t>(row - bandTop) * surfaceStride;
    uint8_t* p = pixels + static_cast<size_t>(row) * stride;
    if (pieces.empty()) {
      // The fourth byte is filled across the full width, not just where glyphs can reach. The
      // third takes the larger of old and new coverage, so text drawn earlier at the same place is
      // kept.
      for (int32_t col = 0; col < width; ++col) p[4 * col + 3] = 255;
      for (int32_t col = c0; col < c1; ++col)
        p[4 * col + 2] = std::max(p[4 * col + 2], m[4 * (col - c0) + 3]);
      continue;
    }
    for (int32_t col = 0; col < width; ++col) {
      bool selected = false;
      for (const auto& piece : pieces)
        if (col >= piece.first && col < piece.second) selected = true;
      const uint8_t coverage = col >= c0 && col < c1 ? m[4 * (col - c0) + 3] : 0;
      uint8_t* px = p + 4 * col;
      // A selected pixel replaces what was there, with coverage inverted in the third byte: 255
      // where no glyph is, 0 under a fully covered one. Unselected pixels keep their first two
      // bytes.
      if (selected) {
        px[0] = 255;
        px[1] = 0;
        px[2] = static_cast<uint8_t>(255 - coverage);
      } else {
        px[2] = std::max(px[2], coverage);
      }
      px[3] = 255;
    }
  }
  return true;
}

bool AddPrivateFontFile(const std::string& path) {
  FcConfig* config = FcConfigGetCurrent();
  if (!config) return false;
  const bool added = FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
  // Both caches are dropped even if the file was not added, which costs no more than measuring
  // again. The generation is atomic because CachedRun reads it without this lock.
  std::lock_guard<std::mutex> lock(g_cellMutex);
  g_cells.clear();
  ++g_fontGeneration;
  return added;
}

}  // namespace plat
