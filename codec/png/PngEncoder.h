#pragma once
// PNG writing through libpng over a CodecStream: IHDR from the bitmap header, three text entries
// (Title, Author, Description), pHYs in metres, an optional palette, rows in blue-green-red order.

#include <cstdint>

#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"
#include "codec/bmp/BitmapInfoHeader.h"

struct PngEncoder;

// Statuses: 0 success, 1 libpng reported an error, 2 bad argument, 4 out of memory.
CodecStatus PngEncoderOpen(CodecStream* stream, const BitmapInfoHeader* header, PngEncoder** out);
// Colour table of 4-byte entries (blue, green, red, reserved); before the first row.
CodecStatus PngEncoderSetProperty(PngEncoder* encoder, const uint8_t* entries);
// One row per call; the first call writes the signature and the header chunks.
CodecStatus PngEncoderWriteRows(PngEncoder* encoder, int32_t reserved, int32_t count, const uint8_t* row,
                                int32_t* written);
// Writes IEND and frees the encoder; 1 when the file could not be completed.
CodecStatus PngEncoderClose(PngEncoder* encoder);
