#pragma once
// The display tests' look-up of a program's window among the screen's top-level windows (and, under a
// window manager, inside the frames it puts them in).

#include <X11/Xlib.h>

#include <string>

namespace filterhost::test {

// The window called `title` among the children of `parent` and their children; 0 when there is none.
inline ::Window FindTopWindow(Display* display, const std::string& title, ::Window parent = 0,
                              int depth = 2) {
  if (!parent) parent = DefaultRootWindow(display);
  ::Window found = 0;
  ::Window root = 0, up = 0, *children = nullptr;
  unsigned int count = 0;
  XQueryTree(display, parent, &root, &up, &children, &count);
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  for (unsigned int i = 0; i < count && !found && depth > 1; ++i)
    found = FindTopWindow(display, title, children[i], depth - 1);
  if (children) XFree(children);
  return found;
}

}  // namespace filterhost::test
