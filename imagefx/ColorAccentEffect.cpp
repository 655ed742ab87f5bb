// Set-up of the colour accent: the reference colours' hues, saturation bounds and hue bands, and the
// nearest reference of every hue.

#include <algorithm>
#include <cstdlib>

#include "codec/CodecMemory.h"
#include "imagefx/ColorAccent.h"
#include "imagefx/EffectSetups.h"

namespace {

constexpr int32_t kRecOffset = 768, kArraysOffset = 1792, kLookupCount = 1080;
constexpr int32_t kMaxAccentColors = 4096;
constexpr int32_t kMaxTolerance = 720;  // past a full turn of hue every band holds everything

// The band widths of a tolerance (already limited to 0..720).
void Bands(int32_t t, int32_t* outer, int32_t* inner) {
  *outer = (t >> 1) + 10;
  if (*outer == 10) *outer = 11;
  *inner = *outer < 20 ? 10 : *outer >> 1;
}

}  // namespace

ColorAccentTables ColorAccentLayout(const ImageEffectObject* o) {
  const uint8_t* block = o->table.data;
  const int32_t c = o->params[2] + 1;
  const auto* arrays = reinterpret_cast<const int32_t*>(block + kArraysOffset);
  int32_t outer, inner;
  Bands(o->params[3], &outer, &inner);
  return {block + 256,    reinterpret_cast<const int32_t*>(block + kRecOffset),
          arrays,         arrays + c,
          arrays + 2 * c, arrays + 3 * c,
          arrays + 4 * c, arrays + 5 * c,
          arrays + 6 * c, arrays + 7 * c,
          inner,          1024 / (outer - inner)};
}

int32_t SetupColorAccent(ImageEffectObject* o) {
  // Parameters: the colours' address (words 0 and 1), their count and the tolerance. A negative or
  // huge count, or colours without an address, are refused; the tolerance is limited to 0..720.
  const int32_t n = o->params[2];
  const uint8_t* colours = nullptr;
  CodecMemCopy(&colours, o->params, sizeof(colours));
  if (n < 0 || n > kMaxAccentColors || (n > 0 && colours == nullptr)) return ImageEffectBadArgument;
  o->params[3] = std::clamp(o->params[3], 0, kMaxTolerance);
  const int32_t c = n + 1, bytes = ColorAccentBytes(c);
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, bytes));
  if (block == nullptr) return ImageEffectNoMemory;
  CodecMemSet(block, 0, bytes);
  FillClampTable(block);
  auto* rec = reinterpret_cast<int32_t*>(block + kRecOffset);
  for (int32_t i = 1; i < 256; ++i) rec[i] = 32768 / i;
  int32_t outer, inner;
  Bands(o->params[3], &outer, &inner);
  const int32_t satBand = outer * 255 / 60;
  auto* a = reinterpret_cast<int32_t*>(block + kArraysOffset);
  for (int32_t j = 1; j <= n; ++j) {
    const uint8_t* p = colours + 3 * (j - 1);
    int32_t h, s;
    AccentHueSaturation(p[0], p[1], p[2], rec, &h, &s);
    a[j] = h;
    a[c + j] = std::min(255, s + satBand);
    a[2 * c + j] = std::max(0, s - satBand);
    a[3 * c + j] = h + outer;
    a[4 * c + j] = h - outer;
    a[5 * c + j] = h + inner;
    a[6 * c + j] = h - inner;
  }
  int32_t* lookup = a + 7 * c;
  for (int32_t v = -360; v < 720; ++v) {
    int32_t best = 0;
    for (int32_t j = 1; j <= n; ++j)
      if (best == 0 || std::abs(v - a[j]) < std::abs(v - a[best])) best = j;
    lookup[v + 360] = best;
  }
  static_assert(kLookupCount == 1080);
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return ImageEffectOk;
}
