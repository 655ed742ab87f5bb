#pragma once
// The general converter: converts and resamples rectangles between any two pixel formats
// (RGB, palette, grey and YUV layouts), scaling in 16.16 fixed point with nearest or bilinear
// sampling and applying one of the eight orientations in the same pass.
//
// Orientation code: bit 0 transpose, bit 1 mirror x, bit 2 mirror y (90, 180 and 270 degrees are
// 3, 6 and 5). Colour-space codes of YUV and grey images: 0x10001 BT.601 limited range (default),
// 0x10002 BT.601 full range, 0x20001 BT.709 limited range, 0x20002 BT.709 full range.

#include <cstdint>

#include "codec/CodecTypes.h"

// Description of one image of a conversion.
struct CodecConvertImageDesc {
  CodecPixelFormat format;
  int32_t width;
  int32_t height;
  uint32_t reserved;
  const uint8_t* palette;  // 4-byte entries blue, green, red, reserved (palette formats)
};

// Conversion options (18 words).
struct CodecConvertOptions {
  int32_t interpolation;  // 2 = bilinear, anything else = nearest
  uint32_t orientation;
  uint32_t reserved;
  int32_t passMode;  // 256 from every caller
  uint8_t fit;       // 0 from every caller
  uint8_t fitReserved[3];
  int32_t dither;  // error diffusion into 16-bit RGB targets
  int32_t brightness;
  int32_t contrast;
  int32_t saturation;
  int32_t sourceOriginX;
  int32_t sourceOriginY;
  int32_t targetOriginX;
  int32_t targetOriginY;
  CodecRect sourceClip;  // all zero: the whole source
  uint32_t alpha;        // fourth byte of 32-bit targets from YUV and grey sources
};
static_assert(sizeof(CodecConvertOptions) == 72);

struct CodecConverter;

// Builds a converter for target <- source. 2 for a missing description or options, a width or
// height of zero, a missing palette of a palette source or a scaling step that does not fit;
// 3 for a format the converter does not take; 4 when memory runs out. On failure *out is null.
CodecStatus CodecConverterCreate(const CodecConvertImageDesc* target, const CodecConvertImageDesc* source,
                                 const CodecConvertOptions* options, CodecConverter** out);
void CodecConverterDestroy(CodecConverter* converter);

// Converts the target rectangle (null: the whole target) from the source planes into the target
// planes. Plane pointers address pixel (0, 0); pitches are bytes from row to row.
CodecStatus CodecConverterRun(CodecConverter* converter, uint8_t* const dstPlanes[3], const CodecRect* rect,
                              const int32_t dstPitches[3], const uint8_t* const srcPlanes[3],
                              const int32_t srcPitches[3]);

// Maps a target rectangle to the source rectangle it needs (source all zero on entry) or a
// source rectangle to the target rectangle it affects (target all zero on entry).
CodecStatus CodecConverterMapRect(const CodecConverter* converter, CodecRect* dstRect, CodecRect* srcRect);

// Rectangle and bit helpers.
void CodecRectCopy(CodecRect* to, const CodecRect* from);
void CodecRectTranspose(CodecRect* r);
void CodecRectMirrorX(const CodecRect* area, CodecRect* r);
void CodecRectMirrorY(const CodecRect* area, CodecRect* r);
uint32_t CodecBitCount(uint32_t v);
uint32_t CodecLowestBit(uint32_t v);
