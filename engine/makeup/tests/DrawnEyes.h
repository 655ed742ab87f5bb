// A drawn 320 x 200 face for the iris effect tests: flat skin in the packed 0x23 layout, the shipped
// makeup models, and the eye and brow points of a 95-point outline; Iris() paints a dark disc.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/makeup/MakeupEngine.h"
#include "engine/makeup/tests/ShippedModels.h"

namespace makeuptest {

struct DrawnEyes {
  std::vector<uint8_t> px;
  KVX_Image rec{};
  KFM_Image img{};
  KFM_Engine* e = nullptr;
  std::vector<uint8_t> models = ShippedModels();
  DrawnEyes() : px(size_t(320) * 200 * 2) {
    for (size_t i = 0; i < px.size(); i += 2) px[i] = 225, px[i + 1] = 128;
    rec.format = 0x23;
    rec.width = 320;
    rec.height = 200;
    rec.plane[0] = px.data();
    rec.pitch[0] = 640;
    KFM_ImportImage(&img, &rec);
    EXPECT_EQ(KFM_InitialEngine(nullptr, &e), KFM_OK);
    EXPECT_EQ(KFM_SetModelData(e, models.data(), int32_t(models.size())), KFM_OK);
  }
  ~DrawnEyes() { KFM_ReleaseEngine(e); }
  DrawnEyes(const DrawnEyes&) = delete;
  DrawnEyes& operator=(const DrawnEyes&) = delete;
  void Iris(int32_t cx, int32_t cy, int32_t r) {
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) px[(size_t(y) * 320 + x) * 2] = 50;
  }
  void Start() {
    std::vector<KVX_Point> p(95, KVX_Point{160, 160});
    p[39] = {70, 100}, p[42] = {100, 90}, p[45] = {130, 100}, p[48] = {100, 108};
    p[51] = {190, 100}, p[54] = {220, 90}, p[57] = {250, 100}, p[60] = {220, 108};
    p[19] = {65, 75}, p[21] = {90, 68}, p[26] = {90, 70}, p[24] = {130, 74};
    p[29] = {190, 74}, p[32] = {230, 68}, p[37] = {230, 70}, p[34] = {255, 75};
    ASSERT_EQ(KFM_SetInputImage(e, &img), KFM_OK);
    ASSERT_EQ(KFM_SetInputLineth(e, p.data(), 95), KFM_OK);
  }
  // Pixels changed left and right of the middle; far counts those more than 12 pixels from both
  // irises' centres.
  std::pair<int32_t, int32_t> Changed(const std::vector<uint8_t>& before, int32_t* far = nullptr) const {
    int32_t l = 0, r = 0;
    for (size_t i = 0; i < px.size(); ++i)
      if (px[i] != before[i]) {
        const int32_t x = int32_t(i / 2) % 320, y = int32_t(i / 2) / 320;
        ++(x < 160 ? l : r);
        if (far && std::min(std::abs(x - 102), std::abs(x - 218)) + std::abs(y - 99) > 12) ++*far;
      }
    return {l, r};
  }
};

}  // namespace makeuptest
