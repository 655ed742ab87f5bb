#pragma once
// The virtual-key code of an SDL key, as the key tables of the system know the keys: letters as their
// capitals, digits as themselves, the named keys, the numeric pad's keys and the main keyboard's
// punctuation keys by their own codes. A key without a code gives 0, never the code of another key (the
// SDL codes of the keys without a character and those of the punctuation characters overlap the codes of
// named keys: "." is Delete's, "'" Right's, the numeric pad's plus the letter W's).

#include <cstdint>

namespace plat {

// `sdlKey`: an SDL_Keycode.
uint32_t VirtualKeyOfSdlKey(int32_t sdlKey);

}  // namespace plat
