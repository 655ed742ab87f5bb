// The lip stage's trained classifiers (tools/outline/trainlips writes
// data/outline/stage5-lip-learners.bin, read at start: TrainedTables.h): the feature descriptors and
// bound pairs of the plain pass's and the lip cascades' learners in loading order (the stage's
// learners after the mouth check's), and the lip cascades' thresholds (three a cascade, groups A, B,
// C, level, item). Their score tables are the model file's section from the plain pass on.
// The mouth check's (tools/outline/trainmouth writes stage5-mouth-learners.bin): the descriptors and
// bound pairs of its 220 learners, the stage's first, and its six thresholds; its score tables are
// the model file's mouth-check section. The built-in stage tables take them from here; they are not
// made without them.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Lineth_TrainedLipTables {
  size_t learners;
  const uint8_t* descriptors;  // 5 bytes a learner: type, x, y, width, height
  const float* bounds;         // lower, upper a learner
  const float* thresholds;     // 3 a lip cascade
};

// The trained lip tables, or null when the tables could not be read.
const Lineth_TrainedLipTables* Lineth_TrainedLips();

struct Lineth_TrainedMouthTables {
  size_t learners;             // 5 + 15 + 30 + 40 + 60 + 70
  const uint8_t* descriptors;  // 5 bytes a learner
  const float* bounds;         // lower, upper a learner
  const float* thresholds;     // 6
};

// The trained mouth check, or null when the tables could not be read.
const Lineth_TrainedMouthTables* Lineth_TrainedMouthCheck();
