/*
 * Keeps one decoded picture per file path and turns it into device surfaces on demand. Each step
 * pulls in the one before it: building a surface decodes the file, and decoding reads its size
 * first to choose a reduction. Device records are counted separately from the entry, so a surface
 * can go while the decoded picture stays. The registry stores plain pointers, and a dying entry
 * takes itself off the list.
 */
#include "ui/display/ImageData.h"

#include <algorithm>

#include "ui/display/ImageFileService.h"
#include "ui/display/TextRenderer.h"
#include "ui/render/Device.h"
#include "ui/render/Textures.h"
#include "ui/window/Application.h"

namespace PubQuillon {
namespace {

ImageRegistry* g_registry = nullptr;

}  // namespace

ImageData::ImageData(std::wstring path) : path_(std::move(path)) {}

ImageData::~ImageData() {
  devices_.clear();
  FreeBitmap();
  // The pointer is tested directly because an entry may outlive the registry; GetImageRegistry
  // would create a new one here.
  if (g_registry) g_registry->Forget(this);
}

void ImageData::FreeBitmap() {
  ImageFileService::FreeBitmap(bitmap_);
  bitmap_ = nullptr;
}

int32_t ImageData::GetImageSize(int32_t* width, int32_t* height) {
  if (width_ == -1 || height_ == -1) {
    if (path_.empty()) return 0;
    int32_t w = 0, h = 0;
    if (!GetImageFileService()->GetImageSize(path_, &w, &h)) return 0;
    width_ = w;
    height_ = h;
  }
  if (width) *width = width_;
  if (height) *height = height_;
  return 1;
}

void GetImageCacheLimits(uint32_t* maxWidth, uint32_t* maxHeight) {
  const TextureLimits& limits = GetTextureLimits();
  uint32_t w = limits.maxTextureWidth, h = limits.maxTextureHeight;
  Application* app = GetApplication();
  IRenderDevice* device = app ? app->GetDefaultRenderDevice() : nullptr;
  if (device && !device->IsHardware() && device->GetGraphics()) {
    const int32_t max = device->GetGraphics()->GetInfo().maxSurfaceSize;
    // A limit of zero or less is ignored and the texture limits stay in force.
    if (max > 0) w = h = static_cast<uint32_t>(max);
  }
  // The device surface carries a one-pixel border on each side.
  *maxWidth = w > 2 ? w - 2 : w;
  *maxHeight = h > 2 ? h - 2 : h;
}

int32_t ImageData::EnsureDecoded() {
  if (bitmap_) return 1;
  if (path_.empty()) return 0;
  int32_t w = 0, h = 0;
  if (!GetImageSize(&w, &h) || w <= 0 || h <= 0) return 0;
  uint32_t maxW = 0, maxH = 0;
  GetImageCacheLimits(&maxW, &maxH);
  // The decoded bitmap can therefore be smaller than the size GetImageSize reports; pixel
  // coordinates must be scaled to the bitmap's own width and height.
  const uint32_t n = GetReductionToFitTexture(static_cast<uint32_t>(w), static_cast<uint32_t>(h), maxW, maxH);
  GetImageFileService()->DecodeReduced(path_, &bitmap_, n);
  return bitmap_ ? 1 : 0;
}

uint8_t ImageData::GetAlphaAt(int32_t x, int32_t y) {
  if (!EnsureDecoded()) return 0;
  if (x < 0 || y < 0 || x >= bitmap_->width || y >= bitmap_->height) return 255;
  if (bitmap_->bitCount != 32) return 255;
  const auto* rows = reinterpret_cast<const uint8_t*>(bitmap_ + 1);
  const size_t stride = static_cast<size_t>(PackedStride(bitmap_->width, 32));
  // Alpha is the fourth byte of a pixel. With a stride of 12 bytes, pixel (2, 1) has it at 12 + 8
  // + 3 = 23.
  return rows[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4 + 3];
}

int32_t ImageData::BuildDeviceImage(DeviceImage* record) {
  if (!record || !record->device || !EnsureDecoded()) return 0;
  // The old surface goes before the new one is made, so the two never exist together and a failed
  // build leaves null. A failed decode returns earlier and keeps the old surface.
  record->texture.reset();
  record->texture = CreateTextureFromDib(record->device->GetGraphics(), PackedBitmapDib(bitmap_),
                                         static_cast<int32_t>(flags_) | kTextureTopDown);
  return record->texture ? 1 : 0;
}

DeviceImage* ImageData::AcquireDeviceImage(IRenderDevice* device) {
  if (!device) return nullptr;
  auto found = devices_.find(device);
  if (found != devices_.end()) {
    DeviceImage* record = found->second.get();
    if (!record->HasContent()) BuildDeviceImage(record);
    // Counted even when the rebuild failed, so each acquire needs exactly one release.
    ++record->count;
    return record;
  }
  auto record = std::make_unique<DeviceImage>();
  record->device = device;
  BuildDeviceImage(record.get());  // a failed build still keeps the record
  record->count = 1;
  DeviceImage* out = record.get();
  devices_.emplace(device, std::move(record));
  return out;
}

DeviceImage* ImageData::AcquireShownDeviceImage(IRenderDevice* device) {
  DeviceImage* record = AcquireDeviceImage(device);
  if (record && !record->HasContent()) ReleaseDeviceImage(&record);
  return record;
}

void ImageData::ReleaseDeviceImage(DeviceImage** slot) {
  if (!slot || !*slot) return;
  DeviceImage* record = *slot;
  *slot = nullptr;
  // With two holders on one device the first release leaves 1 and keeps the surface; the second
  // erases the record, which must not be touched afterwards.
  if (--record->count > 0) return;
  auto found = devices_.find(record->device);
  if (found != devices_.end() && found->second.get() == record) devices_.erase(found);
}

int32_t ImageData::Reload() {
  FreeBitmap();
  width_ = height_ = -1;  // the file may have been replaced by one of another size
  if (!EnsureDecoded()) return 0;
  // Records are rebuilt in place, so pointers held by elements stay valid. The first failure stops
  // the loop, and the records after it keep their earlier surfaces.
  for (auto& [device, record] : devices_)
    if (!BuildDeviceImage(record.get())) return 0;
  return 1;
}

ImageData* ImageRegistry::FindOrCreate(const std::wstring& path) {
  if (path.empty()) return nullptr;
  auto found = entries_.find(path);
  if (found != entries_.end()) {
    found->second->AddRef();
    return found->second;
  }
  auto* entry = new ImageData(path);
  entries_.emplace(path, entry);
  return entry;
}

void ImageRegistry::Remove(const std::wstring& path) {
  // Only the listing goes; holders keep their entry. A later FindOrCreate then makes a second
  // entry for the same path, which is why Forget compares the pointer as well as the key.
  entries_.erase(path);
}

void ImageRegistry::Forget(const ImageData* entry) {
  auto found = entries_.find(entry->GetPath());
  if (found != entries_.end() && found->second == entry) entries_.erase(found);
}

ImageRegistry* GetImageRegistry() {
  if (!g_registry) g_registry = new ImageRegistry;
  return g_registry;
}

void DestroyImageRegistry() {
  delete g_registry;
  g_registry = nullptr;
}

}  // namespace PubQuillon
