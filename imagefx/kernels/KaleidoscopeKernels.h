#pragma once
// The kaleidoscope (0x5900): a chosen equilateral triangle resampled into a tile in the block, then
// every output pixel folded into that tile (KaleidoscopeKernels.cpp). One kernel each for 24-bit
// RGB, the planar 4:2:0 code 0x50000811 and class 48; the band must be the whole image (3 otherwise).

#include "imagefx/kernels/KernelDispatch.h"

ImageEffectKernel ChooseKaleidoscopeKernel(const ImageEffectObject* object);

int32_t KaleidoscopeKernel24(ImageEffectObject* object, const ImageEffectRect* rect,
                             const ImageEffectRows* target, const ImageEffectRows* source,
                             const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t KaleidoscopeKernelPlanar(ImageEffectObject* object, const ImageEffectRect* rect,
                                 const ImageEffectRows* target, const ImageEffectRows* source,
                                 const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t KaleidoscopeKernelClass48(ImageEffectObject* object, const ImageEffectRect* rect,
                                  const ImageEffectRows* target, const ImageEffectRows* source,
                                  const ImageEffectRows* auxA, uint8_t** auxBRows);

// Tile rows and columns for circumradius r: floor(3r / 2) and trunc(3 rows / sqrt(3)).
void KaleidoscopeTileSize(int32_t radius, int32_t* rows, int32_t* columns);

// The cell of a Q15 position q along cells of `cell` units (exact 64-bit division): the cell index
// (negative positions from -1 down) and the remainder (0 <= rest < cell, or -cell < rest <= 0).
void KaleidoscopeCell(int64_t q, int64_t cell, int64_t* index, int64_t* rest);
