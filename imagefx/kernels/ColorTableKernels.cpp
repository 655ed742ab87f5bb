// Kernels of the colour-table effects on the formats they serve: white balance in linear light,
// the largest-channel curve, green monochrome and the sepia lightness map. Each computes the
// effect's per-pixel rule on the bytes directly; 32-bit pixels keep the target's fourth byte.

#include <algorithm>

#include "imagefx/kernels/KernelDispatch.h"

namespace {

// The byte index of red; callers get blue as 2 minus this.
inline int32_t RedAt(uint32_t format) {
  return (format & 0x1000) != 0 ? 0 : 2;
}

inline uint8_t Clamp255(int32_t v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// (a >> 10) clamped to 0..255; the products are taken in 64 bits.
inline int32_t Shift10(int64_t a) {
  // The shift rounds down, so a small negative sum becomes -1 and is then clamped to 0. The result
  // can index a 256-entry table directly.
  return static_cast<int32_t>(std::clamp<int64_t>(a >> 10, 0, 255));
}

// Walks the rectangle and hands op a source and a target pixel. The step is the format's pixel
// size, while the operations passed in below write bytes 0 to 2, which is why a fourth byte stays
// as it was.
template <typename PerPixel>
void ForEachPacked(const ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                   const ImageEffectRows* source, const PerPixel& op) {
  const int32_t n = o->sampleBytes[0];
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const uint8_t* in = source->plane[0][y] + r->left * n;
    uint8_t* out = target->plane[0][y] + r->left * n;
    for (int32_t x = r->left; x < r->right; ++x, in += n, out += n) op(in, out);
  }
}

// Entry i of a table of 16-bit weights (stored in the machine's order, little-endian here).
inline int32_t Weight(const uint8_t* table, int32_t i) {
  // Joining the bytes gives an unsigned weight of 0 to 65535.
  return table[2 * i] | (table[2 * i + 1] << 8);
}

// Sepia on planes: the lightness estimate from luma and both chroma samples, toned through the
// lightness map; the chroma sample of (x, y) lies at byte `column(x)` of chroma row `y / yf`.
template <typename Column>
void LightnessMapPlanes(const ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                        const ImageEffectRows* source, const Column& column) {
  // The table holds two sets of 256 weights of two bytes at 0 and 512, the lightness map at 1024,
  // the three output maps at 1280, 1536 and 1792, and the clamp table's zero point at 2304.
  const uint8_t* t = o->table.data;
  const uint8_t* clamp = t + 2048 + 256;
  const int32_t yf = o->yFactor[1];
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const uint8_t* luma = source->plane[0][y];
    const uint8_t* c1 = source->plane[1][y / yf];
    const uint8_t* c2 = source->plane[2][y / yf];
    uint8_t* outLuma = target->plane[0][y];
    uint8_t* out1 = target->plane[1][y / yf];
    uint8_t* out2 = target->plane[2][y / yf];
    for (int32_t x = r->left; x < r->right; ++x) {
      const int32_t c = column(x);
      const int32_t w1 = Weight(t, clamp[c1[c]]), w2 = Weight(t + 512, clamp[c2[c]]);
      // The 89 offsets the chroma weights: when w1 + w2 is 11392, the shift gives 89 and i is the
      // luma itself. The clamp is needed because i indexes the next table.
      const int32_t i = Clamp255(luma[x] + ((w1 + w2) >> 7) - 89);
      const int32_t k = t[1024 + i];
      // One toned lightness k selects the luma and both chroma values. Pixels sharing a chroma
      // sample overwrite each other's result, so the last one in scan order stays.
      outLuma[x] = t[1280 + k];
      out1[c] = t[1536 + k];
      out2[c] = t[1792 + k];
    }
  }
}

}  // namespace

// Decodes each byte through the first table, mixes the channels with a matrix in units of 1/1024,
// and encodes the result through the second. Matrix entries run blue, green, red, whatever the
// byte order of the pixel. With 1024 on the diagonal, zeros elsewhere and white levels of 255,
// each byte becomes encode[decode[byte]].
int32_t LinearColorMatrix(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                          const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->formatClass != EffectClassPackedRgb || !EffectIsPackedFour(o->format)) return ImageEffectUnsupported;
  const uint8_t* decode = o->table.data;
  const uint8_t* encode = decode + 256;
  const int32_t* m = o->colorMatrix;
  const int32_t red = RedAt(o->format), blue = 2 - red;
  ForEachPacked(o, r, target, source, [&](const uint8_t* in, uint8_t* out) {
    const int64_t rv = decode[in[red]], gv = decode[in[1]], bv = decode[in[blue]];
    // Entries 9 to 11 are the white levels of blue, green and red. The cross terms below take the
    // capped values, which limits how much a very bright channel adds to the other two.
    const int64_t rc = std::min<int64_t>(rv, m[11]), gc = std::min<int64_t>(gv, m[10]),
                  bc = std::min<int64_t>(bv, m[9]);
    const int32_t b2 = Shift10(bv * m[0] + gc * m[1] + rc * m[2]);
    const int32_t g2 = Shift10(bc * m[3] + gc * m[4] + rc * m[5]);
    const int32_t r2 = Shift10(bc * m[6] + gc * m[7] + rv * m[8]);
    out[blue] = encode[b2];
    out[1] = encode[g2];
    out[red] = encode[r2];
  });
  return ImageEffectOk;
}

int32_t MaxChannelCurve(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->formatClass != EffectClassPackedRgb || !EffectIsPackedFour(o->format)) return ImageEffectUnsupported;
  const uint8_t* t = o->table.data;
  ForEachPacked(o, r, target, source, [&](const uint8_t* in, uint8_t* out) {
    // The table is 256 curves of 256 bytes, one for each value of the largest channel. A pixel
    // (10, 200, 50) uses the curve at 51200 and reads entries 51210, 51400 and 51250. The row is
    // chosen before the first write, so the pixel may be changed in place.
    const uint8_t* row = t + 256 * std::max({in[0], in[1], in[2]});
    out[0] = row[in[0]];
    out[1] = row[in[1]];
    out[2] = row[in[2]];
  });
  return ImageEffectOk;
}

int32_t GreenMonochrome24(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                          const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->formatClass != EffectClassPackedRgb || (o->format != 0x16000777 && o->format != 0x16001777))
    return ImageEffectUnsupported;
  const uint8_t* wave = o->table.data + 768;
  ForEachPacked(o, r, target, source, [&](const uint8_t* in, uint8_t* out) {
    // The weights add up to 32768, so three equal wave values come through the shift unchanged.
    const int32_t l = (3735 * wave[in[0]] + 19235 * wave[in[1]] + 9798 * wave[in[2]]) >> 15;
    // The clamp at this step sets the darkest output: l of 10 or less gives p = 0 and the pixel
    // (0, 32, 0). For l = 100, p is 90 and the pixel is (43, 122, 43).
    const int32_t p = Clamp255(l - 10);
    out[0] = out[2] = Clamp255(p - 47);
    out[1] = Clamp255(p + 32);
  });
  return ImageEffectOk;
}

int32_t LightnessMapKernel24(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                             const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  if (o->formatClass != EffectClassPackedRgb || (o->format != 0x16000777 && o->format != 0x16001777))
    return ImageEffectUnsupported;
  const uint8_t* t = o->table.data;
  const int32_t red = RedAt(o->format), blue = 2 - red;
  ForEachPacked(o, r, target, source, [&](const uint8_t* in, uint8_t* out) {
    // Lightness is the midpoint of the largest and smallest channel: (10, 200, 50) gives 105,
    // which indexes the red, green and blue tables at 0, 256 and 512.
    const int32_t l = (std::max({in[0], in[1], in[2]}) + std::min({in[0], in[1], in[2]})) >> 1;
    out[red] = t[l];
    out[1] = t[256 + l];
    out[blue] = t[512 + l];
  });
  return ImageEffectOk;
}

int32_t LightnessMapKernelSemiPlanar(ImageEffectObject* o, const ImageEffectRect* r,
                                     const ImageEffectRows* target, const ImageEffectRows* source,
                                     const ImageEffectRows*, uint8_t**) {
  // Interleaved chroma takes two bytes per pair of pixels, so the column is x rounded down to
  // even.
  LightnessMapPlanes(o, r, target, source, [](int32_t x) { return x & ~1; });
  return ImageEffectOk;
}

int32_t LightnessMapKernel420(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                              const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  // Separate chroma planes hold one byte per pair of pixels, so the column is half of x.
  LightnessMapPlanes(o, r, target, source, [](int32_t x) { return x >> 1; });
  return ImageEffectOk;
}

int32_t LightnessMapKernel422(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                              const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  // The columns match the 4:2:0 kernel; the chroma row comes from the object's vertical factor
  // inside LightnessMapPlanes.
  LightnessMapPlanes(o, r, target, source, [](int32_t x) { return x >> 1; });
  return ImageEffectOk;
}
