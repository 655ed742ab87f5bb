#pragma once
// MD5 digests (RFC 1321) and their hex text.

#include <cstddef>
#include <cstdint>
#include <string>

namespace MyApp {

// The digest context: Init, any number of Update calls, Final. Final starts the context afresh, so
// one object digests several inputs in turn.
class MD5_CTX {
 public:
  MD5_CTX() { Init(); }
  virtual ~MD5_CTX() = default;
  void Init();
  void Update(const void* bytes, size_t length);
  void Final(uint8_t digest[16]);

 private:
  void Transform(const uint8_t block[64]);
  uint32_t state_[4];
  uint64_t bits_;
  uint8_t buffer_[64];
};

class CMyMD5 : public MD5_CTX {
 public:
  ~CMyMD5() override = default;
  // Nothing is written for null bytes or a length of 0.
  void Digest(const void* bytes, size_t length, uint8_t digest[16]);
  // 32 lower-case hex digits; empty for null or empty input (not the digest of the empty input).
  std::string HashString(const char* text);
  std::string HashBuffer(const void* bytes, size_t length);
  // The digest of the text's UTF-16LE bytes, no terminator.
  std::wstring HashWideString(const wchar_t* text);
  // HashString into a buffer of the calling thread, valid until its next call.
  const char* HashToStatic(const char* text);
};

}  // namespace MyApp
