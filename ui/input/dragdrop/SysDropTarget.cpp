/*
 * Carries a system drag over one window to its handlers and to the application's own drag session.
 * RouteSystemDrop builds a data object from the accepted paths and the texts, then calls
 * DragEnter, DragOver and Drop in that order. Enter stores the data, over finds the element at the
 * point and keeps it in under_ for the next call, and drop or leave ends the round. effect_ holds
 * the latest answer of a handler and is what an over or drop reports when nobody answers anew.
 */
#include "ui/input/dragdrop/SysDropTarget.h"

#include "codec/facade/ImageIOTools.h"
#include "platform/File.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/input/dragdrop/DataObject.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/dragdrop/SystemDragSession.h"
#include "ui/input/dragdrop/SystemDragState.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// The current in-application session: the mouse's, else pointer 0's; its pointer id in *pointer.
DragDropSession* CurrentSession(int32_t* pointer) {
  *pointer = -1;
  if (DragDropSession* s = DragSessionRegistry::Find(-1)) return s;
  *pointer = 0;
  return DragSessionRegistry::Find(0);
}

// A session without a source element, or no session at all, doesn't count as foreign.
bool IsForeign(DragDropSession* session, Window* window) {
  Element* source = session ? session->GetSourceElement() : nullptr;
  return source && source->GetWindow() != window;
}

// Wraps the system drag's point as a touch move of the session's pointer, so that the session can
// be updated or ended as if by its own input.
Ref<TouchEventArgs> SessionMove(int32_t pointer, const DPOINT& at) {
  Application* app = GetApplication();
  Ref<Element> capture(app ? app->GetCaptureElement(pointer) : nullptr);
  return Make<TouchEventArgs>(kEventTouchMove, capture.Get(), at, pointer, 0);
}

}  // namespace

SystemDragDropInEventArgs::SystemDragDropInEventArgs(EventId id, EventManager* sender, IDataObject* data,
                                                     const DPOINT& position, int32_t phase, Element* related,
                                                     Element* dragSource)
    : EventArgs(id, sender), position_(position), phase_(phase) {
  if (data) data->AddRef();
  data_ = data;
  ReplaceRef(related_, related);
  ReplaceRef(dragSource_, dragSource);
}

SystemDragDropInEventArgs::~SystemDragDropInEventArgs() {
  if (data_) data_->Release();
  ReleaseRef(related_);
  ReleaseRef(dragSource_);
}

std::vector<std::wstring> SystemDragDropInEventArgs::GetFiles() const {
  return GetDataFiles(data_);
}

std::wstring SystemDragDropInEventArgs::GetText() const {
  return plat::Utf16ToWide(GetDataText(data_));
}

QulSysDropTarget::QulSysDropTarget(Window* window) {
  ReplaceRef(window_, window);
  ++GetSystemDragState().dropTargetCount;
}

QulSysDropTarget::~QulSysDropTarget() {
  // Just the count is undone here; the references are given back in Clear.
  --GetSystemDragState().dropTargetCount;
}

void QulSysDropTarget::Clear() {
  if (data_) data_->Release();
  data_ = nullptr;
  ReleaseRef(under_);
  ReleaseRef(window_);
  Object::Clear();
}

bool QulSysDropTarget::IsDisabled() const {
  // A window that has no native window yet isn't treated as disabled.
  return window_ && window_->GetFocusHwnd() && !window_->IsEnabled();
}

void QulSysDropTarget::ComputeClientPoint(const DPOINT& screen) {
  int32_t ox = 0, oy = 0;
  if (window_ && window_->GetFocusHwnd()) window_->GetFocusHwnd()->GetClientOrigin(&ox, &oy);
  // A screen point of (500, 300) with the client area at (400, 250) becomes (100, 50). Without a
  // native window the origin is taken as zero.
  lastPoint_ = DPOINT{screen.x - ox, screen.y - oy};
}

// Returns 1 when a handler marked the event handled, and writes the accepted effect in that case
// alone, so callers can keep their earlier answer.
int32_t QulSysDropTarget::RaiseWindowEvent(IDataObject* data, int32_t phase, uint32_t allowed,
                                           uint32_t* accepted) {
  if (!window_) return 0;
  Ref<Window> w(window_);
  auto args = Make<SystemDragDropInEventArgs>(kEventWindowSystemDragDropIn, w.Get(), data, lastPoint_, phase,
                                              nullptr, PeekSystemDragSourceElement());
  // The effect starts as all that is allowed: a handler that marks the event handled without
  // choosing accepts the whole set.
  args->SetEffect(allowed);
  w->RaiseEvent(args.Get());
  if (!args->GetHandled()) return 0;
  if (accepted) *accepted = args->GetEffect();
  return 1;
}

void QulSysDropTarget::RaiseElementEvent(Element* to, IDataObject* data, int32_t phase, Element* related,
                                         uint32_t allowed, uint32_t* effect) {
  Ref<Element> hold(to);
  auto args = Make<SystemDragDropInEventArgs>(kEventSystemDragDropIn, to, data, lastPoint_, phase, related,
                                              PeekSystemDragSourceElement());
  args->SetEffect(allowed);
  to->RaiseRoutedEvent(args.Get());
  // An unhandled event leaves both effect_ and the caller's value alone, so the answer of the
  // window-level event stands.
  if (!args->GetHandled()) return;
  effect_ = args->GetEffect();
  if (effect) *effect = effect_;
}

int32_t QulSysDropTarget::DragEnter(IDataObject* data, uint32_t /*keyState*/, const DPOINT& screen,
                                    uint32_t* effect) {
  Ref<QulSysDropTarget> self(this);
  SystemDragState& state = GetSystemDragState();
  // Recorded even for a disabled window, since QulDropSource::GiveFeedback compares it with the
  // window the drag came from.
  state.dropTargetWindow = window_ ? window_->GetHwnd() : nullptr;
  if (IsDisabled()) {
    if (effect) *effect = 0;
    return plat::S_OK;
  }
  state.ownData = state.dataObjectAlive;
  effect_ = 0;
  // The same variable brings the allowed effects in and takes the answer out, so it is read before
  // it is cleared.
  const uint32_t allowed = effect ? *effect : 0;
  if (effect) *effect = 0;
  // The new object is referenced before the old one is released, as both may be the same.
  if (data) data->AddRef();
  if (data_) data_->Release();
  data_ = data;
  ComputeClientPoint(screen);
  uint32_t answered = 0;
  if (RaiseWindowEvent(data_, kSystemDropEnter, allowed, &answered)) {
    effect_ = answered;
    if (effect) *effect = answered;
  }
  int32_t pointer = -1;
  DragDropSession* session = CurrentSession(&pointer);
  // Brings back the session's image when the drag returns to the window it started from; DragOver
  // hides it over other windows.
  if (session && !IsForeign(session, window_) && session->GetState() && session->HasDragWindow())
    session->ShowDragWindow();
  return plat::S_OK;
}

int32_t QulSysDropTarget::DragOver(uint32_t /*keyState*/, const DPOINT& screen, uint32_t* effect) {
  Ref<QulSysDropTarget> self(this);
  if (IsDisabled()) {
    if (effect) *effect = 0;
    return plat::S_OK;
  }
  const uint32_t allowed = effect ? *effect : 0;
  // The last answer is the default, so the effect holds steady while handlers stay silent.
  if (effect) *effect = effect_;
  ComputeClientPoint(screen);
  uint32_t answered = 0;
  if (RaiseWindowEvent(data_, kSystemDropOver, allowed, &answered)) {
    effect_ = answered;
    if (effect) *effect = answered;
  }
  Element* found = nullptr;
  if (window_) window_->HitTest(lastPoint_, &found);
  Ref<Element> hit = Adopt(found);
  int32_t pointer = -1;
  Ref<DragDropSession> session(CurrentSession(&pointer));
  // Over another window than its source's, the session is hidden and not updated from here.
  if (session && IsForeign(session.Get(), window_)) {
    session->HideDragWindow();
    session = nullptr;
  }
  if (session && session->GetState()) {
    Ref<TouchEventArgs> move = SessionMove(pointer, lastPoint_);
    session->UpdateDrag(move.Get());
  }
  if (hit && hit.Get() == under_) {
    RaiseElementEvent(hit.Get(), data_, kSystemDropOver, nullptr, allowed, effect);
  } else if (hit) {
    // The new element hears of the enter before the old one hears of the leave, and each gets the
    // other as the related element. The local reference keeps the old one alive until both calls
    // are done.
    Ref<Element> old(under_);
    RaiseElementEvent(hit.Get(), data_, kSystemDropEnter, old.Get(), allowed, effect);
    if (old) RaiseElementEvent(old.Get(), data_, kSystemDropLeave, hit.Get(), allowed, effect);
    ReplaceRef(under_, hit.Get());
  } else if (under_) {
    Ref<Element> old(under_);
    RaiseElementEvent(old.Get(), data_, kSystemDropLeave, nullptr, allowed, effect);
    ReleaseRef(under_);
  }
  return plat::S_OK;
}

int32_t QulSysDropTarget::DragLeave() {
  Ref<QulSysDropTarget> self(this);
  SystemDragState& state = GetSystemDragState();
  state.dropTargetWindow = nullptr;
  state.ownData = 0;
  if (window_ && under_) {
    Ref<Element> old(under_);
    // under_ is emptied before the handlers run, so a call coming back in doesn't see an element
    // that is being left. No effect is asked for, as a leave has no answer to give.
    ReleaseRef(under_);
    RaiseElementEvent(old.Get(), data_, kSystemDropLeave, nullptr, 0, nullptr);
  }
  RaiseWindowEvent(data_, kSystemDropLeave, 0, nullptr);
  // The data is held until both leave events are out, since their arguments carry it.
  if (data_) data_->Release();
  data_ = nullptr;
  effect_ = 0;
  return plat::S_OK;
}

int32_t QulSysDropTarget::Drop(IDataObject* data, uint32_t /*keyState*/, const DPOINT& screen,
                               uint32_t* effect) {
  Ref<QulSysDropTarget> self(this);
  if (IsDisabled()) {
    if (effect) *effect = 0;
    return plat::S_OK;
  }
  GetSystemDragState().ownData = 0;
  // The object kept since the enter is let go; the drop events below carry the one passed in.
  if (data_) data_->Release();
  data_ = nullptr;
  const uint32_t allowed = effect ? *effect : 0;
  if (effect) *effect = effect_;
  ComputeClientPoint(screen);
  Element* found = nullptr;
  if (window_) window_->HitTest(lastPoint_, &found);
  Ref<Element> hit = Adopt(found);
  int32_t pointer = -1;
  // A session from another window is ended at the drop point first. Then the session is taken from
  // the registry, whichever window it belongs to.
  if (Ref<DragDropSession> session{CurrentSession(&pointer)}) {
    if (IsForeign(session.Get(), window_)) {
      Ref<TouchEventArgs> move = SessionMove(pointer, lastPoint_);
      session->EndDrag(move.Get());
    }
    DragSessionRegistry::Remove(pointer);
  }
  ReleaseRef(under_);
  // The element comes before the window here, the reverse of enter and over. The window's answer
  // isn't read, so the reported effect is the element's, or the last one from before.
  if (hit) RaiseElementEvent(hit.Get(), data, kSystemDropDrop, nullptr, allowed, effect);
  RaiseWindowEvent(data, kSystemDropDrop, allowed, nullptr);
  effect_ = 0;
  return plat::S_OK;
}

int32_t AcceptDroppedPath(const std::string& path) {
  // Relative paths are refused, as they would depend on the current directory.
  if (path.empty() || path[0] != '/') return 0;
  // No "." or ".." component: the path names the file it spells.
  size_t start = 1;
  // Walks the parts between slashes: "/a/../b.png" yields "a" and then "..", which ends the check
  // with 0. Empty parts, as from a double or a final slash, pass this step.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    if (part == "." || part == "..") return 0;
    start = end + 1;
  }
  const std::wstring wide = plat::Utf8ToWide(path);
  // The extension is checked before the file system is asked about the file.
  if (MyApp::GetImageFormatFromExtension(wide.c_str()) == 0) return 0;
  return plat::IsRegularFile(wide) ? 1 : 0;
}

Object* MakeSysDropTarget(Window* window) {
  return window ? new QulSysDropTarget(window) : nullptr;
}

void RouteSystemDrop(Window* window, const plat::DropPayload& drop) {
  if (!window || (window->GetExStyle() & plat::WS_EX_TOOLWINDOW)) return;
  // The drop target the window registered drives the phases.
  Ref<QulSysDropTarget> target(dynamic_cast<QulSysDropTarget*>(window->GetDropTarget()));
  if (!target) return;
  Ref<Window> hold(window);
  QulDataObj* data = new QulDataObj();
  bool any = false;
  for (const auto& f : drop.files)
    if (AcceptDroppedPath(f)) {
      data->AddFile(plat::Utf8ToWide(f));
      any = true;
    }
  data->CommitFileList();
  std::wstring text;
  for (const auto& t : drop.texts) {
    // Several texts are joined by line breaks, so "a" and "b" arrive as one text of two lines.
    if (!text.empty()) text += L'\n';
    text += plat::Utf8ToWide(t);
  }
  if (!text.empty()) {
    data->SetText(text, -1);
    any = true;
  }
  // With no accepted path and no text the drop ends quietly: no phase is raised.
  if (any) {
    // Not our own data: the desktop's drag has no data object of this process behind it.
    GetSystemDragState().dataObjectAlive = 0;
    int32_t ox = 0, oy = 0;
    if (window->GetHwnd()) window->GetHwnd()->GetClientOrigin(&ox, &oy);
    // The drop's point is relative to the client area, but the phases take screen points and
    // subtract the origin again: (30, 40) with an origin of (400, 250) goes in as (430, 290) and
    // comes out as (30, 40).
    const DPOINT screen{static_cast<double>(drop.x + ox), static_cast<double>(drop.y + oy)};
    const uint32_t allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    uint32_t effect = allowed;
    target->DragEnter(data, 0, screen, &effect);
    // Each phase overwrites the variable with its answer, so the full set of allowed effects is
    // put back before the next one.
    effect = allowed;
    target->DragOver(0, screen, &effect);
    effect = allowed;
    target->Drop(data, 0, screen, &effect);
  }
  data->Release();
}

}  // namespace PubQuillon
