/*
 * Reads the engine's two model files into memory and decodes in-memory images into rows allocated
 * from the caller's memory manager. ReadModelFiles stops at the first file it cannot use and names
 * it in the error. DecodeTemplateImage serves as the engine's decode callback, so it reports by 0
 * or 1 instead of a message; its calls share one codec manager, made on first use.
 */
#include "tools/retouch/EngineData.h"

#include <fstream>
#include <iterator>

#include "codec/BuiltinRegistry.h"
#include "codec/CodecImageApi.h"
#include "codec/CodecManager.h"

namespace retouch {

namespace {

bool ReadAll(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && !out->empty();
}

// The static is initialised once, even with several threads calling. A failed creation is
// remembered as null, so later calls fail too and do not retry.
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
    // Session::Open passes these sizes to the engine as int32_t; a larger file would not survive
    // that cast.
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
    // Rows are padded to a multiple of 4 bytes: 5 BGR pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16. The 64-bit arithmetic keeps a wide image from overflowing before the size check.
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
      // On success the rows pass to the caller; on failure they go back to the same manager and
      // the outputs stay unwritten.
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

}  // namespace retouch
