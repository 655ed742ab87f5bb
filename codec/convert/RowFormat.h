#pragma once
// Facts about row layouts, for row-format numbers and for pixel-format codes: bits per pixel of
// plane 0, packed or planar, plane count and chroma subsampling.

#include <cstdint>

#include "codec/CodecTypes.h"

// The two lookups over the row-format table, under the names the row-format facts use.
inline CodecRowFormat CodecRowFormatOfCode(CodecPixelFormat code) {
  return CodecToRowFormat(code);
}
inline CodecPixelFormat CodecCodeOfRowFormat(CodecRowFormat rowFormat) {
  return CodecFromRowFormat(rowFormat);
}

// Bits per pixel of plane 0, or 0 (every YUV row format included).
int32_t CodecRowFormatBits(CodecRowFormat rowFormat);
// 1 packed, 3 planar YUV, 0 other.
int32_t CodecRowFormatFamily(CodecRowFormat rowFormat);
// Chroma factors, bits of plane 0 and plane count of a row format (any out may be null); returns
// the pixel-format code of the row format, or the number itself for numbers read as a code.
uint32_t CodecRowFormatLayout(uint32_t rowFormat, int32_t* horizontal, int32_t* vertical, int32_t* bits,
                              int32_t* planes);
// The same facts for a pixel-format code; 3 (nothing written) for codes it does not know.
CodecStatus CodecPixelFormatLayout(CodecPixelFormat code, int32_t* horizontal, int32_t* vertical,
                                   int32_t* bits, int32_t* planes, int32_t* chromaPlanes);
CodecStatus CodecPixelFormatLayout(CodecPixelFormat code, int32_t* horizontal, int32_t* vertical,
                                   int32_t* bits, int32_t* planes);

// 32-byte description: row format, bits per pixel, then the red, green and blue masks (RGB).
struct CodecRowFormatDescription {
  uint32_t rowFormat;
  uint32_t bits;
  uint32_t maskR, maskG, maskB;
  uint32_t reserved[3];
};
static_assert(sizeof(CodecRowFormatDescription) == 32);
CodecStatus CodecRowFormatDescribe(CodecRowFormat rowFormat, CodecRowFormatDescription* out);
