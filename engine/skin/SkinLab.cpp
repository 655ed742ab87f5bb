/*
 * Converts 8-bit RGB to CIE L*a*b* and back with integer sums over lookup tables, and draws a
 * quadratic curve into a 256-entry tone table. The conversion tables are computed in floating
 * point on first request and then shared read-only by both directions, on a scale where 1024
 * stands for 1.0. The tone curve uses none of them, just a short-lived buffer.
 */
#include "engine/skin/SkinLab.h"

#include <cmath>
#include <cstring>

#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinTypes.h"

namespace {

double CieF(double t) {
  return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}
double CieFinv(double v) {
  return v > 6.0 / 29.0 ? v * v * v : (v - 16.0 / 116.0) / 7.787;
}

KFS_LabTables Build() {
  KFS_LabTables t{};
  for (int32_t i = 0; i < 256; ++i) t.f[i] = static_cast<uint16_t>(std::floor(1024.0 * CieF(i / 255.0)));
  // The linear branch is rounded up.
  t.f[0] = 142, t.f[1] = 173, t.f[2] = 204, t.f[255] = 1024;
  // Below 142 the formula goes negative: at 138 it rounds to -1, which a byte would hold as 255.
  for (int32_t v = 0; v <= 1024; ++v)
    t.lt[v] = v < 142 ? 0 : static_cast<uint8_t>(std::lround((116.0 * v / 1024.0 - 16.0) * 2.55));
  t.lt[1024] = 255;
  static const uint16_t kFirst[20] = {141, 141, 149, 149, 157, 157, 165, 165, 172, 172,
                                      172, 180, 180, 188, 188, 196, 196, 204, 204, 204};
  for (int32_t l = 0; l < 256; ++l) {
    const double v = (l / 2.55 + 16.0) / 116.0;
    t.fy[l] = l < 20 ? kFirst[l] : static_cast<uint16_t>(std::lround(1024.0 * v));
    t.yl[l] = static_cast<uint16_t>(std::lround(1024.0 * CieFinv(v)));
  }
  t.fy[20] += 1, t.fy[72] += 1, t.fy[85] += 1, t.fy[98] += 1;
  t.fy[255] = 1024, t.yl[0] = 0, t.yl[255] = 1024;
  for (int32_t i = KFS_FI_FIRST; i <= KFS_FI_LAST; ++i)
    t.fi[i - KFS_FI_FIRST] = static_cast<int16_t>(std::lround(1024.0 * CieFinv(i / 1024.0)));
  t.fi[-656 - KFS_FI_FIRST] = -103, t.fi[0 - KFS_FI_FIRST] = -18, t.fi[141 - KFS_FI_FIRST] = 0;
  t.fi[1024 - KFS_FI_FIRST] = 1024, t.fi[1679 - KFS_FI_FIRST] = 4514;
  return t;
}

}  // namespace

const KFS_LabTables& KFS_GetLabTables() {
  static const KFS_LabTables tables = Build();
  return tables;
}

int32_t KFS_BuildToneCurve(MemMgr* mgr, const int32_t p0[2], const int32_t p1[2], const int32_t p2[2],
                           int32_t* t) {
  if (!t) return KFS_ERR_ARGUMENT;
  // Filled before the allocation, so a failed call still leaves the identity curve in the table.
  for (int32_t i = 0; i < 256; ++i) t[i] = i;
  uint8_t* marked = static_cast<uint8_t*>(MemAlloc(mgr, 256));
  if (!marked) return KFS_ERR_MEMORY;
  std::memset(marked, 0, 256);
  for (int32_t i = 0; i < 256; ++i) {
    // The Bezier point at i / 256, scaled by 65536; the 32768 rounds it to nearest.
    const int32_t x =
        (65536 * p0[0] + 32768 + i * (512 * (p1[0] - p0[0]) + i * (p0[0] - 2 * p1[0] + p2[0]))) >> 16;
    if (x < 0 || x > 255) continue;
    marked[x] = 1;
    const int32_t y =
        (65536 * p0[1] + 32768 + i * (512 * (p1[1] - p0[1]) + i * (p0[1] - 2 * p1[1] + p2[1]))) >> 16;
    if (y >= 0 && y <= 255) t[x] = y;
  }
  for (int32_t j = 1; j < 256; ++j) {
    if (marked[j]) continue;
    int32_t k = j + 1;
    while (k < 256 && !marked[k]) ++k;
    if (k == 256) {
      for (int32_t m = j; m < 256; ++m) t[m] = t[j - 1];
      break;
    }
    // Closes a gap linearly: with 10 before it, 16 after it and two empty entries, they become (2
    // * 10 + 16) / 3 = 12 and (12 + 16) / 2 = 14.
    t[j] = ((k - j) * t[j - 1] + t[k]) / (k - j + 1);
  }
  MemFree(mgr, marked);
  return 0;
}

void KFS_RgbToLab(int32_t r, int32_t g, int32_t b, uint8_t* l, uint8_t* a, uint8_t* bb) {
  const KFS_LabTables& t = KFS_GetLabTables();
  // The weights of a row add up to its divisor, so a grey indexes the same entry three times and
  // gets a and b of 128.
  const int32_t fx = t.f[(445 * r + 385 * g + 194 * b + 512) >> 10];
  const int32_t fy = t.f[(109 * r + 366 * g + 37 * b + 256) >> 9];
  const int32_t fz = t.f[(9 * r + 56 * g + 447 * b + 256) >> 9];
  *l = t.lt[fy];
  *a = static_cast<uint8_t>((((fx - fy) * 125) >> 8) + 128);
  *bb = static_cast<uint8_t>((((fy - fz) * 25) >> 7) + 128);
}

void KFS_LabToRgb(int32_t l, int32_t a, int32_t b, uint8_t* r, uint8_t* g, uint8_t* bb) {
  const KFS_LabTables& t = KFS_GetLabTables();
  const int32_t fy = t.fy[l & 0xFF], yl = t.yl[l & 0xFF];
  // The byte masks keep the index inside the table: the largest, from lightness 255 and b = 0, is
  // 1024 + 655 = 1679, its last entry.
  const int32_t x = t.fi[fy + ((2097 * (a & 0xFF) - 267904) >> 10) - KFS_FI_FIRST];
  const int32_t z = t.fi[fy - ((5243 * (b & 0xFF) - 670592) >> 10) - KFS_FI_FIRST];
  *r = static_cast<uint8_t>(KFS_Clamp255((1577 * x - 787 * yl - 278 * z + 1024) >> 11));
  *g = static_cast<uint8_t>(KFS_Clamp255((1921 * yl - 943 * x + 46 * z + 2048) >> 12));
  *bb = static_cast<uint8_t>(KFS_Clamp255((54 * x - 209 * yl + 1179 * z + 2048) >> 12));
}
