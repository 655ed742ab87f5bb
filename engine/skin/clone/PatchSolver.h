// The equation solver of the patch cloning library: run structures of a mask and the discrete Poisson
// equation of seamless cloning, solved from exact line solutions by integer conjugate gradients.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"
#include "engine/skin/SkinTypes.h"

// A mask pixel is solved for when its value lies in 65..192.
inline bool Patchwell_Inside(uint8_t v) {
  return v >= 65 && v <= 192;
}

struct Patchwell_Run {
  int16_t start, end;  // end exclusive
  int16_t line;        // the row (row runs) or the column (column runs)
};

// Row and column runs of a mask's inside pixels, with one variable per inside pixel (row by row, run by
// run) and each variable's four neighbour variables (-1 where the neighbour is not inside).
struct Patchwell_RunStructure {
  int32_t width, height;
  Patchwell_Run* rowRuns;
  int32_t rowRunCount;
  Patchwell_Run* columnRuns;
  int32_t columnRunCount;
  int32_t variables;
  int32_t* position;   // per variable: y * width + x
  int32_t* neighbour;  // per variable: left, right, up, down
  const KFS_SkinMask* mask;
};

// 0; -1201 when the mask has no inside pixel; -201.
int32_t Patchwell_BuildRuns(MemMgr* mgr, Patchwell_RunStructure* runs, const KFS_SkinMask* mask);
void Patchwell_FreeRuns(MemMgr* mgr, Patchwell_RunStructure* runs);

// Solves the plane of (w + 2) x (h + 2) (mask pixel (x, y) at plane pixel (x + 1, y + 1)) in place with
// at most `iterations` conjugate-gradient steps. 0 or -201; N < 0 changes nothing.
int32_t Patchwell_Solve(MemMgr* mgr, uint8_t* plane, int32_t pitch, const Patchwell_RunStructure* runs,
                        int32_t iterations);
