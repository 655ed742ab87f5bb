#pragma once
// The user-interface language, chosen once at start-up: the installed languages are the sub-folders of
// the program folder's "UI/language/" that hold a "Lang-Resource.xml"; "App.set" [USER] LangCode
// (default "en") names the wanted one, compared without regard to case; when it is not installed the
// first installed language (in name order) is taken.

#include <cstdint>
#include <string>
#include <vector>

namespace MyApp {

class CAppLanguageParser {
 public:
  // `programFolder` ends with '/'.
  explicit CAppLanguageParser(std::wstring programFolder) : m_programFolder(std::move(programFolder)) {}
  virtual ~CAppLanguageParser() = default;

  // 1 when the language folder was scanned; 0 when "App.set" or the folder is missing.
  int32_t Load();
  // The current language's code as its folder is named; empty when none is selected.
  std::wstring GetCurrentLanguage() const;
  std::wstring GetLanguageFolder() const { return m_programFolder + L"UI/language/"; }
  const std::vector<std::wstring>& Languages() const { return m_languages; }

 private:
  std::wstring m_programFolder;
  std::vector<std::wstring> m_languages;
  int32_t m_current = -1;
};

}  // namespace MyApp
