#pragma once
// The general stacking container: lines its visible children up along the element's layout method,
// places a stack shorter than the panel at its start, centre or end or spreads it ("LayoutAlign"),
// and with "Scroll" set scrolls its content by the mouse wheel and by dragging with a pressed pointer.

#include <cstdint>

#include "ui/window/Element.h"

namespace PubQuillon {

inline constexpr TypeId kTypePanel = 0x13;
inline constexpr PropertyId kPropPanelScroll = 0x130001;
inline constexpr PropertyId kPropPanelLayoutAlign = 0x130002;

// One wheel notch (120) moves the content this many logical units.
inline constexpr double kPanelWheelStep = 30.0;
// A pressed pointer starts dragging after moving more than this (both axes summed).
inline constexpr double kPanelDragThreshold = 4.0;

const PropertyTableRow* GetPanelPropertyRows(size_t* count);

class Panel : public Element {
 public:
  Panel();

  TypeId GetTypeId() const override { return kTypePanel; }
  Object* Clone() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  void OnPropertyChanged(PropertyId id) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
  void OnTouchDown(EventArgs* args) override;
  void OnTouchUp(EventArgs* args) override;
  void OnTouchMove(EventArgs* args) override;
  void OnMouseWheel(EventArgs* args) override;
  void OnQueryTouchStatus(EventArgs* args) override;

  uint32_t GetScroll() const { return GetDwordProperty(kPropPanelScroll, 0); }
  int32_t SetScroll(uint32_t v) { return SetDwordProperty(kPropPanelScroll, v); }
  uint32_t GetLayoutAlign() const { return GetDwordProperty(kPropPanelLayoutAlign, 1); }
  int32_t SetLayoutAlign(uint32_t v) { return SetDwordProperty(kPropPanelLayoutAlign, v); }

  // The stored scroll offset (0 unscrolled; negative moves the content up or left) and the union of
  // the child slots of the last arrange, before scrolling, in the panel's own coordinates.
  DPOINT GetScrollOffset() const { return offset_; }
  const DRect& GetContentExtent() const { return extent_; }
  bool IsDragging() const { return dragging_; }

  void ScrollBy(double dx, double dy);
  int32_t CanScroll(double step, bool horizontal) const;
  int32_t IsContentLarger() const;
  void ClampScrollOffset(DPOINT* offset) const;

 private:
  DPOINT offset_{0, 0};
  DRect extent_{0, 0, 0, 0};
  DPOINT lastPointer_{0, 0};  // window coordinates
  bool dragging_ = false;
};

}  // namespace PubQuillon
