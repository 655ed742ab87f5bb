#pragma once
// The effect table: every accepted effect id with its name, its parameter-block size, its margin
// rule and its set-up row (class gate, parameter adjustments, set-up routine, plane flags). Later
// effects fill in their rows here; an id whose row is not built yet is refused with 3 at create.

#include <cstdint>

#include "imagefx/EffectObject.h"

constexpr int32_t kEffectParamsNone = -1;  // the size is not looked at and nothing is copied

// How the window (A rows) and the margins B = C (rows), D = E (columns) follow from the effect.
enum class EffectMarginRule : uint8_t {
  Fixed,         // A = window; B..E = (A - 1) / 2
  TwiceP0,       // A = 2 * p0 + 1
  TwiceP2,       // A = 2 * p2 + 1
  TwiceP7,       // A = 2 * p7 + 1
  Rotation,      // A = 2 * RotationExtent + 1
  Warp,          // A = 2 * WarpExtent + 1 (radial remap)
  Fisheye,       // A = 2 * f + 1
  ToneAdjust,    // 33 when p28 != 0, else 3
  EdgeSmooth,    // 7 on 16-bit and the four packed formats, 11 on 0x50000800, else none
  WholeImage,    // A = 2 * sourceHeight + 1, B = C = sourceHeight, D = E = sourceWidth
  RadialSoften,  // A = 1, B = C = 0, D = E = 4
};

// The id's row of the set-up dispatcher: class gate, adjustments, set-up and plane flags; the
// object's params hold the copied block. Returns a status.
using EffectSetupRow = int32_t (*)(ImageEffectObject* object, ImageEffectStage* stage);

struct EffectIdEntry {
  uint32_t id;
  const char* name;
  int32_t paramBytes;  // exact size, or kEffectParamsNone
  EffectMarginRule margin;
  int32_t window;      // A for EffectMarginRule::Fixed
  EffectSetupRow row;  // null: not built yet (3)
};

// The entry of an accepted id, or null (unknown or refused id).
const EffectIdEntry* FindEffectEntry(uint32_t id);
// All accepted ids in id order, for tools and tests.
const EffectIdEntry* EffectEntries(int32_t* count);

// Copies the caller's block into `destination` (kEffectParamBytes) by the id's rule: 0, 2 for a size
// the id does not take (or a wrong first word of the pattern effects), 3 for an id outside the set.
int32_t CheckEffectParams(uint32_t id, int32_t* destination, const void* block, int32_t size);

// Writes windowRows and the four margins of the object's effect into `stage` and adds the window to
// `rowBudget`. 3 for an id it does not know; 2 for margins that are negative or too large to hold.
int32_t ImageEffectMargin(ImageEffectObject* object, uint32_t* rowBudget, ImageEffectStage* stage);
