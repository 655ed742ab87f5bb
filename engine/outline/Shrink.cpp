/*
 * Reduces 8-bit images by averaging the source area under each destination pixel.
 * Lineth_ShrinkImage checks the arguments and picks the method: a plain copy, whole blocks summed
 * exactly, or fractional coverage in fixed point. Both averaging paths sum into temporary rows
 * from the memory manager, free them before returning, and divide by the area at the end, dropping
 * the remainder.
 */
#include "engine/outline/Shrink.h"

#include <stddef.h>
#include <string.h>

namespace {

constexpr int32_t kOne = 1024;  // one pixel in 22.10 source units

// Accumulators are 64-bit: the system's shrinks stay far inside 32 bits, and the wider sums keep very
// large factors from overflowing.
using Acc = int64_t;

int32_t BlockAverage(MemMgr* mgr, int32_t H, int32_t srcPitch, int32_t W2, int32_t H2, int32_t dstPitch,
                     const uint8_t* src, uint8_t* dst, int32_t c, int32_t Dx, int32_t Dy) {
  const int64_t entries = static_cast<int64_t>(W2) * c;
  Acc* sum = static_cast<Acc*>(MemAlloc(mgr, static_cast<uint32_t>(entries * sizeof(Acc))));
  if (!sum) return -1;
  const Acc area = static_cast<Acc>(Dx) * Dy;
  for (int32_t r = 0; r < H2 && r * Dy < H; ++r) {
    memset(sum, 0, static_cast<size_t>(entries) * sizeof(Acc));
    for (int32_t y = r * Dy; y < (r + 1) * Dy; ++y) {
      const uint8_t* row = src + static_cast<ptrdiff_t>(y) * srcPitch;
      // Source column x falls into destination column x / Dx, with channels kept apart by k. A 2 x
      // 2 block of 10, 11, 12 and 14 sums to 47 and is stored as 11.
      for (int32_t x = 0; x < W2 * Dx; ++x)
        for (int32_t k = 0; k < c; ++k) sum[(x / Dx) * c + k] += row[x * c + k];
    }
    uint8_t* d = dst + static_cast<ptrdiff_t>(r) * dstPitch;
    for (int64_t e = 0; e < entries; ++e) d[e] = static_cast<uint8_t>(sum[e] / area);
  }
  MemFree(mgr, sum);
  return 0;
}

// Walks the source once and splits each pixel among up to four destination pixels. `current`
// collects the destination row being filled, `next` the part of a straddling source row that
// belongs to the row below.
int32_t AreaAverage(MemMgr* mgr, int32_t W, int32_t H, int32_t srcPitch, int32_t W2, int32_t H2,
                    int32_t dstPitch, const uint8_t* src, uint8_t* dst, int32_t c) {
  const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(W) * kOne / W2);
  const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(H) * kOne / H2);
  // A whole source pixel weighs 1024 in the sums, so the area is scaled alike: 3 to 2 pixels in
  // both directions gives sx = sy = 1536 and an area of 2304, or 2.25 pixels.
  const Acc area = (static_cast<Acc>(sx) * sy) >> 10;
  // The extra column takes what spills past the last destination column; put() never writes it
  // out.
  const int64_t entries = static_cast<int64_t>(W2 + 1) * c;
  Acc* rows = static_cast<Acc*>(MemAlloc(mgr, static_cast<uint32_t>(2 * entries * sizeof(Acc))));
  if (!rows || area <= 0) {
    MemFree(mgr, rows);
    return -1;
  }
  memset(rows, 0, static_cast<size_t>(2 * entries) * sizeof(Acc));
  Acc* current = rows;
  Acc* next = rows + entries;
  auto put = [&](int32_t r, int32_t j, int32_t k, Acc value) {
    if (r < H2 && j < W2)
      dst[static_cast<ptrdiff_t>(r) * dstPitch + j * c + k] = static_cast<uint8_t>(value / area);
  };
  // A source row reaches the lower edge of the destination row once its start is at least the edge
  // minus one pixel. xb does the same for columns.
  int64_t yb = sy - kOne;
  int32_t r = 0;
  for (int32_t y = 0; y < H; ++y) {
    const int64_t Y = static_cast<int64_t>(kOne) * y;
    const uint8_t* row = src + static_cast<ptrdiff_t>(y) * srcPitch;
    int64_t xb = sx - kOne;
    int32_t j = 0;
    const bool straddles = Y >= yb;
    const Acc fy = straddles ? Y - yb : 0;
    for (int32_t x = 0; x < W; ++x) {
      const int64_t X = static_cast<int64_t>(kOne) * x;
      const bool crosses = X >= xb;
      // fx is the part of the pixel beyond the edge. With sx = 1536, xb starts at 512: pixel 1
      // starts at 1024, so fx = 512 and it is shared half and half; pixel 2 meets xb = 2048 with
      // fx = 0 and stays whole in column 1.
      const Acc fx = crosses ? X - xb : 0;
      // Entries j and j + 1 exist up to W2; the bound keeps very large widths inside them.
      const bool hasNext = j + 1 <= W2;
      for (int32_t k = 0; k < c; ++k) {
        const Acc P = row[x * c + k];
        Acc* cur = current + static_cast<ptrdiff_t>(j) * c + k;
        Acc* nxt = next + static_cast<ptrdiff_t>(j) * c + k;
        if (!straddles) {
          if (!crosses) {
            *cur += P * kOne;
          } else {
            *cur += P * (kOne - fx);
            if (hasNext) cur[c] += P * fx;
          }
        } else if (!crosses) {
          *cur += P * (kOne - fy);
          *nxt += P * fy;
        } else {
          *cur += (P * (kOne - fx) * (kOne - fy)) >> 10;
          // This pixel covers the lower right corner of destination pixel (r, j), so its sum is
          // complete and can be written.
          put(r, j, k, *cur);
          *nxt += (P * (kOne - fx) * fy) >> 10;
          if (hasNext) {
            cur[c] += (P * fx * (kOne - fy)) >> 10;
            // Assignment is enough here: `next` was cleared, and pixels further left reached
            // column j at most.
            nxt[c] = (P * fx * fy) >> 10;
          }
        }
      }
      if (crosses) {
        xb += sx;
        if (j < W2) ++j;
      }
    }
    if (straddles) {
      for (int32_t k = 0; k < c; ++k) put(r, j, k, current[static_cast<ptrdiff_t>(j) * c + k]);
      for (int32_t k = 0; k < c; ++k) current[k] = 0;
      // The spill already gathered in `next` becomes the start of the following destination row.
      Acc* t = current;
      current = next;
      next = t;
      // The row that becomes the next one starts empty: it is only ever added to or set entry by entry.
      memset(next, 0, static_cast<size_t>(entries) * sizeof(Acc));
      yb += sy;
      ++r;
    }
  }
  if (r < H2)
    for (int32_t j = 0; j < W2; ++j)
      for (int32_t k = 0; k < c; ++k) put(r, j, k, current[static_cast<ptrdiff_t>(j) * c + k]);
  MemFree(mgr, rows);
  return 0;
}

}  // namespace

int32_t Lineth_ShrinkImage(MemMgr* mgr, int32_t W, int32_t H, int32_t srcPitch, int32_t W2, int32_t H2,
                           int32_t dstPitch, const uint8_t* src, uint8_t* dst, int32_t channels,
                           int32_t kind) {
  if (W2 <= 0 || H2 <= 0 || !src || !dst) return -1;
  if (kind != LINETH_SHRINK_8BIT || channels <= 0 || W <= 0 || H <= 0) return -1;
  if (W2 == W && H2 == H) {
    for (int32_t y = 0; y < H; ++y)
      memcpy(dst + static_cast<ptrdiff_t>(y) * dstPitch, src + static_cast<ptrdiff_t>(y) * srcPitch,
             static_cast<size_t>(W) * channels);
    return 0;
  }
  // Both directions must really shrink; a size equal in just one of them is refused too.
  if (W2 >= W || H2 >= H) return -1;
  // Both factors must be whole: 640 x 480 to 320 x 160 averages 2 x 3 blocks, while one fractional
  // factor sends both directions through the weighted path.
  if (W % W2 == 0 && H % H2 == 0)
    return BlockAverage(mgr, H, srcPitch, W2, H2, dstPitch, src, dst, channels, W / W2, H / H2);
  return AreaAverage(mgr, W, H, srcPitch, W2, H2, dstPitch, src, dst, channels);
}
