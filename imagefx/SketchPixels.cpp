// Per-pixel rules of the sketch effects, reading neighbours through the format-independent fetch.

#include "imagefx/SketchPixels.h"

#include <algorithm>
#include <cstdlib>

#include "imagefx/EffectRowStage.h"
#include "imagefx/EffectSetups.h"

namespace {

// Computes one output pixel of emboss, edge sketch, line drawing or hatching, chosen by effect id
// in SketchPixel. Packed RGB is reduced to a luma or key first, while the other formats work on
// value 0 directly and treat values 1 and 2 as chroma. Emboss, edge sketch and line drawing depend
// only on the object and the source pixels. Hatching also advances counters in the object's second
// block, so its result depends on the order in which pixels are visited.
inline int32_t Clamp255(int32_t v) {
  return std::clamp(v, 0, 255);
}

// The double-precision luma, truncated.
inline int32_t Luma(const int32_t p[3]) {
  return static_cast<int32_t>(0.587 * p[1] + 0.299 * p[0] + 0.114 * p[2]);
}

// The single-precision key of three values (first row of the object's matrix), truncated.
inline int32_t Key(const ImageEffectObject* o, const int32_t v[3]) {
  const float* w = o->rgbToYuv[0];
  return static_cast<int32_t>(((float(v[1]) * w[1] + float(v[0]) * w[0]) + float(v[2]) * w[2]) + w[3]);
}

// Compares the pixel with the one n to the right and n below. In colour mode the relief replaces
// the luma and the channel differences stay: lumas 150 and 120 give i = 158, so a channel of 200
// becomes 208. Coordinates past the border are left to EffectFetchPixel.
void EmbossPixel(const ImageEffectObject* o, const ImageEffectRows* source, int32_t y, int32_t x,
                 const int32_t s[4], int32_t out[4]) {
  const int32_t n = o->params[0];
  int32_t p[4];
  EffectFetchPixel(o, source, y + n, x + n, p, 1);
  if (o->formatClass == EffectClassPackedRgb) {
    const int32_t ks = Luma(s), kp = Luma(p), i = Clamp255(ks - kp + 128);
    for (int c = 0; c < 3; ++c) out[c] = o->params[1] != 0 ? i : Clamp255(s[c] + i - ks);
    return;
  }
  out[0] = Clamp255(s[0] - p[0] + 128);
  out[1] = o->params[1] != 0 ? 128 : s[1];
  out[2] = o->params[1] != 0 ? 128 : s[2];
}

void EdgeSketchPixel(const ImageEffectObject* o, const ImageEffectRows* source, int32_t y, int32_t x,
                     const int32_t s[4], int32_t out[4]) {
  int32_t nb[3][3][4];  // [dy + 1][dx + 1]
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) EffectFetchPixel(o, source, y + dy, x + dx, nb[dy + 1][dx + 1], 1);
  auto n = [&](int32_t dy, int32_t dx, int32_t c) { return nb[dy + 1][dx + 1][c]; };
  const bool packed = o->formatClass == EffectClassPackedRgb;
  int32_t e[3] = {0, 0, 0};
  for (int32_t c = 0; c < (packed ? 3 : 1); ++c) {
    // The two differences run along the two diagonals, three neighbours against the three
    // opposite; the centre pixel takes no part.
    const int32_t a =
        std::abs((n(1, -1, c) + n(1, 0, c) + n(0, -1, c)) - (n(-1, 1, c) + n(0, 1, c) + n(-1, 0, c)));
    const int32_t b =
        std::abs((n(0, 1, c) + n(1, 1, c) + n(1, 0, c)) - (n(-1, -1, c) + n(-1, 0, c) + n(0, -1, c)));
    e[c] = 2 * std::max(a, b);
  }
  const uint8_t* t = o->table.data;
  const bool sketch = o->params[1] != 0;
  std::copy(s, s + 3, out);
  if (packed) {
    const int32_t ink = t[std::min(Key(o, e), 255)], g = Key(o, s);
    // Only ink that is dark enough and darker than the pixel is drawn, as an equal shift of all
    // channels: ink 100 on key 160 takes 60 off each.
    const int32_t delta = ink <= 180 && ink < g ? ink - g : 0;
    for (int c = 0; c < 3; ++c) out[c] = sketch ? ink : Clamp255(s[c] + delta);
  } else {
    const int32_t ink = t[std::min(e[0], 255)];
    out[0] = sketch || (ink <= 180 && ink < s[0]) ? ink : s[0];
  }
  out[3] = s[3];
}

void LineDrawingPixel(const ImageEffectObject* o, const ImageEffectRows* source, int32_t y, int32_t x,
                      const int32_t s[4], int32_t out[4]) {
  const bool packed = o->formatClass == EffectClassPackedRgb;
  int32_t g = packed ? 255 : INT32_MAX;
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) {
      int32_t p[4];
      EffectFetchPixel(o, source, y + dy, x + dx, p, o->planeCount);
      // The window includes the centre, so a flat area has a difference of 20 and comes out at
      // 235. A pixel of 200 beside one of 50 has g = 30 and drops to 85.
      g = std::min(g, (packed ? Luma(p) : p[0]) - 20);
    }
  auto tone = [](int32_t r) { return r >= 256 ? 0 : (r < 10 ? 255 : 255 - r); };
  if (!packed) {
    out[0] = tone(s[0] - g);
    out[1] = s[1];
    out[2] = s[2];
    return;
  }
  int32_t p[4];
  EffectFetchPixel(o, source, y, x, p, o->planeCount);
  const int32_t l = Luma(p) & 0xFF, t = tone(l - g);
  // Adding 128 before the cast makes a negative u round down, not toward zero: -3.4 becomes -4.
  // The tone then replaces the luma while u and v restore the colour.
  const int32_t u = static_cast<int32_t>(0.436 * p[2] - 0.147 * p[0] - 0.289 * p[1] + 128) - 128;
  const int32_t v = static_cast<int32_t>(0.615 * p[0] - 0.515 * p[1] - 0.1 * p[2] + 128) - 128;
  out[2] = Clamp255(static_cast<int32_t>(2.029 * u + t));
  out[1] = Clamp255(static_cast<int32_t>(t - 0.396 * u - 0.581 * v));
  out[0] = Clamp255(static_cast<int32_t>(1.14 * v + t));
}

void HatchingPixel(ImageEffectObject* o, int32_t y, int32_t x, const int32_t s[4], int32_t out[4]) {
  const bool packed = o->formatClass == EffectClassPackedRgb;
  const int32_t g = packed ? Luma(s) : s[0];
  int32_t h = g <= 35 ? 0 : (g >= 220 ? 255 : (255 * g - 9180) / 183);
  const int32_t w = o->sourceWidth, e = w - x - 1;
  // Anti-diagonals are grouped in threes, and the count restarts at group w / 3 once the diagonal
  // reaches the right edge. With w = 640, x = 10, y = 5 is group 5; x = 639, y = 20 is group 219.
  const int32_t k = y < e ? (y + x) / 3 : (y - e) / 3 + w / 3;
  const int32_t rho = y < e ? (y + x) % 3 : (y - e) % 3;
  const HatchLines lines = HatchLineBlock(o);
  // Groups past the line block carry no hatching.
  if (k < lines.count && rho == lines.phase[k]) {
    // A dash of length 10 hatches ten visited pixels, then the eleventh resets the counter and
    // stays plain as the gap.
    const auto c = static_cast<uint8_t>(lines.counter[k] + 1);
    if (lines.length[k] < c) {
      lines.counter[k] = 0;
    } else {
      lines.counter[k] = c;
      // The else matters: a tone of 100 raised to 150 would otherwise fall into the second band
      // and be lowered again.
      if (h <= 125 && h > 30)
        h += 50;
      else if (h > 125 && h < 215)
        h -= 50;
    }
  }
  out[0] = h;
  out[1] = packed ? h : s[1];
  out[2] = packed ? h : s[2];
}

}  // namespace

bool SketchPixel(ImageEffectObject* o, const ImageEffectRows* source, int32_t y, int32_t x,
                 const int32_t s[4], int32_t out[4]) {
  switch (o->effectId) {
    case 0x1D00:
      EmbossPixel(o, source, y, x, s, out);
      // EmbossPixel does not write out[3], so this format's fourth value is carried over here.
      if (o->format == 0x37000777) out[3] = s[3];
      return true;
    case 0x1E00:
      EdgeSketchPixel(o, source, y, x, s, out);
      return true;
    case 0x3F00:
      LineDrawingPixel(o, source, y, x, s, out);
      return true;
    case 0x4F00:
      HatchingPixel(o, y, x, s, out);
      return true;
    default:
      return false;
  }
}
