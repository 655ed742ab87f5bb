/*
 * Turns the profile's list of type numbers into the picture types the program opens, and answers
 * from it what the open dialog offers and whether an extension is supported. The known types fill
 * one map, the openable ones are picked from it in the order the setting names them, and the
 * extension set is built from those at the first extension query. The dialog and extension queries
 * take the fill lock; the loading steps beneath them take none and rely on the caller for it.
 */
#include "app/framework/FileExtService.h"

#include "app/framework/IniParser.h"
#include "foundation/StringUtils.h"

namespace MyApp {
namespace {

// Folds A to Z alone, so the result does not depend on the locale; other letters keep their case.
std::wstring AsciiLower(std::wstring s) {
  for (auto& c : s) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return s;
}

}  // namespace

std::set<std::wstring> SplitExtensionPatterns(const std::wstring& patterns) {
  std::set<std::wstring> out;
  size_t start = 0;
  // The test allows start to equal the size, which gives one last empty piece after a closing
  // semicolon; the next start lies past the size and ends the loop.
  while (start <= patterns.size()) {
    size_t end = patterns.find(L';', start);
    if (end == std::wstring::npos) end = patterns.size();
    std::wstring piece = patterns.substr(start, end - start);
    const size_t star = piece.find(L'*');
    // Everything up to the first star goes, so "*.jpg" is kept as ".jpg" and a lookup must bring
    // the dot too. A bare "*" leaves an empty piece, which is dropped.
    if (star != std::wstring::npos) piece = piece.substr(star + 1);
    if (!piece.empty()) out.insert(AsciiLower(piece));
    start = end + 1;
  }
  return out;
}

CFileExtService::CFileExtService(IAPPProfile* profile, IAPPFramework* framework)
    : m_profile(profile), m_framework(framework) {}

HRESULT CFileExtService::InternalQueryInterface(REFIID iid, void** out) {
  if (!out) return E_FAIL;
  if (iid == IID_IUnknown || iid == IID_IAPPFileExtServ) {
    IAPPFileExtServ* self = this;
    *out = self;
    AddRef();
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CFileExtService::LoadSupportedTypes() {
  if (!m_profile) return S_OK;
  if (m_types.empty()) {
    const FileTypeInfo rows[] = {
        {L"JPEG (*.jpg;*.jpeg)", L"*.jpg;*.jpeg", 1, "IDS_NAME_JPG"},
        {L"Windows Bitmap (*.bmp)", L"*.bmp", 2, "IDS_NAME_BMP"},
        {L"Tagged Image Files (*.tif;*.tiff)", L"*.tif;*.tiff", 3, "IDS_NAME_TIF"},
        {L"Portable Network Graphics (*.png)", L"*.png", 4, "IDS_NAME_PNG"},
        {L"Targa Files (*.tga)", L"*.tga", 7, "IDS_NAME_TGA"},
        {L"CompuServe GIF (*.gif)", L"*.gif", 5, "IDS_NAME_GIF"},
        {L"PC Paintbrush (*.pcx)", L"*.pcx", 6, "IDS_NAME_PCX"},
        {L"Flash Pix (*.fpx)", L"*.fpx", 8, "IDS_NAME_FPX"},
        {L"Pixary File (*.zqj)", L"*.zqj", 9, "IDS_NAME_ZQJ"},
        {L"Photoshop PSD (*.psd)", L"*.psd", 10, "IDS_NAME_PSD"},
        {L"Raw Files", L"*.cr2;*.crw;*.arw;*.raw;*.srw;*.pef;*.dng;*.erf;*.mrw;*.nef;*.orf;*.raf;*.rw2", 11,
         "IDS_NAME_RAW"},
    };
    for (const auto& r : rows) m_types[r.typeId] = r;
  }
  if (m_types.empty()) return E_FAIL;
  std::string value;
  m_profile->GetAppString("PhotoSupport", "OpenType", "1;2;3;4", value);
  m_openable.clear();
  if (value.empty()) return E_FAIL;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    // Numbers not in the table are skipped and the setting's order is kept: "2;99;1" gives BMP,
    // then JPEG. A number named twice is listed twice.
    auto it = m_types.find(LeadingInt(value.substr(start, end - start)));
    if (it != m_types.end()) m_openable.push_back(it->second);
    start = end + 1;
  }
  return S_OK;
}

HRESULT CFileExtService::EnsureLoaded() {
  // An empty list counts as not loaded, so a setting that yields no type is read again at the next
  // call.
  if (!m_openable.empty()) return S_OK;
  return LoadSupportedTypes();
}

std::vector<std::pair<std::wstring, std::wstring>> CFileExtService::OpenDialogFilters() {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  std::lock_guard<std::mutex> g(m_fillLock);
  if (Failed(EnsureLoaded()) || m_openable.empty()) return out;
  // Localized labels come from the main window manager's string table; without it (this build has
  // none yet) the table's own texts stand.
  std::wstring all;
  for (const auto& t : m_openable) all += (all.empty() ? L"" : L";") + t.patterns;
  out.emplace_back(L"All Pictures", all);
  for (const auto& t : m_openable) out.emplace_back(t.description, t.patterns);
  return out;
}

HRESULT CFileExtService::BuildOpenDialogFilter(std::wstring& filter) {
  filter.clear();
  {
    // The inner block gives the lock back before OpenDialogFilters takes it again; std::mutex is
    // not recursive, so keeping it would block this thread on itself.
    std::lock_guard<std::mutex> g(m_fillLock);
    const HRESULT hr = EnsureLoaded();
    if (Failed(hr)) return hr;
  }
  for (const auto& [label, patterns] : OpenDialogFilters()) {
    filter += label;
    filter += L'\0';
    filter += patterns;
    filter += L'\0';
  }
  if (!filter.empty()) filter += L'\0';
  return S_OK;
}

HRESULT CFileExtService::BuildExtensionMap() {
  const HRESULT hr = EnsureLoaded();
  if (Failed(hr)) return hr;
  std::wstring joined;
  for (const auto& t : m_openable) joined += t.patterns + L";";
  // All openable patterns share category 0, so GetFileTypeOfExt answers 0 or -1, not a typeId.
  m_extensions[0] = SplitExtensionPatterns(joined);
  return S_OK;
}

int32_t CFileExtService::GetFileTypeOfExt(const wchar_t* extension) {
  if (!extension) return -1;
  std::lock_guard<std::mutex> g(m_fillLock);
  if (m_extensions.empty()) BuildExtensionMap();
  const std::wstring ext = AsciiLower(extension);
  for (const auto& [category, set] : m_extensions) {
    if (set.count(ext)) return category;
  }
  return -1;
}

BOOL CFileExtService::IsSupportedExt(const wchar_t* extension) {
  return GetFileTypeOfExt(extension) >= 0 ? 1 : 0;
}

}  // namespace MyApp
