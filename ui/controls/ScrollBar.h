#pragma once
// The scroll bar (markup "ScrollBar"): a value inside [Minimum, Maximum] changed with two line buttons
// ("polarul", "polardr"), two page regions ("pageul", "pagedr") and a draggable "thumb", all parts of its
// template or content found by name, any of which may be missing. It lays the parts out along its axis
// (LayoutMethod: Horizontal, Vertical or Overlay), sizes the thumb by ViewportSize and turns pointer input
// on the parts into value changes and "Scroll" events, repeating while a button or page region is held:
// one step at the press, the next 300 ms later, then one every 30 ms.

#include <cstdint>

#include "ui/window/CallbackList.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class MarkupLoader;

inline constexpr TypeId kTypeScrollBar = 23;
inline constexpr PropertyId kPropMinimum = 0x170001;
inline constexpr PropertyId kPropMaximum = 0x170002;
inline constexpr PropertyId kPropValue = 0x170003;
inline constexpr PropertyId kPropLargeChange = 0x170004;
inline constexpr PropertyId kPropSmallChange = 0x170005;
inline constexpr PropertyId kPropViewportSize = 0x170006;
inline constexpr PropertyId kPropIsMoveToPointEnabled = 0x170007;
// Shares its number with Minimum; events and properties are told apart by use.
inline constexpr EventId kEventScroll = 0x170001;

// Scroll kinds of the "Scroll" event (ScrollEventArgs).
inline constexpr int32_t kScrollPageUp = 0;
inline constexpr int32_t kScrollPageDown = 1;
inline constexpr int32_t kScrollLineUp = 2;
inline constexpr int32_t kScrollLineDown = 3;
inline constexpr int32_t kScrollDrag = 4;
inline constexpr int32_t kScrollDragEnd = 5;

class ScrollBar : public Element {
 public:
  // Press modes: which part is held.
  enum PressMode : int32_t {
    kPressNone = -1,
    kPressLineUp = 0,
    kPressLineDown = 1,
    kPressPageUp = 2,
    kPressPageDown = 3,
    kPressThumb = 4
  };

  ScrollBar();
  ~ScrollBar() override;

  TypeId GetTypeId() const override { return kTypeScrollBar; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  void OnPropertyChanged(PropertyId id) override;
  EventId GetEventIdByName(const char* name) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;

  double GetMinimum() const { return GetDoubleProperty(kPropMinimum, 0); }
  int32_t SetMinimum(double v) { return SetDoubleProperty(kPropMinimum, v); }
  double GetMaximum() const { return GetDoubleProperty(kPropMaximum, 100); }
  int32_t SetMaximum(double v) { return SetDoubleProperty(kPropMaximum, v); }
  double GetValue() const { return GetDoubleProperty(kPropValue, 0); }
  // Clamped to [Minimum, Maximum]; 0 and nothing changed when Maximum is below Minimum. No event.
  int32_t SetValue(double v);
  double GetLargeChange() const { return GetDoubleProperty(kPropLargeChange, 5); }
  int32_t SetLargeChange(double v) { return SetDoubleProperty(kPropLargeChange, v); }
  double GetSmallChange() const { return GetDoubleProperty(kPropSmallChange, 1); }
  int32_t SetSmallChange(double v) { return SetDoubleProperty(kPropSmallChange, v); }
  double GetViewportSize() const { return GetDoubleProperty(kPropViewportSize, 5); }
  int32_t SetViewportSize(double v) { return SetDoubleProperty(kPropViewportSize, v); }
  int32_t GetIsMoveToPointEnabled() const { return GetBoolProperty(kPropIsMoveToPointEnabled); }
  int32_t SetIsMoveToPointEnabled(int32_t on) {
    return SetBoolProperty(kPropIsMoveToPointEnabled, on ? 1 : 0);
  }

  // User steps: 1 when the value changed (then "Scroll" is raised with the step's kind).
  int32_t LineUp();
  int32_t LineDown();
  int32_t PageUp();
  int32_t PageDown();

  int32_t GetPressMode() const { return pressMode_; }
  int32_t IsRepeating() const { return repeating_ ? 1 : 0; }

  static const PropertyTableRow* GetPropertyRows(size_t* count);

 private:
  enum Part { kPartLineUp, kPartLineDown, kPartPageUp, kPartPageDown, kPartThumb, kPartCount };
  struct DragRecord {
    int32_t moved = 0;
    int32_t horizontal = 1;
    double grabOffset = 0;
    double pageUpLength = 0, pageDownLength = 0;  // laid out along the axis, after each arrange
  };

  void EnsureParts();
  void ReleaseParts();
  bool IsVertical() const { return GetLayoutMethod() == kLayoutVertical; }
  bool IsOverlay() const { return GetLayoutMethod() == kLayoutOverlay; }
  int32_t Step(double delta, int32_t kind);
  void RaiseScroll(int32_t kind);
  void InvalidateValueLayout();
  void RecordPageLengths();
  double AlongOf(const DPOINT& p) const { return drag_.horizontal ? p.x : p.y; }
  double LaidOutStart(Element* e) const;
  double LaidOutLength(Element* e) const;
  DPOINT MeasurePartSize(Element* part, double along, bool alongSet, const DPOINT& available) const;

  static void OnPartPointerEvent(Object* listener, EventManager* sender, EventArgs* args);
  void HandlePartPointer(Element* part, EventArgs* args);
  void StartRepeat();
  void StopRepeat();
  static void OnRepeatTick(Object* listener, EventManager* sender, EventArgs* args);
  void RepeatTick(EventArgs* args);
  int32_t IsPointOverPart(int32_t mode) const;
  int32_t MoveToPoint(const DPOINT& p);
  int32_t LimitDragDistance(const DPOINT& p, double* distance) const;
  int32_t ComputeDragDelta(const DPOINT& p, double* delta) const;
  int32_t DragBy(double delta);

  Ref<Element> parts_[kPartCount];
  bool partsFound_ = false;
  int32_t pressMode_ = kPressNone;
  double nextRepeat_ = 0;
  bool firstTick_ = false;
  bool repeating_ = false;
  DPOINT pressPoint_{0, 0};
  DPOINT lastPoint_{0, 0};
  DPOINT lastWindowPoint_{0, 0};
  DragRecord drag_;
};

}  // namespace PubQuillon
