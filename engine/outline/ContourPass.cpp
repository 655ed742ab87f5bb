// Chin and face edges of the contour crop: band extraction, central differences, radial gradients,
// the chin row, the face-edge profile and, for colour crops, the curve test between candidates.
#include "engine/outline/ContourPass.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/kit/Resample.h"
#include "engine/kit/Smooth.h"

// Saturation by lookup: index i stands for the value i - 256, so index 100 gives 0, 300 gives 44
// and 700 gives 255.
const std::array<uint8_t, 768> kLinethClipTable = [] {
  std::array<uint8_t, 768> t{};
  for (int32_t i = 0; i < 768; ++i) t[i] = static_cast<uint8_t>(std::clamp(i - 256, 0, 255));
  return t;
}();

namespace {

// The inner clamp keeps the index within 0..767, so any int32_t is accepted.
uint8_t Clip(int32_t v) {
  return kLinethClipTable[static_cast<size_t>(std::clamp(v, -256, 511) + 256)];
}

// Keeps the low 32 bits and reads them as signed: 2^31 becomes -2^31. Callers form products in 64
// bits first, because signed 32-bit overflow would be undefined.
int32_t Wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Three-channel 8-bit image for a rectangle whose right and bottom edges are inclusive: {0, 0, 9,
// 4} gives 10 x 5. The size goes in as one word, width in the low half and height in the high
// half. An empty rectangle gives null. Callers never free a band by itself; it goes with st.
ImageHeader* NewBand(const int32_t rect[4], FlatStorage* st) {
  const int32_t w = rect[2] - rect[0] + 1, h = rect[3] - rect[1] + 1;
  if (w <= 0 || h <= 0) return nullptr;
  ImageHeader* b =
      ImageCreate(static_cast<uint64_t>(w) | (static_cast<uint64_t>(h) << 32), DEPTH_8U, 3, st, true);
  if (b && (b->data < st->base || b->data >= st->base + st->capacity)) return nullptr;  // must come from st
  return b;
}

// Walks the inclusive rectangle and lets pixel write three bytes per position. x is the column in
// the crop, not in the band, which the packed formats need to find their shared chroma. Nothing is
// bounds-checked here, so rect must already lie inside the crop.
template <typename Fn>
ImageHeader* Extract(const ContourCrop& c, const int32_t rect[4], FlatStorage* st, Fn pixel) {
  ImageHeader* b = NewBand(rect, st);
  if (!b) return nullptr;
  for (int32_t y = rect[1]; y <= rect[3]; ++y) {
    const uint8_t* row = c.pixels + static_cast<int64_t>(y) * c.pitch;
    uint8_t* out = b->data + static_cast<int64_t>(y - rect[1]) * b->step;
    for (int32_t x = rect[0]; x <= rect[2]; ++x, out += 3) pixel(row, x, out);
  }
  return b;
}

// The result may point into buf, so buf has to outlive its use; the callers keep it on their own
// stack.
const int32_t* RectOrWhole(const ContourCrop& c, const int32_t* rect, int32_t* buf) {
  if (rect) return rect;
  buf[0] = 0, buf[1] = 0, buf[2] = c.width - 1, buf[3] = c.height - 1;
  return buf;
}

}  // namespace

// Two neighbouring pixels share four bytes. For x = 5 luma is byte 10 and the chroma pair is bytes
// 9 and 11, the same pair x = 4 uses. A null rect means the whole crop.
ImageHeader* Lineth_YuvFromYuyv(const ContourCrop& c, const int32_t rect[4], FlatStorage* st) {
  if (c.bits != 16) return nullptr;
  int32_t buf[4];
  return Extract(c, RectOrWhole(c, rect, buf), st, [](const uint8_t* row, int32_t x, uint8_t* o) {
    o[0] = row[2 * x], o[1] = row[4 * (x >> 1) + 1], o[2] = row[4 * (x >> 1) + 3];
  });
}

// Same sharing with luma on the odd bytes: x = 5 reads luma at 11 and chroma at 8 and 10.
ImageHeader* Lineth_YuvFromUyvy(const ContourCrop& c, const int32_t rect[4], FlatStorage* st) {
  if (c.bits != 16) return nullptr;
  int32_t buf[4];
  return Extract(c, RectOrWhole(c, rect, buf), st, [](const uint8_t* row, int32_t x, uint8_t* o) {
    o[0] = row[2 * x + 1], o[1] = row[4 * (x >> 1)], o[2] = row[4 * (x >> 1) + 2];
  });
}

ImageHeader* Lineth_YuvFromRgb(const ContourCrop& c, const int32_t rect[4], FlatStorage* st) {
  int32_t buf[4];
  if (c.bits == 24)
    return Extract(c, RectOrWhole(c, rect, buf), st, [](const uint8_t* row, int32_t x, uint8_t* o) {
      const int32_t b0 = row[3 * x], b1 = row[3 * x + 1], b2 = row[3 * x + 2];
      // The weights sum to 1024 and 512 rounds the shift. Equal bytes v therefore give luma v and
      // both differences exactly 128.
      const int32_t yc = (b1 * 601 + b2 * 306 + b0 * 117 + 512) >> 10;
      o[0] = Clip(yc);
      o[1] = Clip(128 + (((b2 - yc) * 730 + 512) >> 10));
      o[2] = Clip(128 + (((b0 - yc) * 578 + 512) >> 10));
    });
  if (c.bits == 16)
    return Extract(c, RectOrWhole(c, rect, buf), st, [](const uint8_t* row, int32_t x, uint8_t* o) {
      // 5-6-5 pixel, low byte first. The factors below already include widening the fields to
      // eight bits, so full fields 31, 63, 31 give a luma of 250.
      const int32_t p = row[2 * x] | (row[2 * x + 1] << 8);
      const int32_t t = p >> 11, g = (p >> 5) & 63, l = p & 31;
      const int32_t yc = (t * 2448 + g * 2404 + l * 936 + 512) >> 10;
      o[0] = Clip(yc);
      o[1] = Clip(128 + ((t * 5840 - yc * 730 + 512) >> 10));
      o[2] = Clip(128 + ((l * 4624 - yc * 578 + 512) >> 10));
    });
  return nullptr;
}

// Equal channels make the chroma difference computed by Split zero, so the later response rests on
// luma alone.
ImageHeader* Lineth_YuvFromGray(const ContourCrop& c, const int32_t rect[4], FlatStorage* st) {
  if (c.bits != 8) return nullptr;
  int32_t buf[4];
  return Extract(c, RectOrWhole(c, rect, buf), st,
                 [](const uint8_t* row, int32_t x, uint8_t* o) { o[0] = o[1] = o[2] = row[x]; });
}

// Output is tightly packed at (w - 2s) x (h - 2s), and output (x, y) belongs to input (x + s, y +
// s). The difference over 2s pixels is halved whatever s is: samples 10 and 30 give 10. Callers
// must ensure w and h exceed 2s, or nothing is written.
void Lineth_CentralDiff(const int16_t* P, int16_t* dx, int16_t* dy, int32_t w, int32_t h, int32_t s) {
  const int32_t ow = w - 2 * s, oh = h - 2 * s;
  for (int32_t y = 0; y < oh; ++y)
    for (int32_t x = 0; x < ow; ++x) {
      dx[y * ow + x] = static_cast<int16_t>((P[(y + s) * w + x + 2 * s] - P[(y + s) * w + x]) / 2);
      dy[y * ow + x] = static_cast<int16_t>((P[(y + 2 * s) * w + x + s] - P[y * w + x + s]) / 2);
    }
}

// Keeps gradients that point along the ray to (cx, cy), in either direction, and returns the
// strongest response. The test is t^2 > g2 * l * cosine / 1024, a squared cosine that avoids a
// root per pixel. With ray (3, 4) and gradient (6, 8), t is 50 and the response 50 / 5 = 10, the
// gradient's length. Pixels that fail are not written, so out must arrive zeroed.
int32_t Lineth_RadialGradient(int32_t w, int32_t h, int32_t cx, int32_t cy, int32_t cosine, const int16_t* dx,
                              const int16_t* dy, int16_t* out) {
  int32_t best = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t i = y * w + x;
      const int32_t vx = cx - x, vy = cy - y;
      const int32_t l = vx * vx + vy * vy;
      // The centre itself has no ray direction and would divide by zero below.
      if (l <= 0) continue;
      // 32-bit two's-complement products, as the trained thresholds assume.
      const int32_t t = Wrap32(int64_t{vx} * dx[i] + int64_t{vy} * dy[i]);
      const int32_t g2 = Wrap32(int64_t{dx[i]} * dx[i] + int64_t{dy[i]} * dy[i]);
      const int32_t lhs = Wrap32(int64_t{t} * t);
      const int32_t rhs = Wrap32(int64_t{Wrap32(int64_t{Wrap32(int64_t{g2} * l)} * cosine)}) >> 10;
      if (lhs > rhs) {
        const int32_t s = std::max(1, static_cast<int32_t>(std::sqrt(static_cast<double>(l))));
        out[i] = static_cast<int16_t>(std::abs(t) / s);
        best = std::max(best, static_cast<int32_t>(out[i]));
      }
    }
  return best;
}

namespace {

// Chroma response takes the luma response scaled to its own range where the luma is stronger.
void Combine(int16_t* rc, int32_t mc, const int16_t* ry, int32_t my, int32_t n) {
  // Guards the division when luma has no response. With my = 80 and mc = 20, a luma response of 40
  // counts as 10 and replaces a weaker chroma value.
  const int32_t div = my < 2 ? 1 : my;
  for (int32_t i = 0; i < n; ++i) {
    if (mc > 0) {
      if (ry[i] == 0 && rc[i] == 0) continue;
      rc[i] = static_cast<int16_t>(std::max<int32_t>(rc[i], ry[i] * mc / div));
    } else {
      // No chroma response at all, as with gray crops: the luma response is taken unscaled.
      rc[i] = ry[i];
    }
  }
}

// Luma and chroma-difference planes of a three-channel band.
void Split(const ImageHeader* band, int16_t* luma, int16_t* chroma) {
  for (int32_t y = 0; y < band->height; ++y) {
    const uint8_t* p = band->data + static_cast<int64_t>(y) * band->step;
    for (int32_t x = 0; x < band->width; ++x, p += 3) {
      luma[y * band->width + x] = p[0];
      // The difference spans -255..255, hence 16 bits. The planes are packed without the band's
      // row padding, as Lineth_CentralDiff indexes them by width.
      chroma[y * band->width + x] = static_cast<int16_t>(p[1] - p[2]);
    }
  }
}

// The packed test has to come first: those crops have 16 bits per pixel too and would otherwise be
// read as 5-6-5.
ImageHeader* ExtractBand(const ContourCrop& c, const int32_t rect[4], FlatStorage* st) {
  if (LocatorFormatIsPacked(c.format))
    return LocatorFormatLumaFirst(c.format) ? Lineth_YuvFromUyvy(c, rect, st)
                                            : Lineth_YuvFromYuyv(c, rect, st);
  if (c.bits == 16 || c.bits == 24) return Lineth_YuvFromRgb(c, rect, st);
  return Lineth_YuvFromGray(c, rect, st);
}

// Combined radial response (w - 2s) x (h - 2s) of a band, around (cx, cy) in response coordinates.
int16_t* BandResponse(const ImageHeader* band, int32_t s, int32_t cx, int32_t cy, FlatStorage* st,
                      int16_t** lumaOut) {
  const int32_t w = band->width, h = band->height, ow = w - 2 * s, oh = h - 2 * s;
  if (ow <= 0 || oh <= 0) return nullptr;
  const int32_t n = w * h, on = ow * oh;
  // Zeroed block of 16-bit values from st. A block that came from elsewhere is given back and
  // counted as failure, so resetting st reclaims everything handed out here. The zeroing is what
  // Lineth_RadialGradient relies on.
  auto take = [&](int32_t count) {
    void* p = StorageAlloc(2 * count, st);
    if (p && (static_cast<uint8_t*>(p) < st->base || static_cast<uint8_t*>(p) >= st->base + st->capacity)) {
      AlignedFreeRaw(&p, st->manager);
      return static_cast<int16_t*>(nullptr);
    }
    if (p) std::memset(p, 0, static_cast<size_t>(2 * count));
    return static_cast<int16_t*>(p);
  };
  int16_t* luma = take(n);
  // A failed allocation passes down the chain as null until the single check on rcv. Blocks
  // already taken stay in st for the caller to free.
  int16_t* chroma = luma ? take(n) : nullptr;
  int16_t* d[4] = {};
  for (int32_t i = 0; i < 4 && chroma; ++i)
    if (!(d[i] = take(on))) return nullptr;
  int16_t* ry = d[3] ? take(on) : nullptr;
  int16_t* rcv = ry ? take(on) : nullptr;
  if (!rcv) return nullptr;
  Split(band, luma, chroma);
  Lineth_CentralDiff(luma, d[0], d[1], w, h, s);
  Lineth_CentralDiff(chroma, d[2], d[3], w, h, s);
  const int32_t my = Lineth_RadialGradient(ow, oh, cx, cy, CONTOUR_RAY_COSINE, d[0], d[1], ry);
  const int32_t mc = Lineth_RadialGradient(ow, oh, cx, cy, CONTOUR_RAY_COSINE, d[2], d[3], rcv);
  Combine(rcv, mc, ry, my, on);
  // This plane keeps the band's full w x h size, while the response is inset by s on each side.
  // Both live only until st is reset.
  if (lumaOut) *lumaOut = luma;
  return rcv;
}

// Mean with halves rounded up: 3 and 4 give 4.
int32_t Avg(int32_t a, int32_t b) {
  return (a + b + 1) >> 1;
}

}  // namespace

// Scores rows by a strong radial edge in a dark surrounding, each summed over seven rows and up to
// twelve central columns. R is w x h; luma is the plane before the one-pixel inset, so it is two
// wider and read at an offset of one.
int32_t Lineth_ChinRow(const int16_t* luma, const int16_t* R, int32_t w, int32_t h) {
  // A seven-row window does not fit, so the middle row is the answer.
  if (h <= 6) return h / 2;
  const int32_t c0 = std::max(w / 2 - 6, 0), c1 = std::min(w / 2 + 6, w - 1);
  const int32_t n = h - 7;  // rows 3 .. h - 4
  int32_t edge[1024], dark[1024];
  const int32_t rows = std::min(n, 1024);
  for (int32_t k = 0; k < rows; ++k) {
    const int32_t i = k + 3;
    // At most 84 luma samples of 255 add up to 21420, which fits 16 bits.
    int16_t se = 0, sl = 0;
    for (int32_t y = i - 3; y <= i + 3; ++y)
      for (int32_t x = c0; x < c1; ++x) {
        se = static_cast<int16_t>(se + R[y * w + x]);
        sl = static_cast<int16_t>(sl + luma[(y + 1) * (w + 2) + x + 1]);
      }
    edge[k] = se, dark[k] = sl;
  }
  // Stretches the values to 0..999. The + 1 keeps a flat profile from dividing by zero and gives
  // all zeros for it.
  auto scale = [&](int32_t* v) {
    const int32_t mn = *std::min_element(v, v + rows), mx = *std::max_element(v, v + rows);
    for (int32_t k = 0; k < rows; ++k) v[k] = static_cast<int32_t>(int64_t{v[k] - mn} * 1000 / (mx + 1 - mn));
  };
  scale(edge), scale(dark);
  int32_t best = 3, bestScore = INT32_MIN;
  for (int32_t k = 0; k < rows; ++k) {
    // Darkness outweighs the edge: edge 500 with dark 100 scores about 80. On a tie the upper row
    // stays, because only a strictly greater score replaces it.
    const int32_t score = static_cast<int32_t>(0.3 * edge[k] - 0.7 * dark[k]);
    if (score > bestScore) bestScore = score, best = k + 3;
  }
  return best;
}

int32_t Lineth_EdgeColumns(const int16_t* R, int32_t w, int32_t h, int32_t side,
                           int32_t cand[CONTOUR_MAX_CANDIDATES]) {
  if (w - 12 <= 0 || h <= 0) return 0;
  // Slanted 13-column template, running down toward the chin.
  int32_t centre[13];
  // One template row per column, from the top to the bottom for side 0 and mirrored for side 1.
  // With h = 21 the centres run 0, 1, 3, 5 and so on to 20.
  for (int32_t k = 0; k < 13; ++k) centre[k] = (side == 0 ? k : 12 - k) * (h - 1) / 12;
  std::vector<int32_t> profile(static_cast<size_t>(w), 0);
  int32_t M = 0;
  // These limits keep all 13 columns j - 6..j + 6 inside the response; profile entries outside
  // them stay 0.
  for (int32_t j = 6; j <= w - 7; ++j) {
    int16_t sum = 0;
    for (int32_t k = 0; k < 13; ++k)
      for (int32_t y = std::max(0, centre[k] - 2); y <= std::min(h - 1, centre[k] + 2); ++y)
        sum = static_cast<int16_t>(sum + R[y * w + j - 6 + k]);
    profile[static_cast<size_t>(j)] = sum;
    M = std::max(M, static_cast<int32_t>(sum));
  }
  // Practically no edge in the band; the caller then uses a default column.
  if (M < 2) return 0;
  int32_t count = 0;
  // Side 0 scans leftward and side 1 rightward, so both start next to the mouth and list
  // candidates from the inside out. CurveTest weights them in that order.
  const int32_t step = side == 0 ? -1 : 1;
  const int32_t from = side == 0 ? w - 7 : 6, to = side == 0 ? 6 : w - 7;
  auto inside = [&](int32_t j) { return side == 0 ? j >= to : j <= to; };
  // Two levels give hysteresis: a peak starts above 60 percent of the maximum, and its flank lasts
  // until the profile falls to half.
  auto above = [&](int32_t j, bool half) {
    const int32_t v = profile[static_cast<size_t>(j)];
    if (side == 0) return half ? v > 0.5 * M : v > 0.6 * M;
    return half ? v > M / 2 : v > 3 * M / 5;
  };
  // Least distance between peaks. For w = 35 side 0 compares with 4.6 and resumes 5 columns on,
  // while side 1 compares with 4 and resumes after 4.
  const double spacing = side == 0 ? 0.2 * (w - 12) : static_cast<double>((w - 12) / 5);
  for (int32_t j = from; inside(j) && count < CONTOUR_MAX_CANDIDATES;) {
    if (!above(j, false)) {
      j += step;
      continue;
    }
    // Climbs to the local peak. The >= carries it across a plateau, so the last column of equal
    // values is recorded.
    while (inside(j + step) && profile[static_cast<size_t>(j + step)] >= profile[static_cast<size_t>(j)])
      j += step;
    const int32_t c = j;
    cand[count++] = c;
    j += step;
    while (inside(j) && (above(j, true) || std::abs(j - c) < spacing)) j += step;
  }
  return count;
}

// Strength of the curve y = b (x / a)^p from the chin to a candidate, in a smoothed colour region. A
// candidate in the chin's own column (a = 0) or next to it has no inner samples and scores 0.
int32_t Lineth_CurveStrength(const ImageHeader* reg, int32_t X0, int32_t Y0, int32_t a, int32_t b,
                             bool right) {
  const int32_t n = std::abs(a) + 1;
  if (a == 0 || n < 3) return 0;
  double best = 0;
  std::vector<int32_t> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
  // Tries a parabola and a cubic and keeps the stronger. At x = a the ratio is 1 and y = b; for
  // negative a the signs cancel in the cubic as well. With a = -10, b = -20 and x = -5, y is -5
  // and then -2 after truncation.
  for (int32_t p = 2; p <= 3; ++p) {
    const double ap = std::pow(static_cast<double>(a), p);
    for (int32_t k = 0; k < n; ++k) {
      xs[static_cast<size_t>(k)] = right ? k : a + k;
      ys[static_cast<size_t>(k)] =
          static_cast<int32_t>(b / ap * std::pow(static_cast<double>(xs[static_cast<size_t>(k)]), p));
    }
    double sum = 0;
    // The end points are left out because the curve's normal is taken from both neighbours.
    for (int32_t k = 1; k < n - 1; ++k) {
      const double nx = ys[static_cast<size_t>(k - 1)] - ys[static_cast<size_t>(k + 1)];
      const double ny = xs[static_cast<size_t>(k + 1)] - xs[static_cast<size_t>(k - 1)];
      const double nl = std::sqrt(nx * nx + ny * ny);
      const int32_t px = X0 + xs[static_cast<size_t>(k)], py = Y0 + ys[static_cast<size_t>(k)];
      // Samples without a full set of neighbours in the region add nothing, though the caller
      // still counts them in its mean.
      if (nl == 0 || px < 1 || py < 1 || px >= reg->width - 1 || py >= reg->height - 1) continue;
      double gx = 0, gy = 0, gl = -1;
      // The channel with the largest gradient stands for the pixel.
      for (int32_t ch = 0; ch < 3; ++ch) {
        auto at = [&](int32_t x, int32_t y) {
          return reg->data[static_cast<int64_t>(y) * reg->step + 3 * x + ch];
        };
        const double cx = at(px + 1, py) - at(px - 1, py), cy = at(px, py + 1) - at(px, py - 1);
        const double l = std::sqrt(cx * cx + cy * cy);
        if (l > gl) gl = l, gx = cx, gy = cy;
      }
      // Either polarity counts, as in the radial responses.
      const double along = std::fabs(gx * nx + gy * ny) / nl;
      // Only gradients within about 18 degrees of the curve's normal count, so edges crossing the
      // curve are ignored.
      if (gl > 0 && along > 0.95 * gl) sum += along;
    }
    best = std::max(best, sum);
  }
  return static_cast<int32_t>(best);
}

namespace {

// Best candidate by the curve test (colour crops).
int32_t CurveTest(MemMgr* mgr, const ContourCrop& c, const Lineth_LocatorPoints& pts, int32_t re,
                  int32_t side, const int32_t* cand, int32_t count) {
  // Uses the chin point, so it may run only after the chin has been located.
  const int32_t xc = pts.p[LP_CHIN].x, yc = pts.p[LP_CHIN].y;
  int32_t outer = cand[0];
  // The region must reach the outermost candidate, so that one crop serves them all; nine pixels
  // are added around it.
  for (int32_t i = 0; i < count; ++i) outer = side == 0 ? std::min(outer, cand[i]) : std::max(outer, cand[i]);
  int32_t rect[4] = {side == 0 ? outer - 9 : xc - 9, std::max(0, re - 9), side == 0 ? xc + 9 : outer + 9,
                     std::min(c.height - 1, yc + 9)};
  rect[0] = std::clamp(rect[0], 0, c.width - 1);
  rect[2] = std::clamp(rect[2], 0, c.width - 1);
  if (rect[2] <= rect[0] || rect[3] <= rect[1]) return cand[0];
  const int32_t rw = rect[2] - rect[0] + 1, rh = rect[3] - rect[1] + 1;
  // Regions taller than 50 rows are shrunk to 50, width in proportion: 100 rows give q = 0.5.
  const double q = rh > 50 ? 50.0 / rh : 1.0;
  const int32_t sw = std::max(1, rh > 50 ? static_cast<int32_t>(rw * q) : rw), sh = rh > 50 ? 50 : rh;
  FlatStorage* st = FlatStorageCreate(3 * (rw + 4) * rh + 3 * (sw + 4) * sh + 1024, mgr, true);
  ImageHeader* full = st ? NewBand(rect, st) : nullptr;
  const int32_t small[4] = {0, 0, sw - 1, sh - 1};
  // Without memory the first candidate is returned and no error is raised.
  ImageHeader* reg = full ? NewBand(small, st) : nullptr;
  int32_t chosen = cand[0];
  if (reg) {
    // The region as three 8-bit channels: 24-bit pixels as they are, 5-6-5 fields widened.
    for (int32_t y = 0; y < rh; ++y) {
      const uint8_t* row = c.pixels + static_cast<int64_t>(rect[1] + y) * c.pitch;
      uint8_t* o = full->data + static_cast<int64_t>(y) * full->step;
      for (int32_t x = rect[0]; x <= rect[2]; ++x, o += 3) {
        if (c.bits == 24) {
          std::memcpy(o, row + 3 * x, 3);
        } else {
          // Fields are shifted up without filling the low bits, so 31 becomes 248.
          const int32_t p = row[2 * x] | (row[2 * x + 1] << 8);
          o[0] = static_cast<uint8_t>((p >> 8) & 0xF8), o[1] = static_cast<uint8_t>((p >> 3) & 0xFC),
          o[2] = static_cast<uint8_t>((p << 3) & 0xF8);
        }
      }
    }
    Resize(mgr, full, reg, RESIZE_NEAREST);
    Smooth(mgr, reg, reg, SMOOTH_BOX, 9, 9);
    const int32_t X0 = static_cast<int32_t>((xc - rect[0]) * q),
                  Y0 = static_cast<int32_t>((yc - rect[1]) * q);
    // Slight preference for inner candidates; from the fourth on the weight is 0.
    const double weights[3] = {1.06, 1.04, 1.02};
    double bestScore = -1;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t a = static_cast<int32_t>((cand[i] - rect[0]) * q + 0.5 - X0);
      const int32_t b = static_cast<int32_t>((re - rect[1]) * q + 0.5 - Y0);
      const int32_t n = std::abs(a) + 1;
      const double strength = Lineth_CurveStrength(reg, X0, Y0, a, b, side == 1);
      // Mean strength per inner sample, so a longer curve does not win by length alone.
      const double score = n - 2 > 0 ? strength / (n - 2) * (i < 3 ? weights[i] : 0.0) : 0.0;
      // Starting from -1 lets the first candidate win even when every score is 0, and ties keep
      // the earlier one.
      if (score > bestScore) bestScore = score, chosen = cand[i];
    }
  }
  StorageFree(&st);
  return chosen;
}

}  // namespace

// Reads points 0 to 10 and writes the chin and the two edge points. The chin comes first because
// the curve test needs it. One storage serves all bands and is reset between them. When progress
// asks to stop, the points found so far stay in pts.
int32_t Lineth_LocateContour(MemMgr* mgr, const ContourCrop& c, Lineth_LocatorPoints* pts,
                             Lineth_ProgressFn progress, void* user, int32_t base) {
  Lineth_LocatorPoint* P = pts->p;
  const int32_t Dw = c.width, Dh = c.height;
  // 1. Face geometry from the points.
  const Lineth_LocatorPoint eA{Avg(P[0].x, P[3].x), Avg(P[0].y, P[3].y)},
      eB{Avg(P[4].x, P[7].x), Avg(P[4].y, P[7].y)};
  const int32_t mx = Avg(P[8].x, P[10].x), my = Avg(P[8].y, P[10].y);
  const double bx = Avg(P[0].x, P[2].x) - Avg(P[4].x, P[6].x), by = Avg(P[0].y, P[2].y) - Avg(P[4].y, P[6].y);
  const int32_t S = static_cast<int32_t>(std::sqrt(bx * bx + by * by));
  const int32_t cx0 = (((eA.x + eB.x) >> 1) + mx + 1) >> 1;
  // Rows between eye and mouth level: ry lies 60 percent of the way down and re 90 percent. Eye
  // level 100 and mouth level 200 give 160 and 190.
  const int32_t ry = (2 * (eA.y + eB.y + 3 * my) + 5) / 10;
  const int32_t re = (((eA.y + eB.y) >> 1) + 9 * my + 5) / 10;
  const int32_t u = 17 * S / 20;
  // 2. Chin band.
  int32_t top = static_cast<int32_t>(0.45 * S + my + 0.5);
  if (top > Dh - 1) top = my;
  const int32_t bottom = std::min(static_cast<int32_t>(0.85 * S + my + 0.5), Dh - 1);
  const int32_t x8 = std::clamp(P[8].x, 0, Dw - 1), x10 = std::clamp(P[10].x, 0, Dw - 1);
  // The differences take one pixel from each side, so a band needs more than two rows and columns.
  // Otherwise the chin is put midway, the edge points stay as they were and the call still
  // succeeds.
  if (bottom - top + 1 <= 2 || x10 - x8 + 1 <= 2 || top < 0) {
    P[LP_CHIN] = {mx, (top + bottom) / 2};
    return LINETH_OK;
  }
  // 3. Face-edge bands.
  int32_t lr = x8 - u / 3 + 6;
  if (lr < 0) lr = std::min(x8, eA.x);
  const int32_t leftBand[2] = {std::max(0, x8 - u - 6), std::min(lr, Dw - 1)};
  int32_t rl = x10 + u / 3 - 6;
  if (rl > Dw - 1) rl = std::max(x10, eB.x);
  const int32_t rightBand[2] = {std::max(0, rl), std::min(Dw - 1, x10 + u + 6)};
  // The edge pass insets by two on each side and needs more than four columns. Both bands must
  // qualify, or neither edge is searched.
  const bool edges = leftBand[1] - leftBand[0] + 1 > 4 && rightBand[1] - rightBand[0] + 1 > 4;
  // 4. Working storage for the largest band.
  const int64_t chinPixels = int64_t{x10 - x8 + 1} * (bottom - top + 1);
  const int64_t edgePixels =
      int64_t{std::max(leftBand[1] - leftBand[0], rightBand[1] - rightBand[0]) + 1} * CONTOUR_EDGE_ROWS;
  // A band takes three bytes per pixel and its 16-bit planes at most sixteen, so 32 leaves room
  // for row padding.
  const int64_t bytes = 32 * std::max(chinPixels, edgePixels) + 4096;
  FlatStorage* st = bytes < 0x3FFFFFFF ? FlatStorageCreate(static_cast<int32_t>(bytes), mgr, true) : nullptr;
  if (!st) return LINETH_LOCATOR_NO_MEMORY;
  P[LP_CHIN].x = mx;
  int32_t rc = LINETH_OK;
  // 5, 6. Chin row.
  {
    const int32_t rect[4] = {x8, top, x10, bottom};
    ImageHeader* band = ExtractBand(c, rect, st);
    int16_t* luma = nullptr;
    int16_t* resp =
        band ? BandResponse(band, 1, std::max(0, mx - x8 - 1), std::max(0, my - top - 1), st, &luma)
             : nullptr;
    if (!resp) {
      StorageFree(&st);
      return LINETH_LOCATOR_NO_MEMORY;
    }
    const int32_t r = Lineth_ChinRow(luma, resp, band->width - 2, band->height - 2);
    // Undoes the inset of one and the band's offset to get a crop row.
    P[LP_CHIN].y = r + top + 1;
  }
  // 7.
  FlatStorageReset(st);
  // Progress runs from base to 100: with base 50 the reports are 70, 85 and 100.
  if (progress && progress(base + 4 * (100 - base) / 10, 0, user) != 0) rc = LINETH_STOPPED;
  // 8-11. Face edges, left then right.
  for (int32_t side = 0; side < 2 && edges && rc == LINETH_OK; ++side) {
    const int32_t* cols = side == 0 ? leftBand : rightBand;
    // Twenty-five rows around re. At a crop border the band is moved or extended to keep at least
    // five rows, so one remains after the inset, if the crop is that tall.
    int32_t r0 = re - 12, r1 = re + 12;
    if (r0 < 0) r0 = 0, r1 = std::max(r1, 4);
    if (r1 > Dh - 1) r1 = Dh - 1, r0 = std::min(r0, Dh - 5);
    r0 = std::max(r0, 0);
    const int32_t rect[4] = {cols[0], r0, cols[1], r1};
    ImageHeader* band = ExtractBand(c, rect, st);
    if (!band) {
      rc = LINETH_LOCATOR_NO_MEMORY;
      break;
    }
    Smooth(mgr, band, band, SMOOTH_BOX, 5, 5);
    // The row centre is ry - (re - 12) - 2: the band's usual first row and the inset taken off.
    int16_t* resp =
        BandResponse(band, 2, std::max(0, cx0 - cols[0] - 2), std::max(0, ry - re + 10), st, nullptr);
    if (!resp) {
      rc = LINETH_LOCATOR_NO_MEMORY;
      break;
    }
    int32_t column;
    {
      const int32_t rw = band->width - 4, rh = band->height - 4;
      int32_t cand[CONTOUR_MAX_CANDIDATES];
      const int32_t n = Lineth_EdgeColumns(resp, rw, rh, side, cand);
      // From response columns to crop columns: the band's left edge plus the inset of two.
      for (int32_t i = 0; i < n; ++i) cand[i] += cols[0] + 2;
      if (n == 0) {
        // No peak: a third of the width from the band's outer side.
        column = (side == 0 ? rw / 3 : 2 * rw / 3) + cols[0] + 2;
      } else if (n == 1) {
        column = cand[0];
      } else if (c.bits == 8 || LocatorFormatIsPacked(c.format)) {
        column = cand[0];
        // Here the candidate nearest the face's centre column wins; CurveTest reads pixels as
        // 24-bit or 5-6-5 and cannot take these formats.
        for (int32_t i = 1; i < n; ++i)
          if (std::abs(cand[i] - cx0) < std::abs(column - cx0)) column = cand[i];
      } else {
        column = CurveTest(mgr, c, *pts, re, side, cand, n);
      }
    }
    P[side == 0 ? LP_EDGE_A : LP_EDGE_B] = {column, re};
    FlatStorageReset(st);
    if (progress && progress(base + (3 * side + 7) * (100 - base) / 10, 0, user) != 0) rc = LINETH_STOPPED;
  }
  // Errors and stops inside the loop also end up here, so the storage is released once on every
  // path.
  StorageFree(&st);
  return rc;
}
