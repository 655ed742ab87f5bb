// The colour look kernels: per pixel a few table reads and fixed-point steps on red, green and blue,
// walked over the band by looks::RunColourOp.

#include "imagefx/kernels/LookKernels.h"

#include <algorithm>

#include "imagefx/LookEffects.h"
#include "imagefx/kernels/LookLayout.h"

using looks::Clamp255;
using looks::Conversion;
using looks::RunColourOp;

namespace {

// Views part of the table block as 32-bit words. The offset is in bytes and has to be a multiple
// of four from an aligned block.
const int32_t* Words(const ImageEffectObject* o, int32_t byteOffset) {
  return reinterpret_cast<const int32_t*>(o->table.data + byteOffset);
}

// The tone looks' vignette: row weights from byte 1536, the column weights after them.
struct Vignette {
  // Null rows mean no vignette, and Weight then returns 512, the factor that Darken treats as one.
  // The two weights are added in 64 bits so that large ones can't overflow.
  const int32_t* rows = nullptr;
  const int32_t* cols = nullptr;
  int32_t Weight(int32_t x, int32_t y) const {
    return rows == nullptr ? 512 : VignetteWeight(int64_t{rows[y]} + cols[x]);
  }
};

// The row weights come first, one per target row, and the column weights start right behind them,
// so the target height must match the one used to fill the block.
Vignette VignetteAt(const ImageEffectObject* o, int32_t offset, bool on) {
  Vignette v;
  if (on) {
    v.rows = Words(o, offset);
    v.cols = v.rows + o->targetHeight;
  }
  return v;
}

// Scales by f / 512, so 256 turns 200 into 100. At 512 the colour would not change, hence the
// early return.
void Darken(int32_t c[3], int32_t f) {
  if (f == 512) return;
  for (int k = 0; k < 3; ++k) c[k] = (c[k] * f) >> 9;
}

}  // namespace

// Gives red the largest channel and blue the smallest, whatever the hue was. Green takes a mix
// whose weights add up to 256, so greys stay as they are. For example (40, 200, 120) becomes (200,
// 76, 40); the middle value has no influence.
int32_t WarmHueKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                      const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return RunColourOp(o, rect, target, source, Conversion{}, [](int32_t, int32_t, int32_t c[3]) {
    const int32_t hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    c[0] = hi;
    c[1] = (197 * lo + 59 * hi) >> 8;
    c[2] = lo;
  });
}

int32_t ToneLookKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const int32_t mode = o->params[0];
  // Any other mode reports success and leaves the target untouched.
  if (mode != 0 && mode != 1) return ImageEffectOk;  // (create refuses these)
  const uint8_t* t = o->table.data;
  const Vignette vig = VignetteAt(o, 1536, mode == 1);
  return RunColourOp(o, rect, target, source, Conversion{}, [&](int32_t x, int32_t y, int32_t c[3]) {
    c[0] = t[768 + c[0]];
    c[1] = t[1024 + c[1]];
    c[2] = t[1280 + c[2]];
    Darken(c, vig.Weight(x, y));
  });
}

// The mid-tone curve on either semi-planar class: its three curves through RGB and back.
int32_t ToneCurvePairsKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                             const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const uint8_t* t = o->table.data;
  if (t == nullptr || !EffectIsSemiPlanar(o->formatClass)) return ImageEffectUnsupported;
  auto op = [&](int32_t, int32_t, int32_t c[3]) {
    c[0] = t[768 + c[0]];
    c[1] = t[1024 + c[1]];
    c[2] = t[1280 + c[2]];
  };
  // The layout is passed explicitly, where the other kernels leave it at its default, so that both
  // semi-planar classes take the pair path.
  return RunColourOp(o, rect, target, source, Conversion{}, op, looks::Layout::Pairs);
}

int32_t LightnessLookKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                            const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const int32_t mode = o->params[0];
  if (mode != 0 && mode != 1) return ImageEffectOk;
  const uint8_t* t = o->table.data;
  const Vignette vig = VignetteAt(o, 1536, mode == 1);
  return RunColourOp(o, rect, target, source, Conversion{}, [&](int32_t x, int32_t y, int32_t c[3]) {
    // The HSL lightness alone indexes all three curves, so hue and saturation are lost and the
    // tint comes from the curves: (200, 100, 50) has lightness 125, as does a grey of 125.
    const int32_t l = (std::max({c[0], c[1], c[2]}) + std::min({c[0], c[1], c[2]})) >> 1;
    c[0] = t[768 + l];
    c[1] = t[1024 + l];
    c[2] = t[1280 + l];
    Darken(c, vig.Weight(x, y));
  });
}

int32_t FilmLookKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                       const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const uint8_t* t = o->table.data;
  const int32_t* soft = Words(o, 2304);
  const int32_t* strong = Words(o, 3328);
  return RunColourOp(o, rect, target, source, Conversion{}, [&](int32_t, int32_t, int32_t c[3]) {
    c[0] = t[768 + c[0]];
    c[1] = t[1024 + c[1]];
    c[2] = t[1280 + c[2]];
    // Brightness is taken after the curves and before the loop changes any channel. The weights
    // add up to 8 and the 4 rounds, so white gives 255 and the index stays in range.
    const int32_t n = (2 * c[0] + 5 * c[1] + c[2] + 4) >> 3;
    for (int k = 0; k < 3; ++k) {
      const int32_t tone = t[1536 + 256 * k + n];
      // A tone of 128 changes nothing. Below it a share of the soft word is added, above it a
      // share of the strong one: tone 64 adds half of soft[c], tone 192 half of strong[c].
      c[k] += tone <= 128 ? (soft[c[k]] * (128 - tone)) >> 7 : ((tone - 128) * strong[c[k]]) >> 7;
    }
  });
}

namespace {

// Look 0 of the colour look filter: the lift, then the two-piece curve of each channel.
int32_t LookZeroCurve(int32_t x, int32_t a, int32_t m, int32_t c) {
  // Each piece bends at its middle, 64 or 192, and the constants make the pieces meet at 128. With
  // a = 41574, m = 410 and c = 10855, inputs 127 and 128 give 111 and 112, while input 0 goes
  // negative and is clamped to 0.
  return x < 128 ? Clamp255((1024 * x + 410 * std::abs(x - 64) - a) >> 10)
                 : Clamp255((1024 * x - m * std::abs(x - 192) + c - 1) >> 10);
}

// Look 1: shift towards blue, halve the saturation in HSL, then the contrast ramp.
void LookOne(const uint8_t* t, const uint32_t* recip, int32_t rgb[3]) {
  int32_t c[3] = {Clamp255(rgb[2] + 80), Clamp255(rgb[1] + 10), Clamp255(rgb[0] - 80)};  // blue, green, red
  int32_t hiIdx = 0, loIdx = 0;
  for (int32_t i = 1; i < 3; ++i) {
    if (c[i] > c[hiIdx]) hiIdx = i;
    if (c[i] < c[loIdx]) loIdx = i;
  }
  const int32_t hi = c[hiIdx], lo = c[loIdx];
  const int32_t l = (hi + lo) >> 1;
  // Greys must leave here: both indices would be 0, making the middle index 3, past the array, and
  // there is no spread d to divide by.
  if (hi == lo) {
    c[0] = c[1] = c[2] = l;
  } else {
    // The three indices add up to 3, so the remaining one follows from the other two: largest at 0
    // and smallest at 2 leaves 1.
    const int32_t midIdx = 3 - hiIdx - loIdx;
    const int32_t mid = c[0] + c[1] + c[2] - hi - lo;
    const int32_t d = hi - lo, n = hi + lo;
    // The middle channel's relative place between lo and hi, kept so that the hue survives; in the
    // newMid steps below, 1024 stands for the full distance.
    const int64_t h = (int64_t{recip[d]} * (mid - lo)) >> 6;
    // The divisor is hi + lo in the dark half and 511 minus that in the bright half, which keeps
    // the index within 1 to 255. The final shift halves the saturation.
    const int32_t s = Clamp255(static_cast<int32_t>((int64_t{recip[l < 128 ? n : 511 - n]} * d) >> 8)) >> 1;
    int64_t newHi = 0, newLo = 0, newMid = 0;
    if (l < 128) {
      // Spreads the outer channels evenly around the lightness. With l = 80 and s = 64 they become
      // 100 and 60.
      newHi = Clamp255(static_cast<int32_t>((65536 * int64_t{l} + 256 * int64_t{s} * l) >> 16));
      newLo = Clamp255(static_cast<int32_t>((65536 * int64_t{l} - 256 * int64_t{s} * l) >> 16));
      newMid = Clamp255(static_cast<int32_t>(newLo + ((h * s * l) >> 17)));
    } else {
      // In the bright half the room left up to white limits the spread, so 511 - 2 * l takes the
      // place of 2 * l.
      const int64_t k = int64_t{511 - 2 * l} * s;
      newHi = Clamp255(static_cast<int32_t>((65536 * int64_t{l} + 128 * k) >> 16));
      newLo = Clamp255(static_cast<int32_t>((65536 * int64_t{l} - 128 * k) >> 16));
      newMid = Clamp255(static_cast<int32_t>(newLo + ((h * k) >> 18)));
    }
    c[hiIdx] = static_cast<int32_t>(newHi);
    c[loIdx] = static_cast<int32_t>(newLo);
    c[midIdx] = static_cast<int32_t>(newMid);
  }
  // The working array runs blue, green, red, so the indices are reversed on the way back through
  // the contrast ramp.
  rgb[0] = t[1024 + c[2]];
  rgb[1] = t[1024 + c[1]];
  rgb[2] = t[1024 + c[0]];
}

}  // namespace

int32_t ColourLookKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                         const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const int32_t look = o->params[0];
  if (look < 0 || look > 2 || o->table.data == nullptr) return ImageEffectUnsupported;
  const uint8_t* t = o->table.data;
  // Only look 1 may read this table. For the other looks the same bytes hold the vignette weights,
  // which is why look 1 finds its weights at 3584 instead.
  const auto* recip = reinterpret_cast<const uint32_t*>(t + 1536);
  const Vignette vig = VignetteAt(o, look == 1 ? 3584 : 1536, true);
  // Look 2 matches neither branch and gets the vignette alone.
  return RunColourOp(o, rect, target, source, Conversion{}, [&](int32_t x, int32_t y, int32_t c[3]) {
    if (look == 0) {
      c[0] = LookZeroCurve(Clamp255(c[0] + 20), 41574, 410, 10855);
      c[1] = LookZeroCurve(Clamp255(c[1] + 20), 36454, 819, 42190);
      c[2] = LookZeroCurve(Clamp255(c[2] - 10), 31334, 819, 47310);
    } else if (look == 1) {
      LookOne(t, recip, c);
    }
    Darken(c, vig.Weight(x, y));
  });
}

namespace {

// Looks 3 and 4: curves at 768, 1024, 1280; with both radii set, the column weights (source width)
// then the row weights, and a linear darkening.
template <bool Mix>
int32_t CurveLook(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                  const ImageEffectRows* source) {
  // The chooser hands out both curve looks without testing the format, so the test has to be made
  // here.
  const bool layoutOk =
      (o->formatClass == EffectClassPackedRgb && (o->format == 0x16000777 || o->format == 0x16001777)) ||
      o->formatClass == EffectClassSemiPlanarCrCb ||
      (o->formatClass != EffectClassPackedRgb && o->format == 0x50000811);
  if (!layoutOk || o->table.data == nullptr) return ImageEffectUnsupported;
  const uint8_t* t = o->table.data;
  const bool vignette = o->params[3] != 0 && o->params[4] != 0;
  const int32_t* cols = Words(o, 1536);
  // Here the columns come first and are counted by the source width, the reverse of the order in
  // VignetteAt. Both pointers are read only when the vignette is on.
  const int32_t* rows = cols + o->sourceWidth;
  const Conversion conv{false, true};
  return RunColourOp(o, rect, target, source, conv, [&](int32_t x, int32_t y, int32_t c[3]) {
    int32_t r = t[768 + c[0]], g = t[1024 + c[1]];
    const int32_t b = t[1280 + c[2]];
    if (Mix) {
      // Green uses the red just computed, so the order of these two lines matters. From (200, 100,
      // 50) red becomes 182 and green 93; with the old red, green would be 94.
      r = Clamp255((234 * r + 30 * b - 15 * g) >> 8);
      g = Clamp255((239 * g + 35 * b + 25 * r - 6375) >> 8);
    }
    c[0] = r;
    c[1] = g;
    c[2] = b;
    if (vignette) {
      const int64_t s = int64_t{cols[x]} + rows[y];
      if (s > 128) {
        // The factor is in 65536ths and equals exactly one at s = 128, so the darkening starts
        // without a step. At s = 500 it is 35776, which takes 200 to 109, and from s = 948 it is
        // zero.
        const int64_t f = std::max<int64_t>(0, 74 * 1024 - 80 * s);
        for (int k = 0; k < 3; ++k) c[k] = static_cast<int32_t>((c[k] * f) >> 16);
      }
    }
  });
}

}  // namespace

int32_t CurveLookKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return CurveLook<false>(o, rect, target, source);
}

int32_t CurveMixLookKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                           const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return CurveLook<true>(o, rect, target, source);
}

namespace {

// The film styles' colour pipeline: curves (the low byte of each word), for style 1 the matrix and
// the warm overlay by brightness, then the vignette.
struct FilmPipeline {
  // The kernel fills this struct by position, so the order of the fields must match its
  // initialiser. The tint pointer is read only when toned is set.
  const uint8_t* t;
  const int32_t* curves;
  const uint8_t* tint = nullptr;
  Vignette vig;
  bool toned;
  void operator()(int32_t x, int32_t y, int32_t c[3]) const {
    int32_t r = curves[c[0]] & 0xFF, g = curves[256 + c[1]] & 0xFF, b = curves[512 + c[2]] & 0xFF;
    if (toned) {
      // All three results are built from the unmixed r, g and b, so they need names of their own.
      // The constants lift the shadows: black becomes (14, 9, 9).
      const int32_t r2 = Clamp255((234 * r + 45 * g - 71 * b + 3825) >> 8);
      const int32_t g2 = Clamp255((-56 * r + 311 * g + 10 * b + 2550) >> 8);
      const int32_t b2 = Clamp255((10 * r - 15 * g + 234 * b + 2550) >> 8);
      const int32_t k = (64 * r2 + 160 * g2 + 32 * b2 + 128) >> 8;
      int32_t v[3] = {r2, g2, b2};
      for (int ch = 0; ch < 3; ++ch) {
        const int32_t tb = tint[256 * ch + k], cv = v[ch];
        // An overlay blend at 204 / 256 strength, where a tint of 128 leaves the channel alone.
        // With tb = 192, a channel of 100 rises to 139 and one of 200 to 221.
        v[ch] = Clamp255(cv > 128 ? (256 * cv + (((tb - 128) * (255 - cv)) >> 7) * 204) >> 8
                                  : (52 * cv + ((cv * tb) >> 7) * 204) >> 8);
      }
      r = v[0], g = v[1], b = v[2];
    }
    c[0] = r, c[1] = g, c[2] = b;
    Darken(c, vig.Weight(x, y));
  }
};

}  // namespace

int32_t FilmStylesKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                         const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const int32_t style = o->params[0], vignette = o->params[1];
  if (o->table.data == nullptr) return ImageEffectUnsupported;
  if (vignette != 0 && vignette != 1) return ImageEffectOk;  // (create refuses these)
  const bool toned = style == 1;
  const int64_t weights = vignette == 1 ? 4 * (int64_t{o->targetWidth} + o->targetHeight) : 0;
  FilmPipeline pipe{o->table.data, Words(o, 768), nullptr, VignetteAt(o, toned ? 4864 : 3840, vignette == 1),
                    toned};
  // The tint tables follow the vignette weights, so they move with the image size: 100 by 50 with
  // a vignette puts them at 4864 + 600, without one at 4864.
  if (toned) pipe.tint = o->table.data + 4864 + weights;
  if (o->format != 0x15000454) return RunColourOp(o, rect, target, source, Conversion{}, pipe);
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    const uint8_t* s = source->plane[0][y];
    uint8_t* d = target->plane[0][y];
    for (int32_t x = rect->left; x < rect->right; ++x) {
      const int32_t word = s[2 * x] | (s[2 * x + 1] << 8);
      // Unpacks 5-6-5 to eight bits. The low bits of red and green are not cleared and hold bits
      // of the next field: 0x07E0, pure green, gives (7, 252, 0). The curves therefore see
      // slightly raised values.
      int32_t c[3] = {word >> 8, (word >> 3) & 0xFF, (word & 0x1F) << 3};
      pipe(x, y, c);
      // Each channel must be within 0 to 255 here, or its bits would spill into the neighbouring
      // field.
      const int32_t out = ((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3);
      d[2 * x] = static_cast<uint8_t>(out & 0xFF);
      d[2 * x + 1] = static_cast<uint8_t>(out >> 8);
    }
  }
  return ImageEffectOk;
}

ImageEffectKernel ChooseLookKernel(const ImageEffectObject* o) {
  const uint32_t id = o->effectId;
  const bool packed24 = o->format == 0x16000777 || o->format == 0x16001777;
  const bool pairs = o->formatClass == EffectClassSemiPlanarCrCb;
  const bool planar = o->format == 0x50000811 || o->format == 0x50001811;
  const bool common = packed24 || pairs || o->format == 0x50000811;
  switch (id) {
    case 0x1900:
      return packed24 || pairs || planar ? WarmHueKernel : nullptr;
    case 0x5F00:
    case 0x6100:
    case 0x6300:
      return packed24 || pairs || planar ? ToneLookKernel : nullptr;
    case 0x5E00:
      return common ? LightnessLookKernel : nullptr;
    case 0x6900:
      return common ? FilmLookKernel : nullptr;
    case 0x6A00:
      return EffectIsSemiPlanar(o->formatClass) ? ToneCurvePairsKernel : nullptr;
    case 0x5B00:
      return packed24 || pairs || planar || o->format == 0x15000454 ? FilmStylesKernel : nullptr;
    case 0x5100:
      // Values 3 and 4 are picked out before the format is looked at. What remains goes to
      // ColourLookKernel, which itself refuses looks outside 0 to 2.
      if (o->params[0] == 4) return CurveLookKernel;
      if (o->params[0] == 3) return CurveMixLookKernel;
      return common ? ColourLookKernel : nullptr;
    default:
      return nullptr;
  }
}
