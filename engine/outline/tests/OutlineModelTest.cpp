#include "engine/outline/OutlineModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/outline/OutlineModelGen.h"
#include "engine/outline/TrainedLips.h"

namespace {

// A model file whose table t holds the value t in every bin: a loaded learner shows which table it took.
std::vector<uint8_t> IndexedFile() {
  std::vector<uint8_t> f(LINETH_MODEL_FILE_BYTES);
  for (uint32_t t = 0; t < LINETH_MODEL_TABLES; ++t)
    for (uint32_t b = 0; b < 32; ++b) {
      f[t * 64 + 2 * b] = static_cast<uint8_t>(t);
      f[t * 64 + 2 * b + 1] = static_cast<uint8_t>(t >> 8);
    }
  return f;
}

Lineth_StageModel* Load(int32_t stage, const std::vector<uint8_t>& file, MemMgr* mgr = nullptr) {
  return Lineth_LoadStageWith(stage, mgr, file.data(), file.size(), Lineth_BuiltinStageTables(stage));
}

TEST(OutlineModel, FastSqrtTakesTwoNewtonSteps) {
  EXPECT_NEAR(Lineth_FastSqrt(4.0f), 1.9999919f, 2e-7);
  EXPECT_NEAR(Lineth_FastSqrt(100.0f), 9.99996f, 5e-6);
}

TEST(OutlineModel, EachStageReadsItsOwnSectionOfTheFile) {
  const std::vector<uint8_t> file = IndexedFile();
  struct Section {
    int32_t stage;
    const char* what;
    int32_t firstTable;
  } sections[] = {{1, "stage 1", 0},        {3, "stage 3", 7400},    {4, "stage 4", 8500},
                  {5, "mouth check", 9600}, {5, "plain pass", 9820}, {5, "cascades A", 10820},
                  {5, "cascades B", 13820}, {5, "cascades C", 16820}};
  for (const Section& s : sections) {
    Lineth_StageModel* m = Load(s.stage, file);
    ASSERT_NE(m, nullptr) << s.what;
    const Lineth_PointClassifier* c = nullptr;
    switch (s.stage) {
      case 1:
        c = m->s1.classifier[0][0];
        break;
      case 3:
        c = m->s3.classifier[0][0];
        break;
      case 4:
        c = m->s4.classifier[0][0];
        break;
      default:
        c = s.firstTable == 9600   ? m->s5.mouthCheck->stage[0]
            : s.firstTable == 9820 ? m->s5.plain[0]
                                   : m->s5.cascade[(s.firstTable - 10820) / 3000][0][0]->stage[0];
    }
    EXPECT_EQ(c->learners[0]->scores[0], s.firstTable) << s.what;
    EXPECT_EQ(c->learners[0]->scores[31], s.firstTable) << s.what;
    Lineth_FreeStage(s.stage, &m, nullptr);
  }
  // The last classifier of stage 1 (level 2, point 84) ends on table 7399.
  Lineth_StageModel* m = Load(1, file);
  const Lineth_PointClassifier* last = m->s1.classifier[2][84];
  EXPECT_EQ(last->learners[49]->scores[0], 7399);
  // The last learner of cascade C (level 2, item 19, its third classifier) ends on the last table.
  Lineth_StageModel* lips = Load(5, file);
  EXPECT_EQ(lips->s5.cascade[2][2][19]->stage[2]->learners[29]->scores[0], 19819);
  Lineth_FreeStage1(&m, nullptr);
  Lineth_FreeStage1(&m, nullptr);  // a second free through the cleared slot does nothing
  EXPECT_EQ(m, nullptr);
  Lineth_FreeStage5(&lips, nullptr);
}

TEST(OutlineModel, StagesHoldTheStatedClassifiersModelsAndParameters) {
  const std::vector<uint8_t> file = Lineth_GenerateModelFile(3);
  struct Expect {
    int32_t stage, perLevel[3], range, modes, window;
  } expects[] = {{1, {95, 39, 14}, 8, 24, 8},
                 {2, {24, 12, 8}, 10, 22, 10},
                 {3, {12, 6, 4}, 10, 12, 10},
                 {4, {12, 6, 4}, 10, 12, 10}};
  for (const Expect& e : expects) {
    Lineth_StageModel* m = Load(e.stage, file);
    ASSERT_NE(m, nullptr);
    const int32_t n = kStagePoints[e.stage];
    auto classifier = [&](int32_t L, int32_t p) -> Lineth_PointClassifier* {
      switch (e.stage) {
        case 1:
          return m->s1.classifier[L][p];
        case 2:
          return m->s2.classifier[L][p];
        case 3:
          return m->s3.classifier[L][p];
        default:
          return m->s4.classifier[L][p];
      }
    };
    const Lineth_SearchParams* params = e.stage == 1   ? m->s1.params
                                        : e.stage == 2 ? m->s2.params
                                        : e.stage == 3 ? m->s3.params
                                                       : m->s4.params;
    const std::vector<uint8_t> enable = Lineth_StageEnableBytes(e.stage);
    for (int32_t L = 0; L < 3; ++L) {
      int32_t count = 0;
      for (int32_t p = 0; p < n; ++p) {
        const bool on = enable[static_cast<size_t>(L) * n + p] != 0;
        count += on;
        ASSERT_EQ(classifier(L, p) != nullptr, on) << e.stage << " " << L << " " << p;
        if (on) {
          EXPECT_EQ(classifier(L, p)->learnerCount, 50);
          EXPECT_EQ(classifier(L, p)->windowWidth, e.window);
        }
      }
      EXPECT_EQ(count, e.perLevel[L]) << "stage " << e.stage << " level " << L;
    }
    EXPECT_EQ(params->constrain, 1);
    EXPECT_EQ(params->firstLevel, 2);
    EXPECT_EQ(params->lastLevel, 0);
    EXPECT_EQ(params->range, e.range);
    EXPECT_EQ(params->modeCount, e.modes);
    Lineth_FreeStage(e.stage, &m, nullptr);
  }
  // Stage 1's points at level 1 and 2 as stated.
  const std::vector<uint8_t> e1 = Lineth_StageEnableBytes(1);
  for (int32_t p : {1, 3, 61, 66, 68, 69, 71, 75, 78, 81, 84}) EXPECT_TRUE(e1[95 + p]) << p;
  for (int32_t p : {0, 2, 62, 63, 67, 94}) EXPECT_FALSE(e1[95 + p]) << p;
  for (int32_t p : {39, 42, 45, 48, 51, 54, 57, 60, 66, 71, 75, 78, 81, 84}) EXPECT_TRUE(e1[190 + p]) << p;
  // The shape model limits carry FastSqrt's error, and the level means are the mean scaled.
  Lineth_StageModel* m = Load(3, file);
  const Lineth_ShapeModel* s = m->s3.shape[0];
  EXPECT_EQ(s->pointCount, 12);
  EXPECT_EQ(s->modeCount, 15);
  EXPECT_EQ(s->value, 0.95f);
  for (int32_t i = 0; i < s->modeCount; ++i) {
    EXPECT_EQ(s->upper[i], 1.5f * Lineth_FastSqrt(s->eigenvalues[i]));
    EXPECT_EQ(s->lower[i], -s->upper[i]);
  }
  EXPECT_EQ(m->s3.levelMean->sets[2]->points[5].x, s->mean->points[5].x * 0.25f);
  Lineth_FreeStage3(&m, nullptr);
  Lineth_StageModel* lips = Load(5, file);
  // The mouth check's thresholds: the trained ones, or the stated ones where it is not trained.
  const float stated[6] = {-2.518971f, -1.650681f, -1.041647f, -0.667828f, 0.365592f, 0.993978f};
  const float* mouth = Lineth_TrainedMouthCheck() ? Lineth_TrainedMouthCheck()->thresholds : stated;
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(lips->s5.mouthThresholds[k], mouth[k]);
  EXPECT_EQ(lips->s5.shape[3]->pointCount, 8);
  EXPECT_EQ(lips->s5.shape[3]->upper[0], 3.0f * Lineth_FastSqrt(lips->s5.shape[3]->eigenvalues[0]));
  EXPECT_EQ(lips->s5.params[0]->range, 16);
  EXPECT_EQ(lips->s5.params[1]->range, 12);
  EXPECT_EQ(lips->s5.params[1]->firstLevel, 0);
  Lineth_FreeStage5(&lips, nullptr);
}

TEST(OutlineModel, StageTwoIgnoresTheModelBytes) {
  const std::vector<uint8_t> a = IndexedFile(), b = Lineth_GenerateModelFile(9);
  Lineth_StageModel* ma = Load(2, a);
  Lineth_StageModel* mb = Lineth_LoadStage2(nullptr, nullptr, 0);
  ASSERT_NE(ma, nullptr);
  ASSERT_NE(mb, nullptr);
  for (int32_t p = 0; p < 24; ++p) {
    const Lineth_PointClassifier* ca = ma->s2.classifier[0][p];
    const Lineth_PointClassifier* cb = mb->s2.classifier[0][p];
    for (int32_t k = 0; k < 50; ++k)
      ASSERT_EQ(0, memcmp(ca->learners[k]->scores, cb->learners[k]->scores, 64)) << p << " " << k;
  }
  Lineth_FreeStage2(&ma, nullptr);
  Lineth_FreeStage2(&mb, nullptr);
  (void)b;
}

TEST(OutlineModel, UnusableTablesAndShortFilesAreRefused) {
  const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  const std::vector<uint8_t> blob = Lineth_GenerateStageTables(3, 1);
  auto loadWith = [&](std::vector<uint8_t> tables, size_t fileSize) {
    Lineth_StageTables t;
    if (Lineth_ReadStageTables(3, tables.data(), tables.size(), &t) != 0) return false;
    Lineth_StageModel* m = Lineth_LoadStageWith(3, nullptr, file.data(), fileSize, &t);
    const bool loaded = m != nullptr;
    Lineth_FreeStage3(&m, nullptr);
    return loaded;
  };
  const size_t descriptors = 36, bounds = descriptors + 5 * 1100;
  ASSERT_TRUE(loadWith(blob, file.size()));
  EXPECT_FALSE(loadWith(blob, file.size() - 1)) << "a model file one byte short";
  {
    std::vector<uint8_t> t = blob;  // equal bounds: no bin scale
    memcpy(&t[bounds + 4], &t[bounds], 4);
    EXPECT_FALSE(loadWith(t, file.size())) << "equal bounds";
  }
  {
    std::vector<uint8_t> t = blob;  // a feature reaching outside its 10 x 10 window
    t[descriptors + 1] = 8;
    t[descriptors + 3] = 4;
    EXPECT_FALSE(loadWith(t, file.size())) << "feature outside the window";
  }
  {
    std::vector<uint8_t> t = blob;  // one classifier too many enabled
    t[12 + 0] = 1;
    EXPECT_FALSE(loadWith(t, file.size())) << "enable count";
  }
  {
    std::vector<uint8_t> t = blob;  // type 5 is stored as type 0 with no parts
    t[descriptors] = 5;
    Lineth_StageTables tt;
    ASSERT_EQ(Lineth_ReadStageTables(3, t.data(), t.size(), &tt), 0);
    Lineth_StageModel* m = Lineth_LoadStageWith(3, nullptr, file.data(), file.size(), &tt);
    ASSERT_NE(m, nullptr);
    const Lineth_FeatureBox& box = m->s3.classifier[0][0]->learners[0]->featureBox;
    EXPECT_EQ(box.type, 0);
    EXPECT_EQ(box.columnParts, 0);
    EXPECT_EQ(box.rowParts, 0);
    Lineth_FreeStage3(&m, nullptr);
  }
  Lineth_StageTables t;
  EXPECT_EQ(Lineth_ReadStageTables(3, blob.data(), blob.size() - 1, &t), 4) << "truncated tables";
  std::vector<uint8_t> wrongShape = blob;
  wrongShape[bounds + 8 * 1100 + 1] = 14;  // 14 modes where the model has 15
  EXPECT_EQ(Lineth_ReadStageTables(3, wrongShape.data(), wrongShape.size(), &t), 4);
}

TEST(OutlineModel, AFailedLoadReturnsEveryBlock) {
  const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  std::vector<uint8_t> arena(1 << 20);
  for (int32_t stage : {3, 5}) {
    for (int32_t size = 4096; size < (1 << 20); size = size * 3 / 2) {
      MemMgr* mgr = MemMgrCreate(arena.data(), size);
      ASSERT_NE(mgr, nullptr);
      Lineth_StageModel* m = Load(stage, file, mgr);
      Lineth_FreeStage(stage, &m, mgr);
      // Loaded or not, everything is back: nearly the whole arena can be taken in one block.
      void* all = MemAlloc(mgr, static_cast<uint32_t>(size - 256));
      ASSERT_NE(all, nullptr) << "stage " << stage << " arena " << size;
    }
  }
}

TEST(OutlineModel, VersionRecord) {
  const Lineth_VersionRecord* v = Lineth_GetVersion();
  EXPECT_EQ(v->major, 1);
  EXPECT_EQ(v->minor, 2);
  EXPECT_EQ(v->build, 0);
  EXPECT_EQ(v->revision, 154);
  EXPECT_STREQ(v->version, "Velmora_Lineth_1.2.0.154");
  EXPECT_STREQ(v->date, "05/28/2013");
}

}  // namespace
