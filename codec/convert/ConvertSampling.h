#pragma once
// Sampling rules shared by the converter's kernels: row and column positions in 16.16 fixed
// point, edge handling at the clip, bilinear weighting, and target addressing per orientation.

#include <cstddef>
#include <cstdint>

#include "codec/convert/ConvertPlan.h"

namespace codec_sampling {

inline int32_t Bilinear(int32_t a, int32_t b, int32_t c, int32_t d, int32_t wx, int32_t wy) {
  const int32_t top = ((a << 16) + wx * (b - a)) >> 16;
  const int32_t bottom = ((c << 16) + wx * (d - c)) >> 16;
  return (((top << 16) + wy * (bottom - top)) >> 16) & 0xFF;
}

struct RowPair {
  int32_t r0, r1, w;
};

// Of the two samples a bilinear position lies between, the nearer one (the second from half a
// sample on). Planes read without interpolation beside bilinear luma (the chroma of YUV sources)
// sample there: the first of the pair lags the luma by up to a whole sample, which on an
// enlargement puts every few rows on the previous chroma row.
inline int32_t Nearer(int32_t first, int32_t second, int32_t weight) {
  return weight >= 0x8000 ? second : first;
}

// Walks the source rows of a band: Next() before each target row.
class RowSampler {
 public:
  RowSampler(const CodecConvertPlan& plan, int32_t top)
      : pos_(CodecConvertStart(plan.srcOriginY, plan.stepY, top, plan.dstOriginY, plan.interpolate[0] != 0)),
        step_(plan.stepY),
        clipTop_(plan.clip.top),
        clipBottom_(plan.clip.bottom) {}
  void Next() {
    pos_ += step_;
    if (pos_ < 0) {
      row_ = clipTop_;
      w_ = 0;
    } else {
      row_ = static_cast<int32_t>(pos_ >> 16);
      w_ = static_cast<int32_t>(pos_ & 0xFFFF);
      if (row_ < clipTop_) row_ = clipTop_;
    }
  }
  RowPair Plane(uint32_t f) const {
    const uint32_t r = static_cast<uint32_t>(row_);
    const int32_t last = static_cast<int32_t>(static_cast<uint32_t>(clipBottom_ - 1) / f);
    const int32_t pr = static_cast<int32_t>(r / f);
    if (pr >= last) return {last, last, w_};
    return {pr, static_cast<int32_t>((r + 1) / f), w_};
  }
  int32_t Row() const { return row_; }
  int32_t Weight() const { return w_; }
  bool AtLast() const { return row_ >= clipBottom_ - 1; }

 private:
  int64_t pos_;
  int64_t step_;
  int32_t clipTop_, clipBottom_;
  int32_t row_ = 0, w_ = 0;
};

struct ColumnPair {
  int32_t c0, c1, w;
};

// Walks the source columns of a row: Next(x) for each target column x in order.
class ColumnSampler {
 public:
  ColumnSampler(const CodecConvertPlan& plan, int32_t left)
      : pos_(CodecConvertStart(plan.srcOriginX, plan.stepX, left, plan.dstOriginX, plan.interpolate[0] != 0)),
        step_(plan.stepX),
        first_(plan.firstInteriorX),
        end1_(plan.interiorEndX - 1),
        clipLeft_(plan.clip.left),
        clipLast_(plan.clip.right - 1) {}
  ColumnPair Next(int32_t x) {
    pos_ += step_;
    if (x < first_) return {clipLeft_, clipLeft_, 0};
    if (x >= end1_) return {clipLast_, clipLast_, 0};
    int32_t c0 = static_cast<int32_t>(pos_ >> 16);
    if (c0 < clipLeft_) c0 = clipLeft_;
    if (c0 > clipLast_) c0 = clipLast_;
    const int32_t c1 = c0 < clipLast_ ? c0 + 1 : c0;
    return {c0, c1, static_cast<int32_t>(pos_ & 0xFFFF)};
  }

 private:
  int64_t pos_;
  int64_t step_;
  int32_t first_, end1_, clipLeft_, clipLast_;
};

// Byte offset, relative to the band's start pointer, of an un-rotated index along one axis of
// one target plane (the target plane may be mirrored, transposed and subsampled).
struct TargetAxis {
  bool mirror = false;
  bool xorLuma = false;
  int64_t sum1 = 0;  // area start + area end - 1 along the target axis
  int64_t factor = 1;
  ptrdiff_t unit = 0;
  int64_t g0 = 0;
  int shift = -1;  // log2 of the factor when it is a power of two
  int64_t Target(int32_t a) const { return mirror ? sum1 - a : a; }
  int64_t Group(int64_t t) const { return shift >= 0 ? (t >> shift) : t / factor; }
  ptrdiff_t Offset(int32_t a) const {
    int64_t t = Target(a);
    if (xorLuma) t ^= 1;
    return static_cast<ptrdiff_t>((Group(t) - g0) * unit);
  }
  void Finish(int32_t first) {
    shift = -1;
    for (int s = 0; s < 31; ++s)
      if ((int64_t{1} << s) == factor) shift = s;
    g0 = Target(first) / factor;
  }
};

struct TargetAxes {
  TargetAxis x, y;
};

inline TargetAxes MakeTargetAxes(const CodecConvertPlan& plan, int k, const CodecRect& rect,
                                 const int32_t dstPitches[3]) {
  const CodecPlaneLayout& dl = plan.dstLayout;
  const ptrdiff_t step = plan.mirrorX ? -dl.step[k] : dl.step[k];
  const ptrdiff_t pitch = plan.mirrorY ? -dstPitches[k] : dstPitches[k];
  const bool swapLuma = k == 0 && LayoutSwapsLuma(dl.layout);
  const int64_t sumX = static_cast<int64_t>(plan.dstAreaLeft) + plan.dstAreaRight - 1;
  const int64_t sumY = static_cast<int64_t>(plan.dstAreaTop) + plan.dstAreaBottom - 1;
  TargetAxes a;
  if (!plan.transpose) {
    a.x = {plan.mirrorX != 0, swapLuma, sumX, plan.dstHf[k], step, 0, -1};
    a.y = {plan.mirrorY != 0, false, sumY, plan.dstVf[k], pitch, 0, -1};
  } else {
    a.x = {plan.mirrorY != 0, false, sumY, plan.dstHf[k], pitch, 0, -1};
    a.y = {plan.mirrorX != 0, swapLuma, sumX, plan.dstVf[k], step, 0, -1};
  }
  a.x.Finish(rect.left);
  a.y.Finish(rect.top);
  return a;
}

}  // namespace codec_sampling
