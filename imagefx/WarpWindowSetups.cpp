// Set-ups of the position and window effects: radial remap, spotlight, local window, vignette,
// block cache, diagonal relief; the rows of the radial soften and despeckle, which need no table.

#include <algorithm>
#include <climits>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/NeighbourhoodSetups.h"
#include "imagefx/kernels/KernelDispatch.h"

namespace {

// A zeroed private block of `bytes` bytes (ClampTable at `clampAt` unless negative); null without
// memory.
uint8_t* AllocTable(ImageEffectObject* o, int64_t bytes, int64_t clampAt = -1) {
  // The size is tested in 64 bits before it is narrowed for the allocator.
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (block == nullptr) return nullptr;
  CodecMemSet(block, 0, static_cast<int32_t>(bytes));
  if (clampAt >= 0) FillClampTable(block + clampAt);
  // From here the block belongs to o->table, so callers do not free it.
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return block;
}

// Plane flags "a / b": a for class 48, b for the other YUV classes.
void SetYuvFlags(const ImageEffectObject* o, ImageEffectStage* stage, uint32_t semiPlanar, uint32_t other,
                 uint32_t fill = 0) {
  // For classes that are not YUV the stage is left as it was.
  if (!EffectIsYuvClass(o->formatClass)) return;
  stage->planeFlags = o->formatClass == EffectClassSemiPlanarCrCb ? semiPlanar : other;
  stage->fill[1] = stage->fill[2] = fill;
}

constexpr uint32_t kCopyChroma = EffectCopyPlane1 | EffectCopyPlane2;

bool IsClass(const ImageEffectObject* o, std::initializer_list<uint32_t> classes) {
  return std::find(classes.begin(), classes.end(), o->formatClass) != classes.end();
}

}  // namespace

// Builds 1024 scales (16384 is 1.0) indexed by normalised squared distance, then one word per
// position with the column term in the low half and the row term in the high half. WarpExtent
// reads both parts, so it has to come last.
int32_t SetupRadialRemap(ImageEffectObject* o) {
  const int64_t w = o->sourceWidth, h = o->sourceHeight;
  // A side of 1 leaves no distance to normalise by.
  if (w < 2 || h < 2) return ImageEffectBadArgument;
  o->params[1] = std::clamp(o->params[1], 0, 100);
  const int64_t m = std::max(w, h);
  uint8_t* block = AllocTable(o, 4096 + 4 * m);
  if (block == nullptr) return ImageEffectNoMemory;
  auto* scale = reinterpret_cast<int32_t*>(block);
  const bool magnify = o->params[0] != 0;
  const double g = o->params[1] * (magnify ? 0.0075 : 0.003);
  for (int32_t i = 1; i < 1024; ++i) {
    // i / 1024 is the squared distance. At full strength, magnifying, entry 256 is 0.25^0.75 *
    // 16384 = 5792; at strength 0 each entry is 16384, which moves nothing.
    const double x = std::pow(i * 0.0009765625, g);
    scale[i] = static_cast<int32_t>(magnify ? x * 16384 : 16384 / x);
  }
  // Entry 0 copies its neighbour because pow(0, g) is 0 for a positive g, and the shrinking form
  // divides by it.
  scale[0] = scale[1];
  auto* terms = reinterpret_cast<uint32_t*>(block + 4096);
  const double w1 = double(w - 1) * double(w - 1), h1 = double(h - 1) * double(h - 1);
  for (int64_t i = 0; i < m; ++i) {
    // Entries past a side are never read for that side; their bits are cut to 16.
    const double dc = double(w - 2 * i - 1), dr = double(h - 2 * i - 1);
    // Squared distance from the centre, with the edge at 1024. For w = 5, columns 0, 1 and 2 give
    // 1024, 256 and 0.
    const auto col = static_cast<uint32_t>(static_cast<int64_t>(dc * dc / w1 * 1024)) & 0xFFFF;
    const auto row = static_cast<uint32_t>(static_cast<int64_t>(dr * dr / h1 * 1024)) & 0xFFFF;
    terms[i] = col | (row << 16);
  }
  // The margin is measured over the image's middle half; the operation keeps every sample within it.
  o->params[kRemapReachWord] = WarpExtent(o);
  return ImageEffectOk;
}

// Finds the largest shift by running the remap over the sampled pixels, so the table must already
// be filled. The result is one more than that shift, hence 1 when nothing moves.
int32_t WarpExtent(const ImageEffectObject* o) {
  const int32_t w = o->sourceWidth, h = o->sourceHeight;
  if (o->table.data == nullptr) return 1;
  const auto* scale = reinterpret_cast<const int32_t*>(o->table.data);
  const auto* terms = reinterpret_cast<const uint32_t*>(o->table.data + 4096);
  // A side above 32 is sampled over its middle half (100 gives 25..74), a shorter one in full.
  const int32_t x0 = w > 32 ? w / 2 - w / 4 : 0, x1 = w > 32 ? w / 2 + w / 4 : w;
  const int32_t y0 = h > 32 ? h / 2 - h / 4 : 0, y1 = h > 32 ? h / 2 + h / 4 : h;
  int64_t most = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const int32_t rowTerm = static_cast<int16_t>(terms[y] >> 16);
    for (int32_t x = x0; x < x1; ++x) {
      const int32_t i = rowTerm + static_cast<int32_t>(terms[x] & 0xFFFF);
      int64_t xs = x, ys = y;
      // Terms summing to 1024 or more lie outside the scale table; such a pixel stays in place and
      // adds no shift.
      if (i < 1024) {
        const int64_t t = scale[i];
        // 2x - w + 1 is twice the offset from the centre, so the shift is 15 for a 14-bit scale.
        // With t = 16384 this returns x. Rows use the same formula counted from the bottom.
        xs = ((2 * int64_t{x} - w + 1) * t + int64_t{w} * 16384 - 8192) >> 15;
        ys = h - 1 - (((int64_t{h} - 2 * y - 1) * t + int64_t{h} * 16384 - 8192) >> 15);
        ys = std::clamp<int64_t>(ys, 0, h);
      }
      most = std::max({most, std::abs(xs - x), std::abs(ys - y)});
    }
  }
  return static_cast<int32_t>(std::min<int64_t>(most + 1, INT32_MAX));
}

int32_t SetupSpotlight(ImageEffectObject* o) {
  int32_t* p = o->params;
  p[1] = std::clamp(p[1], 0, o->targetWidth);
  p[2] = std::clamp(p[2], 0, o->targetHeight);
  if (p[0] < 1) p[0] = 1;
  // The squared radius in 64 bits; the shift brings it to 1024 or below.
  const int64_t r2 = int64_t{p[0]} * p[0];
  // Radius 32 gives 1024 and no shift; radius 100 gives 10000, which needs a shift of 4 to reach
  // 625.
  int32_t k = 0;
  while ((r2 >> k) > 1024) ++k;
  p[kSpotlightShiftWord] = k;
  o->table.kind = EffectTablePrivate;
  return ImageEffectOk;
}

int32_t SetupLocalWindow(ImageEffectObject* o) {
  o->params[0] = std::clamp(o->params[0], 2, 40);
  // The sum is taken in 64 bits so that a large parameter cannot overflow. The result replaces the
  // parameter, so a second call would add 6 again.
  o->params[1] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{o->params[1]} + 6, 2, 20));
  // The clamp table fills the first 768 bytes; one zeroed 32-bit word per source column follows.
  return AllocTable(o, 768 + 4 * int64_t{o->sourceWidth}, 0) != nullptr ? ImageEffectOk : ImageEffectNoMemory;
}

int32_t SetupVignette(ImageEffectObject* o) {
  const int64_t w = o->targetWidth, h = o->targetHeight, m = std::max(w, h);
  uint8_t* block = AllocTable(o, 4 * m + 768, 4 * m);
  if (block == nullptr) return ImageEffectNoMemory;
  // Half the squared diagonal. The column and row terms add up to about 408 at the centre and 204
  // at a corner.
  const double x = (double(w) * double(w) + double(h) * double(h)) * 0.5;
  const int64_t cw = -(w / 2), ch = -(h / 2);
  auto* entries = reinterpret_cast<uint32_t*>(block);
  for (int64_t i = 0; i < m; ++i) {
    const double dc = double(cw + i), dr = double(ch + i);
    const auto col = static_cast<uint32_t>(static_cast<int64_t>(std::fabs(0.5 - dc * dc / x) * 1.6 * 256));
    // Within the height this is positive. Entries past a shorter height can go negative, and the
    // shift below keeps their low 16 bits.
    const auto row = static_cast<uint32_t>(static_cast<int64_t>((0.5 - dr * dr / x) * 1.6 * 256));
    entries[i] = (col & 0xFFFF) | (row << 16);
  }
  return ImageEffectOk;
}

int32_t SetupBlockCache(ImageEffectObject* o) {
  const int64_t s = o->params[0];
  if (s <= 0) return ImageEffectBadArgument;
  // One word per block plus room for a partial one: width 100 with blocks of 8 gives 108 / 8 = 13
  // words.
  const int64_t bytes = 4 * ((s + o->sourceWidth) / s);
  uint8_t* block = AllocTable(o, bytes);
  if (block == nullptr) return ImageEffectNoMemory;
  // AllocTable has just zeroed the block, so this must follow it; each word then reads 0xFFFFFFFF.
  CodecMemSet(block, 0xFF, static_cast<int32_t>(bytes));
  return ImageEffectOk;
}

int32_t SetupDiagonalRelief(ImageEffectObject* o) {
  o->params[0] = std::clamp(o->params[0], 1, 255);
  int64_t d = 0;
  if (o->formatClass == EffectClassPackedRgb)
    d = 3 * int64_t{o->sourceWidth};
  else if (o->formatClass == EffectClassSemiPlanarCrCb || o->format == 0x50000811)
    d = o->sourceWidth;
  else
    return ImageEffectUnsupported;  // no layout for the kernel's work row
  // Clamp table first, then d bytes, then four 256-byte gamma tables from d + 768.
  uint8_t* block = AllocTable(o, d + 1792, 0);
  if (block == nullptr) return ImageEffectNoMemory;
  // Exponents above 1 darken the middle and those below 1 brighten it: 128 becomes 91 with 1.49
  // and 159 with 0.68. Entries 0 and 255 keep their values.
  const double gammas[4] = {1.49, 0.79, 0.68, 1.09};
  for (int t = 0; t < 4; ++t)
    for (int32_t i = 0; i < 256; ++i)
      block[d + 768 + 256 * t + i] = static_cast<uint8_t>(255 * std::pow(i / 255.0, gammas[t]));
  return ImageEffectOk;
}

int32_t RowRadialRemap(ImageEffectObject* o, ImageEffectStage*) {
  return SetupRadialRemap(o);
}

int32_t RowSpotlight(ImageEffectObject* o, ImageEffectStage*) {
  // The class is tested first, so a refused object keeps its parameters unchanged.
  if (!IsClass(o, {EffectClassPackedRgb, EffectClassGray8})) return ImageEffectUnsupported;
  return SetupSpotlight(o);
}

// Radial desaturation: packed RGB only, no table; the radius at least 1, the centre inside the image.
int32_t RowRadialDesaturate(ImageEffectObject* o, ImageEffectStage*) {
  if (o->formatClass != EffectClassPackedRgb) return ImageEffectUnsupported;
  int32_t* p = o->params;
  if (p[0] < 1) p[0] = 1;
  p[1] = std::clamp(p[1], 0, o->targetWidth);
  p[2] = std::clamp(p[2], 0, o->targetHeight);
  o->table.kind = EffectTablePrivate;
  return ImageEffectOk;
}

int32_t RowLocalWindow(ImageEffectObject* o, ImageEffectStage* stage) {
  if (o->effectId == 0x7A00) {
    if (o->formatClass == EffectClassPackedRgb) return ImageEffectUnsupported;
    // Its kernels only (the per-pixel path has no rule for it).
    if (!ImageEffectHasKernel(o)) return ImageEffectUnsupported;
  }
  if (o->effectId == 0x2C00) {
    if (EffectIsYuvClass(o->formatClass)) {
      // Both chroma planes are filled with 128, the neutral value, so the YUV result is grey.
      stage->planeFlags = EffectFillPlane1 | EffectFillPlane2;
      stage->fill[1] = stage->fill[2] = 128;
    }
  } else {
    // The other effects keep chroma by copying planes; class 48 asks for plane 2 only.
    SetYuvFlags(o, stage, EffectCopyPlane2, kCopyChroma);
  }
  return SetupLocalWindow(o);
}

int32_t RowVignette(ImageEffectObject* o, ImageEffectStage* stage) {
  SetYuvFlags(o, stage, EffectCopyPlane2, kCopyChroma);
  return SetupVignette(o);
}

int32_t RowBlockCache(ImageEffectObject* o, ImageEffectStage*) {
  // Pixelate has its kernels only.
  if (o->effectId == 0x7B00 && !ImageEffectHasKernel(o)) return ImageEffectUnsupported;
  return SetupBlockCache(o);
}

int32_t RowDiagonalRelief(ImageEffectObject* o, ImageEffectStage*) {
  // Narrower than the 1..255 limit in SetupDiagonalRelief, so that one changes nothing on this
  // path.
  o->params[0] = std::clamp(o->params[0], 2, 16);
  if (!ImageEffectHasKernel(o)) return ImageEffectUnsupported;
  return SetupDiagonalRelief(o);
}

int32_t RowRadialSoften(ImageEffectObject* o, ImageEffectStage* stage) {
  int32_t* p = o->params;
  p[1] = std::clamp(p[1], 0, o->targetWidth);
  p[2] = std::clamp(p[2], 0, o->targetHeight);
  if (p[0] < 1) p[0] = 1;
  SetYuvFlags(o, stage, EffectCopyPlane2, kCopyChroma);
  // No table is allocated; the clamped parameters and plane flags are the whole set-up.
  return ImageEffectOk;
}

int32_t RowDespeckle(ImageEffectObject* o, ImageEffectStage*) {
  return IsClass(o, {EffectClassPackedRgb, EffectClassGray8}) ? ImageEffectOk : ImageEffectUnsupported;
}
