#include "engine/warp/WarpRadial.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/warp/WarpFixed.h"

namespace {

constexpr int32_t kNone = INT32_MIN;
constexpr int32_t kDetailStretch = 0x8000 / 8;  // source steps off by this share of a pixel: plain sampling

// A packed 4:2:2 source with the columns and rows that may be read around the working rectangle.
// Bilinear neighbours are clamped to them, so no read leaves the source.
struct Source {
  const uint8_t* pixels;
  int32_t pitch;
  int32_t columns;  // even
  int32_t rows;
  int32_t Col(int32_t c) const { return std::clamp(c, 0, columns - 1); }
  int32_t Row(int32_t r) const { return std::clamp(r, 0, rows - 1); }
  int32_t Luma(int32_t c, int32_t r) const { return pixels[Row(r) * pitch + 2 * Col(c)]; }
  // U and V of the pair that holds column c of row r.
  const uint8_t* Pair(int32_t c, int32_t r) const { return pixels + Row(r) * pitch + 4 * (Col(c) >> 1); }
};

struct Target {
  uint8_t* pixels;
  int32_t pitch;
};

using Profile = void (*)(const JuvenaRadialState& s, int32_t r2, int32_t nx, int32_t ny, int32_t* sx,
                         int32_t* sy);

void EyeProfile(const JuvenaRadialState& s, int32_t r2, int32_t nx, int32_t ny, int32_t* sx, int32_t* sy) {
  JuvenaEyeProfile(s.kX, r2, nx, ny, sx, sy);
}

void SlenderProfile(const JuvenaRadialState& s, int32_t r2, int32_t nx, int32_t ny, int32_t* sx,
                    int32_t* sy) {
  JuvenaSlenderProfile(s.kX, s.kY, r2, nx, ny, sx, sy);
}

// Bilinear luma at column x + fx, row y + fy (fractions in Q15).
int32_t Bilinear(const Source& src, int32_t x0, int32_t x1, int32_t fx, int32_t y, int32_t fy) {
  const int64_t top = int64_t{src.Luma(x0, y)} * 32768 + int64_t{src.Luma(x1, y) - src.Luma(x0, y)} * fx;
  const int64_t bottom =
      int64_t{src.Luma(x0, y + 1)} * 32768 + int64_t{src.Luma(x1, y + 1) - src.Luma(x0, y + 1)} * fx;
  return static_cast<int32_t>((top + (((bottom - top) * fy) >> 15)) >> 15);
}

// Where the warp only shifts the picture (neighbouring pixels move alike), bilinear sampling at the
// shift's fraction would soften every pixel (half a pixel off averages two neighbours): there the
// fractions are drawn to the nearest source pixel, fully where the picture is neither stretched nor
// squeezed, not at all from a stretch of kDetailStretch on. stretch is how far the source step
// between neighbouring pixels differs from one pixel, in Q15.
void KeepDetail(int32_t stretch, int32_t* fx, int32_t* fy) {
  if (stretch >= kDetailStretch) return;
  const int32_t pull = (kDetailStretch - stretch) * 0x8000 / kDetailStretch;
  auto snap = [pull](int32_t f) {
    const int32_t nearest = f >= 0x4000 ? 0x8000 : 0;
    return f + static_cast<int32_t>((int64_t{nearest - f} * pull) >> 15);
  };
  *fx = snap(*fx);
  *fy = snap(*fy);
}

// The packed 4:2:2 kernel on the working rectangle W x H: the right half of the ellipse computed,
// each result also written mirrored to the left half.
// scratch holds 2 W values.
void Kernel(JuvenaRadialState& s, Profile profile, const Source& src, const Target& dst, int32_t W, int32_t H,
            int32_t* scratch) {
  s.stepX = 0x10000 / W + 1;
  s.stepY = 0x10000 / H + 1;
  s.scaleX = Juvena_Recip(s.stepX);
  s.scaleY = Juvena_Recip(s.stepY);
  const int32_t cx = W >> 1;
  const int32_t nx0 = s.stepX / 2;
  const int32_t ny0 = -0x8000;
  // Per column: the source positions (Q15) of the row above, and of the column left in this row.
  int32_t* lastU = scratch;
  int32_t* lastV = scratch + W;
  for (int32_t i = 0; i < 2 * W; ++i) scratch[i] = kNone;
  for (int32_t y = 0; y <= H - 2; ++y) {
    const int32_t ny = ny0 + y * s.stepY;
    uint8_t* row = dst.pixels + y * dst.pitch;
    for (int32_t x = cx; x <= W - 2; ++x) {
      const int32_t nx = nx0 + (x - cx) * s.stepX;
      const int32_t r2 = JuvenaMulQ15(nx, nx) + JuvenaMulQ15(ny, ny);
      if (r2 >= 0x8000) continue;
      int32_t sx, sy;
      profile(s, r2, nx, ny, &sx, &sy);
      const int32_t u = JuvenaMulQ15(sx - nx0, s.scaleX);
      const int32_t X = cx + (u >> 15);
      const int32_t v = JuvenaMulQ15(sy - ny0, s.scaleY);
      const int32_t Y = v >> 15;
      int32_t fx = u & 0x7fff, fy = v & 0x7fff;
      // The source steps to the previous column and row of this pass (none at their first).
      int32_t stretch = kDetailStretch;
      if (x > cx && lastU[x - 1] != kNone && lastV[x] != kNone)
        stretch = std::max(std::abs(u - lastU[x - 1] - 0x8000), std::abs(v - lastV[x] - 0x8000));
      lastU[x] = u;
      lastV[x] = v;
      KeepDetail(stretch, &fx, &fy);
      row[2 * x] = static_cast<uint8_t>(Bilinear(src, X, X + 1, fx, Y, fy));
      if (x & 1) {
        const uint8_t* pair = src.Pair(X, Y);
        row[2 * x - 1] = pair[1];
        row[2 * x + 1] = pair[3];
      }
      const int32_t mx = W - x;
      row[2 * mx] = static_cast<uint8_t>(Bilinear(src, W - 1 - X, W - X, 0x8000 - fx, Y, fy));
      if (mx & 1) {
        const uint8_t* pair = src.Pair(W - 1 - X, Y);
        row[2 * mx - 1] = pair[1];
        row[2 * mx + 1] = pair[3];
      }
    }
  }
}

// Copies rows x rowBytes between two images with their own pitches.
void CopyPart(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t rowBytes,
              int32_t rows) {
  for (int32_t y = 0; y < rows; ++y) memcpy(dst + y * dstPitch, src + y * srcPitch, rowBytes);
}

// One eye rectangle from the pair of points (P, Q): 1.2 times their distance wide, 0.8 high.
JuvenaRect EyeRect(const JuvenaPoint& p, const JuvenaPoint& q) {
  const double dx = q.x - p.x, dy = q.y - p.y;
  const int32_t d = static_cast<int32_t>(sqrt(dx * dx + dy * dy) * 1024 + 0.5);
  const int32_t f = static_cast<int32_t>((int64_t{d} * 819) >> 20);
  const int32_t g = static_cast<int32_t>((int64_t{d} * 1229) >> 20);
  JuvenaRect r;
  r.top = (p.y + q.y - f + 1) >> 1;
  r.left = (p.x + q.x - g + 1) >> 1;
  r.right = r.left + g;
  r.bottom = r.top + f;
  return r;
}

// Enlarges one eye in place; 0 also when the rectangle is too small to warp.
int32_t EnlargeEye(JuvenaWarp* warp, JuvenaImage* image, const JuvenaRect& rect) {
  int32_t x = rect.left, y = rect.top, w = rect.right - rect.left, h = rect.bottom - rect.top;
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (x + w > image->width) w = image->width - x - 1;
  if (y + h > image->height) h = image->height - y - 1;
  x &= ~1;
  y &= ~1;
  w &= ~3;
  h &= ~3;
  if (w < 4 || h < 4) return JUVENA_OK;
  const int32_t b = JuvenaBytesPerPixel(image->format);
  uint8_t* part = image->pixels + static_cast<int64_t>(y) * image->pitch + static_cast<int64_t>(x) * b;
  // The kernel reads the image and writes the working copy T.
  const int32_t pitchT = w * b;
  auto* t = static_cast<uint8_t*>(MemAlloc(warp->mgr, static_cast<uint32_t>(pitchT * h)));
  if (!t) return JUVENA_NO_MEMORY;
  CopyPart(t, pitchT, part, image->pitch, w * b, h);
  const Source src{part, image->pitch, image->width - x, image->height - y};
  auto* scratch = static_cast<int32_t*>(MemAlloc(warp->mgr, static_cast<uint32_t>(2 * w * sizeof(int32_t))));
  if (!scratch) {
    MemFree(warp->mgr, t);
    return JUVENA_NO_MEMORY;
  }
  Kernel(*warp->radial, EyeProfile, src, Target{t, pitchT}, w - 1, h - 1, scratch);
  MemFree(warp->mgr, scratch);
  CopyPart(part, image->pitch, t, pitchT, w * b, h);
  if (w >= 9 && h >= 9) JuvenaSharpenLuma(t, pitchT, part, image->pitch, w, h);
  MemFree(warp->mgr, t);
  return JUVENA_OK;
}

}  // namespace

void JuvenaEyeProfile(int32_t k, int32_t r2, int32_t nx, int32_t ny, int32_t* sx, int32_t* sy) {
  const int32_t s = 0x8000 - k + JuvenaMulQ15(k, r2);
  *sx = JuvenaMulQ15(nx, s);
  *sy = JuvenaMulQ15(ny, s);
}

void JuvenaSlenderProfile(int32_t kX, int32_t kY, int32_t r2, int32_t nx, int32_t ny, int32_t* sx,
                          int32_t* sy) {
  *sy = JuvenaMulQ15(ny, 0x8000 + ((kY - JuvenaMulQ15(kY, r2)) >> 3));
  const int32_t c = (ny >> 1) + 19661;
  const int32_t t = JuvenaMulQ15(c, 0x8000 - r2) + 0x8000;
  *sx = nx + JuvenaMulQ15(JuvenaMulQ15(t, nx) - nx, kX);
}

void JuvenaEyeRects(const JuvenaPoint points[JUVENA_KEY_POINTS], JuvenaRect* a, JuvenaRect* b) {
  *a = EyeRect(points[0], points[6]);
  *b = EyeRect(points[7], points[1]);
  if (a->right > b->left) a->right = b->left = (a->right + b->left) >> 1;
}

void JuvenaSharpenLuma(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t w,
                       int32_t h) {
  auto T = [&](int32_t x, int32_t y) -> int32_t { return src[y * srcPitch + 2 * x]; };
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = dst + y * dstPitch;
    const bool edgeRow = y < 4 || y >= h - 4;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t c = T(x, y);
      if (edgeRow || x < 4 || x >= w - 4) {
        out[2 * x] = static_cast<uint8_t>(c);
        continue;
      }
      const int32_t l = T(x - 1, y), r = T(x + 1, y), u = T(x, y - 1), d = T(x, y + 1);
      if ((abs(l - r) | abs(u - d)) < 6) {
        out[2 * x] = static_cast<uint8_t>(c);
        continue;
      }
      const int32_t s = 14 * c - 2 * (l + r + u + d) - T(x - 2, y) - T(x + 2, y) - T(x - 3, y) - T(x + 3, y) -
                        T(x, y - 2) - T(x, y + 2);
      out[2 * x] = static_cast<uint8_t>(std::clamp(c + ((s * 146) >> 12), 0, 255));
    }
  }
}

int32_t JuvenaApplySlender(JuvenaWarp* warp, JuvenaImage* image, const JuvenaRect& region) {
  JuvenaRadialState& s = *warp->radial;
  s.kY = JuvenaSlenderStrengthY(warp->level);
  s.kX = s.kY >> 1;
  const int32_t w = region.right - region.left, h = region.bottom - region.top;
  if (w < 4 || h < 4) return JUVENA_OK;
  const int32_t b = JuvenaBytesPerPixel(image->format);
  uint8_t* part =
      image->pixels + static_cast<int64_t>(region.top) * image->pitch + static_cast<int64_t>(region.left) * b;
  // The working copy keeps the column pair and the row beyond the region where the image has them:
  // the bilinear neighbours of the region's last column and row are read from there.
  const int32_t columns = std::min(w + 2, image->width - region.left);
  const int32_t rows = std::min(h + 1, image->height - region.top);
  const int32_t pitch = JuvenaCopyPitch(columns * b);
  auto* copy = static_cast<uint8_t*>(MemAlloc(warp->mgr, static_cast<uint32_t>(pitch * rows)));
  if (!copy) return JUVENA_NO_MEMORY;
  CopyPart(copy, pitch, part, image->pitch, columns * b, rows);
  auto* scratch = static_cast<int32_t*>(MemAlloc(warp->mgr, static_cast<uint32_t>(2 * w * sizeof(int32_t))));
  if (!scratch) {
    MemFree(warp->mgr, copy);
    return JUVENA_NO_MEMORY;
  }
  Kernel(s, SlenderProfile, Source{copy, pitch, columns, rows}, Target{part, image->pitch}, w, h, scratch);
  MemFree(warp->mgr, scratch);
  MemFree(warp->mgr, copy);
  return JUVENA_OK;
}

int32_t JuvenaApplyEyes(JuvenaWarp* warp, JuvenaImage* image) {
  JuvenaRadialState& s = *warp->radial;
  s.kX = s.kY = JuvenaEyeStrength(warp->level);
  JuvenaRect a, b;
  JuvenaEyeRects(s.points, &a, &b);
  const int32_t status = EnlargeEye(warp, image, b);
  if (status != JUVENA_OK) return status;
  return EnlargeEye(warp, image, a);
}
