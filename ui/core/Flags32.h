#pragma once
// A 32-bit flag word: the state bits of property slots, elements and windows.

#include <cstdint>

namespace PubQuillon {

class Flags32 {
 public:
  constexpr Flags32() = default;
  constexpr explicit Flags32(uint32_t bits) : bits_(bits) {}
  constexpr void Set(uint32_t mask) { bits_ |= mask; }
  constexpr void Clear(uint32_t mask) { bits_ &= ~mask; }
  // 1 when any bit of the mask is set.
  constexpr bool Test(uint32_t mask) const { return (bits_ & mask) != 0; }
  // 1 when every bit of the mask is set.
  constexpr bool TestAll(uint32_t mask) const { return (bits_ & mask) == mask; }
  constexpr uint32_t Bits() const { return bits_; }

 private:
  uint32_t bits_ = 0;
};

}  // namespace PubQuillon
