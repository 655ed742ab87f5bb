#pragma once
// The black-and-white looks (0x6000 through the luma, 0x6400 through the lightness) and the vivid
// look (0x6200), for 24-bit RGB, class 48 and the planar 4:2:0 codes (MonoVividKernels.cpp). The
// block: a 768-byte clamp table, the tone table (256 bytes at 768) or the red, green and blue curves
// (at 768, 1024, 1280), then with the vignette on the row weights and the column weights (32-bit, at
// 1024 or 1536). The first parameter is the vignette switch.

#include "imagefx/kernels/KernelDispatch.h"

ImageEffectKernel ChooseMonoVividKernel(const ImageEffectObject* object);

int32_t LumaMonoKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t LightnessMonoKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                            const ImageEffectRows* target, const ImageEffectRows* source,
                            const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t VividKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                    const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
