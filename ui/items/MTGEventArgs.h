#pragma once
// The grouped grid's item references, the interfaces its customiser implements and the argument
// classes of its events. The raising code builds the arguments, routes them, reads back what handlers
// set and drops them: a handler keeps no argument object after it returns. Elements and drag events
// held by the arguments are borrowed, never counted.

#include <cstdint>
#include <vector>

#include "foundation/UnknownImp.h"
#include "platform/Guid.h"
#include "ui/core/EventArgs.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {

class DragDropEventArgs;
class Element;
class MultiTemplateGridData;
class QulArray;
class SystemDragDropInEventArgs;

// ---- Item references ----
// One 64-bit value: the group index in the low 32 bits, the item index in the high 32 bits (both
// signed). Item -1 names the group's title, -2 its group element; all bits set is no item.
using MTGItemRef = int64_t;
inline constexpr MTGItemRef kMTGNullRef = -1;
inline constexpr int32_t kMTGTitlePart = -1;
inline constexpr int32_t kMTGGroupPart = -2;

constexpr MTGItemRef MakeMTGRef(int32_t group, int32_t item) {
  return static_cast<MTGItemRef>((static_cast<uint64_t>(static_cast<uint32_t>(item)) << 32) |
                                 static_cast<uint32_t>(group));
}
constexpr int32_t MTGRefGroup(MTGItemRef r) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
}
constexpr int32_t MTGRefItem(MTGItemRef r) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r) >> 32));
}
// Ordered by group, then by item (signed): negative, zero or positive.
constexpr int32_t CompareMTGRefs(MTGItemRef a, MTGItemRef b) {
  if (MTGRefGroup(a) != MTGRefGroup(b)) return MTGRefGroup(a) < MTGRefGroup(b) ? -1 : 1;
  if (MTGRefItem(a) != MTGRefItem(b)) return MTGRefItem(a) < MTGRefItem(b) ? -1 : 1;
  return 0;
}
constexpr MTGItemRef MinMTGRef(MTGItemRef a, MTGItemRef b) {
  return CompareMTGRefs(a, b) <= 0 ? a : b;
}
constexpr MTGItemRef MaxMTGRef(MTGItemRef a, MTGItemRef b) {
  return CompareMTGRefs(a, b) >= 0 ? a : b;
}

// ---- Type ids and events ----
inline constexpr TypeId kTypeMultiTemplateGrid = 119;
inline constexpr TypeId kTypeMultiTemplateGridData = 120;
inline constexpr TypeId kTypeMTGContentPresenter = 121;

inline constexpr EventId kEventItemSelected = 0x770000;
inline constexpr EventId kEventItemUnselected = 0x770001;
inline constexpr EventId kEventItemClicked = 0x770002;
inline constexpr EventId kEventItemDblClicked = 0x770003;
inline constexpr EventId kEventVisibleItemChanged = 0x770004;
inline constexpr EventId kEventItemFlickDropped = 0x770005;
inline constexpr EventId kEventItemFocused = 0x770006;
inline constexpr EventId kEventItemUnfocused = 0x770007;
inline constexpr EventId kEventItemSelectBegin = 0x770008;
inline constexpr EventId kEventItemSelectEnd = 0x770009;
inline constexpr EventId kEventMTGScrollOffsetChanged = 0x77000a;
inline constexpr EventId kEventContextMenuRequested = 0x77000b;
inline constexpr EventId kEventItemBoxSelectBegin = 0x77000c;
inline constexpr EventId kEventItemBoxSelectEnd = 0x77000d;
inline constexpr EventId kEventQueryItemDrop = 0x77000e;
inline constexpr EventId kEventItemDropped = 0x77000f;
inline constexpr EventId kEventQueryItemMouseOver = 0x770010;
inline constexpr EventId kEventGroupClicked = 0x770011;

// ---- Customisation interfaces ----

// {D97BE429-71D3-4233-ADEF-0CE2E540F67E}
inline constexpr plat::IID IID_IMTGDataItemUICustomize{
    0xD97BE429, 0x71D3, 0x4233, {0xAD, 0xEF, 0x0C, 0xE2, 0xE5, 0x40, 0xF6, 0x7E}};
// {8B2F0DEE-345F-4E9D-8FC8-050BAB79CD4E}
inline constexpr plat::IID IID_IMTGDataItemTitleCustomize{
    0x8B2F0DEE, 0x345F, 0x4E9D, {0x8F, 0xC8, 0x05, 0x0B, 0xAB, 0x79, 0xCD, 0x4E}};
// {A3B5E803-92C0-4755-8B70-B017C5A1E674}
inline constexpr plat::IID IID_IMTGDataItemGroupCustomize{
    0xA3B5E803, 0x92C0, 0x4755, {0x8B, 0x70, 0xB0, 0x17, 0xC5, 0xA1, 0xE6, 0x74}};
// {4D2B5480-0E81-4660-BF6F-B71F34950C6F}
inline constexpr plat::IID IID_IMTGDataItemDragDrop{
    0x4D2B5480, 0x0E81, 0x4660, {0xBF, 0x6F, 0xB7, 0x1F, 0x34, 0x95, 0x0C, 0x6F}};

// Fills item elements: BindItem when an element is given to an item, UpdateItem right after and on a
// refresh, UnbindItem before the element is taken away (the element is not kept after it).
class IMTGDataItemUICustomize : public MyApp::IUnknown {
 public:
  virtual int32_t UpdateItem(MultiTemplateGridData* grid, MTGItemRef item, Element* element) = 0;
  virtual int32_t BindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* element) = 0;
  virtual int32_t UnbindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* element) = 0;
};

class IMTGDataItemTitleCustomize : public MyApp::IUnknown {
 public:
  virtual int32_t UpdateTitle(MultiTemplateGridData* grid, int32_t group, Element* element) = 0;
  virtual int32_t BindTitle(MultiTemplateGridData* grid, int32_t group, Element* element) = 0;
  virtual int32_t UnbindTitle(MultiTemplateGridData* grid, int32_t group, Element* element) = 0;
};

class IMTGDataItemGroupCustomize : public MyApp::IUnknown {
 public:
  virtual int32_t UpdateGroup(MultiTemplateGridData* grid, int32_t group, Element* element) = 0;
  virtual int32_t BindGroup(MultiTemplateGridData* grid, int32_t group, Element* element) = 0;
  virtual int32_t UnbindGroup(MultiTemplateGridData* grid, int32_t group, Element* element) = 0;
};

// The data of an item drag: non-zero with a list (one reference, released by the grid) starts it.
class IMTGDataItemDragDrop : public MyApp::IUnknown {
 public:
  virtual int32_t QueryItemDrag(MultiTemplateGridData* grid, MTGItemRef item, Element* element,
                                QulArray** items) = 0;
};

// ---- Event arguments ----

class MultiTemplateItemEventArgs : public EventArgs {
 public:
  MultiTemplateItemEventArgs(EventId id, EventManager* sender, Element* itemData, MTGItemRef item)
      : EventArgs(id, sender), itemData_(itemData), item_(item) {}
  Element* GetItemData() const { return itemData_; }  // no reference added
  MTGItemRef GetItemRef() const { return item_; }

 private:
  Element* itemData_;  // borrowed: the realised element, null when the item is not realised
  MTGItemRef item_;
};

class MTGVisibleItemChangedEventArgs : public EventArgs {
 public:
  MTGVisibleItemChangedEventArgs(EventId id, EventManager* sender, MTGItemRef first, MTGItemRef last)
      : EventArgs(id, sender), first_(first), last_(last) {}
  MTGItemRef GetFirst() const { return first_; }
  MTGItemRef GetLast() const { return last_; }

 private:
  MTGItemRef first_, last_;
};

class MultiTemplateGridItemsEventArgs : public EventArgs {
 public:
  MultiTemplateGridItemsEventArgs(EventId id, EventManager* sender, const std::vector<MTGItemRef>& items)
      : EventArgs(id, sender), items_(items) {}
  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  // The null reference outside the list.
  MTGItemRef GetAt(int32_t position) const;

 private:
  std::vector<MTGItemRef> items_;
};

class MultiTemplateGridFlickDropEventArgs : public MultiTemplateGridItemsEventArgs {
 public:
  MultiTemplateGridFlickDropEventArgs(EventId id, EventManager* sender, const std::vector<MTGItemRef>& items,
                                      double angle, const DPOINT& position)
      : MultiTemplateGridItemsEventArgs(id, sender, items), angle_(angle), position_(position) {}
  // Degrees counter-clockwise from rightwards (90 is up).
  double GetAngle() const { return angle_; }
  const DPOINT& GetPosition() const { return position_; }

 private:
  double angle_;
  DPOINT position_;
};

class MultiTemplateGridQueryMouseOverEventArgs : public TouchEventArgs {
 public:
  using TouchEventArgs::TouchEventArgs;
  int32_t GetMode() const { return mode_; }
  void SetMode(int32_t mode) { mode_ = mode; }
  // Left, top, right, bottom: how far the item's rectangle grows, as fractions of its size.
  const double* GetExtents() const { return extents_; }
  void SetExtents(double left, double top, double right, double bottom);
  MTGItemRef GetItemRef() const { return item_; }
  void SetItemRef(MTGItemRef item) { item_ = item; }
  double GetDelay() const { return delay_; }
  void SetDelay(double seconds) { delay_ = seconds; }

 private:
  int32_t mode_ = 0;
  double extents_[4] = {0.2, 0.2, 0.2, 0.2};
  MTGItemRef item_ = kMTGNullRef;
  double delay_ = 0;
};

// Drop states: 0 nothing (or entered / left), 1 a gap from this grid, 2 a gap from elsewhere, 4 onto an
// item from this grid, 5 onto an item from elsewhere.
inline constexpr int32_t kMTGDropNone = 0;
inline constexpr int32_t kMTGDropGapOwn = 1;
inline constexpr int32_t kMTGDropGapForeign = 2;
inline constexpr int32_t kMTGDropOntoOwn = 4;
inline constexpr int32_t kMTGDropOntoForeign = 5;

class MultiTemplateGridDropEventArgs : public EventArgs {
 public:
  MultiTemplateGridDropEventArgs(EventId id, EventManager* sender, int32_t state)
      : EventArgs(id, sender), state_(state) {}
  DragDropEventArgs* GetDragArgs() const { return drag_; }
  void SetDragArgs(DragDropEventArgs* args) { drag_ = args; }
  SystemDragDropInEventArgs* GetSystemDragArgs() const { return systemDrag_; }
  void SetSystemDragArgs(SystemDragDropInEventArgs* args) { systemDrag_ = args; }
  MTGItemRef GetTargetRef() const { return target_; }
  void SetTargetRef(MTGItemRef r) { target_ = r; }
  int32_t GetState() const { return state_; }
  void SetState(int32_t state) { state_ = state; }

 private:
  DragDropEventArgs* drag_ = nullptr;                // borrowed
  SystemDragDropInEventArgs* systemDrag_ = nullptr;  // borrowed
  MTGItemRef target_ = kMTGNullRef;
  int32_t state_;
};

}  // namespace PubQuillon
