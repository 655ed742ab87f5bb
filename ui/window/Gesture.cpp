// Two-finger gestures (zoom, rotate, pan, manipulation, multi-select), flicks and the delayed press.

#include "ui/window/Gesture.h"

#include <cmath>

#include "platform/Clock.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/GestureTracker.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

bool IsRunning(int32_t kind) {
  return kind >= kGestureZoom && kind <= kGestureMultiSelect;
}

void AddTouchPoints(GestureTouchDataEventArgs* args, const GestureTracker& tracker) {
  for (const auto& c : tracker.contacts) args->AddTouchPoint({c.current.x, c.current.y, c.pointerId});
}

// Raises a gesture event that carries the touch points of the element's tracker.
template <class Args>
void RaiseGesture(Element* element, Element* original, Args* args) {
  if (GestureTracker* t = element->GetGestureTracker()) AddTouchPoints(args, *t);
  if (original) args->SetOriginalSource(original);
  element->RaiseInputEvent(args);
}

void BeginGesture(Element* element, int32_t kind) {
  GestureTracker* t = element->GetGestureTracker();
  if (!t) return;
  t->gestureKind = kind;
  if (!IsRunning(kind)) return;
  auto args = Make<GestureTouchDataEventArgs>(kEventBeginGesture, element, kind);
  RaiseGesture(element, nullptr, args.Get());
}

void RaiseMultiSelect(Element* element, Element* original) {
  auto args = Make<MultiSelectGestureEventArgs>(kEventMultiSelectGesture, element);
  RaiseGesture(element, original, args.Get());
}

// The event of the running gesture for this move.
void RaiseKindEvent(Element* element, Element* original) {
  GestureTracker* t = element->GetGestureTracker();
  if (!t) return;
  double scale = 0;
  switch (t->gestureKind) {
    case kGestureZoom:
      if (t->Scale(&scale)) {
        auto args = Make<ZoomGestureEventArgs>(kEventZoomGesture, element, scale);
        RaiseGesture(element, original, args.Get());
      }
      break;
    case kGestureRotate: {
      auto args = Make<RotateGestureEventArgs>(kEventRotateGesture, element, t->Rotation());
      RaiseGesture(element, original, args.Get());
      break;
    }
    case kGesturePan: {
      auto args = Make<PanGestureEventArgs>(kEventPanGesture, element, t->PanOffset());
      RaiseGesture(element, original, args.Get());
      break;
    }
    case kGestureManipulation:
      if (t->Scale(&scale)) {
        auto args = Make<ManipulationGestureEventArgs>(kEventManipulationGesture, element, t->PanOffset(),
                                                       t->Rotation(), scale);
        RaiseGesture(element, original, args.Get());
      }
      break;
    default:
      break;
  }
}

// Which gesture two contacts of an undecided gesture make, once one of them has moved far enough;
// kGestureUndecided while it cannot be told yet. `second` is true on a move of the second contact.
int32_t DecideKind(const GestureTracker& t, bool second) {
  const TrackedContact& c0 = t.contacts[0];
  const TrackedContact& c1 = t.contacts[1];
  const double m0 = GestureTracker::Moved(c0), m1 = GestureTracker::Moved(c1);
  if (m0 < kGestureDecideMove && m1 < kGestureDecideMove) return kGestureUndecided;
  if (t.status & kTouchManipulation) return kGestureManipulation;
  const bool zoom = (t.status & kTouchZoom) != 0;
  const bool rotate = (t.status & kTouchRotate) != 0;
  const bool pan = (t.status & kTouchPan) != 0;
  const double r = rotate ? t.Rotation() : 0;
  const double d = std::fabs(t.DistanceChange());
  const bool farEnough = m0 >= kGestureTurnMove || m1 >= kGestureTurnMove;
  const bool turned = r >= 8 && r <= 352;
  if (rotate && !zoom && !pan) return kGestureRotate;
  if (zoom && !rotate && !pan) return kGestureZoom;
  if (pan && !zoom && !rotate) return kGesturePan;
  if (rotate && zoom && !pan) return r >= 6 && r <= 354 ? kGestureRotate : kGestureZoom;
  if (!second) return kGestureUndecided;
  if (rotate && pan && !zoom) {
    if (!farEnough) return kGestureUndecided;
    return turned ? kGestureRotate : kGesturePan;
  }
  if (zoom && pan && !rotate) return d >= kGestureZoomChange ? kGestureZoom : kGesturePan;
  // All three, or none of them.
  if (d >= kGestureZoomChange && (r < 6 || r > 354)) return kGestureZoom;
  if (!farEnough) return kGestureUndecided;
  return turned ? kGestureRotate : kGesturePan;
}

// A delayed or undecided press becomes a real one at `at`: DoubleClicked, or TouchDown with the pointer
// entered in the pressed list.
void PressNow(Element* element, Element* original, int32_t pointerId, const DPOINT& at, int32_t time,
              int32_t flags) {
  if (element->DetectDoubleClick(at, pointerId, time)) return;
  GestureTracker* t = element->GetGestureTracker();
  if (!t) return;
  t->AddPressed(pointerId);
  auto down = Make<TouchEventArgs>(kEventTouchDown, element, at, pointerId, time);
  down->SetFlags(flags);
  if (original) down->SetOriginalSource(original);
  element->RaiseInputEvent(down.Get());
}

// The direction of a stroke in degrees: 0 right, 90 up, 180 left, 270 down on the screen.
double FlickAngle(double dx, double dy) {
  if (dx == 0) return dy > 0 ? 270 : 90;
  double a = std::atan(dy / dx) * -180 / GestureTracker::kPi;
  if (dx < 0)
    a += 180;
  else if (a < 0)
    a += 360;
  return a + 0.0;  // no negative zero
}

}  // namespace

void EndGesture(Element* element) {
  GestureTracker* t = element->GetGestureTracker();
  if (!t) return;
  const int32_t kind = t->gestureKind;
  t->gestureKind = kGestureNone;
  if (!IsRunning(kind)) return;
  auto args = Make<GestureTouchDataEventArgs>(kEventEndGesture, element, kind);
  RaiseGesture(element, nullptr, args.Get());
}

void LiftPressedList(Element* element) {
  GestureTracker* t = element->GetGestureTracker();
  if (!t) return;
  struct Lift {
    int32_t pointer;
    DPOINT point;
  };
  std::vector<Lift> lifts;
  for (int32_t id : t->pressed)
    if (const TrackedContact* c = t->Find(id)) lifts.push_back({id, c->current});
  t->pressed.clear();
  Application* app = GetApplication();
  const int32_t time = static_cast<int32_t>(plat::GetTickCount());
  for (const auto& l : lifts) {
    auto up = Make<TouchEventArgs>(kEventTouchUp, element, l.point, l.pointer, time);
    if (Element* original = app ? app->GetPressedOnElement(l.pointer) : nullptr)
      up->SetOriginalSource(original);
    element->RaiseInputEvent(up.Get());
  }
}

void StartTwoFingerGesture(Element* responder, Element* hit) {
  Ref<Element> hold(responder);
  GestureTracker* t = responder->GetGestureTracker();
  if (!t) return;
  const uint32_t status = t->status;
  auto restart = [&] {
    EndGesture(responder);
    LiftPressedList(responder);
    GestureTracker* now = responder->GetGestureTracker();
    if (now) now->Rebase();
    return now != nullptr;
  };
  if (!restart()) return;
  const int bits =
      ((status & kTouchZoom) ? 1 : 0) + ((status & kTouchRotate) ? 1 : 0) + ((status & kTouchPan) ? 1 : 0);
  if (status & kTouchMultiSelect) {
    if (status & (kTouchZoom | kTouchRotate | kTouchPan | kTouchManipulation)) {
      BeginGesture(responder, kGestureUndecided);
    } else {
      BeginGesture(responder, kGestureMultiSelect);
      if (responder->GetGestureTracker()) RaiseMultiSelect(responder, hit);
    }
  } else if (status & kTouchManipulation) {
    BeginGesture(responder, kGestureManipulation);
  } else if (bits >= 2) {
    BeginGesture(responder, kGestureUndecided);
  } else {
    BeginGesture(responder, (status & kTouchZoom)     ? kGestureZoom
                            : (status & kTouchRotate) ? kGestureRotate
                                                      : kGesturePan);
  }
}

void GestureOnMove(Element* capturing, Element* pressedOn, int32_t pointerId, int32_t time, int32_t flags) {
  Ref<Element> hold(capturing);
  GestureTracker* t = capturing->GetGestureTracker();
  if (!t || !t->Find(pointerId)) return;
  if (t->gestureKind == kGestureUndecided) {
    if (t->contacts.size() >= 2) {
      const int32_t kind = DecideKind(*t, t->contacts[1].pointerId == pointerId);
      if (kind == kGestureUndecided) return;
      BeginGesture(capturing, kind);
    } else {
      if (!(t->status & kTouchDelayPress)) return;
      const TrackedContact& c = t->contacts[0];
      int64_t frequency = 1;
      Application::GetPerformanceFrequency(&frequency);
      const double held =
          static_cast<double>(c.currentStamp - c.startStamp) / (frequency > 0 ? frequency : 1);
      if (held <= kDelayedPressTime && GestureTracker::Moved(c) <= kFlickMaxMove) return;
      const DPOINT start = c.start;
      EndGesture(capturing);
      LiftPressedList(capturing);
      if (capturing->GetGestureTracker()) PressNow(capturing, pressedOn, pointerId, start, time, flags);
      return;
    }
  }
  RaiseKindEvent(capturing, pressedOn);
}

void GestureOnRelease(Element* capturing, Element* pressedOn, int32_t pointerId, const DPOINT& position,
                      int32_t time, int32_t flags) {
  Ref<Element> hold(capturing);
  GestureTracker* t = capturing->GetGestureTracker();
  if (!t || t->gestureKind != kGestureUndecided || t->contacts.empty()) return;
  if (t->status & kTouchMultiSelect) {
    BeginGesture(capturing, kGestureMultiSelect);
    if (capturing->GetGestureTracker()) RaiseMultiSelect(capturing, pressedOn);
    return;
  }
  if (!(t->status & kTouchDelayPress)) return;
  const TrackedContact first = t->contacts[0];
  const double m = GestureTracker::Moved(first);
  EndGesture(capturing);
  LiftPressedList(capturing);
  if (m > kFlickMinMove && m < kFlickMaxMove) {
    const double angle = FlickAngle(first.current.x - first.start.x, first.current.y - first.start.y);
    auto flick = Make<FlickEventArgs>(kEventFlick, capturing, first.start, pointerId, angle, time);
    flick->SetFlags(flags);
    if (pressedOn) flick->SetOriginalSource(pressedOn);
    capturing->RaiseInputEvent(flick.Get());
    return;
  }
  t = capturing->GetGestureTracker();
  if (!t) return;
  t->Rebase();
  PressNow(capturing, pressedOn, pointerId, position, time, flags);
}

}  // namespace PubQuillon
