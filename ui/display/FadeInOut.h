#pragma once
// The cross-fade element: draws the render layer of the element named by "FirstEle" with opacity
// "Transparence" and, over it, the layer of the element named by "SecondEle" with opacity
// 1 - "Transparence", each at its own place in the window, followed by this element's own render
// transform. Its rectangle is the union of the two layers' content rectangles. A source is seen only
// through the fade element while it is attached.

#include <cstdint>
#include <string>

#include "ui/display/PreMergeElement.h"

namespace PubQuillon {

inline constexpr TypeId kTypeFadeInOut = 0x62;
inline constexpr PropertyId kPropFirstEle = 0x620001;
inline constexpr PropertyId kPropSecondEle = 0x620002;
inline constexpr PropertyId kPropTransparence = 0x620003;

const PropertyTableRow* GetFadeInOutPropertyRows(size_t* count);

// The opacity byte of a fade factor: the low eight bits of factor x 255 truncated toward zero (a
// factor stored past 0..1 without the setter wraps, as the markup's own values never do).
uint8_t FadeAlphaByte(double factor);

class FadeInOut : public PreMergeElement {
 public:
  FadeInOut();
  ~FadeInOut() override;

  TypeId GetTypeId() const override { return kTypeFadeInOut; }
  Object* Clone() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  void OnPropertyChanged(PropertyId id) override;
  void UpdateLayerContent() override;
  void Render(RenderLayer* target) override;
  int32_t GetClipRect(DRect* out) override;
  int32_t HitTestContent(const DPOINT& point, Element** out) override;

  void SetFirstEle(const char* name) { SetValue(kPropFirstEle, kKindString, &name); }
  void SetSecondEle(const char* name) { SetValue(kPropSecondEle, kKindString, &name); }
  // Clamped to 0..1.
  void SetTransparence(double value);
  double GetTransparence() const { return GetDoubleProperty(kPropTransparence, 1.0); }
  // Attach a source directly (ignored when null or already held).
  void SetFirstElement(Element* element);
  void SetSecondElement(Element* element);
  Element* GetFirstElement() const { return first_.element.Get(); }    // no reference added
  Element* GetSecondElement() const { return second_.element.Get(); }  // no reference added

  // The layout rectangle from the sources' content rectangles; 1 when it did not change.
  int32_t UpdateBounds();

 protected:
  void ResolveSources() override;

 private:
  void SetSourceElement(Element* element, Source* source);

  bool forwardLayout_ = true;  // layout ids reach Element while set
};

}  // namespace PubQuillon
