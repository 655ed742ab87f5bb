#include "foundation/FsPath.h"

#include "foundation/StringUtils.h"

namespace MyApp {

std::filesystem::path ToFsPath(std::wstring_view path) {
  return std::filesystem::path(WideToUtf8(path));
}

std::wstring FromFsPath(const std::filesystem::path& path) {
  return Utf8ToWide(std::string_view(path.native()));
}

}  // namespace MyApp
