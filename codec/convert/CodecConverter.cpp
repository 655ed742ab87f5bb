// Converter frame: splits a run by alignment, cuts transposing passes into bands, computes the
// target start pointers and hands each band to the first kernel group that takes it.

#include "codec/convert/CodecConverter.h"

#include <algorithm>

#include "codec/convert/ConvertPlan.h"

namespace {

// Thread-local like the observer below, so a switch made on one thread leaves conversions running
// on others as they were.
thread_local bool tGenericOnly = false;
thread_local CodecConvertBandObserver tObserver = nullptr;
thread_local void* tObserverContext = nullptr;

// Tried from front to back until one returns CodecOk. Where two groups accept the same plan, the
// earlier entry does the work.
constexpr CodecConvertGroupFn kGroups[] = {
    CodecConvertGroup24,
    CodecConvertGroupYuv,
    CodecConvertGroup16,
};

bool Empty(const CodecRect& r) {
  return r.left >= r.right || r.top >= r.bottom;
}

int32_t Limit(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// Hands back the previous setting so that a caller can restore it afterwards.
bool CodecConvertSetGenericOnly(bool on) {
  const bool old = tGenericOnly;
  tGenericOnly = on;
  return old;
}

// The return value is the previous function alone. A caller that means to reinstall it has to keep
// the matching context itself.
CodecConvertBandObserver CodecConvertSetBandObserver(CodecConvertBandObserver observer, void* context) {
  const CodecConvertBandObserver old = tObserver;
  tObserver = observer;
  tObserverContext = context;
  return old;
}

void CodecRectCopy(CodecRect* to, const CodecRect* from) {
  *to = *from;
}

void CodecRectTranspose(CodecRect* r) {
  std::swap(r->left, r->top);
  std::swap(r->right, r->bottom);
}

// Reflects a half-open range inside the area. The old right edge gives the new left one, so left
// stays below right: in an area 0..10 the range 2..5 becomes 5..8. Both edges are worked out
// before either is stored, since each needs the other's old value.
void CodecRectMirrorX(const CodecRect* area, CodecRect* r) {
  const int32_t l = area->left + area->right - r->right;
  const int32_t rr = area->left + area->right - r->left;
  r->left = l;
  r->right = rr;
}

void CodecRectMirrorY(const CodecRect* area, CodecRect* r) {
  const int32_t t = area->top + area->bottom - r->bottom;
  const int32_t b = area->top + area->bottom - r->top;
  r->top = t;
  r->bottom = b;
}

// A group declines by returning anything but CodecOk. The generic kernel runs last and its status
// is not passed on, so the result here is always CodecOk.
CodecStatus CodecConvertDispatch(const CodecRect& rect, const int32_t dstPitches[3],
                                 const int32_t srcPitches[3], uint8_t* const dstStart[3],
                                 const uint8_t* const srcBase[3], const CodecConvertPlan& plan) {
  if (!tGenericOnly) {
    for (CodecConvertGroupFn g : kGroups)
      if (g(rect, dstPitches, srcPitches, dstStart, srcBase, plan) == CodecOk) return CodecOk;
  }
  CodecConvertGeneric(rect, dstPitches, srcPitches, dstStart, srcBase, plan);
  return CodecOk;
}

// Mirroring is done by walking the target backwards: the start pointer goes to the far edge while
// the rectangle is reflected to match. With mirrorY and a target of rows 0..10, band 2..5 starts
// at target row 4 with a negated pitch, and the kernel gets rows 5..8, of which 5 belongs to that
// target row.
void CodecConvertBand(CodecConvertPass* pass, const CodecRect& rect) {
  // The observer sees the band in target coordinates, before mirroring and transposing, and before
  // any of its pixels are written.
  if (tObserver) tObserver(tObserverContext, pass->passMode, rect);
  CodecConvertPlan& plan = *pass->plan;
  CodecPlaneLayout& dl = plan.dstLayout;
  uint8_t* start[3] = {nullptr, nullptr, nullptr};
  int32_t pitches[3] = {dl.pitch[0], dl.pitch[1], dl.pitch[2]};
  for (int k = 0; k < 3; ++k) {
    if (!dl.plane[k]) break;
    int32_t row = rect.top;
    if (plan.mirrorY) {
      row = rect.bottom - 1;
      pitches[k] = -pitches[k];
    }
    const int32_t col = plan.mirrorX ? rect.right - 1 : rect.left;
    // Row and column are divided by the plane's subsampling factors, so row 6 with a factor of 2
    // is plane row 3. The offset uses the layout's own pitch because it counts from row 0; the
    // negated one is only for stepping on from there. The unsigned casts need coordinates that are
    // not negative.
    start[k] = dl.plane[k] +
               static_cast<ptrdiff_t>(static_cast<uint32_t>(row) / pass->dstVf[k]) * dl.pitch[k] +
               static_cast<ptrdiff_t>(static_cast<uint32_t>(col) / pass->dstHf[k]) * pass->dstStep[k];
  }
  const CodecRect area = {pass->dstOriginX, pass->dstOriginY, pass->dstOriginX + pass->dstWidth,
                          pass->dstOriginY + pass->dstHeight};
  CodecRect r = rect;
  // The mirrors come before the transpose because the area is given in target axes. After the
  // transpose the edges of r no longer match it.
  if (plan.mirrorY) CodecRectMirrorY(&area, &r);
  if (plan.mirrorX) CodecRectMirrorX(&area, &r);
  if (plan.transpose) CodecRectTranspose(&r);
  const CodecPlaneLayout& sl = plan.srcLayout;
  const uint8_t* src[3] = {sl.plane[0], sl.plane[1], sl.plane[2]};
  CodecConvertDispatch(r, pitches, sl.pitch, start, src, plan);
}

namespace {

// Writes this run's pointers and pitches into the plan's layout record. Runs that share a pass
// also share that record, so they must not overlap in time.
void Bind(CodecPlaneLayout& l, uint8_t* const planes[3], const int32_t pitches[3]) {
  if (l.planeKind == 3) {
    for (int k = 0; k < 3; ++k) {
      l.plane[k] = planes[k];
      l.pitch[k] = pitches[k];
    }
    if (l.layout >= 768 && l.layout <= 772) std::swap(l.plane[1], l.plane[2]);
  } else {
    // Here all components live in the first buffer and differ only by a byte offset. Entries 1 and
    // 2 of the caller's arrays are not used.
    for (int k = 0; k < 3; ++k) l.pitch[k] = pitches[0];
    l.plane[0] = planes[0] + l.offY;
    l.plane[1] = planes[0] + l.offU;
    l.plane[2] = planes[0] + l.offV;
  }
}

}  // namespace

CodecStatus CodecConvertPassRun(CodecConvertPass* pass, uint8_t* const dstPlanes[3], const CodecRect* rect,
                                const int32_t dstPitches[3], const uint8_t* const srcPlanes[3],
                                const int32_t srcPitches[3]) {
  if (!pass || !dstPlanes || !dstPitches || !srcPlanes || !srcPitches) return CodecBadArgument;
  const CodecRect area = {pass->dstOriginX, pass->dstOriginY, pass->dstOriginX + pass->dstWidth,
                          pass->dstOriginY + pass->dstHeight};
  CodecRect r = area;
  if (rect) {
    r.left = std::max(rect->left, area.left);
    r.top = std::max(rect->top, area.top);
    r.right = std::min(rect->right, area.right);
    r.bottom = std::min(rect->bottom, area.bottom);
  }
  // A rectangle wholly outside the target counts as success and leaves the plan's bindings as they
  // were.
  if (Empty(r)) return CodecOk;
  CodecConvertPlan& plan = *pass->plan;
  Bind(plan.dstLayout, dstPlanes, dstPitches);
  // Source planes are only read; the layout record keeps plain pointers.
  uint8_t* const src[3] = {const_cast<uint8_t*>(srcPlanes[0]), const_cast<uint8_t*>(srcPlanes[1]),
                           const_cast<uint8_t*>(srcPlanes[2])};
  Bind(plan.srcLayout, src, srcPitches);
  if (plan.transpose) {
    const int32_t height = r.bottom - r.top;
    int32_t done = 0;
    // Stops while 1 to 32 rows remain, which the call below takes: 70 rows become 32, 32 and 6,
    // and 64 become 32 and 32. Once transposed, a band's 32 rows are 32 columns for the kernel.
    // The generic kernel restarts its dither carries with each band, so another band height would
    // change dithered output.
    while (done < height - 32) {
      CodecConvertBand(pass, {r.left, r.top + done, r.right, r.top + done + 32});
      done += 32;
    }
    if (r.top + done < r.bottom) CodecConvertBand(pass, {r.left, r.top + done, r.right, r.bottom});
  } else {
    CodecConvertBand(pass, r);
  }
  return CodecOk;
}

// Gives the aligned middle of the rectangle to pass 2 or 1 and the border around it to pass 0, so
// that each pixel is converted once.
CodecStatus CodecConverterRun(CodecConverter* converter, uint8_t* const dstPlanes[3], const CodecRect* rect,
                              const int32_t dstPitches[3], const uint8_t* const srcPlanes[3],
                              const int32_t srcPitches[3]) {
  if (!converter || !dstPlanes || !dstPitches || !srcPlanes || !srcPitches || !dstPlanes[0] || !srcPlanes[0])
    return CodecBadArgument;
  CodecConvertPass* p1 = converter->pass[0];
  // Separate planes are all read or written: every one of them must be there.
  if (p1->plan->dstLayout.planeKind == 3 && (!dstPlanes[1] || !dstPlanes[2])) return CodecBadArgument;
  if (p1->plan->srcLayout.planeKind == 3 && (!srcPlanes[1] || !srcPlanes[2])) return CodecBadArgument;

  CodecRect r = rect ? *rect
                     : CodecRect{p1->dstOriginX, p1->dstOriginY, p1->dstOriginX + p1->dstWidth,
                                 p1->dstOriginY + p1->dstHeight};
  // Split only what lies inside the target, so that the inner part keeps its alignment.
  r.left = std::max(r.left, p1->dstOriginX);
  r.top = std::max(r.top, p1->dstOriginY);
  r.right = std::min(r.right, p1->dstOriginX + p1->dstWidth);
  r.bottom = std::min(r.bottom, p1->dstOriginY + p1->dstHeight);
  if (Empty(r)) return CodecOk;
  CodecConvertPass* p3 = converter->pass[2];
  // Casting a negative pitch to unsigned keeps its low two bits, so -640 passes just as 640 does.
  auto aligned = [](uintptr_t v) { return (v & 3u) == 0; };
  // Mirroring also asks for a size in multiples of 4, as reflection moves the inner edges. With
  // origin 0, columns 4..8 stay at 4..8 in a width of 12 but land on 2..6 in a width of 10.
  const bool pass3 =
      aligned(reinterpret_cast<uintptr_t>(dstPlanes[0])) &&
      aligned(reinterpret_cast<uintptr_t>(srcPlanes[0])) && aligned(static_cast<uint32_t>(dstPitches[0])) &&
      aligned(static_cast<uint32_t>(srcPitches[0])) &&
      ((!p3->plan->mirrorX && !p3->plan->mirrorY) || ((p3->dstWidth % 4) == 0 && (p3->dstHeight % 4) == 0));
  CodecConvertPass* inner = pass3 ? p3 : converter->pass[1];
  CodecRect in;
  // For edges 0..10 the 4-pixel grid gives 4..8, since a left or top edge already on the grid
  // moves on by a full step. The 2-pixel grid keeps 0..10 and turns 3..11 into 4..10.
  if (pass3) {
    in = {(r.left + 4) / 4 * 4, (r.top + 4) / 4 * 4, r.right / 4 * 4, r.bottom / 4 * 4};
  } else {
    in = {(r.left + 1) / 2 * 2, (r.top + 1) / 2 * 2, r.right / 2 * 2, r.bottom / 2 * 2};
  }
  // Rounding can cross the edges of a narrow rectangle. Columns 1..3 on the 4-pixel grid give
  // 4..0, which becomes 0..0 here and 1..1 after the limits below. The inner part is then empty
  // and the right strip covers 1..3.
  in.left = std::min(in.left, in.right);
  in.top = std::min(in.top, in.bottom);
  in.left = Limit(in.left, r.left, std::max(r.left, r.right));
  in.right = Limit(in.right, r.left, std::max(r.left, r.right));
  in.top = Limit(in.top, r.top, std::max(r.top, r.bottom));
  in.bottom = Limit(in.bottom, r.top, std::max(r.top, r.bottom));
  if (!Empty(in)) CodecConvertPassRun(inner, dstPlanes, &in, dstPitches, srcPlanes, srcPitches);

  // The top and bottom strips span the full width, the side strips only the inner rows, so the
  // corners are not converted twice.
  const CodecRect strips[4] = {
      {r.left, r.top, r.right, in.top},
      {r.left, in.bottom, r.right, r.bottom},
      {r.left, in.top, in.left, in.bottom},
      {in.right, in.top, r.right, in.bottom},
  };
  const bool differs[4] = {in.top != r.top, in.bottom != r.bottom, in.left != r.left, in.right != r.right};
  for (int i = 0; i < 4; ++i)
    if (differs[i] && !Empty(strips[i]))
      CodecConvertPassRun(p1, dstPlanes, &strips[i], dstPitches, srcPlanes, srcPitches);
  return CodecOk;
}

CodecStatus CodecConverterMapRect(const CodecConverter* converter, CodecRect* dstRect, CodecRect* srcRect) {
  if (!converter || !dstRect || !srcRect || !converter->pass[0]) return CodecBadArgument;
  auto zero = [](const CodecRect& r) { return !r.left && !r.top && !r.right && !r.bottom; };
  const CodecConvertPass& pass = *converter->pass[0];
  const CodecConvertPlan& plan = *pass.plan;
  const bool toSource = zero(*srcRect);
  // One rectangle has to be all zero, as that selects the direction. If both are, the mapping goes
  // from target to source.
  if (!toSource && !zero(*dstRect)) return CodecBadArgument;
  const bool bilinear = plan.interpolate[0] != 0;

  if (toSource) {
    CodecRect r = *dstRect;
    const CodecRect area = {0, 0, pass.dstWidth, pass.dstHeight};
    // The mapping works relative to the target origin, which is why the mirror area starts at 0.
    r.left -= pass.dstOriginX;
    r.right -= pass.dstOriginX;
    r.top -= pass.dstOriginY;
    r.bottom -= pass.dstOriginY;
    if (plan.mirrorY) CodecRectMirrorY(&area, &r);
    if (plan.mirrorX) CodecRectMirrorX(&area, &r);
    if (plan.transpose) CodecRectTranspose(&r);
    // Bilinear sampling lines up pixel centres: half a step less half a source pixel, in 16.16.
    // Step 0x20000 gives +0.5 and step 0x8000 gives -0.25. The step is unsigned, so it is
    // converted before the subtraction that may go below zero.
    const int64_t ox = bilinear ? static_cast<int64_t>(static_cast<double>(plan.stepX >> 1) - 32768.0) : 0;
    const int64_t oy = bilinear ? static_cast<int64_t>(static_cast<double>(plan.stepY >> 1) - 32768.0) : 0;
    // Added to the last sample position to form the exclusive edge. Bilinear needs the following
    // neighbour as well and gets one sample beyond that.
    const int64_t m = bilinear ? 3 : 1;
    const int64_t sx = plan.stepX, sy = plan.stepY;
    // At step 0x20000, target columns 10..20 map to source 20..39 with nearest sampling and to
    // 20..41 with bilinear.
    int64_t left = (r.left * sx + ox) >> 16;
    int64_t top = (r.top * sy + oy) >> 16;
    int64_t right = (((r.right - 1) * sx + ox) >> 16) + m;
    int64_t bottom = (((r.bottom - 1) * sy + oy) >> 16) + m;
    const CodecRect& c = plan.clip;
    // The clip is relative to the source origin, so it is applied before the origin is added. The
    // lower bound of 0 also catches the -1 that a bilinear offset of -0.25 gives for the first
    // pixel.
    bottom = std::clamp<int64_t>(bottom, 0, c.bottom);
    top = std::max<int64_t>({top, 0, c.top});
    left = std::max<int64_t>({left, 0, c.left});
    right = std::clamp<int64_t>(right, 0, c.right);
    *srcRect = {static_cast<int32_t>(left + plan.srcOriginX), static_cast<int32_t>(top + plan.srcOriginY),
                static_cast<int32_t>(right + plan.srcOriginX),
                static_cast<int32_t>(bottom + plan.srcOriginY)};
    return CodecOk;
  }

  // Source to target: walk the inverse orientation.
  CodecRect r = *srcRect;
  r.left -= plan.srcOriginX;
  r.right -= plan.srcOriginX;
  r.top -= plan.srcOriginY;
  r.bottom -= plan.srcOriginY;
  // Codes 3 and 5, the quarter turns, undo each other; the other six are their own inverses.
  uint32_t inv = pass.orientation;
  if (inv == 3)
    inv = 5;
  else if (inv == 5)
    inv = 3;
  const CodecRect area = {0, 0, pass.srcWidth, pass.srcHeight};
  if (inv & 4u) CodecRectMirrorY(&area, &r);
  if (inv & 2u) CodecRectMirrorX(&area, &r);
  uint32_t stepX = plan.stepX, stepY = plan.stepY;
  int32_t srcW = pass.srcWidth, srcH = pass.srcHeight;
  // After the transpose the horizontal range runs along source y, so steps and sizes change places
  // with it. The plan itself stays untouched because these are copies.
  if (inv & 1u) {
    CodecRectTranspose(&r);
    std::swap(stepX, stepY);
    std::swap(srcW, srcH);
  }
  auto map = [&](int32_t lo, int32_t hi, uint32_t step, int32_t size, int32_t limit, int32_t* outLo,
                 int32_t* outHi) {
    const int64_t off = bilinear ? static_cast<int64_t>(0x8000) - static_cast<int64_t>(step / 2) : 0;
    // A range reaching the image edge is mapped from the edge itself, so that the last target
    // pixels are included. Enlarging 100 to 200 with nearest sampling, hi = 100 gives 201, cut to
    // 200 by the limit; mapping sample 99 would end at 199 and lose a pixel.
    const int64_t b = hi == size ? hi : hi - 1;
    int64_t hiT = std::max<int64_t>(0, (b << 16) + off) / step + 1;
    const int64_t loT = std::max<int64_t>(0, (static_cast<int64_t>(lo) << 16) + off) / step;
    hiT = std::min<int64_t>(hiT, limit);
    *outLo = static_cast<int32_t>(loT);
    *outHi = static_cast<int32_t>(hiT);
  };
  CodecRect t;
  map(r.top, r.bottom, stepY, srcH, pass.dstHeight, &t.top, &t.bottom);
  map(r.left, r.right, stepX, srcW, pass.dstWidth, &t.left, &t.right);
  // The origin is added last because the limits above are sizes counted from 0.
  t.left += pass.dstOriginX;
  t.right += pass.dstOriginX;
  t.top += pass.dstOriginY;
  t.bottom += pass.dstOriginY;
  *dstRect = t;
  return CodecOk;
}
