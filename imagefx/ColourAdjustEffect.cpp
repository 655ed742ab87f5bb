// The colour adjustment with sharpening (0x5400): its two set-ups (packed RGB: gain curves, tone
// curves, lifts; YUV: a colour matrix, luma and chroma curves) and its three kernels (three-plane
// 4:2:0, semi-planar pairs, packed RGB). The sharpening reads the colour-adjusted rows just outside
// the band from the source rows the margin provides, so a band gives the rows a whole apply gives.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/ToneEffectSetups.h"
#include "imagefx/kernels/ColourAdjustKernels.h"

namespace {

// Bakes the adjustment's parameters into lookup tables, then runs each band of rows through them
// and sharpens the result if params[8] is not zero. RowToneAdjust chooses the set-up by format
// class; the kernels reach the same block through YuvTables or RgbTables, so byte offsets must
// agree on both sides and the set-up must have succeeded before a kernel runs. The kernels read
// the parameters again as switches and gains, so these must not change in between. Sharpening
// works from a scratch copy; if that cannot be allocated, the target already holds the adjusted,
// unsharpened band.
inline int32_t C255(int64_t v) {
  return static_cast<int32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Hands the zeroed block to o->table at once, so the set-ups hold no separate ownership. On
// failure o->table is not touched. Entries that a set-up does not fill rely on reading as zero,
// such as the channel lift below its start.
uint8_t* AllocZeroed(ImageEffectObject* o, int32_t bytes) {
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, bytes));
  if (block == nullptr) return nullptr;
  CodecMemSet(block, 0, bytes);
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return block;
}

// The two shaping curves of the lifts: R[k] = round(1024 k e^(-0.03k)), X[k] = round(256 e^(k/100)),
// both 0 at k = 255.
int32_t LiftBump(int32_t k) {
  // Starts at 0, peaks at 12556 for k = 33 and then fades.
  return k >= 255 ? 0 : static_cast<int32_t>(std::lround(1024.0 * k * std::exp(-0.03 * k)));
}
int32_t LiftDecay(int32_t k) {
  return k >= 255 ? 0 : static_cast<int32_t>(std::lround(256.0 * std::exp(k / 100.0)));
}

// a = trunc(float(p / 20) * 256 + 0.5), kept where the lift products stay in range.
int64_t LiftAmount(int32_t p) {
  const float x = static_cast<float>(p / 20.0) * 256.0f;
  return static_cast<int64_t>(std::clamp(double(x) + 0.5, -1.0e7, 1.0e7));
}
int32_t KeepWord(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -(int64_t{1} << 24), int64_t{1} << 24));
}
// ((base << 10) / X[d]) >> 2, 0 where the distance leaves the decay table (its entry 255 is 0).
int32_t Decayed(int64_t base, int32_t d) {
  // The scales cancel, leaving about base * e^(-d/100): base 1000 at d = 100 gives 1024000 / 696 =
  // 1471, then 367.
  const int32_t x = d >= 1 && d <= 254 ? LiftDecay(d) : 0;
  return x == 0 ? 0 : KeepWord(((base * 1024) / x) >> 2);
}

// Input levels: gain and offset in 1/1024, or false when the levels step is off.
bool LevelsMap(const ImageEffectObject* o, int64_t* gain, int64_t* offset) {
  // Maps black to 0 and white to 255; equal levels would divide by zero and count as off. White
  // 200 and black 10 give gain 1374 and offset -13743, so 200 becomes (274800 - 13743 + 512) >> 10
  // = 255. The outputs are set only on true.
  const int32_t white = o->params[5], black = o->params[6];
  if ((o->params[25] == 0 && white == 0 && black == 0) || white == black) return false;
  const double span = double(white) - double(black);
  *gain = static_cast<int64_t>(std::clamp(255.0 / span * 1024, -1e12, 1e12));
  *offset = static_cast<int64_t>(std::clamp(black * 255.0 / (-span) * 1024, -1e12, 1e12));
  return true;
}

// The RGB set-up and RgbTables must share this test: when it is false the gain curves stay zero,
// and reading them would turn the picture black.
bool GainsOn(const ImageEffectObject* o) {
  return o->params[22] != 0 || o->params[2] != 0 || o->params[1] != 0 || o->params[0] != 0;
}

}  // namespace

// Block layout in bytes: gain curves at 0, tone curves at 768, channel lift at 2560, luma lift at
// 3584, clamp table at 4608. Gamma, levels and linear maps rewrite the tone curves in place one
// after the other, so their order is part of the result.
int32_t SetupToneAdjustRgb(ImageEffectObject* o) {
  if (o->params[4] <= -100) return ImageEffectBadArgument;  // no gamma below -100
  uint8_t* block = AllocZeroed(o, 5376);
  if (block == nullptr) return ImageEffectNoMemory;
  FillClampTable(block + 4608);
  // 1. Gain curves: red from p2, green from p1, blue from p0.
  if (GainsOn(o)) {
    const int32_t from[3] = {o->params[2], o->params[1], o->params[0]};
    for (int32_t c = 0; c < 3; ++c) {
      const float g = (static_cast<float>(from[c] / 100.0) + 1.0f) * 1024.0f;
      const auto gain = static_cast<int64_t>(std::clamp(g, -1048576.0f, 1048576.0f));
      for (int32_t k = 0; k < 256; ++k) block[256 * c + k] = static_cast<uint8_t>(C255((k * gain) >> 10));
    }
  }
  // 2.-5. Tone curves (red 768, green 1024, blue 1280): gamma, levels, linear maps.
  uint8_t* tone = block + 768;
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t k = 0; k < 256; ++k) tone[256 * c + k] = static_cast<uint8_t>(k);
  if (o->params[24] != 0 || o->params[4] != 0) {
    const auto g3 = static_cast<int32_t>(std::min(o->params[4], 1000000) * 3.0);
    (o->params[4] > 0 ? GammaTableClamped : GammaTable)(tone, g3);
    std::memcpy(tone + 256, tone, 256);
    std::memcpy(tone + 512, tone, 256);
  }
  int64_t gain = 0, offset = 0;
  // Rounded as the YUV tables are: without the half the white input fell one short of 255.
  if (LevelsMap(o, &gain, &offset))
    for (int32_t i = 0; i < 768; ++i)
      tone[i] = static_cast<uint8_t>(C255((tone[i] * gain + offset + 512) >> 10));
  if (o->params[27] != 0) {
    // The pairs run from blue up: params 9 and 10 blue, 11 and 12 green, 13 and 14 red. Slope and
    // addend both count in 1/1024, so a slope of 1024 with 10240 added raises a value by 10.
    const int32_t slope[3] = {o->params[13], o->params[11], o->params[9]};
    const int32_t add[3] = {o->params[14], o->params[12], o->params[10]};
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t k = 0; k < 256; ++k) {
        uint8_t& v = tone[256 * c + k];
        v = static_cast<uint8_t>(C255((int64_t{v} * slope[c] + add[c]) >> 10));
      }
  }
  // 6. Channel lift (highlight table).
  auto* H = reinterpret_cast<int32_t*>(block + 2560);
  if (o->params[19] != 0) {
    const int32_t c = o->params[18] & 0xFF, n = o->params[16];
    const int64_t a = LiftAmount(o->params[19]);
    // Ascending order matters: H[n] must be final before entries above n decay from it. The shift
    // by 18 removes the 1024 of the bump and the 256 of the amount: 33 above c with params[19] =
    // 20 gives (12556 * 256) >> 18 = 12.
    for (int32_t i = c; i < 256; ++i)
      H[i] = i <= n ? KeepWord((LiftBump(i - c) * a) >> 18) : Decayed(n >= 0 && n < 256 ? H[n] : 0, i - n);
  }
  // 7. Luma lift (shadow table).
  auto* S = reinterpret_cast<int32_t*>(block + 3584);
  if (o->params[20] != 0) {
    const int32_t m = o->params[15] & 0xFF, n = o->params[17];
    const int64_t a = LiftAmount(-o->params[20]);
    // Runs downwards so that S[n] exists before the entries below n decay from it. The amount was
    // negated and the kernel subtracts the entry, so a positive params[20] brightens.
    for (int32_t i = 255; i >= 0; --i)
      S[i] = i >= n ? KeepWord((LiftBump(std::abs(m - i)) * a) >> 18)
                    : Decayed(n >= 0 && n < 256 ? S[n] : 0, n - i);
    // With m above n, the bump is 0 at its own centre; the neighbour's value fills that notch. For
    // m = 0 there is no entry below to copy.
    if (m > 0) S[m] = S[m - 1];
  }
  return ImageEffectOk;
}

// Block layout in bytes: clamp table at 0, gamma at 768, contrast as 32-bit words at 1024, luma
// curve at 2048, chroma curve at 2304, and from 2560 nine matrix rows of 256 words. Gamma and
// contrast are working tables that feed the two final curves.
int32_t SetupToneAdjustYuv(ImageEffectObject* o) {
  if (o->params[4] <= -100) return ImageEffectBadArgument;
  uint8_t* block = AllocZeroed(o, 11776);
  if (block == nullptr) return ImageEffectNoMemory;
  FillClampTable(block);
  auto* m = reinterpret_cast<int32_t*>(block + 2560);
  if (GainsOn(o)) {
    auto gainOf = [](int32_t p) { return double(static_cast<float>(p / 100.0) + 1.0f); };
    const double A = gainOf(o->params[0]), G = gainOf(o->params[1]), R = gainOf(o->params[2]);
    // With all gains at 1 the terms for Y to Y, U to U and V to V come to about 1 and the other
    // six to about 0, so unit gains change almost nothing.
    const double k[9] = {0.587 * G + 0.299 * R + 0.114 * A, 0.5 * A - (0.3313 * G + 0.1687 * R),
                         0.5 * R - 0.4187 * G - 0.0813 * A, 0.202008 * A - 0.20200431 * G,
                         0.114010269 * G + 0.886 * A,       0.144087231 * G - 0.1440636 * A,
                         0.419198 * R - 0.41920018 * G,     0.236594582 * G - 0.2365174 * R,
                         0.299010418 * G + 0.701 * R};
    for (int32_t t = 0; t < 9; ++t) {
      // The limit of 2^21 keeps the sum of three row entries within 32 bits in the kernel.
      const auto coef = static_cast<int32_t>(std::clamp(k[t] * 1024, -2097152.0, 2097152.0));
      // Chroma inputs are centred on 128 here; Chroma() adds the 128 back as 131072.
      for (int32_t j = 0; j < 256; ++j) m[256 * t + j] = (t < 3 ? j : j - 128) * coef;
    }
  }
  uint8_t* gamma = block + 768;
  auto* contrast = reinterpret_cast<int32_t*>(block + 1024);
  for (int32_t j = 0; j < 256; ++j) gamma[j] = static_cast<uint8_t>(j), contrast[j] = j;
  if (o->params[24] != 0 || o->params[4] != 0) {
    const int32_t g3 = 3 * std::min(o->params[4], 1000000);
    (o->params[4] > 0 ? GammaTableClamped : GammaTable)(gamma, g3);
    const auto c = static_cast<float>(g3 > 0 ? 1 + double(float(g3)) / 600 : 1 - double(float(g3)) / 600);
    const auto q = static_cast<int32_t>(c * 1024.0f);
    for (int32_t j = 0; j < 256; ++j) contrast[j] = C255((130560 + int64_t{j - 127} * q) >> 10);
  }
  uint8_t* luma = block + 2048;
  uint8_t* chroma = block + 2304;
  int64_t gain = 0, offset = 0;
  const bool levels = LevelsMap(o, &gain, &offset);
  // Luma goes through gain and offset, chroma only through the gain about 127, so neutral chroma
  // stays neutral while levels change.
  for (int32_t j = 0; j < 256; ++j) {
    luma[j] = levels ? static_cast<uint8_t>(C255((gamma[j] * gain + offset + 512) >> 10)) : gamma[j];
    chroma[j] = levels ? static_cast<uint8_t>(C255(127 + (((contrast[j] - 127) * gain + 512) >> 10)))
                       : static_cast<uint8_t>(contrast[j]);
  }
  return ImageEffectOk;
}

int32_t RowToneAdjust(ImageEffectObject* o, ImageEffectStage*) {
  if (o->formatClass == EffectClassPackedRgb) return SetupToneAdjustRgb(o);
  if (EffectIsYuvClass(o->formatClass)) return SetupToneAdjustYuv(o);
  return ImageEffectOk;  // grey: the margin only (the row stage copies)
}

// ---------------------------------------------------------------------------------------------
// Kernels

namespace {

// 1 at 0 and 511, floor(65536 / n) for 1..255, floor(65536 / (511 - n)) for 256..510.
struct SaturationReciprocalTable {
  int32_t v[512];
  // Indexed by max - min (0..255) and by max + min (0..510); the mirrored half serves light
  // colours. Entry 0 is set by hand, as it has no reciprocal.
  constexpr SaturationReciprocalTable() : v() {
    v[0] = v[511] = 1;
    for (int32_t n = 1; n < 256; ++n) v[n] = v[511 - n] = 65536 / n;
  }
};
constexpr SaturationReciprocalTable kRcp;

}  // namespace

// Rebuilds the colour from lightness L and scaled saturation S without computing a hue. Inputs
// must be 0..255, since their sum and difference index kRcp; results stay in 0..255 too, which the
// tone lookup in RgbTables relies on.
void ColourAdjustSaturation(int32_t& R, int32_t& G, int32_t& B, int32_t gainS) {
  const int32_t mx = std::max({R, G, B}), mn = std::min({R, G, B}), d = mx - mn;
  // u is how far the middle channel lies between min and max, in 1/1024.
  const int32_t u = d == 0 ? 0 : ((R + G + B - 2 * mn - mx) * kRcp.v[d]) >> 6;
  const int32_t S = C255((int64_t{(kRcp.v[mx + mn] * d * 255) >> 16} * gainS) >> 10);
  const int32_t L = (mx + mn) >> 1;
  if (S == 0) {
    R = G = B = L;
    return;
  }
  const bool low = L <= 128;
  // The reach either side of L is L * S / 256 when dark and (255.5 - L) * S / 256 when light; the
  // doubled A keeps that half in an integer, hence one shift less. L = 100 and S = 128 give hi =
  // 150, lo = 50.
  const int32_t A = low ? L : 511 - 2 * L, s1 = low ? 8 : 7, s2 = low ? 17 : 18;
  const int32_t D = (A * S) << s1;
  const int32_t hi = ((L << 16) + D) >> 16, lo = ((L << 16) - D) >> 16;
  const int32_t mid = (A * S * u + (lo << s2)) >> s2;
  // Only the largest channel has been overwritten when the next test compares with mn, so that
  // test still sees an original value. On a tie for the largest, red wins over green and green
  // over blue.
  if (R == mx) {
    R = hi;
    if (G == mn)
      G = lo, B = mid;
    else
      B = lo, G = mid;
  } else if (G == mx) {
    G = hi;
    if (R == mn)
      R = lo, B = mid;
    else
      B = lo, R = mid;
  } else {
    B = hi;
    if (G == mn)
      G = lo, R = mid;
    else
      R = lo, G = mid;
  }
}

namespace {

// Borrows pointers into o->table and copies the switches, so it must not outlive that block. A
// params[3] of 0 turns saturation off; 50 gives gainS = 1536.
struct YuvTables {
  const int32_t* m;  // yToY, yToU, yToV, uToY, uToU, uToV, vToY, vToU, vToV
  const uint8_t *luma, *chroma;
  bool matrix, saturation;
  int32_t gainS;
  explicit YuvTables(const ImageEffectObject* o)
      : m(reinterpret_cast<const int32_t*>(o->table.data + 2560)),
        luma(o->table.data + 2048),
        chroma(o->table.data + 2304),
        matrix(o->params[0] != 0 || o->params[1] != 0 || o->params[2] != 0),
        saturation(o->params[3] != 0),
        gainS(static_cast<int32_t>(std::clamp((o->params[3] / 100.0 + 1) * 1024, -1e9, 1e9))) {}
  void ToRgb(int32_t Y, int32_t U, int32_t V, int32_t& R, int32_t& G, int32_t& B) const {
    R = C255((256 * Y + 358 * V - 45210) >> 8);
    G = C255((256 * Y - 88 * U - 184 * V + 34544) >> 8);
    B = C255((256 * Y + 453 * U - 57148) >> 8);
  }
  // The adjusted luma of one pixel, before the luma curve.
  int32_t Luma(int32_t Y, int32_t U, int32_t V) const {
    if (matrix) Y = C255((m[Y] + m[768 + U] + m[1536 + V]) >> 10);
    if (saturation) {
      int32_t R, G, B;
      ToRgb(Y, U, V, R, G, B);
      ColourAdjustSaturation(R, G, B, gainS);
      Y = C255((150 * G + 77 * R + 29 * B + 128) >> 8);
    }
    return luma[Y];
  }
  void Chroma(int32_t Y, int32_t U, int32_t V, uint8_t* u, uint8_t* v) const {
    int32_t U1 = U, V1 = V;
    if (matrix) {
      U1 = C255((m[256 + Y] + m[1024 + U] + m[1792 + V] + 131072) >> 10);
      V1 = C255((m[512 + Y] + m[1280 + U] + m[2048 + V] + 131072) >> 10);
    }
    if (saturation) {
      int32_t R, G, B;
      ToRgb(Y, U1, V1, R, G, B);
      ColourAdjustSaturation(R, G, B, gainS);
      // Each row of weights sums to 0, so a grey lands on 127.
      U1 = C255(127 + ((128 * B - 85 * G - 43 * R) >> 8));
      V1 = C255(127 + ((128 * R - 107 * G - 21 * B) >> 8));
    }
    *u = chroma[U1];
    *v = chroma[V1];
  }
};

// The 3x3 unsharp step on `channels` interleaved channels of `n` pixels a row: `rows` holds the
// band's rows with one row above and one below; the result of row r goes to out(r).
template <typename Out>
void Sharpen(const uint8_t* rows, int32_t n, int32_t height, int32_t step, int32_t channels, int64_t K,
             Out out) {
  const int64_t pitch = int64_t{n} * step;
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* mid = rows + (r + 1) * pitch;
    for (int32_t x = 0; x < n; ++x)
      for (int32_t c = 0; c < channels; ++c) {
        auto column = [&](int32_t cx) {
          const int64_t at = int64_t{cx} * step + c;
          return mid[at - pitch] + mid[at] + mid[at + pitch];
        };
        const int32_t own = column(x);
        // At the band's left and right edges the edge column stands in for the missing neighbour.
        const int32_t left = x > 0 ? column(x - 1) : own, right = x + 1 < n ? column(x + 1) : own;
        const int32_t s9 = left + own + right;
        const int32_t v = mid[int64_t{x} * step + c];
        // 3640 / 32768 approximates 1/9, rounding down. A pixel of 120 among eight of 90: s9 =
        // 840, M = 93, and K = 131072 gives 93 + 54 = 147.
        const int32_t M = (s9 * 3640) >> 15;
        const auto result = static_cast<int16_t>(M + ((K * (v - M) + 32768) >> 16));
        out(r, x, c, static_cast<uint8_t>(C255(result)));
      }
  }
}

int64_t SharpenGain(const ImageEffectObject* o, bool single) {
  // A params[8] of 0 would give K = 65536, which returns v itself, so the kernels skip the pass
  // then; 20 doubles the difference from the mean.
  const double f = o->params[8] / 20.0 + 1;
  const double k = single ? double(static_cast<float>(static_cast<float>(f) * 65536.0f)) : f * 65536;
  return static_cast<int64_t>(std::clamp(k, -1e12, 1e12));
}

// YUV: luma pass, chroma pass, sharpening of the luma. `chromaIndex` gives the chroma byte of x.
template <bool pairs>
int32_t ColourAdjustYuv(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                        const ImageEffectRows* source) {
  const YuvTables t(o);
  auto ci = [](int32_t x) { return pairs ? (x & ~1) : (x >> 1); };
  auto lumaAt = [&](int32_t y, int32_t x) {
    return t.Luma(source->plane[0][y][x], source->plane[1][y >> 1][ci(x)], source->plane[2][y >> 1][ci(x)]);
  };
  for (int32_t y = rect->top; y < rect->bottom; ++y)
    for (int32_t x = rect->left; x < rect->right; ++x)
      target->plane[0][y][x] = static_cast<uint8_t>(lumaAt(y, x));
  const int32_t chromaStep = pairs ? 2 : 1;
  // Rounds up at an odd bottom, so luma rows 0..4 cover chroma rows 0..2. An odd top shares its
  // chroma row with the luma row above the band.
  for (int32_t k = rect->top / 2; k <= (rect->bottom + 1) / 2 - 1; ++k) {
    const int32_t first = pairs ? (rect->left & ~1) : rect->left / 2;
    const int32_t last = pairs ? ((rect->right - 1) & ~1) : (rect->right + 1) / 2 - 1;
    for (int32_t j = first; j <= last; j += chromaStep) {
      const int32_t lumaX = pairs ? j : 2 * j;
      t.Chroma(source->plane[0][2 * k][lumaX], source->plane[1][k][j], source->plane[2][k][j],
               &target->plane[1][k][j], &target->plane[2][k][j]);
    }
  }
  if (o->params[8] == 0) return ImageEffectOk;
  const int32_t n = rect->right - rect->left, h = rect->bottom - rect->top;
  const int64_t bytes = int64_t{n} * (h + 2);
  auto* scratch = bytes <= INT32_MAX
                      ? static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)))
                      : nullptr;
  if (scratch == nullptr) return ImageEffectNoMemory;
  // Inner rows are the finished luma from the target; the two outer ones lie outside the band and
  // are adjusted afresh from the source. The copy also keeps sharpened values from feeding into
  // their neighbours.
  for (int32_t r = 0; r < h + 2; ++r) {
    const int32_t y = rect->top - 1 + r;  // source rows past the image repeat its edge rows
    for (int32_t x = 0; x < n; ++x) {
      const int32_t cy = std::clamp(y, 0, o->sourceHeight - 1);
      scratch[int64_t{r} * n + x] = r == 0 || r == h + 1 ? static_cast<uint8_t>(lumaAt(cy, rect->left + x))
                                                         : target->plane[0][y][rect->left + x];
    }
  }
  Sharpen(scratch, n, h, 1, 1, SharpenGain(o, true), [&](int32_t r, int32_t x, int32_t, uint8_t v) {
    target->plane[0][rect->top + r][rect->left + x] = v;
  });
  CodecMemFree(nullptr, scratch);
  return ImageEffectOk;
}

struct RgbTables {
  const uint8_t *gain, *tone;
  const int32_t *channelLift, *lumaLift;
  bool gains, saturation, lift, lumaLiftOn;
  int32_t gainS;
  explicit RgbTables(const ImageEffectObject* o)
      : gain(o->table.data),
        tone(o->table.data + 768),
        channelLift(reinterpret_cast<const int32_t*>(o->table.data + 2560)),
        lumaLift(reinterpret_cast<const int32_t*>(o->table.data + 3584)),
        gains(GainsOn(o)),
        saturation(o->params[3] != 0),
        lift(o->params[19] != 0),
        lumaLiftOn(o->params[20] != 0),
        gainS(static_cast<int32_t>(std::clamp((o->params[3] / 100.0 + 1) * 1024, -1e9, 1e9))) {}
  // Each stage leaves values in 0..255, since later ones use them as indices. The luma lift weighs
  // the channels after the channel lift and moves all three by one amount.
  void operator()(int32_t& R, int32_t& G, int32_t& B) const {
    if (gains) R = gain[R], G = gain[256 + G], B = gain[512 + B];
    if (saturation) ColourAdjustSaturation(R, G, B, gainS);
    R = tone[R], G = tone[256 + G], B = tone[512 + B];
    if (lift) R = C255(R + channelLift[R]), G = C255(G + channelLift[G]), B = C255(B + channelLift[B]);
    if (lumaLiftOn) {
      const int32_t l = (9798 * R + 19235 * G + 3735 * B) >> 15, d = lumaLift[l];
      R = C255(R - d), G = C255(G - d), B = C255(B - d);
    }
  }
};

struct PackedLayout {
  int32_t bytes;  // 2, 3 or 4
  bool rgbOrder;  // bytes (or high bits) hold red first
  void Read(const uint8_t* p, int32_t& R, int32_t& G, int32_t& B) const {
    if (bytes == 2) {
      // Low byte first, whatever the host's order. Five bits widen by shifting alone: 31 reads as
      // 248, not 255.
      const int32_t w = p[0] | (p[1] << 8);
      const int32_t hi = (w >> 11) << 3, lo = (w & 31) << 3;
      G = ((w >> 5) & 63) << 2;
      R = rgbOrder ? hi : lo;
      B = rgbOrder ? lo : hi;
      return;
    }
    R = p[rgbOrder ? 0 : 2], G = p[1], B = p[rgbOrder ? 2 : 0];
  }
  void Write(uint8_t* p, int32_t R, int32_t G, int32_t B) const {
    if (bytes == 2) {
      const int32_t hi = rgbOrder ? R : B, lo = rgbOrder ? B : R;
      const int32_t w = ((hi >> 3) << 11) | ((G >> 2) << 5) | (lo >> 3);
      p[0] = static_cast<uint8_t>(w);
      p[1] = static_cast<uint8_t>(w >> 8);
      return;
    }
    p[rgbOrder ? 0 : 2] = static_cast<uint8_t>(R), p[1] = static_cast<uint8_t>(G),
                     p[rgbOrder ? 2 : 0] = static_cast<uint8_t>(B);
  }
};

}  // namespace

int32_t ColourAdjustPlanarKernel(ImageEffectObject* o, const ImageEffectRect* rect,
                                 const ImageEffectRows* target, const ImageEffectRows* source,
                                 const ImageEffectRows*, uint8_t**) {
  return ColourAdjustYuv<false>(o, rect, target, source);
}

int32_t ColourAdjustPairsKernel(ImageEffectObject* o, const ImageEffectRect* rect,
                                const ImageEffectRows* target, const ImageEffectRows* source,
                                const ImageEffectRows*, uint8_t**) {
  return ColourAdjustYuv<true>(o, rect, target, source);
}

int32_t ColourAdjustPackedKernel(ImageEffectObject* o, const ImageEffectRect* rect,
                                 const ImageEffectRows* target, const ImageEffectRows* source,
                                 const ImageEffectRows*, uint8_t**) {
  const uint32_t f = o->format;
  PackedLayout layout{};
  if (EffectIsPackedFour(f))
    layout = {o->sampleBytes[0], (f & 0x1000) != 0};
  else if (f == 0x15000454 || f == 0x15001454)
    layout = {2, f == 0x15000454};
  else
    return ImageEffectUnsupported;
  const RgbTables t(o);
  const int32_t n = layout.bytes;
  auto adjusted = [&](int32_t y, int32_t x, uint8_t* out) {
    const uint8_t* p = source->plane[0][y] + int64_t{x} * n;
    // Copies the whole pixel first so that a fourth byte survives; Write replaces the colour bytes
    // alone.
    std::memcpy(out, p, size_t(n));
    int32_t R, G, B;
    layout.Read(p, R, G, B);
    t(R, G, B);
    layout.Write(out, R, G, B);
  };
  for (int32_t y = rect->top; y < rect->bottom; ++y)
    for (int32_t x = rect->left; x < rect->right; ++x) adjusted(y, x, target->plane[0][y] + int64_t{x} * n);
  if (o->params[8] == 0) return ImageEffectOk;
  // Sharpening on the widened channel values (3 a pixel), rows from one above to one below the band.
  const int32_t w = rect->right - rect->left, h = rect->bottom - rect->top;
  const int64_t bytes = int64_t{w} * 3 * (h + 2);
  auto* scratch = bytes <= INT32_MAX
                      ? static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)))
                      : nullptr;
  if (scratch == nullptr) return ImageEffectNoMemory;
  for (int32_t r = 0; r < h + 2; ++r) {
    const int32_t y = rect->top - 1 + r;
    for (int32_t x = 0; x < w; ++x) {
      // Border rows go through the same pack and unpack as the target's rows, so 2-byte formats
      // lose the same low bits in both.
      uint8_t pixel[4];
      const uint8_t* p = pixel;
      if (r == 0 || r == h + 1)
        adjusted(std::clamp(y, 0, o->sourceHeight - 1), rect->left + x, pixel);
      else
        p = target->plane[0][y] + int64_t{rect->left + x} * n;
      int32_t R, G, B;
      layout.Read(p, R, G, B);
      uint8_t* s = scratch + (int64_t{r} * w + x) * 3;
      s[0] = static_cast<uint8_t>(R), s[1] = static_cast<uint8_t>(G), s[2] = static_cast<uint8_t>(B);
    }
  }
  // The three results of a pixel arrive one after the other; the pixel is written with all three.
  uint8_t acc[3] = {0, 0, 0};
  Sharpen(scratch, w, h, 3, 3, SharpenGain(o, false), [&](int32_t r, int32_t x, int32_t c, uint8_t v) {
    acc[c] = v;
    if (c == 2)
      layout.Write(target->plane[0][rect->top + r] + int64_t{rect->left + x} * n, acc[0], acc[1], acc[2]);
  });
  CodecMemFree(nullptr, scratch);
  return ImageEffectOk;
}
