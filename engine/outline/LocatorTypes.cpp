/*
 * Sorts pixel format codes into the groups by which validation and the contour resampler decide
 * how wide a pixel is and where its luma lies.
 */
#include "engine/outline/LocatorTypes.h"

bool LocatorFormatIs565(uint32_t f) {
  return f == LOC_FMT_RGB565 || f == LOC_FMT_BGR565;
}
bool LocatorFormatIs24(uint32_t f) {
  return f == LOC_FMT_RGB24 || f == LOC_FMT_BGR24;
}
bool LocatorFormatIsPacked(uint32_t f) {
  return f >= LOC_FMT_YUYV && f <= LOC_FMT_VYUY;
}
bool LocatorFormatLumaFirst(uint32_t f) {
  return f == LOC_FMT_UYVY || f == LOC_FMT_VYUY;
}

bool LocatorFormatKnown(uint32_t f) {
  return LocatorFormatBits(f) > 0;
}

// Planar formats count 8 because only their luma plane is read. A format added here also becomes
// known, since LocatorFormatKnown tests this result.
int32_t LocatorFormatBits(uint32_t f) {
  switch (f) {
    case LOC_FMT_RGB565:
    case LOC_FMT_BGR565:
    case LOC_FMT_YUYV:
    case LOC_FMT_YVYU:
    case LOC_FMT_UYVY:
    case LOC_FMT_VYUY:
      return 16;
    case LOC_FMT_RGB24:
    case LOC_FMT_BGR24:
      return 24;
    case LOC_FMT_PLANAR_420:
    case LOC_FMT_PLANAR_602:
    case LOC_FMT_PLANAR_422:
    case LOC_FMT_GRAY:
    case LOC_FMT_SEMI_801:
    case LOC_FMT_SEMI_802:
    case LOC_FMT_SEMI_803:
    case LOC_FMT_TILED:
      return 8;
    default:
      return 0;
  }
}
