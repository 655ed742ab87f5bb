// Sniffing and header probing over arbitrary bytes: every reader must end with a status, never
// read outside the stream, and leave the probe's position where it was.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/CodecSniff.h"

namespace {

using Reader = CodecStatus (*)(CodecStream*, int32_t*, int32_t*, int32_t*);

CodecStatus Jpeg(CodecStream* s, int32_t* w, int32_t* h, int32_t* b) {
  uint32_t flags = 0;
  return CodecReadJpegInfo(s, w, h, b, &flags);
}

const Reader kReaders[] = {CodecReadBmpInfo,
                           CodecReadGifInfo,
                           CodecReadPngInfo,
                           CodecReadTiffInfo,
                           CodecReadIconInfo,
                           CodecReadWbmpInfo,
                           Jpeg};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // A caller-buffer stream over an exact-size copy, so that any overrun is caught.
  std::vector<uint8_t> copy(data, data + size);
  CodecStream* s =
      CodecStreamOpenMemory(copy.empty() ? nullptr : copy.data(), static_cast<int32_t>(copy.size()));
  if (s == nullptr) return 0;

  const int32_t start = size > 0 ? static_cast<int32_t>(data[0] % (size + 1)) : 0;
  CodecStreamSeek(s, CodecSeekStart, start);
  const int32_t before = CodecStreamTell(s);
  CodecImageFormat format = 0;
  int32_t dims[2] = {0, 0};
  uint32_t flags = 0;
  int32_t bits = 0;
  CodecProbeImage(s, &format, dims, &flags, &bits);
  if (CodecStreamTell(s) != before) std::abort();

  for (Reader read : kReaders) {
    CodecStreamSeek(s, CodecSeekStart, 0);
    int32_t w = 0, h = 0, b = 0;
    read(s, &w, &h, &b);
  }
  CodecStreamSeek(s, CodecSeekStart, 0);
  CodecSniffSvg(s);
  CodecStreamClose(s);
  return 0;
}
