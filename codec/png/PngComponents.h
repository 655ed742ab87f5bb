#pragma once
// The PNG decoder and encoder components. Each factory takes the manager and hands out an instance
// that its own Close slot frees; the decoder opens over a CodecStream, the encoder over a
// CodecEncodeParams record.

#include "codec/CodecManager.h"

// (manager, out instance): 2 for null arguments, 4 when memory runs out.
CodecStatus PngDecoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
CodecStatus PngEncoderComponentCreate(CodecManager* manager, CodecComponent** outInstance);
