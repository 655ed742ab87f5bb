/*
 * Range-checked lookup in an event's item list, and storage of the four mouse-over insets in the
 * order GetInsets hands them out.
 */
#include "ui/items/TemplateGridEventArgs.h"

namespace PubQuillon {

int32_t ItemsEventArgs::GetAt(int32_t position) const {
  if (position < 0 || position >= GetCount()) return -1;
  return items_[static_cast<size_t>(position)];
}

void TemplateGridQueryMouseOverEventArgs::SetInsets(double left, double top, double right, double bottom) {
  insets_[0] = left;
  insets_[1] = top;
  insets_[2] = right;
  insets_[3] = bottom;
}

}  // namespace PubQuillon
