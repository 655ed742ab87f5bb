#pragma once
// Exif reader: finds the APP1 "Exif" segment of a JPEG stream and walks the TIFF structure inside
// it (IFD0, Exif, interoperability and GPS directories, IFD1) into a CodecExifRecord. Only tags
// with a slot are kept. Both byte orders are read. Every offset and count is checked against the
// block before use; a range outside the block ends the walk, keeping what was read.

#include <cstdint>

#include "codec/CodecExifRecord.h"
#include "codec/CodecStream.h"

// 0 with a new record in *outRecord (free it with CodecExifRecordDestroy); on any other outcome
// *outRecord is null. 2 for null arguments, 4 out of memory, 0x1005 failed seek, 0x1006 short read
// while looking for the segment, -1 when the stream is not a JPEG, has no Exif APP1 before its
// first DQT, or the segment is empty, malformed or cannot be read whole. APP1 segments of other
// kinds (XMP) before the Exif segment are passed over. `mode` must be 1 for the payload to be
// parsed; any other mode gives an empty record.
int32_t CodecExifReadFromJpeg(CodecStream* stream, CodecExifRecord** outRecord, int32_t mode);

// Resets the record (kind 1, no defaults) and fills it from a TIFF block whose offsets count from
// its first byte. 0 when the walk ends (normally or at the first bad range), -1 when memory runs
// out for a text, shorts or blob slot.
int32_t CodecExifParse(const uint8_t* block, int32_t size, CodecExifRecord* record);
