// Kernel dispatch: effect id first, then format class and code, plain comparisons once per band.

#include "imagefx/kernels/KernelDispatch.h"

#include "imagefx/kernels/ColourAdjustKernels.h"
#include "imagefx/kernels/InkKernels.h"
#include "imagefx/kernels/KaleidoscopeKernels.h"
#include "imagefx/kernels/LightKernels.h"
#include "imagefx/kernels/LookKernels.h"
#include "imagefx/kernels/LumaKernels.h"
#include "imagefx/kernels/MonoVividKernels.h"
#include "imagefx/kernels/StyliseKernels.h"
#include "imagefx/kernels/WarpKernels.h"

namespace {

// Maps an effect object to one kernel function and runs it. ChooseKernel is the single place of
// decision: the query functions and ImageEffectDispatch all go through it, so they agree for the
// same object. It settles a fixed list of effect ids itself and passes the remaining ids to the
// choosers of the other kernel groups, taking the first answer that is not null. Nothing is
// cached, so a changed id or format takes effect at the next call.
bool IsLookupGroup(uint32_t id) {
  switch (id) {
    case 0x1300:
    case 0x1600:
    case 0x1800:
    case 0x1F00:
    case 0x2100:
    case 0x2D00:
    case 0x4500:
    case 0x4600:
    case 0x4800:
    case 0x4900:
      return true;
    default:
      return false;
  }
}

// The jitter gets fresh generator states and the glow its scratch rows, both for the call only.
int32_t JitterEntry(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* t,
                    const ImageEffectRows* s, const ImageEffectRows*, uint8_t**) {
  // The wrapper gives the call the common kernel signature; the two auxiliary arguments are
  // dropped here.
  return DispatchJitter(o, r, t, s);
}
int32_t GlowEntry(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* t,
                  const ImageEffectRows* s, const ImageEffectRows*, uint8_t**) {
  return DispatchGlow(o, r, t, s);
}

ImageEffectKernel ChooseKernel(const ImageEffectObject* o) {
  const uint32_t id = o->effectId;
  // Chosen by id alone, so ImageEffectHasKernel answers true for these two effects in any format.
  if (id == 0x5200) return JitterEntry;
  if (id == 0x5300) return GlowEntry;
  if (IsLookupGroup(id)) {
    // This block returns in every case, so a lookup effect with no fitting kernel gets null and
    // never reaches the choosers at the end.
    if (o->formatClass == EffectClassPackedRgb)
      return EffectIsPackedFour(o->format) ? LookupKernelPacked : nullptr;
    if (EffectIsSemiPlanar(o->formatClass)) {
      if (id == 0x1800) return LookupKernelSemiPlanar;
      if (id == 0x1300) return LookupKernelSemiPlanarRgb;
    }
    return nullptr;
  }
  if (id == 0x1700) return GreyscaleKernel;
  if (id == 0x3300) return WarmToneKernel;
  if (id == 0x1A00) return SharpenKernel;
  // The 24-bit kernel is also the fallback for layouts matched by none of the tests, so this
  // effect never yields null.
  if (id == 0x2700) {
    if (EffectIsSemiPlanar(o->formatClass)) return LightnessMapKernelSemiPlanar;
    if (o->planeCount == 3 && o->xFactor[1] == 2)
      return o->yFactor[1] == 2   ? LightnessMapKernel420
             : o->yFactor[1] == 1 ? LightnessMapKernel422
                                  : LightnessMapKernel24;
    return LightnessMapKernel24;
  }
  if (id == 0x4B00) return EffectIsPackedFour(o->format) ? LinearColorMatrix : nullptr;
  if (id == 0x4D00) return MaxChannelCurve;
  if (id == 0x4E00) return GreenMonochrome24;
  if (id == 0x1B00) {
    if (o->formatClass == EffectClassSemiPlanarCrCb) return BoxBlurNv;
    // The semi-planar test keeps such classes out of the three-plane kernel even if they report
    // three planes. What matches nothing here ends in BoxBlur24, which may itself answer 3.
    if (o->planeCount == 3 && !EffectIsSemiPlanar(o->formatClass) && o->xFactor[1] == 2 && o->yFactor[1] == 2)
      return BoxBlurYuv420;
    // Depth alone does not identify the layout: the channels must start at bits 11, 5 and 0,
    // otherwise the 16-bit image goes to BoxBlur24.
    if (o->formatClass == EffectClassPackedRgb && o->bitsPerPixel == 16 && o->channelShift[0] == 11 &&
        o->channelShift[1] == 5 && o->channelShift[2] == 0)
      return BoxBlur565;
    return BoxBlur24;
  }
  if (id == 0x1D00) {
    if (o->format == 0x37001777) return EmbossRgba;
    // EmbossPlane takes whatever is not one of the two 32-bit orders, and refuses unsuitable
    // layouts when it runs.
    return o->format == 0x37000777 ? EmbossBgra : EmbossPlane;
  }
  if (id == 0x1E00) {
    if (o->formatClass == EffectClassSemiPlanarCrCb) return EdgeSketchNv;
    if (o->format == 0x37001777) return EdgeSketchRgba;
    return o->format == 0x37000777 ? EdgeSketchBgra : EdgeSketchPlane;
  }
  if (id == 0x3F00) return o->formatClass == EffectClassSemiPlanarCrCb ? LineDrawingNv : LineDrawing;
  if (id == 0x4F00) return Hatching;
  if (id == 0x2200) return OilPaint24;
  if (id == 0x5D00)
    return o->formatClass == EffectClassSemiPlanarCrCb || o->format == 0x16000777 || o->format == 0x16001777
               ? ColorAccent
               : nullptr;
  if (id == 0x6B00) {
    if (o->formatClass == EffectClassSemiPlanarCrCb || o->format == 0x50000811 || o->format == 0x50001811)
      return PencilSketchPlane;
    return o->format == 0x16000777 || o->format == 0x16001777 ? PencilSketch24 : nullptr;
  }
  if (id == 0x5C00) {
    if (o->formatClass == EffectClassSemiPlanarCrCb) return FocusBlurSemiPlanar;
    if (o->format == 0x16000777 || o->format == 0x16001777) return FocusBlurPacked24;
    return o->format == 0x50000811 || o->format == 0x50001811 ? FocusBlurYuv420 : nullptr;
  }
  if (id == 0x4400) return EffectIsSemiPlanar(o->formatClass) ? RotateZoomKernel : nullptr;
  // Only ids not handled above arrive here. If two choosers accept the same object the earlier one
  // wins, so their order matters when a kernel is added.
  if (ImageEffectKernel colour = ChooseColourAdjustKernel(o)) return colour;
  if (ImageEffectKernel look = ChooseLookKernel(o)) return look;
  if (ImageEffectKernel warp = ChooseWarpKernel(o)) return warp;
  if (ImageEffectKernel luma = ChooseLumaKernel(o)) return luma;
  if (ImageEffectKernel stylise = ChooseStyliseKernel(o)) return stylise;
  if (ImageEffectKernel light = ChooseLightKernel(o)) return light;
  if (ImageEffectKernel ink = ChooseInkKernel(o)) return ink;
  if (ImageEffectKernel mono = ChooseMonoVividKernel(o)) return mono;
  if (ImageEffectKernel kaleidoscope = ChooseKaleidoscopeKernel(o)) return kaleidoscope;
  return nullptr;
}

}  // namespace

bool ImageEffectHasKernel(const ImageEffectObject* object) {
  // True means a kernel is chosen, not that it will accept the image: several kernels still answer
  // 3 after checking the format or rectangle.
  return ChooseKernel(object) != nullptr;
}

ImageEffectKernel ImageEffectKernelFor(const ImageEffectObject* object) {
  return ChooseKernel(object);
}

int32_t ImageEffectDispatch(ImageEffectObject* object, const ImageEffectRect* rect,
                            const ImageEffectRows* target, const ImageEffectRows* source,
                            const ImageEffectRows* auxA, uint8_t** auxBRows) {
  const ImageEffectKernel kernel = ChooseKernel(object);
  // A missing kernel and a kernel that refuses the band give the caller the same status, so both
  // cases can take the same fallback.
  if (kernel == nullptr) return ImageEffectUnsupported;
  return kernel(object, rect, target, source, auxA, auxBRows);
}
