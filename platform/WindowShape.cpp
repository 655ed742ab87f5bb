#include "platform/WindowShape.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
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

}  // namespace

bool SetSdlWindowOwner(SDL_Window* window, uint64_t owner) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || owner == 0 || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  Display* display = info.info.x11.display;
  if (!display) return false;
  // A wrong id must not end the process through Xlib's default error handler.
  XSync(display, False);
  g_badWindow = false;
  XErrorHandler previous = XSetErrorHandler(&NoteBadWindow);
  XWindowAttributes attributes;
  const Status known = XGetWindowAttributes(display, static_cast<::Window>(owner), &attributes);
  XSync(display, False);
  const bool usable = known != 0 && !g_badWindow && static_cast<::Window>(owner) != info.info.x11.window;
  if (usable) {
    XSetTransientForHint(display, info.info.x11.window, static_cast<::Window>(owner));
    XSync(display, False);
  }
  XSetErrorHandler(previous);
  return usable && !g_badWindow;
}

}  // namespace plat
