// Fixed-point arithmetic of the warps: Q15 numbers (value x 32768 in a signed 32-bit integer),
// products formed in 64 bits. Replacing these helpers by exact arithmetic changes the pixels.
#pragma once

#include <stdint.h>

// About 2^30 / x (1 / x in Q15); 0x7fffffff for x = 0.
int32_t Juvena_Recip(int32_t x);
// About a x 2^15 / b (a / b in Q15 when both share a scale).
int32_t Juvena_Div(int32_t a, int32_t b);
// 2 x floor(sqrt((a^2 + b^2) / 4)): about the hypotenuse, always even.
int32_t Juvena_Hypot(int32_t a, int32_t b);
// floor(sqrt(value / 4)) of the 64-bit value high x 2^32 + low; 0x7fffffff when high >= 2^30.
int32_t Juvena_Isqrt64(uint32_t high, uint32_t low);

// (a x b) >> 15 with the product in 64 bits, truncated to 32 bits.
inline int32_t JuvenaMulQ15(int64_t a, int64_t b) {
  return static_cast<int32_t>((a * b) >> 15);
}
