// Black-and-white and vivid looks: a tone table over the luma or the lightness, or three curves and a
// push away from the lightness by 440/1024, each with the elliptical vignette. The YUV layouts go
// through the shared colour walk: a grey result gives its own value as luma and 128 as chroma.

#include "imagefx/kernels/MonoVividKernels.h"

#include <algorithm>

#include "imagefx/LookEffects.h"
#include "imagefx/kernels/LookLayout.h"

using looks::Clamp255;

namespace {

// The tables of the block, or false when the switch is neither 0 nor 1 or the block is short.
struct Tables {
  const uint8_t* curves = nullptr;
  const int32_t* rowWeight = nullptr;
  const int32_t* colWeight = nullptr;
};

bool TablesOf(const ImageEffectObject* o, int32_t curveBytes, Tables* t) {
  const int32_t on = o->params[0];
  if (on != 0 && on != 1) return false;
  const int64_t weights = 768 + int64_t{curveBytes};
  const int64_t need = weights + (on ? 4 * (int64_t{o->sourceHeight} + o->sourceWidth) : 0);
  if (o->table.data == nullptr || int64_t{o->table.size} < need) return false;
  t->curves = o->table.data + 768;
  if (on) {
    t->rowWeight = reinterpret_cast<const int32_t*>(o->table.data + weights);
    t->colWeight = t->rowWeight + o->sourceHeight;
  }
  return true;
}

// The vignette factor in 1/512 of pixel (x, y); 512 without the vignette.
int32_t WeightAt(const Tables& t, int32_t x, int32_t y) {
  if (t.rowWeight == nullptr) return 512;
  return VignetteWeight(int64_t{t.rowWeight[y]} + t.colWeight[x]);
}

int32_t Lightness(const int32_t c[3]) {
  return (std::max({c[0], c[1], c[2]}) + std::min({c[0], c[1], c[2]})) >> 1;
}

template <typename Op>
int32_t Run(const ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* t,
            const ImageEffectRows* s, Op op) {
  // The walk answers 3 only for layouts the dispatcher never sends here; the looks answer 0.
  return looks::RunColourOp(o, r, t, s, looks::Conversion{}, op) == 0 ? ImageEffectOk
                                                                      : ImageEffectUnsupported;
}

}  // namespace

int32_t LumaMonoKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  Tables tables;
  if (!TablesOf(o, 256, &tables)) return ImageEffectOk;
  const uint8_t* tone = tables.curves;
  return Run(o, rect, target, source, [&](int32_t x, int32_t y, int32_t c[4]) {
    int32_t g;
    if (tables.rowWeight == nullptr && c[3] >= 0) {
      g = tone[c[3]];  // YUV without vignette: the source luma itself
    } else {
      const int32_t w = WeightAt(tables, x, y);
      if (w != 512)
        for (int k = 0; k < 3; ++k) c[k] = (c[k] * w) >> 9;
      g = tone[(306 * c[0] + 601 * c[1] + 117 * c[2]) >> 10];
    }
    c[0] = c[1] = c[2] = g;
  });
}

int32_t LightnessMonoKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                            const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  Tables tables;
  if (!TablesOf(o, 256, &tables)) return ImageEffectOk;
  const uint8_t* tone = tables.curves;
  return Run(o, rect, target, source, [&](int32_t x, int32_t y, int32_t c[4]) {
    const int32_t g = (tone[Lightness(c)] * WeightAt(tables, x, y)) >> 9;
    c[0] = c[1] = c[2] = g;
  });
}

int32_t VividKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                    const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  Tables tables;
  if (!TablesOf(o, 768, &tables)) return ImageEffectOk;
  const uint8_t* curve = tables.curves;
  return Run(o, rect, target, source, [&](int32_t x, int32_t y, int32_t c[4]) {
    for (int k = 0; k < 3; ++k) c[k] = curve[256 * k + c[k]];
    const int32_t l = Lightness(c);
    const int32_t w = WeightAt(tables, x, y);
    for (int k = 0; k < 3; ++k) c[k] = (Clamp255(c[k] + (((c[k] - l) * 440) >> 10)) * w) >> 9;
  });
}

ImageEffectKernel ChooseMonoVividKernel(const ImageEffectObject* o) {
  const uint32_t id = o->effectId;
  if (id != 0x6000 && id != 0x6200 && id != 0x6400) return nullptr;
  if (looks::LayoutOf(o) == looks::Layout::None) return nullptr;
  return id == 0x6000 ? LumaMonoKernel : id == 0x6400 ? LightnessMonoKernel : VividKernel;
}
