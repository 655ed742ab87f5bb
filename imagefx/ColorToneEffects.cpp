// Set-ups of the hue-sector effects: the sextant and hue-step tables their operations read.

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"

namespace {

constexpr int32_t kHueSectorBytes = 540;
constexpr int32_t kHueStepOffset = 28;

// The shifts that pick red, green and blue out of a word max << 16 | mid << 8 | min, per sextant
// (the seventh repeats the first).
constexpr uint8_t kSextants[7][3] = {{16, 8, 0}, {8, 16, 0}, {0, 16, 8}, {0, 8, 16},
                                     {8, 0, 16}, {16, 0, 8}, {16, 8, 0}};

}  // namespace

int32_t SetupHueSectors(ImageEffectObject* o) {
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, kHueSectorBytes));
  if (block == nullptr) return ImageEffectNoMemory;
  CodecMemSet(block, 0, kHueSectorBytes);
  for (int32_t n = 0; n < 7; ++n)
    for (int32_t c = 0; c < 3; ++c) block[4 * n + c] = kSextants[n][c];
  // Hue step d: 60 degrees (30720 in 1/512 degree) over the chroma range d.
  for (int32_t d = 1; d < 256; ++d) {
    const auto step = static_cast<int16_t>(30720 / d);
    CodecMemCopy(block + kHueStepOffset + 2 * d, &step, 2);
  }
  o->table = {kHueSectorBytes, EffectTablePrivate, block};
  return ImageEffectOk;
}
