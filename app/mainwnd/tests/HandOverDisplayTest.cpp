// The program itself under a display: LumetrixEdit started without arguments shows its main window; a
// second `LumetrixEdit photo.bmp` of the same user hands the photo to it and exits 0, and the first
// window then shows the photo (its red fills the middle of the screen). Each instance gets a home and
// runtime folder of the test's own. Skips without a display.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/mainwnd/tests/SolidBmp.h"
#include "platform/tests/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> text;
  for (char** e = environ; *e; ++e) text.emplace_back(*e);
  text.insert(text.end(), env.begin(), env.end());
  std::vector<char*> envp, argv;
  for (auto& e : text) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

// The exit code of a child within `seconds`; -1 when it is still running then (it is killed).
int ExitCode(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

bool Reddish(uint32_t p) {
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r > 0xB0 && g < 0x50 && b < 0x50;
}

TEST(HandOverDisplay, ASecondStartHandsItsPhotoToTheWindowAndExitsZero) {
  Display* display = XOpenDisplay(nullptr);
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
  const std::vector<std::string> env = {"HOME=" + tmp.path(), "XDG_RUNTIME_DIR=" + (tmp / "run"),
                                        "ASAN_OPTIONS=detect_leaks=0"};
  const pid_t first = Start({LUMETRIX_EDIT_PATH}, env);
  ASSERT_GT(first, 0);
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
  EXPECT_EQ(ExitCode(second, 20), 0);
  bool shown = false;
  for (int i = 0; i < 2000 && !shown; ++i) {
    shown = Reddish(centre());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(shown);
  kill(first, SIGTERM);
  EXPECT_NE(ExitCode(first, 10), -1);  // the signal ends it
  XCloseDisplay(display);
}

}  // namespace
