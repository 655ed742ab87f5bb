#include "foundation/VersionUtils.h"

#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/VersionInfo.h"

namespace MyApp {

std::wstring GetFileVersionText(const wchar_t* file, uint32_t* major, uint32_t* minor, uint32_t* build,
                                uint32_t* revision) {
  if (!file || !*file) return std::wstring();
  std::wstring path = NormalizePath(file);
  const auto v = plat::ReadFileVersion(WideToUtf8(std::wstring_view(path)));
  if (!v) return std::wstring();
  if (major) *major = v->major;
  if (minor) *minor = v->minor;
  if (build) *build = v->build;
  if (revision) *revision = v->revision;
  return std::to_wstring(v->major) + L"." + std::to_wstring(v->minor) + L"." + std::to_wstring(v->build) +
         L"." + std::to_wstring(v->revision);
}

std::wstring GetFileVersionPath(const wchar_t* file, bool withVersion) {
  const std::wstring base = GetAppDataFolder();
  if (!file || !*file) return base;
  const auto v = plat::ReadFileVersion(WideToUtf8(std::wstring_view(NormalizePath(file))));
  if (!v) return base;
  std::wstring company = Utf8ToWide(std::string_view(v->company));
  const std::wstring product = Utf8ToWide(std::string_view(v->product));
  if (company.empty() || product.empty()) return base;
  const size_t cut = company.find_first_of(L", ");
  if (cut != std::wstring::npos) company.resize(cut);
  std::wstring relative = company + L"/" + product + L"/";
  if (withVersion)
    relative += std::to_wstring(v->major) + L"." + std::to_wstring(v->minor) + L"." +
                std::to_wstring(v->build) + L"/";
  return AppendPath(base.c_str(), relative.c_str());
}

}  // namespace MyApp
