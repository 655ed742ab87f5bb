#pragma once
// The argument classes the template grid and its presenter put on their events. The raising code
// builds them on its own stack, routes them, reads back what handlers set and drops them: a handler
// keeps no argument object after it returns. Object-valued fields (item elements, drag arguments) are
// not counted by the argument object.

#include <cstdint>
#include <vector>

#include "ui/core/EventArgs.h"
#include "ui/core/Object.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {

class Element;
class SystemDragDropInEventArgs;

// Events of the template grid.
inline constexpr EventId kEventTemplateSelected = 0xD0000;
inline constexpr EventId kEventTemplateUnselected = 0xD0001;
inline constexpr EventId kEventTemplateClicked = 0xD0002;
inline constexpr EventId kEventTemplateDblClicked = 0xD0003;
inline constexpr EventId kEventVisibleTemplateChanged = 0xD0004;
inline constexpr EventId kEventTemplateFlickDropped = 0xD0005;
inline constexpr EventId kEventTemplateSizeChanged = 0xD0006;
inline constexpr EventId kEventTemplateFocused = 0xD0007;
inline constexpr EventId kEventTemplateUnfocused = 0xD0008;
inline constexpr EventId kEventTemplateRowCountChanged = 0xD000F;
inline constexpr EventId kEventTemplateColCountChanged = 0xD0010;
inline constexpr EventId kEventTemplateQueryDrop = 0xD0011;
inline constexpr EventId kEventTemplateDrop = 0xD0012;
inline constexpr EventId kEventTemplateRButtonUp = 0xD0013;
inline constexpr EventId kEventTemplateQueryMouseOver = 0xD0014;

// Type codes of the grid's element classes.
inline constexpr TypeId kTypeTemplateGrid = 13;
inline constexpr TypeId kTypeTGContentPresenter = 34;
inline constexpr TypeId kTypeTGLineSelectBar = 35;

class TemplateItemEventArgs : public EventArgs {
 public:
  TemplateItemEventArgs(EventId id, EventManager* sender, Element* itemData, int32_t itemIndex)
      : EventArgs(id, sender), itemData_(itemData), itemIndex_(itemIndex) {}
  Element* GetItemData() const { return itemData_; }  // no reference added
  int32_t GetItemIndex() const { return itemIndex_; }

 private:
  Element* itemData_;  // uncounted: the item's realised element, null when it is not realised
  int32_t itemIndex_;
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

// Which template size changed.
inline constexpr int32_t kTemplateWidthChanged = 1;
inline constexpr int32_t kTemplateHeightChanged = 2;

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

class ItemsEventArgs : public EventArgs {
 public:
  ItemsEventArgs(EventId id, EventManager* sender, const std::vector<int32_t>& items)
      : EventArgs(id, sender), items_(items) {}
  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  // -1 outside the list.
  int32_t GetAt(int32_t position) const;

 private:
  std::vector<int32_t> items_;
};

class TemplateGridFlickDropEventArgs : public ItemsEventArgs {
 public:
  TemplateGridFlickDropEventArgs(EventId id, EventManager* sender, const std::vector<int32_t>& items,
                                 double angle, const DPOINT& position)
      : ItemsEventArgs(id, sender, items), angle_(angle), position_(position) {}
  // Degrees, 0 to 360, counter-clockwise from rightwards.
  double GetAngle() const { return angle_; }
  const DPOINT& GetPosition() const { return position_; }

 private:
  double angle_;
  DPOINT position_;
};

// Drop kinds.
inline constexpr int32_t kGridDropNone = 0;
inline constexpr int32_t kGridDropInsertOwn = 1;
inline constexpr int32_t kGridDropInsertForeign = 2;
inline constexpr int32_t kGridDropOntoOwn = 4;
inline constexpr int32_t kGridDropOntoForeign = 5;

class TemplateGridDropEventArgs : public EventArgs {
 public:
  TemplateGridDropEventArgs(EventId id, EventManager* sender, int32_t kind)
      : EventArgs(id, sender), kind_(kind) {}
  DragDropEventArgs* GetDragArgs() const { return drag_; }
  void SetDragArgs(DragDropEventArgs* args) { drag_ = args; }
  SystemDragDropInEventArgs* GetSystemDragArgs() const { return systemDrag_; }
  void SetSystemDragArgs(SystemDragDropInEventArgs* args) { systemDrag_ = args; }
  int32_t GetItemIndex() const { return index_; }
  void SetItemIndex(int32_t index) { index_ = index; }
  int32_t GetKind() const { return kind_; }
  void SetKind(int32_t kind) { kind_ = kind; }

 private:
  DragDropEventArgs* drag_ = nullptr;                // uncounted: the event being handled
  SystemDragDropInEventArgs* systemDrag_ = nullptr;  // uncounted
  int32_t index_ = -1;
  int32_t kind_;
};

// Mouse-over effect types.
inline constexpr int32_t kMouseOverNoEffect = 0;

class TemplateGridQueryMouseOverEventArgs : public TouchEventArgs {
 public:
  using TouchEventArgs::TouchEventArgs;
  int32_t GetEffectType() const { return effectType_; }
  void SetEffectType(int32_t type) { effectType_ = type; }
  // Left, top, right, bottom: how far the item grows on each side, as fractions of its size.
  const double* GetInsets() const { return insets_; }
  void SetInsets(double left, double top, double right, double bottom);
  int32_t GetItemIndex() const { return index_; }
  void SetItemIndex(int32_t index) { index_ = index; }
  double GetDelay() const { return delay_; }
  void SetDelay(double seconds) { delay_ = seconds; }

 private:
  int32_t effectType_ = kMouseOverNoEffect;
  double insets_[4] = {0.2, 0.2, 0.2, 0.2};
  int32_t index_ = -1;
  double delay_ = 0;
};

}  // namespace PubQuillon
