// The edge-preserving smoothing (0x5700): its set-up (flux tables shaped by the three strengths) and
// its kernels for the four packed formats, 5:6:5 words and three full-resolution planes. Each sample
// moves toward its two neighbours along one direction by a flux read from a table, which grows with
// small differences and dies away for large ones; a strength stage and up to four fine passes.
// Neighbour rows outside the band come from the unsmoothed source, so rows within a step of a band's
// top and bottom depend on where the bands are cut.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/ToneEffectSetups.h"
#include "imagefx/kernels/ColourAdjustKernels.h"

namespace {

// Set-up turns the strengths into flux tables in the object's block; each kernel then copies its
// band from source to target and smooths the target in place through those tables. Flux holds the
// update rule both kernels share. The packed kernel runs its stages through PackedPass with a
// per-pixel rule, while the planar kernel walks its planes itself. Set-up has to run first with
// the same format, since the format decides which tables are filled. Five product tables start at
// byte 768 of the block, and the four flux tables follow at these offsets, 2048 bytes apart.
constexpr int32_t kFlux[4] = {5888, 7936, 9984, 12032};

bool Is565(uint32_t f) {
  return f == 0x15000454 || f == 0x15001454;
}

// (p / 5)^2, at least `least`, kept within 32 bits.
int64_t Width(int64_t p, int64_t least) {
  // Strengths from -4 to 4 divide to 0 and take `least`, which keeps the flux rules from dividing
  // by zero; 50 gives 100.
  const int64_t q = std::clamp<int64_t>(p, -200000, 200000) / 5;
  return std::max(q * q, least);
}

// Entry i holds the flux for the difference i - 255, so 511 entries cover the differences of two
// 8-bit samples, with zero at entry 255.
void FillFlux(int32_t* t, int32_t (*rule)(int32_t d, int64_t v), int64_t v) {
  for (int32_t i = 0; i <= 510; ++i) t[i] = rule(i - 255, v);
}

// Scaled by 1024 and cut toward zero: at v = 5 a difference of 2 gives exp(-0.8) * 2048 = 920, and
// a difference of 10 gives 0.
int32_t Gauss(int32_t d, int64_t v) {
  return static_cast<int32_t>(std::exp(-double(d) * d / double(v)) * 1024 * d);
}
// The inner division makes the curve fall in steps: with v = 20, d = 4 gives 4096 / 1, but d = 5
// gives 5120 / 2 = 2560.
int32_t Rational(int32_t d, int64_t v) {  // 1024 d / (d^2 / v + 1), integer divisions
  return static_cast<int32_t>((int64_t{1024} * d) / ((int64_t{d} * d) / v + 1));
}

}  // namespace

int32_t SetupEdgePreservingSmooth(ImageEffectObject* o) {
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, 14080));
  if (block == nullptr) return ImageEffectNoMemory;
  CodecMemSet(block, 0, 14080);
  // The object holds the block from here on. A format that fits neither branch below still ends in
  // Ok, with its flux tables all zero; RowEdgePreservingSmooth turns such formats away beforehand.
  o->table = {14080, EffectTablePrivate, block};
  FillClampTable(block);
  auto words = [&](int32_t at) { return reinterpret_cast<int32_t*>(block + at); };
  const int32_t p3 = o->params[3], p4 = o->params[4], p5 = o->params[5];
  const bool wide = o->params[6] >= 53;
  if (EffectIsPackedFour(o->format) || Is565(o->format)) {
    // SkinTest finds these products by position, so the order of the factors and its pointers have
    // to change together.
    const int32_t factors[5] = {450, 377, 73, 152, 298};
    for (int32_t t = 0; t < 5; ++t)
      for (int32_t k = 0; k < 256; ++k) words(768 + 1024 * t)[k] = factors[t] * k;
    // One width per channel: params 3, 4 and 5 shape the red, green and blue tables.
    const int64_t v[3] = {Width(p3, 1), Width(p4, 1), Width(p5, 1)};
    for (int32_t t = 0; t < 3; ++t) {
      if (!wide)
        FillFlux(words(kFlux[t]), Gauss, v[t]);
      else if (Is565(o->format))
        FillFlux(words(kFlux[t]), Gauss, 2 * v[t]);
      else
        FillFlux(words(kFlux[t]), Rational, 2 * v[t]);
    }
    // The fine table has a fixed width, so the three strengths act in the strength stage alone;
    // params[6] still chooses the curve.
    FillFlux(words(kFlux[3]), wide ? (Is565(o->format) ? Gauss : Rational) : Gauss,
             wide ? (Is565(o->format) ? 7 : 20) : 5);
  } else if (o->format == 0x50000800) {
    // The planes share one width from the sum of the divided strengths: 50, 50 and 50 give q = 30
    // and v = 900 / 9 = 100.
    const int64_t q = std::clamp<int64_t>(p4 / 5 + int64_t{p5} / 5 + p3 / 5, -200000, 200000);
    const int64_t v = std::max<int64_t>(q * q / 9, 2);
    if (!wide) {
      // Table 0 serves luma, table 1 both chroma planes and table 2 the fine stage on luma. The
      // planar kernel does not read the fourth.
      FillFlux(words(kFlux[0]), Gauss, v);
      FillFlux(words(kFlux[1]), Gauss, 2 * v);
      FillFlux(words(kFlux[2]), Gauss, 7);
    } else {
      FillFlux(words(kFlux[0]), Rational, v);
      FillFlux(words(kFlux[1]), Rational, 4 * v);
      FillFlux(words(kFlux[2]), Rational, 7);
    }
  }
  return ImageEffectOk;
}

int32_t RowEdgePreservingSmooth(ImageEffectObject* o, ImageEffectStage*) {
  // The kernels serve the packed and 16-bit codes and three full planes; nothing else has tables.
  if (!EffectIsPackedFour(o->format) && !Is565(o->format) && o->format != 0x50000800)
    return ImageEffectUnsupported;
  return SetupEdgePreservingSmooth(o);
}

namespace {}  // namespace

EdgeSmoothSteps EdgeSmoothStepsFor(int32_t width, int32_t height) {
  const int32_t m = std::min(width, height);
  EdgeSmoothSteps s{m <= 320 ? 1 : (m <= 770 ? 2 : 3), m > 770 ? 3 : 1, m > 320 ? 5 : 3, 0};
  int32_t b = m / 120;
  // Even quotients drop to the odd number below, and 1 or less becomes 2, so finePasses ends
  // between 1 and 4. A shorter side of 720 gives 6, then 5, then 2 passes; 240 gives 2, 1, 2 and
  // then 1 pass; 1080 gives 9 and 4 passes.
  if (b % 2 == 0) b -= 1;
  b = b <= 1 ? 2 : std::min(b, 16);
  s.finePasses = std::min(b / 2, 4);
  return s;
}

namespace {

using Steps = EdgeSmoothSteps;
// Uses the size of the whole target, not of the band, so the bands of one picture get equal steps
// and pass counts.
Steps StepsFor(const ImageEffectObject* o) {
  return EdgeSmoothStepsFor(o->targetWidth, o->targetHeight);
}

struct Flux {
  const int32_t* t[4];
  explicit Flux(const ImageEffectObject* o) {
    // Pointing 255 entries in lets a signed difference index the table directly.
    for (int32_t k = 0; k < 4; ++k) t[k] = reinterpret_cast<const int32_t*>(o->table.data + kFlux[k]) + 255;
  }
  // A flux is at most 1024 times its difference, so shift 11 takes a sample no further than the
  // mean of its neighbours, and shift 12 about half as far. With c = 100, a = 104, n = 100 and a
  // flux of 4096 for the difference 4, the move is 4096 >> 11 = 2, giving 102. The shift rounds
  // down, so a total of -1840 lowers the sample by 1 while +1840 leaves it. Samples must lie in
  // 0..255 to stay inside the table.
  static int32_t Move(const int32_t* table, int32_t c, int32_t a, int32_t n, int32_t shift) {
    const int32_t v = c + ((table[a - c] + table[n - c]) >> shift);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
  }
};

// Packed and 5:6:5 pixels as 8-bit red, green, blue.
struct PixelIo {
  int32_t bytes, r, b;  // bytes per pixel; byte of red and blue (packed) or 1 when red is high (5:6:5)
  void Read(const uint8_t* p, int32_t v[3]) const {
    if (bytes == 2) {
      // The fields are shifted up with zero low bits, so white reads as 248, 252, 248.
      const int32_t w = p[0] | (p[1] << 8), hi = (w >> 11) << 3, lo = (w & 31) << 3;
      v[0] = r ? hi : lo, v[1] = ((w >> 5) & 63) << 2, v[2] = r ? lo : hi;
      return;
    }
    v[0] = p[r], v[1] = p[1], v[2] = p[b];
  }
  void Write(uint8_t* p, const int32_t v[3]) const {
    if (bytes == 2) {
      const int32_t hi = r ? v[0] : v[2], lo = r ? v[2] : v[0];
      // Low bits are cut, not rounded: a red of 96 raised to 103 is stored as 96 again, while 95
      // is stored as 88.
      const int32_t w = ((hi >> 3) << 11) | ((v[1] >> 2) << 5) | (lo >> 3);
      p[0] = static_cast<uint8_t>(w), p[1] = static_cast<uint8_t>(w >> 8);
      return;
    }
    // A fourth byte, where the pixel has one, keeps what CopyBand put there.
    p[r] = static_cast<uint8_t>(v[0]), p[1] = static_cast<uint8_t>(v[1]), p[b] = static_cast<uint8_t>(v[2]);
  }
};

struct SkinTest {
  const int32_t *k450, *k377, *k73, *k152, *k298;
  explicit SkinTest(const ImageEffectObject* o) {
    const auto* w = reinterpret_cast<const int32_t*>(o->table.data + 768);
    k450 = w, k377 = w + 256, k73 = w + 512, k152 = w + 768, k298 = w + 1024;
  }
  bool operator()(const int32_t v[3]) const {
    // The factors of each sum cancel out, so a grey gives 0 and fails cr >= 5. Red 200, green 150,
    // blue 120 give cr = 24690 >> 10 = 24 and cb = -21100 >> 10 = -21, which passes.
    const int32_t cr = (k450[v[0]] - k377[v[1]] - k73[v[2]]) >> 10,
                  cb = (k450[v[2]] - k298[v[1]] - k152[v[0]]) >> 10;
    return cr >= 5 && cr <= 45 && cb >= -51 && cb <= -1;
  }
};

// One pass over the band in place: vertical (rows y - k and y + k, from the target inside the band,
// from the source outside it) or horizontal (columns x - k and x + k cut to the band).
template <typename Update>
void PackedPass(const ImageEffectRect* rect, const ImageEffectRows* target, const ImageEffectRows* source,
                const PixelIo& io, bool vertical, int32_t k, Update update) {
  // The scan order is part of the result: inside the band the neighbour at y - k or x - k has
  // already been moved by this pass, and the one at y + k or x + k has not.
  for (int32_t y = rect->top; y < rect->bottom; ++y)
    for (int32_t x = rect->left; x < rect->right; ++x) {
      int32_t c[3], a[3], n[3];
      uint8_t* at = target->plane[0][y] + int64_t{x} * io.bytes;
      io.Read(at, c);
      if (vertical) {
        // Rows are not clamped to the image here, so the source needs readable row pointers for k
        // rows above and below the band.
        const uint8_t* up = (y - k >= rect->top ? target : source)->plane[0][y - k];
        const uint8_t* down = (y + k < rect->bottom ? target : source)->plane[0][y + k];
        io.Read(up + int64_t{x} * io.bytes, a);
        io.Read(down + int64_t{x} * io.bytes, n);
      } else {
        // In the band's first column the left neighbour is the pixel itself, which adds a zero
        // flux.
        io.Read(target->plane[0][y] + int64_t{std::max(x - k, rect->left)} * io.bytes, a);
        io.Read(target->plane[0][y] + int64_t{std::min(x + k, rect->right - 1)} * io.bytes, n);
      }
      int32_t out[3] = {c[0], c[1], c[2]};
      if (update(c, a, n, out)) io.Write(at, out);
    }
}

void CopyBand(const ImageEffectRect* rect, const ImageEffectRows* target, const ImageEffectRows* source,
              int32_t planes, int32_t bytes) {
  for (int32_t p = 0; p < planes; ++p)
    for (int32_t y = rect->top; y < rect->bottom; ++y)
      CodecMemCopy(target->plane[p][y] + int64_t{rect->left} * bytes,
                   source->plane[p][y] + int64_t{rect->left} * bytes, (rect->right - rect->left) * bytes);
}

}  // namespace

int32_t EdgeSmoothPackedKernel(ImageEffectObject* o, const ImageEffectRect* rect,
                               const ImageEffectRows* target, const ImageEffectRows* source,
                               const ImageEffectRows*, uint8_t**) {
  PixelIo io{};
  if (EffectIsPackedFour(o->format))
    io = {o->sampleBytes[0], (o->format & 0x1000) ? 0 : 2, (o->format & 0x1000) ? 2 : 0};
  else if (Is565(o->format))
    io = {2, o->format == 0x15000454 ? 1 : 0, 0};
  else
    return ImageEffectUnsupported;
  // The passes read and write the target, so it must hold the band's source pixels before the
  // first one; with params[6] at 0 this copy is the whole result.
  CopyBand(rect, target, source, 1, io.bytes);
  if (o->params[6] == 0) return ImageEffectOk;
  const Steps steps = StepsFor(o);
  const Flux flux(o);
  const SkinTest skin(o);
  auto strength = [&](const int32_t c[3], const int32_t a[3], const int32_t n[3], int32_t out[3]) {
    // The test sees the current value, so the horizontal pass judges the colour the vertical pass
    // left. Pixels that pass it move about half as far.
    const int32_t shift = skin(c) ? 12 : 11;
    for (int32_t k = 0; k < 3; ++k) out[k] = Flux::Move(flux.t[k], c[k], a[k], n[k], shift);
    return true;
  };
  auto fine = [&](const int32_t c[3], const int32_t a[3], const int32_t n[3], int32_t out[3]) {
    // A sum of 663 is a mean of 221 per channel; pixels at or above it are left out of the fine
    // stage.
    if (c[0] + c[1] + c[2] >= 663) return false;
    for (int32_t k = 0; k < 3; ++k) out[k] = Flux::Move(flux.t[3], c[k], a[k], n[k], 11);
    return true;
  };
  PackedPass(rect, target, source, io, true, steps.strength, strength);
  PackedPass(rect, target, source, io, false, steps.strength, strength);
  // Starts vertical and alternates, whereas the planar fine stage starts horizontal.
  for (int32_t i = 0; i < steps.finePasses; ++i)
    PackedPass(rect, target, source, io, i % 2 == 0, steps.fine, fine);
  return ImageEffectOk;
}

int32_t EdgeSmoothPlanarKernel(ImageEffectObject* o, const ImageEffectRect* rect,
                               const ImageEffectRows* target, const ImageEffectRows* source,
                               const ImageEffectRows*, uint8_t**) {
  if (o->format != 0x50000800) return ImageEffectUnsupported;
  CopyBand(rect, target, source, 3, 1);
  if (o->params[6] == 0) return ImageEffectOk;
  const Steps st = StepsFor(o);
  const Flux flux(o);
  const int32_t left = rect->left, last = rect->right - 1;
  auto col = [&](int32_t x) { return std::clamp(x, left, last); };
  auto skin = [](int32_t u, int32_t v) { return v >= 133 && v <= 173 && u >= 77 && u <= 127; };
  auto rowOf = [&](int32_t p, int32_t y) {
    return (y >= rect->top && y < rect->bottom ? target : source)->plane[p][y];
  };
  // Strength stage, vertical.
  for (int32_t y = rect->top; y < rect->bottom; ++y)
    for (int32_t x = rect->left; x < rect->right; ++x) {
      uint8_t* Y = &target->plane[0][y][x];
      uint8_t* U = &target->plane[1][y][x];
      uint8_t* V = &target->plane[2][y][x];
      // A luma of 255 leaves the chroma at this position alone as well.
      if (*Y == 255) continue;
      // The chroma distance is settled from the old U and V before either is written; positions
      // that pass the skin test use a distance of 1.
      const int32_t c0 = *Y, c1 = *U, c2 = *V, d = skin(c1, c2) ? 1 : st.chroma, h = st.strength;
      *Y = static_cast<uint8_t>(Flux::Move(flux.t[0], c0, rowOf(0, y - h)[x], rowOf(0, y + h)[x], 11));
      *U = static_cast<uint8_t>(Flux::Move(flux.t[1], c1, rowOf(1, y - d)[x], rowOf(1, y + d)[x], 11));
      *V = static_cast<uint8_t>(Flux::Move(flux.t[1], c2, rowOf(2, y - d)[x], rowOf(2, y + d)[x], 11));
    }
  // Strength stage, horizontal, with five-column border zones.
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    uint8_t* Y = target->plane[0][y];
    uint8_t* U = target->plane[1][y];
    uint8_t* V = target->plane[2][y];
    for (int32_t x = rect->left; x < rect->right; ++x) {
      if (Y[x] == 255) continue;
      const int32_t c0 = Y[x], c1 = U[x], c2 = V[x], h = st.strength;
      int32_t yl, yr, cl, cr;
      // In a border zone the neighbour on the outer side is the edge column whatever the distance:
      // at left + 3 it is left itself. The skin test plays no part there. The left zone is tested
      // first, so it wins where the zones overlap in a band under ten columns.
      if (x < left + 5) {
        yl = cl = left;
        yr = col(x + h), cr = col(x + st.chroma);
      } else if (x >= last + 1 - 5) {
        yr = cr = last;
        yl = col(x - h), cl = col(x - st.chroma);
      } else {
        const int32_t d = skin(c1, c2) ? 1 : st.chroma;
        yl = col(x - h), yr = col(x + h), cl = col(x - d), cr = col(x + d);
      }
      const int32_t ul = U[cl], ur = U[cr], vl = V[cl], vr = V[cr], l0 = Y[yl], r0 = Y[yr];
      Y[x] = static_cast<uint8_t>(Flux::Move(flux.t[0], c0, l0, r0, 11));
      U[x] = static_cast<uint8_t>(Flux::Move(flux.t[1], c1, ul, ur, 11));
      V[x] = static_cast<uint8_t>(Flux::Move(flux.t[1], c2, vl, vr, 11));
    }
  }
  // Fine stage on luma: horizontal passes first and third (three-column border zones), vertical
  // second and fourth; pass i takes only Y < 220 + 2 i.
  const int32_t s = st.fine;
  for (int32_t i = 0; i < st.finePasses; ++i) {
    // The limits run 220, 222, 224, 226 and are compared with the luma that earlier passes left.
    const int32_t limit = 220 + 2 * i;
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
      uint8_t* Y = target->plane[0][y];
      for (int32_t x = rect->left; x < rect->right; ++x) {
        const int32_t c = Y[x];
        if (c >= limit) continue;
        int32_t a, n;
        if (i % 2 == 0) {
          a = Y[x < left + 3 ? left : col(x - s)];
          n = Y[x >= last + 1 - 3 ? last : col(x + s)];
        } else {
          a = rowOf(0, y - s)[x];
          n = rowOf(0, y + s)[x];
        }
        Y[x] = static_cast<uint8_t>(Flux::Move(flux.t[2], c, a, n, 11));
      }
    }
  }
  return ImageEffectOk;
}
