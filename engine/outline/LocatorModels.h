// The locator's built-in models: the nose and mouth feature cascades and the eye cascade.
#pragma once

#include <cstddef>
#include <cstdint>

struct LocatorModels {
  const uint8_t* nose;
  size_t noseSize;
  const uint8_t* mouth;
  size_t mouthSize;
  const uint8_t* eye;
  size_t eyeSize;
};

// The built-in models: the nose, mouth and eye cascades are all TRAINED (written by tools/locatortrain
// from the outline teacher's faces into data/outline/locator-*.bin; tools/locatortrain/regenerate.sh
// remakes them), read with the outline library's other trained tables at start (TrainedTables.h).
// Empty blocks, which the cascades' loaders refuse, when those are not there. The generator of
// structurally valid blocks (CascadeBlobGen.h) stays for the tests that need blocks of known behaviour.
const LocatorModels& LocatorBuiltinModels();
