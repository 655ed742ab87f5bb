// The encode path: caller rows to the encoder, converted in bands when the formats differ.

#include "codec/CodecEncode.h"

#include <algorithm>
#include <cstring>

#include "codec/CodecMemory.h"

namespace {

constexpr int32_t kBandRows = 32;

int64_t CeilRows(int64_t rows, int64_t factor) {
  return (rows + factor - 1) / factor;
}

struct HeapBlock {
  uint8_t* data = nullptr;
  ~HeapBlock() { CodecMemFree(nullptr, data); }
};

}  // namespace

CodecStatus CodecSessionWriteNative(CodecSession* s, const uint8_t* const planes[3], const int32_t pitches[3],
                                    int32_t* rowCount) {
  if (s == nullptr || s->component == nullptr) return CodecBadArgument;
  CodecEncodeRowArgs args{planes, pitches, rowCount};
  return CodecSlotsOf(s->component)->Process(s->component, &args);
}

CodecStatus CodecSessionWriteRows(CodecSession* s, const uint8_t* const planes[3], const int32_t pitches[3],
                                  int32_t* rowCount) {
  if (s == nullptr || s->component == nullptr) return CodecBadArgument;
  if (planes == nullptr || pitches == nullptr || rowCount == nullptr || planes[0] == nullptr)
    return CodecBadArgument;
  const int32_t n = *rowCount;
  const int32_t width = s->rowWidth;
  if (n <= 0 || width <= 0) return CodecBadArgument;

  if (s->targetCode == s->sourceCode || s->targetCode == CodecPixelIndex8) {
    return CodecSessionWriteNative(s, planes, pitches, rowCount);
  }

  if (s->targetLayout[3] == 1 && s->sourceLayout[3] == 24) {
    const int32_t pitch = ((width + 31) >> 5) * 4;
    HeapBlock band;
    band.data = static_cast<uint8_t*>(CodecMemAlloc(nullptr, pitch * kBandRows));
    if (band.data == nullptr) return CodecNoMemory;
    for (int32_t y = 0; y < n; y += kBandRows) {
      const int32_t k = std::min(kBandRows, n - y);
      std::memset(band.data, 0, static_cast<size_t>(pitch) * kBandRows);
      for (int32_t r = 0; r < k; ++r) {
        const uint8_t* px = planes[0] + static_cast<int64_t>(y + r) * pitches[0];
        uint8_t* bits = band.data + static_cast<int64_t>(r) * pitch;
        for (int32_t x = 0; x < width; ++x, px += 3) {
          if (77 * px[0] + 151 * px[1] + 29 * px[2] >= 32768)
            bits[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
      }
      const uint8_t* const bandPlanes[3] = {band.data, nullptr, nullptr};
      const int32_t bandPitches[3] = {pitch, 0, 0};
      int32_t count = k;
      const CodecStatus status = CodecSessionWriteNative(s, bandPlanes, bandPitches, &count);
      if (status != CodecOk) return status;
    }
    return CodecOk;
  }

  CodecConvertImageDesc target{s->targetCode, width, n, 0, nullptr};
  CodecConvertImageDesc source{s->sourceCode, width, n, 0, nullptr};
  CodecConvertOptions options{};
  options.interpolation = (width % 2 == 0 && n % 2 == 0) ? 2 : 1;
  CodecConverterHandle* handle = nullptr;
  CodecConverter* converter = nullptr;
  CodecStatus status = CodecConverterOpen(s->manager, &handle, &target, &source, &options, &converter);
  if (status != CodecOk) return status;

  const int32_t bits = std::max(1, s->targetLayout[3]);
  const int64_t pitch0 = ((((static_cast<int64_t>(width) * bits + 7) >> 3) + 15) & ~15LL);
  const bool planar = s->targetLayout[2] == 3;
  const int32_t th = std::max(1, s->targetLayout[0]), tv = std::max(1, s->targetLayout[1]);
  const int64_t pitch12 = planar ? pitch0 / th : 0;
  const int64_t rows12 = planar ? CeilRows(kBandRows, tv) : 0;
  const int64_t bytes = pitch0 * kBandRows + 2 * pitch12 * rows12;
  HeapBlock band;
  if (bytes <= INT32_MAX)
    band.data = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (band.data == nullptr) {
    CodecConverterClose(handle);
    return CodecNoMemory;
  }
  std::memset(band.data, 0, static_cast<size_t>(bytes));
  uint8_t* const bandPlanes[3] = {band.data, planar ? band.data + pitch0 * kBandRows : nullptr,
                                  planar ? band.data + pitch0 * kBandRows + pitch12 * rows12 : nullptr};
  const int32_t bandPitches[3] = {static_cast<int32_t>(pitch0), static_cast<int32_t>(pitch12),
                                  static_cast<int32_t>(pitch12)};

  for (int32_t y = 0; y < n && status == CodecOk; y += kBandRows) {
    const int32_t k = std::min(kBandRows, n - y);
    // Buffer planes taken so that row y is the buffer's first row.
    uint8_t* at[3] = {bandPlanes[0] - static_cast<int64_t>(y) * pitch0, nullptr, nullptr};
    for (int p = 1; p < 3; ++p) {
      if (bandPlanes[p] != nullptr) at[p] = bandPlanes[p] - static_cast<int64_t>(y / tv) * pitch12;
    }
    const CodecRect rect{0, y, width, y + k};
    status = CodecConverterRun(converter, at, &rect, bandPitches, planes, pitches);
    if (status != CodecOk) break;
    const uint8_t* const out[3] = {bandPlanes[0], bandPlanes[1], bandPlanes[2]};
    int32_t count = k;
    status = CodecSessionWriteNative(s, out, bandPitches, &count);
  }
  CodecConverterClose(handle);
  return status;
}
