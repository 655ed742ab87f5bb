// Records and codes of the skin library: the image record with its format and layout codes, the
// mask records, the face list and the per-face skin context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"

// ---------------------------------------------------------------------------------------------------
// Result codes of the skin library (beside the engine's list)

enum : int32_t {
  KFS_OK = 0,
  KFS_ERR_SMALL_MOUTH = -1,       // teeth: mouth opening under two mask rows
  KFS_ERR_ARGUMENT = -2,          // null context or record
  KFS_ERR_NULL_TARGET = -100,     // null target image
  KFS_ERR_LAYOUT = -101,          // layouts differ or a layout an operation does not handle
  KFS_ERR_SIZE = -102,            // widths or heights differ
  KFS_ERR_EMPTY_WORK = -103,      // work map of zero width or height
  KFS_ERR_NULL_CLONE = -200,      // null patch-cloning context or input
  KFS_ERR_MEMORY = -201,          // the memory manager has no block
  KFS_ERR_KERNEL = -701,          // sample format a kernel does not handle, zone outside its plane
  KFS_ERR_NO_FACE = -905,         // no face outside whole-image mode
  KFS_ERR_NOTHING = -1001,        // an inner step found no skin sample or nothing to work on
  KFS_ERR_EMPTY_REGION = -1003,   // empty region or mask
  KFS_ERR_EMPTY_CLONE = -1201,    // a cloning mask without inside pixels
  KFS_ERR_NO_OUTLINES = -1301,    // no outlines in the context
  KFS_ERR_OUTLINE_COUNT = -1302,  // an outline with an unsupported point count
};

// ---------------------------------------------------------------------------------------------------
// Format codes handed in by the engine frame (KVX_ToSkinImage)

enum : uint32_t {
  KFS_FMT_UNKNOWN = 0,
  KFS_FMT_Y1VY0U = 1,  // engine 0x506
  KFS_FMT_YUYV = 2,    // engine 0x501
  KFS_FMT_NV12 = 3,    // engine 0x801
  KFS_FMT_NV21 = 4,    // engine 0x802
  KFS_FMT_I420 = 5,    // engine 0x601
  KFS_FMT_I422 = 6,    // engine 0x603
  KFS_FMT_YYUV = 7,
  KFS_FMT_UYVY = 8,
  KFS_FMT_NV16 = 9,   // engine 0x803
  KFS_FMT_I444 = 10,  // engine 0x604
  KFS_FMT_YUV24 = 12,
  KFS_FMT_GROUP8 = 13,
  KFS_FMT_BGR24 = 14,
  KFS_FMT_RGB24 = 15,
};

// ---------------------------------------------------------------------------------------------------
// Pixel layout codes, read by field (see KFS_LayoutIsPlanar and friends)

enum : uint32_t {
  KFS_LAYOUT_Y8 = 0x10000011u,      // one plane of 8-bit luma
  KFS_LAYOUT_Y1VY0U = 0x24000013u,  // pairs Y1 V Y0 U (Y0 the left pixel)
  KFS_LAYOUT_YUYV = 0x20000013u,    // pairs Y0 U Y1 V
  KFS_LAYOUT_UYVY = 0x21000013u,    // pairs U Y0 V Y1
  KFS_LAYOUT_GROUP8 = 0x22000013u,  // 8 Y, 4 U, 4 V per 8 pixels
  KFS_LAYOUT_YYUV = 0x23000013u,    // pairs Y0 Y1 U V
  KFS_LAYOUT_NV12 = 0x51000013u,    // luma + U V pairs per 2x2 block
  KFS_LAYOUT_NV21 = 0x52800013u,    // luma + V U pairs per 2x2 block
  KFS_LAYOUT_I420 = 0x50000013u,    // three planes, chroma half width and height
  KFS_LAYOUT_I422 = 0x30000013u,    // three planes, chroma half width
  KFS_LAYOUT_NV16 = 0x35000013u,    // luma + U V pairs per two pixels of a row
  KFS_LAYOUT_I444 = 0x10000013u,    // three full planes
  KFS_LAYOUT_I444B = 0x10200013u,   // read like I444
  KFS_LAYOUT_YUV24 = 0x13u,         // Y U V bytes per pixel
  KFS_LAYOUT_RGB565 = 0x1400013u,   // 16-bit 5-6-5 RGB, blue in bits 0-4
  KFS_LAYOUT_BGR24 = 0x500013u,     // B G R bytes per pixel
  KFS_LAYOUT_RGB24 = 0x400013u,     // R G B bytes per pixel
  KFS_LAYOUT_PACKED3A = 0x200013u,  // other three-byte layouts, read byte by byte
  KFS_LAYOUT_PACKED3B = 0x600013u,
};

enum : uint32_t {
  KFS_LAYOUT_PLANAR_BIT = 0x10000000u,
  KFS_LAYOUT_FAMILY_MASK = 0xEF000000u,
  KFS_FAMILY_FULL = 0x00000000u,       // planar: three full planes; packed: three bytes per pixel
  KFS_FAMILY_RGB16 = 0x01000000u,      // packed 5-6-5
  KFS_FAMILY_HALF_W = 0x20000000u,     // planar chroma of half width
  KFS_FAMILY_PAIRS_ROW = 0x25000000u,  // two planes, chroma pair per two pixels of a row
  KFS_FAMILY_HALF_WH = 0x40000000u,    // planar chroma of half width and height
  KFS_FAMILY_PAIRS_UV = 0x41000000u,   // two planes, U V pair per 2x2 block
  KFS_FAMILY_PAIRS_VU = 0x42000000u,   // two planes, V U pair per 2x2 block
};

inline bool KFS_LayoutIsPlanar(uint32_t layout) {
  return (layout & KFS_LAYOUT_PLANAR_BIT) != 0;
}
inline int32_t KFS_LayoutChannels(uint32_t layout) {
  return static_cast<int32_t>(layout & 0xF);
}
inline int32_t KFS_LayoutBps(uint32_t layout) {
  return static_cast<int32_t>((layout >> 4) & 0xF);
}
inline uint32_t KFS_LayoutFamily(uint32_t layout) {
  return (layout & ~KFS_LAYOUT_PLANAR_BIT) & KFS_LAYOUT_FAMILY_MASK;
}

// ---------------------------------------------------------------------------------------------------
// Records

// Image record. format is a KFS_ImageFormat code in records made by the engine frame and a
// KFS_PixelLayout code in every working copy. The pixel storage has two overlaid forms: the one-plane
// form (packed layouts and every image made by KFS_ImageAlloc) holds a pitch and the first row's
// pointer, which lies where the third and fourth pitch of the plane form are.
struct KFS_OnePlane {
  int32_t pitch;
  int32_t unused;
  uint8_t* data;
};
struct KFS_Planes {
  int32_t pitch[4];
  uint8_t* plane[4];
};
struct KFS_Image {
  int32_t width;
  int32_t height;
  uint32_t format;
  uint32_t reserved;
  union {
    KFS_OnePlane one;
    KFS_Planes pl;
  };
};
static_assert(sizeof(KFS_Image) == 64 && offsetof(KFS_Image, one) == 16);
static_assert(offsetof(KFS_OnePlane, data) == 8 && offsetof(KFS_Planes, plane) == 16);

struct KFS_Rect {
  int32_t left;
  int32_t top;
  int32_t right;   // exclusive
  int32_t bottom;  // exclusive
};
static_assert(sizeof(KFS_Rect) == 16);

// 8-bit mask plane with the rectangle that bounds its non-zero values (right and bottom exclusive).
struct KFS_SkinMask {
  uint8_t* pixels;
  int32_t pitch;
  int32_t width;
  int32_t height;
  KFS_Rect rect;
};
static_assert(sizeof(KFS_SkinMask) == 40 && offsetof(KFS_SkinMask, rect) == 20);

// The mask description exchanged with the engine frame.
struct KFS_MaskView {
  int32_t width;
  int32_t height;
  int32_t reserved;  // written 0
  int32_t pitch;
  uint8_t* pixels;
};
static_assert(sizeof(KFS_MaskView) == 24 && offsetof(KFS_MaskView, pixels) == 16);

// Face list given to KFS_SetInputImage.
struct KFS_FaceInput {
  const KFS_Rect* rects;           // one per face, image pixels
  const int32_t* rolls;            // degrees, one per face, or null
  const KVX_OutlineRef* outlines;  // one per face, or null
  int32_t count;
  int32_t reserved;  // kept by the context (the engine passes 0)
};
static_assert(sizeof(KFS_FaceInput) == 32 && offsetof(KFS_FaceInput, count) == 24);

// List of skin samples: positions and colours 0x00YYUUVV; the owner allocates both arrays.
struct KFS_SkinSeedList {
  int16_t* xy;       // count (x, y) pairs
  int32_t* colours;  // count colours
  int32_t count;
};

// Skin flags given to KFS_Init.
enum : uint32_t {
  KFS_FLAG_WHOLE_IMAGE = 0x10,           // one mask over the whole image
  KFS_FLAG_KEEP_EXTRACTION = 0x10000,    // keep a skin-extraction context; carry the colour histogram
  KFS_FLAG_EXTRACTION_MASKS = 0x100000,  // per-face masks from the skin-extraction library
};

// Effect defaults set by KFS_Init.
enum : int32_t {
  KFS_DEFAULT_DEPOUCH_LEVEL = 100,
  KFS_DEFAULT_TEETH_LEVEL = 50,
  KFS_DEFAULT_BRIGHT_LEVEL = 30,
  KFS_DEFAULT_EYE_BRIGHT_LEVEL = 50,
  KFS_DEFAULT_SOFTEN_MODE = 0x103,
  KFS_DEFAULT_SOFTEN_LEVEL = 50,
  KFS_DEFAULT_MEND_LEVEL = 0,
  KFS_DEFAULT_FOUNDATION_LEVEL = 50,
  KFS_DEFAULT_FOUNDATION_COLOUR = 0xABD7EF,  // 0x00BBGGRR
  KFS_DEFAULT_SHINE_LEVEL = 50,
  KFS_DEFAULT_SHINE_AREA = 50,
};

enum : int32_t { KFS_HISTOGRAM_BINS = 1024 };

struct Dermisk_Context;

// Per-face skin context, made by KFS_Init and owned by the engine frame's slot table.
struct KFS_SkinContext {
  MemMgr* mgr;                  // not owned; every allocation goes through it
  Dermisk_Context* extraction;  // owned skin-extraction context (flag 0x10000), or null
  uint32_t flags;               // skin flags from KFS_Init

  // Input of the last KFS_SetInputImage: the image (working copy, pixels not owned) and the faces.
  KFS_Image image;
  int32_t faceCount;
  int32_t* rolls;            // owned copy or null
  KFS_Rect* rects;           // owned copy
  KVX_OutlineRef* outlines;  // owned copy, each with its own owned point array, or null
  int32_t reserved;          // fifth word of the face list

  int32_t* histogram;  // whole-image colour histogram, 1024 bins, kept across images
  KFS_SkinMask mask;   // null pixels: not computed
  int32_t scale;       // work scale s of the mask

  // Effect settings.
  int32_t depouchLevel;
  int32_t teethLevel;
  int32_t brightLevel;
  int32_t eyeBrightLevel;
  int32_t softenMode;
  int32_t softenLevel;
  int32_t mendLevel;
  int32_t foundationLevel;
  int32_t foundationColour;  // 0x00BBGGRR
  int32_t shineLevel;
  int32_t shineArea;
};
