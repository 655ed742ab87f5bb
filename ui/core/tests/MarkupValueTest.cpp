// Markup value converters and short names: each case runs through the narrow and the wide form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/StringUtils.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/ShortName.h"

namespace {

using namespace PubQuillon;

// The returned string is a temporary that lives until the end of the calling expression, so its
// c_str() may be passed straight to a parser.
std::wstring W(const char* s) {
  return MyApp::Utf8ToWide(s);
}

// The word "true" counts in any case but must stand alone, so "truex" is 0. Other text is read as
// a leading integer and any nonzero result gives 1, as in "  7x", even when the number exceeds 32
// bits.
TEST(MarkupValue, Bool) {
  const struct {
    const char* text;
    int32_t want;
  } cases[] = {{"TrUe", 1}, {"False", 0}, {"2", 1},  {"0", 0},     {"", 0},
               {"abc", 0},  {"  7x", 1},  {"-1", 1}, {"truex", 0}, {"99999999999", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ParseBool(c.text), c.want) << c.text;
    EXPECT_EQ(ParseBoolW(W(c.text).c_str()), c.want) << c.text;
  }
  EXPECT_EQ(ParseBool(nullptr), 0);
  EXPECT_EQ(ParseBoolW(nullptr), 0);
  EXPECT_EQ(NonZeroToBool(-5), 1);
  EXPECT_EQ(NonZeroToBool(0), 0);
}

// A leading # selects hexadecimal. As a long, #80FF0000 is above the largest value and is held at
// 2147483647, while the Dword form keeps all 32 bits. A small negative wraps as a Dword, -5
// becoming 0xFFFFFFFB, but numbers out of range end at 0xFFFFFFFF. A sign must touch its digits,
// so "- 5" reads as 0.
TEST(MarkupValue, LongAndDword) {
  const struct {
    const char* text;
    int32_t asLong;
    uint32_t asDword;
  } cases[] = {
      {"#80FF0000", 2147483647, 0x80FF0000u},
      {"#FF00FF00", 2147483647, 0xFF00FF00u},
      {"#ff", 255, 255u},
      {"#", 0, 0u},
      {"255", 255, 255u},
      {"-5", -5, 0xFFFFFFFBu},
      {"  +12px", 12, 12u},
      {"99999999999", 2147483647, 0xFFFFFFFFu},
      {"-99999999999", INT32_MIN, 0xFFFFFFFFu},
      {"#100000000", 2147483647, 0xFFFFFFFFu},
      {"#0x10", 16, 16u},
      {"- 5", 0, 0u},
      {"abc", 0, 0u},
      {"", 0, 0u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseLong(c.text), c.asLong) << c.text;
    EXPECT_EQ(ParseLongW(W(c.text).c_str()), c.asLong) << c.text;
    EXPECT_EQ(ParseDword(c.text), c.asDword) << c.text;
    EXPECT_EQ(ParseDwordW(W(c.text).c_str()), c.asDword) << c.text;
  }
  EXPECT_EQ(ParseLong(nullptr), 0);
  EXPECT_EQ(ParseDwordW(nullptr), 0u);
}

// The longest leading number counts and the rest is ignored. Text without a number, or null, gives
// 0.
TEST(MarkupValue, Double) {
  EXPECT_EQ(ParseDouble("12px"), 12.0);
  EXPECT_EQ(ParseDoubleW(L"1e2"), 100.0);
  EXPECT_EQ(ParseDouble(""), 0.0);
  EXPECT_EQ(ParseDouble(nullptr), 0.0);
  EXPECT_EQ(ParseDoubleW(L"  -0.25"), -0.25);
}

// Empty fields are skipped, not read as 0: "1,,2" fills left and top with 1 and 2. Fields that are
// missing become 0 and a fifth one is ignored.
TEST(MarkupValue, CommaLists) {
  const struct {
    const char* text;
    DRect want;
  } rects[] = {{"1,2,3,4", {1, 2, 3, 4}},   {"1,,2", {1, 2, 0, 0}}, {"5", {5, 0, 0, 0}},
               {"1,2,3,4,5", {1, 2, 3, 4}}, {",,7,", {7, 0, 0, 0}}, {" 1 , 2", {1, 2, 0, 0}},
               {"", {0, 0, 0, 0}}};
  for (const auto& c : rects) {
    // Filling the rectangle with nines shows that the parser itself writes the zeros for missing
    // fields.
    DRect r{9, 9, 9, 9};
    ParseDRect(c.text, &r);
    EXPECT_EQ(r.left, c.want.left) << c.text;
    EXPECT_EQ(r.top, c.want.top) << c.text;
    EXPECT_EQ(r.right, c.want.right) << c.text;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.text;
    DRect w{};
    ParseDRectW(W(c.text).c_str(), &w);
    EXPECT_EQ(w.left, r.left);
    EXPECT_EQ(w.bottom, r.bottom);
  }
  // A field longer than 49 characters is cut before conversion: 60 nines read as 49 nines.
  const std::string nines(60, '9');
  const DPOINT p = DPointFromText((nines + ",3").c_str());
  EXPECT_EQ(p.x, std::strtod(std::string(49, '9').c_str(), nullptr));
  // The characters cut from the first field are dropped, not carried into the next one, so y is
  // still 3.
  EXPECT_EQ(p.y, 3.0);
  EXPECT_EQ(DPointFromTextW(L"4,5").y, 5.0);
}

// Empty text gives the control points (0,0) and (1,1). Coordinates outside 0 to 1 are clamped, so
// -1 becomes 0 and 2 becomes 1.
TEST(MarkupValue, KeySpline) {
  DPOINT a{}, b{};
  ParseKeySpline("", &a, &b);
  EXPECT_EQ(a.x, 0.0);
  EXPECT_EQ(a.y, 0.0);
  EXPECT_EQ(b.x, 1.0);
  EXPECT_EQ(b.y, 1.0);
  ParseKeySplineW(L"0.5,-1,2,0.25", &a, &b);
  EXPECT_EQ(a.x, 0.5);
  EXPECT_EQ(a.y, 0.0);
  EXPECT_EQ(b.x, 1.0);
  EXPECT_EQ(b.y, 0.25);
}

// Fields are hours, minutes and seconds, so "1:30" is 3600 + 1800 = 5400 seconds. Text that starts
// or ends with its first colon is no time. Unlike in comma lists, an empty field holds its place:
// "0::4" is 4 seconds. A fourth field is ignored.
TEST(MarkupValue, TimeSpansAndPercentages) {
  const struct {
    const char* text;
    int32_t isTime;
    double seconds;
  } times[] = {{":30", 0, 0},     {"30:", 0, 0},  {"1:30", 1, 5400}, {"0:1:2.5", 1, 62.5},
               {"1:2:", 1, 3720}, {"0::4", 1, 4}, {"0:0:1:9", 1, 1}};
  for (const auto& c : times) {
    EXPECT_EQ(IsTimeText(c.text), c.isTime) << c.text;
    EXPECT_EQ(IsTimeTextW(W(c.text).c_str()), c.isTime) << c.text;
    if (c.isTime) {
      EXPECT_EQ(ParseTimeSpan(c.text), c.seconds) << c.text;
      EXPECT_EQ(ParseTimeSpanW(W(c.text).c_str()), c.seconds) << c.text;
    }
  }
  // hours * 3600 wraps in 32 bits.
  EXPECT_EQ(ParseTimeSpan("1193047:0"), static_cast<double>(static_cast<uint32_t>(1193047u * 3600u)));
  EXPECT_EQ(IsPercentText("%"), 0);
  EXPECT_EQ(IsPercentTextW(L"5%"), 1);
  EXPECT_EQ(ParsePercent("50%"), 0.5);
  EXPECT_EQ(ParsePercentW(L"12.5%"), 0.125);
  // Without the percent sign the result is 0, not 50 or 0.5.
  EXPECT_EQ(ParsePercent("50"), 0.0);
}

TEST(ShortNames, CutTo31AndCompareBytewise) {
  const std::string forty(40, 'k');
  ShortName n(forty.c_str());
  EXPECT_EQ(std::string(n.c_str()), forty.substr(0, 31));
  EXPECT_TRUE(n.HasText());
  EXPECT_FALSE(ShortName(nullptr).HasText());
  // Byte order puts "B" (0x42) before "a" (0x61). An order that ignores case would give the
  // opposite result.
  EXPECT_LT(ShortName::Compare(ShortName("B"), ShortName("a")), 0);
  EXPECT_EQ(ShortName("x"), ShortName("x"));
  char out[ShortName::kCapacity];
  n.CopyTo(out);
  EXPECT_EQ(std::string(out).size(), 31u);
}

}  // namespace
