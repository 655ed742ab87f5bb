#include "app/edit/SpotFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "app/edit/PoissonSolver.h"

namespace MyApp {

namespace {

constexpr int32_t kSolveIterations = 50;
constexpr uint8_t kSet = 255, kEdgeMark = 2;
// Largest difference, per channel in levels, between a cell of a source square's middle and the square's
// own rim, and between the mean of its middle and the rim around the spot.
constexpr double kSourceCellContrast = 60.0, kSourceDistance = 40.0;
// A source square's middle may be at most this many times rougher (or smoother) than the spot's rim,
// give or take the slack in levels.
constexpr double kSourceRougher = 2.0, kSourceRoughSlack = 3.0;
// The largest difference, per channel in levels, between the mean of a source square's middle and
// that of its own rim. The blend joins the square's rim to the spot's surroundings and keeps what
// lies inside it as it is, so a square whose middle is paler (or darker) than its rim leaves a pale
// (or dark) oval in the spot; such a square is taken only when no square of even skin is found, the
// flattest first.
constexpr double kSourceRelief = 3.0;
// How far out, in radii, the squares tried last lie (twice the radius first).
constexpr int32_t kSourceFarthestStep = 4;
// A source pixel further than this from the spot's rim, in any channel, is taken for another region:
// the fixed part in levels, and the part in the rim's own spread (a beard's rim spreads widely, bare
// skin's hardly).
constexpr double kSourceFar = 80.0, kSourceFarSpread = 2.5;
constexpr int32_t kSourceFarEdge = 2;

struct Rect {
  int32_t c0, r0, c1, r1;  // inclusive, in patch coordinates
  int32_t Width() const { return c1 - c0 + 1; }
  int32_t Height() const { return r1 - r0 + 1; }
};

size_t Framed(int32_t rw, int32_t i, int32_t j) {
  return static_cast<size_t>(i + 1) * static_cast<size_t>(rw + 2) + static_cast<size_t>(j + 1);
}

// Step 4: pixels of A on a side of R that lies on the buffer's inner frame line get mark 2 where
// the run goes on along that side.
void MarkImageEdges(std::vector<uint8_t>& a, int32_t rw, int32_t rh, bool left, bool right, bool top,
                    bool bottom) {
  auto at = [&](int32_t i, int32_t j) -> uint8_t& {
    return a[static_cast<size_t>(i) * static_cast<size_t>(rw) + static_cast<size_t>(j)];
  };
  std::vector<std::pair<int32_t, int32_t>> marks;
  auto column = [&](int32_t j) {
    for (int32_t i = 1; i <= rh - 2; ++i)
      if (at(i, j) && at(i - 1, j) && at(i + 1, j)) marks.emplace_back(i, j);
  };
  auto row = [&](int32_t i) {
    for (int32_t j = 1; j <= rw - 2; ++j)
      if (at(i, j) && at(i, j - 1) && at(i, j + 1)) marks.emplace_back(i, j);
  };
  if (left) column(0);
  if (right) column(rw - 1);
  if (top) row(0);
  if (bottom) row(rh - 1);
  auto corner = [&](bool a1, bool a2, int32_t i, int32_t j) {
    if (a1 && a2 && at(i, j)) marks.emplace_back(i, j);
  };
  corner(left, top, 0, 0);
  corner(right, top, 0, rw - 1);
  corner(left, bottom, rh - 1, 0);
  corner(right, bottom, rh - 1, rw - 1);
  for (const auto& [i, j] : marks) at(i, j) = kEdgeMark;
}

// Step 5: the band along the ends of every horizontal and vertical run of A.
std::vector<uint8_t> FeatherBand(const std::vector<uint8_t>& a, int32_t rw, int32_t rh, int32_t n) {
  std::vector<uint8_t> band(a.size(), 0);
  auto walk = [&](int32_t lines, int32_t length, auto&& index) {
    for (int32_t line = 0; line < lines; ++line)
      for (int32_t s = 0; s < length;) {
        if (!a[index(line, s)]) {
          ++s;
          continue;
        }
        int32_t e = s;
        while (e < length && a[index(line, e)]) ++e;
        const int32_t len = e - s;
        if (len <= n) {
          for (int32_t k = s; k < e; ++k) band[index(line, k)] = kSet;
        } else {
          if (a[index(line, s)] != kEdgeMark)
            for (int32_t k = s; k < s + n; ++k) band[index(line, k)] = kSet;
          if (a[index(line, e - 1)] != kEdgeMark)
            for (int32_t k = e - n; k < e; ++k) band[index(line, k)] = kSet;
        }
        s = e;
      }
  };
  walk(rh, rw, [&](int32_t i, int32_t j) {
    return static_cast<size_t>(i) * static_cast<size_t>(rw) + static_cast<size_t>(j);
  });
  walk(rw, rh, [&](int32_t j, int32_t i) {
    return static_cast<size_t>(i) * static_cast<size_t>(rw) + static_cast<size_t>(j);
  });
  return band;
}

}  // namespace

int32_t SpotFillSolve(const SpotFillImage* source, SpotFillImage* dest, const SpotFillImage* patch,
                      const SpotFillImage* mask, int32_t x0, int32_t y0, int32_t n) {
  if (!mask || !dest || !source) return kSpotFillMissing;
  if (!patch || patch->width != mask->width || patch->height != mask->height) return kSpotFillSizeMismatch;
  if (!mask->pixels || !patch->pixels || !dest->pixels || !source->pixels) return kSpotFillNoPixels;
  if (patch->kind != dest->kind) return kSpotFillKindMismatch;
  if (dest->pixels != source->pixels) {
    if (dest->width != source->width || dest->height != source->height || dest->stride != source->stride)
      return kSpotFillLayoutMismatch;
    std::memcpy(dest->pixels, source->pixels,
                static_cast<size_t>(source->stride) * static_cast<size_t>(source->height));
  }
  const int32_t W = dest->width, H = dest->height;
  const int32_t pw = mask->width, ph = mask->height;
  auto m = [&](int32_t i, int32_t j) {
    return mask->pixels[static_cast<size_t>(i) * static_cast<size_t>(mask->stride) + static_cast<size_t>(j)];
  };

  // Step 2: the solve area.
  Rect r{pw, ph, -1, -1};
  for (int32_t i = 0; i < ph; ++i)
    for (int32_t j = 0; j < pw; ++j)
      if (m(i, j) > 64) r = Rect{std::min(r.c0, j), std::min(r.r0, i), std::max(r.c1, j), std::max(r.r1, i)};
  r.c0 = std::max(r.c0, 1 - x0), r.c1 = std::min(r.c1, W - x0 - 2);
  r.r0 = std::max(r.r0, 1 - y0), r.r1 = std::min(r.r1, H - y0 - 2);
  if (r.c1 < r.c0 || r.r1 < r.r0) return 0;
  const int32_t rw = r.Width(), rh = r.Height();
  const size_t cells = static_cast<size_t>(rw) * static_cast<size_t>(rh);
  const size_t framed = static_cast<size_t>(rw + 2) * static_cast<size_t>(rh + 2);
  try {
    std::vector<uint8_t> a(cells), s(cells), c(cells);
    for (int32_t i = 0; i < rh; ++i)
      for (int32_t j = 0; j < rw; ++j) {
        const uint8_t v = m(r.r0 + i, r.c0 + j);
        const size_t at = static_cast<size_t>(i) * static_cast<size_t>(rw) + static_cast<size_t>(j);
        a[at] = v >= 64 ? kSet : 0;
        s[at] = v >= 64 && v <= 192 ? kSet : 0;
        c[at] = v >= 192 ? kSet : 0;
      }
    MarkImageEdges(a, rw, rh, x0 + r.c0 == 1, x0 + r.c1 == W - 2, y0 + r.r0 == 1, y0 + r.r1 == H - 2);
    const std::vector<uint8_t> band = FeatherBand(a, rw, rh, n);

    // Step 6: the feather weights, once per spot.
    std::vector<uint8_t> weights(framed, 0);
    for (int32_t i = 0; i < rh; ++i)
      for (int32_t j = 0; j < rw; ++j)
        if (a[static_cast<size_t>(i) * static_cast<size_t>(rw) + static_cast<size_t>(j)])
          weights[Framed(rw, i, j)] = kSet;
    int32_t rc = MaskedPoissonSolve(weights.data(), band.data(), rw, rh, 2 * n);
    if (rc == kPoissonNoRegion) return 0;
    if (rc != 0) return rc;

    const bool anyS = std::any_of(s.begin(), s.end(), [](uint8_t v) { return v != 0; });
    const bool anyC = std::any_of(c.begin(), c.end(), [](uint8_t v) { return v != 0; });
    PoissonTwoLevel levels;
    if (anyS) {
      rc = BuildPoissonTwoLevel(s.data(), rw, rh, &levels);
      if (rc == kPoissonNoRegion) return 0;
      if (rc != 0) return rc;
    }
    const int32_t bpp = dest->kind == kSpotImageColor ? 3 : 1;
    auto destAt = [&](int32_t i, int32_t j, int32_t ch) -> uint8_t& {
      // R's pixel (i, j), frame included: buffer row y0 + r0 + i, column x0 + c0 + j.
      return dest
          ->pixels[static_cast<size_t>(y0 + r.r0 + i) * static_cast<size_t>(dest->stride) +
                   static_cast<size_t>(x0 + r.c0 + j) * static_cast<size_t>(bpp) + static_cast<size_t>(ch)];
    };
    auto patchAt = [&](int32_t i, int32_t j, int32_t ch) {
      return patch
          ->pixels[static_cast<size_t>(r.r0 + i) * static_cast<size_t>(patch->stride) +
                   static_cast<size_t>(r.c0 + j) * static_cast<size_t>(bpp) + static_cast<size_t>(ch)];
    };
    std::vector<uint8_t> p(framed), t(framed), o(framed);
    for (int32_t ch = 0; ch < bpp; ++ch) {
      for (int32_t i = -1; i <= rh; ++i)
        for (int32_t j = -1; j <= rw; ++j) o[Framed(rw, i, j)] = destAt(i, j, ch);
      p = o;
      for (int32_t i = 0; i < rh; ++i)
        for (int32_t j = 0; j < rw; ++j) {
          const size_t at = static_cast<size_t>(i) * static_cast<size_t>(rw) + static_cast<size_t>(j);
          if ((anyS && s[at]) || (anyC && c[at])) p[Framed(rw, i, j)] = patchAt(i, j, ch);
        }
      t = p;
      if (anyS) {
        rc = MaskedPoissonSolveTwoLevel(levels, p.data(), s.data(), rw, rh, kSolveIterations, t.data());
        if (rc != 0 && rc != kPoissonNoRegion) return rc;
      }
      for (int32_t i = 0; i < rh; ++i)
        for (int32_t j = 0; j < rw; ++j) {
          const size_t at = Framed(rw, i, j);
          const int32_t w = weights[at];
          t[at] = static_cast<uint8_t>((o[at] * (255 - w) + t[at] * w) / 255);
        }
      for (int32_t i = -1; i <= rh; ++i)
        for (int32_t j = -1; j <= rw; ++j) destAt(i, j, ch) = t[Framed(rw, i, j)];
    }
  } catch (const std::bad_alloc&) {
    return kSpotFillNoMemory;
  }
  return 0;
}

int32_t SpotFill(uint8_t* pixels, int32_t W, int32_t H, int32_t stride, int32_t cx, int32_t cy, int32_t r,
                 const uint8_t* regions) {
  if (!pixels || W <= 0 || H <= 0 || r <= 0 || stride < 3 * W) return -1;
  const int32_t yc = H - 1 - cy;
  const int32_t x0 = std::max(0, cx - r), x1 = std::min(W - 1, cx + r);
  const int32_t y0 = std::max(0, yc - r), y1 = std::min(H - 1, yc + r);
  if (x1 < x0 || y1 < y0) return -1;
  const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  auto px = [&](int32_t x, int32_t y) {
    return pixels + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 3;
  };

  // The best of the eight neighbouring squares, by the summed squared difference over the whole square.
  // Only squares that can give clean skin of the spot's kind take part: the blend keeps a square's
  // inner texture while shifting it to the surroundings, so a square holding part of another region in
  // its middle (the edge of a collar, a shadow, the lips), one far in colour from the rim around the
  // spot, or one smoother or rougher than that rim (bare skin for a spot in a beard, stubble for a spot
  // on a smooth cheek) would paint that region into the spot. When no square at twice the radius
  // qualifies, squares further out are tried; when none qualifies at all, the plain best is taken. A
  // square whose middle touches a feature of the face (lips, eyes, brows) other than the one the spot
  // lies on is never taken.
  const int64_t inner = static_cast<int64_t>(std::max(0, r - 2)) * std::max(0, r - 2);
  const int64_t reach = static_cast<int64_t>(r + 1) * (r + 1);
  auto inMiddle = [&](int32_t x, int32_t y) {
    const int64_t ddx = x - cx, ddy = y - yc;
    return ddx * ddx + ddy * ddy <= inner;
  };
  // The mean, the spread and the roughness (mean step to the right and downward neighbours, per channel)
  // of the square's rim (middle 0) or middle (1), moved by (ox, oy).
  struct Look {
    double mean[3] = {0, 0, 0}, spread[3] = {0, 0, 0}, rough = 0;
  };
  auto look = [&](int32_t ox, int32_t oy, bool middle) {
    Look l;
    double squares[3] = {0, 0, 0}, steps = 0;
    int64_t count = 0, stepCount = 0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        if (inMiddle(x, y) != middle) continue;
        const uint8_t* p = px(x + ox, y + oy);
        for (int k = 0; k < 3; ++k) l.mean[k] += p[k], squares[k] += static_cast<double>(p[k]) * p[k];
        ++count;
        if (x < x1 && inMiddle(x + 1, y) == middle) {
          const uint8_t* q = px(x + 1 + ox, y + oy);
          for (int k = 0; k < 3; ++k) steps += std::abs(p[k] - q[k]);
          ++stepCount;
        }
        if (y < y1 && inMiddle(x, y + 1) == middle) {
          const uint8_t* q = px(x + ox, y + 1 + oy);
          for (int k = 0; k < 3; ++k) steps += std::abs(p[k] - q[k]);
          ++stepCount;
        }
      }
    const double n = static_cast<double>(std::max<int64_t>(1, count));
    for (int k = 0; k < 3; ++k) {
      l.mean[k] /= n;
      l.spread[k] = std::sqrt(std::max(0.0, squares[k] / n - l.mean[k] * l.mean[k]));
    }
    l.rough = steps / (3.0 * static_cast<double>(std::max<int64_t>(1, stepCount)));
    return l;
  };
  const Look spotRim = look(0, 0, false);
  // The spot's own region, and whether a square's middle stays out of every other feature.
  const uint8_t own = regions ? regions[static_cast<size_t>(yc) * static_cast<size_t>(W) + cx] : 0;
  auto outsideFeatures = [&](int32_t ox, int32_t oy) {
    if (!regions) return true;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const int64_t ddx = x - cx, ddy = y - yc;
        if (ddx * ddx + ddy * ddy > reach) continue;
        const uint8_t kind =
            regions[static_cast<size_t>(y + oy) * static_cast<size_t>(W) + static_cast<size_t>(x + ox)];
        if (kind != kSpotRegionSkin && kind != own) return false;
      }
    return true;
  };
  // Every cell of the square's middle must be near the square's own rim, the middle as a whole near the
  // spot's rim in colour, and about as rough as it. The answer is the square's relief, -1 when it is
  // not clean skin.
  const int32_t cell = std::max(2, r / 3);
  auto cleanSkin = [&](int32_t ox, int32_t oy) -> double {
    const Look rim = look(ox, oy, false);
    int64_t cells = 0;
    double middle[3] = {0, 0, 0};
    for (int32_t by = y0; by + cell <= y1 + 1; by += cell)
      for (int32_t bx = x0; bx + cell <= x1 + 1; bx += cell) {
        const int64_t ddx = 2 * (bx - cx) + cell, ddy = 2 * (by - yc) + cell;  // twice the cell centre
        if (ddx * ddx + ddy * ddy > 4 * inner) continue;
        double mean[3] = {0, 0, 0};
        for (int32_t y = by; y < by + cell; ++y)
          for (int32_t x = bx; x < bx + cell; ++x) {
            const uint8_t* p = px(x + ox, y + oy);
            for (int k = 0; k < 3; ++k) mean[k] += p[k];
          }
        for (int k = 0; k < 3; ++k) {
          mean[k] /= static_cast<double>(cell * cell);
          if (std::abs(mean[k] - rim.mean[k]) > kSourceCellContrast) return -1.0;
          middle[k] += mean[k];
        }
        ++cells;
      }
    for (int k = 0; k < 3; ++k)
      if (cells && std::abs(middle[k] / static_cast<double>(cells) - spotRim.mean[k]) > kSourceDistance)
        return -1.0;
    const Look inside = look(ox, oy, true);
    if (inside.rough > kSourceRougher * spotRim.rough + kSourceRoughSlack ||
        inside.rough < spotRim.rough / kSourceRougher - kSourceRoughSlack)
      return -1.0;
    // The relief: the middle against the square's pixels along the edge of the fill, where the blend
    // joins the square to the spot's surroundings.
    double edge[3] = {0, 0, 0};
    int64_t edgeCount = 0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const int64_t ddx = x - cx, ddy = y - yc;
        if (inMiddle(x, y) || ddx * ddx + ddy * ddy > reach) continue;
        const uint8_t* p = px(x + ox, y + oy);
        for (int k = 0; k < 3; ++k) edge[k] += p[k];
        ++edgeCount;
      }
    double relief = 0;
    for (int k = 0; k < 3; ++k)
      relief = std::max(
          relief, std::abs(inside.mean[k] - edge[k] / static_cast<double>(std::max<int64_t>(1, edgeCount))));
    return relief;
  };
  const double start = 12.0 * r * r * 65025.0;
  int32_t bestDx = 0, bestDy = 0, evenDx = 0, evenDy = 0, cleanDx = 0, cleanDy = 0;
  bool found = false, foundEven = false, foundClean = false;
  double leastRelief = 0;
  for (int32_t step = 2; step <= kSourceFarthestStep && !foundEven; ++step) {
    double best = start, bestEven = start;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) {
        if (!dx && !dy) continue;
        const int64_t ox = static_cast<int64_t>(step) * r * dx, oy = static_cast<int64_t>(step) * r * dy;
        if (x0 + ox < 0 || x1 + ox > W - 1 || y0 + oy < 0 || y1 + oy > H - 1) continue;
        const int32_t sx = static_cast<int32_t>(ox), sy = static_cast<int32_t>(oy);
        if (!outsideFeatures(sx, sy)) continue;
        double score = 0;
        for (int32_t y = y0; y <= y1; ++y)
          for (int32_t x = x0; x <= x1; ++x) {
            const uint8_t* a = px(x, y);
            const uint8_t* b = px(x + sx, y + sy);
            for (int k = 0; k < 3; ++k) score += static_cast<double>((a[k] - b[k]) * (a[k] - b[k]));
          }
        // The plain best comes from the nearest squares that can be had.
        if (score < best && !found) bestDx = sx, bestDy = sy;
        if (score < best) best = score;
        if (score >= start) continue;
        const double relief = cleanSkin(sx, sy);
        if (relief < 0) continue;
        if (relief <= kSourceRelief && score < bestEven) {
          bestEven = score, evenDx = sx, evenDy = sy, foundEven = true;
        }
        if (!foundClean || relief < leastRelief) {
          leastRelief = relief, cleanDx = sx, cleanDy = sy, foundClean = true;
        }
      }
    if (best < start) found = true;
  }
  if (foundEven) {
    bestDx = evenDx, bestDy = evenDy;
  } else if (foundClean) {
    bestDx = cleanDx, bestDy = cleanDy;
  }
  if (!found) return -1;
  std::vector<uint8_t> patchPixels, maskPixels;
  const int32_t patchStride = (3 * w + 3) & ~3;
  try {
    patchPixels.resize(static_cast<size_t>(patchStride) * static_cast<size_t>(h));
    maskPixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t ddx = x0 + x - cx, ddy = y0 + y - yc;
      maskPixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          ddx * ddx + ddy * ddy <= reach ? 128 : 0;
    }
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(patchPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(patchStride),
                px(x0 + bestDx, y0 + y + bestDy), static_cast<size_t>(w) * 3);
  // Pixels of the source square far in colour from the spot's rim, beyond what the rim itself spreads,
  // belong to another region (a collar's edge, a strand of hair on bare skin): they and the soft edge
  // around them (two pixels) are given the rim's colour, so that the blend does not carry that region's
  // edges into the spot. A textured rim (a beard) keeps its own hairs.
  auto patchAt = [&](int32_t x, int32_t y) {
    return patchPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(patchStride) +
           static_cast<size_t>(x) * 3;
  };
  std::vector<uint8_t> far(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = patchAt(x, y);
      for (int k = 0; k < 3; ++k)
        if (std::abs(p[k] - spotRim.mean[k]) > kSourceFar + kSourceFarSpread * spotRim.spread[k])
          far[static_cast<size_t>(y) * static_cast<size_t>(w) + x] = 1;
    }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      bool near = false;
      for (int32_t j = std::max(0, y - kSourceFarEdge); j <= std::min(h - 1, y + kSourceFarEdge) && !near;
           ++j)
        for (int32_t i = std::max(0, x - kSourceFarEdge); i <= std::min(w - 1, x + kSourceFarEdge); ++i)
          if (far[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)]) near = true;
      if (near)
        for (int k = 0; k < 3; ++k) patchAt(x, y)[k] = static_cast<uint8_t>(std::lround(spotRim.mean[k]));
    }
  SpotFillImage buffer{W, H, kSpotImageColor, stride, pixels};
  const SpotFillImage patch{w, h, kSpotImageColor, patchStride, patchPixels.data()};
  const SpotFillImage mask{w, h, kSpotImageMask, w, maskPixels.data()};
  return SpotFillSolve(&buffer, &buffer, &patch, &mask, x0, y0, 3) == 0 ? 0 : -1;
}

}  // namespace MyApp
