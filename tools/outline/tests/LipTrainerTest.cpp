// The lip stage's trained tables against the engine: a cascade stage, a plain-pass classifier and a
// mouth-check stage the trainers boost, stored where the trainers store them (the stage's learners in
// the order mouth check, plain pass, cascades A, B, C by level and item; score tables in the model
// file's sections from the mouth check on; three thresholds a cascade, six for the mouth check), are
// the ones the lip stage loads, and score every window exactly as the trainer scored it.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/OutlineModelGen.h"
#include "engine/outline/TrainedLips.h"
#include "tools/outline/PointTrainer.h"

namespace {

constexpr int32_t kS = 50;

// A level image of noise with a dark bar (a lip line) through `at`, and its integral images.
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
      for (int32_t x = 0; x < kS; ++x)
        g->rows[y][x] = static_cast<uint8_t>(std::clamp<int32_t>(
            (std::abs(y - at) < 2 && std::abs(x - at) < 6 ? 50 : 160) + static_cast<int32_t>(r() % 41) - 20,
            0, 255));
    Lineth_IntegralImages(g, sum, squares);
  }
};

// W x H windows (H 0: square) centred on the bar, and their neighbours as negatives.
std::vector<TrainedLearner> Train(const std::vector<Level>& levels, int32_t W, int32_t learners,
                                  int32_t H = 0) {
  const int32_t h = H ? H : W;
  std::vector<PointSample> samples;
  for (size_t k = 0; k < levels.size(); ++k) {
    const int32_t x = 20 + static_cast<int32_t>(k % 9) - W / 2, y = 20 + static_cast<int32_t>(k % 9) - h / 2;
    samples.push_back(CutSample(levels[k].sum, levels[k].squares, x, y, W, true, H));
    for (int32_t d : {-6, -3, 3, 6}) {
      samples.push_back(CutSample(levels[k].sum, levels[k].squares, x + d, y, W, false, H));
      samples.push_back(CutSample(levels[k].sum, levels[k].squares, x, y + d, W, false, H));
    }
  }
  BoostOptions o;
  o.pool = 60;
  o.learners = learners;
  return TrainClassifier(samples, W, o, H);
}

void PutFloat(uint8_t* p, float v) {
  const uint32_t u = std::bit_cast<uint32_t>(v);
  for (int32_t q = 0; q < 4; ++q) p[q] = static_cast<uint8_t>(u >> (8 * q));
}

// Stores the learners from the stage's learner `first` on: descriptors and bounds in the blob, score
// tables in the model file.
void Store(const std::vector<TrainedLearner>& learners, size_t first, std::vector<uint8_t>* blob,
           const Lineth_StageTables& t, std::vector<uint8_t>* file) {
  uint8_t* d = blob->data() + (t.descriptors - blob->data());
  uint8_t* b = blob->data() + (t.bounds - blob->data());
  for (size_t k = 0; k < learners.size(); ++k) {
    const TrainedLearner& l = learners[k];
    const size_t i = first + k;
    const uint8_t desc[5] = {l.type, l.x, l.y, l.width, l.height};
    std::copy(desc, desc + 5, d + 5 * i);
    PutFloat(b + 8 * i, l.lower);
    PutFloat(b + 8 * i + 4, l.upper);
    for (int32_t q = 0; q < 32; ++q) {
      const uint16_t u = static_cast<uint16_t>(l.scores[q]);
      (*file)[LINETH_OFFSET_MOUTH_CHECK + 64 * i + 2 * q] = static_cast<uint8_t>(u);
      (*file)[LINETH_OFFSET_MOUTH_CHECK + 64 * i + 2 * q + 1] = static_cast<uint8_t>(u >> 8);
    }
  }
}

void ExpectSameScores(const Lineth_PointClassifier* c, const std::vector<TrainedLearner>& learners,
                      const std::vector<Level>& levels, int32_t W, int32_t H = 0) {
  ASSERT_NE(c, nullptr);
  const int32_t h = H ? H : W;
  for (size_t k = 0; k < 4; ++k)
    for (int32_t y = 0; y + h <= kS; y += 3)
      for (int32_t x = 0; x + W <= kS; x += 2) {
        const PointSample s = CutSample(levels[k].sum, levels[k].squares, x, y, W, false, H);
        ASSERT_EQ(Lineth_ClassifierScore(c, levels[k].sum, levels[k].squares, x, y, W, h),
                  TrainerScore(learners, s, W))
            << "window " << x << "," << y << " of level image " << k;
      }
}

TEST(LipTrainer, TheLipStageLoadsAndScoresTheTrainedCascadeAndPlainPassAsTheTrainerDid) {
  std::vector<Level> levels;
  levels.reserve(30);
  for (uint32_t k = 0; k < 30; ++k) levels.emplace_back(k, 20 + static_cast<int32_t>(k % 9));
  const std::vector<TrainedLearner> last = Train(levels, 16, kLipCascadeLearners[2]);
  const std::vector<TrainedLearner> plain = Train(levels, 12, 50);

  // Cascade C (group 2), level 1, item 13, its last stage; and the plain pass's item 7.
  constexpr int32_t kGroup = 2, kLevel = 1, kItem = 13, kPlainItem = 7;
  size_t mouth = 0, cascade = 0;
  for (int32_t n : kMouthCheckLearners) mouth += static_cast<size_t>(n);
  for (int32_t n : kLipCascadeLearners) cascade += static_cast<size_t>(n);
  const size_t index = (kGroup * LINETH_LEVELS + kLevel) * LINETH_LIP_POINTS + kItem;
  const size_t firstCascade = mouth + LINETH_LIP_POINTS * 50 + index * cascade +
                              static_cast<size_t>(kLipCascadeLearners[0] + kLipCascadeLearners[1]);
  std::vector<uint8_t> blob = Lineth_GenerateStageTables(5, 1);
  std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  Lineth_StageTables t;
  ASSERT_EQ(Lineth_ReadStageTables(5, blob.data(), blob.size(), &t), 0);
  Store(last, firstCascade, &blob, t, &file);
  Store(plain, mouth + 50 * kPlainItem, &blob, t, &file);
  const float threshold = 1234.0f / 8192.0f;
  PutFloat(blob.data() + (t.lipThresholds - blob.data()) + 4 * (index * LINETH_CASCADE_STAGES + 2),
           threshold);
  ASSERT_EQ(Lineth_ReadStageTables(5, blob.data(), blob.size(), &t), 0);
  Lineth_StageModel* m = Lineth_LoadStageWith(5, nullptr, file.data(), file.size(), &t);
  ASSERT_NE(m, nullptr);
  ExpectSameScores(m->s5.cascade[kGroup][kLevel][kItem]->stage[2], last, levels, 16);
  ExpectSameScores(m->s5.plain[kPlainItem], plain, levels, 12);
  EXPECT_EQ(m->s5.threshold[kGroup][kLevel][kItem][2], threshold);
  Lineth_FreeStage(5, &m, nullptr);
}

TEST(LipTrainer, TheLipStageLoadsAndScoresATrainedMouthCheckStageAsTheTrainerDid) {
  std::vector<Level> levels;
  levels.reserve(30);
  for (uint32_t k = 0; k < 30; ++k) levels.emplace_back(k, 20 + static_cast<int32_t>(k % 9));
  // Its fourth stage (40 learners over 24 x 16 windows), after the 5 + 15 + 30 learners of the first
  // three; and the stage before it, so a shift by one stage shows.
  constexpr int32_t kStage = 3;
  const std::vector<TrainedLearner> before = Train(levels, 24, kMouthCheckLearners[kStage - 1], 16);
  const std::vector<TrainedLearner> stage = Train(levels, 24, kMouthCheckLearners[kStage], 16);
  size_t first = 0;
  for (int32_t k = 0; k < kStage; ++k) first += static_cast<size_t>(kMouthCheckLearners[k]);
  std::vector<uint8_t> blob = Lineth_GenerateStageTables(5, 1);
  std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  Lineth_StageTables t;
  ASSERT_EQ(Lineth_ReadStageTables(5, blob.data(), blob.size(), &t), 0);
  Store(before, first - before.size(), &blob, t, &file);
  Store(stage, first, &blob, t, &file);
  const float thresholds[LINETH_MOUTH_STAGES] = {-3.0f, -2.0f, -1.0f, 0.25f, 0.5f, 1.0f};
  for (int32_t k = 0; k < LINETH_MOUTH_STAGES; ++k)
    PutFloat(blob.data() + (t.mouthThresholds - blob.data()) + 4 * k, thresholds[k]);
  Lineth_StageModel* m = Lineth_LoadStageWith(5, nullptr, file.data(), file.size(), &t);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->s5.mouthCheck->count, LINETH_MOUTH_STAGES);
  ExpectSameScores(m->s5.mouthCheck->stage[kStage - 1], before, levels, 24, 16);
  ExpectSameScores(m->s5.mouthCheck->stage[kStage], stage, levels, 24, 16);
  for (int32_t k = 0; k < LINETH_MOUTH_STAGES; ++k) EXPECT_EQ(m->s5.mouthThresholds[k], thresholds[k]);
  Lineth_FreeStage(5, &m, nullptr);
}

TEST(LipTrainer, TheBuiltInLipStageCarriesTheTrainedMouthCheck) {
  const Lineth_TrainedMouthTables* trained = Lineth_TrainedMouthCheck();
  if (!trained) GTEST_SKIP() << "the mouth check is not trained";
  const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  Lineth_StageModel* m = Lineth_LoadStage5(nullptr, file.data(), file.size());
  ASSERT_NE(m, nullptr);
  size_t i = 0;
  for (int32_t k = 0; k < LINETH_MOUTH_STAGES; ++k) {
    const Lineth_PointClassifier* c = m->s5.mouthCheck->stage[k];
    ASSERT_EQ(c->learnerCount, kMouthCheckLearners[k]);
    EXPECT_EQ(c->windowWidth, 24);
    EXPECT_EQ(c->windowHeight, 16);
    for (int32_t j = 0; j < c->learnerCount; ++j, ++i) {
      const Lineth_FeatureBox* b = c->learners[j]->box;
      const uint8_t* d = trained->descriptors + 5 * i;
      ASSERT_EQ(std::vector<int32_t>({b->type, b->x, b->y, b->width, b->height}),
                std::vector<int32_t>({d[0], d[1], d[2], d[3], d[4]}))
          << "learner " << j << " of stage " << k;
      EXPECT_EQ(c->learners[j]->lower, static_cast<int32_t>(trained->bounds[2 * i] * 65536.0f));
    }
    EXPECT_EQ(m->s5.mouthThresholds[k], trained->thresholds[k]);
  }
  EXPECT_EQ(i, trained->learners);
  Lineth_FreeStage(5, &m, nullptr);
}

}  // namespace
