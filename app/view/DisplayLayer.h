#pragma once
// The adapters that put a CImageData behind the UI framework's image interfaces: CDispLayer is the
// photo viewer's pixel layer (read in tiles by locking rectangles), CImgDataProvider the viewer's
// image provider owning one layer (reporting a full photo size while a small image stands in for the
// photo), and CQuillonImageData the image source of Image elements. All three are reference counted
// and start with a count of 0. The count comes first among the bases, so that the last Release deletes
// the object through its own address.

#include <cstdint>

#include "foundation/AppAutoPtr.h"
#include "foundation/ImageData.h"
#include "foundation/UnknownImp.h"
#include "ui/display/ImageDsp.h"
#include "ui/display/PhotoViewer.h"

namespace MyApp {

constexpr uint16_t kLayerOrientation = 1;
// The layer scale that tells the viewer to derive it from the photo's and the layer's sizes.
constexpr uint32_t kLayerScaleFromSizes = 0xFFFFFFFFu;
constexpr int32_t kLockFailed = -1;
constexpr int32_t kThumbKindBitmap = 1;

class CDispLayer final : public CIUnknownImp, public PubQuillon::IVILayer {
 public:
  // A layer that stands in for a larger photo (a placeholder) lets the viewer derive its scale from
  // the sizes, so the small image covers the whole photo frame.
  explicit CDispLayer(CImageData* image, bool standsIn = false) : m_image(image), m_standsIn(standsIn) {}

  uint32_t AddRef() override { return InternalAddRef(); }
  uint32_t Release() override { return InternalRelease(); }
  // The image's decode scale (derived from the sizes for a stand-in), 0 without an image.
  uint32_t GetScale() override;
  void GetSize(int32_t* width, int32_t* height) override;
  // Takes a reference that UnlockRect gives back, whether or not the lock succeeds.
  int32_t LockRect(PubQuillon::BitmapRegion* region) override;
  int32_t UnlockRect(PubQuillon::BitmapRegion* region) override;
  uint16_t GetRotation() override { return m_orientation; }

 private:
  CAppAutoPtr<CImageData> m_image;
  bool m_standsIn;
  int16_t m_orientation = kLayerOrientation;
};

class CImgDataProvider final : public CIUnknownImp, public PubQuillon::IVIProvider {
 public:
  uint32_t AddRef() override { return InternalAddRef(); }
  uint32_t Release() override { return InternalRelease(); }
  // The full size while a placeholder stands in, else the layer's size.
  void GetImageSize(int32_t* width, int32_t* height) override;
  // The layer with a reference for the caller; null without a viewer or a layer.
  PubQuillon::IVILayer* GetLayer(PubQuillon::IVIViewer* viewer) override;

  // A new layer over image; a placeholder needs the photo's full size. 0 when nothing was set.
  int32_t SetImage(CImageData* image, bool placeholder, const SIZE* fullSize);
  bool IsPlaceholder() const { return m_placeholder; }

 private:
  CAppAutoPtr<CDispLayer> m_layer;
  // Set while a small image stands in for the photo; the full size is meaningful only then.
  bool m_placeholder = true;
  int32_t m_fullWidth = 0;
  int32_t m_fullHeight = 0;
};

class CQuillonImageData final : public CIUnknownImp, public PubQuillon::ImageThumb {
 public:
  explicit CQuillonImageData(CImageData* image = nullptr) : m_image(image) {}

  uint32_t AddRef() override { return InternalAddRef(); }
  uint32_t Release() override { return InternalRelease(); }
  int32_t GetKind() override { return kThumbKindBitmap; }
  const PubQuillon::PackedBitmapHeader* GetBitmap() override;
  uint32_t GetParam() override;
  // Leaves the outputs as they are without an image.
  void GetImageSize(int32_t* width, int32_t* height) override;
  // A non-null image replaces the held one.
  void SetImageData(CImageData* image);

 private:
  CAppAutoPtr<CImageData> m_image;
};

}  // namespace MyApp
