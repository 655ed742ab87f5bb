// Window: the native window, placement and units, content and layout, teardown and drawing requests.

#include "ui/window/Window.h"

#include <algorithm>
#include <cmath>

#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Modal.h"
#include "ui/window/RenderDevice.h"

namespace PubQuillon {

namespace {

// Process-wide class record: RegisterFrameworkWindowClass fills it, and GetFrameworkWindowClass
// hands out a reference to this same object, so later registrations show through it.
FrameworkWindowClassInfo g_frameworkClass;

// The class procedure: a handle that stands for a framework window (its platform data is the native
// window) passes its messages to that window's procedure.
plat::LRESULT FrameworkClassProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                 plat::LPARAM lParam) {
  // Creation goes on only when WM_NCCREATE is answered with non-zero; WM_CREATE below is the
  // reverse, where 0 means continue.
  if (message == plat::WM_NCCREATE) return 1;
  if (message == plat::WM_CREATE) return 0;
  // The procedure check matters as well as the pointer: once DestroyNative has cleared the
  // procedure, messages fall through to the default handling.
  if (auto* native = static_cast<plat::NativeWindow*>(plat::GetWindowPlatformData(hwnd)))
    if (native->GetProc() == &Window::FrameworkWindowProc) return native->Send(message, wParam, lParam);
  return plat::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int32_t RegisterFrameworkWindowClass(void* instance, void* icon) {
  g_frameworkClass.instance = instance;
  g_frameworkClass.icon = icon;
  // A failed registration leaves the flag false, so the next call tries again.
  if (!g_frameworkClass.registered)
    g_frameworkClass.registered = plat::RegisterClassW(kFrameworkWindowClass, &FrameworkClassProc);
  return g_frameworkClass.registered ? 1 : 0;
}

const FrameworkWindowClassInfo& GetFrameworkWindowClass() {
  return g_frameworkClass;
}

Window::Window(uint32_t exStyle, uint32_t style, const wchar_t* title, int32_t x, int32_t y, int32_t width,
               int32_t height, Window* parent, uint64_t owner)
    : exStyle_(exStyle), style_(style), title_(title ? title : L"") {
  // A framework parent wins over a desktop owner; with both given, the owner id is dropped and
  // owner_ stays 0.
  if (!parent) owner_ = owner;
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  // Parent and child hold a reference to each other. Neither count reaches zero by itself; Clear
  // has to break the cycle.
  if (parent) {
    parent_ = AddRefed(parent);
    parent->children_.push_back(AddRefed(this));
    if (!parent->childHandles_) childHandles_ = 0;
  }
  // Assigned, chosen and in-use device start out the same, each field with its own reference. This
  // comes before Create, which reads deviceInUse_ to describe the native window.
  if (Application* app = GetApplication()) SetAssignedDevice(app->GetDefaultRenderDevice());
  ReplaceRef(chosenDevice_, assignedDevice_);
  ReplaceRef(deviceInUse_, assignedDevice_);
  if (deviceInUse_)
    if (IDeviceLost* service = deviceInUse_->GetDeviceLost()) {
      // The token marks this window as a user of the device until Clear hands it back with EndUse.
      // Only a window without a parent starts listening for device loss here.
      service->BeginUse(&useToken_);
      if (!parent) ListenTo(service);
    }
  // The request bit is moved into its own field and stripped before Create passes exStyle_ to the
  // native window. RegisterForTouch, called from Create, reads the field.
  touchChildWanted_ = (exStyle_ & kExStyleTouchChild) ? 1 : 0;
  exStyle_ &= ~kExStyleTouchChild;
  // 0 means x_ and y_ are relative to the parent's client area, so Create adds that origin once.
  screenPosition_ = (style_ & plat::WS_CHILD) ? 0 : 1;
  Create();
  if (native_) RegisterDropTarget(nullptr);
  AttachTextInputPanel();
}

// After Clear most of this finds null pointers and empty lists. The destructor cannot run while
// the native handle still holds its reference, so DestroyNative must have come first.
Window::~Window() {
  ListenTo(nullptr);
  surface_.reset();
  ReleaseRef(assignedDevice_);
  ReleaseRef(chosenDevice_);
  ReleaseRef(deviceInUse_);
  for (Object* e : layerQueue_) e->Release();
  ReleaseRef(content_);
  ReleaseRef(parent_);
  ReleaseRef(modal_);
  ReleaseRef(dropTarget_);
  for (Window* c : children_) c->Release();
}

TypeId Window::GetTypeId() const {
  return kTypeWindow;
}

double Window::ScaleX() const {
  Application* app = GetApplication();
  return app ? app->GetRenderThread().GetScaleX() : 1.0;
}

double Window::ScaleY() const {
  Application* app = GetApplication();
  return app ? app->GetRenderThread().GetScaleY() : 1.0;
}

void Window::SetModal(Modal* modal) {
  ReplaceRef(modal_, modal);
}

void Window::Create() {
  if (native_) return;
  Ref<Window> self(this);
  plat::NativeWindowDesc desc;
  // Visibility is held back until the procedure, user data and client rectangle are set; Show near
  // the end of this method then reaches a window that is ready for messages.
  desc.style = style_ & ~plat::WS_VISIBLE;
  desc.exStyle = exStyle_;
  desc.title = title_;
  desc.glDrawable = deviceInUse_ && deviceInUse_->IsHardware();
  // Child windows are placed relative to their parent's client area.
  int32_t px = 0, py = 0;
  // With x_ = 10 and a parent client origin of 300, the native window is created at 310.
  // CW_USEDEFAULT is passed on unshifted, since adding an offset would turn it into an ordinary
  // coordinate.
  if (!screenPosition_ && parent_ && parent_->GetHwnd()) parent_->GetHwnd()->GetClientOrigin(&px, &py);
  desc.x =
      static_cast<int32_t>(x_) == plat::CW_USEDEFAULT ? plat::CW_USEDEFAULT : static_cast<int32_t>(x_) + px;
  desc.y = static_cast<int32_t>(y_) + py;
  desc.width = static_cast<int32_t>(width_);
  desc.height = static_cast<int32_t>(height_);
  desc.owner = parent_ ? parent_->GetHwnd() : nullptr;
  // An owner that is one of this program's own windows is owned as a parent window is.
  if (!parent_ && owner_)
    if (Application* app = GetApplication())
      for (size_t i = 0; i < app->GetWindowCount(); ++i)
        if (plat::NativeWindow* n = app->GetWindowAt(i)->GetHwnd(); n && n->GetX11WindowId() == owner_) {
          desc.owner = n;
          break;
        }
  native_ = plat::GetWindowSystem().CreateNativeWindow(desc);
  // The object lives on without a handle; layouts then work from the stored x_, y_, width_ and
  // height_.
  if (!native_) {
    UpdateLayout();
    return;
  }
  // Another program's window: the desktop keeps this one above it (before it is placed and shown).
  if (!parent_ && owner_ && !desc.owner) ownedByNative_ = native_->SetOwnerWindow(owner_) ? 1 : 0;
  int32_t cw = 0, ch = 0, ox = 0, oy = 0;
  native_->GetClientSize(&cw, &ch);
  native_->GetClientOrigin(&ox, &oy);
  // A default width takes both dimensions from the desktop's choice. Otherwise width_ and height_
  // mean the client area: if 400x300 was asked for and the client came out 400x280, 400x300 is
  // requested again with the position left alone.
  if (static_cast<int32_t>(width_) == plat::CW_USEDEFAULT) {
    width_ = cw;
    height_ = ch;
  } else if (cw != static_cast<int32_t>(width_) || ch != static_cast<int32_t>(height_)) {
    const int32_t w = static_cast<int32_t>(width_), h = static_cast<int32_t>(height_);
    native_->SetClientPlacement(nullptr, nullptr, &w, &h);
  }
  if (static_cast<int32_t>(x_) == plat::CW_USEDEFAULT) {
    x_ = ox;
    y_ = oy;
  } else {
    // From here on x_ and y_ are screen pixels, and screenPosition_ is set below to match.
    x_ += px;
    y_ += py;
  }
  screenPosition_ = 1;
  if (style_ & plat::WS_DISABLED) enabled_ = 0;
  // Procedure, user data and reference belong together: the procedure may find this object through
  // the handle, so the handle keeps it alive until DestroyNative undoes all three.
  native_->SetProc(&Window::FrameworkWindowProc);
  native_->SetUserData(this);
  AddRef();  // the native handle's reference
  nativeHoldsReference_ = true;
  RegisterForTouch();
  // Read again because the placement above may have changed the size since the first query.
  native_->GetClientSize(&cw, &ch);
  client_[0] = 0;
  client_[1] = 0;
  client_[2] = cw;
  client_[3] = ch;
  dirty_ = {0, 0, static_cast<double>(cw), static_cast<double>(ch)};
  if (style_ & plat::WS_VISIBLE) native_->Show(true);
  if (!enabled_) native_->SetEnabled(false);
  UpdateLayout();
}

void Window::DestroyNative() {
  if (!native_) return;
  // The surface must go while the native window still exists.
  if (windowSurface_) ReleaseSurface();  // the native window's buffer goes with it
  DestroyTouchChild();
  plat::GetWindowSystem().Forget(native_.get());
  // Detached before destruction, so messages sent while the window goes down no longer reach this
  // object.
  native_->SetUserData(nullptr);
  native_->SetProc(nullptr);
  // native_ is already null while the native window is destroyed, so a nested call to
  // DestroyNative returns at its first check.
  std::unique_ptr<plat::NativeWindow> gone = std::move(native_);
  gone.reset();
  // The flag is cleared first and Release comes last, because it may delete this object. Clear
  // guards against that with its own reference.
  if (nativeHoldsReference_) {
    nativeHoldsReference_ = false;
    Release();
  }
}

void Window::Clear() {
  // Leaving the application's list, destroying the handle and leaving the parent's list each may
  // drop a reference; this one keeps the object valid to the end.
  Ref<Window> self(this);
  if (Application* app = GetApplication()) app->RemoveWindow(this);
  // The field is emptied before disposal, so code run by the disposal sees a window without
  // content. Dispose takes over the window's reference; no Release follows.
  if (Element* c = content_) {
    content_ = nullptr;
    Object::Dispose(c);
  }
  if (native_) RevokeDropTarget();
  DestroyNative();
  ListenTo(nullptr);
  // The service is reached through the device, so the token must be returned before deviceInUse_
  // is released below.
  if (deviceInUse_ && useToken_)
    if (IDeviceLost* service = deviceInUse_->GetDeviceLost()) service->EndUse(&useToken_);
  surface_.reset();
  for (Object* e : layerQueue_) e->Release();
  layerQueue_.clear();
  ReleaseRef(assignedDevice_);
  ReleaseRef(chosenDevice_);
  ReleaseRef(deviceInUse_);
  // The list is detached first, and each child loses its parent_ before its own Clear. The child
  // therefore skips the parent block below and does not touch the list being walked; the last
  // Release gives up the list's reference.
  std::vector<Window*> children;
  children.swap(children_);
  for (Window* c : children) {
    ReleaseRef(c->parent_);
    c->Clear();
    c->Release();
  }
  // For a window closed on its own while its parent lives on. The list's reference is released
  // only if the entry is found, so it cannot be given back twice.
  if (Window* parent = parent_) {
    parent_ = nullptr;
    auto& list = parent->children_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
      list.erase(it);
      Release();  // the parent list's reference
    }
    parent->Release();
  }
  ReleaseRef(modal_);
  ReleaseTextInputPanel();
  EventManager::Clear();
}

plat::HRESULT Window::RegisterDropTarget(Object* dropTarget) {
  if (exStyle_ & plat::WS_EX_TOOLWINDOW) return plat::S_FALSE;
  // The old target is released before the new one is referenced, so a caller passing the current
  // target again must hold its own reference. The old target is gone even when the call then fails
  // for want of a native window.
  if (dropTarget_) RevokeDropTarget();
  if (!native_) return kDragDropInvalidHwnd;
  if (dropTarget) {
    dropTarget_ = AddRefed(dropTarget);
    return plat::S_OK;
  }
  const DragRouting* routing = GetDragRouting();
  // The reference returned by makeDropTarget is kept as it is, whereas a target given by the
  // caller gets an added one.
  dropTarget_ = routing && routing->makeDropTarget ? routing->makeDropTarget(this) : nullptr;
  return dropTarget_ ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT Window::RevokeDropTarget() {
  if (exStyle_ & plat::WS_EX_TOOLWINDOW) return plat::S_FALSE;
  const plat::HRESULT result = native_ ? plat::S_OK : kDragDropInvalidHwnd;
  if (Object* target = dropTarget_) {
    // Emptied before Release, so code run by the target's destruction finds no target here. This
    // happens without a native window too; only the result differs.
    dropTarget_ = nullptr;
    target->Release();
  }
  return result;
}

void Window::AttachTextInputPanel() {
  ReleaseTextInputPanel();
  textInputPanel_ = plat::CreateTextInputPanel();
  // A panel is kept even when there is no native window to attach it to.
  if (!textInputPanel_ || !native_) return;
  if (plat::Succeeded(textInputPanel_->PutAttachedEditWindow(native_.get()))) {
    textInputPanel_->PutInPlaceVisibleOnFocus(false);
    textInputPanel_->PutDefaultInPlaceState(plat::kInPlaceStateExpanded);
    textInputPanel_->PutDefaultInputArea(plat::kInputAreaKeyboard);
  }
}

void Window::ReleaseTextInputPanel() {
  if (!textInputPanel_) return;
  textInputPanel_->PutInPlaceVisibleOnFocus(true);
  textInputPanel_->SetInPlaceVisibility(false);
  textInputPanel_.reset();
}

int32_t Window::GetWindowRect(plat::PixelBox* out) const {
  if (!out) return 0;
  for (const Window* w = this; w; w = w->parent_)
    if (w->native_) {
      int32_t x = 0, y = 0, cw = 0, ch = 0;
      // Right and bottom lie one past the last pixel: origin 100,50 with an 800x600 client gives
      // 100,50,900,650.
      w->native_->GetClientOrigin(&x, &y);
      w->native_->GetClientSize(&cw, &ch);
      *out = {x, y, x + cw, y + ch};
      return 1;
    }
  return 0;
}

// Setting the same element again succeeds without a layout. A null element empties the window, and
// the old content is still disposed or detached.
int32_t Window::SetContent(Element* element, int32_t disposeOld) {
  if (!IsAlive()) return 0;
  if (element == content_) return 1;
  Element* old = content_;
  content_ = AddRefed(element);
  if (element) {
    // The new element is attached before the old one is let go.
    element->SetWindow(this);
    element->InvalidateMeasure();
    element->OnAttached();
  }
  if (old) {
    if (disposeOld) {
      Object::Dispose(old);
    } else {
      old->SetWindow(nullptr);
      old->Release();
    }
  }
  UpdateLayout();
  return 1;
}

Element* Window::GetContent() const {
  return AddRefed(content_);
}

void Window::GetClientRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const {
  if (left) *left = client_[0];
  if (top) *top = client_[1];
  if (right) *right = client_[2];
  if (bottom) *bottom = client_[3];
}

// Pixels are divided by the display scale for the content: a 1200x900 client at scale 1.5 is
// measured as 800x600. Measure and Arrange run on each call with content; the repaint follows only
// when the pixel rectangle differs from client_.
void Window::UpdateLayout() {
  if (!content_) return;
  int32_t r[4] = {0, 0, 0, 0};
  if (native_) {
    native_->GetClientSize(&r[2], &r[3]);
  } else {
    r[0] = static_cast<int32_t>(x_);
    r[1] = static_cast<int32_t>(y_);
    r[2] = static_cast<int32_t>(x_ + width_);
    r[3] = static_cast<int32_t>(y_ + height_);
  }
  const double sx = ScaleX(), sy = ScaleY();
  content_->Measure((r[2] - r[0]) / sx, (r[3] - r[1]) / sy);
  content_->Arrange(r[0] / sx, r[1] / sy, r[2] / sx, r[3] / sy);
  r[0] = std::max(0, r[0]);
  r[1] = std::max(0, r[1]);
  if (std::equal(r, r + 4, client_)) return;
  std::copy(r, r + 4, client_);
  RequestRepaint();
  // Set after the request, so the whole new client area ends up as the dirty rectangle.
  dirty_ = {static_cast<double>(r[0]), static_cast<double>(r[1]), static_cast<double>(r[2]),
            static_cast<double>(r[3])};
}

void Window::SetMinimumSize(double width, double height) {
  minimumSize_ = {std::max(0.0, width), std::max(0.0, height)};
  ApplyMinimumSize();
}

// Rounds up so the logical size still fits: 201 at scale 1.25 is 251.25 and becomes 252. The 1e-9
// keeps floating-point noise just above a whole number from adding a pixel.
void Window::ApplyMinimumSize() {
  if (!native_) return;
  // Whole device pixels that hold the logical size.
  native_->SetMinimumClientSize(static_cast<int32_t>(std::ceil(minimumSize_.x * ScaleX() - 1e-9)),
                                static_cast<int32_t>(std::ceil(minimumSize_.y * ScaleY() - 1e-9)));
}

namespace {
// Every element of a subtree lays itself out again and takes the new scale.
void RescaleTree(Element* element) {
  if (!element) return;
  element->InvalidateMeasure();
  for (int32_t i = 0; i < element->GetChildCount(); ++i) RescaleTree(element->GetChildAt(i));
}
}  // namespace

void Window::OnDisplayScaleChanged() {
  ApplyMinimumSize();
  if (content_) {
    content_->InvalidateRenderTree();
    RescaleTree(content_);
  }
  std::fill(client_, client_ + 4, 0);  // the next layout counts as new and repaints everything
  UpdateLayout();
  // UpdateLayout returns early without content or when the rectangle matches, so the repaint is
  // requested here as well.
  RequestRepaint();
}

void Window::Show(int32_t show) {
  if (!show) EndOwnPresses();
  if (native_) {
    native_->Show(show != 0);
    dirty_ = {static_cast<double>(client_[0]), static_cast<double>(client_[1]),
              static_cast<double>(client_[2]), static_cast<double>(client_[3])};
  }
}

void Window::EnableWindow(int32_t enable) {
  if (!enable) EndOwnPresses();
  // Recorded even without a native window.
  enabled_ = enable ? 1 : 0;
  if (native_) native_->SetEnabled(enabled_ != 0);
}

// Position is relative to the parent's client area: x = 20 at scale 1.5 with a parent origin of
// 300 gives 330 on screen. Fractions are cut off, and a null position or size leaves that part
// unchanged.
void Window::SetPlacement(const DPOINT* position, const DPOINT* size) {
  const double sx = ScaleX(), sy = ScaleY();
  if (native_) {
    int32_t px = 0, py = 0;
    if (parent_ && parent_->GetHwnd()) parent_->GetHwnd()->GetClientOrigin(&px, &py);
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (position) {
      x = static_cast<int32_t>(position->x * sx) + px;
      y = static_cast<int32_t>(position->y * sy) + py;
    }
    if (size) {
      w = static_cast<int32_t>(size->x * sx);
      h = static_cast<int32_t>(size->y * sy);
    }
    native_->SetClientPlacement(position ? &x : nullptr, position ? &y : nullptr, size ? &w : nullptr,
                                size ? &h : nullptr);
    UpdateLayout();
    return;
  }
  if (position) {
    x_ = position->x * sx;
    y_ = position->y * sy;
    // The stored position is relative again, the form for which Create adds the parent's origin.
    screenPosition_ = 0;
  }
  if (size) {
    width_ = size->x * sx;
    height_ = size->y * sy;
  }
  UpdateLayout();
}

// Scale first, then offset: x = 10 at scale 1.5 with a client origin of 200 gives 215. Without a
// native window in the parent chain the origin is 0,0. Both pointers may name the same point.
int32_t Window::ClientToScreen(const DPOINT* point, DPOINT* out) const {
  if (!point || !out) return 0;
  int32_t ox = 0, oy = 0;
  for (const Window* w = this; w; w = w->parent_)
    if (w->native_) {
      w->native_->GetClientOrigin(&ox, &oy);
      break;
    }
  out->x = point->x * ScaleX() + ox;
  out->y = point->y * ScaleY() + oy;
  return 1;
}

// The inverse of ClientToScreen: 215 less the origin 200, divided by 1.5, gives 10.
int32_t Window::ScreenToClient(const DPOINT* point, DPOINT* out) const {
  if (!point || !out) return 0;
  int32_t ox = 0, oy = 0;
  for (const Window* w = this; w; w = w->parent_)
    if (w->native_) {
      w->native_->GetClientOrigin(&ox, &oy);
      break;
    }
  out->x = (point->x - ox) / ScaleX();
  out->y = (point->y - oy) / ScaleY();
  return 1;
}

void Window::AddDirtyRect(double left, double top, double width, double height) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
  if (!(width > 0) || !(height > 0)) return;
  const double right = left + width, bottom = top + height;
  // An empty rectangle is replaced, not merged; merging with 0,0,0,0 would stretch the area to the
  // window's corner. Otherwise the result is the bounding box: 50,50,60,60 joined with
  // 100,20,110,30 gives 50,20,110,60.
  if (dirty_.left >= dirty_.right || dirty_.top >= dirty_.bottom) {
    dirty_ = {left, top, right, bottom};
    return;
  }
  dirty_ = {std::min(dirty_.left, left), std::min(dirty_.top, top), std::max(dirty_.right, right),
            std::max(dirty_.bottom, bottom)};
}

// Resets to the whole client area, not to an empty rectangle.
void Window::ResetDirtyRect() {
  dirty_ = {static_cast<double>(client_[0]), static_cast<double>(client_[1]), static_cast<double>(client_[2]),
            static_cast<double>(client_[3])};
}

}  // namespace PubQuillon
