// Per-pixel rules of the colour-table effects, read from the tables their set-ups built.

#include "imagefx/ColorTablePixels.h"

#include <algorithm>
#include <cmath>

#include "imagefx/EffectSetups.h"

namespace {

// Turns one source pixel into one output pixel for the effect named by effectId. ColorTablePixel
// needs just the values; PatternPixel also uses the pixel's position, and each returns false for
// an id it does not handle, leaving out untouched. Values in s index the tables directly, so they
// must lie in 0..255, and the byte offsets here must match the layout the effect's set-up wrote to
// o->table. Hue turns and saturation moves share HueSaturationShift, which reads the block
// SetupHueSectors builds.
inline int32_t Clamp255(int32_t v) {
  return std::clamp(v, 0, 255);
}

// v >> 10 for 0 <= v < 262144, 0 below, 255 above.
inline int32_t Quantise(int64_t v) {
  return v < 0 ? 0 : (v >= 262144 ? 255 : static_cast<int32_t>(v >> 10));
}

inline int32_t Weight(const uint8_t* table, int32_t i) {
  return table[2 * i] | (table[2 * i + 1] << 8);
}

// Hue turned by h degrees and saturation moved by s / 65536 (negative: away from the largest channel)
// through the hue-sector tables.
void HueSaturationShift(const uint8_t* t, int32_t h, int32_t s, int32_t p[3]) {
  const int32_t r = p[0], g = p[1], b = p[2];
  const int32_t hi = std::max({r, g, b}), lo = std::min({r, g, b}), c = hi - lo;
  // A grey has no hue to turn and no spread to change, so it is left as it is.
  if (c == 0) return;
  if (h != 0) {
    // The steps follow the seven 4-byte sextant rows, two bytes per chroma: c = 255 reads bytes
    // 538 and 539, the last of the block.
    const auto q = static_cast<int16_t>(t[28 + 2 * c] | (t[28 + 2 * c + 1] << 8));
    int32_t base, d;
    if (hi == r) {
      base = 0, d = g - b;
    } else if (hi == g) {
      base = 61440, d = b - r;
    } else {
      base = -61440, d = r - g;
    }
    // a is the hue in 1/512 degree, 184320 being a full turn. Only one turn is added and none
    // taken off, so h from -180 to 180 keeps n in 0..5. Pure red with h = 120: q = 120, d = 0, a =
    // 61440, n = 1, f = 65504, mid = 1, giving (1, 255, 0).
    int32_t a = q * d + base + 512 * h;
    if (a < 0) a += 184320;
    a *= 1092;
    const int32_t n = a >> 25;
    int32_t f = (a - (n << 25)) >> 9;
    // The middle channel climbs from lo to hi in even sextants and falls back in odd ones, hence
    // the mirrored fraction.
    if ((n & 1) == 0) f = 65536 - f;
    const int32_t mid = hi - ((f * c) >> 16);
    const uint32_t word = uint32_t(lo) | (uint32_t(mid) << 8) | (uint32_t(hi) << 16);
    const uint8_t* shifts = t + 4 * n;
    for (int k = 0; k < 3; ++k) p[k] = static_cast<int32_t>((word >> shifts[k]) & 0xFF);
  }
  // hi still holds after a turn, since the turn only rearranges lo, mid and hi; the channel equal
  // to hi stays put. A positive s pulls the others up towards it.
  if (s != 0) {
    for (int k = 0; k < 3; ++k) {
      const int32_t v = static_cast<int32_t>((int64_t{p[k]} * 65536 + int64_t{hi - p[k]} * s) >> 16);
      p[k] = s > 0 ? std::min(v, 255) : std::max(v, 0);
    }
  }
}

}  // namespace

int32_t LevelStretchValue(int32_t v) {
  if (v < 10) return 0;
  if (v > 200) return 255;
  return (255 * v - 2550) / 190;
}

bool ColorTablePixel(const ImageEffectObject* o, const int32_t s[4], int32_t out[4]) {
  const uint8_t* t = o->table.data;
  const bool packed = o->formatClass == EffectClassPackedRgb;
  switch (o->effectId) {
    case 0x4B00: {  // EffectWhiteBalance (class 1)
      const int32_t* m = o->colorMatrix;
      const int64_t r = t[s[0]], g = t[s[1]], b = t[s[2]];
      // The caps limit how much each channel adds to the others: red and blue use their own
      // uncapped value in their own row, while green's row takes all three capped. Coefficients
      // count in 1/1024.
      const int64_t bc = std::min<int64_t>(b, m[9]), gc = std::min<int64_t>(g, m[10]),
                    rc = std::min<int64_t>(r, m[11]);
      out[0] = t[256 + Quantise(r * m[8] + bc * m[6] + gc * m[7])];
      out[1] = t[256 + Quantise(bc * m[3] + gc * m[4] + rc * m[5])];
      out[2] = t[256 + Quantise(b * m[0] + gc * m[1] + rc * m[2])];
      return true;
    }
    case 0x4D00: {  // EffectMaxChannelCurve (class 1)
      const int32_t hi = std::max({s[0], s[1], s[2]});
      for (int c = 0; c < 3; ++c) out[c] = t[256 * hi + s[c]];
      return true;
    }
    case 0x4E00:  // EffectGreenMonochrome (class 1)
      if (packed) {
        double w[3];
        for (int c = 0; c < 3; ++c)
          w[c] = Clamp255(static_cast<int32_t>(std::sin(s[c] * 0.0981746875 - 1.570795) * 31 + 73));
        const double x = Clamp255(static_cast<int32_t>(0.587 * w[1] + 0.299 * w[0] + 0.114 * w[2]) - 10);
        out[2] = Clamp255(static_cast<int32_t>(x - 46.667));
        out[1] = Clamp255(static_cast<int32_t>((x + 9.108) + 23.821));
        out[0] = Clamp255(static_cast<int32_t>(x - 46.74));
      } else {
        std::copy(s, s + 3, out);
      }
      return true;
    case 0x5000:  // EffectLevelStretch (class 1): red and green stretched, blue kept
      if (packed) {
        out[0] = LevelStretchValue(s[0]);
        out[1] = LevelStretchValue(s[1]);
        out[2] = s[2];
      } else {
        std::copy(s, s + 3, out);
      }
      return true;
    case 0x2700:  // EffectSepia: the lightness map
      if (packed) {
        const int32_t l = (std::max({s[0], s[1], s[2]}) + std::min({s[0], s[1], s[2]})) / 2;
        out[0] = t[l];
        out[1] = t[256 + l];
        out[2] = t[512 + l];
      } else {
        const int32_t i = Clamp255(s[0] + ((Weight(t, s[1]) + Weight(t + 512, s[2])) >> 7) - 89);
        const int32_t k = t[1024 + i];
        out[0] = t[1280 + k];
        out[1] = t[1536 + k];
        out[2] = t[1792 + k];
      }
      return true;
    case 0x4700:  // EffectLinearExposure: the tone table, or below 1.0 a gain by luma
      if (static_cast<float>(o->params[0]) / 256.0f >= 1.0f) {
        for (int c = 0; c < 3; ++c) out[c] = t[s[c]];
      } else {
        const int32_t w = t[(9798 * s[0] + 19235 * s[1] + 3735 * s[2]) >> 15];
        for (int c = 0; c < 3; ++c) out[c] = (s[c] * w) >> 8;
      }
      return true;
    case 0x4A00:  // EffectToneSliders: the brightness measure's change moves every channel
      if (packed) {
        // One change d serves all three channels, keeping their differences; s + d can run from
        // -255 to 510, so the last lookup is based at 512 and not at 0.
        const int32_t l = (std::max({s[0], s[1], s[2]}) + s[0] + s[1] + s[2]) >> 2, d = t[l] - l;
        for (int c = 0; c < 3; ++c) out[c] = t[512 + s[c] + d];
      } else {
        out[0] = t[s[0]];
        out[1] = s[1];
        out[2] = s[2];
      }
      return true;
    case 0x3D00: {  // EffectFireRamp (class 1): the ramps at the sum of the luma weights
      // The mask wraps a sum above 255 back to the start of the ramps: 300 reads entry 44.
      const int32_t i = (t[768 + s[0]] + t[1024 + s[1]] + t[1280 + s[2]]) & 0xFF;
      out[0] = t[i];
      out[1] = t[256 + i];
      out[2] = t[512 + i];
      return true;
    }
    case 0x1400:  // EffectHueSaturation
    case 0x2E00:  // EffectVivid
      std::copy(s, s + 3, out);
      HueSaturationShift(t, o->params[0], o->params[1], out);
      return true;
    case 0x3C00: {  // EffectInvertedToneMix
      int32_t p[3] = {255 - s[0], 255 - s[1], 255 - s[2]};
      HueSaturationShift(t, 0, 62964, p);
      const int32_t l = (9798 * p[0] + 19235 * p[1] + 3735 * p[2]) / 32768;
      // Blends towards white as l falls. Source grey 128: p = 127, l = 127, so red and green
      // become 191; with blue fixed at 255 as the largest channel, the last shift lowers them to
      // 129.
      out[0] = static_cast<int32_t>(p[0] * l / 255.0 + 255.0 - l);
      out[1] = static_cast<int32_t>(p[1] * l / 255.0 + 255.0 - l);
      out[2] = 255;
      HueSaturationShift(t, 0, -62864, out);
      return true;
    }
    default:
      return false;
  }
}

bool PatternPixel(ImageEffectObject* o, int32_t y, int32_t x, const int32_t s[4], int32_t out[4]) {
  const uint8_t* t = o->table.data;
  const bool packed = o->formatClass == EffectClassPackedRgb;
  switch (o->effectId) {
    case 0x2000: {  // EffectOrderedDither
      const int32_t threshold = t[(y & 3) * 4 + (x & 3)];
      std::copy(s, s + 3, out);
      // Outside packed RGB just the first value is dithered; the other two stay as copied.
      for (int c = 0; c < (packed ? 3 : 1); ++c)
        out[c] = t[272 + s[c]] < threshold ? t[16 + s[c]] : std::min(s[c] + 16, 255);
      return true;
    }
    case 0x3700:  // EffectTextureShade
    case 0x3900: {
      const TexturePattern p = TexturePatternOf(o);
      const int32_t v = p.pixels[size_t(uint32_t(y) % uint32_t(p.height)) * size_t(p.pitch) +
                                 uint32_t(x) % uint32_t(p.width)];
      const int32_t delta = (v - 128) >> (o->params[12] & 63);
      std::copy(s, s + 3, out);
      if (packed) {
        const auto l = static_cast<int32_t>(0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2]);
        // Clamping the luma first limits the common move: l = 250 with delta = 16 gives d = 5 for
        // all three channels.
        const int32_t d = Clamp255(l + delta) - l;
        for (int c = 0; c < 3; ++c) out[c] = Clamp255(s[c] + d);
      } else {
        out[0] = Clamp255(s[0] + delta);
      }
      return true;
    }
    case 0x2F00:  // EffectBlueTone
      if (packed) {
        const int32_t u = Clamp255(static_cast<int32_t>(0.587 * s[1] + 0.299 * s[0] + 0.114 * s[2]) - 35);
        out[0] = Clamp255(u - 24);
        out[1] = Clamp255(u + 6);
        out[2] = Clamp255(u + 34);
        // In other formats out[3] is left as the caller had it.
        if (o->format == 0x37000777) out[3] = s[3];
      } else {
        out[0] = Clamp255(s[0] - 35);
        out[1] = 147;
        out[2] = 110;
      }
      return true;
    default:
      return false;
  }
}
