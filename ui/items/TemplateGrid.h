#pragma once
// The templated, virtualised item grid (markup "TemplateGrid") and the presenter inside it
// (markup "TGContentPresenter"). The grid is a DataContainer: the data object gives the item count, the
// container keeps the selection and the customiser fills each item's element, an instance of the data
// template found by "TemplateKey". Items are laid out in lines of equal cells that scroll along one axis
// (rows scrolling down for Vertical, columns scrolling right for Horizontal), optionally paged, with an
// optional line template behind each line and a bound ScrollBar. Only the items in view have elements:
// the presenter works out the visible range from the grid's settings and the scroll offset, recycles
// the elements that left the view (last in, first out) for the items that entered it, and places them.
//
// Coordinates: content coordinates start at line 0; presenter coordinates subtract the scroll offset on
// the scroll axis and add the template margin's left and top; layout coordinates (what item rectangles
// are given in) add the presenter's ActualX and ActualY.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/PropertyRegistry.h"
#include "ui/items/DataContainer.h"
#include "ui/items/TemplateGridEventArgs.h"

namespace PubQuillon {

class MarkupLoader;
class ScrollBar;
class TemplateGrid;

inline constexpr PropertyId kPropIsScrollVisible = 0xD2001;

// The grid's further events (the rest are declared with their argument classes).
inline constexpr EventId kEventTemplateSelectBegin = 0xD0009;
inline constexpr EventId kEventTemplateSelectEnd = 0xD000A;
inline constexpr EventId kEventTemplateLineSelectBegin = 0xD000B;
inline constexpr EventId kEventTemplateLineSelectEnd = 0xD000C;
inline constexpr EventId kEventTemplateBoxSelectBegin = 0xD000D;
inline constexpr EventId kEventTemplateBoxSelectEnd = 0xD000E;
inline constexpr EventId kEventTemplateScrollOffsetChanged = 0xD0015;
inline constexpr EventId kEventTemplateScrollFinished = 0xD0016;

// Option bits (TemplateGrid::SetFlags).
inline constexpr uint32_t kTGMouseWheelZoom = 0x1;
inline constexpr uint32_t kTGMultiSelect = 0x2;
inline constexpr uint32_t kTGMultiSelectGesture = 0x4;
inline constexpr uint32_t kTGZoomGesture = 0x8;
inline constexpr uint32_t kTGFocusedItemScrollToCenter = 0x10;
inline constexpr uint32_t kTGAnimationScrollByScrollbar = 0x20;
inline constexpr uint32_t kTGRoundItemPosition = 0x40;
inline constexpr uint32_t kTGPageMode = 0x80;
inline constexpr uint32_t kTGItemMoveAnimation = 0x100;

// Layout values.
inline constexpr int32_t kTGLayoutFixed = 0;
inline constexpr int32_t kTGLayoutStretch = 1;
inline constexpr int32_t kTGHorizontal = 0;
inline constexpr int32_t kTGVertical = 1;
inline constexpr int32_t kTGAlignHead = 0;
inline constexpr int32_t kTGAlignCenter = 1;
inline constexpr int32_t kTGAlignTail = 2;
inline constexpr int32_t kTGAlignAverage = 3;
inline constexpr int32_t kTGAlignFullAverage = 255;

// Scroll units of the rounding operations.
inline constexpr int32_t kTGUnitLine = 1;
inline constexpr int32_t kTGUnitPage = 2;

// A realised or pooled item (or line template): its element, held with one reference and disposed
// with the node, the item or line index and the next node of its list.
struct TGItemNode {
  TGItemNode(Element* e, int32_t i);
  ~TGItemNode();
  TGItemNode(const TGItemNode&) = delete;
  TGItemNode& operator=(const TGItemNode&) = delete;
  Element* element;
  int32_t index;
  TGItemNode* next = nullptr;
};

// An item's effect or glide: offsets (left, top, right, bottom) as fractions of the item's cell width
// and height by which the cell is widened when arranged (0, 0, 0, 0 is the cell itself), easing from
// the start offsets to the target. Kinds: 0 a gap shift or the glide after a drop, 1 a drop target,
// 2 a mouse-over growth kept while the pointer is on the grown area, 3 a mouse-over growth judged on
// the plain cell (not drawn by arrange), 4 a move after a layout change.
struct TGMoveRecord {
  TGMoveRecord(int32_t index, int32_t kind, const double* offsets, const double* target);
  void Restart();
  // Aims the record at the offsets from where it is now.
  void AimAt(const double* offsets);
  bool IsAtRest() const;
  int32_t index;
  double target[4];
  double start[4];
  double current[4];
  int32_t kind;
  int64_t startCounter;
};

// The geometry before a change of the presenter's size or of the cell size: the presenter's size, the
// cell size, the gaps and the offset.
struct TGLayoutSnapshot {
  double width = 0, height = 0;
  double templateWidth = 0, templateHeight = 0;
  double templateMarginH = 0, templateMarginV = 0;
  double scrollOffset = 0;
};

// A mouse-over effect waiting for its delay.
struct TGDelayedMove {
  void Restart();
  int32_t index = -1;
  double delay = 0;  // seconds
  int64_t startCounter = 0;
  int32_t type = 0;
  double insets[4] = {0, 0, 0, 0};
};

// Effect modes of the presenter.
inline constexpr int32_t kTGEffectNone = 0;
inline constexpr int32_t kTGEffectDropTarget = 1;
inline constexpr int32_t kTGEffectInsertGap = 2;

// The answer of the item drag interface: the grid asks the customiser for it when a move that starts
// on an item leaves the scroll direction; a non-zero drag id with a list starts a drag of the list.
// {DB56FFBA-DA67-4021-83D6-767E0A2392FA}
inline constexpr plat::IID IID_IDCDataItemDragDrop{
    0xDB56FFBA, 0xDA67, 0x4021, {0x83, 0xD6, 0x76, 0x7E, 0x0A, 0x23, 0x92, 0xFA}};

class IDCDataItemDragDrop : public MyApp::IUnknown {
 public:
  // The list holds the dragged items (`*list` receives one reference); 0 means no drag.
  virtual int32_t QueryItemDrag(TemplateGrid* grid, int32_t index, Element* item, DDQulArray** list) = 0;
};

class TGContentPresenter : public Element {
 public:
  TGContentPresenter();
  ~TGContentPresenter() override;

  TypeId GetTypeId() const override { return kTypeTGContentPresenter; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  void OnPropertyChanged(PropertyId id) override;
  DPOINT MeasureOverride(const DPOINT& available) override { return available; }
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override { hasArranged_ = true; }
  bool HasArranged() const { return hasArranged_; }

  TemplateGrid* GetGrid() const { return grid_; }
  void SetGrid(TemplateGrid* grid) { grid_ = grid; }

  // ---- Geometry (read from the grid's settings on every call) ----
  double GetContentWidth() const;
  double GetContentHeight() const;
  double GetContentX() const;
  double GetContentY() const;
  int32_t GetItemsPerLine() const;
  void GetCrossLayout(double* offset, double* gap, double* size) const;
  int32_t GetPageColumns() const;
  int32_t GetPageRows() const;
  void GetPageColumnLayout(double* offset, double* gap, double* size) const;
  void GetPageRowLayout(double* offset, double* gap, double* size) const;
  int32_t GetItemsPerPage() const;
  int32_t GetPageCount() const;
  // The cell of an item in layout coordinates; 0 without a grid.
  int32_t GetItemRect(int32_t index, DRect* out) const;
  int32_t GetRowCount() const;
  int32_t GetColumnCount() const;
  double GetScrollExtent() const;
  void GetVisibleRange(int32_t* first, int32_t* last) const;
  void GetVisibleLineRange(int32_t* first, int32_t* last) const;
  int32_t IsInLastLine(int32_t index) const;
  int32_t GetLineAt(const DPOINT& contentPoint) const;
  int32_t GetVisibleItemAt(const DPOINT& layoutPoint) const;
  int32_t GetItemIndexAt(const DPOINT& contentPoint, double* offset) const;
  // Where a drop at the point inserts, and the item range of the line it falls in.
  int32_t GetInsertionIndexAt(const DPOINT& contentPoint, int32_t* lineFirst, int32_t* lineLast) const;
  // The cell columns and rows a rectangle of content coordinates touches (itemsPerLine is not written
  // in page mode).
  void GetCellRangeOfRect(const DRect& rect, CellRect* range, int32_t* itemsPerLine, int32_t* rowMajor) const;
  double GetOverscrollLimit() const;
  DPOINT ContentToLocal(const DPOINT& p) const;
  DPOINT LocalToContent(const DPOINT& p) const;

  // ---- Realisation ----
  TGItemNode* FindItemNode(int32_t index) const;
  TGItemNode* FindLineNode(int32_t line) const;
  TGItemNode* FindItemNodeOfElement(Element* element) const;
  Element* GetItemElement(int32_t index) const;  // no reference added
  void UpdateRealization();
  void ArrangeContent();
  // The realised and pooled element counts (what the recycling keeps).
  int32_t GetRealizedCount() const;
  int32_t GetPooledCount() const;
  int32_t GetRealizedLineCount() const;

  // ---- Data changes forwarded by the grid ----
  void OnItemInserted(int32_t index);
  void OnItemRemoved(int32_t index);
  void OnItemsReset();
  void OnItemChanged(int32_t index);
  void RefreshLine(int32_t line);
  void PermitWheelZoom() { wheelZoomPermit_ = true; }
  bool IsWheelZoomPermitted() const { return wheelZoomPermit_; }

  // ---- Scrolling and animation ----
  void ScrollPinnedItemToTop();
  int32_t BringItemIntoView(int32_t index, bool animate);
  int32_t CenterItemInView(int32_t index, bool animate);
  void StartScrollAnimation(double distance);
  void StartScrollAnimationTimer(bool clamp);
  void StopScrollAnimation();
  void SettleScrollAnimation(bool catchUp);
  bool IsScrollAnimating() const { return scrollAnimating_; }
  double GetScrollDuration() const { return scrollDuration_; }
  int32_t CaptureScrollAnchor(const DPOINT* point = nullptr);
  void RestoreScrollAnchor(const DPOINT* point, bool relayout);
  void ReleaseScrollAnchor() { anchorValid_ = false; }
  // Whether pointer input or an edge auto-scroll holds the offset unrounded (the input handling's).
  virtual bool IsPointerBusy() const { return pointerState_ == 1 || autoScrollMode_ != 0; }

  // ---- Input ----
  // Navigation keys move the focused item; Space toggles it, Ctrl+A selects all. Always handled.
  void OnKeyDown(EventArgs* args) override;
  // The step multiplier of a held navigation key (1 to 2).
  double GetKeyRepeatFactor() const { return keyRepeatFactor_; }
  // A notch scrolls one step with acceleration, or zooms the cells (Ctrl, or a selection).
  void OnMouseWheel(EventArgs* args) override;
  // Two-finger zoom, from the system's gesture and from the framework's: the cells scale with the
  // fingers' distance (or the gesture's scale) and the item under the fingers stays there.
  void OnSysBeginGesture(EventArgs* args) override;
  void OnSysEndGesture(EventArgs* args) override;
  void OnSysZoomGesture(EventArgs* args) override;
  void OnBeginGesture(EventArgs* args) override;
  void OnQuerySysGestureStatus(EventArgs* args) override;
  void OnEndGesture(EventArgs* args) override;
  void OnZoomGesture(EventArgs* args) override;
  // How far one zoom step may scale the cells from their size when it began.
  double GetMaxZoom() const;
  double GetMinZoom() const;
  double GetScrollVelocity() const { return scrollVelocity_; }
  // A click selects as the select mode, multi-select and Shift or Ctrl say, moves the focus and raises
  // TemplateClicked; a click on empty space clears a "ToggleOff" grid. A move of more than 15 units
  // before the release is no click: along the scroll axis (outside the drag sector) the content follows
  // the pointer, stretching past either end, and the release flicks, springs back or settles.
  void OnTouchDown(EventArgs* args) override;
  void OnTouchMove(EventArgs* args) override;
  void OnTouchUp(EventArgs* args) override;
  void OnRButtonUp(EventArgs* args) override;
  void OnDoubleClicked(EventArgs* args) override;
  // Two fingers on two items select the items between them ("ToggleOff") or toggle them ("ToggleOn").
  void OnMultiSelectGesture(EventArgs* args) override;
  // The presenter takes the pointer: double clicks, and the multi-select and zoom gestures as set.
  void OnQueryTouchStatus(EventArgs* args) override;
  // The endings of a motion: rounding onto lines (kind 1) or pages (2), stopping at the overscroll
  // limit, easing to the nearest boundary, returning into range (1 when an animation started).
  void AlignScrollEnd(int32_t kind, const double* distance = nullptr);
  void LimitScrollToOverscroll();
  int32_t SnapScroll(int32_t kind);
  int32_t BounceBack();

  // ---- Item effects ----
  // The pointer hovering over an item asks the application (TemplateQueryMouseOver) whether the item
  // grows, by how much and after what delay; leaving the grid ends every effect. None marks the event.
  void OnMouseEnter(EventArgs* args) override;
  void OnMouseLeave(EventArgs* args) override;
  void OnPointerHover(EventArgs* args) override;
  void SetMouseOverItem(int32_t index, int32_t type, const double* insets, double delay);
  void ScheduleDelayedMove(int32_t index, int32_t type, const double* insets, double delay);
  void ApplyDelayedMove(int32_t index, int32_t type, const double* insets);
  // A drag over the grid: the item under it grows (a drop onto it) or the neighbours of the insertion
  // point move apart (an insert gap), as the application's TemplateQueryDrop answers say.
  void SetDropTargetItem(int32_t index);
  void OpenInsertGap(int32_t index, int32_t first, int32_t last);
  void GetGapShift(bool before, double* out) const;
  void GetDropTargetInsets(double* out) const;
  void UpdateDropFeedback(EventArgs* dragArgs);
  // After a drop the application changed its data: the items glide from their old places (type 1: the
  // selected items moved to index; type 2: count new items inserted there).
  void AnimateItemMove(int32_t index, int32_t count, int32_t type);
  // Keeps where each realised item is drawn, taken before the application changes its data on a drop,
  // so that the glide starts there even when the change shifts the realised items.
  void CaptureOldItemRects();
  void ClearEffects();
  // Keeps the geometry before a change of size, so that with ItemMoveAnimation the items glide from
  // their old cells to their new ones at the next realisation.
  void TakeLayoutSnapshot();
  bool HasLayoutSnapshot() const { return layoutSnapshot_ != nullptr; }
  // The presenter's size for the layout: the snapshot's while the old geometry is in place.
  double ViewWidth() const { return oldView_ ? oldView_->width : GetActualWidth(); }
  double ViewHeight() const { return oldView_ ? oldView_->height : GetActualHeight(); }
  void StartMoveAnimation();
  void StopMoveAnimation();
  bool IsMoveAnimating() const { return moveAnimating_; }
  // The first record of an item, or null.
  const TGMoveRecord* FindMoveRecord(int32_t index) const;
  int32_t GetMoveRecordCount() const { return static_cast<int32_t>(moveRecords_.size()); }
  bool HasDelayedMove() const { return delayedMove_ != nullptr; }
  int32_t GetEffectTarget() const { return effectTarget_; }
  int32_t GetEffectMode() const { return effectMode_; }
  int32_t GetGapFirst() const { return gapFirst_; }
  int32_t GetGapLast() const { return gapLast_; }
  int32_t IsSystemDragActive() const { return systemDragActive_; }
  void SetSystemDragActive(int32_t on) { systemDragActive_ = on; }
  // Copies the effect taken by a system drop, kept after every system drag event.
  void SaveEffectState() {
    savedEffectTarget_ = effectTarget_;
    savedEffectMode_ = effectMode_;
  }
  int32_t GetSavedEffectTarget() const { return savedEffectTarget_; }
  int32_t GetSavedEffectMode() const { return savedEffectMode_; }
  void ForgetSavedEffect() {
    savedEffectTarget_ = -1;
    savedEffectMode_ = 0;
  }
  // The edge auto-scroll of a drag over the grid: the position test, and the arguments kept so that the
  // drop feedback can be refreshed when the scroll reaches an end.
  void DragEdgeScroll(EventArgs* dragArgs, const DPOINT& position);
  void SaveDragArgs(EventArgs* args) { savedDragArgs_ = Ref<EventArgs>(args); }
  // The end of a drag over the grid: the edge scroll stops and the offset snaps as the grid rounds.
  void EndDragScroll();
  // A drag left the grid: the effects end too.
  void LeaveDragOver();
  bool IsAutoScrolling() const { return autoScrollMode_ != 0; }
  // Raises TemplateQueryDrop on the grid; true when a handler took it.
  bool QueryDrop(int32_t kind, int32_t index, EventArgs* dragArgs);

 private:
  TGMoveRecord* FindRecord(int32_t index);
  // An item inserted (by 1) or removed (by -1) at the index: the effects stay with their items.
  void ShiftEffects(int32_t index, int32_t by);
  void RemoveRecordsOf(int32_t index);
  static void OnMoveAnimationTick(Object* listener, EventManager* sender, EventArgs* args);
  void MoveAnimationTick(int64_t counter, int64_t frequency);
  void StartDelayTimer();
  void StopDelayTimer();
  static void OnDelayTick(Object* listener, EventManager* sender, EventArgs* args);
  // Asks TemplateQueryMouseOver for the item; 1 when it answered with an effect (then applied).
  bool QueryMouseOver(TouchEventArgs* hover, int32_t index);
  // The rectangle of an item drawn with its record's offsets.
  void WidenByRecord(int32_t index, DRect* r, bool arranged) const;
  // The moves after a layout change for the new visible range; frees the snapshot.
  void PrepareLayoutMoves(int32_t first, int32_t last);
  // Where the items of the range are drawn under the geometry now in place.
  void CaptureOldItemRects(int32_t first, int32_t last);
  // Every item of oldItemRects_ glides from its old place to its cell.
  void StartItemMoves();

  std::vector<TGMoveRecord> moveRecords_;
  std::vector<std::pair<int32_t, DRect>> oldItemRects_;
  bool moveAnimating_ = false;
  std::unique_ptr<TGDelayedMove> delayedMove_;
  std::unique_ptr<TGLayoutSnapshot> layoutSnapshot_;
  const TGLayoutSnapshot* oldView_ = nullptr;  // set while the old geometry is in place
  bool delayTimerOn_ = false;
  int32_t effectTarget_ = -1, gapFirst_ = -1, gapLast_ = -1, effectMode_ = kTGEffectNone;
  int32_t savedEffectTarget_ = -1, savedEffectMode_ = 0;
  int32_t systemDragActive_ = 0;
  Ref<EventArgs> savedDragArgs_;

 private:
  static void OnScrollAnimationTick(Object* listener, EventManager* sender, EventArgs* args);
  void ScrollAnimationTick(int64_t counter, int64_t frequency);
  void RealizeItems(int32_t first, int32_t last);
  void RealizeLines(int32_t first, int32_t last);
  void RealizeNodes(bool line, int32_t first, int32_t last);
  // Takes a node for an item (or line) from the pass's freed list, then the pool, else makes one.
  TGItemNode* AcquireNode(bool line, int32_t index, TGItemNode* next, TGItemNode** freed);
  void BindNode(bool line, TGItemNode* node);
  void UnbindNode(bool line, TGItemNode* node);
  void RecycleLines();
  void ArrangeItems();
  void ArrangeLines();
  void SendLinesToBack();
  void RelayoutSelf();
  // The page size along the scroll axis.
  double GetPageLength() const;
  void AxisLayout(double avail, double size, double gap, int32_t n, bool stretch, double* offset,
                  double* outGap, double* outSize) const;

  TemplateGrid* grid_ = nullptr;  // not counted
  TGItemNode* realizedItems_ = nullptr;
  TGItemNode* realizedLines_ = nullptr;
  TGItemNode* itemPool_ = nullptr;  // pools are stacks: the head is the last freed
  TGItemNode* linePool_ = nullptr;
  int32_t lastRowCount_ = 0, lastColCount_ = 0;
  double previousWidth_ = 0, previousHeight_ = 0;
  bool hasArranged_ = false;
  bool wheelZoomPermit_ = false;

  bool scrollAnimating_ = false;
  bool scrollClamp_ = false;
  double scrollStartOffset_ = 0;
  int64_t scrollStartCounter_ = 0;
  double scrollDuration_ = 0;
  double scrollVelocity_ = 0;
  double scrollAccel_ = 0;
  int32_t anchorItem_ = -1;
  double anchorOffset_ = 0;
  bool anchorValid_ = false;

  static int64_t Now();  // the performance counter
  // A motion over the distance that stops there with zero speed, started with one tick now.
  int32_t StartSettleMotion(double distance, double duration);
  void ZoomByWheel(const DPOINT& point, bool grow);
  // Scales the cells by f of their size when the zoom began, within the zoom limits.
  void ApplyZoom(double f);
  // The realised item the input was raised on, else the one at the event position; -1 for none.
  int32_t ItemUnderPointer(EventArgs* args) const;
  void ApplyClick(int32_t index, bool ctrl, bool shift);
  // A move that left the scroll direction on an item: the item is selected, and when the customiser
  // answers the item drag interface a drag session of its list starts.
  void StartItemDrag(TouchEventArgs* touch);
  // A quick throw of a drag raises TemplateFlickDropped with the selected items and its angle.
  void FlickDrop(TouchEventArgs* touch);

  double keyRepeatFactor_ = 1.0;
  uint32_t lastWheelTime_ = 0;
  int32_t lastWheelDirection_ = 0;  // 1 when the latest scrolling notch was away from the user
  double zoomBaseWidth_ = 0, zoomBaseHeight_ = 0;
  double gestureStartDistance_ = 0;  // of the system zoom's first step, 0 before it
  // Follows a scrolling pointer; the release that ends it.
  void FollowPointer();
  void ReleaseScrolling();
  // Box selection: the "SelectBox" part when its parent is a Canvas, the box's start, its update
  // (placing it and selecting the cells it touches) and its end; the edge auto-scroll while it is drawn.
  Element* FindBoxOnCanvas() const;
  void StartBox(bool ctrl, bool shift);
  void UpdateSelectBox();
  void EndBox();
  void StartAutoScroll(int32_t mode);
  void StopAutoScroll();
  static void OnAutoScrollTick(Object* listener, EventManager* sender, EventArgs* args);

  // 0 a press that may still be a click, 1 scrolling, 2 dragging items, 3 starting the drag, 4 box
  // selection, -1 no click
  int32_t pointerState_ = 0;
  DPOINT boxOrigin_{0, 0};  // content coordinates
  int32_t autoScrollMode_ = 0, autoScrollDirection_ = 0;
  int32_t pressedItem_ = -1;
  DPOINT pressPoint_{0, 0}, currentPoint_{0, 0}, previousPoint_{0, 0};
  int64_t pressCounter_ = 0, previousMoveCounter_ = 0, lastMoveCounter_ = 0;
  double pressOffset_ = 0;
};

// A strip beside the grid's item area (markup "TGLineSelectBar"): a press on it and a sweep along it
// toggle whole lines of items, each line the pointer enters as a whole; a sweep that turns back toggles
// the line it leaves once more. Held near either end of the bar the grid scrolls by itself so that the
// sweep can go on. The grid finds the bar by its "LineSelectBar" name and stores itself in it.
class TGLineSelectBar : public Element {
 public:
  TGLineSelectBar() = default;
  TypeId GetTypeId() const override { return kTypeTGLineSelectBar; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  void OnTouchDown(EventArgs* args) override;
  void OnTouchMove(EventArgs* args) override;
  void OnTouchUp(EventArgs* args) override;
  void OnQueryTouchStatus(EventArgs* args) override;

  TemplateGrid* GetGrid() const { return grid_; }
  void SetGrid(TemplateGrid* grid) { grid_ = grid; }
  int32_t GetCurrentLine() const { return currentLine_; }
  int32_t IsAutoScrollArmed() const { return autoScrollArmed_; }

 private:
  void UpdateLine();
  void ToggleLine(int32_t line);
  int32_t LineAt(const DPOINT& barPoint) const;
  // The sweep needs a grid with a presenter; toggling lines needs multi-select too.
  bool CanSweep() const;
  void StartAutoScroll();
  void StopAutoScroll();
  static void OnAutoScrollTick(Object* listener, EventManager* sender, EventArgs* args);

  TemplateGrid* grid_ = nullptr;  // not counted
  int32_t currentLine_ = -1;
  int32_t sweepDirection_ = 0;
  int32_t autoScrollArmed_ = 0;
  int32_t barAutoScrollDirection_ = 0;
  DPOINT lastPosition_{0, 0};
};

class TemplateGrid : public DataContainer {
 public:
  TemplateGrid();
  ~TemplateGrid() override;

  static const PropertyTableRow* GetPropertyRows(size_t* count);

  TypeId GetTypeId() const override { return kTypeTemplateGrid; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  EventId GetEventIdByName(const char* name) override;
  int32_t ApplyTemplate(Object* templateObject) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnKeyDown(EventArgs* args) override;
  // Drags over the grid, from inside the application and from the desktop: the drop feedback, the
  // edge auto-scroll, the drop's TemplateDrop and the glide of the dropped items.
  void OnDragDrop(EventArgs* args) override;
  void OnSystemDragDropIn(EventArgs* args) override;
  void OnEventHandled(EventArgs* args) override { Element::OnEventHandled(args); }

  // DataContainer's hooks.
  void OnSelectionChangeBegin(int32_t selecting) override;
  void OnSelectionChangeEnd(int32_t selecting) override;
  void OnItemSelected(int32_t index) override;
  void OnItemDeselected(int32_t index) override;
  void OnItemInserted(int32_t index) override;
  void OnItemRemoved(int32_t index) override;
  void OnItemsReset() override;
  void OnItemChanged(int32_t index) override;
  void OnLineSelectionBegin(int32_t selecting) override;
  void OnLineSelectionEnd(int32_t selecting) override;

  TGContentPresenter* GetPresenter() const { return presenter_; }

  // ---- Settings ----
  const std::string& GetTemplateKey() const { return templateKey_; }
  void SetTemplateKey(const char* key) { templateKey_ = key ? key : ""; }
  const std::string& GetLineTemplateKey() const { return lineTemplateKey_; }
  void SetLineTemplateKey(const char* key) { lineTemplateKey_ = key ? key : ""; }
  const std::string& GetScrollBarName() const { return scrollBarName_; }
  void SetScrollBarName(const char* name);
  const std::string& GetSelectBoxName() const { return selectBoxName_; }
  int32_t GetLayoutKind() const { return layoutKind_; }
  void SetLayoutKind(int32_t kind);
  int32_t GetDirection() const { return direction_; }
  void SetDirection(int32_t d);
  int32_t GetPageModeDirection() const { return pageModeDirection_; }
  void SetPageModeDirection(int32_t d);
  double GetTemplateWidth() const { return templateWidth_; }
  double GetTemplateHeight() const { return templateHeight_; }
  void SetTemplateWidth(double w) { ChangeTemplateWidth(w, true); }
  void SetTemplateHeight(double h) { ChangeTemplateHeight(h, true); }
  void ChangeTemplateWidth(double w, bool keepAnchor);
  void ChangeTemplateHeight(double h, bool keepAnchor);
  double GetTemplateMaxWidth() const { return templateMaxWidth_; }
  double GetTemplateMaxHeight() const { return templateMaxHeight_; }
  double GetTemplateMinWidth() const { return templateMinWidth_; }
  double GetTemplateMinHeight() const { return templateMinHeight_; }
  void SetTemplateMaxWidth(double v) { templateMaxWidth_ = v; }
  void SetTemplateMaxHeight(double v) { templateMaxHeight_ = v; }
  void SetTemplateMinWidth(double v) { templateMinWidth_ = v; }
  void SetTemplateMinHeight(double v) { templateMinHeight_ = v; }
  double GetTemplateMarginH() const { return templateMarginH_; }
  double GetTemplateMarginV() const { return templateMarginV_; }
  void SetTemplateMarginH(double v);
  void SetTemplateMarginV(double v);
  void GetTemplateMargin(DRect* out) const { *out = templateMargin_; }
  const DRect& TemplateMargin() const { return templateMargin_; }
  void SetTemplateMargin(const DRect& margin);
  const DRect& LineTemplateMargin() const { return lineTemplateMargin_; }
  void SetLineTemplateMargin(const DRect& margin);
  int32_t GetLineLayoutKind() const { return lineLayoutKind_; }
  void SetLineLayoutKind(int32_t kind);
  int32_t GetLayoutAlign() const { return layoutAlign_; }
  void SetLayoutAlign(int32_t align);
  uint32_t GetFlags() const { return options_; }
  void SetFlags(uint32_t bits) { options_ = bits; }
  bool HasOption(uint32_t bit) const { return (options_ & bit) != 0; }
  bool IsPageMode() const { return HasOption(kTGPageMode); }
  bool IsVertical() const { return direction_ != kTGHorizontal; }
  int32_t GetAutoHideScroll() const { return autoHideScroll_ ? 1 : 0; }
  void SetAutoHideScroll(int32_t on) { autoHideScroll_ = on != 0; }
  int32_t GetSelectMode() const { return selectMode_; }
  void SetSelectMode(int32_t mode);
  int32_t GetMouseWheelMode() const { return mouseWheelMode_; }
  void SetMouseWheelMode(int32_t mode) { mouseWheelMode_ = mode; }
  int32_t GetTouchScroll() const { return touchScroll_; }
  void SetTouchScroll(int32_t mode) { touchScroll_ = mode; }
  double GetDragAngle() const { return dragAngle_; }
  void SetDragAngle(double a);
  double GetFlickVelocityRatio() const { return flickVelocityRatio_; }
  void SetFlickVelocityRatio(double r);
  void SetFlickDecelerationRatio(double r) { flickDecelerationRatio_ = r; }
  void SetFlickMaxSpeedRatio(double r) { flickMaxSpeedRatio_ = r; }
  void SetScrollStepRatio(double r) { scrollStepRatio_ = r; }
  double GetWheelScrollDuration() const { return wheelScrollDuration_; }
  void SetWheelScrollDuration(double s) { wheelScrollDuration_ = s; }
  double GetWheelSpeedRatio() const { return wheelSpeedRatio_; }
  void SetWheelSpeedRatio(double r) { wheelSpeedRatio_ = r; }
  double GetFlickMaxSpeed() const;
  double GetFlickDeceleration() const { return -2000 * flickDecelerationRatio_; }
  double GetScrollStep() const;
  double GetOverscrollRatio() const { return overscrollRatio_; }
  double GetOverscrollMin() const { return overscrollMin_; }
  double GetOverscrollMax() const { return overscrollMax_; }
  void SetOverscrollRatio(double v) { overscrollRatio_ = v; }
  void SetOverscrollMin(double v) { overscrollMin_ = v; }
  void SetOverscrollMax(double v) { overscrollMax_ = v; }
  // How far an item under a drag grows on each side (fractions; null: 0.2 each), and how far the
  // neighbours of an insertion point move apart (a fraction of the item size; null: 10 to 40 units).
  void SetDropTargetInsets(const double* insets);
  const std::optional<std::array<double, 4>>& GetDropTargetInsets() const { return dropTargetInsets_; }
  void SetInsertGapRatio(const double* ratio);
  const std::optional<double>& GetInsertGapRatio() const { return insertGapRatio_; }
  void SetLineCustomizer(MyApp::IUnknown* customizer);
  void UpdateLine(Element* element, int32_t line);
  void BindLine(Element* element, int32_t line);
  void UnbindLine(Element* element, int32_t line);
  void RefreshLine(int32_t line);

  // ---- Geometry forwarded to the presenter ----
  int32_t GetRowCount() const { return presenter_ ? presenter_->GetRowCount() : 0; }
  int32_t GetColumnCount() const { return presenter_ ? presenter_->GetColumnCount() : 0; }
  void GetVisibleRange(int32_t* first, int32_t* last) const;
  int32_t GetPageCount() const { return presenter_ ? presenter_->GetPageCount() : 0; }
  int32_t GetFirstVisiblePage() const;
  double GetPageWidth() const;
  double GetPageHeight() const;
  int32_t GetItemRect(int32_t index, DRect* out) const {
    return presenter_ ? presenter_->GetItemRect(index, out) : 0;
  }
  Element* GetItemPresenter(int32_t index) const;  // reference added
  int32_t GetItemIndexOfElement(Element* element) const;
  int32_t IsLineSelected(int32_t perLine, int32_t line) const;
  // Box selection over page cells (columns and rows of the pages laid side by side or one under the
  // other): the items inside are selected, those outside deselected when asked; from the snapshot,
  // outside items return to it and with toggle the inside ones are inverted against it.
  void BoxSelectPaged(const CellRect& rect, int32_t clearOutside);
  void BoxSelectPagedFromSnapshot(const CellRect& rect, int32_t toggle);

  // ---- Focus ----
  void SetFocusedItem(int32_t index);
  void SetFocusedItemNoScroll(int32_t index);
  int32_t GetFocusedItem() const { return focusedItem_; }
  int32_t IsFocusedItem(int32_t index) const { return index == focusedItem_ ? 1 : 0; }
  int32_t GetSelectionAnchor() const { return selectionAnchor_; }
  void SetSelectionAnchor(int32_t index) { selectionAnchor_ = index; }
  void ClampFocusAndAnchor();

  // ---- Scrolling ----
  double GetScrollOffset() const { return scrollOffset_; }
  double GetScrollExtent() const { return presenter_ ? presenter_->GetScrollExtent() : 0; }
  double SetScrollOffset(double offset, bool clamp, bool relayout);
  int32_t ApplyScrollOffset(double offset, bool relayout);
  double OffsetScroll(double delta, bool clamp, bool relayout);
  double ScrollTo(double offset) { return SetScrollOffset(offset, true, true); }
  double ScrollByDelta(double delta) { return OffsetScroll(delta, true, true); }
  void ReapplyScrollOffset();
  int32_t GetScrollRounding() const;
  double RoundScrollOffset(double offset, int32_t unit, int32_t mode) const;
  double GetScrollUnit(int32_t unit) const;
  double PixelsToUnits(double value, int32_t unit) const;
  double UnitsToPixels(double value, int32_t unit) const { return value * GetScrollUnit(unit); }
  ScrollBar* FindScrollBar();  // no reference added
  void UpdateScrollBarRange();
  void UpdateScrollBarViewport();
  void ApplyPinnedItem();
  void PinItemToTop(int32_t index);
  void UnpinItem() { PinItemToTop(-1); }
  int32_t GetPinnedItem() const { return pinnedItem_; }
  int32_t ScrollToItem(int32_t i) { return presenter_ ? presenter_->BringItemIntoView(i, false) : 0; }
  int32_t ScrollToItemAnimated(int32_t i) { return presenter_ ? presenter_->BringItemIntoView(i, true) : 0; }
  int32_t ScrollToItemCentered(int32_t i) { return presenter_ ? presenter_->CenterItemInView(i, false) : 0; }
  int32_t ScrollToItemCenteredAnimated(int32_t i) {
    return presenter_ ? presenter_->CenterItemInView(i, true) : 0;
  }
  void AnimateScrollBy(double delta);
  void AnimateScrollTo(double offset) { AnimateScrollBy(offset - scrollOffset_); }
  int32_t CaptureScrollAnchor() { return presenter_ ? presenter_->CaptureScrollAnchor() : 0; }
  void ReleaseScrollAnchor() {
    if (presenter_) presenter_->ReleaseScrollAnchor();
  }
  bool GetSyncScrollBar() const { return syncScrollBar_; }
  void SetSyncScrollBar(bool on) { syncScrollBar_ = on; }
  int32_t GetIsScrollVisible() const { return GetBoolProperty(kPropIsScrollVisible, 1); }
  int32_t SetIsScrollVisible(int32_t on) { return SetBoolProperty(kPropIsScrollVisible, on ? 1 : 0); }
  Element* FindSelectBox();              // no reference added
  TGLineSelectBar* FindLineSelectBar();  // no reference added; null unless the named part is a bar

  // ---- Item elements ----
  Element* CreateItemElement() { return CreateFromTemplate(templateKey_); }  // one reference
  Element* CreateLineElement() { return CreateFromTemplate(lineTemplateKey_); }

  void RaiseSelectBracket(bool begin);
  void RaiseLineSelectBracket(bool begin);
  void RaiseBoxSelectBracket(bool begin);
  void RelayoutPresenter();
  // The cell size, the gaps and the offset, read and put in place directly (no notifications); the
  // presenter's size is not the grid's and is left alone.
  void ReadLayoutGeometry(TGLayoutSnapshot* out) const;
  void PutLayoutGeometry(const TGLayoutSnapshot& geometry);

 private:
  static void OnScrollBarScroll(Object* listener, EventManager* sender, EventArgs* args);
  void HandleScrollBarScroll(EventArgs* args);
  Element* CreateFromTemplate(const std::string& key);
  void RaiseItemEvent(EventId id, int32_t index);
  void RaisePlain(EventId id);
  void AfterMarginChange(bool changed, bool captured);
  // A cell-size change: `which` 1 the width, 2 the height.
  void ChangeTemplateSize(int32_t which, double value, bool keepAnchor);
  void RelayoutGrid();
  bool IsInPageBox(int32_t index, const CellRect& rect) const;
  // The drop of a drag with the effect showing: TemplateDrop, then the glide or the end of the effects.
  void DropOnEffect(int32_t mode, int32_t target, bool elsewhere, int32_t count, EventArgs* dragArgs,
                    bool readKindBack);

  std::string templateKey_, lineTemplateKey_, scrollBarName_, selectBoxName_, lineSelectBarName_;
  int32_t layoutKind_ = kTGLayoutFixed;
  int32_t direction_ = kTGVertical;
  int32_t pageModeDirection_ = kTGHorizontal;
  double templateWidth_ = 0, templateHeight_ = 0;
  double templateMarginH_ = 0, templateMarginV_ = 0;
  double templateMaxWidth_ = 2147483647, templateMaxHeight_ = 2147483647;
  double templateMinWidth_ = 1, templateMinHeight_ = 1;
  DRect templateMargin_{0, 0, 0, 0};
  DRect lineTemplateMargin_{0, 0, 0, 0};
  int32_t lineLayoutKind_ = 0;
  int32_t layoutAlign_ = kTGAlignHead;
  uint32_t options_ = 0;
  bool autoHideScroll_ = true;
  int32_t selectMode_ = 0;
  int32_t mouseWheelMode_ = 0;
  int32_t touchScroll_ = 0;
  double dragAngle_ = 65;
  double scrollOffset_ = 0;
  int32_t pinnedItem_ = -1;
  int32_t focusedItem_ = -1;
  int32_t selectionAnchor_ = -1;
  double flickVelocityRatio_ = 1, flickDecelerationRatio_ = 1, flickMaxSpeedRatio_ = 1;
  double scrollStepRatio_ = 1, wheelScrollDuration_ = 0.6, wheelSpeedRatio_ = 1;
  double overscrollRatio_ = 1, overscrollMin_ = 0, overscrollMax_ = 180;
  bool syncScrollBar_ = true;
  std::optional<std::array<double, 4>> dropTargetInsets_;
  std::optional<double> insertGapRatio_;
  TGContentPresenter* presenter_ = nullptr;    // one reference
  MyApp::IUnknown* lineCustomizer_ = nullptr;  // one reference
};

}  // namespace PubQuillon
