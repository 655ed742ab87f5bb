/*
 * Runs a private Xvfb server, and a window manager if asked, as child processes, and answers
 * questions about its screen over X. Start learns the display number through a pipe, puts it in
 * DISPLAY and only then starts the manager, which must own the screen and show a probe window
 * before Start succeeds. DISPLAY is the state everything shares: the query functions each open a
 * short-lived connection to whatever it names, so they need a session that is up. Stop undoes it
 * all in reverse and also cleans up after a Start that failed half-way.
 */
#include "platform/tests/DesktopSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace plattest {
namespace {

// The name goes into the shell line as it stands, so it has to be a plain word; a shell that
// cannot be run counts as not found.
bool OnPath(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Starts a program with its output thrown away (standard error too: the managers are chatty), in a
// process group of its own so that nothing it starts outlives it, and ended with the test's process.
// `keepFd` stays open in the child.
pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1) {
  // The parent gets the child's id, or -1 when the fork failed; EndChild and Alive both take any
  // value of 0 or less as no process.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The group's id becomes the child's own pid, which is what lets EndChild signal the whole group
  // with a negative pid.
  setpgid(0, 0);
  // A test that dies (an abort, a fatal signal) takes its desktop with it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  // The child inherits the test's descriptors, among them the pipe's read end and any open X
  // connections; none of them may stay open in a server or manager.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) close(fd);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // Reached only when execvp failed. Unlike exit, _exit does not run the test's exit handlers or
  // flush its copied stdio buffers a second time.
  _exit(127);
}

// Asks with SIGTERM, polls for about 2 s (200 times 10 ms), then kills and waits. The pid is
// zeroed either way, so a second call does nothing.
void EndChild(pid_t* pid) {
  if (*pid <= 0) return;
  // The group exists only once the child has run setpgid; the signal to the pid itself reaches a
  // child that has not got that far.
  kill(-*pid, SIGTERM);
  kill(*pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(*pid, nullptr, WNOHANG) == *pid) {
      *pid = 0;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-*pid, SIGKILL);
  kill(*pid, SIGKILL);
  waitpid(*pid, nullptr, 0);
  *pid = 0;
}

// With WNOHANG, waitpid gives 0 while the child runs; a child that has ended is reaped by this
// call.
bool Alive(pid_t pid) {
  return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

// Errors of the queries below (a window gone meanwhile) are answers, not the end of the test.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// A connection of its own for one query; the process's error handler is put back afterwards (the
// window system under test has its own).
struct Connection {
  // Members are initialised in the order they are declared, so the handler is in place before the
  // display is opened. A null name means DISPLAY as it is at this moment.
  Connection() : previous(XSetErrorHandler(&IgnoreXError)), display(XOpenDisplay(nullptr)) {}
  ~Connection() {
    if (display) {
      // Errors of requests still under way arrive here, while the ignoring handler is still set.
      XSync(display, False);
      XCloseDisplay(display);
    }
    XSetErrorHandler(previous);
  }
  XErrorHandler previous;
  Display* display;
};

// A missing property, another type or a window already gone all give an empty list. At most 1024
// values are read.
std::vector<unsigned long> CardinalList(Display* d, Window w, const char* property, Atom type) {
  std::vector<unsigned long> out;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 1024, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (format == 32) {
      // Xlib hands out format 32 data as an array of longs, even where a long has 64 bits; reading
      // it as uint32_t would split each value in two.
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      out.assign(values, values + count);
    }
    XFree(data);
  }
  return out;
}

// The manager's check window when a manager owns the screen, else 0.
Window ManagerCheck(Display* d) {
  // The property on the root can outlive the manager that set it. The window it names must
  // therefore still exist and name itself too.
  const auto root = CardinalList(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (root.size() != 1) return 0;
  const auto self = CardinalList(d, root[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  return self.size() == 1 && self[0] == root[0] ? root[0] : 0;
}

// Handed over with --config-file, so that the tests do not depend on the user's own openbox
// settings.
const char* const kOpenboxRc = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>
  <desktops><number>1</number><popupTime>0</popupTime></desktops>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <keyboard></keyboard>
  <mouse><dragThreshold>1</dragThreshold><doubleClickTime>500</doubleClickTime></mouse>
  <menu></menu>
</openbox_config>
)";

}  // namespace

DesktopSession::~DesktopSession() {
  Stop();
}

// Can be called again on a running session, since it stops that one first. Each failure after the
// server was started ends the server before returning.
bool DesktopSession::Start(WindowManager manager, int width, int height, std::string* why) {
  Stop();
  const char* program = manager == WindowManager::Openbox    ? "openbox"
                        : manager == WindowManager::Metacity ? "metacity"
                                                             : nullptr;
  if (!OnPath("Xvfb")) {
    *why = "no Xvfb";
    return false;
  }
  if (program && !OnPath(program)) {
    *why = std::string("no ") + program;
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    *why = "no pipe";
    return false;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = Spawn(
      {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
      fds[1]);
  // With the parent's copy closed, a server that dies gives end of file on the read end at once;
  // otherwise the loop below would run to its 10 s limit.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // Short polls let the deadline be checked ten times a second. The number comes byte by byte up
    // to its newline: "57\n" becomes display ":57".
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    const ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    EndChild(&server_);
    *why = "Xvfb did not start";
    return false;
  }
  display_ = ":" + number;
  // Unset and empty are kept apart, so that Stop can put back exactly what was there. The new
  // value must be set before the manager is spawned, as the manager inherits it.
  const char* old = std::getenv("DISPLAY");
  hadDisplay_ = old != nullptr;
  oldDisplay_ = old ? old : "";
  setenv("DISPLAY", display_.c_str(), 1);
  manager_ = manager;
  if (!program) return true;

  char pattern[] = "/tmp/lmx-wm-XXXXXX";
  if (mkdtemp(pattern)) configDir_ = pattern;
  std::vector<std::string> args{program};
  if (manager == WindowManager::Openbox) {
    const std::string rc = configDir_ + "/rc.xml";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // openbox reads it.
    std::ofstream(rc) << kOpenboxRc;
    args = {"openbox", "--sm-disable", "--config-file", rc};
  } else {
    args = {"metacity", "--replace", "--no-composite"};
  }
  manager_pid_ = Spawn(args);
  bool owned = false;
  {
    // The scope closes this connection before Stop can end the server: Xlib ends the process when
    // a connection's server is gone. The wait lasts about 5 s, less if the manager exits.
    Connection c;
    for (int i = 0; i < 500 && c.display && !owned && Alive(manager_pid_); ++i) {
      owned = ManagerCheck(c.display) != 0;
      if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!owned) {
    *why = std::string(program) + " did not take the screen";
    Stop();
    return false;
  }
  // The manager names its check window before it answers map requests, and a request that comes in
  // between may be lost (the window then never shows, and a program waiting for it waits for ever): a
  // window of the session's own is shown first, asked again until the manager has shown it.
  bool answers = false;
  {
    Connection c;
    if (c.display) {
      const Window probe = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 0, 0, 8, 8, 0, 0, 0);
      for (int i = 0; i < 500 && !answers && Alive(manager_pid_); ++i) {
        // Asks on passes 0, 50, 100 and so on, about every half second, while the state is checked
        // on every pass.
        if (i % 50 == 0) XMapWindow(c.display, probe);
        XSync(c.display, False);
        XWindowAttributes a{};
        answers = XGetWindowAttributes(c.display, probe, &a) && a.map_state == IsViewable;
        if (!answers) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      XDestroyWindow(c.display, probe);
      XSync(c.display, False);
    }
  }
  if (!answers) {
    *why = std::string(program) + " did not show a window";
    Stop();
    return false;
  }
  return true;
}

// The panel's connection is closed while its server still runs, and the manager ends before the
// server it is connected to. DISPLAY is touched only if Start had set it, which a non-empty
// display_ tells, so repeated calls are harmless.
void DesktopSession::Stop() {
  if (panelDisplay_) {
    XCloseDisplay(static_cast<Display*>(panelDisplay_));
    panelDisplay_ = nullptr;
  }
  EndChild(&manager_pid_);
  EndChild(&server_);
  if (!display_.empty()) {
    if (hadDisplay_)
      setenv("DISPLAY", oldDisplay_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  display_.clear();
  if (!configDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(configDir_, ec);
    configDir_.clear();
  }
  manager_ = WindowManager::Bare;
}

bool DesktopSession::ReservePanel(int edge, int size) {
  if (display_.empty()) return false;
  // The server destroys a client's windows when its connection closes, so this one stays open
  // until Stop and is shared by further panels.
  if (!panelDisplay_) panelDisplay_ = XOpenDisplay(display_.c_str());
  auto* d = static_cast<Display*>(panelDisplay_);
  if (!d) return false;
  const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
  const int y = edge == 0 ? 0 : screenH - size;
  XSetWindowAttributes a;
  a.background_pixel = 0x303030;
  const Window w = XCreateWindow(d, DefaultRootWindow(d), 0, y, static_cast<unsigned>(screenW),
                                 static_cast<unsigned>(size), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel, &a);
  // Where the program put it: a manager places a window without a position of its own.
  XSizeHints hints{};
  hints.flags = USPosition | PPosition;
  hints.x = 0;
  hints.y = y;
  XSetWMNormalHints(d, w, &hints);
  const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dock), 1);
  // left, right, top, bottom, then the start and end of each strip.
  long strut[12] = {0};
  // On a screen 1024 wide, a top panel of 30 sets entry 2 to 30 and its strip to 0..1023 (entries
  // 8 and 9); a bottom one uses entries 3, 10 and 11.
  if (edge == 0) {
    strut[2] = size;
    strut[9] = screenW - 1;
  } else {
    strut[3] = size;
    strut[11] = screenW - 1;
  }
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 12);
  // The older form of the property holds just the first four values, for managers that read only
  // that.
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 4);
  // A manager still starting up may miss the first map: the panel is mapped again after a while.
  for (int attempt = 0; attempt < 3; ++attempt) {
    XMapWindow(d, w);
    XSync(d, False);
    // About 1 s per attempt. On a screen 768 high with a panel of 30, the work area must start at
    // 30 or lower down for the top edge, or end at 738 or higher up for the bottom.
    for (int i = 0; i < 100; ++i) {
      XBox area;
      if (XWorkArea(&area) && ((edge == 0 && area.y >= size) || (edge == 1 && area.y + area.height <= y)))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Mapping a window that is already mapped does nothing, so it is unmapped for the next attempt
    // to count. After the last attempt the panel stays hidden.
    XUnmapWindow(d, w);
    XSync(d, False);
  }
  return false;
}

bool XWindowBox(uint64_t xid, XBox* out) {
  Connection c;
  if (!c.display || !xid) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(c.display, xid, &a)) return false;
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, which under a manager is usually its
  // frame. Translating the window's own origin to the root gives the place on the screen: at (1,
  // 20) in a frame at (100, 50), it is (101, 70).
  XTranslateCoordinates(c.display, xid, a.root, 0, 0, &x, &y, &child);
  *out = {x, y, a.width, a.height};
  return true;
}

std::vector<std::string> XAtomList(uint64_t xid, const char* property) {
  Connection c;
  std::vector<std::string> out;
  if (!c.display || !xid) return out;
  for (unsigned long atom : CardinalList(c.display, xid, property, XA_ATOM)) {
    if (char* name = XGetAtomName(c.display, atom)) {
      out.emplace_back(name);
      XFree(name);
    }
  }
  return out;
}

uint64_t XTransientFor(uint64_t xid) {
  Connection c;
  Window owner = 0;
  if (!c.display || !xid || !XGetTransientForHint(c.display, xid, &owner)) return 0;
  return owner;
}

bool XWorkArea(XBox* out) {
  Connection c;
  if (!c.display) return false;
  const auto v = CardinalList(c.display, DefaultRootWindow(c.display), "_NET_WORKAREA", XA_CARDINAL);
  // Each desktop has four values (x, y, width, height); the first four belong to the first
  // desktop.
  if (v.size() < 4) return false;
  *out = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
  return true;
}

std::vector<uint64_t> XStacking() {
  Connection c;
  std::vector<uint64_t> out;
  if (!c.display) return out;
  for (unsigned long w :
       CardinalList(c.display, DefaultRootWindow(c.display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW))
    out.push_back(w);
  return out;
}

// In the order {10, 20, 30}, 30 is above 10 (index 2 against 0). A window is not above itself.
bool XStackedAbove(uint64_t above, uint64_t below) {
  const auto order = XStacking();
  int a = -1, b = -1;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == above) a = static_cast<int>(i);
    if (order[i] == below) b = static_cast<int>(i);
  }
  return a >= 0 && b >= 0 && a > b;
}

long XScreenPixel(int x, int y) {
  Connection c;
  if (!c.display) return -1;
  long colour = -1;
  // An image of the root includes the windows visible on it, so this is what a user would see. A
  // point off the screen gives an X error, hence no image and -1.
  if (XImage* image = XGetImage(c.display, DefaultRootWindow(c.display), x, y, 1, 1, AllPlanes, ZPixmap)) {
    colour = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
  }
  return colour;
}

std::vector<uint32_t> XScreenShot(int* width, int* height) {
  Connection c;
  std::vector<uint32_t> out;
  *width = *height = 0;
  if (!c.display) return out;
  const int w = DisplayWidth(c.display, DefaultScreen(c.display));
  const int h = DisplayHeight(c.display, DefaultScreen(c.display));
  XImage* image = XGetImage(c.display, DefaultRootWindow(c.display), 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) return out;
  // Pixel (x, y) is at y * w + x: on a screen 1024 wide, (3, 2) is at 2051.
  out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  *width = w;
  *height = h;
  return out;
}

bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
  if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) || !OnPath("convert"))
    return false;
  const std::string raw = path + ".rgb";
  {
    // The scope closes the file, so all bytes are written out before convert reads them.
    std::ofstream f(raw, std::ios::binary);
    for (uint32_t p : pixels) {
      // Each cast keeps the low 8 bits: 0x802040 gives the bytes 80, 20, 40, the order that
      // convert's rgb format expects.
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      f.write(rgb, 3);
    }
  }
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " -depth 8 rgb:'" + raw + "' '" + path + "' 2>/dev/null";
  const bool ok = std::system(command.c_str()) == 0;
  std::remove(raw.c_str());
  return ok;
}

}  // namespace plattest
