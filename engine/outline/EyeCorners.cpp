// Eye corners from dark, corner-rich regions of a normalised eye patch; brows and lips by proportion.
#include "engine/outline/EyeCorners.h"

#include <algorithm>
#include <cstring>

#include "engine/kit/Corner.h"
#include "engine/kit/Resample.h"
#include "engine/kit/Smooth.h"
#include "engine/kit/Storage.h"
#include "engine/outline/MouthCorners.h"

// Refines two eye centres into eye corners on a gray image, then places brow and lip points by
// proportion. Lineth_PlaceBrowAndLipPoints drives it: it measures the eye-to-mouth distance, calls
// Lineth_RefineEyeCorners and derives the other points from the result. For each eye the
// refinement cuts a window, resizes it to a patch 32 pixels wide, stretches its contrast and lets
// Lineth_FindEyeCorners flood-fill the region around the centre and take a weighted peak near each
// end. Points are read and overwritten in one array, so the order of the steps matters.
const std::array<int32_t, 256> kLinethLogTable = [] {
  std::array<int32_t, 256> t{};
  for (int32_t v = 0; v < 256; ++v) t[v] = static_cast<int32_t>(std::floor(std::log(v + 1.0) * 1048576.0));
  return t;
}();

namespace {

// Does no range check: callers must keep x and y inside the image.
uint8_t& Px(const ImageHeader* im, int32_t x, int32_t y) {
  return im->data[static_cast<int64_t>(y) * im->step + x];
}
float& Fx(const ImageHeader* im, int32_t x, int32_t y) {
  return reinterpret_cast<float*>(im->data + static_cast<int64_t>(y) * im->step)[x];
}

// Width goes in the low and height in the high 32 bits of the size. The image is carved from st,
// so it lives only until that storage is reset or freed.
ImageHeader* New(int32_t w, int32_t h, uint32_t depth, FlatStorage* st) {
  return ImageCreate(static_cast<uint64_t>(w) | (static_cast<uint64_t>(h) << 32), depth, 1, st, true);
}

}  // namespace

// The quotient drops the direction: (1, 1) and (-1, -1) both give a quarter of pi.
double LocatorAtan(double num, double den) {
  if (den == 0) return num == 0 ? 0.0 : (num > 0 ? 1.5707963267948966 : -1.5707963267948966);
  return std::atan(num / den);
}

void Lineth_CopyWindow(const ImageHeader* src, ImageHeader* dst, int32_t x, int32_t y) {
  for (int32_t r = 0; r < dst->height; ++r)
    std::memcpy(dst->data + static_cast<int64_t>(r) * dst->step,
                src->data + static_cast<int64_t>(y + r) * src->step + x, static_cast<size_t>(dst->width));
}

// Works in place: levels go through the log table, are rescaled to 0..255, and then roughly the
// given fraction of pixels is clipped at each end.
void Lineth_StretchContrast(ImageHeader* p, double fraction) {
  const int32_t w = p->width, h = p->height;
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t v = kLinethLogTable[Px(p, x, y)];
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
  const int64_t range = hi - lo == 0 ? 1 : int64_t{hi} - lo;
  int32_t hist[256] = {};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t v = (int64_t{kLinethLogTable[Px(p, x, y)]} - lo) * 255 / range;
      Px(p, x, y) = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
      ++hist[Px(p, x, y)];
    }
  const int64_t N = static_cast<int64_t>(w * h * fraction);
  int32_t a = 0, b = 0;
  // a ends one past the level at which the count first exceeds N. With 640 pixels and fraction
  // 0.01, N is 6; counts of 4 and 5 at levels 0 and 1 give a = 2, so both levels become 0.
  for (int64_t run = 0; a < 256;) {
    run += hist[a++];
    if (run > N) break;
  }
  int32_t taken = 0;
  for (int64_t run = 0; taken < 256;) {
    run += hist[255 - taken++];
    if (run > N) break;
  }
  b = 255 - taken;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t k = Px(p, x, y);
      int32_t v;
      // The division is reached only when a <= b, so its divisor is at least 2 even for a flat
      // patch. With a = 10 and b = 209, level 10 maps to 1 and level 209 to 253.
      if (k < a)
        v = 0;
      else if (k > b)
        v = 255;
      else
        v = std::clamp(255 * (k - a + 1) / (b - a + 2), 0, 255);
      Px(p, x, y) = static_cast<uint8_t>(v);
    }
}

// Spreads 1 into 8-connected zeros by repeated sweeps until a sweep finds nothing new; other
// non-zero values act as walls.
void Lineth_FloodFill(ImageHeader* mask, int32_t sx, int32_t sy) {
  const int32_t w = mask->width, h = mask->height;
  // The seed is filled whatever it held, so at least one pixel is 1 afterwards.
  Px(mask, sx, sy) = 1;
  // Value 2 marks a 1 that has spread already; it is turned back into 1 at the end.
  for (bool changed = true; changed;) {
    changed = false;
    // Pixels of the outermost rows and columns can be filled but do not spread, which keeps the 3
    // x 3 neighbourhood inside the image.
    for (int32_t y = 1; y < h - 1; ++y)
      for (int32_t x = 1; x < w - 1; ++x) {
        if (Px(mask, x, y) != 1) continue;
        Px(mask, x, y) = 2;
        changed = true;
        for (int32_t j = -1; j <= 1; ++j)
          for (int32_t i = -1; i <= 1; ++i)
            if (Px(mask, x + i, y + j) == 0) Px(mask, x + i, y + j) = 1;
      }
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (Px(mask, x, y) == 2) Px(mask, x, y) = 1;
}

// Window bounds are inclusive. Responses are rescaled to 0..1 by the window's own extremes, and
// only those above 0.2 enter the centroid, so weak background does not pull it.
void Lineth_WeightedPeak(const ImageHeader* F, const int32_t win[4], int32_t* dx, int32_t* dy) {
  float mn = Fx(F, win[0], win[1]), mx = mn;
  for (int32_t y = win[1]; y <= win[3]; ++y)
    for (int32_t x = win[0]; x <= win[2]; ++x) mn = std::min(mn, Fx(F, x, y)), mx = std::max(mx, Fx(F, x, y));
  const float range = mx - mn == 0 ? 1.0f : mx - mn;
  float total = 0, sc = 0, sr = 0;
  for (int32_t y = win[1]; y <= win[3]; ++y)
    for (int32_t x = win[0]; x <= win[2]; ++x) {
      const float v = (Fx(F, x, y) - mn) / range;
      if (v > 0.2f) total += v, sc += v * static_cast<float>(x), sr += v * static_cast<float>(y);
    }
  // A window with any contrast holds its maximum at weight 1, so this applies to a flat one and
  // keeps the divisions defined.
  if (total < 0.2f) total = 1;
  *dx = static_cast<int32_t>(sc / total - static_cast<float>(win[0]));
  *dy = static_cast<int32_t>(sr / total - static_cast<float>(win[1]));
}

bool Lineth_FindEyeCorners(MemMgr* mgr, const ImageHeader* patch, Lineth_LocatorPoint* first,
                           Lineth_LocatorPoint* last, int32_t eye) {
  const int32_t pw = patch->width, ph = patch->height;
  // Room for two float and three byte images, each padded by 8 columns and a row: a 32 x 16 patch
  // asks for 8504 bytes. One more image here needs a larger sum.
  const int32_t bytes = 4 * (pw + 8) * (ph + 1) * 2 + 3 * (pw + 8) * (ph + 1) + 1024;
  FlatStorage* st = FlatStorageCreate(bytes, mgr, true);
  // A failed creation leaves all later pointers null, so the single test of D covers the whole
  // chain.
  ImageHeader* F = st ? New(pw, ph, DEPTH_32F, st) : nullptr;
  ImageHeader* S = F ? New(pw, ph, DEPTH_32F, st) : nullptr;
  ImageHeader* scaled = S ? New(pw, ph, DEPTH_8U, st) : nullptr;
  ImageHeader* cmask = scaled ? New(pw, ph, DEPTH_8U, st) : nullptr;
  ImageHeader* D = cmask ? New(pw, ph, DEPTH_8U, st) : nullptr;
  if (!D) {
    StorageFree(&st);
    return false;
  }
  // 1. Dark level: the darkest 30 %.
  int32_t hist[256] = {};
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x) ++hist[Px(patch, x, y)];
  const int64_t want = static_cast<int64_t>(pw * ph * 0.3);
  int32_t t = 0;
  // t ends one past the level where the count reaches want, hence the t - 1 passed as threshold
  // below.
  for (int64_t run = 0; t < 256;) {
    run += hist[t++];
    if (run >= want) break;
  }
  // 2. Corner response and its mask.
  CornerMinEigen(mgr, patch, F, 3, 3);
  // The smoothed response serves only the mask; the corner peaks are later taken from the
  // unsmoothed F.
  Smooth(mgr, F, S, SMOOTH_GAUSSIAN, 3, 3);
  float mn = Fx(S, 0, 0), mx = mn;
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x) mn = std::min(mn, Fx(S, x, y)), mx = std::max(mx, Fx(S, x, y));
  const float range = mx - mn == 0 ? 1.0f : mx - mn;
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x)
      Px(scaled, x, y) =
          static_cast<uint8_t>(std::clamp(static_cast<int32_t>((Fx(S, x, y) - mn) * 255 / range), 0, 255));
  Lineth_QuantileMask(scaled, cmask, 0.5);
  // 3. Dark mask without the corner-rich pixels.
  ThresholdBinary(patch, D, t - 1, 255);
  // Zero is the value the fill spreads into, so pixels marked in cmask become fillable whatever
  // their gray level.
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x)
      if (Px(cmask, x, y) == 255) Px(D, x, y) = 0;
  // 4. Seed at the centre or on the nearest ring.
  int32_t sx = (pw - 1) / 2, sy = (ph - 1) / 2;
  if (Px(D, sx, sy) != 0) {
    bool found = false;
    // Square rings of growing radius are searched; if none holds a zero, the seed stays at the
    // centre.
    for (int32_t r = 1; !found && r < std::max(pw, ph); ++r)
      for (int32_t j = -r; !found && j <= r; ++j)
        for (int32_t i = -r; !found && i <= r; ++i) {
          if (std::max(std::abs(i), std::abs(j)) != r) continue;
          const int32_t x = sx + i, y = sy + j;
          if (x < 0 || y < 0 || x >= pw || y >= ph || Px(D, x, y) != 0) continue;
          sx = x, sy = y, found = true;
        }
  }
  // 5. Flood fill.
  Lineth_FloodFill(D, sx, sy);
  // 6. Ends of the filled region.
  auto columnHasOne = [&](int32_t x) {
    for (int32_t y = 0; y < ph; ++y)
      if (Px(D, x, y) == 1) return true;
    return false;
  };
  // The seed column surely holds a 1 after the fill, so it is the default for both ends and the
  // scans can stop short of it.
  int32_t L = sx, R = sx;
  for (int32_t x = 0; x < sx; ++x)
    if (columnHasOne(x)) {
      L = x;
      break;
    }
  for (int32_t x = pw - 1; x > sx; --x)
    if (columnHasOne(x)) {
      R = x;
      break;
    }
  // 7, 8. Corner windows (the outer corner's wider) and their weighted peaks.
  const int32_t X = static_cast<int32_t>(pw / 1.2), A = static_cast<int32_t>(X * 0.2),
                B = static_cast<int32_t>(X * 0.15);
  // For a patch 32 wide X is 26, A is 5 and B is 3: eye 0 searches 5 columns either side of L and
  // 3 either side of R, eye 1 the reverse.
  const int32_t hl = eye == 0 ? A : B, hr = eye == 0 ? B : A;
  const int32_t wl[4] = {std::max(0, L - hl), 0, std::min(pw - 1, L + hl), ph - 1};
  const int32_t wr[4] = {std::max(0, R - hr), 0, std::min(pw - 1, R + hr), ph - 1};
  int32_t ox, oy;
  Lineth_WeightedPeak(F, wl, &ox, &oy);
  *first = Lineth_LocatorPoint{wl[0] + ox, oy};
  Lineth_WeightedPeak(F, wr, &ox, &oy);
  *last = Lineth_LocatorPoint{wr[0] + ox, oy};
  StorageFree(&st);
  return true;
}

int32_t Lineth_RefineEyeCorners(MemMgr* mgr, Lineth_LocatorPoints* pts, const ImageHeader* g) {
  Lineth_LocatorPoint* P = pts->p;
  // Each eye's block starts at its centre.
  P[1] = P[2] = P[3] = P[0];
  P[4] = P[5] = P[6] = P[7];
  const int32_t dx = P[7].x - P[0].x, dy = P[7].y - P[0].y;
  const int32_t e = static_cast<int32_t>(ISqrt32(static_cast<uint32_t>(dx * dx + dy * dy)));
  // True when the centres are fewer than 4 pixels apart; each block then keeps its centre in all
  // four points.
  if (e / 2 == 0 || (e / 2) / 2 == 0) return LINETH_OK;
  // The window may not exceed G (it is moved inside G below).
  const int32_t l = std::min(static_cast<int32_t>(1.2 * (e / 2)), g->width);
  const int32_t m = std::min(static_cast<int32_t>(1.2 * ((e / 2) / 2)), g->height);
  // Window pixels per patch pixel. The factor is 1 / EYE_PATCH_WIDTH and must change with it. With
  // e = 100: l = 60, m = 30, o = 1.875 and u = 16, so both axes share one scale.
  const double o = l * 0.03125;
  const int32_t u = static_cast<int32_t>(m / o);
  if (l < 1 || m < 1 || u < 3) return LINETH_OK;
  // Fall-back ends lie a quarter of the centre distance beyond each centre. Centres at x = 50 and
  // 150 give xA = 25, xB = 175, x30 = 70 and x70 = 130.
  const int32_t xA = P[0].x - (dx + 2) / 4, yA = P[0].y - (dy + 2) / 4;
  const int32_t xB = P[7].x + (dx + 2) / 4, yB = P[7].y + (dy + 2) / 4;
  const int32_t span = xB - xA, ymid = (yA + yB) / 2;
  const int32_t x30 = xA + 3 * span / 10, x70 = xA + 7 * span / 10;
  const double aRef = LocatorAtan(ymid - yA, x30 - xA);
  const int32_t bytes = (l + 8) * m + (EYE_PATCH_WIDTH + 8) * u + 512;
  FlatStorage* st = FlatStorageCreate(bytes, mgr, true);
  if (!st) return LINETH_LOCATOR_NO_MEMORY;
  int32_t rc = LINETH_OK;
  const Lineth_LocatorPoint centres[2] = {P[0], P[7]};
  for (int32_t i = 0; i < 2 && rc == LINETH_OK; ++i) {
    // One block serves both eyes in turn; images of the previous pass are invalid from here on.
    FlatStorageReset(st);
    const Lineth_LocatorPoint c = centres[i];
    int32_t cx = i == 0 ? c.x - 5 * l / 9 : c.x - 4 * l / 9, cy = c.y - 4 * m / 9;
    // l and m were limited to the image size above, so the upper bounds are never negative, as
    // std::clamp requires.
    cx = std::clamp(cx, 0, g->width - l);
    cy = std::clamp(cy, 0, g->height - m);
    ImageHeader* win = New(l, m, DEPTH_8U, st);
    ImageHeader* patch = win ? New(EYE_PATCH_WIDTH, u, DEPTH_8U, st) : nullptr;
    if (!patch) {
      rc = LINETH_LOCATOR_NO_MEMORY;
      break;
    }
    Lineth_CopyWindow(g, win, cx, cy);
    Resize(mgr, win, patch, RESIZE_NEAREST);
    Lineth_StretchContrast(patch, 0.01);
    Lineth_LocatorPoint first{}, last{};
    if (!Lineth_FindEyeCorners(mgr, patch, &first, &last, i)) {
      rc = LINETH_LOCATOR_NO_MEMORY;
      break;
    }
    first = {static_cast<int32_t>(first.x * o) + cx, static_cast<int32_t>(first.y * o) + cy};
    last = {static_cast<int32_t>(last.x * o) + cx, static_cast<int32_t>(last.y * o) + cy};
    const double a = LocatorAtan(last.y - first.y, last.x - first.x);
    // Corners tilted more than 25 degrees from the reference line are replaced by the proportional
    // ends. With level eyes, a rise of 15 over a run of 30 is 26.6 degrees and is replaced.
    if (std::fabs(a - aRef) > kEyeCornerMaxTilt) {
      if (i == 0)
        first = {xA, yA}, last = {x30, ymid};
      else
        first = {x70, ymid}, last = {xB, yB};
    }
    P[4 * i] = first;
    P[4 * i + 3] = last;
  }
  StorageFree(&st);
  return rc;
}

int32_t Lineth_PlaceBrowAndLipPoints(MemMgr* mgr, Lineth_LocatorPoints* pts, const ImageHeader* g) {
  Lineth_LocatorPoint* P = pts->p;
  // Must be taken before the refinement, which overwrites P[0] and P[7]. Eyes at y = 100 and mouth
  // corners at y = 160 give d = 18.
  const int32_t d = 3 * ((P[8].y + P[10].y) - (P[0].y + P[7].y)) / 20;
  const int32_t rc = Lineth_RefineEyeCorners(mgr, pts, g);
  // Both brow heights hang from P[3] and P[4]. With d = 18 the outer ends sit 20 above them and
  // the inner ends 16.
  P[1] = {P[0].x - P[0].y / 10, P[3].y - 10 * d / 9};
  P[2] = {P[3].x + P[0].y / 10, P[3].y - 9 * d / 10};
  P[5] = {P[4].x - P[4].y / 10, P[4].y - 9 * d / 10};
  P[6] = {P[7].x + P[7].y / 10, P[4].y - 10 * d / 9};
  const int32_t mx = (P[8].x + P[10].x) / 2, my = (P[8].y + P[10].y) / 2;
  P[9] = {mx, my - d / 3};
  P[11] = {mx, my + 2 * (d / 3)};
  // Comes last because the offsets above can push points outside the image.
  for (int32_t i = 0; i <= 11; ++i) {
    P[i].x = std::clamp(P[i].x, 0, g->width - 1);
    P[i].y = std::clamp(P[i].y, 0, g->height - 1);
  }
  return rc;
}
