/*
 * Turns a mask into horizontal and vertical runs plus a table of neighbours, then finds pixel
 * values whose differences match the plane's inside pixels while the pixels around them stay
 * fixed. Patchwell_BuildRuns has to succeed first, and Patchwell_Solve then only reads the
 * structure, so one structure can serve several planes of the same mask. The solver takes its
 * equations from the plane, overwrites the inside pixels with averaged line solutions, refines
 * those in fixed point and writes them back as bytes.
 */
#include "engine/skin/clone/PatchSolver.h"

#include <algorithm>
#include <cstring>

#include "engine/skin/SkinMask.h"

namespace {

// Returns null for an empty request and for one above 2^31 - 1 bytes, so callers report both as a
// memory failure.
template <typename T>
T* Take(MemMgr* mgr, int64_t n) {
  if (n <= 0 || n * static_cast<int64_t>(sizeof(T)) > 0x7FFFFFFF) return nullptr;
  return static_cast<T*>(MemAlloc(mgr, static_cast<uint32_t>(n * sizeof(T))));
}

// Exact solution of 2 x_k - x_(k-1) - x_(k+1) = r_k along a run, 11-bit fixed point.
void LineSolve(const int16_t* r, int32_t n, int64_t* c, int64_t* x) {
  // Elimination without a stored matrix: the pivots of this system are (k + 2) / (k + 1), so plain
  // integer factors suffice. For r = {3, 0}, c becomes 6144, 3072 and x becomes 4096, 2048, which
  // is 2 and 1 after dropping 11 bits.
  c[0] = static_cast<int64_t>(r[0]) * 2048;
  for (int32_t k = 1; k < n; ++k) c[k] = (k * c[k - 1]) / (k + 1) + static_cast<int64_t>(r[k]) * 2048;
  x[n - 1] = (n * c[n - 1]) / (n + 1);
  for (int32_t k = n - 2; k >= 0; --k) x[k] = ((k + 1) * (x[k + 1] + c[k])) / (k + 2);
}

// One-dimensional right-hand side of a run from its samples and the two outside neighbours.
void RunRhs(const uint8_t* p, int64_t step, int32_t n, int16_t* out) {
  // Reads one sample beyond each end of the run, so the plane needs its one-pixel frame.
  const int32_t before = p[-step], after = p[n * step];
  // A lone pixel has no inside neighbour and so no gradient: the equation is 2x = before + after.
  if (n == 1) {
    out[0] = static_cast<int16_t>(before + after);
    return;
  }
  auto at = [&](int32_t k) { return static_cast<int32_t>(p[k * step]); };
  // An end sample contributes its difference to the one inside neighbour, plus the fixed value
  // outside. Multiplying by 128 and shifting by 7 leaves the difference unchanged.
  out[0] = static_cast<int16_t>(((128 * (at(0) - at(1))) >> 7) + before);
  for (int32_t k = 1; k < n - 1; ++k) out[k] = static_cast<int16_t>(2 * at(k) - at(k - 1) - at(k + 1));
  out[n - 1] = static_cast<int16_t>(((128 * (at(n - 1) - at(n - 2))) >> 7) + after);
}

// Q19 inner product: per-term products shifted by 19, the sum shifted by 19, low 32 bits.
int32_t Dot(const int32_t* a, const int32_t* b, int32_t n) {
  // Two Q19 factors give Q38; the two shifts bring the result down to whole units. A single pair
  // of 3.0 and 3.0 yields 9.
  int64_t s = 0;
  for (int32_t i = 0; i < n; ++i) s += (static_cast<int64_t>(a[i]) * b[i]) >> 19;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(s >> 19)));
}

// y += (f * v) >> 30 per variable; the factor is 64-bit, the product exact, the low 32 bits added.
void Axpy(int32_t* y, int64_t f, const int32_t* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // A 64-bit factor times a 32-bit value can exceed 64 bits, hence the 128-bit product.
    const __int128 p = static_cast<__int128>(f) * v[i];
    const uint32_t add = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(p >> 30)));
    y[i] = static_cast<int32_t>(static_cast<uint32_t>(y[i]) + add);
  }
}

// Four times each variable minus its inside neighbours. Outside neighbours are left out because
// their values already sit in the right-hand side. Unsigned arithmetic keeps any wrap-around
// defined.
void Apply(const Patchwell_RunStructure* s, const int32_t* x, int32_t* out) {
  for (int32_t i = 0; i < s->variables; ++i) {
    uint32_t v = static_cast<uint32_t>(x[i]) * 4u;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t q = s->neighbour[4 * i + k];
      if (q >= 0) v -= static_cast<uint32_t>(x[q]);
    }
    out[i] = static_cast<int32_t>(v);
  }
}

// b holds whole levels and is shifted to Q19 to match ax, which is scratch space for the caller.
void Residual(const Patchwell_RunStructure* s, const int32_t* b, const int32_t* x, int32_t* ax, int32_t* r) {
  Apply(s, x, ax);
  for (int32_t i = 0; i < s->variables; ++i)
    r[i] = static_cast<int32_t>((static_cast<uint32_t>(b[i]) << 19) - static_cast<uint32_t>(ax[i]));
}

}  // namespace

// Counts runs and variables first, allocates exactly that much, then fills. The structure keeps
// the mask pointer, and an empty mask returns before anything is allocated.
int32_t Patchwell_BuildRuns(MemMgr* mgr, Patchwell_RunStructure* s, const KFS_SkinMask* mask) {
  // Null pointers from the start let Patchwell_FreeRuns clean up after a partly failed allocation.
  std::memset(s, 0, sizeof(*s));
  const int32_t w = mask->width, h = mask->height;
  s->width = w, s->height = h, s->mask = mask;
  int64_t rows = 0, cols = 0, vars = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = KFS_MaskRow(mask, y);
    for (int32_t x = 0; x < w; ++x) {
      if (!Patchwell_Inside(row[x])) continue;
      ++vars;
      if (x == 0 || !Patchwell_Inside(row[x - 1])) ++rows;
      if (y == 0 || !Patchwell_Inside(KFS_MaskRow(mask, y - 1)[x])) ++cols;
    }
  }
  if (rows == 0 || cols == 0) return KFS_ERR_EMPTY_CLONE;
  s->rowRuns = Take<Patchwell_Run>(mgr, rows);
  s->columnRuns = Take<Patchwell_Run>(mgr, cols);
  s->position = Take<int32_t>(mgr, vars);
  s->neighbour = Take<int32_t>(mgr, 4 * vars);
  int32_t* index = Take<int32_t>(mgr, static_cast<int64_t>(w) * h);
  if (!s->rowRuns || !s->columnRuns || !s->position || !s->neighbour || !index) {
    if (index) MemFree(mgr, index);
    Patchwell_FreeRuns(mgr, s);
    return KFS_ERR_MEMORY;
  }
  int32_t n = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = KFS_MaskRow(mask, y);
    for (int32_t x = 0; x < w; ++x) {
      index[y * w + x] = -1;
      if (!Patchwell_Inside(row[x])) continue;
      if (x == 0 || !Patchwell_Inside(row[x - 1])) {
        int32_t e = x;
        while (e < w && Patchwell_Inside(row[e])) ++e;
        s->rowRuns[s->rowRunCount++] =
            Patchwell_Run{static_cast<int16_t>(x), static_cast<int16_t>(e), static_cast<int16_t>(y)};
      }
      // Numbering follows the row runs, so the row right-hand sides in Patchwell_Solve line up
      // with the variables.
      index[y * w + x] = n;
      s->position[n++] = y * w + x;
    }
  }
  s->variables = n;
  for (int32_t x = 0; x < w; ++x)
    for (int32_t y = 0; y < h; ++y) {
      // Only the topmost pixel of a vertical run opens one; the others are covered by the scan for
      // its end.
      if (index[y * w + x] < 0 || (y > 0 && index[(y - 1) * w + x] >= 0)) continue;
      int32_t e = y;
      while (e < h && index[e * w + x] >= 0) ++e;
      s->columnRuns[s->columnRunCount++] =
          Patchwell_Run{static_cast<int16_t>(y), static_cast<int16_t>(e), static_cast<int16_t>(x)};
    }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = s->position[i] % w, y = s->position[i] / w;
    int32_t* nb = s->neighbour + 4 * i;
    // The order left, right, up, down must match nx and ny in Patchwell_Solve.
    nb[0] = x > 0 ? index[y * w + x - 1] : -1;
    nb[1] = x + 1 < w ? index[y * w + x + 1] : -1;
    nb[2] = y > 0 ? index[(y - 1) * w + x] : -1;
    nb[3] = y + 1 < h ? index[(y + 1) * w + x] : -1;
  }
  MemFree(mgr, index);
  return 0;
}

// Clearing the pointers makes a second call harmless.
void Patchwell_FreeRuns(MemMgr* mgr, Patchwell_RunStructure* s) {
  if (s->rowRuns) MemFree(mgr, s->rowRuns);
  if (s->columnRuns) MemFree(mgr, s->columnRuns);
  if (s->position) MemFree(mgr, s->position);
  if (s->neighbour) MemFree(mgr, s->neighbour);
  s->rowRuns = nullptr, s->columnRuns = nullptr, s->position = nullptr, s->neighbour = nullptr;
}

int32_t Patchwell_Solve(MemMgr* mgr, uint8_t* plane, int32_t pitch, const Patchwell_RunStructure* s,
                        int32_t iterations) {
  if (iterations < 0 || s->rowRunCount <= 0 || s->columnRunCount <= 0) return 0;
  const int32_t w = s->width, h = s->height, n = s->variables;
  auto px = [&](int32_t x, int32_t y) -> uint8_t& {
    // Mask coordinates -1 and w or h address the frame, which is read but not written.
    return plane[static_cast<int64_t>(y + 1) * pitch + x + 1];
  };
  const int32_t longest = std::max(w, h);
  int16_t* rowRhs = Take<int16_t>(mgr, n);
  int16_t* colRhs = Take<int16_t>(mgr, n);
  int32_t* b = Take<int32_t>(mgr, n);
  int32_t* x = Take<int32_t>(mgr, n);
  int32_t* r = Take<int32_t>(mgr, n);
  int32_t* p = Take<int32_t>(mgr, n);
  int32_t* q = Take<int32_t>(mgr, n);
  int64_t* cbuf = Take<int64_t>(mgr, longest);
  int64_t* xbuf = Take<int64_t>(mgr, longest);
  int32_t rc = 0;
  if (!rowRhs || !colRhs || !b || !x || !r || !p || !q || !cbuf || !xbuf) {
    rc = KFS_ERR_MEMORY;
  } else {
    // Right-hand sides from the input plane, before anything is written.
    int32_t o = 0;
    for (int32_t k = 0; k < s->rowRunCount; ++k) {
      const Patchwell_Run& run = s->rowRuns[k];
      RunRhs(&px(run.start, run.line), 1, run.end - run.start, rowRhs + o);
      o += run.end - run.start;
    }
    o = 0;
    for (int32_t k = 0; k < s->columnRunCount; ++k) {
      const Patchwell_Run& run = s->columnRuns[k];
      RunRhs(&px(run.line, run.start), pitch, run.end - run.start, colRhs + o);
      o += run.end - run.start;
    }
    // An inside neighbour adds the difference c - v, an outside one its own value, which ties the
    // solution to the frame.
    for (int32_t i = 0; i < n; ++i) {
      const int32_t xx = s->position[i] % w, yy = s->position[i] / w;
      const int32_t c = px(xx, yy);
      const int32_t nx[4] = {xx - 1, xx + 1, xx, xx}, ny[4] = {yy, yy, yy - 1, yy + 1};
      int32_t sum = 0;
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t v = px(nx[k], ny[k]);
        sum += s->neighbour[4 * i + k] >= 0 ? c - v : v;
      }
      b[i] = sum;
    }
    // Starting values: column solutions, then averaged with the row solutions.
    o = 0;
    for (int32_t k = 0; k < s->columnRunCount; ++k) {
      const Patchwell_Run& run = s->columnRuns[k];
      const int32_t len = run.end - run.start;
      LineSolve(colRhs + o, len, cbuf, xbuf);
      // Adding 2047 before the shift rounds up to a whole level.
      for (int32_t j = 0; j < len; ++j)
        px(run.line, run.start + j) =
            static_cast<uint8_t>(std::clamp<int64_t>((xbuf[j] + 2047) >> 11, 0, 255));
      o += len;
    }
    o = 0;
    for (int32_t k = 0; k < s->rowRunCount; ++k) {
      const Patchwell_Run& run = s->rowRuns[k];
      const int32_t len = run.end - run.start;
      LineSolve(rowRhs + o, len, cbuf, xbuf);
      for (int32_t j = 0; j < len; ++j) {
        // v still holds the column solution here. With 20 from the column and 150 from the row it
        // becomes (20 + 150 + 1) >> 1 = 85.
        uint8_t& v = px(run.start + j, run.line);
        v = static_cast<uint8_t>(std::clamp<int64_t>((v + ((xbuf[j] + 2047) >> 11) + 1) >> 1, 0, 255));
      }
      o += len;
    }
    // 255 << 19 is about 134 million, so four times a starting value still fits 32 bits in Apply.
    for (int32_t i = 0; i < n; ++i) x[i] = px(s->position[i] % w, s->position[i] / w) << 19;
    // Conjugate gradients in Q19; the step factors are Q30 in 64 bits.
    Residual(s, b, x, q, r);
    std::memcpy(p, r, sizeof(int32_t) * static_cast<size_t>(n));
    int32_t v = Dot(r, r, n);
    // Counting from 1 means that 0 or 1 iterations return the averaged line solutions unrefined.
    for (int32_t step = 1; step < iterations; ++step) {
      Apply(s, p, q);
      const int32_t d = Dot(p, q, n);
      // Guards the division below and stops once the residual has vanished.
      if (d == 0 || v <= 0) break;
      const int64_t alpha = static_cast<int64_t>(static_cast<double>(v) * 1073741824.0 / d);
      Axpy(x, alpha, p, n);
      // Every eighth step takes the residual afresh from x, dropping the truncation errors that
      // the cheaper update gathers.
      if (step % 8 == 0) {
        Residual(s, b, x, q, r);
      } else {
        Axpy(r, -alpha, q, n);
      }
      const int32_t bb = Dot(r, r, n);
      // The squared residual is in whole units, so 10 or less summed over all variables ends the
      // loop.
      if (bb <= 10) break;
      const int64_t beta = static_cast<int64_t>(static_cast<double>(bb) * 1073741824.0 / v);
      // p = r + (beta * p) >> 30
      for (int32_t i = 0; i < n; ++i) {
        const __int128 t = static_cast<__int128>(beta) * p[i];
        p[i] =
            static_cast<int32_t>(static_cast<uint32_t>(r[i]) +
                                 static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t >> 30))));
      }
      v = bb;
    }
    for (int32_t i = 0; i < n; ++i)
      px(s->position[i] % w, s->position[i] / w) = static_cast<uint8_t>(std::clamp(x[i] >> 19, 0, 255));
  }
  // Also reached after a failed allocation, so some of the pointers may be null.
  for (void* a : {static_cast<void*>(rowRhs), static_cast<void*>(colRhs), static_cast<void*>(b),
                  static_cast<void*>(x), static_cast<void*>(r), static_cast<void*>(p), static_cast<void*>(q),
                  static_cast<void*>(cbuf), static_cast<void*>(xbuf)})
    if (a) MemFree(mgr, a);
  return rc;
}
