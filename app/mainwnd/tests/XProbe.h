#pragma once
// What the X server holds, for the display tests: whether a window's bounding shape (the shape
// extension) holds a point of it, and the colour the screen shows at a point. Kept in a file of its own: the X headers'
// macros stay out of the tests.

#include <string>
#include <vector>

namespace apptest {

// 1 when the window's bounding shape holds the window point, 0 when it does not, -1 when the window
// or the extension cannot be asked. `xid` is the window's id as xdotool prints it.
int ShapeHolds(const std::string& xid, int x, int y);
// The screen's colour at the screen point as 0xRRGGBB; -1 when it cannot be read.
long ScreenPixel(int x, int y);
// The screen's colours in the rectangle, row by row (0xRRGGBB); empty when it cannot be read.
std::vector<long> ScreenArea(int x, int y, int width, int height);

}  // namespace apptest
