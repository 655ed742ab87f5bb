/*
 * Copies text into a fixed, always terminated buffer and compares by bytes.
 */
#include "ui/core/ShortName.h"

#include <cstring>

namespace PubQuillon {

ShortName::ShortName(const char* text) {
  Assign(text);
}

void ShortName::Assign(const char* text) {
  size_t n = 0;
  if (text)
    while (n < kMaxLength && text[n] != '\0') ++n;
  if (n) std::memcpy(text_, text, n);
  // Null text leaves the empty name; 40 characters keep 31, with the terminator at index 31.
  text_[n] = '\0';
}

void ShortName::CopyTo(char* out) const {
  if (out) std::memcpy(out, text_, kCapacity);
}

int ShortName::Compare(const ShortName& a, const ShortName& b) {
  return std::strcmp(a.text_, b.text_);
}

}  // namespace PubQuillon
