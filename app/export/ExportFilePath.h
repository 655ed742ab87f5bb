#pragma once
// The names of exported files: the photo's own name, or the user's rename rule numbered by the
// photo's place in the export and the file's place among the photo's files, in the target folder,
// made unique with "_1", "_2" ... when something of that name exists.

#include <cstdint>
#include <string>

namespace MyApp {

// Paths this long or longer are refused (the file system's own limit).
constexpr size_t kMaxExportPathBytes = 4096;

// 1 with `out` set, or 0 (out untouched) for a missing argument or a path that is too long.
int32_t MakeExportFilePath(const std::wstring& folder, const std::wstring& photoPath,
                           const std::wstring& renameRule, const std::wstring& extension, int32_t photoNumber,
                           int32_t resultNumber, std::wstring* out);

// The candidate names MakeExportFilePath walks through: base + extension, then base_1, base_2 ...
// (attempt 0, 1, 2 ...).
std::wstring ExportCandidate(const std::wstring& folder, const std::wstring& base,
                             const std::wstring& extension, uint32_t attempt);

}  // namespace MyApp
