/*
 * Checks the text helpers: conversion between UTF-8 and wide text, case changes and comparison
 * limited to ASCII letters, and trimming in place.
 */
#include "foundation/StringUtils.h"

#include <gtest/gtest.h>

namespace {

using namespace MyApp;

TEST(StringUtils, ConversionsTreatNullAsEmpty) {
  EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(AnsiToWide(nullptr), L"");
  EXPECT_EQ(WideToAnsi(nullptr), "");
  // The literal is split because a hex escape takes in as many hex digits as follow, and 'e' is
  // one.
  EXPECT_EQ(Utf8ToWide("Gr\xC3\xBC\xC3\x9F"
                       "e"),
            L"Gr\u00FC\u00DFe");
  // The second character lies above U+FFFF and takes four bytes in UTF-8.
  EXPECT_EQ(WideToUtf8(L"\u4EBA\U0001F600"), "\xE4\xBA\xBA\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToAnsi(L"caf\u00E9"), "caf\xC3\xA9");
}

TEST(StringUtils, CaseChangesOnlyAsciiLetters) {
  std::wstring w = L"Caf\u00E9 Photo_01.JPG";
  ToUpperCase(w);
  EXPECT_EQ(w, L"CAF\u00E9 PHOTO_01.JPG");
  ToLowerCase(w);
  EXPECT_EQ(w, L"caf\u00E9 photo_01.jpg");
  std::string n = "Ab[Z]\xC3\x89";
  ToLowerCase(n);
  EXPECT_EQ(n, "ab[z]\xC3\x89");
  EXPECT_EQ(CompareNoCase(std::string_view("PATH"), std::string_view("path")), 0);
  // True only after folding, since 'B' (66) is below 'a' (97).
  EXPECT_LT(CompareNoCase(std::string_view("a"), std::string_view("B")), 0);
  EXPECT_GT(CompareNoCase(std::wstring_view(L"ab"), std::wstring_view(L"A")), 0);
}

TEST(StringUtils, TrimRemovesCWhiteSpaceOnly) {
  struct Case {
    std::wstring in, left, right, both;
  } cases[] = {
      {L"", L"", L"", L""},
      {L" \t\r\n\v\f", L"", L"", L""},
      {L"  a b  ", L"a b  ", L"  a b", L"a b"},
      {L"\u00A0x\u00A0", L"\u00A0x\u00A0", L"\u00A0x\u00A0", L"\u00A0x\u00A0"},  // no-break space is kept
  };
  for (const auto& c : cases) {
    // The functions change their argument, so each gets its own copy of the input.
    std::wstring l = c.in, r = c.in, b = c.in;
    TrimLeft(l);
    TrimRight(r);
    TrimString(b);
    EXPECT_EQ(l, c.left);
    EXPECT_EQ(r, c.right);
    EXPECT_EQ(b, c.both);
  }
  std::string s = "\t value \n";
  TrimString(s);
  EXPECT_EQ(s, "value");
}

}  // namespace
