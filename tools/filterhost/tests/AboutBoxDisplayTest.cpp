// `filterhost --about` under a display: the filter's about box appears centred across the screen a
// third of the way down (the editor has no window of its own), with its picture, the notice and the
// version of the edition library beside the module; a right click or a letter key leaves it open, a
// click closes it and the editor goes on.
// The box is drawn by the module itself and shown without a rendering device, so one run covers it.
// The capture goes to $ABOUT_BOX_CAPTURE when set (the contact sheet). Skips without a display or
// xdotool.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/tests/ChildProcess.h"
#include "platform/tests/TempDir.h"
#include "tools/filterhost/tests/TopWindow.h"

namespace {

using plat::test::ChildExitCode;
using plat::test::StartChild;
using plat::test::WaitFor;

constexpr int kW = 451, kH = 172;

struct Capture {
  std::vector<uint8_t> bgra;  // kW x kH, opaque
  uint32_t At(int x, int y) const {
    const uint8_t* p = &bgra[(static_cast<size_t>(y) * kW + x) * 4];
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
  }
};

Capture Grab(Display* display, int left, int top) {
  Capture c;
  XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, kW, kH, AllPlanes, ZPixmap);
  if (!image) return c;
  c.bgra.resize(static_cast<size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t p = static_cast<uint32_t>(XGetPixel(image, x, y));
      uint8_t* o = &c.bgra[(static_cast<size_t>(y) * kW + x) * 4];
      o[0] = p & 0xFF;
      o[1] = (p >> 8) & 0xFF;
      o[2] = (p >> 16) & 0xFF;
      o[3] = 255;
    }
  XDestroyImage(image);
  return c;
}

// Pixels of the text's colour in a row band [x0, x1) x [y0, y1), and those of the ground colour.
void Count(const Capture& c, int x0, int y0, int x1, int y1, uint32_t ground, int* dark, int* grounds) {
  *dark = *grounds = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = c.At(x, y);
      if (((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90) ++*dark;
      if (p == ground) ++*grounds;
    }
}

TEST(AboutBoxOnScreen, ItShowsCentredWithTheVersionAndAClickClosesIt) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool";
  const int screenW = DisplayWidth(display, DefaultScreen(display));
  const int screenH = DisplayHeight(display, DefaultScreen(display));
  const int left = (screenW - kW) / 2 - 12, top = (screenH - kH) / 3;
  plat::test::TempDir tmp;
  const pid_t park = StartChild({"/usr/bin/xdotool", "mousemove", "0", "0"}, {});
  if (park > 0) ChildExitCode(park, 10);
  const pid_t pid =
      StartChild({FILTERHOST_PATH, "--about", "--module", SHELL_MODULE},
                 {"HOME=" + tmp.path(), "XDG_RUNTIME_DIR=" + tmp.path(),
                  "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1", "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  ASSERT_GT(pid, 0);
  // The picture's blue top band and the version's lighter ground where the box belongs.
  Capture shown;
  const bool seen = WaitFor(
      [&] {
        shown = Grab(display, left, top);
        return !shown.bgra.empty() && shown.At(200, 2) == 0x4D8DFF && shown.At(kW - 3, 90) == 0xC8CFD4;
      },
      30000);
  if (const char* out = std::getenv("ABOUT_BOX_CAPTURE"); out && !shown.bgra.empty())
    plat::WritePng(out, kW, kH, shown.bgra.data(), kW * 4);
  ASSERT_TRUE(seen) << "no about box at " << left << "," << top;
  int dark = 0, grounds = 0;
  Count(shown, 133, 129, kW, 144, 0xBAC1C6, &dark, &grounds);
  EXPECT_GT(dark, 150) << "the notice";
  EXPECT_GT(grounds, 1000);
  Count(shown, 133, 74, 233, 89, 0xC8CFD4, &dark, &grounds);
  EXPECT_GT(dark, 40) << "the version";
  // A right click on it and a letter key leave it open; a click on its corner closes it, and the
  // editor ends well.
  const pid_t other = StartChild({"/usr/bin/xdotool", "mousemove", std::to_string(left + 200),
                                  std::to_string(top + 40), "click", "3", "key", "a"},
                                 {});
  ASSERT_GT(other, 0);
  EXPECT_EQ(ChildExitCode(other, 10), 0);
  EXPECT_FALSE(WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 700)) << "closed too soon";
  const pid_t click = StartChild({"/usr/bin/xdotool", "mousemove", std::to_string(left + kW - 10),
                                  std::to_string(top + kH - 10), "click", "1"},
                                 {});
  ASSERT_GT(click, 0);
  EXPECT_EQ(ChildExitCode(click, 10), 0);
  EXPECT_EQ(ChildExitCode(pid, 15), 0);
  const Capture after = Grab(display, left, top);
  EXPECT_NE(after.At(200, 2), 0x4D8DFFu) << "the box is still on the screen";
  XCloseDisplay(display);
}

// Given the editor's window, the box is its transient and opens centred across it, a third down;
// Escape closes it.
TEST(AboutBoxOnScreen, AnEditorsWindowOwnsItAndItOpensOverThatWindow) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool";
  const ::Window editor = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 30, 700, 460, 0, 0, 0);
  XStoreName(display, editor, "editor");
  XMapWindow(display, editor);
  XSync(display, False);
  ASSERT_TRUE(WaitFor(
      [&] {
        XWindowAttributes a;
        return XGetWindowAttributes(display, editor, &a) && a.map_state == IsViewable;
      },
      10000));
  int ex = 0, ey = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, editor, DefaultRootWindow(display), 0, 0, &ex, &ey, &child);
  const int left = ex + (700 - kW) / 2 - 12, top = ey + (460 - kH) / 3;
  plat::test::TempDir tmp;
  const pid_t pid =
      StartChild({FILTERHOST_PATH, "--about", "--module", SHELL_MODULE, "--window",
                  std::to_string(static_cast<unsigned long>(editor))},
                 {"HOME=" + tmp.path(), "XDG_RUNTIME_DIR=" + tmp.path(),
                  "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1", "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  ASSERT_GT(pid, 0);
  Capture shown;
  ASSERT_TRUE(WaitFor(
      [&] {
        shown = Grab(display, left, top);
        return !shown.bgra.empty() && shown.At(200, 2) == 0x4D8DFF && shown.At(kW - 3, 90) == 0xC8CFD4;
      },
      30000))
      << "no about box over the editor at " << left << "," << top;
  // The box's own window names the editor's as its owner.
  ::Window owner = 0;
  const ::Window box = filterhost::test::FindTopWindow(display, "Lumetrix+");
  ASSERT_NE(box, 0u);
  XGetTransientForHint(display, box, &owner);
  EXPECT_EQ(owner, editor);
  // Escape ends it as well (the keyboard is the box's while it shows).
  const pid_t key = StartChild({"/usr/bin/xdotool", "key", "Escape"}, {});
  ASSERT_GT(key, 0);
  EXPECT_EQ(ChildExitCode(key, 10), 0);
  EXPECT_EQ(ChildExitCode(pid, 15), 0);
  XDestroyWindow(display, editor);
  XCloseDisplay(display);
}

}  // namespace
