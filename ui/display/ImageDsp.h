#pragma once
// The image display element: the framework's internal element that puts pixels on the screen. Other
// elements make it as a child and feed it a bitmap (one surface with a one-pixel border), an image
// source, a picture file (the image cache's shared entry and its surface for the element's device), or
// a block manager whose blocks hold their own surfaces. It has no markup name.

#include <cstdint>
#include <memory>

#include "platform/Graphics.h"
#include "ui/display/BlockManager.h"
#include "ui/render/Textures.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class ImageData;
struct DeviceImage;

inline constexpr TypeId kTypeImageDsp = 20;

// A packed bitmap's header (40 bytes), followed by its rows, top row first, padded to 4 bytes.
struct PackedBitmapHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};
static_assert(sizeof(PackedBitmapHeader) == 40, "the bitmap header is 40 bytes");

inline int32_t PackedStride(int32_t width, int32_t bitCount) {
  return static_cast<int32_t>(((int64_t{width} * bitCount + 31) / 32) * 4);
}

// The header of a 24-bit bitmap of width x height with its rows bottom row first.
inline void FillPacked24Header(PackedBitmapHeader* header, int32_t width, int32_t height) {
  header->size = 40;
  header->width = width;
  header->height = height;  // positive: bottom-up rows
  header->planes = 1;
  header->bitCount = 24;
  header->sizeImage = static_cast<uint32_t>(PackedStride(width, 24)) * static_cast<uint32_t>(height);
}

// The builder's view of a packed bitmap (rows top row first, right after the header).
inline DibDescriptor PackedBitmapDib(const PackedBitmapHeader* bitmap) {
  DibDescriptor dib;
  dib.width = bitmap->width;
  dib.height = bitmap->height;
  dib.pixels = reinterpret_cast<const uint8_t*>(bitmap + 1);
  dib.stride = PackedStride(bitmap->width, bitmap->bitCount);
  dib.bitCount = bitmap->bitCount;
  return dib;
}

// An image source handed to image elements: kind 1 gives a ready packed bitmap.
class ImageThumb {
 public:
  virtual ~ImageThumb() = default;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual int32_t GetKind() = 0;
  virtual const PackedBitmapHeader* GetBitmap() = 0;
  virtual uint32_t GetParam() = 0;
  virtual void GetImageSize(int32_t* width, int32_t* height) = 0;
};

// The framework's own image source over one owned bitmap.
class ImagePri final : public ImageThumb {
 public:
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override;
  int32_t GetKind() override { return kind_; }
  const PackedBitmapHeader* GetBitmap() override;
  uint32_t GetParam() override { return param_; }
  void GetImageSize(int32_t* width, int32_t* height) override;
  void SetKind(int32_t kind) { kind_ = kind; }
  void SetBitmap(std::unique_ptr<uint8_t[]> bitmap) { bitmap_ = std::move(bitmap); }
  void SetParam(uint32_t param) { param_ = param; }
  void SetImageSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }

 private:
  ~ImagePri() override = default;
  std::atomic<uint32_t> refs_{1};
  int32_t kind_ = 1;
  std::unique_ptr<uint8_t[]> bitmap_;
  int32_t width_ = 0, height_ = 0;
  uint32_t param_ = 0;
};

class ImageDsp : public Element {
 public:
  ImageDsp();
  ~ImageDsp() override;
  TypeId GetTypeId() const override { return kTypeImageDsp; }
  void Clear() override;
  void OnPropertyChanged(PropertyId id) override;
  void RenderBackground() override;
  void OnDeviceRestoredCore() override;
  void OnDeviceLostCore() override;
  void OnRenderUpdate() override;
  uint8_t GetAlphaAt(const DPOINT& point) override;
  void OnRenderTransformChanged() override;

  // flags: 1 premultiplied pixels, 4 no border (2, rows top-down, is always added).
  void SetBitmap(const PackedBitmapHeader* bitmap, int32_t flags);
  void SetBitmapRegion(const BitmapRegion* region, int32_t flags);
  void SwapTexture(std::unique_ptr<plat::GraphicsSurface>* slot);
  void SetImageThumb(ImageThumb* thumb, int32_t flags);
  // Shows a picture file through the image cache (nothing when the path is empty).
  void SetFile(const std::wstring& path);
  ImageData* GetImageData() const { return imageData_; }
  DeviceImage* GetDeviceImage() const { return deviceImage_; }
  void SetBlockManager(MultiBlockMgr* manager);
  MultiBlockMgr* GetBlockManager() const { return blockManager_; }
  plat::GraphicsSurface* GetTexture() const { return texture_.get(); }

 private:
  void DropContent();
  void RebuildFromThumb();
  void DrawBlocks(const Paint& paint);
  void DrawSingle(const Paint& paint, plat::GraphicsSurface* surface, bool border);
  plat::GraphicsDevice* Graphics() const;
  IRenderDevice* WindowDevice() const;
  void AcquireDeviceImage();
  void ReleaseImageData();

  std::unique_ptr<plat::GraphicsSurface> texture_;
  float bounds_[4] = {0, 0, 0, 0};
  MultiBlockMgr* blockManager_ = nullptr;  // one reference
  ImageThumb* thumb_ = nullptr;            // one reference
  int32_t thumbFlags_ = 2;
  int32_t textureFlags_ = 0;
  ImageData* imageData_ = nullptr;      // one reference
  DeviceImage* deviceImage_ = nullptr;  // one count of imageData_'s record for the window's device
  // The single surface's quad cut to the part a clipping ancestor leaves visible (empty: drawn whole).
  TexturedGrid clipped_;
};

}  // namespace PubQuillon
