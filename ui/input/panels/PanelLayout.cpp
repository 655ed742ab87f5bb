#include "ui/input/panels/PanelLayout.h"

namespace PubQuillon {

double AlignStack(const Element* panel, uint32_t align, bool vertical, DRect* r) {
  if (align == kStackHead) return 0;
  double total = 0;
  for (int32_t i = 0; i < panel->GetChildCount(); ++i) {
    const Element* child = panel->GetChildAt(i);
    if (child->IsVisible()) total += DesiredMainExtent(child, vertical);
  }
  double& start = StartEdge(r, vertical);
  const double end = EndEdge(*r, vertical);
  const double free = end - start;
  if (total >= free) return 0;
  switch (align) {
    case kStackAverage: {
      const double gap = (free - total) / (panel->GetChildCount() + 1);
      start += gap;
      return gap;
    }
    case kStackTail:
      start = end - total;
      return 0;
    default:
      start += (free - total) / 2;
      return 0;
  }
}

void MeasureChildrenToFill(Element* panel, const DPOINT& available) {
  for (int32_t i = 0; i < panel->GetChildCount(); ++i) {
    Element* child = panel->GetChildAt(i);
    if (!child->IsVisible()) continue;
    child->SetSizeToContentX(0);
    child->SetSizeToContentY(0);
    child->Measure(available.x, available.y);
  }
}

int32_t MainAxisChildChange(uint32_t layoutMethod, uint32_t mask) {
  if (layoutMethod != kLayoutHorizontal && layoutMethod != kLayoutVertical) return 0;
  const bool vertical = layoutMethod == kLayoutVertical;
  int32_t answer = 0;
  if (mask & kChildDesiredWidth) answer |= vertical ? 2 : 1;
  if (mask & kChildDesiredHeight) answer |= vertical ? 1 : 2;
  return answer;
}

}  // namespace PubQuillon
