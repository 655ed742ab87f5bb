// Trainer of the outline stages' point classifiers: real AdaBoost over the box features of a window of
// a level image, with 32-bin look-up-table learners of the stored form (feature descriptor, bound pair,
// int16 score table). Every window normalisation, feature value and bin is computed by the engine's
// own kernels (Lineth_WindowNorm, Lineth_BoxFeature) and its loader's bound conversion, so a loaded
// classifier scores a window exactly as the trainer did (tools/outline/tests/PointTrainerTest.cpp).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/outline/PointFeatures.h"

// One training window of W x H pixels: the (W + 1) x (H + 1) block of a level's integral and
// squared-integral images whose corner is the window's top-left corner (differences in it are those of
// the level image).
struct PointSample {
  std::vector<uint32_t> sum, squares;
  int32_t width = 0, height = 0;
  int32_t norm = 0;  // (int32)(Lineth_WindowNorm * 65536), as the classifier score takes it
  bool positive = false;
};

// Cuts the W x H window (W x W when H is 0) at (x, y) of a level's integral images (the window must lie
// inside).
PointSample CutSample(const Lineth_IntegralImage* sum, const Lineth_IntegralImage* squares, int32_t x,
                      int32_t y, int32_t W, bool positive, int32_t H = 0);

struct TrainedLearner {
  uint8_t type, x, y, width, height;  // the stored descriptor
  float lower, upper;                 // the stored bound pair
  int16_t scores[32];
};

// A learner's bin for the sample's window, as the engine's classifier score computes it (W is the
// sample's width, kept for the callers of square windows).
int32_t LearnerBin(const TrainedLearner& l, const PointSample& s, int32_t W);
// The trainer's score of a sample: the sum of its learners' table values.
int32_t TrainerScore(const std::vector<TrainedLearner>& learners, const PointSample& s, int32_t W);

struct BoostOptions {
  int32_t learners = 50;
  int32_t pool = 400;         // candidate features drawn per round
  double scoreScale = 512.0;  // table value = round(scoreScale * 0.5 ln(W+ / W-))
  uint32_t seed = 1;
};

// Every box feature of the four types inside a W x H window (W x W when H is 0): type, x, y, width,
// height.
std::vector<TrainedLearner> FeatureCandidates(int32_t W, int32_t H = 0);
// Trains one classifier on the samples, all windows of W x H (W x W when H is 0); positives weigh as
// much as negatives in all.
std::vector<TrainedLearner> TrainClassifier(const std::vector<PointSample>& samples, int32_t W,
                                            const BoostOptions& options, int32_t H = 0);

// The learners in the layout of the library's learner files (engine/outline/TrainedTables.h): the
// descriptors, the bound pairs and, with withScores, the score tables.
std::string LearnerFileBytes(const std::vector<const TrainedLearner*>& learners, bool withScores);
// The learners' score tables in order, each entry two bytes little-endian: a model-file section.
std::string LearnerScoreBytes(const std::vector<const TrainedLearner*>& learners);
