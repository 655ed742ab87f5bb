// The small sheet and starting points both outline model fuzzers fit a loaded stage on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "engine/outline/OutlineFit.h"
#include "engine/outline/OutlineModel.h"
#include "fuzz/outlinemodel/StagePool.h"

namespace stagerun {

// The fits read nothing of the sheet but its gray image, so the sheet is handed over in the gray
// format: a copy of each row in place of picking every other byte out of a packed YUYV sheet,
// which was a fifth of a lip stage's fit.
struct Sheet {
  static constexpr int32_t kWidth = 400, kHeight = 240;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t{kWidth} * kHeight);
  Sheet() {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((2 * i * 2654435761u) >> 24);
  }
};

// One point in eight a fit searches (the stage's points with index pick mod 8), on the first level
// only and at the point itself, with the model's own search record otherwise: the fit still builds
// its level image and scores the classifiers of those points, at a small part of the cost of the
// full search, which held a fuzzer of these stages to a handful of inputs a second.
template <size_t Points>
void KeepEighth(uint8_t (&enable)[LINETH_LEVELS][Points], int32_t pick) {
  for (auto& level : enable)
    for (size_t i = 0; i < Points; ++i)
      if (static_cast<int32_t>(i % 8) != pick) level[i] = 0;
}

inline const Lineth_SearchParams* QuickSearch(int32_t stage, const Lineth_StageModel* model, int32_t pick,
                                              Lineth_SearchParams* quick) {
  const Lineth_SearchParams* own = stage == 1   ? model->s1.params
                                   : stage == 2 ? model->s2.params
                                   : stage == 3 ? model->s3.params
                                   : stage == 4 ? model->s4.params
                                                : model->s5.params[0];
  if (!own) return nullptr;
  *quick = *own;
  quick->range = 1;
  quick->lastLevel = quick->firstLevel;
  pick &= 7;
  KeepEighth(quick->enable5, pick);
  KeepEighth(quick->enable1, pick);
  KeepEighth(quick->enable2, pick);
  KeepEighth(quick->enable3, pick);
  KeepEighth(quick->enable4, pick);
  return quick;
}

// Runs the stage's fit with the loaded model on the sheet, searching the points pick chooses.
inline void Fit(int32_t stage, Lineth_StageModel* model, Sheet& sheetPixels, int32_t pick) {
  Lineth_SearchParams quick;
  const Lineth_SearchParams* params = QuickSearch(stage, model, pick, &quick);
  Lineth_SheetImage sheet{LINETH_FMT_GRAY8, sheetPixels.pixels.data(), Sheet::kWidth, Sheet::kHeight,
                          Sheet::kWidth};
  const Lineth_FaceBox face{100, 40, 200, 200};
  int32_t points[95][2];
  for (int32_t i = 0; i < 95; ++i) points[i][0] = 120 + (i * 7) % 160, points[i][1] = 60 + (i * 11) % 150;
  const Lineth_SheetKeys keys{0,
                              {{140, 100},
                               {125, 80},
                               {180, 78},
                               {180, 101},
                               {220, 101},
                               {222, 78},
                               {276, 81},
                               {260, 100},
                               {165, 185},
                               {200, 175},
                               {235, 185},
                               {200, 195},
                               {110, 150},
                               {290, 150},
                               {200, 232},
                               {200, 150}}};
  const Lineth_RotationRecord rotation{1, 0, 200, 0, 1, 140};
  const Lineth_CropRecord crop{0, 0, 400, 400};
  if (stage == 1) Lineth_FitStage1(model, nullptr, &sheet, &face, points, params, 1, 1, &keys);
  if (stage == 2) Lineth_FitStage2(model, nullptr, &sheet, &face, points, params, 1, 1);
  if (stage == 3) Lineth_FitStage3(model, nullptr, &sheet, &face, points, params, 1, 1);
  if (stage == 4) Lineth_FitStage4(model, nullptr, &sheet, &face, points, params, 1, 1);
  if (stage == 5) Lineth_FitStage5(model, nullptr, &sheet, &face, points, params, 1, 1, &rotation, &crop);
}

// A 32 x 32 patch of the sheet with its integral images, on which every loaded classifier is scored.
struct Patch {
  static constexpr int32_t kSize = 32;
  std::vector<uint8_t> image = std::vector<uint8_t>(Lineth_GrayImageSize(kSize, kSize));
  std::vector<uint8_t> sumBlock = std::vector<uint8_t>(Lineth_IntegralImageSize(kSize + 1, kSize + 1));
  std::vector<uint8_t> squareBlock = std::vector<uint8_t>(Lineth_IntegralImageSize(kSize + 1, kSize + 1));
  Lineth_IntegralImage* sum = nullptr;
  Lineth_IntegralImage* squares = nullptr;
  explicit Patch(const Sheet& sheet) {
    Lineth_GrayImage* gray = Lineth_GrayImageInit(image.data(), kSize, kSize);
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x) gray->rows[y][x] = sheet.pixels[(60 + y) * Sheet::kWidth + 150 + x];
    sum = Lineth_IntegralImageInit(sumBlock.data(), kSize + 1, kSize + 1);
    squares = Lineth_IntegralImageInit(squareBlock.data(), kSize + 1, kSize + 1);
    Lineth_IntegralImages(gray, sum, squares);
  }
};

// Calls visit(c) for each classifier the stage loaded, in one fixed order: stages 1 to 4 level by
// level and point by point; the lip stage's mouth check, plain pass, then cascades A, B and C.
template <typename Visit>
void ForEachClassifier(int32_t stage, const Lineth_StageModel* model, Visit&& visit) {
  auto one = [&](const Lineth_PointClassifier* c) {
    if (c) visit(c);
  };
  auto group = [&](const auto& g) {
    for (const auto& level : g.classifier)
      for (const Lineth_PointClassifier* c : level) one(c);
  };
  auto cascade = [&](const Lineth_PointCascade* c) {
    if (!c) return;
    for (int32_t s = 0; s < c->count && s < LINETH_MOUTH_STAGES; ++s) one(c->stage[s]);
  };
  if (stage == 1) group(model->s1);
  if (stage == 2) group(model->s2);
  if (stage == 3) group(model->s3);
  if (stage == 4) group(model->s4);
  if (stage == 5) {
    cascade(model->s5.mouthCheck);
    for (const Lineth_PointClassifier* c : model->s5.plain) one(c);
    for (const auto& g : model->s5.cascade)
      for (const auto& level : g)
        for (const Lineth_PointCascade* c : level) cascade(c);
  }
}

// Scores a classifier once on the patch, at a window position pick chooses: every learner's box,
// bounds, scale and score table is used, at a small part of a fit's cost.
inline void Score(const Lineth_PointClassifier* c, const Patch& patch, uint32_t pick) {
  const int32_t room = Patch::kSize - c->windowWidth, roomY = Patch::kSize - c->windowHeight;
  const int32_t x = room > 0 ? static_cast<int32_t>(pick % static_cast<uint32_t>(room + 1)) : 0;
  const int32_t y = roomY > 0 ? static_cast<int32_t>((pick >> 8) % static_cast<uint32_t>(roomY + 1)) : 0;
  Lineth_ClassifierScore(c, patch.sum, patch.squares, x, y, c->windowWidth, c->windowHeight);
}

// The learners an input changed, as ranges [first, end) of their places in loading order: the
// order the loader takes descriptors, bound pairs and score tables in, which is ForEachClassifier's
// order of the classifiers, each one's learners in turn (the file fuzzer checks this at its start).
class Touched {
 public:
  static Touched All() {
    Touched t;
    t.Add(0, SIZE_MAX);
    return t;
  }
  void Add(size_t first, size_t end) {
    if (m_count < kRanges && first < end) m_range[m_count++] = {first, end};
  }
  // Adds the learners whose records of stride bytes, the first at base, meet bytes [at, at + n).
  void AddRecords(size_t base, size_t stride, size_t learners, size_t at, size_t n) {
    const size_t lo = std::max(at, base), hi = std::min(at + n, base + stride * learners);
    if (lo < hi) Add((lo - base) / stride, (hi - 1 - base) / stride + 1);
  }
  bool Meets(size_t first, size_t end) const {
    for (int32_t i = 0; i < m_count; ++i)
      if (first < m_range[i].end && m_range[i].first < end) return true;
    return false;
  }

 private:
  static constexpr int32_t kRanges = 3;
  struct Range {
    size_t first, end;
  };
  Range m_range[kRanges] = {};
  int32_t m_count = 0;
};

// Scores each classifier with a learner the input changed.
inline void ScoreTouched(int32_t stage, const Lineth_StageModel* model, const Patch& patch, uint32_t pick,
                         const Touched& touched) {
  size_t at = 0;
  ForEachClassifier(stage, model, [&](const Lineth_PointClassifier* c) {
    const size_t end = at + static_cast<size_t>(c->learnerCount);
    if (touched.Meets(at, end)) Score(c, patch, pick);
    at = end;
  });
}

// Whether an input also has the stage fitted: one input in sixteen, by a hash of all its bytes.
// A fit costs many loads and reaches code the loads alone do not, so a choice the input's own
// fields made (an offset's top bits) let the corpus fill with fitting inputs and the run slow to
// the fit's pace; a mutated child of a fitting input is fitted again only as often as any other.
inline bool FitThis(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return (h >> 28) == 0;
}

// Loads the stage into the pool, fits it when it loads (the pool sealed meanwhile; the fit's own
// small blocks come from the C heap and keep its red zones) and frees it again; a block the free
// leaves behind would be a leak of the engine's pool. The classifiers with a learner the input
// changed are scored; fit (FitThis) chooses whether the stage's whole fit runs as well.
inline void LoadAndFit(int32_t stage, StagePool& pool, const uint8_t* file, size_t fileSize,
                       const Lineth_StageTables* tables, Sheet& sheet, const Patch& patch, uint32_t pick,
                       const Touched& touched, bool fit) {
  Lineth_StageModel* model = Lineth_LoadStageWith(stage, pool.Manager(), file, fileSize, tables);
  if (model) {
    pool.Seal();
    ScoreTouched(stage, model, patch, pick, touched);
    if (fit) Fit(stage, model, sheet, static_cast<int32_t>(pick % 8));
    pool.Open();
  }
  Lineth_FreeStage(stage, &model, pool.Manager());
  if (!pool.Empty()) __builtin_trap();
}

}  // namespace stagerun
