/*
 * Turns an element's text properties into a bitmap shown by an image child. A property change is
 * handed to the renderer and invalidates the layout; measuring lets the renderer lay the text out,
 * arranging sizes and places the image child and queues a notification, and OnArranged draws the
 * bitmap once the window has a render device. The renderer's bitmap-dirty mark carries the work
 * from one step to the next. The renderer is made on first need and the image child at the first
 * arrange, so code that may run earlier has to allow for either being null.
 */
#include "ui/controls/TextBlock.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "ui/core/MarkupExtension.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/display/BlockManager.h"
#include "ui/display/ImageDsp.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// The property row stores the address of this pointer, as SetText passes the address of its own,
// so it has to be an object with static lifetime.
const wchar_t* const kEmptyText = L"";
const PropertyTableRow kTextBlockRows[] = {
    {"Text", kPropText, kKindWString, &kEmptyText, 0},
};

// Width and height of a text laid out without bounds on its free side.
constexpr double kUnboundedLength = 262144;

// The templated parent's properties a content text block follows, each through a template binding of
// its name.
struct ForwardRow {
  const char* bindingName;
  PropertyId textBlockId;
};
constexpr ForwardRow kForwardRows[] = {
    {"Content", kPropText},
    {"Foreground", kPropForeground},
    {"FontFamily", kPropFontFamily},
    {"FontFrom", kPropFontFrom},
    {"FontSize", kPropFontSize},
    {"FontStyle", kPropFontStyle},
    {"FontWeight", kPropFontWeight},
    {"Glow.Feather", kPropGlowFeather},
    {"Glow.Color", kPropGlowColor},
    {"Shadow.Color", kPropShadowColor},
    {"Shadow.Feather", kPropShadowFeather},
    {"Shadow.Offset", kPropShadowOffset},
    {"Shadow.Opacity", kPropShadowOpacity},
    {"TextAlignment", kPropTextAlignment},
    {"TextWrapping", kPropTextWrapping},
    {"TextTrimming", kPropTextTrimming},
    {"TextUnderline", kPropTextUnderline},
};
// The count is fixed on purpose: adding or removing a row has to change this number too.
static_assert(sizeof(kForwardRows) / sizeof(kForwardRows[0]) == 17);

}  // namespace

void BindToTemplatedParent(DependencyObject* target, PropertyId id, const char* name) {
  Ref<TemplateBindingExtension> binding = Adopt(new TemplateBindingExtension(name));
  if (binding) target->SetTemplateBinding(id, binding.Get());
}

void BindTextToTemplatedParent(Element* text) {
  for (const ForwardRow& row : kForwardRows) BindToTemplatedParent(text, row.textBlockId, row.bindingName);
}

void TextShadowInit(TextShadow* shadow) {
  *shadow = TextShadow{};
  shadow->size = 48;
  shadow->feather = 0;
  shadow->colour = 0xFF000000u;
  shadow->offsetX = shadow->offsetY = 0;
  shadow->opacity = 1.0;
}

void TextEffectInit(TextGlow* glow) {
  *glow = TextGlow{};
  glow->size = 24;
  glow->feather = 0;
  glow->colour = 0xFF000000u;
}

// The pointer in `text` belongs to the value held by `v`, so `v` has to live until the copy is
// done. A missing value or one that is no wide string counts as empty text. With "Hello" and a
// length of 4, n is min(5, 3) = 3: the buffer gets "Hel" and a zero, and 3 is returned, not 5.
int32_t CopyTextProperty(DependencyObject* object, PropertyId id, wchar_t* buffer, int32_t length) {
  Ref<QulValue> v = Adopt(object->GetQulValue(id));
  const wchar_t* text = nullptr;
  if (!v || !v->GetWString(&text) || !text) text = L"";
  const size_t full = std::wcslen(text);
  if (!buffer || length <= 0) return static_cast<int32_t>(full);
  const size_t n = std::min(full, static_cast<size_t>(length) - 1);
  if (n > 0) std::wmemcpy(buffer, text, n);
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}

const PropertyTableRow* TextBlock::GetPropertyRows(size_t* count) {
  *count = sizeof(kTextBlockRows) / sizeof(kTextBlockRows[0]);
  return kTextBlockRows;
}

// Clipping is on because the image child may be arranged larger than the element itself. Hit
// testing is off, so the text does not take pointer input meant for the control that shows it.
TextBlock::TextBlock() {
  SetClipBound(1);
  SetHitTestVisible(0);
}

TextBlock::~TextBlock() = default;

Object* TextBlock::Clone() {
  auto* copy = new TextBlock;
  copy->CopyFrom(this);
  return copy;
}

void TextBlock::CopyFrom(Object* source) {
  Element::CopyFrom(source);
}

// Detach leaves display_ null while its reference goes to Dispose, so the next arrange makes a new
// child. The renderer likewise comes back through EnsureRenderer.
void TextBlock::Clear() {
  renderer_.reset();
  measuring_.reset();
  if (display_) Object::Dispose(display_.Detach());
  Element::Clear();
}

int32_t TextBlock::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::wstring w;
  // A markup extension in the attribute is tried first, and the text is taken literally when that
  // does not apply. An absent or empty attribute leaves the property untouched.
  if (loader->GetAttribute(w, L"Text") && !w.empty() &&
      !ApplyMarkupExtensionTextW(loader, kPropText, w.c_str()))
    SetText(w.c_str());
  w.clear();
  // The prefix switch is no property: it goes straight to the renderer, creating it if necessary.
  if (loader->GetAttribute(w, L"HotkeyPrefix") && !w.empty()) SetHotkeyPrefix(ParseBoolW(w.c_str()));
  return 1;
}

PropertyId TextBlock::GetPropertyId(const char* name) {
  if (name && std::strcmp(name, "Text") == 0) return kPropText;
  return Element::GetPropertyId(name);
}

int32_t TextBlock::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (name && text && out && std::strcmp(name, "Text") == 0) {
    *out = QulValue::FromText(kKindWString, text);
    return *out ? 1 : 0;
  }
  return Element::ParseValue(name, text, out);
}

int32_t TextBlock::SetText(const wchar_t* text) {
  return SetValue(kPropText, kKindWString, &text);
}

int32_t TextBlock::GetText(wchar_t* buffer, int32_t length) {
  return CopyTextProperty(this, kPropText, buffer, length);
}

// The renderer has to be stored before PassFont runs, because PassFont uses renderer_ without
// testing it. PassShadow and PassGlow rely on the same precondition, which OnPropertyChanged meets
// by calling this first.
TextRenderer* TextBlock::EnsureRenderer() {
  if (!renderer_) {
    renderer_ = std::make_unique<TextRenderer>();
    // A text without font settings still draws: in the default face at the element's font values.
    PassFont();
  }
  return renderer_.get();
}

void TextBlock::InvalidateTextLayout() {
  InvalidateLayout(kLayoutChildren, true);
}

void TextBlock::SetHotkeyPrefix(int32_t on) {
  if (!EnsureRenderer()) return;
  renderer_->SetHotkeyPrefix(on ? 1 : 0);
  InvalidateTextLayout();
}

void TextBlock::PassFont() {
  FontDescription d;
  GetFontDescription(&d);
  TextFontDescription font;
  font.height = d.height;
  font.weight = d.weight;
  font.italic = d.italic != 0;
  font.underline = d.underline != 0;
  font.faceName = d.faceName[0] ? d.faceName : kDefaultFontFamily;
  renderer_->SetFont(font);
}

// A null shadow turns the effect off. Otherwise the record is rebuilt from all shadow properties,
// so a change to one of them cannot leave the others stale.
void TextBlock::PassShadow() {
  if (!HasShadow()) {
    renderer_->SetShadow(nullptr);
    return;
  }
  TextShadow shadow;
  TextShadowInit(&shadow);
  shadow.feather = GetDoubleProperty(kPropShadowFeather);
  shadow.colour = GetDwordProperty(kPropShadowColor);
  DPOINT offset{0, 0};
  GetShadowOffset(&offset);
  shadow.offsetX = offset.x;
  shadow.offsetY = offset.y;
  shadow.opacity = GetShadowOpacity();
  renderer_->SetShadow(&shadow);
}

void TextBlock::PassGlow() {
  if (!HasGlow()) {
    renderer_->SetGlow(nullptr);
    return;
  }
  TextGlow glow;
  TextEffectInit(&glow);
  glow.feather = GetDoubleProperty(kPropGlowFeather);
  glow.colour = GetDwordProperty(kPropGlowColor);
  renderer_->SetGlow(&glow);
}

// Cases that break out of the switch share the layout invalidation at the end. They do not reach
// Element::OnPropertyChanged; the default case does, and returns without invalidating the text
// layout here.
void TextBlock::OnPropertyChanged(PropertyId id) {
  switch (id) {
    case kPropText: {
      if (!EnsureRenderer()) return;
      Ref<QulValue> v = Adopt(GetQulValue(kPropText));
      const wchar_t* text = nullptr;
      if (!v || !v->GetWString(&text)) text = nullptr;
      renderer_->SetText(text ? text : L"");
      break;
    }
    case kPropForeground:
      if (!EnsureRenderer()) return;
      renderer_->SetForeground(GetForeground());
      break;
    case kPropFontFamily:
    case kPropFontSize:
    case kPropFontStyle:
    case kPropFontWeight:
    case kPropTextUnderline:
    case kPropFontFrom:
      if (!EnsureRenderer()) return;
      PassFont();
      // The font source travels apart from the font description, so a change of it needs both
      // calls.
      if (id == kPropFontFrom) renderer_->SetFontFrom(GetFontFrom());
      break;
    case kPropShadowFeather:
    case kPropShadowOpacity:
    case kPropShadowOffset:
    case kPropShadowColor:
      if (!EnsureRenderer()) return;
      PassShadow();
      break;
    case kPropGlowFeather:
    case kPropGlowColor:
      if (!EnsureRenderer()) return;
      PassGlow();
      break;
    case kPropTextAlignment:
      if (!EnsureRenderer()) return;
      renderer_->SetTextAlignment(static_cast<int32_t>(GetTextAlignment()));
      break;
    case kPropTextWrapping:
      if (!EnsureRenderer()) return;
      renderer_->SetWrapping(static_cast<int32_t>(GetTextWrapping()));
      break;
    case kPropTextTrimming:
      if (!EnsureRenderer()) return;
      renderer_->SetLayoutKind(static_cast<int32_t>(GetTextTrimming()));
      break;
    default:
      Element::OnPropertyChanged(id);
      return;
  }
  InvalidateTextLayout();
}

// The image child does the drawing, so it needs the alpha as well. Before the first arrange there
// is no child; ArrangeOverride then gives it the current alpha on creation.
void TextBlock::SetAlpha(uint8_t alpha) {
  Element::SetAlpha(alpha);
  if (display_) display_->SetAlpha(alpha);
}

// When both marks are already set, a full redraw is pending and nothing is added. Otherwise both
// are set and a notification is queued, since it is OnArranged that draws the bitmap again.
void TextBlock::OnDeviceRestoredCore() {
  if (!renderer_ || (renderer_->IsLayoutDirty() && renderer_->IsBitmapDirty())) return;
  renderer_->MarkLayoutDirty();
  renderer_->MarkBitmapDirty();
  InvalidateMeasure();
  QueueArrangedNotification();
}

// Tiles are emptied before the display's own bitmap is dropped. The renderer stays, so the text
// can be drawn again after the restore.
void TextBlock::OnDeviceLostCore() {
  if (!display_) return;
  if (auto* tiles = dynamic_cast<TBMultiBlockMgr*>(display_->GetBlockManager())) tiles->ClearBlocks(0);
  display_->SetBitmap(nullptr, 0);
}

// An explicit width or height replaces the offered room on its axis: with 300 by 100 available and
// a width of 120, the text is laid out in 120 by 100.
DPOINT TextBlock::MeasureOverride(const DPOINT& available) {
  if (!EnsureRenderer()) return {0, 0};
  DPOINT room = available;
  if (!IsWidthUnset()) room.x = GetWidth();
  if (!IsHeightUnset()) room.y = GetHeight();
  double bw = 0, bh = 0;
  renderer_->GetTextBounds(&bw, &bh);
  renderer_->Render(room.x, room.y);
  double nw = 0, nh = 0;
  renderer_->GetTextBounds(&nw, &nh);
  // The bounds are compared before and after Render. If they moved, the old bitmap and the old
  // placement no longer fit, even where the parent would have no cause to arrange again.
  if (nw != bw || nh != bh) {
    InvalidateArrange();
    renderer_->MarkBitmapDirty();
  }
  return {renderer_->GetDesiredWidth(), renderer_->GetDesiredHeight()};
}

void TextBlock::ArrangeOverride(const DRect& finalRect) {
  DRect m;
  GetMargin(&m);
  const double left = finalRect.left + m.left, top = finalRect.top + m.top;
  const double right = finalRect.right - m.right, bottom = finalRect.bottom - m.bottom;
  if (!display_) {
    display_ = Adopt(new ImageDsp);
    InsertChild(-1, display_.Get());
    display_->SetAlpha(GetAlpha());
  }
  // The child takes a new size here, but its picture comes later in OnArranged, which is why the
  // notification is queued. With a clean bitmap the child keeps its former size.
  if (display_ && renderer_ && renderer_->IsBitmapDirty()) {
    renderer_->Rerender();
    display_->SetWidth(renderer_->GetDesiredWidth());
    display_->SetHeight(renderer_->GetDesiredHeight());
    display_->SetAlpha(GetAlpha());
    QueueArrangedNotification();
  }
  if (!display_) {
    SetActualRect(0, 0, 0, 0);
    return;
  }
  // The element is limited to the space inside the margins, the child is not, and each is aligned
  // by its own size. For a span of 0 to 100 and a text 140 wide, the element is 100 wide at 0;
  // centred, the child starts at (0 + 100 - 140) / 2 = -20, and at Tail it starts at -40.
  const double w = display_->GetWidth(), h = display_->GetHeight();
  const double width = IsWidthUnset() ? std::min(w, right - left) : GetWidth();
  const double height = IsHeightUnset() ? std::min(h, bottom - top) : GetHeight();
  // Head places at the left (top) edge, Tail at the right (bottom) edge, anything else in the middle.
  auto place = [](uint32_t align, double head, double tail, double size, double* at, double* childAt,
                  double childSize) {
    if (align == kAlignHead) {
      *at = head;
      *childAt = head;
    } else if (align == kAlignTail) {
      *at = tail - size;
      *childAt = tail - childSize;
    } else {
      *at = (head + tail - size) / 2;
      *childAt = (head + tail - childSize) / 2;
    }
  };
  double x = 0, y = 0, cx = 0, cy = 0;
  place(GetHorizontalAlignment(), left, right, width, &x, &cx, w);
  place(GetVerticalAlignment(), top, bottom, height, &y, &cy, h);
  display_->Arrange(cx, cy, cx + w, cy + h);
  SetActualRect(x, y, width, height);
}

void TextBlock::OnArranged() {
  Element::OnArranged();
  if (!display_ || !renderer_ || !renderer_->IsBitmapDirty()) return;
  Window* window = GetWindow();
  // Without a device the bitmap stays marked dirty, so a later notification can still draw it.
  if (!window || !window->GetRenderDevice()) return;
  ShowBitmap();
}

void TextBlock::ShowBitmap() {
  PackedBitmap bitmap = renderer_->DrawBitmap();
  Ref<ImagePri> image = Adopt(new ImagePri);
  image->SetKind(1);
  int32_t bw = 0, bh = 0;
  if (bitmap) {
    // The size is read before release() gives the buffer to the image, because `bitmap` is empty
    // afterwards.
    bw = bitmap->width;
    bh = bitmap->height;
    image->SetImageSize(bw, bh);
    image->SetBitmap(std::unique_ptr<uint8_t[]>(reinterpret_cast<uint8_t*>(bitmap.release())));
  }
  const TextureLimits& limits = GetTextureLimits();
  auto* tiles = dynamic_cast<TBMultiBlockMgr*>(display_->GetBlockManager());
  // One piece is enough while both sides stay two pixels below the texture limit: for a limit of
  // 4096, 4094 still fits and 4095 is tiled. A failed draw also comes this way and shows an image
  // without a bitmap. Tiles left by an earlier, larger text are cleared first.
  if (!image->GetBitmap() || (bw <= static_cast<int32_t>(limits.maxTextureWidth) - 2 &&
                              bh <= static_cast<int32_t>(limits.maxTextureHeight) - 2)) {
    if (tiles) tiles->ClearBlocks(0);
    display_->SetImageThumb(image.Get(), 1);
    return;
  }
  // An existing tile manager is used again, with a counted reference of its own; a new one is made
  // only when the display has none of this kind.
  Ref<TBMultiBlockMgr> manager(tiles);
  if (!manager) manager = Adopt(new TBMultiBlockMgr);
  if (!manager) {
    display_->SetImageThumb(nullptr, 0);
    return;
  }
  manager->SetSource(image.Get(), display_.Get());
  display_->SetBlockManager(manager.Get());
}

// Text is laid out for its scale, so a transform that leaves both scale factors as they were, such
// as a plain move, needs no new layout.
void TextBlock::OnRenderTransformChanged() {
  Element::OnRenderTransformChanged();
  if (!renderer_) return;
  const double sx = renderer_->GetScaleX(), sy = renderer_->GetScaleY();
  renderer_->UpdateScale(this);
  if (sx == renderer_->GetScaleX() && sy == renderer_->GetScaleY()) return;
  InvalidateTextLayout();
  QueueArrangedNotification();
}

bool TextBlock::OffersToolTip() {
  // Only a text that is cut (wider than it is drawn without wrapping, taller with it) offers its tip.
  const DPOINT full = MeasureText(), drawn = GetRenderedSize();
  return GetTextWrapping() == 1 ? drawn.x < full.x : drawn.y < full.y;
}

int32_t TextBlock::IsAffectedByChildChange(Element*, uint32_t mask) {
  return (mask & (kChildDesiredWidth | kChildDesiredHeight)) ? 3 : 0;
}

// Any non-zero setting of the base class is reported as 2, including the 1 set in the constructor.
int32_t TextBlock::GetClipBound() {
  return Element::GetClipBound() ? 2 : 0;
}

// Works on a clone, so the live renderer keeps its trimming, layout and bounds. The layout has to
// be marked dirty to be computed again without trimming. The axis that may be cut gets unbounded
// room, width when wrapping is 1 and height otherwise, while the other keeps the room of the last
// layout.
DPOINT TextBlock::MeasureText() {
  if (!renderer_) return {0, 0};
  measuring_ = renderer_->Clone();
  if (!measuring_) return {0, 0};
  measuring_->SetLayoutKind(0);
  measuring_->MarkLayoutDirty();
  if (GetTextWrapping() == 1)
    measuring_->Render(kUnboundedLength, renderer_->GetLastAvailableHeight());
  else
    measuring_->Render(renderer_->GetLastAvailableWidth(), kUnboundedLength);
  DPOINT size{0, 0};
  measuring_->GetTextBounds(&size.x, &size.y);
  return size;
}

DPOINT TextBlock::GetRenderedSize() const {
  DPOINT size{0, 0};
  if (renderer_) renderer_->GetTextBounds(&size.x, &size.y);
  return size;
}

}  // namespace PubQuillon
