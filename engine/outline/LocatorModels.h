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

// PLACEHOLDER until the trained locator models exist: the blocks returned here are made by the
// generator of structurally valid blocks (CascadeBlobGen.h) with fixed seeds. They have the stored
// layouts and sizes but carry no trained values, so the nose, mouth and eye searches mostly fall back
// to their geometric estimates.
const LocatorModels& LocatorBuiltinModels();
