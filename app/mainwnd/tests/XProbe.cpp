/*
 * Each function opens its own connection to the default display, asks its question and closes the
 * connection before returning, so the calls share no state and need no order. A display that
 * cannot be opened shows in the return value: -1, or an empty vector.
 */
#include "app/mainwnd/tests/XProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstdlib>

namespace apptest {

int ShapeHolds(const std::string& xid, int x, int y) {
  // Text without leading decimal digits parses to 0, which is no window in X, so it is answered
  // with -1 below.
  const unsigned long id = std::strtoul(xid.c_str(), nullptr, 10);
  Display* display = XOpenDisplay(nullptr);
  if (!display || !id) {
    if (display) XCloseDisplay(display);
    return -1;
  }
  int eventBase = 0, errorBase = 0, count = 0, ordering = 0, result = -1;
  if (XShapeQueryExtension(display, &eventBase, &errorBase)) {
    if (XRectangle* rects = XShapeGetRectangles(display, id, ShapeBounding, &count, &ordering)) {
      result = 0;
      // The edges are half open: a rectangle at x 10 with width 5 holds 10 to 14 but not 15. The
      // first hit ends the loop.
      for (int i = 0; i < count && !result; ++i)
        result = x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y &&
                 y < rects[i].y + rects[i].height;
      XFree(rects);
    }
  }
  XCloseDisplay(display);
  return result;
}

long ScreenPixel(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  long colour = -1;
  if (XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap)) {
    // The mask keeps the low 24 bits, so a colour is never negative and cannot be mistaken for -1.
    colour = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return colour;
}

std::vector<long> ScreenArea(int x, int y, int width, int height) {
  std::vector<long> pixels;
  Display* display = XOpenDisplay(nullptr);
  if (!display || width < 1 || height < 1) {
    if (display) XCloseDisplay(display);
    return pixels;
  }
  if (XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The pixel at (column, row) lands at index row * width + column.
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column)
        pixels.push_back(static_cast<long>(XGetPixel(image, column, row) & 0xFFFFFF));
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return pixels;
}

}  // namespace apptest
