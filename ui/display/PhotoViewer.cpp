/*
 * Shows a provider's photo through a child display fed with blocks, and handles fitting, zooming
 * and panning. The setters and touch handlers mostly store zoom_ and the offsets, then invalidate.
 * MeasureOverride settles the zoom; ArrangeOverride fetches the layer, limits the offsets, finds
 * the needed photo pixels and places the child; OnArranged then loads the blocks. The offsets are
 * in photo pixels and move the photo's centre away from the view's centre. PublishTransform stores
 * the photo-to-window mapping as a property, which the point conversions read back.
 */
#include "ui/display/PhotoViewer.h"

#include <algorithm>
#include <cmath>

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/display/ImageDsp.h"
#include "ui/render/Device.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

const DRect kZeroRect{0, 0, 0, 0};
const PropertyTableRow kPhotoViewerRows[] = {
    {"ShadowMargin", kPropShadowMargin, kKindRect, &kZeroRect, 0},
    {"FrameRect", kPropFrameRect, kKindRect, &kZeroRect, 0},
    {"PP2MPFun", kPropPP2MPFun, kKindRect, &kZeroRect, 0},
};

}  // namespace

const PropertyTableRow* GetPhotoViewerPropertyRows(size_t* count) {
  *count = sizeof(kPhotoViewerRows) / sizeof(kPhotoViewerRows[0]);
  return kPhotoViewerRows;
}

// Cross-multiplying compares the aspect ratios without a division. A 400 x 300 area and a 1000 x
// 500 image give 200000 < 300000, so the width limits and the result is 400 x 200. Sizes are
// truncated, and any non-positive input gives 0 x 0.
void FitSizeKeepingAspect(double aw, double ah, int32_t iw, int32_t ih, int32_t* outW, int32_t* outH) {
  *outW = *outH = 0;
  if (aw <= 0 || ah <= 0 || iw <= 0 || ih <= 0) return;
  if (aw * ih < double(iw) * ah) {
    *outW = static_cast<int32_t>(aw);
    *outH = static_cast<int32_t>(aw * ih / iw);
  } else {
    *outH = static_cast<int32_t>(ah);
    *outW = static_cast<int32_t>(ah * iw / ih);
  }
}

// The viewer's face towards the program: its reference count is the viewer's.
class PhotoViewer::Adapter final : public IVIViewer {
 public:
  explicit Adapter(PhotoViewer* viewer) : viewer_(viewer) {}
  uint32_t AddRef() override { return viewer_ ? viewer_->AddRef() : 0; }
  uint32_t Release() override { return viewer_ ? viewer_->Release() : 0; }
  double GetScale() override { return viewer_ ? viewer_->GetScale() : 0; }
  void Reload() override {
    if (viewer_) viewer_->Reload();
  }
  void SetProvider(IVIProvider* provider) override {
    if (viewer_) viewer_->SetProvider(provider);
  }
  void Detach() { viewer_ = nullptr; }

 private:
  // Holds no reference: a counted one would let the viewer keep itself alive through its own
  // adapter.
  PhotoViewer* viewer_;
};

PhotoViewer::PhotoViewer() : viewer_(new Adapter(this)) {
  SetClipBound(1);
  SetOwnsInternalChildren(true);
}

PhotoViewer::~PhotoViewer() {
  ReleaseLayer();
  if (provider_) provider_->Release();
  ReleaseRef(blockManager_);
  ReleaseRef(imageDsp_);
  viewer_->Detach();
  delete viewer_;
}

Object* PhotoViewer::Clone() {
  auto* copy = new PhotoViewer;
  copy->CopyFrom(this);
  // This flag is a plain field, not a row of the property table, so it is copied by hand.
  copy->customCursor_ = customCursor_;
  return copy;
}

void PhotoViewer::Clear() {
  ReleaseRef(imageDsp_);
  if (provider_) {
    IVIProvider* p = provider_;
    // The member is cleared before the release, so code run by Release cannot find a pointer that
    // is being given up. ReleaseLayer keeps the same order.
    provider_ = nullptr;
    p->Release();
  }
  ReleaseLayer();
  ReleaseRef(blockManager_);
  Element::Clear();
}

void PhotoViewer::ReleaseLayer() {
  if (!layer_) return;
  IVILayer* l = layer_;
  layer_ = nullptr;
  l->Release();
}

int32_t PhotoViewer::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::wstring w;
  if (loader->GetAttribute(w, L"ShadowMargin") && !w.empty() &&
      !ApplyMarkupExtensionTextW(loader, kPropShadowMargin, w.c_str())) {
    DRect r{0, 0, 0, 0};
    ParseDRectW(w.c_str(), &r);
    SetShadowMargin(r);
  }
  w.clear();
  // CustomCursor has no property id, so it is parsed directly, with no markup extension step.
  if (loader->GetAttribute(w, L"CustomCursor") && !w.empty()) customCursor_ = ParseBoolW(w.c_str());
  return 1;
}

IVIViewer* PhotoViewer::GetViewer() {
  // The caller receives a counted reference and has to release it; the count is held on the viewer
  // itself.
  viewer_->AddRef();
  return viewer_;
}

void PhotoViewer::SetProvider(IVIProvider* provider) {
  // The display child is made on the first call, even for a null provider, and again after Clear.
  // Layout and touch handling do little or nothing until it exists.
  if (!imageDsp_) {
    imageDsp_ = new ImageDsp;
    InsertChild(GetChildCount(), imageDsp_);
  }
  if (provider == provider_) return;
  // The new provider is referenced before the old one is released, in case the old one holds the
  // last reference to it.
  if (provider) provider->AddRef();
  if (provider_) provider_->Release();
  provider_ = provider;
  Reload();
  // A different provider brings the view back to fitting, with the photo centred.
  if (!fitMode_) {
    fitMode_ = 1;
    offX_ = offY_ = 0;
  }
}

void PhotoViewer::Reload() {
  ReleaseLayer();
  // The block manager must drop the layer too, or it would go on working with the previous photo's
  // layer.
  if (blockManager_) blockManager_->SetLayer(nullptr);
  // Zeroed first, so that without a provider the size stays 0 x 0, which the other methods treat
  // as no photo.
  imageW_ = imageH_ = 0;
  lastLayerScale_ = 0;
  if (provider_) provider_->GetImageSize(&imageW_, &imageH_);
  if (blockManager_) blockManager_->SetImageSize(imageW_, imageH_);
  InvalidateMeasure();
  InvalidateVisual(true);
  QueueArrangedNotification();
}

void PhotoViewer::SetScale(double zoom) {
  if (imageW_ <= 0 || imageH_ <= 0) return;
  // Leaving fit mode keeps the next measure pass from replacing the requested zoom.
  fitMode_ = 0;
  zoom_ = zoom;
  PublishTransform();
  InvalidateMeasure();
}

int32_t PhotoViewer::GetOffset(DPOINT* out) const {
  if (!out || imageW_ <= 0 || imageH_ <= 0) return 0;
  *out = {offX_, offY_};
  return 1;
}

void PhotoViewer::SetOffset(const DPOINT* offset) {
  if (!offset || imageW_ <= 0 || imageH_ <= 0) return;
  fitMode_ = 0;
  // Stored as given; ArrangeOverride limits it later, so GetOffset may return the raw value until
  // then.
  offX_ = offset->x;
  offY_ = offset->y;
  InvalidateArrange();
}

void PhotoViewer::FitToView() {
  if (fitMode_) return;
  fitMode_ = 1;
  offX_ = offY_ = 0;
  InvalidateMeasure();
  InvalidateVisual(true);
}

// Fits the photo into the window-pixel size less the shadow margin and never enlarges it. For 500
// x 400 and a 2000 x 1000 photo the fitted size is 500 x 250 and the zoom 0.25; a 100 x 100 photo
// stays at 1. Margins that use up the space give zoom 0 and still return true.
bool PhotoViewer::FitZoom(double aw, double ah, double* zoom) {
  const DPOINT size = LocalToWindowSize(aw, ah);
  DRect m{0, 0, 0, 0};
  GetShadowMargin(&m);
  int32_t fw = 0, fh = 0;
  FitSizeKeepingAspect(size.x - (m.left + m.right), size.y - (m.top + m.bottom), imageW_, imageH_, &fw, &fh);
  if (imageW_ <= 0 || imageH_ <= 0) return false;
  *zoom = std::min(1.0, std::min(double(fw) / imageW_, double(fh) / imageH_));
  return true;
}

double PhotoViewer::GetFitScale() {
  double zoom = 0;
  return FitZoom(GetActualWidth(), GetActualHeight(), &zoom) ? zoom : 0;
}

int32_t PhotoViewer::SetPanEnabled(int32_t on) {
  const int32_t previous = panEnabled_;
  panEnabled_ = on ? 1 : 0;
  return previous;
}

int32_t PhotoViewer::GetShadowMargin(DRect* out) {
  if (!out) return 0;
  return GetValue(kPropShadowMargin, kKindRect, out);
}

void PhotoViewer::SetShadowMargin(const DRect& margin) {
  SetValue(kPropShadowMargin, kKindRect, &margin);
}

int32_t PhotoViewer::GetFrameRect(DRect* out) {
  if (!out) return 0;
  return GetValue(kPropFrameRect, kKindRect, out);
}

DPOINT PhotoViewer::MeasureOverride(const DPOINT& available) {
  const DPOINT desired = Element::MeasureOverride(available);
  if (!imageDsp_ || imageW_ <= 0 || imageH_ <= 0) {
    // Zero zoom is the sign for nothing to show, and it ends ArrangeOverride early.
    zoom_ = 0;
  } else {
    imageDsp_->Measure(available.x, available.y);
    double zoom = 0;
    if (fitMode_ && FitZoom(available.x, available.y, &zoom)) zoom_ = zoom;
  }
  PublishTransform();
  return desired;
}

// Keeps the photo's edges from being pulled inside the view, given in window pixels. With a scaled
// width of 1000 and a view of 600 the shift may reach 200 either way: an offset of 150 at zoom 2
// is 300, is cut to 200 and is stored as 100.
void PhotoViewer::ClampOffset(double vw, double vh) {
  if (std::fabs(offX_) <= 1e-6 && std::fabs(offY_) <= 1e-6) {
    offX_ = offY_ = 0;
    return;
  }
  auto clamp = [this](double& off, double view, double image) {
    // A photo smaller than the view along an axis stays centred on it.
    if (view > image) {
      off = 0;
      return;
    }
    double g = off * zoom_;
    if (image < view + 2 * g) g = (image - view) / 2;
    if (image < view - 2 * g) g = (view - image) / 2;
    off = zoom_ != 0 ? g / zoom_ : 0;
  };
  clamp(offX_, vw, imageW_ * zoom_);
  clamp(offY_, vh, imageH_ * zoom_);
}

void PhotoViewer::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  if (!imageDsp_) return;
  DRect actual;
  GetActualRect(&actual);
  DRect m{0, 0, 0, 0};
  GetShadowMargin(&m);
  // The parent's coordinates place this element's rectangle; its own origin is the rectangle's corner.
  const DPOINT topLeft = LocalToWindow({actual.left, actual.top});
  const DPOINT size = LocalToWindowSize(actual.right - actual.left, actual.bottom - actual.top);
  // V is the view in window pixels with the shadow margin taken off.
  const DRect V{topLeft.x + m.left, topLeft.y + m.top, topLeft.x + size.x - m.right,
                topLeft.y + size.y - m.bottom};
  const double vw = V.right - V.left, vh = V.bottom - V.top;
  if (provider_) {
    IVILayer* layer = provider_->GetLayer(viewer_);
    // The layer from GetLayer is treated as carrying a reference. A different layer is kept along
    // with that reference; for the same layer the extra one is given back, or each arrange would
    // add to the count.
    if (layer != layer_) {
      ReleaseLayer();
      layer_ = layer;
      QueueArrangedNotification();
    } else if (layer) {
      layer->Release();
    }
  }
  const uint32_t layerScale = layer_ ? layer_->GetScale() : 0;
  // The empty block rectangle keeps an earlier photo's blocks from counting as current.
  if (zoom_ <= 0 || imageW_ <= 0 || imageH_ <= 0) {
    blockRect_ = IntRect();
    PublishTransform();
    return;
  }
  ClampOffset(vw, vh);
  // The photo pixel at the view's centre is imageW_ / 2 - offX_, and vw / (2 * zoom_) pixels fit
  // on each side. For a 2000 wide photo, view 400, zoom 0.5 and offset 100 the centre is 900 and
  // the span 500..1300. Edges round outward and stop at the photo's borders.
  const double x0 = std::max(0.0, std::floor(imageW_ / 2.0 - (vw / (2 * zoom_) + offX_)));
  const double y0 = std::max(0.0, std::floor(imageH_ / 2.0 - (vh / (2 * zoom_) + offY_)));
  const double x1 = std::min(double(imageW_), std::ceil(imageW_ / 2.0 + (vw / (2 * zoom_) - offX_)));
  const double y1 = std::min(double(imageH_), std::ceil(imageH_ / 2.0 + (vh / (2 * zoom_) - offY_)));
  const DRect frame{x0, y0, x1, y1};
  // FrameRect holds what is seen inside the margins, before the widening below.
  SetValue(kPropFrameRect, kKindRect, &frame);
  if (!blockManager_) {
    blockManager_ = new PVMultiBlockMgr;
    blockManager_->SetImageSize(imageW_, imageH_);
  }
  const DPOINT unit = WindowToLocalSize(1.0, 1.0);
  blockManager_->SetDisplayScale(unit.x, unit.y);
  blockManager_->SetImageSize(imageW_, imageH_);
  blockManager_->SetLayer(layer_);
  // The margins become photo pixels, so the shadow zone is filled as well: a margin of 10 at zoom
  // 0.5 adds 20 pixels.
  const IntRect widened{static_cast<int32_t>(x0 - m.left / zoom_), static_cast<int32_t>(y0 - m.top / zoom_),
                        static_cast<int32_t>(x1 + m.right / zoom_),
                        static_cast<int32_t>(y1 + m.bottom / zoom_)};
  IntRect aligned = widened;
  blockManager_->ComputeBlockAlignedRect(widened, &aligned, zoom_);
  blockRect_ = aligned;
  // Finds the window position of the block rectangle's left edge from the view's centre. With
  // centre 300, centre pixel 900, block edge 400 and zoom 0.5 it is 300 - 250 = 50.
  const double wx = (V.left + V.right) / 2 - ((imageW_ / 2.0 - offX_) - blockRect_.left) * zoom_;
  const double wy = (V.top + V.bottom) / 2 - ((imageH_ / 2.0 - offY_) - blockRect_.top) * zoom_;
  const double ww = blockRect_.Width() * zoom_, wh = blockRect_.Height() * zoom_;
  // Arranged rectangles are in layout coordinates, the same for every element of the window: the
  // window position converted back is already the child's place.
  const DPOINT local = WindowToLocal({wx, wy});
  const DPOINT localSize = WindowToLocalSize(ww, wh);
  imageDsp_->SetWidth(localSize.x);
  imageDsp_->SetHeight(localSize.y);
  imageDsp_->Arrange(local.x, local.y, local.x + localSize.x, local.y + localSize.y);
  // Must follow Arrange, because the mapping is taken from the child's new position.
  PublishTransform();
  // Blocks are loaded again only if the rectangle or the layer's scale has changed; a pan within
  // the same blocks just moves the child.
  if (!blockRect_.IsEmpty() && (layerScale != lastLayerScale_ || !(blockRect_ == lastVisible_)))
    QueueArrangedNotification();
  lastLayerScale_ = layerScale;
}

void PhotoViewer::OnArranged() {
  Element::OnArranged();
  if (!imageDsp_) return;
  Window* window = GetWindow();
  if (layer_ && blockManager_ && blockManager_->GetLayer() && window && window->GetRenderDevice() &&
      window->GetRenderDevice()->GetGraphics()) {
    // Recorded only when blocks are really updated, so an attempt without a layer or device does
    // not make the next arrange think they are loaded.
    lastVisible_ = blockRect_;
    blockManager_->UpdateVisibleBlocks(lastVisible_, imageDsp_);
    imageDsp_->SetBlockManager(blockManager_);
    imageDsp_->InvalidateRender();
  } else {
    // Without a layer or a graphics device the display is emptied.
    imageDsp_->SetBitmap(nullptr, 0);
  }
}

void PhotoViewer::PublishTransform() {
  DRect value{0, 0, 0, 0};
  if (imageDsp_ && std::fabs(zoom_) > 1e-6) {
    // The image display's rectangle is in layout coordinates already (ArrangeOverride places it
    // there): adding this viewer's corner again would move the mapping by the viewer's position.
    const DPOINT w = LocalToWindow({imageDsp_->GetActualX(), imageDsp_->GetActualY()});
    value = {w.x - blockRect_.left * zoom_, w.y - blockRect_.top * zoom_, zoom_, 1.0};
  }
  SetValue(kPropPP2MPFun, kKindRect, &value);
}

namespace {

// Bottom tells whether a mapping was published, and right must not be 0 because the reverse
// conversion divides by it.
bool MappingOf(PhotoViewer* viewer, DRect* f) {
  return viewer->GetValue(kPropPP2MPFun, kKindRect, f) && f->bottom > 0 && f->right != 0;
}

}  // namespace

// Converts in place and returns count, or 0 with the points untouched when there is no mapping.
int32_t PhotoViewer::PhotoToViewPoints(DPOINT* p, int32_t count) {
  DRect f;
  if (!p || count <= 0 || !MappingOf(this, &f)) return 0;
  for (int32_t i = 0; i < count; ++i) p[i] = {p[i].x * f.right + f.left, p[i].y * f.right + f.top};
  return count;
}

int32_t PhotoViewer::ViewToPhotoPoints(DPOINT* p, int32_t count) {
  DRect f;
  if (!p || count <= 0 || !MappingOf(this, &f)) return 0;
  for (int32_t i = 0; i < count; ++i) p[i] = {(p[i].x - f.left) / f.right, (p[i].y - f.top) / f.right};
  return count;
}

int32_t PhotoViewer::PhotoToViewPointsInt(int32_t* xy, int32_t count) {
  DRect f;
  if (!xy || count <= 0 || !MappingOf(this, &f)) return 0;
  for (int32_t i = 0; i < 2 * count; i += 2) {
    // Adding 0.5 before the cast rounds non-negative results to the nearest pixel. The array holds
    // count pairs, hence the step of 2.
    xy[i] = static_cast<int32_t>(xy[i] * f.right + f.left + 0.5);
    xy[i + 1] = static_cast<int32_t>(xy[i + 1] * f.right + f.top + 0.5);
  }
  return count;
}

int32_t PhotoViewer::ViewToPhotoPointsInt(int32_t* xy, int32_t count) {
  DRect f;
  if (!xy || count <= 0 || !MappingOf(this, &f)) return 0;
  for (int32_t i = 0; i < 2 * count; i += 2) {
    xy[i] = static_cast<int32_t>((xy[i] - f.left) / f.right + 0.5);
    xy[i + 1] = static_cast<int32_t>((xy[i + 1] - f.top) / f.right + 0.5);
  }
  return count;
}

void PhotoViewer::OnPropertyChanged(PropertyId id) {
  if (id == kPropShadowMargin) {
    // The margin takes part in FitZoom and in the arranged view, so the viewer is measured again,
    // and the parent is laid out again too.
    InvalidateMeasure();
    if (Element* parent = GetParentElement()) {
      parent->InvalidateMeasure();
      parent->InvalidateArrange();
    }
    return;
  }
  Element::OnPropertyChanged(id);
}

void PhotoViewer::OnRenderTransformChanged() {
  Element::OnRenderTransformChanged();
  const DPOINT unit = WindowToLocalSize(1.0, 1.0);
  // Blocks are laid out for one display scale, so only a change of that scale needs a new measure;
  // other transforms just redraw.
  if (blockManager_ && blockManager_->IsDisplayScaleDifferent(unit.x, unit.y)) InvalidateMeasure();
  InvalidateVisual(true);
}

void PhotoViewer::OnDeviceRestoredCore() {
  Window* window = GetWindow();
  if (window && window->GetRenderDevice() && blockManager_) {
    blockManager_->OnDeviceRestored(window->GetRenderDevice());
    // Makes OnArranged run again, which hands the blocks back to the display.
    QueueArrangedNotification();
  }
}

void PhotoViewer::OnDeviceLostCore() {
  if (blockManager_) blockManager_->OnDeviceLost(GetWindow() ? GetWindow()->GetRenderDevice() : nullptr);
}

// Panning needs a manual zoom and a scaled photo larger than the area inside the margins along at
// least one axis.
bool PhotoViewer::CanPan() {
  if (!panEnabled_ || !imageDsp_ || fitMode_) return false;
  DRect m{0, 0, 0, 0};
  GetShadowMargin(&m);
  return imageW_ * zoom_ > GetActualWidth() - (m.left + m.right) ||
         imageH_ * zoom_ > GetActualHeight() - (m.top + m.bottom);
}

void PhotoViewer::OnTouchDown(EventArgs* args) {
  if (!args) return;
  args->SetHandled(1);
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (imageDsp_ && touch) downPoint_ = lastPoint_ = WindowToLocal(touch->GetPosition());
}

void PhotoViewer::OnTouchMove(EventArgs* args) {
  if (!args) return;
  args->SetHandled(1);
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch || !CanPan()) return;
  const DPOINT p = WindowToLocal(touch->GetPosition());
  if (!dragging_) {
    // A drag starts only past a total movement of 4: (3, 1) is ignored, (3, 2) starts it.
    // lastPoint_ stays put until then, so the first step includes the whole distance.
    if (std::fabs(p.x - lastPoint_.x) + std::fabs(p.y - lastPoint_.y) <= 4) return;
    dragging_ = true;
    if (!customCursor_) cursor_ = 1;
  }
  const double dx = p.x - lastPoint_.x, dy = p.y - lastPoint_.y;
  lastPoint_ = p;
  fitMode_ = 0;
  if (std::fabs(zoom_) > 1e-6) {
    // Offsets are in photo pixels, so a move of 10 at zoom 0.5 adds 20.
    offX_ += dx / zoom_;
    offY_ += dy / zoom_;
  }
  InvalidateArrange();
  InvalidateVisual(true);
}

void PhotoViewer::OnTouchUp(EventArgs* args) {
  if (!args) return;
  args->SetHandled(1);
  if (dragging_) {
    dragging_ = false;
    if (!customCursor_) cursor_ = 2;
  }
}

void PhotoViewer::OnQueryTouchStatus(EventArgs* args) {
  if (!args) return;
  args->SetHandled(1);
  if (auto* status = dynamic_cast<QueryTouchStatusEventArgs*>(args)) status->SetStatus(4);
}

void PhotoViewer::OnBeginGesture(EventArgs* args) {
  if (!args) return;
  args->SetHandled(1);
  inGesture_ = true;
}

void PhotoViewer::OnZoomGesture(EventArgs* args) {
  if (!args) return;
  args->SetHandled(1);
  auto* zoom = dynamic_cast<ZoomGestureEventArgs*>(args);
  if (!zoom) return;
  if (!zooming_) {
    zooming_ = true;
    // The gesture's scale is applied to the zoom held at its first event, not to the running
    // value: from 0.5, scales 1.2 and then 1.5 give 0.6 and 0.75.
    baseZoom_ = zoom_;
  }
  zoom_ = baseZoom_ * zoom->GetScale();
  fitMode_ = 0;
  PublishTransform();
  InvalidateMeasure();
  InvalidateVisual(true);
}

void PhotoViewer::OnEndGesture(EventArgs* args) {
  if (!args) return;
  args->SetHandled(1);
  // Clearing this makes the next gesture take a fresh starting zoom.
  zooming_ = false;
  inGesture_ = false;
}

}  // namespace PubQuillon
