#pragma once
// The built-in file-format components: thin adapters that put the BMP, PNG and TIFF codec cores
// behind the framework's component slots. Each factory takes the manager and hands out an
// instance that its own Close slot frees. Decoders open over a CodecStream; encoders over a
// CodecEncodeParams record.

#include "codec/CodecManager.h"

// (manager, out instance): 2 for null arguments, 4 when memory runs out.
CodecStatus BmpDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
CodecStatus BmpEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
CodecStatus PngDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
CodecStatus PngEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
CodecStatus TiffDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
CodecStatus TiffEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
