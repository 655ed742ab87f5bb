#include "engine/outline/OutlineFit.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <cmath>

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

// What the stages' classifiers made of the image on the last fit of this thread (read by the fit
// check); it never steers the fit.
thread_local Lineth_FitScores tFitScores;

// Searches one point's window at level L and moves its level-frame point; *windowBest receives the
// highest classifier score in the window (INT32_MIN for an empty window).
void SearchPoint(const StageRule& rule, const Lineth_PointClassifier* c, const Lineth_IntegralImage* sum,
                 const Lineth_IntegralImage* squares, int32_t S, int32_t K, Lineth_Point2f* point,
                 int32_t* windowBest) {
  *windowBest = INT32_MIN;
  const int32_t p = rule.patch, h = p / 2;
  int32_t x0, x1, y0, y1;
  Lineth_SearchRange(point->x, K, h, S - p, &x0, &x1);
  Lineth_SearchRange(point->y, K, h, S - p, &y0, &y1);
  // A row's windows are scored together, in pieces of at most kRowPiece.
  constexpr int32_t kRowPiece = 64;
  int32_t scores[kRowPiece];
  if (rule.choice == Choice::kBest) {
    int32_t best = 0, bx = -1, by = -1;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t xs = x0; xs <= x1; xs += kRowPiece) {
        const int32_t n = std::min(kRowPiece, x1 - xs + 1);
        Lineth_ClassifierScores(c, sum, squares, xs, n, y, p, p, scores);
        for (int32_t i = 0; i < n; ++i) {
          if (scores[i] > best) best = scores[i], bx = xs + i, by = y;
          *windowBest = std::max(*windowBest, scores[i]);
        }
      }
    if (bx >= 0) *point = {static_cast<float>(bx) + rule.offsetX, static_cast<float>(by) + rule.offsetY};
    return;
  }
  Lineth_Candidate entries[LINETH_CANDIDATES];
  Lineth_CandidateList list{0, entries};
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t xs = x0; xs <= x1; xs += kRowPiece) {
      const int32_t n = std::min(kRowPiece, x1 - xs + 1);
      Lineth_ClassifierScores(c, sum, squares, xs, n, y, p, p, scores);
      for (int32_t i = 0; i < n; ++i) {
        Lineth_CandidateInsert(&list, scores[i], xs + i + 1, y + 2, p, p);
        *windowBest = std::max(*windowBest, scores[i]);
      }
    }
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
      int32_t windowBest = INT32_MIN;
      SearchPoint(rule, g->classifier[L][i], g->sum[L], g->squares[L], g->level[L]->width, K,
                  &frame->points[i], &windowBest);
      if (L == lastLevel && windowBest != INT32_MIN && rule.stage >= 1 && rule.stage <= 4) {
        tFitScores.pointSum[rule.stage - 1][first + i] += windowBest;
        ++tFitScores.pointCount[rule.stage - 1][first + i];
      }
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

int32_t Lineth_FitStagesTo(MemMgr* mgr, const uint8_t* modelBytes, size_t modelSize,
                           const Lineth_SheetImage* sheet, const Lineth_FaceBox* face,
                           const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                           const Lineth_SheetKeys* keys, int32_t lastStage, int32_t work[95][2]) {
  lastStage = std::clamp<int32_t>(lastStage, 1, 5);
  Lineth_SheetKeys located;
  if (!keys && sheet && face) {
    located.result = Lineth_LocateSheetKeys(mgr, sheet, face, located.point);
    keys = &located;
  }
  memset(work, 0, sizeof(int32_t) * 95 * 2);
  for (int32_t stage = 1; stage <= lastStage; ++stage) {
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
  return LINETH_OK;
}

namespace {

// The stages 1 to 5 from one set of key points (the locator's on the sheet when `keys` is null):
// the 95 source-image points, or the first failing result.
int32_t FitStages(MemMgr* mgr, const uint8_t* modelBytes, size_t modelSize, const Lineth_SheetImage* sheet,
                  const Lineth_FaceBox* face, const Lineth_RotationRecord* rotation,
                  const Lineth_CropRecord* crop, const Lineth_SheetKeys* keys, int32_t work[95][2]) {
  return Lineth_FitStagesTo(mgr, modelBytes, modelSize, sheet, face, rotation, crop, keys, 5, work);
}

// The box moves the located chain is fitted from, as shares of the face box's side: centre moves
// across and down, and the scale about the centre. The first is the caller's box; Lineth_SetBoxFits
// takes the first n.
struct BoxMove {
  float dx, dy, scale;
};
constexpr BoxMove kBoxMoves[] = {
    {0, 0, 1},          {0.03f, 0, 1}, {-0.03f, 0, 1},    {0, 0.03f, 1},       {0, -0.03f, 1},
    {0, 0, 1.06f},      {0, 0, 0.94f}, {0.03f, 0.03f, 1}, {-0.03f, -0.03f, 1}, {0.03f, -0.03f, 1},
    {-0.03f, 0.03f, 1}, {0, 0, 1.12f}, {0, 0, 0.88f},
};
constexpr int32_t kMaxBoxFits = static_cast<int32_t>(sizeof(kBoxMoves) / sizeof(kBoxMoves[0]));
std::atomic<int32_t> gBoxFits{1};
std::atomic<bool> gBoxFitMedian{false};
std::atomic<int32_t> gKeyCuts{1};
std::atomic<int32_t> gKeyBoxes{1};
// Off by default (docs/outline/README.md, "A face box snapped to a grid": the grid the tuning split
// chose, ratio 1.25 and share 0.08, raised the test splits' errors).
std::atomic<float> gSnapRatio{0.0f};
std::atomic<float> gSnapShare{0.0f};
std::atomic<bool> gSnapSides{true};
std::atomic<int32_t> gSnapMinSide{0};

// The median of n (1 or more) values, which it sorts: the middle one, of an even count the mean of
// the two middle ones rounded to the nearest.
int32_t MedianOf(int32_t* v, int32_t n) {
  std::sort(v, v + n);
  const int32_t h = n / 2;
  return n % 2 ? v[h] : static_cast<int32_t>(std::lround((static_cast<double>(v[h - 1]) + v[h]) / 2));
}

// The face box moved and scaled about its centre by `m` inside the sheet, in the sheet's own axes.
Lineth_FaceBox MovedFaceBox(const Lineth_FaceBox& face, const BoxMove& m) {
  const double cx = face.x + face.width / 2.0 + static_cast<double>(m.dx) * face.width;
  const double cy = face.y + face.height / 2.0 + static_cast<double>(m.dy) * face.height;
  const int32_t w = std::max<int32_t>(1, static_cast<int32_t>(std::lround(face.width * m.scale)));
  const int32_t h = std::max<int32_t>(1, static_cast<int32_t>(std::lround(face.height * m.scale)));
  return {static_cast<int32_t>(std::lround(cx - w / 2.0)), static_cast<int32_t>(std::lround(cy - h / 2.0)), w,
          h};
}

// Where a pixel of a moved cut samples the sheet: (scale x + qx, scale y + qy).
struct CutMap {
  double scale, qx, qy;
};

// Where the crop moves in the source when the face box moves by `m`, and where a pixel of the cut
// made of it samples the sheet.
CutMap MovedCrop(const Lineth_FaceBox& face, const Lineth_RotationRecord& r, const Lineth_CropRecord& crop,
                 const BoxMove& m, Lineth_CropRecord* moved) {
  const double S = crop.sheetWidth, toSource = crop.size / S;
  // The box's centre on the unturned sheet (the turn's centre t for an upright sheet), then in the
  // source.
  const double tx = r.tx, ty = r.ty;
  const double bx = face.x + face.width / 2 - tx, by = face.y + face.height / 2 - ty;
  const double cx = crop.x + (bx * r.a + by * r.b + tx) * toSource;
  const double cy = crop.y + (by * r.a - bx * r.b + ty) * toSource;
  const double size = std::max(1.0, std::round(crop.size * static_cast<double>(m.scale)));
  const double scale = size / crop.size;
  const double x0 = std::round(cx + (crop.x - cx) * scale + m.dx * face.width * toSource);
  const double y0 = std::round(cy + (crop.y - cy) * scale + m.dy * face.height * toSource);
  *moved = {Lineth_SaturateToInt(x0), Lineth_SaturateToInt(y0), Lineth_SaturateToInt(size), crop.sheetWidth};
  // Unturned: u = scale u' + o. Turned (X = R (u - t) + t, R = [a -b; b a]): X = scale X' + q.
  const double ox = (x0 - crop.x) / toSource, oy = (y0 - crop.y) / toSource;
  const double ux = scale * tx + ox - tx, uy = scale * ty + oy - ty;
  return {scale, -scale * tx + r.a * ux - r.b * uy + tx, -scale * ty + r.b * ux + r.a * uy + ty};
}

// The sheet as the key sheet builder would have cut it from the source around the face box moved
// by `m`: the crop moved and scaled with the box, resampled from the sheet itself (bilinear, held to
// its edges), the face box in the sheet and the turn as they were. Writes `out` (the same size as
// the sheet) and the moved crop record, and where the cut's pixels sample the sheet.
void CutMovedSheet(const Lineth_SheetImage& sheet, const Lineth_FaceBox& face, const Lineth_RotationRecord& r,
                   const Lineth_CropRecord& crop, const BoxMove& m, Lineth_SheetImage* out,
                   Lineth_CropRecord* moved, CutMap* map = nullptr) {
  const CutMap cm = MovedCrop(face, r, crop, m, moved);
  if (map) *map = cm;
  const double scale = cm.scale, qx = cm.qx, qy = cm.qy;
  const int32_t W = sheet.width, H = sheet.height, pairs = W / 2;
  auto clampTo = [](double v, double hi) { return v < 0 ? 0.0 : (v > hi ? hi : v); };
  // Where each column and chroma pair samples the sheet is the same on every row: worked out once
  // for sheets up to the wide sheet's width, per pixel beyond it.
  struct Sample {
    int32_t i0, i1;
    double f;
  };
  constexpr int32_t kMaxColumns = LINETH_SHEET_WIDE;
  const bool tabled = W <= kMaxColumns;
  Sample columns[kMaxColumns], pairSamples[kMaxColumns / 2];
  auto column = [&](int32_t x) {
    const double sx = clampTo(scale * x + qx, W - 1);
    const int32_t x0i = static_cast<int32_t>(sx);
    return Sample{x0i, std::min(x0i + 1, W - 1), sx - x0i};
  };
  auto pair = [&](int32_t p) {
    // The pair's chroma sits between its two pixels.
    const double sp = clampTo((scale * (2 * p + 0.5) + qx - 0.5) / 2, pairs - 1);
    const int32_t p0 = static_cast<int32_t>(sp);
    return Sample{p0, std::min(p0 + 1, pairs - 1), sp - p0};
  };
  if (tabled) {
    for (int32_t x = 0; x < W; ++x) columns[x] = column(x);
    for (int32_t p = 0; p < pairs; ++p) pairSamples[p] = pair(p);
  }
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* d = out->pixels + static_cast<ptrdiff_t>(y) * out->pitch;
    const double sy = clampTo(scale * y + qy, H - 1);
    const int32_t y0i = static_cast<int32_t>(sy), y1i = std::min(y0i + 1, H - 1);
    const double fy = sy - y0i;
    const uint8_t* r0 = sheet.pixels + static_cast<ptrdiff_t>(y0i) * sheet.pitch;
    const uint8_t* r1 = sheet.pixels + static_cast<ptrdiff_t>(y1i) * sheet.pitch;
    auto at = [&](int32_t x, int32_t byte) {  // byte 0: luma of pixel x; 1, 3: the pair x's chroma
      const int32_t i = byte == 0 ? 2 * x : 4 * x + byte;
      return r0[i] + (r1[i] - r0[i]) * fy;
    };
    for (int32_t x = 0; x < W; ++x) {
      const Sample c = tabled ? columns[x] : column(x);
      d[2 * x] = static_cast<uint8_t>(at(c.i0, 0) + (at(c.i1, 0) - at(c.i0, 0)) * c.f + 0.5);
    }
    for (int32_t p = 0; p < pairs; ++p) {
      const Sample c = tabled ? pairSamples[p] : pair(p);
      for (const int32_t byte : {1, 3})
        d[4 * p + byte] =
            static_cast<uint8_t>(at(c.i0, byte) + (at(c.i1, byte) - at(c.i0, byte)) * c.f + 0.5);
    }
  }
}

}  // namespace

void Lineth_BoxMoveCut(const Lineth_FaceBox& face, const Lineth_RotationRecord& rotation,
                       const Lineth_CropRecord& crop, int32_t move, Lineth_CropRecord* moved, double map[3]) {
  const CutMap m =
      MovedCrop(face, rotation, crop, kBoxMoves[std::clamp<int32_t>(move, 0, kMaxBoxFits - 1)], moved);
  map[0] = m.scale, map[1] = m.qx, map[2] = m.qy;
}

int32_t Lineth_AverageCutKeys(MemMgr* mgr, const Lineth_SheetImage& sheet, const Lineth_FaceBox& face,
                              const Lineth_RotationRecord& rotation, const Lineth_CropRecord& crop,
                              int32_t cuts, Lineth_SheetKeys* keys) {
  cuts = std::clamp<int32_t>(cuts, 1, kMaxBoxFits);
  keys->result = Lineth_LocateSheetKeys(mgr, &sheet, &face, keys->point);
  const uint32_t bytes = static_cast<uint32_t>(sheet.pitch) * static_cast<uint32_t>(sheet.height);
  auto* pixels = static_cast<uint8_t*>(MemAlloc(mgr, bytes));
  if (!pixels) return LINETH_ERR_NO_MEMORY;
  Lineth_SheetImage cut{sheet.format, pixels, sheet.width, sheet.height, sheet.pitch};
  double sum[LINETH_KEY_POINTS][2] = {};
  int32_t counted = 0;
  auto add = [&](const int32_t p[LINETH_KEY_POINTS][2], const CutMap& m) {
    for (int32_t k = 0; k < LINETH_KEY_POINTS; ++k) {
      sum[k][0] += m.scale * p[k][0] + m.qx;
      sum[k][1] += m.scale * p[k][1] + m.qy;
    }
    ++counted;
  };
  if (keys->result == LINETH_OK) add(keys->point, CutMap{1, 0, 0});
  for (int32_t i = 1; i < cuts; ++i) {
    Lineth_CropRecord movedCrop;
    CutMap map;
    CutMovedSheet(sheet, face, rotation, crop, kBoxMoves[i], &cut, &movedCrop, &map);
    int32_t moved[LINETH_KEY_POINTS][2];
    if (Lineth_LocateSheetKeys(mgr, &cut, &face, moved) == LINETH_OK) add(moved, map);
  }
  MemFree(mgr, pixels);
  if (counted > 0) {
    keys->result = LINETH_OK;
    for (int32_t k = 0; k < LINETH_KEY_POINTS; ++k)
      for (int32_t c = 0; c < 2; ++c)
        keys->point[k][c] = static_cast<int32_t>(std::lround(sum[k][c] / counted));
  }
  return LINETH_OK;
}

int32_t Lineth_MedianBoxKeys(MemMgr* mgr, const Lineth_SheetImage& sheet, const Lineth_FaceBox& face,
                             int32_t boxes, Lineth_SheetKeys* keys) {
  boxes = std::clamp<int32_t>(boxes, 1, kMaxBoxFits);
  keys->result = Lineth_LocateSheetKeys(mgr, &sheet, &face, keys->point);
  int32_t found[kMaxBoxFits][LINETH_KEY_POINTS][2];
  int32_t counted = 0;
  if (keys->result == LINETH_OK) memcpy(found[counted++], keys->point, sizeof(keys->point));
  for (int32_t i = 1; i < boxes; ++i) {
    const Lineth_FaceBox moved = MovedFaceBox(face, kBoxMoves[i]);
    if (Lineth_LocateSheetKeys(mgr, &sheet, &moved, found[counted]) == LINETH_OK) ++counted;
  }
  if (counted == 0) return LINETH_OK;
  keys->result = LINETH_OK;
  for (int32_t k = 0; k < LINETH_KEY_POINTS; ++k)
    for (int32_t c = 0; c < 2; ++c) {
      int32_t v[kMaxBoxFits];
      for (int32_t i = 0; i < counted; ++i) v[i] = found[i][k][c];
      keys->point[k][c] = MedianOf(v, counted);
    }
  return LINETH_OK;
}

namespace {

// The trained refinement after the lip stage, round by round as the model file carries them: it only
// reads the sheet, and an outline it cannot refine (no memory for the gray sheet) stays as the stages
// left it.
void Refine(MemMgr* mgr, const uint8_t* modelBytes, size_t modelSize, const Lineth_SheetImage* sheet,
            const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop, int32_t work[95][2]) {
  Lineth_Refiner refiner;
  if (!Lineth_RefinementOn() || !Lineth_FindRefiner(modelBytes, modelSize, 0, &refiner)) return;
  int32_t grayResult = LINETH_OK;
  Lineth_GrayImage* gray = Lineth_MakeSheetGray(mgr, sheet, &grayResult);
  if (!gray) return;
  Lineth_RefineRounds(modelBytes, modelSize, gray, rotation, crop, work);
  MemFree(mgr, gray);
}

// The outline of `count` (1 to kMaxBoxFits) fits: each coordinate's mean over them, or its median
// (the middle value; of an even count the mean of the two middle ones), rounded to the nearest.
void CombineFits(const int32_t fitted[][95][2], int32_t count, bool median, int32_t out[95][2]) {
  for (int32_t k = 0; k < 95; ++k)
    for (int32_t c = 0; c < 2; ++c) {
      if (!median) {
        double sum = 0;
        for (int32_t i = 0; i < count; ++i) sum += fitted[i][k][c];
        out[k][c] = static_cast<int32_t>(std::lround(sum / count));
        continue;
      }
      int32_t v[kMaxBoxFits];
      for (int32_t i = 0; i < count; ++i) v[i] = fitted[i][k][c];
      out[k][c] = MedianOf(v, count);
    }
}

}  // namespace

void Lineth_SetBoxFitMedian(bool on) {
  gBoxFitMedian.store(on, std::memory_order_relaxed);
}

bool Lineth_BoxFitMedian() {
  return gBoxFitMedian.load(std::memory_order_relaxed);
}

void Lineth_SetBoxFits(int32_t count) {
  gBoxFits.store(std::clamp<int32_t>(count, 1, kMaxBoxFits), std::memory_order_relaxed);
}

int32_t Lineth_BoxFits() {
  return gBoxFits.load(std::memory_order_relaxed);
}

void Lineth_SetKeyCuts(int32_t count) {
  gKeyCuts.store(std::clamp<int32_t>(count, 1, kMaxBoxFits), std::memory_order_relaxed);
}

int32_t Lineth_KeyCuts() {
  return gKeyCuts.load(std::memory_order_relaxed);
}

void Lineth_SetKeyBoxes(int32_t count) {
  gKeyBoxes.store(std::clamp<int32_t>(count, 1, kMaxBoxFits), std::memory_order_relaxed);
}

int32_t Lineth_KeyBoxes() {
  return gKeyBoxes.load(std::memory_order_relaxed);
}

void Lineth_SetBoxSnap(float ratio, float share, bool sides, int32_t minSide) {
  const bool on = ratio > 1.0f && ratio < 4.0f && share > 0.0f && share < 1.0f;
  gSnapRatio.store(on ? ratio : 0.0f, std::memory_order_relaxed);
  gSnapShare.store(on ? share : 0.0f, std::memory_order_relaxed);
  gSnapSides.store(sides, std::memory_order_relaxed);
  gSnapMinSide.store(std::max<int32_t>(0, minSide), std::memory_order_relaxed);
}

void Lineth_SnapBox(int32_t box[4]) {
  const double ratio = gSnapRatio.load(std::memory_order_relaxed);
  const double share = gSnapShare.load(std::memory_order_relaxed);
  const int32_t w = box[2] - box[0], h = box[3] - box[1];
  if (ratio <= 1.0 || w <= 0 || h <= 0) return;
  const int32_t minSide = gSnapMinSide.load(std::memory_order_relaxed);
  if (w < minSide || h < minSide) return;
  const double step = std::log(ratio);
  auto side = [&](int32_t v) {
    return std::max<int32_t>(
        2, static_cast<int32_t>(std::lround(std::exp(std::round(std::log(v) / step) * step))));
  };
  const int32_t sw = side(w), sh = side(h);
  const double grid = std::max(2.0, std::round(share * sw));
  auto centre = [&](int32_t lo, int32_t hi) {
    return static_cast<int32_t>(std::lround(std::round(0.5 * (lo + hi) / grid) * grid));
  };
  const int32_t cx = centre(box[0], box[2]), cy = centre(box[1], box[3]);
  const bool sides = gSnapSides.load(std::memory_order_relaxed);
  const int32_t bw = sides ? sw : w, bh = sides ? sh : h;
  box[0] = cx - bw / 2;
  box[2] = box[0] + bw;
  box[1] = cy - bh / 2;
  box[3] = box[1] + bh;
}

int32_t Lineth_FitOutline(MemMgr* mgr, const uint8_t* modelBytes, size_t modelSize,
                          const Lineth_SheetImage* sheet, const Lineth_FaceBox* face,
                          const Lineth_RotationRecord* rotation, const Lineth_CropRecord* crop,
                          const Lineth_SheetKeys* keys, int32_t points[95][2]) {
  if (!points) return LINETH_ERR_MISSING;
  tFitScores = Lineth_FitScores{};
  // The stages read fixed sections of the model file: a shorter file is refused before any is read.
  if (!modelBytes || modelSize < LINETH_MODEL_FILE_BYTES) return LINETH_ERR_CONVERT;
  int32_t work[95][2];
  // Cuts are made of packed sheets the builder could have written, turned by quarter turns only.
  const bool cuttable = !keys && sheet && sheet->pixels && face && rotation && crop && crop->size > 0 &&
                        crop->sheetWidth > 0 && sheet->format == LINETH_FMT_YUYV && sheet->width >= 2 &&
                        sheet->width % 2 == 0 && sheet->height > 0 &&
                        sheet->pitch >= 2 * static_cast<int64_t>(sheet->width) &&
                        static_cast<int64_t>(sheet->pitch) * sheet->height <= LINETH_SHEET_BUFFER_BYTES &&
                        (rotation->a == 0) != (rotation->b == 0) && rotation->a >= -1 && rotation->a <= 1 &&
                        rotation->b >= -1 && rotation->b <= 1;
  const int32_t fits = cuttable ? Lineth_BoxFits() : 1;
  const int32_t keyCuts = cuttable ? Lineth_KeyCuts() : 1;
  // Boxes inside the one sheet need no cut, only a sheet and a box to move.
  const int32_t keyBoxes = !keys && sheet && sheet->pixels && face ? Lineth_KeyBoxes() : 1;
  Lineth_SheetKeys averaged;
  if (keyCuts > 1) {
    if (Lineth_AverageCutKeys(mgr, *sheet, *face, *rotation, *crop, keyCuts, &averaged) != LINETH_OK)
      return LINETH_ERR_NO_MEMORY;
    keys = &averaged;
  } else if (keyBoxes > 1) {
    Lineth_MedianBoxKeys(mgr, *sheet, *face, keyBoxes, &averaged);
    keys = &averaged;
  }
  int32_t result = FitStages(mgr, modelBytes, modelSize, sheet, face, rotation, crop, keys, work);
  if (result == LINETH_OK) Refine(mgr, modelBytes, modelSize, sheet, rotation, crop, work);
  if (fits > 1) {
    // The located chain also on the sheets the builder would cut around moved face boxes, combined:
    // the locator's and the stages' choices jump with the cut, their mean or median much less. Fits
    // that fail are left out.
    const uint32_t bytes = static_cast<uint32_t>(sheet->pitch) * static_cast<uint32_t>(sheet->height);
    uint8_t* pixels = static_cast<uint8_t*>(MemAlloc(mgr, bytes));
    if (!pixels) return LINETH_ERR_NO_MEMORY;
    Lineth_SheetImage cut{sheet->format, pixels, sheet->width, sheet->height, sheet->pitch};
    // Every successful fit's points, the sheet's own first; the outline is their mean or, per
    // coordinate, their median.
    int32_t fitted[kMaxBoxFits][95][2];
    int32_t counted = 0;
    if (result == LINETH_OK) memcpy(fitted[counted++], work, sizeof(work));
    for (int32_t i = 1; i < fits; ++i) {
      Lineth_CropRecord movedCrop;
      CutMovedSheet(*sheet, *face, *rotation, *crop, kBoxMoves[i], &cut, &movedCrop);
      if (FitStages(mgr, modelBytes, modelSize, &cut, face, rotation, &movedCrop, nullptr, fitted[counted]) ==
          LINETH_OK) {
        Refine(mgr, modelBytes, modelSize, &cut, rotation, &movedCrop, fitted[counted]);
        ++counted;
      }
    }
    MemFree(mgr, pixels);
    if (counted > 0) {
      result = LINETH_OK;
      CombineFits(fitted, counted, gBoxFitMedian.load(std::memory_order_relaxed), work);
    }
  }
  if (result != LINETH_OK) return result;
  memcpy(points, work, sizeof(work));
  return LINETH_OK;
}

const Lineth_FitScores& Lineth_LastFitScores() {
  return tFitScores;
}

double Lineth_FitStageScore(const Lineth_FitScores& scores, int32_t stage) {
  if (stage < 1 || stage > 4) return 0;
  double sum = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < 95; ++i) {
    sum += scores.pointSum[stage - 1][i];
    count += scores.pointCount[stage - 1][i];
  }
  return count == 0 ? 0 : sum / count;
}

double Lineth_FitPointScore(const Lineth_FitScores& scores, int32_t stage, int32_t point) {
  if (stage < 1 || stage > 4 || point < 0 || point >= 95 || scores.pointCount[stage - 1][point] == 0)
    return 0;
  return scores.pointSum[stage - 1][point] / scores.pointCount[stage - 1][point];
}
