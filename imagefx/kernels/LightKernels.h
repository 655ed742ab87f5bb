#pragma once
// Kernels of the light leak (0x6C00), the side light (0x6800) and pop art (0x6600)
// (LightKernels.cpp): 24-bit RGB, 0x50000811 and class 48; 3 for any other format. The YUV layouts go
// through the light looks' 8-bit conversions and write a block's chroma from its even pixel.

#include "imagefx/kernels/KernelDispatch.h"

ImageEffectKernel ChooseLightKernel(const ImageEffectObject* object);

int32_t GradientOverlayKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                              const ImageEffectRows* target, const ImageEffectRows* source,
                              const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t GradientLightenKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                              const ImageEffectRows* target, const ImageEffectRows* source,
                              const ImageEffectRows* auxA, uint8_t** auxBRows);
// Palette in the first parameter (1-4, any other value the fifth), threshold in the second (values
// outside 0..255 are 255); the band must be the whole image.
int32_t PopArtKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                     const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
// Relief in a fixed tint (0x6D00): the block holds the clamp table, a row of the image (3 bytes a
// pixel for 24-bit, 1 for the YUV layouts), then the curves P149, P079, P068, P109; the first
// parameter is the relief length n (2..16). 2 for an image of n pixels or fewer across or down.
int32_t ReliefTintKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                         const ImageEffectRows* target, const ImageEffectRows* source,
                         const ImageEffectRows* auxA, uint8_t** auxBRows);
