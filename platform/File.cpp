/*
 * Wraps the POSIX file calls behind wide-character paths, converted to UTF-8, and plain
 * descriptors. Failures show in the return value, with errno as the detail that LastFileError
 * hands on. New files appear either under a random name that must not exist yet (CreateUniqueFile)
 * or as a temporary file renamed over its target (WriteFileAtomically). RemoveAtomicWriteLeftovers
 * finds abandoned temporary files by parsing the process id out of their names, so the name format
 * in the writer and in AtomicWriteOwner must change together.
 */
#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Text.h"

namespace plat {

FileHandle FileOpen(std::wstring_view path, FileAccess access, FileCreation creation) {
  if (path.empty()) return kInvalidFile;
  // Keeps the descriptor from leaking into programs this process executes.
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::Read:
      flags |= O_RDONLY;
      break;
    case FileAccess::Write:
      flags |= O_WRONLY;
      break;
    case FileAccess::ReadWrite:
      flags |= O_RDWR;
      break;
  }
  switch (creation) {
    case FileCreation::OpenExisting:
      break;
    case FileCreation::CreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case FileCreation::OpenAlways:
      flags |= O_CREAT;
      break;
    case FileCreation::CreateNew:
      // O_EXCL makes the open fail if the name exists at all, even as a dangling link.
      flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
  }
  const std::string utf8 = WideToUtf8(path);
  int fd;
  do {
    fd = ::open(utf8.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kInvalidFile;
  struct stat st;
  // Opening a folder for reading succeeds on Linux, so folders are turned away here. Asking the
  // descriptor rather than the path tests the very thing that was opened.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kInvalidFile;
  }
  return fd;
}

std::wstring RandomNameToken() {
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned char bytes[16] = {};
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted, so it is called until all 16
  // are there.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof bytes) {
    // No random source: a clock and a counter still make a name that is never opened unless new.
    static std::atomic<uint64_t> counter{0};
    // The counter gives two calls within one clock tick different starting values.
    uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (++counter * 0x9E3779B97F4A7C15ull);
    for (unsigned char& b : bytes) {
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
      // Takes the top byte, because the low bits of such a generator repeat with short periods.
      b = static_cast<unsigned char>(mix >> 56);
    }
  }
  std::wstring token;
  // Byte 46 gives index 10, the letter 'a'; byte 255 gives index 3, the digit '3'.
  for (const unsigned char b : bytes) token += static_cast<wchar_t>(kLetters[b % 36]);
  return token;
}

FileHandle CreateUniqueFile(std::wstring_view folder, std::wstring_view prefix, std::wstring_view suffix,
                            std::wstring* outPath) {
  std::wstring base(folder);
  // An empty folder gets no slash, which would turn a relative name into one under the root.
  if (!base.empty() && base.back() != L'/') base += L'/';
  base += prefix;
  for (int attempt = 0; attempt < 32; ++attempt) {
    const std::wstring path = base + RandomNameToken() + std::wstring(suffix);
    const FileHandle file = FileOpen(path, FileAccess::ReadWrite, FileCreation::CreateNew);
    if (file != kInvalidFile) {
      if (outPath) *outPath = path;
      return file;
    }
    // Only a taken name is worth another try; an error such as a missing folder would come back
    // each time.
    if (errno != EEXIST && errno != ELOOP) return kInvalidFile;
  }
  errno = EEXIST;
  return kInvalidFile;
}

// Waits until the lock is free. The lock belongs to this opening of the file, so a second call in
// the same process waits too; closing the returned handle releases it. The file itself stays.
FileHandle LockFileExclusive(std::wstring_view path) {
  const std::string utf8 = WideToUtf8(path);
  if (utf8.empty()) return kInvalidFile;
  int fd;
  do {
    fd = ::open(utf8.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kInvalidFile;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kInvalidFile;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return kInvalidFile;
  }
  return fd;
}

bool FileCopyModeOf(FileHandle file, std::wstring_view like) {
  if (file < 0) return false;
  struct stat st;
  const std::string utf8 = WideToUtf8(like);
  // With nothing to copy from (no such file, or not a regular one) the mode is left alone and the
  // call succeeds.
  if (utf8.empty() || ::stat(utf8.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  return ::fchmod(file, st.st_mode & 07777) == 0;
}

// Reads until `count` bytes or the end of the file. An error after some bytes returns those: 60 of
// 100 read before a failure gives 60, and -1 is kept for a failure with nothing read.
int64_t FileRead(FileHandle file, void* buffer, size_t count) {
  if (file < 0) return -1;
  size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t n = ::read(file, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// A failure part way returns the bytes already written, so callers must compare the result with
// `count` rather than look only for -1.
int64_t FileWrite(FileHandle file, const void* buffer, size_t count) {
  if (file < 0) return -1;
  size_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(file, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t FileSeek(FileHandle file, int64_t offset, FileOrigin origin) {
  if (file < 0) return -1;
  const int whence = origin == FileOrigin::Begin     ? SEEK_SET
                     : origin == FileOrigin::Current ? SEEK_CUR
                                                     : SEEK_END;
  const off_t pos = ::lseek(file, static_cast<off_t>(offset), whence);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t FileTell(FileHandle file) {
  return FileSeek(file, 0, FileOrigin::Current);
}

int64_t FileSize(FileHandle file) {
  if (file < 0) return -1;
  struct stat st;
  if (::fstat(file, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileFlush(FileHandle file) {
  if (file < 0) return false;
  if (::fsync(file) == 0) return true;
  // Devices and pipes have nothing to sync.
  return errno == EINVAL || errno == EROFS;
}

// Not retried when interrupted: Linux has released the descriptor by then, and the number may
// already belong to another file. The handle is finished whatever the result.
bool FileClose(FileHandle file) {
  if (file < 0) return false;
  return ::close(file) == 0;
}

bool IsRegularFile(std::wstring_view path) {
  if (path.empty()) return false;
  struct stat st;
  const std::string utf8 = WideToUtf8(path);
  return ::stat(utf8.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Syncing a file does not secure its name; syncing the folder makes new and renamed entries last
// through a crash.
bool FolderFlush(std::wstring_view folder) {
  const std::string utf8 = WideToUtf8(folder.empty() ? std::wstring_view(L".") : folder);
  const int fd = ::open(utf8.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  ::close(fd);
  return ok;
}

// Compares device and inode, so hard links, symbolic links and different spellings of one path
// count as the same file. False if either cannot be looked up.
bool SameFile(std::wstring_view a, std::wstring_view b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa, sb;
  const std::string ua = WideToUtf8(a), ub = WideToUtf8(b);
  if (::stat(ua.c_str(), &sa) != 0 || ::stat(ub.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Names come without the folder and in no particular order. A folder that cannot be opened gives
// the same empty list as an empty one.
std::vector<std::wstring> FolderEntries(std::wstring_view folder) {
  std::vector<std::wstring> names;
  const std::string utf8 = WideToUtf8(folder.empty() ? std::wstring_view(L".") : folder);
  DIR* dir = ::opendir(utf8.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.push_back(Utf8ToWide(e->d_name));
  }
  ::closedir(dir);
  return names;
}

// A file that is already gone counts as removed.
bool RemoveFile(std::wstring_view path) {
  const std::string utf8 = WideToUtf8(path);
  return !utf8.empty() && (::unlink(utf8.c_str()) == 0 || errno == ENOENT);
}

bool RenameFile(std::wstring_view from, std::wstring_view to) {
  const std::string f = WideToUtf8(from), t = WideToUtf8(to);
  return !f.empty() && !t.empty() && std::rename(f.c_str(), t.c_str()) == 0;
}

// Unlike a rename, a hard link fails when `to` exists, with no gap between test and creation. On
// success the file has both names, and `from` is still there to remove.
bool LinkFileNoReplace(std::wstring_view from, std::wstring_view to, bool* exists) {
  if (exists) *exists = false;
  const std::string f = WideToUtf8(from), t = WideToUtf8(to);
  if (f.empty() || t.empty()) return false;
  if (::link(f.c_str(), t.c_str()) == 0) return true;
  if (exists) *exists = errno == EEXIST;
  return false;
}

bool NoRoomToGrow(std::wstring_view path, uint64_t bytes) {
  const std::string utf8 = WideToUtf8(path);
  if (utf8.empty()) return false;
  struct stat st {};
  // A file that does not exist yet counts as size 0.
  const uint64_t size = ::stat(utf8.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  struct rlimit limit {};
  // The process's file size limit applies to the whole file: 900 bytes growing by 200 exceed a
  // limit of 1000.
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size + bytes > static_cast<uint64_t>(limit.rlim_cur))
    return true;
  const size_t slash = utf8.rfind('/');
  // "a" gives ".", "/a" gives "/", and "/x/a" gives "/x".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : utf8.substr(0, slash));
  struct statvfs fs {};
  // Free space is blocks times block size: 10 blocks of 4096 are 40960 bytes, too few for 50000. A
  // failed query reports no shortage.
  return ::statvfs(folder.c_str(), &fs) == 0 && static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < bytes;
}

// Only meaningful straight after the failed call, since later calls may overwrite errno.
int LastFileError() {
  return errno;
}

std::string FileErrorText(int error) {
  if (error == ENOSPC || error == EDQUOT) return "disk full";
  if (error == EFBIG) return "file too large for the disk or the process's limit (disk full)";
  if (error == EEXIST || error == ELOOP) return "a file or a link is in the way (refused)";
  return std::strerror(error);
}

bool ProcessExists(int64_t pid) {
  if (pid <= 0 || pid > INT32_MAX) return false;
  // Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs to
  // someone else. The check above keeps out 0 and negative ids, which kill takes as process
  // groups.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {

// The process that made a temporary file of WriteFileAtomically, ".NAME.tmp-PID-XXXXXX"; 0 for
// any other name.
int64_t AtomicWriteOwner(const std::string& name) {
  if (name.size() < 16 || name[0] != '.') return 0;
  // Searches from the end, since the target's own name may contain ".tmp-" as well.
  const size_t tag = name.rfind(".tmp-");
  if (tag == std::string::npos || name.size() < tag + 5 + 8) return 0;
  // The last dash stands before the six random characters. For ".a.txt.tmp-4321-Ab12Cd" (22
  // characters) the tag is at 6 and the dash at 15, so positions 11 to 14 give 4321.
  const size_t dash = name.size() - 7;
  if (name[dash] != '-' || dash <= tag + 5 || dash - (tag + 5) > 10) return 0;
  int64_t pid = 0;
  for (size_t i = tag + 5; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

}  // namespace

void RemoveAtomicWriteLeftovers(std::wstring_view folder) {
  std::wstring prefix(folder);
  if (!prefix.empty() && prefix.back() != L'/') prefix += L'/';
  const int64_t self = ::getpid();
  for (const std::wstring& name : FolderEntries(folder)) {
    const int64_t owner = AtomicWriteOwner(WideToUtf8(name));
    // A living owner may still be about to rename its file, and in this process another thread may
    // be writing one, so both are left alone.
    if (owner <= 0 || owner == self || ProcessExists(owner)) continue;
    struct stat st;
    const std::string path = WideToUtf8(prefix + name);
    // lstat does not follow links, so a link that bears such a name is not removed.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
}

// Readers find either the old content or the whole new one. The temporary file is made in the
// target's folder because a rename cannot cross file systems.
bool WriteFileAtomically(std::wstring_view path, std::string_view data) {
  const std::string target = WideToUtf8(path);
  if (target.empty()) return false;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + base +
                     ".tmp-" + std::to_string(static_cast<long long>(::getpid())) + "-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat st {};
  // mkstemp creates the file for its owner alone, so an existing target's mode is carried over; a
  // new target keeps the private mode.
  if (stat(target.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  bool ok = true;
  for (size_t done = 0; ok && done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete content.
  ok = ok && fsync(fd) == 0;
  // close stands first so that it runs even after an earlier failure.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // Makes the rename itself last. Its outcome does not change the result, as the new content is
  // already in place.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace plat
