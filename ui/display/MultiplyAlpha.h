#pragma once
// The alpha multiply element: draws the render layer of the element named by "LayerEle" with every
// premultiplied channel multiplied by the alpha of the layer of the element named by "AlphaEle" (one
// minus it with "ReverseAlpha") and by "Opacity", clamped to 0..1: colour x mask x factor, in one pass
// of the drawing device, the same on both devices. The drawn part is the intersection of the two
// layers (the whole first layer with "ReverseAlpha", where outside the mask counts as transparent).

#include <cstdint>

#include "ui/display/PreMergeElement.h"

namespace PubQuillon {

inline constexpr TypeId kTypeMultiplyAlpha = 0x73;
inline constexpr PropertyId kPropLayerEle = 0x730001;
inline constexpr PropertyId kPropAlphaEle = 0x730002;
inline constexpr PropertyId kPropMultiplyOpacity = 0x730003;
inline constexpr PropertyId kPropReverseAlpha = 0x730004;

const PropertyTableRow* GetMultiplyAlphaPropertyRows(size_t* count);

// The part of the layer that is drawn: the layer rectangle with reverse, else the intersection (which
// may be inverted when the two do not meet). Nothing is written when either rectangle is absent.
void ComputeMultiplyRect(const DRect* layer, const DRect* alpha, bool reverse, DRect* out);
// The factor byte of an opacity: clamped to 0..1, times 255, truncated (0.5 gives 127).
uint8_t MultiplyOpacityByte(double opacity);

class MultiplyAlpha : public PreMergeElement {
 public:
  MultiplyAlpha();
  ~MultiplyAlpha() override;

  TypeId GetTypeId() const override { return kTypeMultiplyAlpha; }
  Object* Clone() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  void OnPropertyChanged(PropertyId id) override;
  void UpdateLayerContent() override;
  void Render(RenderLayer* target) override;
  int32_t GetClipRect(DRect* out) override;
  int32_t HitTestContent(const DPOINT& point, Element** out) override;

  void SetLayerEle(const char* name) { SetValue(kPropLayerEle, kKindString, &name); }
  void SetAlphaEle(const char* name) { SetValue(kPropAlphaEle, kKindString, &name); }
  double GetOpacity() const { return GetDoubleProperty(kPropMultiplyOpacity, 1.0); }
  void SetOpacity(double v) { SetDoubleProperty(kPropMultiplyOpacity, v); }
  int32_t GetReverseAlpha() const { return GetBoolProperty(kPropReverseAlpha, 0); }
  void SetReverseAlpha(bool on) { SetBoolProperty(kPropReverseAlpha, on ? 1 : 0); }
  // The first source is the coloured one, the second the mask.
  Element* GetLayerElement() const { return first_.element.Get(); }   // no reference added
  Element* GetAlphaElement() const { return second_.element.Get(); }  // no reference added
  // The drawn rectangle in window pixels before this element's transform; false when nothing is drawn.
  bool GetDrawnRect(DRect* out) const;
};

}  // namespace PubQuillon
