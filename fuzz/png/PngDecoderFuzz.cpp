// Feeds arbitrary bytes through the PNG decoder and its inflater in every output mode.
#include <cstdlib>
#include <vector>

#include "codec/CodecStream.h"
#include "codec/png/PngDecoder.h"

namespace {
// Keeps a crafted header from asking for gigabytes: the decoder must cope with a refused block.
void* Alloc(int32_t n) {
  // The cap is inclusive, so a request of exactly 64 << 20 bytes still succeeds, while zero and
  // negative counts get null.
  return n > 0 && n <= (64 << 20) ? std::malloc(static_cast<size_t>(n)) : nullptr;
}
void Release(void* p) {
  std::free(p);
}
}  // namespace

// The first byte steers the run and the rest is the image. Its value modulo 6 is the mode, bit
// 0x40 asks for a reduced size and bit 0x80 sets one more property: 0x47 is 71, so mode 5 at
// reduced size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  const uint32_t mode = data[0] % 6;
  CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  PngDecoderOpenRecord rec{st, Alloc, Release};
  PngDecoder* d = nullptr;
  if (PngDecoderOpen(&d, &rec) == 0) {
    uint32_t w = 0, h = 0, passes = 1, bits = 0;
    if (data[0] & 0x40) {
      uint32_t half = 0;
      PngDecoderGetProperty(d, 8, &half, nullptr);
      // The + 1 keeps the requested side above zero; sides of 10 become 6 and 4. This has to
      // precede the reads of properties 32 and 64 below, which size the buffer.
      half = half / 2 + 1;
      PngDecoderSetProperty(d, 32, &half, nullptr);
      PngDecoderGetProperty(d, 16, &half, nullptr);
      half = half / 3 + 1;
      PngDecoderSetProperty(d, 64, &half, nullptr);
    }
    if (data[0] & 0x80) {
      uint32_t one = 1;
      PngDecoderSetProperty(d, 0x40000, &one, nullptr);
    }
    uint32_t m = mode;
    PngDecoderSetProperty(d, 0x20000, &m, nullptr);
    PngDecoderGetProperty(d, 32, &w, nullptr);
    PngDecoderGetProperty(d, 64, &h, nullptr);
    PngDecoderGetProperty(d, 4096, &passes, nullptr);
    PngDecoderGetProperty(d, 128, &bits, nullptr);
    // Mode 0 rounds packed bits up to whole bytes, so 10 pixels of 1 bit take (10 + 7) / 8 = 2.
    const uint64_t stride = mode == 0 ? (uint64_t{bits} * w + 7) / 8
                                      : uint64_t{mode <= 2   ? 3u
                                                 : mode == 3 ? 4u
                                                             : 2u} *
                                            w;
    if (stride * h <= (16u << 20)) {
      // The extra byte keeps the buffer non-empty when the product is 0.
      std::vector<uint8_t> out(stride * h + 1);
      bool ok = true;
      // Each pass goes over the same rows of out, and the first failing read ends both loops.
      for (uint32_t p = 0; p < passes && ok; ++p)
        for (int32_t y = 0; y < static_cast<int32_t>(h) && ok; ++y) {
          uint8_t* row = out.data() + stride * static_cast<uint32_t>(y);
          ok = PngDecoderReadRows(d, &row, nullptr, &y) == 0;
        }
    }
  }
  // The decoder was opened on st, so it is closed before the stream.
  PngDecoderClose(&d);
  CodecStreamClose(st);
  return 0;
}
