// Kernels of the light looks (a coloured ramp over tone curves; a lighten blend of paired tables)
// and of pop art (four half-size two-tone copies), on 24-bit RGB, 0x50000811 and class 48.

#include "imagefx/kernels/LightKernels.h"

#include <algorithm>
#include <cstring>

#include "imagefx/LightEffects.h"
#include "imagefx/kernels/LookLayout.h"

using looks::ChromaColumn;
using looks::Clamp255;
using looks::Conversion;
using looks::Layout;
using looks::LayoutOf;

namespace {

constexpr Conversion kCoarse{true, false, true};

}  // namespace

// Curves each channel, then mixes in a ramp colour chosen by the pixel's place along a slanted
// axis. The table block has to be filled already, because a null block is refused along with the
// formats this kernel can't walk.
int32_t GradientOverlayKernel(ImageEffectObject* o, const ImageEffectRect* rect,
                              const ImageEffectRows* target, const ImageEffectRows* source,
                              const ImageEffectRows*, uint8_t**) {
  const uint8_t* t = o->table.data;
  if (t == nullptr || LayoutOf(o) == Layout::None || o->format == 0x50001811) return ImageEffectUnsupported;
  const LightLeakLayout lay = LightLeakLayoutOf(o->targetWidth, o->targetHeight);
  const auto* index = reinterpret_cast<const int32_t*>(t + 1536);
  // The index table holds one word per ramp position and the ramp follows it, so the ramp's start
  // moves with lay.n. The target size must therefore be the one the block was built for, or both
  // reads land on the wrong bytes.
  const uint8_t* ramp = t + 1536 + 4 * lay.n;
  return looks::RunColourOp(o, rect, target, source, kCoarse, [&](int32_t x, int32_t y, int32_t c[3]) {
    // Projects the pixel on an axis that runs mostly downwards: x = 100, y = 200 gives (192400 +
    // 35000) >> 10 = 222. Positions past the end of the ramp reuse its last entry.
    const int32_t d = std::min((962 * y + 350 * x) >> 10, lay.n - 1);
    const uint8_t* e = ramp + 4 * index[d];
    const int32_t w = e[3];
    for (int ch = 0; ch < 3; ++ch) {
      // Blends with the ramp colour e by its weight w, the fourth byte. For v = 200, e = 100 and w
      // = 128, m is 99, the inner term is (200 * 455) >> 9 = 177, and the result is 99 + 88 = 187.
      const int32_t v = t[768 + 256 * ch + c[ch]];
      const int32_t m = ((255 - w) * v) >> 8;
      c[ch] = Clamp255(m + ((w * ((v * (m + e[ch] + 256)) >> 9)) >> 8));
    }
  });
}

int32_t GradientLightenKernel(ImageEffectObject* o, const ImageEffectRect* rect,
                              const ImageEffectRows* target, const ImageEffectRows* source,
                              const ImageEffectRows*, uint8_t**) {
  const uint8_t* t = o->table.data;
  if (t == nullptr || LayoutOf(o) == Layout::None || o->format == 0x50001811) return ImageEffectUnsupported;
  const int32_t n = SideLightRampLength(o->targetWidth, o->targetHeight), h = o->targetHeight;
  const uint8_t* ramp = t + 4096;
  return looks::RunColourOp(o, rect, target, source, kCoarse, [&](int32_t x, int32_t y, int32_t c[4]) {
    // The fourth slot carries a ready luminance when it is not negative; otherwise it is worked
    // out from the colour. The weights add up to 256, so white gives 255 and l stays a valid table
    // index.
    const int32_t l = c[3] >= 0 ? c[3] : (77 * c[0] + 150 * c[1] + 29 * c[2]) >> 8;
    // The ramp position grows to the right and upwards, starting from the bottom left corner. With
    // h = 100, x = 50 and y = 40 it is (6180 + 11700) >> 8 = 69. The clamp keeps it inside the n
    // entries.
    const int32_t k = std::clamp(((h - y) * 103 + x * 234) >> 8, 0, n - 1);
    const uint8_t* e = ramp + 4 * k;
    const int32_t w = e[3];
    int32_t c1[3];
    for (int ch = 0; ch < 3; ++ch) {
      // Two table bytes, one from luminance and one from the channel, add up to the index of the
      // next table. Their sum must stay within 255, or the read runs on into the curve at 1792.
      const int32_t v = t[1536 + t[768 + 256 * ch + l] + t[3584 + c[ch]]];
      // The max means the ramp can only lighten. With w = 128 and e = 80, v = 100 becomes 130,
      // while v = 200 would fall to 180 and so stays 200.
      c1[ch] = t[1792 + std::min(255, std::max(v, w * v / 256 + e[ch]))];
    }
    // The second pair of tables needs the luminance of the lightened colour, so all three channels
    // of c1 must be finished before this point and the two loops can't be merged.
    const int32_t l1 = (77 * c1[0] + 150 * c1[1] + 29 * c1[2]) >> 8;
    for (int ch = 0; ch < 3; ++ch) c[ch] = t[2816 + 256 * ch + t[2048 + 256 * ch + l1] + t[3840 + c1[ch]]];
  });
}

namespace {

// The same four colours twice, as red, green, blue and as the bytes for planes 0, 1 and 2. A
// change to one list needs the matching change in the other, or the layouts will show different
// colours. The four entries go to the top left, top right, bottom left and bottom right copies.
struct Palette {
  uint8_t rgb[4][3];
  uint8_t yuv[4][3];
};
constexpr Palette kPalettes[5] = {
    {{{255, 0, 0}, {18, 255, 0}, {0, 0, 255}, {252, 255, 0}},
     {{76, 85, 255}, {155, 41, 30}, {29, 255, 107}, {224, 2, 147}}},
    {{{214, 0, 110}, {23, 227, 245}, {255, 222, 131}, {182, 250, 53}},
     {{76, 147, 226}, {168, 172, 24}, {221, 77, 151}, {207, 41, 109}}},
    {{{255, 193, 15}, {0, 157, 218}, {0, 230, 208}, {255, 61, 150}},
     {{191, 29, 173}, {117, 186, 44}, {158, 156, 14}, {129, 140, 217}}},
    {{{255, 244, 68}, {255, 1, 10}, {255, 170, 86}, {27, 202, 186}},
     {{227, 39, 147}, {77, 90, 254}, {185, 72, 177}, {147, 150, 41}}},
    {{{255, 61, 175}, {232, 243, 177}, {0, 168, 93}, {250, 225, 53}},
     {{131, 153, 215}, {232, 97, 127}, {109, 119, 50}, {212, 38, 154}}},
};

}  // namespace

// The band is the whole image (its margin is the image). The chroma rows are cleared whole (a
// literal W / 2 bytes would leave the last column of an odd width as it was).
int32_t PopArtKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                     const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const Layout layout = LayoutOf(o);
  if (layout == Layout::None || o->format == 0x50001811) return ImageEffectUnsupported;
  const int32_t palette = o->params[0] >= 1 && o->params[0] <= 4 ? o->params[0] : 0;
  // The unsigned cast turns a negative threshold into a huge value, which becomes 255. No
  // luminance exceeds 255, so at that setting nothing is painted and the picture stays black.
  const uint32_t t = static_cast<uint32_t>(o->params[1]) > 255u ? 255u : static_cast<uint32_t>(o->params[1]);
  const Palette& p = kPalettes[palette];
  const int32_t top = rect->top, left = rect->left, h = rect->bottom - top, w = rect->right - left;
  // The right copy starts at an even column so that it lines up with the chroma pairs. For w = 10,
  // wq is 4 while five columns are copied: the copies share column 4, and column 9 keeps the black
  // of the clearing.
  const int32_t wq = (w >> 2) * 2, hq = h >> 1;
  if (layout == Layout::Packed24) {
    const bool bgr = (o->format & 0x1000) == 0;
    // Pixels at or below the threshold are skipped later, so their black comes from this clearing.
    // It runs before any source pixel is read, so source and target can't share rows.
    for (int32_t y = top; y < rect->bottom; ++y)
      std::memset(target->plane[0][y] + 3 * left, 0, size_t(3 * w));
    for (int32_t i = 0; 2 * i < h; ++i)
      for (int32_t j = 0; 2 * j < w; ++j) {
        const uint8_t* s = source->plane[0][top + 2 * i] + 3 * (left + 2 * j);
        const int32_t r = bgr ? s[2] : s[0], b = bgr ? s[0] : s[2];
        if (static_cast<uint32_t>((9798 * r + 19235 * s[1] + 3735 * b) >> 15) <= t) continue;
        const int32_t at[4][2] = {{i, j}, {i, j + wq}, {i + hq, j}, {i + hq, j + wq}};
        for (int q = 0; q < 4; ++q) {
          uint8_t* d = target->plane[0][top + at[q][0]] + 3 * (left + at[q][1]);
          d[bgr ? 2 : 0] = p.rgb[q][0];
          d[1] = p.rgb[q][1];
          d[bgr ? 0 : 2] = p.rgb[q][2];
        }
      }
    return ImageEffectOk;
  }
  const int32_t chromaRows = (o->targetHeight + 1) / 2;
  const int32_t chromaBytes = layout == Layout::Pairs ? (o->targetWidth + 1) & ~1 : (o->targetWidth + 1) / 2;
  for (int32_t y = top; y < rect->bottom; ++y) std::memset(target->plane[0][y] + left, 0, size_t(w));
  for (int32_t y = top >> 1; y < std::min(chromaRows, (rect->bottom + 1) >> 1); ++y) {
    // In the Pairs layout one fill through plane 2 covers both interleaved chroma samples; only
    // the Planar layout needs a second fill. The value 128 is neutral, which with zero luma makes
    // black.
    std::memset(target->plane[2][y], 128, size_t(chromaBytes));
    if (layout == Layout::Planar) std::memset(target->plane[1][y], 128, size_t(chromaBytes));
  }
  // The chroma offset is counted in bytes of the chroma row: for w = 10 it is 4 with interleaved
  // pairs but 2 in a separate plane.
  const int32_t rightOffset = layout == Layout::Pairs ? wq : w >> 2;
  // Unlike the packed loop, this one reads row 2 * i and column 2 * j without adding the band's
  // origin, which holds only for a band that starts at 0, 0.
  for (int32_t i = top; 2 * i < rect->bottom; ++i)
    for (int32_t j = left; 2 * j < rect->right; ++j) {
      if (static_cast<uint32_t>(source->plane[0][2 * i][2 * j]) <= t) continue;
      const int32_t at[4][2] = {{i, j}, {i, j + wq}, {i + hq, j}, {i + hq, j + wq}};
      for (int q = 0; q < 4; ++q) {
        target->plane[0][at[q][0]][at[q][1]] = p.yuv[q][0];
        const int32_t row = (i >> 1) + (q >= 2 ? h >> 2 : 0);
        const int32_t col = ChromaColumn(layout, j) + ((q & 1) != 0 ? rightOffset : 0);
        if (row >= chromaRows || col >= chromaBytes) continue;
        target->plane[1][row][col] = p.yuv[q][1];
        target->plane[2][row][col] = p.yuv[q][2];
      }
    }
  return ImageEffectOk;
}

// Relief in a fixed tint: the mean luma of k = n - 1 pixels down the diagonal against the pixel k
// steps further, through four curves. The last n columns and rows repeat the last computed ones;
// the YUV layouts carry the last computed row's luma in the block from band to band.
int32_t ReliefTintKernel(ImageEffectObject* o, const ImageEffectRect* rect, const ImageEffectRows* target,
                         const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  const Layout layout = LayoutOf(o);
  if (layout == Layout::None) return ImageEffectUnsupported;
  const int32_t n = o->params[0], w = o->targetWidth, h = o->targetHeight;
  const bool packed = layout == Layout::Packed24;
  const int32_t right = packed ? w : rect->right;  // the YUV layouts end their rows at the band's edge
  const int64_t rowBytes = packed ? 3 * int64_t{w} : w;
  // Rejecting n < 2 also keeps the division by k below from being by zero, and the size tests make
  // lastX and lastY at least 0, so there is a computed pixel to repeat.
  if (n < 2 || n > 16 || right <= n || h <= n || o->table.data == nullptr ||
      int64_t{o->table.size} < 768 + rowBytes + 1024)
    return ImageEffectBadArgument;
  // At lastX the furthest pixel read is lastX + k = right - 2, inside the row. The scale is
  // truncated, so means can come out one low: for n = 4 it is 341, and three pixels of 100 give
  // 99.
  const int32_t k = n - 1, scale = 1024 / k, lastX = right - n - 1, lastY = h - n - 1;
  uint8_t* stored = o->table.data + 768;
  const uint8_t* curves = stored + rowBytes;  // P149, P079, P068, P109
  const bool bgr = o->format == 0x16000777;
  const int32_t ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
  auto luma = [&](int32_t x, int32_t y) {
    const uint8_t* p = source->plane[0][y];
    return packed ? (306 * p[3 * x + ri] + 601 * p[3 * x + 1] + 117 * p[3 * x + bi]) >> 10 : int32_t{p[x]};
  };
  auto chromaColumn = [&](int32_t x) { return ChromaColumn(layout, x); };
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    uint8_t* out = target->plane[0][y];
    // These rows need the result of row lastY, so the band that holds it must have run first. The
    // packed case reads it from the target, whose row pointer must still be valid in a later band.
    if (y > lastY) {
      if (packed) {
        std::memcpy(out + 3 * rect->left, target->plane[0][lastY] + 3 * rect->left,
                    3 * static_cast<size_t>(rect->right - rect->left));
        continue;
      }
      std::memcpy(out + rect->left, stored + rect->left, static_cast<size_t>(rect->right - rect->left));
      // Two luma rows share a chroma row. If lastY is 10, row 11 uses the same chroma row 5, which
      // is already filled, and copying it would be a memcpy onto itself.
      if ((y >> 1) == (lastY >> 1)) continue;
      if (layout == Layout::Planar) {
        const int32_t from = rect->left >> 1, to = (rect->right + 1) >> 1;
        for (int p = 1; p < 3; ++p)
          std::memcpy(target->plane[p][y >> 1] + from, target->plane[p][lastY >> 1] + from,
                      static_cast<size_t>(to - from));
      } else {
        const int32_t from = rect->left & ~1, to = (rect->right + 1) & ~1;
        for (int32_t x = from; x < to; x += 2)
          for (int p = 1; p < 3; ++p) target->plane[p][y >> 1][x] = target->plane[p][lastY >> 1][x];
      }
      continue;
    }
    for (int32_t x = rect->left; x < rect->right; ++x) {
      if (x > lastX) {
        if (packed) {
          std::memcpy(out + 3 * x, out + 3 * lastX, 3);
          continue;
        }
        out[x] = out[lastX];
        const int32_t from = layout == Layout::Planar ? ((right - n) >> 1) - 1 : (lastX & ~1);
        for (int p = 1; p < 3; ++p)
          target->plane[p][y >> 1][chromaColumn(x)] = target->plane[p][y >> 1][from];
        continue;
      }
      int32_t sum = 0;
      // The diagonal reaches k rows below y, so the source must offer rows past the band's bottom
      // edge.
      for (int32_t i = 0; i < k; ++i) sum += luma(x + i, y + i);
      // A flat area lands near 128. With n = 3, diagonal pixels 100 and 120 average 110, and a
      // pixel of 90 ahead gives 110 - 90 + 128 = 148.
      const int32_t e = Clamp255(((scale * sum) >> 10) - luma(x + k, y + k) + 128);
      const int32_t g = curves[e];
      const int32_t c[3] = {curves[256 + g], curves[512 + g], curves[768 + g]};
      if (packed) {
        out[3 * x + ri] = static_cast<uint8_t>(c[0]);
        out[3 * x + 1] = static_cast<uint8_t>(c[1]);
        out[3 * x + bi] = static_cast<uint8_t>(c[2]);
        continue;
      }
      int32_t u = 0, v = 0;
      looks::RgbToChroma(c, false, &u, &v);
      out[x] = static_cast<uint8_t>(looks::LumaOf(c));
      target->plane[1][y >> 1][chromaColumn(x)] = static_cast<uint8_t>(u);
      target->plane[2][y >> 1][chromaColumn(x)] = static_cast<uint8_t>(v);
    }
    // Saved after the column loop so that the repeated right-hand columns are included.
    if (!packed && y == lastY)
      std::memcpy(stored + rect->left, out + rect->left, static_cast<size_t>(rect->right - rect->left));
  }
  return ImageEffectOk;
}

// The first three kernels are returned without a format test because they check the layout
// themselves and report an unsupported one.
ImageEffectKernel ChooseLightKernel(const ImageEffectObject* o) {
  switch (o->effectId) {
    case 0x6C00:
      return GradientOverlayKernel;
    case 0x6800:
      return GradientLightenKernel;
    case 0x6600:
      return PopArtKernel;
    case 0x6D00:
      // 24-bit packed, class 48 and three-plane 4:2:0 only: the set-up refuses the others.
      return LayoutOf(o) != Layout::None ? ReliefTintKernel : nullptr;
    default:
      return nullptr;
  }
}
