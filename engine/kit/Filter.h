// The separable row filter engine shared by the smoothing, derivative and erosion filters.
//
// Source rows enter a ring one at a time: each is extended by ax copies of its first pixel on the
// left and kw - 1 - ax copies of its last pixel on the right and run through the row pass; rows above
// and below the image repeat the first and last row. Each output row combines the kh ring rows of its
// window. A source row is read before the output row that overwrites it is written, so filters may
// run in place.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/kit/Image.h"
#include "engine/kit/Storage.h"

enum : int32_t {
  FILTER_KIND_8U = 1,     // 8-bit rows
  FILTER_KIND_INT = 7,    // 8-bit source, integer intermediate rows
  FILTER_KIND_FLOAT = 9,  // float rows
};
enum : uint32_t { FILTER_SEPARABLE = 0x10000u };

struct FilterState {
  int32_t kw, kh;
  int32_t ax, ay;
  int32_t kind;
  int32_t channels;
  int32_t width;
  uint32_t flags;
  double scale;   // 1.0 unless the creator sets it (box filters: kw * kh)
  void* kernelX;  // kw values (int32 for the integer kind, float otherwise), or null
  void* kernelY;  // kh values, or null
  uint8_t* rows;  // kh ring rows and one spare row, rowBytes each
  int32_t rowBytes;
  int32_t reserved;
};

// One AlignedAlloc block, freed by the caller with AlignedFree. A separable state always has room for
// both kernels (copied from the given values, else left for the caller to fill). Null for width <= 0, an unknown kind,
// channels outside 1..4, a non-positive kernel size or an anchor outside the kernel.
FilterState* FilterStateCreate(MemMgr* mgr, int32_t width, int32_t kind, int32_t channels, int32_t kw,
                               int32_t kh, int32_t ax, int32_t ay, const void* kernelX, const void* kernelY,
                               uint32_t flags);

// Taps of the n-tap Gaussian (n odd) into out; false for an even or non-positive n.
bool GaussianKernel(int32_t n, float* out);

// Feeds rows of src (Src elements) through the state's ring: rowOp(extended row, ring row, count)
// writes width * channels Work values from the extended row; colOp(ring rows[kh], dst row, count)
// writes one output row.
template <typename Src, typename Work, typename Dst, typename RowOp, typename ColOp>
void FilterRun(FilterState* st, const MatrixHeader& src, const MatrixHeader& dst, RowOp rowOp, ColOp colOp) {
  const int32_t w = st->width, h = src.rows, ch = st->channels;
  const int32_t kh = st->kh, ay = st->ay, ax = st->ax, right = st->kw - 1 - st->ax;
  auto ringRow = [&](int32_t slot) {
    return reinterpret_cast<Work*>(st->rows + static_cast<int64_t>(st->rowBytes) * slot);
  };
  Src* ext = reinterpret_cast<Src*>(st->rows + static_cast<int64_t>(st->rowBytes) * kh);
  auto enter = [&](int32_t v) {
    const int32_t r = std::clamp(v, 0, h - 1);
    const Src* in = reinterpret_cast<const Src*>(src.data + static_cast<int64_t>(src.step) * r);
    for (int32_t i = 0; i < ax; ++i)
      for (int32_t c = 0; c < ch; ++c) ext[i * ch + c] = in[c];
    std::copy(in, in + static_cast<int64_t>(w) * ch, ext + static_cast<int64_t>(ax) * ch);
    for (int32_t i = 0; i < right; ++i)
      for (int32_t c = 0; c < ch; ++c) ext[(ax + w + i) * ch + c] = in[(w - 1) * ch + c];
    rowOp(static_cast<const Src*>(ext), ringRow((v + ay) % kh), w * ch);
  };
  const Work* window[64];
  for (int32_t v = -ay; v < kh - 1 - ay; ++v) enter(v);
  for (int32_t y = 0; y < h; ++y) {
    enter(y + kh - 1 - ay);
    for (int32_t j = 0; j < kh && j < 64; ++j) window[j] = ringRow((y + j) % kh);
    colOp(window, reinterpret_cast<Dst*>(dst.data + static_cast<int64_t>(dst.step) * y), w * ch);
  }
}
