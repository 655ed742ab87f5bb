// Noise (0x2600) and the pattern threshold halftone (0x5600): their set-ups, the noise's per-pixel
// rule and the two kernels. The noise generator's state lives in the effect's block after its
// ClampTable; each effect is seeded from the system's random source when it is created, and every
// call carries the sequence on, so results depend on the order of the calls (and differ from run to
// run).

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/ToneEffectSetups.h"
#include "imagefx/kernels/ColourAdjustKernels.h"

namespace {

constexpr int32_t kNoiseBlockBytes = 772;  // ClampTable, then the 32-bit generator state

uint32_t FreshSeed() {
  try {
    std::random_device device;
    return device();
  } catch (...) {
    const auto t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return static_cast<uint32_t>(t ^ (t >> 32));
  }
}

uint32_t* NoiseState(const ImageEffectObject* o) {
  return reinterpret_cast<uint32_t*>(o->table.data + 768);
}

inline int32_t C255(int32_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

struct Pattern {
  int32_t width, height, pitch;
  const uint8_t* pixels;
};
Pattern PatternOf(const ImageEffectObject* o) {
  Pattern p{o->params[1], o->params[2], o->params[3], nullptr};
  std::memcpy(&p.pixels, reinterpret_cast<const uint8_t*>(o->params) + 24, sizeof p.pixels);
  return p;
}

}  // namespace

int32_t SetupNoise(ImageEffectObject* o) {
  o->params[0] = std::clamp(o->params[0], 1, 32);
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, kNoiseBlockBytes));
  if (block == nullptr) return ImageEffectNoMemory;
  CodecMemSet(block, 0, kNoiseBlockBytes);
  FillClampTable(block);
  o->table = {kNoiseBlockBytes, EffectTablePrivate, block};
  *NoiseState(o) = FreshSeed();
  return ImageEffectOk;
}

int32_t RowNoise(ImageEffectObject* o, ImageEffectStage*) {
  return SetupNoise(o);
}

void NoisePixel(const ImageEffectObject* o, const int32_t s[4], int32_t out[4]) {
  uint32_t state = *NoiseState(o);
  for (int32_t c = 0; c < 3; ++c) {
    state = state * 1664525u + 1u;
    const int32_t r = static_cast<int32_t>(state >> 24) - 128;
    out[c] = C255(s[c] + (o->params[0] * r) / 32);
  }
  out[3] = s[3];
  *NoiseState(o) = state;
}

int32_t NoiseKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                    const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const bool semi = o->formatClass == EffectClassSemiPlanarCrCb;
  const bool planar420 =
      o->planeCount == 3 && !EffectIsSemiPlanar(o->formatClass) && o->xFactor[1] == 2 && o->yFactor[1] == 2;
  if (!semi && !planar420) return ImageEffectUnsupported;
  const int32_t n = o->params[0];
  uint32_t state = *NoiseState(o);
  auto noise = [&] {
    state = state * 1664525u + 1u;
    return (n * (static_cast<int32_t>(state >> 24) - 128)) >> 5;
  };
  for (int32_t y = rect->top; y < rect->bottom; ++y)
    for (int32_t x = rect->left; x < rect->right; ++x)
      target->plane[0][y][x] = static_cast<uint8_t>(C255(source->plane[0][y][x] + noise()));
  if (semi) {
    // Plane 2's rows start the interleaved pairs: both chroma bytes of each pair, once per luma row.
    for (int32_t y = rect->top; y < rect->bottom; ++y)
      for (int32_t x = rect->left; x < rect->right; ++x)
        target->plane[2][y >> 1][x] = static_cast<uint8_t>(C255(source->plane[2][y >> 1][x] + noise()));
  } else {
    for (int32_t y = rect->top; y < rect->bottom; y += 2)
      for (int32_t x = rect->left >> 1; x < (rect->right >> 1); ++x) {
        target->plane[1][y >> 1][x] = static_cast<uint8_t>(C255(source->plane[1][y >> 1][x] + noise()));
        target->plane[2][y >> 1][x] = static_cast<uint8_t>(C255(source->plane[2][y >> 1][x] + noise()));
      }
  }
  *NoiseState(o) = state;
  return ImageEffectOk;
}

int32_t SetupPatternScale(ImageEffectObject* o) {
  // The pattern must be there and hold what its size says it holds.
  const Pattern p = PatternOf(o);
  if (p.pixels == nullptr || p.width <= 0 || p.height <= 0 || p.pitch < p.width)
    return ImageEffectBadArgument;
  o->params[12] = std::clamp(o->params[12], -10, 10);
  const int32_t z = o->params[12];
  static constexpr float kBelow[10] = {0.95f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
  const float s = z == 0 ? 1.0f : (z == 1 ? 1.5f : (z > 1 ? float(z) : kBelow[-z - 1]));
  std::memcpy(&o->params[0], &s, sizeof s);
  return ImageEffectOk;
}

int32_t RowPatternScale(ImageEffectObject* o, ImageEffectStage*) {
  const bool packed24 = o->formatClass == EffectClassPackedRgb && o->bitsPerPixel == 24;
  if (!packed24 && o->formatClass != EffectClassGray8) return ImageEffectUnsupported;
  return SetupPatternScale(o);
}

int32_t HalftoneKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const bool packed24 = o->formatClass == EffectClassPackedRgb && o->bitsPerPixel == 24;
  if (!packed24 && o->formatClass != EffectClassGray8) return ImageEffectUnsupported;
  const Pattern p = PatternOf(o);
  float s;
  std::memcpy(&s, &o->params[0], sizeof s);
  // The tile of the scaled pattern, at least one pixel; positions that the rounded step l would carry
  // one past the pattern's last row or column read that row or column.
  const int32_t H = std::max(1, static_cast<int32_t>(p.height * s)),
                M = std::max(1, static_cast<int32_t>(p.width * s));
  const auto l = static_cast<int64_t>(double(1024.0f / s) + 0.5);
  const bool rgb = (o->format & 0x1000) != 0;
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    const int64_t py = std::min<int64_t>((l * (y % H)) >> 10, p.height - 1);
    const uint8_t* pattern = p.pixels + py * p.pitch;
    const uint8_t* in = source->plane[0][y];
    uint8_t* out = target->plane[0][y];
    for (int32_t x = rect->left; x < rect->right; ++x) {
      const int32_t T = pattern[std::min<int64_t>((l * (x % M)) >> 10, p.width - 1)];
      if (packed24) {
        const uint8_t* q = in + 3 * int64_t{x};
        const int32_t b0 = rgb ? q[2] : q[0], b2 = rgb ? q[0] : q[2];
        const int32_t L = (306 * b2 + 601 * q[1] + 117 * b0) >> 10;
        std::memset(out + 3 * int64_t{x}, T < L ? 255 : 0, 3);
      } else {
        out[x] = T < in[x] ? 255 : 0;
      }
    }
  }
  return ImageEffectOk;
}
