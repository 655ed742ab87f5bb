#include "platform/X11Desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/Debug.h"

namespace plat {
namespace {

bool RoleX11Of(SDL_Window* window, Display** display, ::Window* own) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *own = info.info.x11.window;
  return *display != nullptr;
}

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
std::mutex g_lastMutex;
std::string g_last;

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
  if (owner && RoleX11Of(owner, &ownerDisplay, &ownerId) && ownerDisplay == display && ownerId != own)
    XSetTransientForHint(display, own, ownerId);
  if (role != WindowRole::Normal) {
    const Atom type = XInternAtom(display, TypeAtomOf(role), False);
    XChangeProperty(display, own, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
  }
  XFlush(display);
  return true;
}

void InstallX11ErrorHandler() {
  XSetErrorHandler(&LogXError);
}

uint64_t X11ErrorCount() {
  return g_errors.load();
}

std::string LastX11Error() {
  std::lock_guard<std::mutex> lock(g_lastMutex);
  return g_last;
}

}  // namespace plat
