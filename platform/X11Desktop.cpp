/*
 * Talks to the X server behind SDL's windows: it sets type and owner hints, asks the window
 * manager to drop states, and moves the keyboard focus itself where no manager runs. The functions
 * taking an SDL window first fetch its display and id, and give up when it is not an X11 one. X
 * errors from any connection of the process end in one handler, which keeps a count and the last
 * text. A background thread with its own connection looks for windows of child processes and ties
 * them to an owner window.
 */
#include "platform/X11Desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "platform/Debug.h"

namespace plat {
namespace {

bool RoleX11Of(SDL_Window* window, Display** display, ::Window* own) {
  SDL_SysWMinfo info;
  // SDL reads the version from the structure and refuses the query unless it is filled in
  // beforehand.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *own = info.info.x11.window;
  return *display != nullptr;
}

// SetSdlWindowRole asks for a name only when the role is not Normal, so the last return merely
// completes the function.
const char* TypeAtomOf(WindowRole role) {
  switch (role) {
    case WindowRole::Dialog:
      return "_NET_WM_WINDOW_TYPE_DIALOG";
    case WindowRole::PopupMenu:
      return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
    case WindowRole::DropDown:
      return "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU";
    case WindowRole::ToolTip:
      return "_NET_WM_WINDOW_TYPE_TOOLTIP";
    case WindowRole::DragImage:
      return "_NET_WM_WINDOW_TYPE_DND";
    case WindowRole::Normal:
      break;
  }
  return "_NET_WM_WINDOW_TYPE_NORMAL";
}

std::atomic<uint64_t> g_errors{0};
// Guards g_last, since the handler runs on whichever thread is reading its connection, the
// ChildWindowsTransient thread included.
std::mutex g_lastMutex;
std::string g_last;

// Xlib calls this while it is reading replies, so nothing here may send a request on the display.
// Returning lets the program go on; the value is ignored. The request is written as major.minor,
// so major code 42 with minor code 0 reads "request 42.0".
int LogXError(Display* display, XErrorEvent* error) {
  char text[256] = {0};
  XGetErrorText(display, error->error_code, text, sizeof text);
  const std::string line = std::string("X error of ours, ignored: ") + text + " (request " +
                           std::to_string(error->request_code) + "." + std::to_string(error->minor_code) +
                           ", resource 0x" +
                           [&] {
                             char hex[32];
                             std::snprintf(hex, sizeof hex, "%lx", error->resourceid);
                             return std::string(hex);
                           }() +
                           ")";
  {
    std::lock_guard<std::mutex> lock(g_lastMutex);
    g_last = line;
  }
  g_errors.fetch_add(1);
  OutputDebugString(line);
  return 0;
}

}  // namespace

bool SetSdlWindowRole(SDL_Window* window, WindowRole role, SDL_Window* owner) {
  Display* display = nullptr;
  ::Window own = 0;
  if (!RoleX11Of(window, &display, &own)) return false;
  Display* ownerDisplay = nullptr;
  ::Window ownerId = 0;
  // An owner that is not an X11 window, sits on another connection or is the window itself is
  // passed over without failing the call: the type below is still set.
  if (owner && RoleX11Of(owner, &ownerDisplay, &ownerId) && ownerDisplay == display && ownerId != own)
    XSetTransientForHint(display, own, ownerId);
  if (role != WindowRole::Normal) {
    const Atom type = XInternAtom(display, TypeAtomOf(role), False);
    // Xlib takes properties of format 32 as an array of longs, which is what an Atom is, even
    // where a long has 64 bits.
    XChangeProperty(display, own, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
  }
  XFlush(display);
  return true;
}

bool ClearSdlWindowManagerStates(SDL_Window* window) {
  Display* display = nullptr;
  ::Window own = 0;
  if (!RoleX11Of(window, &display, &own)) return false;
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom kinds[] = {XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False),
                        XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                        XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
  bool held[3] = {false, false, false};
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A window that never had the property yields success with null data, so both are tested. The
  // length counts 32-bit units: up to 64 states are read.
  if (XGetWindowProperty(display, own, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) !=
          Success ||
      !data)
    return false;
  const auto* atoms = reinterpret_cast<const Atom*>(data);
  for (unsigned long i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) held[k] = held[k] || atoms[i] == kinds[k];
  XFree(data);
  bool cleared = false;
  for (int k = 0; k < 3; ++k) {
    if (!held[k]) continue;
    XEvent e{};
    // A window's states belong to the manager once it is mapped, so they are asked away by a
    // message instead of rewriting the property. One message goes out per held state; l[2], room
    // for a second state, stays 0 from the initialiser.
    e.xclient.type = ClientMessage;
    e.xclient.window = own;
    e.xclient.message_type = state;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 0;  // _NET_WM_STATE_REMOVE
    e.xclient.data.l[1] = static_cast<long>(kinds[k]);
    e.xclient.data.l[3] = 1;  // from a program
    // The event names our window but is sent to the root with these masks, because that is where a
    // manager listens.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    cleared = true;
  }
  if (cleared) XFlush(display);
  return cleared;
}

namespace {

// A manager that follows the desktop conventions keeps the id of one window of its own in this
// root property; exactly one value counts as a manager running.
bool ManagerRuns(Display* display) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool managed =
      XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data && count == 1;
  if (data) XFree(data);
  return managed;
}

}  // namespace

int SdlWindowHoldsKeyboardWithoutManager(SDL_Window* window) {
  Display* display = nullptr;
  ::Window own = 0;
  if (!RoleX11Of(window, &display, &own) || ManagerRuns(display)) return -1;
  ::Window held = 0;
  int revert = 0;
  XGetInputFocus(display, &held, &revert);
  // The focus may also be None or PointerRoot instead of a window; neither equals our id, so both
  // give 0.
  return held == own ? 1 : 0;
}

bool FocusSdlWindowWithoutManager(SDL_Window* window) {
  Display* display = nullptr;
  ::Window own = 0;
  if (!RoleX11Of(window, &display, &own) || ManagerRuns(display)) return false;
  XWindowAttributes attributes{};
  // The server answers a focus request for a window that is not viewable with a BadMatch error, so
  // an unmapped window, or one with an unmapped ancestor, is turned away first.
  if (!XGetWindowAttributes(display, own, &attributes) || attributes.map_state != IsViewable) return false;
  ::Window held = 0;
  int revert = 0;
  XGetInputFocus(display, &held, &revert);
  if (held == own) return true;  // already there: a request would only bring focus events
  XSetInputFocus(display, own, RevertToPointerRoot, CurrentTime);
  XFlush(display);
  return true;
}

// Call this before the window is shown and hand the result to RestoreKeyboardWithoutManager
// afterwards. On the early return held stays false, which makes the restore do nothing.
X11KeyboardFocus KeyboardFocusWithoutManager(SDL_Window* window) {
  X11KeyboardFocus focus;
  Display* display = nullptr;
  ::Window own = 0;
  if (!RoleX11Of(window, &display, &own) || ManagerRuns(display)) return focus;
  ::Window held = 0;
  XGetInputFocus(display, &held, &focus.revert);
  focus.window = held;
  focus.held = true;
  return focus;
}

void RestoreKeyboardWithoutManager(SDL_Window* window, const X11KeyboardFocus& focus) {
  Display* display = nullptr;
  ::Window own = 0;
  if (!focus.held || !RoleX11Of(window, &display, &own)) return;
  ::Window now = 0;
  int revert = 0;
  XGetInputFocus(display, &now, &revert);
  if (now == focus.window) return;
  // The window that had it may have gone meanwhile: the error is logged, and the keyboard follows the
  // pointer then.
  XSetInputFocus(display, focus.window, focus.revert, CurrentTime);
  XFlush(display);
}

void InstallX11ErrorHandler() {
  // Xlib has one error handler for the whole process, not one per display.
  XSetErrorHandler(&LogXError);
}

uint64_t X11ErrorCount() {
  return g_errors.load();
}

std::string LastX11Error() {
  std::lock_guard<std::mutex> lock(g_lastMutex);
  return g_last;
}

namespace {

// The parent process of `pid`; 0 when it cannot be read.
pid_t ParentOf(pid_t pid) {
  // For "42 (a b) S 7 ..." the last parenthesis is at 7, the search from 9 finds the space at 10,
  // and the number read from 11 is 7. A process that has ended has no such file and gives 0.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t close = line.rfind(')');  // the command name may hold spaces and parentheses
  if (close == std::string::npos || close + 4 > line.size()) return 0;
  // ") S PPID ..."
  const size_t start = line.find(' ', close + 2);
  return start == std::string::npos ? 0 : static_cast<pid_t>(std::atol(line.c_str() + start + 1));
}

// The same window can appear in both lists; the caller's set of finished windows absorbs the
// repeats.
std::vector<::Window> TopLevels(Display* d) {
  std::vector<::Window> out;
  const ::Window root = DefaultRootWindow(d);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The manager's clients (the windows a reparenting manager put in frames), and the root's children
  // (the windows themselves on a bare server).
  if (XGetWindowProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), 0, 4096, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    if (format == 32) {
      const auto* w = reinterpret_cast<const ::Window*>(data);
      out.assign(w, w + count);
    }
    XFree(data);
  }
  ::Window rootOut = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(d, root, &rootOut, &parent, &children, &n) && children) {
    out.insert(out.end(), children, children + n);
    XFree(children);
  }
  return out;
}

pid_t PidOf(Display* d, ::Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    // The data arrives as longs, so the value is read as an unsigned long and then narrowed. A
    // window without the property keeps pid 0, which the caller skips.
    if (format == 32 && count == 1) pid = static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

}  // namespace

ChildWindowsTransient::ChildWindowsTransient(uint64_t owner) {
  if (owner == 0) return;
  thread_ = std::thread([this, owner] {
    // A connection of its own keeps this thread's requests and replies apart from those of SDL's
    // display.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const pid_t self = getpid();
    std::set<::Window> done;
    while (!stop_.load()) {
      for (::Window w : TopLevels(d)) {
        if (w == owner || done.count(w)) continue;
        const pid_t pid = PidOf(d, w);
        // Only direct children count: if this process is 100 and started 200, a window of 200 is
        // taken, but one of 300 started by 200 is not. Skipped windows are not added to done, so
        // one that gets its process id after it was first seen is still found on a later pass.
        if (pid <= 0 || pid == self || ParentOf(pid) != self) continue;
        ::Window already = 0;
        if (!XGetTransientForHint(d, w, &already) || already != owner)
          XSetTransientForHint(d, w, static_cast<::Window>(owner));
        // Added whether or not the hint had to change, so a child that later sets another owner is
        // not overruled.
        done.insert(w);
      }
      // Sends the hints and waits until the server has handled them, so errors from windows that
      // vanished meanwhile arrive here.
      XSync(d, False);
      // About 50 ms pass between scans, in steps of 10 ms so that the destructor does not wait out
      // the whole pause.
      for (int i = 0; i < 5 && !stop_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(d);
  });
}

ChildWindowsTransient::~ChildWindowsTransient() {
  stop_.store(true);
  // With an owner of 0 no thread was started and there is nothing to join. Otherwise the join must
  // finish before the members go, as the thread reads stop_.
  if (thread_.joinable()) thread_.join();
}

}  // namespace plat
