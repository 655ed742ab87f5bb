#pragma once
// Text conversions between the three encodings the system meets:
//   wide (wchar_t, UTF-32 here) in memory, UTF-16 (char16_t) inside records with a fixed byte layout,
//   UTF-8 towards the operating system, SQL and files.
// Invalid input never fails: an ill-formed sequence becomes U+FFFD.

#include <string>
#include <string_view>

namespace plat {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

std::u16string WideToUtf16(std::wstring_view wide);
std::wstring Utf16ToWide(std::u16string_view utf16);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Length of a NUL-terminated UTF-16 text inside a fixed field of at most `capacity` units.
size_t Utf16Length(const char16_t* text, size_t capacity);

}  // namespace plat
