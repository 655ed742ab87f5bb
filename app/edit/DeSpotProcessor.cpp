#include "app/edit/DeSpotProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/edit/SpotFill.h"
#include "codec/facade/ImageIOTools.h"

namespace MyApp {

namespace {

constexpr size_t kHeaderBytes = 40;
constexpr int32_t kMarginBase = 50;

}  // namespace

SpotArea GetSpotBoundingArea(const tagSpotParam& spots, int32_t width, int32_t height) {
  const int32_t count = std::clamp(spots.count, 0, kMaxSpots);
  if (count == 0) return SpotArea{0, 0, 0, 0};
  // 64-bit: spot values come from outside and may sit at the int limits.
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN, largest = 0;
  for (int32_t i = 0; i < count; ++i) {
    const tagSpot& s = spots.spots[i];
    const int64_t r = std::max<int64_t>(0, s.radius);
    left = std::min(left, s.x - r), right = std::max(right, s.x + r);
    top = std::min(top, s.y - r), bottom = std::max(bottom, s.y + r);
    largest = std::max(largest, r);
  }
  const int64_t m = 2 * largest + kMarginBase;
  SpotArea a{};
  const int64_t l = ((left - m) / 2) * 2;
  a.left = static_cast<int32_t>(std::clamp<int64_t>(l, 0, width));
  a.right = static_cast<int32_t>(std::clamp<int64_t>(((right + m) / 2) * 2, 0, width));
  a.top = static_cast<int32_t>(std::clamp<int64_t>(top - m, 0, height));
  a.bottom = static_cast<int32_t>(std::clamp<int64_t>(bottom + m, 0, height));
  return a;
}

CImageData* CopyImageData(CImageData* image) {
  if (!image) return nullptr;
  SIZE size{};
  image->GetSize(&size);
  auto* copy = new CImageData();
  copy->AddRef();
  if (image->GetData() && image->GetDataSize() > 0 &&
      !copy->SetData(image->GetData(), image->GetDataSize(), size.cx, size.cy, 1, 0)) {
    copy->Release();
    return nullptr;
  }
  return copy;
}

HRESULT CDeSpotProcessor::FillSpots(CImageData* image, const tagSpotParam* spots, int32_t start) {
  if (!image || !spots) return E_FAIL;
  SIZE size{};
  image->GetSize(&size);
  auto* block = static_cast<uint8_t*>(image->GetData());
  if (!block || size.cx <= 0 || size.cy <= 0) return E_FAIL;
  const uint64_t imageRow = CImageData::RowBytes(24, static_cast<uint32_t>(size.cx));
  if (image->GetDataSize() < kHeaderBytes + imageRow * static_cast<uint64_t>(size.cy)) return E_FAIL;
  const SpotArea area = GetSpotBoundingArea(*spots, size.cx, size.cy);
  const int32_t w = (area.right - area.left) & ~1, h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return S_OK;
  const uint64_t row = CImageData::RowBytes(24, static_cast<uint32_t>(w));
  auto* buffer = static_cast<uint8_t*>(std::calloc(1, kHeaderBytes + row * static_cast<uint64_t>(h)));
  if (!buffer) return E_OUTOFMEMORY;
  InitBitmapInfoHeader(buffer, w, h, 24);
  uint8_t* rows = buffer + kHeaderBytes;
  auto imageAt = [&](int32_t k) {
    return block + kHeaderBytes + imageRow * static_cast<uint64_t>(area.top + k) +
           3 * static_cast<uint64_t>(area.left);
  };
  for (int32_t k = 0; k < h; ++k)
    std::memcpy(rows + row * static_cast<uint64_t>(k), imageAt(k), 3 * static_cast<size_t>(w));
  const int32_t count = std::clamp(spots->count, 0, kMaxSpots);
  for (int32_t i = std::max(0, start); i < count; ++i) {
    const tagSpot& s = spots->spots[i];
    // The fill counts its centre row from the buffer's last row; rows here run from the top.
    const int64_t x = static_cast<int64_t>(s.x) - area.left, y = static_cast<int64_t>(s.y) - area.top;
    if (x < INT32_MIN / 2 || x > INT32_MAX / 2 || y < INT32_MIN / 2 || y > INT32_MAX / 2) continue;
    SpotFill(rows, w, h, static_cast<int32_t>(row), static_cast<int32_t>(x), static_cast<int32_t>(h - 1 - y),
             std::clamp(s.radius, 0, std::max(w, h)));
  }
  for (int32_t k = 0; k < h; ++k)
    std::memcpy(imageAt(k), rows + row * static_cast<uint64_t>(k), 3 * static_cast<size_t>(w));
  std::free(buffer);
  return S_OK;
}

HRESULT CDeSpotProcessor::Process(CMediaInfo* photo, CImageData* image, const tagSpotParam* applied,
                                  CEditOperation* operation, CImageData** result) {
  if (!photo || !image || !operation || !result) return E_FAIL;
  const tagSpotParam* spots = operation->SpotParam();
  if (!spots || !spots->exists || spots->count <= 0) return E_FAIL;
  const int32_t start = applied ? applied->count : 0;
  CImageData* copy = CopyImageData(image);
  if (!copy) return E_OUTOFMEMORY;
  const HRESULT rc = FillSpots(copy, spots, start);
  if (Failed(rc)) {
    copy->Release();
    return rc;
  }
  *result = copy;
  return S_OK;
}

}  // namespace MyApp
