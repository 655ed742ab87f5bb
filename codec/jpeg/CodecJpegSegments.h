#pragma once
// Operations on the header of a JPEG file: collecting its application segments, copying out the
// Exif thumbnail, joining the FlashPix data of its APP2 "FPXR" segments, and writing a built
// metadata block into an existing JPEG file in place of its metadata. Every length, offset and
// count read from the file is checked before use.

#include <cstdint>

#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"

// All APP0, APP1, APP2, APP12 to APP14 and COM segments before the first SOS (or EOI), whole and in
// file order, in one heap buffer (CodecMemFree with no allocator). 0 with a null buffer and size 0
// when there are none; 3 for a stream that is not a JPEG; 4 out of memory; 0x1005 failed seek;
// 0x1006 short read or a malformed segment length.
CodecStatus CodecJpegCollectAppSegments(CodecStream* stream, uint8_t** outBuffer, int32_t* outSize);

// A copy of the JPEG thumbnail of the Exif segment (the first APP1 that carries "Exif"). 3 when
// there is no Exif thumbnail, 12 when its range holds no bytes, 4 out of memory.
CodecStatus CodecJpegExtractThumbnail(CodecStream* stream, uint8_t** outCopy, int32_t* outLength);
void CodecJpegFreeThumbnail(uint8_t* copy);

// The FlashPix data of all APP2 "FPXR" segments, joined in file order (CodecMemFree with no
// allocator). 3 when there is none.
CodecStatus CodecJpegCollectFlashPix(CodecStream* stream, uint8_t** outData, int32_t* outSize);

// The region that a metadata block replaces: the run of application and comment segments after
// SOI, starting at the last Exif APP1 when there is one. -1 when the stream is not a JPEG.
CodecStatus CodecJpegFindExifRegion(CodecStream* stream, int32_t* outFound, int32_t* outCount,
                                    int32_t* outStart);

// Writes the block into the JPEG file held by a read-write stream, in place of its metadata region,
// moving the image data as needed. Every read and check is done before the first write. 2 for bad
// arguments, -1 not a JPEG, 4 no scratch memory, 0x1005, 0x1006, 0x1007 for seek, read and write
// failures. A write failure part-way leaves the file partly rewritten: use
// CodecJpegWriteMetadataFile where the file must stay intact.
CodecStatus CodecJpegWriteMetadata(CodecStream* stream, const uint8_t* block, int32_t size);

// The same on a file by path, made safe against a failure part-way: the result is written to a
// temporary file in the same folder, which then replaces the original. On any failure the original
// is untouched and no temporary file is left behind. 1 when the file cannot be opened.
CodecStatus CodecJpegWriteMetadataFile(const wchar_t* path, const uint8_t* block, int32_t size);

// True when the stream's header has an APP0 segment before its first DQT; the position is restored.
bool CodecJpegHasApp0(CodecStream* stream);
// Cuts the first APP0 segment out of the block; the new size.
int32_t CodecJpegDropApp0(uint8_t* block, int32_t size);
// Sets the length field of the block's first APP1 segment to total - 2; 1 when set, else 0.
int32_t CodecJpegSetApp1Length(uint8_t* block, int32_t size, int32_t total);
// Writes width and height into PixelXDimension and PixelYDimension of the block's Exif directory.
void CodecExifPatchPixelSize(uint8_t* block, int32_t size, int32_t width, int32_t height);
// Copies count bytes from `from` to `to` (to > from), back to front, through the scratch buffer.
CodecStatus CodecStreamMoveRange(CodecStream* stream, int32_t from, int32_t count, int32_t to,
                                 uint8_t* scratch, int32_t scratchSize);
// Width and height from the JPEG frame header; 0x1006 for any short read or failed skip.
CodecStatus CodecJpegReadFrameSize(CodecStream* stream, int32_t* outWidth, int32_t* outHeight);
