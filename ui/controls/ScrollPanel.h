#pragma once
// The scroll panel (markup "ScrollPanel"): whole sub-panels stacked along one axis and scrolled by an
// offset. Its presenter ("SPContentPresenter") lays the items out: only the items that overlap the
// visible window are its children, item lengths are measured a few per layout pass (the visible ones
// first) and remembered until an item is refreshed. A named scroll bar follows and drives the offset.
// The presenter also moves the content: dragging with a rubber band past either end, flinging on
// release, springing back, smooth wheel steps and animated scrolls, all on the frame clock.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/EventArgs.h"
#include "ui/core/MarkupValue.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class MarkupLoader;
class ScrollBar;
class ScrollPanel;

inline constexpr TypeId kTypeSPContentPresenter = 124;
inline constexpr TypeId kTypeScrollPanel = 125;

inline constexpr PropertyId kPropItemSpace = 0x7D0001;
inline constexpr PropertyId kPropContentMargin = 0x7D0002;
inline constexpr PropertyId kPropAutoHideScroll = 0x7D0003;
inline constexpr PropertyId kPropTouchScroll = 0x7D0004;
inline constexpr PropertyId kPropMeasureOrder = 0x7D0005;
inline constexpr PropertyId kPropArrangeOrder = 0x7D0006;
inline constexpr PropertyId kPropPanelDirection = 0x7D0007;
inline constexpr PropertyId kPropOverScroll = 0x7D0008;
inline constexpr PropertyId kPropMouseWheelScroll = 0x7D0009;

// After each extent update: 1 when every item has been measured at least once (MeasureItemEventArgs).
inline constexpr EventId kEventScrollPanelMeasured = 0x7D0000;
// Whenever the offset changes: a ScrollEventArgs of kind 4 carrying the new offset.
inline constexpr EventId kEventScrollPanelOffset = 0x7D0001;

// TouchScroll values.
inline constexpr uint32_t kTouchScrollOn = 0;
inline constexpr uint32_t kTouchScrollOff = 1;
inline constexpr uint32_t kTouchScrollOnTouchScreen = 2;
// Direction values.
inline constexpr uint32_t kPanelVertical = 0;
inline constexpr uint32_t kPanelHorizontal = 1;

class ScrollPanelMeasureItemEventArgs : public EventArgs {
 public:
  ScrollPanelMeasureItemEventArgs(EventManager* sender, int32_t allMeasured)
      : EventArgs(kEventScrollPanelMeasured, sender), allMeasured_(allMeasured) {}
  int32_t GetAllMeasured() const { return allMeasured_; }

 private:
  int32_t allMeasured_;
};

// Supplies the elements of items inserted without one (InsertVirtualItems).
class IScrollPanelItemCustomize : public Object {
 public:
  // The element of the item at `index`; its one reference passes to the panel.
  virtual Element* CreateItem(ScrollPanel* panel, int32_t index) = 0;
  // Called once a newly created element is in the presenter.
  virtual void BindItem(ScrollPanel* panel, int32_t index, Element* element) = 0;
  // Takes the element back together with the panel's reference.
  virtual void UnbindItem(ScrollPanel* panel, int32_t index, Element* element) = 0;
};

class SPContentPresenter : public Element {
 public:
  SPContentPresenter();
  ~SPContentPresenter() override;

  TypeId GetTypeId() const override { return kTypeSPContentPresenter; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  // Gives the items back to the panel instead of disposing them, then the element's own Clear.
  void Clear() override;
  void OnPropertyChanged(PropertyId id) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
  void OnTouchDown(EventArgs* args) override;
  void OnTouchUp(EventArgs* args) override;
  void OnTouchMove(EventArgs* args) override;
  void OnMouseWheel(EventArgs* args) override;
  void OnQueryTouchStatus(EventArgs* args) override;

  void SetPanel(ScrollPanel* panel) { panel_ = panel; }
  ScrollPanel* GetPanel() const { return panel_; }
  double GetContentLength() const { return contentLength_; }
  double GetMaxOffset() const;
  // First and last visible item of the content window [a, b) and the content position of the first.
  void FindVisibleRange(double a, double b, int32_t* first, int32_t* last, double* position) const;
  void UpdateScrollBar();
  void MarkExtentDirty() { extentDirty_ = true; }

  // Realised list.
  int32_t IndexOfElement(const Element* element) const;
  void ReleaseAllNodes();
  void RemoveNodes(int32_t position, int32_t count);
  // Gives the element of a realised index back and keeps the node without one; 1 when it had one.
  int32_t DropNodeElement(int32_t index);
  int32_t GetRealisedCount() const { return static_cast<int32_t>(nodes_.size()); }
  int32_t GetRealisedFirst() const { return nodes_.empty() ? -1 : nodes_.front().index; }

  // Motion.
  int32_t IsAnimating() const { return animating_ ? 1 : 0; }
  int32_t IsDragging() const { return dragging_ ? 1 : 0; }
  double GetMotionSpeed() const { return speed_; }
  double GetMotionDuration() const { return duration_; }
  void StartAnimation();
  void StopAnimation();
  void AdvanceOrStopAnimation(int32_t advance);
  void AnimateBy(double distance);
  int32_t SpringBack();
  void LimitToOverScroll();

 private:
  struct Node {
    Ref<Element> element;
    int32_t index;
  };

  bool IsVertical() const;
  double Along(const DPOINT& p) const { return IsVertical() ? p.y : p.x; }
  double AlongSize() const { return IsVertical() ? GetActualHeight() : GetActualWidth(); }
  double AcrossSize() const { return IsVertical() ? GetActualWidth() : GetActualHeight(); }
  DRect Margins() const;
  double StartMargin() const;
  double AlongMargins() const;
  double AcrossMargins() const;
  double ItemSpace() const;
  double RecordLength(int32_t index) const;
  void MeasureItems(const DPOINT& available);
  void UpdateExtent();
  void RealiseRange(int32_t first, int32_t last);
  void ArrangeItems(double position);
  Ref<Element> NodeElement(int32_t index);
  Ref<Element> TakeMeasuring(int32_t index);
  double MotionValueAt(double t) const;
  double Now() const;
  void Tick(int64_t counter, int64_t frequency);
  static void OnAnimationTick(Object* listener, EventManager* sender, EventArgs* args);

  ScrollPanel* panel_ = nullptr;  // the owner, not counted
  bool moreToMeasure_ = false, extentDirty_ = false, measuringPending_ = false;
  std::vector<Node> nodes_;  // consecutive ascending indices
  double contentLength_ = 0;

  bool animating_ = false;
  double acceleration_ = 0, speed_ = 0, duration_ = 0;
  int64_t startTime_ = 0;
  double startOffset_ = 0;
  int32_t wheelDirection_ = 0;
  bool dragging_ = false, pressed_ = false;
  DPOINT pressPoint_{0, 0}, previousPoint_{0, 0}, currentPoint_{0, 0};
  int64_t pressTime_ = 0, previousMoveTime_ = 0, lastMoveTime_ = 0;
  double pressOffset_ = 0;
};

class ScrollPanel : public Element {
 public:
  // An item position's record: state 0 not measured, 1 measured in this pass, 2 measured.
  struct ItemRecord {
    int32_t state = 0;
    double length = 0;
    Ref<Element> measuring;
    int32_t source = -1;
  };

  ScrollPanel();
  ~ScrollPanel() override;

  TypeId GetTypeId() const override { return kTypeScrollPanel; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  int32_t ApplyTemplate(Object* templateObject) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;

  static const PropertyTableRow* GetPropertyRows(size_t* count);

  double GetItemSpace() const { return GetDoubleProperty(kPropItemSpace, 0); }
  int32_t SetItemSpace(double v) { return SetDoubleProperty(kPropItemSpace, v); }
  DRect GetContentMargin() const;
  int32_t SetContentMargin(const DRect& r) { return SetValue(kPropContentMargin, kKindRect, &r); }
  int32_t GetAutoHideScroll() const { return GetBoolProperty(kPropAutoHideScroll, 1); }
  int32_t SetAutoHideScroll(int32_t v) { return SetBoolProperty(kPropAutoHideScroll, v ? 1 : 0); }
  uint32_t GetTouchScroll() const { return GetDwordProperty(kPropTouchScroll, 0); }
  int32_t SetTouchScroll(uint32_t v) { return SetDwordProperty(kPropTouchScroll, v); }
  uint32_t GetMeasureOrder() const { return GetDwordProperty(kPropMeasureOrder, 0); }
  int32_t SetMeasureOrder(uint32_t v) { return SetDwordProperty(kPropMeasureOrder, v); }
  uint32_t GetArrangeOrder() const { return GetDwordProperty(kPropArrangeOrder, 0); }
  int32_t SetArrangeOrder(uint32_t v) { return SetDwordProperty(kPropArrangeOrder, v); }
  uint32_t GetDirection() const { return GetDwordProperty(kPropPanelDirection, 0); }
  int32_t SetDirection(uint32_t v) { return SetDwordProperty(kPropPanelDirection, v); }
  double GetOverScroll() const { return GetDoubleProperty(kPropOverScroll, 100); }
  int32_t SetOverScroll(double v) { return SetDoubleProperty(kPropOverScroll, v); }
  uint32_t GetMouseWheelScroll() const { return GetDwordProperty(kPropMouseWheelScroll, 0); }
  int32_t SetMouseWheelScroll(uint32_t v) { return SetDwordProperty(kPropMouseWheelScroll, v); }
  int32_t GetMeasureBatch() const { return measureBatch_; }
  void SetMeasureBatch(int32_t n) { measureBatch_ = n; }

  void SetScrollBarName(const char* name) { scrollBarName_ = name ? name : ""; }
  const char* GetScrollBarName() const { return scrollBarName_.c_str(); }
  // The named scroll bar in the panel's subtree, with a reference; null when absent or no scroll bar.
  ScrollBar* FindScrollBar();
  SPContentPresenter* GetPresenter() const { return presenter_.Get(); }

  // Items.
  void AddItem(Element* element);
  void InsertItems(int32_t position, int32_t count, int32_t source);
  void InsertVirtualItems(int32_t position, int32_t count) { InsertItems(position, count, -1); }
  void RemoveItems(int32_t position, int32_t count);
  void ClearItems();
  void RefreshItem(int32_t index);
  int32_t GetItemCount() const { return static_cast<int32_t>(items_.size()); }
  Element* GetItem(int32_t index) const;            // reference added
  Element* FindItemByName(const char* name) const;  // reference added
  int32_t IndexOfRealisedElement(const Element* element) const;
  void SetItemProvider(Object* provider);
  int32_t GetRecordCount() const { return static_cast<int32_t>(records_.size()); }
  ItemRecord* GetRecord(int32_t index);
  // The element of an item: from the realised list (fromRealised, while measuring) or from its record.
  Ref<Element> RealiseItem(int32_t index, Ref<Element> held);
  void ReleaseItem(int32_t index, Element* element);

  // Offset.
  double GetOffset() const { return offset_; }
  void SetOffset(double x, int32_t invalidate, int32_t updateBar);
  void SetOffsetClamped(double x, int32_t clamp, int32_t invalidate);
  void ScrollByOffset(double delta, int32_t clamp, int32_t invalidate) {
    SetOffsetClamped(offset_ + delta, clamp, invalidate);
  }
  void ScrollTo(double offset, int32_t animate);
  void ScrollBy(double delta, int32_t animate);
  double GetMaxOffset() const { return presenter_ ? presenter_->GetMaxOffset() : 0; }

  static double GetMaxFlingSpeed() { return 3500; }
  static double GetFlingDeceleration() { return -2000; }
  static double GetWheelStep() { return 60; }
  double GetWheelDuration() const { return wheelDuration_; }

 private:
  static void OnScrollBarScroll(Object* listener, EventManager* sender, EventArgs* args);
  IScrollPanelItemCustomize* Provider() const;
  void GiveBackMeasuring();

  std::string scrollBarName_;
  Ref<Object> provider_;
  Ref<SPContentPresenter> presenter_;
  double offset_ = 0;
  double wheelDuration_ = 0.6;
  std::vector<ItemRecord> records_;
  std::vector<Ref<Element>> items_;
  int32_t measureBatch_ = 5;
};

// The first scroll-panel presenter in the subtree, depth first (no reference added).
SPContentPresenter* FindSPContentPresenter(Element* element);

}  // namespace PubQuillon
