// The lip stage: the mouth check, the plain pass and the cascaded pass, and the mapping of the outline
// back to the source image.
#include <string.h>

#include <algorithm>
#include <iterator>

#include "engine/outline/CandidateCluster.h"
#include "engine/outline/OutlineFit.h"
#include "engine/outline/Shrink.h"

namespace {

constexpr int32_t kCascadeWindow = 16;
constexpr int32_t kSmallSize = 40;    // the mouth check's shrunk level-0 image
constexpr int32_t kShrinkFactor = 5;  // 200 / 40
constexpr int32_t kMouthW = 24, kMouthH = 16;
constexpr int32_t kPlainPatch = 12;
constexpr float kThresholdUnit = 8192.0f;

// The cascaded pass: processing order, items per sweep and level, special and linked items.
constexpr int32_t kOrder[LINETH_LIP_POINTS] = {0, 6, 7,  11, 17, 16, 15, 3,  1,  2,
                                               4, 5, 10, 9,  8,  13, 18, 19, 12, 14};
bool EnabledIn(int32_t sweep, int32_t level, int32_t item) {
  if (level == 0) return true;
  if (level == 1) return sweep == 1 ? item % 2 == 1 : item % 2 == 0;
  static constexpr int32_t kSweep1[] = {1, 2, 4, 5, 7, 8, 10, 12, 14, 16, 18};
  static constexpr int32_t kSweep2[] = {0, 3, 6, 9, 13, 15, 17, 19};
  if (sweep == 1) return std::find(std::begin(kSweep1), std::end(kSweep1), item) != std::end(kSweep1);
  return std::find(std::begin(kSweep2), std::end(kSweep2), item) != std::end(kSweep2);
}
bool IsSpecial(int32_t item) {
  return item == 12 || item == 13 || item == 14 || item == 16 || item == 17 || item == 18;
}
// The item whose search box the given item sets, or -1.
int32_t LinkedFrom(int32_t item) {
  return item == 17 ? 13 : item == 18 ? 12 : item == 16 ? 14 : -1;
}

// Runs a cascade at (x, y): every stage's running sum must reach its threshold. The window must lie
// inside the integral images.
bool RunCascade(const Lineth_PointCascade* c, const float* thresholds, const Lineth_IntegralImage* sum,
                const Lineth_IntegralImage* squares, int32_t x, int32_t y, int32_t w, int32_t h,
                int32_t* total) {
  if (x < 0 || y < 0 || x + w > sum->width - 1 || y + h > sum->height - 1) return false;
  int32_t running = 0;
  for (int32_t k = 0; k < c->count; ++k) {
    running += Lineth_ClassifierScore(c->stage[k], sum, squares, x, y, w, h);
    if (static_cast<float>(running) < thresholds[k] * kThresholdUnit) return false;
  }
  *total = running;
  return true;
}

// The 40 x 40 image of the mouth check and its integral images, in one allocation each.
struct SmallImages {
  MemMgr* mgr;
  Lineth_GrayImage* image = nullptr;
  Lineth_IntegralImage* sum = nullptr;
  Lineth_IntegralImage* squares = nullptr;
  explicit SmallImages(MemMgr* m) : mgr(m) {}
  ~SmallImages() {
    MemFree(mgr, image);
    MemFree(mgr, sum);
    MemFree(mgr, squares);
  }
  bool Make() {
    void* a = MemAlloc(mgr, static_cast<uint32_t>(Lineth_GrayImageSize(kSmallSize, kSmallSize)));
    void* b = MemAlloc(mgr, static_cast<uint32_t>(Lineth_IntegralImageSize(kSmallSize + 1, kSmallSize + 1)));
    void* c = MemAlloc(mgr, static_cast<uint32_t>(Lineth_IntegralImageSize(kSmallSize + 1, kSmallSize + 1)));
    if (a) image = Lineth_GrayImageInit(a, kSmallSize, kSmallSize);
    if (b) sum = Lineth_IntegralImageInit(b, kSmallSize + 1, kSmallSize + 1);
    if (c) squares = Lineth_IntegralImageInit(c, kSmallSize + 1, kSmallSize + 1);
    return a && b && c;
  }
};

// Mouth check: 0 with *found set, or 2 when its images cannot be made.
int32_t MouthCheck(Lineth_LipGroup* g, MemMgr* mgr, const Lineth_GrayImage* gray, bool* found) {
  *found = false;
  Lineth_PointSet* A = g->work[0];
  Lineth_PointSet* frame = g->work[1];
  Lineth_Similarity T;
  Lineth_ToModelFrame(A, g->levelMean->sets[0], nullptr, nullptr, frame, &T);
  // Only the level image itself is shrunk: its integral images would be remade before any use.
  Lineth_WarpSteps steps;
  Lineth_WarpWeights weights;
  Lineth_WarpFromSimilarity(&T, &steps, &weights);
  Lineth_WarpToLevel(gray, g->level[0], &steps, &weights);
  SmallImages small(mgr);
  if (!small.Make()) return LINETH_ERR_NO_MEMORY;
  const Lineth_GrayImage* level = g->level[0];
  if (Lineth_ShrinkImage(mgr, level->width, level->height, level->width, kSmallSize, kSmallSize, kSmallSize,
                         level->rows[0], small.image->rows[0], 1, LINETH_SHRINK_8BIT) != 0)
    return LINETH_ERR_NO_MEMORY;
  Lineth_IntegralImages(small.image, small.sum, small.squares);
  const Lineth_Point2f* a = frame->points;
  const float f = static_cast<float>(kShrinkFactor);
  const float cx = ((a[0].x + a[6].x) * 0.5f) / f - 12.0f, cy = ((a[17].y + a[3].y) * 0.5f) / f - 8.0f;
  const int32_t x0 = Lineth_SaturateToInt(cx - 4), x1 = Lineth_SaturateToInt(cx + 4);
  const int32_t y0 = Lineth_SaturateToInt(cy - 4), y1 = Lineth_SaturateToInt(cy + 4);
  for (int32_t y = std::max(y0, 0); y <= std::min(y1, kSmallSize - kMouthH); ++y)
    for (int32_t x = std::max(x0, 0); x <= std::min(x1, kSmallSize - kMouthW); ++x) {
      int32_t total;
      if (RunCascade(g->mouthCheck, g->mouthThresholds, small.sum, small.squares, x, y, kMouthW, kMouthH,
                     &total)) {
        *found = true;
        return LINETH_OK;
      }
    }
  return LINETH_OK;
}

void PlainPass(Lineth_LipGroup* g, const Lineth_GrayImage* gray, const Lineth_SearchParams* params) {
  Lineth_PointSet* B = g->plainWork[0];
  Lineth_PointSet* frame = g->plainWork[1];
  const int32_t iterations = (params->firstLevel - params->lastLevel) * 2 + 2;
  const int32_t R = params->range;
  const int32_t last = g->plainImage->width - kPlainPatch;
  for (int32_t it = 0; it < iterations; ++it) {
    Lineth_Similarity T;
    Lineth_ToModelFrame(B, g->plainMean->sets[0], nullptr, nullptr, frame, &T);
    Lineth_MakeLevelImage(gray, &T, g->plainImage, g->plainSum, g->plainSquares);
    const int32_t K = it == 0 ? (R * 24) >> 5 : (R * 26) >> 5;
    for (int32_t j = 0; j < LINETH_LIP_POINTS; ++j) {
      if (!params->enable5[0][j]) continue;
      Lineth_Point2f& p = frame->points[j];
      int32_t x0, x1, y0, y1;
      Lineth_SearchRange(p.x, K, kPlainPatch / 2, last, &x0, &x1);
      Lineth_SearchRange(p.y, K, kPlainPatch / 2, last, &y0, &y1);
      Lineth_Candidate entries[LINETH_CANDIDATES];
      Lineth_CandidateList list{0, entries};
      constexpr int32_t kRowPiece = 64;  // a row's windows are scored together, in pieces
      int32_t scores[kRowPiece];
      for (int32_t y = y0; y <= y1; ++y)
        for (int32_t xs = x0; xs <= x1; xs += kRowPiece) {
          const int32_t n = std::min(kRowPiece, x1 - xs + 1);
          Lineth_ClassifierScores(g->plain[j], g->plainSum, g->plainSquares, xs, n, y, kPlainPatch,
                                  kPlainPatch, scores);
          for (int32_t i = 0; i < n; ++i)
            Lineth_CandidateInsert(&list, scores[i], xs + i + 1, y + 2, kPlainPatch, kPlainPatch);
        }
      // Only the filled entries are clustered; an empty window keeps the point.
      int32_t mx, my;
      if (Lineth_ConsensusPosition(&list, list.count, 1, &mx, &my))
        p = {static_cast<float>(mx + 5), static_cast<float>(my + 5)};
    }
    Lineth_ApplySimilarity(frame, B, &T);
    if (params->constrain) Lineth_ConstrainShape(g->shape[4], B, nullptr, nullptr, -1, 1.0f);
  }
}

struct Box {
  int32_t x0, x1, y0, y1;
};

Box SearchBox(const Box& set, int32_t item, Lineth_Point2f p, int32_t S) {
  int32_t out[4];
  const int32_t linked[4] = {set.x0, set.x1, set.y0, set.y1};
  Lineth_LipSearchBox(linked, item, p.x, p.y, S, out);
  return {out[0], out[1], out[2], out[3]};
}

// Constrains `count` items of set A, listed with optional mixes, with a sub-shape model.
struct SubPoint {
  int32_t item, mixWith;  // mixWith >= 0: 0.7 item + 0.3 mixWith
  int32_t writeTo;        // item written back, or -1
};

int32_t ConstrainSubShape(MemMgr* mgr, Lineth_ShapeModel* model, Lineth_PointSet* A, const SubPoint* sub,
                          int32_t count) {
  Lineth_PointSet* set = Lineth_PointSetCreate(mgr, count);
  if (!set) return LINETH_ERR_NO_MEMORY;
  for (int32_t i = 0; i < count; ++i) {
    const Lineth_Point2f a = A->points[sub[i].item];
    if (sub[i].mixWith >= 0) {
      const Lineth_Point2f b = A->points[sub[i].mixWith];
      set->points[i] = {0.7f * a.x + 0.3f * b.x, 0.7f * a.y + 0.3f * b.y};
    } else {
      set->points[i] = a;
    }
  }
  Lineth_ConstrainShape(model, set, nullptr, nullptr, -1, 1.0f);
  for (int32_t i = 0; i < count; ++i)
    if (sub[i].writeTo >= 0) A->points[sub[i].writeTo] = set->points[i];
  Lineth_PointSetFree(mgr, &set);
  return LINETH_OK;
}

int32_t ConstrainLips(Lineth_LipGroup* g, MemMgr* mgr, Lineth_PointSet* A) {
  SubPoint upper[12];
  for (int32_t i = 0; i < 12; ++i) upper[i] = {i, -1, i};
  if (ConstrainSubShape(mgr, g->shape[1], A, upper, 12) != LINETH_OK) return LINETH_ERR_NO_MEMORY;
  if (Lineth_LipsClosed(A)) {
    static constexpr SubPoint kClosed[12] = {{11, -1, -1}, {12, 18, 12}, {13, 17, 13}, {14, 16, 14},
                                             {7, -1, -1},  {6, -1, -1},  {15, -1, 15}, {16, -1, 16},
                                             {17, -1, 17}, {18, -1, 18}, {19, -1, 19}, {0, -1, -1}};
    return ConstrainSubShape(mgr, g->shape[2], A, kClosed, 12);
  }
  static constexpr SubPoint kOpen[8] = {{12, 18, 12}, {13, 17, 13}, {14, 16, 14}, {15, -1, 15},
                                        {16, -1, 16}, {17, -1, 17}, {18, -1, 18}, {19, -1, 19}};
  return ConstrainSubShape(mgr, g->shape[3], A, kOpen, 8);
}

int32_t CascadedPass(Lineth_LipGroup* g, MemMgr* mgr, const Lineth_GrayImage* gray,
                     const Lineth_SearchParams* params) {
  Lineth_PointSet* A = g->work[0];
  Lineth_PointSet* frame = g->work[1];
  const int32_t span = params->firstLevel - params->lastLevel;
  if (span < 0) return LINETH_OK;
  const int32_t iterations = span * 2 + 2;
  for (int32_t i = 0; i < iterations; ++i) {
    const int32_t L = 2 - i % 3;
    const int32_t sweep = std::min(i / (span + 1) + 1, 2);
    Lineth_Similarity T;
    Lineth_ToModelFrame(A, g->levelMean->sets[L], nullptr, nullptr, frame, &T);
    Lineth_MakeLevelImage(gray, &T, g->level[L], g->sum[L], g->squares[L]);
    const int32_t S = g->level[L]->width;
    Box boxes[LINETH_LIP_POINTS] = {};
    for (int32_t item : kOrder) {
      if (!EnabledIn(sweep, L, item)) continue;
      Lineth_Point2f& p = frame->points[item];
      const Box b = SearchBox(boxes[item], item, p, S);
      Lineth_Candidate entries[LINETH_CANDIDATES];
      Lineth_CandidateList list{0, entries};
      for (int32_t y = b.y0; y <= b.y1; ++y)
        for (int32_t x = b.x0; x <= b.x1; ++x) {
          int32_t total, ignored;
          auto run = [&](int32_t group, int32_t wx, int32_t* t) {
            return RunCascade(g->cascade[group][L][item], g->threshold[group][L][item], g->sum[L],
                              g->squares[L], wx, y, kCascadeWindow, kCascadeWindow, t);
          };
          const bool pass = IsSpecial(item)
                                ? run(1, x - 8, &ignored) && run(2, x + 8, &ignored) && run(0, x, &total)
                                : run(0, x, &total);
          if (pass) Lineth_CandidateInsert(&list, total, x, y, kCascadeWindow, kCascadeWindow);
        }
      int32_t rx, ry;
      if (!Lineth_ConsensusPosition(&list, list.count, 3, &rx, &ry)) continue;
      p = {static_cast<float>(rx + 8), static_cast<float>(item == 13 ? ry + 4 : ry + 8)};
      const int32_t linked = LinkedFrom(item);
      if (linked >= 0) {
        int32_t box[4];
        Lineth_LinkedLipBox(rx, ry, L, box);
        boxes[linked] = {box[0], box[1], box[2], box[3]};
      }
    }
    Lineth_ApplySimilarity(frame, A, &T);
    if (params->constrain && ConstrainLips(g, mgr, A) != LINETH_OK) return LINETH_ERR_NO_MEMORY;
  }
  return LINETH_OK;
}

// Maps the outline from the turned sheet to the source image.
void MapBack(int32_t points[95][2], const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop) {
  int32_t copy[95][2];
  memcpy(copy, points, sizeof(copy));
  Lineth_UnrotatePoints(copy, points, rotation);
  for (int32_t i = 0; i < LINETH_OUTLINE_POINTS; ++i)
    for (int32_t k = 0; k < 2; ++k) {
      const int64_t v =
          static_cast<int64_t>(points[i][k]) * crop->size / crop->sheetWidth + (k == 0 ? crop->x : crop->y);
      points[i][k] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    }
}

}  // namespace

void Lineth_LipSearchBox(const int32_t linked[4], int32_t item, float x, float y, int32_t S, int32_t out[4]) {
  const int32_t hi = S - 17;
  if (linked[0] == 0 && linked[1] == 0 && linked[2] == 0 && linked[3] == 0) {
    const float top = item == 13 ? 12.0f : 16.0f, bottom = item == 13 ? 4.0f : 0.0f;
    out[0] = Lineth_SaturateToInt(std::max(0.0f, x - 16));
    out[1] = Lineth_SaturateToInt(std::min(static_cast<float>(hi), x));
    out[2] = Lineth_SaturateToInt(std::max(0.0f, y - top));
    out[3] = Lineth_SaturateToInt(std::min(static_cast<float>(hi), y + bottom));
    return;
  }
  const int32_t dy = item == 13 ? 4 : 8;
  out[0] = std::max(0, linked[0] - 8);
  out[1] = std::min(hi, linked[1] - 8);
  out[2] = std::max(0, linked[2] - dy);
  out[3] = std::min(hi, linked[3] - dy);
}

void Lineth_LinkedLipBox(int32_t rx, int32_t ry, int32_t level, int32_t out[4]) {
  out[0] = rx;
  out[1] = rx + 16;
  out[2] = level == 0 ? ry - 12 : ry - 4;
  out[3] = ry + 4;
}

bool Lineth_LipsClosed(const Lineth_PointSet* A) {
  const Lineth_Point2f* a = A->points;
  const float depth = a[17].y - (a[6].y + a[0].y) * 0.5f, width = a[6].x - a[0].x;
  return static_cast<double>(depth) <= static_cast<double>(width) / 2.5;
}

int32_t Lineth_FitStage5(Lineth_StageModel* model, MemMgr* mgr, const Lineth_SheetImage* sheet,
                         const Lineth_FaceBox* face, int32_t points[95][2], const Lineth_SearchParams* params,
                         int32_t, int32_t mode, const Lineth_RotationRecord* rotation,
                         const Lineth_CropRecord* crop) {
  if (!model || !sheet || !sheet->pixels || !face || !points || !rotation || !crop || !model->s5.params[0])
    return LINETH_ERR_MISSING;
  if (crop->sheetWidth <= 0) return LINETH_ERR_CONVERT;
  Lineth_LipGroup* g = &model->s5;
  // The gray sheet is made in every mode, as in the other stages' common frame.
  int32_t result = LINETH_OK;
  Lineth_GrayImage* gray = Lineth_MakeSheetGray(mgr, sheet, &result);
  if (!gray) return result;
  if (mode == LINETH_MODE_SEARCH) {
    for (int32_t i = 0; i < LINETH_LIP_POINTS; ++i) {
      const int32_t* a = points[kLipModelOrder[i]];
      const int32_t* b = points[75 + i];
      g->work[0]->points[i] = {static_cast<float>(a[0]), static_cast<float>(a[1])};
      g->plainWork[0]->points[i] = {static_cast<float>(b[0]), static_cast<float>(b[1])};
    }
    bool found = false;
    result = MouthCheck(g, mgr, gray, &found);
    if (result == LINETH_OK) {
      if (found) {
        PlainPass(g, gray, params ? params : g->params[1]);
        for (int32_t i = 0; i < LINETH_LIP_POINTS; ++i) {
          points[75 + i][0] = Lineth_RoundCoordinate(g->plainWork[0]->points[i].x);
          points[75 + i][1] = Lineth_RoundCoordinate(g->plainWork[0]->points[i].y);
        }
      } else {
        result = CascadedPass(g, mgr, gray, params ? params : g->params[0]);
        if (result == LINETH_OK)
          for (int32_t i = 0; i < LINETH_LIP_POINTS; ++i) {
            points[kLipModelOrder[i]][0] = Lineth_RoundCoordinate(g->work[0]->points[i].x);
            points[kLipModelOrder[i]][1] = Lineth_RoundCoordinate(g->work[0]->points[i].y);
          }
      }
    }
  }
  MemFree(mgr, gray);
  if (result != LINETH_OK) return result;
  MapBack(points, rotation, crop);
  return LINETH_OK;
}
