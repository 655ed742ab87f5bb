/*
 * Checks the system helpers with fixed inputs where a pure function exists, and with loose bounds
 * where the answer depends on the machine.
 */
#include "foundation/SystemUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/PathUtils.h"
#include "platform/Result.h"

namespace {

using namespace MyApp;

TEST(SystemUtils, OSVersionLevels) {
  // In majors 5 and 6 an unlisted minor gives 0, as does a major below 5. Above 6 the minor is
  // ignored: 7.9 and 10.0 both give 6.
  struct Case {
    uint32_t major, minor;
    int32_t level;
  } cases[] = {{5, 0, 1}, {5, 1, 2}, {5, 2, 3},  {5, 3, 0}, {6, 0, 4}, {6, 1, 5},
               {6, 2, 6}, {6, 3, 0}, {10, 0, 6}, {4, 0, 0}, {7, 9, 6}};
  for (const auto& c : cases)
    EXPECT_EQ(OSVersionLevelOf(c.major, c.minor), c.level) << c.major << "." << c.minor;
  EXPECT_EQ(GetOSVersionLevel(), 6);
  EXPECT_EQ(IsWow64(), 1);
  EXPECT_GE(GetProcessorCount(), 1u);
  EXPECT_GT(GetCurrentTime64(), 1600000000);
}

TEST(SystemUtils, MachineIdentifierText) {
  plat::NetworkAdapter a;
  a.address = {0x00, 0x1A, 0x2B, 0xC3, 0xD4, 0x0E};
  EXPECT_EQ(MacAddressTextOf({a}), "00-1A-2B-C3-D4-0E");
  const std::string fallback = MacAddressTextOf({});
  ASSERT_EQ(fallback.size(), 4u);
  for (char c : fallback) EXPECT_TRUE(c >= '0' && c <= '9');
  const std::string id = GetMacAddressText();
  // Six hex pairs and five dashes make 17 characters; without an adapter there are four digits.
  EXPECT_TRUE(id.size() == 17 || id.size() == 4) << id;
}

TEST(SystemUtils, BoundedPathCopies) {
  wchar_t buffer[kMaxPath];
  EXPECT_TRUE(CopyPathString(buffer, L"/data/"));
  EXPECT_TRUE(AppendPathString(buffer, L"Lumetrix_3_1.db"));
  EXPECT_STREQ(buffer, L"/data/Lumetrix_3_1.db");
  // kMaxPath includes the NUL, so kMaxPath - 1 characters just fit. A copy or append that doesn't
  // fit empties the buffer.
  const std::wstring fits(kMaxPath - 1, L'x');
  EXPECT_TRUE(CopyPathString(buffer, fits.c_str()));
  EXPECT_FALSE(AppendPathString(buffer, L"y"));
  EXPECT_STREQ(buffer, L"");
  const std::wstring tooLong(kMaxPath, L'x');
  EXPECT_FALSE(CopyPathString(buffer, tooLong.c_str()));
  EXPECT_STREQ(buffer, L"");
}

TEST(SystemUtils, ErrorTexts) {
  EXPECT_EQ(FormatErrorText(static_cast<uint32_t>(plat::E_FAIL)), L"Unspecified error\r\n");
  EXPECT_EQ(FormatErrorText(0x12345678u), L"");
}

}  // namespace
