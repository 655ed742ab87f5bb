/*
 * Computes reciprocals, quotients and roots with integers only, so the warps get the same values
 * on each run. Juvena_Div multiplies by Juvena_Recip, which refines a table guess, and
 * Juvena_Hypot doubles the result of Juvena_Isqrt64. The helpers share no state.
 */
#include "engine/warp/WarpFixed.h"

namespace {

// floor(131072 / (8 + k)): the reciprocal's first guess by the three bits below the leading one.
constexpr int32_t kRecipSeed[8] = {16384, 14563, 13107, 11915, 10922, 10082, 9362, 8738};

// Leading zero bits of a non-zero 32-bit value, found by halving.
int32_t LeadingZeros(uint32_t m) {
  int32_t z = 0;
  if ((m & 0xFFFF0000u) == 0) z += 16, m <<= 16;
  if ((m & 0xFF000000u) == 0) z += 8, m <<= 8;
  if ((m & 0xF0000000u) == 0) z += 4, m <<= 4;
  if ((m & 0xC0000000u) == 0) z += 2, m <<= 2;
  if ((m & 0x80000000u) == 0) z += 1;
  return z;
}

}  // namespace

int32_t Juvena_Recip(int32_t x) {
  if (x == 0) return 0x7fffffff;
  const bool negative = x < 0;
  const uint32_t m = negative ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  const int32_t z = LeadingZeros(m);
  // Below 8 fewer than three bits follow the leading one, so the first seed is used.
  const int32_t k = z > 28 ? 0 : static_cast<int32_t>((m >> (28 - z)) & 7);
  int64_t r = kRecipSeed[k] * 2;
  if (z - 16 >= 1)
    r <<= (z - 16);
  else
    r >>= (16 - z);
  // Two Newton steps in Q15.
  const int64_t mm = m;
  const int64_t t = ((0x10000 - ((r * mm) >> 15)) * r) >> 15;
  r = static_cast<int32_t>(((0x10000 - ((t * mm) >> 15)) * t) >> 15);
  const int32_t result = static_cast<int32_t>(r);
  return negative ? -result : result;
}

int32_t Juvena_Div(int32_t a, int32_t b) {
  // From 2^24 upwards the reciprocal would keep only six or seven bits, so both operands are
  // divided by 256 first.
  const int32_t high = b >> 24;
  if (high != 0 && high != -1) return JuvenaMulQ15(a >> 8, Juvena_Recip(b >> 8));
  return JuvenaMulQ15(a, Juvena_Recip(b));
}

int32_t Juvena_Hypot(int32_t a, int32_t b) {
  const uint64_t ua = a < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(a)) : static_cast<uint64_t>(a);
  const uint64_t ub = b < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(b)) : static_cast<uint64_t>(b);
  const uint64_t sum = ua * ua + ub * ub;
  const int32_t root = Juvena_Isqrt64(static_cast<uint32_t>(sum >> 32), static_cast<uint32_t>(sum));
  return static_cast<int32_t>(static_cast<uint32_t>(root) * 2u);
}

int32_t Juvena_Isqrt64(uint32_t high, uint32_t low) {
  if (high >= (1u << 30)) return 0x7fffffff;
  uint64_t q = 0;
  uint64_t c = high >> 28;
  auto step = [&](uint32_t word, int32_t s) {
    if (c < 4 * q + 1) {
      c = 4 * c;
      q = 2 * q;
    } else {
      c = 4 * (c - 4 * q - 1);
      q = 2 * q + 1;
    }
    c |= (word >> s) & 3;
  };
  // Each step brings in two bits and settles one root bit. The last two bits are never compared,
  // hence the quarter: 100 gives 5, and Juvena_Hypot(6, 8) gives 10.
  for (int32_t s = 26; s >= 0; s -= 2) step(high, s);
  for (int32_t s = 30; s >= 0; s -= 2) step(low, s);
  return static_cast<int32_t>(q);
}
