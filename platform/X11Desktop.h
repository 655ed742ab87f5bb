#pragma once
// What an SDL window on X11 tells the window manager beyond what SDL does: the window it is transient
// for and its window type; and the X error handler of the process. Kept apart from the SDL window
// system: the X headers' macros stay in one file.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/WindowRole.h"

struct SDL_Window;

namespace plat {

// Marks `window` transient for `owner` (WM_TRANSIENT_FOR; none for a null owner) and gives it the
// _NET_WM_WINDOW_TYPE of its role. Before the window is first shown: the manager reads both when it
// maps the window. False when the window is not an X11 one.
bool SetSdlWindowRole(SDL_Window* window, WindowRole role, SDL_Window* owner);

// Takes the window out of a full-screen or maximised state that the window manager gave it of its own
// accord (metacity takes an undecorated window covering the screen for a full-screen one, and then
// keeps it at the screen's size whatever size the program asks for), so that the program's next
// placement is the window's. False when the window had no such state or is not an X11 one.
bool ClearSdlWindowManagerStates(SDL_Window* window);

// Gives `window` the keyboard when no window manager runs on its display: there nobody else does, and
// once a chooser or dialog that had the keyboard goes away the keys go nowhere. Under a manager the
// manager decides (SDL's raise asks it). False when the window could not take it (a manager runs, or
// the window is not shown); true when it has it, asked for or already there.
bool FocusSdlWindowWithoutManager(SDL_Window* window);

// Whether the server's keyboard is on `window` now, when no window manager runs: 1 or 0; -1 under a
// manager (or off X11), where the manager's focus is the one to follow. SDL tells of a focus change a
// while after the server made it, by when the program may have moved the keyboard on.
int SdlWindowHoldsKeyboardWithoutManager(SDL_Window* window);

// Where the server's keyboard is, when no window manager runs on `window`'s display: kept before
// SDL shows a window that must not take the keyboard (SDL gives every window it shows there the
// keyboard) and put back after it. `held` is false under a manager (or off X11): nothing to put back.
struct X11KeyboardFocus {
  bool held = false;
  unsigned long window = 0;  // the X window with the keyboard, or PointerRoot / None
  int revert = 0;
};
X11KeyboardFocus KeyboardFocusWithoutManager(SDL_Window* window);
void RestoreKeyboardWithoutManager(SDL_Window* window, const X11KeyboardFocus& focus);

// Installs the process's X error handler: an X error (a request on a window that
// another program or the server already destroyed, a message to a window gone) is logged and the
// program goes on; Xlib's own handler would end the process. Run after SDL's video start, which puts a
// handler of its own in place that passes errors on to Xlib's.
void InstallX11ErrorHandler();
// The X errors caught since the start, and the last one as logged ("BadWindow ... request 25").
uint64_t X11ErrorCount();
std::string LastX11Error();

// While it lives, marks the top-level windows that this program's child processes map (a file chooser
// it started) transient for the X11 window `owner`, so that the desktop keeps them above it and never
// below: the choosers do not all take the parent they are given on their command line. A window is
// taken as a child's only by its _NET_WM_PID, whose parent process must be this one. Does nothing for
// an owner of 0 or without an X display.
class ChildWindowsTransient {
 public:
  explicit ChildWindowsTransient(uint64_t owner);
  ~ChildWindowsTransient();
  ChildWindowsTransient(const ChildWindowsTransient&) = delete;
  ChildWindowsTransient& operator=(const ChildWindowsTransient&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace plat
