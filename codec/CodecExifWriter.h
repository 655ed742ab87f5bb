#pragma once
// Exif writer: turns a CodecExifRecord, an optional thumbnail JPEG and optional FlashPix data into
// one CodecMetadataBlock: an APP1 "Exif" segment holding a little-endian TIFF structure (IFD0, Exif,
// interoperability and GPS directories, IFD1 with the thumbnail), followed by the FlashPix data cut
// into APP2 "FPXR" segments of at most 65518 bytes each.

#include <cstdint>

#include "codec/CodecExifRecord.h"

// A built block: heap bytes (CodecMemFree with no allocator), marker first.
using CodecMetadataBlock = uint8_t;

// 0 with the block in *outBlock and its size in *outSize; 2 for null out pointers, a thumbnail size
// below 0 or an APP1 segment that would not fit its 16-bit length field (the record is then left
// alone); 4 when memory runs out. The record's thumbnail width and height take the embedded
// thumbnail's frame size when it can be read.
CodecStatus CodecExifBuild(CodecExifRecord* record, const uint8_t* thumbnail, int32_t thumbnailSize,
                           const uint8_t* flashPix, int32_t flashPixSize, CodecMetadataBlock** outBlock,
                           int32_t* outSize);
CodecStatus CodecExifBuild(CodecExifRecord* record, const uint8_t* thumbnail, int32_t thumbnailSize,
                           CodecMetadataBlock** outBlock, int32_t* outSize);
CodecStatus CodecExifBuild(CodecExifRecord* record, CodecMetadataBlock** outBlock, int32_t* outSize);

// Bytes of FlashPix data one APP2 "FPXR" segment carries.
constexpr int32_t kCodecFlashPixChunk = 65518;
