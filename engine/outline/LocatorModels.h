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

// The built-in models: the nose, mouth and eye cascades are all TRAINED (TrainedLocator.cpp,
// written by tools/locatortrain from the outline teacher's faces; tools/locatortrain/regenerate.sh
// remakes them).
const LocatorModels& LocatorBuiltinModels();

// The trained tables (TrainedLocator.cpp).
extern const unsigned char kTrainedNoseCascade[];
extern const size_t kTrainedNoseCascadeSize;
extern const unsigned char kTrainedMouthCascade[];
extern const size_t kTrainedMouthCascadeSize;
extern const unsigned char kTrainedEyeCascade[];
extern const size_t kTrainedEyeCascadeSize;
