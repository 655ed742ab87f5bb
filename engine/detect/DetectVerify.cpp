// Verification of queued candidates on a 50 x 50 patch with the rectangle cascades.
#include <math.h>
#include <stddef.h>
#include <string.h>

#include "engine/detect/Detector.h"
#include "engine/detect/Integral.h"
#include "engine/kit/Image.h"

namespace {

struct SubScale {
  int32_t column;
  double scale;
  int32_t side;
};
constexpr SubScale kSubScales[5] = {
    {2, 1.44, 29}, {3, 1.2, 24}, {1, 1.728, 35}, {4, 1.0, 20}, {0, 2.0736, 41}};

struct Choice {
  int32_t model;
  int32_t divisor;
  bool enlarge;
};

Choice ChooseModel(int32_t n, bool normalised) {
  static const Choice kWork[17] = {
      {0, 29, true},  {0, 29, true},  {1, 29, true},  {2, 29, true},  {3, 29, true}, {4, 29, true},
      {7, 29, true},  {8, 29, true},  {5, 29, true},  {6, 29, true},  {9, 29, true}, {10, 29, true},
      {0, 33, false}, {1, 32, false}, {2, 32, false}, {3, 32, false}, {4, 32, false}};
  static const Choice kNorm[11] = {{0, 29, true},  {0, 29, true},  {1, 29, true},  {2, 29, true},
                                   {3, 29, true},  {4, 29, true},  {0, 33, false}, {1, 32, false},
                                   {2, 32, false}, {3, 32, false}, {4, 32, false}};
  if (normalised) return n >= -1 && n <= 9 ? kNorm[n + 1] : kNorm[1];
  return n >= -1 && n <= 15 ? kWork[n + 1] : kWork[1];
}

int32_t PatchStep(int32_t model, int32_t family, int32_t c, int32_t n) {
  const bool f1 = family == 1;
  switch (model) {
    case 0:
      return 1536;
    case 1:
    case 2:
      return f1 ? (c < 3 ? 1536 : 2048) : 2048;
    case 3:
    case 4:
      if (n == 8 || n == 9 || n == 14 || n == 15) return c < 2 ? 2048 : 2560;
      return f1 ? (c < 3 ? 1536 : 2048) : 2560;
    case 5:
    case 6:
      return f1 ? (c < 2 ? 1536 : 2048) : 2048;
    case 7:
    case 8:
      return f1 ? (c < 2 ? 1536 : 2560) : (c < 3 ? 2048 : 2560);
    default:
      return f1 ? (c < 2 ? 2048 : 2560) : (c < 2 ? 2560 : 3072);
  }
}

// Square crop of side 50 g centred on (cx, cy), area-averaged into the 50 x 50 patch.
void CropPatch(QuorvelState* st, const uint8_t* image, const int32_t* integral, float g, int32_t cx,
               int32_t cy) {
  const int32_t W = st->W, H = st->H;
  const int32_t h = static_cast<int32_t>(g * 65536.0f + 0.5f);
  const int32_t left = cx - ((25 * h + 32768) >> 16), top = cy - ((25 * h + 32768) >> 16);
  const int32_t o = (50 * h + 32768) >> 17;
  uint8_t* patch = st->patch;
  const int32_t ps = 52;
  if (g - 1.0f < 0.00001f) {
    for (int32_t r = 0; r < 50; ++r) {
      const int32_t y = top + r;
      if (y < 0 || y >= H) continue;
      for (int32_t k = 0; k < 50; ++k) {
        const int32_t x = left + k;
        if (x >= 0 && x < W) patch[r * ps + k] = image[static_cast<int64_t>(y) * st->planeStep + x];
      }
    }
  } else {
    int32_t pos[51], frac[51];
    for (int32_t i = 0; i <= 50; ++i) {
      const float v = static_cast<float>(i) * g;
      pos[i] = static_cast<int32_t>(v);
      frac[i] = static_cast<int32_t>((v - static_cast<float>(pos[i])) * 128.0f);
    }
    const int32_t e = static_cast<int32_t>(65536.0f / (g * g) + 0.5f);
    const int64_t pitch = 1024;
    auto I = [&](int32_t r, int32_t c) { return static_cast<int64_t>(integral[r * pitch + c]); };
    for (int32_t i = 0; i < 50; ++i) {
      const int32_t y0 = top + pos[i], y1 = top + pos[i + 1];
      if (y0 < 0 || y1 + 1 > H) continue;
      for (int32_t j = 0; j < 50; ++j) {
        const int32_t x0 = left + pos[j], x1 = left + pos[j + 1];
        if (x0 < 0 || x1 + 1 > W) continue;
        auto D = [&](int32_t r) {
          return (128 * (I(r, x1) - I(r, x0)) + frac[j + 1] * (I(r, x1 + 1) - I(r, x1)) -
                  frac[j] * (I(r, x0 + 1) - I(r, x0))) >>
                 3;
        };
        const int64_t A = (frac[i + 1] * D(y1 + 1) + (128 - frac[i + 1]) * D(y1) - (128 - frac[i]) * D(y0) -
                           frac[i] * D(y0 + 1)) >>
                          11;
        const int64_t v = e * A;
        patch[i * ps + j] = v < 0 ? 0 : (v >= (int64_t{1} << 24) ? 255 : static_cast<uint8_t>(v >> 16));
      }
    }
  }
  if (cx - o < 0)
    for (int32_t r = 0; r < 50; ++r) patch[r * ps] = patch[r * ps + 1] = 0;
  if (cy - o < 0) memset(patch, 0, 2 * ps);
  if (cy + o > H - 1) memset(patch + 47 * ps, 0, 3 * ps);
  if (cx + o > W - 1)
    for (int32_t r = 0; r < 50; ++r) patch[r * ps + 47] = patch[r * ps + 48] = patch[r * ps + 49] = 0;
}

// The 50 x 50 patch of a candidate of side width centred on (cx, cy), cut from the work image or
// its normalised copy at the model's divisor, and the patch's integrals.
void MakePatch(QuorvelState* st, bool normalised, int32_t width, int32_t divisor, int32_t cx, int32_t cy) {
  memset(st->patch, 0, 52 * 50);
  float g = static_cast<float>(width) / static_cast<float>(divisor);
  if (g < 1.0f) g = 1.0f;
  CropPatch(st, normalised ? st->normalised.data : st->work.data, normalised ? st->normSum : st->workSum, g,
            cx, cy);
  ImageHeader patch{IMAGE_TAG, 50, 50, DEPTH_8U, 1, 52, st->patch};
  MatrixHeader sum{}, sq{};
  MatrixInitHeader(&sum, 51, 51, CODE_32S, st->patchSum, 204);
  MatrixInitHeader(&sq, 51, 51, CODE_32S, st->patchSq, 204);
  IntegralImage(&patch, &sum, &sq);
}

bool PairHits(QuorvelState* st, CandList* hits) {
  const int32_t n = hits->total;
  QuorvelCandidate* q = CandListAt(hits, n - 1);
  if (n >= 2) {
    for (int32_t i = n - 2; i >= 0; --i) {
      QuorvelCandidate* p = CandListAt(hits, i);
      if (!Quorvel_SameFace(p, q)) continue;
      if (p->height == -1) return false;
      p->height = q->height = -1;
      return true;
    }
  }
  q->height = st->nextId++;
  return false;
}

// With oneHitGrid only the sub-scales whose grid is finer than a one-hit candidate's are tried
// again, on that coarser grid (the others would repeat the same windows). *shortOfMemory is set
// where a hit could not be kept: that rejection is not the cascades' own verdict.
bool VerifyPatch(QuorvelState* st, RectCascade* model, int32_t modelIndex, const QuorvelCandidate& cand,
                 int32_t n, bool oneHitGrid, bool* shortOfMemory) {
  // Every window the cascade classifies is counted for a caller that traces the scan.
  const auto classify = [st](const RectCascade* c, uint64_t at, int32_t row, int32_t column, int32_t* score) {
    if (st->trace) ++st->trace->verifyWindows;
    return RectCascadeClassify(c, at, row, column, score);
  };
  const int32_t F = st->family;
  CandList* hits = st->familyLists[F - 1];
  CandListClear(hits);
  st->nextId = 1;
  const int32_t scales = (modelIndex == 9 || modelIndex == 10) ? 1 : 5;
  for (int32_t si = 0; si < scales; ++si) {
    const SubScale& ss = kSubScales[si];
    int32_t b = PatchStep(modelIndex, F, ss.column, n);
    if (oneHitGrid && (cand.hits == 1 || b >= 2048)) continue;
    if ((cand.hits == 1 || oneHitGrid) && b < 2048) b = 2048;
    const int32_t e = ss.side;
    RectCascadeSetScale(model, ss.scale);
    for (int32_t y = 1024; y < (49 - e) * 1024; y += b) {
      for (int32_t x = 1024; x < (49 - e) * 1024; x += b) {
        const int32_t wx = (x + 512) >> 10, wy = (y + 512) >> 10;
        int32_t score = 0;
        const uint64_t at = static_cast<uint64_t>(wy) << 32 | static_cast<uint32_t>(wx);
        if (classify(model, at, F, ss.column, &score) != 1) continue;
        const QuorvelCandidate hit{score, 32 * F + n, wx, wy, e, 0, 1};
        if (!CandListPush(hits, hit)) {
          CandListClear(hits);
          *shortOfMemory = true;
          return false;
        }
        if (PairHits(st, hits)) {
          CandListClear(hits);
          return true;
        }
        if (F == 1 && b > 1024 && x < (48 - e) * 1024 && n < 5) {
          int32_t s2;
          if (classify(model, static_cast<uint64_t>(wy) << 32 | (wx + 1), 1, ss.column, &s2) == 1 ||
              classify(model, static_cast<uint64_t>(wy + 1) << 32 | wx, 1, ss.column, &s2) == 1) {
            CandListClear(hits);
            return true;
          }
        }
      }
    }
  }
  CandListClear(hits);
  return false;
}

// Whether the verification rejected this candidate (code, box and hits; the code holds the family)
// before in the run.
bool SeenRejected(const QuorvelState* st, const QuorvelCandidate& c) {
  bool seen = false;
  CandListForEach(st->verifiedOut, [&](const QuorvelCandidate& o) {
    if (o.code == c.code && o.x == c.x && o.y == c.y && o.width == c.width && o.hits == c.hits) seen = true;
  });
  return seen;
}

}  // namespace

void Quorvel_VerifyQueue(MemMgr* mgr, QuorvelFaceList* faces, QuorvelState* st, QuorvelProgress progress,
                         void* value) {
  (void)mgr;
  const int32_t F = st->family;
  const int32_t total = st->queue->total;
  for (int32_t qi = 0; qi < total; ++qi) {
    QuorvelCandidate c = *CandListAt(st->queue, qi);
    const int32_t j = c.code - 32 * F;
    const bool normalised = j >= 16;
    const int32_t n = normalised ? j - 16 : j;
    Choice choice = ChooseModel(n, normalised);
    if (st->turnedViewsUprightVerify && (n == 1 || n == 2)) choice.model = 0;
    const int32_t cx = (c.width + 2 * c.x) >> 1, cy = (c.width + 2 * c.y) >> 1;
    MakePatch(st, normalised, c.width, choice.divisor, cx, cy);
    // A candidate rejected before in the run keeps its verdict without its windows. The verdict
    // reads nothing but the candidate's code (view, pass and family: the model, its divisor and
    // grid steps), its box (the patch's crop), its hits (the grid) and the run's settings, and
    // the patch comes from the work image or its normalised copy and their integrals, made once
    // before the scan and never written after; the cascades are set to each sub-scale before its
    // windows. Score and grouping id are not read. So the same candidate again can only be
    // rejected again; only a rejection for want of memory is not kept.
    const bool keepVerdicts = !st->verifyRejectedAgain && st->verifiedOut;
    if (keepVerdicts && SeenRejected(st, c)) {
      if (choice.divisor == 32) c.hits = 1;
      CandListPush(st->rejected, c);
      if (progress && progress(nullptr, value) != 0) return;
      continue;
    }
    // The full top levels' mend: a pooled candidate of their window sizes that its own grid
    // rejects gets the one-hit grid as well.
    const bool mends = st->fullScanMends && st->fullScanFrom > 0.0;
    bool shortOfMemory = false;
    bool accepted = VerifyPatch(st, st->verify[choice.model], choice.model, c, n, false, &shortOfMemory) ||
                    (mends && c.hits > 1 && c.width >= 20.0 * st->fullScanFrom &&
                     VerifyPatch(st, st->verify[choice.model], choice.model, c, n, true, &shortOfMemory));
    if (st->verdictHook)
      accepted = st->verdictHook(st->verdictHookValue, st, st->patch, choice.model, F, c, accepted);
    if (accepted) {
      const bool enlarged = choice.enlarge && !st->finalPhase;
      if (enlarged) c = Quorvel_EnlargeCandidate(c, 1.1f, st);
      int32_t sqr[4] = {c.x, c.y, c.x + c.width, c.y + c.width};
      bool any = false;
      for (int32_t i = 0; i < faces->count; ++i) {
        QuorvelFace& f = faces->faces[i];
        if (!Quorvel_Overlap(sqr, f.rect)) continue;
        any = true;
        if (Quorvel_TakesFace(st, i, sqr, c.score, c.hits, f)) {
          memcpy(f.rect, sqr, sizeof(sqr));
          f.code = c.code;
          f.score = c.score;
          f.hits = c.hits;
          f.enlarged = enlarged;
        }
      }
      if (!any) {
        Quorvel_AddFace(st, faces, c, enlarged);
        st->U = 1;
        if (faces->count >= st->maxFaces) return;
      }
    } else {
      if (keepVerdicts && !shortOfMemory) CandListPush(st->verifiedOut, c);
      if (choice.divisor == 32) c.hits = 1;
      CandListPush(st->rejected, c);
      if (progress && progress(nullptr, value) != 0) return;
    }
  }
}

namespace {

// The roll of a view of the upright family in degrees, counter-clockwise as the photo shows it
// (the roll codes' 30 and 330): the upright views 0, the pair 12/13 15, the rolled views 30.
int32_t ViewRoll(int32_t n) {
  switch (n) {
    case 12:
      return 15;
    case 13:
      return -15;
    case 3:
    case 6:
    case 7:
    case 14:
      return 30;
    case 4:
    case 5:
    case 8:
    case 15:
      return -30;
    default:
      return 0;
  }
}

}  // namespace

int32_t Quorvel_TurnedRoll(const QuorvelFace& f, int32_t turn) {
  const int32_t family = f.code + 1 < 64 ? 1 : (f.code + 1 < 96 ? 2 : 3);
  int32_t j = f.code - 32 * family;
  if (j >= 16) j = j - 16 < 5 ? j - 16 : j - 10;  // the normalised views 5-9 are 11-15
  // The families of photos turned by 90 and 270 degrees hold faces rolled by 90 and -90 before their
  // views' own rolls. The turned image shows the photo turned counter-clockwise by turn, so the
  // face's roll in the photo is the family's and the view's less the turn.
  const int32_t base = family == 2 ? 90 : (family == 3 ? -90 : 0);
  return base + ViewRoll(j) - turn;
}

bool Quorvel_VerifyTurnedUpright(QuorvelState* st, const QuorvelFace& f, int32_t roll) {
  const int32_t family = f.code + 1 < 64 ? 1 : (f.code + 1 < 96 ? 2 : 3);
  const bool normalised = f.code - 32 * family >= 16 && st->normalisedPass;
  // The nearest upright view, from 30 degrees one way to 30 the other.
  roll = roll > 30 ? 30 : (roll < -30 ? -30 : roll);
  roll = (roll >= 0 ? roll + 7 : roll - 7) / 15 * 15;
  const int32_t n = roll == 0 ? 11 : roll == 15 ? 12 : roll == -15 ? 13 : roll == 30 ? 14 : 15;
  const Choice choice = ChooseModel(n, false);
  // The candidate the face grew from: a box enlarged by grouping or verification shrinks back.
  int32_t side = f.rect[2] - f.rect[0];
  if (f.enlarged) side = static_cast<int32_t>(static_cast<float>(side) / 1.1f + 0.5f);
  const int32_t cx = (f.rect[0] + f.rect[2]) >> 1, cy = (f.rect[1] + f.rect[3]) >> 1;
  const QuorvelCandidate cand{f.score, 32 + n, cx - side / 2, cy - side / 2, side, side, f.hits};
  MakePatch(st, normalised, side, choice.divisor, cx, cy);
  const int32_t familyWas = st->family;
  st->family = 1;
  bool shortOfMemory = false;
  const bool accepted =
      VerifyPatch(st, st->verify[choice.model], choice.model, cand, n, false, &shortOfMemory);
  st->family = familyWas;
  return accepted;
}

void Quorvel_UprightPatch(const QuorvelState* st, const QuorvelFace& f, int32_t roll, uint8_t* out) {
  const float a = static_cast<float>(roll) * 3.14159265f / 180.0f;
  const float c = cosf(a), s = sinf(a);
  const float cx = 0.5f * static_cast<float>(f.rect[0] + f.rect[2]);
  const float cy = 0.5f * static_cast<float>(f.rect[1] + f.rect[3]);
  const float step =
      1.2f * static_cast<float>(f.rect[2] - f.rect[0] + 1) / static_cast<float>(kUprightPatchSide);
  const QuorvelPlane& p = st->work;
  for (int32_t v = 0; v < kUprightPatchSide; ++v) {
    for (int32_t u = 0; u < kUprightPatchSide; ++u) {
      // The face's right runs (cos, -sin) on the image, its down (sin, cos): a counter-clockwise roll.
      const float du = (static_cast<float>(u) + 0.5f - 0.5f * kUprightPatchSide) * step;
      const float dv = (static_cast<float>(v) + 0.5f - 0.5f * kUprightPatchSide) * step;
      const float x = cx + c * du + s * dv, y = cy - s * du + c * dv;
      const float fx = floorf(x), fy = floorf(y);
      const int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
      uint8_t value = 128;
      if (x0 >= 0 && y0 >= 0 && x0 + 1 < st->W && y0 + 1 < st->H) {
        const uint8_t* r0 = p.data + static_cast<ptrdiff_t>(y0) * p.step + x0;
        const uint8_t* r1 = r0 + p.step;
        const float wx = x - fx, wy = y - fy;
        const float top = r0[0] + wx * static_cast<float>(r0[1] - r0[0]);
        const float bottom = r1[0] + wx * static_cast<float>(r1[1] - r1[0]);
        value = static_cast<uint8_t>(top + wy * (bottom - top) + 0.5f);
      }
      out[v * kUprightPatchSide + u] = value;
    }
  }
}

namespace {
#include "engine/detect/PooledLook.inc"
#include "engine/detect/SecondLook.inc"
constexpr int32_t kLookBins = 9;
static_assert(sizeof(kSecondLookWeights) / sizeof(float) ==
                  (kUprightPatchSide / kSecondLookCell) * (kUprightPatchSide / kSecondLookCell) * kLookBins,
              "the second look's model fits its cells");
static_assert(sizeof(kPooledLookWeights) / sizeof(float) ==
                  (kUprightPatchSide / kPooledLookCell) * (kUprightPatchSide / kPooledLookCell) * kLookBins,
              "the pooled faces' model fits its cells");

// A linear model's logit of a patch's gradient histograms in cells of Cell pixels.
template <int32_t Cell>
float LookScore(const uint8_t* patch, float bias, const float* weight) {
  constexpr int32_t n = kUprightPatchSide;
  constexpr int32_t cells = n / Cell;
  float hist[cells][cells][kLookBins] = {};
  for (int32_t y = 0; y < n; ++y) {
    const uint8_t* row = patch + y * n;
    const uint8_t* up = patch + (y > 0 ? y - 1 : y) * n;
    const uint8_t* down = patch + (y + 1 < n ? y + 1 : y) * n;
    for (int32_t x = 0; x < n; ++x) {
      const float gx =
          static_cast<float>(row[x + 1 < n ? x + 1 : x]) - static_cast<float>(row[x > 0 ? x - 1 : x]);
      const float gy = static_cast<float>(down[x]) - static_cast<float>(up[x]);
      const float magnitude = sqrtf(gx * gx + gy * gy);
      float angle = atan2f(gy, gx);
      if (angle < 0.0f) angle += 3.14159265358979f;
      int32_t bin = static_cast<int32_t>(angle * static_cast<float>(kLookBins / 3.14159265358979));
      if (bin > kLookBins - 1) bin = kLookBins - 1;
      hist[y / Cell][x / Cell][bin] += magnitude;
    }
  }
  float energy[cells][cells];
  for (int32_t cy = 0; cy < cells; ++cy)
    for (int32_t cx = 0; cx < cells; ++cx) {
      float e = 0.0f;
      for (int32_t b = 0; b < kLookBins; ++b) e += hist[cy][cx][b] * hist[cy][cx][b];
      energy[cy][cx] = e;
    }
  double logit = bias;
  for (int32_t cy = 0; cy < cells; ++cy)
    for (int32_t cx = 0; cx < cells; ++cx) {
      float e = 0.0f;
      for (int32_t y = cy > 0 ? cy - 1 : 0; y <= cy + 1 && y < cells; ++y)
        for (int32_t x = cx > 0 ? cx - 1 : 0; x <= cx + 1 && x < cells; ++x) e += energy[y][x];
      const float scale = static_cast<float>(sqrt(static_cast<double>(e) + 1.0));
      for (int32_t b = 0; b < kLookBins; ++b)
        logit += static_cast<double>(*weight++) * static_cast<double>(sqrtf(hist[cy][cx][b] / scale));
    }
  return static_cast<float>(logit);
}
}  // namespace

float Quorvel_SecondLookScore(const uint8_t* patch) {
  return LookScore<kSecondLookCell>(patch, kSecondLookBias, kSecondLookWeights);
}

float Quorvel_PooledLookScore(const uint8_t* patch) {
  return LookScore<kPooledLookCell>(patch, kPooledLookBias, kPooledLookWeights);
}
