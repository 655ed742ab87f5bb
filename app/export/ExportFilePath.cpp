/*
 * Takes a base name from the photo or the rename rule and probes the target folder with rising
 * numbers until a path is free; it creates nothing itself.
 */
#include "app/export/ExportFilePath.h"

#include <filesystem>

#include "platform/Text.h"

namespace MyApp {

namespace {

// Looks at the entry itself, not at what a link points to, so a dangling link counts as taken. A
// status error counts as free, which ends the caller's search.
bool SomethingAt(const std::wstring& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(plat::WideToUtf8(path), ec).type() !=
             std::filesystem::file_type::not_found &&
         !ec;
}

std::wstring Stem(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of(L'.');
  // Only the last extension goes: "a.b.jpg" gives "a.b", while ".hidden" stays whole.
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

std::wstring ExportCandidate(const std::wstring& folder, const std::wstring& base,
                             const std::wstring& extension, uint32_t attempt) {
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'/') path += L'/';
  path += base;
  if (attempt > 0) path += L"_" + std::to_wstring(attempt);
  return path + extension;
}

int32_t MakeExportFilePath(const std::wstring& folder, const std::wstring& photoPath,
                           const std::wstring& renameRule, const std::wstring& extension, int32_t photoNumber,
                           int32_t resultNumber, std::wstring* out) {
  if (!out || folder.empty() || photoPath.empty() || extension.empty()) return 0;
  std::wstring base;
  if (renameRule.empty()) {
    base = Stem(photoPath);
  } else {
    // photoNumber counts from 0 and is widened before the addition, so the largest int32 does not
    // overflow. Rule "Trip", photo 0, result 2 gives "Trip_1_2".
    base = renameRule + L"_" + std::to_wstring(static_cast<int64_t>(photoNumber) + 1);
    if (resultNumber > 0) base += L"_" + std::to_wstring(resultNumber);
  }
  if (base.empty()) return 0;
  for (uint32_t attempt = 0;; ++attempt) {
    const std::wstring candidate = ExportCandidate(folder, base, extension, attempt);
    if (SomethingAt(candidate)) continue;
    if (plat::WideToUtf8(candidate).size() >= kMaxExportPathBytes) return 0;
    *out = candidate;
    return 1;
  }
}

}  // namespace MyApp
