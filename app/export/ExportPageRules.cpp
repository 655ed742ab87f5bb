/*
 * Turns what the export dialog's user typed or chose into the values and texts the export works
 * with. The functions keep no state and can be called in any order; UserTimeLocale alone reads the
 * environment, and its answer is meant as the locale name for LocalDateText.
 */
#include "app/export/ExportPageRules.h"

#include <clocale>
#include <cstdlib>
#include <cwchar>

#include <locale.h>

namespace MyApp {

std::wstring CleanNameText(const std::wstring& text, bool* changed) {
  static constexpr wchar_t kRefused[] = L"\"*/:<>?\\|";
  std::wstring out;
  // Cut before the filtering: characters past the limit never move up to replace refused ones, and
  // `changed`, measured against the cut text, does not report the shortening itself.
  const std::wstring cut = text.substr(0, kMaxNameChars);
  // wcschr also finds the terminator of kRefused, so a null character needs its own test to be
  // kept.
  for (wchar_t c : cut)
    if (!std::wcschr(kRefused, c) || c == 0) out += c;
  if (changed) *changed = out.size() != cut.size();
  return out;
}

int32_t ParseQualityText(const std::wstring& text, bool* clamped) {
  // 31 characters bound the parsing. A longer run of digits makes wcstoll saturate, which still
  // lands above 100 or below 0 and is clamped. Text without a leading number gives 0 with
  // `clamped` false, and "85abc" gives 85.
  const std::wstring t = text.substr(0, 31);
  wchar_t* end = nullptr;
  const long long v = std::wcstoll(t.c_str(), &end, 10);
  int32_t q = 0;
  bool c = false;
  if (v > 100) {
    q = 100, c = true;
  } else if (v < 0) {
    q = 0, c = true;
  } else {
    q = static_cast<int32_t>(v);
  }
  if (clamped) *clamped = c;
  return q;
}

int32_t QualityForIndex(int32_t index, int32_t custom) {
  switch (index) {
    case 0:
      return 100;
    case 1:
      return 85;
    case 2:
      return 60;
    default:
      return custom;
  }
}

std::wstring ExtensionForFormat(int32_t formatIndex) {
  return formatIndex == kFormatTiff ? L".tiff" : L".jpg";
}

std::wstring ExampleFileName(const std::wstring& renameRule, int32_t formatIndex) {
  const std::wstring ext = ExtensionForFormat(formatIndex);
  // "Trip" with TIFF gives "Trip_1.tiff".
  return renameRule.empty() ? L"Photoname" + ext : renameRule + L"_1" + ext;
}

std::vector<std::wstring> SplitSizeList(const std::wstring& text) {
  std::vector<std::wstring> out;
  if (text.empty()) return out;
  size_t at = 0;
  while (true) {
    // Empty parts in the middle are kept, so later entries hold their index: "800;;1200;" gives
    // "800", "" and "1200".
    const size_t semi = text.find(L';', at);
    if (semi == std::wstring::npos) {
      if (at < text.size()) out.push_back(text.substr(at));
      break;
    }
    out.push_back(text.substr(at, semi - at));
    at = semi + 1;
  }
  return out;
}

std::pair<uint32_t, uint32_t> ComputeResize(int32_t index, const std::vector<std::wstring>& sizes,
                                            uint32_t screenWidth, uint32_t screenHeight) {
  // Tested before the list is looked at, so the screen size works even with an empty list.
  if (index == kSizeScreenIndex) return {screenWidth, screenHeight};
  if (index == kSizeOriginalIndex || index < 0 || static_cast<size_t>(index) >= sizes.size()) return {0, 0};
  // An entry that does not start with a number reads as 0 and so means the photo's own size, as
  // does one above 100000.
  const unsigned long n = std::wcstoul(sizes[static_cast<size_t>(index)].c_str(), nullptr, 10);
  const uint32_t side = n > 100000 ? 0 : static_cast<uint32_t>(n);  // no sensible box is larger
  return {side, side};
}

std::wstring SubFolderStamp(const std::tm& local) {
  wchar_t buffer[32];
  // tm counts years from 1900 and months from 0, hence the additions.
  std::swprintf(buffer, 32, L"%04d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  return buffer;
}

std::wstring DestinationFolder(const std::wstring& exportPath, int32_t createSubFolder,
                               const std::wstring& subFolderName, int32_t toSourceFolder) {
  if (exportPath.empty()) return std::wstring();
  std::wstring folder = exportPath;
  if (folder.back() != L'/') folder += L'/';
  // "." and ".." would name the export path itself or its parent, not a folder inside it.
  if (!toSourceFolder && createSubFolder && !subFolderName.empty() && subFolderName != L"." &&
      subFolderName != L"..")
    folder += subFolderName + L"/";
  return folder;
}

uint64_t SpaceUsedMegabytes(uint64_t bytes) {
  // 0 bytes give 1, and 1572864 bytes (one and a half megabytes) give 2.
  return bytes / 1048576u + 1u;
}

std::string UserTimeLocale() {
  // A variable set to an empty text is passed over like one that is not set.
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return std::string();
}

std::wstring LocalDateText(const std::tm& local, const std::string& localeName) {
  // The POSIX locale's own short date is the American one with a two-digit year: ISO is read one way only.
  const bool posix =
      localeName.empty() || localeName == "C" || localeName == "POSIX" || localeName.rfind("C.", 0) == 0;
  if (!posix) {
    // A locale object of its own leaves the process's locale alone. It is null when the machine
    // lacks that locale, and the code then falls through to the ISO form.
    if (locale_t locale = newlocale(LC_TIME_MASK, localeName.c_str(), static_cast<locale_t>(nullptr))) {
      wchar_t buffer[64];
      const size_t n = wcsftime_l(buffer, 64, L"%x", &local, locale);
      freelocale(locale);
      // Zero means that the date did not fit or came out empty; the ISO form is used then too.
      if (n > 0) return std::wstring(buffer, n);
    }
  }
  wchar_t buffer[32];
  std::swprintf(buffer, 32, L"%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return buffer;
}

std::wstring DeleteProgressText(int32_t index, int32_t count) {
  // The last file gives no text, so "100%" is never shown.
  if (count <= 0 || index + 1 >= count) return std::wstring();
  // The fraction is dropped: after the first of three files the text is "33%".
  const int32_t percent = static_cast<int32_t>((index + 1) * 100.0 / count);
  return std::to_wstring(percent) + L"%";
}

CentredRect CentreInWorkArea(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                             int32_t height) {
  // A work area 101 wide and a dialog 50 wide give m = 25, so the rectangle runs from 25 to 76. A
  // dialog larger than the area gives negative halves and reaches past both edges.
  const int32_t m = ((right - left) - width) / 2, n = ((bottom - top) - height) / 2;
  return {left + m, top + n, right - m, bottom - n};
}

}  // namespace MyApp
