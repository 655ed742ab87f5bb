// Numeric helpers of the makeup library: integer and float square roots, a table logarithm, table
// sine, cosine, inverse cosine and inverse tangent, and the fixed-point colour conversions between
// RGB (0x00RRGGBB), BGR (0x00BBGGRR) and full-range YUV (0x00YYUUVV) words.
//
// Every routine is a pure function of its arguments and of three constant tables built by their rules.
#pragma once

#include <cstdint>

constexpr int32_t KFM_LN_ENTRIES = 4097;   // ln(1 + i/4096), i = 0..4096
constexpr int32_t KFM_TRIG_ENTRIES = 361;  // quarter degrees 0..90
constexpr double KFM_LN2 = 0.693147;
constexpr float KFM_PI = 3.1415927f;

// The constant tables.
const double* KFM_LnTable();
const uint16_t* KFM_SinTable();
const uint16_t* KFM_CosTable();

uint32_t KFM_ISqrt(uint32_t x);
float KFM_LnInt(int32_t x);
float KFM_SqrtF(float x);
float KFM_SinF(float angle);
float KFM_CosF(float angle);
int32_t KFM_AcosIndex(int32_t v);
float KFM_AcosF(float x);
float KFM_AtanF(float x);

// 256 x green / red of a YUV colour, 255 when green >= red.
int32_t KFM_GreenRedRatio(int32_t y, int32_t u, int32_t v);
uint32_t KFM_RgbToYuv(uint32_t rgb);
uint32_t KFM_BgrToYuv(uint32_t bgr);
uint32_t KFM_YuvToRgb(uint32_t yuv);
int32_t KFM_Luma(int32_t r, int32_t g, int32_t b);
