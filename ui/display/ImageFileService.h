#pragma once
// The image-file service of the image elements: its own codec manager with the JPEG, BMP and PNG
// decoders, an image's size without decoding, and decoding into a packed bitmap at an integer
// reduction. Everything runs on the calling (UI) thread.

#include <cstdint>
#include <map>
#include <string>

#include "ui/display/ImageDsp.h"

struct CodecManager;

namespace PubQuillon {

class ImageFileService {
 public:
  ImageFileService() = default;
  ~ImageFileService();
  ImageFileService(const ImageFileService&) = delete;
  ImageFileService& operator=(const ImageFileService&) = delete;

  int32_t Open();
  void Close();
  int32_t GetImageSize(const std::wstring& path, int32_t* width, int32_t* height);
  // The packed bitmap (32, 24 or 8 bits) at 1/n of the file's size (n = 0: full size), also stored
  // in *out; null on any failure, including sizes past the codecs' pixel limit.
  PackedBitmapHeader* DecodeReduced(const std::wstring& path, PackedBitmapHeader** out, uint32_t n);
  static void FreeBitmap(PackedBitmapHeader* bitmap);
  // This build converts nothing: null, and *out null.
  PackedBitmapHeader* ConvertBitmap(const PackedBitmapHeader* bitmap, uint32_t param,
                                    PackedBitmapHeader** out);

 private:
  CodecManager* manager_ = nullptr;
};

// The process's service (made and opened on first use).
ImageFileService* GetImageFileService();
void DestroyImageFileService();

// The smallest power of two d with width / d and height / d within the maximum texture size.
uint32_t GetReductionToFitTexture(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight);

}  // namespace PubQuillon
