#pragma once
// Text conversions and in-place case and white-space edits. A null input gives an empty string.
// Narrow text towards the system is UTF-8; the "ANSI" forms are the same conversion here, since
// the system's narrow code page is UTF-8 and every character maps.

#include <string>
#include <string_view>

namespace MyApp {

std::wstring Utf8ToWide(const char* utf8);
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(const wchar_t* wide);
std::string WideToUtf8(std::wstring_view wide);
std::wstring AnsiToWide(const char* ansi);
std::string WideToAnsi(const wchar_t* wide);

// ASCII letters only, as the C library does in its default locale.
void ToUpperCase(std::wstring& text);
void ToLowerCase(std::wstring& text);
void ToUpperCase(std::string& text);
void ToLowerCase(std::string& text);

// White space as the C library's isspace in the default locale: space, \t, \n, \v, \f, \r.
void TrimLeft(std::wstring& text);
void TrimRight(std::wstring& text);
void TrimString(std::wstring& text);
void TrimLeft(std::string& text);
void TrimRight(std::string& text);
void TrimString(std::string& text);

// ASCII case-insensitive comparison (other characters by value), as _stricmp / _wcsicmp.
int CompareNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace MyApp
