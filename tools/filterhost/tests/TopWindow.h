#pragma once
// The display tests' look-up of a program's window among the screen's top-level windows.

#include <X11/Xlib.h>

#include <string>

namespace filterhost::test {

// The top-level window called `title`; 0 when there is none.
inline ::Window FindTopWindow(Display* display, const std::string& title) {
  ::Window found = 0;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace filterhost::test
