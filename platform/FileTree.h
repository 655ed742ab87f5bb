#pragma once
// File facts and folder walking as the foundation's tree operations need them: UTF-8 paths, facts
// of a path with or without following a final link, resolved paths, and folder handles that walk a
// tree without ever following a link.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct FileFacts {
  bool folder = false;
  bool link = false;  // only when links are not followed
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t owner = 0;      // user id
  bool regular = false;    // a plain file
  uint64_t size = 0;       // bytes
  int64_t modifyTime = 0;  // last write, in 100-ns steps since 1601 (a FILETIME value)
};

// Facts of a path; false when it does not exist (or cannot be looked at).
bool GetFileFacts(std::string_view path, bool followLinks, FileFacts* out);
// The absolute path with every link and "." / ".." resolved; empty when the path does not exist.
std::string ResolvePath(std::string_view path);
// The user id files made by this process get (the effective id), and the real one.
uint32_t EffectiveUserId();
uint32_t RealUserId();
// Makes one folder (mode 0777 less the umask); true when made or already a folder.
bool MakeFolder(std::string_view path);
// Lets only the owner reach a file (mode 0600) or a folder (0700); a link is refused, not followed.
bool KeepToOwner(std::string_view path);
// Removes an empty folder or a file.
bool RemoveEmptyFolder(std::string_view path);
bool RemoveFileUtf8(std::string_view path);

// An open folder, or kInvalidFolder.
using FolderHandle = int;
constexpr FolderHandle kInvalidFolder = -1;
// Opens a folder that is not a link.
FolderHandle OpenFolderNoFollow(std::string_view path);
// Opens the folder `name` inside an open one, never through a link.
FolderHandle OpenFolderAt(FolderHandle dir, std::string_view name);
void CloseFolder(FolderHandle dir);
// The facts of the open folder itself.
bool GetFolderFacts(FolderHandle dir, FileFacts* out);
// The names inside (without "." and ".."); false when the listing failed part way.
bool ListFolder(FolderHandle dir, std::vector<std::string>* names);
// Facts of an entry, its link not followed.
bool GetFileFactsAt(FolderHandle dir, std::string_view name, FileFacts* out);
// Removes an entry: a file or link, or (folder true) an empty folder.
bool RemoveAt(FolderHandle dir, std::string_view name, bool folder);

}  // namespace plat
