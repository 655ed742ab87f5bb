#pragma once
// The multi-column list (markup "ListCtrl"), its column header ("ListHeadPanel") and its line presenter
// ("LCContentPresenter"). The list is a ListCtrlDataContainer: the data object gives the cell count,
// the container keeps one selection flag per cell, the customiser fills each realised cell. Its look is
// its control template, which holds the header and the presenter (found by the names the list's markup
// gives) and optionally two scroll bars. Every cell, header item, header edge and fill item is a clone
// of a data template named by the list's markup.
//
// The header shows one item per column and one edge (splitter) after each; dragging an edge resizes its
// column, dragging an item onto another is reported for the application to reorder columns. The
// presenter is virtualised by line: only the lines in view have elements, one per column; cells of
// lines that leave the view go to a spare pool, element kept, and are handed to the next cell that
// needs one. It scrolls with the list's two offsets, selects lines with the pointer and the keys, and
// with "ItemTramsform" lets the current line grow taller.
//
// Coordinates: cells are placed in content coordinates (line x line height down, column widths plus
// the edge width across), moved by minus the offsets and converted into layout coordinates by adding
// the presenter's (or header's) ActualX and ActualY.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/core/PropertyRegistry.h"
#include "ui/input/list/ListCtrlDataContainer.h"
#include "ui/items/TemplateGridEventArgs.h"
#include "ui/window/ElementListNode.h"

namespace PubQuillon {

class MarkupLoader;
class ScrollBar;
class ListCtrl;
class SystemDragDropAndClipBoardSession;

inline constexpr TypeId kTypeLCContentPresenter = 75;
inline constexpr TypeId kTypeListCtrl = 76;
inline constexpr TypeId kTypeListHeadPanel = 77;

inline constexpr PropertyId kPropIsHScrollVisible = 0x4C2001;
inline constexpr PropertyId kPropIsVScrollVisible = 0x4C2002;

// Events of the list (raised from code only; handlers are attached by id).
inline constexpr EventId kEventCellSelected = 0x4C0000;
inline constexpr EventId kEventCellDeselected = 0x4C0001;
inline constexpr EventId kEventCellDoubleClicked = 0x4C0002;
inline constexpr EventId kEventFillItemSelected = 0x4C0003;
inline constexpr EventId kEventFillItemDeselected = 0x4C0004;
inline constexpr EventId kEventFillItemRealized = 0x4C0005;
inline constexpr EventId kEventVerticalOffsetChanged = 0x4C0006;
inline constexpr EventId kEventItemTransformMax = 0x4C0007;
inline constexpr EventId kEventLineClicked = 0x4C0008;
// Events of the header.
inline constexpr EventId kEventHeadElementCreated = 0x4D0001;
inline constexpr EventId kEventHeadItemClicked = 0x4D0002;
inline constexpr EventId kEventHeadFillItemCreated = 0x4D0003;
inline constexpr EventId kEventHeadItemDrag = 0x4D0004;

// Phases of a header item drag.
inline constexpr int32_t kHeadDragStart = 0;
inline constexpr int32_t kHeadDragEnter = 1;
inline constexpr int32_t kHeadDragOver = 2;
inline constexpr int32_t kHeadDragLeave = 3;
inline constexpr int32_t kHeadDragDrop = 4;

class LineTemplateItemEventArgs : public EventArgs {
 public:
  LineTemplateItemEventArgs(EventId id, EventManager* sender, int32_t line)
      : EventArgs(id, sender), line_(line) {}
  int32_t GetLine() const { return line_; }

 private:
  int32_t line_;
};

class ItemTransformMaxEventArgs : public EventArgs {
 public:
  ItemTransformMaxEventArgs(EventId id, EventManager* sender, int32_t line)
      : EventArgs(id, sender), line_(line) {}
  int32_t GetLine() const { return line_; }

 private:
  int32_t line_;
};

class HeadItemDragEventArgs : public EventArgs {
 public:
  HeadItemDragEventArgs(EventManager* sender, int32_t phase, int32_t column, double position)
      : EventArgs(kEventHeadItemDrag, sender), phase_(phase), column_(column), position_(position) {}
  int32_t GetPhase() const { return phase_; }
  int32_t GetColumn() const { return column_; }
  double GetPosition() const { return position_; }
  int32_t GetAccept() const { return accept_; }
  void SetAccept(int32_t accept) { accept_ = accept; }

 private:
  int32_t phase_, column_;
  double position_;
  int32_t accept_ = 0;
};

// A singly linked list of nodes, each allocated here and freed with its element.
struct NodeChain {
  ElementListNode* head = nullptr;
  ElementListNode* tail = nullptr;
  void Append(ElementListNode* node);
  ElementListNode* TakeFirst();
  int32_t Count() const;
  ElementListNode* At(int32_t position) const;
};
ElementListNode* NewNode(Element* element, int32_t index);
// Releases the element and frees the node.
void FreeNode(ElementListNode* node);
void FreeChain(NodeChain* chain);

class ListHeadPanel : public Element {
 public:
  ListHeadPanel();
  ~ListHeadPanel() override;

  TypeId GetTypeId() const override { return kTypeListHeadPanel; }
  Object* Clone() override;
  void Clear() override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnTouchUp(EventArgs* args) override;
  void OnTouchMove(EventArgs* args) override;
  void OnQueryTouchStatus(EventArgs* args) override;

  void SetList(ListCtrl* list) { list_ = list; }
  ListCtrl* GetList() const { return list_; }
  double GetTotalWidth() const { return totalWidth_; }
  void AdjustTotalWidth(double delta) { totalWidth_ += delta; }
  int32_t GetPressedEdge() const { return pressedEdge_; }
  int32_t HasNodes() const { return nodes_.head ? 1 : 0; }

  void OnColumnInserted(int32_t column);
  void OnColumnRemoved(int32_t column);
  void RemoveFillItem();
  // The node index of the element or its nearest ancestor that is a node; -1 for none or the header.
  int32_t IndexOfElement(Element* element) const;
  Element* GetElement(int32_t index) const;  // reference added
  Element* PeekFillItem() const { return fill_ ? fill_->element : nullptr; }
  // The rectangle of a node index in layout coordinates.
  DRect NodeRect(int32_t index) const;

 private:
  void Build();
  ElementListNode* FindNode(int32_t index) const;
  void AttachItemHandlers(Element* item);
  void AttachEdgeHandlers(Element* edge);
  Element* MakeItem(int32_t column);
  Element* MakeEdge(int32_t column);
  void RaiseCreated(EventId id, Element* element, int32_t index);
  void StartItemDrag(Element* item);
  void ItemDragIn(Element* item, EventArgs* args);
  void ReleaseDragSession();
  void SetCursor(int32_t cursor) const;

  static void OnItemClicked(Object* listener, EventManager* sender, EventArgs* args);
  static void OnItemQueryTouchStatus(Object* listener, EventManager* sender, EventArgs* args);
  static void OnItemDragIn(Object* listener, EventManager* sender, EventArgs* args);
  static void OnItemDragOut(Object* listener, EventManager* sender, EventArgs* args);
  static void OnItemDragOutConfig(Object* listener, EventManager* sender, EventArgs* args);
  static void OnItemTouchMove(Object* listener, EventManager* sender, EventArgs* args);
  static void OnItemTouchUp(Object* listener, EventManager* sender, EventArgs* args);
  static void OnEdgeEnter(Object* listener, EventManager* sender, EventArgs* args);
  static void OnEdgeLeave(Object* listener, EventManager* sender, EventArgs* args);
  static void OnEdgeTouchDown(Object* listener, EventManager* sender, EventArgs* args);

  ListCtrl* list_ = nullptr;  // not counted: the list outlives its template parts
  NodeChain nodes_;
  ElementListNode* fill_ = nullptr;
  double totalWidth_ = 0;
  int32_t pressedEdge_ = -1;
  int32_t clamped_ = 0;
  int32_t pressed_ = 0;
  double deficit_ = 0;
  double anchor_ = 0;
  DPOINT lastPosition_{0, 0};
  double delta_ = 0;
  SystemDragDropAndClipBoardSession* dragSession_ = nullptr;  // one reference
};

class LCContentPresenter : public Element {
 public:
  LCContentPresenter();
  ~LCContentPresenter() override;

  TypeId GetTypeId() const override { return kTypeLCContentPresenter; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  void OnPropertyChanged(PropertyId id) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
  void OnTouchDown(EventArgs* args) override;
  void OnTouchUp(EventArgs* args) override;
  void OnTouchMove(EventArgs* args) override;
  void OnDoubleClicked(EventArgs* args) override;
  void OnMouseWheel(EventArgs* args) override;
  void OnKeyDown(EventArgs* args) override;
  void OnQueryTouchStatus(EventArgs* args) override;

  void SetList(ListCtrl* list) { list_ = list; }
  ListCtrl* GetList() const { return list_; }
  int32_t HasLineTable() const { return hasLineTable_ ? 1 : 0; }
  void MakeLineTable(int32_t count);

  // ---- Layout and realisation ----
  void RealizeLines(int32_t first, int32_t end);
  // For the given size, or the actual size when null. All four are -1 without a list or header.
  void GetVisibleRange(const DPOINT* size, int32_t* firstLine, int32_t* endLine, int32_t* firstColumn,
                       int32_t* endColumn) const;
  double GetMaxHorizontalOffset() const;
  double GetMaxVerticalOffset() const;
  void UpdateCell(int32_t cell);
  void RaiseCellSelection(int32_t cell, bool selected);
  // Around an operation that notifies many cells: whether anything can hear the cell events is asked
  // once, and an event nothing hears is not built (until one is raised: its handlers may add more).
  void BeginNotificationBatch();
  void EndNotificationBatch() { batch_ = false; }
  // A handler on the route of a routed event of the id raised here, or an event trigger of the
  // presenter (the class handlers take no list events).
  bool IsHeard(EventId id) const;
  void OnLineInserted(int32_t line);
  void OnLineRemoved(int32_t line);
  void OnColumnInserted(int32_t column);
  void OnColumnRemoved(int32_t column);
  void Reset(int32_t oldCount);
  // Unbinds every realised cell (the elements stay): the list is going, or its presenter with it.
  void UnbindRealized();
  ElementListNode* FindCellNode(int32_t cell) const;
  ElementListNode* FindNodeOfElement(Element* element) const;
  int32_t FillLineOfElement(Element* element) const;
  Element* PeekFillItem(int32_t line) const;
  int32_t GetLineCount() const;
  int32_t GetColumnCount() const;
  void NotifyFill(int32_t line, int32_t exclusive);
  void NotifyFillDeselected(int32_t line);
  void NotifyAllFillsDeselected();
  int32_t IsFillActive() const { return fillActive_ ? 1 : 0; }
  // The cell rectangle in layout coordinates.
  DRect CellRect(int32_t cell) const;
  // The realised and pooled cell counts.
  int32_t GetRealizedCount() const;
  int32_t GetPooledCount() const { return pool_.Count(); }
  double GetLineExtra(int32_t line) const;

  // ---- Input, scrolling and growth ----
  int32_t EnsureLineVisible(int32_t line, bool animate);
  int32_t EnsureVisibleHorizontally(int32_t index);
  int32_t LineFromPoint(double x, double y) const;
  // The line at y line heights down (content coordinates), with the growth of the lines.
  int32_t LineFromPosition(double y) const;
  void StartScrollAnimation(double distance);
  void StopScrollAnimation();
  // An offset outside the range eases back into it (unclamped on the way); nothing when inside.
  void BounceBack();
  int32_t IsScrollAnimating() const { return scrollActive_ ? 1 : 0; }
  double GetScrollDuration() const { return scrollDuration_; }
  void StartTransformClock();
  void StopTransformClock();
  int32_t IsTransformClockRunning() const { return transformClock_ ? 1 : 0; }
  void SetLineStep(double step) { lineStep_ = step; }
  // One growth tick and one scroll step as the frame clock would run them (with its counter).
  void TransformTick(int64_t counter, int64_t frequency);
  void ScrollAnimationStep(int64_t counter, int64_t frequency);

 private:
  static void OnScrollTick(Object* listener, EventManager* sender, EventArgs* args);
  static void OnTransformTick(Object* listener, EventManager* sender, EventArgs* args);
  void StartScrollMotion(double distance, double duration, bool clamp);
  bool StepTransform(ItemTransformState* state, int64_t counter, int64_t frequency);
  void ResetTransform(ElementListNode* node, int32_t line);
  void AddCellElement(ElementListNode* node);
  void PoolLine(int32_t line);
  void DropFills();
  void DropAllCells(bool pool);
  void RecomputeRealizedBounds();
  // Press point relative to the list, with the vertical offset when asked; the fill item reduction.
  DPOINT PressPoint(EventArgs* args, bool withOffset, bool* outside) const;
  DPOINT PressPoint(const DPOINT& windowPoint, bool withOffset, bool* outside) const;
  void SelectWithFill(int32_t line, int32_t exclusive);
  double ColumnLeft(int32_t column) const;

  ListCtrl* list_ = nullptr;  // not counted
  std::vector<NodeChain> lines_;
  bool hasLineTable_ = false;
  std::vector<ElementListNode*> fills_;
  bool hasFillTable_ = false;
  NodeChain pool_;
  int32_t realizedLo_ = 0, realizedHi_ = 0;  // lines outside [lo, hi) have no cells
  DPOINT pressPosition_{0, 0};
  bool pressInside_ = false;
  double lineStep_ = 1.0;
  bool scrollActive_ = false;
  double scrollAccel_ = 0, scrollVelocity_ = 0, scrollDuration_ = 0;
  int64_t scrollStartCounter_ = 0;
  double scrollStartOffset_ = 0;
  bool scrollClamp_ = false;
  bool fillActive_ = false;
  int32_t anchorLine_ = 0;
  SystemDragDropAndClipBoardSession* dragSession_ = nullptr;  // one reference
  bool deferredClick_ = false;
  bool transformClock_ = false;
  bool batch_ = false;
  bool heardSelected_ = true, heardDeselected_ = true;
};

class ListCtrl : public ListCtrlDataContainer {
 public:
  ListCtrl();
  ~ListCtrl() override;

  static const PropertyTableRow* GetPropertyRows(size_t* count);

  TypeId GetTypeId() const override { return kTypeListCtrl; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ApplyTemplate(Object* templateObject) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnKeyDown(EventArgs* args) override;

  // ---- The data container's notifications ----
  void OnItemSelected(int32_t index) override;
  void OnItemDeselected(int32_t index) override;
  void OnRowInserted(int32_t row) override;
  void OnRowRemoved(int32_t row) override;
  void OnColumnInserted(int32_t column) override;
  void OnColumnRemoved(int32_t column) override;
  void OnItemChanged(int32_t index) override;
  void OnItemsReset(int32_t oldCount) override;
  int32_t EnsureItemVisible(int32_t index) override;
  int32_t EnsureRowVisible(int32_t row) override;
  // A new element for a cell of the column (-1: the item template), with its own name scope.
  virtual Element* CreateItemElement(int32_t cell, int32_t column);

  // ---- Lines and cells ----
  void SelectLine(int32_t line, int32_t exclusive);
  int32_t GetCurrentLine() const { return currentLine_; }
  void SetCurrentLine(int32_t line) { currentLine_ = line; }
  void ClampCurrentLine();
  int32_t GetSelectedLines(int32_t* buffer, int32_t* count) const;
  int32_t GetLineCount() const;
  void GetVisibleRange(int32_t* firstLine, int32_t* endLine, int32_t* firstColumn, int32_t* endColumn) const;
  int32_t LineFromPoint(double x, double y) const;
  Element* GetCellElement(int32_t cell) const;  // reference added
  int32_t CellIndexOfElement(Element* element) const;
  Element* GetFillItem(int32_t line) const;  // reference added
  int32_t FillLineOfElement(Element* element) const;
  ListHeadPanel* GetHeader() const { return header_; }
  LCContentPresenter* GetPresenter() const { return presenter_; }
  Element* GetHeaderElement(int32_t index) const;  // reference added
  int32_t HeaderIndexOfElement(Element* element) const;
  Element* GetHeaderFillItem(int32_t index) const;  // reference added
  int32_t HeaderFillIndexOfElement(Element* element) const;
  void UpdateLine(int32_t line);
  void UpdateColumn(int32_t column);
  int32_t HasPendingSelection() const { return pendingSelect_ ? 1 : 0; }
  // The presenter keeps the cell count in step with the lines and columns it adds and takes away.
  void SetItemCountFromPresenter(int32_t count) { SetItemCount(count); }
  // Applies and clears a selection asked for before the presenter had lines.
  void ApplyPendingSelection();

  // ---- Geometry ----
  void SetLineHeight(double height);
  double GetLineHeight() const { return lineHeight_; }
  void SetColumnWidth(int32_t column, double width);
  double GetColumnWidth(int32_t column) const;
  // The stored width, whatever parts the template has (0 outside the columns).
  double PeekColumnWidth(int32_t column) const;
  double GetTotalColumnWidth() const;
  void ResizeColumn(double delta, int32_t edgeIndex);
  double GetItemWidth() const { return itemWidth_; }
  double GetDefaultColumnWidth() const { return defaultColumnWidth_; }
  double GetHeadHeight() const { return headHeight_; }
  double GetEdgeWidth() const { return edgeWidth_; }
  int32_t GetLastFill() const { return lastFill_ ? 1 : 0; }
  uint32_t GetMinColumnWidth() const { return minColumnWidth_; }
  int32_t IsHeaderVisible() const;
  void InsertColumnWidth(int32_t column);
  void RemoveColumnWidth(int32_t column);

  // ---- Offsets ----
  double GetHorizontalOffset() const { return horizontalOffset_; }
  double GetVerticalOffset() const { return verticalOffset_; }
  double SetHorizontalOffset(double offset, bool clamp);
  double SetVerticalOffset(double offset, bool clamp);
  double ScrollHorizontally(double delta);
  double ScrollVertically(double delta);
  double GetMaxHorizontalOffset() const;
  double GetMaxVerticalOffset() const;
  void ClampHorizontalOffset() { SetHorizontalOffset(horizontalOffset_, true); }
  void ClampVerticalOffset() { SetVerticalOffset(verticalOffset_, true); }
  void UpdateHorizontalBar();
  void UpdateVerticalBar();
  ScrollBar* GetHorizontalBar() const { return hBar_; }
  ScrollBar* GetVerticalBar() const { return vBar_; }

  // ---- Settings ----
  int32_t GetItemTransform() const { return itemTransform_ ? 1 : 0; }
  void SetItemTransform(int32_t on) { itemTransform_ = on != 0; }
  double GetItemTransformMax() const { return itemTransformMax_; }
  void SetItemTransformMax(double v) { itemTransformMax_ = v; }
  double GetItemTransformSpeed() const { return itemTransformSpeed_; }
  void SetItemTransformSpeed(double v) { itemTransformSpeed_ = v; }
  int32_t GetMultiSelect() const { return multiSelect_ ? 1 : 0; }
  void SetMultiSelect(int32_t on) { multiSelect_ = on != 0; }
  const std::string& GetFillItemKey() const { return fillItemKey_; }
  const std::string& GetFillHeadItemKey() const { return fillHeadItemKey_; }
  const std::string& GetHeadItemKey() const { return headItemKey_; }
  const std::string& GetHeadEdgeKey() const { return headEdgeKey_; }
  // A clone of the data template under the key (no name scope of its own), or null.
  Element* CreateFromKey(const std::string& key);
  void RaiseTransformMax(int32_t line);

 private:
  static void OnHorizontalBarScroll(Object* listener, EventManager* sender, EventArgs* args);
  static void OnVerticalBarScroll(Object* listener, EventManager* sender, EventArgs* args);
  Element* FindDescendant(const std::string& name);  // no reference added
  void DropTemplateParts();
  void ApplyColumnWidths();
  void UpdateBar(ScrollBar* bar, double maximum, PropertyId visibleProperty, bool autoHide, double view);

  std::string hBarName_, vBarName_, itemKey_, headItemKey_, headEdgeKey_, presenterName_, headerName_;
  std::string columnWidthText_, fillItemKey_, fillHeadItemKey_;
  ListHeadPanel* header_ = nullptr;  // one reference
  double itemWidth_ = 0, lineHeight_ = 0, defaultColumnWidth_ = 0, headHeight_ = 0, edgeWidth_ = 0;
  bool lastFill_ = false;
  double horizontalOffset_ = 0, verticalOffset_ = 0;
  bool autoHideH_ = true, autoHideV_ = true;
  int32_t currentLine_ = -1;
  std::vector<double> columnWidths_;
  bool hasColumnWidths_ = false;
  LCContentPresenter* presenter_ = nullptr;  // one reference
  std::map<int32_t, std::string> columnKeys_;
  bool itemTransform_ = false;
  double itemTransformMax_ = 1.0, itemTransformSpeed_ = 1.0;
  bool multiSelect_ = true;
  uint32_t minColumnWidth_ = 0;
  bool pendingSelect_ = false;
  int32_t pendingLine_ = 0;
  int32_t pendingExclusive_ = 0;
  ScrollBar* hBar_ = nullptr;  // one reference each
  ScrollBar* vBar_ = nullptr;
};

}  // namespace PubQuillon
