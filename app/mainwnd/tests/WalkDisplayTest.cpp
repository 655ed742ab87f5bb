// The photographer's walk through the program itself, driven as a user drives it with xdotool: the
// built LumetrixEdit starts on a home of its own, Open folder... brings up the real zenity chooser and
// the folder's path is typed into it, the edit screen shows the first photo with the first-run guide
// over it (stepped through with a click, Enter and Space until it is gone), a style is picked by a
// click on its picture, and the edit screen's Export... button opens the export dialog. Each step is
// checked on the screen's pixels, and captured into the folder LUMETRIX_CONTACT_SHEET names when it is
// set. Without a window manager the test gives the main window the keyboard as a manager's click would
// (xdotool windowfocus). The walk runs twice: in the bare X server, then under openbox started by the
// test (or the display's own manager, when one runs: then only that run). Skips without a display,
// xdotool, zenity or ImageMagick's import.

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/mainwnd/tests/XProbe.h"
#include "platform/tests/ChildProcess.h"
#include "platform/tests/TempDir.h"

namespace walktest {
namespace {

namespace fs = std::filesystem;

using plat::test::ChildGuard;

// The colours the walk looks for (0xRRGGBB).
constexpr long kCallout = 0x3A3D44;  // a guide callout's ground
constexpr long kAccent = 0x4D8DFF;   // a checked style's caption strip
// The navigator at the top of the side column: the tabs and the style grid stand below it.
constexpr int kNavigatorHeight = 168;

// Runs a command of the test's own making and hands back what it printed.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

bool Exec(const std::vector<std::string>& args) {
  const pid_t pid = plat::test::StartChild(args, {});
  return pid > 0 && plat::test::ChildExitCode(pid, 20) == 0;
}

bool Click(int x, int y) {
  return Exec({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

bool Key(const std::string& key) {
  return Exec({"/usr/bin/xdotool", "key", key});
}

// The visible top-level windows whose name matches `name` (a regular expression), first found first.
std::vector<std::string> Windows(const std::string& name, const std::string& how = "--name") {
  std::vector<std::string> ids;
  std::istringstream in(
      Output("/usr/bin/xdotool search --onlyvisible " + how + " '" + name + "' 2>/dev/null"));
  for (std::string id; in >> id;) ids.push_back(id);
  return ids;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// Near in colour (each channel within a few steps).
bool Near(long pixel, long colour) {
  if (pixel < 0) return false;
  for (int shift : {0, 8, 16})
    if (std::abs(((pixel >> shift) & 0xFF) - ((colour >> shift) & 0xFF)) > 6) return false;
  return true;
}

int Brightness(long pixel) {
  return pixel < 0 ? -1 : static_cast<int>(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF));
}

bool ManagerRuns() {
  return Output("/usr/bin/xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
         std::string::npos;
}

class PhotographersWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || apptest::ScreenPixel(0, 0) < 0) GTEST_SKIP() << "no display";
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/zenity", "/usr/bin/import"})
      if (!fs::exists(tool)) GTEST_SKIP() << "no " << tool;
    const std::string geometry = Output("/usr/bin/xdotool getdisplaygeometry");
    std::istringstream(geometry) >> width >> height;
    if (width < 1280 || height < 1000) GTEST_SKIP() << "the walk needs a screen of 1280 x 1000 or more";
    fs::create_directories(tmp / "run");
    fs::permissions(tmp / "run", fs::perms::owner_all);
    fs::create_directories(tmp / "shoot");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
      fs::copy_file(std::string(LUMETRIX_DATA) + "/samples/grace_hopper.jpg", fs::path(tmp / "shoot") / name);
    if (const char* sheet = std::getenv("LUMETRIX_CONTACT_SHEET")) captures = sheet;
  }

  // The whole screen as `name`.png in the contact sheet's folder.
  void Capture(const std::string& name) {
    if (captures.empty()) return;
    fs::create_directories(captures);
    Exec({"/usr/bin/import", "-window", "root", (fs::path(captures) / (prefix + name + ".png")).string()});
  }

  // The keyboard to the main window. A window manager gives it back when the chooser closes; in a bare
  // server nobody does, and xdotool asks the server as a manager would.
  void FocusMainWindow() {
    if (ManagerRuns()) return;
    const std::vector<std::string> main = Windows("^Velmora Lumetrix\\+");
    if (!main.empty()) Exec({"/usr/bin/xdotool", "windowfocus", "--sync", main.front()});
  }

  void Walk();

  plat::test::TempDir tmp;
  int width = 0, height = 0;
  std::string captures, prefix = "walk-";
};

void PhotographersWalk::Walk() {
  const std::vector<std::string> env = {"HOME=" + tmp.path(), "XDG_RUNTIME_DIR=" + (tmp / "run"),
                                        "ASAN_OPTIONS=detect_leaks=0", "LIBGL_ALWAYS_SOFTWARE=1"};
  const pid_t app = plat::test::StartChild({LUMETRIX_EDIT_PATH}, env);
  ASSERT_GT(app, 0);
  const ChildGuard guard(app);
  // The start page: the window opens maximised over the screen, its two buttons under the drop area.
  ASSERT_TRUE(WaitFor([&] { return !Windows("^Velmora Lumetrix\\+").empty(); }, 60)) << "no main window";
  const int openFolderX = width / 2 + 73, openFolderY = 274;
  ASSERT_TRUE(
      WaitFor([&] { return Near(apptest::ScreenPixel(openFolderX + 30, openFolderY), kCallout); }, 60))
      << "the start page's Open folder... button is not drawn";
  Capture("01-start");

  // Open folder...: the desktop's folder chooser, the folder's path typed into it.
  ASSERT_TRUE(Click(openFolderX, openFolderY));
  std::vector<std::string> chooser;
  ASSERT_TRUE(WaitFor(
      [&] {
        chooser = Windows("zenity", "--class");
        return !chooser.empty();
      },
      30))
      << "no folder chooser";
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Exec({"/usr/bin/xdotool", "windowfocus", "--sync", chooser.back()});
  Capture("02-chooser");
  ASSERT_TRUE(Key("ctrl+l"));
  ASSERT_TRUE(Exec({"/usr/bin/xdotool", "type", "--delay", "20", (tmp / "shoot") + "/"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(WaitFor([&] { return Windows("zenity", "--class").empty(); }, 30)) << "the chooser stays";

  // The edit screen with the first-run guide: the screen dims and the first callout stands left of
  // the side panel, the panel itself uncovered by it.
  // (Points inside each callout's ground, clear of its text: the first under the menu bar's 64 pixels,
  // the second above the third's place.)
  const int calloutX = width - 344 - 294, firstCalloutY = 64 + 96 + 96 - 5,
            secondCalloutY = height - 96 - 96 + 5;
  ASSERT_TRUE(WaitFor([&] { return Near(apptest::ScreenPixel(calloutX, firstCalloutY), kCallout); }, 90))
      << "no guide callout 1/5";
  Capture("03-guide-1");
  // A click anywhere steps on.
  ASSERT_TRUE(Click(width / 3, height / 2));
  ASSERT_TRUE(WaitFor([&] { return Near(apptest::ScreenPixel(calloutX, secondCalloutY), kCallout); }, 10))
      << "a click did not step the guide on";
  EXPECT_FALSE(Near(apptest::ScreenPixel(calloutX, firstCalloutY), kCallout));
  Capture("04-guide-2");
  FocusMainWindow();
  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(WaitFor([&] { return !Near(apptest::ScreenPixel(calloutX, secondCalloutY), kCallout); }, 10))
      << "Enter did not step the guide on";
  Capture("05-guide-3");
  // Space steps past the run's last step: the guide is gone and the screen bright again.
  const int dimmed = Brightness(apptest::ScreenPixel(width - 160, 82));
  ASSERT_TRUE(Key("space"));
  ASSERT_TRUE(WaitFor([&] { return Brightness(apptest::ScreenPixel(width - 160, 82)) > dimmed + 30; }, 10))
      << "the guide did not close";
  Capture("06-guide-gone");

  // A style picked by a click on its picture: its caption strip turns to the accent colour. The styles
  // take clicks once the photo's faces are found; until then a user clicks again.
  const int natural = width - 238, strip = natural - 55;  // the strip's ground, left of its text
  bool picked = false;
  for (int attempt = 0; attempt < 8 && !picked; ++attempt) {
    ASSERT_TRUE(Click(natural, 350 + kNavigatorHeight));
    Exec({"/usr/bin/xdotool", "mousemove", std::to_string(width / 2), std::to_string(height - 10)});
    picked = WaitFor([&] { return Near(apptest::ScreenPixel(strip, 420 + kNavigatorHeight), kAccent); }, 5);
  }
  ASSERT_TRUE(picked) << "the style's picture did not pick it";
  Capture("07-style-picked");

  // The Custom tab's first opening brings the guide's last two steps: 4/5 stands left of the side
  // panel, clear of the sliders it describes; Enter steps to 5/5 and on past the end.
  ASSERT_TRUE(Click(width - 80, 83 + kNavigatorHeight));
  const int fourthY = 64 + 220 + 96 - 5, fifthY = height - 24 - 5;
  ASSERT_TRUE(WaitFor([&] { return Near(apptest::ScreenPixel(calloutX, fourthY), kCallout); }, 20))
      << "no guide callout 4/5";
  Capture("08-guide-4");
  FocusMainWindow();
  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(WaitFor([&] { return Near(apptest::ScreenPixel(calloutX, fifthY), kCallout); }, 10))
      << "Enter did not step to 5/5";
  Capture("09-guide-5");
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(WaitFor([&] { return !Near(apptest::ScreenPixel(calloutX, fifthY), kCallout); }, 10))
      << "Escape did not end the guide";

  // The edit screen's Export... button opens the export dialog over the main window.
  const size_t before = Windows("").size();
  ASSERT_TRUE(Click(width - 400, height - 33));
  ASSERT_TRUE(WaitFor([&] { return Windows("").size() > before; }, 30)) << "no export dialog";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Capture("10-export-dialog");
  ASSERT_TRUE(Key("Return"));  // the dialog's own first-run hint
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Capture("11-export-ready");

  // Escape leaves the export dialog; Ctrl+Q then asks about the edit not exported, and a quick Enter
  // keeps the window (No is the default).
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(WaitFor([&] { return Windows("").size() <= before; }, 20)) << "the export dialog stays";
  // Help > About..., from the menu bar with two clicks: the box comes up with the keyboard, and
  // Escape closes it.
  ASSERT_TRUE(Click(224, 50));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ASSERT_TRUE(Click(235, 236));
  ASSERT_TRUE(WaitFor([&] { return Windows("").size() > before; }, 20)) << "no About box";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Capture("11b-about");
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(WaitFor([&] { return Windows("").size() <= before; }, 10)) << "Escape did not close About";
  FocusMainWindow();
  ASSERT_TRUE(Key("ctrl+q"));
  ASSERT_TRUE(WaitFor([&] { return Windows("").size() > before; }, 20)) << "no quit question";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Capture("12-quit-question");
  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(WaitFor([&] { return Windows("").size() <= before; }, 20)) << "the question stays";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(waitpid(app, nullptr, WNOHANG), 0) << "Enter on the quit question ended the program";
  EXPECT_FALSE(Windows("^Velmora Lumetrix\\+").empty());
  Capture("13-still-open");
}

TEST_F(PhotographersWalk, FromTheStartPageThroughTheGuideToTheExportDialogWithoutAWindowManager) {
  if (ManagerRuns()) GTEST_SKIP() << "a window manager runs on this display";
  prefix = "walk-bare-";
  Walk();
}

// The same walk under a window manager: the display's own, else openbox started for it (and ended,
// its marks on the root window taken away, when the walk is done).
TEST_F(PhotographersWalk, FromTheStartPageThroughTheGuideToTheExportDialogUnderAWindowManager) {
  struct EndManager {
    pid_t pid = -1;
    ~EndManager() {
      if (pid <= 0) return;
      kill(pid, SIGTERM);
      plat::test::ChildExitCode(pid, 10);
      Exec({"/usr/bin/xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"});
      Exec({"/usr/bin/xprop", "-root", "-remove", "_NET_WORKAREA"});
    }
  } manager;
  if (!ManagerRuns()) {
    if (!fs::exists("/usr/bin/openbox")) GTEST_SKIP() << "no window manager and no openbox";
    manager.pid = plat::test::StartChild({"/usr/bin/openbox", "--sm-disable"}, {});
    ASSERT_GT(manager.pid, 0);
    ASSERT_TRUE(WaitFor(ManagerRuns, 20)) << "openbox did not take the display";
  }
  prefix = "walk-wm-";
  Walk();
}

}  // namespace
}  // namespace walktest
