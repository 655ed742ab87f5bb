// The style preview strip's reading of one planned result: the caption made from the result's path,
// and for a written result the file decoded by the image elements' file service at the reduction
// that fits it into the largest texture.
//
// The input: byte 0 the path's length in wide characters (modulo 48), byte 1 the largest texture side
// (1 << (4 + byte % 11) pixels), then the path's characters as little-endian 32-bit words (any value,
// also surrogates and values past U+10FFFF, as a file name not in UTF-8 can give), then the result
// file's bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "app/mainwnd/StyleViewWindow.h"
#include "fuzz/app/ScratchFolder.h"
#include "platform/Text.h"
#include "ui/display/ImageFileService.h"

using namespace PubQuillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 18)) return 0;
  const size_t units = data[0] % 48;
  const uint32_t most = uint32_t{1} << (4 + data[1] % 11);
  if (size < 2 + 4 * units) return 0;
  std::wstring path(units, L'\0');
  for (size_t i = 0; i < units; ++i) {
    uint32_t v = 0;
    std::memcpy(&v, data + 2 + 4 * i, 4);
    path[i] = static_cast<wchar_t>(v);
  }
  MyApp::StylePreviewCaption(path);

  const size_t at = 2 + 4 * units;
  const std::wstring file = plat::Utf8ToWide(fuzzapp::WriteScratch("result.jpg", data + at, size - at));
  ImageFileService* service = GetImageFileService();
  int32_t width = 0, height = 0;
  if (!service->GetImageSize(file, &width, &height) || width <= 0 || height <= 0) return 0;
  const uint32_t n =
      GetReductionToFitTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), most, most);
  PackedBitmapHeader* bitmap = nullptr;
  if (service->DecodeReduced(file, &bitmap, n) && bitmap->width > 0 && bitmap->height > 0) {
    // The rows must all lie in the block the header describes.
    const auto* rows = reinterpret_cast<const uint8_t*>(bitmap) + sizeof(PackedBitmapHeader);
    volatile uint8_t last = rows[int64_t{PackedStride(bitmap->width, bitmap->bitCount)} * bitmap->height - 1];
    (void)last;
  }
  ImageFileService::FreeBitmap(bitmap);
  return 0;
}
