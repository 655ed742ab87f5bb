#pragma once
// The folder walk of the photo set: breadth first (the folder, then its sub-folders in listing
// order, then theirs), hidden entries (names starting with '.') skipped, files kept when their
// extension is a supported image type. The walk never follows a symbolic link, so it can neither
// loop nor leave the folder it was given; a folder met twice (a bind mount) is listed once.
// Names are compared exactly: two files whose names differ only in case are two photos.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace MyApp {

struct FoundFile {
  std::wstring path;
  uint64_t size = 0;
  int64_t modifyTime = 0;  // FILETIME value
};

// The extension of a path's file name, from its last dot, the dot included; empty when there is
// none. Paths of any length.
std::wstring PhotoExtension(const std::wstring& path);
// True for the extensions the image-file facade reads (".jpg", ".png", ...), any case.
bool IsSupportedPhotoExtension(const std::wstring& path);

class CFolderWalk {
 public:
  using Filter = std::function<bool(const std::wstring& path)>;
  explicit CFolderWalk(Filter supported = IsSupportedPhotoExtension) : m_supported(std::move(supported)) {}

  // Queues the walk's first folder (a link to a folder is resolved once, here).
  bool Start(const std::wstring& folder, bool recursive);
  bool HasFolders() const { return !m_folders.empty(); }
  // Lists the folder at the front of the queue; its photos go to `found`, its sub-folders to the
  // back of the queue (recursive walks only). False when the folder could not be listed.
  bool EnumOneDir(std::vector<FoundFile>* found, std::wstring* folder = nullptr);
  // The whole walk at once.
  std::vector<FoundFile> WalkAll(const std::wstring& folder, bool recursive);

  // The photos met so far whose names are not UTF-8 text, shown with each byte that is not as
  // "\xHH"; emptied by the call. They are not in the walk's results: no wide path names them.
  std::vector<std::wstring> TakeBadNames() { return std::exchange(m_badNames, {}); }

  // Ends the listing of the current folder at its next entry.
  void Stop() { m_stop.store(true); }

 private:
  Filter m_supported;
  bool m_recursive = false;
  std::deque<std::string> m_folders;
  std::vector<std::pair<uint64_t, uint64_t>> m_seen;  // device, inode of folders listed
  std::atomic<bool> m_stop{false};
  std::vector<std::wstring> m_badNames;
};

}  // namespace MyApp
