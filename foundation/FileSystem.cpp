#include "foundation/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/File.h"
#include "platform/FileTree.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/Trash.h"

namespace MyApp {
namespace {

constexpr const char* kRecycleBinClass = "{645FF040-5081-101B-9F08-00AA002F954E}";

// The path as the system sees it: normalised, trailing separator removed, UTF-8.
std::string SystemPath(const wchar_t* path) {
  std::wstring p = NormalizePath(path);
  RemoveBackslash(p);
  return WideToUtf8(std::wstring_view(p));
}

std::string RealPath(const std::string& path) {
  return plat::ResolvePath(path);
}

bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}

// Mount points listed by the kernel for this process (field 5 of mountinfo, octal escapes undone).
std::set<std::string> MountPoints() {
  std::set<std::string> points;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    size_t pos = 0;
    for (int field = 0; field < 4 && pos != std::string::npos; ++field) {
      pos = line.find(' ', pos);
      if (pos != std::string::npos) ++pos;
    }
    if (pos == std::string::npos) continue;
    const size_t end = line.find(' ', pos);
    const std::string raw = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    std::string point;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 3 < raw.size() && IsOctal(raw[i + 1]) && IsOctal(raw[i + 2]) &&
          IsOctal(raw[i + 3])) {
        point.push_back(
            static_cast<char>(((raw[i + 1] - '0') << 6) | ((raw[i + 2] - '0') << 3) | (raw[i + 3] - '0')));
        i += 3;
      } else {
        point.push_back(raw[i]);
      }
    }
    points.insert(point);
  }
  return points;
}

bool IsMountPoint(const std::string& real, const std::set<std::string>& mounts) {
  if (mounts.count(real)) return true;
  plat::FileFacts self, parent;
  if (!plat::GetFileFacts(real, false, &self) || !plat::GetFileFacts(real + "/..", false, &parent))
    return true;
  return self.device != parent.device;
}

// Removes everything inside the open folder `dir` (whose path is `path`); true when all of it went.
bool RemoveContents(plat::FolderHandle dir, const std::string& path, uint64_t device,
                    const std::set<std::string>& mounts) {
  std::vector<std::string> names;
  bool ok = plat::ListFolder(dir, &names);
  for (const std::string& name : names) {
    plat::FileFacts st;
    if (!plat::GetFileFactsAt(dir, name, &st)) {
      ok = false;
      continue;
    }
    if (!st.folder) {
      if (!plat::RemoveAt(dir, name, false)) ok = false;
      continue;
    }
    const std::string child = path + "/" + name;
    // Another file system mounted inside the tree is left alone.
    if (st.device != device || mounts.count(child)) {
      ok = false;
      continue;
    }
    const plat::FolderHandle sub = plat::OpenFolderAt(dir, name);
    if (sub == plat::kInvalidFolder) {
      ok = false;
      continue;
    }
    const bool emptied = RemoveContents(sub, child, device, mounts);
    plat::CloseFolder(sub);
    if (!emptied || !plat::RemoveAt(dir, name, true)) ok = false;
  }
  return ok;
}

bool StartsWithFolder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// desktop.ini may be UTF-16 with a byte-order mark, UTF-8 with or without one.
std::wstring ReadIniText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::wstring();
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > (1u << 20)) return std::wstring();
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return plat::Utf16ToWide(units);
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return plat::Utf8ToWide(bytes);
}

std::wstring IniValue(const std::wstring& text, std::wstring_view section, std::wstring_view key) {
  bool inSection = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(pos, end - pos);
    pos = end + 1;
    TrimString(line);
    if (line.empty() || line[0] == L';') continue;
    if (line.front() == L'[') {
      const size_t close = line.find(L']');
      inSection = close != std::wstring::npos &&
                  CompareNoCase(std::wstring_view(line).substr(1, close - 1), section) == 0;
      continue;
    }
    if (!inSection) continue;
    const size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    std::wstring name = line.substr(0, eq);
    TrimString(name);
    if (CompareNoCase(name, key) != 0) continue;
    std::wstring value = line.substr(eq + 1);
    TrimString(value);
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (value.size() >= kMaxPath) value.resize(kMaxPath - 1);
    return value;
  }
  return std::wstring();
}

bool IsTrashFolder(const std::string& real) {
  if (real.empty()) return false;
  const std::string home = RealPath(plat::UserDataHome() + "/Trash");
  if (!home.empty() && (real == home || real == home + "/files")) return true;
  std::string p = real;
  const std::string files = "/files";
  if (p.size() > files.size() && p.compare(p.size() - files.size(), files.size(), files) == 0)
    p.resize(p.size() - files.size());
  const std::string name = p.substr(p.rfind('/') + 1);
  return name == ".Trash" || name == ".Trash-" + std::to_string(plat::RealUserId());
}

}  // namespace

bool SystemFolderRefused(const std::string& real) {
  static const char* const kTopLevel[] = {"/usr",  "/etc",  "/var", "/opt",  "/home", "/srv",
                                          "/boot", "/tmp",  "/bin", "/sbin", "/lib",  "/lib64",
                                          "/dev",  "/proc", "/sys", "/run",  "/root", "/mnt"};
  static const char* const kWholeTree[] = {"/usr", "/etc",   "/boot", "/bin",  "/sbin",
                                           "/lib", "/lib64", "/dev",  "/proc", "/sys"};
  if (real.empty() || real == "/") return true;
  for (const char* top : kTopLevel)
    if (real == top) return true;
  for (const char* tree : kWholeTree)
    if (StartsWithFolder(real, tree)) return true;
  return false;
}

bool FileExists(const wchar_t* path) {
  if (!path || !*path) return false;
  plat::FileFacts st;
  return plat::GetFileFacts(SystemPath(path), true, &st);
}

bool FileExistsA(const char* path) {
  if (!path || !*path) return false;
  return FileExists(Utf8ToWide(path).c_str());
}

bool IsDirectory(const wchar_t* path) {
  if (!path || !*path) return false;
  plat::FileFacts st;
  return plat::GetFileFacts(SystemPath(path), true, &st) && st.folder;
}

bool IsRecycleBinFolder(const wchar_t* folder) {
  if (!folder || !*folder) return false;
  const std::string path = SystemPath(folder);
  const std::wstring clsid = IniValue(ReadIniText(path + "/desktop.ini"), L".ShellClassInfo", L"CLSID");
  if (!clsid.empty() && CompareNoCase(clsid, Utf8ToWide(kRecycleBinClass)) == 0) return true;
  return IsTrashFolder(RealPath(path));
}

HRESULT CreateDirectoryTree(const wchar_t* path) {
  if (!path) return plat::E_FAIL;
  if (std::wcslen(path) >= kMaxPath) return plat::E_FAIL;
  std::wstring cur = NormalizePath(path);
  RemoveBackslash(cur);
  std::vector<std::wstring> missing;
  while (!cur.empty() && !FileExists(cur.c_str()) && !IsRootPath(cur.c_str())) {
    missing.push_back(cur);
    if (!RemoveFileSpec(cur)) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const std::string p = WideToUtf8(std::wstring_view(*it));
    if (!plat::MakeFolder(p)) return plat::E_FAIL;
  }
  return plat::S_OK;
}

HRESULT DeleteFolderTree(const wchar_t* path) {
  if (!path || !*path) return plat::E_FAIL;
  // Network and rooted Windows forms.
  if (path[0] == L'\\' || (path[0] == L'/' && path[1] == L'/')) return plat::E_FAIL;
  std::wstring wide = NormalizePath(path);
  AddBackslash(wide);
  if (wide.size() < 4) return plat::E_FAIL;
  const std::string p = SystemPath(path);

  plat::FileFacts st;
  if (!plat::GetFileFacts(p, false, &st) || st.link || !st.folder) return plat::E_FAIL;
  const std::string real = RealPath(p);
  if (real.empty() || real == "/") return plat::E_FAIL;
  const std::string home = RealPath(plat::HomeFolder());
  if (!home.empty() && (real == home || StartsWithFolder(home, real))) return plat::E_FAIL;
  if (SystemFolderRefused(real)) return plat::E_FAIL;
  // Only the user's own folders: a folder of another user (or of the system) is never emptied.
  if (st.owner != plat::EffectiveUserId()) return plat::E_FAIL;
  const std::set<std::string> mounts = MountPoints();
  if (IsMountPoint(real, mounts)) return plat::E_FAIL;

  const plat::FolderHandle dir = plat::OpenFolderNoFollow(real);
  if (dir == plat::kInvalidFolder) return plat::E_FAIL;
  plat::FileFacts top;
  bool ok = plat::GetFolderFacts(dir, &top) && RemoveContents(dir, real, top.device, mounts);
  plat::CloseFolder(dir);
  if (ok && !plat::RemoveEmptyFolder(real)) ok = false;
  return ok ? plat::S_OK : plat::E_FAIL;
}

bool DeleteFileOrFolder(const wchar_t* path, int allowUndo, int /*silent*/, void* /*owner*/) {
  if (!path || !*path) return false;
  const std::string p = SystemPath(path);
  if (p.empty()) return false;
  plat::FileFacts st;
  if (!plat::GetFileFacts(p, false, &st)) {
    const int error = plat::LastFileError();
    return error == ENOENT || error == ENOTDIR;  // already gone
  }
  if (allowUndo) return plat::MoveToTrash(p);
  if (st.folder) return DeleteFolderTree(Utf8ToWide(p).c_str()) == plat::S_OK;
  return plat::RemoveFileUtf8(p);
}

bool CopyFileOrFolder(const wchar_t* from, const wchar_t* to, void* /*owner*/) {
  if (!from || !*from || !to || !*to) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path source(SystemPath(from));
  fs::path target(SystemPath(to));
  const fs::file_status status = fs::symlink_status(source, ec);
  if (ec || !fs::exists(status)) return false;
  if (fs::is_directory(target, ec)) target /= source.filename();

  const fs::path realSource = fs::weakly_canonical(source, ec);
  if (ec) return false;
  const fs::path realTarget = fs::weakly_canonical(target, ec);
  if (ec) return false;
  if (realSource == realTarget) return false;
  if (fs::is_directory(status)) {
    const std::string s = realSource.string();
    if (StartsWithFolder(realTarget.string(), s)) return false;  // into itself
  }
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (ec) return false;
  if (fs::is_symlink(status)) {
    fs::remove(target, ec);
    fs::copy_symlink(source, target, ec);
    return !ec;
  }
  const auto options =
      fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks;
  fs::copy(source, target, options, ec);
  return !ec;
}

}  // namespace MyApp
