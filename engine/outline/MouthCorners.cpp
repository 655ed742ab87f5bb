// Mouth centre and corners: the mouth box, the two 20-pixel windows, their dark-line masks and the
// walk along the mouth line.
#include "engine/outline/MouthCorners.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/detect/Integral.h"
#include "engine/kit/Erode.h"
#include "engine/kit/Resample.h"

namespace {

// Locates the mouth centre and both mouth corners on a gray image from the eye points, the nose
// points and an optional mouth box. Lineth_PlaceMouthCorners drives the work: it picks a search
// box, scales it to a window 20 rows high, filters that for dark horizontal lines, keeps the
// strongest responses as a mask and takes the mask's mean as the centre. A second window around
// that centre goes through the same steps, and WalkCorner follows its mask outward to the corners.
// A window's images live in one FlatStorage, so results must be read out before that storage is
// replaced.
uint8_t& Px(const ImageHeader* im, int32_t x, int32_t y) {
  return im->data[static_cast<int64_t>(y) * im->step + x];
}

// Both edges count as inside, so columns 3..5 on row 2 give 3. Crossed edges, which two boxes that
// do not meet produce, give 0; without the test two negative sides would multiply to a positive
// area.
int64_t InclusiveArea(int32_t l, int32_t t, int32_t r, int32_t b) {
  return r < l || b < t ? 0 : static_cast<int64_t>(r - l + 1) * (b - t + 1);
}

// The size packs the width in the low 32 bits and the height in the high 32. Non-positive sides
// are refused first because the unsigned casts would turn a negative one into a huge size.
ImageHeader* NewGray(FlatStorage* st, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return nullptr;
  return ImageCreate(static_cast<uint64_t>(w) | (static_cast<uint64_t>(h) << 32), DEPTH_8U, 1, st, true);
}

// Crop of box from g resized to height 20; *s = source pixels per window pixel.
ImageHeader* Window(MemMgr* mgr, const ImageHeader* g, const MouthBox& b, FlatStorage* st, double* s) {
  const int32_t rect[4] = {b.left, b.top, b.right, b.bottom};
  ImageHeader* crop = ImageCrop(g, rect, st);
  if (!crop) return nullptr;
  *s = (b.bottom - b.top + 1) / static_cast<double>(MOUTH_WINDOW_HEIGHT);
  // Both sides are divided by the same scale, which keeps the shape: a box of 100 x 40 gives a
  // scale of 2 and a window of 50 x 20. A very narrow box can truncate to 0 columns, hence the
  // floor of 1 below.
  const int32_t w = static_cast<int32_t>((b.right - b.left + 1) / *s);
  const int32_t h = static_cast<int32_t>((b.bottom - b.top + 1) / *s);
  ImageHeader* win = NewGray(st, std::max(w, 1), std::max(h, 1));
  if (!win) return nullptr;
  Resize(mgr, crop, win, RESIZE_NEAREST);
  return win;
}

// Bytes of one window's crop, resized window, edge map, mask and the edge map's integral images.
int32_t WindowBytes(const MouthBox& b) {
  // The box must not be empty, since its height is a divisor in the next step; the caller checks
  // both of its boxes before asking for their size.
  const int64_t bw = b.right - b.left + 1, bh = b.bottom - b.top + 1;
  const int64_t ww = bw * MOUTH_WINDOW_HEIGHT / bh + 2;
  // The terms are the crop, three window-sized images, the two 32-bit buffers Lineth_EdgeMap takes
  // from the same storage, and some slack. Anything added to a window's storage has to be added
  // here too.
  const int64_t bytes = (bw + 8) * bh + 64 + 3 * (ww + 8) * (MOUTH_WINDOW_HEIGHT + 1) +
                        8 * (ww + 1) * (MOUTH_WINDOW_HEIGHT + 2) + 1024;
  return static_cast<int32_t>(std::min<int64_t>(bytes, 0x3FFFFFFF));
}

struct MaskStats {
  int32_t meanCol, meanRow, count;
};

// Truncated mean column and row of the set pixels. An empty mask divides by 1 instead of 0 and
// reports position 0,0 with count 0.
MaskStats Means(const ImageHeader* mask) {
  int64_t sc = 0, sr = 0, n = 0;
  for (int32_t y = 0; y < mask->height; ++y)
    for (int32_t x = 0; x < mask->width; ++x)
      if (Px(mask, x, y)) sc += x, sr += y, ++n;
  const int64_t d = n ? n : 1;
  return MaskStats{static_cast<int32_t>(sc / d), static_cast<int32_t>(sr / d), static_cast<int32_t>(n)};
}

struct Corner {
  int32_t col, row;
};

// Seed near the start, then the walk along the line toward the outside (step -1 for corner A).
Corner WalkCorner(const ImageHeader* mask, int32_t c0, int32_t r0, int32_t step) {
  const int32_t w = mask->width, h = mask->height;
  // Pixels outside the mask read as unset, which lets the searches below run past the border and
  // guarantees that the walk ends there.
  auto set = [&](int32_t x, int32_t y) { return x >= 0 && x < w && y >= 0 && y < h && Px(mask, x, y) != 0; };
  int32_t sc = -1, sr = -1;
  // Columns are tried in the order c0, c0 + 1, c0 - 1, c0 + 2 and so on, up to a third of the
  // width away. Within a column the rows fan out from r0 the same way, the lower one first, so the
  // seed is the nearest set pixel by column before row.
  for (int32_t t = 0; t < w / 3 && sc < 0; ++t) {
    const int32_t cols[2] = {c0 + t, c0 - t};
    for (int32_t ci = 0; ci < 2 && sc < 0; ++ci) {
      const int32_t c = cols[ci];
      if (c < 0 || c >= w || (ci == 1 && c <= 0)) continue;
      for (int32_t d = 0; d < h / 2 && sc < 0; ++d) {
        if (set(c, r0 + d))
          sc = c, sr = r0 + d;
        else if (d > 0 && set(c, r0 - d))
          sc = c, sr = r0 - d;
      }
    }
  }
  // With no mask pixel in reach the start point itself becomes the corner.
  if (sc < 0) return Corner{c0, r0};
  int32_t top = sr, bottom = sr, c = sc;
  while (set(c, top - 1)) --top;
  while (set(c, bottom + 1)) ++bottom;
  // The walk carries a band of rows, top to bottom. It steps to the next column while that has a
  // set pixel inside the band, then widens the band along the set pixels of the column it stopped
  // in, and tries again. The band does not shrink, so a slanting line can be followed: a band of
  // 9..10 that grows to 9..12 can go on through a pixel in row 12.
  for (bool changed = true; changed;) {
    changed = false;
    for (;;) {
      const int32_t next = c + step;
      bool any = false;
      for (int32_t y = top; y <= bottom && !any; ++y) any = set(next, y);
      if (!any) break;
      c = next;
      changed = true;
    }
    while (set(c, top - 1)) --top, changed = true;
    while (set(c, bottom + 1)) ++bottom, changed = true;
  }
  // The corner's row is the truncated mean of the set rows in the last column: rows 9, 10 and 12
  // give 31 / 3 = 10.
  int64_t sum = 0, n = 0;
  for (int32_t y = top; y <= bottom; ++y)
    if (set(c, y)) sum += y, ++n;
  return Corner{c, n ? static_cast<int32_t>(sum / n) : sr};
}

}  // namespace

int32_t Lineth_MouthAgreesWithNose(const MouthBox& mouth, int32_t noseCount, const Lineth_LocatorPoints& pts,
                                   int32_t gw, int32_t gh) {
  // A negative count marks the cascade's fall-back result and is treated like no nose here: there
  // is nothing reliable to compare with, so the mouth box is accepted.
  if (noseCount <= 0) return 1;
  const Lineth_LocatorPoint& n15 = pts.p[LP_NOSE];
  const int32_t w = pts.p[LP_NOSE_B].x - pts.p[LP_NOSE_A].x;
  // The expected box scales with the nose width. With w = 40, q is 69, so the box reaches 27
  // columns to either side of the nose point, starts 12 rows below it and ends 34 rows further
  // down: 55 x 35 = 1925 pixels, of which the mouth box must cover 770.
  const int32_t q = 17 * (w + 1) / 10;
  const int32_t left = std::max(0, n15.x - 4 * q / 10), right = std::min(gw - 1, n15.x + 4 * q / 10);
  const int32_t top = std::min(gh - 1, n15.y + (3 * w + 3) / 10);
  const int32_t bottom = std::min(gh - 1, top + q / 2);
  const int64_t expected = InclusiveArea(left, top, right, bottom);
  const int64_t overlap = InclusiveArea(std::max(left, mouth.left), std::max(top, mouth.top),
                                        std::min(right, mouth.right), std::min(bottom, mouth.bottom));
  return overlap >= 0.4 * static_cast<double>(expected) ? 1 : 0;
}

MouthBox Lineth_MouthSearchBox(const Lineth_LocatorPoints& pts, int32_t m, int32_t n, const MouthBox& mouth,
                               int32_t gw, int32_t gh) {
  const Lineth_LocatorPoint n15 = pts.p[LP_NOSE];
  const int32_t x16 = pts.p[LP_NOSE_A].x, x17 = pts.p[LP_NOSE_B].x;
  MouthBox b{};
  // Only a positive count uses the cascade's box; a fall-back mouth (negative count) or one that
  // disagrees with the nose is replaced by a box built from the nose points.
  if (m > 0 && Lineth_MouthAgreesWithNose(mouth, n, pts, gw, gh)) {
    b = mouth;
    // Sizes are taken before any edge moves, so all four margins refer to the original box. One of
    // 40 x 20 grows by 10 columns on both sides, 3 rows at the top and 5 at the bottom.
    const int32_t w = static_cast<int16_t>(b.right - b.left + 1),
                  h = static_cast<int16_t>(b.bottom - b.top + 1);
    b.left -= w / 4;
    b.right += w / 4;
    b.top -= 3 * h / 20;
    b.bottom += h / 4;
    b.left = std::max(b.left, 0);
    b.right = std::min(b.right, gw - 1);
    // A box that starts above the nose point is moved down as a whole to a fifth of the nose width
    // below it, keeping its height, so that the nostrils' dark line stays out of the window.
    if (n > 0 && b.top < n15.y) {
      const int32_t height = b.bottom - b.top;
      b.top = n15.y + (x17 - x16 + 1) / 5;
      b.bottom = b.top + height;
    }
    b.top = std::max(b.top, 0);
    b.bottom = std::min(b.bottom, gh - 1);
  } else {
    // For a nose span of o = 30 the box starts 9 rows below the nose point, is 25 rows deeper at
    // the bottom and reaches 20 columns to either side.
    const int32_t o = x17 - x16 + 1, H = 17 * o / 10, o3 = 3 * o / 10;
    if (n15.y + o3 < gh - 1) {
      b.top = n15.y + o3;
      b.bottom = b.top + H / 2;
    } else {
      b.top = n15.y;
      // With the nose point on the last row or beyond, the top is raised from the bottom edge by
      // o3 rows, or set to the last row when the image is not that high. This leaves at least one
      // row.
      if (n15.y >= gh - 1) b.top = o3 >= gh - 1 ? gh - 1 : gh - o3 - 1;
      b.bottom = gh - 1;
    }
    b.left = n15.x - 4 * H / 10;
    b.right = n15.x + 4 * H / 10;
  }
  b.left = std::max(b.left, 0);
  b.right = std::min(b.right, gw - 1);
  b.top = std::max(b.top, 0);
  b.bottom = std::min(b.bottom, gh - 1);
  return b;
}

// Compares a box of 2k rows by 2e columns with its middle third. F - 3 * Mid is 0 on an even area
// and positive where the middle is darker: with e = 2, k = 3, surroundings of 100 and two middle
// rows of 40, F = 1920, Mid = 320 and the response is 960. k should be a multiple of 3, as both
// calls here pass, or the thirds do not balance.
bool Lineth_EdgeMap(const ImageHeader* src, ImageHeader* out, FlatStorage* st, int32_t e, int32_t k) {
  const int32_t w = src->width, h = src->height;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) Px(out, x, y) = 0;
  // The filter does not fit even once, so the middle half in both directions is marked instead.
  if (w < 2 * e + 1 || h < 2 * k + 1) {
    for (int32_t y = h / 4; y < std::max(1, 3 * h / 4); ++y)
      for (int32_t x = w / 4; x < std::max(1, 3 * w / 4); ++x) Px(out, x, y) = 255;
    return true;
  }
  auto* integral = static_cast<int32_t*>(StorageAlloc(4 * (w + 1) * (h + 1), st));
  auto* resp = static_cast<int32_t*>(StorageAlloc(4 * w * h, st));
  const bool fromStorage = integral && resp && reinterpret_cast<uint8_t*>(integral) >= st->base &&
                           reinterpret_cast<uint8_t*>(resp) + 4 * w * h <= st->base + st->capacity;
  if (!fromStorage) {
    // Blocks the storage could not hold came from the manager: give them back and refuse.
    auto give = [&](int32_t* p) {
      void* v = p;
      if (v && (static_cast<uint8_t*>(v) < st->base || static_cast<uint8_t*>(v) >= st->base + st->capacity))
        AlignedFreeRaw(&v, st->manager);
    };
    give(integral), give(resp);
    return false;
  }
  MatrixHeader ih{};
  MatrixInitHeader(&ih, h + 1, w + 1, CODE_32S, integral, 4 * (w + 1));
  IntegralImage(src, &ih, nullptr);
  const int32_t p = w + 1, k3 = k / 3;
  auto box = [&](int32_t r0, int32_t r1, int32_t c0, int32_t c1) {  // 16-bit wrap-around box sum
    return static_cast<uint16_t>(
        static_cast<uint32_t>(integral[r1 * p + c1]) - static_cast<uint32_t>(integral[r0 * p + c1]) -
        static_cast<uint32_t>(integral[r1 * p + c0]) + static_cast<uint32_t>(integral[r0 * p + c0]));
  };
  int32_t M = 0;
  for (int32_t v = k; v < h - k; ++v)
    for (int32_t u = e; u < w - e; ++u) {
      const uint16_t F = box(v - k, v + k, u - e, u + e);
      const uint16_t Mid = box(v - k3, v + k3, u - e, u + e);
      // The 16-bit difference is read back as signed. For the larger filter used here (e = 2, k =
      // 6) it stays within 12240 either way, so it fits; a much larger filter would wrap.
      const int32_t r = static_cast<int16_t>(static_cast<uint16_t>(F - 3 * Mid));
      resp[v * w + u] = r > 0 ? r : 0;
      M = std::max(M, resp[v * w + u]);
    }
  // These bounds must match the loop above, because the border of resp is left unwritten. Dividing
  // by M + 1 avoids a division by zero on a flat image and puts the peak just under 255: 960 * 255
  // / 961 = 254.
  for (int32_t v = k; v < h - k; ++v)
    for (int32_t u = e; u < w - e; ++u)
      Px(out, u, v) = static_cast<uint8_t>(std::min<int64_t>(255, int64_t{resp[v * w + u]} * 255 / (M + 1)));
  return true;
}

// Finds the gray level at which the running pixel count reaches the fraction, then keeps what lies
// above it. With 100 pixels and 0.9, 85 zeros and 6 pixels of value 3 reach 91 at level 3, so the
// 9 brighter pixels are set. Pixels equal to the level are dropped, so ties can leave fewer than a
// tenth.
void Lineth_QuantileMask(const ImageHeader* src, ImageHeader* out, double fraction) {
  int32_t hist[256] = {};
  for (int32_t y = 0; y < src->height; ++y)
    for (int32_t x = 0; x < src->width; ++x) ++hist[Px(src, x, y)];
  const int64_t N = static_cast<int64_t>(src->width * src->height * fraction);
  int64_t run = 0;
  int32_t k = 0;
  while (k < 256) {
    run += hist[k++];
    if (run >= N) break;
  }
  ThresholdBinary(src, out, k - 1, 255);
}

int32_t Lineth_PlaceMouthCorners(MemMgr* mgr, const ImageHeader* g, Lineth_LocatorPoints* pts, int32_t m,
                                 int32_t n, const MouthBox& mouth) {
  Lineth_LocatorPoint* P = pts->p;
  const int32_t gw = g->width, gh = g->height;
  const double dx = P[7].x - P[0].x, dy = P[7].y - P[0].y, E = std::sqrt(dx * dx + dy * dy);
  // 1. Mouth scale.
  int32_t gs;
  // Any non-zero count will do here, fall-back included, unlike the box choice, which needs a
  // positive one. Distances of 50 from P[15] to both eye points give a scale of 60.
  if (n != 0) {
    const double a = std::hypot(P[15].x - P[7].x, P[15].y - P[7].y),
                 b = std::hypot(P[15].x - P[0].x, P[15].y - P[0].y);
    gs = static_cast<int32_t>(0.5 * (a + b) * 1.2);
  } else {
    gs = static_cast<int32_t>(E) * 9 / 10;
  }
  // 2. Mouth box.
  const MouthBox box = Lineth_MouthSearchBox(*pts, m, n, mouth, gw, gh);
  // An empty box is not an error: the points keep the values they came with.
  if (box.right < box.left || box.bottom < box.top) return LINETH_OK;
  // Working storage for the first window; the second window's replaces it.
  FlatStorage* st = FlatStorageCreate(WindowBytes(box), mgr, true);
  if (!st) return LINETH_LOCATOR_NO_MEMORY;
  int32_t rc = LINETH_LOCATOR_NO_MEMORY;
  // Failures leave through break with rc still set to no memory, so the storage is released in one
  // place.
  do {
    // 3. First window and its mask.
    double s1 = 1;
    ImageHeader* w1 = Window(mgr, g, box, st, &s1);
    ImageHeader* e1 = w1 ? NewGray(st, w1->width, w1->height) : nullptr;
    ImageHeader* m1 = e1 ? NewGray(st, w1->width, w1->height) : nullptr;
    // A failed step makes the later pointers null as well, so testing the last one covers the
    // whole chain.
    if (!m1 || !Lineth_EdgeMap(w1, e1, st, 2, 3)) break;
    Lineth_QuantileMask(e1, m1, 0.9);
    // 4. Mouth centre.
    const MaskStats c1 = Means(m1);
    const int32_t x18 = static_cast<int32_t>(c1.meanCol * s1 + box.left);
    const int32_t y18 = static_cast<int32_t>(c1.meanRow * s1 + box.top);
    // 5. Second window around it, eroded vertically.
    const MouthBox b2{std::max(0, x18 - 6 * gs / 10), std::max(0, y18 - 3 * gs / 10),
                      std::min(gw - 1, x18 + 6 * gs / 10), std::min(gh - 1, y18 + 4 * gs / 10)};
    if (b2.right < b2.left || b2.bottom < b2.top) break;
    // This ends the life of w1, e1 and m1; the centre has already been copied out as plain
    // numbers.
    StorageFree(&st);
    st = FlatStorageCreate(WindowBytes(b2), mgr, true);
    if (!st) break;
    double s2 = 1;
    ImageHeader* w2 = Window(mgr, g, b2, st, &s2);
    ImageHeader* e2 = w2 ? NewGray(st, w2->width, w2->height) : nullptr;
    ImageHeader* m2 = e2 ? NewGray(st, w2->width, w2->height) : nullptr;
    StructElem* vertical = m2 ? StructElemCreate(mgr, 1, 3, 0, 1, ELEMENT_RECT, nullptr) : nullptr;
    if (!vertical) break;
    // Erosion takes the darkest of three vertical neighbours, so a dark line one row thick becomes
    // three rows thick and suits the taller filter (k = 6) used on this window.
    Erode(mgr, w2, w2, vertical, 1);
    // Freed before the next possible break, since it belongs to the manager and not to the
    // window's storage.
    AlignedFree(&vertical, mgr);
    if (!Lineth_EdgeMap(w2, e2, st, 2, 6)) break;
    Lineth_QuantileMask(e2, m2, 0.9);
    const MaskStats c2 = Means(m2);
    const int32_t rMean = c2.count ? c2.meanRow : 0;
    const int32_t w2w = m2->width, w2h = m2->height;
    // 6. Start points from the eyes.
    auto start = [&](double x, double y, int32_t lo, int32_t hi) {
      Corner c{static_cast<int32_t>((x - b2.left) / s2), static_cast<int32_t>((y - b2.top) / s2)};
      c.col = std::clamp(c.col, lo, hi);
      if (c.row < 1 || c.row > w2h - 1) c.row = w2h / 2;
      return c;
    };
    // The start lies 1.1 eye distances below the eye, 0.15 inward, with -dy following a tilted
    // head. For P[0] = (50, 80), dx = 100 and dy = 0 it is (66, 190) before mapping to the window.
    // It is then held to the outer third on its side, and a row outside the window becomes the
    // middle one.
    const Corner sA = start(static_cast<int32_t>(P[0].x + 0.15 * dx + 0.5 - dy + 0.5),
                            static_cast<int32_t>(P[0].y + 1.1 * dx + 0.5), 0, w2w / 3);
    const Corner sB =
        start(static_cast<int32_t>(P[7].x - 0.15 * dx + 0.5 - dy + 0.5),
              static_cast<int32_t>(P[7].y + 1.1 * dx + 0.5), std::min(2 * w2w / 3, w2w - 1), w2w - 1);
    // 7, 8. Both corners along the mask.
    Corner A = WalkCorner(m2, sA.col, sA.row, -1);
    Corner B = WalkCorner(m2, sB.col, sB.row, +1);
    // 9. Plausibility against the eye line (an empty line or eye distance counts as not parallel).
    const int32_t Dc = B.col - A.col, Dr = B.row - A.row;
    const int32_t Lm =
        static_cast<int32_t>(std::sqrt(static_cast<double>(Dc) * Dc + static_cast<double>(Dr) * Dr));
    const double denom = Lm * E;
    // This is the absolute cosine between the corner line and the eye line. With level eyes,
    // corners 40 columns and 10 rows apart have a truncated length of 41, and 40 / 41 = 0.976
    // fails.
    const bool parallel = denom > 0 && std::fabs(Dr * dy + Dc * dx) / denom > 0.99;
    if (!parallel) {
      // The corner whose row is farther from the mask's mean row is the one given up, B on a tie;
      // it falls back to its start column on the mean row.
      if (std::abs(B.row - rMean) < std::abs(A.row - rMean))
        A = Corner{sA.col, rMean};
      else
        B = Corner{sB.col, rMean};
    }
    // 10. Back into G.
    P[LP_MOUTH_CENTRE] = Lineth_LocatorPoint{x18, y18};
    // Points are written only from here on, after the last step that can fail, so an error leaves
    // the caller's set unchanged.
    P[LP_MOUTH_A] = Lineth_LocatorPoint{static_cast<int32_t>(A.col * s2 + b2.left),
                                        static_cast<int32_t>(A.row * s2 + b2.top)};
    P[LP_MOUTH_B] = Lineth_LocatorPoint{static_cast<int32_t>(B.col * s2 + b2.left),
                                        static_cast<int32_t>(B.row * s2 + b2.top)};
    rc = LINETH_OK;
  } while (false);
  StorageFree(&st);
  return rc;
}
