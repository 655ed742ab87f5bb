#pragma once
// Files as the system's file streams need them: wide paths (reaching the OS as UTF-8), plain
// unbuffered reads and writes, 64-bit positions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

using FileHandle = int;
constexpr FileHandle kInvalidFile = -1;

enum class FileAccess { Read, Write, ReadWrite };
enum class FileCreation {
  OpenExisting,  // fails when the file does not exist
  CreateAlways,  // creates, or truncates an existing file
  OpenAlways,    // opens, or creates when missing
  CreateNew,     // creates a new file; fails when the name exists, a link included (never followed)
};
enum class FileOrigin { Begin, Current, End };

// Replaces the file's content with `data` through a temporary file in the same folder that is flushed
// and then renamed over it: a reader, or a crash at any moment, sees the old content or the new one,
// never a part. The file's permissions stay those of an existing file. False when it could not be done
// (the old file is then untouched).
// The temporary file is ".NAME.tmp-PID-XXXXXX" beside it, made new (never through a link): a
// process killed during the write leaves it, and RemoveAtomicWriteLeftovers clears it later.
bool WriteFileAtomically(std::wstring_view path, std::string_view data);
// Removes from a folder the temporary files of WriteFileAtomically whose process is gone.
void RemoveAtomicWriteLeftovers(std::wstring_view folder);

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

// Creates a new file `folder` + `prefix` + random letters + `suffix` for reading and writing,
// never opening anything that already has the name (a file or a link planted there): another user
// cannot guess the name nor send the write elsewhere. *outPath receives the name; kInvalidFile
// when no file could be made (LastFileError tells).
FileHandle CreateUniqueFile(std::wstring_view folder, std::wstring_view prefix, std::wstring_view suffix,
                            std::wstring* outPath);
// Sixteen random letters and digits for a name nobody can guess.
std::wstring RandomNameToken();
// Gives an open file the permission bits of the file at `like` when that is a regular file; true
// when there was nothing to copy or it was done.
bool FileCopyModeOf(FileHandle file, std::wstring_view like);

// Opens (or makes, for its owner alone) the lock file at `path`, never through a link, and waits
// until this process holds it alone; closing the handle (or the process's end, a kill included)
// releases it. kInvalidFile when it cannot be opened or locked.
FileHandle LockFileExclusive(std::wstring_view path);

// True when the path names an existing regular file (links followed).
bool IsRegularFile(std::wstring_view path);

// Forces a folder's entries (a file renamed into it) to the device; true on success.
bool FolderFlush(std::wstring_view folder);
// True when both paths name one existing file: the same path, a hard link or a symbolic link.
bool SameFile(std::wstring_view a, std::wstring_view b);
// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::wstring> FolderEntries(std::wstring_view folder);
// Removes a file (not a folder); true when it is gone.
bool RemoveFile(std::wstring_view path);
// Renames a file over another in the same file system, atomically; true on success.
bool RenameFile(std::wstring_view from, std::wstring_view to);
// Gives a file a second name in the same file system without ever replacing a file: false
// when the name exists (*exists set) or on another failure (LastFileError tells).
bool LinkFileNoReplace(std::wstring_view from, std::wstring_view to, bool* exists);
// The last failure of a file call on this thread (an errno value: ENOSPC, EFBIG, EACCES...).
int LastFileError();
// True when a file at `path` (existing or to be made) has no room to grow by `bytes`: its disk is
// (nearly) full, or the process's file-size limit is at hand. For callers whose failed write lost
// the system's reason.
bool NoRoomToGrow(std::wstring_view path, uint64_t bytes);
// A message for LastFileError's value.
std::string FileErrorText(int error);

// Whether a process of an id runs (one of another user counts); this process's id is
// CurrentProcessId of platform/Thread.h.
bool ProcessExists(int64_t pid);

}  // namespace plat
