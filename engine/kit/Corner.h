// Corner response: the smaller eigenvalue of the local gradient covariance of an 8-bit grey image.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"

// Derivative kernels of size 3 as int32 taps, with the code that names them.
enum : int32_t {
  DERIV_SMOOTH_CODE = 5,   // 1, 2, 1
  DERIV_FIRST_CODE = 10,   // -1, 0, 1
  DERIV_SECOND_CODE = 13,  // 1, -2, 1
};
// Taps of the 3-tap kernel of that order (0, 1, 2) into taps[3]; returns the kernel's code, or -1
// for another order.
int32_t DerivKernel3(int32_t order, int32_t* taps);

// dst (float, same size) = min eigenvalue of the Sobel gradient covariance summed over q x q windows,
// scaled by 1 / (4^(q-1) * 255 * p^2). src is 8-bit single channel; q = 3 is the configuration
// built, any other source or q leaves dst unchanged.
void CornerMinEigen(MemMgr* mgr, const void* src, void* dst, int32_t p, int32_t q);
