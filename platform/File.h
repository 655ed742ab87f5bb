#pragma once
// Files as the system's file streams need them: wide paths (reaching the OS as UTF-8), plain
// unbuffered reads and writes, 64-bit positions.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat {

using FileHandle = int;
constexpr FileHandle kInvalidFile = -1;

enum class FileAccess { Read, Write, ReadWrite };
enum class FileCreation {
  OpenExisting,  // fails when the file does not exist
  CreateAlways,  // creates, or truncates an existing file
  OpenAlways,    // opens, or creates when missing
};
enum class FileOrigin { Begin, Current, End };

// Opens a file; directories are refused. kInvalidFile on failure.
FileHandle FileOpen(std::wstring_view path, FileAccess access, FileCreation creation);
// Bytes read or written (a short count at the end or after an error), -1 on failure.
int64_t FileRead(FileHandle file, void* buffer, size_t count);
int64_t FileWrite(FileHandle file, const void* buffer, size_t count);
// The new position, or -1 (the position is then unchanged).
int64_t FileSeek(FileHandle file, int64_t offset, FileOrigin origin);
int64_t FileTell(FileHandle file);
int64_t FileSize(FileHandle file);
// Forces written data to the device; true on success (also for files that cannot be synced).
bool FileFlush(FileHandle file);
bool FileClose(FileHandle file);

// True when the path names an existing regular file (links followed).
bool IsRegularFile(std::wstring_view path);

}  // namespace plat
