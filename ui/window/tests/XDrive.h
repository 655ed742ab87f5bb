#pragma once
// Input as a user gives it, through the X server: xdotool run for the display tests (pointer moves,
// clicks, keys, the wheel). The tests skip when xdotool is not installed.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace uiwin {

inline bool HaveXdotool() {
  return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// Runs xdotool with the arguments; its standard output, trimmed.
inline std::string Xdo(const std::string& args) {
  std::string out;
  if (FILE* p = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The pointer to a screen point, then a click of the left button (or `button`: 4 and 5 are the wheel).
inline void XClickAt(int x, int y, int button = 1) {
  Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
}

}  // namespace uiwin
