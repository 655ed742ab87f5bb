// Records, pixel formats and result codes shared by the key-point locator's components.
#pragma once

#include <cstdint>

#include "engine/outline/OutlineResult.h"

// Pixel formats the locator accepts.
enum : uint32_t {
  LOC_FMT_RGB565 = 0x101,
  LOC_FMT_BGR565 = 0x105,
  LOC_FMT_RGB24 = 0x201,
  LOC_FMT_BGR24 = 0x204,
  LOC_FMT_YUYV = 0x501,
  LOC_FMT_YVYU = 0x502,
  LOC_FMT_UYVY = 0x503,
  LOC_FMT_VYUY = 0x504,
  LOC_FMT_PLANAR_420 = 0x601,
  LOC_FMT_PLANAR_602 = 0x602,
  LOC_FMT_PLANAR_422 = 0x603,
  LOC_FMT_GRAY = 0x701,
  LOC_FMT_SEMI_801 = 0x801,
  LOC_FMT_SEMI_802 = 0x802,
  LOC_FMT_SEMI_803 = 0x803,
  LOC_FMT_TILED = 0xC01,  // 16 x 16 macroblocks, luma in the first 256 bytes of each 512
};

enum : int32_t { LOC_TILE = 16, LOC_TILE_BYTES = 512 };

bool LocatorFormatKnown(uint32_t format);
// Bits per pixel as the locator counts them for its working images.
int32_t LocatorFormatBits(uint32_t format);
bool LocatorFormatIs565(uint32_t format);
bool LocatorFormatIs24(uint32_t format);
bool LocatorFormatIsPacked(uint32_t format);   // 0x501-0x504
bool LocatorFormatLumaFirst(uint32_t format);  // 0x503, 0x504: luma in the odd bytes

struct Lineth_LocatorImage {
  int32_t width;
  int32_t height;
  uint32_t format;
  int32_t pitch;
  const uint8_t* pixels;
};

struct Lineth_LocatorPoint {
  int32_t x, y;
};

enum : int32_t {
  LOC_WORK_POINTS = 19,
  LOC_MAX_OUTPUT_POINTS = 16,
};

// Indices of the working points.
enum : int32_t {
  LP_EYE_A_OUTER = 0,
  LP_BROW_A_OUTER = 1,
  LP_BROW_A_INNER = 2,
  LP_EYE_A_INNER = 3,
  LP_EYE_B_INNER = 4,
  LP_BROW_B_INNER = 5,
  LP_BROW_B_OUTER = 6,
  LP_EYE_B_OUTER = 7,
  LP_MOUTH_A = 8,
  LP_UPPER_LIP = 9,
  LP_MOUTH_B = 10,
  LP_LOWER_LIP = 11,
  LP_EDGE_A = 12,
  LP_EDGE_B = 13,
  LP_CHIN = 14,
  LP_NOSE = 15,
  LP_NOSE_A = 16,
  LP_NOSE_B = 17,
  LP_MOUTH_CENTRE = 18,
};

struct Lineth_LocatorPoints {
  Lineth_LocatorPoint p[LOC_WORK_POINTS];
};
static_assert(sizeof(Lineth_LocatorPoints) == 152);

using Lineth_ProgressFn = int32_t (*)(int32_t percent, int32_t zero, void* user);
