// The program's cursor ids over the desktop's cursors, as the headless window system records them.

#include <gtest/gtest.h>

#include "platform/CursorTable.h"
#include "platform/NativeWindow.h"

namespace {

TEST(CursorTable, IdsGiveTheirSystemCursorsAndNoneOutsideTheTable) {
  struct Case {
    int32_t id, size, cursor;
  } cases[] = {
      {0, 0, plat::kSystemCursorHand},
      {1, 0, plat::kSystemCursorArrow},
      {2, 0, plat::kSystemCursorWait},
      {3, 0, plat::kSystemCursorSizeNESW},
      {4, 0, plat::kSystemCursorSizeNWSE},
      {5, 0, plat::kSystemCursorSizeWE},
      {6, 0, plat::kSystemCursorSizeNS},
      {7, 0, plat::kSystemCursorSizeAll},
      {10, 0, plat::kSystemCursorHand},
      // The program's pictures, a size of its own and ids outside the table give none.
      {8, 0, -1},
      {9, 0, -1},
      {1, 32, -1},
      {11, 0, -1},
      {-1, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::CursorForId(c.id, c.size), c.cursor) << c.id << "/" << c.size;
}

TEST(CursorTable, SettingACursorShowsItAndNoneLeavesTheLastOne) {
  plat::HeadlessWindowSystem screen;
  plat::SetWindowSystem(&screen);
  EXPECT_TRUE(plat::SetCursorById(plat::kCursorIdSizeAll, 0));
  EXPECT_EQ(screen.GetSystemCursor(), plat::kSystemCursorSizeAll);
  EXPECT_FALSE(plat::SetCursorById(11, 0));
  EXPECT_FALSE(plat::SetCursorById(8, 0));
  EXPECT_EQ(screen.GetSystemCursor(), plat::kSystemCursorSizeAll);
  EXPECT_TRUE(plat::SetCursorById(plat::kCursorIdArrow, 0));
  EXPECT_EQ(screen.GetSystemCursor(), plat::kSystemCursorArrow);
  plat::SetWindowSystem(nullptr);
}

}  // namespace
