/*
 * Turns SDL key codes into virtual-key codes, with no state of its own. VirtualKeyOfSdlKey
 * computes letters, digits and F1 to F12 by offset, then asks three lookup tables in turn, and the
 * first nonzero answer wins. The SDL window system puts the result in its key-down and key-up
 * messages, and sends them even when it is 0.
 */
#include "platform/SdlKeys.h"

#include <SDL_keycode.h>

#include "platform/NativeWindow.h"

namespace plat {
namespace {

// Left and right modifiers share one code, and so do the two Enter keys, so the side is lost here.
uint32_t NamedKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_INSERT:
      return VK_INSERT;
    case SDLK_DELETE:
      return VK_DELETE;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_END:
      return VK_END;
    case SDLK_PAGEUP:
      return VK_PRIOR;
    case SDLK_PAGEDOWN:
      return VK_NEXT;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    default:
      return 0;
  }
}

uint32_t NumericPadKey(SDL_Keycode key) {
  // SDL numbers the pad's 1 to 9 in a row with 0 after 9, so 0 needs its own case. SDLK_KP_3 gives
  // VK_NUMPAD0 + 1 + 2.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + static_cast<uint32_t>(key - SDLK_KP_1);
  switch (key) {
    case SDLK_KP_0:
      return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY:
      return VK_MULTIPLY;
    case SDLK_KP_PLUS:
      return VK_ADD;
    case SDLK_KP_MINUS:
      return VK_SUBTRACT;
    case SDLK_KP_PERIOD:
      return VK_DECIMAL;
    case SDLK_KP_DIVIDE:
      return VK_DIVIDE;
    default:
      return 0;
  }
}

uint32_t PunctuationKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_SEMICOLON:
      return VK_OEM_1;
    // Layouts with an unshifted plus key report SDLK_PLUS for it.
    case SDLK_EQUALS:
    case SDLK_PLUS:
      return VK_OEM_PLUS;
    case SDLK_COMMA:
      return VK_OEM_COMMA;
    case SDLK_MINUS:
      return VK_OEM_MINUS;
    case SDLK_PERIOD:
      return VK_OEM_PERIOD;
    case SDLK_SLASH:
      return VK_OEM_2;
    case SDLK_BACKQUOTE:
      return VK_OEM_3;
    case SDLK_LEFTBRACKET:
      return VK_OEM_4;
    case SDLK_BACKSLASH:
      return VK_OEM_5;
    case SDLK_RIGHTBRACKET:
      return VK_OEM_6;
    case SDLK_QUOTE:
      return VK_OEM_7;
    default:
      return 0;
  }
}

}  // namespace

uint32_t VirtualKeyOfSdlKey(int32_t sdlKey) {
  const SDL_Keycode key = sdlKey;
  // SDL reports letters in lower case even with Shift held: 'c' gives 99 - 97 + 65 = 67, 'C'.
  if (key >= 'a' && key <= 'z') return static_cast<uint32_t>(key - 'a' + 'A');
  if (key >= '0' && key <= '9') return static_cast<uint32_t>(key);
  // SDL's codes for F13 and up do not follow F12, so this offset must stop there.
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<uint32_t>(key - SDLK_F1);
  if (const uint32_t named = NamedKey(key)) return named;
  if (const uint32_t pad = NumericPadKey(key)) return pad;
  return PunctuationKey(key);
}

}  // namespace plat
