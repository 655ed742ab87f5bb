#pragma once
// Simple row converters: convert one row at a time between the packed row formats (RGB, 16-bit,
// palette, grey and 32-bit layouts), with palettes prepared for the transparency settings, a
// second-pass mode for interlaced images and a masked mode for icons and cursors.
//
// Row formats besides those of the row-format table: 18 is an 8-bit luma target; 34 a 32-bit
// layout with bytes alpha, blue, green, red; 35 a 32-bit layout with bytes alpha, red, green, blue.

#include <cstdint>

#include "codec/CodecTypes.h"

struct CodecRowConverter;

using CodecRowRoutine = void (*)(const uint8_t* src, uint8_t* dst, int32_t count,
                                 const CodecRowConverter* rc);
using CodecRowMaskedRoutine = void (*)(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t count,
                                       const CodecRowConverter* rc);

struct CodecRowConverter {
  uint32_t key;  // (source row format << 16) | target row format
  int32_t sourceBits;
  int32_t targetBits;
  uint8_t* sourcePalette;  // 2^sourceBits entries of blue, green, red, alpha
  uint8_t* targetPalette;
  CodecRowRoutine routine;
  CodecRowMaskedRoutine maskedRoutine;
  int32_t swap;
  uint8_t opaqueAlpha;  // 0xFF: alpha 255 is opaque; anything else: alpha 0 is opaque
  int32_t alphaInUse;
  int32_t paletteAlpha;
  int32_t keepTransparency;
  int32_t transparentIndex;
  uint32_t replacementColor;
  int32_t replacementColorSet;
  int32_t indexTransparency;
  int32_t maskMode;
  int32_t outputAlphaOverride;
  int32_t outputAlphaValue;
};

// 4 when memory runs out; 3 (and *out null) for a pair without a routine; 0.
CodecStatus CodecRowConverterCreate(uint32_t key, CodecRowConverter** out);
void CodecRowConverterDestroy(CodecRowConverter* rc);
// Copies and prepares the palettes (either may be null); 4 when memory runs out.
CodecStatus CodecRowConverterSetPalettes(CodecRowConverter* rc, const uint8_t* sourcePalette,
                                         const uint8_t* targetPalette);
void CodecRowConverterConvert(const uint8_t* src, uint8_t* dst, int32_t count, const CodecRowConverter* rc);
void CodecRowConverterConvertMasked(const uint8_t* src, const uint8_t* mask, uint8_t* dst, int32_t count,
                                    const CodecRowConverter* rc);
// Switches to the second-pass routine: 2 for a record without a pair, 3 for a pair without one.
CodecStatus CodecRowConverterUseSecondPass(CodecRowConverter* rc);
// True when the pair has a routine (normal mode).
bool CodecRowConverterHasPair(uint32_t key);

void CodecRowConverterSetOpaqueAlpha(CodecRowConverter* rc, uint32_t value);
void CodecRowConverterSetReplacementColor(CodecRowConverter* rc, uint32_t color);
void CodecRowConverterSetIndexTransparency(CodecRowConverter* rc, int32_t value);
void CodecRowConverterSetPaletteAlpha(CodecRowConverter* rc, int32_t value);
void CodecRowConverterSetKeepTransparency(CodecRowConverter* rc, int32_t value);
void CodecRowConverterSetTransparentIndex(CodecRowConverter* rc, int32_t index);
void CodecRowConverterSetOutputAlpha(CodecRowConverter* rc, int32_t on, int32_t value);
void CodecRowConverterSetMaskMode(CodecRowConverter* rc, int32_t value);
// Alpha byte for palette sources written to 32-bit targets.
uint8_t CodecRowConverterOutputAlpha(const CodecRowConverter* rc, uint8_t a);
