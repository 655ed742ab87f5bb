#pragma once
// Input as a user gives it, through the X server: xdotool run for the display tests (pointer moves,
// clicks, keys, the wheel). The tests skip when xdotool is not installed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/NativeWindow.h"

namespace uiwin {

inline bool HaveXdotool() {
  return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// Runs a shell command; its output, trimmed.
inline std::string ShellOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Runs xdotool with the arguments; its standard output, trimmed.
inline std::string Xdo(const std::string& args) {
  return ShellOutput("xdotool " + args + " 2>/dev/null");
}

// The id of a window made through the platform layer, taken from the window itself, once the X server
// has it under `title` (within about two seconds); empty when the window has no X11 window or the server
// never shows it so. Asking about one window is safe while other programs on the same server make and
// destroy theirs, and another window of the same title is never taken for it.
inline std::string XWindowOf(const plat::NativeWindow* window, const std::string& title) {
  const uint64_t id = window ? window->GetX11WindowId() : 0;
  if (id == 0) return {};
  const std::string xid = std::to_string(id);
  for (int i = 0; i < 200; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Xdo("getwindowname " + xid) == title) return xid;
  }
  return {};
}

// The first window of this process whose name matches the extended regular expression `pattern`, for
// windows the test cannot reach (a dialog's, from another thread); empty when there is none. xdotool's
// search walks the server's whole window tree and gives up with BadWindow when another program destroys
// a window under it: such a search is made again.
inline std::string XSearchOwnWindow(const std::string& pattern) {
  const std::string command =
      "xdotool search --all --pid " + std::to_string(getpid()) + " --name '" + pattern + "' 2>&1";
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string out = ShellOutput(command);
    if (out.find("BadWindow") != std::string::npos) continue;
    const size_t end = out.find('\n');
    const std::string first = out.substr(0, end);
    return !first.empty() && first.find_first_not_of("0123456789") == std::string::npos ? first
                                                                                        : std::string();
  }
  return {};
}

// The pointer to a screen point, then a click of the left button (or `button`: 4 and 5 are the wheel).
inline void XClickAt(int x, int y, int button = 1) {
  Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
}

}  // namespace uiwin
