// Shape models of the outline stages trained from real faces (tools/train/trainshapes.py writes
// data/outline/shapes.bin, read at start: TrainedTables.h). The built-in stage tables take every
// stage's shape models from here; they are not made without them.
#pragma once

#include <stdint.h>

struct Lineth_TrainedShape {
  int32_t stage;  // 1..5
  int32_t model;  // the stage's shape model, 0 first
  int32_t points;
  int32_t modes;
  const float* mean;         // points (x, y) pairs in the stage's level-0 frame
  const float* eigenvalues;  // modes
  const float* modeRows;     // 2 * points rows of modes floats: the x rows, then the y rows
};

// The trained model of a stage's shape-model slot, or null when the tables could not be read.
const Lineth_TrainedShape* Lineth_TrainedShapeModel(int32_t stage, int32_t model);
