// Colour helpers of the complexion and skin mend effects: the quadratic tone-curve rasteriser and the
// table-driven CIE L*a*b* conversions.
#pragma once

#include <cstdint>

#include "engine/MemMgr.h"

// Rasterises the quadratic curve through P0, P1 (control) and P2 into 256 entries. 0, -2, -201.
int32_t KFS_BuildToneCurve(MemMgr* mgr, const int32_t p0[2], const int32_t p1[2], const int32_t p2[2],
                           int32_t* table);

void KFS_RgbToLab(int32_t r, int32_t g, int32_t b, uint8_t* l, uint8_t* a, uint8_t* bb);
void KFS_LabToRgb(int32_t l, int32_t a, int32_t b, uint8_t* r, uint8_t* g, uint8_t* bb);

// The conversion tables, built once by their rules.
struct KFS_LabTables {
  uint16_t f[256];   // 1024 f(i / 255), the CIE cube-root function
  uint8_t lt[1025];  // lightness of a value of f
  uint16_t fy[256];  // value of f of a lightness
  uint16_t yl[256];  // 1024 Y / Yn of a lightness
  int16_t fi[2336];  // 1024 finv(i / 1024) for i = -656 .. 1679, at fi[i + 656]
};
enum : int32_t { KFS_FI_FIRST = -656, KFS_FI_LAST = 1679 };
const KFS_LabTables& KFS_GetLabTables();
