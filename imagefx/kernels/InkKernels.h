#pragma once
// Shadow inking (0x3500) and cartoon (0x7A00) kernels (InkKernels.cpp). The block holds a
// ClampTable and one 32-bit column sum per image column (scratch of a call); the first parameter is
// the window radius (2..40), the second the ink threshold (2..20). The luma kernels serve class 48
// and three planes with chroma halved across, down or both; the 32-bit kernel the two 32-bit orders;
// the packed 4:2:2 kernels answer 3 unless the class is the packed YUV one.

#include "imagefx/kernels/KernelDispatch.h"

ImageEffectKernel ChooseInkKernel(const ImageEffectObject* object);

int32_t ShadowInkLumaKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                            const ImageEffectRows* target, const ImageEffectRows* source,
                            const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t ShadowInkRgbaKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                            const ImageEffectRows* target, const ImageEffectRows* source,
                            const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t ShadowInkPacked422Kernel(ImageEffectObject* object, const ImageEffectRect* rect,
                                 const ImageEffectRows* target, const ImageEffectRows* source,
                                 const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t CartoonLumaKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                          const ImageEffectRows* target, const ImageEffectRows* source,
                          const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t CartoonPacked422Kernel(ImageEffectObject* object, const ImageEffectRect* rect,
                               const ImageEffectRows* target, const ImageEffectRows* source,
                               const ImageEffectRows* auxA, uint8_t** auxBRows);
