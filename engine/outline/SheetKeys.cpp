/*
 * Wraps a sheet and face box as a locator request, runs the key-point locator on it and hands back
 * the points with the locator's own result code.
 */
#include "engine/outline/SheetKeys.h"

#include <string.h>

#include "engine/outline/Locator.h"

namespace {

enum : int32_t {
  kKindSixteenPoints = 8,
  kUpright = 1,
};

}  // namespace

int32_t Lineth_LocateSheetKeys(MemMgr* mgr, const Lineth_SheetImage* sheet, const Lineth_FaceBox* face,
                               int32_t keys[LINETH_KEY_POINTS][2]) {
  // On this return and the failed allocation below, keys is left untouched.
  if (!sheet || !face || !keys) return LINETH_BAD_ARGUMENT;
  const uint32_t bytes = sizeof(int32_t) * 2 * LINETH_KEY_POINTS;
  auto* buffer = static_cast<int32_t*>(MemAlloc(mgr, bytes));
  if (!buffer) return LINETH_LOCATOR_NO_MEMORY;
  // Zeroed because the buffer is copied out whatever the result, so entries the locator leaves
  // alone read as 0.
  memset(buffer, 0, bytes);
  const Lineth_LocatorImage image{sheet->width, sheet->height, LINETH_FMT_YUYV, sheet->pitch, sheet->pixels};
  Lineth_LocatorRequest request{};
  Lineth_LocatorBoxFromExclusive(face->x, face->y, face->width, face->height, &request);
  request.orientation = kUpright;
  request.points = buffer;
  request.kind = kKindSixteenPoints;
  const int32_t result = Lineth_LocateKeyPoints(mgr, &image, &request, nullptr, nullptr);
  memcpy(keys, buffer, bytes);
  MemFree(mgr, buffer);
  return result;
}
