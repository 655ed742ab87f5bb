#pragma once
// Version information of binaries and the per-user data folder derived from it.

#include <cstdint>
#include <string>

namespace MyApp {

// "major.minor.build.revision" of the file's version record, and the four numbers through the
// out-parameters (each may be null); empty when the file is null or empty or has no record.
std::wstring GetFileVersionText(const wchar_t* file, uint32_t* major, uint32_t* minor, uint32_t* build,
                                uint32_t* revision);

// The per-user data folder: GetAppDataFolder() joined with the company name up to its first comma or
// space, the product name and, with `withVersion`, "major.minor.build", each followed by '/'. The
// base folder alone when the file is null or lacks a record, a company or a product name.
std::wstring GetFileVersionPath(const wchar_t* file, bool withVersion);

}  // namespace MyApp
