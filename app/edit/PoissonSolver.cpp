/*
 * Turns a mask into a linear system over its pixels and solves it in integers. BuildPoissonRegion
 * numbers the pixels and finds their neighbours and runs; MaskedPoissonSolve derives the right
 * side from the plane, lets Iterate refine a copy of the pixel values and writes the plane only at
 * the end, so that PoissonRunLineFallback still finds the untouched guide when the iteration
 * fails. The two-level pair solves every second pixel first, spreads the change over the inner
 * blocks and then solves the remaining edge pixels against them. A prebuilt region or level set
 * must come from the same mask and size as the planes it is used with.
 */
#include "app/edit/PoissonSolver.h"

#include <algorithm>
#include <new>

namespace MyApp {

namespace {

// A pixel value of 255 becomes 133693440, which leaves a factor of 16 before 32 bits overflow.
constexpr int32_t kShift = 19;  // solution values are pixel values x 2^19
// Both limits apply to the sum of squared residuals over the region, in squared pixel levels, not
// to an average per pixel.
constexpr int32_t kSuccessResidual = 200;
constexpr int32_t kLargeResidual = 100000;

// Arithmetic the solver defines as 32-bit wrapping.
int32_t Wrap(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

size_t PlaneAt(int32_t columns, int32_t i, int32_t j) {
  // Grid (i, j) is plane (i + 1, j + 1); i and j may be -1 or the side length (the frame).
  return static_cast<size_t>(i + 1) * static_cast<size_t>(columns + 2) + static_cast<size_t>(j + 1);
}

// (A v)_p = 4 v_p - the region neighbours' v.
void ApplyLaplacian(const PoissonRegion& g, const std::vector<int32_t>& v, std::vector<int32_t>* out) {
  // The result must go to another vector than v, because later pixels still read the old values of
  // earlier ones. Neighbours outside the region add nothing here; their values are already in the
  // right side.
  const size_t n = v.size();
  for (size_t p = 0; p < n; ++p) {
    int64_t s = 4 * static_cast<int64_t>(v[p]);
    for (const auto& side : g.nb)
      if (side[p] >= 0) s -= v[static_cast<size_t>(side[p])];
    (*out)[p] = Wrap(s);
  }
}

void Residual(const PoissonRegion& g, const std::vector<int32_t>& rhs, const std::vector<int32_t>& x,
              std::vector<int32_t>* scratch, std::vector<int32_t>* r) {
  ApplyLaplacian(g, x, scratch);
  for (size_t p = 0; p < x.size(); ++p)
    (*r)[p] = Wrap((static_cast<int64_t>(rhs[p]) << kShift) - static_cast<int64_t>((*scratch)[p]));
}

// Conjugate gradients; 0 or kPoissonStalled.
int32_t Iterate(const PoissonRegion& g, const std::vector<int32_t>& rhs, std::vector<int32_t>* xv,
                int32_t iterations) {
  std::vector<int32_t>& x = *xv;
  const size_t n = x.size();
  std::vector<int32_t> r(n), d(n), w(n), scratch(n);
  Residual(g, rhs, x, &scratch, &r);
  d = r;
  int32_t h = PoissonDot(r.data(), r.data(), n);
  if (h <= 0) return 0;
  // Counting starts at 1, so a limit of 50 allows at most 49 steps.
  for (int32_t k = 1; k < iterations; ++k) {
    ApplyLaplacian(g, d, &w);
    const int32_t u = PoissonDot(d.data(), w.data(), n);
    // A step length needs a positive d·Ad. Without one the present x is kept if its residual is
    // small enough; otherwise the caller is told to fall back.
    if (u <= 0) return h > kLargeResidual ? kPoissonStalled : 0;
    const int64_t alpha = PoissonRatio(h, u);
    for (size_t p = 0; p < n; ++p) x[p] = Wrap(x[p] + ((alpha * d[p]) >> 30));
    Residual(g, rhs, x, &scratch, &r);
    const int32_t b = PoissonDot(r.data(), r.data(), n);
    // A sum of squares can be negative only after wrapping in 32 bits, a sign that the iteration
    // has diverged.
    if (b < 0) return kPoissonStalled;
    if (b <= kSuccessResidual) return 0;
    const int64_t beta = PoissonRatio(b, h);
    // The ratio wraps to a negative number when the residual at least doubles: b = 2h gives 2 <<
    // 30, which is the sign bit.
    if (beta < 0) return b > kLargeResidual ? kPoissonStalled : 0;
    for (size_t p = 0; p < n; ++p) d[p] = Wrap(((beta * d[p]) >> 30) + r[p]);
    h = b;
  }
  return 0;
}

uint8_t Clamp255(int64_t v) {
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// Solves each run exactly along its line (2 on the diagonal, -1 beside it); the values in units of
// 2^-11 go to `out`, one per run pixel in run order.
void SolveRun(const std::vector<int32_t>& y, std::vector<int64_t>* e, std::vector<int64_t>* s) {
  const size_t n = y.size();
  (*e)[0] = static_cast<int64_t>(y[0]) * 2048;
  for (size_t k = 2; k <= n; ++k)
    (*e)[k - 1] = (static_cast<int64_t>(k - 1) * (*e)[k - 2]) / static_cast<int64_t>(k) +
                  static_cast<int64_t>(y[k - 1]) * 2048;
  (*s)[n - 1] = (*e)[n - 1] * static_cast<int64_t>(n) / static_cast<int64_t>(n + 1);
  for (size_t k = n - 1; k >= 1; --k)
    (*s)[k - 1] = static_cast<int64_t>(k) * ((*s)[k] + (*e)[k - 1]) / static_cast<int64_t>(k + 1);
}

}  // namespace

int32_t PoissonRunLineFallback(uint8_t* plane, const PoissonRegion& g) {
  const int32_t cols = g.columns;
  std::vector<int32_t> y;
  std::vector<int64_t> e, s;
  try {
    y.resize(g.longestRun);
    e.resize(g.longestRun);
    s.resize(g.longestRun);
  } catch (const std::bad_alloc&) {
    return kPoissonNoMemory;
  }
  // The column results are kept apart from the plane, because the row runs must still read the
  // original guide values.
  std::vector<int32_t> fromColumns(static_cast<size_t>(g.rows) * static_cast<size_t>(cols), 0);
  // One run along a line: values at positions start..end-1, L before, R after.
  auto solve = [&](const PoissonRegion::Run& run, bool column, auto&& store) {
    const size_t n = static_cast<size_t>(run.end - run.start);
    auto value = [&](int32_t at) -> int32_t {
      return column ? plane[PlaneAt(cols, at, run.line)] : plane[PlaneAt(cols, run.line, at)];
    };
    const int32_t left = value(run.start - 1), right = value(run.end);
    y.assign(n, 0);
    if (n == 1) {
      // A single pixel has no neighbour in its run to differ from, so it becomes the mean of the
      // two values beside it.
      y[0] = left + right;
    } else {
      // At the ends the outside value enters as it is and only the step towards the inside comes
      // from the guide, as in the right side of MaskedPoissonSolve.
      y[0] = left + (value(run.start) - value(run.start + 1));
      for (size_t k = 1; k + 1 < n; ++k) {
        const int32_t at = run.start + static_cast<int32_t>(k);
        y[k] = 2 * value(at) - value(at - 1) - value(at + 1);
      }
      y[n - 1] = right + (value(run.end - 1) - value(run.end - 2));
    }
    SolveRun(y, &e, &s);
    for (size_t k = 0; k < n; ++k) store(run.start + static_cast<int32_t>(k), s[k]);
  };
  for (const auto& run : g.columnRuns)
    solve(run, true, [&](int32_t row, int64_t v) {
      fromColumns[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(run.line)] =
          v >= 524288 ? 255
          : v < 0     ? 0
                      : static_cast<int32_t>(v >> 11);
    });
  std::vector<std::pair<size_t, uint8_t>> results;
  results.reserve(g.row.size());
  for (const auto& run : g.rowRuns)
    solve(run, false, [&](int32_t col, int64_t v) {
      const int64_t c =
          fromColumns[static_cast<size_t>(run.line) * static_cast<size_t>(cols) + static_cast<size_t>(col)];
      // Every region pixel lies in exactly one column run and one row run, so c is always set. A
      // row value of 110.5 and a column value of 100 give (110 + 100) >> 1 = 105.
      results.emplace_back(PlaneAt(cols, run.line, col), Clamp255(((v >> 11) + c) >> 1));
    });
  for (const auto& [at, v] : results) plane[at] = v;
  return 0;
}

// Each product carries 38 fraction bits. Whole units and the next ten bits are summed apart, so
// small products still count: two products of one half add 512 each to s2, and 1024 >> 10 carries
// one unit. The sum wraps in 32 bits, which Iterate detects by its sign.
int32_t PoissonDot(const int32_t* u, const int32_t* v, size_t n) {
  uint32_t s1 = 0, s2 = 0;
  for (size_t p = 0; p < n; ++p) {
    const int64_t product = static_cast<int64_t>(u[p]) * v[p];
    s1 += static_cast<uint32_t>(static_cast<int32_t>(product >> 38));
    s2 += static_cast<uint32_t>((product >> 28) & 1023);
  }
  return static_cast<int32_t>(s1 + (s2 >> 10));
}

// Long division, one fraction bit per round: 3 / 2 gives 1 << 30 plus a first fraction bit,
// 1610612736. With a positive b the rest stays below b, so doubling it fits in 32 bits. Only
// quotients below 2 are sure to come out non-negative.
int32_t PoissonRatio(int32_t a, int32_t b) {
  if (b == 0) return -1;
  const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  uint32_t result = (ua / ub) << 30;
  uint32_t rest = ua % ub, fraction = 0;
  for (int i = 0; i < 30; ++i) {
    rest <<= 1;
    fraction <<= 1;
    if (rest >= ub) {
      rest -= ub;
      fraction |= 1;
    }
  }
  return static_cast<int32_t>(result + fraction);
}

int32_t BuildPoissonRegion(const uint8_t* mask, int32_t columns, int32_t rows, PoissonRegion* g) {
  if (!mask || !g) return kPoissonMissing;
  *g = PoissonRegion{};
  // The side limit also keeps the run ends, which may equal the side length, within int16_t.
  if (columns <= 0 || rows <= 0 || columns > kPoissonMaxSide || rows > kPoissonMaxSide)
    return kPoissonNoRegion;
  g->columns = columns, g->rows = rows;
  const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  // Maps a grid cell to its place in the raster-ordered pixel list, -1 for cells outside the mask;
  // neighbours and runs are both read from it.
  std::vector<int32_t> index(cells, -1);
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < columns; ++j)
      if (mask[static_cast<size_t>(i) * static_cast<size_t>(columns) + static_cast<size_t>(j)]) {
        index[static_cast<size_t>(i) * static_cast<size_t>(columns) + static_cast<size_t>(j)] =
            static_cast<int32_t>(g->row.size());
        g->row.push_back(i);
        g->col.push_back(j);
      }
  if (g->row.empty()) return kPoissonNoRegion;
  auto at = [&](int32_t i, int32_t j) -> int32_t {
    if (i < 0 || j < 0 || i >= rows || j >= columns) return -1;
    return index[static_cast<size_t>(i) * static_cast<size_t>(columns) + static_cast<size_t>(j)];
  };
  const size_t n = g->row.size();
  for (auto& side : g->nb) side.resize(n);
  for (size_t p = 0; p < n; ++p) {
    const int32_t i = g->row[p], j = g->col[p];
    g->nb[0][p] = at(i, j - 1);
    g->nb[1][p] = at(i, j + 1);
    g->nb[2][p] = at(i - 1, j);
    g->nb[3][p] = at(i + 1, j);
  }
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < columns;) {
      if (at(i, j) < 0) {
        ++j;
        continue;
      }
      const int32_t start = j;
      while (j < columns && at(i, j) >= 0) ++j;
      g->rowRuns.push_back({static_cast<int16_t>(start), static_cast<int16_t>(j), static_cast<int16_t>(i)});
      // The longest run of either direction sizes the work buffers of PoissonRunLineFallback.
      g->longestRun = std::max(g->longestRun, static_cast<size_t>(j - start));
    }
  for (int32_t j = 0; j < columns; ++j)
    for (int32_t i = 0; i < rows;) {
      if (at(i, j) < 0) {
        ++i;
        continue;
      }
      const int32_t start = i;
      while (i < rows && at(i, j) >= 0) ++i;
      g->columnRuns.push_back(
          {static_cast<int16_t>(start), static_cast<int16_t>(i), static_cast<int16_t>(j)});
      g->longestRun = std::max(g->longestRun, static_cast<size_t>(i - start));
    }
  return 0;
}

int32_t MaskedPoissonSolve(uint8_t* plane, const uint8_t* mask, int32_t columns, int32_t rows,
                           int32_t iterations, const PoissonRegion* prebuilt) {
  if (!plane || !mask) return kPoissonMissing;
  PoissonRegion own;
  const PoissonRegion* g = prebuilt;
  if (!g) {
    const int32_t rc = BuildPoissonRegion(mask, columns, rows, &own);
    if (rc != 0) return rc;
    g = &own;
  }
  const size_t n = g->row.size();
  if (n == 0) return kPoissonNoRegion;
  try {
    std::vector<int32_t> rhs(n), x(n);
    for (size_t p = 0; p < n; ++p) {
      const int32_t i = g->row[p], j = g->col[p];
      const int32_t gp = plane[PlaneAt(columns, i, j)];
      const int32_t around[4][2] = {{i, j - 1}, {i, j + 1}, {i - 1, j}, {i + 1, j}};
      int32_t b = 0;
      for (int s = 0; s < 4; ++s) {
        const int32_t gq = plane[PlaneAt(columns, around[s][0], around[s][1])];
        // A neighbour inside the region gives the guide's step, one outside gives its own value.
        // With 100 here, 120 outside and 98, 100 and 103 inside, b = 120 + 2 + 0 - 3 = 119.
        b += g->nb[s][p] >= 0 ? gp - gq : gq;
      }
      rhs[p] = static_cast<int16_t>(b);
      x[p] = gp << kShift;
    }
    const int32_t rc = Iterate(*g, rhs, &x, iterations);
    // The plane has not been written yet, so the fallback starts from the original guide and
    // boundary.
    if (rc != 0) return PoissonRunLineFallback(plane, *g);
    for (size_t p = 0; p < n; ++p) plane[PlaneAt(columns, g->row[p], g->col[p])] = Clamp255(x[p] >> kShift);
  } catch (const std::bad_alloc&) {
    return PoissonRunLineFallback(plane, *g);
  }
  return 0;
}

int32_t BuildPoissonTwoLevel(const uint8_t* mask, int32_t w, int32_t h, PoissonTwoLevel* out) {
  if (!mask || !out) return kPoissonMissing;
  *out = PoissonTwoLevel{};
  if (w <= 0 || h <= 0) return kPoissonNoRegion;
  out->columns = w, out->rows = h;
  // Rounding up gives the last pixel of an odd side its own sample: a width of 7 has coarse
  // columns 0 to 3, taken from pixels 0, 2, 4 and 6.
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  out->coarseColumns = cw, out->coarseRows = ch;
  auto m = [&](int32_t i, int32_t j) {
    return mask[static_cast<size_t>(i) * static_cast<size_t>(w) + static_cast<size_t>(j)];
  };
  out->coarseMask.resize(static_cast<size_t>(cw) * static_cast<size_t>(ch));
  for (int32_t i = 0; i < ch; ++i)
    for (int32_t j = 0; j < cw; ++j)
      out->coarseMask[static_cast<size_t>(i) * static_cast<size_t>(cw) + static_cast<size_t>(j)] =
          m(2 * i, 2 * j);
  out->edgeMask.assign(mask, mask + static_cast<size_t>(w) * static_cast<size_t>(h));
  out->clearedBlock.assign(static_cast<size_t>(cw) * static_cast<size_t>(ch), 0);
  // A 2x2 block leaves the edge mask only if the 3x3 pixels from its corner are all in the mask,
  // so that the four coarse samples around it are solved ones. The test reads the original mask,
  // not the one being cleared. In a full 5x5 mask rows and columns 0 to 3 are cleared, and row 4
  // and column 4 stay.
  for (int32_t k = 0; 2 * k < h - 2; ++k)
    for (int32_t mm = 0; 2 * mm < w - 2; ++mm) {
      bool whole = true;
      for (int32_t i = 2 * k; i <= 2 * k + 2 && whole; ++i)
        for (int32_t j = 2 * mm; j <= 2 * mm + 2; ++j)
          if (!m(i, j)) {
            whole = false;
            break;
          }
      if (!whole) continue;
      out->clearedBlock[static_cast<size_t>(k) * static_cast<size_t>(cw) + static_cast<size_t>(mm)] = 1;
      for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx)
          out->edgeMask[static_cast<size_t>(2 * k + dy) * static_cast<size_t>(w) +
                        static_cast<size_t>(2 * mm + dx)] = 0;
    }
  int32_t rc = BuildPoissonRegion(out->coarseMask.data(), cw, ch, &out->coarse);
  // A mask that covers no pixel with even row and column has no coarse region and ends here with
  // kPoissonNoRegion.
  if (rc != 0) return rc;
  rc = BuildPoissonRegion(out->edgeMask.data(), w, h, &out->edge);
  // An edge mask left empty (everything went to the coarse level) solves nothing at full size.
  return rc == kPoissonNoRegion ? 0 : rc;
}

int32_t MaskedPoissonSolveTwoLevel(const PoissonTwoLevel& lv, const uint8_t* source, const uint8_t* mask,
                                   int32_t w, int32_t h, int32_t iterations, uint8_t* output) {
  if (!source || !mask || !output) return kPoissonMissing;
  if (w != lv.columns || h != lv.rows) return kPoissonMissing;
  const int32_t cw = lv.coarseColumns, ch = lv.coarseRows;
  std::vector<uint8_t> coarse(static_cast<size_t>(cw + 2) * static_cast<size_t>(ch + 2));
  auto cAt = [&](int32_t i, int32_t j) -> uint8_t& { return coarse[PlaneAt(cw, i, j)]; };
  auto src = [&](int32_t i, int32_t j) { return source[PlaneAt(w, i, j)]; };
  for (int32_t i = 0; i < ch; ++i)
    for (int32_t j = 0; j < cw; ++j) cAt(i, j) = src(2 * i, 2 * j);
  // The coarse frame comes straight from the source's frame, so the coarse solve joins the same
  // surroundings as the full-size one.
  for (int32_t j = 0; j < cw; ++j) {
    cAt(-1, j) = src(-1, 2 * j);
    cAt(ch, j) = src(h, 2 * j);
  }
  for (int32_t i = 0; i < ch; ++i) {
    cAt(i, -1) = src(2 * i, -1);
    cAt(i, cw) = src(2 * i, w);
  }
  cAt(-1, -1) = src(-1, -1), cAt(-1, cw) = src(-1, w), cAt(ch, -1) = src(h, -1), cAt(ch, cw) = src(h, w);
  const int32_t rc = MaskedPoissonSolve(coarse.data(), lv.coarseMask.data(), cw, ch, iterations, &lv.coarse);
  // Output is still untouched when the coarse solve reports an error.
  if (rc != 0) return rc;
  // The correction, not the solution, is spread over each cleared block, so the guide's texture stays.
  for (int32_t k = 0; k < ch; ++k)
    for (int32_t m = 0; m < cw; ++m) {
      if (!lv.clearedBlock[static_cast<size_t>(k) * static_cast<size_t>(cw) + static_cast<size_t>(m)])
        continue;
      // The change made by the coarse solve at the block's four corner samples. The weights below
      // add up to 4: with tl = 10 and tr = 20, the pixel at dx = 1, dy = 0 gets (2 * 10 + 2 * 20)
      // / 4 = 15.
      const int32_t tl = cAt(k, m) - src(2 * k, 2 * m), tr = cAt(k, m + 1) - src(2 * k, 2 * m + 2);
      const int32_t bl = cAt(k + 1, m) - src(2 * k + 2, 2 * m),
                    br = cAt(k + 1, m + 1) - src(2 * k + 2, 2 * m + 2);
      for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx) {
          const int32_t c =
              ((2 - dx) * (2 - dy) * tl + dx * (2 - dy) * tr + (2 - dx) * dy * bl + dx * dy * br) / 4;
          output[PlaneAt(w, 2 * k + dy, 2 * m + dx)] = Clamp255(src(2 * k + dy, 2 * m + dx) + c);
        }
    }
  if (lv.edge.row.empty()) return 0;
  // The blocks just written lie outside the edge mask and act as fixed boundary values. The edge
  // pixels must still hold the guide, which is why output has to start as a copy of the source.
  return MaskedPoissonSolve(output, lv.edgeMask.data(), w, h, iterations, &lv.edge);
}

}  // namespace MyApp
