/*
 * Reads image files through a codec manager that it owns, either for their size alone or decoded
 * into one heap block holding a header and its rows. Open must succeed before the other calls give
 * results; without a manager they return 0 or null. A single shared instance is made on demand and
 * lives until it is destroyed explicitly. Decoded blocks belong to the caller, who returns them
 * through FreeBitmap.
 */
#include "ui/display/ImageFileService.h"

#include <cstring>
#include <new>

#include "codec/CodecImageApi.h"
#include "codec/CodecManager.h"
#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"
#include "codec/bmp/BmpComponents.h"
#include "codec/jpeg/JpegComponents.h"
#include "codec/png/PngComponents.h"

namespace PubQuillon {
namespace {

ImageFileService* g_service = nullptr;

// Closes the stream on every way out of the functions below, including their early failure
// returns.
struct StreamCloser {
  CodecStream* stream;
  ~StreamCloser() {
    if (stream) CodecStreamClose(stream);
  }
};

}  // namespace

ImageFileService::~ImageFileService() {
  Close();
}

int32_t ImageFileService::Open() {
  if (manager_) return 1;
  CodecManager* m = nullptr;
  if (CodecManagerCreate(nullptr, &m) != CodecOk || !m) return 0;
  CodecRegisterComponent(m, CodecIdJpegDecoder, CodecMainTypeDecoder, 2, 3, JpegDecoderComponentCreate);
  CodecRegisterComponent(m, CodecIdBmpDecoder, CodecMainTypeDecoder, 1, 3, BmpDecoderComponentCreate);
  CodecRegisterComponent(m, CodecIdPngDecoder, CodecMainTypeDecoder, 4, 3, PngDecoderComponentCreate);
  manager_ = m;
  return 1;
}

// Can be called repeatedly, and Open may follow it, because the pointer is reset.
void ImageFileService::Close() {
  if (!manager_) return;
  CodecManagerDestroy(manager_);
  manager_ = nullptr;
}

int32_t ImageFileService::GetImageSize(const std::wstring& path, int32_t* width, int32_t* height) {
  if (!manager_ || !width || !height) return 0;
  StreamCloser s{CodecStreamOpenFile(path.c_str(), CodecStreamModeRead)};
  if (!s.stream) return 0;
  CodecImageInfo info{};
  // The outputs are written only on success, so a caller's values survive a failure.
  if (CodecGetImageInfo(manager_, s.stream, &info) != CodecOk) return 0;
  *width = info.width;
  *height = info.height;
  return 1;
}

PackedBitmapHeader* ImageFileService::DecodeReduced(const std::wstring& path, PackedBitmapHeader** out,
                                                    uint32_t n) {
  if (!out) return nullptr;
  *out = nullptr;
  if (!manager_ || path.empty()) return nullptr;
  StreamCloser s{CodecStreamOpenFile(path.c_str(), CodecStreamModeRead)};
  if (!s.stream) return nullptr;
  CodecImageInfo info{};
  if (CodecGetImageInfo(manager_, s.stream, &info) != CodecOk) return nullptr;
  CodecPixelFormat format = 0;
  // The file's own depth is kept, with no conversion; a 16-bit file, for example, is refused.
  switch (info.bitsPerPixel) {
    case 32:
      format = CodecPixelBgra32;
      break;
    case 24:
      format = CodecPixelBgr24;
      break;
    case 8:
      format = CodecPixelGrey8;
      break;
    default:
      return nullptr;
  }
  // The file's declared size is checked in 64 bits before anything is sized from it.
  if (info.width <= 0 || info.height <= 0 || CodecExceedsPixelLimit(info.width, info.height)) return nullptr;
  // The pixel limit above applies to the file's full size, so a large n does not get an oversized
  // file through.
  int64_t w = info.width, h = info.height;
  if (n != 0) {
    // Division rounds down but never to zero: 101 x 3 with n = 4 gives 25 x 1.
    w = std::max<int64_t>(1, w / n);
    h = std::max<int64_t>(1, h / n);
  }
  // The same padding as PackedStride, which readers use to find the rows. A 24-bit row of 25
  // pixels holds 75 bytes and takes 76.
  const int64_t stride = ((w * info.bitsPerPixel + 31) / 32) * 4;
  const int64_t bytes = stride * h + int64_t{sizeof(PackedBitmapHeader)};
  // This bound also keeps the stride and the image size within the 32-bit fields filled below.
  if (bytes > int64_t{INT32_MAX}) return nullptr;
  auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
  if (!block) return nullptr;
  CodecImage image{};
  image.format = format;
  image.width = static_cast<int32_t>(w);
  image.height = static_cast<int32_t>(h);
  image.pitch[0] = static_cast<int32_t>(stride);
  // The codec writes straight behind the space kept for the header, so the rows need no second
  // copy.
  image.plane[0] = block + sizeof(PackedBitmapHeader);
  if (CodecDecodeImage(manager_, s.stream, info.format, &image) != CodecOk) {
    delete[] block;
    return nullptr;
  }
  auto* header = reinterpret_cast<PackedBitmapHeader*>(block);
  std::memset(header, 0, sizeof(*header));
  header->size = sizeof(PackedBitmapHeader);
  header->width = static_cast<int32_t>(w);
  header->height = static_cast<int32_t>(h);
  header->planes = 1;
  header->bitCount = static_cast<uint16_t>(info.bitsPerPixel);
  header->sizeImage = static_cast<uint32_t>(stride * h);
  *out = header;
  return header;
}

void ImageFileService::FreeBitmap(PackedBitmapHeader* bitmap) {
  // Must match the uint8_t array allocation in DecodeReduced; null is allowed.
  delete[] reinterpret_cast<uint8_t*>(bitmap);
}

PackedBitmapHeader* ImageFileService::ConvertBitmap(const PackedBitmapHeader*, uint32_t,
                                                    PackedBitmapHeader** out) {
  if (out) *out = nullptr;
  return nullptr;
}

// The service is returned even if Open fails; its calls then report failure. Creation takes no
// lock, so calls must stay on one thread.
ImageFileService* GetImageFileService() {
  if (!g_service) {
    g_service = new ImageFileService;
    g_service->Open();
  }
  return g_service;
}

// Pointers obtained earlier become invalid, and the next GetImageFileService call makes a new
// instance.
void DestroyImageFileService() {
  delete g_service;
  g_service = nullptr;
}

// For 5000 x 3000 and a maximum of 2048 x 2048, d goes 1, 2, 4 and stops at 1250 x 750. Division
// rounds down, so a width of 4097 already fits at d = 2. A zero maximum gives 1, meaning no
// reduction.
uint32_t GetReductionToFitTexture(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight) {
  if (maxWidth == 0 || maxHeight == 0) return 1;
  uint32_t d = 1;
  while ((width / d > maxWidth || height / d > maxHeight) && d < 0x80000000u) d *= 2;
  return d;
}

}  // namespace PubQuillon
