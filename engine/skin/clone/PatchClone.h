// The patch cloning library: pastes a source patch into a target so that the pasted pixels keep the
// source's gradients and meet the target at the mask's border, region by region and channel by channel,
// large regions first on a reduced grid and then near their edge at full size.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"
#include "engine/skin/clone/PatchSolver.h"

// Format codes at the library's interface.
enum : uint32_t {
  PATCHWELL_FMT_MASK = 1,
  PATCHWELL_FMT_BGR = 2,
  PATCHWELL_FMT_BGR_ALT = 4,
  PATCHWELL_FMT_YUYV = 6,
  PATCHWELL_FMT_UYVY = 7,
  PATCHWELL_FMT_YUV24 = 8,
  PATCHWELL_FMT_I422 = 9,
  PATCHWELL_FMT_I420 = 10,
  PATCHWELL_FMT_NV16 = 11,
  PATCHWELL_FMT_NV12 = 12,
  PATCHWELL_FMT_Y1VY0U = 13,
  PATCHWELL_FMT_I444 = 14,
  PATCHWELL_FMT_NV21 = 15,
};

enum : int32_t { PATCHWELL_MODE_ONE_LEVEL = 0, PATCHWELL_MODE_TWO_LEVELS = 1, PATCHWELL_LEVEL_SIDE = 50 };

struct Patchwell_Context {
  MemMgr* mgr;
  KFS_Image mask;  // copies of the caller's records, pixels not owned
  KFS_Image source;
  bool hasMask, hasSource;
  KFS_SkinMask region;  // the region being cloned (owned during Patchwell_Process)
  int32_t mode;
  int32_t fx, fy, iterations;
};

uint32_t Patchwell_FromPublicFormat(uint32_t code);

int32_t Patchwell_Create(MemMgr* mgr, int32_t mode, Patchwell_Context** out);
void Patchwell_Release(Patchwell_Context* context);
int32_t Patchwell_SetSource(Patchwell_Context* context, const KFS_Image* source);
int32_t Patchwell_SetMask(Patchwell_Context* context, const KFS_Image* mask);
// Copies the input into the output, then clones the source into the output at (x, y).
int32_t Patchwell_Process(Patchwell_Context* context, const KFS_Image* input, int32_t x, int32_t y,
                          KFS_Image* output, int32_t reserved1, int32_t reserved2);

// Grid reduction of a region: factors and iteration count (-1 for all three with an unknown mode).
void Patchwell_LevelFactors(int32_t w, int32_t h, int32_t mode, int32_t* fx, int32_t* fy,
                            int32_t* iterations);
