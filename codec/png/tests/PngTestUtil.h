/*
 * Builds PNG files in memory and runs them through the decoder. A Builder starts with the
 * signature and appends chunks in the order they are added, so a test supplies the IHDR first and
 * ends with Image; wrong orders and bad checksums can be built as well. Decode takes the finished
 * bytes through open, property calls, row reads and close, and gives back statuses and pixels for
 * comparison.
 */
#pragma once
// Small PNG files built in memory for the decoder tests, and a decode helper.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/CodecStream.h"
#include "codec/png/PngDecoder.h"

namespace pngtest {

inline void PutBe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// The length field counts the data alone, while the CRC also covers the four type letters, so both
// are joined in body first. breakCrc flips the lowest CRC bit and leaves the rest of the chunk
// valid.
inline void Chunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data,
                  bool breakCrc = false) {
  PutBe32(file, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  file.insert(file.end(), body.begin(), body.end());
  uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  if (breakCrc) crc ^= 1;
  PutBe32(file, crc);
}

inline std::vector<uint8_t> Ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace = 0) {
  std::vector<uint8_t> d;
  PutBe32(d, w);
  PutBe32(d, h);
  d.insert(d.end(), {depth, type, 0, 0, interlace});
  return d;
}

inline std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(n);
  // n goes in as the room in out and comes back as the compressed length, which the resize then
  // trims to.
  compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9);
  out.resize(n);
  return out;
}

struct Builder {
  std::vector<uint8_t> file = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  Builder& Add(const char* type, const std::vector<uint8_t>& data, bool breakCrc = false) {
    Chunk(file, type, data, breakCrc);
    return *this;
  }
  // Raw rows (each with its filter byte) compressed into one IDAT, then IEND.
  Builder& Image(const std::vector<uint8_t>& raw) {
    Add("IDAT", Zlib(raw));
    return Add("IEND", {});
  }
};

inline void* Alloc(int32_t n) {
  return n > 0 ? std::malloc(static_cast<size_t>(n)) : nullptr;
}
inline void Release(void* p) {
  std::free(p);
}

struct Decoded {
  int32_t open = -1;
  int32_t rows = 0;  // status of the first failing row, 0 when all rows came
  uint32_t width = 0, height = 0, passes = 0;
  std::vector<uint8_t> pixels;  // output rows, tightly packed
};

// Decodes through the five procedures in the given output mode and size (0 keeps the image size).
inline Decoded Decode(std::vector<uint8_t> file, uint32_t mode, uint32_t outW = 0, uint32_t outH = 0,
                      int32_t bytesPerPixel = -1, uint32_t keepAlpha = 0) {
  Decoded r;
  CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  PngDecoderOpenRecord rec{st, Alloc, Release};
  PngDecoder* d = nullptr;
  r.open = PngDecoderOpen(&d, &rec);
  if (r.open == 0) {
    // Settings come before the queries, so the stride and buffer below follow the size the decoder
    // settled on, not the one asked for.
    if (outW) PngDecoderSetProperty(d, PngPropOutputWidth, &outW, nullptr);
    if (outH) PngDecoderSetProperty(d, PngPropOutputHeight, &outH, nullptr);
    if (keepAlpha) PngDecoderSetProperty(d, PngPropKeepAlpha, &keepAlpha, nullptr);
    PngDecoderSetProperty(d, PngPropOutputMode, &mode, nullptr);
    PngDecoderGetProperty(d, PngPropOutputWidth, &r.width, nullptr);
    PngDecoderGetProperty(d, PngPropOutputHeight, &r.height, nullptr);
    PngDecoderGetProperty(d, PngPropPasses, &r.passes, nullptr);
    uint32_t bits = 0;
    PngDecoderGetProperty(d, PngPropBitCount, &bits, nullptr);
    // Mode 0 packs pixels by bit count and rounds up to whole bytes: 10 pixels of 1 bit take (10 +
    // 7) / 8 = 2 bytes. A positive bytesPerPixel overrides the mode's own size.
    const size_t stride = bytesPerPixel > 0 ? size_t(bytesPerPixel) * r.width
                          : mode == 0       ? (size_t(bits) * r.width + 7) / 8
                          : mode <= 2       ? size_t{3} * r.width
                          : mode == 3       ? size_t{4} * r.width
                                            : size_t{2} * r.width;
    r.pixels.assign(stride * r.height, 0);
    // Each pass visits the same buffer, so a later pass is handed the rows as the earlier one left
    // them. The first failing row ends both loops.
    for (uint32_t p = 0; p < r.passes && r.rows == 0; ++p) {
      for (int32_t y = 0; y < static_cast<int32_t>(r.height); ++y) {
        uint8_t* row = r.pixels.data() + stride * static_cast<size_t>(y);
        const int32_t st2 = PngDecoderReadRows(d, &row, nullptr, &y);
        if (st2 != 0) {
          r.rows = st2;
          break;
        }
      }
    }
  }
  // Reached after a failed open too. The decoder is closed ahead of the stream it was opened on.
  PngDecoderClose(&d);
  CodecStreamClose(st);
  return r;
}

}  // namespace pngtest
