// Set-ups of the two light looks (a coloured band of light across the image at 70 and 23.75
// degrees) and the pop-art row.

#include "imagefx/LightEffects.h"

#include <algorithm>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/LookEffects.h"

namespace {

// Each light look's Row function refuses formats and sizes it does not serve, then calls a set-up
// that fills one private block with byte tables, a ramp of four-byte entries and lookup words; pop
// art stops after the format test. The ramp lengths come from the image size, so they are worked
// out before LookBlock reserves the block. LookBlock hands the block over zeroed and attached to
// the object, and the set-ups rely on those zeros where they skip entries. The curves chain
// truncating steps, so reordering them changes the resulting bytes.
int32_t Clamp255(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

int32_t GammaF(int32_t v, float e) {
  return LookGamma(v, static_cast<double>(e));
}

// The light looks' kernels serve 24-bit RGB, class 48 and 0x50000811; they have no per-pixel rule.
bool LightServed(const ImageEffectObject* o) {
  return o->format == 0x16000777 || o->format == 0x16001777 || o->formatClass == EffectClassSemiPlanarCrCb ||
         o->format == 0x50000811;
}

}  // namespace

LightLeakLayout LightLeakLayoutOf(int32_t width, int32_t height) {
  LightLeakLayout l{};
  // 962/1024 and 350/1024 approximate the sine and cosine of 70 degrees: n is the image's extent
  // projected on that direction, rounded up. A 640 x 480 image gives (461760 + 224000 + 1023) >>
  // 10 = 670.
  l.n = static_cast<int32_t>((962 * int64_t{height} + 350 * int64_t{width} + 1023) >> 10);
  const double diagonal = std::sqrt(double(height) * height + double(width) * width);
  l.d = static_cast<int32_t>(diagonal);
  l.length = static_cast<int32_t>((1023 + 2993 * int64_t{width}) >> 10);
  // The width-based length is the width divided by the cosine of 70 degrees; where that exceeds
  // the diagonal, the height divided by the sine takes its place. At 640 x 480, 1871 exceeds 800,
  // so the length becomes 511; at 100 x 1000 the 293 from the width stands.
  if (static_cast<int64_t>(diagonal + 0.99) < l.length)
    l.length = static_cast<int32_t>((1023 + 1089 * int64_t{height}) >> 10);
  // The ramp can need one entry more than the diagonal (trunc(diagonal + 0.99) = D + 1): the block
  // reserves the larger of the two, and curve C follows the reserve.
  l.reserve = std::max(l.d, l.length);
  return l;
}

int32_t SetupLightLeakLook(ImageEffectObject* o) {
  const LightLeakLayout lay = LightLeakLayoutOf(o->sourceWidth, o->sourceHeight);
  // 1792 is the 1536 bytes ahead of the position map plus the 256 bytes of curve C at the very
  // end.
  uint8_t* block = LookBlock(o, 1792 + 4 * (int64_t{lay.n} + lay.reserve));
  if (block == nullptr) return ImageEffectNoMemory;
  uint8_t u[256], v[256];
  LookSpline({0, 0, 66, 127, 158, 199, 255, 255}, u);
  LookSpline({0, 0, 112, 135, 176, 205, 255, 255}, v);
  for (int32_t j = 0; j < 256; ++j) {
    const int32_t x = v[u[j]];
    // Contrast is reduced most near the middle and not at all at 0 and 255: x = 64 gives k = 0.808
    // and a = 77. Since a stays within 0..255, the gammas below get no negative base.
    const float k = 1.0f - 0.003f * static_cast<float>(x <= 128 ? x : 255 - x);
    const int32_t a = static_cast<int32_t>(k * static_cast<float>(x - 128)) + 128;
    block[768 + j] =
        static_cast<uint8_t>(Clamp255(GammaF(GammaF(Clamp255((264 * a) >> 8), 0.913f), 0.9589041f)));
    block[1024 + j] = static_cast<uint8_t>(Clamp255(GammaF(GammaF(a, 1.0952903f), 1.0428572f)));
    block[1280 + j] = static_cast<uint8_t>(Clamp255(GammaF(GammaF((236 * a) >> 8, 1.0952903f), 0.9589041f)));
  }
  uint8_t* curve = block + 1536 + 4 * (int64_t{lay.n} + lay.reserve);
  LookSpline({0, 0, 84, 77, 216, 244, 255, 255}, curve);
  const int32_t length = lay.length;
  const auto a1 = static_cast<int32_t>(0.17 * length), b1 = static_cast<int32_t>(0.36 * length);
  const auto c1 = static_cast<int32_t>(0.66 * length);
  uint8_t* ramp = block + 1536 + 4 * int64_t{lay.n};
  // The colour is stored already multiplied by f, with f itself in the fourth byte, so a reader
  // must not multiply by it again.
  auto put = [&](int32_t k, int32_t f, int32_t g, int32_t b) {
    ramp[4 * k] = static_cast<uint8_t>((255 * f) >> 8);
    ramp[4 * k + 1] = static_cast<uint8_t>((g * f) >> 8);
    ramp[4 * k + 2] = static_cast<uint8_t>((b * f) >> 8);
    ramp[4 * k + 3] = static_cast<uint8_t>(f);
  };
  for (int32_t k = 0; k < length; ++k) {
    if (k < a1) {
      // The reciprocal scales the distance to 0..256, hence the cap at 255. With a1 = 86, k = 0
      // reads curve[255] and k = 43 reads curve[127]. Very short ramps cannot divide by zero: a
      // branch is entered only when its span is at least 1.
      put(k, curve[std::min<int64_t>(255, ((a1 - k) * ((int64_t{1} << 20) / a1)) >> 12)], 238, 241);
    } else if (k < b1) {
      continue;  // transparent: all four bytes 0
    } else if (k < c1) {
      put(k, curve[std::min<int64_t>(255, ((k - b1) * ((int64_t{1} << 20) / (c1 - b1))) >> 12)], 206, 173);
    } else {
      put(k, curve[std::min<int64_t>(255, ((length - k) * ((int64_t{1} << 20) / (length - c1))) >> 12)], 206,
          173);
    }
  }
  auto* index = reinterpret_cast<int32_t*>(block + 1536);
  // The ramp is centred in the n positions and read backwards. With n = 670 and length = 511, e is
  // 79: positions 0 to 79 take entry 510, and those from 589 on take entry 0.
  const int32_t e = (lay.n - length) >> 1;
  for (int32_t l = 0; l < lay.n; ++l) {
    const int32_t p = l < e ? 0 : l < e + length ? l - e : length - 1;
    index[l] = std::max(0, length - p - 1);
  }
  return ImageEffectOk;
}

int32_t SideLightRampLength(int32_t width, int32_t height) {
  // The same projection for 23.75 degrees. Adding 1024 rather than 1023 makes the result at least
  // 1 for any positive size; 640 x 480 gives 779.
  return static_cast<int32_t>((412 * int64_t{height} + 937 * int64_t{width} + 1024) >> 10);
}

int32_t SetupSideLightLook(ImageEffectObject* o) {
  const int32_t n = SideLightRampLength(o->sourceWidth, o->sourceHeight);
  uint8_t* block = LookBlock(o, 5120 + 4 * int64_t{n});
  if (block == nullptr) return ImageEffectNoMemory;
  auto* recip = reinterpret_cast<int32_t*>(block + 4096 + 4 * int64_t{n});
  // Entry 0 keeps the zero from LookBlock, as there is no reciprocal of 0.
  for (int32_t k = 1; k < 256; ++k) recip[k] = 32768 / k;
  for (int32_t k = 0; k < 256; ++k) {
    block[3584 + k] = static_cast<uint8_t>((136 * k) >> 8);
    block[3840 + k] = static_cast<uint8_t>((208 * k) >> 8);
  }
  // The names carry the values: recip[65] is 504, and (504 * 29) >> 5 is 456, or 29/65 in 1/1024
  // steps.
  const int32_t c456 = (recip[65] * 29) >> 5, c344 = recip[95], c202 = recip[162];
  const int32_t c956 = (recip[61] * 57) >> 5, c151 = recip[217], c819 = recip[40];
  for (int32_t e = 0; e < 256; ++e) {
    const int32_t x = e + 5;
    int32_t first[3], second[3];
    if (x < 29) {
      // Below 29 the red offset would go negative, so red stays 0 and green and blue shrink in the
      // ratio 29:65 they have at x = 29. This joins the middle range: x = 28 gives 0, 27, 61 and x
      // = 29 gives 0, 29, 65.
      const int32_t f = (c344 * e) >> 7;
      first[0] = 0, first[1] = (c456 * f) >> 10, first[2] = f;
    } else if (x <= 219) {
      first[0] = x - 29, first[1] = x, first[2] = x + 36;
    } else {
      const int32_t lv = (c202 * (e - 95)) >> 7;
      first[0] = lv, first[1] = (c456 * 256 + 568 * lv) >> 10, first[2] = 255;
    }
    if (x < 57) {
      const int32_t f = (c151 * e) >> 7;
      second[0] = f, second[1] = (c956 * f) >> 10, second[2] = 0;
    } else if (x <= 251) {
      second[0] = x + 4, second[1] = x, second[2] = x - 57;
    } else {
      // The same idea at the bright end: red is held at 255 while blue and green climb toward it.
      const int32_t lv = (c819 * (e - 217)) >> 7;
      second[0] = 255, second[1] = (c956 * 256 + 68 * lv) >> 10, second[2] = lv;
    }
    for (int c = 0; c < 3; ++c) {
      block[768 + 256 * c + e] = static_cast<uint8_t>((Clamp255(first[c]) * 120) >> 8);
      block[2048 + 256 * c + e] = static_cast<uint8_t>((Clamp255(second[c]) * 48) >> 8);
    }
  }
  LookSpline({0, 0, 85, 71, 145, 171, 255, 255}, block + 1536);
  LookSpline({0, 0, 75, 59, 151, 151, 255, 255}, block + 1792);
  uint8_t* ramp = block + 4096;
  const int32_t s = (1 << 20) / std::max(n, 1);
  for (int32_t k = 0; k < n; ++k) {
    // nn falls from about 255 to near 0 along the ramp. The products fit 32 bits because s * n is
    // at most 1 << 20.
    const int32_t nn = (255 * s * (n - k)) >> 20;
    ramp[4 * k] = static_cast<uint8_t>(Clamp255(((213 + ((-2 * s * k) >> 20)) * nn * 133) >> 16));
    ramp[4 * k + 1] = static_cast<uint8_t>(Clamp255(((43 + ((180 * s * k) >> 20)) * nn * 133) >> 16));
    ramp[4 * k + 2] = static_cast<uint8_t>(Clamp255(((43 + ((166 * s * k) >> 20)) * nn * 133) >> 16));
    // Unlike the light leak's ramp, the fourth byte holds the share left to the image. For n = 779
    // the first entry is 109, 22, 22, 124.
    ramp[4 * k + 3] = static_cast<uint8_t>(Clamp255(255 - ((nn * 133) >> 8)));
  }
  // Final tables: T(p) = clamp((281 trunc(255 p) - 6471) >> 8) of p = (gamma(k, e1) / 255)^e2.
  auto finalTable = [&](int32_t offset, float e1, float e2) {
    for (int32_t k = 0; k < 256; ++k) {
      const double q = GammaF(k, e1) / 255.0;
      const double p = std::pow(q, static_cast<double>(e2));
      // Truncated values up to 23 come out negative and clamp to 0, while 255 gives 254.
      block[offset + k] = static_cast<uint8_t>(Clamp255((281 * static_cast<int32_t>(255 * p) - 6471) >> 8));
    }
  };
  finalTable(2816, 0.949f, 0.9210526f);
  finalTable(3072, 1.0537407f, 0.9210526f);
  finalTable(3328, 1.0537407f, 1.0857143f);
  return ImageEffectOk;
}

int32_t RowLightLeakLook(ImageEffectObject* o, ImageEffectStage*) {
  if (!LightServed(o) || o->sourceWidth <= 0 || o->sourceHeight <= 0) return ImageEffectUnsupported;
  return SetupLightLeakLook(o);
}

int32_t RowSideLightLook(ImageEffectObject* o, ImageEffectStage*) {
  if (!LightServed(o) || o->sourceWidth <= 0 || o->sourceHeight <= 0) return ImageEffectUnsupported;
  return SetupSideLightLook(o);
}

// Pop art has no table; its kernel serves 24-bit RGB, 0x50000811 and class 48 over the whole image.
int32_t RowPopArt(ImageEffectObject* o, ImageEffectStage*) {
  return LightServed(o) ? ImageEffectOk : ImageEffectUnsupported;
}
