// The small sheet and starting points both outline model fuzzers fit a loaded stage on.
#pragma once

#include <stdint.h>

#include <vector>

#include "engine/outline/OutlineFit.h"

namespace stagerun {

struct Sheet {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(400 * 240 * 2);
  Sheet() {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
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
  Lineth_SheetImage sheet{LINETH_FMT_YUYV, sheetPixels.pixels.data(), 400, 240, 800};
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

}  // namespace stagerun
