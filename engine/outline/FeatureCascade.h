// The locator's feature cascades: boosted stumps on two- and three-rectangle features, stored in a
// compact little-endian blob, expanded into one memory block and evaluated in fixed point against a
// pair of integral images; and the window scan that slides one over a gray image at several scales.
//
// Blob: int32 size hint S, uint8 stage count, uint8 window width, uint8 window height, then per
// stage int32 classifier count C, int64 threshold and C classifiers of {int64 left value, int64
// right value, int8 left link, int8 right link, int32 node threshold, uint8 tag, int8 rectangle
// count R (2 or 3), R x {int8 weight code, uint8 x, y, width, height}}. Leaf values and stage
// thresholds have 1.0 = 2^40, node thresholds 1.0 = 2^31.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/kit/Image.h"
#include "engine/kit/Partition.h"
#include "engine/kit/Seq.h"

enum : int32_t {
  FEATURE_CASCADE_TAG = 216,
  FEATURE_CASCADE_RESERVE = 50000,           // bytes reserved beyond the blob's size hint
  FEATURE_CASCADE_STAGE_MARGIN = 109951163,  // 0.1 in the leaf scale
};

enum : int32_t {
  FEATURE_SCAN_NOSE = 2,  // keeps the depth map and its fall-back
  FEATURE_SCAN_MOUTH = 3,
};

struct FeatureRect {
  uint8_t x, y, width, height;
  int32_t code;  // weight code as stored
};

struct FeatureNode {
  int32_t tag;
  FeatureRect rects[3];  // a missing third rectangle is all zero
};

// One rectangle of a feature at the current scale: corner offsets (elements) from the window's
// top-left corner in the sum image, and its weight.
struct ScaledRect {
  int32_t topLeft, topRight, bottomLeft, bottomRight;
  int32_t weight;
  bool present;
};

struct ScaledFeature {
  ScaledRect rects[3];
};

struct FeatureClassifier {
  int32_t nodeCount;  // always 1: every classifier is a stump
  FeatureNode* node;
  ScaledFeature* feature;
  int64_t* leaves;  // left, right
  int32_t* threshold;
  int32_t* leftLink;  // kept, not used by the evaluation
  int32_t* rightLink;
};

struct FeatureStage {
  int64_t threshold;
  int32_t count;
  FeatureClassifier* classifiers;
  bool twoRects;  // every feature of the stage has exactly two rectangles
};

struct FeatureCascade {
  int32_t tag;          // FEATURE_CASCADE_TAG while loaded
  int32_t stageCount;   // lowered by the scan's first pass
  int32_t reserved[2];  // 1 and 0 at load
  int32_t width, height;
  int32_t scaledWidth, scaledHeight;
  double scale;
  int64_t area;  // variance window at the current scale
  FeatureStage* stages;
  // Bound images of the current scale.
  MatrixHeader sum;
  MatrixHeader sqsum;
  int32_t sumCols;                                                 // elements per row of both integral images
  int32_t varTopLeft, varTopRight, varBottomLeft, varBottomRight;  // offsets of the variance window
  // Furthest column and row (exclusive, from the window's corner) that the current scale reads.
  int32_t reachX, reachY;
  // Loading bookkeeping.
  int32_t fullStageCount;
  int32_t blockBytes;
};

// Null when the blob is malformed (short, a rectangle count other than 2 or 3, a rectangle outside
// the window, a window under 3 pixels), when it does not fit its size hint plus the reserve, or when
// the block cannot be had.
FeatureCascade* FeatureCascadeLoad(MemMgr* mgr, const uint8_t* blob, size_t size);
// Frees a loaded cascade (tag 216) and clears *cascade; anything else is left alone.
void FeatureCascadeRelease(FeatureCascade** cascade, MemMgr* mgr);
// sum and sqsum: 32-bit signed integral images ((width + 1) x (height + 1)) of the scanned image.
void FeatureCascadeSetScale(FeatureCascade* cascade, const void* sum, const void* sqsum, double scale,
                            int32_t firstStage);
// 1 passed stages startStage.., -k rejected by stage k, -1 too flat. The window must lie inside the
// bound images (x + reachX and y + reachY within them).
int32_t FeatureCascadeRun(const FeatureCascade* cascade, int32_t x, int32_t y, int32_t startStage);

// Scale plan of the scan: scale, step (1/1024 pixel), scaled window and the row and column counts
// of every scale tried on a W x H image; returns the number of scales (at most capacity written).
struct FeatureScanScale {
  double scale;
  int32_t step, windowWidth, windowHeight, rows, cols;
};
int32_t FeatureScanPlan(int32_t W, int32_t H, int32_t windowWidth, int32_t windowHeight, double scaleFactor,
                        FeatureScanScale* out, int32_t capacity);
// The merge rule: c joins a cluster holding m when their top-left corners are close enough.
bool FeatureCandidatesJoin(const ScanCandidate& m, const ScanCandidate& c);

// Window scan; candidates are ScanCandidate records in storage. Null when the image is too small for
// the window or the set-up cannot be allocated.
Seq* FeatureCascadeScan(MemMgr* mgr, const void* image, FeatureCascade* cascade, MemStorage* storage,
                        double scaleFactor, int32_t mode, int32_t* found);
