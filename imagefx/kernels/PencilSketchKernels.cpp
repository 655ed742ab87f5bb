// Pencil sketch kernels: each pixel's brightness over the mean brightness of the n x n square
// around it (running window sums), through the set-up's reciprocal gains, so that a pixel as bright
// as its surroundings comes out white and darker edges grey or black.

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/kernels/KernelDispatch.h"
#include "imagefx/kernels/WindowSums.h"

namespace {

using Fill = void (*)(const ImageEffectObject*, const ImageEffectRect*, uint32_t*, const ImageEffectRows*);
using Advance = int32_t (*)(const ImageEffectObject*, const ImageEffectRect*, uint32_t*,
                            const ImageEffectRows*, int32_t);

template <typename WriteRow>
int32_t RunPencilSketch(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* source,
                        Fill fill, Advance advance, const WriteRow& write) {
  if (r->left >= r->right || r->top >= r->bottom) return ImageEffectOk;
  const PencilSketchTables t = PencilSketchLayout(o);
  CodecMemSet(t.sums, 0, 4 * o->sourceWidth);
  const uint32_t g = WindowReciprocal(o->params[0]);
  fill(o, r, t.sums, source);
  for (int32_t y = r->top; y < r->bottom; ++y) {
    write(y, t, [&](int32_t x) {
      const uint32_t m = WindowMean(g, t.sums[x]);
      return static_cast<uint32_t>(t.wideClamp[(m < 1535u ? m : 1535u) + 256]);
    });
    advance(o, r, t.sums, source, y);
  }
  return ImageEffectOk;
}

}  // namespace

int32_t PencilSketch24(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->format != 0x16000777 && o->format != 0x16001777) return ImageEffectUnsupported;
  const int32_t red = (o->format & 0x1000) != 0 ? 0 : 2, blue = 2 - red;
  return RunPencilSketch(o, r, source, FillLumaWindowSums, AdvanceLumaWindowSums24,
                         [&](int32_t y, const PencilSketchTables& t, const auto& mean) {
                           const uint8_t* in = source->plane[0][y] + r->left * 3;
                           uint8_t* out = target->plane[0][y] + r->left * 3;
                           for (int32_t x = r->left; x < r->right; ++x, in += 3, out += 3) {
                             const uint32_t p = (77u * in[red] + 150u * in[1] + 29u * in[blue] + 128u) >> 8;
                             out[0] = out[1] = out[2] = PencilSketchTone(t, p, mean(x));
                           }
                         });
}

int32_t PencilSketchPlane(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                          const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return RunPencilSketch(o, r, source, FillWindowSums8, AdvanceWindowSums8,
                         [&](int32_t y, const PencilSketchTables& t, const auto& mean) {
                           const uint8_t* in = source->plane[0][y];
                           uint8_t* out = target->plane[0][y];
                           for (int32_t x = r->left; x < r->right; ++x)
                             out[x] = PencilSketchTone(t, in[x], mean(x));
                         });
}
