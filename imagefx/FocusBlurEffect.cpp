// Focus blur set-up: the colour curve, the method's work area and the disc tables, after the row's
// checks of the parameters the kernels divide or index by.

#include <algorithm>
#include <climits>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"
#include "imagefx/FocusBlur.h"
#include "imagefx/kernels/WindowSums.h"

namespace {

// Truncation toward zero into 32 bits, saturating (parameters are the caller's words).
int32_t TruncToInt32(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// One edge at angle phi (degrees): its point at distance w' from the centre, and the unit normal
// toward the centre in 1/1024 steps. False when it cannot be had (a centre at infinity).
bool BandEdge(const ImageEffectObject* o, double phiDegrees, FocusBandEdge* edge) {
  const int32_t w = o->params[kFocusHalfWidth] == 0 ? 1 : o->params[kFocusHalfWidth];
  const double cx = o->params[kFocusCentreX], cy = o->params[kFocusCentreY];
  const double phi = phiDegrees * 6.28318 / 360;
  const auto px = static_cast<float>(cx + w * std::cos(phi));
  const auto py = static_cast<float>(cy + w * std::sin(phi));
  const float vx = static_cast<float>(cx) - px, vy = static_cast<float>(cy) - py;
  double length = std::trunc(std::sqrt(static_cast<double>(vx * vx + vy * vy)));
  if (!std::isfinite(length)) return false;
  // A half width of 1 can come out as a length of 0.99999..., truncated to 0: the normal is then the
  // unit vector it stands for.
  length = std::max(length, 1.0);
  const float l = static_cast<float>(length);
  const float nx = vx / l, ny = vy / l;
  edge->stepX = TruncToInt32(nx * 1024.0f);
  edge->stepY = TruncToInt32(ny * 1024.0f);
  edge->base = TruncToInt32(-(nx * px + ny * py) * 1024.0f);
  return true;
}

int32_t ReducedAngle(int32_t angle) {
  return ((angle % 360) + 360) % 360;
}

// The block: ClampTable, curve, the method's area, the disc tables.
int32_t BuildFocusBlock(ImageEffectObject* o) {
  const int64_t w = o->targetWidth, h = o->targetHeight;
  const bool disc = o->params[kFocusShape] == kFocusShapeDisc;
  const int64_t ramp = disc ? FocusRampCount(o) : 0;
  const int64_t bytes = kFocusMethodOffset + FocusMethodBytes(o) + (disc ? 4 * (w + h) + 4 * ramp : 0);
  if (ramp < 0 || bytes > INT32_MAX) return ImageEffectNoMemory;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (block == nullptr) return ImageEffectNoMemory;
  CodecMemSet(block, 0, static_cast<int32_t>(bytes));
  FillClampTable(block);
  // The colour curve: an S-bend by the curve amount, then a stretch around 128 by the saturation.
  const auto x = static_cast<int64_t>(
      TruncToInt32(static_cast<int32_t>(static_cast<uint32_t>(o->params[kFocusCurve]) << 20) * 0.01 / 100));
  const int64_t l = static_cast<int64_t>(std::min(o->params[kFocusSaturation], 99) * 1024.0 / 100);
  const int64_t stretch = 0x100000 / (1025 - l) - 1024;
  auto* curve = reinterpret_cast<int32_t*>(block + kFocusCurveOffset);
  for (int64_t i = 0; i < 256; ++i) {
    const int64_t bend = (i <= 128 ? i * (i - 128) * x : (255 - i) * (i - 128) * x) >> 20;
    const int64_t m = i + bend;
    curve[i] = static_cast<int32_t>(m + ((stretch * (m - 128)) >> 10));
  }
  if (disc) {
    auto* dx2 = reinterpret_cast<int32_t*>(block + kFocusMethodOffset + FocusMethodBytes(o));
    int32_t* dy2 = dx2 + w;
    int32_t* rampTable = dy2 + h;
    // Squares past 32 bits are kept at the largest value: such pixels lie outside every disc the row
    // takes (w + K at most 46340), and the kernels add the two squares in 64 bits.
    const auto square = [](int64_t d) { return static_cast<int32_t>(std::min<int64_t>(d * d, INT32_MAX)); };
    for (int64_t i = 0; i < w; ++i) dx2[i] = square(i - o->params[kFocusCentreX]);
    for (int64_t i = 0; i < h; ++i) dy2[i] = square(i - o->params[kFocusCentreY]);
    const int64_t step = 0xC00000 / (ramp + 1);
    for (int64_t j = 0; j < ramp; ++j) rampTable[j] = static_cast<int32_t>((0x400000 + j * step) >> 14);
  }
  o->table = {0, EffectTablePrivate, block};
  return ImageEffectOk;
}

}  // namespace

bool FocusBandEdges(const ImageEffectObject* o, FocusBandEdge* minus, FocusBandEdge* plus) {
  const int32_t theta = ReducedAngle(o->params[kFocusAngle]);
  return BandEdge(o, theta - 90.0, minus) && BandEdge(o, theta + 90.0, plus);
}

bool FocusBlurIsPacked(const ImageEffectObject* o) {
  return o->formatClass == EffectClassPackedRgb;
}

int64_t FocusIntermediateBytes(const ImageEffectObject* o) {
  const int64_t w = o->targetWidth, h = o->targetHeight;
  if (FocusBlurIsPacked(o)) return 3 * w * h;
  // Luma, then the chroma of both planes at rows of (W + 1) & ~1 bytes, one per pair of luma rows.
  return w * h + ((w + 1) & ~int64_t{1}) * ((h + 1) >> 1);
}

int64_t FocusMethodBytes(const ImageEffectObject* o) {
  // Rounded up to whole int32 words, so that the disc tables after it are aligned.
  const int64_t bytes =
      o->params[kFocusMethod] == kFocusMethodBox ? 12 * int64_t{o->targetWidth} : FocusIntermediateBytes(o);
  return (bytes + 3) & ~int64_t{3};
}

int64_t FocusRampCount(const ImageEffectObject* o) {
  const int64_t c = o->params[kFocusHalfWidth], k = o->params[kFocusTransition];
  return (c + k) * (c + k) - c * c;
}

int32_t SetupFocusBlur(ImageEffectObject* o) {
  return BuildFocusBlock(o);
}

int32_t SetupFocusBlurYuv(ImageEffectObject* o) {
  return BuildFocusBlock(o);
}

int32_t RowFocusBlur(ImageEffectObject* o, ImageEffectStage*) {
  // Only the layouts the kernels serve (there is no per-pixel rule).
  const bool packed = o->format == 0x16000777 || o->format == 0x16001777;
  const bool planar =
      o->formatClass == EffectClassSemiPlanarCrCb || o->format == 0x50000811 || o->format == 0x50001811;
  if (!packed && !planar) return ImageEffectUnsupported;
  int32_t* p = o->params;
  if (p[kFocusWindow] < 0 || p[kFocusTransition] < 0 || p[kFocusHalfWidth] < 0) return ImageEffectBadArgument;
  if ((p[kFocusShape] != kFocusShapeBand && p[kFocusShape] != kFocusShapeDisc) ||
      (p[kFocusMethod] != kFocusMethodBox && p[kFocusMethod] != kFocusMethodWeighted))
    return ImageEffectBadArgument;
  // Box sums of 8-bit values must fit in 32 bits; weighted products too.
  const int64_t window = 2 * int64_t{p[kFocusWindow]} + 1;
  if (p[kFocusMethod] == kFocusMethodBox ? window > kMaxWindowSumSize
                                         : p[kFocusWindow] > kFocusMaxWeightedRadius)
    return ImageEffectBadArgument;
  if (p[kFocusSaturation] < 0) return ImageEffectUnsupported;
  // Centres far outside any image would overflow the distances.
  constexpr int32_t kFar = 1 << 24;
  if (std::abs(int64_t{p[kFocusCentreX]}) > kFar || std::abs(int64_t{p[kFocusCentreY]}) > kFar ||
      p[kFocusHalfWidth] > kFar || p[kFocusTransition] > kFar)
    return ImageEffectBadArgument;
  // Disc: (w + K)² must fit the 32-bit squares.
  if (p[kFocusShape] == kFocusShapeDisc && int64_t{p[kFocusHalfWidth]} + p[kFocusTransition] > 46340)
    return ImageEffectBadArgument;
  FocusBandEdge minus{}, plus{};
  if (p[kFocusShape] == kFocusShapeBand && !FocusBandEdges(o, &minus, &plus)) return ImageEffectBadArgument;
  p[kFocusWindow] = static_cast<int32_t>(window);
  return packed ? SetupFocusBlur(o) : SetupFocusBlurYuv(o);
}
