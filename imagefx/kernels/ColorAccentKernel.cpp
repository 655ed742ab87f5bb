// Colour accent: pixels near a reference colour in hue and saturation keep their colour, pixels in
// the hue band around it fade towards grey, the rest turn grey.

#include <algorithm>
#include <cstdlib>

#include "imagefx/ColorAccent.h"
#include "imagefx/kernels/KernelDispatch.h"

namespace {

// Decides how a pixel is written: Outside turns grey, Transition is mixed with grey by the fade,
// and Inside is copied.
enum class Accent { Outside, Transition, Inside };

// The class of hue h, saturation s, and the fade A of the transition band (1024 = fully grey).
inline Accent Classify(const ColorAccentTables& t, int32_t h, int32_t s, int32_t* fade) {
  // The offset of 360 lets the lookup take negative hues down to -360. The entry j selects which
  // set of bounds applies to this hue.
  const int32_t j = t.lookup[h + 360];
  if (h > t.hueHigh[j] || h < t.hueLow[j] || s > t.satHigh[j] || s < t.satLow[j]) return Accent::Outside;
  // The fade grows with the hue distance beyond the inner band. It is written only in this case,
  // so callers start it at 0.
  if (h < t.innerLow[j] || h > t.innerHigh[j]) {
    *fade = (std::abs(h - t.hue[j]) - t.inner) * t.factor;
    return Accent::Transition;
  }
  return Accent::Inside;
}

// Moves channel c towards the grey y by fade / 1024. With c = 200, y = 100 and a fade of 512 the
// result is 150; a fade of 1024 gives y itself.
inline uint8_t Towards(const ColorAccentTables& t, int32_t c, int32_t y, int32_t fade) {
  return t.clamp[c - (((c - y) * fade) >> 10)];
}

}  // namespace

int32_t ColorAccent(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                    const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const ColorAccentTables t = ColorAccentLayout(o);
  if (o->formatClass == EffectClassSemiPlanarCrCb) {
    for (int32_t y = r->top; y < r->bottom; ++y) {
      const uint8_t* luma = source->plane[0][y];
      const uint8_t* cb = source->plane[1][y >> 1];
      const uint8_t* cr = source->plane[2][y >> 1];
      uint8_t* outLuma = target->plane[0][y];
      uint8_t* outCb = target->plane[1][y >> 1];
      uint8_t* outCr = target->plane[2][y >> 1];
      for (int32_t x = r->left; x < r->right; ++x) {
        // Both pixels of a pair read the chroma at the even byte.
        const int32_t c = x & ~1, yv = luma[x], u = cb[c], v = cr[c];
        // The constants include the chroma offset of 128 (1436 * 128 = 183808), so a chroma of 128
        // makes red, green and blue equal to the luma.
        const int32_t red = t.clamp[yv + ((1436 * v - 183808) >> 10)];
        const int32_t green = t.clamp[yv - ((352 * u + 731 * v - 138624) >> 10)];
        const int32_t blue = t.clamp[yv + ((1815 * u - 232320) >> 10)];
        int32_t h, s, fade = 0;
        AccentHueSaturation(red, green, blue, t.rec, &h, &s);
        switch (Classify(t, h, s, &fade)) {
          case Accent::Outside:
            outLuma[x] = static_cast<uint8_t>(yv);
            // Outside and Inside pixels write the block's chroma wherever they lie in it, so the
            // later one in scan order replaces the earlier.
            outCb[c] = outCr[c] = 128;
            break;
          case Accent::Transition: {
            const int32_t r2 = Towards(t, red, yv, fade), g2 = Towards(t, green, yv, fade),
                          b2 = Towards(t, blue, yv, fade);
            outLuma[x] = t.clamp[(601 * g2 + 306 * r2 + 117 * b2) >> 10];
            // A fading pixel writes chroma only at the top-left of its 2 x 2 block, while its luma
            // is written for each pixel.
            if ((y & 1) == 0 && (x & 1) == 0) {
              outCb[c] = t.clamp[128 - ((339 * g2 + 173 * r2 - 512 * b2) >> 10)];
              outCr[c] = t.clamp[((512 * r2 - 429 * g2 - 83 * b2) >> 10) + 128];
            }
            break;
          }
          // Copying the source samples avoids the rounding of a trip through RGB.
          case Accent::Inside:
            outLuma[x] = static_cast<uint8_t>(yv);
            outCb[c] = static_cast<uint8_t>(u);
            outCr[c] = static_cast<uint8_t>(v);
            break;
        }
      }
    }
    return ImageEffectOk;
  }
  if (o->format != 0x16000777 && o->format != 0x16001777) return ImageEffectUnsupported;
  // Format bit 0x1000 puts red in byte 0; otherwise red is in byte 2, and blue takes the other
  // end.
  const int32_t ri = (o->format & 0x1000) != 0 ? 0 : 2, bi = 2 - ri;
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const uint8_t* in = source->plane[0][y] + 3 * r->left;
    uint8_t* out = target->plane[0][y] + 3 * r->left;
    for (int32_t x = r->left; x < r->right; ++x, in += 3, out += 3) {
      const int32_t red = in[ri], green = in[1], blue = in[bi];
      int32_t h, s, fade = 0;
      AccentHueSaturation(red, green, blue, t.rec, &h, &s);
      const Accent a = Classify(t, h, s, &fade);
      // The weights add up to 1024, so a grey pixel keeps its value.
      const int32_t grey = (306 * red + 601 * green + 117 * blue) >> 10;
      if (a == Accent::Outside) {
        out[0] = out[1] = out[2] = static_cast<uint8_t>(grey);
      } else if (a == Accent::Transition) {
        out[ri] = Towards(t, red, grey, fade);
        out[1] = Towards(t, green, grey, fade);
        out[bi] = Towards(t, blue, grey, fade);
      } else {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    }
  }
  return ImageEffectOk;
}
