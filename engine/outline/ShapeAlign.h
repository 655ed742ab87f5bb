// Shape alignment and constraint: least-squares similarities between point sets, the mapping into a
// mean shape's frame, and the projection onto a statistical shape model with clamped parameters.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Lineth_Point2f {
  float x, y;
};

struct Lineth_PointSet {
  int32_t count;
  Lineth_Point2f* points;
};

// Maps (x, y) to (a x - b y + tx, b x + a y + ty).
struct Lineth_Similarity {
  float a, b, tx, ty;
};

// A statistical shape model, laid out in one block by Lineth_ShapeModelInit (OutlineModel.h).
struct Lineth_ShapeModel {
  int32_t pointCount;  // n
  int32_t modeCount;   // m
  Lineth_PointSet* mean;
  float value;               // 0.95 for every model
  float* pointWeights;       // n floats, zero
  float* eigenvalues;        // m
  float** modeRows;          // 2n rows of m floats: rows 0..n-1 the x components, n..2n-1 the y components
  float* lower;              // m
  float* upper;              // m
  float* params;             // m, scratch of the projection
  Lineth_PointSet* scratch;  // n points, scratch of the constraint step
  Lineth_Similarity scratchSimilarity;
};

// Size of a model's block, and its layout in the block: the model, the mean and scratch sets with their
// points, the n point weights, the eigenvalues, parameters, lower and upper limits, the 2n row pointers
// and the rows. `value` goes to the model's float member; everything else is zeroed.
size_t Lineth_ShapeModelSize(int32_t n, int32_t m);
Lineth_ShapeModel* Lineth_ShapeModelInit(void* block, int32_t n, int32_t m, float value);

// Fits T mapping source onto target over points first..last; null weights truncate coordinates to
// integers first.
void Lineth_FitSimilarity(const Lineth_PointSet* target, const Lineth_PointSet* source, const float* weights,
                          const int32_t* mask, Lineth_Similarity* out, int32_t first, int32_t last);
// Fits T from the mean to the current points and writes T^-1 of every current point to out (if given).
int32_t Lineth_ToModelFrame(const Lineth_PointSet* current, const Lineth_PointSet* mean, const float* weights,
                            const int32_t* mask, Lineth_PointSet* out, Lineth_Similarity* T);
void Lineth_ApplySimilarity(const Lineth_PointSet* in, Lineth_PointSet* out, const Lineth_Similarity* T);
// Projects the set (in the model's frame) onto the first modeCount modes (-1 or more than the model
// has: all), parameters clamped to limitScale times the limits unless limitScale is 0.
void Lineth_ProjectShape(Lineth_PointSet* set, Lineth_ShapeModel* model, const int32_t* mask,
                         int32_t modeCount, float limitScale);
// The constraint step: into the model frame, projection, back into the image frame.
void Lineth_ConstrainShape(Lineth_ShapeModel* model, Lineth_PointSet* current, const float* weights,
                           const int32_t* mask, int32_t modeCount, float limitScale);
