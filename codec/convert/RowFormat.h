#pragma once
// Facts about row layouts, for row-format numbers and for pixel-format codes: bits per pixel of
// plane 0, packed or planar, plane count and chroma subsampling.

#include <cstdint>

#include "codec/CodecTypes.h"

// Row-format numbers (CodecRowFormat). Names follow the byte order of a pixel for 24- and 32-bit
// rows, the high-to-low channel order of the word for 16-bit rows, and the chroma factors
// (horizontal, vertical) for planar YUV rows. 16 and 38 name no layout.
constexpr CodecRowFormat CodecRowRgb24 = 1;     // bytes R, G, B
constexpr CodecRowFormat CodecRowBgr24 = 2;     // bytes B, G, R
constexpr CodecRowFormat CodecRowBgr666 = 3;    // 24-bit container, 6 bits a channel
constexpr CodecRowFormat CodecRowRgb666 = 4;    // the same, other order
constexpr CodecRowFormat CodecRowRgb565 = 5;    // red in bits 11-15
constexpr CodecRowFormat CodecRowBgr565 = 6;    // blue in bits 11-15
constexpr CodecRowFormat CodecRowYvyu = 7;      // packed 4:2:2 Y0 V Y1 U
constexpr CodecRowFormat CodecRowYuyv = 8;      // packed 4:2:2 Y0 U Y1 V
constexpr CodecRowFormat CodecRowUyvy = 9;      // packed 4:2:2 U Y0 V Y1
constexpr CodecRowFormat CodecRowVyuy = 10;     // packed 4:2:2 V Y0 U Y1
constexpr CodecRowFormat CodecRowYvyu2 = 11;    // second series of 7
constexpr CodecRowFormat CodecRowYuyv2 = 12;    // second series of 8
constexpr CodecRowFormat CodecRowVyuy2 = 13;    // second series of 10
constexpr CodecRowFormat CodecRowUyvy2 = 14;    // second series of 9
constexpr CodecRowFormat CodecRowYuvH2V2 = 15;  // planar 4:2:0
constexpr CodecRowFormat CodecRowRgb444 = 17;   // 16-bit 4-4-4, red in the high nibble
constexpr CodecRowFormat CodecRowLuma8 = 18;    // 8-bit luma target
constexpr CodecRowFormat CodecRowYuvH1V2 = 19;  // planar, chroma halved vertically
constexpr CodecRowFormat CodecRowYuvH2V1 = 20;  // planar 4:2:2
constexpr CodecRowFormat CodecRowYuvH1V1 = 21;  // planar 4:4:4
constexpr CodecRowFormat CodecRowIndex1 = 22;   // palette index, 1 bit
constexpr CodecRowFormat CodecRowIndex2 = 23;
constexpr CodecRowFormat CodecRowIndex4 = 24;
constexpr CodecRowFormat CodecRowIndex8 = 25;
constexpr CodecRowFormat CodecRowGrey1 = 26;  // grey, 1 bit
constexpr CodecRowFormat CodecRowGrey2 = 27;
constexpr CodecRowFormat CodecRowGrey4 = 28;
constexpr CodecRowFormat CodecRowGrey8 = 29;
constexpr CodecRowFormat CodecRowGreyAlpha16 = 30;  // grey and alpha, 8 + 8 bits
constexpr CodecRowFormat CodecRowBgr555 = 31;       // 16-bit 5-5-5, red in the low bits
constexpr CodecRowFormat CodecRowRgb555 = 32;       // 16-bit 5-5-5, red in the high bits
constexpr CodecRowFormat CodecRowBgr444 = 33;       // 16-bit 4-4-4, red in the low nibble
constexpr CodecRowFormat CodecRowAbgr32 = 34;       // bytes A, B, G, R
constexpr CodecRowFormat CodecRowArgb32 = 35;       // bytes A, R, G, B
constexpr CodecRowFormat CodecRowRgba32 = 36;       // bytes R, G, B, A
constexpr CodecRowFormat CodecRowBgra32 = 37;       // bytes B, G, R, A
constexpr CodecRowFormat CodecRowYvuH2V2 = 39;      // planar 4:2:0, second planar packing
constexpr CodecRowFormat CodecRowUyvySwapped = 40;  // packed 4:2:2, 16 bits, luma pair swapped
constexpr CodecRowFormat CodecRowVyuySwapped = 41;  // packed 4:2:2, 16 bits, luma pair swapped
constexpr CodecRowFormat CodecRowYuvH4V1 = 42;      // planar, chroma quartered horizontally
constexpr CodecRowFormat CodecRowYuvH1V4 = 43;      // planar, chroma quartered vertically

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
