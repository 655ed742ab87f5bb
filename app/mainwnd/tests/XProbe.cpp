#include "app/mainwnd/tests/XProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstdlib>

namespace apptest {

int ShapeHolds(const std::string& xid, int x, int y) {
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
    colour = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return colour;
}

}  // namespace apptest
