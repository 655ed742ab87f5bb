#pragma once
// One row of planar YUV to packed 24-bit B, G, R (or R, G, B) through the converter's colour
// table, at unit step: the inner loop of the 24-bit group's copy kernel. The AVX2 form is chosen
// at start-up when the processor has it and gives the plain form's bytes exactly.

#include <cstdint>

#include "codec/convert/ConverterTables.h"

namespace codec_yuvrow {

struct YuvRow {
  uint8_t* dst;      // count x 3 bytes
  const uint8_t* y;  // the row's first luma sample
  const uint8_t* u;  // the chroma sample of the first pixel (with a halved row: of the pair)
  const uint8_t* v;
  int32_t count;   // pixels
  int32_t halved;  // 1: each chroma sample serves two pixels, the first pixel starting a pair
  bool rgbOrder;   // R first; else B first
};

using YuvRowFn = void (*)(const YuvRow& row, const codec_tables::YuvRgbView& t);

void YuvRowPlain(const YuvRow& row, const codec_tables::YuvRgbView& t);
// Null when the processor lacks AVX2.
YuvRowFn YuvRowAvx2();
// The form the converter uses: AVX2 when present, else the plain one.
extern const YuvRowFn kYuvRow;

}  // namespace codec_yuvrow
