// Popup trackers and popup switching. The open popups form a stack, oldest first; opening a popup closes
// every popup opened after a given anchor, at once or after a delay. A press that lands outside every
// open popup closes them all (and is swallowed unless option 4 is set). The stand-in of the system-wide
// mouse hook is the window system's own input: every press of this process is offered here first.

#include <algorithm>

#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/Tracker.h"
#include "ui/window/Window.h"

namespace PubQuillon {

Tracker::Tracker(Object* tracked) : tracked_(AddRefed(tracked)) {}

Tracker::~Tracker() {
  ReleaseRef(tracked_);
  ReleaseRef(target_);
}

void Tracker::Clear() {
  Ref<Tracker> self(this);
  auto args = Make<EventArgs>(kEventTrackerCleared, this);
  RaiseEvent(args.Get());
  ReleaseRef(tracked_);
  if (EventManager* t = target_) {
    target_ = nullptr;
    Object::Dispose(t);
  }
  EventManager::Clear();
}

void Tracker::SetTarget(EventManager* window) {
  if (window == target_) return;
  EventManager* old = target_;
  target_ = AddRefed(window);
  if (old) Object::Dispose(old);
}

void Tracker::RaiseOpened() {
  auto args = Make<EventArgs>(kEventPopupOpened, this);
  RaiseEvent(args.Get());
}

int32_t Application::GetOrCreateTracker(Object* owner, Tracker** out) {
  if (out) *out = nullptr;
  if (!owner || !out) return 0;
  for (Tracker* t : trackers_) {
    if (t->GetTracked() == owner && t->IsAlive()) {
      *out = AddRefed(t);
      return 1;
    }
  }
  auto* t = new Tracker(owner);
  trackers_.push_back(t);
  *out = AddRefed(t);
  return 1;
}

void Application::CancelPendingPopupSwitch() {
  ReleaseRef(pendingAnchor_);
  ReleaseRef(pendingPopup_);
  if (host_) host_->KillTimer(kTimerPopupSwitch);
}

void Application::ReplacePopups(Tracker* anchor, Tracker* popup, int32_t delayMs) {
  Ref<Tracker> holdAnchor(anchor), holdPopup(popup);
  CancelPendingPopupSwitch();
  if (popup) {
    if (host_) host_->RemoveQueuedMessage(kMessageUser + 1);
    if (std::find(openPopups_.begin(), openPopups_.end(), popup) != openPopups_.end()) return;
  }
  if (delayMs != -1) {
    pendingAnchor_ = AddRefed(anchor);
    pendingPopup_ = AddRefed(popup);
    if (host_) host_->SetTimer(kTimerPopupSwitch, static_cast<uint32_t>(delayMs));
    return;
  }
  size_t first = openPopups_.size();
  if (!anchor) {
    first = 0;
  } else {
    auto it = std::find(openPopups_.begin(), openPopups_.end(), anchor);
    if (it != openPopups_.end()) first = static_cast<size_t>(it - openPopups_.begin()) + 1;
  }
  std::vector<Tracker*> closing(openPopups_.begin() + static_cast<std::ptrdiff_t>(first), openPopups_.end());
  openPopups_.resize(first);
  for (Tracker* t : closing) {
    Object::Dispose(t);  // ends with the stack's reference
    StopPopupTracking();
  }
  for (auto it = trackers_.begin(); it != trackers_.end();) {
    if (!(*it)->IsAlive()) {
      (*it)->Release();
      it = trackers_.erase(it);
    } else {
      ++it;
    }
  }
  if (popup) {
    openPopups_.push_back(AddRefed(popup));
    StartPopupTracking();
    popup->RaiseOpened();
  }
}

void Application::RequestClosePopups(int32_t soon) {
  CancelPendingPopupSwitch();
  if (!soon) {
    if (host_)
      host_->SetTimer(kTimerPopupSwitch, 0);
    else
      ReplacePopups(nullptr, nullptr, -1);
    return;
  }
  if (host_ && !host_->HasQueuedMessage(kMessageUser + 1)) host_->PostMessage(kMessageUser + 1, 0, 0);
}

int32_t Application::FindPopupForElement(Element* element, Tracker** out) {
  if (out) *out = nullptr;
  if (!element || !out) return 0;
  Window* w = element->GetWindow();
  for (Tracker* t : openPopups_) {
    if (w && t->GetTarget() == w) {
      *out = AddRefed(t);
      return 1;
    }
  }
  return 0;
}

int32_t Application::HitTestPopups(double screenX, double screenY, Tracker** out) {
  if (out) *out = nullptr;
  for (auto it = openPopups_.rbegin(); it != openPopups_.rend(); ++it) {
    auto* w = dynamic_cast<Window*>((*it)->GetTarget());
    if (!w) continue;
    Ref<Element> content = Adopt(w->GetContent());
    if (!content) return 0;
    plat::NativeWindow* native = w->GetHwnd();
    if (!native) continue;
    int32_t ox = 0, oy = 0;
    native->GetClientOrigin(&ox, &oy);
    Element* hit = nullptr;
    if (w->HitTest({screenX - ox, screenY - oy}, &hit)) {
      if (out) *out = AddRefed(*it);
      hit->Release();
      return 1;
    }
  }
  return 0;
}

int32_t Application::IsWindowTracked(const Window* window) const {
  for (const Window* w = window; w; w = w->GetParentWindow())
    for (Tracker* t : trackers_)
      if (t->GetTarget() == w) return 1;
  return 0;
}

namespace {
PopupHookFactory g_hookFactory = nullptr;
PopupMessageFilter g_messageFilter = nullptr;
}  // namespace

void SetPopupHookFactory(PopupHookFactory factory) {
  g_hookFactory = factory;
}

void SetPopupMessageFilter(PopupMessageFilter filter) {
  g_messageFilter = filter;
}

PopupMessageFilter GetPopupMessageFilter() {
  return g_messageFilter;
}

void Application::StartPopupTracking() {
  if (host_) host_->KillTimer(kTimerHookRelease);
  ++trackingUsers_;
  if (!popupHook_ && g_hookFactory) popupHook_ = g_hookFactory();
}

void Application::StopPopupTracking() {
  if (trackingUsers_ > 0) --trackingUsers_;
  if (trackingUsers_ > 0 || !popupHook_) return;
  if (host_)
    host_->SetTimer(kTimerHookRelease, 10);
  else
    ReleasePopupHook();
}

void Application::ReleasePopupHook() {
  if (trackingUsers_ > 0) return;
  if (Object* hook = popupHook_) {
    popupHook_ = nullptr;
    Object::Dispose(hook);  // ends with the application's reference
  }
}

int32_t Application::IsOverOwnerMenuItem(double screenX, double screenY) {
  if (openPopups_.empty()) return 0;
  auto* popup = dynamic_cast<Window*>(openPopups_.front()->GetTarget());
  Window* owner = popup ? popup->GetParentWindow() : nullptr;
  if (!owner || !owner->GetHwnd()) return 0;
  int32_t ox = 0, oy = 0;
  owner->GetHwnd()->GetClientOrigin(&ox, &oy);
  Element* hit = nullptr;
  if (!owner->HitTest({screenX - ox, screenY - oy}, &hit) || !hit) return 0;
  Ref<Element> held = Adopt(hit);
  for (Element* e = hit; e; e = e->GetParentElement())
    if (IsMenuItemElement(e)) return 1;
  return 0;
}

Window* Application::GetTopPopupWindow() const {
  for (auto it = openPopups_.rbegin(); it != openPopups_.rend(); ++it)
    if (auto* w = dynamic_cast<Window*>((*it)->GetTarget())) return w;
  return nullptr;
}

int32_t Application::OnLowLevelMousePress(uint32_t button, double screenX, double screenY) {
  int32_t swallow = 0;
  if (!openPopups_.empty() && !HitTestPopups(screenX, screenY, nullptr) &&
      !IsOverOwnerMenuItem(screenX, screenY)) {
    RequestClosePopups(1);
    if (!GetOption(kOptionPassOutsideClick)) swallow = 1;
  }
  auto args = Make<LLMouseHookEventArgs>(this, button, screenX, screenY);
  RaiseEvent(args.Get());
  return swallow || args->GetSwallow() ? 1 : 0;
}

}  // namespace PubQuillon
