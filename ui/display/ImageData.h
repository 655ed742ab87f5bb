#pragma once
// The image cache: one shared, reference-counted `ImageData` per picture file path, holding the file's
// size, the decoded picture (reduced to fit one device surface) and one display surface per rendering
// device, and the process-wide registry that maps paths to the live entries. Entries die with their
// last holder; the cache never evicts on its own. UI thread only.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/Graphics.h"
#include "ui/core/Object.h"
#include "ui/display/ImageDsp.h"

namespace PubQuillon {

class IRenderDevice;

// One entry's display resource on one rendering device: the decoded picture as a device surface with
// a one-pixel transparent border. Holders count it; the last release frees it.
struct DeviceImage {
  std::unique_ptr<plat::GraphicsSurface> texture;  // null when it could not be built
  IRenderDevice* device = nullptr;                 // the key it is filed under (uncounted)
  std::atomic<int32_t> count{0};
  bool HasContent() const { return texture && texture->IsAlive(); }
};

class ImageData : public Object {
 public:
  explicit ImageData(std::wstring path);
  ~ImageData() override;

  const std::wstring& GetPath() const { return path_; }
  // 1 and the size (either output may be null) once the file's header was read; a failed read is
  // tried again at the next call.
  int32_t GetImageSize(int32_t* width, int32_t* height);
  // 1 when a decoded bitmap exists afterwards; decodes at the first need, on the calling thread.
  int32_t EnsureDecoded();
  const PackedBitmapHeader* GetBitmap() const { return bitmap_; }
  // The alpha byte of the decoded pixel (stored row y, column x): 0 without a picture, 255 for depths
  // without alpha and for a point outside the decoded bitmap.
  uint8_t GetAlphaAt(int32_t x, int32_t y);
  // The record of a device with one more count, built (again) when it lacks its surface; null only for
  // a null device.
  DeviceImage* AcquireDeviceImage(IRenderDevice* device);
  // The same, but a record that holds no surface is let go at once (null then): what holders keep.
  DeviceImage* AcquireShownDeviceImage(IRenderDevice* device);
  // Counts the caller's record down (freeing it at zero) and sets the caller's pointer to null.
  void ReleaseDeviceImage(DeviceImage** slot);
  // Decodes again and rebuilds every device record while each step succeeds; 1 when all did.
  int32_t Reload();
  size_t GetDeviceImageCount() const { return devices_.size(); }
  // Handed to the surface builder with bit 2 (rows top-down) added.
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }

 private:
  int32_t BuildDeviceImage(DeviceImage* record);
  void FreeBitmap();

  uint32_t flags_ = 0;
  PackedBitmapHeader* bitmap_ = nullptr;  // owned; made by the image-file service
  const std::wstring path_;
  int32_t width_ = -1, height_ = -1;  // the file's size, -1 until read
  std::map<IRenderDevice*, std::unique_ptr<DeviceImage>> devices_;
};

// Paths compare exactly (letter case matters, nothing is normalised). The registry holds no reference.
class ImageRegistry {
 public:
  // The path's entry with one reference for the caller, made on first use; null for an empty path.
  ImageData* FindOrCreate(const std::wstring& path);
  void Remove(const std::wstring& path);
  bool Contains(const std::wstring& path) const { return entries_.count(path) != 0; }
  size_t GetCount() const { return entries_.size(); }
  // Run by a dying entry: its key goes only when it still names that entry.
  void Forget(const ImageData* entry);

 private:
  std::map<std::wstring, ImageData*> entries_;
};

// The process's registry, made empty on first use; DestroyImageRegistry at application shutdown.
ImageRegistry* GetImageRegistry();
void DestroyImageRegistry();

// The largest decoded picture the image cache keeps: the texture limits of a hardware default device,
// else the software device's own surface limit (a software device has no 256-texel texture limit).
void GetImageCacheLimits(uint32_t* maxWidth, uint32_t* maxHeight);

}  // namespace PubQuillon
