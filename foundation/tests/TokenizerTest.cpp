/*
 * Checks splitting in place. The tokenizer and NextToken hand out pointers into the caller's
 * buffer, which must be writable and must outlive the tokens.
 */
#include "foundation/Tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace MyApp;

std::vector<std::wstring> Tokens(const StringTokenizer& t) {
  std::vector<std::wstring> out;
  for (int32_t i = 0; i < t.GetCount(); ++i) out.push_back(t.GetToken(i));
  return out;
}

TEST(Tokenizer, NulSeparatedListWithoutDelimiters) {
  // The empty item after "c" ends the list, so "z" is never reached although the count covers it.
  wchar_t list[] = {L'a', 0, L'b', 0, L'c', 0, 0, L'z', 0};
  StringTokenizer t(list, 9, nullptr);
  EXPECT_EQ(Tokens(t), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_EQ(t.GetToken(3), nullptr);
  EXPECT_EQ(t.GetToken(-1), nullptr);
  // The tokens point into the caller's text.
  EXPECT_EQ(t.GetToken(1), list + 2);
}

TEST(Tokenizer, ListCutByCountStopsAtTheCount) {
  // The count ends inside "bc": the cut item has no terminator inside the count and is left out.
  wchar_t list[] = {L'a', 0, L'b', L'c', L'X', L'X', 0, 0};
  StringTokenizer t(list, 4, nullptr);
  EXPECT_EQ(Tokens(t), (std::vector<std::wstring>{L"a"}));
  EXPECT_EQ(list[4], L'X');  // nothing past the count was touched
}

TEST(Tokenizer, DelimitedTextSkipsEmptyRuns) {
  wchar_t text[] = L";;jpg;;tif,png;";
  // With delimiters, a count of 0 takes the text up to its NUL.
  StringTokenizer t(text, 0, L";,");
  EXPECT_EQ(Tokens(t), (std::vector<std::wstring>{L"jpg", L"tif", L"png"}));
  wchar_t none[] = L";;;";
  EXPECT_EQ(StringTokenizer(none, 0, L";").GetCount(), 0);
  EXPECT_EQ(StringTokenizer(nullptr, 4, L";").GetCount(), 0);
}

TEST(Tokenizer, NextTokenWalksTheText) {
  wchar_t text[] = L"a=1;b=2";
  wchar_t* p = text;
  // The delimiter becomes a NUL and p moves behind it, which is why text is an array and not a
  // literal.
  EXPECT_STREQ(NextToken(&p, L";"), L"a=1");
  EXPECT_STREQ(p, L"b=2");
  EXPECT_STREQ(NextToken(&p, L";"), L"b=2");
  // The last token sets p to null, and that makes the next call return null.
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(NextToken(&p, L";"), nullptr);
  EXPECT_EQ(NextToken(nullptr, L";"), nullptr);

  const wchar_t* s = L"name=value";
  EXPECT_EQ(FindFirstOf(s, L"=:"), s + 4);
  EXPECT_EQ(FindFirstOf(s, L"#"), nullptr);
  EXPECT_EQ(FindFirstOf(s, nullptr), nullptr);
}

}  // namespace
