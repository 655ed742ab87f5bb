// The program itself under a display: LumetrixEdit started without arguments shows its main window; a
// second `LumetrixEdit photo.bmp` of the same user hands the photo to it and exits 0, and the first
// window then shows the photo (its red fills the middle of the screen). Driven as a user would with
// xdotool: a click on a sample of the start page opens it, a click on the caption's close button ends
// the program (nothing was edited, so nothing is asked). Each instance gets a home and runtime folder of
// the test's own. Skips without a display (or, for the clicks, without xdotool).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/mainwnd/tests/SolidBmp.h"
#include "platform/tests/ChildProcess.h"
#include "platform/tests/TempDir.h"

namespace {

namespace fs = std::filesystem;

using plat::test::ChildGuard;
using plat::test::WaitFor;

// The display connection, closed however the test ends.
using DisplayRef = std::unique_ptr<Display, int (*)(Display*)>;

pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return plat::test::StartChild(args, env);
}
int ExitCode(pid_t pid, int seconds) {
  return plat::test::ChildExitCode(pid, seconds);
}

bool Reddish(uint32_t p) {
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r > 0xB0 && g < 0x50 && b < 0x50;
}

uint32_t PixelAt(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0u;
  const uint32_t p = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
  XDestroyImage(image);
  return p;
}

bool Click(int x, int y) {
  const pid_t pid =
      Start({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, {});
  return pid > 0 && ExitCode(pid, 10) == 0;
}

TEST(HandOverDisplay, AUserOpensASampleWithAClickAndClosesTheWindow) {
  const DisplayRef connection(XOpenDisplay(nullptr), XCloseDisplay);
  Display* display = connection.get();
  if (!display) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool";
  const int w = DisplayWidth(display, DefaultScreen(display)),
            h = DisplayHeight(display, DefaultScreen(display));
  plat::test::TempDir tmp;
  fs::create_directories(tmp / "run");
  fs::permissions(tmp / "run", fs::perms::owner_all);
  const std::vector<std::string> env = {"HOME=" + tmp.path(), "XDG_RUNTIME_DIR=" + (tmp / "run"),
                                        "ASAN_OPTIONS=detect_leaks=0"};
  const pid_t app = Start({LUMETRIX_EDIT_PATH}, env);
  ASSERT_GT(app, 0);
  const ChildGuard appGuard(app);
  // The start page fills the screen (the window opens maximised); its first sample sits at the left
  // under the drop area.
  auto startPage = [&] { return PixelAt(display, w / 2, h * 4 / 5) == 0x1F2024u; };
  ASSERT_TRUE(WaitFor(startPage, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the samples' thumbnails
  ASSERT_TRUE(Click(124, 450));
  EXPECT_TRUE(WaitFor([&] { return !startPage(); }, 10000));
  ASSERT_TRUE(Click(w - 23, 18));
  EXPECT_EQ(ExitCode(app, 15), 0);
  // The placement was written back at the close.
  std::ifstream config(tmp / ".config/Lumetrix/UserConfig.set");
  const std::string text((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("ShowWindMax=1"), std::string::npos);
}

TEST(HandOverDisplay, ASecondStartHandsItsPhotoToTheWindowAndExitsZero) {
  const DisplayRef connection(XOpenDisplay(nullptr), XCloseDisplay);
  Display* display = connection.get();
  if (!display) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  const Window root = DefaultRootWindow(display);
  const int cx = DisplayWidth(display, DefaultScreen(display)) / 2,
            cy = DisplayHeight(display, DefaultScreen(display)) / 2;
  auto centre = [&] {
    XImage* image = XGetImage(display, root, cx, cy, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0u;
    const uint32_t p = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return p;
  };
  plat::test::TempDir tmp;
  fs::create_directories(tmp / "run");
  fs::permissions(tmp / "run", fs::perms::owner_all);
  const std::string photo = tmp / "red.bmp";
  apptest::WriteSolidBmp(photo, 0xD0, 0x20, 0x20);
  // The first-run guide of the edit screen, which dims the window, was seen before.
  fs::create_directories(tmp / ".config/Lumetrix");
  std::ofstream(tmp / ".config/Lumetrix/UserConfig.set") << "[GeneralSetting]\nSelectStyle_FIRSTLOAD=0\n";
  const std::vector<std::string> env = {"HOME=" + tmp.path(), "XDG_RUNTIME_DIR=" + (tmp / "run"),
                                        "ASAN_OPTIONS=detect_leaks=0"};
  const pid_t first = Start({LUMETRIX_EDIT_PATH}, env);
  ASSERT_GT(first, 0);
  const ChildGuard firstGuard(first);
  // The first instance listens once its hand-over socket is there.
  bool listening = false;
  for (int i = 0; i < 3000 && !listening; ++i) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(tmp / "run/lumetrix", ec))
      listening = listening || e.path().extension() == ".sock";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(listening);
  EXPECT_FALSE(Reddish(centre()));
  const pid_t second = Start({LUMETRIX_EDIT_PATH, photo}, env);
  ASSERT_GT(second, 0);
  const ChildGuard secondGuard(second);
  EXPECT_EQ(ExitCode(second, 20), 0);
  bool shown = false;
  for (int i = 0; i < 2000 && !shown; ++i) {
    shown = Reddish(centre());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(shown);
  kill(first, SIGTERM);
  EXPECT_NE(ExitCode(first, 10), -1);  // the signal ends it
}

}  // namespace
