/*
 * Measures the squared distance from a screen point to each display's bounds and takes the usable
 * area of the nearest one, as left, top, right and bottom edges. Without a display it answers with
 * the window system's screen size from 0,0.
 */
#include "platform/WorkArea.h"

#include <SDL.h>

#include <cstdlib>
#include <limits>

namespace plat {
namespace {

int64_t DistanceSquared(const SDL_Rect& r, int32_t x, int32_t y) {
  // The last column inside is r.x + r.w - 1: for r.x 0 and r.w 100, x 99 gives 0 and x 100 gives
  // 1.
  const int64_t dx = x < r.x ? r.x - x : (x >= r.x + r.w ? x - (r.x + r.w - 1) : 0);
  const int64_t dy = y < r.y ? r.y - y : (y >= r.y + r.h ? y - (r.y + r.h - 1) : 0);
  return dx * dx + dy * dy;
}

}  // namespace

PixelBox WorkAreaAt(int32_t x, int32_t y) {
  const int count = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0;
  int best = -1;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    const int64_t d = DistanceSquared(bounds, x, y);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  SDL_Rect area;
  if (best >= 0 && (SDL_GetDisplayUsableBounds(best, &area) == 0 || SDL_GetDisplayBounds(best, &area) == 0))
    return {area.x, area.y, area.x + area.w, area.y + area.h};
  int32_t width = 0, height = 0;
  GetWindowSystem().GetScreenSize(&width, &height);
  return {0, 0, width, height};
}

}  // namespace plat
