// The windowed program and SIGTERM (a session ending, `kill`): the window closes as on Quit, without
// its question, and the program ends with 0 having written its placement back. Skips without a display
// or xdotool (which tells when the window is up).

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "platform/tests/ChildProcess.h"
#include "platform/tests/TempDir.h"

namespace {

namespace fs = std::filesystem;

using DisplayRef = std::unique_ptr<Display, int (*)(Display*)>;

// True once the process shows a window.
bool ShowsAWindow(pid_t pid) {
  const std::string command =
      "/usr/bin/xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");  // NOLINT: the test's own command
  if (!pipe) return false;
  char line[64] = {};
  const bool found = std::fgets(line, sizeof(line), pipe) != nullptr;
  ::pclose(pipe);
  return found;
}

TEST(QuitOnSignalDisplay, TerminateClosesTheWindowAsQuitDoes) {
  const DisplayRef connection(XOpenDisplay(nullptr), XCloseDisplay);
  if (!connection) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool";
  plat::test::TempDir tmp;
  fs::create_directories(tmp / "run");
  fs::permissions(tmp / "run", fs::perms::owner_all);
  const pid_t app = plat::test::StartChild(
      {LUMETRIX_EDIT_PATH},
      {"HOME=" + tmp.path(), "XDG_RUNTIME_DIR=" + (tmp / "run"), "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_GT(app, 0);
  const plat::test::ChildGuard guard(app);
  bool shown = false;
  for (int i = 0; i < 150 && !shown; ++i) {
    shown = ShowsAWindow(app);
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(shown);
  ::kill(app, SIGTERM);
  EXPECT_EQ(plat::test::ChildExitCode(app, 20), 0);  // ended by its own close, not by the signal
  std::ifstream config(tmp / ".config/Lumetrix/UserConfig.set");
  const std::string text((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("WindowL="), std::string::npos) << text;
}

}  // namespace
