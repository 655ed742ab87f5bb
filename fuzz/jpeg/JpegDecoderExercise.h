#pragma once
// One run of the JPEG decoder over untrusted bytes, shared by the fuzz target and the test that
// replays the inputs the fuzzer once broke on: creation, every scale, rows in bands, positioned
// decoding, the index pass and index loading. The last byte picks the options.
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/CodecStream.h"
#include "codec/jpeg/JpegCodecCore.h"

inline int ExerciseJpegDecoder(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  uint8_t opt = data[size - 1];
  std::vector<uint8_t> bytes(data, data + size - 1);
  CodecStream* s = CodecStreamOpenMemory(bytes.data(), int32_t(bytes.size()));
  if (!s) return 0;
  JpegDecoderCreateParams p{};
  p.stream = s;
  p.indexInterval = (opt & 0x40) ? 1 + (opt & 3) : 0;
  p.readerBufferSize = (opt & 0x80) ? 64 : 0;
  JpegDecoder* d = nullptr;
  if (JpegDecoderCreate(&d, &p) != JpegOk) {
    CodecStreamClose(s);
    return 0;
  }
  int32_t wh[2], mcu[2], counts[2];
  JpegDecoderGetProperty(d, JpegDecPropImageSize, wh, 8);
  JpegDecoderGetProperty(d, JpegDecPropMcuSize, mcu, 8);
  JpegDecoderGetProperty(d, JpegDecPropMcuCount, counts, 8);
  int64_t pixels = int64_t(counts[0]) * mcu[0] * int64_t(counts[1]) * mcu[1];
  if (pixels > (4 << 20)) {
    JpegDecoderDestroy(d);
    CodecStreamClose(s);
    return 0;
  }
  int32_t scale = 1 << (opt & 3);
  JpegDecoderSetProperty(d, JpegDecPropScale, &scale, 4);
  // Planes large enough for the whole image at this scale, with whole MCU rows.
  int32_t stride = counts[0] * mcu[0] / scale + 8;
  size_t planeSize = size_t(stride) * (size_t(counts[1]) * mcu[1] / scale + 8);
  std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(planeSize), std::vector<uint8_t>(planeSize),
                                    std::vector<uint8_t>(planeSize)};
  int32_t strides[3] = {stride, stride, stride};
  int mode = (opt >> 2) & 3;
  if (mode == 0 || mode == 1) {
    int32_t band = mode == 0 ? wh[1] : mcu[1];
    int32_t row = 0;
    for (int guard = 0; guard < 70000; ++guard) {
      int32_t mcuRow = row / mcu[1];
      uint8_t* pp[3];
      for (int c = 0; c < 3; ++c) pp[c] = planes[c].data() + size_t(mcuRow) * (mcu[1] / scale) * stride;
      int32_t n = band;
      JpegStatus st = JpegDecoderReadRows(d, pp, strides, nullptr, &n);
      if ((st && st != JpegBadData) || n <= 0) break;
      row += ((n + mcu[1] - 1) / mcu[1]) * mcu[1];
      if (row >= counts[1] * mcu[1]) break;
    }
  } else if (mode == 2) {
    uint8_t rec[16];
    JpegDecoderGetProperty(d, JpegDecPropBuildIndex, rec, 4);
    if (JpegDecoderGetProperty(d, JpegDecPropIndex, rec, 16) == JpegOk) {
      int32_t isize;
      const uint8_t* ip;
      std::memcpy(&isize, rec, 4);
      std::memcpy(&ip, rec + 8, 8);
      std::vector<uint8_t> copy(ip, ip + isize);
      if (copy.size() > 20) copy[20] ^= opt;
      const uint8_t* cp = copy.data();
      std::memcpy(rec + 8, &cp, 8);
      JpegDecoderSetProperty(d, JpegDecPropIndex, rec, 16);
    }
  }
  if (mode >= 1) {
    // Positioned runs in an order picked by the data.
    void* pp[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    for (int i = 0; i < 4; ++i) {
      uint8_t b = bytes[(size_t(i) * 7919) % bytes.size()];
      JpegDecodeRequest q{(b & 1) ? JpegOutputPixels : JpegOutputCoefficients,
                          1 + (b % 3),
                          counts[0] ? int32_t(b % counts[0]) : 0,
                          counts[1] ? int32_t((b * 13) % counts[1]) : 0,
                          pp,
                          strides};
      std::vector<int16_t> coef;
      void* cp[3];
      int32_t cs[3];
      if (q.outputKind == JpegOutputCoefficients) {
        int32_t bpm;
        JpegDecoderGetProperty(d, JpegDecPropBlocksPerMcu, &bpm, 4);
        coef.resize(size_t(counts[0]) * bpm * 64 * 4 + 64);  // a run of three may span three rows
        cp[0] = coef.data();
        cs[0] = counts[0] * bpm * 64;
        q.planes = cp;
        q.strides = cs;
      }
      JpegDecoderPrepare(d, &q);
    }
  }
  JpegDecoderDestroy(d);
  CodecStreamClose(s);
  return 0;
}
