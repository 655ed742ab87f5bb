// The SDL keys as the key tables see them: the zoom keys of the edit screen and its dialogs (main
// keyboard "=" / "+" and "-", the numeric pad's plus and minus) arrive by their own codes, and no
// punctuation or numeric-pad key arrives as a named key or a letter (once "." came as Delete, "-" as
// Insert, the apostrophe as Right, the numeric pad's plus as W).

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/NativeWindow.h"
#include "platform/SdlKeys.h"

namespace plat {
namespace {

// SDL's code of a key that has no character: its scan code with bit 30 set.
constexpr int32_t Scancode(int32_t code) {
  return (1 << 30) | code;
}
constexpr int32_t kSdlKpDivide = Scancode(84), kSdlKpMultiply = Scancode(85), kSdlKpMinus = Scancode(86),
                  kSdlKpPlus = Scancode(87), kSdlKpEnter = Scancode(88), kSdlKp1 = Scancode(89),
                  kSdlKp5 = Scancode(93), kSdlKp0 = Scancode(98), kSdlKpPeriod = Scancode(99),
                  kSdlInsert = Scancode(73), kSdlPageUp = Scancode(75), kSdlF1 = Scancode(58),
                  kSdlF10 = Scancode(67), kSdlF13 = Scancode(104), kSdlMute = Scancode(127);

TEST(SdlKeys, EveryKeyArrivesByItsOwnCode) {
  const struct {
    int32_t sdl;
    uint32_t vk;
  } cases[] = {
      // Letters, digits and the named keys.
      {'q', 'Q'},
      {'7', '7'},
      {'\r', VK_RETURN},
      {0x1B, VK_ESCAPE},
      {0x7F, VK_DELETE},
      {kSdlInsert, VK_INSERT},
      {kSdlPageUp, VK_PRIOR},
      {kSdlF1, VK_F1},
      {kSdlF10, VK_F10},
      // The main keyboard's punctuation keys ("+" on layouts that have a key of its own).
      {'=', VK_OEM_PLUS},
      {'+', VK_OEM_PLUS},
      {'-', VK_OEM_MINUS},
      {'.', VK_OEM_PERIOD},
      {',', VK_OEM_COMMA},
      {'\'', VK_OEM_7},
      {';', VK_OEM_1},
      {'/', VK_OEM_2},
      {'`', VK_OEM_3},
      {'[', VK_OEM_4},
      {'\\', VK_OEM_5},
      {']', VK_OEM_6},
      // The numeric pad.
      {kSdlKpPlus, VK_ADD},
      {kSdlKpMinus, VK_SUBTRACT},
      {kSdlKpMultiply, VK_MULTIPLY},
      {kSdlKpDivide, VK_DIVIDE},
      {kSdlKpPeriod, VK_DECIMAL},
      {kSdlKpEnter, VK_RETURN},
      {kSdlKp0, VK_NUMPAD0},
      {kSdlKp1, VK_NUMPAD0 + 1},
      {kSdlKp5, VK_NUMPAD0 + 5},
      // Keys without a code of their own.
      {kSdlF13, 0u},
      {kSdlMute, 0u},
      {0xE9, 0u},  // a layout's accented letter key
  };
  for (const auto& c : cases) EXPECT_EQ(VirtualKeyOfSdlKey(c.sdl), c.vk) << "SDL key 0x" << std::hex << c.sdl;
}

}  // namespace
}  // namespace plat
