// Band processing: the row-pointer arrays of each stage, the window and output rectangle of a band,
// the line buffers that carry a band's last rows to the next band of the same pass, the plane copies
// and fills that follow the kernel, and the two stage runners.
//
// Semi-planar images keep their chroma in one interleaved row per two image rows, addressed through
// two pointers one byte apart. Every copy, fill and carry of such a row covers whole pairs
// [left & ~1, right rounded up to even) from the row's start, cut to the image's chroma row of
// (width + 1) & ~1 bytes, so nothing before or after the row is read or written.

#include <algorithm>

#include "codec/CodecMemory.h"
#include "imagefx/EffectObject.h"
#include "imagefx/EffectRowStage.h"

namespace {

constexpr int32_t kSemiPlanarSlack = 4;  // line-buffer room for whole chroma pairs

bool IsSemiPlanarChroma(const ImageEffectObject* o, uint32_t p) {
  return p > 0 && EffectIsSemiPlanar(o->formatClass);
}

// Byte offset of plane p's pointer from the start of the interleaved row it shares with the other
// chroma plane: 1 for the later pointer (class 48: plane 1, class 49: plane 2), else 0.
int32_t PairOffset(const ImageEffectObject* o, uint32_t p) {
  if (!IsSemiPlanarChroma(o, p)) return 0;
  return (o->formatClass == EffectClassSemiPlanarCrCb) == (p == 1) ? 1 : 0;
}

int32_t ChromaRowBytes(const ImageEffectObject* o) {
  return (o->sourceWidth + 1) & ~1;
}

// The interleaved bytes [begin, end) of columns left..right - 1, from the row's start.
void PairSpan(const ImageEffectObject* o, int32_t left, int32_t right, int32_t* begin, int32_t* end) {
  *begin = left & ~1;
  *end = std::min((right + 1) & ~1, ChromaRowBytes(o));
}

ImageEffectStage& StageOf(ImageEffect* effect, uint32_t k) {
  return effect->slots[0]->stages[k];
}

// ---------------------------------------------------------------------------------------------
// Windows.

// The part of the band that every auxiliary image the object reads covers (the blends only). An
// all-zero band stands for the whole source. The bottom is not cut to the source here; the caller's
// clamp does that.
ImageEffectRect FitWindowToAux(const ImageEffectObject* o, const ImageEffectAuxRect& rect) {
  ImageEffectRect r = rect.band;
  if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) r = {0, 0, o->sourceWidth, o->sourceHeight};
  int64_t left = r.left, top = r.top, right = std::min(r.right, o->sourceWidth), bottom = r.bottom;
  if (o->auxAPresent) {
    left = std::max<int64_t>(left, rect.auxAX);
    top = std::max<int64_t>(top, rect.auxAY);
    right = std::min(right, int64_t{rect.auxAX} + o->auxAWidth);
    bottom = std::min(bottom, int64_t{rect.auxAY} + o->auxAHeight);
  }
  if (o->auxBPresent) {
    left = std::max<int64_t>(left, rect.auxBX);
    top = std::max<int64_t>(top, rect.auxBY);
    right = std::min(right, int64_t{rect.auxBX} + o->auxBWidth);
    bottom = std::min(bottom, int64_t{rect.auxBY} + o->auxBHeight);
  }
  // Kept within the band (an image beside it leaves it empty), so the values fit 32 bits.
  auto across = [&](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, r.left, std::max(r.left, r.right)));
  };
  auto down = [&](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, r.top, std::max(r.top, r.bottom)));
  };
  return {across(left), down(top), across(right), down(bottom)};
}

int32_t SetEffectWindow(ImageEffectObject* o, const ImageEffectAuxRect* rect) {
  ImageEffectRect w;
  if (rect != nullptr) {
    const ImageEffectRect& band = rect->band;
    if (band.top >= band.bottom || band.left >= band.right) return ImageEffectBadArgument;
    w = o->fitToAux ? FitWindowToAux(o, *rect) : band;
  } else if (o->fitToAux) {
    w = FitWindowToAux(o, ImageEffectAuxRect{});
  } else {
    w = {0, 0, o->sourceWidth, o->sourceHeight};
  }
  w.left = std::max(w.left, 0);
  w.top = std::max(w.top, 0);
  w.right = std::min(w.right, o->sourceWidth);
  w.bottom = std::min(w.bottom, o->sourceHeight);
  o->window = w;
  return ImageEffectOk;
}

// Moves the auxiliary planes back by their images' offsets, so that they are addressed in image
// coordinates as the source is. Plane 0's byte step serves every plane, as apply's own move does
// (the semi-planar codes have no bits per pixel to take it from).
void RebaseAuxPlanes(ImageEffectObject* first, const ImageEffectAuxRect* rect) {
  if (rect == nullptr) return;
  if (first->auxAPresent)
    for (uint32_t p = 0; p < first->planeCount; ++p)
      first->auxA.plane[p] -= int64_t{rect->auxAX / first->xFactor[p]} * first->sampleBytes[0] +
                              int64_t{rect->auxAY / first->yFactor[p]} * first->auxA.pitch[p];
  if (first->auxBPresent) first->auxBPlane -= rect->auxBX + int64_t{rect->auxBY} * first->auxBPitch;
}

void ResetBandState(ImageEffectObject* first, ImageEffectStage& stage) {
  stage.ringSlot[0] = stage.ringWraps[0] = 0;
  first->progress = {0, 0, 0, 0};
  first->startedAtTop = false;
  // The mosaics' per-column cell state starts anew.
  if ((first->effectId == 0x4200 || first->effectId == 0x7B00) && first->params[0] > 0 &&
      first->table.data != nullptr) {
    const int64_t bytes = (int64_t{first->targetWidth} + first->params[0]) / first->params[0] * 4;
    CodecMemSet(first->table.data, 0xFF, static_cast<int32_t>(std::min<int64_t>(bytes, first->table.size)));
  }
}

// Rows of this band the next band of the pass needs.
int32_t ContinueBand(ImageEffectObject* first, ImageEffectStage& stage) {
  const ImageEffectRect& w = first->window;
  const ImageEffectRect& prev = first->previousWindow;
  if (w.top != prev.bottom || w.left != prev.left || w.right != prev.right) ResetBandState(first, stage);
  first->previousWindow = w;
  return std::min(stage.rowsAbove + stage.rowsBelow, w.bottom - w.top);
}

bool OutputRectOfBand(ImageEffectObject* first, const ImageEffectStage& stage, ImageEffectRect* out) {
  const ImageEffectRect& w = first->window;
  const int32_t width = first->sourceWidth, height = first->sourceHeight;
  const int32_t buffered = stage.ringWraps[0] * stage.windowRows + stage.ringSlot[0];
  if (w.top == 0) first->startedAtTop = true;
  const int32_t above = stage.rowsAbove;
  const int32_t firstRow = first->startedAtTop ? w.top - above : w.top - std::min(buffered - above, above);
  *out = {w.left, std::max(first->progress.bottom, firstRow), w.right, w.bottom - stage.rowsBelow};
  if (w.bottom >= height) out->bottom = height;
  if (out->left != 0) out->left = w.left + stage.colsLeft;
  if (w.right != width) out->right = w.right - stage.colsRight;
  bool empty = false;
  if (out->top >= out->bottom) {
    out->bottom = out->top;
    empty = true;
  }
  if (out->left >= out->right) {
    out->right = out->left;
    empty = true;
  }
  return !empty;
}

// ---------------------------------------------------------------------------------------------
// Row pointers.

// Plane row of image row r for plane p.
int32_t PlaneRow(const ImageEffectObject* o, uint32_t p, int32_t r) {
  return p > 0 && o->yFactor[1] == 2 ? r / 2 : r;
}

void ReplicateTopRows(ImageEffectStage& stage, uint32_t p) {
  for (int32_t k = 1; k <= stage.rowsAbove; ++k) stage.inRows[p][-k] = stage.inRows[p][0];
}

void ReplicateBottomRows(const ImageEffectObject* o, ImageEffectStage& stage, uint32_t p) {
  const int32_t h = o->sourceHeight;
  const int32_t last = PlaneRow(o, p, h - 1);
  const int32_t end = PlaneRow(o, p, h + stage.rowsBelow - 1);
  for (int32_t e = last + 1; e <= end; ++e) stage.inRows[p][e] = stage.inRows[p][last];
}

void BuildSourceRows(const ImageEffectObject* first, ImageEffectStage& stage) {
  const ImageEffectRect& w = first->window;
  for (uint32_t p = 0; p < first->planeCount; ++p) {
    uint8_t* base = first->source.plane[p];
    const int32_t pitch = first->source.pitch[p];
    for (int32_t r = w.top; r < w.bottom; ++r) {
      const int32_t e = PlaneRow(first, p, r);
      stage.inRows[p][e] = base + int64_t{e} * pitch;
    }
    if (stage.rowsAbove > 0 && w.top == 0) ReplicateTopRows(stage, p);
    if (w.bottom == first->sourceHeight && stage.rowsBelow > 0) ReplicateBottomRows(first, stage, p);
    if (first->auxAPresent) {
      uint8_t* aux = first->auxA.plane[p];
      const int32_t auxPitch = first->auxA.pitch[p];
      for (int32_t r = w.top; r < w.bottom; ++r) {
        const int32_t e = PlaneRow(first, p, r);
        stage.auxARows[p][e] = aux + int64_t{e} * auxPitch;
      }
    }
  }
  if (first->auxBPresent)
    for (int32_t r = w.top; r < w.bottom; ++r)
      stage.auxBRows[r] = first->auxBPlane + int64_t{r} * first->auxBPitch;
}

void BuildTargetRows(const ImageEffectObject* first, ImageEffectStage& stage, const ImageEffectRect& out) {
  const ImageEffectRect& w = first->window;
  for (uint32_t p = 0; p < first->planeCount; ++p) {
    if (first->target.plane[p] == nullptr) continue;
    const int32_t pitch = first->target.pitch[p];
    uint8_t* base =
        first->target.plane[p] + int64_t{pitch} * (w.top / first->yFactor[p] - out.top / first->yFactor[p]) +
        int64_t{first->sampleBytes[p]} * (w.left / first->xFactor[p] - out.left / first->xFactor[p]);
    for (int32_t r = out.top; r < out.bottom; ++r) {
      const int32_t e = PlaneRow(first, p, r);
      stage.outRows[p][e] = base + int64_t{e} * pitch;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Line buffers.

int32_t LinePitch(const ImageEffectObject* o, uint32_t p, int32_t width) {
  const int32_t w4 = (width + 3) & ~3;
  return o->sampleBytes[p] * w4 + (IsSemiPlanarChroma(o, p) ? kSemiPlanarSlack : 0);
}

int64_t LineBufferBytes(ImageEffect* effect, int32_t width) {
  const ImageEffectObject* first = effect->slots[0];
  int64_t size = 0;
  for (uint32_t k = 0; k < first->stageCount; ++k)
    for (uint32_t p = 0; p < first->planeCount; ++p)
      size += int64_t{StageOf(effect, k).windowRows} * LinePitch(first, p, width);
  return size;
}

// Cuts the zeroed block stage after stage into each stage's rings; every ring starts empty.
void CutLineBuffers(ImageEffect* effect, uint8_t* block, int32_t size, int32_t width) {
  ImageEffectObject* first = effect->slots[0];
  ImageEffectStage& s0 = first->stages[0];
  CodecMemSet(block, 0, size);
  uint8_t* at = block;
  for (uint32_t k = 0; k < first->stageCount; ++k) {
    ImageEffectStage& st = StageOf(effect, k);
    for (uint32_t p = 0; p < first->planeCount; ++p) {
      st.linePitch[p] = LinePitch(first, p, width);
      st.lineBuffer[p] = at;
      at += int64_t{st.windowRows} * st.linePitch[p];
    }
    st.ringSlot[0] = st.ringSlot[1] = st.ringSlot[2] = 0;
    st.ringWraps[0] = st.ringWraps[1] = st.ringWraps[2] = 0;
  }
  s0.lineBuffer[0] = block;
  s0.buffersReady = true;
  s0.bufferWidth = width;
}

// The first line-buffer block of the handle, for bands `width` pixels wide.
int32_t AllocLineBuffers(ImageEffect* effect, int32_t width) {
  const int64_t size = LineBufferBytes(effect, width);
  if (size > INT32_MAX) return ImageEffectNoMemory;
  if (size == 0) return ImageEffectOk;
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, int32_t(size)));
  if (block == nullptr) return ImageEffectNoMemory;
  CutLineBuffers(effect, block, int32_t(size), width);
  return ImageEffectOk;
}

// The block for another band width; when it cannot be had the previous one stays.
int32_t ResizeLineBuffers(ImageEffect* effect, int32_t width) {
  const int64_t size = LineBufferBytes(effect, width);
  if (size > INT32_MAX) return ImageEffectNoMemory;
  if (size == 0) return ImageEffectOk;
  ImageEffectStage& s0 = effect->slots[0]->stages[0];
  auto* block = static_cast<uint8_t*>(CodecMemRealloc(nullptr, s0.lineBuffer[0], int32_t(size)));
  if (block == nullptr) return ImageEffectNoMemory;
  CutLineBuffers(effect, block, int32_t(size), width);
  return ImageEffectOk;
}

int32_t PrepareLineBuffers(ImageEffect* effect, int32_t width) {
  const ImageEffectStage& s0 = effect->slots[0]->stages[0];
  if (!s0.buffersReady) return AllocLineBuffers(effect, width);
  return s0.bufferWidth == width ? ImageEffectOk : ResizeLineBuffers(effect, width);
}

// The next ring slot of plane p of a stage.
uint8_t* NextRingLine(ImageEffectStage& st, uint32_t p) {
  if (st.ringSlot[p] >= st.windowRows) {
    ++st.ringWraps[p];
    st.ringSlot[p] = 0;
  }
  uint8_t* line = st.lineBuffer[p] + int64_t{st.ringSlot[p]} * st.linePitch[p];
  ++st.ringSlot[p];
  return line;
}

void CarryRows(const ImageEffectObject* first, ImageEffectStage& stage, int32_t keep) {
  const ImageEffectRect& w = first->window;
  const int32_t c = w.bottom - keep;
  for (uint32_t p = 0; p < first->planeCount; ++p) {
    const int32_t xs = first->xFactor[p] - 1, ys = first->yFactor[p] - 1;
    const int32_t bytes = first->sampleBytes[p];
    int32_t begin, end;  // bytes of the row to keep, from the plane pointer (semi-planar: row start)
    if (IsSemiPlanarChroma(first, p)) {
      PairSpan(first, w.left, w.right, &begin, &end);
    } else {
      begin = (w.left >> xs) * bytes;
      end = ((w.right + xs) >> xs) * bytes;
    }
    const int32_t pair = PairOffset(first, p);
    const int32_t firstRow = c >> ys;
    for (int32_t q = firstRow; q < ((w.bottom + ys) >> ys); ++q) {
      uint8_t* line = NextRingLine(stage, p);
      const uint8_t* rowStart = stage.inRows[p][q] - pair;
      CodecMemCopy(line, rowStart + begin, end - begin);
      stage.inRows[p][q] = line - begin + pair;
    }
    if (firstRow == 0) ReplicateTopRows(stage, p);
  }
}

// ---------------------------------------------------------------------------------------------
// Plane copies and fills after the kernel.

void CopyOrFillPlane(const ImageEffectObject* first, ImageEffectStage& stage, uint32_t p,
                     const ImageEffectRect& out, bool copy, uint8_t value) {
  const int32_t xs = first->xFactor[p] - 1, ys = first->yFactor[p] - 1;
  const int32_t b = first->sampleBytes[0];
  int32_t begin, end;
  if (IsSemiPlanarChroma(first, p)) {
    PairSpan(first, out.left, out.right, &begin, &end);
  } else if (p == 0) {
    begin = out.left * b;
    end = out.right * b;
  } else {
    begin = b * (out.left >> xs);
    end = begin + b * ((out.right + xs - (out.left & ~1)) >> xs);
    // A chroma plane of a subsampled format holds (width + xs) >> xs samples a row.
    end = std::min(end, b * ((first->sourceWidth + xs) >> xs));
  }
  if (end <= begin) return;
  const int32_t pair = PairOffset(first, p);
  const int32_t rowEnd = p == 0 ? out.bottom : (out.bottom + ys) >> ys;
  for (int32_t r = p == 0 ? out.top : out.top >> ys; r < rowEnd; ++r) {
    uint8_t* t = stage.outRows[p][r] - pair;
    if (copy)
      CodecMemCopy(t + begin, stage.inRows[p][r] - pair + begin, end - begin);
    else
      CodecMemSet(t + begin, value, end - begin);
  }
}

void CopyOrFillPlanes(const ImageEffectObject* first, ImageEffectStage& stage, const ImageEffectRect& out) {
  const uint32_t flags = stage.planeFlags;
  for (uint32_t p = 0; p < first->planeCount; ++p) {
    if (first->target.plane[p] == nullptr) continue;
    const bool copyFlag = (flags & (EffectCopyPlane0 << p)) != 0;
    const bool fillFlag = (flags & (EffectFillPlane0 << p)) != 0;
    const bool distinct =
        first->source.plane[p] != nullptr && first->source.plane[p] != first->target.plane[p];
    if (copyFlag && distinct)
      CopyOrFillPlane(first, stage, p, out, true, 0);
    else if (fillFlag)
      CopyOrFillPlane(first, stage, p, out, false, static_cast<uint8_t>(stage.fill[p]));
  }
  // Semi-planar chroma flagged for one plane only stands for the whole pairs (both bytes): done
  // above through that plane's span, which covers both.
}

// ---------------------------------------------------------------------------------------------
// Shared opening of both runners: planes, windows, empty-window test.

enum class Opening { Run, Done, Fail };

// Odd offsets of image A would pair its chroma samples with other pixels' where chroma is subsampled
// or paired.
bool AuxOffsetsFit(const ImageEffectObject* o, const ImageEffectAuxRect* rect) {
  if (rect == nullptr || !o->auxAPresent) return true;
  int32_t across = EffectIsSemiPlanar(o->formatClass) ? 2 : 1, down = 1;
  for (uint32_t p = 1; p < o->planeCount; ++p) {
    across = std::max(across, o->xFactor[p]);
    down = std::max(down, o->yFactor[p]);
  }
  return rect->auxAX % across == 0 && rect->auxAY % down == 0;
}

// BindPlanes: the call's planes in the first object, the auxiliary ones that it reads.
void BindPlanes(ImageEffectObject* first, const EffectPlaneBinding& target, const EffectPlaneBinding& source,
                const EffectPlaneBinding* auxA, const EffectPlaneBinding* auxB) {
  first->target = target;
  first->source = source;
  first->auxA = first->auxAPresent ? *auxA : EffectPlaneBinding{};
  first->auxBPitch = first->auxBPresent ? auxB->pitch[0] : 0;
  first->auxBPlane = first->auxBPresent ? auxB->plane[0] : nullptr;
}

Opening OpenBand(ImageEffect* effect, const EffectPlaneBinding& target, const EffectPlaneBinding& source,
                 const EffectPlaneBinding* auxA, const EffectPlaneBinding* auxB, ImageEffectAuxRect* rect,
                 int32_t* status) {
  ImageEffectObject* first = effect->slots[0];
  *status = ImageEffectBadArgument;
  // An auxiliary image the effect reads and the call does not give: refused before anything changes.
  if (first->auxAPresent) {
    if (auxA == nullptr) return Opening::Fail;
    for (uint32_t p = 0; p < first->planeCount; ++p)
      if (auxA->plane[p] == nullptr) return Opening::Fail;
  }
  if (first->auxBPresent && (auxB == nullptr || auxB->plane[0] == nullptr)) return Opening::Fail;
  if (!AuxOffsetsFit(first, rect)) return Opening::Fail;
  *status = ImageEffectOk;
  BindPlanes(first, target, source, auxA, auxB);
  for (uint32_t i = 0; i < effect->slotCount; ++i) {
    *status = SetEffectWindow(effect->slots[i], rect);
    if (*status != ImageEffectOk) return Opening::Fail;
  }
  const ImageEffectRect& w = first->window;
  if (w.top >= w.bottom || w.left >= w.right) {
    if (rect != nullptr) rect->band = {w.left, w.top, w.left, w.top};
    return Opening::Done;
  }
  if (first->fitToAux) RebaseAuxPlanes(first, rect);
  return Opening::Run;
}

ImageEffectRows RowsOf(uint8_t** const rows[3]) {
  return {{rows[0], rows[1], rows[2]}};
}

}  // namespace

int32_t AllocRowPointerPool(ImageEffect* effect, int32_t height) {
  ImageEffectObject* first = effect->slots[0];
  int64_t entries = 0;
  for (uint32_t k = 0; k < first->stageCount; ++k) {
    const ImageEffectStage& st = StageOf(effect, k);
    entries += int64_t{first->planeCount} * (int64_t{st.rowsAbove} + height + st.rowsBelow + height);
    if (first->auxAPresent) entries += int64_t{first->planeCount} * height;
    if (first->auxBPresent) entries += height;
  }
  const int64_t bytes = entries * int64_t{sizeof(uint8_t*)};
  if (bytes > INT32_MAX) return ImageEffectNoMemory;
  auto** pool =
      static_cast<uint8_t**>(CodecMemAlloc(nullptr, static_cast<int32_t>(std::max<int64_t>(bytes, 8))));
  if (pool == nullptr) return ImageEffectNoMemory;
  CodecMemSet(pool, 0, static_cast<int32_t>(std::max<int64_t>(bytes, 8)));
  first->rowPointerPool = pool;
  uint8_t** at = pool;
  for (uint32_t k = 0; k < first->stageCount; ++k) {
    ImageEffectStage& st = StageOf(effect, k);
    for (uint32_t p = 0; p < first->planeCount; ++p) {
      st.inRows[p] = at + st.rowsAbove;
      at += st.rowsAbove + height + st.rowsBelow;
    }
    for (uint32_t p = 0; p < first->planeCount; ++p) {
      st.outRows[p] = at;
      at += height;
    }
    if (first->auxAPresent)
      for (uint32_t p = 0; p < first->planeCount; ++p) {
        st.auxARows[p] = at;
        at += height;
      }
    if (first->auxBPresent) {
      st.auxBRows = at;
      at += height;
    }
  }
  return ImageEffectOk;
}

int32_t RunSingleStage(ImageEffect* effect, const EffectPlaneBinding& target,
                       const EffectPlaneBinding& source, const EffectPlaneBinding* auxA,
                       const EffectPlaneBinding* auxB, ImageEffectAuxRect* rect) {
  ImageEffectObject* first = effect->slots[0];
  ImageEffectStage& stage = first->stages[0];
  int32_t status;
  const Opening opening = OpenBand(effect, target, source, auxA, auxB, rect, &status);
  if (opening != Opening::Run) return status;
  // Line buffers carry rows to the next band; a band that reaches the image bottom ends its pass and
  // carries nothing, so it needs none.
  const bool carries = first->window.bottom < first->sourceHeight && stage.rowsAbove + stage.rowsBelow > 0;
  if (carries) {
    status = PrepareLineBuffers(
        effect, rect != nullptr ? first->window.right - first->window.left : first->sourceWidth);
    if (status != ImageEffectOk) return status;
  }
  const int32_t keep = ContinueBand(first, stage);
  ImageEffectRect out;
  const bool produces = OutputRectOfBand(first, stage, &out);
  if (rect != nullptr) rect->band = out;
  if (produces) first->progress = out;
  BuildSourceRows(first, stage);
  BuildTargetRows(first, stage, out);
  status = ImageEffectOk;
  if (produces) {
    const ImageEffectRows t = RowsOf(stage.outRows), s = RowsOf(stage.inRows), a = RowsOf(stage.auxARows);
    status = ImageEffectProcessRect(first, &out, &t, &s, first->auxAPresent ? &a : nullptr,
                                    first->auxBPresent ? stage.auxBRows : nullptr);
    if (stage.planeFlags != 0) CopyOrFillPlanes(first, stage, out);
  }
  if (keep > 0 && carries) CarryRows(first, stage, keep);
  return status;
}

// Create refuses auxiliary images for a chain, so no stage here reads one.
int32_t RunStageChain(ImageEffect* effect, const EffectPlaneBinding& target, const EffectPlaneBinding& source,
                      const EffectPlaneBinding* auxA, const EffectPlaneBinding* auxB,
                      ImageEffectAuxRect* rect) {
  ImageEffectObject* first = effect->slots[0];
  const uint32_t n = first->stageCount;
  ImageEffectStage& s0 = first->stages[0];
  const int32_t height = first->sourceHeight;
  int32_t status;
  const Opening opening = OpenBand(effect, target, source, auxA, auxB, rect, &status);
  if (opening != Opening::Run) return status;
  const ImageEffectRect& w = first->window;
  status = PrepareLineBuffers(effect, rect != nullptr ? w.right - w.left : first->sourceWidth);
  if (status != ImageEffectOk) return status;

  // A new pass empties every stage's ring.
  const bool continues = w.top == first->previousWindow.bottom && w.left == first->previousWindow.left &&
                         w.right == first->previousWindow.right;
  if (!continues)
    for (uint32_t k = 1; k < n; ++k) {
      ImageEffectStage& st = StageOf(effect, k);
      st.ringSlot[0] = st.ringWraps[0] = 0;
    }
  const int32_t keep = ContinueBand(first, s0);
  ImageEffectRect out;
  const bool produces = OutputRectOfBand(first, s0, &out);
  BuildSourceRows(first, s0);
  const ImageEffectRect& pr = first->progress;
  if (pr.left == 0 && pr.top == 0 && pr.right == 0 && pr.bottom == 0) {
    first->firstOutputRow = out.top;
    first->progress = {out.left, out.top, out.right, out.top};
  }
  const int32_t previousBottom = first->progress.bottom;
  const int32_t bytes = first->sampleBytes[0];
  const int32_t bufferLeft = w.left * bytes;  // line buffers hold the band's columns from w.left
  int32_t t = w.top;

  if (produces) {
    bool complete = false;
    for (int32_t c = out.top; !complete && (c < out.bottom || out.bottom == height); ++c) {
      bool progressed = false;
      for (uint32_t k = 0; k < n && !complete; ++k) {
        ImageEffectStage& st = StageOf(effect, k);
        ImageEffectObject* object = effect->slots[k];
        int32_t available = st.ringWraps[0] * st.windowRows + st.ringSlot[0];
        if (k == 0) available += w.bottom - w.top;
        if (available < st.rowsBelow + 1 && st.rowsBelow != 0 && available < height) break;
        const ImageEffectRows tRows = RowsOf(st.outRows), sRows = RowsOf(st.inRows);
        if (k + 1 < n) {
          ImageEffectStage& next = StageOf(effect, k + 1);
          const int32_t q = first->firstOutputRow + next.ringWraps[0] * next.windowRows + next.ringSlot[0];
          if (q >= height) continue;
          uint8_t* line = NextRingLine(next, 0) - bufferLeft;
          st.outRows[0][q] = line;
          next.inRows[0][q] = line;
          if (q == 0) ReplicateTopRows(next, 0);
          if (q + 1 == height) ReplicateBottomRows(first, next, 0);
          const ImageEffectRect one{out.left, q, out.right, q + 1};
          status = ImageEffectProcessRect(object, &one, &tRows, &sRows, nullptr, nullptr);
          progressed = true;
        } else {
          const int32_t q = first->progress.bottom;
          if (q >= height) {
            complete = true;
            break;
          }
          first->progress = {first->progress.left, q, first->progress.right, q + 1};
          st.outRows[0][q] = first->target.plane[0] + int64_t{first->target.pitch[0]} * t;
          ++t;
          const ImageEffectRect one{first->progress.left, q, first->progress.right, q + 1};
          status = ImageEffectProcessRect(object, &one, &tRows, &sRows, nullptr, nullptr);
          progressed = true;
        }
      }
      // A drain in which no stage can be served would never end.
      if (!progressed && c >= out.bottom) break;
    }
  }
  if (keep > 0 && w.bottom < height) CarryRows(first, s0, keep);
  if (rect != nullptr) {
    rect->band = {first->progress.left, previousBottom, first->progress.right, first->progress.bottom};
    if (rect->band.bottom < rect->band.top) rect->band.bottom = rect->band.top;
  }
  return status;
}
