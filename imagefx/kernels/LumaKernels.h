#pragma once
// Luma point kernels and the mirror kernels (LumaKernels.cpp): tone curve on semi-planar luma
// (0x4A00), cool-toned monochrome (0x2F00: semi-planar and 4:2:2 luma, the two 32-bit orders), the
// offset map (0x3700, 0x3900), inverted luma (0x2800), the tile bevel (0x3800), the centre-bright
// vignette (0x3400, semi-planar), and the half mirror (0x2A00: 24-bit, planar 4:2:0, semi-planar).

#include "imagefx/kernels/KernelDispatch.h"

// The kernel of one of these ids for the object's format; null when none serves it.
ImageEffectKernel ChooseLumaKernel(const ImageEffectObject* object);

int32_t ToneCurveKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t CoolToneLumaKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                           const ImageEffectRows* target, const ImageEffectRows* source,
                           const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t CoolToneKernelRgba(ImageEffectObject* object, const ImageEffectRect* rect,
                           const ImageEffectRows* target, const ImageEffectRows* source,
                           const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t CoolToneKernelBgra(ImageEffectObject* object, const ImageEffectRect* rect,
                           const ImageEffectRows* target, const ImageEffectRows* source,
                           const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t OffsetMapKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t NegativeLumaKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                           const ImageEffectRows* target, const ImageEffectRows* source,
                           const ImageEffectRows* auxA, uint8_t** auxBRows);
// Cell size in the first parameter (at least 2), the n + 1 border weights at the block's start.
int32_t TileBevelKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
// max(W, H) words of row and column terms at the block's start.
int32_t VignetteKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t MirrorKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                     const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
