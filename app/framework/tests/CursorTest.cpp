// The framework's cursor by id reaches the window system's pointer: the move cursor the navigator's
// frame asks for, the grab hand of panning, the arrow the key points and the edit screen restore.

#include <gtest/gtest.h>

#include <thread>

#include "app/framework/Framework.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"

namespace {

using MyApp::E_FAIL;
using MyApp::S_OK;

TEST(FrameworkCursor, CursorIdsReachThePointerAndRestoreGivesTheArrow) {
  plat::test::TempDir dir;
  MyApp::FrameworkPaths paths;
  paths.programFolder = plat::Utf8ToWide(dir / "bin/");
  paths.userDataFolder = plat::Utf8ToWide(dir / "data/user/");
  paths.userConfigFile = plat::Utf8ToWide(dir / "config/UserConfig.set");
  paths.appDataHome = plat::Utf8ToWide(dir / "data/");
  plat::HeadlessWindowSystem screen;
  plat::SetWindowSystem(&screen);
  std::thread([&] {
    MyApp::CAppAutoPtr<MyApp::CAPPFramework> fw(new MyApp::CAPPFramework(paths));
    struct Case {
      int32_t id, cursor;
    } cases[] = {
        {7, plat::kSystemCursorSizeAll},  // over the navigator's frame: the move cursor
        {10, plat::kSystemCursorHand},    // panning a zoomed photo
        {0, plat::kSystemCursorHand},     {2, plat::kSystemCursorWait},   {3, plat::kSystemCursorSizeNESW},
        {4, plat::kSystemCursorSizeNWSE}, {5, plat::kSystemCursorSizeWE}, {6, plat::kSystemCursorSizeNS},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(fw->SetCursor(c.id, 0), S_OK) << c.id;
      EXPECT_EQ(screen.GetSystemCursor(), c.cursor) << c.id;
    }
    // None for an id outside the table, a picture this system does not draw or a size of its own.
    for (int32_t id : {11, 8, -1}) EXPECT_EQ(fw->SetCursor(id, 0), E_FAIL) << id;
    EXPECT_EQ(fw->SetCursor(1, 32), E_FAIL);
    EXPECT_EQ(screen.GetSystemCursor(), plat::kSystemCursorSizeNS);
    EXPECT_EQ(fw->RestoreCursor(), S_OK);
    EXPECT_EQ(screen.GetSystemCursor(), plat::kSystemCursorArrow);
  }).join();
  plat::SetWindowSystem(nullptr);
}

}  // namespace
