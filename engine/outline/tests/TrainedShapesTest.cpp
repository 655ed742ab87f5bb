// The trained tables as the engine loads and uses them: the built-in stage tables carry the trained
// shape models and point classifiers, and the constraint step reads the shape models' mean, modes and
// limits in the trainer's layout.
#include "engine/outline/TrainedShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/OutlineModelGen.h"
#include "engine/outline/TrainedPoints.h"

namespace {

Lineth_ShapeModel* ShapeOf(Lineth_StageModel* m, int32_t stage, int32_t model) {
  switch (stage) {
    case 1:
      return m->s1.shape[model];
    case 2:
      return m->s2.shape[model];
    case 3:
      return m->s3.shape[model];
    case 4:
      return m->s4.shape[model];
    default:
      return m->s5.shape[model];
  }
}

TEST(TrainedShapes, BuiltInStagesLoadTheTrainedModels) {
  const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  const int32_t models[6] = {0, 1, 3, 1, 1, 5};
  int32_t trained = 0;
  for (int32_t stage = 1; stage <= 5; ++stage) {
    Lineth_StageModel* m =
        Lineth_LoadStageWith(stage, nullptr, file.data(), file.size(), Lineth_BuiltinStageTables(stage));
    ASSERT_NE(m, nullptr);
    for (int32_t k = 0; k < models[stage]; ++k) {
      const Lineth_TrainedShape* t = Lineth_TrainedShapeModel(stage, k);
      if (!t) continue;
      ++trained;
      const Lineth_ShapeModel* s = ShapeOf(m, stage, k);
      ASSERT_EQ(s->pointCount, t->points);
      ASSERT_EQ(s->modeCount, t->modes);
      for (int32_t j = 0; j < t->points; ++j) {
        EXPECT_EQ(s->mean->points[j].x, t->mean[2 * j]);
        EXPECT_EQ(s->mean->points[j].y, t->mean[2 * j + 1]);
      }
      for (int32_t r = 0; r < 2 * t->points; ++r)
        for (int32_t i = 0; i < t->modes; ++i) EXPECT_EQ(s->modeRows[r][i], t->modeRows[r * t->modes + i]);
      for (int32_t i = 0; i < t->modes; ++i) EXPECT_EQ(s->eigenvalues[i], t->eigenvalues[i]);
    }
    Lineth_FreeStage(stage, &m, nullptr);
  }
  EXPECT_GT(trained, 0) << "no shape model is trained";
}

// Every trained learner reaches the loaded classifiers in loading order (level 0, 1, 2, enabled points
// ascending): its feature box, its bounds as the loader converts them and, for stage 2, whose tables
// are built in, its scores.
TEST(TrainedShapes, BuiltInStagesLoadTheTrainedLearners) {
  const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  int32_t stages = 0;
  for (int32_t stage = 1; stage <= 4; ++stage) {
    const Lineth_TrainedLearners* t = Lineth_TrainedStageLearners(stage);
    if (!t) continue;
    ++stages;
    Lineth_StageModel* m =
        Lineth_LoadStageWith(stage, nullptr, file.data(), file.size(), Lineth_BuiltinStageTables(stage));
    ASSERT_NE(m, nullptr);
    const int32_t n = kStagePoints[stage];
    size_t k = 0;
    for (int32_t L = 0; L < LINETH_LEVELS; ++L)
      for (int32_t p = 0; p < n; ++p) {
        const Lineth_PointClassifier* c = stage == 1   ? m->s1.classifier[L][p]
                                          : stage == 2 ? m->s2.classifier[L][p]
                                          : stage == 3 ? m->s3.classifier[L][p]
                                                       : m->s4.classifier[L][p];
        if (!c) continue;
        for (int32_t j = 0; j < c->learnerCount; ++j, ++k) {
          ASSERT_LT(k, t->learners);
          const Lineth_WeakLearner* l = c->learners[j];
          const uint8_t* d = t->descriptors + 5 * k;
          EXPECT_EQ(l->featureBox.type, d[0]);
          EXPECT_EQ(l->featureBox.x, d[1]);
          EXPECT_EQ(l->featureBox.height, d[4]);
          EXPECT_EQ(l->lower, static_cast<int32_t>(t->bounds[2 * k] * 65536.0f));
          EXPECT_EQ(l->upper, static_cast<int32_t>(t->bounds[2 * k + 1] * 65536.0f));
          if (t->scores) {
            EXPECT_EQ(l->scores[0], t->scores[32 * k]);
            EXPECT_EQ(l->scores[31], t->scores[32 * k + 31]);
          }
        }
      }
    EXPECT_EQ(k, t->learners) << "stage " << stage;
    Lineth_FreeStage(stage, &m, nullptr);
  }
  EXPECT_GT(stages, 0) << "no stage's classifiers are trained";
}

// A shape displaced from the mean along one mode, in the image frame (scaled, turned and moved), is
// kept by the constraint when within the mode's limit and pulled to the limit beyond it: the modes are
// unit vectors, orthogonal, and laid out with the x rows first, as the trainer wrote them.
TEST(TrainedShapes, ConstraintKeepsShapesInsideTheLimitsAndClampsBeyond) {
  const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  Lineth_StageModel* m =
      Lineth_LoadStageWith(1, nullptr, file.data(), file.size(), Lineth_BuiltinStageTables(1));
  ASSERT_NE(m, nullptr);
  Lineth_ShapeModel* s = m->s1.shape[0];
  const int32_t n = s->pointCount;
  for (int32_t mode : {0, 3}) {
    const float sd = std::sqrt(s->eigenvalues[mode]);
    for (float k : {0.8f, 3.0f}) {
      // Sheet frame: the model frame scaled by 4, turned by 10 degrees and moved, rounded to whole
      // pixels (the similarity fit truncates coordinates), which moves each parameter by a few tenths.
      const float a = 4 * std::cos(0.1745f), b = 4 * std::sin(0.1745f);
      std::vector<Lineth_Point2f> pts(n);
      for (int32_t j = 0; j < n; ++j) {
        const float x = s->mean->points[j].x + k * sd * s->modeRows[j][mode];
        const float y = s->mean->points[j].y + k * sd * s->modeRows[n + j][mode];
        pts[j] = {std::round(a * x - b * y + 600), std::round(b * x + a * y + 300)};
      }
      Lineth_PointSet set{n, pts.data()};
      Lineth_ConstrainShape(s, &set, nullptr, nullptr, -1, 1.0f);
      const float want = std::min(k * sd, s->upper[mode]);
      EXPECT_NEAR(s->params[mode], want, 0.3f + 0.02f * sd) << "mode " << mode << " at " << k << " sd";
      for (int32_t i = 0; i < s->modeCount; ++i) {
        if (i == mode) continue;
        EXPECT_NEAR(s->params[i], 0.0f, 0.3f) << "mode " << i;
      }
    }
  }
  Lineth_FreeStage(1, &m, nullptr);
}

}  // namespace
