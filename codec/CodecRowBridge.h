#pragma once
// The link between the rows a decoder delivers and the rows its caller wants: a simple row
// converter for pairs of packed row formats (palettes, transparency, icon masks, interlace passes),
// or a general converter for everything else. CodecConverterOpen is the one place where general
// converters are made.

#include <cstdint>

#include "codec/CodecManager.h"
#include "codec/CodecTypes.h"
#include "codec/convert/CodecConverter.h"
#include "codec/convert/RowConverter.h"
#include "codec/convert/RowFormat.h"

// Palettes cross the bridge as 256 entries of 4 bytes.
constexpr int32_t kCodecBridgePaletteBytes = 1024;

// Owns one general converter and the default palette given to its source.
struct CodecConverterHandle {
  CodecConverter** slot;  // points at `converter`
  CodecConverter* converter;
  void* spare[2];
  int32_t notOwned;
  uint8_t* defaultPalette;
};

// 2 for a null handle out, description or options; 4 when memory runs out; 1 when the converter could not be
// made without saying why; otherwise the converter's own status. The options' reserved word, pass
// mode and alpha are overwritten (0, 256, 255). A grey or palette source without a palette gets a
// palette of 256 entries, white then black and the rest black. On failure *outHandle (and
// *outConverter) are null.
CodecStatus CodecConverterOpen(CodecManager* manager, CodecConverterHandle** outHandle,
                               CodecConvertImageDesc* target, CodecConvertImageDesc* source,
                               CodecConvertOptions* options, CodecConverter** outConverter);
// Destroys the converter and the default palette; null is ignored. Always 0.
CodecStatus CodecConverterClose(CodecConverterHandle* handle);

struct CodecRowBridge {
  CodecConverter* converter;  // general converter, or null
  CodecRowConverter* rowConverter;
  int32_t simple;
  CodecConverterHandle* handle;
};

// Null when neither converter can be made. Only the row-format word of the two descriptions is
// read. The alpha byte of `options` reaches the general converter's options. A pair meant for a
// simple row converter that has no row routine gets the general converter unless the rows come
// in several passes.
CodecRowBridge* CodecRowBridgeCreate(CodecManager* manager, const CodecConvertOptions* options,
                                     int32_t targetWidth, int32_t targetHeight,
                                     const CodecRowFormatDescription* output, int32_t sourceWidth,
                                     int32_t sourceHeight, const CodecRowFormatDescription* native,
                                     int32_t variantFlag, uint32_t variantBits, int32_t notMultiPass);
void CodecRowBridgeDestroy(CodecRowBridge* bridge);

// Converts `rect` (target coordinates; simple bridges: its width per row, its height in rows).
CodecStatus CodecRowBridgeConvert(CodecRowBridge* bridge, uint8_t* const targetPlanes[3],
                                  const CodecRect* rect, const int32_t targetPitches[3],
                                  const uint8_t* const sourcePlanes[3], const int32_t sourcePitches[3]);
// Simple bridges only (2 otherwise): the mask row advances by its own pitch.
CodecStatus CodecRowBridgeConvertMasked(CodecRowBridge* bridge, uint8_t* const targetPlanes[3],
                                        const CodecRect* rect, const int32_t targetPitches[3],
                                        const uint8_t* const sourcePlanes[3], const int32_t sourcePitches[3],
                                        const uint8_t* maskRow, int32_t maskPitch);

// A simple bridge hands the palettes to its row converter; a general one over palette rows copies
// the first (1024 bytes) into its source palette, 2 for a null palette; 3 for other general bridges.
CodecStatus CodecRowBridgeSetPalette(CodecRowBridge* bridge, const uint8_t* palette,
                                     const uint8_t* secondPalette);
// Switches to the later-pass row routine: 2 for a pass kind other than 1 or a bridge without a
// pair; 3 when not simple or the pair has no such routine.
CodecStatus CodecRowBridgeNextPass(CodecRowBridge* bridge, int32_t passKind);

// Settings of simple bridges: 3 when not simple, else 0.
CodecStatus CodecRowBridgeSetFillByte(CodecRowBridge* bridge, uint32_t value);
CodecStatus CodecRowBridgeSetBackground(CodecRowBridge* bridge, uint32_t color);
CodecStatus CodecRowBridgeSetPngValue(CodecRowBridge* bridge, int32_t value);
CodecStatus CodecRowBridgeSetFrameTransparency(CodecRowBridge* bridge, int32_t value);
CodecStatus CodecRowBridgeSetTransparencyEnabled(CodecRowBridge* bridge, int32_t value);
CodecStatus CodecRowBridgeSetAlpha(CodecRowBridge* bridge, int32_t on, int32_t value);
CodecStatus CodecRowBridgeSetTransparentIndex(CodecRowBridge* bridge, int32_t index);
CodecStatus CodecRowBridgeSetMaskMode(CodecRowBridge* bridge, int32_t value);
