// Kernels of the tone, colour-adjust and curve effects. The point operations are written once, on
// red, green and blue channel values; the packed kernels run them over bytes in the format's order
// (the fourth byte of 32-bit targets is not written), and the row stage's per-pixel path runs the
// same operations for the other packed formats.

#include "imagefx/kernels/ColourAdjustKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imagefx/ToneEffectSetups.h"

namespace {

inline int32_t C255(int32_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The offset counts bytes but the returned pointer steps in words, so the offset must be a
// multiple of four.
const int32_t* WordsAt(const ImageEffectObject* o, int32_t byteOffset) {
  return reinterpret_cast<const int32_t*>(o->table.data + byteOffset);
}

// ---------------------------------------------------------------------------------------------
// Fixed-point HSV: hue in whole degrees, saturation and value 0..255, through a 32768 / i table.

inline void ToHsv(const int32_t* recip, int32_t R, int32_t G, int32_t B, int32_t& V, int32_t& S, int32_t& k) {
  // Uses the reciprocal table in place of divisions. For (0, 128, 64), V and d are both 128 and
  // recip[128] is 256.
  V = std::max({R, G, B});
  const int32_t d = V - std::min({R, G, B});
  // A fully saturated colour comes to 256 before the clamp, which is why the clamp is needed.
  // Black is handled apart, since it has no reciprocal.
  S = V == 0 ? 0 : C255((d * recip[V]) >> 7);
  // Greys have no hue; leaving here also keeps recip[0] out of the calculation.
  if (d == 0) {
    k = 0;
    return;
  }
  // u is the hue in units of 1024 per 60-degree sector, and 2048 and 4096 are the starts of the
  // green and blue sectors. In the example above, u = 512 + 2048 = 2560, and the hue is 150.
  int32_t u;
  if (R == V)
    u = (recip[d] * (G - B)) >> 5;
  else if (G == V)
    u = ((recip[d] * (B - R)) >> 5) + 2048;
  else
    u = ((recip[d] * (R - G)) >> 5) + 4096;
  k = (u * 60) >> 10;
  // A red maximum with more blue than green gives a negative angle, which is brought into 0..359.
  if (k < 0) k += 360;
}

// Expects h in 0..359. Sector s is h / 60 by a reciprocal that is slightly low, so h = 60 stays in
// sector 0 with f = 60 rather than starting sector 1; the colours there nearly meet, so the step
// is small.
inline void FromHsv(int32_t h, int32_t S, int32_t V, int32_t& R, int32_t& G, int32_t& B) {
  const int32_t s = (h * 546) >> 15, f = h - 60 * s;
  const int32_t g = (S * f * 546) >> 15;
  // p is the low channel, q the falling one and t the rising one. Dividing by 256 instead of 255
  // loses a little: with S = 0 and V = 200 they come out as 199, so a grey does not return
  // exactly.
  const int32_t p = C255(((255 - S) * V) >> 8), q = C255(((255 - g) * V) >> 8),
                t = C255(((255 - S + g) * V) >> 8);
  switch (s) {
    case 0:
      R = V, G = t, B = p;
      break;
    case 1:
      R = q, G = V, B = p;
      break;
    case 2:
      R = p, G = V, B = t;
      break;
    case 3:
      R = p, G = q, B = V;
      break;
    case 4:
      R = t, G = p, B = V;
      break;
    default:
      R = V, G = p, B = q;
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Point operations.

// Curves and levels: each channel through its own curve, then the master curve.
struct MasterCurvesOp {
  const uint8_t *m, *r, *g, *b;
  explicit MasterCurvesOp(const ImageEffectObject* o)
      : m(o->table.data + 768), r(o->table.data + 1024), g(o->table.data + 1280), b(o->table.data + 1536) {}
  void operator()(int32_t& R, int32_t& G, int32_t& B) const {
    // The order matters: the master curve is read at the output of the channel's own curve. Inputs
    // must be 0..255, as they are used as indexes.
    R = m[r[R]];
    G = m[g[G]];
    B = m[b[B]];
  }
};

// One curve for every channel (brightness and contrast, tone ranges).
struct OneCurveOp {
  const uint8_t* t;
  explicit OneCurveOp(const ImageEffectObject* o) : t(o->table.data + 768) {}
  void operator()(int32_t& R, int32_t& G, int32_t& B) const {
    R = t[R];
    G = t[G];
    B = t[B];
  }
};

// Red, green and blue tables at 768, 1024, 1280 (mid-tone curve, gamma, channel percentages).
struct ChannelTablesOp {
  const uint8_t* t;
  explicit ChannelTablesOp(const ImageEffectObject* o) : t(o->table.data + 768) {}
  void operator()(int32_t& R, int32_t& G, int32_t& B) const {
    R = t[R];
    G = t[256 + G];
    B = t[512 + B];
  }
};

// Brightness curve: darkening maps each channel, brightening maps the HSV value and lowers the
// saturation most in the mid-tones.
struct BrightnessCurveOp {
  const uint8_t* curve;
  const int32_t* recip;
  int32_t c;
  explicit BrightnessCurveOp(const ImageEffectObject* o)
      : curve(o->table.data + 768), recip(WordsAt(o, 1024)) {
    double a;
    // The amount is a double stored across two integer parameters, so its bytes are copied out.
    std::memcpy(&a, o->params, sizeof a);
    // A value that is not finite counts as 0, which also keeps the integer conversion defined. The
    // range of -5 to 5 gives c from -1280 to 1280; an amount of 2 gives 512.
    a = std::isfinite(a) ? std::clamp(a, -5.0, 5.0) : 0.0;
    c = static_cast<int32_t>(a * 1024 * 0.25);
  }
  void operator()(int32_t& R, int32_t& G, int32_t& B) const {
    // A negative amount works on the channels separately. Zero takes the HSV path below, where the
    // saturation loss is then zero.
    if (c < 0) {
      R = curve[R];
      G = curve[G];
      B = curve[B];
      return;
    }
    int32_t V, S, k;
    ToHsv(recip, R, G, B, V, S, k);
    const int32_t V2 = curve[V];
    // The loss grows linearly up to V = 128 and shrinks again towards 255. With c = 512 it is 64
    // at V = 128, 27 at V = 200 and 0 at both ends.
    int32_t S2 = V <= 128 ? S - ((c * V) >> 10) : S - (((255 - V) * c) >> 10);
    // Writing the grey directly gives three equal channels, which FromHsv would not do for a
    // saturation of 0.
    if (S2 <= 0) {
      R = G = B = V2;
      return;
    }
    S2 = std::min(S2, 255);
    FromHsv(k, S2, V2, R, G, B);
  }
};

// HSL saturation: every channel moves from the lightness by a common factor.
struct SaturationOp {
  const int32_t* recip20;
  int32_t e;
  explicit SaturationOp(const ImageEffectObject* o) : recip20(WordsAt(o, 768)) {
    const int32_t n = std::clamp(o->params[0], -100, 100);
    // Negative settings span the full 1024, positive ones only half: -100 gives -1024 and 100
    // gives 512.
    e = n < 0 ? (n * 1024) / 100 : (n * 1024) / 200;
  }
  void operator()(int32_t& R, int32_t& G, int32_t& B) const {
    const int32_t mx = std::max({R, G, B}), mn = std::min({R, G, B});
    const int32_t sum = mx + mn, L = sum >> 1, D = mx - mn;
    // The two forms are the HSL saturation for dark and light colours. For L of 128 or more, 512 -
    // sum is at least 2; for black the index is 0, but D is 0 as well.
    const int32_t S = L < 128 ? (recip20[sum] * D) >> 10 : (recip20[512 - sum] * D) >> 10;
    // t is the gain in units of 1/1024. A negative e is used as it is, so -1024 takes each channel
    // to L. For a positive e, the first table form applies once S + e reaches 1024; as e is at
    // most 512, S is then at least 512 and the index cannot be 0.
    const int32_t t = e <= 0 ? e : (S + e >= 1024 ? recip20[S] - 1024 : recip20[1024 - e] - 1024);
    R = C255(R + (((R - L) * t) >> 10));
    G = C255(G + (((G - L) * t) >> 10));
    B = C255(B + (((B - L) * t) >> 10));
  }
};

// Hue-range HSV adjustment.
struct HueRangeOp {
  const uint8_t *sat, *light;
  const int32_t *hueMap, *weight, *recip, *tone;
  int32_t range, hue, saturation, lightness, D, A;
  explicit HueRangeOp(const ImageEffectObject* o)
      : sat(o->table.data + 768),
        light(o->table.data + 1024),
        hueMap(WordsAt(o, 1280)),
        weight(WordsAt(o, 1920)),
        recip(WordsAt(o, 2560)),
        tone(WordsAt(o, 3584)),
        range(o->params[0]),
        hue(o->params[1]),
        saturation(o->params[2]),
        lightness(o->params[3]) {
    // Both factors are worked in 64 bits because the parameters are not clamped here. A hue of 100
    // gives D = 204 and a lightness of 100 gives A = 256.
    D = static_cast<int32_t>((std::abs(int64_t{hue}) * 1024) / 500);
    A = static_cast<int32_t>((int64_t{lightness} * 1024) / 400);
  }
  // Changes only pixels whose hue lies in the selected window: the hue is remapped, the saturation
  // adjusted and the lightness blended, each faded by the weight at the hue's place in the window.
  // A pixel outside returns before R, G or B is written.
  void operator()(int32_t& R, int32_t& G, int32_t& B) const {
    int32_t V, S, k;
    ToHsv(recip, R, G, B, V, S, k);
    const int32_t V0 = V, S0 = S;
    int32_t j, base;
    // j is the hue's distance from the window's start, base. Ranges 0 and 1 wrap through 0
    // degrees: in range 0 a hue of 10 gives j = 55, and 55 + 315 comes back to 10. The widest
    // windows give j up to 139, within the 160 entries of the hue map and the weights, so a wider
    // window needs larger tables.
    switch (range) {
      case 0:
        if (!(k < 35 || k > 315)) return;
        j = k + 45 >= 360 ? k + 45 - 360 : k + 45, base = 315;
        break;
      case 1:
        if (!(k < 80 || k > 330)) return;
        j = k + 30 >= 360 ? k + 30 - 360 : k + 30, base = 330;
        break;
      case 2:
        if (k < 25 || k > 104) return;
        j = k - 25, base = 25;
        break;
      case 3:
        if (k < 45 || k > 164) return;
        j = k - 45, base = 45;
        break;
      case 4:
        if (k < 120 || k > 219) return;
        j = k - 120, base = 120;
        break;
      case 5:
        if (k < 160 || k > 299) return;
        j = k - 160, base = 160;
        break;
      case 6:
        if (k < 200 || k > 339) return;
        j = k - 200, base = 200;
        break;
      case 7:
        if (k < 270) return;
        j = k - 270, base = 270;
        break;
      default:
        return;  // no range: the pixel stays
    }
    // Without a hue change j is kept, so adding base restores the original hue.
    const int32_t j2 = hue != 0 ? hueMap[j] : j;
    if (range == 3 || range == 6 || (range == 5 && hue > 0)) {
      // The term is largest at a value of 128 and falls to about zero at both ends. For D = 204
      // and V0 = 128 it is 25, which the window weight then reduces.
      const int32_t H = ((128 + ((-(V0 - 128) * (V0 - 128)) >> 7)) * D) >> 10;
      const int32_t e = (H * weight[j]) >> 10;
      S = C255(range == 5 ? S0 - e : S0 + e);
    }
    // Moves the saturation towards its mapped value by weight / 1024, so a weight of 512 goes half
    // way.
    if (saturation != 0) S = C255(S + (((sat[S] - S) * weight[j]) >> 10));
    // In range 1 the lightness changes V and S before the conversion back; the other ranges blend
    // the finished channels further down.
    if (range == 1 && lightness != 0) {
      // Three factors on a scale of 1024 give 2^20 after the shift, which is why W is removed with
      // a shift of 20. The products need 64 bits.
      const int32_t W = static_cast<int32_t>((int64_t{tone[S0]} * weight[j] * tone[V0]) >> 10);
      V = V0 + static_cast<int32_t>((int64_t{light[V0] - V0} * W) >> 20);
      S = C255(S - static_cast<int32_t>((int64_t{W} * ((A * V) >> 10)) >> 20));
    }
    int32_t h = j2 + base;  // 0..719 for every hue map entry; no division per pixel
    while (h >= 360) h -= 360;
    while (h < 0) h += 360;
    FromHsv(h, S, V, R, G, B);
    // The weight uses the value and saturation from before the adjustments, so the strength of the
    // lightness change does not depend on the other settings.
    if (range != 1 && lightness != 0) {
      const int64_t W = (int64_t{tone[V0]} * tone[S0] * weight[j]) >> 10;
      R = R + static_cast<int32_t>(((light[R] - R) * W) >> 20);
      G = G + static_cast<int32_t>(((light[G] - G) * W) >> 20);
      B = B + static_cast<int32_t>(((light[B] - B) * W) >> 20);
    }
  }
};

// The fully saturated colour of a hue 0..359.
void HueColour(int32_t h, int32_t c[3]) {
  const int32_t s = (h * 546) >> 15, f = h - 60 * s;
  // 139230 is 255 * 546, so x is f / 60 on a scale of 255. For f = 30, x is 127, up is 126 and
  // down is 127.
  const int32_t x = (f * 139230) >> 15;
  const int32_t up = C255((x * 255) >> 8), down = C255(((255 - x) * 255) >> 8);
  const int32_t table[6][3] = {{255, up, 0},   {down, 255, 0}, {0, 255, up},
                               {0, down, 255}, {up, 0, 255},   {255, 0, down}};
  for (int k = 0; k < 3; ++k) c[k] = table[std::min(s, 5)][k];
}

// Split toning with the luminosity kept.
struct SplitToneOp {
  int32_t high[3], shadow[3], hs, ss, a, T;
  explicit SplitToneOp(const ImageEffectObject* o) {
    // Hue 360 is the same colour as 0 and is folded there, which keeps HueColour within its range
    // of 0..359.
    auto hueOf = [](int32_t v) {
      v = std::clamp(v, 0, 360);
      return v == 360 ? 0 : v;
    };
    HueColour(hueOf(o->params[0]), high);
    HueColour(hueOf(o->params[3]), shadow);
    hs = std::clamp(o->params[1], 0, 100);
    ss = std::clamp(o->params[4], 0, 100);
    // Balance moves the crossover a between 0 and 100: a setting of 0 gives 50, 100 gives 0 and
    // -100 gives 100. T is the same point on the luma scale, 127 for a = 50.
    a = 50 + ((-std::clamp(o->params[2], -100, 100)) >> 1);
    T = (a * 255) / 100;
  }
  void operator()(int32_t& R, int32_t& G, int32_t& B) const {
    const int32_t Y = C255((77 * R + 151 * G + 28 * B + 128) >> 8);
    double n;
    // Maps the luma piecewise so that the crossover lands near the middle of the range: with a =
    // 25 and T = 63, a luma of 60 becomes 120 and 160 becomes 192. The two divisors cannot be
    // zero: a = 0 makes T = 0, where Y is 0 and is handled apart, and a = 100 makes T = 255, so
    // the second form is not reached.
    if (Y <= T)
      n = Y == 0 ? 0.0 : (50.0 / a) * Y + 0.5;
    else
      n = (50.0 - a) * 255 / (100 - a) + Y * 50.0 / (100 - a) + 0.5;
    const auto N = static_cast<int32_t>(std::clamp(n, 0.0, 255.0));
    int32_t v[3] = {R, G, B};
    for (int k = 0; k < 3; ++k) {
      // Tints the channel separately with the highlight and the shadow colour, each by its own
      // percentage; N then mixes the two, with a higher luma leaning to the highlight.
      const int32_t hc = C255(((100 - hs) * v[k] + hs * high[k]) / 100);
      const int32_t sc = C255(((100 - ss) * v[k] + ss * shadow[k]) / 100);
      v[k] = C255(sc + (((hc - sc) * N) >> 8));
    }
    // Tinting changes the brightness, so the luma measured before it is put back here.
    KeepLuminance(Y, v);
    R = C255(v[0]);
    G = C255(v[1]);
    B = C255(v[2]);
  }
  // Rebuilds the three channels to have luma Y. It first tries to keep the differences between
  // them; if that would leave 0..255, it pins one end and keeps the middle channel's relative
  // position instead.
  static void KeepLuminance(int32_t Y, int32_t v[3]) {
    // Roles of the channels: max, mid, min, by the first ordering that holds.
    static constexpr int32_t kWeight[3] = {77, 151, 28};
    int32_t iM, im, in;
    const int32_t R = v[0], G = v[1], B = v[2];
    if (R >= G && G >= B)
      iM = 0, im = 1, in = 2;
    else if (R >= B && B >= G)
      iM = 0, im = 2, in = 1;
    else if (B >= R && R >= G)
      iM = 2, im = 0, in = 1;
    else if (B >= G && G >= R)
      iM = 2, im = 1, in = 0;
    else if (G >= R && R >= B)
      iM = 1, im = 0, in = 2;
    else
      iM = 1, im = 2, in = 0;
    const bool first = iM == 0 && im == 1;
    const int32_t wM = kWeight[iM], wm = kWeight[im], wn = kWeight[in], wm2 = first ? 150 : wm;
    const int32_t dm = v[im] - v[in], dM = v[iM] - v[in];
    // r is the middle channel's place between min and max on a scale of 1024. Adding 1 to both
    // sides avoids a division by zero for greys, which get 1024.
    const int32_t r = ((dm + 1) * 1024) / (dM + 1);
    // Solves the weighted luma for the middle channel with the differences held. For Y = 100 and
    // (150, 100, 50), mid is 90 and min is 40, so max becomes 140, and the weighted sum is again
    // about 100.
    const int32_t mid1 = (256 * Y + (wM + wn) * dm - wM * dM + 128) >> 8, min1 = mid1 - dm;
    int32_t mx, md, mn;
    // The darkest channel would fall below 0, so it is pinned there, and max follows from Y with
    // the middle channel at the share r of max.
    if (mid1 < 1 || min1 < 0) {
      mn = 0;
      mx = ((Y * 1048576) / (((r * wm) >> 10) + wM)) >> 12;
      md = (r * mx) >> 10;
    } else if (dM + min1 > 255) {
      // The brightest channel would pass 255, so it is pinned and min is solved from Y. As r is at
      // most 1024, the divisor stays positive.
      mx = 255;
      mn = (((Y - ((r * wm2) >> 10) - wM) * 1048576) / ((wn + 1) - (((r - 1024) * wm) >> 10))) >> 12;
      md = ((r * 256) - (r - 1024) * mn) >> 10;
    } else {
      mx = dM + min1, md = mid1, mn = min1;
    }
    v[iM] = mx;
    v[im] = md;
    v[in] = mn;
  }
};

// Chroma scaling in CIE Lab.
struct LabChromaOp {
  // Five tables of 1025 words lie one after another from byte 768 and end at 21268, where the
  // linearInv area begins. That pointer and scale start inside their areas, because both are read
  // with negative indexes; changing a table's size moves the offsets after it.
  const int32_t *toLinear, *toGamma, *cbrt, *linear, *cube, *linearInv, *scale;
  int32_t amount;
  explicit LabChromaOp(const ImageEffectObject* o)
      : toLinear(WordsAt(o, 768)),
        toGamma(toLinear + 1025),
        cbrt(toGamma + 1025),
        linear(cbrt + 1025),
        cube(linear + 1025),
        linearInv(WordsAt(o, 21268) + 1024),
        scale(WordsAt(o, 29468) + 200),
        amount(std::clamp(o->params[0], -100, 100)) {}
  void operator()(int32_t& R, int32_t& G, int32_t& B) const {
    // The conversions below round, so a setting of 0 must return here to leave the pixel
    // unchanged.
    if (amount == 0) return;
    // Near black the gamma curve is a straight line, so values below 11 use a multiplication. The
    // result is linear light on a scale of 1024.
    auto lin = [&](int32_t x) { return x >= 11 ? toLinear[4 * x] : (x * 79) >> 8; };
    const int32_t r = lin(R), g = lin(G), b = lin(B);
    // Linear RGB to XYZ, then division by the white: the X weights add up to about 0.964 of 32768,
    // and 1062 / 1024 undoes that, as 1241 does for Z. White therefore comes to about 1024 on each
    // axis.
    const int32_t nX = (14289 * r + 12618 * g + 4689 * b) >> 15, X = nX * 1062;
    const int32_t nY = (7291 * r + 23491 * g + 1986 * b) >> 15, Yv = nY * 1024;
    const int32_t nZ = (456 * r + 3182 * g + 23402 * b) >> 15, Z = nZ * 1241;
    // Lab uses a cube root above a small threshold and a straight line below it, each with its own
    // table.
    const int32_t fX = nX >= 9 ? cbrt[X >> 10] : linear[X >> 10];
    const int32_t fY = nY >= 10 ? cbrt[Yv >> 10] : linear[Yv >> 10];
    const int32_t fZ = nZ >= 8 ? cbrt[Z >> 10] : linear[Z >> 10];
    // Here the chroma changes: a and b pass through the scale table while L is kept. Both can be
    // negative, hence the table pointer 200 entries in.
    const int32_t a = scale[((fX - fY) * 500) >> 10], bb = scale[((fY - fZ) * 200) >> 10];
    const int32_t L = (fY * 116) >> 10;
    // The factors 9, 2 and 5 approximate 1024 / 116, 1024 / 500 and 1024 / 200. For white, L = 116
    // gives 1044, which is past the end of the cube table, so the cap at 1024 is needed.
    const int32_t gY = std::min(9 * L, 1024), gX = std::min(9 * L + 2 * a, 1024),
                  gZ = std::min(9 * L - 5 * bb, 1024);
    // Small and negative values take the linear branch, whose pointer accepts negative indexes.
    auto inv = [&](int32_t v) { return v > 3 ? cube[v] : linearInv[v]; };
    // 987 and 845 put back the white's X and Z that were divided out above.
    const int32_t X2 = (inv(gX) * 987) >> 10, Y2 = inv(gY), Z2 = (inv(gZ) * 845) >> 10;
    // The shift of 17 also brings the scale from 1024 down to 256: white sums to 255 after it.
    const int32_t lr = C255((102698 * X2 - 52986 * Y2 - 16079 * Z2) >> 17);
    const int32_t lg = C255((62787 * Y2 - 32073 * X2 + 1094 * Z2) >> 17);
    const int32_t lb = C255((46046 * Z2 - 7504 * Y2 + 2356 * X2) >> 17);
    // The gamma table is read at every fourth entry, as its index runs to 1024 and v to 255; the
    // result is then divided by four.
    auto gam = [&](int32_t v) { return C255((v >= 1 ? toGamma[4 * v] : 0) >> 2); };
    R = gam(lr);
    G = gam(lg);
    B = gam(lb);
  }
};

// The portrait tone filter's fixed flattening curve.
constexpr uint8_t kPortraitPreCurve[256] = {
    0,   1,   3,   5,   7,   9,   11,  12,  14,  16,  17,  19,  20,  22,  23,  25,  27,  28,  30,  31,
    32,  34,  35,  37,  38,  39,  40,  41,  43,  44,  45,  46,  48,  49,  50,  51,  53,  53,  54,  55,
    57,  58,  58,  60,  61,  61,  63,  63,  65,  66,  66,  68,  68,  70,  70,  71,  72,  73,  74,  74,
    76,  76,  78,  78,  79,  80,  81,  81,  82,  83,  84,  84,  85,  86,  87,  88,  88,  89,  90,  91,
    92,  92,  93,  94,  94,  95,  96,  97,  98,  99,  99,  100, 101, 101, 102, 103, 104, 104, 105, 106,
    107, 107, 107, 108, 109, 110, 111, 111, 112, 113, 114, 114, 115, 116, 116, 117, 118, 118, 119, 120,
    121, 122, 122, 123, 124, 125, 125, 126, 127, 128, 128, 129, 130, 131, 131, 132, 133, 133, 134, 135,
    136, 136, 138, 139, 139, 140, 141, 141, 142, 144, 144, 145, 145, 146, 148, 148, 149, 149, 150, 152,
    152, 153, 153, 155, 156, 156, 158, 158, 159, 160, 161, 162, 163, 164, 164, 166, 166, 167, 168, 169,
    170, 171, 171, 173, 173, 175, 175, 177, 177, 179, 179, 181, 181, 183, 183, 185, 185, 187, 187, 189,
    189, 190, 192, 192, 194, 194, 196, 197, 198, 199, 199, 201, 202, 203, 204, 206, 206, 207, 209, 210,
    211, 212, 213, 215, 215, 217, 218, 219, 220, 221, 223, 224, 225, 226, 227, 228, 230, 231, 233, 234,
    234, 236, 237, 238, 240, 241, 242, 244, 245, 246, 248, 249, 250, 252, 253, 255};

// Runs each channel through the fixed curve, a curve chosen by the pixel's luma and the contrast
// curve, then optionally strengthens the saturation and pulls colours near one chroma point. The
// word tables follow the 256 x 256 adaptive table: 1000 entries, two of 2000 and one of 300, which
// end at byte 87760.
struct PortraitToneOp {
  const uint8_t *contrast, *adaptive;
  const int32_t *guardA, *red, *blue, *guardB;
  int32_t sb, sk, K;
  explicit PortraitToneOp(const ImageEffectObject* o)
      : contrast(o->table.data + 768),
        adaptive(o->table.data + 1024),
        guardA(WordsAt(o, 0) + 16640),
        red(guardA + 1000),
        blue(guardA + 3000),
        guardB(guardA + 5000),
        sb(std::clamp(o->params[3], 0, 100)),
        sk(std::clamp(o->params[4], 0, 100)) {
    // K rises steeply for small settings and levels off: a setting of 1 gives 9 and 100 gives 460.
    K = sb > 0 ? static_cast<int32_t>((0.45 - ((sb - 100) * 4.5e-05) * (sb - 100)) * 1024) : 0;
    if (o->table.size < 87760) sk = 0;  // the pull tables exist only when the set-up saw a pull
  }
  void operator()(int32_t& R, int32_t& G, int32_t& B) const {
    // Luma and chroma are taken from the incoming pixel, before the curves, so the colour test
    // further down does not depend on the tone settings.
    const int32_t L = C255((606 * G + 307 * B + 111 * R) >> 10);
    const int32_t Cb = C255((450 * B - 152 * R - 298 * G + 131072) >> 10);
    const int32_t Cr = C255((450 * R - 377 * G - 73 * B + 131072) >> 10);
    const uint8_t* row = adaptive + 256 * L;
    int32_t r = contrast[row[kPortraitPreCurve[R]]], g = contrast[row[kPortraitPreCurve[G]]],
            b = contrast[row[kPortraitPreCurve[B]]];
    if (sb > 0) {
      const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
      const int32_t n = mx + mn, mid = n >> 1, d = mx - mn;
      // The saturation on a scale of 1024; n + 1 and 512 - n keep both divisors above zero.
      int32_t s = mid < 128 ? (d * 1024) / (n + 1) : (d * 1024) / (512 - n);
      // This floor on s limits the gain. With K = 460, s is at least 564, so h is at most 831, or
      // about 81 percent more distance from the middle.
      if (s + K < 1024) s = 1024 - K;
      const int32_t h = 1048576 / (s + 1) - 1024;
      // Taking the larger value means that a channel can only rise: those below the middle keep
      // their value.
      auto boost = [&](int32_t c) { return std::max(c, C255(c + (((c - mid) * h) >> 10))); };
      r = boost(r);
      g = boost(g);
      b = boost(b);
    }
    if (sk > 0) {
      // Squared distance in chroma from the centre (Cr 159, Cb 91). Around two other points the
      // guard tables rescale it, which changes how strongly nearby colours are pulled.
      int32_t dist = (Cr - 159) * (Cr - 159) + (Cb - 91) * (Cb - 91);
      const int32_t zA = (Cb - 120) * (Cb - 120) + (Cr - 176) * (Cr - 176);
      if (zA < 1000) dist = (dist * guardA[zA]) >> 10;
      const int32_t zB = (Cb - 77) * (Cb - 77) + (Cr - 150) * (Cr - 150);
      if (zB < 300) dist = (dist * guardB[zB]) >> 10;
      // The limits of 1000, 300 and 2000 are the lengths of the tables they guard, so they must
      // change together.
      if (dist < 2000) {
        // Red and blue both move towards green by the table's share for this distance.
        r = C255(r - (((r - g) * red[dist]) >> 10));
        b = C255(b + (((g - b) * blue[dist]) >> 10));
      }
    }
    R = r;
    G = g;
    B = b;
  }
};

// Gradient tone on packed pixels: a colour from three tables by the pixel's brightness.
struct GradientToneOp {
  const uint8_t* t;
  explicit GradientToneOp(const ImageEffectObject* o) : t(o->table.data) {}
  void operator()(int32_t& R, int32_t& G, int32_t& B) const {
    // The weights add up to 256 and 128 rounds, so white gives exactly 255, the last entry of each
    // table.
    const int32_t k = (77 * R + 150 * G + 29 * B + 128) >> 8;
    R = t[k];
    G = t[256 + k];
    B = t[512 + k];
  }
};

// ---------------------------------------------------------------------------------------------
// Packed loops.

template <int32_t n, bool rgbOrder, typename Op>
void PackedRows(const ImageEffectRect* rect, const ImageEffectRows* target, const ImageEffectRows* source,
                const Op& shared) {
  // A local copy: stores through the byte pointers could otherwise alias the operation's fields.
  const Op op(shared);
  // Pixel size and byte order are template parameters, so the inner loop has no format test.
  constexpr int32_t ri = rgbOrder ? 0 : 2, bi = rgbOrder ? 2 : 0;
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    const uint8_t* s = source->plane[0][y] + int64_t{rect->left} * n;
    uint8_t* d = target->plane[0][y] + int64_t{rect->left} * n;
    for (int32_t x = rect->left; x < rect->right; ++x, s += n, d += n) {
      // The whole pixel is read before the first write, so the source and target rows may be the
      // same.
      int32_t r = s[ri], g = s[1], b = s[bi];
      op(r, g, b);
      d[ri] = static_cast<uint8_t>(r);
      d[1] = static_cast<uint8_t>(g);
      d[bi] = static_cast<uint8_t>(b);
    }
  }
}

// Gives an operation the kernel signature. The operation is constructed once per rectangle, so its
// parameter decoding is not repeated for each pixel, and one of four loops is then picked by pixel
// size and byte order.
template <typename Op>
int32_t RunPackedFour(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                      const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (!EffectIsPackedFour(o->format)) return ImageEffectUnsupported;
  const Op op(o);
  const bool rgb = (o->format & 0x1000) != 0;
  if (o->sampleBytes[0] == 4)
    (rgb ? PackedRows<4, true, Op> : PackedRows<4, false, Op>)(rect, target, source, op);
  else
    (rgb ? PackedRows<3, true, Op> : PackedRows<3, false, Op>)(rect, target, source, op);
  return ImageEffectOk;
}

// Runs an operation on a single pixel and passes the fourth value through. The operation is built
// anew for each call. The inputs must be 0..255, because the operations index their tables with
// them.
template <typename Op>
void RunOnValues(const ImageEffectObject* o, const int32_t s[4], int32_t out[4]) {
  const Op op(o);
  int32_t r = s[0], g = s[1], b = s[2];
  op(r, g, b);
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = s[3];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Blend

#if defined(__SSE2__)
namespace {

// s + ((A * (o - s)) >> 16) on sixteen bytes: the signed high product takes A as A - 65536 when A is
// 32768 or more, which the added difference makes up exactly. Lanes whose `keep` byte is set take
// the source byte (the fourth byte of 32-bit pixels).
inline __m128i BlendSixteen(__m128i src, __m128i colour, __m128i keep, int32_t A) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weight = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(A)));
  auto half = [&](__m128i s16, __m128i o16) {
    const __m128i d = _mm_sub_epi16(o16, s16);
    __m128i t = _mm_mulhi_epi16(d, weight);
    // For A = 40000 and a difference of 100, the signed weight is -25536 and the high product -39;
    // adding 100 gives 61, the same as (40000 * 100) >> 16.
    if (A >= 32768) t = _mm_add_epi16(t, d);
    return _mm_add_epi16(s16, t);
  };
  const __m128i lo = half(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(colour, zero));
  const __m128i hi = half(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(colour, zero));
  const __m128i out = _mm_packus_epi16(lo, hi);
  return _mm_or_si128(_mm_and_si128(keep, src), _mm_andnot_si128(keep, out));
}

// Whole groups of 16 pixels (48 or 64 bytes) toward the colour; the number of pixels done.
int32_t BlendTowardColourSse2(const uint8_t* s, uint8_t* d, int32_t count, int32_t n,
                              const uint32_t colour[3], int32_t A) {
  alignas(16) uint8_t pattern[64], keep[64];
  // The colour repeats every n bytes. Sixteen pixels take 16 * n bytes, so each group starts again
  // at the beginning of the pattern, for three bytes as well as four.
  for (int32_t i = 0; i < 64; ++i) {
    const int32_t k = i % n;
    pattern[i] = k < 3 ? static_cast<uint8_t>(colour[k]) : 0;
    keep[i] = k < 3 ? 0 : 0xFF;
  }
  const int32_t groups = count / 16;
  for (int32_t g = 0; g < groups; ++g, s += 16 * n, d += 16 * n)
    for (int32_t v = 0; v < n; ++v) {
      const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * v));
      const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 16 * v));
      const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(keep + 16 * v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * v), BlendSixteen(src, c, k, A));
    }
  // Up to 15 pixels are left for the caller to finish.
  return groups * 16;
}

}  // namespace
#endif

// Blends the source towards a second image or, for packed pixels, a fixed colour, optionally
// weakened per pixel by a mask. Anything without a branch here returns ImageEffectUnsupported
// before a pixel is written.
int32_t BlendKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                    const ImageEffectRows* source, const ImageEffectRows* auxA, uint8_t** auxBRows) {
  const bool second = o->auxAPresent && auxA != nullptr;
  const bool mask = o->auxBPresent && auxBRows != nullptr;
  const int32_t a = o->params[0];
  // Two scales for the same percentage: at 100 the plain factor is 64800 / 65536, so blending 0
  // towards 255 gives 252. With a mask, 81 * 100 * 255 over 2^21 comes to nearly the same at m =
  // 0, and m = 255 leaves the source unchanged.
  const int32_t A = a * (mask ? 81 : 648);
  auto blend = [&](int32_t s, int32_t t, int32_t m) {
    return mask ? s + (((t - s) * ((255 - m) * A)) >> 21) : s + ((A * (t - s)) >> 16);
  };
  const uint32_t f = o->format;
  const bool packed24 = f == 0x16000777 || f == 0x16001777;
  const bool packed32 = f == 0x17000777 || f == 0x17001777 || f == 0x37000777 || f == 0x37001777;
  if ((packed24 || packed32) && !second && !mask) {
    // Toward a colour each channel's result depends on its own value only: three tables.
    uint8_t table[3][256];
    // The tables are in the order of the bytes in the pixel, and blendColor is read in that same
    // order.
    for (int32_t k = 0; k < 3; ++k)
      for (int32_t v = 0; v < 256; ++v)
        table[k][v] = static_cast<uint8_t>(blend(v, int32_t(o->blendColor[k]), 0));
    const int32_t n = packed32 ? 4 : 3;
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
      const uint8_t* s = source->plane[0][y] + int64_t{rect->left} * n;
      uint8_t* d = target->plane[0][y] + int64_t{rect->left} * n;
      int32_t x = rect->left;
#if defined(__SSE2__)
      // The vector loop and the tables give equal results, so the place where one hands over to
      // the other does not show. Both pointers must move on by the same number of pixels as x.
      x += BlendTowardColourSse2(s, d, rect->right - rect->left, n, o->blendColor, A);
      s += int64_t{x - rect->left} * n;
      d += int64_t{x - rect->left} * n;
#endif
      for (; x < rect->right; ++x, s += n, d += n) {
        d[0] = table[0][s[0]];
        d[1] = table[1][s[1]];
        d[2] = table[2][s[2]];
        // Here the fourth byte is copied from the source, not left as the target had it.
        if (packed32) d[3] = s[3];
      }
    }
    return ImageEffectOk;
  }
  if (packed24 || packed32) {
    const int32_t n = packed32 ? 4 : 3;
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
      const uint8_t* s = source->plane[0][y];
      uint8_t* d = target->plane[0][y];
      const uint8_t* t = second ? auxA->plane[0][y] : nullptr;
      for (int32_t x = rect->left; x < rect->right; ++x) {
        const int32_t m = mask ? auxBRows[y][x] : 0;
        for (int32_t k = 0; k < 3; ++k) {
          // Each byte is blended with the byte at the same place in the second image, so that
          // image must have the same layout and cover the rectangle.
          const int32_t other = second ? t[n * x + k] : static_cast<int32_t>(o->blendColor[k]);
          d[n * x + k] = static_cast<uint8_t>(blend(s[n * x + k], other, m));
        }
        if (n == 4) d[4 * x + 3] = s[4 * x + 3];
      }
    }
    return ImageEffectOk;
  }
  if (!second) return ImageEffectUnsupported;  // 5:6:5 and semi-planar blend toward an image only
  if (f == 0x15000454 || f == 0x15001454) {
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
      const uint8_t* s = source->plane[0][y];
      const uint8_t* t = auxA->plane[0][y];
      uint8_t* d = target->plane[0][y];
      for (int32_t x = rect->left; x < rect->right; ++x) {
        const int32_t m = mask ? auxBRows[y][x] : 0;
        const int32_t ps = s[2 * x] | (s[2 * x + 1] << 8), pt = t[2 * x] | (t[2 * x + 1] << 8);
        // The fields are blended at their own 5 and 6 bits without widening. A blended value stays
        // between its two inputs, so it still fits its field when packed.
        const int32_t r = blend(ps >> 11, pt >> 11, m), g = blend((ps >> 5) & 63, (pt >> 5) & 63, m);
        const int32_t b = blend(ps & 31, pt & 31, m);
        const int32_t p = (r << 11) | (g << 5) | b;
        d[2 * x] = static_cast<uint8_t>(p);
        d[2 * x + 1] = static_cast<uint8_t>(p >> 8);
      }
    }
    return ImageEffectOk;
  }
  if (o->formatClass != EffectClassSemiPlanarCrCb) return ImageEffectUnsupported;
  for (int32_t y = rect->top; y < rect->bottom; ++y)
    for (int32_t x = rect->left; x < rect->right; ++x) {
      const int32_t m = mask ? auxBRows[y][x] : 0;
      target->plane[0][y][x] = static_cast<uint8_t>(blend(source->plane[0][y][x], auxA->plane[0][y][x], m));
      // Chroma is blended once per pixel, each time with that pixel's mask value, so the last
      // pixel of a block in scan order sets the shared sample.
      for (int32_t p = 1; p < 3; ++p) {
        const int32_t cx = x & ~1;
        target->plane[p][y >> 1][cx] =
            static_cast<uint8_t>(blend(source->plane[p][y >> 1][cx], auxA->plane[p][y >> 1][cx], m));
      }
    }
  return ImageEffectOk;
}

// ---------------------------------------------------------------------------------------------
// Semi-planar saturation: to RGB, the packed rule, back; chroma once per 2 x 2 block, from the
// block's top-left pixel (even image row and column, wherever the band starts).

int32_t SaturationSemiPlanarKernel(ImageEffectObject* o, const ImageEffectRect* rect,
                                   const ImageEffectRows* target, const ImageEffectRows* source,
                                   const ImageEffectRows*, uint8_t**) {
  const SaturationOp op(o);
  for (int32_t y = rect->top; y < rect->bottom; ++y)
    for (int32_t x = rect->left; x < rect->right; ++x) {
      const int32_t cx = x & ~1, cy = y >> 1;
      const int32_t Y = source->plane[0][y][x], U = source->plane[1][cy][cx], V = source->plane[2][cy][cx];
      // The constants combine the chroma offset with rounding: 1436 * 128 - 512 = 183296.
      int32_t R = C255((1024 * Y + 1436 * V - 183296) >> 10);
      int32_t G = C255((1024 * Y - 352 * U - 731 * V + 139136) >> 10);
      int32_t B = C255((1024 * Y + 1815 * U - 231808) >> 10);
      op(R, G, B);
      target->plane[0][y][x] = static_cast<uint8_t>(C255((306 * R + 601 * G + 117 * B) >> 10));
      if ((x & 1) == 0 && (y & 1) == 0) {
        // The weights cancel for greys, so a pixel without colour gives a chroma of 128.
        const int32_t u = C255(((512 * B - 339 * G - 173 * R) >> 10) + 128);
        const int32_t v = C255(((512 * R - 428 * G - 83 * B) >> 10) + 128);
        target->plane[1][cy][cx] = static_cast<uint8_t>(u);
        target->plane[2][cy][cx] = static_cast<uint8_t>(v);
      }
    }
  return ImageEffectOk;
}

// ---------------------------------------------------------------------------------------------
// Gradient tone on 4:2:0 planes and semi-planar images: chroma from the luma of each block's
// top-left pixel, then every luma sample.

int32_t GradientToneYuvKernel(ImageEffectObject* o, const ImageEffectRect* rect,
                              const ImageEffectRows* target, const ImageEffectRows* source,
                              const ImageEffectRows*, uint8_t**) {
  const uint8_t* t = o->table.data;
  const bool semi = EffectIsSemiPlanar(o->formatClass);
  // An odd start is moved to the next even row or column, because that block's top-left pixel lies
  // outside the rectangle. A top of 3 begins at row 4.
  for (int32_t y = rect->top + (rect->top & 1); y < rect->bottom; y += 2)
    for (int32_t x = rect->left + (rect->left & 1); x < rect->right; x += 2) {
      const int32_t k = source->plane[0][y][x], cx = semi ? (x & ~1) : (x >> 1);
      target->plane[1][y >> 1][cx] = t[256 + k];
      target->plane[2][y >> 1][cx] = t[512 + k];
    }
  // Luma must be done after chroma: where source and target share a plane, the chroma loop would
  // otherwise read toned luma.
  for (int32_t y = rect->top; y < rect->bottom; ++y)
    for (int32_t x = rect->left; x < rect->right; ++x) target->plane[0][y][x] = t[source->plane[0][y][x]];
  return ImageEffectOk;
}

int32_t GradientTone565Kernel(ImageEffectObject* o, const ImageEffectRect* rect,
                              const ImageEffectRows* target, const ImageEffectRows* source,
                              const ImageEffectRows*, uint8_t**) {
  const uint8_t* t = o->table.data;
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    const uint8_t* s = source->plane[0][y];
    uint8_t* d = target->plane[0][y];
    for (int32_t x = rect->left; x < rect->right; ++x) {
      const int32_t p = s[2 * x] | (s[2 * x + 1] << 8);
      // Red and green are widened to 8 bits by keeping the neighbouring field's upper bits below
      // them. Blue has no lower neighbour, so 232 = 29 * 8 scales its 5 bits. White, 0xFFFF, comes
      // to 254.
      const int32_t k = (77 * (p >> 8) + 150 * ((p >> 3) & 0xFF) + 232 * (p & 0x1F) + 128) >> 8;
      const int32_t q = ((t[k] >> 3) << 11) | ((t[256 + k] >> 2) << 5) | (t[512 + k] >> 3);
      d[2 * x] = static_cast<uint8_t>(q);
      d[2 * x + 1] = static_cast<uint8_t>(q >> 8);
    }
  }
  return ImageEffectOk;
}

// ---------------------------------------------------------------------------------------------

ImageEffectKernel ChooseColourAdjustKernel(const ImageEffectObject* o) {
  // A nullptr result means that there is no kernel for this effect and format pair. Several of
  // these effects can still run one pixel at a time through TonePixelOperation.
  const bool four = EffectIsPackedFour(o->format);
  switch (o->effectId) {
    case 0x1100:
    case 0x1200:
      return BlendKernel;
    case 0x6F00:
    case 0x7000:
      return four ? RunPackedFour<MasterCurvesOp> : nullptr;
    case 0x7100:
    case 0x7500:
      return four ? RunPackedFour<OneCurveOp> : nullptr;
    case 0x6A00:
    case 0x7600:
      return four ? RunPackedFour<ChannelTablesOp> : nullptr;
    case 0x5500:
      // Narrower than the other table effects: one format has a kernel, while TonePixelOperation
      // accepts the effect for the packed class.
      return o->format == 0x16000777 ? RunPackedFour<ChannelTablesOp> : nullptr;
    case 0x7200:
      return four ? RunPackedFour<BrightnessCurveOp> : nullptr;
    case 0x7300:
      // Must precede the packed test, which would answer nullptr for a semi-planar format.
      if (o->formatClass == EffectClassSemiPlanarCrCb) return SaturationSemiPlanarKernel;
      return four ? RunPackedFour<SaturationOp> : nullptr;
    case 0x6E00:
      return four ? RunPackedFour<PortraitToneOp> : nullptr;
    case 0x7700:
      return four ? RunPackedFour<HueRangeOp> : nullptr;
    case 0x7800:
      return four ? RunPackedFour<SplitToneOp> : nullptr;
    case 0x7900:
      return four ? RunPackedFour<LabChromaOp> : nullptr;
    case 0x7400:
      return four ? LocalMeanToneKernel : nullptr;
    case 0x2600:
      return NoiseKernel;
    case 0x5600:
      return HalftoneKernel;
    case 0x5700:
      return o->format == 0x50000800 ? EdgeSmoothPlanarKernel : EdgeSmoothPackedKernel;
    case 0x5400:
      if (o->formatClass == EffectClassSemiPlanarCrCb) return ColourAdjustPairsKernel;
      // Three separate planes with chroma halved in both directions; whatever fails both tests
      // goes to the packed kernel, so this effect does not return nullptr.
      if (o->planeCount == 3 && !EffectIsSemiPlanar(o->formatClass) && o->xFactor[1] == 2 &&
          o->yFactor[1] == 2)
        return ColourAdjustPlanarKernel;
      return ColourAdjustPackedKernel;
    case 0x5800:
      if (o->format == 0x16000777 || o->format == 0x16001777) return RunPackedFour<GradientToneOp>;
      if (o->format == 0x15000454) return GradientTone565Kernel;
      if (o->formatClass == EffectClassSemiPlanarCrCb || o->format == 0x50000811)
        return GradientToneYuvKernel;
      return nullptr;
    default:
      return nullptr;
  }
}

void SplitToneHueColour(int32_t hue, int32_t colour[3]) {
  // Out-of-range hues are held at the ends, so 360 is taken as 359 here, whereas SplitToneOp folds
  // it to 0.
  HueColour(std::clamp(hue, 0, 359), colour);
}

bool TonePixelOperation(const ImageEffectObject* o, const int32_t s[4], int32_t out[4]) {
  // Tested before the format class, so noise is not limited to packed RGB.
  if (o->effectId == 0x2600 && o->table.data != nullptr) {
    NoisePixel(o, s, out);
    return true;
  }
  // The operations read their curves from the table, so one must exist. On false, out is left
  // untouched.
  if (o->formatClass != EffectClassPackedRgb || o->table.data == nullptr) return false;
  switch (o->effectId) {
    case 0x6F00:
    case 0x7000:
      RunOnValues<MasterCurvesOp>(o, s, out);
      return true;
    case 0x7100:
    case 0x7500:
      RunOnValues<OneCurveOp>(o, s, out);
      return true;
    case 0x6A00:
    case 0x5500:
    case 0x7600:
      RunOnValues<ChannelTablesOp>(o, s, out);
      return true;
    case 0x7200:
      RunOnValues<BrightnessCurveOp>(o, s, out);
      return true;
    case 0x6E00:
      RunOnValues<PortraitToneOp>(o, s, out);
      return true;
    case 0x5800:
      RunOnValues<GradientToneOp>(o, s, out);
      return true;
    default:
      return false;
  }
}
