#pragma once
// Windows and OS/2 bitmap reader: uncompressed, bit-field, RLE8 and RLE4 files of 1 to 32 bits
// per pixel, delivered in the file's own pixel layout, optionally reduced by picking rows and
// columns. Rows come bottom row first unless the flip is toggled.

#include <cstdint>

#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"
#include "codec/bmp/BitmapInfoHeader.h"

struct BmpDecoder;

// Reads the info header (from offset 14) for sniffing: width, height made positive, bit count.
CodecStatus BmpReadHeaderInfo(CodecStream* stream, int32_t* width, int32_t* height, int32_t* bitCount);

CodecStatus BmpDecoderOpen(CodecStream* stream, BmpDecoder** out);
CodecStatus BmpDecoderClose(BmpDecoder* decoder);
// Fits the image into the requested box without enlarging; writes the settled size back.
CodecStatus BmpDecoderSetProperty(BmpDecoder* decoder, int32_t* width, int32_t* height);
CodecStatus BmpDecoderToggleFlip(BmpDecoder* decoder, int32_t flag);
CodecStatus BmpDecoderGetInfo(BmpDecoder* decoder, BitmapInfoHeader* out);
// Size in bytes (entries x 4); the entries (blue, green, red, 0) when a buffer is given.
CodecStatus BmpDecoderGetPalette(BmpDecoder* decoder, void* buffer, int32_t* size);
CodecStatus BmpDecoderIsCoreHeader(BmpDecoder* decoder, int32_t* value);
// 1 when the file stores its rows top row first (negative height).
CodecStatus BmpDecoderIsTopDown(BmpDecoder* decoder, int32_t* value);
// Red, green and blue masks; 5 unless the file uses bit fields.
CodecStatus BmpDecoderGetMasks(BmpDecoder* decoder, uint32_t masks[3]);
// The alpha mask of a bit-field file whose header carries one (56 bytes and longer); 5 otherwise.
CodecStatus BmpDecoderGetAlphaMask(BmpDecoder* decoder, uint32_t* mask);
// Delivers up to `count` rows of ((bits x output width + 31) / 32) x 4 bytes each, one after the
// other from `rows`, zero-filled first.
CodecStatus BmpDecoderReadRows(BmpDecoder* decoder, uint8_t* rows, int32_t count, int32_t* firstIndex,
                               int32_t* delivered);
