/*
 * Builds a face's key sheet from its cached photo, then the gray image, and carries the teacher's
 * points through the same crop. SheetToFrame is separate and undoes a similarity for one point. A
 * TeacherSheet owns its pixels and gray image and can be filled repeatedly.
 */
#include "tools/outline/TeacherSheet.h"

#include "engine/MemMgr.h"
#include "engine/outline/OutlineFit.h"
#include "tools/outline/SheetTools.h"

TeacherSheet::~TeacherSheet() {
  MemFree(nullptr, gray);
}

int32_t MakeTeacherSheet(const std::string& cache, const TeacherFace& f, TeacherSheet* out,
                         std::string* error) {
  RgbPhoto photo;
  if (!LoadPhoto(cache + "/" + f.path, &photo, error)) return -1;
  std::vector<uint8_t> yuyv = PhotoToYuyv(photo);
  KVX_Image image = YuyvImageOf(photo, yuyv);
  out->pixels.assign(LINETH_SHEET_BUFFER_BYTES, 0);
  out->sheet = {0, out->pixels.data(), 0, 0, 0};
  const Lineth_FaceBox box{static_cast<int32_t>(f.box[0]), static_cast<int32_t>(f.box[1]),
                           static_cast<int32_t>(f.box[2] - f.box[0]),
                           static_cast<int32_t>(f.box[3] - f.box[1])};
  if (Lineth_MakeKeySheet(nullptr, &image, &out->sheet, LINETH_TURN_NONE, &box, &out->inSheet, &out->rotation,
                          &out->crop) != 0)
    return 0;
  int32_t result;
  // Releases the gray image of an earlier call on the same object before the pointer is replaced.
  MemFree(nullptr, out->gray);
  out->gray = Lineth_MakeSheetGray(nullptr, &out->sheet, &result);
  if (!out->gray) return 0;
  const Lineth_CropRecord& crop = out->crop;
  out->truth.resize(95);
  for (int32_t i = 0; i < 95; ++i)
    out->truth[i] = {static_cast<float>((f.points[i][0] - crop.x) * crop.sheetWidth / crop.size),
                     static_cast<float>((f.points[i][1] - crop.y) * crop.sheetWidth / crop.size)};
  return 1;
}

Lineth_Point2f SheetToFrame(const Lineth_Similarity& T, Lineth_Point2f q) {
  // The inverse divides by a² + b²: with a = 0, b = 2 and no shift, (0, 2) goes back to (1, 0).
  const float c2 = T.a * T.a + T.b * T.b, c = c2 == 0 ? 1.0f : 1.0f / c2;
  const float u = (q.x - T.tx) * c, v = (q.y - T.ty) * c;
  return {T.a * u + T.b * v, T.a * v - T.b * u};
}
