// Kernel dispatch: effect id first, then format class and code, plain comparisons once per band.

#include "imagefx/kernels/KernelDispatch.h"

namespace {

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

ImageEffectKernel ChooseKernel(const ImageEffectObject* o) {
  const uint32_t id = o->effectId;
  if (IsLookupGroup(id)) {
    if (o->formatClass == EffectClassPackedRgb)
      return EffectIsPackedFour(o->format) ? LookupKernelPacked : nullptr;
    if (EffectIsSemiPlanar(o->formatClass)) {
      if (id == 0x1800) return LookupKernelSemiPlanar;
      if (id == 0x1300) return LookupKernelSemiPlanarRgb;
    }
    return nullptr;
  }
  if (id == 0x4400) return EffectIsSemiPlanar(o->formatClass) ? RotateZoomKernel : nullptr;
  return nullptr;
}

}  // namespace

int32_t ImageEffectDispatch(ImageEffectObject* object, const ImageEffectRect* rect,
                            const ImageEffectRows* target, const ImageEffectRows* source,
                            const ImageEffectRows* auxA, uint8_t** auxBRows) {
  const ImageEffectKernel kernel = ChooseKernel(object);
  if (kernel == nullptr) return ImageEffectUnsupported;
  return kernel(object, rect, target, source, auxA, auxBRows);
}
