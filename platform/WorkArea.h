#pragma once
// The work area of a monitor: its bounds less the desktop's panels and docks, in screen pixels.

#include <cstdint>

#include "platform/NativeWindow.h"

namespace plat {

// The work area of the monitor that holds the screen point (the nearest monitor when none does). Without
// a monitor list (the headless window system, no display) the window system's whole screen.
PixelBox WorkAreaAt(int32_t x, int32_t y);

}  // namespace plat
