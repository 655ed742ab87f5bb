/*
 * Groups elements onto one surface and draws that surface as a unit. Each element in the layer
 * holds one reference to it, so adding and removing elements also steers its lifetime. A layer
 * needs its rectangles before CreateSurface and a surface before BeginDraw; after EndDraw, Compose
 * draws the result through the device.
 */
#include "ui/render/RenderLayer.h"

#include <algorithm>
#include <cmath>

namespace PubQuillon {

namespace {
constexpr double kEmptyLow = 2147483647.0;
}

RenderLayer::RenderLayer() {
  ResetRects();
}

RenderLayer::~RenderLayer() {
  // Without a device, Reset clears the layer's own state but cannot end drawing on the device, so
  // call EndDraw before the last Release.
  Reset(nullptr);
}

int32_t RenderLayer::AddRef() {
  return ++count_;
}

int32_t RenderLayer::Release() {
  // The count is copied because the member no longer exists after the delete.
  const int32_t left = --count_;
  if (left == 0) delete this;
  return left;
}

// Returns 1 when added, 0 for null and -1 for a duplicate, which takes no second reference. The
// list is sorted by address for binary search, so indexes do not follow the order of adding.
int32_t RenderLayer::AddElement(Object* element) {
  if (!element) return 0;
  auto it = std::lower_bound(elements_.begin(), elements_.end(), element);
  if (it != elements_.end() && *it == element) return -1;
  elements_.insert(it, element);
  AddRef();
  return 1;
}

void RenderLayer::RemoveElement(Object* element) {
  auto it = std::lower_bound(elements_.begin(), elements_.end(), element);
  if (!element || it == elements_.end() || *it != element) return;
  elements_.erase(it);
  // This may delete the layer, so it must stay the last step.
  Release();
}

Object* RenderLayer::GetElementAt(int32_t index) const {
  if (index < 0 || index >= GetElementCount()) return nullptr;
  return elements_[static_cast<size_t>(index)];
}

bool RenderLayer::HasElement(const Object* element) const {
  return std::binary_search(elements_.begin(), elements_.end(), const_cast<Object*>(element));
}

// A missing or empty clip falls back to the whole layer. An empty layer rectangle is refused and
// leaves the old values in place.
int32_t RenderLayer::SetRects(const DRect* layer, const DRect* clip) {
  if (!layer || layer->right <= layer->left || layer->bottom <= layer->top) return 0;
  rect_ = *layer;
  clip_ = (clip && clip->right > clip->left && clip->bottom > clip->top) ? *clip : *layer;
  return 1;
}

void RenderLayer::ResetRects() {
  // Left and top far beyond right and bottom make an inverted rectangle, which no accepted
  // SetRects call can produce.
  rect_ = {kEmptyLow, kEmptyLow, 0, 0};
  originX_ = originY_ = 0;
  drawingRect_ = {};
  clip_ = rect_;
}

plat::PixelRect RenderLayer::GetClipRect() const {
  // Rounds outward so partly covered pixels stay inside: 10.2 to 19.5 becomes 10 to 20.
  return {static_cast<int32_t>(std::floor(clip_.left)), static_cast<int32_t>(std::floor(clip_.top)),
          static_cast<int32_t>(std::ceil(clip_.right)), static_cast<int32_t>(std::ceil(clip_.bottom))};
}

int32_t RenderLayer::CreateSurface(plat::GraphicsDevice* device) {
  if (IsEmpty() || !device) return 0;
  // A surface of the right size is kept, pixels included.
  if (GetSurface() && surface_->Width() == GetWidth() && surface_->Height() == GetHeight()) return 1;
  surface_ = device->CreateSurface(GetWidth(), GetHeight());
  return surface_ ? 1 : 0;
}

void RenderLayer::ReleaseSurface() {
  surface_.reset();
  contentValid_ = false;
  taken_ = false;
}

int32_t RenderLayer::BeginDraw(plat::GraphicsDevice* device, const plat::PixelRect& drawing) {
  plat::GraphicsSurface* s = GetSurface();
  if (!device || !s) return 0;
  if (drawing_) return 1;  // already the target
  if (!device->BeginDraw(s)) return 0;
  drawing_ = true;
  drawingRect_ = drawing;
  const int32_t left = static_cast<int32_t>(rect_.left), top = static_cast<int32_t>(rect_.top);
  // Moves the area into surface coordinates: with the layer at left 100, drawing 120 to 150 clears
  // columns 20 to 50. Pixels outside the area keep their earlier content.
  const plat::PixelRect area =
      plat::PixelRect{drawing.left - left, drawing.top - top, drawing.right - left, drawing.bottom - top}
          .Intersect({0, 0, s->Width(), s->Height()});
  device->Clear(area, 0);
  return 1;
}

void RenderLayer::EndDraw(plat::GraphicsDevice* device) {
  // Without a successful BeginDraw this does nothing, so the device gets no unmatched EndDraw.
  if (!drawing_) return;
  drawing_ = false;
  drawingRect_ = {};
  if (device) device->EndDraw();
}

void RenderLayer::Reset(plat::GraphicsDevice* device) {
  // Drawing must end first, while the surface that is the device's target still exists.
  if (drawing_) EndDraw(device);
  ReleaseSurface();
  ResetRects();
}

void RenderLayer::Compose(RenderLayer* layer, RenderLayer* parent, plat::GraphicsDevice* device,
                          uint8_t alpha) {
  if (!layer || !device || layer->IsEmpty()) return;
  plat::GraphicsSurface* s = layer->GetSurface();
  if (!s) return;
  // A layer at left 130.6 floors to 130 and, under a parent with origin 100, is drawn at 30.
  double x = std::floor(layer->rect_.left), y = std::floor(layer->rect_.top);
  if (parent) {
    x -= parent->originX_;
    y -= parent->originY_;
  }
  device->DrawSurface(s, plat::Affine::Translation(x, y), alpha);
}

}  // namespace PubQuillon
