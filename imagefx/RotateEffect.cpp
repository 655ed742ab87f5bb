// Set-up of the free-angle rotation: the angle becomes two 16.16 columns (sine and cosine of the
// offset from the centre, divided by the enlargement k that lets the turned picture cover the frame).

#include <algorithm>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"

int32_t SetupRotate(ImageEffectObject* o) {
  const int32_t w = o->targetWidth, h = o->targetHeight;
  // An empty side would divide by zero in k and leave no column to hold.
  if (w <= 0 || h <= 0) return ImageEffectBadArgument;
  const int32_t a = std::clamp(o->params[0], -360, 360);
  o->params[0] = -a;
  const double theta = (-a) * 3.1415926 / 180;
  const double s = std::sin(theta), c = std::cos(theta);
  const double k = std::fabs(s) * (static_cast<double>(std::max(w, h)) / std::min(w, h)) + std::fabs(c);
  const int32_t m = std::max(w, h);
  const int32_t bytes = m * 8;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, bytes));
  if (block == nullptr) return ImageEffectNoMemory;
  CodecMemSet(block, 0, bytes);
  auto* sine = reinterpret_cast<int32_t*>(block);
  int32_t* cosine = sine + m;
  for (int32_t j = 0; j < m; ++j) {
    const int32_t i = j - m / 2;
    sine[j] = static_cast<int32_t>(i * s * 65536 / k);
    cosine[j] = static_cast<int32_t>(i * c * 65536 / k);
  }
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return ImageEffectOk;
}
