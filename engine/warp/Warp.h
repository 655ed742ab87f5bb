// Face-shape warps of the engine: slender face and eye enlargement (radial warps), smile, cheek lift
// and nose narrowing (feature-pair warps), and the nose highlight (luma shading through soft masks).
// Each call works on a YUV photo and the 95-point outline of each face.
//
// Results: 0 done, 2 bad argument or unsupported input, 4 the memory manager had no block.
#pragma once

#include <stdint.h>

#include "engine/KarvexFace.h"
#include "engine/MemMgr.h"

enum : int32_t {
  JUVENA_OK = 0,
  JUVENA_BAD_ARGUMENT = 2,
  JUVENA_NO_MEMORY = 4,
};

// Warp types.
enum JuvenaWarpType : int32_t {
  JUVENA_SLENDER_FACE = 1,
  JUVENA_EYE_ENLARGE = 2,
  JUVENA_SMILE = 3,
  JUVENA_NOSE_NARROW = 4,
  JUVENA_CHEEK_LIFT = 5,
  JUVENA_NOSE_HIGHLIGHT = 6,
};

// Pixel formats of JuvenaImage.
enum JuvenaPixelFormat : uint32_t {
  JUVENA_RGB24 = 1,     // three 8-bit channels
  JUVENA_RGB24_B = 2,   // three 8-bit channels (treated like 1)
  JUVENA_YUYV = 3,      // packed 4:2:2, Y0 U Y1 V (the engine's 0x501)
  JUVENA_Y1VY0U = 4,    // packed 4:2:2 in the order of the engine's 0x506 (refused)
  JUVENA_RGB565 = 5,    // 16-bit 5-6-5 (refused)
  JUVENA_RGB565_B = 6,  // 16-bit 5-6-5 (refused)
};

enum : int32_t {
  JUVENA_OUTLINE_POINTS = 95,  // points of a face's outline
  JUVENA_MAX_REGIONS = 3,
};

struct JuvenaImage {
  int32_t width;
  int32_t height;
  uint32_t format;  // JuvenaPixelFormat
  int32_t pitch;    // bytes from one row to the next
  uint8_t* pixels;  // first byte of row 0
};

struct JuvenaFaces {
  const int32_t (*rectangles)[4];  // count rectangles (left, top, right, bottom); must not be null
  int32_t count;                   // faces; 0 or less processes nothing
  const int32_t* points;           // (x, y) pairs of all outlines one after another; may be null
  int32_t pointCount;              // pairs behind points
};

struct JuvenaWarp;

// Creates a warp of the type (1..6) from the manager (null: the C heap); the level starts at 50.
int32_t Juvena_Create(MemMgr* mgr, int32_t type, JuvenaWarp** out);
// Stores the level clamped to 0..100.
int32_t Juvena_SetLevel(JuvenaWarp* warp, int32_t level);
// Warps every face of the source. A null destination, or the source itself, works in place;
// another destination (same size and format) receives a copy of the source with the faces warped,
// and the source is left as it was.
int32_t Juvena_Process(JuvenaWarp* warp, JuvenaImage* source, const JuvenaFaces* faces,
                       JuvenaImage* destination);
// Frees the handle and all it holds; the caller's pointer is not cleared.
int32_t Juvena_Destroy(JuvenaWarp* warp);
// Copies the library's version record; a null pointer does nothing.
void Juvena_GetVersion(KVX_Version* version);
