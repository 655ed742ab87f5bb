// Skin softening: each component of the skin mask, in bands of rows that fit the memory budget, is
// split into Laplacian pyramids and rebuilt from the coarsest level with edge-preserving smoothing
// weighted by the mask and the brightness of the skin.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"
#include "engine/skin/pyramid/EdgeSmooth.h"

enum : int32_t {
  KSS_MAX_LEVELS = 6,
  KSS_BAND_BUDGET = 0xC00000,  // bytes a band's pyramids may take, 64 KiB of slack included
  KSS_BAND_SLACK = 65536,
  KSS_COARSE_PIXELS = 65536,  // the coarsest luma level holds about this many pixels or fewer
};

// Per-component parameters: per level weight gains and smoothing amounts (256 = full), per band level
// gains (256 = unchanged), and the selector words (byte t: flags of level t, byte 3 for levels 3 on).
struct KSS_LevelParams {
  int32_t lumaGain[KSS_MAX_LEVELS];
  int32_t lumaAmount[KSS_MAX_LEVELS];
  int32_t lumaBand[KSS_MAX_LEVELS - 1];
  uint32_t lumaSelectors;
  int32_t chromaGain[KSS_MAX_LEVELS];
  int32_t chromaAmount[KSS_MAX_LEVELS];
  int32_t chromaBand[KSS_MAX_LEVELS - 1];
  uint32_t chromaSelectors;
  int32_t levels;        // luma level count L, 2..6
  int32_t chromaLevels;  // 0 or less: chroma not processed
};

int32_t KSS_SetLevel(KFS_SkinContext* context, int32_t level);
int32_t KSS_SetMode(KFS_SkinContext* context, int32_t mode);
int32_t KSS_SkinSoften(KFS_SkinContext* context, const KFS_Image* source, KFS_Image* destination);

// Steps of the effect, open for tests and the benchmark.
int32_t KSS_SoftenComponents(KFS_SkinContext* context, const KFS_Image* source, const KFS_Image* destination);
int32_t KFS_MaskNextComponent(MemMgr* mgr, KFS_SkinMask* mask, KFS_SkinMask* component, int32_t* startRow,
                              int32_t* sum);
int32_t KFS_MaskFloodComponent(KFS_SkinMask* mask, KFS_SkinMask* component, int32_t seedX, int32_t seedY,
                               int32_t* sum, int16_t* stack, int32_t stackBytes);
void KSS_FillLevelParams(KSS_LevelParams* params, int32_t levels, int32_t level, int32_t mode);
int32_t KSS_NextBand(const KFS_SkinMask* component, KFS_Rect* band, const KSS_LevelParams* params, int32_t dx,
                     int32_t dy, uint32_t layout);
int32_t KSS_EstimateBandMemory(int32_t w, int32_t h, int32_t levels, int32_t chromaLevels, int32_t dx,
                               int32_t dy, uint32_t lumaSelectors, uint32_t chromaSelectors, uint32_t layout);
int32_t KSS_SoftenBand(MemMgr* mgr, const KFS_Image* destination, const KFS_Image* source,
                       const KFS_SkinMask* band, int32_t d, const KSS_LevelParams* params);
void KSS_BuildWeights(const KFS_Plane* coarsest, int32_t step, const KFS_SkinMask* band, int32_t gain,
                      KFS_SmoothWeights* weights);
// Brightness weight of a luma value (1..64).
int32_t KSS_BrightnessWeight(int32_t y);
int32_t KFS_PlaneScale(const uint8_t* source, int32_t sourcePitch, int32_t sourceFormat, uint8_t* destination,
                       int32_t destinationPitch, int32_t destinationFormat, int32_t width, int32_t height,
                       int32_t gain);
