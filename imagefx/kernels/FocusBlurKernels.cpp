// Focus blur kernels: 24-bit packed, three-plane 4:2:0 and semi-planar. Each value is the source
// inside the sharp zone, the blur outside the zone plus its transition, and a fixed-point mix in the
// transition; the blur is a box mean from running window sums or a separable weighted mean through
// the intermediate image in the effect's block. Every output then goes through the colour step.

#include <algorithm>

#include "codec/CodecMemory.h"
#include "imagefx/FocusBlur.h"
#include "imagefx/kernels/KernelDispatch.h"
#include "imagefx/kernels/WindowSums.h"

namespace {

enum class Layout { Packed, Yuv420, SemiPlanar };

// The sharp-zone geometry of one call.
struct Zone {
  bool disc;
  int32_t k;      // transition width
  int32_t m;      // 32768 / (K + 1)
  int64_t inner;  // w²
  int64_t outer;  // (w + K)²
  FocusBandEdge minus, plus;
  const int32_t* dx2;
  const int32_t* dy2;
  const int32_t* ramp;
};

// How one position's value is formed: the blur, the source, or a mix of the two.
struct Mix {
  enum Kind : uint8_t { Blur, Source, EdgeMix, DiscMix } kind;
  int32_t factor;
  int32_t Of(int32_t s, int32_t b) const {
    switch (kind) {
      case Blur:
        return b;
      case Source:
        return s;
      case EdgeMix:
        return s + (((s - b) * factor) >> 15);
      case DiscMix:
        return s + (((b - s) * factor) >> 10);
    }
    return s;
  }
};

// The position's distances to the band edges (1/1024 pixel and whole pixels).
struct EdgeDistances {
  int64_t dm, dp;
  int64_t Pm() const { return dm >> 10; }
  int64_t Pp() const { return dp >> 10; }
};

EdgeDistances Distances(const Zone& z, int32_t x, int32_t y) {
  return {int64_t{z.minus.base} + int64_t{y} * z.minus.stepY + int64_t{x} * z.minus.stepX,
          int64_t{z.plus.base} + int64_t{y} * z.plus.stepY + int64_t{x} * z.plus.stepX};
}

int64_t DiscDistance(const Zone& z, int32_t x, int32_t y) {
  return int64_t{z.dx2[x]} + z.dy2[y];
}

Mix DiscRule(const Zone& z, int64_t q) {
  if (q >= z.outer) return {Mix::Blur, 0};
  if (q <= z.inner) return {Mix::Source, 0};
  return {Mix::DiscMix, z.ramp[q - z.inner]};
}

// The general rule: both edges' distances decide.
Mix GeneralRule(const Zone& z, int32_t x, int32_t y) {
  if (z.disc) return DiscRule(z, DiscDistance(z, x, y));
  const EdgeDistances d = Distances(z, x, y);
  const int64_t pm = d.Pm(), pp = d.Pp();
  if (pm <= -z.k || pp <= -z.k) return {Mix::Blur, 0};
  if (pm < 0) return {Mix::EdgeMix, static_cast<int32_t>(pm * z.m)};
  if (pp < 0) return {Mix::EdgeMix, static_cast<int32_t>(pp * z.m)};
  return {Mix::Source, 0};
}

// The rule of the planar box method's luma-only positions (band only).
Mix LumaOnlyRule(const Zone& z, int32_t x, int32_t y) {
  if (z.disc) return GeneralRule(z, x, y);
  const EdgeDistances d = Distances(z, x, y);
  if (d.dm >= 0 && d.dp >= 0) return {Mix::Source, 0};
  const int64_t pm = d.Pm(), pp = d.Pp();
  if (-z.k < pm && pm < 0) return {Mix::EdgeMix, static_cast<int32_t>(pm * z.m)};
  if (-z.k < pp && pp < 0) return {Mix::EdgeMix, static_cast<int32_t>(pp * z.m)};
  return {Mix::Blur, 0};
}

// Whether the weighted method's horizontal pass copies the source at this position.
bool CopiesInHorizontalPass(const Zone& z, int32_t x, int32_t y) {
  if (z.disc) {
    const int64_t q = DiscDistance(z, x, y);
    return q < z.outer && q <= z.inner;
  }
  const EdgeDistances d = Distances(z, x, y);
  return d.Pm() > -z.k && d.Pp() > -z.k && d.dm >= 0 && d.dp >= 0;
}

Zone ZoneOf(const ImageEffectObject* o) {
  Zone z{};
  z.disc = o->params[kFocusShape] == kFocusShapeDisc;
  z.k = o->params[kFocusTransition];
  z.m = 32768 / (z.k + 1);
  const int64_t c = o->params[kFocusHalfWidth];
  z.inner = c * c;
  z.outer = (c + z.k) * (c + z.k);
  if (z.disc) {
    z.dx2 = reinterpret_cast<const int32_t*>(o->table.data + kFocusMethodOffset + FocusMethodBytes(o));
    z.dy2 = z.dx2 + o->targetWidth;
    z.ramp = z.dy2 + o->targetHeight;
  } else {
    FocusBandEdges(o, &z.minus, &z.plus);
  }
  return z;
}

// The colour step: luma kept, chroma from the curved channels, back to R, G, B.
struct ColourStep {
  const uint8_t* clamp;  // ClampTable read at v + 256
  const int32_t* curve;

  static int32_t Byte(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255)); }
  void Chroma(int32_t r, int32_t g, int32_t b, int32_t* cb, int32_t* cr) const {
    const int64_t cR = curve[r], cG = curve[g], cB = curve[b];
    *cb = Byte(((512 * cB - 339 * cG - 173 * cR) >> 10) + 128);
    *cr = Byte(((512 * cR - 428 * cG - 83 * cB) >> 10) + 128);
  }
  void Rgb(int32_t y, int32_t cb, int32_t cr, int32_t* r, int32_t* g, int32_t* b) const {
    *r = clamp[((1024 * y - 183296 + 1436 * cr) >> 10) + 256];
    *g = clamp[((1024 * y - 731 * cr - 352 * cb + 139136) >> 10) + 256];
    *b = clamp[((1024 * y + 1815 * cb - 231808) >> 10) + 256];
  }
  // Packed: from blended R, G, B to the output R, G, B.
  void Packed(int32_t r, int32_t g, int32_t b, int32_t out[3]) const {
    const int32_t y = (306 * r + 601 * g + 117 * b) >> 10;
    int32_t cb, cr;
    Chroma(r, g, b, &cb, &cr);
    Rgb(y, cb, cr, &out[0], &out[1], &out[2]);
  }
  // Planar: from blended Y, Cb, Cr to the written Cb', Cr' (Y is written as it is).
  void Planar(int32_t y, int32_t cb, int32_t cr, int32_t* cbOut, int32_t* crOut) const {
    int32_t r, g, b;
    Rgb(y, cb, cr, &r, &g, &b);
    Chroma(r, g, b, cbOut, crOut);
  }
};

ColourStep StepOf(const ImageEffectObject* o) {
  return {o->table.data, reinterpret_cast<const int32_t*>(o->table.data + kFocusCurveOffset)};
}

int32_t RedByte(const ImageEffectObject* o) {
  return (o->format & 0x1000) != 0 ? 0 : 2;
}

// Writes one packed pixel from the source bytes s and blurred bytes b.
void PackedPixel(const ColourStep& step, int32_t red, const Mix& mix, const uint8_t* s, const int32_t b[3],
                 uint8_t* out) {
  int32_t v[3];
  for (int c = 0; c < 3; ++c) v[c] = mix.Of(s[c], b[c]);
  int32_t rgb[3];
  step.Packed(v[red], v[1], v[2 - red], rgb);
  out[red] = static_cast<uint8_t>(rgb[0]);
  out[1] = static_cast<uint8_t>(rgb[1]);
  out[2 - red] = static_cast<uint8_t>(rgb[2]);
}

template <Layout layout>
int32_t ChromaColumn(int32_t x) {
  return layout == Layout::SemiPlanar ? (x & ~1) : (x >> 1);
}

// Box mean: b = ClampTable[((S * N) >> 25) + 256], N = 2^25 / a² rounded.
int64_t BoxFactor(int32_t a) {
  const float q = 33554432.0f / (static_cast<float>(a) * static_cast<float>(a));
  return static_cast<int64_t>(static_cast<double>(q) + 0.5);
}

template <Layout layout>
int32_t RunBox(const ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
               const ImageEffectRows* source) {
  // The window-sum operations read their window from the first word.
  ImageEffectObject view = *o;
  view.params[0] = o->params[kFocusWindow];
  const int32_t w = o->targetWidth;
  uint8_t* area = o->table.data + kFocusMethodOffset;
  CodecMemSet(area, 0, 12 * w);
  auto* sums = reinterpret_cast<uint32_t*>(area);
  using Fill = void (*)(const ImageEffectObject*, const ImageEffectRect*, uint32_t*, const ImageEffectRows*);
  using Advance = int32_t (*)(const ImageEffectObject*, const ImageEffectRect*, uint32_t*,
                              const ImageEffectRows*, int32_t);
  const Fill fill = layout == Layout::Packed   ? FillChannelWindowSums
                    : layout == Layout::Yuv420 ? FillWindowSumsYuv420
                                               : FillWindowSumsNv;
  const Advance advance = layout == Layout::Packed   ? AdvanceChannelWindowSums
                          : layout == Layout::Yuv420 ? AdvanceWindowSumsYuv420
                                                     : AdvanceWindowSumsNv;
  const Zone zone = ZoneOf(o);
  const ColourStep step = StepOf(o);
  const int64_t n = BoxFactor(o->params[kFocusWindow]);
  const uint8_t* clamp = o->table.data;
  auto mean = [&](int32_t c, int32_t x) {
    return int32_t{clamp[((int64_t{sums[c * w + x]} * n) >> 25) + 256]};
  };
  fill(&view, r, sums, source);
  const int32_t red = RedByte(o);
  for (int32_t y = r->top; y < r->bottom; ++y) {
    if constexpr (layout == Layout::Packed) {
      const uint8_t* in = source->plane[0][y];
      uint8_t* out = target->plane[0][y];
      for (int32_t x = r->left; x < r->right; ++x) {
        const int32_t b[3] = {mean(0, x), mean(1, x), mean(2, x)};
        PackedPixel(step, red, GeneralRule(zone, x, y), in + 3 * x, b, out + 3 * x);
      }
    } else {
      const uint8_t* inY = source->plane[0][y];
      uint8_t* outY = target->plane[0][y];
      const bool chromaRow = (y & 1) == 0;
      for (int32_t x = r->left; x < r->right; ++x) {
        if (chromaRow && ((x - r->left) & 1) == 0) {
          const int32_t c = ChromaColumn<layout>(x);
          const Mix mix = GeneralRule(zone, x, y);
          const int32_t vy = mix.Of(inY[x], mean(0, x));
          const int32_t vcb = mix.Of(source->plane[1][y >> 1][c], mean(1, x));
          const int32_t vcr = mix.Of(source->plane[2][y >> 1][c], mean(2, x));
          int32_t cb, cr;
          step.Planar(vy, vcb, vcr, &cb, &cr);
          outY[x] = static_cast<uint8_t>(vy);
          target->plane[1][y >> 1][c] = static_cast<uint8_t>(cb);
          target->plane[2][y >> 1][c] = static_cast<uint8_t>(cr);
        } else {
          outY[x] = static_cast<uint8_t>(LumaOnlyRule(zone, x, y).Of(inY[x], mean(0, x)));
        }
      }
    }
    advance(&view, r, sums, source, y);
  }
  return ImageEffectOk;
}

// The weighted method's weights for k = -g..g and their sum.
uint32_t* AllocWeights(int32_t g, uint64_t* total) {
  const int32_t a = 2 * g + 1;
  auto* weights = static_cast<uint32_t*>(CodecMemAlloc(nullptr, a * 4));
  if (weights == nullptr) return nullptr;
  CodecMemSet(weights, 0, a * 4);
  *total = 0;
  for (int32_t k = -g; k <= g; ++k) {
    weights[k + g] = FocusBlurWeight(g, k);
    *total += weights[k + g];
  }
  return weights;
}

// Where the intermediate image keeps the values of the three channels.
struct Intermediate {
  uint8_t* base;
  int32_t w, h, chromaPitch;
  // Packed: pixel (x, y), channel c. Planar: luma of (x, y); chroma of pair row `row`, column.
  uint8_t* Packed(int32_t x, int32_t y) const { return base + (int64_t{y} * w + x) * 3; }
  uint8_t* Luma(int32_t x, int32_t y) const { return base + int64_t{y} * w + x; }
  uint8_t* Chroma(int32_t plane, int32_t pairX, int32_t row) const {
    return base + int64_t{w} * h + int64_t{row} * chromaPitch + 2 * pairX + (plane - 1);
  }
};

template <Layout layout>
int32_t RunWeighted(const ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                    const ImageEffectRows* source) {
  const int32_t w = o->targetWidth, h = o->targetHeight, g = o->params[kFocusWindow] >> 1;
  uint64_t total = 0;
  uint32_t* weights = AllocWeights(g, &total);
  if (weights == nullptr) return ImageEffectNoMemory;
  const uint32_t* weight = weights + g;  // weight[k], k = -g..g
  const Zone zone = ZoneOf(o);
  const ColourStep step = StepOf(o);
  const Intermediate mid{o->table.data + kFocusMethodOffset, w, h, (w + 1) & ~1};
  const int32_t red = RedByte(o);
  // Horizontal pass. Every row the vertical pass reads is computed here (from the even row above
  // the window, so that its chroma pairs are too): a call needs nothing from earlier calls.
  const int32_t first = std::max((r->top - g) & ~1, 0), end = std::min(r->bottom + g, h);
  for (int32_t y = first; y < end; ++y) {
    if constexpr (layout == Layout::Packed) {
      const uint8_t* in = source->plane[0][y];
      for (int32_t x = r->left; x < r->right; ++x) {
        uint8_t* out = mid.Packed(x, y);
        if (CopiesInHorizontalPass(zone, x, y)) {
          for (int c = 0; c < 3; ++c) out[c] = in[3 * x + c];
          continue;
        }
        uint64_t sum[3] = {0, 0, 0};
        for (int32_t k = -g; k <= g; ++k) {
          const uint8_t* p = in + 3 * std::clamp(x + k, 0, w - 1);
          for (int c = 0; c < 3; ++c) sum[c] += uint64_t{weight[k] * p[c]};
        }
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(sum[c] / total);
      }
    } else {
      const uint8_t* inY = source->plane[0][y];
      const bool chromaRow = (y & 1) == 0;
      for (int32_t x = r->left; x < r->right; ++x) {
        const bool copy = CopiesInHorizontalPass(zone, x, y);
        const bool chroma = chromaRow && ((x - r->left) & 1) == 0;
        uint64_t sum[3] = {0, 0, 0};
        if (copy) {
          sum[0] = inY[x];
        } else {
          for (int32_t k = -g; k <= g; ++k) sum[0] += uint64_t{weight[k] * inY[std::clamp(x + k, 0, w - 1)]};
          sum[0] /= total;
        }
        *mid.Luma(x, y) = static_cast<uint8_t>(sum[0]);
        if (!chroma) continue;
        for (int32_t plane = 1; plane <= 2; ++plane) {
          const uint8_t* row = source->plane[plane][y >> 1];
          uint64_t v = 0;
          if (copy) {
            v = row[ChromaColumn<layout>(x)];
          } else {
            for (int32_t k = -g; k <= g; ++k)
              v += uint64_t{weight[k] * row[ChromaColumn<layout>(std::clamp(x + k, 0, w - 1))]};
            v /= total;
          }
          *mid.Chroma(plane, x >> 1, y >> 1) = static_cast<uint8_t>(v);
        }
      }
    }
  }
  // Vertical pass and the blend, the colour step on every packed pixel and every chroma position.
  for (int32_t y = r->top; y < r->bottom; ++y) {
    const bool chromaRow = (y & 1) == 0;
    for (int32_t x = r->left; x < r->right; ++x) {
      const Mix mix = GeneralRule(zone, x, y);
      if constexpr (layout == Layout::Packed) {
        uint64_t sum[3] = {0, 0, 0};
        for (int32_t k = -g; k <= g; ++k) {
          const uint8_t* p = mid.Packed(x, std::clamp(y + k, 0, h - 1));
          for (int c = 0; c < 3; ++c) sum[c] += uint64_t{weight[k] * p[c]};
        }
        const int32_t b[3] = {int32_t(sum[0] / total), int32_t(sum[1] / total), int32_t(sum[2] / total)};
        PackedPixel(step, red, mix, source->plane[0][y] + 3 * x, b, target->plane[0][y] + 3 * x);
      } else {
        uint64_t sum = 0;
        for (int32_t k = -g; k <= g; ++k)
          sum += uint64_t{weight[k] * *mid.Luma(x, std::clamp(y + k, 0, h - 1))};
        const int32_t vy = mix.Of(source->plane[0][y][x], static_cast<int32_t>(sum / total));
        target->plane[0][y][x] = static_cast<uint8_t>(vy);
        if (!chromaRow || ((x - r->left) & 1) != 0) continue;
        int32_t v[3] = {vy, 0, 0};
        const int32_t c = ChromaColumn<layout>(x);
        for (int32_t plane = 1; plane <= 2; ++plane) {
          uint64_t cs = 0;
          for (int32_t k = -g; k <= g; ++k)
            cs += uint64_t{weight[k] * *mid.Chroma(plane, x >> 1, std::clamp(y + k, 0, h - 1) >> 1)};
          v[plane] = mix.Of(source->plane[plane][y >> 1][c], static_cast<int32_t>(cs / total));
        }
        int32_t cb, cr;
        step.Planar(v[0], v[1], v[2], &cb, &cr);
        target->plane[1][y >> 1][c] = static_cast<uint8_t>(cb);
        target->plane[2][y >> 1][c] = static_cast<uint8_t>(cr);
      }
    }
  }
  CodecMemFree(nullptr, weights);
  return ImageEffectOk;
}

template <Layout layout>
int32_t RunFocusBlur(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                     const ImageEffectRows* source) {
  if (o->table.data == nullptr) return ImageEffectUnsupported;
  const int32_t shape = o->params[kFocusShape], method = o->params[kFocusMethod];
  if ((shape != kFocusShapeBand && shape != kFocusShapeDisc) ||
      (method != kFocusMethodBox && method != kFocusMethodWeighted))
    return ImageEffectOk;
  if (r->left >= r->right || r->top >= r->bottom) return ImageEffectOk;
  return method == kFocusMethodBox ? RunBox<layout>(o, r, target, source)
                                   : RunWeighted<layout>(o, r, target, source);
}

}  // namespace

int32_t FocusBlurPacked24(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                          const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return RunFocusBlur<Layout::Packed>(o, r, target, source);
}

int32_t FocusBlurYuv420(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                        const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return RunFocusBlur<Layout::Yuv420>(o, r, target, source);
}

int32_t FocusBlurSemiPlanar(ImageEffectObject* o, const ImageEffectRect* r, const ImageEffectRows* target,
                            const ImageEffectRows* source, const ImageEffectRows*, uint8_t**) {
  return RunFocusBlur<Layout::SemiPlanar>(o, r, target, source);
}
