#pragma once
// The argument classes of input and window events. The window builds them, raises them and drops them at
// once; handlers may keep one only by adding a reference. Pointer positions are client pixels of the
// window that received the input (pointer id -1 the mouse, 0 system gestures and tablet flicks, other
// values touch contacts). Object members hold one reference each.

#include <cstdint>
#include <vector>

#include "ui/core/EventArgs.h"
#include "ui/core/MarkupValue.h"

namespace PubQuillon {

class Element;
class Window;

class TouchEventArgs : public EventArgs {
 public:
  TouchEventArgs(EventId id, EventManager* source, const DPOINT& position, int32_t pointerId, int32_t time)
      : EventArgs(id, source), position_(position), pointerId_(pointerId), time_(time) {}
  const DPOINT& GetPosition() const { return position_; }
  int32_t GetPointerId() const { return pointerId_; }
  int32_t GetTime() const { return time_; }
  int32_t GetFlags() const { return flags_; }
  void SetFlags(int32_t flags) { flags_ = flags; }

 private:
  DPOINT position_;
  int32_t pointerId_;
  int32_t time_;
  int32_t flags_ = 0;
};

class MouseEnterLeaveEventArgs : public TouchEventArgs {
 public:
  using TouchEventArgs::TouchEventArgs;
  ~MouseEnterLeaveEventArgs() override;
  void SetRelatedElement(Element* element);
  Element* GetRelatedElement() const;  // reference added

 private:
  Element* related_ = nullptr;
};

class MouseOverEventArgs : public TouchEventArgs {
 public:
  MouseOverEventArgs(EventId id, EventManager* source, const DPOINT& position, int32_t pointerId,
                     int32_t time, Element* oldElement, Element* newElement);
  ~MouseOverEventArgs() override;
  Element* GetOldElement() const;  // reference added
  Element* GetNewElement() const;  // reference added

 private:
  Element* old_ = nullptr;
  Element* new_ = nullptr;
};

// Status bits an element answers the touch-status query with.
inline constexpr uint32_t kTouchAcceptWhileCaptured = 0x001;
inline constexpr uint32_t kTouchDelayPress = 0x002;
inline constexpr uint32_t kTouchZoom = 0x004;
inline constexpr uint32_t kTouchRotate = 0x008;
inline constexpr uint32_t kTouchPan = 0x010;
inline constexpr uint32_t kTouchManipulation = 0x020;
inline constexpr uint32_t kTouchMultiSelect = 0x040;
inline constexpr uint32_t kTouchAnyContacts = 0x080;
inline constexpr uint32_t kTouchDoubleClick = 0x100;
inline constexpr uint32_t kTouchGestureBits = 0x07C;

class QueryTouchStatusEventArgs : public TouchEventArgs {
 public:
  using TouchEventArgs::TouchEventArgs;
  void SetStatus(uint32_t status) { status_ = status; }
  uint32_t GetStatus() const { return status_; }

 private:
  uint32_t status_ = 0;
};

class MouseWheelEventArgs : public TouchEventArgs {
 public:
  MouseWheelEventArgs(EventId id, EventManager* source, const DPOINT& position, double delta,
                      int32_t keyState, int32_t time)
      : TouchEventArgs(id, source, position, -1, time), delta_(delta), keyState_(keyState) {}
  double GetDelta() const { return delta_; }
  int32_t GetKeyState() const { return keyState_; }

 private:
  double delta_;
  int32_t keyState_;
};

class FlickEventArgs : public TouchEventArgs {
 public:
  FlickEventArgs(EventId id, EventManager* source, const DPOINT& position, int32_t pointerId, double angle,
                 int32_t time)
      : TouchEventArgs(id, source, position, pointerId, time), angle_(angle) {}
  double GetAngle() const { return angle_; }
  // The system's eight directions (and 4 for an angle outside the table).
  int32_t GetDirection() const;

 private:
  double angle_;
};

class SysFlickEventArgs : public TouchEventArgs {
 public:
  SysFlickEventArgs(EventId id, EventManager* source, const DPOINT& position, uint32_t flickData,
                    int32_t time)
      : TouchEventArgs(id, source, position, 0, time), data_(flickData) {}
  uint32_t GetFlickData() const { return data_; }
  int32_t GetDirection() const { return static_cast<int32_t>((data_ >> 5) & 7); }

 private:
  uint32_t data_;
};

class TwoTouchEventArgs : public TouchEventArgs {
 public:
  TwoTouchEventArgs(EventId id, EventManager* source, const DPOINT& position, int32_t time)
      : TouchEventArgs(id, source, position, 0, time) {}
  DPOINT point{0, 0};
  double firstX = 0, firstY = 0;
  double distance = 0, firstDistance = 0;
  double angle = 0;
};

class QuerySysGestureStatusEventArgs : public EventArgs {
 public:
  QuerySysGestureStatusEventArgs(EventId id, EventManager* source, const DPOINT& point)
      : EventArgs(id, source), point_(point) {}
  void SetStatus(uint32_t s) { status_ = s; }
  uint32_t GetStatus() const { return status_; }
  const DPOINT& GetPoint() const { return point_; }

 private:
  uint32_t status_ = 0;
  DPOINT point_;
};

class KeyEventArgs : public EventArgs {
 public:
  KeyEventArgs(EventId id, EventManager* source, uint64_t wParam, int64_t lParam)
      : EventArgs(id, source), key_(wParam), data_(lParam) {}
  uint32_t GetKey() const { return static_cast<uint32_t>(key_); }
  int64_t GetKeyData() const { return data_; }
  int32_t IsRepeat() const { return (data_ >> 30) & 1 ? 1 : 0; }
  // Modifiers a sender forces on the key, 0 for keys from the window; bit 15 means Ctrl is held.
  uint16_t GetForcedModifiers() const { return forced_; }
  void SetForcedModifiers(uint16_t modifiers) { forced_ = modifiers; }

 private:
  uint64_t key_;
  int64_t data_;
  uint16_t forced_ = 0;
};

inline constexpr uint16_t kForcedCtrl = 0x8000;

class CharEventArgs : public EventArgs {
 public:
  CharEventArgs(EventId id, EventManager* source, uint64_t wParam, int64_t lParam)
      : EventArgs(id, source), char_(wParam), data_(lParam) {}
  uint16_t GetChar() const { return static_cast<uint16_t>(char_); }
  int32_t IsRepeat() const { return (data_ >> 30) & 1 ? 1 : 0; }

 private:
  uint64_t char_;
  int64_t data_;
};

class CompositionEventArgs : public EventArgs {
 public:
  CompositionEventArgs(EventId id, EventManager* source, uint64_t wParam, int64_t lParam)
      : EventArgs(id, source), wParam_(wParam), lParam_(lParam) {}
  uint64_t GetWParam() const { return wParam_; }
  int64_t GetLParam() const { return lParam_; }

 private:
  uint64_t wParam_;
  int64_t lParam_;
};

class RenderingEventArgs : public EventArgs {
 public:
  RenderingEventArgs(EventId id, Window* window);
  ~RenderingEventArgs() override;
  // Copies the window's render rectangle; leaves `out` untouched without a window.
  void GetRenderRect(int32_t out[4]) const;

 private:
  Window* window_ = nullptr;
};

class GestureEventArgs : public EventArgs {
 public:
  GestureEventArgs(EventId id, EventManager* source, int32_t kind) : EventArgs(id, source), kind_(kind) {}
  int32_t GetGestureKind() const { return kind_; }

 private:
  int32_t kind_;
};

struct GestureTouchPoint {
  double x;
  double y;
  int32_t contactId;
};

class GestureTouchDataEventArgs : public GestureEventArgs {
 public:
  using GestureEventArgs::GestureEventArgs;
  void AddTouchPoint(const GestureTouchPoint& p) { points_.push_back(p); }
  int32_t GetTouchPointCount() const { return static_cast<int32_t>(points_.size()); }
  int32_t GetTouchPoint(int32_t index, GestureTouchPoint* out) const;
  DPOINT GetFirstPoint() const;
  DPOINT GetSecondPoint() const;
  DPOINT GetMidPoint() const;

 private:
  std::vector<GestureTouchPoint> points_;
};

// Gesture kinds.
inline constexpr int32_t kGestureNone = 0;
inline constexpr int32_t kGestureZoom = 1;
inline constexpr int32_t kGestureRotate = 2;
inline constexpr int32_t kGesturePan = 3;
inline constexpr int32_t kGestureManipulation = 4;
inline constexpr int32_t kGestureMultiSelect = 5;
inline constexpr int32_t kGestureUndecided = -1;

class ZoomGestureEventArgs : public GestureTouchDataEventArgs {
 public:
  ZoomGestureEventArgs(EventId id, EventManager* source, double scale)
      : GestureTouchDataEventArgs(id, source, kGestureZoom), scale_(scale) {}
  double GetScale() const { return scale_; }

 private:
  double scale_;
};

class RotateGestureEventArgs : public GestureTouchDataEventArgs {
 public:
  RotateGestureEventArgs(EventId id, EventManager* source, double angle)
      : GestureTouchDataEventArgs(id, source, kGestureRotate), angle_(angle) {}
  double GetAngle() const { return angle_; }

 private:
  double angle_;
};

class PanGestureEventArgs : public GestureTouchDataEventArgs {
 public:
  PanGestureEventArgs(EventId id, EventManager* source, const DPOINT& offset)
      : GestureTouchDataEventArgs(id, source, kGesturePan), offset_(offset) {}
  const DPOINT& GetOffset() const { return offset_; }

 private:
  DPOINT offset_;
};

class ManipulationGestureEventArgs : public GestureTouchDataEventArgs {
 public:
  ManipulationGestureEventArgs(EventId id, EventManager* source, const DPOINT& offset, double angle,
                               double scale)
      : GestureTouchDataEventArgs(id, source, kGestureManipulation),
        offset_(offset),
        angle_(angle),
        scale_(scale) {}
  const DPOINT& GetOffset() const { return offset_; }
  double GetAngle() const { return angle_; }
  double GetScale() const { return scale_; }

 private:
  DPOINT offset_;
  double angle_;
  double scale_;
};

class MultiSelectGestureEventArgs : public GestureTouchDataEventArgs {
 public:
  MultiSelectGestureEventArgs(EventId id, EventManager* source)
      : GestureTouchDataEventArgs(id, source, kGestureMultiSelect) {}
};

class ScrollEventArgs : public EventArgs {
 public:
  ScrollEventArgs(EventId id, EventManager* sender, int32_t kind, double value)
      : EventArgs(id, sender), kind_(kind), value_(value) {}
  int32_t GetScrollKind() const { return kind_; }
  double GetValue() const { return value_; }

 private:
  int32_t kind_;
  double value_;
};

}  // namespace PubQuillon
