#include "ui/input/panels/SmallContainers.h"

#include <algorithm>

#include "ui/input/panels/PanelLayout.h"

namespace PubQuillon {
// ---- Canvas ----

Canvas::Canvas() {
  SetHitTestVisible(0);
}

Object* Canvas::Clone() {
  return CloneAs(this);
}

DPOINT Canvas::MeasureOverride(const DPOINT& available) {
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    const bool widthUnset = child->IsWidthUnset(), heightUnset = child->IsHeightUnset();
    child->SetSizeToContentX(widthUnset);
    child->SetSizeToContentY(heightUnset);
    child->Measure(widthUnset ? kUnboundedExtent : child->GetWidthWithMargin(),
                   heightUnset ? kUnboundedExtent : child->GetHeightWithMargin());
  }
  return available;
}

void Canvas::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    DRect slot;
    GetActualRect(&slot);
    child->ArrangeInCanvas(&slot);
    child->Arrange(slot.left, slot.top, slot.right, slot.bottom);
  }
}

int32_t Canvas::IsAffectedByChildChange(Element* /*child*/, uint32_t mask) {
  return (mask & (kChildDesiredWidth | kChildDesiredHeight | kChildCanvas)) ? 2 : 0;
}

// ---- OverlayPanel ----

OverlayPanel::OverlayPanel() {
  SetHitTestVisible(0);
}

Object* OverlayPanel::Clone() {
  return CloneAs(this);
}

DPOINT OverlayPanel::MeasureOverride(const DPOINT& available) {
  MeasureChildrenToFill(this, available);
  return available;
}

void OverlayPanel::ArrangeOverride(const DRect& finalRect) {
  DRect m;
  GetMargin(&m);
  const DRect s{finalRect.left + m.left, finalRect.top + m.top, finalRect.right - m.right,
                finalRect.bottom - m.bottom};
  SetActualRect(s.left, s.top, std::max(s.right - s.left, 0.0), std::max(s.bottom - s.top, 0.0));
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (child->IsVisible()) child->Arrange(s.left, s.top, s.right, s.bottom);
  }
}

int32_t OverlayPanel::IsAffectedByChildChange(Element* /*child*/, uint32_t mask) {
  return mask >= kChildDesiredHeight ? 2 : 0;
}

// ---- Separator ----

Object* Separator::Clone() {
  return CloneAs(this);
}

}  // namespace PubQuillon
