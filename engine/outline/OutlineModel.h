// The outline model: the outline model file ("outline.dat", headerless score tables), the built-in
// stage tables, the in-memory models of the five stages with their loaders and frees, the small
// record builders they share, and the library's version record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/MemMgr.h"
#include "engine/outline/PointFeatures.h"
#include "engine/outline/ShapeAlign.h"

// The outline model file: 19,820 tables of 32 little-endian int16 scores, sections at fixed offsets.
enum : uint32_t {
  LINETH_TABLE_BYTES = 64,
  LINETH_MODEL_TABLES = 19820,
  LINETH_MODEL_FILE_BYTES = 1268480,
  LINETH_OFFSET_STAGE1 = 0,
  LINETH_OFFSET_STAGE3 = 473600,
  LINETH_OFFSET_STAGE4 = 544000,
  LINETH_OFFSET_MOUTH_CHECK = 614400,
  LINETH_OFFSET_PLAIN_PASS = 628480,
  LINETH_OFFSET_LIP_A = 692480,
  LINETH_OFFSET_LIP_B = 884480,
  LINETH_OFFSET_LIP_C = 1076480,
};

enum : int32_t {
  LINETH_LEVELS = 3,
  LINETH_LIP_POINTS = 20,
  LINETH_LIP_GROUPS = 3,  // lip cascades A, B, C
  LINETH_MOUTH_STAGES = 6,
  LINETH_CASCADE_STAGES = 3,
};

// Points, first outline point and learners per classifier of the stages 1 to 4 (index 0 unused).
inline constexpr int32_t kStagePoints[5] = {0, 95, 24, 12, 12};
inline constexpr int32_t kStageFirstPoint[5] = {0, 0, 39, 39, 51};
inline constexpr int32_t kStageLearners = 50;
inline constexpr int32_t kLipCascadeLearners[LINETH_CASCADE_STAGES] = {5, 15, 30};
inline constexpr int32_t kMouthCheckLearners[LINETH_MOUTH_STAGES] = {5, 15, 30, 40, 60, 70};

// Stage 5's model order of the lip points: item -> outline point.
inline constexpr int32_t kLipModelOrder[LINETH_LIP_POINTS] = {75, 76, 77, 78, 79, 80, 81, 91, 90, 89,
                                                              88, 87, 94, 93, 92, 82, 83, 84, 85, 86};

// Search parameters of a fit; each stage fills and reads only its own enable area.
struct Lineth_SearchParams {
  int32_t constrain;
  int32_t firstLevel, lastLevel;
  uint8_t range;  // R
  uint8_t modeCount;
  uint8_t enable1[LINETH_LEVELS][95];
  uint8_t enable2[LINETH_LEVELS][24];
  uint8_t enable3[LINETH_LEVELS][12];
  uint8_t enable4[LINETH_LEVELS][12];
  uint8_t enable5[LINETH_LEVELS][LINETH_LIP_POINTS];  // the plain-pass record uses its first 20
};

struct Lineth_PointSetArray {
  int32_t count;
  Lineth_PointSet** sets;
};

// A cascade: its classifiers (three for the lip cascades, six for the mouth check), which follow it
// in its block.
struct Lineth_PointCascade {
  int32_t count;
  Lineth_PointClassifier* stage[LINETH_MOUTH_STAGES];
};

// The fields of one of the stages 1 to 4 with N points.
template <int32_t N>
struct Lineth_FitGroup {
  Lineth_PointClassifier* classifier[LINETH_LEVELS][N];  // null where the point is not enabled
  // Level images 200, 100, 50 and their (S + 1)^2 integral images; each record is its own block.
  Lineth_GrayImage* level[LINETH_LEVELS];
  Lineth_IntegralImage* sum[LINETH_LEVELS];
  Lineth_IntegralImage* squares[LINETH_LEVELS];
  Lineth_ShapeModel* shape[3];      // the constraint model first; stage 2 holds three; each its own block
  Lineth_PointSet* work[2];         // current points (sheet frame), level-frame points
  Lineth_PointSetArray* levelMean;  // shape model 0's mean scaled by 1, 1/2, 1/4
  Lineth_SearchParams* params;
  void* classifierBlock;  // every classifier of the stage
};

// The fields of the lip stage.
struct Lineth_LipGroup {
  Lineth_PointCascade* cascade[LINETH_LIP_GROUPS][LINETH_LEVELS][LINETH_LIP_POINTS];
  const float* threshold[LINETH_LIP_GROUPS][LINETH_LEVELS][LINETH_LIP_POINTS];  // three each
  Lineth_PointCascade* mouthCheck;
  const float* mouthThresholds;  // six
  Lineth_PointClassifier* plain[LINETH_LIP_POINTS];
  Lineth_GrayImage* level[LINETH_LEVELS];
  Lineth_IntegralImage* sum[LINETH_LEVELS];
  Lineth_IntegralImage* squares[LINETH_LEVELS];
  Lineth_GrayImage* plainImage;  // 200 x 200 with its 201 x 201 integral images
  Lineth_IntegralImage* plainSum;
  Lineth_IntegralImage* plainSquares;
  Lineth_ShapeModel* shape[5];
  Lineth_PointSet* work[2];         // set A (model order), its level-frame points
  Lineth_PointSetArray* levelMean;  // model 0's mean scaled by 1, 1/2, 1/4
  Lineth_PointSet* plainWork[2];    // set B (outline order), its frame points
  Lineth_PointSetArray* plainMean;  // model 4's mean, scale 1
  Lineth_SearchParams* params[2];   // cascaded pass, plain pass
  void* cascadeBlock;               // cascades, the mouth check and the copied thresholds
  void* plainBlock;
};

// One record type for all five stages; each loader fills only its own group.
struct Lineth_StageModel {
  Lineth_FitGroup<95> s1;
  Lineth_FitGroup<24> s2;
  Lineth_FitGroup<12> s3;
  Lineth_FitGroup<12> s4;
  Lineth_LipGroup s5;
};

// The built-in tables of one stage, in loading order (every multi-byte value little-endian):
//   enable bytes [3][points] (stage 5: [3][20] of the lip cascades);
//   per weak learner a 5-byte descriptor {type, x, y, width, height};
//   per weak learner a float pair {lower, upper};
//   stage 2 only: per weak learner its 64-byte score table;
//   the shape models, each {byte 2n, byte m, n (x, y) float pairs, m eigenvalues, 2n rows of m floats};
//   stage 5 only: three floats per level and item of lip cascades A, B and C, then the six thresholds
//   of the mouth check.
// Stage 5's learners come in the order mouth check, plain pass, cascades A, B, C.
struct Lineth_StageTables {
  int32_t stage;
  int32_t learners;
  const uint8_t* enable;
  const uint8_t* descriptors;
  const uint8_t* bounds;
  const uint8_t* scores;  // stage 2
  const uint8_t* shapes;
  size_t shapesSize;
  const uint8_t* lipThresholds;    // stage 5
  const uint8_t* mouthThresholds;  // stage 5
};

// Splits a stage-table blob into its sections: 0, or 4 when the blob is too short or a shape model
// header does not have the stage's dimensions.
int32_t Lineth_ReadStageTables(int32_t stage, const uint8_t* bytes, size_t size, Lineth_StageTables* out);
// The library's built-in tables of a stage (1..5); null for another stage.
const Lineth_StageTables* Lineth_BuiltinStageTables(int32_t stage);

// Loaders: the model from the built-in tables and the outline model file (size bytes at modelBytes).
// Null when memory runs out, the file is shorter than LINETH_MODEL_FILE_BYTES (stages 1, 3, 4, 5),
// or a table is unusable (a feature outside its window, bounds that are not finite or not
// increasing, a shape model that is not finite). Stage 2 reads nothing from the file.
Lineth_StageModel* Lineth_LoadStage1(MemMgr* mgr, const uint8_t* modelBytes, size_t size);
Lineth_StageModel* Lineth_LoadStage2(MemMgr* mgr, const uint8_t* modelBytes, size_t size);
Lineth_StageModel* Lineth_LoadStage3(MemMgr* mgr, const uint8_t* modelBytes, size_t size);
Lineth_StageModel* Lineth_LoadStage4(MemMgr* mgr, const uint8_t* modelBytes, size_t size);
Lineth_StageModel* Lineth_LoadStage5(MemMgr* mgr, const uint8_t* modelBytes, size_t size);
// Any stage from given tables.
Lineth_StageModel* Lineth_LoadStageWith(int32_t stage, MemMgr* mgr, const uint8_t* modelBytes, size_t size,
                                        const Lineth_StageTables* tables);
void Lineth_FreeStage1(Lineth_StageModel** slot, MemMgr* mgr);
void Lineth_FreeStage2(Lineth_StageModel** slot, MemMgr* mgr);
void Lineth_FreeStage3(Lineth_StageModel** slot, MemMgr* mgr);
void Lineth_FreeStage4(Lineth_StageModel** slot, MemMgr* mgr);
void Lineth_FreeStage5(Lineth_StageModel** slot, MemMgr* mgr);
void Lineth_FreeStage(int32_t stage, Lineth_StageModel** slot, MemMgr* mgr);

Lineth_PointSet* Lineth_PointSetCreate(MemMgr* mgr, int32_t count);
void Lineth_PointSetFree(MemMgr* mgr, Lineth_PointSet** slot);
Lineth_PointSetArray* Lineth_PointSetArrayCreate(MemMgr* mgr, int32_t count, int32_t n);
void Lineth_PointSetArrayFree(MemMgr* mgr, Lineth_PointSetArray** slot);
void Lineth_PointSetScale(const Lineth_PointSet* in, Lineth_PointSet* out, float factor);

size_t Lineth_GrayImageSize(int32_t width, int32_t height);
Lineth_GrayImage* Lineth_GrayImageInit(void* block, int32_t width, int32_t height);
size_t Lineth_IntegralImageSize(int32_t width, int32_t height);
Lineth_IntegralImage* Lineth_IntegralImageInit(void* block, int32_t width, int32_t height);
size_t Lineth_ClassifierSize(int32_t learners, int32_t bins);
Lineth_PointClassifier* Lineth_ClassifierInit(void* block, int32_t learners, int32_t bins,
                                              int32_t windowWidth, int32_t windowHeight);
void Lineth_FeatureShape(Lineth_FeatureBox* box, int32_t type);
float Lineth_FastSqrt(float x);

struct Lineth_VersionRecord {
  int32_t major, minor, build, revision;
  char version[50];
  char date[20];
  char notice[50];
};
const Lineth_VersionRecord* Lineth_GetVersion();
