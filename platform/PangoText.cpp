#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cstring>
#include <memory>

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
  size_t markedAt = std::wstring::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != L'&' && markedAt == std::wstring::npos) markedAt = out.size();
    }
    out.push_back(text[i]);
  }
  if (markedAt != std::wstring::npos) {
    *underlineAt = static_cast<int>(WideToUtf8(out.substr(0, markedAt)).size());
    *underlineEnd = static_cast<int>(WideToUtf8(out.substr(0, markedAt + 1)).size());
  }
  return WideToUtf8(out);
}

void ConfigureContext(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 96);
}

// Configures the layout; false when the font is unusable.
bool Prepare(PangoLayout* layout, const std::wstring& text, const TextFont& font, const TextFormat& format,
             double width, double height) {
  if (font.family.empty() || font.cellHeight <= 0) return false;
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family.c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.weight <= 0 ? 400 : font.weight));
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // The cell height is ascent plus descent: scale the em size by the font's own proportion.
  pango_font_description_set_absolute_size(desc, 1000.0 * PANGO_SCALE);
  PangoContext* context = pango_layout_get_context(layout);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, desc, nullptr);
  const double cell =
      metrics ? double(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) /
                    PANGO_SCALE
              : 1000.0;
  if (metrics) pango_font_metrics_unref(metrics);
  const double em = cell > 0 ? font.cellHeight * 1000.0 / cell : font.cellHeight;
  pango_font_description_set_absolute_size(desc, em * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);

  int underlineAt = -1, underlineEnd = -1;
  const std::string utf8 = StripPrefix(text, format.hotkeyPrefix, &underlineAt, &underlineEnd);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  PangoAttrList* attrs = pango_attr_list_new();
  if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font.strikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  if (underlineAt >= 0) {
    PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    u->start_index = static_cast<guint>(underlineAt);
    u->end_index = static_cast<guint>(underlineEnd);
    pango_attr_list_insert(attrs, u);
  }
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);

  PangoAlignment align = PANGO_ALIGN_LEFT;
  if (format.alignment == 1) align = PANGO_ALIGN_RIGHT;
  if (format.alignment == 2) align = PANGO_ALIGN_CENTER;
  pango_layout_set_alignment(layout, align);
  if (width > 0) pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  if (!format.noWrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  if (format.trimming == 3 || format.trimming == 4)
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  else if (format.trimming == 5)
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
  if (format.trimming != 0 && height > 0 && !format.noWrap)
    pango_layout_set_height(layout, static_cast<int>(height * PANGO_SCALE));
  return true;
}

}  // namespace

bool MeasureText(const std::wstring& text, const TextFont& font, const TextFormat& format, double layoutWidth,
                 double layoutHeight, TextExtents* out) {
  if (!out) return false;
  *out = TextExtents();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoContext* context = pango_cairo_create_context(cr);
  ConfigureContext(context);
  PangoLayout* layout = pango_layout_new(context);
  bool ok = Prepare(layout, text, font, format, layoutWidth, layoutHeight);
  if (ok) {
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    out->x = double(logical.x) / PANGO_SCALE;
    out->y = double(logical.y) / PANGO_SCALE;
    out->width = double(logical.width) / PANGO_SCALE;
    out->height = double(logical.height) / PANGO_SCALE;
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
  if (!mask || width <= 0 || height <= 0 || stride < width) return false;
  const int surfaceStride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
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
    cairo_surface_flush(surface);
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

bool AddPrivateFontFile(const std::string& path) {
  FcConfig* config = FcConfigGetCurrent();
  if (!config) return false;
  return FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

}  // namespace plat
