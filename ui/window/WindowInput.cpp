// Window: the window procedure and pointer, keyboard and mouse-over handling. Every position here is a
// client pixel of this window.

#include <cmath>
#include <cstdlib>

#include "ui/window/Application.h"
#include "ui/window/ControlLook.h"
#include "ui/window/Element.h"
#include "ui/window/Gesture.h"
#include "ui/window/GestureTracker.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Modal.h"
#include "ui/window/TouchInput.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// Whether a key press is the keyboard taking over from the pointer (the focus ring shows from then):
// a modifier on its own, or a shortcut with Ctrl or Alt held, leaves the focus where the pointer put
// it without a ring round it.
bool KeyMovesTheFocus(uint64_t key) {
  if (key == plat::VK_SHIFT || key == plat::VK_CONTROL || key == plat::VK_MENU) return false;
  const plat::WindowSystem& system = plat::GetWindowSystem();
  // Shift is not in this list, so Shift+Tab still counts as keyboard use, while Ctrl+C or Alt with
  // a letter does not.
  for (uint32_t modifier : {plat::VK_CONTROL, plat::VK_MENU})
    if (system.IsKeyDown(modifier) || system.IsKeyHeld(modifier)) return false;
  return true;
}

// Performance-counter value of the last touch, shared by all windows. Zero means no touch has been
// recorded yet, and IsLeftPressNearTouch relies on that.
int64_t g_lastTouchTime = 0;
// Borrowed pointer: only the address is kept, so the routing table must outlive its use here. Null
// switches drag handling off, and each entry is also checked for null before it is called.
const DragRouting* g_dragRouting = nullptr;
// While this is null, no text box is exempt, and WM_KILLFOCUS takes the focus from a focused one
// in the window.
KeepFocusQuery g_keepFocus = nullptr;
constexpr TypeId kTypeTextBox = 117;

plat::WindowSystem& Sys() {
  return plat::GetWindowSystem();
}

// The narrowing to a signed 32-bit value means that times above 2147483647 come out negative, so
// event times should not be compared by plain size.
int32_t MessageTime() {
  return static_cast<int32_t>(Sys().GetMessageTime());
}

// How many contacts an element may hold at once, by its touch-status answer.
int32_t AllowedContacts(uint32_t status) {
  // The gesture bits are tested first, so a status that carries them together with
  // kTouchAnyContacts is still held to two contacts.
  if (status & kTouchGestureBits) return 2;
  // 1 << 30 is simply a count that no real number of contacts reaches.
  if (status & kTouchAnyContacts) return 1 << 30;
  return 1;
}

}  // namespace

void SetKeepFocusQuery(KeepFocusQuery query) {
  g_keepFocus = query;
}

void SetDragRouting(const DragRouting* routing) {
  g_dragRouting = routing;
}

const DragRouting* GetDragRouting() {
  return g_dragRouting;
}

void Window::SetLastTouchTime(int64_t counter) {
  g_lastTouchTime = counter;
}

// Tells a mouse press that follows closely on a touch from a genuine one. With a counter frequency
// of 10,000,000, a gap of 2,000,000 counts is 200 ms; if the double-click time is 500, then 200 <
// 501 and the press counts as near. A gap of exactly 500 ms still does, 501 ms does not.
bool Window::IsLeftPressNearTouch() const {
  if (g_lastTouchTime == 0) return false;
  int64_t now = 0, frequency = 1;
  Application::GetPerformanceCounter(&now);
  Application::GetPerformanceFrequency(&frequency);
  // 64-bit difference: counters far apart never overflow.
  const int64_t ms = std::llabs(now - g_lastTouchTime) * 1000 / (frequency > 0 ? frequency : 1);
  return ms < static_cast<int64_t>(Sys().GetDoubleClickTime()) + 1;
}

// A hit comes back with a reference that the caller owns, which is why callers wrap it in Adopt.
// The out pointer is cleared before the content check, so it can be read even when the answer is
// 0.
int32_t Window::HitTest(const DPOINT& position, Element** out) {
  if (!out) return 0;
  *out = nullptr;
  if (!content_) return 0;
  return content_->HitTest(position, out);
}

// Pointer input that comes before the window's first frame (its start stalled) would hit-test content
// that has not been laid out yet, and a press would be lost: the frame's update pass runs first while
// the content still waits for its measure or arrange.
void Window::LayOutBeforePointerInput() {
  // With clean content this costs one flag test, so it can be called ahead of each hit test that
  // needs a valid layout.
  if (!content_ || !content_->GetStateFlags().Test(kStateMeasureDirty | kStateArrangeDirty)) return;
  if (Application* app = GetApplication())
    if (ElementUpdateQueues* queues = app->GetElementUpdateQueues()) queues->RunUpdatePass();
}

// Works out which element the mouse is over and raises leave and enter when that changes. A null
// position means the place is unknown, and the cursor is asked for it.
void Window::UpdateMouseOver(const DPOINT* position) {
  Application* app = GetApplication();
  if (!app) return;
  LayOutBeforePointerInput();
  DPOINT p{0, 0};
  if (position) {
    p = *position;
  } else if (native_) {
    int32_t sx = 0, sy = 0, ox = 0, oy = 0;
    Sys().GetCursorPos(&sx, &sy);
    native_->GetClientOrigin(&ox, &oy);
    // Screen to client: a cursor at (500, 300) over a client origin of (120, 80) gives (380, 220).
    p = {static_cast<double>(sx - ox), static_cast<double>(sy - oy)};
  }
  Ref<Element> candidate;
  // A disabled native window yields no candidate, so an element that was under the mouse still
  // gets its leave event.
  if (!native_ || enabled_) {
    Element* hit = nullptr;
    HitTest(p, &hit);
    candidate = Adopt(hit);
  }
  // Pointer id -1 is the mouse. While its button is held on an element, only that element can be
  // the one under the mouse; over anything else the answer is none, so neighbours do not light up
  // during a press.
  Element* pressed = app->GetPressedOnElement(-1);
  if (pressed && candidate.Get() != pressed) candidate = nullptr;
  Ref<Element> old(app->GetMouseOverElement());
  {
    // This query has no target element and goes to the application's pre-filter alone; a true
    // answer vetoes the new candidate.
    auto query =
        Make<MouseOverEventArgs>(kEventMouseOverQuery, nullptr, p, -1, 0, old.Get(), candidate.Get());
    if (app->PreFilterEvent(query.Get())) candidate = nullptr;
  }
  if (candidate.Get() == old.Get()) return;
  // The record changes before the events are raised, so a handler that asks for the element under
  // the mouse already sees the new one.
  app->SetMouseOverElement(candidate.Get());
  // Leave comes before enter, and each event names the other element as related. Either may be
  // null, when the mouse comes from or goes to no element.
  if (old) {
    auto leave = Make<MouseEnterLeaveEventArgs>(kEventMouseLeave, old.Get(), p, -1, 0);
    leave->SetRelatedElement(candidate.Get());
    old->RaiseInputEvent(leave.Get());
  }
  if (candidate) {
    auto enter = Make<MouseEnterLeaveEventArgs>(kEventMouseEnter, candidate.Get(), p, -1, 0);
    enter->SetRelatedElement(old.Get());
    candidate->RaiseInputEvent(enter.Get());
  }
}

// Starts a press: finds the hit element, asks along its route who takes the contact, then records
// capture and tracking before any down event. OnPointerMove and OnPointerUp work from those
// records, so a return before they are set leaves the contact uncaptured.
void Window::OnPointerDown(int32_t pointerId, const DPOINT& position, int32_t time, int32_t flags) {
  Application* app = GetApplication();
  if (!app) return;
  // Handlers run below may drop the last outside reference to this window; this one keeps it alive
  // until the method returns.
  Ref<Window> self(this);
  // A capture left under this id, for instance by a press whose release never arrived, must not be
  // taken for the new one.
  app->ClearCaptureElement(pointerId);
  if (native_) {
    Sys().SetCapture(native_.get());
    Sys().SetFocus(native_.get());
  }
  if (!content_) return;
  LayOutBeforePointerInput();
  Element* hitRaw = nullptr;
  HitTest(position, &hitRaw);
  Ref<Element> hit = Adopt(hitRaw);
  // A press that no element takes is still shown to the application's pre-filter, but is raised on
  // no element.
  auto preFilterOnly = [&](Element* original) {
    auto down = Make<TouchEventArgs>(kEventTouchDown, nullptr, position, pointerId, time);
    down->SetFlags(flags);
    if (original) down->SetOriginalSource(original);
    app->PreFilterEvent(down.Get());
  };
  if (!hit) {
    preFilterOnly(nullptr);
    return;
  }
  // The hit element and the one that answers can differ: a press on a label inside a button hits
  // the label, while the button may handle the query and so become the source. That source is the
  // responder from here on.
  auto query = Make<QueryTouchStatusEventArgs>(kEventQueryTouchStatus, hit.Get(), position, pointerId, time);
  query->SetFlags(flags);
  hit->RaiseRoutedEvent(query.Get());
  if (!query->GetHandled()) {
    preFilterOnly(hit.Get());
    return;
  }
  Ref<Object> responderObject = Adopt(query->GetSource());
  auto* responder = dynamic_cast<Element*>(responderObject.Get());
  if (!responder || !responder->IsEnable()) return;
  const uint32_t status = query->GetStatus();
  if (!app->GetOption(kOptionPressAnyCapture) && !(status & kTouchAcceptWhileCaptured) &&
      app->HasOtherCapture(responder))
    return;
  // The count is taken before this contact is added. With a limit of 1, a second contact is
  // refused; with a limit of 2, a third is.
  if (app->CountCaptures(responder) >= AllowedContacts(status)) return;
  // Two records are kept per contact: the element actually hit, later used as the original source,
  // and the responder that receives the events. OnPointerUp clears both.
  app->SetPressedOnElement(pointerId, hit.Get());
  app->SetCaptureElement(pointerId, responder);
  GestureTracker* tracker = responder->GetOrCreateGestureTracker();
  int64_t stamp = 0;
  Application::GetPerformanceCounter(&stamp);
  // The contact must be entered before the branches below, since the two-finger test counts it.
  tracker->Enter(pointerId, position, stamp);
  tracker->status = status;
  const bool gestures = (status & kTouchGestureBits) != 0;
  auto pressNormally = [&] {
    // A press used up as a double click is never marked as pressed, so its later moves and release
    // raise no touch events on the responder.
    if (responder->DetectDoubleClick(position, pointerId, time)) return;
    tracker->AddPressed(pointerId);
    auto down = Make<TouchEventArgs>(kEventTouchDown, responder, position, pointerId, time);
    down->SetFlags(flags);
    down->SetOriginalSource(hit.Get());
    responder->RaiseInputEvent(down.Get());
  };
  // The order matters: an element that takes any number of contacts gets a plain press for each
  // and never starts a two-finger gesture here, even with gesture bits set.
  if (status & kTouchAnyContacts) {
    pressNormally();
  } else if (gestures && tracker->contacts.size() == 2) {
    StartTwoFingerGesture(responder, hit.Get());
  } else if (status & kTouchDelayPress) {
    // No down event yet. The contact stays undecided while it moves; if it is still undecided when
    // lifted, OnPointerUp hands it to GestureOnRelease.
    tracker->gestureKind = kGestureUndecided;
  } else {
    pressNormally();
  }
}

void Window::OnPointerMove(int32_t pointerId, const DPOINT& position, int32_t time, int32_t flags) {
  Application* app = GetApplication();
  if (!app) return;
  Ref<Window> self(this);
  // Runs before the capture is read, because enter and leave handlers may change it.
  if (pointerId == -1) UpdateMouseOver(&position);
  Ref<Element> capturing(app->GetCaptureElement(pointerId));
  Ref<Element> pressedOn(app->GetPressedOnElement(pointerId));
  // A true answer means the drag has used the move, and neither gestures nor the captured element
  // see it.
  if (capturing && g_dragRouting && g_dragRouting->pointerMove &&
      g_dragRouting->pointerMove(this, pointerId, position, time, flags))
    return;
  // Without a capture the move is a hover, raised on whatever lies under the pointer at this
  // moment.
  if (!capturing) {
    Element* hit = nullptr;
    HitTest(position, &hit);
    Ref<Element> under = Adopt(hit);
    if (under) {
      auto hover = Make<TouchEventArgs>(kEventPointerHover, under.Get(), position, pointerId, time);
      hover->SetFlags(flags);
      under->RaiseInputEvent(hover.Get());
    }
    return;
  }
  if (GestureTracker* tracker = capturing->GetGestureTracker()) {
    TrackedContact* c = tracker->Find(pointerId);
    if (c) {
      // A repeated report of the same position is dropped, so the previous point and stamp keep
      // describing the last real movement.
      if (c->current.x == position.x && c->current.y == position.y) return;
      c->previous = c->current;
      c->previousStamp = c->currentStamp;
      c->current = position;
      Application::GetPerformanceCounter(&c->currentStamp);
      GestureOnMove(capturing.Get(), pressedOn.Get(), pointerId, time, flags);
    }
    tracker = capturing->GetGestureTracker();  // a handler may have freed it
    // Only a contact whose press was delivered gets move events; one still undecided, or used up
    // by a double click, stops here.
    if (!tracker || !tracker->IsPressed(pointerId)) return;
  } else {
    return;
  }
  auto move = Make<TouchEventArgs>(kEventTouchMove, capturing.Get(), position, pointerId, time);
  move->SetFlags(flags);
  if (pressedOn) move->SetOriginalSource(pressedOn.Get());
  capturing->RaiseInputEvent(move.Get());
}

// Ends a contact. The records are cleared first and events are raised afterwards from the local
// references, so a handler already finds the pointer free.
void Window::OnPointerUp(int32_t pointerId, const DPOINT& position, int32_t time, int32_t flags) {
  Application* app = GetApplication();
  if (!app) return;
  Ref<Window> self(this);
  Ref<Element> capturing(app->GetCaptureElement(pointerId));
  Ref<Element> pressedOn(app->GetPressedOnElement(pointerId));
  // Unlike for a move, the drag's part here does not end the method; the normal release follows.
  if (capturing && g_dragRouting && g_dragRouting->pointerUp)
    g_dragRouting->pointerUp(this, pointerId, position, time, flags);
  app->ClearCaptureElement(pointerId);
  app->ClearPressedOnElement(pointerId);
  // The native capture is given back only after the last captured contact has gone and only if
  // this window holds it. A capture-changed message caused by this finds no entries left to
  // release.
  if (!app->HasAnyCapture() && native_ && Sys().GetCapture() == native_.get()) Sys().ReleaseCapture();
  if (!capturing) {
    auto up = Make<TouchEventArgs>(kEventTouchUp, nullptr, position, pointerId, time);
    up->SetFlags(flags);
    if (pressedOn) up->SetOriginalSource(pressedOn.Get());
    app->PreFilterEvent(up.Get());
    ForgetPrimaryTouchContact(pointerId);
    return;
  }
  GestureTracker* tracker = capturing->GetGestureTracker();
  // A contact lifted while still undecided, such as a short tap on an element that delays its
  // press, is settled here, before EndGesture.
  if (tracker && tracker->gestureKind == kGestureUndecided)
    GestureOnRelease(capturing.Get(), pressedOn.Get(), pointerId, position, time, flags);
  EndGesture(capturing.Get());
  // Fetched again, since the calls above can run handlers that free the tracker, and
  // GestureOnRelease may have changed whether the contact counts as pressed.
  tracker = capturing->GetGestureTracker();
  if (tracker && tracker->IsPressed(pointerId)) {
    // The pressed mark goes before the event, so a handler that causes another release of this
    // contact does not raise a second up.
    tracker->RemovePressed(pointerId);
    auto up = Make<TouchEventArgs>(kEventTouchUp, capturing.Get(), position, pointerId, time);
    up->SetFlags(flags);
    if (pressedOn) up->SetOriginalSource(pressedOn.Get());
    capturing->RaiseInputEvent(up.Get());
  }
  tracker = capturing->GetGestureTracker();  // a handler may have freed it
  if (tracker) {
    tracker->Remove(pointerId);
    // The touch state lives only as long as some contact is tracked; other fingers still down on
    // the element keep it.
    if (tracker->contacts.empty()) capturing->FreeTouchState();
  }
  ForgetPrimaryTouchContact(pointerId);
}

// Releases captured contacts whichever window their elements belong to, unlike EndOwnPresses,
// which keeps to this one.
void Window::OnCaptureLost() {
  ReleasePresses(false);
}

void Window::EndOwnPresses() {
  Ref<Window> self(this);
  ReleasePresses(true);
  if (native_ && Sys().GetCapture() == native_.get()) Sys().ReleaseCapture();
}

// Ends presses as if each pointer had been lifted at its last known place, so elements get their
// usual release handling and do not stay pressed.
void Window::ReleasePresses(bool ownOnly) {
  Application* app = GetApplication();
  if (!app) return;
  Ref<Window> self(this);
  struct Release {
    int32_t pointer;
    DPOINT point;
  };
  // The entries are gathered first because OnPointerUp removes captures; releasing inside the
  // indexed loop would change the list being walked.
  std::vector<Release> releases;
  for (int32_t i = 0; i < app->GetCaptureCount(); ++i) {
    Element* e = nullptr;
    int32_t id = 0;
    if (!app->GetCaptureEntry(&e, &id, i)) continue;
    Ref<Element> holder = Adopt(e);
    if (!holder || (ownOnly && holder->GetWindow() != this)) continue;
    DPOINT p{0, 0};
    bool known = false;
    // The contact's own last position is preferred. The cursor is used only when the holder tracks
    // no such contact, and without a native window either the point stays (0, 0).
    if (GestureTracker* t = holder->GetGestureTracker())
      if (TrackedContact* c = t->Find(id)) {
        p = c->current;
        known = true;
      }
    if (!known && native_) {
      int32_t sx = 0, sy = 0, ox = 0, oy = 0;
      Sys().GetCursorPos(&sx, &sy);
      native_->GetClientOrigin(&ox, &oy);
      p = {static_cast<double>(sx - ox), static_cast<double>(sy - oy)};
    }
    releases.push_back({id, p});
  }
  for (const auto& r : releases) OnPointerUp(r.pointer, r.point, MessageTime(), 0);
}

// Right presses take no capture, so OnRButtonUp does its own hit test and may reach another
// element than the down did. A nonzero HitTest answer is relied on to mean that the hit was filled
// in.
void Window::OnRButtonDown(int32_t pointerId, const DPOINT& position, int32_t time) {
  Element* hit = nullptr;
  if (!HitTest(position, &hit)) return;
  Ref<Element> e = Adopt(hit);
  if (!e->IsEnable()) return;
  auto args = Make<TouchEventArgs>(kEventRButtonDown, e.Get(), position, pointerId, time);
  e->RaiseInputEvent(args.Get());
}

void Window::OnRButtonUp(int32_t pointerId, const DPOINT& position, int32_t time) {
  Element* hit = nullptr;
  if (!HitTest(position, &hit)) return;
  Ref<Element> e = Adopt(hit);
  if (!e->IsEnable()) return;
  auto args = Make<TouchEventArgs>(kEventRButtonUp, e.Get(), position, pointerId, time);
  e->RaiseInputEvent(args.Get());
}

// The wheel message carries screen coordinates, unlike the button and move messages, so the client
// origin is subtracted before the hit test.
void Window::OnMouseWheel(uint64_t wParam, int64_t lParam) {
  int32_t ox = 0, oy = 0;
  if (native_) native_->GetClientOrigin(&ox, &oy);
  const DPOINT p{static_cast<double>(plat::PointX(lParam) - ox),
                 static_cast<double>(plat::PointY(lParam) - oy)};
  Element* hit = nullptr;
  if (!HitTest(p, &hit)) return;
  Ref<Element> e = Adopt(hit);
  if (!e->IsEnable()) return;
  // The high word is signed: 0x0078 gives 120, and 0xFF88 gives -120 through the 16-bit cast.
  // Without that cast, turning the wheel back would read as 65416.
  const double delta = static_cast<int16_t>(static_cast<uint16_t>((wParam >> 16) & 0xFFFF));
  auto args = Make<MouseWheelEventArgs>(kEventMouseWheel, e.Get(), p, delta,
                                        static_cast<int32_t>(wParam & 0xFFFF), MessageTime());
  e->RaiseInputEvent(args.Get());
}

// The target is the application's focused element, not something looked up in this window, so the
// event follows the focus whichever window got the message. A missing or disabled target drops the
// key.
void Window::RaiseKeyEvent(EventId id, uint64_t wParam, int64_t lParam) {
  Application* app = GetApplication();
  Element* focused = app ? app->GetFocusedElement() : nullptr;
  if (!focused || !focused->IsEnable()) return;
  Ref<Element> e(focused);
  auto args = Make<KeyEventArgs>(id, e.Get(), wParam, lParam);
  e->RaiseInputEvent(args.Get());
}

void Window::RaiseCharEvent(EventId id, uint64_t wParam, int64_t lParam) {
  Application* app = GetApplication();
  Element* focused = app ? app->GetFocusedElement() : nullptr;
  if (!focused || !focused->IsEnable()) return;
  Ref<Element> e(focused);
  auto args = Make<CharEventArgs>(id, e.Get(), wParam, lParam);
  e->RaiseInputEvent(args.Get());
}

void Window::OnMouseLeaveMessage() {
  Application* app = GetApplication();
  if (!app) return;
  Element* over = app->GetMouseOverElement();
  if (!over) return;
  // The mouse may already be over an element of another window when this message arrives; that
  // element must keep its state.
  if (over->GetWindow() == this) {
    Ref<Element> e(over);
    app->SetMouseOverElement(nullptr);
    auto leave = Make<MouseEnterLeaveEventArgs>(kEventMouseLeave, e.Get(), DPOINT{0, 0}, -1, 0);
    e->RaiseInputEvent(leave.Get());
  }
  app->GetMouseMoveRecord().window = nullptr;
}

void Window::OnCloseMessage() {
  // Closing a window ends the loop its screen runs in, and only that one (the main window's loop is the
  // application's). A window without a loop of its own is hidden: it never ends another window's loop.
  if (modal_)
    modal_->EndModal(0);
  else
    Show(0);
}

// Messages pass through fixed stages: the popup filter, the window's own callback, then the
// default handling in the switch. Either of the first two can end the processing.
int64_t Window::FrameworkWindowProc(plat::NativeWindow* hwnd, uint32_t message, uint64_t wParam,
                                    int64_t lParam) {
  auto* window = hwnd ? static_cast<Window*>(hwnd->GetUserData()) : nullptr;
  if (!window) {
    // A handle whose window is gone: touch still counts as touch, and the data handles are closed.
    if (message == plat::WM_TOUCH) {
      int64_t now = 0;
      Application::GetPerformanceCounter(&now);
      SetLastTouchTime(now);
      plat::CloseTouchInputHandle(reinterpret_cast<plat::HTOUCHINPUT>(lParam));
    }
    if (message == plat::WM_GESTURE)
      plat::CloseGestureInfoHandle(reinterpret_cast<plat::HGESTUREINFO>(lParam));
    return message == plat::WM_TABLET_QUERYSYSTEMGESTURESTATUS ? plat::kTabletDisablePressAndHoldAndFlicks
                                                               : 0;
  }
  // The filter, the callback or any handler may close the window, so it is held for the whole
  // message.
  Ref<Window> hold(window);
  if (PopupMessageFilter filter = GetPopupMessageFilter())
    if (filter(window, message, wParam, lParam)) return 0;
  // A key is the keyboard in use also when the window's own callback takes it (a dialog's Tab and
  // arrows, the main frame's shortcuts): the focus it moves, or that a window it opens starts with,
  // shows its ring.
  if ((message == plat::WM_KEYDOWN || message == plat::WM_SYSKEYDOWN) && KeyMovesTheFocus(wParam))
    SetKeyboardInUse(true);
  if (window->callback_) {
    int32_t handled = 0;
    // The result counts only if the callback sets handled; otherwise it is discarded and the
    // message goes on to the switch.
    const int64_t result = window->callback_(window, message, wParam, lParam, &handled);
    if (handled) return result;
  }
  Application* app = GetApplication();
  const DPOINT point{static_cast<double>(plat::PointX(lParam)), static_cast<double>(plat::PointY(lParam))};
  const int32_t time = MessageTime();
  // While the application reports a captured touch, mouse moves and button messages are dropped
  // below, so one finger does not act as two pointers.
  const bool touchHolds = app && app->IsTouchCaptured(nullptr);
  switch (message) {
    case plat::WM_DESTROY:
      window->OnCloseMessage();
      return 0;
    case plat::WM_SIZE:
      window->UpdateLayout();
      return 0;
    case plat::WM_DPICHANGED:
      // A top-level window moved onto a monitor of another scale.
      if (!window->GetParentWindow())
        if (Application* app = GetApplication()) app->TakeMonitorScale(window);
      return 0;
    case plat::WM_KILLFOCUS:
      // A text box that the window's losing the focus leaves focused would keep its caret and its
      // focused look: it loses the keyboard focus too, unless it keeps it on purpose. A text box of
      // another window (the dialog the keyboard went to) keeps it.
      if (app) {
        Element* focused = app->GetFocusedElement();
        // Both conditions are needed because the focus is kept per application: the focused
        // element can be of another type or sit in another window.
        if (focused && focused->GetTypeId() == kTypeTextBox && focused->GetWindow() == window &&
            !(g_keepFocus && g_keepFocus(focused)))
          app->SetFocusedElement(nullptr);
      }
      return 0;
    case plat::WM_PAINT:
      // Nothing is drawn here; the whole client area is marked dirty and a repaint is requested.
      // The rectangle is stored as edges and passed on as a size: edges 10, 20, 110, 70 become 100
      // by 50.
      if (window->assignedDevice_) {
        window->RequestRepaint();
        window->AddDirtyRect(window->client_[0], window->client_[1], window->client_[2] - window->client_[0],
                             window->client_[3] - window->client_[1]);
      }
      return 0;
    case plat::WM_CLOSE:
      window->OnCloseMessage();
      return 0;
    case plat::WM_ACTIVATEAPP:
      // Zero means the application is being deactivated. Button releases may then go elsewhere, so
      // presses are ended now and popups are asked to close.
      if (wParam == 0) {
        window->OnCaptureLost();
        if (app) app->RequestClosePopups(0);
      }
      return 0;
    case plat::WM_KEYDOWN:
      window->RaiseKeyEvent(kEventKeyDown, wParam, lParam);
      return 0;
    case plat::WM_KEYUP:
      window->RaiseKeyEvent(kEventKeyUp, wParam, lParam);
      return 0;
    case plat::WM_SYSKEYDOWN:
      window->RaiseKeyEvent(kEventSysKeyDown, wParam, lParam);
      return 0;
    case plat::WM_CHAR:
      window->RaiseCharEvent(kEventChar, wParam, lParam);
      return 0;
    case plat::WM_IME_CHAR:
      window->RaiseCharEvent(kEventIMEChar, wParam, lParam);
      return 0;
    case plat::WM_DROPFILES:
      // Desktop drops go to the window's registered drop target; without one they are ignored.
      if (wParam && window->dropTarget_ && g_dragRouting && g_dragRouting->systemDrop)
        g_dragRouting->systemDrop(window, *reinterpret_cast<const plat::DropPayload*>(wParam));
      return 0;
    case plat::WM_IME_STARTCOMPOSITION:
    case plat::WM_IME_ENDCOMPOSITION: {
      Element* focused = app ? app->GetFocusedElement() : nullptr;
      if (focused && focused->IsEnable()) {
        Ref<Element> e(focused);
        auto args = Make<CompositionEventArgs>(
            message == plat::WM_IME_STARTCOMPOSITION ? kEventStartComposition : kEventEndComposition, e.Get(),
            wParam, lParam);
        e->RaiseInputEvent(args.Get());
      }
      return 0;
    }
    case plat::WM_MOUSEMOVE:
      if (touchHolds) return 0;
      // Windows reports a mouse leave once per request, so the request is renewed with each move.
      hwnd->TrackMouseLeave();
      window->OnPointerMove(-1, point, time, 0);
      if (app) {
        MouseMoveRecord& r = app->GetMouseMoveRecord();
        r.window = window;
        r.trackingHandle = hwnd;
        r.wParam = wParam;
        r.lParam = lParam;
      }
      return 0;
    case plat::WM_LBUTTONDOWN:
    // The second press of a double click arrives as its own message and is treated as an ordinary
    // press; DetectDoubleClick in OnPointerDown recognises the pair.
    case plat::WM_LBUTTONDBLCLK:
    case plat::WM_RBUTTONDOWN: {
      SetKeyboardInUse(false);
      // The process's own stand-in of the low-level mouse hook: popups see every press first.
      if (app && (app->HasOpenPopups() || app->IsPopupTrackingActive())) {
        int32_t ox = 0, oy = 0;
        hwnd->GetClientOrigin(&ox, &oy);
        // Popups work in screen pixels, hence the added origin. A true answer means the press was
        // used up and must not reach the content.
        if (app->OnLowLevelMousePress(message, point.x + ox, point.y + oy)) return 0;
        // A popup reacting to the press may have closed this window; the reference keeps the
        // object valid, but it should take no more input.
        if (!window->IsAlive()) return 0;
      }
      if (touchHolds) return 0;
      if (message == plat::WM_RBUTTONDOWN) {
        window->OnRButtonDown(-1, point, time);
      } else if (!window->IsLeftPressNearTouch()) {
        window->OnPointerDown(-1, point, time, 0);
      }
      return 0;
    }
    case plat::WM_LBUTTONUP:
      if (!touchHolds) window->OnPointerUp(-1, point, time, 0);
      return 0;
    case plat::WM_RBUTTONUP:
      if (!touchHolds) window->OnRButtonUp(-1, point, time);
      return 0;
    case plat::WM_MOUSEWHEEL:
      window->OnMouseWheel(wParam, lParam);
      return 0;
    case plat::WM_CAPTURECHANGED:
      // If this window still holds the capture, as after setting it again during a press, nothing
      // was lost and the presses go on.
      if (Sys().GetCapture() != hwnd) window->OnCaptureLost();
      return 0;
    case plat::WM_MOUSELEAVE:
      window->OnMouseLeaveMessage();
      return 0;
    case plat::WM_SETCURSOR:
      // A nonzero answer tells the system that the cursor has been dealt with, so it does not put
      // its default one in place.
      return window->cursor_ ? 1 : 0;
    case plat::WM_TOUCH:
      return window->OnTouchMessage(wParam, lParam);
    case plat::WM_GESTURE:
      return window->OnGesture(wParam, lParam);
    case plat::WM_TABLET_FLICK: {
      int32_t handled = 0;
      return window->OnSysFlick(wParam, lParam, &handled);
    }
    case plat::WM_TABLET_QUERYSYSTEMGESTURESTATUS:
      return window->OnQuerySysGestureStatus(wParam, lParam);
    default:
      return 0;
  }
}

}  // namespace PubQuillon
