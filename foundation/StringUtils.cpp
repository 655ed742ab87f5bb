#include "foundation/StringUtils.h"

#include <algorithm>
#include <cstdint>

#include "platform/Text.h"

namespace MyApp {
namespace {

template <typename C>
C Upper(C c) {
  return (c >= C('a') && c <= C('z')) ? static_cast<C>(c - C('a') + C('A')) : c;
}
template <typename C>
C Lower(C c) {
  return (c >= C('A') && c <= C('Z')) ? static_cast<C>(c - C('A') + C('a')) : c;
}
template <typename C>
bool Space(C c) {
  return c == C(' ') || (c >= C('\t') && c <= C('\r'));
}

template <typename S>
void TrimLeftT(S& s) {
  size_t i = 0;
  while (i < s.size() && Space(s[i])) ++i;
  s.erase(0, i);
}
template <typename S>
void TrimRightT(S& s) {
  size_t n = s.size();
  while (n > 0 && Space(s[n - 1])) --n;
  s.resize(n);
}

template <typename V>
int CompareNoCaseT(V a, V b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compare as unsigned values after folding upper case to lower case.
    const auto x = static_cast<uint32_t>(Lower(a[i])) & (sizeof(a[i]) == 1 ? 0xFFu : 0xFFFFFFFFu);
    const auto y = static_cast<uint32_t>(Lower(b[i])) & (sizeof(b[i]) == 1 ? 0xFFu : 0xFFFFFFFFu);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::wstring Utf8ToWide(const char* utf8) {
  return utf8 ? plat::Utf8ToWide(utf8) : std::wstring();
}
std::wstring Utf8ToWide(std::string_view utf8) {
  return plat::Utf8ToWide(utf8);
}
std::string WideToUtf8(const wchar_t* wide) {
  return wide ? plat::WideToUtf8(wide) : std::string();
}
std::string WideToUtf8(std::wstring_view wide) {
  return plat::WideToUtf8(wide);
}
std::wstring AnsiToWide(const char* ansi) {
  return Utf8ToWide(ansi);
}
std::string WideToAnsi(const wchar_t* wide) {
  return WideToUtf8(wide);
}

void ToUpperCase(std::wstring& text) {
  for (auto& c : text) c = Upper(c);
}
void ToLowerCase(std::wstring& text) {
  for (auto& c : text) c = Lower(c);
}
void ToUpperCase(std::string& text) {
  for (auto& c : text) c = Upper(c);
}
void ToLowerCase(std::string& text) {
  for (auto& c : text) c = Lower(c);
}

void TrimLeft(std::wstring& text) {
  TrimLeftT(text);
}
void TrimRight(std::wstring& text) {
  TrimRightT(text);
}
void TrimString(std::wstring& text) {
  TrimRightT(text);
  TrimLeftT(text);
}
void TrimLeft(std::string& text) {
  TrimLeftT(text);
}
void TrimRight(std::string& text) {
  TrimRightT(text);
}
void TrimString(std::string& text) {
  TrimRightT(text);
  TrimLeftT(text);
}

int CompareNoCase(std::string_view a, std::string_view b) {
  return CompareNoCaseT(a, b);
}
int CompareNoCase(std::wstring_view a, std::wstring_view b) {
  return CompareNoCaseT(a, b);
}

}  // namespace MyApp
