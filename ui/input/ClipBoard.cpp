/*
 * Keeps a tray of dragged-in items: a list owns one element per data item, and the tray's children
 * are the subset that passes a kind filter. Each element sizes itself to a thumbnail box, is
 * placed by its centre, and turns its thumbnail into a device texture after it has been arranged.
 * Pan and zoom go into one transform over the children, so centres are stored in coordinates
 * before that transform. A press starts a drag session; while the pointer is over the tray the
 * element itself moves, and outside it the session's drag window takes over. Release outside after
 * an accepted drop removes the item.
 */
#include "ui/input/ClipBoard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/StringUtils.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/QulTransform.h"
#include "ui/display/ImageDsp.h"
#include "ui/display/ImageFileService.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/render/Device.h"
#include "ui/render/Textures.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace PubQuillon {

namespace {

// The tray's view: the pan, then the zoom about the tray's origin.
class TrayViewTransform : public QulTransform {
 public:
  TrayViewTransform(const DPOINT& pan, double zoom, bool withPan, bool withZoom)
      : pan_(pan), zoom_(zoom), withPan_(withPan), withZoom_(withZoom) {}

 protected:
  // Starts from identity and leaves out a part whose flag is off, so an unpanned or unzoomed view
  // carries no tiny rounding offsets.
  void ComputeMatrix(QulMatrix* out) override {
    out->SetIdentity();
    if (withPan_) out->Translate(pan_.x, pan_.y);
    if (withZoom_) out->Scale(zoom_, zoom_);
  }

 private:
  DPOINT pan_;
  double zoom_;
  bool withPan_, withZoom_;
};

// An item's tilt: a rotation by its stacking offset about its reference point.
class ItemTiltTransform : public QulTransform {
 public:
  explicit ItemTiltTransform(double angle) : angle_(angle) {}

 protected:
  void ComputeMatrix(QulMatrix* out) override {
    out->SetIdentity();
    const DPOINT c = GetReferencePoint();
    out->RotateAt(angle_, c.x, c.y);
  }

 private:
  double angle_;
};

// Null while the element is in no window, so callers must check the result before drawing or
// building textures.
IRenderDevice* WindowDeviceOf(const Element* e) {
  Window* w = e->GetWindow();
  return w ? w->GetRenderDevice() : nullptr;
}

}  // namespace

// ---- CBItem ----

CBItem::CBItem(const DPOINT& center, DDDItem* item) : item_(item), center_(center) {
  if (item_) item_->AddRef();
  Refresh();
}

CBItem::~CBItem() {
  ReleaseRef(item_);
}

void CBItem::Clear() {
  ReleaseRef(item_);
  image_.reset();
  Element::Clear();
}

// A cast of a null or different item gives null, so anything but an image item has no tilt.
double CBItem::GetRotation() const {
  auto* image = dynamic_cast<DDImageItem*>(item_);
  return image ? image->GetOffset() : 0.0;
}

// Rereads everything cached from the data item: tilt, kind and thumbnail size. Clearing built_
// makes the next arrange queue a new texture build, so call this after the item's thumbnail
// changes.
void CBItem::Refresh() {
  if (!item_) return;
  const double angle = GetRotation();
  if (angle != 0) {
    auto tilt = Make<ItemTiltTransform>(angle);
    SetRenderTransform(tilt.Get());
    const DPOINT origin{0.5, 0.5};
    SetRenderTransformOrigin(&origin);
  }
  kind_ = item_->GetSourceKind();
  if (ImageThumb* thumb = item_->GetThumb()) {
    thumb->GetImageSize(&imageW_, &imageH_);
    FitSize();
  }
  built_ = 0;
  InvalidateLayout(0x80, true);
}

// Shrinks the image to fit the box with its proportions kept, and never enlarges it. A 400 x 200
// image in a 100 x 100 box compares 100 * 200 with 100 * 400, so width is the limit and the result
// is 100 x 50. An image smaller than the box keeps its own size, and an unknown image size gives 0
// x 0.
void CBItem::FitSize() {
  double w = 0, h = 0;
  if (imageW_ > 0 && imageH_ > 0) {
    w = imageW_;
    h = imageH_;
    if (boxW_ < w || boxH_ < h) {
      const double iw = w, ih = h;
      // Cross-multiplied comparison of the two aspect ratios, which avoids a division; true means
      // the box is relatively wider, so its height is the limit.
      if (boxW_ * ih > boxH_ * iw) {
        w = boxH_ * iw / ih;
        h = boxH_;
      } else {
        w = boxW_;
        h = boxW_ * ih / iw;
      }
    }
  }
  SetWidth(w);
  SetHeight(h);
  Measure(w, h);
}

void CBItem::SetThumbBox(double width, double height) {
  if (width == boxW_ && height == boxH_) return;
  boxW_ = width;
  boxH_ = height;
  FitSize();
}

void CBItem::SetCenter(const DPOINT& center) {
  center_ = center;
  InvalidateLayout(0x800, true);
}

void CBItem::MoveBy(double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  center_.x += dx;
  center_.y += dy;
  InvalidateLayout(0x800, true);
}

// The parent's rectangle is ignored because items lie freely: a 100 x 50 item centred at (200,
// 150) gets its top left corner at (150, 125). The texture build is left to the arranged
// notification, not done during layout.
void CBItem::ArrangeOverride(const DRect& /*finalRect*/) {
  const double w = GetDesiredWidthWithMargin(), h = GetDesiredHeightWithMargin();
  SetActualRect(center_.x - w * 0.5, center_.y - h * 0.5, w, h);
  if (!built_) QueueArrangedNotification();
}

void CBItem::OnArranged() {
  Element::OnArranged();
  if (built_) return;
  // Set before the build, so a failed build is not retried on every arrange; Refresh or a restored
  // device tries again.
  built_ = 1;
  if (BuildDeviceImage()) {
    InvalidateVisual(true);
    if (Window* w = GetWindow()) w->RequestRepaint();
  }
}

// Returns 1 only when a new texture was made. With no item, thumbnail, usable bitmap or device it
// returns 0 and leaves image_ as it was.
int32_t CBItem::BuildDeviceImage() {
  if (!item_) return 0;
  ImageThumb* thumb = item_->GetThumb();  // the item keeps its reference
  if (!thumb) return 0;
  // Receives a bitmap that the conversion allocates, if it makes one. It must outlive the texture
  // creation that reads it, so it is freed at the end of the method.
  PackedBitmapHeader* converted = nullptr;
  const PackedBitmapHeader* bitmap = nullptr;
  // Kind 1 bitmaps are used directly and stay owned by the thumbnail; kind 0 goes through the
  // image service first. Any other kind leaves the pointer null, so no texture is made.
  if (thumb->GetKind() == 1)
    bitmap = thumb->GetBitmap();
  else if (thumb->GetKind() == 0 && thumb->GetBitmap())
    bitmap = GetImageFileService()->ConvertBitmap(thumb->GetBitmap(), thumb->GetParam(), &converted);
  int32_t result = 0;
  IRenderDevice* device = WindowDeviceOf(this);
  if (bitmap && bitmap->width > 0 && bitmap->height > 0 && device && device->GetGraphics()) {
    // Both devices draw through one drawing interface: the surface carries its one-pixel border.
    image_ = CreateTextureFromDib(device->GetGraphics(), PackedBitmapDib(bitmap), kTextureTopDown);
    if (image_) {
      result = 1;
      InvalidateMergeCache(0);
    }
  }
  ImageFileService::FreeBitmap(converted);
  return result;
}

void CBItem::RenderBackground() {
  const Paint* paint = GetPaint();
  // Until the texture exists, or once its device is gone, the plain element background is drawn in
  // its place.
  if (!image_ || !image_->IsAlive() || !paint || !paint->device) {
    Element::RenderBackground();
    return;
  }
  const DRect rect{0, 0, GetActualWidth(), GetActualHeight()};
  TexturedGrid grid;
  if (BuildImageQuad(image_->Width(), image_->Height(), nullptr, rect, rect, &grid))
    DrawTexturedGrid(paint->device, image_.get(), grid, paint->matrix, paint->alpha);
}

// Leaves built_ set, so the texture comes back through the restore handler and not through the
// next arrange.
void CBItem::OnDeviceLostCore() {
  image_.reset();
}

void CBItem::OnDeviceRestoredCore() {
  BuildDeviceImage();
}

// ---- ClipBoard ----

ClipBoard::ClipBoard() {
  SetClipBound(1);
}

// items_ holds one reference per element, the one from its creation, apart from the reference the
// child list needs while the element is shown.
ClipBoard::~ClipBoard() {
  ReleaseRef(pressed_);
  for (CBItem* item : items_) item->Release();
}

Object* ClipBoard::Clone() {
  auto* copy = new ClipBoard;
  copy->CopyFrom(this);
  return copy;
}

void ClipBoard::CopyFrom(Object* source) {
  Element::CopyFrom(source);
  auto* from = dynamic_cast<ClipBoard*>(source);
  if (!from || from == this) return;
  thumbW_ = from->thumbW_;
  thumbH_ = from->thumbH_;
  flags_ |= from->flags_ & (kFlagInclude | kFlagViewReset);
  kinds_ = from->kinds_;
  // Every item of the source gets its own item here, hidden ones included; the children follow the
  // filter.
  for (CBItem* item : from->items_) {
    auto* copy = new CBItem(item->GetCenter(), item->GetItem());
    copy->SetThumbBox(thumbW_, thumbH_);
    items_.push_back(copy);
  }
  RebuildChildren();
}

// Elements hidden by the filter are disposed too, since the list and not the child collection is
// walked.
void ClipBoard::DisposeItems() {
  for (CBItem* item : items_) Object::Dispose(item);  // the list's reference goes with it
  items_.clear();
}

void ClipBoard::Clear() {
  ReleasePressed();
  session_ = nullptr;
  DisposeItems();
  kinds_.clear();
  Element::Clear();
}

// A missing attribute keeps the current box side. Text that is not a number reads as 0, which
// gives later items a zero size; items already in the tray are not resized here.
int32_t ClipBoard::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string text;
  if (loader->GetAttributeA(text, L"ThumbWidth")) thumbW_ = std::strtod(text.c_str(), nullptr);
  if (loader->GetAttributeA(text, L"ThumbHeight")) thumbH_ = std::strtod(text.c_str(), nullptr);
  return 1;
}

EventId ClipBoard::GetEventIdByName(const char* name) {
  if (name) {
    if (MyApp::CompareNoCase(name, "EndDrop") == 0) return kEventClipBoardEndDrop;
    if (MyApp::CompareNoCase(name, "EndDropped") == 0) return kEventClipBoardEndDropped;
  }
  return Element::GetEventIdByName(name);
}

// ---- Items ----

int32_t ClipBoard::CreateItem(const DPOINT* point, DDDItem* item) {
  if (!point || !item) return 0;
  DPOINT center = *point;
  if (Ref<QulTransform> view = Adopt(GetRenderTransformForSub())) {
    QulMatrix m;
    view->GetMatrix(&m);
    m.InvertInPlace();  // a singular view keeps its matrix
    m.TransformPoint(&center, *point);
  }
  auto* cb = new CBItem(center, item);
  cb->SetThumbBox(thumbW_, thumbH_);
  items_.push_back(cb);
  if (PassesFilter(cb->GetKind())) InsertChild(-1, cb);
  return 1;
}

// Refuses an item that is already in the tray, even one hidden by the filter. CreateItem makes no
// such check.
int32_t ClipBoard::AddItem(DDDItem* item, const DPOINT* point) {
  if (!item || !point || FindItem(item)) return 0;
  return CreateItem(point, item);
}

// Disposing the element drops its reference to the data item, so a caller that still needs the
// item afterwards must hold its own.
int32_t ClipBoard::RemoveItem(DDDItem* item) {
  if (!item) return 0;
  auto it = std::find_if(items_.begin(), items_.end(), [item](CBItem* c) { return c->GetItem() == item; });
  if (it == items_.end()) return 0;
  CBItem* cb = *it;
  items_.erase(it);
  RemoveChild(cb);
  Object::Dispose(cb);
  return 1;
}

void ClipBoard::RemoveAllItems() {
  for (int32_t i = GetChildCount() - 1; i >= 0; --i)
    if (Element* child = RemoveChildAt(i)) child->Release();
  DisposeItems();
}

// Adds a reference that the caller must release. The index counts the whole list, hidden items
// included, and changes when a press brings an item to the front.
DDDItem* ClipBoard::GetItem(int32_t index) const {
  if (index < 0 || index >= GetItemCount()) return nullptr;
  DDDItem* item = items_[index]->GetItem();
  if (item) item->AddRef();
  return item;
}

// The returned element is borrowed: no reference is added.
CBItem* ClipBoard::FindItem(DDDItem* item) const {
  if (!item) return nullptr;
  for (CBItem* c : items_)
    if (c->GetItem() == item) return c;
  return nullptr;
}

// The point is stored as the centre directly, without the inverse view that CreateItem applies,
// and GetItemPosition returns it in the same coordinates.
int32_t ClipBoard::SetItemPosition(DDDItem* item, const DPOINT* point) {
  CBItem* cb = point ? FindItem(item) : nullptr;
  if (!cb) return 0;
  cb->SetCenter(*point);
  return 1;
}

int32_t ClipBoard::GetItemPosition(DDDItem* item, DPOINT* out) const {
  CBItem* cb = out ? FindItem(item) : nullptr;
  if (!cb) return 0;
  *out = cb->GetCenter();
  return 1;
}

void ClipBoard::RefreshItem(DDDItem* item) {
  CBItem* cb = FindItem(item);
  if (cb && PassesFilter(cb->GetKind())) cb->Refresh();
}

// With include set, only the listed kinds show, so an empty list hides everything; with include
// clear, the listed kinds are hidden and an empty list shows everything.
int32_t ClipBoard::SetFilter(const int32_t* kinds, int32_t count, int32_t include) {
  kinds_.clear();
  flags_ = include ? (flags_ | kFlagInclude) : (flags_ & ~kFlagInclude);
  if (kinds)
    for (int32_t i = 0; i < count; ++i) kinds_.push_back(kinds[i]);
  return RebuildChildren();
}

int32_t ClipBoard::PassesFilter(int32_t kind) const {
  const bool listed = std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end();
  return (flags_ & kFlagInclude) ? (listed ? 1 : 0) : (listed ? 0 : 1);
}

// Runs from the last child down so that removal does not shift the indices still to visit. The
// list's own references keep the elements alive between removal and reinsertion, and list order
// becomes drawing order again.
int32_t ClipBoard::RebuildChildren() {
  for (int32_t i = GetChildCount() - 1; i >= 0; --i)
    if (Element* child = RemoveChildAt(i)) child->Release();
  for (CBItem* item : items_)
    if (PassesFilter(item->GetKind())) InsertChild(-1, item);
  return 1;
}

// ---- View ----

void ClipBoard::Pan(double dx, double dy) {
  pan_.x += dx;
  pan_.y += dy;
  flags_ &= ~kFlagViewReset;
  UpdateViewTransform();
}

void ClipBoard::SetZoom(double zoom) {
  zoom_ = zoom;
  flags_ &= ~kFlagViewReset;
  UpdateViewTransform();
}

void ClipBoard::ResetView() {
  flags_ |= kFlagViewReset;
  pan_ = {0, 0};
  zoom_ = 1.0;
  UpdateViewTransform();
}

// A reset view has no transform at all, so CreateItem then stores points unchanged. Otherwise a
// new transform object is built for each change, with pan or zoom left out when within 1e-6 of
// neutral.
void ClipBoard::UpdateViewTransform() {
  if (flags_ & kFlagViewReset) {
    SetRenderTransformForSub(nullptr);
  } else {
    const bool withPan = std::fabs(pan_.x) >= 1e-6 || std::fabs(pan_.y) >= 1e-6;
    const bool withZoom = std::fabs(zoom_ - 1.0) >= 1e-6;
    auto view = Make<TrayViewTransform>(pan_, zoom_, withPan, withZoom);
    SetRenderTransformForSub(view.Get());
  }
  if (Window* w = GetWindow()) w->RequestRepaint();
}

// ---- Pointer and drag handling ----

void ClipBoard::ReleasePressed() {
  ReleaseRef(pressed_);
}

// Moves the pressed item by the pointer's travel since last_, divided by the zoom because centres
// lie under it: 30 units of travel at zoom 2 move the centre by 15. A zoom of 0 counts as 1 to
// avoid dividing by zero.
void ClipBoard::FollowPointer(const DPOINT& position) {
  if (!pressed_) return;
  const DPOINT now = WindowToLocal(position), before = WindowToLocal(last_);
  const double zoom = zoom_ != 0 ? zoom_ : 1.0;
  pressed_->MoveBy((now.x - before.x) / zoom, (now.y - before.y) / zoom);
  last_ = position;
}

void ClipBoard::OnTouchDown(EventArgs* a) {
  auto* e = static_cast<TouchEventArgs*>(a);
  Element* hit = nullptr;
  HitTest(e->GetPosition(), &hit);
  Ref<Element> under = Adopt(hit);
  if (!under) return;
  // The hit may be deep inside an item, so climb to the direct child of the tray; a hit on the
  // tray itself runs out of parents and ends here.
  Element* walk = under.Get();
  while (walk && walk->GetParentElement() != this) walk = walk->GetParentElement();
  if (!walk) return;
  auto* item = dynamic_cast<CBItem*>(walk);
  if (!item) return;
  // Bring it to the front, in the drawing order and the list.
  Ref<CBItem> hold(item);
  RemoveChild(item);
  InsertChild(-1, item);
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it != items_.end()) {
    // The list must follow the drawing order, or the next filter rebuild would put the item back
    // at its old depth.
    items_.erase(it);
    items_.push_back(item);
  }
  a->SetHandled(1);
  ReleasePressed();
  pressed_ = item;
  pressed_->AddRef();
  flags_ |= kFlagPressed;
  last_ = e->GetPosition();
  if (Application* app = GetApplication()) app->SetCaptureElement(e->GetPointerId(), this);
  DragDropSession* s = DragSessionRegistry::Create(e->GetPointerId(), this, e->GetFlags());
  session_ = Adopt(s);
  s->SetSystemDragOut(0, nullptr);
  // The session starts quiet with its window hidden, because inside the tray the real element
  // follows the pointer. The leave phase in OnDragDrop switches the session on.
  s->Deactivate();
  s->HideDragWindow();
  auto items = Make<DDQulArray>();
  items->Add(item->GetItem());
  s->SetItems(item->GetKind(), items.Get());
}

void ClipBoard::OnTouchMove(EventArgs* a) {
  if (!(flags_ & kFlagPressed)) return;
  auto* e = static_cast<TouchEventArgs*>(a);
  a->SetHandled(1);
  Ref<DragDropSession> hold(DragSessionRegistry::Find(e->GetPointerId()));
  if (hold) hold->UpdateDrag(e);
  // The over flag is kept by the enter and leave phases. While it is clear, last_ stays at the
  // last followed position.
  if (flags_ & kFlagDragOver) FollowPointer(e->GetPosition());
}

void ClipBoard::OnTouchUp(EventArgs* a) {
  if (!(flags_ & kFlagPressed)) return;
  auto* e = static_cast<TouchEventArgs*>(a);
  a->SetHandled(1);
  flags_ &= ~kFlagPressed;
  // The window layer ends a drag it drives (outside the tray) before this release arrives; the tray
  // keeps the session to read its outcome.
  Ref<DragDropSession> session = std::move(session_);
  // Another session may be registered for this pointer by now; only the tray's own is removed.
  if (DragSessionRegistry::Find(e->GetPointerId()) == session.Get() && session)
    DragSessionRegistry::Remove(e->GetPointerId());
  // A release over the tray counts as a move within it, so the item is taken out only when the
  // session was dropped elsewhere.
  const int32_t dropped = session && !(flags_ & kFlagDragOver) ? session->IsDropped() : 0;
  if (pressed_) {
    Ref<CBItem> item(pressed_);
    ReleasePressed();
    // The leave phase hid the element; without this it would stay invisible after a drag that
    // nothing accepted.
    item->SetVisible(1);
    if (dropped) {
      // RemoveItem disposes the element that refers to this data item, and the event raised below
      // still needs it.
      Ref<Object> keep(item->GetItem());
      auto* dd = item->GetItem();
      if (RemoveItem(dd)) {
        auto args = Make<cbEndDroppedEventArgs>(kEventClipBoardEndDropped, this, dd);
        RaiseRoutedEvent(args.Get());
      }
    }
  }
}

void ClipBoard::OnQueryDragDropStatus(EventArgs* a) {
  auto* e = static_cast<TouchEventArgs*>(a);
  if (DragSessionRegistry::Find(e->GetPointerId())) a->SetHandled(1);
}

void ClipBoard::OnDragDrop(EventArgs* a) {
  auto* d = static_cast<DragDropEventArgs*>(a);
  a->SetHandled(1);
  DragDropSession* s = d->GetSession();
  const bool ours = s && s->GetSourceElement() == this;
  switch (d->GetPhase()) {
    case kDragPhaseEnter:
      flags_ |= kFlagDragOver;
      if (ours) {
        s->Deactivate();
        s->HideDragWindow();
        if (pressed_) {
          pressed_->SetVisible(1);
          // last_ is still the point from before the pointer left, so this one step covers the
          // whole distance travelled outside.
          FollowPointer(d->GetPosition());
        }
      }
      break;
    case kDragPhaseLeave:
      flags_ &= ~kFlagDragOver;
      if (ours) {
        s->Activate();
        s->ShowDragWindow();
        if (pressed_) pressed_->SetVisible(0);
      }
      break;
    case kDragPhaseDrop: {
      Ref<DDQulArray> items(d->GetItems());
      const int32_t n = items ? items->GetCount() : 0;
      DPOINT p = d->GetPosition();
      bool any = false;
      for (int32_t i = 0; i < n; ++i) {
        // The step grows with the index, so offsets add up: four items land at 0, 10, 30 and 60
        // from the drop point. A null entry still advances the position.
        p.x += 10.0 * i;
        p.y += 10.0 * i;
        Ref<Object> object = Adopt(items->GetAt(i));
        if (!object) continue;
        any = true;
        // For the tray's own item AddItem does nothing, so it stays where the pointer left it, but
        // the end-drop event is still raised.
        if (auto* item = dynamic_cast<DDDItem*>(object.Get())) AddItem(item, &p);
      }
      if (any) {
        auto args = Make<cbEndDropEventArgs>(kEventClipBoardEndDrop, this, p);
        RaiseRoutedEvent(args.Get());
      }
      break;
    }
    default:
      break;
  }
}

// The query is marked handled even when no item is pressed or it has no thumbnail; the image and
// size are then left unset.
void ClipBoard::OnQueryStartDragImageStatus(EventArgs* a) {
  a->SetHandled(1);
  if (!pressed_ || !pressed_->GetItem()) return;
  ImageThumb* thumb = pressed_->GetItem()->GetThumb();
  if (!thumb) return;
  auto* q = static_cast<QueryDragImageStatusEventArgs*>(a);
  q->SetImage(thumb);
  q->SetSize({pressed_->GetActualWidth(), pressed_->GetActualHeight()});
}

void ClipBoard::OnQueryTouchStatus(EventArgs* a) {
  a->SetHandled(1);
}

}  // namespace PubQuillon
