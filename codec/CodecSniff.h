#pragma once
// Format sniffing and image information: classifies a stream by its first bytes into a
// CodecImageFormat code and reads width, height, bits per pixel and a small flags value straight
// from the file header of each built-in format, without creating any component.
//
// Every out pointer may be null; nothing is written through a null one. Statuses: 2 for a null
// stream, 3 for bytes not in the expected format, 4 when memory runs out, 0x1005 when a seek fails
// and 0x1006 when a header read comes back short or a field is malformed.

#include <cstdint>

#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"

// Reads from the current position (and moves it): the out code is 0 unless a format is found.
// 3 for a stream of fewer than 4 bytes or an unknown signature.
CodecStatus CodecSniffFormat(CodecStream* stream, CodecImageFormat* outFormat);
// 0 when "<svg" lies inside one of the stream's 256-byte chunks (or the stream is empty), 1 when
// not, 4 when memory runs out. The position is restored.
CodecStatus CodecSniffSvg(CodecStream* stream);

// Sniffs from the start, then, when size, flags or bits are asked, runs the format's reader.
// outSize is a (width, height) pair. For format 256 nothing is read (status 0). The stream
// position is restored whatever happens.
CodecStatus CodecProbeImage(CodecStream* stream, CodecImageFormat* outFormat, int32_t* outSize,
                            uint32_t* outFlags, int32_t* outBitsPerPixel);
CodecStatus CodecProbeFormat(CodecStream* stream, CodecImageFormat* outFormat);

// Readers of the built-in formats. The BMP, PNG and TIFF readers seek themselves and leave the
// stream where they stopped; the GIF reader restores the position; JPEG, WBMP and icon readers
// read from the current position.
CodecStatus CodecReadBmpInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                             int32_t* outBitsPerPixel);
CodecStatus CodecReadGifInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                             int32_t* outBitsPerPixel);
CodecStatus CodecReadPngInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                             int32_t* outBitsPerPixel);
CodecStatus CodecReadTiffInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                              int32_t* outBitsPerPixel);
CodecStatus CodecReadIconInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                              int32_t* outBitsPerPixel);
CodecStatus CodecReadWbmpInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                              int32_t* outBitsPerPixel);
// Flags: 4 baseline (SOF0), 5 progressive (SOF2, SOF6, SOF10), 1 any other frame kind.
CodecStatus CodecReadJpegInfo(CodecStream* stream, int32_t* outWidth, int32_t* outHeight,
                              int32_t* outBitsPerPixel, uint32_t* outFlags);
// A WBMP multi-byte integer: at most 3 bytes of 7 bits each into a 16-bit value.
uint16_t CodecReadWbmpInt(CodecStream* stream);
