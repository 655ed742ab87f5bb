#include "plugin/SettingsFiles.h"

#include <algorithm>
#include <vector>

#include "platform/File.h"
#include "platform/FileTree.h"
#include "platform/Text.h"

namespace MyApp {

namespace {

// The style file's header is at its start; a settings file names its style there.
bool NamesLastSettings(const std::string& path) {
  plat::FileHandle f =
      plat::FileOpen(plat::Utf8ToWide(path), plat::FileAccess::Read, plat::FileCreation::OpenExisting);
  if (f == plat::kInvalidFile) return false;
  std::string head(4096, '\0');
  const int64_t n = plat::FileRead(f, head.data(), head.size());
  plat::FileClose(f);
  if (n <= 0) return false;
  head.resize(static_cast<size_t>(n));
  return head.find(std::string("CustomName=") + kLastSettingsStyleName) != std::string::npos;
}

}  // namespace

bool IsSettingsFileName(std::string_view name) {
  if (name.size() != 36 || name.substr(32) != ".ini") return false;
  return std::all_of(name.begin(), name.begin() + 32,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

int32_t RemoveOldSettingsFiles(const std::string& folder, const std::string& current, size_t keep) {
  struct Found {
    std::string path;
    int64_t written;
  };
  std::vector<Found> found;
  for (const std::wstring& entry : plat::FolderEntries(plat::Utf8ToWide(folder))) {
    const std::string name = plat::WideToUtf8(entry);
    if (!IsSettingsFileName(name)) continue;
    const std::string path = folder + "/" + name;
    plat::FileFacts facts;
    if (path == current || !plat::GetFileFacts(path, false, &facts) || facts.link || !facts.regular) continue;
    if (NamesLastSettings(path)) found.push_back({path, facts.modifyTime});
  }
  // The file just saved is one of the kept ones.
  const size_t others = keep > 0 ? keep - 1 : 0;
  if (found.size() <= others) return 0;
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.written > b.written; });
  int32_t removed = 0;
  for (size_t i = others; i < found.size(); ++i)
    removed += plat::RemoveFile(plat::Utf8ToWide(found[i].path)) ? 1 : 0;
  return removed;
}

}  // namespace MyApp
