#pragma once
// The program's cursors by id, over the desktop's own cursors (the window system's SetSystemCursor):
//
//   id  cursor                          id  cursor
//   0   hand (a link, a clickable item)  6   size north/south
//   1   arrow (the default)              7   size all: the move cursor (a frame that drags)
//   2   wait                             8   "Addcursor.png" of the image folder
//   3   size north-east/south-west       9   "Stopcursor.png" of the image folder
//   4   size north-west/south-east       10  the program's hand cursor: the grab hand of panning
//   5   size west/east
//
// Ids 8 and 9 are pictures of the program's, and every cursor asked for at a size of its own (a
// variant other than 0) would be one drawn for that size: this system draws no cursor pictures, so
// those give none, as does any id outside 0..10.

#include <cstdint>

namespace plat {

inline constexpr int32_t kCursorIdCount = 11;
inline constexpr int32_t kCursorIdHand = 0;
inline constexpr int32_t kCursorIdArrow = 1;
inline constexpr int32_t kCursorIdSizeAll = 7;
inline constexpr int32_t kCursorIdPanHand = 10;

// The system cursor (kSystemCursor... of platform/NativeWindow.h) of a cursor id at a size (0: the
// desktop's own size); -1 for none.
int32_t CursorForId(int32_t id, int32_t size);

// Shows the cursor of the id for the pointer; false (and the cursor left as it was) for none.
bool SetCursorById(int32_t id, int32_t size);

}  // namespace plat
