#pragma once
// Colour accent: the hue and saturation rule shared by its set-up and kernel, and the layout of its
// table block (ClampTable, reciprocals, seven arrays of c = references + 1 entries, hue lookup).

#include <cstdint>

#include "imagefx/EffectObject.h"

struct ColorAccentTables {
  const uint8_t* clamp;  // ClampTable, entry v + 256 = clamp(v)
  const int32_t* rec;    // rec[i] = 32768 / i, rec[0] = 0
  const int32_t *hue, *satHigh, *satLow, *hueHigh, *hueLow, *innerHigh, *innerLow;
  const int32_t* lookup;  // index by hue + 360, hues -360..719
  int32_t inner, factor;
};

constexpr int32_t ColorAccentBytes(int32_t c) {
  return 6112 + 28 * c;
}
ColorAccentTables ColorAccentLayout(const ImageEffectObject* object);

// Hue in degrees (-60..300) and saturation (0..256) of (r, g, b) by the reciprocal table.
inline void AccentHueSaturation(int32_t r, int32_t g, int32_t b, const int32_t* rec, int32_t* hue,
                                int32_t* saturation) {
  if (r == g && g == b) {
    *hue = *saturation = 0;
    return;
  }
  int32_t h, hi, lo;
  if (g < r) {
    if (b < g) {
      hi = r, lo = b, h = (g - b) * rec[r - b];
    } else if (b < r) {
      hi = r, lo = g, h = (g - b) * rec[r - g];
    } else {
      hi = b, lo = g, h = (r - g) * rec[b - g] + 0x20000;
    }
  } else if (b < r) {
    hi = g, lo = b, h = (b - r) * rec[g - b] + 0x10000;
  } else if (b < g) {
    hi = g, lo = r, h = (b - r) * rec[g - r] + 0x10000;
  } else {
    hi = b, lo = r, h = (r - g) * rec[b - r] + 0x20000;
  }
  *hue = (h * 60) >> 15;
  *saturation = ((hi - lo) * rec[hi]) >> 7;
}
