// Trainer of the key-point locator's cascades: the nose and mouth feature cascades (boosted stumps
// on two- and three-rectangle features over an 18 x 13 window) and the eye cascade (48-bin
// look-up-table learners on rectangle features over a 20 x 20 window, scanned at three scales).
//
// Every window a cascade is trained on is a window the engine's scan visits: an image, the
// window's top-left corner and its scale. Feature geometry comes from the engine's own scaling
// rules (the eye cascade's parts from EyeFeatureParts), the window sums from the engine's integral
// images, and the fixed-point normalisation, thresholds and bins follow the engine's arithmetic,
// so the score the trainer computes for a window is the score the engine computes for it (the
// tests load the written blobs with the engine's loaders and compare).
#pragma once

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

namespace loctrain {

// An 8-bit gray image with its integral images (as the engine's IntegralImage makes them).
struct Plane {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> px;   // rows without padding
  std::vector<int32_t> sum;  // (height + 1) x (width + 1)
  std::vector<uint32_t> sq;  // the same, squares (32 bits, wrapping)
  void Integrate();          // fills sum and sq from px
  int32_t Cols() const { return width + 1; }
};

// --- feature cascades (nose, mouth) ---------------------------------------------------------

struct FeatureRectSpec {
  int8_t code;  // rectangle 0: -1; the others 2 or 3
  uint8_t x, y, w, h;
};

struct Stump {
  int32_t rects = 2;
  FeatureRectSpec r[3]{};
  int32_t threshold = 0;  // node threshold, 1.0 = 2^31 of the window's deviation factor
  int64_t left = 0, right = 0;
};

struct FStage {
  int64_t threshold = 0;  // stored threshold (the engine adds its 0.1 margin)
  std::vector<Stump> stumps;
};

struct FCascade {
  int32_t width = 18, height = 13;
  std::vector<FStage> stages;
};

// A window the scan visits: image, top-left corner, scale.
struct FWindow {
  int32_t image;
  int32_t x, y;
  double scale;
};

// The engine's scaled window size for a scale.
int32_t ScaledSize(int32_t size, double scale);

// Deviation factor nf of a window as the engine forms it; -1 when the window is too flat (the
// engine then rejects it before any stage).
int64_t FeatureWindowFactor(const Plane& p, const FWindow& w, int32_t winW, int32_t winH);
// The stump's feature value at that window (32-bit wrapping, as the engine sums it).
int32_t StumpValue(const Plane& p, const FWindow& w, const Stump& s, int32_t winW, int32_t winH);
// True when the stump takes its left value (f < (nf * threshold) >> 31).
bool StumpLeft(int32_t value, int64_t nf, int32_t threshold);
// Sum of a stage's leaves for a window (64-bit wrapping).
int64_t FStageSum(const Plane& p, const FWindow& w, const FStage& st, int64_t nf, int32_t winW, int32_t winH);
// As FeatureCascadeRun from stage 0: 1 passed, -k rejected by stage k, -1 too flat.
int32_t FClassify(const FCascade& c, const Plane& p, const FWindow& w);

// Blob in the loader's format; sizeHint 0 = 256 bytes per classifier.
std::vector<uint8_t> WriteFeatureBlob(const FCascade& c, int32_t sizeHint = 0);

// Whether stump g of `total` has three rectangles: `threeRects` of them, spread evenly.
bool ThreeRectSlot(int32_t g, int32_t total, int32_t threeRects);

// --- eye cascade ------------------------------------------------------------------------------

struct EyeFeature {
  int32_t category = 1;   // 1..11
  uint8_t rects[3][4]{};  // x, y, w, h (the third only for category 5)
  int32_t offset = 0;     // as the kernel adds it (the blob stores 8192 - offset)
  int32_t scale = 0;
  int32_t table[48]{};
};

struct EStage {
  int32_t threshold = 0;  // the model's threshold: a window passes with a score at least this
  std::vector<EyeFeature> features;
};

struct ECascade {
  int32_t width = 20, height = 20;
  int32_t scaleCount = 3;
  std::vector<EStage> stages;
};

// A window of the eye scan: image, top-left corner and scale column (0 the largest).
struct EWindow {
  int32_t image;
  int32_t x, y;
  int32_t column;
};

// The scale of a column and its window side as the engine uses them.
double EyeColumnScale(int32_t column, int32_t scaleCount);
// Normalisation m of a window (0 = flat: the engine returns 0 there).
int32_t EyeWindowFactor(const Plane& p, const EWindow& w, int32_t winW, int32_t winH, int32_t scaleCount);
// Feature value F of the window (32-bit wrapping).
int32_t EyeValue(const Plane& p, const EWindow& w, const EyeFeature& f, int32_t scaleCount);
int32_t EyeBin(int32_t m, int32_t value, int32_t offset, int32_t scale);
// As Lineth_EyeCascadeClassify: 1 accepted (score = sum of margins), 0 flat or rejected by stage
// 0, -i rejected by stage i.
int32_t EClassify(const ECascade& c, const Plane& p, const EWindow& w, int32_t* score);
// Parts of the feature lie inside the window at every scale column.
bool EyeFeatureFits(const EyeFeature& f, int32_t winW, int32_t winH, int32_t scaleCount);

std::vector<uint8_t> WriteEyeBlob(const ECascade& c);

// The eye finder's geometry: a point of the gray crop as a position in the 68 x 68 crop of the
// search region {x0, y0, g, h} (the second search's crop mirrored), and the crop position of the
// centre the finder reports for a box {x, y, w, h} found in that crop.
void EyeCropPoint(double x, double y, const int32_t region[4], bool mirrored, double* cx, double* cy);
void EyeBoxCentre(int32_t x, int32_t y, int32_t w, int32_t h, bool mirrored, double* cx, double* cy);

// --- boosting ---------------------------------------------------------------------------------

struct BoostParams {
  std::vector<int32_t> stageCounts;  // learners per stage (fixed by the engine's layouts)
  double hitRate = 0.995;            // per stage, on the positives that reached it
  int32_t pool = 200;                // random candidate features per learner
  int32_t negatives = 6000;          // negatives per stage
  int32_t threeRects = 0;            // feature cascades: stumps with three rectangles
  uint32_t seed = 1;
  int32_t threads = 2;
  bool verbose = false;
};

struct StageReport {
  double hitRate = 0, falseAlarm = 0;
  int32_t negatives = 0;
};

// Trains on the positive windows and on negatives drawn from the pool that all earlier stages
// still accept.
FCascade TrainFeatureCascade(const std::vector<Plane>& images, const std::vector<FWindow>& positives,
                             const std::vector<FWindow>& negativePool, const BoostParams& p,
                             std::vector<StageReport>* report);
ECascade TrainEyeCascade(const std::vector<Plane>& images, const std::vector<EWindow>& positives,
                         const std::vector<EWindow>& negativePool, const BoostParams& p,
                         std::vector<StageReport>* report);

// The category counts of the eye layout: seven 2 x 2 features, one in every stage after the first.
bool EyeFifthCategorySlot(int32_t stage, int32_t index);

// Raises the thresholds of every stage from `from` on by `delta` (in units of one stage's typical
// score spread: leaves' 1.0 for the feature cascades, 1024 for the eye tables).
void FStricter(FCascade* c, int32_t from, double delta);
void EStricter(ECascade* c, int32_t from, double delta);

}  // namespace loctrain
