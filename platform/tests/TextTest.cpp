/*
 * Checks the conversions between UTF-8, UTF-16 and wide strings on well-formed and ill-formed
 * text, and the length of fixed-size UTF-16 fields. A wide character holds a whole code point
 * here, as on Linux, while UTF-16 needs two units above U+FFFF.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

struct RoundTrip {
  const char* name;
  std::string utf8;
  std::wstring wide;
  std::u16string utf16;
};

TEST(Text, ConvertsEveryPlaneBothWays) {
  const RoundTrip cases[] = {
      {"empty", "", L"", u""},
      {"ascii", "Btn_Close", L"Btn_Close", u"Btn_Close"},
      {"two-byte", "Caf\xC3\xA9", L"Caf\u00E9", u"Caf\u00E9"},
      {"three-byte", "\xE4\xBA\xBA\xE5\x83\x8F", L"\u4EBA\u50CF", u"\u4EBA\u50CF"},
      {"astral", "\xF0\x9F\x98\x80", L"\U0001F600", u"\U0001F600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plat::Utf8ToWide(c.utf8), c.wide);
    EXPECT_EQ(plat::WideToUtf8(c.wide), c.utf8);
    EXPECT_EQ(plat::WideToUtf16(c.wide), c.utf16);
    EXPECT_EQ(plat::Utf16ToWide(c.utf16), c.wide);
    EXPECT_EQ(plat::Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(plat::Utf16ToUtf8(c.utf16), c.utf8);
  }
  EXPECT_EQ(plat::WideToUtf16(L"\U0001F600").size(), 2u);
}

TEST(Text, IllFormedInputBecomesReplacementCharacter) {
  // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part of
  // the escape.
  EXPECT_EQ(plat::Utf8ToWide("a\xFF"
                             "b"),
            L"a\uFFFDb");
  EXPECT_EQ(plat::Utf8ToWide("\xC3"), L"\uFFFD");          // truncated sequence
  EXPECT_EQ(plat::Utf8ToWide("\xC0\xAF"), L"\uFFFD");      // overlong '/'
  EXPECT_EQ(plat::Utf8ToWide("\xED\xA0\x80"), L"\uFFFD");  // encoded surrogate
  EXPECT_EQ(plat::Utf8ToWide("\xE4\xBA"
                             "x"),
            L"\uFFFDx");  // broken sequence keeps the next byte
  // A high surrogate without its low half: it alone is replaced, and the "b" after it must
  // survive.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(plat::Utf16ToWide(lone), L"a\uFFFDb");
  // One past U+10FFFF, the last code point. EF BF BD is U+FFFD in UTF-8.
  EXPECT_EQ(plat::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}

TEST(Text, FixedFieldLengthStopsAtCapacity) {
  // All four units are used and no terminator follows, so only the capacity ends the count.
  const char16_t field[4] = {u'a', u'b', u'c', u'd'};
  EXPECT_EQ(plat::Utf16Length(field, 4), 4u);
  EXPECT_EQ(plat::Utf16Length(u"ab", 4), 2u);
  EXPECT_EQ(plat::Utf16Length(nullptr, 4), 0u);
}

}  // namespace
