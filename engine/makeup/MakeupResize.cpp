// Resampling of makeup images and of single 8-bit planes.
#include <cstring>

#include "engine/makeup/MakeupImage.h"

namespace {

// Multiplies in 64 bits before dividing, so the product cannot overflow. For the non-negative
// positions used here the result rounds down: Ratio(3, 10, 4) = 7. The divisor c must not be 0.
int32_t Ratio(int64_t a, int64_t b, int64_t c) {
  return static_cast<int32_t>(a * b / c);
}

// Box average of three-byte pixels over kx x ky cells, the counterpart of the grey box mode.
void Shrink24Box(const KFM_Image* s, KFM_Image* d) {
  // Cells have a whole-number size, so a remainder at the right and bottom is not read: shrinking
  // 10 columns to 3 uses cells of 3 and leaves column 9 out.
  const int32_t kx = s->width / d->width, ky = s->height / d->height;
  const uint32_t n = static_cast<uint32_t>(kx * ky);
  if (n == 0) return;
  // Rounded reciprocal of the cell size with 23 fraction bits, which replaces a division per
  // component. A 2 x 2 cell has f = 2097152, and a sum of 101 gives 25.
  const uint32_t f = (n / 2 + (1u << 23)) / n;
  for (int32_t i = 0; i < d->height; ++i) {
    uint8_t* out = d->plane[0] + int64_t{i} * d->pitch[0];
    for (int32_t j = 0; j < d->width; ++j) {
      uint32_t sum[3] = {0, 0, 0};
      for (int32_t r = 0; r < ky; ++r) {
        const uint8_t* in = s->plane[0] + int64_t{ky * i + r} * s->pitch[0] + 3 * int64_t{kx * j};
        for (int32_t c = 0; c < kx; ++c)
          for (int32_t k = 0; k < 3; ++k) sum[k] += in[3 * c + k];
      }
      for (int32_t k = 0; k < 3; ++k) out[3 * j + k] = static_cast<uint8_t>((f * sum[k]) >> 23);
    }
  }
}

// Carries the packed components over unchanged, so source and destination layouts may differ, but
// no colour conversion takes place between them.
void ShrinkNearest(const KFM_Image* s, KFM_Image* d) {
  for (int32_t i = 0; i < d->height; ++i)
    for (int32_t j = 0; j < d->width; ++j)
      KFM_SetPixel(d, j, i, KFM_GetPixel(s, Ratio(j, s->width, d->width), Ratio(i, s->height, d->height)));
}

uint32_t Component(uint32_t p, int32_t k) {
  return (p >> (16 - 8 * k)) & 0xFFu;
}

// Bilinear enlargement: every source pixel owns a cell of destination pixels and blends towards
// its right and lower neighbours. One cell ends where the next begins, so the cells cover the
// destination without gaps. Two columns of 10 and 20 widened to four become 10, 15, 20, 20,
// because the last pixel is its own neighbour.
void EnlargeCells(const KFM_Image* s, KFM_Image* d) {
  const int32_t sw = s->width, sh = s->height, dw = d->width, dh = d->height;
  for (int32_t i = 0; i < sh; ++i) {
    const int32_t c = Ratio(i, dh, sh), end = Ratio(i + 1, dh, sh);
    const int32_t i2 = i + 1 < sh ? i + 1 : sh - 1;
    for (int32_t j = 0; j < sw; ++j) {
      const int32_t o = Ratio(j, dw, sw), last = Ratio(j + 1, dw, sw);
      // When one side shrinks while the other grows, some cells are empty. Skipping them also
      // keeps den from being 0.
      if (end <= c || last <= o) continue;
      const int32_t j2 = j + 1 < sw ? j + 1 : sw - 1;
      const uint32_t pd = KFM_GetPixel(s, j, i), pf = KFM_GetPixel(s, j, i2), ph = KFM_GetPixel(s, j2, i),
                     pm = KFM_GetPixel(s, j2, i2);
      const int64_t den = int64_t{end - c} * (last - o);
      for (int32_t k = c; k < end; ++k)
        for (int32_t l = o; l < last; ++l) {
          uint32_t out = 0;
          for (int32_t q = 0; q < 3; ++q) {
            // The four weights add up to den, so the quotient cannot exceed 255 and needs no
            // clamp.
            const int64_t v = Component(pd, q) * int64_t{end - k} * (last - l) +
                              Component(pf, q) * int64_t{k - c} * (last - l) +
                              Component(ph, q) * int64_t{end - k} * (l - o) +
                              Component(pm, q) * int64_t{k - c} * (l - o);
            out |= static_cast<uint32_t>(v / den) << (16 - 8 * q);
          }
          KFM_SetPixel(d, l, k, out);
        }
    }
  }
}

}  // namespace

// Both destination sides must be positive, since they are divisors here; KFM_ResizeImage checks
// this before the call.
void KFM_ShrinkYuyv(const KFM_Image* s, KFM_Image* d) {
  const int64_t xstep = int64_t{s->width} * 65536 / d->width, ystep = int64_t{s->height} * 65536 / d->height;
  int64_t fy = 0;
  for (int32_t i = 0; i < d->height; ++i, fy += ystep) {
    const uint8_t* in = s->plane[0] + (fy >> 16) * s->pitch[0];
    uint8_t* out = d->plane[0] + int64_t{i} * d->pitch[0];
    int64_t fx = 0;
    for (int32_t p = 0; p < d->width / 2; ++p, fx += 2 * xstep) {
      // Each output pair takes two luma samples but one chroma pair, from the source group that
      // holds the second sample. Going from 8 to 4 columns, the first pair reads luma at 0 and 2
      // and chroma from group 1.
      const int64_t x0 = fx >> 16, x1 = (fx + xstep) >> 16;
      out[4 * p] = in[2 * x0];
      out[4 * p + 1] = in[4 * (x1 / 2) + 1];
      out[4 * p + 2] = in[2 * x1];
      out[4 * p + 3] = in[4 * (x1 / 2) + 3];
    }
    // This group fills four bytes, so an odd row needs room for 2 * (width + 1) bytes: 12 for a
    // width of 5.
    if (d->width & 1) {
      // The last pixel of an odd row has its own group: its luma twice and the chroma of its sample.
      const int32_t p = d->width / 2;
      const int64_t x0 = fx >> 16;
      out[4 * p] = in[2 * x0];
      out[4 * p + 1] = in[4 * (x0 / 2) + 1];
      out[4 * p + 2] = in[2 * x0];
      out[4 * p + 3] = in[4 * (x0 / 2) + 3];
    }
  }
}

int32_t KFM_ResizeImage(const KFM_Image* s, KFM_Image* d, int32_t mode) {
  if (s->width <= 0 || s->height <= 0 || d->width <= 0 || d->height <= 0) return KFM_OK;
  if (s->format == KFM_FMT_GREY1 && d->format == KFM_FMT_GREY1) {
    KFM_ResizePlane(s->plane[0], s->pitch[0], s->width, s->height, d->plane[0], d->pitch[0], d->width,
                    d->height, mode);
    return KFM_OK;
  }
  // Equal sizes count as shrinking. Apart from the two special pairings, each mode falls back to
  // nearest sampling here, and enlarging ignores the mode.
  if (s->width >= d->width && s->height >= d->height) {
    if (s->format == KFM_FMT_YUYV && d->format == KFM_FMT_YUYV && mode == KFM_RESIZE_NEAREST)
      KFM_ShrinkYuyv(s, d);
    else if (s->format == KFM_FMT_BGR24 && d->format == KFM_FMT_BGR24 && mode == KFM_RESIZE_BOX)
      Shrink24Box(s, d);
    else
      ShrinkNearest(s, d);
    return KFM_OK;
  }
  EnlargeCells(s, d);
  return KFM_OK;
}

void KFM_ResizePlane(const uint8_t* src, int32_t sp, int32_t sw, int32_t sh, uint8_t* dst, int32_t dp,
                     int32_t dw, int32_t dh, int32_t mode) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  if (sw == dw && sh == dh) {
    KFM_CopyPlane(dst, dp, src, sp, sw, static_cast<uint32_t>(sh));
    return;
  }
  auto at = [&](int32_t row, int32_t col) { return src[int64_t{row} * sp + col]; };
  if (sw >= dw && sh >= dh) {
    if (mode == KFM_RESIZE_NEAREST) {
      for (int32_t i = 0; i < dh; ++i)
        for (int32_t j = 0; j < dw; ++j) dst[int64_t{i} * dp + j] = at(Ratio(sh, i, dh), Ratio(sw, j, dw));
    } else if (mode == KFM_RESIZE_MAX_CENTRE) {
      for (int32_t i = 0; i < dh; ++i) {
        const int32_t r0 = Ratio(sh, i, dh), r1e = Ratio(sh, i + 1, dh), r1 = r1e < sh ? r1e : sh;
        for (int32_t j = 0; j < dw; ++j) {
          const int32_t c0 = Ratio(sw, j, dw), c1e = Ratio(sw, j + 1, dw), c1 = c1e < sw ? c1e : sw;
          int32_t mx = 0;
          for (int32_t r = r0; r < r1; ++r)
            for (int32_t c = c0; c < c1; ++c)
              if (at(r, c) > mx) mx = at(r, c);
          // Averages the brightest pixel of the cell with its centre pixel, so a small bright spot
          // survives the shrink at reduced strength. For a 2 x 2 cell the centre is the lower
          // right pixel: a maximum of 200 and a centre of 100 give 150.
          dst[int64_t{i} * dp + j] = static_cast<uint8_t>((mx + at((r0 + r1) / 2, (c0 + c1) / 2)) / 2);
        }
      }
    } else if (mode == KFM_RESIZE_BOX) {
      const int32_t kx = sw / dw, ky = sh / dh;
      const uint32_t n = static_cast<uint32_t>(kx * ky);
      if (n == 0) return;
      const uint32_t f = (n / 2 + (1u << 23)) / n;
      for (int32_t i = 0; i < dh; ++i)
        for (int32_t j = 0; j < dw; ++j) {
          uint32_t sum = 0;
          for (int32_t r = 0; r < ky; ++r)
            for (int32_t c = 0; c < kx; ++c) sum += at(ky * i + r, kx * j + c);
          dst[int64_t{i} * dp + j] = static_cast<uint8_t>((f * sum) >> 23);
        }
    }
    return;
  }
  // As soon as either side grows, only nearest sampling writes anything; the other modes leave the
  // destination as it was.
  if (mode != KFM_RESIZE_NEAREST) return;
  for (int32_t i = 0; i < dh; ++i)
    for (int32_t j = 0; j < dw; ++j) dst[int64_t{i} * dp + j] = at(Ratio(sh, i, dh), Ratio(sw, j, dw));
}
