#pragma once
// The JPEG decoder and encoder components: the JPEG core behind the component slot table. The
// decoder hands out planar YUV (or grey) rows in the file's own chroma sampling for any
// MCU-aligned rectangle at 1/1, 1/2, 1/4 or 1/8 size, the whole rectangle in one Process call;
// files coded as R, G, B come out as blue-green-red bytes. The encoder takes planar YUV or grey
// rows. Register them with CodecRegisterComponent under CodecIdJpegDecoder / CodecIdJpegEncoder.

#include "codec/CodecManager.h"
#include "codec/CodecProperties.h"

// (manager, out instance): 2 for a null argument, 4 when memory runs out, 0 with the instance.
CodecStatus JpegDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
CodecStatus JpegEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);

constexpr int32_t JpegComponentSubType = 2;

// Property ids only the JPEG components know (sizes in bytes).
constexpr CodecPropertyId CodecPropJpegReserved1501 = 0x1501;  // answered 3 both ways
constexpr CodecPropertyId CodecPropJpegReserved1503 = 0x1503;  // get 4: always 1
constexpr CodecPropertyId CodecPropJpegProgressive = 0x1506;   // get 4: 1 for a progressive file
constexpr CodecPropertyId CodecPropJpegRgbCoded = 0x1507;      // get 4: 1 for a file coded as R, G, B
constexpr CodecPropertyId CodecPropJpegReserved1508 = 0x1508;  // get: 1; set: no effect
constexpr CodecPropertyId CodecPropJpegSmallMcu = 0x1512;      // get 4: 1 when an MCU has fewer than 8 blocks
constexpr CodecPropertyId CodecPropJpegStream = 0x1603;        // set 8: a new CodecStream* for the core
constexpr CodecPropertyId CodecPropJpegIndex = 0x1604;         // scan index: get its pointer, set to load one
constexpr CodecPropertyId CodecPropJpegIndexSize = 0x1605;     // get 4: bytes of the scan index
constexpr CodecPropertyId CodecPropJpegIndexGroup = 0x1606;    // set 4: MCU rows per index entry (encoder)
constexpr CodecPropertyId CodecPropJpegIndexBudget = 0x1607;   // set 4: byte budget of the index built
constexpr CodecPropertyId CodecPropJpegRestart = 0x1608;       // get: restart decoding from the first scan
constexpr CodecPropertyId CodecPropJpegTrailer = 0x1609;       // set 4 (encoder)
constexpr CodecPropertyId CodecPropJpegQuality = 0x2101;       // set 4: encoder quality
constexpr CodecPropertyId CodecPropJpegHeader = 0x2102;        // set: header bytes written after SOI
constexpr CodecPropertyId CodecPropJpegPreviewScale = 0x2304;  // set 4: 0 none, 1, 2, 4 or 8
constexpr CodecPropertyId CodecPropJpegPreviewSize = 0x2305;   // get 8: scaled output size
constexpr CodecPropertyId CodecPropJpegPreviewPlanes = 0x2306;  // set 16: plane and pitch pointers
