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
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LUMETRIX_SMOOTH_AVX2 1
#endif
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

// One smoothing pass over a plane's blocks: what every block kernel is handed.
struct BlockPass {
  const Settings& s;
  const uint8_t* table;
  uint8_t* window;
  Candidate* list;
  const KFS_SmoothWeights* weights;
  const KFS_SmoothParams* params;
  uint8_t* plane;
  int32_t pitch, ox0, oy0, aw, ah;
};

// The block kernels (EdgeSmoothBlock.inc): the plain and SSE2 ones, and where the compiler can target
// it the AVX2 one, compiled in a region of its own processor target and called only where the
// processor has AVX2.
namespace sse2 {
#include "engine/skin/pyramid/EdgeSmoothBlock.inc"
}  // namespace sse2

#ifdef LUMETRIX_SMOOTH_AVX2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define LUMETRIX_SMOOTH_BLOCK_AVX2 1
namespace avx2 {
#include "engine/skin/pyramid/EdgeSmoothBlock.inc"
}  // namespace avx2
#undef LUMETRIX_SMOOTH_BLOCK_AVX2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// The block kernel in use: the widest the processor has, unless a caller asked for another.
std::atomic<int32_t> gSmoothKernel{-1};

bool KernelAvailable(int32_t kernel) {
#ifdef LUMETRIX_SMOOTH_AVX2
  if (kernel == KFS_SMOOTH_KERNEL_AVX2) {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
  }
#endif
#ifdef LUMETRIX_SMOOTH_SSE2
  if (kernel == KFS_SMOOTH_KERNEL_SSE2) return true;
#endif
  return kernel == KFS_SMOOTH_KERNEL_PLAIN;
}

int32_t SmoothKernel() {
  const int32_t k = gSmoothKernel.load(std::memory_order_relaxed);
  if (k >= 0) return k;
  for (const int32_t kernel : {KFS_SMOOTH_KERNEL_AVX2, KFS_SMOOTH_KERNEL_SSE2})
    if (KernelAvailable(kernel)) return kernel;
  return KFS_SMOOTH_KERNEL_PLAIN;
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
  // The window takes up to 14 rows; the AVX2 kernel's 32-byte reads of its last rows run up to two
  // rows past it (bytes never used).
  static_assert(sizeof(Candidate) * kMaxCandidates + 16 * kWindowStride <= kScratchBytes);

  // Padded origin: the sample at padded (8, 8) is the active area's first sample.
  uint8_t* plane = output->data;
  const int32_t pitch = output->pitch;
  const int32_t ox0 = output->marginLeft - kPad, oy0 = output->marginTop - kPad;
  const BlockPass pass{s, table, window, list, weights, params, plane, pitch, ox0, oy0, aw, ah};
  const int32_t kernel = SmoothKernel();
#ifdef LUMETRIX_SMOOTH_AVX2
  if (kernel == KFS_SMOOTH_KERNEL_AVX2)
    avx2::SmoothBlocks(pass);
  else
#endif
    sse2::SmoothBlocks(pass, kernel == KFS_SMOOTH_KERNEL_SSE2);
  MemFree(mgr, scratch);
  MemFree(mgr, table);
  return KFS_OK;
}
