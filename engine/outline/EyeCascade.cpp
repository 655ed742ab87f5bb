// Loading, tables, classification and detection of the eye cascade.
#include "engine/outline/EyeCascade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/detect/Integral.h"
#include "engine/kit/Partition.h"
#include "engine/kit/Storage.h"
#include "engine/outline/OutlineImage.h"

namespace {

// Wraps modulo 2^32 by multiplying as unsigned, since signed overflow is undefined in C++. Bin and
// the stage sums depend on this wrap for large values.
int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Two fixed-point steps, each rounding to nearest: the loader folds half of 2^14 into offset, and
// 1 << 20 is half of 2^21. With q = 0 (offset 8192), m * f = 163840 gives t = 10, and a scale of
// 2^21 then gives bin 10. Values beyond the table fall into the first or last bin.
int32_t Bin(int32_t m, int32_t f, int32_t offset, int32_t scale) {
  const int32_t t = Add32(Mul32(m, f), offset) >> 14;
  return std::clamp(Add32(Mul32(t, scale), 1 << 20) >> 21, 0, EYE_CASCADE_BINS - 1);
}

// Copies the bytes because a model field may sit at an unaligned address. The value is taken in
// the host's byte order, so the little-endian model needs a little-endian host.
int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Rounds to nearest only for values that are not negative, because the cast truncates toward zero:
// 27.4 gives 27, but -1.2 gives 0.
int32_t Rnd(double v) {
  return static_cast<int32_t>(v + 0.5);
}

// Raw hit of the scan (24 bytes; its first four fields are a KitRect).
struct EyeHit {
  // RectsSimilar gets these records as plain rectangles during grouping, so the four fields must
  // stay first and in this order.
  int32_t x, y, width, height;
  int32_t unused;
  int32_t score;
};
static_assert(sizeof(EyeHit) == 24);

}  // namespace

// Column scaleCount - 1 has the base scale and each lower column is 1.15 times larger. With three
// columns the scales are about 2.011, 1.749 and 1.521.
double Lineth_EyeCascadeScale(int32_t scaleCount, int32_t column) {
  double s = kEyeBaseScale;
  for (int32_t k = scaleCount - 1; k > column; --k) s *= kEyeScaleStep;
  return s;
}

// Walks the model twice: the first pass checks each size and rectangle and counts features, the
// second copies into a single block sized from that count. The second pass has no bounds checks of
// its own, so a change to the layout must be made in both.
Lineth_EyeCascade* Lineth_EyeCascadeLoad(MemMgr* mgr, const uint8_t* model, size_t size, int32_t scaleCount,
                                         int32_t sizeKind) {
  (void)sizeKind;  // the block is sized from the model itself
  if (!model || size < 16 || scaleCount < 1 || scaleCount > EYE_CASCADE_MAX_SCALES) return nullptr;
  const int32_t stageCount = ReadI32(model + 4), W = ReadI32(model + 8), H = ReadI32(model + 12);
  if (stageCount < 1 || stageCount > 255 || W < 3 || H < 3 || W > 255 || H > 255) return nullptr;
  // First walk: check the layout and count the features.
  size_t at = 16;
  int64_t features = 0;
  for (int32_t k = 0; k < stageCount; ++k) {
    // at never exceeds size, so this unsigned subtraction cannot wrap. The 52 bytes are the
    // stage's 13 int32 values.
    if (size - at < 52) return nullptr;
    int64_t total = 0;
    const int32_t T = ReadI32(model + at);
    for (int32_t i = 0; i < EYE_CASCADE_CATEGORIES; ++i) {
      const int32_t n = ReadI32(model + at + 4 + 4 * i);
      if (n < 0 || n > 100000) return nullptr;
      total += n;
    }
    if (T != total) return nullptr;
    const size_t header = at + 52;
    size_t body = 0;
    for (int32_t i = 0; i < EYE_CASCADE_CATEGORIES; ++i)
      body += static_cast<size_t>(ReadI32(model + at + 4 + 4 * i)) * (i == 4 ? 212 : 208);
    if (size - header < body) return nullptr;
    // Every rectangle inside the window.
    size_t p = header;
    for (int32_t i = 0; i < EYE_CASCADE_CATEGORIES; ++i) {
      const int32_t n = ReadI32(model + at + 4 + 4 * i), rects = i == 4 ? 3 : 2;
      // A feature takes 208 bytes: two 4-byte rectangles, 48 scores of 4 bytes and two int32
      // parameters. The third rectangle of category 5 (index 4 here) makes it 212, matching the
      // body size summed above.
      for (int32_t j = 0; j < n; ++j, p += 16 * 13 + 4 * (rects - 2)) {
        for (int32_t r = 0; r < rects; ++r) {
          const uint8_t* q = model + p + 4 * r;
          if (q[0] + q[2] > W || q[1] + q[3] > H) return nullptr;
        }
      }
    }
    at = header + body;
    features += total;
  }
  if (features > 1000000) return nullptr;
  // Must cover everything carved below. The 64 bytes per stage absorb the padding that carve adds
  // when it rounds sizes up to 8.
  const int64_t bytes = static_cast<int64_t>(sizeof(Lineth_EyeCascade)) + 8 +
                        static_cast<int64_t>(sizeof(EyeStage)) * stageCount +
                        features * (3 * static_cast<int64_t>(sizeof(EyeRect)) + 8 + 4 * EYE_CASCADE_BINS +
                                    static_cast<int64_t>(scaleCount) * EYE_CASCADE_MAX_PARTS *
                                        static_cast<int64_t>(sizeof(EyePart))) +
                        64 * stageCount;
  // Keeps the size within int32, which blockBytes needs.
  if (bytes > 0x3FFFFFFF) return nullptr;
  auto* block = static_cast<uint8_t*>(AlignedCalloc(static_cast<size_t>(bytes), mgr));
  if (!block) return nullptr;
  int64_t used = 0;
  // Hands out consecutive pieces of the block, rounded up to 8 bytes so that the next piece stays
  // aligned for pointers and int64: a request for 12 bytes advances used by 16. It does not check
  // the end of the block; the size computed above has to suffice.
  auto carve = [&](int64_t n) {
    uint8_t* out = block + used;
    used += (n + 7) & ~int64_t{7};
    return out;
  };
  auto* c = reinterpret_cast<Lineth_EyeCascade*>(carve(sizeof(Lineth_EyeCascade)));
  c->stageCount = stageCount;
  c->scaleCount = scaleCount;
  c->width = W;
  c->height = H;
  c->blockBytes = static_cast<int32_t>(bytes);
  // Areas from the last column (the base scale) to the first, by repeated multiplication.
  double x = kEyeBaseScale;
  // Pixel count of the variance box, rounded the same way as in Lineth_EyeCascadeSetScale;
  // Classify needs the two to agree. A 20 x 20 window at the base scale has 18 * 1.520875 = 27.4,
  // so 27 * 27 = 729.
  for (int32_t k = scaleCount - 1; k >= 0; --k, x *= kEyeScaleStep)
    c->area[k] = static_cast<int64_t>(Rnd((W - 2) * x)) * Rnd((H - 2) * x);
  c->stages = reinterpret_cast<EyeStage*>(carve(static_cast<int64_t>(sizeof(EyeStage)) * stageCount));
  at = 16;
  for (int32_t k = 0; k < stageCount; ++k) {
    EyeStage& st = c->stages[k];
    st.count = ReadI32(model + at);
    for (int32_t i = 0; i < EYE_CASCADE_CATEGORIES; ++i) st.catCount[i] = ReadI32(model + at + 4 + 4 * i);
    // Storing one less lets Classify accept on a strictly positive margin. A model threshold of
    // 500 is stored as 499, so a stage score of 500 passes with margin 1 and 499 fails.
    st.threshold = Add32(ReadI32(model + at + 48), -1);
    at += 52;
    st.tables = reinterpret_cast<int32_t*>(carve(4 * EYE_CASCADE_BINS * static_cast<int64_t>(st.count)));
    st.params = reinterpret_cast<int32_t*>(carve(8 * static_cast<int64_t>(st.count)));
    for (int32_t s = 0; s < scaleCount; ++s)
      st.parts[s] = reinterpret_cast<EyePart*>(
          carve(static_cast<int64_t>(sizeof(EyePart)) * EYE_CASCADE_MAX_PARTS * st.count));
    st.rects = reinterpret_cast<EyeRect*>(carve(3 * static_cast<int64_t>(sizeof(EyeRect)) * st.count));
    // j runs through all categories of the stage and indexes rects, tables and params alike.
    // BuildTables and Classify count in the same order, so the category order must not change.
    int32_t j = 0;
    for (int32_t i = 0; i < EYE_CASCADE_CATEGORIES; ++i) {
      const int32_t rects = i == 4 ? 3 : 2;
      for (int32_t n = 0; n < st.catCount[i]; ++n, ++j) {
        std::memcpy(&st.rects[3 * j], model + at, 4 * static_cast<size_t>(rects));
        at += 4 * static_cast<size_t>(rects);
        std::memcpy(&st.tables[EYE_CASCADE_BINS * j], model + at, 4 * EYE_CASCADE_BINS);
        at += 4 * EYE_CASCADE_BINS;
        // The 8192 is the rounding half for the shift by 14 in Bin, merged with -q so that
        // classification needs one addition.
        st.params[2 * j] = Add32(8192, -ReadI32(model + at));
        st.params[2 * j + 1] = ReadI32(model + at + 4);
        at += 8;
      }
    }
  }
  return c;
}

// The struct is the first piece carved from the block, so freeing its address returns the stages,
// tables and parts with it.
void Lineth_EyeCascadeRelease(Lineth_EyeCascade** cascade, MemMgr* mgr) {
  if (cascade && *cascade) AlignedFree(cascade, mgr);
}

// Sizes are rounded once and then reused for the matching parts, instead of scaling each stored
// rectangle by itself. In every category the weighted part areas therefore cancel exactly, and a
// uniform region gives 0 at any scale.
int32_t EyeFeatureParts(const EyeRect* r, int32_t category, int32_t f, int32_t parts[4][5]) {
  auto sc = [f](int32_t v) { return (f * v + 512) >> 10; };
  // Halves the scaled size, rounding up. For v = 10 and f = 1557, sc gives 15 and half gives 8, so
  // two halves span 16 and may exceed the scaled whole by one.
  auto half = [&](int32_t v) { return (sc(v) + 1) >> 1; };
  // 1365 / 4096 approximates one third, rounded to nearest: a scaled size of 15 gives 5.
  auto third = [&](int32_t v) { return (sc(v) * 1365 + 2048) >> 12; };
  // Shifting by 12 instead of 10 equals sc(v) divided by 4 and rounded down. For v = 16 and f =
  // 1557 the scaled size is 24 and the quarter 6.
  auto quarter = [f](int32_t v) { return (f * v + 512) >> 12; };
  auto dsize = [&](int32_t v) { return (sc(2 * v) + 1) >> 1; };
  auto set = [&](int32_t i, int32_t x, int32_t y, int32_t w, int32_t h, int32_t weight) {
    parts[i][0] = x, parts[i][1] = y, parts[i][2] = w, parts[i][3] = h, parts[i][4] = weight;
  };
  const int32_t x = r[0].x, y = r[0].y, w = r[0].w, h = r[0].h, x2 = r[1].x, y2 = r[1].y;
  const int32_t ax = sc(x), ay = sc(y);
  switch (category) {
    // The second half starts at ax + hw, not at its own scaled x, so rounding cannot open a gap or
    // an overlap between the two.
    case 1: {
      const int32_t hw = half(w), ph = sc(r[1].h);
      set(0, ax, ay, hw, ph, 1), set(1, ax + hw, ay, hw, ph, -1);
      return 2;
    }
    case 2: {
      const int32_t hh = half(h), pw = sc(r[1].w);
      set(0, ax, ay, pw, hh, 1), set(1, ax, ay + hh, pw, hh, -1);
      return 2;
    }
    // The whole has weight -1 and its middle third weight 3, which nets to twice the middle minus
    // both sides. The whole is 3 * t wide, not sc(w), so the areas balance.
    case 3: {
      const int32_t t = third(w);
      set(0, ax + t, ay, t, sc(h), 3), set(1, ax, ay, 3 * t, sc(h), -1);
      return 2;
    }
    case 4: {
      const int32_t t = third(h);
      set(0, ax, ay + t, sc(w), t, 3), set(1, ax, ay, sc(w), 3 * t, -1);
      return 2;
    }
    // Four equal quadrants, with one diagonal positive and the other negative.
    case 5: {
      const int32_t hw = half(w), hh = half(h);
      set(0, ax, ay, hw, hh, 1), set(1, ax + hw, ay + hh, hw, hh, 1);
      set(2, ax + hw, ay, hw, hh, -1), set(3, ax, ay + hh, hw, hh, -1);
      return 4;
    }
    // Two blocks of equal size whose relative position picks the branch: stacked, side by side,
    // shifted down by half a height, or diagonal. The diagonal branches place one block from the
    // other's rounded size so that their corners meet exactly.
    case 6: {
      const int32_t dw = dsize(w), dh = dsize(h);
      int32_t fx = ax, fy = ay, sx, sy;
      if (x2 == x)
        sx = ax, sy = sc(y2);
      else if (y2 == y)
        sx = sc(x2), sy = ay;
      else if (y2 - y == h / 2)
        sx = sc(x2), sy = sc(y2);
      else if (x < x2)
        sx = ax + dw, sy = ay + dh;
      else
        fx = sc(x2) + dw, fy = ay, sx = sc(x2), sy = ay + dh;
      set(0, sx, sy, dw, dh, 1), set(1, fx, fy, dw, dh, -1);
      return 2;
    }
    // The second part has width and height swapped, sh wide and sw high, so both areas are equal.
    // When it lies to the left, the first part starts sh to the right of it so that the corners
    // touch.
    case 7: {
      const int32_t sw = sc(w), sh = sc(h);
      int32_t fx, fy, sx, sy;
      if (x < x2)
        fx = ax, fy = ay, sx = ax + sw, sy = ay + sh;
      else
        fx = sc(x2) + sh, fy = ay, sx = sc(x2), sy = ay + sh;
      set(0, sx, sy, sh, sw, 1), set(1, fx, fy, sw, sh, -1);
      return 2;
    }
    // Like category 3, but the strip sits at its own stored x instead of being fixed to the middle
    // third.
    case 8: {
      const int32_t t = third(w);
      set(0, sc(x2), ay, t, sc(h), 3), set(1, ax, ay, 3 * t, sc(h), -1);
      return 2;
    }
    case 9: {
      const int32_t t = third(h);
      set(0, ax, sc(y2), sc(w), t, 3), set(1, ax, ay, sc(w), 3 * t, -1);
      return 2;
    }
    case 10: {
      const int32_t q = quarter(w);
      set(0, sc(x2), ay, q, sc(h), 4), set(1, ax, ay, 4 * q, sc(h), -1);
      return 2;
    }
    default: {  // 11
      const int32_t q = quarter(h);
      set(0, ax, sc(y2), sc(w), q, 4), set(1, ax, ay, sc(w), 4 * q, -1);
      return 2;
    }
  }
}

// Keeps the image pointers without copying, so both images must outlive every Classify call on
// this cascade. Offsets contain the pitch; an image with another pitch needs the tables built
// again.
void Lineth_EyeCascadeBuildTables(Lineth_EyeCascade* c, const int32_t* sum, const uint32_t* sq,
                                  int32_t pitch) {
  c->sum = sum;
  c->sq = sq;
  c->pitch = pitch;
  double x = Lineth_EyeCascadeScale(c->scaleCount, 0);
  // Steps down from the largest scale. The stop value lies just under the base scale, so small
  // floating-point drift does not lose the last column.
  for (int32_t col = 0; col < c->scaleCount && x > kEyeScaleStop; ++col, x *= kEyeScaleDown) {
    const int32_t f = static_cast<int32_t>(1024 * x);
    const int32_t b = Rnd(x);
    // Starts from the variance box, then grows with each part. The + 1 counts the closing column
    // or row of the integral image: at the base scale a 20 x 20 window starts with 2 + 27 + 1 =
    // 30.
    int32_t reachX = b + Rnd((c->width - 2) * x) + 1, reachY = b + Rnd((c->height - 2) * x) + 1;
    for (int32_t k = 0; k < c->stageCount; ++k) {
      EyeStage& st = c->stages[k];
      int32_t j = 0;
      for (int32_t cat = 1; cat <= EYE_CASCADE_CATEGORIES; ++cat) {
        for (int32_t n = 0; n < st.catCount[cat - 1]; ++n, ++j) {
          int32_t parts[4][5] = {};
          const int32_t count = EyeFeatureParts(&st.rects[3 * j], cat, f, parts);
          EyePart* out = st.parts[col] + EYE_CASCADE_MAX_PARTS * j;
          for (int32_t p = 0; p < EYE_CASCADE_MAX_PARTS; ++p) {
            // Slots beyond the feature's part count keep weight 0, which ends the part loop in
            // Classify.
            out[p] = EyePart{};
            if (p >= count) continue;
            out[p].offset = parts[p][1] * pitch + parts[p][0];
            out[p].width = parts[p][2];
            out[p].heightPitch = parts[p][3] * pitch;
            out[p].weight = parts[p][4];
            reachX = std::max(reachX, parts[p][0] + parts[p][2] + 1);
            reachY = std::max(reachY, parts[p][1] + parts[p][3] + 1);
          }
        }
      }
    }
    c->reachX[col] = reachX;
    c->reachY[col] = reachY;
  }
}

// Needs the pitch set by BuildTables, and must be given the scale of the column later passed to
// Classify. The box leaves out a scaled one-pixel border. A scale that is zero, negative or NaN
// leaves the previous box in place.
void Lineth_EyeCascadeSetScale(Lineth_EyeCascade* c, double scale) {
  if (!(scale > 0)) return;
  const int32_t b = Rnd(scale), bw = Rnd((c->width - 2) * scale), bh = Rnd((c->height - 2) * scale);
  c->boxTopLeft = b * c->pitch + b;
  c->boxTopRight = b * c->pitch + b + bw;
  c->boxBottomLeft = (b + bh) * c->pitch + b;
  c->boxBottomRight = (b + bh) * c->pitch + b + bw;
}

int32_t Lineth_EyeCascadeClassify(const Lineth_EyeCascade* c, uint64_t position, int32_t column,
                                  int32_t* score) {
  const int32_t row = static_cast<int32_t>(position >> 32),
                col = static_cast<int32_t>(position & 0xFFFFFFFFu);
  const int64_t e = static_cast<int64_t>(row) * c->pitch + col;
  const int32_t* s = c->sum + e;
  const uint32_t* q = c->sq + e;
  // Unsigned arithmetic lets the corner sums wrap; the result is still exact as long as the box
  // sum itself fits.
  const int32_t sum = static_cast<int32_t>(
      static_cast<uint32_t>(s[c->boxBottomRight]) - static_cast<uint32_t>(s[c->boxTopRight]) -
      static_cast<uint32_t>(s[c->boxBottomLeft]) + static_cast<uint32_t>(s[c->boxTopLeft]));
  const uint32_t squares = q[c->boxBottomRight] - q[c->boxTopRight] - q[c->boxBottomLeft] + q[c->boxTopLeft];
  // Equals the squared pixel count times the variance, so it is 0 for a flat window, and leaving
  // here avoids a division by zero below.
  const int64_t v = c->area[column] * static_cast<int64_t>(squares) - static_cast<int64_t>(sum) * sum;
  if (v <= 0) {
    *score = 0;
    return 0;
  }
  // Inversely proportional to contrast, so m * f does not change when the window's contrast is
  // scaled. With 729 pixels and a standard deviation of 20, the root is 14580 and m is 18411.
  const int32_t m = static_cast<int32_t>(268435456.0 / std::sqrt(static_cast<double>(v)));
  int32_t margin = 0;
  for (int32_t i = 0; i < c->stageCount; ++i) {
    const EyeStage& st = c->stages[i];
    const EyePart* parts = st.parts[column];
    int32_t stageScore = 0;
    for (int32_t j = 0; j < st.count; ++j, parts += EYE_CASCADE_MAX_PARTS) {
      uint32_t f = 0;
      for (int32_t p = 0; p < EYE_CASCADE_MAX_PARTS && parts[p].weight != 0; ++p) {
        const int32_t* a = s + parts[p].offset;
        const uint32_t rs = static_cast<uint32_t>(a[0]) - static_cast<uint32_t>(a[parts[p].width]) -
                            static_cast<uint32_t>(a[parts[p].heightPitch]) +
                            static_cast<uint32_t>(a[parts[p].width + parts[p].heightPitch]);
        f += static_cast<uint32_t>(parts[p].weight) * rs;
      }
      stageScore =
          Add32(stageScore, st.tables[EYE_CASCADE_BINS * j + Bin(m, static_cast<int32_t>(f), st.params[2 * j],
                                                                 st.params[2 * j + 1])]);
    }
    const int64_t over = static_cast<int64_t>(stageScore) - st.threshold;
    if (over <= 0) return -i;
    // Margins are added in units of 1024: an excess of 2500 adds 2, and one under 1024 adds
    // nothing. An accepted window can therefore have score 0.
    margin = Add32(margin, static_cast<int32_t>(over >> 10));
  }
  *score = margin;
  return 1;
}

namespace {

// 64-bit totals, so that adding up many hits cannot overflow before the mean is taken.
struct BoxSum {
  int64_t n, x, y, width, height, score;
};

// True when i lies inside j after j is widened by 20 % of its size on each side. A box at x = 100
// with width 30 admits anything from 94 to 136.
bool Contains(const Lineth_EyeDetection& j, const Lineth_EyeDetection& i) {
  const int32_t dx = Rnd(0.2 * j.width), dy = Rnd(0.2 * j.height);
  return i.x >= j.x - dx && i.y >= j.y - dy && i.x + i.width <= j.x + j.width + dx &&
         i.y + i.height <= j.y + j.height + dy;
}

}  // namespace

// Compares against the full box list and never against earlier verdicts, so the order of the boxes
// does not matter. Two boxes that hold each other and both have fewer than 3 neighbours are both
// dropped.
bool Lineth_EyeBoxKept(const Seq* boxes, int32_t i) {
  const Lineth_EyeDetection& bi = *SeqAt<Lineth_EyeDetection>(boxes, i);
  for (int32_t j = 0; j < boxes->total; ++j) {
    if (j == i) continue;
    const Lineth_EyeDetection& bj = *SeqAt<Lineth_EyeDetection>(boxes, j);
    if (Contains(bj, bi) && (bj.neighbours > std::max(3, bi.neighbours) || bi.neighbours < 3)) return false;
  }
  return true;
}

int32_t Lineth_EyeScanPlan(int32_t w, int32_t h, int32_t W, int32_t H, int32_t scaleCount,
                           EyeScanScale out[EYE_CASCADE_MAX_SCALES]) {
  int32_t k = 0;
  double u = Lineth_EyeCascadeScale(scaleCount, 0);
  for (; k < scaleCount && k < EYE_CASCADE_MAX_SCALES && u > kEyeScaleStop; ++k, u *= kEyeScaleDown) {
    EyeScanScale& p = out[k];
    p.scale = u;
    p.windowWidth = Rnd(W * u);
    p.windowHeight = Rnd(H * u);
    // At least two pixels, in 1/1024 pixel units: 2048 at the base scale, 2059 at scale 2.011.
    p.step = static_cast<int32_t>(std::max(u, 2.0) * 1024);
    // For h = 100 and a window 30 high with step 2048, (70 * 1024 - 1024) / 2048 gives 34 rows. A
    // window larger than the image gives zero or less, and the scan skips that scale.
    p.rows = static_cast<int32_t>(((static_cast<int64_t>(h) - p.windowHeight) * 1024 - p.step / 2) / p.step);
    p.cols = static_cast<int32_t>(((static_cast<int64_t>(w) - p.windowWidth) * 1024 - p.step / 2) / p.step);
  }
  return k;
}

// Builds the integral images, scans each scale, groups the hits and filters the boxes. An image
// without hits gives an empty sequence, not null. The cascade is rewritten on the way, so one
// cascade must not serve two detections at once.
Seq* Lineth_EyeCascadeDetect(const void* image, Lineth_EyeCascade* c, MemStorage* storage, MemMgr* mgr,
                             int32_t minNeighbours) {
  MatrixHeader img{};
  if (!c || !storage || !MatrixViewOf(image, &img) || MatrixTypeCode(img) != CODE_8U) return nullptr;
  const int32_t w = img.cols, h = img.rows;
  const int64_t cells = static_cast<int64_t>(w + 1) * (h + 1);
  if (cells > (1 << 26)) return nullptr;
  auto* sum = static_cast<int32_t*>(AlignedCalloc(static_cast<size_t>(cells) * 4, mgr));
  auto* sq = static_cast<uint32_t*>(AlignedCalloc(static_cast<size_t>(cells) * 4, mgr));
  // Hits, boxes and labels live in this child storage and go away with it; the result is created
  // in the caller's storage so that it survives finish.
  MemStorage* child = sum && sq ? StorageCreateChild(storage, mgr) : nullptr;
  Seq* hits = child ? SeqCreate(0, sizeof(Seq), sizeof(EyeHit), child, mgr) : nullptr;
  Seq* boxes = hits ? SeqCreate(0, sizeof(Seq), sizeof(Lineth_EyeDetection), child, mgr) : nullptr;
  Seq* result = boxes ? SeqCreate(0, sizeof(Seq), sizeof(Lineth_EyeDetection), storage, mgr) : nullptr;
  BoxSum* sums = nullptr;
  auto finish = [&](Seq* out) {
    AlignedFree(&sums, mgr);
    StorageRelease(&child, mgr);
    AlignedFree(&sq, mgr);
    AlignedFree(&sum, mgr);
    return out;
  };
  // Each allocation above depends on the ones before it, so this single test covers them all.
  if (!result) return finish(nullptr);
  MatrixHeader sumH{}, sqH{};
  MatrixInitHeader(&sumH, h + 1, w + 1, CODE_32S, sum, 4 * (w + 1));
  MatrixInitHeader(&sqH, h + 1, w + 1, CODE_32S, sq, 4 * (w + 1));
  IntegralImage(&img, &sumH, &sqH);
  // The pitch here counts elements, while the headers above take bytes.
  Lineth_EyeCascadeBuildTables(c, sum, sq, w + 1);

  bool full = false;
  EyeScanScale plan[EYE_CASCADE_MAX_SCALES];
  const int32_t columns = Lineth_EyeScanPlan(w, h, c->width, c->height, c->scaleCount, plan);
  for (int32_t k = 0; k < columns && !full; ++k) {
    const double u = plan[k].scale;
    const int32_t ww = plan[k].windowWidth, wh = plan[k].windowHeight, C = plan[k].step;
    const int32_t D = plan[k].rows, E = plan[k].cols;
    if (D <= 0 || E <= 0) continue;
    Lineth_EyeCascadeSetScale(c, u);
    for (int32_t r = 0; r < D && !full; ++r) {
      const int32_t y = (512 + r * C) >> 10;
      int32_t n = 0, X = 0;
      while (n < E) {
        const int32_t x = (X + 512) >> 10;
        int32_t step = 2;
        // The integral images have w + 1 columns and h + 1 rows, and the reach is exclusive, so
        // this test keeps all reads of the window inside them.
        if (x + c->reachX[k] <= w + 1 && y + c->reachY[k] <= h + 1) {
          int32_t score = 0;
          const int32_t res = Lineth_EyeCascadeClassify(
              c, (static_cast<uint64_t>(y) << 32) | static_cast<uint32_t>(x), k, &score);
          if (res > 0) {
            const EyeHit hit{x, y, ww, wh, 0, score};
            if (!SeqPush(hits, &hit, mgr)) {
              // When a hit cannot be stored the scan ends, but the hits found so far still go on
              // to grouping.
              full = true;
              break;
            }
          }
          // A window that got past the first stage is near something eye-like, so the next
          // position is tried. Flat windows, stage 0 rejects and accepted windows skip one.
          if (res < 0) step = 1;
        }
        n += step;
        // X stays equal to n * C, so x is rounded from the exact position and rounding errors do
        // not build up along the row.
        X += step * C;
      }
    }
  }

  // Grouping: only the largest classes with enough members give a box.
  if (hits->total > 0 && minNeighbours > 0) {
    Seq* labels = nullptr;
    const int32_t classes = SeqPartition(mgr, hits, child, &labels, RectsSimilar, nullptr, 0);
    if (classes <= 0 || !labels) return finish(nullptr);
    sums = static_cast<BoxSum*>(AlignedCalloc(sizeof(BoxSum) * static_cast<size_t>(classes), mgr));
    if (!sums) return finish(nullptr);
    for (int32_t i = 0; i < hits->total; ++i) {
      const EyeHit* hit = SeqAt<EyeHit>(hits, i);
      const int32_t l = *SeqAt<int32_t>(labels, i);
      if (l < 0 || l >= classes) continue;
      BoxSum& s = sums[l];
      ++s.n, s.x += hit->x, s.y += hit->y, s.width += hit->width, s.height += hit->height,
          s.score += hit->score;
    }
    int64_t M = 0;
    for (int32_t l = 0; l < classes; ++l) M = std::max(M, sums[l].n);
    for (int32_t l = 0; l < classes; ++l) {
      const BoxSum& s = sums[l];
      // Only clusters tied for the largest count survive: with counts 7, 7 and 4 and a minimum of
      // 3, the first two give boxes and the third does not.
      if (s.n != M || s.n < minNeighbours) continue;
      Lineth_EyeDetection d{};
      // Mean rounded to nearest with integers: x values 10 and 11 give (2 + 42) / 4 = 11.
      d.x = static_cast<int32_t>((s.n + 2 * s.x) / (2 * s.n));
      d.y = static_cast<int32_t>((s.n + 2 * s.y) / (2 * s.n));
      d.width = static_cast<int32_t>((s.n + 2 * s.width) / (2 * s.n));
      d.height = static_cast<int32_t>((s.n + 2 * s.height) / (2 * s.n));
      d.neighbours = static_cast<int32_t>(s.n);
      d.meanScore = static_cast<int32_t>(s.score / s.n);
      if (!SeqPush(boxes, &d, mgr)) return finish(nullptr);
    }
  } else if (minNeighbours <= 0) {
    // Without grouping, each hit becomes a box with one neighbour, so the filter below drops it
    // whenever any other box holds it.
    for (int32_t i = 0; i < hits->total; ++i) {
      const EyeHit* hit = SeqAt<EyeHit>(hits, i);
      const Lineth_EyeDetection d{hit->x, hit->y, hit->width, hit->height, {0, 0}, 1, hit->score};
      if (!SeqPush(boxes, &d, mgr)) return finish(nullptr);
    }
  }
  // Containment filter.
  for (int32_t i = 0; i < boxes->total; ++i) {
    if (!Lineth_EyeBoxKept(boxes, i)) continue;
    if (!SeqPush(result, SeqAt<Lineth_EyeDetection>(boxes, i), mgr)) break;
  }
  return finish(result);
}
