#pragma once
// The BMP decoder and encoder components. Each factory takes the manager and hands out an instance
// that its own Close slot frees; the decoder opens over a CodecStream, the encoder over a
// CodecEncodeParams record.

#include "codec/CodecManager.h"

// (manager, out instance): 2 for null arguments, 4 when memory runs out.
CodecStatus BmpDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
CodecStatus BmpEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
