#pragma once
// Kernels of the tone, colour-adjust and curve effects: blends, curves and levels, channel curves,
// brightness curve, HSL saturation, hue-range HSV, split toning, Lab chroma, portrait tone, gradient
// tone and the per-channel table effects. ChooseColourAdjustKernel names the kernel of an object's
// effect and format, or null.

#include "imagefx/kernels/KernelDispatch.h"

ImageEffectKernel ChooseColourAdjustKernel(const ImageEffectObject* object);

int32_t BlendKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                    const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t SaturationSemiPlanarKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                                   const ImageEffectRows* target, const ImageEffectRows* source,
                                   const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t GradientToneYuvKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                              const ImageEffectRows* target, const ImageEffectRows* source,
                              const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t GradientTone565Kernel(ImageEffectObject* object, const ImageEffectRect* rect,
                              const ImageEffectRows* target, const ImageEffectRows* source,
                              const ImageEffectRows* auxA, uint8_t** auxBRows);

// The fully saturated colour (red, green, blue) of a hue 0..359 that split toning mixes in.
void SplitToneHueColour(int32_t hue, int32_t colour[3]);

// The colour adjustment with sharpening (0x5400): three-plane 4:2:0, semi-planar class 48, and the
// packed codes (3 for any other format), ColourAdjustEffect.cpp.
int32_t ColourAdjustPlanarKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                                 const ImageEffectRows* target, const ImageEffectRows* source,
                                 const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t ColourAdjustPairsKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                                const ImageEffectRows* target, const ImageEffectRows* source,
                                const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t ColourAdjustPackedKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                                 const ImageEffectRows* target, const ImageEffectRows* source,
                                 const ImageEffectRows* auxA, uint8_t** auxBRows);
// The HSL saturation step of the colour adjustment: the lightness kept, the saturation scaled by
// gainS / 1024.
void ColourAdjustSaturation(int32_t& red, int32_t& green, int32_t& blue, int32_t gainS);
// The local-mean tone (0x7400) on the four packed formats, LocalMeanTone.cpp.
int32_t LocalMeanToneKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                            const ImageEffectRows* target, const ImageEffectRows* source,
                            const ImageEffectRows* auxA, uint8_t** auxBRows);
// The edge-preserving smoothing (0x5700): packed and 5:6:5 (3 for other formats), and three full
// planes of 0x50000800, EdgeSmoothKernels.cpp.
int32_t EdgeSmoothPackedKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                               const ImageEffectRows* target, const ImageEffectRows* source,
                               const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t EdgeSmoothPlanarKernel(ImageEffectObject* object, const ImageEffectRect* rect,
                               const ImageEffectRows* target, const ImageEffectRows* source,
                               const ImageEffectRows* auxA, uint8_t** auxBRows);
// Its distances, from the smaller image side m: the strength step (1 up to 320, 2 up to 770, else 3),
// the fine step (3 above 770, else 1), the planar chroma step (5 above 320, else 3), and the number
// of fine passes (1 below 600, 2 below 840, 3 below 1080, else 4).
struct EdgeSmoothSteps {
  int32_t strength, fine, chroma, finePasses;
};
EdgeSmoothSteps EdgeSmoothStepsFor(int32_t width, int32_t height);
// Noise on semi-planar class 48 and three-plane 4:2:0 images, and the halftone on 24-bit packed and
// grey images, NoiseHalftoneKernels.cpp.
int32_t NoiseKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                    const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
int32_t HalftoneKernel(ImageEffectObject* object, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows);
