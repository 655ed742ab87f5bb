/*
 * Turns a cursor id into one of the window system's cursors through a fixed table and shows it,
 * refusing an id without a cursor before the window system is asked.
 */
#include "platform/CursorTable.h"

#include "platform/NativeWindow.h"

namespace plat {

int32_t CursorForId(int32_t id, int32_t size) {
  // Indexed by the id itself, so the order of the entries is the numbering: id 7 gives
  // kSystemCursorSizeAll, and 0 and 10 both give the hand.
  static constexpr int32_t kCursors[kCursorIdCount] = {kSystemCursorHand,
                                                       kSystemCursorArrow,
                                                       kSystemCursorWait,
                                                       kSystemCursorSizeNESW,
                                                       kSystemCursorSizeNWSE,
                                                       kSystemCursorSizeWE,
                                                       kSystemCursorSizeNS,
                                                       kSystemCursorSizeAll,
                                                       -1,
                                                       -1,  // the program's pictures
                                                       kSystemCursorHand};
  // Must come before the lookup, since it keeps the index inside the table.
  if (id < 0 || id >= kCursorIdCount || size != 0) return -1;
  return kCursors[id];
}

bool SetCursorById(int32_t id, int32_t size) {
  const int32_t cursor = CursorForId(id, size);
  if (cursor < 0) return false;
  GetWindowSystem().SetSystemCursor(cursor);
  return true;
}

}  // namespace plat
