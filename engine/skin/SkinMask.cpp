/*
 * Works on 8-bit masks: allocation and copying, bounds, flood-fill moves of connected regions, box
 * blur, and dilation and erosion. A mask carries a rectangle beside its pixels, and the two are
 * kept in step by hand: filling and morphology in place leave the rectangle alone, while the blur
 * trusts it and works just inside it, grown by half a window. The face filter moves regions one by
 * one out of a scratch copy, and the blur reads its sums from a summed-area table built
 * beforehand. Temporary buffers come from the memory manager and are freed before the function
 * that took them returns.
 */
#include "engine/skin/SkinMask.h"

#include <algorithm>
#include <cstring>

namespace {

// Stack entry of the flood fill; 16 bits a coordinate limit it to masks of at most 32768 pixels a
// side.
struct Pt16 {
  int16_t x, y;
};

// The window reaches d pixels to each side, so it is 2 * d + 1 wide: a = 3 gives 3 x 3, a = 4
// gives 5 x 5. Results must not feed later windows, hence the separate source plane.
int32_t Morph(MemMgr* mgr, const KFS_SkinMask* source, KFS_SkinMask* destination, int32_t a, bool dilate) {
  const int32_t w = source->width, h = source->height, d = a / 2;
  KFS_SkinMask src = *source;
  KFS_SkinMask temp{};
  if (source->pixels == destination->pixels) {
    // In place: read from a copy.
    if (KFS_MaskAlloc(mgr, &temp, w, h) != 0) return KFS_ERR_MEMORY;  // reported, not skipped silently
    KFS_MaskCopy(source, &temp);
    src = temp;
  } else if (destination->width == w && destination->height == h) {
    // The loops below skip the border, so this copy is what gives the border pixels their values.
    KFS_MaskCopy(source, destination);
  }
  for (int32_t y = d; y < h - d - 1; ++y) {
    uint8_t* out = KFS_MaskRow(destination, y);
    for (int32_t x = d; x < w - d - 1; ++x) {
      int32_t v = dilate ? 0 : 255;
      for (int32_t r = y - d; r <= y + d; ++r) {
        const uint8_t* row = KFS_MaskRow(&src, r);
        for (int32_t c = x - d; c <= x + d; ++c)
          v = dilate ? std::max<int32_t>(v, row[c]) : std::min<int32_t>(v, row[c]);
      }
      out[x] = static_cast<uint8_t>(v);
    }
  }
  // Non-null just for an in-place call, the one case that took a buffer.
  if (temp.pixels) KFS_FreeBuffer(mgr, &temp.pixels);
  return 0;
}

}  // namespace

// Overwrites the pixel pointer without freeing it, so a buffer the mask already owns must be
// released first. On failure the pointer is null, though width, height and pitch are set.
int32_t KFS_MaskAlloc(MemMgr* mgr, KFS_SkinMask* mask, int32_t width, int32_t height) {
  const int32_t pitch = Align4(width);
  // Computed in 64 bits so that the size check below sees the true product, not a wrapped one.
  const int64_t size = static_cast<int64_t>(pitch) * height;
  mask->pixels = nullptr;
  mask->pitch = pitch;
  mask->width = width;
  mask->height = height;
  mask->rect = KFS_Rect{0, 0, 0, 0};
  if (width <= 0 || height <= 0 || size > 0x7FFFFFFF) return KFS_ERR_MEMORY;
  mask->pixels = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(size)));
  return mask->pixels ? 0 : KFS_ERR_MEMORY;
}

void KFS_FreeBuffer(MemMgr* mgr, uint8_t** pixels) {
  if (!pixels || !*pixels) return;
  MemFree(mgr, *pixels);
  *pixels = nullptr;
}

void KFS_MaskFill(KFS_SkinMask* mask, int32_t value) {
  for (int32_t y = 0; y < mask->height; ++y)
    std::memset(KFS_MaskRow(mask, y), value & 0xFF, static_cast<size_t>(std::max(mask->width, 0)));
}

int32_t KFS_MaskCopy(const KFS_SkinMask* source, KFS_SkinMask* destination) {
  if (source->width != destination->width || source->height != destination->height) return KFS_ERR_SIZE;
  // Masks that share a pixel buffer count as already copied; the destination then keeps its own
  // rectangle.
  if (source == destination || source->pixels == destination->pixels) return 0;
  MemCopyRect(destination->pixels, destination->pitch, source->pixels, source->pitch, source->width,
              source->height);
  destination->rect = source->rect;
  return 0;
}

void KFS_MaskUpdateBounds(KFS_SkinMask* mask) {
  if (!mask) return;
  // Inverted start values: the first non-zero pixel sets all four, and right stays -1 if there is
  // none. A lone pixel at (3, 5) gives {3, 5, 4, 6}.
  int32_t left = mask->width, top = mask->height, right = -1, bottom = -1;
  for (int32_t y = 0; y < mask->height; ++y) {
    const uint8_t* row = KFS_MaskRow(mask, y);
    for (int32_t x = 0; x < mask->width; ++x) {
      if (!row[x]) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // Right and bottom stay exclusive: a pixel in the last column or row is inside the rectangle.
  mask->rect = right < 0 ? KFS_Rect{0, 0, 0, 0} : KFS_Rect{left, top, right + 1, bottom + 1};
}

// Finds the first and last differing rows from both ends, then scans just the rows between them
// for the columns. With the mask's rectangle starting at (100, 50), a lone differing pixel at (2,
// 3) gives {102, 53, 103, 54}. With no difference, top equals bottom and the result is empty.
KFS_Rect* KFS_MaskExtent(KFS_Rect* out, const KFS_SkinMask* mask, int32_t value) {
  const int32_t w = mask->width, h = mask->height;
  const uint8_t v = static_cast<uint8_t>(value);
  auto firstDiff = [&](int32_t y) {
    const uint8_t* row = KFS_MaskRow(mask, y);
    for (int32_t x = 0; x < w; ++x)
      if (row[x] != v) return x;
    return -1;
  };
  auto lastDiff = [&](int32_t y) {
    const uint8_t* row = KFS_MaskRow(mask, y);
    for (int32_t x = w - 1; x >= 0; --x)
      if (row[x] != v) return x;
    return -1;
  };
  int32_t first = -1;
  for (int32_t y = 0; y < h && first < 0; ++y)
    if (firstDiff(y) >= 0) first = y;
  if (first < 0) {
    *out = KFS_Rect{w + mask->rect.left, h + mask->rect.top, mask->rect.left + 1, h + mask->rect.top};
    return out;
  }
  int32_t last = first;
  for (int32_t y = h - 1; y > first; --y)
    if (firstDiff(y) >= 0) {
      last = y;
      break;
    }
  int32_t left = firstDiff(first), right = lastDiff(first);
  for (int32_t y = first + 1; y <= last; ++y) {
    const int32_t a = firstDiff(y);
    if (a < 0) continue;
    left = std::min(left, a), right = std::max(right, lastDiff(y));
  }
  *out = KFS_Rect{left + mask->rect.left, first + mask->rect.top, right + 1 + mask->rect.left,
                  last + 1 + mask->rect.top};
  return out;
}

// Rectangles that do not overlap come out with right <= left or bottom <= top, so callers must
// test for that before using the size.
void KFS_RectClip(KFS_Rect* r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  r->left = std::max(r->left, left);
  r->top = std::max(r->top, top);
  r->right = std::min(r->right, right);
  r->bottom = std::min(r->bottom, bottom);
}

// An empty rectangle still counts by its position: {50, 50, 50, 50} joined with {10, 10, 20, 20}
// gives {10, 10, 50, 50}. The result is built before it is stored, so out may be one of the
// inputs.
KFS_Rect* KFS_RectUnion(KFS_Rect* out, const KFS_Rect* a, const KFS_Rect* b) {
  *out = KFS_Rect{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                  std::max(a->bottom, b->bottom)};
  return out;
}

// The start point is not range-checked, and both masks must have the same size, as one set of
// coordinates serves both. A start on a zero source pixel moves nothing and returns -1003, as does
// a failed allocation.
int32_t KFS_MaskMoveRegion(MemMgr* mgr, KFS_SkinMask* source, KFS_SkinMask* destination, int32_t x,
                           int32_t y) {
  if (KFS_MaskRow(destination, y)[x] != 0) return 0;
  const int32_t w = source->width, h = source->height;
  const int64_t capacity = static_cast<int64_t>(w) * h / 4;
  if (capacity < 5) return KFS_ERR_EMPTY_REGION;
  Pt16* stack = static_cast<Pt16*>(MemAlloc(mgr, static_cast<uint32_t>(capacity * sizeof(Pt16))));
  if (!stack) return KFS_ERR_EMPTY_REGION;
  int64_t n = 0, moved = 0;
  KFS_Rect box{w, h, 0, 0};
  stack[n++] = Pt16{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  while (n > 0) {
    const Pt16 p = stack[--n];
    uint8_t& s = KFS_MaskRow(source, p.y)[p.x];
    // A pixel can be pushed by several neighbours before its turn comes; clearing it in the source
    // when it is moved makes the later entries fall through here.
    if (!s) continue;
    KFS_MaskRow(destination, p.y)[p.x] = s;
    s = 0;
    ++moved;
    box.left = std::min<int32_t>(box.left, p.x), box.top = std::min<int32_t>(box.top, p.y);
    box.right = std::max<int32_t>(box.right, p.x + 1), box.bottom = std::max<int32_t>(box.bottom, p.y + 1);
    // Keeps the pushes inside the stack: with fewer than four free slots the pixel is moved but
    // its neighbours are not pushed.
    if (n + 4 > capacity) continue;
    const int32_t nx[4] = {p.x, p.x - 1, p.x + 1, p.x}, ny[4] = {p.y + 1, p.y, p.y, p.y - 1};
    for (int32_t k = 0; k < 4; ++k) {
      if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
      if (KFS_MaskRow(source, ny[k])[nx[k]])
        stack[n++] = Pt16{static_cast<int16_t>(nx[k]), static_cast<int16_t>(ny[k])};
    }
  }
  MemFree(mgr, stack);
  if (!moved) return KFS_ERR_EMPTY_REGION;
  KFS_RectUnion(&destination->rect, &destination->rect, &box);
  return 0;
}

int32_t KFS_MaskKeepFaceRegions(MemMgr* mgr, const KFS_SkinMask* source, KFS_SkinMask* destination,
                                const KFS_Rect* face) {
  KFS_SkinMask temp{};
  if (KFS_MaskAlloc(mgr, &temp, source->width, source->height) != 0) return KFS_ERR_MEMORY;
  // Moving a region clears it at its origin, so the work is done on a copy. It also allows source
  // and destination to be the same mask.
  KFS_MaskCopy(source, &temp);
  const int32_t x0 = face->left, y0 = face->top, x1 = face->right, y1 = face->bottom;
  const int32_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const int64_t half = std::max((x1 - x0) / 2, (y1 - y0) / 2);
  // Squared radius of the circle through the corners of a square as large as the longer face side;
  // pixels beyond it, or fainter than 15, cannot join a region.
  const int64_t r2 = 2 * half * half;
  for (int32_t y = 0; y < temp.height; ++y) {
    uint8_t* row = KFS_MaskRow(&temp, y);
    for (int32_t x = 0; x < temp.width; ++x) {
      const int64_t d = static_cast<int64_t>(x - cx) * (x - cx) + static_cast<int64_t>(y - cy) * (y - cy);
      if (d > r2 || row[x] < 15) row[x] = 0;
    }
  }
  KFS_MaskFill(destination, 0);
  // An empty rectangle at the face centre: the moved regions are joined to it, and if none is
  // moved it stays empty, which the return value reports.
  destination->rect = KFS_Rect{cx, cy, cx, cy};
  const int64_t a = static_cast<int64_t>((x1 - x0) / 4) * ((x1 - x0) / 4);
  const int64_t b = static_cast<int64_t>((y1 - y0) / 4) * ((y1 - y0) / 4);
  // Integer test for an ellipse with a quarter of the face's width and height as semi-axes. A face
  // of 80 x 120 has a = 400 and b = 900, so t = 230400 and fx = 576: 19 pixels sideways gives
  // 207936, inside, and 20 gives 230400, outside. A side under 4 pixels leaves no ellipse and
  // returns 0 with a cleared mask.
  if (a > 0 && b > 0) {
    int64_t t, fx, fy;
    if (a < b) {
      t = 256 * b, fx = t / a, fy = 256;
    } else {
      t = 256 * a, fx = 256, fy = t / b;
    }
    // The face rectangle is cut to the mask.
    const int32_t ys = std::max(y0, 0), ye = std::min(y1, temp.height);
    const int32_t xs = std::max(x0, 0), xe = std::min(x1, temp.width);
    for (int32_t y = ys; y < ye; ++y) {
      for (int32_t x = xs; x < xe; ++x) {
        const int64_t e =
            static_cast<int64_t>(y - cy) * (y - cy) * fy + static_cast<int64_t>(x - cx) * (x - cx) * fx;
        if (e < t && KFS_MaskRow(&temp, y)[x]) KFS_MaskMoveRegion(mgr, &temp, destination, x, y);
      }
    }
  } else {
    KFS_FreeBuffer(mgr, &temp.pixels);
    return 0;
  }
  KFS_FreeBuffer(mgr, &temp.pixels);
  const KFS_Rect& r = destination->rect;
  return (r.left >= r.right || r.top >= r.bottom) ? KFS_ERR_EMPTY_REGION : 0;
}

// An entry is the sum of the pixels above and to the left of it: rows {1, 2} and {3, 4} give 0 1 3
// and 0 4 10 below the zero row. The stride must be at least width + 1.
void KFS_IntegralImage(const uint8_t* plane, int32_t pitch, int32_t kind, int32_t* table, int32_t* squares,
                       int32_t stride, int32_t width, int32_t height) {
  // Row 0 and column 0 hold 0 (every reader takes column 0 of each row).
  for (int32_t x = 0; x <= width; ++x) {
    table[x] = 0;
    if (squares) squares[x] = 0;
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = plane + static_cast<int64_t>(y) * pitch;
    int32_t* t = table + static_cast<int64_t>(y + 1) * stride;
    const int32_t* above = t - stride;
    int32_t* q = squares ? squares + static_cast<int64_t>(y + 1) * stride : nullptr;
    const int32_t* qa = q ? q - stride : nullptr;
    t[0] = 0;
    if (q) q[0] = 0;
    // Unsigned, so large sums wrap in a defined way; the squares of 66052 pixels of 255 are
    // already enough.
    uint32_t sum = 0, sq = 0;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t v = kind == KFS_SAMPLE_S8 ? static_cast<int8_t>(row[x]) : row[x];
      sum += static_cast<uint32_t>(v);
      t[x + 1] = static_cast<int32_t>(static_cast<uint32_t>(above[x + 1]) + sum);
      if (q) {
        sq += static_cast<uint32_t>(v * v);
        q[x + 1] = static_cast<int32_t>(static_cast<uint32_t>(qa[x + 1]) + sq);
      }
    }
  }
}

int32_t KFS_BoxMean(MemMgr* mgr, const uint8_t* source, int32_t sourcePitch, int32_t sourceKind,
                    uint8_t* destination, int32_t destinationPitch, int32_t /*destinationKind*/,
                    int32_t width, int32_t height, int32_t f) {
  // A window that does not fit leaves the destination unwritten and still returns 0.
  if (f >= width || f >= height || f <= 0) return 0;
  const int32_t stride = width + 1;
  const int64_t entries = static_cast<int64_t>(stride) * (height + 1);
  int32_t* table = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(entries * 4)));
  if (!table) return KFS_ERR_MEMORY;
  KFS_IntegralImage(source, sourcePitch, sourceKind, table, nullptr, stride, width, height);
  const int32_t f2 = f * f;
  int32_t shift = -1;
  // For a power of two the full windows divide by a shift, which rounds down; other windows round
  // to nearest.
  if ((f & (f - 1)) == 0) {
    shift = 0;
    while ((1 << shift) < f2) ++shift;
  }
  const int32_t h = f / 2;
  for (int32_t y = 0; y < height; ++y) {
    // An even window reaches one pixel further up and left: f = 4 covers y - 2 to y + 1.
    const int32_t y0 = y - h, y1 = y0 + f;
    const int32_t cy0 = std::max(y0, 0), cy1 = std::min(y1, height);
    const int32_t* top = table + static_cast<int64_t>(cy0) * stride;
    const int32_t* bot = table + static_cast<int64_t>(cy1) * stride;
    uint8_t* out = destination + static_cast<int64_t>(y) * destinationPitch;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t x0 = x - h, x1 = x0 + f;
      const int32_t cx0 = std::max(x0, 0), cx1 = std::min(x1, width);
      const int32_t s = bot[cx1] - bot[cx0] - top[cx1] + top[cx0];
      int32_t m;
      if (cx0 == x0 && cx1 == x1 && cy0 == y0 && cy1 == y1) {
        m = shift >= 0 ? (s >> shift) : (s + f2 / 2) / f2;
      } else {
        // At the border the mean is taken over the part inside the area: 3 x 3 = 9 pixels in the
        // corner for f = 5.
        const int32_t area = (cx1 - cx0) * (cy1 - cy0);
        m = (s + area / 2) / area;
      }
      out[x] = static_cast<uint8_t>(m);
    }
  }
  MemFree(mgr, table);
  return 0;
}

int32_t KFS_MaskBlur(MemMgr* mgr, const KFS_SkinMask* source, KFS_SkinMask* destination, int32_t f) {
  if (source != destination) {
    const int32_t rc = KFS_MaskCopy(source, destination);
    if (rc) return rc;
  }
  // A reference, so the growth is kept in the mask: {10, 10, 20, 20} with f = 5 becomes {8, 8, 22,
  // 22}. Pixels outside the rectangle are neither read nor changed, so it must cover the mask's
  // content beforehand.
  KFS_Rect& r = destination->rect;
  r.left -= f / 2, r.top -= f / 2, r.right += f / 2, r.bottom += f / 2;
  KFS_RectClip(&r, 0, 0, destination->width, destination->height);
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  uint8_t* p = KFS_MaskRow(destination, r.top) + r.left;
  return KFS_BoxMean(mgr, p, destination->pitch, KFS_SAMPLE_U8, p, destination->pitch, KFS_SAMPLE_U8,
                     r.right - r.left, r.bottom - r.top, f);
}

// The keys array needs one entry per seed. Equal keys may change their order, since a swap can
// carry a seed past its equals.
void KFS_SortByKey(KFS_SkinSeedList* seeds, int32_t* keys) {
  const int32_t n = seeds->count;
  for (int32_t i = 0; i < n; ++i) {
    int32_t best = i;
    for (int32_t j = i + 1; j < n; ++j)
      if (keys[j] < keys[best]) best = j;
    if (best == i) continue;
    std::swap(keys[i], keys[best]);
    std::swap(seeds->colours[i], seeds->colours[best]);
    std::swap(seeds->xy[2 * i], seeds->xy[2 * best]);
    std::swap(seeds->xy[2 * i + 1], seeds->xy[2 * best + 1]);
  }
}

void KFS_MaskClearMarks(KFS_SkinMask* mask) {
  KFS_Rect r = mask->rect;
  if (r.left >= r.right || r.top >= r.bottom) return;
  r.left -= 4, r.top -= 4, r.right += 4, r.bottom += 4;
  KFS_RectClip(&r, 0, 0, mask->width, mask->height);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = KFS_MaskRow(mask, y);
    // A pixel of 1 becomes 0 and 255 becomes 254; the mask's own rectangle is not changed.
    for (int32_t x = r.left; x < r.right; ++x) row[x] &= 0xFE;
  }
}

int32_t KFS_MaskDilate(MemMgr* mgr, const KFS_SkinMask* source, KFS_SkinMask* destination, int32_t a) {
  return Morph(mgr, source, destination, a, true);
}

// Takes the window minimum, so one zero pixel clears every inner pixel whose window reaches it.
int32_t KFS_MaskErode(MemMgr* mgr, const KFS_SkinMask* source, KFS_SkinMask* destination, int32_t a) {
  return Morph(mgr, source, destination, a, false);
}
