#pragma once
// Decode and encode sessions: one component instance bound to one stream for one decode or one
// encode, driven by 16-bit property ids with explicit byte sizes. The session answers some ids
// itself, keeps copies of others and passes the rest unchanged to its component.

#include <cstdint>

#include "codec/CodecManager.h"
#include "codec/CodecProperties.h"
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
// One open decode or encode. Internal to the framework: no byte layout is fixed, so flags are bool.
struct CodecSession {
  // The component and what kind of session drives it.
  CodecManager* manager;      // made the component
  CodecComponent* component;  // open instance; null after closing
  uint32_t componentId;       // its GetId answer
  bool decoding;              // decode session (else encode)

  // Row formats on both sides and the row bridge between them. Decode: native = what the
  // component delivers, output = what the caller receives. Encode: both are the file's.
  uint32_t outputRowFormat;
  int32_t nativeRowFormat;
  CodecConvertOptions converterOptions;  // zeroed before each bridge; alpha byte from alphaValue
  CodecRowFormatDescription outputDesc;  // only the row-format words are read
  CodecRowFormatDescription nativeDesc;
  CodecRowBridge* bridge;  // null when no conversion is needed
  int32_t nativeFamily;    // CodecRowFormatFamily of the two row formats
  int32_t outputFamily;

  // Buffers: the session memory, the work rows the component writes into, an icon's mask row.
  CodecSessionMem* mem;
  uint8_t* workPlanes[3];  // plane 0 is the block
  int32_t workPitches[3];
  uint8_t* maskRow;  // one row of an icon's AND mask (format 2048 only)
  int32_t maskPitch;
  int32_t workCapacity;  // bytes allocated for the work rows
  bool workReady;        // the work rows are sized for the current rows

  // Sizes: the image, and the rows the component delivers (frame, band region or image width).
  int32_t imageWidth;
  int32_t imageHeight;
  int32_t rowWidth;
  int32_t rowHeight;
  bool bandMode;  // the component delivers whole bands (CodecDeliveryBands)

  // Palettes and transparency, handed on to the row bridge.
  uint8_t* globalPalette;      // 256 entries of 4 bytes from the session memory
  uint8_t* localPalette;       // the current frame's, when it has one
  uint32_t fillByte;           // CodecPropFillByte; default 255
  uint32_t transparentIndex;   // from the frame description
  uint32_t alphaValue;         // CodecPropAlphaValue
  uint32_t frameTransparency;  // nonzero when the current frame has a transparent index
  bool paletteApplied;         // the bridge has the current palette
  bool alphaSet;               // CodecPropAlphaValue was written
  uint32_t pngValue;           // the component's CodecPropTransparency answer
  bool transparencyEnabled;    // default on

  // Interlaced images.
  int32_t passCounter;  // passes delivered so far
  bool multiPass;       // the component answers CodecPropPassCount

  // Pixel-format codes and layouts of the conversion (decode: target = caller's format, source =
  // native; encode: target = file format, source = caller's format), and the YUV variant.
  uint32_t targetCode;
  uint32_t sourceCode;
  int32_t sourceLayout[4];  // horizontal factor, vertical factor, plane count, bits of plane 0
  int32_t targetLayout[4];
  uint32_t yuvVariant;  // CodecPropYuvVariant; default CodecYuvVariant1
  bool variantSet;      // yuvVariant was written

  // Region decoding of the JPEG decoder: the requested output region and size, the source
  // rectangle it maps to, and the component's own region.
  bool regionMode;  // on from the first CodecPropOutputRegion write until a CodecPropSourceRegion one
  CodecRect region;
  CodecRect previousRegion;  // decides whether the cached rows still fit
  CodecRect sourceRect;
  CodecRect componentRegion;  // as the component reports it back
  uint32_t reductionShift;    // 0-3: the component decodes at 1/2^shift
  uint32_t outputHeight;      // CodecPropOutputSize in region mode
  uint32_t outputWidth;
  uint32_t sourceHeight;  // image size taken when the output size is set
  uint32_t sourceWidth;
  int32_t interpolation;  // CodecInterpolation*; default bilinear

  // Source rows cached between region decodes.
  bool cacheValid;
  int32_t cacheGeometry[7];  // region left, right, first and end source row, row format, width, rows
  int32_t cachePitches[3];
  uint8_t* cachePlanes[3];

  // The stream's format and the tables only property writes set.
  uint32_t sniffedFormat;  // CodecImageFormat; CodecFormatWbmpMisnamed after a failed name test
  uint8_t* lumaTable;      // CodecPropLumaTable, 1024 bytes
  uint8_t* chromaTable;    // CodecPropChromaTable, 1024 bytes
  uint32_t ditherOption;   // CodecPropDither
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
