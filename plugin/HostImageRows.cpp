#include "plugin/HostImageRows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codec/facade/ImageIOTools.h"

namespace MyApp {

namespace {

constexpr int64_t kHeaderBytes = 40;

// A block of header and rows for width x height 24-bit pixels; null when it cannot be had (or the
// size does not fit the image's 32-bit byte count).
uint8_t* NewWorkingBlock(int32_t width, int32_t height, int64_t* rowBytes, uint32_t* size) {
  *rowBytes = PluginRowStride(width);
  const int64_t pixels = PluginBlockBytes(*rowBytes, height);
  if (pixels < 0 || pixels + kHeaderBytes > INT32_MAX) return nullptr;
  *size = static_cast<uint32_t>(pixels + kHeaderBytes);
  auto* block = static_cast<uint8_t*>(std::calloc(*size, 1));
  if (block) InitBitmapInfoHeader(block, width, height, 24);
  return block;
}

// Whether the record's rows (`stride` bytes apart, in a block it says is `bytes` long) make its image:
// E_FAIL without rows, for a stride shorter than a row of pixels or rows that run past the block;
// E_OUTOFMEMORY, whatever the rows, for an image whose working block does not fit its byte count.
HRESULT CheckRows(const PluginExchangeRecord& record, const uint8_t* rows, int32_t stride, int32_t bytes) {
  if (!rows || record.width <= 0 || record.height <= 0) return E_FAIL;
  const int64_t pixels = PluginBlockBytes(PluginRowStride(record.width), record.height);
  if (pixels < 0 || pixels + kHeaderBytes > INT32_MAX) return E_OUTOFMEMORY;
  if (stride < 3 * int64_t{record.width} || bytes < 0 || int64_t{stride} * record.height > bytes)
    return E_FAIL;
  return S_OK;
}

HRESULT Wrap(uint8_t* block, uint32_t size, int32_t width, int32_t height, CImageData** out) {
  auto* image = new (std::nothrow) CImageData;
  if (!image) {
    std::free(block);
    return E_OUTOFMEMORY;
  }
  image->Attach(block, size, width, height);
  image->AddRef();
  *out = image;
  return S_OK;
}

}  // namespace

HRESULT LoadOriginalImgFromPS(PluginExchangeRecord* record, CImageData** out) {
  if (!record || !out) return E_FAIL;
  if (const HRESULT hr = CheckRows(*record, record->displayRows, record->displayStride, record->displayBytes);
      hr != S_OK)
    return hr;
  int64_t stride = 0;
  uint32_t size = 0;
  uint8_t* block = NewWorkingBlock(record->width, record->height, &stride, &size);
  if (!block) return E_OUTOFMEMORY;
  const size_t row = static_cast<size_t>(std::min<int64_t>(record->displayStride, stride));
  for (int64_t i = 0; i < record->height; ++i) {
    const uint8_t* src = record->displayRows + (record->height - 1 - i) * int64_t{record->displayStride};
    std::memcpy(block + kHeaderBytes + i * stride, src, row);
  }
  PluginBlockFree(record->displayRows);
  record->displayRows = nullptr;
  return Wrap(block, size, record->width, record->height, out);
}

HRESULT LoadOrgImageDataFromPSIndata(const PluginExchangeRecord* record, CImageData** out) {
  if (!record || !out) return E_FAIL;
  if (const HRESULT hr = CheckRows(*record, record->sourceRows, record->sourceStride, record->sourceBytes);
      hr != S_OK)
    return hr;
  int64_t stride = 0;
  uint32_t size = 0;
  uint8_t* block = NewWorkingBlock(record->width, record->height, &stride, &size);
  if (!block) return E_OUTOFMEMORY;
  for (int64_t i = 0; i < record->height; ++i) {
    const uint8_t* src = record->sourceRows + i * int64_t{record->sourceStride};
    uint8_t* dst = block + kHeaderBytes + i * stride;
    for (int32_t x = 0; x < record->width; ++x, src += 3, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  return Wrap(block, size, record->width, record->height, out);
}

HRESULT CopyResultToHostRecord(const CImageData* image, PluginExchangeRecord* record) {
  if (!image || !record || !image->GetData()) return E_FAIL;
  SIZE size{};
  image->GetSize(&size);
  const int64_t stride = PluginRowStride(size.cx);
  const int64_t bytes = PluginBlockBytes(stride, size.cy);
  if (size.cx <= 0 || bytes < 0 || image->GetDataSize() < bytes + kHeaderBytes) return E_FAIL;
  uint8_t* block = PluginBlockAlloc(static_cast<size_t>(bytes));
  if (!block) return E_OUTOFMEMORY;
  std::memcpy(block, static_cast<const uint8_t*>(image->GetData()) + kHeaderBytes,
              static_cast<size_t>(bytes));
  PluginBlockFree(record->resultRows);
  record->resultRows = block;
  record->resultWidth = size.cx;
  record->resultHeight = size.cy;
  record->resultStride = static_cast<int32_t>(stride);
  record->resultBytes = static_cast<int32_t>(bytes);
  return S_OK;
}

}  // namespace MyApp
