#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Text.h"

namespace plat {

FileHandle FileOpen(std::wstring_view path, FileAccess access, FileCreation creation) {
  if (path.empty()) return kInvalidFile;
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
  }
  const std::string utf8 = WideToUtf8(path);
  int fd;
  do {
    fd = ::open(utf8.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kInvalidFile;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kInvalidFile;
  }
  return fd;
}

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

}  // namespace plat
