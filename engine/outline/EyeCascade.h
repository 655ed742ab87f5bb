// The locator's eye cascade: a boosted cascade of rectangle features on a 20 x 20 window with 48-bin
// weak learners and 32-bit score tables, one orientation, scanned over three window scales from
// 1.520875 in steps of 1.15, hits grouped into one averaged box per cluster.
//
// Model bytes (little-endian): int32 size tag, stage count, window width, window height; per stage
// 13 x int32 (feature count T, counts c1..c11 of the eleven categories, threshold); per feature in
// category order its rectangles (2, or 3 for category 5; x, y, w, h as bytes), its 48 x int32 score
// table, then int32 raw offset q and int32 scale c.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/kit/Image.h"
#include "engine/kit/Seq.h"

enum : int32_t {
  EYE_CASCADE_BINS = 48,
  EYE_CASCADE_CATEGORIES = 11,
  EYE_CASCADE_MAX_SCALES = 16,
  EYE_CASCADE_MAX_PARTS = 4,
  EYE_SIZE_KIND_BUILTIN = 1,
};

inline constexpr double kEyeBaseScale = 1.520875;
inline constexpr double kEyeScaleStep = 1.15;
inline constexpr double kEyeScaleDown = 0.8695652173913044;  // 1 / 1.15
inline constexpr double kEyeScaleStop = 1.520775;

struct EyeRect {
  uint8_t x, y, w, h;
};

// One scaled part of a feature: top-left corner offset (elements from the window's corner in the
// integral image), width in elements, height times the row pitch, and its weight in the value.
struct EyePart {
  int32_t offset, width, heightPitch, weight;
};

struct EyeStage {
  int32_t threshold;  // the model's threshold - 1
  int32_t count;      // T
  int32_t catCount[EYE_CASCADE_CATEGORIES];
  EyeRect* rects;                          // three per feature (the third only for category 5)
  int32_t* params;                         // per feature: offset 8192 - q, scale c
  int32_t* tables;                         // 48 per feature
  EyePart* parts[EYE_CASCADE_MAX_SCALES];  // per scale column: four parts per feature
};

struct Lineth_EyeCascade {
  int32_t stageCount, scaleCount, width, height;
  int64_t area[EYE_CASCADE_MAX_SCALES];  // per scale column, column 0 the largest scale
  EyeStage* stages;
  // Bound images and the variance box of the current scale.
  const int32_t* sum;
  const uint32_t* sq;
  int32_t pitch;  // elements per row of both integral images
  int32_t boxTopLeft, boxTopRight, boxBottomLeft, boxBottomRight;
  // Per scale column: furthest column and row (exclusive) a window reads from its corner.
  int32_t reachX[EYE_CASCADE_MAX_SCALES], reachY[EYE_CASCADE_MAX_SCALES];
  int32_t blockBytes;
};

// Result box of a detection (32 bytes).
struct Lineth_EyeDetection {
  int32_t x, y, width, height;
  int32_t unused[2];
  int32_t neighbours;
  int32_t meanScore;
};
static_assert(sizeof(Lineth_EyeDetection) == 32);

// Null when the model is malformed (short, counts that do not add up, a rectangle outside the
// window, a window under 3 pixels, scaleCount outside 1..16) or the block cannot be had.
Lineth_EyeCascade* Lineth_EyeCascadeLoad(MemMgr* mgr, const uint8_t* model, size_t size, int32_t scaleCount,
                                         int32_t sizeKind);
void Lineth_EyeCascadeRelease(Lineth_EyeCascade** cascade, MemMgr* mgr);
// Scale of column k.
double Lineth_EyeCascadeScale(int32_t scaleCount, int32_t column);
// sum and sq: (h + 1) x (w + 1) int32 / uint32 integral images, pitch elements per row.
void Lineth_EyeCascadeBuildTables(Lineth_EyeCascade* c, const int32_t* sum, const uint32_t* sq,
                                  int32_t pitch);
void Lineth_EyeCascadeSetScale(Lineth_EyeCascade* c, double scale);
// position = row << 32 | column. 1 accepted (score = sum of stage margins), 0 flat (score 0) or
// rejected by stage 0 (score untouched), -i rejected by stage i.
int32_t Lineth_EyeCascadeClassify(const Lineth_EyeCascade* c, uint64_t position, int32_t column,
                                  int32_t* score);
// Scales of a detection on a w x h image: window size, step (1/1024 pixel) and the row and column
// counts of each scale column; returns the number of columns (at most scaleCount).
struct EyeScanScale {
  double scale;
  int32_t windowWidth, windowHeight, step, rows, cols;
};
int32_t Lineth_EyeScanPlan(int32_t w, int32_t h, int32_t W, int32_t H, int32_t scaleCount,
                           EyeScanScale out[EYE_CASCADE_MAX_SCALES]);
// Detections in storage; null when the working memory cannot be had.
Seq* Lineth_EyeCascadeDetect(const void* image, Lineth_EyeCascade* c, MemStorage* storage, MemMgr* mgr,
                             int32_t minNeighbours);

// The containment filter: false when another averaged box holds box i (within 20 % of its own size)
// and has more neighbours than max(3, i's), or i has fewer than 3.
bool Lineth_EyeBoxKept(const Seq* boxes, int32_t i);

// The scaled parts of one stored feature at factor f = (int)(1024 * scale), as x, y, w, h and
// weight; returns the part count.
int32_t EyeFeatureParts(const EyeRect* rects, int32_t category, int32_t f, int32_t parts[4][5]);
