// Not trained yet: tools/outline/trainlips writes this file.
#include "engine/outline/TrainedLips.h"

const Lineth_TrainedLipTables* Lineth_TrainedLips() { return nullptr; }
