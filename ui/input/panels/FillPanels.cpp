#include "ui/input/panels/FillPanels.h"

#include <algorithm>
#include <string>

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/input/panels/PanelLayout.h"

namespace PubQuillon {
namespace {

// The running state of one fill measure: what the panel asks for, what is left, and which axes still
// add the offered extents up (the axes on which the panel sizes to its content).
class FillMeasure {
 public:
  FillMeasure(const Element* panel, const DPOINT& available, bool vertical)
      : vertical_(vertical), result_(available), remaining_(available) {
    summingX_ = panel->GetSizeToContentX() != 0;
    summingY_ = panel->GetSizeToContentY() != 0;
    if (summingX_) result_.x = 0;
    if (summingY_) result_.y = 0;
  }

  void Visit(Element* child) {
    const double offeredX = Offer(!vertical_, child->IsWidthUnset() != 0, child->GetWidthWithMargin(),
                                  &remaining_.x, &result_.x, &summingX_);
    const double offeredY = Offer(vertical_, child->IsHeightUnset() != 0, child->GetHeightWithMargin(),
                                  &remaining_.y, &result_.y, &summingY_);
    child->SetSizeToContentX(0);
    child->SetSizeToContentY(0);
    child->Measure(offeredX, offeredY);
  }

  DPOINT Result() const { return result_; }

 private:
  // The offer on one axis; the main axis uses the remaining space up, the cross axis never does.
  static double Offer(bool mainAxis, bool unset, double fixed, double* remaining, double* result,
                      bool* summing) {
    double offered;
    if (!unset) {
      offered = fixed;
      if (mainAxis) *remaining -= offered;
      if (*summing) *result += offered;
      return offered;
    }
    if (mainAxis) {
      offered = std::max(*remaining, 0.0);
      *remaining = 0;
    } else {
      offered = *remaining;
    }
    if (*summing) {
      *result += offered;
      *summing = false;
    }
    return offered;
  }

  bool vertical_;
  DPOINT result_, remaining_;
  bool summingX_ = false, summingY_ = false;
};

bool IsMainSizeUnset(const Element* child, bool vertical) {
  return (vertical ? child->IsHeightUnset() : child->IsWidthUnset()) != 0;
}

// Slots of their desired size, one after another from R's start edge, centred across the main axis;
// `gap` is added after each child ("Average").
void ArrangeSlots(Element* panel, DRect r, bool vertical, double gap) {
  for (int32_t i = 0; i < panel->GetChildCount(); ++i) {
    Element* child = panel->GetChildAt(i);
    if (!child->IsVisible()) continue;
    const double dw = child->GetDesiredWidthWithMargin(), dh = child->GetDesiredHeightWithMargin();
    double x, y;
    if (vertical) {
      x = dw < r.right - r.left ? (r.left + r.right - dw) / 2 : r.left;
      y = r.top;
      r.top += dh;
    } else {
      x = r.left;
      r.left += dw;
      y = dh < r.bottom - r.top ? (r.top + r.bottom - dh) / 2 : r.top;
    }
    child->Arrange(x, y, x + dw, y + dh);
    StartEdge(&r, vertical) += gap;
  }
}

}  // namespace

// ---- NodePanel ----

NodePanel::NodePanel() {
  SetHitTestVisible(0);
}

Object* NodePanel::Clone() {
  return CloneAs(this);
}

DPOINT NodePanel::MeasureOverride(const DPOINT& available) {
  const uint32_t method = GetLayoutMethod();
  if (method == kLayoutOverlay) {
    MeasureChildrenToFill(this, available);
    return available;
  }
  const bool vertical = method == kLayoutVertical;
  FillMeasure fill(this, available, vertical);
  int32_t fixed = 0;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible() || IsMainSizeUnset(child, vertical)) continue;
    fill.Visit(child);
    ++fixed;
  }
  if (fixed == GetChildCount()) return fill.Result();
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (child->IsVisible() && IsMainSizeUnset(child, vertical)) fill.Visit(child);
  }
  return fill.Result();
}

void NodePanel::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  DRect r;
  GetActualRect(&r);
  const uint32_t method = GetLayoutMethod();
  if (method == kLayoutOverlay) {
    for (int32_t i = 0; i < GetChildCount(); ++i) {
      Element* child = GetChildAt(i);
      if (child->IsVisible()) child->Arrange(r.left, r.top, r.right, r.bottom);
    }
    return;
  }
  ArrangeSlots(this, r, method == kLayoutVertical, 0);
}

int32_t NodePanel::IsAffectedByChildChange(Element* /*child*/, uint32_t mask) {
  return MainAxisChildChange(GetLayoutMethod(), mask);
}

// ---- LeafPanel ----

LeafPanel::LeafPanel() {
  SetHitTestVisible(0);
}

Object* LeafPanel::Clone() {
  return CloneAs(this);
}

void LeafPanel::CopyFrom(Object* source) {
  Element::CopyFrom(source);
  auto* src = dynamic_cast<LeafPanel*>(source);
  if (!src || src == this) return;
  layoutAlign_ = src->layoutAlign_;
  scroll_ = src->scroll_;
}

void LeafPanel::SetLayoutAlign(int32_t v) {
  if (v == layoutAlign_) return;
  layoutAlign_ = v;
  InvalidateLayout(kLayoutPanel, true);
}

void LeafPanel::SetScroll(int32_t v) {
  if (v == scroll_) return;
  scroll_ = v;
  InvalidateLayout(kLayoutChildren, true);
}

int32_t LeafPanel::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::wstring text;
  int32_t v = 0;
  if (loader->GetAttribute(text, L"Scroll") && ParseOrientation(text.c_str(), &v)) SetScroll(v);
  text.clear();
  if (loader->GetAttribute(text, L"LayoutAlign") && ParseLayoutAlign(text.c_str(), &v)) SetLayoutAlign(v);
  return 1;
}

DPOINT LeafPanel::MeasureOverride(const DPOINT& available) {
  FillMeasure fill(this, available, GetLayoutMethod() == kLayoutVertical);
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (child->IsVisible()) fill.Visit(child);
  }
  return fill.Result();
}

void LeafPanel::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  DRect r;
  GetActualRect(&r);
  const bool vertical = GetLayoutMethod() == kLayoutVertical;
  const double gap = AlignStack(this, static_cast<uint32_t>(layoutAlign_), vertical, &r);
  ArrangeSlots(this, r, vertical, gap);
}

int32_t LeafPanel::IsAffectedByChildChange(Element* /*child*/, uint32_t mask) {
  return MainAxisChildChange(GetLayoutMethod(), mask);
}

}  // namespace PubQuillon
