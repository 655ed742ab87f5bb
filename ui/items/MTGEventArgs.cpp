/*
 * Holds the argument methods kept out of line: a list lookup that answers any position out of
 * bounds with the null reference, and a four-sided setter.
 */
#include "ui/items/MTGEventArgs.h"

namespace PubQuillon {

MTGItemRef MultiTemplateGridItemsEventArgs::GetAt(int32_t position) const {
  if (position < 0 || position >= GetCount()) return kMTGNullRef;
  return items_[static_cast<size_t>(position)];
}

void MultiTemplateGridQueryMouseOverEventArgs::SetExtents(double left, double top, double right,
                                                          double bottom) {
  extents_[0] = left;
  extents_[1] = top;
  extents_[2] = right;
  extents_[3] = bottom;
}

}  // namespace PubQuillon
