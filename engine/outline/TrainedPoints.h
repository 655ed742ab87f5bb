// Point classifiers of the outline stages trained from real faces (tools/outline/trainpoints writes
// data/outline/stage<N>-learners.bin, read at start: TrainedTables.h): the feature descriptors and
// bound pairs of a stage's learners, in loading order, and stage 2's score tables (the other stages'
// are their sections of the outline model file, written with them). The built-in stage tables of
// stages 1 to 4 take their learners from here; they are not made without them.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Lineth_TrainedLearners {
  int32_t stage;
  size_t learners;
  const uint8_t* descriptors;  // 5 bytes a learner: type, x, y, width, height
  const float* bounds;         // lower, upper a learner
  const int16_t* scores;       // 32 a learner for stage 2, whose tables are built in; null for the others
};

// The trained learners of a stage (1..4), or null when the tables could not be read.
const Lineth_TrainedLearners* Lineth_TrainedStageLearners(int32_t stage);
