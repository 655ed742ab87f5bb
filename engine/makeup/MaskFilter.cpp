// Blur, dilation and feathering of 8-bit planes.
#include "engine/makeup/MaskFilter.h"

#include <cstring>

#include "engine/makeup/MakeupImage.h"

namespace {

// Rounds up to a multiple of four: 4 stays 4 and 5 becomes 8.
int32_t Align4i(int64_t v) {
  return static_cast<int32_t>((v + 3) & ~int64_t{3});
}

}  // namespace

// Entry (y, x) holds the sum of all pixels above row y and left of column x, which is why the
// table has one more row and column than the input and m must be at least cols + 1. Large planes
// may wrap at 32 bits; the four-corner difference in KFM_BlurMask still comes out right while the
// window's own sum fits.
void KFM_IntegralImage(const uint8_t* padded, int32_t pitch, int32_t, uint32_t* table, int32_t m,
                       int32_t cols, int32_t rows) {
  std::memset(table, 0, sizeof(uint32_t) * static_cast<size_t>(m));
  for (int32_t y = 0; y < rows; ++y) {
    uint32_t* row = table + int64_t{y + 1} * m;
    const uint32_t* above = table + int64_t{y} * m;
    const uint8_t* in = padded + int64_t{y} * pitch;
    row[0] = 0;
    uint32_t run = 0;
    for (int32_t x = 0; x < cols; ++x) {
      run += in[x];
      row[x + 1] = run + above[x + 1];
    }
  }
}

int32_t KFM_BlurMask(MemMgr* mgr, const uint8_t* src, int32_t srcPitch, int32_t, uint8_t* dst,
                     int32_t dstPitch, int32_t dstCode, uint32_t width, uint32_t height, uint32_t e) {
  // An empty window, or one larger than the plane, counts as success and leaves dst untouched, so
  // a caller that needs output must fill dst beforehand.
  if (e == 0 || e > width || e > height) return KFM_OK;
  if (dstCode != KFM_SAMPLE_U8) return KFM_OK;
  if (width > uint32_t{KFM_MAX_IMAGE_SIDE} || height > uint32_t{KFM_MAX_IMAGE_SIDE}) return KFM_ERR_MEMORY;
  const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height),
                k = static_cast<int32_t>(e);
  const int32_t half = k / 2;
  const int32_t g = Align4i(int64_t{w} + k), m = Align4i(int64_t{w} + k + 1);
  auto* padded = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{g} * (h + k)));
  auto* table = static_cast<uint32_t*>(KFM_Alloc(mgr, int64_t{m} * (h + k + 1) * 4));
  if (!padded || !table) {
    if (padded) MemFree(mgr, padded);
    if (table) MemFree(mgr, table);
    return KFM_ERR_MEMORY;
  }
  std::memset(padded, 0, static_cast<size_t>(int64_t{g} * (h + k)));
  // The source sits inside a zero border, so windows over the edge need no special case but darken
  // it: with e = 2 a corner pixel of 90 averages with three zeros to 22. As the source is copied
  // before dst is written, both may be the same plane.
  KFM_CopyPlane(padded + int64_t{half} * g + half, g, src, srcPitch, w, height);
  KFM_IntegralImage(padded, g, KFM_SAMPLE_U8, table, m, w + k, h + k);
  int32_t shift = -1;
  // Windows of 1, 2, 4, 8 and 16 divide by e * e with a shift; others use a reciprocal rounded
  // down, so a window of nine 255s gives 254.
  for (int32_t s = 0; s < 5; ++s)
    if (k == (1 << s)) shift = 2 * s;
  const uint32_t reciprocal = (1u << 23) / static_cast<uint32_t>(k * k);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* t0 = table + int64_t{y} * m;
    const uint32_t* t1 = table + int64_t{y + k} * m;
    uint8_t* out = dst + int64_t{y} * dstPitch;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t sum = t1[x + k] - t1[x] - t0[x + k] + t0[x];
      out[x] = static_cast<uint8_t>(shift >= 0 ? sum >> shift : (sum * reciprocal) >> 23);
    }
  }
  MemFree(mgr, padded);
  MemFree(mgr, table);
  return KFM_OK;
}

// Takes the maximum over a square of radius r in two passes, rows into temp and then columns back
// into p. With r = 1 a lone 200 grows into a 3 x 3 block.
int32_t KFM_DilateMask(MemMgr* mgr, uint8_t* p, int32_t pitch, int32_t w, int32_t h, int32_t r) {
  if (w <= 0 || h <= 0) return KFM_OK;
  auto* temp = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{pitch} * h));
  if (!temp) return KFM_ERR_MEMORY;
  std::memset(temp, 0, static_cast<size_t>(int64_t{pitch} * h));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = p + int64_t{y} * pitch;
    uint8_t* out = temp + int64_t{y} * pitch;
    for (int32_t x = 0; x < w; ++x) {
      if (in[x] == 255) {
        out[x] = 255;
        continue;
      }
      const int32_t a = x - r > 0 ? x - r : 0, b = x + r < w - 1 ? x + r : w - 1;
      uint8_t mx = 0;
      for (int32_t i = a; i <= b && mx != 255; ++i)
        if (in[i] > mx) mx = in[i];
      out[x] = mx;
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* out = p + int64_t{y} * pitch;
    const int32_t a = y - r > 0 ? y - r : 0, b = y + r < h - 1 ? y + r : h - 1;
    for (int32_t x = 0; x < w; ++x) {
      // Row y of p still holds its original values here, and 255 cannot grow further. The maxima
      // come from temp, so rows of p already rewritten do not spread again.
      if (out[x] == 255) continue;
      uint8_t mx = 0;
      for (int32_t i = a; i <= b && mx != 255; ++i) {
        const uint8_t v = temp[int64_t{i} * pitch + x];
        if (v > mx) mx = v;
      }
      out[x] = mx;
    }
  }
  MemFree(mgr, temp);
  return KFM_OK;
}

int32_t KFM_CopyDilateMask(MemMgr* mgr, const KFM_Buffer* src, KFM_Buffer* dst, int32_t r) {
  KFM_MaskCopy(src, dst);
  return KFM_DilateMask(mgr, dst->data, dst->pitch, dst->width, dst->height, r);
}

namespace {

// One pass of the feathering over a line of count pixels (row or column), read from c and written
// into p with a stride; the trailing fall-off factor is n - k - trail.
void FeatherLine(const uint8_t* c, uint8_t* p, int64_t stride, int32_t count, int32_t limit, int32_t b,
                 int32_t n, int32_t trail) {
  auto lower = [&](int32_t i, int32_t factor) {
    const int32_t cand = c[i * stride] - factor * b;
    const int32_t v = cand > 0 ? cand : 0;
    // Values are only ever lowered, so where several fall-offs meet, or the row and column passes
    // overlap, the smallest result stays.
    if (v < p[i * stride]) p[i * stride] = static_cast<uint8_t>(v);
  };
  bool inRun = false;
  int32_t x = 0;
  while (x < limit) {
    const bool set = c[x * stride] != 0;
    if (!set && !inRun) {
      ++x;
    } else if (!set) {
      // x is not advanced here; the next round sees a zero outside a run and steps on. A run still
      // open at limit never gets here and keeps its end unfeathered.
      inRun = false;
      for (int32_t k = 0; k < n && x - k - 1 >= 0; ++k) lower(x - k - 1, n - k - trail);
    } else if (inRun) {
      ++x;
    } else {
      inRun = true;
      int32_t treated = 0;
      // With n = 3 and b = 50 a run of 255 starts 105, 155, 205, then stays at 255. The treated
      // pixels are skipped, so a gap among them does not end the run.
      for (int32_t k = 0; k < n && x + k < count; ++k, ++treated) lower(x + k, n - k);
      x += treated;
    }
  }
}

}  // namespace

int32_t KFM_FeatherMask(MemMgr* mgr, uint8_t* p, int32_t pitch, int32_t w, int32_t h, int32_t b, int32_t n) {
  if (w <= 0 || h <= 0) return KFM_OK;
  auto* c = static_cast<uint8_t*>(KFM_Alloc(mgr, int64_t{pitch} * h));
  if (!c) return KFM_ERR_MEMORY;
  // Both passes read this untouched copy; reading p would make the column pass subtract again from
  // pixels the row pass had lowered.
  std::memcpy(c, p, static_cast<size_t>(int64_t{pitch} * h));
  // Rows: the last pixel of a row is never examined; columns: every pixel is, and a vertical run's
  // trailing edge falls off one step less.
  for (int32_t y = 0; y < h; ++y)
    FeatherLine(c + int64_t{y} * pitch, p + int64_t{y} * pitch, 1, w, w - 1, b, n, 0);
  for (int32_t x = 0; x < w; ++x) FeatherLine(c + x, p + x, pitch, h, h, b, n, 1);
  MemFree(mgr, c);
  return KFM_OK;
}
