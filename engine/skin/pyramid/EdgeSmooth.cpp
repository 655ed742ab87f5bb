#include "engine/skin/pyramid/EdgeSmooth.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/MemMgr.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define LUMETRIX_SMOOTH_SSE2 1
#endif

namespace {

enum : int32_t {
  kPad = 8,              // active area starts at padded (8, 8)
  kWindowStride = 16,    // stride of the copied search window
  kTableSize = 64,       // entries of the weight table
  kScratchBytes = 4096,  // per-call scratch area
  kMaxCandidates = 256,
  kBigDistance = 0x7FFFFFFF,
};

struct Settings {
  int32_t keep, decay, block, flat, radius, extend;
  bool isSigned;
};

Settings Derive(const KFS_SmoothParams& p, bool isSigned) {
  Settings s{p.keep, 40, 8, 0, 3, 0, isSigned};
  const int32_t lev = p.level;
  if (p.planeKind == 0) {
    s.decay = lev >= 4 ? 40 * (lev - 2) : 40;
    s.block = lev >= 2 ? 4 : 8;
  } else {
    s.decay = lev == 0 ? 20 : 40;
    s.block = lev >= 2 ? 4 : 8;
  }
  if (p.flags & KFS_SMOOTH_EXTEND) {
    s.extend = 2, s.radius = 1;
    if (lev <= 1)
      s.decay = 20;
    else
      s.decay = 40, s.block = 4;
  }
  if (p.flags & KFS_SMOOTH_RADIUS1) {
    s.extend = 0, s.radius = 1, s.decay = 2;
    if (lev >= 2) s.block = 4;
  }
  if (p.flags & KFS_SMOOTH_FLAT) {
    static const int32_t kLuma[3] = {16, 8, 1}, kChroma[3] = {4, 2, 1};
    s.flat = (lev >= 0 && lev <= 2) ? (p.planeKind == 0 ? kLuma[lev] : kChroma[lev]) : 0;
  }
  if (p.flags & KFS_SMOOTH_RADIUS0) s.radius = 0;
  return s;
}

inline int32_t Sample(const uint8_t* p, bool isSigned) {
  return isSigned ? static_cast<int8_t>(*p) : *p;
}

inline uint8_t Store(int32_t v, bool isSigned) {
  return isSigned ? static_cast<uint8_t>(static_cast<int8_t>(std::clamp(v, -128, 127)))
                  : static_cast<uint8_t>(std::clamp(v, 0, 255));
}

struct Candidate {
  int32_t dx, dy, distance;
};

class BlockSmoother {
 public:
  BlockSmoother(const Settings& s, const uint8_t* table, uint8_t* window, Candidate* list, bool wide)
      : s_(s), table_(table), win_(window), list_(list), wide_(wide) {}

  // Block matching of the block at buffer position (bx, by) (top-left of the output block); pitch in
  // bytes of the plane.
  void Match(uint8_t* plane, int32_t pitch, int32_t bx, int32_t by, int32_t strength) {
    const int32_t l = s_.radius + s_.extend;
    const int32_t a = (l + 3) & ~3;
    l_ = l, a_ = a;
    const int32_t inset = s_.block == 4 ? 2 : 0;
    const int32_t cx = bx - inset, cy = by - inset;  // 8x8 comparison block
    for (int32_t r = -l; r < l + 8; ++r) {
      const uint8_t* src = plane + static_cast<int64_t>(cy + r) * pitch + (cx - a);
      uint8_t* dst = win_ + (r + l) * kWindowStride;
      if (2 * a + 8 == kWindowStride)
        std::memcpy(dst, src, kWindowStride);  // fixed size: inlined
      else
        std::memcpy(dst, src, static_cast<size_t>(2 * a + 8));
    }
#ifdef LUMETRIX_SMOOTH_SSE2
    if (wide_) LoadCentre();
#endif
    count_ = 0;
    Add(0, 0, 0);
    Candidate best{0, 0, kBigDistance};
    const int32_t r = s_.radius;
    if (r == 1) {
      static const int32_t kOrder[8][2] = {{-1, 0},  {1, 0}, {0, -1}, {0, 1},
                                           {-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
      for (const auto& o : kOrder) Track(Add(o[0], o[1], Distance(o[0], o[1])), &best);
    } else if (r > 1) {
      for (int32_t dy = -r; dy <= r; ++dy)
        for (int32_t dx = -r; dx <= r; ++dx) {
          if (!dx && !dy) continue;
          const Candidate& c = Add(dx, dy, Distance(dx, dy));
          if (std::abs(dx) == r || std::abs(dy) == r) Track(c, &best);
        }
    }
    if (s_.extend > 0) Extend(best);
    Average(plane, pitch, bx, by, inset, strength);
  }

 private:
  uint8_t* W(int32_t col, int32_t row) const {
    return win_ + (row + l_) * kWindowStride + (col + a_);
  }

  int32_t Distance(int32_t dx, int32_t dy) const {
    if (std::abs(dx) > l_ || std::abs(dy) > l_) return kBigDistance;
#ifdef LUMETRIX_SMOOTH_SSE2
    if (wide_) {
      const int32_t sum = WideAbsSum(dx, dy);
      return (sum * sum) >> 6;
    }
#endif
    const int32_t sum = s_.isSigned ? AbsSum<true>(dx, dy) : AbsSum<false>(dx, dy);
    return (sum * sum) >> 6;
  }

  template <bool kSigned>
  int32_t AbsSum(int32_t dx, int32_t dy) const {
    int32_t sum = 0;
    for (int32_t j = 0; j < 8; ++j) {
      const uint8_t* a = W(0, j);
      const uint8_t* b = W(dx, j + dy);
      for (int32_t i = 0; i < 8; ++i) {
        const int32_t d = kSigned ? static_cast<int8_t>(a[i]) - static_cast<int8_t>(b[i]) : a[i] - b[i];
        sum += d < 0 ? -d : d;
      }
    }
    return sum;
  }

  const Candidate& Add(int32_t dx, int32_t dy, int32_t d) {
    if (count_ < kMaxCandidates) list_[count_++] = {dx, dy, d};
    return list_[count_ - 1];
  }

  static void Track(const Candidate& c, Candidate* best) {
    if (c.distance < best->distance) *best = c;
  }

  static int32_t Sign(int32_t v) {
    return (v > 0) - (v < 0);
  }
  static int32_t TowardZero(int32_t v) {
    return v == 0 ? -1 : v - Sign(v);
  }

  void Extend(Candidate cur) {
    for (int32_t k = 0; k < s_.extend; ++k) {
      Candidate pt{cur.dx + Sign(cur.dx), cur.dy + Sign(cur.dy), 0};
      pt.distance = Distance(pt.dx, pt.dy);
      Candidate s1, s2;
      const int32_t ax = std::abs(pt.dx), ay = std::abs(pt.dy);
      if (ay < ax)
        s1 = {pt.dx, pt.dy - 1, 0}, s2 = {pt.dx, pt.dy + 1, 0};
      else if (ay > ax)
        s1 = {pt.dx - 1, pt.dy, 0}, s2 = {pt.dx + 1, pt.dy, 0};
      else
        s1 = {TowardZero(pt.dx), pt.dy, 0}, s2 = {pt.dx, TowardZero(pt.dy), 0};
      s1.distance = Distance(s1.dx, s1.dy);
      s2.distance = Distance(s2.dx, s2.dy);
      cur = pt;
      if (s1.distance < cur.distance) cur = s1;
      if (s2.distance < cur.distance) cur = s2;
      Add(pt.dx, pt.dy, pt.distance);
      Add(s1.dx, s1.dy, s1.distance);
      Add(s2.dx, s2.dy, s2.distance);
    }
  }

  void Average(uint8_t* plane, int32_t pitch, int32_t bx, int32_t by, int32_t inset, int32_t strength) {
    const uint32_t u = (static_cast<uint32_t>(s_.decay) * 256u + static_cast<uint32_t>(strength) / 2u) /
                       static_cast<uint32_t>(strength);
    int32_t kept = 0, total = 0;
    for (int32_t i = 0; i < count_; ++i) {
      const int64_t index = (static_cast<int64_t>(list_[i].distance) * u + 8192) >> 14;
      const int32_t w = index < kTableSize ? table_[index] : 0;
      if (w == 0) continue;
      list_[kept] = list_[i];
      list_[kept].distance = w;  // the list now carries weights
      ++kept, total += w;
    }
    const int32_t b = s_.block;
    const uint32_t reciprocal = 65535u / static_cast<uint32_t>(total);
    const uint64_t magic =
        ((uint64_t{1} << kQuotientShift) + static_cast<uint64_t>(total) - 1) / static_cast<uint64_t>(total);
    // Accumulate candidate by candidate over the block (the sums equal a per-sample accumulation).
    alignas(16) int32_t acc[64];
#ifdef LUMETRIX_SMOOTH_SSE2
    if (wide_) {
      if (b == 8)
        WideAccumulate<8>(acc, kept, inset);
      else
        WideAccumulate<4>(acc, kept, inset);
    } else
#endif
    {
      PlainAccumulate(acc, kept, inset);
    }
#ifdef LUMETRIX_SMOOTH_SSE2
    if (wide_ && s_.keep >= INT16_MIN && s_.keep <= INT16_MAX) {
      WideFinish(plane, pitch, bx, by, inset, acc, total, kept, reciprocal);
      return;
    }
#endif
    for (int32_t j = 0; j < b; ++j) {
      uint8_t* out = plane + static_cast<int64_t>(by + j) * pitch + bx;
      const uint8_t* own = W(inset, inset + j);
      for (int32_t i = 0; i < b; ++i) {
        const int32_t sum = acc[j * b + i];
        int32_t m;
        if (s_.isSigned)
          m = wide_ ? Quotient(sum + total / 2, magic) : (sum + total / 2) / total;
        else if (kept <= 16)
          m = static_cast<int32_t>((static_cast<uint32_t>(sum + total / 2) * reciprocal) >> 16);
        else if (wide_)
          m = Quotient(sum + total / 2, magic);
        else
          m = static_cast<int32_t>(static_cast<uint32_t>(sum + total / 2) / static_cast<uint32_t>(total));
        const int32_t c = Sample(own + i, s_.isSigned);
        out[i] = Store((m * 256 + (c - m) * s_.keep + 128) >> 8, s_.isSigned);
      }
    }
  }

  // n / total rounded toward zero, as a multiplication by magic = ceil(2^40 / total). Exact while
  // |n| * total < 2^40: here |n| is at most 256 totals and a total at most 256 weights of 16.
  static constexpr int32_t kQuotientShift = 40;
  static int32_t Quotient(int32_t n, uint64_t magic) {
    const uint64_t a = static_cast<uint64_t>(n < 0 ? -static_cast<int64_t>(n) : n);
    const int32_t q = static_cast<int32_t>((a * magic) >> kQuotientShift);
    return n < 0 ? -q : q;
  }

  // Accumulates candidate by candidate over the block (the sums equal a per-sample accumulation).
  void PlainAccumulate(int32_t* acc, int32_t kept, int32_t inset) const {
    const int32_t b = s_.block;
    std::fill(acc, acc + b * b, 0);
    for (int32_t k = 0; k < kept; ++k) {
      const int32_t w = list_[k].distance;
      for (int32_t j = 0; j < b; ++j) {
        const uint8_t* src = W(inset + list_[k].dx, inset + j + list_[k].dy);
        int32_t* a = acc + j * b;
        if (s_.isSigned)
          for (int32_t i = 0; i < b; ++i) a[i] += w * static_cast<int8_t>(src[i]);
        else
          for (int32_t i = 0; i < b; ++i) a[i] += w * src[i];
      }
    }
  }

#ifdef LUMETRIX_SMOOTH_SSE2
  // Eight samples of window row `row` from column `col` (4 x 4 blocks: two rows of four) as 16-bit
  // values, sign-extended on signed planes.
  template <int32_t kBlock>
  __m128i Widen(int32_t col, int32_t row) const {
    __m128i v;
    if constexpr (kBlock == 8) {
      v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(W(col, row)));
    } else {
      int32_t top, bottom;
      std::memcpy(&top, W(col, row), 4);
      std::memcpy(&bottom, W(col, row + 1), 4);
      v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(top), _mm_cvtsi32_si128(bottom));
    }
    return s_.isSigned ? _mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8)
                       : _mm_unpacklo_epi8(v, _mm_setzero_si128());
  }

  // The accumulation two candidates at a time: their samples interleaved as 16-bit pairs and
  // multiplied by the weight pair, the pair sums added in 32 bits (integer sums: the same totals).
  template <int32_t kBlock>
  void WideAccumulate(int32_t* acc, int32_t kept, int32_t inset) const {
    constexpr int32_t kSteps = kBlock == 8 ? 8 : 2;  // window reads of eight samples per block
    constexpr int32_t kRowsPerStep = kBlock == 8 ? 1 : 2;
    __m128i lo[kSteps], hi[kSteps];
    for (int32_t j = 0; j < kSteps; ++j) lo[j] = hi[j] = _mm_setzero_si128();
    for (int32_t k = 0; k < kept; k += 2) {
      const Candidate& c0 = list_[k];
      const Candidate& c1 = k + 1 < kept ? list_[k + 1] : list_[k];
      const int32_t w1 = k + 1 < kept ? c1.distance : 0;
      const __m128i weights = _mm_set1_epi32(
          static_cast<int32_t>(static_cast<uint32_t>(c0.distance) | (static_cast<uint32_t>(w1) << 16)));
      for (int32_t j = 0; j < kSteps; ++j) {
        const int32_t row = inset + j * kRowsPerStep;
        const __m128i a = Widen<kBlock>(inset + c0.dx, row + c0.dy);
        const __m128i b = Widen<kBlock>(inset + c1.dx, row + c1.dy);
        lo[j] = _mm_add_epi32(lo[j], _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights));
        hi[j] = _mm_add_epi32(hi[j], _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights));
      }
    }
    for (int32_t j = 0; j < kSteps; ++j) {
      _mm_store_si128(reinterpret_cast<__m128i*>(acc + 8 * j), lo[j]);
      _mm_store_si128(reinterpret_cast<__m128i*>(acc + 8 * j + 4), hi[j]);
    }
  }

  // The block's samples from its sums, eight at a time, as the per-sample loop gives them: the
  // quotient by the reciprocal of the weight total where that serves (its 32-bit product), else the
  // division rounded toward zero (in floats: the sums are exact there and a quotient's error stays
  // far below the 1 / total that parts it from a whole number), then the kept share of the sample
  // mixed in and the result clamped by the saturating packs.
  void WideFinish(uint8_t* plane, int32_t pitch, int32_t bx, int32_t by, int32_t inset, const int32_t* acc,
                  int32_t total, int32_t kept, uint32_t reciprocal) const {
    const int32_t b = s_.block;
    const bool byReciprocal = !s_.isSigned && kept <= 16;
    const __m128i half = _mm_set1_epi32(total / 2);
    const __m128i factor = _mm_set1_epi32(static_cast<int32_t>(reciprocal));
    const __m128 divisor = _mm_set1_ps(static_cast<float>(total));
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(s_.keep));
    const __m128i round = _mm_set1_epi32(128);
    auto quotient = [&](const int32_t* sums) {
      const __m128i n = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(sums)), half);
      if (byReciprocal) {
        // Low 32 bits of each lane's product, shifted down by 16.
        const __m128i even = _mm_mul_epu32(n, factor);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(n, 32), factor);
        return _mm_or_si128(_mm_srli_epi64(_mm_slli_epi64(even, 32), 48),
                            _mm_slli_epi64(_mm_srli_epi64(_mm_slli_epi64(odd, 32), 48), 32));
      }
      return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), divisor));
    };
    for (int32_t k = 0; k < b * b; k += 8) {
      const int32_t row = k / b;  // eight samples: one row of an 8 x 8 block, two of a 4 x 4 one
      const __m128i m0 = quotient(acc + k), m1 = quotient(acc + k + 4);
      const __m128i own = b == 8 ? Widen<8>(inset, inset + row) : Widen<4>(inset, inset + row);
      const __m128i d = _mm_sub_epi16(own, _mm_packs_epi32(m0, m1));
      const __m128i lo = _mm_mullo_epi16(d, keep), hi = _mm_mulhi_epi16(d, keep);
      const __m128i v0 = _mm_srai_epi32(
          _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(m0, 8), _mm_unpacklo_epi16(lo, hi)), round), 8);
      const __m128i v1 = _mm_srai_epi32(
          _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(m1, 8), _mm_unpackhi_epi16(lo, hi)), round), 8);
      const __m128i words = _mm_packs_epi32(v0, v1);
      const __m128i bytes = s_.isSigned ? _mm_packs_epi16(words, words) : _mm_packus_epi16(words, words);
      uint8_t* out = plane + static_cast<int64_t>(by + row) * pitch + bx;
      if (b == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
      } else {
        const int32_t top = _mm_cvtsi128_si32(bytes), bottom = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 4));
        std::memcpy(out, &top, 4);
        std::memcpy(out + pitch, &bottom, 4);
      }
    }
  }

  // The comparison block's rows, two to a register (flipped to unsigned order on signed planes).
  void LoadCentre() {
    const __m128i flip = _mm_set1_epi8(s_.isSigned ? static_cast<char>(0x80) : 0);
    for (int32_t j = 0; j < 4; ++j) centre_[j] = _mm_xor_si128(Pair(0, 2 * j), flip);
  }

  __m128i Pair(int32_t col, int32_t row) const {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(W(col, row))),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(W(col, row + 1))));
  }

  // Sum of absolute differences of the 8 x 8 comparison block and its copy shifted by (dx, dy); on
  // signed planes both sides are shifted by 128 first, which keeps every difference.
  int32_t WideAbsSum(int32_t dx, int32_t dy) const {
    const __m128i flip = _mm_set1_epi8(s_.isSigned ? static_cast<char>(0x80) : 0);
    __m128i sum = _mm_setzero_si128();
    for (int32_t j = 0; j < 4; ++j)
      sum = _mm_add_epi64(sum, _mm_sad_epu8(centre_[j], _mm_xor_si128(Pair(dx, 2 * j + dy), flip)));
    return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8));
  }

  __m128i centre_[4];
#endif

  const Settings& s_;
  const uint8_t* table_;
  uint8_t* win_;
  Candidate* list_;
  bool wide_;
  int32_t count_ = 0, l_ = 0, a_ = 0;
};

// Flat-block test on the 8x8 block at buffer position (cx, cy); true when the block was handled.
bool FlatBlock(const Settings& s, uint8_t* plane, int32_t pitch, int32_t bx, int32_t by, int32_t threshold,
               const KFS_Plane* coarse, int32_t px, int32_t py) {
  const int32_t inset = s.block == 4 ? 2 : 0;
  int32_t sum = 0, squares = 0;
  for (int32_t j = 0; j < 8; ++j) {
    const uint8_t* row = plane + static_cast<int64_t>(by - inset + j) * pitch + (bx - inset);
    for (int32_t i = 0; i < 8; ++i) {
      const int32_t v = Sample(row + i, s.isSigned);
      sum += v, squares += v * v;
    }
  }
  const int32_t variance = 64 * squares - sum * sum;
  if (variance > threshold * 4096) return false;
  const int32_t b = s.block;
  if (coarse) {
    if (s.isSigned || !coarse->data || coarse->format != KFS_PLANE_U8) return true;
    const int32_t c0 = (px - kPad) / 2 + coarse->marginLeft, r0 = (py - kPad) / 2 + coarse->marginTop;
    const int32_t half = b / 2;
    // The coarse block and its lower / right neighbours must lie in the coarse buffer.
    if (c0 < 0 || r0 < 0 || c0 + half >= coarse->width || r0 + half >= coarse->height) return true;
    auto C = [&](int32_t i, int32_t j) {  // row i, column j of the coarse block
      return static_cast<int32_t>(coarse->data[static_cast<int64_t>(r0 + i) * coarse->pitch + c0 + j]);
    };
    for (int32_t i = 0; i < half; ++i)
      for (int32_t j = 0; j < half; ++j) {
        const int32_t u00 = C(i, j);
        const int32_t u01 = (C(i, j) + C(i, j + 1) + 1) >> 1;
        const int32_t u10 = (C(i, j) + C(i + 1, j) + 1) >> 1;
        const int32_t u11 = b == 4 ? (C(i, j) + C(i, j + 1) + C(i + 1, j) + C(i + 1, j + 1) + 2) >> 2
                                   : (C(i + 1, j) + C(i + 1, j + 1) + 2 * u01 + 2) >> 2;
        const int32_t u[2][2] = {{u00, u01}, {u10, u11}};
        for (int32_t a = 0; a < 2; ++a)
          for (int32_t bb = 0; bb < 2; ++bb) {
            uint8_t* o = plane + static_cast<int64_t>(by + 2 * i + a) * pitch + bx + 2 * j + bb;
            *o = Store((s.keep * *o + (256 - s.keep) * u[a][bb] + 128) >> 8, false);
          }
      }
    return true;
  }
  const int32_t mean = (sum + 32) >> 6;
  for (int32_t j = 0; j < b; ++j) {
    uint8_t* row = plane + static_cast<int64_t>(by + j) * pitch + bx;
    for (int32_t i = 0; i < b; ++i) {
      const int32_t c = Sample(row + i, s.isSigned);
      row[i] = Store((mean * 256 + (c - mean) * s.keep + 128) >> 8, s.isSigned);
    }
  }
  return true;
}

// The block kernel in use: the SSE2 one where the processor has it, unless a caller asked for another.
std::atomic<int32_t> gSmoothKernel{-1};

bool KernelAvailable(int32_t kernel) {
#ifdef LUMETRIX_SMOOTH_SSE2
  if (kernel == KFS_SMOOTH_KERNEL_SSE2) return true;
#endif
  return kernel == KFS_SMOOTH_KERNEL_PLAIN;
}

int32_t SmoothKernel() {
  const int32_t k = gSmoothKernel.load(std::memory_order_relaxed);
  if (k >= 0) return k;
  return KernelAvailable(KFS_SMOOTH_KERNEL_SSE2) ? KFS_SMOOTH_KERNEL_SSE2 : KFS_SMOOTH_KERNEL_PLAIN;
}

bool MarginsOk(const KFS_Plane& p) {
  return p.marginLeft >= kPad && p.marginTop >= kPad && p.marginRight >= kPad && p.marginBottom >= kPad &&
         p.width - p.marginLeft - p.marginRight > 0 && p.height - p.marginTop - p.marginBottom > 0;
}

}  // namespace

bool KFS_SmoothSelectKernel(int32_t kernel) {
  if (!KernelAvailable(kernel)) return false;
  gSmoothKernel.store(kernel, std::memory_order_relaxed);
  return true;
}

void KFS_NlmWeightTable(uint8_t table[64]) {
  for (int32_t k = 0; k < kTableSize; ++k)
    table[k] = static_cast<uint8_t>(static_cast<int32_t>(16.0 * std::exp(-k / 16.0) + 0.5));
}

int32_t KFS_EdgeSmooth(KFS_SkinContext* context, const KFS_Plane* input, const KFS_SmoothWeights* weights,
                       const KFS_SmoothParams* params, KFS_Plane* output) {
  if (!input || !weights || !params || !output) return KFS_ERR_ARGUMENT;
  if (params->keep == 256 || params->flags == 0) return KFS_OK;
  if (!(params->flags & KFS_SMOOTH_ON)) return KFS_ERR_SMOOTH_MODE;
  const int32_t format = input->format;
  if ((format != KFS_PLANE_U8 && format != KFS_PLANE_S8) || output->format != format || !input->data ||
      !output->data)
    return KFS_OK;
  if (!MarginsOk(*input) || !MarginsOk(*output)) return KFS_ERR_KERNEL;
  const int32_t aw = input->width - input->marginLeft - input->marginRight;
  const int32_t ah = input->height - input->marginTop - input->marginBottom;
  if (output->width - output->marginLeft - output->marginRight != aw ||
      output->height - output->marginTop - output->marginBottom != ah)
    return KFS_ERR_KERNEL;
  MemMgr* mgr = context ? context->mgr : nullptr;
  const Settings s = Derive(*params, format == KFS_PLANE_S8);

  uint8_t* table = static_cast<uint8_t*>(MemAlloc(mgr, kTableSize));
  if (!table) return KFS_ERR_MEMORY;
  KFS_NlmWeightTable(table);
  if (input->data != output->data || input->pitch != output->pitch ||
      input->marginLeft != output->marginLeft || input->marginTop != output->marginTop) {
    const uint8_t* src = input->data + static_cast<int64_t>(input->marginTop - kPad) * input->pitch +
                         (input->marginLeft - kPad);
    uint8_t* dst = output->data + static_cast<int64_t>(output->marginTop - kPad) * output->pitch +
                   (output->marginLeft - kPad);
    MemCopyRect(dst, output->pitch, src, input->pitch, aw + 2 * kPad, ah + 2 * kPad);
  }
  uint8_t* scratch = static_cast<uint8_t*>(MemAlloc(mgr, kScratchBytes));
  if (!scratch) {
    MemFree(mgr, table);
    return KFS_ERR_MEMORY;
  }
  // Scratch: the candidate list (256 entries of three i32) and the copied search window.
  Candidate* list = reinterpret_cast<Candidate*>(scratch);
  uint8_t* window = scratch + sizeof(Candidate) * kMaxCandidates;
  static_assert(sizeof(Candidate) * kMaxCandidates + 14 * kWindowStride <= kScratchBytes);

  // Padded origin: the sample at padded (8, 8) is the active area's first sample.
  uint8_t* plane = output->data;
  const int32_t pitch = output->pitch;
  const int32_t ox0 = output->marginLeft - kPad, oy0 = output->marginTop - kPad;
  const int32_t b = s.block, half = b / 2;
  const int32_t gx = (aw % b) < half ? half : 0, gy = (ah % b) < half ? half : 0;
  const int32_t kx = std::bit_width(static_cast<uint32_t>(std::max(1, weights->scaleX))) - 1;
  const int32_t ky = std::bit_width(static_cast<uint32_t>(std::max(1, weights->scaleY))) - 1;
  BlockSmoother matcher(s, table, window, list, SmoothKernel() == KFS_SMOOTH_KERNEL_SSE2);
  for (int32_t y = kPad - gy; y < ah + kPad; y += b) {
    const int32_t mr = ((y - kPad + ((1 << ky) >> 1)) >> ky) + weights->top;
    for (int32_t x = kPad - gx; x < aw + kPad; x += b) {
      const int32_t mc = ((x - kPad + ((1 << kx) >> 1)) >> kx) + weights->left;
      if (mr < 0 || mc < 0 || mr >= weights->height || mc >= weights->width) continue;
      const int32_t strength = weights->pixels[static_cast<int64_t>(mr) * weights->pitch + mc];
      if (strength == 0) continue;
      const int32_t bx = ox0 + x, by = oy0 + y;
      if (s.flat > 0 && FlatBlock(s, plane, pitch, bx, by, s.flat * strength, params->coarse, x, y)) continue;
      if (s.radius + s.extend > 0) matcher.Match(plane, pitch, bx, by, strength);
    }
  }
  MemFree(mgr, scratch);
  MemFree(mgr, table);
  return KFS_OK;
}
