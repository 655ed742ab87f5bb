#pragma once
// The TIFF decoder and encoder components. Each factory takes the manager and hands out an instance
// that its own Close slot frees; the decoder opens over a CodecStream, the encoder over a
// CodecEncodeParams record.

#include "codec/CodecManager.h"
#include "codec/CodecProperties.h"

// (manager, out instance): 2 for null arguments, 4 when memory runs out.
CodecStatus TiffDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
CodecStatus TiffEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);

// Property id only the TIFF decoder knows: get 4, always 0.
constexpr CodecPropertyId CodecPropTiffReserved = 0x1009;
