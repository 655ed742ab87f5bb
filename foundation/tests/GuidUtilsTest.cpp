/*
 * Tests conversion between GUIDs and text in both directions, along with the hex helpers. Parsing
 * is lenient: it reports no error, leaves fields without a token as they were and does not
 * validate digits, so the tests pin down the exact values that odd input gives.
 */
#include "foundation/GuidUtils.h"

#include <gtest/gtest.h>

#include <cwctype>

namespace {

using namespace MyApp;

const plat::GUID kConnection = {0x77432EE6, 0x25D1, 0x48A5, {0xA3, 0x13, 0xB4, 0xB1, 0x73, 0x4E, 0xC9, 0xF6}};

TEST(GuidUtils, TextFormAndRoundTrip) {
  EXPECT_EQ(FormatGuidString(kConnection), L"77432EE6-25D1-48A5-A313-B4B1734EC9F6");
  wchar_t buffer[37];
  // The text has 32 digits and 4 hyphens, and the terminator makes it 37. A buffer of 36 is
  // refused, not filled with shortened text.
  ASSERT_TRUE(FormatGuidString(&kConnection, buffer, 37));
  EXPECT_STREQ(buffer, L"77432EE6-25D1-48A5-A313-B4B1734EC9F6");
  EXPECT_FALSE(FormatGuidString(&kConnection, buffer, 36));
  EXPECT_FALSE(FormatGuidString(nullptr, buffer, 37));

  plat::GUID back{};
  ParseGuidString(buffer, &back);
  EXPECT_EQ(back, kConnection);
  plat::GUID lower{};
  ParseGuidString(L"77432ee6-25d1-48a5-a313-b4b1734ec9f6", &lower);
  EXPECT_EQ(lower, kConnection);

  for (int i = 0; i < 20; ++i) {
    plat::GUID g;
    ASSERT_EQ(NewGuid(&g), plat::S_OK);
    plat::GUID r{};
    ParseGuidString(FormatGuidString(g).c_str(), &r);
    EXPECT_EQ(r, g);
    EXPECT_EQ(g.Data3 >> 12, 4);  // random GUIDs carry version 4
  }
  EXPECT_EQ(NewGuid(nullptr), plat::E_FAIL);
}

TEST(GuidUtils, CreateGuidStringIs32UpperCaseHexDigits) {
  const std::wstring a = CreateGuidString();
  const std::wstring b = CreateGuidString();
  ASSERT_EQ(a.size(), 32u);
  for (wchar_t c : a)
    EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')) << static_cast<int>(c);
  EXPECT_NE(a, b);
}

TEST(GuidUtils, ParseLeavesFieldsOfMissingTokens) {
  plat::GUID g = kConnection;
  // Starts from a filled GUID, so a field that keeps its old value can be told from one set to
  // zero.
  ParseGuidString(L"00000001-0002", &g);
  EXPECT_EQ(g.Data1, 1u);
  EXPECT_EQ(g.Data2, 2u);
  EXPECT_EQ(g.Data3, kConnection.Data3);
  // A short fourth token gives 0 for the byte pair it lacks instead of reading past its end.
  ParseGuidString(L"1-2-3-AB", &g);
  EXPECT_EQ(g.Data4[0], 0xAB);
  EXPECT_EQ(g.Data4[1], 0);
  plat::GUID untouched = kConnection;
  ParseGuidString(L"", &untouched);
  ParseGuidString(nullptr, &untouched);
  EXPECT_EQ(untouched, kConnection);
  // There is nothing to check afterwards; the call just has to return.
  ParseGuidString(L"1-2-3-4-5", nullptr);
}

TEST(GuidUtils, HexConversionRules) {
  // Each width reads its own number of leading digits: "0123abcd" gives 0x0123 for 16 bits and
  // 0x01 for 8. Text that is too short gives 0. In "G0" the first digit adds 16 << 4 = 256, which
  // does not fit in a byte and leaves 0.
  struct Case {
    const wchar_t* text;
    uint32_t u32;
    uint16_t u16;
    uint8_t u8;
  } cases[] = {
      {L"FFFFFFFF", 0xFFFFFFFFu, 0xFFFF, 0xFF},
      {L"0123abcd", 0x0123ABCDu, 0x0123, 0x01},
      {L"7f", 0, 0, 0x7F},
      {L"abc", 0, 0, 0xAB},  // too short for 16 and 32 bits
      {L"", 0, 0, 0},
      // No validation: 'G' is 16 at its position, '~' (above 'z') adds nothing.
      {L"G0", 0, 0, 0x00},
      {L"~1", 0, 0, 0x01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << c.text);
    EXPECT_EQ(HexToUInt32(c.text), c.u32);
    EXPECT_EQ(HexToUInt16(c.text), c.u16);
    EXPECT_EQ(HexToByte(c.text), c.u8);
  }
  EXPECT_EQ(HexToUInt16(L"G000"), 0x0000);  // 16 << 12 wraps out of 16 bits
  // One place lower, 16 << 8 is 0x1000 and still fits.
  EXPECT_EQ(HexToUInt16(L"0G00"), 0x1000);
  EXPECT_EQ(HexToByte(nullptr), 0);
}

TEST(GuidUtils, NullGuid) {
  // A null pointer counts as a null GUID, so callers need no separate check.
  EXPECT_TRUE(IsNullGuid(nullptr));
  EXPECT_TRUE(IsNullGuid(&plat::kNullGuid));
  EXPECT_FALSE(IsNullGuid(&kConnection));
}

}  // namespace
