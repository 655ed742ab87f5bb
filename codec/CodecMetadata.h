#pragma once
// The metadata object through which the rest of the system reads and writes JPEG metadata: loaded
// from a JPEG stream, read and changed tag by tag (Exif tag numbers, GPS tags 0 to 28, and the
// pseudo tags CodecMeta* of CodecExifRecord.h), built into a block and written into a JPEG file.
//
// Calling order: create; load (optional); get and set in any order; build; write; free built;
// destroy. Used by one thread at a time.

#include <cstdint>

#include "codec/CodecExifRecord.h"
#include "codec/CodecExifWriter.h"
#include "codec/CodecMemory.h"
#include "codec/CodecStream.h"

struct CodecMetadata;

// 2 for a null out pointer, 4 when the object cannot be allocated from the allocator.
CodecStatus CodecMetadataCreate(CodecAllocator allocator, CodecMetadata** outObject);
// Empties and frees the object; null is ignored.
CodecStatus CodecMetadataDestroy(CodecMetadata* object);
// Replaces everything the object held by the stream's Exif record, thumbnail and FlashPix data.
// 0 whatever the stream holds (not a JPEG, no Exif: an empty object); 2 for null arguments.
CodecStatus CodecMetadataLoad(CodecMetadata* object, CodecStream* stream);
// Frees the Exif record, thumbnail, FlashPix data and APP10 record; not the built block.
CodecStatus CodecMetadataClear(CodecMetadata* object);

// With dst null, *size receives the value's size. Without an Exif record, Exif tags give 5;
// an absent tag gives CodecTagNotPresent; a wrong size gives 2.
CodecStatus CodecMetadataGetTag(CodecMetadata* object, uint32_t tag, void* dst, int32_t* size);
// Makes an Exif record (with its defaults) when the object has none.
CodecStatus CodecMetadataSetTag(CodecMetadata* object, uint32_t tag, const void* src, int32_t size);

// The block of the object's Exif record, thumbnail and FlashPix data; null and size 0 (status 0)
// without an Exif record. The object keeps the block until CodecMetadataFreeBuilt.
CodecStatus CodecMetadataBuild(CodecMetadata* object, CodecMetadataBlock** outBlock, int32_t* outSize);
CodecStatus CodecMetadataFreeBuilt(CodecMetadata* object);

// Writes a built block into the JPEG file of a read-write stream, in place of its metadata.
CodecStatus CodecMetadataWrite(CodecStream* stream, const CodecMetadataBlock* block, int32_t size);
// The same on a file by path; on failure the file is left as it was (see CodecJpegWriteMetadataFile).
CodecStatus CodecMetadataWriteFile(const wchar_t* path, const CodecMetadataBlock* block, int32_t size);
