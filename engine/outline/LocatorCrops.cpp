// Gray crops and the contour resampler of the key-point locator.
#include "engine/outline/LocatorCrops.h"

#include <algorithm>

#include "engine/kit/Storage.h"

// Does no bounds check; x and y must lie inside the image. The colour weights add up to 1024, so
// the shift by 10 brings the sum back to 8 bits and the 512 rounds it.
int32_t LocatorGrayAt(const Lineth_LocatorImage& img, int32_t x, int32_t y) {
  const uint8_t* row = img.pixels + static_cast<int64_t>(y) * img.pitch;
  switch (img.format) {
    case LOC_FMT_RGB565:
    case LOC_FMT_BGR565: {
      const uint32_t p = static_cast<uint32_t>(row[2 * x]) | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
      // The middle field is already scaled to 8 bits, while the outer two stay 0 to 31 and get
      // their factor of 8 from the weights (592 = 74 * 8, 1744 = 218 * 8). White, 0xFFFF, gives
      // 31, 252, 31 and a gray of 251.
      const uint32_t hi = p >> 11, mid = (p >> 3) & 0xFC, lo = p & 0x1F;
      if (img.format == LOC_FMT_RGB565)
        return static_cast<int32_t>((hi * 592 + mid * 732 + lo * 1744 + 512) >> 10);
      return static_cast<int32_t>((hi * 1744 + mid * 732 + lo * 592 + 512) >> 10);
    }
    case LOC_FMT_RGB24: {
      const uint8_t* b = row + 3 * x;
      return (b[0] * 74 + b[1] * 732 + b[2] * 218 + 512) >> 10;
    }
    case LOC_FMT_BGR24: {
      const uint8_t* b = row + 3 * x;
      return (b[0] * 218 + b[1] * 732 + b[2] * 74 + 512) >> 10;
    }
    case LOC_FMT_YUYV:
    case LOC_FMT_YVYU:
      return row[2 * x];
    case LOC_FMT_UYVY:
    case LOC_FMT_VYUY:
      return row[2 * x + 1];
    case LOC_FMT_TILED: {
      // Blocks lie row by row, and the pitch plays no part. With width 64, pixel (20, 35) is in
      // block 1 + 4 * 2 = 9, at byte 9 * 512 + 3 * 16 + 4 = 4660.
      const int64_t block = (x >> 4) + static_cast<int64_t>(img.width >> 4) * (y >> 4);
      return img.pixels[block * LOC_TILE_BYTES + (y & 15) * 16 + (x & 15)];
    }
    default:
      // The remaining formats keep one luma byte per pixel in their first plane.
      return row[x];
  }
}

ImageHeader* Lineth_GrayCrop(MemMgr* mgr, const Lineth_LocatorImage& src, const int32_t box[4],
                             int32_t orientation, int32_t* side, float* f) {
  const int32_t L = box[0], T = box[1], R = box[2], B = box[3], W = src.width, H = src.height;
  int32_t cw, ch;
  // cw runs across the face and ch from forehead to chin, lengthened by a fifth and cut at the
  // image edge. An upright box from 50 to 250 gives ch 240; in an image 280 high that would pass
  // the bottom, so ch becomes 229.
  switch (orientation) {
    case 2:
      cw = B - T, ch = (R - L) * 12 / 10;
      if (L + ch > W) ch = W - L - 1;
      break;
    case 3:
      cw = B - T, ch = (R - L) * 12 / 10;
      if (R - ch < 0) ch = R;
      break;
    case 4:
      cw = R - L, ch = (B - T) * 12 / 10;
      if (B - ch < 0) ch = B;
      break;
    default:
      cw = R - L, ch = (B - T) * 12 / 10;
      if (T + ch > H) ch = H - T - 1;
      break;
  }
  const int32_t srcW = cw, srcH = ch;
  float factor = 1.0f;
  int32_t v = 1024;
  // An area this large means the longer side is at least 400, so the factor is never below 1 and
  // crops are not enlarged. 500 x 600 gives factor 1.5, a 333 x 400 crop and v 1536.
  if (static_cast<int64_t>(cw) * ch >= GRAY_CROP_LIMIT) {
    factor = static_cast<float>(std::max(cw, ch)) / static_cast<float>(GRAY_CROP_SIDE);
    cw = static_cast<int32_t>(static_cast<float>(cw) / factor);
    ch = static_cast<int32_t>(static_cast<float>(ch) / factor);
    v = static_cast<int32_t>(factor * 1024);
  }
  if (cw <= 0 || ch <= 0) return nullptr;
  ImageHeader* crop =
      ImageCreateAligned(static_cast<uint64_t>(cw) | (static_cast<uint64_t>(ch) << 32), DEPTH_8U, 1, mgr);
  if (!crop) return nullptr;
  *side = ch - cw;
  *f = factor;
  for (int32_t y = 0; y < ch; ++y) {
    uint8_t* out = crop->data + static_cast<int64_t>(crop->step) * y;
    // Takes the nearest source row without averaging; the limit keeps the rounding from stepping
    // past the last one. A v of 1024 means no scaling.
    const int32_t yy = v == 1024 ? y : std::min((y * v + 512) >> 10, srcH - 1);
    for (int32_t x = 0; x < cw; ++x) {
      const int32_t xx = v == 1024 ? x : std::min((x * v + 512) >> 10, srcW - 1);
      int32_t sx, sy;
      // Crop rows run from forehead to chin in each orientation. With the chin right the forehead
      // is at L, so rows step right from L and columns step up from B.
      switch (orientation) {
        case 2:
          sx = L + yy, sy = B - xx;
          break;
        case 3:
          sx = R - yy, sy = T + xx;
          break;
        case 4:
          sx = R - xx, sy = B - yy;
          break;
        default:
          sx = L + xx, sy = T + yy;
          break;
      }
      out[x] = static_cast<uint8_t>(LocatorGrayAt(src, sx, sy));
    }
  }
  return crop;
}

// Planar, semi-planar, gray and tiled sources give 1: their contour crop holds luma only, in plain
// rows even when the source is tiled.
int32_t ContourCropBytes(uint32_t format) {
  if (LocatorFormatIs565(format) || LocatorFormatIsPacked(format)) return 2;
  if (LocatorFormatIs24(format)) return 3;
  return 1;
}

namespace {

// One axis of the resampler: the neighbour pair (absolute pixel indices) and its 16-bit fraction.
struct AxisSample {
  int32_t i0, i1, frac;
};

// Places crop pixel k at k * S from the anchor, going down when backward, and splits it into a
// floored index and a fraction toward the next pixel. With S 98304 (1.5) and k 3, forward gives
// anchor + 4 and + 5, half each; backward gives anchor - 5 and - 4, half each.
AxisSample Axis(int32_t anchor, bool backward, int32_t extent, int64_t k, int32_t S) {
  const int64_t X = backward ? -k * S : k * S;
  int64_t i0 = X >> 16;
  int64_t frac = X - i0 * 65536;
  if (!backward) {
    // On the last pixel the right neighbour would lie outside, so the pair slides back one and the
    // fraction becomes 65536, all weight on the last pixel. Further out, the clamp below holds it
    // there and the edge pixel repeats.
    if (i0 + 1 > extent) {  // past the box: the last two pixels inside, fraction from the first
      i0 = extent - 1;
      frac = X - i0 * 65536;
    }
  } else {
    // Happens at k 0: the pair becomes anchor - 1 and anchor with the full fraction, which yields
    // the anchor itself without reading beyond it.
    if (i0 + 1 > 0) {  // past the anchor
      i0 = -1;
      frac = X + 65536;
    }
    if (i0 < -extent) i0 = -extent, frac = 0;
  }
  if (extent <= 0) i0 = backward ? -1 : 0, frac = 0;
  frac = std::clamp<int64_t>(frac, 0, 65536);
  const int32_t a = anchor + static_cast<int32_t>(i0);
  return AxisSample{a, extent <= 0 ? a : a + 1, static_cast<int32_t>(frac)};
}

// Blends along x in both rows, then along y. Values 100, 200 over 120, 220 with both fractions
// 32768 give 150 and 170, then 160. A fraction of 65536 returns the second value exactly.
int32_t Lerp(int32_t p00, int32_t p01, int32_t p10, int32_t p11, int32_t fx, int32_t fy) {
  const int32_t top = p00 + (((p01 - p00) * fx) >> 16);
  const int32_t bottom = p10 + (((p11 - p10) * fx) >> 16);
  return (top + (((bottom - top) * fy) >> 16)) & 0xFF;
}

}  // namespace

// Works from the destination: each crop pixel looks up its four source neighbours. dw and dh must
// be the sizes after the turn, since for 2 and 3 the source column follows the crop row.
void Lineth_ResampleCrop(const Lineth_LocatorImage& src, uint8_t* dst, int32_t dw, int32_t dstPitch,
                         int32_t dh, const int32_t box[4], int32_t S, int32_t orientation) {
  const int32_t L = box[0], T = box[1], R = box[2], B = box[3];
  const int32_t w = R - L, h = B - T;
  const uint32_t fmt = src.format;
  const int32_t bpp = ContourCropBytes(fmt);
  for (int32_t r = 0; r < dh; ++r) {
    uint8_t* out = dst + static_cast<int64_t>(r) * dstPitch;
    for (int32_t c = 0; c < dw; ++c) {
      AxisSample col, row;
      switch (orientation) {
        case 2:
          col = Axis(L, false, w, r, S), row = Axis(B, true, h, c, S);
          break;
        case 3:
          col = Axis(R, true, w, r, S), row = Axis(T, false, h, c, S);
          break;
        case 4:  // turned both ways, like the gray crop, so that the face is not mirrored
          col = Axis(R, true, w, c, S), row = Axis(B, true, h, r, S);
          break;
        default:
          col = Axis(L, false, w, c, S), row = Axis(T, false, h, r, S);
          break;
      }
      const uint8_t* r0 = src.pixels + static_cast<int64_t>(row.i0) * src.pitch;
      const uint8_t* r1 = src.pixels + static_cast<int64_t>(row.i1) * src.pitch;
      if (bpp == 3) {
        for (int32_t k = 0; k < 3; ++k)
          out[3 * c + k] =
              static_cast<uint8_t>(Lerp(r0[3 * col.i0 + k], r0[3 * col.i1 + k], r1[3 * col.i0 + k],
                                        r1[3 * col.i1 + k], col.frac, row.frac));
      } else if (LocatorFormatIs565(fmt)) {
        auto word = [](const uint8_t* rp, int32_t x) {
          return static_cast<int32_t>(rp[2 * x] | (rp[2 * x + 1] << 8));
        };
        const int32_t p[4] = {word(r0, col.i0), word(r0, col.i1), word(r1, col.i0), word(r1, col.i1)};
        // Pulls one colour field from the four pixels, aligned to the top of a byte, and blends it
        // alone; blending whole 16-bit words would carry from one colour into another.
        auto field = [&](int32_t shift, int32_t mask, bool left) {
          int32_t v[4];
          for (int32_t k = 0; k < 4; ++k) v[k] = (left ? (p[k] << shift) : (p[k] >> shift)) & mask;
          return Lerp(v[0], v[1], v[2], v[3], col.frac, row.frac);
        };
        const int32_t top = field(8, 0xF8, false), mid = field(3, 0xFC, false), low = field(3, 0xF8, true);
        // The masks drop the low bits that blending produced, so they cannot spill into the
        // neighbouring field.
        const int32_t packed = ((top & 0xF8) << 8) | ((mid & 0xFC) << 3) | ((low & 0xF8) >> 3);
        out[2 * c] = static_cast<uint8_t>(packed & 0xFF);
        out[2 * c + 1] = static_cast<uint8_t>(packed >> 8);
      } else if (bpp == 2) {
        const bool lumaOdd = LocatorFormatLumaFirst(fmt);
        const int32_t ly = lumaOdd ? 1 : 0;
        out[2 * c + ly] =
            static_cast<uint8_t>(Lerp(r0[2 * col.i0 + ly], r0[2 * col.i1 + ly], r1[2 * col.i0 + ly],
                                      r1[2 * col.i1 + ly], col.frac, row.frac));
        // The chroma byte of this destination pixel: the first of the pair for even columns.
        const int32_t chroma = (c & 1) == 0 ? (lumaOdd ? 0 : 1) : (lumaOdd ? 2 : 3);
        // Chroma is shared by two pixels, so both columns are taken back to their pair's start and
        // the same component is read. For c 5 with even luma, columns 7 and 8 read bytes 15 and
        // 19, and the result goes to byte 11.
        const int32_t a0 = 2 * (col.i0 & ~1) + chroma, a1 = 2 * (col.i1 & ~1) + chroma;
        out[2 * (c & ~1) + chroma] =
            static_cast<uint8_t>(Lerp(r0[a0], r0[a1], r1[a0], r1[a1], col.frac, row.frac));
      } else {
        // LocatorGrayAt resolves tiled blocks as well, so the row pointers r0 and r1 are not used
        // here.
        out[c] = static_cast<uint8_t>(
            Lerp(LocatorGrayAt(src, col.i0, row.i0), LocatorGrayAt(src, col.i1, row.i0),
                 LocatorGrayAt(src, col.i0, row.i1), LocatorGrayAt(src, col.i1, row.i1), col.frac, row.frac));
      }
    }
  }
}
