#pragma once
// The argument records of the template grid's item, range, count and size events: the least the grid
// and its presenter raise themselves (the input and drag events bring their own).

#include <cstdint>

#include "ui/core/EventArgs.h"

namespace PubQuillon {

class Element;

// An item event: the item's realised element (null when the item has none) and its index.
class TemplateItemEventArgs : public EventArgs {
 public:
  TemplateItemEventArgs(EventId id, EventManager* sender, Element* item, int32_t index)
      : EventArgs(id, sender), item_(item), index_(index) {}
  Element* GetItemData() const { return item_; }
  int32_t GetItemIndex() const { return index_; }

 private:
  Element* item_;
  int32_t index_;
};

class VisibleTemplateChangedEventArgs : public EventArgs {
 public:
  VisibleTemplateChangedEventArgs(EventId id, EventManager* sender, int32_t first, int32_t last)
      : EventArgs(id, sender), first_(first), last_(last) {}
  int32_t GetFirst() const { return first_; }
  int32_t GetLast() const { return last_; }

 private:
  int32_t first_, last_;
};

class LongValueChangedEventArgs : public EventArgs {
 public:
  LongValueChangedEventArgs(EventId id, EventManager* sender, int32_t oldValue, int32_t newValue)
      : EventArgs(id, sender), old_(oldValue), new_(newValue) {}
  int32_t GetOldValue() const { return old_; }
  int32_t GetNewValue() const { return new_; }

 private:
  int32_t old_, new_;
};

class TemplateSizechangedEventArgs : public EventArgs {
 public:
  TemplateSizechangedEventArgs(EventId id, EventManager* sender, int32_t which, double width, double height)
      : EventArgs(id, sender), width_(width), height_(height), which_(which) {}
  double GetTemplateWidth() const { return width_; }
  double GetTemplateHeight() const { return height_; }
  int32_t GetWhich() const { return which_; }

 private:
  double width_, height_;
  int32_t which_;
};

}  // namespace PubQuillon
