// Integral images, dense box averages and the area-averaging downscale of the face detector.
// All work on 8-bit grey images; none allocates memory.
//
// An integral image of a w x h source has (h + 1) rows of (w + 1) elements, row 0 and column 0 zero,
// I(r, c) = sum of p(i, j) over i < r, j < c; Q is the same over p(i, j)^2. Wrapping sums are held
// in unsigned types: a rectangle sum read back by unsigned subtraction is exact whenever it fits.
#pragma once

#include <array>
#include <cstdint>

#include "engine/kit/Image.h"

// The 256 squares i * i.
inline constexpr std::array<uint32_t, 256> kSquareTable = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) t[i] = i * i;
  return t;
}();

// Fills the 32-bit integral of an 8-bit single-channel image (ImageHeader or MatrixHeader) and, when
// sqsum is given, the integral of squares modulo 2^32. sum and sqsum must be 32-bit signed single
// channel with one more row and column than src; otherwise nothing is written.
void IntegralImage(const void* src, void* sum, void* sqsum);

// 16-bit integral (modulo 2^16) and, when squares is given, the 32-bit integral of squares (modulo
// 2^32) of a width x height 8-bit image; size = width | height << 32, width >= 4. Steps are in bytes.
// Working space: the integral needs room for two more rows after row height (int32 running column
// sums), the squares image, when given, two more rows as well (64-bit running column sums).
void IntegralImages16(const uint8_t* src, int32_t srcStep, uint16_t* integral, int32_t integralStep,
                      uint32_t* squares, int32_t squaresStep, uint64_t size);

// dst(y0 + r, x0 + c) = floor of the mean of the 2^k x 2^k source block whose top-left pixel is
// (y0 + r, x0 + c), read from the 16-bit integral; r < rows, c < cols, k in 1..3.
void BoxAverage(void* dst, const void* integral16, int32_t cols, int32_t rows, int32_t k, int32_t x0,
                int32_t y0);

// Scales src (srcWidth x srcHeight) down to dst (dstWidth x dstHeight) by area averaging, reading the
// 32-bit integral of src (addressed with its width as the row pitch). scratch holds
// 2 * (max(dstWidth, dstHeight) + 1) int32.
void AreaResize(int32_t* scratch, const void* src, void* dst, const void* integral, int32_t srcWidth,
                int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);
