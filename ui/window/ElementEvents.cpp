// Element: routed events, class handlers, hit testing, coordinate conversions, event names, double
// clicks, tool tips and the font description.

#include <cmath>
#include <cstring>
#include <cwchar>

#include "ui/core/EventArgs.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/GestureTracker.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/ToolTips.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

struct EventName {
  const char* name;
  EventId id;
};

// Rows are searched from the top with a linear scan, and a name that is not listed resolves to 0.
const EventName kEventNames[] = {
    {"TouchDown", kEventTouchDown},
    {"TouchUp", kEventTouchUp},
    {"SysBeginGesture", kEventSysBeginGesture},
    {"SysEndGesture", kEventSysEndGesture},
    {"SysZoomGesture", kEventSysZoomGesture},
    {"SysPanGesture", kEventSysPanGesture},
    {"SysRotateGesture", kEventSysRotateGesture},
    {"MouseWheel", kEventMouseWheel},
    {"QuerySysGestureStatus", kEventQuerySysGestureStatus},
    {"SysFlick", kEventSysFlick},
    {"QueryDragDropStatus", kEventQueryDragDropStatus},
    {"DragDrop", kEventDragDrop},
    {"KeyDown", kEventKeyDown},
    {"KeyUp", kEventKeyUp},
    {"KillFocus", kEventKillFocus},
    {"SetFocus", kEventSetFocus},
    {"PropertyChanged", kEventPropertyChanged},
    {"QueryTouchStatus", kEventQueryTouchStatus},
    {"BeginGesture", kEventBeginGesture},
    {"EndGesture", kEventEndGesture},
    {"PanGesture", kEventPanGesture},
    {"RotateGesture", kEventRotateGesture},
    {"ManipulationGesture", kEventManipulationGesture},
    {"MultiSelectGesture", kEventMultiSelectGesture},
    {"Flick", kEventFlick},
    {"DoubleClicked", kEventDoubleClicked},
    {"StartDragDrop", kEventStartDragDrop},
    {"EndDragDrop", kEventEndDragDrop},
    {"RButtonDown", kEventRButtonDown},
    {"RButtonUp", kEventRButtonUp},
    {"FinishedApplyTemplate", kEventFinishedApplyTemplate},
    {"QueryDragImageStatus", kEventQueryDragImageStatus},
    {"QueryStartDragImageStatus", kEventQueryStartDragImageStatus},
    {"QueryEndDragImageStatus", kEventQueryEndDragImageStatus},
    {"IntegrateStage", kEventIntegrateStage},
    {"RenderTransformChanged", kEventRenderTransformChanged},
    {"MouseEnter", kEventMouseEnter},
    {"MouseLeave", kEventMouseLeave},
    {"Char", kEventChar},
    {"IMEChar", kEventIMEChar},
};
// Adding or removing a row breaks the build until the count here is changed to match.
static_assert(sizeof(kEventNames) / sizeof(kEventNames[0]) == 40, "40 named element events");

// Folds only A to Z, so the result does not depend on the locale and other bytes must match
// exactly.
bool EqualsIgnoreAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  // The loop stops at the shorter string's terminator, so equality holds only when both have
  // ended. "keyup" equals "KeyUp", while "KeyUp" against "KeyUpX" compares 0 with 'X' and fails.
  return *a == *b;
}

// The process-wide double-click state: the last pressed element (uncounted), its time and position.
struct DoubleClickState {
  // Compared with this by address and not dereferenced here, which is why no reference is held.
  const Element* element = nullptr;
  uint32_t time = 0;
  DPOINT position{0, 0};
};
DoubleClickState g_doubleClick;
uint32_t g_doubleClickTime = 500;

}  // namespace

// Returns 0 for a null or unknown name, so callers have to treat 0 as "no event".
EventId GetElementEventIdByName(const char* name) {
  if (!name) return 0;
  for (const auto& row : kEventNames)
    if (EqualsIgnoreAsciiCase(row.name, name)) return row.id;
  return 0;
}

EventId Element::GetEventIdByName(const char* name) {
  return GetElementEventIdByName(name);
}

// Forgets the pending first press, so the next press can only start a new pair.
void ResetDoubleClickState() {
  g_doubleClick = DoubleClickState();
}

uint32_t GetDoubleClickTime() {
  return g_doubleClickTime;
}

void SetDoubleClickTime(uint32_t ms) {
  g_doubleClickTime = ms;
}

// ---- Routing ----

void Element::RaiseInputEvent(EventArgs* args) {
  // The application's filter sees the event before any element does. A nonzero result drops it
  // completely: no preview, so no focus change on touch down, and no triggers or handlers. Without
  // an application the event is routed directly.
  if (!args) return;
  if (Application* app = GetApplication())
    if (app->PreFilterEvent(args)) return;
  RaiseRoutedEvent(args);
}

// Entry point for the element where the event starts. Preview and event triggers run only here,
// because bubbling re-enters at InvokeHandlers and therefore does not repeat them on the
// ancestors.
void Element::RaiseRoutedEvent(EventArgs* args) {
  if (!args) return;
  // Holds a reference for the whole call, since a handler may drop the last other reference to
  // this element while the steps below still use it.
  Ref<Element> self(this);
  PreviewEvent(args);
  if (args->GetHandled()) return;
  FireEventTriggers(args->GetEventId());
  InvokeHandlers(args);
}

// Runs one level of the route: RaiseEvent first, then the class handler, then the parent. An event
// marked handled by RaiseEvent goes to OnEventHandled and reaches neither the class handler nor
// the ancestors; one marked by the class handler just stops bubbling.
void Element::InvokeHandlers(EventArgs* args) {
  Ref<Element> self(this);
  RaiseEvent(args);
  if (args->GetHandled()) {
    OnEventHandled(args);
    return;
  }
  DispatchClassHandler(args);
  if (!args->GetHandled()) BubbleToParent(args);
}

// The recursion through InvokeHandlers ends at the element without a parent, or at the first level
// that marks the event handled. The same args object travels all the way, so anything a handler
// changes in it is seen further up.
void Element::BubbleToParent(EventArgs* args) {
  Element* parent = GetParentElement();
  if (!parent) return;
  // The source is rewritten at each level, so handlers on an ancestor see that ancestor as the
  // source and not the element where the event began.
  args->SetSource(parent);
  parent->InvokeHandlers(args);
}

// Maps the event id to its virtual-style On... method. It runs once per level of the route, so an
// ancestor's class handler also gets events that began in a descendant. Ids without a case do
// nothing here and still bubble.
void Element::DispatchClassHandler(EventArgs* args) {
  switch (args->GetEventId()) {
    case kEventTouchDown:
      OnTouchDown(args);
      break;
    case kEventTouchUp:
      OnTouchUp(args);
      break;
    case kEventTouchMove:
      OnTouchMove(args);
      break;
    case kEventSysBeginGesture:
      OnSysBeginGesture(args);
      break;
    case kEventSysEndGesture:
      OnSysEndGesture(args);
      break;
    case kEventSysZoomGesture:
      OnSysZoomGesture(args);
      break;
    case kEventSysPanGesture:
      OnSysPanGesture(args);
      break;
    case kEventSysRotateGesture:
      OnSysRotateGesture(args);
      break;
    case kEventMouseWheel:
      OnMouseWheel(args);
      break;
    case kEventQuerySysGestureStatus:
      OnQuerySysGestureStatus(args);
      break;
    case kEventSysFlick:
      OnSysFlick(args);
      break;
    case kEventQueryDragDropStatus:
      OnQueryDragDropStatus(args);
      break;
    case kEventDragDrop:
      OnDragDrop(args);
      break;
    case kEventKeyDown:
      // Both key-down handlers, the handled flag not consulted between them.
      OnKeyDown(args);
      OnSysKeyDown(args);
      break;
    case kEventKeyUp:
      OnKeyUp(args);
      break;
    case kEventKillFocus:
      OnKillFocus(args);
      break;
    case kEventSetFocus:
      OnSetFocus(args);
      break;
    case kEventQueryTouchStatus:
      OnQueryTouchStatus(args);
      break;
    case kEventBeginGesture:
      OnBeginGesture(args);
      break;
    case kEventEndGesture:
      OnEndGesture(args);
      break;
    case kEventZoomGesture:
      OnZoomGesture(args);
      break;
    case kEventPanGesture:
      OnPanGesture(args);
      break;
    case kEventRotateGesture:
      OnRotateGesture(args);
      break;
    case kEventManipulationGesture:
      OnManipulationGesture(args);
      break;
    case kEventMultiSelectGesture:
      OnMultiSelectGesture(args);
      break;
    case kEventFlick:
      OnFlick(args);
      break;
    case kEventDoubleClicked:
      OnDoubleClicked(args);
      break;
    case kEventRButtonDown:
      OnRButtonDown(args);
      break;
    case kEventRButtonUp:
      OnRButtonUp(args);
      break;
    case kEventQueryDragImageStatus:
      OnQueryDragImageStatus(args);
      break;
    case kEventQueryStartDragImageStatus:
      OnQueryStartDragImageStatus(args);
      break;
    case kEventQueryEndDragImageStatus:
      OnQueryEndDragImageStatus(args);
      break;
    case kEventMouseEnter:
      OnMouseEnter(args);
      break;
    case kEventMouseLeave:
      OnMouseLeave(args);
      break;
    // An event raised with this id reaches OnSysKeyDown alone, whereas kEventKeyDown calls it
    // after OnKeyDown.
    case kEventSysKeyDown:
      OnSysKeyDown(args);
      break;
    case kEventPointerHover:
      OnPointerHover(args);
      break;
    case kEventSystemDragDropIn:
      OnSystemDragDropIn(args);
      break;
    default:
      break;
  }
}

// Built-in reactions that come before triggers and handlers, so a handler that marks the event
// handled cannot prevent them.
void Element::PreviewEvent(EventArgs* args) {
  switch (args->GetEventId()) {
    case kEventTouchDown: {
      // Focus goes to the nearest focusable element, starting with this one and walking up. If
      // none in the chain is focusable, focus stays where it is.
      for (Element* e = this; e; e = e->GetParentElement()) {
        if (e->GetFocusable()) {
          if (Application* app = GetApplication()) app->SetFocusedElement(e);
          break;
        }
      }
      break;
    }
    case kEventSetFocus:
      if (g_nativeFocusSyncEnabled) {
        // The flag is 0 only while the native SetFocus call runs, so code reached from inside that
        // call can tell this focus change from others. It must be set back to 1 on the way out.
        g_focusChangeAllowed = 0;
        if (window_ && window_->GetFocusHwnd()) plat::GetWindowSystem().SetFocus(window_->GetFocusHwnd());
        g_focusChangeAllowed = 1;
      }
      break;
    default:
      break;
  }
}

// ---- Hit testing ----

int32_t Element::IsSubHitTestable() {
  return (GetHitTestVisibleForSub() && IsVisible() && shown_) ? 1 : 0;
}

int32_t Element::IsHitTestable() {
  return (GetHitTestVisible() && IsVisible() && shown_) ? 1 : 0;
}

// Takes a point in window coordinates. On success it returns 1 and stores an element in out with a
// reference the caller must release; otherwise it returns 0 and out is null.
int32_t Element::HitTest(const DPOINT& point, Element** out) {
  if (!out) return 0;
  *out = nullptr;
  // HitTestCore checks this element and those below it, so a test started in the middle of the
  // tree has to check here that no ancestor shuts out its descendants.
  for (Element* p = GetParentElement(); p; p = p->GetParentElement())
    if (!p->IsSubHitTestable()) return 0;
  // Passing 0 for fromParent lets an element in a shared layer be tested when it is asked
  // directly; the walk from a parent passes 1 and skips it.
  return HitTestCore(point, out, 0);
}

namespace {
// Converts the point and compares it with the element's rectangle, which in local coordinates
// starts at its actual X and Y, not at zero. The right and bottom edges are excluded: with X 10
// and width 100, 10 is inside and 110 is not. A matrix that cannot be inverted counts as a miss.
bool IsInside(const Element* e, const DPOINT& windowPoint, DPOINT* local) {
  bool ok = true;
  *local = e->WindowToLocalChecked(windowPoint, &ok);
  if (!ok) return false;
  return local->x >= e->GetActualX() && local->x < e->GetActualX() + e->GetActualWidth() &&
         local->y >= e->GetActualY() && local->y < e->GetActualY() + e->GetActualHeight();
}
}  // namespace

// Searches depth first, children before the element itself, so the deepest match wins. The point
// stays in window coordinates throughout, and each element converts it for itself.
int32_t Element::HitTestCore(const DPOINT& point, Element** out, int32_t fromParent) {
  // An element whose layer other elements compose is seen, and hit, only through them.
  if (fromParent && IsInSharedLayer()) return 0;
  bool insideKnown = false;
  bool inside = false;
  DPOINT local{0, 0};
  if (IsSubHitTestable()) {
    bool visitChildren = true;
    // With clipping on, a point outside the bounds cannot hit a child. Without it, children that
    // extend past this element are still tested. The result is kept so the matrix is not inverted
    // again below.
    if (GetClipBound()) {
      inside = IsInside(this, point, &local);
      insideKnown = true;
      visitChildren = inside;
    }
    if (visitChildren) {
      // Iterates over a counted copy, so the children stay alive and the loop stays valid even if
      // the child list changes during the tests.
      std::vector<Ref<Element>> kids(children_.begin(), children_.end());
      // Goes from last to first, so where siblings overlap the later one is hit.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if ((*it)->HitTestCore(point, out, 1)) return 1;
    }
  }
  if (!IsHitTestable()) return 0;
  if (!insideKnown) inside = IsInside(this, point, &local);
  if (!inside) return 0;
  return HitTestAlpha(local, out);
}

// Final decision for a point already known to lie within the bounds. A negative hitAlpha_ means
// "inherit": the nearest ancestor with a value of 0 or more supplies the threshold, and if there
// is none the alpha is ignored and the point hits.
int32_t Element::HitTestAlpha(const DPOINT& point, Element** out) {
  int32_t threshold = hitAlpha_;
  for (Element* p = GetParentElement(); threshold < 0 && p; p = p->GetParentElement())
    threshold = p->hitAlpha_;
  if (threshold >= 0) {
    bool hit = false;
    // The point arrives in local coordinates, but the tests on backObject_ and the children expect
    // window coordinates.
    const DPOINT windowPoint = LocalToWindow(point);
    if (backObject_) {
      // Lends the threshold to backObject_ for this one test, so that it and any descendants that
      // inherit are judged by the same value. The saved value must be put back afterwards.
      const int32_t saved = backObject_->hitAlpha_;
      backObject_->hitAlpha_ = threshold;
      Element* h = nullptr;
      if (backObject_->HitTest(windowPoint, &h)) hit = true;
      // Only the fact of a hit matters here, so the reference that came with the result is given
      // back. The element reported to the caller is this one.
      if (h) h->Release();
      backObject_->hitAlpha_ = saved;
    }
    // When children are hit testable, HitTestCore has already tried them and found nothing.
    // Otherwise they are tried here only as visible content, and a hit on one counts as a hit on
    // this element.
    if (!hit && !IsSubHitTestable()) {
      std::vector<Ref<Element>> kids(children_.begin(), children_.end());
      for (auto it = kids.rbegin(); it != kids.rend() && !hit; ++it) {
        Element* h = nullptr;
        if ((*it)->HitTestCore(windowPoint, &h, 1)) hit = true;
        if (h) h->Release();
      }
    }
    // With an own value of -1 and a parent value of 16, an alpha of 10 misses and an alpha of 16
    // hits.
    if (!hit && GetAlphaAt(point) < threshold) return 0;
  }
  *out = AddRefed(this);
  return 1;
}

// ---- Coordinates ----

DPOINT Element::WindowToLocalChecked(const DPOINT& p, bool* ok) const {
  if (ok) *ok = true;
  if (!windowMatrix_) return p;
  // Inverts a copy, because windowMatrix_ itself must keep the forward transform.
  QulMatrix inverse = *windowMatrix_;
  DPOINT out = p;
  if (!inverse.InvertInPlace() || !inverse.TransformPoint(&out, p)) {
    if (ok) *ok = false;
    return p;
  }
  return out;
}

DPOINT Element::WindowToLocal(const DPOINT& p) const {
  return WindowToLocalChecked(p, nullptr);
}

DPOINT Element::LocalToWindow(const DPOINT& p) const {
  if (!windowMatrix_) return p;
  DPOINT out = p;
  if (!windowMatrix_->TransformPoint(&out, p)) return p;
  return out;
}

namespace {
// Maps the origin and the ends of both edges, then measures the mapped edges, so translation
// cancels out. Scaling by 2 turns 10 by 5 into 20 by 10, while a quarter turn leaves 10 by 5
// instead of swapping the sides. ok is only ever cleared, so the caller must set it to true first.
DPOINT SizeThrough(const QulMatrix& m, double w, double h, bool* ok) {
  DPOINT o{0, 0}, x{0, 0}, y{0, 0};
  if (!m.TransformPoint(&o, {0, 0}) || !m.TransformPoint(&x, {w, 0}) || !m.TransformPoint(&y, {0, h})) {
    *ok = false;
    return {w, h};
  }
  return {std::hypot(x.x - o.x, x.y - o.y), std::hypot(y.x - o.x, y.y - o.y)};
}
}  // namespace

DPOINT Element::WindowToLocalSizeChecked(double width, double height, bool* ok) const {
  bool good = true;
  DPOINT result{width, height};
  if (windowMatrix_) {
    QulMatrix inverse = *windowMatrix_;
    if (!inverse.InvertInPlace())
      good = false;
    else
      result = SizeThrough(inverse, width, height, &good);
    if (!good) result = {width, height};
  }
  if (ok) *ok = good;
  return result;
}

DPOINT Element::WindowToLocalSize(double width, double height) const {
  return WindowToLocalSizeChecked(width, height, nullptr);
}

// If the transform fails, the size comes back unchanged and the failure is not reported.
DPOINT Element::LocalToWindowSize(double width, double height) const {
  if (!windowMatrix_) return {width, height};
  bool ok = true;
  return SizeThrough(*windowMatrix_, width, height, &ok);
}

// ---- Double click ----

int32_t Element::DetectDoubleClick(const DPOINT& p, int32_t pointerId, int32_t time) {
  if (tracker_ && !(tracker_->status & kTouchDoubleClick)) {
    ResetDoubleClickState();
    return 0;
  }
  const uint32_t t = static_cast<uint32_t>(time);
  if (g_doubleClick.element == this) {
    // With unsigned arithmetic, a first press at 0xFFFFFF00 and a second at 0x00000010 are 0x110,
    // or 272, ms apart, which is within the default of 500.
    const uint32_t dt = t - g_doubleClick.time;  // wraps like the system's tick count
    // Pointer id -1 gets the tight tolerance and other ids the wide one. The comparison is strict
    // and made per axis: with 20, an offset of 19 passes and one of 20 does not.
    const double tolerance = pointerId == -1 ? 2 : 20;
    if (dt < GetDoubleClickTime() && tolerance > std::fabs(p.x - g_doubleClick.position.x) &&
        tolerance > std::fabs(p.y - g_doubleClick.position.y)) {
      auto args = Make<TouchEventArgs>(kEventDoubleClicked, this, p, pointerId, time);
      // Cleared before raising, so a third quick press starts a new pair, and handlers that cause
      // further presses do not meet the old state.
      ResetDoubleClickState();
      RaiseInputEvent(args.Get());
      return 1;
    }
  }
  // A press on another element, too late or too far away replaces the stored one and becomes the
  // first press of a new pair.
  g_doubleClick.element = this;
  g_doubleClick.time = t;
  g_doubleClick.position = p;
  return 0;
}

// ---- Tool tips ----

int32_t Element::GetTips(wchar_t* buffer, size_t capacity) const {
  Ref<QulValue> v = Adopt(const_cast<Element*>(this)->GetQulValue(kPropTips));
  const wchar_t* text = nullptr;
  if (!v || !v->GetWString(&text) || !text) return 0;
  const size_t length = std::wcslen(text);
  if (!buffer || capacity == 0) return static_cast<int32_t>(length);
  const size_t n = std::min(length, capacity - 1);
  if (n > 0) {
    std::wmemcpy(buffer, text, n);
    buffer[n] = 0;
  }
  return static_cast<int32_t>(n);
}

void Element::OnIsMouseDirectlyOverChanged() {
  if (!IsValueSet(kPropTips)) return;
  if (IsMouseDirectlyOver()) {
    // fullShowTips_ shows the tip unconditionally; without it OffersToolTip decides.
    if (!fullShowTips_ && !OffersToolTip()) return;
    const int32_t n = GetTips(nullptr, 0);
    if (n <= 0) return;
    // The first call measured the text, so one more character is needed for the terminator.
    std::vector<wchar_t> text(static_cast<size_t>(n) + 1, 0);
    GetTips(text.data(), text.size());
    // The tip is created on first use and then reused. Name, owner, template and delay are set
    // only at creation; later displays refresh just the content.
    if (!toolTip_) {
      toolTip_ = new ToolTips;
      toolTip_->SetName("ToolTips");
      toolTip_->SetOwner(this);
      toolTip_->SetContent(text.data());
      if (!tipsTemplate_.empty()) toolTip_->SetTemplateByKey(tipsTemplate_.c_str());
      toolTip_->SetShowDelay(tipsDelay_);
      toolTip_->Popup();
    } else {
      toolTip_->SetContent(text.data());
      toolTip_->Popup();
    }
  } else if (toolTip_) {
    toolTip_->HideTip();
  }
}

// ---- Font ----

int32_t Element::GetFontFamilyName(wchar_t* buffer) const {
  if (!buffer) return 0;
  buffer[0] = 0;
  Ref<QulValue> v = Adopt(const_cast<Element*>(this)->GetQulValue(kPropFontFamily));
  const wchar_t* text = nullptr;
  if (v && v->GetWString(&text) && text) {
    const size_t n = std::min<size_t>(std::wcslen(text), 31);
    std::wmemcpy(buffer, text, n);
    buffer[n] = 0;
  }
  return 1;
}

int32_t Element::GetFontDescription(FontDescription* out) const {
  if (!out) return 0;
  *out = FontDescription();
  out->height = GetFontSize();
  static const int32_t kWeights[] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
  const uint32_t w = GetFontWeight();
  // The font weight is an index into the table, so 7 gives 700. Values above 9 fall back to 400,
  // which also keeps the index in range.
  out->weight = w <= 9 ? kWeights[w] : 400;
  out->italic = GetFontStyle() == 1 ? 1 : 0;
  out->underline = GetTextUnderline() ? 1 : 0;
  out->charSet = 1;
  GetFontFamilyName(out->faceName);
  return 1;
}

}  // namespace PubQuillon
