#pragma once
// What the layout panels share: the unbounded extent, the layout words, the main-axis helpers, the
// alignment of a stack that is shorter than its panel (start, centre, end, or spread with equal gaps)
// and the copy that keeps a panel's class.

#include <cstdint>

#include "ui/window/Element.h"

namespace PubQuillon {

// The extent offered to a child that may take any size on an axis (2^28 - 1).
inline constexpr double kUnboundedExtent = 268435455.0;

// Stack alignments ("LayoutAlign"); the layout methods are the element's (kLayoutHorizontal...).
inline constexpr uint32_t kStackHead = 0;
inline constexpr uint32_t kStackCenter = 1;
inline constexpr uint32_t kStackTail = 2;
inline constexpr uint32_t kStackAverage = 3;

// A panel's scroll settings ("Scroll"): not the layout methods, whose Horizontal is 0.
inline constexpr uint32_t kPanelScrollNone = 0;
inline constexpr uint32_t kPanelScrollHorizontal = 1;
inline constexpr uint32_t kPanelScrollVertical = 2;
inline constexpr uint32_t kPanelScrollBoth = 3;

// A child's desired extent with margins along the main axis.
inline double DesiredMainExtent(const Element* child, bool vertical) {
  return vertical ? child->GetDesiredHeightWithMargin() : child->GetDesiredWidthWithMargin();
}

// The start and end edges of a rectangle along the main axis.
inline double& StartEdge(DRect* r, bool vertical) {
  return vertical ? r->top : r->left;
}
inline double EndEdge(const DRect& r, bool vertical) {
  return vertical ? r.bottom : r.right;
}

// Moves the start edge of `r` for a stack shorter than it; answers the gap that "Average" adds after
// each child (0 otherwise). The gap counts hidden children too.
double AlignStack(const Element* panel, uint32_t align, bool vertical, DRect* r);

// The child-change answer of the fill and wrap panels: a change along the main axis re-measures
// (1), one across it re-arranges (2); layout methods other than horizontal and vertical answer 0.
int32_t MainAxisChildChange(uint32_t layoutMethod, uint32_t mask);

// Measures every visible child with the whole available size, its size-to-content flags cleared (the
// overlay layouts: every child fills the panel's rectangle).
void MeasureChildrenToFill(Element* panel, const DPOINT& available);

// A new panel of the source's own class holding a copy of it (templates clone their content).
template <class T>
Object* CloneAs(T* source) {
  auto* copy = new T;
  copy->CopyFrom(source);
  return copy;
}

}  // namespace PubQuillon
