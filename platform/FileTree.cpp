/*
 * Wraps POSIX calls in two styles: by path, and relative to an open folder handle. A tree walk
 * opens its root with OpenFolderNoFollow, lists the names, looks at each with GetFileFactsAt, then
 * descends with OpenFolderAt or deletes with RemoveAt; these steps stay in the opened folder even
 * when its path is renamed. Both styles of lookup end in Fill, so they report the same facts. The
 * caller closes the handles it opened.
 */
#include "platform/FileTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// A time 1 second and 250 nanoseconds after the start of 1970 becomes (1 + 11644473600) * 10000000
// + 2 = 116444736010000002; the odd 50 nanoseconds are dropped.
void Fill(const struct stat& st, FileFacts* out) {
  out->folder = S_ISDIR(st.st_mode);
  out->link = S_ISLNK(st.st_mode);
  out->device = static_cast<uint64_t>(st.st_dev);
  out->inode = static_cast<uint64_t>(st.st_ino);
  out->owner = static_cast<uint32_t>(st.st_uid);
  out->regular = S_ISREG(st.st_mode);
  out->size = static_cast<uint64_t>(st.st_size);
  // 100-nanosecond steps since 1 January 1601, as the application's records keep times.
  out->modifyTime =
      (static_cast<int64_t>(st.st_mtim.tv_sec) + 11644473600LL) * 10000000LL + st.st_mtim.tv_nsec / 100;
}

}  // namespace

bool GetFileFacts(std::string_view path, bool followLinks, FileFacts* out) {
  if (path.empty() || out == nullptr) return false;
  const std::string p(path);
  struct stat st {};
  if ((followLinks ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0) return false;
  Fill(st, out);
  return true;
}

std::string ResolvePath(std::string_view path) {
  if (path.empty()) return std::string();
  const std::string p(path);
  // Given a null buffer, realpath allocates the result with malloc, hence the copy and the free.
  char* r = ::realpath(p.c_str(), nullptr);
  if (r == nullptr) return std::string();
  std::string out(r);
  std::free(r);
  return out;
}

uint32_t EffectiveUserId() {
  return static_cast<uint32_t>(::geteuid());
}

uint32_t RealUserId() {
  return static_cast<uint32_t>(::getuid());
}

bool MakeFolder(std::string_view path) {
  const std::string p(path);
  if (::mkdir(p.c_str(), 0777) == 0) return true;
  struct stat st {};
  // EEXIST only says the name is taken, perhaps by a file, so stat decides; it follows links, so a
  // link to a folder passes. errno is tested before stat can overwrite it.
  return errno == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool KeepToOwner(std::string_view path) {
  const std::string p(path);
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. The type check and the mode
  // change then go through one descriptor, so they reach the same object.
  const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool kept = ::fstat(fd, &st) == 0 && ::fchmod(fd, S_ISDIR(st.st_mode) ? 0700 : 0600) == 0;
  ::close(fd);
  return kept;
}

bool RemoveEmptyFolder(std::string_view path) {
  const std::string p(path);
  return !p.empty() && ::rmdir(p.c_str()) == 0;
}

bool RemoveFileUtf8(std::string_view path) {
  const std::string p(path);
  return !p.empty() && ::unlink(p.c_str()) == 0;
}

FolderHandle OpenFolderNoFollow(std::string_view path) {
  const std::string p(path);
  return ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

FolderHandle OpenFolderAt(FolderHandle dir, std::string_view name) {
  const std::string n(name);
  return ::openat(dir, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void CloseFolder(FolderHandle dir) {
  if (dir >= 0) ::close(dir);
}

bool GetFolderFacts(FolderHandle dir, FileFacts* out) {
  struct stat st {};
  if (dir < 0 || out == nullptr || ::fstat(dir, &st) != 0) return false;
  Fill(st, out);
  return true;
}

bool ListFolder(FolderHandle dir, std::vector<std::string>* names) {
  // closedir also closes its descriptor, so the listing gets a duplicate and the caller's handle
  // stays open.
  const int listFd = ::dup(dir);
  if (listFd < 0) return false;
  DIR* list = ::fdopendir(listFd);
  if (list == nullptr) {
    ::close(listFd);
    return false;
  }
  // readdir returns null both at the end and on failure; only errno tells them apart, so it starts
  // at zero.
  errno = 0;
  while (dirent* e = ::readdir(list)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names->push_back(e->d_name);
  }
  const bool listed = errno == 0;
  ::closedir(list);
  return listed;
}

bool GetFileFactsAt(FolderHandle dir, std::string_view name, FileFacts* out) {
  const std::string n(name);
  struct stat st {};
  if (::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  Fill(st, out);
  return true;
}

bool RemoveAt(FolderHandle dir, std::string_view name, bool folder) {
  const std::string n(name);
  return ::unlinkat(dir, n.c_str(), folder ? AT_REMOVEDIR : 0) == 0;
}

}  // namespace plat
