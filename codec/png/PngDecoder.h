#pragma once
// The system's PNG reader: five plain procedures over an opaque decoder. The file is read strictly
// forward from a CodecStream; the header chunks are read at open and the image is then delivered
// one output row per PngDecoderReadRows call, in one of six layouts (property 0x20000):
// 0 native rows, 1 R,G,B, 2 B,G,R, 3 B,G,R,A, 4 5-6-5 with blue high, 5 5-6-5 with red high.
// Interlaced images are delivered pass by pass: passes (property 4096) x output height calls.

#include <cstdint>

#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"

struct PngDecoder;

struct PngDecoderOpenRecord {
  CodecStream* stream;
  void* (*alloc)(int32_t size);
  void (*release)(void* block);
};

struct PngBackground {
  uint8_t index;
  uint8_t spare[3];
  uint16_t red;
  uint16_t green;
  uint16_t blue;
  uint16_t grey;
};
static_assert(sizeof(PngBackground) == 12);

struct PngTransparentColor {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
  uint16_t grey;
};
static_assert(sizeof(PngTransparentColor) == 8);

constexpr int32_t kPngDecoderFailure = 0x8000;

// Status bytes (property 512, and the result of a failed PngDecoderReadRows).
enum PngStatus : uint8_t {
  PngStatusNone = 0,
  PngStatusSignature = 1,
  PngStatusIhdr = 2,
  PngStatusDataBeforeIhdr = 4,
  PngStatusNoPalette = 5,
  PngStatusPlteBeforeIhdr = 6,
  PngStatusPlteAfterData = 7,
  PngStatusSecondPlte = 8,
  PngStatusBkgdBeforeIhdr = 9,
  PngStatusPlteLength = 11,
  PngStatusGamaBeforeIhdr = 13,
  PngStatusTrnsBeforeIhdr = 20,
  PngStatusPhysBeforeIhdr = 22,
  PngStatusSbitBeforeIhdr = 23,
  PngStatusBadHeader = 128,
  PngStatusEarlyEnd = 129,
  PngStatusChunkOrder = 130,
  PngStatusLeftOver = 131,
  PngStatusInflate = 132,
  PngStatusTooLarge = 133,  // width x height past the codec pixel limit
};

// Property ids.
enum : uint32_t {
  PngPropBackground = 1,
  PngPropTransparency = 2,
  PngPropGamma = 4,
  PngPropWidth = 8,
  PngPropHeight = 16,
  PngPropOutputWidth = 32,
  PngPropOutputHeight = 64,
  PngPropBitCount = 128,
  PngPropBitDepth = 256,
  PngPropStatus = 512,
  PngPropXPelsPerMeter = 1024,
  PngPropYPelsPerMeter = 2048,
  PngPropPasses = 4096,
  PngPropColorsUsed = 8192,
  PngPropColorTable = 0x4000,
  PngPropBitmapHeader = 0x8000,
  PngPropTransparentColor = 0x10000,
  PngPropOutputMode = 0x20000,
  PngPropKeepAlpha = 0x40000,
  PngPropHasBackground = 0x80000,
};

// Values of PngPropOutputMode: the layout of the rows the decoder hands out.
enum : uint32_t {
  PngOutputNative = 0,
  PngOutputRgb24 = 1,   // bytes R, G, B
  PngOutputBgr24 = 2,   // bytes B, G, R
  PngOutputBgra32 = 3,  // bytes B, G, R, A
  PngOutputBgr565 = 4,  // 5-6-5, blue in bits 11-15
  PngOutputRgb565 = 5,  // 5-6-5, red in bits 11-15
};

// 0, or 0x8000. On failure the partly built decoder is still stored through out (null only when
// the decoder itself could not be allocated); release it with PngDecoderClose.
int32_t PngDecoderOpen(PngDecoder** out, const PngDecoderOpenRecord* record);
// Releases everything and stores null through the pointer; always 0. The stream stays open.
int32_t PngDecoderClose(PngDecoder** decoder);
int32_t PngDecoderGetProperty(PngDecoder* decoder, uint32_t id, void* out, void* unused);
int32_t PngDecoderSetProperty(PngDecoder* decoder, uint32_t id, void* in, void* unused);
// Produces the next output row into *row; *index is the output row being filled (the caller's
// running index, 0 .. output height - 1, restarting for each pass). 0, or the status byte
// (0x8000 when none is recorded).
int32_t PngDecoderReadRows(PngDecoder* decoder, uint8_t** row, void* unused, const int32_t* index);

// The codec status of a failed PngDecoderOpen or PngDecoderReadRows (result), by the decoder's
// status byte: 4 for a picture past the pixel limit, 0x1006 for data cut short, damaged or out of
// order; the result itself when no status byte was set (or there is no decoder), 0 for 0.
CodecStatus PngDecoderFailureStatus(const PngDecoder* d, int32_t result);
