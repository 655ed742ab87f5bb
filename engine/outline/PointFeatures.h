// Point classifier features: the gray image of the key sheet, the similarity warp into a square level
// image, integral images, window normalisation, box features and the boosted classifier score.
#pragma once

#include <stdint.h>

struct Lineth_GrayImage {
  int32_t width, height;
  uint8_t** rows;  // row pointers, then the rows, in one block
};

struct Lineth_IntegralImage {
  int32_t width, height;  // (S + 1) x (S + 1) for an S x S image
  uint32_t** rows;
};

enum : int32_t {
  LINETH_FEATURE_HALVES_X = 1,  // 2 x 1: left half minus right half
  LINETH_FEATURE_HALVES_Y = 2,  // 1 x 2: upper half minus lower half
  LINETH_FEATURE_THIRDS_X = 3,  // 3 x 1: outer thirds minus the middle third
  LINETH_FEATURE_QUARTERS = 4,  // 2 x 2: diagonal quarters
  LINETH_BINS = 32,
};

struct Lineth_FeatureBox {
  int32_t type;  // 1..4, anything else stored as 0
  int32_t columnParts, rowParts;
  int32_t x, y, width, height;  // inside the classifier's window
};

struct Lineth_WeakLearner {
  const Lineth_FeatureBox* box;
  const int16_t* scores;  // one per bin
  int32_t lower, upper;   // 16.16
  int32_t scale;          // 32768 / (upper - lower), single precision, truncated
  Lineth_FeatureBox featureBox;
  // followed by the scores
};

struct Lineth_PointClassifier {
  int32_t windowWidth, windowHeight;
  int32_t learnerCount;
  int32_t binCount;
  Lineth_WeakLearner** learners;
  // followed by the learner pointers and the learners
};

// 16.16 steps of a level warp: column step (dx, dy) and origin (x0, y0).
struct Lineth_WarpSteps {
  int64_t dx, dy, x0, y0;
};
// Sub-pixel weights in 1/65536; only the third and fourth are read.
struct Lineth_WarpWeights {
  int32_t wa, wb, wx, wy;
};

struct Lineth_Similarity;

// 0, or 1 for a format other than 0x501, 0x201 and 0x701 (the image is then left as it was).
int32_t Lineth_SheetToGray(const uint8_t* pixels, uint32_t format, int32_t width, int32_t height,
                           int32_t pitch, Lineth_GrayImage* out);
void Lineth_WarpToLevel(const Lineth_GrayImage* sheetGray, Lineth_GrayImage* level,
                        const Lineth_WarpSteps* steps, const Lineth_WarpWeights* weights);
// The steps and weights of the level warp through the similarity T (values x 65536, truncated).
void Lineth_WarpFromSimilarity(const Lineth_Similarity* T, Lineth_WarpSteps* steps,
                               Lineth_WarpWeights* weights);
void Lineth_IntegralImages(const Lineth_GrayImage* image, Lineth_IntegralImage* sum,
                           Lineth_IntegralImage* squares);
float Lineth_WindowNorm(const Lineth_IntegralImage* sum, const Lineth_IntegralImage* squares, int32_t x,
                        int32_t y, int32_t width, int32_t height);
int32_t Lineth_BoxFeature(const Lineth_IntegralImage* sum, const Lineth_FeatureBox* box, int32_t x,
                          int32_t y);
// Score of the window at (x, y); 0 for a window that does not lie inside the integral images.
int32_t Lineth_ClassifierScore(const Lineth_PointClassifier* classifier, const Lineth_IntegralImage* sum,
                               const Lineth_IntegralImage* squares, int32_t x, int32_t y, int32_t width,
                               int32_t height);
// The scores of the windows (x0 + i, y), i < count, into scores[i]: each as Lineth_ClassifierScore gives it.
void Lineth_ClassifierScores(const Lineth_PointClassifier* classifier, const Lineth_IntegralImage* sum,
                             const Lineth_IntegralImage* squares, int32_t x0, int32_t count, int32_t y,
                             int32_t width, int32_t height, int32_t* scores);
uint8_t Lineth_BilinearSample(const Lineth_GrayImage* image, int64_t x16, int64_t y16, int32_t wx,
                              int32_t wy);
float Lineth_FastRsqrt(float x);
float Lineth_FastReciprocal(float x);
// Float to int32 truncating toward zero, saturated at the int32 range (0 for NaN).
int32_t Lineth_SaturateToInt(double v);
