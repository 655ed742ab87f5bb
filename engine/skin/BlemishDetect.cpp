/*
 * Looks for small dark spots in a brightness plane and labels every pixel of a map as excluded,
 * blemish or clean. KDB_DetectBlemishes drives the steps: gradients, an edge map and a candidate
 * map, a template match at the candidates, growth of the best matches into regions, then filters
 * on size, shape, nose area and mask. The steps talk through byte planes changed in place, where a
 * value such as 0, 2 or 90 is a mark that lasts only until a later step rewrites it, so their
 * order matters.
 */
#include "engine/skin/BlemishDetect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kShape[21] = {0,     4171,  8321,  12430, 16480, 20452, 24332, 28107, 31767, 35302, 38708,
                                41980, 45117, 48119, 50987, 53723, 56331, 58815, 61179, 63429, 65503};

constexpr int32_t kEdgeMinSize = 30, kEdgeDensity = 50, kSpotUnit = 50;
// Scores run from 0 to 255 with 128 for no match. A peak must pass 148, and the region grown from
// it takes no pixel below 133.
constexpr int32_t kPeakThreshold = 148, kPeakFloor = 133, kPeakLevel = 80, kMaxPeaks = 1024;
constexpr int32_t kTemplateSize = 11;

struct Zone {
  int32_t x0, x1, y0, y1;  // open ranges
  bool Contains(int32_t x, int32_t y) const { return x > x0 && x < x1 && y > y0 && y < y1; }
};

// The zone is half the plane one way and a quarter the other, beside the centre on the side the
// orientation picks. By default a 400 x 400 plane gives x between 100 and 300 and y between 200
// and 300.
Zone CentreZone(int32_t orientation, int32_t w, int32_t h) {
  switch (orientation) {
    case KDB_TURNED_A:
      return Zone{w / 2, 3 * w / 4, h / 4, 3 * h / 4};
    case KDB_TURNED_B:
      return Zone{w / 4, w / 2, h / 4, 3 * h / 4};
    case KDB_UPSIDE_DOWN:
      return Zone{w / 4, 3 * w / 4, h / 4, h / 2};
    default:
      return Zone{w / 4, 3 * w / 4, h / 2, 3 * h / 4};
  }
}

// Owns the blocks handed out by Take and frees them when it goes out of scope, early returns
// included. Pass it by reference, because a copy would free the same blocks again.
struct Buffers {
  MemMgr* mgr;
  void* p[16] = {};
  int32_t n = 0;
  template <typename T>
  T* Take(int64_t count) {
    if (count <= 0 || count * static_cast<int64_t>(sizeof(T)) > 0x7FFFFFFF || n == 16) return nullptr;
    void* q = MemAlloc(mgr, static_cast<uint32_t>(count * sizeof(T)));
    if (q) p[n++] = q;
    return static_cast<T*>(q);
  }
  ~Buffers() {
    for (int32_t i = 0; i < n; ++i) MemFree(mgr, p[i]);
  }
};

// A view that owns nothing. at is const yet gives a writable reference, so functions taking a
// const Plane& still change its pixels.
struct Plane {
  uint8_t* px;
  int32_t pitch, w, h;
  uint8_t& at(int32_t x, int32_t y) const { return px[static_cast<int64_t>(y) * pitch + x]; }
};

// Sobel derivatives, magnitudes into the gradient plane; returns the sum and the largest magnitude.
void Sobel(const uint8_t* luma, int32_t lp, int32_t w, int32_t h, int16_t* gx, int16_t* gy, uint16_t* grad,
           int32_t gp, int64_t* sum, int32_t* largest) {
  *sum = 0, *largest = 0;
  // gx and gy are packed at w entries a row while grad has its own pitch. A derivative stays
  // within 4 * 255 = 1020 either way and the magnitude within 2040, so 16 bits hold them.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t i = static_cast<int64_t>(y) * w + x;
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        gx[i] = gy[i] = 0;
        grad[static_cast<int64_t>(y) * gp + x] = 0;
        continue;
      }
      auto L = [&](int32_t dx, int32_t dy) {
        return static_cast<int32_t>(luma[static_cast<int64_t>(y + dy) * lp + x + dx]);
      };
      const int32_t dx = (L(1, -1) + 2 * L(1, 0) + L(1, 1)) - (L(-1, -1) + 2 * L(-1, 0) + L(-1, 1));
      const int32_t dy = (L(-1, 1) + 2 * L(0, 1) + L(1, 1)) - (L(-1, -1) + 2 * L(0, -1) + L(1, -1));
      gx[i] = static_cast<int16_t>(dx), gy[i] = static_cast<int16_t>(dy);
      const int32_t m = std::abs(dx) + std::abs(dy);
      grad[static_cast<int64_t>(y) * gp + x] = static_cast<uint16_t>(m);
      *sum += m;
      *largest = std::max(*largest, m);
    }
}

// The same as Sobel, the borders written apart and the inner pixels of a row in a loop without
// branches the compiler can vectorise (integer sums: every value the same).
void SobelRows(const uint8_t* luma, int32_t lp, int32_t w, int32_t h, int16_t* gx, int16_t* gy,
               uint16_t* grad, int32_t gp, int64_t* sum, int32_t* largest) {
  int64_t total = 0;
  int32_t top = 0;
  for (int32_t y = 0; y < h; ++y) {
    int16_t* ox = gx + static_cast<int64_t>(y) * w;
    int16_t* oy = gy + static_cast<int64_t>(y) * w;
    uint16_t* om = grad + static_cast<int64_t>(y) * gp;
    if (y == 0 || y == h - 1 || w < 3) {
      std::memset(ox, 0, sizeof(int16_t) * static_cast<size_t>(w));
      std::memset(oy, 0, sizeof(int16_t) * static_cast<size_t>(w));
      std::memset(om, 0, sizeof(uint16_t) * static_cast<size_t>(w));
      continue;
    }
    ox[0] = oy[0] = 0, om[0] = 0;
    ox[w - 1] = oy[w - 1] = 0, om[w - 1] = 0;
    const uint8_t* a = luma + static_cast<int64_t>(y - 1) * lp;
    const uint8_t* b = a + lp;
    const uint8_t* c = b + lp;
    int64_t rowSum = 0;
    int32_t rowTop = 0;
    for (int32_t x = 1; x < w - 1; ++x) {
      const int32_t dx = (a[x + 1] + 2 * b[x + 1] + c[x + 1]) - (a[x - 1] + 2 * b[x - 1] + c[x - 1]);
      const int32_t dy = (c[x - 1] + 2 * c[x] + c[x + 1]) - (a[x - 1] + 2 * a[x] + a[x + 1]);
      ox[x] = static_cast<int16_t>(dx), oy[x] = static_cast<int16_t>(dy);
      const int32_t m = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
      om[x] = static_cast<uint16_t>(m);
      rowSum += m;
      rowTop = rowTop > m ? rowTop : m;
    }
    total += rowSum;
    top = std::max(top, rowTop);
  }
  *sum = total, *largest = top;
}

// Picks the high threshold from the gradients at every second pixel of every second row, where the
// mask is 255: the strongest one percent is set aside, and the level at which the next five
// percent is complete decides. largest is a divisor and must not be 0.
int32_t HighThreshold(const uint16_t* grad, int32_t gp, const Plane& mask, int32_t largest) {
  int64_t hist[257] = {}, samples = 0;
  // Maps m to about m * 256 / largest: with largest 1000 the scale is 16777, and a magnitude of
  // 500 falls in bin 127.
  const int64_t scale = (int64_t{1} << 24) / largest;
  for (int32_t y = 0; y < mask.h; y += 2)
    for (int32_t x = 0; x < mask.w; x += 2) {
      if (mask.at(x, y) != 255) continue;
      const int64_t m = grad[static_cast<int64_t>(y) * gp + x];
      ++hist[std::min<int64_t>((m * scale) >> 16, 256)];
      ++samples;
    }
  const int64_t one = samples / 100, five = samples * 5 / 100;
  int64_t sum = 0;
  bool reset = false;
  for (int32_t bin = 255; bin >= 0; --bin) {
    sum += hist[bin];
    // The bin that completes the one percent is set aside whole. Of 1000 samples, one is 10 and
    // five is 50; if the new count reaches 50 at bin 40 with largest 800, the result is 800 * 40 /
    // 256 = 125.
    if (!reset && sum >= one) sum = 0, reset = true;
    if (sum >= five) return std::clamp((largest * bin) >> 8, 50, 200);
  }
  return 200;
}

// Canny tracing into the edge map (2 edge, 1 not) and the candidate map of strong gradients.
int32_t CannyTrace(Buffers& b, const int16_t* gx, const int16_t* gy, const uint16_t* grad, int32_t gp,
                   const Plane& mask, const Plane& edge, const Plane& cand, int32_t low, int32_t high,
                   int64_t sum) {
  const int32_t w = edge.w, h = edge.h;
  for (int32_t y = 0; y < h; ++y) std::memset(&edge.at(0, y), 1, static_cast<size_t>(w));
  int64_t capacity = std::max<int64_t>(1024, static_cast<int64_t>(w) * h / 10);
  KVX_Point* stack = b.Take<KVX_Point>(static_cast<int64_t>(w) * h + 8);
  if (!stack) return KFS_ERR_MEMORY;
  capacity = static_cast<int64_t>(w) * h + 8;  // one entry per pixel always suffices
  int64_t n = 0;
  auto mag = [&](int32_t x, int32_t y) {
    return static_cast<int32_t>(grad[static_cast<int64_t>(y) * gp + x]);
  };
  // Sorts pixels into three marks: 1 is no edge, 0 a ridge pixel waiting for a verdict, 2 an edge.
  // The two outermost rows and columns stay 1.
  for (int32_t y = 2; y < h - 2; ++y) {
    bool sequenceEdge = false;
    for (int32_t x = 2; x < w - 2; ++x) {
      const int64_t i = static_cast<int64_t>(y) * w + x;
      const int32_t m = mag(x, y);
      bool candidate = false;
      if (m > low) {
        const int64_t ax = std::abs(gx[i]), ay = std::abs(gy[i]);
        // The factors over 32768 are 0.414 and 2.414, the tangents of 22.5 and 67.5 degrees, which
        // split the directions into four sectors. With gx 100 and gy 30, 983040 is below 1357300,
        // so the pixel is compared with its left and right neighbours.
        if (ay * 32768 < ax * 13573) {
          candidate = m > mag(x - 1, y) && m >= mag(x + 1, y);
        } else if (ay * 32768 > ax * 79109) {
          candidate = m > mag(x, y - 1) && m >= mag(x, y + 1);
        } else if ((gx[i] < 0) == (gy[i] < 0)) {
          candidate = m > mag(x - 1, y - 1) && m > mag(x + 1, y + 1);
        } else {
          candidate = m > mag(x + 1, y - 1) && m > mag(x - 1, y + 1);
        }
      }
      if (!candidate) {
        edge.at(x, y) = 1;
        sequenceEdge = false;
        continue;
      }
      // One seed serves a whole run of ridge pixels: the rest of the run, and a pixel right under
      // an edge, stay at 0 because the tracing below reaches them from their neighbours.
      if (m > high && !sequenceEdge && edge.at(x, y - 1) != 2) {
        edge.at(x, y) = 2;
        sequenceEdge = true;
        if (n < capacity) stack[n++] = KVX_Point{x, y};
      } else {
        edge.at(x, y) = 0;
      }
    }
  }
  while (n > 0) {
    const KVX_Point p = stack[--n];
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const int32_t x = p.x + dx, y = p.y + dy;
        if (x < 0 || y < 0 || x >= w || y >= h || edge.at(x, y) != 0) continue;
        edge.at(x, y) = 2;
        if (n < capacity) stack[n++] = KVX_Point{x, y};
      }
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (edge.at(x, y) == 0) edge.at(x, y) = 1;
  const int64_t denom = static_cast<int64_t>(2 * w - 2) * (h - 1);
  // This is 1.5 times the mean magnitude: a 101 x 101 plane with sum 200000 gives 600000 / 20000 =
  // 30. Pixels above it become candidates, marked 0.
  const int64_t limit = denom > 0 ? sum * 3 / denom : 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool inner = y >= 2 && y <= h - 3;
      cand.at(x, y) = (inner && mask.at(x, y) == 255 && mag(x, y) > limit) ? 0 : 255;
    }
  return 0;
}

// On entry 2 marks the edges; on return 1 marks those kept and 255 those dropped. Long edges stay,
// while small or compact ones go, which leaves the pixels round them open to the spot search.
void FilterEdgeRegions(const Plane& edge, KVX_Point* pts, int32_t capacity, const Zone& zone) {
  for (int32_t y = 0; y < edge.h; ++y)
    for (int32_t x = 0; x < edge.w; ++x) {
      if (edge.at(x, y) != 2) continue;
      const bool central = zone.Contains(x, y);
      KDB_Box box;
      const int32_t n = KDB_GrowRegion(edge.px, edge.pitch, edge.w, edge.h, pts, capacity, 2, 1, &box, x, y);
      const int32_t minSize = central ? kEdgeMinSize / 2 : kEdgeMinSize;
      const int64_t limit = central ? ((static_cast<int64_t>(kEdgeDensity) * 72192) & ~int64_t{0xFFFF})
                                    : static_cast<int64_t>(kEdgeDensity) * 65536;
      const int32_t bw = box.maxX - box.minX + 1, bh = box.maxY - box.minY + 1;
      // Sixty parts count how full the box is and forty how square. A thin diagonal of 30 pixels
      // in a 14 x 14 box scores about 9.2 + 40 and stays under the limit of 50; a solid block that
      // size scores about 100 and is dropped.
      const bool keep =
          n >= minSize && (bw >= 15 || bh >= 15 ||
                           static_cast<int64_t>(n) * 60 * 65536 / (static_cast<int64_t>(bw) * bh) +
                                   40 * static_cast<int64_t>(KDB_ShapeFactor(bw, bh)) <=
                               limit);
      if (!keep)
        for (int32_t i = 0; i < n; ++i) edge.at(pts[i].x, pts[i].y) = 255;
    }
}

// Matches an 11 x 11 template, dark in the middle, against the pixels round the candidates and
// writes the score at the window's centre. Integral images give each box sum in four reads.
void FindSpots(Buffers& b, const uint8_t* luma, int32_t lp, const Plane& cand, const Plane& map, bool* ok) {
  const int32_t w = map.w, h = map.h;
  for (int32_t y = 0; y < h; ++y) std::memset(&map.at(0, y), 0, static_cast<size_t>(w));
  *ok = true;
  uint8_t t[kTemplateSize * kTemplateSize];
  KDB_SpotTemplate(kTemplateSize, t);
  const int32_t nT = kTemplateSize * kTemplateSize, c = kTemplateSize / 2;
  uint32_t sumT = 0;
  for (int32_t i = 0; i < nT; ++i) sumT += t[i];
  const uint32_t mt = sumT * 256 / nT;
  uint32_t et = 0;
  for (int32_t i = 0; i < nT; ++i) {
    const int32_t d = 16 * t[i] - static_cast<int32_t>(mt >> 4);
    et += static_cast<uint32_t>(d * d);
  }
  const int32_t t0 = t[c * kTemplateSize];
  int32_t delta[6] = {};
  // The template is a stack of nested squares, so its product with the pixels is t0 times the
  // whole window plus, for each step inwards, the change in value times the smaller window's sum.
  // Here t0 is 30 and the steps are 0, 0, -4, -15 and -11.
  for (int32_t i = 1; i <= c; ++i) delta[i] = t[c * kTemplateSize + i] - t[c * kTemplateSize + i - 1];

  const int32_t m = Align4(w + 1);
  int32_t r = 1;
  // Both images together take 6 bytes a cell. With m 1004 and h 1000 that is far over the 2 MiB
  // limit, so r goes to 2 and then 4, and a strip has 250 rows.
  if (6ll * m * h + 102400 > 2097152) {
    r = 2;
    while (6ll * m * (h / r) + 102400 > 2097152 && r < h) r *= 2;
  }
  const int32_t stripRows = h / r;
  const int32_t bufferRows = r == 1 ? stripRows + 1 : stripRows + 12;
  uint16_t* sums = b.Take<uint16_t>(static_cast<int64_t>(m) * bufferRows);
  uint32_t* squares = b.Take<uint32_t>(static_cast<int64_t>(m) * bufferRows);
  if (!sums || !squares) {
    *ok = false;
    return;
  }
  for (int32_t s = 0; s < r; ++s) {
    const int32_t top = s * stripRows;
    // A strip before the last reads 11 rows into the next one, so that a window starting on its
    // last row is whole. The buffer's twelfth extra row holds the zeros on top.
    const int32_t rows = (s == r - 1) ? stripRows : std::min(stripRows + 11, h - top);
    // Integral images of the strip: 16-bit sums and 32-bit squares, both wrapping.
    std::memset(sums, 0, sizeof(uint16_t) * static_cast<size_t>(m));
    std::memset(squares, 0, sizeof(uint32_t) * static_cast<size_t>(m));
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t* row = luma + static_cast<int64_t>(top + y) * lp;
      uint16_t* so = sums + static_cast<int64_t>(y + 1) * m;
      uint32_t* qo = squares + static_cast<int64_t>(y + 1) * m;
      so[0] = 0, qo[0] = 0;
      uint16_t rs = 0;
      uint32_t rq = 0;
      for (int32_t x = 0; x < w; ++x) {
        rs = static_cast<uint16_t>(rs + row[x]);
        rq += static_cast<uint32_t>(row[x]) * row[x];
        so[x + 1] = static_cast<uint16_t>(so[x + 1 - m] + rs);
        qo[x + 1] = qo[x + 1 - m] + rq;
      }
    }
    // The 16-bit sums wrap, but their difference still comes out right: 121 pixels of 255 make
    // 30855, which fits an int16_t.
    auto boxSum = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
      const uint16_t v = static_cast<uint16_t>(
          sums[static_cast<int64_t>(y1) * m + x1] - sums[static_cast<int64_t>(y0) * m + x1] -
          sums[static_cast<int64_t>(y1) * m + x0] + sums[static_cast<int64_t>(y0) * m + x0]);
      return static_cast<int32_t>(static_cast<int16_t>(v));
    };
    for (int32_t y = 0; y < rows - kTemplateSize; ++y)
      for (int32_t x = 0; x < w - kTemplateSize; ++x) {
        const int32_t cx = x + c, cy = top + y + c;
        if (cand.at(cx, cy) != 0) continue;
        const int32_t S = boxSum(x, y, x + kTemplateSize, y + kTemplateSize);
        const uint32_t sq = squares[static_cast<int64_t>(y + kTemplateSize) * m + x + kTemplateSize] -
                            squares[static_cast<int64_t>(y) * m + x + kTemplateSize] -
                            squares[static_cast<int64_t>(y + kTemplateSize) * m + x] +
                            squares[static_cast<int64_t>(y) * m + x];
        // q = S / 11 in 20-bit fixed point, formed in 64 bits.
        const int64_t q = (static_cast<int64_t>(S) * 95326) >> 20;
        // q squared is about S * S / 121, so j is the window's energy about its mean. On flat
        // pixels of 100, S is 12100 and q 1100, both terms are 1210000, and j is 0: there is
        // nothing to match.
        const uint32_t j = sq - static_cast<uint32_t>(q * q);
        if (j == 0) continue;
        const uint64_t e = et >> 8;
        uint64_t jj;
        if (j > 65536) {
          jj = static_cast<uint64_t>(j >> 8) * e;
        } else if (e <= 65536) {
          if (e == 65536 || j == 65536) continue;
          jj = (static_cast<uint64_t>(j) * e) >> 8;
        } else {
          jj = static_cast<uint64_t>(j) * (et >> 16);
        }
        if (jj == 0) continue;
        int64_t k = ((static_cast<int64_t>(t0) * 256 - mt) * S) >> 8;
        for (int32_t i = 1; i <= c; ++i)
          if (delta[i])
            k += static_cast<int64_t>(delta[i]) *
                 boxSum(x + i, y + i, x + kTemplateSize - i, y + kTemplateSize - i);
        const uint32_t kk = static_cast<uint32_t>(k) * static_cast<uint32_t>(k);
        // With kk 4000000 and jj 40000, v is 50, and the score is 178 for a positive k and 78
        // otherwise.
        int64_t v = static_cast<int64_t>(kk / jj) / 2;
        if (k < 1) v = -v;
        const int32_t score = static_cast<int32_t>(std::clamp<int64_t>(128 + v, 0, 255));
        if (score <= 128) {
          cand.at(cx, cy) = 255;
        } else {
          map.at(cx, cy) = static_cast<uint8_t>(std::max<int32_t>(map.at(cx, cy), score));
        }
      }
  }
}

void GrowPeaks(Buffers& b, const Plane& map, KVX_Point* pts, int32_t capacity, bool* ok) {
  const int32_t w = map.w, h = map.h;
  KVX_Point* peaks = b.Take<KVX_Point>(kMaxPeaks);
  int32_t* scores = b.Take<int32_t>(kMaxPeaks);
  if (!peaks || !scores) {
    *ok = false;
    return;
  }
  int32_t np = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t& v = map.at(x, y);
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        v = 128;
        continue;
      }
      if (v > kPeakThreshold && v >= map.at(x - 1, y) && v >= map.at(x + 1, y) && v >= map.at(x, y - 1) &&
          v >= map.at(x, y + 1)) {
        if (np < kMaxPeaks) peaks[np] = KVX_Point{x, y}, scores[np++] = v;
      } else if (v < kPeakFloor) {
        v = 128;
      }
    }
  // Sorts the peaks by rising score, so that the growth loop, which runs from the end, takes the
  // strongest first.
  for (int32_t i = 0; i < np; ++i) {
    int32_t best = i;
    for (int32_t j = i + 1; j < np; ++j)
      if (scores[j] < scores[best]) best = j;
    std::swap(scores[i], scores[best]);
    std::swap(peaks[i], peaks[best]);
  }
  for (int32_t i = np - 1; i >= 0; --i) {
    const int32_t e = scores[i];
    // The region reaches down to a share of the peak that falls from 80 percent as the peak rises.
    // For e 200 it is 76 percent, f is 195 and g 152. For e 149, f is 205 and g would be 119, so
    // the floor of 133 holds.
    const int32_t f = ((((kPeakThreshold - e) * 10) / 108 + kPeakLevel) * 256 + 50) / 100;
    const int32_t g = std::max((e * f + 128) >> 8, kPeakFloor);
    if (g <= 128) continue;
    int32_t n = 0;
    pts[n++] = peaks[i];
    while (n > 0) {
      const KVX_Point p = pts[--n];
      if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h || n >= capacity - 4) continue;
      // 0 lies below every g, so a painted pixel is not pushed again. A weaker peak that is
      // already painted still grows with its own g and can widen the region.
      map.at(p.x, p.y) = 0;
      const KVX_Point next[4] = {{p.x, p.y + 1}, {p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}};
      for (const KVX_Point& q : next)
        if (q.x >= 0 && q.y >= 0 && q.x < w && q.y < h && map.at(q.x, q.y) >= g && n < capacity) pts[n++] = q;
    }
  }
}

void FilterSpotRegions(const Plane& map, KVX_Point* pts, int32_t capacity, const Zone& zone,
                       int32_t largest) {
  for (int32_t y = 0; y < map.h; ++y)
    for (int32_t x = 0; x < map.w; ++x) {
      if (map.at(x, y) != 0) continue;
      const bool central = zone.Contains(x, y);
      KDB_Box box;
      const int32_t n = KDB_GrowRegion(map.px, map.pitch, map.w, map.h, pts, capacity, 0, 90, &box, x, y);
      const int32_t bw = box.maxX - box.minX + 1, bh = box.maxY - box.minY + 1;
      const int32_t limit = central ? largest / 2 : largest;
      // Fullness and squareness count fifty parts each and must reach 50 together. 13 pixels in a
      // 5 x 5 box score about 26 + 50 and stay; 9 pixels in a 9 x 3 box score about 16.7 + 18.6
      // and go.
      const bool keep = n >= 3 && n <= limit && bw < 10 && bh < 10 &&
                        static_cast<int64_t>(n) * kSpotUnit * 65536 / (static_cast<int64_t>(bw) * bh) +
                                kSpotUnit * static_cast<int64_t>(KDB_ShapeFactor(bw, bh)) >=
                            static_cast<int64_t>(kSpotUnit) * 65536;
      if (!keep)
        for (int32_t i = 0; i < n; ++i) map.at(pts[i].x, pts[i].y) = 255;
    }
}

// Clears the map in a disc round the nose point, as wide as p1 and p2 are apart, and there only
// within a band along the line through them. Without features nothing is cleared.
void NoseZone(const Plane& map, const KDB_FaceFeatures* ft) {
  if (!ft) return;
  const KVX_Point p1 = ft->f[1], p2 = ft->f[2], nose = ft->f[12];
  const int64_t d =
      static_cast<int64_t>(p1.x - p2.x) * (p1.x - p2.x) + static_cast<int64_t>(p1.y - p2.y) * (p1.y - p2.y);
  int64_t s = 0;
  while ((s + 1) * (s + 1) <= d) ++s;
  const int64_t k = s < 6 ? (s + 1) / 2 : 6;
  auto line = [&](int64_t x, int64_t y) {
    return static_cast<int64_t>(p2.y - p1.y) * x - static_cast<int64_t>(p2.x - p1.x) * y +
           (static_cast<int64_t>(p2.x) * p1.y - static_cast<int64_t>(p2.y) * p1.x);
  };
  // line gives the signed distance from the line through p1 and p2, times about s. With p1 (0,0),
  // p2 (100,0) and the nose at (50,40), s is 100, k 6 and ln -4000 - 600, so the band reaches 46
  // pixels to either side.
  const int64_t ln = line(nose.x, nose.y) - s * k;
  const int64_t t = ln * ln;
  for (int32_t y = 0; y < map.h; ++y)
    for (int32_t x = 0; x < map.w; ++x) {
      const int64_t r = 4 * (static_cast<int64_t>(x - nose.x) * (x - nose.x) +
                             static_cast<int64_t>(y - nose.y) * (y - nose.y));
      const int64_t l = line(x, y);
      if (r <= d && l * l <= t) map.at(x, y) = 128;
    }
}

// Grows the regions of 90 afresh, because NoseZone may have cut pieces off them. A region with
// over half its pixels where the mask is 0 is dropped; exactly half still stays.
void DropOffSkinSpots(const Plane& map, const Plane& mask, KVX_Point* pts, int32_t capacity) {
  for (int32_t y = 0; y < map.h; ++y)
    for (int32_t x = 0; x < map.w; ++x) {
      if (map.at(x, y) != 90) continue;
      KDB_Box box;
      const int32_t n = KDB_GrowRegion(map.px, map.pitch, map.w, map.h, pts, capacity, 90, 100, &box, x, y);
      int32_t off = 0;
      for (int32_t i = 0; i < n; ++i) off += mask.at(pts[i].x, pts[i].y) == 0;
      if (static_cast<int64_t>(off) * 100 > static_cast<int64_t>(n) * 50)
        for (int32_t i = 0; i < n; ++i) map.at(pts[i].x, pts[i].y) = 255;
    }
}

}  // namespace

// Looks up the shorter side over the longer in twentieths, rounded down: 5 x 10 and 10 x 5 both
// give entry 10, 38708 of 65536.
int32_t KDB_ShapeFactor(int32_t bw, int32_t bh) {
  const int32_t lo = std::min(bw, bh), hi = std::max(bw, bh);
  if (hi <= 0) return kShape[0];
  return kShape[std::min(20, 20 * lo / hi)];
}

// Fills out with size * size values in square rings, from 0 in the middle up to a level rim. A
// size without a profile returns false and leaves out untouched.
bool KDB_SpotTemplate(int32_t size, uint8_t* out) {
  static const uint8_t k7[4] = {0, 45, 56, 56}, k11[6] = {0, 11, 26, 30, 30, 30};
  static const uint8_t k15[8] = {0, 4, 13, 21, 24, 24, 24, 24},
                       k21[11] = {0, 5, 16, 28, 38, 43, 43, 43, 43, 43, 43};
  const uint8_t* prof = size == 7 ? k7 : size == 11 ? k11 : size == 15 ? k15 : size == 21 ? k21 : nullptr;
  if (!prof) return false;
  const int32_t c = size / 2;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) out[y * size + x] = prof[std::max(std::abs(x - c), std::abs(y - c))];
  return true;
}

// Grows a region breadth first through the four direct neighbours. pts is both queue and result:
// the count returned says how many entries belong to the region. The start must lie in the plane;
// if it does not hold value, the count is 0.
int32_t KDB_GrowRegion(uint8_t* plane, int32_t pitch, int32_t w, int32_t h, KVX_Point* pts, int32_t capacity,
                       uint8_t value, uint8_t mark, KDB_Box* box, int32_t sx, int32_t sy) {
  auto at = [&](int32_t x, int32_t y) -> uint8_t& { return plane[static_cast<int64_t>(y) * pitch + x]; };
  *box = KDB_Box{sx, sy, sx, sy};
  if (capacity <= 0 || at(sx, sy) != value) return 0;
  int32_t head = 0, tail = 0;
  pts[tail++] = KVX_Point{sx, sy};
  // 254 marks a pixel as queued, so a second neighbour does not queue it again; value must
  // therefore be neither 254 nor mark.
  at(sx, sy) = 254;
  while (head < tail) {
    const KVX_Point p = pts[head++];
    at(p.x, p.y) = mark;
    box->minX = std::min(box->minX, p.x), box->maxX = std::max(box->maxX, p.x);
    box->minY = std::min(box->minY, p.y), box->maxY = std::max(box->maxY, p.y);
    // Close to the end of pts the queue is only drained. Pixels not reached keep value, and a
    // caller's scan meets them later as another region.
    if (tail + 4 >= capacity) continue;
    const KVX_Point next[4] = {{p.x, p.y - 1}, {p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y + 1}};
    for (const KVX_Point& q : next) {
      if (q.x < 0 || q.y < 0 || q.x >= w || q.y >= h || at(q.x, q.y) != value) continue;
      at(q.x, q.y) = 254;
      pts[tail++] = q;
    }
  }
  return tail;
}

// Stamps a block of value round each pixel that holds it and turns everything else to 255, other
// marks included. Sizes other than 3 x 3 and 5 x 5 stamp nothing and leave the plane all 255. If
// the allocation fails the plane stays as it was.
void KDB_SpreadValue(MemMgr* mgr, uint8_t* plane, int32_t pitch, int32_t w, int32_t h, int32_t ww, int32_t wh,
                     uint8_t value) {
  const int64_t size = static_cast<int64_t>(pitch) * h;
  // The stamps go into a second plane, since in place the scan would meet them and spread them on
  // and on.
  uint8_t* fresh = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(size)));
  if (!fresh) return;
  std::memset(fresh, 255, static_cast<size_t>(size));
  if ((ww == 3 && wh == 3) || (ww == 5 && wh == 5)) {
    const int32_t r = ww / 2;
    for (int32_t y = r; y < h - r; ++y)
      for (int32_t x = r; x < w - r; ++x) {
        if (plane[static_cast<int64_t>(y) * pitch + x] != value) continue;
        for (int32_t dy = -r; dy <= r; ++dy)
          std::memset(fresh + static_cast<int64_t>(y + dy) * pitch + x - r, value, static_cast<size_t>(ww));
      }
  }
  std::memcpy(plane, fresh, static_cast<size_t>(size));
  MemFree(mgr, fresh);
}

int32_t KDB_DetectBlemishes(MemMgr* mgr, const uint8_t* luma, int32_t lp, const uint8_t* workMask, int32_t mp,
                            uint8_t* mapPx, uint16_t* grad, int32_t gp, int32_t w, int32_t h,
                            const KDB_DetectParams* prm) {
  Buffers b{mgr};
  const int32_t ep = Align4(w);
  uint8_t* edgePx = b.Take<uint8_t>(static_cast<int64_t>(ep) * h);
  uint8_t* candPx = b.Take<uint8_t>(static_cast<int64_t>(ep) * h);
  int16_t* gx = b.Take<int16_t>(static_cast<int64_t>(w) * h);
  int16_t* gy = b.Take<int16_t>(static_cast<int64_t>(w) * h);
  const int32_t capacity = std::max(w * h / 64, 8);
  KVX_Point* pts = b.Take<KVX_Point>(capacity);
  if (!edgePx || !candPx || !gx || !gy || !pts) return KFS_ERR_MEMORY;
  const Plane edge{edgePx, ep, w, h}, cand{candPx, ep, w, h}, map{mapPx, mp, w, h};
  const Plane mask{const_cast<uint8_t*>(workMask), mp, w, h};
  const Zone zone = CentreZone(prm->orientation, w, h);

  int64_t sum = 0;
  int32_t largest = 0;
  SobelRows(luma, lp, w, h, gx, gy, grad, gp, &sum, &largest);
  // A largest of 0 would be a divisor in HighThreshold. A flat plane has no edges or candidates,
  // so the later steps find no spots.
  if (largest == 0) {
    for (int32_t y = 0; y < h; ++y)
      std::memset(&edge.at(0, y), 1, static_cast<size_t>(w)),
          std::memset(&cand.at(0, y), 255, static_cast<size_t>(w));
  } else {
    const int32_t high = HighThreshold(grad, gp, mask, largest), low = high * 60 / 100;
    if (CannyTrace(b, gx, gy, grad, gp, mask, edge, cand, low, high, sum) != 0) return KFS_ERR_MEMORY;
  }
  KDB_SpreadValue(mgr, candPx, ep, w, h, 3, 3, 0);
  // Besides widening the edges, this wipes the 1 marks for no edge, which has to happen before
  // FilterEdgeRegions uses 1 for an edge that is kept.
  KDB_SpreadValue(mgr, edgePx, ep, w, h, 3, 3, 2);
  FilterEdgeRegions(edge, pts, capacity, zone);
  KDB_SpreadValue(mgr, edgePx, ep, w, h, 3, 3, 1);
  // Pixels on or next to a kept edge leave the search before the template match.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (edge.at(x, y) == 1) cand.at(x, y) = 255;
  bool ok = true;
  FindSpots(b, luma, lp, cand, map, &ok);
  if (!ok) return KFS_ERR_MEMORY;
  GrowPeaks(b, map, pts, capacity, &ok);
  if (!ok) return KFS_ERR_MEMORY;
  FilterSpotRegions(map, pts, capacity, zone, prm->largestSpot);
  NoseZone(map, prm->features);
  DropOffSkinSpots(map, mask, pts, capacity);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t& v = map.at(x, y);
      // Exclusion wins: a spot pixel where the mask is 0 or a kept edge runs is still reported as
      // excluded.
      if (mask.at(x, y) == 0 || edge.at(x, y) == 1) {
        v = KDB_EXCLUDED;
      } else if (v != KDB_BLEMISH) {
        v = KDB_CLEAN;
      }
    }
  return 0;
}

void KDB_Sobel(const uint8_t* luma, int32_t lumaPitch, int32_t width, int32_t height, int16_t* gx,
               int16_t* gy, uint16_t* grad, int32_t gradPitch, int64_t* sum, int32_t* largest, bool plain) {
  (plain ? Sobel : SobelRows)(luma, lumaPitch, width, height, gx, gy, grad, gradPitch, sum, largest);
}
