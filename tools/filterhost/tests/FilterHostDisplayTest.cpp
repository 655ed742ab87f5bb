// `filterhost IN.png OUT.png` under a display with the plug-in edition itself, driven as a user would
// with xdotool, on both rendering devices: the edition's window opens over the editor's portrait, a
// click on the "Natural" style retouches it on screen, OK writes the result, which differs from the
// portrait on the face and not in its corners; Cancel writes the portrait unchanged; `--replay` then
// repeats the settings of the last OK without a window. The editor is a copy of filterhost in a
// folder of its own, which holds neither the face engine nor samples: the edition finds its files in
// its own folder. Software device: the GL ES library cannot be loaded (SDL_VIDEO_EGL_DRIVER names no
// file), so the edition draws with the software device. Skips without a display or xdotool.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/NativeWindow.h"
#include "platform/tests/ChildProcess.h"
#include "platform/tests/TempDir.h"
#include "tools/filterhost/tests/TopWindow.h"

namespace {

namespace fs = std::filesystem;
using plat::test::ChildExitCode;
using plat::test::StartChild;
using plat::test::WaitFor;

// The window's fixed place: 1088 x 690 centred on the screen; points below are relative to it.
constexpr int kWindowW = 1088, kWindowH = 690;
constexpr int kOkX = 690, kOkY = 604, kCancelX = 690, kCancelY = 640;
constexpr int kNaturalX = 850, kNaturalY = 420;  // the style's name under its picture
constexpr int kFaceX = 385, kFaceY = 272;        // the face of the portrait in the viewer
constexpr int kOkPlainX = 640;                   // a point of the OK button beside its text

constexpr int kCustomTabX = 1007, kCustomTabY = 251;     // the side column's Custom tab
constexpr int kCustomPanelX = 900, kCustomPanelY = 360;  // the first preset style, or the first panel
constexpr uint32_t kOkBlue = 0x4D8DFF;

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;
  int Channel(int x, int y, int c) const { return bgra[(static_cast<size_t>(y) * width + x) * 4 + c]; }
};

Picture Read(const std::string& path) {
  Picture p;
  if (!plat::ReadPng(path, &p.width, &p.height, &p.bgra)) p = {};
  return p;
}

// The largest channel difference of two pictures of one size inside [x0, x1) x [y0, y1).
int MaxDifference(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
  int most = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a.Channel(x, y, c) - b.Channel(x, y, c)));
  return most;
}

class EditionOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    if (!display_) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool";
    left_ = (DisplayWidth(display_, DefaultScreen(display_)) - kWindowW) / 2;
    top_ = (DisplayHeight(display_, DefaultScreen(display_)) - kWindowH) / 2;
    fs::create_directories(tmp_ / "editor");
    fs::create_directories(tmp_ / "run");
    fs::permissions(tmp_ / "run", fs::perms::owner_all);
    fs::copy_file(FILTERHOST_PATH, tmp_ / "editor/filterhost");
    fs::permissions(tmp_ / "editor/filterhost", fs::perms::owner_all);
    // The window at its default size, the first-run guide of the edit screen seen before.
    fs::create_directories(tmp_ / "config/Lumetrix");
    std::ofstream(tmp_ / "config/Lumetrix/UserConfig.set")
        << "[App]\nShowWindMax=0\n[GeneralSetting]\nSelectStyle_FIRSTLOAD=0\n";
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  uint32_t Pixel(int x, int y) {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), left_ + x, top_ + y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0u;
    const uint32_t p = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return p;
  }
  // A 9 x 9 patch of the screen around a window point.
  std::vector<uint32_t> Patch(int x, int y) {
    std::vector<uint32_t> p;
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) p.push_back(Pixel(x + dx, y + dy));
    return p;
  }
  // The pointer to the screen's corner, off the window.
  void Park() {
    const pid_t pid = StartChild({"/usr/bin/xdotool", "mousemove", "0", "0"}, {});
    if (pid > 0) ChildExitCode(pid, 10);
  }
  bool Click(int x, int y) {
    const pid_t pid = StartChild(
        {"/usr/bin/xdotool", "mousemove", std::to_string(left_ + x), std::to_string(top_ + y), "click", "1"},
        {});
    return pid > 0 && ChildExitCode(pid, 10) == 0;
  }

  // A button of the window clicked until the program ends (a click that comes while the window is
  // still settling after it was first drawn can be lost, as a user's can); its exit code, -1 when it
  // did not end.
  int ClickUntilExit(int x, int y, pid_t pid) {
    for (int attempt = 0; attempt < 6; ++attempt) {
      if (!Click(x, y)) return -1;
      int status = 0;
      if (WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000))
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    return ChildExitCode(pid, 1);
  }

  pid_t Filterhost(const std::string& out, bool software, bool replay) {
    std::vector<std::string> args = {
        tmp_ / "editor/filterhost", PORTRAIT, out, "--module", SHELL_MODULE, "--state", tmp_ / "state"};
    if (replay) args.push_back("--replay");
    Park();
    std::vector<std::string> env = {
        "HOME=" + tmp_.path(), "XDG_RUNTIME_DIR=" + (tmp_ / "run"), "XDG_DATA_HOME=" + (tmp_ / "data"),
        "XDG_CONFIG_HOME=" + (tmp_ / "config"), "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1",
        // Without a session bus SDL's start may wait for ever on the bus's
        // autolaunch: no bus at all.
        "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    if (software) env.push_back("SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so.1");
    return StartChild(args, env);
  }
  // The window drawn with its OK button (the pointer kept off it); false when the program ended first.
  bool WindowShown(pid_t pid) {
    return WaitFor([&] { return Pixel(kOkPlainX, kOkY) == kOkBlue || waitpid(pid, nullptr, WNOHANG) == pid; },
                   60000) &&
           Pixel(kOkPlainX, kOkY) == kOkBlue;
  }
  // Whether the edition draws with GL: Mesa's driver is loaded in the process then.
  static bool DrawsWithGl(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find("_dri.so") != std::string::npos;
  }

  Display* display_ = nullptr;
  int left_ = 0, top_ = 0;
  plat::test::TempDir tmp_;
};

TEST_F(EditionOnScreen, AStyleAndOkRetouchTheFaceCancelChangesNothingAndTheReplayRepeatsTheStyle) {
  const Picture portrait = Read(PORTRAIT);
  ASSERT_GT(portrait.width, 0);
  for (const bool software : {true, false}) {
    const std::string device = software ? "software" : "GL";
    SCOPED_TRACE(device);
    const std::string retouched = tmp_ / ("ok-" + device + ".png");
    const pid_t ok = Filterhost(retouched, software, false);
    const plat::test::ChildGuard okGuard(ok);
    ASSERT_GT(ok, 0);
    ASSERT_TRUE(WindowShown(ok));
    EXPECT_EQ(DrawsWithGl(ok), !software);
    const std::vector<uint32_t> before = Patch(kFaceX, kFaceY);
    ASSERT_TRUE(Click(kNaturalX, kNaturalY));
    // The retouch shows on the face once the faces were found and the edit ran.
    EXPECT_TRUE(WaitFor([&] { return Patch(kFaceX, kFaceY) != before; }, 60000));
    ASSERT_EQ(ClickUntilExit(kOkX, kOkY, ok), 0);
    const Picture result = Read(retouched);
    ASSERT_EQ(result.width, portrait.width);
    ASSERT_EQ(result.height, portrait.height);
    const int w = portrait.width, h = portrait.height;
    EXPECT_GT(MaxDifference(portrait, result, w * 2 / 5, h / 4, w * 3 / 5, h / 2), 8) << "the face";
    EXPECT_LE(MaxDifference(portrait, result, 0, 0, w / 8, h / 8), 2) << "a corner";

    const std::string kept = tmp_ / ("cancel-" + device + ".png");
    const pid_t cancel = Filterhost(kept, software, false);
    const plat::test::ChildGuard cancelGuard(cancel);
    ASSERT_GT(cancel, 0);
    ASSERT_TRUE(WindowShown(cancel));
    EXPECT_EQ(ClickUntilExit(kCancelX, kCancelY, cancel), 0);
    const Picture unchanged = Read(kept);
    EXPECT_EQ(unchanged.bgra, portrait.bgra);

    if (software) {
      // The recorded action: the settings of the OK above, without a window.
      const std::string replayed = tmp_ / "replay.png";
      const pid_t replay = Filterhost(replayed, software, true);
      const plat::test::ChildGuard replayGuard(replay);
      ASSERT_GT(replay, 0);
      ASSERT_EQ(ChildExitCode(replay, 60), 0);
      const Picture again = Read(replayed);
      ASSERT_EQ(again.width, w);
      EXPECT_LE(MaxDifference(again, result, 0, 0, w, h), 2);
      EXPECT_GT(MaxDifference(portrait, again, w * 2 / 5, h / 4, w * 3 / 5, h / 2), 8);
    }
  }
}

// The Custom tab in the edition: its effect panels, with the colour selectors of the skin tone and the
// makeup, open in the editor's process (they once looked for their markup through the edition's module
// handle, an address inside its library taken for a loader's handle, and the editor crashed); Cancel
// then hands the picture back unchanged.
TEST_F(EditionOnScreen, TheCustomTabOpensItsPanelsAndCancelStillEndsTheRun) {
  const Picture portrait = Read(PORTRAIT);
  ASSERT_GT(portrait.width, 0);
  const std::string kept = tmp_ / "custom-cancel.png";
  const pid_t run = Filterhost(kept, true, false);
  const plat::test::ChildGuard guard(run);
  ASSERT_GT(run, 0);
  ASSERT_TRUE(WindowShown(run));
  const std::vector<uint32_t> before = Patch(kCustomPanelX, kCustomPanelY);
  ASSERT_TRUE(Click(kCustomTabX, kCustomTabY));
  // The panel shows in place of the styles, and the editor is still there to see it.
  EXPECT_TRUE(WaitFor([&] { return Patch(kCustomPanelX, kCustomPanelY) != before; }, 20000));
  int status = 0;
  ASSERT_NE(waitpid(run, &status, WNOHANG), run)
      << "the editor ended (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
  EXPECT_EQ(ClickUntilExit(kCancelX, kCancelY, run), 0);
  EXPECT_EQ(Read(kept).bgra, portrait.bgra);
}

// The editor's window as the owner of the edition's: an X11 window id that names a window makes the
// SDL window transient for it; an id that names none, or none, leaves the window as it was (and the
// process running: the X server's error for a wrong id is caught).
TEST(EditionOwner, AnEditorsWindowIdOwnsTheWindowAndAWrongIdIsRefused) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  std::unique_ptr<plat::WindowSystem> system = plat::CreateSdlWindowSystem();
  ASSERT_NE(system, nullptr);
  plat::NativeWindowDesc desc;
  desc.title = L"edition";
  desc.width = 200;
  desc.height = 120;
  std::unique_ptr<plat::NativeWindow> window = system->CreateNativeWindow(desc);
  ASSERT_NE(window, nullptr);
  const ::Window editor = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
  XSync(display, False);
  // The SDL window's own id, from the one window named "edition".
  const ::Window ours = filterhost::test::FindTopWindow(display, "edition");
  ASSERT_NE(ours, 0u);
  ::Window owner = 0;
  EXPECT_FALSE(window->SetOwnerWindow(0));
  EXPECT_FALSE(window->SetOwnerWindow(0x7fffff00u));  // names no window
  XGetTransientForHint(display, ours, &owner);
  EXPECT_NE(owner, editor);
  EXPECT_TRUE(window->SetOwnerWindow(editor));
  XSync(display, False);
  ASSERT_TRUE(XGetTransientForHint(display, ours, &owner));
  EXPECT_EQ(owner, editor);
  plat::PixelBox box;
  EXPECT_FALSE(window->GetForeignWindowBox(0x7fffff00u, &box));
  XMoveWindow(display, editor, 40, 30);
  XMapWindow(display, editor);
  XSync(display, False);
  ASSERT_TRUE(window->GetForeignWindowBox(editor, &box));
  EXPECT_EQ(box.right - box.left, 300);
  EXPECT_EQ(box.bottom - box.top, 200);
  window.reset();
  XDestroyWindow(display, editor);
  XCloseDisplay(display);
}

}  // namespace
