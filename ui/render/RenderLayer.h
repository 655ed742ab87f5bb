#pragma once
// An off-screen surface into which one element, or a group of elements sharing it, is drawn once and
// then composed onto the window or onto another layer. Rectangles are window pixels. The surface is a
// surface of the window's drawing device (a cairo surface or an FBO texture).
//
// Made with one reference by the element code, which registers the owning element (each registered
// element holds one reference) and drops its own; the last element that leaves frees it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/Object.h"

namespace PubQuillon {

class RenderLayer {
 public:
  RenderLayer();
  ~RenderLayer();
  RenderLayer(const RenderLayer&) = delete;
  RenderLayer& operator=(const RenderLayer&) = delete;

  int32_t AddRef();
  int32_t Release();
  int32_t GetRefCount() const { return count_.load(); }

  // 0 for null, 1 when added (one reference more), -1 when already there.
  int32_t AddElement(Object* element);
  void RemoveElement(Object* element);
  int32_t GetElementCount() const { return static_cast<int32_t>(elements_.size()); }
  // In ascending address order; null outside the set.
  Object* GetElementAt(int32_t index) const;
  bool HasElement(const Object* element) const;

  // Refuses a missing or empty layer rectangle; an absent or empty clip means the layer rectangle.
  int32_t SetRects(const DRect* layer, const DRect* clip);
  int32_t IsEmpty() const { return rect_.right <= rect_.left || rect_.bottom <= rect_.top; }
  void ResetRects();
  // Null while empty.
  const DRect* GetBounds() const { return IsEmpty() ? nullptr : &rect_; }
  // The content rectangle: the clip given to SetRects (null while empty).
  const DRect* GetDirtyRect() const { return IsEmpty() ? nullptr : &clip_; }
  plat::PixelRect GetClipRect() const;
  int32_t GetWidth() const { return static_cast<int32_t>(rect_.right - rect_.left); }
  int32_t GetHeight() const { return static_cast<int32_t>(rect_.bottom - rect_.top); }
  void SetOrigin(double x, double y) {
    originX_ = x;
    originY_ = y;
  }
  double GetOriginX() const { return originX_; }
  double GetOriginY() const { return originY_; }

  int32_t CreateSurface(plat::GraphicsDevice* device);
  void ReleaseSurface();
  plat::GraphicsSurface* GetSurface() const {
    return (surface_ && surface_->IsAlive()) ? surface_.get() : nullptr;
  }
  // Makes the layer the device's target and clears the part of the drawing rectangle (window pixels)
  // that lies inside it to transparent.
  int32_t BeginDraw(plat::GraphicsDevice* device, const plat::PixelRect& drawing);
  void EndDraw(plat::GraphicsDevice* device);
  int32_t IsDrawingInto() const { return drawing_ ? 1 : 0; }
  void Reset(plat::GraphicsDevice* device);
  // Draws the layer onto the device's current target at its rectangle, shifted by minus the parent
  // layer's origin when drawing into a parent layer.
  static void Compose(RenderLayer* layer, RenderLayer* parent, plat::GraphicsDevice* device, uint8_t alpha);

  bool IsContentValid() const { return contentValid_; }
  void SetContentValid(bool valid) { contentValid_ = valid; }
  bool IsTaken() const { return taken_; }
  void SetTaken(bool taken) { taken_ = taken; }

 private:
  std::vector<Object*> elements_;  // ascending address
  double originX_ = 0, originY_ = 0;
  plat::PixelRect drawingRect_;
  std::atomic<int32_t> count_{1};
  DRect rect_{};
  DRect clip_{};
  std::unique_ptr<plat::GraphicsSurface> surface_;
  bool contentValid_ = false;
  bool taken_ = false;
  bool drawing_ = false;
};

}  // namespace PubQuillon
