#pragma once
// Two-finger gestures and the delayed press, on top of the window's pointer operations. The window calls
// these with the element that holds the pointer's capture (its gesture tracker) while the pointer goes
// down, moves and goes up; they raise the gesture events and the late TouchDown and lifted TouchUp
// events on that element. A handler may free the tracker or the element's touch state: every step
// looks the tracker up again after raising.

#include <cstdint>

#include "ui/core/MarkupValue.h"

namespace PubQuillon {

class Element;

// Thresholds, in client pixels and seconds.
inline constexpr double kGestureDecideMove = 30;  // a contact must move this far before a gesture is chosen
inline constexpr double kGestureTurnMove = 60;    // rotate or pan are chosen only after this much
inline constexpr double kGestureZoomChange = 18;  // distance change that says zoom
inline constexpr double kFlickMinMove = 30;       // a delayed press released further than this is a flick...
inline constexpr double kFlickMaxMove = 800;      // ...unless it went this far
inline constexpr double kDelayedPressTime = 0.17;

// The responder now holds its second contact: ends what ran, closes the first finger's TouchDown and
// starts the gesture its status asks for (`hit` is the element under the new contact).
void StartTwoFingerGesture(Element* responder, Element* hit);
// After a captured pointer's points were updated: decides an undecided gesture, raises the running
// gesture's event, or turns a delayed press into a real one.
void GestureOnMove(Element* capturing, Element* pressedOn, int32_t pointerId, int32_t time, int32_t flags);
// A captured pointer goes up while the gesture is undecided: multi-select, flick or a late press.
void GestureOnRelease(Element* capturing, Element* pressedOn, int32_t pointerId, const DPOINT& position,
                      int32_t time, int32_t flags);
// Raises EndGesture for a running gesture (kinds 1-5); the kind becomes 0 in every case.
void EndGesture(Element* element);
// Raises TouchUp for every pointer still owed one, at its contact's current point, and empties the list.
void LiftPressedList(Element* element);

}  // namespace PubQuillon
