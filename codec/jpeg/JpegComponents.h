#pragma once
// The JPEG decoder and encoder components: the JPEG core behind the component slot table. The
// decoder hands out planar YUV (or grey) rows in the file's own chroma sampling for any
// MCU-aligned rectangle at 1/1, 1/2, 1/4 or 1/8 size, the whole rectangle in one Process call;
// files coded as R, G, B come out as blue-green-red bytes. The encoder takes planar YUV or grey
// rows. Register them with CodecRegisterComponent under CodecIdJpegDecoder / CodecIdJpegEncoder.

#include "codec/CodecManager.h"

// (manager, out instance): 2 for a null argument, 4 when memory runs out, 0 with the instance.
CodecStatus JpegDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
CodecStatus JpegEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);

constexpr int32_t JpegComponentSubType = 2;
