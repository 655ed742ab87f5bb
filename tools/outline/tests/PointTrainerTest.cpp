// The point-classifier trainer against the engine: a classifier it trains, stored as the built-in
// tables and the model file store it and loaded by the stage loader, scores every window exactly as the
// trainer scored it, and tells the trained point's windows from their neighbours.
#include "tools/outline/PointTrainer.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/OutlineModelGen.h"
#include "engine/outline/TrainedTables.h"

namespace {

constexpr int32_t kW = 8;
constexpr int32_t kS = 50;

// A 50 x 50 level image of noise with a dark blob (a pupil) at `at`, and its integral images.
struct Level {
  std::vector<uint64_t> a, b, c;
  Lineth_GrayImage* g;
  Lineth_IntegralImage *sum, *squares;
  Level(uint32_t seed, int32_t at)
      : a(Lineth_GrayImageSize(kS, kS) / 8 + 1),
        b(Lineth_IntegralImageSize(kS + 1, kS + 1) / 8 + 1),
        c(b.size()),
        g(Lineth_GrayImageInit(a.data(), kS, kS)),
        sum(Lineth_IntegralImageInit(b.data(), kS + 1, kS + 1)),
        squares(Lineth_IntegralImageInit(c.data(), kS + 1, kS + 1)) {
    std::mt19937 r(seed);
    for (int32_t y = 0; y < kS; ++y)
      for (int32_t x = 0; x < kS; ++x) {
        const int32_t d2 = (x - at) * (x - at) + (y - at) * (y - at);
        g->rows[y][x] = static_cast<uint8_t>(std::clamp<int32_t>(
            (d2 < 6 ? 40 : 170) + static_cast<int32_t>(r() % 41) - 20 + static_cast<int32_t>(r() % 3) * x, 0,
            255));
      }
    Lineth_IntegralImages(g, sum, squares);
  }
};

TEST(PointTrainer, TheLoadedClassifierScoresEveryWindowAsTheTrainerDid) {
  std::vector<PointSample> samples;
  std::vector<Level> levels;
  levels.reserve(40);
  for (uint32_t k = 0; k < 40; ++k) {
    const Level& L = levels.emplace_back(k, 20 + static_cast<int32_t>(k % 9));
    const int32_t at = 20 + static_cast<int32_t>(k % 9) - kW / 2;
    samples.push_back(CutSample(L.sum, L.squares, at, at, kW, true));
    for (int32_t d : {-6, -3, 3, 6}) {
      samples.push_back(CutSample(L.sum, L.squares, at + d, at, kW, false));
      samples.push_back(CutSample(L.sum, L.squares, at, at + d, kW, false));
    }
  }
  BoostOptions o;
  o.pool = 60;
  const std::vector<TrainedLearner> learners = TrainClassifier(samples, kW, o);
  ASSERT_EQ(learners.size(), 50u);

  // The trainer's own windows: positives above 0, almost every negative not.
  int32_t wrong = 0;
  for (const PointSample& s : samples) wrong += (TrainerScore(learners, s, kW) > 0) != s.positive;
  EXPECT_LE(wrong, 4) << "of " << samples.size() << " windows";

  // Stored as stage 1's first classifier (level 0, point 0): descriptors and bounds in the built-in
  // tables, score tables at the start of the model file.
  std::vector<uint8_t> blob = Lineth_GenerateStageTables(1, 1);
  Lineth_StageTables t;
  ASSERT_EQ(Lineth_ReadStageTables(1, blob.data(), blob.size(), &t), 0);
  std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  uint8_t* d = blob.data() + (t.descriptors - blob.data());
  uint8_t* b = blob.data() + (t.bounds - blob.data());
  for (size_t k = 0; k < learners.size(); ++k) {
    const TrainedLearner& l = learners[k];
    const uint8_t desc[5] = {l.type, l.x, l.y, l.width, l.height};
    std::copy(desc, desc + 5, d + 5 * k);
    for (int32_t j = 0; j < 2; ++j) {
      const uint32_t u = std::bit_cast<uint32_t>(j ? l.upper : l.lower);
      for (int32_t q = 0; q < 4; ++q) b[8 * k + 4 * j + q] = static_cast<uint8_t>(u >> (8 * q));
    }
    for (int32_t q = 0; q < 32; ++q) {
      file[64 * k + 2 * q] = static_cast<uint8_t>(static_cast<uint16_t>(l.scores[q]));
      file[64 * k + 2 * q + 1] = static_cast<uint8_t>(static_cast<uint16_t>(l.scores[q]) >> 8);
    }
  }
  ASSERT_EQ(Lineth_ReadStageTables(1, blob.data(), blob.size(), &t), 0);
  Lineth_StageModel* m = Lineth_LoadStageWith(1, nullptr, file.data(), file.size(), &t);
  ASSERT_NE(m, nullptr);
  const Lineth_PointClassifier* c = m->s1.classifier[0][0];
  ASSERT_NE(c, nullptr);
  // Every window of a few level images, not only the training windows.
  for (size_t k = 0; k < 6; ++k) {
    const Level& L = levels[k];
    for (int32_t y = 0; y + kW <= kS; y += 3)
      for (int32_t x = 0; x + kW <= kS; x += 2) {
        const PointSample s = CutSample(L.sum, L.squares, x, y, kW, false);
        ASSERT_EQ(Lineth_ClassifierScore(c, L.sum, L.squares, x, y, kW, kW), TrainerScore(learners, s, kW))
            << "window " << x << "," << y << " of level image " << k;
      }
  }
  Lineth_FreeStage1(&m, nullptr);
}

TEST(PointTrainer, CandidatesCoverEveryBoxOfTheWindow) {
  const std::vector<TrainedLearner> c = FeatureCandidates(kW);
  int32_t perType[5] = {};
  for (const TrainedLearner& l : c) {
    ++perType[l.type];
    EXPECT_LE(l.x + l.width, kW);
    EXPECT_LE(l.y + l.height, kW);
  }
  // Widths of 2, 4, 6, 8 (type 1), heights 1..8: 16 x 36 placements; type 3 widths 3 and 6.
  EXPECT_EQ(perType[1], 16 * 36);
  EXPECT_EQ(perType[2], 16 * 36);
  EXPECT_EQ(perType[3], 9 * 36);
  EXPECT_EQ(perType[4], 16 * 16);
}

}  // namespace

// What the trainers write is the learner file the library reads: the library's own stage-2 and stage-1
// learners, taken apart into trainer learners and written again, give the same bytes.
TEST(PointTrainer, LearnerFileIsTheLibrarysLayout) {
  for (int32_t stage : {1, 2}) {
    const Lineth_TrainedLearners* t = Lineth_TrainedStageLearners(stage);
    ASSERT_NE(t, nullptr);
    std::vector<TrainedLearner> learners(t->learners);
    std::vector<const TrainedLearner*> list;
    for (size_t i = 0; i < t->learners; ++i) {
      TrainedLearner& l = learners[i];
      const uint8_t* d = t->descriptors + 5 * i;
      l.type = d[0], l.x = d[1], l.y = d[2], l.width = d[3], l.height = d[4];
      l.lower = t->bounds[2 * i], l.upper = t->bounds[2 * i + 1];
      for (int32_t b = 0; b < 32; ++b) l.scores[b] = t->scores ? t->scores[32 * i + b] : 0;
      list.push_back(&l);
    }
    EXPECT_EQ(LearnerFileBytes(list, t->scores != nullptr), Lineth_LearnersFileBytes(*t)) << stage;
  }
}
