// The photographer's walk through the program itself, driven as a user drives it with xdotool: the
// built LumetrixEdit starts on a home of its own, Open folder... brings up the real zenity chooser and
// the folder's path is typed into it, the edit screen shows the first photo with the first-run guide
// over it (stepped through with a click, Enter and Space until it is gone), the bin's thumbnails and
// the face found, every menu opened with the window maximised and restored, another photo opened, a
// style picked by a click on its picture, a slider moved, a key point dragged and undone with Ctrl+Z,
// the skin-area dialog painted and kept, a spot removed with the spot tool, and the edit screen's
// Export... button: the export into a new folder, the review page, the originals to the trash and
// quit. Each step is checked on the screen's pixels (or in the files), and captured into the folder
// LUMETRIX_CONTACT_SHEET names when it is set. The walk runs in the bare X server and under openbox
// started by the test (or the display's own manager, when one runs: then only that), each on the GL
// device and on the software one (the program started without the GL library). Skips without a
// display, xdotool, zenity or ImageMagick's import.

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
constexpr long kCallout = 0x3A3D44;  // a guide callout's ground, a button
constexpr long kAccent = 0x4D8DFF;   // a checked style's caption strip, a key point, a default button
constexpr long kPanel = 0x2A2C31;    // panels, bars and menus
constexpr long kCurrent = 0x364E79;  // the current photo's cell in the bin
// The navigator at the top of the side column: the tabs, the style grid and the panels stand below it.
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

// A press at the first point, the pointer moved to the second in small steps, and the release there.
bool Drag(int x0, int y0, int x1, int y1) {
  std::vector<std::string> args = {"/usr/bin/xdotool", "mousemove", std::to_string(x0),
                                   std::to_string(y0), "sleep",     "0.1",
                                   "mousedown",        "1"};
  for (int step = 1; step <= 8; ++step)
    for (const std::string& a :
         {std::string("sleep"), std::string("0.05"), std::string("mousemove"),
          std::to_string(x0 + (x1 - x0) * step / 8), std::to_string(y0 + (y1 - y0) * step / 8)})
      args.push_back(a);
  for (const char* a : {"sleep", "0.1", "mouseup", "1"}) args.push_back(a);
  return Exec(args);
}

void MoveAway(int x, int y) {
  Exec({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y)});
}

// The visible top-level windows whose name matches `name` (a regular expression), first found first.
std::vector<std::string> Windows(const std::string& name, const std::string& how = "--name") {
  std::vector<std::string> ids;
  std::istringstream in(
      Output("/usr/bin/xdotool search --onlyvisible " + how + " '" + name + "' 2>/dev/null"));
  for (std::string id; in >> id;) ids.push_back(id);
  return ids;
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where a window stands on the screen.
Box Geometry(const std::string& id) {
  Box box;
  std::istringstream in(Output("/usr/bin/xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") box.x = value;
    if (key == "Y") box.y = value;
    if (key == "WIDTH") box.w = value;
    if (key == "HEIGHT") box.h = value;
  }
  return box;
}

// A window that is visible now, was not among `before` and is at least `w` x `h` (a tool tip that comes
// up under the pointer is not the dialog or menu looked for); empty when there is none.
std::string NewWindow(const std::vector<std::string>& before, int w, int h) {
  for (const std::string& id : Windows(""))
    if (std::find(before.begin(), before.end(), id) == before.end()) {
      const Box box = Geometry(id);
      if (box.w >= w && box.h >= h) return id;
    }
  return {};
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// Near in colour (each channel within a few steps).
bool Near(long pixel, long colour, int within = 6) {
  if (pixel < 0) return false;
  for (int shift : {0, 8, 16})
    if (std::abs(((pixel >> shift) & 0xFF) - ((colour >> shift) & 0xFF)) > within) return false;
  return true;
}

int Brightness(long pixel) {
  return pixel < 0 ? -1 : static_cast<int>(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF));
}

// The share of the box's pixels on the screen for which `test` holds.
double Share(const Box& box, const std::function<bool(long)>& test) {
  const std::vector<long> pixels = apptest::ScreenArea(box.x, box.y, box.w, box.h);
  if (pixels.empty()) return 0;
  size_t hits = 0;
  for (long p : pixels) hits += test(p) ? 1 : 0;
  return static_cast<double>(hits) / static_cast<double>(pixels.size());
}

// The centre of the right-most mark of `colour` in the box (a key point), or {-1, -1}.
std::pair<int, int> RightmostMark(const Box& box, long colour) {
  const std::vector<long> pixels = apptest::ScreenArea(box.x, box.y, box.w, box.h);
  int right = -1;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (Near(pixels[i], colour, 3)) right = std::max(right, static_cast<int>(i % static_cast<size_t>(box.w)));
  if (right < 0) return {-1, -1};
  long sx = 0, sy = 0, n = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int x = static_cast<int>(i % static_cast<size_t>(box.w)),
              y = static_cast<int>(i / static_cast<size_t>(box.w));
    if (x > right - 14 && Near(pixels[i], colour, 3)) sx += x, sy += y, ++n;
  }
  return {box.x + static_cast<int>(sx / n), box.y + static_cast<int>(sy / n)};
}

bool ManagerRuns() {
  return Output("/usr/bin/xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
         std::string::npos;
}

// Whether the process draws through the GL library (Mesa's driver is loaded) or on its own.
bool DrawsWithGl(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("_dri.so") != std::string::npos || line.find("libgallium") != std::string::npos)
      return true;
  return false;
}

enum class Device { Gl, Software };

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
    fs::create_directories(tmp / "data");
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

  // Under a window manager: the display's own, else openbox started for the walk (and ended, its marks on
  // the root window taken away, when the walk is done). False (with a skip) without either.
  bool StartManager() {
    if (ManagerRuns()) return true;
    if (!fs::exists("/usr/bin/openbox")) return false;
    manager = plat::test::StartChild({"/usr/bin/openbox", "--sm-disable"}, {});
    return manager > 0 && WaitFor(ManagerRuns, 20);
  }
  void TearDown() override {
    if (manager <= 0) return;
    kill(manager, SIGTERM);
    plat::test::ChildExitCode(manager, 10);
    Exec({"/usr/bin/xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"});
    Exec({"/usr/bin/xprop", "-root", "-remove", "_NET_WORKAREA"});
  }

  void Walk(Device device);
  // Each menu of the menu bar opened from the main window where it stands now, seen on the screen over
  // the window (not only mapped), and closed with Escape.
  void OpenEachMenu(const std::string& state);

  plat::test::TempDir tmp;
  int width = 0, height = 0;
  std::string captures, prefix = "walk-";
  pid_t manager = -1;
};

void PhotographersWalk::OpenEachMenu(const std::string& state) {
  const std::vector<std::string> main = Windows("^Velmora Lumetrix\\+$");
  ASSERT_FALSE(main.empty());
  const Box window = Geometry(main.front());
  const struct {
    const char* name;
    int x;
  } menus[] = {{"file", 21}, {"edit", 64}, {"view", 111}, {"activate", 168}, {"help", 224}};
  for (const auto& menu : menus) {
    SCOPED_TRACE(std::string(menu.name) + " menu, " + state);
    const std::vector<std::string> before = Windows("");
    const std::vector<long> screen = apptest::ScreenArea(0, 0, width, height);
    ASSERT_TRUE(Click(window.x + menu.x, window.y + 50));
    std::string popup;
    ASSERT_TRUE(WaitFor([&] { return !(popup = NewWindow(before, 100, 20)).empty(); }, 10))
        << "the menu did not open";
    // Seen: its ground covers most of its place, and its items are drawn where they were not before (a
    // one-item menu stands on the tool bar of the same ground: its text is what changes).
    Box box;
    ASSERT_TRUE(WaitFor(
        [&] {
          box = Geometry(popup);
          if (box.w < 40 || box.h < 20) return false;
          const Box inner{box.x + 4, box.y + 4, box.w - 8, box.h - 8};
          const std::vector<long> now = apptest::ScreenArea(inner.x, inner.y, inner.w, inner.h);
          size_t ground = 0, changed = 0;
          for (size_t i = 0; i < now.size(); ++i) {
            const int sx = inner.x + static_cast<int>(i % static_cast<size_t>(inner.w));
            const int sy = inner.y + static_cast<int>(i / static_cast<size_t>(inner.w));
            ground += Near(now[i], kPanel) ? 1 : 0;
            if (sx >= 0 && sy >= 0 && sx < width && sy < height)
              changed += now[i] != screen[static_cast<size_t>(sy) * static_cast<size_t>(width) + sx] ? 1 : 0;
          }
          return !now.empty() && ground * 2 > now.size() && changed >= 40;
        },
        10))
        << "the menu is mapped but not seen";
    Capture(std::string("06-menu-") + state + "-" + menu.name);
    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(WaitFor([&] { return Windows("").size() <= before.size(); }, 10))
        << "Escape left the menu up";
  }
}

void PhotographersWalk::Walk(Device device) {
  std::vector<std::string> env = {"HOME=" + tmp.path(), "XDG_RUNTIME_DIR=" + (tmp / "run"),
                                  "XDG_DATA_HOME=" + (tmp / "data"), "ASAN_OPTIONS=detect_leaks=0",
                                  "LIBGL_ALWAYS_SOFTWARE=1"};
  // Without the GL library the program draws on its software device, as on a computer without one.
  if (device == Device::Software) env.push_back("SDL_VIDEO_EGL_DRIVER=" + (tmp / "no-libEGL.so.1"));
  const pid_t app = plat::test::StartChild({LUMETRIX_EDIT_PATH}, env);
  ASSERT_GT(app, 0);
  const ChildGuard guard(app);
  // The start page: the window opens maximised over the screen, its two buttons under the drop area.
  ASSERT_TRUE(WaitFor([&] { return !Windows("^Velmora Lumetrix\\+$").empty(); }, 60)) << "no main window";
  const int openFolderX = width / 2 + 73, openFolderY = 274;
  ASSERT_TRUE(
      WaitFor([&] { return Near(apptest::ScreenPixel(openFolderX + 30, openFolderY), kCallout); }, 60))
      << "the start page's Open folder... button is not drawn";
  EXPECT_EQ(DrawsWithGl(app), device == Device::Gl);
  Capture("01-start");

  // Open folder...: the desktop's folder chooser, seen over the window, the folder's path typed into it.
  std::vector<std::string> before = Windows("");
  const std::vector<long> startPage = apptest::ScreenArea(0, 0, width, height);
  ASSERT_TRUE(Click(openFolderX, openFolderY));
  std::vector<std::string> chooser;
  ASSERT_TRUE(WaitFor(
      [&] {
        chooser = Windows("zenity", "--class");
        return !chooser.empty();
      },
      30))
      << "no folder chooser";
  ASSERT_TRUE(WaitFor(
      [&] {
        const Box box = Geometry(chooser.back());
        if (box.w < 100 || box.h < 100) return false;
        const long seen = apptest::ScreenPixel(box.x + box.w / 2, box.y + box.h / 2);
        return seen >= 0 &&
               seen != startPage[static_cast<size_t>(box.y + box.h / 2) * width + box.x + box.w / 2];
      },
      30))
      << "the chooser is not seen";
  // The chooser takes the keyboard when the pointer is over it (a user's click on it under a manager).
  const Box chooserBox = Geometry(chooser.back());
  MoveAway(chooserBox.x + chooserBox.w / 2, chooserBox.y + 12);
  Exec({"/usr/bin/xdotool", "windowfocus", "--sync", chooser.back()});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // GTK reads the keys once it has drawn
  Capture("02-chooser");
  ASSERT_TRUE(Key("ctrl+l"));
  ASSERT_TRUE(Exec({"/usr/bin/xdotool", "type", "--delay", "20", (tmp / "shoot") + "/"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(WaitFor([&] { return Windows("zenity", "--class").empty(); }, 30)) << "the chooser stays";

  // The edit screen with the first-run guide: the screen dims and the first callout stands left of
  // the side panel, the panel itself uncovered by it.
  // (Points inside each callout's ground, clear of its text: the first under the menu bar's 64 pixels,
  // the second above the photo bin's 136 pixels.)
  const int calloutX = width - 344 - 294, firstCalloutY = 64 + 96 + 96 - 5,
            secondCalloutY = height - 144 - 96 + 5;
  ASSERT_TRUE(WaitFor([&] { return Near(apptest::ScreenPixel(calloutX, firstCalloutY), kCallout); }, 90))
      << "no guide callout 1/5";
  Capture("03-guide-1");
  // The keys reach the window the chooser was opened from, with a manager and without one, before any
  // click on it: Enter steps on.
  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(WaitFor([&] { return Near(apptest::ScreenPixel(calloutX, secondCalloutY), kCallout); }, 10))
      << "Enter did not step the guide on";
  EXPECT_FALSE(Near(apptest::ScreenPixel(calloutX, firstCalloutY), kCallout));
  Capture("04-guide-2");
  // A click anywhere steps on. The Export callout stands left of the bin's button column, level with
  // the Export button, which it leaves in sight (dimmed with the rest of the window).
  ASSERT_TRUE(Click(width / 3, height / 2));
  ASSERT_TRUE(WaitFor([&] { return !Near(apptest::ScreenPixel(calloutX, secondCalloutY), kCallout); }, 10))
      << "a click did not step the guide on";
  // (The button's left end, clear of its text, and the callout's corner 16 pixels left of the button.)
  const int exportX = width - 332 - 132 + 8, exportY = height - 32;
  ASSERT_TRUE(
      WaitFor([&] { return Near(apptest::ScreenPixel(exportX - 8 - 16 - 5, exportY + 9), kCallout); }, 10))
      << "no guide callout 3/5 beside the Export button";
  const long exportPixel = apptest::ScreenPixel(exportX, exportY);
  EXPECT_FALSE(Near(exportPixel, kCallout)) << "the Export callout covers its button";
  EXPECT_GT(exportPixel & 0xFF, ((exportPixel >> 16) & 0xFF) + 32) << "the Export button is not in sight";
  Capture("05-guide-3");
  // Space steps past the run's last step: the guide is gone and the screen bright again.
  const int dimmed = Brightness(apptest::ScreenPixel(width - 160, 82 + kNavigatorHeight));
  ASSERT_TRUE(Key("space"));
  ASSERT_TRUE(WaitFor(
      [&] { return Brightness(apptest::ScreenPixel(width - 160, 82 + kNavigatorHeight)) > dimmed + 30; }, 10))
      << "the guide did not close";
  Capture("06-guide-gone");

  // The folder's three photos in the bin, the first one current, and its face found: the face strip
  // above the viewer shows it.
  const int viewerWidth = width - 320, cellY = 905, thumbY = 956, pitch = 121;
  int currentLeft = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::vector<long> row = apptest::ScreenArea(0, cellY, viewerWidth, 1);
        for (int x = 0; x < static_cast<int>(row.size()) && currentLeft < 0; ++x)
          if (Near(row[static_cast<size_t>(x)], kCurrent)) currentLeft = x;
        return currentLeft >= 0;
      },
      30))
      << "no current photo in the bin";
  const int firstThumbX = currentLeft + 56;
  for (int k = 0; k < 3; ++k)
    EXPECT_FALSE(Near(apptest::ScreenPixel(firstThumbX + k * pitch, thumbY), kPanel, 12))
        << "no thumbnail " << k;
  const Box faceStrip{viewerWidth - 534, 74, 30, 30};
  ASSERT_TRUE(
      WaitFor([&] { return Share(faceStrip, [](long p) { return !Near(p, kPanel, 12); }) > 0.6; }, 60))
      << "the photo's face was not found";

  // Each menu, the window maximised, then restored and maximised again by its own caption button.
  OpenEachMenu("maximised");
  if (HasFatalFailure()) return;
  const std::string mainId = Windows("^Velmora Lumetrix\\+$").front();
  const Box maximised = Geometry(mainId);
  ASSERT_TRUE(Click(maximised.x + maximised.w - 70, maximised.y + 18));
  ASSERT_TRUE(WaitFor([&] { return Geometry(mainId).w < maximised.w; }, 10)) << "the window was not restored";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the manager settles the new place
  OpenEachMenu("restored");
  if (HasFatalFailure()) return;
  const Box restored = Geometry(mainId);
  ASSERT_TRUE(Click(restored.x + restored.w - 70, restored.y + 18));
  ASSERT_TRUE(WaitFor(
      [&] {
        const Box now = Geometry(mainId);
        return now.w == maximised.w && now.h == maximised.h;
      },
      10))
      << "the window was not maximised again";
  ASSERT_TRUE(
      WaitFor([&] { return Share(faceStrip, [](long p) { return !Near(p, kPanel, 12); }) > 0.6; }, 10));

  // Another photo opened from the bin: it becomes the current one, and the bin moves it to the current
  // place (the first photo now left of it).
  ASSERT_TRUE(
      WaitFor([&] { return Near(apptest::ScreenPixel(firstThumbX - pitch, thumbY), kPanel, 12); }, 10))
      << "the bin does not start with the first photo";
  ASSERT_TRUE(Click(firstThumbX + pitch, thumbY));
  ASSERT_TRUE(WaitFor(
      [&] {
        return !Near(apptest::ScreenPixel(firstThumbX - pitch, thumbY), kPanel, 12) &&
               Near(apptest::ScreenPixel(currentLeft + 4, cellY), kCurrent);
      },
      20))
      << "the second photo did not open";
  MoveAway(width / 2, height / 2);
  Capture("07-second-photo");

  // A style picked by a click on its picture: its caption strip turns to the accent colour. The styles
  // take clicks once the photo's faces are found; until then a user clicks again.
  const int natural = width - 238, strip = natural - 55;  // the strip's ground, left of its text
  bool picked = false;
  for (int attempt = 0; attempt < 8 && !picked; ++attempt) {
    ASSERT_TRUE(Click(natural, 350 + kNavigatorHeight));
    MoveAway(width / 2, height - 10);
    picked = WaitFor([&] { return Near(apptest::ScreenPixel(strip, 420 + kNavigatorHeight), kAccent); }, 5);
  }
  ASSERT_TRUE(picked) << "the style's picture did not pick it";
  Capture("08-style-picked");

  // The Custom tab's first opening brings the guide's last two steps: 4/5 stands left of the side
  // panel, clear of the sliders it describes; Enter steps to 5/5 and Escape ends the guide.
  ASSERT_TRUE(Click(width - 80, 83 + kNavigatorHeight));
  const int fourthY = 64 + 220 + 96 - 5, fifthY = height - 144 - 5;
  ASSERT_TRUE(WaitFor([&] { return Near(apptest::ScreenPixel(calloutX, fourthY), kCallout); }, 20))
      << "no guide callout 4/5";
  Capture("09-guide-4");
  ASSERT_TRUE(Key("Return"));
  ASSERT_TRUE(WaitFor([&] { return Near(apptest::ScreenPixel(calloutX, fifthY), kCallout); }, 10))
      << "Enter did not step to 5/5";
  Capture("10-guide-5");
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(WaitFor([&] { return !Near(apptest::ScreenPixel(calloutX, fifthY), kCallout); }, 10))
      << "Escape did not end the guide";

  // A slider moved: the skin's first effect opened, its knob dragged along the track.
  ASSERT_TRUE(Click(width - 270, 160 + kNavigatorHeight));
  const int trackY = 186 + kNavigatorHeight;
  const Box track{width - 292, trackY, 214, 1};
  const auto knob = [&] {
    const std::vector<long> row = apptest::ScreenArea(track.x, track.y, track.w, 1);
    long sum = 0, n = 0;
    for (int x = 0; x < static_cast<int>(row.size()); ++x)
      if (Brightness(row[static_cast<size_t>(x)]) > 600) sum += x, ++n;
    return n ? track.x + static_cast<int>(sum / n) : -1;
  };
  int knobX = -1;
  ASSERT_TRUE(WaitFor([&] { return (knobX = knob()) >= 0; }, 10)) << "no slider";
  const int knobTo = knobX + 60 < track.x + track.w - 8 ? knobX + 60 : knobX - 60;
  ASSERT_TRUE(Drag(knobX, trackY, knobTo, trackY));
  ASSERT_TRUE(WaitFor([&] { return std::abs(knob() - knobTo) < 8; }, 10))
      << "the knob did not follow the drag";
  Capture("11-slider-moved");

  // A key point dragged on the photo, and the drag undone with Ctrl+Z: the face's right-most point
  // (its contour, in the accent colour) moves with the pointer and back.
  ASSERT_TRUE(Click(viewerWidth - 305, 89));
  const Box beforeView{0, 112, viewerWidth / 2, height - 112 - 176};
  std::pair<int, int> point{-1, -1};
  ASSERT_TRUE(WaitFor([&] { return (point = RightmostMark(beforeView, kAccent)).first >= 0; }, 20))
      << "no key points";
  MoveAway(width / 2, height - 10);
  // The view zooms onto the face (the tool bar's Fit goes off, an animation of most of a second): the
  // points stand still after it.
  ASSERT_TRUE(WaitFor([&] { return !Near(apptest::ScreenPixel(viewerWidth - 100, 89), kAccent); }, 20))
      << "the view did not zoom onto the face";
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::pair<int, int> was = point;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        point = RightmostMark(beforeView, kAccent);
        return point.first >= 0 && point == was;
      },
      10))
      << "the key points do not settle";
  Capture("12-key-points");
  ASSERT_TRUE(Drag(point.first, point.second, point.first + 30, point.second));
  MoveAway(width / 2, height - 10);
  ASSERT_TRUE(WaitFor(
      [&] { return std::abs(RightmostMark(beforeView, kAccent).first - (point.first + 30)) < 5; }, 10))
      << "the key point at " << point.first << "," << point.second << " did not follow the drag (now at "
      << RightmostMark(beforeView, kAccent).first << ")";
  Capture("13-key-point-dragged");
  ASSERT_TRUE(Key("ctrl+z"));
  ASSERT_TRUE(
      WaitFor([&] { return std::abs(RightmostMark(beforeView, kAccent).first - point.first) < 5; }, 10))
      << "Ctrl+Z did not put the key point back";
  Capture("14-key-point-undone");
  ASSERT_TRUE(Click(viewerWidth - 305, 89));  // the key points off

  // The skin-area dialog: a stroke painted on the uniform shows in the area's tint, and OK keeps it.
  before = Windows("");
  ASSERT_TRUE(Click(width - 91, 118 + kNavigatorHeight));
  std::string skinDialog;
  ASSERT_TRUE(WaitFor([&] { return !(skinDialog = NewWindow(before, 600, 400)).empty(); }, 20))
      << "no skin-area dialog";
  Box dialog;
  ASSERT_TRUE(WaitFor([&] { return (dialog = Geometry(skinDialog)).w > 600; }, 10));
  // The photo at most at its own size, centred in the dialog's view left of the brush panel.
  const int viewW = dialog.w - 232, viewH = dialog.h - 36 - 56;
  const double scale = std::min({1.0, viewW / 512.0, viewH / 600.0});
  const int photoX = dialog.x + (viewW - static_cast<int>(512 * scale)) / 2,
            photoY = dialog.y + 36 + (viewH - static_cast<int>(600 * scale)) / 2;
  const int strokeY = photoY + static_cast<int>(600 * scale * 0.74),
            strokeX0 = photoX + static_cast<int>(512 * scale * 0.18),
            strokeX1 = photoX + static_cast<int>(512 * scale * 0.33), strokeMid = (strokeX0 + strokeX1) / 2;
  long unpainted = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        unpainted = apptest::ScreenPixel(strokeMid, strokeY);
        return Brightness(unpainted) < 200;  // the photo's dark uniform is drawn
      },
      20))
      << "the skin-area dialog's photo is not drawn";
  Capture("15-skin-area");
  ASSERT_TRUE(Drag(strokeX0, strokeY, strokeX1, strokeY));
  MoveAway(dialog.x + dialog.w / 2, dialog.y + 8);
  ASSERT_TRUE(WaitFor([&] { return !Near(apptest::ScreenPixel(strokeMid, strokeY), unpainted, 24); }, 10))
      << "the stroke did not paint";
  Capture("16-skin-area-painted");
  ASSERT_TRUE(Click(dialog.x + dialog.w - 61, dialog.y + dialog.h - 30));
  ASSERT_TRUE(WaitFor([&] { return Windows("").size() <= before.size(); }, 20)) << "OK left the dialog up";

  // The spot tool: Clean-up's blemish sub-panel opened, its hand tool on, a spot clicked on the face and
  // Done: the photo changes around the spot and nowhere beside it.
  // Each click waits for what it opens (the group's switches, the sub-panel's button, the tool's Done).
  // On a busy machine the first click after the dialog has been seen to go unanswered, under a window
  // manager and without one (a few walks in a thousand): no button event for it comes out of SDL at
  // all, so the press is lost before the program sees it (what drops it is not known). As a user does,
  // the walk clicks again when nothing opened.
  const auto clickUntil = [&](int x, int y, const std::function<bool()>& opened) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (!Click(x, y)) return false;
      if (WaitFor(opened, 4)) return true;
    }
    return false;
  };
  ASSERT_TRUE(clickUntil(width - 250, 331 + kNavigatorHeight, [&] {
    return !Near(apptest::ScreenPixel(width - 40, 400 + kNavigatorHeight), kPanel);
  })) << "Clean-up did not open";
  ASSERT_TRUE(clickUntil(width - 245, 404 + kNavigatorHeight, [&] {
    return Near(apptest::ScreenPixel(width - 280, 464 + kNavigatorHeight), kCallout);
  })) << "the blemish sub-panel did not open";
  const int doneX = width - 247, doneY = 428 + kNavigatorHeight;
  ASSERT_TRUE(clickUntil(width - 157, 464 + kNavigatorHeight, [&] {
    return Near(apptest::ScreenPixel(doneX, doneY), kAccent);
  })) << "the spot tool did not open";
  const int spotX = width * 35 / 100, spotY = height * 57 / 100;
  const Box spot{spotX - 20, spotY - 20, 41, 41}, beside{spotX - 180, spotY - 20, 41, 41};
  const std::vector<long> spotBefore = apptest::ScreenArea(spot.x, spot.y, spot.w, spot.h),
                          besideBefore = apptest::ScreenArea(beside.x, beside.y, beside.w, beside.h);
  const auto differing = [](const std::vector<long>& a, const std::vector<long>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += Near(a[i], b[i], 8) ? 0 : 1;
    return n;
  };
  ASSERT_TRUE(Click(spotX, spotY));
  MoveAway(doneX, doneY);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Capture("17-spot-tool");
  ASSERT_TRUE(Click(doneX, doneY));
  ASSERT_TRUE(WaitFor([&] { return !Near(apptest::ScreenPixel(doneX, doneY), kAccent); }, 10))
      << "Done did not close the spot tool";
  ASSERT_TRUE(WaitFor(
      [&] {
        return differing(spotBefore, apptest::ScreenArea(spot.x, spot.y, spot.w, spot.h)) >= 20 &&
               differing(besideBefore, apptest::ScreenArea(beside.x, beside.y, beside.w, beside.h)) < 10;
      },
      10))
      << "the spot did not change the photo around it only: "
      << differing(spotBefore, apptest::ScreenArea(spot.x, spot.y, spot.w, spot.h)) << " pixels at it, "
      << differing(besideBefore, apptest::ScreenArea(beside.x, beside.y, beside.w, beside.h)) << " beside it";
  Capture("18-spot-done");

  // The edit screen's Export... button opens the export dialog over the main window; its first-run
  // hint goes with Enter, and the photos go to a new folder of the user's naming.
  before = Windows("");
  ASSERT_TRUE(Click(width - 400, height - 33));
  std::string exportDialog;
  ASSERT_TRUE(WaitFor([&] { return !(exportDialog = NewWindow(before, 600, 400)).empty(); }, 30))
      << "no export dialog";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Capture("19-export-dialog");
  ASSERT_TRUE(Key("Return"));  // the dialog's own first-run hint
  const Box ex = Geometry(exportDialog);
  // The summary's row of buttons, under its four lines (the lines of no count are left out).
  constexpr int kSummaryButtonsY = 279;
  ASSERT_TRUE(WaitFor([&] { return Near(apptest::ScreenPixel(ex.x + 964, ex.y + 653), kAccent); }, 10))
      << "the dialog's Export button is not drawn";
  ASSERT_TRUE(Click(ex.x + 964, ex.y + 197));
  ASSERT_TRUE(Key("ctrl+a"));
  ASSERT_TRUE(Exec({"/usr/bin/xdotool", "type", "--delay", "20", "retouched"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Capture("20-export-subfolder");
  ASSERT_TRUE(Click(ex.x + 1012, ex.y + 660));
  const fs::path out = fs::path(tmp.path()) / "retouched";
  ASSERT_TRUE(WaitFor(
      [&] {
        return fs::exists(out / "a.jpg") && fs::exists(out / "b.jpg") && fs::exists(out / "c.jpg") &&
               Near(apptest::ScreenPixel(ex.x + 779 - 60, ex.y + kSummaryButtonsY), kCallout);
      },
      60))
      << "the export did not write the three photos into the new folder";
  Capture("21-export-finished");

  // The review page beside the summary, and back.
  ASSERT_TRUE(Click(ex.x + 779, ex.y + kSummaryButtonsY));
  ASSERT_TRUE(WaitFor([&] { return Near(apptest::ScreenPixel(ex.x + 30, ex.y + 62), kAccent); }, 20))
      << "no review page";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Capture("22-review");
  ASSERT_TRUE(Click(ex.x + 56, ex.y + 62));
  ASSERT_TRUE(WaitFor(
      [&] { return Near(apptest::ScreenPixel(ex.x + 779 - 60, ex.y + kSummaryButtonsY), kCallout); }, 10))
      << "Back did not return to the summary";

  // The originals to the trash: asked first, then in the freedesktop Trash with their records.
  before = Windows("");
  ASSERT_TRUE(Click(ex.x + 960, ex.y + kSummaryButtonsY));
  std::string question;
  ASSERT_TRUE(WaitFor([&] { return !(question = NewWindow(before, 300, 100)).empty(); }, 20))
      << "no trash question";
  const Box q = Geometry(question);
  ASSERT_TRUE(
      WaitFor([&] { return Near(apptest::ScreenPixel(q.x + q.w - 96, q.y + q.h - 38), kAccent); }, 10))
      << "the question is not drawn";
  Capture("23-trash-question");
  ASSERT_TRUE(Click(q.x + q.w - 156, q.y + q.h - 30));  // Yes
  const fs::path trash = fs::path(tmp / "data") / "Trash";
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
          if (!fs::exists(trash / "files" / name) ||
              !fs::exists(trash / "info" / (std::string(name) + ".trashinfo")) ||
              fs::exists(fs::path(tmp / "shoot") / name))
            return false;
        return true;
      },
      20))
      << "the originals are not in the trash";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Capture("24-trashed");

  // Done: back on the start page (the list is empty), and Ctrl+Q ends the program without a question.
  ASSERT_TRUE(Click(ex.x + 1023, ex.y + 660));
  ASSERT_TRUE(
      WaitFor([&] { return Near(apptest::ScreenPixel(openFolderX + 30, openFolderY), kCallout); }, 20))
      << "Done did not lead back to the start page";
  Capture("25-start-again");
  ASSERT_TRUE(Key("ctrl+q"));
  EXPECT_EQ(plat::test::ChildExitCode(app, 30), 0) << "Ctrl+Q did not end the program";
}

TEST_F(PhotographersWalk, WithoutAWindowManagerOnTheGlDevice) {
  if (ManagerRuns()) GTEST_SKIP() << "a window manager runs on this display";
  prefix = "walk-bare-gl-";
  Walk(Device::Gl);
}

TEST_F(PhotographersWalk, WithoutAWindowManagerOnTheSoftwareDevice) {
  if (ManagerRuns()) GTEST_SKIP() << "a window manager runs on this display";
  prefix = "walk-bare-sw-";
  Walk(Device::Software);
}

TEST_F(PhotographersWalk, UnderAWindowManagerOnTheGlDevice) {
  if (!StartManager()) GTEST_SKIP() << "no window manager and no openbox";
  prefix = "walk-wm-gl-";
  Walk(Device::Gl);
}

TEST_F(PhotographersWalk, UnderAWindowManagerOnTheSoftwareDevice) {
  if (!StartManager()) GTEST_SKIP() << "no window manager and no openbox";
  prefix = "walk-wm-sw-";
  Walk(Device::Software);
}

}  // namespace
}  // namespace walktest
