// The key sheet: an upright packed 4:2:2 crop of one face at a fixed working width, with the records
// that tie it back to the source image, and the outline library's result codes.
#pragma once

#include <stdint.h>

#include "engine/KarvexFace.h"
#include "engine/outline/OutlineResult.h"

enum : uint32_t {
  LINETH_FMT_YUYV = 0x501,  // the sheet's own format
  LINETH_FMT_BGR24 = 0x201,
  LINETH_FMT_GRAY8 = 0x701,
};

enum : int32_t {
  LINETH_SHEET_NARROW = 400,
  LINETH_SHEET_WIDE = 800,
  LINETH_SHEET_BUFFER_BYTES = 2560000,  // 800 x 1600 x 2, allocated by the caller
  LINETH_OUTLINE_POINTS = 95,
};

// Rotation codes of the sheet.
enum : int32_t {
  LINETH_TURN_NONE = 1,
  LINETH_TURN_90 = 2,   // source right -> sheet down
  LINETH_TURN_270 = 3,  // source right -> sheet up
  LINETH_TURN_180 = 4,
};

struct Lineth_FaceBox {
  int32_t x, y, width, height;
};

struct Lineth_SheetImage {
  uint32_t format;  // LINETH_FMT_YUYV when written by the builder
  uint8_t* pixels;  // the caller's buffer of LINETH_SHEET_BUFFER_BYTES
  int32_t width;    // 400 or 800
  int32_t height;
  int32_t pitch;  // 2 x width
};

// {a, b} undo the turn about (tx, ty): the centre of the face box in an upright sheet; for a face cut
// from its upright frame (a turn) the sheet's origin, which lets the crop record map the turn exactly.
// c and d complete the matrix and are written only.
struct Lineth_RotationRecord {
  int32_t a, b, tx, c, d, ty;
};

// Sheet point (u, v) of the unturned sheet lies at (size * u / sheetWidth + x, size * v / sheetWidth + y).
struct Lineth_CropRecord {
  int32_t x, y, size, sheetWidth;
};

static_assert(sizeof(Lineth_RotationRecord) == 24 && sizeof(Lineth_CropRecord) == 16);

// Cuts the face out of the source, scales it to the sheet width and turns it upright: a face turned
// by codes 2-4 is cut from the source turned upright, so its sheet is the one the upright photo gives
// and its face box is the upright face's. 0, 2 (no
// memory), 3 (a record missing), 4 (a format or crop the builder cannot convert: unknown formats,
// planes or pitches that do not hold the rows, an empty crop, a sheet larger than the caller's
// buffer) or 5 (rotation code outside 1..4: the sheet is left unturned, the rotation record untouched).
int32_t Lineth_MakeKeySheet(MemMgr* mgr, const KVX_Image* source, Lineth_SheetImage* sheet,
                            int32_t rotationCode, const Lineth_FaceBox* face, Lineth_FaceBox* faceInSheet,
                            Lineth_RotationRecord* rotation, Lineth_CropRecord* crop);

// Maps points found on the turned sheet into the unturned sheet.
void Lineth_UnrotatePoints(const int32_t in[95][2], int32_t out[95][2],
                           const Lineth_RotationRecord* rotation);

// The turns about (cx, cy) from the unturned sheet into dst (same size): 0, -2 when the records differ
// in size, -1 for missing pixels. Each writes its rotation record.
int32_t Lineth_RotateSheet90(const Lineth_SheetImage* src, Lineth_SheetImage* dst, int32_t cx, int32_t cy,
                             Lineth_RotationRecord* rotation);
int32_t Lineth_RotateSheet270(const Lineth_SheetImage* src, Lineth_SheetImage* dst, int32_t cx, int32_t cy,
                              Lineth_RotationRecord* rotation);
int32_t Lineth_RotateSheet180(const Lineth_SheetImage* src, Lineth_SheetImage* dst, int32_t cx, int32_t cy,
                              Lineth_RotationRecord* rotation);
