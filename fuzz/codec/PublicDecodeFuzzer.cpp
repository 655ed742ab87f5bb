// The public decode interface over arbitrary bytes: image information, whole decodes at the file's
// size, at a reduced size, at a fitted size of another aspect, into a region through a decode
// session, and thumbnails, into several pixel formats. Every call must end with a status; the
// images are exact-size heap blocks, so a write past one is caught.
//
// The first byte of the input picks the pixel format and the sizes; the rest is the file. Seeds:
// fuzz/codec/make_seeds.sh.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/BuiltinRegistry.h"
#include "codec/CodecDecode.h"
#include "codec/CodecImageApi.h"

namespace {

// Output images stay small, so that one input cannot exhaust the run's memory by itself.
constexpr int64_t kMaxOutputPixels = int64_t{1} << 22;

const CodecPixelFormat kFormats[] = {CodecPixelBgr24,
                                     CodecPixelBgra32,
                                     CodecPixelRgb565,
                                     CodecPixelGrey8,
                                     CodecPixelRgba32,
                                     0x50001811u /* planar 4:2:0 */,
                                     0x50001800u /* planar 4:4:4 */,
                                     CodecPixelRgb24};

CodecManager* Manager() {
  static CodecManager* manager = [] {
    CodecManager* m = nullptr;
    CodecManagerCreate(nullptr, &m);
    CodecRegisterBuiltinComponents(m, 3);
    return m;
  }();
  return manager;
}

// Decodes into a fresh image of the given size; the planes are freed afterwards.
void DecodeAt(CodecStream* s, CodecPixelFormat format, int32_t w, int32_t h, int mode) {
  if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > kMaxOutputPixels) return;
  CodecImage image{format, w, h, {0, 0, 0}, {nullptr, nullptr, nullptr}};
  if (CodecImageAllocPlanes(&image) != CodecOk) return;
  if (mode == 0) CodecDecodeImage(Manager(), s, 0, &image);
  if (mode == 1) CodecDecodeImageEx(Manager(), s, 0, &image, 1, 128);
  if (mode == 2) CodecDecodeThumbnail(Manager(), s, 0, &image);
  CodecImageFreePlanes(&image);
}

// A region of a w x h output through a session's region road, into an image that holds only the
// region.
void DecodeRegion(CodecStream* s, CodecPixelFormat format, int32_t w, int32_t h, uint8_t pick) {
  if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > kMaxOutputPixels) return;
  const int32_t left = static_cast<int32_t>((int64_t{w} * (pick & 3)) / 8);
  const int32_t top = static_cast<int32_t>((int64_t{h} * ((pick >> 2) & 3)) / 8);
  const CodecRect r{left, top,
                    std::max(left + 1, w - static_cast<int32_t>((int64_t{w} * ((pick >> 4) & 3)) / 8)),
                    std::max(top + 1, h - static_cast<int32_t>((int64_t{h} * ((pick >> 6) & 3)) / 8))};
  CodecImage image{format, r.right - r.left, r.bottom - r.top, {0, 0, 0}, {nullptr, nullptr, nullptr}};
  if (CodecImageAllocPlanes(&image) != CodecOk) return;
  CodecStreamSeek(s, CodecSeekStart, 0);
  CodecSession* session = nullptr;
  if (CodecSessionOpenDecoder(Manager(), s, 0, &session) == CodecOk) {
    const int32_t size[2] = {w, h}, bilinear = 2;
    const int32_t rowFormat = CodecToRowFormat(format);
    CodecStatus st = CodecSessionSetProperty(session, 0x100A, &r, 16);
    if (st == CodecOk) st = CodecSessionSetProperty(session, 0x1007, size, 8);
    if (st == CodecOk) st = CodecSessionSetProperty(session, 0x100B, &bilinear, 4);
    if (st == CodecOk) st = CodecSessionSetProperty(session, 3, &rowFormat, 4);
    int32_t first = 0, rows = 0;
    if (st == CodecOk) CodecSessionDecodeRegion(session, image.plane, image.pitch, &first, &rows);
  }
  if (session != nullptr) CodecSessionClose(session);
  CodecImageFreePlanes(&image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const uint8_t pick = data[0];
  // The file is an exact-size copy, so that reading past its end is caught.
  std::vector<uint8_t> file(data + 1, data + size);
  CodecStream* s = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  if (s == nullptr) return 0;

  CodecImageInfo info{};
  if (CodecGetImageInfo(Manager(), s, &info) == CodecOk && info.width > 0 && info.height > 0) {
    const CodecPixelFormat format = kFormats[pick & 7];
    // Sizes derived from the file's in 64 bits, clamped: a hostile header may claim anything.
    const int64_t w = info.width, h = info.height;
    const auto side = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 1, INT32_MAX)); };
    const int shift = 1 + ((pick >> 3) & 3);
    switch ((pick >> 5) & 7) {
      case 0:
        DecodeAt(s, format, side(w), side(h), 0);
        break;
      case 1:
        DecodeAt(s, format, side(w >> shift), side(h >> shift), 0);
        break;
      case 2:  // another aspect ratio: width kept, height cut (the band road of narrow fits)
        DecodeAt(s, format, side(w), side((h * (2 + shift)) / 10), 1);
        break;
      case 3:  // enlarged a little
        DecodeAt(s, format, side(w + w / 3 + 1), side(h + 1), 0);
        break;
      case 4:
        DecodeRegion(s, format, side(w), side(h), static_cast<uint8_t>(pick * 37));
        break;
      case 5:
        DecodeRegion(s, format, side(w >> shift), side((h * 3) >> (shift + 1)),
                     static_cast<uint8_t>(pick * 11));
        break;
      case 6:
        DecodeAt(s, format, side(w / 5), side(h / 5), 2);
        break;
      default:
        DecodeAt(s, format, side(std::min<int64_t>(w, 160)), side(std::min<int64_t>(h, 120)), 2);
        break;
    }
  }
  CodecStreamClose(s);
  return 0;
}
