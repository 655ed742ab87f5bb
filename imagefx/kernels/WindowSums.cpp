// Running window sums of the neighbourhood kernels: one generic slide over the columns of a row,
// read through a small reader per pixel layout.

#include "imagefx/kernels/WindowSums.h"

#include <algorithm>

namespace {

// Readers: the three values of the pixel at image row `row` and an already clamped column.
struct Packed24Reader {
  uint8_t* const* rows;
  void operator()(int32_t row, int32_t x, uint32_t v[3]) const {
    const uint8_t* p = rows[row] + x * 3;
    v[0] = p[0];
    v[1] = p[1];
    v[2] = p[2];
  }
};

struct Packed565Reader {
  uint8_t* const* rows;
  void operator()(int32_t row, int32_t x, uint32_t v[3]) const {
    const uint8_t* p = rows[row] + x * 2;
    const uint32_t w = p[0] | (uint32_t{p[1]} << 8);
    v[0] = (w >> 8) & 0xF8;
    v[1] = (w >> 3) & 0xFC;
    v[2] = (w & 0x1F) << 3;
  }
};

// Chroma at (x >> 1) of chroma row row >> 1 (three planes), or at byte x & ~1 (semi-planar).
template <bool semiPlanar>
struct Yuv420Reader {
  uint8_t* const* y;
  uint8_t* const* cb;
  uint8_t* const* cr;
  void operator()(int32_t row, int32_t x, uint32_t v[3]) const {
    const int32_t c = semiPlanar ? (x & ~1) : (x >> 1);
    v[0] = y[row][x];
    v[1] = cb[row >> 1][c];
    v[2] = cr[row >> 1][c];
  }
};

// Luma (77 R + 150 G + 29 B + 128) >> 8 of 3- or 4-byte pixels, red at byte `red`.
template <int32_t n>
struct LumaReader {
  uint8_t* const* rows;
  int32_t red;
  void operator()(int32_t row, int32_t x, uint32_t v[3]) const {
    const uint8_t* p = rows[row] + x * n;
    v[0] = (77u * p[red] + 150u * p[1] + 29u * p[2 - red] + 128u) >> 8;
  }
};

template <int32_t n>
struct ChannelReader {
  uint8_t* const* rows;
  void operator()(int32_t row, int32_t x, uint32_t v[3]) const {
    const uint8_t* p = rows[row] + x * n;
    v[0] = p[0];
    v[1] = p[1];
    v[2] = p[2];
  }
};

struct SampleReader {
  uint8_t* const* rows;
  void operator()(int32_t row, int32_t x, uint32_t v[3]) const { v[0] = rows[row][x]; }
};

// Sum storage of column x, channel c: records (three per column from `left`) or arrays (W per
// channel, by absolute column).
template <bool records>
inline uint32_t& SumAt(uint32_t* sums, int32_t left, int32_t width, int32_t x, int32_t c) {
  if constexpr (records)
    return sums[(x - left) * 3 + c];
  else
    return sums[c * width + x];
}

// Adds (sign 1) or subtracts (sign -1, modular) the horizontal window sums of image row `row` to
// the sums of every column of the rectangle.
template <int32_t k, bool records, typename Read>
void AddRow(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums, int32_t row, uint32_t sign,
            const Read& read) {
  const int32_t w = o->sourceWidth, d = o->params[0] >> 1;
  uint32_t h[3] = {0, 0, 0}, v[3];
  for (int32_t j = -d; j <= d; ++j) {
    read(row, std::clamp(r->left + j, 0, w - 1), v);
    for (int c = 0; c < k; ++c) h[c] += v[c];
  }
  for (int32_t x = r->left; x < r->right; ++x) {
    if (x > r->left) {
      uint32_t in[3], out[3];
      read(row, std::min(x + d, w - 1), in);
      read(row, std::max(x - d - 1, 0), out);
      for (int c = 0; c < k; ++c) h[c] += in[c] - out[c];
    }
    for (int c = 0; c < k; ++c) SumAt<records>(sums, r->left, w, x, c) += sign * h[c];
  }
}

template <int32_t k, bool records, typename Read>
void Fill(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums, const Read& read) {
  if (r->left >= r->right) return;
  const int32_t d = o->params[0] >> 1;
  for (int32_t row = r->top - d; row <= r->top + d; ++row) AddRow<k, records>(o, r, sums, row, 1u, read);
}

// One pass: the entering row's horizontal sums minus the leaving row's, slid together.
template <int32_t k, bool records, typename Read>
int32_t Advance(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums, int32_t y,
                const Read& read) {
  if (r->left >= r->right) return ImageEffectOk;
  const int32_t w = o->sourceWidth, d = o->params[0] >> 1;
  const int32_t rowIn = y + d + 1, rowOut = y - d;
  uint32_t h[3] = {0, 0, 0}, a[3], b[3];
  for (int32_t j = -d; j <= d; ++j) {
    const int32_t x = std::clamp(r->left + j, 0, w - 1);
    read(rowIn, x, a);
    read(rowOut, x, b);
    for (int c = 0; c < k; ++c) h[c] += a[c] - b[c];
  }
  for (int c = 0; c < k; ++c) SumAt<records>(sums, r->left, w, r->left, c) += h[c];
  // Columns whose window lies inside the image need no clamps.
  const int32_t innerEnd = std::min(r->right, w - d);
  int32_t x = r->left + 1;
  auto step = [&](int32_t enter, int32_t leave) {
    uint32_t ia[3], ib[3], oa[3], ob[3];
    read(rowIn, enter, ia);
    read(rowOut, enter, ib);
    read(rowIn, leave, oa);
    read(rowOut, leave, ob);
    for (int c = 0; c < k; ++c) {
      h[c] += (ia[c] - ib[c]) - (oa[c] - ob[c]);
      SumAt<records>(sums, r->left, w, x, c) += h[c];
    }
  };
  for (; x < r->right && x - d - 1 < 0; ++x) step(std::min(x + d, w - 1), 0);
  for (; x < innerEnd; ++x) step(x + d, x - d - 1);
  for (; x < r->right; ++x) step(std::min(x + d, w - 1), std::max(x - d - 1, 0));
  return ImageEffectOk;
}

Yuv420Reader<false> Planes420(const ImageEffectRows* s) {
  return {s->plane[0], s->plane[1], s->plane[2]};
}
Yuv420Reader<true> PlanesNv(const ImageEffectRows* s) {
  return {s->plane[0], s->plane[1], s->plane[2]};
}

}  // namespace

int32_t AdvanceWindowSums24(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                            const ImageEffectRows* s, int32_t y) {
  return Advance<3, true>(o, r, sums, y, Packed24Reader{s->plane[0]});
}
int32_t AdvanceWindowSums565(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                             const ImageEffectRows* s, int32_t y) {
  return Advance<3, true>(o, r, sums, y, Packed565Reader{s->plane[0]});
}
int32_t AdvanceWindowSumsYuv420(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                                const ImageEffectRows* s, int32_t y) {
  return Advance<3, false>(o, r, sums, y, Planes420(s));
}
int32_t AdvanceWindowSumsNv(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                            const ImageEffectRows* s, int32_t y) {
  return Advance<3, false>(o, r, sums, y, PlanesNv(s));
}

void FillWindowSums24(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                      const ImageEffectRows* s) {
  Fill<3, true>(o, r, sums, Packed24Reader{s->plane[0]});
}
void FillWindowSums565(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                       const ImageEffectRows* s) {
  Fill<3, true>(o, r, sums, Packed565Reader{s->plane[0]});
}
void FillWindowSumsYuv420(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                          const ImageEffectRows* s) {
  Fill<3, false>(o, r, sums, Planes420(s));
}
void FillWindowSumsNv(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                      const ImageEffectRows* s) {
  Fill<3, false>(o, r, sums, PlanesNv(s));
}

namespace {

bool IsPacked24(const ImageEffectObject* o) {
  return o->format == 0x16000777 || o->format == 0x16001777;
}
int32_t RedByte(const ImageEffectObject* o) {
  return (o->format & 0x1000) != 0 ? 0 : 2;
}

// The layouts of the luma and channel sums over 24- or 32-bit packed pixels.
template <int32_t k, typename Op>
void OnPacked(const ImageEffectObject* o, const ImageEffectRows* s, const Op& op) {
  if (o->sampleBytes[0] == 4) {
    if constexpr (k == 1)
      op(LumaReader<4>{s->plane[0], RedByte(o)});
    else
      op(ChannelReader<4>{s->plane[0]});
  } else {
    if constexpr (k == 1)
      op(LumaReader<3>{s->plane[0], RedByte(o)});
    else
      op(ChannelReader<3>{s->plane[0]});
  }
}

}  // namespace

int32_t AdvanceWindowSums8(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                           const ImageEffectRows* s, int32_t y) {
  return Advance<1, false>(o, r, sums, y, SampleReader{s->plane[0]});
}
int32_t AdvanceLumaWindowSums24(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                                const ImageEffectRows* s, int32_t y) {
  if (!IsPacked24(o)) return ImageEffectOk;
  return Advance<1, false>(o, r, sums, y, LumaReader<3>{s->plane[0], RedByte(o)});
}
int32_t AdvanceLumaWindowSums(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                              const ImageEffectRows* s, int32_t y) {
  if (!EffectIsPackedFour(o->format)) return ImageEffectOk;
  OnPacked<1>(o, s, [&](const auto& read) { Advance<1, false>(o, r, sums, y, read); });
  return ImageEffectOk;
}
int32_t AdvanceChannelWindowSums(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                                 const ImageEffectRows* s, int32_t y) {
  if (!EffectIsPackedFour(o->format)) return ImageEffectOk;
  OnPacked<3>(o, s, [&](const auto& read) { Advance<3, false>(o, r, sums, y, read); });
  return ImageEffectOk;
}

void FillWindowSums8(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                     const ImageEffectRows* s) {
  Fill<1, false>(o, r, sums, SampleReader{s->plane[0]});
}
void FillLumaWindowSums(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                        const ImageEffectRows* s) {
  if (!EffectIsPackedFour(o->format)) return;
  OnPacked<1>(o, s, [&](const auto& read) { Fill<1, false>(o, r, sums, read); });
}
void FillChannelWindowSums(const ImageEffectObject* o, const ImageEffectRect* r, uint32_t* sums,
                           const ImageEffectRows* s) {
  if (!EffectIsPackedFour(o->format)) return;
  OnPacked<3>(o, s, [&](const auto& read) { Fill<3, false>(o, r, sums, read); });
}
