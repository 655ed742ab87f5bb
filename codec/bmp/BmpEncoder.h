#pragma once
// Bitmap writer: 1 to 32 bits per pixel, uncompressed, bit fields or RLE8/RLE4, with a 40-byte
// Windows header or a 12-byte OS/2 core header. Rows arrive bottom row first (file order) unless
// top-row-first input is selected.

#include <cstdint>

#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"
#include "codec/bmp/BitmapInfoHeader.h"

struct BmpEncoder;

CodecStatus BmpEncoderOpen(CodecStream* stream, const BitmapInfoHeader* header, BmpEncoder** out);
// Non-zero: 12-byte core header.
CodecStatus BmpEncoderSetFlag(BmpEncoder* encoder, int32_t flag);
CodecStatus BmpEncoderCheckPixelFormat(int32_t* format);
CodecStatus BmpEncoderCheckPixelFormat(BmpEncoder* encoder, int32_t* format);
// 1 RLE8, 2 RLE4.
CodecStatus BmpEncoderSetMode(BmpEncoder* encoder, int32_t mode);
CodecStatus BmpEncoderWriteMasks(BmpEncoder* encoder, const uint32_t masks[3]);
CodecStatus BmpEncoderSetPalette(BmpEncoder* encoder, const uint8_t* entries);
CodecStatus BmpEncoderSetTopDownInput(BmpEncoder* encoder);
// The same switch under the name the framework's component uses.
CodecStatus BmpEncoderFinish(BmpEncoder* encoder);
CodecStatus BmpEncoderWriteRows(BmpEncoder* encoder, int32_t reserved, int32_t count, const uint8_t* rows,
                                int32_t* taken);
// Writes what is pending and the final headers, then frees the encoder.
CodecStatus BmpEncoderClose(BmpEncoder* encoder);
