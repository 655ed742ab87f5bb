#pragma once
// The fixed name buffer of the framework: at most 31 characters and a terminator. Object names, resource
// keys and style and template keys pass through it, so they are limited to 31 characters everywhere.

#include <cstddef>

namespace PubQuillon {

class ShortName {
 public:
  static constexpr size_t kCapacity = 32;
  static constexpr size_t kMaxLength = kCapacity - 1;

  ShortName() = default;
  // No text gives the empty name; otherwise the first min(length, 31) characters.
  explicit ShortName(const char* text);

  // Copies a text the caller guarantees to be at most 31 characters (a longer one is cut here too).
  void Assign(const char* text);
  void CopyTo(char* out) const;  // out holds kCapacity characters
  const char* c_str() const { return text_; }
  bool HasText() const { return text_[0] != '\0'; }
  // Byte-wise order (negative, 0, positive): the order of resource keys.
  static int Compare(const ShortName& a, const ShortName& b);
  bool operator==(const ShortName& other) const { return Compare(*this, other) == 0; }
  bool operator<(const ShortName& other) const { return Compare(*this, other) < 0; }

 private:
  char text_[kCapacity] = {};
};

}  // namespace PubQuillon
