#pragma once
// Kernels of the vertical jitter (0x5200), the highlight glow (0x5300), the level stretch (0x5000)
// and the rainbow tint (0x6700) (StyliseKernels.cpp). The jitter and the glow take what the
// dispatcher prepares for them: two generator states seeded 50 and 2596 for every band, and three
// zeroed scratch rows of the source width for every call.

#include "imagefx/kernels/KernelDispatch.h"

// The level stretch or rainbow kernel for the object's format; null when none serves it.
ImageEffectKernel ChooseStyliseKernel(const ImageEffectObject* object);

// Jitter: 24-bit RGB, class 48 and three planes with chroma halved both ways (luma only there).
int32_t JitterBand(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                   const ImageEffectRows* source, uint32_t* stateA, uint32_t* stateB);
int32_t DispatchJitter(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source);
// Glow: 24-bit RGB only; 4 when a scratch row cannot be had.
int32_t GlowBand(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                 const ImageEffectRows* source, uint8_t* scratch[3]);
int32_t DispatchGlow(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                     const ImageEffectRows* source);
int32_t LevelStretchKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                           const ImageEffectRows* target, const ImageEffectRows* source,
                           const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t RainbowTintKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                          const ImageEffectRows* target, const ImageEffectRows* source,
                          const ImageEffectRows* auxA, uint8_t** auxBRows);
