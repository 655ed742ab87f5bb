#pragma once
// Kernels of the radial warps and the mosaics (WarpKernels.cpp): 24-bit RGB, planar 4:2:0 and
// semi-planar class 48; the YUV layouts take a block's chroma at its even image row and column.

#include "imagefx/kernels/KernelDispatch.h"

// The kernel of a warp or mosaic id for the object's format; null when none serves it.
ImageEffectKernel ChooseWarpKernel(const ImageEffectObject* object);

// Bulge lens (0x6500): 2 for a centre outside the image; lens distortion (0x5A00).
int32_t BulgeWarpKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t LensWarpKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
// Mosaics (0x4200 cell average, caching the cells of a call in the object's block; 0x7B00 cell
// corner): 2 for a cell size below 1, 3 for a format outside the three layouts.
int32_t MosaicAverageKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                            const ImageEffectRows* target, const ImageEffectRows* source,
                            const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t MosaicSampleKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                           const ImageEffectRows* target, const ImageEffectRows* source,
                           const ImageEffectRows* auxA, uint8_t** auxBRows);
// Sphere distortion (0x2500) on class 48: the block holds 1024 scale factors in 1/16384 and one word
// per row and column (row term in the high half, column term in the low half); 2 for a short block.
int32_t SphereKernelSemiPlanar(ImageEffectObject* object, const ImageEffectRect* rect,
                               const ImageEffectRows* target, const ImageEffectRows* source,
                               const ImageEffectRows* auxA, uint8_t** auxBRows);
