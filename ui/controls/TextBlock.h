#pragma once
// The element for one piece of read-only text (markup "TextBlock"). It hands its text and the element's
// text settings (font, colour, alignment, wrapping, trimming, underline, shadow, glow) to a text
// renderer, lets it lay the text out when measured, and shows the drawn bitmap through an internal image
// display child, in one piece or in tiles when the bitmap is larger than a device texture. Buttons show
// their content through one. With hot-key prefixes on, "&F" draws an underlined F.

#include <cstdint>
#include <memory>

#include "ui/display/TextRenderer.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class ImageDsp;
class MarkupLoader;

inline constexpr TypeId kTypeTextBlock = 17;
inline constexpr PropertyId kPropText = 0x110001;

// The shadow record handed to the renderer: size 48, opaque black, opacity 1, the rest zero.
void TextShadowInit(TextShadow* shadow);
// The glow record: size 24, opaque black, feather 0.
void TextEffectInit(TextGlow* glow);

// Text out of a wide-string property into a caller's buffer: at most length - 1 characters and a
// terminating zero; the full length for a null buffer or a length of 0.
int32_t CopyTextProperty(DependencyObject* object, PropertyId id, wchar_t* buffer, int32_t length);

// A template binding of `id` on `target` to its templated parent's property `name`.
void BindToTemplatedParent(DependencyObject* target, PropertyId id, const char* name);
// Binds a content text block to its templated parent (a button, a tool tip): the parent's "Content"
// becomes the text, and its font, colour, shadow, glow, alignment, wrapping, trimming and underline
// settings the text block's.
void BindTextToTemplatedParent(Element* text);

class TextBlock : public Element {
 public:
  TextBlock();
  ~TextBlock() override;

  TypeId GetTypeId() const override { return kTypeTextBlock; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  void OnPropertyChanged(PropertyId id) override;
  void SetAlpha(uint8_t alpha) override;
  void OnDeviceRestoredCore() override;
  void OnDeviceLostCore() override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
  int32_t GetClipBound() override;
  void OnRenderTransformChanged() override;
  bool OffersToolTip() override;

  int32_t SetText(const wchar_t* text);
  int32_t GetText(wchar_t* buffer, int32_t length);
  void SetHotkeyPrefix(int32_t on);
  // The size the text needs without trimming (for the tool-tip decision); (0, 0) without a renderer.
  DPOINT MeasureText();
  // The renderer's text size from the last layout; (0, 0) without a renderer.
  DPOINT GetRenderedSize() const;

  TextRenderer* GetRenderer() const { return renderer_.get(); }
  ImageDsp* GetDisplayChild() const { return display_.Get(); }

  static const PropertyTableRow* GetPropertyRows(size_t* count);

 private:
  TextRenderer* EnsureRenderer();
  void InvalidateTextLayout();
  void PassFont();
  void PassShadow();
  void PassGlow();
  // Shows the renderer's bitmap on the display child (one piece, or tiles past the texture limit).
  void ShowBitmap();

  std::unique_ptr<TextRenderer> renderer_;
  std::unique_ptr<TextRenderer> measuring_;  // a copy made by MeasureText
  Ref<ImageDsp> display_;                    // also the last child
};

}  // namespace PubQuillon
