// The codec framework's free-angle rotation, built above both the framework and the effect engine:
// one rotation effect per call, created, applied to the whole image and destroyed. The framework's
// own library declares the calls (codec/CodecImageApi.h) but does not define them, so it never
// includes the engine; a program that rotates links this target.

#include <cstdint>

#include "codec/CodecImageApi.h"
#include "imagefx/EffectIds.h"
#include "imagefx/ImageEffect.h"

CodecStatus CodecRotateImageSampled(CodecManager*, const CodecImage* source, CodecImage* target,
                                    int32_t angle, int32_t sampling) {
  if (source == nullptr || target == nullptr) return CodecBadArgument;
  if (source->width != target->width || source->height != target->height || source->format != target->format)
    return CodecBadArgument;
  const uint32_t degrees = static_cast<uint32_t>(angle);
  if (degrees == 0 || degrees >= 360) return CodecBadArgument;
  // Rotation reads pixels far from the one it writes: it cannot work in place.
  if (source->plane[0] != nullptr && source->plane[0] == target->plane[0]) return CodecBadArgument;
  const int32_t block[2] = {angle, sampling};
  const ImageEffectDesc desc{EffectRotate, block, sizeof(block)};
  const ImageEffectDescList list{&desc, 1, 0};
  const ImageEffectGeometry targetGeometry{target->format, target->width, target->height};
  const ImageEffectGeometry sourceGeometry{source->format, source->width, source->height};
  ImageEffect* effect = nullptr;
  int32_t status = ImageEffectCreate(&targetGeometry, &sourceGeometry, &list, &effect);
  if (status != ImageEffectOk) return status;
  const ImageEffectPlanes targetPlanes{{target->plane[0], target->plane[1], target->plane[2]},
                                       {target->pitch[0], target->pitch[1], target->pitch[2]}};
  const ImageEffectPlanes sourcePlanes{{source->plane[0], source->plane[1], source->plane[2]},
                                       {source->pitch[0], source->pitch[1], source->pitch[2]}};
  ImageEffectRect whole{0, 0, target->width, target->height};
  status = ImageEffectApply(effect, &targetPlanes, &sourcePlanes, &whole);
  ImageEffectDestroy(effect);
  return status;
}

CodecStatus CodecRotateImage(CodecManager* manager, const CodecImage* source, CodecImage* target,
                             int32_t angle) {
  return CodecRotateImageSampled(manager, source, target, angle, 0);
}
