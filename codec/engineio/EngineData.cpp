#include "codec/engineio/EngineData.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "codec/BuiltinRegistry.h"
#include "codec/CodecImageApi.h"
#include "codec/CodecManager.h"

namespace engineio {

namespace {

bool ReadAll(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && !out->empty();
}

CodecManager* TemplateCodecs() {
  static CodecManager* manager = [] {
    CodecManager* m = nullptr;
    if (CodecManagerCreate(nullptr, &m) != CodecOk) return static_cast<CodecManager*>(nullptr);
    CodecRegisterBuiltinComponents(m, 3);
    return m;
  }();
  return manager;
}

}  // namespace

bool ReadModelFiles(const std::string& dataDir, ModelFiles* out, std::string* error) {
  for (auto [name, bytes] :
       {std::pair{"outline.dat", &out->outline}, std::pair{"makeup_basic.dat", &out->makeup}}) {
    const std::string path = dataDir + "/" + name;
    if (!ReadAll(path, bytes)) {
      *error = "cannot read the engine data file " + path + " (build the tree, or give --data)";
      return false;
    }
    if (bytes->size() > INT32_MAX) {
      *error = path + ": too large";
      return false;
    }
  }
  return true;
}

int DecodeTemplateImage(MemMgr* mgr, const uint8_t* bytes, int length, uint8_t** pixels, int* width,
                        int* height, int* bitsPerPixel) {
  constexpr int kFailed = 1;
  CodecManager* codecs = TemplateCodecs();
  if (codecs == nullptr || bytes == nullptr || length <= 0 || pixels == nullptr) return kFailed;
  std::vector<uint8_t> copy(bytes, bytes + length);
  CodecStream* stream = CodecStreamOpenMemory(copy.data(), length);
  if (stream == nullptr) return kFailed;
  int result = kFailed;
  CodecImageInfo info{};
  if (CodecGetImageInfo(codecs, stream, &info) == CodecOk && info.width > 0 && info.height > 0 &&
      !CodecExceedsPixelLimit(info.width, info.height)) {
    const bool grey = info.bitsPerPixel == 8;
    const int64_t pitch = ((grey ? int64_t{1} : int64_t{3}) * info.width + 3) & ~int64_t{3};
    const int64_t size = pitch * info.height;
    uint8_t* rows =
        size <= INT32_MAX ? static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(size))) : nullptr;
    if (rows != nullptr) {
      CodecImage image{};
      image.format = grey ? CodecPixelGrey8 : CodecPixelBgr24;
      image.width = info.width, image.height = info.height;
      image.pitch[0] = static_cast<int32_t>(pitch);
      image.plane[0] = rows;
      if (CodecDecodeImage(codecs, stream, info.format, &image) == CodecOk) {
        *pixels = rows;
        *width = info.width, *height = info.height;
        *bitsPerPixel = grey ? 8 : 24;
        result = 0;
      } else {
        MemFree(mgr, rows);
      }
    }
  }
  CodecStreamClose(stream);
  return result;
}

namespace {

constexpr int32_t kRun = 32;  // pixels compared as one block first: most of a photo is unchanged

bool Fits(const KVX_Image& before, const KVX_Image& after, const CodecImage& rows) {
  return before.plane[0] && after.plane[0] && rows.plane[0] && before.width == after.width &&
         before.height == after.height && after.width >= 0 && after.height >= 0 && after.width % 2 == 0 &&
         before.pitch[0] >= after.width * 2 && after.pitch[0] >= after.width * 2 &&
         rows.width >= after.width && rows.height >= after.height && rows.pitch[0] >= rows.width * 3;
}

// The first even column from `x` where the rows differ, or the width.
int32_t NextChange(const uint8_t* now, const uint8_t* was, int32_t x, int32_t width) {
  for (; x < width; x += 2) {
    if (x % kRun == 0 && x + kRun <= width && std::memcmp(now + x * 2, was + x * 2, kRun * 2) == 0) {
      x += kRun - 2;
      continue;
    }
    if (std::memcmp(now + x * 2, was + x * 2, 4) != 0) return x;
  }
  return width;
}

}  // namespace

int64_t TakeBackChangedPixels(const KVX_Image& before, const KVX_Image& after, const CodecImage& rows,
                              const CodecImage* converted) {
  if (!Fits(before, after, rows)) return -1;
  if (converted &&
      (!converted->plane[0] || converted->pitch[0] < after.width * 3 || converted->height < after.height))
    return -1;
  const int32_t width = after.width, height = after.height;
  auto rowOf = [](const KVX_Image& image, int32_t y) {
    return image.plane[0] + static_cast<size_t>(y) * static_cast<size_t>(image.pitch[0]);
  };
  // Each row's changed span [first, last + 2) of pair columns; first == width: no change.
  std::vector<std::pair<int32_t, int32_t>> spans(static_cast<size_t>(height), {width, width});
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* now = rowOf(after, y);
    const uint8_t* was = rowOf(before, y);
    const int32_t first = NextChange(now, was, 0, width);
    if (first >= width) continue;
    int32_t last = width - 2;
    while (last > first && std::memcmp(now + last * 2, was + last * 2, 4) == 0) last -= 2;
    spans[static_cast<size_t>(y)] = {first, last + 2};
  }
  // Without a converted picture, bands of changed rows go through the converter one call each,
  // over the band's widest span: it converts pair by pair, so the bytes are the whole picture's.
  constexpr int32_t kBandRows = 64;
  const size_t pitch = static_cast<size_t>(rows.pitch[0]);
  std::vector<uint8_t> band;
  if (!converted) band.resize(pitch * kBandRows);
  int64_t taken = 0;
  for (int32_t y = 0; y < height;) {
    if (spans[static_cast<size_t>(y)].first >= width) {
      ++y;
      continue;
    }
    int32_t end = y, left = width, right = 0;
    while (end < height && end - y < kBandRows && spans[static_cast<size_t>(end)].first < width) {
      left = std::min(left, spans[static_cast<size_t>(end)].first);
      right = std::max(right, spans[static_cast<size_t>(end)].second);
      ++end;
    }
    const uint8_t* from = nullptr;
    size_t fromPitch = pitch;
    if (converted) {
      from = converted->plane[0] + static_cast<size_t>(y) * static_cast<size_t>(converted->pitch[0]);
      fromPitch = static_cast<size_t>(converted->pitch[0]);
    } else {
      CodecImage yuyv{};
      yuyv.format = kCodecYuyvFullRange;
      yuyv.width = width, yuyv.height = end - y;
      yuyv.pitch[0] = after.pitch[0];
      yuyv.plane[0] = const_cast<uint8_t*>(rowOf(after, y));
      CodecImage target = rows;
      target.height = end - y;
      target.plane[0] = band.data();
      const CodecRect span{left, 0, right, end - y};
      if (CodecTransformImage(nullptr, &yuyv, &target, &span, &span, 0, 0) != CodecOk) return -1;
      from = band.data();
    }
    for (int32_t r = y; r < end; ++r, from += fromPitch) {
      const uint8_t* now = rowOf(after, r);
      const uint8_t* was = rowOf(before, r);
      uint8_t* to = rows.plane[0] + static_cast<size_t>(r) * pitch;
      const int32_t stop = spans[static_cast<size_t>(r)].second;
      for (int32_t x = spans[static_cast<size_t>(r)].first; x < stop; x = NextChange(now, was, x + 2, stop)) {
        const uint8_t* a = now + x * 2;
        const uint8_t* b = was + x * 2;
        // Y0 U Y1 V: the chroma is the pair's, each luma its own pixel's.
        const bool chroma = a[1] != b[1] || a[3] != b[3];
        for (int32_t k = 0; k < 2; ++k) {
          if (!chroma && a[k * 2] == b[k * 2]) continue;
          const size_t at = static_cast<size_t>(x + k) * 3;
          std::memcpy(to + at, from + at, 3);
          ++taken;
        }
      }
    }
    y = end;
  }
  return taken;
}

}  // namespace engineio
