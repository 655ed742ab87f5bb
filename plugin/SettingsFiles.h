#pragma once
// The settings files that confirmed runs of the plug-in edition save for the filter module to replay:
// "<GUID>.ini" (32 upper-case hexadecimal digits) in the per-user data folder, a style file whose
// header names it "LastPSDIY". Every confirmed run saves a new one, and none is removed: the editor's
// recorded actions name them, each its own.

#include <string_view>

namespace MyApp {

inline constexpr const char* kLastSettingsStyleName = "LastPSDIY";

// "0123456789ABCDEF0123456789ABCDEF.ini"
bool IsSettingsFileName(std::string_view name);

}  // namespace MyApp
