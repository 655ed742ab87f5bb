#include "platform/NamedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// The runtime folder, made when missing; `why` is empty when it can be used, else says why not.
std::string CheckedRuntimeFolder(std::string* why) {
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    folder = std::string(runtime) + "/lumetrix";
  } else {
    folder = "/tmp/lumetrix-" + std::to_string(getuid());
  }
  why->clear();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = folder + " cannot be made (" + std::strerror(errno) + ")";
    return {};
  }
  struct stat st {};
  // A folder someone else made (or opened to others) in a shared /tmp is not ours to trust.
  if (lstat(folder.c_str(), &st) != 0)
    *why = folder + " cannot be looked at (" + std::strerror(errno) + ")";
  else if (!S_ISDIR(st.st_mode))
    *why = folder + " is not a folder";
  else if (st.st_uid != getuid())
    *why = folder + " belongs to another user (" + std::to_string(st.st_uid) + ")";
  else if ((st.st_mode & 077) != 0)
    *why = folder + " is open to other users";
  return why->empty() ? folder : std::string();
}

}  // namespace

std::string RuntimeFolder() {
  std::string why;
  return CheckedRuntimeFolder(&why);
}

std::string RuntimeFolderProblem() {
  std::string why;
  CheckedRuntimeFolder(&why);
  return why;
}

std::string RuntimeFileName(std::string_view name) {
  std::string out;
  for (char c : name.substr(0, 200)) {
    const auto u = static_cast<unsigned char>(c);
    out += (c == '/' || c == '\\' || c == ':' || u < 0x20) ? '_' : c;
  }
  if (out.empty() || out == "." || out == "..") out = "_";
  return out;
}

LockResult NamedLock::TryAcquire(std::string_view name) {
  Release();
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return LockResult::Failed;
  const std::string path = folder + "/" + RuntimeFileName(name) + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return LockResult::Failed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? LockResult::HeldByOther : LockResult::Failed;
  }
  m_fd = fd;
  return LockResult::Acquired;
}

void NamedLock::Release() {
  if (m_fd < 0) return;
  flock(m_fd, LOCK_UN);
  close(m_fd);
  m_fd = -1;
}

}  // namespace plat
