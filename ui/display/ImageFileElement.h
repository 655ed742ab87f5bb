#pragma once
// The shared part of the image elements that draw a file (or an image source) through a device
// texture with a one-pixel transparent border: the "File" attribute resolved against the markup's
// folder, the pending load after layout, the decoded pixels kept for device restores, and the texture.
// The subclasses build their geometry from the texture at each render update.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Graphics.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class ImageThumb;
struct PackedBitmapHeader;

// The markup folder joined with a "File" value: backslashes become slashes, a value starting with '/'
// stands alone; empty on failure (no folder, or longer than the 520 characters a path may take).
std::wstring JoinMarkupPath(const std::wstring& folder, const std::wstring& value);

class ImageFileElement : public Element {
 public:
  explicit ImageFileElement(PropertyId fileId);
  ~ImageFileElement() override;

  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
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

 protected:
  // A File change: the next layout loads the file.
  void OnFileChanged() { pending_ = kPendingLoad; }
  plat::GraphicsDevice* Graphics() const;
  // Rebuilt by the subclass whenever the texture or the element's size changes.
  virtual void RebuildGeometry() = 0;
  virtual void ReleaseGeometry() = 0;

 private:
  enum Pending { kPendingNone = 0, kPendingLoad = 1, kPendingSource = 2 };
  void LoadImage();
  void BuildFromSource();
  void BuildTexture();
  void ReleaseImage();

  PropertyId fileId_;
  int32_t pending_ = kPendingNone;
  ImageThumb* thumb_ = nullptr;  // one reference
  // The decoded image as 32-bit straight-alpha rows, kept to remake the texture after a device loss.
  std::unique_ptr<uint8_t[]> pixels_;
  int32_t imageWidth_ = 0, imageHeight_ = 0;
  std::unique_ptr<plat::GraphicsSurface> texture_;
};

}  // namespace PubQuillon
