#include "engine/outline/OutlineModel.h"

#include <string.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr size_t Align8(size_t v) {
  return (v + 7) & ~static_cast<size_t>(7);
}

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
float ReadFloat(const uint8_t* p) {
  return std::bit_cast<float>(ReadU32(p));
}

void* Alloc(MemMgr* mgr, size_t bytes) {
  if (bytes == 0 || bytes > 0x7FFFFFFF) return nullptr;
  void* p = MemAlloc(mgr, static_cast<uint32_t>(bytes));
  if (p) memset(p, 0, bytes);
  return p;
}

constexpr float kShapeValueLimit = 1.0e6f;

// Shape models per stage: points, modes and the limit factor k.
struct ShapeDims {
  int32_t n, m;
  float k;
};
constexpr ShapeDims kShapes1[] = {{95, 30, 1.2f}};
constexpr ShapeDims kShapes2[] = {{24, 27, 1.2f}, {12, 16, 1.0f}, {12, 16, 1.0f}};
constexpr ShapeDims kShapes34[] = {{12, 15, 1.5f}};
constexpr ShapeDims kShapes5[] = {
    {20, 20, 1.0f}, {12, 12, 3.0f}, {12, 13, 3.0f}, {8, 9, 3.0f}, {20, 17, 3.0f}};

struct StageShapes {
  const ShapeDims* dims;
  int32_t count;
};
StageShapes ShapesOf(int32_t stage) {
  switch (stage) {
    case 1:
      return {kShapes1, 1};
    case 2:
      return {kShapes2, 3};
    case 3:
    case 4:
      return {kShapes34, 1};
    default:
      return {kShapes5, 5};
  }
}

// Enabled classifiers per stage (stages 1-4) and weak learners in the tables of each stage.
constexpr int32_t kEnabled[5] = {0, 148, 44, 22, 22};
int32_t LearnersOf(int32_t stage) {
  if (stage >= 1 && stage <= 4) return kEnabled[stage] * kStageLearners;
  int32_t mouth = 0, cascade = 0;
  for (int32_t n : kMouthCheckLearners) mouth += n;
  for (int32_t n : kLipCascadeLearners) cascade += n;
  return mouth + LINETH_LIP_POINTS * kStageLearners +
         LINETH_LIP_GROUPS * LINETH_LEVELS * LINETH_LIP_POINTS * cascade;
}
int32_t EnableBytesOf(int32_t stage) {
  return LINETH_LEVELS * (stage >= 1 && stage <= 4 ? kStagePoints[stage] : LINETH_LIP_POINTS);
}
size_t ShapeBytes(int32_t n, int32_t m) {
  return 2 + 4 * (static_cast<size_t>(2) * n + m + static_cast<size_t>(2) * n * m);
}

// Reads learners in loading order: descriptors, bound pairs and score tables advance together.
struct LearnerSource {
  const uint8_t* descriptor;
  const uint8_t* bounds;
  const uint8_t* scores;
  int32_t left;  // learners not yet taken
};

// Fills a classifier's learners from the sources; false for an unusable learner.
bool FillClassifier(Lineth_PointClassifier* c, LearnerSource* src) {
  if (src->left < c->learnerCount) return false;
  for (int32_t k = 0; k < c->learnerCount; ++k) {
    Lineth_WeakLearner* l = c->learners[k];
    const uint8_t* d = src->descriptor;
    Lineth_FeatureShape(&l->featureBox, d[0]);
    l->featureBox.x = d[1];
    l->featureBox.y = d[2];
    l->featureBox.width = d[3];
    l->featureBox.height = d[4];
    if (l->featureBox.x + l->featureBox.width > c->windowWidth ||
        l->featureBox.y + l->featureBox.height > c->windowHeight)
      return false;
    const float lower = ReadFloat(src->bounds), upper = ReadFloat(src->bounds + 4);
    // Bounds in 16.16 must fit int32 and enclose a range; equal bounds have no bin scale.
    if (!std::isfinite(lower) || !std::isfinite(upper) || !(lower < upper) || std::fabs(lower) >= 32767.0f ||
        std::fabs(upper) >= 32767.0f)
      return false;
    const float scale = 32768.0f / (upper - lower);
    if (!(scale < 2147483648.0f)) return false;
    l->lower = static_cast<int32_t>(lower * 65536.0f);
    l->upper = static_cast<int32_t>(upper * 65536.0f);
    l->scale = static_cast<int32_t>(scale);
    // The file's scores are little-endian int16, as in memory here: one copy per table.
    static_assert(std::endian::native == std::endian::little);
    const size_t tableBytes = std::min<size_t>(2 * static_cast<size_t>(c->binCount), LINETH_TABLE_BYTES);
    memcpy(const_cast<int16_t*>(l->scores), src->scores, tableBytes);
    src->descriptor += 5;
    src->bounds += 8;
    src->scores += LINETH_TABLE_BYTES;
    --src->left;
  }
  return true;
}

// Carves classifiers out of a block one after the other.
struct Carver {
  uint8_t* next;
  Lineth_PointClassifier* Classifier(int32_t learners, int32_t window, int32_t windowH) {
    Lineth_PointClassifier* c = Lineth_ClassifierInit(next, learners, LINETH_BINS, window, windowH);
    next += Lineth_ClassifierSize(learners, LINETH_BINS);
    return c;
  }
};

bool AllocImages(MemMgr* mgr, Lineth_GrayImage** level, Lineth_IntegralImage** sum,
                 Lineth_IntegralImage** squares) {
  for (int32_t L = 0; L < LINETH_LEVELS; ++L) {
    const int32_t S = 200 >> L;
    void* g = Alloc(mgr, Lineth_GrayImageSize(S, S));
    if (!g) return false;
    level[L] = Lineth_GrayImageInit(g, S, S);
    void* s = Alloc(mgr, Lineth_IntegralImageSize(S + 1, S + 1));
    if (!s) return false;
    sum[L] = Lineth_IntegralImageInit(s, S + 1, S + 1);
    void* q = Alloc(mgr, Lineth_IntegralImageSize(S + 1, S + 1));
    if (!q) return false;
    squares[L] = Lineth_IntegralImageInit(q, S + 1, S + 1);
  }
  return true;
}

// Reads one shape model at *p; false when it is unusable or memory runs out.
bool LoadShape(MemMgr* mgr, const uint8_t** p, const ShapeDims& dims, Lineth_ShapeModel** out) {
  const int32_t n = (*p)[0] / 2, m = (*p)[1];
  if (n != dims.n || m != dims.m) return false;
  const uint8_t* f = *p + 2;
  const size_t floats = static_cast<size_t>(2) * n + m + static_cast<size_t>(2) * n * m;
  // Shapes live in a 200-pixel frame with unit modes: values far beyond it are not a shape model.
  for (size_t i = 0; i < floats; ++i)
    if (!(std::fabs(ReadFloat(f + 4 * i)) <= kShapeValueLimit)) return false;
  void* block = Alloc(mgr, Lineth_ShapeModelSize(n, m));
  if (!block) return false;
  Lineth_ShapeModel* s = Lineth_ShapeModelInit(block, n, m, 0.95f);
  *out = s;
  for (int32_t j = 0; j < n; ++j) s->mean->points[j] = {ReadFloat(f + 8 * j), ReadFloat(f + 8 * j + 4)};
  f += 8 * n;
  for (int32_t i = 0; i < m; ++i) {
    const float e = ReadFloat(f + 4 * i);
    if (e < 0) return false;
    s->eigenvalues[i] = e;
    s->upper[i] = dims.k * Lineth_FastSqrt(e);
    s->lower[i] = -s->upper[i];
  }
  f += 4 * m;
  for (int32_t r = 0; r < 2 * n; ++r)
    for (int32_t i = 0; i < m; ++i) s->modeRows[r][i] = ReadFloat(f + 4 * (static_cast<size_t>(r) * m + i));
  *p += ShapeBytes(n, m);
  return true;
}

Lineth_SearchParams* MakeParams(MemMgr* mgr, int32_t first, int32_t range, int32_t modes) {
  auto* p = static_cast<Lineth_SearchParams*>(Alloc(mgr, sizeof(Lineth_SearchParams)));
  if (p) *p = {1, first, 0, static_cast<uint8_t>(range), static_cast<uint8_t>(modes), {}, {}, {}, {}, {}};
  return p;
}

Lineth_PointSetArray* MakeMeans(MemMgr* mgr, const Lineth_ShapeModel* shape, int32_t levels) {
  Lineth_PointSetArray* a = Lineth_PointSetArrayCreate(mgr, levels, shape->pointCount);
  if (a)
    for (int32_t j = 0; j < levels; ++j)
      Lineth_PointSetScale(shape->mean, a->sets[j], 1.0f / static_cast<float>(1 << j));
  return a;
}

template <int32_t N>
bool LoadFitGroup(int32_t stage, MemMgr* mgr, const uint8_t* file, const Lineth_StageTables* t,
                  Lineth_FitGroup<N>* g) {
  const int32_t window = stage == 1 ? 8 : 10;
  const size_t one = Lineth_ClassifierSize(kStageLearners, LINETH_BINS);
  int32_t enabled = 0;
  for (int32_t i = 0; i < LINETH_LEVELS * N; ++i) enabled += t->enable[i] != 0;
  if (enabled != kEnabled[stage]) return false;
  g->classifierBlock = Alloc(mgr, one * enabled);
  if (!g->classifierBlock) return false;
  static constexpr uint32_t kOffsets[5] = {0, LINETH_OFFSET_STAGE1, 0, LINETH_OFFSET_STAGE3,
                                           LINETH_OFFSET_STAGE4};
  LearnerSource src{t->descriptors, t->bounds, stage == 2 ? t->scores : file + kOffsets[stage], t->learners};
  Carver carve{static_cast<uint8_t*>(g->classifierBlock)};
  for (int32_t L = 0; L < LINETH_LEVELS; ++L)
    for (int32_t p = 0; p < N; ++p) {
      if (!t->enable[L * N + p]) continue;
      g->classifier[L][p] = carve.Classifier(kStageLearners, window, window);
      if (!FillClassifier(g->classifier[L][p], &src)) return false;
    }
  if (!AllocImages(mgr, g->level, g->sum, g->squares)) return false;
  const StageShapes shapes = ShapesOf(stage);
  const uint8_t* sp = t->shapes;
  for (int32_t s = 0; s < shapes.count; ++s)
    if (!LoadShape(mgr, &sp, shapes.dims[s], &g->shape[s])) return false;
  for (auto*& w : g->work)
    if (!(w = Lineth_PointSetCreate(mgr, N))) return false;
  if (!(g->levelMean = MakeMeans(mgr, g->shape[0], LINETH_LEVELS))) return false;
  static constexpr int32_t kRange[5] = {0, 8, 10, 10, 10}, kModes[5] = {0, 24, 22, 12, 12};
  if (!(g->params = MakeParams(mgr, 2, kRange[stage], kModes[stage]))) return false;
  uint8_t* area = stage == 1   ? &g->params->enable1[0][0]
                  : stage == 2 ? &g->params->enable2[0][0]
                  : stage == 3 ? &g->params->enable3[0][0]
                               : &g->params->enable4[0][0];
  memcpy(area, t->enable, static_cast<size_t>(LINETH_LEVELS) * N);
  return true;
}

bool LoadLipGroup(MemMgr* mgr, const uint8_t* file, const Lineth_StageTables* t, Lineth_LipGroup* g) {
  int32_t enabled = 0;
  for (int32_t i = 0; i < LINETH_LEVELS * LINETH_LIP_POINTS; ++i) enabled += t->enable[i] != 0;
  if (enabled != LINETH_LEVELS * LINETH_LIP_POINTS) return false;
  // The cascade block: the mouth check, the 180 lip cascades of each group, then the thresholds.
  size_t cascadeBytes = Align8(sizeof(Lineth_PointCascade));
  for (int32_t n : kMouthCheckLearners) cascadeBytes += Lineth_ClassifierSize(n, LINETH_BINS);
  size_t lipCascade = Align8(sizeof(Lineth_PointCascade));
  for (int32_t n : kLipCascadeLearners) lipCascade += Lineth_ClassifierSize(n, LINETH_BINS);
  const int32_t cascades = LINETH_LIP_GROUPS * LINETH_LEVELS * LINETH_LIP_POINTS;
  const size_t thresholdFloats = static_cast<size_t>(cascades) * LINETH_CASCADE_STAGES + LINETH_MOUTH_STAGES;
  g->cascadeBlock = Alloc(mgr, cascadeBytes + lipCascade * cascades + 4 * thresholdFloats);
  g->plainBlock = Alloc(mgr, Lineth_ClassifierSize(kStageLearners, LINETH_BINS) * LINETH_LIP_POINTS);
  if (!g->cascadeBlock || !g->plainBlock) return false;

  LearnerSource src{t->descriptors, t->bounds, file + LINETH_OFFSET_MOUTH_CHECK, t->learners};
  Carver carve{static_cast<uint8_t*>(g->cascadeBlock)};
  auto cascade = [&](const int32_t* learners, int32_t stages, int32_t w, int32_t h) -> Lineth_PointCascade* {
    auto* c = reinterpret_cast<Lineth_PointCascade*>(carve.next);
    carve.next += Align8(sizeof(Lineth_PointCascade));
    c->count = stages;
    for (int32_t s = 0; s < stages; ++s) {
      c->stage[s] = carve.Classifier(learners[s], w, h);
      if (!FillClassifier(c->stage[s], &src)) return nullptr;
    }
    return c;
  };
  // Mouth check (24 x 16), plain pass (12 x 12), then cascades A, B, C (16 x 16): file order.
  if (!(g->mouthCheck = cascade(kMouthCheckLearners, LINETH_MOUTH_STAGES, 24, 16))) return false;
  Carver plain{static_cast<uint8_t*>(g->plainBlock)};
  for (auto& c : g->plain) {
    c = plain.Classifier(kStageLearners, 12, 12);
    if (!FillClassifier(c, &src)) return false;
  }
  for (int32_t group = 0; group < LINETH_LIP_GROUPS; ++group)
    for (int32_t L = 0; L < LINETH_LEVELS; ++L)
      for (int32_t p = 0; p < LINETH_LIP_POINTS; ++p)
        if (!(g->cascade[group][L][p] = cascade(kLipCascadeLearners, LINETH_CASCADE_STAGES, 16, 16)))
          return false;
  // The thresholds are copied next to the cascades, so the model does not depend on the tables' lifetime.
  float* th = reinterpret_cast<float*>(carve.next);
  for (size_t i = 0; i < thresholdFloats; ++i) {
    const uint8_t* p = i < thresholdFloats - LINETH_MOUTH_STAGES
                           ? t->lipThresholds + 4 * i
                           : t->mouthThresholds + 4 * (i - (thresholdFloats - LINETH_MOUTH_STAGES));
    th[i] = ReadFloat(p);
    if (!std::isfinite(th[i])) return false;
  }
  for (int32_t group = 0; group < LINETH_LIP_GROUPS; ++group)
    for (int32_t L = 0; L < LINETH_LEVELS; ++L)
      for (int32_t p = 0; p < LINETH_LIP_POINTS; ++p)
        g->threshold[group][L][p] =
            th + ((group * LINETH_LEVELS + L) * LINETH_LIP_POINTS + p) * LINETH_CASCADE_STAGES;
  g->mouthThresholds = th + thresholdFloats - LINETH_MOUTH_STAGES;

  if (!AllocImages(mgr, g->level, g->sum, g->squares)) return false;
  void* pi = Alloc(mgr, Lineth_GrayImageSize(200, 200));
  void* ps = Alloc(mgr, Lineth_IntegralImageSize(201, 201));
  void* pq = Alloc(mgr, Lineth_IntegralImageSize(201, 201));
  if (pi) g->plainImage = Lineth_GrayImageInit(pi, 200, 200);
  if (ps) g->plainSum = Lineth_IntegralImageInit(ps, 201, 201);
  if (pq) g->plainSquares = Lineth_IntegralImageInit(pq, 201, 201);
  if (!pi || !ps || !pq) return false;
  const uint8_t* sp = t->shapes;
  for (int32_t s = 0; s < 5; ++s)
    if (!LoadShape(mgr, &sp, kShapes5[s], &g->shape[s])) return false;
  for (auto*& w : g->work)
    if (!(w = Lineth_PointSetCreate(mgr, LINETH_LIP_POINTS))) return false;
  for (auto*& w : g->plainWork)
    if (!(w = Lineth_PointSetCreate(mgr, LINETH_LIP_POINTS))) return false;
  if (!(g->levelMean = MakeMeans(mgr, g->shape[0], LINETH_LEVELS))) return false;
  if (!(g->plainMean = MakeMeans(mgr, g->shape[4], 1))) return false;
  if (!(g->params[0] = MakeParams(mgr, 2, 16, 13)) || !(g->params[1] = MakeParams(mgr, 0, 12, 13)))
    return false;
  memcpy(&g->params[0]->enable5[0][0], t->enable, static_cast<size_t>(LINETH_LEVELS) * LINETH_LIP_POINTS);
  memcpy(&g->params[1]->enable5[0][0], t->enable, LINETH_LIP_POINTS);
  return true;
}

template <int32_t N>
void FreeFitGroup(MemMgr* mgr, Lineth_FitGroup<N>* g) {
  MemFree(mgr, g->classifierBlock);
  for (int32_t L = 0; L < LINETH_LEVELS; ++L) {
    MemFree(mgr, g->level[L]);
    MemFree(mgr, g->sum[L]);
    MemFree(mgr, g->squares[L]);
  }
  for (auto* s : g->shape) MemFree(mgr, s);
  for (auto*& w : g->work) Lineth_PointSetFree(mgr, &w);
  Lineth_PointSetArrayFree(mgr, &g->levelMean);
  MemFree(mgr, g->params);
}

void FreeLipGroup(MemMgr* mgr, Lineth_LipGroup* g) {
  MemFree(mgr, g->cascadeBlock);
  MemFree(mgr, g->plainBlock);
  for (int32_t L = 0; L < LINETH_LEVELS; ++L) {
    MemFree(mgr, g->level[L]);
    MemFree(mgr, g->sum[L]);
    MemFree(mgr, g->squares[L]);
  }
  MemFree(mgr, g->plainImage);
  MemFree(mgr, g->plainSum);
  MemFree(mgr, g->plainSquares);
  for (auto* s : g->shape) MemFree(mgr, s);
  for (auto*& w : g->work) Lineth_PointSetFree(mgr, &w);
  for (auto*& w : g->plainWork) Lineth_PointSetFree(mgr, &w);
  Lineth_PointSetArrayFree(mgr, &g->levelMean);
  Lineth_PointSetArrayFree(mgr, &g->plainMean);
  MemFree(mgr, g->params[0]);
  MemFree(mgr, g->params[1]);
}

}  // namespace

int32_t Lineth_ReadStageTables(int32_t stage, const uint8_t* bytes, size_t size, Lineth_StageTables* out) {
  if (stage < 1 || stage > 5 || !bytes || !out) return 4;
  Lineth_StageTables t{};
  t.stage = stage;
  t.learners = LearnersOf(stage);
  const size_t learners = static_cast<size_t>(t.learners);
  size_t at = 0;
  auto take = [&](size_t n) -> const uint8_t* {
    if (n > size - at) return nullptr;
    const uint8_t* p = bytes + at;
    at += n;
    return p;
  };
  if (!(t.enable = take(static_cast<size_t>(EnableBytesOf(stage))))) return 4;
  if (!(t.descriptors = take(5 * learners)) || !(t.bounds = take(8 * learners))) return 4;
  if (stage == 2 && !(t.scores = take(LINETH_TABLE_BYTES * learners))) return 4;
  t.shapes = bytes + at;
  const StageShapes shapes = ShapesOf(stage);
  for (int32_t s = 0; s < shapes.count; ++s) {
    const uint8_t* h = take(2);
    if (!h || h[0] != 2 * shapes.dims[s].n || h[1] != shapes.dims[s].m) return 4;
    if (!take(ShapeBytes(shapes.dims[s].n, shapes.dims[s].m) - 2)) return 4;
  }
  t.shapesSize = static_cast<size_t>(bytes + at - t.shapes);
  if (stage == 5) {
    const size_t lip = 4 * static_cast<size_t>(LINETH_LIP_GROUPS) * LINETH_LEVELS * LINETH_LIP_POINTS * 3;
    if (!(t.lipThresholds = take(lip)) || !(t.mouthThresholds = take(4 * LINETH_MOUTH_STAGES))) return 4;
  }
  *out = t;
  return 0;
}

Lineth_StageModel* Lineth_LoadStageWith(int32_t stage, MemMgr* mgr, const uint8_t* modelBytes, size_t size,
                                        const Lineth_StageTables* tables) {
  if (stage < 1 || stage > 5 || !tables || tables->stage != stage || tables->learners != LearnersOf(stage))
    return nullptr;
  // Every stage but stage 2 reads its section of the file; the file must hold all of it.
  if (stage != 2 && (!modelBytes || size < LINETH_MODEL_FILE_BYTES)) return nullptr;
  auto* model = static_cast<Lineth_StageModel*>(Alloc(mgr, sizeof(Lineth_StageModel)));
  if (!model) return nullptr;
  bool ok;
  switch (stage) {
    case 1:
      ok = LoadFitGroup(1, mgr, modelBytes, tables, &model->s1);
      break;
    case 2:
      ok = LoadFitGroup(2, mgr, modelBytes, tables, &model->s2);
      break;
    case 3:
      ok = LoadFitGroup(3, mgr, modelBytes, tables, &model->s3);
      break;
    case 4:
      ok = LoadFitGroup(4, mgr, modelBytes, tables, &model->s4);
      break;
    default:
      ok = LoadLipGroup(mgr, modelBytes, tables, &model->s5);
      break;
  }
  if (!ok) Lineth_FreeStage(stage, &model, mgr);
  return model;
}

Lineth_StageModel* Lineth_LoadStage1(MemMgr* mgr, const uint8_t* b, size_t n) {
  return Lineth_LoadStageWith(1, mgr, b, n, Lineth_BuiltinStageTables(1));
}
Lineth_StageModel* Lineth_LoadStage2(MemMgr* mgr, const uint8_t* b, size_t n) {
  return Lineth_LoadStageWith(2, mgr, b, n, Lineth_BuiltinStageTables(2));
}
Lineth_StageModel* Lineth_LoadStage3(MemMgr* mgr, const uint8_t* b, size_t n) {
  return Lineth_LoadStageWith(3, mgr, b, n, Lineth_BuiltinStageTables(3));
}
Lineth_StageModel* Lineth_LoadStage4(MemMgr* mgr, const uint8_t* b, size_t n) {
  return Lineth_LoadStageWith(4, mgr, b, n, Lineth_BuiltinStageTables(4));
}
Lineth_StageModel* Lineth_LoadStage5(MemMgr* mgr, const uint8_t* b, size_t n) {
  return Lineth_LoadStageWith(5, mgr, b, n, Lineth_BuiltinStageTables(5));
}

void Lineth_FreeStage(int32_t stage, Lineth_StageModel** slot, MemMgr* mgr) {
  if (!slot || !*slot) return;
  Lineth_StageModel* m = *slot;
  switch (stage) {
    case 1:
      FreeFitGroup(mgr, &m->s1);
      break;
    case 2:
      FreeFitGroup(mgr, &m->s2);
      break;
    case 3:
      FreeFitGroup(mgr, &m->s3);
      break;
    case 4:
      FreeFitGroup(mgr, &m->s4);
      break;
    default:
      FreeLipGroup(mgr, &m->s5);
      break;
  }
  MemFree(mgr, m);
  *slot = nullptr;
}
void Lineth_FreeStage1(Lineth_StageModel** slot, MemMgr* mgr) {
  Lineth_FreeStage(1, slot, mgr);
}
void Lineth_FreeStage2(Lineth_StageModel** slot, MemMgr* mgr) {
  Lineth_FreeStage(2, slot, mgr);
}
void Lineth_FreeStage3(Lineth_StageModel** slot, MemMgr* mgr) {
  Lineth_FreeStage(3, slot, mgr);
}
void Lineth_FreeStage4(Lineth_StageModel** slot, MemMgr* mgr) {
  Lineth_FreeStage(4, slot, mgr);
}
void Lineth_FreeStage5(Lineth_StageModel** slot, MemMgr* mgr) {
  Lineth_FreeStage(5, slot, mgr);
}

Lineth_PointSet* Lineth_PointSetCreate(MemMgr* mgr, int32_t count) {
  if (count < 0) return nullptr;
  auto* s = static_cast<Lineth_PointSet*>(Alloc(mgr, sizeof(Lineth_PointSet)));
  if (!s) return nullptr;
  s->count = count;
  if (count > 0) {
    s->points = static_cast<Lineth_Point2f*>(Alloc(mgr, sizeof(Lineth_Point2f) * static_cast<size_t>(count)));
    if (!s->points) {
      MemFree(mgr, s);
      return nullptr;
    }
  }
  return s;
}

void Lineth_PointSetFree(MemMgr* mgr, Lineth_PointSet** slot) {
  if (!slot || !*slot) return;
  MemFree(mgr, (*slot)->points);
  MemFree(mgr, *slot);
  *slot = nullptr;
}

Lineth_PointSetArray* Lineth_PointSetArrayCreate(MemMgr* mgr, int32_t count, int32_t n) {
  if (count <= 0) return nullptr;
  auto* a = static_cast<Lineth_PointSetArray*>(Alloc(mgr, sizeof(Lineth_PointSetArray)));
  if (!a) return nullptr;
  a->sets = static_cast<Lineth_PointSet**>(Alloc(mgr, sizeof(Lineth_PointSet*) * static_cast<size_t>(count)));
  if (!a->sets) {
    MemFree(mgr, a);
    return nullptr;
  }
  a->count = count;
  for (int32_t i = 0; i < count; ++i)
    if (!(a->sets[i] = Lineth_PointSetCreate(mgr, n))) {
      Lineth_PointSetArrayFree(mgr, &a);
      return nullptr;
    }
  return a;
}

void Lineth_PointSetArrayFree(MemMgr* mgr, Lineth_PointSetArray** slot) {
  if (!slot || !*slot) return;
  Lineth_PointSetArray* a = *slot;
  for (int32_t i = 0; i < a->count; ++i) Lineth_PointSetFree(mgr, &a->sets[i]);
  MemFree(mgr, a->sets);
  MemFree(mgr, a);
  *slot = nullptr;
}

void Lineth_PointSetScale(const Lineth_PointSet* in, Lineth_PointSet* out, float factor) {
  for (int32_t i = 0; i < in->count && i < out->count; ++i)
    out->points[i] = {factor * in->points[i].x, factor * in->points[i].y};
}

size_t Lineth_GrayImageSize(int32_t w, int32_t h) {
  return Align8(sizeof(Lineth_GrayImage)) + static_cast<size_t>(h) * sizeof(uint8_t*) +
         static_cast<size_t>(w) * static_cast<size_t>(h);
}

Lineth_GrayImage* Lineth_GrayImageInit(void* block, int32_t w, int32_t h) {
  auto* g = static_cast<Lineth_GrayImage*>(block);
  g->width = w;
  g->height = h;
  g->rows = reinterpret_cast<uint8_t**>(static_cast<uint8_t*>(block) + Align8(sizeof(Lineth_GrayImage)));
  uint8_t* row = reinterpret_cast<uint8_t*>(g->rows + h);
  for (int32_t i = 0; i < h; ++i) g->rows[i] = row + static_cast<size_t>(i) * w;
  return g;
}

size_t Lineth_IntegralImageSize(int32_t w, int32_t h) {
  return Align8(sizeof(Lineth_IntegralImage)) + static_cast<size_t>(h) * sizeof(uint32_t*) +
         4 * static_cast<size_t>(w) * static_cast<size_t>(h);
}

Lineth_IntegralImage* Lineth_IntegralImageInit(void* block, int32_t w, int32_t h) {
  auto* g = static_cast<Lineth_IntegralImage*>(block);
  g->width = w;
  g->height = h;
  g->rows = reinterpret_cast<uint32_t**>(static_cast<uint8_t*>(block) + Align8(sizeof(Lineth_IntegralImage)));
  uint32_t* row = reinterpret_cast<uint32_t*>(g->rows + h);
  for (int32_t i = 0; i < h; ++i) g->rows[i] = row + static_cast<size_t>(i) * w;
  return g;
}

size_t Lineth_ClassifierSize(int32_t learners, int32_t bins) {
  return Align8(sizeof(Lineth_PointClassifier)) +
         static_cast<size_t>(learners) * sizeof(Lineth_WeakLearner*) +
         static_cast<size_t>(learners) * Align8(sizeof(Lineth_WeakLearner) + 2 * static_cast<size_t>(bins));
}

Lineth_PointClassifier* Lineth_ClassifierInit(void* block, int32_t learners, int32_t bins,
                                              int32_t windowWidth, int32_t windowHeight) {
  auto* c = static_cast<Lineth_PointClassifier*>(block);
  memset(c, 0, sizeof(*c));
  c->windowWidth = windowWidth;
  c->windowHeight = windowHeight;
  c->learnerCount = learners;
  c->binCount = bins;
  uint8_t* p = static_cast<uint8_t*>(block) + Align8(sizeof(Lineth_PointClassifier));
  c->learners = reinterpret_cast<Lineth_WeakLearner**>(p);
  p += static_cast<size_t>(learners) * sizeof(Lineth_WeakLearner*);
  const size_t each = Align8(sizeof(Lineth_WeakLearner) + 2 * static_cast<size_t>(bins));
  for (int32_t k = 0; k < learners; ++k) {
    auto* l = reinterpret_cast<Lineth_WeakLearner*>(p + static_cast<size_t>(k) * each);
    memset(l, 0, each);
    l->box = &l->featureBox;
    l->scores = reinterpret_cast<int16_t*>(l + 1);
    c->learners[k] = l;
  }
  return c;
}

void Lineth_FeatureShape(Lineth_FeatureBox* box, int32_t type) {
  static constexpr int32_t kParts[5][2] = {{0, 0}, {2, 1}, {1, 2}, {3, 1}, {2, 2}};
  if (type < 1 || type > 4) type = 0;
  box->type = type;
  box->columnParts = kParts[type][0];
  box->rowParts = kParts[type][1];
}

float Lineth_FastSqrt(float x) {
  const uint32_t b = std::bit_cast<uint32_t>(x);
  float y = std::bit_cast<float>((0xBE6F0000u - b) >> 1);
  y = y * (1.5f - 0.5f * x * y * y);
  y = y * (1.5f - 0.5f * x * y * y);
  return y * x;
}

// Built once (the first call, from whichever thread) and only read afterwards.
const Lineth_VersionRecord* Lineth_GetVersion() {
  static const Lineth_VersionRecord record = [] {
    Lineth_VersionRecord r = {1, 2, 0, 154, {}, {}, {}};
    strncpy(r.version, "Velmora_Lineth_1.2.0.154", sizeof(r.version) - 1);
    strncpy(r.date, "05/28/2013", sizeof(r.date) - 1);
    strncpy(r.notice, "Copyright (C) 2013 Velmora. All rights reserved.", sizeof(r.notice) - 1);
    return r;
  }();
  return &record;
}
