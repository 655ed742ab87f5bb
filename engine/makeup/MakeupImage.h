// The makeup library's image record, its format codes and the basic image operations: create, free,
// copy, fill, resample, pixel access and straight lines.
//
// A pixel travels as a packed 24-bit triplet in a uint32_t: first component in bits 16-23, second in
// bits 8-15, third in bits 0-7 (Y, U, V for the YUV layouts; the bytes in memory order for the
// three-byte colour layouts; grey with 128 in both other components for a grey plane).
#pragma once

#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"

// Status codes shared by the whole makeup library.
enum KFM_Status : int32_t {
  KFM_OK = 0,
  KFM_ERR_SIZE = -1,  // sizes of two buffers differ, or a plane is missing in an image copy
  KFM_ERR_ARGUMENT = -2,
  KFM_ERR_LIP_FORM = -4,
  KFM_ERR_FORMAT = -101,
  KFM_ERR_MEMORY = -201,
  KFM_ERR_POINTS = -1202,  // outline count, template anchor count, line end outside the image
  KFM_ERR_NO_GEOMETRY = -1203,
  KFM_ERR_EMPTY_EYE_BOX = -1401,
  KFM_ERR_IRIS_IMPLAUSIBLE = -1404,
  KFM_ERR_NO_IRIS_VOTES = -1405,
  KFM_ERR_LOW_CONTRAST = -1406,
  KFM_ERR_EYE_REGION = -1408,
  KFM_ERR_TEMPLATE_FORMAT = -1502,
  KFM_ERR_NO_EYE_TEMPLATE = -1504,
  KFM_ERR_NO_MODEL = -1506,
  KFM_ERR_LIST_COUNT = -1507,
};

// Largest image side the makeup library accepts. Coordinates are rotated and scaled in 16.16 fixed
// point and flood fills keep columns and rows in 16 bits; with sides up to this size no product
// leaves 32 bits.
constexpr int32_t KFM_MAX_IMAGE_SIDE = 16384;
// Face points (outline, key points, curve points) are kept within this magnitude: a point rotated in
// 16.16 fixed point (x * cos + y * sin) then stays inside 32 bits, and so does a coordinate times the
// curve fit's largest scale of 32768.
constexpr int32_t KFM_MAX_COORD = 23169;
constexpr int32_t KFM_MAX_CURVE_SCALE = 32768;

// Internal format codes (see the bit fields below).
enum KFM_ImageFormat : uint32_t {
  KFM_FMT_NONE = 0,
  KFM_FMT_YUV_PACKED = 0x00200013u,  // Y U V per pixel
  KFM_FMT_PACKED3_4 = 0x00400013u,
  KFM_FMT_COLOR3_6 = 0x00600013u,  // treated like KFM_FMT_BGR24
  KFM_FMT_BGR24 = 0x00700013u,     // blue, green, red per pixel
  KFM_FMT_PACKED3_8 = 0x00800013u,
  KFM_FMT_PACKED2 = 0x01600013u,  // two bytes per pixel: create, copy and fill only
  KFM_FMT_YUYV = 0x21200013u,     // Y0 U Y1 V
  KFM_FMT_UYVY = 0x22200013u,     // U Y0 V Y1
  KFM_FMT_Y8UV = 0x23200013u,     // 16-byte blocks: Y0..Y7, four U, four V
  KFM_FMT_YYUV = 0x24200013u,     // Y0 Y1 U V
  KFM_FMT_Y1VY0U = 0x25200013u,   // Y1 V Y0 U
  KFM_FMT_GREY1 = 0x10100011u,
  KFM_FMT_GREY2 = 0x10100012u,
  KFM_FMT_GREY3 = 0x10100013u,
  KFM_FMT_GREY4 = 0x10100014u,
  KFM_FMT_YUV444P = 0x10200013u,
  KFM_FMT_PLANAR3_4 = 0x10400013u,  // read like KFM_FMT_YUV444P
  KFM_FMT_YUV422P = 0x30200013u,
  KFM_FMT_YUV420P = 0x50200013u,
  KFM_FMT_NV16 = 0x36200013u,
  KFM_FMT_NV12 = 0x51200013u,
  KFM_FMT_NV21 = 0x52200013u,
};

// Bit fields of a format code.
enum : uint32_t {
  KFM_FMT_PLANAR_BIT = 0x10000000u,
  KFM_FMT_FAMILY_MASK = 0xE0000000u,  // planar chroma subsampling family
  KFM_FAMILY_FULL = 0x00000000u,
  KFM_FAMILY_HALF_WIDTH = 0x20000000u,
  KFM_FAMILY_HALF_BOTH = 0x40000000u,
  KFM_FMT_VARIANT_MASK = 0xEF000000u,  // bits 24-31 without the planar bit
  KFM_VARIANT_PLANES_HALF_WIDTH = 0x20000000u,
  KFM_VARIANT_UV_HALF_WIDTH = 0x26000000u,
  KFM_VARIANT_PLANES_HALF_BOTH = 0x40000000u,
  KFM_VARIANT_UV_HALF_BOTH = 0x41000000u,
  KFM_VARIANT_VU_HALF_BOTH = 0x42000000u,
  KFM_VARIANT_PACKED3 = 0x00000000u,
  KFM_VARIANT_PACKED2 = 0x01000000u,
  KFM_VARIANT_422_FIRST = 0x21000000u,
  KFM_VARIANT_422_LAST = 0x26000000u,
  KFM_FMT_SPACE_MASK = 0x00F00000u,
  KFM_SPACE_GREY = 0x00100000u,
  KFM_SPACE_YUV = 0x00200000u,
};

constexpr bool KFM_IsPlanar(uint32_t f) {
  return (f & KFM_FMT_PLANAR_BIT) != 0;
}
constexpr uint32_t KFM_Family(uint32_t f) {
  return f & KFM_FMT_FAMILY_MASK;
}
constexpr uint32_t KFM_Variant(uint32_t f) {
  return f & KFM_FMT_VARIANT_MASK;
}
constexpr int32_t KFM_LowNibble(uint32_t f) {
  return static_cast<int32_t>(f & 0xFu);
}
constexpr int32_t KFM_BytesPerSample(uint32_t f) {
  return static_cast<int32_t>((f >> 4) & 0xFu);
}

// The image record; its field order is that of KVX_Image.
struct KFM_Image {
  uint32_t format;  // a KFM_ImageFormat
  int32_t width;    // pixels, never rounded
  int32_t height;
  uint8_t* plane[4];  // null beyond the image's planes
  int32_t pitch[4];
};
static_assert(sizeof(KFM_Image) == 64 && offsetof(KFM_Image, plane) == 16 &&
              offsetof(KFM_Image, pitch) == 48);
static_assert(sizeof(KFM_Image) == sizeof(KVX_Image));

// Allocation of a size computed in 64 bits: null for 0 or for sizes the manager cannot take.
void* KFM_Alloc(MemMgr* mgr, int64_t bytes);

// Copies the record and translates the caller's format code (17-20, 0x23 ... 0xB23) into the internal
// code; other codes pass unchanged. Returns out.
KFM_Image* KFM_ImportImage(KFM_Image* out, const KFM_Image* in);
KFM_Image* KFM_ImportImage(KFM_Image* out, const KVX_Image* in);
uint32_t KFM_TranslateFormat(uint32_t callerCode);

// Fills the record and allocates one block for all planes. -101 for an unhandled packed variant,
// -2 for a size outside 1..KFM_MAX_IMAGE_SIDE, -201 when the block cannot be had.
int32_t KFM_CreateImage(MemMgr* mgr, KFM_Image* img, uint32_t format, int32_t width, int32_t height);
int32_t KFM_FreeImage(MemMgr* mgr, KFM_Image* img);

// Whole-image and rectangle copies between images of one format code. -101 for differing or
// unhandled codes, -1 for a missing plane of a planar code.
int32_t KFM_CopyImage(const KFM_Image* src, KFM_Image* dst);
int32_t KFM_CopyImageRect(const KFM_Image* src, int32_t sx, int32_t sy, KFM_Image* dst, int32_t dx,
                          int32_t dy, int32_t width, int32_t height);
int32_t KFM_FillImage(KFM_Image* img, int32_t value);

// Resampling modes of KFM_ResizePlane.
enum KFM_ResizeMode : int32_t { KFM_RESIZE_NEAREST = 0, KFM_RESIZE_MAX_CENTRE = 1, KFM_RESIZE_BOX = 3 };
int32_t KFM_ResizeImage(const KFM_Image* src, KFM_Image* dst, int32_t mode);
void KFM_ResizePlane(const uint8_t* src, int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, uint8_t* dst,
                     int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, int32_t mode);
// Y0 U Y1 V shrink by 16.16 steps; an odd last column is filled from its own sample.
void KFM_ShrinkYuyv(const KFM_Image* src, KFM_Image* dst);

// Pixel access without bounds checks. Formats without pixel access read 0 and write nothing.
uint32_t KFM_GetPixel(const KFM_Image* img, int32_t x, int32_t y);
void KFM_SetPixel(KFM_Image* img, int32_t x, int32_t y, uint32_t triplet);
int32_t KFM_GetLuma(const KFM_Image* img, int32_t x, int32_t y);
bool KFM_HasPixelAccess(uint32_t format);

// A band of half width r between two points inside the image; -1202 when a point lies outside.
int32_t KFM_DrawLine(KFM_Image* img, KVX_Point a, KVX_Point b, uint32_t triplet, int32_t halfWidth);
void KFM_DrawThinLine(uint8_t* plane, int32_t pitch, KVX_Point a, KVX_Point b, uint8_t value);

// Row copy: rows rows of rowBytes bytes, each pointer advancing by its own pitch; nothing when the two
// pointers are the same.
void KFM_CopyPlane(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t rowBytes,
                   uint32_t rows);
