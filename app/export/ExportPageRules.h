#pragma once
// The rules of the export dialog's settings that need no window: cleaning typed names, the quality
// box, the output size list, the example file name, the sub-folder stamp, the summary's date
// and megabytes, the
// deletion cover's percentage and the dialog's place in the work area.

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace MyApp {

// Typed names (the rename rule, the sub-folder) keep at most this many characters.
constexpr size_t kMaxNameChars = 259;

// Format indexes of the format list.
constexpr int32_t kFormatJpeg = 0;
constexpr int32_t kFormatTiff = 1;
// Quality presets: high, medium, low, custom.
constexpr int32_t kQualityCustomIndex = 3;
// Size list indexes with a fixed meaning: the photo's own size and the screen's.
constexpr int32_t kSizeOriginalIndex = 0;
constexpr int32_t kSizeScreenIndex = 1;
// After-export actions.
constexpr int32_t kAfterNothing = 0;
constexpr int32_t kAfterSleep = 1;
constexpr int32_t kAfterShutDown = 2;

// The text without the characters a file name cannot hold (" * / : < > ? \ |), cut to kMaxNameChars;
// `changed` says whether anything was removed.
std::wstring CleanNameText(const std::wstring& text, bool* changed);

// The number typed into the quality box, within 0-100; `clamped` when the text said otherwise.
int32_t ParseQualityText(const std::wstring& text, bool* clamped);
// The quality of a preset index (3: the stored custom quality).
int32_t QualityForIndex(int32_t index, int32_t custom);

std::wstring ExtensionForFormat(int32_t formatIndex);
// The first output name the export file naming makes: "<rule>_1<ext>", or "Photoname<ext>".
std::wstring ExampleFileName(const std::wstring& renameRule, int32_t formatIndex);

// The ";"-separated size list; an empty text gives no entry, a trailing empty part is dropped.
std::vector<std::wstring> SplitSizeList(const std::wstring& text);
// The output size of a size index: (0, 0) the photo's own, the screen for index 1, else a square box.
std::pair<uint32_t, uint32_t> ComputeResize(int32_t index, const std::vector<std::wstring>& sizes,
                                            uint32_t screenWidth, uint32_t screenHeight);

// The sub-folder name made of the local time: year, month, day, hour and minute ("202612180935").
std::wstring SubFolderStamp(const std::tm& local);
// Where the results go: the export path, inside its sub-folder when that option is on (not with the
// photos' own folders, where the destination is unused). Ends with '/' unless empty.
std::wstring DestinationFolder(const std::wstring& exportPath, int32_t createSubFolder,
                               const std::wstring& subFolderName, int32_t toSourceFolder);

// The user's locale for dates: LC_ALL, else LC_TIME, else LANG (empty when none is set).
std::string UserTimeLocale();
// A day as the locale writes it (its short date, "31.12.2026" in de_DE); ISO 8601 ("2026-12-31") in
// the POSIX locale, without a locale or with one this machine does not have.
std::wstring LocalDateText(const std::tm& local, const std::string& localeName);

// The summary's megabytes: whole megabytes written, plus one.
uint64_t SpaceUsedMegabytes(uint64_t bytes);
// The deletion cover's text after file `index` of `count` ("25%"); empty when the cover goes.
std::wstring DeleteProgressText(int32_t index, int32_t count);

// The dialog of width x height centred in the work area (left, top, right, bottom), with the halves of
// the differences taken in integer division: an odd difference leaves the rectangle one wider.
struct CentredRect {
  int32_t left, top, right, bottom;
  bool operator==(const CentredRect&) const = default;
};
CentredRect CentreInWorkArea(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                             int32_t height);

}  // namespace MyApp
