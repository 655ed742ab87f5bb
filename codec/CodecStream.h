#pragma once
// The one stream type through which every decoder, encoder, sniffer and metadata routine reads and
// writes bytes: an operating-system file, a memory stream (over a caller buffer, or over chunks it
// owns and grows) or a file written behind the caller by a writer thread (open mode 7).
// Positions and sizes are signed 32-bit byte counts; larger files are not supported.

#include <cstdint>

#include "codec/CodecTypes.h"

struct CodecStream;

enum CodecStreamKind : int32_t {
  CodecStreamKindFile = 1,
  CodecStreamKindMemory = 2,
  CodecStreamKindWriteBehind = 3,
};

// Open modes of CodecStreamOpenFile.
enum CodecStreamMode : uint16_t {
  CodecStreamModeRead = 1,          // read; the file must exist
  CodecStreamModeCreate = 2,        // write; truncate or create
  CodecStreamModeAppend = 3,        // write; open or create, start at the end
  CodecStreamModeReadWrite = 4,     // read and write; the file must exist
  CodecStreamModeReadWriteNew = 5,  // read and write; truncate or create
  CodecStreamModeUpdate = 6,        // read and write; open or create, start at the end
  CodecStreamModeWriteBehind = 7,   // write; truncate or create; written by a writer thread
};

// Seek origins: 0 start, 1 END, 2 current.
enum CodecSeekOrigin : int16_t {
  CodecSeekStart = 0,
  CodecSeekEnd = 1,
  CodecSeekCurrent = 2,
};

// Null when the file cannot be opened (directories included) or memory runs out.
// Any other mode opens an existing file for reading.
CodecStream* CodecStreamOpenFile(const wchar_t* path, uint16_t mode);
// A file stream, reading and writing, over a file the caller opened (a temporary made new under a
// name nobody can guess); the stream owns the handle from here on and closes it, on failure too.
CodecStream* CodecStreamOpenHandle(int32_t fileHandle);
// With a buffer: reads and writes inside it, never growing or freeing it (data size = length).
// Without: an own stream whose first chunk holds `length` bytes when 0 < length < 16384, else
// 16384; data size 0.
CodecStream* CodecStreamOpenMemory(void* buffer, int32_t length);

// 1 on success, 0 otherwise (a write-behind stream also gives 0 when buffered data was lost).
int32_t CodecStreamClose(CodecStream* stream);
// Bytes read; 0 on failure or at the end.
int32_t CodecStreamRead(CodecStream* stream, void* buffer, int32_t count);
// Bytes written; 0 on failure (a write-behind stream gives -1 when its buffers cannot be written
// out before a large write).
int32_t CodecStreamWrite(CodecStream* stream, const void* buffer, int32_t count);
// 1 on success, 0 on failure; memory streams always give 1.
int32_t CodecStreamFlush(CodecStream* stream);
// 0 on success. Files: -1 on failure, any origin but 1 and 2 counts from the start.
// Memory: the target is clamped to 0 .. data size; 1 for an origin other than 0, 1, 2.
int32_t CodecStreamSeek(CodecStream* stream, int16_t origin, int32_t offset);
// The position; -1 when a file position cannot be read (or does not fit 31 bits).
int32_t CodecStreamTell(CodecStream* stream);
// The size in bytes (memory: the data size); -1 on failure, for files that do not fit 31 bits,
// and for a write-behind stream whose buffers cannot be written out.
int32_t CodecStreamGetSize(CodecStream* stream);

CodecStreamKind CodecStreamGetKind(const CodecStream* stream);
// Own memory streams: the total bytes of all chunks (0 for other streams).
int32_t CodecStreamGetCapacity(const CodecStream* stream);

// Header helpers. Two or four bytes copied as they stand (little-endian values); the result is
// the number of bytes read.
int32_t CodecStreamReadU16(CodecStream* stream, void* buffer);
int32_t CodecStreamReadU32(CodecStream* stream, void* buffer);
// The next two bytes as a big-endian value. A short read gives 0x1006 and leaves *value alone,
// so that a stored 0x1006 can never be mistaken for a failure. 2 for null arguments.
CodecStatus CodecStreamReadBE16(CodecStream* stream, uint16_t* value);
