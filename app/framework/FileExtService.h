#pragma once
// Which image files the application opens: a fixed table of eleven known types, the openable ones
// chosen by "AppConfig.set" [PhotoSupport] OpenType (default "1;2;3;4": JPEG, BMP, TIFF, PNG), the
// open dialog's filter built from them, and the extension test the folder scan asks.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/framework/Interfaces.h"
#include "foundation/AppAutoPtr.h"

namespace MyApp {

struct FileTypeInfo {
  std::wstring description;  // shown when no localized name exists
  std::wstring patterns;     // "*.jpg;*.jpeg"
  int32_t typeId = 0;        // the number "OpenType" names
  std::string nameId;        // string id of the localized description
};

class CFileExtService final : public CUnknownObject<IAPPFileExtServ> {
 public:
  // `framework` may be null; no reference is added to it.
  CFileExtService(IAPPProfile* profile, IAPPFramework* framework);

  HRESULT LoadSupportedTypes();
  // The filter as zero-terminated label/pattern texts closed by an empty one (so it ends in two zeros);
  // an empty text when no type is openable. Negative when "OpenType" is empty.
  HRESULT BuildOpenDialogFilter(std::wstring& filter);
  // The same as (label, patterns) pairs, for pickers that take them so.
  std::vector<std::pair<std::wstring, std::wstring>> OpenDialogFilters();

  int32_t GetFileTypeOfExt(const wchar_t* extension) override;
  BOOL IsSupportedExt(const wchar_t* extension) override;

  const std::vector<FileTypeInfo>& OpenableTypes() const { return m_openable; }

 protected:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override;

 private:
  ~CFileExtService() override = default;
  HRESULT BuildExtensionMap();
  HRESULT EnsureLoaded();

  CAppAutoPtr<IAPPProfile> m_profile;
  [[maybe_unused]] IAPPFramework* m_framework;  // no reference; its string table will give localized labels
  std::mutex m_fillLock;                        // the first filling may come from two threads at once
  std::map<int32_t, FileTypeInfo> m_types;
  std::vector<FileTypeInfo> m_openable;
  std::map<int32_t, std::set<std::wstring>> m_extensions;
};

// "*.jpg;*.JPEG;" -> {".jpg", ".jpeg"}
std::set<std::wstring> SplitExtensionPatterns(const std::wstring& patterns);

}  // namespace MyApp
