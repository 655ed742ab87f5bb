#include "app/library/FolderWalk.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "codec/facade/ImageIOTools.h"
#include "foundation/StringUtils.h"
#include "platform/FileTree.h"

namespace MyApp {

std::wstring PhotoExtension(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return std::wstring();
  return path.substr(dot);
}

bool IsSupportedPhotoExtension(const std::wstring& path) {
  return GetImageFormatFromExtension(PhotoExtension(path).c_str()) != 0;
}

namespace {

// The path as text: its UTF-8 runs as they are, every other byte as "\xHH".
std::wstring ShownName(const std::string& path) {
  std::wstring shown;
  size_t at = 0;
  while (at < path.size()) {
    // The longest run from `at` that converts both ways unchanged, one character at a time.
    size_t end = at;
    while (end < path.size()) {
      const auto lead = static_cast<unsigned char>(path[end]);
      const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      const std::string piece = path.substr(end, length);
      if (piece.size() != length || WideToUtf8(Utf8ToWide(piece)) != piece) break;
      end += length;
    }
    shown += Utf8ToWide(path.substr(at, end - at));
    if (end < path.size()) {
      wchar_t hex[8];
      std::swprintf(hex, std::size(hex), L"\\x%02X", static_cast<unsigned char>(path[end]));
      shown += hex;
      ++end;
    }
    at = end;
  }
  return shown;
}

}  // namespace

bool CFolderWalk::Start(const std::wstring& folder, bool recursive) {
  m_recursive = recursive;
  m_stop.store(false);
  m_seen.clear();
  m_folders.clear();
  const std::string resolved = plat::ResolvePath(WideToUtf8(folder));
  plat::FileFacts facts;
  if (resolved.empty() || !plat::GetFileFacts(resolved, false, &facts) || !facts.folder) return false;
  m_folders.push_back(resolved);
  return true;
}

bool CFolderWalk::EnumOneDir(std::vector<FoundFile>* found, std::wstring* folderOut) {
  if (m_folders.empty()) return false;
  const std::string folder = m_folders.front();
  m_folders.pop_front();
  if (folderOut) *folderOut = Utf8ToWide(folder);
  // The folder is opened without following a link, so a link swapped in after it was queued is
  // refused rather than followed.
  plat::FolderHandle dir = plat::OpenFolderNoFollow(folder);
  if (dir == plat::kInvalidFolder) return false;
  plat::FileFacts self;
  if (!plat::GetFolderFacts(dir, &self) ||
      std::find(m_seen.begin(), m_seen.end(), std::make_pair(self.device, self.inode)) != m_seen.end()) {
    plat::CloseFolder(dir);
    return false;
  }
  m_seen.emplace_back(self.device, self.inode);
  std::vector<std::string> names;
  const bool listed = plat::ListFolder(dir, &names);
  // In the order of the names, upper and lower case alike (the order the desktop's file managers show
  // and a camera's numbering gives); the file system's own order is no order at all.
  const auto folded = [](const std::string& name) {
    std::string f = name;
    for (char& c : f)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return f;
  };
  std::stable_sort(names.begin(), names.end(),
                   [&](const std::string& a, const std::string& b) { return folded(a) < folded(b); });
  const std::string prefix = folder == "/" ? folder : folder + "/";
  for (const std::string& name : names) {
    if (m_stop.load()) break;
    if (name.empty() || name[0] == '.') continue;  // hidden
    plat::FileFacts facts;
    if (!plat::GetFileFactsAt(dir, name, &facts) || facts.link) continue;
    const std::string path = prefix + name;
    if (facts.folder) {
      if (m_recursive) m_folders.push_back(path);
      continue;
    }
    if (!facts.regular) continue;
    std::wstring wide = Utf8ToWide(path);
    if (!m_supported(wide)) continue;
    if (WideToUtf8(wide) != path) {  // a name that is not UTF-8 cannot be opened again: said
      m_badNames.push_back(ShownName(path));
      continue;
    }
    found->push_back(FoundFile{std::move(wide), facts.size, facts.modifyTime});
  }
  plat::CloseFolder(dir);
  return listed;
}

std::vector<FoundFile> CFolderWalk::WalkAll(const std::wstring& folder, bool recursive) {
  std::vector<FoundFile> found;
  if (!Start(folder, recursive)) return found;
  while (HasFolders() && !m_stop.load()) EnumOneDir(&found);
  return found;
}

}  // namespace MyApp
