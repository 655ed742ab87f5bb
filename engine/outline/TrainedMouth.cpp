// The lip stage's mouth check is not trained yet: the built-in tables keep the generator's.
#include "engine/outline/TrainedLips.h"

const Lineth_TrainedMouthTables* Lineth_TrainedMouthCheck() {
  return nullptr;
}
