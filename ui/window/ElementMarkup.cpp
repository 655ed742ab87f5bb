// Element: the markup attributes, their text forms and the word tables of the enumerated properties.

#include <cstring>
#include <cwctype>
#include <string>

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/window/Element.h"

namespace PubQuillon {

const PropertyTableRow* GetElementPropertyRows(size_t* count);

namespace {

// One row of a word table: the markup spelling and the number stored in the property.
struct Word {
  const wchar_t* text;
  uint32_t value;
};

// The numbers must equal kLayoutHorizontal, kLayoutVertical and kLayoutOverlay.
const Word kLayoutWords[] = {{L"Horizontal", 0}, {L"Vertical", 1}, {L"Overlay", 2}};
const Word kAlignWords[] = {{L"Head", 0}, {L"Center", 1}, {L"Tail", 2}, {L"Stretch", 3}};
const Word kDockWords[] = {{L"Left", 0}, {L"Top", 1}, {L"Right", 2}, {L"Bottom", 3}};
const Word kFontStyleWords[] = {{L"Normal", 0}, {L"Italic", 1}};
// The numbers are plain positions from 0 to 9, not weights on the 100 to 900 scale.
const Word kFontWeightWords[] = {{L"DoNotCare", 0}, {L"Thin", 1},   {L"ExtraLight", 2}, {L"Light", 3},
                                 {L"Normal", 4},    {L"Medium", 5}, {L"SemiBold", 6},   {L"Bold", 7},
                                 {L"ExtraBold", 8}, {L"Heavy", 9}};
const Word kTextAlignWords[] = {{L"Left", 0}, {L"Right", 1}, {L"Center", 2}, {L"Justify", 3}};
// Numbering starts at 1 here, so 0 is not a value that a word can produce.
const Word kWrapWords[] = {{L"NoWrap", 1}, {L"Wrap", 2}};
const Word kTrimWords[] = {
    {L"None", 0}, {L"CharacterEllipsis", 3}, {L"WordEllipsis", 4}, {L"PathEllipsis", 5}};

// The loop stops at the end of the shorter text, and the last comparison then rejects a mere
// prefix: "Left" against "Leftmost" ends with a terminator against "m".
bool EqualsNoCase(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b)
    if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
  return *a == *b;
}

// Case does not matter but the whole word must match. On null or unknown text the output is left
// alone, so a caller's preset value survives.
template <size_t N>
bool ParseWord(const Word (&table)[N], const wchar_t* text, uint32_t* out) {
  if (!text) return false;
  for (const Word& w : table) {
    if (EqualsNoCase(w.text, text)) {
      *out = w.value;
      return true;
    }
  }
  return false;
}

// The word table of an enumerated property id.
bool ParseEnum(PropertyId id, const wchar_t* text, uint32_t* out) {
  // A new enumerated property needs a case here, or its words are refused both in ParseValue and
  // in LoadFromMarkup. The layout method is not among them; it goes through ParseLayoutMethod.
  switch (id) {
    case kPropHorizontalAlignment:
    case kPropVerticalAlignment:
      return ParseWord(kAlignWords, text, out);
    case kPropDockPanelDock:
      return ParseWord(kDockWords, text, out);
    case kPropFontStyle:
      return ParseWord(kFontStyleWords, text, out);
    case kPropFontWeight:
      return ParseWord(kFontWeightWords, text, out);
    case kPropTextAlignment:
      return ParseWord(kTextAlignWords, text, out);
    case kPropTextWrapping:
      return ParseWord(kWrapWords, text, out);
    case kPropTextTrimming:
      return ParseWord(kTrimWords, text, out);
    default:
      return false;
  }
}

// Widens byte by byte without decoding, which is enough for comparing with the table's ASCII words
// but not for other text.
std::wstring Widen(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

}  // namespace

// Returns 1 and writes the value for a known word; otherwise returns 0 and leaves the output as it
// was.
int32_t ParseLayoutMethod(const char* text, uint32_t* out) {
  if (!text) return 0;
  return ParseWord(kLayoutWords, Widen(text).c_str(), out) ? 1 : 0;
}

// Converts one attribute's text to a value without touching the element: the row found by name
// decides the kind. Unknown names and unknown words return 0 before the output is written.
int32_t Element::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (!name || !text || !out) return 0;
  size_t count = 0;
  const PropertyTableRow* rows = GetElementPropertyRows(&count);
  const PropertyTableRow* row = FindPropertyRow(rows, count, name);
  if (!row) return 0;
  // Without the flag the general text conversion of the row's kind applies; with it the text must
  // be a word from the table of that property.
  if (!row->parseFlag) {
    *out = QulValue::FromText(row->kind, text);
    return *out ? 1 : 0;
  }
  uint32_t value = row->defaultPayload ? *static_cast<const uint32_t*>(row->defaultPayload) : 0;
  if (!ParseEnum(row->id, text, &value)) return 0;
  *out = new QulValue(row->kind, &value);
  return *out ? 1 : 0;
}

// Reads the base attributes first, then its own. A property whose attribute is absent stays unset,
// which matters because layout asks IsSet for sizes and canvas positions: a width that was never
// given must not look like a width of 0. Returns 1 in every case, so unusable text does not stop
// the load.
int32_t Element::LoadFromMarkup(MarkupLoader* loader) {
  DependencyObject::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string a;
  std::wstring w;
  // Reads a narrow attribute; false when absent or (skipEmpty) empty. An extension is applied to `id`.
  auto narrow = [&](const wchar_t* attr, PropertyId id, bool skipEmpty = true) {
    a.clear();
    if (!loader->GetAttributeA(a, attr)) return false;
    if (skipEmpty && a.empty()) return false;
    // A true result means the extension has dealt with the property, so the caller is told false
    // and does not overwrite it with the raw text. With id 0 this step is skipped and the text is
    // taken literally.
    if (id && ApplyMarkupExtensionText(loader, id, a.c_str())) return false;
    return true;
  };
  auto wide = [&](const wchar_t* attr, PropertyId id, bool skipEmpty = true) {
    w.clear();
    if (!loader->GetAttribute(w, attr)) return false;
    if (skipEmpty && w.empty()) return false;
    if (id && ApplyMarkupExtensionTextW(loader, id, w.c_str())) return false;
    return true;
  };
  // An unknown word leaves the property as it was instead of storing the preset 0, which is itself
  // a valid word in some tables.
  auto wideEnum = [&](const wchar_t* attr, PropertyId id, bool skipEmpty = true) {
    uint32_t v = 0;
    if (wide(attr, id, skipEmpty) && ParseEnum(id, w.c_str(), &v)) SetDwordProperty(id, v);
  };

  if (narrow(L"LayoutMethod", kPropLayoutMothed)) {
    uint32_t v = 0;
    if (ParseLayoutMethod(a.c_str(), &v)) SetLayoutMethod(v);
  }
  if (narrow(L"Width", kPropWidth)) SetWidth(ParseDouble(a.c_str()));
  if (narrow(L"Height", kPropHeight)) SetHeight(ParseDouble(a.c_str()));
  if (narrow(L"MaxWidth", kPropMaxWidth)) SetMaxWidth(ParseDouble(a.c_str()));
  if (narrow(L"MaxHeight", kPropMaxHeight)) SetMaxHeight(ParseDouble(a.c_str()));
  if (narrow(L"MinWidth", kPropMinWidth)) SetMinWidth(ParseDouble(a.c_str()));
  if (narrow(L"MinHeight", kPropMinHeight)) SetMinHeight(ParseDouble(a.c_str()));
  wideEnum(L"HorizontalAlignment", kPropHorizontalAlignment);
  wideEnum(L"VerticalAlignment", kPropVerticalAlignment);
  // Empty text is let through to the extension check, but it matches no word, so it still sets
  // nothing.
  wideEnum(L"DockPanel.Dock", kPropDockPanelDock, false);
  if (narrow(L"Canvas.Left", kPropCanvasLeft)) SetCanvasLeft(ParseDouble(a.c_str()));
  if (narrow(L"Canvas.Top", kPropCanvasTop)) SetCanvasTop(ParseDouble(a.c_str()));
  if (narrow(L"Canvas.Right", kPropCanvasRight)) SetCanvasRight(ParseDouble(a.c_str()));
  if (narrow(L"Canvas.Bottom", kPropCanvasBottom)) SetCanvasBottom(ParseDouble(a.c_str()));
  if (narrow(L"Foreground", kPropForeground)) SetForeground(ParseDword(a.c_str()));
  if (narrow(L"BkColor", kPropBkColor)) SetBkColor(ParseDword(a.c_str()));
  if (narrow(L"Template", kPropTemplate)) SetTemplateByKey(a.c_str());
  // The text is a resource key, not a value; Background further down works alike.
  if (narrow(L"Style", kPropStyle)) SetDynamicResource(kPropStyle, a.c_str());
  wideEnum(L"TextAlignment", kPropTextAlignment);
  wideEnum(L"TextWrapping", kPropTextWrapping);
  wideEnum(L"TextTrimming", kPropTextTrimming);
  if (wide(L"TextUnderline", kPropTextUnderline)) SetTextUnderline(ParseBoolW(w.c_str()));
  if (wide(L"DefaultStatus", kPropDefaultStatus)) SetBoolProperty(kPropDefaultStatus, ParseBoolW(w.c_str()));
  if (narrow(L"Visible", kPropVisible)) SetVisible(ParseBool(a.c_str()));
  if (narrow(L"Enable", kPropEnable)) SetEnable(ParseBool(a.c_str()));
  if (narrow(L"Focusable", kPropFocusable)) SetFocusable(ParseBool(a.c_str()));
  // Empty text is not skipped here: it goes through DPointFromText and the result is set.
  if (narrow(L"RenderTransformOrigin", kPropRenderTransformOrigin, false)) {
    DPOINT p = DPointFromText(a.c_str());
    SetRenderTransformOrigin(&p);
  }
  if (wide(L"FontFamily", kPropFontFamily)) SetFontFamily(w.c_str());
  if (narrow(L"FontFrom", kPropFontFrom)) SetFontFrom(ParseLong(a.c_str()));
  if (narrow(L"FontSize", kPropFontSize)) SetFontSize(ParseLong(a.c_str()));
  wideEnum(L"FontStyle", kPropFontStyle);
  wideEnum(L"FontWeight", kPropFontWeight);
  if (wide(L"Margin", kPropMargin)) {
    // Starts from zeros, so a side that the parser does not write counts as 0.
    DRect r{0, 0, 0, 0};
    ParseDRectW(w.c_str(), &r);
    SetMargin(r);
  }
  if (wide(L"Padding", kPropPadding)) {
    DRect r{0, 0, 0, 0};
    ParseDRectW(w.c_str(), &r);
    SetPadding(r);
  }
  // Only the word true, in upper or lower case, has an effect; other text does not switch the
  // cache off. The layer is created right away, before the remaining attributes are read.
  if (wide(L"UseMergeCache", 0) && EqualsNoCase(w.c_str(), L"true")) {
    state_.Set(kStateUseMergeCache);
    CreateRenderLayer();
  }
  if (wide(L"HitTestVisible", 0)) SetHitTestVisible(ParseBoolW(w.c_str()));
  if (wide(L"HitTestVisibleForSub", 0)) SetHitTestVisibleForSub(ParseBoolW(w.c_str()));
  if (wide(L"HitedAlpha", 0)) SetHitAlpha(ParseLongW(w.c_str()));
  if (wide(L"Shadow.Feather", kPropShadowFeather))
    SetDoubleProperty(kPropShadowFeather, ParseDoubleW(w.c_str()));
  if (wide(L"Shadow.Opacity", kPropShadowOpacity)) {
    double v = ParseDoubleW(w.c_str());
    // Out-of-range values become fully opaque rather than moving to the nearer limit: 1.5 gives 1,
    // and so does -0.2.
    if (v < 0 || v > 1) v = 1;
    SetDoubleProperty(kPropShadowOpacity, v);
  }
  if (wide(L"Shadow.Offset", kPropShadowOffset)) {
    DPOINT p = DPointFromTextW(w.c_str());
    SetShadowOffset(&p);
  }
  if (wide(L"Shadow.Color", kPropShadowColor)) SetDwordProperty(kPropShadowColor, ParseDwordW(w.c_str()));
  if (wide(L"Glow.Feather", kPropGlowFeather)) SetDoubleProperty(kPropGlowFeather, ParseDoubleW(w.c_str()));
  if (wide(L"Glow.Color", kPropGlowColor)) SetDwordProperty(kPropGlowColor, ParseDwordW(w.c_str()));
  if (narrow(L"Background", kPropBackground)) SetDynamicResource(kPropBackground, a.c_str());
  if (wide(L"Grid.Column", kPropGridColumn)) SetGridColumn(ParseDwordW(w.c_str()));
  if (wide(L"Grid.Row", kPropGridRow)) SetGridRow(ParseDwordW(w.c_str()));
  if (narrow(L"ClipBound", 0)) SetClipBound(ParseBool(a.c_str()));
  if (wide(L"Tips", kPropTips)) SetTips(w.c_str());
  // The tip template, the delay and the full-text flag go straight into members and not through a
  // property setter.
  if (narrow(L"TipsTemplate", 0)) tipsTemplate_ = a;
  if (narrow(L"TipsDelay", 0)) tipsDelay_ = ParseLong(a.c_str());
  if (narrow(L"FullShowTipsForTextBlock", 0)) fullShowTips_ = ParseBool(a.c_str());
  // Id 0 is passed although the property has an id, so an extension text is not applied here;
  // GatherPMOnce below is read the same way.
  if (narrow(L"PosInteger", 0)) SetPosInteger(ParseBool(a.c_str()));
  if (narrow(L"GatherPMOnce", 0)) SetBoolProperty(kPropGatherPMOnce, ParseBool(a.c_str()));
  return 1;
}

}  // namespace PubQuillon
