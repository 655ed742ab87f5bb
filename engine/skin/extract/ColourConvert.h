// Whole-image conversions between 24-bit B G R and the skin library's YUV and RGB layouts, full-range
// BT.601 in 15-bit fixed point, and the dispatcher that picks a converter by the pair of layouts.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

// Converts the source's width x height into the destination (allocated by the caller in its layout).
// Equal layouts copy. 0, or -101 for a pair without a converter (the destination is left untouched).
int32_t KFS_ImageConvert(const KFS_Image* source, KFS_Image* destination);

// One-plane converters: (source, source pitch, destination, destination pitch, width, height).
#define KFS_CONVERTER_1_1(name)                                                                       \
  int32_t name(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, int32_t width, \
               int32_t height)
// Planar destination or planar source: arrays of plane pointers and pitches on that side.
#define KFS_CONVERTER_1_P(name)                                                                      \
  int32_t name(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dst, const uint32_t* dstPitch, \
               int32_t width, int32_t height)
#define KFS_CONVERTER_P_1(name)                                                                      \
  int32_t name(const uint8_t* const* src, const uint32_t* srcPitch, uint8_t* dst, uint32_t dstPitch, \
               int32_t width, int32_t height)

KFS_CONVERTER_1_1(KFS_Bgr24ToYuv24);
KFS_CONVERTER_1_P(KFS_Bgr24ToI444);
KFS_CONVERTER_1_1(KFS_Bgr24ToGrey);
KFS_CONVERTER_1_1(KFS_Bgr24ToYuyv);
KFS_CONVERTER_1_1(KFS_Bgr24ToUyvy);
KFS_CONVERTER_1_1(KFS_Bgr24ToYyuv);
KFS_CONVERTER_1_1(KFS_Bgr24ToY1VY0U);
KFS_CONVERTER_1_P(KFS_Bgr24ToI422);
KFS_CONVERTER_1_P(KFS_Bgr24ToNv16);
KFS_CONVERTER_1_1(KFS_Bgr24ToY8U4V4);
KFS_CONVERTER_1_P(KFS_Bgr24ToI420);
KFS_CONVERTER_1_P(KFS_Bgr24ToNv12);
KFS_CONVERTER_1_P(KFS_Bgr24ToNv21);
KFS_CONVERTER_1_1(KFS_Bgr24ToRgb24);
KFS_CONVERTER_1_1(KFS_Bgr24ToRgb565);
KFS_CONVERTER_1_1(KFS_Rgb24ToBgr24);
KFS_CONVERTER_1_1(KFS_Rgb24ToRgb565);
KFS_CONVERTER_1_1(KFS_Rgb565ToBgr24);
KFS_CONVERTER_1_1(KFS_Yuv24ToBgr24);
KFS_CONVERTER_P_1(KFS_I444ToBgr24);
KFS_CONVERTER_1_1(KFS_YuyvToBgr24);
KFS_CONVERTER_1_1(KFS_UyvyToBgr24);
KFS_CONVERTER_1_1(KFS_YyuvToBgr24);
KFS_CONVERTER_1_1(KFS_Y1VY0UToBgr24);
KFS_CONVERTER_1_1(KFS_Y8U4V4ToBgr24);
KFS_CONVERTER_P_1(KFS_I422ToBgr24);
KFS_CONVERTER_P_1(KFS_Nv16ToBgr24);
KFS_CONVERTER_P_1(KFS_I420ToBgr24);
KFS_CONVERTER_P_1(KFS_Nv12ToBgr24);
KFS_CONVERTER_P_1(KFS_Nv21ToBgr24);
