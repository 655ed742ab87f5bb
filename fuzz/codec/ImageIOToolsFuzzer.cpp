// The image-file facade's loads over arbitrary bytes: the file information with its Exif step,
// loads at the file's size, fitted into a box, at a reduced scale and at an explicit size, each
// with the Exif Orientation turn. Every load must end with a result, never a crash.
//
// The first byte of the input picks the load; the rest is the file. Seeds: fuzz/codec/make_seeds.sh.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "codec/facade/ImageIOTools.h"
#include "foundation/AppAutoPtr.h"

using namespace MyApp;

namespace {

// One file per process, rewritten for every input.
const std::wstring& FilePath() {
  static const std::wstring path = [] {
    const std::string narrow = "/tmp/imageio-fuzz-" + std::to_string(getpid()) + ".img";
    return std::wstring(narrow.begin(), narrow.end());
  }();
  return path;
}

bool WriteFile(const uint8_t* data, size_t size) {
  const std::wstring& wide = FilePath();
  const std::string narrow(wide.begin(), wide.end());
  FILE* f = std::fopen(narrow.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

CImageIOTools* Tools() {
  static CImageIOTools* tools = new CImageIOTools();
  return tools;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  if (!WriteFile(data + 1, size - 1)) return 0;
  const uint8_t pick = data[0];
  const wchar_t* path = FilePath().c_str();

  ImageFileInfo info{};
  const bool known = Tools()->ReadExifInfo(path, &info) != 0;
  // Whole-size loads only of files that claim a modest size: the loads allocate what the file asks.
  const bool modest = known && static_cast<int64_t>(info.width) * info.height <= (int64_t{1} << 22);
  const CodecPixelFormat format = (pick & 1) != 0 ? CodecPixelBgra32 : CodecPixelBgr24;
  CImageData* raw = nullptr;
  BOOL ok = 0;
  switch ((pick >> 1) & 3) {
    case 0:
      if (modest) ok = Tools()->LoadImage(path, &raw, (pick >> 3) & 1, format);
      break;
    case 1:
      ok = Tools()->LoadImageFit(path, &raw, 16 + (pick >> 3) * 8, format);
      break;
    case 2: {
      const int32_t scale = 1 << ((pick >> 3) & 3);
      if (modest || scale == 8)
        ok = Tools()->LoadImageScaled(path, &raw, scale, nullptr, (pick >> 5) & 1, format);
      break;
    }
    default: {
      const SIZE explicitSize{1 + (pick >> 3) * 9, 1 + (pick >> 4) * 13};
      ok = Tools()->LoadImageScaled(path, &raw, 1, &explicitSize, 0, format);
      break;
    }
  }
  if (ok && raw != nullptr) raw->Release();
  return 0;
}
