/*
 * Moves pixels between the tightly packed rows of a Picture and the facade's image objects, whose
 * data is a 40-byte header followed by rows padded to 4 bytes. Loading asks the codecs for 24-bit
 * BGR and copies the pixels out, while saving builds header and rows in one block and hands it to
 * an image object for encoding. References are counted by hand here, so each image must be
 * released once its pixels are no longer needed.
 */
#include "tools/strokereplay/StrokeImages.h"

#include <cstdlib>
#include <cstring>

#include "codec/facade/ImageIOTools.h"
#include "foundation/StringUtils.h"

namespace strokereplay {

namespace {

// The facade's tools, held for one call.
struct Tools {
  // The reference taken here is given back by the destructor, so an early return needs no clean-up
  // of its own.
  Tools() : io(new MyApp::CImageIOTools()) { io->AddRef(); }
  ~Tools() { io->Release(); }
  MyApp::CImageIOTools* io;
};

constexpr int32_t kHeaderBytes = 40;

// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which become 4 words or
// 16 bytes, the last byte being padding. The 64-bit product keeps wide rows from overflowing.
int64_t RowBytes(int32_t bits, int32_t width) {
  return (int64_t{bits} * width + 31) / 32 * 4;
}

}  // namespace

// The channel count must be 1 or 3, since every value but 1 copies three bytes into each pixel's
// slot.
bool LoadPicture(const std::string& path, int32_t channels, Picture* out, std::string* error) {
  Tools tools;
  MyApp::CImageData* image = nullptr;
  if (!tools.io->LoadImage(MyApp::Utf8ToWide(path.c_str()).c_str(), &image, 0, CodecPixelBgr24)) {
    *error = path + ": not an image the codecs can read";
    return false;
  }
  MyApp::SIZE size{};
  image->GetSize(&size);
  const auto* rows = static_cast<const uint8_t*>(image->GetData()) + kHeaderBytes;
  const int64_t pitch = RowBytes(24, size.cx);
  out->width = size.cx;
  out->height = size.cy;
  out->channels = channels;
  out->bytes.resize(static_cast<size_t>(size.cx) * size.cy * channels);
  for (int32_t y = 0; y < size.cy; ++y)
    for (int32_t x = 0; x < size.cx; ++x) {
      const uint8_t* p = rows + y * pitch + x * 3;
      uint8_t* q = &out->bytes[(static_cast<size_t>(y) * size.cx + x) * channels];
      if (channels == 1)
        q[0] = p[1];
      else
        std::memcpy(q, p, 3);
    }
  image->Release();
  return true;
}

bool SavePicture(const std::string& path, const Picture& picture, std::string* error) {
  const int32_t bits = picture.channels * 8;
  const int64_t pitch = RowBytes(bits, picture.width);
  const int64_t size = kHeaderBytes + pitch * picture.height;
  // Zeroed memory leaves the padding at the row ends 0, as the row copies below do not reach it.
  auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size)));
  if (block == nullptr) {
    *error = "out of memory";
    return false;
  }
  MyApp::InitBitmapInfoHeader(block, picture.width, picture.height, bits);
  const int64_t row = int64_t{picture.width} * picture.channels;
  for (int32_t y = 0; y < picture.height; ++y)
    std::memcpy(block + kHeaderBytes + y * pitch, picture.bytes.data() + y * row, static_cast<size_t>(row));
  auto* image = new MyApp::CImageData();
  image->AddRef();
  bool saved = false;
  // The block is freed here only if Attach refuses it. After a successful Attach it goes with the
  // image and must not be freed by this function.
  if (image->Attach(block, static_cast<uint32_t>(size), picture.width, picture.height)) {
    Tools tools;
    const CodecPixelFormat format = picture.channels == 1 ? CodecPixelGrey8 : CodecPixelBgr24;
    saved = tools.io->SaveImage(image, MyApp::SIZE{picture.width, picture.height},
                                MyApp::Utf8ToWide(path.c_str()).c_str(), 95, format, nullptr, nullptr) != 0;
  } else {
    std::free(block);
  }
  image->Release();
  if (!saved) *error = "cannot write " + path;
  return saved;
}

}  // namespace strokereplay
