#pragma once
// The settings files that confirmed runs of the plug-in edition save for the filter module to replay:
// "<GUID>.ini" (32 upper-case hexadecimal digits) in the per-user data folder, a style file whose
// header names it "LastPSDIY". Every confirmed run saves a new one; only the newest few are kept, so
// that the folder does not fill with files nobody will replay.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace MyApp {

inline constexpr const char* kLastSettingsStyleName = "LastPSDIY";
inline constexpr size_t kKeptSettingsFiles = 5;

// "0123456789ABCDEF0123456789ABCDEF.ini"
bool IsSettingsFileName(std::string_view name);

// Removes the edition's settings files of `folder` but the `keep` newest (by last write), never the
// file `current` (the one just saved). A file counts as the edition's when its name has the form above
// and its header names it "LastPSDIY"; links and other files are left alone. The number removed.
int32_t RemoveOldSettingsFiles(const std::string& folder, const std::string& current, size_t keep);

}  // namespace MyApp
