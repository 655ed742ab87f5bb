#pragma once
// The masked Poisson solve of one 8-bit channel: the pixels of a region are filled so that they keep
// the guide plane's second differences while joining the values around the region without a seam.
// Integer fixed point (solution values in units of 2^-19), conjugate gradients, a run-line fallback
// when the iteration fails, and a two-level variant (half resolution first, then a band along the
// region's edge).
//
// A plane is (rows + 2) x (columns + 2) bytes: the grid with a one-pixel frame. A mask is rows x
// columns bytes, non-zero for region pixels.

#include <cstdint>
#include <memory>
#include <vector>

namespace MyApp {

constexpr int32_t kPoissonNoRegion = -1002;
constexpr int32_t kPoissonMissing = -1001;
constexpr int32_t kPoissonNoMemory = -1003;
constexpr int32_t kPoissonStalled = -1010;
constexpr int32_t kPoissonMaxSide = 32767;

// The fixed-point helpers, exposed for their quoted values.
// Dot product of two solution vectors, in squared pixel units.
int32_t PoissonDot(const int32_t* u, const int32_t* v, size_t n);
// (a / b) in units of 2^-30, wrapping in 32 bits; -1 when b is 0.
int32_t PoissonRatio(int32_t a, int32_t b);

// The region of one mask: its pixels in raster order, their neighbours, and the row and column runs.
struct PoissonRegion {
  struct Run {
    int16_t start, end, line;  // [start, end) along the run's row (or column) `line`
  };
  int32_t columns = 0, rows = 0;
  std::vector<int32_t> row, col;  // of each region pixel
  // Region neighbour indices (-1 when outside the region or the grid): left, right, up, down.
  std::vector<int32_t> nb[4];
  std::vector<Run> rowRuns, columnRuns;
  size_t longestRun = 0;
};

// 0, or kPoissonNoRegion for a mask without region pixels (or a grid too large).
int32_t BuildPoissonRegion(const uint8_t* mask, int32_t columns, int32_t rows, PoissonRegion* out);

// Fills the region pixels of the plane in place (single level). `region` may be prebuilt.
int32_t MaskedPoissonSolve(uint8_t* plane, const uint8_t* mask, int32_t columns, int32_t rows,
                           int32_t iterations, const PoissonRegion* region = nullptr);

// The fallback alone: exact solves along the region's column runs, then its row runs, averaged.
int32_t PoissonRunLineFallback(uint8_t* plane, const PoissonRegion& region);

// The structures of the two-level solve of one mask, built once for all channels.
struct PoissonTwoLevel {
  int32_t columns = 0, rows = 0, coarseColumns = 0, coarseRows = 0;
  std::vector<uint8_t> coarseMask, edgeMask;
  std::vector<uint8_t> clearedBlock;  // per 2x2 block (k, m): 1 when it left the edge mask
  PoissonRegion coarse, edge;
};
int32_t BuildPoissonTwoLevel(const uint8_t* mask, int32_t columns, int32_t rows, PoissonTwoLevel* out);

// The source plane holds the guide and the boundary; `output` (a copy of it on entry) gets the result.
int32_t MaskedPoissonSolveTwoLevel(const PoissonTwoLevel& levels, const uint8_t* source, const uint8_t* mask,
                                   int32_t columns, int32_t rows, int32_t iterations, uint8_t* output);

}  // namespace MyApp
