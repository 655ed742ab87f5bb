// The 16 key points of a face on its key sheet, found by the key-point locator: stage 1's input.
#pragma once

#include <stdint.h>

#include "engine/MemMgr.h"
#include "engine/outline/KeySheet.h"
#include "engine/outline/StartShape.h"

// Runs the locator (16 points, upright) on the sheet in the face box. The box is exclusive on its
// right and bottom (x + width, y + height), so it is turned into the locator's inclusive request. The
// points are copied also when the locator fails; the result is the locator's (0 success, 2 refused,
// 4 no memory).
int32_t Lineth_LocateSheetKeys(MemMgr* mgr, const Lineth_SheetImage* sheet, const Lineth_FaceBox* face,
                               int32_t keys[LINETH_KEY_POINTS][2]);
