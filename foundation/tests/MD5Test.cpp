/*
 * Checks the MD5 class against the published RFC vectors, then checks its call variants against
 * one another. The low-level path runs Init, Update and Final into 16 raw bytes, which Hex turns
 * into text for comparison. The Hash helpers return finished text and treat empty input
 * differently from the low-level path.
 */
#include "foundation/MD5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using MyApp::CMyMD5;

std::string Hex(const uint8_t d[16]) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  // The high nibble goes first, so the byte 0xd4 gives k[13] and k[4], that is "d4".
  for (int i = 0; i < 16; ++i) s += k[d[i] >> 4], s += k[d[i] & 15];
  return s;
}

// The test suite of RFC 1321, appendix A.5.
struct Vector {
  const char* input;
  const char* digest;
};
const Vector kSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5, MatchesTheRfc1321Suite) {
  CMyMD5 md5;  // one object for every input: each Final starts afresh
  for (const auto& v : kSuite) {
    SCOPED_TRACE(v.input);
    uint8_t d[16];
    md5.Init();
    md5.Update(v.input, std::strlen(v.input));
    md5.Final(d);
    EXPECT_EQ(Hex(d), v.digest);
    // The helpers answer an empty string for empty input, while Init, Update and Final give the
    // RFC digest of zero bytes, so the first vector skips them.
    if (*v.input) {
      EXPECT_EQ(md5.HashString(v.input), v.digest);
      EXPECT_EQ(md5.HashBuffer(v.input, std::strlen(v.input)), v.digest);
      EXPECT_STREQ(md5.HashToStatic(v.input), v.digest);
    }
  }
}

TEST(MD5, InputSplitAcrossUpdatesGivesTheSameDigest) {
  const std::string text(1000, 'q');
  CMyMD5 whole;
  const std::string expected = whole.HashBuffer(text.data(), text.size());
  // MD5 works on 64-byte blocks and pads the last to 56 bytes before the length, so these sizes
  // fall on and around both edges.
  for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 999u}) {
    MyApp::MD5_CTX ctx;
    for (size_t at = 0; at < text.size(); at += piece)
      ctx.Update(text.data() + at, std::min(piece, text.size() - at));
    uint8_t d[16];
    ctx.Final(d);
    EXPECT_EQ(Hex(d), expected) << "pieces of " << piece;
  }
}

TEST(MD5, EmptyInputGivesNoDigest) {
  CMyMD5 md5;
  EXPECT_EQ(md5.HashString(""), "");
  EXPECT_EQ(md5.HashString(nullptr), "");
  EXPECT_EQ(md5.HashBuffer(nullptr, 4), "");
  EXPECT_EQ(md5.HashBuffer("abc", 0), "");
  EXPECT_EQ(md5.HashWideString(L""), L"");
  uint8_t d[16];
  std::memset(d, 0xAB, sizeof d);
  md5.Digest(nullptr, 0, d);
  EXPECT_EQ(d[0], 0xAB);
}

TEST(MD5, WideTextIsDigestedAsUtf16LittleEndian) {
  CMyMD5 md5;
  auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
  const char abc16[] = {'a', 0, 'b', 0, 'c', 0};
  EXPECT_EQ(md5.HashWideString(L"abc"), wide(md5.HashBuffer(abc16, sizeof abc16)));
  // 0x1F600 less 0x10000 is 0xF600; its upper ten bits give 0xD83D and its lower ten 0xDE00, each
  // stored low byte first.
  const unsigned char pair[] = {0x3D, 0xD8, 0x00, 0xDE};  // U+1F600 as its surrogate pair
  EXPECT_EQ(md5.HashWideString(L"\U0001F600"), wide(md5.HashBuffer(pair, sizeof pair)));
}

}  // namespace
