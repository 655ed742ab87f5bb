// The start shape of the first outline stage: the built-in mean shape placed into the face box and
// adjusted by the 16 key points of the key-point locator.
#pragma once

#include <stdint.h>

#include "engine/outline/KeySheet.h"

enum : int32_t { LINETH_KEY_POINTS = 16, LINETH_START_SHAPE_RECORD_BYTES = 7764 };

// Key points K0..K15 in the locator's 16-point order.
enum : int32_t {
  LINETH_KEY_LEFT_EYE_OUTER = 0,
  LINETH_KEY_LEFT_BROW_OUTER = 1,
  LINETH_KEY_LEFT_BROW_INNER = 2,
  LINETH_KEY_LEFT_EYE_INNER = 3,
  LINETH_KEY_RIGHT_EYE_INNER = 4,
  LINETH_KEY_RIGHT_BROW_INNER = 5,
  LINETH_KEY_RIGHT_BROW_OUTER = 6,
  LINETH_KEY_RIGHT_EYE_OUTER = 7,
  LINETH_KEY_MOUTH_LEFT = 8,
  LINETH_KEY_UPPER_LIP = 9,
  LINETH_KEY_MOUTH_RIGHT = 10,
  LINETH_KEY_LOWER_LIP = 11,
  LINETH_KEY_FACE_LEFT = 12,
  LINETH_KEY_FACE_RIGHT = 13,
  LINETH_KEY_CHIN = 14,
  LINETH_KEY_NOSE = 15,
};

// The outline point each key point is copied to (11, the lower lip, is shifted; 12-14 only when
// plausible; the nose key places points 63-74).
inline constexpr int32_t kKeyOutlinePoint[LINETH_KEY_POINTS] = {39, 19, 24, 45, 51, 29, 34, 57,
                                                                75, 78, 81, 84, 4,  14, 9,  -1};

// The 16 key points of one face on its sheet, as the key-point locator reports them: its result code
// (0 = located) and the points. Stage 1 takes this record from whoever located the keys.
struct Lineth_SheetKeys {
  int32_t result;
  int32_t point[LINETH_KEY_POINTS][2];
};

extern const float Lineth_MeanShapeX[95];
extern const float Lineth_MeanShapeY[95];

// Stage 1's work record of the start shape.
struct Lineth_StartShapeRecord {
  int32_t points[95][2];
  uint8_t reserved[LINETH_START_SHAPE_RECORD_BYTES - 95 * 8];
};
static_assert(sizeof(Lineth_StartShapeRecord) == LINETH_START_SHAPE_RECORD_BYTES);

void Lineth_PlaceMeanShape(const Lineth_FaceBox* box, int32_t points[95][2], const float* meanX,
                           const float* meanY);
void Lineth_BuildStartShape(Lineth_StartShapeRecord* work, const Lineth_FaceBox* box,
                            const int32_t keys[16][2]);
