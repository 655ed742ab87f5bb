#pragma once
// Kernels of the colour looks (warm single hue, tone-curve looks, lightness toning, warm film look,
// the colour look filter's built-in and curve looks) and of the lens warps and mosaics: each serves
// 24-bit RGB (both byte orders), the planar 4:2:0 codes and semi-planar class 48 and converts the
// YUV layouts to RGB and back itself. The chroma of each two-by-two block is written from its pixel
// at an even image row and column, wherever a band starts.

#include "imagefx/kernels/KernelDispatch.h"

// The kernel of a look or warp id for the object's format; null when none serves it.
ImageEffectKernel ChooseLookKernel(const ImageEffectObject* object);

int32_t WarmHueKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                      const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t ToneLookKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t ToneCurvePairsKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                             const ImageEffectRows* target, const ImageEffectRows* source,
                             const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t LightnessLookKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                            const ImageEffectRows* target, const ImageEffectRows* source,
                            const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t FilmLookKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
// Film styles: also 5:6:5 (red from the high byte, green from bits 10-3, blue from bits 4-0).
int32_t FilmStylesKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                         const ImageEffectRows* target, const ImageEffectRows* source,
                         const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t ColourLookKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                         const ImageEffectRows* target, const ImageEffectRows* source,
                         const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t CurveLookKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t CurveMixLookKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                           const ImageEffectRows* target, const ImageEffectRows* source,
                           const ImageEffectRows* auxA, uint8_t** auxBRows);
