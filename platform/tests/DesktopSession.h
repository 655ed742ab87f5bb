#pragma once
// A desktop of the test's own for the display tests that must run under a real window manager: an
// Xvfb server on a display number it picks itself (-displayfd), with openbox (or metacity) managing it,
// or no manager at all. Start sets DISPLAY for the test (the window system, xdotool and xprop then use
// it) and the destructor ends both programs and puts DISPLAY back. Start fails with a reason, for a
// GTEST_SKIP, when Xvfb or the manager is not installed. The window system under test is made after
// Start, in a test program whose window system opens no other display first (SDL keeps the display it
// first opened while any part of the process holds its video system).
//
// Beside it, the X queries the tests check a window's state with: its properties, where it is, how
// the manager stacks it and what the screen shows.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plattest {

enum class WindowManager { Bare, Openbox, Metacity };  // Bare: no manager

class DesktopSession {
 public:
  DesktopSession() = default;
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;
  ~DesktopSession();

  // Starts the server (a screen of width x height, 24 bits) and the manager, and waits until the
  // manager owns the screen (_NET_SUPPORTING_WM_CHECK on the root window names its window). False with
  // `why` when something is missing or did not come up; nothing is left running then.
  bool Start(WindowManager manager, int width, int height, std::string* why);
  void Stop();
  // ":N" while running.
  const std::string& DisplayName() const { return display_; }
  WindowManager Manager() const { return manager_; }

  // A panel of `size` pixels along the top (edge 0) or bottom (edge 1) of the screen: a dock window
  // that reserves its strip (_NET_WM_STRUT_PARTIAL), as a desktop's panel does, so that the manager's
  // work area (_NET_WORKAREA) leaves it out. Waits until the work area shows it; false when it does not
  // (no manager keeps a work area).
  bool ReservePanel(int edge, int size);

 private:
  pid_t server_ = 0, manager_pid_ = 0;
  WindowManager manager_ = WindowManager::Bare;
  std::string display_;
  std::string oldDisplay_;
  bool hadDisplay_ = false;
  std::string configDir_;
  void* panelDisplay_ = nullptr;  // the connection that holds the panels
};

// The X queries, on the DISPLAY in force. `xid` is a window's X11 id.
struct XBox {
  int x = 0, y = 0, width = 0, height = 0;
};
// The window's rectangle on the screen (its own, not the manager's frame); false for no window.
bool XWindowBox(uint64_t xid, XBox* out);
// The names of the atoms of an ATOM-list property (_NET_WM_STATE, _NET_WM_WINDOW_TYPE).
std::vector<std::string> XAtomList(uint64_t xid, const char* property);
// The WM_TRANSIENT_FOR window; 0 when unset.
uint64_t XTransientFor(uint64_t xid);
// The root's _NET_WORKAREA of the first desktop; false without one.
bool XWorkArea(XBox* out);
// The manager's stacking order, bottom first (_NET_CLIENT_LIST_STACKING): client window ids.
std::vector<uint64_t> XStacking();
// Whether `above` is stacked above `below` in the manager's order; false when either is not listed.
bool XStackedAbove(uint64_t above, uint64_t below);
// The screen's colour at a screen point as 0xRRGGBB; -1 when it cannot be read.
long XScreenPixel(int x, int y);
// The whole screen as 0xRRGGBB pixels, row by row.
std::vector<uint32_t> XScreenShot(int* width, int* height);
// Writes 0xRRGGBB pixels as a PNG through ImageMagick's convert (false without it).
bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height);

}  // namespace plattest
