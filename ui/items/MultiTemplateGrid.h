/*
 * Lays out, recycles and animates a scrolling grid of grouped cells, split between a control that
 * holds data, settings and scroll offset and a presenter that does the geometry, element handling
 * and motion. When groups or items change, the data store calls the grid's notification overrides,
 * and the presenter's matching methods bring its linked lists of realised nodes and its scroll
 * anchor into line. Input goes through the presenter, which turns it into scrolling, selection,
 * zooming or dragging, partly through clocks that each have a running flag. The two objects point
 * at each other: the grid owns one reference to the presenter, and the presenter's pointer back is
 * uncounted.
 */
#pragma once
// The grouped, virtualised thumbnail grid (markup "MultiTemplateGrid") and its content presenter
// (markup "MTGContentPresenter"). The grid scrolls a list of groups along one axis; each group shows an
// optional title bar, an optional group element behind it and its items in lines of equal cells. The
// data store below it knows the groups only by their counts; the customiser fills the elements that the
// presenter builds from the grid's templates for what is in view, recycling them as the view moves.
//
// Coordinates: content coordinates run along the whole content (groupStart(0) = 0 on the scroll axis);
// the presenter's slot rectangles are given in its parent's coordinates (they include its ActualX and
// ActualY, the leading ContentMargin and minus the scroll offset on the scroll axis).

#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/PropertyRegistry.h"
#include "ui/items/MTGEventArgs.h"
#include "ui/items/MultiTemplateGridData.h"
#include "ui/window/CallbackList.h"

namespace PubQuillon {

class MarkupLoader;
// Declared ahead because the presenter holds a pointer to the grid. The presenter is defined first
// since inline methods of the grid call into it and need its full type; inline methods of the
// presenter can therefore store the grid pointer but not call through it.
class MultiTemplateGrid;
class ScrollBar;

// ---- The grid's properties (class code 0x77) ----
inline constexpr PropertyId kPropMTGItemWidth = 0x770001;
// The class code sits above the low 16 bits and a running number within them: 0x770002 is class
// 0x77, number 2. The accessors pass nothing but the id to find a value, so two properties sharing
// one would overwrite each other.
inline constexpr PropertyId kPropMTGItemHeight = 0x770002;
inline constexpr PropertyId kPropMTGItemHSpace = 0x770003;
inline constexpr PropertyId kPropMTGItemVSpace = 0x770004;
inline constexpr PropertyId kPropMTGTitleBarSize = 0x770005;
inline constexpr PropertyId kPropMTGContentMargin = 0x770006;
inline constexpr PropertyId kPropMTGItemHeadSpace = 0x770007;
inline constexpr PropertyId kPropMTGItemTailSpace = 0x770008;
inline constexpr PropertyId kPropMTGDirection = 0x770009;
inline constexpr PropertyId kPropMTGItemLayout = 0x77000a;
inline constexpr PropertyId kPropMTGItemTemplate = 0x77000b;
inline constexpr PropertyId kPropMTGTitleTemplate = 0x77000c;
inline constexpr PropertyId kPropMTGItemLayoutAlign = 0x77000d;
inline constexpr PropertyId kPropMTGScrollBar = 0x77000e;
inline constexpr PropertyId kPropMTGIsScrollVisible = 0x77000f;
inline constexpr PropertyId kPropMTGAutoHideScroll = 0x770010;
inline constexpr PropertyId kPropMTGMouseWheelMode = 0x770011;
inline constexpr PropertyId kPropMTGMultiSelect = 0x770012;
inline constexpr PropertyId kPropMTGMultiSelectGesture = 0x770013;
inline constexpr PropertyId kPropMTGZoomGesture = 0x770014;
inline constexpr PropertyId kPropMTGNullSelect = 0x770015;
inline constexpr PropertyId kPropMTGTouchScroll = 0x770016;
inline constexpr PropertyId kPropMTGTouchScrollAngle = 0x770017;
inline constexpr PropertyId kPropMTGSelectMode = 0x770018;
inline constexpr PropertyId kPropMTGSelectBox = 0x770019;
inline constexpr PropertyId kPropMTGFocusItemScrollToCenter = 0x77001a;
inline constexpr PropertyId kPropMTGItemMaxWidth = 0x77001b;
inline constexpr PropertyId kPropMTGItemMaxHeight = 0x77001c;
inline constexpr PropertyId kPropMTGItemMinWidth = 0x77001d;
inline constexpr PropertyId kPropMTGItemMinHeight = 0x77001e;
inline constexpr PropertyId kPropMTGTitleStick = 0x77001f;
inline constexpr PropertyId kPropMTGGroupSpace = 0x770020;
inline constexpr PropertyId kPropMTGMoveItemAnimation = 0x770021;
inline constexpr PropertyId kPropMTGGroupTemplate = 0x770022;
inline constexpr PropertyId kPropMTGHasContextMenu = 0x770023;
inline constexpr PropertyId kPropMTGDisplayMode = 0x770024;
inline constexpr PropertyId kPropMTGLineCount = 0x770025;
inline constexpr PropertyId kPropMTGRoundMouseWheel = 0x770026;
inline constexpr PropertyId kPropMTGPageScroll = 0x770027;
// The numbers run without a gap from 1 to 0x28, so the next free id is 0x770029.
inline constexpr PropertyId kPropMTGCaptureScroll = 0x770028;

// The kinds of element the presenter realises.
enum MTGElementKind : int32_t { kMTGItemElement = 0, kMTGTitleElement = 1, kMTGGroupElement = 2 };

// One realised item in a group's singly linked list. The node knows its index within the group but
// not the group itself, which is why methods that create or release item nodes take the group as a
// separate argument.
struct MTGItemNode {
  // A null element still leaves a valid node: the item counts as handled although nothing is
  // displayed for it, so code that walks the list has to test the pointer before using it.
  Element* element = nullptr;  // one reference, or none when the template built nothing
  // -1 marks a node not yet tied to an item. Since the index is a position, inserting or removing
  // an earlier item in the same group shifts it by one.
  int32_t index = -1;
  MTGItemNode* next = nullptr;
};

// One realised group: its title, the element behind it and the list of its realised items. The
// node is the only route to those items, so the item list has to be released before the node is.
struct MTGGroupNode {
  Element* title = nullptr;  // one reference each, or none
  Element* group = nullptr;
  int32_t index = -1;
  MTGItemNode* items = nullptr;
  MTGGroupNode* next = nullptr;
};

// Turns the grid's counts, sizes and offset into slots, keeps elements for the slots in view and
// moves the view in answer to input and clocks. Scroll position and item sizes live in the grid;
// what is kept on this side is the realised nodes, the pools and the state of running gestures and
// animations.
class MTGContentPresenter : public Element {
 public:
  MTGContentPresenter();
  ~MTGContentPresenter() override;

  TypeId GetTypeId() const override { return kTypeMTGContentPresenter; }
  Object* Clone() override;
  void Clear() override;
  void OnPropertyChanged(PropertyId id) override;
  // Takes all the space offered and never reports the extent of the content, because the content
  // scrolls inside the presenter; its length is available from GetTotalExtent instead.
  DPOINT MeasureOverride(const DPOINT& available) override { return available; }
  void ArrangeOverride(const DRect& finalRect) override;
  // Records that a layout has completed. Slot rectangles include ActualX and ActualY, which mean
  // nothing before then, so HasArranged lets callers tell the two states apart.
  void OnArranged() override { arranged_ = true; }
  void OnRenderTransformChanged() override;

  MultiTemplateGrid* GetGrid() const { return grid_; }
  // Stores the bare pointer without adding a reference. The grid already holds a reference to the
  // presenter, and a counted one in return would form a cycle that keeps both alive.
  void SetGrid(MultiTemplateGrid* grid) { grid_ = grid; }
  int32_t HasArranged() const { return arranged_ ? 1 : 0; }

  // ---- Data changes forwarded by the grid ----
  void ResetNodes();
  // Indices at and after the inserted group move up by one, so realised nodes and remembered
  // references behind that point have to be renumbered. With groups 3, 4 and 5 realised, inserting
  // at 4 makes them 3, 5 and 6.
  void OnGroupInserted(int32_t group);
  void OnGroupRemoved(int32_t group);
  void OnItemInserted(MTGItemRef item);
  void OnItemRemoved(MTGItemRef item);
  void RefreshSlot(MTGItemRef item);

  // ---- Geometry (from the grid's effective sizes on every call) ----
  int32_t GetLineItemCount() const;
  // Works across the scroll axis and returns three values through pointers: where the first cell
  // of a line begins, the gap between cells and the cell size.
  void GetLineLayout(double crossSize, int32_t perLine, double* first, double* gap, double* size) const;
  double GetGroupContentExtent(int32_t group) const;
  // The result is a content coordinate, independent of the scroll position. For a vertical grid
  // with ActualY 0, a leading margin of 10 and a scroll offset of 400, a group that starts at 1000
  // appears at 1000 + 10 - 400 = 610 in the parent's coordinates.
  double GetGroupStart(int32_t group) const;
  double GetTotalExtent() const;
  double GetMaxScrollOffset() const;
  // The slot of an item, title (-1) or group element (-2) in the parent's coordinates.
  void GetSlotRect(MTGItemRef item, DRect* out) const;
  // The visible first and last references; the result is the axis start of the first group.
  double GetVisibleRange(MTGItemRef* first, MTGItemRef* last) const;
  // Same kind of answer as GetVisibleRange, but for an interval the caller chooses, so a stretch
  // other than the plain view can be asked for.
  double GetRangeFromInterval(double a, double b, MTGItemRef* first, MTGItemRef* last) const;
  // The item whose slot holds the point (parent coordinates), or the null reference.
  MTGItemRef GetItemAtPoint(const DPOINT& p) const;
  double GetContentWidth() const;
  double GetContentHeight() const;
  // Direction decides which of width and height this is, so code written in terms of axis and
  // cross size works for both scroll directions.
  double GetAxisSize() const;   // the presenter's size along the scroll axis
  double GetCrossSize() const;  // the cross content size K
  double GetItemExtent() const;

  // ---- Realised nodes ----
  MTGGroupNode* GetHeadNode() const { return head_; }
  // Searches the realised nodes only and reports the owning group node and item node through the
  // pointers. An item scrolled out of view has no node to be found.
  Element* FindNodesOfElement(Element* element, MTGGroupNode** group, MTGItemNode** item) const;
  void FindNodesOfRef(MTGItemRef item, MTGGroupNode** group, MTGItemNode** node) const;
  // The pointer is borrowed, so a caller that keeps it past the next change of the visible range
  // needs its own reference. The grid's GetItemElement differs in that it adds one for the caller.
  Element* GetSlotElement(MTGItemRef item) const;  // no reference added
  // Realised and pooled element counts, by kind.
  int32_t GetRealizedCount(MTGElementKind kind) const;
  // Counts the free pool alone; elements waiting in pending_ are not included. The kind is used
  // directly as the array index, so it must be one of the three enumerators.
  int32_t GetFreeCount(MTGElementKind kind) const { return static_cast<int32_t>(free_[kind].size()); }
  // The visible-range update of the arrange pass; the start of the first group.
  double UpdateVisibleRange();

  // ---- Scrolling (MTGPresenterScroll.cpp) ----
  void StartGlide();
  void StopGlide();
  int32_t IsGliding() const { return glideRunning_ ? 1 : 0; }
  // The figures of the current glide: starting velocity, deceleration and total duration. They
  // describe the motion as planned at its start, not the speed at this moment.
  double GetGlideVelocity() const { return glideV_; }
  double GetGlideDeceleration() const { return glideA_; }
  double GetGlideDuration() const { return glideT_; }
  void AnimateScrollBy(double delta);
  void AdvanceGlide();
  void StopScrolling();
  void ScrollWallTo(double target);
  void EnsureVisible(MTGItemRef item, int32_t animate);
  void EnsureVisibleCentered(MTGItemRef item, int32_t animate);
  void ScrollSlotToStart(MTGItemRef item, int32_t animate);
  void ScrollSlotToEnd(MTGItemRef item, int32_t animate);
  void PageStep(int32_t forward, int32_t animate);
  // The scroll that puts the slot at the start edge, as seen from the offset.
  double SlotToStartDelta(MTGItemRef item, double atOffset) const;
  // First step of keeping a place across a relayout: it remembers an item and a distance,
  // ScrollToAnchor later scrolls so that the item is back at that distance, and ClearScrollAnchor
  // forgets it. Calling ScrollToAnchor only helps if an anchor was found before the sizes changed.
  int32_t FindScrollAnchor(const DPOINT* point);
  void ScrollToAnchor(const DPOINT* point);
  void ClearScrollAnchor();
  int32_t HasScrollAnchor() const { return anchorSet_ ? 1 : 0; }
  // The elastic distance past either end.
  double GetOverscroll() const;
  int32_t BounceBack();
  void StartAutoScroll(int32_t mode);
  void StopAutoScroll();
  // Only changes the direction and starts no clock; StartAutoScroll does that. The direction can
  // thus be altered while automatic scrolling runs.
  void SetAutoScrollDirection(int32_t d) { autoScrollDirection_ = d; }
  int32_t IsAutoScrolling() const { return autoScrollRunning_ ? 1 : 0; }
  // The wall: its tilt ("PT" Angle) and zoom ("ST" ScaleX) and the clocks that move them.
  double GetWallAngle() const;
  // The scale at this moment, as opposed to GetScaleTarget, which is where the clock is taking it.
  // While an animation runs the two differ, and the same holds for GetWallAngle and GetTiltTarget.
  double GetWallScale() const;
  double GetTiltTarget() const { return tiltTarget_; }
  double GetScaleTarget() const { return scaleTarget_; }
  int32_t IsTilting() const { return tiltRunning_ ? 1 : 0; }
  int32_t IsTiltReturnPending() const { return tiltReturnRunning_ ? 1 : 0; }
  double TiltLimit() const;
  void WallZoom(double delta);

  // ---- Input (MTGPresenterInput.cpp) ----
  void OnTouchDown(EventArgs* args) override;
  void OnTouchMove(EventArgs* args) override;
  void OnTouchUp(EventArgs* args) override;
  void OnRButtonUp(EventArgs* args) override;
  void OnDoubleClicked(EventArgs* args) override;
  void OnKeyDown(EventArgs* args) override;
  void OnQueryTouchStatus(EventArgs* args) override;
  void OnMouseWheel(EventArgs* args) override;
  void OnBeginGesture(EventArgs* args) override;
  void OnZoomGesture(EventArgs* args) override;
  void OnEndGesture(EventArgs* args) override;
  void OnMultiSelectGesture(EventArgs* args) override;
  void OnMouseEnter(EventArgs* args) override;
  void OnMouseLeave(EventArgs* args) override;
  void OnPointerHover(EventArgs* args) override;
  int32_t GetPointerState() const { return pointerState_; }
  double GetKeyRepeatFactor() const { return keyRepeat_; }
  // The drop state at the drag's position, with its indicator shown; the drop mode and target it leaves.
  int32_t EvaluateDragOver(EventArgs* e);
  // Keeps the drag's event arguments referenced beyond the handler that received them.
  // ReleaseDragEvent must follow, or the arguments stay alive for as long as the presenter does.
  void StoreDragEvent(EventArgs* e);
  void ReleaseDragEvent() { storedDrag_ = nullptr; }
  // Holds the result left by the last EvaluateDragOver call, so it describes an older drag
  // position until that method has run again.
  int32_t GetDropMode() const { return dropMode_; }
  MTGItemRef GetDropTarget() const { return dropTarget_; }
  void SetSystemDragOver(int32_t on) { systemDragOver_ = on; }
  int32_t IsSystemDragOver() const { return systemDragOver_; }
  // Where a drop at the content point inserts, and the first and last item of its line.
  void GetInsertPosition(const DPOINT& content, MTGItemRef* insert, MTGItemRef* first,
                         MTGItemRef* last) const;
  // Window coordinates to content coordinates.
  DPOINT ToContent(const DPOINT& window) const;

  // ---- Transitions (MTGPresenterTransitions.cpp) ----
  void ShowDropTarget(MTGItemRef item);
  void ShowDropGap(MTGItemRef insert, MTGItemRef first, MTGItemRef last);
  void ClearIndicators();
  void AnimateReorder(MTGItemRef insert);
  // The four widening values are in the order left, top, right, bottom. The request waits for the
  // delay before it takes effect, and only one can wait at a time because there is a single hover_
  // record.
  void RequestHover(MTGItemRef item, int32_t mode, const double* widening, double delay);
  // Must be taken before the size or item sizes change, since the old slots cannot be worked out
  // once the grid has its new values.
  void CaptureRelayoutSnapshot();
  int32_t HasRelayoutSnapshot() const { return snapshot_.taken ? 1 : 0; }
  // The current widening of a slot (left, top, right, bottom); 0 without a record.
  int32_t GetWidening(MTGItemRef item, double* out) const;
  int32_t GetTransitionCount() const { return static_cast<int32_t>(transitions_.size()); }
  int32_t IsTransitionRunning() const { return transitionRunning_ ? 1 : 0; }
  int32_t GetIndicatorState() const { return indicatorState_; }

 private:
  bool Vertical() const;
  DRect Margin() const;
  // The presenter's size as the layout sees it (an earlier size while a relayout glide is worked out).
  double ViewWidth() const;
  // Geometry should go through ViewWidth and ViewHeight and not read the real size, otherwise old
  // slots computed for a relayout glide would mix old item sizes with the new presenter size.
  double ViewHeight() const;
  double AxisSpacing() const;
  // The slot with the group's start given (the walk over the group starts done by the caller).
  void SlotRectAt(MTGItemRef item, double groupStart, DRect* out) const;
  // Both this and LastItemAt return a double, so the result has to be brought into the group's
  // item range and converted before it can serve as an index.
  double FirstItemAt(int32_t group, double p) const;
  double LastItemAt(int32_t group, double p) const;
  // Makes the node lists match the range given by the two references, creating nodes that are
  // lacking and giving up those outside it. ArrangeNodes then gives the nodes their places, so it
  // has to run after this.
  bool RealiseRange(MTGItemRef first, MTGItemRef last);
  void ArrangeNodes(double start);
  // The rectangle is taken by value, so it can be adjusted for the element without changing the
  // slot the caller computed.
  void PlaceElement(Element* e, MTGItemRef slot, DRect r);
  // Hands out a recycled element when there is one and otherwise has the grid build one from the
  // template for that kind. A template that builds nothing leads to a null result, which the nodes
  // allow.
  Element* Acquire(MTGElementKind kind);
  // Parks an element that has left its node instead of freeing it at once, so it can be reused
  // within the same update. FlushPending ends that stage for the kind.
  void ToPending(MTGElementKind kind, Element* e);
  void FlushPending(MTGElementKind kind);
  MTGGroupNode* NewGroupNode(int32_t group);
  MTGItemNode* NewItemNode(int32_t group, int32_t item);
  void ReleaseItemNode(int32_t group, MTGItemNode* node);
  void ReleaseGroupNode(MTGGroupNode* node);
  void ReleaseAllNodes();
  void Relayout();
  // Enter and leave from outside the presenter clear the indicators unless a drag is over it.
  void EnterOrLeave(EventArgs* args);
  // The item a hover query answer is asked for; false when the indicators were cleared instead.
  bool AskHover(TouchEventArgs* hover, MTGItemRef item);

  MultiTemplateGrid* grid_ = nullptr;  // not counted
  MTGGroupNode* head_ = nullptr;
  // Indexed by MTGElementKind, with a separate stack per kind because items, titles and group
  // elements come from different templates. Each entry owns a reference, so moving a pointer
  // between a node, pending_ and free_ has to carry that reference along; clearing the vector
  // alone releases nothing.
  std::vector<Element*> pending_[3];  // stacks, one reference each
  std::vector<Element*> free_[3];
  double previousWidth_ = 0, previousHeight_ = 0;
  bool arranged_ = false;
  // Width and height used in place of the real size while a relayout glide is worked out. A real
  // size is never negative, so -1 cannot be confused with a presenter that has size 0.
  double viewSize_[2] = {-1, -1};

  // Clocks.
  static int64_t Now();
  static double Frequency();
  // Each callback belongs to one running flag, and both calls need the matching pair: passing the
  // flag of another clock would make queries such as IsGliding report the wrong motion.
  void StartClock(EventCallback callback, bool* running);
  void StopClock(EventCallback callback, bool* running);
  void StopMotion();
  // Clock callbacks are static because the event system calls plain functions; the listener
  // argument brings back the presenter, whose tick method does the work. The ticks get counter and
  // frequency as arguments, so a step depends only on the time handed in.
  static void OnGlideClock(Object* listener, EventManager* sender, EventArgs* args);
  static void OnTiltClock(Object* listener, EventManager* sender, EventArgs* args);
  static void OnScaleClock(Object* listener, EventManager* sender, EventArgs* args);
  static void OnTiltReturnClock(Object* listener, EventManager* sender, EventArgs* args);
  static void OnAutoScrollClock(Object* listener, EventManager* sender, EventArgs* args);
  static void OnTransitionClock(Object* listener, EventManager* sender, EventArgs* args);
  static void OnHoverClock(Object* listener, EventManager* sender, EventArgs* args);
  void StopTransitionClocks();

  // Scrolling.
  void RestartGlide();
  void GlideTick(int64_t counter, double frequency);
  void ApplyEndLimit();
  void Flick();
  void DragScroll();
  void WheelScroll(double delta);
  void RoundGlideToLine();
  MTGItemRef NextLine(MTGItemRef r) const;
  MTGItemRef PreviousLine(MTGItemRef r) const;
  MTGItemRef FirstRefAt(double offset) const;
  void ViewAxis(double* start, double* end) const;
  void ScrollByMaybeAnimated(double delta, int32_t animate);
  void AutoScrollTick(int64_t counter, double frequency);
  DPOINT AnchorPoint(const DPOINT* point) const;
  // The anchor names a group and item by position, so data changes before it must move it. With
  // the anchor in group 4, inserting a group at 2 calls for a shift of +1 to group 5; without it
  // the view would return to the wrong item.
  void ShiftAnchorGroup(int32_t group, int32_t by);
  void ShiftAnchorItem(int32_t group, int32_t item, int32_t by);
  // The caller receives a reference and has to release it. HasWallPart answers the plain question
  // of existence without passing that duty on.
  DependencyObject* WallPart(const char* name) const;  // reference added
  bool HasWallPart(const char* name) const;
  double PartValue(const char* name, PropertyId id, double fallback) const;
  void SetPartValue(const char* name, PropertyId id, double v);
  bool TiltingBackToZero() const;
  void WallInterval(double* a, double* b) const;
  void WallGlideTick(int64_t counter, double frequency);
  void WallDrag();
  void TiltTick(int64_t counter, double frequency);
  void TiltReturnTick(int64_t counter, double frequency);
  void ScaleTick(int64_t counter, double frequency);

  // One flag per clock, which allows several motions at once, such as a glide together with a
  // tilt. StartClock and StopClock receive the address of the flag they are to keep up to date.
  bool glideRunning_ = false, tiltRunning_ = false, scaleRunning_ = false, tiltReturnRunning_ = false;
  bool autoScrollRunning_ = false, transitionRunning_ = false, hoverRunning_ = false;
  int64_t glideStart_ = 0;
  // Starting offset, velocity, deceleration and duration of a glide. Together with glideStart_
  // they fix the whole motion, so a late or skipped tick still lands where the elapsed time says.
  double glideStartOffset_ = 0, glideV_ = 0, glideA_ = 0, glideT_ = 0;
  bool syncScrollBar_ = true;
  int32_t lastWheelDirection_ = 0;
  double wallTarget_ = 0, wallDuration_ = 0.5;
  int64_t wallTickTime_ = 0;
  // Rest values are a tilt of 0 and, for scaleTarget_, a zoom of 1: no rotation and no change of
  // size.
  double tiltTarget_ = 0, tiltSpeed_ = 0.6;
  int64_t tiltTime_ = 0;
  int32_t tiltMode_ = 1;
  double scaleTarget_ = 1, scaleDuration_ = 1;
  int64_t scaleTime_ = 0;
  bool anchorSet_ = false;
  // Meaningful only while anchorSet_ is true. The flag, the reference and the distance belong
  // together and have to be updated as one.
  MTGItemRef anchorRef_ = kMTGNullRef;
  double anchorDistance_ = 0;
  int32_t autoScrollDirection_ = 0, autoScrollMode_ = 0;

  // Input.
  MTGItemRef PressedItemOf(EventArgs* args, bool raiseGroupClick);
  // The item whose element is under the window point; null elsewhere.
  MTGItemRef ItemElementAt(const DPOINT& window);
  bool DragScrolls(double dx, double dy) const;
  void ClickSelect(MTGItemRef item);
  // A const question that changes nothing, so a toggle can be checked before Toggle alters the
  // selection.
  bool ToggleRefused(MTGItemRef item) const;
  bool Toggle(MTGItemRef item);
  void ClearOnEmptySpace();
  void StartItemDrag(TouchEventArgs* touch);
  void FlickDrop(TouchEventArgs* touch);
  void StartBox();
  void UpdateBox();
  double MaxZoom(double w, double h) const;
  double MinZoom(double w, double h) const;
  MTGItemRef MoveLines(MTGItemRef from, int32_t lines) const;
  MTGItemRef MoveItems(MTGItemRef from, int32_t items) const;

  int32_t pointerState_ = -1;
  int32_t pointerId_ = -1;
  // Press, previous and current pointer positions. DragScroll and Flick take no arguments and
  // depend on these members and the move times, so a move has to be recorded here before either is
  // called.
  DPOINT pressPoint_{0, 0}, previousPoint_{0, 0}, currentPoint_{0, 0};
  int64_t pressTime_ = 0, previousMoveTime_ = 0, lastMoveTime_ = 0;
  // The scroll offset at the moment of the press, the reference point for how far the content has
  // been dragged since.
  double pressOffset_ = 0;
  MTGItemRef pressedRef_ = kMTGNullRef;
  DPOINT boxAnchor_{0, 0};
  Ref<Element> boxElement_;
  double keyRepeat_ = 1;
  double zoomBaseWidth_ = 0, zoomBaseHeight_ = 0;
  int32_t systemDragOver_ = 0;
  Ref<EventArgs> storedDrag_;
  int32_t dropMode_ = 0;
  MTGItemRef dropTarget_ = kMTGNullRef;

  // Transitions.
  struct Transition {
    // Identifies the slot by position, so inserting or removing items before it makes the record
    // refer to a different item unless it is renumbered or deleted.
    MTGItemRef item = kMTGNullRef;
    // Three widenings in the order left, top, right, bottom: where the slot is going, where it
    // began and where it is now. Keeping the current one allows a retarget in mid-motion to
    // continue from there without a jump.
    double target[4] = {0, 0, 0, 0};
    double start[4] = {0, 0, 0, 0};
    double current[4] = {0, 0, 0, 0};
    int32_t kind = 0;  // 0 gap or reorder, 1 drag target, 2 hover, 3 hover without widening, 4 relayout
    int64_t startTime = 0;
  };
  struct HoverRequest {
    // Carries its own widening values, so the array passed to RequestHover need not outlive the
    // delay.
    MTGItemRef item = kMTGNullRef;
    double delay = 0;
    int64_t start = 0;
    int32_t mode = 0;
    double widening[4] = {0, 0, 0, 0};
  };
  struct RelayoutSnapshot {
    // The other fields are defaults until this is true. Size, item sizes and offset are all needed
    // together because an old slot position depends on each of them.
    bool taken = false;
    double width = 0, height = 0, sizes[4] = {0, 0, 0, 0}, offset = 0;
  };
  // The result points into the transitions_ vector. Adding a transition may move the storage and
  // deleting one shifts later records, so the pointer must be looked up again after
  // CreateTransition or DeleteTransition.
  Transition* FindTransition(MTGItemRef item);
  void DeleteTransition(MTGItemRef item);
  void Retarget(Transition* t, const double* widening);
  void Relax(Transition* t);
  void CreateTransition(MTGItemRef item, int32_t kind, const double* start, const double* target);
  void WidenByTransition(MTGItemRef item, DRect* r) const;
  void WideningBetween(DRect oldRect, const DRect& newRect, double* widening) const;
  void TransitionTick(int64_t counter, double frequency);
  void HoverTick(int64_t counter, double frequency);
  void RelayoutStep(MTGItemRef first, MTGItemRef last);

  std::vector<Transition> transitions_;  // creation order
  int32_t indicatorState_ = 0;
  MTGItemRef indicatorRef_ = kMTGNullRef, gapFirst_ = kMTGNullRef, gapLast_ = kMTGNullRef;
  HoverRequest hover_;
  // Tells whether hover_ holds a waiting request; the record itself keeps its last values and
  // cannot show that.
  bool hoverPending_ = false;
  RelayoutSnapshot snapshot_;
};

// Adds appearance, scrolling and events to the data store it derives from. It owns the scroll
// offset, the current item and the size overrides, and passes geometry and motion on to the
// presenter, which may be absent; the inline forwarders then do nothing or return 0.
class MultiTemplateGrid : public MultiTemplateGridData {
 public:
  MultiTemplateGrid();
  ~MultiTemplateGrid() override;

  // The row count comes back through the pointer, since the returned table pointer carries no
  // length.
  static const PropertyTableRow* GetPropertyRows(size_t* count);

  TypeId GetTypeId() const override { return kTypeMultiTemplateGrid; }
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  EventId GetEventIdByName(const char* name) override;
  void OnPropertyChanged(PropertyId id) override;
  int32_t ApplyTemplate(Object* templateObject) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;

  // The data store's notifications.
  void OnDataReset() override;
  void OnGroupInserted(int32_t group) override;
  void OnGroupRemoved(int32_t group) override;
  void OnItemInserted(MTGItemRef item) override;
  void OnItemRemoved(MTGItemRef item) override;
  void OnRefreshItem(MTGItemRef item) override;
  void OnGroupExpansionChanged(int32_t group) override;
  void OnItemSelected(MTGItemRef item) override;
  void OnItemUnselected(MTGItemRef item) override;

  MTGContentPresenter* GetPresenter() const { return presenter_; }

  // ---- Properties ----
  double GetItemWidth() const { return GetDoubleProperty(kPropMTGItemWidth); }
  int32_t SetItemWidth(double v) { return SetDoubleProperty(kPropMTGItemWidth, v); }
  double GetItemHeight() const { return GetDoubleProperty(kPropMTGItemHeight); }
  int32_t SetItemHeight(double v) { return SetDoubleProperty(kPropMTGItemHeight, v); }
  double GetItemHSpace() const { return GetDoubleProperty(kPropMTGItemHSpace); }
  int32_t SetItemHSpace(double v) { return SetDoubleProperty(kPropMTGItemHSpace, v); }
  double GetItemVSpace() const { return GetDoubleProperty(kPropMTGItemVSpace); }
  int32_t SetItemVSpace(double v) { return SetDoubleProperty(kPropMTGItemVSpace, v); }
  double GetTitleBarSize() const { return GetDoubleProperty(kPropMTGTitleBarSize); }
  int32_t SetTitleBarSize(double v) { return SetDoubleProperty(kPropMTGTitleBarSize, v); }
  DRect GetContentMargin() const;
  // SetValue takes an untyped address, so the kind passed must match the type behind it; here that
  // is a DRect.
  int32_t SetContentMargin(const DRect& r) { return SetValue(kPropMTGContentMargin, kKindRect, &r); }
  double GetItemHeadSpace() const { return GetDoubleProperty(kPropMTGItemHeadSpace); }
  int32_t SetItemHeadSpace(double v) { return SetDoubleProperty(kPropMTGItemHeadSpace, v); }
  double GetItemTailSpace() const { return GetDoubleProperty(kPropMTGItemTailSpace); }
  int32_t SetItemTailSpace(double v) { return SetDoubleProperty(kPropMTGItemTailSpace, v); }
  uint32_t GetDirection() const { return GetDwordProperty(kPropMTGDirection); }
  int32_t SetDirection(uint32_t v) { return SetDwordProperty(kPropMTGDirection, v); }
  uint32_t GetItemLayout() const { return GetDwordProperty(kPropMTGItemLayout); }
  int32_t SetItemLayout(uint32_t v) { return SetDwordProperty(kPropMTGItemLayout, v); }
  std::string GetItemTemplate() const { return GetText(kPropMTGItemTemplate); }
  int32_t SetItemTemplate(const char* key) { return SetText(kPropMTGItemTemplate, key); }
  std::string GetTitleTemplate() const { return GetText(kPropMTGTitleTemplate); }
  int32_t SetTitleTemplate(const char* key) { return SetText(kPropMTGTitleTemplate, key); }
  uint32_t GetItemLayoutAlign() const { return GetDwordProperty(kPropMTGItemLayoutAlign); }
  int32_t SetItemLayoutAlign(uint32_t v) { return SetDwordProperty(kPropMTGItemLayoutAlign, v); }
  std::string GetScrollBarName() const { return GetText(kPropMTGScrollBar); }
  int32_t SetScrollBarName(const char* name) { return SetText(kPropMTGScrollBar, name); }
  int32_t GetIsScrollVisible() const { return GetBoolProperty(kPropMTGIsScrollVisible); }
  // The second argument is what an unset property reads as, here 1. Getters without it rely on the
  // accessor's own default.
  int32_t GetAutoHideScroll() const { return GetBoolProperty(kPropMTGAutoHideScroll, 1); }
  int32_t SetAutoHideScroll(int32_t v) { return SetBoolProperty(kPropMTGAutoHideScroll, v); }
  uint32_t GetMouseWheelMode() const { return GetDwordProperty(kPropMTGMouseWheelMode); }
  int32_t SetMouseWheelMode(uint32_t v) { return SetDwordProperty(kPropMTGMouseWheelMode, v); }
  int32_t GetMultiSelect() const { return GetBoolProperty(kPropMTGMultiSelect, 1); }
  int32_t SetMultiSelect(int32_t v) { return SetBoolProperty(kPropMTGMultiSelect, v); }
  int32_t GetMultiSelectGesture() const { return GetBoolProperty(kPropMTGMultiSelectGesture, 1); }
  int32_t SetMultiSelectGesture(int32_t v) { return SetBoolProperty(kPropMTGMultiSelectGesture, v); }
  int32_t GetZoomGesture() const { return GetBoolProperty(kPropMTGZoomGesture, 1); }
  int32_t SetZoomGesture(int32_t v) { return SetBoolProperty(kPropMTGZoomGesture, v); }
  int32_t GetNullSelect() const { return GetBoolProperty(kPropMTGNullSelect, 1); }
  int32_t SetNullSelect(int32_t v) { return SetBoolProperty(kPropMTGNullSelect, v); }
  uint32_t GetTouchScroll() const { return GetDwordProperty(kPropMTGTouchScroll); }
  int32_t SetTouchScroll(uint32_t v) { return SetDwordProperty(kPropMTGTouchScroll, v); }
  // Reads as 15 while unset, so the limit applies even if markup never mentions it.
  double GetTouchScrollAngle() const { return GetDoubleProperty(kPropMTGTouchScrollAngle, 15); }
  int32_t SetTouchScrollAngle(double v) { return SetDoubleProperty(kPropMTGTouchScrollAngle, v); }
  uint32_t GetSelectMode() const { return GetDwordProperty(kPropMTGSelectMode); }
  int32_t SetSelectMode(uint32_t v) { return SetDwordProperty(kPropMTGSelectMode, v); }
  std::string GetSelectBox() const { return GetText(kPropMTGSelectBox); }
  int32_t SetSelectBox(const char* name) { return SetText(kPropMTGSelectBox, name); }
  int32_t GetFocusItemScrollToCenter() const { return GetBoolProperty(kPropMTGFocusItemScrollToCenter); }
  int32_t SetFocusItemScrollToCenter(int32_t v) {
    return SetBoolProperty(kPropMTGFocusItemScrollToCenter, v);
  }
  // The default is the largest finite double, so an unset maximum never limits a real width. The
  // height maximum works the same way.
  double GetItemMaxWidth() const { return GetDoubleProperty(kPropMTGItemMaxWidth, 1.7976931348623157e+308); }
  int32_t SetItemMaxWidth(double v) { return SetDoubleProperty(kPropMTGItemMaxWidth, v); }
  double GetItemMaxHeight() const {
    return GetDoubleProperty(kPropMTGItemMaxHeight, 1.7976931348623157e+308);
  }
  int32_t SetItemMaxHeight(double v) { return SetDoubleProperty(kPropMTGItemMaxHeight, v); }
  double GetItemMinWidth() const { return GetDoubleProperty(kPropMTGItemMinWidth); }
  int32_t SetItemMinWidth(double v) { return SetDoubleProperty(kPropMTGItemMinWidth, v); }
  double GetItemMinHeight() const { return GetDoubleProperty(kPropMTGItemMinHeight); }
  int32_t SetItemMinHeight(double v) { return SetDoubleProperty(kPropMTGItemMinHeight, v); }
  int32_t GetTitleStick() const { return GetBoolProperty(kPropMTGTitleStick); }
  int32_t SetTitleStick(int32_t v) { return SetBoolProperty(kPropMTGTitleStick, v); }
  double GetGroupSpace() const { return GetDoubleProperty(kPropMTGGroupSpace); }
  int32_t SetGroupSpace(double v) { return SetDoubleProperty(kPropMTGGroupSpace, v); }
  int32_t GetMoveItemAnimation() const { return GetBoolProperty(kPropMTGMoveItemAnimation); }
  int32_t SetMoveItemAnimation(int32_t v) { return SetBoolProperty(kPropMTGMoveItemAnimation, v); }
  std::string GetGroupTemplate() const { return GetText(kPropMTGGroupTemplate); }
  int32_t SetGroupTemplate(const char* key) { return SetText(kPropMTGGroupTemplate, key); }
  int32_t GetHasContextMenu() const { return GetBoolProperty(kPropMTGHasContextMenu); }
  int32_t SetHasContextMenu(int32_t v) { return SetBoolProperty(kPropMTGHasContextMenu, v); }
  uint32_t GetDisplayMode() const { return GetDwordProperty(kPropMTGDisplayMode); }
  int32_t SetDisplayMode(uint32_t v) { return SetDwordProperty(kPropMTGDisplayMode, v); }
  uint32_t GetLineCount() const { return GetDwordProperty(kPropMTGLineCount); }
  int32_t SetLineCount(uint32_t v) { return SetDwordProperty(kPropMTGLineCount, v); }
  int32_t GetRoundMouseWheel() const { return GetBoolProperty(kPropMTGRoundMouseWheel); }
  int32_t SetRoundMouseWheel(int32_t v) { return SetBoolProperty(kPropMTGRoundMouseWheel, v); }
  int32_t GetPageScroll() const { return GetBoolProperty(kPropMTGPageScroll); }
  int32_t SetPageScroll(int32_t v) { return SetBoolProperty(kPropMTGPageScroll, v); }
  int32_t GetCaptureScroll() const { return GetBoolProperty(kPropMTGCaptureScroll, 1); }
  void SetCaptureScroll(int32_t v) { SetBoolProperty(kPropMTGCaptureScroll, v); }

  // ---- Tuning ----
  double GetFlickSpeedFactor() const { return flickSpeedFactor_; }
  void SetFlickSpeedFactor(double v);
  double GetDecelerationFactor() const { return decelerationFactor_; }
  void SetDecelerationFactor(double v) { decelerationFactor_ = v; }
  double GetMaxFlickSpeedFactor() const { return maxFlickSpeedFactor_; }
  void SetMaxFlickSpeedFactor(double v) { maxFlickSpeedFactor_ = v; }
  double GetWheelStepFactor() const { return wheelStepFactor_; }
  void SetWheelStepFactor(double v) { wheelStepFactor_ = v; }
  double GetWheelScrollDuration() const { return wheelScrollDuration_; }
  void SetWheelScrollDuration(double v) { wheelScrollDuration_ = v; }
  double GetWheelRepeatFactor() const { return wheelRepeatFactor_; }
  void SetWheelRepeatFactor(double v) { wheelRepeatFactor_ = v; }
  double GetOverscrollFactor() const { return overscrollFactor_; }
  void SetOverscrollFactor(double v) { overscrollFactor_ = v; }
  double GetOverscrollMin() const { return overscrollMin_; }
  void SetOverscrollMin(double v) { overscrollMin_ = v; }
  double GetOverscrollMax() const { return overscrollMax_; }
  void SetOverscrollMax(double v) { overscrollMax_ = v; }
  double GetMaxFlickSpeed() const;
  // Negative for a positive factor, as it acts against the direction of a forward glide: factor 1
  // gives -2000 and 0.5 gives -1000, which lets a glide run longer.
  double GetDeceleration() const { return -2000 * decelerationFactor_; }
  double GetWheelStep() const;
  // The override of a size when set, else the property.
  double GetEffectiveItemWidth() const;
  double GetEffectiveItemHeight() const;
  double GetEffectiveItemHSpace() const;
  double GetEffectiveItemVSpace() const;
  // Sets (or, with null, unsets) the four item-size overrides; the previous sizes.
  void SetItemSizeOverrides(const double* sizes);
  const double* GetPreviousItemSizes() const { return previousSizes_; }

  // ---- Scrolling ----
  double GetScrollOffset() const { return scrollOffset_; }
  double GetMaxScrollOffset() const { return presenter_ ? presenter_->GetMaxScrollOffset() : 0; }
  // Three separate switches decide whether the change triggers a new layout, is written to the
  // scroll bar and is announced by an event. A change that came from the bar itself can thus be
  // applied without being written back to it.
  void SetScrollOffset(double offset, int32_t invalidate, int32_t syncBar, int32_t raise);
  void ScrollTo(double offset, int32_t clamp, int32_t invalidate);
  // Relative to the offset at the time of the call: from 300, a delta of -50 asks ScrollTo for
  // 250. Limits are left to ScrollTo and its clamp argument.
  void ScrollBy(double delta, int32_t clamp, int32_t invalidate) {
    ScrollTo(scrollOffset_ + delta, clamp, invalidate);
  }
  void ClampScrollOffset();
  void SyncScrollBar();
  void SyncScrollBarViewport();
  void SyncScrollBarValue();
  // The caller owns the returned reference and must release it after use; the same goes for
  // GetSelectBoxElement.
  ScrollBar* GetScrollBar();       // reference added
  Element* GetSelectBoxElement();  // reference added

  // ---- Current item ----
  void SetCurrentItem(MTGItemRef item);
  MTGItemRef GetCurrentItem() const { return currentItem_; }
  // Compares references only, so asking with the null reference yields 1 while no item is current.
  int32_t IsCurrentItem(MTGItemRef item) const { return item == currentItem_ ? 1 : 0; }
  void ValidateCurrentItem();
  MTGItemRef GetShiftAnchor() const { return shiftAnchor_; }
  void SetShiftAnchor(MTGItemRef item) { shiftAnchor_ = item; }

  // ---- Forwarded to the presenter ----
  void GetVisibleRange(MTGItemRef* first, MTGItemRef* last) const;
  Element* GetItemElement(MTGItemRef item) const;  // reference added
  MTGItemRef GetItemRefFromElement(Element* element) const;
  // Holds a request to bring an item into view until ApplyPendingVisibleItem can carry it out.
  // There is one slot, so a later request replaces an earlier one, and clearing it means setting
  // the null reference.
  void SetPendingVisibleItem(MTGItemRef item, int32_t relayout);
  void ClearPendingVisibleItem() { pendingVisible_ = kMTGNullRef; }
  MTGItemRef GetPendingVisibleItem() const { return pendingVisible_; }
  int32_t ApplyPendingVisibleItem();

  // ---- Elements and events ----
  Element* CreateItemElement() { return CreateFromTemplate(GetItemTemplate()); }  // one reference
  Element* CreateTitleElement() { return CreateFromTemplate(GetTitleTemplate()); }
  Element* CreateGroupElement() { return CreateFromTemplate(GetGroupTemplate()); }
  // One method raises both ends, chosen by the flag. Every call with a non-zero value needs a
  // later call with 0, or listeners are left waiting for the end of the selection change.
  void RaiseSelectBracket(int32_t begin);
  void RaiseBoxSelectBracket(int32_t begin);
  void RaiseItemEvent(EventId id, MTGItemRef item);
  void RelayoutGridAndPresenter();

  // ---- Animated scrolling, forwarded to the presenter ----
  void ScrollToAnimated(double offset, int32_t animate);
  // Adds the delta to the present offset, not to the target of a glide under way. If a first call
  // from 100 with 200 aims at 300 and the offset has reached 150, a second call with 200 aims at
  // 350, not 500.
  void ScrollByAnimated(double delta, int32_t animate) { ScrollToAnimated(scrollOffset_ + delta, animate); }
  void EnsureItemVisible(MTGItemRef item, int32_t animate);
  void EnsureItemVisibleCentered(MTGItemRef item, int32_t animate);
  void ScrollItemToStart(MTGItemRef item, int32_t animate);
  void ScrollItemToEnd(MTGItemRef item, int32_t animate);
  void PageScroll(int32_t forward, int32_t animate);
  int32_t FindScrollAnchor(const DPOINT* point) {
    return presenter_ ? presenter_->FindScrollAnchor(point) : 0;
  }
  void ScrollToAnchor(const DPOINT* point) {
    if (presenter_) presenter_->ScrollToAnchor(point);
  }
  void ClearScrollAnchor() {
    if (presenter_) presenter_->ClearScrollAnchor();
  }
  int32_t HasScrollAnchor() const { return presenter_ ? presenter_->HasScrollAnchor() : 0; }

  // ---- Input handed to the presenter, and the drop target ----
  void OnTouchDown(EventArgs* args) override;
  void OnTouchUp(EventArgs* args) override;
  void OnTouchMove(EventArgs* args) override;
  void OnMouseWheel(EventArgs* args) override;
  void OnDragDrop(EventArgs* args) override;
  void OnKeyDown(EventArgs* args) override;
  void OnQueryTouchStatus(EventArgs* args) override;
  void OnSystemDragDropIn(EventArgs* args) override;

 private:
  // The drop target's common steps for both kinds of drag.
  void DropEnter(EventArgs* drag);
  // Ends a drag that leaves without dropping, so the indicators and stored drag state from
  // DropEnter and DropOver do not outlast it.
  void DropLeave(EventArgs* drag);
  void DropOver(EventArgs* drag, const DPOINT& window);
  void Drop(EventArgs* drag, bool own, bool system);
  void RaiseDropQuery(EventArgs* drag, EventId id, int32_t state, MTGItemRef target, bool* handled);
  std::string GetText(PropertyId id) const;
  int32_t SetText(PropertyId id, const char* text);
  Element* CreateFromTemplate(const std::string& key);
  // Static so that it can be registered as a callback; the listener argument identifies the grid,
  // and HandleScrollBarScroll continues as a normal method.
  static void OnScrollBarScroll(Object* listener, EventManager* sender, EventArgs* args);
  void HandleScrollBarScroll(EventArgs* args);
  void AfterDataChange();

  MTGContentPresenter* presenter_ = nullptr;  // one reference
  // The one place the scroll position is kept. Presenter geometry and the scroll bar both follow
  // it, so changes should go through SetScrollOffset to keep them in step.
  double scrollOffset_ = 0;
  MTGItemRef currentItem_ = kMTGNullRef;
  MTGItemRef pendingVisible_ = kMTGNullRef;
  // Fixed end of a Shift range selection, kept apart from the current item because the current
  // item moves while the range is extended.
  MTGItemRef shiftAnchor_ = kMTGNullRef;
  double flickSpeedFactor_ = 1, decelerationFactor_ = 1, maxFlickSpeedFactor_ = 1;
  double wheelStepFactor_ = 1, wheelScrollDuration_ = 0.6, wheelRepeatFactor_ = 1;
  double overscrollFactor_ = 1, overscrollMin_ = 0, overscrollMax_ = 180;
  double previousSizes_[4] = {0, 0, 0, 0};
  double overrides_[4];
};

}  // namespace PubQuillon
