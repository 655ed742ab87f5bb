#include "ui/window/InputEventArgs.h"

#include "ui/window/Element.h"
#include "ui/window/Window.h"

namespace PubQuillon {

MouseEnterLeaveEventArgs::~MouseEnterLeaveEventArgs() {
  ReleaseRef(related_);
}

void MouseEnterLeaveEventArgs::SetRelatedElement(Element* element) {
  ReplaceRef(related_, element);
}

Element* MouseEnterLeaveEventArgs::GetRelatedElement() const {
  return AddRefed(related_);
}

MouseOverEventArgs::MouseOverEventArgs(EventId id, EventManager* source, const DPOINT& position,
                                       int32_t pointerId, int32_t time, Element* oldElement,
                                       Element* newElement)
    : TouchEventArgs(id, source, position, pointerId, time) {
  ReplaceRef(old_, oldElement);
  ReplaceRef(new_, newElement);
}

MouseOverEventArgs::~MouseOverEventArgs() {
  ReleaseRef(old_);
  ReleaseRef(new_);
}

Element* MouseOverEventArgs::GetOldElement() const {
  return AddRefed(old_);
}

Element* MouseOverEventArgs::GetNewElement() const {
  return AddRefed(new_);
}

int32_t FlickEventArgs::GetDirection() const {
  const double a = 360.0 - angle_;
  if (a >= 22.5 && a < 67.5) return 5;
  if (a >= 67.5 && a < 112.5) return 6;
  if (a >= 112.5 && a < 157.5) return 7;
  if (a >= 157.5 && a < 202.5) return 0;
  if (a >= 202.5 && a < 247.5) return 1;
  if (a >= 247.5 && a < 292.5) return 2;
  if (a >= 292.5 && a < 337.5) return 3;
  return 4;
}

RenderingEventArgs::RenderingEventArgs(EventId id, Window* window) : EventArgs(id, window) {
  ReplaceRef(window_, window);
}

RenderingEventArgs::~RenderingEventArgs() {
  ReleaseRef(window_);
}

void RenderingEventArgs::GetRenderRect(int32_t out[4]) const {
  if (!window_ || !out) return;
  const plat::PixelRect& r = window_->GetRenderRect();
  out[0] = r.left;
  out[1] = r.top;
  out[2] = r.right;
  out[3] = r.bottom;
}

int32_t GestureTouchDataEventArgs::GetTouchPoint(int32_t index, GestureTouchPoint* out) const {
  if (!out || index < 0 || index >= GetTouchPointCount()) return 0;
  *out = points_[static_cast<size_t>(index)];
  return 1;
}

DPOINT GestureTouchDataEventArgs::GetFirstPoint() const {
  if (points_.empty()) return {0, 0};
  return {points_[0].x, points_[0].y};
}

DPOINT GestureTouchDataEventArgs::GetSecondPoint() const {
  if (points_.size() < 2) return {0, 0};
  return {points_[1].x, points_[1].y};
}

DPOINT GestureTouchDataEventArgs::GetMidPoint() const {
  if (points_.size() < 2) return {0, 0};
  return {(points_[0].x + points_[1].x) / 2, (points_[0].y + points_[1].y) / 2};
}

}  // namespace PubQuillon
