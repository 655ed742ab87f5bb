/*
 * Lends the memory of a CImageData to the viewer and to image elements without copying pixels.
 * SetImage wraps an image in a new layer, GetLayer hands that layer out with a reference, and the
 * reader then calls LockRect and UnlockRect for each region it reads. The image's block is a
 * packed bitmap, a header followed directly by the rows, and both the lock and GetBitmap rely on
 * that layout.
 */
#include "app/view/DisplayLayer.h"

#include "app/framework/DebugLog.h"

namespace MyApp {

namespace {

constexpr uint32_t kBitmapHeaderSize = sizeof(PubQuillon::PackedBitmapHeader);

// The lock's diagnostic lines, written only with the normal log on.
void LockLog(const wchar_t* line) {
  if (Log().normal) DebugPrint(L"%ls", line);
}

}  // namespace

uint32_t CDispLayer::GetScale() {
  CImageData* image = m_image.Get();
  if (!image) return 0;
  return m_standsIn ? kLayerScaleFromSizes : static_cast<uint32_t>(image->GetKind());
}

void CDispLayer::GetSize(int32_t* width, int32_t* height) {
  SIZE size{0, 0};
  if (CImageData* image = m_image.Get()) image->GetSize(&size);
  if (width) *width = size.cx;
  if (height) *height = size.cy;
}

int32_t CDispLayer::LockRect(PubQuillon::BitmapRegion* region) {
  CImageData* image = m_image.Get();
  if (!image || !region) return kLockFailed;
  // The count starts at 0 and the reader must already hold a reference, so a result below 2 means
  // that nobody owned the layer before this call.
  if (AddRef() < 2) {
    LockLog(L"---->LockRect nRef is wrong\n");
    return kLockFailed;
  }
  auto* block = static_cast<uint8_t*>(image->GetData());
  if (!block || image->GetDataSize() < kBitmapHeaderSize) {
    LockLog(L"---->LockRect GetImageData == NULL!\n");
    return kLockFailed;
  }
  const auto* header = reinterpret_cast<const PubQuillon::PackedBitmapHeader*>(block);
  const int32_t bits = header->bitCount;
  const int64_t stride = static_cast<int64_t>(
      CImageData::RowBytes(static_cast<uint32_t>(bits), static_cast<uint32_t>(header->width)));
  region->bitsPerPixel = static_cast<int16_t>(bits);
  region->stride = static_cast<int32_t>(stride);
  const PubQuillon::IntRect& r = region->rect;
  // A negative height marks the row order, not a size, so the bounds test works with its
  // magnitude: -480 gives 480 rows.
  const int32_t rows = header->height < 0 ? -header->height : header->height;
  // The block must hold every row the rectangle reaches.
  const bool inside = r.left >= 0 && r.top >= 0 && r.right <= header->width && r.bottom <= rows &&
                      kBitmapHeaderSize + stride * rows <= image->GetDataSize();
  if (!inside) {
    LockLog(L"---->LockRect Error!\n");
    return kLockFailed;
  }
  // With 24 bits per pixel, top 2 and left 3, the pointer lies two strides plus 9 bytes past the
  // header.
  region->pixels = block + kBitmapHeaderSize + stride * r.top + static_cast<int64_t>(r.left) * (bits / 8);
  return 0;
}

int32_t CDispLayer::UnlockRect(PubQuillon::BitmapRegion* /*region*/) {
  Release();
  return 0;
}

void CImgDataProvider::GetImageSize(int32_t* width, int32_t* height) {
  int32_t w = 0;
  int32_t h = 0;
  if (m_placeholder) {
    w = m_fullWidth;
    h = m_fullHeight;
  } else if (CDispLayer* layer = m_layer.Get()) {
    layer->GetSize(&w, &h);
  }
  if (width) *width = w;
  if (height) *height = h;
}

PubQuillon::IVILayer* CImgDataProvider::GetLayer(PubQuillon::IVIViewer* viewer) {
  CDispLayer* layer = m_layer.Get();
  if (!viewer || !layer) return nullptr;
  layer->AddRef();
  return layer;
}

int32_t CImgDataProvider::SetImage(CImageData* image, bool placeholder, const SIZE* fullSize) {
  if (!image) return 0;
  // The old layer goes before the new values are checked, so a placeholder without a full size
  // leaves the provider with no layer. A null image changes nothing.
  m_layer = nullptr;
  m_placeholder = placeholder;
  if (placeholder) {
    if (!fullSize) return 0;
    m_fullWidth = fullSize->cx;
    m_fullHeight = fullSize->cy;
  }
  m_layer = new CDispLayer(image, placeholder);
  return 1;
}

// The pointer leads into the held image's own block, so it must not be used after SetImageData has
// replaced that image. GetParam gives the size in bytes of the same block.
const PubQuillon::PackedBitmapHeader* CQuillonImageData::GetBitmap() {
  CImageData* image = m_image.Get();
  return image ? static_cast<const PubQuillon::PackedBitmapHeader*>(image->GetData()) : nullptr;
}

uint32_t CQuillonImageData::GetParam() {
  CImageData* image = m_image.Get();
  return image ? image->GetDataSize() : 0;
}

void CQuillonImageData::GetImageSize(int32_t* width, int32_t* height) {
  CImageData* image = m_image.Get();
  if (!image) return;
  SIZE size{0, 0};
  image->GetSize(&size);
  if (width) *width = size.cx;
  if (height) *height = size.cy;
}

void CQuillonImageData::SetImageData(CImageData* image) {
  if (image) m_image = image;
}

}  // namespace MyApp
