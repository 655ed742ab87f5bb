#pragma once
// The resource files of the UI and the rules that name them: the skin dictionary, the skin's
// animation dictionary, the language dictionary and the string resource, all under the program
// folder's "UI"; the skin resource set merges what it loads into one container, and the string
// resource answers texts by id ("IDS_...").

#include <cstdint>
#include <map>
#include <string>

#include "ui/core/Resources.h"

namespace MyApp {

using PubQuillon::Ref;
using PubQuillon::Resources;

// Kinds of BuildResourcePath.
inline constexpr int32_t kResourceSkin = 0;
inline constexpr int32_t kResourceAnimation = 1;
inline constexpr int32_t kResourceLanguage = 2;
inline constexpr int32_t kResourceString = 3;

// base + the relative path of the kind; empty for an unknown kind. Paths use '/'.
std::wstring BuildResourcePath(const std::wstring& base, int32_t kind, const std::wstring& name,
                               const wchar_t* variant);
// base + "Skin/" + skin + "/Image/" + file.
std::wstring GetSkinImagePath(const std::wstring& base, const std::wstring& skin, const std::wstring& file);
// Joins a folder and a relative path with one '/'.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& rest);
// printf-style wide formatting with the text of a string resource (only %d, %s, %ls, %% are taken;
// anything else is printed as it stands, so a damaged string resource cannot read past the arguments).
std::wstring FormatResourceText(const std::wstring& format, std::initializer_list<std::wstring> args);

// A dictionary loaded from a resource markup file by full path, or null.
Resources* LoadResourceDictionary(const std::wstring& path);

class CSkinResourceSet {
 public:
  explicit CSkinResourceSet(std::wstring baseFolder) : m_base(std::move(baseFolder)) {}
  ~CSkinResourceSet();
  CSkinResourceSet(const CSkinResourceSet&) = delete;
  CSkinResourceSet& operator=(const CSkinResourceSet&) = delete;
  Resources* LoadResourceFile(int32_t kind, const std::wstring& name, const wchar_t* variant);
  // 1 when the kind's dictionary changed.
  int32_t LoadDictionary(int32_t kind, const std::wstring& name);
  Resources* GetContainer() const { return m_container.Get(); }

 private:
  std::wstring m_base;
  Ref<Resources> m_container;
  struct Loaded {
    Ref<Resources> dictionary;
    std::wstring name;
  };
  std::map<int32_t, Loaded> m_loaded;
};

class CAppStringResource {
 public:
  CAppStringResource(std::wstring fileName, std::wstring baseFolder)
      : m_fileName(std::move(fileName)), m_base(std::move(baseFolder)) {}
  // Keeps the dictionary and the language only when one loaded; 1 then.
  int32_t LoadLanguage(const std::wstring& language);
  // The text of an id; empty when it has none.
  std::wstring LoadString(const char* id) const;
  Resources* GetDictionary() const { return m_dictionary.Get(); }
  const std::wstring& GetLanguage() const { return m_language; }

 private:
  std::wstring m_fileName;
  std::wstring m_base;
  std::wstring m_language;
  Ref<Resources> m_dictionary;
};

}  // namespace MyApp
