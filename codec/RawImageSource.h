#pragma once
// The raw image source: a decoder component that reads its rows out of an image already in memory
// (one CodecImage, or equal horizontal strips of one), delivering a whole region per call.

#include "codec/CodecManager.h"
#include "codec/CodecProperties.h"

// (manager, out instance): 2 for null arguments, 4 when memory runs out.
CodecStatus RawImageSourceComponentCreate(CodecManager* manager, CodecComponent** outInstance);

// Set: an array of CodecImage strips (size a multiple of sizeof(CodecImage)) that replaces the source.
constexpr CodecPropertyId CodecPropRawStrips = 0x1901;
