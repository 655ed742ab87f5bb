// Boosted cascades of the face detector: the rectangle cascade that verifies candidates inside a
// 50 x 50 patch and the point cascade that scans the level images. Both map one variance-normalised
// feature value to one of 48 bins of a signed 16-bit score table; a stage passes when its summed
// score exceeds its threshold.
//
// Model blocks (little-endian, built into the library):
//   header  int32 size tag, int32 stage count, int32 window width, int32 window height
//   rectangle stage: 13 x int32 (T, c1..c11, threshold), the features in category order
//     (two rectangles x,y,w,h as bytes, then int32 q and c; three rectangles for category 5),
//     then the score tables (48 x int16): set A (categories 1 and 5), then set B (the rest; absent
//     in the mirrored second model of a pair)
//   point stage: 6 x int32 (n, threshold, c2, c4, c6, c8), uint16 sample codes, then in the first
//     model of a pair n parameter pairs (int32 offset, int32 scale) and n score tables
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/MemMgr.h"

enum {
  kCascadeBins = 48,
  kRectCategories = 11,
  kCascadeOrientations = 4,
};

// One stored rectangle in window coordinates.
struct CascadeRect {
  uint8_t x, y, w, h;
};

struct RectFeature {
  CascadeRect r[3];  // the third only for category 5
};

struct RectStage {
  int32_t threshold;
  int32_t count;                      // T
  int32_t catCount[kRectCategories];  // c1 .. c11
  RectFeature* features;              // in category order
  int32_t* params;                    // per feature: offset (8192 - q), scale c
  const int16_t* setA;                // tables of the category-1 then category-5 features
  const int16_t* setB;                // tables of every other feature, in feature order
  // Offset tables: for each orientation row 1..4 and scale column, tableLen int32: per feature its
  // parts as (element offset of the top-left corner, width in elements, height x row pitch); two
  // parts per feature, four for category 5.
  int32_t* tables;
  int32_t tableLen;
};

struct RectCascade {
  int32_t stageCount;
  int32_t scaleCount;
  int32_t width;   // window W
  int32_t height;  // window H
  int32_t* area;   // per scale column: rnd((W - 2) * s)^2
  RectStage* stages;
  // Bound images.
  const int32_t* sum;
  int32_t sumStep;  // bytes
  const uint32_t* sq;
  int32_t sqStep;
  const int16_t* aux16;
  int32_t aux16Step;
  // Variance box of the current scale: top-left, top-right, bottom-left, bottom-right.
  const int32_t* boxSum[4];
  const uint32_t* boxSq[4];
};

struct PointStage {
  int32_t threshold;
  int32_t count;  // n
  int32_t c2, c4, c6, c8;
  int32_t codeCount;
  uint16_t* codes;        // copied from the block
  const int32_t* params;  // per feature: offset o, scale c (shared by the mirrored model)
  const int16_t* tables;  // n tables in the block (shared by the mirrored model)
  // One entry per pair of codes: orientations 1..4 two 32-bit level-plane offsets, orientations
  // 5..8 two 16-bit offsets into the 36 x 36 planes.
  uint64_t* levelOffsets[4];
  uint32_t* patchOffsets[4];
};

struct PointCascade {
  int32_t stageCount;
  int32_t scaleCount;
  int32_t width;
  int32_t height;
  int32_t* area;  // per scale column: rnd((H - 2) * s) * rnd((W - 2) * s)
  PointStage* stages;
  // Set by the loader when no window can pass the first stage (the largest score of each of its
  // features, summed, does not exceed its threshold): every window is then rejected by stage 0.
  bool rejectsAll;
  // Bound images: the level-0 plane (levels 1..3 follow it, one plane apart), the 16-bit and
  // 32-bit wrap-around integrals of level 0 (rows of exactly 1024 elements) and a second 16-bit
  // image whose corners are kept alongside.
  const uint8_t* level0;
  int32_t levelStep;
  int32_t planeBytes;
  const uint16_t* sum16;
  int32_t sum16Step;
  const uint32_t* sq;
  int32_t sqStep;
  const uint16_t* aux16;
  int32_t aux16Step;
  const uint8_t* patch0;
  int32_t patchStep;
  int32_t patchPlaneBytes;
  const uint16_t* boxSum[4];
  const uint32_t* boxSq[4];
  const uint16_t* boxAux[4];
};

// Batch entry of the point cascade: packed position row << 10 | column and the normalisation
// factor (0 = flat window).
struct PointWindow {
  int32_t position;
  int32_t factor;
};

// Plane views handed to the table builders.
struct CascadePlane {
  const void* data;
  int32_t step;  // bytes per row
  int32_t width;
  int32_t height;
};

// --- loading ---------------------------------------------------------------------------------

// Loads a block of length bytes; first is the first model of the pair for a mirrored second model,
// else null. All memory comes from mgr; the score tables are referenced inside bytes. Null when out of
// memory, and for a block that does not hold what its counts say: a header, stage or table past
// length, feature counts that do not add up (or differ from the first model's for a second model), a
// window other than 20 x 20, a rectangle or sample code outside the window.
RectCascade* RectCascadeLoad(MemMgr* mgr, RectCascade* first, const uint8_t* bytes, size_t length,
                             int32_t scaleCount);
PointCascade* PointCascadeLoad(MemMgr* mgr, PointCascade* first, const uint8_t* bytes, size_t length,
                               int32_t scaleCount);
// Blocks made in memory, whose length is what their counts say (the trainer's): the same checks.
inline RectCascade* RectCascadeLoad(MemMgr* mgr, RectCascade* first, const uint8_t* bytes,
                                    int32_t scaleCount) {
  return RectCascadeLoad(mgr, first, bytes, SIZE_MAX, scaleCount);
}
inline PointCascade* PointCascadeLoad(MemMgr* mgr, PointCascade* first, const uint8_t* bytes,
                                      int32_t scaleCount) {
  return PointCascadeLoad(mgr, first, bytes, SIZE_MAX, scaleCount);
}
void RectCascadeFree(MemMgr* mgr, RectCascade* cascade);
void PointCascadeFree(MemMgr* mgr, PointCascade* cascade);

// Bytes a block occupies (header to the end of its last stage).
size_t RectCascadeBlockSize(const uint8_t* bytes, bool second);
size_t PointCascadeBlockSize(const uint8_t* bytes, bool second);

// --- feature tables --------------------------------------------------------------------------

// Binds the 32-bit integral image, its integral of squares and a 16-bit integral and fills every
// stage's offset tables for rows 1..4 and every scale column.
void RectCascadeBuildTables(RectCascade* cascade, const CascadePlane& sum, const CascadePlane& sq,
                            const CascadePlane& aux16);
// Binds the images and fills the eight sample-offset tables of every stage. levels[0..3] are the
// four level planes (one block, plane L at L x planeBytes); patches[0..3] the 36 x 36 planes.
void PointCascadeBuildTables(PointCascade* cascade, const CascadePlane& aux16, const CascadePlane& sq,
                             const CascadePlane& sum16, const CascadePlane levels[4],
                             const CascadePlane patches[4]);

// Upright scaled parts of one rectangle feature at window scale s: x, y, w, h per part in the order
// the stage score weighs them; returns the number of parts (2, or 4 for category 5).
int RectFeatureParts(const RectFeature& f, int category, double scale, int32_t parts[4][4]);
// The same turned for orientation row 1..4 with window side E = (int)(20 s + 0.5).
int RectFeaturePartsTurned(const RectFeature& f, int category, double scale, int row, int32_t parts[4][4]);
// The scales of the rectangle cascade's columns: 1.2^(count-1) down to 1.0.
void RectCascadeScales(int32_t scaleCount, double* scales);

// --- kernels ---------------------------------------------------------------------------------

// Whether the processor runs AVX2 (asked once); false where the detector is built without it.
bool Quorvel_HasAvx2();

void RectCascadeSetScale(RectCascade* cascade, double scale);
void PointCascadeSetScale(PointCascade* cascade, double scale);

// position = row << 32 | column of the window's top-left in the integral image. 1 accepted (score
// = mean stage margin), 0 flat (score 0) or rejected by stage 0, -k rejected by stage k.
int32_t RectCascadeClassify(const RectCascade* cascade, uint64_t position, int32_t row, int32_t column,
                            int32_t* score);
void PointCascadeNormalise(const PointCascade* cascade, int32_t column, PointWindow* windows, int32_t count);
// Runs stages start .. count - 1: 1 accepted, -k rejected by stage k; the score is written always
// (a caller that only wants the result passes null and saves the division).
int32_t PointCascadeClassify(const PointCascade* cascade, const PointWindow* window, int32_t orientation,
                             int32_t* score, int32_t start);

// Windows at consecutive columns classified together (stages start .. count - 1, results as
// PointCascadeClassify with that start): the windows at position .. position + 15 of one row with
// their normalisation factors; only the lanes whose bit is set in lanes are asked for (the results
// of the others are unspecified). With scores, the score of every accepted lane is written there
// (the other lanes' entries are unspecified). The wide kernels, chosen at run time by what the
// processor has, read each sample of the windows with one load: AVX-512 sixteen windows at once,
// AVX2 eight (the second eight only when one of them is asked for); the plain one classifies them
// one by one. All give the same results. A wide kernel reads up to fifteen bytes past each
// window's last sample (the spread kernel below up to 31): the level planes must lie inside a
// larger block, as the detector's work block holds them (the patch planes and integrals follow
// them).
enum {
  kPointRowLanes = 16,
  kPointRowSpan = 32,
  POINT_KERNEL_PLAIN = 0,
  POINT_KERNEL_AVX2 = 1,
  POINT_KERNEL_AVX512 = 2,
  POINT_KERNEL_AVX512_VBMI = 3,
};
void PointCascadeClassifyRow(const PointCascade* cascade, int32_t position,
                             const int32_t factors[kPointRowLanes], uint32_t lanes, int32_t orientation,
                             int32_t start, int32_t results[kPointRowLanes], int32_t scores[kPointRowLanes]);
// Selects the row kernel (for tests and benchmarks, between detections); false and no change when
// it is unknown or the processor lacks it. PointCascadeKernel tells the one in use (by default
// the widest the processor has), PointCascadeRowWidth how many columns it classifies in one pass
// (16, 8, or 1 for the plain kernel): the scan forms its blocks that wide.
bool PointCascadeSelectKernel(int32_t kernel);
int32_t PointCascadeKernel();
int32_t PointCascadeRowWidth();
// Windows anywhere within kPointRowSpan columns of one row classified together: lane l is the
// window at column (position & 1023) + columns[l] of position's row (columns[l] below
// kPointRowSpan), otherwise as PointCascadeClassifyRow. The AVX-512 VBMI kernel reads each sample
// of the sixteen with one 32-byte load and a byte permute; the AVX2 kernel each sample of eight
// with one 16-byte load and a byte shuffle where they lie within sixteen columns, with two where
// they lie within 32 (eight at a time, a half only when one of its lanes is asked for); the plain
// and the AVX-512 kernels classify the windows one by one. PointCascadeRowSpan tells how many
// columns the kernel in use covers in one pass (32 with AVX-512 VBMI and AVX2, else its row
// width): the scan then forms its blocks of up to PointCascadeBlockLanes listed windows within
// that span instead of consecutive columns.
void PointCascadeClassifySpread(const PointCascade* cascade, int32_t position,
                                const uint8_t columns[kPointRowLanes], const int32_t factors[kPointRowLanes],
                                uint32_t lanes, int32_t orientation, int32_t start,
                                int32_t results[kPointRowLanes], int32_t scores[kPointRowLanes]);
int32_t PointCascadeRowSpan();
// The most windows the scan puts in one block: 8 with AVX2 (one pass of its kernel: a second
// pass for a few more windows, most of them skipped later, costs more than it saves), else 16.
int32_t PointCascadeBlockLanes();

int32_t IntSqrtApprox(int32_t v);
uint32_t IntSqrt64(uint64_t v);
