/*
 * Cleans, splits and joins path text, and turns platform folders into wide strings. Functions that
 * read a raw wide path mostly start with Bounded, which refuses null or over-long input and yields
 * text with single '/' separators. The in-place helpers change the caller's string without that
 * length check. Splitting and joining work on the text alone and do not ask whether a path exists.
 */
#include "foundation/PathUtils.h"

#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "foundation/StringUtils.h"
#include "platform/Folders.h"

namespace MyApp {
namespace {

// The input as it would stand in a path buffer: none for null or a path that does not fit.
std::optional<std::wstring> Bounded(const wchar_t* path) {
  if (!path) return std::nullopt;
  const size_t n = std::wcslen(path);
  // Measured before separators are collapsed, so 260 characters are refused even if their
  // normalized form would be shorter.
  if (n >= kMaxPath) return std::nullopt;
  return NormalizePath(path);
}

std::wstring FitOrEmpty(std::wstring s) {
  // Two parts that each fit can be too long once joined; the result is then empty, not a cut-off
  // path that names something else.
  return s.size() < kMaxPath ? s : std::wstring();
}

// Resolves "." and ".." components; ".." never climbs above the root of an absolute path.
std::wstring Canonicalize(const std::wstring& path) {
  if (path.empty()) return path;
  const bool absolute = path.front() == L'/';
  const bool trailing = path.size() > 1 && path.back() == L'/';
  std::vector<std::wstring> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == L'/') ++i;
    size_t j = i;
    while (j < path.size() && path[j] != L'/') ++j;
    if (j > i) {
      std::wstring part = path.substr(i, j - i);
      if (part == L".") {
      } else if (part == L"..") {
        // A ".." removes the part before it. With nothing to remove it is kept in a relative path
        // and dropped in an absolute one: "a/../../b" gives "../b", but "/a/../../b" gives "/b".
        if (!parts.empty() && parts.back() != L"..")
          parts.pop_back();
        else if (!absolute)
          parts.push_back(part);
      } else {
        parts.push_back(std::move(part));
      }
    }
    i = j;
  }
  std::wstring out = absolute ? L"/" : L"";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += L'/';
    out += parts[k];
  }
  // Without parts no separator is added: "a/../" becomes empty, since a lone '/' would turn a
  // relative path into the root.
  if (trailing && !parts.empty()) out += L'/';
  return out;
}

// Position where the last component starts (after the last separator that has text after it).
size_t LastComponent(const std::wstring& p) {
  // For "/a/b/" the result is 3, the position of 'b': the last '/' has no text after it and does
  // not count.
  size_t start = 0;
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] == L'/' && i + 1 < p.size() && p[i + 1] != L'/') start = i + 1;
  return start;
}

std::wstring ExtensionOf(const std::wstring& p) {
  size_t dot = std::wstring::npos;
  for (size_t i = 0; i < p.size(); ++i) {
    // A separator or a space discards the dot seen so far, so "a.b/c" and "a.b c" have no
    // extension, while "x.tar.gz" gives ".gz".
    if (p[i] == L'/' || p[i] == L' ')
      dot = std::wstring::npos;
    else if (p[i] == L'.')
      dot = i;
  }
  return dot == std::wstring::npos ? std::wstring() : p.substr(dot);
}

std::wstring FolderText(const std::string& utf8, bool withSlash) {
  std::wstring w = Utf8ToWide(std::string_view(utf8));
  if (withSlash) AddBackslash(w);
  return w;
}

}  // namespace

std::wstring NormalizePath(const wchar_t* path) {
  std::wstring out;
  if (!path) return out;
  for (const wchar_t* p = path; *p; ++p) {
    const wchar_t c = *p == L'\\' ? L'/' : *p;
    if (c == L'/' && !out.empty() && out.back() == L'/') continue;
    out.push_back(c);
  }
  return out;
}

std::wstring GetPathRoot(const wchar_t* path) {
  const auto p = Bounded(path);
  // Only a leading separator makes a path absolute; "C:/x" counts as relative and has no root.
  if (!p || p->empty() || p->front() != L'/') return std::wstring();
  return L"/";
}

bool IsRootPath(const wchar_t* path) {
  auto p = Bounded(path);
  if (!p || p->empty()) return false;
  AddBackslash(*p);
  const std::wstring root = GetPathRoot(p->c_str());
  return !root.empty() && CompareNoCase(*p, root) == 0;
}

std::wstring GetPathFileName(const wchar_t* path) {
  auto p = Bounded(path);
  if (!p) return std::wstring();
  // Drops a trailing separator first, so "/a/b/" gives "b". The root keeps its separator and is
  // returned as "/".
  RemoveBackslash(*p);
  return p->substr(LastComponent(*p));
}

std::wstring GetFileBaseName(const wchar_t* path) {
  const auto p = Bounded(path);
  if (!p) return std::wstring();
  // A trailing separator is not removed here, so "/a/b/" gives an empty name. Only the last dot
  // cuts: "x.tar.gz" gives "x.tar", and ".profile" gives an empty name.
  const size_t slash = p->rfind(L'/');
  std::wstring name = slash == std::wstring::npos ? *p : p->substr(slash + 1);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

std::wstring GetFileExtension(const wchar_t* path) {
  const auto p = Bounded(path);
  return p ? ExtensionOf(*p) : std::wstring();
}

std::string GetFileExtensionA(const char* path) {
  // The limit counts UTF-8 bytes here: 90 characters of three bytes each make 270 and are refused.
  if (!path || std::strlen(path) >= kMaxPath) return std::string();
  return WideToUtf8(GetFileExtension(Utf8ToWide(path).c_str()));
}

std::wstring AppendPath(const wchar_t* folder, const wchar_t* more) {
  const auto base = Bounded(folder);
  if (!base) return std::wstring();
  const auto tail = Bounded(more);
  // A null, over-long or empty second part is not an error: the folder alone is returned in
  // canonical form.
  if (!tail || tail->empty()) return FitOrEmpty(Canonicalize(*base));
  std::wstring rest = *tail;
  size_t lead = 0;
  while (lead < rest.size() && rest[lead] == L'/') ++lead;
  // Leading separators are stripped so that the second part stays below the folder: "/a" and "/b"
  // give "/a/b". With an empty folder, "/b" becomes the relative "b".
  rest.erase(0, lead);
  std::wstring joined = *base;
  if (!joined.empty() && !rest.empty()) AddBackslash(joined);
  joined += rest;
  return FitOrEmpty(Canonicalize(joined));
}

void AddBackslash(std::wstring& path) {
  if (path.empty()) return;
  if (path.back() == L'\\') path.back() = L'/';
  if (path.back() != L'/') path.push_back(L'/');
}

void RemoveBackslash(std::wstring& path) {
  // The root keeps its separator.
  if (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
}

bool RemoveFileSpec(std::wstring& path) {
  // On false the caller's string is left as it was. "/a/b" becomes "/a", "/a" becomes "/", a lone
  // "a" becomes empty with true, and "/" gives false.
  if (path.empty()) return false;
  std::wstring p = NormalizePath(path.c_str());
  const size_t slash = p.rfind(L'/');
  if (slash == std::wstring::npos) {
    path.clear();
    return true;
  }
  if (slash == 0) {
    if (p.size() == 1) return false;
    path = L"/";
    return true;
  }
  p.resize(slash);
  path = p;
  return true;
}

wchar_t* GetModuleDirectory(void* module, wchar_t* buffer) {
  if (!buffer) return nullptr;
  const std::wstring folder = GetModuleFolderPath(module);
  if (folder.empty() || folder.size() >= kMaxPath) {
    buffer[0] = L'\0';
    return buffer;
  }
  // The extra character is the terminator; the check above leaves at most 259 characters, so 260
  // are written at most.
  std::wmemcpy(buffer, folder.c_str(), folder.size() + 1);
  return buffer;
}

char* GetModuleDirectoryA(void* module, char* buffer) {
  if (!buffer) return nullptr;
  std::string folder = plat::ModuleFolder(module);
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  if (folder.empty() || folder.size() >= kMaxPath) {
    buffer[0] = '\0';
    return buffer;
  }
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return buffer;
}

std::wstring GetModuleFolderPath(void* module) {
  return FolderText(plat::ModuleFolder(module), true);
}

std::wstring GetModuleFolder(void* module) {
  std::wstring f = GetModuleFolderPath(module);
  RemoveBackslash(f);
  return f;
}

std::wstring GetSystemFolder() {
  return L"/usr/lib";
}
std::wstring GetMyPicturesFolder() {
  return FolderText(plat::UserSpecialFolder(plat::UserFolder::Pictures), false);
}
std::wstring GetMyVideosFolder() {
  return FolderText(plat::UserSpecialFolder(plat::UserFolder::Videos), false);
}
std::wstring GetMyMusicFolder() {
  return FolderText(plat::UserSpecialFolder(plat::UserFolder::Music), false);
}
std::wstring GetDesktopFolder() {
  return FolderText(plat::UserSpecialFolder(plat::UserFolder::Desktop), false);
}
std::wstring GetLocalAppDataFolder() {
  return FolderText(plat::UserDataHome(), false);
}
std::wstring GetAppDataFolder() {
  return FolderText(plat::UserDataHome(), false);
}

}  // namespace MyApp
