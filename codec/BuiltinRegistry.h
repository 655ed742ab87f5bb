#pragma once
// The eight built-in file-format components (JPEG, BMP, TIFF and PNG decoders and encoders) put
// into one manager, in the order the image-file facade registers them.

#include "codec/CodecManager.h"

// (manager, priority of every registration): 0 when all eight are registered; the first failing
// registration's status otherwise (those registered before it stay). 2 for a null manager.
CodecStatus CodecRegisterBuiltinComponents(CodecManager* manager, int32_t priority);
