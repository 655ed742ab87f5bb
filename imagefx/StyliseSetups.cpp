// Set-ups of the tile bevel, the triangle pattern and the three tone looks (lifted contrast, green
// lift, matte) with their optional vignette rows.

#include <algorithm>
#include <climits>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/NeighbourhoodSetups.h"
#include "imagefx/ToneEffectSetups.h"
#include "imagefx/kernels/KernelDispatch.h"

namespace {

// Returns null both when the size is not in 1..INT32_MAX and when the allocator fails, so callers
// report either case as ImageEffectNoMemory. The object's table is set last, after the block is
// zeroed, so a failed call leaves the previous value of o->table as it was.
uint8_t* AllocTable(ImageEffectObject* o, int64_t bytes) {
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (block == nullptr) return nullptr;
  CodecMemSet(block, 0, static_cast<int32_t>(bytes));
  o->table = {static_cast<uint32_t>(bytes), EffectTablePrivate, block};
  return block;
}

// Look parameters: mode (0 plain, 1 with vignette), vignette centre x, y, radius x, y.
enum LookWord { kLookMode, kLookCentreX, kLookCentreY, kLookRadiusX, kLookRadiusY };

// One VignetteRows array: entry ((i - c)² * trunc(2^30 / r²)) >> 22.
void FillVignetteArray(int32_t* entries, int32_t count, int32_t centre, int32_t radius) {
  // The radius must not be 0 here, which LookModeValid checks beforehand. For radius 100 the
  // factor is 107374, and an entry 100 away from the centre becomes (10000 * 107374) >> 22 = 255.
  // Past radius 32768 the factor truncates to 0 and the whole array is 0.
  const auto factor =
      static_cast<int64_t>(1073741824.0f / (static_cast<float>(radius) * static_cast<float>(radius)));
  for (int32_t i = 0; i < count; ++i) {
    const int64_t d = int64_t{i} - centre;
    // Far from a small radius the product would pass 64 bits: such entries are the largest value.
    const int64_t square = d * d;
    // The test for a zero factor comes first because the limit is found by dividing by it.
    entries[i] = factor != 0 && square > (INT64_MAX >> 1) / factor
                     ? INT32_MAX
                     : static_cast<int32_t>(std::min<int64_t>((square * factor) >> 22, INT32_MAX));
  }
}

// The look's block of `tables` bytes (ClampTable first), with the rows of the vignette after it in
// mode 1 (rows first, then columns).
uint8_t* AllocLook(ImageEffectObject* o, int32_t tables) {
  // The sizes are widened to 64 bits so that 4 * (w + h) cannot overflow before AllocTable tests
  // the total.
  const int64_t w = o->targetWidth, h = o->targetHeight;
  const bool vignette = o->params[kLookMode] == 1;
  uint8_t* block = AllocTable(o, tables + (vignette ? 4 * (w + h) : 0));
  if (block == nullptr) return nullptr;
  FillClampTable(block);
  if (vignette) {
    // `tables` has to be a multiple of 4 for these int32 rows to be aligned; the callers pass 1024
    // and 1536.
    auto* rows = reinterpret_cast<int32_t*>(block + tables);
    FillVignetteArray(rows, o->targetHeight, o->params[kLookCentreY], o->params[kLookRadiusY]);
    FillVignetteArray(rows + h, o->targetWidth, o->params[kLookCentreX], o->params[kLookRadiusX]);
  }
  return block;
}

}  // namespace

int32_t SetupTileBevel(ImageEffectObject* o) {
  // The raised tile size and the shift chosen from it are written back to the parameters, even if
  // the allocation then fails. The block holds n + 1 position marks followed by the 768 bytes of
  // the clamp table.
  const int32_t n = std::max(o->params[0], 2);
  o->params[0] = n;
  o->params[kTileShiftWord] = n <= 9 ? 16 : n <= 99 ? 20 : 24;
  uint8_t* block = AllocTable(o, int64_t{n} + 769);
  if (block == nullptr) return ImageEffectNoMemory;
  for (int32_t i = 0; i <= n; ++i) block[i] = 1;
  // The edges get 2 and their inner neighbours 0, so n = 5 gives 2 0 1 1 0 2. At n = 2 both
  // neighbours are the same entry and the result is 2 0 2.
  block[0] = block[n] = 2;
  block[1] = block[n - 1] = 0;
  FillClampTable(block + n + 1);
  return ImageEffectOk;
}

namespace {

// Checks the geometry first, then the mode, then allocates. A 256-entry tone ramp fills the start
// of the block and the zeroed work area follows it.
int32_t TrianglePattern(ImageEffectObject* o, bool yuv) {
  int32_t* p = o->params;  // angle, radius, mode, centre x, centre y
  const int32_t w = o->targetWidth, h = o->targetHeight;
  if (p[3] < 0 || p[3] >= w || p[4] < 0 || p[4] >= h) return ImageEffectBadArgument;
  if (p[1] < 1) p[1] = 1;
  // A turn by 120 degrees maps the three vertices onto each other, so the angle is reduced to
  // 0..119. The second modulo brings negative angles into that range: -30 becomes 90.
  const int32_t alpha = ((p[0] % 120) + 120) % 120;
  for (int32_t k = 0; k < 3; ++k) {
    const double a = (alpha + 120.0 * k) * 6.28318 / 360;
    const double vx = std::trunc(std::cos(a) * p[1] + p[3]), vy = std::trunc(std::sin(a) * p[1] + p[4]);
    if (!(vx >= 0 && vx < w && vy >= 0 && vy < h)) return ImageEffectBadArgument;
  }
  const int32_t mode = p[2];
  if (mode < 0 || mode > 2) return ImageEffectUnsupported;
  // The vertices lie inside the image, so r < max(W, H) and the work area stays modest.
  const int64_t f = (3 * int64_t{p[1]}) / 2;
  // With radius 100, f is 150 and e is 259, so RGB mode 0 takes 150 * 259 * 3 + 256 = 116806
  // bytes.
  const auto e = static_cast<int64_t>(3.0 * double(f) / std::sqrt(3.0));
  const int64_t m = yuv ? 3 + mode : 3 * (mode + 1);
  uint8_t* block = AllocTable(o, f * e * m + 256);
  if (block == nullptr) return ImageEffectNoMemory;
  // The ramp sends `floor` and below to 0 and stretches the rest to 255. Input 137 becomes 126
  // with floor 20, but 108 with floor 50.
  const int32_t floor = mode == 2 ? 50 : 20, span = mode == 2 ? 205 : 235;
  for (int32_t i = 0; i < 256; ++i)
    block[i] = i < floor ? 0 : static_cast<uint8_t>((255 * (i - floor)) / span);
  return ImageEffectOk;
}

// The lifted contrast step of 0x6000 around 128, in single precision.
uint8_t LiftedContrast(int32_t h) {
  // The gain is 1 at both ends and largest near 128, so 0, 128 and 255 stay fixed while values
  // between them move away from the middle: 64 becomes 48 and 192 becomes 207.
  const float k = 0.00378f;
  const float v = h <= 128 ? (float(h) * k + 1) * float(h - 128) : (float(255 - h) * k + 1) * float(h - 128);
  return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(v + 128), 0, 255));
}

// Mode 0 ignores the remaining parameters. Mode 1 needs non-zero radii because FillVignetteArray
// divides by their squares; a negative radius acts like its positive value.
bool LookModeValid(const ImageEffectObject* o) {
  const int32_t* p = o->params;
  if (p[kLookMode] == 0) return true;
  return p[kLookMode] == 1 && p[kLookRadiusX] != 0 && p[kLookRadiusY] != 0;
}

}  // namespace

int32_t SetupTrianglePattern(ImageEffectObject* o) {
  return TrianglePattern(o, false);
}

int32_t SetupTrianglePatternYuv(ImageEffectObject* o) {
  return TrianglePattern(o, true);
}

int32_t SetupLiftedContrastLook(ImageEffectObject* o) {
  if (!LookModeValid(o)) return ImageEffectBadArgument;
  uint8_t* block = AllocLook(o, 1024);
  if (block == nullptr) return ImageEffectNoMemory;
  const int32_t xs[4] = {0, 93, 190, 255}, ys[4] = {0, 50, 173, 255};
  uint8_t spline[256];
  PresetSpline(xs, ys, 4, spline);
  for (int32_t j = 0; j < 256; ++j) {
    // Black is raised before the curve is applied: j = 0 gives m = 20, and j = 255 stays 255. The
    // next step keeps the index within 0..255 (20 gives 5355 >> 8 = 20).
    const int32_t m = j + (((255 - j) * 82) >> 10);
    const int32_t n = ((m + 1) * 255) >> 8;
    block[768 + j] = LiftedContrast(spline[n]);
  }
  return ImageEffectOk;
}

int32_t SetupGreenLiftLook(ImageEffectObject* o) {
  if (!LookModeValid(o)) return ImageEffectBadArgument;
  uint8_t* block = AllocLook(o, 1536);
  if (block == nullptr) return ImageEffectNoMemory;
  const int32_t ax[4] = {0, 90, 190, 255}, ay[4] = {0, 71, 173, 255};
  const int32_t bx[3] = {0, 155, 255}, by[3] = {0, 190, 255};
  uint8_t a[256], b[256];
  PresetSpline(ax, ay, 4, a);
  PresetSpline(bx, by, 3, b);
  for (int32_t j = 0; j < 256; ++j) {
    block[768 + j] = block[1280 + j] = a[j];
    // The middle table goes through b first and then a, while the outer two use a alone. At j =
    // 155, b gives 190 and a turns that into 173.
    block[1024 + j] = a[b[j]];
  }
  return ImageEffectOk;
}

int32_t SetupMatteLook(ImageEffectObject* o) {
  if (!LookModeValid(o)) return ImageEffectBadArgument;
  uint8_t* block = AllocLook(o, 1024);
  if (block == nullptr) return ImageEffectNoMemory;
  const int32_t xs[4] = {18, 75, 127, 255}, ys[4] = {27, 63, 126, 232};
  uint8_t spline[256];
  PresetSpline(xs, ys, 4, spline);
  for (int32_t j = 0; j < 256; ++j) {
    // The input range is squeezed to 29..207 before the lookup, which pulls both black and white
    // inward.
    const int32_t n = (7650 + 178 * j) >> 8;
    block[768 + j] = n <= 17 ? 27 : spline[n];
  }
  return ImageEffectOk;
}

int32_t RowTileBevel(ImageEffectObject* o, ImageEffectStage* stage) {
  // The semi-planar CrCb class has one further plane to copy, the other YUV classes have two.
  if (EffectIsYuvClass(o->formatClass)) {
    stage->planeFlags =
        o->formatClass == EffectClassSemiPlanarCrCb ? EffectCopyPlane2 : EffectCopyPlane1 | EffectCopyPlane2;
  }
  return SetupTileBevel(o);
}

int32_t RowTrianglePattern(ImageEffectObject* o, ImageEffectStage*) {
  // Kernels only (no per-pixel rule): the formats they take.
  if (!ImageEffectHasKernel(o)) return ImageEffectUnsupported;
  if (o->formatClass == EffectClassPackedRgb) return SetupTrianglePattern(o);
  if (o->formatClass == EffectClassSemiPlanarCrCb || o->format == 0x50000811)
    return SetupTrianglePatternYuv(o);
  return ImageEffectUnsupported;
}

// The kernel test comes before the set-up, so a refused format costs no allocation. For 0x6400 the
// chroma planes are filled with 128, the neutral value, which makes the YUV result grey.
int32_t RowLiftedLook(ImageEffectObject* o, ImageEffectStage* stage) {
  if (!ImageEffectHasKernel(o)) return ImageEffectUnsupported;
  if (o->effectId == 0x6400) {
    if (o->formatClass == EffectClassSemiPlanarCrCb) stage->planeFlags = EffectFillPlane2;
    if (o->format == 0x50000811) stage->planeFlags = EffectFillPlane1 | EffectFillPlane2;
    stage->fill[1] = stage->fill[2] = 128;
  }
  switch (o->effectId) {
    case 0x6000:
      return SetupLiftedContrastLook(o);
    case 0x6200:
      return SetupGreenLiftLook(o);
    // An id other than 0x6000 and 0x6200 ends up with the matte tables, so a new look that shares
    // this row needs its own case.
    default:
      return SetupMatteLook(o);
  }
}
