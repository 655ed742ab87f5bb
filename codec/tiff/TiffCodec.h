#pragma once
// TIFF reading and writing through libtiff over the framework's streams. The decoder lets libtiff
// turn every kind of TIFF into 32-bit pixels (bytes red, green, blue, alpha; straight alpha stays
// straight, associated alpha stays premultiplied); the encoder writes PackBits-compressed strips.

#include <cstddef>
#include <cstdint>

#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"
#include "codec/bmp/BitmapInfoHeader.h"

struct TiffEncoder;
struct TiffDecoder;

struct TiffImageInfo {
  int32_t height;
  int32_t width;
  int32_t outputHeight;
  int32_t outputWidth;
  int32_t bitsPerPixel;    // 32
  int32_t bitsPerChannel;  // 8
  float xResolution;       // as the file gives them, in its resolution unit
  float yResolution;
};

// Formats like snprintf into a caller buffer that must hold the result; the length written.
int32_t TiffFormatMessage(char* buffer, const char* format, ...);

CodecStatus TiffEncoderOpen(CodecStream* stream, const BitmapInfoHeader* header, TiffEncoder** out);
// Colour table of 4-byte entries (blue, green, red, reserved).
CodecStatus TiffEncoderSetProperty(TiffEncoder* encoder, const uint8_t* entries);
CodecStatus TiffEncoderWriteRows(TiffEncoder* encoder, int32_t reserved, int32_t count, const uint8_t* row,
                                 int32_t* written);
// Writes the directory; a failure to do so is reported (0x1007).
CodecStatus TiffEncoderClose(TiffEncoder* encoder);

// 0 with a decoder, 2 for null arguments, 3 for a file libtiff cannot describe, 4 out of memory.
CodecStatus TiffDecoderOpen(CodecStream* stream, TiffDecoder** out);
CodecStatus TiffDecoderGetImageInfo(TiffDecoder* decoder, TiffImageInfo* out);
// Bitmap header of the output size; pixels per metre converted from the file's resolution unit.
CodecStatus TiffDecoderGetProperty(TiffDecoder* decoder, BitmapInfoHeader* out);
CodecStatus TiffDecoderGetPalette(TiffDecoder* decoder, uint8_t* buffer, int32_t* count);
// The names the framework's components use for the two calls above.
CodecStatus TiffDecoderGetInfo(TiffDecoder* decoder, TiffImageInfo* out);
CodecStatus TiffDecoderGetColorMap(TiffDecoder* decoder, uint8_t* buffer, int32_t* count);
CodecStatus TiffDecoderSetProperty(TiffDecoder* decoder, int32_t* width, int32_t* height);
// The next output row as width x 4 bytes.
CodecStatus TiffDecoderReadRows(TiffDecoder* decoder, uint8_t* row, int32_t reserved, int32_t* index,
                                int32_t* delivered);
CodecStatus TiffDecoderClose(TiffDecoder* decoder);
