// A teacher face on its own key sheet, as the lip-stage trainers see it: the sheet made on the face's
// box (unturned), its gray image and the teacher's 95 points in sheet coordinates.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/outline/KeySheet.h"
#include "engine/outline/PointFeatures.h"
#include "engine/outline/ShapeAlign.h"
#include "tools/outline/TeacherFaces.h"

struct TeacherSheet {
  std::vector<uint8_t> pixels;
  Lineth_SheetImage sheet{};
  Lineth_FaceBox inSheet{};
  Lineth_RotationRecord rotation{};
  Lineth_CropRecord crop{};
  Lineth_GrayImage* gray = nullptr;
  std::vector<Lineth_Point2f> truth;  // the teacher's points on the sheet
  TeacherSheet() = default;
  TeacherSheet(const TeacherSheet&) = delete;
  TeacherSheet& operator=(const TeacherSheet&) = delete;
  ~TeacherSheet();
};

// 1 when the face's sheet is made, 0 when the engine cannot make it (the face is left out), -1 (with the
// message) when its photo in the cache cannot be read.
int32_t MakeTeacherSheet(const std::string& cache, const TeacherFace& face, TeacherSheet* out,
                         std::string* error);

// The point q of the sheet in the frame of T (T maps the frame to the sheet).
Lineth_Point2f SheetToFrame(const Lineth_Similarity& T, Lineth_Point2f q);
