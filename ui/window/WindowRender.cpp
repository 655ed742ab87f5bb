// Window rendering and presentation: device selection and device loss, the repaint step (render-state
// pass and repaint list), surface preparation, the layer pass, the render step, presenting, capture.
//
// The window's surface is the native window's own buffer where the device can draw into it (the GL ES
// device, a window that is not layered), else a surface of its device (a cairo surface, or an FBO
// texture) of the client size; the render step draws the render rectangle into it, the present step
// shows the same rectangle in the native window.

#include <algorithm>
#include <cmath>

#include "ui/render/RenderLayer.h"
#include "ui/render/SmallBlockPool.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"

namespace PubQuillon {

namespace {

plat::GraphicsDevice* GraphicsOf(IRenderDevice* d) {
  return d ? d->GetGraphics() : nullptr;
}

int32_t RenderMergeCacheOf(Object* element) {
  auto* e = dynamic_cast<Element*>(element);
  return e ? e->RenderMergeCache() : 0;
}

}  // namespace

plat::PixelRect Window::ClientRect() const {
  return {client_[0], client_[1], client_[2], client_[3]};
}

plat::GraphicsSurface* Window::GetSurface() const {
  return (surface_ && surface_->IsAlive()) ? surface_.get() : nullptr;
}

// ---- Queue requests ----

void Window::RequestRepaint() {
  if (!assignedDevice_) return;
  if (ElementUpdateQueues* q = GetElementUpdateQueues()) q->QueueWindowRepaint(this);
}

void Window::QueueRender() {
  if (ElementUpdateQueues* q = GetElementUpdateQueues()) q->QueueWindowCompose(this);
}

void Window::QueuePresent() {
  presentRect_ = renderRect_;
  if (ElementUpdateQueues* q = GetElementUpdateQueues()) q->QueueWindowPresent(this);
}

void Window::QueueLayerUpdate() {
  if (ElementUpdateQueues* q = GetElementUpdateQueues()) q->QueueWindowLayerRender(this);
}

void Window::QueueSurfacePreparation() {
  if (pending_.Test(kMarkWindowSurface)) return;
  ElementUpdateQueues* q = GetElementUpdateQueues();
  if (!q) return;
  pending_.Set(kMarkWindowSurface);
  q->QueueWindowSurfaceUpdate(this);
}

void Window::QueueDeviceSelection() {
  if (ElementUpdateQueues* q = GetElementUpdateQueues()) q->QueueWindowDeviceResolve(this);
}

void Window::QueueDeviceChange() {
  if (ElementUpdateQueues* q = GetElementUpdateQueues()) q->QueueWindowDeviceSwitch(this);
}

void Window::SetAssignedDevice(IRenderDevice* device) {
  ReplaceRef(assignedDevice_, device);
  QueueDeviceSelection();
}

void Window::RunQueuedStep(int32_t queue) {
  switch (queue) {
    case kQueueWindowRepaint:
      ProcessRepaint();
      break;
    case kQueueWindowSurface:
      pending_.Clear(kMarkWindowSurface);
      PrepareSurface();
      break;
    case kQueueWindowLayerRender:
      RenderLayers();
      break;
    case kQueueWindowCompose:
      Render();
      break;
    case kQueueWindowPresent:
      Present();
      break;
    case kQueueWindowDeviceResolve:
      SelectDevice();
      break;
    case kQueueWindowDeviceSwitch:
      ApplyDeviceChange();
      break;
    default:
      break;
  }
}

// ---- Device selection and device loss ----

void Window::OnDeviceLostNotice(void* window) {
  static_cast<Window*>(window)->QueueDeviceSelection();
}

void Window::ListenTo(IDeviceLost* service) {
  if (service == listenedService_) return;
  if (listenedService_) listenedService_->RemoveListener(this, &Window::OnDeviceLostNotice);
  listenedService_ = service;
  if (service) service->AddListener(this, &Window::OnDeviceLostNotice);
}

void Window::SelectDevice() {
  IRenderDevice* candidate = nullptr;
  if (parent_) {
    candidate = parent_->chosenDevice_;
  } else {
    candidate = assignedDevice_;
    if (candidate && candidate->IsHardware() && candidate->IsLost()) candidate = nullptr;
    ListenTo(assignedDevice_ && assignedDevice_->IsHardware() ? assignedDevice_->GetDeviceLost() : nullptr);
  }
  if (candidate == chosenDevice_) return;
  ReplaceRef(chosenDevice_, candidate);
  QueueDeviceChange();
  for (Window* c : children_) c->QueueDeviceSelection();
}

void Window::ReleaseSurface() {
  surface_.reset();
  windowSurface_ = false;
}

void Window::ApplyDeviceChange() {
  if (!IsAlive()) return;
  if (listenedService_) listenedService_->AddListener(this, &Window::OnDeviceLostNotice);
  if (chosenDevice_ == deviceInUse_) return;
  ReleaseSurface();
  if (deviceInUse_) {
    if (content_) content_->OnDeviceLost();
    if (IDeviceLost* s = deviceInUse_->GetDeviceLost(); s && useToken_) s->EndUse(&useToken_);
    ReleaseRef(deviceInUse_);
  }
  ReplaceRef(deviceInUse_, chosenDevice_);
  if (deviceInUse_) {
    if (IDeviceLost* s = deviceInUse_->GetDeviceLost()) s->BeginUse(&useToken_);
    if (content_) content_->OnDeviceRestored();
    RequestRepaint();
    ResetDirtyRect();
  }
}

// ---- Repaint: the render-state pass and the repaint list ----

void Window::EnterRepaintElement(Element* element) {
  if (repaintList_) repaintList_->AddElement(element);
}

void Window::LeaveRepaintElement() {
  if (repaintList_) repaintList_->PopElement();
}

void Window::AddToDrawList(Element* element) {
  if (repaintList_) repaintList_->RecordElement(element);
}

void Window::ProcessRepaint() {
  ++repaints_;
  if (!IsAlive() || !content_ || !deviceInUse_) {
    dirty_ = {0, 0, 0, 0};
    return;
  }
  viewportOrigin_ = {static_cast<double>(client_[0]), static_cast<double>(client_[1])};
  viewportSize_ = {static_cast<double>(client_[2] - client_[0]),
                   static_cast<double>(client_[3] - client_[1])};
  {
    std::vector<Object*> queued;
    {
      SmallBlockPool list(&queued, &RenderMergeCacheOf);
      repaintList_ = &list;
      content_->UpdateRenderState(1);
      repaintList_ = nullptr;
    }
    // Every layer after the layers that contain it; the queue holds one reference on each element.
    for (Object* e : queued)
      if (std::find(layerQueue_.begin(), layerQueue_.end(), e) == layerQueue_.end())
        layerQueue_.push_back(AddRefed(e));
  }
  if (dirty_.left < dirty_.right && dirty_.top < dirty_.bottom) {
    const plat::PixelRect r{
        static_cast<int32_t>(std::floor(dirty_.left)), static_cast<int32_t>(std::floor(dirty_.top)),
        static_cast<int32_t>(std::ceil(dirty_.right)), static_cast<int32_t>(std::ceil(dirty_.bottom))};
    renderRect_ = r.Intersect(ClientRect());
  } else {
    renderRect_ = {};
  }
  if (!nativeRendering_) {
    QueueRender();
    auto args = Make<RenderingEventArgs>(kEventWindowRepaintNotify, this);
    RaiseEvent(args.Get());
  } else if (!renderRect_.IsEmpty() || !layerQueue_.empty()) {
    QueueSurfacePreparation();
  }
  dirty_ = {0, 0, 0, 0};  // every repaint leaves the dirty rectangle empty
}

// ---- Surface preparation ----

void Window::PrepareSurface() {
  if (!IsAlive()) return;
  plat::GraphicsDevice* g = GraphicsOf(deviceInUse_);
  if (!g) return;
  const int32_t w = client_[2] - client_[0], h = client_[3] - client_[1];
  if (surface_ && (!surface_->IsAlive() || surface_->Width() != w || surface_->Height() != h))
    ReleaseSurface();
  // A layered window is shown with its alpha, which the native window's buffer does not keep.
  const bool direct = native_ && !(exStyle_ & plat::WS_EX_LAYERED);
  if (surface_ && windowSurface_ && !direct) ReleaseSurface();
  if (!surface_) {
    if (w <= 0 || h <= 0) return;
    if (direct) surface_ = g->CreateWindowSurface(native_.get(), w, h);
    windowSurface_ = surface_ != nullptr;
    if (!surface_) surface_ = g->CreateSurface(w, h);
    if (!surface_) {
      // A device that cannot make the surface may have been lost: tell its manager (once registered).
      if (IDeviceLost* s = deviceInUse_->GetDeviceLost(); s && useToken_ && g->IsLost()) s->NotifyLost();
      return;
    }
    renderRect_ = ClientRect();  // a new surface is drawn whole
  }
  // A layered window is shown whole with its alpha: every frame draws it whole, from transparent.
  if (exStyle_ & plat::WS_EX_LAYERED) renderRect_ = ClientRect();
  QueueRender();
}

// ---- Drawing targets and clips ----

plat::PixelRect Window::PushDrawClip(const plat::PixelRect& clip) {
  const plat::PixelRect saved = drawClip_;
  drawClip_ = clip;
  if (plat::GraphicsDevice* g = GraphicsOf(deviceInUse_))
    g->SetClip({clip.left - static_cast<int32_t>(layerOffset_.x),
                clip.top - static_cast<int32_t>(layerOffset_.y),
                clip.right - static_cast<int32_t>(layerOffset_.x),
                clip.bottom - static_cast<int32_t>(layerOffset_.y)});
  return saved;
}

void Window::PopDrawClip(const plat::PixelRect& saved) {
  PushDrawClip(saved);
}

void Window::ApplyLayerTarget(RenderLayer* layer, const plat::PixelRect& clip) {
  targets_.push_back({layerOffset_, drawClip_});
  layerOffset_ = {layer->GetOriginX(), layer->GetOriginY()};
  const DRect& b = *layer->GetBounds();
  PushDrawClip(clip.Intersect({static_cast<int32_t>(b.left), static_cast<int32_t>(b.top),
                               static_cast<int32_t>(b.left) + layer->GetWidth(),
                               static_cast<int32_t>(b.top) + layer->GetHeight()}));
}

void Window::RestoreLayerTarget() {
  if (targets_.empty()) return;
  layerOffset_ = targets_.back().offset;
  drawClip_ = targets_.back().clip;  // the device's previous target kept its own clip
  targets_.pop_back();
}

void Window::PaintNow() {
  if (!IsAlive() || !content_ || !deviceInUse_ || !native_ || !nativeRendering_) {
    RequestRepaint();
    return;
  }
  ResetDirtyRect();
  ProcessRepaint();  // the render state and the whole client area to draw; the queued repeat finds nothing
  RenderLayers();
  PrepareSurface();  // a surface of the present size
  Render();          // draws it and sets the rectangle the present step shows
  Present();
}

// ---- The layer pass ----

void Window::RenderLayers() {
  if (!IsAlive() || !content_ || !deviceInUse_ || layerQueue_.empty()) return;
  plat::GraphicsDevice* g = GraphicsOf(deviceInUse_);
  const DPOINT savedOrigin = viewportOrigin_, savedSize = viewportSize_;
  bool anyTaken = false, anyDrawn = false;
  std::vector<Object*> queue;
  queue.swap(layerQueue_);
  while (!queue.empty()) {
    Ref<Object> item = Adopt(queue.back());
    queue.pop_back();
    auto* e = dynamic_cast<Element*>(item.Get());
    RenderLayer* layer = e ? e->GetRenderLayer() : nullptr;
    const DRect* bounds = layer ? layer->GetBounds() : nullptr;
    if (!g || !bounds || !layer->GetSurface()) continue;
    anyTaken = true;
    viewportOrigin_ = {bounds->left, bounds->top};
    viewportSize_ = {bounds->right - bounds->left, bounds->bottom - bounds->top};
    e->UpdateRenderState(0);
    if (!anyDrawn) {
      auto args = Make<RenderingEventArgs>(kEventWindowLayersBegin, this);
      RaiseEvent(args.Get());
    }
    anyDrawn = true;
    e->RenderElement(layer);
    e->RaiseTakePMData();
  }
  if (anyDrawn) {
    auto args = Make<RenderingEventArgs>(kEventWindowLayersEnd, this);
    RaiseEvent(args.Get());
  }
  if (anyTaken) {
    viewportOrigin_ = savedOrigin;
    viewportSize_ = savedSize;
  }
}

// ---- The render step and presenting ----

void Window::Render() {
  if (!IsAlive() || !content_ || !deviceInUse_) return;
  if (!nativeRendering_) {
    auto notify = Make<RenderingEventArgs>(kEventWindowRenderNotify, this);
    RaiseEvent(notify.Get());
    QueuePresent();
    auto rendered = Make<RenderingEventArgs>(kEventWindowRendered, this);
    RaiseEvent(rendered.Get());
    return;
  }
  plat::GraphicsSurface* s = GetSurface();
  if (!GraphicsOf(deviceInUse_) || !s) return;
  if (!renderRect_.IsEmpty()) {
    if (!DrawArea(s, renderRect_)) return;
    QueuePresent();
  }
  // Last after every render step, so that listeners see the frame that was just drawn.
  auto rendered = Make<RenderingEventArgs>(kEventWindowRendered, this);
  RaiseEvent(rendered.Get());
}

bool Window::DrawArea(plat::GraphicsSurface* target, const plat::PixelRect& area) {
  plat::GraphicsDevice* g = GraphicsOf(deviceInUse_);
  if (!g || !content_ || !g->BeginDraw(target)) return false;
  layerOffset_ = {0, 0};
  PushDrawClip(area);
  // The area is drawn anew: what was under translucent elements must not show through twice.
  g->Clear(area, 0);
  content_->RenderElement(nullptr);
  drawClip_ = ClientRect();
  g->EndDraw();
  return true;
}

void Window::Present() {
  if (!IsAlive() || !deviceInUse_ || !native_) return;
  plat::GraphicsDevice* g = GraphicsOf(deviceInUse_);
  plat::GraphicsSurface* s = GetSurface();
  if (!g || !s || presentRect_.IsEmpty()) return;
  ++presents_;
  if (!g->Present(s, native_.get(), presentRect_) && g->IsLost())
    if (IDeviceLost* service = deviceInUse_->GetDeviceLost(); service && useToken_) service->NotifyLost();
}

int32_t Window::CaptureImage(BitmapInfoHeader* header, uint8_t* pixels) {
  if (!header) return 0;
  const int32_t w = client_[2] - client_[0], h = client_[3] - client_[1];
  *header = BitmapInfoHeader{};
  header->biWidth = w;
  header->biHeight = h;
  header->biSizeImage = static_cast<uint32_t>(std::max(0, w)) * 4u * static_cast<uint32_t>(std::max(0, h));
  if (!pixels) return 1;
  plat::GraphicsDevice* g = GraphicsOf(deviceInUse_);
  plat::GraphicsSurface* s = GetSurface();
  if (!g || !s || w <= 0 || h <= 0) return 0;
  if (windowSurface_) {
    // The native window's buffer holds no pixels to read back (nor alpha): the frame is drawn again,
    // whole, into a surface of the device's.
    std::unique_ptr<plat::GraphicsSurface> copy = g->CreateSurface(w, h);
    if (!copy || !DrawArea(copy.get(), ClientRect())) return 0;
    return g->ReadPixels(copy.get(), {0, 0, w, h}, pixels, w * 4) ? 1 : 0;
  }
  return g->ReadPixels(s, {0, 0, w, h}, pixels, w * 4) ? 1 : 0;
}

}  // namespace PubQuillon
