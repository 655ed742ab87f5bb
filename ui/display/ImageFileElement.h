#pragma once
// The shared part of the image elements that draw a file (or an image source) through a device
// texture with a one-pixel transparent border: the "File" attribute resolved against the markup's
// folder, the pending load after layout, the decoded pixels kept for device restores, the texture, and
// the textured grid a subclass builds from it at each render update (drawn on both devices alike).
//
// The subclass's property table starts with its "File" row (a wide string); every further row is a
// double read from a non-empty markup attribute of its name, and a change of any row rebuilds the grid.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Graphics.h"
#include "ui/render/Textures.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class ImageThumb;
struct PackedBitmapHeader;

// The markup folder joined with a "File" value: backslashes become slashes, a value starting with '/'
// stands alone; empty without a folder. Paths are plain strings of any length.
std::wstring JoinMarkupPath(const std::wstring& folder, const std::wstring& value);

class ImageFileElement : public Element {
 public:
  ImageFileElement(const PropertyTableRow* rows, size_t count);
  ~ImageFileElement() override;

  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  void OnPropertyChanged(PropertyId id) override;
  void RenderBackground() override;
  int32_t GetClipRect(DRect* out) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
  void OnRenderUpdate() override;
  void OnDeviceRestoredCore() override;
  void OnDeviceLostCore() override;

  void SetFile(const wchar_t* path);
  std::wstring GetFile() const;
  // Draws the thumb's bitmap in place of a file (the File value is cleared).
  void SetImageSource(ImageThumb* thumb);
  plat::GraphicsSurface* GetTexture() const { return texture_.get(); }
  // The image's own size in pixels (0 x 0 without an image).
  int32_t GetImageWidth() const { return imageWidth_; }
  int32_t GetImageHeight() const { return imageHeight_; }
  const TexturedGrid& GetGrid() const { return grid_; }

 protected:
  plat::GraphicsDevice* Graphics() const;
  // Builds the grid (and whatever texture it draws) from the image texture; the grid stays empty
  // without one.
  virtual void BuildGeometry(plat::GraphicsDevice* device, plat::GraphicsSurface* texture) = 0;
  // The texture the grid draws: the image texture unless the subclass made its own.
  virtual plat::GraphicsSurface* GetGridTexture() const { return texture_.get(); }
  virtual void ReleaseGeometry() { grid_.Clear(); }
  TexturedGrid grid_;

 private:
  enum Pending { kPendingNone = 0, kPendingLoad = 1, kPendingSource = 2 };
  const PropertyTableRow* FindRow(PropertyId id) const;
  void RebuildGeometry();
  void LoadImage();
  void BuildFromSource();
  void BuildTexture();
  void ReleaseImage();

  const PropertyTableRow* rows_;  // the subclass's table (static), the File row first
  size_t rowCount_;
  int32_t pending_ = kPendingNone;
  ImageThumb* thumb_ = nullptr;  // one reference
  // The decoded image as 32-bit straight-alpha rows, kept to remake the texture after a device loss.
  std::unique_ptr<uint8_t[]> pixels_;
  int32_t imageWidth_ = 0, imageHeight_ = 0;
  std::unique_ptr<plat::GraphicsSurface> texture_;
};

}  // namespace PubQuillon
