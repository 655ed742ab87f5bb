#pragma once
// Decode and encode sessions: one component instance bound to one stream for one decode or one
// encode, driven by 16-bit property ids with explicit byte sizes. The session answers some ids
// itself, keeps copies of others and passes the rest unchanged to its component.

#include <cstdint>

#include "codec/CodecManager.h"
#include "codec/CodecRowBridge.h"
#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"
#include "codec/convert/CodecConverter.h"
#include "codec/convert/RowFormat.h"

// ---------------------------------------------------------------------------------------------
// Row arguments of a component's Process slot.

// Decoders: write rows in the native row format into the planes; report the index of the first
// row written and how many (rowCount is in/out).
struct CodecDecodeRowArgs {
  uint8_t* const* planes;  // 3
  const int32_t* pitches;  // 3
  int32_t* firstRow;
  int32_t* rowCount;
};

// Encoders: take rowCount rows in the file's row format, top row first; rowCount is in/out.
struct CodecEncodeRowArgs {
  const uint8_t* const* planes;  // 3
  const int32_t* pitches;        // 3
  int32_t* rowCount;
};

// The decoder that plug-ins register under this id has a further slot through which sessions
// open it with the file name and the format.
constexpr uint32_t CodecIdNamedPluginDecoder = 0x81001fff;
struct CodecNamedDecoderSlots {
  CodecComponentSlots base;
  void* reserved;
  CodecStatus (*OpenNamed)(CodecComponent* self, CodecStream* stream, const wchar_t* fileName,
                           CodecImageFormat format);
};

// Progress callback of property 0x1002: a nonzero return asks the decode to stop.
using CodecProgressFunction = int32_t (*)(int32_t percent, void* user);
struct CodecProgress {
  CodecProgressFunction function;
  void* user;
};
static_assert(sizeof(CodecProgress) == 16);

// Encoder set-up record, given to an encoder's Open.
struct CodecEncodeParams {
  CodecStream* stream;
  int32_t width;
  int32_t height;
  uint32_t rowFormat;  // the file's CodecRowFormat
  int32_t resolutionX;
  int32_t resolutionY;
};

// ---------------------------------------------------------------------------------------------
// Session memory: the allocator the session's buffers (and the built-in components') come from.
struct CodecSessionMem {
  CodecAllocator allocator;
};
CodecSessionMem* CodecSessionMemCreate(CodecAllocator allocator);
// Null for a null context or a size <= 0.
void* CodecSessionMemAlloc(CodecSessionMem* mem, int32_t size);
void CodecSessionMemFree(CodecSessionMem* mem, void* block);
void CodecSessionMemDestroy(CodecSessionMem* mem);

// ---------------------------------------------------------------------------------------------
struct CodecSession {
  CodecManager* manager;
  CodecComponent* component;
  uint32_t componentId;
  int32_t decoding;
  uint32_t outputRowFormat;
  int32_t nativeRowFormat;
  CodecConvertOptions converterOptions;
  CodecRowFormatDescription outputDesc;
  CodecRowFormatDescription nativeDesc;
  CodecRowBridge* bridge;
  CodecSessionMem* mem;
  uint8_t* workPlanes[3];
  int32_t workPitches[3];
  uint8_t* maskRow;
  int32_t maskPitch;
  int32_t workCapacity;
  int32_t nativeFamily;
  int32_t outputFamily;
  int32_t imageWidth;
  int32_t imageHeight;
  int32_t rowWidth;
  int32_t rowHeight;
  uint32_t bandMode;
  uint8_t* globalPalette;
  uint8_t* localPalette;
  uint32_t fillByte;
  uint32_t transparentIndex;
  uint32_t alphaValue;
  uint32_t frameTransparency;
  uint32_t paletteApplied;
  int32_t passCounter;
  int32_t multiPass;
  int32_t workReady;
  uint32_t pngValue;
  uint32_t alphaSet;
  uint32_t targetCode;
  uint32_t sourceCode;
  CodecRect region;
  CodecRect previousRegion;
  CodecRect sourceRect;
  CodecRect componentRegion;
  uint32_t reductionShift;
  uint32_t outputHeight;
  uint32_t outputWidth;
  uint32_t sourceHeight;
  uint32_t sourceWidth;
  uint32_t regionMode;
  int32_t sourceLayout[4];  // horizontal factor, vertical factor, plane count, bits of plane 0
  int32_t targetLayout[4];
  int32_t interpolation;
  uint32_t yuvVariant;
  int32_t variantSet;
  int32_t cacheValid;
  int32_t cacheGeometry[7];  // region left, right, first and end source row, row format, width, rows
  int32_t cachePitches[3];
  uint8_t* cachePlanes[3];
  uint32_t sniffedFormat;
  int32_t transparencyEnabled;
  uint8_t* lumaTable;
  uint8_t* chromaTable;
  uint32_t ditherOption;
};

// Component sub type of a file format; 0 when none.
int32_t CodecFormatSubType(uint32_t format);

// Components of one main type and sub type (key = main type | sub type), highest priority
// first; the list is zero-terminated when fewer than `capacity` are found (the caller zeroes it).
// 0x80000 when none matches.
CodecStatus CodecFindComponents(CodecManager* manager, uint32_t key, uint32_t* outIds, int32_t capacity);

// Opens the decoder of the stream's format (componentId 0: the highest-priority one that opens).
CodecStatus CodecSessionOpenDecoder(CodecManager* manager, CodecStream* stream, uint32_t componentId,
                                    CodecSession** outSession);
// Opens a decoder for a format read only by plug-ins (format 0: sniffed); excluded ids are skipped.
CodecStatus CodecSessionOpenForFormat(CodecManager* manager, CodecStream* stream, const wchar_t* fileName,
                                      uint32_t format, uint32_t property1, const uint32_t* excludedIds,
                                      int32_t excludedCount, CodecSession** outSession);
// Opens the highest-priority encoder of the format; params->rowFormat is rewritten to the file
// row format the encoder settles on.
CodecStatus CodecSessionOpenEncoder(CodecManager* manager, CodecEncodeParams* params, uint32_t format,
                                    uint32_t componentId, CodecSession** outSession);
CodecStatus CodecSessionOpenEncoderEx(CodecManager* manager, CodecEncodeParams* params, uint32_t format,
                                      uint32_t componentId, CodecSession** outSession);
// 2 for null, else the component's close answer: an encoder that cannot finish its file (the last
// bytes do not reach the stream) says so here.
CodecStatus CodecSessionClose(CodecSession* session);

CodecStatus CodecSessionGetProperty(CodecSession* session, uint16_t id, void* buffer, int32_t size);
CodecStatus CodecSessionSetProperty(CodecSession* session, uint16_t id, const void* buffer, int32_t size);
// The inner step of CodecSessionSetProperty: no region-mode handling.
CodecStatus CodecSessionSetPropertyDirect(CodecSession* session, uint16_t id, const void* buffer,
                                          int32_t size);

// The JPEG core's statuses as framework statuses.
CodecStatus CodecMapCoreStatus(int32_t coreStatus, int32_t decoder);
