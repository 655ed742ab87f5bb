// Set-ups of the colour looks: three 256-byte channel tables after a ClampTable, and, with the
// vignette switched on, the vignette weights of every row and column.

#include "imagefx/LookEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/ToneEffectSetups.h"

namespace {

// The set-ups here turn an effect's parameters into one private block: a ClampTable, per-channel
// curves and, where the look has a vignette, weights for rows and columns. The Row functions
// choose the set-up by effect id or style, most of them after a format test. A set-up calls
// LookBlock first, which zeroes the block and attaches it to the object, and then fills it at
// fixed offsets. LookPixelOperation later reads the same offsets for packed formats, so a layout
// change must be made on both sides.
int32_t Clamp255(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

// The offset must be a multiple of 4 for the words to be aligned; the fixed offsets and the 4-byte
// weights before them keep it so.
int32_t* WordsAt(uint8_t* block, int64_t offset) {
  return reinterpret_cast<int32_t*>(block + offset);
}

// gamma with a single-precision exponent.
int32_t GammaF(int32_t v, float e) {
  return LookGamma(v, static_cast<double>(e));
}

// The tone looks of the 20-byte block {mode, centre x, centre y, radius x, radius y}: the three
// tables from `fill`, then in mode 1 the row weights and the column weights.
template <typename Fill>
int32_t ToneLookBlock(ImageEffectObject* o, Fill fill) {
  const int32_t mode = o->params[0];
  if (mode != 0 && mode != 1) return ImageEffectBadArgument;
  const int32_t h = o->sourceHeight, w = o->sourceWidth;
  // The sum is made in 64 bits so that LookBlock can see and refuse a size that does not fit 32
  // bits.
  const int64_t bytes = 1536 + (mode == 1 ? 4 * (int64_t{h} + w) : 0);
  uint8_t* block = LookBlock(o, bytes);
  if (block == nullptr) return ImageEffectNoMemory;
  for (int32_t v = 0; v < 256; ++v) {
    int32_t rgb[3];
    fill(v, rgb);
    for (int c = 0; c < 3; ++c) block[768 + 256 * c + v] = static_cast<uint8_t>(Clamp255(rgb[c]));
  }
  if (mode == 1) {
    // Rows come first and pair centre y with radius y; LookPixelOperation finds the column weights
    // by skipping sourceHeight words.
    FillVignetteWeights(WordsAt(block, 1536), h, o->params[2], o->params[4]);
    FillVignetteWeights(WordsAt(block, 1536 + 4 * int64_t{h}), w, o->params[1], o->params[3]);
  }
  return ImageEffectOk;
}

// The look kernels serve 24-bit RGB, class 48 and the planar 4:2:0 codes; the per-pixel rule takes
// the other packed formats. Anything else has neither and is refused at create.
bool LookFormat(const ImageEffectObject* o, bool bothPlanar) {
  if (o->formatClass == EffectClassPackedRgb || o->formatClass == EffectClassSemiPlanarCrCb) return true;
  return o->format == 0x50000811 || (bothPlanar && o->format == 0x50001811);
}

}  // namespace

// A zeroed private block with a ClampTable at its start; null without memory.
uint8_t* LookBlock(ImageEffectObject* o, int64_t bytes) {
  // The allocator takes a 32-bit size. Callers report this refusal as ImageEffectNoMemory, just
  // like a failed allocation.
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (block == nullptr) return nullptr;
  // The zeros carry meaning: FillVignetteWeights leaves an axis without a radius untouched, and a
  // weight of 0 adds no vignette.
  CodecMemSet(block, 0, static_cast<int32_t>(bytes));
  FillClampTable(block);
  // From here on the object holds the block, so the set-ups do not free it.
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return block;
}

// Takes x and y alternating, so the list must have an even number of values; points after the
// eighth are ignored.
void LookSpline(std::initializer_list<int32_t> xy, uint8_t table[256]) {
  int32_t xs[8], ys[8], n = 0;
  for (auto it = xy.begin(); it != xy.end() && n < 8; it += 2, ++n) {
    xs[n] = it[0];
    ys[n] = it[1];
  }
  PresetSpline(xs, ys, n, table);
}

// The result is truncated, not rounded: v = 128 with e = 1.25 gives 107.74 and so 107. A negative
// v has no real power for these fractional exponents, and a v above 255 gives more than 255, which
// is why callers clamp.
int32_t LookGamma(int32_t v, double e) {
  return static_cast<int32_t>(255.0 * std::pow(v / 255.0, e));
}

void FillVignetteWeights(int32_t* weights, int32_t count, int32_t centre, int32_t radius) {
  const int64_t r2 = int64_t{radius} * radius;
  if (r2 == 0) return;  // no vignette along this axis
  // The weight works out as 256 * (d / radius)², slightly rounded down. With radius 100, k is
  // 107374, so a distance of 50 gives 63 and a distance of 100 gives 255.
  const auto k = static_cast<int64_t>(1073741824.0f / static_cast<float>(static_cast<int32_t>(r2)));
  // The centre is an unrestricted 32-bit parameter, so d * d alone can need about 64 bits, and k
  // adds up to 30 more.
  __extension__ using Wide = __int128;
  for (int32_t i = 0; i < count; ++i) {
    const Wide d = int64_t{i} - centre;
    const Wide v = (d * d * k) >> 22;
    // The cap, reached about 256 radii from the centre, keeps the weight within 32 bits and leaves
    // room to add a row and a column weight.
    weights[i] = static_cast<int32_t>(v < (Wide{1} << 24) ? v : (Wide{1} << 24));
  }
}

int32_t SetupVioletCastLook(ImageEffectObject* o) {
  return ToneLookBlock(o, [](int32_t v, int32_t rgb[3]) {
    // Two truncating gammas in a row are not the same as one with the product of the exponents, so
    // they must stay separate. Green is lowered and blue raised: v = 128 gives green 90 (by way of
    // 111) and blue 160 (by way of 143).
    rgb[0] = GammaF(GammaF(v, 0.8353222f), 1.2468828f);
    rgb[1] = GammaF(GammaF(v, 1.1971428f), 1.2468828f);
    rgb[2] = GammaF(GammaF(v, 0.8353222f), 0.802f);
  });
}

int32_t SetupBlueCastLook(ImageEffectObject* o) {
  return ToneLookBlock(o, [](int32_t v, int32_t rgb[3]) {
    // The exponents multiply to about 1.78 for red, 1.15 for green and 0.56 for blue, so red
    // darkens most and blue brightens.
    rgb[0] = GammaF(GammaF(v, 1.2442857f), 1.4285715f);
    rgb[1] = GammaF(GammaF(v, 0.8036739f), 1.4285715f);
    rgb[2] = GammaF(GammaF(v, 0.8036739f), 0.7f);
  });
}

int32_t SetupFadedColorLook(ImageEffectObject* o) {
  uint8_t red[256], green[256];
  const int32_t rx[4] = {0, 80, 192, 255}, ry[4] = {0, 56, 213, 255};
  const int32_t gx[4] = {0, 67, 181, 255}, gy[4] = {0, 37, 201, 255};
  PresetSpline(rx, ry, 4, red);
  PresetSpline(gx, gy, 4, green);
  return ToneLookBlock(o, [&](int32_t v, int32_t rgb[3]) {
    rgb[0] = red[v];
    rgb[1] = green[v];
    // Blue is a straight line from 19 at v = 0 to 203 at v = 255, which lifts the shadows and
    // dulls the highlights.
    rgb[2] = 19 + ((185 * v) >> 8);
  });
}

int32_t SetupFadedLightenLook(ImageEffectObject* o) {
  return ToneLookBlock(o, [](int32_t c, int32_t rgb[3]) {
    // The input is a grey level, not a channel: LookPixelOperation indexes these tables with the
    // mean of the pixel's largest and smallest channel. This step moves it 20/256 of the way to
    // white, 0 becoming 19 and 255 staying.
    const int32_t f = c + ((5100 - 20 * c) >> 8);
    const int32_t g = (((f * 4443) >> 12) * 4194) >> 12;
    const int32_t r0 = Clamp255((g * 5349) >> 12), g0 = Clamp255((f * 5349) >> 12);
    const int32_t b0 = Clamp255((f * 4194) >> 12);
    const int32_t hr = Clamp255(LookGamma(LookGamma(r0, 0.919), 0.7));
    const int32_t hg = Clamp255(LookGamma(LookGamma(g0, 1.088139281828074), 0.7));
    const int32_t hb = Clamp255(LookGamma(LookGamma(b0, 1.088139281828074), 1.4285714285714286));
    // Taking the larger of f and the graded value means the grade can brighten but not darken. The
    // shares 84 and 171 add up to 255, not 256, so white ends at 254.
    rgb[0] = (84 * f + 171 * std::max(f, hr)) >> 8;
    rgb[1] = (84 * f + 171 * std::max(f, hg)) >> 8;
    rgb[2] = (84 * f + 171 * std::max(f, hb)) >> 8;
  });
}

int32_t SetupSplitToneLook(ImageEffectObject* o) {
  uint8_t* block = LookBlock(o, 4352);
  if (block == nullptr) return ImageEffectNoMemory;
  uint8_t red[256], green[256], blue[256];
  const int32_t rx[4] = {0, 70, 164, 255}, ry[4] = {30, 99, 193, 227};
  const int32_t gx[4] = {0, 58, 183, 255}, gy[4] = {0, 64, 186, 255};
  const int32_t bx[3] = {0, 74, 235}, by[3] = {0, 62, 217};
  PresetSpline(rx, ry, 4, red);
  PresetSpline(gx, gy, 4, green);
  PresetSpline(bx, by, 3, blue);
  const uint8_t* splines[3] = {red, green, blue};
  const double first[3] = {0.895, 1.1173184357541899, 1.1173184357541899};
  const double second[3] = {0.9210526315789475, 0.9210526315789475, 1.0857142857142856};
  for (int32_t i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      const int32_t x = (158 * splines[c][i] + 98 * i) >> 8;
      // The lift is a tent that vanishes at 0 and 255 and peaks in the middle. The halves meet
      // without a jump: 128 and 129 both give 178.
      const int32_t lifted = Clamp255(x <= 128 ? x + ((50 * x) >> 7) : x + ((50 * (255 - x)) >> 7));
      block[768 + 256 * c + i] =
          static_cast<uint8_t>(Clamp255(LookGamma(LookGamma(lifted, first[c]), second[c])));
    }
    // Three tone tables indexed by the pixel's luma: they climb up to 128 and stay flat above it.
    block[1536 + i] = static_cast<uint8_t>(i <= 128 ? 174 + ((38 * i) >> 7) : 212);
    block[1792 + i] = static_cast<uint8_t>(i <= 128 ? 88 + ((144 * i) >> 7) : 232);
    block[2048 + i] = static_cast<uint8_t>(i <= 128 ? 63 + ((165 * i) >> 7) : 228);
    // Two tables of amounts to add to a channel, both zero or positive. For instance, 128 gives 64
    // in the first, and 64 gives 127 - 64 = 63 in the second.
    WordsAt(block, 2304)[i] = i - ((i * i) >> 8);
    WordsAt(block, 3328)[i] = static_cast<int32_t>(std::sqrt(255.0 * i)) - i;
  }
  return ImageEffectOk;
}

// Styles 0, 1, 2 (and any other but 3 and 4): the contrast ramp, style 1's reciprocals, the row
// weights and then the column weights.
int32_t SetupVintageStyle(ImageEffectObject* o) {
  const int32_t h = o->sourceHeight, w = o->sourceWidth;
  const bool one = o->params[0] == 1;
  // Style 1 puts 512 reciprocals of 4 bytes between the ramp and the weights, which moves the
  // weights from 1536 to 3584.
  const int64_t head = one ? 3584 : 1536;
  uint8_t* block = LookBlock(o, head + 4 * (int64_t{h} + w));
  if (block == nullptr) return ImageEffectNoMemory;
  // The index runs to 767, and the ramp has a slope of about 1.4: it is 0 up to k = 278, 1 at 279,
  // and 255 from 461 on.
  for (int32_t k = 0; k < 768; ++k)
    block[768 + k] = static_cast<uint8_t>(Clamp255((1434 * k - 398697) >> 10));
  if (one) {
    auto* q = reinterpret_cast<uint32_t*>(block + 1536);
    // Entry j holds the reciprocal of j + 1, so a reader must subtract 1 from its divisor. Entry 0
    // is 65536, too large for 16 bits.
    for (uint32_t j = 0; j < 512; ++j) q[j] = 65536u / (j + 1);
  }
  FillVignetteWeights(WordsAt(block, head), h, o->params[2], o->params[4]);
  FillVignetteWeights(WordsAt(block, head + 4 * int64_t{h}), w, o->params[1], o->params[3]);
  return ImageEffectOk;
}

namespace {

// Styles 3 and 4: three curves, then the column weights and the row weights when both radii are
// set (else zero).
template <typename Fill>
int32_t CurveStyleBlock(ImageEffectObject* o, Fill fill) {
  const int32_t h = o->targetHeight, w = o->targetWidth;
  uint8_t* block = LookBlock(o, 1536 + 4 * (int64_t{h} + w));
  if (block == nullptr) return ImageEffectNoMemory;
  fill(block + 768, block + 1024, block + 1280);
  // Here one radius of 0 switches the vignette off on both axes, whereas ToneLookBlock and
  // SetupVintageStyle drop just the axis concerned.
  if (o->params[3] != 0 && o->params[4] != 0) {
    // Column weights come before row weights, the reverse of the other layouts in this file.
    FillVignetteWeights(WordsAt(block, 1536), w, o->params[1], o->params[3]);
    FillVignetteWeights(WordsAt(block, 1536 + 4 * int64_t{w}), h, o->params[2], o->params[4]);
  }
  return ImageEffectOk;
}

struct Spline {
  uint8_t t[256];
  Spline(std::initializer_list<int32_t> xy) { LookSpline(xy, t); }
  // Clamping the index lets callers pass intermediate results without checking their range.
  int32_t operator()(int32_t v) const { return t[std::clamp(v, 0, 255)]; }
};

int32_t Gamma3(int32_t v, float a, float b, float c) {
  // Each stage is truncated and clamped before the next, so folding the three exponents into one
  // would change some entries.
  return Clamp255(GammaF(Clamp255(GammaF(Clamp255(GammaF(v, a)), b)), c));
}

int32_t Lift30(int32_t x) {
  // The lift fades to nothing at 0 and 255, so it cannot push a value out of range; 128 becomes
  // 142.
  return Clamp255(x + ((std::min(x, 255 - x) * 30) >> 8));
}

}  // namespace

int32_t SetupVintageStyle4(ImageEffectObject* o) {
  return CurveStyleBlock(o, [](uint8_t* red, uint8_t* green, uint8_t* blue) {
    const Spline a({0, 0, 54, 63, 191, 202, 255, 255}), b({0, 26, 64, 61, 194, 190, 246, 220});
    const Spline d({0, 0, 115, 128, 116, 129, 255, 255});
    const Spline outR({0, 0, 62, 40, 116, 123, 255, 255}), outG({11, 0, 68, 67, 187, 199, 255, 255});
    const Spline outB({0, 0, 58, 70, 192, 191, 255, 243});
    auto pull = [](int32_t x, float k) {
      // Darkens in proportion to the distance from white, leaving 255 unchanged: x = 100 with k =
      // 1.4285715 loses 221 >> 5 = 6 and gives 94.
      return Clamp255(x - (static_cast<int32_t>(static_cast<float>(255 - x) * k) >> 5));
    };
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t bv = b(a(i));
      const int32_t m = Clamp255((306 * bv - 12872) >> 8);
      const int32_t m2 = pull(pull(m, 1.4285715f), 0.71428573f);
      const int32_t p = Lift30(Clamp255((4228 * Gamma3(m2, 0.973f, 0.9668509f, 0.9708738f)) >> 12));
      const int32_t n1 = pull(pull(bv, 0.2857143f), 0.71428573f);
      const int32_t q = Lift30(Clamp255((4228 * Gamma3(n1, 1.0277492f, 1.0342857f, 0.9708738f)) >> 12));
      const int32_t e = (223 * d(bv)) >> 8;
      const int32_t v = Lift30(Gamma3(e, 1.0277492f, 0.9668509f, 1.03f));
      red[i] = static_cast<uint8_t>(outR(p));
      // The output spline begins at x = 11 with y = 0, so inputs to the left of it are set to 0
      // here rather than read from the table.
      green[i] = static_cast<uint8_t>(q <= 10 ? 0 : outG(q));
      blue[i] = static_cast<uint8_t>(outB(v));
    }
  });
}

int32_t SetupVintageStyle3(ImageEffectObject* o) {
  return CurveStyleBlock(o, [](uint8_t* red, uint8_t* green, uint8_t* blue) {
    const Spline r({30, 0, 144, 136, 202, 213, 255, 255}), g({0, 0, 128, 127, 200, 223, 255, 255});
    const Spline b({0, 0, 25, 41, 143, 127, 255, 255}), c({0, 0, 31, 20, 103, 116, 255, 255});
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t m = Clamp255((276 * i - 4978) >> 8), n = Clamp255((269 * i - 3237) >> 8);
      // As with the green output of style 4, the spline's first point (30, 0) is extended to the
      // left by hand. All three channels then end in the shared curve c.
      red[i] = static_cast<uint8_t>(c(m < 30 ? 0 : r(m)));
      green[i] = static_cast<uint8_t>(c(g(n)));
      blue[i] = static_cast<uint8_t>(c(b(i)));
    }
  });
}

int32_t RowToneLook(ImageEffectObject* o, ImageEffectStage*) {
  // The lighten look does not take 0x50001811, which the other three tone looks accept.
  const bool lighten = o->effectId == 0x5E00;
  if (!LookFormat(o, !lighten)) return ImageEffectUnsupported;
  switch (o->effectId) {
    case 0x5E00:
      return SetupFadedLightenLook(o);
    case 0x5F00:
      return SetupFadedColorLook(o);
    case 0x6100:
      return SetupBlueCastLook(o);
    default:
      return SetupVioletCastLook(o);
  }
}

int32_t RowSplitToneLook(ImageEffectObject* o, ImageEffectStage*) {
  if (!LookFormat(o, false)) return ImageEffectUnsupported;
  return SetupSplitToneLook(o);
}

// The vintage styles: styles 3 and 4 have kernels for 24-bit RGB, class 48 and 0x50000811; the
// others too, and the per-pixel path copies the pixels of any other format.
int32_t RowVintageStyles(ImageEffectObject* o, ImageEffectStage*) {
  if (o->params[0] == 4) return SetupVintageStyle4(o);
  if (o->params[0] == 3) return SetupVintageStyle3(o);
  return SetupVintageStyle(o);
}

int32_t RowWarmHue(ImageEffectObject*, ImageEffectStage*) {
  return ImageEffectOk;  // no table: the kernels and the per-pixel rule compute it
}

bool LookPixelOperation(const ImageEffectObject* o, int32_t y, int32_t x, const int32_t s[4],
                        int32_t out[4]) {
  // False means that no output was written; the sample values must lie in 0..255, since they index
  // the tables directly.
  if (o->formatClass != EffectClassPackedRgb || o->table.data == nullptr) return false;
  const uint8_t* t = o->table.data;
  const uint32_t id = o->effectId;
  if (id == 0x6900) {
    const int32_t* soft = reinterpret_cast<const int32_t*>(t + 2304);
    const int32_t* strong = reinterpret_cast<const int32_t*>(t + 3328);
    int32_t c[3] = {t[768 + s[0]], t[1024 + s[1]], t[1280 + s[2]]};
    // Luma in the ratio 2:5:1, rounded, is taken from the curved channels before the loop changes
    // them, so all three share one n.
    const int32_t n = (2 * c[0] + 5 * c[1] + c[2] + 4) >> 3;
    for (int k = 0; k < 3; ++k) {
      const int32_t tone = t[1536 + 256 * k + n];
      // A tone of 128 leaves the channel as it is, and the further away it is, the more is added.
      // No clamp is needed: with the tone tables' lowest value of 63, neither sum passes 255.
      c[k] += tone <= 128 ? (soft[c[k]] * (128 - tone)) >> 7 : ((tone - 128) * strong[c[k]]) >> 7;
      out[k] = c[k];
    }
    out[3] = s[3];
    return true;
  }
  if (id != 0x5E00 && id != 0x5F00 && id != 0x6100 && id != 0x6300) return false;
  const int32_t mode = o->params[0];
  int32_t in[3] = {s[0], s[1], s[2]};
  if (id == 0x5E00)
    in[0] = in[1] = in[2] = (std::max({s[0], s[1], s[2]}) + std::min({s[0], s[1], s[2]})) >> 1;
  // 512 stands for full brightness because of the shift by 9 below; a table value of 200 with f =
  // 256 gives 100.
  int32_t f = 512;
  if (mode == 1) {
    const auto* rows = reinterpret_cast<const int32_t*>(t + 1536);
    f = VignetteWeight(int64_t{rows[y]} + rows[o->sourceHeight + x]);
  }
  for (int k = 0; k < 3; ++k) out[k] = (t[768 + 256 * k + in[k]] * f) >> 9;
  out[3] = s[3];
  return true;
}

namespace {

// A preset spline kept raw: a raw input below its first x gives the first y, above the last the
// last y.
struct RawSpline {
  int32_t values[256];
  int32_t x0, xn, y0, yn;
  RawSpline(std::initializer_list<int32_t> xy) {
    int32_t xs[8], ys[8], n = 0;
    for (auto it = xy.begin(); it != xy.end() && n < 8; it += 2, ++n) {
      xs[n] = it[0];
      ys[n] = it[1];
    }
    PresetSplineValues(xs, ys, n, values);
    x0 = xs[0], xn = xs[n - 1], y0 = ys[0], yn = ys[n - 1];
  }
  // The first and last x must lie within 0..255, as they bound the index. The result is not
  // clamped, so callers either clamp it or feed it to another RawSpline, which accepts any input.
  int32_t operator()(int32_t x) const { return x < x0 ? y0 : x > xn ? yn : values[x]; }
};

// pw(pw(pw(q / 255, a), b), c), the raw q taken as 0 below 0 (no power of a negative base).
int32_t Power3(int32_t q, double a, double b, double c) {
  // Unlike Gamma3, the three powers run in floating point without truncation in between.
  const double base = std::max(0.0, q / 255.0);
  return Clamp255(static_cast<int64_t>(255.0 * std::pow(std::pow(std::pow(base, a), b), c)));
}

}  // namespace

int32_t SetupFilmStyles(ImageEffectObject* o) {
  const int32_t style = o->params[0], vignette = o->params[1];
  if (vignette != 0 && vignette != 1) return ImageEffectBadArgument;
  const int32_t h = o->sourceHeight, w = o->sourceWidth;
  const int64_t v = vignette == 1 ? 4 * (int64_t{h} + w) : 0;
  // Three tables of 256 words end at 3840. Style 1 adds 1024 bytes of gamma words and 768 bytes of
  // ramps.
  uint8_t* block = LookBlock(o, (style == 1 ? 5632 : 3840) + v);
  if (block == nullptr) return ImageEffectNoMemory;
  int32_t* red = WordsAt(block, 768);
  int32_t* green = WordsAt(block, 1792);
  int32_t* blue = WordsAt(block, 2816);
  const int32_t lift = style == 0 ? 40 : style == 2 ? 32 : 27;
  const int32_t flat = style <= 1 ? 503 : 566;
  // A style outside 0..3 skips the loop and keeps the zeroed tables.
  for (int32_t i = 0; i < 256 && style >= 0 && style <= 3; ++i) {
    // Mixes the value with its square in the shares 180 and 76 of 256: i = 128 gives 27904, or 109
    // after the shift by 8.
    const int32_t z = ((i * i) >> 8) * 76 + 180 * i;
    const int32_t x = style == 1 ? (223 * (z >> 8) + 8415) >> 8
                                 : (((216 * (z >> 8) + 40 * (z >> 15) + 10160) & ~255) - 9180) >> 8;
    const int32_t lifted = Clamp255(x <= 128 ? x + ((lift * x) >> 7) : x + ((lift * (255 - x)) >> 7));
    // A slight pull toward the middle from both sides: with flat = 503, 64 becomes 65 and 192
    // becomes 190.
    const int32_t u = lifted <= 128 ? lifted + (((lifted - 128) * lifted * -flat) >> 20)
                                    : lifted + (((lifted - 255) * (lifted - 128) * flat) >> 20);
    int32_t out[3] = {0, 0, 0};
    if (style == 0 || style == 3) {
      const bool zero = style == 0;
      const RawSpline r = zero ? RawSpline({0, 0, 34, 58, 200, 167, 255, 255})
                               : RawSpline({0, 0, 88, 115, 165, 181, 255, 255});
      const RawSpline g = zero ? RawSpline({0, 0, 60, 31, 173, 200, 255, 255})
                               : RawSpline({0, 0, 76, 100, 181, 156, 255, 255});
      const RawSpline b =
          zero ? RawSpline({0, 0, 166, 195, 255, 255}) : RawSpline({0, 0, 88, 34, 174, 193, 255, 255});
      const RawSpline second = zero ? RawSpline({0, 0, 71, 65, 174, 193, 255, 255})
                                    : RawSpline({0, 0, 79, 78, 162, 183, 255, 255});
      const int32_t tint[3] = {247, zero ? 202 : 150, 131};
      const int32_t first[3] = {r(u), g(u), b(u)};
      for (int c = 0; c < 3; ++c) {
        // The first spline's result goes in unclamped; the clamp comes after the second, ahead of
        // the tint mix.
        const int32_t wv = Clamp255(second(first[c]));
        out[c] = zero ? Clamp255((172 * wv + 84 * ((tint[c] * wv) >> 8)) >> 8)
                      : (213 * wv + 43 * ((tint[c] * wv) >> 8)) >> 8;
      }
    } else if (style == 1) {
      out[0] = out[1] = out[2] = Clamp255(RawSpline({0, 0, 120, 146, 255, 255})(u));
    } else {
      const RawSpline second({0, 0, 69, 89, 171, 150, 255, 255});
      const int32_t qr = second(RawSpline({0, 0, 155, 166, 255, 255})(u));
      const int32_t qg = second(RawSpline({0, 0, 72, 63, 155, 191, 255, 255})(u));
      const int32_t qb = second(RawSpline({0, 0, 76, 63, 150, 159, 255, 255})(u));
      const int32_t c = Power3(qr, 0.913, 1.0245901639344261, 0.8092485549132947);
      const int32_t d = Power3(qg, 1.095290251916758, 0.976, 0.8092485549132947);
      const int32_t e = Power3(qb, 1.095290251916758, 1.0245901639344261, 1.2357142857142858);
      const int32_t f = (64 * c + 160 * d + 32 * e + 128) >> 8;
      // Tints the luma by moving each channel's floor (96, 81, 29) toward white as f grows.
      const int32_t s[3] = {((159 * f) >> 8) + 96, ((174 * f) >> 8) + 81, ((226 * f) >> 8) + 29};
      const int32_t in[3] = {c, d, e};
      // An overlay steered by the channel itself: below the middle it multiplies by the tint,
      // above it moves by the tint's distance from 128. With s = 160, 64 becomes 80 and 192
      // becomes 207.
      for (int k = 0; k < 3; ++k)
        out[k] = Clamp255(in[k] <= 128 ? (s[k] * in[k]) >> 7 : in[k] + (((s[k] - 128) * (255 - in[k])) >> 7));
    }
    red[i] = out[0];
    green[i] = out[1];
    blue[i] = out[2];
  }
  int64_t vignetteAt = 3840;
  if (style == 1) {
    int32_t* g = WordsAt(block, 3840);
    for (int32_t j = 0; j < 256; ++j) g[j] = Clamp255(LookGamma(j, 1.25));
    vignetteAt = 4864;
    // The ramps follow the vignette weights, so their offset changes with the image size when the
    // vignette is on.
    uint8_t* ramps = block + 4864 + v;
    const int32_t base[3] = {188, 177, 153};
    for (int c = 0; c < 3; ++c)
      for (int32_t k = 0; k < 256; ++k) {
        const int32_t neg = -base[c] * k;
        // Integer division truncates toward zero, so negative values are rounded down by hand: 188
        // at k = 1 needs -1, not 0, and gives 187. Every ramp falls from its base to 0.
        const int32_t floorDiv = neg >= 0 ? neg / 256 : -((-neg + 255) / 256);
        ramps[256 * c + k] = static_cast<uint8_t>(Clamp255(base[c] + floorDiv));
      }
  }
  if (vignette == 1) {
    // The parameters sit one place later than in the tone looks, because the vignette switch
    // follows the style.
    FillVignetteWeights(WordsAt(block, vignetteAt), h, o->params[3], o->params[5]);
    FillVignetteWeights(WordsAt(block, vignetteAt + 4 * int64_t{h}), w, o->params[2], o->params[4]);
  }
  return ImageEffectOk;
}

// The film styles' kernels serve 5:6:5, 24-bit RGB, class 48 and both planar codes. The tables are
// built for 0x50001811 too, whose kernel would otherwise read a block that is not there; formats
// without a kernel (and without a per-pixel rule) are refused.
int32_t RowFilmStyles(ImageEffectObject* o, ImageEffectStage*) {
  const bool kernel = o->format == 0x15000454 || o->format == 0x16000777 || o->format == 0x16001777 ||
                      o->formatClass == EffectClassSemiPlanarCrCb || o->format == 0x50000811 ||
                      o->format == 0x50001811;
  if (!kernel) return ImageEffectUnsupported;
  return SetupFilmStyles(o);
}
