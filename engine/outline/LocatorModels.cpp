#include "engine/outline/LocatorModels.h"

const LocatorModels& LocatorBuiltinModels() {
  // All three cascades are trained (see the header). The generator of structurally valid blocks
  // (CascadeBlobGen.h) stays for the tests that need blocks of known behaviour.
  static const LocatorModels models{kTrainedNoseCascade,  kTrainedNoseCascadeSize,
                                    kTrainedMouthCascade, kTrainedMouthCascadeSize,
                                    kTrainedEyeCascade,   kTrainedEyeCascadeSize};
  return models;
}
