#pragma once
// The BMP decoder and encoder components. Each factory takes the manager and hands out an instance
// that its own Close slot frees; the decoder opens over a CodecStream, the encoder over a
// CodecEncodeParams record.

#include "codec/CodecManager.h"
#include "codec/CodecProperties.h"

// (manager, out instance): 2 for null arguments, 4 when memory runs out.
CodecStatus BmpDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
CodecStatus BmpEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);

// Property ids only the BMP components know (sizes in bytes).
constexpr CodecPropertyId CodecPropBmpTopDown = 0x1201;  // get 4: 1 when the file stores rows top first
constexpr CodecPropertyId CodecPropBmpMasks = 0x1202;    // get 12: red, green and blue bit-field masks
constexpr CodecPropertyId CodecPropBmpFlip = 0x1203;  // 4: decoder: reverse the row order; encoder: as 0x2203
constexpr CodecPropertyId CodecPropBmpEncMode = 0x2201;     // set 4: 1 RLE8, 2 RLE4
constexpr CodecPropertyId CodecPropBmpEncMasks = 0x2202;    // set 12: bit-field masks (16 and 32 bits)
constexpr CodecPropertyId CodecPropBmpEncTopDown = 0x2203;  // set 4: rows arrive top row first
constexpr CodecPropertyId CodecPropBmpEncCoreHeader =
    0x2204;  // set 4: nonzero writes the 12-byte OS/2 header
