// Arbitrary bytes through the BMP decoder, at full and at reduced size, in both row orders.
#include <vector>

#include "codec/CodecStream.h"
#include "codec/bmp/BmpDecoder.h"

// Byte 0 steers the run and the rest is the file: bit 0 asks for a smaller size, bit 1 goes to the
// flip call, bits 2-3 give 1 to 4 rows per read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  BmpDecoder* d = nullptr;
  if (BmpDecoderOpen(st, &d) == 0) {
    BitmapInfoHeader info{};
    BmpDecoderGetInfo(d, &info);
    int32_t w = info.biWidth, h = info.biHeight;
    if (data[0] & 1) {
      w = w / 3 + 1;
      h = h / 2 + 1;
    }
    BmpDecoderSetProperty(d, &w, &h);
    BmpDecoderToggleFlip(d, data[0] & 2);
    // Rows are padded to 4 bytes and 12-bit pixels count as 16: 5 pixels at 24 bits make (120 +
    // 31) / 32 * 4 = 16 bytes.
    const uint64_t stride =
        (uint64_t{info.biBitCount == 12 ? 16u : info.biBitCount} * static_cast<uint32_t>(w) + 31) / 32 * 4;
    if (stride * static_cast<uint32_t>(h) <= (2u << 20)) {
      std::vector<uint8_t> rows(stride * static_cast<uint32_t>(h) + 1);
      int32_t first = 0, got = 0;
      const int32_t chunk = (data[0] >> 2) % 4 + 1;
      // The last read is cut to the rows left: h = 10 in chunks of 4 reads 4, 4, 2.
      for (int32_t y = 0; y < h; y += chunk)
        if (BmpDecoderReadRows(d, rows.data() + stride * static_cast<uint32_t>(y),
                               chunk < h - y ? chunk : h - y, &first, &got) != 0)
          break;
    }
    BmpDecoderClose(d);
  }
  CodecStreamClose(st);
  return 0;
}
