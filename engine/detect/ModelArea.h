// The detector's built-in model area: the lighting table and the blocks of the sixteen view
// cascades and eleven verification cascades, at fixed offsets.
//
// The area holds trained data: ModelArea.cpp is written by tools/train (trainarea.sh trains the
// cascades, buildarea assembles the area and writes the source; regenerate.sh does all of it from
// scratch). The layout below is fixed; the blocks end anywhere before their limit.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : int32_t {
  kLightingTableOffset = 0,
  kLightingTableSize = 65536,
  kViewModelCount = 16,
  kVerifyModelCount = 11,
};

struct ModelBlockInfo {
  uint32_t offset;
  int32_t stages;
  int32_t pairFirst;  // index of the first model of the pair for a second model, else -1
  uint32_t limit;     // offset of the next block the detector uses (0 = the end of the area)
  bool followedByUnused;
};

// View models 0..15 (point cascades) and verification models VR0..VR10 (rectangle cascades).
extern const ModelBlockInfo kViewModels[kViewModelCount];
extern const ModelBlockInfo kVerifyModels[kVerifyModelCount];

// Size of the built-in area.
size_t ModelAreaSize();
// The area: constant data of the library.
const uint8_t* ModelArea();
