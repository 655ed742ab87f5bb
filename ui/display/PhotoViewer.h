#pragma once
// The photo viewer: one photo fitted to its area or zoomed and panned, never held as one surface.
// The program supplies the pixels through IVIProvider (the photo's size and its current layer) and
// IVILayer (a pixel layer, possibly reduced, possibly stored turned); the viewer widens the visible
// part to whole blocks after every arrange and lets its block manager build only those blocks.
//
// Published properties: "FrameRect" (the visible source rectangle in image pixels) and "PP2MPFun"
// (window point = photo point * scale + offset: offset x, offset y, scale, valid).

#include <cstdint>

#include "ui/core/MarkupValue.h"
#include "ui/display/BlockManager.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class ImageDsp;
class PhotoViewer;

inline constexpr PropertyId kPropShadowMargin = 0xA0001;
inline constexpr PropertyId kPropFrameRect = 0xA2001;
inline constexpr PropertyId kPropPP2MPFun = 0xA2002;
inline constexpr TypeId kTypePhotoViewer = 10;

class IVILayer {
 public:
  virtual ~IVILayer() = default;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Photo pixels per layer pixel, or 0xFFFFFFFF to derive it from the sizes. 0 is refused.
  virtual uint32_t GetScale() = 0;
  // The layer's size as displayed (after its rotation).
  virtual void GetSize(int32_t* width, int32_t* height) = 0;
  // 0 after filling the region's pointer, stride and depth for region->rect (stored orientation).
  virtual int32_t LockRect(BitmapRegion* region) = 0;
  virtual int32_t UnlockRect(BitmapRegion* region) = 0;
  virtual uint16_t GetRotation() = 0;
};

class IVIViewer;

class IVIProvider {
 public:
  virtual ~IVIProvider() = default;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual void GetImageSize(int32_t* width, int32_t* height) = 0;
  // The layer to show now with a reference for the caller, or null.
  virtual IVILayer* GetLayer(IVIViewer* viewer) = 0;
};

class IVIViewer {
 public:
  virtual ~IVIViewer() = default;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual double GetScale() = 0;
  virtual void Reload() = 0;
  virtual void SetProvider(IVIProvider* provider) = 0;
};

const PropertyTableRow* GetPhotoViewerPropertyRows(size_t* count);

class PhotoViewer : public Element {
 public:
  PhotoViewer();
  ~PhotoViewer() override;

  TypeId GetTypeId() const override { return kTypePhotoViewer; }
  Object* Clone() override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  void OnPropertyChanged(PropertyId id) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
  void OnDeviceRestoredCore() override;
  void OnDeviceLostCore() override;
  void OnRenderTransformChanged() override;
  void OnTouchDown(EventArgs* args) override;
  void OnTouchUp(EventArgs* args) override;
  void OnTouchMove(EventArgs* args) override;
  void OnQueryTouchStatus(EventArgs* args) override;
  void OnZoomGesture(EventArgs* args) override;
  void OnBeginGesture(EventArgs* args) override;
  void OnEndGesture(EventArgs* args) override;

  IVIViewer* GetViewer();  // reference added
  void SetProvider(IVIProvider* provider);
  void Reload();
  double GetScale() const { return zoom_; }
  void SetScale(double zoom);
  int32_t GetOffset(DPOINT* out) const;
  void SetOffset(const DPOINT* offset);
  int32_t IsFitMode() const { return fitMode_; }
  void FitToView();
  double GetFitScale();
  int32_t SetPanEnabled(int32_t on);
  int32_t GetShadowMargin(DRect* out);
  void SetShadowMargin(const DRect& margin);
  int32_t GetFrameRect(DRect* out);
  int32_t PhotoToViewPoints(DPOINT* points, int32_t count);
  int32_t ViewToPhotoPoints(DPOINT* points, int32_t count);
  int32_t PhotoToViewPointsInt(int32_t* xy, int32_t count);
  int32_t ViewToPhotoPointsInt(int32_t* xy, int32_t count);

  ImageDsp* GetImageDsp() const { return imageDsp_; }
  PVMultiBlockMgr* GetBlockManager() const { return blockManager_; }
  const IntRect& GetBlockRect() const { return blockRect_; }
  int32_t IsDragging() const { return dragging_ ? 1 : 0; }
  // The cursor the viewer asked for last: 0 none, 1 hand, 2 arrow.
  int32_t GetRequestedCursor() const { return cursor_; }

 private:
  class Adapter;
  void PublishTransform();
  bool FitZoom(double availableW, double availableH, double* zoom);
  bool CanPan();
  void ClampOffset(double vw, double vh);
  void ReleaseLayer();

  DPOINT lastPoint_{0, 0};
  bool dragging_ = false, inGesture_ = false, zooming_ = false;
  double baseZoom_ = 0;
  DPOINT downPoint_{0, 0};
  Adapter* viewer_ = nullptr;
  ImageDsp* imageDsp_ = nullptr;  // one reference; also a child
  IVIProvider* provider_ = nullptr;
  int32_t fitMode_ = 1;
  int32_t panEnabled_ = 1;
  double zoom_ = 0;
  double offX_ = 0, offY_ = 0;
  int32_t imageW_ = 0, imageH_ = 0;
  IntRect lastVisible_, blockRect_;
  uint32_t lastLayerScale_ = 0;
  IVILayer* layer_ = nullptr;
  PVMultiBlockMgr* blockManager_ = nullptr;
  int32_t customCursor_ = 0;
  int32_t cursor_ = 0;
};

// Fits (imageW, imageH) into (aw, ah) keeping the aspect; 0 x 0 when any value is <= 0.
void FitSizeKeepingAspect(double aw, double ah, int32_t imageW, int32_t imageH, int32_t* outW, int32_t* outH);

}  // namespace PubQuillon
