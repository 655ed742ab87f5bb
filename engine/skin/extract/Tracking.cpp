/*
 * Carries skin detection results from call to call: each tracked face has a sliding window of
 * colour histograms with running sums, and the context holds a short history of face rectangles
 * and masks. A new histogram pair enters the sums as the oldest leaves, so the colour model
 * follows recent calls without recounting old ones. Stored masks are blended into a new one with
 * weights that depend on how far the face has moved since. Rectangle and mask slots are matched by
 * index, so both histories must advance in step. The context owns what is stored, and
 * Dermisk_ResetTracking releases it.
 */
#include "engine/skin/extract/Tracking.h"

#include <cstdlib>
#include <cstring>

namespace {

// Plane values that count as skin and background; a pixel with any other value enters neither
// histogram.
constexpr int32_t kSkinKey = 255, kBackgroundKey = 0;

// Drops one face's sums and stored histograms and returns it to the state before its first call.
// The null sums and the zero storedCalls belong together: they make the next accumulation start
// new sums in slot 0. Rectangles and masks are not touched.
void FreeFaceModel(Dermisk_Context* ctx, int32_t f) {
  MemMgr* mgr = ctx->mgr;
  MemFree(mgr, ctx->skinSum[f]);
  MemFree(mgr, ctx->backgroundSum[f]);
  ctx->skinSum[f] = ctx->backgroundSum[f] = nullptr;
  for (int32_t k = 0; k < DERMISK_MODEL_CALLS; ++k) {
    MemFree(mgr, ctx->skinHist[k][f]);
    MemFree(mgr, ctx->backgroundHist[k][f]);
    ctx->skinHist[k][f] = ctx->backgroundHist[k][f] = nullptr;
    ctx->skinCount[k][f] = ctx->backgroundCount[k][f] = 0;
  }
  ctx->skinPixelSum[f] = ctx->backgroundPixelSum[f] = 0;
  ctx->storedCalls[f] = 0;
}

void FreeStoredMask(MemMgr* mgr, Dermisk_Mask* m) {
  // History slots may be null, because Dermisk_PushMask stores null when it cannot make a copy.
  if (m == nullptr) return;
  Dermisk_FreeMask(mgr, m);
  MemFree(mgr, m);
}

// count is in elements, not bytes. The caller owns the result and gets null without memory.
int32_t* Copy(MemMgr* mgr, const int32_t* src, int32_t count) {
  auto* p = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(count) * 4u));
  if (p != nullptr) std::memcpy(p, src, static_cast<size_t>(count) * 4);
  return p;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// Overwrites pointers without releasing them, so it suits a context that holds nothing yet; one
// already in use goes through Dermisk_ResetTracking. The memory manager pointer is left as it is.
void Dermisk_InitTracking(Dermisk_Context* ctx) {
  if (ctx == nullptr) return;
  ctx->trackedCalls = 0;
  ctx->tracking = 0;
  std::memset(ctx->skinSum, 0, sizeof(ctx->skinSum));
  std::memset(ctx->backgroundSum, 0, sizeof(ctx->backgroundSum));
  std::memset(ctx->skinHist, 0, sizeof(ctx->skinHist));
  std::memset(ctx->backgroundHist, 0, sizeof(ctx->backgroundHist));
  std::memset(ctx->skinPixelSum, 0, sizeof(ctx->skinPixelSum));
  std::memset(ctx->backgroundPixelSum, 0, sizeof(ctx->backgroundPixelSum));
  std::memset(ctx->skinCount, 0, sizeof(ctx->skinCount));
  std::memset(ctx->backgroundCount, 0, sizeof(ctx->backgroundCount));
  std::memset(ctx->prevRect, 0, sizeof(ctx->prevRect));
  std::memset(ctx->storedCalls, 0, sizeof(ctx->storedCalls));
  std::memset(ctx->rectHistory, 0, sizeof(ctx->rectHistory));
  ctx->rectSets = 0;
  std::memset(ctx->maskHistory, 0, sizeof(ctx->maskHistory));
  ctx->maskCount = 0;
  std::memset(ctx->modelBins, 0, sizeof(ctx->modelBins));
}

void Dermisk_ResetTracking(Dermisk_Context* ctx) {
  if (ctx == nullptr) return;
  for (int32_t f = 0; f < DERMISK_MAX_TRACKED_FACES; ++f) {
    FreeFaceModel(ctx, f);
    for (int32_t s = 0; s < DERMISK_HISTORY; ++s) MemFree(ctx->mgr, ctx->rectHistory[s][f]);
  }
  for (int32_t s = 0; s < DERMISK_HISTORY; ++s) FreeStoredMask(ctx->mgr, ctx->maskHistory[s]);
  // Must come after the frees: it clears the rectangle and mask pointers, which would otherwise
  // still refer to released blocks.
  Dermisk_InitTracking(ctx);
}

// Judges whether the 255 pixels of a mask plausibly belong to the face rectangle: 1 accepts, 0
// rejects. Missing arguments also give 1, so the caller goes on as if the check had passed.
int32_t Dermisk_CheckFaceMask(const Dermisk_Plane* plane, const Dermisk_FaceRegion* region) {
  if (plane == nullptr || region == nullptr || plane->rows == nullptr) return 1;
  const int32_t l = region->left, t = region->top, r = region->right, b = region->bottom;
  int32_t all = 0, inside = 0, above = 0, below = 0, left = 0, right = 0;
  for (int32_t y = 0; y < plane->height; ++y) {
    const uint8_t* row = plane->rows[y];
    for (int32_t x = 0; x < plane->width; ++x) {
      if (row[x] != 255) continue;
      ++all;
      // Strict comparisons: pixels on the rectangle's edge lines or in the corner areas outside it
      // count in all but in none of the five zones.
      const bool inX = l < x && x < r, inY = t < y && y < b;
      if (inX && inY)
        ++inside;
      else if (inX && y < t)
        ++above;
      else if (inX && y > b)
        ++below;
      else if (inY && x < l)
        ++left;
      else if (inY && x > r)
        ++right;
    }
  }
  const int64_t area = static_cast<int64_t>(b - t) * (r - l);
  // For a 100 x 100 rectangle at least 1000 skin pixels are needed overall and 625 inside it. A
  // mask covering more than 95% of the plane is rejected too, since it separates nothing.
  if (all < area / 10) return 0;
  if (all > static_cast<int32_t>(static_cast<double>(plane->width) * plane->height * 0.95)) return 0;
  if (inside < area / 16) return 0;
  const int32_t roll = region->roll;
  // One side is left out of the comparison according to the roll: below near 0 degrees, right for
  // 46 to 135, above for 136 to 224 and left for 225 to 315. Skin below an upright face, such as a
  // neck, therefore does not count against it.
  int32_t others;
  if (roll < 46 || roll > 315)
    others = left + right + above;
  else if (roll <= 135)
    others = below + left + above;
  else if (roll <= 224)
    others = below + right + left;
  else
    others = below + right + above;
  return inside >= others ? 1 : 0;
}

// Counts the colours of one face and adds them to its window. Until the window is full, the new
// histograms take the next slot; after that they replace the oldest. On success the two arrays
// pass to the context, so they are not freed here.
int32_t Dermisk_AccumulateColourModel(Dermisk_Context* ctx, const Dermisk_Image* work,
                                      const Dermisk_Plane* facePlane, int32_t f) {
  if (ctx == nullptr || work == nullptr || facePlane == nullptr || f < 0 || f >= DERMISK_MAX_TRACKED_FACES)
    return DERMISK_ERR_NULL;
  int32_t n;
  if (work->format == DERMISK_FMT_BGR24)
    n = 16;
  else if (work->format == DERMISK_FMT_YUV24 || work->format == DERMISK_FMT_YUYV)
    n = 32;
  else
    return DERMISK_ERR_FORMAT;
  // Counting works on a local record, so a failure there leaves the stored model unchanged.
  Dermisk_ColourModel model{};
  model.bins = n;
  int32_t rc = Dermisk_ColourHistograms(ctx->mgr, work, facePlane, kSkinKey, kBackgroundKey, &model);
  if (rc != DERMISK_OK) return rc;
  // Histograms with different bin counts have different lengths and cannot be summed, so a change
  // between BGR and YUV input starts the face's model afresh.
  if (ctx->storedCalls[f] > 0 && ctx->modelBins[f] != n) FreeFaceModel(ctx, f);
  ctx->modelBins[f] = n;
  const int32_t bins = n * n * n;
  const int32_t k = ctx->storedCalls[f];
  if (k >= DERMISK_MODEL_CALLS) {  // five stored calls always come with their sums
    int32_t* ss = ctx->skinSum[f];
    int32_t* bs = ctx->backgroundSum[f];
    const int32_t* os = ctx->skinHist[0][f];
    const int32_t* ob = ctx->backgroundHist[0][f];
    for (int32_t i = 0; i < bins; ++i) {
      // Adds the new call and takes off the oldest in one step, so a bin with sum 40, new count 9
      // and oldest count 5 becomes 44. This has to happen before slot 0 is freed below.
      ss[i] += model.skin[i] - os[i];
      bs[i] += model.background[i] - ob[i];
    }
    ctx->skinPixelSum[f] += model.skinCount - ctx->skinCount[0][f];
    ctx->backgroundPixelSum[f] += model.backgroundCount - ctx->backgroundCount[0][f];
    MemFree(ctx->mgr, ctx->skinHist[0][f]);
    MemFree(ctx->mgr, ctx->backgroundHist[0][f]);
    // Moves pointers and counts down one slot, so slot 0 holds the oldest call again and the last
    // slot is free for the new one.
    for (int32_t c = 1; c < DERMISK_MODEL_CALLS; ++c) {
      ctx->skinHist[c - 1][f] = ctx->skinHist[c][f];
      ctx->backgroundHist[c - 1][f] = ctx->backgroundHist[c][f];
      ctx->skinCount[c - 1][f] = ctx->skinCount[c][f];
      ctx->backgroundCount[c - 1][f] = ctx->backgroundCount[c][f];
    }
    const int32_t last = DERMISK_MODEL_CALLS - 1;
    ctx->skinHist[last][f] = model.skin;
    ctx->backgroundHist[last][f] = model.background;
    ctx->skinCount[last][f] = model.skinCount;
    ctx->backgroundCount[last][f] = model.backgroundCount;
    return DERMISK_OK;
  }
  if (ctx->skinSum[f] != nullptr && ctx->backgroundSum[f] != nullptr) {
    for (int32_t i = 0; i < bins; ++i) {
      ctx->skinSum[f][i] += model.skin[i];
      ctx->backgroundSum[f][i] += model.background[i];
    }
    ctx->skinPixelSum[f] += model.skinCount;
    ctx->backgroundPixelSum[f] += model.backgroundCount;
  } else {
    // The first call copies its histograms into the sums. Sharing the arrays would let later
    // additions change the stored slot, and the subtraction would then take off the wrong amounts.
    int32_t* ss = Copy(ctx->mgr, model.skin, bins);
    int32_t* bs = Copy(ctx->mgr, model.background, bins);
    if (ss == nullptr || bs == nullptr) {
      // Nothing is stored: histograms kept outside the sums would later be subtracted from them.
      MemFree(ctx->mgr, ss);
      MemFree(ctx->mgr, bs);
      MemFree(ctx->mgr, model.skin);
      MemFree(ctx->mgr, model.background);
      return DERMISK_ERR_MEMORY;
    }
    ctx->skinSum[f] = ss;
    ctx->backgroundSum[f] = bs;
    ctx->skinPixelSum[f] = model.skinCount;
    ctx->backgroundPixelSum[f] = model.backgroundCount;
  }
  // The counter is raised after the slot is filled, so storedCalls equals the number of complete
  // entries.
  ctx->skinHist[k][f] = model.skin;
  ctx->backgroundHist[k][f] = model.background;
  ctx->skinCount[k][f] = model.skinCount;
  ctx->backgroundCount[k][f] = model.backgroundCount;
  ctx->storedCalls[f] = k + 1;
  return DERMISK_OK;
}

// Returns a view of the running sums, not a copy. The arrays still belong to the context, must not
// be freed by the caller, and become invalid when the face's model is released. A face without
// stored calls has null arrays, and an index out of range gives an all-zero record.
Dermisk_ColourModel Dermisk_FaceColourModel(const Dermisk_Context* ctx, int32_t f) {
  Dermisk_ColourModel m{};
  if (ctx == nullptr || f < 0 || f >= DERMISK_MAX_TRACKED_FACES) return m;
  m.bins = ctx->modelBins[f];
  m.skinCount = ctx->skinPixelSum[f];
  m.backgroundCount = ctx->backgroundPixelSum[f];
  m.skin = ctx->skinSum[f];
  m.background = ctx->backgroundSum[f];
  return m;
}

// Resamples a crop of the previous mask to the target's size by nearest neighbour, offset by the
// face's shift. One scale, taken from the widths, serves both directions, and crop[3] is not read.
int32_t Dermisk_WarpPrevMask(const Dermisk_Mask* prev, const int32_t* crop, Dermisk_Plane* target, int32_t dx,
                             int32_t dy) {
  if (prev == nullptr || prev->pixels == nullptr || crop == nullptr || target == nullptr ||
      target->rows == nullptr || target->width <= 0 || prev->width <= 0 || prev->height <= 0)
    return DERMISK_ERR_NULL;
  const float f = static_cast<float>(crop[2] - crop[0]) / static_cast<float>(target->width);
  // Source pixels per target pixel in 16.16 fixed point; the 64-bit type keeps i * step from
  // overflowing. For a crop 200 wide and a target 100 wide, f is 2 and step 131072. With crop[0] =
  // 40 and mx = 5, target column 10 reads source column 20 + 40 - 5 = 55.
  const int64_t step = static_cast<int32_t>(f * 65536.0f);
  // Larger shifts are cut to 10 target pixels, expressed in source pixels: 20 when f is 2.
  const auto cap = static_cast<int32_t>(10.0f * f);
  const int32_t mx = dx < cap ? dx : cap, my = dy < cap ? dy : cap;
  for (int32_t i = 0; i < target->height; ++i) {
    const auto row = static_cast<int32_t>(
        Clamp(static_cast<int32_t>((i * step) >> 16) + crop[1] - my, 0, prev->height - 1));
    const uint8_t* src = prev->pixels + static_cast<int64_t>(row) * prev->pitch;
    uint8_t* dst = target->rows[i];
    for (int32_t j = 0; j < target->width; ++j)
      dst[j] = src[Clamp(static_cast<int32_t>((j * step) >> 16) + crop[0] - mx, 0, prev->width - 1)];
  }
  return DERMISK_OK;
}

// Gives one weight per stored mask plus a last one, always 2, for the current mask; the caller
// frees the array. A stored mask weighs more the closer its face centre lies to the present one.
// Only face 0's rectangles are compared.
int32_t* Dermisk_HistoryWeights(const Dermisk_Context* ctx, const int32_t* r, int32_t maskWidth) {
  if (ctx == nullptr || r == nullptr) return nullptr;
  const int32_t c = ctx->maskCount;
  auto* w = static_cast<int32_t*>(MemAlloc(ctx->mgr, static_cast<uint32_t>(c + 1) * 4u));
  if (w == nullptr) return nullptr;
  w[c] = 2;
  const int32_t d = r[2] - r[0];
  for (int32_t i = 0; i < c; ++i) {
    // A slot without a rectangle or mask keeps weight 0 and so drops out of the blend.
    w[i] = 0;
    const int32_t* s = ctx->rectHistory[i][0];
    const Dermisk_Mask* m = ctx->maskHistory[i];
    if (s == nullptr || m == nullptr || m->width <= 0) continue;
    // Stored rectangles are in the pixels of their own mask, so they are brought to the current
    // width before the centres are compared.
    const float scale = static_cast<float>(maskWidth) / static_cast<float>(m->width);
    int32_t q[4];
    for (int32_t k = 0; k < 4; ++k) q[k] = static_cast<int32_t>(static_cast<float>(s[k]) * scale);
    const int32_t ex = std::abs((q[0] + q[2]) / 2 - (r[0] + r[2]) / 2);
    const int32_t ey = std::abs((q[1] + q[3]) / 2 - (r[1] + r[3]) / 2);
    // Both offsets are measured against the face width. For a face 200 wide, a shift of up to 10
    // pixels each way weighs 2, up to 20 weighs 1, and more weighs 0.
    if (ex <= d / 20 && ey <= d / 20)
      w[i] = 2;
    else if (ex <= d / 10 && ey <= d / 10)
      w[i] = 1;
  }
  return w;
}

// Adds weight times the stored mask, read by nearest neighbour, to the accumulator inside box. The
// box must already be clipped to width x height, because a is indexed without a check.
void Dermisk_AccumulateMask(int32_t* acc, int32_t width, int32_t height, const Dermisk_Mask* stored,
                            const int32_t* box, int32_t weight) {
  if (acc == nullptr || stored == nullptr || stored->pixels == nullptr || box == nullptr ||
      stored->width <= 0 || stored->height <= 0 || width <= 0 || height <= 0)
    return;
  // Compares whole-number ratios as a rough test of equal shape: 640 x 480 against 320 x 240 gives
  // 2 and 2 and goes on, and unequal ratios add nothing.
  if (width / stored->width != height / stored->height) return;
  // Step in 16.16 fixed point: a stored height of 240 against 480 gives 32768, so row 101 reads
  // stored row 50.
  const int64_t hs = static_cast<int64_t>(stored->height) * 65536 / height;
  for (int32_t y = box[1]; y < box[3]; ++y) {
    // The height ratio serves both directions; indices stay inside the stored mask.
    const int32_t sy = Clamp(static_cast<int32_t>((y * hs) >> 16), 0, stored->height - 1);
    const uint8_t* src = stored->pixels + static_cast<int64_t>(sy) * stored->pitch;
    int32_t* a = acc + static_cast<int64_t>(y) * width;
    for (int32_t x = box[0]; x < box[2]; ++x)
      a[x] += weight * src[Clamp(static_cast<int32_t>((x * hs) >> 16), 0, stored->width - 1)];
  }
}

void Dermisk_NormaliseMask(const int32_t* acc, Dermisk_Mask* mask, int32_t total) {
  if (acc == nullptr || mask == nullptr || mask->pixels == nullptr || total <= 0) return;
  // Replaces a division per pixel by one multiplication, rounded down. With a total of 4, k is
  // 16384; a pixel at 255 now and 0 in one stored mask of weight 2 sums to 510 and becomes 127.
  const int32_t k = 65536 / total;
  for (int32_t y = 0; y < mask->height; ++y) {
    uint8_t* row = mask->pixels + static_cast<int64_t>(y) * mask->pitch;
    const int32_t* a = acc + static_cast<int64_t>(y) * mask->width;
    for (int32_t x = 0; x < mask->width; ++x)
      if (a[x] != 0) row[x] = static_cast<uint8_t>(Clamp((k * a[x]) >> 16, 0, 255));
  }
}

// Averages the mask with the stored ones around the face and writes the result back. Without
// memory it returns with the mask unchanged, so blending is optional for the caller.
void Dermisk_BlendWithHistory(Dermisk_Context* ctx, Dermisk_Mask* mask, const int32_t* r) {
  if (ctx == nullptr || mask == nullptr || mask->pixels == nullptr || r == nullptr || mask->width <= 0 ||
      mask->height <= 0)
    return;
  const int32_t w = mask->width, h = mask->height;
  // Extends the face rectangle by its own width on the left and right and its own height above and
  // below: 100..180 becomes 20..260. The clipping that follows keeps the accumulator indices in
  // range.
  int32_t box[4] = {2 * r[0] - r[2], 2 * r[1] - r[3], 2 * r[2] - r[0], 2 * r[3] - r[1]};
  box[0] = box[0] < 0 ? 0 : box[0];
  box[1] = box[1] < 0 ? 0 : box[1];
  box[2] = box[2] > w ? w : box[2];
  box[3] = box[3] > h ? h : box[3];
  const int64_t bytes = static_cast<int64_t>(w) * h * 4;
  if (bytes > INT32_MAX) return;
  auto* acc = static_cast<int32_t*>(MemAlloc(ctx->mgr, static_cast<uint32_t>(bytes)));
  int32_t* weights = Dermisk_HistoryWeights(ctx, r, w);
  if (acc == nullptr || weights == nullptr) {
    MemFree(ctx->mgr, acc);
    MemFree(ctx->mgr, weights);
    return;
  }
  std::memset(acc, 0, static_cast<size_t>(bytes));
  // The mask itself goes in first with weight 2, matching the initial total. The sums are finished
  // before the mask is overwritten, so its old values are still there to be read.
  Dermisk_AccumulateMask(acc, w, h, mask, box, 2);
  int32_t total = 2;
  for (int32_t i = 0; i < ctx->maskCount; ++i) {
    if (weights[i] == 0) continue;
    Dermisk_AccumulateMask(acc, w, h, ctx->maskHistory[i], box, weights[i]);
    total += weights[i];
  }
  Dermisk_NormaliseMask(acc, mask, total);
  MemFree(ctx->mgr, acc);
  MemFree(ctx->mgr, weights);
}

// Stores a scaled copy of one face's rectangle. While the history fills, a nonzero firstFace
// closes the current set, so that call must be the last of its set: later faces would land in the
// next slot.
void Dermisk_PushFaceRect(Dermisk_Context* ctx, const int32_t* rect, int32_t f, float scale,
                          int32_t firstFace) {
  if (ctx == nullptr || rect == nullptr || f < 0 || f >= DERMISK_MAX_TRACKED_FACES) return;
  auto* copy = static_cast<int32_t*>(MemAlloc(ctx->mgr, 16));
  // Without memory a null entry is stored, so the slot numbers still advance and
  // Dermisk_HistoryWeights skips the entry.
  if (copy != nullptr)
    for (int32_t k = 0; k < 4; ++k) copy[k] = static_cast<int32_t>(static_cast<float>(rect[k]) * scale);
  if (ctx->rectSets < DERMISK_HISTORY) {
    const int32_t slot = ctx->rectSets;
    // The slot may already hold a rectangle if an earlier push for this face did not close the
    // set.
    MemFree(ctx->mgr, ctx->rectHistory[slot][f]);
    ctx->rectHistory[slot][f] = copy;
    if (firstFace) ++ctx->rectSets;
    return;
  }
  MemFree(ctx->mgr, ctx->rectHistory[0][f]);
  // With a full history each face shifts its own column, so the order of faces within a set no
  // longer matters.
  for (int32_t s = 1; s < DERMISK_HISTORY; ++s) ctx->rectHistory[s - 1][f] = ctx->rectHistory[s][f];
  ctx->rectHistory[DERMISK_HISTORY - 1][f] = copy;
}

// Appends a deep copy, so the caller keeps ownership of its mask. A failed copy still takes a
// slot, as null, which keeps mask and rectangle indices aligned.
void Dermisk_PushMask(Dermisk_Context* ctx, const Dermisk_Mask* mask) {
  if (ctx == nullptr || mask == nullptr) return;
  auto* copy = static_cast<Dermisk_Mask*>(MemAlloc(ctx->mgr, sizeof(Dermisk_Mask)));
  if (copy != nullptr) {
    if (Dermisk_AllocMask(ctx->mgr, copy, mask->width, mask->height) != DERMISK_OK ||
        (copy->pixels == nullptr && mask->pixels != nullptr)) {
      // Freeing the record is enough here, since its pixels are null in both of these cases.
      MemFree(ctx->mgr, copy);
      copy = nullptr;
    } else if (mask->pixels != nullptr) {
      // Copies row by row because the source pitch may differ from the one Dermisk_AllocMask
      // chose.
      for (int32_t y = 0; y < mask->height; ++y)
        std::memcpy(copy->pixels + static_cast<int64_t>(y) * copy->pitch,
                    mask->pixels + static_cast<int64_t>(y) * mask->pitch, static_cast<size_t>(mask->width));
    }
  }
  if (ctx->maskCount < DERMISK_HISTORY) {
    ctx->maskHistory[ctx->maskCount++] = copy;
    return;
  }
  // The oldest mask is released before the shift overwrites its pointer, and the last slot then
  // takes the new copy.
  FreeStoredMask(ctx->mgr, ctx->maskHistory[0]);
  for (int32_t s = 1; s < DERMISK_HISTORY; ++s) ctx->maskHistory[s - 1] = ctx->maskHistory[s];
  ctx->maskHistory[DERMISK_HISTORY - 1] = copy;
}
