/*
 * Finds, loads and reads the skin and language files under a base folder. The path functions build
 * a file's location, LoadResourceDictionary turns the file into a dictionary, and two holders keep
 * the results: CSkinResourceSet merges one dictionary per kind into a shared container,
 * CAppStringResource keeps the strings of one language. Both load the new file before they let go
 * of the old one, so a failed load leaves the previous resources in use.
 */
#include "app/mainwnd/AppResources.h"

#include <cwchar>

#include "foundation/StringUtils.h"
#include "platform/Text.h"
#include "ui/core/QulValue.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Application.h"

namespace MyApp {

using namespace PubQuillon;

// Joins with exactly one slash and turns backslashes into slashes: "C:\App\" and "\Skin\a.xml"
// give "C:/App/Skin/a.xml". With an empty folder the rest comes back without its leading slashes.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& rest) {
  std::wstring a = folder, b = rest;
  for (auto* s : {&a, &b})
    for (wchar_t& c : *s)
      if (c == L'\\') c = L'/';
  while (!b.empty() && b.front() == L'/') b.erase(b.begin());
  if (a.empty()) return b;
  if (a.back() != L'/') a += L'/';
  return a + b;
}

// The variant matters for string files alone: name "en" with variant "menu" gives
// "language/en/String-Resource-menu.xml" under the base. An unknown kind gives an empty path, not
// the base folder.
std::wstring BuildResourcePath(const std::wstring& base, int32_t kind, const std::wstring& name,
                               const wchar_t* variant) {
  std::wstring rel;
  switch (kind) {
    case kResourceSkin:
      rel = L"Skin/" + name + L"/Skin-Resource.xml";
      break;
    case kResourceAnimation:
      rel = L"Skin/" + name + L"/Animation-Res.xml";
      break;
    case kResourceLanguage:
      rel = L"language/" + name + L"/Lang-Resource.xml";
      break;
    case kResourceString:
      rel = L"language/" + name + L"/String-Resource" + (variant ? std::wstring(L"-") + variant : L"") +
            L".xml";
      break;
    default:
      return {};
  }
  return JoinPath(base, rel);
}

std::wstring GetSkinImagePath(const std::wstring& base, const std::wstring& skin, const std::wstring& file) {
  return JoinPath(base, L"Skin/" + skin + L"/Image/" + file);
}

// Fills %d, %s and %ls in order with ready-made texts and turns %% into one sign: "%d of %ls,
// 100%%" with "3" and "9" gives "3 of 9, 100%". Inserted texts are not scanned again, so a percent
// sign inside an argument stays as it is.
std::wstring FormatResourceText(const std::wstring& format, std::initializer_list<std::wstring> args) {
  std::wstring out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    size_t j = i + 1;
    if (format[j] == L'%') {
      out += L'%';
      i = j;
      continue;
    }
    if (format[j] == L'l' && j + 1 < format.size() && format[j + 1] == L's') ++j;
    if ((format[j] == L'd' || format[j] == L's') && next != args.end()) {
      out += *next++;
      i = j;
      continue;
    }
    // An unknown placeholder, or one with no argument left, stays in the text: the percent sign is
    // copied here and the characters after it on the next turns.
    out += format[i];
  }
  return out;
}

// The caller takes over the returned reference, as Adopt does at the uses below. Null means that
// the file could not be loaded.
Resources* LoadResourceDictionary(const std::wstring& path) {
  MarkupFileLoader loader;
  Resources* out = nullptr;
  if (!loader.LoadResourceFile(path, &out)) return nullptr;
  return out;
}

CSkinResourceSet::~CSkinResourceSet() {
  // The set's own references to the merged dictionaries go first; Detach then hands the container
  // to Dispose, so the member does not release it a second time.
  m_loaded.clear();
  if (m_container) Object::Dispose(m_container.Detach());
}

Resources* CSkinResourceSet::LoadResourceFile(int32_t kind, const std::wstring& name,
                                              const wchar_t* variant) {
  if (!GetApplication() || m_base.empty()) return nullptr;
  return LoadResourceDictionary(BuildResourcePath(m_base, kind, name, variant));
}

// Returns 1 when a new dictionary was put in place. The result is 0 both for a failed load and for
// a name already loaded, compared without regard to case: "black" after "Black" reads no file.
int32_t CSkinResourceSet::LoadDictionary(int32_t kind, const std::wstring& name) {
  if (name.empty() || !GetApplication()) return 0;
  auto it = m_loaded.find(kind);
  if (it != m_loaded.end() && CompareNoCase(std::wstring_view(it->second.name), std::wstring_view(name)) == 0)
    return 0;
  Ref<Resources> loaded = Adopt(LoadResourceFile(kind, name, nullptr));
  if (!loaded) return 0;
  if (!m_container) m_container = Make<Resources>();
  // The old dictionary of this kind leaves the container before the new one enters, so two skins
  // are not merged at once. The iterator is still valid, as m_loaded changes only below.
  if (it != m_loaded.end()) m_container->RemoveMerged(it->second.dictionary.Get(), 0);
  m_container->InsertMerged(-1, loaded.Get());
  m_loaded[kind] = {loaded, name};
  return 1;
}

// Unlike LoadDictionary it does not compare with the present language, so asking for the same one
// reads the file again.
int32_t CAppStringResource::LoadLanguage(const std::wstring& language) {
  if (language.empty() || m_fileName.empty() || m_base.empty()) return 0;
  Ref<Resources> loaded =
      Adopt(LoadResourceDictionary(JoinPath(m_base, L"language/" + language + L"/" + m_fileName)));
  if (!loaded) return 0;
  m_dictionary = loaded;
  m_language = language;
  return 1;
}

// A missing dictionary, a null or unknown id and a value that is not text all give an empty
// string. The text is copied into the result before v releases the value.
std::wstring CAppStringResource::LoadString(const char* id) const {
  if (!m_dictionary || !id) return {};
  Ref<QulValue> v = Adopt(m_dictionary->Find(id));
  if (!v) return {};
  const wchar_t* text = nullptr;
  if (!v->GetWString(&text) || !text) return {};
  return text;
}

}  // namespace MyApp
