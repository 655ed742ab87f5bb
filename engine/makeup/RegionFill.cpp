// Flood fills, replace-by-predicate, hull outline and hole filling on 8-bit planes.
#include <cstring>

#include "engine/makeup/MakeupImage.h"
#include "engine/makeup/MaskFilter.h"

namespace {

constexpr int32_t kMaxSpanCoordinate = 32767;  // spans hold 16-bit columns and rows

// A null match means plain equality with reference; otherwise a non-zero result counts as a match.
bool Matches(KFM_MatchFn match, int32_t v, int32_t reference) {
  return match ? match(v, reference) != 0 : v == reference;
}

// Without fn the new byte is value itself. In both cases the cast keeps just the low 8 bits, so
// 300 is stored as 44.
uint8_t NewValue(KFM_ValueFn fn, int32_t old, int32_t value) {
  return static_cast<uint8_t>(fn ? fn(old, value) : value);
}

// A span of the fill's work stack.
struct Span {
  // The run [first, end) of row is already painted. row + dir is the row it was found from, with 0
  // for the seed, which has no such row. [coveredStart, coveredEnd) is the part of the run that
  // lies under the interval being scanned when it was found, so that part needs no second look in
  // the row it came from.
  int16_t row, first, end, dir, coveredStart, coveredEnd;
};

// The span fill: its planes, rules and stack.
struct SpanFill {
  const KFM_Buffer* src;
  KFM_Buffer* dst;
  KFM_MatchFn match;
  int32_t reference;
  KFM_ValueFn valueFn;
  int32_t value;
  Span* stack;
  int32_t size, capacity;
  // Set when spans or columns had to be dropped for lack of stack room. Pixels painted up to then
  // stay painted.
  bool incomplete;

  // A pixel is fillable when it matches and the destination does not yet hold its new byte.
  bool Fillable(int32_t x, int32_t row, uint8_t* nv) const {
    const int32_t s = src->data[int64_t{row} * src->pitch + x];
    if (!Matches(match, s, reference)) return false;
    *nv = NewValue(valueFn, s, value);
    // This comparison is also the visited mark, as the fill keeps no other. A pixel that held its
    // new byte before the call therefore stops the fill like a wall.
    return dst->data[int64_t{row} * dst->pitch + x] != *nv;
  }
  void Paint(int32_t x, int32_t row, uint8_t nv) { dst->data[int64_t{row} * dst->pitch + x] = nv; }

  // Fills the runs of one row that touch [a, b) and pushes them as spans.
  int32_t Run(int32_t row, int32_t dir, int32_t a, int32_t b) {
    int32_t painted = 0;
    uint8_t nv;
    bool open = false;
    Span s{static_cast<int16_t>(row), 0, 0, static_cast<int16_t>(dir), 0, 0};
    int32_t i = a;
    // The run may reach left of a, so it is followed down to column 0 at most. Column a itself is
    // tested but not painted here: the rightward pass has to find it still fillable, or it would
    // skip it and lose the run that was just opened.
    if (Fillable(a, row, &nv)) {
      while (i >= 0 && Fillable(i, row, &nv)) {
        if (i < a) {
          Paint(i, row, nv);
          ++painted;
        }
        --i;
      }
      open = true;
      s.first = static_cast<int16_t>(i + 1);
      s.coveredStart = static_cast<int16_t>(a);
    }
    i = a;
    while (i < b) {
      while (i < b && !Fillable(i, row, &nv)) ++i;
      if (i >= b) break;
      if (!open) {
        s.first = s.coveredStart = static_cast<int16_t>(i);
        open = true;
      }
      // The run is followed past b up to the image edge. With a = 5, b = 9 and columns 3 to 11
      // fillable, the span becomes first 3, end 12, covered 5 to 9, and the row it came from is
      // later rescanned just over [3, 5) and [9, 12).
      while (i < src->width && Fillable(i, row, &nv)) {
        Paint(i, row, nv);
        ++painted;
        ++i;
      }
      s.end = static_cast<int16_t>(i);
      s.coveredEnd = static_cast<int16_t>(i < b ? i : b);
      stack[size++] = s;
      open = false;
      // Spans lets a scan start only with a free entry, so the push above fits; stopping here
      // keeps the next push of this loop in bounds too. Columns left before b are unscanned, hence
      // the flag.
      if (size >= capacity - 1) {
        if (i < b) incomplete = true;
        break;
      }
    }
    return painted;
  }

  // Scans the row next to span e, skipping the part e was found from when skip is set.
  int32_t Spans(const Span& e, int32_t row, int32_t dir, bool skip) {
    if (size >= capacity) {
      incomplete = true;
      return 0;
    }
    // Without skip, the whole width of e is tested against the new row.
    if (!skip) return Run(row, dir, e.first, e.end);
    int32_t painted = 0;
    // Just the overhangs on either side of the covered part can touch something new in the row e
    // came from. The left scan may use up the stack, so room is checked again before the right
    // one.
    if (e.first < e.coveredStart) painted += Run(row, dir, e.first, e.coveredStart);
    if (e.end > e.coveredEnd) {
      if (size < capacity)
        painted += Run(row, dir, e.coveredEnd, e.end);
      else
        incomplete = true;
    }
    return painted;
  }
};

}  // namespace

int32_t KFM_FloodFill(MemMgr* mgr, const KFM_Buffer* src, KFM_Buffer* dst, int32_t sx, int32_t sy,
                      KFM_MatchFn match, int32_t reference, KFM_ValueFn valueFn, int32_t value,
                      int32_t* status) {
  // Set first, so a seed outside the image or one that does not match returns 0 with KFM_OK.
  if (status) *status = KFM_OK;
  if (sx < 0 || sy < 0 || sx >= src->width || sy >= src->height) return 0;
  if (src->width > kMaxSpanCoordinate || src->height > kMaxSpanCoordinate) {
    if (status) *status = KFM_ERR_ARGUMENT;
    return 0;
  }
  const int32_t seed = src->data[int64_t{sy} * src->pitch + sx];
  if (!Matches(match, seed, reference)) return 0;
  // The seed is painted before the loop and is not part of the returned count.
  dst->data[int64_t{sy} * dst->pitch + sx] = NewValue(valueFn, seed, value);
  SpanFill f{src, dst, match, reference, valueFn, value, nullptr, 0, 2 * src->height, false};
  f.stack = static_cast<Span*>(KFM_Alloc(mgr, int64_t{f.capacity} * int64_t{sizeof(Span)}));
  if (!f.stack) {
    if (status) *status = KFM_ERR_MEMORY;
    return 0;
  }
  // With dir 0 neither test below asks for a skip, so both neighbouring rows are scanned over the
  // seed's column.
  f.stack[f.size++] = {static_cast<int16_t>(sy), static_cast<int16_t>(sx),    static_cast<int16_t>(sx + 1), 0,
                       static_cast<int16_t>(sx), static_cast<int16_t>(sx + 1)};
  int32_t count = 0;
  while (f.size > 0) {
    const Span e = f.stack[--f.size];
    // Rows outside the image are excluded here, since Run does not check its row. A span found
    // from the row above has dir -1, so going back up skips its covered part.
    if (e.row > 0) count += f.Spans(e, e.row - 1, +1, e.dir == -1);
    if (e.row < src->height - 1) count += f.Spans(e, e.row + 1, -1, e.dir == +1);
  }
  MemFree(mgr, f.stack);
  if (status && f.incomplete) *status = KFM_ERR_MEMORY;
  return count;
}

int32_t KFM_FloodFill4(MemMgr* mgr, const KFM_Buffer* src, KFM_Buffer* dst, const KFM_Buffer* constraint,
                       int32_t sx, int32_t sy, KFM_MatchFn match, int32_t reference, KFM_ValueFn valueFn,
                       int32_t value, int32_t* status) {
  if (status) *status = KFM_OK;
  const int32_t w = src->width, h = src->height;
  if (sx < 0 || sy < 0 || sx >= w || sy >= h) return 0;
  if (w > kMaxSpanCoordinate || h > kMaxSpanCoordinate) {
    if (status) *status = KFM_ERR_ARGUMENT;
    return 0;
  }
  struct P {
    int16_t x, y;
  };
  // Four entries per pixel of 4 bytes each: a 100 x 100 plane takes 40,000 entries, or 160,000
  // bytes.
  const int64_t capacity = 4 * int64_t{w} * h;
  auto* stack = static_cast<P*>(KFM_Alloc(mgr, capacity * int64_t{sizeof(P)}));
  if (!stack) {
    if (status) *status = KFM_ERR_MEMORY;
    return 0;
  }
  int64_t size = 0;
  stack[size++] = {static_cast<int16_t>(sx), static_cast<int16_t>(sy)};
  int32_t count = 0;
  bool incomplete = false;
  while (size > 0) {
    const P p = stack[--size];
    const int32_t v = src->data[int64_t{p.y} * src->pitch + p.x];
    if (!Matches(match, v, reference)) continue;
    // A zero constraint byte is a wall, for the seed as well.
    if (constraint && constraint->data[int64_t{p.y} * constraint->pitch + p.x] == 0) continue;
    const uint8_t nv = NewValue(valueFn, v, value);
    uint8_t& d = dst->data[int64_t{p.y} * dst->pitch + p.x];
    // Pixels are tested when popped, not when pushed, so one pixel can be stacked by several
    // neighbours. The first pop paints it and later ones end here.
    if (d == nv) continue;
    d = nv;
    ++count;
    // Up to four pushes follow without a check of their own, so room for all of them is required
    // first. The pixel itself is already painted and counted.
    if (size >= capacity - 4) {
      incomplete = true;
      continue;
    }
    if (p.x > 0) stack[size++] = {static_cast<int16_t>(p.x - 1), p.y};
    if (p.x < w - 1) stack[size++] = {static_cast<int16_t>(p.x + 1), p.y};
    if (p.y > 0) stack[size++] = {p.x, static_cast<int16_t>(p.y - 1)};
    if (p.y < h - 1) stack[size++] = {p.x, static_cast<int16_t>(p.y + 1)};
  }
  MemFree(mgr, stack);
  if (status && incomplete) *status = KFM_ERR_MEMORY;
  return count;
}

// Works in place and ignores connectivity. The count takes in matching pixels whose new byte
// equals the old one.
int32_t KFM_ReplaceMatching(KFM_Buffer* buf, KFM_MatchFn match, int32_t reference, KFM_ValueFn valueFn,
                            int32_t value) {
  int32_t count = 0;
  for (int32_t y = 0; y < buf->height; ++y) {
    uint8_t* row = buf->data + int64_t{y} * buf->pitch;
    for (int32_t x = 0; x < buf->width; ++x)
      if (Matches(match, row[x], reference)) {
        row[x] = NewValue(valueFn, row[x], value);
        ++count;
      }
  }
  return count;
}

namespace {

struct Range {
  int32_t first, last;
  // Expects first <= last, so at most one end moves; a value inside the range changes nothing.
  void Widen(int32_t v) {
    if (v < first)
      first = v;
    else if (v > last)
      last = v;
  }
};

}  // namespace

void KFM_DrawHullOutline(KFM_Buffer* buf, KFM_MatchFn match, int32_t reference, KFM_ValueFn valueFn,
                         int32_t value) {
  const int32_t w = buf->width, h = buf->height;
  auto px = [&](int32_t x, int32_t y) -> uint8_t& { return buf->data[int64_t{y} * buf->pitch + x]; };
  auto put = [&](int32_t x, int32_t y) { px(x, y) = NewValue(valueFn, px(x, y), value); };
  int32_t leftmost = w, rightmost = 0, top = h, bottom = 0;
  Range lr{0, 0}, rr{0, 0}, tr{0, 0}, br{0, 0};
  bool any = false;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (!Matches(match, px(x, y), reference)) continue;
      any = true;
      if (x < leftmost) {
        leftmost = x;
        lr = {y, y};
      } else if (x == leftmost) {
        lr.Widen(y);
      }
      if (x > rightmost) {
        rightmost = x;
        rr = {y, y};
      } else if (x == rightmost) {
        rr.Widen(y);
      }
      if (y < top) {
        top = y;
        tr = {x, x};
      } else if (y == top) {
        tr.Widen(x);
      }
      if (y > bottom) {
        bottom = y;
        br = {x, x};
      } else if (y == bottom) {
        br.Widen(x);
      }
    }
  if (!any) return;
  for (int32_t x = tr.first; x <= tr.last; ++x) put(x, top);
  for (int32_t x = br.first; x <= br.last; ++x) put(x, bottom);
  for (int32_t y = lr.first; y <= lr.last; ++y) put(leftmost, y);
  for (int32_t y = rr.first; y <= rr.last; ++y) put(rightmost, y);

  // Returns the first matching column at or right of leftmost, or -1 for a row without one. It
  // reads the plane as drawn so far, so replaced pixels are judged by their new byte.
  auto scanRight = [&](int32_t y) {
    for (int32_t x = leftmost; x < w; ++x)
      if (Matches(match, px(x, y), reference)) return x;
    return -1;
  };
  auto scanLeft = [&](int32_t y) {
    for (int32_t x = rightmost; x >= 0; --x)
      if (Matches(match, px(x, y), reference)) return x;
    return -1;
  };
  // Walks the rows from an extreme row towards an extreme column and draws a line to each edge
  // pixel that lies as far out as the last one or further. Rows that fall back inwards are
  // bridged: on the left side, edges at 10, 12, 8 give one line from 10 to 8. The result steps
  // outwards but need not be convex.
  auto chain = [&](KVX_Point cur, int32_t from, int32_t to, int32_t step, bool left) {
    for (int32_t y = from; step > 0 ? y <= to : y >= to; y += step) {
      const int32_t x = left ? scanRight(y) : scanLeft(y);
      if (x < 0) continue;
      if (left ? x <= cur.x : x >= cur.x) {
        KFM_DrawLineFn(buf->data, buf->pitch, cur.x, cur.y, x, y, valueFn, value);
        cur = {x, y};
      }
    }
  };
  chain({tr.first, top}, top + 1, lr.first, +1, true);
  chain({br.first, bottom}, bottom - 1, lr.last, -1, true);
  chain({tr.last, top}, top + 1, rr.first, +1, false);
  chain({br.last, bottom}, bottom - 1, rr.last, -1, false);
}

int32_t KFM_FillHoles(MemMgr* mgr, uint8_t* p, int32_t pitch, int32_t w, int32_t h, KFM_MatchFn match,
                      int32_t reference, int32_t value) {
  KFM_Buffer temp{};
  const int32_t r = KFM_MaskBufferCreate(mgr, &temp, w, h);
  if (r != KFM_OK) return r;
  KFM_BufferFill(&temp, 0);
  const KFM_Buffer plane{p, pitch, w, h};
  bool incomplete = false;
  // Floods from a border pixel that is zero. The fill reads p and marks temp with 255, so p stays
  // unchanged while the outside is being found. Seeding a pixel already marked repaints the same
  // byte and finds no new neighbours there.
  auto seed = [&](int32_t x, int32_t y) {
    if (p[int64_t{y} * pitch + x] != 0) return;
    int32_t status = KFM_OK;
    KFM_FloodFill(mgr, &plane, &temp, x, y, match, reference, nullptr, 255, &status);
    if (status != KFM_OK) incomplete = true;
  };
  for (int32_t x = 0; x < w; ++x) {
    seed(x, 0);
    seed(x, h - 1);
  }
  for (int32_t y = 0; y < h; ++y) {
    seed(0, y);
    seed(w - 1, y);
  }
  // A border fill that did not finish would let the outside count as a hole.
  if (!incomplete)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t& v = p[int64_t{y} * pitch + x];
        // A matching pixel the border fills did not reach is a hole. The fill spreads through
        // shared sides only, so an area touching the outside just at a corner is filled too.
        if (match(v, reference) != 0 && temp.data[int64_t{y} * temp.pitch + x] == 0)
          v = static_cast<uint8_t>(value);
      }
  KFM_BufferFree(mgr, &temp.data);
  return incomplete ? KFM_ERR_MEMORY : KFM_OK;
}
