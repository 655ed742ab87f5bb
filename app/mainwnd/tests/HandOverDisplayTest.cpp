// The program itself under a display: LumetrixEdit started without arguments shows its main window; a
// second `LumetrixEdit photo.bmp` of the same user hands the photo to it and exits 0, and the first
// window then shows the photo (its red fills the middle of the screen); a windowed start while an
// export without a window runs shows its own window with its photo; without the file chooser, Ctrl+O
// says so in a message box. Driven as a user would with xdotool: a click on a sample of the start page
// opens it, a click on the caption's close button ends the program (nothing was edited, so nothing is
// asked). Each instance gets a home and runtime folder of the test's own. Skips without a display (or,
// for the clicks and keys, without xdotool).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>
#include <sys/wait.h>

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

// A key (xdotool's name, "ctrl+o") pressed with the pointer at a point (the window under it takes keys
// without a window manager).
bool KeyAt(int x, int y, const char* key) {
  const pid_t pid =
      Start({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "key", key}, {});
  return pid > 0 && ExitCode(pid, 10) == 0;
}

// Whether the screen shows the accent colour of a default button (#4D8DFF) somewhere in the rectangle.
bool AccentIn(Display* display, int x, int y, int width, int height) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return false;
  bool found = false;
  for (int j = 0; j < height && !found; ++j)
    for (int i = 0; i < width && !found; ++i)
      found = (static_cast<uint32_t>(XGetPixel(image, i, j)) & 0xFFFFFFu) == 0x4D8DFFu;
  XDestroyImage(image);
  return found;
}

// The user folders of one test: a home with the runtime folder inside, the edit screen's first-run
// guide (which dims the window) seen before; the environment the program gets.
std::vector<std::string> HomeOf(const plat::test::TempDir& tmp) {
  fs::create_directories(tmp / "run");
  fs::permissions(tmp / "run", fs::perms::owner_all);
  fs::create_directories(tmp / ".config/Lumetrix");
  std::ofstream(tmp / ".config/Lumetrix/UserConfig.set") << "[GeneralSetting]\nSelectStyle_FIRSTLOAD=0\n";
  return {"HOME=" + tmp.path(), "XDG_RUNTIME_DIR=" + (tmp / "run"), "ASAN_OPTIONS=detect_leaks=0"};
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

// A windowed start while an export without a window runs opens a window of its own with its photo,
// while the export goes on to its end.
TEST(HandOverDisplay, AWindowedStartDuringAnExportShowsItsPhoto) {
  const DisplayRef connection(XOpenDisplay(nullptr), XCloseDisplay);
  Display* display = connection.get();
  if (!display) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  const int cx = DisplayWidth(display, DefaultScreen(display)) / 2,
            cy = DisplayHeight(display, DefaultScreen(display)) / 2;
  plat::test::TempDir tmp;
  const std::vector<std::string> env = HomeOf(tmp);
  fs::create_directories(tmp / "src");
  for (int i = 0; i < 16; ++i)
    fs::copy_file(LUMETRIX_DATA "/samples/grace_hopper.jpg", tmp / ("src/p" + std::to_string(i) + ".jpg"));
  const std::string photo = tmp / "red.bmp";
  apptest::WriteSolidBmp(photo, 0xD0, 0x20, 0x20);
  const pid_t exporter =
      Start({LUMETRIX_EDIT_PATH, "--FolderExport", "--src=" + (tmp / "src"), "--dest=" + (tmp / "out"),
             "--param=" LUMETRIX_DATA "/PresetStyle/natural.ini"},
            env);
  ASSERT_GT(exporter, 0);
  const ChildGuard exporterGuard(exporter);
  // Under way once its first result is written.
  ASSERT_TRUE(WaitFor(
      [&] {
        std::error_code ec;
        return fs::exists(tmp / "out", ec) && !fs::is_empty(tmp / "out", ec);
      },
      30000));
  const pid_t window = Start({LUMETRIX_EDIT_PATH, photo}, env);
  ASSERT_GT(window, 0);
  const ChildGuard windowGuard(window);
  EXPECT_EQ(waitpid(exporter, nullptr, WNOHANG), 0);  // the two overlap
  EXPECT_TRUE(WaitFor([&] { return Reddish(PixelAt(display, cx, cy)); }, 30000));
  EXPECT_EQ(waitpid(window, nullptr, WNOHANG), 0);  // the window stays
  EXPECT_EQ(ExitCode(exporter, 60), 0);
  size_t written = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp / "out")) ++written;
  EXPECT_EQ(written, 16u);
  kill(window, SIGTERM);
  EXPECT_NE(ExitCode(window, 10), -1);
}

// Without zenity, Ctrl+O on the start page says in a message box that the file chooser is missing (the
// box's default button shows in the middle of the screen) and Enter closes it.
TEST(HandOverDisplay, WithoutTheFileChooserControlOSaysSo) {
  const DisplayRef connection(XOpenDisplay(nullptr), XCloseDisplay);
  Display* display = connection.get();
  if (!display) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool";
  const int w = DisplayWidth(display, DefaultScreen(display)),
            h = DisplayHeight(display, DefaultScreen(display));
  plat::test::TempDir tmp;
  std::vector<std::string> env = HomeOf(tmp);
  fs::create_directories(tmp / "no-programs");
  env.push_back("PATH=" + (tmp / "no-programs"));
  const pid_t app = Start({LUMETRIX_EDIT_PATH}, env);
  ASSERT_GT(app, 0);
  const ChildGuard appGuard(app);
  // The start page, maximised (its ground reaches the bottom of the screen; the window may show at
  // its restored size first).
  auto startPage = [&] {
    return PixelAt(display, w / 2, h * 4 / 5) == 0x1F2024u && PixelAt(display, w / 2, h - 8) == 0x1F2024u;
  };
  ASSERT_TRUE(WaitFor(startPage, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto boxShown = [&] { return AccentIn(display, w / 2 - 250, h / 2 - 120, 500, 240); };
  EXPECT_FALSE(boxShown());
  ASSERT_TRUE(KeyAt(w / 2, h * 4 / 5, "ctrl+o"));
  EXPECT_TRUE(WaitFor(boxShown, 10000));
  ASSERT_TRUE(KeyAt(w / 2, h * 4 / 5, "Return"));
  EXPECT_TRUE(WaitFor([&] { return !boxShown(); }, 10000));
  EXPECT_TRUE(startPage());
  ASSERT_TRUE(Click(w - 23, 18));
  EXPECT_EQ(ExitCode(app, 15), 0);
}

}  // namespace
