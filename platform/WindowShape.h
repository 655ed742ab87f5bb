#pragma once
// The shape of an SDL window on X11, through the X server's shape extension, its owner window and its
// own id. Kept apart from the SDL window system: the X headers' macros stay in one file.

#include <cstdint>

struct SDL_Window;

namespace plat {

// Cuts the pixels marked non-zero in `cut` (width x height, row by row) out of the window's bounding
// shape; null gives the whole rectangle back. False when the window is not an X11 one or the X server
// has no shape extension.
bool SetSdlWindowShape(SDL_Window* window, const uint8_t* cut, int32_t width, int32_t height);

// Marks the window transient for the X11 window `owner` of the same display. False when the window is
// not an X11 one or `owner` is no window there (checked first: an id from another program is not
// trusted to name one).
bool SetSdlWindowOwner(SDL_Window* window, uint64_t owner);

// The screen rectangle of the X11 window `other` on the display of `window`; false when `other` is no
// window there.
bool GetSdlForeignWindowBox(SDL_Window* window, uint64_t other, int32_t* left, int32_t* top, int32_t* right,
                            int32_t* bottom);

// Moves and sizes the window in one change on the screen (a size and then a move would show the new
// size at the old place for a moment). A window of a fixed size (as SDL's are unless resizable) gets
// the new size as its fixed size first. False when the window is not an X11 one.
bool PlaceSdlWindow(SDL_Window* window, int32_t x, int32_t y, int32_t width, int32_t height);

// The X11 id of the window; 0 when it is not an X11 one.
uint64_t GetSdlWindowX11Id(SDL_Window* window);

}  // namespace plat
