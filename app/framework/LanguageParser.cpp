/*
 * Lists the language folders that hold a "Lang-Resource.xml" and picks the current one from the
 * code in "App.set". Load fills the list and an index into it; GetCurrentLanguage reads them and
 * gives an empty string while no language is chosen.
 */
#include "app/framework/LanguageParser.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/framework/IniParser.h"
#include "foundation/FsPath.h"
#include "foundation/StringUtils.h"
#include "platform/Text.h"

namespace MyApp {

int32_t CAppLanguageParser::Load() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::wstring appSet = m_programFolder + L"App.set";
  // Returning here leaves an earlier list and choice in place, whereas a missing language folder
  // further down has already cleared both.
  if (!fs::is_regular_file(ToFsPath(appSet), ec)) return 0;
  CMyIniParser ini(true);
  std::string wanted;
  ini.Load(appSet);
  ini.GetString("USER", "LangCode", "en", wanted);
  const std::wstring wantedCode = plat::Utf8ToWide(wanted);
  m_current = -1;
  m_languages.clear();
  const fs::path folder = ToFsPath(GetLanguageFolder());
  if (!fs::is_directory(folder, ec)) return 0;
  // Directory order is whatever the file system gives; names in order make "the first" the same
  // on every machine.
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::error_code e2;
    if (entry.is_directory(e2) && fs::is_regular_file(entry.path() / "Lang-Resource.xml", e2)) {
      names.push_back(FromFsPath(entry.path().filename()));
    }
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (m_current < 0 && CompareNoCase(std::wstring_view(name), std::wstring_view(wantedCode)) == 0) {
      m_current = static_cast<int32_t>(m_languages.size());
    }
    m_languages.push_back(name);
  }
  // With "de", "en" and "fr" present, a wanted "EN" gives index 1, and an unknown code falls back
  // to index 0, "de". Without any folder the index stays -1, though Load still returns 1.
  if (m_current < 0 && !m_languages.empty()) m_current = 0;
  return 1;
}

std::wstring CAppLanguageParser::GetCurrentLanguage() const {
  if (m_current < 0 || static_cast<size_t>(m_current) >= m_languages.size()) return {};
  return m_languages[static_cast<size_t>(m_current)];
}

}  // namespace MyApp
