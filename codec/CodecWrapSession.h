#pragma once
// Sessions for the formats that only plug-in components read (SWF and the "other" formats):
// a thin layer over a decoder session through which pixel formats cross as public pixel-format
// codes and property writes go straight to the component.

#include <cstdint>

#include "codec/CodecSession.h"

// Get 4: fields of the inner session's frame description (CodecPropFrameInfo), the 16-bit value
// at byte 10 and the 32-bit value at byte 12.
constexpr CodecPropertyId CodecPropWrapFrameWord10 = 0x4001;
constexpr CodecPropertyId CodecPropWrapFrameWord12 = 0x4002;
// Set: the palette-expansion record (the same number as CodecPropFrameCount).
constexpr CodecPropertyId CodecPropWrapPaletteExpansion = 0x1306;

struct CodecWrapSession {
  CodecSessionMem* mem;
  CodecManager* manager;
  bool open;
  uint32_t format;
  bool pluginMode;  // on unless the format is JPEG or a raw image
  CodecSession* inner;
  uint8_t frame[32];  // the last frame description read
};

// Also makes the raw image source available to the manager. Only plug-in formats are served:
// JPEG and raw-image wraps give 3.
CodecStatus CodecWrapSessionOpen(CodecManager* manager, CodecStream* stream, const wchar_t* fileName,
                                 uint32_t format, uint32_t property1, const uint32_t* excludedIds,
                                 int32_t excludedCount, CodecWrapSession** outWrap);
// Null gives 0.
CodecStatus CodecWrapSessionClose(CodecWrapSession* wrap);
CodecStatus CodecWrapSessionGetProperty(CodecWrapSession* wrap, uint16_t id, void* buffer, int32_t size);
CodecStatus CodecWrapSessionSetProperty(CodecWrapSession* wrap, uint16_t id, const void* buffer,
                                        int32_t size);
CodecStatus CodecWrapSessionReadRows(CodecWrapSession* wrap, uint8_t* const planes[3],
                                     const int32_t pitches[3], int32_t* firstRow, int32_t* rowCount);
