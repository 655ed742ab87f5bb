// Set-ups of the radial warps: the bulge's squared distances and radial scale, the lens distortion's
// row and column factors.

#include <algorithm>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/WarpEffects.h"

namespace {

int32_t* WordBlock(ImageEffectObject* o, int64_t words) {
  if (words <= 0 || words > INT32_MAX / 4) return nullptr;
  const auto bytes = static_cast<int32_t>(4 * words);
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, bytes));
  if (block == nullptr) return nullptr;
  CodecMemSet(block, 0, bytes);
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return reinterpret_cast<int32_t*>(block);
}

}  // namespace

int32_t SetupBulge(ImageEffectObject* o) {
  const int32_t w = o->sourceWidth, h = o->sourceHeight;
  const int32_t cx = o->params[0], cy = o->params[1], r = o->params[2];
  if (cx < 0 || cx >= w || cy < 0 || cy >= h) return ImageEffectBadArgument;
  // A radius of 0 has no scale (2^30 / r^2); one past kMaxBulgeRadius would not fit its table.
  if (r < 1 || r > kMaxBulgeRadius) return ImageEffectBadArgument;
  const int64_t r2 = int64_t{r} * r;
  int32_t* t = WordBlock(o, int64_t{w} + h + r2);
  if (t == nullptr) return ImageEffectNoMemory;
  for (int32_t x = 0; x < w; ++x) t[x] = (x - cx) * (x - cx);
  for (int32_t y = 0; y < h; ++y) t[w + y] = (y - cy) * (y - cy);
  int32_t* scale = t + w + h;
  const int64_t d = (int64_t{1} << 30) / r2;
  for (int64_t k = 0; k + 1 < r2; ++k)
    scale[k] = static_cast<int32_t>(((int64_t{1} << 37) + 254 * d * (k / 2)) >> 23);
  scale[r2 - 1] = static_cast<int32_t>(((int64_t{1} << 37) + 127 * d * (r2 - 1)) >> 23);
  return ImageEffectOk;
}

int32_t SetupFisheye(ImageEffectObject* o) {
  const int32_t w = o->sourceWidth, h = o->sourceHeight;
  float q = static_cast<float>(static_cast<double>(static_cast<uint32_t>(o->params[0])) / 100.0);
  if (q > 1.5f) q = 1.5f;
  int32_t* t = WordBlock(o, int64_t{w} + h);
  if (t == nullptr) return ImageEffectNoMemory;
  const int32_t hx = w >> 1, hy = h >> 1;
  const float hx2 = static_cast<float>(hx * hx), hy2 = static_cast<float>(hy * hy);
  const float r2 = hx2 + hy2;
  auto factor = [&](int32_t d, float other) {
    if (r2 == 0.0f) return 512;  // a one-pixel image: no distortion
    const float ratio = (static_cast<float>(d * d) + other) / r2;
    const auto p = static_cast<float>(std::pow(static_cast<double>(ratio), static_cast<double>(q)));
    return static_cast<int32_t>(512.0 * static_cast<double>(p));
  };
  for (int32_t y = 0; y < h; ++y) t[y] = factor(y - hy, hx2);
  for (int32_t x = 0; x < w; ++x) t[h + x] = factor(x - hx, hy2);
  return ImageEffectOk;
}

int32_t FisheyeReach(const ImageEffectObject* o) {
  const int32_t hh = o->sourceHeight / 2, hw = o->sourceWidth / 2;
  return static_cast<int32_t>(std::sqrt(double(hh) * hh + double(hw) * hw) - std::min(hh, hw));
}

namespace {

// The warps' kernels serve 24-bit RGB, class 48 and 0x50000811, and no per-pixel rule exists, so
// the other formats are refused at create rather than at the first apply.
bool WarpServed(const ImageEffectObject* o) {
  return o->format == 0x16000777 || o->format == 0x16001777 || o->formatClass == EffectClassSemiPlanarCrCb ||
         o->format == 0x50000811;
}

}  // namespace

int32_t RowBulge(ImageEffectObject* o, ImageEffectStage*) {
  return WarpServed(o) ? SetupBulge(o) : ImageEffectUnsupported;
}

int32_t RowFisheye(ImageEffectObject* o, ImageEffectStage*) {
  return WarpServed(o) ? SetupFisheye(o) : ImageEffectUnsupported;
}
