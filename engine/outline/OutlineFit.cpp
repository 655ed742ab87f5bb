#include "engine/outline/OutlineFit.h"

#include <string.h>

#include <algorithm>

#include "engine/outline/CandidateCluster.h"
#include "engine/outline/PointFeatures.h"
#include "engine/outline/Refine.h"
#include "engine/outline/ShapeAlign.h"
#include "engine/outline/SheetKeys.h"

namespace {

// How a stage picks a point's new position from its search window.
enum class Choice { kBest, kConsensus };

struct StageRule {
  int32_t stage;
  int32_t patch;  // p
  Choice choice;
  float offsetX, offsetY;  // added to the best top-left corner (kBest)
};

// Stage 1's half-width K of a point's window.
int32_t Stage1HalfWidth(int32_t point, int32_t R) {
  if (point <= 18) return (R * 24) >> 5;
  if (point <= 38) return R >> 1;
  if (point <= 74) return 6;
  return R;
}

template <int32_t N>
const uint8_t* EnableArea(const Lineth_SearchParams* p, int32_t stage, int32_t level) {
  switch (stage) {
    case 1:
      return p->enable1[level];
    case 2:
      return p->enable2[level];
    case 3:
      return p->enable3[level];
    default:
      return p->enable4[level];
  }
}

// Searches one point's window at level L and moves its level-frame point.
void SearchPoint(const StageRule& rule, const Lineth_PointClassifier* c, const Lineth_IntegralImage* sum,
                 const Lineth_IntegralImage* squares, int32_t S, int32_t K, Lineth_Point2f* point) {
  const int32_t p = rule.patch, h = p / 2;
  int32_t x0, x1, y0, y1;
  Lineth_SearchRange(point->x, K, h, S - p, &x0, &x1);
  Lineth_SearchRange(point->y, K, h, S - p, &y0, &y1);
  if (rule.choice == Choice::kBest) {
    int32_t best = 0, bx = -1, by = -1;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const int32_t s = Lineth_ClassifierScore(c, sum, squares, x, y, p, p);
        if (s > best) best = s, bx = x, by = y;
      }
    if (bx >= 0) *point = {static_cast<float>(bx) + rule.offsetX, static_cast<float>(by) + rule.offsetY};
    return;
  }
  Lineth_Candidate entries[LINETH_CANDIDATES];
  Lineth_CandidateList list{0, entries};
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x)
      Lineth_CandidateInsert(&list, Lineth_ClassifierScore(c, sum, squares, x, y, p, p), x + 1, y + 2, p, p);
  // Only the entries the window filled are clustered; an empty window keeps the point.
  int32_t mx, my;
  if (Lineth_ConsensusPosition(&list, list.count, 1, &mx, &my))
    *point = {static_cast<float>(mx + 5), static_cast<float>(my + 5)};
}

template <int32_t N>
int32_t FitGroup(const StageRule& rule, Lineth_FitGroup<N>* g, MemMgr* mgr, const Lineth_SheetImage* sheet,
                 const Lineth_FaceBox* face, int32_t points[95][2], const Lineth_SearchParams* params,
                 const Lineth_SheetKeys* keys) {
  int32_t result = LINETH_OK;
  Lineth_GrayImage* gray = Lineth_MakeSheetGray(mgr, sheet, &result);
  if (!gray) return result;
  const int32_t first = kStageFirstPoint[rule.stage];
  Lineth_PointSet* current = g->work[0];
  Lineth_PointSet* frame = g->work[1];
  if (rule.stage == 1) {
    if (keys->result != 0) {
      MemFree(mgr, gray);
      return keys->result;
    }
    auto* start = static_cast<Lineth_StartShapeRecord*>(MemAlloc(mgr, sizeof(Lineth_StartShapeRecord)));
    if (!start) {
      MemFree(mgr, gray);
      return LINETH_ERR_NO_MEMORY;
    }
    Lineth_BuildStartShape(start, face, keys->point);
    for (int32_t i = 0; i < N; ++i)
      current->points[i] = {static_cast<float>(start->points[i][0]), static_cast<float>(start->points[i][1])};
    MemFree(mgr, start);
  } else {
    for (int32_t i = 0; i < N; ++i)
      current->points[i] = {static_cast<float>(points[first + i][0]),
                            static_cast<float>(points[first + i][1])};
  }
  const int32_t firstLevel = std::clamp(params->firstLevel, 0, LINETH_LEVELS - 1);
  const int32_t lastLevel = std::clamp(params->lastLevel, 0, firstLevel);
  const int32_t R = params->range;
  for (int32_t L = firstLevel; L >= lastLevel; --L) {
    Lineth_Similarity T;
    Lineth_ToModelFrame(current, g->levelMean->sets[L], nullptr, nullptr, frame, &T);
    Lineth_MakeLevelImage(gray, &T, g->level[L], g->sum[L], g->squares[L]);
    const uint8_t* enable = EnableArea<N>(params, rule.stage, L);
    for (int32_t i = 0; i < N; ++i) {
      // A point enabled by a caller's record where the model has no classifier is skipped.
      if (!enable[i] || !g->classifier[L][i]) continue;
      const int32_t K = rule.stage == 1 ? Stage1HalfWidth(i, R) : R >> 1;
      SearchPoint(rule, g->classifier[L][i], g->sum[L], g->squares[L], g->level[L]->width, K,
                  &frame->points[i]);
    }
    Lineth_ApplySimilarity(frame, current, &T);
    if (params->constrain)
      Lineth_ConstrainShape(g->shape[0], current, nullptr, nullptr, params->modeCount, 1.0f);
  }
  for (int32_t i = 0; i < N; ++i) {
    points[first + i][0] = Lineth_RoundCoordinate(current->points[i].x);
    points[first + i][1] = Lineth_RoundCoordinate(current->points[i].y);
  }
  MemFree(mgr, gray);
  return LINETH_OK;
}

bool MissingArgs(const Lineth_StageModel* model, const Lineth_SheetImage* sheet, const Lineth_FaceBox* face,
                 const int32_t (*points)[2]) {
  return !model || !sheet || !sheet->pixels || !face || !points;
}

}  // namespace

void Lineth_SearchRange(float position, int32_t K, int32_t h, int32_t last, int32_t* first, int32_t* end) {
  // The window's centre is (int)(position + 0.5); sums in 64 bits keep far-off points from overflowing.
  const int64_t c = Lineth_SaturateToInt(static_cast<double>(position) + 0.5);
  *first = static_cast<int32_t>(std::clamp<int64_t>(c - K - h, 0, INT32_MAX));
  *end = static_cast<int32_t>(std::clamp<int64_t>(c + K - h, INT32_MIN, last));
}

int32_t Lineth_RoundCoordinate(float v) {
  return Lineth_SaturateToInt(static_cast<double>(v) + 0.5);
}

Lineth_GrayImage* Lineth_MakeSheetGray(MemMgr* mgr, const Lineth_SheetImage* sheet, int32_t* result) {
  const int32_t bytesPerPixel = sheet->format == LINETH_FMT_YUYV    ? 2
                                : sheet->format == LINETH_FMT_BGR24 ? 3
                                                                    : 1;
  if (sheet->width <= 0 || sheet->height <= 0 ||
      static_cast<int64_t>(sheet->pitch) < static_cast<int64_t>(sheet->width) * bytesPerPixel) {
    *result = LINETH_ERR_CONVERT;
    return nullptr;
  }
  const size_t bytes = Lineth_GrayImageSize(sheet->width, sheet->height);
  void* block = bytes <= 0x7FFFFFFF ? MemAlloc(mgr, static_cast<uint32_t>(bytes)) : nullptr;
  if (!block) {
    *result = LINETH_ERR_NO_MEMORY;
    return nullptr;
  }
  Lineth_GrayImage* gray = Lineth_GrayImageInit(block, sheet->width, sheet->height);
  if (Lineth_SheetToGray(sheet->pixels, sheet->format, sheet->width, sheet->height, sheet->pitch, gray) !=
      0) {
    MemFree(mgr, block);
    *result = LINETH_ERR_CONVERT;
    return nullptr;
  }
  *result = LINETH_OK;
  return gray;
}

void Lineth_MakeLevelImage(const Lineth_GrayImage* gray, const Lineth_Similarity* T, Lineth_GrayImage* level,
                           Lineth_IntegralImage* sum, Lineth_IntegralImage* squares) {
  Lineth_WarpSteps steps;
  Lineth_WarpWeights weights;
  Lineth_WarpFromSimilarity(T, &steps, &weights);
  Lineth_WarpToLevel(gray, level, &steps, &weights);
  Lineth_IntegralImages(level, sum, squares);
}

int32_t Lineth_FitStage1(Lineth_StageModel* model, MemMgr* mgr, const Lineth_SheetImage* sheet,
                         const Lineth_FaceBox* face, int32_t points[95][2], const Lineth_SearchParams* params,
                         int32_t, int32_t, const Lineth_SheetKeys* keys) {
  if (MissingArgs(model, sheet, face, points) || !keys || !model->s1.params) return LINETH_ERR_MISSING;
  static constexpr StageRule kRule{1, 8, Choice::kBest, 4.0f, 4.0f};
  return FitGroup(kRule, &model->s1, mgr, sheet, face, points, params ? params : model->s1.params, keys);
}

int32_t Lineth_FitStage2(Lineth_StageModel* model, MemMgr* mgr, const Lineth_SheetImage* sheet,
                         const Lineth_FaceBox* face, int32_t points[95][2], const Lineth_SearchParams* params,
                         int32_t, int32_t mode) {
  if (MissingArgs(model, sheet, face, points) || !model->s2.params) return LINETH_ERR_MISSING;
  if (mode != LINETH_MODE_SEARCH) return LINETH_OK;
  static constexpr StageRule kRule{2, 10, Choice::kBest, 5.0f, 5.5f};
  return FitGroup(kRule, &model->s2, mgr, sheet, face, points, params ? params : model->s2.params, nullptr);
}

int32_t Lineth_FitStage3(Lineth_StageModel* model, MemMgr* mgr, const Lineth_SheetImage* sheet,
                         const Lineth_FaceBox* face, int32_t points[95][2], const Lineth_SearchParams* params,
                         int32_t, int32_t mode) {
  if (MissingArgs(model, sheet, face, points) || !model->s3.params) return LINETH_ERR_MISSING;
  if (mode != LINETH_MODE_SEARCH) return LINETH_OK;
  static constexpr StageRule kRule{3, 10, Choice::kConsensus, 0, 0};
  return FitGroup(kRule, &model->s3, mgr, sheet, face, points, params ? params : model->s3.params, nullptr);
}

int32_t Lineth_FitStage4(Lineth_StageModel* model, MemMgr* mgr, const Lineth_SheetImage* sheet,
                         const Lineth_FaceBox* face, int32_t points[95][2], const Lineth_SearchParams* params,
                         int32_t, int32_t mode) {
  if (MissingArgs(model, sheet, face, points) || !model->s4.params) return LINETH_ERR_MISSING;
  if (mode != LINETH_MODE_SEARCH) return LINETH_OK;
  static constexpr StageRule kRule{4, 10, Choice::kConsensus, 0, 0};
  return FitGroup(kRule, &model->s4, mgr, sheet, face, points, params ? params : model->s4.params, nullptr);
}

int32_t Lineth_FitOutline(MemMgr* mgr, const uint8_t* modelBytes, size_t modelSize,
                          const Lineth_SheetImage* sheet, const Lineth_FaceBox* face,
                          const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                          const Lineth_SheetKeys* keys, int32_t points[95][2]) {
  if (!points) return LINETH_ERR_MISSING;
  // The stages read fixed sections of the model file: a shorter file is refused before any is read.
  if (!modelBytes || modelSize < LINETH_MODEL_FILE_BYTES) return LINETH_ERR_CONVERT;
  // Without the caller's key points the locator finds them on the sheet; stage 1 hands back its
  // failure.
  Lineth_SheetKeys located;
  if (!keys && sheet && face) {
    located.result = Lineth_LocateSheetKeys(mgr, sheet, face, located.point);
    keys = &located;
  }
  int32_t work[95][2] = {};
  for (int32_t stage = 1; stage <= 5; ++stage) {
    Lineth_StageModel* model = nullptr;
    switch (stage) {
      case 1:
        model = Lineth_LoadStage1(mgr, modelBytes, modelSize);
        break;
      case 2:
        model = Lineth_LoadStage2(mgr, modelBytes, modelSize);
        break;
      case 3:
        model = Lineth_LoadStage3(mgr, modelBytes, modelSize);
        break;
      case 4:
        model = Lineth_LoadStage4(mgr, modelBytes, modelSize);
        break;
      default:
        model = Lineth_LoadStage5(mgr, modelBytes, modelSize);
        break;
    }
    // A model that cannot be loaded (memory, or a model file that is too short) ends the chain.
    int32_t result = LINETH_ERR_NO_MEMORY;
    if (model) {
      switch (stage) {
        case 1:
          result = Lineth_FitStage1(model, mgr, sheet, face, work, nullptr, 1, LINETH_MODE_SEARCH, keys);
          break;
        case 2:
          result = Lineth_FitStage2(model, mgr, sheet, face, work, nullptr, 1, LINETH_MODE_SEARCH);
          break;
        case 3:
          result = Lineth_FitStage3(model, mgr, sheet, face, work, nullptr, 1, LINETH_MODE_SEARCH);
          break;
        case 4:
          result = Lineth_FitStage4(model, mgr, sheet, face, work, nullptr, 1, LINETH_MODE_SEARCH);
          break;
        default:
          result =
              Lineth_FitStage5(model, mgr, sheet, face, work, nullptr, 1, LINETH_MODE_SEARCH, rotation, crop);
          break;
      }
    }
    Lineth_FreeStage(stage, &model, mgr);
    if (result != LINETH_OK) return result;
  }
  // The trained refinement after the lip stage, round by round as the model file carries them: it
  // only reads the sheet, and an outline it cannot refine (no memory for the gray sheet) stays as the
  // stages left it.
  Lineth_Refiner refiner;
  if (Lineth_RefinementOn() && Lineth_FindRefiner(modelBytes, modelSize, 0, &refiner)) {
    int32_t grayResult = LINETH_OK;
    Lineth_GrayImage* gray = Lineth_MakeSheetGray(mgr, sheet, &grayResult);
    if (gray) {
      for (int32_t round = 0; Lineth_FindRefiner(modelBytes, modelSize, round, &refiner); ++round)
        if (!Lineth_RefineOutline(&refiner, gray, rotation, crop, work)) break;
      MemFree(mgr, gray);
    }
  }
  memcpy(points, work, sizeof(work));
  return LINETH_OK;
}
