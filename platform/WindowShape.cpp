#include "platform/WindowShape.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace plat {

bool SetSdlWindowShape(SDL_Window* window, const uint8_t* cut, int32_t width, int32_t height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  const ::Window xid = info.info.x11.window;
  int eventBase = 0, errorBase = 0;
  if (!display || !XShapeQueryExtension(display, &eventBase, &errorBase)) return false;
  if (!cut || width <= 0 || height <= 0) {
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    XFlush(display);
    return true;
  }
  // The kept pixels as runs, one band per row, left to right: the order the server takes without sorting.
  std::vector<XRectangle> kept;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = cut + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width;) {
      if (row[x]) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x < width && !row[x]) ++x;
      kept.push_back(
          {static_cast<short>(start), static_cast<short>(y), static_cast<unsigned short>(x - start), 1});
    }
  }
  XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, kept.data(), static_cast<int>(kept.size()),
                          ShapeSet, YXBanded);
  XFlush(display);
  return true;
}

namespace {

// Set by the error handler below while an owner id is checked.
bool g_badWindow = false;

int NoteBadWindow(Display*, XErrorEvent* error) {
  g_badWindow = true;
  (void)error;
  return 0;
}

// The display of an SDL window on X11 and its own id; false for any other window.
bool X11Of(SDL_Window* window, Display** display, ::Window* own) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *own = info.info.x11.window;
  return *display != nullptr;
}

// The attributes of `id`, asked with the X server's errors caught: a wrong id must not end the process
// through Xlib's default error handler.
bool ForeignAttributes(Display* display, ::Window id, XWindowAttributes* out) {
  if (id == 0 || id > 0x1FFFFFFFu) return false;  // X ids have 29 bits; more is no id of a window
  XSync(display, False);
  g_badWindow = false;
  XErrorHandler previous = XSetErrorHandler(&NoteBadWindow);
  const Status known = XGetWindowAttributes(display, id, out);
  XSync(display, False);
  XSetErrorHandler(previous);
  return known != 0 && !g_badWindow;
}

}  // namespace

bool PlaceSdlWindow(SDL_Window* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  Display* display = nullptr;
  ::Window own = 0;
  if (!X11Of(window, &display, &own) || width <= 0 || height <= 0) return false;
  // A window manager keeps a window of a fixed size at that size: the new one is the fixed one first.
  if (XSizeHints* hints = XAllocSizeHints()) {
    long supplied = 0;
    if (XGetWMNormalHints(display, own, hints, &supplied) && (hints->flags & PMinSize) &&
        (hints->flags & PMaxSize) && hints->min_width == hints->max_width &&
        hints->min_height == hints->max_height) {
      hints->min_width = hints->max_width = width;
      hints->min_height = hints->max_height = height;
      XSetWMNormalHints(display, own, hints);
    }
    XFree(hints);
  }
  // What the window shows stays with its top-left corner while the change waits for the program's
  // next frame: by default the X server forgets it, and the rows it does not cover again keep whatever
  // was on the screen before, so a window growing upwards showed the screen behind it above its last
  // frame. The rows gained (along the right and bottom edges) keep what the screen had there.
  XSetWindowAttributes attributes;
  attributes.bit_gravity = NorthWestGravity;
  XChangeWindowAttributes(display, own, CWBitGravity, &attributes);
  XMoveResizeWindow(display, own, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display);
  return true;
}

uint64_t GetSdlWindowX11Id(SDL_Window* window) {
  Display* display = nullptr;
  ::Window own = 0;
  return X11Of(window, &display, &own) ? static_cast<uint64_t>(own) : 0;
}

bool SetSdlWindowOwner(SDL_Window* window, uint64_t owner) {
  Display* display = nullptr;
  ::Window own = 0;
  XWindowAttributes attributes;
  if (!X11Of(window, &display, &own) || static_cast<::Window>(owner) == own ||
      !ForeignAttributes(display, static_cast<::Window>(owner), &attributes))
    return false;
  XSetTransientForHint(display, own, static_cast<::Window>(owner));
  XFlush(display);
  return true;
}

bool GetSdlForeignWindowBox(SDL_Window* window, uint64_t other, int32_t* left, int32_t* top, int32_t* right,
                            int32_t* bottom) {
  Display* display = nullptr;
  ::Window own = 0;
  XWindowAttributes attributes;
  if (!X11Of(window, &display, &own) ||
      !ForeignAttributes(display, static_cast<::Window>(other), &attributes))
    return false;
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, static_cast<::Window>(other), attributes.root, 0, 0, &x, &y, &child);
  *left = x;
  *top = y;
  *right = x + attributes.width;
  *bottom = y + attributes.height;
  return true;
}

}  // namespace plat
