// Arbitrary bytes through the TIFF decoder over a memory stream, at full and reduced size.
#include <vector>

#include "codec/CodecStream.h"
#include "codec/tiff/TiffCodec.h"

// Reads one image row by row into a single reused buffer, with bit 0 of the first byte choosing
// the reduced size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  TiffDecoder* d = nullptr;
  if (TiffDecoderOpen(st, &d) == 0) {
    TiffImageInfo info{};
    TiffDecoderGetImageInfo(d, &info);
    if (uint64_t{static_cast<uint32_t>(info.width)} * static_cast<uint32_t>(info.height) <= (4u << 20)) {
      int32_t w = info.width, h = info.height;
      if (data[0] & 1) {
        // Sides of 10 become 6 and 4; the + 1 keeps a side of 1 from becoming 0.
        w = w / 2 + 1;
        h = h / 3 + 1;
      }
      TiffDecoderSetProperty(d, &w, &h);
      // The buffer is sized from w only after the property call, which is given its address.
      std::vector<uint8_t> row(size_t{4} * static_cast<uint32_t>(w));
      for (int32_t y = 0; y < h; ++y) {
        int32_t idx = 0, got = 0;
        if (TiffDecoderReadRows(d, row.data(), 1, &idx, &got) != 0) break;
      }
    }
    TiffDecoderClose(d);
  }
  CodecStreamClose(st);
  return 0;
}
