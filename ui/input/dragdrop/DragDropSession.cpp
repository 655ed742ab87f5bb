/*
 * Turns a pointer's moves and release into a drag between elements: queries and notifications are
 * raised as routed events, and the cursor shows whether the element below would take the items.
 * RouteMove and RouteUp find the session by pointer id and feed it touch arguments. UpdateDrag
 * settles the accepting element, which EndDrag then uses for the drop, at once or after a running
 * size animation. Raising an event runs handlers that may release elements, items or the session
 * itself, so local references are held around those calls. Clear raises the end event and gives up
 * what the session holds.
 */
#include "ui/input/dragdrop/DragDropSession.h"

#include <cstdlib>

#include "platform/NativeWindow.h"
#include "ui/display/ImageDsp.h"
#include "ui/display/ImageFileService.h"
#include "ui/input/dragdrop/SystemDragSession.h"
#include "ui/render/MonitorInfo.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

DragCursor g_cursor = DragCursor::Arrow;

// A function-local static, so the map is built on first use and does not depend on the order in
// which globals are initialized.
std::map<int32_t, DragDropSession*>& Sessions() {
  static std::map<int32_t, DragDropSession*> sessions;  // one reference each
  return sessions;
}

}  // namespace

DragCursor GetDragCursor() {
  return g_cursor;
}

void SetDragCursor(DragCursor cursor) {
  g_cursor = cursor;
  plat::GetWindowSystem().SetSystemCursor(cursor == DragCursor::Hand ? plat::kSystemCursorHand
                                          : cursor == DragCursor::No ? plat::kSystemCursorNo
                                                                     : plat::kSystemCursorArrow);
}

// DDQulArray

void DDQulArray::Clear() {
  // The list is emptied before the first Release, so code that runs while an item goes away finds
  // an empty array and not half-released pointers.
  std::vector<Object*> items;
  items.swap(items_);
  for (Object* item : items) item->Release();
  Object::Clear();
}

void DDQulArray::Add(Object* item) {
  if (item) items_.push_back(AddRefed(item));
}

Object* DDQulArray::GetAt(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return AddRefed(items_[static_cast<size_t>(index)]);
}

// DDImageItem

DDImageItem::DDImageItem(DDImageSource* source)
    : source_(source), offset_(static_cast<double>(std::rand() % 3000 - 1500) / 100.0) {}

DDImageItem::~DDImageItem() {
  if (image_) image_->Release();
}

void DDImageItem::Clear() {
  source_ = nullptr;
  if (image_) image_->Release();
  image_ = nullptr;
  DDDItem::Clear();
}

ImageThumb* DDImageItem::GetImage() {
  if (!fetched_ && source_) {
    // Set before the fetch, so a source that returns null is not asked again and a nested call
    // does not fetch twice. After Clear the source is gone and the result stays null.
    fetched_ = true;
    image_ = source_->FetchImage(size_);
  }
  return image_;
}

// Argument classes

QueryDragImageStatusEventArgs::~QueryDragImageStatusEventArgs() {
  ReleaseRef(session_);
  if (image_) image_->Release();
}

void QueryDragImageStatusEventArgs::SetSession(DragDropSession* session) {
  ReplaceRef(session_, session);
}

void QueryDragImageStatusEventArgs::SetImage(ImageThumb* image) {
  // The new image gains its reference before the old one loses its own; otherwise setting the same
  // image again could destroy it in between.
  if (image) image->AddRef();
  if (image_) image_->Release();
  image_ = image;
  // Set for a null image too, so "show no image" differs from "not answered".
  bits_ |= kDragImageAnswerImage;
}

void QueryDragImageStatusEventArgs::SetAnchor(const DPOINT& anchor) {
  anchor_ = anchor;
  bits_ |= kDragImageAnswerAnchor;
}

void QueryDragImageStatusEventArgs::SetSize(const DPOINT& size) {
  size_ = size;
  bits_ |= kDragImageAnswerSize;
}

void QueryDragImageStatusEventArgs::SetDefaultSize(const DPOINT& size) {
  defaultSize_ = size;
  bits_ |= kDragImageAnswerDefaultSize;
}

DragDropEventArgs::DragDropEventArgs(EventId id, Element* target, const DPOINT& position, int32_t pointerId,
                                     int32_t time)
    : TouchEventArgs(id, target, position, pointerId, time) {}

DragDropEventArgs::~DragDropEventArgs() {
  ReleaseRef(session_);
  ReleaseRef(related_);
  ReleaseRef(items_);
}

void DragDropEventArgs::SetSession(DragDropSession* session) {
  ReplaceRef(session_, session);
}

void DragDropEventArgs::SetRelatedElement(Element* element) {
  ReplaceRef(related_, element);
}

void DragDropEventArgs::SetItems(DDQulArray* items) {
  ReplaceRef(items_, items);
}

// DragDropSession

DragDropSession::DragDropSession(Element* source, int32_t extraFlags) {
  // The session is not in the registry yet while these events run, because Create adds the entry
  // after construction. The start query has no pointer event to draw on, so it carries position
  // 0,0, pointer 0 and time 0.
  ReplaceRef(source_, source);
  if (source_) {
    Ref<Element> hold(source_);
    auto start = Make<EventArgs>(kEventStartDragDrop, source_);
    source_->RaiseRoutedEvent(start.Get());
    auto query =
        Make<QueryDragImageStatusEventArgs>(kEventQueryStartDragImageStatus, source_, DPOINT{0, 0}, 0, 0);
    query->SetFlags(extraFlags);
    source_->RaiseRoutedEvent(query.Get());
    if (query->GetHandled()) {
      // Sizes are set directly here, without the animation that later answers start. The default
      // size is read from this query alone; ApplyImageAnswer ignores its bit.
      const uint32_t bits = query->GetAnswerBits();
      if (bits & kDragImageAnswerImage) SetDragImage(query->GetImage());
      if (bits & kDragImageAnswerAnchor) SetAnchor(query->GetAnchor());
      if (bits & kDragImageAnswerSize) SetBaseSize(query->GetSize());
      if (bits & kDragImageAnswerDefaultSize) SetDefaultSize(query->GetDefaultSize());
    }
  }
  // No element has accepted the items yet; the first NotifyEnter changes this to the hand.
  SetDragCursor(DragCursor::No);
}

// Defined here because the header only forward-declares the window type its unique_ptr must
// delete. The counted raw pointers are released in Clear, not by this destructor.
DragDropSession::~DragDropSession() = default;

void DragDropSession::Clear() {
  captureWindow_ = nullptr;
  systemSession_ = nullptr;
  StopSizeAnimation();
  dragWindow_.reset();
  ImageFileService::FreeBitmap(converted_);
  converted_ = nullptr;
  // The shown bitmap may be the converted block just freed, so the pointer must not outlive it.
  dib_ = nullptr;
  if (image_) image_->Release();
  image_ = nullptr;
  anchor_.reset();
  baseSize_.reset();
  displaySize_.reset();
  defaultSize_.reset();
  lastTarget_.reset();
  if (source_) {
    // The end event goes out after the image and window are gone, but while source, target and
    // items are still set. The extra reference keeps the source alive through its handlers.
    Ref<Element> hold(source_);
    auto end = Make<EventArgs>(kEventEndDragDrop, source_);
    source_->RaiseRoutedEvent(end.Get());
  }
  ReleaseRef(hit_);
  ReleaseRef(source_);
  ReleaseRef(target_);
  ReleaseRef(items_);
  pendingDrop_ = nullptr;
  Object::Clear();
}

void DragDropSession::SetItems(int32_t kind, DDQulArray* items) {
  kind_ = kind;
  ReplaceRef(items_, items);
}

// Takes effect only if called before the first move has offered the drag to the desktop; without a
// call the offer is allowed.
void DragDropSession::SetSystemDragOut(int32_t allowed, Window* captureWindow) {
  systemDragOutAllowed_ = allowed;
  captureWindow_ = captureWindow;
}

// Applies only what was answered: bits 5 (image 1 + size 4) replace the image and start a size
// animation, and leave the anchor as it was.
void DragDropSession::ApplyImageAnswer(QueryDragImageStatusEventArgs* a, bool withSize, bool* sizeAnimated) {
  const uint32_t bits = a->GetAnswerBits();
  if (bits & kDragImageAnswerImage) SetDragImage(a->GetImage());
  if (bits & kDragImageAnswerAnchor) SetAnchor(a->GetAnchor());
  if (withSize && (bits & kDragImageAnswerSize)) {
    AnimateToSize(a->GetSize());
    if (sizeAnimated) *sizeAnimated = true;
  }
}

int32_t DragDropSession::UpdateDrag(TouchEventArgs* e) {
  if (!e || !IsAlive()) return 0;
  Ref<DragDropSession> self(this);
  // 1. The pointer on the screen.
  pointer_ = e->GetPosition();
  Window* window = source_ ? source_->GetWindow() : nullptr;
  // Arguments are in client pixels, the drag window needs screen pixels: client 120,80 in a window
  // whose client origin is 300,200 gives 420,280. The hit test below still uses the client
  // position.
  if (window && window->GetHwnd()) {
    int32_t ox = 0, oy = 0;
    window->GetHwnd()->GetClientOrigin(&ox, &oy);
    pointer_.x += ox;
    pointer_.y += oy;
  }
  // 2. The drag window follows.
  if (image_) {
    if (!dragWindow_) RebuildDragWindow();
    if (dragWindow_) {
      MoveDragWindow();
      dragWindow_->Show(visible_ != 0);
    }
  }
  // 3. The element under the pointer.
  Element* root = source_ ? Element::GetRoot(source_) : nullptr;
  Element* found = nullptr;
  if (root) root->HitTest(e->GetPosition(), &found);
  Ref<Element> hit = Adopt(found);
  if (hit.Get() != hit_) ReplaceRef(hit_, hit.Get());
  // 4-5. Ask it.
  Element* accepted = nullptr;
  // Stays false when nothing is hit or the element gives no size, and the image then animates back
  // to the default size.
  bool sizeAnswered = false;
  if (hit_) {
    Ref<Element> h(hit_);
    // The status arguments keep the items uncounted, so this reference covers a handler that
    // replaces or clears the session's items.
    Ref<DDQulArray> items(items_);
    auto status = Make<QueryDragDropStatusEventArgs>(kEventQueryDragDropStatus, h.Get(), e->GetPosition(),
                                                     e->GetPointerId(), e->GetTime(), kind_, items.Get());
    h->RaiseRoutedEvent(status.Get());
    if (status->GetHandled()) accepted = h.Get();
    auto image = Make<QueryDragImageStatusEventArgs>(kEventQueryDragImageStatus, h.Get(), e->GetPosition(),
                                                     e->GetPointerId(), e->GetTime());
    image->SetFlags(e->GetFlags());
    image->SetSession(this);
    h->RaiseRoutedEvent(image.Get());
    if (image->GetHandled()) ApplyImageAnswer(image.Get(), true, &sizeAnswered);
  }
  // 6. Back to the default size unless the element asked for its own.
  if (!sizeAnswered) AnimateToSize(GetDefaultSize());
  // 7. Target change.
  Ref<Element> keepAccepted(accepted);
  // Moving from A to B sends Leave to A naming B, then Enter to B naming A, so the cursor ends as
  // the hand. With nothing accepted, only Leave is sent and the cursor stays at no-entry. An
  // unchanged target gets Over.
  if (accepted != target_) {
    Ref<Element> old(target_);
    NotifyLeave(e, accepted);
    ReplaceRef(target_, accepted);
    NotifyEnter(e, old.Get());
  } else if (target_) {
    NotifyOver(e);
  }
  // 8. The desktop is offered the drag once.
  if (systemDragOutAllowed_ && !systemSession_) return HandOverToSystem();
  return 1;
}

// The session pointer is stored before Start runs, so moves arriving during or after it do not
// offer the drag again.
int32_t DragDropSession::HandOverToSystem() {
  systemSession_ = Adopt(new SystemDragDropAndClipBoardSession());
  systemSession_->SetFromInAppDrag(1);
  systemSession_->SetSourceElement(source_);
  // A capture window takes precedence over the drag bitmap. Bitmap sizes are cut to whole pixels,
  // 99.6 x 40.2 becoming 99 x 40; a side below 1 becomes 0 and no image is set, yet the session
  // still starts.
  if (captureWindow_) {
    systemSession_->SetWindow(captureWindow_.Get());
  } else if (dib_ && (dib_->bitCount == 32 || dib_->bitCount == 24)) {
    double scale = 1;
    const DPOINT size = GetDisplaySize(NaturalSize(), 0, &scale);
    const int32_t w = static_cast<int32_t>(size.x), h = static_cast<int32_t>(size.y);
    if (w > 0 && h > 0) systemSession_->SetDragImageFromBitmap(dib_, w, h, scale);
  }
  Ref<SystemDragDropAndClipBoardSession> hold(systemSession_);
  return hold->Start();
}

// The session's kind travels as the drag id. Only the drop phase passes items; the other phases
// pass null.
void DragDropSession::RaiseDragDrop(Element* to, TouchEventArgs* e, int32_t phase, Element* other,
                                    DDQulArray* items) {
  Ref<Element> hold(to);
  auto args = Make<DragDropEventArgs>(kEventDragDrop, to, e->GetPosition(), e->GetPointerId(), e->GetTime());
  args->SetSession(this);
  args->SetPhase(phase);
  args->SetDragId(kind_);
  args->SetRelatedElement(other);
  args->SetItems(items);
  to->RaiseRoutedEvent(args.Get());
}

void DragDropSession::NotifyLeave(TouchEventArgs* e, Element* next) {
  if (!target_) return;
  SetDragCursor(DragCursor::No);
  RaiseDragDrop(target_, e, kDragPhaseLeave, next, nullptr);
}

void DragDropSession::NotifyEnter(TouchEventArgs* e, Element* previous) {
  if (!target_) return;
  SetDragCursor(DragCursor::Hand);
  RaiseDragDrop(target_, e, kDragPhaseEnter, previous, nullptr);
}

void DragDropSession::NotifyOver(TouchEventArgs* e) {
  if (target_) RaiseDragDrop(target_, e, kDragPhaseOver, nullptr, nullptr);
}

void DragDropSession::NotifyDrop(TouchEventArgs* e) {
  if (!target_) return;
  Ref<DDQulArray> items(items_);
  RaiseDragDrop(target_, e, kDragPhaseDrop, nullptr, items.Get());
}

void DragDropSession::QueryEndImage(TouchEventArgs* e) {
  if (!target_) return;
  Ref<Element> t(target_);
  auto a = Make<QueryDragImageStatusEventArgs>(kEventQueryEndDragImageStatus, t.Get(), e->GetPosition(),
                                               e->GetPointerId(), e->GetTime());
  a->SetFlags(e->GetFlags());
  t->RaiseRoutedEvent(a.Get());
  if (a->GetHandled()) ApplyImageAnswer(a.Get(), true, nullptr);
}

int32_t DragDropSession::EndDrag(TouchEventArgs* e) {
  if (!e || !IsAlive()) return 0;
  Ref<DragDropSession> self(this);
  // Without a target from the last move nothing is dropped, and the release position is not
  // tested.
  if (!target_) {
    SetDragCursor(DragCursor::Arrow);
    return 0;
  }
  // Runs the move logic once more at the release point, so the target may change or vanish here.
  // NotifyDrop then does nothing without a target, though the result is still 1.
  UpdateDrag(e);
  dropped_ = 1;
  QueryEndImage(e);
  // The final update or the end query may have started a size animation. The drop then waits with
  // a copy of the release arguments, and the target stays referenced for it.
  if (animating_) {
    auto copy = Make<TouchEventArgs>(e->GetEventId(), Ref<EventManager>(Adopt(e->GetSender())).Get(),
                                     e->GetPosition(), e->GetPointerId(), e->GetTime());
    Ref<Object> source = Adopt(e->GetSource());
    Ref<Object> original = Adopt(e->GetOriginalSource());
    copy->SetSource(source.Get());
    copy->SetOriginalSource(original.Get());
    pendingDrop_ = copy;
  } else {
    NotifyDrop(e);
    ReleaseRef(target_);
  }
  SetDragCursor(DragCursor::Arrow);
  return 1;
}

void DragDropSession::Retire() {
  if (animating_) {
    disposePending_ = 1;
    return;
  }
  // Separate from the registry's reference, which Remove releases itself after this call.
  AddRef();
  Object::Dispose(this);
}

// DragSessionRegistry

DragDropSession* DragSessionRegistry::Create(int32_t pointerId, Element* source, int32_t extraFlags) {
  // An earlier session of the same pointer is retired before the new source hears of its start.
  Remove(pointerId);
  auto* session = new DragDropSession(source, extraFlags);
  Sessions()[pointerId] = AddRefed(session);
  return session;
}

DragDropSession* DragSessionRegistry::Find(int32_t pointerId) {
  auto it = Sessions().find(pointerId);
  return it == Sessions().end() ? nullptr : it->second;
}

void DragSessionRegistry::Remove(int32_t pointerId) {
  auto it = Sessions().find(pointerId);
  if (it == Sessions().end()) return;
  DragDropSession* session = it->second;
  // Erased before Retire, so handlers that look up this id find no session and a nested Remove
  // returns at once. The entry's reference lives on in the local pointer until the Release below.
  Sessions().erase(it);
  session->Retire();
  session->Release();
}

// Starts again from the first entry each time, since Remove erases entries and its handlers may
// change the map, which would break a running iterator.
void DragSessionRegistry::RemoveAll() {
  while (!Sessions().empty()) Remove(Sessions().begin()->first);
}

// Window-layer routing

namespace {

int32_t RouteMove(Window* /*window*/, int32_t pointerId, const DPOINT& position, int32_t time,
                  int32_t flags) {
  DragDropSession* session = DragSessionRegistry::Find(pointerId);
  // Returning 0 reports the move as not used by a drag; an active session yields 1 whatever
  // UpdateDrag returns.
  if (!session || !session->GetState()) return 0;
  Ref<DragDropSession> hold(session);
  auto e = Make<TouchEventArgs>(kEventTouchMove, session->GetSourceElement(), position, pointerId, time);
  e->SetFlags(flags);
  session->UpdateDrag(e.Get());
  return 1;
}

void RouteUp(Window* /*window*/, int32_t pointerId, const DPOINT& position, int32_t time, int32_t flags) {
  DragDropSession* session = DragSessionRegistry::Find(pointerId);
  if (!session) return;
  Ref<DragDropSession> hold(session);
  // A deactivated session gets no drop, but its entry is still removed below.
  if (session->GetState()) {
    auto e = Make<TouchEventArgs>(kEventTouchUp, session->GetSourceElement(), position, pointerId, time);
    e->SetFlags(flags);
    session->EndDrag(e.Get());
  }
  // Looks the id up again, so it does no harm if a handler has already removed the session.
  DragSessionRegistry::Remove(pointerId);
}

}  // namespace

void RouteSystemDrop(Window* window, const plat::DropPayload& drop);
Object* MakeSysDropTarget(Window* window);

void InstallDragRouting() {
  // Static because its address is handed over and has to stay valid after this function returns.
  static const DragRouting routing{RouteMove, RouteUp, RouteSystemDrop, &DragSessionRegistry::RemoveAll,
                                   &MakeSysDropTarget};
  SetDragRouting(&routing);
}

}  // namespace PubQuillon
