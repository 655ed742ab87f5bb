/*
 * Computes MD5 digests of byte runs and returns them raw or as hex text. Update gathers input in
 * buffer_ and lets Transform fold each full 64-byte block into state_; Final pads the message,
 * writes the digest and starts the context afresh. The hash calls of CMyMD5 end in Digest, which
 * begins with Init, so for non-empty input they discard whatever earlier Update calls on the same
 * object had gathered.
 */
#include "foundation/MD5.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

namespace MyApp {
namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// `n` must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the kShift
// entries run from 4 to 23.
uint32_t Rotl(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

template <typename S>
S Hex(const uint8_t digest[16]) {
  static const char kDigits[] = "0123456789abcdef";
  S out;
  out.reserve(32);
  for (int i = 0; i < 16; ++i) {
    out.push_back(static_cast<typename S::value_type>(kDigits[digest[i] >> 4]));
    out.push_back(static_cast<typename S::value_type>(kDigits[digest[i] & 15]));
  }
  return out;
}

}  // namespace

void MD5_CTX::Init() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  bits_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
}

void MD5_CTX::Transform(const uint8_t block[64]) {
  uint32_t m[16];
  // Words are assembled low byte first by shifting, so the result does not depend on the byte
  // order of the machine: bytes 01 02 03 04 give 0x04030201.
  for (int i = 0; i < 16; ++i)
    m[i] = static_cast<uint32_t>(block[i * 4]) | (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
           (static_cast<uint32_t>(block[i * 4 + 2]) << 16) | (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // The modulus keeps the word index within m[0] to m[15]; step 16, for example, reads word 81
      // % 16 = 1.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = t;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

// The fill level of buffer_ is not stored but derived from bits_, so it must be read before bits_
// grows. With 10 bytes buffered and 60 arriving, 54 complete the block, Transform runs, and the
// last 6 go to the start of buffer_.
void MD5_CTX::Update(const void* bytes, size_t length) {
  if (!bytes || length == 0) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  size_t used = static_cast<size_t>((bits_ >> 3) & 63);
  bits_ += static_cast<uint64_t>(length) << 3;
  if (used) {
    const size_t take = std::min(length, 64 - used);
    std::memcpy(buffer_ + used, p, take);
    used += take;
    p += take;
    length -= take;
    // The block is still incomplete; going on would reach the final memcpy, which writes at the
    // start of buffer_.
    if (used < 64) return;
    Transform(buffer_);
  }
  for (; length >= 64; p += 64, length -= 64) Transform(p);
  std::memcpy(buffer_, p, length);
}

void MD5_CTX::Final(uint8_t digest[16]) {
  // Saved first because the padding passes through Update too and would be counted in the message
  // length.
  const uint64_t bits = bits_;
  uint8_t tail[72] = {0x80};
  const size_t used = static_cast<size_t>((bits >> 3) & 63);
  // Padding ends 8 bytes short of a block boundary, leaving room for the length. After 3 bytes the
  // pad is 53 (3 + 53 + 8 = 64); after 60 it is also 60, spilling into a second block (60 + 60 + 8
  // = 128). The longest pad is 64, at 56 bytes used, which fits in `tail`.
  const size_t pad = used < 56 ? 56 - used : 120 - used;
  Update(tail, pad);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (8 * i));
  Update(length, 8);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) digest[i * 4 + k] = static_cast<uint8_t>(state_[i] >> (8 * k));
  Init();
}

void CMyMD5::Digest(const void* bytes, size_t length, uint8_t digest[16]) {
  if (!bytes || length == 0 || !digest) return;
  Init();
  Update(bytes, length);
  Final(digest);
}

std::string CMyMD5::HashString(const char* text) {
  if (!text || !*text) return std::string();
  return HashBuffer(text, std::strlen(text));
}

std::string CMyMD5::HashBuffer(const void* bytes, size_t length) {
  if (!bytes || length == 0) return std::string();
  uint8_t digest[16];
  Digest(bytes, length, digest);
  return Hex<std::string>(digest);
}

std::wstring CMyMD5::HashWideString(const wchar_t* text) {
  if (!text || !*text) return std::wstring();
  const std::u16string units = plat::WideToUtf16(text);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  // Low byte first whatever the machine or the width of wchar_t: 'A' (0x0041) adds 41 00.
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  uint8_t digest[16];
  Digest(bytes.data(), bytes.size(), digest);
  return Hex<std::wstring>(digest);
}

const char* CMyMD5::HashToStatic(const char* text) {
  // One buffer per thread, shared by all CMyMD5 objects used on it: a call on another object also
  // replaces the text.
  thread_local std::string result;
  result = HashString(text);
  return result.c_str();
}

}  // namespace MyApp
