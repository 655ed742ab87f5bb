#pragma once
// The JPEG codec core: a decoder that turns a baseline, extended-sequential or progressive JPEG
// stream into planar samples at the stream's own chroma sampling (scaled by 1/1, 1/2, 1/4 or
// 1/8), and a baseline encoder. Plain functions on opaque instances; an instance owns every block
// it allocates, never the stream or the caller's buffers. No colour conversion happens here: the
// codec framework's JPEG components convert planes to and from pixel formats.

#include <cstdint>

struct CodecStream;

using JpegStatus = int32_t;

constexpr JpegStatus JpegOk = 0;
constexpr JpegStatus JpegBadArgument = 0x8001;
constexpr JpegStatus JpegNoMemory = 0x8002;
constexpr JpegStatus JpegValueTooLarge = 0x8004;
constexpr JpegStatus JpegUnsupported = 0x8008;
constexpr JpegStatus JpegBadData = 0x8010;
constexpr JpegStatus JpegWriteFailed = 0x8020;
constexpr JpegStatus JpegNoIndex = 0x8040;
constexpr JpegStatus JpegCancelled = 0x8FFF;

// Allocation hooks: blocks of the instance come from here when given (at most 18 live blocks;
// further blocks come from the heap).
using JpegAllocHook = void* (*)(void* user, int32_t size);
using JpegFreeHook = void (*)(void* user, void* block);

// Stream hook: replaces every stream call. Operations: 0 read, 1 write, 2 flush, 3 seek, 4 tell.
enum JpegStreamOp : int32_t {
  JpegStreamRead = 0,
  JpegStreamWrite = 1,
  JpegStreamFlush = 2,
  JpegStreamSeek = 3,
  JpegStreamTell = 4
};
struct JpegStreamIoArgs {  // read and write
  void* buffer;
  int32_t count;
};
struct JpegStreamSeekArgs {  // seek: origin 0 start, 1 end
  int32_t origin;
  int32_t offset;
};
using JpegStreamHook = int32_t (*)(int32_t op, CodecStream* stream, void* args);

// Called with a percentage; a nonzero answer stops the operation with JpegCancelled.
using JpegProgressCallback = int32_t (*)(void* user, int32_t percent);

// Output layouts of the decoder (property 0x100A).
enum JpegOutputLayout : int32_t {
  JpegLayout420 = 0,
  JpegLayout422 = 1,
  JpegLayout440 = 2,
  JpegLayout444 = 3,
  JpegLayoutGrey = 4,
  JpegLayoutOther = 5,
};

// What decoding delivers for each MCU.
enum JpegOutputKind : int32_t {
  JpegOutputSkip = 0,          // nothing; only DC values are decoded (keeps the predictors)
  JpegOutputCoefficients = 1,  // quantised coefficient blocks, 64 int16 in natural order
  JpegOutputPixels = 2,        // samples into the planes
  JpegOutputNone = 3,          // nothing at all
};

// Decoder property ids.
enum : uint32_t {
  JpegDecPropImageSize = 0x1001,     // get, 8: width, height
  JpegDecPropPrecision = 0x1002,     // get, 4
  JpegDecPropScale = 0x1003,         // get/set, 4: 1, 2, 4 or 8
  JpegDecPropComponents = 0x1004,    // get, 4
  JpegDecPropProgress = 0x1005,      // set, 16: callback, user data
  JpegDecPropScaledSize = 0x1006,    // get, 8
  JpegDecPropMcuCount = 0x1007,      // get, 8: MCUs per row, MCU rows
  JpegDecPropMcuSize = 0x1008,       // get, 8: MCU width and height in pixels
  JpegDecPropBlocksPerMcu = 0x1009,  // get, 4
  JpegDecPropLayout = 0x100A,        // get, 4
  JpegDecPropSampling = 0x100B,      // get, 8: Hmax / H2, Vmax / V2
  JpegDecPropBuildIndex = 0x100D,    // get, any: fills the creation-time index in one pass
  JpegDecPropMode = 0x100E,          // get, 4: 0 sequential, 1 progressive, 2 multi-scan
  JpegDecPropRgb = 0x100F,           // get, 4
  JpegDecPropIndex = 0x1010,         // get/set, 16: size (int32) and, at offset 8, pointer
  JpegDecPropStream = 0x1011,        // set, 8: a new CodecStream* for every reader
  JpegDecPropIndexBudget = 0x1012,   // set, 4: memory budget of an index built while decoding
};

struct JpegDecoderCreateParams {
  CodecStream* stream;
  int32_t indexInterval;     // > 0: creation-time index with this many MCUs per group
  int32_t readerBufferSize;  // 0: 4096
  void* allocUser;
  JpegAllocHook allocHook;
  JpegFreeHook freeHook;
  JpegStreamHook streamHook;
};

// Positioned decoding: count MCUs from (mcuColumn, mcuRow) along the row (continuing at column 0
// of the next rows). For kind 2 the planes are bound to the components by the output layout;
// MCU (mcuColumn, mcuRow) lands at the planes' origin, and a run that wraps to a later MCU row
// places that row's MCUs from plane column 0. Kind 1 uses the first plane and stride (int16).
struct JpegDecodeRequest {
  int32_t outputKind;
  int32_t mcuCount;
  int32_t mcuColumn;
  int32_t mcuRow;
  void* const* planes;
  const int32_t* strides;
};

struct JpegDecoder;

JpegStatus JpegDecoderCreate(JpegDecoder** out, const JpegDecoderCreateParams* params);
JpegStatus JpegDecoderDestroy(JpegDecoder* decoder);
JpegStatus JpegDecoderGetProperty(JpegDecoder* decoder, uint32_t id, void* out, int32_t size);
JpegStatus JpegDecoderSetProperty(JpegDecoder* decoder, int32_t id, const void* in, int32_t size);
// Decodes the next rows (whole MCU rows) into the planes; *rowCount is cut to the rows that
// remain. MCU row 0 of each call goes to row 0 of that call's planes. A stream whose entropy data
// is corrupt or cut short is still delivered in full (lost blocks are mid-grey), with JpegBadData.
JpegStatus JpegDecoderReadRows(JpegDecoder* decoder, uint8_t* const planes[3], const int32_t strides[3],
                               void* reserved, int32_t* rowCount);
JpegStatus JpegDecoderPrepare(JpegDecoder* decoder, const JpegDecodeRequest* request);

// ---------------------------------------------------------------------------------------------
// Encoder.

// Input layouts (see JpegEncoderCreate). Class 2 types are read in place, class 3 types are RGB
// converted per MCU, type 6 takes quantised coefficient blocks.
enum JpegInputType : int32_t {
  JpegInputGrey = 0,
  JpegInputYuv420 = 1,
  JpegInputYuv422 = 2,
  JpegInputYuv440 = 3,
  JpegInputYuv444 = 4,
  JpegInputRgbPlanes = 5,
  JpegInputCoefficients = 6,
  JpegInputYuyv = 7,   // Y0 Cb Y1 Cr
  JpegInputUyvy = 8,   // Cb Y0 Cr Y1
  JpegInputYvyu = 9,   // Y0 Cr Y1 Cb
  JpegInputVyuy = 10,  // Cr Y0 Cb Y1
  JpegInputRowPairsYCb = 11,
  JpegInputRowPairsYCr = 12,
  JpegInputRowPairsCbY = 13,
  JpegInputRowPairsCrY = 14,
  JpegInputYCbCr = 15,
  JpegInputRgb = 16,
  JpegInputSemiPlanar = 21,
  JpegInputSemiPlanar2 = 22,
  JpegInputRgb565 = 23,
};

enum JpegSampling : int32_t {
  JpegSampling420 = 0,
  JpegSampling422 = 1,
  JpegSampling440 = 2,
  JpegSampling444 = 3,
  JpegSamplingGrey = 4,
};

enum : uint32_t {
  JpegEncPropQuality = 0x2001,        // get 4 / set any: int
  JpegEncPropHeader = 0x2002,         // set: pointer to the bytes, size = length (not copied)
  JpegEncPropProgress = 0x2003,       // set 16
  JpegEncPropPreviewScale = 0x2004,   // set: 0 off, 1, 2, 4, 8
  JpegEncPropPreviewSize = 0x2005,    // get 8
  JpegEncPropPreviewPlanes = 0x2006,  // set 16: pointer to 3 plane pointers, pointer to 3 strides
  JpegEncPropSize = 0x2007,           // set 8
  JpegEncPropRestart = 0x2008,        // set 4
  JpegEncPropSampling = 0x2009,       // set 4
  JpegEncPropBufferSize = 0x200A,     // set 4
  JpegEncPropRotation = 0x200B,       // set 4
  JpegEncPropRounding = 0x200C,       // get/set 4: 0 toward zero, 1 rounded
  JpegEncPropIndexGroup = 0x200D,     // set 4
  JpegEncPropIndex = 0x200E,          // get: size 4, buffer of 16 (size, pointer at offset 8)
  JpegEncPropIndexBudget = 0x200F,    // set 4
  JpegEncPropTrailer = 0x2010,        // set 4
  JpegEncPropFrameSize = 0x2011,      // set 8: writes width and height into the SOF now
  JpegEncPropFinish = 0x2012,         // get 4: finishes, gives the bytes written
};

struct JpegEncoderCreateParams {
  CodecStream* stream;
  int32_t width;
  int32_t height;      // <= 0: open height, counted from the rows given
  int32_t bufferSize;  // 0: 4096
  int32_t inputType;
  int32_t sampling;
  int32_t writeHeadersAtCreation;
  void* allocUser;
  JpegAllocHook allocHook;
  JpegFreeHook freeHook;
  JpegStreamHook streamHook;
};

struct JpegEncoder;

JpegStatus JpegEncoderCreate(JpegEncoder** out, const JpegEncoderCreateParams* params);
// Finishes the stream when headers were written; returns the finishing status.
JpegStatus JpegEncoderDestroy(JpegEncoder* encoder);
JpegStatus JpegEncoderGetProperty(JpegEncoder* encoder, uint32_t id, void* out, int32_t size);
JpegStatus JpegEncoderSetProperty(JpegEncoder* encoder, int32_t id, const void* in, int32_t size);
// Encodes *rowCount rows starting at image row *firstRow of the planes (whole MCU rows except the
// last call).
JpegStatus JpegEncoderEncodeRows(JpegEncoder* encoder, const uint8_t* const planes[3],
                                 const int32_t strides[3], const int32_t* firstRow, const int32_t* rowCount);

// Random-access index block (little-endian, handed out by property and loaded back).
constexpr uint32_t JpegIndexMagic = 0x18100C0D;
