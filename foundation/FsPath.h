#pragma once
// Wide paths for std::filesystem. A std::filesystem::path made from a wide string converts it through
// the "C" locale, which fails (throws, or reports an error) on any character outside ASCII; these go
// through the foundation's UTF-8 conversion instead, so a path reaches the system as its UTF-8 bytes
// whatever the locale.

#include <filesystem>
#include <string>
#include <string_view>

namespace MyApp {

std::filesystem::path ToFsPath(std::wstring_view path);
// The wide form of a path read as UTF-8.
std::wstring FromFsPath(const std::filesystem::path& path);

}  // namespace MyApp
