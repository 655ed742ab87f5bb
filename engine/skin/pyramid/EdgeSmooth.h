// Edge-preserving smoothing of one 8-bit pyramid level: block matching on 8x8 blocks with weights from
// an exponential table, steered by a per-pixel strength map; flat blocks are replaced by the coarser
// level or their own mean.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"
#include "engine/skin/pyramid/Pyramid.h"

// Mode bits of KFS_SmoothParams::flags.
enum : int32_t {
  KFS_SMOOTH_FLAT = 0x01,      // flat-block test
  KFS_SMOOTH_RADIUS1 = 0x02,   // radius 1, no extension, decay 2
  KFS_SMOOTH_EXTEND = 0x04,    // radius 1 with two extension steps
  KFS_SMOOTH_RADIUS0 = 0x08,   // radius 0
  KFS_SMOOTH_ON = 0x10,        // smoothing on
  KFS_ERR_SMOOTH_MODE = -800,  // called without KFS_SMOOTH_ON
};

struct KFS_SmoothParams {
  int32_t keep;       // share of the unsmoothed sample kept, in 1/256 (256: unchanged)
  int32_t planeKind;  // 0 luma, other chroma
  int32_t level;      // pyramid level, 0 finest
  int32_t flags;
  const KFS_Plane* coarse;  // next coarser Gaussian level of the plane, or null
  int32_t referenceCount;   // always 0
  const KFS_Plane* reference;
};

// Strength map: 0 leaves a block alone, 1-255 smoothing strength. scaleX / scaleY are plane samples per
// map sample (powers of two are exact).
struct KFS_SmoothWeights {
  uint8_t* pixels;
  int32_t width, height, pitch;
  int32_t left, top, right, bottom;
  int32_t scaleX, scaleY;
};

// Block kernels of the smoothing. All give the same planes: the SSE2 one compares and averages eight
// samples at once, the AVX2 one sixteen or thirty-two; the widest the processor has is the default.
enum : int32_t { KFS_SMOOTH_KERNEL_PLAIN = 0, KFS_SMOOTH_KERNEL_SSE2 = 1, KFS_SMOOTH_KERNEL_AVX2 = 2 };

// Selects the block kernel, for tests and benchmarks, between calls; false and no change for a kernel
// the processor lacks.
bool KFS_SmoothSelectKernel(int32_t kernel);

// Entry k = (int)(16 e^(-k/16) + 0.5), k = 0..63.
void KFS_NlmWeightTable(uint8_t table[64]);

// 0, -201, -800 (flag 0x10 missing); -701 when a plane's margins are under 8 samples (the filter reads
// and writes 8 samples into them). Planes of another format than 0x10 / 0x110 are not smoothed.
int32_t KFS_EdgeSmooth(KFS_SkinContext* context, const KFS_Plane* input, const KFS_SmoothWeights* weights,
                       const KFS_SmoothParams* params, KFS_Plane* output);
