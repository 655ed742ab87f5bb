/*
 * Shows a web page inside the element tree by keeping a browser container attached to a native
 * window and painting the page as a picture. A layout pass or a page change queues an arranged
 * notification; OnArranged then places the window, raises the arranged event and takes a snapshot,
 * which goes from pixels to a packed DIB to the texture that RenderBackground draws. Input runs
 * the other way: in mode 0 it is converted to view pixels and handed to the page, otherwise
 * presses become drag, click and double-click events. CreateBrowser has to run before navigation,
 * scripts or live input have an effect, and DestroyBrowser undoes it.
 */
#include "ui/input/browser/EmbedWebBrowser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "platform/NativeWindow.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/display/ImageDsp.h"
#include "ui/render/Textures.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

constexpr const wchar_t* kWindowClass = L"EmbedWebBrowserwnd";
// Bits of pointerState_, used in snapshot mode. kDragged lasts from the first move to the release;
// kClickPending outlives the release, so that the next one can complete a double click.
constexpr uint32_t kDragged = 1;
constexpr uint32_t kClickPending = 2;
constexpr uint32_t kPumpMs = 15;

bool KeyDown(uint32_t vk) {
  plat::WindowSystem& system = plat::GetWindowSystem();
  return system.IsKeyHeld(vk) || system.IsKeyDown(vk);
}

// Shift is bit 1 and Control bit 2, so both together give 3.
uint32_t Modifiers() {
  return (KeyDown(plat::VK_SHIFT) ? 1u : 0u) | (KeyDown(plat::VK_CONTROL) ? 2u : 0u);
}

}  // namespace

// The result and name pointers are kept as given, so what they point at must outlive the event.
EBDWBEventArgs::EBDWBEventArgs(EventId id, EventManager* sender, const char* name,
                               const WebDispParams* params, uint32_t flags, plat::WebValue* result,
                               double value1, double value2)
    : EventArgs(id, sender), result_(result), flags_(flags), name_(name), value1_(value1), value2_(value2) {
  if (params) {
    parameters_ = *params;
    hasParameters_ = 1;
  }
  (void)reserved_;
}

EmbedWebBrowser::EmbedWebBrowser() {
  SetFocusable(1);
}

EmbedWebBrowser::~EmbedWebBrowser() {
  DestroyBrowser();
  if (snapshot_) snapshot_->Release();
  if (externalHandler_) externalHandler_->Release();
}

// Each field is nulled before its object is released, so a nested call or the later destructor
// finds null and cannot release it twice.
void EmbedWebBrowser::Clear() {
  if (externalHandler_) std::exchange(externalHandler_, nullptr)->Release();
  snapshotTexture_.reset();
  if (snapshot_) std::exchange(snapshot_, nullptr)->Release();
  DestroyBrowser();
  Element::Clear();
}

int32_t EmbedWebBrowser::LoadFromMarkup(MarkupLoader* loader) {
  const int32_t result = Element::LoadFromMarkup(loader);
  if (!loader) return result;
  std::wstring text;
  // A missing or empty attribute leaves the setting as it was, which is false for a new element.
  if (loader->GetAttribute(text, L"SupportAutoScale") && !text.empty())
    supportAutoScale_ = ParseBoolW(text.c_str()) != 0;
  return result;
}

void EmbedWebBrowser::OnPropertyChanged(PropertyId id) {
  if (id == kPropIsVisible && window_ && plat::IsWindow(window_) && snapshotMode_ == 0) {
    const bool visible = IsVisible() != 0;
    ShowBrowserWindow(visible);
    if (visible) {
      // Forgetting the cached scale gets a scale such as 1.5 past ApplyZoom's equality test,
      // though the element itself has not been rescaled since.
      zoomScale_ = 1.0;
      ApplyZoom();
    }
  }
  Element::OnPropertyChanged(id);
}

plat::LRESULT EmbedWebBrowser::WindowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                          plat::LPARAM lParam) {
  switch (message) {
    case plat::WM_CREATE: {
      const auto* create = reinterpret_cast<const plat::CREATESTRUCTW*>(lParam);
      // The element pointer arrives as the last argument of CreateWindowExW and is stored with the
      // window, because this static procedure has no other way back to the element when WM_CLOSE
      // comes.
      plat::SetWindowLongPtrW(hwnd, plat::GWLP_USERDATA,
                              reinterpret_cast<plat::LONG_PTR>(create ? create->lpCreateParams : nullptr));
      return 0;
    }
    case plat::WM_DESTROY:
      return 0;
    case plat::WM_CLOSE:
      // The message is not passed on to DefWindowProcW, which would destroy the window and leave
      // window_ stale. Listeners are only told, and the reference keeps the element alive if one
      // of them lets go of it.
      if (auto* e = reinterpret_cast<EmbedWebBrowser*>(plat::GetWindowLongPtrW(hwnd, plat::GWLP_USERDATA))) {
        Ref<EmbedWebBrowser> hold(e);
        e->Raise(kEventBrowserClose, e->GetActualWidth(), e->GetActualHeight());
      }
      return 0;
    default:
      return plat::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Needs an element that already belongs to a Window; otherwise window_ stays null and
// CreateBrowser returns 1. A new window starts in live mode, so SetSnapshotMode has to be called
// after CreateBrowser to last.
void EmbedWebBrowser::EnsureWindow() {
  if (window_ || !GetWindow()) return;
  plat::RegisterClassW(kWindowClass, &EmbedWebBrowser::WindowProc);  // again: harmless
  window_ = plat::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
  windowShown_ = false;
  snapshotMode_ = 0;
}

// Only the state is recorded, with no call to the native window, and it cannot become true while
// there is no window.
void EmbedWebBrowser::ShowBrowserWindow(bool show) {
  windowShown_ = show && window_ != nullptr;
}

int32_t EmbedWebBrowser::CreateBrowser(uint32_t hostFlags) {
  EnsureWindow();
  if (!window_) return 1;
  // A second call keeps the existing browser and ignores the new hostFlags; DestroyBrowser must
  // come first to change them.
  if (container_) return 0;
  container_ = std::make_unique<CShowWebContain>(hostFlags);
  // The flag keeps the subscription single when browsers are created again, and tells
  // DestroyBrowser whether there is one to remove.
  if (!handlerAdded_) {
    AddHandler(kEventRenderTransformChanged, this, &EmbedWebBrowser::OnRenderTransformEvent);
    handlerAdded_ = true;
  }
  container_->SetBrowserElement(this);
  UpdateWindowPosition();  // the window's place first: the host activates at its size
  // The same size moved to the origin: a windowRect_ of {40, 30, 840, 630} gives {0, 0, 800, 600}.
  WebRect client{0, 0, windowRect_.right - windowRect_.left, windowRect_.bottom - windowRect_.top};
  const int32_t result = container_->Create(window_, &client) ? 0 : 1;
  // The timer belongs to no window, so destroying window_ would not stop it; the returned id is
  // the only means to kill it and has to be kept.
  if (container_->GetView() && container_->GetView()->IsLive() && !pumpTimer_)
    pumpTimer_ = plat::SetTimer(nullptr, 0, kPumpMs, &EmbedWebBrowser::PumpTimer);
  ApplyZoom();
  return result;
}

// The order matters: the timer stops first, the container loses its pointer to this element before
// it is torn down, and the window goes last because the container was created in it. Every step
// tests its own field, so calling this twice, as Clear and then the destructor do, does no harm.
int32_t EmbedWebBrowser::DestroyBrowser() {
  if (container_) {
    if (pumpTimer_) plat::KillTimer(nullptr, std::exchange(pumpTimer_, 0));
    container_->SetBrowserElement(nullptr);
    container_->Destroy();
    container_.reset();
  }
  if (handlerAdded_) {
    RemoveHandler(kEventRenderTransformChanged, this, &EmbedWebBrowser::OnRenderTransformEvent);
    handlerAdded_ = false;
  }
  if (window_) plat::DestroyWindow(std::exchange(window_, nullptr));
  windowShown_ = false;
  return 0;
}

void EmbedWebBrowser::PumpTimer(plat::HWND, plat::UINT, plat::UINT_PTR, uint32_t) {
  plat::PumpWebViews(0);
}

void EmbedWebBrowser::OnRenderTransformEvent(Object* listener, EventManager*, EventArgs*) {
  if (auto* self = dynamic_cast<EmbedWebBrowser*>(listener)) self->ApplyZoom();
}

// A result of 0 means that the request was handed to the container, not that a page loaded. The
// reference is held because a listener of the arranged event may drop the element.
int32_t EmbedWebBrowser::Navigate(const wchar_t* url, int32_t postFlag, const uint8_t* post,
                                  uint32_t postLength) {
  if (!container_ || !window_) return 1;
  Ref<EmbedWebBrowser> hold(this);
  UpdateWindowPosition();
  container_->Navigate(url, postFlag, post, postLength);
  Raise(kEventBrowserArranged, GetActualWidth(), GetActualHeight());
  // The navigation dropped the view object: a snapshot after the next layout takes it again, so that a
  // refused navigation, which completes no document, does not leave the picture without its changes.
  QueueArrangedNotification();
  return 0;
}

int32_t EmbedWebBrowser::CallScript(const wchar_t* name, const plat::WebValue* args, int32_t count) {
  if (!container_ || !window_) return 1;
  // A script can call back into the program through window.external, and that code may release the
  // element before the call returns.
  Ref<EmbedWebBrowser> hold(this);
  return container_->InvokeScript(name, args, count);
}

int32_t EmbedWebBrowser::GetBodyHtml(void** buffer, uint32_t* length) {
  if (!container_) return 1;
  return container_->GetBodyHtml(buffer, length) == kWebOk ? 0 : 1;
}

int32_t EmbedWebBrowser::AddExternalName(const wchar_t* name) {
  if (!container_) return 1;
  return container_->AddExternalName(name);
}

int32_t EmbedWebBrowser::ResizeBrowser(const WebRect& rect) {
  if (!container_) return 1;
  // Only the size of the rectangle counts: {100, 50, 500, 350} becomes {0, 0, 400, 300}.
  // windowRect_ is not changed, so the next UpdateWindowPosition puts the laid-out size back.
  container_->Resize(WebRect{0, 0, rect.right - rect.left, rect.bottom - rect.top});
  return 0;
}

int32_t EmbedWebBrowser::QueryBrowserInterface(uint32_t interfaceId, void** out) {
  if (!container_ || !out) return kWebFail;
  return container_->QueryBrowser(interfaceId, out);
}

void EmbedWebBrowser::FocusDocument() {
  if (container_ && window_) container_->FocusDocument();
}

void EmbedWebBrowser::SetExternalHandler(Object* handler) {
  // Taking the new reference before dropping the old one keeps the handler alive when the same one
  // is set again. Null just removes the current handler.
  if (handler) handler->AddRef();
  if (externalHandler_) externalHandler_->Release();
  externalHandler_ = handler;
}

// Any mode but 0 marks the window as hidden. Entering mode 1 also queues a fresh picture, since
// the last one may be older than the page.
void EmbedWebBrowser::SetSnapshotMode(int32_t mode) {
  snapshotMode_ = mode;
  if (window_ && container_) {
    ShowBrowserWindow(IsVisible() && GetVisible() && mode == 0);
    if (mode == 1) QueueArrangedNotification();
  }
}

// Until the element has a window, a size and a container this does nothing, and windowRect_ keeps
// its last value.
void EmbedWebBrowser::UpdateWindowPosition() {
  if (!GetWindow() || GetActualWidth() == 0 || GetActualHeight() == 0 || !window_ || !container_) return;
  DRect r;
  GetActualRect(&r);
  const DPOINT at = LocalToWindow({r.left, r.top});
  const DPOINT size = LocalToWindowSize(GetActualWidth(), GetActualHeight());
  // Fractions are cut off separately for corner and size: a corner at (10.7, 20.2) with a window
  // size of 601 by 400 gives {10, 20, 611, 420}.
  const auto x = static_cast<int32_t>(at.x), y = static_cast<int32_t>(at.y);
  windowRect_ = WebRect{x, y, x + static_cast<int32_t>(size.x), y + static_cast<int32_t>(size.y)};
  container_->Resize(
      WebRect{0, 0, windowRect_.right - windowRect_.left, windowRect_.bottom - windowRect_.top});
  // This can only turn the shown state on. Turning it off is left to OnPropertyChanged,
  // SetSnapshotMode and DestroyBrowser.
  if (snapshotMode_ == 0 && IsVisible() && !windowShown_) ShowBrowserWindow(true);
}

void EmbedWebBrowser::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  QueueArrangedNotification();
}

// The container is resized before the snapshot, so the picture has the new size. Listeners run in
// between, and what they change in the page can still get into the picture.
void EmbedWebBrowser::OnArranged() {
  Ref<EmbedWebBrowser> hold(this);
  UpdateWindowPosition();
  Raise(kEventBrowserArranged, GetActualWidth(), GetActualHeight());
  RefreshSnapshot();
}

// The meaning of the two values depends on the event: the element's size for arranged, close and
// click, the distance moved for a drag, and a position for a double click.
void EmbedWebBrowser::Raise(EventId id, double value1, double value2) {
  auto args = Make<EBDWBEventArgs>(id, this, nullptr, nullptr, 0, nullptr, value1, value2);
  RaiseRoutedEvent(args.Get());
}

// Returns null when there is no browser, no picture, an empty picture or no memory for the block;
// RefreshSnapshot then keeps the picture it has.
std::unique_ptr<uint8_t[]> EmbedWebBrowser::TakeSnapshot() {
  if (!window_ || !container_) return nullptr;
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (!container_->GetSnapshotBitmap(&pixels, &w, &h) || w <= 0 || h <= 0) return nullptr;
  // Rows are padded to 4 bytes: a width of 5 needs 15 bytes and takes 16, so 3 rows take 48 bytes
  // behind the 40-byte header, 88 in all.
  const int32_t stride = PackedStride(w, 24);
  const size_t bytes = sizeof(PackedBitmapHeader) + static_cast<size_t>(stride) * h;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[bytes]);
  if (!block) return nullptr;
  // The loop below writes only w * 3 bytes of each row, so this is what gives the padding bytes a
  // defined value.
  std::memset(block.get(), 0, bytes);
  auto* header = reinterpret_cast<PackedBitmapHeader*>(block.get());
  FillPacked24Header(header, w, h);
  uint8_t* rows = block.get() + sizeof(PackedBitmapHeader);
  for (int32_t y = 0; y < h; ++y) {
    // The view delivers the top row first while the DIB stores the bottom row first. With h = 3
    // and a stride of 16, row 0 is written at offset 32.
    uint8_t* out = rows + static_cast<size_t>(h - 1 - y) * stride;
    const uint32_t* in = pixels.data() + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      // The low byte goes first and the top byte is dropped: 0xFF102030 is stored as 30, 20, 10,
      // which is the blue, green, red order of a 24-bit DIB.
      out[x * 3 + 0] = static_cast<uint8_t>(in[x]);
      out[x * 3 + 1] = static_cast<uint8_t>(in[x] >> 8);
      out[x * 3 + 2] = static_cast<uint8_t>(in[x] >> 16);
    }
  }
  return block;
}

void EmbedWebBrowser::RefreshSnapshot() {
  InvalidateMergeCache(1);
  std::unique_ptr<uint8_t[]> dib = TakeSnapshot();
  if (!dib) return;  // the previous snapshot stays
  const auto* header = reinterpret_cast<const PackedBitmapHeader*>(dib.get());
  auto* image = new ImagePri;
  image->SetKind(1);
  // The size is read through header, which points into the block, so this has to come before the
  // block is moved into the image.
  image->SetImageSize(header->width, header->height);
  image->SetBitmap(std::move(dib));
  if (snapshot_) snapshot_->Release();
  // The reference from creation passes to snapshot_, hence no AddRef. The old image is released
  // only once its successor is complete.
  snapshot_ = image;
  BuildSnapshotImage();
  InvalidateVisual(true);
  if (Window* w = GetWindow()) w->RequestRepaint();
}

// Rebuilds only the texture, from the pixels kept in snapshot_. The old texture goes first, so
// after a failure there is none and RenderBackground falls back to the base element.
void EmbedWebBrowser::BuildSnapshotImage() {
  snapshotTexture_.reset();
  IRenderDevice* device = GetElementRenderDevice();
  if (!snapshot_ || !device || !device->GetGraphics()) {
    InvalidateMergeCache(1);
    return;
  }
  const PackedBitmapHeader* bitmap = snapshot_->GetBitmap();
  DibDescriptor dib;
  dib.width = bitmap->width;
  dib.height = bitmap->height;
  // The pixel rows follow the header directly in the same block, so one header past the start is
  // the first row.
  dib.pixels = reinterpret_cast<const uint8_t*>(bitmap + 1);
  dib.stride = PackedStride(bitmap->width, 24);
  dib.bitCount = 24;
  snapshotTexture_ = CreateTextureFromDib(device->GetGraphics(), dib, 0);  // bottom-up rows, with a border
  if (snapshotTexture_) InvalidateMergeCache(1);
}

void EmbedWebBrowser::RenderBackground() {
  const Paint* paint = GetPaint();
  if (!snapshotTexture_ || !snapshotTexture_->IsAlive() || !paint || !paint->device) {
    Element::RenderBackground();
    return;
  }
  // The picture is stretched over the whole element, so a snapshot taken at an earlier size still
  // fills it until the next one arrives.
  const DRect rect{0, 0, GetActualWidth(), GetActualHeight()};
  TexturedGrid grid;
  if (BuildImageQuad(snapshotTexture_->Width(), snapshotTexture_->Height(), nullptr, rect, rect, &grid))
    DrawTexturedGrid(paint->device, snapshotTexture_.get(), grid, paint->matrix, paint->alpha);
}

void EmbedWebBrowser::GetRelativeSize(double* width, double* height) {
  Window* window = GetWindow();
  if (!snapshotTexture_ || !window) {
    Element::GetRelativeSize(width, height);
    return;
  }
  const double w = snapshotTexture_->Width(), h = snapshotTexture_->Height();
  const DPOINT viewport = window->GetViewportSize();
  // The texture has one border pixel on each side, so w - 2 is the picture itself. A texture 402
  // wide on an element 400 wide in a viewport of 800 gives 400 * 402 / (800 * 400) = 0.5025. The
  // tests avoid a division by zero and give 0.
  if (width) *width = viewport.x > 0 && w > 2 ? GetActualWidth() * w / (viewport.x * (w - 2)) : 0;
  if (height) *height = viewport.y > 0 && h > 2 ? GetActualHeight() * h / (viewport.y * (h - 2)) : 0;
}

void EmbedWebBrowser::OnDeviceLostCore() {
  // The texture belongs to the lost device, while snapshot_ holds plain memory and stays, so that
  // OnDeviceRestoredCore can rebuild without asking the page again.
  snapshotTexture_.reset();
}

void EmbedWebBrowser::OnDeviceRestoredCore() {
  if (snapshot_) BuildSnapshotImage();
}

void EmbedWebBrowser::ApplyZoom() {
  if (!container_) return;
  // Mapping a size of 1 by 1 to the window yields the current scale; only the horizontal part is
  // used. It is remembered even without auto scaling, so GetZoomScale reports it either way.
  const DPOINT scale = LocalToWindowSize(1, 1);
  if (scale.x == zoomScale_) return;
  zoomScale_ = scale.x;
  if (supportAutoScale_) container_->SetZoom(zoomScale_);
}

void EmbedWebBrowser::RaiseBrowserEvent(EmbedWebBrowser* element, EBDWBEventArgs* args) {
  if (!element || !args) return;
  Ref<EmbedWebBrowser> hold(element);
  const EventId id = args->GetEventId();
  if (id == kEventBrowserViewChanged) {
    // The page is drawn off screen in both modes: a changed page is a new snapshot after the next layout.
    element->QueueArrangedNotification();
    return;
  }
  if (id == kEventBrowserDocumentComplete) {
    // The new document's first snapshot (which also subscribes to its changes), in both modes.
    element->RefreshSnapshot();
    // A new document has not been given the zoom yet, so the cached value is dropped to have
    // ApplyZoom send a scale such as 1.25 once more.
    element->zoomScale_ = 1.0;
    element->ApplyZoom();
  }
  element->RaiseRoutedEvent(args);
}

int32_t EmbedWebBrowser::ForwardBrowserEvent(EmbedWebBrowser* element, int32_t dispId, uint32_t flags,
                                             WebDispParams* params, plat::WebValue* result,
                                             CShowWebContain* container, int32_t* handled) {
  auto* host = element ? dynamic_cast<IEmbedWebBrowserHandler*>(element->externalHandler_) : nullptr;
  if (!host) return 0;
  // The handler may replace itself through SetExternalHandler during the call, which would release
  // it while its own method is still running.
  Ref<Object> hold(element->externalHandler_);
  return host->OnBrowserEvent(dispId, flags, params, result, container, handled);
}

int32_t EmbedWebBrowser::GetDropTarget(EmbedWebBrowser* element, void* offered, void** out) {
  auto* host = element ? dynamic_cast<IEmbedWebBrowserHandler*>(element->externalHandler_) : nullptr;
  return host ? host->GetDropTarget(offered, out) : kWebNotImpl;
}

int32_t EmbedWebBrowser::ExecCommand(EmbedWebBrowser* element, uint32_t commandId, uint32_t option,
                                     const plat::WebValue* in, plat::WebValue* out) {
  // A handler that implements only IEmbedWebBrowserHandler fails this cast, and its commands are
  // answered as not supported.
  auto* handler =
      element ? dynamic_cast<IEmbedWebBrowserCommandHandler*>(element->externalHandler_) : nullptr;
  if (!handler) return kWebCommandNotSupported;
  Ref<Object> hold(element->externalHandler_);
  return handler->Exec(commandId, option, in, out);
}

// For an element at x = 50 that is 400 wide over a view of 800 pixels, a local x of 150 becomes
// (150 - 50) * 800 / 400 = 200. Without a view the size stays 0 and so does the result, which is
// why callers test for the view first.
DPOINT EmbedWebBrowser::ToView(const DPOINT& windowPoint) const {
  // Through the element's own coordinates, so that a scaled or turned element still hits the right spot.
  const DPOINT local = WindowToLocal(windowPoint);
  int32_t w = 0, h = 0;
  if (container_ && container_->GetView()) container_->GetView()->GetSize(&w, &h);
  const double sx = GetActualWidth() > 0 ? w / GetActualWidth() : 1.0;
  const double sy = GetActualHeight() > 0 ? h / GetActualHeight() : 1.0;
  return {(local.x - GetActualX()) * sx, (local.y - GetActualY()) * sy};
}

void EmbedWebBrowser::OnQueryTouchStatus(EventArgs* args) {
  args->SetHandled(1);
}

void EmbedWebBrowser::OnTouchDown(EventArgs* a) {
  auto* e = static_cast<TouchEventArgs*>(a);
  a->SetHandled(1);
  if (snapshotMode_ == 0) {
    if (!container_ || !container_->GetView()) return;
    if (Application* app = GetApplication()) {
      app->SetFocusedElement(this);
      // Capture brings the release to this element even when the pointer has left it by then;
      // OnTouchUp gives it back.
      app->SetCaptureElement(e->GetPointerId(), this);
    }
    FocusDocument();
    livePress_ = true;
    const DPOINT p = ToView(e->GetPosition());
    // The page is told of a move to the point before the press, so that what lies under the
    // pointer is up to date when the button goes down.
    container_->GetView()->Pointer(0, p.x, p.y, 0, 0, Modifiers());
    container_->GetView()->Pointer(1, p.x, p.y, 1, 0, Modifiers());
    return;
  }
  const DPOINT p = e->GetPosition();
  // A second press too far from the first starts a new click. The distance is the sum of both
  // axes: 6 and 4 make 10 and still count, 6 and 5 make 11 and do not.
  if ((pointerState_ & kClickPending) &&
      std::fabs(p.x - previousPressPoint_.x) + std::fabs(p.y - previousPressPoint_.y) > 10)
    pointerState_ &= ~kClickPending;
  pressTick_ = plat::GetTickCount();
  // While a click is pending the tick of its first press is kept, because the double-click time is
  // measured from there.
  if (!(pointerState_ & kClickPending)) lastClickTick_ = pressTick_;
  pressPoint_ = previousPressPoint_ = p;
}

void EmbedWebBrowser::OnTouchMove(EventArgs* a) {
  auto* e = static_cast<TouchEventArgs*>(a);
  a->SetHandled(1);
  if (snapshotMode_ == 0) {
    if (!container_ || !container_->GetView()) return;
    const DPOINT p = ToView(e->GetPosition());
    container_->GetView()->Pointer(0, p.x, p.y, 0, 0, Modifiers());
    return;
  }
  // The first move already makes the press a drag, with no minimum distance; later moves return
  // here until the release clears the bit.
  if (pointerState_ & kDragged) return;
  pointerState_ |= kDragged;
  plat::GetWindowSystem().SetSystemCursor(plat::kSystemCursorHand);
}

void EmbedWebBrowser::OnTouchUp(EventArgs* a) {
  auto* e = static_cast<TouchEventArgs*>(a);
  a->SetHandled(1);
  Ref<EmbedWebBrowser> hold(this);
  if (snapshotMode_ == 0) {
    // Capture is given back before the tests below, so it also ends when the browser has gone
    // since the press.
    if (Application* app = GetApplication()) app->SetCaptureElement(e->GetPointerId(), nullptr);
    // A release goes to the page only after a press that went there, not after one made in
    // snapshot mode.
    if (!livePress_ || !container_ || !container_->GetView()) return;
    livePress_ = false;
    const DPOINT p = ToView(e->GetPosition());
    container_->GetView()->Pointer(2, p.x, p.y, 1, 0, Modifiers());
    return;
  }
  const DPOINT p = e->GetPosition();
  if (pointerState_ & kDragged) {
    pointerState_ &= ~kDragged;
    // A drag is reported once, at its end, with the whole distance: pressed at (100, 80) and
    // released at (130, 70) gives (30, -10).
    const DPOINT moved{p.x - pressPoint_.x, p.y - pressPoint_.y};
    pressPoint_ = p;
    Raise(kEventBrowserDrag, moved.x, moved.y);
    plat::GetWindowSystem().SetSystemCursor(plat::kSystemCursorArrow);
    pointerState_ &= ~kClickPending;
    return;
  }
  if (pointerState_ & kClickPending) {
    // The time runs from the first press to the second release, so both clicks have to fit into
    // it.
    if (plat::GetTickCount() - lastClickTick_ < GetDoubleClickTime()) {
      pointerState_ &= ~kClickPending;
      const DPOINT origin = LocalToWindow({GetActualX(), GetActualY()});
      // The position is relative to the element's corner, cut to whole units and never negative:
      // 130.8 with an origin of 100.5 gives 30.
      Raise(kEventBrowserDoubleClick, std::max(0.0, std::trunc(p.x - origin.x)),
            std::max(0.0, std::trunc(p.y - origin.y)));
      return;
    }
    // Too slow for a double click: this click becomes the first of a possible new pair, and the
    // pending bit stays set.
    lastClickTick_ = pressTick_;
  } else {
    pointerState_ |= kClickPending;
  }
  // The click is raised at once, without waiting for a second one, so listeners get a click before
  // a double click. A release outside the element raises nothing.
  if (IsMouseOver()) {
    const DPOINT size = LocalToWindowSize(GetActualWidth(), GetActualHeight());
    Raise(kEventBrowserClick, size.x, size.y);
  }
}

void EmbedWebBrowser::OnMouseWheel(EventArgs* a) {
  if (snapshotMode_ != 0 || !container_ || !container_->GetView()) return;
  auto* e = static_cast<MouseWheelEventArgs*>(a);
  a->SetHandled(1);
  const DPOINT p = ToView(e->GetPosition());
  // One notch (120) is three lines; a positive delta turns the wheel away from the user (up).
  container_->GetView()->Pointer(3, p.x, p.y, 0, -e->GetDelta() / 120.0 * 3.0, Modifiers());
}

// Keys whose characters arrive as character events (and reach the page from there).
static bool TypesCharacter(uint32_t vk) {
  // Space, digits and letters, the numeric pad, and the punctuation range. Enter, Backspace and
  // the arrow keys lie outside and go to the page as keys.
  return vk == 0x20 || (vk >= 0x30 && vk <= 0x5A) || (vk >= 0x60 && vk <= 0x6F) || (vk >= 0xBA && vk <= 0xE2);
}

void EmbedWebBrowser::OnKeyDown(EventArgs* a) {
  if (snapshotMode_ != 0 || !container_) return;
  auto* e = static_cast<KeyEventArgs*>(a);
  const bool ctrl = KeyDown(plat::VK_CONTROL);
  // PreviewEvent delivers these keys as characters, so sending them here too would type them
  // twice. With Control held it passes characters by, and the key has to go from here.
  if (TypesCharacter(e->GetKey()) && !ctrl) return;
  int32_t handled = 0;
  container_->TranslateAccelerator(true, e->GetKey(), 0, ctrl, &handled);
  if (handled) a->SetHandled(1);
}

void EmbedWebBrowser::OnKeyUp(EventArgs* a) {
  if (snapshotMode_ != 0 || !container_) return;
  auto* e = static_cast<KeyEventArgs*>(a);
  if (TypesCharacter(e->GetKey()) && !KeyDown(plat::VK_CONTROL)) return;
  int32_t handled = 0;
  container_->TranslateAccelerator(false, e->GetKey(), 0, KeyDown(plat::VK_CONTROL), &handled);
  if (handled) a->SetHandled(1);
}

void EmbedWebBrowser::PreviewEvent(EventArgs* args) {
  // Characters typed while the page has the focus go to the page with their key.
  if (args && args->GetEventId() == kEventChar && snapshotMode_ == 0 && container_ && container_->GetView()) {
    auto* c = static_cast<CharEventArgs*>(args);
    const uint32_t ch = c->GetChar();
    // Codes below 0x20, such as Enter and Backspace, are left out because OnKeyDown already sends
    // their keys.
    if (ch >= 0x20 && !KeyDown(plat::VK_CONTROL)) {
      container_->GetView()->Key(true, 0, ch, Modifiers());
      container_->GetView()->Key(false, 0, ch, Modifiers());
      args->SetHandled(1);
      return;
    }
  }
  Element::PreviewEvent(args);
}

}  // namespace PubQuillon
